#pragma once
// The console's second drawing style, for operators who keep the flat look: rows painted straight onto
// the list in the list's own colours, a call row divided into lines of equal height, the call's priority
// as a coloured bracket round the row, the caller's number as a coloured chip inside one composed line,
// and directory rows in one line in the main window's font.

#include "call_lists/DrawingStyle.h"

#include <QPixmap>

struct TParkRowDetails;

class TClassicDrawingStyle : public TCustomDrawingStyle {
public:
    TClassicDrawingStyle(const QFont& mainFont, int32_t iconSize);
    // The style "class" of the facade.
    static std::unique_ptr<TCustomDrawingStyle> Create(const QFont& mainFont, int32_t iconSize);

    // 10 while some queue has a colour, else no band at all.
    int32_t GetColourBandWidth() const override;
    int32_t GetIconColumnWidth() const override;
    void DrawActiveCallItem(const TRowPaint& row, TCustomCallObject* call) override;
    void DrawCallProgressItem(const TRowPaint& row, TCustomCallObject* call) override;
    void DrawQueuedCallItem(const TRowPaint& row, TCustomQueueCall* call) override;
    void DrawQueueItem(const TRowPaint& row, TQueueObject* queue) override;
    void RefreshMetrics(const QFont& mainFont, int32_t iconSize) override;
    int32_t CalcAutoColumnWidth(TCustomCallObject* call, int32_t columnType, const TRowOptions& options,
                                const QVector<QPair<int32_t, int32_t>>& columns) override;
    int32_t MeasureActiveCallItem(int32_t proposed, const TRowOptions& options) override;
    int32_t MeasureCallProgressItem(int32_t proposed, const TRowOptions& options) override;
    int32_t MeasureQueuedCallItem(int32_t proposed, const TRowOptions& options) override;
    int32_t MeasureQueueItem(int32_t index, int32_t proposed, const TRowOptions& options) override;
    void DrawDirectoryItem(const TRowPaint& row, const std::vector<TDirectoryCell>& cells,
                           const QColor& barColour, const TDirectoryRowOptions& options) override;
    int32_t MeasureDirectoryItem(const TDirectoryRowOptions& options) override;
    // One-line rows: the cell, the cell and the row as given.
    QRect GetStatusIconRect(bool, const QRect& cell, bool) override { return cell; }
    QRect GetStatusTextRect(const std::vector<TDirectoryCell>&, int32_t, const QRect& cell, bool) override {
        return cell;
    }
    QRect GetPresenceBarRect(const QRect& row, const TDirectoryRowOptions&) override { return row; }
    // A one-line row has nothing under a column that a divider drag could move.
    bool TracksDirectoryColumns() const override { return false; }

    // Parked device rows: every row as high as the tallest device of the list needs.
    int32_t MeasureParkedDeviceItem() const { return RowHeight(); }
    static int32_t ParkedDeviceLineCount(const TParkRowDetails& device, bool showRoutingTag);
    int32_t MeasureParkedDeviceList(const std::vector<const TParkRowDetails*>& devices,
                                    bool showRoutingTag) const;
    void DrawParkedDeviceItem(const TRowPaint& row, const TParkRowDetails& device, const QPixmap& stateImage,
                              bool showRoutingTag) const;
    // Call history rows.
    static constexpr int32_t kCallHistoryItemHeight = 32;

    // Pixels above the first and below the last line of a call row.
    static constexpr int32_t kLinePadding = 3;
    // The priority bracket: bars along the top and bottom, and a wider one along the trailing edge.
    static constexpr int32_t kBracketBar = 3;
    static constexpr int32_t kBracketEdge = 15;
    static constexpr int32_t kBandWidth = 10;
    static constexpr int32_t kQueueImageSize = 32;

    // One part of a composed line: the number chip is a segment of its own colours.
    struct TTextDetails {
        TColor BrushColour = clNone;
        TColor FontColour = clNone;
        QString SegmentText;
    };

private:
    int32_t FIconSize = 16;
};

// True while the facade draws with the classic style.
bool GP_ClassicStyleCurrent();
