/*
 * Runs the presence engine's timed work on one background thread, fed by a queue of events with
 * due times. Adding an event wakes the thread, which runs due events one by one and otherwise
 * sleeps. The refresh trigger keeps itself going: a pass copies the visible rows on the main
 * thread, gathers phone subscriptions and presence requests from the copies, hands the results
 * back and queues the next trigger. Once an end is requested no event is accepted, and the thread
 * disconnects the sources and clears the drivers on its way out.
 */
#include "presence_client/engine/StatusUpdateThread.h"

#include "core/ExceptionHandling.h"
#include "platform/Messages.h"
#include "presence/PresenceLog.h"
#include "presence/PresenceStatus.h"
#include "session/connection/ServerSupervision.h"
#include "session/messages/SessionLog.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>

namespace {

const QString kThreadName = QStringLiteral("TStatusUpdateThread");

void TraceQueued(TRuntimeEventType type, int64_t runAt) {
    GP_PresenceTrace({QStringLiteral("TStatusUpdateThread.AddOfflineEvent"),
                      QStringLiteral("EventType: ") + RuntimeEventTypeName(type),
                      QStringLiteral("RunAt:") + GP_FormatLocalWallMs(runAt)});
}

TDeviceSubscription SubscriptionOf(const TRefreshRow& row, const QString& level) {
    TDeviceSubscription request;
    request.DN = row.DN;
    request.RID = row.RID;
    request.DDID = row.DDID;
    request.Partition = row.Partitions;
    request.Tag = row.Tag;
    request.Level = level;
    request.Driver = row.Driver;
    request.AvailabilityCheck = row.AvailabilityCheck;
    return request;
}

} // namespace

// Looks in both lists, so a tag shared by a contact row and a call row is subscribed once per
// pass, whichever list took it first.
bool TSubscriptionArrays::TagUsed(const QString& tag) const {
    const auto has = [&](const std::vector<TDeviceSubscription>& list) {
        return std::any_of(list.begin(), list.end(),
                           [&](const TDeviceSubscription& r) { return r.Tag == tag; });
    };
    return has(Resources) || has(Devices);
}

TStatusUpdateThread::TStatusUpdateThread(TPresenceEngine& engine, IStatusUpdateHost& host)
    : FEngine(engine), FHost(host) {
    FEngine.SetStatusUpdateQueue(this);
}

// run() holds FRunLock for its whole length, so taking the lock here waits until it has returned;
// if the thread was not started the lock is free. Only then are the engine's queue pointer and the
// events let go.
TStatusUpdateThread::~TStatusUpdateThread() {
    { const std::lock_guard ended(FRunLock); }
    if (FEngine.StatusUpdateQueue() == this) FEngine.SetStatusUpdateQueue(nullptr);
    FEvents.ClearEvents();
}

// FFinished is included so that events are still refused after the loop has ended, when nobody
// would run them.
bool TStatusUpdateThread::Stopping() const {
    return FFinished.load() || FEndRequested.load() || isInterruptionRequested();
}

void TStatusUpdateThread::RequestEnd() {
    // Set before the wake, so the woken loop already sees that it has to end.
    FEndRequested.store(true);
    requestInterruption();
    Wake();
}

void TStatusUpdateThread::Wake() {
    {
        const std::lock_guard guard(FWakeLock);
        // The flag remembers a wake that comes while the thread is busy: the next WaitForWork then
        // returns at once instead of sleeping through it.
        FWoken = true;
    }
    FWakeSignal.notify_one();
}

void TStatusUpdateThread::WaitForWork(int64_t waitMs) {
    std::unique_lock lock(FWakeLock);
    FWakeSignal.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return FWoken; });
    // Several wakes before this point collapse into one, which is enough because the loop looks at
    // the queue again anyway.
    FWoken = false;
    ++FWakeups;
}

bool TStatusUpdateThread::AddOfflineEvent(TRuntimeEventType type, int32_t delayMS) {
    if (Stopping()) return false;
    const int64_t now = LocalNowMs();
    auto item = std::make_unique<TRuntimeEventItem>(type, now);
    // A time change gets 0, which is due whatever the clock now says. For other types a delay of 0
    // or less means now: with now = 5000 and a delay of -20 the event is due at 5000.
    item->SetRunAt(type == retTimeChangeDetected ? 0 : now + (delayMS > 0 ? ClampDelayMS(delayMS) : 0));
    // The trigger comes with every pass: it would fill the log.
    if (type != retPresenceRefreshTrigger) TraceQueued(type, item->RunAt());
    const bool queued = FEvents.AddEvent(std::move(item)) != nullptr;
    if (queued) Wake();
    return queued;
}

void TStatusUpdateThread::AddTimeChange(int32_t seconds) {
    if (Stopping()) return;
    auto item = std::make_unique<TRuntimeEventItem>(retTimeChangeDetected);
    item->SetRunAt(0);
    // The queued item carries the size of the clock change, which RunEvent later passes on
    // together with the queue. AddOfflineEvent has no way to give it.
    item->ClockChange = seconds;
    TraceQueued(retTimeChangeDetected, 0);
    if (FEvents.AddEvent(std::move(item))) Wake();
}

void TStatusUpdateThread::AddPresenceRefreshTrigger() {
    if (Stopping() || !FHost.AgentConnectedOrLoggedIn()) return;
    // One trigger at a time: a pass looks at every row in view, and each pass queues the next one.
    {
        // The guard covers only the search and is released with this block, before AddOfflineEvent
        // adds to the same queue.
        const auto guard = FEvents.Guard();
        for (const TRuntimeEventItem* item : FEvents.ItemsInOrder())
            if (item->EventType == retPresenceRefreshTrigger) return;
    }
    AddOfflineEvent(retPresenceRefreshTrigger, FHost.ScreenRefreshTriggerDelayMS());
}

// Despite the name the thread keeps running. The next full pass takes both flags and collects its
// rows with them; the counter only records the request.
void TStatusUpdateThread::RequestStop() {
    FForceCalls.store(true);
    FForceContacts.store(true);
    FStopRequests.fetch_add(1);
}

void TStatusUpdateThread::run() {
    // Held until run() returns, so the destructor can wait for the disconnecting steps too.
    const std::lock_guard running(FRunLock);
    const int32_t delay = FHost.StartupTriggerDelayMS();
    if (delay > 0) {
        GP_PresenceTrace(
            {QStringLiteral("TStatusUpdateThread.Execute"),
             QStringLiteral("PresenceStartupTriggerDelay: initialisation waiting for %1 ms").arg(delay)});
        // Its end wakes the wait.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
        // WaitForWork also returns when an event is queued, so the rest is worked out anew: with a
        // delay of 3000 ms and a wake after 1200 ms it waits another 1800. Events queued meanwhile
        // stay in the queue. Rounding up turns a rest of 0.4 ms into 1 ms; a wait of 0 would make
        // the loop spin.
        for (auto now = std::chrono::steady_clock::now(); now < until && !Stopping();
             now = std::chrono::steady_clock::now())
            WaitForWork(std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
    }
    // Starts the chain of passes. With no agent connected or logged in nothing is queued here, and
    // the loop waits for a trigger from elsewhere.
    AddPresenceRefreshTrigger();
    while (!Stopping()) {
        bool ran = false;
        try {
            if (std::unique_ptr<TRuntimeEventItem> item = FEvents.PopDueEvent(LocalNowMs())) {
                // Set before the event runs, so that one which throws is still followed by a look
                // for the next due event, not by a sleep.
                ran = true;
                RunEvent(*item);
            }
        } catch (...) {
            // Logged as the loop's step ("Terminate Loop"), then the message; the loop goes on.
            GP_LogCaughtException(QStringLiteral("TStatusUpdateThread.Execute\",\"Terminate Loop"));
        }
        if (ran || Stopping()) continue;
        // Whoever queues an event or asks the thread to end wakes it; otherwise it sleeps until its next
        // event is due. The bound only covers a clock adjustment that nobody reports (a reported one is
        // an event of its own).
        int64_t waitMs = 1000;
        int64_t head = 0;
        // An event due in 300 ms gives 300, one due in 5000 ms gives 1000, and one already overdue
        // by 20 ms gives 1. With an empty queue the wait stays at 1000.
        if (FEvents.HeadRunAt(head)) waitMs = std::clamp<int64_t>(head - LocalNowMs(), 1, 1000);
        WaitForWork(waitMs);
    }
    // Set before the disconnects, so events that these steps might queue are refused.
    FFinished.store(true);
    GP_CatchLogContinue("TStatusUpdateThread.Execute", [&] {
        FEngine.DisconnectServer();
        FEngine.DisconnectSkype();
        FEngine.DisconnectCalendar();
        // Last, since the disconnects before it belong to sources whose drivers must still exist.
        FEngine.ClearDrivers();
    });
}

void TStatusUpdateThread::RunEvent(TRuntimeEventItem& item) {
    switch (item.EventType) {
    case retPresenceRefreshTrigger:
        ProcessVisibleItemsRefresh();
        break;
    case retPresenceServerConnect:
        FEngine.ConnectServer();
        break;
    // The same disconnects as at the thread's end, but the drivers are kept and the loop goes on,
    // so a later connect event can still be served.
    case retDisablePresence:
        FEngine.DisconnectServer();
        FEngine.DisconnectSkype();
        FEngine.DisconnectCalendar();
        break;
    case retTerminateSkypeThread:
        FEngine.DisconnectSkype();
        break;
    case retTerminateCalendarThread:
        FEngine.DisconnectCalendar();
        break;
    case retTimeChangeDetected:
        GP_ProcessThreadTimeChange(kThreadName, FEvents, item.ClockChange);
        break;
    default:
        break;
    }
}

// One pass over what is on screen; the result tells how far it went. A shutdown returns before the
// next trigger is queued and so breaks the chain. The other outcomes, an exception logged inside
// the block included, reach the end and go on to the next trigger.
TStatusUpdateThread::TPassKind TStatusUpdateThread::ProcessVisibleItemsRefresh() {
    if (FHost.ShutdownInitiated()) return pkShutdown;
    TPassKind kind = pkNotVisible;
    GP_CatchLogContinue("TStatusUpdateThread.ProcessVisibleItemsRefresh", [&] {
        const bool blf = FHost.BLFPreference();
        const bool presenceAvailable = FEngine.IsPresenceAvailable(false);
        if (FHost.LayoutState() != 2 || (!blf && !presenceAvailable)) {
            GP_PresenceTrace({QStringLiteral("TStatusUpdateThread.ProcessVisibleItemsRefresh"),
                              QStringLiteral("Items not visible")});
            // Leaves only the lambda, so the next trigger is still queued and the pass is tried
            // again later.
            return;
        }
        // Presence may be available while no driver is active. Then, without the BLF preference,
        // only the hint's contact is looked after.
        const bool presence = presenceAvailable && FEngine.IsAnyDriverActive();
        if (!presence && !blf) {
            kind = pkHintOnly;
            ProcessHint();
            return;
        }
        kind = pkFull;
        // The rows are read where they live; from here on only the copies are used.
        TVisibleRows rows;
        // Exchange reads and clears in one step, so a request that arrives afterwards is kept for
        // the next pass. Passes that return earlier leave the flags set.
        const bool forceContacts = FForceContacts.exchange(false);
        const bool forceCalls = FForceCalls.exchange(false);
        platform::Synchronize([&] { FHost.CollectVisibleRows(forceContacts, forceCalls, rows); });

        TSubscriptionArrays arrays;
        std::vector<TRefreshResult> results;
        std::vector<QString> presenceKeys;
        for (const TRefreshRow& row : rows.Contacts) {
            // Ends the row loop early, yet the subscriptions gathered so far are still opened
            // below.
            if (Stopping() || FHost.ShutdownInitiated()) break;
            // Repeated for each contact row, so a hint that appears during a long list does not
            // have to wait for the next pass.
            ProcessHint();
            if (blf) UpdateResourceSubscription(arrays, row, rows.DetailWindowsVisible, results);
            if (presence) {
                UpdatePresence(row.Key);
                // Collected so that the main thread's statuses need one Synchronize for the whole
                // pass, not one per row.
                presenceKeys.push_back(row.Key);
            }
        }
        if (presence) {
            // The hint's contact is asked for as the rows' are, also when no row shows it.
            const QString hinted = FHost.HintContactKey();
            if (!hinted.isEmpty()) presenceKeys.push_back(hinted);
            UpdateMainThreadPresence(presenceKeys);
        }
        if (blf)
            for (const TRefreshRow& row : rows.Calls)
                UpdateResourceSubscription(arrays, row, rows.DetailWindowsVisible, results);
        if (!arrays.Resources.empty()) {
            GP_PresenceTrace({QStringLiteral("TStatusUpdateThread.ProcessVisibleItemsRefresh"),
                              QStringLiteral("G_CTIServer.OpenResourceSubscription"),
                              QStringLiteral("Array length: %1").arg(arrays.Resources.size())});
            FHost.OpenResourceSubscription(arrays.Resources);
        }
        if (!arrays.Devices.empty()) {
            GP_PresenceTrace({QStringLiteral("TStatusUpdateThread.ProcessVisibleItemsRefresh"),
                              QStringLiteral("G_CTIServer.OpenDeviceSubscription"),
                              QStringLiteral("Array length: %1").arg(arrays.Devices.size())});
            FHost.OpenDeviceSubscription(arrays.Devices);
        }
        // The rows belong to the main thread, so request marks and next refresh times are written
        // back there, in one go.
        if (!results.empty()) platform::Synchronize([&] { FHost.ApplyRefreshResults(results); });
        // Comes after the pass has made its Subscribe calls.
        if (!Stopping() && !FHost.ShutdownInitiated()) FEngine.SendRemoteSubscription();
        FPasses.fetch_add(1);
    });
    // Layout state 3 ends the chain; a new trigger must then come from outside.
    if (FHost.LayoutState() != 3) AddPresenceRefreshTrigger();
    return kind;
}

void TStatusUpdateThread::UpdateResourceSubscription(TSubscriptionArrays& arrays, const TRefreshRow& row,
                                                     bool detailWindows,
                                                     std::vector<TRefreshResult>& results) {
    // A row must be due or forced, and a contact row must also have number type 1 and be eligible.
    // One already requested passes only when forced. Rows turned away here leave no result, so
    // nothing about them is written back.
    if (!(row.PhoneDue || row.Force) || (!row.IsCall && row.NumberType != 1)) return;
    if ((!row.IsCall && !row.PhoneEligible) || (row.PhoneRequested && !row.Force)) return;
    TRefreshResult result;
    result.Key = row.Key;
    result.IsCall = row.IsCall;
    result.CallID = row.CallID;
    const bool added = DoUpdateResourceSubscription(arrays, row, detailWindows, result.DecreaseRetries);
    result.MarkRequested = added && (!row.Resource.Exists || row.Resource.OnDemandUnknown);
    // Filled in even when no subscription was added, so the row gets a new refresh time and does
    // not come up as due in every pass.
    result.NextRefreshMS = FHost.DeviceStatusRefreshDelayMS();
    results.push_back(result);
}

// A resource not yet known is always wanted. With detail windows open only the two on-demand flags
// count. Otherwise an inactive resource with 0 retries is left alone, but is wanted when the row
// is forced; one with retries left is wanted either way.
bool TStatusUpdateThread::WantsSubscription(const TResourceSnapshot& resource, bool force,
                                            bool detailWindows) {
    if (!resource.Exists) return true;
    if (detailWindows) return resource.OnDemandUnknown || resource.AsksAvailabilityCheck;
    return resource.State == gsUnknown || resource.Retries > 0 || (resource.State == gsInactive && force);
}

bool TStatusUpdateThread::DoUpdateResourceSubscription(TSubscriptionArrays& arrays, const TRefreshRow& row,
                                                       bool detailWindows, bool& decreaseRetries) {
    decreaseRetries = false;
    if (!WantsSubscription(row.Resource, row.Force, detailWindows) || arrays.TagUsed(row.Tag)) return false;
    // Resource monitoring is preferred; device monitoring is used only where the driver lacks it.
    // A row therefore lands in one list at most.
    if (FHost.CanMonitorResource(row.Driver)) {
        arrays.Resources.push_back(SubscriptionOf(row, QStringLiteral("Status")));
    } else if (FHost.CanMonitorDevice(row.Driver)) {
        arrays.Devices.push_back(SubscriptionOf(row, QStringLiteral("Control")));
    } else {
        GP_PresenceTrace(
            {QStringLiteral("TStatusUpdateThread.DoUpdateResourceSubscription"),
             QStringLiteral("OnDemand monitoring not currently available for CTIDriver:") + row.Driver});
        return false;
    }
    // Only reported here: the row is a copy, so the real counter is left to whoever applies the
    // results.
    decreaseRetries = row.Resource.Exists && row.Resource.Retries > 0;
    return true;
}

void TStatusUpdateThread::ProcessHint() {
    if (Stopping()) return;
    const QString key = FHost.HintContactKey();
    if (!key.isEmpty()) UpdatePresence(key);
}

// Works on this thread with the statuses FindContactPresence gives; those from
// FindMainThreadPresence are handled by UpdateMainThreadPresence on the main thread.
void TStatusUpdateThread::UpdatePresence(const QString& contactKey) {
    if (Stopping() || FHost.ShutdownInitiated()) return;
    std::array<TCustomPresenceStatus*, kDriverTypeCount> statuses{};
    TRRGDetails* group = nullptr;
    if (FHost.FindContactPresence(contactKey, statuses, group)) SubscribeDue(statuses, group);
}

void TStatusUpdateThread::UpdateMainThreadPresence(const std::vector<QString>& contactKeys) {
    if (contactKeys.empty() || Stopping() || FHost.ShutdownInitiated()) return;
    platform::Synchronize([&] {
        for (const QString& key : contactKeys) {
            std::array<TCustomPresenceStatus*, kDriverTypeCount> statuses{};
            TRRGDetails* group = nullptr;
            if (FHost.FindMainThreadPresence(key, statuses, group)) SubscribeDue(statuses, group);
        }
    });
}

// Asks the drivers for the statuses whose refresh time has come. The drivers' lock is held from
// the first look at a driver to its Subscribe, so the check for an active driver and the call
// belong together.
void TStatusUpdateThread::SubscribeDue(const std::array<TCustomPresenceStatus*, kDriverTypeCount>& statuses,
                                       TRRGDetails* group) {
    const QDateTime now = QDateTime::currentDateTime();
    std::lock_guard guard(FEngine.DriversLock());
    for (TDriverType type : kDriverTypes) {
        auto* status = dynamic_cast<TCustomRefreshPresenceStatus*>(statuses[type]);
        // The cast yields null both for a missing status and for a kind that has no refresh time;
        // both are skipped.
        if (!status || status->GetNextRefreshTime() > now) continue;
        auto* driver = group ? dynamic_cast<TPresenceDriver*>(group->Drivers[type]) : nullptr;
        // Without a group, a valid ID field or an active driver nobody can be asked, so the status
        // is put off: at 10:00:00 with a delay of 30000 ms it is next due at 10:00:30. After a
        // Subscribe no new time is set here.
        if (driver && group->DomainDetails[type].ValidIDField && driver->IsActive())
            driver->Subscribe(status);
        else
            status->SetNextRefreshTime(now.addMSecs(FEngine.Host().PresenceRefreshDelay(type)));
    }
}
