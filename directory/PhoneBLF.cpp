/*
 * Decides which BLF resource a phone holds and when its row is next refreshed. The setters for
 * number, RID and tech number store the new value first and then have GP_ReEvaluateBLFResource
 * drop the resource or, for an on-demand one, ask for an immediate refresh. GP_ChangeBLFResource
 * does the exchange itself and keeps the directory service's row registrations in step with the
 * phone. GP_SetBLFEnabled picks the source for ntINTNL numbers: a static device, or a subscription
 * found through the RRG.
 */
#include "directory/PhoneBLF.h"

#include "core/LoggingFrontEnd.h"
#include "directory/ContactDisplay.h"
#include "directory/ContactRefresh.h"
#include "platform/Clock.h"
#include "session/environment/RRGDetails.h"
#include "settings/UserPrefsXMLU.h"

#include <algorithm>

namespace {

IDirectoryBLF& DirectoryBLF() {
    return GP_Service<IDirectoryBLF>();
}

constexpr int32_t kMinimumRefreshDelayMs = 3000;

} // namespace

bool GP_HasTechNumber(const TPhoneDisplayObject& phone) {
    return !phone.TechNumber.trimmed().isEmpty();
}

bool GP_IsBLFBlocked(const TPhoneDisplayObject& phone) {
    return !GP_HasTechNumber(phone) ||
           phone.RID().compare(QLatin1String("BLOCKBLF"), Qt::CaseInsensitive) == 0;
}

bool GP_IsDialable(const TPhoneDisplayObject& phone) {
    return !ReturnNumericOnlyString(phone.Number()).isEmpty();
}

bool GP_IsRIDUnset(const TPhoneDisplayObject& phone) {
    return phone.RID().isEmpty() || phone.RID().compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0;
}

int32_t GP_SearchableDeviceStatusRefreshDelay() {
    int32_t delay = kMinimumRefreshDelayMs;
    try {
        delay = userprefsdefaults::AllUsers().SearchableDeviceStatusRefreshDelayMS;
    } catch (...) {
        // No settings yet: the shortest delay.
    }
    // The setting can only lengthen the wait: 1000 gives 3000, and 5000 stays 5000.
    return std::max(delay, kMinimumRefreshDelayMs);
}

void GP_SetPhoneNumber(TPhoneDisplayObject& phone, const QString& number) {
    if (phone.Number() == number) return;
    phone.SetNumber(number);
    GP_ReEvaluateBLFResource(phone);
}

void GP_SetPhoneRID(TPhoneDisplayObject& phone, const QString& rid) {
    if (phone.RID() == rid) return;
    phone.SetRID(rid);
    // A resource that already carries this RID is kept; only a mismatch calls for another look.
    if (TCustomBLFResource* resource = phone.BLFResource())
        if (DirectoryBLF().RID(resource) != rid) GP_ReEvaluateBLFResource(phone);
}

void GP_SetPhoneTechNumber(TPhoneDisplayObject& phone, const QString& techNumber) {
    if (phone.TechNumber == techNumber) return;
    if (!phone.TechNumber.isEmpty() && G_LoggingOn && G_FullLoggingOn)
        GP_WriteTraceLog(QStringLiteral("\"TPhoneDisplayObject.SetTechNumber\",\"New Tech No: ") +
                         techNumber + QLatin1Char('"'));
    // Stored before the re-evaluation, because GP_IsBLFBlocked reads TechNumber and must see the
    // new one.
    phone.TechNumber = techNumber;
    GP_ReEvaluateBLFResource(phone);
}

void GP_ReEvaluateBLFResource(TPhoneDisplayObject& phone) {
    TCustomBLFResource* resource = phone.BLFResource();
    if (!resource) return;
    if (DirectoryBLF().Kind(resource) == brkOnDemand)
        GP_MarkForImmediateRefresh(phone);
    else
        GP_SetBLFResource(phone, nullptr);
}

void GP_MarkForImmediateRefresh(TPhoneDisplayObject& phone) {
    const bool blocked = GP_IsBLFBlocked(phone);
    // A phone already marked unavailable keeps what it holds and, unless blocked, just has its
    // refresh time moved to now. Any other phone loses its resource here; a blocked one is neither
    // marked nor scheduled.
    if (!phone.BLFUnavailable) {
        phone.BLFUnavailable = !blocked;
        GP_SetBLFResource(phone, nullptr);
    }
    if (blocked) return;
    if (TCustomContactRepository* contact = phone.Row())
        GP_SetNextPhoneRefreshTime(*contact, platform::Clock().LocalNow());
    phone.BLFRefreshPending = false;
}

void GP_ChangeBLFResource(TPhoneDisplayObject& phone, TCustomBLFResource* resource, bool refresh) {
    TCustomBLFResource* old = phone.BLFResource();
    if (resource == old) return;
    phone.BLFRefreshPending = false;
    // The old resource forgets the row before the phone switches, and the new one learns it
    // afterwards, so the phone does not stay registered with a resource it no longer holds.
    if (old) DirectoryBLF().UnregisterRow(old, &phone);
    phone.SetBLFResource(resource);
    if (resource) {
        phone.BLFUnavailable = false;
        DirectoryBLF().RegisterRow(resource, &phone);
        if (refresh) DirectoryBLF().ResourceChanged(resource);
        DirectoryBLF().AutoUpdateResourceID(&phone, resource);
    } else if (refresh) {
        if (TContactScreen* screen = TContactScreen::Installed()) screen->RepaintLampCell(phone.NumberRef());
    }
    // Asks the phone again instead of testing the argument, so that a change made during the calls
    // above counts. Without a resource the row is due again after the delay, at least 3000 ms from
    // now.
    if (!phone.BLFResource())
        if (TCustomContactRepository* contact = phone.Row())
            GP_SetNextPhoneRefreshTime(
                *contact, platform::Clock().LocalNow().addMSecs(GP_SearchableDeviceStatusRefreshDelay()));
}

void GP_SetBLFEnabled(TPhoneDisplayObject& phone, bool enabled) {
    if (phone.BLFEnabled == enabled) return;
    phone.BLFEnabled = enabled;
    if (phone.GetNumberType() != ntINTNL) return;
    TCustomContactRepository* contact = phone.Row();
    TCustomBLFResource* resource = phone.BLFResource();
    const bool staticDevice = resource && DirectoryBLF().Kind(resource) == brkStaticDevice;
    if (enabled && !staticDevice) {
        GP_SetBLFResource(phone, DirectoryBLF().FindStaticDeviceByDN(phone.Number()));
    } else if (!enabled && staticDevice &&
               !(contact && GP_Service<IContactDisplayServices>().HasBLFGroupNumber(*contact))) {
        GP_SetBLFResource(phone, nullptr);
    }
    // What goes on from here is a disabled, unblocked phone without a resource, possibly one that
    // has just lost its static device above, and only while a CTI server exists.
    if (enabled || GP_IsBLFBlocked(phone) || phone.BLFResource() || !DirectoryBLF().CTIServerExists()) return;
    // An empty reference stands for the operator's group by priority.
    const QString rrgRef = contact ? TContactRowDisplay(*contact).RRGRef() : QString();
    IContactDisplayServices& services = GP_Service<IContactDisplayServices>();
    const TRRGDetails* group = rrgRef.isEmpty() ? services.PriorityRRG() : services.FindRRG(rrgRef);
    if (!group) {
        // When no RRG is found the phone still gets a resource, the one that stands for an
        // unavailable RRG.
        GP_SetBLFResource(phone, DirectoryBLF().RRGUnavailableBLF());
        return;
    }
    const QString driver =
        group->Sources ? group->Sources->DriverOfNumberType(phone.GetNumberType()) : QString();
    GP_SetBLFResource(phone,
                      DirectoryBLF().FindSubscription(driver, phone.NumberRef(), phone.Number(), QString()));
}

QString GP_GetBLFResourceKey(const TPhoneDisplayObject& phone) {
    TCustomBLFResource* resource = phone.BLFResource();
    return resource ? DirectoryBLF().KeyText(resource) : QString();
}

TCallDeviceSnapShot* GP_GetBLFCurrentCall(const TPhoneDisplayObject& phone) {
    // Without a resource the directory service is not asked, so callers must allow for nullptr.
    TCustomBLFResource* resource = phone.BLFResource();
    return resource ? DirectoryBLF().CurrentCall(resource) : nullptr;
}
