#pragma once
// The simulated presence server: a listener on a loopback port of its own that speaks the presence-server
// link's frames (the framed stream with the optional checksum wrapper, an 8-byte header, a UTF-16LE XML
// body with the root "PresenceServer"). It registers the console with a session identifier or refuses a
// wrong password, reports its services, configuration and statistics, answers keep-alives and
// subscriptions, and plays the presence states its scenario scripts for the addresses subscribed.
//
// Its scenario section, all optional:
//   "presence": {
//     "user": "operator", "password": "secret",  // what a registration must carry (empty: any)
//     "sessionId": "PS-1",
//     "services": [ { "name": "PS", "type": "Server", "status": 2 },
//                   { "name": "XMPP1", "type": "Driver", "status": 2 } ],
//     "states": [ { "address": "ann@example.com", "driver": "XMPP1", "statecode": 2, "state": "Busy",
//                   "subStates": ["On the phone"] } ],   // played, in order, when the address is subscribed
//     "keepAliveOnRegistration": true, // the server asks for a keep-alive once registered
//     "dropAfter": 5,       // close a connection after it received that many messages
//     "silence": true,      // read everything, answer nothing
//     "malformedXml": true  // every XML body sent is cut short
//   }
// "host" and "port" place the listener (default 127.0.0.1 and a free port); the server information
// names it.

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QTcpServer;

namespace ctsim {

// One message as it went over the wire.
struct TCtSimPresenceMessage {
    uint16_t EventType = 0;
    uint16_t EventSubType = 0;
    uint32_t TransNo = 0;
    QString XML;
};

class TCtSimPresenceServer : public QObject {
public:
    TCtSimPresenceServer(QJsonObject options, bool checksum, QObject* parent = nullptr);
    ~TCtSimPresenceServer() override;

    // Listens on host at port (0: a free one). False with a message otherwise.
    bool Start(const QString& host, uint16_t port, QString& error);
    void Stop();
    uint16_t Port() const;

    const std::vector<TCtSimPresenceMessage>& Received() const { return FReceived; }
    const std::vector<TCtSimPresenceMessage>& Sent() const { return FSent; }
    int32_t Connections() const { return FConnections; }
    int32_t OpenConnections() const { return int32_t(FOpen.size()); }

    // Sends a message on every open connection.
    void Broadcast(uint16_t eventType, uint16_t eventSubType, uint32_t transNo, const QString& xml);
    // Closes every connection.
    void DropConnections();

    std::function<void(const QString&)> OnLog;

private:
    struct TConnection;
    void Accept();
    void Handle(TConnection& connection, const TCtSimPresenceMessage& message);
    void Register(TConnection& connection, const TCtSimPresenceMessage& message);
    void Subscribe(TConnection& connection, const TCtSimPresenceMessage& message);
    void Send(TConnection& connection, uint16_t eventType, uint16_t eventSubType, uint32_t transNo,
              QString xml);
    QString Root(const QString& body) const;
    void Log(const QString& line) {
        if (OnLog) OnLog(line);
    }

    QJsonObject FOptions;
    bool FChecksum;
    QTcpServer* FServer = nullptr;
    std::vector<TConnection*> FOpen;
    std::vector<TCtSimPresenceMessage> FReceived;
    std::vector<TCtSimPresenceMessage> FSent;
    int32_t FConnections = 0;
    uint32_t FNextTransNo = 0x20000;
};

} // namespace ctsim
