/*
 * Sets the hint's font size anew before each measuring or showing, so both use what HintFontSize
 * gives at that moment.
 */
#include "session/ui/OverrideFontHint.h"

int32_t TOverrideFontHint::HintFontSize() const {
    if (const std::optional<int32_t> size = GP_Service<IMainWindowFont>().FontSize()) return *size;
    return ScreenHintFontSize();
}

void TOverrideFontHint::ActivateHint(const QRect& rect, const QString& text) {
    SetCanvasFontSize(HintFontSize());
    DoActivateHint(rect, text);
}

QRect TOverrideFontHint::CalcHintRect(int32_t maxWidth, const QString& text) {
    // The text's extent depends on the font, so the size is set before measuring.
    SetCanvasFontSize(HintFontSize());
    return DoCalcHintRect(maxWidth, text);
}
