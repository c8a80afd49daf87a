#pragma once
// The console's hint window (the base of the directory's presence hint): before it is shown or measured
// its font takes the main window's font size, or the screen's hint font size while there is no main
// window. The window itself belongs to the GUI, which implements the drawing below; the main window
// registers IMainWindowFont (core/ServiceRegistry.h).

#include "core/ServiceRegistry.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>

// The main window's font, which the hint follows while there is one.
class IMainWindowFont {
public:
    static constexpr const char* ServiceName = "IMainWindowFont";
    class TAbsent;
    virtual ~IMainWindowFont() = default;

    // The main window's font size; empty while there is no main window.
    virtual std::optional<int32_t> FontSize() = 0;
};

class IMainWindowFont::TAbsent final : public IMainWindowFont {
public:
    std::optional<int32_t> FontSize() override { return std::nullopt; }
};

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
