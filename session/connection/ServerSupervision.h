#pragma once
// The runtime events thread's handlers that watch and repair the server links: the keep-alive checks of
// the CT, presence and CTI servers, the CTI reconnect and driver-details retry, the delayed switches
// between primary and backup server, the clock change, the database reconnect, the release of replaced
// database search results, the call-forward refresh and automatic recording. Each runs where the runtime
// event table says and reaches the links through the registered services (tests register fakes).

#include "core/ServiceRegistry.h"
#include "session/threads/RuntimeEventList.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>

class TCustomSearchList;
class TRuntimeEventsThread;

// Keep-alive requests sent since the last reply: 0 CT server, 1 presence server, 2 CTI server.
enum TKeepAliveServer : uint8_t { kaCTServer, kaPresenceServer, kaCTIServer };
extern std::array<std::atomic<int32_t>, 3> G_KeepAliveFailCounts;

// What the handlers use of the CT server agent and the server connections, as a process-wide service
// (core/ServiceRegistry.h). It is called on the runtime events thread. While none is registered the
// absent form answers: not connected, a failed keep-alive (1), nothing done.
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
    bool AgentConnected() override { return false; }
    int32_t AgentKeepAliveRequest(int32_t&) override { return 1; }
    void ProcessLostConnection(bool) override {}
    void DoDelayedFailedOver() override {}
    void DoDelayedBackToPrimary() override {}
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
