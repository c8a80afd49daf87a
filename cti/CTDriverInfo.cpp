/*
 * Works out service status codes from their words, searches a driver's subscriptions, and creates
 * or frees its placeholder as a service's code changes, which the caller learns from SetStatus and
 * passes on to ServiceChanged.
 */
#include "cti/CTDriverInfo.h"

TServiceStatusCode ServiceStatusCodeOf(const QString& statusText) {
    static const char* const kWords[] = {"Active",  "Initialize", "Shutdown",   "Stopped",
                                         "Standby", "Suspended",  "Unavailable"};
    // The words stand in the order of the enum, so index 3, Stopped, gives code 4.
    for (size_t i = 0; i < std::size(kWords); ++i)
        if (statusText.compare(QLatin1String(kWords[i]), Qt::CaseInsensitive) == 0)
            return TServiceStatusCode(i + 1);
    return sscUnknown;
}

bool TCustomServiceStatus::SetStatus(const QString& statusText) {
    if (statusText == FStatusText) return false;
    FStatusText = statusText;
    const TServiceStatusCode code = ServiceStatusCodeOf(statusText);
    // A new text can keep the code: Stopped to stopped gives 4 both times and returns false.
    return FCode.exchange(code) != code;
}

TCustomBLFResource* TCTDriverInfo::FindSubscription(const QString& tag, const QString& ddid,
                                                    const QString& dn) const {
    if (tag.isEmpty()) return nullptr;
    TOnDemandBLFResource* filed = Subscriptions.FindByTag(tag);
    if (!filed || !filed->IsDummy()) return filed;
    TCustomBLFDevice* byNumber = nullptr;
    for (int32_t i = 0; i < filed->DeviceCount(); ++i) {
        TCustomBLFDevice* device = filed->Device(i);
        if (!ddid.isEmpty() && device->DDID() == ddid) return device;
        // Kept while the loop goes on, since a later device may still match the DDID.
        if (!byNumber && device->DeviceDN() == dn) byNumber = device;
    }
    return byNumber;
}

void TCTDriverInfo::ServiceChanged(TServiceStatusCode code) {
    if (code != sscActive)
        FUnknown.reset();
    else if (!FUnknown)
        FUnknown = std::make_unique<TOnDemandUnknownBLFResource>();
}

void TCTDriverInfo::ClearSubscriptionList() {
    Subscriptions.ClearSubscriptions();
    FUnknown.reset();
}
