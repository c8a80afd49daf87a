#pragma once
// The call status handling: once the call event hub has found the call and read its data, the event's
// status decides what follows. It keeps the operator's active call and consultation pairs, starts auto
// connect, hands a cleared consultation's held partner back (retrieve, blind transfer, park-and-page or
// page response), takes ended calls out of their lists and frees them, and posts the messages with which
// the main window retrieves, transfers, recalls and re-dials calls. Last it adds or refreshes the call's
// row. It runs inside the hub, under the call lock, on the main thread.

#include "call_handling/CallListFeed.h"
#include "call_handling/CallWindowMessages.h"
#include "core/ServiceRegistry.h"
#include "ct_client/AgentCallRecord.h"

#include <QString>

#include <cstdint>

class TCustomCallObject;
class TLocalCall;

// What the status handling needs of the main window beyond the console UI port and the calls feature's
// announcements: the dialling box's text, the windows that belong to a call, and bringing the console
// forward (the selected call it reads through ICallControlWindow). Registered by the main window; without
// one nothing of these is shown.
class ICallStatusWindow {
public:
    static constexpr const char* ServiceName = "ICallStatusWindow";
    class TAbsent;
    virtual ~ICallStatusWindow() = default;

    // GP_MaximizeApp: 0 a queued call, 1 a call of the operator's, 2 calls wait, 3 a priority call.
    virtual void MaximizeApp(int32_t mode) = 0;
    // A priority call is listed (HasPriorityCall).
    virtual bool HasPriorityCall() const = 0;
    // The internal dialling box.
    virtual QString DialingBoxText() const = 0;
    virtual void SetDialingBoxText(const QString& text) = 0;
    // A typed character into the dial box: over its selection, else at its caret while it has the focus,
    // else at its end.
    virtual void UpdateDialBoxText(QChar key) { SetDialingBoxText(DialingBoxText() + key); }
    // Closes the page reply, serial call and presence warning windows (cancel) and the salutation window
    // (OK), each only when it shows this call.
    virtual void CloseCallForms(int32_t callID) = 0;
    virtual void CloseHoldForm() = 0;
    // Any event of the call that the code window asks a code for closes the window (abort): the code was
    // keyed on the phone, or the call went on or ended without it.
    virtual void CloseCodeEntry(int32_t callID) = 0;
    // Stops the queued-call sound.
    virtual void StopQueuedCallSound() = 0;
};

class ICallStatusWindow::TAbsent final : public ICallStatusWindow {
public:
    void MaximizeApp(int32_t) override {}
    bool HasPriorityCall() const override { return false; }
    QString DialingBoxText() const override { return {}; }
    void SetDialingBoxText(const QString&) override {}
    void CloseCallForms(int32_t) override {}
    void CloseHoldForm() override {}
    void CloseCodeEntry(int32_t) override {}
    void StopQueuedCallSound() override {}
};

// Set by the dial box while a blind transfer is under way; the status handling only clears it.
extern bool G_PerformingBlindXFer;
// The DDID of the monitored extension the operator dialled last; empty for none. The dial box sets it, a
// failed call shows "Do Not Disturb" while that device is in do-not-disturb, and the end of the operator's
// call forgets it. Kept as a key, not the device: the lamp lists may free the device meanwhile.
extern QString G_DialledBLFDeviceDDID;
// The monitored extension dialled last is in do-not-disturb.
bool GP_DialledDeviceInDND();

// The event as the status handling sees it.
struct TCallStatusEvent {
    const TICDAgentCallRecord& Record;
    const QString& ClientReference;
    const QString& ServiceQueueRef; // empty without a service queue
};

class TCallStatusHandling {
public:
    // The calls feature's lists are told what became of each call's row.
    TCallStatusHandling(ICallMessageTarget& mainWindow, TCallListFeed& calls)
        : FMainWindow(mainWindow), FCalls(calls) {}

    // Acts on the event's status and refreshes the call's row. An ended call is freed here: the caller
    // must not use it afterwards.
    void Handle(const TCallStatusEvent& event, TCustomCallObject* call);

    // The extension's held conference-controller call; -1 when none.
    int32_t ConferenceCallID() const { return FConferenceCallID; }

    // Posts the blind transfer of a held call.
    void BlindXFerCall(TCustomCallObject* held, int32_t status);

    // The auto-connect delay of the call: none for the operator's own service queue, else the configured
    // delay bounded by the session's limit and the call's queue's limit.
    static int32_t CalculateAutoConnectDelay(const TCustomCallObject& call, int32_t delayMS,
                                             const QString& serviceQueueRef);

private:
    void LinkOrActivate(TCustomCallObject* call);
    void Alerting(const TCallStatusEvent& event, TCustomCallObject* call);
    void AutoConnect(const TCallStatusEvent& event, TCustomCallObject* call);
    void Connected(const TCallStatusEvent& event, TCustomCallObject* call);
    void Held(const TCallStatusEvent& event, TCustomCallObject* call);
    void Ended(const TCallStatusEvent& event, TCustomCallObject* call);
    void EndLocalCall(const TCallStatusEvent& event, TLocalCall* call);
    void ReleaseHeldPartner(const TCallStatusEvent& event, TLocalCall* call, TCustomCallObject* linked);
    void AfterEndedCall(bool localCall, bool failed);
    void Information(const TCallStatusEvent& event, TCustomCallObject* call);
    void Failed(const TCallStatusEvent& event, TCustomCallObject* call);
    void DisplayXMLMsgReply(const TCallStatusEvent& event, TCustomCallObject* call);
    void FinalRefresh(const TCallStatusEvent& event, TCustomCallObject* call);
    void PostKey(TCallWindowMessage message, int32_t callID, int32_t value = 0);

    ICallMessageTarget& FMainWindow;
    TCallListFeed& FCalls;
    int32_t FConferenceCallID = -1;
};

// An outbound call that stays out of the call history: to a park device, or part of a conference.
bool GP_HistoryFilterOuboundCallOut(const TCustomCallObject& call);
// Updates the call's history entry with the status (a transfer mark other than 0 closes it as handed on)
// while the role has the call history.
void GP_UpdateHistoryEntry(const TCustomCallObject& call, int32_t status, uint8_t transferMark);
