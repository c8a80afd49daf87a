#pragma once
// The console's hints: every hint the application shows (a tool button's, a call list row's, the
// directory's presence hint over a contact) is drawn at the main window's font size, or at the screen's
// hint font size while there is no main window. The layer sees each hint request before the widget
// under the mouse answers it and sets the hint window's font first; the main window registers its font
// for it (TMainWindowFont).

#include "session/ui/OverrideFontHint.h"

#include <QFont>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <optional>

class QWidget;

// The hint window of the application: Qt's tool tip, whose font is the one the application keeps for
// its class.
class TToolTipHint final : public QObject, public TOverrideFontHint {
public:
    // The application's one layer, made and watching at the first call; it goes with the application.
    static TToolTipHint& Install();
    // The font the next hint window takes (the open one follows it).
    static QFont HintWindowFont();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    int32_t ScreenHintFontSize() const override;
    void SetCanvasFontSize(int32_t size) override;
    void DoActivateHint(const QRect& rect, const QString& text) override;
    QRect DoCalcHintRect(int32_t maxWidth, const QString& text) override;

private:
    explicit TToolTipHint(QObject* application);

    // The screen's hint font, as it was before the layer set any size.
    QFont FScreenFont;
};

// The main window's font size for the hints, registered while the window lives.
class TMainWindowFont final : public IMainWindowFont {
public:
    explicit TMainWindowFont(QWidget& window);
    ~TMainWindowFont() override;
    TMainWindowFont(const TMainWindowFont&) = delete;
    TMainWindowFont& operator=(const TMainWindowFont&) = delete;

    std::optional<int32_t> FontSize() override;

private:
    QPointer<QWidget> FWindow;
};
