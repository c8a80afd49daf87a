#pragma once
// The console's hint window (the base of the directory's presence hint): before it is shown or measured
// its font takes the main window's font size, or the screen's hint font size while there is no main
// window. The window itself belongs to the GUI, which implements the drawing below.

#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

struct TOverrideFontHintServices {
    // The main window's font size; unassigned or empty while there is no main window.
    std::function<std::optional<int32_t>()> MainWindowFontSize;
};
TOverrideFontHintServices& GP_OverrideFontHintServices();

class TOverrideFontHint {
public:
    virtual ~TOverrideFontHint() = default;

    void ActivateHint(const QRect& rect, const QString& text);
    QRect CalcHintRect(int32_t maxWidth, const QString& text);
    // The size the font gets before the window is shown or measured.
    int32_t HintFontSize() const;

protected:
    virtual int32_t ScreenHintFontSize() const = 0;
    virtual void SetCanvasFontSize(int32_t size) = 0;
    virtual void DoActivateHint(const QRect& rect, const QString& text) = 0;
    virtual QRect DoCalcHintRect(int32_t maxWidth, const QString& text) = 0;
};
