#pragma once
// The runtime events thread's handlers that watch and repair the server links: the keep-alive checks of
// the CT, presence and CTI servers, the CTI reconnect and driver-details retry, the delayed switches
// between primary and backup server, the clock change, the database reconnect, the release of replaced
// database search results, the call-forward refresh and automatic recording. Each runs where the runtime
// event table says and reaches the links through hooks the owners fill at start-up (tests with fakes);
// "the operator has calls" is the failover services' (session/connection/Failover.h).

#include "core/ServiceRegistry.h"
#include "session/base/RuntimeEventList.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

class TCustomSearchList;
class TRuntimeEventsThread;

// Keep-alive requests sent since the last reply: 0 CT server, 1 presence server, 2 CTI server.
enum TKeepAliveServer : uint8_t { kaCTServer, kaPresenceServer, kaCTIServer };
extern std::array<std::atomic<int32_t>, 3> G_KeepAliveFailCounts;

// What the handlers use of the links, the call model and the directory; an unassigned hook is skipped and
// answers false or 0.
struct TServerSupervisionHooks {
    // CT server agent (G_OperatorOBJ): Connected and KeepAliveRequest (result code, invoke id).
    std::function<bool()> AgentConnected;
    std::function<int32_t(int32_t& invokeId)> AgentKeepAliveRequest;
    // TServerConnections of the session environment.
    std::function<void(bool keepAliveFailed)> ProcessLostConnection;
    std::function<void()> DoDelayedFailedOver;
    std::function<void()> DoDelayedBackToPrimary;
    // No longer read: the handlers call the presence, CTI and directory links instead (the fields below
    // stay until nothing assigns them).
    // G_PresenceEngine: DoServerKeepAlive (0 without sending when there is no connected client; it counts
    // the presence counter itself) and ServerConnectionLost; unassigned while there is no engine.
    std::function<int32_t()> PresenceServerKeepAlive;
    std::function<void()> PresenceServerConnectionLost;
    // G_CTIServer; CTIServerExists false while there is none.
    std::function<bool()> CTIServerExists;
    std::function<bool()> CTIServerConnected;
    std::function<int32_t(int32_t& transaction)> CTIKeepAliveRequest;
    std::function<void()> CTIRequestDriverDetails;
    std::function<void(int32_t seconds)> CTITimeChangeDetected;
    std::function<void()> CTIRefreshCFwdDevices;
    // The status update thread's AddOfflineEvent with retTimeChangeDetected; unassigned while it does not
    // exist.
    std::function<void(int32_t seconds)> StatusUpdateTimeChange;
    // The directory's database search thread: ReconnectDB; unassigned while the search thread is not the
    // database one.
    std::function<void()> ReconnectDB;
    // TDBContactRepository.CanDestroy: removes the list from the contact's referrers and answers whether
    // none remain.
    std::function<bool(TObject* contact, TCustomSearchList* list)> CanDestroyContact;
};
// The hooks are read on the runtime events thread and on the main thread and written by their owners on
// the main thread: a handler works on a copy taken under their lock, and a change is made under it.
const TServerSupervisionHooks GP_ServerSupervisionHooks();
void GP_ChangeServerSupervisionHooks(const std::function<void(TServerSupervisionHooks& hooks)>& change);

// What the handlers use of the CT server agent and the server connections, as a process-wide service
// (core/ServiceRegistry.h). It is called on the runtime events thread. While none is registered the
// absent form answers through the hooks above: not connected, a failed keep-alive (1), nothing done.
class ISupervisionHost {
public:
    static constexpr const char* ServiceName = "ISupervisionHost";
    class TAbsent;
    virtual ~ISupervisionHost() = default;
    // The agent's Connected and KeepAliveRequest (result code, invoke id).
    virtual bool AgentConnected() = 0;
    virtual int32_t AgentKeepAliveRequest(int32_t& invokeId) = 0;
    // TServerConnections of the session environment.
    virtual void ProcessLostConnection(bool keepAliveFailed) = 0;
    virtual void DoDelayedFailedOver() = 0;
    virtual void DoDelayedBackToPrimary() = 0;
};

class ISupervisionHost::TAbsent final : public ISupervisionHost {
public:
    bool AgentConnected() override {
        const TServerSupervisionHooks h = GP_ServerSupervisionHooks();
        return h.AgentConnected && h.AgentConnected();
    }
    int32_t AgentKeepAliveRequest(int32_t& invokeId) override {
        const TServerSupervisionHooks h = GP_ServerSupervisionHooks();
        return h.AgentKeepAliveRequest ? h.AgentKeepAliveRequest(invokeId) : 1;
    }
    void ProcessLostConnection(bool keepAliveFailed) override {
        const TServerSupervisionHooks h = GP_ServerSupervisionHooks();
        if (h.ProcessLostConnection) h.ProcessLostConnection(keepAliveFailed);
    }
    void DoDelayedFailedOver() override {
        const TServerSupervisionHooks h = GP_ServerSupervisionHooks();
        if (h.DoDelayedFailedOver) h.DoDelayedFailedOver();
    }
    void DoDelayedBackToPrimary() override {
        const TServerSupervisionHooks h = GP_ServerSupervisionHooks();
        if (h.DoDelayedBackToPrimary) h.DoDelayedBackToPrimary();
    }
};

// Registers every handler of this unit with the runtime events thread.
void GP_RegisterServerSupervisionHandlers();
// Unregisters them; returns once none is running, so that what the hooks refer to may go.
void GP_UnregisterServerSupervisionHandlers();

// The handlers, by the event they serve.
void DoCTServerKeepAlive(TRuntimeEventsThread& thread);
void DoPRESServerKeepAlive(TRuntimeEventsThread& thread);
void DoCTIServerKeepAlive(TRuntimeEventsThread& thread);
void DoCTIServerConnect(TRuntimeEventsThread& thread);
void CTIServerDriverDetailsRetry(TRuntimeEventsThread& thread);
void DoCheckDelayedFailedOver(TRuntimeEventsThread& thread);
void DoDelayedBackToPrimary(TRuntimeEventsThread& thread);
void DoTimeChange(TRuntimeEventsThread& thread, int32_t seconds);
void RefreshCFwdDevices(TRuntimeEventsThread& thread);
void ReConnectDB(TRuntimeEventsThread& thread);
void ClearDBSearchList(TRuntimeEventsThread& thread, TRuntimeEventItem& item);
void ProcessAutoVoiceRecord(TRuntimeEventsThread& thread, TRuntimeEventItem& item);

// GP_ProcessThreadTimeChange: under the list's lock moves the run time of every queued item by the signed
// seconds, with "DLS" trace lines naming the thread class.
void GP_ProcessThreadTimeChange(const QString& threadClassName, TRuntimeEventList& events, int32_t seconds);
