#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>
#include <memory>
#include <vector>

namespace testsupport {

// The far end of a client under test: listens on 127.0.0.1 at a free port, accepts its connections and
// reads and writes messages framed by a 4-byte little-endian length.
class LoopbackPeer {
public:
    static constexpr uint64_t DefaultWaitMs = 20000;

    LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    uint16_t Port() const { return FServer.serverPort(); }
    QTcpServer& Server() { return FServer; }

    // Waits for the next connection and makes it the current one, with nothing read from it yet. Earlier
    // connections stay open until Close or the peer's end. nullptr when none came in time.
    QTcpSocket* Accept(uint64_t waitMs = DefaultWaitMs);
    QTcpSocket* Socket() const { return FCurrent; }

    // Writes one framed message on the current connection.
    void Send(const QByteArray& payload);
    // Writes bytes as they are, framed or not, on the current connection.
    void SendRaw(const QByteArray& bytes);
    // The next framed message on the current connection; empty when none came in time.
    QByteArray Next(uint64_t waitMs = DefaultWaitMs);
    // Closes and frees the current connection.
    void Close();

private:
    QTcpServer FServer;
    std::vector<std::unique_ptr<QTcpSocket>> FSockets;
    QTcpSocket* FCurrent = nullptr;
    QByteArray FBuffer;
};

} // namespace testsupport
