// The console's small text procedures and the colour, placement and sizing procedures of its windows.

#include "console_window/DrawingProcedures.h"
#include "console_window/TextUtilities.h"
#include "directory/DirectoryColumns.h"
#include "session/contacts/ContactRows.h"

#include "call_lists/EnhancedColumnsListView.h"
#include "core/StringConstants.h"
#include "session/model/DisplayColumn.h"
#include "settings/DBUserPreferences.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The operator's preferences for one test.
class ScopedUserPreferences {
public:
    // The preferences live in a global owning pointer, so two of these cannot overlap: the second
    // would replace the first one's object, and whichever ends first leaves the pointer null for
    // the other. After the test the global is null, not what it held before.
    ScopedUserPreferences() { G_DBUserPreferences = std::make_unique<TDBUserPreferences>(); }
    ~ScopedUserPreferences() { G_DBUserPreferences.reset(); }
    TDBUserPreferences* operator->() const { return G_DBUserPreferences.get(); }
};

// Counts the palette changes a widget sees: each one repaints it.
class PaletteChanges final : public QObject {
public:
    explicit PaletteChanges(QWidget* widget) { widget->installEventFilter(this); }
    int Count = 0;

protected:
    // Returning false lets the event travel on, so the widget still handles its own palette change
    // while it is being counted.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) ++Count;
        return false;
    }
};

// No colour group is named, so this reads the group the widget is in at that moment: active,
// inactive or disabled.
QColor BaseOf(const QWidget* widget) {
    return widget->palette().color(QPalette::Base);
}
QColor TextOf(const QWidget* widget) {
    return widget->palette().color(QPalette::WindowText);
}

TEST(TextUtilities, EmailDigitsControlCharactersAndLineBreaks) {
    // An address needs text on both sides of an at sign, and a second sign is not refused. The
    // other check looks for a digit, whatever its name suggests: letters alone, as in "ab", give
    // false, while "Room 12" passes in spite of its blank.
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
    // The tab, the carriage return, the line feed and 0x1F go, and the blank, 0x20, is the first
    // character kept. The blank after \x1f also ends the escape; a d straight after it would be
    // read as another hex digit.
    EXPECT_EQ(GP_StripControlChars(QStringLiteral("a\tb\r\nc\x1f d")), QStringLiteral("abc d"));
    // Carriage returns and line feeds are taken off both ends in whatever order they come, and the
    // break between the two lines stays.
    EXPECT_EQ(GP_TrimLineBreaks(QStringLiteral("\r\n\nline 1\r\nline 2\n\r")),
              QStringLiteral("line 1\r\nline 2"));
    // A blank at either end stops the trimming, so the breaks behind it stay too.
    EXPECT_EQ(GP_TrimLineBreaks(QStringLiteral(" \nx\n ")), QStringLiteral(" \nx\n "));
    // QString compares a null and an empty string as equal, so this accepts either as the result
    // for text made of breaks alone.
    EXPECT_EQ(GP_TrimLineBreaks(QStringLiteral("\r\n")), QString());
}

TEST(TextUtilities, LetterCaseOfContactFields) {
    // Both capitalising cases lower the remaining letters as well, so "JOHN" becomes "John". They
    // differ after the first word: one gives "John  O'neil-smith" with each word raised, the other
    // "John smith". A code outside the known ones, such as 9, leaves the text as it is.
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
    // A word starts at a capital after a small letter, at the first digit of a run, and at the
    // last capital of a run when a small letter follows, which gives "DDI Number" and not "DDIN
    // umber". "--2F--" holds the hex code of a character, here the slash. "A1" stays whole
    // although "Business2" is split, and an existing blank is not doubled.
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
    // Types count from 1 and the list from 0, so type 4 is compared with captions[3], "Business
    // 1". The types just outside the range, 0 and 8, give an empty caption.
    for (int32_t type = 1; type <= 7; ++type)
        EXPECT_EQ(GP_GetNumberTypeCaption(type), captions[type - 1]) << type;
    EXPECT_TRUE(GP_GetNumberTypeCaption(0).isEmpty());
    EXPECT_TRUE(GP_GetNumberTypeCaption(8).isEmpty());

    EXPECT_FALSE(GP_AnyItemChecked(nullptr));
    EXPECT_EQ(GP_CheckedItemCount(nullptr), 0);
    QListWidget list;
    for (const Qt::CheckState state : {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked, Qt::Checked}) {
        // Giving the list as parent appends the item and hands over its ownership, so the states
        // land in rows 0 to 3 in the order of the loop.
        auto* item = new QListWidgetItem(QStringLiteral("item"), &list);
        item->setCheckState(state);
    }
    EXPECT_TRUE(GP_AnyItemChecked(&list));
    // The partly checked item in row 2 does not count, which leaves rows 1 and 3.
    EXPECT_EQ(GP_CheckedItemCount(&list), 2);
    list.item(1)->setCheckState(Qt::Unchecked);
    list.item(3)->setCheckState(Qt::Unchecked);
    // Row 2 is still partly checked here, and that alone does not make the answer true.
    EXPECT_FALSE(GP_AnyItemChecked(&list));
}

TEST(TextUtilities, ComboTextInTheColumnsLetterCase) {
    QComboBox combo;
    // The combo box must be editable first: without its line edit, setEditText has no effect.
    combo.setEditable(true);
    combo.setEditText(QStringLiteral("jOHN smith"));
    TDisplayColumn column(0, true, QString(), QStringLiteral("LastName"), QStringLiteral("Last Name"));
    EXPECT_EQ(GP_GetFormattedComboText(&combo, nullptr), QStringLiteral("jOHN smith"));
    // A column whose letter case has not been set gives the same text as no column at all.
    EXPECT_EQ(GP_GetFormattedComboText(&combo, &column), QStringLiteral("jOHN smith"));
    column.PredefinedCase = tcUpper;
    EXPECT_EQ(GP_GetFormattedComboText(&combo, &column), QStringLiteral("JOHN SMITH"));
    column.PredefinedCase = tcCapitaliseWords;
    EXPECT_EQ(GP_GetFormattedComboText(&combo, &column), QStringLiteral("John Smith"));
    EXPECT_TRUE(GP_GetFormattedComboText(nullptr, &column).isEmpty());
}

TEST(DrawingProcedures, ContrastingTextColour) {
    // The brightness is a weighted sum of the channels: 76.5 is 0.3 of 255 for red and 150.45 is
    // 0.59 of 255 for green. Equal channels give their own value, so the two greys show the switch
    // from white to black text lying between 127 and 128.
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
    // The picture is a square at the row's left edge, centred by the height passed in: 20 + (40 -
    // 16) / 2 = 32. The rectangle's own height of 40 does not enter, as the later calls show by
    // passing 41, 12 and 0 with the same rectangle.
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
    // The shorter widget is the one that moves: b goes to 10 + (20 - 15) / 2 = 12, with the half
    // pixel dropped, and a stays.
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
    // The lowest bottom edge counts, not the last widget's or the first's. It is y plus height, 20
    // + 30 = 50, where QRect::bottom() would say 49; the gap of 4 then gives 54.
    GP_PositionBelow({a, b}, c, 4);
    EXPECT_EQ(c->y(), 54);

    c->resize(40, 20);
    // The height changes by the difference of the two sizes, 17 - 13 = 4, and not by their ratio,
    // so the opposite call brings back exactly 20.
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
    // The panel carries the from colour itself, so the test can tell a container that is passed
    // over from one that never matched.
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
    // Each control gets the from colour in its own palette, so the match does not depend on what
    // it would inherit from the panel or the style.
    for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(list)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, from);
        w->setPalette(p);
    }
    QPalette red = otherEdit->palette();
    red.setColor(QPalette::Base, Qt::red);
    otherEdit->setPalette(red);

    // The label is the telltale here: a run over the children would have cleared its background
    // filling even though replacing a colour by itself shows nothing.
    GP_SetBrandingBackColour(&panel, from, from); // equal colours: nothing happens
    EXPECT_EQ(edit->palette().color(QPalette::Base), from);
    EXPECT_TRUE(label->autoFillBackground());

    GP_SetBrandingBackColour(&panel, from, to);
    EXPECT_EQ(panel.palette().color(QPalette::Base), from) << "a container keeps its own colour";
    EXPECT_EQ(edit->palette().color(QPalette::Base), to) << "reached through the inner container";
    EXPECT_EQ(list->palette().color(QPalette::Base), to);
    EXPECT_EQ(otherEdit->palette().color(QPalette::Base), QColor(Qt::red)) << "only the from colour changes";
    // Without its own filling the label lets the parent's background show through, so it needs no
    // new colour.
    EXPECT_FALSE(label->autoFillBackground());
}

TEST(DrawingProcedures, StoredColoursAsDrawn) {
    // The three roles get different colours, so an index looked up under the wrong role would show
    // in the result.
    QPalette palette;
    palette.setColor(QPalette::Base, QColor(1, 2, 3));
    palette.setColor(QPalette::Button, QColor(4, 5, 6));
    palette.setColor(QPalette::Text, QColor(7, 8, 9));
    // A high byte of FF marks a system colour, whose low byte picks a role in the palette passed
    // in; otherwise the three low bytes are the colour itself. Where nothing can be drawn the
    // result is an invalid QColor, which callers have to expect.
    const struct {
        TColor Stored;
        QColor Drawn;
    } cases[] = {
        {0x0000FF, QColor(255, 0, 0)},         // stored as blue, green, red from the high byte down
        {0x804020, QColor(0x20, 0x40, 0x80)},  //
        {TColor(0xFF000005), QColor(1, 2, 3)}, // the window background
        {TColor(0xFF00000F), QColor(4, 5, 6)}, // the button face (the unavailable colour's default)
        {TColor(0xFF000008), QColor(7, 8, 9)}, // the window text
        {TColor(0xFF000063), QColor()},        // a system colour without a role here
        {clNone, QColor()},
        {clDefault, QColor()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GP_ColourOf(c.Stored, palette), c.Drawn) << std::hex << c.Stored;
}

TEST(DrawingProcedures, HighContrastThemeGivesTheSystemWindowColourAsBranding) {
    // The words are found anywhere in the name, in capitals or small letters, and with a blank, a
    // hyphen or nothing between them.
    const struct {
        const char* Theme;
        bool HighContrast;
    } themes[] = {
        {"HighContrast", true},
        {"HighContrastInverse", true},
        {"Breeze High Contrast", true},
        {"high-contrast:dark", true},
        {"Adwaita", false},
        {"Adwaita:dark", false},
        {"", false},
    };
    for (const auto& t : themes)
        EXPECT_EQ(GP_IsHighContrastTheme(QString::fromLatin1(t.Theme)), t.HighContrast) << t.Theme;

    const QByteArray savedTheme = qgetenv("GTK_THEME");
    const QColor savedColour = G_BrandingBackColour;
    const QColor systemWindow = QApplication::palette().color(QPalette::Active, QPalette::Base);
    // If both colours were the same, the checks below could not tell one mode from the other. The
    // test stops here before it has touched the environment, so nothing needs restoring.
    ASSERT_NE(systemWindow, kBrandingBackColour);
    qputenv("GTK_THEME", "HighContrast");
    // The result tells whether the mode changed, not whether high contrast is on: the switch back
    // to the ordinary theme below gives true as well.
    EXPECT_TRUE(GP_DefineBrandingBackColour());
    EXPECT_TRUE(G_HighContrast);
    EXPECT_EQ(G_BrandingBackColour, systemWindow);
    EXPECT_FALSE(GP_DefineBrandingBackColour()) << "the same mode changes nothing";
    qputenv("GTK_THEME", "Adwaita");
    EXPECT_TRUE(GP_DefineBrandingBackColour());
    EXPECT_FALSE(G_HighContrast);
    EXPECT_EQ(G_BrandingBackColour, kBrandingBackColour);
    // A null array means the variable was not set at all. It is then removed again, since setting
    // it to an empty value would leave it defined.
    if (savedTheme.isNull())
        qunsetenv("GTK_THEME");
    else
        qputenv("GTK_THEME", savedTheme);
    // The branding colour is a global that other tests compare their lists with, so it must not
    // keep this test's value.
    G_BrandingBackColour = savedColour;
    GP_IsHighContrast();
}

TEST(DrawingProcedures, AvailabilityColoursTheThreeLists) {
    const QColor branding(Qt::lightGray);
    const QColor unavailable(Qt::red);
    // An unavailable operator colours all three lists, whatever the queue's state. An unavailable
    // queue on its own colours just the call list.
    const struct {
        bool OperatorAvailable, QueueAvailable;
        QColor CallList, CallProgress, Parked;
    } cases[] = {
        {true, true, branding, branding, branding},
        {true, false, unavailable, branding, branding},
        {false, true, unavailable, unavailable, unavailable},
        {false, false, unavailable, unavailable, unavailable},
    };
    for (const auto& c : cases) {
        const TAvailabilityBackColours colours =
            GP_AvailabilityBackColours(branding, unavailable, c.OperatorAvailable, c.QueueAvailable);
        EXPECT_EQ(colours.CallList, c.CallList) << c.OperatorAvailable << c.QueueAvailable;
        EXPECT_EQ(colours.CallProgress, c.CallProgress) << c.OperatorAvailable << c.QueueAvailable;
        EXPECT_EQ(colours.ParkedDevices, c.Parked) << c.OperatorAvailable << c.QueueAvailable;
    }

    // The window's lists, by their names.
    ScopedUserPreferences preferences;
    // Stored colours have red in the low byte, so 0x0000FF is the red expected below.
    preferences->UnavailableColour = 0x0000FF;
    QWidget window;
    auto* queued = new QListWidget(&window);
    queued->setObjectName(QStringLiteral("CallList"));
    auto* progress = new TEnhancedColumnsListView(&window);
    progress->setObjectName(QStringLiteral("CallProgressListView"));
    auto* parked = new QListWidget(&window);
    parked->setObjectName(QStringLiteral("ParkedDevicesList"));
    GP_UpdateUnavailableBkGndColour(window, true, false);
    EXPECT_EQ(BaseOf(queued), QColor(Qt::red));
    EXPECT_EQ(BaseOf(progress), G_BrandingBackColour);
    EXPECT_EQ(BaseOf(parked), G_BrandingBackColour);
    GP_UpdateUnavailableBkGndColour(window, false, true);
    for (const QWidget* list :
         {static_cast<QWidget*>(queued), static_cast<QWidget*>(progress), static_cast<QWidget*>(parked)})
        EXPECT_EQ(BaseOf(list), QColor(Qt::red)) << list->objectName().toStdString();
    // The counters are attached once the lists are red, so they see the next call alone. In that
    // call the queue is unavailable, which keeps the call list red with no change, while the
    // parked list goes back to the branding colour with one.
    const PaletteChanges queuedChanges(queued);
    const PaletteChanges parkedChanges(parked);
    GP_UpdateUnavailableBkGndColour(window, true, false);
    EXPECT_EQ(queuedChanges.Count, 0) << "a list already in its colour is not repainted";
    EXPECT_EQ(parkedChanges.Count, 1);
    EXPECT_EQ(BaseOf(parked), G_BrandingBackColour);
}

TEST(DrawingProcedures, FocusedSectionColoursItsCaptions) {
    const QColor selected(Qt::blue);
    const QColor text(Qt::black);
    // Both flags must be true and the selected colour must be valid; if one of the three fails,
    // the ordinary text colour is used.
    EXPECT_EQ(GP_SelectedSectionTextColour(true, true, selected, text), selected);
    EXPECT_EQ(GP_SelectedSectionTextColour(false, true, selected, text), text);
    EXPECT_EQ(GP_SelectedSectionTextColour(true, false, selected, text), text);
    EXPECT_EQ(GP_SelectedSectionTextColour(true, true, QColor(), text), text);

    ScopedUserPreferences preferences;
    preferences->ChangeSelectedSectionColour = true;
    preferences->SelectedSectionColour = 0x0000FF;
    const QColor windowText = QApplication::palette().color(QPalette::Active, QPalette::WindowText);
    QWidget window;
    window.setLayout(new QVBoxLayout);
    // The layout makes the window the parent of each added widget, so the window deletes them. The
    // lambda returns a plain QWidget, which is why the list view is cast back to reach its header
    // colour.
    const auto add = [&](QWidget* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        window.layout()->addWidget(widget);
        return widget;
    };
    auto* progress =
        static_cast<TEnhancedColumnsListView*>(add(new TEnhancedColumnsListView, "CallProgressListView"));
    QWidget* progressCaption = add(new QLabel(QStringLiteral("Held")), "CallProgressCaptionPanel");
    QWidget* parked = add(new QListWidget, "ParkedDevicesList");
    QWidget* parkedAt = add(new QLabel(QStringLiteral("Parked at")), "LastCallParkedAtLabel");
    QWidget* parkedFor = add(new QLabel(QStringLiteral("Parked for")), "ParkedForLabel");
    QWidget* radio = add(new QRadioButton(QStringLiteral("All")), "AllRadio");
    window.show();
    window.activateWindow();
    // A widget has the focus only while its window is active, so without this wait hasFocus()
    // could still be false and the colours would be those of an unfocused section.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    progress->setFocus();
    ASSERT_TRUE(progress->hasFocus());
    GP_SetSelectedColour(progress);
    EXPECT_EQ(progress->HeaderFontColor(), QColor(Qt::red));
    EXPECT_EQ(TextOf(progressCaption), QColor(Qt::red));
    EXPECT_NE(TextOf(parkedAt), QColor(Qt::red)) << "another section's caption";

    parked->setFocus();
    // The focus has moved before either call, because the procedure goes by where the focus is
    // now. The section left and the section entered each need a call of their own: the first goes
    // back to the window text colour, the second turns red with both of its captions.
    GP_SetSelectedColour(progress); // the section left
    GP_SetSelectedColour(parked);
    EXPECT_EQ(progress->HeaderFontColor(), windowText);
    EXPECT_EQ(TextOf(progressCaption), windowText);
    EXPECT_EQ(TextOf(parkedAt), QColor(Qt::red));
    EXPECT_EQ(TextOf(parkedFor), QColor(Qt::red));

    radio->setFocus();
    // The radio button has no caption beside it, so its own text takes the colour.
    GP_SetSelectedColour(radio);
    EXPECT_EQ(TextOf(radio), QColor(Qt::red));
    parked->setFocus();
    GP_SetSelectedColour(radio);
    EXPECT_EQ(TextOf(radio), windowText) << "its own colour goes back with the focus";

    preferences->ChangeSelectedSectionColour = false;
    // The parked list still has the focus here, so it is the preference alone that takes the
    // colour away.
    GP_SetSelectedColour(parked);
    EXPECT_EQ(TextOf(parkedAt), windowText);
}

TEST(DrawingProcedures, SearchAreaFollowsTheFontChange) {
    QWidget panel;
    panel.resize(300, 40);
    auto* label = new QLabel(QStringLiteral("Search"), &panel);
    label->setGeometry(4, 4, 60, 15);
    auto* edit = new QLineEdit(&panel);
    edit->setGeometry(70, 10, 120, 20);
    auto* toolBar = new QToolBar(&panel);
    QAction* hidden = nullptr;
    for (const char* name : {"Find", "Clear", "More"}) {
        QAction* action = toolBar->addAction(QString::fromLatin1(name));
        if (qstrcmp(name, "Clear") == 0) hidden = action;
    }
    panel.show();
    const int32_t spacing = toolBar->layout()->spacing();
    int32_t buttons = 0;
    // The expected width has a gap after each visible button and one before the first: two buttons
    // and three gaps. The hidden action is skipped because it takes no room once it is made
    // invisible below.
    for (QAction* action : toolBar->actions())
        if (action != hidden) buttons += toolBar->widgetForAction(action)->width() + spacing;
    hidden->setVisible(false);
    QFont font = panel.font();
    font.setPointSize(17);

    GP_ResizeSearchArea(font, &panel, 13, 17);
    // The sizes grow by 17 - 13 = 4: the panel gets twice that, 40 + 8 = 48, and the label gets it
    // once, 15 + 4 = 19. The edit box moves down by half the panel's growth, from 10 to 14.
    EXPECT_EQ(panel.height(), 48);
    EXPECT_EQ(label->height(), 19);
    EXPECT_EQ(edit->y(), 14);
    EXPECT_EQ(edit->font().pointSize(), 17);
    EXPECT_EQ(toolBar->width(), spacing + buttons);
    EXPECT_EQ(toolBar->y(), 48 - toolBar->height() - 3);

    // The font passed is still the 17 point one, yet the heights return to their old values: they
    // follow the two numbers and not the font.
    GP_ResizeSearchArea(font, &panel, 17, 13);
    EXPECT_EQ(panel.height(), 40);
    EXPECT_EQ(label->height(), 15);
    EXPECT_EQ(edit->y(), 10);
}

// A button keeps the room around its caption when the font changes.
TEST(DrawingProcedures, ButtonFollowsItsCaptionsNewSize) {
    QFont small = QApplication::font();
    small.setPointSize(8);
    QFont large = small;
    large.setPointSize(16);
    const QFontMetrics before(small);
    const QFontMetrics after(large);
    const QString caption = QStringLiteral("Log in");
    QSize newSize, oldSize;
    // Besides returning the room around the caption, the call fills newSize and oldSize with the
    // caption's size in each font, and the checks below rely on them.
    EXPECT_EQ(GP_WidthDifference(before, after, caption, newSize, oldSize, 100),
              100 - before.size(Qt::TextSingleLine, caption).width());
    // If both fonts measured the caption alike, a button that was not resized at all would pass
    // the checks below.
    ASSERT_GT(newSize.width(), oldSize.width());
    ASSERT_GT(newSize.height(), oldSize.height());

    QPushButton button(caption);
    button.resize(100, 30);
    // The room around the caption is kept, not the proportion. With a caption 40 wide before and
    // 75 after, a button of 100 would become 75 + 60 = 135.
    GP_ResizeButton(before, after, &button);
    EXPECT_EQ(button.width() - newSize.width(), 100 - oldSize.width());
    EXPECT_EQ(button.height() - newSize.height(), 30 - oldSize.height());
    GP_ResizeButton(after, before, &button);
    EXPECT_EQ(button.size(), QSize(100, 30));
}

TEST(DrawingProcedures, WorkAreaOfTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Without a form there is no screen to ask, so the primary one is used.
    EXPECT_EQ(GP_GetFormWorkArea(nullptr), area);
    QWidget form;
    EXPECT_EQ(GP_GetFormWorkArea(&form), form.screen()->availableGeometry());
    // The frame fits the work area, its title bar included.
    QWidget main;
    main.resize(200, 100);
    main.show();
    // The size of the title bar and borders comes from the window system and is known once the
    // window is on screen. The main form must therefore be shown before it is fitted, or the frame
    // could end up larger than the work area.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    GP_FitMainFormToWorkArea(&main);
    EXPECT_EQ(main.frameGeometry(), area);
}

} // namespace
