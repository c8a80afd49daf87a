/*
 * Runs timed work for the console: producers on any thread put items into one time-ordered queue,
 * and a single loop takes out the due ones and calls the handler registered for their kind, either
 * on its own thread or on the main thread. Two locks divide the shared state: the queue's
 * re-entrant lock also guards the slot pointers and the open snapshot transaction, while the
 * handler registry has its own mutex and counts of running calls. Those counts let a registration
 * wait until the handler it replaced has finished elsewhere. Functions at the end create, publish
 * and free the one shared thread object.
 */
#include "session/threads/RuntimeEventsThread.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "platform/Messages.h"
#include "session/messages/SessionLog.h"
#include "session/threads/SnapShotTransaction.h"
#include "session/ui/FormsUI.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"
#include "settings/QelXMLConfig.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <utility>

// The preferences hand these kinds over as plain integers through their own interface, so the
// build stops here if either number drifts from the enumeration.
static_assert(IPreferenceEvents::DelayedUserPrefsUpdate == retDelayedUserPrefsUpdate);
static_assert(IPreferenceEvents::DelayedLayoutUpdate == retDelayedLayoutUpdate);

namespace {

// Each kind starts as rewThread, so one added to the enumeration but to neither list below runs on
// the events thread. retContactDetails (1) is such a case; retAutoLogout (62) is listed and
// becomes rewMainThread.
constexpr std::array<TRuntimeEventWhere, kRuntimeEventTypeCount> MakeWhereTable() {
    std::array<TRuntimeEventWhere, kRuntimeEventTypeCount> where{};
    for (auto& w : where)
        w = rewThread;
    for (int kind : {retCallDeviceSnapShot,
                     retContactNumbers,
                     retContactInfo,
                     retContactStatus,
                     retContactItemDetails,
                     retExtStatusPanel,
                     retDownLoadCompleteStatusPanel,
                     retStatusPanelRemoveStatus,
                     retCMATextScreen,
                     retSpeedDials,
                     retImportantNotes,
                     retCheckIPStatus,
                     retStartLogonDownload,
                     retDelayedPrimaryToBackup,
                     retUpdateContactSidePanelChangeTab,
                     retUpdateContactSidePanelNoChangeTab,
                     retDelayedUserPrefsUpdate,
                     retDelayedLayoutUpdate,
                     retRefreshCFwdDevices,
                     retRefreshSSOToken,
                     retAutoLogout})
        where[static_cast<size_t>(kind)] = rewMainThread;
    // Kinds of the presence threads' and the application timer's own queues, the unused robot kinds and
    // the unnamed ordinal.
    for (int kind : {retReserved18, retPresenceRefreshTrigger, retPresenceServerConnect, retDisablePresence,
                     retTerminateSkypeThread, retTerminateCalendarThread, retAutoSearchTimer,
                     retAutoAnswerTimer, retRoboLocalCall, retRoboQueueCall, retRoboSearch, retRoboHealth})
        where[static_cast<size_t>(kind)] = rewNone;
    return where;
}
constexpr std::array<TRuntimeEventWhere, kRuntimeEventTypeCount> kWhere = MakeWhereTable();

// Lock guards the handlers and the counts. Idle is notified after a call has ended, so that
// waiters check the counts again.
struct THandlerRegistry {
    std::mutex Lock;
    std::condition_variable Idle;
    std::array<TRuntimeEventHandler, kRuntimeEventTypeCount> Handlers;
    // Calls of each kind's handler in progress, on any thread.
    std::array<int32_t, kRuntimeEventTypeCount> Running{};

    // Needs Lock held, or a registry no other thread can see yet: a reset calls it under the lock,
    // the first use before the registry is published.
    void InstallBuiltIns() {
        for (auto& handler : Handlers)
            handler = nullptr;
        // Captures nothing and tests the global when it runs, because the preferences may be gone
        // by the time the save falls due.
        Handlers[retDelayedUserPrefsUpdate] = [](TRuntimeEventsThread&, TRuntimeEventItem&) {
            if (G_DBUserPreferences) G_DBUserPreferences->UpdateSettings();
        };
        Handlers[retDelayedLayoutUpdate] = [](TRuntimeEventsThread&, TRuntimeEventItem&) {
            if (G_DBUserPreferences && G_DBUserPreferences->LayoutList)
                G_DBUserPreferences->LayoutList->SaveActiveLayout();
        };
    }
};

// Allocated on first use and never deleted, so that threads still running during program exit do
// not find a destroyed mutex or handler table.
THandlerRegistry& Registry() {
    static THandlerRegistry* registry = [] {
        auto* created = new THandlerRegistry;
        created->InstallBuiltIns();
        return created;
    }();
    return *registry;
}

// The calls in progress on this thread, so that a handler may replace its own registration.
thread_local std::array<int32_t, kRuntimeEventTypeCount> tOwnCalls{};

// The answer can be out of date as soon as the lock is released, which is why RunHandler looks the
// handler up again and reports its absence itself.
bool HasHandler(TRuntimeEventType kind) {
    THandlerRegistry& registry = Registry();
    std::lock_guard guard(registry.Lock);
    return static_cast<bool>(registry.Handlers[kind]);
}

// One call of a kind's handler, counted from before the handler is copied out of the registry until its
// copy is gone.
class TRunningCall {
public:
    // RunHandler has already raised Running under the registry lock; only this thread's own share
    // is added here.
    TRunningCall(THandlerRegistry& registry, TRuntimeEventType kind, TRuntimeEventHandler handler)
        : FRegistry(registry), FKind(kind), FHandler(std::move(handler)) {
        ++tOwnCalls[kind];
    }
    // As a destructor this also runs when the handler throws; a count left raised would make later
    // registrations of the kind wait for ever.
    ~TRunningCall() {
        // The copy goes before the counts fall: its captures may refer to objects that the waiting
        // registration's caller frees as soon as the wait ends.
        FHandler = nullptr;
        --tOwnCalls[FKind];
        {
            // Lowered under the lock, so that a waiter cannot test the old count and fall asleep
            // after the notification has passed.
            std::lock_guard guard(FRegistry.Lock);
            --FRegistry.Running[FKind];
        }
        FRegistry.Idle.notify_all();
    }
    TRunningCall(const TRunningCall&) = delete;
    TRunningCall& operator=(const TRunningCall&) = delete;

    void Run(TRuntimeEventsThread& thread, TRuntimeEventItem& item) { FHandler(thread, item); }

private:
    THandlerRegistry& FRegistry;
    TRuntimeEventType FKind;
    TRuntimeEventHandler FHandler;
};

// Runs the kind's handler as registered now; false when there is none.
bool RunHandler(TRuntimeEventType kind, TRuntimeEventsThread& thread, TRuntimeEventItem& item) {
    THandlerRegistry& registry = Registry();
    std::unique_lock lock(registry.Lock);
    // Copying the handler and raising the count happen in one hold of the lock. A registration
    // therefore either swaps first, and this call gets the new handler, or sees a count it has to
    // wait for.
    TRuntimeEventHandler handler = registry.Handlers[kind];
    if (!handler) return false;
    ++registry.Running[kind];
    // Released before the call, since the handler may register handlers itself and this mutex is
    // not re-entrant.
    lock.unlock();
    TRunningCall call(registry, kind, std::move(handler));
    call.Run(thread, item);
    return true;
}

// Waits, with the registry locked, until no call of the kind (every kind: -1) runs on another thread. The
// main thread goes on processing its events meanwhile: a handler may be waiting for it.
void WaitForOtherCalls(THandlerRegistry& registry, std::unique_lock<std::mutex>& lock, int32_t kind) {
    // A call on this thread cannot end while this thread waits for it, so only the surplus over
    // its own calls matters: Running 1 with own 1 is idle, Running 2 with own 1 is not. Calls of a
    // newly registered handler count too, as the counts are per kind.
    auto idle = [&registry, kind] {
        for (int32_t k = 0; k < kRuntimeEventTypeCount; ++k)
            if ((kind < 0 || k == kind) && registry.Running[k] > tOwnCalls[k]) return false;
        return true;
    };
    if (idle()) return;
    if (QCoreApplication::instance() && platform::IsMainThread()) {
        // Processing events can run handlers, which need the registry lock, so it is released for
        // the whole pump and the condition takes it for each check. It is locked again afterwards
        // because callers expect it held on return.
        lock.unlock();
        platform::pumpUntil(
            [&] {
                std::lock_guard guard(registry.Lock);
                return idle();
            },
            UINT64_MAX);
        lock.lock();
        return;
    }
    registry.Idle.wait(lock, idle);
}

// Token events are stamped with this number when queued and compared with it when run. Raising it
// is enough to make the queued ones obsolete: an event stamped 4 is ignored once the counter
// stands at 5.
std::atomic<uint64_t> GSSOTokenGeneration{0};

std::mutex GThreadLock; // guards the global
std::shared_ptr<TRuntimeEventsThread> GRuntimeEventsThread;

// Returns 0 for an unknown server kind or while no configuration is loaded; AddKeepAliveEvent then
// queues nothing.
int64_t KeepAliveInterval(int32_t serverKind) {
    if (!Qelcfg) return 0;
    switch (serverKind) {
    case 0:
        return Qelcfg->IPRetryDelayMilliseconds;
    case 1:
        return Qelcfg->PRESKeepaliveDelayMilliseconds;
    case 2:
        return Qelcfg->CTIServerKeepaliveDelayMilliseconds;
    default:
        return 0;
    }
}

// These two kinds are exempt from replacement in QueueItem, and Dispatch checks their generation
// and the login before running them.
bool IsTokenKind(TRuntimeEventType kind) {
    return kind == retRefreshSSOToken || kind == retAutoLogout;
}

} // namespace

// The range is tested before the table is indexed, so callers may pass any integer.
TRuntimeEventWhere RuntimeEventWhere(int32_t kind) {
    if (kind < 0 || kind >= kRuntimeEventTypeCount) return rewNone;
    return kWhere[static_cast<size_t>(kind)];
}

bool GP_RegisterRuntimeEventHandler(int32_t kind, TRuntimeEventHandler handler) {
    if (RuntimeEventWhere(kind) == rewNone) return false;
    THandlerRegistry& registry = Registry();
    // Declared before the lock and destroyed after it: freeing the old handler's captures may run
    // code that comes back to the registry, which would deadlock under the mutex.
    TRuntimeEventHandler replaced;
    std::unique_lock lock(registry.Lock);
    // The swap precedes the wait, so calls starting from here on take the new handler and the old
    // one can only be finishing.
    replaced = std::exchange(registry.Handlers[static_cast<size_t>(kind)], std::move(handler));
    WaitForOtherCalls(registry, lock, kind);
    lock.unlock();
    return true;
}

void GP_ResetRuntimeEventHandlers() {
    THandlerRegistry& registry = Registry();
    std::array<TRuntimeEventHandler, kRuntimeEventTypeCount> replaced;
    std::unique_lock lock(registry.Lock);
    // The swap leaves the table empty for the built-ins and keeps the old handlers alive until the
    // lock is released. The wait covers each kind, as any of them may still be running.
    replaced.swap(registry.Handlers);
    registry.InstallBuiltIns();
    WaitForOtherCalls(registry, lock, -1);
    lock.unlock();
}

uint64_t GP_SSOTokenGeneration() {
    return GSSOTokenGeneration.load();
}

// fetch_add returns the previous value, so 4 becomes 5 and 5 is returned; two callers at once get
// different numbers.
uint64_t GP_NextSSOTokenGeneration() {
    return GSSOTokenGeneration.fetch_add(1) + 1;
}

TRuntimeEventsThread::TRuntimeEventsThread(bool start)
    : TSessionThread(QStringLiteral("TRuntimeEventsThread")) {
    // Comes last because the loop may use the queue and the slots as soon as it is started.
    if (start) Start();
}

TRuntimeEventsThread::~TRuntimeEventsThread() {
    // The loop has to end before the members it uses are cleared and destroyed.
    StopThread();
    auto guard = FEvents.Guard();
    FTransaction.reset();
    // The slots are plain pointers to items the list owns, so they are emptied before the list
    // frees those items.
    FSlots.fill(nullptr);
    FEvents.ClearEvents();
}

// Kinds without a slot may have several events pending side by side. The two side-panel kinds
// share one slot, so a request of either replaces a pending one of the other.
TRuntimeEventsThread::TSlot TRuntimeEventsThread::SlotOf(TRuntimeEventType kind) {
    switch (kind) {
    case retStartLogonDownload:
        return slStartLogonDownload;
    case retDelayedPrimaryToBackup:
        return slDelayedPrimaryToBackup;
    case retDelayedBackupToPrimary:
        return slDelayedBackupToPrimary;
    case retUpdateContactSidePanelChangeTab:
    case retUpdateContactSidePanelNoChangeTab:
        return slUpdateContact;
    case retDelayedUserPrefsUpdate:
        return slDelayedUserPrefsUpdate;
    case retDelayedLayoutUpdate:
        return slDelayedLayoutUpdate;
    case retRefreshSSOToken:
        return slRefreshSSOToken;
    case retAutoLogout:
        return slAutoLogout;
    default:
        return slNone;
    }
}

void TRuntimeEventsThread::AddOfflineEvent(std::unique_ptr<TObject> data, TRuntimeEventType kind,
                                           int64_t delayMS) {
    // Data passed in after termination is freed on return, since the parameter owns it.
    if (Terminated()) return;
    GP_CatchLogContinue("TRuntimeEventsThread.AddOfflineEvent", [&] {
        const int64_t now = LocalNowMs();
        auto item = std::make_unique<TRuntimeEventItem>(kind, now);
        item->Data = std::move(data);
        // At a local time of 1,000,000 a delay of 200 gives 1,000,200; zero or less leaves the
        // run-at time at now. It must be set before queueing, as a queued item refuses the change.
        if (delayMS > 0) item->SetRunAt(now + ClampDelayMS(delayMS));
        switch (kind) {
        case retTimeChangeDetected:
            item->SetRunAt(0); // before everything else
            break;
        case retUserPreferencesReq:
            item->Param = 1;
            break;
        case retUserPreferencesAuto:
            item->Param = 0;
            break;
        case retRefreshSSOToken:
        case retAutoLogout:
            item->SSOGeneration = GP_SSOTokenGeneration();
            break;
        default:
            break;
        }
        // A download queues a holder per batch: the local time is formatted only for a log that takes it.
        if (GP_TraceLineWanted())
            GP_SessionTrace({QStringLiteral("TRuntimeEventsThread.AddOfflineEvent"),
                             QStringLiteral("EventType:") + RuntimeEventTypeName(kind),
                             QStringLiteral("RunAt:") + GP_FormatLocalWallMs(item->RunAt())});
        QueueItem(std::move(item), "TRuntimeEventsThread.AddOfflineEvent");
    });
}

// Takes ownership of the item and keeps the slot of its kind pointing to the newest queued event.
void TRuntimeEventsThread::QueueItem(std::unique_ptr<TRuntimeEventItem> item, const char* routine) {
    const TRuntimeEventType kind = item->EventType;
    const TSlot slot = SlotOf(kind);
    {
        // Replacement, insertion and the slot change as one step against other producers and the pop.
        auto guard = FEvents.Guard();
        // Replacing frees the old event with its data and starts the delay anew: a save asked for
        // at 0 ms and again at 300 ms, each with a delay of 500, runs once, at 800. For token
        // kinds the slot merely moves on to the newer event.
        if (slot != slNone && !IsTokenKind(kind) && FSlots[slot]) FEvents.RemoveEventUnlocked(FSlots[slot]);
        TRuntimeEventItem* queued = FEvents.AddEventUnlocked(std::move(item));
        // Where a pending event was replaced, its removal has already set the slot to null, so
        // returning here leaves no pointer to a freed item.
        if (!queued) {
            GP_SessionLogException(routine, QStringLiteral("Item not queued"));
            return;
        }
        // Valid only while the list owns the item; ProcessNextEvent and DeleteSlotItem clear it
        // under the same lock.
        if (slot != slNone) FSlots[slot] = queued;
    }
    Wake();
}

void TRuntimeEventsThread::AddTimeChangeEvent(int32_t diffSeconds) {
    if (Terminated()) return;
    GP_CatchLogContinue("TRuntimeEventsThread.AddOfflineEvent", [&] {
        auto item = std::make_unique<TRuntimeEventItem>(retTimeChangeDetected, LocalNowMs());
        item->ClockChange = diffSeconds;
        // Run-at 0 is the start of 1970, ahead of whatever was timed from the present clock. Two
        // such events keep the order in which they were queued.
        item->SetRunAt(0);
        GP_SessionTrace({QStringLiteral("TRuntimeEventsThread.AddOfflineEvent"),
                         QStringLiteral("EventType:") + RuntimeEventTypeName(retTimeChangeDetected),
                         QStringLiteral("RunAt:") + GP_FormatLocalWallMs(0)});
        QueueItem(std::move(item), "TRuntimeEventsThread.AddOfflineEvent");
    });
}

void TRuntimeEventsThread::AddKeepAliveEvent(int32_t serverKind) {
    if (Terminated()) return;
    GP_CatchLogContinue("TRuntimeEventsThread.AddKeepAliveEvent", [&] {
        // Each call queues a single check, so a repeated check needs another call after it has
        // run. The kind has no slot: checks for all three servers can be pending together, told
        // apart by Param.
        const int64_t interval = ClampDelayMS(KeepAliveInterval(serverKind));
        if (interval <= 0) return; // this keep-alive is switched off
        const int64_t now = LocalNowMs();
        auto item = std::make_unique<TRuntimeEventItem>(retCheckIPStatus, now);
        item->Param = serverKind;
        item->SetRunAt(now + interval);
        FEvents.AddEvent(std::move(item));
        Wake();
    });
}

void TRuntimeEventsThread::AddAutoVoiceRecordCallEvent(int32_t callID) {
    if (Terminated()) return;
    GP_CatchLogContinue("TRuntimeEventsThread.AddAutoVoiceRecordCallEvent", [&] {
        const int64_t delay = ClampDelayMS(Qelcfg ? Qelcfg->AutoRecordDelayMilliseconds : 1500);
        // A negative setting is clamped to 0 and so also records at once.
        if (delay == 0) {
            // The cast through uint32_t prevents sign extension: -1 arrives as 0xFFFFFFFF in a
            // 64-bit parameter. Without a user interface service nothing is posted.
            if (IFormsUI* ui = GP_FindService<IFormsUI>())
                ui->PostToMainWindow(TMainWindowMessage::RecordCall,
                                     static_cast<uintptr_t>(static_cast<uint32_t>(callID)), 0);
            return;
        }
        const int64_t now = LocalNowMs();
        auto item = std::make_unique<TRuntimeEventItem>(retAutoVoiceRecord, now);
        item->Param = callID;
        item->SetRunAt(now + delay);
        FEvents.AddEvent(std::move(item));
        Wake();
    });
}

// The short delay and the shared slot merge a burst of requests into one event, 200 ms after the
// last of them, and that last request decides the kind.
void TRuntimeEventsThread::AddContactSidePanelUpdate(bool changeTab) {
    AddOfflineEvent(
        nullptr, changeTab ? retUpdateContactSidePanelChangeTab : retUpdateContactSidePanelNoChangeTab, 200);
}

// A batch is a start, its snapshots and an end; it becomes one event, so the handler receives all
// its snapshots together.
void TRuntimeEventsThread::AddDeviceSnapShotStartEvent() {
    if (Terminated()) return;
    GP_CatchLogContinue("TRuntimeEventsThread.AddDeviceSnapShotStartEvent", [&] {
        auto guard = FEvents.Guard();
        // A start while one is open drops what the earlier one gathered.
        FTransaction = std::make_unique<TSnapShotTransaction>();
    });
}

void TRuntimeEventsThread::AddDeviceSnapShotEvent(std::unique_ptr<TObject>& snapshot) {
    // On this return the caller still owns the snapshot; further down it is stored, or freed when
    // no transaction is open.
    if (Terminated() || !snapshot) return;
    GP_CatchLogContinue("TRuntimeEventsThread.AddDeviceSnapShotEvent", [&] {
        auto guard = FEvents.Guard();
        if (FTransaction)
            FTransaction->Snapshots.push_back(std::move(snapshot));
        else
            snapshot.reset();
    });
}

void TRuntimeEventsThread::AddDeviceSnapShotEndEvent() {
    if (Terminated()) return;
    GP_CatchLogContinue("TRuntimeEventsThread.AddDeviceSnapShotEndEvent", [&] {
        std::unique_ptr<TSnapShotTransaction> transaction;
        {
            auto guard = FEvents.Guard();
            // Moving it out closes the transaction: a second end finds null and queues nothing,
            // and snapshots arriving before the next start are freed. A batch without snapshots is
            // still queued.
            transaction = std::move(FTransaction);
        }
        if (!transaction) return;
        auto item = std::make_unique<TRuntimeEventItem>(retCallDeviceSnapShot, LocalNowMs());
        item->Data = std::move(transaction);
        FEvents.AddEvent(std::move(item));
        Wake();
    });
}

bool TRuntimeEventsThread::DeleteSlotItem(TSlot slot) {
    // An event already taken out for running has left its slot, so the result is false for it, and
    // its handler is neither stopped nor waited for.
    auto guard = FEvents.Guard();
    TRuntimeEventItem*& item = FSlots[slot];
    if (!item) return false;
    FEvents.RemoveEventUnlocked(item);
    item = nullptr;
    return true;
}

void TRuntimeEventsThread::DeleteStartLogonDownloadItem() {
    GP_CatchLogContinue("TRuntimeEventsThread.DeleteStartLogonDownloadItem",
                        [&] { DeleteSlotItem(slStartLogonDownload); });
}

void TRuntimeEventsThread::DeleteDelayedPrimaryToBackupItem() {
    GP_CatchLogContinue("TRuntimeEventsThread.DeleteDelayedPrimaryToBackupItem",
                        [&] { DeleteSlotItem(slDelayedPrimaryToBackup); });
}

void TRuntimeEventsThread::DeleteDelayedBackupToPrimaryItem() {
    GP_CatchLogContinue("TRuntimeEventsThread.DeleteDelayedBackupToPrimaryItem",
                        [&] { DeleteSlotItem(slDelayedBackupToPrimary); });
}

void TRuntimeEventsThread::DeleteUpdateContactItem() {
    GP_CatchLogContinue("TRuntimeEventsThread.DeleteUpdateContactItem",
                        [&] { DeleteSlotItem(slUpdateContact); });
}

void TRuntimeEventsThread::DeleteRefreshSSOTokenItem() {
    GP_CatchLogContinue("TRuntimeEventsThread.DeleteRefreshSSOTokenItem",
                        [&] { DeleteSlotItem(slRefreshSSOToken); });
}

void TRuntimeEventsThread::DeleteAutoLogoutItem() {
    GP_CatchLogContinue("TRuntimeEventsThread.DeleteAutoLogoutItem", [&] {
        const bool deleted = DeleteSlotItem(slAutoLogout);
        GP_SessionTrace({QStringLiteral("TRuntimeEventsThread.DeleteAutoLogoutItem"),
                         deleted ? QStringLiteral("Deleting item") : QStringLiteral("No item to delete")});
    });
}

void TRuntimeEventsThread::DeleteDelayedSaveItems() {
    GP_CatchLogContinue("TRuntimeEventsThread.DeleteDelayedSaveItems", [&] {
        const bool preferences = DeleteSlotItem(slDelayedUserPrefsUpdate);
        const bool layout = DeleteSlotItem(slDelayedLayoutUpdate);
        GP_SessionTrace(
            {QStringLiteral("TRuntimeEventsThread.DeleteDelayedSaveItems"),
             QStringLiteral("UserPrefs:") +
                 (preferences ? QStringLiteral("deleted") : QStringLiteral("none")),
             QStringLiteral("Layout:") + (layout ? QStringLiteral("deleted") : QStringLiteral("none"))});
    });
}

// These are the server kinds KeepAliveInterval knows; one whose interval is 0 gets no first check.
void TRuntimeEventsThread::StartKeepAlives() {
    for (int32_t serverKind : {0, 1, 2})
        AddKeepAliveEvent(serverKind);
}

bool TRuntimeEventsThread::ProcessNextEvent(int64_t nowLocalMs) {
    std::unique_ptr<TRuntimeEventItem> item;
    {
        // Popping and clearing the slot share one hold of the lock; in between, a producer could
        // otherwise use the slot to reach an item the list no longer owns.
        auto guard = FEvents.Guard();
        item = FEvents.PopDueEventUnlocked(nowLocalMs);
        if (!item) return false;
        // A slot refers only to a queued item.
        const TSlot slot = SlotOf(item->EventType);
        // With token kinds an older event can come due while the slot already refers to a newer
        // one, and the comparison leaves that newer one in place.
        if (slot != slNone && FSlots[slot] == item.get()) FSlots[slot] = nullptr;
    }
    // A handler's failure is logged and the loop goes on: one bad event must not stop all timed work.
    GP_CatchLogContinue("TRuntimeEventsThread.Execute", [&] { Dispatch(*item); });
    // Placed after the guarded call so that it also happens when the handler failed, and before
    // the item is freed on return.
    FCurrent.store(nullptr);
    return true;
}

void TRuntimeEventsThread::Dispatch(TRuntimeEventItem& item) {
    const TRuntimeEventType kind = item.EventType;
    const TRuntimeEventWhere where = RuntimeEventWhere(kind);
    // A kind that runs nowhere is discarded without a log line.
    if (where == rewNone) return;
    auto dropped = [kind] {
        GP_SessionTrace({QStringLiteral("TRuntimeEventsThread.Execute"),
                         QStringLiteral("No handler - dropped"),
                         QStringLiteral("EventType:") + RuntimeEventTypeName(kind)});
    };
    // Asked first so that the main thread is not interrupted for a kind nobody handles.
    if (!HasHandler(kind)) {
        dropped();
        return;
    }
    FCurrent.store(&item);
    if (where == rewThread) {
        // Once the thread is terminating the event is neither run nor logged as dropped.
        if (!Terminated() && !RunHandler(kind, *this, item)) dropped();
        return;
    }
    // The handler is looked up again on the main thread: one unregistered there meanwhile does not run.
    SynchronizeMain([&] {
        // Checked on the main thread directly before the handler, so a generation raised while
        // this event waited for that thread is still noticed.
        if (IsTokenKind(kind)) {
            // A later token made this one's refresh or logout obsolete.
            if (item.SSOGeneration != GP_SSOTokenGeneration()) {
                GP_SessionTrace({QStringLiteral("TRuntimeEventsThread.Execute"),
                                 QStringLiteral("Stale token event - ignored"),
                                 QStringLiteral("EventType:") + RuntimeEventTypeName(kind)});
                return;
            }
            if (!GP_OperatorLoggedIn()) return;
        }
        if (!RunHandler(kind, *this, item)) dropped();
    });
}

void TRuntimeEventsThread::Execute() {
    StartKeepAlives();
    while (!Terminated()) {
        // Due events are worked off one after another without waiting; the clock and the
        // termination flag are read afresh for each.
        if (ProcessNextEvent(LocalNowMs())) continue;
        // Producers wake the loop; the bound only covers clock adjustments that nobody reports.
        uint64_t waitMs = 1000;
        int64_t head = 0;
        // A head due in 250 ms gives a wait of 250, one due in 5 seconds 1000. One that fell due
        // meanwhile gives 1, where a negative difference would turn into a huge unsigned wait.
        if (FEvents.HeadRunAt(head))
            waitMs = static_cast<uint64_t>(std::clamp<int64_t>(head - LocalNowMs(), 1, 1000));
        WaitForWork(waitMs);
    }
}

// The copy is made under the lock and keeps the object alive even if the global is cleared right
// afterwards.
std::shared_ptr<TRuntimeEventsThread> GP_RuntimeEventsThread() {
    std::lock_guard guard(GThreadLock);
    return GRuntimeEventsThread;
}

namespace {

// The preferences' deferred saves, queued on the runtime events thread while there is one.
class TRuntimePreferenceEvents final : public IPreferenceEvents {
public:
    void AddOfflineEvent(int32_t eventType, int32_t delayMS) override {
        // The enumeration is 8 bits wide, so the range is tested before the cast: 310 would
        // otherwise turn into 54, a valid kind.
        if (eventType < 0 || eventType >= kRuntimeEventTypeCount) return;
        // Without a runtime events thread the deferred save is dropped.
        if (auto runtime = GP_RuntimeEventsThread())
            runtime->AddOfflineEvent(nullptr, static_cast<TRuntimeEventType>(eventType), delayMS);
    }
};

// Holds no state and looks the thread up on each call, so the same object serves one thread after
// another.
TRuntimePreferenceEvents GRuntimePreferenceEvents;

} // namespace

std::shared_ptr<TRuntimeEventsThread> GP_CreateRuntimeEventsThread(bool start) {
    std::shared_ptr<TRuntimeEventsThread> thread;
    {
        // Held during construction too: two callers cannot both create a thread, and a handler of
        // the loop just started that asks for the global waits until it is set.
        std::lock_guard guard(GThreadLock);
        // An existing thread is returned as it is, and start has no effect on it.
        if (GRuntimeEventsThread) return GRuntimeEventsThread;
        thread = std::make_shared<TRuntimeEventsThread>(start);
        GRuntimeEventsThread = thread;
    }
    // A test's own stand-in registered first stays.
    GP_RegisterServiceIfAbsent<IPreferenceEvents>(&GRuntimePreferenceEvents);
    return thread;
}

bool GP_FreeRuntimeEventsThread(uint64_t timeoutMs) {
    std::shared_ptr<TRuntimeEventsThread> thread;
    // Withdrawn first, so that the preferences stop queueing saves on a thread about to end.
    GP_UnregisterService<IPreferenceEvents>(&GRuntimePreferenceEvents);
    {
        std::lock_guard guard(GThreadLock);
        // Only the hand-over is locked. Waiting under the lock would block a handler that asks for
        // the global, and with it the thread being waited for.
        thread = std::move(GRuntimeEventsThread);
        GRuntimeEventsThread.reset();
    }
    // With no thread to end the result is true, also on a second call.
    if (!thread) return true;
    return thread->TerminateAndWait(timeoutMs);
}
