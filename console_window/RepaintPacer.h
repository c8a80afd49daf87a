#pragma once
// Paints a window at most once a display frame. Call events can change the lists far more often than the
// screen shows a new picture; each change asks the window for a paint, and painting every one of them
// costs the window most of its time. The first paint after a quiet frame is made at once, as Qt makes it;
// paints asked for within a frame of the last one wait for that frame's end and are made together there.

#include <QBasicTimer>
#include <QObject>

class QWidget;

class TRepaintPacer final : public QObject {
public:
    // Paces the top-level window's paints while the pacer lives; it is the window's child. A frame lasts
    // frameMilliseconds, or (0) one refresh of the window's screen, 60 a second when it says none.
    explicit TRepaintPacer(QWidget& window, int frameMilliseconds = 0);

    int FrameMilliseconds() const;
    // Puts the pacer in front of the window's other event filters (the filter installed last is asked
    // first), so that those see only the requests that paint.
    void WatchFirst();
    // Whether a paint waits for the frame's end.
    bool PaintWaiting() const { return FWaiting; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QWidget& FWindow;
    int FFrameMilliseconds;
    QBasicTimer FFrame; // runs from a paint until the frame after it ends
    bool FWaiting = false;
    bool FPainting = false;
};
