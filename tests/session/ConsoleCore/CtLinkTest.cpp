// The CT server link as the console core makes and remakes it, against the simulated CT server: a peer
// that replays an earlier connection's handshake on a reconnection, and the settings the core gives the
// agent it makes.

#include "ConsoleCoreTestSupport.h"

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

} // namespace
} // namespace sessiontest
