// The call-control actions of the window against ctsim run as a program on the demo's exchange: a caller
// is answered, consulted with a colleague and transferred to him; another is muted and taken back, then
// consulted, toggled and the consultation cleared. At every step the lists and the enabled actions
// are compared with a table, and a picture is saved in test-screens/ (actions-<nn>-<step>.png).

#include "BuildFolders.h"
#include "CtSimProcess.h"
#include "CtSimWindowFixture.h"
#include "core/SecureString.h"

#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindowSession.h"
#include "console_window/WindowQueueViews.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "session/connection/ServerConnections.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBUserPreferences.h"
#include "support/TestScreens.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QJsonArray>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

using windowtest::kStepWaitMs;

class CtSimCallActions : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Actions-Pass-7c31a0");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password), password, {}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        // No presence warning before calling a colleague who is on the phone: these steps send calls to
        // one (the warning has tests of its own).
        G_DBUserPreferences->PresenceStatusPrompt = false;
    }

    // The rows of a list as the operator reads them: each row's first line.
    static QStringList Rows(const QAbstractItemModel& model) {
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row)
            rows << model.data(model.index(row, 0)).toString().section('\n', 0, 0).simplified();
        return rows;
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
        EXPECT_TRUE(testsupport::SaveTestScreen(
            Window(), testsupport::BuildPath(QStringLiteral("test-screens")),
            QStringLiteral("actions-%1-%2").arg(step, 2, 10, QChar('0')).arg(name)));
    }

    // The call actions of the table below that are enabled now, in the table's order.
    QString Enabled() {
        QStringList on;
        for (const char* name : kTableActions)
            if (QAction* action = Window().Actions().Action(name); action && action->isEnabled())
                on << QString::fromLatin1(name).remove("CallControl").remove("Action");
        return on.join(' ');
    }
    // Runs the action once it is enabled, as its tool button or menu item would.
    void Run(const char* name) {
        QAction* action = Window().Actions().Action(name);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(platform::pumpUntil([&] { return action->isEnabled(); }, kStepWaitMs))
            << name << " stays disabled; enabled: " << Enabled().toStdString();
        action->trigger();
    }

    static constexpr const char* kTableActions[] = {"CallControlAnswerAction",
                                                    "CallControlHoldAction",
                                                    "CallControlClearAction",
                                                    "CallControlConsultAction",
                                                    "BlindTransferAction",
                                                    "CallControlTransferAction",
                                                    "CallControlToggleAction",
                                                    "CallControlConferenceAction",
                                                    "MuteAction",
                                                    "CallControlRecordAction",
                                                    "JoinCallsAction",
                                                    "QueuedCallsAnswerNextAction"};
};

TEST_F(CtSimCallActions, ConsultTransferToggleAndMute) {
    struct Step {
        const char* Name;
        std::function<void()> Act;
        const char* Lists;
        const char* Enabled;
    };
    const auto caller = [&](const char* number, const char* id) {
        return [this, number, id] {
            EXPECT_EQ(Sim.Ctl({"call", "Sales", number, "Ada Lovelace"}), QString("ok ") + id);
        };
    };
    const auto answerQueued = [&] { ClickRow(View("CallList"), 0, true); };
    const auto select = [&](int row) { ClickRow(View("CurrentCallList"), row, false); };
    const Step steps[] = {
        // Waiting calls are answered from the queue's menu and keys, whose states are worked out there.
        {"caller-waits", caller("01632960850", "1001"), "queued 1, current [], in progress 0", ""},
        // Without a number to send the call on to, Consult and Blind Transfer have nothing to do.
        {"answered", answerQueued, "queued 0, current [talking], in progress 0", "Hold Clear Mute"},
        // The held caller is selected: the pair may be completed or toggled; nothing is held or cleared.
        // The consultation dialled is the selected call: the keys and actions work on it next.
        {"consulting", [&] { Dial("2101", Qt::NoModifier); },
         "queued 0, current [held talking], in progress 0", "Clear Transfer Toggle Mute"},
        {"transferred",
         [&] {
             select(1);
             Run("CallControlTransferAction");
         },
         "queued 0, current [], in progress 0", ""},
        {"next-caller", caller("01632960851", "1003"), "queued 1, current [], in progress 0", ""},
        {"answered", answerQueued, "queued 0, current [talking], in progress 0", "Hold Clear Mute"},
        // Muted: held on the operator's own phone, taken back by Mute or Answer.
        {"muted", [&] { Run("MuteAction"); }, "queued 0, current [held], in progress 0", "Answer Hold Mute"},
        {"unmuted", [&] { Run("MuteAction"); }, "queued 0, current [talking], in progress 0",
         "Hold Clear Mute"},
        // The consultation dialled is the selected call: the keys and actions work on it next.
        {"consulting", [&] { Dial("2101", Qt::NoModifier); },
         "queued 0, current [held talking], in progress 0", "Clear Transfer Toggle Mute"},
        {"toggled",
         [&] {
             select(1);
             Run("CallControlToggleAction");
         },
         "queued 0, current [talking held], in progress 0", "Transfer Toggle"},
        {"toggled-back",
         [&] {
             select(0);
             Run("CallControlToggleAction");
         },
         "queued 0, current [held talking], in progress 0", "Transfer Toggle"},
        // A plain consultation completes as a transfer: joining a conference is not offered.
        {"consultation-selected", [&] { select(1); }, "queued 0, current [held talking], in progress 0",
         "Clear Transfer Toggle Mute"},
        {"consultation-cleared", [&] { Run("CallControlClearAction"); },
         "queued 0, current [held], in progress 0", "Answer"},
        {"caller-retrieved", [&] { ClickRow(View("CurrentCallList"), 0, true); },
         "queued 0, current [talking], in progress 0", "Hold Clear Mute"},
        {"cleared", [&] { Run("CallControlClearAction"); }, "queued 0, current [], in progress 0", ""},
    };
    int number = 1;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Act();
        ASSERT_FALSE(HasFatalFailure());
        const bool reached =
            platform::pumpUntil([&] { return Lists() == QString::fromUtf8(step.Lists); }, kStepWaitMs);
        Panels().SettleToolButtonStates();
        Picture(number++, step.Name);
        ASSERT_TRUE(reached) << Lists().toStdString() << "\n" << Sim.Output().right(3000).toStdString();
        EXPECT_EQ(Enabled(), QString::fromUtf8(step.Enabled));
    }
    // The first caller talks to the colleague he was transferred to.
    EXPECT_EQ(Sim.Ctl({"calls"}), "ok 1 calls: 1001 answered 2101 01632960850");
}

} // namespace

// The queue views: the queues list's rows, the panel, and the queued calls shown, after each view action.
// A caller waits in Sales; Support is empty. Turning "View All Queues" on twice gives one all-queues row;
// with both views off the panel hides, yet the calls list still shows all queued calls.
TEST_F(CtSimCallActions, QueueViewsChooseRowsPanelAndShownCalls) {
    ASSERT_EQ(Sim.Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), QString("ok 1001"));
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
    QWidget* panel = Window().Part(QStringLiteral("QueueListPanel"));
    ASSERT_NE(panel, nullptr);
    QAction* stats = Window().Actions().Action("ViewQueueStatsAction");
    ASSERT_NE(stats, nullptr);
    const auto set = [&](const char* action, bool checked) {
        return [this, action, checked] {
            QAction* a = Window().Actions().Action(action);
            ASSERT_NE(a, nullptr);
            ASSERT_TRUE(a->isEnabled());
            // As a menu click does: the state turns, then the handler runs (also when it stays the same).
            a->setChecked(checked);
            if (std::string(action) == "ViewAllQueuesAction")
                Panels().QueueViews().ViewAllQueuesAction();
            else
                Panels().QueueViews().ViewIndividualQueuesAction();
        };
    };
    const auto click = [&](int row) { return [this, row] { ClickRow(View("QueuesListBox"), row, false); }; };
    struct Step {
        const char* Name;
        std::function<void()> Act;
        QStringList Rows;
        bool PanelShown;
        int ShownCalls;
    };
    const QString all = strALL_QUEUES_TEXT;
    const std::vector<Step> steps = {
        {"start", [] {}, {all + " (1)", "Sales (1)", "Support (0)"}, true, 1},
        {"all-off", set("ViewAllQueuesAction", false), {"Sales (1)", "Support (0)"}, true, 1},
        {"support-chosen", click(1), {"Sales (1)", "Support (0)"}, true, 0},
        {"all-on", set("ViewAllQueuesAction", true), {all + " (1)", "Sales (1)", "Support (0)"}, true, 0},
        {"all-on-again",
         set("ViewAllQueuesAction", true),
         {all + " (1)", "Sales (1)", "Support (0)"},
         true,
         0},
        {"individual-off", set("ViewIndividualQueuesAction", false), {all + " (1)"}, true, 1},
        {"both-off", set("ViewAllQueuesAction", false), {all + " (1)"}, false, 1},
        {"individual-on", set("ViewIndividualQueuesAction", true), {"Sales (1)", "Support (0)"}, true, 1},
        {"support-again", click(1), {"Sales (1)", "Support (0)"}, true, 0},
        {"individual-off-alone", set("ViewIndividualQueuesAction", false), {all + " (1)"}, false, 1},
    };
    int number = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Act();
        QCoreApplication::processEvents();
        EXPECT_EQ(Rows(Panels().Queues()), step.Rows);
        EXPECT_EQ(!panel->isHidden(), step.PanelShown);
        EXPECT_EQ(stats->isEnabled(), step.PanelShown) << "statistics only with the panel";
        EXPECT_EQ(Panels().QueuedCalls().rowCount(), step.ShownCalls);
        EXPECT_EQ(G_DBUserPreferences->ViewAllQueues,
                  Window().Actions().Action("ViewAllQueuesAction")->isChecked());
        EXPECT_EQ(G_DBUserPreferences->ViewIndividualQueues,
                  Window().Actions().Action("ViewIndividualQueuesAction")->isChecked());
        Picture(50 + number++, step.Name);
    }
}

// The statistics turn on and off in every row: each row is measured again, taller with them.
TEST_F(CtSimCallActions, QueueStatisticsMeasureTheRowsAgain) {
    QAction* stats = Window().Actions().Action("ViewQueueStatsAction");
    ASSERT_NE(stats, nullptr);
    QAbstractItemView* view = View("QueuesListBox");
    ASSERT_NE(view, nullptr);
    const auto height = [&] {
        QCoreApplication::processEvents();
        return view->visualRect(view->model()->index(1, 0)).height();
    };
    stats->setChecked(false);
    Panels().QueueViews().ViewQueueStatsAction();
    const int plain = height();
    stats->trigger();
    EXPECT_TRUE(G_DBUserPreferences->ViewQueuesStats);
    EXPECT_GT(height(), plain);
    stats->trigger();
    EXPECT_FALSE(G_DBUserPreferences->ViewQueuesStats);
    EXPECT_EQ(height(), plain);
}

// Without the queue list in the operator's role the panel never shows, whatever the views.
TEST_F(CtSimCallActions, QueuePanelNeedsTheQueueListRole) {
    G_LocalEnvironment->QueueListAvailable = false;
    Panels().QueueViews().SetQueuePanelState();
    EXPECT_TRUE(Window().Part(QStringLiteral("QueueListPanel"))->isHidden());
    EXPECT_FALSE(Window().Actions().Action("ViewQueueStatsAction")->isEnabled());
    EXPECT_FALSE(Panels().Queues().rowCount() == 0) << "the calls list keeps a queue to show";
    G_LocalEnvironment->QueueListAvailable = true;
    Panels().QueueViews().SetQueuePanelState();
    EXPECT_FALSE(Window().Part(QStringLiteral("QueueListPanel"))->isHidden());
}
