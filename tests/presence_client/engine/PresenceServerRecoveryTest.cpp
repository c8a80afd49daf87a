// The presence server's reconnects on a hand-moved clock: a refused server is tried up to the configured
// limit with a floor on the delay, a server that drops every connection is redialled less and less often,
// and a link that stays open but is dead (keep-alives unanswered, a message that fails its checksum) is
// closed, logged and connected again, against loopback peers.

#include "ct_client/codes/ICDCodes.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "presence/model/ServerIPInfo.h"
#include "tests/presence_client/engine/EngineTestSupport.h"
#include "tools/ctsim/presence/CtSimPresenceServer.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace {

using enginetest::FakeEngineHost;
using enginetest::RecordingQueue;

// A presence server that accepts every connection and sends, at once, one frame whose checksum wrapper
// carries a wrong digest.
class BadChecksumPeer {
public:
    BadChecksumPeer() {
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection()) {
                ++Connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
                socket->write(Frame());
            }
        });
        FServer.listen(QHostAddress::LocalHost, 0);
    }
    uint16_t Port() const { return FServer.serverPort(); }
    int32_t Connections = 0;

private:
    // Length prefix; the wrapper: digest length 64, 64 hex digits that digest nothing, data length; the
    // data a keep-alive request {1, 1, 9}.
    static QByteArray Frame() {
        QByteArray wrapper;
        const auto put32 = [&](QByteArray& to, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                to.append(char((v >> (8 * i)) & 0xFF));
        };
        const QByteArray data("\x01\x00\x01\x00\x09\x00\x00\x00", 8);
        put32(wrapper, 64);
        wrapper.append(QByteArray(64, '0'));
        put32(wrapper, uint32_t(data.size()));
        wrapper.append(data);
        QByteArray frame;
        put32(frame, uint32_t(wrapper.size()));
        return frame + wrapper;
    }

    QTcpServer FServer;
};

class PresenceServerRecovery : public ::testing::Test {
protected:
    PresenceServerRecovery() { platform::SetClock(&Clock); }
    ~PresenceServerRecovery() override {
        if (Engine.Server()) Engine.DisconnectServer();
        Engine.FreeServer();
        Engine.ClearDrivers();
        Engine.SetStatusUpdateQueue(nullptr);
        platform::SetClock(nullptr);
    }

    bool Wait(const std::function<bool()>& done) { return platform::pumpUntil(done, 20000, &FRealClock); }

    // The server made for that port, its first connect queued and taken; its error lines in Errors.
    void Activate(uint16_t port) {
        Engine.SetStatusUpdateQueue(&Queue);
        Group.Drivers[dtXMPPonSite] = Engine.AddDriver(dtXMPPonSite, "XMPP1", &Group);
        Engine.ServerAddress().Host = QStringLiteral("127.0.0.1");
        Engine.ServerAddress().Port = port;
        Engine.ActivateRemoteServer();
        ASSERT_NE(Engine.Server(), nullptr);
        Engine.Server()->OnErrorEvent = [this](TPresenceClientAPI*, const QString& line) { Errors << line; };
        ASSERT_TRUE(Queue.Take(Event));
    }

    // What the status update thread does with a queued connect once its delay has passed.
    void RunQueuedConnect() {
        Clock.Advance(uint64_t(std::max(Event.DelayMS, 0)));
        Engine.ConnectServer();
    }

    platform::TManualClock Clock{1000000};
    FakeEngineHost Host;
    RecordingQueue Queue;
    TPresenceEngine Engine{Host};
    TRRGDetails Group;
    RecordingQueue::TQueued Event{};
    QStringList Errors;

private:
    platform::TSystemClock FRealClock;
};

TEST_F(PresenceServerRecovery, ARefusedServerIsTriedUpToTheLimitAndNeverFasterThanASecond) {
    uint16_t refusing = 0;
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        refusing = closed.serverPort();
    }
    const struct {
        int32_t MaxTries;
        int32_t RetryDelay;
        int32_t Attempts;
        int32_t Delay;
    } cases[] = {{0, 250, 4, 1000}, {2, -15000, 3, 1000}, {1, 4000, 2, 4000}, {5, 0, 6, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.MaxTries);
        Host.MaxTries = c.MaxTries;
        Host.RetryDelay = c.RetryDelay;
        ASSERT_NO_FATAL_FAILURE(Activate(refusing));
        int32_t attempts = 0;
        std::vector<int32_t> delays;
        do {
            RunQueuedConnect();
            ++attempts;
            ASSERT_TRUE(Wait([&] { return Errors.size() == attempts; })) << Errors.join('\n').toStdString();
            if (Queue.Take(Event)) {
                ASSERT_EQ(Event.Type, retPresenceServerConnect);
                delays.push_back(Event.DelayMS);
            } else {
                break;
            }
        } while (attempts < 20);
        EXPECT_EQ(attempts, c.Attempts);
        EXPECT_EQ(delays, std::vector<int32_t>(size_t(c.Attempts - 1), c.Delay));
        Engine.FreeServer();
        Errors.clear();
    }
}

TEST_F(PresenceServerRecovery, AServerThatDropsEveryConnectionIsRedialledLessAndLessOftenUpToTheLimit) {
    ctsim::TCtSimPresenceServer server(
        QJsonDocument::fromJson(R"({ "dropAfter": 1, "silence": true })").object(), false);
    QString error;
    ASSERT_TRUE(server.Start(QStringLiteral("127.0.0.1"), 0, error)) << error.toStdString();
    Host.RetryDelay = 2000; // three further tries
    ASSERT_NO_FATAL_FAILURE(Activate(server.Port()));
    const std::vector<int32_t> delays{2000, 4000, 8000};
    for (size_t loss = 1; loss <= delays.size(); ++loss) {
        RunQueuedConnect();
        ASSERT_TRUE(Wait([&] { return Queue.Take(Event); })) << loss;
        EXPECT_EQ(Event.DelayMS, delays[loss - 1]) << loss;
        EXPECT_EQ(server.Connections(), int(loss));
        // Asked to connect before the wait is over, the server keeps the attempt.
        Engine.ConnectServer();
        EXPECT_EQ(Engine.Server()->ReconnectWait(), uint64_t(delays[loss - 1]));
        EXPECT_FALSE(Engine.Server()->Connected());
    }
    RunQueuedConnect();
    ASSERT_TRUE(Wait([&] {
        return server.Connections() == 4 && !Engine.Server()->Connected() &&
               Engine.Server()->ReconnectWait() > 0;
    }));
    EXPECT_TRUE(Queue.Queued().empty()) << "the limit is reached";
    EXPECT_EQ(Engine.Server()->Attempts(), 4);
}

TEST_F(PresenceServerRecovery, AnAccountDeliveredAfterARefusedRegistrationRegistersAgain) {
    ctsim::TCtSimPresenceServer server(
        QJsonDocument::fromJson(R"({ "user": "prs", "password": "pw-8", "sessionId": "PS-3",
            "services": [ { "name": "PS", "type": "Server", "status": 2 } ] })")
            .object(),
        false);
    QString error;
    ASSERT_TRUE(server.Start(QStringLiteral("127.0.0.1"), 0, error)) << error.toStdString();
    ASSERT_NO_FATAL_FAILURE(Activate(server.Port()));
    RunQueuedConnect();
    ASSERT_TRUE(Wait([&] {
        return server.Accounts().size() == 1 &&
               Engine.Server()->Notifications().RegistrationStatus() != rsUnknown;
    }));
    EXPECT_FALSE(Engine.IsServerReady());
    // The download delivers the account: the engine's server registers with it.
    Engine.ServerAddress().Credentials->UserName = QStringLiteral("prs");
    GP_SetSessionDecryptor([](const QString& data, const QString&) { return data; });
    Engine.ServerAddress().Credentials->SetEncryptedPassword(QStringLiteral("pw-8"), nullptr);
    GP_SetSessionDecryptor(nullptr);
    ASSERT_TRUE(Wait([&] { return Engine.IsServerReady(); }));
    ASSERT_EQ(server.Accounts().size(), 2u);
    EXPECT_EQ(server.Accounts().back().User, QStringLiteral("prs"));
    EXPECT_EQ(server.Accounts().back().Password, QStringLiteral("pw-8"));
}

struct PresenceDeadCase {
    const char* Name;
    bool BadChecksum; // the peer's first frame fails its checksum; else keep-alives go unanswered
    const char* Why;
};

class PresenceServerDead : public PresenceServerRecovery,
                           public ::testing::WithParamInterface<PresenceDeadCase> {};

TEST_P(PresenceServerDead, IsClosedLoggedAndConnectedAgain) {
    const PresenceDeadCase& c = GetParam();
    BadChecksumPeer bad;
    ctsim::TCtSimPresenceServer silent(QJsonDocument::fromJson(R"({ "silence": true })").object(), false);
    QString error;
    ASSERT_TRUE(silent.Start(QStringLiteral("127.0.0.1"), 0, error)) << error.toStdString();
    const auto connections = [&] { return c.BadChecksum ? bad.Connections : silent.Connections(); };
    Host.Checksum = c.BadChecksum;
    Host.RetryDelay = 3000;
    ASSERT_NO_FATAL_FAILURE(Activate(c.BadChecksum ? bad.Port() : silent.Port()));
    RunQueuedConnect();
    if (!c.BadChecksum) {
        ASSERT_TRUE(Wait([&] { return Engine.Server()->Connected(); }));
        // The runtime event thread gave the keep-alives up.
        Engine.ServerConnectionLost();
    }
    ASSERT_TRUE(Wait([&] { return Queue.Take(Event); })) << Errors.join('\n').toStdString();
    EXPECT_FALSE(Engine.Server()->Connected());
    bool logged = false;
    for (const QString& line : Errors)
        logged = logged || (line.contains(QStringLiteral("TPresenceServer.CloseDeadLink")) &&
                            line.contains(QLatin1String(c.Why)));
    EXPECT_TRUE(logged) << Errors.join('\n').toStdString();
    // The close counts as a loss of a link that never registered.
    EXPECT_EQ(Event.DelayMS, 3000);
    EXPECT_EQ(Engine.Server()->ReconnectWait(), 3000u);
    RunQueuedConnect();
    ASSERT_TRUE(Wait([&] { return connections() == 2; }));
}

INSTANTIATE_TEST_SUITE_P(Recovery, PresenceServerDead,
                         ::testing::Values(PresenceDeadCase{"KeepAlivesUnanswered", false,
                                                            "Keep-alives unanswered"},
                                           PresenceDeadCase{"BadChecksum", true, "failed its checksum"}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
