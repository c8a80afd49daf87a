/*
 * Lays list items out in columns of a fixed width and reports scrolling and the item under the
 * mouse. SetColumnWidth is the centre: it counts the columns for the viewport's present width and
 * has ApplyColumnWidth turn width and item height into the view's grid size, from which QListView
 * does the wrapping. Resizing and sorting run through it again with the stored width. Hot tracking
 * is separate: mouse events set FHotItem, and paintEvent outlines that row.
 */
#include "core/gui/ColWidthChangeListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

// A partly shown column counts as one: 250 pixels at 100 each give 2 whole and 1 partial, so 3.
// One column is raised to 2, as with 100 pixels at 100 each. A width of zero or less gives 0 and
// avoids the division.
int32_t GP_ListBoxColumns(int32_t width, int32_t columnWidth, bool& partialColumn) {
    partialColumn = false;
    if (columnWidth <= 0) return 0;
    int32_t columns = std::max(width / columnWidth, 1);
    partialColumn = width % columnWidth > 0;
    if (partialColumn) ++columns;
    return columns == 1 ? 2 : columns;
}

TColWidthChangeListBox::TColWidthChangeListBox(QWidget* parent) : QListView(parent) {
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    // Without tracking, moves arrive only while a button is held, and hot tracking needs them all.
    setMouseTracking(true);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        if (!OnHScroll) return;
        THScrollType type;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            type = hstColLeft;
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            type = hstColRight;
            break;
        case QAbstractSlider::SliderPageStepSub:
            type = hstPageLeft;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            type = hstPageRight;
            break;
        case QAbstractSlider::SliderMove:
            type = hstThumbTrack;
            break;
        default:
            return;
        }
        // The signal comes before the scroll bar takes over its new value, so sliderPosition holds
        // the new place while value() is still the old one.
        OnHScroll(this, horizontalScrollBar()->sliderPosition(), type);
    });
    connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        if (OnHScroll) OnHScroll(this, horizontalScrollBar()->value(), hstThumbPosition);
        if (OnHScroll) OnHScroll(this, horizontalScrollBar()->value(), hstEndScroll);
    });
}

void TColWidthChangeListBox::SetColumnWidth(int32_t value) {
    // Zero means no width has been set yet, so early resizes and sorts change nothing. An
    // unchanged value is not skipped, because resizeEvent passes the same width to have the
    // columns counted anew.
    if (!FMultiColumns || value == 0) return;
    FColumnWidth = value;
    FColumns = GP_ListBoxColumns(viewport()->width(), value, FPartialColumn);
    ApplyColumnWidth();
}

void TColWidthChangeListBox::ApplyColumnWidth() {
    if (!FMultiColumns || FColumnWidth <= 0) return;
    // An empty list has no first row and its hint is -1; the font's height plus 2 then gives the
    // row.
    const int32_t height =
        FItemHeight > 0 ? FItemHeight : std::max(sizeHintForRow(0), fontMetrics().height() + 2);
    setGridSize(QSize(FColumnWidth, height));
}

void TColWidthChangeListBox::SetItemHeight(int32_t value) {
    if (value == FItemHeight) return;
    FItemHeight = value;
    ApplyColumnWidth();
    // The items' heights changed with it: laid out again even when the grid stays.
    scheduleDelayedItemsLayout();
}

void TColWidthChangeListBox::SetColumns(int32_t value) {
    if (value == FColumns) return;
    if (!FMultiColumns) {
        FColumns = 1;
        return;
    }
    // Only the count is stored; the layout follows the column width, and the next SetColumnWidth,
    // also on a resize, counts afresh.
    FColumns = value;
    ApplyColumnWidth();
}

void TColWidthChangeListBox::SetMultiColumns(bool value) {
    if (value == FMultiColumns) return;
    FMultiColumns = value;
    setWrapping(value);
    if (!value) {
        // An empty size turns the grid off. FColumnWidth is kept, so switching back restores the
        // columns.
        setGridSize(QSize());
        FColumns = 1;
    } else {
        ApplyColumnWidth();
    }
}

void TColWidthChangeListBox::SetSorted(bool value) {
    if (value == FSorted) return;
    FSorted = value;
    if (model()) model()->sort(value ? 0 : -1);
    SetColumnWidth(FColumnWidth);
}

void TColWidthChangeListBox::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    if (!FMultiColumns) return;
    // Counted before OnResize is raised, so its handler reads the new Columns and PartialColumn.
    SetColumnWidth(FColumnWidth);
    if (OnResize && isVisible()) OnResize();
}

void TColWidthChangeListBox::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
        if (!FAllowPageUpDown) {
            // An ignored key goes on to the parent widget, and returning here keeps the list from
            // moving its own current item.
            event->ignore();
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

void TColWidthChangeListBox::SetHotItem(int32_t row) {
    // Mouse moves within one item end here, without a repaint for each.
    if (row == FHotItem) return;
    FHotItem = row;
    if (row >= 0)
        viewport()->setCursor(FHotTrackCursor);
    else
        viewport()->unsetCursor();
    viewport()->update();
}

void TColWidthChangeListBox::mouseMoveEvent(QMouseEvent* event) {
    QListView::mouseMoveEvent(event);
    if (!FHotTrackItems) return;
    // Between or beyond the items the index is invalid and its row is -1, which clears the outline
    // and the cursor.
    SetHotItem(indexAt(event->position().toPoint()).row());
}

void TColWidthChangeListBox::leaveEvent(QEvent* event) {
    QListView::leaveEvent(event);
    // No move arrives once the mouse is outside, so the last outline would otherwise stay.
    if (FHotTrackItems) SetHotItem(-1);
}

void TColWidthChangeListBox::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    // The model may have lost rows since the mouse last moved, so the stored row is checked
    // against the present count.
    if (!FHotTrackItems || FHotItem < 0 || !model() || FHotItem >= model()->rowCount()) return;
    // The hot item's outline, over what the items drew.
    QPainter painter(viewport());
    painter.setPen(FHotTrackColor);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(visualRect(model()->index(FHotItem, 0)).adjusted(0, 0, -1, -1));
}
