// The call history's menu in the window against ctsim's demo: a call to a colleague leaves an entry; the
// entry actions are offered as the operator's calls allow (compared with hand-written tables, with no call
// and with a talking call); Contact Details opens the colleague's contact, Send SMS the SMS dialog for the
// entry's number, Add to Serial Call the serial call dialog holding it, Blind Transfer sends the talking
// caller to the colleague and Consult calls the colleague with the caller held. Send SMS with the focus on
// the speed dial list takes the speed dial's number. Pictures: test-screens/history-menu-*.png.

#include "AwayContact.h"
#include "CtSimWindowFixture.h"

#include "console_window/CallHistoryPanel.h"
#include "console_window/SpeedDialPanel.h"
#include "console_window/WindowContactActions.h"
#include "core/gui/ColWidthChangeListBox.h"
#include "dialogs/ContactDetailsForm.h"
#include "dialogs/SMSForm.h"
#include "dialogs/SerialCallForm.h"
#include "support/TestScreens.h"

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <map>

namespace {

using windowtest::kStepWaitMs;

constexpr const char* kEntryActions[] = {"Call_CallHistory_Action",
                                         "Consult_CallHistory_Action",
                                         "BlindTransfer_CallHistory_Action",
                                         "StartConference_CallHistory_Action",
                                         "SendSMS_CallHistory_Action",
                                         "SerialCall_CallHistory_Action",
                                         "ContactProperties_CallHistory_Action",
                                         "ClearHistoryAction"};

class CallHistoryMenuWindow : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        CtSimWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("History-Pass-71c0d4");
        // Colleagues answer and stay on the line.
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password, 5000, 0), password,
                                              {.Size = QSize(1280, 800)}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    }

    TCallHistoryPanel& History() { return Window().CallHistory(); }
    QAction* Action(const char* name) { return Window().Actions().Action(QString::fromLatin1(name)); }

    // The entry actions enabled now, as the menu works them out when it opens.
    QStringList EnabledEntryActions() {
        auto* menu = Window().findChild<QMenu*>(QStringLiteral("CallHistoryPopupActionBar"));
        EXPECT_NE(menu, nullptr);
        if (menu) emit menu->aboutToShow();
        QStringList enabled;
        for (const char* name : kEntryActions)
            if (Action(name)->isVisible() && Action(name)->isEnabled()) enabled << name;
        return enabled;
    }
    void AnswerCaller(const char* number, const char* name) {
        ASSERT_TRUE(Ctl({"call", "Sales", number, name}).startsWith("ok")) << SimOutput();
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
    void HangUpAll() {
        const QString calls = Ctl({"calls"});
        for (const QString& call : calls.section(": ", 1).split("; ", Qt::SkipEmptyParts))
            Ctl({"hangup", call.section(' ', 0, 0)});
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 0; }, kStepWaitMs))
            << SimOutput();
    }
    void SelectEntry(int row) {
        QListView& view = History().View();
        view.setFocus(Qt::OtherFocusReason);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          view.visualRect(History().Model().index(row)).center());
        ASSERT_TRUE(History().SelectedRow() != nullptr);
    }
    // Runs the action and hands the modal dialog of type T it opens to look (then cancelled).
    template <class T> void WithDialog(const char* action, const std::function<void(T&)>& look) {
        bool seen = false;
        const windowtest::TDriver driver([&] {
            auto* form = dynamic_cast<T*>(QApplication::activeModalWidget());
            if (!form || !form->isVisible() || seen) return;
            seen = true;
            look(*form);
            form->reject();
        });
        ASSERT_TRUE(Action(action)->isEnabled()) << action;
        Action(action)->trigger();
        ASSERT_TRUE(
            platform::pumpUntil([&] { return seen && !QApplication::activeModalWidget(); }, kStepWaitMs))
            << action;
    }
    void Picture(const char* name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("history-menu-") + name));
    }
};

TEST_F(CallHistoryMenuWindow, EntryActionsFollowTheCallsAndHandTheEntryOn) {
    // 1. The operator calls Alice (2101), who answers and hangs up: her entry heads the history. Until the
    // presence server has reported her, the presence warning stops calls to her, as it should.
    ASSERT_TRUE(platform::pumpUntil([&] { return windowtest::CallableWithoutWarning(Window(), "2101"); },
                                    kStepWaitMs));
    auto* box = qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClicks(box, QStringLiteral("2101"));
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 1; }, kStepWaitMs))
        << SimOutput();
    ASSERT_NO_FATAL_FAILURE(HangUpAll());
    ASSERT_TRUE(platform::pumpUntil([&] { return History().Model().rowCount() >= 1; }, kStepWaitMs));
    ASSERT_EQ(History().Model().RowAt(0)->Number, "2101");
    // The console's list box, in one column of rows measured one by one.
    auto* list = dynamic_cast<TColWidthChangeListBox*>(&History().View());
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->MultiColumns());
    EXPECT_EQ(list->Columns(), 1);
    ASSERT_NO_FATAL_FAILURE(SelectEntry(0));
    // The hint over the entry is its text.
    EXPECT_TRUE(
        History().Model().data(History().Model().index(0), Qt::ToolTipRole).toString().contains("2101"));

    // 2. Without a call the entry can be called, messaged and looked up; nothing goes on to it.
    EXPECT_EQ(EnabledEntryActions(),
              (QStringList{"Call_CallHistory_Action", "SendSMS_CallHistory_Action",
                           "ContactProperties_CallHistory_Action", "ClearHistoryAction"}));
    // Whatever an action was left at, opening the menu works it out again.
    for (const char* name : kEntryActions)
        Action(name)->setEnabled(false);
    EXPECT_EQ(EnabledEntryActions(),
              (QStringList{"Call_CallHistory_Action", "SendSMS_CallHistory_Action",
                           "ContactProperties_CallHistory_Action", "ClearHistoryAction"}));

    // Contact Details opens Alice's contact on its details page.
    QString firstName;
    TWindowContactActions* contacts = nullptr;
    for (QObject* child : Window().findChildren<QObject*>(QStringLiteral("WindowContactActions")))
        if (auto* found = dynamic_cast<TWindowContactActions*>(child)) contacts = found;
    ASSERT_NE(contacts, nullptr);
    contacts->OnFormShown = [&](TUpdateContactForm& form) {
        QTimer::singleShot(0, &form, [&form, &firstName] {
            firstName = form.findChild<QLineEdit*>(QStringLiteral("FirstNameEdit"))->text();
            form.reject();
        });
    };
    Action("ContactProperties_CallHistory_Action")->trigger();
    contacts->OnFormShown = nullptr;
    EXPECT_EQ(firstName, "Alice");

    // Send SMS: the dialog for the entry's number. (The form took the focus: leaving the list cleared its
    // selection.)
    ASSERT_NO_FATAL_FAILURE(SelectEntry(0));
    History().SetCallHistoryMenuStatus();
    ASSERT_NO_FATAL_FAILURE(WithDialog<TSMSForm>("SendSMS_CallHistory_Action", [&](TSMSForm& form) {
        EXPECT_EQ(form.RecipEdit()->text(), "2101");
        testsupport::SaveTestScreen(form, testsupport::BuildPath(QStringLiteral("test-screens")),
                                    QStringLiteral("history-menu-sms"));
    }));

    // Send SMS with the focus on a speed dial: the speed dial's number.
    QTreeView& speedDials = Window().SpeedDials().View();
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Window().SpeedDials().Model().rowCount() == 2; }, kStepWaitMs));
    for (int row = 0; row < Window().SpeedDials().Model().rowCount(); ++row) {
        const TSpeedDialRow* entry = Window().SpeedDials().Model().RowAt(row);
        if (entry->Name == "Facilities") {
            ASSERT_TRUE(Window().SpeedDials().SelectReference(entry->Reference));
        }
    }
    // The dialogs took the activation; the window has it back before the list takes the focus.
    ASSERT_NO_FATAL_FAILURE(Activate());
    speedDials.setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(platform::pumpUntil([&] { return Action("SendSMSAction")->isEnabled(); }, kStepWaitMs));
    ASSERT_NO_FATAL_FAILURE(WithDialog<TSMSForm>(
        "SendSMSAction", [&](TSMSForm& form) { EXPECT_EQ(form.RecipEdit()->text(), "01632960002"); }));

    // 3. Bob is answered and talking: the entry is no longer called but the call goes on to it.
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960851", "Bob"));
    ASSERT_NO_FATAL_FAILURE(SelectEntry(0));
    ASSERT_TRUE(platform::pumpUntil([&] { return Action("SerialCallAction")->isEnabled(); }, kStepWaitMs));
    EXPECT_EQ(EnabledEntryActions(),
              (QStringList{"Consult_CallHistory_Action", "BlindTransfer_CallHistory_Action",
                           "StartConference_CallHistory_Action", "SendSMS_CallHistory_Action",
                           "SerialCall_CallHistory_Action", "ContactProperties_CallHistory_Action",
                           "ClearHistoryAction"}));
    Picture("01-talking");

    // Add to Serial Call: the dialog lists the entry's number.
    ASSERT_NO_FATAL_FAILURE(
        WithDialog<TSerialCallForm>("SerialCall_CallHistory_Action", [&](TSerialCallForm& form) {
            auto* list = form.findChild<QTreeWidget*>();
            ASSERT_NE(list, nullptr);
            ASSERT_GE(list->topLevelItemCount(), 1);
            EXPECT_EQ(list->topLevelItem(0)->text(0), "2101");
        }));

    // Blind Transfer: Bob goes to Alice's phone and leaves the operator (once the presence server has
    // reported her: until then the presence warning stops the transfer, as it should).
    ASSERT_TRUE(platform::pumpUntil([&] { return windowtest::CallableWithoutWarning(Window(), "2101"); },
                                    kStepWaitMs));
    SelectEntry(0);
    Action("BlindTransfer_CallHistory_Action")->trigger();
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 0; }, kStepWaitMs))
        << Lists().toStdString() << SimOutput();
    // The exchange completes the transfer from its service queue after the call has left the operator.
    EXPECT_TRUE(platform::pumpUntil([&] { return Ctl({"calls"}).contains("2101"); }, kStepWaitMs))
        << Ctl({"calls"}).toStdString();
    ASSERT_NO_FATAL_FAILURE(HangUpAll());

    // 4. Carol is answered; Consult calls Alice with Carol held.
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960852", "Carol"));
    ASSERT_NO_FATAL_FAILURE(SelectEntry(0));
    ASSERT_TRUE(EnabledEntryActions().contains("Consult_CallHistory_Action"));
    Action("Consult_CallHistory_Action")->trigger();
    ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 2; }, kStepWaitMs))
        << Lists().toStdString() << SimOutput();
    EXPECT_TRUE(Lists().contains("held")) << Lists().toStdString();
    Picture("02-consulting");
    ASSERT_NO_FATAL_FAILURE(HangUpAll());
}

} // namespace
