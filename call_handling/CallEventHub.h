#pragma once
// The call event hub: every call record of the CT server ends here. It finds or makes the call object in
// its home (the operator's service queue, the ACD queues or the extension's lines), copies the record
// and the call data labels into it, consumes the labels meant for one hop only, and completes the
// operator's own service-queue calls by posting a completion to the main window. It runs under the call
// lock for the whole event.

#include "call_handling/CallStatus.h"
#include "call_handling/CallWindowMessages.h"
#include "session/calls/CallRecordSink.h"

#include <QString>

#include <cstdint>

class TCustomCallObject;
class TLocalCall;
class TServiceQCall;

class TCallEventHub final : public ICallRecordSink {
public:
    explicit TCallEventHub(ICallMessageTarget& mainWindow);
    ~TCallEventHub() override;
    TCallEventHub(const TCallEventHub&) = delete;
    TCallEventHub& operator=(const TCallEventHub&) = delete;

    void ProcessIPCallEvent(const TICDAgentCallRecord& call, int32_t eventType) override;

    // The CallID of the last call completed as a transfer; -1 when none.
    int32_t LastTransferredCallID() const { return FLastTransferredCallID; }
    // The retrieve action found the call gone from the service queue: nothing is left to retrieve.
    void ForgetLastTransferredCall() { FLastTransferredCallID = -1; }

    // The status half of the hub.
    TCallStatusHandling& StatusHandling() { return FStatus; }
    // The calls feature's lists and their announcements: what became of each call's row.
    TCallListFeed& Calls() { return FCalls; }

private:
    struct TEvent;
    void Process(const TICDAgentCallRecord& record);
    TCustomCallObject* Match(TEvent& event);
    void ReadPackets(TEvent& event, TCustomCallObject* call);
    void CompleteOwnServiceCall(TEvent& event, TServiceQCall* call);
    void AutoCampon(TEvent& event, TCustomCallObject* call);
    void ApplyDisplayRule(TEvent& event, TServiceQCall* call);
    void StopUnneededAutoConnect(const TICDAgentCallRecord& record);
    static void DeleteForwardingPartyLabel(TLocalCall& call, const QString& label);
    static void NameTheDestination(TCustomCallObject& call);

    ICallMessageTarget& FMainWindow;
    int32_t FLastTransferredCallID = -1;
    TCallListFeed FCalls;
    TCallStatusHandling FStatus{FMainWindow, FCalls};
};

// Whether a label just read from the call is consumed on this hop; when so, its deletion is queued in the
// pending batch. True when a deletion was queued.
bool GP_ClearDownCallData(TCustomCallObject* call, const QString& label, const TICDAgentCallRecord& record,
                          const QString& clientReference);

// The hub as the console's calls feature runs it, for both front ends: the composition hands it to the
// console core as the core's call record sink, and the front end's call lists subscribe to its
// announcements (Hub().Calls()); the shared locks are made when nobody has made them yet. The messages
// meant for the main window go to the window attached; without one they are logged and dropped.
class TProgramCallEventHub final : public ICallMessageTarget {
public:
    TProgramCallEventHub();
    ~TProgramCallEventHub() override;
    TProgramCallEventHub(const TProgramCallEventHub&) = delete;
    TProgramCallEventHub& operator=(const TProgramCallEventHub&) = delete;

    // The window that takes the messages from now on (nullptr: none); main thread, between events.
    void SetMainWindow(ICallMessageTarget* window) { FWindow = window; }

    void Post(std::unique_ptr<TCallWindowEvent> event) override;
    TCallEventHub& Hub() { return FHub; }

private:
    bool FOwnLocks;
    ICallMessageTarget* FWindow = nullptr;
    TCallEventHub FHub;
};
