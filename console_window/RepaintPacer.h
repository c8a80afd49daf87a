#pragma once
// Paints a window about once a display frame, and every change within a frame of being asked for. Call
// events can change the lists far more often than the screen shows a new picture; each change asks the
// window for a paint, and painting every one of them costs the window most of its time. The first paint
// after a quiet frame is made at once, as Qt makes it. A paint asked for within a frame of the last one
// waits, together with those asked for after it, for the end of the frame the last paint opened, but never
// longer than still lets the paint end within a frame of the first of them: the frame less the time the
// recent paints took and a margin for the event loop.

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>

#include <array>
#include <cstdint>

class QWidget;

class TRepaintPacer final : public QObject {
public:
    // Paces the top-level window's paints while the pacer lives; it is the window's child. A frame lasts
    // frameMilliseconds, or (0) one refresh of the window's screen (in whole milliseconds, never longer),
    // 60 a second when it says none.
    explicit TRepaintPacer(QWidget& window, int frameMilliseconds = 0);

    int FrameMilliseconds() const;
    // Puts the pacer in front of the window's other event filters (the filter installed last is asked
    // first), so that those see only the requests that paint.
    void WatchFirst();
    // Whether a paint waits.
    bool PaintWaiting() const { return FWaiting; }
    // The longest a paint asked for now would wait, in milliseconds, when one was made less than a frame
    // ago.
    int HoldMilliseconds() const;
    // How long a paint asked for now would wait, in milliseconds: none after a quiet frame, else until the
    // frame's end, at most the hold above.
    int WaitMilliseconds() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QWidget& FWindow;
    int FFrameMilliseconds;
    QBasicTimer FPaintDue;     // runs while a paint waits
    QElapsedTimer FSincePaint; // since the last paint started
    // The durations of the last paints made at the end of a wait, in microseconds.
    std::array<int64_t, 8> FPaintMicroseconds{};
    size_t FNextPaint = 0;
    bool FWaiting = false;
    bool FPainting = false;
};
