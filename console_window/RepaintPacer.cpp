#include "console_window/RepaintPacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

TRepaintPacer::TRepaintPacer(QWidget& window, int frameMilliseconds)
    : QObject(&window), FWindow(window), FFrameMilliseconds(frameMilliseconds) {
    FWindow.installEventFilter(this);
}

int TRepaintPacer::FrameMilliseconds() const {
    if (FFrameMilliseconds > 0) return FFrameMilliseconds;
    const QScreen* screen = FWindow.screen();
    const double rate = screen && screen->refreshRate() >= 1 ? screen->refreshRate() : 60.0;
    return std::max(1, int(std::lround(1000.0 / rate)));
}

void TRepaintPacer::WatchFirst() {
    FWindow.installEventFilter(this);
}

bool TRepaintPacer::eventFilter(QObject* watched, QEvent* event) {
    // Qt asks the window to paint what is dirty with an update request; the widgets' dirty regions stay
    // with the window until a request is handled, so one request later paints all of them.
    if (watched != &FWindow || event->type() != QEvent::UpdateRequest || FPainting)
        return QObject::eventFilter(watched, event);
    if (FFrame.isActive()) {
        FWaiting = true;
        return true;
    }
    FFrame.start(FrameMilliseconds(), Qt::PreciseTimer, this);
    return false;
}

void TRepaintPacer::timerEvent(QTimerEvent* event) {
    if (event->timerId() != FFrame.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    if (!FWaiting) {
        // A quiet frame: the next request paints at once.
        FFrame.stop();
        return;
    }
    // The frame's paints, made now; the frame timer goes on for the next frame. Filters installed since
    // (lists that lay their rows out before a paint) go behind the pacer.
    WatchFirst();
    FWaiting = false;
    FPainting = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&FWindow, &request);
    FPainting = false;
}
