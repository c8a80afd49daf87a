#pragma once
// The console's report-style list: a tree view without branches whose columns each may forbid clicks
// and resizing, keep a width range, follow the font with their width and carry a header text colour; the
// sort arrow sits on one column at a time. It reports the cell under the mouse with the keyboard's
// Shift/Ctrl/Alt state (rows change their look while Ctrl or Shift is held), a divider double-click
// instead of sizing the column itself, and the end of a divider drag. Main thread only.

#include <QColor>
#include <QHeaderView>
#include <QTreeView>
#include <QVector>

#include <cstdint>

// One column's behaviour.
struct TEnhancedListColumn {
    bool AllowClick = true;
    bool AllowResize = true;
    bool AutosizeOnFontChange = true;
    QColor FontColor;       // header text colour; invalid: the list's HeaderFontColor
    bool OwnerDraw = false; // the header item is offered to customDrawHeaderColumn
    bool ShowSortIndicator = false;
    bool SortIndAscending = true;
    int32_t MinWidth = 0;
    int32_t MaxWidth = 0; // 0: no limit
    int32_t Data = 0;
};

class TEnhancedColumnsListView;

class TEnhancedHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit TEnhancedHeaderView(TEnhancedColumnsListView* list);
    QSize sizeHint() const override;
    // The column whose divider is being dragged, -1 when none.
    int TrackingColumn() const { return FTrackingColumn; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // The section whose divider lies under x, -1 when none.
    int DividerAt(int x) const;
    TEnhancedColumnsListView* FList;
    int FTrackingColumn = -1;
};

class TEnhancedColumnsListView : public QTreeView {
    Q_OBJECT
public:
    enum TSectionTrackState : uint8_t { tsTrackBegin, tsTrackMove, tsTrackEnd };

    explicit TEnhancedColumnsListView(QWidget* parent = nullptr);

    // The columns follow the model's; a column beyond the list's keeps the defaults, a negative index
    // names the first.
    TEnhancedListColumn& Column(int index);
    const TEnhancedListColumn& Column(int index) const;
    int ColumnCount() const { return model() ? model()->columnCount(rootIndex()) : 0; }
    void SetAllowResize(int index, bool allow);
    void SetColumnWidthLimits(int index, int32_t minWidth, int32_t maxWidth);
    // One column shows the sort arrow: setting it on a column takes it off the one that had it and
    // starts ascending.
    void SetShowSortIndicator(int index, bool show);
    void SetSortIndAscending(int index, bool ascending);
    int SortColumn() const { return FSortColumn; }
    void SetHeaderFontColor(const QColor& colour);
    QColor HeaderFontColor() const { return FHeaderFontColor; }

    // The rectangle of a cell; column 0 or a negative column gives the row's. A column at or beyond the
    // column count raises.
    QRect DisplayRect(int row, int column) const;

    int HotItemIndex() const { return FHotItem; }
    int HotColumnIndex() const { return FHotColumn; }
    Qt::KeyboardModifiers HotShiftState() const { return FHotShift; }

    // Redraw locks nest: painting resumes when the last one is released.
    void BeginRedrawLock();
    void EndRedrawLock();
    bool PaintingSuppressed() const { return FRedrawLocks > 0; }

    // The whole row goes to the delegate once, at column 0, with the row's rectangle; the delegate finds
    // the columns through the header.
    void SetOwnerDrawRows(bool on) { FOwnerDrawRows = on; }

    // The header's height: the font's height + 7, passed through DoMeasureHeader.
    virtual void DoMeasureHeader(int& height) { Q_UNUSED(height); }

signals:
    void columnClicked(int column);
    void columnTrack(int column, int newWidth, TEnhancedColumnsListView::TSectionTrackState state,
                     bool& allowTrack);
    void columnResized(int column);
    void dividerDoubleClicked(int column);
    void mouseEnterColumn(int item, int column, Qt::KeyboardModifiers shift);
    void mouseExitColumn(int item, int column, Qt::KeyboardModifiers shift);
    void customDrawHeaderColumn(QPainter* painter, int column, const QRect& rect, bool& defaultDraw);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TEnhancedHeaderView;
    // Keeps the width inside the column's limits and asks columnTrack; false stops the change.
    bool CheckWidth(int column, int newWidth, TSectionTrackState state);
    void HeaderClicked(int column);
    void ShiftChanged(Qt::KeyboardModifiers shift);

    TEnhancedHeaderView* FHeader;
    mutable QVector<TEnhancedListColumn> FColumns;
    QColor FHeaderFontColor;
    int FSortColumn = -1;
    int FHotItem = -1;
    int FHotColumn = -1;
    Qt::KeyboardModifiers FHotShift;
    int FRedrawLocks = 0;
    bool FOwnerDrawRows = false;
    QFont FPreviousFont;
};
