#pragma once
// The cross-tab search window: the contacts that share a value the operator picked in a directory list
// (a lateral search on that one column and value, or a drill down that adds it to the search shown),
// in a list that behaves like the directory tabs' (the same columns, rows, keys), where the operator can
// go on cross-tabbing from a cell and place calls. Made once by the directory area, shown modally per
// search; closing it hides it and lets its search go.
//
// Main thread.

#include "call_lists/DirectoryListView.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class TCustomDisplayColumnList;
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

private:
    void Search();

    const TCustomDisplayColumnList& FCatalogue;
    TSearchThread& FThread;
    const QString FListName = QStringLiteral("CrossTabListView");
    TDirectoryListView* FListView = nullptr;
    std::unique_ptr<TSearchInfo> FSearchInfo;
    bool FDrillDown = false;
};
