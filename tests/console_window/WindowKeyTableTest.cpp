// The console's keys through the real window against ctsim, with the operator logged in and ready: each
// key of the key table is sent to the control that has the focus (a call list, the directory, the side
// bar, the speed dials, the call history), as the operator's keyboard sends it, and what it did is
// compared with the table: the list that has the focus afterwards, a display choice switched, an editor
// opened, a caption in the dial box, or the call requests ctsim received.

#include "BuildFolders.h"
#include "CtSimWindowFixture.h"
#include "TestSupport.h"
#include "call_handling/CallRequestLines.h"

#include "call_lists/CallHistoryRows.h"
#include "call_lists/SpeedDialListModel.h"
#include "console_window/CallHistoryPanel.h"
#include "console_window/CallPanels.h"
#include "console_window/ContactSideBar.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/ListViewHelper.h"
#include "console_window/NewContactTab.h"
#include "console_window/SpeedDialPanel.h"
#include "core/StringConstants.h"
#include "settings/DBUserPreferences.h"
#include "settings/UserHistoryU.h"
#include "support/TestScreens.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using windowtest::kStepWaitMs;

class WindowKeyTable : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Key-Table-3d82f0");
        // Colleagues answer and stay on the line until the test hangs up.
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password, 5000, 0), password,
                                              {.Size = {1280, 800}, .InProcess = true, .Activate = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        ASSERT_NO_FATAL_FAILURE(Activate());
        ASSERT_TRUE(
            platform::pumpUntil([&] { return Window().SpeedDials().Model().rowCount() > 0; }, kStepWaitMs));
    }

    void Mark() { FMark = Server->LastSession()->Received().size(); }
    // The call requests ctsim received since the mark, one line each.
    QString Lines() const {
        std::vector<QByteArray> found;
        const auto& received = Server->LastSession()->Received();
        for (size_t i = FMark; i < received.size(); ++i)
            if (qFromLittleEndian<uint16_t>(received[i].constData()) == requestlines::kCallRequest)
                found.push_back(received[i]);
        return requestlines::DescribeRequests(found).join('\n');
    }
    qsizetype RequestCount() const { return Lines().isEmpty() ? 0 : Lines().count('\n') + 1; }
    void HangUpAll() {
        const QString calls = Ctl({"calls"});
        for (const QString& call : calls.section(": ", 1).split("; ", Qt::SkipEmptyParts))
            Ctl({"hangup", call.section(' ', 0, 0)});
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 0; }, kStepWaitMs))
            << SimOutput();
    }

    // The widget the operator's keys go to.
    QWidget* Focused() {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus : &Window();
    }
    // Gives the named part (or the widget) the focus, as a click would.
    bool FocusOn(QWidget* widget) {
        if (!widget) return false;
        widget->setFocus(Qt::MouseFocusReason);
        return platform::pumpUntil([&] { return QApplication::focusWidget() == widget; }, kStepWaitMs);
    }
    QWidget* Part(const QString& name) {
        if (QWidget* part = Window().Part(name)) return part;
        return Window().findChild<QWidget*>(name);
    }
    bool FocusInside(const QString& name) {
        QWidget* part = Part(name);
        QWidget* focus = QApplication::focusWidget();
        return part && focus && (focus == part || part->isAncestorOf(focus));
    }
    QAction* Action(const char* name) { return Window().Actions().Action(name); }
    // A key as the keyboard sends it: Ctrl with a letter types its control character.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        if (modifiers == Qt::ControlModifier && key >= Qt::Key_A && key <= Qt::Key_Z) {
            const QString text(QChar(char16_t(key - Qt::Key_A + 1)));
            QTest::sendKeyEvent(QTest::Press, Focused(), key, text, modifiers);
            QTest::sendKeyEvent(QTest::Release, Focused(), key, text, modifiers);
            return;
        }
        QTest::keyClick(Focused(), key, modifiers);
    }
    // The operator's call is up: ctsim has read everything the key sent (one read of the socket takes all
    // the requests written in one key press, before any answer goes back).
    void AwaitCallUp() {
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() >= 1; }, kStepWaitMs))
            << Lines().toStdString() << SimOutput();
    }

    size_t FMark = 0;
    void SelectFirstSpeedDial() {
        QTreeView& view = Window().SpeedDials().View();
        view.setCurrentIndex(view.model()->index(0, 1));
    }
    void Picture(const char* name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(Window(),
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("key-table-") + name));
    }
};

// The function keys and the list keys, each from the focus the table names: the table's result is the list
// that has the focus afterwards or the display choice the key switched.
TEST_F(WindowKeyTable, FunctionKeysMoveTheFocusAndSwitchTheViewsFromEveryList) {
    struct TKeyCase {
        const char* From; // the part that has the focus when the key is pressed
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        const char* FocusAfter; // the part that has the focus afterwards (nullptr: not looked at)
        const char* Toggled;    // the action whose checked state the key switched (nullptr: none)
    };
    const TKeyCase cases[] = {
        {"CallList", Qt::Key_F5, Qt::NoModifier, "CallProgressListView", nullptr},
        {"CurrentCallList", Qt::Key_F6, Qt::NoModifier, "SpeedDialListView", nullptr},
        {"SpeedDialListView", Qt::Key_F7, Qt::NoModifier, "CurrentCallList", nullptr},
        {"CallHistoryList", Qt::Key_F8, Qt::NoModifier, "CallList", nullptr},
        {"CallProgressListView", Qt::Key_F9, Qt::NoModifier, "QueuesListBox", nullptr},
        {"QueuesListBox", Qt::Key_F3, Qt::NoModifier, "PanelDirectories", nullptr},
        // Ctrl+A shows and focuses the call history (the key itself goes on).
        {"CurrentCallList", Qt::Key_A, Qt::ControlModifier, "CallHistoryList", nullptr},
        {"SpeedDialListView", Qt::Key_A, Qt::ControlModifier, "CallHistoryList", nullptr},
        {"CallList", Qt::Key_F5, Qt::ControlModifier, nullptr, "DisplayCamponCallsAction"},
        {"CallHistoryList", Qt::Key_F5, Qt::ShiftModifier, nullptr, "DisplaySerialCallsAction"},
        // F6 and F7 with a modifier do nothing.
        {"CallList", Qt::Key_F7, Qt::ShiftModifier, "CallList", nullptr},
        {"CallList", Qt::Key_F6, Qt::ControlModifier, "CallList", nullptr},
    };
    for (const TKeyCase& c : cases) {
        SCOPED_TRACE(std::string(c.From) + " key " +
                     QKeySequence(c.Key | c.Modifiers).toString().toStdString());
        ASSERT_TRUE(FocusOn(Part(QString::fromLatin1(c.From))));
        const bool before = c.Toggled && Action(c.Toggled)->isChecked();
        Press(c.Key, c.Modifiers);
        if (c.FocusAfter)
            EXPECT_TRUE(platform::pumpUntil([&] { return FocusInside(QString::fromLatin1(c.FocusAfter)); },
                                            kStepWaitMs))
                << "focus on "
                << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                                : std::string("nothing"));
        if (c.Toggled)
            EXPECT_TRUE(
                platform::pumpUntil([&] { return Action(c.Toggled)->isChecked() != before; }, kStepWaitMs));
    }
}

// The directory's keys on the full directory: Ctrl+F3 switches the search filter, Alt+F3 refreshes the
// directory, F11 switches the call-filter display (stored as the operator's choice); F2 on the new
// contact's details opens its selected field for editing.
TEST_F(WindowKeyTable, DirectoryAndSideBarKeysReachTheirFeatures) {
    TDirectoryFrame* main = Window().DirectoryArea().MainFrame();
    ASSERT_NE(main, nullptr);
    Window().DirectoryArea().Pages().setCurrentWidget(main);

    // The search filter as the session offers it where contacts come in the direct way.
    QAction* filter = Action("INTToggleContactsAction");
    filter->setVisible(true);
    filter->setEnabled(true);
    const bool filtered = filter->isChecked();
    ASSERT_TRUE(FocusOn(&main->ListView()));
    QTest::keyClick(Focused(), Qt::Key_F3, Qt::ControlModifier);
    EXPECT_NE(filter->isChecked(), filtered);
    EXPECT_TRUE(FocusInside(QStringLiteral("PanelDirectories")));

    // Alt+F3: Refresh Directory runs.
    QSignalSpy refreshed(Action("RefreshSearchAction"), &QAction::triggered);
    ASSERT_TRUE(FocusOn(&main->ListView()));
    QTest::keyClick(Focused(), Qt::Key_F3, Qt::AltModifier);
    EXPECT_EQ(refreshed.count(), 1);

    // F11 while the operator filters the directory by call: the display switches and the choice is kept.
    G_DBUserPreferences->ToggleCallFilter = true;
    const bool shrunk = G_DBUserPreferences->DirShrink;
    QTest::keyClick(Focused(), Qt::Key_F11);
    EXPECT_NE(G_DBUserPreferences->DirShrink, shrunk);
    EXPECT_EQ(G_DBUserPreferences->DirShrink, Action("INTToggleCallFilterAction")->isChecked());
    Picture(shrunk ? "call-filter-all" : "call-filter-by-call");
    QTest::keyClick(Focused(), Qt::Key_F11);
    EXPECT_EQ(G_DBUserPreferences->DirShrink, shrunk);
    G_DBUserPreferences->ToggleCallFilter = false;

    // F2 on the new contact's details list: its field opens for editing.
    auto* sideBar = Window().findChild<TContactFrame*>(QStringLiteral("ContactSidebarFrameX"));
    ASSERT_NE(sideBar, nullptr);
    sideBar->setEnabled(true);
    sideBar->PageControl().setCurrentWidget(&sideBar->NewContact());
    QTreeWidget& details = sideBar->NewContact().DetailsList();
    ASSERT_GT(details.topLevelItemCount(), 0);
    details.setCurrentItem(details.topLevelItem(0));
    ASSERT_TRUE(FocusOn(&details));
    QTest::keyClick(Focused(), Qt::Key_F2);
    EXPECT_TRUE(sideBar->NewContact().Helper().Editing());
    Picture("sidebar-f2");
    sideBar->NewContact().Helper().EndEdit();
}

// Enter on a speed dial works out the speed dial's states first and then acts once: one call to the
// speed dial's number, also when the call actions were left disabled by another list.
TEST_F(WindowKeyTable, EnterOnASpeedDialCallsItsNumberOnce) {
    SelectFirstSpeedDial();
    ASSERT_NE(Window().SpeedDials().Model().RowAt(0), nullptr);
    QTreeView& view = Window().SpeedDials().View();
    ASSERT_TRUE(FocusOn(&view));
    // Whatever the call actions were left at, the key works their states out for the speed dial.
    Action("CallControlCallAction")->setEnabled(false);
    Mark();
    QTest::keyClick(Focused(), Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(AwaitCallUp());
    EXPECT_EQ(RequestCount(), 1) << Lines().toStdString();
    EXPECT_TRUE(Lines().contains(QStringLiteral("dial=01632960001"))) << Lines().toStdString();
    ASSERT_NO_FATAL_FAILURE(HangUpAll());
}

// Enter on a call history entry: a number without digits says so in the dial box and calls nobody; a
// number with digits is called once.
TEST_F(WindowKeyTable, EnterOnACallHistoryEntryCallsItOrSaysTheDestinationIsInvalid) {
    TCallHistoryPanel& history = Window().CallHistory();
    TCallHistory reception;
    reception.ExtNumber = QStringLiteral("Reception");
    TCallHistory colleague;
    colleague.ExtNumber = QStringLiteral("2101");
    history.Model().AddItem(QString(), &reception);
    history.Model().AddItem(QString(), &colleague);
    ASSERT_EQ(history.Model().rowCount(), 2);
    auto* dialBox = qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
    ASSERT_NE(dialBox, nullptr);

    ASSERT_TRUE(FocusOn(&history.View()));
    history.View().setCurrentIndex(history.Model().index(0));
    Mark();
    QTest::keyClick(Focused(), Qt::Key_Return);
    EXPECT_EQ(dialBox->text(), strINVALID_CAPTION);
    Picture("history-invalid");

    // The entry with digits is called; nothing went out for the one without (its request would be first).
    dialBox->clear();
    ASSERT_TRUE(FocusOn(&history.View()));
    history.View().setCurrentIndex(history.Model().index(1));
    QTest::keyClick(Focused(), Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(AwaitCallUp());
    EXPECT_EQ(RequestCount(), 1) << Lines().toStdString();
    EXPECT_TRUE(Lines().contains(QStringLiteral("dial=2101"))) << Lines().toStdString();
    ASSERT_NO_FATAL_FAILURE(HangUpAll());
}

} // namespace
