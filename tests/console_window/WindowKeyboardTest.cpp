// The window's key filter on its own: which keys reach the commands while the operator is logged out or
// in, held-down keys, keys pressed with Alt, characters that act as keys, and the dial box that digits
// typed anywhere go to. Key events are sent straight to the focused control, as the platform delivers
// them once no short cut took them.

#include "console_window/WindowKeyboard.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/DirectoryArea.h"

#include "IdleWindowHandlers.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "platform/Messages.h"
#include "session/environment/EnvironmentServices.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class TSwitchedAgent final : public IEnvironmentAgent {
public:
    bool LoggedIn() override { return In; }
    bool AgentConnected() override { return In; }
    IPermissionSource* Permissions() override { return nullptr; }
    bool In = false;
};

class WindowKeyboard : public ::testing::Test {
protected:
    void SetUp() override {
        GP_RegisterService<IEnvironmentAgent>(&FAgent);
        // The dial procedure's request slots, as a session has them.
        G_InvokeIDs = std::make_unique<TInvokeIDs>();
        // The actions keep the states the test gives them: no call's states are worked out over them.
        FWindow.Actions().SetDueStates(nullptr);
        FWindow.resize(1024, 700);
        FWindow.show();
        FWindow.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    }
    void TearDown() override {
        G_InvokeIDs.reset();
        GP_RegisterService<IEnvironmentAgent>(nullptr);
    }

    QLineEdit* DialBox() {
        return qobject_cast<QLineEdit*>(FWindow.Part(QStringLiteral("InternalDialingBox")));
    }
    void FocusOn(const char* part) {
        QWidget* widget = FWindow.Part(QString::fromLatin1(part));
        ASSERT_NE(widget, nullptr);
        widget->setFocus();
        ASSERT_TRUE(platform::pumpUntil([&] { return QApplication::focusWidget() == widget; }, 10000));
    }
    // One key press as the platform hands it to the focused control.
    static void Press(int key, Qt::KeyboardModifiers modifiers, const QString& text = {},
                      bool repeat = false) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text, repeat);
        QApplication::sendEvent(focus, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text, repeat);
        QApplication::sendEvent(focus, &release);
    }
    QAction* Enabled(const char* name) {
        QAction* action = FWindow.Actions().Action(name);
        EXPECT_NE(action, nullptr) << name;
        if (action) action->setEnabled(true);
        return action;
    }

    TSwitchedAgent FAgent;
    TLocalEnvironment FEnvironment;
    TIdleWindowHandlers FHandlers;
    TConsoleWindow FWindow{FHandlers};
};

TEST_F(WindowKeyboard, KeysReachTheCommandsOnlyOnceTheOperatorIsLoggedIn) {
    struct Case {
        bool LoggedIn;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        const char* Text;
        bool Repeat;
        const char* Action;
        int Runs;
    };
    // clang-format off
    const Case cases[] = {
        {false, Qt::Key_PageDown, Qt::NoModifier, "", false, "CallControlHoldAction", 0},
        {false, Qt::Key_QuoteDbl, Qt::ShiftModifier, "\"", false, "CallControlHoldAction", 0},
        {true, Qt::Key_PageDown, Qt::NoModifier, "", false, "CallControlHoldAction", 1},
        // A held-down key acts once: its repeats do nothing.
        {true, Qt::Key_PageDown, Qt::NoModifier, "", true, "CallControlHoldAction", 0},
        // A '"' has the code of Page Down, and acts as it.
        {true, Qt::Key_QuoteDbl, Qt::ShiftModifier, "\"", false, "CallControlHoldAction", 1},
        {true, Qt::Key_QuoteDbl, Qt::ShiftModifier, "\"", true, "CallControlHoldAction", 0},
        // With Alt the key is a system key: the console's keys still act, their repeats do not.
        {true, Qt::Key_PageDown, Qt::AltModifier, "", false, "CallControlHoldAction", 1},
        {true, Qt::Key_PageDown, Qt::AltModifier, "", true, "CallControlHoldAction", 0},
        // Another key does not hold.
        {true, Qt::Key_PageUp, Qt::NoModifier, "", false, "CallControlHoldAction", 0},
    };
    // clang-format on
    for (const Case& row : cases) {
        SCOPED_TRACE(QStringLiteral("logged in %1 key %2 repeat %3 %4")
                         .arg(row.LoggedIn)
                         .arg(row.Key, 0, 16)
                         .arg(row.Repeat)
                         .arg(row.Action)
                         .toStdString());
        FAgent.In = row.LoggedIn;
        ASSERT_NO_FATAL_FAILURE(FocusOn("CallList"));
        QAction* action = Enabled(row.Action);
        ASSERT_NE(action, nullptr);
        QSignalSpy runs(action, &QAction::triggered);
        Press(row.Key, row.Modifiers, QString::fromLatin1(row.Text), row.Repeat);
        EXPECT_EQ(runs.count(), row.Runs);
        EXPECT_TRUE(DialBox()->text().isEmpty()) << DialBox()->text().toStdString();
    }
}

TEST_F(WindowKeyboard, KeysInAnotherWindowStayThere) {
    FAgent.In = true;
    QAction* hold = Enabled("CallControlHoldAction");
    QSignalSpy holds(hold, &QAction::triggered);
    QDialog dialog(&FWindow);
    auto* edit = new QLineEdit(&dialog);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();
    ASSERT_TRUE(platform::pumpUntil([&] { return QApplication::focusWidget() == edit; }, 10000));
    Press(Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    Press(Qt::Key_PageDown, Qt::NoModifier);
    Press(Qt::Key_PageDown, Qt::AltModifier);
    Press(Qt::Key_QuoteDbl, Qt::ShiftModifier, QStringLiteral("\""));
    EXPECT_EQ(edit->text(), QStringLiteral("5\""));
    EXPECT_TRUE(DialBox()->text().isEmpty());
    EXPECT_EQ(holds.count(), 0);
}

TEST_F(WindowKeyboard, LoggedOutTheConsolesCtrlShortCutsStillRun) {
    FAgent.In = false;
    ASSERT_NO_FATAL_FAILURE(FocusOn("CallList"));
    QAction* login = Enabled("FileLoginAction");
    QSignalSpy logins(login, &QAction::triggered);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(logins.count(), 1);
}

TEST_F(WindowKeyboard, DigitsTypedAnywhereGoToTheDialBoxUnlessItShowsBusy) {
    FAgent.In = true;
    ASSERT_NO_FATAL_FAILURE(FocusOn("CallList"));
    Press(Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    Press(Qt::Key_5, Qt::NoModifier, QStringLiteral("5"), true);
    Press(Qt::Key_NumberSign, Qt::ShiftModifier, QStringLiteral("#"));
    EXPECT_EQ(DialBox()->text(), QStringLiteral("55#"));
    // A digit of the numeric pad with Alt is a system key, never a character of the dial box.
    Press(Qt::Key_3, Qt::AltModifier | Qt::KeypadModifier, QStringLiteral("3"));
    EXPECT_EQ(DialBox()->text(), QStringLiteral("55#"));
    // Backspace from the list shortens the dial box; Space from the list empties it.
    Press(Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    EXPECT_EQ(DialBox()->text(), QStringLiteral("55"));
    Press(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_TRUE(DialBox()->text().isEmpty());
    // A failed dial's caption stays: Busy keeps digits out, Failed does not.
    const QScopedValueRollback<QString> busy(strBUSY_CAPTION, QStringLiteral("Busy"));
    const QScopedValueRollback<QString> failed(strFAIL_CAPTION, QStringLiteral("Failed"));
    DialBox()->setText(strBUSY_CAPTION);
    Press(Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    EXPECT_EQ(DialBox()->text(), strBUSY_CAPTION);
    Press(Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    EXPECT_EQ(DialBox()->text(), strBUSY_CAPTION);
    DialBox()->setText(strFAIL_CAPTION);
    Press(Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    EXPECT_EQ(DialBox()->text(), strFAIL_CAPTION + QStringLiteral("7"));
}

TEST_F(WindowKeyboard, InTheDialBoxTypingFollowsTheCaretAndSpaceAndBackspaceAreTheConsoles) {
    FAgent.In = true;
    ASSERT_NO_FATAL_FAILURE(FocusOn("InternalDialingBox"));
    QTest::keyClicks(DialBox(), QStringLiteral("2101"));
    EXPECT_EQ(DialBox()->text(), QStringLiteral("2101"));
    DialBox()->setCursorPosition(2);
    QTest::keyClick(DialBox(), Qt::Key_9);
    EXPECT_EQ(DialBox()->text(), QStringLiteral("21901"));
    EXPECT_EQ(DialBox()->cursorPosition(), 3);
    QTest::keyClick(DialBox(), Qt::Key_Backspace);
    EXPECT_EQ(DialBox()->text(), QStringLiteral("2101"));
    EXPECT_EQ(DialBox()->cursorPosition(), 2);
    DialBox()->setSelection(1, 2);
    QTest::keyClick(DialBox(), Qt::Key_Backspace);
    EXPECT_EQ(DialBox()->text(), QStringLiteral("21"));
    QTest::keyClick(DialBox(), Qt::Key_Space);
    EXPECT_TRUE(DialBox()->text().isEmpty());
}

TEST(WindowKeyCodes, QtKeysMapToTheConsolesKeyCodes) {
    struct Case {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        uint16_t Code;
        TShiftState Shift;
    };
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, VK_RETURN, 0},
        {Qt::Key_Enter, Qt::KeypadModifier, VK_RETURN, 0},
        {Qt::Key_PageDown, Qt::ShiftModifier, VK_NEXT, ssShift},
        {Qt::Key_Plus, Qt::KeypadModifier, VK_ADD, 0},
        {Qt::Key_Plus, Qt::ShiftModifier, 0, ssShift},
        {Qt::Key_Minus, Qt::KeypadModifier | Qt::ControlModifier, VK_SUBTRACT, ssCtrl},
        {Qt::Key_Slash, Qt::KeypadModifier, VK_DIVIDE, 0},
        {Qt::Key_3, Qt::KeypadModifier | Qt::AltModifier, 99, ssAlt},
        {Qt::Key_3, Qt::NoModifier, '3', 0},
        {Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, VK_F12,
         ssShift | ssAlt | ssCtrl},
        {Qt::Key_P, Qt::AltModifier, 'P', ssAlt},
        {Qt::Key_Pause, Qt::NoModifier, VK_PAUSE, 0},
        {Qt::Key_Dollar, Qt::ShiftModifier, 0, ssShift},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(GP_VirtualKeyOf(row.Key, row.Modifiers), row.Code) << std::hex << row.Key;
        EXPECT_EQ(GP_ShiftStateOf(row.Modifiers), row.Shift) << std::hex << row.Key;
    }
}

} // namespace

namespace {

// Alt with a digit, of the numeric pad or of the row above the letters, picks the directory tab of that
// number before the console's commands see the key; a digit beyond the tabs leaves them.
TEST_F(WindowKeyboard, AltWithADigitPicksTheDirectoryTab) {
    FAgent.In = true;
    QTabWidget& pages = FWindow.DirectoryArea().Pages();
    // Two group tabs before the (hidden) tab that makes a new group, which is last.
    while (pages.count() < 4)
        pages.insertTab(pages.count() - 1, new QWidget, QStringLiteral("Group %1").arg(pages.count()));
    FWindow.Part(QStringLiteral("PanelDirectories"))->show();
    ASSERT_TRUE(platform::pumpUntil([&] { return pages.isVisible(); }, 10000));
    pages.setCurrentIndex(0);
    ASSERT_NO_FATAL_FAILURE(FocusOn("CallList"));
    struct Case {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        const char* Text;
        int Tab;
    };
    const Case cases[] = {
        {Qt::Key_2, Qt::AltModifier | Qt::KeypadModifier, "", 1},
        {Qt::Key_3, Qt::AltModifier, "3", 2},
        {Qt::Key_1, Qt::AltModifier | Qt::KeypadModifier, "", 0},
        {Qt::Key_9, Qt::AltModifier | Qt::KeypadModifier, "", 0},
        {Qt::Key_2, Qt::AltModifier | Qt::ControlModifier, "", 0},
    };
    for (const Case& row : cases) {
        Press(row.Key, row.Modifiers, QString::fromLatin1(row.Text));
        EXPECT_EQ(pages.currentIndex(), row.Tab) << row.Key << " " << int(row.Modifiers);
    }
    // With Ctrl as well the digit is a dialling key, not a tab's.
    EXPECT_EQ(DialBox()->text(), "2");
}

} // namespace
