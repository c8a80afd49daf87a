#pragma once
// The console's screen-pop API server: client sessions (registration, session state, permissions), the
// requests they send, and the CT server requests sent on their behalf until the CT server answers.
//
// Requests arrive on the transport's reader thread; they are carried out on the thread that owns this
// object (the main thread), where the agent lives and its events arrive. Clients are known by their
// connection id, so that an answer for a client that has gone is dropped instead of being sent to a
// freed connection.

#include "integration/ScreenPopAPIProtocol.h"
#include "integration/ScreenPopServer.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class TICDAgent;

enum TSPAPISessionStatus : uint8_t { ssInActive, ssActive, ssSuspended };

class TSPAPIClientInfo {
public:
    TSPAPISessionStatus SessionStatus = ssInActive;
    const QString& Application() const { return FApplication; }
    // Stored in upper case; sets the permission set of that name.
    void SetApplication(const QString& value);
    TSPAPIPermissions Permissions() const { return FPermissions; }
    bool Has(TSPAPIPermission p) const { return (FPermissions & SPAPIPermissionBit(p)) != 0; }

private:
    QString FApplication;
    TSPAPIPermissions FPermissions = 0;
};

struct TSAPICallRequestInfo {
    QString Destination, AuthCode, AccountCode;
};

struct TSPAPIInvoke {
    int32_t AgentInvokeID = 0;
    int32_t ClientInvokeID = 0;
    int16_t RequestType = 0;
    uint64_t ConnectionID = 0;
    std::unique_ptr<TSAPICallRequestInfo> CallRequestInfo;
};

struct TSPAPIServerStatus {
    bool Active = false;
    int32_t C2DCount = 0;
    int32_t DskManCount = 0;
    int32_t ScreenPopCount = 0;
};

// The call that the API treats as the operator's current one (the last reported connected, held or
// originated and not yet expired or finished).
struct TSPAPICurrentCall {
    QString CallID;
    int32_t Instance = 0;
    int32_t Status = 0;
};

// Mirror objects of the agent's state that clients see.
struct TSPAPIQueue {
    QString QueueID, Name, Location;
    int32_t Type = 0, Status = 0, Priority = 0;
};
struct TSPAPIReasonCode {
    QString ReasonID, Description;
};
struct TSPAPIDevice {
    QString DeviceID, Extension;
    bool Monitored = false, InService = false, DND = false, MWI = false;
    QString CFWDImmediate, CFWDNoAnswer, CFWDOnBusy;
    int32_t CampedOnCalls = 0;
};
struct TSPAPIDeviceCall {
    QString CallID, Extension;
    int32_t Status = 0, Type = 0, Origin = 0;
    // OriginalCLI, OriginalCLIName, CLI, CLIName, OriginalDDI, OriginalDDIName, DDI, DDIName.
    std::array<QString, 8> Texts;
};
struct TSPAPIColleagueQueue {
    QString ColleagueID, QueueID;
    int32_t Status = 0;
};
struct TSPAPIColleague {
    QString ColleagueID, FullName, Extension;
    int32_t Type = 0, Status = 0;
    std::vector<TSPAPIColleagueQueue> Queues;
};
struct TSPAPICallInfo {
    QString CallID;
    int32_t Instance = 0, Status = 0;
    // The CallInfo elements after CallID, in their order; a null value writes no element.
    std::vector<std::pair<QString, QString>> Elements;
    // Label and data, in the call's order.
    std::vector<std::pair<QString, QString>> DataPackets;

    void ClearDataPackets() { DataPackets.clear(); }
    void AddDataPacket(const QString& label, const QString& data) { DataPackets.emplace_back(label, data); }
};

// The call's details (all but its id and data packets) from the agent's current call record.
void GP_FillSPAPICallInfo(const TICDAgent& agent, TSPAPICallInfo& call);

using TSPApiPopulateCallObjEvent = std::function<void(TSPAPICallInfo& call)>;
using TSPApiFocusEvent = std::function<void(bool minimized, bool alwaysOnTop)>;
using TSPApiStatusEvent = std::function<void(const TSPAPIServerStatus& status)>;

class TScreenPopAPIServer : public QObject {
public:
    TScreenPopAPIServer(int32_t maxConnections, TICDAgent* agent, uint16_t port);
    ~TScreenPopAPIServer() override;

    bool StartServer();
    bool StopServer();
    TScreenPopServer& Transport() { return *FTransport; }

    // An agent event (TICDAgentEventCode) after the console has handled it: confirmations and failures
    // settle pending requests; the others update the state mirror and reach the clients entitled to them.
    void RaiseAgentInterfaceEvent(int32_t agentEventType);
    // True when the agent invoke id belongs to a pending request of this server.
    bool FindInvokeID(int32_t agentInvokeId) const;

    int32_t MirroredCallCount() const;
    // The parts of the agent state mirror that session states and requests depend on.
    void SetOwnDeviceInService(bool value);
    bool OwnDeviceInService() const;
    // Records a call's status: connected, held or originated makes it current; expire or finish of the
    // current call clears it.
    void UpdateCurrentCall(const QString& callId, int32_t instance, int32_t status);
    bool CurrentCall(TSPAPICurrentCall& call) const;

    TSPAPIServerStatus Status() const;
    int32_t PendingCount() const;
    // The registered client's session state; false when there is no such connection.
    bool ClientSession(uint64_t connectionId, TSPAPIClientInfo& info) const;

    TSPApiDebugEvent OnDebugEvent;
    TSPApiDebugEvent OnErrorEvent;
    TSPApiDebugEvent OnCommsDebugEvent;
    TSPApiFocusEvent OnFocusChangeEvent;
    TSPApiStatusEvent OnStatusChangeEvent;
    TSPApiPopulateCallObjEvent OnPopulateCallObjEvent;

private:
    struct TClient {
        TClientConnection* Node = nullptr;
        TSPAPIClientInfo Info;
    };

    // Transport threads.
    void ClientConnectEvent(TClientConnection* client);
    void ClientDisconnectEvent(TClientConnection* client);
    void ClientMessageEvent(const TSPAPIMsgHeader& header, const QString& body, TClientConnection* client);
    // Owner thread.
    void HandleMessage(uint64_t connectionId, const TSPAPIMsgHeader& header, const QString& body);
    void ProcessRegistration(uint64_t connectionId, int32_t invokeId, const QString& body);
    void ProcessRequest(uint64_t connectionId, const TSPAPIMsgHeader& header, const QString& body);
    // Carries out a checked request through the agent (one handler per request type).
    void CarryOut(uint64_t connectionId, int32_t invokeId, int16_t type, const TSPAPIRequestValues& v);
    // Result of an agent operation: failure 18, or a pending entry.
    void Settle(uint64_t connectionId, int32_t invokeId, int16_t type, const QString& handler,
                const QString& call, int32_t result, int32_t agentInvokeId,
                std::unique_ptr<TSAPICallRequestInfo> info = {});

    // Events (owner thread).
    using TFill = std::function<void(TSPAPIXMLInterface& xml)>;
    // Sends one event to a client whose permissions allow it (see SPAPIEventNeeds).
    void SendEvent(uint64_t connectionId, TSPAPIEventType type, int32_t dataState, const TFill& fill);
    // To every registered client, or only to those whose session is not inactive.
    void Broadcast(bool activeOnly, TSPAPIEventType type, int32_t dataState, const TFill& fill);
    std::vector<uint64_t> RegisteredClients() const;
    void ProcessCurrentConfiguration(uint64_t connectionId);
    void ProcessEventConnection();
    void ProcessEventAgentLogon();
    void ProcessEventAgentStatus();
    void ProcessEventQueue(std::vector<TSPAPIQueue>& list, bool system);
    void ProcessEventANRCode();
    void ProcessEventColleague();
    void ProcessEventColleagueQueue();
    void ProcessEventMessage();
    void ProcessEventDeviceSnapshot();
    void ProcessEventDeviceCallSnapshot();
    void ProcessEventAgentCall();
    void ProcessEventNewConnection();
    void ProcessEventSettled(bool confirmed);
    TFill HostLoginStatusFill(int32_t instigator) const;
    TFill HostPermissionsFill() const;
    TFill ClientStatusFill() const;
    static TFill QueueFill(const TSPAPIQueue& q, bool system);
    static TFill ReasonFill(const TSPAPIReasonCode& r, const char* idElement);
    static TFill CallFill(const TSPAPICallInfo& c);
    static TFill DeviceFill(const TSPAPIDevice& d, bool other);
    static TFill DeviceCallFill(const TSPAPIDeviceCall& c);
    static TFill ColleagueFill(const TSPAPIColleague& c);
    static TFill ColleagueQueueFill(const TSPAPIColleagueQueue& q);

    TSPAPISessionStatus DecideSessionState(const TSPAPIClientInfo& info, QString& reason) const;
    void SendFailure(int32_t code, int32_t subCode, uint64_t connectionId, int32_t invokeId,
                     const QString& text);
    void SendConfirmation(int16_t requestType, int32_t invokeId, uint64_t connectionId);
    void SendRegistration(int32_t invokeId, uint64_t connectionId);
    // Sends to a connection that is still there; false when it has gone.
    bool SendTo(uint64_t connectionId, int32_t invokeId, int16_t type, const QString& body, int16_t kind);
    void RaiseStatus();
    void Debug(const QString& text);
    void Error(const QString& text);

    TICDAgent* FAgent;
    std::unique_ptr<TScreenPopServer> FTransport;
    TSPAPIXMLInterface FXML;
    mutable std::recursive_mutex FLock; // clients, status, document, mirror
    std::map<uint64_t, TClient> FClients;
    std::map<int32_t, TSPAPIInvoke> FPending;
    TSPAPIServerStatus FStatus;
    TSPAPIDevice FOwnDevice; // not in service until the CT server says otherwise
    std::vector<TSPAPIDevice> FOtherDevices;
    std::vector<TSPAPIDeviceCall> FDeviceCalls;
    bool FHasCurrentCall = false;
    TSPAPICurrentCall FCurrentCall;
    int32_t FAgentStatus = -1;
    std::vector<TSPAPIQueue> FAgentQueues, FSystemQueues;
    std::vector<TSPAPIReasonCode> FReasonCodes;
    std::vector<TSPAPIReasonCode> FCompletionCodes; // no event fills it; the snapshot still lists it
    std::vector<TSPAPIColleague> FColleagues;
    std::vector<TSPAPICallInfo> FCalls;
};
