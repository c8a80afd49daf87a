// The console core against ctsim run as a separate program, which only ctsimctl drives: callers arrive in
// a queue and the operator answers, holds, takes back, transfers blind and by consultation, conferences,
// parks and clears them through the console's own call-control procedures, as the window's actions call
// them. After each step the console's call lists (queued, on the line, in the service queue) and the lamps
// of the colleagues' phones are compared with a table; the exchange's records are all the console sees,
// so each step shows that the records ctsim sends are those the console's handlers need.

#include "CallEventHubFlow.h"
#include "CtSimProcess.h"

#include "call_handling/CallControl.h"
#include "call_handling/CallJoining.h"
#include "call_handling/CallStatus.h"
#include "call_handling/CallWindowHandlers.h"
#include "call_handling/DialKey.h"
#include "presence/BLFLists.h"
#include "presence/StaticBLFDeviceList.h"
#include "settings/DBUserPreferences.h"

#include <QJsonDocument>

namespace sessiontest {
namespace {

constexpr int32_t kEnterKey = 13;

// The agent of the walk: the permission model as the login download would give it.
class WalkAgent final : public TICDAgent {
public:
    using TICDAgent::SetPermissions;
    using TICDAgent::TICDAgent;
};

// The exchange of the walk: the call-flow scenario's operator, its Sales queue and service queue, a park
// device and three colleagues' phones (one answers, one does not, one is busy), at test timings.
QJsonObject WalkScenario() {
    QFile file(testsupport::SourcePath(QStringLiteral("tools/ctsim/scenarios/call_flow.json")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject scenario = QJsonDocument::fromJson(file.readAll()).object();
    scenario.remove("events");
    scenario["exchange"] = QJsonObject{
        {"timings", QJsonObject{{"answerMs", 30}, {"noAnswerMs", 50}, {"busyMs", 10}}},
        {"queues", QJsonArray{QJsonObject{{"ref", "Q1"}, {"name", "Sales"}, {"location", "RRG1"}}}},
        {"serviceQueue", QJsonObject{{"ref", "SQ"}, {"name", "Held calls"}, {"number", "8000"}}},
        {"parkDevices", QJsonArray{QJsonObject{{"dn", "7001"}}}},
        {"phones", QJsonArray{QJsonObject{{"dn", "2101"}, {"name", "Alice Anderson"}},
                              QJsonObject{{"dn", "2102"}, {"answers", "no"}},
                              QJsonObject{{"dn", "2103"}, {"answers", "busy"}}}}};
    return scenario;
}

class CtSimCallWalk : public CoreSimTest {
protected:
    void SetUp() override {
        CoreSimTest::SetUp();
        if (IsSkipped()) return;
        Scenario = WalkScenario();
        ASSERT_TRUE(Sim.Start(Scenario)) << Sim.Output().toStdString();
        Qelcfg->ServerName = "127.0.0.1";
        Qelcfg->ServerPortNo = Sim.Port;
        Core = std::make_unique<TConsoleCore>(
            [](TICDAgentEvent onEvent, TDebugEvent onDebug, TDebugEvent onError) {
                return std::make_unique<WalkAgent>(nullptr, true, false, onEvent, onDebug, onError);
            });
        OverrideStartDownload([] {});
        // The lamp lists the composition makes beside the core: the phones' device snapshots fill them.
        Lamps = std::make_unique<TBLFLists>();
        Park = new TParkDevice;
        Park->UniqueRef = "P1";
        Park->DN = Park->DDID = "7001";
        Core->Calls().ParkDevices().Add(Park);
        G_CriticalSections = std::make_unique<TCriticalSections>();
        G_AppTimer = std::make_unique<TAppTimer>(false);
        Hub = std::make_unique<TCallEventHub>(Messages);
        Hub->Calls().Subscribe(&Window);
        Core->SetCallsFeature(Hub.get(), &Hub->Calls());
        // The park devices are in view: the full role and a layout that shows them.
        Env->AssignRole(QString());
        Layout = std::make_unique<TDBUserPreferences::TXMLLayout>();
        Layout->BeginUpdate();
        Layout->CallParkArea->SetVisible(true);
        G_DBUserPreferences->LayoutList->ActiveLayout = Layout.get();
        Env->NameResolvingRight = true;

        Connect();
        ASSERT_FALSE(HasFatalFailure());
        SendLogin();
        ASSERT_TRUE(WaitFor([&] { return Core->Agent()->LoggedIn(); })) << Sim.Output().toStdString();
        auto permissions = std::make_unique<TPermissions>();
        permissions->SetCommunityRef("C1");
        static_cast<WalkAgent&>(*Core->Agent()).SetPermissions(std::move(permissions));
        // Ready, as the console goes once its login download is in: the exchange then names the
        // operator's queues and line.
        int32_t invokeID = 0;
        ASSERT_EQ(Core->Agent()->ICDAgentReady(invokeID), ICDRC_SUCCESS);
        G_InvokeIDs->AgentReady = invokeID;
        ASSERT_TRUE(WaitFor([&] {
            return Extension().LoggedInLine != nullptr &&
                   Core->Calls().ServiceQueues().Find("SQ") != nullptr &&
                   Queues().FindQueue("Q1") != nullptr && G_LocalEnvironment->AgentStatus == 2 &&
                   Lamps->StaticDevices().FindByDN("2103") != nullptr;
        })) << Sim.Output().toStdString();
    }
    void TearDown() override {
        if (G_DBUserPreferences && G_DBUserPreferences->LayoutList)
            G_DBUserPreferences->LayoutList->ActiveLayout = nullptr;
        Layout.reset();
        Core->SetCallsFeature(nullptr, nullptr);
        Hub.reset();
        DownloadOverride.reset();
        Core.reset(); // its threads end before the lamp lists go
        Lamps.reset();
        G_AppTimer.reset();
        G_CriticalSections.reset();
        Sim.Stop();
        CoreSimTest::TearDown();
    }

    TExtensionDetails& Extension() { return *Env->Extension; }
    TQueuesList& Queues() { return Core->Calls().Queues(); }
    TQCallPriorityList& ServiceCalls() { return Core->Calls().ServiceQueues().ServiceCalls; }
    TLocalCall* LineCall(int32_t callID) { return Extension().FindCall(callID); }
    TServiceQCall* ServiceCall(int32_t callID) {
        return dynamic_cast<TServiceQCall*>(ServiceCalls().FindCall(callID));
    }

    // What the main window does with the completions the hub posts: it sends them.
    void Dispatch() {
        for (auto& event : Messages.Events) {
            if (!event || event->Message != TCallWindowMessage::CompleteCall) continue;
            if (auto* info = std::get_if<std::unique_ptr<TCompleteCallInfo>>(&event->Payload); info && *info)
                GP_WMCompleteCall(std::move(*info));
            event.reset();
        }
        std::erase(Messages.Events, nullptr);
    }

    // The console's lists: "queued" calls by queue, calls on the operator's "line" with their state, and
    // the "service" queue's calls with their reason (a parked call's device, a recall's mark).
    QString Lists() {
        QStringList queued, line, service;
        const TQCallPriorityList& all = Queues().AllQueues->QueueCalls;
        for (int32_t i = 0; i < all.Count(); ++i)
            queued << QStringLiteral("%1:%2").arg(all.Items(i)->DestinationUnique).arg(all.Items(i)->CallID);
        for (int32_t i = 0; i < Extension().Calls.Count(); ++i) {
            const TLocalCall* call = Extension().Calls.Items(i);
            const int32_t status = call->Status();
            QString state = status == ICDAC_STATUS_CONNECTED ? "talking"
                            : status == ICDAC_STATUS_HELD    ? "held"
                            : status == ICDAC_STATUS_ALERTING
                                ? (call->CallType() == ICDAC_TYPE_OUTBOUND ? "calling" : "ringing")
                                : QString::number(status);
            if (call->KeyConference) state += "+controller";
            if (call->InConference()) state += "+conference";
            line << QStringLiteral("%1 %2").arg(call->CallID).arg(state);
        }
        for (int32_t i = 0; i < ServiceCalls().Count(); ++i) {
            const auto* call = dynamic_cast<const TServiceQCall*>(ServiceCalls().Items(i));
            QString text = QStringLiteral("%1 %2").arg(call->CallID).arg(call->CallReason);
            if (!call->ParkDDID.isEmpty()) text += " on " + call->ParkDDID;
            if (GP_IsRecallCall(*call)) text += " recalled";
            service << text;
        }
        return QStringLiteral("queued[%1] line[%2] service[%3] lamps[%4]")
            .arg(queued.join(' '), line.join(", "), service.join(", "), LampTexts());
    }
    // The colleagues' phones that are not idle, with their lamp's text and the calls at the phone.
    QString LampTexts() {
        QStringList lamps;
        for (const char* dn : {"2101", "2102", "2103"}) {
            const TBLFDevice* phone = Lamps->StaticDevices().FindByDN(QString::fromLatin1(dn));
            if (!phone) {
                lamps << QStringLiteral("%1 unknown").arg(QLatin1String(dn));
            } else if (phone->GetCallCount() > 0) {
                lamps << QStringLiteral("%1 %2 x%3")
                             .arg(QLatin1String(dn), phone->GetStatusText(false))
                             .arg(phone->GetCallCount());
            }
        }
        return lamps.join(", ");
    }
    // Waits until the lists are as expected, sending the completions the hub asks for meanwhile.
    bool ListsBecome(const QString& expected) {
        return WaitFor([&] {
            Dispatch();
            return Lists() == expected;
        });
    }
    // The exchange's side: ctsimctl's answer.
    QString Ctl(const QStringList& words) { return Sim.Ctl(words); }

    ctsimtest::TCtSimProcess Sim{CTSIM_PROGRAM, CTSIMCTL_PROGRAM};
    RecordedCallMessages Messages;
    RecordedStatusWindow Window;
    TScopedService<ICallStatusWindow> WindowService{&Window};
    RecordingControlWindow ControlWindow;
    TScopedService<ICallControlWindow> ControlWindowService{&ControlWindow};
    TCallHandlingLink Link;
    TScopedService<ICallHandlingLink> LinkService{&Link};
    std::unique_ptr<TCallEventHub> Hub;
    std::unique_ptr<TBLFLists> Lamps;
    std::unique_ptr<TDBUserPreferences::TXMLLayout> Layout;
    TParkDevice* Park = nullptr;
};

TEST_F(CtSimCallWalk, EachStepOfACallAsTheConsoleListsIt) {
    struct Step {
        const char* Name;
        std::function<void()> Act;
        const char* Lists;
    };
    const auto caller = [&](const char* number, const char* id) {
        return [this, number, id] {
            EXPECT_EQ(Ctl({"call", "Sales", number, "Ada Lovelace"}), QString("ok ") + id);
        };
    };
    const auto answer = [&](int32_t id) {
        return [this, id] {
            TCustomQueueCall* call = Queues().GetQueuedCall(id);
            ASSERT_NE(call, nullptr);
            CC_AnswerQueuedCall(call);
        };
    };
    const auto dial = [&](int32_t id, TDialKeyMode mode, const char* number) {
        return [this, id, mode, number] {
            ASSERT_NE(LineCall(id), nullptr);
            ControlWindow.SelectedCall = id;
            GP_ProcessDialKey(nullptr, nullptr, kEnterKey, mode, number, LineCall(id));
        };
    };
    const auto clear = [&](int32_t id) {
        return [this, id] {
            ASSERT_NE(LineCall(id), nullptr);
            CC_ClearLocalCall(LineCall(id));
        };
    };
    const Step steps[] = {
        {"a caller waits in the queue", caller("01632960850", "1001"),
         "queued[Q1:1001] line[] service[] lamps[]"},
        {"answered", answer(1001), "queued[] line[1001 talking] service[] lamps[]"},
        {"held in the service queue", [&] { CC_HoldCall(LineCall(1001), nullptr); },
         "queued[] line[] service[1001 Held] lamps[]"},
        {"taken back", [&] { CC_RetrieveServiceQueueCall(1001, ServiceCall(1001), strHELD_TEXT); },
         "queued[] line[1001 talking] service[] lamps[]"},
        {"held on the phone", [&] { CC_LocalHoldCall(LineCall(1001), true); },
         "queued[] line[1001 held] service[] lamps[]"},
        {"retrieved on the phone", [&] { CC_AnswerCall(LineCall(1001)); },
         "queued[] line[1001 talking] service[] lamps[]"},
        {"transferred blind to a colleague, who answers", dial(1001, TDialKeyMode::Blind, "2101"),
         "queued[] line[] service[] lamps[2101 Talking x1]"},
        {"the next caller", caller("01632960851", "1002"),
         "queued[Q1:1002] line[] service[] lamps[2101 Talking x1]"},
        {"answered", answer(1002), "queued[] line[1002 talking] service[] lamps[2101 Talking x1]"},
        {"a consultation with the colleague, who answers", dial(1002, TDialKeyMode::Consultation, "2101"),
         "queued[] line[1002 held, 1003 talking] service[] lamps[2101 Talking x2]"},
        {"the consultation completed as a transfer",
         [&] { EXPECT_EQ(CC_CompleteTransfer(LineCall(1003)), ICDRC_SUCCESS); },
         "queued[] line[] service[] lamps[2101 Talking x2]"},
        {"the next caller", caller("01632960852", "1004"),
         "queued[Q1:1004] line[] service[] lamps[2101 Talking x2]"},
        {"answered", answer(1004), "queued[] line[1004 talking] service[] lamps[2101 Talking x2]"},
        {"a consultation", dial(1004, TDialKeyMode::Consultation, "2101"),
         "queued[] line[1004 held, 1005 talking] service[] lamps[2101 Talking x3]"},
        {"the three in conference", [&] { EXPECT_EQ(CC_ConferenceCalls(&Extension()), ICDRC_SUCCESS); },
         "queued[] line[1004 talking+conference, 1005 talking+controller] service[] lamps[2101 Talking x3]"},
        {"the colleague's side cleared", clear(1005),
         "queued[] line[1004 talking] service[] lamps[2101 Talking x2]"},
        {"parked",
         [&] {
             ControlWindow.SelectedPark = Park;
             CC_ParkCall(LineCall(1004), nullptr, QString(), false);
         },
         "queued[] line[] service[1004 Parked on 7001] lamps[2101 Talking x2]"},
        {"taken back from the park device",
         [&] { CC_RetrieveServiceQueueCall(1004, ServiceCall(1004), strFROM_PARK); },
         "queued[] line[1004 talking] service[] lamps[2101 Talking x2]"},
        {"cleared", clear(1004), "queued[] line[] service[] lamps[2101 Talking x2]"},
        {"a caller who hangs up while waiting", caller("01632960853", "1006"),
         "queued[Q1:1006] line[] service[] lamps[2101 Talking x2]"},
        {"hangs up",
         [&] {
             EXPECT_EQ(Ctl({"hangup", "1006"}), "ok");
         },
         "queued[] line[] service[] lamps[2101 Talking x2]"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Act();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(ListsBecome(QString::fromUtf8(step.Lists))) << Lists().toStdString() << "\n"
                                                                << Sim.Output().right(3000).toStdString();
    }
    // The park device is free again; the exchange has only the two calls the colleague talks on.
    EXPECT_TRUE(Park->IsState(pdsFree));
    EXPECT_EQ(Ctl({"calls"}), "ok 2 calls: 1001 answered 2101 01632960850; 1002 answered 2101 01632960851");
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
}

// A blind transfer to a colleague who does not answer (or is busy) comes back to the operator as a recall
// in the service queue, shown with why it came back, and can be taken back from there.
TEST_F(CtSimCallWalk, AnUnansweredTransferComesBackAsARecall) {
    const struct {
        const char* Phone;
        const char* Call;
        const char* Reason; // a busy destination's recall is offered as such
    } cases[] = {{"2102", "1001", "Transfer"}, {"2103", "1002", "Transfer Busy"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Phone);
        const int32_t id = QString(c.Call).toInt();
        ASSERT_EQ(Ctl({"call", "Sales", "01632960850"}), QString("ok ") + c.Call);
        ASSERT_TRUE(ListsBecome(QString("queued[Q1:%1] line[] service[] lamps[]").arg(id)))
            << Lists().toStdString();
        CC_AnswerQueuedCall(Queues().GetQueuedCall(id));
        ASSERT_TRUE(ListsBecome(QString("queued[] line[%1 talking] service[] lamps[]").arg(id)))
            << Lists().toStdString();
        ControlWindow.SelectedCall = id;
        GP_ProcessDialKey(nullptr, nullptr, kEnterKey, TDialKeyMode::Blind, c.Phone, LineCall(id));
        EXPECT_TRUE(
            ListsBecome(QString("queued[] line[] service[%1 %2 recalled] lamps[]").arg(id).arg(c.Reason)))
            << Lists().toStdString() << "\n"
            << Sim.Output().right(3000).toStdString();
        TServiceQCall* recalled = ServiceCall(id);
        ASSERT_NE(recalled, nullptr);
        EXPECT_TRUE(recalled->Marks.ToDisplay) << "a recall is the operator's to see";
        EXPECT_EQ(Ctl({"calls"}), QString("ok 1 calls: %1 reverted SQ 01632960850").arg(id));
        // Taken back, then cleared.
        CC_RetrieveServiceQueueCall(id, recalled, recalled->StatusText);
        ASSERT_TRUE(ListsBecome(QString("queued[] line[%1 talking] service[] lamps[]").arg(id)))
            << Lists().toStdString();
        CC_ClearLocalCall(LineCall(id));
        ASSERT_TRUE(ListsBecome("queued[] line[] service[] lamps[]")) << Lists().toStdString();
    }
}

} // namespace
} // namespace sessiontest
