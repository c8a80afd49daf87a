/*
 * Sends numbered requests to the CTI server and turns what the framing client reports back into
 * events for one owner. Outgoing calls check the connection flag, draw a transaction number,
 * encode header and XML and hand the bytes to the client. Incoming messages enter at
 * ClientReceiveEvent, which decodes the header and raises confirmations; messages whose XML
 * matters go on to ProcessNotificationEvent. Connection notices and errors update the flag, reason
 * code and server address. State is stored before the event that announces it is raised, so a
 * handler can read InvokeID(), ReasonCode() or ServerName() at once.
 */
#include "cti/ICDCTIPlugin.h"

#include "core/ExceptionHandling.h"
#include "core/SecureString.h"

#include <QMetaObject>
#include <QObject>

namespace {

QString Quote(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Called from catch blocks only, since it describes the exception being handled at that moment;
// the fixed text is the fallback.
QString CaughtMessage() {
    return CaughtExceptionMessage(QStringLiteral("unknown exception"));
}

} // namespace

QString CTIReasonCodeName(int32_t value) {
    switch (value) {
    case ICDCS_CONNECTED:
        return QStringLiteral("ICDCS_CONNECTED");
    case ICDCS_CONNECTIONFAIL:
        return QStringLiteral("ICDCS_CONNECTIONFAIL");
    case ICDCS_CONNECTIONLOST:
        return QStringLiteral("ICDCS_CONNECTIONLOST");
    case ICDCS_DISCONNECTED:
        return QStringLiteral("ICDCS_DISCONNECTED");
    case ICDCS_DISCONNECTIONFAIL:
        return QStringLiteral("ICDCS_DISCONNECTIONFAIL");
    default:
        return QStringLiteral("Unknown(%1)").arg(value);
    }
}

// The callbacks capture this, which stays valid because the object cannot be copied and owns the
// client that holds them. The framing trace hook is not among them: SetOnCommsDebugEvent installs
// it on demand.
TICDCTIPlugin::TICDCTIPlugin(bool checksumOn)
    : FContext(std::make_unique<QObject>()), FClient(std::make_unique<TGenericIPClient>(checksumOn)) {
    // Non-blocking, so ICDConnect returns before the outcome is known; success or failure arrives
    // later through ClientConnectionInfoEvent or ClientErrorEvent.
    FClient->SetConnectionType(cctNonBlocking);
    // The size of 4 is that of a DWORD and has to agree with the format type; reading and writing
    // are set alike.
    FClient->SetReadMessageFormatType(mftDWORD);
    FClient->SetReadMessageFormatSize(4);
    FClient->SetWriteMessageFormatType(mftDWORD);
    FClient->SetWriteMessageFormatSize(4);
    FClient->OnReceiveEvent = [this](TGenericIPClient*, const void* data, uint32_t size) {
        ClientReceiveEvent(static_cast<const char*>(data), size);
    };
    FClient->OnConnectionInfoEvent = [this](TGenericIPClient*, TConnectionInfo info) {
        ClientConnectionInfoEvent(info);
    };
    FClient->OnErrorEvent = [this](TGenericIPClient*, TErrorEvent errorEvent) {
        ClientErrorEvent(errorEvent);
    };
    FClient->OnWarningEvent = [this](TGenericIPClient*, TWarningEvent warningEvent) {
        ClientWarningEvent(warningEvent);
    };
}

// The client's own hook is set only while a handler exists and removed with it, because a hook
// left in place would make the client format lines for nobody.
void TICDCTIPlugin::SetOnCommsDebugEvent(TCTIDebugEvent handler) {
    FOnCommsDebugEvent = std::move(handler);
    if (FOnCommsDebugEvent)
        FClient->OnCommsDebugEvent = [this](TGenericIPClient*, const QString& line) {
            ClientCommsDebugEvent(line);
        };
    else
        FClient->OnCommsDebugEvent = nullptr;
}

// The owner's handlers go first, so that nothing the disconnect triggers reaches an owner that is
// itself being torn down. An exception must not leave a destructor, hence the empty catch.
// FContext is declared before FClient and so outlives it; a queued IntegrityFailure that has not
// run yet is dropped by Qt when FContext is destroyed.
TICDCTIPlugin::~TICDCTIPlugin() {
    OnDebugEvent = nullptr;
    OnCTIEvent = nullptr;
    OnErrorEvent = nullptr;
    try {
        FClient->OnConnectionInfoEvent = nullptr;
        FClient->Disconnect();
    } catch (...) {
    }
}

QString TICDCTIPlugin::Fields(std::initializer_list<QString> fields) {
    QString line;
    for (const QString& field : fields) {
        // The test also holds after an empty first field, as quoting has already added two
        // characters. Fields({"epKeepAlive", "estReply", "TransNo:7"}) gives
        // "epKeepAlive","estReply","TransNo:7".
        if (!line.isEmpty()) line += QLatin1Char(',');
        line += Quote(field);
    }
    return line;
}

// The handler runs on the calling thread. Requests may come from any thread and trace through
// here, so a handler has to cope with calls from several threads. Calling an empty std::function
// would throw, hence the test here and in Error and Raise.
void TICDCTIPlugin::Debug(const QString& text) {
    if (OnDebugEvent) OnDebugEvent(this, text);
}

void TICDCTIPlugin::Error(const QString& text) {
    if (OnErrorEvent) OnErrorEvent(this, text);
}

void TICDCTIPlugin::Raise(TCTIEvent event, const QString& xml) {
    if (OnCTIEvent) OnCTIEvent(this, event, xml);
}

// Returns a copy made under the lock, because the connection callbacks rewrite the string on the
// main thread while others read it. Empty while there is no connection.
QString TICDCTIPlugin::ServerName() const {
    std::lock_guard guard(FServerLock);
    return FServerName;
}

uint16_t TICDCTIPlugin::ServerPort() const {
    std::lock_guard guard(FServerLock);
    return FServerPort;
}

uint32_t TICDCTIPlugin::GetNextTransNo() {
    // fetch_add gives the value before the addition, so the first call turns 0 into 1 and returns
    // 1. Relaxed order is enough: the numbers only have to differ, and no other data is published
    // through the counter.
    return FTransNo.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t TICDCTIPlugin::ICDConnect(int32_t addressType, const QString& address, uint16_t port) {
    try {
        // The flag is set by the ciConnected notice, not by this call. A result of 1 can therefore
        // mean already connected or an exception, which is also reported through Error.
        if (Connected()) return 1;
        return FClient->Connect(addressType, address, port);
    } catch (...) {
        Error(QStringLiteral("\"Exception->ICDConnect, E:") + CaughtMessage() + QLatin1Char('"'));
        return 1;
    }
}

// Does not look at Connected() and does not change the flag or the reason code; those follow when
// the client reports back.
int32_t TICDCTIPlugin::ICDDisconnect() {
    try {
        return FClient->Disconnect();
    } catch (...) {
        Error(QStringLiteral("\"Exception->ICDDisconnect, E:") + CaughtMessage() + QLatin1Char('"'));
        return 1;
    }
}

bool TICDCTIPlugin::Send(const QByteArray& message) {
    return FClient->Send(message.constData(), int32_t(message.size()));
}

int32_t TICDCTIPlugin::KeepAliveRequest(uint32_t& transNo) {
    try {
        // Zeroed before anything can fail and set only after a successful send, so a caller never
        // waits for a reply to a request that did not go out. A number drawn for a failed send is
        // not used again.
        transNo = 0;
        if (!Connected()) return 2;
        const uint32_t number = GetNextTransNo();
        if (!Send(CTIEncodeMessage({epKeepAlive, estRequest, number}))) return 1;
        transNo = number;
        return 0;
    } catch (...) {
        Error(QStringLiteral("\"Exception->KeepAliveRequest, E:") + CaughtMessage() + QLatin1Char('"'));
        return 1;
    }
}

int32_t TICDCTIPlugin::CTIXMLRequest(uint32_t& transNo, uint16_t eventType, uint16_t eventSubType,
                                     const QString& xml) {
    transNo = 0;
    try {
        if (!Connected() || xml.isEmpty()) return 1;
        const uint32_t number = GetNextTransNo();
        QByteArray message = CTIEncodeMessage({eventType, eventSubType, number}, xml);
        // QString counts UTF-16 units of two bytes, so the length is traced in bytes: 100 units
        // show as 200.
        QString line = QStringLiteral("CTIXMLRequest:Info->ET:%1, EST:%2, TransNo:%3, XML_Length:%4")
                           .arg(eventType)
                           .arg(eventSubType)
                           .arg(number)
                           .arg(xml.size() * 2);
        // The registration carries the password.
        if (eventType != epRegistration) line += QStringLiteral(", XMLData:") + xml;
        Debug(line);
        // The result is kept instead of being returned at once, so that a registration's bytes are
        // wiped after a refused send as well as after a successful one.
        const bool sent = Send(message);
        // The registration's copy on its way to the wire holds the password.
        if (eventType == epRegistration) WipeBytes(message);
        if (!sent) return 1;
        transNo = number;
        return 0;
    } catch (...) {
        Error(QStringLiteral("\"Exception->CTIXMLRequest, E:") + CaughtMessage() + QLatin1Char('"'));
        return 1;
    }
}

// Decides by event type whether a message is answered, confirmed, passed on with its XML, or
// several of these. Exceptions, including those a handler throws out of Raise, end in Error and do
// not reach the framing client.
void TICDCTIPlugin::ClientReceiveEvent(const char* data, uint32_t size) {
    try {
        if (Tracing())
            Debug(Fields({QStringLiteral("KdIcdCTIPlugin"), QStringLiteral("ClientReceiveEvent"),
                          QString::number(size)}));
        TXMLMsgHeader header;
        if (!CTIDecodeHeader(data, size, header)) {
            if (Tracing())
                Debug(Fields(
                    {QStringLiteral("KdIcdCTIPlugin"), QStringLiteral("ClientReceiveEvent"),
                     QStringLiteral("Message shorter than its header dropped:") + QString::number(size)}));
            return;
        }
        // Built once for the trace lines below and left empty when nobody listens, which saves the
        // formatting on each message.
        const QString transText =
            Tracing() ? QStringLiteral("TransNo:") + QString::number(header.TransNo) : QString();
        switch (header.EventType) {
        case epKeepAlive:
            if (header.EventSubType == estRequest) {
                if (Tracing())
                    Debug(Fields({QStringLiteral("epKeepAlive"), QStringLiteral("estRequest"), transText}));
                // The reply carries the server's own transaction number, not one from
                // GetNextTransNo, so the server can match it to its request.
                Send(CTIEncodeMessage({epKeepAlive, estReply, header.TransNo}));
            } else if (header.EventSubType == estReply) {
                if (Tracing())
                    Debug(Fields({QStringLiteral("epKeepAlive"), QStringLiteral("estReply"), transText}));
                FInvokeID.store(header.TransNo);
                Raise(ctiKeepAliveReply);
            }
            return;
        case epFailure:
            if (Tracing())
                Debug(Fields({QStringLiteral("epFailure"), QStringLiteral("estReply"), transText}));
            // The number is stored before the XML is processed, so the ctiFailure handler can tell
            // from InvokeID() which request failed.
            FInvokeID.store(header.TransNo);
            ProcessNotificationEvent(header, data, size);
            return;
        case epRegistration:
        case epDeviceSubscription:
        case epMediaSubscription:
        case epCallRequest:
            // For these types a reply is a bare confirmation: its XML is not decoded, and messages
            // of another sub-type are ignored.
            if (header.EventSubType != estReply) return;
            if (Tracing())
                Debug(Fields({CTIEventTypeName(header.EventType), QStringLiteral("estReply"), transText}));
            FInvokeID.store(header.TransNo);
            Raise(ctiConfirmation);
            return;
        case epSystemConfig:
        case epSystemStat:
        case epDeviceRequest:
            if (header.EventSubType != estReply) return;
            if (Tracing())
                Debug(Fields({CTIEventTypeName(header.EventType), QStringLiteral("estReply"), transText}));
            FInvokeID.store(header.TransNo);
            // Two events come from one message, in this order: a system configuration reply raises
            // ctiConfirmation without XML, then ctiSystemConfig with it. Both see the same
            // InvokeID().
            Raise(ctiConfirmation);
            ProcessNotificationEvent(header, data, size);
            return;
        case epEvent:
            if (Tracing())
                Debug(QStringLiteral("\"epEvent\",EST:%1,TransNo:%2\"")
                          .arg(header.EventSubType)
                          .arg(header.TransNo));
            // Notifications answer no request, so FInvokeID keeps the number of the last reply.
            ProcessNotificationEvent(header, data, size);
            return;
        default:
            ProcessNotificationEvent(header, data, size);
            return;
        }
    } catch (...) {
        Error(QStringLiteral("\"Exception->ClientReceiveEvent, E:") + CaughtMessage() + QLatin1Char('"'));
    }
}

// Expects a message whose header has already been decoded. That guarantees size is at least
// CTI_HEADER_SIZE, without which the unsigned subtraction in the trace would wrap; 300 bytes with
// an 8-byte header leave 292 of XML.
void TICDCTIPlugin::ProcessNotificationEvent(const TXMLMsgHeader& header, const char* data, uint32_t size) {
    try {
        if (Tracing())
            Debug(QStringLiteral("IPNEvt, Info->TCount:%1 ,HCount:%2 ,XMLDCount:%3")
                      .arg(size)
                      .arg(CTI_HEADER_SIZE)
                      .arg(size - CTI_HEADER_SIZE));
        const QString xml = CTIDecodeXML(data, size);
        if (Tracing())
            Debug(QStringLiteral("IPNEvt, Info->ET:%1 ,EST:%2 ,TransNo:%3, XMLData:")
                      .arg(header.EventType)
                      .arg(header.EventSubType)
                      .arg(header.TransNo) +
                  xml);
        if (header.EventType == epEvent) {
            switch (header.EventSubType) {
            case 8:
                Raise(ctiSystemStatus, xml);
                return;
            case 16:
                Raise(ctiSession, xml);
                return;
            case 32:
                Raise(ctiDeviceStatus, xml);
                return;
            case 64:
                Raise(ctiNotification64, xml);
                return;
            case 128:
                Raise(ctiCall, xml);
                return;
            case 256:
                Raise(ctiNotification256, xml);
                return;
            case 512:
                Raise(ctiDeviceSubscription, xml);
                return;
            default:
                // The larger sub-types equal their enum values and need no case: 1024 becomes
                // ctiResourceStatus, 4096 ctiResourceStatusChange.
                Raise(TCTIEvent(header.EventSubType), xml);
                return;
            }
        }
        // From here on the message is not a notification, and only replies raise an event.
        if (header.EventSubType != estReply) return;
        switch (header.EventType) {
        case epFailure:
            Raise(ctiFailure, xml);
            return;
        case epDeviceSubscription:
            return;
        case epSystemConfig:
            Raise(ctiSystemConfig, xml);
            return;
        case epSystemStat:
            Raise(ctiSystemStat, xml);
            return;
        default:
            // An epDeviceRequest reply ends up here and is raised under its event type's number,
            // as are replies of types ClientReceiveEvent has no case for.
            Raise(TCTIEvent(header.EventType), xml);
            return;
        }
    } catch (...) {
        Error(QStringLiteral("\"Exception->IProcessNotificationEvent, E:") + CaughtMessage() +
              QLatin1Char('"'));
    }
}

void TICDCTIPlugin::ClientConnectionInfoEvent(TConnectionInfo info) {
    // The number is used in the trace only: 0 connected, 1 disconnected, 2 any other notice, which
    // is treated below as a lost connection.
    const int notice = info == ciConnected ? 0 : info == ciDisconnected ? 1 : 2;
    try {
        Debug(Fields({QStringLiteral("CCIE:"), QStringLiteral("Info:") + QString::number(notice)}));
        if (info == ciConnected) {
            {
                // The lock has its own block and is released before Raise: a handler that calls
                // ServerName() would otherwise lock the same non-recursive mutex again and hang.
                std::lock_guard guard(FServerLock);
                FServerName =
                    FClient->MachineIP().isEmpty() ? FClient->MachineAddress() : FClient->MachineIP();
                FServerPort = FClient->MachinePort();
            }
            FConnected.store(true);
            FReasonCode.store(ICDCS_CONNECTED);
        } else {
            {
                std::lock_guard guard(FServerLock);
                FServerName.clear();
                FServerPort = 0;
            }
            FConnected.store(false);
            FReasonCode.store(info == ciDisconnected ? ICDCS_DISCONNECTED : ICDCS_CONNECTIONLOST);
        }
        Raise(ctiConnection);
    } catch (...) {
        Error(QStringLiteral("\"Exception->CCIE:\",\"Info:%1\",\"E:").arg(notice) + CaughtMessage() +
              QLatin1Char('"'));
    }
}

// Each error is traced and passed to OnErrorEvent; only a failed connect or disconnect also raises
// ctiConnection, with the reason code telling the two apart from ordinary notices.
void TICDCTIPlugin::ClientErrorEvent(TErrorEvent errorEvent) {
    const QString name = Quote(GetErrorEventName(errorEvent));
    try {
        Debug(Fields({QStringLiteral("KdIcdCTIPlugin"), QStringLiteral("ClientErrorEvent")}) +
              QLatin1Char(',') + name);
        Error(QStringLiteral("\"CEE:\",\"Err:") + name + QLatin1Char('"'));
        if (errorEvent == eeConnect) {
            {
                std::lock_guard guard(FServerLock);
                FServerName.clear();
                FServerPort = 0;
            }
            FReasonCode.store(ICDCS_CONNECTIONFAIL);
            Raise(ctiConnection);
        } else if (errorEvent == eeDisconnect) {
            // Only the reason code changes; Connected() and the server address keep their values
            // until a connection notice arrives.
            FReasonCode.store(ICDCS_DISCONNECTIONFAIL);
            Raise(ctiConnection);
        }
    } catch (...) {
        Error(QStringLiteral("\"Exception->CEE:\",\"Err:") + name + QStringLiteral("\",\"E:") +
              CaughtMessage() + QLatin1Char('"'));
    }
}

// Each warning is traced, and only a checksum failure leads to action. The queued call goes
// through the virtual IntegrityFailure, so a derived link's override runs, on the thread FContext
// belongs to.
void TICDCTIPlugin::ClientWarningEvent(TWarningEvent warningEvent) {
    const QString name = GetWarningEventName(warningEvent);
    try {
        Debug(Fields({QStringLiteral("KdIcdCTIPlugin"), QStringLiteral("ClientWarningEvent"), name}));
        // A message failed its checksum: the stream cannot be trusted any more. The close runs once the
        // framing client has finished the read that reported it.
        if (warningEvent == weIntegrityFailure)
            QMetaObject::invokeMethod(
                FContext.get(), [this] { IntegrityFailure(); }, Qt::QueuedConnection);
    } catch (...) {
        Error(QStringLiteral("\"Exception->CEE:\",\"Err:") + name + QStringLiteral("\",\"E:") +
              CaughtMessage() + QLatin1Char('"'));
    }
}

// Goes straight to the framing handler and not through Debug, so these lines stay out of the
// ordinary trace.
void TICDCTIPlugin::ClientCommsDebugEvent(const QString& line) {
    try {
        if (FOnCommsDebugEvent)
            FOnCommsDebugEvent(this, QStringLiteral("\"CCDE:\",\"Info:") + line + QLatin1Char('"'));
    } catch (...) {
        Error(QStringLiteral("\"Exception->CCDE:\",\"DebugStr:") + line + QStringLiteral("\",\"E:") +
              CaughtMessage() + QLatin1Char('"'));
    }
}
