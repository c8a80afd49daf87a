// The control grid: its column descriptions follow the column count, check states, the cell controls'
// mouse and keys, the pick list (choosing, cycling, its place and height) and the ellipsis dots.

#include "core/gui/CtrlGrid.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Shows a grid of five rows with a text, a check box and a combo column. Its handlers write each
// event as a line of text in Events, column before row, so tests can compare the whole history at
// once.
class CtrlGridFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Grid.SetColCount(3);
        Grid.Column(0).Heading = QStringLiteral("Name");
        Grid.Column(1).ButtonStyle = gcsCheckbox;
        Grid.Column(2).ButtonStyle = gcsComboBox;
        Grid.ColumnsChanged();
        Grid.SetRowCount(5);
        Grid.resize(400, 200);
        Grid.show();
        // Mouse positions and control rectangles need a laid-out window, so no test starts before
        // the grid is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Grid));
        Grid.OnEditButtonClick = [this](int32_t col, int32_t row) {
            Events << QStringLiteral("click %1,%2").arg(col).arg(row);
        };
        Grid.OnGetPickListItems = [this](int32_t, int32_t, QStringList& items) {
            // Counts how often the grid asks for items, which shows whether it fetched again or
            // kept an earlier answer.
            ++Fetches;
            items = Items;
        };
        Grid.OnComboItemSelected = [this](int32_t col, int32_t row, const QString& value, int32_t index) {
            Events << QStringLiteral("chose %1,%2 %3 #%4").arg(col).arg(row).arg(value).arg(index);
        };
    }
    QPoint Centre(int32_t col, int32_t row) {
        // The model takes row before column, the reverse of the grid's own calls.
        return Grid.visualRect(Grid.model()->index(row, col)).center();
    }

    TCtrlGrid Grid;
    QStringList Items{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")};
    QStringList Events;
    int Fetches = 0;
};

TEST_F(CtrlGridFixture, ColumnsFollowTheColumnCount) {
    Grid.SetColCount(5);
    EXPECT_EQ(Grid.ColumnCount(), 5);
    // Columns 3 and 4 are new and start without a control.
    EXPECT_EQ(Grid.Column(4).ButtonStyle, gcsNone);
    EXPECT_EQ(Grid.Column(1).ButtonStyle, gcsCheckbox); // kept
    Grid.SetColCount(1);
    EXPECT_EQ(Grid.ColumnCount(), 1);
    // The inherited view count must shrink together with the column descriptions.
    EXPECT_EQ(Grid.columnCount(), 1);
}

TEST_F(CtrlGridFixture, CheckStatesBeyondTheRowsAreNeitherSetNorRead) {
    // Five rows allow 0 to 4: row 10 is ignored without an error, and row 4 is the last that holds
    // a state.
    Grid.Column(1).SetChecked(10, true);
    EXPECT_FALSE(Grid.Column(1).GetChecked(10));
    Grid.Column(1).SetChecked(4, true);
    EXPECT_TRUE(Grid.Column(1).GetChecked(4));
}

// The mouse toggles a check box and reports it; Space toggles it without an event.
TEST_F(CtrlGridFixture, CheckBoxesToggleByMouseWithAnEventAndBySpaceWithout) {
    QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, Centre(1, 2));
    EXPECT_TRUE(Grid.Column(1).GetChecked(2));
    EXPECT_EQ(Events, QStringList{"click 1,2"});
    // The key acts on the current cell, which the click before it moved to column 1, row 2.
    QTest::keyClick(&Grid, Qt::Key_Space);
    EXPECT_FALSE(Grid.Column(1).GetChecked(2));
    EXPECT_EQ(Events.size(), 1);
    // Typing never changes a cell.
    QTest::keyClicks(&Grid, QStringLiteral("x"));
    EXPECT_TRUE(Grid.Cell(1, 2).isEmpty());
}

TEST_F(CtrlGridFixture, EllipsisButtonsReportClicksAndCtrlEnter) {
    Grid.Column(2).ButtonStyle = gcsEllipsis;
    // The rectangle covers just the button, so a point 20 pixels to its left lies in the text
    // part.
    const QRect control = Grid.ControlRect(2, 1);
    QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, control.center());
    // A click on the text part of the cell is no button click.
    QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, QPoint(control.left() - 20, control.center().y()));
    // Takes row before column: this is column 2, row 3, reported as "click 2,3".
    Grid.setCurrentCell(3, 2);
    QTest::keyClick(&Grid, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(Events, (QStringList{"click 2,1", "click 2,3"}));
}

TEST_F(CtrlGridFixture, PickListChoiceChangesTheCellOnlyWhenItDiffers) {
    Items.clear();
    Grid.setCurrentCell(0, 2);
    Grid.DropDown();
    Grid.CloseUp(true);
    // No items yet: asked again next time.
    Items = QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")};
    QTest::keyClick(&Grid, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Grid.PickListDropped());
    // One request came from the drop-down that found nothing and one from this key press; an empty
    // answer is not kept.
    EXPECT_EQ(Fetches, 2);
    EXPECT_EQ(Grid.PickList()->count(), 3);
    Grid.PickList()->setCurrentRow(1);
    QTest::keyClick(Grid.PickList(), Qt::Key_Return);
    EXPECT_FALSE(Grid.PickListDropped());
    EXPECT_EQ(Grid.Cell(2, 0), QStringLiteral("Beta"));
    // Choosing what the cell already holds raises nothing.
    Grid.DropDown();
    // The list opens on the cell's present value, so closing it with acceptance picks "Beta"
    // again.
    EXPECT_EQ(Grid.PickList()->currentRow(), 1);
    Grid.CloseUp(true);
    // Escape closes without taking the item.
    Grid.DropDown();
    Grid.PickList()->setCurrentRow(2);
    QTest::keyClick(Grid.PickList(), Qt::Key_Escape);
    EXPECT_EQ(Grid.Cell(2, 0), QStringLiteral("Beta"));
    // The single event covers the whole test: neither the repeated choice nor Escape added
    // another.
    EXPECT_EQ(Events, QStringList{"chose 2,0 Beta #1"});
}

TEST_F(CtrlGridFixture, TypingInThePickListSelectsByTheStartOfItsItems) {
    Grid.setCurrentCell(0, 2);
    Grid.DropDown();
    TPopupListbox* list = Grid.PickList();
    list->SearchKey(QStringLiteral("g"), 1000);
    EXPECT_EQ(list->currentRow(), 2);
    // Half a second after "g" the letter extends the search to "ga" and stays on Gamma; a new
    // search for "a" would have moved to Alpha at row 0.
    list->SearchKey(QStringLiteral("a"), 1500); // "ga"
    EXPECT_EQ(list->currentRow(), 2);
    // 2.5 seconds after the last key, so "b" stands alone and finds Beta.
    list->SearchKey(QStringLiteral("b"), 4000); // over 2 s: a new search
    EXPECT_EQ(list->currentRow(), 1);
    Grid.CloseUp(false);
}

TEST_F(CtrlGridFixture, DoubleClickCyclesThroughThePickListAndWraps) {
    Grid.SetCell(2, 1, QStringLiteral("Beta"));
    Grid.setCurrentCell(1, 2);
    // A point on the cell's text, clear of the drop-down button.
    const QPoint text(Grid.ControlRect(2, 1).left() - 20, Grid.ControlRect(2, 1).center().y());
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
        QTest::mouseDClick(Grid.viewport(), Qt::LeftButton, {}, text);
        // Closed without accepting, so the cell's new value can come only from the double click.
        if (Grid.PickListDropped()) Grid.CloseUp(false);
        seen << Grid.Cell(2, 1);
    }
    // From Beta the cell steps to Gamma, wraps to Alpha and returns to Beta. Cycling changes the
    // cell without the event that a choice from the list raises.
    EXPECT_EQ(seen, (QStringList{"Gamma", "Alpha", "Beta"}));
    EXPECT_TRUE(Events.filter(QStringLiteral("chose")).isEmpty());
}

// A long list stays on the screen: its height is capped to the screen's height.
TEST_F(CtrlGridFixture, ALongPickListNeverPassesTheScreen) {
    Items.clear();
    for (int i = 0; i < 500; ++i)
        Items << QStringLiteral("Item %1").arg(i);
    // The last row, with 500 items: the list must neither grow taller than the screen nor start
    // above its top edge.
    Grid.setCurrentCell(4, 2);
    Grid.DropDown();
    const QRect available = Grid.screen()->availableGeometry();
    EXPECT_LE(Grid.PickList()->height(), available.height());
    EXPECT_GE(Grid.PickList()->y(), available.top());
    Grid.CloseUp(false);
}

TEST(CtrlGridDots, EllipsisDotsScaleWithTheButton) {
    // The expected dots equal an eighth of the width, rounded down, but at least 1: 17 gives 2,
    // and 7 gives 1 where the division alone would give 0.
    const struct { int32_t Width, Dot; } cases[] = {{17, 2}, {16, 2}, {8, 1}, {7, 1}, {32, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(TCtrlGrid::EllipsisDotSize(c.Width), c.Dot) << c.Width;
}

} // namespace
