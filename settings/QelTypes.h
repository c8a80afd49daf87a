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
