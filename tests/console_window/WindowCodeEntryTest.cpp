// The code the network asks for on the operator's call, typed in the code window against ctsim: the
// code goes to the exchange and never into the trace log.

#include "CtSimWindowFixture.h"

#include "call_handling/CallWindowMessages.h"
#include "console_window/CallPanels.h"
#include "core/LoggingFrontEnd.h"
#include "support/TestScreens.h"
#include "support/TraceLogCapture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

using windowtest::kStepWaitMs;

class WindowCodeEntry : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Code-Pass-93d1f7");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password), password, {}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    }
};

TEST_F(WindowCodeEntry, TheCodeNeverReachesTheTraceLog) {
    QTemporaryDir folder;
    testsupport::TraceLogCapture log;
    // The session's own log gives way to the one the test reads.
    GP_RemoveRuntimeTraceLog();
    ASSERT_NO_FATAL_FAILURE(log.Open(folder.path()));
    ASSERT_EQ(Ctl({"call", "Sales", "01632960852", "Ada Lovelace"}), QString("ok 1001"));
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
    QAbstractItemView* queued = View("CallList");
    const QPoint row = queued->visualRect(queued->model()->index(0, 0)).center();
    QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, row);
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 1; }, kStepWaitMs));
    const int32_t callID = Panels().CurrentCalls().CallIDAt(0);

    // The exchange wants a forced authorisation code (cause 39) on the call: typed and sent with OK.
    QString label;
    bool answered = false;
    {
        const windowtest::TDriver driver([&] {
            auto* form = windowtest::ModalOf<QDialog>();
            if (!form || form->objectName() != "CodeForm" || answered) return;
            answered = true;
            label = form->findChild<QLabel*>("CodeTypeLabel")->text();
            auto* code = form->findChild<QLineEdit*>("CodeFilterAlignEdit");
            QTest::keyClicks(code, "4711");
            EXPECT_EQ(code->echoMode(), QLineEdit::Password) << "shown masked";
            EXPECT_NE(code->displayText(), "4711");
            testsupport::SaveTestScreen(*form, testsupport::BuildPath("test-screens"), "code-entry");
            form->findChild<QPushButton*>("OKButton")->click();
        });
        Panels().Post(
            std::make_unique<TCallWindowEvent>(TCallWindowMessage::CallToneChange, TCallKey{callID, 39}));
        ASSERT_TRUE(
            platform::pumpUntil([&] { return answered && !QApplication::activeModalWidget(); }, kStepWaitMs));
    }
    EXPECT_EQ(label, "Please enter your Forced Authorisation Code.");
    ASSERT_TRUE(platform::pumpUntil([&] { return log.Text().contains("DialFAC - "); }, kStepWaitMs))
        << log.Text().toStdString();
    const QString text = log.Text();
    EXPECT_FALSE(text.contains("4711")) << text.toStdString();
    EXPECT_TRUE(text.contains(
        QStringLiteral("G_OperatorOBJ.DialFAC(%1,%2,--removed--)").arg(FLogin.Extension()).arg(callID)))
        << text.toStdString();
    log.Close();
}

} // namespace
