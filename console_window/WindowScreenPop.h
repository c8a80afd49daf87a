#pragma once
// The main window as the screen-pop server's front end: desktop programs registered with the server bring
// the console to the front (or minimise it, or keep it on top), and the two small images at the right end
// of the status bar's free-text panel show whether click-to-dial and screen-pop programs are connected.
// The session's server does the rest (its log lines, the calls it tells the programs of).

#include "integration/ScreenPopStart.h"

#include <QObject>

class QLabel;
class TConsoleWindow;

class TWindowScreenPop final : public QObject, public IScreenPopFrontEnd {
public:
    explicit TWindowScreenPop(TConsoleWindow& window);

    // The status bar's images: click-to-dial programs connected, screen-pop programs connected.
    QLabel* DialImage() const { return FDialImage; }
    QLabel* ScreenPopImage() const { return FScreenPopImage; }

    // IScreenPopFrontEnd
    void ScreenPopFocusChange(bool minimized, bool alwaysOnTop) override;
    void ScreenPopStatusChange(const TSPAPIServerStatus& status) override;

protected:
    // The images follow the free-text panel's size.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceImages();

    TConsoleWindow& FWindow;
    QLabel* FDialImage;
    QLabel* FScreenPopImage;
};
