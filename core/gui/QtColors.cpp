/*
 * Splits a plain 0x00BBGGRR colour into Qt's channels: 0x00FF8000 gives red 0, green 128, blue
 * 255.
 */
#include "core/gui/QtColors.h"

QColor TColorToQColor(TColor colour) {
    if (!IsPlainColor(colour)) return {};
    const auto value = static_cast<uint32_t>(colour);
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}
