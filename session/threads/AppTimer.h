#pragma once
// The application timer: the call timers of the console (dialling, ring and beep sounds, recalled-call
// sound, Record Call flashing, delayed blind transfer, automatic answering, the reset of unanswered
// answer requests, the delayed directory search and the clearing of the dialling box). Periodic timers
// are start ticks on the process clock's 64-bit milliseconds; the two one-shot events sit in the
// timer's own runtime event list. What touches the window runs on the main thread.

#include "session/threads/RuntimeEventList.h"
#include "session/threads/SessionThread.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

class ICallListCounts;
class TCustomContactRepository;
class TPhoneDisplayObject;

// A blind transfer armed by the dial key.
struct TConsultDetails {
    TCustomContactRepository* Contact = nullptr;
    TPhoneDisplayObject* Number = nullptr;
    QString Destination;
};

// The directory search the auto-search event runs (the directory's search information).
class ISearchInfo {
public:
    virtual ~ISearchInfo() = default;
    virtual void Search(int32_t option) = 0;
};

class TAppTimer : public TSessionThread {
public:
    // Checks the current-user BlindTransferInterval, then starts unless a test drives the steps itself.
    explicit TAppTimer(bool start = true);
    ~TAppTimer() override;

    // Switches, from the main thread.
    void SetDialTimerState(bool on);
    void SetRingTimerState(bool on);
    void SetBeepTimerState(bool on);
    void SetAutoAnswerTimerState(bool on);
    void SetBlindXFerTimerState(bool on);
    void SetRevertedPlayTimerState(bool on);
    void SetRecordTimerState(bool on);
    void SetClearDialBoxTimerState(bool on);
    void SetAnswerResetTimerState(bool on);

    bool DialTimerOn() const { return FDialStart.load() != kOff; }
    bool RingTimerOn() const { return FRingStart.load() != kOff; }
    bool BeepTimerOn() const { return FBeepStart.load() != kOff; }
    bool AutoAnswerTimerOn() const { return FAutoAnswerStart.load() != kOff; }
    bool BlindXFerTimerOn() const { return FBlindXFerStart.load() != kOff; }
    bool RevertedPlayTimerOn() const { return FRevertedPlayStart.load() != kOff; }
    bool RecordTimerOn() const { return FRecordStart.load() != kOff; }
    bool ClearDialBoxTimerOn() const { return FClearDialBoxDeadline.load() != kOff; }
    bool AnswerResetTimerOn() const { return FAnswerResetDeadline.load() != kOff; }

    // The one-shot events (main thread).
    void SetAutoSearchTimerState(bool enable);
    void DoAnswerCall(int32_t callID, int32_t delayMS);
    void RemoveAutoConnectEvent();
    // The call id of the pending automatic answer; -1 when none.
    int32_t GetAutoAnswerCallID();

    // Intervals in ms, set by the main window's start-up and the settings dialog.
    std::atomic<int32_t> DialInterval{500};
    std::atomic<int32_t> RingInterval{5000};
    std::atomic<int32_t> BeepInterval{10000};
    std::atomic<int32_t> RevertedPlayInterval{10000};
    std::atomic<int32_t> RecordFlashInterval{1000};
    int32_t BlindTransferInterval() const { return FBlindTransferInterval; }
    // The intervals the settings give: the operator's auto-dial delay while auto dial is on and the delay
    // is above 0, the all-users ring and beep delays where they are not 0.
    void ApplyIntervalSettings();

    // The calls feature's lists automatic answering reads (nullptr: no calls). Main thread.
    void SetCallLists(const ICallListCounts* lists) { FCallLists = lists; }
    // The operator's listed calls as those lists count them; 0 without lists. Main thread.
    int32_t ActiveCallCount() const;

    // The search the auto-search event runs; set by the searching list before it arms the event.
    ISearchInfo* SearchInfo = nullptr;
    // The blind transfer the dial key arms before switching the blind-transfer timer on.
    void SetArmedConsult(const TConsultDetails& details);
    TConsultDetails ArmedConsult() const;

    TRuntimeEventList& Events() { return FEvents; }

    // One turn of the loop: the next due event, then the timers. Returns the ms until the next thing is
    // due (bounded), for the loop's wait.
    uint64_t Step(uint64_t nowTick, int64_t nowLocalMs);
    // The timers alone, at nowTick.
    void ProcessTimers(uint64_t nowTick);
    // Main thread: the armed blind transfer; automatic answering.
    void PerformConsultXFer();
    void AutoAnswerCall();

protected:
    void Execute() override;

private:
    static constexpr uint64_t kOff = std::numeric_limits<uint64_t>::max();

    void SetupTimerEvent(TRuntimeEventItem*& slot, TRuntimeEventType kind, bool enable, int32_t delayMS,
                         int32_t value);
    void ProcessEvent(int64_t nowLocalMs);
    // Runs action when the periodic timer is due and restarts it from now (unless switched meanwhile).
    bool Due(std::atomic<uint64_t>& start, int64_t interval, uint64_t now);
    void ResetAnswerSlots();
    void TryConsultXFer();
    uint64_t NextWake(uint64_t nowTick, int64_t nowLocalMs);
    static void Switch(std::atomic<uint64_t>& start, bool on);

    TRuntimeEventList FEvents;
    const ICallListCounts* FCallLists = nullptr;
    TRuntimeEventItem* FAutoSearchEvent = nullptr; // under the list lock
    TRuntimeEventItem* FAutoAnswerEvent = nullptr; // under the list lock

    // Start ticks of the periodic timers and the two deadlines; kOff while off. One word each, so a
    // switch and the timer thread never see half of a change.
    std::atomic<uint64_t> FDialStart{kOff}, FRingStart{kOff}, FBeepStart{kOff}, FAutoAnswerStart{kOff},
        FBlindXFerStart{kOff}, FRevertedPlayStart{kOff}, FRecordStart{kOff};
    std::atomic<uint64_t> FClearDialBoxDeadline{kOff}, FAnswerResetDeadline{kOff};
    std::atomic<int32_t> FAutoAnswerDelay{10000};
    int32_t FBlindTransferInterval = 1000;

    mutable std::mutex FConsultLock;
    TConsultDetails FArmedConsult;
    TConsultDetails FRunConsult;
    bool FConsultPending = false;
};

// The console's application timer; created by the main window after the runtime events thread.
extern std::unique_ptr<TAppTimer> G_AppTimer;
