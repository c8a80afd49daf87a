#include "console_window/RepaintPacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// What the paint's timer may fire late by: its whole milliseconds, and a call event that the event loop
// finishes first.
constexpr int kLoopMarginMilliseconds = 2;

} // namespace

TRepaintPacer::TRepaintPacer(QWidget& window, int frameMilliseconds)
    : QObject(&window), FWindow(window), FFrameMilliseconds(frameMilliseconds) {
    FWindow.installEventFilter(this);
}

int TRepaintPacer::FrameMilliseconds() const {
    if (FFrameMilliseconds > 0) return FFrameMilliseconds;
    const QScreen* screen = FWindow.screen();
    const double rate = screen && screen->refreshRate() >= 1 ? screen->refreshRate() : 60.0;
    // Whole milliseconds, rounded down: a frame of the pacer never outlasts the screen's.
    return std::max(1, int(std::floor(1000.0 / rate)));
}

int TRepaintPacer::HoldMilliseconds() const {
    const int frame = FrameMilliseconds();
    const int64_t slowest = *std::max_element(FPaintMicroseconds.begin(), FPaintMicroseconds.end());
    const int paint = int((slowest + 999) / 1000);
    // However slow the paints, the window paints at most about twice a frame.
    return std::max((frame + 1) / 2, frame - paint - kLoopMarginMilliseconds);
}

int TRepaintPacer::WaitMilliseconds() const {
    const int frame = FrameMilliseconds();
    if (!FSincePaint.isValid() || FSincePaint.elapsed() >= frame) return 0;
    return std::min(HoldMilliseconds(), int(frame - FSincePaint.elapsed()));
}

void TRepaintPacer::WatchFirst() {
    FWindow.installEventFilter(this);
}

bool TRepaintPacer::eventFilter(QObject* watched, QEvent* event) {
    // Qt asks the window to paint what is dirty with an update request; the widgets' dirty regions stay
    // with the window until a request is handled, so one request later paints all of them.
    if (watched != &FWindow || event->type() != QEvent::UpdateRequest || FPainting)
        return QObject::eventFilter(watched, event);
    if (FWaiting) return true;
    const int wait = WaitMilliseconds();
    if (wait <= 0) {
        // A quiet frame: painted at once.
        FSincePaint.start();
        return QObject::eventFilter(watched, event);
    }
    FWaiting = true;
    FPaintDue.start(wait, Qt::PreciseTimer, this);
    return true;
}

void TRepaintPacer::timerEvent(QTimerEvent* event) {
    if (event->timerId() != FPaintDue.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    FPaintDue.stop();
    if (!FWaiting) return;
    // The paints that waited, made now. Filters installed since (lists that lay their rows out before a
    // paint) go behind the pacer.
    WatchFirst();
    FWaiting = false;
    FPainting = true;
    FSincePaint.start();
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&FWindow, &request);
    FPaintMicroseconds[FNextPaint++ % FPaintMicroseconds.size()] = FSincePaint.nsecsElapsed() / 1000;
    FPainting = false;
}
