// The link's reconnects on a hand-moved clock: a server that drops every connection is redialled less and
// less often, and a link that stays open but is dead (keep-alives unanswered, a message that fails its
// checksum) is closed, logged and connected again, against loopback peers.

#include "CTITestSupport.h"
#include "core/GenericIPClient.h"
#include "core/StringConstants.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "tools/ctsim/cti/CtSimCTIServer.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A CTI peer that accepts every connection and either says nothing or sends, at once, one frame whose
// checksum wrapper carries a wrong digest.
class RawCTIPeer {
public:
    explicit RawCTIPeer(bool badChecksum) : FBadChecksum(badChecksum) {
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection()) {
                ++Connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
                if (FBadChecksum) socket->write(BadFrame());
            }
        });
        FServer.listen(QHostAddress::LocalHost, 0);
    }
    uint16_t Port() const { return FServer.serverPort(); }
    int32_t Connections = 0;

private:
    // Length prefix, then the wrapper: digest length 64, 64 hex digits that digest nothing, data length,
    // and a session notification as the data.
    static QByteArray BadFrame() {
        const QByteArray data = ctitest::HandFrame(
            256, 16, 1, QStringLiteral("<CTIServer><Session><Status>Active</Status></Session></CTIServer>"));
        QByteArray wrapper;
        const auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                wrapper.append(char((v >> (8 * i)) & 0xFF));
        };
        put32(64);
        wrapper.append(QByteArray(64, '0'));
        put32(uint32_t(data.size()));
        wrapper.append(data);
        QByteArray frame;
        const uint32_t length = uint32_t(wrapper.size());
        for (int i = 0; i < 4; ++i)
            frame.append(char((length >> (8 * i)) & 0xFF));
        return frame + wrapper;
    }

    QTcpServer FServer;
    bool FBadChecksum;
};

class CTILinkRecovery : public ::testing::Test {
protected:
    CTILinkRecovery() { platform::SetClock(&Clock); }
    ~CTILinkRecovery() override {
        Link.reset();
        platform::SetClock(nullptr);
    }

    bool Wait(const std::function<bool()>& done) { return platform::pumpUntil(done, 20000, &FRealClock); }

    void MakeLink(uint16_t port, bool checksum) {
        Host.Port = port;
        Link = std::make_unique<TCTIServer>(Host, checksum, cwCaller);
        Link->OnDebugEvent = [this](TICDCTIPlugin*, const QString& line) { Lines << line; };
        Link->OnErrorEvent = [this](TICDCTIPlugin*, const QString& line) { Lines << line; };
    }

    // What the queued reconnect event does once its delay has passed: the link connects when its own
    // wait is over too.
    void RunQueuedReconnect() {
        ASSERT_FALSE(Host.Queued.empty());
        Clock.Advance(uint64_t(Host.Queued.back().DelayMs));
        Link->Connect();
    }

    platform::TManualClock Clock{1000000};
    ctitest::FakeCTIHost Host;
    std::unique_ptr<TCTIServer> Link;
    QStringList Lines;

private:
    platform::TSystemClock FRealClock;
    TStringConstantsForm FMessages{nullptr};
};

TEST_F(CTILinkRecovery, AServerThatDropsEveryConnectionIsRedialledLessAndLessOften) {
    const QJsonObject options = QJsonDocument::fromJson(R"({ "dropAfter": 1, "silence": true })").object();
    ctsim::TCtSimCTIServer server(options, false);
    QString error;
    ASSERT_TRUE(server.Start(QStringLiteral("127.0.0.1"), 0, error)) << error.toStdString();
    Host.RetryDelayMs = 5000;
    MakeLink(server.Port(), false);
    Link->Connect();
    const std::vector<int32_t> delays{5000, 10000, 20000, 30000, 30000};
    for (size_t loss = 1; loss <= delays.size(); ++loss) {
        ASSERT_TRUE(Wait([&] {
            return !Link->Connected() && Host.QueuedOf(retCTIServerConnect) == int(loss);
        })) << loss;
        EXPECT_EQ(Host.Queued.back().DelayMs, delays[loss - 1]) << loss;
        EXPECT_EQ(Link->ReconnectWait(), uint64_t(delays[loss - 1])) << loss;
        // Asked to connect before the wait is over, the link keeps the attempt.
        Link->Connect();
        EXPECT_EQ(server.Connections(), int(loss));
        ASSERT_NO_FATAL_FAILURE(RunQueuedReconnect());
        ASSERT_TRUE(Wait([&] { return server.Connections() == int(loss) + 1; })) << loss;
    }
}

TEST_F(CTILinkRecovery, ALinkThatWorkedIsRedialledWithoutWaiting) {
    const QJsonObject options =
        QJsonDocument::fromJson(R"({ "drivers": [ { "name": "CUCM", "number": "1" } ] })").object();
    ctsim::TCtSimCTIServer server(options, false);
    QString error;
    ASSERT_TRUE(server.Start(QStringLiteral("127.0.0.1"), 0, error)) << error.toStdString();
    MakeLink(server.Port(), false);
    for (int round = 1; round <= 3; ++round) {
        Link->Connect();
        ASSERT_TRUE(Wait([&] { return Link->SessionState() == cssActive; })) << round;
        server.DropConnections();
        ASSERT_TRUE(Wait([&] { return !Link->Connected(); }));
        EXPECT_EQ(Link->ReconnectWait(), 0u) << round;
        EXPECT_EQ(Host.Queued.back().DelayMs, Host.RetryDelayMs) << round;
    }
}

struct DeadLinkCase {
    const char* Name;
    bool BadChecksum;   // the peer's first frame fails its checksum
    int32_t KeepAlives; // keep-alive checks the runtime event thread makes
    const char* Why;    // the reason logged
};

class CTILinkDead : public CTILinkRecovery, public ::testing::WithParamInterface<DeadLinkCase> {};

TEST_P(CTILinkDead, IsClosedLoggedAndConnectedAgain) {
    const DeadLinkCase& c = GetParam();
    RawCTIPeer peer(c.BadChecksum);
    ASSERT_NE(peer.Port(), 0);
    Host.RetryDelayMs = 2000;
    MakeLink(peer.Port(), c.BadChecksum);
    Link->Connect();
    ASSERT_TRUE(Wait([&] { return Link->Connected() || !Host.Queued.empty(); }));
    for (int32_t i = 0; i < c.KeepAlives; ++i) {
        int32_t transaction = 0;
        EXPECT_EQ(Link->CTIKeepAliveRequest(transaction), 0) << i;
    }
    ASSERT_TRUE(Wait([&] { return Host.QueuedOf(retCTIServerConnect) == 1; }))
        << Lines.join('\n').toStdString();
    EXPECT_FALSE(Link->Connected());
    bool logged = false;
    for (const QString& line : Lines)
        logged = logged || (line.contains(QStringLiteral("TCTIServer.CloseDeadLink")) &&
                            line.contains(QLatin1String(c.Why)));
    EXPECT_TRUE(logged) << Lines.join('\n').toStdString();
    // The close counts as a loss of a link that never worked: the next connect waits for it.
    EXPECT_EQ(Host.Queued.back().DelayMs, 2000);
    ASSERT_NO_FATAL_FAILURE(RunQueuedReconnect());
    ASSERT_TRUE(Wait([&] { return peer.Connections == 2; }));
}

INSTANTIATE_TEST_SUITE_P(Recovery, CTILinkDead,
                         ::testing::Values(DeadLinkCase{"KeepAlivesUnanswered", false, 4,
                                                        "No answer to 4 keep-alives"},
                                           DeadLinkCase{"BadChecksum", true, 0, "failed its checksum"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CTILinkRecovery, AnAnsweredKeepAliveKeepsTheLink) {
    const QJsonObject options = QJsonDocument::fromJson(R"({ "drivers": [] })").object();
    ctsim::TCtSimCTIServer server(options, false);
    QString error;
    ASSERT_TRUE(server.Start(QStringLiteral("127.0.0.1"), 0, error)) << error.toStdString();
    MakeLink(server.Port(), false);
    Link->Connect();
    ASSERT_TRUE(Wait([&] { return Link->Connected(); }));
    for (int i = 0; i < 10; ++i) {
        const int32_t before = Host.KeepAlivesAnswered.load();
        int32_t transaction = 0;
        ASSERT_EQ(Link->CTIKeepAliveRequest(transaction), 0);
        ASSERT_TRUE(Wait([&] { return Host.KeepAlivesAnswered.load() > before; }));
    }
    EXPECT_TRUE(Link->Connected());
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_TRUE(Host.Queued.empty());
}

} // namespace
