#pragma once
// The main window as the screen-pop server's host: desktop programs registered with the server bring the
// console to the front (or minimise it, or keep it on top), and the two small images at the right end of
// the status bar's free-text panel show whether click-to-dial and screen-pop programs are connected. The
// server's error and debug lines go to the trace log while the screen-pop logging is on.

#include "integration/ScreenPopStart.h"

#include <QObject>

class QLabel;
class TConsoleWindow;

class TWindowScreenPop final : public QObject, public IScreenPopHost {
public:
    explicit TWindowScreenPop(TConsoleWindow& window);

    // The status bar's images: click-to-dial programs connected, screen-pop programs connected.
    QLabel* DialImage() const { return FDialImage; }
    QLabel* ScreenPopImage() const { return FScreenPopImage; }

    // IScreenPopHost
    void ScreenPopError(const QString& text) override;
    void ScreenPopDebug(const QString& text) override;
    void ScreenPopCommsDebug(const QString& text) override;
    void ScreenPopFocusChange(bool minimized, bool alwaysOnTop) override;
    void ScreenPopStatusChange(const TSPAPIServerStatus& status) override;
    // The call's details come from the agent, which the server reads itself: nothing is added here.
    void ScreenPopPopulateCall(TSPAPICallInfo& /*call*/) override {}

protected:
    // The images follow the free-text panel's size.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceImages();

    TConsoleWindow& FWindow;
    QLabel* FDialImage;
    QLabel* FScreenPopImage;
};
