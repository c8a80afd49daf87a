/*
 * Runs one cross-tab search at a time in a dialog that is reused from one search to the next.
 * SetEnvironment places the window, builds the search, lays out the columns and starts the search.
 * FDBSearch decides the path from there: when it is set, rows arrive through ShowDatabaseRows,
 * otherwise the in-memory search's rows arrive through ShowRows. Cell clicks with Shift or Ctrl
 * and header clicks change the terms or the order and search or sort again. The list model shows
 * rows that the searches own, so it is emptied before a search is let go.
 */
#include "console_window/CrossTabSearchForm.h"

#include "call_handling/DialKey.h"
#include "call_lists/DrawingStyle.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryDBSearch.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/HeaderPainting.h"
#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "directory/DirectoryColumns.h"
#include "directory/SearchInfo.h"
#include "directory/SearchThread.h"
#include "session/contacts/ContactRows.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

// The parent matters beyond ownership: SetupDatabaseSearch casts it to the directory area to find
// the source tab, and with any other parent the window searches in memory.
TCrossTabSearchForm::TCrossTabSearchForm(const TCustomDisplayColumnList& catalogue, TSearchThread& thread,
                                         QWidget* parent)
    : QDialog(parent, Qt::Tool), FCatalogue(catalogue), FThread(thread) {
    setObjectName(QStringLiteral("CrossTabForm"));
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FListView = new TDirectoryListView(this);
    FListView->setObjectName(FListName);
    GP_DrawDirectoryHeaderPictures(*FListView);
    layout->addWidget(FListView);
    FListView->Model().AccessibilityRole = [] {
        return G_LocalEnvironment && G_LocalEnvironment->IsVIOCRole();
    };
    // Shift is tested before Ctrl, so with both held the drill down's availability decides. The
    // clicked handler below gives Shift the same precedence.
    FListView->CrossTabOffered = [](Qt::KeyboardModifiers modifiers) {
        if (!G_LocalEnvironment) return false;
        if (modifiers & Qt::ShiftModifier) return G_LocalEnvironment->IsFilterCrossTabAvailable();
        if (modifiers & Qt::ControlModifier) return G_LocalEnvironment->IsCrossTabAvailable();
        return false;
    };
    // A double click dials as the Enter key does, with the number shown in the selected row. A row
    // without a contact or without a number does nothing.
    connect(FListView, &QAbstractItemView::doubleClicked, this, [this] {
        GP_CatchLogContinue("TCrossTabForm.DirectoryListViewDblClick", [&] {
            const int32_t row = FListView->SelectedRow();
            TCustomContactRepository* contact = FListView->Model().ContactAt(row);
            TPhoneDisplayObject* number = FListView->Model().NumberAt(row);
            if (contact && number)
                GP_ProcessDialKey(contact, number, kDialEnterKey, TDialKeyMode::Plain, number->Number());
        });
    });
    connect(FListView->header(), &QHeaderView::sectionClicked, this,
            [this](int logical) { ListColumnClicked(logical); });
    // Only a click with Shift or Ctrl held cross-tabs; a plain click just selects. Ctrl alone
    // gives a lateral search, Shift a drill down.
    connect(FListView, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
        if (index.isValid() && (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)))
            CrossTabFromCell(index.column(), modifiers & Qt::ShiftModifier);
    });
}

namespace {

// The list kind of the cross-tab window's database searches.
constexpr int32_t kCrossTabDBListKind = 7;

} // namespace

// The list view is a child widget and outlives the members, as QWidget deletes children after
// them. Its model therefore lets go of the rows first, and only then are the searches that own
// those rows destroyed.
TCrossTabSearchForm::~TCrossTabSearchForm() {
    FListView->Model().ShowList(nullptr, 0, false);
    FDBSearch.reset();
    FRetiredDBSearch.reset();
    FSearchInfo.reset();
}

// The order of steps counts: the search info must exist before the database search is chosen, the
// columns must be set before the sort indicator can find its column, and Search comes after
// SetupDatabaseSearch because it picks its path by FDBSearch.
void TCrossTabSearchForm::SetEnvironment(const TSearchValues& values, const TSearchInfo* source,
                                         bool drillDown, const QRect& rect,
                                         const TMultiLineDisplayColumnList& columns, bool twoLine) {
    GP_CatchLogContinue("TCrossTabForm.SetEnvironment", [&] {
        FDrillDown = drillDown;
        PlaceWindow(rect);
        FSearchInfo = std::make_unique<TSearchInfo>(dtCrossTab);
        FSearchInfo->ListName = FListName;
        FSearchInfo->Thread = &FThread;
        FSearchInfo->SubsetOnly = true;
        // A drill down's rows match every value its caption names.
        FSearchInfo->MatchEveryTerm = true;
        // The window starts in the order of the tab it came from. Without a source the new search
        // info keeps its own defaults, and SetupDatabaseSearch leaves the search in memory.
        if (source) {
            FSearchInfo->DefaultSortColumn = source->DefaultSortColumn;
            FSearchInfo->SetContactSortList(source->SortList());
        }
        FSearchInfo->SearchTerms = values;
        FListView->Model().ShowList(nullptr, 0, false);
        // Each search starts in the order of its sort column, ascending.
        FListView->Model().SetShownDescending(false);
        SetupDatabaseSearch(source, drillDown);
        FListView->RowOptions.TwoLine = twoLine;
        // Without a drawing style the icon column falls back to 50 pixels.
        const int32_t iconWidth = G_AppDrawingStyle ? G_AppDrawingStyle->GetIconColumnWidth() : 50;
        FListView->Model().ShowList(nullptr, 0, false);
        FListView->Model().SetColumns(
            GP_SetupIntExtColumns(columns, dtCrossTab, true, twoLine, iconWidth,
                                  FListView->RowOptions.IconSize + 2 * kColumnMargin));
        FListView->ApplyColumns();
        // A header sorts where the contact source can order the rows: in the database only an indexed
        // column or the number.
        FListView->Model().SetHeaderRules(
            G_LocalEnvironment && G_LocalEnvironment->DownloadType() == cdtDirect, false);
        SetupCaption();
        Search();
        ShowSortIndicator();
    });
}

// Takes the saved place if there is one, else the tab's rectangle, and then fits it to the screen
// under the tab's centre, or the primary screen when no screen is there.
void TCrossTabSearchForm::PlaceWindow(const QRect& rect) {
    // resize and move below can raise events that end in SavePlacement. An empty FPlaced makes it
    // return at once, so placing the window from code is not stored as the operator's choice.
    FPlaced = QRect();
    QScreen* screen = QGuiApplication::screenAt(rect.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // The tab's size is the smallest the window takes, as far as the screen holds it.
    setMinimumSize(area.isEmpty() ? rect.size() : rect.size().boundedTo(area.size()));
    QRect place = rect;
    if (G_DBUserPreferences && G_DBUserPreferences->CrosstabWindow) {
        const auto& saved = *G_DBUserPreferences->CrosstabWindow;
        // A zero in any of the four saved values means the saved place is not used and the tab's
        // rectangle stays.
        if (saved.Left() != 0 && saved.Top() != 0 && saved.Height() != 0 && saved.Width() != 0)
            place = QRect(saved.Left(), saved.Top(), saved.Width(), saved.Height());
    }
    place.setSize(place.size().expandedTo(minimumSize()));
    if (!area.isEmpty()) {
        // The window stays on the screen: reaching below it, it moves up; beyond its right edge it is made
        // narrower (moved left when it would be narrower than its smallest size).
        place.setSize(place.size().boundedTo(area.size()));
        // On a screen 1080 high, a window 300 high at top 900 has its bottom at 1199, beyond 1079.
        // It moves up to top 780 and keeps its height.
        if (place.bottom() > area.bottom()) place.moveBottom(area.bottom());
        if (place.top() < area.top()) place.moveTop(area.top());
        if (place.left() < area.left()) place.moveLeft(area.left());
        // On a screen 1920 wide, a window at left 1700 and 500 wide ends at 2199. Cutting it at
        // 1919 leaves 220; with a minimum width of 400 it is widened again and moved left to 1520.
        if (place.right() > area.right()) place.setRight(area.right());
        if (place.width() < minimumWidth()) {
            place.setWidth(minimumWidth());
            place.moveRight(area.right());
        }
    }
    resize(place.size());
    move(place.topLeft());
    // Read back from the window rather than taken from place, so that later comparisons use what
    // the widget reports. From here on SavePlacement is active.
    FPlaced = QRect(pos(), size());
}

// Called for every move and resize event, so it returns early unless the window was placed, is
// visible and has really changed.
void TCrossTabSearchForm::SavePlacement() {
    if (FPlaced.isEmpty() || !isVisible()) return;
    const QRect now(pos(), size());
    if (now == FPlaced) return;
    // Remembered before the preferences are looked at, so a repeated event with the same geometry
    // stops above even when there are no preferences to write to.
    FPlaced = now;
    GP_CatchLogContinue("TCrossTabForm.WMExitSizeMove", [&] {
        if (!G_DBUserPreferences || !G_DBUserPreferences->CrosstabWindow) return;
        auto& saved = *G_DBUserPreferences->CrosstabWindow;
        saved.BeginUpdate();
        // SetBounds takes the height before the width, unlike QRect.
        saved.SetBounds(now.left(), now.top(), now.height(), now.width());
        saved.EndUpdate();
    });
}

void TCrossTabSearchForm::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    SavePlacement();
}

void TCrossTabSearchForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    SavePlacement();
}

void TCrossTabSearchForm::SetupDatabaseSearch(const TSearchInfo* source, bool drillDown) {
    // Cleared first, so that every early return below leaves the window on the in-memory search.
    // The caller has emptied the list by then.
    FDBSearch.reset();
    auto* area = dynamic_cast<TDirectoryArea*>(parentWidget());
    if (!area || !source) return;
    const TDirectoryFrame* frame = nullptr;
    // The source tab is recognised by the address of its search info, so source must be the very
    // object a frame of the area holds, not a copy.
    for (const TDirectoryFrame* candidate : area->Frames())
        if (candidate->SearchInfo() == source) frame = candidate;
    if (!frame || !frame->DatabaseSearch() || !frame->DatabaseConnected()) return;
    const auto& database = area->DatabaseSources();
    const TDBColumnCatalogue* columns = database.Columns ? database.Columns() : nullptr;
    if (!columns) return;
    // Runs on the source frame's search thread instead of one of its own, which is why
    // DropDatabaseSearch has to be called when that thread ends.
    FDBSearch = std::make_unique<TDirectoryDBSearch>(
        frame->DatabaseSearch()->Thread(), *columns, database.Groups, [this] { ShowDatabaseRows(); },
        kCrossTabDBListKind);
    // Drill down and lateral search each have their own setting. Without a startup configuration
    // the result is false, and the search keeps to the source tab's scope.
    const bool wholeDirectory = QelStartupCfg && (drillDown ? QelStartupCfg->DrillDownUsingFullDirectory
                                                            : QelStartupCfg->LateralSearchUsingFullDirectory);
    if (!wholeDirectory) FDBSearch->TakeScope(*frame->DatabaseSearch());
}

// The retired search goes too, as it uses the same thread. The timer that done may have started
// then finds nothing left to reset.
void TCrossTabSearchForm::DropDatabaseSearch() {
    FRetiredDBSearch.reset();
    if (!FDBSearch) return;
    FListView->Model().ShowList(nullptr, 0, false);
    FDBSearch.reset();
}

void TCrossTabSearchForm::ShowDatabaseRows() {
    // After done has moved the search to FRetiredDBSearch, a late result still calls this method;
    // the check keeps it from filling the closed window's list.
    if (!FDBSearch) return;
    const TDBCustomSearchList* list = FDBSearch->ResultList();
    // The direction comes from the search itself, so the model knows which way round the rows were
    // fetched. No result list shows as zero rows.
    FListView->Model().ShowList(list, list ? list->GetCount() : 0, FDBSearch->FetchedDescending());
}

// Needs the search info, which done releases, so a call on a closed window does nothing. The
// database search is handed the terms and a sort column, while the in-memory search reads both
// from the search info.
void TCrossTabSearchForm::Search() {
    if (!FSearchInfo) return;
    if (FDBSearch) {
        TDisplayColumn* sort =
            FSearchInfo->SortColumn() ? FSearchInfo->SortColumn() : FSearchInfo->DefaultSortColumn;
        FDBSearch->Search(FSearchInfo->SearchTerms, sort, false);
        return;
    }
    FSearchInfo->Search(false);
}

void TCrossTabSearchForm::ShowRows(int32_t rowCount) {
    // The in-memory search's rows; a database search shows its own.
    if (!FSearchInfo || FDBSearch) return;
    // This value is a request and not a number of rows: the search info populates the directory
    // again instead of the list being shown with that count.
    if (rowCount == kRecountDirectoryRows) {
        FSearchInfo->PopulateDirectory();
        return;
    }
    FListView->Model().ShowList(FSearchInfo->ResultList(), rowCount, false);
}

// The terms Department = Sales and City = Leeds give "[Department = Sales, City = Leeds]" after
// the heading. The drill down heading also needs that feature to be available; otherwise the
// lateral one is used.
void TCrossTabSearchForm::SetupCaption() {
    QStringList pairs;
    if (FSearchInfo)
        for (const auto& [column, value] : FSearchInfo->SearchTerms)
            pairs << (column ? column->DisplayCaption : QString()) + QStringLiteral(" = ") + value;
    const bool drill = FDrillDown && G_LocalEnvironment && G_LocalEnvironment->IsFilterCrossTabAvailable();
    setWindowTitle((drill ? strDRILL_DOWN_TEXT : strLATERAL_SEARCH_TEXT) + QStringLiteral(" [") +
                   pairs.join(QStringLiteral(", ")) + QStringLiteral("]"));
}

// Every check comes before the first change, so a cell that cannot be searched leaves the terms,
// the caption and the rows as they were. With Department = Sales searched, picking City = Leeds
// gives both terms in filter mode and City = Leeds alone otherwise.
void TCrossTabSearchForm::CrossTabFromCell(int32_t column, bool filterMode) {
    GP_CatchLogContinue("TCrossTabForm.DirectoryListViewClick", [&] {
        if (!FSearchInfo) return;
        const std::vector<TListColumn>& columns = FListView->Model().Columns();
        if (column < 0 || column >= static_cast<int32_t>(columns.size())) return;
        // In two-line rows the column of the first line is the one searched.
        TDisplayColumn* display = columns[static_cast<size_t>(column)].Line1;
        if (!display || GP_IsImageColumn(display)) return;
        // Only indexed columns and the number column can be searched for a value.
        if (!display->Indexed && display->Caption != strNUMBER_TEXT) return;
        const TCustomContactRepository* contact = FListView->Model().ContactAt(FListView->SelectedRow());
        if (!contact) return;
        const QString value = TDirectoryListModel::CellText(*contact, display).trimmed();
        if (value.isEmpty()) return;
        if (filterMode) {
            // A column already among the terms is not added twice. Its value is the same in every
            // row shown, so the search would not get narrower.
            for (const auto& term : FSearchInfo->SearchTerms)
                if (term.first == display) return;
            FDrillDown = true;
        } else {
            FSearchInfo->SearchTerms.clear();
            FDrillDown = false;
        }
        FSearchInfo->SearchTerms.emplace_back(display, value);
        SetupCaption();
        // A new in-memory search starts ascending. A database search reports its own direction
        // when its rows arrive in ShowDatabaseRows.
        if (!FDBSearch) FListView->Model().SetShownDescending(false);
        Search();
        ShowSortIndicator();
    });
}

void TCrossTabSearchForm::ListColumnClicked(int32_t logical) {
    if (!FSearchInfo) return;
    GP_CatchLogContinue("TCrossTabForm.DirectoryListViewColumnClick", [&] {
        const auto [column, changed, descending] = GP_SortColumnClicked(*FListView, *FSearchInfo, logical);
        // The column may not sort. QHeaderView has already flipped its own indicator on the click,
        // so it is put back on the real sort column.
        if (!column) {
            ShowSortIndicator();
            return;
        }
        if (FDBSearch) {
            // The database orders the rows: a new column, or a result the search limit may have cut short,
            // is fetched again; otherwise the rows shown turn round.
            const TDBCustomSearchList* list = FDBSearch->ResultList();
            const int32_t limit = Qelcfg ? Qelcfg->MaximumDBSearchLimit : 0;
            FListView->Model().SetShownDescending(descending);
            // With a limit of 200 and 200 rows fetched, further matches may lie beyond the cut,
            // and turning the rows round would show the wrong end. With 120 rows the list is
            // complete and turning it is enough.
            if (changed || (list && limit > 0 && list->GetCount() == limit))
                FDBSearch->Search(FSearchInfo->SearchTerms, column, false);
            ShowSortIndicator();
            return;
        }
        // Only a new column needs sorting. A second click on the same column changes just the
        // direction the model shows, set below.
        if (changed && FSearchInfo->FilterResults()) {
            TFilterSearchList& results = *FSearchInfo->FilterResults();
            results.QuickSort(column->GetColumnType(), 0, results.GetCount() - 1);
        }
        FListView->Model().SetShownDescending(descending);
        ShowSortIndicator();
        if (FListView->Model().rowCount() > 0) FSearchInfo->PopulateDirectory();
    });
}

// Falls back to the default sort column when none is chosen or when the chosen one is of a keyword
// type.
void TCrossTabSearchForm::ShowSortIndicator() {
    const std::vector<TListColumn>& columns = FListView->Model().Columns();
    const TDisplayColumn* sorted = FSearchInfo ? FSearchInfo->SortColumn() : nullptr;
    if (!sorted && FSearchInfo) sorted = FSearchInfo->DefaultSortColumn;
    if (sorted && IsKeywordColumnType(sorted->GetColumnType())) sorted = FSearchInfo->DefaultSortColumn;
    QHeaderView* header = FListView->header();
    // Hidden first, so no indicator is left on another column when the sort column is not among
    // those shown.
    header->setSortIndicatorShown(false);
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].Line1 == sorted) {
            header->setSortIndicatorShown(true);
            header->setSortIndicator(static_cast<int>(i), FListView->Model().ShownDescending()
                                                              ? Qt::DescendingOrder
                                                              : Qt::AscendingOrder);
        }
}

void TCrossTabSearchForm::keyPressEvent(QKeyEvent* event) {
    // Escape alone closes; with a modifier it does nothing.
    if (event->key() == Qt::Key_Escape && event->modifiers() != Qt::NoModifier) {
        event->accept();
        return;
    }
    // Escape without a modifier goes on to QDialog, which rejects the dialog and so ends in done.
    QDialog::keyPressEvent(event);
}

// Every way QDialog closes with a result comes through here. The window is hidden first, then the
// list is emptied, and only then are the searches released.
void TCrossTabSearchForm::done(int result) {
    QDialog::done(result);
    FListView->Model().ShowList(nullptr, 0, false);
    // The window closes while a call is placed for the contact of one of its rows (the dial procedure
    // closes it first): a database search's rows, which hold that contact, go once that call is on its way.
    if (FDBSearch) {
        FRetiredDBSearch = std::move(FDBSearch);
        // A zero timer fires once control is back in the event loop, after the dialling code that
        // called this has returned. With this as its context it is dropped if the form is
        // destroyed first.
        QTimer::singleShot(0, this, [this] { FRetiredDBSearch.reset(); });
    }
    FSearchInfo.reset();
}
