// The CT server goes away while the operator talks to a caller (ctsim, run as a program, is stopped): the
// window tells the operator at once, in the server toast, that the connection with that server was lost,
// naming it. The connection breaks and the server is still there: the console logs the operator in again by
// itself and his caller is his current call again. Pictures are saved in test-screens/
// (lost-server-<step>.png).

#include "CtSimWindowFixture.h"

#include "console_window/ConsoleWindowToasts.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/Toasts.h"
#include "support/TestScreens.h"

#include <QJsonArray>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace {

using windowtest::kStepWaitMs;

class CtSimLostServer : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Lost-Pass-2b94f0");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password), password, {}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    }
    void Picture(const char* name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("lost-server-") + name));
    }
};

TEST_F(CtSimLostServer, TheOperatorIsToldAtOnceWhichServerWasLost) {
    ASSERT_EQ(Sim.Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
    QAbstractItemView* queued = View("CallList");
    const QRect row = queued->visualRect(queued->model()->index(0, 0));
    QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(platform::pumpUntil([&] { return Lists() == "queued 0, current [talking], in progress 0"; },
                                    kStepWaitMs))
        << Lists().toStdString();
    const QString server = FSession->Core()->ServerConnections().CurrentServer()->ServerName;
    ASSERT_FALSE(server.isEmpty());

    Sim.Stop();
    TToastMessage& toast = Window().Toasts().Toasts().ServerToast();
    const bool told = platform::pumpUntil([&] { return toast.isVisible(); }, kStepWaitMs);
    Picture("told");
    ASSERT_TRUE(told);
    // The toast is a window of its own over the status bar.
    EXPECT_TRUE(testsupport::SaveTestScreen(toast, testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("lost-server-toast")));
    EXPECT_TRUE(toast.MessageText().startsWith(
        QStringLiteral("You have lost connection with your Server \"%1\".").arg(server)))
        << toast.MessageText().toStdString();
}

// The connection to the CT server breaks while the operator talks to a caller (ctsim, in this process,
// drops it as a failed network does) and the console logs him in again by itself. The caller, still on his
// line at the exchange, is his current call again, as at a login by hand: its row selected, the list in
// focus.
class CtSimRelogin : public CtSimLostServer {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Relogin-Pass-5e17a2");
        ASSERT_NO_FATAL_FAILURE(
            StartAndLogIn(windowtest::QuietDemoScenario(password), password, {.InProcess = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    }
};

TEST_F(CtSimRelogin, TheCallStillOnTheLineIsTheCurrentCallAgain) {
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
    QAbstractItemView* queued = View("CallList");
    const QRect row = queued->visualRect(queued->model()->index(0, 0));
    QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(platform::pumpUntil([&] { return Lists() == "queued 0, current [talking], in progress 0"; },
                                    kStepWaitMs))
        << Lists().toStdString();
    QAbstractItemView* current = View("CurrentCallList");
    // Elsewhere meanwhile: the operator looks at the queues.
    View("QueuesListBox")->setFocus();
    ASSERT_NE(Window().focusWidget(), current);

    TConsoleCore& core = *FSession->Core();
    ctsim::TCtSimSession* lost = Server->LastSession();
    lost->Drop();
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Lists() == "queued 0, current [], in progress 0"; }, kStepWaitMs))
        << Lists().toStdString();
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            return core.Agent()->LoggedIn() && Server->LastSession() != lost &&
                   G_LocalEnvironment->IsLoginDownloadComplete() && Window().LayoutState() == 2;
        },
        kStepWaitMs))
        << SimOutput();
    ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    ASSERT_TRUE(platform::pumpUntil([&] { return Lists() == "queued 0, current [talking], in progress 0"; },
                                    kStepWaitMs))
        << Lists().toStdString();
    Picture("call-after-relogin");
    EXPECT_EQ(Window().focusWidget(), current)
        << "focus on "
        << (Window().focusWidget() ? Window().focusWidget()->objectName().toStdString() : "none");
    EXPECT_TRUE(current->selectionModel()->isRowSelected(0, QModelIndex()));

    // The caller hangs up, so that the operator may log out.
    ASSERT_EQ(Ctl({"hangup", "1001"}), "ok");
    EXPECT_TRUE(
        platform::pumpUntil([&] { return Lists() == "queued 0, current [], in progress 0"; }, kStepWaitMs))
        << Lists().toStdString();
}

// The server goes while the operator has the emergency dialog open and, over it, the exit question: the
// lost connection closes the emergency dialog, which belonged to that connection, and leaves the exit
// question, which the operator is still to answer, and everything after it; the actions are those of nothing
// chosen, so the contact chosen before cannot be called. The server stays away, so what the window shows is
// that of a console without a server.
class CtSimLostServerDialogs : public CtSimLostServer {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Lost-Dialogs-Pass-3c81");
        QJsonObject scenario = windowtest::QuietDemoScenario(password);
        windowtest::GrantAfterLogin(scenario, {"TRENV.Keldry.Option.Emergency"}, 10);
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(scenario, password, {.InProcess = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    }
};

TEST_F(CtSimLostServerDialogs, TheConnectionsDialogsCloseAndTheExitQuestionStays) {
    QAction* emergency = Window().Actions().Action("EmergencyAction");
    ASSERT_TRUE(platform::pumpUntil([&] { return emergency->isEnabled(); }, kStepWaitMs));
    // A contact chosen in the directory, its pop-up seen: the operator may call the contact.
    TDirectoryListView& list = Window().DirectoryArea().MainFrame()->ListView();
    ASSERT_TRUE(platform::pumpUntil([&] { return list.Model().rowCount() > 0; }, kStepWaitMs));
    list.SelectRow(0);
    auto* popup = Window().findChild<QMenu*>(QStringLiteral("BLFPopupActionBar"));
    ASSERT_NE(popup, nullptr);
    popup->popup(list.viewport()->mapToGlobal(QPoint(60, 40)));
    ASSERT_TRUE(platform::pumpUntil([&] { return popup->isVisible(); }, kStepWaitMs));
    popup->close();
    QAction* call = Window().Actions().Action("CallControlCallAction");
    ASSERT_TRUE(call->isEnabled());
    QPointer<QDialog> emergencyForm;
    QPointer<QMessageBox> exitQuestion;
    enum { sEmergency, sExitQuestion, sLose, sLost, sDone } stage = sEmergency;
    const windowtest::TDriver driver([&] {
        QWidget* modal = QApplication::activeModalWidget();
        switch (stage) {
        case sEmergency:
            // The emergency dialog is up: the operator goes to close the console.
            if (auto* form = qobject_cast<QDialog*>(modal); form && form->objectName() == "EmergencyForm") {
                emergencyForm = form;
                stage = sExitQuestion;
                // Out of this step: the question's own loop runs this driver's further steps.
                QTimer::singleShot(0, &Window(), [this] { Window().close(); });
            }
            break;
        case sExitQuestion:
            if (auto* box = qobject_cast<QMessageBox*>(modal);
                box && box->text().startsWith("Are you sure you want to exit")) {
                exitQuestion = box;
                stage = sLose;
            }
            break;
        case sLose:
            stage = sLost;
            Server->Stop();
            break;
        case sLost:
            if (Window().StatusPanelText(spLogin) != QLatin1String("Logged Out.")) break;
            stage = sDone;
            EXPECT_FALSE(emergencyForm && emergencyForm->isVisible()) << "the emergency dialog stayed open";
            EXPECT_TRUE(exitQuestion && exitQuestion->isVisible()) << "the exit question was closed";
            // Without a server nothing is chosen and nobody can be called.
            EXPECT_FALSE(call->isEnabled());
            Picture("dialogs-after-loss");
            // No: the console stays.
            if (exitQuestion) exitQuestion->button(QMessageBox::No)->click();
            break;
        case sDone:
            break;
        }
    });
    emergency->trigger();
    ASSERT_TRUE(platform::pumpUntil([&] { return stage == sDone && !QApplication::activeModalWidget(); },
                                    kStepWaitMs))
        << "at stage " << int(stage);
    EXPECT_TRUE(Window().isVisible());
}

} // namespace
