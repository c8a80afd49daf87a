#pragma once
// Types shared by the settings and the presence subsystem.

#include <QString>

#include <cstdint>

// The presence sources, in this order.
enum TDriverType : uint8_t { dtCalendar, dtSkype, dtXMPPonSite, dtHalcot, dtUCMA, dtKeldry };
constexpr int kDriverTypeCount = 6;
constexpr TDriverType kDriverTypes[kDriverTypeCount] = {dtCalendar, dtSkype, dtXMPPonSite,
                                                        dtHalcot,   dtUCMA,  dtKeldry};

// The value's name as the trace log prints it ("dtCalendar").
QString DriverTypeName(TDriverType type);

// Font size of the console's lists (8, 10, 14 and 18 points).
enum TFontSizeStyle : uint8_t { fssNormal, fssMedium, fssLarge, fssExtraLarge };
// Which transfers are made directly.
enum TDirectTransferMode : uint8_t { dtmAll, dtmOff, dtmInternal, dtmExternal };
// Which calls are recorded automatically.
enum TAutoRecordMode : uint8_t { armAll, armInternal, armExternal };
enum TPhoneticAccuracy : uint8_t { paLow, paMedium, paHigh };

// The values' names as the trace log prints them ("fssNormal", "paLow").
QString FontSizeStyleName(TFontSizeStyle value);
QString PhoneticAccuracyName(TPhoneticAccuracy value);

// A colour value (0x00BBGGRR; high byte 0xFF names a system colour) as the trace log prints it: the name
// of a standard colour ("clWhite", "clNone"), else "$" and eight hex digits.
QString ColourName(int32_t colour);
