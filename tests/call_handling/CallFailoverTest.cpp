// Failover with calls: the core's call model, fed by the calls feature's hub, holds the same calls after
// every switch between the simulated CT server's publisher and subscribers, and a connected call holds a
// delayed switch back until it ends.

#include "CallEventHubFlow.h"
#include "CoreFailoverFixture.h"

#include "call_handling/CallEventHub.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"
#include "session/core/ConsoleCoreCalls.h"

namespace sessiontest {
namespace {

// The core's call model, fed by the calls feature's hub from the agent's call events.
class ConsoleCoreFailoverCalls : public ConsoleCoreFailover {
protected:
    void SetUp() override {
        ConsoleCoreFailover::SetUp();
        if (IsSkipped()) return;
        UI.Components[kOutOfServiceImage].Visible = false;
        // The server's one call state, told to whichever server the console logs in to: a queued
        // call, a call connected on the operator's line and a call a colleague holds (one the operator held
        // would be the operator's call in progress, which holds a return to the publisher back too).
        Scenario["events"] =
            QJsonArray{QJsonObject{{"after", 3},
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
                                                CallInfo(503, 8, "2002", "SQ", "Held", "AG0002"),
                                            }}}};
    }
    void TearDown() override {
        if (Core) Core->SetCallsFeature(nullptr, nullptr);
        DownloadOverride.reset();
        Core.reset();
        Hub.reset();
        ConsoleCoreFailover::TearDown();
    }
    void BeforeInitialize() override {
        ASSERT_NE(TConsoleCoreCalls::Extension(), nullptr);
        // The hub as the program runs it, the window's lists subscribed to its announcements.
        Hub = std::make_unique<TProgramCallEventHub>();
        Hub->Hub().Calls().Subscribe(&Window);
        Core->SetCallsFeature(&Hub->Hub(), &Hub->Hub().Calls());
        TConsoleCoreFailover& failover = Core->Failover();
        failover.ClearDownCallModel = [this, clearDown = failover.ClearDownCallModel] {
            ++ClearDowns;
            clearDown();
        };
    }
    static QJsonObject CallInfo(int32_t id, int32_t status, const QString& ddid, const QString& destination,
                                const QString& reason = {}, const QString& instigator = "AG0001") {
        QJsonObject call{{"kind", "callInfo"},
                         {"callCategory", 1},
                         {"callStatus", status},
                         {"deviceDDID", ddid},
                         {"callInformation", QJsonObject{{"CallIdentifier", id},
                                                         {"CallInbound", true},
                                                         {"CallDestinationUnique", destination},
                                                         {"CallInstigationData", instigator},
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

    RecordedStatusWindow Window;
    TScopedService<ICallStatusWindow> WindowService{&Window};
    std::unique_ptr<TProgramCallEventHub> Hub;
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
