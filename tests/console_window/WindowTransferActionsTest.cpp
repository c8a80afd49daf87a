// The transfer actions of the window against ctsim's exchange, run in the test's process so that the
// requests it received can be compared with hand-written lines: a blind transfer to the contact chosen in
// the directory and the retrieve of that last transferred call; a transfer that comes back unanswered and
// is re-established; the transfer to voicemail; the start of a conference, also from the call history;
// hold for a chosen contact; Complete Transfer while the consultation still rings, also past a presence
// warning; the history entry of a completed transfer; camp-on at a busy colleague; re-establish of a paged
// call and of a data item.
// Pictures are saved in test-screens/ (transfer-<name>.png).

#include "AwayContact.h"
#include "CtSimWindowFixture.h"
#include "ReadyOperatorWindow.h"
#include "call_handling/CallRequestLines.h"
#include "call_handling/DialKeyDestination.h"

#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/CallHistoryPanel.h"
#include "console_window/CallPanels.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/WindowTransferActions.h"
#include "core/ServiceRegistry.h"
#include "ct_client/DirectoryRequestRecords.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"
#include "session/calls/XMLMsgPage.h"
#include "session/contacts/ContactRows.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/processing/DownloadedLists.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelXMLConfig.h"
#include "settings/UserHistoryU.h"
#include "support/TestScreens.h"
#include "tools/ctsim/CtSimServer.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <optional>

namespace {

using windowtest::kStepWaitMs;

constexpr uint16_t kTransferCompletion = 123;
constexpr uint16_t kPageMessage = 301;
constexpr uint16_t kAssignCallState = 135;
// The full directory's Bram Holm, who shares 2101 with the demo's Alice Anderson.
const QString kBram = QStringLiteral("CON00001");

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
    // The call requests since the mark, one line each, completions with them; with data, the batches of
    // call data and their deletes too.
    QStringList Requests(size_t mark, bool withData = false) const {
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
            if (withData && (type == requestlines::kDeviceBatch || type == requestlines::kDeleteData))
                lines << requestlines::DescribeRequests({bytes});
            if (withData && type == kPageMessage) {
                const auto r = requestlines::Decode<TPageMessageRecord>(bytes);
                lines << QString("301 page to=%1 group=%2 call=%3 %4")
                             .arg(r.CallText1, r.CallText2)
                             .arg(r.CallIdentifier)
                             .arg(r.Line1);
            }
            if (withData && type == kAssignCallState) {
                const auto r = requestlines::Decode<TAgentCallStateRecord>(bytes);
                lines << QString("135 state call=%1 state=%2").arg(r.CallIdentifier).arg(r.State);
            }
        }
        return lines;
    }
    void ExpectRequests(size_t mark, const QStringList& expected, bool withData = false) {
        platform::pumpUntil([&] { return Requests(mark, withData).size() >= expected.size(); }, kStepWaitMs);
        EXPECT_EQ(Requests(mark, withData).join('\n').toStdString(), expected.join('\n').toStdString());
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
    // Chooses the row of the number in the shown directory tab, as a click would; with a contact, the row
    // of that contact's number (several contacts may share a number).
    void ChooseDirectoryNumber(const QString& number, const QString& contact = QString()) {
        TDirectoryListView* directory = nullptr;
        int row = -1;
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                for (QAbstractItemView* view : Window().findChildren<QAbstractItemView*>()) {
                    auto* list = dynamic_cast<TDirectoryListView*>(view);
                    if (!list || !list->isVisible()) continue;
                    for (int r = 0; r < list->model()->rowCount(); ++r)
                        if (const TPhoneDisplayObject* phone = list->Model().NumberAt(r);
                            phone && phone->Number() == number &&
                            (contact.isEmpty() || (list->Model().ContactAt(r) &&
                                                   list->Model().ContactAt(r)->ContactRef == contact))) {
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
    // The operator calls the number, which answers and hangs up: its entry heads the call history. The
    // call waits until the number's contact is free for the console (reported by the presence server), else
    // the presence warning would stop it.
    void CallAndHangUp(const char* number) {
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return windowtest::CallableWithoutWarning(Window(), QString::fromLatin1(number)); },
            kStepWaitMs));
        QTest::mouseClick(DialBox(), Qt::LeftButton);
        QTest::keyClicks(DialBox(), QString::fromLatin1(number));
        QTest::keyClick(DialBox(), Qt::Key_Return);
        ASSERT_TRUE(
            platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 1; }, kStepWaitMs));
        const QString calls = Ctl({"calls"});
        for (const QString& call : calls.section(": ", 1).split("; ", Qt::SkipEmptyParts))
            Ctl({"hangup", call.section(' ', 0, 0)});
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                return Panels().CurrentCalls().rowCount() == 0 &&
                       Window().CallHistory().Model().rowCount() >= 1;
            },
            kStepWaitMs));
    }
    // The contact of the row chosen in the shown directory tab.
    TCustomContactRepository* ChosenContact() {
        for (QAbstractItemView* view : Window().findChildren<QAbstractItemView*>())
            if (auto* list = dynamic_cast<TDirectoryListView*>(view); list && list->isVisible())
                if (TCustomContactRepository* contact = list->Model().ContactAt(list->SelectedRow()))
                    return contact;
        return nullptr;
    }
    // The number row chosen in the shown directory tab shows a lamp.
    bool ChosenNumberHasLamp() {
        for (QAbstractItemView* view : Window().findChildren<QAbstractItemView*>())
            if (auto* list = dynamic_cast<TDirectoryListView*>(view); list && list->isVisible())
                if (const TPhoneDisplayObject* number = list->Model().NumberAt(list->SelectedRow()))
                    return number->BLFResource() != nullptr;
        return false;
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
    // Called in once the presence server has reported her, else the presence warning stops the call.
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return windowtest::CallableWithoutWarning(Window(), QStringLiteral("2101")); }, kStepWaitMs));
    const size_t mark = ReceivedCount();
    Run("CallControlStartConferenceAction");
    ExpectRequests(mark, {"223 call op=17 device=2001 call=1001 dial=2101"});
    EXPECT_FALSE(Window().Actions().Action("CallControlStartConferenceAction")->isEnabled());
    Picture("conference-started");
}

// A conference of three: Start Conference holds the caller as the conference's lead and calls the chosen
// colleague; once he answers, Conference on his call joins the two, and the operator, the caller and the
// colleague are in one conference.
TEST_F(WindowTransferActions, StartConferenceThenConferenceJoinsTheColleagueAnswered) {
    ASSERT_NO_FATAL_FAILURE(Start(60000));
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());
    ASSERT_NO_FATAL_FAILURE(ChooseDirectoryNumber("2101"));
    // Called in once the presence server has reported her, else the presence warning stops the call.
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return windowtest::CallableWithoutWarning(Window(), QStringLiteral("2101")); }, kStepWaitMs));
    size_t mark = ReceivedCount();
    Run("CallControlStartConferenceAction");
    ExpectRequests(mark, {"223 call op=17 device=2001 call=1001 dial=2101"});
    // The held caller leads the conference to come: its row reads neither held nor talking.
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return Lists() == "queued 0, current [other talking], in progress 0"; }, kStepWaitMs))
        << Lists().toStdString();
    Picture("conference-of-three-1-colleague-answered");

    QAbstractItemView* current = View("CurrentCallList");
    ASSERT_NE(current, nullptr);
    QTest::mouseClick(current->viewport(), Qt::LeftButton, {},
                      current->visualRect(current->model()->index(1, 0)).center());
    // A conference on the way is joined, not completed as a transfer.
    QAction* transfer = Window().Actions().Action("CallControlTransferAction");
    mark = ReceivedCount();
    Run("CallControlConferenceAction");
    EXPECT_FALSE(transfer->isEnabled());
    ExpectRequests(mark, {"223 call op=10 device=2001 call=1002 second=1001"});
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return Lists() == "queued 0, current [other other], in progress 0"; }, kStepWaitMs))
        << Lists().toStdString();
    EXPECT_FALSE(Window().Actions().Action("CallControlConferenceAction")->isEnabled());
    Picture("conference-of-three-2-joined");
}

// Hold with a contact chosen in the directory: the call goes into the service queue saying whom it is
// for, and the calls in progress show it.
TEST_F(WindowTransferActions, HoldTellsWhomTheCallIsForFromTheChosenContact) {
    ASSERT_NO_FATAL_FAILURE(Start(60000));
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());
    ASSERT_NO_FATAL_FAILURE(ChooseDirectoryNumber("2101", kBram));
    const size_t mark = ReceivedCount();
    Run("CallControlHoldAction");
    ExpectRequests(
        mark,
        {"673 batch call=1001 device=2001 Console_DataPacketsLocked=AG0001;Console_DataAddedBy=AG0001;"
         "Console_CallForExt=2101;Console_CallForName=Bram Holm;Console_CallForNoUR=NUM00003;"
         "Console_CallReason=Held",
         "125 delete call=1001 device=2001 label=Console_DataPacketsLocked",
         "121 move call=1001 queue=SQ second= device=2001"},
        true);
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CallProgress().rowCount() == 1; }, kStepWaitMs))
        << Lists().toStdString();
    // The call waits in the service queue with whom it is for, as the server keeps it.
    const TServiceQCall* held = dynamic_cast<const TServiceQCall*>(
        G_ServiceQueueList ? G_ServiceQueueList->ServiceCalls.FindCall(1001) : nullptr);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->CallForExt, "2101");
    EXPECT_EQ(held->CallForNoUR, "NUM00003");
    Picture("held-for-a-contact");
}

// The presence window's tool bar works on the window's own choice: opened for Bram, its Hold tells whom the
// call is for from him, although the directory behind the window has moved on to Farid (2102).
TEST_F(WindowTransferActions, ThePresenceWindowsHoldTellsItsOwnContact) {
    ASSERT_NO_FATAL_FAILURE(Start(60000));
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());
    ASSERT_NO_FATAL_FAILURE(ChooseDirectoryNumber("2101", kBram));
    // His phone's lamp, which the CT server listed at login, is his row's once a status update pass has
    // looked at it: the hold then names the phone's device too.
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            for (QAbstractItemView* view : Window().findChildren<QAbstractItemView*>())
                if (auto* list = dynamic_cast<TDirectoryListView*>(view); list && list->isVisible())
                    for (int row = 0; row < list->model()->rowCount(); ++row)
                        if (const TPhoneDisplayObject* phone = list->Model().NumberAt(row);
                            phone && phone->Number() == "2101" && phone->BLFResource())
                            return true;
            return false;
        },
        kStepWaitMs));
    QAction* open = Window().Actions().Action("ContactsViewAltNosPresenceAction");
    ASSERT_TRUE(platform::pumpUntil([&] { return open->isVisible() && open->isEnabled(); }, kStepWaitMs));
    size_t mark = 0;
    bool clicked = false;
    QTimer::singleShot(0, &Window(), [&] {
        TPresenceSetWarningForm* form = nullptr;
        for (QDialog* dialog : Window().findChildren<QDialog*>())
            if (auto* found = dynamic_cast<TPresenceSetWarningForm*>(dialog)) form = found;
        if (!form) return;
        [&] {
            ASSERT_TRUE(platform::pumpUntil([&] { return form->isVisible(); }, kStepWaitMs));
            // The directory behind the window moves on to Farid.
            for (QAbstractItemView* view : Window().findChildren<QAbstractItemView*>())
                if (auto* list = dynamic_cast<TDirectoryListView*>(view); list && list->isVisible())
                    for (int row = 0; row < list->model()->rowCount(); ++row)
                        if (const TPhoneDisplayObject* phone = list->Model().NumberAt(row);
                            phone && phone->Number() == "2102")
                            list->SelectRow(row);
            QAction* hold = Window().Actions().Action("CallControlHoldAction");
            ASSERT_TRUE(platform::pumpUntil([&] { return hold->isEnabled(); }, kStepWaitMs));
            auto* button =
                qobject_cast<QAbstractButton*>(form->CallControlActionToolBar->widgetForAction(hold));
            ASSERT_NE(button, nullptr);
            mark = ReceivedCount();
            QTest::mouseClick(button, Qt::LeftButton);
            clicked = true;
        }();
        if (form->isVisible()) form->CloseButton->click();
    });
    open->trigger();
    ASSERT_TRUE(clicked);
    ExpectRequests(
        mark,
        {"673 batch call=1001 device=2001 Console_DataPacketsLocked=AG0001;Console_DataAddedBy=AG0001;"
         "Console_CallForExt=2101;Console_CallForName=Bram Holm;Console_CallForNoUR=NUM00003;"
         "Console_CallForDDID=2101;Console_CallReason=Held",
         "125 delete call=1001 device=2001 label=Console_DataPacketsLocked",
         "121 move call=1001 queue=SQ second= device=2001"},
        true);
}

// Complete Transfer while the consulted colleague's phone still rings. The held caller is told where it
// goes; then either the exchange completes the transfer as it stands (the caller rings at the colleague's
// phone), or, where watched calls go through the service queue, the consultation is cleared and the
// caller follows it blind through the service queue.
class WindowRingingTransfer : public WindowTransferActions {
protected:
    // With bySearch the colleague is found by his number in the search edit, and Enter there once more
    // completes the transfer.
    void CompleteWhileRinging(bool toServiceQueue, const QStringList& expected, const QString& calls,
                              bool bySearch = false) {
        ASSERT_NO_FATAL_FAILURE(Start(60000));
        Qelcfg->SendBLFcallstoServiceQueue = toServiceQueue;
        ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
        ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());
        QLineEdit* search = nullptr;
        if (bySearch) {
            G_DBUserPreferences->EnterStartsSearch = true;
            TDirectoryFrame& main = *Window().DirectoryArea().MainFrame();
            for (int32_t n = 1; n <= TDirectoryFrame::kSearchEdits; ++n)
                if (main.SearchLabel(n)->text() == "Number") search = main.SearchEdit(n);
            ASSERT_NE(search, nullptr);
            search->setFocus();
            QTest::keyClicks(search, "2102");
            QTest::keyClick(search, Qt::Key_Return);
            TDirectoryListView& list = main.ListView();
            ASSERT_TRUE(platform::pumpUntil(
                [&] {
                    const TPhoneDisplayObject* number = list.Model().NumberAt(list.SelectedRow());
                    return number && number->Number() == "2102";
                },
                kStepWaitMs));
        }
        ASSERT_NO_FATAL_FAILURE(ChooseDirectoryNumber("2102"));
        Run("CallControlConsultAction");
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Lists() == "queued 0, current [held other], in progress 0"; }, kStepWaitMs))
            << Lists().toStdString();
        QAbstractItemView* current = View("CurrentCallList");
        QTest::mouseClick(current->viewport(), Qt::LeftButton, {},
                          current->visualRect(current->model()->index(1, 0)).center());
        Picture(toServiceQueue ? "ringing-consultation-sq" : "ringing-consultation");
        const size_t mark = ReceivedCount();
        if (bySearch) {
            search->setFocus();
            QTest::keyClick(search, Qt::Key_Return);
        } else {
            Run("CallControlTransferAction");
        }
        ExpectRequests(mark, expected, true);
        ASSERT_TRUE(platform::pumpUntil([&] { return Ctl({"calls"}) == calls; }, kStepWaitMs))
            << Ctl({"calls"}).toStdString();
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 0; }, kStepWaitMs))
            << Lists().toStdString();
    }
    void TearDown() override {
        if (Qelcfg) Qelcfg->SendBLFcallstoServiceQueue = false;
        WindowTransferActions::TearDown();
    }
};

TEST_F(WindowRingingTransfer, TheExchangeCompletesItAndTheCallerRingsTheColleague) {
    CompleteWhileRinging(
        false,
        {"673 batch call=1001 device=2001 Console_DataAddedBy=AG0001;Console_TransferToDisplayExt=2102;"
         "Console_TransferToDialledNumber=2102;-Console_CallForName=;Console_CallReason=Transfer",
         "223 call op=7 device=2001 call=1002 second=1001"},
        "ok 1 calls: 1001 ringing 2102 01632960850");
}

// Enter once more in the search edit that found the ringing colleague completes the transfer, as Enter on
// his row does.
TEST_F(WindowRingingTransfer, EnterAgainInTheSearchEditCompletesIt) {
    CompleteWhileRinging(false,
                         {"673 batch call=1001 device=2001 Console_DataAddedBy=AG0001;"
                          "Console_TransferToDisplayExt=2102;Console_TransferToDialledNumber=2102;"
                          "-Console_CallForName=;Console_CallReason=Transfer",
                          "223 call op=7 device=2001 call=1002 second=1001"},
                         "ok 1 calls: 1001 ringing 2102 01632960850", true);
}

TEST_F(WindowRingingTransfer, ThroughTheServiceQueueTheConsultationIsClearedFirst) {
    CompleteWhileRinging(
        true,
        {"673 batch call=1001 device=2001 Console_DataAddedBy=AG0001;Console_TransferToDisplayExt=2102;"
         "Console_TransferToDialledNumber=2102;-Console_CallForName=;Console_CallReason=Transfer",
         "223 call op=1 device=2001 call=1002"},
        "ok 1 calls: 1001 queued SQ 01632960850");
}

// The operator is warned about the presence of 2102's owner (a status of the console's own, "In a meeting")
// when consulting the number, and goes on from the presence window. Completing the transfer while the
// phone rings, with watched calls sent through the service queue, clears the consultation; the blind
// transfer that follows does not stop at the presence a second time, so the caller reaches the phone.
TEST_F(WindowRingingTransfer, TheBlindTransferAfterTheConsultationIsNotWarnedAgain) {
    ASSERT_NO_FATAL_FAILURE(Start(60000));
    Qelcfg->SendBLFcallstoServiceQueue = true;
    G_DBUserPreferences->PresenceStatusPrompt = true;
    ctsim::TCtSimSession* session = Server->LastSession();
    ASSERT_NE(session, nullptr);
    session->SendKinds(
        QJsonArray{QJsonObject{{"kind", "serviceStatus"}, {"service", "PRESENCE"}, {"status", 1}}}, 0);
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return FSession->Core()->DownloadWiring().DownloadedLists().PresenceStatuses.GetCount() > 0; },
        kStepWaitMs));
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());
    ASSERT_NO_FATAL_FAILURE(ChooseDirectoryNumber("2102"));
    // The status goes to the contact of the chosen row and to the one the dial procedure finds for the
    // number (the demo's own contact of 2102), so that every check of 2102 sees it.
    TCustomContactRepository* chosen = ChosenContact();
    ASSERT_NE(chosen, nullptr);
    const std::optional<TContactSummary> owner = GP_Service<IContactSummaryLookup>().FindNumber("2102");
    ASSERT_TRUE(owner && owner->Contact);
    int key = 900001;
    for (TCustomContactRepository* contact : {chosen, owner->Contact}) {
        session->SendKinds(
            QJsonArray{QJsonObject{{"kind", "configurationChange"},
                                   {"state", "add"},
                                   {"recordKind", "contactStatus"},
                                   {"record", QJsonObject{{"statusKey", QString("CSS%1").arg(key++)},
                                                          {"contactRef", contact->ContactRef},
                                                          {"statusRef", "PST000001"},
                                                          {"ownerType", "USER"},
                                                          {"doNotDisturb", "N"}}}}},
            0);
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return contact->Presence() && contact->Presence()->HasOwnStatusRecord(); }, kStepWaitMs));
    }

    // Consult: the presence window warns, and nothing is dialled.
    size_t mark = ReceivedCount();
    Run("CallControlConsultAction");
    auto* warning = Window().findChild<TPresenceSetWarningForm*>(QStringLiteral("PresenceSetWarningForm"));
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            warning = Window().findChild<TPresenceSetWarningForm*>(QStringLiteral("PresenceSetWarningForm"));
            return warning && warning->isVisible();
        },
        kStepWaitMs));
    EXPECT_EQ(Requests(mark), QStringList());
    Picture("presence-warning");
    EXPECT_TRUE(testsupport::SaveTestScreen(*warning, testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("transfer-presence-warning-window")));
    // The operator goes on from the window's tool bar: it closes and the consultation is made.
    Run("CallControlConsultAction");
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return Lists() == "queued 0, current [held other], in progress 0"; }, kStepWaitMs))
        << Lists().toStdString();
    EXPECT_FALSE(warning->isVisible());
    QAbstractItemView* current = View("CurrentCallList");
    QTest::mouseClick(current->viewport(), Qt::LeftButton, {},
                      current->visualRect(current->model()->index(1, 0)).center());

    mark = ReceivedCount();
    Run("CallControlTransferAction");
    ExpectRequests(mark, windowtest::ExpectedLines("ringing_transfer_past_presence.requests"), true);
    EXPECT_FALSE(warning->isVisible());
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 0; }, kStepWaitMs))
        << Lists().toStdString();
}

// A transfer completed out of the service queue for a call with no recent history entry (the answered
// caller's entry gone with the history cleared while she was talking) gets an entry of its own: the number
// it went to, marked as made at a transfer's completion, with whom the completed call was for.
TEST_F(WindowTransferActions, ACompletedTransferWithoutAnEntryGetsOne) {
    ASSERT_NO_FATAL_FAILURE(Start(60000));
    ASSERT_NO_FATAL_FAILURE(CallAndHangUp("2101"));
    TUserHistory* history = GP_UserHistory();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->CallList != nullptr);
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1002");
    ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return history->CallList->Count() > 0 && history->CallList->GetEntry(0)->IPCID == 1002; },
        kStepWaitMs))
        << "the answered caller has an entry";
    history->ClearHistory();
    history->RefreshCallHistoryListBox();
    const int before = history->CallList->Count();
    ASSERT_NO_FATAL_FAILURE(ChooseDirectoryNumber("2101"));
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return windowtest::CallableWithoutWarning(Window(), QStringLiteral("2101")); }, kStepWaitMs));
    const size_t mark = ReceivedCount();
    Run("BlindTransferAction");
    ExpectRequests(mark, {"121 move call=1002 queue=SQ second= device=2001",
                          "223 call op=9 device=2001 call=1002 dial=8100",
                          "94 attach queue=SQ call=1002 Console_ServiceQCallCompleted=",
                          "123 complete queue=SQ call=1002 type=1 to=2101"});
    // Whom the transfer said the call was for.
    QString forName;
    for (const QString& line : Requests(mark, true))
        if (const auto match = QRegularExpression("Console_CallForName=([^;]*)").match(line);
            match.hasMatch())
            forName = match.captured(1);
    ASSERT_FALSE(forName.isEmpty());
    ASSERT_TRUE(platform::pumpUntil([&] { return history->CallList->Count() == before + 1; }, kStepWaitMs));
    const TCallHistory* entry = history->CallList->GetEntry(0);
    EXPECT_EQ(entry->IPCID, 1002);
    EXPECT_EQ(entry->ExtNumber, "2101");
    EXPECT_EQ(entry->CallType, 2);
    EXPECT_TRUE(entry->InternalCall);
    EXPECT_EQ(entry->TransferType, 2);
    EXPECT_EQ(entry->ContactName, forName);
    // The call's own entry now: a repeated completion updates it and adds none.
    EXPECT_EQ(history->UpdateCall(nullptr, 1002, ICDAC_STATUS_FINISH, 1), 1);
}

// Camp-on: the consulted colleague's phone is busy; Campon camps the caller on there. The caller is told
// where, for whom (the name of the busy phone's lamp: the colleague whose row shows it) and why, the busy
// consultation is cleared, and the caller goes blind through the service queue as
// a camp-on; the busy phone sends it back, to wait in the calls in progress.
TEST_F(WindowTransferActions, CamponAtABusyColleague) {
    ASSERT_NO_FATAL_FAILURE(Start(60000));
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());
    ASSERT_NO_FATAL_FAILURE(ChooseDirectoryNumber("2103"));
    // Dev's row shows the lamp of his phone: the lamp knows whose phone it is.
    ASSERT_TRUE(platform::pumpUntil([&] { return ChosenNumberHasLamp(); }, kStepWaitMs));
    Run("CallControlConsultAction");
    ASSERT_TRUE(platform::pumpUntil([&] { return DialBox()->text() == "Busy"; }, kStepWaitMs))
        << DialBox()->text().toStdString() << " " << Lists().toStdString();
    // The busy consultation is the row the operator acts on.
    QAbstractItemView* current = View("CurrentCallList");
    QTest::mouseClick(current->viewport(), Qt::LeftButton, {},
                      current->visualRect(current->model()->index(1, 0)).center());
    Picture("consultation-busy");
    const size_t mark = ReceivedCount();
    Run("CallControlCamponAction");
    ExpectRequests(
        mark,
        {"673 batch call=1001 device=2001 Console_DataAddedBy=AG0001;Console_TransferToDisplayExt=2103;"
         "Console_TransferToDialledNumber=2103;Console_CallForName=Dev Varga;-Console_CallForDDID=;"
         "Console_CallReason=Campon",
         "223 call op=1 device=2001 call=1002",
         "673 batch call=1001 device=2001 Console_DataAddedBy=AG0001;Console_TransferToDisplayExt=2103;"
         "Console_TransferToDialledNumber=2103;Console_CallForExt=2103;Console_CallForName=Dev Varga;"
         "-Console_CallForEMail=;Console_CallForNoUR=NUM00009;Console_CallForDDID=2103;Console_CallReason="
         "Campon",
         "125 delete call=1001 device=2001 label=Console_ServiceQCallCompleted",
         "121 move call=1001 queue=SQ second= device=2001", "223 call op=9 device=2001 call=1001 dial=8100",
         "94 attach queue=SQ call=1001 Console_ServiceQCallCompleted=",
         "123 complete queue=SQ call=1001 type=2 to=2103"},
        true);
    EXPECT_EQ(Panels().CurrentCalls().rowCount(), 0);
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CallProgress().rowCount() == 1; }, kStepWaitMs))
        << Lists().toStdString();
    EXPECT_EQ(Ctl({"calls"}), "ok 1 calls: 1001 reverted SQ 01632960850");
    Picture("camped-on");
}

// Start Conference on a call history entry calls the entry's number into a conference with the talking
// caller; the entry's menu offers it as the call-control Start Conference is offered.
TEST_F(WindowTransferActions, StartConferenceFromTheCallHistory) {
    ASSERT_NO_FATAL_FAILURE(Start(60000));
    ASSERT_NO_FATAL_FAILURE(CallAndHangUp("2101"));
    TCallHistoryPanel& history = Window().CallHistory();
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1002");
    ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());
    QListView& view = history.View();
    view.setFocus(Qt::OtherFocusReason);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      view.visualRect(history.Model().index(0)).center());
    history.SetCallHistoryMenuStatus();
    QAction* entry = Window().Actions().Action("StartConference_CallHistory_Action");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isVisible());
    const size_t mark = ReceivedCount();
    Run("StartConference_CallHistory_Action");
    ExpectRequests(mark, {"223 call op=17 device=2001 call=1002 dial=2101"});
    Picture("conference-from-history");
}

// Re-establish on a call back on the operator's phone repeats its page: a data item's page goes out again
// to whoever answered it and the item is done with; a call parked for a page is parked for it again.
class WindowReEstablishPage : public WindowTransferActions {
protected:
    // The caller answered from the queue rings at the operator's line before she is connected; with the
    // operator's automatic answer off no answer of hers is still on its way once the test has changed her.
    void Start() {
        ASSERT_NO_FATAL_FAILURE(WindowTransferActions::Start(60000));
        auto& automatic = *G_DBUserPreferences->AutoConnectSettings;
        for (auto* option : {&automatic.DirectCalls, &automatic.ForcedDeliveryCalls, &automatic.QueuedCalls})
            option->SetEnabled(false);
    }
    // The answered caller as the call model keeps it.
    TLocalCall* AnsweredCall() {
        TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
        return extension ? extension->FindCall(1001) : nullptr;
    }
    void ReEstablish() {
        for (QObject* child : Panels().findChildren<QObject*>())
            if (auto* actions = dynamic_cast<TWindowTransferActions*>(child)) {
                actions->ReEstablishAction(Window().Actions().Action("CallControlReEstablishAction"));
                return;
            }
        FAIL() << "no transfer actions";
    }
};

TEST_F(WindowReEstablishPage, ADataItemsPageGoesAgainAndTheItemIsDone) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());
    TLocalCall* call = AnsweredCall();
    ASSERT_NE(call, nullptr);
    call->Instance = ICDAC_INSTANCE_DATA;
    call->PageResponse->SetLine1(QStringLiteral("Visitor at the desk"));
    call->PageResponse->ReplyExtn = QStringLiteral("2101");
    const size_t mark = ReceivedCount();
    ASSERT_NO_FATAL_FAILURE(ReEstablish());
    ExpectRequests(
        mark, {"301 page to=2101 group= call=0 Visitor at the desk", "135 state call=1001 state=3"}, true);
}

TEST_F(WindowReEstablishPage, ACallParkedForAPageIsParkedForItAgain) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
    ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());
    TLocalCall* call = AnsweredCall();
    ASSERT_NE(call, nullptr);
    call->CallReason = QStringLiteral("Page");
    call->PageForExt = QStringLiteral("2101");
    const size_t mark = ReceivedCount();
    ASSERT_NO_FATAL_FAILURE(ReEstablish());
    ExpectRequests(mark,
                   {"125 delete call=1001 device=2001 label=Console_ServiceQCallCompleted",
                    "673 batch call=1001 device=2001 Console_DataAddedBy=AG0001;Console_PageForExt=2101;"
                    "Console_CallReason=Page",
                    "121 move call=1001 queue=SQ second= device=2001",
                    "223 call op=9 device=2001 call=1001 dial=8100"},
                   true);
}

} // namespace
