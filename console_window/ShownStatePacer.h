#pragma once
// Works out what the window shows of the calls beside their rows - the call-control actions' states and
// the queued calls' caption - at most once a display frame. Every call event may change what they follow
// (the rows, the selected call and its status, the queues' counts), and call events can come a thousand
// times a second; working the states out and applying them, and setting the caption, cost more than the
// rest of the event. A call event only marks its part due. What is due is worked out at the end of the
// frame, and before that whenever someone may look at it: the window about to paint, the operator's input
// reaching any widget, or (the states) an action being looked up in the window's action registry, where
// the console UI port and the window's own handlers find their actions.

#include "console_window/ConsoleActions.h"

#include <QBasicTimer>
#include <QObject>

class QWidget;
class TRepaintPacer;

// The parts of what the window shows of the calls that are worked out once a frame.
enum TShownPart : uint8_t {
    spActionStates = 1, // the call-control actions and the lists' menu items
    spCaptions = 2,     // the queued calls' caption and the queues' counts
};

class TShownStatePacer final : public QObject, private IDueActionStates {
public:
    // What works out and shows the parts due.
    class IShownStates {
    public:
        virtual ~IShownStates() = default;
        // parts: a set of TShownPart.
        virtual void WorkOutDue(uint8_t parts) = 0;
    };

    // Watches the window's paints and the application's input while it lives, and settles the registry's
    // look-ups. The window's frame is the repaint pacer's; the repaint pacer is put in front of this
    // pacer's watch, so that only the paints it lets through work out what is due.
    TShownStatePacer(IShownStates& states, QWidget& window, TConsoleActionRegistry& actions,
                     TRepaintPacer& frames);
    ~TShownStatePacer() override;
    TShownStatePacer(const TShownStatePacer&) = delete;
    TShownStatePacer& operator=(const TShownStatePacer&) = delete;

    // What the part follows may have changed.
    void Due(TShownPart part);
    bool IsDue(TShownPart part) const { return (FDue & part) != 0; }
    // The part is being worked out now.
    void Done(TShownPart part);
    // Works out now those of the parts that are due.
    void Settle(uint8_t parts = spActionStates | spCaptions);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // The application's input, seen before any widget sees it. (An application filter also sees the
    // window's paint requests before the repaint pacer holds them back.)
    class TInputWatch final : public QObject {
    public:
        explicit TInputWatch(TShownStatePacer& pacer) : FPacer(pacer) {}

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override;

    private:
        TShownStatePacer& FPacer;
    };

    // IDueActionStates: an action looked up takes the due states. The caption waits for the event loop:
    // a call event may look an action up before it has changed the queues the caption counts.
    void ApplyDueStates() override { Settle(spActionStates); }

    IShownStates& FStates;
    QWidget& FWindow;
    TConsoleActionRegistry& FActions;
    const TRepaintPacer& FFrames;
    TInputWatch FInput{*this};
    QBasicTimer FFrameEnd;
    uint8_t FDue = 0;
};
