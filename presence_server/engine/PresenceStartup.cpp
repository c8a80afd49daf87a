/*
 * Creates, starts and ends the status update thread, and starts the presence engine or has its
 * sources disconnected as availability changes. The two start methods pass through OnMainThread
 * first, so FThread needs no lock. Stop has no such hand-over, so its caller must already be on
 * the main thread.
 */
#include "presence_server/engine/PresenceStartup.h"

#include "core/ExceptionHandling.h"
#include "platform/Messages.h"
#include "presence/PresenceLog.h"
#include "presence_server/engine/PresenceLinkService.h"
#include "session/base/links/CTILink.h"

TPresenceStartup::TPresenceStartup(TPresenceEngine& engine, IStatusUpdateHost& host,
                                   TPresenceLinkService& link)
    : FEngine(engine), FHost(host), FLink(link) {
    FLink.SetStartup(this);
}

TPresenceStartup::~TPresenceStartup() {
    // The thread ends before the link service forgets this object, while the engine and host it
    // refers to are still in use here.
    Stop();
    FLink.SetStartup(nullptr);
}

// On the main thread the call is not run; the caller simply carries on. Elsewhere a copy is queued
// that runs the whole method again from its top, so the caller must return at once on false.
template <class TCall> bool TPresenceStartup::OnMainThread(TCall call) {
    if (platform::IsMainThread()) return true;
    QMetaObject::invokeMethod(&FContext, call, Qt::QueuedConnection);
    return false;
}

// Example: with no CTI server and presence available through the console's own source alone, the
// first test passes but the loop finds nothing, so the result is false.
bool TPresenceStartup::ThreadWanted() const {
    const bool cti = GP_Service<ICTILink>().CTIServerExists();
    const bool available = FEngine.IsPresenceAvailable(false);
    if (!((cti && FHost.BLFPreference()) || available)) return false;
    if (cti) return true;
    // The console's own source does not need the thread.
    for (const TDriverType type : {dtCalendar, dtSkype, dtXMPPonSite, dtHalcot, dtUCMA})
        if (FEngine.Settings(type).IsAllowed()) return true;
    return false;
}

void TPresenceStartup::InitialisePresence() {
    if (!OnMainThread([this] { InitialisePresence(); })) return;
    GP_CatchLogContinue("GP_InitialisePresence", [&] {
        if (FThread || !ThreadWanted()) return;
        GP_PresenceTrace(
            {QStringLiteral("GP_InitialisePresence"), QStringLiteral("Create StatusUpdateThread")});
        FThread = std::make_unique<TStatusUpdateThread>(FEngine, FHost);
        FLink.SetStatusUpdateThread(FThread.get());
        FThread->start();
    });
}

void TPresenceStartup::UpdateGlobalPresenceStatus() {
    if (!OnMainThread([this] { UpdateGlobalPresenceStatus(); })) return;
    GP_CatchLogContinue("GP_UpdateGlobalPresenceStatus", [&] {
        const bool available = FEngine.IsPresenceAvailable(false);
        GP_PresenceTrace(
            {QStringLiteral("GP_UpdateGlobalPresenceStatus"),
             QStringLiteral("Enable:") + (available ? QStringLiteral("Yes") : QStringLiteral("No"))});
        if (available) {
            InitialisePresence();
            FEngine.Initialise();
        } else if (FThread) {
            // The thread itself stays, so enabling presence again finds FThread set and makes no
            // second one.
            FThread->AddOfflineEvent(retDisablePresence, 0);
        }
    });
}

void TPresenceStartup::Stop(uint64_t timeoutMs) {
    if (!FThread) return;
    GP_CatchLogContinue("GP_ClearDownAllListObjects", [&] {
        // The link service holds a plain pointer, so it is withdrawn before the thread object
        // goes.
        FLink.SetStatusUpdateThread(nullptr);
        FThread->RequestEnd();
        // The thread's last steps disconnect the server on this thread: keep its events flowing.
        if (!platform::pumpUntil([&] { return FThread->wait(QDeadlineTimer(0)); }, timeoutMs)) {
            GP_PresenceTrace({QStringLiteral("GP_ClearDownAllListObjects"),
                              QStringLiteral("StatusUpdateThread did not end in time")});
            // The timeout bounds only the event pumping; this wait has no limit, because a QThread
            // must not be destroyed while running.
            FThread->wait();
        }
        FThread.reset();
        FEngine.FreeServer();
    });
}
