// The code the network asks for on the operator's call, typed in the code window against ctsim: the
// code goes to the exchange and never into the trace log. When the session ends under the open window
// (the server logs the operator out, the connection is lost) the window goes without asking the operator
// whether to give the call up, and nothing is cleared for it.

#include "CtSimWindowFixture.h"

#include "call_handling/CallWindowMessages.h"
#include "console_window/CallPanels.h"
#include "core/LoggingFrontEnd.h"
#include "support/TestScreens.h"
#include "support/TraceLogCapture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <ostream>
#include <string>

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
    // The code as a number of its own: a thread's id in a line's stamp may hold its digits.
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("(?<![0-9])4711(?![0-9])"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(
        QStringLiteral("G_OperatorOBJ.DialFAC(%1,%2,--removed--)").arg(FLogin.Extension()).arg(callID)))
        << text.toStdString();
    log.Close();
}

// How the session ends under the open code window, and whether the operator is being asked at the time
// whether to give the call up (Cancel was pressed).
enum TSessionEnd { seServerLogsOut, seConnectionLost };
struct TCodeWindowEnd {
    const char* Name;
    TSessionEnd End;
    bool QuestionUp;
};
void PrintTo(const TCodeWindowEnd& end, std::ostream* out) {
    *out << end.Name;
}

class WindowCodeEntryAtSessionEnd : public windowtest::CtSimWindow,
                                    public ::testing::WithParamInterface<TCodeWindowEnd> {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Code-End-Pass-4c07a2");
        // In this process, so that the test can end the session from the server's side.
        ASSERT_NO_FATAL_FAILURE(
            StartAndLogIn(windowtest::QuietDemoScenario(password), password, {.InProcess = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    }
    void EndSession() {
        if (GetParam().End == seServerLogsOut) {
            // As the server's own logout does: the operator is out, and then told so.
            ctsim::TCtSimSession* session = Server->LastSession();
            session->LoggedIn = false;
            session->User = nullptr;
            session->SendKinds(QJsonArray{QJsonObject{{"kind", "logoutReply"}}}, 0);
        } else {
            Server->Stop();
        }
    }
    // The session's end has gone through once it has emptied the lists.
    bool ListsEmptied() { return Lists() == "queued 0, current [], in progress 0"; }
    static QDialog* OpenCodeForm() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("CodeForm") && widget->isVisible())
                return qobject_cast<QDialog*>(widget);
        return nullptr;
    }
};

TEST_P(WindowCodeEntryAtSessionEnd, TheWindowGoesWithoutAskingAndNothingIsCleared) {
    const TCodeWindowEnd& c = GetParam();
    QTemporaryDir folder;
    testsupport::TraceLogCapture log;
    GP_RemoveRuntimeTraceLog();
    ASSERT_NO_FATAL_FAILURE(log.Open(folder.path()));
    ASSERT_EQ(Ctl({"call", "Sales", "01632960853", "Ada Lovelace"}), QString("ok 1001"));
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
    QAbstractItemView* queued = View("CallList");
    const QPoint row = queued->visualRect(queued->model()->index(0, 0)).center();
    QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, row);
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 1; }, kStepWaitMs));

    QStringList asked;
    bool cancelled = false;
    bool ended = false;
    {
        const windowtest::TDriver driver([&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                if (c.QuestionUp && !ended) {
                    // The session ends while the operator reads the question.
                    ended = true;
                    testsupport::SaveTestScreen(*box, testsupport::BuildPath("test-screens"),
                                                "code-entry-question");
                    EndSession();
                    return;
                }
                // The question the operator was reading goes with the session's end.
                if (c.QuestionUp && !ListsEmptied()) return;
                asked << box->windowTitle() + ": " + box->text();
                // An operator who answers Yes here gives the call up.
                if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                    yes->click();
                else
                    box->reject();
                return;
            }
            if (ended || !modal || modal->objectName() != QLatin1String("CodeForm")) return;
            if (cancelled) return;
            QTest::keyClicks(modal->findChild<QLineEdit*>("CodeFilterAlignEdit"), "12");
            if (c.QuestionUp) {
                cancelled = true;
                // Pressed outside the driver's step, which the question's own loop would hold up.
                QTimer::singleShot(0, modal,
                                   [modal] { modal->findChild<QPushButton*>("CancelButton")->click(); });
                return;
            }
            ended = true;
            EndSession();
        });
        ASSERT_EQ(Ctl({"code", "1001", "fac"}), "ok");
        // The window's handler ends once the window has gone (by what it logs of the result).
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                const QString text = log.Text();
                return ended && !OpenCodeForm() && !QApplication::activeModalWidget() && ListsEmptied() &&
                       (text.contains("Ignoring-do nothing") || text.contains("entered by phone keypad") ||
                        text.contains("G_OperatorOBJ.ClearCall(") ||
                        text.contains("\"TConsoleForm.WMCALLTONECHANGE\",\"No call object\""));
            },
            kStepWaitMs))
            << log.Text().toStdString();
    }
    EXPECT_EQ(asked, QStringList()) << "the operator is not asked";
    const QString text = log.Text();
    EXPECT_FALSE(text.contains("G_OperatorOBJ.ClearCall(")) << text.toStdString();
    EXPECT_FALSE(text.contains("\"TCodeForm.DoesUserWantToCancel\",\"Clear Call\"")) << text.toStdString();
    EXPECT_FALSE(text.contains("DialFAC")) << "the half-typed code is not sent";
    testsupport::SaveTestScreen(Window(), testsupport::BuildPath("test-screens"),
                                QStringLiteral("code-entry-after-") + QLatin1String(c.Name));
    log.Close();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WindowCodeEntryAtSessionEnd,
    ::testing::Values(TCodeWindowEnd{"ServerLogsOut", seServerLogsOut, false},
                      TCodeWindowEnd{"ConnectionLost", seConnectionLost, false},
                      TCodeWindowEnd{"ServerLogsOutWhileAsking", seServerLogsOut, true},
                      TCodeWindowEnd{"ConnectionLostWhileAsking", seConnectionLost, true}),
    [](const ::testing::TestParamInfo<TCodeWindowEnd>& info) { return std::string(info.param.Name); });

} // namespace
