/*
 * Carries XML messages over TCP: bytes from a socket pass through that connection's frame reader
 * to Received, which records the message and, unless silenced, gives it to Handle in the derived
 * class. Answers leave through Send, which records them and frames them in the format the reader
 * is set to. FOpen holds the live connections and owns their TConnection objects, so code that
 * takes one out must also delete it. Everything after Start is driven by Qt signals and needs a
 * running event loop.
 */
#include "tools/ctsim/CtSimXMLListener.h"

#include "tools/ctsim/CtSimServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <algorithm>

namespace ctsim {

namespace {

constexpr uint32_t kXMLHeaderSize = 8;

// Header fields little-endian, then the XML as UTF-16LE, written from the header table.
QByteArray XMLPayload(uint16_t eventType, uint16_t eventSubType, uint32_t transNo, const QString& xml) {
    QByteArray payload(kXMLHeaderSize, '\0');
    qToLittleEndian<uint16_t>(eventType, payload.data());
    qToLittleEndian<uint16_t>(eventSubType, payload.data() + 2);
    qToLittleEndian<uint32_t>(transNo, payload.data() + 4);
    // Works by UTF-16 code unit, so a character outside the basic plane takes two rounds. The four
    // characters of "<a/>" give 8 bytes, a payload of 16 with the header.
    for (QChar c : xml) {
        char pair[2];
        qToLittleEndian<uint16_t>(c.unicode(), pair);
        payload.append(pair, 2);
    }
    return payload;
}

} // namespace

TCtSimXMLListener::TCtSimXMLListener(QString kind, QJsonObject options, bool checksum, QObject* parent)
    : QObject(parent), FKind(std::move(kind)), FOptions(std::move(options)), FChecksum(checksum) {}

TCtSimXMLListener::~TCtSimXMLListener() {
    Stop();
}

bool TCtSimXMLListener::Start(const QString& host, uint16_t port, QString& error) {
    // Makes a second Start a restart; the recorded messages and the connection count carry over.
    Stop();
    FServer = new QTcpServer(this);
    if (!FServer->listen(QHostAddress(host), port)) {
        error = QStringLiteral("the %1 listener cannot listen on port %2: %3")
                    .arg(FKind)
                    .arg(port)
                    .arg(FServer->errorString());
        delete FServer;
        FServer = nullptr;
        return false;
    }
    QObject::connect(FServer, &QTcpServer::newConnection, this, [this] { Accept(); });
    Log(QStringLiteral("listening %1 %2").arg(FKind).arg(FServer->serverPort()));
    return true;
}

void TCtSimXMLListener::Stop() {
    DropConnections();
    delete FServer;
    FServer = nullptr;
}

uint16_t TCtSimXMLListener::Port() const {
    return FServer ? FServer->serverPort() : 0;
}

void TCtSimXMLListener::DropConnections() {
    std::vector<TConnection*> open;
    // Emptying FOpen and disconnecting the signals come before abort, which emits disconnected;
    // the handler from Accept would otherwise delete the same connection a second time.
    open.swap(FOpen);
    for (TConnection* connection : open) {
        connection->Socket->disconnect(this);
        connection->Socket->abort();
        connection->Socket->deleteLater();
        delete connection;
    }
}

void TCtSimXMLListener::Accept() {
    while (QTcpSocket* socket = FServer->nextPendingConnection()) {
        ++FConnections;
        auto* connection = new TConnection;
        connection->Socket = socket;
        // The socket starts as a child of the server; under the listener it no longer depends on
        // the server's lifetime.
        socket->setParent(this);
        connection->Reader.SetFormat(mftDWORD, 4);
        connection->Reader.SetChecksumOn(FChecksum);
        connection->Reader.Digest = &TCtSimServer::Digest;
        connection->Reader.OnMessage = [this, connection](const char* data, uint32_t size) {
            Received(*connection, data, size);
        };
        FOpen.push_back(connection);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, connection] {
            if (std::find(FOpen.begin(), FOpen.end(), connection) == FOpen.end()) return;
            const QByteArray bytes = connection->Socket->readAll();
            connection->Reader.Feed(bytes.constData(), bytes.size());
        });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, connection] {
            auto at = std::find(FOpen.begin(), FOpen.end(), connection);
            if (at == FOpen.end()) return;
            FOpen.erase(at);
            // The socket is still emitting this signal, so its deletion has to wait for the event
            // loop.
            connection->Socket->deleteLater();
            delete connection;
        });
        Log(QStringLiteral("%1 connected").arg(FKind));
    }
}

void TCtSimXMLListener::Received(TConnection& connection, const char* data, uint32_t size) {
    TCtSimXMLMessage message;
    // A shorter message is still recorded and handled, with zero fields and empty XML. An odd last
    // byte is ignored: size 13 gives (13 - 8) / 2 = 2 characters.
    if (size >= kXMLHeaderSize) {
        message.EventType = qFromLittleEndian<uint16_t>(data);
        message.EventSubType = qFromLittleEndian<uint16_t>(data + 2);
        message.TransNo = qFromLittleEndian<uint32_t>(data + 4);
        const qsizetype chars = qsizetype((size - kXMLHeaderSize) / 2);
        message.XML.resize(chars);
        for (qsizetype i = 0; i < chars; ++i)
            message.XML[i] = QChar(qFromLittleEndian<uint16_t>(data + kXMLHeaderSize + 2 * i));
    }
    FReceived.push_back(message);
    Log(QStringLiteral("%1 recv type=%2 sub=%3 trans=%4")
            .arg(FKind)
            .arg(message.EventType)
            .arg(message.EventSubType)
            .arg(message.TransNo));
    ++connection.ReceivedCount;
    if (!FOptions.value(QLatin1String("silence")).toBool()) Handle(connection, message);
    const int32_t dropAfter = FOptions.value(QLatin1String("dropAfter")).toInt(-1);
    // Counted after handling: with 5, the fifth message is still handled, and disconnectFromHost
    // lets pending writes go out before it closes. Without the option the value is -1 and no limit
    // applies.
    if (dropAfter >= 0 && connection.ReceivedCount == dropAfter) {
        Log(QStringLiteral("%1 drop").arg(FKind));
        connection.Socket->disconnectFromHost();
    }
}

void TCtSimXMLListener::Send(TConnection& connection, uint16_t eventType, uint16_t eventSubType,
                             uint32_t transNo, QString xml) {
    // Cut before recording, so Sent() shows what went out. Of 11 characters 5 are chopped and 6
    // remain; a single character stays whole.
    if (FOptions.value(QLatin1String("malformedXml")).toBool() && !xml.isEmpty()) xml.chop(xml.size() / 2);
    FSent.push_back({eventType, eventSubType, transNo, xml});
    const QByteArray payload = XMLPayload(eventType, eventSubType, transNo, xml);
    QByteArray framed;
    if (FChecksum) {
        QByteArray digest;
        TCtSimServer::Digest(payload.constData(), uint32_t(payload.size()), digest);
        // The wrapper is digest length, digest, payload length, payload, both lengths being 4
        // bytes little-endian. The digest covers the payload alone, header included.
        QByteArray wrapper(4, '\0');
        qToLittleEndian<uint32_t>(uint32_t(digest.size()), wrapper.data());
        wrapper += digest;
        QByteArray length(4, '\0');
        qToLittleEndian<uint32_t>(uint32_t(payload.size()), length.data());
        wrapper += length + payload;
        GP_AppendMsgData(framed, mftDWORD, 4, wrapper.constData(), uint32_t(wrapper.size()));
    } else {
        GP_AppendMsgData(framed, mftDWORD, 4, payload.constData(), uint32_t(payload.size()));
    }
    Log(QStringLiteral("%1 send type=%2 sub=%3 trans=%4")
            .arg(FKind)
            .arg(eventType)
            .arg(eventSubType)
            .arg(transNo));
    connection.Socket->write(framed);
}

void TCtSimXMLListener::Broadcast(uint16_t eventType, uint16_t eventSubType, uint32_t transNo,
                                  const QString& xml) {
    // Each connection gets its own entry in FSent, all with the same transaction number.
    for (TConnection* connection : FOpen)
        Send(*connection, eventType, eventSubType, transNo, xml);
}

} // namespace ctsim
