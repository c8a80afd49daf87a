// The Directory and Contact Sidebar pages of the Preferences dialog against recorded directory tabs: each
// tab's settings are edited in a working copy that only Apply writes to its tab, the search fields and the
// second line are checked before anything is written, "All directory groups use the same settings" asks
// first, the tab order is applied, "DIRECT" offers only what the database holds, renamed headers reach
// the other pages' lists when Field Headers is left, and the side bar's lists are stored.

#include "DialogsTestSupport.h"

#include "core/StringConstants.h"
#include "dialogs/DirectoryGroupSettings.h"
#include "dialogs/OperatorSettingsForm.h"
#include "directory/DirectoryPreferences.h"
#include "settings/DBUserPreferences.h"
#include "settings/DisplayColumnCatalogue.h"
#include "settings/PreferenceServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

using namespace dialogstest;

TDisplayColumn* DirColumn(const QString& caption) {
    return G_FieldColumns->FindColumn(caption);
}

// A directory tab as the dialog sees it: its settings, and what the dialog asked of it.
class RecordedDirectoryFrame final : public IDirectorySettingsFrame {
public:
    RecordedDirectoryFrame(const QString& caption, const QString& ref, int tab)
        : FCaption(caption), FRef(ref), Tab(tab) {}
    QString Caption() const override { return FCaption; }
    QString GroupRef() const override { return FRef; }
    int32_t TabIndex() const override { return Tab; }
    TMultiLineDisplayColumnList& DisplayColumns() override { return Lines; }
    TSearchColumns& SearchColumns() override { return Search; }
    void SetXMLBulkUpdate(bool hold) override { Calls << (hold ? "hold" : "release"); }
    void SetupColumns() override { Calls << "columns"; }
    void SetupAvailableSearchFields() override { Calls << "search"; }
    void RefreshCaptions(bool columns, bool labels) override {
        Calls << QStringLiteral("captions %1 %2").arg(columns).arg(labels);
    }
    void SetTabPosition(int32_t position) override {
        Tab = position;
        Calls << QStringLiteral("tab %1").arg(position);
    }

    void SetLine(const QStringList& first, const QStringList& second = {}) {
        Lines.FirstLine().Clear();
        for (const QString& caption : first)
            Lines.FirstLine().Add(DirColumn(caption));
        Lines.SecondLine().Clear();
        for (const QString& caption : second)
            Lines.SecondLine().Add(DirColumn(caption));
    }
    void SetSearch(int count, const QStringList& fields, const QString& sort) {
        Search.SearchFieldCount = count;
        for (int n = 1; n <= TSearchColumns::kSearchFields; ++n)
            Search.SetSearchField(n, n <= fields.size() ? DirColumn(fields[n - 1]) : nullptr);
        Search.SetDefaultSortColumn(DirColumn(sort));
    }
    QStringList FirstLine() const {
        QStringList captions;
        for (int i = 0; i < Lines.FirstLine().Count(); ++i)
            captions << Lines.FirstLine().Columns(i)->Caption;
        return captions;
    }
    QStringList SearchFields() const {
        QStringList captions;
        for (int n = 1; n <= Search.SearchFieldCount; ++n)
            captions << (Search.SearchField(n) ? Search.SearchField(n)->Caption : QString());
        return captions;
    }

    QString FCaption;
    QString FRef;
    int Tab;
    TMultiLineDisplayColumnList Lines;
    TSearchColumns Search{nullptr};
    QStringList Calls;
};

class DirectorySettingsHost final : public IOperatorSettingsHost {
public:
    TSettingsSession Session() const override { return Facts; }
    void ApplyFontSize(TFontSizeStyle) override {}
    void SetAutoUnavailableTimer(bool) override {}
    void UpdateUnavailableColour() override {}
    void SetSearchActions(bool, bool, bool) override {}
    void SetQueuesSorted(bool) override {}
    void RefreshCallLists() override {}
    void RefreshParkArea(bool) override {}
    void ProcessCallParkDisplay(bool) override {}
    void SetAutoDialDelay(int32_t) override {}
    void LoggingChanged() override {}
    void RefreshDirectory() override { Calls << "RefreshDirectory"; }
    void SetContactSideBarVisible(bool visible) override {
        SideBarShown = visible;
        Calls << QStringLiteral("SetContactSideBarVisible %1").arg(visible);
    }
    std::vector<IDirectorySettingsFrame*> DirectoryFrames() override { return Frames; }
    TXMLDirectoryPreferences* DirectoryPreferenceRecord() const override { return Record.get(); }
    void ReorderDirectoryTabs(const std::vector<IDirectorySettingsFrame*>& order) override {
        QStringList captions;
        for (size_t i = 0; i < order.size(); ++i) {
            order[i]->SetTabPosition(int32_t(i));
            captions << order[i]->Caption();
        }
        Calls << "Reorder " + captions.join(',');
    }
    bool ContactSideBarShown() const override { return SideBarShown; }
    void UpdateContactSideBarNotes() override { Calls << "UpdateContactSideBarNotes"; }
    void UpdateContactSideBarFields() override { Calls << "UpdateContactSideBarFields"; }

    TSettingsSession Facts;
    std::vector<IDirectorySettingsFrame*> Frames;
    std::unique_ptr<TXMLDirectoryPreferences> Record;
    bool SideBarShown = true;
    QStringList Calls;
};

class DirectorySettings : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        G_DBUserPreferences = std::make_unique<TDBUserPreferences>();
        Catalogue = std::make_unique<TDisplayColumnCatalogue>();
        Host.Facts.LoggedIn = true;
        Host.Facts.PreferencesRight = true;
        Host.Facts.CanViewContacts = true;
        Host.Facts.DirectoryReady = true;
        Host.Facts.ContactSideBarFeature = true;
        Qelcfg->AllowColumnNameChange = false;
        Main.SetLine({strLAST_NAME_TEXT, strFIRST_NAME_TEXT, strCOMPANY_TEXT, strDEPARTMENT_TEXT});
        Main.SetSearch(3, {strLAST_NAME_TEXT, strFIRST_NAME_TEXT, strCOMPANY_TEXT}, strLAST_NAME_TEXT);
        Sales.SetLine({strCOMPANY_TEXT, strLAST_NAME_TEXT});
        Sales.SetSearch(2, {strCOMPANY_TEXT, strLAST_NAME_TEXT}, strCOMPANY_TEXT);
        Host.Frames = {&Main, &Sales};
        Host.Record = std::make_unique<TXMLDirectoryPreferences>();
        Host.Record->Data_Value = QStringLiteral(
            "<DirectoryPreferences AllUseSameFields=\"false\"><ContactPanel NotesVisible=\"true\" "
            "AbsentVisible=\"false\"><IconFields><Column Name=\"Notes Icon\"/></IconFields><DataFields>"
            "<Column Name=\"Department\"/><Column Name=\"Company\"/></DataFields></ContactPanel>"
            "</DirectoryPreferences>");
        Host.Record->InitialiseXML();
        Host.Record->ContactSideBar->DataFields.Add(DirColumn(strDEPARTMENT_TEXT));
        Host.Record->ContactSideBar->DataFields.Add(DirColumn(strCOMPANY_TEXT));
        Host.Record->ContactSideBar->IconFields.Add(DirColumn(strICON_INFORMATION_TEXT));
    }
    void TearDown() override {
        Host.Record.reset();
        Catalogue.reset();
        G_DBUserPreferences.reset();
        DialogTest::TearDown();
    }

    std::unique_ptr<TOperatorSettingsForm> Open() {
        auto form = std::make_unique<TOperatorSettingsForm>(Host);
        form->SetEnvironment();
        return form;
    }
    template <class T> static T* Named(TOperatorSettingsForm& form, const QString& name) {
        T* widget = form.findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    static QComboBox* SearchCombo(TOperatorSettingsForm& form, int n) {
        return Named<QComboBox>(form, QStringLiteral("SearchBasedOnComboBox%1").arg(n));
    }
    static void Choose(QComboBox* combo, const QString& text) {
        const int at = combo->findText(text);
        ASSERT_GE(at, 0) << text.toStdString();
        combo->setCurrentIndex(at);
    }
    static void SetCount(TOperatorSettingsForm& form, int count) {
        Named<QComboBox>(form, QStringLiteral("NoOfSearchFieldsComboBox"))->setCurrentIndex(count - 1);
    }
    static QListWidgetItem* Item(QListWidget* list, const QString& caption) {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole + 1).toString() == caption) return list->item(i);
        return nullptr;
    }
    static QStringList Checked(QListWidget* list) {
        QStringList captions;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                captions << list->item(i)->data(Qt::UserRole + 1).toString();
        return captions;
    }
    static void SelectGroup(TOperatorSettingsForm& form, int row) {
        Named<QListWidget>(form, QStringLiteral("DirectoryGroupsListBox"))->setCurrentRow(row);
    }

    RecordingForms Forms;
    std::unique_ptr<TDisplayColumnCatalogue> Catalogue;
    RecordedDirectoryFrame Main{QStringLiteral("Full Directory"), QStringLiteral("ALL"), 0};
    RecordedDirectoryFrame Sales{QStringLiteral("Sales"), QStringLiteral("DG0002"), 1};
    DirectorySettingsHost Host;
};

// Each group is shown from its own copy; an edit stays in the copy, also across a change of group, until
// Apply writes each modified copy into its tab (its saves held while it does); Cancel writes nothing.
TEST_F(DirectorySettings, EditsStayInTheCopiesUntilApplyWritesEachTab) {
    {
        auto form = Open();
        ASSERT_TRUE(form->Page(QStringLiteral("Directory")));
        ASSERT_TRUE(form->ListedPages().size() > 0);
        EXPECT_EQ(Named<QCheckBox>(*form, QStringLiteral("AllGroupsSameCheckBox"))->isChecked(), false);
        auto* groups = Named<QListWidget>(*form, QStringLiteral("DirectoryGroupsListBox"));
        ASSERT_EQ(groups->count(), 2);
        EXPECT_EQ(groups->item(0)->text(), QStringLiteral("Full Directory"));
        auto* first = Named<QListWidget>(*form, QStringLiteral("DirectoryFirstLineCheckListBox"));
        // The checked columns lead in stored order.
        EXPECT_EQ(Checked(first), Main.FirstLine());
        EXPECT_EQ(first->item(0)->data(Qt::UserRole + 1).toString(), strLAST_NAME_TEXT);
        EXPECT_EQ(SearchCombo(*form, 1)->currentText(), strLAST_NAME_TEXT);
        EXPECT_EQ(SearchCombo(*form, 4)->currentText(), strNONE_TEXT);
        EXPECT_FALSE(SearchCombo(*form, 4)->isEnabled());

        // The full directory: two search fields, the second the department.
        SetCount(*form, 2);
        Choose(SearchCombo(*form, 2), strDEPARTMENT_TEXT);
        EXPECT_TRUE(form->ApplyButton()->isEnabled());
        // Sales: shown from its own copy, then the job title checked as well.
        SelectGroup(*form, 1);
        EXPECT_EQ(Checked(first), Sales.FirstLine());
        EXPECT_EQ(SearchCombo(*form, 1)->currentText(), strCOMPANY_TEXT);
        Item(first, strJOB_TITLE_TEXT)->setCheckState(Qt::Checked);
        // Back to the full directory: its edit is still there.
        SelectGroup(*form, 0);
        EXPECT_EQ(SearchCombo(*form, 2)->currentText(), strDEPARTMENT_TEXT);
        EXPECT_TRUE(Main.Calls.isEmpty() && Sales.Calls.isEmpty());
        form->CancelBtnClick();
    }
    EXPECT_EQ(Main.SearchFields(), QStringList({strLAST_NAME_TEXT, strFIRST_NAME_TEXT, strCOMPANY_TEXT}));
    EXPECT_TRUE(Main.Calls.isEmpty() && Sales.Calls.isEmpty());

    auto form = Open();
    auto* first = Named<QListWidget>(*form, QStringLiteral("DirectoryFirstLineCheckListBox"));
    SetCount(*form, 2);
    Choose(SearchCombo(*form, 2), strDEPARTMENT_TEXT);
    SelectGroup(*form, 1);
    Item(first, strJOB_TITLE_TEXT)->setCheckState(Qt::Checked);
    ASSERT_TRUE(form->ApplyChanges()) << Forms.Dialogs.join('|').toStdString();
    EXPECT_EQ(Main.SearchFields(), QStringList({strLAST_NAME_TEXT, strDEPARTMENT_TEXT}));
    EXPECT_EQ(Main.FirstLine(),
              QStringList({strLAST_NAME_TEXT, strFIRST_NAME_TEXT, strCOMPANY_TEXT, strDEPARTMENT_TEXT}));
    EXPECT_EQ(Main.Calls, QStringList({"hold", "search", "release"}));
    EXPECT_EQ(Sales.FirstLine(), QStringList({strCOMPANY_TEXT, strLAST_NAME_TEXT, strJOB_TITLE_TEXT}));
    EXPECT_EQ(Sales.Calls, QStringList({"hold", "columns", "release"}));
    // A second Apply has nothing left to write.
    Main.Calls.clear();
    Sales.Calls.clear();
    EXPECT_TRUE(form->ApplyChanges());
    EXPECT_TRUE(Main.Calls.isEmpty() && Sales.Calls.isEmpty());
}

// The search fields of the shown group are checked before anything is written.
TEST_F(DirectorySettings, SearchFieldsAreRefusedAsTheTableSays) {
    struct TSearchCase {
        const char* Name;
        int Count;
        QStringList Choices; // "" leaves the combo as it is
        QString Message;     // empty: accepted
        int Focused;         // the combo shown with the message
    };
    const TSearchCase cases[] = {
        {"same field in 1 and 3",
         3,
         {strLAST_NAME_TEXT, strFIRST_NAME_TEXT, strLAST_NAME_TEXT},
         QStringLiteral("You have already used the \"Last Name\" search field."),
         3},
        {"none chosen in 2", 2, {strLAST_NAME_TEXT, strNONE_TEXT}, strYOU_MUST_SPECIFY_SEARCH_FIELD, 2},
        {"a lower count greys and clears the rest", 1, {}, QString(), 0},
    };
    for (const TSearchCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Forms.Dialogs.clear();
        Main.Calls.clear();
        auto form = Open();
        SetCount(*form, 6);
        for (int n = 1; n <= 6; ++n)
            Choose(SearchCombo(*form, n), n == 1 ? strCOMPANY_TEXT : strNONE_TEXT);
        SetCount(*form, c.Count);
        for (int n = 1; n <= c.Choices.size(); ++n)
            Choose(SearchCombo(*form, n), c.Choices[n - 1]);
        const bool applied = form->ApplyChanges();
        EXPECT_EQ(applied, c.Message.isEmpty());
        if (!applied) {
            EXPECT_EQ(Forms.Dialogs, QStringList{c.Message});
            EXPECT_EQ(form->ActivePage()->Caption(), QStringLiteral("Directory"));
            EXPECT_EQ(form->focusWidget(), SearchCombo(*form, c.Focused));
            EXPECT_TRUE(Main.Calls.isEmpty());
            continue;
        }
        for (int n = c.Count + 1; n <= 6; ++n) {
            EXPECT_FALSE(SearchCombo(*form, n)->isEnabled()) << n;
            EXPECT_EQ(SearchCombo(*form, n)->currentText(), strNONE_TEXT) << n;
        }
        EXPECT_EQ(Main.SearchFields(), QStringList{strCOMPANY_TEXT});
    }
}

// The second line takes at most half the checked text columns of the first: "Add" offers no more, and a
// list holding more is refused. "Add" needs the first line's focus and is hidden with single-line lists.
TEST_F(DirectorySettings, SecondLineTakesHalfTheCheckedTextColumns) {
    auto form = Open();
    form->ShowPage(form->Page(QStringLiteral("Directory")));
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->OkButton()->setFocus();
    auto* first = Named<QListWidget>(*form, QStringLiteral("DirectoryFirstLineCheckListBox"));
    auto* second = Named<QListWidget>(*form, QStringLiteral("DirectorySecondLineListBox"));
    auto* add = Named<QPushButton>(*form, QStringLiteral("DirectoryAddButton"));
    // An icon adds no room: four text columns and the information icon.
    Item(first, strICON_INFORMATION_TEXT)->setCheckState(Qt::Checked);
    first->setCurrentItem(Item(first, strJOB_TITLE_TEXT));
    EXPECT_FALSE(add->isEnabled()) << "the first line has not the focus";
    first->setFocus();
    ASSERT_TRUE(first->hasFocus());
    for (const QString& caption : {strJOB_TITLE_TEXT, strLOCATION_TEXT, strSECTION_TEXT}) {
        first->setCurrentItem(Item(first, caption));
        if (add->isEnabled()) add->click();
        first->setFocus();
    }
    EXPECT_EQ(second->count(), 2);
    // Checking a second-line column on the first line takes it off the second.
    Item(first, strJOB_TITLE_TEXT)->setCheckState(Qt::Checked);
    EXPECT_EQ(second->count(), 1);
    Item(first, strJOB_TITLE_TEXT)->setCheckState(Qt::Unchecked);
    second->addItem(QStringLiteral("spare"));
    second->item(1)->setData(Qt::UserRole,
                             QVariant::fromValue(static_cast<void*>(DirColumn(strROOM_NAME_TEXT))));
    second->addItem(QStringLiteral("spare"));
    second->item(2)->setData(Qt::UserRole,
                             QVariant::fromValue(static_cast<void*>(DirColumn(strREGION_TEXT))));
    EXPECT_FALSE(form->ApplyChanges());
    EXPECT_EQ(Forms.Dialogs,
              QStringList{"To display 3 items in the second line of the directory, you need at "
                          "least 6 fields (excluding icons) selected for the first line."});
    // Delete takes the selected second-line items off.
    second->item(1)->setSelected(true);
    second->item(2)->setSelected(true);
    Named<QPushButton>(*form, QStringLiteral("DirectoryDeleteButton"))->click();
    EXPECT_EQ(second->count(), 1);
    Forms.Dialogs.clear();
    EXPECT_TRUE(form->ApplyChanges()) << Forms.Dialogs.join('|').toStdString();
    EXPECT_EQ(Main.Lines.SecondLine().Count(), 1);
    form->hide();

    // The classic drawing style has single-line lists.
    G_DBUserPreferences->ViewClassicStyle = true;
    auto classic = Open();
    EXPECT_TRUE(Named<QListWidget>(*classic, QStringLiteral("DirectorySecondLineListBox"))->isHidden());
    EXPECT_TRUE(Named<QPushButton>(*classic, QStringLiteral("DirectoryAddButton"))->isHidden());
}

// The first line left with nothing checked stops at once, unless "&Cancel" is where the focus goes. Moving
// an unchecked column changes nothing to apply; moving a checked one does.
TEST_F(DirectorySettings, FirstLineLeftEmptyStopsAndOnlyShownMovesCount) {
    auto form = Open();
    form->ShowPage(form->Page(QStringLiteral("Directory")));
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto* first = Named<QListWidget>(*form, QStringLiteral("DirectoryFirstLineCheckListBox"));
    auto* down = Named<QToolButton>(*form, QStringLiteral("DirectoryFirstLineCheckListBoxDownButton"));
    first->setCurrentItem(Item(first, strJOB_TITLE_TEXT));
    down->click();
    EXPECT_FALSE(form->ApplyButton()->isEnabled()) << "an unchecked column moved";
    first->setCurrentItem(Item(first, strLAST_NAME_TEXT));
    down->click();
    EXPECT_TRUE(form->ApplyButton()->isEnabled()) << "a checked column moved";
    EXPECT_EQ(Checked(first).first(), strFIRST_NAME_TEXT);

    for (int i = 0; i < first->count(); ++i)
        first->item(i)->setCheckState(Qt::Unchecked);
    struct TLeave {
        QWidget* To;
        bool Stops;
    };
    for (const TLeave& leave : {TLeave{form->OkButton(), true}, TLeave{form->CancelButton(), false}}) {
        Forms.Dialogs.clear();
        first->setFocus();
        ASSERT_TRUE(first->hasFocus());
        leave.To->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(Forms.Dialogs, leave.Stops ? QStringList{strMUST_DISPLAY_ATLEAST_ONE_ITEM} : QStringList{})
            << leave.To->objectName().toStdString();
        EXPECT_EQ(first->hasFocus(), leave.Stops);
    }
    form->hide();
}

// "All directory groups use the same settings" asks first: No leaves the box clear and every tab as it
// was; Yes gives every group the shown group's settings, and Apply writes them and the switch.
TEST_F(DirectorySettings, AllGroupsTheSameAsksAndCopiesTheShownGroup) {
    auto form = Open();
    auto* same = Named<QCheckBox>(*form, QStringLiteral("AllGroupsSameCheckBox"));
    Forms.Answer = 7; // No
    same->click();
    EXPECT_FALSE(same->isChecked());
    EXPECT_EQ(
        Forms.Dialogs,
        QStringList{"If you continue you will lose any changes you have made and all your directory groups "
                    "will be configured the same as the \"Full Directory\" directory group.\n\nAre you "
                    "sure you want to continue?"});
    EXPECT_TRUE(form->ApplyChanges());
    EXPECT_TRUE(Main.Calls.isEmpty() && Sales.Calls.isEmpty());
    EXPECT_FALSE(Host.Record->GroupsUseSameColumns());

    Forms.Answer = 6; // Yes
    same->click();
    ASSERT_TRUE(same->isChecked());
    ASSERT_TRUE(form->ApplyChanges());
    EXPECT_TRUE(Host.Record->GroupsUseSameColumns());
    EXPECT_EQ(Sales.FirstLine(), Main.FirstLine());
    EXPECT_EQ(Sales.SearchFields(), Main.SearchFields());
    EXPECT_EQ(Sales.Search.DefaultSortColumn(), DirColumn(strLAST_NAME_TEXT));
    // The switch refreshes every tab's captions.
    EXPECT_TRUE(Sales.Calls.contains("columns"));
    EXPECT_TRUE(Sales.Calls.contains("captions 0 0"));
    EXPECT_TRUE(Main.Calls.contains("captions 1 1"));
}

// Moving a group in the list and applying orders the tabs, each storing its position.
TEST_F(DirectorySettings, ReorderedGroupsBecomeTheTabOrder) {
    auto form = Open();
    SelectGroup(*form, 1);
    auto* up = Named<QToolButton>(*form, QStringLiteral("DirectoryGroupsListBoxUpButton"));
    ASSERT_TRUE(up->isEnabled());
    up->click();
    EXPECT_TRUE(form->ApplyButton()->isEnabled());
    ASSERT_TRUE(form->ApplyChanges());
    EXPECT_TRUE(Host.Calls.contains("Reorder Sales,Full Directory"));
    EXPECT_EQ(Sales.Tab, 0);
    EXPECT_EQ(Main.Tab, 1);
}

// With contacts searched in the database ("DIRECT") the lists offer only what the database holds and a
// search field without an index is greyed; in "NATIVE" everything is offered and nothing is grey. A text
// column without a field of its own is no picture: it must be in the database too.
TEST_F(DirectorySettings, DirectModeOffersWhatTheDatabaseHolds) {
    TDisplayColumn extra(6, false, QString(), QString(), QStringLiteral("Extra"));
    G_FieldColumns->Add(&extra);
    Host.Facts.AlternatesAvailable = true;
    DirColumn(strCOMPANY_TEXT)->InDatabase = true;
    DirColumn(strCOMPANY_TEXT)->Indexed = true;
    DirColumn(strLAST_NAME_TEXT)->InDatabase = true;
    Main.SetSearch(2, {strCOMPANY_TEXT, strJOB_TITLE_TEXT}, strCOMPANY_TEXT);
    struct TOffer {
        QString Caption;
        bool Direct[2]; // offered on the first lines in NATIVE, DIRECT
        bool Search[2]; // offered in the search combos
    };
    const TOffer table[] = {
        {strCOMPANY_TEXT, {true, true}, {true, true}},
        {strLAST_NAME_TEXT, {true, true}, {true, true}}, // indexed by its field
        {strJOB_TITLE_TEXT, {true, false}, {true, false}},
        {strNUMBER_TEXT, {true, true}, {true, true}},
        {strPHONE_TYPE_TEXT, {true, true}, {false, false}},
        {strICON_INFORMATION_TEXT, {true, true}, {false, false}},
        {QStringLiteral("Extra"), {true, false}, {false, false}},
    };
    for (int direct = 0; direct < 2; ++direct) {
        Host.Facts.DownloadType = direct ? QStringLiteral("DIRECT") : QStringLiteral("NATIVE");
        auto form = Open();
        for (const char* list : {"DirectoryFirstLineCheckListBox", "AltFirstLineCheckListBox"}) {
            auto* lines = Named<QListWidget>(*form, QLatin1String(list));
            for (const TOffer& row : table)
                EXPECT_EQ(Item(lines, row.Caption) != nullptr, row.Direct[direct])
                    << list << " " << row.Caption.toStdString() << " direct " << direct;
        }
        QComboBox* combo = SearchCombo(*form, 3);
        for (const TOffer& row : table)
            EXPECT_EQ(combo->findText(row.Caption) >= 0, row.Search[direct])
                << row.Caption.toStdString() << " direct " << direct;
        // The stored job title stays offered in its combo, grey where the database has no index for it.
        QComboBox* second = SearchCombo(*form, 2);
        ASSERT_EQ(second->currentText(), strJOB_TITLE_TEXT);
        const QVariant colour = second->itemData(second->currentIndex(), Qt::ForegroundRole);
        EXPECT_EQ(colour.isValid(), direct == 1);
        EXPECT_FALSE(second->itemData(0, Qt::ForegroundRole).isValid()) << "\"None\" is never grey";
    }
    G_FieldColumns->Extract(&extra);
}

// A header renamed on Field Headers shows in the other pages' lists and combos once that page is left,
// before anything is applied; Apply then renames the column and every tab takes the captions.
TEST_F(DirectorySettings, RenamedHeadersReachTheOtherListsWhenTheirPageIsLeft) {
    Qelcfg->AllowColumnNameChange = true;
    Host.Facts.AlternatesAvailable = true;
    auto form = Open();
    form->ShowPage(form->Page(QStringLiteral("Field Headers")));
    auto* grid = Named<QTableWidget>(*form, QStringLiteral("ColHdrsStringGrid"));
    int row = 0;
    while (row < grid->rowCount() && grid->item(row, 0)->text() != strFIRST_NAME_TEXT)
        ++row;
    ASSERT_LT(row, grid->rowCount());
    grid->item(row, 1)->setText(QStringLiteral("Given Name"));
    auto* first = Named<QListWidget>(*form, QStringLiteral("DirectoryFirstLineCheckListBox"));
    EXPECT_EQ(Item(first, strFIRST_NAME_TEXT)->text(), strFIRST_NAME_TEXT);
    form->ShowPage(form->Page(QStringLiteral("Directory")));
    EXPECT_EQ(Item(first, strFIRST_NAME_TEXT)->text(), QStringLiteral("Given Name"));
    EXPECT_EQ(Item(Named<QListWidget>(*form, QStringLiteral("AltFirstLineCheckListBox")), strFIRST_NAME_TEXT)
                  ->text(),
              QStringLiteral("Given Name"));
    // The second search combo keeps its selection under the new text.
    EXPECT_EQ(SearchCombo(*form, 2)->currentText(), QStringLiteral("Given Name"));
    EXPECT_EQ(DirColumn(strFIRST_NAME_TEXT)->DisplayCaption, strFIRST_NAME_TEXT);

    Item(Named<QListWidget>(*form, QStringLiteral("AltFirstLineCheckListBox")), strLAST_NAME_TEXT)
        ->setCheckState(Qt::Checked);
    ASSERT_TRUE(form->ApplyChanges()) << Forms.Dialogs.join('|').toStdString();
    EXPECT_EQ(DirColumn(strFIRST_NAME_TEXT)->DisplayCaption, QStringLiteral("Given Name"));
    EXPECT_TRUE(Main.Calls.contains("captions 1 1"));
    EXPECT_TRUE(Sales.Calls.contains("captions 1 1"));
    EXPECT_TRUE(Host.Calls.contains("UpdateContactSideBarFields"));
    DirColumn(strFIRST_NAME_TEXT)->DisplayCaption = strFIRST_NAME_TEXT;
}

// The side bar's lists start from the stored fields; Apply refuses an empty list while the side bar is
// shown, then writes the order chosen into the directory preferences; clearing the display box hides it.
TEST_F(DirectorySettings, ContactSideBarListsAreCheckedAndStored) {
    auto form = Open();
    ASSERT_TRUE(form->Page(QStringLiteral("Contact Sidebar")));
    auto* details = Named<QListWidget>(*form, QStringLiteral("ContactDetailsCheckListBox"));
    auto* icons = Named<QListWidget>(*form, QStringLiteral("StatusIconsCheckListBox"));
    EXPECT_EQ(Checked(details), QStringList({strDEPARTMENT_TEXT, strCOMPANY_TEXT}));
    EXPECT_TRUE(Named<QCheckBox>(*form, QStringLiteral("DisplayNotesCheckBox"))->isChecked());
    EXPECT_FALSE(Named<QCheckBox>(*form, QStringLiteral("DisplayAbsentCheckBox"))->isChecked());
    // Numbers are details too; "Type" and "Number" are not.
    EXPECT_NE(Item(details, strMOBILE_TEXT), nullptr);
    EXPECT_EQ(Item(details, strNUMBER_TEXT), nullptr);
    EXPECT_EQ(Checked(icons), QStringList{strICON_INFORMATION_TEXT});

    for (int i = 0; i < details->count(); ++i)
        details->item(i)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(form->ApplyChanges());
    EXPECT_EQ(Forms.Dialogs, QStringList{strMUST_DISPLAY_ATLEAST_ONE_ITEM});
    EXPECT_EQ(form->ActivePage()->Caption(), QStringLiteral("Contact Sidebar"));

    Item(details, strCOMPANY_TEXT)->setCheckState(Qt::Checked);
    Item(details, strMOBILE_TEXT)->setCheckState(Qt::Checked);
    Named<QCheckBox>(*form, QStringLiteral("DisplayAbsentCheckBox"))->click();
    ASSERT_TRUE(form->ApplyChanges()) << Forms.Dialogs.join('|').toStdString();
    const TXMLDirectoryPreferences::TContactSideBar& bar = *Host.Record->ContactSideBar;
    ASSERT_EQ(bar.DataFields.Count(), 2);
    EXPECT_EQ(static_cast<TDisplayColumn*>(bar.DataFields.Items(0))->Caption, strCOMPANY_TEXT);
    EXPECT_TRUE(bar.AbsentVisible());
    const QString xml = Host.Record->Document()->XML();
    EXPECT_TRUE(
        xml.contains(QStringLiteral("<DataFields><Column Name=\"Company\"/><Column Name=\"Mobile\"/>")))
        << xml.toStdString();
    EXPECT_TRUE(Host.Calls.contains("UpdateContactSideBarNotes"));
    EXPECT_TRUE(Host.Calls.contains("UpdateContactSideBarFields"));

    Host.Calls.clear();
    auto* display = Named<QGroupBox>(*form, QStringLiteral("ContactSideBarGroupBox"));
    QTest::keyClick(display, Qt::Key_Space);
    ASSERT_FALSE(display->isChecked());
    EXPECT_TRUE(form->ApplyButton()->isEnabled());
    ASSERT_TRUE(form->ApplyChanges());
    // Hidden, the side bar keeps its stored lists.
    EXPECT_TRUE(Host.Calls.contains("SetContactSideBarVisible 0")) << Host.Calls.join('|').toStdString();
    EXPECT_FALSE(Host.Calls.contains("UpdateContactSideBarFields"));
    EXPECT_FALSE(Host.SideBarShown);

    // Nothing stored means every field the side bar may show.
    Host.Record->ContactSideBar->DataFields.Clear();
    Host.Record->ContactSideBar->IconFields.Clear();
    Host.SideBarShown = true;
    auto fresh = Open();
    for (const char* name : {"ContactDetailsCheckListBox", "StatusIconsCheckListBox"}) {
        auto* list = Named<QListWidget>(*fresh, QLatin1String(name));
        ASSERT_GT(list->count(), 1) << name;
        EXPECT_EQ(Checked(list).size(), list->count()) << name;
    }
    // In the columns' own order: the title is the first field column that is a row.
    EXPECT_EQ(Checked(Named<QListWidget>(*fresh, QStringLiteral("ContactDetailsCheckListBox"))).first(),
              strTITLE_TEXT);
}

TEST_F(DirectorySettings, PicturesOfTheDirectoryAndSideBarPages) {
    auto form = Open();
    form->resize(760, 620);
    for (const char* caption : {"Directory", "Contact Sidebar"}) {
        form->ShowPage(form->Page(QLatin1String(caption)));
        SaveScreen(*form, QStringLiteral("settings-") + form->Page(QLatin1String(caption))->objectName());
    }
}

} // namespace
