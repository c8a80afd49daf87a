// Failover against the simulated CT server: publisher A and subscribers B and C, each answering on a
// loopback address of its own. The server moves the console between them with failover events, or the
// console gives a server up when its keep-alives go unanswered. The runtime events the switches queue are
// run by the test at the time they are due, without waiting.

#include "ConsoleCoreTestSupport.h"

#include "ct_client/StateEventRecords.h"
#include "session/connection/Failover.h"
#include "session/connection/ServerSupervision.h"
#include "session/threads/RuntimeEventsThread.h"
#include "support/FakeConnectionServices.h"
#include "tools/ctsim/CtSimServer.h"

#include <QJsonArray>

namespace sessiontest {
namespace {

class Failover : public ThreeServerTest {
protected:
    void SetUp() override {
        ThreeServerTest::SetUp();
        if (IsSkipped()) return;
        Runtime = GP_CreateRuntimeEventsThread(false);
        GP_RegisterServerSupervisionHandlers();
        CallsService.HasCallsInProgress = [this] { return Calls; };
        CallsService.Register();
        Preferences.PromptToSwitchServers = [this] { return Prompt; };
        Preferences.Register();
    }
    void TearDown() override {
        // Registered after the core, in front of the core's host: it goes first.
        Host.Unregister();
        Core.reset();
        Server.reset();
        GP_FreeRuntimeEventsThread();
        GP_ResetRuntimeEventHandlers();
        for (auto& count : G_KeepAliveFailCounts)
            count = 0;
        ThreeServerTest::TearDown();
    }

    // Logged in on the server named, with A, B and C known.
    void LogInOn(const QString& host) {
        StartCoreFor(host);
        ASSERT_FALSE(HasFatalFailure());
        Host.AgentConnected = [this] { return Core->Agent() && Agent().Connected(); };
        Host.AgentKeepAliveRequest = [this](int32_t& invokeId) { return Agent().KeepAliveRequest(invokeId); };
        Host.ProcessLostConnection = [this](bool failed) { Conn().ProcessLostConnection(failed); };
        Host.DoDelayedFailedOver = [this] { Conn().DoDelayedFailedOver(); };
        Host.DoDelayedBackToPrimary = [this] { Conn().DoDelayedBackToPrimary(); };
        Host.Register();
        LogInTo(host);
    }
    // Runs the runtime events due within ms from now; not those they queue in turn.
    void RunEventsWithin(int64_t ms) {
        const int64_t until = LocalNowMs() + ms;
        size_t due = 0;
        for (const TRuntimeEventItem* item : Runtime->Events().ItemsInOrder())
            if (item->RunAt() <= until) ++due;
        for (size_t i = 0; i < due; ++i)
            Runtime->ProcessNextEvent(until);
    }
    QStringList Connected() const {
        QStringList hosts;
        for (const QString& line : SimLog)
            if (line.contains("connection from") || line.contains("connected")) hosts << line;
        return hosts;
    }
    int Logins(const QString& listener) const {
        int count = 0;
        const uint16_t port = Server->Port(listener);
        for (const QString& line : SimLog)
            if (line.startsWith(QString::number(port)) && line.contains("login")) ++count;
        return count;
    }

    std::shared_ptr<TRuntimeEventsThread> Runtime;
    bool Calls = false, Prompt = true;
    FakeConnectionCalls CallsService;
    FakeFailoverPreferences Preferences;
    FakeSupervisionHost Host;
};

TEST_F(Failover, FullFailoverToANamedSubscriberLogsInThereWithoutAQuestion) {
    LogInOn(HostA);
    SendFailover("A", ICDFOM_FULL, ICDSWM_PRIMARYTOBACKUP, "PKC");
    ASSERT_TRUE(LoggedInOn(HostC)) << Log();
    EXPECT_EQ(UI.Count(QStringLiteral("ShowToastMessage(%1").arg(int(ttCantHandleCalls))), 1);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_FALSE(Conn().ServerStates.Has(ssFailover));
    EXPECT_TRUE(Conn().ServerStates.Has(ssLoginUser));
    // Straight to C: B was never tried.
    for (const QString& line : TraceLines())
        EXPECT_FALSE(line.contains("ICDConnect(IPCT_ADDRESS," + HostB)) << line.toStdString();
}

TEST_F(Failover, ReturnToThePublisherAsksAndFollowsTheAnswer) {
    LogInOn(HostB);
    // "No": stays on B, the publisher is shown as available, later events are taken again.
    SendFailover("B", ICDFOM_NORMAL, ICDSWM_BACKUPTOPRIMARY, "pka");
    ASSERT_TRUE(WaitFor([&] { return !Boxes.empty(); }));
    EXPECT_EQ(Boxes[0].Kind, kReconnectPublisherMsgBoxKind);
    EXPECT_TRUE(Boxes[0].Text.contains(
        QStringLiteral("Your Publisher Server \"%1\" has come back online.").arg(HostA)));
    EXPECT_TRUE(Conn().ServerStates.Has(ssDialogInProgress));
    Conn().ReconnectPublisherAnswer(false);
    EXPECT_EQ(UI.ServerToast, ttPublisherOnline);
    EXPECT_TRUE(Conn().ServerStates.Has(ssPublisherAvailable));
    EXPECT_FALSE(Conn().ServerStates.Has(ssDialogInProgress));
    EXPECT_EQ(Agent().ServerName(), HostB);

    // Asked again, "Yes": logged in on A.
    SendFailover("B", ICDFOM_NORMAL, ICDSWM_BACKUPTOPRIMARY, "PKA");
    ASSERT_TRUE(WaitFor([&] { return Boxes.size() == 2; }));
    Conn().ReconnectPublisherAnswer(true);
    ASSERT_TRUE(LoggedInOn(HostA)) << Log();
    EXPECT_FALSE(Conn().ServerStates.Has(ssReconnectPublisher));
}

TEST_F(Failover, ReturnToThePublisherWithoutPromptTellsAndSwitches) {
    Prompt = false;
    LogInOn(HostB);
    SendFailover("B", ICDFOM_NORMAL, ICDSWM_BACKUPTOPRIMARY, "PKA");
    ASSERT_TRUE(LoggedInOn(HostA)) << Log();
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(UI.Count(QStringLiteral("ShowToastMessage(%1").arg(int(ttWillConnectPublisher))), 1);
}

TEST_F(Failover, PartialFailoverWaitsForTheCallsAndSecondEventsAreSkipped) {
    LogInOn(HostA);
    Calls = true;
    SendFailover("A", ICDFOM_PARTIAL, ICDSWM_PRIMARYTOBACKUP, "PKB");
    ASSERT_TRUE(WaitFor([&] { return Runtime->Events().Count() == 1; }));
    EXPECT_EQ(UI.StatusPanels[1], "Partial failover");
    EXPECT_TRUE(Conn().ServerStates.Has(ssPartialFailover));
    for (int i = 0; i < 3; ++i) {
        RunEventsWithin(500);
        EXPECT_EQ(Runtime->Events().Count(), 1); // checked again 500 ms later
    }
    EXPECT_EQ(Agent().ServerName(), HostA);

    // The call ends: the rotation picks the next server and logs in there.
    Calls = false;
    RunEventsWithin(500);
    ASSERT_TRUE(LoggedInOn(HostB)) << Log();

    // Two events before the first is handled: the second is skipped.
    MarkTrace();
    Conn().FailoverModeEvent(TFailOverDetails{}); // no server named: ignored
    TFailOverDetails first;
    first.FailoverType = ICDFOM_NORMAL;
    first.SwitchMode = 0;
    first.ServerID = "PKA";
    Conn().FailoverModeEvent(first);
    Conn().FailoverModeEvent(first);
    EXPECT_EQ(DecisionLinesSinceMark().filter("Already processing - Failover event SKIPPED").size(), 1);
    // NORMAL with no switch drops the pending delayed switches.
    Runtime->AddOfflineEvent(nullptr, retDelayedPrimaryToBackup, 500);
    Runtime->AddOfflineEvent(nullptr, retDelayedBackupToPrimary, 500);
    ASSERT_TRUE(WaitFor([&] { return !Conn().ServerStates.Has(ssWaitingToProcessFailover); }));
    EXPECT_TRUE(Runtime->Events().Empty());
}

// The server that asked the console to leave refuses its logout: the switch goes on without it, so the
// console neither stays with that server nor keeps dropping events as a failover in progress.
TEST_F(Failover, ARefusedLogoutDuringAFailoverStillSwitchesServers) {
    Scenario["faults"] = QJsonArray{
        QJsonObject{{"on", 4}, {"fault", "refuse"}, {"reason", ICDEC_INVALIDSTATE}, {"listener", "A"}}};
    LogInOn(HostA);
    SendFailover("A", ICDFOM_FULL, ICDSWM_PRIMARYTOBACKUP, "PKC");
    ASSERT_TRUE(LoggedInOn(HostC)) << Log();
    EXPECT_FALSE(Conn().IsFailoverInProgress());
    EXPECT_TRUE(DecisionLines().contains(
        "\"TServerConnections.ProcessLogoutFailure\",\"Logout failed - disconnecting\""));
}

TEST_F(Failover, UnansweredKeepAlivesGiveTheServerUpAndLogInOnTheNext) {
    Scenario["faults"] = QJsonArray{QJsonObject{{"on", 256}, {"fault", "silence"}, {"listener", "A"}}};
    LogInOn(HostA);
    Runtime->StartKeepAlives();
    for (int check = 1; check <= 3; ++check) {
        RunEventsWithin(30000);
        EXPECT_EQ(G_KeepAliveFailCounts[kaCTServer], check);
    }
    MarkTrace();
    RunEventsWithin(30000);
    EXPECT_TRUE(DecisionLinesSinceMark().filter("ProcessLostConnection").size() > 0);
    EXPECT_TRUE(TraceText().contains("Max retries exceeded:4"));
    // The disconnection keeps only the network failure, which logs in again on the next server.
    ASSERT_TRUE(LoggedInOn(HostB)) << Log();
    EXPECT_FALSE(Conn().ServerStates.Has(ssNetworkFailure));
}

TEST_F(Failover, ANormalLogoutEndsTheSessionWithoutLoggingInAgain) {
    LogInOn(HostA);
    ASSERT_EQ(Core->Logout(), ICDRC_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return !Agent().Connected() && Conn().ServerStates.Empty(); }))
        << Conn().ServerStatesAsString().toStdString();
    EXPECT_FALSE(Agent().LoggedIn());
}

} // namespace
} // namespace sessiontest
