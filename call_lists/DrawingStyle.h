#pragma once
// Every owner-drawn call and queue list paints and measures its rows through one facade that holds the
// current drawing style. A style swap or a metric refresh takes the write lock; drawing and measuring
// take the read lock for the whole call into the style, so no caller uses a style that is being freed.

#include "call_lists/DirectoryRows.h"
#include "core/Colors.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QReadWriteLock>
#include <QRect>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class TCustomCallObject;
class TCustomQueueCall;
class TQueueObject;

// Pads list columns on both sides: three edge widths.
constexpr int32_t kColumnMargin = 3 * 2;

// The user's choices that change what a row shows, read when the row is drawn or measured.
struct TRowOptions {
    bool ShowRevertedReason = true;
    bool ShowCallRoutingTag = true;
    bool ViewQueuesStats = false;
    bool ViewAllQueues = true;
    bool DisplayPageMessageReplies = false;
    bool NameResolving = true; // the operator may see the caller's company beside the number
    int32_t IconSize = 16;
};

// What a list hands over with each row: where it lies, its state and the colours the list chose.
struct TRowPaint {
    QPainter* Painter = nullptr;
    QRect Rect; // the row in the list's coordinates
    bool Selected = false;
    bool Focused = false;     // the list has the keyboard focus
    bool RightToLeft = false; // the row mirrors as a whole
    QColor ListColour;        // the list's background
    QColor FillColour;        // the background chosen for the row's state
    QColor FontColour;        // the text colour chosen for the row's state
    QColor WindowText;        // frame and text of a row selected without focus
    QColor ButtonFace;        // background of a row selected without focus
    TRowOptions Options;
    // Left edge of the text column (call rows), or the column edges of the call progress row
    // (call progress rows: left and right of columns 0 to 4), in the row's coordinates.
    int32_t TextColumnLeft = -1;
    QVector<QPair<int32_t, int32_t>> Columns;
    // The row's index in its list; the first queue row is "All Queues" while that view is on.
    int32_t Index = -1;
};

class TCustomDrawingStyle {
public:
    virtual ~TCustomDrawingStyle() = default;

    virtual int32_t GetColourBandWidth() const = 0;
    virtual int32_t GetIconColumnWidth() const = 0;
    virtual void DrawActiveCallItem(const TRowPaint& row, TCustomCallObject* call) = 0;
    virtual void DrawCallProgressItem(const TRowPaint& row, TCustomCallObject* call) = 0;
    virtual void DrawQueuedCallItem(const TRowPaint& row, TCustomQueueCall* call) = 0;
    virtual void DrawQueueItem(const TRowPaint& row, TQueueObject* queue) = 0;
    // Re-reads the fonts and metrics from the main window's font and the list icon size.
    virtual void RefreshMetrics(const QFont& mainFont, int32_t iconSize);
    // The width a call progress column (1 call for, 2 waiting time, 3 caller, 4 state) needs for the call.
    virtual int32_t CalcAutoColumnWidth(TCustomCallObject* call, int32_t columnType,
                                        const TRowOptions& options,
                                        const QVector<QPair<int32_t, int32_t>>& columns) = 0;
    // Row heights; proposed is the list font's character height plus external leading.
    virtual int32_t MeasureActiveCallItem(int32_t proposed, const TRowOptions& options) = 0;
    virtual int32_t MeasureCallProgressItem(int32_t proposed, const TRowOptions& options) = 0;
    virtual int32_t MeasureQueuedCallItem(int32_t proposed, const TRowOptions& options) = 0;
    virtual int32_t MeasureQueueItem(int32_t index, int32_t proposed, const TRowOptions& options) = 0;
    // Directory rows (every directory tab, the cross-tab window): the row's cells in list order; barColour
    // the contact's notes colour, invalid for none.
    virtual void DrawDirectoryItem(const TRowPaint& row, const std::vector<TDirectoryCell>& cells,
                                   const QColor& barColour, const TDirectoryRowOptions& options) = 0;
    virtual int32_t MeasureDirectoryItem(const TDirectoryRowOptions& options) = 0;
    // The first-line rectangle of a cell (the large picture of the first image column), the second-line
    // rectangle spanning the columns it runs on under, and the notes bar of a row.
    virtual QRect GetStatusIconRect(bool firstImageColumn, const QRect& cell, bool addMargin) = 0;
    virtual QRect GetStatusTextRect(const std::vector<TDirectoryCell>& cells, int32_t column,
                                    const QRect& cell, bool addMargin) = 0;
    virtual QRect GetPresenceBarRect(const QRect& row, const TDirectoryRowOptions& options) = 0;
    // Whether dragging a directory column's divider repaints the parts of the rows that depend on it.
    virtual bool TracksDirectoryColumns() const { return true; }

    const QFont& ItemFont() const { return FItemFont; }
    const QFont& DetailFont() const { return FDetailFont; }
    int32_t MinColumnWidth() const { return FMinColumnWidth; }
    int32_t IconColumnExtra() const { return FIconColumnExtra; }
    int32_t VerticalMargin() const { return FVerticalMargin; }
    int32_t RowHeight() const { return FRowHeight; }

protected:
    QFont FItemFont;
    QFont FDetailFont;
    int32_t FMinColumnWidth = 0;
    int32_t FIconColumnExtra = 0;
    int32_t FVerticalMargin = 0;
    int32_t FRowHeight = 32;
};

// A style "class": makes a new instance of the style with its metrics computed.
using TDrawingStyleClass = std::unique_ptr<TCustomDrawingStyle> (*)(const QFont& mainFont, int32_t iconSize);

class TAppDrawingStyle {
public:
    TAppDrawingStyle(TDrawingStyleClass styleClass, const QFont& mainFont, int32_t iconSize);

    // Swaps the style; the current class again keeps the instance. A null class raises.
    void SetDrawStyleClass(TDrawingStyleClass styleClass);
    TDrawingStyleClass GetDrawStyleClass() const;
    void RefreshMetrics(const QFont& mainFont, int32_t iconSize);
    int32_t MinColumnWidth() const;
    int32_t GetIconColumnExtra() const;
    QFont GetItemFont() const;

    int32_t GetColourBandWidth() const;
    int32_t GetIconColumnWidth() const;
    void DrawActiveCallItem(const TRowPaint& row, TCustomCallObject* call) const;
    void DrawCallProgressItem(const TRowPaint& row, TCustomCallObject* call) const;
    void DrawQueuedCallItem(const TRowPaint& row, TCustomQueueCall* call) const;
    void DrawQueueItem(const TRowPaint& row, TQueueObject* queue) const;
    int32_t CalcAutoColumnWidth(TCustomCallObject* call, int32_t columnType, const TRowOptions& options,
                                const QVector<QPair<int32_t, int32_t>>& columns) const;
    int32_t MeasureActiveCallItem(int32_t proposed, const TRowOptions& options) const;
    int32_t MeasureCallProgressItem(int32_t proposed, const TRowOptions& options) const;
    int32_t MeasureQueuedCallItem(int32_t proposed, const TRowOptions& options) const;
    int32_t MeasureQueueItem(int32_t index, int32_t proposed, const TRowOptions& options) const;
    // Directory rows; a selected row takes the selection colours of the list's focus, or of a search edit
    // of its tab holding the focus (showFocused), here before the style paints it.
    void DrawDirectoryItem(TRowPaint row, const std::vector<TDirectoryCell>& cells, const QColor& barColour,
                           const TDirectoryRowOptions& options, bool showFocused) const;
    int32_t MeasureDirectoryItem(const TDirectoryRowOptions& options) const;
    QRect GetStatusTextRect(const std::vector<TDirectoryCell>& cells, int32_t column, const QRect& cell,
                            bool addMargin) const;
    QRect GetPresenceBarRect(const QRect& row, const TDirectoryRowOptions& options) const;
    QFont GetDetailFont() const;
    bool TracksDirectoryColumns() const;
    // Runs fn on the current style under the read lock (rows only one style draws).
    void Use(const std::function<void(TCustomDrawingStyle&)>& fn) const;
    int32_t RowHeight() const;

private:
    mutable QReadWriteLock FStyleLock{QReadWriteLock::Recursive};
    std::unique_ptr<TCustomDrawingStyle> FStyleInstance;
    TDrawingStyleClass FStyleClass = nullptr;
    QFont FMainFont;
    int32_t FIconSize = 16;
    int32_t FMinColumnWidth = 0;
};

// The console's facade, made with the main window and freed at shut-down.
extern std::unique_ptr<TAppDrawingStyle> G_AppDrawingStyle;
