// Throughput of the framed TCP client over loopback: 100,000 messages of 200 bytes through the
// client (checksum off, then on) and through a bare QTcpSocket writing the same frames (prefix, then
// message, with no buffering limit), each until
// the receiving end has every byte. Prints messages per second and the ratios to the bare writer.

#include "core/GenericIPClient.h"
#include "core/KeskarAPI.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int MessageCount = 100000;
constexpr int MessageSize = 200;
constexpr qint64 FrameSize = 4 + MessageSize;

std::map<std::string, double> GBestRate; // messages per second, best iteration of each case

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

void Record(benchmark::State& state, const std::string& name, double seconds) {
    const double rate = MessageCount / seconds;
    GBestRate[name] = std::max(GBestRate[name], rate);
    state.counters["msgs_per_s"] = benchmark::Counter(rate);
}

void BM_BareQTcpSocket(benchmark::State& state) {
    const QByteArray payload = Payload();
    QByteArray prefix(4, '\0');
    qToLittleEndian<uint32_t>(MessageSize, reinterpret_cast<uchar*>(prefix.data()));
    for (auto _ : state) {
        Receiver receiver;
        QTcpSocket writer;
        writer.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), receiver.Port());
        if (!writer.waitForConnected(10000) || !receiver.Accept()) {
            state.SkipWithError("no loopback connection");
            return;
        }
        QElapsedTimer timer;
        timer.start();
        // Each frame as a plain writer sends it: its length prefix, then the message.
        for (int i = 0; i < MessageCount; ++i) {
            writer.write(prefix.constData(), 4);
            writer.write(payload.constData(), MessageSize);
        }
        if (!receiver.WaitForBytes(MessageCount * FrameSize)) {
            state.SkipWithError("not everything arrived");
            return;
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        Record(state, "bare", seconds);
    }
}

void RunClient(benchmark::State& state, bool checksumOn, const char* name) {
    const QByteArray payload = Payload();
    const qint64 frameSize = checksumOn ? FrameSize + 8 + 64 : FrameSize;
    for (auto _ : state) {
        Receiver receiver;
        TGenericIPClient client(checksumOn);
        client.SetReadMessageFormatType(mftDWORD);
        client.SetWriteMessageFormatType(mftDWORD);
        bool connected = false;
        client.OnConnectionInfoEvent = [&](TGenericIPClient*, TConnectionInfo info) {
            connected = info == ciConnected;
        };
        client.Connect(IPCT_ADDRESS, QStringLiteral("127.0.0.1"), receiver.Port());
        if (!receiver.Accept() || !Receiver::WaitFor([&] { return connected; })) {
            state.SkipWithError("no loopback connection");
            return;
        }
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < MessageCount; ++i) {
            if (!client.Send(payload.constData(), MessageSize)) {
                state.SkipWithError("Send failed (is the crypto library built?)");
                return;
            }
        }
        if (!receiver.WaitForBytes(MessageCount * frameSize)) {
            state.SkipWithError("not everything arrived");
            return;
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        Record(state, name, seconds);
    }
}

void BM_ClientNoChecksum(benchmark::State& state) {
    RunClient(state, false, "client");
}

void BM_ClientChecksum(benchmark::State& state) {
    RunClient(state, true, "client+checksum");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TKeskarAPI::SetLibraryFileName(QCoreApplication::applicationDirPath() +
                                   QStringLiteral("/../bin/libKeskar32.so"));
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("BareQTcpSocket", BM_BareQTcpSocket)
        ->UseManualTime()
        ->Iterations(7)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ClientNoChecksum", BM_ClientNoChecksum)
        ->UseManualTime()
        ->Iterations(7)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ClientChecksum", BM_ClientChecksum)
        ->UseManualTime()
        ->Iterations(7)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%d messages of %d bytes over loopback (best of 7):\n", MessageCount, MessageSize);
    for (const char* name : {"bare", "client", "client+checksum"}) {
        if (GBestRate.count(name)) std::printf("  %-16s %12.0f messages/s\n", name, GBestRate[name]);
    }
    if (GBestRate.count("bare") && GBestRate["bare"] > 0) {
        for (const char* name : {"client", "client+checksum"}) {
            if (GBestRate.count(name))
                std::printf("  %-16s %12.2f of bare\n", name, GBestRate[name] / GBestRate["bare"]);
        }
    }
    return 0;
}
