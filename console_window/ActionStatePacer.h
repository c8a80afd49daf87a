#pragma once
// Works the call-control action states out at most once a display frame. Every call event may change what
// the states follow (the rows, the selected call and its status), and call events can come a thousand
// times a second; working the states out and applying them costs more than the rest of the event. A call
// event only marks the states due. They are worked out at the end of the frame, and before that whenever
// someone may look at the actions: the window about to paint, the operator's input reaching any widget,
// or an action being looked up in the window's action registry (the console UI port and the window's own
// handlers find their actions there).

#include "console_window/ConsoleActions.h"

#include <QBasicTimer>
#include <QObject>

class QWidget;
class TRepaintPacer;

class TActionStatePacer final : public QObject, private IDueActionStates {
public:
    // What works the states out and applies them.
    class IStates {
    public:
        virtual ~IStates() = default;
        virtual void WorkOutStates() = 0;
    };

    // Watches the window's paints and the application's input while it lives, and settles the registry's
    // look-ups. The window's frame is the repaint pacer's; the repaint pacer is put in front of this
    // pacer's watch, so that only the paints it lets through work the states out.
    TActionStatePacer(IStates& states, QWidget& window, TConsoleActionRegistry& actions,
                      TRepaintPacer& frames);
    ~TActionStatePacer() override;
    TActionStatePacer(const TActionStatePacer&) = delete;
    TActionStatePacer& operator=(const TActionStatePacer&) = delete;

    // What the states follow may have changed.
    void Due();
    bool IsDue() const { return FDue; }
    // The states are being worked out now: nothing is due.
    void Done();
    // Works the states out now when they are due.
    void Settle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // The application's input, seen before any widget sees it. (An application filter also sees the
    // window's paint requests before the repaint pacer holds them back.)
    class TInputWatch final : public QObject {
    public:
        explicit TInputWatch(TActionStatePacer& pacer) : FPacer(pacer) {}

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override;

    private:
        TActionStatePacer& FPacer;
    };

    // IDueActionStates
    void ApplyDueStates() override { Settle(); }

    IStates& FStates;
    QWidget& FWindow;
    TConsoleActionRegistry& FActions;
    const TRepaintPacer& FFrames;
    TInputWatch FInput{*this};
    QBasicTimer FFrameEnd;
    bool FDue = false;
};
