/*
 * Runs the client side of a presence server connection that carries XML messages behind a binary
 * header. Requests are numbered and sent by SendXMLRequest or KeepAliveRequest; ClientReceiveEvent
 * answers keep-alives itself and passes other messages to FNotifications by event type. Connection
 * changes reach the owner through Raise, and losing the connection resets the session, so the
 * owner must log in and subscribe again. FLock guards the shared XML document, FPendingLock the
 * subscriptions waiting to go out and FAddressLock the server address.
 */
#include "presence_client/PresenceClientAPI.h"

#include "core/ExceptionHandling.h"
#include "core/IPFraming.h"
#include "cti/CTIMessageHeader.h"
#include "presence_client/PresenceServerDocuments.h"

#include <QMetaObject>
#include <QObject>

namespace ps = presenceserver;

namespace {

// The framing layer's name of the error; a failed lookup adds none.
QString ClientErrorName(TErrorEvent errorEvent) {
    return errorEvent == eeLookup ? QString() : GetErrorEventName(errorEvent);
}

// Call it only inside a catch block: it describes the exception being handled at that moment.
QString Caught() {
    return CaughtExceptionMessage(QStringLiteral("unknown exception"));
}

// Overwrites a text that held a secret before it is let go.
void Wipe(QString& text) {
    text.fill(QChar(u'\0'));
    text.clear();
}

void Wipe(QByteArray& bytes) {
    bytes.fill('\0');
    bytes.clear();
}

} // namespace

TPresenceClientAPI::TPresenceClientAPI(bool checksumOn)
    : FContext(std::make_unique<QObject>()), FClient(std::make_unique<TGenericIPClient>(checksumOn)) {
    FClient->SetConnectionType(cctNonBlocking);
    // Reading and writing use the same DWORD framing of size 4; the server has to frame its
    // messages the same way.
    FClient->SetReadMessageFormatType(mftDWORD);
    FClient->SetReadMessageFormatSize(4);
    FClient->SetWriteMessageFormatType(mftDWORD);
    FClient->SetWriteMessageFormatSize(4);
    FClient->OnReceiveEvent = [this](TGenericIPClient*, const void* data, uint32_t size) {
        ClientReceiveEvent(static_cast<const char*>(data), size);
    };
    FClient->OnConnectionInfoEvent = [this](TGenericIPClient*, TConnectionInfo info) { CCIE(info); };
    FClient->OnErrorEvent = [this](TGenericIPClient*, TErrorEvent errorEvent) {
        ClientErrorEvent(errorEvent);
    };
    FClient->OnWarningEvent = [this](TGenericIPClient*, TWarningEvent warning) {
        if (warning != weIntegrityFailure) return;
        Error(PresenceFields({QStringLiteral("KdPresClientAPI"), QStringLiteral("ClientWarningEvent"),
                              GetWarningEventName(warning)}));
        // Queued rather than called directly, so IntegrityFailure runs from the event loop of the
        // thread that FContext lives in, after the client's handler has returned. Destroying
        // FContext discards a call still waiting, which keeps the captured pointer from being used
        // after this object has gone.
        QMetaObject::invokeMethod(
            FContext.get(), [this] { IntegrityFailure(); }, Qt::QueuedConnection);
    };
    Reset(true);
}

TPresenceClientAPI::~TPresenceClientAPI() {
    // The owner's handlers are dropped first, so that nothing raised while disconnecting reaches
    // an owner that may itself be in destruction. The client's connection handler goes too, or
    // Disconnect could enter CCIE on a half-destroyed object. The catch is there because a
    // destructor must not let an exception out.
    OnDebugEvent = nullptr;
    OnErrorEvent = nullptr;
    OnClientEvent = nullptr;
    try {
        FClient->OnConnectionInfoEvent = nullptr;
        FClient->Disconnect();
    } catch (...) {
    }
}

void TPresenceClientAPI::SetOnCommsDebugEvent(TPresenceDebugEvent handler) {
    FOnCommsDebugEvent = std::move(handler);
    // The client has a trace hook only while a handler is set. An exception from the handler is
    // reported through Error instead of passing into the client.
    if (FOnCommsDebugEvent)
        FClient->OnCommsDebugEvent = [this](TGenericIPClient*, const QString& line) {
            try {
                if (FOnCommsDebugEvent)
                    FOnCommsDebugEvent(
                        this, PresenceFields({QStringLiteral("CCDE:"), QStringLiteral("Info:") + line}));
            } catch (...) {
                Error(PresenceFields({QStringLiteral("Exception.CCDE:"), QStringLiteral("DebugStr:") + line,
                                      QStringLiteral("E:") + Caught()}));
            }
        };
    else
        FClient->OnCommsDebugEvent = nullptr;
}

void TPresenceClientAPI::Debug(const QString& text) {
    if (OnDebugEvent) OnDebugEvent(this, text);
}

void TPresenceClientAPI::Error(const QString& text) {
    if (OnErrorEvent) OnErrorEvent(this, text);
}

void TPresenceClientAPI::Raise(TPresenceClientEvent event) {
    if (OnClientEvent) OnClientEvent(this, event);
}

void TPresenceClientAPI::NotificationEvent(TPresenceClientEvent event) {
    Raise(event);
}

uint32_t TPresenceClientAPI::GetNextTransNo() {
    // The atomic step returns the value before the addition, hence the second one: from 7 the
    // counter goes to 8 and the caller gets 8. Relaxed order is enough, since the number only has
    // to differ between threads and orders no other data.
    return FTransNo.fetch_add(1, std::memory_order_relaxed) + 1;
}

QString TPresenceClientAPI::ServerName() const {
    std::lock_guard guard(FAddressLock);
    return FServerName;
}

uint16_t TPresenceClientAPI::ServerPort() const {
    std::lock_guard guard(FAddressLock);
    return FServerPort;
}

int32_t TPresenceClientAPI::AddressType() const {
    std::lock_guard guard(FAddressLock);
    return FAddressType;
}

bool TPresenceClientAPI::IsReady() const {
    // An open connection alone is not enough: the server must also report itself active and the
    // registration must have been accepted, both of which arrive as messages after connecting.
    return Connected() && FNotifications.ServerActive() && FNotifications.RegistrationStatus() == rsActive;
}

// Forgets the session and the subscriptions not yet sent, so they have to be added again
// afterwards. With clearConnected false the connection flag survives. The reason code becomes 0
// here, so a caller that wants to report a reason sets it after this call.
void TPresenceClientAPI::Reset(bool clearConnected) {
    if (clearConnected) FConnected = false;
    FReasonCode = 0;
    FNotifications.Reset();
    std::lock_guard guard(FPendingLock);
    FPending.clear();
}

// ------------------------------------------------------------------------------------------ connection

int32_t TPresenceClientAPI::Connect(int32_t addressType, const QString& host, uint16_t port) {
    try {
        QString name;
        uint16_t storedPort = 0;
        int32_t storedType = 1;
        {
            std::lock_guard guard(FAddressLock);
            // An unusable address leaves the stored one in place, so a call with port 0 reconnects
            // to the last server. An empty host with a valid port is stored, though, and is then
            // refused by the name check below.
            if (port != 0 && host.size() < 255) {
                FServerName = host;
                FServerPort = port;
                FAddressType = addressType;
            }
            // Works on copies from here on, so the address lock is not held while handlers run or
            // the client connects.
            name = FServerName;
            storedPort = FServerPort;
            storedType = FAddressType;
        }
        if (FOnCommsDebugEvent) FOnCommsDebugEvent(this, QStringLiteral("Connecting"));
        if (name.isEmpty()) {
            Error(QStringLiteral("Server name not specified"));
            return 1;
        }
        if (storedPort == 0) {
            Error(QStringLiteral("Server port not specified"));
            return 1;
        }
        // An existing connection is kept and counts as success. An address passed in this call has
        // been stored by now, but is used only by the next connection.
        if (Connected()) {
            if (FOnCommsDebugEvent) FOnCommsDebugEvent(this, QStringLiteral("Already connected"));
            return 0;
        }
        // The client is non-blocking, so the result tells only how the attempt began; the outcome
        // arrives later through CCIE or ClientErrorEvent.
        return FClient->Connect(storedType, name, storedPort);
    } catch (...) {
        Error(QStringLiteral("Exception.Connect, E:") + Caught());
        return 1;
    }
}

int32_t TPresenceClientAPI::Disconnect() {
    try {
        return FClient->Disconnect();
    } catch (...) {
        Error(QStringLiteral("Exception.Disconnect, E:") + Caught());
        return 1;
    }
}

void TPresenceClientAPI::CCIE(TConnectionInfo info) {
    const int notice = info == ciConnected ? 0 : info == ciDisconnected ? 1 : 2;
    try {
        if (info == ciConnected) {
            FConnected = true;
            FReasonCode = 0;
        } else {
            // A new connection starts a new session: the owner registers and subscribes again.
            Reset(true);
            // Must follow Reset, which sets the code to 0. The code is 3 after a disconnection and
            // 2 for any other state that is not connected.
            FReasonCode = info == ciDisconnected ? 3 : 2;
        }
        // Raised last, so a handler that asks for the connection state or the reason sees the new
        // values.
        Raise(pceConnection);
        Debug(PresenceFields({QStringLiteral("CCIE:"), QStringLiteral("Info:") + QString::number(notice)}));
    } catch (...) {
        Error(PresenceFields({QStringLiteral("Exception.CCIE:"),
                              QStringLiteral("Info:") + QString::number(notice),
                              QStringLiteral("E:") + Caught()}));
    }
}

void TPresenceClientAPI::ClientErrorEvent(TErrorEvent errorEvent) {
    const QString name = ClientErrorName(errorEvent);
    try {
        Debug(PresenceFields({QStringLiteral("KdPresClientAPI"), QStringLiteral("ClientErrorEvent"), name}));
        Error(PresenceFields({QStringLiteral("CEE:"), QStringLiteral("Err:") + name}));
        // A failed connect gives 1, a failed disconnect 4 and other errors -1. The connection flag
        // is left alone here; CCIE changes it when the client reports a new state.
        FReasonCode = errorEvent == eeConnect ? 1 : errorEvent == eeDisconnect ? 4 : -1;
        Raise(pceConnection);
    } catch (...) {
        Error(PresenceFields({QStringLiteral("Exception.CEE:"), QStringLiteral("Err:") + name,
                              QStringLiteral("E:") + Caught()}));
    }
}

// ------------------------------------------------------------------------------------------- receiving

void TPresenceClientAPI::ClientReceiveEvent(const char* data, uint32_t size) {
    try {
        Debug(PresenceFields({QStringLiteral("KdPresClientAPI"), QStringLiteral("ClientReceiveEvent"),
                              QString::number(size)}));
        TXMLMsgHeader header;
        if (!CTIDecodeHeader(data, size, header)) {
            Debug(PresenceFields(
                {QStringLiteral("KdPresClientAPI"), QStringLiteral("ClientReceiveEvent"),
                 QStringLiteral("Message shorter than its header dropped:") + QString::number(size)}));
            return;
        }
        const QString transText = QStringLiteral("TransNo:") + QString::number(header.TransNo);
        // Keep-alives are settled from the header alone, without decoding a body. A reply repeats
        // the number of the request, which lets the sender match the two.
        if (header.EventType == ps::epKeepAlive) {
            if (header.EventSubType == ps::estRequest) {
                Debug(
                    PresenceFields({QStringLiteral("epKeepAlive"), QStringLiteral("estRequest"), transText}));
                Send(CTIEncodeMessage({ps::epKeepAlive, ps::estReply, header.TransNo}));
            } else if (header.EventSubType == ps::estReply) {
                Debug(PresenceFields({QStringLiteral("epKeepAlive"), QStringLiteral("estReply"), transText}));
                // Set before the event is raised, so the handler can compare it with the number
                // KeepAliveRequest gave out.
                FInvokeID = header.TransNo;
                Raise(pceKeepAliveReply);
            }
            return;
        }
        FInvokeID = header.TransNo;
        ProcessNotificationEvent(header.EventType, header.EventSubType, header.TransNo, data, size);
        // The shared document is reloaded for every message; once it is handled, no node of it is held.
        std::lock_guard<std::recursive_mutex> guard(FLock);
        FEngine.ReleaseDetached();
    } catch (...) {
        Error(QStringLiteral("Exception.ClientReceiveEvent:") + Caught());
    }
}

size_t TPresenceClientAPI::DocumentNodeCount() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FEngine.NodeCount();
}

void TPresenceClientAPI::ProcessNotificationEvent(uint16_t eventType, uint16_t eventSubType, uint32_t transNo,
                                                  const char* data, uint32_t size) {
    try {
        const QString xml = CTIDecodeXML(data, size);
        // The subtraction cannot wrap below zero, because ClientReceiveEvent has already dropped
        // messages shorter than the header.
        Debug(QStringLiteral("IPNEvt, Info.TCount:%1 ,HCount:%2 ,XMLDCount:%3")
                  .arg(size)
                  .arg(CTI_HEADER_SIZE)
                  .arg(size - CTI_HEADER_SIZE));
        Debug(QStringLiteral("IPNEvt, Info.ET:%1 ,EST:%2 ,TransNo:%3, XMLData:")
                  .arg(eventType)
                  .arg(eventSubType)
                  .arg(transNo) +
              xml);
        // The inner block reports failures in handling an event as ".1"; the outer one reports
        // failures in decoding or tracing as ".2". What is caught is not rethrown, so one bad
        // message does not stop ClientReceiveEvent from releasing the document's nodes.
        try {
            switch (eventType) {
            // Success and failure responses share a handler. It alone is given the transaction
            // number, since a response has to be matched to the request it answers.
            case ps::epResponse:
            case ps::epResponseFailure:
                FNotifications.ProcessResponseEvent(xml, transNo);
                return;
            case ps::epRegistration:
                FNotifications.ProcessRegistrationEvent(xml);
                return;
            case ps::epSystemStatus:
                FNotifications.ProcessSystemStatusEvent(xml);
                return;
            case ps::epDriverConfig:
                FNotifications.ProcessDriverConfigEvent(xml);
                return;
            case ps::epServerConfig:
                FNotifications.ProcessServerConfigEvent(xml);
                return;
            case ps::epPresenceState:
                FNotifications.ProcessPresenceStateEvent(xml);
                return;
            case ps::epStatistics:
                FNotifications.ProcessStatisticsEvent(xml);
                return;
            default:
                Debug(PresenceFields(
                    {QStringLiteral("epUnknown"), QStringLiteral("TransNo:") + QString::number(transNo)}));
                return;
            }
        } catch (...) {
            Error(QStringLiteral("Exception.ProcessNotificationEvent.1, E:") + Caught());
        }
    } catch (...) {
        Error(QStringLiteral("Exception.ProcessNotificationEvent.2, E:") + Caught());
    }
}

// -------------------------------------------------------------------------------------------- requests

bool TPresenceClientAPI::Send(const QByteArray& message) {
    return FClient->Send(message.constData(), int32_t(message.size()));
}

// Returns 0 once the message is handed over and 1 otherwise; transNo stays 0 unless it was sent. A
// failed send still uses up its number, so gaps in the sequence are normal. With hideXML the body
// stays out of the trace.
int32_t TPresenceClientAPI::SendXMLRequest(uint32_t& transNo, uint16_t eventType, uint16_t eventSubType,
                                           const QString& xml, bool hideXML) {
    transNo = 0;
    try {
        if (!Connected() || xml.isEmpty()) return 1;
        const uint32_t number = GetNextTransNo();
        QByteArray message = CTIEncodeMessage({eventType, eventSubType, number}, xml);
        QString line = QStringLiteral("SendXMLRequest:Info.ET:%1, EST:%2, TransNo:%3")
                           .arg(eventType)
                           .arg(eventSubType)
                           .arg(number);
        // QString counts 16-bit units, so the length in bytes is twice its size: 100 units are
        // traced as 200.
        if (!hideXML) line += QStringLiteral(", XML_Length:%1, XMLData:").arg(xml.size() * 2) + xml;
        Debug(line);
        const bool sent = Send(message);
        // Comes before the test of the result, so that the encoded message is overwritten after a
        // failed send as well.
        if (hideXML) Wipe(message);
        if (!sent) return 1;
        transNo = number;
        return 0;
    } catch (...) {
        Error(QStringLiteral("Exception.SendXMLRequest, E:") + Caught());
        return 1;
    }
}

int32_t TPresenceClientAPI::KeepAliveRequest(uint32_t& transNo) {
    transNo = 0;
    try {
        // Gives 2 for a missing connection, apart from 1 for a failed send; SendXMLRequest returns
        // 1 for both.
        if (!Connected()) return 2;
        const uint32_t number = GetNextTransNo();
        if (!Send(CTIEncodeMessage({ps::epKeepAlive, ps::estRequest, number}))) return 1;
        transNo = number;
        return 0;
    } catch (...) {
        Error(QStringLiteral("Exception.KeepAliveRequest, E:") + Caught());
        return 1;
    }
}

void TPresenceClientAPI::EmptyDocument() {
    FEngine.LoadFromXML(QStringLiteral("<PresenceServer/>"));
}

// Call it with FLock held and keep the lock while using the result: the node belongs to the shared
// document, which the next load replaces.
TXMLNode* TPresenceClientAPI::NewRequest(const QString& event, const QString& process) {
    FEngine.LoadFromXML(QStringLiteral("<?xml version=\"1.0\"?><PresenceServer/>"));
    TXMLNode* root = FEngine.DocumentElement();
    FEngine.AddAttribute(root, QStringLiteral("sessionid"), FNotifications.SessionID(), QString());
    FEngine.AddAttribute(root, QStringLiteral("event"), event, QString());
    FEngine.AddAttribute(root, QStringLiteral("process"), process, QString());
    return root;
}

int32_t TPresenceClientAPI::LoginRequest(uint32_t& transNo, const QString& userName,
                                         const ISecureStringPtr& password, const QString& application) {
    transNo = 0;
    int32_t result = 1;
    try {
        // Held from building the request until the document is emptied, so no other thread can
        // read or replace it while it contains the password. The mutex is recursive, so a trace
        // handler may call back into this object on the same thread.
        std::lock_guard guard(FLock);
        try {
            TXMLNode* root = NewRequest(QStringLiteral("Registration"), QStringLiteral("Open"));
            // A new registration carries no session identifier.
            root->RemoveAttribute(QStringLiteral("sessionid"));
            TXMLNode* child = nullptr;
            FEngine.AddChildNode(root, QStringLiteral("UserName"), userName, false, child);
            if (password) {
                // The plain text must be released on both ways out, hence the inner catch that
                // releases it and rethrows. Without a password the element is left out altogether.
                IPlainStringPtr plain = password->Retrieve();
                try {
                    FEngine.AddChildNode(root, QStringLiteral("EncryptedPassword"), plain->ToString(), false,
                                         child);
                } catch (...) {
                    password->Release(plain);
                    throw;
                }
                password->Release(plain);
            }
            FEngine.AddChildNode(root, QStringLiteral("Application"), application, false, child);
            QString xml = FEngine.XML();
            result = SendXMLRequest(transNo, ps::epRegistration, ps::estRequest, xml, true);
            Wipe(xml);
        } catch (...) {
            // The failure path empties the document too, before the outer handler turns the
            // exception into result 1.
            EmptyDocument();
            throw;
        }
        // The password does not stay in the document.
        EmptyDocument();
        Debug(
            PresenceFields({QStringLiteral("LoginRequest"), QStringLiteral("SendXMLRequest(epRegistration)"),
                            QStringLiteral("Rtc:") + QString::number(result)}));
    } catch (...) {
        Error(QStringLiteral("Exception.LoginRequest, E:") + Caught());
        return 1;
    }
    // Zero means only that the request was sent; whether the server accepts the registration
    // arrives later as a message.
    return result;
}

bool TPresenceClientAPI::AddSubscriptionItemDirect(const QString& tag, const QString& address,
                                                   const QString& driver) {
    try {
        std::lock_guard guard(FPendingLock);
        // True means the address was already waiting, false that it was added. An existing entry
        // keeps its first tag and driver. The exception path also returns true, so only false
        // confirms a new entry.
        return !FPending.try_emplace(address, TSubscriptionItem{tag, address, driver}).second;
    } catch (...) {
        Error(PresenceFields(
            {QStringLiteral("Exception.AddSubscriptionItemDirect:"), QStringLiteral("E:") + Caught()}));
        return true;
    }
}

int32_t TPresenceClientAPI::GetSubscriptionCount() const {
    std::lock_guard guard(FPendingLock);
    return int32_t(FPending.size());
}

int32_t TPresenceClientAPI::SendSubscriptionRequest(uint32_t& transNo, const QString& process, bool check) {
    transNo = 0;
    try {
        const bool withUsers = process == QLatin1String("Open") || process == QLatin1String("Close");
        std::vector<TSubscriptionItem> items;
        {
            // Copies the list and lets go of the lock, so this method never holds FPendingLock and
            // FLock together and new items can be added during the send.
            std::lock_guard guard(FPendingLock);
            for (const auto& [address, item] : FPending)
                items.push_back(item);
        }
        // With check set, "Open" and "Close" need at least one waiting address, "CloseAll" needs
        // none, and other processes are refused. Without it, "Open" on an empty list goes out with
        // an empty "Users" element.
        if (check && (!withUsers && process != QLatin1String("CloseAll"))) return 1;
        if (check && withUsers && items.empty()) return 1;
        int32_t result = 1;
        QString xml;
        {
            std::lock_guard guard(FLock);
            TXMLNode* root = NewRequest(QStringLiteral("Event.Subscription"), process);
            if (withUsers) {
                TXMLNode* users = nullptr;
                TXMLNode* uri = nullptr;
                FEngine.AddChildNode(root, QStringLiteral("Users"), QString(), true, users);
                for (const TSubscriptionItem& item : items) {
                    FEngine.AddChildNode(users, QStringLiteral("URI"), QString(), true, uri);
                    FEngine.AddAttribute(uri, QStringLiteral("driver"), item.Driver, QString());
                    // Written empty too.
                    uri->SetAttribute(QStringLiteral("tag"), item.Tag);
                    FEngine.AddAttribute(uri, QStringLiteral("address"), item.Address, QString());
                }
            }
            // The text is taken out under the lock; sending needs only this copy, so the document
            // is free again before the send.
            xml = FEngine.XML();
        }
        result = SendXMLRequest(transNo, ps::epSubscription, ps::estRequest, xml, false);
        // After a failed send the items stay in the list, and a later call can try them again.
        if (result == 0) {
            // Only what went out leaves the list: items added meanwhile wait for the next request.
            std::lock_guard guard(FPendingLock);
            for (const TSubscriptionItem& item : items)
                FPending.erase(item.Address);
        }
        Debug(
            PresenceFields({QStringLiteral("LoginRequest"), QStringLiteral("SendXMLRequest(epSubscription)"),
                            QStringLiteral("Rtc:") + QString::number(result), QStringLiteral("XML:") + xml}));
        return result;
    } catch (...) {
        Error(QStringLiteral("Exception.SendSubscriptionRequest, E:") + Caught());
        return 1;
    }
}
