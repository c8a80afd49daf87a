#pragma once
// The screen-pop API's transport: framed TCP listeners on the IPv4 and IPv6 loopback (one port) that
// admit, together, a limited number of clients of the same local user, answer keep-alives themselves and
// hand every other message, cut into header and body, to their owner.

#include "integration/ScreenPopAPIProtocol.h"

#include <QHostAddress>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

class TGenericIPServer;
class TConnectionNode;
using TClientConnection = TConnectionNode;

// A frame longer than this is dropped unread (its bytes skipped as they arrive): no request comes near it.
constexpr uint32_t SPAPI_MAX_FRAME_SIZE = 1024 * 1024;

using TSPApiDebugEvent = std::function<void(const QString& text)>;
using TSPApiConnectEvent = std::function<void(TClientConnection* client)>;
using TSPApiDisconnectEvent = std::function<void(TClientConnection* client)>;
using TSPApiMessageEvent =
    std::function<void(const TSPAPIMsgHeader& header, const QString& body, TClientConnection* client)>;
// Whether a connecting peer may stay: its address and port, and the server's own address and port.
using TSPApiPeerCheck = std::function<bool(const QHostAddress& peer, uint16_t peerPort,
                                           const QHostAddress& local, uint16_t localPort)>;

// The user id that owns the TCP socket whose local end is peer:peerPort and whose remote end is
// local:localPort, read from a text in the layout of /proc/net/tcp (or tcp6 for IPv6 addresses); -1 when
// no such socket is listed.
int64_t SPAPIFindSocketOwner(const QString& procNetTcp, const QHostAddress& peer, uint16_t peerPort,
                             const QHostAddress& local, uint16_t localPort);
// The default peer check: a loopback peer whose socket belongs to this process's user.
bool SPAPIPeerIsSameUser(const QHostAddress& peer, uint16_t peerPort, const QHostAddress& local,
                         uint16_t localPort);

QString SPAPIClientName(const TClientConnection* client);

class TScreenPopServer {
public:
    TScreenPopServer(int32_t maxConnections, uint16_t portNumber);
    ~TScreenPopServer();
    TScreenPopServer(const TScreenPopServer&) = delete;
    TScreenPopServer& operator=(const TScreenPopServer&) = delete;

    int32_t MaxConnections() const { return FMaxConnections; }
    uint16_t PortNumber() const { return FPortNumber; }
    bool ServerActive() const;
    // The port actually listened on (differs from PortNumber when that is 0).
    uint16_t ListeningPort() const;
    int32_t ClientCount() const;

    // Both loopbacks where the host has them; false when the IPv4 one cannot be listened on.
    bool Listen();
    bool ListeningOnIPv6() const;
    bool Terminate();
    bool ServerSendClientMsg(int32_t invokeId, int16_t msgType, TClientConnection* client,
                             const QString& body, int16_t msgKind);

    TSPApiDebugEvent OnErrorEvent;
    TSPApiDebugEvent OnDebugEvent;
    TSPApiConnectEvent OnClientConnectEvent;
    TSPApiDisconnectEvent OnClientDisconnectEvent;
    TSPApiMessageEvent OnClientMessageEvent;
    // Replaceable by tests; SPAPIPeerIsSameUser unless set.
    TSPApiPeerCheck PeerCheck;

private:
    void ServerClientConnInfoEvent(TConnectionNode* node, bool connected, bool v6);
    void ServerReceiveEvent(TConnectionNode* node, const void* data, uint32_t size);
    void ServerErrorEvent(int32_t errorEvent, TConnectionNode* node);
    void Error(const QString& text);
    void Debug(const QString& text);

    const int32_t FMaxConnections;
    const uint16_t FPortNumber;
    std::unique_ptr<TGenericIPServer> FServer;  // 127.0.0.1
    std::unique_ptr<TGenericIPServer> FServer6; // ::1, on the port FServer got
    mutable std::mutex FLock;
    int32_t FClientCount = 0;     // guarded by FLock
    std::set<uint64_t> FAdmitted; // ids of admitted connections, guarded by FLock
};
