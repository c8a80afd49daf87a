/*
 * Runs a directory tab: a row of search edits above a contact list that is filled either from an
 * in-memory index or from a database search. SetEnvironment must come first, because it creates
 * FSearchInfo, and most methods do nothing without it. From then on typed text goes through
 * SearchEditChange into FSearchInfo->SearchTerms, StartSearch hands the terms to the active
 * source, and the rows come back through ShowRows for the index or ShowDatabaseRows for the
 * database. Whether FDBSearch is set decides between the two paths. FInitialising and FSpreading
 * keep header signals from being stored or passed on while the code itself is changing columns.
 */
#include "console_window/DirectoryFrame.h"

#include "call_handling/DialKey.h"
#include "call_lists/DrawingStyle.h"
#include "console_window/DirectoryDBSearch.h"
#include "console_window/HeaderPainting.h"
#include "console_window/MessageBoxes.h"
#include "console_window/SearchFieldLimits.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "core/gui/GestEdit.h"
#include "core/gui/QtColors.h"
#include "directory/ContactSortList.h"
#include "directory/DirectoryPreferences.h"
#include "directory/SearchInfo.h"
#include "directory/SearchThread.h"
#include "session/contacts/ContactRows.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// The layout whose fixed columns fill the empty search fields: last name, first name, department,
// keyword, number, quick search.
constexpr int32_t kStandardSearchLayout = 2;
// A null column gives false, so the field of an edit that has none can be passed in unchecked.
bool IsQuickSearchColumn(const TDisplayColumn* column) {
    return column && column->GetColumnType() == 20;
}

} // namespace

TDirectoryFrame::TDirectoryFrame(const TDirectoryFrameHost& host, const QString& groupRef,
                                 const QString& listName, QWidget* parent)
    : QWidget(parent), FHost(host), FGroupRef(groupRef), FListName(listName), FSearchColumns(host.Catalogue) {
    // The controls have to exist before anything else, since the other methods use FListView and
    // the edits without a null check.
    BuildControls();
    FReSearchTimer.setSingleShot(true);
    FReSearchTimer.setInterval(kReSearchDelayMs);
    connect(&FReSearchTimer, &QTimer::timeout, this, [this] {
        // The choice of sort is made when the timer fires, not when it is started, so terms typed
        // during the wait count. With no terms left the default sort is used.
        GP_CatchLogContinue("TDirectoryFrame.ForceRefresh",
                            [this] { StartSearch(!FSearchInfo || FSearchInfo->SearchTerms.empty()); });
    });
}

void TDirectoryFrame::ForceReSearch() {
    GP_CatchLogContinue("TDirectoryFrame.ForceReSearch", [this] {
        // Starting a timer that is already running restarts it, so a burst of calls ends in one
        // search, kReSearchDelayMs after the last call. StartSearch stops the timer if another
        // search comes first.
        FReSearchTimer.start();
        if (G_LoggingOn)
            GP_WriteTraceLog(QStringLiteral("\"TDirectoryFrame.ForceReSearch\",\"Refresh PDG:") + FGroupRef +
                             QStringLiteral(" at ") +
                             QDateTime::currentDateTime().addMSecs(kReSearchDelayMs).toString(Qt::ISODate) +
                             QLatin1Char('"'));
    });
}

// Only notes the two states. ShowFilterWarnings turns them into a message, and a removed group
// takes precedence over an unavailable field when both are set.
void TDirectoryFrame::SetFilterWarnings(bool groupsRemoved, bool invalidFields) {
    FGroupsRemoved = groupsRemoved;
    FInvalidFilterFields = invalidFields;
}

void TDirectoryFrame::ShowFilterWarnings() {
    GP_CatchLogContinue("TDirectoryFrame.NewTabSheetWndProc", [this] {
        QString first;
        if (FGroupsRemoved)
            first = QStringLiteral(
                "System directory group(s) used by this filter are no longer assigned to you.");
        else if (FInvalidFilterFields)
            first = QStringLiteral("Field(s) used by this filter are no longer available.");
        if (first.isEmpty()) return;
        // The buttons are passed as a bit set, hence the shift: the bit at position mbOK stands
        // for the OK button.
        GP_MessageBox(window(),
                      first +
                          QStringLiteral("\n\nYou may need to reconfigure this Personal Directory Group."),
                      QApplication::applicationName(), mtInformation, uint16_t(1u << mbOK));
    });
}

// The child widgets are deleted by the QWidget base after this body has run, so FListView can
// still be used here.
TDirectoryFrame::~TDirectoryFrame() {
    // The search states leave their threads and the index before the list that shows their rows goes.
    FListView->Model().ShowList(nullptr, 0, false);
    FDBSearch.reset();
    FSearchInfo.reset();
}

// Called once from the constructor. The edits come out hidden and disabled:
// SetupAvailableSearchFields later shows those that have a field, and SetupControls enables them.
void TDirectoryFrame::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    FSearchPanel = new QWidget(this);
    FSearchPanel->setObjectName(QStringLiteral("SearchBasePanel"));
    auto* panelLayout = new QHBoxLayout(FSearchPanel);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->setSpacing(4);
    FToolBar = new QToolBar(FSearchPanel);
    FToolBar->setObjectName(QStringLiteral("DirectorySearchToolBar"));
    FToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    panelLayout->addWidget(FToolBar, 0, Qt::AlignBottom);
    for (int32_t i = 0; i < kSearchEdits; ++i) {
        auto* position = new QWidget(FSearchPanel);
        auto* positionLayout = new QVBoxLayout(position);
        positionLayout->setContentsMargins(0, 0, 0, 0);
        positionLayout->setSpacing(1);
        auto* label = new QLabel(position);
        label->setObjectName(QStringLiteral("Search%1Label").arg(i + 1));
        auto* edit = new TFilterAlignEdit(position);
        edit->setObjectName(QStringLiteral("Search%1Edit").arg(i + 1));
        edit->setEnabled(false);
        // The edit's focus changes and key presses reach eventFilter before the edit handles them.
        edit->installEventFilter(this);
        positionLayout->addWidget(label);
        positionLayout->addWidget(edit);
        panelLayout->addWidget(position, 1);
        FLabels[static_cast<size_t>(i)] = label;
        FEdits[static_cast<size_t>(i)] = edit;
        // Edits are numbered from 1 in all methods while the arrays count from 0, so index 0
        // reports as edit 1. That leaves 0 free to mean "no edit" in FAheadEdit.
        connect(edit, &QLineEdit::textChanged, this, [this, i] { SearchEditChange(i + 1); });
        edit->TypingAhead = [this, i](const QString& text) { SearchAhead(i + 1, text); };
        // Undoes a search ahead whose text never arrived in the edit. If the note belongs to
        // another edit, or to none, nothing happens.
        edit->TypingMissed = [this, i] {
            // The edit kept its text: the rows follow it again.
            if (FAheadEdit != i + 1) return;
            // The note is wiped before SearchEditChange runs. Otherwise a matching note could make
            // it take the search as already done and skip the new one.
            FAheadEdit = 0;
            FAheadText.clear();
            SearchEditChange(i + 1);
        };
        position->hide();
    }
    layout->addWidget(FSearchPanel);
    FListView = new TDirectoryListView(this);
    FListView->setObjectName(FListName);
    GP_DrawDirectoryHeaderPictures(*FListView);
    // Drawn in the info background, which the branding colour takes over.
    QPalette palette = FListView->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    FListView->setPalette(palette);
    FListView->installEventFilter(this);
    FListView->ShowFocused = [this] { return FSearchEditFocused; };
    // The header fits the operator's list pictures.
    FListView->HeaderPictureSize = [] { return QelStartupCfg ? QelStartupCfg->GetIconSize() : 0; };
    FListView->Model().AccessibilityRole = [] {
        return G_LocalEnvironment && G_LocalEnvironment->IsVIOCRole();
    };
    layout->addWidget(FListView, 1);
    connect(FListView, &QAbstractItemView::doubleClicked, this, [this] { EnterOnSelected(true); });
    connect(FListView, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { ListClicked(index); });
    connect(FListView->header(), &QHeaderView::sectionClicked, this,
            [this](int logical) { ListColumnClicked(logical); });
    // Covers resizes by the user and by code. Those made during SetEnvironment are ignored, since
    // they only repeat stored settings. A column without a first-line display column has nothing
    // to store its width in and is passed over.
    connect(FListView->header(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (FInitialising) return;
        std::vector<TListColumn>& columns = FListView->Model().Columns();
        if (logical < 0 || logical >= static_cast<int>(columns.size()) || !columns[size_t(logical)].Line1)
            return;
        // The width is kept in the model's column and in the display column behind it, even in the
        // middle of a drag. Only writing the settings and passing the width to other tabs wait for
        // the end of the drag.
        columns[size_t(logical)].Width = size;
        GP_StoreColumnWidth(*columns[size_t(logical)].Line1, dtDirectory, size);
        // While a divider is dragged the widths are kept once, when it is let go.
        if (FListView->TrackingColumn()) return;
        StoreColumns();
        SpreadColumnWidths();
    });
    // Completes a drag: the sectionResized handler returned early while the divider was tracked,
    // so the storing and spreading are done here.
    FListView->ColumnTrackEnded = [this] {
        if (FInitialising) return;
        StoreColumns();
        SpreadColumnWidths();
    };
    // The from and to values are visual positions, not logical indexes, which is also what
    // moveSection expects on the other tabs' headers.
    connect(FListView->header(), &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
        if (FInitialising) return;
        std::vector<TListColumn> shown = FListView->ShownColumns();
        TXMLMultiLineColumnsType* xml =
            FPreferences && FPreferences->Root() ? FPreferences->Root()->Columns() : nullptr;
        const int32_t iconWidth = G_AppDrawingStyle ? G_AppDrawingStyle->GetIconColumnWidth() : 50;
        // Runs before the FSpreading check on purpose of order: a tab whose column was moved by
        // another tab still updates and stores its own columns, and only the passing on is
        // skipped.
        if (GP_ListviewColumnDragged(shown, FDisplayColumns, xml, iconWidth)) StoreColumns();
        // Every tab that uses the same settings moves the column at the same place.
        if (FSpreading) return;
        for (TDirectoryFrame* other : SameSettingsTabs()) {
            QHeaderView* header = other->FListView->header();
            // Another tab may show fewer columns. A position its header does not have is left out
            // instead of being moved elsewhere.
            if (from >= header->count() || to >= header->count()) continue;
            // moveSection makes the other tab's own sectionMoved handler run at once. The flag
            // stops that handler from moving the sections of further tabs, this one included, in
            // turn.
            other->FSpreading = true;
            header->moveSection(from, to);
            other->FSpreading = false;
        }
    });
}

// Gives the tabs that share settings with this one, without this tab itself and without tabs still
// inside SetEnvironment. The list is empty when the host supplies no such function.
std::vector<TDirectoryFrame*> TDirectoryFrame::SameSettingsTabs() {
    std::vector<TDirectoryFrame*> others;
    if (FHost.SameSettingsTabs)
        for (TDirectoryFrame* frame : FHost.SameSettingsTabs())
            if (frame != this && !frame->FInitialising) others.push_back(frame);
    return others;
}

void TDirectoryFrame::SpreadColumnWidths() {
    if (FSpreading) return;
    // Every tab that uses the same settings takes the widths at the same places, and keeps them.
    QHeaderView* mine = FListView->header();
    for (TDirectoryFrame* other : SameSettingsTabs()) {
        QHeaderView* header = other->FListView->header();
        // Without the flag a half-updated tab could spread back. With widths 100, 80 here and 60,
        // 40 there, the first resize gives 100, 40 there, and its handler would then push the 40
        // onto the second column here.
        other->FSpreading = true;
        bool changed = false;
        for (int i = 0; i < std::min(mine->count(), header->count()); ++i) {
            // Widths are matched by visual place. Each header maps the place to its own logical
            // index, because the same place can hold different logical sections in two tabs.
            const int width = mine->sectionSize(mine->logicalIndex(i));
            const int logical = header->logicalIndex(i);
            if (header->sectionSize(logical) == width) continue;
            header->resizeSection(logical, width);
            changed = true;
        }
        other->FSpreading = false;
        // Tabs whose widths already agreed are not written again.
        if (changed) other->StoreColumns();
    }
}

// Takes numbers from 1 to kSearchEdits and gives null outside that range. Callers that loop over
// exactly this range use the result unchecked.
QLineEdit* TDirectoryFrame::SearchEdit(int32_t number) const {
    return number >= 1 && number <= kSearchEdits ? FEdits[static_cast<size_t>(number - 1)] : nullptr;
}

QLabel* TDirectoryFrame::SearchLabel(int32_t number) const {
    return number >= 1 && number <= kSearchEdits ? FLabels[static_cast<size_t>(number - 1)] : nullptr;
}

// Prepares the tab for a group but starts no search of its own. The preferences pointer is kept
// and used by later column changes, so it has to stay valid as long as the tab may store columns.
void TDirectoryFrame::SetEnvironment(TXMLDirGroupPreferences* preferences, TContactSortList* index,
                                     const QString& name, const QString& description,
                                     const TMultiLineDisplayColumnList* mainColumns, bool twoLine) {
    GP_CatchLogContinue("TDirectoryFrame.SetEnvironment", [&] {
        // Held until the columns and fields are in place, so that header and edit signals raised
        // on the way neither store settings nor start searches.
        FInitialising = true;
        FPreferences = preferences;
        FGroupName = name;
        FGroupDescription = description;
        FTwoLine = twoLine;
        FListView->RowOptions.TwoLine = twoLine;
        FListView->RowOptions.ColouredNotes = G_DBUserPreferences && G_DBUserPreferences->ColouredNotes;
        FListView->RowOptions.IconSize = 16;
        // With alternate row colouring off, or no startup configuration, a default-constructed and
        // therefore invalid QColor is set.
        FListView->RowOptions.AlternateRowColour =
            QelStartupCfg && QelStartupCfg->AlternateRowColourEnabled
                ? TColorToQColor(TColor(QelStartupCfg->AlternateRowColour))
                : QColor();
        setToolTip(description);
        FSearchInfo = std::make_unique<TSearchInfo>(0);
        FSearchInfo->ListName = FListName;
        FSearchInfo->Thread = FHost.Thread;
        FSearchInfo->SetContactSortList(index);
        // The configured fields are read before ResolveColumns, which then fills only the fields
        // left empty. In the other order the layout's columns would already be in place when the
        // settings are read.
        ReadXMLSearchFields();
        TXMLMultiLineColumnsType* xml =
            FPreferences && FPreferences->Root() ? FPreferences->Root()->Columns() : nullptr;
        if (FHost.Catalogue)
            GP_ReadXMLDisplayColumns(*FHost.Catalogue, xml, FDisplayColumns, dtDirectory,
                                     TColumnDefaults{true, twoLine, mainColumns});
        FSearchColumns.ResolveColumns(kStandardSearchLayout);
        // Read only after the columns are resolved, and needed before SetupColumns, which places
        // the sort indicator by the search state's sort column.
        FSearchInfo->DefaultSortColumn = FSearchColumns.DefaultSortColumn();
        FSearchInfo->SetCurSortCol(FSearchColumns.DefaultSortColumn());
        SetupAvailableSearchFields();
        SetupColumns();
        FInitialising = false;
        // Comes after FInitialising is cleared, as the last step, since enabling an edit depends
        // on the fields resolved above.
        SetupControls(true);
    });
}

// Swaps the index under an existing search state, keeping the text in the edits. Before
// SetEnvironment there is no state to give it to and the call has no effect.
void TDirectoryFrame::SetContactSortList(TContactSortList* index) {
    if (!FSearchInfo) return;
    FSearchInfo->SetContactSortList(index);
    FSearchInfo->DefaultSortColumn = FSearchColumns.DefaultSortColumn();
    // No index (a call filter no directory group is allocated to): nobody to list, and the rows of the
    // index shown before go.
    if (!index) {
        FListView->Model().ShowList(nullptr, 0, false);
        return;
    }
    // Text still in an edit is searched for again in the new index. Without text the list comes up
    // in the default sort.
    StartSearch(!HasSearchText());
}

// Takes the search fields from the main tab if settings are shared, otherwise from this group's
// XML. When neither is there, the fields stay as they are and ResolveColumns has to fill them.
void TDirectoryFrame::ReadXMLSearchFields() {
    // While every tab uses the same settings, a group's tab searches the main tab's fields.
    if (TDirectoryFrame* main = FHost.SameSettingsMain ? FHost.SameSettingsMain() : nullptr;
        main && main != this) {
        // Fields, sort column and field count are copied as one set. A count that did not match
        // the fields would hide filled edits or leave gaps in the row.
        TSearchColumns& same = main->SearchColumns();
        FSearchColumns.SetDefaultSortColumn(same.DefaultSortColumn());
        for (int32_t number = 1; number <= kSearchEdits; ++number)
            FSearchColumns.SetSearchField(number, same.SearchField(number));
        FSearchColumns.SearchFieldCount = same.SearchFieldCount;
        return;
    }
    TXMLDirectoryType* root = FPreferences ? FPreferences->Root() : nullptr;
    if (!root || !FHost.Catalogue) return;
    TXMLSearchFieldsType* fields = root->SearchFields();
    const QString sortName = fields->DefaultSortOrder().trimmed();
    if (!sortName.isEmpty()) FSearchColumns.SetDefaultSortColumn(FHost.Catalogue->FindColumn(sortName));
    // Fields stored beyond the number of edits are ignored.
    const int count = std::min(fields->Count(), kSearchEdits);
    for (int i = 0; i < count; ++i)
        FSearchColumns.SetSearchField(i + 1, FHost.Catalogue->FindColumn(fields->Field(i).trimmed()));
    // An empty field list leaves the count alone, so a group without configured fields does not
    // lose all its search edits.
    if (count > 0) FSearchColumns.SearchFieldCount = count;
}

// Shows an edit, along with its label, only if its number is within the field count and it has a
// column. With a count of 4, edits from number 5 on are hidden and emptied even if they have a
// column.
void TDirectoryFrame::SetupAvailableSearchFields() {
    const int32_t visible = FSearchColumns.GetSearchFieldCount();
    for (int32_t number = 1; number <= kSearchEdits; ++number) {
        TDisplayColumn* column = FSearchColumns.SearchField(number);
        QLineEdit* edit = SearchEdit(number);
        QLabel* label = SearchLabel(number);
        const bool shown = number <= visible && column;
        edit->parentWidget()->setVisible(shown);
        if (!shown) {
            // Signals are blocked so that emptying a hidden edit does not run SearchEditChange,
            // which would rebuild the terms and start a search.
            edit->blockSignals(true);
            edit->clear();
            edit->blockSignals(false);
            continue;
        }
        label->setText(column->DisplayCaption);
        label->setToolTip(column->DisplayCaption);
        const TSearchFieldLimits limits =
            GP_SearchFieldLimits(column, Qelcfg ? Qelcfg->ContactNumberType : QStringLiteral("Numeric"));
        // The cast holds because BuildControls creates each of these edits as a TFilterAlignEdit.
        // SearchEdit only hands them out as the base class.
        static_cast<TFilterAlignEdit*>(edit)->SetValidChars(limits.ValidChars);
        edit->setMaxLength(limits.MaxLength);
        edit->setAccessibleName(column->DisplayCaption);
    }
}

// Switches between one-line and two-line rows without a new search. Before SetEnvironment just the
// setting is noted, and the columns are built later.
void TDirectoryFrame::RefreshStyle(bool twoLine) {
    GP_CatchLogContinue("TDirectoryFrame.RefreshStyle", [&] {
        FTwoLine = twoLine;
        FListView->RowOptions.TwoLine = twoLine;
        if (!FSearchInfo) return;
        SetupColumns();
        FListView->doItemsLayout();
        FListView->viewport()->update();
    });
}

// Builds the model's columns from FDisplayColumns and applies them to the header. It must run
// again whenever the row style or the display columns change.
void TDirectoryFrame::SetupColumns() {
    const int32_t iconWidth = G_AppDrawingStyle ? G_AppDrawingStyle->GetIconColumnWidth() : 50;
    // The image column holds the icon with a margin on both sides, so with the 16 set in
    // SetEnvironment it is 16 plus twice kColumnMargin.
    const int32_t imageWidth = FListView->RowOptions.IconSize + 2 * kColumnMargin;
    FListView->Model().SetColumns(
        GP_SetupIntExtColumns(FDisplayColumns, dtDirectory, true, FTwoLine, iconWidth, imageWidth));
    FListView->ApplyColumns();
    // The sort indicator on the column the list is sorted by.
    const std::vector<TListColumn>& columns = FListView->Model().Columns();
    const TDisplayColumn* sorted = FSearchInfo ? FSearchInfo->SortColumn() : nullptr;
    // For a search sorted by a keyword column the indicator goes to the default sort column
    // instead. RestoreSortIndicator keeps to the same rule.
    if (sorted && IsKeywordColumnType(sorted->GetColumnType())) sorted = FSearchInfo->DefaultSortColumn;
    // Switched off first, so a sort column that is not among the shown columns leaves no indicator
    // on an unrelated header.
    FListView->header()->setSortIndicatorShown(false);
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].Line1 == sorted) {
            FListView->header()->setSortIndicatorShown(true);
            FListView->header()->setSortIndicator(static_cast<int>(i), Qt::AscendingOrder);
        }
}

// Saves the columns as the header shows them, in the group's XML and from there in the database.
// Without preferences the changes last only as long as the tab.
void TDirectoryFrame::StoreColumns() {
    if (!FPreferences || !FPreferences->Root()) return;
    GP_CatchLogContinue("TDirectoryFrame.SetupColumnXML", [&] {
        GP_WriteXMLColumns(FListView->ShownColumns(), FPreferences->Root()->Columns());
        FPreferences->UpdateDBXML();
    });
}

// Brings the header, the edits and the rows in line with the tab's state. It is called again
// whenever the source or the database connection changes, with FControlsEnabled as the remembered
// wish.
void TDirectoryFrame::SetupControls(bool enabled) {
    FControlsEnabled = enabled;
    FListView->setEnabled(enabled);
    // The headers follow the contact source: in the database a column it cannot search is grey while the
    // tab takes searches, and a click sorts only where the database can order the rows.
    FListView->Model().SetHeaderRules(G_LocalEnvironment && G_LocalEnvironment->DownloadType() == cdtDirect,
                                      enabled);
    FListView->header()->viewport()->update();
    for (int32_t number = 1; number <= kSearchEdits; ++number) {
        QLineEdit* edit = SearchEdit(number);
        // Enabling depends on the field, on the tab as a whole, on whether a database search is
        // set and on whether that database is connected, so one edit can be off while its
        // neighbour stays on.
        const bool on = GP_SearchFieldEnabled(FSearchColumns.SearchField(number), enabled,
                                              FDBSearch != nullptr, FDBConnected);
        edit->setEnabled(on);
        if (!on && !edit->text().isEmpty()) {
            // A disabled edit must not keep text the user can no longer change. The signals are
            // blocked, so its term has to be removed by hand below, and no search starts from
            // here.
            edit->blockSignals(true);
            edit->clear();
            edit->blockSignals(false);
            // The emptied edit no longer searches: the tab's next search is without its text.
            if (FSearchInfo)
                std::erase_if(FSearchInfo->SearchTerms, [&](const auto& term) {
                    return term.first == FSearchColumns.SearchField(number);
                });
        }
    }
    if (!enabled) FListView->Model().ShowList(nullptr, 0, false);
}

// Looks at the edits themselves and not at SearchTerms, so text counts even if no term was made
// from it.
bool TDirectoryFrame::HasSearchText() const {
    for (const QLineEdit* edit : FEdits)
        if (!edit->text().isEmpty()) return true;
    return false;
}

// Starts the search for text the edit is about to take, before its textChanged signal. Each early
// return leaves FAheadEdit at 0, and SearchEditChange then searches in the ordinary way.
void TDirectoryFrame::SearchAhead(int32_t number, const QString& text) {
    FAheadEdit = 0;
    FAheadText.clear();
    if (FInitialising || !FSearchInfo || FDBSearch || text.isEmpty()) return;
    GP_CatchLogContinue("TDirectoryFrame.SearchAhead", [&] {
        // As the change would search: at once, for this edit's text alone (no other edit holds one), and on
        // the search thread, which then runs while the edit lays its text out.
        if (G_DBUserPreferences &&
            (G_DBUserPreferences->KeyPressSearchDelay > 0 || G_DBUserPreferences->EnterStartsSearch))
            return;
        TDisplayColumn* typedColumn = FSearchColumns.SearchField(number);
        if (!typedColumn || !SearchEdit(number)->isEnabled()) return;
        // Text in another edit would make the terms depend on AND searching and on the clearing
        // rules. Those are worked out in SearchEditChange, so such cases are left to it.
        for (int32_t other = 1; other <= kSearchEdits; ++other)
            if (other != number && !SearchEdit(other)->text().isEmpty()) return;
        // For the ALL group the host's filter mode decides, and without one the answer is no.
        // Other groups go by their own SubsetOnly. A search ahead is made only for subset
        // searches.
        const bool subset = FGroupRef == QLatin1String("ALL") ? FHost.FilterMode && FHost.FilterMode()
                                                              : FSearchInfo->SubsetOnly;
        if (!subset) return;
        FSearchInfo->SearchTerms.clear();
        FSearchInfo->SearchTerms.emplace_back(typedColumn, text);
        FSearchInfo->SubsetOnly = true;
        StartSearch(false);
        // Noted only once the search has been requested. SearchEditChange compares both number and
        // text, so a change in another edit or to other text still gets its own search.
        FAheadEdit = number;
        FAheadText = text;
    });
}

// Turns an edit's new text into search terms and decides when to search. If SearchAhead(1, "smi")
// ran and edit 1 now holds "smi", the terms are rebuilt all the same but no second search is
// requested.
void TDirectoryFrame::SearchEditChange(int32_t number) {
    // The edit took the text searched for ahead: that search stands.
    const bool searched = FAheadEdit == number && FAheadText == SearchEdit(number)->text();
    FAheadEdit = 0;
    FAheadText.clear();
    if (FInitialising || !FSearchInfo) return;
    if (FHost.SearchTextChanged) FHost.SearchTextChanged();
    GP_CatchLogContinue("TDirectoryFrame.SearchEditChange", [&] {
        const int32_t delay = G_DBUserPreferences ? G_DBUserPreferences->KeyPressSearchDelay : 0;
        // The host is called with true before the terms are rebuilt, and with false at the end
        // once a delayed search is due. The paths that return earlier make only this first call.
        if (delay > 0 && FHost.DelaySearch) FHost.DelaySearch(this, true);
        TDisplayColumn* typedColumn = FSearchColumns.SearchField(number);
        const bool andSearching = G_DBUserPreferences && G_DBUserPreferences->GetUseANDSearching();
        // single governs the edits to the left of the typed one, clear those to the right. With
        // AND searching and ClearOnANDsearching, typing in edit 3 keeps 1 and 2 but empties 4
        // onwards. Without AND searching, or in a quick search field, all others are emptied.
        const bool single = !andSearching || IsQuickSearchColumn(typedColumn);
        const bool clear = !andSearching || IsQuickSearchColumn(typedColumn) ||
                           (G_DBUserPreferences && G_DBUserPreferences->ClearOnANDsearching);
        // Without AND searching one edit at a time holds text.
        for (int32_t other = 1; other <= kSearchEdits; ++other) {
            if (other == number) continue;
            if ((other < number && single) || (other > number && clear)) {
                QLineEdit* edit = SearchEdit(other);
                if (edit->text().isEmpty()) continue;
                // Blocking the signals keeps this method from being entered again for each edit it
                // empties, which would in turn clear the edit being typed in.
                edit->blockSignals(true);
                edit->clear();
                edit->blockSignals(false);
            }
        }
        // Rebuilt from the edits each time, in edit order, so removed text cannot linger as a
        // term. Without AND searching only the typed edit is considered.
        FSearchInfo->SearchTerms.clear();
        for (int32_t n = 1; n <= kSearchEdits; ++n) {
            if (!andSearching && n != number) continue;
            QLineEdit* edit = SearchEdit(n);
            if (edit->isEnabled() && !edit->text().isEmpty() && FSearchColumns.SearchField(n))
                FSearchInfo->SearchTerms.emplace_back(FSearchColumns.SearchField(n), edit->text());
        }
        // The filter mode can change between searches, so the ALL tab asks for it each time. Other
        // groups keep the value they have.
        if (FGroupRef == QLatin1String("ALL"))
            FSearchInfo->SubsetOnly = FHost.FilterMode && FHost.FilterMode();
        // Emptied edits bring the full list back at once in the default sort, even when searches
        // otherwise wait for Enter or for a pause in the typing.
        if (FSearchInfo->SearchTerms.empty()) {
            StartSearch(true);
            return;
        }
        // The terms are ready at this point. The Enter key handled in eventFilter searches with
        // them.
        if (G_DBUserPreferences && G_DBUserPreferences->EnterStartsSearch) return;
        if (delay <= 0 || !FHost.DelaySearch) {
            if (!searched) StartSearch(false);
        } else {
            FHost.DelaySearch(this, false);
        }
    });
}

// Searches with the terms as SearchEditChange last left them. Before SetEnvironment it passes
// false, and StartSearch returns without searching.
void TDirectoryFrame::SearchTyped() {
    StartSearch(FSearchInfo && FSearchInfo->SearchTerms.empty());
}

// Sends the current terms to whichever source is active. useDefaultSort is passed on to that
// source, and callers generally ask for it when there are no terms.
void TDirectoryFrame::StartSearch(bool useDefaultSort) {
    // A search of any origin makes a pending re-search void.
    FReSearchTimer.stop();
    if (!FSearchInfo) return;
    GP_CatchLogContinue("TDirectoryFrame.StartSearch", [&] {
        if (FDBSearch) {
            // The database is searched only while it is up; its rows come back through ShowDatabaseRows.
            if (FDBConnected)
                FDBSearch->Search(FSearchInfo->SearchTerms, FSearchInfo->SortColumn(), useDefaultSort);
            // With a database search set, the index is not used as a substitute: while the
            // database is down the request is dropped.
            return;
        }
        FSearchInfo->Search(useDefaultSort);
        // An incremental search shows the whole list from the nearest row on. A subset search leaves the
        // rows as they stand until its result comes, and chooses in that.
        if (!FSearchInfo->SubsetOnly && FSearchInfo->ResultList() &&
            FSearchInfo->ResultList() == FSearchInfo->SortedList()) {
            // The item index counts in the result list and has to be turned into a model row
            // first. A negative row means there is nothing to scroll to.
            const int32_t row = FListView->Model().RowOfListIndex(FSearchInfo->ItemIndex());
            FListView->SelectRow(row);
            if (row >= 0)
                FListView->scrollTo(FListView->Model().index(row, 0), QAbstractItemView::PositionAtTop);
        }
    });
}

// Passing null returns the tab to the in-memory index. The tab takes ownership of the search, and
// the rows stay empty until a search is started.
void TDirectoryFrame::SetDatabaseSearch(std::unique_ptr<TDirectoryDBSearch> search, bool connected) {
    // The list lets go of the old rows before their search state goes.
    FListView->Model().ShowList(nullptr, 0, false);
    FDBSearch = std::move(search);
    // Without a search object the connected state is always false, whatever the caller passes, so
    // it cannot outlast the database search it belongs to.
    FDBConnected = FDBSearch && connected;
    SetupControls(FControlsEnabled);
}

// A repeated report of the same state is ignored. Coming back up enables the edits again but does
// not start a search.
void TDirectoryFrame::SetDatabaseConnected(bool connected) {
    if (!FDBSearch || connected == FDBConnected) return;
    FDBConnected = connected;
    // The edits follow the database; without it the rows go.
    SetupControls(FControlsEnabled);
    if (!connected) FDBSearch->Clear();
}

// The row count and the direction come from the search that fetched the rows. With no result list
// the tab shows zero rows.
void TDirectoryFrame::ShowDatabaseRows() {
    if (!FDBSearch) return;
    const TDBCustomSearchList* list = FDBSearch->ResultList();
    FListView->Model().ShowList(list, list ? list->GetCount() : 0, FDBSearch->FetchedDescending());
}

// Shows the index's results. While a database search is set the call is ignored, so a late result
// from the index cannot replace database rows.
void TDirectoryFrame::ShowRows(int32_t rowCount) {
    if (!FSearchInfo || FDBSearch) return;
    if (rowCount == kRecountDirectoryRows) {
        // Contacts joined the list: the search state counts it again and shows it through here. The rows
        // shift under the one chosen, so the choice follows its contact (and goes when the contact did):
        // Enter must never reach a contact the operator did not choose.
        const QString chosen = FListView->ChosenContactRef();
        // Lives to the end of this branch, so counting the rows again and restoring the choice
        // fall into one change of the list.
        const TDirectoryListView::TRowsChange change(*FListView);
        FSearchInfo->PopulateDirectory();
        // The contact reference was taken before the rows moved, since a row number would point at
        // somebody else. If the third contact is chosen and one joins above it, the choice ends up
        // on the fourth row.
        if (!chosen.isEmpty()) FListView->SelectContact(chosen);
        return;
    }
    // The rows and the row chosen in them are drawn once, as they stand when both are set.
    const TDirectoryListView::TRowsChange change(*FListView);
    FListView->Model().ShowList(FSearchInfo->ResultList(), rowCount, false);
    const int32_t row = FListView->Model().RowOfListIndex(FSearchInfo->ItemIndex());
    // A row is chosen here only for a result of its own. When the result is the whole sorted list,
    // StartSearch chooses the row and scrolls to it.
    if (row >= 0 && FSearchInfo->ResultList() != FSearchInfo->SortedList()) FListView->SelectRow(row);
}

// Empties the edits and the terms but leaves the rows alone, so the caller has to start any search
// that should follow. The host is told once, not once per edit.
void TDirectoryFrame::ClearSearchText() {
    if (!FSearchInfo) return;
    for (QLineEdit* edit : FEdits) {
        edit->blockSignals(true);
        edit->clear();
        edit->blockSignals(false);
    }
    FSearchInfo->SearchTerms.clear();
    if (FHost.SearchTextChanged) FHost.SearchTextChanged();
}

// Goes back to the default sort column and drops the choice in the list. keepText keeps the typed
// text and searches for it again; otherwise the text is emptied first.
void TDirectoryFrame::ResetSearch(bool keepText) {
    if (!FSearchInfo) return;
    GP_CatchLogContinue("TDirectoryFrame.ResetSearch", [&] {
        FSearchInfo->SetCurSortCol(FSearchInfo->DefaultSortColumn);
        if (HasSearchText()) {
            if (!keepText) ClearSearchText();
            // The index is searched again only for subset searches, and only if the text was kept
            // or the default sort was not in use already. The database is asked in either case.
            if (FDBSearch)
                StartSearch(FSearchInfo->SearchTerms.empty());
            else if ((keepText || !FSearchInfo->UseDefaultSort) && FSearchInfo->SubsetOnly)
                FSearchInfo->Search(true);
        }
        if (FListView->SelectedRow() >= 0) {
            FListView->SelectRow(-1);
            FListView->scrollToTop();
        }
    });
}

// Returns true only once GP_ProcessDialKey has been called and has returned. Without a contact or
// a number on the chosen row nothing is dialled and the result is false.
bool TDirectoryFrame::DialSelected() {
    bool dialled = false;
    GP_CatchLogContinue("TDirectoryFrame.DirectoryListViewDblClick", [&] {
        const int32_t row = FListView->SelectedRow();
        TCustomContactRepository* contact = FListView->Model().ContactAt(row);
        TPhoneDisplayObject* number = FListView->Model().NumberAt(row);
        if (!contact || !number) return;
        GP_ProcessDialKey(contact, number, kDialEnterKey, TDialKeyMode::Plain, number->Number());
        dialled = true;
    });
    return dialled;
}

// The host's RowEnter takes the place of dialling when it is set, and its answer is passed on.
// doubleClick tells it whether the mouse or the Enter key led here.
bool TDirectoryFrame::EnterOnSelected(bool doubleClick) {
    if (!FHost.RowEnter) return DialSelected();
    bool acted = false;
    GP_CatchLogContinue("TDirectoryFrame.DirectoryListViewDblClick", [&] {
        const int32_t row = FListView->SelectedRow();
        TCustomContactRepository* contact = FListView->Model().ContactAt(row);
        TPhoneDisplayObject* number = FListView->Model().NumberAt(row);
        if (!contact || !number) return;
        acted = FHost.RowEnter(contact, number, doubleClick);
    });
    return acted;
}

// Works out what a header click means and records the new sort column, but sorts nothing itself. A
// click on an image column, on a column that may not be clicked or outside the columns gives an
// empty result, with a null column.
TSortColumnClick GP_SortColumnClicked(TDirectoryListView& list, TSearchInfo& search, int32_t logical) {
    const std::vector<TListColumn>& columns = list.Model().Columns();
    if (logical < 0 || logical >= static_cast<int32_t>(columns.size())) return {};
    TDisplayColumn* column = columns[static_cast<size_t>(logical)].Line1;
    if (!column || GP_IsImageColumn(column) || !list.Model().ColumnClickAllowed(logical)) return {};
    // The comparison has to come before SetCurSortCol below, after which the clicked column would
    // always look unchanged.
    TSortColumnClick click{column, column != search.SortColumn(), false};
    // A new column starts ascending, while the same column turns round. Sorted ascending by last
    // name, a second click gives !false, so descending; a third gives ascending, and a click on
    // another column starts ascending again.
    click.Descending = click.Changed ? false : !list.Model().ShownDescending();
    column->SortAscending = !click.Descending;
    search.SetCurSortCol(column);
    return click;
}

// A click on the current sort column sorts nothing in the index and only turns the shown
// direction. A different column needs either the whole list in that order or a sort of the
// filtered results.
void TDirectoryFrame::ListColumnClicked(int32_t logical) {
    if (!FSearchInfo) return;
    GP_CatchLogContinue("TDirectoryFrame.DirectoryListViewColumnClick", [&] {
        const auto [column, changed, descending] = GP_SortColumnClicked(*FListView, *FSearchInfo, logical);
        if (!column) {
            // The header moved its sort indicator to the column clicked: it goes back to the sort column.
            RestoreSortIndicator();
            return;
        }
        if (FDBSearch) {
            // The database sorts: the rows come back in the direction shown.
            FListView->Model().SetShownDescending(descending);
            FListView->header()->setSortIndicatorShown(true);
            FListView->header()->setSortIndicator(logical,
                                                  descending ? Qt::DescendingOrder : Qt::AscendingOrder);
            // The sort column and its direction were recorded by GP_SortColumnClicked, so a new
            // query with the same terms is enough.
            StartSearch(FSearchInfo->SearchTerms.empty());
            return;
        }
        // With no filtered results the list is the whole index, and text left in the edits would
        // no longer match what is shown, so it is emptied along with the terms.
        if (changed && !FSearchInfo->FilterResults()) {
            for (QLineEdit* edit : FEdits) {
                edit->blockSignals(true);
                edit->clear();
                edit->blockSignals(false);
            }
            FSearchInfo->SearchTerms.clear();
            // The whole list sorted by the clicked column (the default sort would put the old one back).
            FSearchInfo->Search(false);
        } else if (changed && FSearchInfo->FilterResults()) {
            // The filtered results are sorted in place, which keeps the search text and the
            // contacts found.
            TFilterSearchList& results = *FSearchInfo->FilterResults();
            results.QuickSort(column->GetColumnType(), 0, results.GetCount() - 1);
        }
        FListView->Model().SetShownDescending(descending);
        FListView->header()->setSortIndicatorShown(true);
        FListView->header()->setSortIndicator(logical, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        // Puts the rows up again after either kind of sort, and also when only the direction has
        // changed.
        FSearchInfo->PopulateDirectory();
    });
}

// Places the indicator by the same rules as SetupColumns, but with the direction the list shows
// instead of always ascending.
void TDirectoryFrame::RestoreSortIndicator() {
    const std::vector<TListColumn>& columns = FListView->Model().Columns();
    const TDisplayColumn* sorted = FSearchInfo ? FSearchInfo->SortColumn() : nullptr;
    if (sorted && IsKeywordColumnType(sorted->GetColumnType())) sorted = FSearchInfo->DefaultSortColumn;
    QHeaderView* header = FListView->header();
    header->setSortIndicatorShown(false);
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].Line1 == sorted) {
            header->setSortIndicatorShown(true);
            header->setSortIndicator(static_cast<int>(i), FListView->Model().ShownDescending()
                                                              ? Qt::DescendingOrder
                                                              : Qt::AscendingOrder);
        }
}

// A plain click is left to the list's own selection. With Shift, Ctrl or both held, the host gets
// the clicked column, and the last argument is true whenever Shift is down, so Shift wins over
// Ctrl.
void TDirectoryFrame::ListClicked(const QModelIndex& index) {
    if (!index.isValid() || !FHost.CrossTab) return;
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (!shift && !ctrl) return;
    const std::vector<TListColumn>& columns = FListView->Model().Columns();
    if (index.column() >= static_cast<int>(columns.size())) return;
    FHost.CrossTab(this, columns[static_cast<size_t>(index.column())].Line1, shift);
}

void TDirectoryFrame::ExpectSearch(const QKeyEvent& key) const {
    // A key that types or deletes in a search edit of the in-memory index searches as soon as the edit has
    // taken it in, unless the searches wait for a pause in the typing or for Enter.
    if (!FHost.Thread || !FSearchInfo || FDBSearch || !FControlsEnabled) return;
    if (G_DBUserPreferences &&
        (G_DBUserPreferences->KeyPressSearchDelay > 0 || G_DBUserPreferences->EnterStartsSearch))
        return;
    // Keys that carry no text, such as the arrows, do not change the edit. Backspace and Delete
    // are let through by name, because they change it whether or not they carry text.
    if (key.text().isEmpty() && key.key() != Qt::Key_Backspace && key.key() != Qt::Key_Delete) return;
    // Only announces the request to the search thread. The search itself follows from SearchAhead
    // or SearchEditChange once the edit handles the key.
    FHost.Thread->ExpectRequest();
}

// Sees the events of the list and the search edits before they do. Returning true ends the event
// there; the rest goes on to the widget.
bool TDirectoryFrame::eventFilter(QObject* watched, QEvent* event) {
    // The list or a search edit taking the focus may hold the call the operator is talking on.
    if (event->type() == QEvent::FocusIn && FHost.FocusAutoMute &&
        (watched == FListView || qobject_cast<QLineEdit*>(watched)))
        FHost.FocusAutoMute(watched != FListView);
    // Enter on the list is swallowed even when there was nothing to act on. With a modifier held
    // it is left to the list.
    if (watched == FListView && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            EnterOnSelected(false);
            return true;
        }
    }
    if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
        // Has to happen here, before the edit handles the key, because afterwards the search would
        // already be under way.
        if (event->type() == QEvent::KeyPress) ExpectSearch(*static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // The list's ShowFocused callback reads this flag while drawing, so the list is
            // repainted each time it changes.
            FSearchEditFocused = event->type() == QEvent::FocusIn;
            FListView->viewport()->update();
        }
        // The edit is identified by comparing pointers, since the host wants its number counted
        // from 1.
        if (event->type() == QEvent::FocusIn && FHost.SearchEditEntered)
            for (int32_t number = 1; number <= kSearchEdits; ++number)
                if (SearchEdit(number) == edit) FHost.SearchEditEntered(this, number);
        if (event->type() == QEvent::KeyPress && G_DBUserPreferences &&
            G_DBUserPreferences->EnterStartsSearch) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Starts the search that SearchEditChange held back. The key is swallowed, so the edit
            // does not handle Enter as well.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                StartSearch(FSearchInfo && FSearchInfo->SearchTerms.empty());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
