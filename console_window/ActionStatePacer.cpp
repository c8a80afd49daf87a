#include "console_window/ActionStatePacer.h"

#include "console_window/RepaintPacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>
#include <QWidget>

TActionStatePacer::TActionStatePacer(IStates& states, QWidget& window, TConsoleActionRegistry& actions,
                                     TRepaintPacer& frames)
    : FStates(states), FWindow(window), FActions(actions), FFrames(frames) {
    FWindow.installEventFilter(this);
    frames.WatchFirst();
    QCoreApplication::instance()->installEventFilter(&FInput);
    FActions.SetDueStates(this);
}

TActionStatePacer::~TActionStatePacer() {
    FActions.SetDueStates(nullptr);
}

void TActionStatePacer::Due() {
    FDue = true;
    if (!FFrameEnd.isActive()) FFrameEnd.start(FFrames.FrameMilliseconds(), Qt::PreciseTimer, this);
}

void TActionStatePacer::Done() {
    FDue = false;
    FFrameEnd.stop();
}

void TActionStatePacer::Settle() {
    if (!FDue) return;
    // Working them out looks actions up in the registry again, which finds nothing due.
    Done();
    FStates.WorkOutStates();
}

bool TActionStatePacer::eventFilter(QObject* watched, QEvent* event) {
    // A request to paint reaches this filter only when the repaint pacer lets it through: the frame is
    // painted now, with the states as they stand.
    if (FDue && watched == &FWindow && event->type() == QEvent::UpdateRequest) Settle();
    return QObject::eventFilter(watched, event);
}

bool TActionStatePacer::TInputWatch::eventFilter(QObject* watched, QEvent* event) {
    if (FPacer.IsDue() && event->isInputEvent()) FPacer.Settle();
    return QObject::eventFilter(watched, event);
}

void TActionStatePacer::timerEvent(QTimerEvent* event) {
    if (event->timerId() != FFrameEnd.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    FFrameEnd.stop();
    Settle();
}
