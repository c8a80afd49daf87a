/*
 * Implements a flat, report-style list on top of QTreeView together with the header that enforces
 * its column rules. Both sides share the per-column settings in FColumns, which are addressed by
 * logical index and grow on demand. A divider drag runs from the header's press through
 * sectionResized to its release, with FTrackingColumn linking the steps and CheckWidth applying
 * the width limits. Mouse and modifier key events keep the hot cell up to date and report it by
 * signals, and rows are painted either by the tree view or by one delegate call per row.
 */
#include "call_lists/EnhancedColumnsListView.h"

#include "core/Exception.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

// The divider grip of a column reaches this far into the next column.
constexpr int kDividerGrip = 10;

// Ctrl and Alt count as well as Shift, because a change of any of the three is reported for the
// hot cell.
bool IsShiftKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt;
}

} // namespace

// ---- Header -----------------------------------------------------------------------------------------

TEnhancedHeaderView::TEnhancedHeaderView(TEnhancedColumnsListView* list)
    : QHeaderView(Qt::Horizontal, list), FList(list) {
    // This constructor runs while the list's later members, FColumns among them, are not yet
    // constructed, so column settings must not be read here.
    setSectionsClickable(true);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setStretchLastSection(false);
}

// Only the height is replaced: a font height of 16 gives 23, which DoMeasureHeader may change
// through its reference before it is used.
QSize TEnhancedHeaderView::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    int height = fontMetrics().height() + 7;
    FList->DoMeasureHeader(height);
    size.setHeight(height);
    return size;
}

// For a section from 100 to 200, x from 197 finds its own divider, 100 to 109 finds that of the
// section before it, and 110 to 196 finds none. An x outside the sections is tested against the
// visually last one, so its divider can also be gripped from beyond its right edge. An empty
// header gives -1.
int TEnhancedHeaderView::DividerAt(int x) const {
    const int section = logicalIndexAt(x);
    const int considered = section < 0 ? logicalIndex(count() - 1) : section;
    if (considered < 0) return -1;
    const int left = sectionViewportPosition(considered);
    const int right = left + sectionSize(considered);
    if (right - x <= 3) return considered;
    // Near a section's leading edge the divider belongs to the section before it.
    if (section >= 0 && x - left < kDividerGrip) {
        // The neighbour is looked up by visual position, since logical indexes need not follow the
        // order on screen. The first section has no predecessor and falls through to -1.
        const int visual = visualIndex(section);
        if (visual > 0) return logicalIndex(visual - 1);
    }
    return -1;
}

void TEnhancedHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const TEnhancedListColumn& column = FList->Column(logicalIndex);
    bool defaultDraw = true;
    if (column.OwnerDraw) {
        painter->save();
        // The handler clears defaultDraw when it has painted the section itself; otherwise the
        // standard drawing follows on top. Saving and restoring the painter keeps its changes out
        // of that drawing.
        emit FList->customDrawHeaderColumn(painter, logicalIndex, rect, defaultDraw);
        painter->restore();
    }
    if (!defaultDraw) return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.text =
        model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    // The arrow comes from the list's column settings and not from QHeaderView's own sort
    // indicator.
    option.sortIndicator = column.ShowSortIndicator ? (column.SortIndAscending ? QStyleOptionHeader::SortUp
                                                                               : QStyleOptionHeader::SortDown)
                                                    : QStyleOptionHeader::None;
    // The column whose divider is held is drawn as if the mouse were over it.
    if (FTrackingColumn == logicalIndex) option.state |= QStyle::State_MouseOver;
    const QColor text = column.FontColor.isValid() ? column.FontColor : FList->HeaderFontColor();
    // Both roles are set so that the colour holds whichever of the two the style uses for header
    // text.
    option.palette.setColor(QPalette::ButtonText, text);
    option.palette.setColor(QPalette::WindowText, text);
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
}

void TEnhancedHeaderView::mousePressEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    const int divider = DividerAt(x);
    if (divider >= 0) {
        if (!FList->Column(divider).AllowResize) return; // the grip of a fixed column does nothing
        // Set before the base class sees the press, so that the list's sectionResized handler
        // recognises the resizing that follows as a drag of this column.
        FTrackingColumn = divider;
        FList->CheckWidth(divider, sectionSize(divider), TEnhancedColumnsListView::tsTrackBegin);
        QHeaderView::mousePressEvent(event);
        return;
    }
    const int section = logicalIndexAt(x);
    // As the base class gets no press, it emits no sectionClicked, so neither the sort arrow nor
    // columnClicked reacts.
    if (section >= 0 && !FList->Column(section).AllowClick) return; // the click is eaten
    QHeaderView::mousePressEvent(event);
}

void TEnhancedHeaderView::mouseMoveEvent(QMouseEvent* event) {
    const int divider = DividerAt(event->position().toPoint().x());
    // Over the divider of a fixed column the base call is skipped, as it could choose a resize
    // cursor. During a drag or with the left button down the base class still needs the moves.
    if (FTrackingColumn < 0 && divider >= 0 && !FList->Column(divider).AllowResize &&
        !(event->buttons() & Qt::LeftButton)) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    QHeaderView::mouseMoveEvent(event);
}

void TEnhancedHeaderView::mouseReleaseEvent(QMouseEvent* event) {
    const int tracked = FTrackingColumn;
    QHeaderView::mouseReleaseEvent(event);
    if (tracked < 0) return;
    // Cleared before the final width check, so that later resizing is no longer taken for part of
    // the drag. The local copy still names the column for the check and for columnResized, which
    // is emitted even if the width did not change.
    FTrackingColumn = -1;
    FList->CheckWidth(tracked, sectionSize(tracked), TEnhancedColumnsListView::tsTrackEnd);
    emit FList->columnResized(tracked);
}

void TEnhancedHeaderView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A divider double-click is the list's to handle: the column is never sized here.
    const int divider = DividerAt(event->position().toPoint().x());
    // Returning early keeps QHeaderView from emitting sectionHandleDoubleClicked, which QTreeView
    // answers by fitting the column to its contents.
    if (divider >= 0) {
        emit FList->dividerDoubleClicked(divider);
        return;
    }
    QHeaderView::mouseDoubleClickEvent(event);
}

// ---- List -------------------------------------------------------------------------------------------

TEnhancedColumnsListView::TEnhancedColumnsListView(QWidget* parent)
    : QTreeView(parent), FHeader(new TEnhancedHeaderView(this)),
      FHeaderFontColor(palette().color(QPalette::WindowText)), FPreviousFont(font()) {
    setHeader(FHeader);
    FHeader->setSectionsClickable(true); // the tree view makes its header unclickable
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // The tree view then takes one row's height for all rows, so the delegate must not give rows
    // different heights.
    setUniformRowHeights(true);
    // Without tracking, move events arrive only while a button is held and the hot cell would not
    // follow the mouse.
    setMouseTracking(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(FHeader, &QHeaderView::sectionClicked, this, &TEnhancedColumnsListView::HeaderClicked);
    connect(FHeader, &QHeaderView::sectionResized, this, [this](int column, int, int newSize) {
        // sectionResized also fires for widths set by code; only those of the column being dragged
        // are checked here.
        if (FHeader->TrackingColumn() == column) CheckWidth(column, newSize, tsTrackMove);
    });
}

// Asking for column 4 of an empty vector creates five entries with default settings. Growing may
// move the entries, so a returned reference must not be kept across a call that names a higher
// index.
TEnhancedListColumn& TEnhancedColumnsListView::Column(int index) {
    index = std::max(index, 0);
    if (index >= FColumns.size()) FColumns.resize(index + 1);
    return FColumns[index];
}

const TEnhancedListColumn& TEnhancedColumnsListView::Column(int index) const {
    // Even a read may have to add default entries, which is why FColumns is mutable.
    return const_cast<TEnhancedColumnsListView*>(this)->Column(index);
}

void TEnhancedColumnsListView::SetAllowResize(int index, bool allow) {
    Column(index).AllowResize = allow;
    // The flag steers this header's mouse handlers, while the resize mode tells QHeaderView
    // itself. The section must already exist in the header, so the model's columns have to be
    // there first.
    FHeader->setSectionResizeMode(index, allow ? QHeaderView::Interactive : QHeaderView::Fixed);
}

// Only stores the limits; the current width is left alone until CheckWidth next runs for the
// column.
void TEnhancedColumnsListView::SetColumnWidthLimits(int index, int32_t minWidth, int32_t maxWidth) {
    Column(index).MinWidth = minWidth;
    Column(index).MaxWidth = maxWidth;
}

void TEnhancedColumnsListView::SetShowSortIndicator(int index, bool show) {
    // Showing the arrow where it already shows changes nothing, so the column keeps its present
    // direction.
    if (Column(index).ShowSortIndicator == show) return;
    if (FSortColumn >= 0 && FSortColumn != index && FSortColumn < FColumns.size())
        FColumns[FSortColumn].ShowSortIndicator = false;
    // Also set when the arrow is being hidden, so FSortColumn alone does not prove that an arrow
    // is visible; HeaderClicked tests ShowSortIndicator too.
    FSortColumn = index;
    Column(index).ShowSortIndicator = show;
    Column(index).SortIndAscending = true;
    FHeader->viewport()->update();
}

void TEnhancedColumnsListView::SetSortIndAscending(int index, bool ascending) {
    if (Column(index).SortIndAscending == ascending) return;
    Column(index).SortIndAscending = ascending;
    FHeader->viewport()->update();
}

void TEnhancedColumnsListView::SetHeaderFontColor(const QColor& colour) {
    FHeaderFontColor = colour;
    FHeader->viewport()->update();
}

void TEnhancedColumnsListView::HeaderClicked(int column) {
    // The sorted column's arrow turns before the click is reported.
    if (column == FSortColumn && Column(column).ShowSortIndicator)
        SetSortIndAscending(column, !Column(column).SortIndAscending);
    // A handler can read the new direction from the column. A click on a column without the arrow
    // changes nothing here; moving the arrow is left to the receiver.
    emit columnClicked(column);
}

// With limits of 50 and 200, a move to 30 sets the section to 50 and returns false without a
// signal, while a move to 120 emits columnTrack, whose handler may clear allowTrack. At the start
// of a drag a corrected width is still reported, with allowTrack already false. The end of a drag
// emits no columnTrack.
bool TEnhancedColumnsListView::CheckWidth(int column, int newWidth, TSectionTrackState state) {
    bool allowTrack = true;
    const TEnhancedListColumn& limits = Column(column);
    int width = newWidth;
    if (newWidth < limits.MinWidth)
        width = limits.MinWidth;
    else if (limits.MaxWidth > 0 && newWidth > limits.MaxWidth)
        width = limits.MaxWidth;
    if (width != newWidth) {
        // Blocked so that the correction does not re-enter this method through sectionResized.
        const QSignalBlocker block(FHeader);
        FHeader->resizeSection(column, width);
        allowTrack = false;
        if (state == tsTrackMove) return false;
    }
    if (state != tsTrackEnd) emit columnTrack(column, newWidth, state, allowTrack);
    return allowTrack;
}

QRect TEnhancedColumnsListView::DisplayRect(int row, int column) const {
    if (column >= ColumnCount())
        throw Exception(QStringLiteral("TCustomEnhancedColumnsListView.DisplayRect - Invalid Column index"));
    const QModelIndex first = model()->index(row, 0, rootIndex());
    if (column <= 0) {
        QRect rect = visualRect(first);
        // visualRect covers only the first cell, so its top and bottom are kept and the sides are
        // taken from the visually first and last sections. The 1 is subtracted because QRect's
        // right edge is inclusive: a last section at 200 with width 50 ends at 249.
        rect.setRight(FHeader->sectionViewportPosition(FHeader->logicalIndex(FHeader->count() - 1)) +
                      FHeader->sectionSize(FHeader->logicalIndex(FHeader->count() - 1)) - 1);
        rect.setLeft(FHeader->sectionViewportPosition(FHeader->logicalIndex(0)));
        return rect;
    }
    return visualRect(model()->index(row, column, rootIndex()));
}

void TEnhancedColumnsListView::BeginRedrawLock() {
    if (FRedrawLocks++ == 0) setUpdatesEnabled(false);
}

void TEnhancedColumnsListView::EndRedrawLock() {
    // A release without a matching lock is ignored, so the count cannot become negative.
    if (FRedrawLocks == 0) return;
    if (--FRedrawLocks == 0) {
        setUpdatesEnabled(true);
        viewport()->update();
        FHeader->viewport()->update();
    }
}

void TEnhancedColumnsListView::paintEvent(QPaintEvent* event) {
    // Tests the count itself, so the rows stay unpainted even if other code enables updates while
    // a lock is held.
    if (PaintingSuppressed()) return;
    QTreeView::paintEvent(event);
}

void TEnhancedColumnsListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    if (!FOwnerDrawRows || !itemDelegate()) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    QStyleOptionViewItem row = option;
    row.index = index.siblingAtColumn(0);
    // The row spans all columns, or the viewport if that is wider, and is then shifted with the
    // scroll bar. With a viewport of 400, columns of 600 and a scroll of 150, it starts at -150
    // and is 600 wide, in line with the header.
    row.rect =
        QRect(0, option.rect.top(), std::max(viewport()->width(), FHeader->length()), option.rect.height());
    row.rect.translate(-horizontalScrollBar()->value(), 0);
    row.direction = layoutDirection();
    itemDelegate()->paint(painter, row, row.index);
}

void TEnhancedColumnsListView::ShiftChanged(Qt::KeyboardModifiers shift) {
    FHotShift = shift;
    // The same cell is entered again without an exit first, so receivers must accept repeated
    // enter signals that differ only in the modifiers.
    if (FHotItem >= 0 || FHotColumn >= 0) emit mouseEnterColumn(FHotItem, FHotColumn, shift);
}

void TEnhancedColumnsListView::mouseMoveEvent(QMouseEvent* event) {
    QTreeView::mouseMoveEvent(event);
    const QModelIndex hit = indexAt(event->position().toPoint());
    const int item = hit.isValid() ? hit.row() : -1;
    const int column = hit.isValid() ? hit.column() : -1;
    // Stored before the early return, so HotShiftState is current even when the mouse stays in the
    // same cell.
    FHotShift = event->modifiers();
    if (item == FHotItem && column == FHotColumn) return;
    if (FHotItem >= 0 || FHotColumn >= 0) emit mouseExitColumn(FHotItem, FHotColumn, FHotShift);
    FHotItem = item;
    FHotColumn = column;
    // Moving onto empty space reports an exit followed by an enter with -1 for both item and
    // column.
    emit mouseEnterColumn(item, column, FHotShift);
}

void TEnhancedColumnsListView::leaveEvent(QEvent* event) {
    QTreeView::leaveEvent(event);
    // A leave event carries no modifiers, so the keyboard is asked. The exit signal goes out
    // before the hot cell is cleared, and no enter follows it.
    const Qt::KeyboardModifiers shift = QApplication::queryKeyboardModifiers();
    if (FHotItem >= 0 || FHotColumn >= 0) emit mouseExitColumn(FHotItem, FHotColumn, shift);
    FHotItem = FHotColumn = -1;
    FHotShift = {};
}

void TEnhancedColumnsListView::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is skipped, so holding a key reports one change.
    if (IsShiftKey(event->key()) && !event->isAutoRepeat()) ShiftChanged(event->modifiers());
    QTreeView::keyPressEvent(event);
}

void TEnhancedColumnsListView::keyReleaseEvent(QKeyEvent* event) {
    // The modifiers are those in force after the event, so releasing Ctrl reports a state without
    // it.
    if (IsShiftKey(event->key()) && !event->isAutoRepeat()) ShiftChanged(event->modifiers());
    QTreeView::keyReleaseEvent(event);
}

void TEnhancedColumnsListView::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    if (event->type() != QEvent::FontChange || font() == FPreviousFont) return;
    // The columns that follow the font grow or shrink with their caption; the first visible row stays.
    const QModelIndex top = indexAt(QPoint(0, 0));
    const QFontMetrics before(FPreviousFont), after(font());
    for (int column = 0; column < ColumnCount(); ++column) {
        if (!Column(column).AutosizeOnFontChange) continue;
        const QString caption = model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // Adding the difference keeps the spare room a column had: a caption growing from 40 to 50
        // pixels widens a column of 100 to 110.
        FHeader->resizeSection(column, FHeader->sectionSize(column) + after.horizontalAdvance(caption) -
                                           before.horizontalAdvance(caption));
    }
    // Updated only after the loop has used the old font; a repeated event with the same font then
    // returns early and does not add the difference twice.
    FPreviousFont = font();
    FHeader->setFont(font());
    // The rows are laid out with the new font first, so that scrollTo works with their new
    // positions.
    doItemsLayout();
    if (top.isValid()) scrollTo(top, QAbstractItemView::PositionAtTop);
}
