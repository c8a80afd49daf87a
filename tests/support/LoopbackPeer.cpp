/*
 * Plays the server's side in a client's test: Accept picks the connection that Send, SendRaw and
 * Next then work on. FBuffer holds what was received on it but not yet returned as a message.
 * Without a connection those three record a test failure and return, while Close does nothing.
 */
#include "support/LoopbackPeer.h"

#include "platform/Messages.h"

#include <QHostAddress>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>

namespace testsupport {

LoopbackPeer::LoopbackPeer() {
    EXPECT_TRUE(FServer.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
        << FServer.errorString().toStdString();
}

QTcpSocket* LoopbackPeer::Accept(uint64_t waitMs) {
    if (!platform::pumpUntil([this] { return FServer.hasPendingConnections(); }, waitMs)) return nullptr;
    QTcpSocket* socket = FServer.nextPendingConnection();
    if (!socket) return nullptr;
    // FSockets is destroyed before FServer, the sockets' Qt parent, so none is deleted twice.
    FSockets.emplace_back(socket);
    FCurrent = socket;
    FBuffer.clear();
    return socket;
}

void LoopbackPeer::SendRaw(const QByteArray& bytes) {
    if (!FCurrent) {
        ADD_FAILURE() << "LoopbackPeer::SendRaw without a connection";
        return;
    }
    FCurrent->write(bytes);
    FCurrent->flush();
}

void LoopbackPeer::Send(const QByteArray& payload) {
    if (!FCurrent) {
        ADD_FAILURE() << "LoopbackPeer::Send without a connection";
        return;
    }
    QByteArray length(4, '\0');
    qToLittleEndian<uint32_t>(uint32_t(payload.size()), length.data());
    FCurrent->write(length + payload);
    FCurrent->flush();
}

QByteArray LoopbackPeer::Next(uint64_t waitMs) {
    if (!FCurrent) {
        ADD_FAILURE() << "LoopbackPeer::Next without a connection";
        return {};
    }
    QByteArray frame;
    platform::pumpUntil(
        [&] {
            // A message may arrive in pieces or together with the next one: a length of 300 needs
            // 304 buffered bytes, and whatever follows them stays for the next call.
            FBuffer += FCurrent->readAll();
            if (FBuffer.size() < 4) return false;
            const uint32_t n = qFromLittleEndian<uint32_t>(FBuffer.constData());
            if (FBuffer.size() < 4 + qsizetype(n)) return false;
            frame = FBuffer.mid(4, n);
            FBuffer.remove(0, 4 + n);
            return true;
        },
        waitMs);
    return frame;
}

void LoopbackPeer::Close() {
    if (!FCurrent) return;
    FCurrent->close();
    // Searched before FCurrent is cleared, since the predicate compares with it.
    const auto owned =
        std::find_if(FSockets.begin(), FSockets.end(),
                     [this](const std::unique_ptr<QTcpSocket>& s) { return s.get() == FCurrent; });
    FCurrent = nullptr;
    FBuffer.clear();
    if (owned != FSockets.end()) FSockets.erase(owned);
}

} // namespace testsupport
