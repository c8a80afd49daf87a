// A call walked through the console window (offscreen) by mouse and keyboard only, against ctsim run as a
// program on the demo's exchange at test timings and driven by ctsimctl: a caller waits, a double click
// answers, the toolbar holds and retrieves, the dial box transfers blind (Shift+Enter) and consults
// (Enter, then the wait for a second Enter runs out), Clear ends calls, and a transfer nobody answers comes
// back to the calls in progress. After each step the window's lists are compared with a table and a
// picture is saved in test-screens/ (walk-<nn>-<step>.png).

#include "AwayContact.h"
#include "BuildFolders.h"
#include "CtSimProcess.h"
#include "CtSimWindowFixture.h"
#include "core/SecureString.h"

#include "call_handling/CallEventHub.h"
#include "call_lists/CallListModels.h"
#include "call_lists/KeldryDrawingStyle.h"
#include "console_session/ConsoleCTILink.h"
#include "console_session/ConsoleSession.h"
#include "console_session/TextLampWindow.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindowSession.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "cti/CTIServer.h"
#include "presence/BLFLists.h"
#include "presence/BLFResource.h"
#include "presence/model/BLFDevice.h"
#include "session/calls/CallsServices.h"
#include "session/calls/CustomCallObject.h"
#include "session/connection/ConnectionServices.h"
#include "session/connection/ServerConnections.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/EnvironmentServices.h"
#include "session/environment/LocalEnvironment.h"
#include "session/environment/LocalEnvironmentSlots.h"
#include "session/links/CallHandlingLink.h"
#include "session/links/PresenceLink.h"
#include "session/links/ScreenPopLink.h"
#include "session/messages/InvokeIDs.h"
#include "session/model/DisplayColumn.h"
#include "session/sso/SSOServices.h"
#include "session/ui/UnsavedContact.h"
#include "settings/PreferenceServices.h"
#include "support/TestScreens.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <type_traits>

namespace {

using windowtest::kStepWaitMs;

class CtSimWindowWalk : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Walk-Pass-51d2e8");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password), password, {}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        // The colleague's lamp, as a directory row in view subscribes it once the CTI server lets the
        // console monitor phones.
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                TCTIServer* link = FSession->Session().CTI().Link();
                return link && link->AllowMonitorDevices(QString(), 0);
            },
            4 * kStepWaitMs));
        TDeviceSubscription colleague;
        colleague.DN = colleague.Tag = QStringLiteral("2101");
        ASSERT_EQ(FSession->Session().CTI().Link()->OpenDeviceSubscription({colleague}), 0);
        ASSERT_TRUE(platform::pumpUntil([&] { return Lamp("2101") == "idle"; }, kStepWaitMs)) << Lamp("2101");
    }

    // The rows of a list as the operator reads them: each row's first line.
    static QStringList Rows(const QAbstractItemModel& model) {
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row)
            rows << model.data(model.index(row, 0)).toString().section('\n', 0, 0).simplified();
        return rows;
    }
    // The state of a phone's lamp as the console's CTI link keeps it (the link's thread changes it).
    std::string Lamp(const char* dn) {
        TCTIServer* link = FSession->Session().CTI().Link();
        if (!link) return "no link";
        link->Lock();
        const TCustomBLFResource* lamp = link->FindSubscription(QString(), dn, QString(), dn);
        // A phone's own lamp, or the first phone of a resource.
        const auto* phone = dynamic_cast<const TCustomBLFDevice*>(lamp);
        if (!phone && lamp && lamp->DeviceCount() > 0) phone = lamp->Device(0);
        const std::string state = !phone ? "unsubscribed"
                                  : !phone->CurrentCall()
                                      ? "idle"
                                      : TTextLampWindow::StateName(phone->CurrentCall()->State).toStdString();
        link->Unlock();
        return state;
    }
    static void ClickRow(QAbstractItemView* view, int row, bool twice) {
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        if (twice) QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // Clicks the toolbar button of the action.
    void ClickTool(const char* action) {
        QAction* a = Window().Actions().Action(action);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(platform::pumpUntil([&] { return a->isEnabled(); }, kStepWaitMs))
            << action << " stays disabled";
        for (QToolBar* bar : Window().findChildren<QToolBar*>()) {
            QWidget* button = bar->widgetForAction(a);
            if (!button || !button->isVisible()) continue;
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
        FAIL() << action << " has no visible button";
    }
    // Types the number into the dial box and presses Enter (Shift+Enter: blind).
    void Dial(const char* number, Qt::KeyboardModifiers modifiers) {
        auto* box = qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClicks(box, QString::fromLatin1(number));
        QTest::keyClick(box, Qt::Key_Return, modifiers);
    }
    void Picture(int step, const char* name) {
        EXPECT_TRUE(
            testsupport::SaveTestScreen(Window(), testsupport::BuildPath(QStringLiteral("test-screens")),
                                        QStringLiteral("walk-%1-%2").arg(step, 2, 10, QChar('0')).arg(name)));
    }
};

TEST_F(CtSimWindowWalk, ACallByMouseAndKeyboard) {
    struct Step {
        const char* Name;
        std::function<void()> Act;
        const char* Lists;
        const char* Lamp; // the colleague's phone (2101), as ctsim's CTI server reports it
    };
    const auto caller = [&](const char* number, const char* id) {
        return [this, number, id] {
            EXPECT_EQ(Sim.Ctl({"call", "Sales", number, "Ada Lovelace"}), QString("ok ") + id);
        };
    };
    const auto answerQueued = [&] { ClickRow(View("CallList"), 0, true); };
    const Step steps[] = {
        {"caller-waits", caller("01632960850", "1001"), "queued 1, current [], in progress 0", "idle"},
        {"answered", answerQueued, "queued 0, current [talking], in progress 0", "idle"},
        // The held caller's row stays once the console has completed the call in its service queue.
        {"held",
         [&] {
             const qsizetype completions = Sim.Output().count(QStringLiteral("recv type=123 "));
             ClickTool("CallControlHoldAction");
             ASSERT_TRUE(platform::pumpUntil(
                 [&] {
                     return Sim.Output().count(QStringLiteral("recv type=123 ")) > completions &&
                            G_InvokeIDs->CompletionCallID == -1;
                 },
                 kStepWaitMs))
                 << Sim.Output().right(3000).toStdString();
         },
         "queued 0, current [], in progress 1", "idle"},
        {"retrieved",
         [&] {
             ClickRow(View("CallProgressListView"), 0, false);
             ClickTool("CallControlRetrieveAction");
         },
         "queued 0, current [talking], in progress 0", "idle"},
        {"blind-transfer-answered",
         [&] {
             // A transfer to a colleague the presence server has not reported yet stops at its warning.
             ASSERT_TRUE(platform::pumpUntil(
                 [&] { return windowtest::CallableWithoutWarning(Window(), QStringLiteral("2101")); },
                 kStepWaitMs));
             Dial("2101", Qt::ShiftModifier);
         },
         "queued 0, current [], in progress 0", "connected"},
        {"colleague-and-caller-hang-up",
         [&] {
             EXPECT_EQ(Sim.Ctl({"hangup", "1001"}), "ok");
         },
         "queued 0, current [], in progress 0", "idle"},
        {"next-caller", caller("01632960851", "1002"), "queued 1, current [], in progress 0", "idle"},
        {"answered", answerQueued, "queued 0, current [talking], in progress 0", "idle"},
        {"consulting", [&] { Dial("2101", Qt::NoModifier); },
         "queued 0, current [held talking], in progress 0", "connected"},
        {"consultation-cleared",
         [&] {
             ClickRow(View("CurrentCallList"), 1, false);
             ClickTool("CallControlClearAction");
         },
         "queued 0, current [held], in progress 0", "idle"},
        // A double click on the held call takes it back (the window's Answer on a held call).
        {"caller-retrieved", [&] { ClickRow(View("CurrentCallList"), 0, true); },
         "queued 0, current [talking], in progress 0", "idle"},
        {"cleared", [&] { ClickTool("CallControlClearAction"); }, "queued 0, current [], in progress 0",
         "idle"},
        {"third-caller", caller("01632960852", "1004"), "queued 1, current [], in progress 0", "idle"},
        {"answered", answerQueued, "queued 0, current [talking], in progress 0", "idle"},
        {"transfer-unanswered-comes-back", [&] { Dial("2102", Qt::ShiftModifier); },
         "queued 0, current [], in progress 1", "idle"},
        {"recall-retrieved",
         [&] {
             ClickRow(View("CallProgressListView"), 0, false);
             ClickTool("CallControlRetrieveAction");
         },
         "queued 0, current [talking], in progress 0", "idle"},
        {"recall-cleared", [&] { ClickTool("CallControlClearAction"); },
         "queued 0, current [], in progress 0", "idle"},
    };
    // The lists follow the session's calls feature: the records reach them from the CT link through it.
    TCallListFeed& calls = FSession->Session().CallEvents().Hub().Calls();
    ASSERT_EQ(&Panels().CallEvents(), &calls);
    int number = 1;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Act();
        ASSERT_FALSE(HasFatalFailure());
        const bool reached = platform::pumpUntil(
            [&] { return Lists() == QString::fromUtf8(step.Lists) && Lamp("2101") == step.Lamp; },
            kStepWaitMs);
        Picture(number++, step.Name);
        ASSERT_TRUE(reached) << Lists().toStdString() << ", lamp 2101 " << Lamp("2101") << "\n"
                             << Rows(Panels().CallProgress()).join(" | ").toStdString() << "\n"
                             << Sim.Output().right(3000).toStdString();
        // The feature's own lists, which automatic answering reads, say what the window shows.
        EXPECT_EQ(calls.ActiveCallCount(), Panels().CurrentCalls().rowCount());
        EXPECT_EQ(int(calls.CallsInProgress().size()), Panels().CallProgress().rowCount());
    }
    // Every call has ended.
    EXPECT_EQ(Sim.Ctl({"calls"}), "ok 0 calls");
}

// Two callers held; one taken back while the other's row stays selected in the calls in progress. A click
// on the talking caller in the active calls gives the call's actions to it.
TEST_F(CtSimWindowWalk, AClickOnTheTalkingCallerOffersItsActionsAfterARetrieve) {
    const auto reach = [&](const char* lists) {
        ASSERT_TRUE(platform::pumpUntil([&] { return Lists() == QString::fromUtf8(lists); }, kStepWaitMs))
            << Lists().toStdString() << "\n"
            << Sim.Output().right(3000).toStdString();
    };
    ASSERT_EQ(Sim.Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_EQ(Sim.Ctl({"call", "Sales", "01632960851", "Bea Byron"}), "ok 1002");
    ASSERT_NO_FATAL_FAILURE(reach("queued 2, current [], in progress 0"));
    for (const char* held : {"queued 1, current [], in progress 1", "queued 0, current [], in progress 2"}) {
        ClickRow(View("CallList"), 0, true);
        ASSERT_NO_FATAL_FAILURE(reach(held[7] == '1' ? "queued 1, current [talking], in progress 0"
                                                     : "queued 0, current [talking], in progress 1"));
        ASSERT_NO_FATAL_FAILURE(ClickTool("CallControlHoldAction"));
        ASSERT_NO_FATAL_FAILURE(reach(held));
    }
    ClickRow(View("CallProgressListView"), 0, false);
    ASSERT_NO_FATAL_FAILURE(ClickTool("CallControlRetrieveAction"));
    ASSERT_NO_FATAL_FAILURE(reach("queued 0, current [talking], in progress 1"));
    ClickRow(View("CurrentCallList"), 0, false);
    QAction* hold = Window().Actions().Action("CallControlHoldAction");
    ASSERT_TRUE(platform::pumpUntil([&] { return hold->isEnabled(); }, kStepWaitMs));
    EXPECT_TRUE(Window().Actions().Action("CallControlClearAction")->isEnabled());
    Picture(1, "retrieved-caller-clicked");
}

// The services the login, a call and a server switch ask for are the window session's own, registered
// before the login: none of them answers with its absent form while an operator works.
TEST_F(CtSimWindowWalk, TheSessionsServicesAreRegisteredThroughACall) {
    const auto reach = [&](const char* lists) {
        ASSERT_TRUE(platform::pumpUntil([&] { return Lists() == QString::fromUtf8(lists); }, kStepWaitMs))
            << Lists().toStdString() << "\n"
            << Sim.Output().right(3000).toStdString();
    };
    const auto registered = [] {
        QStringList missing;
        const auto check = [&]<class I>(std::type_identity<I>) {
            if (!GP_FindService<I>()) missing << QString::fromLatin1(I::ServiceName);
        };
        check(std::type_identity<ILoginSteps>{});
        check(std::type_identity<IFailoverPreferences>{});
        check(std::type_identity<ISessionObjectFactory>{});
        check(std::type_identity<IEnvironmentAgent>{});
        check(std::type_identity<IEnvironmentConnection>{});
        check(std::type_identity<IPreferenceLogin>{});
        check(std::type_identity<IAdministratorMessageFactory>{});
        check(std::type_identity<ICallsHost>{});
        check(std::type_identity<ICallsConnection>{});
        check(std::type_identity<IScreenPopLink>{});
        check(std::type_identity<IPreferenceWindow>{});
        check(std::type_identity<IPreferenceColumns>{});
        check(std::type_identity<IDisplayColumnFeatures>{});
        check(std::type_identity<IUnsavedContact>{});
        check(std::type_identity<IPresenceLink>{});
        check(std::type_identity<ICallHandlingLink>{});
        check(std::type_identity<IConnectionWindow>{});
        check(std::type_identity<ICallsWindow>{});
        check(std::type_identity<ISSOHost>{});
        return missing;
    };
    EXPECT_EQ(registered(), QStringList{});
    ASSERT_EQ(Sim.Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_NO_FATAL_FAILURE(reach("queued 1, current [], in progress 0"));
    ClickRow(View("CallList"), 0, true);
    ASSERT_NO_FATAL_FAILURE(reach("queued 0, current [talking], in progress 0"));
    ClickRow(View("CurrentCallList"), 0, false);
    ASSERT_NO_FATAL_FAILURE(ClickTool("CallControlClearAction"));
    ASSERT_NO_FATAL_FAILURE(reach("queued 0, current [], in progress 0"));
    EXPECT_EQ(registered(), QStringList{});
}

// The lists belong to the login: once the connection is lost nothing of its calls is left in them, so that
// the next login's callers, whom an exchange started afresh numbers as before, are not taken for them.
TEST_F(CtSimWindowWalk, ALostConnectionEmptiesTheCallLists) {
    const auto reach = [&](const char* lists) {
        ASSERT_TRUE(platform::pumpUntil([&] { return Lists() == QString::fromUtf8(lists); }, kStepWaitMs))
            << Lists().toStdString();
    };
    ASSERT_EQ(Sim.Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_EQ(Sim.Ctl({"call", "Sales", "01632960851", "Bea Byron"}), "ok 1002");
    ASSERT_NO_FATAL_FAILURE(reach("queued 2, current [], in progress 0"));
    ClickRow(View("CallList"), 0, true);
    ASSERT_NO_FATAL_FAILURE(reach("queued 1, current [talking], in progress 0"));
    ASSERT_NO_FATAL_FAILURE(ClickTool("CallControlHoldAction"));
    ASSERT_NO_FATAL_FAILURE(reach("queued 1, current [], in progress 1"));
    // The exchange goes away: the console is logged out and clears the login's calls down.
    Sim.Stop();
    ASSERT_NO_FATAL_FAILURE(reach("queued 0, current [], in progress 0"));
    // The queued calls' caption counts none left either.
    auto* caption = Window().findChild<QLabel*>(QStringLiteral("CallsAreaBasePanelCaption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(platform::pumpUntil([&] { return caption->text().endsWith(" (0)"); }, kStepWaitMs))
        << caption->text().toStdString();
    Picture(1, "connection-lost");
}

// A colleague calling from an extension of the exchange is marked internal in the call record and shows
// blue with "Internal"; an outside caller red with "External"; the number white on either. Both waiting in
// the queue, then the colleague's call answered on the line.
TEST_F(CtSimWindowWalk, AColleaguesCallShowsInternalAndAnOutsideCallerExternal) {
    ASSERT_EQ(Sim.Ctl({"call", "Sales", "2101", "Alice Anderson"}), "ok 1001");
    ASSERT_EQ(Sim.Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1002");
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 2; }, kStepWaitMs))
        << Lists().toStdString();
    const struct {
        int32_t CallID;
        TColor Colour;
        QString Caption;
    } callers[] = {{1001, clBlue, strCO_INTERNAL}, {1002, clRed, strCO_EXTERNAL}};
    const TSessionCallListSource source;
    for (const auto& caller : callers) {
        SCOPED_TRACE(caller.CallID);
        const TCustomCallObject* call = source.FindCall(clkAllQueues, caller.CallID);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->GetDisplayColour(), caller.Colour);
        EXPECT_EQ(call->CallTypeText, caller.Caption);
        EXPECT_EQ(TKeldryDrawingStyle::ChipTextColour(call->GetDisplayColour(), Qt::black),
                  QColor(Qt::white));
    }
    Picture(1, "colleague-and-outside-caller-wait");
    // The colleague's call answered: still internal on the operator's line.
    const TCallListModel& queued = Panels().QueuedCalls();
    int colleagueRow = 0;
    while (colleagueRow < queued.rowCount() &&
           queued.data(queued.index(colleagueRow), clrCallID).toInt() != 1001)
        ++colleagueRow;
    ASSERT_LT(colleagueRow, queued.rowCount());
    ClickRow(View("CallList"), colleagueRow, true);
    const TCustomCallObject* answered = nullptr;
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return (answered = source.FindCall(clkCurrentCalls, 1001)) != nullptr; }, kStepWaitMs))
        << Lists().toStdString();
    EXPECT_EQ(answered->GetDisplayColour(), clBlue);
    EXPECT_EQ(answered->CallTypeText, strCO_INTERNAL);
    Picture(2, "colleague-answered");
}

// Do not disturb and forward set on a colleague's phone reach the exchange, which sends the phone's device
// snapshot; the console takes it into the phone's lamp-field device: DND on, the forward destination shown,
// then both cleared.
TEST_F(CtSimWindowWalk, DNDAndForwardOfAColleagueReachTheLampField) {
    TICDAgent& agent = *FSession->Core()->Agent();
    const auto device = [&]() -> IBLFDevice* {
        IStaticBLFDeviceList* list = FSession->Session().Lamps().StaticBLFList();
        return list ? list->FindByDDID(QStringLiteral("2101")) : nullptr;
    };
    const auto state = [&] {
        IBLFDevice* d = device();
        return !d ? QStringLiteral("none")
                  : QStringLiteral("dnd %1 forward %2").arg(d->DoNotDisturb()).arg(d->ForwardDestination(0));
    };
    int32_t id = 0;
    const struct {
        const char* Name;
        std::function<int32_t()> Send;
        const char* State;
    } steps[] = {
        {"dnd on", [&] { return agent.SetDoNotDisturb(id, "2101", 0, 0); }, "dnd 1 forward "},
        {"forwarded", [&] { return agent.SetForward(id, "2101", 0, 0, "2102", QString(), QString()); },
         "dnd 1 forward 2102"},
        {"both off",
         [&] {
             agent.SetDoNotDisturb(id, "2101", -1, -1);
             return agent.SetForward(id, "2101", -1, -1, "NULL", QString(), QString());
         },
         "dnd 0 forward "},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        ASSERT_EQ(step.Send(), ICDRC_SUCCESS);
        EXPECT_TRUE(
            platform::pumpUntil([&] { return state() == QString::fromUtf8(step.State); }, kStepWaitMs))
            << state().toStdString() << "\n"
            << Sim.Output().right(2000).toStdString();
    }
}

} // namespace
