#include "call_lists/DirectoryColumnTrack.h"

#include "core/ExceptionHandling.h"

namespace {

// The column whose second line ends where the tracked column's width puts it: the tracked column itself
// or the one before it when they have a second line, else one further back within the reach of a second
// line (it runs over picture columns and one text column); -1 for none.
int32_t SpanningBaseColumn(const std::vector<TDirectoryCell>& cells, int32_t tracked) {
    if (cells[size_t(tracked)].HasLine2) return tracked;
    int32_t texts = cells[size_t(tracked)].ImageColumn ? 0 : 1;
    for (int32_t i = tracked - 1; i >= 0; --i) {
        if (cells[size_t(i)].HasLine2) return i;
        if (!cells[size_t(i)].ImageColumn) ++texts;
        if (texts >= 2) return -1;
    }
    return -1;
}

} // namespace

QRegion GP_ColumnTrackRegion(const TColumnTrackLayout& layout, int32_t tracked,
                             const TColumnTrackStyle& style) {
    QRegion region;
    const int32_t count = static_cast<int32_t>(layout.Cells.size());
    if (tracked < 0 || tracked >= count || layout.VisibleRows <= 0 || layout.TopRow.isEmpty() ||
        layout.Lefts.size() != layout.Cells.size())
        return region;
    const int32_t trackedRight = layout.Lefts[size_t(tracked)] + layout.Cells[size_t(tracked)].Width;
    const int32_t rowHeight = layout.TopRow.height();
    // The notes bar right of the column: its colour's fade stretches with the row.
    QRect notes;
    if (layout.Options.ColouredNotes && tracked < count - 1) {
        const int32_t right = layout.Lefts.back() + layout.Cells.back().Width;
        notes = style.BarRect(QRect(trackedRight, layout.TopRow.top(), right - trackedRight, rowHeight));
    }
    // The second line that ends at the tracked column's edge.
    QRect spanning;
    if (layout.Options.TwoLine) {
        const int32_t base = SpanningBaseColumn(layout.Cells, tracked);
        if (base >= 0) {
            const QRect cell(layout.Lefts[size_t(base)], layout.TopRow.top(),
                             layout.Cells[size_t(base)].Width, rowHeight);
            spanning = style.TextRect(layout.Cells, base, cell);
            spanning.setLeft(trackedRight);
            if (spanning.width() <= 0) spanning = QRect();
        }
    }
    if (notes.isEmpty() && spanning.isEmpty()) return region;
    for (int32_t row = 0; row < layout.VisibleRows; ++row) {
        const int32_t dy = row * rowHeight;
        if (!spanning.isEmpty()) region += spanning.translated(0, dy);
        if (!notes.isEmpty() && layout.HasNotesColour && layout.HasNotesColour(row))
            region += notes.translated(0, dy);
    }
    return region;
}

void TDirectoryColumnTrack::Begin(const TColumnTrackLayout& layout, int32_t tracked, int32_t width,
                                  const TColumnTrackStyle& style) {
    End();
    GP_CatchLogContinue("TKeldryDrawingStyle.DirectoryListViewColumnTrack", [&] {
        FRegion = GP_ColumnTrackRegion(layout, tracked, style);
        FWidth = width;
        FTracking = true;
    });
}

QRegion TDirectoryColumnTrack::Move(int32_t newWidth) {
    if (!FTracking || FRegion.isEmpty() || newWidth == FWidth) return QRegion();
    FRegion.translate(newWidth - FWidth, 0);
    FWidth = newWidth;
    return FRegion;
}

void TDirectoryColumnTrack::End() {
    FTracking = false;
    FRegion = QRegion();
    FWidth = 0;
}
