// Throughput of the framed TCP client over loopback: 100,000 messages of 200 bytes through the
// client (checksum off, then on) and through a bare QTcpSocket writing the same frames (prefix, then
// message, with no buffering limit), each until the receiving end has every byte, the three taking turns.
// Prints messages per second (best round) and the ratios to the bare writer; the plain client should keep
// at least 0.9 of the bare writer's rate (the checksum adds a digest of every message, which has no target).

#include "core/GenericIPClient.h"
#include "core/KeskarAPI.h"

#include "Turns.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int MessageCount = 100000;
constexpr int MessageSize = 200;
constexpr qint64 FrameSize = 4 + MessageSize;
constexpr int kRounds = 15;

QByteArray Payload() {
    QByteArray bytes(MessageSize, '\0');
    for (int i = 0; i < MessageSize; ++i)
        bytes[i] = char(i * 7);
    return bytes;
}

// A loopback listener whose accepted connection counts what arrives.
class Receiver {
public:
    Receiver() { FServer.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0); }
    uint16_t Port() const { return FServer.serverPort(); }

    bool Accept() {
        if (!WaitFor([this] { return FServer.hasPendingConnections(); })) return false;
        FSocket.reset(FServer.nextPendingConnection());
        QObject::connect(FSocket.get(), &QTcpSocket::readyRead, [this] {
            FReceived += FSocket->readAll().size();
            if (FReceived >= FExpected && FLoop) FLoop->quit();
        });
        return true;
    }

    // Runs the event loop until expected bytes have arrived in all.
    bool WaitForBytes(qint64 expected) {
        FExpected = expected;
        if (FReceived >= FExpected) return true;
        QEventLoop loop;
        FLoop = &loop;
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        FLoop = nullptr;
        return FReceived >= FExpected;
    }

    template <typename TPredicate> static bool WaitFor(TPredicate predicate) {
        QElapsedTimer timer;
        timer.start();
        while (!predicate()) {
            if (timer.elapsed() > 10000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

private:
    QTcpServer FServer;
    std::unique_ptr<QTcpSocket> FSocket;
    qint64 FReceived = 0;
    qint64 FExpected = 0;
    QEventLoop* FLoop = nullptr;
};

// Messages per second of one round of a bare QTcpSocket, or 0 when it failed.
double BareRound(const QByteArray& payload) {
    QByteArray prefix(4, '\0');
    qToLittleEndian<uint32_t>(MessageSize, reinterpret_cast<uchar*>(prefix.data()));
    Receiver receiver;
    QTcpSocket writer;
    writer.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), receiver.Port());
    if (!writer.waitForConnected(10000) || !receiver.Accept()) {
        std::fprintf(stderr, "no loopback connection\n");
        return 0;
    }
    QElapsedTimer timer;
    timer.start();
    // Each frame as a plain writer sends it: its length prefix, then the message.
    for (int i = 0; i < MessageCount; ++i) {
        writer.write(prefix.constData(), 4);
        writer.write(payload.constData(), MessageSize);
    }
    if (!receiver.WaitForBytes(MessageCount * FrameSize)) {
        std::fprintf(stderr, "not everything arrived\n");
        return 0;
    }
    return MessageCount / (timer.nsecsElapsed() / 1e9);
}

// Messages per second of one round of the client, or 0 when it failed.
double ClientRound(const QByteArray& payload, bool checksumOn) {
    const qint64 frameSize = checksumOn ? FrameSize + 8 + 64 : FrameSize;
    Receiver receiver;
    // Outlives the client, whose close at the end of the round still reports the connection's state.
    bool connected = false;
    TGenericIPClient client(checksumOn);
    client.SetReadMessageFormatType(mftDWORD);
    client.SetWriteMessageFormatType(mftDWORD);
    client.OnConnectionInfoEvent = [&](TGenericIPClient*, TConnectionInfo info) {
        connected = info == ciConnected;
    };
    client.Connect(IPCT_ADDRESS, QStringLiteral("127.0.0.1"), receiver.Port());
    if (!receiver.Accept() || !Receiver::WaitFor([&] { return connected; })) {
        std::fprintf(stderr, "no loopback connection\n");
        return 0;
    }
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < MessageCount; ++i) {
        if (!client.Send(payload.constData(), MessageSize)) {
            std::fprintf(stderr, "Send failed (is the crypto library built?)\n");
            return 0;
        }
    }
    if (!receiver.WaitForBytes(MessageCount * frameSize)) {
        std::fprintf(stderr, "not everything arrived\n");
        return 0;
    }
    return MessageCount / (timer.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TKeskarAPI::SetLibraryFileName(QCoreApplication::applicationDirPath() +
                                   QStringLiteral("/../bin/libKeskar32.so"));
    const QByteArray payload = Payload();
    const std::vector<double> best =
        bench::TakeTurns(kRounds,
                         {[&] { return BareRound(payload); }, [&] { return ClientRound(payload, false); },
                          [&] { return ClientRound(payload, true); }},
                         bench::plScheduler);
    if (best.empty()) return 1;

    std::printf("%d messages of %d bytes over loopback (best of %d rounds):\n", MessageCount, MessageSize,
                kRounds);
    std::printf("  %-16s %12.0f messages/s\n", "bare", best[0]);
    std::printf("  %-16s %12.0f messages/s\n", "client", best[1]);
    std::printf("  %-16s %12.0f messages/s\n", "client+checksum", best[2]);
    bench::PrintRatio("client/bare", best[1] / best[0], 0.9);
    bench::PrintRatio("client+checksum/bare", best[2] / best[0]);
    return 0;
}
