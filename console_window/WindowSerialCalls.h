#pragma once
// Serial calls from the window: the action that adds a number to the selected call's serial call and opens
// its dialog, the step taken each time the call comes back (WM_SERIALCALL), and the view of the operator's
// own serial calls in the calls-in-progress list. Main thread.

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>

class QAction;
class TCallPanels;
class TConsoleWindow;
class TLocalCall;

class TWindowSerialCalls final : public QObject {
public:
    TWindowSerialCalls(TConsoleWindow& window, TCallPanels& panels);

    // The action's handler; sender is the action that ran it (SerialCallAction, ContactsAddToSCAction).
    // From the call history, historyNumber is the selected entry's number, added in place of the
    // directory's.
    void SerialCallAction(QAction* sender, const QString& historyNumber = QString());
    void DisplaySerialCallsAction();
    // WM_SERIALCALL: the next step of the call's serial call.
    void WMSerialCall(int32_t callID);
    // The presence window is open as the warning that stopped a serial call whose presence check is
    // pending: the operator goes on from it with the serial call alone.
    bool StoppedAtPresenceWindow() const;
    // The call has ended: its serial call window closes (cancel).
    void CloseForm(int32_t callID);

private:
    // The serial call the open presence window stopped goes on to the number chosen there; false when the
    // window is not open for a serial call.
    bool GoOnFromPresenceWindow();
    void FirstStep(TLocalCall* call, const QString& serviceQueue);

    TConsoleWindow& FWindow;
    TCallPanels& FPanels;
    QPointer<QDialog> FForm; // the serial call window while it is open, for the call FFormCallID
    int32_t FFormCallID = -1;
};
