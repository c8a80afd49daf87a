/*
 * Turns settings enums and colour values into the text the trace log prints. The enum functions
 * map a known value to its identifier and anything else to its number, while ColourName searches a
 * small table and falls back to hex digits. None of them keeps state.
 */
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
    // Reached when the value was cast from a number outside the enum: 9 prints as "9".
    return QString::number(type);
}

QString FontSizeStyleName(TFontSizeStyle value) {
    switch (value) {
    case fssNormal:
        return QStringLiteral("fssNormal");
    case fssMedium:
        return QStringLiteral("fssMedium");
    case fssLarge:
        return QStringLiteral("fssLarge");
    case fssExtraLarge:
        return QStringLiteral("fssExtraLarge");
    }
    return QString::number(value);
}

QString PhoneticAccuracyName(TPhoneticAccuracy value) {
    switch (value) {
    case paLow:
        return QStringLiteral("paLow");
    case paMedium:
        return QStringLiteral("paMedium");
    case paHigh:
        return QStringLiteral("paHigh");
    }
    return QString::number(value);
}

QString ColourName(int32_t colour) {
    struct Named {
        uint32_t value;
        const char* name;
    };
    static constexpr Named kNames[] = {
        {0x000000, "clBlack"},  {0x000080, "clMaroon"},    {0x008000, "clGreen"}, {0x008080, "clOlive"},
        {0x800000, "clNavy"},   {0x800080, "clPurple"},    {0x808000, "clTeal"},  {0x808080, "clGray"},
        {0xC0C0C0, "clSilver"}, {0x0000FF, "clRed"},       {0x00FF00, "clLime"},  {0x00FFFF, "clYellow"},
        {0xFF0000, "clBlue"},   {0xFF00FF, "clFuchsia"},   {0xFFFF00, "clAqua"},  {0xFFFFFF, "clWhite"},
        {0x1FFFFFFF, "clNone"}, {0x20000000, "clDefault"},
    };
    // Unsigned, so that a system colour, negative as int32_t, keeps its bits in hex: -16777201
    // becomes "$FF00000F".
    const auto value = static_cast<uint32_t>(colour);
    // Red sits in the low byte, so 0x0000FF matches "clRed".
    for (const Named& named : kNames)
        if (named.value == value) return QLatin1String(named.name);
    // Padded to eight digits: 0x123456 gives "$00123456".
    return QStringLiteral("$%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}
