// The console's keys from every place the operator's focus can be, through the window (offscreen, active)
// against ctsim's demo exchange in the test's process: the call lists, the directory's list and its search
// edit, the contact side bar, the speed dials, the call history, the presence window's list and the
// cross-tab window's list. The console's call keys act from all of them; the keys whose meaning depends on
// the focus (F12, the search edit's arrows) do what that focus asks. Each row names the focus, the key and
// what it must do: the window that opens (closed again unused), or what the operator sees change; no call
// request goes out for a window closed unused. Pictures are saved in test-screens/ (key-focus-<row>.png).

#include "CtSimWindowFixture.h"
#include "call_handling/CallRequestLines.h"

#include "call_lists/CallHistoryRows.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/CallHistoryPanel.h"
#include "console_window/ContactSideBar.h"
#include "console_window/CrossTabSearchForm.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/SpeedDialPanel.h"
#include "console_window/WindowPresenceWarning.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "session/contacts/ContactRows.h"
#include "settings/DBUserPreferences.h"
#include "settings/UserHistoryU.h"
#include "support/TestScreens.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using windowtest::kStepWaitMs;

// Where the operator's focus is when the key is pressed.
enum TFocus : uint8_t {
    fQueuedCalls,
    fCurrentCalls,
    fHeldCalls,
    fParkDevices,
    fSpeedDials,
    fHistory,
    fDirectory,
    fSearchEdit,
    fSideBar,
    fPresence,
    fCrossTab,
};
const char* FocusName(TFocus focus) {
    static constexpr const char* kNames[] = {"queued-calls", "current-calls", "held-calls", "park-devices",
                                             "speed-dials",  "history",       "directory",  "search-edit",
                                             "side-bar",     "presence",      "cross-tab"};
    return kNames[focus];
}

class CtSimKeyTableByFocus : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Key-Focus-5a17c3");
        // Colleagues answer and stay on the line until the test hangs up.
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password, 5000, 0), password,
                                              {.Size = {1280, 800}, .InProcess = true, .Activate = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        ASSERT_NO_FATAL_FAILURE(Activate());
        // No presence warning before a call goes to a colleague who is away or on the phone: the keys here
        // act on the demo's colleagues, whose presence the console now watches (the warning has tests of
        // its own).
        G_DBUserPreferences->PresenceStatusPrompt = false;
        TConsoleCore& core = *FSession->Core();
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return core.LoginDownloadComplete() && Main().ListView().Model().rowCount() > 1; },
            kStepWaitMs));
        ASSERT_TRUE(
            platform::pumpUntil([&] { return Window().SpeedDials().Model().rowCount() > 0; }, kStepWaitMs));
        SideBar = dynamic_cast<TContactFrame*>(Window().findChild<QWidget*>("ContactSidebarFrameX"));
        ASSERT_NE(SideBar, nullptr);
        // A history entry of a directory contact, and one selected directory row the side bar shows.
        Main().ListView().SelectRow(0);
        const TCustomContactRepository* contact = Main().ListView().Model().ContactAt(0);
        ASSERT_NE(contact, nullptr);
        FEntry.ExtNumber = QStringLiteral("2101");
        FEntry.ContactRef = contact->ContactRef;
        Window().CallHistory().Model().AddItem(QString(), &FEntry);
    }

    TDirectoryFrame& Main() { return *Window().DirectoryArea().MainFrame(); }
    void Mark() { FMark = Server->LastSession()->Received().size(); }
    // The call requests ctsim received since the mark, one line each.
    QStringList Requests() const {
        std::vector<QByteArray> found;
        const auto& received = Server->LastSession()->Received();
        for (size_t i = FMark; i < received.size(); ++i) {
            const uint16_t type = qFromLittleEndian<uint16_t>(received[i].constData());
            for (uint16_t wanted :
                 {requestlines::kCallRequest, requestlines::kAcceptQueueCall, requestlines::kMoveCall,
                  requestlines::kDeviceBatch, requestlines::kDeleteData, requestlines::kAttachQueuedData})
                if (type == wanted) found.push_back(received[i]);
        }
        return requestlines::DescribeRequests(found);
    }
    static QWidget* Focused() { return QApplication::focusWidget(); }
    static bool FocusOn(QWidget& widget) {
        if (QWidget* top = widget.window(); QApplication::activeWindow() != top) top->activateWindow();
        widget.setFocus(Qt::MouseFocusReason);
        return platform::pumpUntil(
            [&] { return QApplication::activeWindow() == widget.window() && Focused() == &widget; },
            kStepWaitMs);
    }
    static void SelectFirst(QAbstractItemView& view) {
        if (view.model() && view.model()->rowCount() > 0 && !view.currentIndex().isValid())
            view.setCurrentIndex(view.model()->index(0, 0));
    }
    // The focus the row names, with a row selected where the list has one (the presence and cross-tab
    // windows are up by then).
    bool GiveFocus(TFocus focus) {
        switch (focus) {
        case fQueuedCalls:
            return FocusOn(*View("CallList"));
        case fCurrentCalls:
            SelectFirst(*View("CurrentCallList"));
            return FocusOn(*View("CurrentCallList"));
        case fHeldCalls:
            return FocusOn(*View("CallProgressListView"));
        case fParkDevices:
            return FocusOn(*View("ParkedDevicesList"));
        case fSpeedDials:
            SelectFirst(Window().SpeedDials().View());
            return FocusOn(Window().SpeedDials().View());
        case fHistory:
            SelectFirst(Window().CallHistory().View());
            return FocusOn(Window().CallHistory().View());
        case fDirectory:
            if (Main().ListView().SelectedRow() < 0) Main().ListView().SelectRow(0);
            return FocusOn(Main().ListView());
        case fSearchEdit:
            return FocusOn(*Main().SearchEdit(1));
        case fSideBar: {
            QTreeWidget& details = SideBar->DetailsList();
            if (details.topLevelItemCount() == 0) return false;
            details.setCurrentItem(details.topLevelItem(0));
            return FocusOn(details);
        }
        case fPresence:
            return Presence && FocusOn(Presence->AltNumbersFrame->DirectoryListView());
        case fCrossTab: {
            TCrossTabSearchForm* crossTab = Window().DirectoryArea().CrossTabForm();
            if (!crossTab || !crossTab->isVisible()) return false;
            SelectFirst(crossTab->ListView());
            return FocusOn(crossTab->ListView());
        }
        }
        return false;
    }

    // A key as the keyboard sends it: Ctrl with a letter types its control character.
    static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        if (modifiers == Qt::ControlModifier && key >= Qt::Key_A && key <= Qt::Key_Z) {
            const QString text(QChar(char16_t(key - Qt::Key_A + 1)));
            QTest::sendKeyEvent(QTest::Press, Focused(), key, text, modifiers);
            QTest::sendKeyEvent(QTest::Release, Focused(), key, text, modifiers);
            return;
        }
        QTest::keyClick(Focused(), key, modifiers);
    }

    struct TKeyRow {
        TFocus Focus;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        // The start of the title of the window the key opens; empty: none opens.
        const char* Opens;
    };
    // The key pressed in the row's focus: the window it opens is closed unused, and nothing else opens.
    void PressAndCompare(const TKeyRow& row) {
        SCOPED_TRACE(std::string(FocusName(row.Focus)) + " key " +
                     QKeySequence(row.Key | row.Modifiers).toString().toStdString());
        ASSERT_TRUE(GiveFocus(row.Focus))
            << "focus on " << (Focused() ? Focused()->objectName().toStdString() : "nothing");
        QWidget* host = QApplication::activeModalWidget();
        QStringList opened;
        Mark();
        {
            const windowtest::TDriver driver([&] {
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal || modal == host || modal == Window().DirectoryArea().CrossTabForm()) return;
                opened << modal->windowTitle();
                EXPECT_TRUE(testsupport::SaveTestScreen(
                    *modal, testsupport::BuildPath(QStringLiteral("test-screens")),
                    QStringLiteral("key-focus-%1-%2")
                        .arg(QLatin1String(FocusName(row.Focus)),
                             QKeySequence(row.Key | row.Modifiers).toString().replace('+', '-'))));
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            });
            Press(row.Key, row.Modifiers);
            if (*row.Opens)
                EXPECT_TRUE(platform::pumpUntil([&] { return !opened.isEmpty(); }, kStepWaitMs));
            else
                QTest::qWait(0);
        }
        if (*row.Opens) {
            ASSERT_EQ(opened.size(), 1) << opened.join(" | ").toStdString();
            EXPECT_TRUE(opened.first().startsWith(QLatin1String(row.Opens))) << opened.first().toStdString();
        } else {
            EXPECT_TRUE(opened.isEmpty()) << opened.join(" | ").toStdString();
        }
        EXPECT_TRUE(Requests().isEmpty()) << Requests().join('\n').toStdString();
    }

    // Opens the presence window on the selected directory contact (F2), runs the steps in it and closes it.
    void InPresenceWindow(const std::function<void()>& steps) {
        auto* hook = dynamic_cast<TWindowPresenceWarning*>(
            Window().findChild<QObject*>(QStringLiteral("WindowPresenceWarning")));
        ASSERT_NE(hook, nullptr);
        // The focus first: the steps queued before would run in its wait, before the window was asked for.
        ASSERT_TRUE(GiveFocus(fDirectory));
        bool ran = false;
        bool done = false;
        QTimer::singleShot(0, &Window(), [&] {
            const bool up = platform::pumpUntil(
                [&] {
                    Presence = hook->Form();
                    return Presence && Presence->isVisible() &&
                           Presence->AltNumbersFrame->Model().rowCount() > 0;
                },
                kStepWaitMs);
            if (up) {
                ran = true;
                steps();
            }
            if (Presence && Presence->isVisible()) Presence->CloseButton->click();
            Presence = nullptr;
            done = true;
        });
        Press(Qt::Key_F2, Qt::NoModifier);
        platform::pumpUntil([&] { return done; }, 2 * kStepWaitMs);
        EXPECT_TRUE(ran) << "the presence window did not open with alternate numbers";
    }

    // Opens the cross-tab window on the selected directory contact's department.
    void OpenCrossTab() {
        TDirectoryListView& list = Main().ListView();
        TDisplayColumn* department = nullptr;
        for (int column = 0; column < list.Model().columnCount(); ++column)
            if (list.Model().headerData(column, Qt::Horizontal).toString() == QLatin1String("Department"))
                department = list.Model().Columns()[size_t(column)].Line1;
        ASSERT_NE(department, nullptr);
        department->Indexed = true;
        Window().DirectoryArea().PerformCrossTab(&Main(), department, false);
        TCrossTabSearchForm* crossTab = Window().DirectoryArea().CrossTabForm();
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return crossTab->isVisible() && crossTab->ListView().Model().rowCount() > 0; },
            kStepWaitMs));
    }
    void CloseCrossTab() {
        TCrossTabSearchForm* crossTab = Window().DirectoryArea().CrossTabForm();
        if (crossTab && crossTab->isVisible()) crossTab->reject();
        ASSERT_NO_FATAL_FAILURE(Activate());
    }

    // A caller waiting in Sales answered from the keyboard; the call stays selected in the current calls.
    void AnswerCaller(const char* id) { ASSERT_NO_FATAL_FAILURE(AnswerCaller(QString::fromLatin1(id))); }
    void AnswerCaller(const QString& id) {
        ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), QStringLiteral("ok ") + id);
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        ASSERT_TRUE(FocusOn(*View("CallList")));
        QTest::keyClick(Focused(), Qt::Key_F8);
        QTest::keyClick(Focused(), Qt::Key_Return);
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Lists() == "queued 0, current [talking], in progress 0"; }, kStepWaitMs))
            << Lists().toStdString();
    }

    TContactFrame* SideBar = nullptr;
    TPresenceSetWarningForm* Presence = nullptr;
    TCallHistory FEntry;
    size_t FMark = 0;
};

// With a caller talking, the call keys that ask for notes open their window from wherever the focus is,
// in the main window and in the presence and cross-tab windows (the console's keys there too).
TEST_F(CtSimKeyTableByFocus, CallKeysOpenTheirWindowFromEveryFocus) {
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("1001"));
    struct TKey {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        const char* Opens;
        bool SystemKey; // pressed with Alt: the main window's alone
    };
    const TKey keys[] = {
        {Qt::Key_PageUp, Qt::NoModifier, "Hold Call", false},
        {Qt::Key_Home, Qt::ShiftModifier, "Park Call", false},
        {Qt::Key_P, Qt::AltModifier, "Internal Page", true},
    };
    const TFocus mainWindow[] = {fQueuedCalls, fCurrentCalls, fHeldCalls, fParkDevices,
                                 fSpeedDials,  fHistory,      fDirectory, fSideBar};
    for (const TKey& key : keys)
        for (TFocus focus : mainWindow) {
            // Home, End and the numeric-pad plus in the side bar's lists and edits are theirs.
            const bool sideBarKeeps = focus == fSideBar && key.Key == Qt::Key_Home;
            ASSERT_NO_FATAL_FAILURE(
                PressAndCompare({focus, key.Key, key.Modifiers, sideBarKeeps ? "" : key.Opens}));
        }
    // Going on with a call from the presence window closes it: each key gets the window afresh.
    for (const TKey& key : keys)
        if (!key.SystemKey)
            ASSERT_NO_FATAL_FAILURE(InPresenceWindow([&] {
                PressAndCompare({fPresence, key.Key, key.Modifiers, key.Opens});
            }));
    ASSERT_NO_FATAL_FAILURE(OpenCrossTab());
    for (const TKey& key : keys)
        if (!key.SystemKey)
            ASSERT_NO_FATAL_FAILURE(PressAndCompare({fCrossTab, key.Key, key.Modifiers, key.Opens}));
    ASSERT_NO_FATAL_FAILURE(CloseCrossTab());
    EXPECT_EQ(Lists(), "queued 0, current [talking], in progress 0");
    EXPECT_EQ(Ctl({"hangup", "1001"}), "ok");
    EXPECT_TRUE(
        platform::pumpUntil([&] { return Lists() == "queued 0, current [], in progress 0"; }, kStepWaitMs));
}

// Without a call: F12 opens the contact details of what the focus is on (the directory's contact from the
// directory and its search edit, the history entry's contact from the history, the selection elsewhere);
// F2 away from the side bar's new contact shows the contact's alternate numbers with their presence; Ctrl+S
// writes an SMS, Ctrl+Shift+S does not.
TEST_F(CtSimKeyTableByFocus, KeysWithoutACallOpenTheWindowOfTheFocus) {
    const TKeyRow rows[] = {
        {fDirectory, Qt::Key_F12, Qt::NoModifier, "Contact Details"},
        {fSearchEdit, Qt::Key_F12, Qt::NoModifier, "Contact Details"},
        {fHistory, Qt::Key_F12, Qt::NoModifier, "Contact Details"},
        {fSpeedDials, Qt::Key_F12, Qt::NoModifier, "Contact Details"},
        {fSideBar, Qt::Key_F12, Qt::NoModifier, "Contact Details"},
        {fCurrentCalls, Qt::Key_F12, Qt::NoModifier, "Contact Details"},
        {fDirectory, Qt::Key_F2, Qt::NoModifier, "Alternate Numbers For"},
        {fSearchEdit, Qt::Key_F2, Qt::NoModifier, "Alternate Numbers For"},
        {fDirectory, Qt::Key_S, Qt::ControlModifier, "Send SMS"},
        {fSpeedDials, Qt::Key_S, Qt::ControlModifier, "Send SMS"},
        {fDirectory, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, ""},
    };
    for (const TKeyRow& row : rows)
        ASSERT_NO_FATAL_FAILURE(PressAndCompare(row));
}

// With a caller talking, the keys that act on calls send their requests from each focus: Home parks it
// (to the park device), Page Down holds it (in the service queue), Shift with the numeric-pad plus holds
// it and answers the next queued caller, Shift+Enter on the queued calls holds it and answers the selected
// caller; with no call up, the numeric-pad plus answers the next queued caller. Each row names the request
// that does it (%1 the talking caller, %2 the queued one) and the lists afterwards.
TEST_F(CtSimKeyTableByFocus, CallKeysSendTheirRequestsFromEveryFocus) {
    const char* park = "223 call op=9 device=2001 call=%1 dial=7001";
    const char* hold = "223 call op=9 device=2001 call=%1 dial=8100";
    const char* answer = "98 accept queue=Q1 call=%2";
    struct TCallRow {
        TFocus Focus;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        bool Talking; // a caller is answered first
        bool Queued;  // a caller waits in the queue
        const char* Request;
        const char* Lists; // afterwards
    };
    const TCallRow rows[] = {
        {fDirectory, Qt::Key_Home, Qt::NoModifier, true, false, park, "queued 0, current [], in progress 0"},
        {fHistory, Qt::Key_Home, Qt::NoModifier, true, false, park, "queued 0, current [], in progress 0"},
        {fSpeedDials, Qt::Key_PageDown, Qt::NoModifier, true, false, hold,
         "queued 0, current [], in progress 1"},
        {fSearchEdit, Qt::Key_PageDown, Qt::NoModifier, true, false, hold,
         "queued 0, current [], in progress 1"},
        {fSideBar, Qt::Key_PageDown, Qt::NoModifier, true, false, hold,
         "queued 0, current [], in progress 1"},
        {fDirectory, Qt::Key_Plus, Qt::KeypadModifier | Qt::ShiftModifier, true, true, answer,
         "queued 0, current [talking], in progress 1"},
        {fQueuedCalls, Qt::Key_Return, Qt::ShiftModifier, true, true, answer,
         "queued 0, current [talking], in progress 1"},
        {fPresence, Qt::Key_PageDown, Qt::NoModifier, true, false, hold,
         "queued 0, current [], in progress 1"},
        {fCrossTab, Qt::Key_PageDown, Qt::NoModifier, true, false, hold,
         "queued 0, current [], in progress 1"},
        // No call up: the numeric-pad plus answers the next queued caller, from the search edit too.
        {fSearchEdit, Qt::Key_Plus, Qt::KeypadModifier, false, true, answer,
         "queued 0, current [talking], in progress 0"},
        {fSpeedDials, Qt::Key_Plus, Qt::KeypadModifier, false, true, answer,
         "queued 0, current [talking], in progress 0"},
    };
    int next = 1001;
    for (const TCallRow& row : rows) {
        SCOPED_TRACE(std::string(FocusName(row.Focus)) + " key " +
                     QKeySequence(row.Key | row.Modifiers).toString().toStdString());
        const QString talking = row.Talking ? QString::number(next++) : QString();
        if (row.Talking) ASSERT_NO_FATAL_FAILURE(AnswerCaller(talking));
        const QString queued = QString::number(next);
        if (row.Queued) {
            ASSERT_EQ(Ctl({"call", "Sales", "01632960851", "Grace Hopper"}), QStringLiteral("ok ") + queued);
            ++next;
            ASSERT_TRUE(
                platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
            SelectFirst(*View("CallList"));
        }
        const QString request = QString::fromLatin1(row.Request).replace("%1", talking).replace("%2", queued);
        const auto press = [&] {
            ASSERT_TRUE(GiveFocus(row.Focus));
            Mark();
            Press(row.Key, row.Modifiers);
            platform::pumpUntil([&] { return Requests().contains(request); }, kStepWaitMs);
        };
        if (row.Focus == fPresence) {
            ASSERT_NO_FATAL_FAILURE(InPresenceWindow(press));
        } else if (row.Focus == fCrossTab) {
            ASSERT_NO_FATAL_FAILURE(OpenCrossTab());
            press();
            ASSERT_NO_FATAL_FAILURE(CloseCrossTab());
        } else {
            press();
        }
        EXPECT_TRUE(Requests().contains(request)) << Requests().join('\n').toStdString();
        EXPECT_TRUE(platform::pumpUntil([&] { return Lists() == QLatin1String(row.Lists); }, kStepWaitMs))
            << Lists().toStdString();
        EXPECT_TRUE(testsupport::SaveTestScreen(
            Window(), testsupport::BuildPath(QStringLiteral("test-screens")),
            QStringLiteral("key-focus-calls-%1-%2")
                .arg(QLatin1String(FocusName(row.Focus)),
                     QKeySequence(row.Key | row.Modifiers).toString().replace('+', '-'))));
        // Everybody hangs up before the next row.
        for (const QString& call : Ctl({"calls"}).section(": ", 1).split("; ", Qt::SkipEmptyParts))
            Ctl({"hangup", call.section(' ', 0, 0)});
        ASSERT_TRUE(platform::pumpUntil([&] { return Lists() == "queued 0, current [], in progress 0"; },
                                        kStepWaitMs))
            << Lists().toStdString();
        ASSERT_NO_FATAL_FAILURE(Activate());
    }
}

// Up and Down in a search edit move the directory's selection and give the list the focus, staying at
// either end; with no row selected they select the first. Left and Right stay the edit's.
TEST_F(CtSimKeyTableByFocus, SearchEditArrowsMoveTheDirectorySelection) {
    TDirectoryListView& list = Main().ListView();
    const int32_t last = list.Model().rowCount() - 1;
    ASSERT_GE(last, 1);
    struct TArrowRow {
        int32_t Selected; // before the key; -1: none
        Qt::Key Key;
        int32_t After;
        bool ListFocused;
    };
    const TArrowRow rows[] = {
        {1, Qt::Key_Up, 0, true},         {0, Qt::Key_Up, 0, true},     {0, Qt::Key_Down, 1, true},
        {last, Qt::Key_Down, last, true}, {-1, Qt::Key_Down, 0, true},  {-1, Qt::Key_Up, 0, true},
        {1, Qt::Key_Left, 1, false},      {1, Qt::Key_Right, 1, false},
    };
    for (const TArrowRow& row : rows) {
        SCOPED_TRACE(QStringLiteral("selected %1 key %2")
                         .arg(row.Selected)
                         .arg(QKeySequence(row.Key).toString())
                         .toStdString());
        if (row.Selected >= 0) {
            list.SelectRow(row.Selected);
        } else {
            list.selectionModel()->clearCurrentIndex();
            list.selectionModel()->clearSelection();
        }
        ASSERT_TRUE(GiveFocus(fSearchEdit));
        Press(row.Key, Qt::NoModifier);
        EXPECT_EQ(list.SelectedRow(), row.After);
        EXPECT_EQ(Focused() == &list, row.ListFocused)
            << (Focused() ? Focused()->objectName().toStdString() : "nothing");
    }
}

} // namespace
