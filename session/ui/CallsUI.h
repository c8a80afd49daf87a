#pragma once
// The calls and queues part of the console UI port: the application timer's routines, the dialling box
// and keyboard commands, the call lists that automatic answering reads, and the lines' tabs. Main thread.

#include "core/ServiceRegistry.h"
#include "session/ui/ConsoleNames.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TCustomContactRepository;
class TPhoneDisplayObject;

// One row of the calls-in-progress list as automatic answering sees it.
struct TCallProgressRow {
    int32_t CallID = 0;
    // A service-queue call that was recalled (reverted) to the operator.
    bool Recalled = false;
    // Its serial call is started and not completed.
    bool OnUnfinishedSerialRun = false;
    // The recall priority its recall reason gives it (lower answers first; 100 and above never).
    int32_t RecallPriority = 100;
};

// The calls feature's own lists, as the session's rules (automatic answering among them) read them: the
// operator's listed calls and the calls in progress, in the order they were listed. Main thread.
class ICallListCounts {
public:
    virtual ~ICallListCounts() = default;
    virtual int32_t ActiveCallCount() const = 0;
    virtual std::vector<TCallProgressRow> CallProgressRows() const = 0;
};

// How a dial request came: Enter or an action with a number, Shift+Enter (a transfer goes blind at once),
// the end of the wait for a second request (the transfer becomes a consultation), or a dialling key typed
// with Ctrl (a tone on the operator's talking outbound call).
enum class TDialKeyMode : int32_t { Plain = 0, Consultation = 1, Blind = 2, Control = 3 };

class ICallsUI {
public:
    static constexpr const char* ServiceName = "ICallsUI";
    class TAbsent;
    virtual ~ICallsUI() = default;

    // The application timer's periodic routines.
    virtual void ExecRevertedPlayTimer() = 0;
    virtual void ExecDialTimer() = 0;
    virtual void ExecRingTimer() = 0;
    virtual void ExecBeepTimer() = 0;
    // Empties the dialling box (InternalDialingBox).
    virtual void ClearDialingBox() = 0;
    // The Record Call action's image: the other of its two images, or back to its normal one.
    virtual void ToggleRecordCallImage() = 0;
    virtual void ResetRecordCallImage() = 0;

    // The keyboard commands: G_ProcessingDialKey, G_WaitForBlindXFer and ProcessDialKey with a contact,
    // a number, a key, how the request came (TDialKeyMode) and the dialled text.
    virtual bool ProcessingDialKey() const = 0;
    virtual bool WaitForBlindXFer() const = 0;
    virtual void SetWaitForBlindXFer(bool value) = 0;
    virtual void ProcessDialKey(TCustomContactRepository* contact, TPhoneDisplayObject* number, int32_t key,
                                TDialKeyMode mode, const QString& destination) = 0;
    // The resource routing group reference of the contact, or of the number without a contact; may raise.
    virtual QString RoutingGroupOf(TCustomContactRepository* contact, TPhoneDisplayObject* number) = 0;

    // The queued calls the window lists (CallList), which automatic answering reads; the current calls
    // and calls in progress it reads from the calls feature (ICallListCounts).
    virtual int32_t QueuedCallCount() const = 0;
    // Selects the calls-in-progress row of the call, when it has one.
    virtual void SelectCallProgressCall(int32_t callID) = 0;
    virtual bool RetrieveActionEnabled() const = 0; // CallControlRetrieveAction
    virtual void ExecuteRetrieveAction() = 0;
    // Clears the answer-requested mark and counter of the queued call with that id among all queued
    // calls; false when no such call is listed.
    virtual bool ResetAnswerRequested(int32_t callID) = 0;

    // A whole list redrawn.
    virtual void RefreshList(TConsoleList list) = 0;
    // The lines tab set: one tab per line caption, the active one.
    virtual void SetTabs(const QStringList& captions, int32_t activeIndex) = 0;
    virtual void SetQueuePanelState() = 0;
};

// No window: nothing is shown, the lists are empty and no key is being processed.
class ICallsUI::TAbsent final : public ICallsUI {
public:
    void ExecRevertedPlayTimer() override {}
    void ExecDialTimer() override {}
    void ExecRingTimer() override {}
    void ExecBeepTimer() override {}
    void ClearDialingBox() override {}
    void ToggleRecordCallImage() override {}
    void ResetRecordCallImage() override {}
    bool ProcessingDialKey() const override { return false; }
    bool WaitForBlindXFer() const override { return false; }
    void SetWaitForBlindXFer(bool /*value*/) override {}
    void ProcessDialKey(TCustomContactRepository* /*contact*/, TPhoneDisplayObject* /*number*/,
                        int32_t /*key*/, TDialKeyMode /*mode*/, const QString& /*destination*/) override {}
    QString RoutingGroupOf(TCustomContactRepository* /*contact*/, TPhoneDisplayObject* /*number*/) override {
        return {};
    }
    int32_t QueuedCallCount() const override { return 0; }
    void SelectCallProgressCall(int32_t /*callID*/) override {}
    bool RetrieveActionEnabled() const override { return false; }
    void ExecuteRetrieveAction() override {}
    bool ResetAnswerRequested(int32_t /*callID*/) override { return false; }
    void RefreshList(TConsoleList /*list*/) override {}
    void SetTabs(const QStringList& /*captions*/, int32_t /*activeIndex*/) override {}
    void SetQueuePanelState() override {}
};
