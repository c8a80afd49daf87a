// The console's small controls: the filtering edit's character sets, typing and pasting; the multi-column
// list box's columns and its Page Up/Down keys; the label-like edit's height.

#include "core/gui/ColWidthChangeListBox.h"
#include "core/gui/GestEdit.h"
#include "core/gui/LabelStyleEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QMessageBox>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStringListModel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each row sets one specification, checks how it reads back, then tries characters on both sides
// of the border. Items sit between brackets, split by commas, and two dots between characters make
// a range. An empty list in brackets, an empty text and a text without brackets all let everything
// pass; the last reads back with an error text in front of it.
TEST(FilterAlignEdit, ValidCharsNameTheCharactersThatPass) {
    struct Case {
        const char* ValidChars;
        const char* Stored;
        const char* Pass;
        const char* Stop;
    };
    // In the first row "0..9" gives ten digits and the other four items one character each, so '5'
    // passes and 'a' does not. The item "a.c" counts only by its first character: 'a' passes,
    // while '.' and 'c' are refused.
    const Case cases[] = {
        {"[0..9,+,(,),-]", "[0..9,+,(,),-]", "0123456789+()-", "a .,#*"},
        {"[0..9,A..Z,a..z, ,(,),-]", "[0..9,A..Z,a..z, ,(,),-]", "09AZaz ()-", "+#.,_"},
        {"[0,1,2,3,4,5,6,7,8,9,(,), ,-,+]", "[0,1,2,3,4,5,6,7,8,9,(,), ,-,+]", "0123456789() -+", "a.,#"},
        // A comma right before the closing bracket is a character of the set.
        {"[a,]", "[a,]", "a,", "b]"},
        // A single dot is a character; one dot between two is no range.
        {"[.]", "[.]", ".", "a"},
        {"[a.c]", "[a.c]", "a", "bc."},
        // A quote stands for the character after it: here a comma, not an end of item.
        {"[',x]", "[',x]", ",x", "'y"},
        {"[]", "[]", "anything ,.", ""},
        {"", "[]", "anything", ""},
        {"0..9", "Format is invalid0..9", "a9 ", ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.ValidChars);
        TFilterAlignEdit edit;
        edit.SetValidChars(QString::fromLatin1(row.ValidChars));
        EXPECT_EQ(edit.ValidChars().toStdString(), row.Stored);
        // The std::string copy ends the loop before the terminating zero, so that zero is not
        // tried as a character.
        for (const char c : std::string(row.Pass))
            EXPECT_TRUE(edit.Allowed(QChar(c))) << c;
        for (const char c : std::string(row.Stop))
            EXPECT_FALSE(edit.Allowed(QChar(c))) << c;
        // The euro sign lies outside Latin-1 and is in none of the sets, so it passes only where
        // no filter applies, which the rows mark with an empty Stop.
        EXPECT_EQ(edit.Allowed(QChar(0x20AC)), QString::fromLatin1(row.Stop).isEmpty()) << "euro sign";
    }
}

// Setting an unchanged text again must neither empty the set nor lift the filter: '5' still passes
// and 'a' is still refused. A different text does take effect, here "[]", which lets 'a' through.
TEST(FilterAlignEdit, SettingTheSameTextTwiceKeepsTheSet) {
    TFilterAlignEdit edit;
    edit.SetValidChars(QStringLiteral("[0..9]"));
    edit.SetValidChars(QStringLiteral("[0..9]"));
    EXPECT_TRUE(edit.Allowed(u'5'));
    EXPECT_FALSE(edit.Allowed(u'a'));
    edit.SetValidChars(QStringLiteral("[]"));
    EXPECT_TRUE(edit.Allowed(u'a'));
}

TEST(FilterAlignEdit, TypedAndPastedCharactersOutsideTheSetAreDropped) {
    TFilterAlignEdit edit;
    edit.SetValidChars(QStringLiteral("[0..9,+,(,),-]"));
    edit.show();
    QTest::keyClicks(&edit, QStringLiteral("1a2-b"));
    EXPECT_EQ(edit.text(), QStringLiteral("12-"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("12"));
    // Pasting filters character by character instead of refusing the whole text: "12ab34" shrinks
    // to "1234" and lands behind the "12" already there.
    QGuiApplication::clipboard()->setText(QStringLiteral("12ab34"));
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("121234"));
    // Nothing left to paste removes the selection only.
    QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
    // The selection covers the first "12" of "121234". The pasted "abc" filters down to nothing,
    // so replacing the selection with it leaves "1234".
    edit.setSelection(0, 2);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("1234"));
    // Setting the cursor also drops any selection, so the same paste now has nothing to remove and
    // the text stays.
    edit.setCursorPosition(4);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("1234"));
    // Copy and cut still work.
    edit.selectAll();
    // The clipboard still holds "abc" here, so finding "1234" there afterwards proves that the cut
    // wrote it.
    QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1234"));
}

// A character typed at the end of the text is told ahead, with the text the edit is about to hold, before
// the edit tells of its change; a key the edit may take otherwise (elsewhere in the text, over a selection,
// past its length, through a validator, with Ctrl, outside its set) is not told ahead at all.
TEST(FilterAlignEdit, ACharacterTypedAtTheEndIsToldAheadOfTheChange) {
    // Prepare runs on an edit that already holds "abc" with the cursor at its end. A Text of "abc"
    // therefore means that the key changed nothing.
    struct Case {
        const char* Name;
        std::function<void(TFilterAlignEdit&)> Prepare;
        char Key;
        Qt::KeyboardModifiers Modifiers;
        const char* Ahead; // nullptr: not told ahead
        const char* Text;  // the edit's text after the key
    };
    // The edit does not take ownership of its validator and the lambda below captures it by
    // reference, so it is declared outside the loop to outlive every edit that uses it.
    QRegularExpressionValidator digits(QRegularExpression(QStringLiteral("[0-9]*")));
    const Case cases[] = {
        {"at the end", [](TFilterAlignEdit&) {}, 'd', Qt::NoModifier, "abcd", "abcd"},
        {"shifted", [](TFilterAlignEdit&) {}, 'D', Qt::ShiftModifier, "abcD", "abcD"},
        {"in the middle", [](TFilterAlignEdit& e) { e.setCursorPosition(1); }, 'd', Qt::NoModifier, nullptr,
         "adbc"},
        {"over a selection", [](TFilterAlignEdit& e) { e.setSelection(1, 2); }, 'd', Qt::NoModifier, nullptr,
         "ad"},
        {"at the length", [](TFilterAlignEdit& e) { e.setMaxLength(3); }, 'd', Qt::NoModifier, nullptr,
         "abc"},
        {"with a validator", [&](TFilterAlignEdit& e) { e.setValidator(&digits); }, 'd', Qt::NoModifier,
         nullptr, "abc"},
        {"outside the set", [](TFilterAlignEdit& e) { e.SetValidChars(QStringLiteral("[a..c]")); }, 'd',
         Qt::NoModifier, nullptr, "abc"},
        {"with Ctrl", [](TFilterAlignEdit&) {}, 'a', Qt::ControlModifier, nullptr, "abc"},
        {"backspace", [](TFilterAlignEdit&) {}, '\b', Qt::NoModifier, nullptr, "ab"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.Name);
        TFilterAlignEdit edit;
        edit.show();
        // The text is set before the handlers are attached, so this change does not show up in the
        // list of what was told.
        edit.setText(QStringLiteral("abc"));
        row.Prepare(edit);
        // Both handlers write into one list, so the comparison checks their order as well as their
        // texts.
        QStringList told;
        int missed = 0;
        edit.TypingAhead = [&](const QString& text) { told << QStringLiteral("ahead ") + text; };
        edit.TypingMissed = [&] { ++missed; };
        QObject::connect(&edit, &QLineEdit::textChanged,
                         [&](const QString& text) { told << QStringLiteral("changed ") + text; });
        QTest::keyClick(&edit, row.Key, row.Modifiers);
        EXPECT_EQ(edit.text().toStdString(), row.Text);
        // For "at the end" this gives "ahead abcd", then "changed abcd"; for "in the middle" only
        // "changed adbc"; for "at the length" nothing at all.
        QStringList expected;
        if (row.Ahead) expected << QStringLiteral("ahead ") + QString::fromLatin1(row.Ahead);
        if (QString::fromLatin1(row.Text) != QStringLiteral("abc"))
            expected << QStringLiteral("changed ") + QString::fromLatin1(row.Text);
        EXPECT_EQ(told, expected);
        // A refused key was not told ahead either, so there is nothing to take back, even in the
        // rows where the text stays "abc".
        EXPECT_EQ(missed, 0);
    }
}

// The edit told ahead of a character that it then did not take (it became read-only meanwhile) says so.
TEST(FilterAlignEdit, ACharacterToldAheadAndNotTakenIsToldMissed) {
    TFilterAlignEdit edit;
    edit.show();
    edit.setText(QStringLiteral("ab"));
    int changes = 0;
    int missed = 0;
    QObject::connect(&edit, &QLineEdit::textChanged, [&] { ++changes; });
    edit.TypingAhead = [&](const QString& text) {
        EXPECT_EQ(text, QStringLiteral("abc"));
        // This runs between the announcement of "abc" and the insertion, so the edit refuses a key
        // it has already told of.
        edit.setReadOnly(true);
    };
    edit.TypingMissed = [&] { ++missed; };
    QTest::keyClick(&edit, Qt::Key_C);
    EXPECT_EQ(edit.text(), QStringLiteral("ab"));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(missed, 1);
}

TEST(FilterAlignEdit, LeavingAnEmptyRequiredFieldWarnsAndKeepsTheFocus) {
    QWidget form;
    auto* required = new TFilterAlignEdit(&form);
    auto* other = new TFilterAlignEdit(&form);
    other->move(0, 40);
    required->SetRequiredField(true);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    required->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return required->hasFocus(); }));
    QString warning;
    // The warning is a modal box, which would hold the test up until someone answers it. The timer
    // keeps firing while the box is open, notes its text and accepts it, so it has to run before
    // the focus moves.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            warning = box->text();
            box->accept();
        }
    });
    answer.start(0);
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !warning.isEmpty(); }));
    // The focus may come back only after the box has closed, so it is waited for and not checked
    // at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == required; }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    EXPECT_EQ(warning, QStringLiteral("This is a required field"));
    // With a value the focus goes on without a word.
    warning.clear();
    // The timer is still running: an unexpected box would be recorded and closed, and the test
    // would fail instead of hanging.
    required->setText(QStringLiteral("5"));
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(warning.isEmpty());
    EXPECT_TRUE(other->hasFocus());
}

TEST(ColWidthChangeListBox, ColumnsAreAsManyAsFitAndNeverFewerThanTwo) {
    struct Case {
        int32_t Width;
        int32_t ColumnWidth;
        int32_t Columns;
        bool Partial;
    };
    // 250 / 100 holds two whole columns and a cut one, so 3 and partial. 80 is raised to the
    // minimum of 2 and counts as partial; 100 is raised to 2 as well, but divides evenly and so
    // does not.
    const Case cases[] = {
        {250, 100, 3, true},  {200, 100, 2, false}, {80, 100, 2, true},
        {100, 100, 2, false}, {400, 100, 4, false},
    };
    for (const Case& row : cases) {
        bool partial = false;
        EXPECT_EQ(GP_ListBoxColumns(row.Width, row.ColumnWidth, partial), row.Columns) << row.Width;
        EXPECT_EQ(partial, row.Partial) << row.Width;
    }
}

TEST(ColWidthChangeListBox, TheListLaysItsColumnsOutAgainOnResize) {
    TColWidthChangeListBox list;
    int resizes = 0;
    list.OnResize = [&] { ++resizes; };
    // A column width of 0 is accepted and kept, and the list is shown in that state before it gets
    // a usable width.
    list.SetColumnWidth(0);
    EXPECT_EQ(list.ColumnWidth(), 0);
    list.show();
    list.SetColumnWidth(100);
    // The frame takes part of the list's width. Adding the difference makes the viewport itself
    // 250 wide, which gives the 3 columns of the table above.
    list.resize(250 + list.width() - list.viewport()->width(), 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.viewport()->width(), 250);
    EXPECT_EQ(list.Columns(), 3);
    EXPECT_TRUE(list.PartialColumn());
    EXPECT_GE(resizes, 1);
    // A single-column list has one column and takes no column width.
    list.SetMultiColumns(false);
    EXPECT_EQ(list.Columns(), 1);
    list.SetColumnWidth(50);
    EXPECT_EQ(list.ColumnWidth(), 100);
}

TEST(ColWidthChangeListBox, PageKeysMoveTheSelectionOnlyWhenAllowed) {
    TColWidthChangeListBox list;
    list.SetMultiColumns(false);
    QStringList rows;
    // Fifty rows do not fit into a height of 100, so both keys would have somewhere to go if they
    // were let through.
    for (int i = 0; i < 50; ++i)
        rows << QString::number(i);
    QStringListModel model(rows);
    list.setModel(&model);
    list.resize(100, 100);
    list.show();
    list.setCurrentIndex(model.index(0));
    QTest::keyClick(&list, Qt::Key_PageDown);
    QTest::keyClick(&list, Qt::Key_End);
    EXPECT_EQ(list.currentIndex().row(), 0);
    list.SetAllowPageUpDown(true);
    QTest::keyClick(&list, Qt::Key_End);
    EXPECT_EQ(list.currentIndex().row(), 49);
}

TEST(LabelStyleEdit, IsOneLineOfItsFontHighAndReadOnly) {
    TLabelStyleEdit edit;
    // The requested height of 60 is not kept: the edit holds itself to its font's line height, and
    // a later font change adjusts it without another resize.
    edit.resize(100, 60);
    EXPECT_EQ(edit.height(), QFontMetrics(edit.font()).height());
    QFont bigger = edit.font();
    bigger.setPointSize(bigger.pointSize() * 2);
    edit.setFont(bigger);
    EXPECT_EQ(edit.height(), QFontMetrics(bigger).height());
    EXPECT_TRUE(edit.isReadOnly());
    EXPECT_FALSE(edit.hasFrame());
}

} // namespace
