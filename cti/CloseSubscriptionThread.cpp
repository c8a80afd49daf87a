/*
 * A background thread here closes subscriptions that are no longer needed. About once a second it
 * either looks for a due event or, with no event queued, has the link walk its drivers. The walk
 * runs under the link's lock, gives way when another thread waits for that lock, and keeps its
 * position per link and per driver for the next pass. An object normally leaves in two stages: a
 * close is sent for each active level, and once no level is active the object is removed. Removal
 * is left to the main thread where an application object exists.
 */
#include "cti/CloseSubscriptionThread.h"

#include "core/ExceptionHandling.h"
#include "cti/CTIServer.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "session/connection/ServerSupervision.h"
#include "session/messages/SessionLog.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>

namespace {

constexpr uint64_t kClosePassIntervalMs = 1000;

} // namespace

TCloseSubscriptionThread::TCloseSubscriptionThread(TCTIServer& link)
    : TSessionThread(QStringLiteral("TCloseSubscriptionThread")), FLink(link) {}

TCloseSubscriptionThread::~TCloseSubscriptionThread() {
    // The thread has to stop before the queue is cleared, since Pass reads that queue. Stopping it
    // here also ends Execute while this class's members still exist.
    StopThread();
    FEvents.ClearEvents();
}

void TCloseSubscriptionThread::AddOfflineEvent(TRuntimeEventType type, int64_t delayMs, int32_t clockChange) {
    const int64_t now = LocalNowMs();
    auto item = std::make_unique<TRuntimeEventItem>(type, now);
    item->ClockChange = clockChange;
    item->SetRunAt(now + ClampDelayMS(delayMs));
    // Read before the move, because item is null afterwards and the trace still needs the time.
    const int64_t runAt = item->RunAt();
    FEvents.AddEvent(std::move(item));
    GP_SessionTrace({QStringLiteral("TCloseSubscriptionThread.AddOfflineEvent"),
                     QStringLiteral("EventType:") + RuntimeEventTypeName(type),
                     QStringLiteral("RunAt:") + GP_FormatLocalWallMs(runAt)});
}

void TCloseSubscriptionThread::Pass() {
    // The walk runs only while the queue is empty; an event that is not yet due holds it back.
    // Each pass takes at most one event.
    if (FEvents.Empty()) {
        FLink.AutoCloseUnusedSubscriptions();
        return;
    }
    const std::unique_ptr<TRuntimeEventItem> item = FEvents.PopDueEvent(LocalNowMs());
    if (item && item->EventType == retTimeChangeDetected)
        GP_ProcessThreadTimeChange(Name(), FEvents, item->ClockChange);
}

void TCloseSubscriptionThread::Execute() {
    while (!Terminated()) {
        // Exceptions are caught per pass, so one failing pass does not end the loop.
        GP_CatchLogContinue("TCloseSubscriptionThread.Execute", [this] { Pass(); });
        WaitForWork(kClosePassIntervalMs);
    }
}

// ------------------------------------------------------------------------------------------------ the walk

namespace {

// Indexed by subscription level from slControl to slStatus, so the order must match that
// enumeration.
const char* const kCloseLevelNames[] = {"Control", "Monitor", "Status"};

QString SubscriptionStateName(TCTIGeneralStatus state) {
    switch (state) {
    case gsInactive:
        return QStringLiteral("gsInactive");
    case gsActive:
        return QStringLiteral("gsActive");
    case gsSuspended:
        return QStringLiteral("gsSuspended");
    default:
        return QStringLiteral("gsUnknown");
    }
}

} // namespace

void TCTIServer::CTITimeChangeDetected(int32_t seconds) {
    // Only queued here; the close thread makes the correction itself in a later pass.
    FCloseThread->AddOfflineEvent(retTimeChangeDetected, 0, seconds);
}

void TCTIServer::AutoCloseUnusedSubscriptions() {
    // Exceptions end inside the wrapped call, and its returns leave only the lambda, so Unlock is
    // reached in each case.
    Lock();
    GP_CatchLogContinue("TCTIServer.AutoCloseUnusedSubscriptions", [this] {
        const std::vector<TDriverRef> drivers = Drivers();
        if (drivers.empty()) return;
        const QDateTime now = platform::Clock().LocalNow();
        const int32_t closeDelay = FHost.SubscriptionCloseDelaySeconds();
        // With three drivers, a walk that stopped at index 1 resumes there, while index 2 starts
        // again from 0. A position left over from a longer list is caught in the same way.
        if (FDriverPosition >= int32_t(drivers.size()) - 1) FDriverPosition = 0;
        for (int32_t index = FDriverPosition; index < int32_t(drivers.size()); ++index) {
            FDriverPosition = index;
            if (!CloseUnusedSubscriptions(drivers[size_t(index)], now, closeDelay) || LockWaiter()) return;
        }
    });
    Unlock();
}

// Collects removals and closes first and acts on them after the walk, so the list is not changed
// while it is being read. Returns false if a lock waiter cut it short.
bool TCTIServer::CloseUnusedSubscriptions(const TDriverRef& driverRef, const QDateTime& now,
                                          int32_t closeDelay) {
    TCTDriverInfo& driver = *driverRef;
    std::vector<TOnDemandBLFResource*> removals;
    std::vector<TDeviceSubscription> closes;
    // False when a lock waiter ended the check.
    const auto check = [&](TCustomBLFResource& object, TOnDemandBLFResource& owner) {
        bool unused = object.IsUnused();
        const QDateTime refreshed = object.GetNextRefreshTime();
        QDateTime closeAt;
        // Sending a close sets the refresh time to that moment, so closeAt is then ten seconds
        // after it. Otherwise, with a delay of 30 and a refresh time of 12:00:00, the object is
        // due at 12:00:30 even if unused. With a delay below 1, an unused object qualifies at once
        // and one in use 600 seconds past its refresh time.
        if (object.CloseSent()) {
            closeAt = refreshed.addSecs(10);
        } else if (closeDelay < 1) {
            closeAt = refreshed.addSecs(600);
        } else {
            closeAt = refreshed.addSecs(closeDelay);
            unused = false;
        }
        const bool due = now >= closeAt;
        if (!unused && !due) return true;
        if (!object.HasActiveLevels()) {
            if (std::find(removals.begin(), removals.end(), &owner) == removals.end())
                removals.push_back(&owner);
            Trace({QStringLiteral("TCTIServer.CloseUnusedSubscriptions"),
                   QStringLiteral("Removing inactive subscription"),
                   QStringLiteral("ResourceID:") + object.RID, QStringLiteral("DDID:") + object.DDID(),
                   QStringLiteral("Status:") + SubscriptionStateName(object.GetSubscriptionState())});
            return true;
        }
        // Each active level needs its own close: Control and Status active give two entries.
        for (int level = slControl; level <= slStatus; ++level) {
            if (!object.IsLevelActive(TSubscriptionLevel(level)) || !(due || object.IsUnused())) continue;
            if (LockWaiter()) return false;
            object.MarkCloseSent();
            object.SetNextRefreshTime(now);
            TDeviceSubscription close;
            close.RID = object.RID;
            close.DDID = object.DDID();
            close.Partition = object.Partition;
            close.Driver = driver.Name();
            close.Level = QLatin1String(kCloseLevelNames[level]);
            closes.push_back(close);
        }
        return true;
    };

    const std::vector<TOnDemandBLFResource*> objects = driver.Subscriptions.ByRID();
    bool stopped = false;
    // The cast to a signed type matters for an empty list: the bound becomes -1, the position 0,
    // and the loop does not run.
    if (driver.AutoClosePosition >= int32_t(objects.size()) - 1) driver.AutoClosePosition = 0;
    for (int32_t index = driver.AutoClosePosition; index < int32_t(objects.size()) && !stopped; ++index) {
        TOnDemandBLFResource& object = *objects[size_t(index)];
        if (object.IsDummy()) {
            for (int32_t i = 0; i < object.DeviceCount() && !stopped; ++i)
                stopped = !check(*object.Device(i), object) || LockWaiter();
        } else {
            stopped = !check(object, object);
        }
        // Stored even when the check was cut short, so the next pass looks at this object again.
        driver.AutoClosePosition = index;
        stopped = stopped || LockWaiter();
    }
    // Also runs after an early stop, because objects already marked as closed must still have
    // their request sent.
    FinishCloseWalk(driverRef, removals, closes);
    return !stopped;
}

void TCTIServer::FinishCloseWalk(const TDriverRef& driverRef,
                                 const std::vector<TOnDemandBLFResource*>& removals,
                                 const std::vector<TDeviceSubscription>& closes) {
    TCTDriverInfo& driver = *driverRef;
    if (!removals.empty()) {
        // Without an application object no event loop could deliver a queued call, so the removal
        // is done directly.
        if (platform::IsMainThread() || !QCoreApplication::instance()) {
            RemoveInactiveSubscriptions(driver, removals);
        } else {
            // The rows and calls that show an object are the main thread's: the object goes there, where
            // they let go of it, and never between a row finding it and attaching to it.
            QMetaObject::invokeMethod(
                FMainContext.get(),
                [this, driverRef, removals] {
                    // This runs later, outside the walk's lock, so the lock is taken anew. The
                    // driver reference and the list were captured by copy, and Qt drops the call
                    // if its context object is destroyed first.
                    Lock();
                    GP_CatchLogContinue("TCTIServer.RemoveInactiveSubscriptions",
                                        [&] { RemoveInactiveSubscriptions(*driverRef, removals); });
                    Unlock();
                },
                Qt::QueuedConnection);
        }
    }
    if (closes.empty()) return;
    Trace({QStringLiteral("TCTIServer.CloseUnusedSubscriptions")});
    uint32_t transNo = 0;
    const QString close = QStringLiteral("Close");
    // One choice for the whole batch. The NoLock forms are used because the walk already holds the
    // lock.
    if (!FHost.BLFFollowsLineState() && AllowMonitorResources(driver.Name(), slStatus))
        ResourceSubscriptionRequestNoLock(transNo, close, closes);
    else
        DeviceSubscriptionRequestNoLock(transNo, close, closes);
}

// Needs the link's lock. The list may have waited in the main thread's queue, so each pointer is
// looked up again before it is followed.
void TCTIServer::RemoveInactiveSubscriptions(TCTDriverInfo& driver,
                                             const std::vector<TOnDemandBLFResource*>& removals) {
    for (TOnDemandBLFResource* object : removals) {
        // Gone meanwhile (a device deleted, the drivers cleared): never touched.
        if (!driver.Subscriptions.Holds(object)) continue;
        // One subscribed again meanwhile stays; a stand-in goes for any device of it the walk found inactive.
        if (object->IsDummy() || !object->HasActiveLevels()) driver.Subscriptions.RemoveSubscription(object);
    }
}
