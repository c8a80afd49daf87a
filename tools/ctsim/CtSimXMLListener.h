#pragma once
// A listener of the simulated telephone system for the links that put an 8-byte header (event type,
// sub-type, transaction number) and a UTF-16LE XML body into each frame of the framed stream, with the
// optional checksum wrapper. It accepts connections on a loopback port of its own, records every message
// received and sent, and hands each received one to the server that derives from it.
//
// Options every such server takes in its scenario section:
//     "dropAfter": 5,       // close a connection after it received that many messages
//     "silence": true,      // read everything, answer nothing
//     "malformedXml": true  // every XML body sent is cut short

#include "core/IPFraming.h"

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
struct TCtSimXMLMessage {
    uint16_t EventType = 0;
    uint16_t EventSubType = 0;
    uint32_t TransNo = 0;
    QString XML;
};

class TCtSimXMLListener : public QObject {
public:
    // kind names the link in the log lines ("presence", ...).
    TCtSimXMLListener(QString kind, QJsonObject options, bool checksum, QObject* parent = nullptr);
    ~TCtSimXMLListener() override;

    // Listens on host at port (0: a free one). False with a message otherwise.
    bool Start(const QString& host, uint16_t port, QString& error);
    void Stop();
    uint16_t Port() const;

    const std::vector<TCtSimXMLMessage>& Received() const { return FReceived; }
    const std::vector<TCtSimXMLMessage>& Sent() const { return FSent; }
    int32_t Connections() const { return FConnections; }
    int32_t OpenConnections() const { return int32_t(FOpen.size()); }

    // Sends a message on every open connection.
    void Broadcast(uint16_t eventType, uint16_t eventSubType, uint32_t transNo, const QString& xml);
    // Closes every connection.
    void DropConnections();

    std::function<void(const QString&)> OnLog;

protected:
    struct TConnection {
        QTcpSocket* Socket = nullptr;
        TFrameReader Reader;
        int32_t ReceivedCount = 0;
        bool Registered = false;
    };

    // One received message; not called while the options ask for silence.
    virtual void Handle(TConnection& connection, const TCtSimXMLMessage& message) = 0;
    void Send(TConnection& connection, uint16_t eventType, uint16_t eventSubType, uint32_t transNo,
              QString xml);
    const QJsonObject& Options() const { return FOptions; }
    uint32_t NextTransNo() { return ++FNextTransNo; }
    void Log(const QString& line) {
        if (OnLog) OnLog(line);
    }

private:
    void Accept();
    void Received(TConnection& connection, const char* data, uint32_t size);

    QString FKind;
    QJsonObject FOptions;
    bool FChecksum;
    QTcpServer* FServer = nullptr;
    std::vector<TConnection*> FOpen;
    std::vector<TCtSimXMLMessage> FReceived;
    std::vector<TCtSimXMLMessage> FSent;
    int32_t FConnections = 0;
    uint32_t FNextTransNo = 0x20000;
};

} // namespace ctsim
