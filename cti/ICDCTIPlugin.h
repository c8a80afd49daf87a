#pragma once
// The transport of the CTI server link: one framed TCP connection, the 8-byte XML message header in front
// of every request, keep-alives in both directions, and every received message turned into one numbered
// event carrying its XML. It knows nothing of drivers or subscriptions; the link derives from it.
//
// Receiving and the connection notices run on the main thread (the socket's); requests and keep-alives
// may come from any thread: the framing client serialises sends, and transaction numbers come from one
// atomic counter.

#include "core/GenericIPClient.h"
#include "ct_client/codes/ICDCodes.h"
#include "cti/CTIMessageHeader.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QObject;
class TICDCTIPlugin;

// The events the transport raises. A notification of another sub-type is raised under the sub-type's
// number, a reply of another event type under the event type's number.
enum TCTIEvent : int32_t {
    ctiConnection = 1,          // a connection notice, or a connect or disconnect error
    ctiConfirmation = 2,        // a reply confirming the request InvokeID names
    ctiFailure = 3,             // a failure reply; the XML gives the cause
    ctiKeepAliveReply = 4,      // the reply to the console's keep-alive
    ctiSystemStatus = 5,        // notification sub-type 8
    ctiSession = 6,             // notification sub-type 16
    ctiDeviceStatus = 7,        // notification sub-type 32
    ctiNotification64 = 8,      // notification sub-type 64
    ctiCall = 9,                // notification sub-type 128
    ctiNotification256 = 10,    // notification sub-type 256
    ctiDeviceSubscription = 11, // notification sub-type 512
    ctiSystemConfig = 12,       // the XML of a system configuration reply
    ctiSystemStat = 13,         // the XML of a system statistics reply
    ctiSystemService = 24,      // the answer to a service request
    ctiResourceStatus = 1024,
    ctiResourceSubscription = 2048,
    ctiResourceStatusChange = 4096,
};

// The name of a connection state (ICDCS_...), "Unknown(<value>)" for another value.
QString CTIReasonCodeName(int32_t value);

using TCTIDebugEvent = std::function<void(TICDCTIPlugin* sender, const QString& text)>;
using TCTIEventNotify = std::function<void(TICDCTIPlugin* sender, TCTIEvent event, const QString& xml)>;

class TICDCTIPlugin {
public:
    explicit TICDCTIPlugin(bool checksumOn);
    virtual ~TICDCTIPlugin();
    TICDCTIPlugin(const TICDCTIPlugin&) = delete;
    TICDCTIPlugin& operator=(const TICDCTIPlugin&) = delete;

    // addressType IPCT_NAME or IPCT_ADDRESS. 1 when already connected; otherwise the framing client's
    // result (0: the connection was started).
    int32_t ICDConnect(int32_t addressType, const QString& address, uint16_t port);
    int32_t ICDDisconnect();
    // 2 when not connected; 1 when the send failed (transNo 0); 0 sent, transNo its number.
    int32_t KeepAliveRequest(uint32_t& transNo);
    // 1 when not connected or the XML is empty (no number drawn) or the send failed; 0 sent, transNo its
    // number. The XML of a registration never reaches the trace.
    int32_t CTIXMLRequest(uint32_t& transNo, uint16_t eventType, uint16_t eventSubType, const QString& xml);
    // Unique among all threads; never 0 until the counter wraps round.
    uint32_t GetNextTransNo();

    bool Connected() const { return FConnected.load(); }
    QString ServerName() const;
    uint16_t ServerPort() const;
    uint32_t InvokeID() const { return FInvokeID.load(); }
    int32_t ReasonCode() const { return FReasonCode.load(); }

    // One received message, as the framing client delivers it. Public so that it can be driven without a
    // socket.
    void ClientReceiveEvent(const char* data, uint32_t size);

    TCTIDebugEvent OnDebugEvent;
    TCTIDebugEvent OnErrorEvent;
    TCTIEventNotify OnCTIEvent;
    // The framing layer's lines; without a handler it does not even format them.
    void SetOnCommsDebugEvent(TCTIDebugEvent handler);

protected:
    // A received message failed its checksum; runs once the read that found it is over. The transport
    // closes the link; the owner may do more.
    virtual void IntegrityFailure() { ICDDisconnect(); }
    void Debug(const QString& text);
    // Somebody listens to the trace: lines of the per-message paths are built only then.
    bool Tracing() const { return bool(OnDebugEvent); }
    void Error(const QString& text);
    void Raise(TCTIEvent event, const QString& xml = {});
    // Trace fields, each in double quotes, joined by commas.
    static QString Fields(std::initializer_list<QString> fields);

private:
    void ProcessNotificationEvent(const TXMLMsgHeader& header, const char* data, uint32_t size);
    void ClientConnectionInfoEvent(TConnectionInfo info);
    void ClientErrorEvent(TErrorEvent errorEvent);
    void ClientWarningEvent(TWarningEvent warningEvent);
    void ClientCommsDebugEvent(const QString& line);
    bool Send(const QByteArray& message);

    TCTIDebugEvent FOnCommsDebugEvent;
    std::unique_ptr<QObject> FContext; // runs the close a checksum failure asks for, after the read
    std::unique_ptr<TGenericIPClient> FClient;
    std::atomic<uint32_t> FTransNo{0};
    std::atomic<bool> FConnected{false};
    std::atomic<uint32_t> FInvokeID{0};
    std::atomic<int32_t> FReasonCode{ICDCS_DISCONNECTED};
    mutable std::mutex FServerLock;
    QString FServerName; // guarded by FServerLock
    uint16_t FServerPort = 0;
};
