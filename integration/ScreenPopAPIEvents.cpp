// The screen-pop events: the mirror of the agent's state that clients see, the events raised when it
// changes, and the whole current state for a newly registered client.

#include "integration/ScreenPopAPIServer.h"

#include "core/ExceptionHandling.h"
#include "ct_client/ICDAgent.h"

namespace {

constexpr TSPAPIPermissions NeedsHost =
    (1u << pmSetDevice) | (1u << pmSetUser) | (1u << pmSetQueue); // HostLoginStatus, HostPermissions
constexpr TSPAPIPermissions NeedsUser = 1u << pmSetUser;
constexpr TSPAPIPermissions NeedsQueue = 1u << pmSetQueue;
constexpr TSPAPIPermissions NeedsCall = 0x01FF; // pmMakeCall to pmModifyCallData

// A listed text, or a null string (no element) for a number without one.
QString EnumText(int32_t value, std::initializer_list<std::pair<int32_t, const char*>> table) {
    for (const auto& [number, text] : table)
        if (number == value) return QString::fromLatin1(text);
    return {};
}

void AddIf(TSPAPIXMLInterface& xml, const char* name, const QString& value) {
    if (!value.isNull()) xml.AddElement(QString::fromLatin1(name), value);
}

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

} // namespace

void TScreenPopAPIServer::SendEvent(uint64_t connectionId, int16_t type, const char* event,
                                    TSPAPIPermissions needs, int32_t dataState, const TFill& fill) {
    try {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        const auto it = FClients.find(connectionId);
        if (it == FClients.end()) return;
        if (needs != 0 && (it->second.Info.Permissions() & needs) == 0) return;
        FXML.Clear();
        FXML.SetRootAttribute(QStringLiteral("Event"), QString::fromLatin1(event));
        if (dataState >= 1 && dataState <= 3)
            FXML.SetRootAttribute(QStringLiteral("DataState"),
                                  EnumText(dataState, {{1, "ADDED"}, {2, "AMENDED"}, {3, "DELETED"}}));
        fill(FXML);
        const QString body = FXML.XMLString();
        FXML.Clear();
        SendTo(connectionId, 0, type, body, SPAPI_KIND_EVENT);
        Debug(QStringLiteral("\"TScreenPopAPIServer.Send") + QString::fromLatin1(event) +
              QStringLiteral("\",\"Client:") + SPAPIClientName(it->second.Node) +
              QStringLiteral("\",\"Client Message:") + body + QLatin1Char('"'));
    } catch (...) {
        Error(QStringLiteral("\"TScreenPopAPIServer.Send") + QString::fromLatin1(event) +
              QStringLiteral("\",\"Err:") + CaughtExceptionText() + QLatin1Char('"'));
    }
}

void TScreenPopAPIServer::Broadcast(bool activeOnly, int16_t type, const char* event, TSPAPIPermissions needs,
                                    int32_t dataState, const TFill& fill) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    for (const auto& [id, client] : FClients) {
        if (client.Info.Application().isEmpty()) continue;
        if (activeOnly && client.Info.SessionStatus == ssInActive) continue;
        SendEvent(id, type, event, needs, dataState, fill);
    }
}

TScreenPopAPIServer::TFill TScreenPopAPIServer::HostLoginStatusFill(int32_t instigator) const {
    return [this, instigator](TSPAPIXMLInterface& xml) {
        const TICDAgent& a = *FAgent;
        xml.AddElement(QStringLiteral("Status"),
                       a.LoggedIn() ? QStringLiteral("LOGGEDIN") : QStringLiteral("LOGGEDOUT"));
        xml.AddElement(QStringLiteral("Instigator"), instigator == 2   ? QStringLiteral("USER")
                                                     : instigator == 3 ? QStringLiteral("ADMINISTRATOR")
                                                                       : QStringLiteral("SYSTEM"));
        xml.AddElement(QStringLiteral("HostClientID"), a.ClientReference());
        xml.AddElement(QStringLiteral("LoginName"), a.LoginName());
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

TScreenPopAPIServer::TFill TScreenPopAPIServer::ReasonFill(const TSPAPIReasonCode& r) {
    return [r](TSPAPIXMLInterface& xml) {
        xml.AddElement(QStringLiteral("ReasonID"), r.ReasonID);
        xml.AddElement(QStringLiteral("Description"), r.Description);
    };
}

TScreenPopAPIServer::TFill TScreenPopAPIServer::CallFill(const TSPAPICallInfo& c) {
    return [c](TSPAPIXMLInterface& xml) {
        xml.AddElement(QStringLiteral("CallID"), c.CallID);
        for (const auto& [name, value] : c.Elements)
            if (!value.isNull()) xml.AddElement(name, value);
        for (const auto& [label, data] : c.DataPackets)
            xml.AddDataPacket(label, data);
    };
}

void TScreenPopAPIServer::ProcessCurrentConfiguration(uint64_t connectionId) {
    // One guard across the whole snapshot, so that no mirror object changes while it is sent.
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const auto it = FClients.find(connectionId);
    if (it == FClients.end() || it->second.Info.SessionStatus == ssInActive || !FAgent) return;
    SendEvent(connectionId, 100, "HostLoginStatus", NeedsHost, 0, HostLoginStatusFill(1));
    SendEvent(connectionId, 101, "ClientStatus", NeedsUser, 0, ClientStatusFill());
    for (const TSPAPIQueue& q : FAgentQueues)
        SendEvent(connectionId, 102, "ClientQueue", NeedsQueue, 1, QueueFill(q, false));
    for (const TSPAPIQueue& q : FSystemQueues)
        SendEvent(connectionId, 104, "SystemQueue", NeedsQueue, 1, QueueFill(q, true));
    for (const TSPAPIReasonCode& r : FReasonCodes)
        SendEvent(connectionId, 103, "UnavailableReasonCode", NeedsUser, 1, ReasonFill(r));
    for (const TSPAPICallInfo& c : FCalls)
        SendEvent(connectionId, 108, "CallInfo", NeedsCall, 0, CallFill(c));
}

void TScreenPopAPIServer::ProcessEventAgentLogon() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const int32_t instigator = FAgent->EventInstigator();
    std::vector<uint64_t> ids;
    for (const auto& [id, client] : FClients)
        if (!client.Info.Application().isEmpty()) ids.push_back(id);
    for (const uint64_t id : ids) {
        SendRegistration(0, id);
        SendEvent(id, 100, "HostLoginStatus", NeedsHost, 0, HostLoginStatusFill(instigator));
    }
}

void TScreenPopAPIServer::ProcessEventQueue(std::vector<TSPAPIQueue>& list, bool system) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const QString key = FAgent->EventQueueReference();
    auto it = std::find_if(list.begin(), list.end(), [&](const TSPAPIQueue& q) {
        return q.QueueID.compare(key, Qt::CaseInsensitive) == 0;
    });
    if (it == list.end()) {
        if (key.trimmed().isEmpty()) return;
        list.push_back(TSPAPIQueue{key, {}, {}, 0, 0, 0});
        it = list.end() - 1;
    }
    it->Name = FAgent->EventName();
    it->Type = FAgent->EventItemType();
    it->Status = FAgent->EventStatusCode();
    if (system)
        it->Location = FAgent->EventLocation();
    else
        it->Priority = FAgent->EventPriority();
    const int32_t dataState = FAgent->EventDataState();
    Broadcast(true, system ? 104 : 102, system ? "SystemQueue" : "ClientQueue", NeedsQueue, dataState,
              QueueFill(*it, system));
    if (dataState == 3) list.erase(it);
}

void TScreenPopAPIServer::ProcessEventANRCode() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const QString key = FAgent->EventAgentReference();
    auto it = std::find_if(FReasonCodes.begin(), FReasonCodes.end(), [&](const TSPAPIReasonCode& r) {
        return r.ReasonID.compare(key, Qt::CaseInsensitive) == 0;
    });
    if (it == FReasonCodes.end()) {
        if (key.trimmed().isEmpty()) return;
        FReasonCodes.push_back(TSPAPIReasonCode{key, {}});
        it = FReasonCodes.end() - 1;
    }
    it->Description = FAgent->EventDescription();
    const int32_t dataState = FAgent->EventDataState();
    Broadcast(true, 103, "UnavailableReasonCode", NeedsUser, dataState, ReasonFill(*it));
    if (dataState == 3) FReasonCodes.erase(it);
}

void TScreenPopAPIServer::ProcessEventAgentCall() {
    TICDAgent& a = *FAgent;
    const QString key = QString::number(a.CallIdentifier());
    TSPAPICallInfo fresh;
    fresh.CallID = key;
    if (OnPopulateCallObjEvent) {
        OnPopulateCallObjEvent(fresh);
    } else {
        const auto n = [](int32_t v) { return QString::number(v); };
        fresh.Instance = a.CallInstance();
        fresh.Status = a.CallStatus();
        fresh.Elements = {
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
        for (auto& [name, value] : fresh.Elements)
            if (value.isNull() && name != QLatin1String("Category") && name != QLatin1String("Instance") &&
                name != QLatin1String("Status") && name != QLatin1String("Type") &&
                name != QLatin1String("Cause") && name != QLatin1String("Origin"))
                value = QLatin1String("");
        int32_t packetType = 0;
        QString label, data;
        while (a.GetDataPacket(packetType, label, data) == 0)
            fresh.DataPackets.emplace_back(label, data);
    }
    std::lock_guard<std::recursive_mutex> guard(FLock);
    auto it =
        std::find_if(FCalls.begin(), FCalls.end(), [&](const TSPAPICallInfo& c) { return c.CallID == key; });
    if (it == FCalls.end()) {
        FCalls.push_back(std::move(fresh));
        it = FCalls.end() - 1;
    } else {
        *it = std::move(fresh);
        it->CallID = key;
    }
    UpdateCurrentCall(key, it->Instance, it->Status);
    Broadcast(true, 108, "CallInfo", NeedsCall, 0, CallFill(*it));
    if (it->Status == 5 || it->Status == 6) FCalls.erase(it);
}

int32_t TScreenPopAPIServer::MirroredCallCount() const {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return int32_t(FCalls.size());
}
