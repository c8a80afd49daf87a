#pragma once
// The call-control actions of the window beyond answer, clear, hold and retrieve: toggle, record, mute,
// the hold and answer actions of the queues and of the active calls, and the completion of a consultation
// as a transfer or a conference (hold with notes shares the park actions' handler, WindowParkPage). Each
// handler works out the call the operator means from the selection and hands the work to the call-control
// procedures or sends the request itself; the states of the actions are worked out with the others
// (CallPanels). Main thread.

#include <QObject>

class TCallPanels;
class TConsoleWindow;
class TLocalCall;

class TWindowCallActions final : public QObject {
public:
    // Binds the handlers to the window's actions; lives as long as the panels.
    TWindowCallActions(TConsoleWindow& window, TCallPanels& panels);

    void ToggleAction();
    void RecordAction();
    void MuteAction();
    void AnswerNextAction();
    void HoldAnswerNextAction();
    void ActiveCallsHoldAnswerAction();
    void TransferAction();
    void ConferenceAction();
    void JoinCallsAction();

private:
    TLocalCall* SelectedCall() const;

    TConsoleWindow& FWindow;
    TCallPanels& FPanels;
};
