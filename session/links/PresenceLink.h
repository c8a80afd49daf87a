#pragma once
// What the session asks of the presence engine: its start for the role, its own presence source, the
// presence server's address and keep-alive, and the status update thread's clock change (the lamp lists
// have their own link, BLFListsLink.h). Optional: until the engine registers itself, the absent form below
// answers "no engine" and does nothing.

#include "core/ServiceRegistry.h"

#include <cstdint>

class TServerIPInfo;

class IPresenceLink {
public:
    static constexpr const char* ServiceName = "IPresenceLink";
    class TAbsent;
    virtual ~IPresenceLink() = default;

    virtual void InitialisePresence() = 0;
    // The console's own presence source enabled or not, as the CT server's service status says.
    virtual void SetPresenceEnabled(bool enabled) = 0;
    // The presence server's address the server information fills; nullptr without an engine.
    virtual TServerIPInfo* PresenceServerInfo() = 0;
    // Sends the keep-alive (0 without sending when there is no connected client; the engine counts the
    // presence counter itself), and the connection given up as lost.
    virtual int32_t PresenceServerKeepAlive() = 0;
    virtual void PresenceServerConnectionLost() = 0;
    // The clock moved by that many seconds: passed on to the status update thread.
    virtual void StatusUpdateTimeChange(int32_t seconds) = 0;
    // The rows on screen moved or the layout is settled again (after the login's layout or a reset): the
    // status update thread, when there is one, goes on with its passes and refreshes the presence of the
    // visible rows after its configured delay.
    virtual void StatusUpdatePresenceRefresh() = 0;
    // The operator turned to another directory tab: the status update thread, when there is one, stops its
    // current pass and its next one refreshes every row in view, those of the new tab among them.
    virtual void StatusUpdateRequestStop() = 0;
    // The engine's settings allow and enable the console's own presence source.
    virtual bool PresenceAllowedAndEnabled() = 0;
};

class IPresenceLink::TAbsent final : public IPresenceLink {
public:
    void InitialisePresence() override {}
    void SetPresenceEnabled(bool /*enabled*/) override {}
    TServerIPInfo* PresenceServerInfo() override { return nullptr; }
    int32_t PresenceServerKeepAlive() override { return 0; }
    void PresenceServerConnectionLost() override {}
    void StatusUpdateTimeChange(int32_t /*seconds*/) override {}
    void StatusUpdatePresenceRefresh() override {}
    void StatusUpdateRequestStop() override {}
    // Until the engine exists its settings are read as allowing it.
    bool PresenceAllowedAndEnabled() override { return true; }
};

// What the call handling's presence start-up asks of the presence subsystem: whether presence is available
// to the operator, the CTI server link and the status update thread (made only when missing), and the
// sources the engine may use. The console registers it beside the engine; until then the absent form
// answers "nothing there, nothing allowed" and makes nothing.
class IPresenceStartup {
public:
    static constexpr const char* ServiceName = "IPresenceStartup";
    class TAbsent;
    virtual ~IPresenceStartup() = default;

    // Logged in, presence on in the preferences, internal directories allowed and some engine enabled.
    virtual bool IsPresenceAvailable() = 0;
    // The same whatever the operator's presence preference says: presence could be switched on.
    virtual bool IsPresenceAvailableRegardless() = 0;
    // The CTI server link exists; makes it (logging switches applied, its connect posted to the main
    // window).
    virtual bool CTIServerCreated() = 0;
    virtual void CreateCTIServer() = 0;
    // The status update thread exists; starts it; queues its presence switch-off, due at once, on its own
    // event list.
    virtual bool StatusUpdateThreadExists() = 0;
    virtual void CreateStatusUpdateThread() = 0;
    virtual void DisablePresence() = 0;
    // The source (a TDriverType) may be used: allowed and enabled with the agent logged in.
    virtual bool IsSourceAllowed(int32_t driverType) = 0;
    // One of the engine's drivers of that source reports itself active.
    virtual bool IsDriverActive(int32_t driverType) = 0;
    // A resource group names a driver of that source that the presence server has not reported as not
    // configured. A driver whose status is not known (before the server reports it, or since its link
    // closed) counts.
    virtual bool HasConfiguredDriver(int32_t driverType) = 0;
};

class IPresenceStartup::TAbsent final : public IPresenceStartup {
public:
    bool IsPresenceAvailable() override { return false; }
    bool IsPresenceAvailableRegardless() override { return false; }
    bool CTIServerCreated() override { return false; }
    void CreateCTIServer() override {}
    bool StatusUpdateThreadExists() override { return false; }
    void CreateStatusUpdateThread() override {}
    void DisablePresence() override {}
    bool IsSourceAllowed(int32_t /*driverType*/) override { return false; }
    bool IsDriverActive(int32_t /*driverType*/) override { return false; }
    bool HasConfiguredDriver(int32_t /*driverType*/) override { return false; }
};
