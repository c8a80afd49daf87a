#pragma once
// The console's multi-column list box (TColWidthChangeListBox): its items laid out in as many columns of
// ColumnWidth as fit its width (never fewer than two), laid out again on every resize; it reports its
// horizontal scrolling, can outline the item under the mouse and, unless told otherwise, leaves Page Up,
// Page Down, Home and End to the window. The park devices are a list of this kind. It shows any list model;
// sorted, it asks the model to order its rows (sort on column 0; -1 for the model's own order).

#include <QColor>
#include <QCursor>
#include <QListView>

#include <cstdint>
#include <functional>

enum THScrollType : uint8_t {
    hstColLeft,
    hstPageLeft,
    hstColRight,
    hstPageRight,
    hstThumbTrack,
    hstThumbPosition,
    hstEndScroll,
};

// The columns of a multi-column list width pixels wide at columnWidth each, and whether the last one is
// partly shown.
int32_t GP_ListBoxColumns(int32_t width, int32_t columnWidth, bool& partialColumn);

class TColWidthChangeListBox : public QListView {
public:
    explicit TColWidthChangeListBox(QWidget* parent = nullptr);

    bool PartialColumn() const { return FPartialColumn; }
    int32_t ColumnWidth() const { return FColumnWidth; }
    void SetColumnWidth(int32_t value);
    int32_t Columns() const { return FColumns; }
    void SetColumns(int32_t value);
    bool MultiColumns() const { return FMultiColumns; }
    void SetMultiColumns(bool value);
    bool Sorted() const { return FSorted; }
    void SetSorted(bool value);
    // The one height of every item of a multi-column list, as its owner measures it for all items at once
    // (0: the height of the first item). The item delegate gives the items this height, so that the rows
    // stand on the columns' grid.
    int32_t ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int32_t value);
    bool AllowPageUpDown() const { return FAllowPageUpDown; }
    void SetAllowPageUpDown(bool value) { FAllowPageUpDown = value; }
    bool AutoAssignDrawingStyle() const { return FAutoAssignDrawingStyle; }
    void SetAutoAssignDrawingStyle(bool value) { FAutoAssignDrawingStyle = value; }
    bool HotTrackItems() const { return FHotTrackItems; }
    void SetHotTrackItems(bool value) { FHotTrackItems = value; }
    QColor HotTrackColor() const { return FHotTrackColor; }
    void SetHotTrackColor(const QColor& value) { FHotTrackColor = value; }
    Qt::CursorShape HotTrackCursor() const { return FHotTrackCursor; }
    void SetHotTrackCursor(Qt::CursorShape value) { FHotTrackCursor = value; }
    // The item under the mouse while hot tracking; -1 for none.
    int32_t HotItem() const { return FHotItem; }

    // Raised after a resize of a multi-column list that is showing, and on horizontal scrolling.
    std::function<void()> OnResize;
    std::function<void(TColWidthChangeListBox*, int32_t position, THScrollType type)> OnHScroll;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ApplyColumnWidth();
    void SetHotItem(int32_t row);

    int32_t FColumnWidth = 0;
    int32_t FColumns = 0;
    bool FPartialColumn = false;
    bool FMultiColumns = true;
    bool FAllowPageUpDown = false;
    bool FAutoAssignDrawingStyle = true;
    bool FHotTrackItems = false;
    QColor FHotTrackColor = Qt::red;
    Qt::CursorShape FHotTrackCursor = Qt::PointingHandCursor;
    int32_t FHotItem = -1;
    bool FSorted = false;
    int32_t FItemHeight = 0;
};
