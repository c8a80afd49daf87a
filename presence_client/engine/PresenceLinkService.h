#pragma once
// What the session asks of presence, answered by the engine and the status update thread: registered for
// as long as this object lives, together with the engine's own services (its connections, the console's
// own presence source and the drivers the resource groups ask for).

#include "presence_client/engine/PresenceEngine.h"
#include "session/links/PresenceLink.h"

#include <atomic>

class TStatusUpdateThread;

class TPresenceLinkService final : public IPresenceLink {
public:
    explicit TPresenceLinkService(TPresenceEngine& engine);
    ~TPresenceLinkService() override;
    TPresenceLinkService(const TPresenceLinkService&) = delete;
    TPresenceLinkService& operator=(const TPresenceLinkService&) = delete;

    // The thread that takes clock changes; nullptr while there is none.
    void SetStatusUpdateThread(TStatusUpdateThread* thread) { FThread.store(thread); }
    // The engine's start: the presence server and the console's own source, when presence is available.
    void InitialisePresence() override { FEngine.Initialise(); }
    void SetPresenceEnabled(bool enabled) override;
    TServerIPInfo* PresenceServerInfo() override { return &FEngine.ServerAddress(); }
    int32_t PresenceServerKeepAlive() override { return FEngine.DoServerKeepAlive(); }
    void PresenceServerConnectionLost() override { FEngine.ServerConnectionLost(); }
    void StatusUpdateTimeChange(int32_t seconds) override;
    void StatusUpdatePresenceRefresh() override;
    void StatusUpdateRequestStop() override;
    bool PresenceAllowedAndEnabled() override { return FEngine.IsAllowed() && FEngine.IsEnabled(); }

private:
    TPresenceEngine& FEngine;
    std::atomic<TStatusUpdateThread*> FThread{nullptr};
};
