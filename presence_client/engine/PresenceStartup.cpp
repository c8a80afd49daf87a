/*
 * Owns the status update thread from login to logout and answers questions about sources by
 * integer driver type. CreateStatusUpdateThread makes the thread, hands it to the link service and
 * starts it. Stop withdraws that pointer, ends the thread and frees the server last. The source
 * queries read the engine directly and work without a thread.
 */
#include "presence_client/engine/PresenceStartup.h"

#include "core/ExceptionHandling.h"
#include "platform/Messages.h"
#include "presence/PresenceLog.h"
#include "presence_client/engine/PresenceLinkService.h"
#include "session/links/CTILink.h"

#include <algorithm>
#include <mutex>

TPresenceStartup::TPresenceStartup(TPresenceEngine& engine, IStatusUpdateHost& host,
                                   TPresenceLinkService& link, IPresenceCTIMaker* ctiMaker)
    : FEngine(engine), FHost(host), FLink(link), FCTIMaker(ctiMaker) {
    GP_RegisterService<IPresenceStartup>(this);
}

TPresenceStartup::~TPresenceStartup() {
    GP_UnregisterService<IPresenceStartup>(this);
    // Covers an owner that did not call Stop; after an earlier Stop there is no thread and this
    // returns at once.
    Stop();
}

bool TPresenceStartup::CTIServerCreated() {
    // The link registers itself while it exists.
    ICTILink* link = GP_FindService<ICTILink>();
    return link && link->CTIServerExists();
}

void TPresenceStartup::CreateCTIServer() {
    if (FCTIMaker) FCTIMaker->CreateCTIServer();
}

void TPresenceStartup::CreateStatusUpdateThread() {
    if (FThread) return;
    GP_PresenceTrace({QStringLiteral("GP_InitialisePresence"), QStringLiteral("Create StatusUpdateThread")});
    FThread = std::make_unique<TStatusUpdateThread>(FEngine, FHost);
    FLink.SetStatusUpdateThread(FThread.get());
    FThread->start();
}

void TPresenceStartup::DisablePresence() {
    if (FThread) FThread->AddOfflineEvent(retDisablePresence, 0);
}

bool TPresenceStartup::IsSourceAllowed(int32_t driverType) {
    // Checked before the cast: a number outside 0 to kDriverTypeCount - 1 names no source and
    // answers false.
    if (driverType < 0 || driverType >= kDriverTypeCount) return false;
    return FEngine.Settings(TDriverType(driverType)).IsAllowed();
}

bool TPresenceStartup::IsDriverActive(int32_t driverType) {
    if (driverType < 0 || driverType >= kDriverTypeCount) return false;
    // The driver lists are shared with the status update thread, so the lock is held for the whole
    // walk.
    std::lock_guard guard(FEngine.DriversLock());
    for (const auto& driver : FEngine.Drivers(TDriverType(driverType)))
        if (driver->IsActive()) return true;
    return false;
}

bool TPresenceStartup::HasConfiguredDriver(int32_t driverType) {
    if (driverType < 0 || driverType >= kDriverTypeCount) return false;
    std::lock_guard guard(FEngine.DriversLock());
    const auto& drivers = FEngine.Drivers(TDriverType(driverType));
    return std::any_of(drivers.begin(), drivers.end(),
                       [](const auto& driver) { return driver->Status() != ssNotConfigured; });
}

void TPresenceStartup::Stop(uint64_t timeoutMs) {
    if (!FThread) return;
    GP_CatchLogContinue("GP_ClearDownAllListObjects", [&] {
        // Withdrawn first, so later clock changes and refresh requests through the link are
        // dropped instead of going to a thread that is ending.
        FLink.SetStatusUpdateThread(nullptr);
        FThread->RequestEnd();
        // The thread's last steps disconnect the server on this thread: keep its events flowing.
        if (!platform::pumpUntil([&] { return FThread->wait(QDeadlineTimer(0)); }, timeoutMs)) {
            GP_PresenceTrace({QStringLiteral("GP_ClearDownAllListObjects"),
                              QStringLiteral("StatusUpdateThread did not end in time")});
            FThread->wait();
        }
        // Comes after a successful wait, since a QThread must not be destroyed while it runs. The
        // server follows, because the thread's last steps still disconnect it.
        FThread.reset();
        FEngine.FreeServer();
    });
}
