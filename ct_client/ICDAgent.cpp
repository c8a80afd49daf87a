/*
 * Joins an IP client, a table of record handlers and several request helpers into one agent.
 * Received bytes go from the client to FWalk, whose rows lead by record type to handlers; these
 * typically store the invoke id, event type and event object in the agent and then raise an agent
 * event, so the fields have to be set before the raise. Connection changes reset the handshake,
 * clear the session when the link ends, and start a new handshake when one was asked for. Agents
 * share one crypto environment, while its single debug hook belongs to one agent at a time.
 */
#include "ct_client/ICDAgent.h"

#include "core/CryptoEnv.h"
#include "ct_client/ConfigurationRequest.h"
#include "ct_client/DirectoryRequestRecords.h"
#include "ct_client/HandshakeRecords.h"
#include "ct_client/ICDCallControlRequests.h"
#include "ct_client/ICDDirectoryRequests.h"
#include "ct_client/ICDHandshake.h"
#include "ct_client/ICDLoginExchange.h"
#include "ct_client/ICDStateRequests.h"
#include "ct_client/LoginRecords.h"
#include "ct_client/ReplyRecords.h"
#include "ct_client/StateEventRecords.h"

#include <QTimer>

#include <atomic>
#include <exception>

namespace {

// The crypto environment is one per process while agents come and go (the connection test makes a second,
// short-lived one): it is shared, and the agent whose debug sink it carries is remembered so that another
// agent never clears it.
struct TSharedCrypto {
    // Weak, so the environment ends with the last agent that holds it, and a later agent makes a
    // fresh one.
    std::weak_ptr<TCryptoEnvironment> Environment;
    // Serves only for comparison with this and is never dereferenced.
    const TICDAgent* SinkOwner = nullptr;
};

// Built on first use, so it does not depend on the order in which static objects of different
// sources are initialised.
TSharedCrypto& SharedCrypto() {
    static TSharedCrypto shared;
    return shared;
}

// Tries the environment shared by living agents, then a global one made elsewhere, and only then
// makes its own. The global one is wrapped with a deleter that does nothing and is not recorded in
// Environment, so each agent wraps it anew and none destroys it.
std::shared_ptr<TCryptoEnvironment> AcquireCryptoEnvironment() {
    TSharedCrypto& shared = SharedCrypto();
    if (auto environment = shared.Environment.lock()) return environment;
    // An environment made outside the agents is used as it is and left to its maker.
    if (G_CryptoEnvironment)
        return std::shared_ptr<TCryptoEnvironment>(G_CryptoEnvironment, [](TCryptoEnvironment*) {});
    auto environment = std::make_shared<TCryptoEnvironment>();
    // Only a weak reference stays here; the returned pointer keeps the environment alive.
    shared.Environment = environment;
    return environment;
}

std::atomic<int> CryptoLoadDelayMs{500};

QString Quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Empty for a value not listed, which ClientErrorEvent takes as a sign to append no name.
QString ErrorEventName(TErrorEvent errorEvent) {
    switch (errorEvent) {
    case eeGeneral:
        return QStringLiteral("eeGeneral");
    case eeSend:
        return QStringLiteral("eeSend");
    case eeReceive:
        return QStringLiteral("eeReceive");
    case eeConnect:
        return QStringLiteral("eeConnect");
    case eeDisconnect:
        return QStringLiteral("eeDisconnect");
    case eeAccept:
        return QStringLiteral("eeAccept");
    default:
        return {};
    }
}

} // namespace

// ---- sent table ----

std::span<const TSentRow> TICDAgent::SentTable() {
    return TICDRequestSender::SentTable();
}

const TSentRow* TICDAgent::SentRow(uint16_t type) {
    return TICDRequestSender::SentRow(type);
}

// ---- creation ----

int TICDAgent::CryptoLoadDelay() {
    return CryptoLoadDelayMs.load();
}

// Counts for agents created afterwards: the constructor reads the delay once, and a timer already
// started keeps its time.
void TICDAgent::SetCryptoLoadDelay(int milliseconds) {
    CryptoLoadDelayMs.store(milliseconds);
}

TICDAgent::TICDAgent(QObject* owner, bool handShake, bool dataIntegrityCheck, TICDAgentEvent onICDAgentEvent,
                     TDebugEvent onDebugEvent, TDebugEvent onErrorEvent)
    : QObject(owner), FOnICDAgentEvent(std::move(onICDAgentEvent)), FOnDebugEvent(std::move(onDebugEvent)),
      FOnErrorEvent(std::move(onErrorEvent)), FHandShake(handShake) {
    // FSecure has to exist before FLogin, which is given the object itself. FCrypto is still null
    // at that point and is filled further down.
    FSecure = std::make_unique<TICDHandshake>();
    FLogin = std::make_unique<TICDLoginExchange>(FSender, static_cast<const IICDRecordLink&>(*this), FCrypto,
                                                 *FSecure);
    FCallControl =
        std::make_unique<TICDCallControlRequests>(FSender, static_cast<const TICDOperatorProperties&>(*this));
    FDirectory = std::make_unique<TICDDirectoryRequests>(FSender);
    FState = std::make_unique<TICDStateRequests>(FSender, static_cast<const TICDOperatorProperties&>(*this),
                                                 static_cast<IICDStateHost&>(*this));
    FIdle = std::make_unique<TICDIdleTimer>(static_cast<IICDIdleHost&>(*this));

    FClient = std::make_unique<TGenericIPClient>(dataIntegrityCheck);
    // The client's callbacks capture this, which is why the destructor unhooks them before it lets
    // the client go.
    FClient->OnErrorEvent = [this](TGenericIPClient* sender, TErrorEvent e) { ClientErrorEvent(sender, e); };
    FClient->OnWarningEvent = [this](TGenericIPClient* sender, TWarningEvent w) {
        ClientWarningEvent(sender, w);
    };
    FClient->OnConnectionInfoEvent = [this](TGenericIPClient* sender, TConnectionInfo info) {
        ClientConnectionEvent(sender, info);
    };
    FClient->OnReceiveEvent = [this](TGenericIPClient* sender, const void* data, uint32_t size) {
        ClientReceiveEvent(sender, data, size);
    };
    FClient->SetConnectionType(cctNonBlocking);
    // Writing and reading use the same four-byte DWORD message format; a change to one direction
    // alone would make the two differ.
    FClient->SetWriteMessageFormatType(mftDWORD);
    FClient->SetWriteMessageFormatSize(4);
    FClient->SetReadMessageFormatType(mftDWORD);
    FClient->SetReadMessageFormatSize(4);

    // Has to come before BindDebugSinks and LoadCryptoLibrary, since both skip a null FCrypto.
    FCrypto = AcquireCryptoEnvironment();

    // Debug and Error look up the owner's sink at each call, so a sink assigned later also
    // receives the walk's lines without a new hook.
    FWalk.OnDebug = [this](const QString& text) { Debug(text); };
    FWalk.OnError = [this](const QString& text) { Error(text); };
    BuildRecordTable();

    // Bound before the library is loaded, so that a sink given to the constructor already sees the
    // loading lines.
    BindDebugSinks();
    // The delayed load names this agent as the timer's context object, so Qt drops the call if the
    // agent is destroyed first. It needs a running event loop in the agent's thread.
    if (FOnDebugEvent) {
        LoadCryptoLibrary();
    } else {
        // Later, so that an owner that assigns its sinks after creation sees the library's lines.
        QTimer::singleShot(CryptoLoadDelay(), this, [this] { LoadCryptoLibrary(); });
    }
}

TICDAgent::~TICDAgent() {
    FIdle.reset(); // no tick while the rest goes
    // Disconnect may still report a connection change; the owner is no longer told of it.
    FOnICDAgentEvent = nullptr;
    if (FClient) {
        // An exception that left the destructor would end the process.
        try {
            FClient->Disconnect();
        } catch (...) {
        }
        // Emptied before the client is destroyed, so that its own teardown cannot call into an
        // agent that is half gone.
        FClient->OnErrorEvent = nullptr;
        FClient->OnWarningEvent = nullptr;
        FClient->OnConnectionInfoEvent = nullptr;
        FClient->OnReceiveEvent = nullptr;
        FClient->OnCommsDebugEvent = nullptr;
        FClient.reset();
    }
    // The hook captures this agent, so it must not outlive it. If another agent has taken the hook
    // over in the meantime, it is left alone.
    if (SharedCrypto().SinkOwner == this) {
        if (FCrypto) FCrypto->OnDebug = nullptr;
        SharedCrypto().SinkOwner = nullptr;
    }
    FCrypto.reset();
}

// A failed load ends as a line to the error sink and leaves the agent running. Nothing may escape,
// as this also runs from the timer, where no caller could catch it.
void TICDAgent::LoadCryptoLibrary() {
    try {
        if (FCrypto) FCrypto->LoadCryptoLibrary();
    } catch (const std::exception& e) {
        Error(QStringLiteral("\"LoadCryptoLibrary:\",\"E:") + ExceptionMessage(e) + QLatin1Char('"'));
    } catch (...) {
    }
}

// An empty event is allowed and unhooks the client and, if this agent holds it, the crypto
// environment.
void TICDAgent::SetOnDebugEvent(TDebugEvent event) {
    FOnDebugEvent = std::move(event);
    BindDebugSinks();
}

// Brings both hooks into line with FOnDebugEvent; called again whenever that changes.
void TICDAgent::BindDebugSinks() {
    if (FClient) {
        if (FOnDebugEvent)
            FClient->OnCommsDebugEvent = [this](TGenericIPClient*, const QString& text) { Debug(text); };
        else
            FClient->OnCommsDebugEvent = nullptr;
    }
    // The environment has room for one hook, so the agent that binds last holds it. An agent
    // without a sink clears only its own: if A has bound its sink and a short-lived agent B comes
    // without one, B leaves A's hook in place.
    if (FCrypto) {
        if (FOnDebugEvent) {
            FCrypto->OnDebug = [this](TCryptoEnvironment*, const QString& text) { Debug(text); };
            SharedCrypto().SinkOwner = this;
        } else if (SharedCrypto().SinkOwner == this) {
            FCrypto->OnDebug = nullptr;
            SharedCrypto().SinkOwner = nullptr;
        }
    }
}

// ---- record table ----

void TICDAgent::BuildRecordTable() {
    // A row names the record type, the status it is for, the handler and, for many rows, texts
    // that name it. Keep-alives arrive with status 0 or 1, so this row takes any status and
    // KeepAliveEvent tells them apart.
    FWalk.SetRow(
        RecordRow<THeaderRecord>(256, ICD_ANY_STATUS, [this](TRecordContext& r) { KeepAliveEvent(r); }));
    FWalk.SetRow(RecordRow<TServerInformationRecord>(
        20, 2, [this](TRecordContext& r) { IICDProcessServerInformationEvent(r); }, QStringLiteral("SIE"),
        QStringLiteral("IICDProcessServerInformationEvent")));
    // Replies
    FWalk.SetRow(RecordRow<TConfirmationRecord>(
        1, 1, [this](TRecordContext& r) { IICDProcessConfirmationEvent(r); }, QStringLiteral("CE")));
    FWalk.SetRow(RecordRow<TFailureRecord>(
        2, 1, [this](TRecordContext& r) { IICDProcessFailureEvent(r); }, QStringLiteral("FE")));
    // Secure handshake; its handlers swallow their own exceptions.
    FWalk.SetRow(RecordRow<TServerHelloRecord>(692, ICD_ANY_STATUS,
                                               [this](TRecordContext& r) { ServerHelloEvent(r); }));
    // The record has the full size of a key exchange, but its layout reads the header alone.
    FWalk.SetRow(RecordRow<TKeyExchangeCompletedRecord>(
        694, 1, [this](TRecordContext& r) { IICDProcessKeyExchangeCompletedEvent(r); }));
    FWalk.SetRow(RecordRow<TServerFinishRecord>(696, 1, [this](TRecordContext& r) { ServerFinishEvent(r); }));
    FWalk.SetRow(RecordRow<TReplyDataRecord>(
        122, ICD_ANY_STATUS, [this](TRecordContext& r) { IICDProcessReplyDataEvent(r); },
        QStringLiteral("RDE")));
    FWalk.SetRow(RecordRow<TOnlineConfirmationRecord>(
        33, ICD_ANY_STATUS, [this](TRecordContext& r) { IICDProcessOnlineConfirmationEvent(r); },
        QStringLiteral("OLCE")));
    // State events, record changes, failover and messages.
    FWalk.SetRow(RecordRow<TAgentQueueInfoRecord>(
        7, 2, [this](TRecordContext& r) { IICDProcessAgentQueueInfoEvent(r); }, QStringLiteral("AQIE")));
    FWalk.SetRow(RecordRow<TQueueInfoRecord>(
        8, 2, [this](TRecordContext& r) { IICDProcessQueueInfoEvent(r); }, QStringLiteral("QIE")));
    FWalk.SetRow(RecordRow<TAgentInfoRecord>(
        9, 2, [this](TRecordContext& r) { IICDProcessAgentInfoEvent(r); }, QStringLiteral("AIE")));
    FWalk.SetRow(RecordRow<TColleagueInfoRecord>(
        10, 2, [this](TRecordContext& r) { IICDProcessColleagueInfoEvent(r); }, QStringLiteral("ACIE")));
    FWalk.SetRow(RecordRow<TColleagueQueueInfoRecord>(
        11, 2, [this](TRecordContext& r) { IICDProcessColleagueQueueInfoEvent(r); },
        QStringLiteral("ACQIE")));
    FWalk.SetRow(RecordRow<TAgentStatusRecord>(
        14, 2, [this](TRecordContext& r) { IICDProcessAgentStatusEvent(r); }, QStringLiteral("ASE")));
    FWalk.SetRow(RecordRow<TNotReadyReasonRecord>(
        18, 2, [this](TRecordContext& r) { IICDProcessNotReadyReasonCodeEvent(r); },
        QStringLiteral("NRRCE")));
    FWalk.SetRow(
        RecordRow<TEchoReplyRecord>(19, 2, [this](TRecordContext& r) { IICDProcessEchoReplyEvent(r); }));
    FWalk.SetRow(RecordRow<TAgentForwardingRecord>(
        24, 2, [this](TRecordContext& r) { IICDProcessAgentForwardingInfoEvent(r); },
        QStringLiteral("AFIE")));
    FWalk.SetRow(RecordRow<TUserTextMessageRecord>(
        26, 2, [this](TRecordContext& r) { IICDProcessUserTextMsgInfo(r); }, QStringLiteral("UTMIE")));
    FWalk.SetRow(RecordRow<TWallboardQueueRecord>(
        90, 2, [this](TRecordContext& r) { IICDProcessWallboardInfoEvent(r); }, QStringLiteral("AWIE")));
    FWalk.SetRow(RecordRow<TRecordChangeRecord>(
        233, ICD_ANY_STATUS, [this](TRecordContext& r) { IICDProcessRecordChangeEvent(r); }));
    FWalk.SetRow(RecordRow<TFailoverRecord>(
        657, 2, [this](TRecordContext& r) { FailoverEvent(r); }, QStringLiteral("FailoverEvent")));
    // Dial plan answers.
    FWalk.SetRow(RecordRow<TDialPlanRecord>(
        642, 1, [this](TRecordContext& r) { CheckOrigin(r); }, QStringLiteral("CheckOrigin")));
    // Both directions of the dial plan share one layout and one handler.
    FWalk.SetRow(RecordRow<TDialPlanRecord>(
        643, 1, [this](TRecordContext& r) { CheckOrigin(r); }, QStringLiteral("CheckOrigin")));
    // Call information and device snapshots.
    FWalk.SetRow(RecordRow<TAgentCallInfoRecord>(
        17, 2, [this](TRecordContext& r) { CallInformationEvent(r, false); }, QStringLiteral("ACIE"),
        QStringLiteral("IICDProcessAgentCallInfo")));
    // Differs from row 17 in its layout and in the flag passed to the common handler. The short
    // text "ACIE" also stands on row 10, so it does not identify a record type by itself; the long
    // names do.
    FWalk.SetRow(RecordRow<TSiblingCallInfoRecord>(
        658, 2, [this](TRecordContext& r) { CallInformationEvent(r, true); }, QStringLiteral("ACIE"),
        QStringLiteral("IICDProcessAgentSiblingCallInfo")));
    FWalk.SetRow(RecordRow<TDeviceCallSnapshotRecord>(
        92, 2, [this](TRecordContext& r) { IICDProcessDeviceCallSnapshotInfo(r); }, QStringLiteral("DCSIE")));
    FWalk.SetRow(RecordRow<TDeviceSnapshotRecord>(
        93, 2, [this](TRecordContext& r) { IICDProcessDeviceSnapshotInfo(r); }, QStringLiteral("DSIE")));
    // Login, logout, password change and expiry.
    FWalk.SetRow(RecordRow<TLoginReplyRecord>(
        3, 2, [this](TRecordContext& r) { IICDProcessLoginEvent(r); }, QStringLiteral("LIE")));
    // A logout has the same layout as a login reply, only the handler differs.
    FWalk.SetRow(RecordRow<TLoginReplyRecord>(
        4, 2, [this](TRecordContext& r) { IICDProcessLogoutEvent(r); }, QStringLiteral("LOE")));
    FWalk.SetRow(RecordRow<TPasswordChangeReplyRecord>(
        5, 2, [this](TRecordContext& r) { IICDProcessPasswordChangeEvent(r); }, {},
        QStringLiteral("IICDProcessPasswordChangeEvent")));
    FWalk.SetRow(RecordRow<TPasswordExpiryRecord>(
        697, 2, [this](TRecordContext& r) { IICDProcessPasswordExpiryEvent(r); }, QStringLiteral("ASE")));
    // Header-only markers: configuration start and end, broadcasts.
    const struct {
        // An event type is unique only together with its agent event: types 62 and 81 both carry
        // ICDCTE_CONFIGURATION_END, but 62 is raised as aeConfiguration and 81 as aeBroadcast.
        uint16_t Type;
        TICDAgentEventCode AgentEvent;
        int32_t EventType;
    } markers[] = {
        {61, aeConfiguration, ICDCTE_CONFIGURATION_START},
        {62, aeConfiguration, ICDCTE_CONFIGURATION_END},
        {79, aeBroadcast, 102},
        {80, aeBroadcast, 103},
        {81, aeBroadcast, ICDCTE_CONFIGURATION_END},
    };
    // The row is captured by value, because the array is gone by the time a record arrives.
    for (const auto& m : markers)
        FWalk.SetRow(RecordRow<THeaderRecord>(m.Type, ICD_ANY_STATUS, [this, m](TRecordContext& r) {
            MarkerEvent(r, m.AgentEvent, m.EventType);
        }));
    BuildConfigurationRows();
}

void TICDAgent::ClientReceiveEvent(TGenericIPClient*, const void* data, uint32_t size) {
    // Asked first so that the text is built only when it is wanted.
    if (DebugOn())
        Debug(QStringLiteral("\"KDICDAGT\",\"ClientReceiveEvent\",\"") + QString::number(size) +
              QLatin1Char('"'));
    FWalk.Walk(static_cast<const uint8_t*>(data), size);
}

// Answers the server's keep-alives and reports replies to the agent's own. A record with id 7 and
// status 0 is sent back with id 7 and status 1 and raises nothing; one with id 7 and status 1 sets
// FInvokeIdentifier to 7 and raises aeKeepAlive. Any other status is ignored.
void TICDAgent::KeepAliveEvent(TRecordContext& record) {
    THeaderRecord keepAlive;
    ReadRecord(record, keepAlive);
    const QString id = QString::number(keepAlive.Header.InvokeId);
    if (keepAlive.Header.Status == 0) {
        if (DebugOn()) Debug(QStringLiteral("\"KeepAlive\",\"esRequest\",\"KID:") + id + QLatin1Char('"'));
        // The server's own keep-alive goes back at once as its reply: same id, status 1.
        keepAlive.Header.Status = 1;
        // Sent as bytes and not through SendRequest, so the header goes out with the id that came
        // in.
        SendRecordBytes(WriteRecord(keepAlive));
    } else if (keepAlive.Header.Status == 1) {
        if (DebugOn()) Debug(QStringLiteral("\"KeepAlive\",\"esReply\",\"KID:") + id + QLatin1Char('"'));
        FInvokeIdentifier = int32_t(keepAlive.Header.InvokeId);
        RaiseAgentEvent(aeKeepAlive);
    }
}

void TICDAgent::MarkerEvent(TRecordContext& record, TICDAgentEventCode agentEvent, int32_t eventType) {
    FInvokeIdentifier = int32_t(record.Header.InvokeId);
    // A marker has no data; null keeps the object of an earlier event from being taken for its
    // own.
    FEventObject = nullptr;
    FEventType = eventType;
    RaiseAgentEvent(agentEvent);
}

void TICDAgent::IICDProcessServerInformationEvent(TRecordContext& record) {
    // Fields read before a bad value keep their new values, as the reader leaves them.
    ReadRecord(record, FRecordObjects.ServerInformation);
    FInvokeIdentifier = int32_t(FRecordObjects.ServerInformation.Header.InvokeId);
    FEventType = aeServerInformation;
    // Points into a member, so it stays valid after this handler returns, but the next server
    // information record overwrites what it points to.
    FEventObject = &FRecordObjects.ServerInformation.Information;
    RaiseAgentEvent(aeServerInformation);
}

// ---- requests ----

bool TICDAgent::SendRecordBytes(const QByteArray& bytes) {
    // False without a client as well as when the client does not take the bytes.
    return FClient && FClient->Send(bytes.constData(), int32_t(bytes.size()));
}

// Sends the header alone. The answer comes later under the same type 20, with status 2, and is
// raised as aeServerInformation.
int32_t TICDAgent::GetServerInformation(int32_t& invokeId) {
    THeaderRecord request;
    return SendRequest(20, request, invokeId);
}

// The reply comes back as type 256 with status 1 and ends in aeKeepAlive, with its id in
// FInvokeIdentifier.
int32_t TICDAgent::KeepAliveRequest(int32_t& keepAliveId) {
    THeaderRecord request;
    return SendRequest(256, request, keepAliveId);
}

int32_t TICDAgent::SendActivityRequest(int32_t& invokeId) {
    THeaderRecord request;
    return SendRequest(699, request, invokeId);
}

// ---- connection ----

int32_t TICDAgent::ICDConnect(int32_t addressType, const QString& address, uint16_t port) {
    try {
        // FConnected turns true only when the client reports ciConnected, so a second call while
        // an attempt is still pending is passed on to the client.
        if (FClient && !FConnected) return FClient->Connect(addressType, address, port);
    } catch (...) {
    }
    // Reached without a client, when already connected, or after an exception; otherwise the
    // client's own code is returned.
    return 1;
}

int32_t TICDAgent::ICDDisconnect() {
    try {
        // The session is not cleared here but in ClientConnectionEvent, once the client reports
        // the end of the link.
        if (FClient) return FClient->Disconnect();
    } catch (...) {
    }
    return 1;
}

void TICDAgent::ClientConnectionEvent(TGenericIPClient* sender, TConnectionInfo info) {
    // Built outside the try block because the catch branches need it too.
    const QString notice = QString::number(int(info));
    try {
        // Whatever the handshake of an earlier connection left is no part of this one.
        SetHandshakeStep(hsIdle);
        if (info == ciConnected) {
            const TGenericIPClient* client = sender ? sender : FClient.get();
            FConnected = true;
            FServerName = client ? client->MachineAddress() : QString();
            FServerPort = client ? client->MachinePort() : 0;
            FReasonCode = ICDCS_CONNECTED;
        } else {
            // Clearing comes before the reason code is set, so the event below carries the reason
            // for this change.
            ClearSessionProperties(true);
            // Any notice other than connected or disconnected counts as a lost connection.
            FReasonCode = info == ciDisconnected ? ICDCS_DISCONNECTED : ICDCS_CONNECTIONLOST;
        }
        RaiseAgentEvent(aeConnection);
        // Goes to the error sink for a normal connect or disconnect too, so a line there need not
        // mean a failure.
        Error(QStringLiteral("\"CCIE:\",\"Info:") + notice + QLatin1Char('"'));
        // Comes after the event, so the owner hears of the connection before the handshake starts.
        // The reason code is read again because the owner's callback may have ended the connection
        // meanwhile, and then no handshake must begin.
        if (FReasonCode == ICDCS_CONNECTED && FHandShake) InitiateHandShake();
    } catch (const std::exception& e) {
        Error(QStringLiteral("\"CCIE:\",\"Info:") + notice + QStringLiteral("\",\"E:") + ExceptionMessage(e) +
              QLatin1Char('"'));
    } catch (...) {
        Error(QStringLiteral("\"CCIE:\",\"Info:") + notice + QStringLiteral("\",\"E:unknown exception\""));
    }
}

void TICDAgent::ClientErrorEvent(TGenericIPClient*, TErrorEvent errorEvent) {
    QString text = QStringLiteral("\"KDICDAGT\",\"ClientErrorEvent\",");
    const QString name = ErrorEventName(errorEvent);
    if (!name.isEmpty()) text += Quoted(name);
    try {
        Debug(text);
        Error(QStringLiteral("\"CEE:\",\"Err:") + text + QLatin1Char('"'));
        // A failed connect leaves no server, so its name and port go. After a failed disconnect
        // they stay, since the link may still be up.
        if (errorEvent == eeConnect) {
            FServerName.clear();
            FServerPort = 0;
            FReasonCode = ICDCS_CONNECTIONFAIL;
        } else if (errorEvent == eeDisconnect) {
            FReasonCode = ICDCS_DISCONNECTIONFAIL;
        }
        // Errors of other kinds, such as sending or receiving, are only logged; the owner gets no
        // agent event for them.
        if (errorEvent == eeConnect || errorEvent == eeDisconnect) RaiseAgentEvent(aeConnection);
    } catch (const std::exception& e) {
        Error(QStringLiteral("\"CEE:\",\"Err:") + text + QStringLiteral("\",\"E:") + ExceptionMessage(e) +
              QLatin1Char('"'));
    } catch (...) {
        Error(QStringLiteral("\"CEE:\",\"Err:") + text + QStringLiteral("\",\"E:unknown exception\""));
    }
}

void TICDAgent::ClientWarningEvent(TGenericIPClient* sender, TWarningEvent warningEvent) {
    try {
        const QString text = QStringLiteral("\"KDICDAGT\",\"ClientWarningEvent\",") +
                             Quoted(warningEvent == weIntegrityFailure ? QStringLiteral("weIntegrityFailure")
                                                                       : QStringLiteral("weGeneral"));
        Error(QStringLiteral("\"CWE:\",\"Warning:") + text + QLatin1Char('"'));
        // The owner receives the original warning value, although the line above writes any value
        // but weIntegrityFailure as weGeneral.
        if (FOnWarningEvent) FOnWarningEvent(sender ? sender : FClient.get(), warningEvent);
    } catch (...) {
    }
}

void TICDAgent::ClearSessionProperties(bool connectionFields) {
    // Several bases have a ClearSession of their own, so each is called by its qualified name. The
    // argument reaches only the link properties; the rest is cleared either way.
    TICDLinkProperties::ClearSession(connectionFields);
    // A password change still waiting for its reply belongs to the old session and must not be
    // matched with a reply in the next one.
    FLogin->ClearPendingPasswordChange();
    TICDOperatorProperties::ClearSession();
    FCall.ClearSession();
    TICDEventProperties::ClearSession();
    FPermissions.reset();
}

// ---- idle time-out ----

void TICDAgent::InitializeIdleTimeOutTimer(bool loggedIn) {
    FIdle->Initialize(loggedIn);
}

// Like its neighbours it uses FIdle without a null check: the timer exists from the constructor
// until the first step of the destructor.
void TICDAgent::ProcessIdleTimeOut() {
    FIdle->Process();
}

void TICDAgent::ResetIdleTimeOutVal(int32_t minutes) {
    FIdle->Reset(minutes);
}

// ---- events and lines ----

void TICDAgent::RaiseAgentEvent(TICDAgentEventCode event) {
    // Calls the owner directly, so the event fields must already be set, and an exception from the
    // owner comes back to the handler that raised the event.
    if (FOnICDAgentEvent) FOnICDAgentEvent(this, event);
}

void TICDAgent::Debug(const QString& text) {
    if (FOnDebugEvent) FOnDebugEvent(this, text);
}

// Without a sink the line is dropped, so the catch branches above can call this at any time.
void TICDAgent::Error(const QString& text) {
    if (FOnErrorEvent) FOnErrorEvent(this, text);
}
