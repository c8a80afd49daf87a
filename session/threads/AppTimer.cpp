/*
 * Runs a thread loop that fires the console's timed work and sleeps until the next item is due.
 * Switches store a start tick or a deadline in an atomic word, with kOff for off, and wake the
 * loop. Each turn, Step pops one due event, judges the timers at one tick and hands the work to
 * the main thread by SynchronizeMain or a posted message. A blind transfer is armed under
 * FConsultLock, moved to FRunConsult when its timer fires, and stays pending while a dial key is
 * processed. Timers use ticks, events local wall time, so both times are passed along.
 */
#include "session/threads/AppTimer.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "platform/Clock.h"
#include "session/messages/InvokeIDs.h"
#include "session/messages/SessionLog.h"
#include "session/ui/CallsUI.h"
#include "session/ui/FormsUI.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

#include <algorithm>

std::unique_ptr<TAppTimer> G_AppTimer;

namespace {

constexpr uint64_t kClearDialBoxDelayMS = 3000;
// Upper bound of one wait. It also limits how long a changed interval or a moved wall clock goes
// unnoticed, since both are read afresh each turn.
constexpr uint64_t kLongestWaitMS = 1000;
// Wait used while a fired transfer is held back by the dial key: the loop polls until the key is
// done.
constexpr uint64_t kDialKeyRetryMS = 10;
constexpr int32_t kEnterKey = 13;

// A negative setting counts as 0, which makes a running timer due at every turn.
int64_t Interval(const std::atomic<int32_t>& interval) {
    return std::max<int64_t>(interval.load(), 0);
}

} // namespace

TAppTimer::TAppTimer(bool start) : TSessionThread(QStringLiteral("TAppTimer")) {
    GP_CatchLogContinue("TAppTimer.Create", [&] {
        int32_t interval = QelStartupCfg ? QelStartupCfg->BlindTransferInterval : 1000;
        // Accepted values are 300 to 2000 except 999; for example 250 becomes 1000 and is handed
        // back to the start-up configuration, while 1500 stays and is only traced.
        if (interval == 999 || interval < 300 || interval > 2000) {
            interval = 1000;
            if (QelStartupCfg) QelStartupCfg->SetIntValue(2, interval);
        }
        // A plain field is enough here: it is written before Start, and the timer thread only
        // reads it.
        FBlindTransferInterval = interval;
        if (interval != 1000)
            GP_SessionTrace(
                {QStringLiteral("TAppTimer.Create"),
                 QStringLiteral("ATTENTION: BlindTransferInterval changed to ") + QString::number(interval) +
                     QStringLiteral(
                         " ms by the user, might affect Consultation or Blind transfers behaviour")});
    });
    if (start) Start();
}

TAppTimer::~TAppTimer() {
    // The loop has to end first: Execute works on members of this class, which are already gone
    // when the base class destructor runs.
    StopThread();
    auto guard = FEvents.Guard();
    FAutoSearchEvent = FAutoAnswerEvent = nullptr;
    FEvents.ClearEvents();
}

// Storing the present tick puts the first run one full interval after switching on. Switching on a
// timer that already runs therefore starts its interval again, unless the caller checks the state
// first.
void TAppTimer::Switch(std::atomic<uint64_t>& start, bool on) {
    start.store(on ? platform::GetTickCount64() : kOff);
}

void TAppTimer::SetDialTimerState(bool on) {
    Switch(FDialStart, on);
    Wake();
}

void TAppTimer::SetRingTimerState(bool on) {
    Switch(FRingStart, on);
    Wake();
}

void TAppTimer::SetBeepTimerState(bool on) {
    Switch(FBeepStart, on);
    Wake();
}

void TAppTimer::SetAutoAnswerTimerState(bool on) {
    // The delay in force is the setting when the timer starts.
    if (on) FAutoAnswerDelay.store(Qelcfg ? Qelcfg->AutoAnswerDelay : 10000);
    // The delay is stored before the start tick, so a turn that sees the new start also sees the
    // delay that belongs to it.
    Switch(FAutoAnswerStart, on);
    Wake();
}

void TAppTimer::SetBlindXFerTimerState(bool on) {
    {
        // Under the consult lock, so the timer firing takes the armed transfer of one arming only.
        std::lock_guard guard(FConsultLock);
        // A repeated switch-on keeps the first start tick, so the transfer is not pushed back.
        if (on == BlindXFerTimerOn()) return;
        // Cancelling drops the armed details together with the timer. A transfer that has already
        // fired sits in FRunConsult and is not affected.
        if (!on) FArmedConsult = TConsultDetails();
        Switch(FBlindXFerStart, on);
    }
    Wake();
}

void TAppTimer::SetRevertedPlayTimerState(bool on) {
    // Unlike the dial, ring and beep switches, a repeated switch-on is ignored, so the running
    // interval is not restarted.
    if (on == RevertedPlayTimerOn()) return;
    Switch(FRevertedPlayStart, on);
    Wake();
}

void TAppTimer::SetRecordTimerState(bool on) {
    if (on == RecordTimerOn()) return;
    Switch(FRecordStart, on);
    if (!on) {
        // Flashing toggles the image and can stop in either state, so switching off resets it.
        if (ICallsUI* ui = GP_FindService<ICallsUI>()) ui->ResetRecordCallImage();
    }
    Wake();
}

void TAppTimer::SetClearDialBoxTimerState(bool on) {
    // Each switch-on moves the deadline to 3000 ms from now, so a later request prolongs the
    // delay.
    FClearDialBoxDeadline.store(on ? platform::GetTickCount64() + kClearDialBoxDelayMS : kOff);
    Wake();
}

void TAppTimer::SetAnswerResetTimerState(bool on) {
    const uint64_t timeout = Qelcfg ? Qelcfg->ServerRequestsTimeOutMS : 15000;
    // The deadline of a running timer is kept when a further request switches it on again. With a
    // timeout of 0 the call changes nothing.
    if (on == AnswerResetTimerOn() || timeout == 0) return;
    FAnswerResetDeadline.store(on ? platform::GetTickCount64() + static_cast<uint64_t>(ClampDelayMS(timeout))
                                  : kOff);
    Wake();
}

int32_t TAppTimer::ActiveCallCount() const {
    return FCallLists ? FCallLists->ActiveCallCount() : 0;
}

// A setting that does not qualify leaves the earlier interval in place. Running timers use the new
// value from their next turn, counted from their existing start tick; there is no wake-up here, so
// that turn can be up to one longest wait away.
void TAppTimer::ApplyIntervalSettings() {
    if (G_DBUserPreferences && G_DBUserPreferences->AutoDial && G_DBUserPreferences->AutoDialDelay > 0)
        DialInterval.store(G_DBUserPreferences->AutoDialDelay);
    if (!Qelcfg) return;
    if (Qelcfg->RingDelay != 0) RingInterval.store(Qelcfg->RingDelay);
    if (Qelcfg->BeepDelay != 0) BeepInterval.store(Qelcfg->BeepDelay);
}

void TAppTimer::SetArmedConsult(const TConsultDetails& details) {
    std::lock_guard guard(FConsultLock);
    FArmedConsult = details;
}

TConsultDetails TAppTimer::ArmedConsult() const {
    std::lock_guard guard(FConsultLock);
    return FArmedConsult;
}

// Replaces the one-shot event behind slot: the old one is removed, and a new one is queued only
// when enable is set. The list owns the item; slot is a plain pointer to it, valid until the event
// is popped or removed, so it is read and changed under the list's guard only.
void TAppTimer::SetupTimerEvent(TRuntimeEventItem*& slot, TRuntimeEventType kind, bool enable,
                                int32_t delayMS, int32_t value) {
    {
        auto guard = FEvents.Guard();
        if (slot) FEvents.RemoveEventUnlocked(slot);
        slot = nullptr;
        // A cancelled event needs no wake-up: the loop at worst wakes at the old time and finds
        // nothing due.
        if (!enable) return;
        const int64_t now = LocalNowMs();
        auto item = std::make_unique<TRuntimeEventItem>(kind, now);
        // The run time has to be set before the item is added, because SetRunAt refuses a queued
        // item.
        item->SetRunAt(now + ClampDelayMS(delayMS));
        item->Param = value;
        GP_SessionTrace({QStringLiteral("TAppTimer.SetupTimerEvent"),
                         QStringLiteral("EventType:") + RuntimeEventTypeName(kind),
                         QStringLiteral("RunAt:") + GP_FormatLocalWallMs(item->RunAt())});
        slot = FEvents.AddEventUnlocked(std::move(item));
    }
    // The loop may be sleeping past the new run time, so it is woken to work out its wait again.
    Wake();
}

void TAppTimer::SetAutoSearchTimerState(bool enable) {
    GP_CatchLogContinue("TAppTimer.SetAutoSearchTimerState", [&] {
        const int32_t delay = G_DBUserPreferences ? G_DBUserPreferences->KeyPressSearchDelay : 0;
        SetupTimerEvent(FAutoSearchEvent, retAutoSearchTimer, enable, delay, 0);
    });
}

void TAppTimer::DoAnswerCall(int32_t callID, int32_t delayMS) {
    GP_CatchLogContinue("TAppTimer.DoAnswerCall", [&] {
        // A second call replaces the pending answer, so at most one call id waits at a time.
        SetupTimerEvent(FAutoAnswerEvent, retAutoAnswerTimer, true, delayMS, callID);
    });
}

void TAppTimer::RemoveAutoConnectEvent() {
    GP_CatchLogContinue("TAppTimer.RemoveAutoConnectEvent", [&] {
        auto guard = FEvents.Guard();
        if (!FAutoAnswerEvent) return;
        GP_SessionTrace({QStringLiteral("TAppTimer.RemoveAutoConnectEvent"),
                         QStringLiteral("CallID:") + QString::number(FAutoAnswerEvent->Param)});
        FEvents.RemoveEventUnlocked(FAutoAnswerEvent);
        FAutoAnswerEvent = nullptr;
    });
}

// The id is gone as soon as the event is popped, even if the posted answer message has not been
// handled yet.
int32_t TAppTimer::GetAutoAnswerCallID() {
    auto guard = FEvents.Guard();
    return FAutoAnswerEvent ? FAutoAnswerEvent->Param : -1;
}

// Events and timers have separate catch blocks, so a failure in one does not keep the other from
// running or the next wait from being worked out.
uint64_t TAppTimer::Step(uint64_t nowTick, int64_t nowLocalMs) {
    GP_CatchLogContinue("TAppTimer.Execute", [&] { ProcessEvent(nowLocalMs); });
    GP_CatchLogContinue("TAppTimer.ProcessTimers", [&] { ProcessTimers(nowTick); });
    return NextWake(nowTick, nowLocalMs);
}

// Handles at most one event per turn; if another is due, NextWake gives a wait of 0 and the loop
// comes round again. The work is done after the guard is released.
void TAppTimer::ProcessEvent(int64_t nowLocalMs) {
    std::unique_ptr<TRuntimeEventItem> item;
    {
        auto guard = FEvents.Guard();
        item = FEvents.PopDueEventUnlocked(nowLocalMs);
        if (!item) return;
        // The slot is cleared under the same guard as the pop. Otherwise a main-thread cancel
        // could use a pointer to an item that is deleted when this method returns.
        if (item.get() == FAutoSearchEvent) FAutoSearchEvent = nullptr;
        if (item.get() == FAutoAnswerEvent) FAutoAnswerEvent = nullptr;
    }
    switch (item->EventType) {
    case retAutoSearchTimer:
        SynchronizeMain([this] {
            // SearchInfo is an ordinary pointer set by the searching list, so it is read on the
            // main thread and not before.
            if (SearchInfo) SearchInfo->Search(0);
        });
        break;
    case retAutoAnswerTimer:
        GP_SessionTrace({QStringLiteral("TAppTimer.Execute"), QStringLiteral("WM_ANSWERCALL"),
                         QStringLiteral("CallID:") + QString::number(item->Param)});
        if (IFormsUI* ui = GP_FindService<IFormsUI>())
            ui->PostToMainWindow(TMainWindowMessage::AnswerCall,
                                 static_cast<uintptr_t>(static_cast<uint32_t>(item->Param)), 0);
        break;
    default:
        break;
    }
}

// Restarts from now and not from the planned time, so late turns do not pile up. With start 1000,
// interval 500 and now 1620, the timer is due and its next run is at 2120, not 2000.
bool TAppTimer::Due(std::atomic<uint64_t>& start, int64_t interval, uint64_t now) {
    uint64_t seen = start.load();
    if (seen == kOff || now < seen + static_cast<uint64_t>(interval)) return false;
    // A switch on the main thread in the meantime wins over the restart.
    return start.compare_exchange_strong(seen, now);
}

void TAppTimer::ProcessTimers(uint64_t now) {
    // Which timers are due is decided for the whole turn first, at one time; the routines then run in
    // their order. A routine runs on the main thread only while its timer is still on there.
    uint64_t deadline = FClearDialBoxDeadline.load();
    // The exchange clears the deadline only if it is still the one read, so a deadline set in the
    // meantime survives and runs later.
    const bool clearDialBox =
        deadline != kOff && now >= deadline && FClearDialBoxDeadline.compare_exchange_strong(deadline, kOff);
    deadline = FAnswerResetDeadline.load();
    const uint64_t answerReset = deadline != kOff && now >= deadline ? deadline : kOff;
    {
        std::lock_guard guard(FConsultLock);
        const uint64_t start = FBlindXFerStart.load();
        if (start != kOff && now >= start + static_cast<uint64_t>(FBlindTransferInterval)) {
            // Timer off, details moved and pending flag set form one step under the lock. The
            // separate FRunConsult lets the dial key arm another transfer while this one still
            // waits.
            FBlindXFerStart.store(kOff);
            FRunConsult = FArmedConsult;
            FArmedConsult = TConsultDetails();
            FConsultPending = true;
        }
    }
    const bool revertedPlay = Due(FRevertedPlayStart, Interval(RevertedPlayInterval), now);
    const bool dial = Due(FDialStart, Interval(DialInterval), now);
    const bool ring = Due(FRingStart, Interval(RingInterval), now);
    const bool beep = Due(FBeepStart, Interval(BeepInterval), now);
    const bool record = Due(FRecordStart, Interval(RecordFlashInterval), now);
    const bool autoAnswer = Due(FAutoAnswerStart, std::max<int64_t>(FAutoAnswerDelay.load(), 0), now);

    auto onMain = [this](void (ICallsUI::*routine)(), const std::atomic<uint64_t>* timer) {
        SynchronizeMain([routine, timer] {
            // The timer was judged due on the timer thread, but the main thread may have switched
            // it off before this action got its turn.
            if (timer && timer->load() == kOff) return; // switched off in the meantime
            GP_CatchLogContinue("TAppTimer.ProcessTimers", [routine] {
                if (ICallsUI* ui = GP_FindService<ICallsUI>()) (ui->*routine)();
            });
        });
    };

    // 1. Clearing the dialling box after a failed dial request: once.
    if (clearDialBox) onMain(&ICallsUI::ClearDialingBox, nullptr);

    // 2. Answer requests without a reply. The reset runs on the main thread, where the senders and the
    // reply handlers change the same slots, and only while the deadline it saw is still the one set:
    // a reply or a new request in the meantime keeps its slots.
    if (answerReset != kOff)
        SynchronizeMain([this, answerReset] {
            uint64_t expected = answerReset;
            if (FAnswerResetDeadline.compare_exchange_strong(expected, kOff)) ResetAnswerSlots();
        });

    // 3. The armed blind transfer (taken above, once), as soon as the dial key is not being processed.
    TryConsultXFer();

    // 4. to 9. The periodic routines of the main window.
    if (revertedPlay) onMain(&ICallsUI::ExecRevertedPlayTimer, &FRevertedPlayStart);
    if (dial) onMain(&ICallsUI::ExecDialTimer, &FDialStart);
    if (ring) onMain(&ICallsUI::ExecRingTimer, &FRingStart);
    if (beep) onMain(&ICallsUI::ExecBeepTimer, &FBeepStart);
    if (record) onMain(&ICallsUI::ToggleRecordCallImage, &FRecordStart);
    if (autoAnswer)
        SynchronizeMain([this] {
            if (AutoAnswerTimerOn()) AutoAnswerCall();
        });
}

// Frees the request slots whose reply did not come in time. The next-call id is cleared only if
// the window confirms that the call may be answered again, while its request number is set to 0 in
// either case.
void TAppTimer::ResetAnswerSlots() {
    if (!G_InvokeIDs) return;
    TInvokeIDs& ids = *G_InvokeIDs;
    if (ids.AnswerNextQCall.load() != 0) {
        GP_SessionTrace({QStringLiteral("TAppTimer.ProcessTimers"),
                         QStringLiteral("Resetting G_InvokeIDs.AnswerNextQCall")});
        const int32_t callID = ids.AnswerNextQCallID.load();
        ICallsUI* ui = GP_FindService<ICallsUI>();
        if (ui && ui->ResetAnswerRequested(callID)) {
            GP_SessionTrace({QStringLiteral("TAppTimer.ProcessTimers"),
                             QStringLiteral("Allow call to be answered again"),
                             QStringLiteral("IPCallID: ") + QString::number(callID)});
            ids.AnswerNextQCallID.store(-1);
        }
    }
    ids.AnswerNextQCall.store(0);
    if (ids.AnswerQCall.load() != 0) {
        GP_SessionTrace(
            {QStringLiteral("TAppTimer.ProcessTimers"), QStringLiteral("Resetting G_InvokeIDs.AnswerQCall")});
        ids.AnswerQCallID.store(-1);
        ids.AnswerQCall.store(0);
    }
}

void TAppTimer::TryConsultXFer() {
    {
        // The lock ends before the main thread is called, because PerformConsultXFer and the
        // switches take this same non-recursive mutex there.
        std::lock_guard guard(FConsultLock);
        if (!FConsultPending) return;
    }
    // While the dial key is being processed (its nested wait may be what runs this very call) the
    // transfer waits for the next turn.
    SynchronizeMain([this] {
        ICallsUI* ui = GP_FindService<ICallsUI>();
        if (ui && ui->ProcessingDialKey()) return;
        PerformConsultXFer();
    });
}

// Takes the fired transfer out under the lock and works on its copy, so the calls into the window
// run unlocked and may arm or switch timers. Without a window service the transfer is dropped.
void TAppTimer::PerformConsultXFer() {
    TConsultDetails consult;
    {
        std::lock_guard guard(FConsultLock);
        consult = FRunConsult;
        FRunConsult = TConsultDetails();
        FConsultPending = false;
    }
    GP_CatchLogContinue("TAppTimer.PerformConsultXFer", [&] {
        ICallsUI* ui = GP_FindService<ICallsUI>();
        if (!ui) return;
        QString group;
        try {
            // The group serves the trace only, so a failed look-up is logged and the transfer goes
            // on with an empty group.
            group = ui->RoutingGroupOf(consult.Contact, consult.Number);
        } catch (const std::exception& e) {
            GP_SessionTrace({QStringLiteral("TAppTimer.PerformConsultXFer"),
                             QStringLiteral("Invalid contact!"), ExceptionMessage(e)});
        }
        // The window's flag has the last word: if it is no longer waiting for a blind transfer,
        // nothing is dialled.
        const bool blind = ui->WaitForBlindXFer();
        GP_SessionTrace({QStringLiteral("TAppTimer.PerformConsultXFer"),
                         QStringLiteral("G_WaitForBlindXFer:") + GP_GetStringValue(blind),
                         QStringLiteral("Destination:") + consult.Destination,
                         QStringLiteral("RRG:") + group});
        if (blind)
            ui->ProcessDialKey(consult.Contact, consult.Number, kEnterKey, TDialKeyMode::Consultation,
                               consult.Destination);
        ui->SetWaitForBlindXFer(false);
    });
}

// Prefers a recalled call from the progress list and otherwise asks for the next queued call. It
// acts only while the operator has no active call.
void TAppTimer::AutoAnswerCall() {
    if (Terminated()) return;
    GP_CatchLogContinue("TAppTimer.AutoAnswerCall", [&] {
        ICallsUI* ui = GP_FindService<ICallsUI>();
        // The calls feature's own lists decide (none composed: no calls listed); the window only selects
        // and retrieves.
        if (!ui || (FCallLists && FCallLists->ActiveCallCount() != 0)) return;
        const std::vector<TCallProgressRow> rows =
            FCallLists ? FCallLists->CallProgressRows() : std::vector<TCallProgressRow>();
        int32_t chosen = -1;
        // Lowest number wins, and the strict comparison keeps the first row on a tie: priorities
        // 5, 3, 3 choose the second row. Rows with 100 or more are not chosen.
        int32_t best = 100;
        for (size_t i = 0; i < rows.size(); ++i) {
            const TCallProgressRow& row = rows[i];
            if (!row.Recalled || row.OnUnfinishedSerialRun) continue;
            if (row.RecallPriority < best) {
                best = row.RecallPriority;
                chosen = static_cast<int32_t>(i);
            }
        }
        if (chosen >= 0) {
            GP_SessionTrace({QStringLiteral("TAppTimer.AutoAnswerCall"),
                             QStringLiteral("Auto answering reverted call.")});
            ui->SelectCallProgressCall(rows[size_t(chosen)].CallID);
            if (ui->RetrieveActionEnabled()) ui->ExecuteRetrieveAction();
        } else if (ui->QueuedCallCount() > 0) {
            GP_SessionTrace(
                {QStringLiteral("TAppTimer.AutoAnswerCall"), QStringLiteral("WM_ANSWERNEXTCALL")});
            GP_Service<IFormsUI>().PostToMainWindow(TMainWindowMessage::AnswerNextCall, 1, 0);
        }
    });
    // Reached after the early returns inside the block as well, so the timer acts once per
    // switch-on although it is checked like a periodic one.
    SetAutoAnswerTimerState(false);
}

// Finds the smallest distance to anything due, starting from the longest wait. A ring timer
// started at 10000 with interval 5000 gives 200 at tick 14800; something overdue gives 0.
uint64_t TAppTimer::NextWake(uint64_t now, int64_t nowLocalMs) {
    uint64_t wait = kLongestWaitMS;
    auto until = [&](uint64_t due) { wait = std::min(wait, due > now ? due - now : 0); };
    auto periodic = [&](const std::atomic<uint64_t>& start, int64_t interval) {
        const uint64_t seen = start.load();
        if (seen != kOff) until(seen + static_cast<uint64_t>(interval));
    };
    for (const auto* deadline : {&FClearDialBoxDeadline, &FAnswerResetDeadline}) {
        // An answer deadline that has passed stays set until the main thread clears it, and gives
        // a wait of 0 for as long.
        const uint64_t seen = deadline->load();
        if (seen != kOff) until(seen);
    }
    periodic(FBlindXFerStart, FBlindTransferInterval);
    periodic(FRevertedPlayStart, Interval(RevertedPlayInterval));
    periodic(FDialStart, Interval(DialInterval));
    periodic(FRingStart, Interval(RingInterval));
    periodic(FBeepStart, Interval(BeepInterval));
    periodic(FRecordStart, Interval(RecordFlashInterval));
    periodic(FAutoAnswerStart, std::max<int64_t>(FAutoAnswerDelay.load(), 0));
    {
        std::lock_guard guard(FConsultLock);
        if (FConsultPending) wait = std::min(wait, kDialKeyRetryMS);
    }
    int64_t head = 0;
    // The list's run times are local wall time, so the distance is taken from nowLocalMs and not
    // from the tick.
    if (FEvents.HeadRunAt(head))
        wait = std::min<uint64_t>(wait, static_cast<uint64_t>(std::max<int64_t>(head - nowLocalMs, 0)));
    return wait;
}

void TAppTimer::Execute() {
    while (!Terminated()) {
        const uint64_t wait = Step(platform::GetTickCount64(), LocalNowMs());
        // A timer with interval 0 gives a wait of 0 each turn; the minimum of 1 ms keeps the loop
        // from asking for no pause at all.
        WaitForWork(std::max<uint64_t>(wait, 1));
    }
}
