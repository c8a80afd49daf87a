#include "settings/QelTypes.h"

QString DriverTypeName(TDriverType type) {
    switch (type) {
    case dtCalendar:
        return QStringLiteral("dtCalendar");
    case dtSkype:
        return QStringLiteral("dtSkype");
    case dtXMPPonSite:
        return QStringLiteral("dtXMPPonSite");
    case dtHalcot:
        return QStringLiteral("dtHalcot");
    case dtUCMA:
        return QStringLiteral("dtUCMA");
    case dtKeldry:
        return QStringLiteral("dtKeldry");
    }
    return QString::number(type);
}
