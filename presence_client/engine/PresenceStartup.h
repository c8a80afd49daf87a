#pragma once
// What the console's presence start-up asks of the presence subsystem after login, and its end at logout.
// The call handling decides when things are made (its start rules); this object only does what it is asked:
// makes and starts the status update thread, switches presence off through it, answers which sources are
// allowed and active, and passes the making of the CTI server link to the console that owns the link. At
// logout the thread is stopped and waited for first (on its way out it disconnects the sources and frees
// the drivers), then the server goes. Main thread: the thread's owner and the presence server's socket
// live there.

#include "presence_client/engine/PresenceEngine.h"
#include "presence_client/engine/StatusUpdateThread.h"
#include "session/links/PresenceLink.h"

#include <cstdint>
#include <memory>

class TPresenceLinkService;

// Makes the CTI server link (the console's, which the lamps and the status update thread subscribe on).
class IPresenceCTIMaker {
public:
    virtual ~IPresenceCTIMaker() = default;
    virtual void CreateCTIServer() = 0;
};

class TPresenceStartup final : public IPresenceStartup {
public:
    // The link service passes clock changes to the thread while it lives. Without a CTI maker no link is
    // made here. Registered as the session's presence start-up for this object's lifetime.
    TPresenceStartup(TPresenceEngine& engine, IStatusUpdateHost& host, TPresenceLinkService& link,
                     IPresenceCTIMaker* ctiMaker = nullptr);
    ~TPresenceStartup() override;
    TPresenceStartup(const TPresenceStartup&) = delete;
    TPresenceStartup& operator=(const TPresenceStartup&) = delete;

    bool IsPresenceAvailable() override { return FEngine.IsPresenceAvailable(false); }
    bool IsPresenceAvailableRegardless() override { return FEngine.IsPresenceAvailable(true); }
    bool CTIServerCreated() override;
    void CreateCTIServer() override;
    bool StatusUpdateThreadExists() override { return FThread != nullptr; }
    // Makes and starts the thread unless there is one.
    void CreateStatusUpdateThread() override;
    // Queues the thread's presence switch-off, due at once; nothing without a thread.
    void DisablePresence() override;
    bool IsSourceAllowed(int32_t driverType) override;
    bool IsDriverActive(int32_t driverType) override;
    bool HasConfiguredDriver(int32_t driverType) override;

    // Logout: the thread asked to stop and waited for while the main thread's events are processed (it
    // disconnects the server through them), then the server freed. Nothing when there is no thread.
    void Stop(uint64_t timeoutMs = 60000);

    TStatusUpdateThread* Thread() const { return FThread.get(); }

private:
    TPresenceEngine& FEngine;
    IStatusUpdateHost& FHost;
    TPresenceLinkService& FLink;
    IPresenceCTIMaker* FCTIMaker;
    std::unique_ptr<TStatusUpdateThread> FThread;
};
