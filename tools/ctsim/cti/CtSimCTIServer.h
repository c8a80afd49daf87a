#pragma once
// The simulated CTI server: a listener on a loopback port of its own that speaks the CTI link's frames
// (the framed stream with the optional checksum wrapper, an 8-byte header, a UTF-16LE XML body with the
// root "CTIServer"). It answers keep-alives, registrations, driver details, subscriptions and feature and
// call requests, reports the phones its scenario scripts, and can misbehave on request.
//
// Its scenario section, all optional:
//   "cti": {
//     "user": "cti", "password": "secret",     // credentials a registration must carry (empty: any)
//     "drivers": [ { "name": "CUCM", "number": "1",
//                    "resource": ["Control", "Status"], "device": ["Control"] } ],
//     "refuse": { "Request.Device": 61, "CallRequest": 68 },  // answer these requests with a failure
//     "phones": [ { "dn": "2001", "ddid": "SEP2001", "rid": "R2001",
//                   "calls": [ { "state": 3, "statusCode": 3, "cli": "3001" }, { "state": 5, "statusCode": 2
//                   },
//                              { "state": 1, "statusCode": 1 } ] } ],
//     "dropAfter": 5,       // close a connection after it received that many messages
//     "silence": true,      // read everything, answer nothing
//     "malformedXml": true  // every XML body sent is cut short
//   }
// A device subscription opened for a phone's DN plays its calls, in order, as call notifications (the
// call state); a resource subscription plays them as resource status notifications (the status code).
// "host" and "port" place the listener (default 127.0.0.1 and a free port); the server information
// names it.

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace ctsim {

// One message as it went over the wire.
struct TCtSimCTIMessage {
    uint16_t EventType = 0;
    uint16_t EventSubType = 0;
    uint32_t TransNo = 0;
    QString XML;
};

class TCtSimCTIServer : public QObject {
public:
    TCtSimCTIServer(QJsonObject options, bool checksum, QObject* parent = nullptr);
    ~TCtSimCTIServer() override;

    // Listens on host at port (0: a free one). False with a message otherwise.
    bool Start(const QString& host, uint16_t port, QString& error);
    void Stop();
    uint16_t Port() const;
    const QString& Host() const { return FHost; }

    // Every message received and sent, in order, over all connections.
    const std::vector<TCtSimCTIMessage>& Received() const { return FReceived; }
    const std::vector<TCtSimCTIMessage>& Sent() const { return FSent; }
    int32_t Connections() const { return FConnections; }
    int32_t OpenConnections() const;

    // Sends a message on every open connection.
    void Broadcast(uint16_t eventType, uint16_t eventSubType, uint32_t transNo, const QString& xml);
    // Closes every connection.
    void DropConnections();

    std::function<void(const QString&)> OnLog;

private:
    struct TConnection;
    void Accept();
    void Handle(TConnection& connection, const TCtSimCTIMessage& message);
    void Send(TConnection& connection, uint16_t eventType, uint16_t eventSubType, uint32_t transNo,
              QString xml);
    void Failure(TConnection& connection, uint32_t transNo, int32_t cause);
    void AnswerSubscription(TConnection& connection, const TCtSimCTIMessage& message, bool resources);
    void PlayCalls(TConnection& connection, const QJsonObject& phone, const QString& tag,
                   const QString& driver);
    QString DriverDetailsXML() const;
    QString DefaultDriver() const;
    void Log(const QString& line) {
        if (OnLog) OnLog(line);
    }

    QJsonObject FOptions;
    bool FChecksum;
    QString FHost;
    QTcpServer* FServer = nullptr;
    std::vector<TConnection*> FOpen;
    std::vector<TCtSimCTIMessage> FReceived;
    std::vector<TCtSimCTIMessage> FSent;
    int32_t FConnections = 0;
    uint32_t FNextTransNo = 0x10000;
};

} // namespace ctsim
