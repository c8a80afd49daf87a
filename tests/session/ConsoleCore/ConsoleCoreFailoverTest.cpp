// Failover through the console core: publisher A and subscribers B and C of the simulated CT server, the
// core's own runtime events thread on a hand-driven clock, the reconnect question answered through the UI
// port, and the call model refilled by the next login's snapshot after every switch.

#include "ConsoleCoreTestSupport.h"
#include "support/RecordingCallFiler.h"

#include "ct_client/StateEventRecords.h"
#include "platform/Clock.h"
#include "session/calls/AgentEvents.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"
#include "session/connection/Failover.h"
#include "session/connection/ServerSupervision.h"
#include "session/core/ConsoleCoreCalls.h"
#include "session/core/ConsoleCoreFailover.h"
#include "session/download/LogonDownload.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/threads/TimeThread.h"
#include "tools/ctsim/CtSimServer.h"

#include <QJsonArray>

namespace sessiontest {
namespace {

constexpr uint64_t kWaitMs = 15000;
constexpr int32_t kKeepAliveMs = 30000;

class ConsoleCoreFailover : public ThreeServerTest {
protected:
    void SetUp() override {
        ThreeServerTest::SetUp();
        if (IsSkipped()) return;
        // The runtime events thread runs its keep-alives on this clock; waits below use the real one.
        platform::SetClock(&Clock);
        // The clock moves in steps the time thread would take for clock changes: its loop stays off.
        G_TimeThread = std::make_unique<TTimeThread>(false);
        Qelcfg->IPRetryDelayMilliseconds = kKeepAliveMs;
        Qelcfg->IPRetryFailCount = 3;
        QelStartupCfg->PromptToSwitchServers = true;
        // The boxes go to the port, as the message-box thread has the main window show them.
        GP_SetMsgBoxThreadStarter(
            [this](const QString& text, uint16_t option, int32_t kind, const QString& caption) {
                UI.AutoMsgBox(text, option, kind, caption);
            });
    }
    void TearDown() override {
        Core.reset();
        Server.reset();
        GP_ResetRuntimeEventHandlers();
        for (auto& count : G_KeepAliveFailCounts)
            count = 0;
        G_TimeThread.reset();
        platform::SetClock(nullptr);
        ThreeServerTest::TearDown();
    }

    bool WaitFor(const std::function<bool()>& done) override {
        return platform::pumpUntil(done, kWaitMs, &FRealClock);
    }

    // The core started as the main window starts it, logged in on the server named.
    void LogInOn(const QString& host) {
        StartCoreFor(host);
        ASSERT_FALSE(HasFatalFailure());
        // These sessions carry no configuration; the logon download's preference wait would run on the
        // hand-driven clock and never end.
        OverrideStartDownload([] {});
        BeforeInitialize();
        LogInTo(host);
        ASSERT_TRUE(GP_RuntimeEventsThread());
    }
    virtual void BeforeInitialize() {}
    // Moves the clock on by one keep-alive interval and wakes the runtime events thread to run what is due.
    void NextKeepAliveCheck() {
        Clock.Advance(kKeepAliveMs);
        GP_RuntimeEventsThread()->Wake();
    }
    QStringList ReconnectQuestions() const {
        return UI.CallsStartingWith("AutoMsgBox(")
            .filter(QStringLiteral(",%1,Re-connect to Publisher)").arg(kReconnectPublisherMsgBoxKind));
    }
    int Logins(const QString& listener) const {
        int count = 0;
        const QString port = QString::number(Server->Port(listener));
        for (const QString& line : SimLog)
            if (line.startsWith(port + " recv type=3 ")) ++count;
        return count;
    }

    platform::TManualClock Clock{1000000};

private:
    platform::TSystemClock FRealClock;
};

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

// The core's call model, fed by the recording filer from the agent's call events as the call handling
// files them.
class ConsoleCoreFailoverCalls : public ConsoleCoreFailover {
protected:
    void SetUp() override {
        ConsoleCoreFailover::SetUp();
        if (IsSkipped()) return;
        UI.Components[kOutOfServiceImage].Visible = false;
        // The server's one call state, told to whichever server the console logs in to: a queued
        // call, a call connected on the operator's line and a call the operator holds.
        Scenario["events"] = QJsonArray{QJsonObject{{"after", 3},
                                                    {"send", QJsonArray{
                                                                 QJsonObject{{"kind", "agentQueueInfo"},
                                                                             {"queueReference", "Q1"},
                                                                             {"name", "Sales"},
                                                                             {"statusCode", 1},
                                                                             {"dataState", 1},
                                                                             {"itemType", 6}},
                                                                 QJsonObject{{"kind", "agentQueueInfo"},
                                                                             {"queueReference", "SQ"},
                                                                             {"name", "Held calls"},
                                                                             {"statusCode", 1},
                                                                             {"dataState", 1},
                                                                             {"itemType", 7}},
                                                                 QJsonObject{{"kind", "queueInfo"},
                                                                             {"queueReference", "Q1"},
                                                                             {"name", "Sales"},
                                                                             {"location", "RRG1"},
                                                                             {"statusCode", 1},
                                                                             {"dataState", 1},
                                                                             {"itemType", 1}},
                                                                 CallInfo(501, 8, "", "Q1"),
                                                                 CallInfo(502, 2, "2001", "Q1"),
                                                                 CallInfo(503, 8, "2001", "SQ", "Held"),
                                                             }}}};
    }
    void TearDown() override {
        FilerService.reset();
        DownloadOverride.reset();
        Core.reset();
        Filer.reset();
        ConsoleCoreFailover::TearDown();
    }
    void BeforeInitialize() override {
        TExtensionDetails* extension = TConsoleCoreCalls::Extension();
        ASSERT_NE(extension, nullptr);
        Filer = std::make_unique<RecordingCallFiler>(*extension, "AG0001");
        FilerService = std::make_unique<TScopedService<ICallRecordSink>>(Filer.get());
        TConsoleCoreFailover& failover = Core->Failover();
        failover.ClearDownCallModel = [this, clearDown = failover.ClearDownCallModel] {
            ++ClearDowns;
            Filer->CurrentCallRows.clear();
            clearDown();
        };
    }
    static QJsonObject CallInfo(int32_t id, int32_t status, const QString& ddid, const QString& destination,
                                const QString& reason = {}) {
        QJsonObject call{{"kind", "callInfo"},
                         {"callCategory", 1},
                         {"callStatus", status},
                         {"deviceDDID", ddid},
                         {"callInformation", QJsonObject{{"CallIdentifier", id},
                                                         {"CallInbound", true},
                                                         {"CallDestinationUnique", destination},
                                                         {"CallInstigationData", "AG0001"},
                                                         {"CallCLI", QStringLiteral("0207%1").arg(id)}}}};
        if (!reason.isEmpty())
            call["packets"] =
                QJsonArray{QJsonObject{{"type", 0}, {"label", "Console_CallReason"}, {"data", reason}}};
        return call;
    }
    // Every call of the model: id, where it is filed, its line and its status.
    QStringList ModelCalls() const {
        QStringList calls;
        const TQueuesList& queues = Core->Calls().Queues();
        for (int32_t i = 0; queues.AllQueues && i < queues.AllQueues->QueueCalls.Count(); ++i) {
            const TCustomQueueCall* call = queues.AllQueues->QueueCalls.Items(i);
            calls << QStringLiteral("%1 queue:%2 status:%3")
                         .arg(call->CallID)
                         .arg(call->DestinationUnique)
                         .arg(call->Status());
        }
        const TServiceQueueList& service = Core->Calls().ServiceQueues();
        for (int32_t i = 0; i < service.ServiceCalls.Count(); ++i) {
            const TCustomQueueCall* call = service.ServiceCalls.Items(i);
            calls << QStringLiteral("%1 service:%2 reason:%3 status:%4")
                         .arg(call->CallID)
                         .arg(call->DestinationUnique, call->CallReason)
                         .arg(call->Status());
        }
        const TExtensionDetails* extension = TConsoleCoreCalls::Extension();
        for (int32_t i = 0; extension && i < extension->Calls.Count(); ++i) {
            const TLocalCall* call = extension->Calls.Items(i);
            calls << QStringLiteral("%1 line:%2 status:%3")
                         .arg(call->CallID)
                         .arg(call->Line ? call->Line->DDID : QStringLiteral("-"))
                         .arg(call->Status());
        }
        calls.sort();
        return calls;
    }
    bool ModelHolds(const QStringList& expected) {
        return WaitFor([&] { return ModelCalls() == expected; });
    }

    std::unique_ptr<RecordingCallFiler> Filer;
    std::unique_ptr<TScopedService<ICallRecordSink>> FilerService;
    int ClearDowns = 0;
};

TEST_F(ConsoleCoreFailoverCalls, AfterEachSwitchTheModelHoldsTheSameCalls) {
    LogInOn(HostA);
    const QStringList expected = {"501 queue:Q1 status:8", "502 line:2001 status:2",
                                  "503 service:SQ reason:Held status:8"};
    ASSERT_TRUE(ModelHolds(expected)) << ModelCalls().join('\n').toStdString();

    struct TSwitch {
        const char* Name;
        std::function<void()> Start;
        QString To;
    };
    // The connected call would hold the return to the publisher until it ends (the next test): not here.
    Core->Failover().ExtensionHasActiveCalls = [] { return false; };
    QelStartupCfg->PromptToSwitchServers = false;
    const std::vector<TSwitch> switches = {
        {"lost connection", [&] { Server->LastSession("A")->Close(); }, HostB},
        {"back to the publisher", [&] { SendFailover("B", ICDFOM_NORMAL, ICDSWM_BACKUPTOPRIMARY, "PKA"); },
         HostA},
        {"full failover to C", [&] { SendFailover("A", ICDFOM_FULL, ICDSWM_PRIMARYTOBACKUP, "PKC"); }, HostC},
        {"full failover to B", [&] { SendFailover("C", ICDFOM_FULL, ICDSWM_PRIMARYTOBACKUP, "PKB"); }, HostB},
    };
    for (const TSwitch& step : switches) {
        SCOPED_TRACE(step.Name);
        const int clearDowns = ClearDowns;
        step.Start();
        ASSERT_TRUE(LoggedInOn(step.To)) << Log();
        // The switch emptied the model; the new server's snapshot filled it again.
        EXPECT_GT(ClearDowns, clearDowns);
        EXPECT_TRUE(ModelHolds(expected)) << ModelCalls().join('\n').toStdString();
    }
}

// A switch the operator's connected call holds back: checked again every 500 ms on the runtime events
// thread, made at the first check after the server ended the call.
struct THeldSwitch {
    const char* Name;
    const char* From;
    int32_t FailoverType;
    int32_t SwitchMode;
    const char* ServerID;
    TRuntimeEventType Check;
    const char* StatusText;
    const char* To;
};

class ConsoleCoreHeldSwitch : public ConsoleCoreFailoverCalls,
                              public ::testing::WithParamInterface<THeldSwitch> {
protected:
    QString Host(const char* listener) const {
        return QString(listener) == "A" ? HostA : QString(listener) == "B" ? HostB : HostC;
    }
    // The run time of the pending check; 0 when none is queued.
    int64_t PendingCheck() {
        std::shared_ptr<TRuntimeEventsThread> runtime = GP_RuntimeEventsThread();
        auto guard = runtime->Events().Guard();
        for (const TRuntimeEventItem* item : runtime->Events().ItemsInOrder())
            if (item->EventType == GetParam().Check) return item->RunAt();
        return 0;
    }
};

TEST_P(ConsoleCoreHeldSwitch, TheConnectedCallHoldsTheSwitchUntilItEnds) {
    const THeldSwitch& p = GetParam();
    QelStartupCfg->PromptToSwitchServers = false;
    LogInOn(Host(p.From));
    ASSERT_TRUE(WaitFor([&] { return TConsoleCoreCalls::Extension()->FindCall(502) != nullptr; }));
    SendFailover(p.From, p.FailoverType, p.SwitchMode, p.ServerID);
    ASSERT_TRUE(WaitFor([&] { return PendingCheck() != 0; }));
    EXPECT_EQ(UI.StatusPanels[1], p.StatusText);
    for (int i = 0; i < 2; ++i) {
        const int64_t before = PendingCheck();
        Clock.Advance(500);
        GP_RuntimeEventsThread()->Wake();
        ASSERT_TRUE(WaitFor([&] { return PendingCheck() > before; })) << i;
        EXPECT_EQ(Agent().ServerName(), Host(p.From));
    }
    // The server ends the call; the next check switches.
    Server->LastSession(p.From)->SendKinds(
        QJsonArray{QJsonObject{{"kind", "callInfo"},
                               {"callStatus", 6},
                               {"callInformation", QJsonObject{{"CallIdentifier", 502}}}}},
        0);
    ASSERT_TRUE(WaitFor([&] { return TConsoleCoreCalls::Extension()->FindCall(502) == nullptr; }));
    Clock.Advance(500);
    GP_RuntimeEventsThread()->Wake();
    ASSERT_TRUE(LoggedInOn(Host(p.To))) << Log();
}

INSTANTIATE_TEST_SUITE_P(
    Switches, ConsoleCoreHeldSwitch,
    ::testing::Values(THeldSwitch{"PartialFailover", "A", ICDFOM_PARTIAL, ICDSWM_PRIMARYTOBACKUP, "PKB",
                                  retDelayedPrimaryToBackup, "Partial failover", "B"},
                      THeldSwitch{"BackToThePublisher", "B", ICDFOM_NORMAL, ICDSWM_BACKUPTOPRIMARY, "PKA",
                                  retDelayedBackupToPrimary, "Publisher is now online", "A"}),
    [](const ::testing::TestParamInfo<THeldSwitch>& info) { return std::string(info.param.Name); });

} // namespace
} // namespace sessiontest
