/*
 * Draws and runs a table whose columns can hold a button, a pick list or a check box in each cell.
 * No child widgets sit in the cells: the delegate paints the controls, and the grid's mouse and
 * key handlers test positions against the same geometry, so both must change together. One popup
 * list serves the whole grid. FetchItems fills it and records its cell in FDropCol and FDropRow,
 * DropDown shows it, and its OnClose callback leads back to CloseUp, which writes the choice into
 * that recorded cell. Check states live in the column objects, not in the table items.
 */
#include "core/gui/CtrlGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Milliseconds since the first call, from an elapsed timer started once; good for measuring gaps
// between keys, not as a time of day.
int64_t CtrlGridNowMS() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

} // namespace

// TCtrlGridColumn

bool TCtrlGridColumn::GetChecked(int32_t row) const {
    return row >= 0 && row < static_cast<int32_t>(FChecked.size()) && FChecked[row];
}

void TCtrlGridColumn::SetChecked(int32_t row, bool value) {
    const int32_t rows = FGrid ? FGrid->rowCount() : 0;
    // The states are fitted to the grid's present row count at each call, even when the row is
    // then refused. States of removed rows are dropped here, and new rows start unchecked.
    FChecked.resize(static_cast<size_t>(rows), false);
    if (row < 0 || row >= rows) return;
    FChecked[row] = value;
    if (FGrid) FGrid->viewport()->update();
}

// The cell drawing: the draw info, the control at the cell's right end, then the text beside it.
class TCtrlGrid::TDelegate final : public QStyledItemDelegate {
public:
    explicit TDelegate(TCtrlGrid& grid) : QStyledItemDelegate(&grid), FGrid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int32_t col = index.column(), row = index.row();
        const bool focused = FGrid.currentRow() == row && FGrid.currentColumn() == col;
        TCtrlGridDrawInfo info;
        // These are defaults: the OnGetCellDrawInfo handler runs after they are filled in and may
        // replace the colours and the text for this one painting, leaving the stored cell alone.
        info.BrushColor = focused ? option.palette.highlight().color() : option.palette.base().color();
        info.FontColor = focused ? option.palette.highlightedText().color() : option.palette.text().color();
        info.Text = index.data().toString();
        if (FGrid.OnGetCellDrawInfo) FGrid.OnGetCellDrawInfo(col, row, info);
        painter->save();
        painter->fillRect(option.rect, info.BrushColor);
        QRect textRect = option.rect.adjusted(2, 0, -2, 0);
        const TCtrlGridColumn& column = FGrid.FColumns[col];
        QStyle* style = FGrid.style();
        if (column.ButtonStyle != gcsNone) {
            const int32_t width = FGrid.ButtonWidthOf(col);
            // QRect's right() is the last pixel inside, hence the + 1: with right 99 and width 17
            // the control covers 83 to 99, and the text ends at 80. ControlRect repeats this sum
            // for hit testing.
            QRect control(option.rect.right() - width + 1, option.rect.top(), width, option.rect.height());
            if (option.direction == Qt::RightToLeft) {
                control.moveLeft(option.rect.left());
                textRect.setLeft(control.right() + 3);
            } else {
                textRect.setRight(control.left() - 3);
            }
            const bool hot = focused || (option.state & QStyle::State_MouseOver);
            if (column.ButtonStyle == gcsEllipsis) {
                QStyleOptionButton button;
                button.rect = control;
                button.state = QStyle::State_Enabled | QStyle::State_Raised |
                               (hot ? QStyle::State_MouseOver : QStyle::State_None);
                style->drawControl(QStyle::CE_PushButtonBevel, &button, painter);
                const int32_t dot = EllipsisDotSize(width);
                const int32_t x = control.left() + control.width() / 2 - 1;
                const int32_t y = control.top() + control.height() / 2 - 1;
                // Three squares spaced two dot sizes apart: a button 17 wide has dots of 2 pixels
                // at offsets -4, 0 and 4.
                for (int32_t offset : {-2 * dot, 0, 2 * dot})
                    painter->fillRect(QRect(x + offset, y, dot, dot), Qt::black);
            } else if (column.ButtonStyle == gcsComboBox) {
                QStyleOption arrow;
                arrow.rect = control.adjusted(2, 2, -2, -2);
                arrow.palette = option.palette;
                arrow.state = QStyle::State_Enabled;
                style->drawPrimitive(QStyle::PE_PanelButtonTool, &arrow, painter);
                style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter);
            } else {
                QStyleOptionButton check;
                // The box is a centred square, 4 pixels less than the shorter side: a 17 by 21
                // control gives 13.
                const int32_t side = std::min(control.width(), control.height()) - 4;
                check.rect =
                    QRect(control.center().x() - side / 2, control.center().y() - side / 2, side, side);
                check.state = QStyle::State_Enabled |
                              (column.GetChecked(row) ? QStyle::State_On : QStyle::State_Off) |
                              (hot ? QStyle::State_MouseOver : QStyle::State_None);
                style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter);
            }
        }
        if (!info.Text.isEmpty()) {
            painter->setPen(info.FontColor);
            // ElideNone adds no ellipsis; text that is too long is clipped at textRect, which
            // already leaves out the control.
            painter->drawText(textRect, Qt::AlignVCenter | Qt::TextSingleLine | int(Qt::AlignLeading),
                              option.fontMetrics.elidedText(info.Text, Qt::ElideNone, textRect.width()));
        }
        if (focused && FGrid.hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.rect = option.rect.adjusted(1, 1, -1, -1);
            focus.palette = option.palette;
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter);
        }
        painter->restore();
    }

private:
    TCtrlGrid& FGrid;
};

// TPopupListbox

TPopupListbox::TPopupListbox(QWidget* parent) : QListWidget(parent) {
    // As a popup, the list is a window of its own that closes on a click outside it, which arrives
    // here as a hide event.
    setWindowFlags(Qt::Popup);
    setObjectName(QStringLiteral("PickList"));
}

// Returns true for any printable key, even when nothing matches or the prefix is full, so that the
// caller does not pass the key on to the list's own search. Without a match the selection stays.
bool TPopupListbox::SearchKey(const QString& text, int64_t nowMS) {
    if (text.isEmpty() || !text.at(0).isPrint()) return false;
    // A gap of exactly 2000 ms still continues the prefix. Typing "b" then "l" in time searches
    // for "bl" from the top of the list, ignoring case.
    if (nowMS - FLastKeyMS > 2000) FSearchText.clear();
    FLastKeyMS = nowMS;
    if (FSearchText.size() < 32) FSearchText += text;
    for (int i = 0; i < count(); ++i)
        if (item(i)->text().startsWith(FSearchText, Qt::CaseInsensitive)) {
            setCurrentRow(i);
            break;
        }
    return true;
}

void TPopupListbox::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (OnClose) OnClose(true);
        return;
    case Qt::Key_Escape:
        FSearchText.clear();
        if (OnClose) OnClose(false);
        return;
    case Qt::Key_Backspace:
        // Backspace drops the whole prefix, not just its last character.
        FSearchText.clear();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (event->modifiers() & Qt::AltModifier) {
            if (OnClose) OnClose(true);
            return;
        }
        break;
    default:
        if (SearchKey(event->text(), CtrlGridNowMS())) return;
    }
    QListWidget::keyPressEvent(event);
}

void TPopupListbox::mouseReleaseEvent(QMouseEvent* event) {
    // The base class goes first so that the item under the mouse is current before OnClose reads
    // it. A release outside the list closes it without a choice.
    QListWidget::mouseReleaseEvent(event);
    if (OnClose) OnClose(rect().contains(event->position().toPoint()));
}

void TPopupListbox::hideEvent(QHideEvent* event) {
    QListWidget::hideEvent(event);
    // A popup closed by a click elsewhere takes nothing.
    if (OnClose) OnClose(false);
}

// TCtrlGrid

TCtrlGrid::TCtrlGrid(QWidget* parent) : QTableWidget(parent) {
    setItemDelegate(new TDelegate(*this));
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(21);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without tracking, mouse moves arrive only while a button is held, and the hover look of the
    // controls would lag behind.
    setMouseTracking(true);
    horizontalHeader()->setSectionsClickable(false);
    SetColCount(2);
    connect(this, &QTableWidget::currentCellChanged, this, [this] {
        // Another current cell means another pick list, so the handler must be asked again. The
        // viewport repaints because the highlight is painted from the current cell.
        FItemsFetched = false;
        viewport()->update();
    });
}

TCtrlGrid::~TCtrlGrid() {
    // The list is a child and is destroyed by the base class, after this class's members are gone;
    // a hide event at that point must not call CloseUp.
    if (FPickList) FPickList->OnClose = nullptr;
}

// Surviving columns keep their settings, and surplus ones are removed from the end. Growing may
// move the column objects, so a reference from Column() must not be held across this call.
void TCtrlGrid::SetColCount(int32_t count) {
    count = std::max<int32_t>(count, 0);
    setColumnCount(count);
    while (static_cast<int32_t>(FColumns.size()) > count)
        FColumns.pop_back();
    while (static_cast<int32_t>(FColumns.size()) < count) {
        FColumns.emplace_back();
        FColumns.back().FGrid = this;
    }
    for (TCtrlGridColumn& column : FColumns)
        column.FGrid = this;
    ColumnsChanged();
}

void TCtrlGrid::SetRowCount(int32_t count) {
    setRowCount(std::max<int32_t>(count, 0));
    for (int32_t row = 0; row < rowCount(); ++row)
        for (int32_t col = 0; col < columnCount(); ++col)
            if (!item(row, col)) setItem(row, col, new QTableWidgetItem);
}

TCtrlGridColumn& TCtrlGrid::Column(int32_t col) {
    // at() throws std::out_of_range for a bad column; a negative one becomes a huge index and
    // throws too.
    return FColumns.at(static_cast<size_t>(col));
}

void TCtrlGrid::ColumnsChanged() {
    QStringList headings;
    for (const TCtrlGridColumn& column : FColumns)
        headings << column.Heading;
    setHorizontalHeaderLabels(headings);
    viewport()->update();
}

QString TCtrlGrid::Cell(int32_t col, int32_t row) const {
    const QTableWidgetItem* cell = item(row, col);
    return cell ? cell->text() : QString();
}

void TCtrlGrid::SetCell(int32_t col, int32_t row, const QString& text) {
    // Positions outside the grid are ignored without an error.
    if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount()) return;
    if (!item(row, col)) setItem(row, col, new QTableWidgetItem);
    item(row, col)->setText(text);
}

int32_t TCtrlGrid::ButtonWidthOf(int32_t col) const {
    const int32_t width = FColumns.at(static_cast<size_t>(col)).ButtonWidth;
    return width > 0 ? width : style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

int32_t TCtrlGrid::EllipsisDotSize(int32_t buttonWidth) {
    // The size never falls below one pixel: a width of 7 gives 1, and 24 gives 3.
    return buttonWidth > 7 ? buttonWidth / 8 : 1;
}

QRect TCtrlGrid::ControlRect(int32_t col, int32_t row) const {
    const QRect cell = visualRect(model()->index(row, col));
    const int32_t width = ButtonWidthOf(col);
    if (layoutDirection() == Qt::RightToLeft) return QRect(cell.left(), cell.top(), width, cell.height());
    return QRect(cell.right() - width + 1, cell.top(), width, cell.height());
}

bool TCtrlGrid::PickListDropped() const {
    return FPickList && FPickList->isVisible();
}

bool TCtrlGrid::FetchItems(int32_t col, int32_t row) {
    if (!FPickList) {
        FPickList = new TPopupListbox(this);
        FPickList->OnClose = [this](bool accept) { CloseUp(accept); };
    }
    // The list is reused only for the same cell and only while FItemsFetched holds, which a change
    // of the current cell clears. On success or failure, FPickList exists after this call.
    if (FItemsFetched && FDropCol == col && FDropRow == row) return FPickList->count() > 0;
    QStringList items;
    if (OnGetPickListItems) OnGetPickListItems(col, row, items);
    FPickList->clear();
    FPickList->addItems(items);
    FDropCol = col;
    FDropRow = row;
    // Asked again until it gives items.
    FItemsFetched = !items.isEmpty();
    return !items.isEmpty();
}

void TCtrlGrid::DropDown() {
    const int32_t col = currentColumn(), row = currentRow();
    if (PickListDropped() || col < 0 || row < 0 || FColumns[col].ButtonStyle != gcsComboBox) return;
    // The result is not needed here: an empty list still drops down.
    FetchItems(col, row);
    FPickList->setFont(font());
    const QString text = Cell(col, row);
    // The old selection is cleared first, so a cell whose text is not in the list opens with
    // nothing chosen, and closing with Enter then changes nothing.
    FPickList->setCurrentRow(-1);
    for (int i = 0; i < FPickList->count(); ++i)
        if (!text.isEmpty() && FPickList->item(i)->text() == text) FPickList->setCurrentRow(i);
    const QRect cell = visualRect(model()->index(row, col));
    // sizeHintForRow gives -1 for an empty list, so the font height stands in.
    const int32_t itemHeight =
        FPickList->sizeHintForRow(0) > 0 ? FPickList->sizeHintForRow(0) : fontMetrics().height() + 2;
    int32_t height = FPickList->count() * itemHeight + 4;
    int32_t width = std::max(cell.width(), FPickList->sizeHintForColumn(0) + 4 + 2 * FPickList->frameWidth());
    QPoint below = viewport()->mapToGlobal(cell.bottomLeft() + QPoint(0, 1));
    QPoint above = viewport()->mapToGlobal(cell.topLeft());
    if (layoutDirection() == Qt::RightToLeft) {
        // Right to left, the list lines up with the cell's right edge: a list wider than the cell
        // extends to the left.
        below.rx() += cell.width() - width;
        above.rx() += cell.width() - width;
    }
    const QScreen* screen = QApplication::screenAt(below);
    if (!screen) screen = this->screen();
    const QRect available = screen->availableGeometry();
    // A long list never passes the screen: it scrolls instead.
    height = std::min(height, available.height());
    QPoint at = below;
    // With 1039 as the screen's bottom, a list 94 high below y 1000 would reach 1094, so it opens
    // above the cell: for a row top at 979 it starts at 885, but never above the screen's top.
    if (below.y() + height > available.bottom())
        at = QPoint(above.x(), std::max(available.top(), above.y() - height));
    FPickList->setGeometry(at.x(), at.y(), width, height);
    FPickList->show();
    FPickList->setFocus();
    viewport()->update();
}

void TCtrlGrid::CloseUp(bool accept) {
    if (!FPickList || FDropCol < 0) return;
    const int32_t col = FDropCol, row = FDropRow;
    QListWidgetItem* chosen = FPickList->currentItem();
    const QString value = chosen ? chosen->text() : QString();
    const int32_t index = chosen ? FPickList->currentRow() : -1;
    TPopupListbox* list = FPickList;
    // Hiding the list fires its hide event, which calls OnClose(false); detaching the callback
    // meanwhile keeps CloseUp from entering itself.
    list->OnClose = nullptr;
    list->hide();
    list->OnClose = [this](bool a) { CloseUp(a); };
    setFocus();
    viewport()->update();
    // Choosing the text already in the cell counts as no change: nothing is written and no event
    // is raised. Otherwise the cell is set first, so the handler reads the new text.
    if (accept && chosen && value != Cell(col, row)) {
        SetCell(col, row, value);
        if (OnComboItemSelected) OnComboItemSelected(col, row, value, index);
    }
}

// The state flips before the event, so a handler sees the new one. A mouse click raises
// OnEditButtonClick, the Space key does not.
void TCtrlGrid::ToggleCheck(int32_t col, int32_t row, bool raiseEvent) {
    TCtrlGridColumn& column = FColumns[col];
    column.SetChecked(row, !column.GetChecked(row));
    if (raiseEvent && OnEditButtonClick) OnEditButtonClick(col, row);
}

void TCtrlGrid::ClickButton(int32_t col, int32_t row) {
    if (OnEditButtonClick) OnEditButtonClick(col, row);
}

// Puts the item after the current text into the cell without showing the list: with A, B, C, B
// becomes C and C wraps to A. Text not in the list gives the first item. OnComboItemSelected is
// not raised.
void TCtrlGrid::CycleItem(int32_t col, int32_t row) {
    if (!FetchItems(col, row)) return;
    const QString text = Cell(col, row);
    int next = 0;
    for (int i = 0; i < FPickList->count(); ++i)
        if (FPickList->item(i)->text() == text) next = (i + 1) % FPickList->count();
    SetCell(col, row, FPickList->item(next)->text());
}

void TCtrlGrid::keyPressEvent(QKeyEvent* event) {
    const int32_t col = currentColumn(), row = currentRow();
    // With no current cell the style counts as gcsNone, which also keeps FColumns from being
    // indexed with -1.
    const TGridControlStyle style = col >= 0 && row >= 0 ? FColumns[col].ButtonStyle : gcsNone;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (style == gcsComboBox && (event->modifiers() & Qt::AltModifier) &&
        (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)) {
        PickListDropped() ? CloseUp(true) : DropDown();
        return;
    }
    if (style == gcsEllipsis && enter && (event->modifiers() & Qt::ControlModifier)) {
        ClickButton(col, row);
        return;
    }
    if (style == gcsCheckbox && event->key() == Qt::Key_Space) {
        ToggleCheck(col, row, false);
        return;
    }
    // Typing never changes a cell.
    if (!event->text().isEmpty() && event->text().at(0).isPrint()) return;
    QTableWidget::keyPressEvent(event);
}

void TCtrlGrid::mousePressEvent(QMouseEvent* event) {
    // The base class first makes the clicked cell current, which DropDown relies on, since it
    // works on the current cell.
    QTableWidget::mousePressEvent(event);
    FPressCol = FPressRow = -1;
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return;
    const int32_t col = index.column(), row = index.row();
    const TGridControlStyle style = FColumns[col].ButtonStyle;
    if (style == gcsNone) return;
    // For a pick list or a check box the whole cell is the control.
    const bool onControl =
        style != gcsEllipsis || ControlRect(col, row).contains(event->position().toPoint());
    if (!onControl) return;
    if (style == gcsComboBox) {
        if (PickListDropped())
            CloseUp(false);
        else
            DropDown();
        return;
    }
    // A button or check box acts on release; the pressed cell is remembered so that the release
    // can be compared with it. A pick list has already acted on the press.
    FPressCol = col;
    FPressRow = row;
}

void TCtrlGrid::mouseReleaseEvent(QMouseEvent* event) {
    QTableWidget::mouseReleaseEvent(event);
    const int32_t col = FPressCol, row = FPressRow;
    FPressCol = FPressRow = -1;
    if (col < 0 || event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    // Dragging to another cell cancels the click; outside the cells the index is invalid, its
    // column is -1, and this cancels too.
    if (index.column() != col || index.row() != row) return;
    if (FColumns[col].ButtonStyle == gcsEllipsis) {
        if (ControlRect(col, row).contains(event->position().toPoint())) ClickButton(col, row);
    } else if (FColumns[col].ButtonStyle == gcsCheckbox) {
        ToggleCheck(col, row, true);
    }
}

void TCtrlGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return QTableWidget::mouseDoubleClickEvent(event);
    const int32_t col = index.column(), row = index.row();
    const TGridControlStyle style = FColumns[col].ButtonStyle;
    // A double click on the control itself counts as its second click only.
    if (style == gcsNone) return QTableWidget::mouseDoubleClickEvent(event);
    if (ControlRect(col, row).contains(event->position().toPoint())) {
        // A double click replaces the second press, so it is passed on as one to arm the following
        // release: two quick clicks toggle the box twice. For a button nothing is armed, and the
        // pair counts as one click.
        if (style == gcsCheckbox) mousePressEvent(event);
        return;
    }
    if (style == gcsComboBox)
        CycleItem(col, row);
    else if (style == gcsEllipsis)
        ClickButton(col, row);
    else if (style == gcsCheckbox)
        mousePressEvent(event);
}

void TCtrlGrid::focusOutEvent(QFocusEvent* event) {
    QTableWidget::focusOutEvent(event);
    // The focus frame is painted only while the grid has focus, so losing it needs a repaint.
    viewport()->update();
}
