// The CT server link as the console core makes and remakes it, against the simulated CT server: a peer
// that replays an earlier connection's handshake on a reconnection, a server that drops every connection
// (counted on a hand-driven clock), and the settings the core gives the agent it makes.

#include "ConsoleCoreTestSupport.h"

#include "platform/Clock.h"
#include "session/threads/TimeThread.h"
#include "tools/ctsim/CtSimServer.h"

#include <QJsonArray>

namespace sessiontest {
namespace {

std::vector<uint16_t> Types(const ctsim::TCtSimSession& session) {
    std::vector<uint16_t> types;
    for (const QByteArray& r : session.Received())
        types.push_back(r.size() >= 2 ? qFromLittleEndian<uint16_t>(r.constData()) : 0);
    return types;
}

// One server, the publisher, on 127.0.0.1.
class CtLink : public CoreSimTest {
protected:
    void StartCore() {
        StartServer();
        ASSERT_FALSE(HasFatalFailure());
        QelStartupCfg->LastConnectedServer = Host;
        NewCore(Host, Server->Port());
    }
    size_t Connections() const { return Server->Sessions().size(); }

    const QString Host = "127.0.0.1";
};

// The operator was logged in when the link dropped, so the console reconnects and would log in again after
// the handshake. The peer answers the reconnection's ClientHello with the ServerFinish of the first
// connection: the handshake fails, the console disconnects, and the login with the password hash never
// leaves it.
TEST_F(CtLink, AServerFinishReplayedOnTheReconnectionGetsNoLogin) {
    StartCore();
    Connect();
    ASSERT_FALSE(HasFatalFailure());
    SendLogin();
    ASSERT_TRUE(WaitFor([&] { return Agent().LoggedIn(); })) << Log();
    ctsim::TCtSimSession* first = Server->LastSession();
    const QByteArray recorded = first->LastSent(696);
    ASSERT_EQ(recorded.size(), 1100);
    Server->SetRequestHandler(691, [recorded](ctsim::TCtSimSession& session, const ctsim::TCtSimRequest&) {
        session.Send(recorded);
    });

    first->Close();
    ASSERT_TRUE(WaitFor([&] { return TraceText().contains("Handshake failed, disconnecting."); })) << Log();
    ctsim::TCtSimSession* second = Server->LastSession();
    ASSERT_NE(second, first);
    ASSERT_TRUE(WaitFor([&] { return !second->IsOpen() && !Agent().Connected(); })) << Log();
    EXPECT_EQ(Types(*second), std::vector<uint16_t>{691});
    EXPECT_FALSE(Agent().LoggedIn());
}

// The idle tick the all-users settings ask for reaches the agent the core makes.
TEST_F(CtLink, TheIdleTickOfTheSettingsReachesTheAgent) {
    Scenario["loginReply"] = QJsonObject{{"idleTimeOut", 5}, {"options", QJsonObject{{"ConsoleInd", true}}}};
    Qelcfg->IdleTimeoutResetTimerInterval = 45000;
    StartCore();
    Connect();
    ASSERT_FALSE(HasFatalFailure());
    SendLogin();
    ASSERT_TRUE(WaitFor([&] { return Agent().LoggedIn(); })) << Log();
    EXPECT_TRUE(Agent().IdleTimerActive());
    EXPECT_EQ(Agent().IdleTimerInterval(), 45000);
}

// The same link with the process clock moved by hand; waits run on a real clock of their own.
class CtLinkRetry : public CtLink {
protected:
    void SetUp() override {
        CtLink::SetUp();
        if (IsSkipped()) return;
        platform::SetClock(&Clock);
        // The clock jumps forward by hand: the time thread's loop, which would take that for a change of
        // the system clock, stays off.
        G_TimeThread = std::make_unique<TTimeThread>(false);
    }
    void TearDown() override {
        Core.reset();
        Server.reset();
        G_TimeThread.reset();
        platform::SetClock(nullptr);
        CtLink::TearDown();
    }
    bool WaitFor(const std::function<bool()>& done) override {
        return platform::pumpUntil(done, cttest::SimWaitMs, &FRealClock);
    }
    void StartCore() {
        CtLink::StartCore();
        ASSERT_FALSE(HasFatalFailure());
        // No configuration is served; the logon download's waits would run on the hand-driven clock.
        OverrideStartDownload([] {});
    }
    // The tick of the attempt the console waits for; 0 when it waits for none.
    uint64_t Due() const { return Core->ServerConnections().ReconnectDueTick(); }
    // Moves the clock to each attempt the console waits for, up to the tick given or until the server has
    // taken as many connections, and lets it run.
    void RunAttemptsUntil(uint64_t end, size_t connections = SIZE_MAX) {
        for (;;) {
            if (Connections() >= connections) return;
            ASSERT_TRUE(WaitFor([&] { return Due() > Clock.TickCount64(); })) << Log();
            if (Due() > end) return;
            const size_t before = Connections();
            Clock.Advance(Due() - Clock.TickCount64());
            ASSERT_TRUE(WaitFor([&] { return Connections() > before; })) << Log();
        }
    }
    // The waits the retry lines since the mark announce.
    std::vector<uint64_t> AnnouncedWaits() const {
        std::vector<uint64_t> waits;
        for (const QString& line : DecisionLinesSinceMark()) {
            const qsizetype at = line.indexOf("\"Reconnect in ");
            if (at < 0) continue;
            const qsizetype from = at + 14;
            waits.push_back(line.mid(from, line.indexOf(' ', from) - from).toULongLong());
        }
        return waits;
    }

    platform::TManualClock Clock{1000000};

private:
    platform::TSystemClock FRealClock;
};

// Every connection is taken and dropped at the ClientHello. The attempts are spaced from the first delay
// (IPRetryDelayMilliseconds, 1 s when it is not set), doubling up to 30 s: within 10 s of the first
// connection only a few more are made, however fast the machine, each announced by one line.
TEST_F(CtLinkRetry, AServerThatDropsEveryConnectionIsRetriedAtSpacedTimes) {
    struct Case {
        int32_t FirstDelay;
        size_t Connections; // within the first 10 s
        std::vector<uint64_t> Waits;
    };
    const Case cases[] = {
        {1000, 4, {1000, 2000, 4000, 8000}},
        {0, 4, {1000, 2000, 4000, 8000}},
        {2500, 3, {2500, 5000, 10000}},
        {30000, 1, {30000}},
        {45000, 1, {30000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.FirstDelay);
        Scenario["faults"] = QJsonArray{QJsonObject{{"on", 691}, {"fault", "disconnect"}}};
        Qelcfg->IPRetryDelayMilliseconds = c.FirstDelay;
        MarkTrace();
        StartCore();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(Core->Initialize_App());
        RunAttemptsUntil(Clock.TickCount64() + 10000);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(Connections(), c.Connections);
        EXPECT_EQ(AnnouncedWaits(), c.Waits);
        Core.reset();
        Server.reset();
        SimLog.clear();
    }
}

// The connection is dropped twice before the operator's login gets through; once logged in, a loss is
// retried at once and the next login needs no wait either.
TEST_F(CtLinkRetry, ACompletedLoginLetsTheNextLossRetryAtOnce) {
    const QJsonObject drop{{"on", 691}, {"fault", "disconnect"}, {"once", true}};
    Scenario["faults"] = QJsonArray{drop, drop};
    Qelcfg->IPRetryDelayMilliseconds = 1000;
    StartCore();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Core->Initialize_App());
    SendLogin();
    RunAttemptsUntil(Clock.TickCount64() + 10000, 3);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Connections(), 3u);
    ASSERT_TRUE(WaitFor([&] { return Agent().LoggedIn(); })) << Log();
    EXPECT_EQ(Due(), 0u);

    MarkTrace();
    const uint64_t now = Clock.TickCount64();
    Server->LastSession()->Close();
    ASSERT_TRUE(WaitFor([&] { return Connections() == 4 && Agent().LoggedIn(); })) << Log();
    EXPECT_EQ(Clock.TickCount64(), now);
    EXPECT_TRUE(AnnouncedWaits().empty());
}

} // namespace
} // namespace sessiontest
