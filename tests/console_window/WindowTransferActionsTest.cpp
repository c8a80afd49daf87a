// The transfer actions of the window against ctsim's exchange, run in the test's process so that the
// requests it received can be compared with hand-written lines: a blind transfer to the contact chosen in
// the directory and the retrieve of that last transferred call; a transfer that comes back unanswered and
// is re-established; the transfer to voicemail; the start of a conference. Pictures are saved in
// test-screens/ (transfer-<name>.png).

#include "CtSimWindowFixture.h"
#include "call_handling/CallRequestLines.h"

#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/CallPanels.h"
#include "session/contacts/ContactRows.h"
#include "settings/DBUserPreferences.h"
#include "support/TestScreens.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTest>

namespace {

using windowtest::kStepWaitMs;

constexpr uint16_t kTransferCompletion = 123;

class WindowTransferActions : public windowtest::CtSimWindow {
protected:
    // ctsim's demo in this process; a colleague who does not answer rings for noAnswerMs.
    void Start(int noAnswerMs) {
        const QString password = QStringLiteral("Transfer-Pass-5d93c2");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password, noAnswerMs), password,
                                              {.InProcess = true, .Activate = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    }

    // Callers still there hang up and leave the lists before the logout, which would otherwise ask.
    void TearDown() override {
        if (FSession) {
            const QString calls = Ctl({"calls"});
            for (const QString& call : calls.section(": ", 1).split("; ", Qt::SkipEmptyParts))
                Ctl({"hangup", call.section(' ', 0, 0)});
            platform::pumpUntil(
                [&] { return Panels().CurrentCalls().rowCount() + Panels().CallProgress().rowCount() == 0; },
                kStepWaitMs);
        }
        CtSimWindow::TearDown();
    }

    size_t ReceivedCount() const { return Server->LastSession()->Received().size(); }
    // The call requests since the mark, one line each, completions with them.
    QStringList Requests(size_t mark) const {
        const auto& received = Server->LastSession()->Received();
        QStringList lines;
        for (size_t i = mark; i < received.size(); ++i) {
            const QByteArray& bytes = received[i];
            const uint16_t type = qFromLittleEndian<uint16_t>(bytes.constData());
            if (type == kTransferCompletion) {
                const auto r = requestlines::Decode<TCallRecord>(bytes);
                lines << QString("123 complete queue=%1 call=%2 type=%3 to=%4")
                             .arg(r.QueueReference)
                             .arg(r.CallIdentifier)
                             .arg(r.RouteType)
                             .arg(r.Device);
                continue;
            }
            for (uint16_t wanted : {requestlines::kCallRequest, requestlines::kMoveCall,
                                    requestlines::kAcceptQueueCall, requestlines::kAttachQueuedData})
                if (type == wanted) lines << requestlines::DescribeRequests({bytes});
        }
        return lines;
    }
    void ExpectRequests(size_t mark, const QStringList& expected) {
        platform::pumpUntil([&] { return Requests(mark).size() >= expected.size(); }, kStepWaitMs);
        EXPECT_EQ(Requests(mark).join('\n').toStdString(), expected.join('\n').toStdString());
    }
    void Picture(const char* name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("transfer-") + name));
    }
    // Runs the action once it is enabled, as its tool button or menu item would.
    void Run(const char* name) {
        QAction* action = Window().Actions().Action(name);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(platform::pumpUntil([&] { return action->isEnabled(); }, kStepWaitMs)) << name;
        action->trigger();
    }
    void AnswerQueuedCaller() {
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        QAbstractItemView* queued = View("CallList");
        const QRect row = queued->visualRect(queued->model()->index(0, 0));
        QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, row.center());
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Lists() == "queued 0, current [talking], in progress 0"; }, kStepWaitMs))
            << Lists().toStdString();
        ClickFirstRow("CurrentCallList");
    }
    void ClickFirstRow(const char* list) {
        QAbstractItemView* view = View(list);
        ASSERT_NE(view, nullptr);
        const QRect rect = view->visualRect(view->model()->index(0, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // Chooses the row of the number in the shown directory tab, as a click would.
    void ChooseDirectoryNumber(const QString& number) {
        TDirectoryListView* directory = nullptr;
        int row = -1;
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                for (QAbstractItemView* view : Window().findChildren<QAbstractItemView*>()) {
                    auto* list = dynamic_cast<TDirectoryListView*>(view);
                    if (!list || !list->isVisible()) continue;
                    for (int r = 0; r < list->model()->rowCount(); ++r)
                        if (const TPhoneDisplayObject* phone = list->Model().NumberAt(r);
                            phone && phone->Number() == number) {
                            directory = list;
                            row = r;
                            return true;
                        }
                }
                return false;
            },
            kStepWaitMs))
            << "no directory row for " << number.toStdString();
        directory->scrollTo(directory->model()->index(row, 0));
        const QRect rect = directory->visualRect(directory->model()->index(row, 0));
        QTest::mouseClick(directory->viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_EQ(directory->SelectedRow(), row);
    }
    QLineEdit* DialBox() {
        return qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
    }
};

// The contact chosen in the directory is where Blind Transfer sends the talking caller: through the
// operator's service queue, which completes the transfer to the contact's number. While it rings there,
// Ctrl+R takes the last transferred call back to the operator's phone; once it has left the service queue
// there is nothing left to retrieve, and a second Ctrl+R sends nothing.
TEST_F(WindowTransferActions, BlindTransferToTheChosenContactAndRetrieveItBack) {
    ASSERT_NO_FATAL_FAILURE(Start(60000));
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());
    ASSERT_NO_FATAL_FAILURE(ChooseDirectoryNumber("2102"));
    size_t mark = ReceivedCount();
    Run("BlindTransferAction");
    ExpectRequests(mark, {"121 move call=1001 queue=SQ second= device=2001",
                          "223 call op=9 device=2001 call=1001 dial=8100",
                          "94 attach queue=SQ call=1001 Console_ServiceQCallCompleted=",
                          "123 complete queue=SQ call=1001 type=1 to=2102"});
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return Ctl({"calls"}) == "ok 1 calls: 1001 queued SQ 01632960850"; }, kStepWaitMs))
        << Ctl({"calls"}).toStdString();
    EXPECT_EQ(Panels().CurrentCalls().rowCount(), 0);
    Picture("blind-transferred");

    // Ctrl+R: the call comes back from the service queue with a completion of type hold.
    mark = ReceivedCount();
    QTest::keyClick(&Window(), Qt::Key_R, Qt::ControlModifier);
    ExpectRequests(mark, {"123 complete queue=SQ call=1001 type=0 to="});
    ASSERT_TRUE(platform::pumpUntil([&] { return Lists() == "queued 0, current [talking], in progress 0"; },
                                    kStepWaitMs))
        << Lists().toStdString();
    EXPECT_EQ(Ctl({"calls"}), "ok 1 calls: 1001 talking 2001 01632960850");
    Picture("retrieved-last-transfer");

    // Back on the operator's phone, the call is no longer the last transferred one: nothing goes out.
    mark = ReceivedCount();
    QTest::keyClick(&Window(), Qt::Key_R, Qt::ControlModifier);
    platform::pumpUntil([&] { return ReceivedCount() > mark; }, 300);
    EXPECT_EQ(Requests(mark), QStringList());
    Run("CallControlClearAction");
    ASSERT_TRUE(platform::pumpUntil([&] { return Ctl({"calls"}) == "ok 0 calls"; }, kStepWaitMs));
}

// A transfer the contact does not answer comes back to the service queue, shown in the calls in progress;
// Re-establish sends it to the same number again.
TEST_F(WindowTransferActions, AnUnansweredTransferIsReEstablishedToTheSameNumber) {
    ASSERT_NO_FATAL_FAILURE(Start(50));
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());
    ASSERT_NO_FATAL_FAILURE(ChooseDirectoryNumber("2102"));
    Run("BlindTransferAction");
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CallProgress().rowCount() == 1; }, kStepWaitMs))
        << Lists().toStdString();
    ClickFirstRow("CallProgressListView");
    Picture("came-back");
    const size_t mark = ReceivedCount();
    Run("CallControlReEstablishAction");
    ExpectRequests(mark, {"123 complete queue=SQ call=1001 type=1 to=2102"});
}

// Transfer To Voicemail sends the one talking call to the contact's voicemail box: the preference's
// prefix before the number, blind through the service queue.
TEST_F(WindowTransferActions, TransferToVoicemailPutsThePrefixBeforeTheNumber) {
    ASSERT_NO_FATAL_FAILURE(Start(60000));
    G_DBUserPreferences->VoicemailPrefix = QStringLiteral("*9");
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());
    ASSERT_NO_FATAL_FAILURE(ChooseDirectoryNumber("2102"));
    const size_t mark = ReceivedCount();
    Run("CallControlTransferToVoicemailAction");
    ExpectRequests(mark, {"121 move call=1001 queue=SQ second= device=2001",
                          "223 call op=9 device=2001 call=1001 dial=8100",
                          "94 attach queue=SQ call=1001 Console_ServiceQCallCompleted=",
                          "123 complete queue=SQ call=1001 type=1 to=*92102"});
}

// Start Conference calls the chosen contact's number into a conference with the talking caller.
TEST_F(WindowTransferActions, StartConferenceCallsTheChosenNumberIn) {
    ASSERT_NO_FATAL_FAILURE(Start(60000));
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());
    ASSERT_NO_FATAL_FAILURE(ChooseDirectoryNumber("2101"));
    const size_t mark = ReceivedCount();
    Run("CallControlStartConferenceAction");
    ExpectRequests(mark, {"223 call op=17 device=2001 call=1001 dial=2101"});
    EXPECT_FALSE(Window().Actions().Action("CallControlStartConferenceAction")->isEnabled());
    Picture("conference-started");
}

} // namespace
