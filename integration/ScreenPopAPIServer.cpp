/*
 * Serves screen-pop clients: it registers them, checks their requests, has the agent carry them
 * out and returns the answers. Transport threads add and remove connections and queue each message
 * by connection id to the owner thread, where HandleMessage sorts it. An accepted request passes
 * through CarryOut to Settle, which parks it in FPending until ProcessEventSettled answers the
 * client. FLock guards the client list, the pending entries, the status, the device and call state
 * and the shared XML document; it is recursive because methods that hold it call others that take
 * it.
 */
#include "integration/ScreenPopAPIServer.h"

#include "core/ExceptionHandling.h"
#include "core/ServerConnection.h"
#include "ct_client/ICDAgent.h"

#include <QMetaObject>

// The name is stored in capitals because the counters compare it exactly: "c2d" becomes "C2D". An
// unknown name would be stored as well, with no permissions, so ProcessRegistration tests it
// first.
void TSPAPIClientInfo::SetApplication(const QString& value) {
    FApplication = value.toUpper();
    FPermissions = SPAPIPermissionsForApplication(value);
}

// The agent may be null; methods that run without one test for it. The handlers are in place
// before StartServer can call Listen, so no connection is missed.
TScreenPopAPIServer::TScreenPopAPIServer(int32_t maxConnections, TICDAgent* agent, uint16_t port)
    : FAgent(agent), FTransport(std::make_unique<TScreenPopServer>(maxConnections, port)) {
    FTransport->OnErrorEvent = [this](const QString& text) { Error(text); };
    FTransport->OnDebugEvent = [this](const QString& text) {
        if (OnCommsDebugEvent) OnCommsDebugEvent(text);
    };
    FTransport->OnClientConnectEvent = [this](TClientConnection* c) { ClientConnectEvent(c); };
    FTransport->OnClientDisconnectEvent = [this](TClientConnection* c) { ClientDisconnectEvent(c); };
    FTransport->OnClientMessageEvent = [this](const TSPAPIMsgHeader& h, const QString& b,
                                              TClientConnection* c) { ClientMessageEvent(h, b, c); };
}

TScreenPopAPIServer::~TScreenPopAPIServer() {
    // The transport's threads end before the records they reach are freed.
    if (FTransport->ServerActive()) FTransport->Terminate();
    // Done here rather than left to member destruction, which follows declaration order in
    // reverse. Messages still queued to this object are discarded by Qt when the QObject goes.
    FTransport.reset();
}

// True when this very call brought the transport up; a call while it is already active returns
// false. The status is read back from the transport and raised in either case.
bool TScreenPopAPIServer::StartServer() {
    bool ok = false;
    if (!FTransport->ServerActive()) ok = FTransport->Listen();
    {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        FStatus.Active = FTransport->ServerActive();
    }
    RaiseStatus();
    Debug(ok ? QStringLiteral("\"TScreenPopAPIServer.StartServer\",\"Screen Pop Server started\"")
             : QStringLiteral("\"TScreenPopAPIServer.StartServer\",\"Screen Pop Server failed to start\""));
    return ok;
}

// Terminate is called without FLock, because ClientDisconnectEvent takes that lock on a transport
// thread. Returns false when the server was not active.
bool TScreenPopAPIServer::StopServer() {
    bool ok = false;
    if (FTransport->ServerActive()) ok = FTransport->Terminate();
    {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        FStatus.Active = FTransport->ServerActive();
    }
    RaiseStatus();
    Debug(ok ? QStringLiteral("\"TScreenPopAPIServer.StopServer\",\"Screen Pop Server stopped\"")
             : QStringLiteral("\"TScreenPopAPIServer.StopServer\",\"Screen Pop Server failed to stop\""));
    return ok;
}

// ---- transport threads ----

void TScreenPopAPIServer::ClientConnectEvent(TClientConnection* client) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // Creates the record with an empty application name. Until registration fills it in,
    // ProcessRequest answers this client with spfInvalidSession.
    FClients[client->Id()].Node = client;
}

void TScreenPopAPIServer::ClientDisconnectEvent(TClientConnection* client) {
    {
        // Once this returns the connection may be freed: nothing may reach it through the list after.
        std::lock_guard<std::recursive_mutex> guard(FLock);
        const auto it = FClients.find(client->Id());
        if (it == FClients.end()) return;
        // Empty for a client that never registered, so none of the counters changes for it.
        const QString app = it->second.Info.Application();
        if (app == QLatin1String("C2D"))
            --FStatus.C2DCount;
        else if (app == QLatin1String("DSKMAN"))
            --FStatus.DskManCount;
        else if (app == QLatin1String("SCREENPOP"))
            --FStatus.ScreenPopCount;
        FClients.erase(it);
    }
    // Queued so that the status handler runs on the owner thread and outside the lock.
    QMetaObject::invokeMethod(
        this, [this] { RaiseStatus(); }, Qt::QueuedConnection);
}

void TScreenPopAPIServer::ClientMessageEvent(const TSPAPIMsgHeader& header, const QString& body,
                                             TClientConnection* client) {
    // The id travels with the message instead of the pointer, since the connection may be freed
    // before the owner thread gets to it. Header and body are captured by value for the same
    // reason.
    const uint64_t id = client->Id();
    QMetaObject::invokeMethod(
        this, [this, id, header, body] { HandleMessage(id, header, body); }, Qt::QueuedConnection);
}

// ---- owner thread ----

void TScreenPopAPIServer::HandleMessage(uint64_t connectionId, const TSPAPIMsgHeader& header,
                                        const QString& body) {
    // This runs from Qt's event loop, which exceptions must not pass through. A type outside 10 to
    // 29, such as 30, is logged and gets no reply.
    try {
        if (header.MsgType == SPAPI_REGISTRATION) {
            ProcessRegistration(connectionId, header.InvokeID, body);
        } else if (header.MsgType >= SPAPI_MAKECALL && header.MsgType <= SPAPI_CONFERENCECALL) {
            ProcessRequest(connectionId, header, body);
        } else {
            Debug(QStringLiteral("\"TScreenPopAPIServer.ClientMessageEvent\",\"Unknown message type:") +
                  QString::number(header.MsgType) + QLatin1Char('"'));
        }
    } catch (...) {
        Error(QStringLiteral("\"TScreenPopAPIServer.ClientMessageEvent\",\"Err:") + CaughtExceptionText() +
              QLatin1Char('"'));
    }
}

// Registers a connection once. A refused client stays connected and unregistered, so it may try
// again with another name.
void TScreenPopAPIServer::ProcessRegistration(uint64_t connectionId, int32_t invokeId, const QString& body) {
    QString application;
    {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        FXML.SetXMLString(body);
        application = FXML.GetString(QStringLiteral("Application"));
        // SendFailure and SendRegistration build their replies in this same document.
        FXML.Clear();
        const auto it = FClients.find(connectionId);
        if (it == FClients.end()) return; // gone before its request was handled
        // Tested before the name, so a registered client gets failure 22 whatever name it sends
        // the second time.
        if (!it->second.Info.Application().isEmpty()) {
            SendFailure(spfAlreadyRegistered, -1, connectionId, invokeId,
                        SPAPIFailureText(spfAlreadyRegistered));
            return;
        }
        if (!SPAPIIsKnownApplication(application)) {
            SendFailure(spfInsufficientPrivileges, -1, connectionId, invokeId,
                        SPAPIFailureText(spfInsufficientPrivileges));
            return;
        }
        // Must come before SendRegistration: DecideSessionState reads the name from the record and
        // would report INACTIVE without it.
        it->second.Info.SetApplication(application);
        const QString app = it->second.Info.Application();
        // The last branch stands for SCREENPOP, as the name has already been found to be one of
        // the three. ClientDisconnectEvent takes back the same counter.
        if (app == QLatin1String("C2D"))
            ++FStatus.C2DCount;
        else if (app == QLatin1String("DSKMAN"))
            ++FStatus.DskManCount;
        else
            ++FStatus.ScreenPopCount;
        SendRegistration(invokeId, connectionId);
        // Comes after the reply, so the client learns its session state first.
        ProcessCurrentConfiguration(connectionId);
    }
    // Raised after the lock is released, so the handler does not run under it.
    RaiseStatus();
}

// The first failing check decides the reply: session, then elements, then permission. A registered
// client that sends a malformed request without the right to make it therefore gets the element's
// code, not spfInsufficientPrivileges.
void TScreenPopAPIServer::ProcessRequest(uint64_t connectionId, const TSPAPIMsgHeader& header,
                                         const QString& body) {
    TSPAPIRequestValues values;
    TSPAPIClientInfo info;
    {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        const auto it = FClients.find(connectionId);
        if (it == FClients.end()) return;
        // Copied together with the values so that the lock is free before the agent is called.
        info = it->second.Info;
        values = SPAPIReadRequest(FXML, body);
    }
    const int32_t invokeId = header.InvokeID;
    const int16_t type = header.MsgType;
    TSPAPIFailureCode code = spfNone;
    if (info.Application().isEmpty())
        code = spfInvalidSession;
    else if (info.SessionStatus == ssInActive)
        code = spfSessionInactive;
    else if (info.SessionStatus == ssSuspended && SPAPIRequestNeedsDevice(type))
        code = spfSessionSuspended;
    if (code == spfNone) code = SPAPICheckRequest(type, values);
    TSPAPIPermission permission = pmMakeCall;
    if (code == spfNone && (!SPAPIRequestPermission(type, permission) || !info.Has(permission)))
        code = spfInsufficientPrivileges;
    if (code != spfNone) {
        SendFailure(code, -1, connectionId, invokeId, SPAPIFailureText(code));
        return;
    }
    CarryOut(connectionId, invokeId, type, values);
}

// The first obstacle found gives the state and the reason; an active session leaves the reason
// empty. A device out of service suspends, the other obstacles make the session inactive. The
// caller must hold FLock, because FOwnDevice is read without taking it.
TSPAPISessionStatus TScreenPopAPIServer::DecideSessionState(const TSPAPIClientInfo& info,
                                                            QString& reason) const {
    if (!FAgent) {
        reason = QStringLiteral("No agent interface");
        return ssInActive;
    }
    if (!FAgent->Connected()) {
        reason = QStringLiteral("Agent interface not connected");
        return ssInActive;
    }
    if (!FAgent->LoggedIn()) {
        reason = QStringLiteral("Agent interface not logged in");
        return ssInActive;
    }
    if (!FOwnDevice.InService) {
        reason = QStringLiteral("Agent device out of service");
        return ssSuspended;
    }
    if (SPAPIIsKnownApplication(info.Application())) return ssActive;
    reason = QStringLiteral("Invalid application identification");
    return ssInActive;
}

// Answers a registration and also tells a client of a changed state, then with invoke id 0. The
// state is decided anew and stored before it is sent, so later requests are judged by what the
// client was told.
void TScreenPopAPIServer::SendRegistration(int32_t invokeId, uint64_t connectionId) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const auto it = FClients.find(connectionId);
    if (it == FClients.end()) return;
    QString reason;
    const TSPAPISessionStatus state = DecideSessionState(it->second.Info, reason);
    it->second.Info.SessionStatus = state;
    if (!reason.isEmpty())
        Debug(QStringLiteral("\"TScreenPopAPIServer.SendRegistration\",\"") + reason + QLatin1Char('"'));
    FXML.Clear();
    FXML.SetRootAttribute(QStringLiteral("Event"), QStringLiteral("Registration"));
    FXML.AddElement(QStringLiteral("State"), state == ssActive      ? QStringLiteral("ACTIVE")
                                             : state == ssSuspended ? QStringLiteral("SUSPENDED")
                                                                    : QStringLiteral("INACTIVE"));
    const QString body = FXML.XMLString();
    FXML.Clear();
    SendTo(connectionId, invokeId, SPAPI_REGISTRATION, body, SPAPI_KIND_REPLY);
    Debug(QStringLiteral("\"TScreenPopAPIServer.SendRegistration\",\"Client:") +
          SPAPIClientName(it->second.Node) + QStringLiteral("\",\"Client Message:") + body +
          QLatin1Char('"'));
}

// The sub-code is -1 unless the agent gave a reason. A request the agent did not accept yields
// Code 18 and SubCode -1. Nothing is built or logged for a client that has gone.
void TScreenPopAPIServer::SendFailure(int32_t code, int32_t subCode, uint64_t connectionId, int32_t invokeId,
                                      const QString& text) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const auto it = FClients.find(connectionId);
    if (it == FClients.end()) return;
    FXML.Clear();
    FXML.SetRootAttribute(QStringLiteral("Event"), QStringLiteral("Failure"));
    FXML.AddElement(QStringLiteral("Code"), QString::number(code));
    FXML.AddElement(QStringLiteral("SubCode"), QString::number(subCode));
    FXML.AddElement(QStringLiteral("Error"), text);
    const QString body = FXML.XMLString();
    FXML.Clear();
    SendTo(connectionId, invokeId, SPAPI_FAILURE, body, SPAPI_KIND_REPLY);
    Debug(QStringLiteral("\"TScreenPopAPIServer.SendFailure\",\"Client:") + SPAPIClientName(it->second.Node) +
          QStringLiteral("\",\"Client Message:") + body + QLatin1Char('"'));
}

// A confirmation has no body; the request's own type and invoke id identify it. HoldCall, for
// example, is confirmed with type 14 and kind 2.
void TScreenPopAPIServer::SendConfirmation(int16_t requestType, int32_t invokeId, uint64_t connectionId) {
    SendTo(connectionId, invokeId, requestType, QString(), SPAPI_KIND_REPLY);
}

bool TScreenPopAPIServer::SendTo(uint64_t connectionId, int32_t invokeId, int16_t type, const QString& body,
                                 int16_t kind) {
    // Held during the send as well: ClientDisconnectEvent needs this lock, so the connection
    // cannot be removed and freed while its pointer is in use.
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const auto it = FClients.find(connectionId);
    if (it == FClients.end()) return false;
    return FTransport->ServerSendClientMsg(invokeId, type, it->second.Node, body, kind);
}

// Takes the agent's immediate result. Success means no more than that the operation was accepted:
// the client hears nothing until ProcessEventSettled. Anything else is answered at once with
// spfConnectionError.
void TScreenPopAPIServer::Settle(uint64_t connectionId, int32_t invokeId, int16_t type,
                                 const QString& handler, const QString& call, int32_t result,
                                 int32_t agentInvokeId, std::unique_ptr<TSAPICallRequestInfo> info) {
    QString resultName;
    switch (result) {
    case 0:
        resultName = QStringLiteral("ICDRC_SUCCESS");
        break;
    case 1:
        resultName = QStringLiteral("ICDRC_FAILURE");
        break;
    case 2:
        resultName = QStringLiteral("ICDRC_NOSERVER");
        break;
    case 4:
        resultName = QStringLiteral("ICDRC_LOGIN");
        break;
    default:
        // Results without a name keep their number in the log: 3 reads "Unknown(3)".
        resultName = QStringLiteral("Unknown(") + QString::number(result) + QLatin1Char(')');
    }
    Debug(QStringLiteral("\"TScreenPopAPIServer.") + handler + QStringLiteral("\",\"") + call +
          QStringLiteral("=") + resultName + QStringLiteral("\",\"Invoke: ") + QString::number(invokeId) +
          QLatin1Char('"'));
    if (result != 0) {
        SendFailure(spfConnectionError, -1, connectionId, invokeId, SPAPIFailureText(spfConnectionError));
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // An entry still held under the same agent invoke id is overwritten.
    TSPAPIInvoke& entry = FPending[agentInvokeId];
    entry.AgentInvokeID = agentInvokeId;
    entry.ClientInvokeID = invokeId;
    entry.RequestType = type;
    entry.ConnectionID = connectionId;
    entry.CallRequestInfo = std::move(info);
}

// Call this while the agent still holds the event being settled, since the invoke id and the
// reason code are read from it. FAgent must not be null.
void TScreenPopAPIServer::ProcessEventSettled(bool confirmed) {
    TSPAPIInvoke entry;
    {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        const auto it = FPending.find(FAgent->InvokeIdentifier());
        // The agent's event does not belong to a request of this server, or it has been settled
        // already.
        if (it == FPending.end()) return;
        // Taken out before the reply, so a second event for the same id finds nothing and the
        // client is answered once.
        entry = std::move(it->second);
        FPending.erase(it);
    }
    // A client that has gone gets nothing: SendTo finds no connection for it.
    if (confirmed)
        SendConfirmation(entry.RequestType, entry.ClientInvokeID, entry.ConnectionID);
    else
        SendFailure(spfServerFailure, FAgent->ReasonCode(), entry.ConnectionID, entry.ClientInvokeID,
                    SPAPIFailureText(spfServerFailure));
}

// Tells whether an agent invoke id is still awaiting its answer here; false again once
// ProcessEventSettled has removed the entry.
bool TScreenPopAPIServer::FindInvokeID(int32_t agentInvokeId) const {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FPending.count(agentInvokeId) != 0;
}

void TScreenPopAPIServer::SetOwnDeviceInService(bool value) {
    std::vector<uint64_t> ids;
    {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        FOwnDevice.InService = value;
        // Clients whose state no longer agrees with the device hear of it without asking.
        for (const auto& [id, client] : FClients) {
            // An unregistered client has not been told a state yet.
            if (client.Info.Application().isEmpty()) continue;
            QString reason;
            // If the device goes out of service, an ACTIVE client now decides as SUSPENDED and is
            // listed. Without a connected agent the decision stays INACTIVE and nothing is sent.
            // The reason is dropped here; SendRegistration works it out again and logs it.
            if (DecideSessionState(client.Info, reason) != client.Info.SessionStatus) ids.push_back(id);
        }
    }
    // Ids are kept rather than iterators, because a client may leave once the lock is released;
    // SendRegistration looks each one up again.
    for (const uint64_t id : ids)
        SendRegistration(0, id);
}

bool TScreenPopAPIServer::OwnDeviceInService() const {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FOwnDevice.InService;
}

// Follows one call at a time. Call 7 with status 2 becomes current, and call 9 with status 10
// replaces it. Status 5 for call 7 is then ignored, and status 6 for call 9 leaves no current
// call: call 7 does not come back by itself.
void TScreenPopAPIServer::UpdateCurrentCall(const QString& callId, int32_t instance, int32_t status) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (status == 2 || status == 3 || status == 10) {
        FHasCurrentCall = true;
        FCurrentCall = TSPAPICurrentCall{callId, instance, status};
    } else if ((status == 5 || status == 6) && FHasCurrentCall && FCurrentCall.CallID == callId) {
        FHasCurrentCall = false;
        FCurrentCall = {};
    } else if (FHasCurrentCall && FCurrentCall.CallID == callId) {
        // Another status changes the current call's details but never makes a different call
        // current.
        FCurrentCall.Instance = instance;
        FCurrentCall.Status = status;
    }
}

// Leaves the argument untouched and returns false when there is no current call.
bool TScreenPopAPIServer::CurrentCall(TSPAPICurrentCall& call) const {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (FHasCurrentCall) call = FCurrentCall;
    return FHasCurrentCall;
}

TSPAPIServerStatus TScreenPopAPIServer::Status() const {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FStatus;
}

int32_t TScreenPopAPIServer::PendingCount() const {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return int32_t(FPending.size());
}

// Also true for a connection that has not registered, whose application name is empty. For an
// unknown id the argument is left as it was.
bool TScreenPopAPIServer::ClientSession(uint64_t connectionId, TSPAPIClientInfo& info) const {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const auto it = FClients.find(connectionId);
    if (it == FClients.end()) return false;
    info = it->second.Info;
    return true;
}

void TScreenPopAPIServer::RaiseStatus() {
    if (!OnStatusChangeEvent) return;
    // Status returns a copy and has released its lock before the handler is entered.
    OnStatusChangeEvent(Status());
}

// Masked because message bodies are logged through here. SendFailure and SendRegistration call it
// with FLock held, so a handler must not wait for another thread that needs the lock.
void TScreenPopAPIServer::Debug(const QString& text) {
    if (OnDebugEvent) OnDebugEvent(SPAPIMaskBody(text));
}

// The transport's errors arrive here too and are masked in the same way.
void TScreenPopAPIServer::Error(const QString& text) {
    if (OnErrorEvent) OnErrorEvent(SPAPIMaskBody(text));
}
