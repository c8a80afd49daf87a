/*
 * Routes one event of the agent to one handler of the console through a single switch over the
 * event code. Most handlers receive the agent itself and read the event's data from it. Where a
 * handler takes a typed record, the agent's current event object is cast first, and the handler
 * runs only if the cast succeeds. The routing keeps no state between calls, and the handler runs
 * on the caller's stack before the function returns.
 */
#include "session/core/AgentEventDispatch.h"

#include "ct_client/ICDAgent.h"
#include "ct_client/ICDServerInformation.h"
#include "ct_client/ServerRecords.h"
#include "ct_client/StateEventRecords.h"
#include "ct_client/codes/ICDAgentEvents.h"
#include "ct_client/codes/ICDCodes.h"

void GP_DispatchAgentEvent(TICDAgent& agent, int32_t event, IAgentEventHandlers& handlers) {
    // There is no default label: a number that matches no case leaves the switch and the function
    // returns normally.
    switch (static_cast<TICDAgentEventCode>(event)) {
    case aeConnection:
        handlers.Connection(agent);
        break;
    case aeConfirmation:
        handlers.Confirmation(agent);
        break;
    case aeFailure:
        handlers.Failure(agent);
        break;
    case aeLoginLogout:
        handlers.LoginLogout(agent);
        break;
    case aeAgentQueue:
        handlers.AgentQueue(agent);
        break;
    case aeAgentStatus:
        handlers.AgentStatus(agent);
        break;
    case aeQueueInformation:
        handlers.QueueInformation(agent);
        break;
    case aeNotReadyReason:
        handlers.NotReadyReasons(agent);
        break;
    case aeColleague:
        handlers.Colleague(agent);
        break;
    case aeColleagueQueue:
        handlers.ColleagueQueue(agent);
        break;
    case aeWallboard:
        handlers.Wallboard(agent);
        break;
    case aeServerInformation:
        // dynamic_cast gives nullptr both for a missing object and for one of another class, so
        // the handler's reference is bound to a real record.
        if (auto* record = dynamic_cast<TICDServerInformation*>(agent.EventObject()))
            handlers.ServerInformation(agent, *record);
        break;
    case aeConfiguration:
        // One event code covers the whole download; a type that is neither the start nor the end
        // marker counts as a record.
        switch (agent.EventType()) {
        case ICDCTE_CONFIGURATION_START:
            handlers.ConfigurationStart(agent);
            break;
        case ICDCTE_CONFIGURATION_END:
            handlers.ConfigurationEnd(agent);
            break;
        default:
            handlers.ConfigurationRecord(agent);
            break;
        }
        break;
    case aeDeviceSnapshot:
        handlers.DeviceSnapshot(agent);
        break;
    case aeDeviceCallSnapshot:
        handlers.DeviceCallSnapshot(agent);
        break;
    case aeBroadcast:
        handlers.Broadcast(agent);
        break;
    case aeServiceStatus:
        if (auto* record = dynamic_cast<TServiceStatus*>(agent.EventObject()))
            handlers.ServiceStatus(*record);
        break;
    case aeRecordChange:
        handlers.RecordChange(agent);
        break;
    case aeCallInformation:
        handlers.CallInformation(agent);
        break;
    case aeDeviceMessageSnapshot:
        handlers.MessageDeviceSnapshot(agent);
        break;
    case aeDialPlan:
        handlers.DialPlan(agent);
        break;
    case aeUserPreferences:
        handlers.UserPreferences(agent);
        break;
    case aeFailover:
        if (auto* details = dynamic_cast<TFailOverDetails*>(agent.EventObject())) handlers.Failover(*details);
        break;
    case aeKeepAlive:
        handlers.KeepAlive();
        break;
    case aeSSOHomeRealm:
        handlers.SSOHomeRealm(agent);
        break;
    case aeHandshake:
        handlers.Handshake(agent);
        break;
    case aePasswordExpiry:
        handlers.PasswordExpiry(agent);
        break;
    // These codes are known but run no handler.
    case aeAgentInformation:
    case aeAgentForwarding:
    case aeUserMessage:
    case aeSiblingCallInformation:
    case aeNewConnection:
    case aePasswordChange:
        break;
    }
}
