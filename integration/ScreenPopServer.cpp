/*
 * Runs two framed TCP listeners, one per loopback family, that share one client limit and one set
 * of handlers. A new connection goes through ServerClientConnInfoEvent, where the kernel's socket
 * table tells which user owns the peer's socket; then the limit is applied and the connection's id
 * enters FAdmitted. Messages and disconnects of ids outside that set go no further.
 * ServerReceiveEvent decodes admitted messages for the owner, and ServerSendClientMsg sends
 * through the listener of the peer's family. FLock guards the set and the count; the owner's
 * connect, disconnect and message callbacks run after it is released.
 */
#include "integration/ScreenPopServer.h"

#include "core/ExceptionHandling.h"
#include "core/GenericIPServer.h"
#include "core/ServerConnection.h"

#include <QFile>
#include <QtEndian>

#include <unistd.h>

namespace {

// The address as the kernel's socket tables print it: each 32-bit word of the address in the machine's
// own order (one word for IPv4, four for IPv6).
QString HexAddress(const QHostAddress& address) {
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    if (ok && address.protocol() == QAbstractSocket::IPv4Protocol)
        return QStringLiteral("%1").arg(qToBigEndian<quint32>(v4), 8, 16, QLatin1Char('0')).toUpper();
    if (address.protocol() != QAbstractSocket::IPv6Protocol) return {};
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    // Each group of four bytes is read in machine order, so on a little-endian machine ::1 gives
    // three words of zeros and then 01000000.
    QString out;
    for (int word = 0; word < 4; ++word)
        out += QStringLiteral("%1")
                   .arg(qFromUnaligned<quint32>(&bytes.c[word * 4]), 8, 16, QLatin1Char('0'))
                   .toUpper();
    return out;
}

QString HexEndpoint(const QHostAddress& address, uint16_t port) {
    const QString host = HexAddress(address);
    if (host.isEmpty()) return {};
    return host + QLatin1Char(':') + QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// A loopback connection has both of its ends in the table. The row wanted is the client's, with
// the peer as its local end; the row with the ends the other way round is this server's own socket
// and would give this process's user for every client.
int64_t SPAPIFindSocketOwner(const QString& procNetTcp, const QHostAddress& peer, uint16_t peerPort,
                             const QHostAddress& local, uint16_t localPort) {
    const QString own = HexEndpoint(peer, peerPort);
    const QString far = HexEndpoint(local, localPort);
    if (own.isEmpty() || far.isEmpty()) return -1;
    const QStringList lines = procNetTcp.split(QLatin1Char('\n'));
    // Row 0 holds the column headings.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // sl local rem st tx:rx tr:when retrnsmt uid ...
        if (f.size() < 8) continue;
        if (f[1].compare(own, Qt::CaseInsensitive) != 0 || f[2].compare(far, Qt::CaseInsensitive) != 0)
            continue;
        // The first row with both ends decides: a uid that does not parse gives -1, and later rows
        // are not tried.
        bool ok = false;
        const qlonglong uid = f[7].toLongLong(&ok, 10);
        return ok && uid >= 0 ? int64_t(uid) : -1;
    }
    return -1;
}

bool SPAPIPeerIsSameUser(const QHostAddress& peer, uint16_t peerPort, const QHostAddress& local,
                         uint16_t localPort) {
    if (!peer.isLoopback()) return false;
    QFile file(peer.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("/proc/net/tcp6")
                                                                : QStringLiteral("/proc/net/tcp"));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QString text = QString::fromLatin1(file.readAll());
    // A user id widened to int64_t is not negative, so the -1 for a missing row cannot equal it
    // and an unlisted peer is refused.
    return SPAPIFindSocketOwner(text, peer, peerPort, local, localPort) == int64_t(::getuid());
}

QString SPAPIClientName(const TClientConnection* client) {
    if (!client) return QStringLiteral("DefaultSocket");
    return QStringLiteral("IP:") + client->PeerIP() + QLatin1Char(':') + QString::number(client->PeerPort());
}

TScreenPopServer::TScreenPopServer(int32_t maxConnections, uint16_t portNumber)
    : FMaxConnections(maxConnections), FPortNumber(portNumber), FServer(std::make_unique<TGenericIPServer>()),
      FServer6(std::make_unique<TGenericIPServer>()) {
    for (TGenericIPServer* server : {FServer.get(), FServer6.get()}) {
        // Copied into the connection handler, so that it knows which loopback address the client
        // came in on.
        const bool v6 = server == FServer6.get();
        server->SetWriteMessageFormatType(mftDWORD);
        server->SetWriteMessageFormatSize(4);
        server->SetReadMessageFormatType(mftDWORD);
        server->SetReadMessageFormatSize(4);
        server->SetReadMaxMessageSize(SPAPI_MAX_FRAME_SIZE);
        server->OnErrorEvent = [this](int32_t, TErrorEvent errorEvent, int32_t, TConnectionNode* node) {
            ServerErrorEvent(int32_t(errorEvent), node);
        };
        server->SetDebugHandler([this](const QString& text) {
            Debug(QStringLiteral("\"TScreenPopServer.ServerConnDebugEvent\",\"Msg:") + text +
                  QLatin1Char('"'));
        });
        server->OnClientConnectionInfoEvent = [this, v6](TGenericIPServer*, TConnectionNode* node,
                                                         TConnectionInfo info) {
            ServerClientConnInfoEvent(node, info == ciConnected, v6);
        };
        server->OnReceiveEvent = [this](TGenericIPServer*, TConnectionNode* node, const void* data,
                                        uint32_t size) { ServerReceiveEvent(node, data, size); };
    }
}

// The handlers are detached before the members go: FLock and FAdmitted are declared after the two
// servers, so they are destroyed first, and a late event would reach them. Disconnect runs without
// FLock because ServerClientConnInfoEvent takes that lock itself and it is not recursive.
TScreenPopServer::~TScreenPopServer() {
    for (TGenericIPServer* server : {FServer.get(), FServer6.get()}) {
        server->Disconnect();
        server->OnErrorEvent = nullptr;
        server->SetDebugHandler(nullptr);
        server->OnClientConnectionInfoEvent = nullptr;
        server->OnReceiveEvent = nullptr;
    }
    std::lock_guard<std::mutex> guard(FLock);
    FClientCount = 0;
    FAdmitted.clear();
}

// Follows the IPv4 listener alone, as the result of Listen does.
bool TScreenPopServer::ServerActive() const {
    return FServer->Active();
}

uint16_t TScreenPopServer::ListeningPort() const {
    return FServer->LocalPort();
}

int32_t TScreenPopServer::ClientCount() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FClientCount;
}

bool TScreenPopServer::Listen() {
    try {
        // Loopback only: the API makes calls and forwards the operator's phone. The same port on the IPv6
        // loopback; a host without IPv6 serves IPv4 alone. A port set beforehand is known to both at once:
        // the two listeners start side by side. A free port is the one the IPv4 loopback is given.
        bool ok6 = false;
        if (FPortNumber != 0) {
            FServer->BeginConnect(FPortNumber, QStringLiteral("127.0.0.1"));
            FServer6->BeginConnect(FPortNumber, QStringLiteral("::1"));
            // EndConnect is called on both listeners before either result is acted on, so that no
            // start is left open when the other one fails.
            const bool ok = FServer->EndConnect();
            ok6 = FServer6->EndConnect();
            if (!ok) {
                // IPv6 alone does not count as running, so it is taken down again.
                if (ok6) FServer6->Disconnect();
                return false;
            }
        } else {
            // IPv4 has to come first here, because its LocalPort is the number IPv6 then asks for.
            if (!FServer->Connect(FPortNumber, QStringLiteral("127.0.0.1"))) return false;
            ok6 = FServer6->Connect(FServer->LocalPort(), QStringLiteral("::1"));
        }
        if (!ok6) Debug(QStringLiteral("\"TScreenPopServer.Listen\",\"IPv6 loopback not available\""));
        Debug(QStringLiteral("\"TScreenPopServer.Listen\",\"Screen Pop Server Running\",\"Port No:") +
              QString::number(FPortNumber) + QLatin1Char('"'));
        return true;
    } catch (...) {
        Error(QStringLiteral("\"TScreenPopServer.Listen\",\"Err:") + CaughtExceptionText() +
              QLatin1Char('"'));
        return false;
    }
}

bool TScreenPopServer::ListeningOnIPv6() const {
    return FServer6->Active();
}

bool TScreenPopServer::Terminate() {
    try {
        FServer6->Disconnect();
        FServer->Disconnect();
        Debug(QStringLiteral("\"TScreenPopServer.Terminate\",\"Screen Pop Server Stopped\""));
        return true;
    } catch (...) {
        Error(QStringLiteral("\"TScreenPopServer.Terminate\",\"Err:") + CaughtExceptionText() +
              QLatin1Char('"'));
        return false;
    }
}

bool TScreenPopServer::ServerSendClientMsg(int32_t invokeId, int16_t msgType, TClientConnection* client,
                                           const QString& body, int16_t msgKind) {
    if (!client) return false;
    try {
        const QByteArray payload = SPAPIEncodeMessage(TSPAPIMsgHeader{msgType, msgKind, invokeId}, body);
        TGenericIPServer& server =
            QHostAddress(client->PeerIP()).protocol() == QAbstractSocket::IPv6Protocol ? *FServer6 : *FServer;
        return server.SendMessage(client, payload.constData(), int32_t(payload.size())) == 1;
    } catch (...) {
        Error(QStringLiteral("\"TScreenPopServer.ServerSendClientMsg\",\"Err:") + CaughtExceptionText() +
              QLatin1Char('"'));
        return false;
    }
}

void TScreenPopServer::ServerClientConnInfoEvent(TConnectionNode* node, bool connected, bool v6) {
    try {
        if (!connected) {
            {
                // The lock ends before the owner is told, so that its handler may call
                // ClientCount, which takes the same non-recursive lock.
                std::lock_guard<std::mutex> guard(FLock);
                // A refused connection was never counted and was never announced.
                if (FAdmitted.erase(node->Id()) == 0) return;
                --FClientCount;
            }
            if (OnClientDisconnectEvent) OnClientDisconnectEvent(node);
            return;
        }
        const QHostAddress local(v6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1"));
        // PeerCheck is looked up at each connection. The conditional yields a temporary copy,
        // which the reference keeps alive until the end of this block.
        const TSPApiPeerCheck& check = PeerCheck ? PeerCheck : TSPApiPeerCheck(&SPAPIPeerIsSameUser);
        // Runs outside FLock, since the default check reads a whole table from /proc. The port of
        // FServer serves for IPv6 clients too, as both listeners use the same number.
        if (!check(QHostAddress(node->PeerIP()), node->PeerPort(), local, FServer->LocalPort())) {
            node->CloseConnection();
            Error(QStringLiteral("\"TScreenPopServer.ServerClientConnInfoEvent\",\"Client: ") +
                  SPAPIClientName(node) +
                  QStringLiteral("\",\"Err: peer refused, not a local client of this user\""));
            return;
        }
        {
            // Test and count share one lock because both listeners draw on the same limit. With a
            // limit of 2 and one client in, two simultaneous connects see counts of 1 and 2, and
            // the second is closed. Its id never enters FAdmitted, so its disconnect leaves the
            // count alone.
            std::lock_guard<std::mutex> guard(FLock);
            if (FClientCount >= FMaxConnections) {
                node->CloseConnection();
                Debug(QStringLiteral("\"TScreenPopServer.ServerClientConnInfoEvent\",\"Max connections "
                                     "reached\",\"Max Connections:") +
                      QString::number(FMaxConnections) + QLatin1Char('"'));
                return;
            }
            ++FClientCount;
            FAdmitted.insert(node->Id());
        }
        if (OnClientConnectEvent) OnClientConnectEvent(node);
    } catch (...) {
        Error(QStringLiteral("\"TScreenPopServer.ServerClientConnInfoEvent\",\"Err:") +
              CaughtExceptionText() + QLatin1Char('"'));
    }
}

void TScreenPopServer::ServerReceiveEvent(TConnectionNode* node, const void* data, uint32_t size) {
    try {
        {
            // The admission test comes before decoding, so a refused connection gets no keep-alive
            // reply either. The lock is dropped before the owner's handler runs.
            std::lock_guard<std::mutex> guard(FLock);
            if (!node || FAdmitted.count(node->Id()) == 0) return;
        }
        TSPAPIMsgHeader header;
        QString body;
        // A message shorter than the header carries nothing to answer.
        if (!SPAPIDecodeMessage(static_cast<const char*>(data), size, header, body)) return;
        if (header.MsgType == SPAPI_KEEPALIVE) {
            // Only a request is answered, with its own invoke id; answering replies as well could
            // keep two ends replying to each other without end.
            if (header.MsgKind == SPAPI_KIND_REQUEST)
                ServerSendClientMsg(header.InvokeID, SPAPI_KEEPALIVE, node, QString(), SPAPI_KIND_REPLY);
            return;
        }
        if (OnClientMessageEvent) OnClientMessageEvent(header, body, node);
    } catch (...) {
        Error(QStringLiteral("\"TScreenPopServer.ServerReceiveEvent\",\"Client: ") + SPAPIClientName(node) +
              QStringLiteral("\",\"Err: ") + CaughtExceptionText() + QLatin1Char('"'));
    }
}

void TScreenPopServer::ServerErrorEvent(int32_t errorEvent, TConnectionNode* node) {
    // Indexed by the error event's number, so the order must follow TErrorEvent. A number outside
    // 0 to 5 is written out, such as eeInvalid7 for 7.
    static const char* const kinds[] = {"eeGeneral", "eeSend",       "eeReceive",
                                        "eeConnect", "eeDisconnect", "eeAccept"};
    const QString kind = errorEvent >= 0 && errorEvent <= 5
                             ? QString::fromLatin1(kinds[errorEvent])
                             : QStringLiteral("eeInvalid") + QString::number(errorEvent);
    Error(QStringLiteral("\"TScreenPopServer.ServerErrorEvent\",\"") + SPAPIClientName(node) +
          QStringLiteral("\",\"") + kind + QLatin1Char('"'));
}

void TScreenPopServer::Error(const QString& text) {
    if (OnErrorEvent) OnErrorEvent(text);
}

void TScreenPopServer::Debug(const QString& text) {
    if (OnDebugEvent) OnDebugEvent(text);
}
