// Failover through the console core: publisher A and subscribers B and C of the simulated CT server, the
// core's own runtime events thread on a hand-driven clock, the reconnect question answered through the UI
// port.

#include "CoreFailoverFixture.h"

#include "session/calls/ExtensionDetails.h"
#include "session/core/ConsoleCoreCalls.h"
#include "session/download/LogonDownload.h"

namespace sessiontest {
namespace {

TEST_F(ConsoleCoreFailover, UnansweredKeepAlivesOnTheCoresThreadGiveUpOnTheFourthAndLogInOnTheNext) {
    Scenario["faults"] = QJsonArray{QJsonObject{{"on", 256}, {"fault", "silence"}, {"listener", "A"}}};
    LogInOn(HostA);
    for (int check = 1; check <= 3; ++check) {
        NextKeepAliveCheck();
        ASSERT_TRUE(WaitFor([&] { return G_KeepAliveFailCounts[kaCTServer] == check; })) << check;
        EXPECT_EQ(Agent().ServerName(), HostA);
    }
    MarkTrace();
    NextKeepAliveCheck();
    ASSERT_TRUE(WaitFor([&] { return TraceText().contains("Max retries exceeded:4"); }));
    // The automatic login on the next server, with the details of the first.
    ASSERT_TRUE(LoggedInOn(HostB)) << Log();
    EXPECT_EQ(Logins("B"), 1);
    EXPECT_FALSE(Conn().ServerStates.Has(ssNetworkFailure));
    EXPECT_EQ(G_KeepAliveFailCounts[kaCTServer], 0);
    EXPECT_GE(UI.Count(QStringLiteral("ShowToastMessage(%1").arg(int(ttLostConnection))), 1);

    // B answers: its checks count nothing up.
    for (int check = 1; check <= 2; ++check) {
        const qsizetype before = TraceLines().filter("KeepAliveRequest - ").size();
        NextKeepAliveCheck();
        ASSERT_TRUE(WaitFor([&] {
            return TraceLines().filter("KeepAliveRequest - ").size() > before &&
                   G_KeepAliveFailCounts[kaCTServer] == 0;
        })) << check;
    }
    EXPECT_EQ(Agent().ServerName(), HostB);
}

TEST_F(ConsoleCoreFailover, TheReconnectQuestionIsAnsweredThroughThePort) {
    LogInOn(HostB);
    // "No": stays on B with the publisher shown as available; later events are taken again.
    SendFailover("B", ICDFOM_NORMAL, ICDSWM_BACKUPTOPRIMARY, "PKA");
    ASSERT_TRUE(WaitFor([&] { return ReconnectQuestions().size() == 1; }));
    EXPECT_TRUE(ReconnectQuestions()[0].contains(
        QStringLiteral("Your Publisher Server \"%1\" has come back online.").arg(HostA)));
    EXPECT_TRUE(Conn().ServerStates.Has(ssDialogInProgress));
    GP_MsgBoxAnswered(kReconnectPublisherMsgBoxKind, 7);
    EXPECT_EQ(UI.ServerToast, ttPublisherOnline);
    EXPECT_TRUE(Conn().ServerStates.Has(ssPublisherAvailable));
    EXPECT_FALSE(Conn().ServerStates.Has(ssDialogInProgress));
    EXPECT_EQ(Agent().ServerName(), HostB);
    // Closing the box counts as "No" too.
    SendFailover("B", ICDFOM_NORMAL, ICDSWM_BACKUPTOPRIMARY, "PKA");
    ASSERT_TRUE(WaitFor([&] { return ReconnectQuestions().size() == 2; }));
    GP_MsgBoxAnswered(kReconnectPublisherMsgBoxKind, 2);
    EXPECT_FALSE(Conn().ServerStates.Has(ssDialogInProgress));
    EXPECT_EQ(Agent().ServerName(), HostB);

    // Asked again, "Yes": logged in on A with the same details.
    SendFailover("B", ICDFOM_NORMAL, ICDSWM_BACKUPTOPRIMARY, "PKA");
    ASSERT_TRUE(WaitFor([&] { return ReconnectQuestions().size() == 3; }));
    GP_MsgBoxAnswered(kReconnectPublisherMsgBoxKind, 6);
    ASSERT_TRUE(LoggedInOn(HostA)) << Log();
    EXPECT_EQ(Logins("A"), 1);
    EXPECT_FALSE(Conn().ServerStates.Has(ssReconnectPublisher));

    // Once the core is gone, an answer reaches nothing.
    Core.reset();
    GP_MsgBoxAnswered(kReconnectPublisherMsgBoxKind, 6);
}

TEST_F(ConsoleCoreFailover, TheClearDownEmptiesTheSessionOnLogoutAndRunsOnceAtATime) {
    int clearDowns = 0;
    LogInOn(HostA);
    Core->Failover().ClearDownCallModel = [&] {
        ++clearDowns;
        Core->Failover().ClearDownAllListObjects(); // a nested run does nothing
    };
    G_ContactSourceReady = true;
    Env->ServerInfoReceived = true;
    Env->ServesQueues = true;
    ASSERT_TRUE(Env->LoginHistory);
    Env->LoginHistory->LastLogin->AttemptCount = 3;
    ASSERT_TRUE(G_TimeThread);
    G_TimeThread->AddTimeEvent(77, 0, QString(), 0);
    IConsoleForm deviceChoice;
    UI.RegisteredForms["MACAddressDetailsForm"] = &deviceChoice;

    ASSERT_EQ(Core->Logout(), ICDRC_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return !Agent().Connected() && Conn().ServerStates.Empty(); }));
    EXPECT_GE(clearDowns, 1);
    EXPECT_FALSE(G_ContactSourceReady);
    EXPECT_FALSE(Env->ServerInfoReceived);
    EXPECT_FALSE(Env->ServesQueues);
    EXPECT_EQ(Env->LoginHistory->LastLogin->AttemptCount, 0);
    EXPECT_TRUE(G_TimeThread->Events().Items.empty());
    EXPECT_GE(UI.Count("CloseForm(MACAddressDetailsForm)"), 1);
    UI.RegisteredForms.clear();
}

} // namespace
} // namespace sessiontest
