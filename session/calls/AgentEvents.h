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

// What the procedures reach beyond the lists of this subsystem; each unassigned one does nothing.
struct TAgentEventServices {
    std::function<bool()> IsFailoverInProgress;
    std::function<TExtensionDetails*()> Extension;
    // The busy lamp field lists, read while no presence link is registered.
    std::function<IStaticBLFDeviceList*()> StaticBLFList;
    std::function<THuntDevicesList*()> HuntDevices;
    // The runtime events thread's snapshot transaction.
    std::function<void(int32_t invokeID)> AddDeviceSnapShotStartEvent;
    std::function<void(std::unique_ptr<TObject>& snapshot)> AddDeviceSnapShotEvent;
    std::function<void()> AddDeviceSnapShotEndEvent;
    // GP_ProcessIPCallEvent of the call handling: files the agent's current call.
    std::function<void(int32_t eventType)> ProcessIPCallEvent;
    // The presence engine's presence server address; no longer read (IPresenceLink).
    std::function<TServerIPInfo*()> PresenceServerInfo;
    // After the server information: the server connections' end event, and, logged in, the downloads
    // of the contact type, the authentication data and the presence details.
    std::function<void()> ServerInfoEndEvent;
    std::function<void()> DownloadsAfterServerInfo;

    // Agent status: the pointer restored (GP_MouseOn), the all-users AutoAnswerCalls setting, the
    // application timer's auto-answer timer, and the server state of the connections.
    std::function<void()> MouseOn;
    std::function<bool()> AutoAnswerCalls;
    std::function<bool()> AutoAnswerTimerRunning;
    std::function<void(bool on)> SetAutoAnswerTimerState;
    std::function<bool()> PartialFailover;    // ssPartialFailover set
    std::function<bool()> PublisherAvailable; // ssPublisherAvailable set
    std::function<bool()> ConnectedToPublisher;

    // Service status: the own presence source, its download, the database status, the voice server
    // (SetPresenceEnabled and ProcessVoiceServerStatus no longer read: IPresenceLink, IVoiceLink).
    std::function<void(bool enabled)> SetPresenceEnabled;
    std::function<void()> DownloadPresenceDetails;
    std::function<void(const TServiceStatus& record)> ProcessDBStatus;
    std::function<void(const TServiceStatus& record)> ProcessVoiceServerStatus;
};
TAgentEventServices& GP_AgentEventServices();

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
// Agent events 30 and 40: the call goes to the registered call record sink (ICallRecordSink).
void EVT_Process_Agent_Call(const TICDAgentCallRecord& call, int32_t eventType);
// The same through GP_AgentEventServices().ProcessIPCallEvent, which reads the agent's current call; kept
// while the console core dispatches the event this way.
void EVT_Process_Agent_Call(int32_t eventType);
void EVT_Process_Agent_Status(const TAgentEventProps& agent);
void EVT_ServiceStatus(const TServiceStatus& record);
void EVT_ProcessDialPlan(const TAgentEventProps& agent);
void EVT_Preferences(const TAgentEventProps& agent);
