#include "call_lists/DirectoryListView.h"

#include "call_lists/DirectoryListHint.h"
#include "call_lists/DrawingStyle.h"
#include "call_lists/KeldryDrawingStyle.h"
#include "call_lists/LampPictures.h"
#include "core/ExceptionHandling.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "session/contacts/ContactRows.h"
#include "session/model/DisplayColumn.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <array>

namespace {

// The list's header: as high as its captions need, and at least as the list asks (its pictures).
class TDirectoryHeaderView final : public QHeaderView {
public:
    explicit TDirectoryHeaderView(TDirectoryListView& list)
        : QHeaderView(Qt::Horizontal, &list), FList(list) {
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    QSize sizeHint() const override {
        QSize size = QHeaderView::sizeHint();
        if (FList.HeaderPictureSize)
            size.setHeight(GP_DirectoryHeaderHeight(size.height(), FList.HeaderPictureSize()));
        return size;
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        if (FList.CustomDrawHeaderColumn && rect.isValid()) {
            QStyleOptionHeader option;
            initStyleOptionForIndex(&option, logicalIndex);
            painter->save();
            const bool painted = FList.CustomDrawHeaderColumn(*painter, logicalIndex, rect,
                                                              option.state & QStyle::State_Sunken,
                                                              option.state & QStyle::State_MouseOver);
            painter->restore();
            if (painted) return;
        }
        QHeaderView::paintSection(painter, rect, logicalIndex);
    }

private:
    TDirectoryListView& FList;
};

// The list's vertical scroll bar, drawn again on a change of its range only when that moves a part of it:
// a search changes the number of rows at each keystroke, and over a long list the slider stays at its
// least length at the same place.
class TDirectoryScrollBar final : public QScrollBar {
public:
    explicit TDirectoryScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

protected:
    void sliderChange(SliderChange change) override {
        if (change == SliderRangeChange && FPainted && Look() == FPaintedLook) return;
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent* event) override {
        FPaintedLook = Look();
        FPainted = true;
        QScrollBar::paintEvent(event);
    }

private:
    // What the style draws from: the parts' places, the slider's state and whether it stands at an end.
    struct TLook {
        std::array<QRect, 8> Parts{};
        QStyle::State State;
        int32_t Position = 0;
        bool AtMinimum = false, AtMaximum = false, Empty = false;
        bool operator==(const TLook&) const = default;
    };
    TLook Look() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        TLook look;
        size_t i = 0;
        for (const QStyle::SubControl part :
             {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddPage,
              QStyle::SC_ScrollBarSubPage, QStyle::SC_ScrollBarFirst, QStyle::SC_ScrollBarLast,
              QStyle::SC_ScrollBarSlider, QStyle::SC_ScrollBarGroove})
            look.Parts[i++] = style()->subControlRect(QStyle::CC_ScrollBar, &option, part, this);
        look.State = option.state;
        look.Position = option.sliderPosition;
        look.AtMinimum = option.sliderPosition == option.minimum;
        look.AtMaximum = option.sliderPosition == option.maximum;
        look.Empty = option.minimum == option.maximum;
        return look;
    }
    TLook FPaintedLook;
    bool FPainted = false;
};

// Rows measure by the style: every row of a directory list has one height.
class TDirectoryRowHeight final : public QStyledItemDelegate {
public:
    TDirectoryRowHeight(const TDirectoryListView& view) : QStyledItemDelegate(nullptr), FView(view) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (G_AppDrawingStyle) size.setHeight(G_AppDrawingStyle->MeasureDirectoryItem(FView.RowOptions));
        return size;
    }

private:
    const TDirectoryListView& FView;
};

} // namespace

TDirectoryListView::TDirectoryListView(QWidget* parent) : QTreeView(parent) {
    setHeader(new TDirectoryHeaderView(*this));
    setVerticalScrollBar(new TDirectoryScrollBar(this));
    setModel(&FModel);
    auto* delegate = new TDirectoryRowHeight(*this);
    delegate->setParent(this);
    setItemDelegate(delegate);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setMouseTracking(true);
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(false);
    header()->setSortIndicatorShown(false);
    header()->setSectionsClickable(true);
    header()->viewport()->installEventFilter(this);
    connect(header(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) { SectionResized(logical, size); });
}

bool TDirectoryListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == header()->viewport()) {
        // A press on a divider (the header shows the split cursor there) starts a drag of the column left
        // of it; letting go ends it. A double click on a divider fits the column to its visible rows.
        const bool press = event->type() == QEvent::MouseButtonPress;
        if ((press || event->type() == QEvent::MouseButtonDblClick) &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            const int32_t section = DividerAt(static_cast<QMouseEvent*>(event)->position().toPoint().x());
            if (section >= 0 && header()->sectionResizeMode(section) == QHeaderView::Interactive) {
                if (press) {
                    BeginColumnTrack(section);
                } else {
                    FitColumn(section);
                    return true;
                }
            }
        } else if (event->type() == QEvent::MouseButtonRelease && FTrack.Tracking()) {
            FTrack.End();
            FTrackedSection = -1;
            if (ColumnTrackEnded) ColumnTrackEnded();
        }
    }
    return QTreeView::eventFilter(watched, event);
}

bool TDirectoryListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip)
        if (IDirectoryListHint* hint = GP_FindService<IDirectoryListHint>()) {
            const auto* help = static_cast<QHelpEvent*>(event);
            const QModelIndex index = indexAt(help->pos());
            TCustomContactRepository* contact = index.isValid() ? FModel.ContactAt(index.row()) : nullptr;
            const QString text = contact ? hint->HintText(*contact) : QString();
            if (!text.isEmpty()) {
                QToolTip::showText(help->globalPos(), text, viewport(), visualRect(index));
                return true;
            }
        }
    return QTreeView::viewportEvent(event);
}

int32_t TDirectoryListView::DividerAt(int32_t x) const {
    // As the header finds the divider under a press: within its grip margin of a section's edge, the
    // divider of the section whose right edge it is.
    const QHeaderView* head = header();
    const int grip = head->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, head);
    const int at = head->logicalIndexAt(x);
    if (at < 0) return -1;
    const int left = head->sectionViewportPosition(at);
    const int right = left + head->sectionSize(at);
    if (x > right - grip) return at;
    if (x < left + grip && head->visualIndex(at) > 0) return head->logicalIndex(head->visualIndex(at) - 1);
    return -1;
}

void TDirectoryListView::FitColumn(int32_t logical) {
    GP_CatchLogContinue("GP_DirectoryListViewDividerDblClick", [&] {
        QHeaderView* head = header();
        // The rows measured: those in view, in the font the rows are drawn in.
        const QFontMetrics metrics(G_AppDrawingStyle ? G_AppDrawingStyle->GetItemFont() : font());
        int32_t widest = -1;
        const QModelIndex topIndex = indexAt(QPoint(0, 0));
        if (FModel.rowCount() > 0 && topIndex.isValid()) {
            const int32_t top = topIndex.row();
            const int32_t rowHeight = std::max(1, visualRect(topIndex).height());
            const int32_t last = std::min(FModel.rowCount() - 1, top + viewport()->height() / rowHeight);
            for (int32_t row = top; row <= last; ++row)
                widest = std::max<int32_t>(
                    widest, metrics.horizontalAdvance(FModel.data(FModel.index(row, logical)).toString()));
        }
        // Nothing measured: the header's own text decides.
        int32_t width = widest >= 0 ? widest + 2 * kColumnMargin : head->sectionSizeHint(logical);
        if (RowOptions.TwoLine && head->visualIndex(logical) == 0) width += 5;
        // The rows are painted whole from the header's widths, so a second line follows its column.
        head->resizeSection(logical, width);
        viewport()->update();
    });
}

void TDirectoryListView::BeginColumnTrack(int32_t logical) {
    if (!G_AppDrawingStyle || FModel.rowCount() == 0 || !G_AppDrawingStyle->TracksDirectoryColumns()) return;
    const QHeaderView* head = header();
    TColumnTrackLayout layout;
    layout.Options = RowOptions;
    const int32_t top = indexAt(QPoint(0, 0)).isValid() ? indexAt(QPoint(0, 0)).row() : 0;
    layout.Cells = RowCells(top);
    for (int visual = 0; visual < head->count(); ++visual)
        layout.Lefts.push_back(head->sectionViewportPosition(head->logicalIndex(visual)));
    if (layout.Lefts.size() != layout.Cells.size()) return;
    const QRect topRow = visualRect(FModel.index(top, 0));
    layout.TopRow = QRect(0, topRow.top(), viewport()->width(), topRow.height());
    const int32_t rowHeight = std::max(1, topRow.height());
    layout.VisibleRows = std::min(FModel.rowCount() - top, viewport()->height() / rowHeight + 1);
    layout.HasNotesColour = [this, top](int32_t row) {
        return FModel.data(FModel.index(top + row, 0), dlrInformationColour).isValid();
    };
    TColumnTrackStyle style;
    style.TextRect = [](const std::vector<TDirectoryCell>& cells, int32_t column, const QRect& cell) {
        return G_AppDrawingStyle->GetStatusTextRect(cells, column, cell, true);
    };
    style.BarRect = [this](const QRect& row) {
        return G_AppDrawingStyle->GetPresenceBarRect(row, RowOptions);
    };
    FTrack.Begin(layout, head->visualIndex(logical), head->sectionSize(logical), style);
    FTrackedSection = logical;
}

void TDirectoryListView::SectionResized(int32_t logical, int32_t newSize) {
    if (logical != FTrackedSection) return;
    const QRegion moved = FTrack.Move(newSize);
    if (!moved.isEmpty()) viewport()->update(moved);
}

void TDirectoryListView::HeaderHeightChanged() {
    header()->updateGeometry();
    updateGeometries();
}

void TDirectoryListView::ApplyColumns() {
    const std::vector<TListColumn>& columns = FModel.Columns();
    QHeaderView* head = header();
    for (size_t i = 0; i < columns.size(); ++i) {
        const int logical = static_cast<int>(i);
        head->resizeSection(logical, columns[i].Width);
        head->moveSection(head->visualIndex(logical), logical);
        // Image columns keep the style's width.
        head->setSectionResizeMode(logical, GP_IsImageColumn(columns[i].Line1) ? QHeaderView::Fixed
                                                                               : QHeaderView::Interactive);
    }
}

std::vector<TListColumn> TDirectoryListView::ShownColumns() const {
    std::vector<TListColumn> shown;
    const std::vector<TListColumn>& columns = FModel.Columns();
    const QHeaderView* head = header();
    for (int visual = 0; visual < head->count(); ++visual) {
        const int logical = head->logicalIndex(visual);
        if (logical < 0 || logical >= static_cast<int>(columns.size())) continue;
        TListColumn column = columns[static_cast<size_t>(logical)];
        column.Width = head->sectionSize(logical);
        shown.push_back(column);
    }
    return shown;
}

std::vector<TDirectoryCell> TDirectoryListView::RowCells(int32_t row) const {
    std::vector<TDirectoryCell> cells;
    const std::vector<TListColumn>& columns = FModel.Columns();
    const QHeaderView* head = header();
    for (int visual = 0; visual < head->count(); ++visual) {
        const int logical = head->logicalIndex(visual);
        if (logical < 0 || logical >= static_cast<int>(columns.size()) || head->isSectionHidden(logical))
            continue;
        const TListColumn& column = columns[static_cast<size_t>(logical)];
        const QModelIndex index = FModel.index(row, logical);
        TDirectoryCell cell;
        cell.Width = head->sectionSize(logical);
        cell.ImageColumn = GP_IsImageColumn(column.Line1);
        if (cell.ImageColumn) {
            const int32_t image = FModel.data(index, dlrImageIndex).toInt();
            // The phone-status column shows the lamp; the first picture column of a row is drawn large.
            cell.Picture = column.Line1->Caption == strICON_PHONE_STATUS_TEXT
                               ? GP_LampPicture(image, cells.empty())
                               : GP_MainPicture(image);
        } else {
            cell.Line1 = FModel.data(index, Qt::DisplayRole).toString();
            // Only indexed columns and the number can start a cross-tab search.
            cell.Link = row == FHotRow && logical == FHotColumn && HotCellIsLink();
        }
        cell.HasLine2 = column.Line2 != nullptr;
        if (cell.HasLine2) {
            cell.Line2Image = GP_IsImageColumn(column.Line2);
            if (cell.Line2Image) {
                const int32_t image = FModel.data(index, dlrLine2ImageIndex).toInt();
                cell.Picture2 = column.Line2->Caption == strICON_PHONE_STATUS_TEXT
                                    ? GP_LampPicture(image, false)
                                    : GP_MainPicture(image);
            } else {
                cell.Line2 = FModel.data(index, dlrLine2).toString();
            }
        }
        cells.push_back(std::move(cell));
    }
    return cells;
}

void TDirectoryListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    if (!G_AppDrawingStyle) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    GP_CatchLogContinue("TKeldryDrawingStyle.DrawDirectoryItem", [&] {
        TRowPaint row;
        row.Painter = painter;
        const QHeaderView* head = header();
        // The whole row, from the first column's leading edge, as the header shows it now.
        row.Rect = QRect(-head->offset(), option.rect.top(), std::max(head->length(), viewport()->width()),
                         option.rect.height());
        row.Selected = selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent());
        row.Focused = hasFocus() || (ShowFocused && ShowFocused());
        row.RightToLeft = option.direction == Qt::RightToLeft;
        const QPalette& palette = option.palette;
        row.ListColour = palette.color(QPalette::Base);
        row.FillColour = row.Selected ? palette.color(QPalette::Highlight) : row.ListColour;
        row.FontColour =
            row.Selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
        row.WindowText = palette.color(QPalette::WindowText);
        row.ButtonFace = palette.color(QPalette::Button);
        row.Index = index.row();
        const QColor bar = FModel.data(FModel.index(index.row(), 0), dlrInformationColour).value<QColor>();
        G_AppDrawingStyle->DrawDirectoryItem(row, RowCells(index.row()), bar, RowOptions, false);
    });
}

int32_t TDirectoryListView::SelectedRow() const {
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TDirectoryListView::SelectRow(int32_t row) {
    if (!selectionModel()) return;
    if (row < 0 || row >= FModel.rowCount()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = FModel.index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void TDirectoryListView::SelectContact(const QString& contactRef) {
    const TCustomContactRepository* shown = FModel.ContactAt(SelectedRow());
    if (shown && !contactRef.isEmpty() && shown->ContactRef == contactRef) return;
    SelectRow(contactRef.isEmpty() ? -1 : FModel.RowOfContact(contactRef));
}

void TDirectoryListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTreeView::selectionChanged(selected, deselected);
    const TCustomContactRepository* contact = FModel.ContactAt(SelectedRow());
    FChosenRef = contact ? contact->ContactRef : QString();
}

bool TDirectoryListView::HotCellIsLink() const {
    const std::vector<TListColumn>& columns = FModel.Columns();
    if (FHotRow < 0 || FHotColumn < 0 || FHotColumn >= static_cast<int>(columns.size())) return false;
    if (!CrossTabOffered || !CrossTabOffered(FHotModifiers)) return false;
    const TListColumn& column = columns[static_cast<size_t>(FHotColumn)];
    if (!column.Line1 || GP_IsImageColumn(column.Line1)) return false;
    // Only indexed columns and the number can start a cross-tab search, and only from a cell with a text.
    if (!column.Line1->Indexed && column.Line1->Caption != strNUMBER_TEXT) return false;
    return !FModel.data(FModel.index(FHotRow, FHotColumn), Qt::DisplayRole).toString().isEmpty();
}

void TDirectoryListView::UpdateHotCursor() {
    if (HotCellIsLink())
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

void TDirectoryListView::SetHotModifiers(Qt::KeyboardModifiers modifiers) {
    if (modifiers == FHotModifiers) return;
    FHotModifiers = modifiers;
    if (FHotRow >= 0) FModel.RepaintRows(FHotRow, FHotRow);
    UpdateHotCursor();
}

int32_t TDirectoryListView::ColumnAt(const QPoint& point) const {
    return header()->logicalIndexAt(point.x());
}

void TDirectoryListView::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const int32_t row = index.isValid() ? index.row() : -1;
    const int32_t column = index.isValid() ? index.column() : -1;
    if (row != FHotRow || column != FHotColumn || event->modifiers() != FHotModifiers) {
        const int32_t before = FHotRow;
        FHotRow = row;
        FHotColumn = column;
        FHotModifiers = event->modifiers();
        if (before >= 0) FModel.RepaintRows(before, before);
        if (row >= 0 && row != before) FModel.RepaintRows(row, row);
        UpdateHotCursor();
    }
    QTreeView::mouseMoveEvent(event);
}

void TDirectoryListView::leaveEvent(QEvent* event) {
    const int32_t before = FHotRow;
    FHotRow = -1;
    FHotColumn = -1;
    if (before >= 0) FModel.RepaintRows(before, before);
    viewport()->unsetCursor();
    QTreeView::leaveEvent(event);
}

QItemSelectionModel::SelectionFlags TDirectoryListView::selectionCommand(const QModelIndex& index,
                                                                         const QEvent* event) const {
    if (index.isValid() && event &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease))
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    return QTreeView::selectionCommand(index, event);
}
