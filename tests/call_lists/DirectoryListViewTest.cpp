// The directory list's vertical scroll bar as searches change the number of rows: drawn again whenever its
// slider changes length or place, and left as it stands while a long list only changes length. Each search
// result reaches the list as rows gone, come and changed, never as a reset of the model.

#include "call_lists/DirectoryListView.h"
#include "core/CustomSearchList.h"
#include "platform/Messages.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr uint64_t kWaitMs = 30000;

// Counts the paint events of one widget.
class TPaintCount : public QObject {
public:
    explicit TPaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++Count;
        return false;
    }
};

TEST(DirectoryListScrollBar, DrawnAgainOnlyWhenItsSliderChanges) {
    TDirectoryListView view;
    view.Model().SetColumns({TListColumn{}});
    view.resize(300, 220);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Rows without contacts: the rows' look is not what is looked at.
    TCustomSearchList list;
    QScrollBar* bar = view.verticalScrollBar();
    TPaintCount barPaints(bar);
    TPaintCount listPaints(view.viewport());

    // Rows laid out and the list drawn: whatever the bar asked for is drawn in the same pass as the list.
    const auto showRows = [&](int32_t rows) {
        const int maximumBefore = bar->maximum();
        view.Model().ShowList(&list, rows, false);
        ASSERT_TRUE(platform::pumpUntil([&] { return bar->maximum() != maximumBefore; }, kWaitMs));
        for (int pass = 0; pass < 2; ++pass) {
            const int listBefore = listPaints.Count;
            view.viewport()->update();
            ASSERT_TRUE(platform::pumpUntil([&] { return listPaints.Count > listBefore; }, kWaitMs));
        }
    };
    showRows(1000);
    ASSERT_TRUE(bar->isVisible());
    ASSERT_GT(barPaints.Count, 0);

    // Each step shows that many rows; the bar is drawn again or not. A thousand rows and more keep the
    // slider at its least length at the top.
    const struct {
        int32_t Rows;
        bool Drawn;
    } steps[] = {
        {900, false}, {30, true}, {40, true}, {3000, true}, {2000, false}, {2001, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Rows);
        const int barBefore = barPaints.Count;
        showRows(step.Rows);
        EXPECT_EQ(barPaints.Count > barBefore, step.Drawn);
    }
}

// Each search as the operator types shows another result: the model tells the view the rows that went,
// came and now show other contacts, not a reset, so that the view keeps its header and lays out only what
// changed. The row selected was one of the result before: nothing is selected afterwards, and, as after a
// reset, no selection change is signalled on the way (no row going hands the selection to another).
TEST(DirectoryListModel, ANewResultReplacesTheRowsWithoutAReset) {
    TDirectoryListView view;
    view.Model().SetColumns({TListColumn{}, TListColumn{}});
    view.resize(300, 220);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.header()->resizeSection(1, 77);
    TCustomSearchList list;
    TDirectoryListModel& model = view.Model();
    model.ShowList(&list, 50, false);

    struct TRange {
        int First = -1;
        int Last = -1;
        bool operator==(const TRange&) const = default;
    };
    const struct {
        int32_t Before;
        int32_t After;
        TRange Removed;
        TRange Inserted;
        TRange Changed;
    } steps[] = {
        {50, 10, {10, 49}, {}, {0, 9}}, // a narrower search
        {10, 40, {}, {10, 39}, {0, 9}}, // a letter rubbed out
        {40, 40, {}, {}, {0, 39}},      // as many rows, of other contacts
        {40, 0, {0, 39}, {}, {}},       // nothing found
        {0, 5, {}, {0, 4}, {}},         // found again
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.Before << " to " << step.After);
        model.ShowList(&list, step.Before, false);
        if (step.Before > 0) view.SelectRow(step.Before - 1);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy shown(&model, &TDirectoryListModel::ListShown);
        QSignalSpy selection(view.selectionModel(), &QItemSelectionModel::selectionChanged);
        QSignalSpy current(view.selectionModel(), &QItemSelectionModel::currentChanged);
        model.ShowList(&list, step.After, false);
        const auto range = [](const QSignalSpy& spy, bool rows) {
            if (spy.size() != 1) return TRange{-int(spy.size()), -int(spy.size())};
            return rows ? TRange{spy[0][1].toInt(), spy[0][2].toInt()}
                        : TRange{spy[0][0].value<QModelIndex>().row(), spy[0][1].value<QModelIndex>().row()};
        };
        EXPECT_EQ(resets.size(), 0);
        EXPECT_EQ(shown.size(), 1);
        EXPECT_EQ(model.rowCount(), step.After);
        EXPECT_TRUE(step.Removed == (removed.isEmpty() ? TRange{} : range(removed, true)));
        EXPECT_TRUE(step.Inserted == (inserted.isEmpty() ? TRange{} : range(inserted, true)));
        EXPECT_TRUE(step.Changed == (changed.isEmpty() ? TRange{} : range(changed, false)));
        EXPECT_EQ(view.SelectedRow(), -1);
        EXPECT_FALSE(view.selectionModel()->currentIndex().isValid());
        EXPECT_EQ(selection.size(), 0);
        EXPECT_EQ(current.size(), 0);
        EXPECT_EQ(view.header()->sectionSize(1), 77);
    }
}

} // namespace
