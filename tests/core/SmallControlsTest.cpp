// The console's small controls: the filtering edit's character sets, typing and pasting; the multi-column
// list box's columns and its Page Up/Down keys; the label-like edit's height.

#include "core/gui/ColWidthChangeListBox.h"
#include "core/gui/GestEdit.h"
#include "core/gui/LabelStyleEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QMessageBox>
#include <QStringListModel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(FilterAlignEdit, ValidCharsNameTheCharactersThatPass) {
    struct Case {
        const char* ValidChars;
        const char* Stored;
        const char* Pass;
        const char* Stop;
    };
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
        for (const char c : std::string(row.Pass))
            EXPECT_TRUE(edit.Allowed(QChar(c))) << c;
        for (const char c : std::string(row.Stop))
            EXPECT_FALSE(edit.Allowed(QChar(c))) << c;
        EXPECT_EQ(edit.Allowed(QChar(0x20AC)), QString::fromLatin1(row.Stop).isEmpty()) << "euro sign";
    }
}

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
    QGuiApplication::clipboard()->setText(QStringLiteral("12ab34"));
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("121234"));
    // Nothing left to paste removes the selection only.
    QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
    edit.setSelection(0, 2);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("1234"));
    edit.setCursorPosition(4);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("1234"));
    // Copy and cut still work.
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1234"));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == required; }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    EXPECT_EQ(warning, QStringLiteral("This is a required field"));
    // With a value the focus goes on without a word.
    warning.clear();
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
    list.SetColumnWidth(0);
    EXPECT_EQ(list.ColumnWidth(), 0);
    list.show();
    list.SetColumnWidth(100);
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
