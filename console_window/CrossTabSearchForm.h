#pragma once
// The cross-tab search window: the contacts that share a value the operator picked in a directory list
// (a lateral search on that one column and value, or a drill down that adds it to the search shown),
// in a list that behaves like the directory tabs' (the same columns, rows, keys), where the operator can
// go on cross-tabbing from a cell and place calls. Made once by the directory area, shown modally per
// search; closing it hides it and lets its search go. When the tab searched comes from the directory
// database, so does the window's search: on the same search thread, over the tab's groups (unless the
// operator's preference says the whole directory).
//
// Main thread.

#include "call_lists/DirectoryListView.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class TCustomDisplayColumnList;
class TDirectoryDBSearch;
class TDisplayColumn;
class TMultiLineDisplayColumnList;
class TSearchInfo;
class TSearchThread;

class TCrossTabSearchForm : public QDialog {
public:
    using TSearchValues = std::vector<std::pair<TDisplayColumn*, QString>>;

    TCrossTabSearchForm(const TCustomDisplayColumnList& catalogue, TSearchThread& thread, QWidget* parent);
    ~TCrossTabSearchForm() override;

    // The search of the values over the source's index; drillDown: the values add to the search shown.
    // rect: the directory tab's area on the screen, the window's smallest size.
    void SetEnvironment(const TSearchValues& values, const TSearchInfo* source, bool drillDown,
                        const QRect& rect, const TMultiLineDisplayColumnList& columns, bool twoLine);
    const QString& ListName() const { return FListName; }
    TDirectoryListView& ListView() { return *FListView; }
    TSearchInfo* SearchInfo() const { return FSearchInfo.get(); }
    bool DrillDown() const { return FDrillDown; }
    // The database search of the window while its source tab searches the database; nullptr otherwise.
    TDirectoryDBSearch* DatabaseSearch() const { return FDBSearch.get(); }
    // The database search thread is ending: the window's search leaves it, and the list its rows.
    void DropDatabaseSearch();
    // The result of the search is what the list shows now.
    void ShowRows(int32_t rowCount);
    // "Drill Down [...]" or "Lateral Search [...]", the search values as "Heading = value" pairs.
    void SetupCaption();
    // A further cross-tab from a cell of the selected row: a drill down adds the column (unless searched
    // already), a lateral search starts over with it.
    void CrossTabFromCell(int32_t column, bool filterMode);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The place the operator gave the window last (kept in the operator's preferences for every opening),
    // else the directory tab's; kept on the screen.
    void PlaceWindow(const QRect& rect);
    // A place or size the operator gave the window is kept.
    void SavePlacement();
    void Search();
    // A database search in the source tab's scope, when the tab searches the connected database.
    void SetupDatabaseSearch(const TSearchInfo* source, bool drillDown);
    void ShowDatabaseRows();
    // A click on a header sorts the rows by its column: a new column ascending, the same one again the
    // other way round. Columns that may not sort (pictures, fields the source cannot order by) leave the
    // order as it is.
    void ListColumnClicked(int32_t logical);
    // The header's sort indicator on the column the rows are sorted by, in the direction shown.
    void ShowSortIndicator();

    const TCustomDisplayColumnList& FCatalogue;
    TSearchThread& FThread;
    const QString FListName = QStringLiteral("CrossTabListView");
    TDirectoryListView* FListView = nullptr;
    std::unique_ptr<TSearchInfo> FSearchInfo;
    std::unique_ptr<TDirectoryDBSearch> FDBSearch;
    // The search of the window just closed, until the call placed from its rows is on its way.
    std::unique_ptr<TDirectoryDBSearch> FRetiredDBSearch;
    bool FDrillDown = false;
    // Where SetEnvironment put the window, or the operator last left it; empty until it was placed.
    QRect FPlaced;
};
