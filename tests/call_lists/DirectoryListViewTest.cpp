// The directory list's vertical scroll bar as searches change the number of rows: drawn again whenever its
// slider changes length or place, and left as it stands while a long list only changes length.

#include "call_lists/DirectoryListView.h"
#include "core/CustomSearchList.h"
#include "platform/Messages.h"

#include <QEvent>
#include <QScrollBar>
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

} // namespace
