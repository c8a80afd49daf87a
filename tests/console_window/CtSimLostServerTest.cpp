// The CT server goes away while the operator talks to a caller (ctsim, run as a program, is stopped): the
// window tells the operator at once, in the server toast, that the connection with that server was lost,
// naming it. Pictures are saved in test-screens/ (lost-server-<step>.png).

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

} // namespace
