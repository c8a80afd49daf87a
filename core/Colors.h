#pragma once
// Colours as the model keeps them: 0x00BBGGRR integers, as the settings files and the server store
// them. A value with a non-zero high byte is not a plain colour: clNone and clDefault, or a system
// colour. Windows turn them into QColor only when they draw (core/gui/QtColors.h).

#include <cstdint>

using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
// "No colour" and "the control's own colour".
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// Whether the value is a plain 0x00BBGGRR colour (not clNone, clDefault or a system colour).
constexpr bool IsPlainColor(TColor colour) {
    return (static_cast<uint32_t>(colour) & 0xFF000000u) == 0;
}
