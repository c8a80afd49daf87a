#pragma once
// The call model inside the console core: the session's queue, service queue, ICD queue entry, colleague
// and park device lists (the globals point at them while the core lives), the operator's extension in the
// session environment's slot, and the services the call model, the queues list, the extension and the
// agent event procedures ask of the settings, the agent, the connections, the application timer and the
// runtime events thread. It also answers the reply handling's questions about calls (IReplyCallModel)
// and the questions the failover and the logout ask ("the operator has calls", the clear-down).

#include "ct_client/AgentCallRecord.h"
#include "session/core/ConfirmationHandling.h"
#include "session/environment/LocalEnvironmentSlots.h"

#include <QString>

#include <cstdint>
#include <memory>

class ICallListCounts;
class IQueueListBox;
class TCallParkDeviceList;
class TColleagueList;
class TCustomCallObject;
class TExtensionDetails;
class TLocalEnvironment;
class TQueueLocationSearchList;
class TQueuesList;
class TServerConnections;
class TServiceQueueList;

class TConsoleCoreCalls : public IReplyCallModel {
public:
    // Makes the lists, points the globals at them and gives the current session environment its
    // extension (each one made later gets one through MakeExtension).
    explicit TConsoleCoreCalls(TServerConnections& connections);
    ~TConsoleCoreCalls() override;
    TConsoleCoreCalls(const TConsoleCoreCalls&) = delete;
    TConsoleCoreCalls& operator=(const TConsoleCoreCalls&) = delete;

    TQueuesList& Queues() const { return *FQueues; }
    TServiceQueueList& ServiceQueues() const { return *FServiceQueues; }
    TQueueLocationSearchList& QueueLocations() const { return *FQueueLocations; }
    TColleagueList& Colleagues() const { return *FColleagues; }
    TCallParkDeviceList& ParkDevices() const { return *FParkDevices; }
    // The session environment's extension; null without an environment.
    static TExtensionDetails* Extension();
    // The main window's queue list box; none when headless.
    void SetQueueListBox(IQueueListBox* listBox);
    // The extension of a session environment; the core frees it with itself when it is the current
    // environment's.
    TOwnedSlot<TExtensionDetails> MakeExtension(TLocalEnvironment& environment);
    // The user preference QueueColours (reference=colour); false when the queue has none or it is no number.
    static bool PreferredQueueColour(const QString& reference, int32_t& colour);

    // The calls feature's lists, which the counts below read.
    void SetCallLists(const ICallListCounts* lists) { FCallLists = lists; }
    // GP_HasCallsInProgress: the calls feature lists calls in progress.
    bool HasCallsInProgress() const;
    // GP_ActiveCalls: with any, whether the extension holds a call; otherwise whether it holds one that is
    // not a ringing forced-delivery call.
    bool ActiveCalls(bool any) const;
    // The call model's share of the clear-down at logout or lost connection: every call freed, the
    // extension reset, the queues, service queues, ICD queue entries, colleagues and park devices emptied.
    void ClearDownCallModel();

    // IReplyCallModel, for the confirmation and failure handling, registered by the core. The held calls'
    // rows and the page messages are the call handling's (ICallHandlingLink).
    int32_t CurrentCallCount() const override;
    bool FindCall(int32_t callID, int32_t& status, int32_t& callType) const override;
    bool MarkCallRecorded(int32_t callID) override;
    int32_t IncFailedAnswerCount(int32_t callID) override;
    void ClearAnsweringMark(int32_t callID) override;
    bool FindServiceQCall(int32_t callID, TServiceQCallFacts& facts) const override;
    void ClearPageToSend(int32_t callID) override;
    void SetCallCause(int32_t callID, int32_t cause) override;
    void UpdateHeldCallDisplay(int32_t callID, int32_t mode) override;
    int32_t ServiceQueueCount() const override;
    QString FirstServiceQueueRef() const override;
    void SendPageMessage(int32_t callID, const QString& serviceQueueRef) override;
    TMoveCallFacts MoveCallFacts(TLocalCall* call) const override;
    void SetPendingMove(TLocalCall* call, bool value) override;
    bool BlindTransferMark(TLocalCall* call) const override;
    void SetBlindTransferMark(TLocalCall* call, bool value) override;
    void SetCampOnOfferMark(TLocalCall* call, bool value) override;

private:
    // A moved call the request tracking still names may have gone: only a call on the extension is used.
    static TLocalCall* LiveLocalCall(TLocalCall* call);
    TCustomCallObject* ServiceCall(int32_t callID) const;

    [[maybe_unused]] TServerConnections& FConnections;
    std::unique_ptr<TQueuesList> FQueues;
    std::unique_ptr<TServiceQueueList> FServiceQueues;
    std::unique_ptr<TQueueLocationSearchList> FQueueLocations;
    std::unique_ptr<TColleagueList> FColleagues;
    std::unique_ptr<TCallParkDeviceList> FParkDevices;
    TLocalEnvironment* FSlotFilledIn = nullptr; // the environment whose extension was made here
    // The session lists were registered as the call model's look-ups by this object.
    bool FAttachedCallModel = false;
    const ICallListCounts* FCallLists = nullptr;
};
