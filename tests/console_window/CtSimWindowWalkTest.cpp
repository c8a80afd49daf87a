// A call walked through the console window (offscreen) by mouse and keyboard only, against ctsim run as a
// program on the demo's exchange at test timings and driven by ctsimctl: a caller waits, a double click
// answers, the toolbar holds and retrieves, the dial box transfers blind (Shift+Enter) and consults
// (Enter, then the wait for a second Enter runs out), Clear ends calls, and a transfer nobody answers comes
// back to the calls in progress. After each step the window's lists are compared with a table and a
// picture is saved in test-screens/ (walk-<nn>-<step>.png).

#include "BuildFolders.h"
#include "CtSimProcess.h"
#include "WindowAgainstServer.h"
#include "core/SecureString.h"

#include "call_handling/CallEventHub.h"
#include "console_session/ConsoleSession.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindowSession.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "session/connection/ServerConnections.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "support/TestScreens.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QJsonArray>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

using windowtest::kStepWaitMs;

// The demo's exchange without its random callers, at test timings; the run's password in place.
QJsonObject WalkScenario(const QString& password) {
    QJsonObject scenario = ctsimtest::DemoScenario(password);
    QJsonObject exchange = scenario["exchange"].toObject();
    exchange.remove("traffic");
    exchange["timings"] = QJsonObject{{"answerMs", 30}, {"noAnswerMs", 50}, {"busyMs", 10}, {"talkMs", 0}};
    scenario["exchange"] = exchange;
    return scenario;
}

class CtSimWindowWalk : public windowtest::WindowAgainstServer {
protected:
    CtSimWindowWalk() : WindowAgainstServer(windowtest::kDemoScenario, false) {}
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Walk-Pass-51d2e8");
        ASSERT_TRUE(Sim.Start(WalkScenario(password))) << Sim.Output().toStdString();
        ASSERT_NO_FATAL_FAILURE(UseServerAt(Sim.Port, true));
        FSession = std::make_unique<TConsoleWindowSession>();
        ASSERT_EQ(FSession->Initialize_App(), irStarted);
        TConsoleWindow& window = FSession->Window();
        window.resize(1024, 700);
        window.show();
        TConsoleCore& core = *FSession->Core();
        core.ServerConnections().LoginWindow = &FLogin;
        QString typed = password;
        core.ServerConnections().Login(FLogin.LoginName(), CreateSecureString(typed), FLogin.Extension(),
                                       "SEP001122334455", 1);
        ASSERT_TRUE(
            platform::pumpUntil([&] { return core.Agent()->LoggedIn() && FLogin.Closed; }, kStepWaitMs))
            << Sim.Output().right(4000).toStdString();
        ASSERT_TRUE(platform::pumpUntil(
            [] { return G_LocalEnvironment && G_LocalEnvironment->AgentStatus == 2; }, 4 * kStepWaitMs));
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().Queues().rowCount() == 3; }, kStepWaitMs));
    }
    void TearDown() override {
        if (FSession) {
            // Callers still on the line after a failed step hang up first, so that the logout asks nothing.
            const QString calls = Sim.Ctl({"calls"});
            for (const QString& call : calls.section(": ", 1).split("; ", Qt::SkipEmptyParts))
                Sim.Ctl({"hangup", call.section(' ', 0, 0)});
            TConsoleCore& core = *FSession->Core();
            // Says yes to what the window asks on the way; a dialog that stays up is closed.
            const windowtest::TDriver answer([] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (QAbstractButton* yes = box ? box->button(QMessageBox::Yes) : nullptr) yes->click();
            });
            FSession->Logout();
            platform::pumpUntil([&] { return !core.Agent()->Connected(); }, kStepWaitMs);
            FSession->Window().close();
            core.ServerConnections().LoginWindow = nullptr;
            FSession.reset();
        }
        Sim.Stop();
        WindowAgainstServer::TearDown();
    }

    TConsoleWindow& Window() { return FSession->Window(); }
    TCallPanels& Panels() { return Window().CallPanels(); }
    QAbstractItemView* View(const char* name) {
        return qobject_cast<QAbstractItemView*>(Window().Part(QString::fromLatin1(name)));
    }
    // The rows of a list as the operator reads them: each row's first line.
    static QStringList Rows(const QAbstractItemModel& model) {
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row)
            rows << model.data(model.index(row, 0)).toString().section('\n', 0, 0).simplified();
        return rows;
    }
    // The window's three call lists by their row counts, and each current call's status text.
    QString Lists() {
        QStringList current;
        const TCallListModel& rows = Panels().CurrentCalls();
        for (int row = 0; row < rows.rowCount(); ++row) {
            const QString text = rows.data(rows.index(row)).toString();
            current << (text.endsWith(strTALKING_TEXT) ? "talking"
                        : text.endsWith(strHELD_TEXT)  ? "held"
                                                       : "other");
        }
        return QStringLiteral("queued %1, current [%2], in progress %3")
            .arg(Panels().QueuedCalls().rowCount())
            .arg(current.join(' '))
            .arg(Panels().CallProgress().rowCount());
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

    ctsimtest::TCtSimProcess Sim{CTSIM_PROGRAM, CTSIMCTL_PROGRAM};
    std::unique_ptr<TConsoleWindowSession> FSession;
    windowtest::TLoginFields FLogin;
};

TEST_F(CtSimWindowWalk, ACallByMouseAndKeyboard) {
    struct Step {
        const char* Name;
        std::function<void()> Act;
        const char* Lists;
    };
    const auto caller = [&](const char* number, const char* id) {
        return [this, number, id] {
            EXPECT_EQ(Sim.Ctl({"call", "Sales", number, "Ada Lovelace"}), QString("ok ") + id);
        };
    };
    const auto answerQueued = [&] { ClickRow(View("CallList"), 0, true); };
    const Step steps[] = {
        {"caller-waits", caller("01632960850", "1001"), "queued 1, current [], in progress 0"},
        {"answered", answerQueued, "queued 0, current [talking], in progress 0"},
        {"held", [&] { ClickTool("CallControlHoldAction"); }, "queued 0, current [], in progress 1"},
        {"retrieved",
         [&] {
             ClickRow(View("CallProgressListView"), 0, false);
             ClickTool("CallControlRetrieveAction");
         },
         "queued 0, current [talking], in progress 0"},
        {"blind-transfer-answered", [&] { Dial("2101", Qt::ShiftModifier); },
         "queued 0, current [], in progress 0"},
        {"next-caller", caller("01632960851", "1002"), "queued 1, current [], in progress 0"},
        {"answered", answerQueued, "queued 0, current [talking], in progress 0"},
        {"consulting", [&] { Dial("2101", Qt::NoModifier); },
         "queued 0, current [held talking], in progress 0"},
        {"consultation-cleared",
         [&] {
             ClickRow(View("CurrentCallList"), 1, false);
             ClickTool("CallControlClearAction");
         },
         "queued 0, current [held], in progress 0"},
        // A double click on the held call takes it back (the window's Answer on a held call).
        {"caller-retrieved", [&] { ClickRow(View("CurrentCallList"), 0, true); },
         "queued 0, current [talking], in progress 0"},
        {"cleared", [&] { ClickTool("CallControlClearAction"); }, "queued 0, current [], in progress 0"},
        {"third-caller", caller("01632960852", "1004"), "queued 1, current [], in progress 0"},
        {"answered", answerQueued, "queued 0, current [talking], in progress 0"},
        {"transfer-unanswered-comes-back", [&] { Dial("2102", Qt::ShiftModifier); },
         "queued 0, current [], in progress 1"},
        {"recall-retrieved",
         [&] {
             ClickRow(View("CallProgressListView"), 0, false);
             ClickTool("CallControlRetrieveAction");
         },
         "queued 0, current [talking], in progress 0"},
        {"recall-cleared", [&] { ClickTool("CallControlClearAction"); },
         "queued 0, current [], in progress 0"},
    };
    // The lists follow the session's calls feature: the records reach them from the CT link through it.
    TCallListFeed& calls = FSession->Session().CallEvents().Hub().Calls();
    ASSERT_EQ(&Panels().CallEvents(), &calls);
    int number = 1;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Act();
        ASSERT_FALSE(HasFatalFailure());
        const bool reached =
            platform::pumpUntil([&] { return Lists() == QString::fromUtf8(step.Lists); }, kStepWaitMs);
        Picture(number++, step.Name);
        ASSERT_TRUE(reached) << Lists().toStdString() << "\n"
                             << Rows(Panels().CallProgress()).join(" | ").toStdString() << "\n"
                             << Sim.Output().right(3000).toStdString();
        // The feature's own lists, which automatic answering reads, say what the window shows.
        EXPECT_EQ(calls.ActiveCallCount(), Panels().CurrentCalls().rowCount());
        EXPECT_EQ(int(calls.CallsInProgress().size()), Panels().CallProgress().rowCount());
    }
    // The exchange keeps only the call the colleague took, talking at 2101.
    EXPECT_EQ(Sim.Ctl({"calls"}), "ok 1 calls: 1001 answered 2101 01632960850");
}

} // namespace
