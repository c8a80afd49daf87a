#include "call_lists/CallListDrawing.h"

#include "call_lists/AppGraphics.h"
#include "call_lists/EnhancedColumnsListView.h"
#include "core/ExceptionHandling.h"
#include "session/calls/QueueCall.h"
#include "session/calls/QueuesList.h"
#include "session/threads/UtilityThreads.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPair>
#include <QPixmapCache>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QVector>

#include <algorithm>

TRowOptions GP_CurrentRowOptions() {
    TRowOptions options;
    if (G_DBUserPreferences) {
        options.ShowRevertedReason = G_DBUserPreferences->ShowRevertedReason;
        options.ShowCallRoutingTag = G_DBUserPreferences->ShowCallRoutingTag;
        options.ViewQueuesStats = G_DBUserPreferences->GetViewQueuesStats();
        options.ViewAllQueues = G_DBUserPreferences->ViewAllQueues;
    }
    if (QelStartupCfg) options.DisplayPageMessageReplies = QelStartupCfg->DisplayPageMessageReplies;
    if (G_AppGraphics) options.IconSize = G_AppGraphics->IconSize();
    return options;
}

std::unique_lock<std::recursive_mutex> GP_LockCallLists() {
    if (!G_CriticalSections) return {};
    return std::unique_lock<std::recursive_mutex>(G_CriticalSections->ServiceQueueLock);
}

TCallListDelegate::TCallListDelegate(TCallListKind kind, const ICallListSource& source, QObject* parent)
    : QStyledItemDelegate(parent), FKind(kind), FSource(source) {}

namespace {

// What the style needs of a row: the painter, the state and colours the list chose, the user's choices,
// and the text column (header section 1) or the column edges of a column list, from the row's leading
// edge.
TRowPaint MakeRowPaint(QPainter* painter, const QStyleOptionViewItem& option, const QHeaderView* textHeader) {
    TRowPaint row;
    row.Painter = painter;
    row.Rect = option.rect;
    row.Selected = option.state & QStyle::State_Selected;
    row.Focused = option.widget ? option.widget->hasFocus() : bool(option.state & QStyle::State_HasFocus);
    row.RightToLeft = option.direction == Qt::RightToLeft;
    const QPalette& palette = option.palette;
    row.ListColour = palette.color(QPalette::Base);
    row.FillColour = row.Selected ? palette.color(QPalette::Highlight) : row.ListColour;
    row.FontColour = row.Selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    row.WindowText = palette.color(QPalette::WindowText);
    row.ButtonFace = palette.color(QPalette::Button);
    row.Options = GP_CurrentRowOptions();
    row.Index = option.index.row();
    // Header sections lie where the screen shows them; the style counts from the row's leading edge.
    auto leadingEdge = [&](const QHeaderView* header, int section) {
        const int left = header->sectionViewportPosition(section) - option.rect.left();
        return row.RightToLeft ? option.rect.width() - left - header->sectionSize(section) : left;
    };
    if (textHeader && textHeader->count() > 1) row.TextColumnLeft = leadingEdge(textHeader, 1);
    if (const auto* view = qobject_cast<const QTreeView*>(option.widget)) {
        const QHeaderView* header = view->header();
        for (int i = 0; i < header->count(); ++i) {
            const int left = leadingEdge(header, i);
            row.Columns.push_back({left, left + header->sectionSize(i)});
        }
    }
    return row;
}

// A scroll bar redrawn when a row comes or goes (its range changed) is not opaque: without an opaque box
// around it every such redraw also repaints the list's frame, the panels and the window behind it. The
// box paints the same window colour that showed through. The vertical bar becomes a TListScrollBar.
void PaintScrollBarsInOwnBox(QAbstractScrollArea& area) {
    area.setVerticalScrollBar(new TListScrollBar(Qt::Vertical));
    // The view's own connections went with the bar it made.
    if (qobject_cast<QAbstractItemView*>(&area)) {
        QObject::connect(area.verticalScrollBar(), SIGNAL(actionTriggered(int)), &area,
                         SLOT(verticalScrollbarAction(int)), Qt::UniqueConnection);
        QObject::connect(area.verticalScrollBar(), SIGNAL(valueChanged(int)), &area,
                         SLOT(verticalScrollbarValueChanged(int)), Qt::UniqueConnection);
    }
    for (QScrollBar* bar : {area.verticalScrollBar(), area.horizontalScrollBar()})
        if (QWidget* box = bar->parentWidget(); box && box != &area) box->setAutoFillBackground(true);
}

} // namespace

TListScrollBar::TListScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

TListScrollBar::TFace TListScrollBar::CurrentFace() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    TFace face;
    face.Slider = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    face.AtMinimum = option.sliderValue <= option.minimum;
    face.AtMaximum = option.sliderValue >= option.maximum;
    return face;
}

QSize TListScrollBar::sizeHint() const {
    if (!FSizeHint.isValid() || FSizeStyle != style() || FSizeOrientation != orientation()) {
        FSizeHint = QScrollBar::sizeHint();
        FSizeStyle = style();
        FSizeOrientation = orientation();
    }
    return FSizeHint;
}

bool TListScrollBar::BoxFillsUnder() const {
    const QWidget* box = parentWidget();
    if (!box || !box->autoFillBackground() || box->testAttribute(Qt::WA_NoSystemBackground)) return false;
    const QBrush background = box->palette().brush(box->backgroundRole());
    return background.style() == Qt::SolidPattern && background.isOpaque();
}

bool TListScrollBar::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
        // A bar drawn over its box's plain fill draws the fill under itself, and is painted alone: else each
        // redraw of the bar also paints the window from its top down to the box.
        setAttribute(Qt::WA_OpaquePaintEvent, BoxFillsUnder());
        break;
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ScreenChangeInternal:
        FSizeHint = QSize();
        break;
    default:
        break;
    }
    return QScrollBar::event(event);
}

void TListScrollBar::sliderChange(SliderChange change) {
    const bool moved =
        change == SliderRangeChange || change == SliderValueChange || change == SliderStepsChange;
    if (moved && FHasPainted && !style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this)) {
        const TFace now = CurrentFace();
        if (now.AtMinimum == FPainted.AtMinimum && now.AtMaximum == FPainted.AtMaximum) {
            // The slider's edges may be drawn a pixel or two outside its rectangle.
            constexpr int kEdge = 2;
            if (now.Slider != FPainted.Slider)
                update(QRegion(now.Slider.adjusted(-kEdge, -kEdge, kEdge, kEdge)) +
                       FPainted.Slider.adjusted(-kEdge, -kEdge, kEdge, kEdge));
            return;
        }
    }
    QScrollBar::sliderChange(change);
}

void TListScrollBar::paintEvent(QPaintEvent* event) {
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
        if (!BoxFillsUnder()) {
            // The box no longer fills under the bar: it paints under it again.
            setAttribute(Qt::WA_OpaquePaintEvent, false);
            parentWidget()->update(geometry());
            return;
        }
        const QWidget& box = *parentWidget();
        QPainter(this).fillRect(event->rect(), box.palette().brush(box.backgroundRole()));
    }
    FPainted = CurrentFace();
    FHasPainted = true;
    // Under the mouse, or held by it, the bar shows the part hovered or pressed: drawn as Qt draws it.
    if (underMouse() || isSliderDown() || QWidget::mouseGrabber() == this) {
        QScrollBar::paintEvent(event);
        return;
    }
    // Each face is drawn once and copied from then on: the bar is redrawn with every row that comes or
    // goes, and a list's rows come and go within a few counts.
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    const qreal ratio = devicePixelRatioF();
    // A style made where a deleted one was would have its address: its name tells them apart.
    QString key = QStringLiteral("list-scroll-bar") + style()->name();
    for (const qint64 part :
         {qint64(quintptr(style())), qint64(width()), qint64(height()), qint64(std::lround(ratio * 1000)),
          qint64(option.state.toInt()), qint64(option.direction), qint64(option.orientation),
          qint64(option.minimum), qint64(option.maximum), qint64(option.sliderPosition),
          qint64(option.pageStep), qint64(option.upsideDown), qint64(option.palette.cacheKey())})
        key += QLatin1Char('\x1f') + QString::number(part);
    QPixmap face;
    if (!QPixmapCache::find(key, &face)) {
        face = QPixmap(size() * ratio);
        face.setDevicePixelRatio(ratio);
        face.fill(Qt::transparent);
        QPainter painter(&face);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
        painter.end();
        QPixmapCache::insert(key, face);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, face);
}

void TCallListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    bool ok = false;
    const int32_t callID = index.data(Qt::UserRole).toInt(&ok);
    if (!ok || !G_AppDrawingStyle) return;
    static constexpr const char* kLogNames[] = {
        "TConsoleForm.CurrentCallListDrawItem", "TConsoleForm.CallProgressListViewDrawItem",
        "TConsoleForm.CallListDrawItem", "TConsoleForm.CallListDrawItem"};
    GP_CatchLogContinue(kLogNames[FKind], [&] {
        const TRowPaint row = MakeRowPaint(painter, option, FHeader);
        const auto lock = GP_LockCallLists();
        TCustomCallObject* call = FSource.FindCall(FKind, callID);
        if (!call) return;
        switch (FKind) {
        case clkCurrentCalls:
            G_AppDrawingStyle->DrawActiveCallItem(row, call);
            break;
        case clkHeldCalls:
            G_AppDrawingStyle->DrawCallProgressItem(row, call);
            break;
        case clkQueueCalls:
        case clkAllQueues:
            G_AppDrawingStyle->DrawQueuedCallItem(row, static_cast<TCustomQueueCall*>(call));
            break;
        }
    });
}

QSize TCallListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    if (!G_AppDrawingStyle) return QSize(option.rect.width(), 32);
    // The lists ask once (uniform sizes): the height does not depend on the row.
    const QFontMetrics metrics(option.font);
    const int32_t proposed = metrics.height() + metrics.leading();
    const TRowOptions options = GP_CurrentRowOptions();
    int32_t height = proposed;
    switch (FKind) {
    case clkCurrentCalls:
        height = G_AppDrawingStyle->MeasureActiveCallItem(proposed, options);
        break;
    case clkHeldCalls:
        height = G_AppDrawingStyle->MeasureCallProgressItem(proposed, options);
        break;
    case clkQueueCalls:
    case clkAllQueues:
        height = G_AppDrawingStyle->MeasureQueuedCallItem(proposed, options);
        break;
    }
    return QSize(option.rect.width(), height);
}

TQueueListDelegate::TQueueListDelegate(const ICallListSource& source, QObject* parent)
    : QStyledItemDelegate(parent), FSource(source) {}

void TQueueListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const QVariant reference = index.data(Qt::UserRole);
    TQueuesList* queues = FSource.Queues();
    if (!reference.isValid() || !G_AppDrawingStyle || !queues) return;
    GP_CatchLogContinue("TConsoleForm.QueuesListBoxDrawItem", [&] {
        const TRowPaint row = MakeRowPaint(painter, option, nullptr);
        std::lock_guard lock(queues->ListLock);
        TQueueObject* queue = reference.toString().isEmpty() ? queues->AllQueues.get()
                                                             : queues->FindQueue(reference.toString());
        if (queue) G_AppDrawingStyle->DrawQueueItem(row, queue);
    });
}

QSize TQueueListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!G_AppDrawingStyle) return QSize(option.rect.width(), 32);
    const QFontMetrics metrics(option.font);
    return QSize(option.rect.width(),
                 G_AppDrawingStyle->MeasureQueueItem(index.row(), metrics.height() + metrics.leading(),
                                                     GP_CurrentRowOptions()));
}

TCallRowsView::TCallRowsView(QWidget* parent) : QListView(parent) {}

void TCallRowsView::setModel(QAbstractItemModel* model) {
    if (QAbstractItemModel* old = this->model()) disconnect(old, nullptr, this, nullptr);
    QListView::setModel(model);
    AllRowsMoved();
    FUnpaintedRows.clear();
    if (!model) return;
    // Rows in a new order, or other rows altogether, move rows in view wherever they start.
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { AllRowsMoved(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { AllRowsMoved(); });
    connect(model, &QAbstractItemModel::rowsMoved, this, [this] { AllRowsMoved(); });
    connect(model, &QAbstractItemModel::columnsInserted, this, [this] { AllRowsMoved(); });
    connect(model, &QAbstractItemModel::columnsRemoved, this, [this] { AllRowsMoved(); });
}

void TCallRowsView::reset() {
    AllRowsMoved();
    FUnpaintedRows.clear();
    QListView::reset();
}

void TCallRowsView::setRootIndex(const QModelIndex& index) {
    AllRowsMoved();
    FUnpaintedRows.clear();
    QListView::setRootIndex(index);
}

void TCallRowsView::changeEvent(QEvent* event) {
    // A new font, style or direction sizes and places every row anew.
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::PaletteChange:
        AllRowsMoved();
        break;
    default:
        break;
    }
    QListView::changeEvent(event);
}

void TCallRowsView::doItemsLayout() {
    // A hidden list paints nothing that would lay it out later.
    if (!isVisible() || FLayingOutNow) {
        LayOutRows();
        return;
    }
    if (QWidget* top = window(); top != FWindow) {
        if (FWindow) FWindow->removeEventFilter(this);
        FWindow = top;
        FWindow->installEventFilter(this);
    }
    FLayoutDue = true;
    // The paint now asked for lays the rows out first. The layout repaints the rows when rows in view
    // moved; rows that came or went below them move only the scroll bar's slider, which the layout
    // repaints: the window is only asked to paint.
    const QScrollBar* bar = verticalScrollBar();
    if (OnlyRowsMoved() && bar && bar->isVisible())
        QCoreApplication::postEvent(FWindow, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    else
        viewport()->update();
}

void TCallRowsView::LayOutRows() {
    FLayoutDue = false;
    FRowsMoved = false;
    QWidget* rows = viewport();
    // Only rows that came or went below the first row in view may leave every row in view where it was.
    const QScrollBar* bar = verticalScrollBar();
    const bool mayKeepRows = isVisible() && OnlyRowsMoved() && bar && bar->isVisible() &&
                             !rows->testAttribute(Qt::WA_UpdatesDisabled);
    const int firstMoved = FFirstMovedRow;
    FFirstMovedRow = kNoRowMoved;
    if (!mayKeepRows) {
        QListView::doItemsLayout();
        return;
    }
    const QPoint scrolled(horizontalScrollBar()->value(), bar->value());
    // Qt repaints the whole list after a layout; whether any row in view moved is known only after it.
    rows->setAttribute(Qt::WA_UpdatesDisabled, true);
    QListView::doItemsLayout();
    rows->setAttribute(Qt::WA_UpdatesDisabled, false);
    // A scroll made by the layout (the list got shorter at its end) moved every row, unpainted.
    if (QPoint(horizontalScrollBar()->value(), bar->value()) != scrolled) {
        rows->update();
        return;
    }
    // The last row in view, up to the list's bottom edge; none when the rows end above it.
    const QModelIndex last = QListView::indexAt(QPoint(rows->width() / 2, rows->height() - 1));
    if (!last.isValid() || last.row() >= firstMoved) rows->update();
}

void TCallRowsView::LayOutNow() const {
    auto* self = const_cast<TCallRowsView*>(this);
    const bool outermost = !FLayingOutNow;
    {
        const QScopedValueRollback<bool> now(self->FLayingOutNow, true);
        // The layout Qt has asked for and not run yet, then the one this list put off.
        self->executeDelayedItemsLayout();
        if (FLayoutDue) self->doItemsLayout();
        FRowsMoved = false;
    }
    // Then, with the scroll bars set for the new rows, the scroll that waited for the layout, unless its
    // row has gone since.
    if (outermost && FScrollTarget.isValid()) {
        const QModelIndex target = FScrollTarget;
        FScrollTarget = QPersistentModelIndex();
        self->QListView::scrollTo(target, FScrollHint);
    }
}

void TCallRowsView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QList<int>& roles) {
    // QListView lays every row out again for a change of data; the rows' sizes do not follow their data,
    // so repainting the rows that changed is enough. A hidden list paints nothing; a screen reader is
    // told of each change as it comes.
    if (!isVisible() || QAccessible::isActive() || topLeft.parent() != rootIndex() ||
        bottomRight.row() - topLeft.row() > kMostChangedRows) {
        if (LayoutDue()) AllRowsMoved();
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // A layout that waits would leave a changed row unpainted when it moves no row in view: it repaints
    // every row instead.
    if (LayoutDue()) {
        AllRowsMoved();
        return;
    }
    // A row already waiting for the paint shows its data as it is then.
    QWidget* shown = viewport();
    const QRect area = shown->rect();
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        if (std::find(FUnpaintedRows.begin(), FUnpaintedRows.end(), row) != FUnpaintedRows.end()) continue;
        const QRect rect = QListView::visualRect(topLeft.siblingAtRow(row)) & area;
        if (rect.isEmpty()) continue;
        FUnpaintedRows.push_back(row);
        shown->update(rect);
    }
}

void TCallRowsView::rowsInserted(const QModelIndex& parent, int start, int end) {
    if (parent == rootIndex())
        for (int& row : FUnpaintedRows)
            if (row >= start) row += end - start + 1;
    FRowsMoved = true;
    FFirstMovedRow = parent == rootIndex() ? std::min(FFirstMovedRow, start) : 0;
    if (LaysOutAtPaint()) {
        QAbstractItemView::rowsInserted(parent, start, end);
        MarkRowsMoved();
        return;
    }
    QListView::rowsInserted(parent, start, end);
}

void TCallRowsView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    if (parent == rootIndex()) {
        std::erase_if(FUnpaintedRows, [&](int row) { return row >= start && row <= end; });
        for (int& row : FUnpaintedRows)
            if (row > end) row -= end - start + 1;
    }
    FRowsMoved = true;
    FFirstMovedRow = parent == rootIndex() ? std::min(FFirstMovedRow, start) : 0;
    if (LaysOutAtPaint()) {
        // No row of this list is ever hidden: QListView has none to forget.
        QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
        MarkRowsMoved();
        return;
    }
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

bool TCallRowsView::LaysOutAtPaint() const {
    return isVisible() && !FLayingOutNow;
}

void TCallRowsView::MarkRowsMoved() {
    // QListView would start its zero-delay layout timer for every row that comes or goes, and its layout
    // only marks the rows due for the window's next paint: they are marked at once, and only once until
    // that paint (which asks for the rows' places anew whatever they were). Anything that asks where a row
    // is meanwhile lays the rows out first.
    if (!FLayoutDue) doItemsLayout();
}

void TCallRowsView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    const QScopedValueRollback<bool> repainting(FRepaintingCurrent, true);
    QListView::currentChanged(current, previous);
}

QRect TCallRowsView::visualRect(const QModelIndex& index) const {
    // The old and new current rows are repainted: while a layout waits, the whole list is repainted anyway.
    if (FRepaintingCurrent && LayoutDue()) return viewport()->rect();
    LayOutNow();
    return QListView::visualRect(index);
}

QModelIndex TCallRowsView::indexAt(const QPoint& point) const {
    LayOutNow();
    return QListView::indexAt(point);
}

void TCallRowsView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // Rows that wait to be laid out are scrolled to once they are; the last row asked for is shown.
    if (LayoutDue() && !FLayingOutNow && isVisible()) {
        FScrollTarget = index;
        FScrollHint = hint;
        viewport()->update();
        return;
    }
    LayOutNow();
    QListView::scrollTo(index, hint);
}

QModelIndex TCallRowsView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    LayOutNow();
    return QListView::moveCursor(cursorAction, modifiers);
}

void TCallRowsView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    LayOutNow();
    QListView::setSelection(rect, command);
}

QRegion TCallRowsView::visualRegionForSelection(const QItemSelection& selection) const {
    // Asked for what to repaint when the selection changes: while a layout waits, the whole list is
    // repainted anyway.
    if (LayoutDue()) return viewport()->rect();
    return QListView::visualRegionForSelection(selection);
}

void TCallRowsView::updateGeometries() {
    // The scroll bars follow the rows' layout; a stale one would move the list back to its top.
    LayOutNow();
    // Qt's scroll area shows or hides its bars again, through a queued call, whenever a bar's range
    // changes. A list of rows in one column, neither moved nor wrapped, sets its ranges here only, and
    // places and shows its bars right after (QListView::updateGeometries): with rows coming and going a
    // thousand times a second, the queued call would only place them once more.
    const bool placedHere = movement() == Static && !isWrapping();
    if (QScrollBar* bar = verticalScrollBar(); placedHere != (bar && bar == FPlacedBar)) {
        if (placedHere) {
            disconnect(bar, SIGNAL(rangeChanged(int, int)), this, SLOT(_q_showOrHideScrollBars()));
            FPlacedBar = bar;
        } else {
            connect(bar, SIGNAL(rangeChanged(int, int)), this, SLOT(_q_showOrHideScrollBars()),
                    Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
            FPlacedBar = nullptr;
        }
    }
    QListView::updateGeometries();
}

void TCallRowsView::resizeEvent(QResizeEvent* event) {
    LayOutNow();
    AllRowsMoved();
    QListView::resizeEvent(event);
}

void TCallRowsView::paintEvent(QPaintEvent* event) {
    // A paint that did not come through the window's request (a grab of the list).
    LayOutNow();
    // A row's next change asks for its paint again: a paint covers everything asked for before it, and one
    // asked for twice costs nothing, while a row kept waiting (moved by a scroll, or left out of a grab)
    // would never be asked for again.
    FUnpaintedRows.clear();
    QListView::paintEvent(event);
}

bool TCallRowsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FWindow && event->type() == QEvent::UpdateRequest) LayOutNow();
    return QListView::eventFilter(watched, event);
}

TQueueListDelegate* GP_MakeQueueListDelegate(const ICallListSource& source, QObject* parent) {
    return new TQueueListDelegate(source, parent);
}

QAbstractItemView* GP_MakeQueueListView(const ICallListSource& source, QWidget* parent) {
    auto* list = new TCallRowsView(parent);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setItemDelegate(GP_MakeQueueListDelegate(source, list));
    PaintScrollBarsInOwnBox(*list);
    return list;
}

TCallListDelegate* GP_MakeCallListDelegate(TCallListKind kind, const ICallListSource& source,
                                           QObject* parent) {
    return new TCallListDelegate(kind, source, parent);
}

QAbstractItemView* GP_MakeCallListView(TCallListKind kind, const ICallListSource& source, QWidget* parent) {
    QAbstractItemView* view = nullptr;
    if (kind == clkHeldCalls) {
        auto* columns = new TEnhancedColumnsListView(parent);
        columns->SetOwnerDrawRows(true);
        view = columns;
    } else {
        auto* list = new TCallRowsView(parent);
        list->setUniformItemSizes(true);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view = list;
    }
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setItemDelegate(GP_MakeCallListDelegate(kind, source, view));
    PaintScrollBarsInOwnBox(*view);
    return view;
}

void GP_RefitCallProgressColumns(TEnhancedColumnsListView& view) {
    const int32_t icon = GP_CurrentRowOptions().IconSize;
    const int32_t band = G_AppDrawingStyle ? G_AppDrawingStyle->GetColourBandWidth() : 0;
    const int32_t extra = G_AppDrawingStyle ? G_AppDrawingStyle->GetIconColumnExtra() : 0;
    const int32_t minWidth = G_AppDrawingStyle ? G_AppDrawingStyle->MinColumnWidth() : 0;
    view.Column(0).AllowClick = false;
    view.SetAllowResize(0, false);
    const QString caption = view.model() ? view.model()->headerData(0, Qt::Horizontal).toString() : QString();
    view.header()->resizeSection(
        0, std::max(view.header()->fontMetrics().horizontalAdvance(caption), 2 * icon + band + extra) +
               2 * kColumnMargin);
    for (int column = 1; column <= 4; ++column) {
        view.Column(column).AllowClick = false;
        view.SetAllowResize(column, true);
        view.SetColumnWidthLimits(column, minWidth, 0);
        if (view.header()->sectionSize(column) < minWidth) view.header()->resizeSection(column, minWidth);
    }
}

void GP_FitCallProgressColumn(TEnhancedColumnsListView& view, int32_t column) {
    GP_CatchLogContinue("TConsoleForm.CallProgressListViewDividerDblClick", [&] {
        QHeaderView& header = *view.header();
        const auto* model = dynamic_cast<const TCallListModel*>(view.model());
        if (!model || column < 1 || column > 4 || column >= header.count() || !G_AppDrawingStyle) return;
        QVector<QPair<int32_t, int32_t>> columns;
        for (int index = 0; index < header.count(); ++index) {
            const int32_t left = header.sectionPosition(index);
            columns.push_back({left, left + header.sectionSize(index)});
        }
        // The rows in view: from the top row down to the top row plus the rows the list shows.
        const int32_t rows = model->rowCount();
        const int32_t top = std::max(view.indexAt(QPoint(0, 0)).row(), 0);
        const int32_t rowHeight = std::max(view.sizeHintForRow(top < rows ? top : 0), 1);
        const int32_t last = std::min(rows - 1, top + view.viewport()->height() / rowHeight);
        const TRowOptions options = GP_CurrentRowOptions();
        int32_t widest = 0;
        {
            const auto lock = GP_LockCallLists();
            for (int32_t row = top; row <= last; ++row)
                if (TCustomCallObject* call = model->CallAt(row))
                    widest = std::max(widest,
                                      G_AppDrawingStyle->CalcAutoColumnWidth(call, column, options, columns));
        }
        header.resizeSection(column,
                             widest > 0 ? widest + 2 * kColumnMargin : header.sectionSizeHint(column));
        view.viewport()->update();
    });
}

void GP_SetupCallProgressColumns(TEnhancedColumnsListView& view) {
    GP_RefitCallProgressColumns(view);
    if (!QelStartupCfg) return;
    const int32_t minWidth = G_AppDrawingStyle ? G_AppDrawingStyle->MinColumnWidth() : 0;
    const int32_t widths[] = {QelStartupCfg->HeldForColumnWidth, QelStartupCfg->HeldTimeColumnWidth,
                              QelStartupCfg->HeldCallFromColumnWidth, QelStartupCfg->HeldStatusColumnWidth};
    for (int column = 1; column <= 4; ++column)
        view.header()->resizeSection(column, std::max(minWidth, widths[column - 1]));
}
