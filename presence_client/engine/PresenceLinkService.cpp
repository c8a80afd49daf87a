/*
 * Publishes the engine and itself as services for its lifetime and forwards the session's presence
 * requests. Time changes and refreshes go to the status update thread through an atomic pointer;
 * while that is null they do nothing.
 */
#include "presence_client/engine/PresenceLinkService.h"

#include "presence_client/engine/StatusUpdateThread.h"

TPresenceLinkService::TPresenceLinkService(TPresenceEngine& engine) : FEngine(engine) {
    GP_RegisterService<IPresenceLink>(this);
    GP_RegisterService<IPresenceConnections>(&FEngine);
    GP_RegisterService<IOwnPresenceSource>(&FEngine);
    GP_SetPresenceEngine(&FEngine);
}

TPresenceLinkService::~TPresenceLinkService() {
    // Clears the global engine only when it is still this one, so an engine set later stays in
    // place.
    if (GP_PresenceEngine() == &FEngine) GP_SetPresenceEngine(nullptr);
    GP_UnregisterService<IOwnPresenceSource>(&FEngine);
    GP_UnregisterService<IPresenceConnections>(&FEngine);
    GP_UnregisterService<IPresenceLink>(this);
}

void TPresenceLinkService::SetPresenceEnabled(bool enabled) {
    FEngine.Settings(dtKeldry).SetEnabled(enabled);
}

void TPresenceLinkService::StatusUpdateTimeChange(int32_t seconds) {
    if (TStatusUpdateThread* thread = FThread.load()) thread->AddTimeChange(seconds);
}

void TPresenceLinkService::StatusUpdatePresenceRefresh() {
    if (TStatusUpdateThread* thread = FThread.load()) thread->AddPresenceRefreshTrigger();
}

void TPresenceLinkService::StatusUpdateRequestStop() {
    if (TStatusUpdateThread* thread = FThread.load()) {
        thread->RequestStop();
        // RequestStop only sets the force flags and wakes nobody; the trigger is what brings the
        // pass that uses them.
        thread->AddPresenceRefreshTrigger();
    }
}
