#include "console_window/ShownStatePacer.h"

#include "console_window/RepaintPacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>
#include <QWidget>

TShownStatePacer::TShownStatePacer(IShownStates& states, QWidget& window, TConsoleActionRegistry& actions,
                                   TRepaintPacer& frames)
    : FStates(states), FWindow(window), FActions(actions), FFrames(frames) {
    FWindow.installEventFilter(this);
    frames.WatchFirst();
    QCoreApplication::instance()->installEventFilter(&FInput);
    FActions.SetDueStates(this);
}

TShownStatePacer::~TShownStatePacer() {
    FActions.SetDueStates(nullptr);
}

void TShownStatePacer::Due(TShownPart part) {
    FDue |= part;
    if (!FFrameEnd.isActive()) FFrameEnd.start(FFrames.FrameMilliseconds(), Qt::PreciseTimer, this);
}

void TShownStatePacer::Done(TShownPart part) {
    FDue &= uint8_t(~part);
    if (FDue == 0) FFrameEnd.stop();
}

void TShownStatePacer::Settle(uint8_t parts) {
    const uint8_t due = FDue & parts;
    if (due == 0) return;
    // Working the states out looks actions up in the registry again, which then finds them done.
    FDue &= uint8_t(~due);
    if (FDue == 0) FFrameEnd.stop();
    FStates.WorkOutDue(due);
}

bool TShownStatePacer::eventFilter(QObject* watched, QEvent* event) {
    // A request to paint reaches this filter only when the repaint pacer lets it through: the frame is
    // painted now, with what it shows worked out.
    if (FDue != 0 && watched == &FWindow && event->type() == QEvent::UpdateRequest) Settle();
    return QObject::eventFilter(watched, event);
}

bool TShownStatePacer::TInputWatch::eventFilter(QObject* watched, QEvent* event) {
    if (FPacer.FDue != 0 && event->isInputEvent()) FPacer.Settle();
    return QObject::eventFilter(watched, event);
}

void TShownStatePacer::timerEvent(QTimerEvent* event) {
    if (event->timerId() != FFrameEnd.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    FFrameEnd.stop();
    Settle();
}
