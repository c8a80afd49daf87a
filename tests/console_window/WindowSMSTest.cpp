// An SMS from the window against ctsim's demo: the dialog finds the system's default vendor downloaded
// at login, the message is queued on the sender and the dialog closes; the demo's gateway cannot be
// reached, so the sender's failure brings the same dialog back with the message and the reason. The
// sender's lines go into the trace log.

#include "CtSimWindowFixture.h"

#include "console_window/WindowSMS.h"
#include "core/LoggingFrontEnd.h"
#include "support/TestScreens.h"
#include "support/TraceLogCapture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

using windowtest::kStepWaitMs;

class WindowSMSFixture : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Sms-Pass-3e71c0");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password), password, {}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        ASSERT_TRUE(
            platform::pumpUntil([&] { return FSession->Core()->LoginDownloadComplete(); }, kStepWaitMs));
    }
};

TEST_F(WindowSMSFixture, AFailedSendComesBackWithTheMessageAndTheReason) {
    // The sender's own lines reach the trace log under the window's name.
    QTemporaryDir folder;
    testsupport::TraceLogCapture log;
    GP_RemoveRuntimeTraceLog();
    ASSERT_NO_FATAL_FAILURE(log.Open(folder.path()));
    TWindowSMS& sms = FSession->SMS();
    int shown = 0;
    QString vendor, refused, warning, retyped, text;
    const windowtest::TDriver driver([&] {
        auto* form = dynamic_cast<TSMSForm*>(QApplication::activeModalWidget());
        if (!form || !form->isVisible()) return;
        if (shown == 0) {
            shown = 1;
            vendor = form->VendorEdit()->text();
            const QList<QTreeWidgetItem*> found = form->MessagesTreeView()->findItems(
                QStringLiteral("Please call reception"), Qt::MatchExactly | Qt::MatchRecursive);
            if (!found.isEmpty()) form->MessagesTreeView()->setCurrentItem(found.at(0));
            // The operator has no SMS name of his own yet: the sender refuses at once.
            form->FromEdit()->clear();
            form->SMSButton()->click();
            refused = form->WarningLbl()->isVisible() ? form->WarningLbl()->text() : QString();
            form->FromEdit()->setText(QStringLiteral("Reception"));
            form->SMSButton()->click();
        } else if (shown == 1 && form->WarningLbl()->isVisible()) {
            shown = 2;
            warning = form->WarningLbl()->text();
            retyped = form->RecipEdit()->text();
            text = form->GetMsgText();
            testsupport::SaveTestScreen(*form, testsupport::BuildPath(QStringLiteral("test-screens")),
                                        QStringLiteral("sms-failed-send"));
            form->CancelButton()->click();
        }
    });
    sms.ShowSMS(nullptr, QStringLiteral("07700900123"));
    EXPECT_EQ(vendor, "Demo gateway");
    EXPECT_EQ(refused, "No sender has been specified");
    // The sender's result arrives after the dialog closed; the window shows it again.
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return shown == 2 && !dynamic_cast<TSMSForm*>(QApplication::activeModalWidget()); },
        kStepWaitMs))
        << "shown " << shown;
    EXPECT_EQ(warning, "Communication error.");
    EXPECT_EQ(retyped, "07700900123");
    EXPECT_EQ(text, "Please call reception when you are free");
    EXPECT_TRUE(sms.Pending().empty());
    const QStringList lines = log.Lines().filter(QStringLiteral("\"TConsoleForm.SMSLogging\""));
    EXPECT_FALSE(lines.isEmpty()) << log.Text().toStdString();
    log.Close();
}

} // namespace
