#pragma once
// The CT server's state events applied to the session model: the operator's queues and the service
// queues, the ICD queue entries (emergency mode), the not-ready reasons, the colleagues and their queues,
// the wallboard statistics, device snapshots, calls and the server information. All run on the main
// thread; each catches and logs its own exceptions.

#include "session/environment/LocalEnvironment.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ICallRecordSink;
class IStaticBLFDeviceList;
class TExtensionDetails;
class TCallParkDeviceList;
class THuntDevicesList;
class TICDAgent;
class TICDAgentCallRecord;
class TICDServerInformation;
class TICDProcessDialPlan;
class TICDUserPreferencesDetails;
class TServiceStatus;
class TObject;

// The agent's event properties that these procedures read, copied at the event.
struct TAgentEventProps {
    int32_t EventDataState = 0;
    int32_t EventItemType = 0;
    int32_t EventStatusCode = 0;
    QString EventName;
    QString EventQueueReference;
    QString EventAgentReference;
    QString EventExtension;
    QString EventLocation;
    QString EventDescription;
    QString EventAgentQueueInternalPhraseReference;
    QString EventAgentQueueExternalPhraseReference;
    int32_t EventType = 0;
    int32_t InvokeIdentifier = 0;
    QString MACAddress;
    QString ServerName;
    bool LoggedIn = false;
    TObject* EventObject = nullptr; // the agent's reused record object, valid during the event only

    static TAgentEventProps FromAgent(const TICDAgent& agent);
};

// The user preference records received since the last hand-over; nullptr when there are none.
using TReceivedPreferences = std::vector<std::unique_ptr<TICDUserPreferencesDetails>>;
extern std::unique_ptr<TReceivedPreferences> G_ReceivedPreferences;
bool HasUserPreferencesRecord();
// The one dial plan answer, made on first use and kept for the process's life.
TICDProcessDialPlan& GP_DialPlan();

QString GetDataState(int32_t code);
QString GetItemType(int32_t code);
QString GetAgentStatus(int32_t code);

void EVT_Process_Agent_Queue(const TAgentEventProps& agent);
void EVT_Process_ICD_Queue(const TAgentEventProps& agent);
void EVT_Process_ANR_Codes(const TAgentEventProps& agent);
void EVT_Process_Colleague(const TAgentEventProps& agent);
void EVT_SVR_Process_Colleague_Queue(const TAgentEventProps& agent);
void EVT_ProcessWallboard(const TAgentEventProps& agent);
void EVT_ServerInformation(const TICDServerInformation& record, const TAgentEventProps& agent);
void EVT_Process_Device_SnapShot(const TAgentEventProps& agent);
void EVT_Process_CallDevice_SnapShot(const TAgentEventProps& agent);
void EVT_Process_MessageDevice_SnapShot(const TAgentEventProps& agent);
void EVT_Process_Broadcast(const TAgentEventProps& agent);
// Agent events 30 and 40: the call goes to the calls feature's call record sink.
void EVT_Process_Agent_Call(ICallRecordSink& sink, const TICDAgentCallRecord& call, int32_t eventType);
void EVT_Process_Agent_Status(const TAgentEventProps& agent);
void EVT_ServiceStatus(const TServiceStatus& record);
void EVT_ProcessDialPlan(const TAgentEventProps& agent);
void EVT_Preferences(const TAgentEventProps& agent);
