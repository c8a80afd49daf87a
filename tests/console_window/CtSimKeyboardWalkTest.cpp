// Calls handled from the keyboard alone, through the console window (offscreen) against ctsim's exchange
// (the demo's, at test timings, run in the test's process so that its received records can be read): each key
// goes to the control that has the focus, as the operator's keyboard would send it. F8 and Enter answer a
// queued caller, Page Down holds, F5 and Enter take the call back, digits typed anywhere go to the dial box
// where Backspace and Space edit it, F5 takes the focus from the answered call and Shift+Enter transfers
// blind, Enter alone consults once the wait for a second Enter runs out, the numeric-pad minus clears the
// consultation, Page Down takes the held caller back and Enter on the current call clears it. After each step
// the lists are compared with a table and a picture is saved in test-screens/ (keys-<nn>-<step>.png); at the
// end the call requests ctsim received are compared with a hand-written list.

#include "BuildFolders.h"
#include "CtSimProcess.h"
#include "CtSimWindowFixture.h"
#include "ReadyOperatorWindow.h"
#include "core/SecureString.h"
#include "settings/DBUserPreferences.h"

#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindowSession.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "session/connection/ServerConnections.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "support/TestScreens.h"
#include "tools/ctsim/CtSimControl.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

namespace {

using windowtest::kStepWaitMs;

class CtSimKeyboardWalk : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Keys-Pass-7c41a9");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password), password,
                                              {.InProcess = true, .Activate = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        // No presence warning before calling a colleague who is on the phone: these steps send calls to
        // one (the warning has tests of its own).
        G_DBUserPreferences->PresenceStatusPrompt = false;
        ASSERT_NO_FATAL_FAILURE(Activate());
    }

    QLineEdit* DialBox() {
        return qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
    }
    // The control the operator's keys go to.
    QWidget* Focused() {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus : &Window();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Focused(), key, modifiers);
    }
    void Type(const char* text) {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(Focused(), *c);
    }
    void Picture(int step, const char* name) {
        EXPECT_TRUE(
            testsupport::SaveTestScreen(Window(), testsupport::BuildPath(QStringLiteral("test-screens")),
                                        QStringLiteral("keys-%1-%2").arg(step, 2, 10, QChar('0')).arg(name)));
    }
    size_t ReceivedCount() const { return Server->LastSession()->Received().size(); }
    // The call requests ctsim received since the mark, one line each as the expected files write them.
    QStringList CallRequests(size_t mark) const {
        std::vector<QByteArray> found;
        const auto& received = Server->LastSession()->Received();
        for (size_t i = mark; i < received.size(); ++i) {
            const uint16_t type = qFromLittleEndian<uint16_t>(received[i].constData());
            for (uint16_t wanted :
                 {requestlines::kCallRequest, requestlines::kAcceptQueueCall, requestlines::kMoveCall,
                  requestlines::kDeviceBatch, requestlines::kDeleteData, requestlines::kAttachQueuedData})
                if (type == wanted) found.push_back(received[i]);
        }
        return requestlines::DescribeRequests(found);
    }
};

TEST_F(CtSimKeyboardWalk, CallsTakenHeldTransferredAndClearedByKeysOnly) {
    struct Step {
        const char* Name;
        std::function<void()> Act;
        const char* Lists;
        const char* DialBoxText; // nullptr: not looked at
    };
    const auto caller = [&](const char* number, const char* id) {
        return [this, number, id] {
            EXPECT_EQ(Ctl({"call", "Sales", number, "Ada Lovelace"}), QString("ok ") + id);
        };
    };
    const auto answerQueued = [&] {
        Key(Qt::Key_F8);
        Key(Qt::Key_Return);
    };
    const size_t mark = ReceivedCount();
    const Step steps[] = {
        {"caller-waits", caller("01632960850", "1001"), "queued 1, current [], in progress 0", nullptr},
        {"answered", answerQueued, "queued 0, current [talking], in progress 0", ""},
        {"held", [&] { Key(Qt::Key_PageDown); }, "queued 0, current [], in progress 1", nullptr},
        {"retrieved",
         [&] {
             Key(Qt::Key_F5);
             Key(Qt::Key_Return);
         },
         "queued 0, current [talking], in progress 0", nullptr},
        // Digits typed on a list go to the dial box; Backspace shortens it and Space empties it from there.
        {"typed", [&] { Type("219"); }, "queued 0, current [talking], in progress 0", "219"},
        {"backspace", [&] { Key(Qt::Key_Backspace); }, "queued 0, current [talking], in progress 0", "21"},
        {"space", [&] { Key(Qt::Key_Space); }, "queued 0, current [talking], in progress 0", ""},
        // The answered call has the focus, where Enter clears it: F5 moves the focus to the calls in
        // progress, from where Enter sends the typed number on.
        {"blind-transfer-answered",
         [&] {
             Key(Qt::Key_F5);
             Type("2101");
             Key(Qt::Key_Return, Qt::ShiftModifier);
         },
         "queued 0, current [], in progress 0", ""},
        {"next-caller", caller("01632960851", "1002"), "queued 1, current [], in progress 0", nullptr},
        {"answered", answerQueued, "queued 0, current [talking], in progress 0", nullptr},
        // Enter alone waits for a second Enter; when none comes the transfer is a consultation.
        {"consulting",
         [&] {
             Key(Qt::Key_F5);
             Type("2101");
             Key(Qt::Key_Return);
         },
         "queued 0, current [held talking], in progress 0", ""},
        {"consultation-cleared",
         [&] {
             Key(Qt::Key_F7);
             Key(Qt::Key_Down);
             Key(Qt::Key_Minus, Qt::KeypadModifier);
         },
         "queued 0, current [held], in progress 0", nullptr},
        {"caller-retrieved", [&] { Key(Qt::Key_PageDown); }, "queued 0, current [talking], in progress 0",
         nullptr},
        {"cleared", [&] { Key(Qt::Key_Return); }, "queued 0, current [], in progress 0", nullptr},
    };
    int number = 1;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Act();
        ASSERT_FALSE(HasFatalFailure());
        const bool reached = platform::pumpUntil(
            [&] {
                return Lists() == QString::fromUtf8(step.Lists) &&
                       (!step.DialBoxText || DialBox()->text() == QString::fromUtf8(step.DialBoxText));
            },
            kStepWaitMs);
        Picture(number++, step.Name);
        ASSERT_TRUE(reached) << Lists().toStdString() << " dial box \"" << DialBox()->text().toStdString()
                             << "\"\n"
                             << CallRequests(mark).join('\n').toStdString();
    }
    EXPECT_EQ(Ctl({"calls"}), "ok 1 calls: 1001 answered 2101 01632960850");
    EXPECT_EQ(CallRequests(mark), windowtest::ExpectedLines("keyboard_walk.requests"));
}

} // namespace
