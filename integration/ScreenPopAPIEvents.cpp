// The screen-pop events: the mirror of the agent's state that clients see, the events raised when it
// changes, and the whole current state for a newly registered client.

#include "integration/ScreenPopAPIServer.h"

#include "core/ExceptionHandling.h"
#include "ct_client/CallInfoRecords.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/StateEventRecords.h"
#include "ct_client/codes/ICDAgentEvents.h"

#include <algorithm>

namespace {

// A listed text, or a null string (no element) for a number without one.
QString EnumText(int32_t value, std::initializer_list<std::pair<int32_t, const char*>> table) {
    // The tables hold at most 15 entries, so a linear scan is enough; the first entry with the
    // number wins.
    for (const auto& [number, text] : table)
        if (number == value) return QString::fromLatin1(text);
    // Null and not merely empty: AddIf tests isNull(), so returning "" here would write an empty
    // element for every unlisted number.
    return {};
}

// Pairs with EnumText: a null value leaves the element out of the message, while an empty but
// non-null one is still written.
void AddIf(TSPAPIXMLInterface& xml, const char* name, const QString& value) {
    if (!value.isNull()) xml.AddElement(QString::fromLatin1(name), value);
}

// A number outside 0 to 12 gives a null string, so a queue of type 13 is sent without a Type
// element and not with a wrong one.
QString QueueTypeText(int32_t v) {
    return EnumText(v, {{0, "UNKNOWN"},
                        {1, "ACD"},
                        {2, "CALL"},
                        {3, "AUTO"},
                        {4, "IVR"},
                        {5, "APP"},
                        {6, "CONSOLE"},
                        {7, "SERVICE"},
                        {8, "WEB"},
                        {9, "CAMPAIGN"},
                        {10, "EMAIL"},
                        {11, "CONDQ"},
                        {12, "PICKQ"}});
}
QString QueueStatusText(int32_t v) {
    return EnumText(v, {{0, "OUTOFSERVICE"}, {1, "INSERVICE"}, {2, "OUTOFHOURS"}, {3, "EMERGENCY"}});
}
// The XML carries flags as words: TRUE and FALSE here for states and rights, ON and OFF from OnOff
// for the device's DND and MWI.
QString TrueFalse(bool b) {
    return b ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}
QString OnOff(bool b) {
    return b ? QStringLiteral("ON") : QStringLiteral("OFF");
}

// The mirror entry keyed (ignoring case) by key; made with key() set when absent and the key is not blank.
template <class T>
T* FindOrAddKeyed(std::vector<T>& list, QString T::*key, const QString& value, bool create = true) {
    // "q7" finds an entry stored as "Q7", and the entry keeps the spelling it was first added
    // with.
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const T& e) { return (e.*key).compare(value, Qt::CaseInsensitive) == 0; });
    if (it != list.end()) return &*it;
    // The blank test trims but the search and the stored key do not, so " 12" and "12" are two
    // entries. A null result tells the caller to drop the event.
    if (!create || value.trimmed().isEmpty()) return nullptr;
    // Adding may move the whole vector, so a pointer returned earlier for the same list is no
    // longer valid after this. Callers use the result at once, under FLock, and do not keep it.
    T& added = list.emplace_back();
    added.*key = value;
    return &added;
}

// Removes each entry that matches, ignoring case as FindOrAddKeyed does. The value must be a
// string of the caller's own, not the key field of an entry in the list, because remove_if moves
// entries over one another while it still compares against it. Pointers into the list are invalid
// afterwards.
template <class T> void EraseKeyed(std::vector<T>& list, QString T::*key, const QString& value) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const T& e) { return (e.*key).compare(value, Qt::CaseInsensitive) == 0; }),
               list.end());
}

// Options whose rights HostPermissions reports, for an agent login and for a console login.
const char* const AgentOptions[] = {
    "AGT.Keldry.Feature.Preferences", "AGT.Keldry.Option.BM",
    "AGT.Keldry.Option.DWB",          "AGT.Keldry.Option.Pwd",
    "AGT.Keldry.Option.QM",           "AGT.Keldry.Option.SUP",
    "AGT.Keldry.Option.WB",           "AGT.Keldry.System.AutoVoiceRecord",
};
const char* const ConsoleOptions[] = {
    "TRENV.Keldry.Option.BM",
    "TRENV.Keldry.Option.DeviceFeature",
    "TRENV.Keldry.Option.DisplayCallStatus",
    "TRENV.Keldry.Option.Emergency",
    "TRENV.Keldry.Option.ExtContacts",
    "TRENV.Keldry.Option.IntContacts",
    "TRENV.Keldry.Option.LogoutOH",
    "TRENV.Keldry.Option.PersonalGroups",
    "TRENV.Keldry.Option.Preferences",
    "TRENV.Keldry.Option.Presence",
    "TRENV.Keldry.Option.SecureData",
    "TRENV.Keldry.System.AutoVoiceRecord",
    "TRENV.Keldry.Option.RestrictedLogout",
    "TRENV.Keldry.Option.RestrictDSKConfig",
};

// The agent's event record when it is of the expected kind.
template <class T> const T* EventRecord(const TICDAgent& agent) {
    // Null both when the event carries no record and when the record is of another type, so one
    // null check in the handler covers both.
    return dynamic_cast<const T*>(agent.EventObject());
}

} // namespace

// Routes one agent event to its handler. The handlers take the event's details from FAgent, so
// this must be called while that event is still the agent's current one. FLock is not taken here;
// the handlers that touch the mirror take it themselves.
void TScreenPopAPIServer::RaiseAgentInterfaceEvent(int32_t agentEventType) {
    try {
        // The handlers and the fills they use dereference FAgent without a check of their own and
        // rely on this one.
        if (!FAgent) return;
        switch (agentEventType) {
        case aeConnection:
            ProcessEventConnection();
            break;
        case aeConfirmation:
        case aeFailure:
            ProcessEventSettled(agentEventType == aeConfirmation);
            break;
        case aeLoginLogout:
            ProcessEventAgentLogon();
            break;
        // Agent queues and system queues share one handler; the list passed chooses the mirror,
        // and the flag chooses the event type and whether location or priority is kept.
        case aeAgentQueue:
            ProcessEventQueue(FAgentQueues, false);
            break;
        case aeAgentStatus:
            ProcessEventAgentStatus();
            break;
        case aeQueueInformation:
            ProcessEventQueue(FSystemQueues, true);
            break;
        case aeNotReadyReason:
            ProcessEventANRCode();
            break;
        case aeColleague:
            ProcessEventColleague();
            break;
        case aeColleagueQueue:
            ProcessEventColleagueQueue();
            break;
        case aeUserMessage:
            ProcessEventMessage();
            break;
        case aeDeviceSnapshot:
            ProcessEventDeviceSnapshot();
            break;
        case aeDeviceCallSnapshot:
            ProcessEventDeviceCallSnapshot();
            break;
        case aeCallInformation:
            ProcessEventAgentCall();
            break;
        // Both kinds reach the same handler, which tells them apart again through
        // FAgent->EventType().
        case aeFailover:
        case aeNewConnection:
            ProcessEventNewConnection();
            break;
        // Event types without a case have no counterpart for the clients and are ignored.
        default:
            break;
        }
    } catch (...) {
        // Whatever a handler throws ends here as a log entry, so the agent code that raised the
        // event never sees it. Changes a handler had already made to the mirror stay.
        Error(QStringLiteral("\"TScreenPopAPIServer.RaiseAgentInterfaceEvent\",\"Err:") +
              CaughtExceptionText() + QLatin1Char('"'));
    }
}

// Builds one event message and sends it to one client. An unknown client or one without the needed
// permission is passed over silently. The session status is not looked at, so callers that want to
// spare inactive clients must test it first.
void TScreenPopAPIServer::SendEvent(uint64_t connectionId, TSPAPIEventType type, int32_t dataState,
                                    const TFill& fill) {
    // Formed outside the try block because the error text in the handler below needs it too.
    const QString event = QString::fromLatin1(SPAPIEventName(type));
    try {
        // The lock guards both FClients and the single FXML builder that all events share. It has
        // to be recursive, since Broadcast and the event handlers call this while already holding
        // it.
        std::lock_guard<std::recursive_mutex> guard(FLock);
        const auto it = FClients.find(connectionId);
        if (it == FClients.end()) return;
        const TSPAPIPermissions needs = SPAPIEventNeeds(type);
        // One matching bit is enough: with needs 6 and client permissions 2, 6 & 2 is 2 and the
        // event goes out; with permissions 1 the result is 0 and it does not. Needs of 0 means the
        // event is open to each client.
        if (needs != 0 && (it->second.Info.Permissions() & needs) == 0) return;
        // Cleared before use as well as after, because a fill that threw in an earlier call leaves
        // its half-built content behind.
        FXML.Clear();
        FXML.SetRootAttribute(QStringLiteral("Event"), event);
        // Events about things that are not added, amended or deleted pass 0 and get no DataState
        // attribute at all; so does a number above 3.
        if (dataState >= 1 && dataState <= 3)
            FXML.SetRootAttribute(QStringLiteral("DataState"),
                                  EnumText(dataState, {{1, "ADDED"}, {2, "AMENDED"}, {3, "DELETED"}}));
        fill(FXML);
        const QString body = FXML.XMLString();
        FXML.Clear();
        SendTo(connectionId, 0, type, body, SPAPI_KIND_EVENT);
        Debug(QStringLiteral("\"TScreenPopAPIServer.Send") + event + QStringLiteral("\",\"Client:") +
              SPAPIClientName(it->second.Node) + QStringLiteral("\",\"Client Message:") + body +
              QLatin1Char('"'));
    } catch (...) {
        // Caught per client, so a failure for one does not stop a Broadcast from reaching those
        // after it.
        Error(QStringLiteral("\"TScreenPopAPIServer.Send") + event + QStringLiteral("\",\"Err:") +
              CaughtExceptionText() + QLatin1Char('"'));
    }
}

// Returns the ids of the clients that have given an application name, which is what counts as
// registered here. The list is a copy, so a caller can loop over it without holding an iterator
// into FClients; an id whose client has gone by its turn is skipped by SendEvent.
std::vector<uint64_t> TScreenPopAPIServer::RegisteredClients() const {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    std::vector<uint64_t> ids;
    for (const auto& [id, client] : FClients)
        if (!client.Info.Application().isEmpty()) ids.push_back(id);
    return ids;
}

// Sends one event to the registered clients. The fill runs again for each client that passes the
// checks in SendEvent, so it must give the same content every time and must not use up what it
// captured. The loop walks FClients itself, so nothing called from it may remove the current
// client.
void TScreenPopAPIServer::Broadcast(bool activeOnly, TSPAPIEventType type, int32_t dataState,
                                    const TFill& fill) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    for (const auto& [id, client] : FClients) {
        if (client.Info.Application().isEmpty()) continue;
        // Only ssInActive is left out; a suspended session still receives the event.
        if (activeOnly && client.Info.SessionStatus == ssInActive) continue;
        SendEvent(id, type, dataState, fill);
    }
}

// Unlike the fills for mirror entries, this one captures the server and reads the agent when it
// runs, so it must be run while FAgent is set and not be stored for later.
TScreenPopAPIServer::TFill TScreenPopAPIServer::HostLoginStatusFill(int32_t instigator) const {
    return [this, instigator](TSPAPIXMLInterface& xml) {
        const TICDAgent& a = *FAgent;
        xml.AddElement(QStringLiteral("Status"),
                       a.LoggedIn() ? QStringLiteral("LOGGEDIN") : QStringLiteral("LOGGEDOUT"));
        // Any number other than 2 and 3 is reported as SYSTEM; ProcessCurrentConfiguration passes
        // 1 to get that for its snapshot.
        xml.AddElement(QStringLiteral("Instigator"), instigator == 2   ? QStringLiteral("USER")
                                                     : instigator == 3 ? QStringLiteral("ADMINISTRATOR")
                                                                       : QStringLiteral("SYSTEM"));
        xml.AddElement(QStringLiteral("HostClientID"), a.ClientReference());
        xml.AddElement(QStringLiteral("LoginName"), a.LoginName());
        // The agent flag wins if both are set, and with neither the element is left out.
        // HostPermissionsFill tests in the same order, so the login type and the reported options
        // agree.
        if (a.ICDInd())
            xml.AddElement(QStringLiteral("LoginType"), QStringLiteral("AGENT"));
        else if (a.ConsoleInd())
            xml.AddElement(QStringLiteral("LoginType"), QStringLiteral("CONSOLE"));
        xml.AddElement(QStringLiteral("Extension"), a.Extension());
        xml.AddElement(QStringLiteral("MACAddress"), a.MACAddress());
        xml.AddElement(QStringLiteral("ServerName"), a.ServerName());
        xml.AddElement(QStringLiteral("ServerPort"), QString::number(a.ServerPort()));
    };
}

// Reports the rights of the current login. An agent or console login gets its full option list
// even when no permissions are held; a login of neither kind gets only the SuperUser element.
TScreenPopAPIServer::TFill TScreenPopAPIServer::HostPermissionsFill() const {
    return [this](TSPAPIXMLInterface& xml) {
        const TICDAgent& a = *FAgent;
        const TPermissions* permissions = a.Permissions();
        xml.AddElement(QStringLiteral("SuperUser"),
                       TrueFalse(permissions && permissions->HasFullGroupAccess()));
        // A generic lambda taking the array by reference keeps its length, so the same loop serves
        // the 8 agent options and the 14 console options.
        const auto add = [&](const auto& options) {
            for (const char* option : options) {
                // Start as false for each option, because GetFeaturePermissions is not called when
                // there are no permissions and the option must then be reported as fully denied.
                bool create = false, del = false, read = false, write = false;
                const QString code = QString::fromLatin1(option);
                if (permissions) permissions->GetFeaturePermissions(code, {}, {}, create, del, read, write);
                xml.AddPermission(code, QString(), create, del, read, write);
            }
        };
        if (a.ICDInd())
            add(AgentOptions);
        else if (a.ConsoleInd())
            add(ConsoleOptions);
    };
}

// Copies the status when the fill is made, so FAgentStatus has to be set before this is called.
// Status 1 has no text: the event is still sent, but without its Status element.
TScreenPopAPIServer::TFill TScreenPopAPIServer::ClientStatusFill() const {
    const int32_t status = FAgentStatus;
    return [status](TSPAPIXMLInterface& xml) {
        AddIf(xml, "Status",
              EnumText(status, {{0, "UNAVAILABLE"},
                                {2, "AVAILABLE"},
                                {3, "INCOMPLETION"},
                                {4, "INWRAPUP"},
                                {5, "PROCESSING"}}));
    };
}

// The fill holds its own copy of the queue and so stays valid when the list changes. System queues
// are described by location, the agent's own by priority, matching the field that
// ProcessEventQueue fills for each kind.
TScreenPopAPIServer::TFill TScreenPopAPIServer::QueueFill(const TSPAPIQueue& q, bool system) {
    return [q, system](TSPAPIXMLInterface& xml) {
        xml.AddElement(QStringLiteral("QueueID"), q.QueueID);
        xml.AddElement(QStringLiteral("Name"), q.Name);
        AddIf(xml, "Type", QueueTypeText(q.Type));
        if (system) xml.AddElement(QStringLiteral("Location"), q.Location);
        AddIf(xml, "Status", QueueStatusText(q.Status));
        if (!system) xml.AddElement(QStringLiteral("Priority"), QString::number(q.Priority));
    };
}

// Serves unavailable reasons ("ReasonID") and completion codes ("CodeID"), which differ only in
// the name of the id element. The name is kept as a bare pointer, so it must outlive the fill; the
// callers pass string literals.
TScreenPopAPIServer::TFill TScreenPopAPIServer::ReasonFill(const TSPAPIReasonCode& r, const char* idElement) {
    return [r, idElement](TSPAPIXMLInterface& xml) {
        xml.AddElement(QString::fromLatin1(idElement), r.ReasonID);
        xml.AddElement(QStringLiteral("Description"), r.Description);
    };
}

// Elements are written in the order in which they were stored, null ones skipped, and the data
// packets follow them. A null value here means a number without a listed text.
TScreenPopAPIServer::TFill TScreenPopAPIServer::CallFill(const TSPAPICallInfo& c) {
    return [c](TSPAPIXMLInterface& xml) {
        xml.AddElement(QStringLiteral("CallID"), c.CallID);
        for (const auto& [name, value] : c.Elements)
            if (!value.isNull()) xml.AddElement(name, value);
        for (const auto& [label, data] : c.DataPackets)
            xml.AddDataPacket(label, data);
    };
}

// The extension is written for other devices only, to tell them apart. The own device goes out
// under its own event type, and ProcessEventDeviceSnapshot does not fill in its extension.
TScreenPopAPIServer::TFill TScreenPopAPIServer::DeviceFill(const TSPAPIDevice& d, bool other) {
    return [d, other](TSPAPIXMLInterface& xml) {
        if (other) xml.AddElement(QStringLiteral("Extension"), d.Extension);
        xml.AddElement(QStringLiteral("Monitored"), TrueFalse(d.Monitored));
        xml.AddElement(QStringLiteral("InService"), TrueFalse(d.InService));
        xml.AddElement(QStringLiteral("DND"), OnOff(d.DND));
        xml.AddElement(QStringLiteral("MWI"), OnOff(d.MWI));
        xml.AddElement(QStringLiteral("CFWDImmediate"), d.CFWDImmediate);
        xml.AddElement(QStringLiteral("CFWDNoAnswer"), d.CFWDNoAnswer);
        xml.AddElement(QStringLiteral("CFWDOnBusy"), d.CFWDOnBusy);
        xml.AddElement(QStringLiteral("CampedOnCalls"), QString::number(d.CampedOnCalls));
    };
}

TScreenPopAPIServer::TFill TScreenPopAPIServer::DeviceCallFill(const TSPAPIDeviceCall& c) {
    return [c](TSPAPIXMLInterface& xml) {
        // Element names by position: entry i names c.Texts[i], so the order must match that of the
        // snapshot's texts. The loop below is bounded by Texts, which may therefore hold no more
        // than these eight.
        static const char* const texts[] = {"OriginalCLI", "OriginalCLIName", "CLI", "CLIName",
                                            "OriginalDDI", "OriginalDDIName", "DDI", "DDIName"};
        xml.AddElement(QStringLiteral("Extension"), c.Extension);
        xml.AddElement(QStringLiteral("CallID"), c.CallID);
        // The listed numbers jump from 5 to 10; a status between them gives a message without a
        // Status element.
        AddIf(xml, "Status",
              EnumText(c.Status, {{0, "UNKNOWN"},
                                  {1, "ONHOOK"},
                                  {2, "OFFHOOK"},
                                  {3, "RINGINGIN"},
                                  {4, "RINGINGOUT"},
                                  {5, "CONNECTED"},
                                  {10, "HELD"},
                                  {11, "FAILED"}}));
        AddIf(xml, "Type", EnumText(c.Type, {{1, "INBOUND"}, {2, "OUTBOUND"}}));
        AddIf(xml, "Origin", EnumText(c.Origin, {{1, "INTERNAL"}, {2, "EXTERNAL"}}));
        for (size_t i = 0; i < c.Texts.size(); ++i)
            xml.AddElement(QString::fromLatin1(texts[i]), c.Texts[i]);
    };
}

TScreenPopAPIServer::TFill TScreenPopAPIServer::ColleagueFill(const TSPAPIColleague& c) {
    return [c](TSPAPIXMLInterface& xml) {
        xml.AddElement(QStringLiteral("ColleagueID"), c.ColleagueID);
        xml.AddElement(QStringLiteral("FullName"), c.FullName);
        AddIf(xml, "Type",
              EnumText(c.Type, {{0, "AGENT"},
                                {1, "SUPERVISOR"},
                                {2, "WALLBOARD"},
                                {3, "APPLICATION"},
                                {4, "CONSOLE"},
                                {6, "WEBDIRECTORY"},
                                {10, "UNKNOWN"}}));
        // The listed states are 1, 2, 4 and 8 but are compared as whole numbers and not as bits,
        // so a combined value such as 5 matches none and leaves the element out.
        AddIf(xml, "Status",
              EnumText(c.Status, {{1, "LOGGEDON"}, {2, "LOGGEDOFF"}, {4, "READY"}, {8, "NOTREADY"}}));
        xml.AddElement(QStringLiteral("Extension"), c.Extension);
    };
}

// Carries the colleague's id as well as the queue's, since the message stands alone and the
// receiver has to join it to the colleague sent earlier.
TScreenPopAPIServer::TFill TScreenPopAPIServer::ColleagueQueueFill(const TSPAPIColleagueQueue& q) {
    return [q](TSPAPIXMLInterface& xml) {
        xml.AddElement(QStringLiteral("ColleagueID"), q.ColleagueID);
        xml.AddElement(QStringLiteral("QueueID"), q.QueueID);
        AddIf(xml, "Status", EnumText(q.Status, {{1, "ACTIVE"}, {2, "INACTIVE"}}));
    };
}

// Sends the mirror and the agent's state to one client, using the same fills as the live events,
// so both give the same elements. Nothing is sent to an unknown or inactive client, or when there
// is no agent to read from.
void TScreenPopAPIServer::ProcessCurrentConfiguration(uint64_t connectionId) {
    // One guard across the whole snapshot, so that no mirror object changes while it is sent.
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const auto it = FClients.find(connectionId);
    if (it == FClients.end() || it->second.Info.SessionStatus == ssInActive || !FAgent) return;
    SendEvent(connectionId, spevHostLoginStatus, 0, HostLoginStatusFill(1));
    SendEvent(connectionId, spevHostPermissions, 0, HostPermissionsFill());
    SendEvent(connectionId, spevClientStatus, 0, ClientStatusFill());
    SendEvent(connectionId, spevDeviceState, 0, DeviceFill(FOwnDevice, false));
    for (const TSPAPIDevice& d : FOtherDevices)
        SendEvent(connectionId, spevOtherDeviceState, 0, DeviceFill(d, true));
    for (const TSPAPIDeviceCall& c : FDeviceCalls)
        SendEvent(connectionId, spevDeviceCallState, 0, DeviceCallFill(c));
    // Queues, reasons and completion codes go out with data state 1, ADDED, because their live
    // events carry a data state and to this client each entry is new. The other events have none
    // and pass 0.
    for (const TSPAPIQueue& q : FAgentQueues)
        SendEvent(connectionId, spevClientQueue, 1, QueueFill(q, false));
    for (const TSPAPIQueue& q : FSystemQueues)
        SendEvent(connectionId, spevSystemQueue, 1, QueueFill(q, true));
    for (const TSPAPIReasonCode& r : FReasonCodes)
        SendEvent(connectionId, spevUnavailableReasonCode, 1, ReasonFill(r, "ReasonID"));
    for (const TSPAPIReasonCode& r : FCompletionCodes)
        SendEvent(connectionId, spevCallCompletionCode, 1, ReasonFill(r, "CodeID"));
    for (const TSPAPIColleague& c : FColleagues)
        SendEvent(connectionId, spevColleagueInfo, 0, ColleagueFill(c));
    // A second pass, so that each colleague has been announced before the first colleague queue
    // refers to one.
    for (const TSPAPIColleague& c : FColleagues)
        for (const TSPAPIColleagueQueue& q : c.Queues)
            SendEvent(connectionId, spevColleagueQueueInfo, 0, ColleagueQueueFill(q));
    for (const TSPAPICallInfo& c : FCalls)
        SendEvent(connectionId, spevCallInfo, 0, CallFill(c));
}

// Sends each registered client its registration again when the agent's connection changes. The
// lock is held only while the ids are collected.
void TScreenPopAPIServer::ProcessEventConnection() {
    for (const uint64_t id : RegisteredClients())
        SendRegistration(0, id);
}

// Tells each registered client about a login or logout: registration first, then the login status,
// then the rights. The login status goes to inactive clients too; the rights need both a login and
// a session that is not inactive.
void TScreenPopAPIServer::ProcessEventAgentLogon() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const int32_t instigator = FAgent->EventInstigator();
    for (const uint64_t id : RegisteredClients()) {
        SendRegistration(0, id);
        SendEvent(id, spevHostLoginStatus, 0, HostLoginStatusFill(instigator));
        TSPAPIClientInfo info;
        // The session is read after SendRegistration, so the test uses the status the client has
        // now and not the one from before the event. ClientSession fails for a client that has
        // gone.
        if (FAgent->LoggedIn() && ClientSession(id, info) && info.SessionStatus != ssInActive)
            SendEvent(id, spevHostPermissions, 0, HostPermissionsFill());
    }
}

void TScreenPopAPIServer::ProcessEventAgentStatus() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // Stored before the broadcast because ClientStatusFill copies it from here; a client that
    // registers later gets the same value in its snapshot.
    FAgentStatus = FAgent->EventStatusCode();
    // Inactive clients hear of it too.
    Broadcast(false, spevClientStatus, 0, ClientStatusFill());
}

// Updates one queue in the given mirror and passes it on to clients that are not inactive. An
// event without a queue reference is dropped.
void TScreenPopAPIServer::ProcessEventQueue(std::vector<TSPAPIQueue>& list, bool system) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const QString key = FAgent->EventQueueReference();
    // Creates the entry even for a deletion. If "Q7" is not known and data state 3 arrives, it is
    // added, filled, sent as DELETED and erased again below, so the clients hear of the deletion
    // either way.
    TSPAPIQueue* q = FindOrAddKeyed(list, &TSPAPIQueue::QueueID, key);
    if (!q) return;
    q->Name = FAgent->EventName();
    q->Type = FAgent->EventItemType();
    q->Status = FAgent->EventStatusCode();
    if (system)
        q->Location = FAgent->EventLocation();
    else
        q->Priority = FAgent->EventPriority();
    const int32_t dataState = FAgent->EventDataState();
    Broadcast(true, system ? spevSystemQueue : spevClientQueue, dataState, QueueFill(*q, system));
    // Only after the broadcast, since q points into the list and is invalid once entries are
    // erased.
    if (dataState == 3) EraseKeyed(list, &TSPAPIQueue::QueueID, key);
}

// Follows the same steps as ProcessEventQueue for the unavailable reasons, with the reason's id
// arriving in the event's agent reference.
void TScreenPopAPIServer::ProcessEventANRCode() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const QString key = FAgent->EventAgentReference();
    TSPAPIReasonCode* r = FindOrAddKeyed(FReasonCodes, &TSPAPIReasonCode::ReasonID, key);
    if (!r) return;
    r->Description = FAgent->EventDescription();
    const int32_t dataState = FAgent->EventDataState();
    Broadcast(true, spevUnavailableReasonCode, dataState, ReasonFill(*r, "ReasonID"));
    if (dataState == 3) EraseKeyed(FReasonCodes, &TSPAPIReasonCode::ReasonID, key);
}

// Updates a colleague and passes the change on. These events carry no data state: leaving is
// expressed by status 2, which clients receive as LOGGEDOFF before the entry is erased.
void TScreenPopAPIServer::ProcessEventColleague() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const QString key = FAgent->EventAgentReference();
    TSPAPIColleague* c = FindOrAddKeyed(FColleagues, &TSPAPIColleague::ColleagueID, key);
    if (!c) return;
    c->FullName = FAgent->EventName();
    c->Type = FAgent->EventItemType();
    c->Status = FAgent->EventStatusCode();
    c->Extension = FAgent->EventExtension();
    Broadcast(true, spevColleagueInfo, 0, ColleagueFill(*c));
    // A colleague who logged off leaves with the queues.
    if (c->Status == 2) EraseKeyed(FColleagues, &TSPAPIColleague::ColleagueID, key);
}

// Records a colleague's state in one queue. The entries live inside the colleague, so they vanish
// with it, and one who logs on again starts with an empty list.
void TScreenPopAPIServer::ProcessEventColleagueQueue() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const QString colleague = FAgent->EventAgentReference();
    TSPAPIColleague* c = FindOrAddKeyed(FColleagues, &TSPAPIColleague::ColleagueID, colleague, false);
    if (!c) return; // a queue of a colleague not known is dropped
    // Grows only the colleague's own queue list, so c stays valid. A queue that turns inactive is
    // kept with status 2 and is still part of later snapshots.
    TSPAPIColleagueQueue* q =
        FindOrAddKeyed(c->Queues, &TSPAPIColleagueQueue::QueueID, FAgent->EventQueueReference());
    if (!q) return;
    q->ColleagueID = colleague;
    q->Status = FAgent->EventStatusCode();
    Broadcast(true, spevColleagueQueueInfo, 0, ColleagueQueueFill(*q));
}

// Passes a user message on without keeping it in the mirror, so a client that registers later does
// not receive it. The texts are copied out of the event record and captured by value.
void TScreenPopAPIServer::ProcessEventMessage() {
    const TICDUserMessage* message = EventRecord<TICDUserMessage>(*FAgent);
    if (!message) return;
    const QString sender = message->Sender;
    const QString text = message->Message;
    Broadcast(true, spevMessage, 0, [sender, text](TSPAPIXMLInterface& xml) {
        xml.AddElement(QStringLiteral("Sender"), sender);
        xml.AddElement(QStringLiteral("Type"), QStringLiteral("NORMAL"));
        xml.AddElement(QStringLiteral("Message"), text);
    });
}

// Takes over the state of the agent's own device or of another one. For the own device it also
// brings client sessions into line with whether the device is in service, before the state is
// sent.
void TScreenPopAPIServer::ProcessEventDeviceSnapshot() {
    const TICDDeviceSnapshot* snapshot = EventRecord<TICDDeviceSnapshot>(*FAgent);
    if (!snapshot) return;
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const bool own = snapshot->DDID == FAgent->DDID();
    TSPAPIDevice* device = &FOwnDevice;
    if (!own) {
        // Looks up without creating first, to tell a new device from a known one: the extension is
        // taken only when the device is added, while the fields below are overwritten by each
        // snapshot.
        device = FindOrAddKeyed(FOtherDevices, &TSPAPIDevice::DeviceID, snapshot->DDID, false);
        if (!device) {
            device = FindOrAddKeyed(FOtherDevices, &TSPAPIDevice::DeviceID, snapshot->DDID);
            if (!device) return;
            device->Extension = snapshot->DN;
        }
    }
    device->Monitored = snapshot->CT_Monitor_Ind;
    device->InService = snapshot->Service_Ind;
    device->DND = snapshot->Do_Not_Disturb;
    device->MWI = snapshot->Message_Wait_Indicator;
    device->CFWDImmediate = snapshot->Forward_Immediate;
    device->CFWDNoAnswer = snapshot->Forward_NoAnswer;
    device->CFWDOnBusy = snapshot->Forward_OnBusy;
    device->CampedOnCalls = snapshot->Camped_On_Calls;
    for (const uint64_t id : RegisteredClients()) {
        TSPAPIClientInfo info;
        if (!ClientSession(id, info)) continue;
        // Registration is sent again only where session and own device disagree: a suspended
        // session with the device back in service, or an active one with it out of service.
        // Sessions that already agree, and snapshots of other devices, skip this.
        if (own && ((device->InService && info.SessionStatus == ssSuspended) ||
                    (!device->InService && info.SessionStatus == ssActive))) {
            SendRegistration(0, id);
            // Read again because the registration may have changed the session, and the test below
            // must use the new status.
            ClientSession(id, info);
        }
        if (info.SessionStatus != ssInActive)
            SendEvent(id, own ? spevDeviceState : spevOtherDeviceState, 0, DeviceFill(*device, !own));
    }
}

// Updates one call on a device, keyed by its call number, and passes it on.
void TScreenPopAPIServer::ProcessEventDeviceCallSnapshot() {
    const TICDDeviceCallSnapshot* snapshot = EventRecord<TICDDeviceCallSnapshot>(*FAgent);
    if (!snapshot) return;
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const QString key = QString::number(snapshot->CallIdentifier);
    // Needs no null check: the key comes from a number and is never blank, so an entry is always
    // found or made.
    TSPAPIDeviceCall* call = FindOrAddKeyed(FDeviceCalls, &TSPAPIDeviceCall::CallID, key);
    call->Extension = snapshot->Device;
    // The first three values are the status, type and origin, in that order, as numbers that
    // DeviceCallFill turns into texts.
    call->Status = snapshot->Values[0];
    call->Type = snapshot->Values[1];
    call->Origin = snapshot->Values[2];
    call->Texts = snapshot->Texts;
    Broadcast(true, spevDeviceCallState, 0, DeviceCallFill(*call));
    // Erased only after ONHOOK has been sent, as call points into the list. A later snapshot with
    // the same number would start a new entry.
    if (call->Status == 1) EraseKeyed(FDeviceCalls, &TSPAPIDeviceCall::CallID, key); // on hook
}

void TScreenPopAPIServer::ProcessEventNewConnection() {
    // A new-connection event counts only with its indicator set; a failover passes regardless of
    // the indicator. The event has no content beyond its root attributes, hence the empty fill.
    if (FAgent->EventType() == aeNewConnection && !FAgent->EventIndicator()) return;
    Broadcast(true, spevNewConnection, 0, [](TSPAPIXMLInterface&) {});
}

// Reads the agent's current call into the record, replacing its elements. The order of the list is
// the order in the message. The call id and the data packets are left to the caller, as
// ProcessEventAgentCall shows.
void GP_FillSPAPICallInfo(const TICDAgent& a, TSPAPICallInfo& call) {
    const auto n = [](int32_t v) { return QString::number(v); };
    // Kept as raw numbers beside their texts below, because ProcessEventAgentCall decides on the
    // status number when a call ends and hands both to UpdateCurrentCall.
    call.Instance = a.CallInstance();
    call.Status = a.CallStatus();
    call.Elements = {
        {QStringLiteral("Category"),
         EnumText(a.CallCategory(), {{1, "ICD"}, {2, "DDI"}, {3, "INBOUND"}, {4, "OUTBOUND"}})},
        {QStringLiteral("ApplicationID"), a.CallApplicationID()},
        {QStringLiteral("Instance"),
         EnumText(a.CallInstance(), {{1, "NEW"}, {2, "TRANSFER"}, {3, "REDIRECTION"}, {4, "DATA"}})},
        {QStringLiteral("Status"), EnumText(a.CallStatus(), {{1, "ALERTING"},
                                                             {2, "CONNECTED"},
                                                             {3, "HELD"},
                                                             {4, "WRAPUP"},
                                                             {5, "EXPIRE"},
                                                             {6, "FINISH"},
                                                             {7, "INFORMATION"},
                                                             {8, "QUEUED"},
                                                             {9, "ACCEPTED"},
                                                             {10, "ORIGINATED"},
                                                             {11, "PROCEEDING"},
                                                             {12, "FAILED"},
                                                             {13, "COMPLETION"},
                                                             {14, "DIALING"},
                                                             {15, "CALLTONE_CHANGE"}})},
        {QStringLiteral("Type"), EnumText(a.CallType(), {{1, "INBOUND"}, {2, "OUTBOUND"}})},
        {QStringLiteral("Cause"),
         EnumText(a.CallCause(), {{-1, "NONE"}, {17, "KEY_CONFERENCE"}, {38, "CONFERENCE_PARTY"}})},
        {QStringLiteral("Origin"), EnumText(a.CallOrigin(), {{1, "INTERNAL"}, {2, "EXTERNAL"}})},
        {QStringLiteral("Priority"), n(a.CallPriority())},
        {QStringLiteral("SourceID"), a.CallSourceUnique()},
        {QStringLiteral("SourceName"), a.CallSourceData()},
        {QStringLiteral("DestinationID"), a.CallDestinationUnique()},
        {QStringLiteral("DestinationName"), a.CallDestinationData()},
        {QStringLiteral("RouteTag"), a.CallRoutingTag()},
        {QStringLiteral("OriginalCLI"), a.CallOriginal_CLI()},
        {QStringLiteral("OriginalCLIName"), a.CallOriginal_CLIName()},
        {QStringLiteral("CLI"), a.CallCLI()},
        {QStringLiteral("CLIName"), a.CallCLIName()},
        {QStringLiteral("CLITag"), a.CallCLITag()},
        {QStringLiteral("CLIID"), a.CallCLIRefData()},
        {QStringLiteral("OriginalDDI"), a.CallOriginal_DDI()},
        {QStringLiteral("OriginalDDIName"), a.CallOriginal_DDIName()},
        {QStringLiteral("DDI"), a.CallDDI()},
        {QStringLiteral("DDIName"), a.CallDDIName()},
        {QStringLiteral("CallInstigation"), a.CallInstigation()},
        {QStringLiteral("CallInstigationName"), a.CallInstigationName()},
        {QStringLiteral("DDITag"), a.CallDDITag()},
        {QStringLiteral("ResourceGroupID"), a.CallResourceGroup()},
        {QStringLiteral("QueuedTime"), n(a.CallQueuedTime())},
        {QStringLiteral("InstigationID"), a.CallInstigationData()},
    };
    // Empty texts still write their element; only unlisted numbers write none.
    for (auto& [name, value] : call.Elements)
        if (value.isNull() && name != QLatin1String("Category") && name != QLatin1String("Instance") &&
            name != QLatin1String("Status") && name != QLatin1String("Type") &&
            name != QLatin1String("Cause") && name != QLatin1String("Origin"))
            value = QLatin1String("");
}

// Builds a fresh record of the agent's call, puts it into the mirror in place of the old one and
// passes it on. Nothing is merged: an element or data packet missing from this event is gone from
// the mirror too.
void TScreenPopAPIServer::ProcessEventAgentCall() {
    TICDAgent& a = *FAgent;
    const QString key = QString::number(a.CallIdentifier());
    TSPAPICallInfo fresh;
    fresh.CallID = key;
    // A handler set here replaces the standard reading completely, data packets included, and so
    // must also set Instance and Status, which are used below.
    if (OnPopulateCallObjEvent) {
        OnPopulateCallObjEvent(fresh);
    } else {
        GP_FillSPAPICallInfo(a, fresh);
        int32_t packetType = 0;
        QString label, data;
        // Each call hands over the next packet; the first non-zero result ends the loop.
        while (a.GetDataPacket(packetType, label, data) == 0)
            fresh.AddDataPacket(label, data);
    }
    // Taken only now, so the record is filled, possibly by outside code, before this method holds
    // the lock.
    std::lock_guard<std::recursive_mutex> guard(FLock);
    auto it =
        std::find_if(FCalls.begin(), FCalls.end(), [&](const TSPAPICallInfo& c) { return c.CallID == key; });
    if (it == FCalls.end()) {
        FCalls.push_back(std::move(fresh));
        // push_back may have moved the vector, which makes the old iterator invalid.
        it = FCalls.end() - 1;
    } else {
        *it = std::move(fresh);
        // The assignment overwrote the id along with the rest; setting it again keeps this entry
        // findable under the agent's call number.
        it->CallID = key;
    }
    // Has to come before the erase below, which makes the iterator invalid.
    UpdateCurrentCall(key, it->Instance, it->Status);
    Broadcast(true, spevCallInfo, 0, CallFill(*it));
    // Status 5 (EXPIRE) and 6 (FINISH) end a call: clients get that last state, then the entry
    // goes. A call in WRAPUP, 4, stays and is part of the snapshot for new clients.
    if (it->Status == 5 || it->Status == 6) FCalls.erase(it);
}

// Counts the calls still in the mirror, under the lock because ProcessEventAgentCall changes the
// list. A call that has expired or finished is no longer included.
int32_t TScreenPopAPIServer::MirroredCallCount() const {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return int32_t(FCalls.size());
}
