// The console's small text procedures and the colour, placement and sizing procedures of its windows.

#include "console_window/DrawingProcedures.h"
#include "console_window/TextUtilities.h"

#include "core/StringConstants.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(TextUtilities, EmailDigitsControlCharactersAndLineBreaks) {
    const struct {
        const char* Text;
        bool ValidEmail;
        bool HasDigit;
    } cases[] = {
        {"a@b", true, false}, {"@b", false, false},   {"a@", false, false},     {"ab", false, false},
        {"", false, false},   {"a@b@c", true, false}, {"Room 12", false, true}, {"x9@host", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GP_ValidEmail(QString::fromLatin1(c.Text)), c.ValidEmail) << c.Text;
        EXPECT_EQ(GP_IsAlphaNumeric(QString::fromLatin1(c.Text)), c.HasDigit) << c.Text;
    }
    EXPECT_EQ(GP_StripControlChars(QStringLiteral("a\tb\r\nc\x1f d")), QStringLiteral("abc d"));
    EXPECT_EQ(GP_TrimLineBreaks(QStringLiteral("\r\n\nline 1\r\nline 2\n\r")),
              QStringLiteral("line 1\r\nline 2"));
    EXPECT_EQ(GP_TrimLineBreaks(QStringLiteral(" \nx\n ")), QStringLiteral(" \nx\n "));
    EXPECT_EQ(GP_TrimLineBreaks(QStringLiteral("\r\n")), QString());
}

TEST(TextUtilities, LetterCaseOfContactFields) {
    const struct {
        const char* Text;
        int32_t Case;
        const char* Expected;
    } cases[] = {
        // Only blanks separate words; both blanks stay.
        {"JOHN  o'neil-smith", tcCapitaliseWords, "John  O'neil-smith"},
        {"jOHN sMITH", tcFirstCapital, "John smith"},
        {"John Smith", tcUpper, "JOHN SMITH"},
        {"John Smith", tcLower, "john smith"},
        {"jOhN", tcUnchanged, "jOhN"},
        {"jOhN", 9, "jOhN"},
        {"", tcCapitaliseWords, ""},
        {"", tcFirstCapital, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GP_ApplyTextCase(QString::fromLatin1(c.Text), c.Case), QString::fromLatin1(c.Expected))
            << c.Text << " case " << c.Case;
}

TEST(TextUtilities, StoredColumnNamesInTheirSpacedForm) {
    const struct {
        const char* Stored;
        const char* Spaced;
    } cases[] = {
        {"FirstName", "First Name"},
        {"Business2", "Business 2"},
        {"Phone22", "Phone 22"},
        {"DDINumber", "DDI Number"},
        {"Home--2F--Work", "Home/Work"},
        {"Ab", "Ab"},
        {"A1", "A1"},
        {"Room 12", "Room 12"},
        {"ABC", "ABC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GP_SplitCamelCaseName(QString::fromLatin1(c.Stored)), QString::fromLatin1(c.Spaced))
            << c.Stored;
}

TEST(TextUtilities, NumberTypeCaptionsAndCheckLists) {
    const TStringConstantsForm messages(nullptr);
    const QStringList captions = {"Main Extension", "Home", "Mobile", "Business 1",
                                  "Business 2",     "Fax",  "Pager"};
    for (int32_t type = 1; type <= 7; ++type)
        EXPECT_EQ(GP_GetNumberTypeCaption(type), captions[type - 1]) << type;
    EXPECT_TRUE(GP_GetNumberTypeCaption(0).isEmpty());
    EXPECT_TRUE(GP_GetNumberTypeCaption(8).isEmpty());

    EXPECT_FALSE(GP_AnyItemChecked(nullptr));
    EXPECT_EQ(GP_CheckedItemCount(nullptr), 0);
    QListWidget list;
    for (const Qt::CheckState state : {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked, Qt::Checked}) {
        auto* item = new QListWidgetItem(QStringLiteral("item"), &list);
        item->setCheckState(state);
    }
    EXPECT_TRUE(GP_AnyItemChecked(&list));
    EXPECT_EQ(GP_CheckedItemCount(&list), 2);
    list.item(1)->setCheckState(Qt::Unchecked);
    list.item(3)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(GP_AnyItemChecked(&list));
}

TEST(DrawingProcedures, ContrastingTextColour) {
    const struct {
        QColor Background;
        QColor Text;
    } cases[] = {
        {Qt::white, Qt::black},
        {QColor(0, 0, 128), Qt::white},     // navy
        {QColor(128, 128, 128), Qt::black}, // 128 is above the middle
        {QColor(127, 127, 127), Qt::white},
        {QColor(255, 0, 0), Qt::white}, // red alone weighs 76.5
        {QColor(0, 255, 0), Qt::black}, // green alone weighs 150.45
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetContrastingTextColour(c.Background), c.Text) << c.Background.name().toStdString();
}

TEST(DrawingProcedures, ImageRectangleOfARow) {
    const QRect row(10, 20, 100, 40);
    EXPECT_EQ(GP_GetImageRect(row, 40, 16), QRect(10, 32, 16, 16));
    EXPECT_EQ(GP_GetImageRect(row, 41, 24), QRect(10, 28, 24, 24)); // the odd pixel goes below
    EXPECT_EQ(GP_GetImageRect(row, 12, 16), QRect(10, 20, 16, 16)); // lower than the picture: at the top
    EXPECT_EQ(GP_GetImageRect(row, 0, 16), QRect(10, 20, 16, 16));
}

TEST(DrawingProcedures, PlacementAndSizing) {
    QWidget parent;
    auto* a = new QWidget(&parent);
    auto* b = new QWidget(&parent);
    a->setGeometry(0, 10, 50, 20);
    b->setGeometry(60, 0, 50, 15);
    GP_AlignVCenter(a, b);
    EXPECT_EQ(b->y(), 12); // 2 pixels below the taller one's top
    EXPECT_EQ(a->y(), 10);
    b->resize(50, 20);
    b->move(60, 40);
    GP_AlignVCenter(a, b); // equal heights: a takes b's top
    EXPECT_EQ(a->y(), 40);

    auto* c = new QWidget(&parent);
    a->setGeometry(0, 5, 10, 30);  // bottom 35
    b->setGeometry(0, 20, 10, 30); // bottom 50
    GP_PositionBelow({a, b}, c, 4);
    EXPECT_EQ(c->y(), 54);

    c->resize(40, 20);
    GP_ResizeControl(c, 13, 17);
    EXPECT_EQ(c->height(), 24);
    GP_ResizeControl(c, 17, 13);
    EXPECT_EQ(c->height(), 20);

    auto* label = new QLabel(QStringLiteral("text"), &parent);
    label->resize(100, 20);
    GP_ResizeMultiLineLabel(label, 8, 11); // 100 * 11 / 8 = 137.5, rounded up, plus 5
    EXPECT_EQ(label->width(), 143);
}

TEST(DrawingProcedures, BrandingColourSpreadsOverInputControlsOnly) {
    const QColor from(Qt::white);
    const QColor to(0xF5, 0xF5, 0xF5);
    QWidget panel;
    QPalette panelPalette = panel.palette();
    panelPalette.setColor(QPalette::Base, from);
    panel.setPalette(panelPalette);
    auto* inner = new QWidget(&panel);
    auto* edit = new QLineEdit(inner);
    auto* otherEdit = new QLineEdit(&panel);
    auto* list = new QListWidget(&panel);
    auto* label = new QLabel(&panel);
    label->setAutoFillBackground(true);
    for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(list)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, from);
        w->setPalette(p);
    }
    QPalette red = otherEdit->palette();
    red.setColor(QPalette::Base, Qt::red);
    otherEdit->setPalette(red);

    GP_SetBrandingBackColour(&panel, from, from); // equal colours: nothing happens
    EXPECT_EQ(edit->palette().color(QPalette::Base), from);
    EXPECT_TRUE(label->autoFillBackground());

    GP_SetBrandingBackColour(&panel, from, to);
    EXPECT_EQ(panel.palette().color(QPalette::Base), from) << "a container keeps its own colour";
    EXPECT_EQ(edit->palette().color(QPalette::Base), to) << "reached through the inner container";
    EXPECT_EQ(list->palette().color(QPalette::Base), to);
    EXPECT_EQ(otherEdit->palette().color(QPalette::Base), QColor(Qt::red)) << "only the from colour changes";
    EXPECT_FALSE(label->autoFillBackground());
}

} // namespace
