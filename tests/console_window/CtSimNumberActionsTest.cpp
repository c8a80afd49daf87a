// The call actions that work on a chosen number or a held call, driven through the window against ctsim's
// exchange (run in the test's process, so that the requests it received can be read): Call and Consult to
// the selected directory contact, Consult from the presence window to the contact it shows, Consult from the
// call history's menu, and the notes of a held call (Hold Details). Pictures are saved in
// test-screens/ (numbers-<nn>-<step>.png).

#include "AwayContact.h"
#include "CtSimWindowFixture.h"
#include "call_handling/CallRequestLines.h"
#include "call_handling/DialKey.h"

#include "call_lists/DirectoryListView.h"
#include "console_window/CallHistoryPanel.h"
#include "console_window/CallPanels.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "dialogs/HoldNotesForm.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "session/contacts/ContactRows.h"
#include "settings/DBUserPreferences.h"
#include "support/TestScreens.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QTreeView>

namespace {

using windowtest::kStepWaitMs;

class CtSimNumberActions : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Numbers-Pass-6d02e4");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password, 5000, 600000), password,
                                              {.Size = {1280, 760}, .InProcess = true, .Activate = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        TConsoleCore& core = *FSession->Core();
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return core.LoginDownloadComplete() && Main().ListView().Model().rowCount() > 0; },
            kStepWaitMs));
    }

    TDirectoryFrame& Main() { return *Window().DirectoryArea().MainFrame(); }
    size_t ReceivedCount() const { return Server->LastSession()->Received().size(); }
    // The call and queue-data requests since the mark, one line each.
    QStringList Requests(size_t mark) const {
        const auto& received = Server->LastSession()->Received();
        std::vector<QByteArray> calls;
        for (size_t i = mark; i < received.size(); ++i) {
            const uint16_t type = qFromLittleEndian<uint16_t>(received[i].constData());
            if (type == requestlines::kCallRequest || type == requestlines::kAttachQueuedData)
                calls.push_back(received[i]);
        }
        return requestlines::DescribeRequests(calls);
    }
    void Picture(int step, const char* name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(
            Window(), testsupport::BuildPath(QStringLiteral("test-screens")),
            QStringLiteral("numbers-%1-%2").arg(step, 2, 10, QChar('0')).arg(name)));
    }
    // The contact found by the number (Alice Anderson's 2101 unless told) and selected; the list has the
    // focus.
    void SelectAlice(const char* wanted = "2101") {
        G_DBUserPreferences->EnterStartsSearch = true;
        QLineEdit* edit = nullptr;
        for (int32_t number = 1; number <= TDirectoryFrame::kSearchEdits; ++number)
            if (Main().SearchLabel(number)->text() == "Number") edit = Main().SearchEdit(number);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, wanted);
        QTest::keyClick(edit, Qt::Key_Return);
        TDirectoryListView& list = Main().ListView();
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                const TPhoneDisplayObject* number = list.Model().NumberAt(list.SelectedRow());
                return number && number->Number() == wanted;
            },
            kStepWaitMs))
            << "selected " << list.SelectedRow() << " of " << list.Model().rowCount();
        list.setFocus();
    }
    // The directory's pop-up menu as a right click opens it: the states follow the selection. The
    // action's enabled state while the menu is up.
    bool DirectoryMenuOffers(const char* name) {
        auto* menu = Window().findChild<QMenu*>(QStringLiteral("BLFPopupActionBar"));
        if (!menu) return false;
        menu->popup(Main().ListView().mapToGlobal(QPoint(20, 20)));
        const bool enabled = Window().Actions().Action(name)->isEnabled();
        menu->close();
        Main().ListView().setFocus();
        return enabled;
    }
    // The call history's pop-up menu as a right click opens it: the action's enabled state while it is up.
    bool HistoryMenuOffers(const char* name) {
        auto* menu = Window().findChild<QMenu*>(QStringLiteral("CallHistoryPopupActionBar"));
        if (!menu) return false;
        menu->popup(Window().CallHistory().View().mapToGlobal(QPoint(20, 20)));
        const bool enabled = Window().Actions().Action(name)->isEnabled();
        menu->close();
        return enabled;
    }
    void AnswerCaller(const char* id) {
        ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), QString("ok ") + id);
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        QAbstractItemView* queued = View("CallList");
        const QRect row = queued->visualRect(queued->model()->index(0, 0));
        QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, row.center());
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Lists() == "queued 0, current [talking], in progress 0"; }, kStepWaitMs))
            << Lists().toStdString();
        QAbstractItemView* current = View("CurrentCallList");
        QTest::mouseClick(current->viewport(), Qt::LeftButton, {},
                          current->visualRect(current->model()->index(0, 0)).center());
    }
    void WaitForLists(const char* lists) {
        ASSERT_TRUE(platform::pumpUntil([&] { return Lists() == lists; }, kStepWaitMs))
            << Lists().toStdString() << "\n"
            << Ctl({"calls"}).toStdString();
    }
};

// Alice is chosen in the directory: Call rings her. Then a caller is answered and Consult, with Alice still
// chosen, consults her rather than whom the caller asked for.
TEST_F(CtSimNumberActions, CallAndConsultTheChosenContact) {
    ASSERT_NO_FATAL_FAILURE(SelectAlice());
    ASSERT_TRUE(DirectoryMenuOffers("CallControlCallAction"));
    Window().Actions().Action("CallControlCallAction")->trigger();
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [talking], in progress 0"));
    EXPECT_EQ(G_LastDialledNumber, "2101");
    Picture(1, "called");
    QAbstractItemView* current = View("CurrentCallList");
    QTest::mouseClick(current->viewport(), Qt::LeftButton, {},
                      current->visualRect(current->model()->index(0, 0)).center());
    Window().Actions().Action("CallControlClearAction")->trigger();
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [], in progress 0"));

    ASSERT_NO_FATAL_FAILURE(AnswerCaller("1002"));
    ASSERT_NO_FATAL_FAILURE(SelectAlice());
    EXPECT_FALSE(DirectoryMenuOffers("CallControlCallAction")) << "the operator is on a call";
    ASSERT_TRUE(DirectoryMenuOffers("CallControlConsultAction"));
    Window().Actions().Action("CallControlConsultAction")->trigger();
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [held talking], in progress 0"));
    EXPECT_EQ(G_LastDialledNumber, "2101");
    Picture(2, "consulting");
    for (const char* call : {"1003", "1002"})
        EXPECT_EQ(Ctl({"hangup", call}), "ok");
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [], in progress 0"));
}

// The presence window's tool bar works on the contact the window shows, never on the directory's selection
// behind it: the operator dials Alice (2101, in a meeting) while Farid (2102) is selected in the directory,
// and Consult in the window, with nothing picked in its list, dials Alice.
TEST_F(CtSimNumberActions, ThePresenceWindowConsultsWhomItShows) {
    TCustomContactRepository* alice = windowtest::DemoAlice();
    ASSERT_NE(alice, nullptr);
    ASSERT_NO_FATAL_FAILURE(windowtest::MakeAway(*Server, *FSession->Core(), *alice));
    ASSERT_TRUE(
        platform::pumpUntil([&] { return windowtest::WarnedBeforeCalling(Window(), *alice); }, kStepWaitMs));
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("1001"));
    ASSERT_NO_FATAL_FAILURE(SelectAlice("2102"));
    QAbstractItemView* current = View("CurrentCallList");
    QTest::mouseClick(current->viewport(), Qt::LeftButton, {},
                      current->visualRect(current->model()->index(0, 0)).center());

    QAction* consult = Window().Actions().Action("CallControlConsultAction");
    TWindowPresenceWarning* presence = Window().PresenceWarning();
    ASSERT_NE(presence, nullptr);
    QStringList seen;
    const windowtest::TDriver drive([&] {
        TPresenceSetWarningForm* form = presence->Form();
        if (!form || !form->isVisible() || !form->Prepared() || !seen.isEmpty()) return;
        seen << form->windowTitle().section(' ', 0, 1);
        EXPECT_TRUE(testsupport::SaveTestScreen(*form, testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("numbers-03-presence-window")));
        QWidget* button = form->CallControlActionToolBar->widgetForAction(consult);
        if (!button || !consult->isEnabled()) {
            seen << QStringLiteral("no Consult");
            form->CloseButton->click();
            return;
        }
        QTest::mouseClick(button, Qt::LeftButton);
        seen << QStringLiteral("Consult clicked");
    });
    auto* dialBox = qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
    ASSERT_NE(dialBox, nullptr);
    G_LastDialledNumber.clear();
    QTest::mouseClick(dialBox, Qt::LeftButton);
    QTest::keyClicks(dialBox, "2101");
    QTest::keyClick(dialBox, Qt::Key_Return);
    ASSERT_TRUE(platform::pumpUntil([&] { return seen.size() == 2; }, kStepWaitMs)) << "no presence window";
    EXPECT_EQ(seen.join(", "), "Alice Anderson, Consult clicked");
    // The number goes out once the blind-transfer wait has run out.
    ASSERT_TRUE(platform::pumpUntil([&] { return !G_LastDialledNumber.isEmpty(); }, kStepWaitMs));
    EXPECT_EQ(G_LastDialledNumber, "2101");
    // The caller went on to Alice; whatever is left of the call ends.
    ASSERT_TRUE(
        platform::pumpUntil([&] { return presence->Form() && !presence->Form()->isVisible(); }, kStepWaitMs));
    Ctl({"hangup", "1001"});
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [], in progress 0"));
}

// The call history's Consult: Alice, called before, is consulted from her history entry while a caller is
// in hand; without a selected call in hand the menu does not offer it.
TEST_F(CtSimNumberActions, ConsultFromTheCallHistory) {
    ASSERT_NO_FATAL_FAILURE(SelectAlice());
    ASSERT_TRUE(DirectoryMenuOffers("CallControlCallAction"));
    Window().Actions().Action("CallControlCallAction")->trigger();
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [talking], in progress 0"));
    QAbstractItemView* current = View("CurrentCallList");
    QTest::mouseClick(current->viewport(), Qt::LeftButton, {},
                      current->visualRect(current->model()->index(0, 0)).center());
    Window().Actions().Action("CallControlClearAction")->trigger();
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [], in progress 0"));

    QListView& history = Window().CallHistory().View();
    ASSERT_TRUE(platform::pumpUntil([&] { return history.model()->rowCount() > 0; }, kStepWaitMs));
    QAction* consult = Window().Actions().Action("Consult_CallHistory_Action");
    history.setCurrentIndex(history.model()->index(0, 0));
    EXPECT_FALSE(HistoryMenuOffers("Consult_CallHistory_Action")) << "no call in hand";

    // The entry stays selected: the call taken in hand offers it.
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("1002"));
    ASSERT_TRUE(consult->isVisible());
    ASSERT_TRUE(HistoryMenuOffers("Consult_CallHistory_Action"));
    consult->trigger();
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [held talking], in progress 0"));
    EXPECT_EQ(G_LastDialledNumber, "2101");
    Picture(6, "history-consulting");
    for (const char* call : {"1003", "1002"})
        EXPECT_EQ(Ctl({"hangup", call}), "ok");
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [], in progress 0"));
}

// Hold Details on a held caller: the notes typed go to the call in the service queue.
TEST_F(CtSimNumberActions, HoldDetailsKeepTheNotesOfAHeldCall) {
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("1001"));
    Window().Actions().Action("CallControlHoldAction")->trigger();
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [], in progress 1"));
    QAbstractItemView* progress = View("CallProgressListView");
    QTest::mouseClick(progress->viewport(), Qt::LeftButton, {},
                      progress->visualRect(progress->model()->index(0, 0)).center());
    QAction* details = Window().Actions().Action("HoldDetailsAction");
    ASSERT_TRUE(platform::pumpUntil([&] { return details->isEnabled(); }, kStepWaitMs));

    QStringList shown;
    const windowtest::TDriver driver([&] {
        auto* form = dynamic_cast<THoldForm*>(QApplication::activeModalWidget());
        if (!form || !form->isVisible()) return;
        auto* notes = form->findChild<QPlainTextEdit*>(QStringLiteral("HeldNotes"));
        shown << form->windowTitle() + " [" + notes->toPlainText() + "]";
        notes->setPlainText(QStringLiteral("Call back after 3"));
        testsupport::SaveTestScreen(*form, testsupport::BuildPath(QStringLiteral("test-screens")),
                                    QStringLiteral("numbers-04-hold-details"));
        form->findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
    });
    // The hold's own data may still be on its way: only the notes are read.
    const auto notes = [&](size_t mark) { return Requests(mark).filter("Console_HeldNotes"); };
    size_t mark = ReceivedCount();
    details->trigger();
    ASSERT_TRUE(platform::pumpUntil([&] { return !notes(mark).isEmpty(); }, kStepWaitMs));
    EXPECT_EQ(notes(mark).join('\n').toStdString(),
              "94 attach queue=SQ call=1001 Console_HeldNotes=Call back after 3");

    EXPECT_EQ(shown, QStringList{"Hold Call []"});
    Picture(5, "held-with-notes");
    EXPECT_EQ(Ctl({"hangup", "1001"}), "ok");
    EXPECT_TRUE(
        platform::pumpUntil([&] { return Lists() == "queued 0, current [], in progress 0"; }, kStepWaitMs));
}

} // namespace
