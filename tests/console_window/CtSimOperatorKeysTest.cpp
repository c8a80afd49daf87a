// What an operator types and clicks on the demo's exchange, through the window against ctsim (in this
// process, so that the calls it made can be read): a number typed in the dial box is the one Consult and
// Blind Transfer send the call to, also on a call that came back from a colleague who did not answer; a
// directory number stored with blanks is dialled; Enter in the speed dials dials only a selected entry.
// The call park list and the calls in progress take their keys (Shift+Enter parks blind, Enter takes the
// parked call back, Delete re-establishes a recall). Pictures are saved in test-screens/
// (operator-keys-<step>.png).

#include "CtSimWindowFixture.h"

#include "call_handling/DialKey.h"
#include "call_lists/CallListModels.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/CrossTabSearchForm.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/SpeedDialPanel.h"
#include "console_window/WindowContactActions.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "dialogs/ContactDetailsForm.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/contacts/ContactRows.h"
#include "settings/DBUserPreferences.h"
#include "support/TestScreens.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

namespace {

using windowtest::kStepWaitMs;

class CtSimOperatorKeys : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Keys-Pass-7e31c9");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password, 50, 600000), password,
                                              {.Size = {1280, 800}, .InProcess = true, .Activate = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        TConsoleCore& core = *FSession->Core();
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return core.LoginDownloadComplete() && Main().ListView().Model().rowCount() > 0; },
            kStepWaitMs));
    }

    TDirectoryFrame& Main() { return *Window().DirectoryArea().MainFrame(); }
    QLineEdit& DialBox() {
        return *qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
    }
    void Picture(const char* name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("operator-keys-") + name));
    }
    void WaitForLists(const char* lists) {
        ASSERT_TRUE(platform::pumpUntil([&] { return Lists() == lists; }, kStepWaitMs))
            << Lists().toStdString() << "\n"
            << Ctl({"calls"}).toStdString();
    }
    static void ClickRow(QAbstractItemView* view, int row, bool twice) {
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        if (twice) QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
    void ClickTool(const char* action) {
        QAction* a = Window().Actions().Action(action);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(platform::pumpUntil([&] { return a->isEnabled(); }, kStepWaitMs))
            << action << " stays disabled";
        for (QToolBar* bar : Window().findChildren<QToolBar*>()) {
            QWidget* button = bar->widgetForAction(a);
            if (!button || !button->isVisible()) continue;
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
        FAIL() << action << " has no visible button";
    }
    // A caller waits in Sales and is answered by a double click.
    void AnswerCaller(const char* id) {
        ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), QString("ok ") + id);
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        ClickRow(View("CallList"), 0, true);
        ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [talking], in progress 0"));
        ClickRow(View("CurrentCallList"), 0, false);
    }
    // The caller sent blind to 2102, who does not answer, and taken back from the calls in progress.
    void RecalledCaller(const char* id) {
        ASSERT_NO_FATAL_FAILURE(AnswerCaller(id));
        QTest::mouseClick(&DialBox(), Qt::LeftButton);
        QTest::keyClicks(&DialBox(), "2102");
        QTest::keyClick(&DialBox(), Qt::Key_Return, Qt::ShiftModifier);
        ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [], in progress 1"));
        ClickRow(View("CallProgressListView"), 0, false);
        ASSERT_NO_FATAL_FAILURE(ClickTool("CallControlRetrieveAction"));
        ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [talking], in progress 0"));
        ClickRow(View("CurrentCallList"), 0, false);
        TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
        const TLocalCall* call = extension->FindCall(Panels().SelectedCurrentCallID());
        ASSERT_NE(call, nullptr);
        ASSERT_EQ(call->CallForExt, "2102") << "the recall names whom it was for";
    }
    // The far party of each call the exchange has, as ctsimctl lists them.
    QString Calls() { return Ctl({"calls"}); }
};

// On a recalled call (for 2102, who did not answer) the operator types 2101 and clicks Consult, or Blind
// Transfer: the typed number is the destination, not the colleague the call was for.
TEST_F(CtSimOperatorKeys, TheTypedNumberIsWhereConsultAndBlindTransferSendARecalledCall) {
    struct TCase {
        const char* Action;
        const char* CallID;
        const char* Lists; // after the action
    };
    const TCase cases[] = {
        {"CallControlConsultAction", "1001", "queued 0, current [held talking], in progress 0"},
        {"BlindTransferAction", "1003", "queued 0, current [], in progress 0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Action);
        ASSERT_NO_FATAL_FAILURE(RecalledCaller(c.CallID));
        QTest::mouseClick(&DialBox(), Qt::LeftButton);
        QTest::keyClicks(&DialBox(), "2101");
        ASSERT_EQ(DialBox().text(), "2101");
        ClickRow(View("CurrentCallList"), 0, false);
        ASSERT_NO_FATAL_FAILURE(ClickTool(c.Action));
        ASSERT_NO_FATAL_FAILURE(WaitForLists(c.Lists));
        Picture(c.Action);
        // The consultation call, or the caller sent on, reaches 2101 and nothing reaches 2102.
        const auto remote = [&] {
            QStringList numbers;
            const TCallListModel& rows = Panels().CurrentCalls();
            for (int row = 0; row < rows.rowCount(); ++row)
                if (auto* call = dynamic_cast<TLocalCall*>(rows.CallAt(row)))
                    numbers << call->GetRemotePartyInfo()->Number;
            return numbers.join(' ') + " / " + Calls();
        };
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return remote().startsWith("2101") || remote().contains(" 2101 "); }, kStepWaitMs))
            << remote().toStdString();
        EXPECT_FALSE(remote().contains("2102")) << remote().toStdString();
        const QString calls = Calls();
        for (const QString& call : calls.section(": ", 1).split("; ", Qt::SkipEmptyParts))
            Ctl({"hangup", call.section(' ', 0, 0)});
        ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [], in progress 0"));
    }
}

// A directory number as it is stored, with a blank ("01632 900207"), is called from the directory: the
// call connects and no error is shown.
TEST_F(CtSimOperatorKeys, ADirectoryNumberWithBlanksIsCalledAsStored) {
    G_DBUserPreferences->EnterStartsSearch = true;
    QLineEdit* edit = nullptr;
    for (int32_t number = 1; number <= TDirectoryFrame::kSearchEdits; ++number)
        if (Main().SearchLabel(number)->text() == "Number") edit = Main().SearchEdit(number);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClicks(edit, "01632 900207");
    QTest::keyClick(edit, Qt::Key_Return);
    TDirectoryListView& list = Main().ListView();
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            const TPhoneDisplayObject* number = list.Model().NumberAt(list.SelectedRow());
            return number && number->Number() == "01632 900207";
        },
        kStepWaitMs))
        << "selected " << list.SelectedRow() << " of " << list.Model().rowCount();
    list.setFocus();
    QStringList boxes;
    const windowtest::TDriver driver([&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->text();
            box->close();
        }
    });
    QTest::keyClick(&list, Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [talking], in progress 0"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
    EXPECT_EQ(G_LastDialledNumber, "01632 900207");
    Picture("directory-number-with-blanks");
    ClickRow(View("CurrentCallList"), 0, false);
    ASSERT_NO_FATAL_FAILURE(ClickTool("CallControlClearAction"));
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [], in progress 0"));
}

// Enter in the speed dials with no entry selected dials nothing, although a directory contact is
// selected; with an entry selected it dials that entry.
TEST_F(CtSimOperatorKeys, EnterInTheSpeedDialsDialsOnlyASelectedEntry) {
    TDirectoryListView& list = Main().ListView();
    list.setFocus();
    ClickRow(&list, 0, false);
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            const TPhoneDisplayObject* number = list.Model().NumberAt(list.SelectedRow());
            return number && !number->Number().isEmpty();
        },
        kStepWaitMs));
    // The directory's menu, opened and closed, offers Call for the contact.
    auto* menu = Window().findChild<QMenu*>(QStringLiteral("BLFPopupActionBar"));
    ASSERT_NE(menu, nullptr);
    menu->popup(list.mapToGlobal(QPoint(20, 20)));
    menu->close();
    ASSERT_TRUE(Window().Actions().Action("CallControlCallAction")->isEnabled());
    QTreeView& speedDials = Window().SpeedDials().View();
    ASSERT_TRUE(platform::pumpUntil([&] { return speedDials.model()->rowCount() > 0; }, kStepWaitMs));
    speedDials.setFocus();
    speedDials.selectionModel()->clear();
    ASSERT_FALSE(Window().SpeedDials().SelectedEntry());
    QTest::keyClick(&speedDials, Qt::Key_Return);
    // Then an entry is chosen: Enter dials it, and it is the only call made.
    speedDials.setCurrentIndex(speedDials.model()->index(0, 0));
    const QString entry = ReturnNumericOnlyString(Window().SpeedDials().SelectedEntry()->Number());
    QTest::keyClick(&speedDials, Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [talking], in progress 0"));
    EXPECT_EQ(G_LastDialledNumber, entry);
    EXPECT_TRUE(Calls().startsWith("ok 1 calls")) << Calls().toStdString();
    ClickRow(View("CurrentCallList"), 0, false);
    ASSERT_NO_FATAL_FAILURE(ClickTool("CallControlClearAction"));
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [], in progress 0"));
}

// The call park list takes its keys: with a caller in hand and a free park device selected, Shift+Enter
// sends the caller there blind; Enter on the device holding the call takes it back.
TEST_F(CtSimOperatorKeys, KeysReachTheCallParkList) {
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("1001"));
    QAbstractItemView* parks = View("ParkedDevicesList");
    ASSERT_NE(parks, nullptr);
    ASSERT_TRUE(platform::pumpUntil([&] { return parks->model()->rowCount() > 0; }, kStepWaitMs));
    ClickRow(parks, 0, false);
    ASSERT_TRUE(parks->hasFocus());
    QTest::keyClick(parks, Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_TRUE(platform::pumpUntil([&] { return Calls().contains("parked"); }, kStepWaitMs))
        << Calls().toStdString();
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [], in progress 0"));
    Picture("parked-by-shift-enter");
    ClickRow(parks, 0, false);
    // The device shows the call once its lamp says so.
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            ClickRow(parks, 0, false);
            return Panels().RetrievableParkDevice() != nullptr;
        },
        kStepWaitMs));
    QTest::keyClick(parks, Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [talking], in progress 0"));
    ClickRow(View("CurrentCallList"), 0, false);
    ASSERT_NO_FATAL_FAILURE(ClickTool("CallControlClearAction"));
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [], in progress 0"));
}

// The cross-tab window's list takes the console's keys as the directory's list does, on the cross-tab
// window's row and not on the directory's selection behind it: Enter consults the contact while the
// operator talks to a caller and calls the contact otherwise, the window closing as the call is placed; F12
// opens the contact's details; the console's own short cuts (Ctrl+F7, Display Salutation) run there too.
TEST_F(CtSimOperatorKeys, KeysInTheCrossTabWindowActOnItsSelectedContact) {
    enum TResult { Dialled, Details, Toggled };
    struct TCase {
        const char* Name;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        bool Caller; // a caller is answered first
        TResult Result;
        const char* Lists; // after the key, for a number dialled
    };
    const TCase cases[] = {
        {"enter-consults",
         Qt::Key_Return,
         {},
         true,
         Dialled,
         "queued 0, current [held talking], in progress 0"},
        {"enter-calls", Qt::Key_Return, {}, false, Dialled, "queued 0, current [talking], in progress 0"},
        {"f12-details", Qt::Key_F12, {}, false, Details, nullptr},
        {"ctrl-f7-salutation", Qt::Key_F7, Qt::ControlModifier, false, Toggled, nullptr},
    };
    TDirectoryListView& list = Main().ListView();
    TCrossTabSearchForm* crossTab = Window().DirectoryArea().CrossTabForm();
    ASSERT_NE(crossTab, nullptr);
    TDirectoryListView& found = crossTab->ListView();
    const auto columnOf = [](const TDirectoryListView& view, const char* caption) {
        for (int column = 0; column < view.Model().columnCount(); ++column)
            if (view.Model().headerData(column, Qt::Horizontal).toString() == QLatin1String(caption))
                return column;
        return -1;
    };
    const auto text = [&](const TDirectoryListView& view, int row, const char* caption) {
        return view.Model().data(view.Model().index(row, columnOf(view, caption))).toString();
    };
    TWindowContactActions* contacts = nullptr;
    for (QObject* child : Window().findChildren<QObject*>(QStringLiteral("WindowContactActions")))
        if (auto* candidate = dynamic_cast<TWindowContactActions*>(child)) contacts = candidate;
    ASSERT_NE(contacts, nullptr);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Caller) ASSERT_NO_FATAL_FAILURE(AnswerCaller("1001"));
        // A contact of a department with several contacts, selected in the directory; a Ctrl-click on its
        // department opens the cross-tab window on it.
        const int department = columnOf(list, "Department");
        ASSERT_GE(department, 0);
        int row = -1;
        for (int r = 0; r < list.Model().rowCount() && row < 0; ++r) {
            const QString value = text(list, r, "Department");
            int same = 0;
            for (int other = 0; other < list.Model().rowCount(); ++other)
                if (text(list, other, "Department") == value && list.Model().NumberAt(other) &&
                    !list.Model().NumberAt(other)->Number().isEmpty())
                    ++same;
            if (!value.isEmpty() && same >= 2) row = r;
        }
        ASSERT_GE(row, 0);
        list.SelectRow(row);
        const QModelIndex target = list.Model().index(row, department);
        list.scrollTo(target);
        QRect cell;
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                cell = list.visualRect(target);
                return list.isVisible() && !cell.isEmpty() &&
                       list.viewport()->rect().contains(cell.center()) &&
                       list.indexAt(cell.center()) == target;
            },
            kStepWaitMs));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return crossTab->isVisible() && found.Model().rowCount() >= 2; }, kStepWaitMs));
        // A row other than the directory's selection.
        const TPhoneDisplayObject* behind = list.Model().NumberAt(list.SelectedRow());
        ASSERT_NE(behind, nullptr);
        int chosen = -1;
        for (int r = 0; r < found.Model().rowCount() && chosen < 0; ++r)
            if (const TPhoneDisplayObject* number = found.Model().NumberAt(r);
                number && !number->Number().isEmpty() && number->Number() != behind->Number())
                chosen = r;
        ASSERT_GE(chosen, 0);
        const QString number = found.Model().NumberAt(chosen)->Number();
        const QString name = text(found, chosen, "First Name") + ' ' + text(found, chosen, "Last Name");
        found.SelectRow(chosen);
        crossTab->activateWindow();
        found.setFocus();
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return QApplication::activeWindow() == crossTab && found.hasFocus(); }, kStepWaitMs));
        EXPECT_TRUE(testsupport::SaveTestScreen(
            *crossTab, testsupport::BuildPath(QStringLiteral("test-screens")),
            QStringLiteral("operator-keys-cross-tab-before-") + QString::fromLatin1(c.Name)));
        if (c.Result == Toggled) {
            QAction* salutation = Window().Actions().Action("ViewDisplaySalutationAction");
            const bool before = salutation->isChecked();
            QTest::keyClick(&found, c.Key, c.Modifiers);
            EXPECT_NE(salutation->isChecked(), before);
            EXPECT_TRUE(crossTab->isVisible());
            QTest::keyClick(crossTab, Qt::Key_Escape);
            ASSERT_FALSE(crossTab->isVisible());
            continue;
        }
        if (c.Result == Details) {
            QString shown;
            contacts->OnFormShown = [&](TUpdateContactForm& form) {
                QTimer::singleShot(0, &form, [&form, &shown] {
                    shown = form.findChild<QLineEdit*>(QStringLiteral("FirstNameEdit"))->text() + ' ' +
                            form.findChild<QLineEdit*>(QStringLiteral("LastNameEdit"))->text();
                    form.reject();
                });
            };
            QTest::keyClick(&found, c.Key, c.Modifiers);
            contacts->OnFormShown = nullptr;
            EXPECT_EQ(shown, name);
            QTest::keyClick(crossTab, Qt::Key_Escape);
            ASSERT_FALSE(crossTab->isVisible());
            continue;
        }
        QTest::keyClick(&found, c.Key, c.Modifiers);
        ASSERT_NO_FATAL_FAILURE(WaitForLists(c.Lists));
        EXPECT_EQ(G_LastDialledNumber, number);
        EXPECT_FALSE(crossTab->isVisible());
        Picture((std::string("cross-tab-") + c.Name).c_str());
        const QString calls = Calls();
        for (const QString& call : calls.section(": ", 1).split("; ", Qt::SkipEmptyParts))
            Ctl({"hangup", call.section(' ', 0, 0)});
        ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [], in progress 0"));
    }
}

// A transfer nobody answered comes back; Delete on it in the calls in progress sends it to the same
// colleague again.
TEST_F(CtSimOperatorKeys, DeleteReEstablishesARecall) {
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("1001"));
    QTest::mouseClick(&DialBox(), Qt::LeftButton);
    QTest::keyClicks(&DialBox(), "2102");
    QTest::keyClick(&DialBox(), Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [], in progress 1"));
    ASSERT_TRUE(platform::pumpUntil([&] { return Calls().contains("reverted"); }, kStepWaitMs))
        << Calls().toStdString();
    QAbstractItemView* progress = View("CallProgressListView");
    ClickRow(progress, 0, false);
    QAction* reEstablish = Window().Actions().Action("CallControlReEstablishAction");
    ASSERT_TRUE(platform::pumpUntil([&] { return reEstablish->isEnabled(); }, kStepWaitMs));
    QStringList boxes;
    const windowtest::TDriver driver([&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->text();
            box->close();
        }
    });
    QTest::keyClick(progress, Qt::Key_Delete);
    // The exchange rings 2102 again: the call stays in the service queue while it rings there.
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Calls().contains("queued SQ") || !boxes.isEmpty(); }, kStepWaitMs))
        << Calls().toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString() << "\n" << Log();
    Picture("re-established");
    EXPECT_EQ(Ctl({"hangup", "1001"}), "ok");
    ASSERT_NO_FATAL_FAILURE(WaitForLists("queued 0, current [], in progress 0"));
}

} // namespace
