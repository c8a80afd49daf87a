// When the minimised console comes up for a call, against ctsim's exchange run in this process: a call rung
// by the operator brings it up only when she asked for that; a queued call does not while she talks, a
// priority call does even then; a transferred call that comes back unanswered brings it up as a queued call
// would, and while she is unavailable only a priority call does. The greeting of a caller's call filter
// shows while her call rings at the operator's phone, and closes with the call. Pictures are saved in
// test-screens/ (callreactions-more-<name>.png).

#include "AwayContact.h"
#include "CtSimWindowFixture.h"

#include "call_handling/SessionActions.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/SessionActionHost.h"
#include "dialogs/CallReplyForms.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBUserPreferences.h"
#include "support/TestScreens.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>

namespace {

using windowtest::kStepWaitMs;

class CallPopUpWindow : public windowtest::CtSimWindow {
protected:
    // The colleagues' phones ring for noAnswerMs before an unanswered transfer comes back.
    void Start(int noAnswerMs = 50, const QString& salesGreeting = {}) {
        const QString password = QStringLiteral("PopUp-Pass-7c41d2");
        QJsonObject scenario = windowtest::QuietDemoScenario(password, noAnswerMs);
        if (!salesGreeting.isEmpty()) {
            // Sales calls carry a call filter whose salutation is the greeting.
            QJsonObject exchange = scenario["exchange"].toObject();
            QJsonArray queues = exchange["queues"].toArray();
            QJsonObject sales = queues.at(0).toObject();
            sales["filter"] = "FI0001";
            queues[0] = sales;
            exchange["queues"] = queues;
            scenario["exchange"] = exchange;
            QJsonObject configuration = scenario["configuration"].toObject();
            configuration["filterItem"] = QJsonArray{
                QJsonObject{{"filterRef", "FI0001"}, {"field1", "Sales"}, {"field11", salesGreeting}}};
            scenario["configuration"] = configuration;
        }
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(scenario, password, {.InProcess = true, .Activate = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    }
    void TearDown() override {
        if (G_DBUserPreferences) {
            G_DBUserPreferences->PopupOnQueuedCalls = false;
            G_DBUserPreferences->PopupOnMyCalls = false;
        }
        if (FSession) {
            HangUpAll();
            platform::pumpUntil(
                [&] { return Panels().CurrentCalls().rowCount() + Panels().CallProgress().rowCount() == 0; },
                kStepWaitMs);
        }
        CtSimWindow::TearDown();
    }

    void HangUpAll() {
        const QString calls = Ctl({"calls"});
        for (const QString& call : calls.section(": ", 1).split("; ", Qt::SkipEmptyParts))
            Ctl({"hangup", call.section(' ', 0, 0)});
    }
    void Minimise() {
        Window().showMinimized();
        ASSERT_TRUE(platform::pumpUntil([&] { return Window().isMinimized(); }, kStepWaitMs));
    }
    void Restore() {
        Window().showNormal();
        ASSERT_TRUE(platform::pumpUntil([&] { return !Window().isMinimized(); }, kStepWaitMs));
    }
    // A caller waits in Sales and is answered with a double click on the queued call.
    void AnswerCaller(const QString& number, const QString& tag = {}) {
        const QString answer = Ctl({"call", "Sales", number, "Ada Lovelace", tag});
        ASSERT_TRUE(answer.startsWith("ok ")) << answer.toStdString();
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        QAbstractItemView* queued = View("CallList");
        const QRect rect = queued->visualRect(queued->model()->index(0, 0));
        QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Panels().QueuedCalls().rowCount() == 0 && Panels().CurrentCalls().rowCount() == 1; },
            kStepWaitMs))
            << SimOutput();
    }
    // The operator goes unavailable, saying yes to the question, or available again.
    void SetAvailable(bool available) {
        if (G_LocalEnvironment->IsAvailable() == available) return;
        G_LocalEnvironment->UnavailableRight = true;
        const windowtest::TDriver yes([] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == QMessageBox::YesRole) return button->click();
        });
        TSessionActionHost host;
        GP_OperatorUnavailableAction(host);
        ASSERT_TRUE(
            platform::pumpUntil([&] { return G_LocalEnvironment->IsAvailable() == available; }, kStepWaitMs));
    }
    void Picture(const QString& name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("callreactions-more-") + name));
    }
};

// The operator's state and the pop-up preferences decide whether a new call brings the minimised console
// up: a call of the operator's own only with "pop up on my calls"; a queued call not while the operator
// talks, a priority call even then.
TEST_F(CallPopUpWindow, TheMinimisedConsoleComesUpAsTheOperatorsStateAndThePopUpRulesSay) {
    ASSERT_NO_FATAL_FAILURE(Start());
    auto* dialBox = qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
    ASSERT_NE(dialBox, nullptr);
    enum THow { hDial, hQueuedWhileTalking };
    const struct {
        const char* Name;
        THow How;
        bool PopupOnMyCalls;
        bool PopupOnQueuedCalls;
        const char* RoutingTag;
        bool ComesUp;
    } cases[] = {
        {"own call with pop-up on my calls", hDial, true, false, "", true},
        {"own call without pop-up on my calls", hDial, false, true, "", false},
        {"queued call while the operator talks", hQueuedWhileTalking, false, true, "", false},
        {"priority call while the operator talks", hQueuedWhileTalking, false, false, "{R+}", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(Restore());
        if (c.How == hQueuedWhileTalking) ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960850"));
        G_DBUserPreferences->PopupOnMyCalls = c.PopupOnMyCalls;
        G_DBUserPreferences->PopupOnQueuedCalls = c.PopupOnQueuedCalls;
        ASSERT_NO_FATAL_FAILURE(Minimise());
        if (c.How == hDial) {
            // The operator dials Alice from the dial box once her presence lets the call through.
            ASSERT_TRUE(platform::pumpUntil(
                [&] { return windowtest::CallableWithoutWarning(Window(), QStringLiteral("2101")); },
                kStepWaitMs));
            dialBox->setText(QStringLiteral("2101"));
            QTest::keyClick(dialBox, Qt::Key_Return);
            ASSERT_TRUE(
                platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 1; }, kStepWaitMs))
                << SimOutput();
        } else {
            const QString answer = Ctl({"call", "Sales", "01632960852", "Grace Hopper", c.RoutingTag});
            ASSERT_TRUE(answer.startsWith("ok ")) << answer.toStdString();
            ASSERT_TRUE(
                platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        }
        EXPECT_EQ(!Window().isMinimized(), c.ComesUp);
        if (c.ComesUp) Picture(QStringLiteral("up-") + QString::fromLatin1(c.Name).replace(' ', '-'));
        G_DBUserPreferences->PopupOnMyCalls = false;
        G_DBUserPreferences->PopupOnQueuedCalls = false;
        HangUpAll();
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Panels().CurrentCalls().rowCount() + Panels().QueuedCalls().rowCount() == 0; },
            kStepWaitMs));
    }
}

// A caller sent on blind to a colleague who does not answer comes back to the calls in progress. The
// minimised console comes up for her as for a queued call: with "pop up on queued calls" while the operator
// is available, and for a priority call even while she is not; otherwise it stays minimised.
TEST_F(CallPopUpWindow, ATransferThatComesBackBringsTheMinimisedConsoleUpAsAQueuedCallWould) {
    // The colleague's phone rings long enough for the operator's line to be clear before the call is back.
    ASSERT_NO_FATAL_FAILURE(Start(1500));
    auto* dialBox = qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
    ASSERT_NE(dialBox, nullptr);
    QAction* blind = Window().Actions().Action("BlindTransferAction");
    ASSERT_NE(blind, nullptr);
    const struct {
        const char* Name;
        bool PopupOnQueuedCalls;
        const char* RoutingTag;
        bool Unavailable;
        bool ComesUp;
    } cases[] = {
        {"pop-up on queued calls", true, "", false, true},
        {"no pop-up", false, "", false, false},
        {"priority call", false, "{R+}", false, true},
        {"pop-up on queued calls while unavailable", true, "", true, false},
        {"priority call while unavailable", false, "{R+}", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(Restore());
        ASSERT_NO_FATAL_FAILURE(SetAvailable(true));
        ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960853", c.RoutingTag));
        // Unavailable while she talks: no new queued calls reach her, the call sent on still comes back.
        ASSERT_NO_FATAL_FAILURE(SetAvailable(!c.Unavailable));
        // Farid Dubois (2102) does not answer.
        QTest::mouseClick(dialBox, Qt::LeftButton);
        QTest::keyClicks(dialBox, QStringLiteral("2102"));
        QAbstractItemView* current = View("CurrentCallList");
        const QRect rect = current->visualRect(current->model()->index(0, 0));
        QTest::mouseClick(current->viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_TRUE(platform::pumpUntil([&] { return blind->isEnabled(); }, kStepWaitMs));
        G_DBUserPreferences->PopupOnQueuedCalls = c.PopupOnQueuedCalls;
        ASSERT_NO_FATAL_FAILURE(Minimise());
        blind->trigger();
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 0; }, kStepWaitMs))
            << SimOutput();
        ASSERT_TRUE(
            platform::pumpUntil([&] { return Panels().CallProgress().rowCount() == 1; }, 4 * kStepWaitMs))
            << SimOutput();
        EXPECT_EQ(!Window().isMinimized(), c.ComesUp);
        if (c.ComesUp) Picture(QStringLiteral("back-") + QString::fromLatin1(c.Name).replace(' ', '-'));
        G_DBUserPreferences->PopupOnQueuedCalls = false;
        HangUpAll();
        ASSERT_TRUE(
            platform::pumpUntil([&] { return Panels().CallProgress().rowCount() == 0; }, kStepWaitMs));
    }
}

// When a call ends, a priority call still waiting brings the minimised console up even though the operator
// did not ask to be brought up for queued calls: one waiting in a queue, or one that came back to the calls
// in progress. A priority call that has gone counts no longer: neither its own end nor the next call's brings
// the console up.
TEST_F(CallPopUpWindow, APriorityCallStillWaitingBringsTheConsoleUpWhenACallEndsAndNotOnceItHasGone) {
    // The colleague's phone rings long enough for the operator's line to be clear before the call is back.
    ASSERT_NO_FATAL_FAILURE(Start(1500));
    auto* dialBox = qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
    ASSERT_NE(dialBox, nullptr);
    QAction* blind = Window().Actions().Action("BlindTransferAction");
    ASSERT_NE(blind, nullptr);
    enum TPriority { pWaitsInTheQueue, pBackInTheCallsInProgress, pGone };
    const struct {
        const char* Name;
        TPriority Priority;
        bool ComesUp;
    } cases[] = {
        {"priority call waits in the queue", pWaitsInTheQueue, true},
        {"priority call back in the calls in progress", pBackInTheCallsInProgress, true},
        {"priority call gone", pGone, false},
    };
    const auto rows = [&] {
        return QStringLiteral("queued %1, in progress %2")
            .arg(Panels().QueuedCalls().rowCount())
            .arg(Panels().CallProgress().rowCount());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(Restore());
        G_DBUserPreferences->PopupOnQueuedCalls = false;
        QString priority;
        if (c.Priority == pBackInTheCallsInProgress) {
            // Answered and sent on blind to Farid Dubois (2102), who does not answer: it comes back.
            ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960861", "{R+}"));
            QTest::mouseClick(dialBox, Qt::LeftButton);
            QTest::keyClicks(dialBox, QStringLiteral("2102"));
            QAbstractItemView* current = View("CurrentCallList");
            QTest::mouseClick(current->viewport(), Qt::LeftButton, {},
                              current->visualRect(current->model()->index(0, 0)).center());
            ASSERT_TRUE(platform::pumpUntil([&] { return blind->isEnabled(); }, kStepWaitMs));
            blind->trigger();
            ASSERT_TRUE(
                platform::pumpUntil([&] { return rows() == "queued 0, in progress 1"; }, 4 * kStepWaitMs))
                << rows().toStdString() << SimOutput();
        } else {
            priority = Ctl({"call", "Sales", "01632960861", "Grace Hopper", "{R+}"}).section(' ', 1);
            ASSERT_TRUE(
                platform::pumpUntil([&] { return rows() == "queued 1, in progress 0"; }, kStepWaitMs));
        }
        const QString queuedRows = c.Priority == pWaitsInTheQueue ? "queued 2" : "queued 1";
        const QString ordinary = Ctl({"call", "Sales", "01632960862", "Ada Lovelace"}).section(' ', 1);
        ASSERT_TRUE(platform::pumpUntil([&] { return rows().startsWith(queuedRows); }, kStepWaitMs));
        ASSERT_NO_FATAL_FAILURE(Minimise());
        if (c.Priority == pGone) {
            ASSERT_EQ(Ctl({"hangup", priority}), "ok");
            ASSERT_TRUE(
                platform::pumpUntil([&] { return rows() == "queued 1, in progress 0"; }, kStepWaitMs));
            EXPECT_TRUE(Window().isMinimized()) << "the priority call's own end";
        }
        ASSERT_EQ(Ctl({"hangup", ordinary}), "ok");
        ASSERT_TRUE(platform::pumpUntil([&] { return !rows().startsWith(queuedRows); }, kStepWaitMs));
        if (c.ComesUp)
            EXPECT_TRUE(platform::pumpUntil([&] { return !Window().isMinimized(); }, kStepWaitMs));
        else
            EXPECT_TRUE(Window().isMinimized());
        if (c.ComesUp) Picture(QStringLiteral("ended-") + QString::fromLatin1(c.Name).replace(' ', '-'));
        HangUpAll();
        ASSERT_TRUE(platform::pumpUntil([&] { return rows() == "queued 0, in progress 0"; }, kStepWaitMs));
    }
}

// With "display salutation" on, a Sales caller alerting at the operator's phone brings up the greeting of
// the call's filter, which closes by itself when the caller hangs up; with it off no greeting shows.
TEST_F(CallPopUpWindow, TheCallFiltersGreetingShowsForTheCallAndClosesWhenTheCallerHangsUp) {
    const QString greeting = QStringLiteral("Good morning, Sales, Ada speaking. How may I help?");
    ASSERT_NO_FATAL_FAILURE(Start(50, greeting));
    const struct {
        const char* Name;
        bool ViewSalutation;
    } cases[] = {{"display salutation on", true}, {"display salutation off", false}};
    int32_t id = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        G_DBUserPreferences->ViewSalutation = c.ViewSalutation;
        const QString call = QString::number(++id);
        QString shown;
        bool hungUp = false;
        // The driver reads the greeting, then the caller hangs up while it shows.
        const windowtest::TDriver driver([&] {
            auto* form = dynamic_cast<TSalutationForm*>(QApplication::activeModalWidget());
            if (!form || hungUp) return;
            if (auto* memo = form->findChild<QPlainTextEdit*>(QStringLiteral("SalutationMemo")))
                shown = memo->toPlainText();
            EXPECT_TRUE(testsupport::SaveTestScreen(*form,
                                                    testsupport::BuildPath(QStringLiteral("test-screens")),
                                                    QStringLiteral("callreactions-more-salutation")));
            hungUp = Ctl({"hangup", call}) == "ok";
        });
        ASSERT_EQ(Ctl({"call", "Sales", "01632960" + call, "Ada Lovelace"}), "ok " + call);
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        QAbstractItemView* queued = View("CallList");
        const QRect rect = queued->visualRect(queued->model()->index(0, 0));
        QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, rect.center());
        if (c.ViewSalutation) {
            ASSERT_TRUE(platform::pumpUntil(
                [&] {
                    return hungUp && !QApplication::activeModalWidget() &&
                           Panels().CurrentCalls().rowCount() == 0;
                },
                kStepWaitMs))
                << SimOutput();
            EXPECT_EQ(shown, greeting);
        } else {
            ASSERT_TRUE(
                platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 1; }, kStepWaitMs));
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            EXPECT_FALSE(hungUp);
            HangUpAll();
            ASSERT_TRUE(
                platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 0; }, kStepWaitMs));
        }
    }
    G_DBUserPreferences->ViewSalutation = false;
}

} // namespace
