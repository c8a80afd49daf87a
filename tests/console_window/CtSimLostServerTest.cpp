// The CT server goes away while the operator talks to a caller (ctsim, run as a program, is stopped): the
// window tells the operator at once, in the server toast, that the connection with that server was lost,
// naming it. The connection breaks and the server is still there: the console logs the operator in again by
// itself and his caller is his current call again. Pictures are saved in test-screens/
// (lost-server-<step>.png).

#include "CtSimWindowFixture.h"

#include "console_window/ConsoleWindowToasts.h"
#include "console_window/Toasts.h"
#include "support/TestScreens.h"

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

} // namespace
