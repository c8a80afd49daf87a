// The column list view: the sort arrow, clicks and drags a column forbids, width limits while a divider
// is dragged, divider double-clicks, the cell under the mouse with the Shift/Ctrl state, nested redraw
// locks and the header's height.

#include "call_lists/EnhancedColumnsListView.h"
#include "core/Exception.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class EnhancedColumnsListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        Model.setHorizontalHeaderLabels({QStringLiteral("Icon"), QStringLiteral("Call For"),
                                         QStringLiteral("Wait"), QStringLiteral("From")});
        for (int row = 0; row < 5; ++row) {
            QList<QStandardItem*> cells;
            for (int column = 0; column < 4; ++column)
                cells << new QStandardItem(QStringLiteral("r%1c%2").arg(row).arg(column));
            Model.appendRow(cells);
        }
        View.setModel(&Model);
        for (int column = 0; column < 4; ++column)
            View.header()->resizeSection(column, 80);
        View.resize(400, 300);
        View.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
    }

    QWidget* Header() { return View.header()->viewport(); }
    // The x of the divider at the right edge of a column, in the header.
    int DividerX(int column) {
        return View.header()->sectionViewportPosition(column) + View.header()->sectionSize(column) - 1;
    }
    int MiddleX(int column) {
        return View.header()->sectionViewportPosition(column) + View.header()->sectionSize(column) / 2;
    }
    void Send(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(target, &event);
    }
    // Drags the divider at the right edge of the column to a new x, one move at a time.
    void DragDivider(int column, const QVector<int>& xs) {
        const int y = View.header()->height() / 2;
        Send(Header(), QEvent::MouseButtonPress, {DividerX(column), y}, Qt::LeftButton);
        for (int x : xs)
            Send(Header(), QEvent::MouseMove, {x, y}, Qt::LeftButton);
        Send(Header(), QEvent::MouseButtonRelease, {xs.isEmpty() ? DividerX(column) : xs.back(), y},
             Qt::NoButton);
    }

    QStandardItemModel Model;
    TEnhancedColumnsListView View;
};

TEST_F(EnhancedColumnsListViewTest, OneColumnShowsTheArrowAndClickingItTurnsItFirst) {
    View.SetShowSortIndicator(1, true);
    EXPECT_TRUE(View.Column(1).ShowSortIndicator);
    View.SetSortIndAscending(1, false);
    // A second column takes the arrow and starts ascending.
    View.SetShowSortIndicator(2, true);
    EXPECT_FALSE(View.Column(1).ShowSortIndicator);
    EXPECT_TRUE(View.Column(2).ShowSortIndicator);
    EXPECT_TRUE(View.Column(2).SortIndAscending);
    EXPECT_EQ(View.SortColumn(), 2);

    QVector<bool> ascendingWhenReported;
    QObject::connect(&View, &TEnhancedColumnsListView::columnClicked,
                     [&](int column) { ascendingWhenReported << View.Column(column).SortIndAscending; });
    QSignalSpy clicks(&View, &TEnhancedColumnsListView::columnClicked);
    QTest::mouseClick(Header(), Qt::LeftButton, {}, {MiddleX(2), View.header()->height() / 2});
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toInt(), 2);
    EXPECT_EQ(ascendingWhenReported, QVector<bool>{false}); // turned before the click was reported
    // Another column's click leaves the arrow where it is.
    QTest::mouseClick(Header(), Qt::LeftButton, {}, {MiddleX(3), View.header()->height() / 2});
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_TRUE(View.Column(2).ShowSortIndicator);
    EXPECT_FALSE(View.Column(2).SortIndAscending);
    EXPECT_FALSE(View.Column(3).ShowSortIndicator);

    // A column that forbids clicks reports none.
    View.Column(3).AllowClick = false;
    QTest::mouseClick(Header(), Qt::LeftButton, {}, {MiddleX(3), View.header()->height() / 2});
    EXPECT_EQ(clicks.count(), 2);
}

TEST_F(EnhancedColumnsListViewTest, DividerDragsKeepTheLimitsAndReportTheEnd) {
    View.SetColumnWidthLimits(1, 60, 120);
    QVector<int> tracked;
    QObject::connect(&View, &TEnhancedColumnsListView::columnTrack,
                     [&](int, int width, TEnhancedColumnsListView::TSectionTrackState state, bool&) {
                         if (state == TEnhancedColumnsListView::tsTrackMove) tracked << width;
                     });
    QSignalSpy resized(&View, &TEnhancedColumnsListView::columnResized);
    const int left = View.header()->sectionViewportPosition(1);

    // Below the minimum: the column stays at the minimum and no move is offered to the handler.
    DragDivider(1, {left + 40, left + 20});
    EXPECT_EQ(View.header()->sectionSize(1), 60);
    EXPECT_TRUE(tracked.isEmpty()) << tracked.size();
    ASSERT_EQ(resized.count(), 1);
    EXPECT_EQ(resized.at(0).at(0).toInt(), 1);

    // Inside the limits the handler sees the moves; beyond the maximum the column stops there.
    DragDivider(1, {left + 100, left + 200});
    EXPECT_EQ(View.header()->sectionSize(1), 120);
    ASSERT_EQ(tracked.size(), 1);
    EXPECT_NEAR(tracked[0], 100, 2);
    EXPECT_EQ(resized.count(), 2);
}

TEST_F(EnhancedColumnsListViewTest, FixedColumnsAndDividerDoubleClicksLeaveTheWidth) {
    View.SetAllowResize(1, false);
    DragDivider(1, {DividerX(1) + 40});
    EXPECT_EQ(View.header()->sectionSize(1), 80);
    // The grip of a fixed column also reaches into the next column's first pixels.
    const int y = View.header()->height() / 2;
    Send(Header(), QEvent::MouseButtonPress, {View.header()->sectionViewportPosition(2) + 5, y},
         Qt::LeftButton);
    Send(Header(), QEvent::MouseMove, {View.header()->sectionViewportPosition(2) + 60, y}, Qt::LeftButton);
    Send(Header(), QEvent::MouseButtonRelease, {View.header()->sectionViewportPosition(2) + 60, y},
         Qt::NoButton);
    EXPECT_EQ(View.header()->sectionSize(1), 80);

    // A double-click on a divider reports it and never sizes the column itself.
    QSignalSpy doubleClicks(&View, &TEnhancedColumnsListView::dividerDoubleClicked);
    Model.item(0, 2)->setText(QStringLiteral("a much longer text than the column is wide"));
    QTest::mouseDClick(Header(), Qt::LeftButton, {}, {DividerX(2), y});
    ASSERT_EQ(doubleClicks.count(), 1);
    EXPECT_EQ(doubleClicks.at(0).at(0).toInt(), 2);
    EXPECT_EQ(View.header()->sectionSize(2), 80);
}

TEST_F(EnhancedColumnsListViewTest, CellUnderTheMouseCarriesTheShiftState) {
    QStringList events;
    QObject::connect(&View, &TEnhancedColumnsListView::mouseEnterColumn,
                     [&](int item, int column, Qt::KeyboardModifiers shift) {
                         events << QStringLiteral("enter %1,%2%3")
                                       .arg(item)
                                       .arg(column)
                                       .arg(shift & Qt::ControlModifier ? " ctrl" : "");
                     });
    QObject::connect(&View, &TEnhancedColumnsListView::mouseExitColumn,
                     [&](int item, int column, Qt::KeyboardModifiers) {
                         events << QStringLiteral("exit %1,%2").arg(item).arg(column);
                     });
    const QRect first = View.visualRect(Model.index(1, 0));
    const QRect second = View.visualRect(Model.index(1, 1));
    Send(View.viewport(), QEvent::MouseMove, first.center(), Qt::NoButton);
    Send(View.viewport(), QEvent::MouseMove, first.center() + QPoint(1, 0),
         Qt::NoButton); // same cell: nothing
    Send(View.viewport(), QEvent::MouseMove, second.center(), Qt::NoButton);
    // As the platform sends them: the modifiers before the key changed them.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(&View, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(&View, &release);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&View, &leave);
    EXPECT_EQ(events,
              QStringList({"enter 1,0", "exit 1,0", "enter 1,1", "enter 1,1 ctrl", "enter 1,1", "exit 1,1"}));
    EXPECT_EQ(View.HotItemIndex(), -1);
    EXPECT_EQ(View.HotColumnIndex(), -1);
}

TEST_F(EnhancedColumnsListViewTest, RedrawLocksNestAndDisplayRectChecksTheColumn) {
    View.BeginRedrawLock();
    View.BeginRedrawLock();
    View.EndRedrawLock();
    EXPECT_TRUE(View.PaintingSuppressed());
    View.EndRedrawLock();
    EXPECT_FALSE(View.PaintingSuppressed());
    View.EndRedrawLock(); // more releases than locks change nothing
    EXPECT_FALSE(View.PaintingSuppressed());

    EXPECT_EQ(View.DisplayRect(2, 1), View.visualRect(Model.index(2, 1)));
    EXPECT_EQ(View.DisplayRect(2, -1).top(), View.visualRect(Model.index(2, 0)).top());
    for (int column : {4, 5}) {
        try {
            View.DisplayRect(0, column);
            ADD_FAILURE() << "no exception for column " << column;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "TCustomEnhancedColumnsListView.DisplayRect - Invalid Column index");
        }
    }
}

// A list whose header asks for 5 more pixels.
class TallHeaderList : public TEnhancedColumnsListView {
public:
    void DoMeasureHeader(int& height) override { height += 5; }
};

TEST_F(EnhancedColumnsListViewTest, HeaderIsTheTextHeightPlusSevenAndColumnsFollowTheFont) {
    EXPECT_EQ(View.header()->sizeHint().height(), View.header()->fontMetrics().height() + 7);
    TallHeaderList tall;
    tall.setModel(&Model);
    EXPECT_EQ(tall.header()->sizeHint().height(), tall.header()->fontMetrics().height() + 12);

    // A larger font widens a following column by the growth of its caption; the others keep their width.
    View.Column(2).AutosizeOnFontChange = false;
    QFont larger = View.font();
    const QFontMetrics before(larger);
    larger.setPointSize(larger.pointSize() + 6);
    const QFontMetrics after(larger);
    View.setFont(larger);
    EXPECT_EQ(View.header()->sectionSize(1), 80 + after.horizontalAdvance(QStringLiteral("Call For")) -
                                                 before.horizontalAdvance(QStringLiteral("Call For")));
    EXPECT_EQ(View.header()->sectionSize(2), 80);
}

} // namespace
