/*
 * Sets the hint's font size on the canvas before the window is shown or measured, so the measured
 * rectangle fits the text as drawn.
 */
#include "session/base/ui/OverrideFontHint.h"

TOverrideFontHintServices& GP_OverrideFontHintServices() {
    static TOverrideFontHintServices services;
    return services;
}

int32_t TOverrideFontHint::HintFontSize() const {
    const auto& mainWindowSize = GP_OverrideFontHintServices().MainWindowFontSize;
    // An unassigned function and an empty result both fall through to the screen's size; calling
    // an unassigned std::function would throw.
    if (mainWindowSize)
        if (const std::optional<int32_t> size = mainWindowSize()) return *size;
    return ScreenHintFontSize();
}

void TOverrideFontHint::ActivateHint(const QRect& rect, const QString& text) {
    SetCanvasFontSize(HintFontSize());
    DoActivateHint(rect, text);
}

QRect TOverrideFontHint::CalcHintRect(int32_t maxWidth, const QString& text) {
    SetCanvasFontSize(HintFontSize());
    return DoCalcHintRect(maxWidth, text);
}
