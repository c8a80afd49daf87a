#include "cti/CTDriverInfo.h"

TServiceStatusCode ServiceStatusCodeOf(const QString& statusText) {
    static const char* const kWords[] = {"Active",  "Initialize", "Shutdown",   "Stopped",
                                         "Standby", "Suspended",  "Unavailable"};
    for (size_t i = 0; i < std::size(kWords); ++i)
        if (statusText.compare(QLatin1String(kWords[i]), Qt::CaseInsensitive) == 0)
            return TServiceStatusCode(i + 1);
    return sscUnknown;
}

bool TCustomServiceStatus::SetStatus(const QString& statusText) {
    if (statusText == FStatusText) return false;
    FStatusText = statusText;
    const TServiceStatusCode code = ServiceStatusCodeOf(statusText);
    return FCode.exchange(code) != code;
}
