#include "tools/ctsim/presence/CtSimPresenceServer.h"

#include "core/IPFraming.h"
#include "tools/ctsim/CtSimServer.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <pugixml.hpp>

#include <algorithm>

namespace ctsim {

namespace {

// Wire values, written from the protocol tables.
constexpr uint16_t kPresKeepAlive = 1, kPresResponse = 2, kPresRegistration = 4, kPresSystemStatus = 8,
                   kPresSubscription = 16, kPresDriverConfig = 32, kPresServerConfig = 64, kPresState = 128,
                   kPresStatistics = 2048;
constexpr uint16_t kPresRequest = 1, kPresReply = 2;
constexpr int kPresHeaderSize = 8;

QByteArray PresencePayload(uint16_t eventType, uint16_t eventSubType, uint32_t transNo, const QString& xml) {
    QByteArray payload(kPresHeaderSize, '\0');
    qToLittleEndian<uint16_t>(eventType, payload.data());
    qToLittleEndian<uint16_t>(eventSubType, payload.data() + 2);
    qToLittleEndian<uint32_t>(transNo, payload.data() + 4);
    for (QChar c : xml) {
        char pair[2];
        qToLittleEndian<uint16_t>(c.unicode(), pair);
        payload.append(pair, 2);
    }
    return payload;
}

QString PresenceAttr(const char* name, const QString& value) {
    return QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), value.toHtmlEscaped());
}

QString PresenceText(const pugi::xml_node& node) {
    return QString::fromUtf8(node.text().get());
}

} // namespace

struct TCtSimPresenceServer::TConnection {
    QTcpSocket* Socket = nullptr;
    TFrameReader Reader;
    int32_t ReceivedCount = 0;
    bool Registered = false;
};

TCtSimPresenceServer::TCtSimPresenceServer(QJsonObject options, bool checksum, QObject* parent)
    : QObject(parent), FOptions(std::move(options)), FChecksum(checksum) {}

TCtSimPresenceServer::~TCtSimPresenceServer() {
    Stop();
}

bool TCtSimPresenceServer::Start(const QString& host, uint16_t port, QString& error) {
    Stop();
    FServer = new QTcpServer(this);
    if (!FServer->listen(QHostAddress(host), port)) {
        error = QStringLiteral("the presence listener cannot listen on port %1: %2")
                    .arg(port)
                    .arg(FServer->errorString());
        delete FServer;
        FServer = nullptr;
        return false;
    }
    QObject::connect(FServer, &QTcpServer::newConnection, this, [this] { Accept(); });
    Log(QStringLiteral("listening presence %1").arg(FServer->serverPort()));
    return true;
}

void TCtSimPresenceServer::Stop() {
    DropConnections();
    delete FServer;
    FServer = nullptr;
}

uint16_t TCtSimPresenceServer::Port() const {
    return FServer ? FServer->serverPort() : 0;
}

void TCtSimPresenceServer::DropConnections() {
    std::vector<TConnection*> open;
    open.swap(FOpen);
    for (TConnection* connection : open) {
        connection->Socket->disconnect(this);
        connection->Socket->abort();
        connection->Socket->deleteLater();
        delete connection;
    }
}

void TCtSimPresenceServer::Accept() {
    while (QTcpSocket* socket = FServer->nextPendingConnection()) {
        ++FConnections;
        auto* connection = new TConnection;
        connection->Socket = socket;
        socket->setParent(this);
        connection->Reader.SetFormat(mftDWORD, 4);
        connection->Reader.SetChecksumOn(FChecksum);
        connection->Reader.Digest = &TCtSimServer::Digest;
        connection->Reader.OnMessage = [this, connection](const char* data, uint32_t size) {
            TCtSimPresenceMessage message;
            if (size >= uint32_t(kPresHeaderSize)) {
                message.EventType = qFromLittleEndian<uint16_t>(data);
                message.EventSubType = qFromLittleEndian<uint16_t>(data + 2);
                message.TransNo = qFromLittleEndian<uint32_t>(data + 4);
                const qsizetype chars = qsizetype((size - kPresHeaderSize) / 2);
                message.XML.resize(chars);
                for (qsizetype i = 0; i < chars; ++i)
                    message.XML[i] = QChar(qFromLittleEndian<uint16_t>(data + kPresHeaderSize + 2 * i));
            }
            FReceived.push_back(message);
            Log(QStringLiteral("presence recv type=%1 sub=%2 trans=%3")
                    .arg(message.EventType)
                    .arg(message.EventSubType)
                    .arg(message.TransNo));
            ++connection->ReceivedCount;
            Handle(*connection, message);
            const int32_t dropAfter = FOptions.value(QLatin1String("dropAfter")).toInt(-1);
            if (dropAfter >= 0 && connection->ReceivedCount == dropAfter) {
                Log(QStringLiteral("presence drop"));
                connection->Socket->disconnectFromHost();
            }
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
            connection->Socket->deleteLater();
            delete connection;
        });
        Log(QStringLiteral("presence connected"));
    }
}

void TCtSimPresenceServer::Send(TConnection& connection, uint16_t eventType, uint16_t eventSubType,
                                uint32_t transNo, QString xml) {
    if (FOptions.value(QLatin1String("malformedXml")).toBool() && !xml.isEmpty()) xml.chop(xml.size() / 2);
    FSent.push_back({eventType, eventSubType, transNo, xml});
    const QByteArray payload = PresencePayload(eventType, eventSubType, transNo, xml);
    QByteArray framed;
    if (FChecksum) {
        QByteArray digest;
        TCtSimServer::Digest(payload.constData(), uint32_t(payload.size()), digest);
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
    Log(QStringLiteral("presence send type=%1 sub=%2 trans=%3")
            .arg(eventType)
            .arg(eventSubType)
            .arg(transNo));
    connection.Socket->write(framed);
}

void TCtSimPresenceServer::Broadcast(uint16_t eventType, uint16_t eventSubType, uint32_t transNo,
                                     const QString& xml) {
    for (TConnection* connection : FOpen)
        Send(*connection, eventType, eventSubType, transNo, xml);
}

QString TCtSimPresenceServer::Root(const QString& body) const {
    return QStringLiteral("<PresenceServer") +
           PresenceAttr("sessionid",
                        FOptions.value(QLatin1String("sessionId")).toString(QStringLiteral("PS-1"))) +
           QStringLiteral(">") + body + QStringLiteral("</PresenceServer>");
}

void TCtSimPresenceServer::Handle(TConnection& connection, const TCtSimPresenceMessage& message) {
    if (FOptions.value(QLatin1String("silence")).toBool()) return;
    switch (message.EventType) {
    case kPresKeepAlive:
        if (message.EventSubType == kPresRequest)
            Send(connection, kPresKeepAlive, kPresReply, message.TransNo, QString());
        return;
    case kPresRegistration:
        Register(connection, message);
        return;
    case kPresSubscription:
        Subscribe(connection, message);
        return;
    default:
        return;
    }
}

void TCtSimPresenceServer::Register(TConnection& connection, const TCtSimPresenceMessage& message) {
    pugi::xml_document document;
    const QByteArray utf8 = message.XML.toUtf8();
    document.load_buffer(utf8.constData(), size_t(utf8.size()));
    const pugi::xml_node root = document.child("PresenceServer");
    const QString user = FOptions.value(QLatin1String("user")).toString();
    const QString password = FOptions.value(QLatin1String("password")).toString();
    if ((!user.isEmpty() && PresenceText(root.child("UserName")) != user) ||
        (!password.isEmpty() && PresenceText(root.child("EncryptedPassword")) != password)) {
        // Refused: no session, and the cause says why.
        Send(connection, kPresRegistration, kPresReply, message.TransNo,
             QStringLiteral("<PresenceServer><Status>Inactive</Status>"
                            "<Cause code=\"401\">Invalid user name or password</Cause></PresenceServer>"));
        return;
    }
    connection.Registered = true;
    Send(connection, kPresRegistration, kPresReply, message.TransNo,
         Root(QStringLiteral("<Status>Active</Status><Cause code=\"0\">Registered</Cause>")));
    QString services;
    QString drivers;
    for (const QJsonValue& value : FOptions.value(QLatin1String("services")).toArray()) {
        const QJsonObject service = value.toObject();
        const QString name = service.value(QLatin1String("name")).toString();
        const QString type = service.value(QLatin1String("type")).toString();
        services += QStringLiteral("<Service") + PresenceAttr("name", name) + PresenceAttr("type", type) +
                    QStringLiteral("><Status>%1</Status><Cause code=\"0\"/></Service>")
                        .arg(service.value(QLatin1String("status")).toInt(2));
        if (type == QLatin1String("Driver"))
            drivers +=
                QStringLiteral("<Driver") + PresenceAttr("name", name) +
                QStringLiteral(" instancenumber=\"1\"><CommonConfig><Type>%1</Type><SubType/><Version>1.0"
                               "</Version><RepositoryName/><DriverLibrary/><SystemStartupTime>0"
                               "</SystemStartupTime><RequestTimeout>30</RequestTimeout><MinCache>0</MinCache>"
                               "<MaxCache>100</MaxCache></CommonConfig><PrimaryServer><Param type=\"host\">"
                               "127.0.0.1</Param></PrimaryServer><SecondaryServer/></Driver>")
                    .arg(name.toHtmlEscaped());
    }
    Send(connection, kPresSystemStatus, kPresReply, ++FNextTransNo, Root(services));
    if (!drivers.isEmpty()) Send(connection, kPresDriverConfig, kPresReply, ++FNextTransNo, Root(drivers));
    Send(connection, kPresServerConfig, kPresReply, ++FNextTransNo,
         Root(QStringLiteral(
                  "<Network><ServerIP>127.0.0.1</ServerIP><ServerPort>%1</ServerPort>"
                  "<ServerMaxConnections>10</ServerMaxConnections><Encoding>UTF-16</Encoding></Network>"
                  "<Logging><LoggingFilename>ctsim.log</LoggingFilename><LoggingLevel>1</LoggingLevel>"
                  "<LoggingMaxFiles>1</LoggingMaxFiles><LoggingMaxFileLines>1000</LoggingMaxFileLines>"
                  "<MaxRate>100</MaxRate></Logging>")
                  .arg(Port())));
    Send(connection, kPresStatistics, kPresReply, ++FNextTransNo,
         QStringLiteral(
             "<PresenceServer><SystemStatistics><TotalActiveSubscriptions>0</TotalActiveSubscriptions>"
             "<TotalConnections>%1</TotalConnections></SystemStatistics></PresenceServer>")
             .arg(OpenConnections()));
    if (FOptions.value(QLatin1String("keepAliveOnRegistration")).toBool())
        Send(connection, kPresKeepAlive, kPresRequest, ++FNextTransNo, QString());
}

void TCtSimPresenceServer::Subscribe(TConnection& connection, const TCtSimPresenceMessage& message) {
    pugi::xml_document document;
    const QByteArray utf8 = message.XML.toUtf8();
    document.load_buffer(utf8.constData(), size_t(utf8.size()));
    const pugi::xml_node root = document.child("PresenceServer");
    if (!connection.Registered) {
        Send(connection, kPresResponse, kPresReply, message.TransNo,
             QStringLiteral("<PresenceServer><Cause code=\"403\">Not registered</Cause>"
                            "<PlatformCause code=\"0\"/></PresenceServer>"));
        return;
    }
    Send(connection, kPresResponse, kPresReply, message.TransNo,
         Root(QStringLiteral("<Cause code=\"0\">OK</Cause><PlatformCause code=\"0\">OK</PlatformCause>")));
    if (QString::fromUtf8(root.attribute("process").value()) != QLatin1String("Open")) return;
    const QJsonArray states = FOptions.value(QLatin1String("states")).toArray();
    for (pugi::xml_node users : root.children("Users")) {
        for (pugi::xml_node uri : users.children("URI")) {
            const QString address = QString::fromUtf8(uri.attribute("address").value());
            const QString tag = QString::fromUtf8(uri.attribute("tag").value());
            for (const QJsonValue& value : states) {
                const QJsonObject state = value.toObject();
                if (state.value(QLatin1String("address")).toString() != address) continue;
                QString subStates;
                for (const QJsonValue& sub : state.value(QLatin1String("subStates")).toArray())
                    subStates +=
                        QStringLiteral("<SubState>%1</SubState>").arg(sub.toString().toHtmlEscaped());
                Send(connection, kPresState, kPresReply, ++FNextTransNo,
                     Root(QStringLiteral("<Driver>%1</Driver><User")
                              .arg(state.value(QLatin1String("driver")).toString().toHtmlEscaped()) +
                          PresenceAttr("publisher", address) + PresenceAttr("tag", tag) +
                          PresenceAttr("statecode",
                                       QString::number(state.value(QLatin1String("statecode")).toInt())) +
                          PresenceAttr("state", state.value(QLatin1String("state")).toString()) +
                          QStringLiteral("><SubStates>") + subStates +
                          QStringLiteral("</SubStates></User>")));
            }
        }
    }
}

} // namespace ctsim
