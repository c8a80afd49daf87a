#pragma once
// The table that routes the agent's events to what the console does with each kind. The console core
// puts its own handlers behind IAgentEventHandlers; the table itself only decides which one runs.
//
// The records a handler is given are the agent's: one reused object per record kind, valid while the
// handler runs, so a handler copies what it keeps and never frees them.

#include <cstdint>

class TFailOverDetails;
class TICDAgent;
class TICDServerInformation;
class TServiceStatus;

// One handler per kind of agent event; the comment names the event code.
class IAgentEventHandlers {
public:
    virtual ~IAgentEventHandlers() = default;

    virtual void Connection(TICDAgent& agent) = 0;       // aeConnection
    virtual void Confirmation(TICDAgent& agent) = 0;     // aeConfirmation
    virtual void Failure(TICDAgent& agent) = 0;          // aeFailure
    virtual void LoginLogout(TICDAgent& agent) = 0;      // aeLoginLogout
    virtual void AgentQueue(TICDAgent& agent) = 0;       // aeAgentQueue
    virtual void AgentStatus(TICDAgent& agent) = 0;      // aeAgentStatus
    virtual void QueueInformation(TICDAgent& agent) = 0; // aeQueueInformation
    virtual void NotReadyReasons(TICDAgent& agent) = 0;  // aeNotReadyReason
    virtual void Colleague(TICDAgent& agent) = 0;        // aeColleague
    virtual void ColleagueQueue(TICDAgent& agent) = 0;   // aeColleagueQueue
    virtual void Wallboard(TICDAgent& agent) = 0;        // aeWallboard
    virtual void ServerInformation(TICDAgent& agent,
                                   TICDServerInformation& record) = 0; // aeServerInformation
    // aeConfiguration, by the agent's event type: the start marker, the end marker, a record.
    virtual void ConfigurationStart(TICDAgent& agent) = 0;
    virtual void ConfigurationEnd(TICDAgent& agent) = 0;
    virtual void ConfigurationRecord(TICDAgent& agent) = 0;
    virtual void DeviceSnapshot(TICDAgent& agent) = 0;        // aeDeviceSnapshot
    virtual void DeviceCallSnapshot(TICDAgent& agent) = 0;    // aeDeviceCallSnapshot
    virtual void Broadcast(TICDAgent& agent) = 0;             // aeBroadcast
    virtual void ServiceStatus(TServiceStatus& record) = 0;   // aeServiceStatus
    virtual void RecordChange(TICDAgent& agent) = 0;          // aeRecordChange
    virtual void CallInformation(TICDAgent& agent) = 0;       // aeCallInformation
    virtual void MessageDeviceSnapshot(TICDAgent& agent) = 0; // aeDeviceMessageSnapshot
    virtual void DialPlan(TICDAgent& agent) = 0;              // aeDialPlan
    virtual void UserPreferences(TICDAgent& agent) = 0;       // aeUserPreferences
    virtual void Failover(TFailOverDetails& details) = 0;     // aeFailover
    virtual void KeepAlive() = 0;                             // aeKeepAlive
    virtual void SSOHomeRealm(TICDAgent& agent) = 0;          // aeSSOHomeRealm
    virtual void Handshake(TICDAgent& agent) = 0;             // aeHandshake
    virtual void PasswordExpiry(TICDAgent& agent) = 0;        // aePasswordExpiry
};

// Runs the handler of the event (a TICDAgentEventCode). An event without a handler (the user text
// message, the screen-pop clients' own event, codes the console does not know) and a record event whose
// object is not of its kind run nothing. A handler's exception reaches the caller.
void GP_DispatchAgentEvent(TICDAgent& agent, int32_t event, IAgentEventHandlers& handlers);
