// Live repainting while a directory column's divider is dragged: which parts of the visible rows the
// dragged column's width moves (a second line running on under it, the notes bar of rows with a notes
// colour), and that the region follows the divider without being rebuilt.

#include "call_lists/DirectoryColumnTrack.h"
#include "call_lists/KeldryDrawingStyle.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TDirectoryCell Cell(int32_t width, bool image, bool line2) {
    TDirectoryCell cell;
    cell.Width = width;
    cell.ImageColumn = image;
    cell.HasLine2 = line2;
    return cell;
}

class DirectoryColumnTrack : public ::testing::Test {
protected:
    DirectoryColumnTrack() : Style(TKeldryDrawingStyle::Create(QApplication::font(), 16)) {
        Track.TextRect = [this](const std::vector<TDirectoryCell>& cells, int32_t column, const QRect& cell) {
            return Style->GetStatusTextRect(cells, column, cell, true);
        };
        Track.BarRect = [this](const QRect& row) { return Style->GetPresenceBarRect(row, Layout.Options); };
        // A picture, a last name with a second line, a picture, a first name, a department.
        Layout.Cells = {Cell(40, true, false), Cell(100, false, true), Cell(30, true, false),
                        Cell(100, false, false), Cell(100, false, false)};
        int32_t left = 0;
        for (const TDirectoryCell& cell : Layout.Cells) {
            Layout.Lefts.push_back(left);
            left += cell.Width;
        }
        Layout.TopRow = QRect(0, 0, left, Style->MeasureDirectoryItem(Layout.Options));
        Layout.VisibleRows = 3;
        // The first and third rows show a notes colour.
        Layout.HasNotesColour = [](int32_t row) { return row != 1; };
    }
    int32_t RowHeight() const { return Layout.TopRow.height(); }

    std::unique_ptr<TCustomDrawingStyle> Style;
    TColumnTrackStyle Track;
    TColumnTrackLayout Layout;
};

// Each case: the dragged column, notes on, and the horizontal extent of the second-line part (left ==
// right: none) and of the notes part (none when equal) of every row.
TEST_F(DirectoryColumnTrack, TheRegionHoldsWhatTheColumnsWidthMoves) {
    struct TCase {
        const char* Name;
        int32_t Tracked;
        bool Notes;
        int32_t SpanLeft, SpanRight;   // second line, rows 0..2
        int32_t NotesLeft, NotesRight; // notes bar, rows 0 and 2
    };
    const TCase cases[] = {
        // The last name's second line runs over the picture to the first name's right edge (270).
        {"own second line", 1, false, 140, 270, 0, 0},
        {"the picture after a second line", 2, false, 170, 270, 0, 0},
        {"the first name ends the second line at its own edge", 3, false, 0, 0, 0, 0},
        {"two text columns away: out of reach", 4, false, 0, 0, 0, 0},
        {"a picture column before any second line", 0, false, 0, 0, 0, 0},
        {"notes right of the column", 3, true, 0, 0, 270, 370},
        {"the last column's divider builds no notes part", 4, true, 0, 0, 0, 0},
        {"both parts", 1, true, 140, 270, 140, 370},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Layout.Options.ColouredNotes = c.Notes;
        const QRegion region = GP_ColumnTrackRegion(Layout, c.Tracked, Track);
        QRegion expected;
        for (int32_t row = 0; row < Layout.VisibleRows; ++row) {
            const QRect rowRect = Layout.TopRow.translated(0, row * RowHeight());
            if (c.SpanRight > c.SpanLeft) {
                QRect span = Style->GetStatusTextRect(Layout.Cells, 1,
                                                      QRect(40, rowRect.top(), 100, RowHeight()), true);
                EXPECT_EQ(span.right() + 1, 270) << "the second line's end";
                span.setLeft(c.SpanLeft);
                expected += span;
            }
            if (c.NotesRight > c.NotesLeft && row != 1)
                expected += Style->GetPresenceBarRect(
                    QRect(c.NotesLeft, rowRect.top(), c.NotesRight - c.NotesLeft, RowHeight()),
                    Layout.Options);
        }
        EXPECT_EQ(region, expected);
        EXPECT_EQ(region.isEmpty(), c.SpanRight <= c.SpanLeft && c.NotesRight <= c.NotesLeft);
    }
}

TEST_F(DirectoryColumnTrack, TheRegionFollowsTheDividerUntilLetGo) {
    Layout.Options.ColouredNotes = true;
    TDirectoryColumnTrack track;
    // A move without a begin (a divider double-click fitting the column) changes nothing.
    EXPECT_TRUE(track.Move(150).isEmpty());
    track.Begin(Layout, 1, 100, Track);
    ASSERT_TRUE(track.Tracking());
    const QRegion start = track.Region();
    ASSERT_FALSE(start.isEmpty());
    EXPECT_EQ(track.Move(130), start.translated(30, 0));
    EXPECT_TRUE(track.Move(130).isEmpty()) << "same width: nothing to repaint";
    EXPECT_EQ(track.Move(90), start.translated(-10, 0));
    track.End();
    EXPECT_FALSE(track.Tracking());
    EXPECT_TRUE(track.Move(120).isEmpty());
}

} // namespace
