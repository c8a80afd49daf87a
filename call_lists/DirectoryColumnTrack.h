#pragma once
// Live repainting of a directory list while the operator drags a column divider: the parts of the visible
// rows whose drawing depends on the dragged column's width (a second line that runs on under the columns
// after it, the notes colour bar of a row with a notes colour) form one region when the drag begins,
// which follows the divider (moved, never rebuilt) and is repainted on each move. A move without a begin
// (a divider double-click fitting the column) changes nothing.
//
// Main thread.

#include "call_lists/DirectoryRows.h"

#include <QRect>
#include <QRegion>

#include <cstdint>
#include <functional>
#include <vector>

class TCustomDrawingStyle;

// What the region is built from: the list's columns in the order shown (left edge and width in the
// viewport's coordinates, whether each is a picture and has a second line), the top visible row and how
// many rows are visible, and which of them show a notes colour.
struct TColumnTrackLayout {
    std::vector<TDirectoryCell> Cells; // Width, ImageColumn, HasLine2 used
    std::vector<int32_t> Lefts;        // each cell's left edge
    QRect TopRow;
    int32_t VisibleRows = 0;
    std::function<bool(int32_t row)> HasNotesColour; // row counted from the top visible one
    TDirectoryRowOptions Options;
};

// The rectangle a second line spans, and the notes bar of a row, as the current style draws them.
struct TColumnTrackStyle {
    std::function<QRect(const std::vector<TDirectoryCell>& cells, int32_t column, const QRect& cell)>
        TextRect;
    std::function<QRect(const QRect& row)> BarRect;
};

// The region of the rows' parts the tracked column's (index in Cells) width moves.
QRegion GP_ColumnTrackRegion(const TColumnTrackLayout& layout, int32_t tracked,
                             const TColumnTrackStyle& style);

class TDirectoryColumnTrack {
public:
    void Begin(const TColumnTrackLayout& layout, int32_t tracked, int32_t width,
               const TColumnTrackStyle& style);
    // The region moved by the width's change, to be repainted; empty when nothing is tracked or unchanged.
    QRegion Move(int32_t newWidth);
    void End();
    bool Tracking() const { return FTracking; }
    const QRegion& Region() const { return FRegion; }

private:
    bool FTracking = false;
    QRegion FRegion;
    int32_t FWidth = 0;
};
