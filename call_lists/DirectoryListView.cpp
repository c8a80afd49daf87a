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
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr size_t kCacheLine = 64;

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
    // The header shows no selection and no current cell: a row chosen in the list leaves it as it is.
    void selectionChanged(const QItemSelection&, const QItemSelection&) override {}
    void currentChanged(const QModelIndex&, const QModelIndex&) override {}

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

// The rows' header, never shown: it keeps the number of rows for the table's geometry. A new result
// has it count them again and nothing more, as it shows no selection, current row or editor to reset.
class TDirectoryRowHeader final : public QHeaderView {
public:
    explicit TDirectoryRowHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}
    // Has the model count no rows while set (the header then drops every section at once).
    std::function<void(bool)> CountNone;

    void reset() override {
        const int rows = model() ? model()->rowCount(rootIndex()) : 0;
        const int before = count();
        // Fewer rows, none hidden: the sections past the last go, the others stay as they are. Counted
        // again its own way, the header would also ask each section left whether it is hidden, thousands
        // at each keystroke of a search.
        if (rows <= 0 || rows >= before || hiddenSectionCount() > 0 || stretchLastSection()) {
            initializeSections();
            return;
        }
        if (!CountNone || rows > before / 4) {
            initializeSections(rows - 1, rows - 1);
            return;
        }
        // Nearly all of them go (the first letter typed in the whole directory): they are dropped at once and
        // those left laid out afresh, all the same height, rather than let go one by one. The table hears
        // of the one change of count.
        {
            const QSignalBlocker blocker(this);
            CountNone(true);
            initializeSections();
            CountNone(false);
            initializeSections();
        }
        emit sectionCountChanged(before, count());
    }
};

// Two cells laid out alike: what they show may differ.
bool SameCellLayout(const TDirectoryCell& a, const TDirectoryCell& b) {
    return a.Width == b.Width && a.ImageColumn == b.ImageColumn && a.Line2Image == b.Line2Image &&
           a.HasLine2 == b.HasLine2;
}

// Two cells drawn alike.
bool SameCell(const TDirectoryCell& a, const TDirectoryCell& b) {
    return SameCellLayout(a, b) && a.Link == b.Link && a.Line1 == b.Line1 && a.Line2 == b.Line2 &&
           a.Picture.cacheKey() == b.Picture.cacheKey() && a.Picture2.cacheKey() == b.Picture2.cacheKey();
}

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

TDirectoryListView::TDirectoryListView(QWidget* parent) : QTableView(parent) {
    setHorizontalHeader(new TDirectoryHeaderView(*this));
    setVerticalScrollBar(new TDirectoryScrollBar(this));
    // The rows have no header of their own; each takes the height the style measures, and no more than
    // one row is ever measured.
    auto* rowHeader = new TDirectoryRowHeader(this);
    rowHeader->CountNone = [this](bool none) { FModel.FCountingNone = none; };
    setVerticalHeader(rowHeader);
    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setHighlightSections(false);
    setModel(&FModel);
    // The header follows the columns, not the rows: a new result leaves it alone; a new column set
    // resets it.
    disconnect(&FModel, SIGNAL(modelReset()), header(), SLOT(reset()));
    // A new number of rows moves the scroll bars; the rows drawn again are those whose look changed.
    disconnect(rows, SIGNAL(sectionCountChanged(int, int)), this, SLOT(rowCountChanged(int, int)));
    connect(rows, &QHeaderView::sectionCountChanged, this,
            [this](int before, int now) { RowCountChanged(before, now); });
    connect(&FModel, &QAbstractItemModel::modelReset, this, [this] { RowsReplaced(); });
    FHeaderColumns = FModel.ColumnSets();
    auto* delegate = new TDirectoryRowHeight(*this);
    delegate->setParent(this);
    setItemDelegate(delegate);
    // The rows cover the viewport across; below the last row the list's colour is filled in by the list.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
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
    header()->setHighlightSections(false);
    header()->viewport()->installEventFilter(this);
    connect(header(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) { SectionResized(logical, size); });
}

void TDirectoryListView::setRootIndex(const QModelIndex& index) {
    // A table view draws the whole list again when given the root it has (as a reset of the model
    // does); the rows look after themselves.
    if (index == rootIndex()) return;
    QTableView::setRootIndex(index);
}

int32_t TDirectoryListView::RowHeight() const {
    return std::max(1, verticalHeader()->defaultSectionSize());
}

QRect TDirectoryListView::RowRect(int32_t row) const {
    const int32_t height = RowHeight();
    return QRect(0, row * height - verticalOffset(), viewport()->width(), height);
}

std::pair<int32_t, int32_t> TDirectoryListView::RowsInView(const QRect& area) const {
    const int32_t height = RowHeight();
    const QRect shown = area.intersected(viewport()->rect());
    if (shown.isEmpty()) return {0, -1};
    return {std::max(0, (shown.top() + verticalOffset()) / height),
            (shown.bottom() + verticalOffset()) / height};
}

bool TDirectoryListView::MeasureRows() {
    // The height every row takes: as the style measures a row with the list's options now.
    int32_t height = 0;
    if (G_AppDrawingStyle) {
        height = G_AppDrawingStyle->MeasureDirectoryItem(RowOptions);
    } else {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        height = itemDelegate()->sizeHint(option, FModel.index(0, 0)).height();
    }
    QHeaderView* rows = verticalHeader();
    if (height <= 0 || height == rows->defaultSectionSize()) return false;
    {
        // Each row's resize would be handled on its own; the list is drawn again once instead.
        const QSignalBlocker blocker(rows);
        rows->setDefaultSectionSize(height);
    }
    FDrawn.clear();
    viewport()->update();
    return true;
}

void TDirectoryListView::updateGeometries() {
    MeasureRows();
    QTableView::updateGeometries();
}

void TDirectoryListView::RowCountChanged(int32_t before, int32_t now) {
    // Over a list longer than the viewport before and after, with the bar set for the rows before, only
    // the bar's range moves: the vertical bar stays, so the rows that fit, its page and all across do too.
    QScrollBar* bar = verticalScrollBar();
    const int32_t height = RowHeight();
    const int32_t fit = std::max(1, viewport()->height() / height);
    if (verticalScrollMode() == QAbstractItemView::ScrollPerItem &&
        int64_t(std::min(before, now)) * height > maximumViewportSize().height() && bar->pageStep() == fit &&
        bar->minimum() == 0 && bar->maximum() == before - fit)
        bar->setRange(0, now - fit);
    else
        updateGeometries();
    if (verticalScrollMode() == QAbstractItemView::ScrollPerItem)
        verticalHeader()->setOffsetToSectionPosition(verticalScrollBar()->value());
    else
        verticalHeader()->setOffset(verticalScrollBar()->value());
}

void TDirectoryListView::RowsReplaced() {
    bool columns = false;
    if (FModel.ColumnSets() != FHeaderColumns) {
        FHeaderColumns = FModel.ColumnSets();
        header()->reset();
        columns = true;
    }
    // A new number of rows has moved the scroll bars already; the rows' height may follow new options.
    if (MeasureRows() || columns) updateGeometries();
    // Checked now, or when the change that replaced them ends, against what the rows showed when last
    // drawn: a later change of a row asks for its own drawing.
    if (G_AppDrawingStyle && FChanging > 0) {
        FCheckPending = true;
        return;
    }
    CheckRowsInView();
}

void TDirectoryListView::CheckRowsInView() {
    if (!G_AppDrawingStyle) {
        viewport()->update();
        return;
    }
    const auto [first, last] = RowsInView(viewport()->rect());
    CheckRows(first, last);
}

QRegion TDirectoryListView::ChangedPart(const TRowsFrame& frame, int32_t row) const {
    const QRect rect = RowRect(row);
    const auto drawn = FDrawn.find(row);
    if (row >= FModel.rowCount()) return drawn != FDrawn.end() ? QRegion(rect) : QRegion();
    if (drawn == FDrawn.end()) return rect;
    // The frame first, and what the cells show only of a row that still shows its contact: another
    // contact's cells are drawn again whatever they show.
    const TRowLook& was = drawn->second;
    TRowLook look = RowLook(frame, row, false);
    if (!was.SameFrame(look)) return rect;
    ReadCells(frame, row, look.Cells);
    return DifferingPart(was, look, rect);
}

void TDirectoryListView::PrefetchContacts(int32_t first, int32_t last) const {
    // The contacts of a new result lie all over the heap, and reading a row's cells waits on each of its
    // loads in turn: the contact, its fields, each field's text. Asked for all rows at once, stage by
    // stage, the loads of the rows overlap.
    std::array<const TCustomContactRepository*, 64> contacts{};
    const int32_t count = std::min<int32_t>(last - first + 1, static_cast<int32_t>(contacts.size()));
    for (int32_t i = 0; i < count; ++i) {
        const TCustomContactRepository* contact = FModel.ContactAt(first + i);
        contacts[size_t(i)] = contact;
        const auto* bytes = reinterpret_cast<const char*>(contact);
        if (bytes)
            for (size_t at = 0; at < sizeof(TCustomContactRepository); at += kCacheLine)
                __builtin_prefetch(bytes + at);
    }
    for (int32_t i = 0; i < count; ++i)
        if (const TCustomContactRepository* contact = contacts[size_t(i)]) {
            const auto* fields = reinterpret_cast<const char*>(&contact->Field(TContactField(0)));
            for (size_t at = 0; at < cfFieldCount * sizeof(QString); at += kCacheLine)
                __builtin_prefetch(fields + at);
        }
    for (int32_t i = 0; i < count; ++i)
        if (const TCustomContactRepository* contact = contacts[size_t(i)]) {
            for (int field = 0; field < cfFieldCount; ++field)
                if (const QString& text = contact->Field(TContactField(field)); !text.isEmpty())
                    __builtin_prefetch(text.constData());
            for (const QString* text : {&contact->Notes, &contact->AbsentMessage})
                if (!text->isEmpty()) __builtin_prefetch(text->constData());
        }
}

void TDirectoryListView::CheckRows(int32_t first, int32_t last) {
    const auto [top, bottom] = RowsInView(viewport()->rect());
    first = std::max(first, top);
    last = std::min(last, bottom);
    if (first > last) return;
    const TRowsFrame frame = RowsFrame();
    PrefetchContacts(first, last);
    QRegion changed;
    for (int32_t row = first; row <= last; ++row)
        changed += ChangedPart(frame, row);
    if (!changed.isEmpty()) viewport()->update(changed);
}

TDirectoryListView::TRowsChange::TRowsChange(TDirectoryListView& view) : FView(view) {
    ++FView.FChanging;
}

TDirectoryListView::TRowsChange::~TRowsChange() {
    if (--FView.FChanging > 0 || !FView.FCheckPending) return;
    FView.FCheckPending = false;
    GP_CatchLogContinue("TDirectoryListView.RowsChanged", [&] { FView.CheckRowsInView(); });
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
    return QTableView::eventFilter(watched, event);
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
    return QTableView::viewportEvent(event);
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
    return Cells(RowsFrame(), row, true);
}

TDirectoryListView::TRowsFrame TDirectoryListView::RowsFrame() const {
    TRowsFrame frame;
    const QHeaderView* head = header();
    // The whole row, from the first column's leading edge, as the header shows it now.
    frame.Left = -head->offset();
    frame.Width = std::max(head->length(), viewport()->width());
    frame.Height = RowHeight();
    frame.Focused = hasFocus() || (ShowFocused && ShowFocused());
    frame.RightToLeft = isRightToLeft();
    const QPalette::ColorGroup group = !isEnabled()       ? QPalette::Disabled
                                       : isActiveWindow() ? QPalette::Active
                                                          : QPalette::Inactive;
    const QPalette& colours = palette();
    frame.List = colours.color(group, QPalette::Base).rgba();
    frame.Highlight = colours.color(group, QPalette::Highlight).rgba();
    frame.Text = colours.color(group, QPalette::Text).rgba();
    frame.HighlightedText = colours.color(group, QPalette::HighlightedText).rgba();
    frame.WindowText = colours.color(group, QPalette::WindowText).rgba();
    frame.ButtonFace = colours.color(group, QPalette::Button).rgba();
    const std::vector<TListColumn>& columns = FModel.Columns();
    for (int visual = 0; visual < head->count(); ++visual) {
        const int logical = head->logicalIndex(visual);
        if (logical < 0 || logical >= static_cast<int>(columns.size()) || head->isSectionHidden(logical))
            continue;
        TRowsFrame::TColumn shown;
        shown.Logical = logical;
        shown.Column = &columns[static_cast<size_t>(logical)];
        TDirectoryCell& cell = shown.Layout;
        cell.Width = head->sectionSize(logical);
        cell.ImageColumn = GP_IsImageColumn(shown.Column->Line1);
        cell.HasLine2 = shown.Column->Line2 != nullptr;
        if (cell.HasLine2) cell.Line2Image = GP_IsImageColumn(shown.Column->Line2);
        frame.Columns.push_back(std::move(shown));
    }
    return frame;
}

std::vector<TDirectoryCell> TDirectoryListView::Cells(const TRowsFrame& frame, int32_t row,
                                                      bool withContent) const {
    std::vector<TDirectoryCell> cells;
    cells.reserve(frame.Columns.size());
    for (const TRowsFrame::TColumn& shown : frame.Columns)
        cells.push_back(shown.Layout);
    if (withContent) ReadCells(frame, row, cells);
    return cells;
}

void TDirectoryListView::ReadCells(const TRowsFrame& frame, int32_t row,
                                   std::vector<TDirectoryCell>& cells) const {
    // The model's answers for the row's cells, read from its contact once (none: no text, picture 0).
    const TCustomContactRepository* contact = FModel.ContactAt(row);
    const auto read = [&](auto get, auto none) {
        decltype(none) value = none;
        if (contact) GP_CatchLogContinue("GP_ListViewGetData", [&] { value = get(*contact); });
        return value;
    };
    for (size_t i = 0; i < cells.size() && i < frame.Columns.size(); ++i) {
        const TRowsFrame::TColumn& shown = frame.Columns[i];
        const int logical = shown.Logical;
        const TListColumn& column = *shown.Column;
        TDirectoryCell& cell = cells[i];
        if (cell.ImageColumn) {
            const int32_t image = read(
                [&](const TCustomContactRepository& c) {
                    return TDirectoryListModel::ImageIndex(c, column.Line1);
                },
                int32_t(0));
            // The phone-status column shows the lamp; the first picture column of a row is drawn large.
            cell.Picture = column.Line1->Caption == strICON_PHONE_STATUS_TEXT ? GP_LampPicture(image, i == 0)
                                                                              : GP_MainPicture(image);
        } else {
            cell.Line1 = read(
                [&](const TCustomContactRepository& c) { return TDirectoryListModel::Line1Text(c, column); },
                QString());
            // Only indexed columns and the number can start a cross-tab search.
            cell.Link = row == FHotRow && logical == FHotColumn && HotCellIsLink();
        }
        if (cell.HasLine2) {
            if (cell.Line2Image) {
                const int32_t image = read(
                    [&](const TCustomContactRepository& c) {
                        return TDirectoryListModel::ImageIndex(c, column.Line2);
                    },
                    int32_t(0));
                cell.Picture2 = column.Line2->Caption == strICON_PHONE_STATUS_TEXT
                                    ? GP_LampPicture(image, false)
                                    : GP_MainPicture(image);
            } else {
                cell.Line2 = read(
                    [&](const TCustomContactRepository& c) {
                        return TDirectoryListModel::Line2Text(c, column);
                    },
                    QString());
            }
        }
    }
}

bool TDirectoryListView::TRowLook::operator==(const TRowLook& other) const {
    if (Contact != other.Contact || !SameFrame(other)) return false;
    for (size_t i = 0; i < Cells.size(); ++i)
        if (!SameCell(Cells[i], other.Cells[i])) return false;
    return true;
}

bool TDirectoryListView::TRowLook::SameFrame(const TRowLook& other) const {
    if (!Known || !other.Known || Left != other.Left || Width != other.Width || Height != other.Height ||
        Selected != other.Selected || Focused != other.Focused || RightToLeft != other.RightToLeft ||
        List != other.List || Fill != other.Fill || Font != other.Font || WindowText != other.WindowText ||
        ButtonFace != other.ButtonFace || Index != other.Index || Bar != other.Bar ||
        Cells.size() != other.Cells.size())
        return false;
    for (size_t i = 0; i < Cells.size(); ++i)
        if (!SameCellLayout(Cells[i], other.Cells[i])) return false;
    return true;
}

QRect TDirectoryListView::CellsRect(const TRowLook& look, int32_t top) {
    int32_t width = 0;
    bool pictures = false;
    for (const TDirectoryCell& cell : look.Cells) {
        width += std::max(0, cell.Width);
        pictures = pictures || cell.ImageColumn || cell.Line2Image;
    }
    if (pictures) width += look.Height;
    width = std::min(width, look.Width);
    // Right to left, the cells are laid out from the row's right edge.
    return QRect(look.RightToLeft ? look.Left + look.Width - width : look.Left, top, width, look.Height);
}

QRegion TDirectoryListView::DifferingPart(const TRowLook& was, const TRowLook& look, const QRect& rect) {
    if (!was.SameFrame(look)) return rect;
    if (was == look) return {};
    const QRect cells = CellsRect(look, rect.top());
    // Another contact in the row mostly shares some of its cells with the one before (a name, a
    // department). A cell draws inside its column, its texts a column margin in from either edge, so
    // only the columns whose cells changed are drawn again, with a margin more on each side for glyphs
    // reaching past their texts. Not so with pictures (one may run past a narrow column), second lines
    // (they run on under the columns after theirs) or right to left (laid out from the other edge): there
    // every cell is drawn again.
    const auto apart = [](const TRowLook& each) {
        return !each.RightToLeft &&
               std::none_of(each.Cells.begin(), each.Cells.end(), [](const TDirectoryCell& c) {
                   return c.ImageColumn || c.Line2Image || !c.Line2.isEmpty();
               });
    };
    if (!apart(was) || !apart(look)) return cells;
    QRegion part;
    int32_t left = look.Left;
    for (size_t i = 0; i < look.Cells.size(); ++i) {
        const int32_t width = std::max(0, look.Cells[i].Width);
        if (!SameCell(was.Cells[i], look.Cells[i]))
            part += QRect(left - kColumnMargin, rect.top(), width + 2 * kColumnMargin, rect.height())
                        .intersected(cells);
        left += width;
    }
    return part;
}

TDirectoryListView::TRowLook TDirectoryListView::RowLook(const TRowsFrame& frame, int32_t row,
                                                         bool withCells) const {
    TRowLook look;
    look.Left = frame.Left;
    look.Width = frame.Width;
    look.Height = frame.Height;
    look.Selected = selectionModel() && selectionModel()->isRowSelected(row, rootIndex());
    look.Focused = frame.Focused;
    look.RightToLeft = frame.RightToLeft;
    look.List = frame.List;
    look.Fill = look.Selected ? frame.Highlight : frame.List;
    look.Font = look.Selected ? frame.HighlightedText : frame.Text;
    look.WindowText = frame.WindowText;
    look.ButtonFace = frame.ButtonFace;
    look.Index = row;
    look.Contact = FModel.ContactAt(row);
    look.Cells = Cells(frame, row, withCells);
    if (look.Contact && !FModel.Columns().empty())
        GP_CatchLogContinue("GP_ListViewGetData",
                            [&] { look.Bar = TDirectoryListModel::InformationColour(*look.Contact); });
    return look;
}

void TDirectoryListView::PaintRow(QPainter& painter, const TRowLook& look, int32_t top) const {
    GP_CatchLogContinue("TKeldryDrawingStyle.DrawDirectoryItem", [&] {
        TRowPaint row;
        row.Painter = &painter;
        row.Rect = QRect(look.Left, top, look.Width, look.Height);
        row.Selected = look.Selected;
        row.Focused = look.Focused;
        row.RightToLeft = look.RightToLeft;
        row.ListColour = QColor::fromRgba(look.List);
        row.FillColour = QColor::fromRgba(look.Fill);
        row.FontColour = QColor::fromRgba(look.Font);
        row.WindowText = QColor::fromRgba(look.WindowText);
        row.ButtonFace = QColor::fromRgba(look.ButtonFace);
        row.Index = look.Index;
        G_AppDrawingStyle->DrawDirectoryItem(row, look.Cells, look.Bar, RowOptions, false);
    });
}

void TDirectoryListView::paintEvent(QPaintEvent* event) {
    const QRegion& region = event->region();
    // The viewport fills in no background of its own.
    const QBrush background = viewport()->palette().brush(viewport()->backgroundRole());
    if (!G_AppDrawingStyle) {
        {
            QPainter painter(viewport());
            for (const QRect& rect : region)
                painter.fillRect(rect, background);
        }
        QTableView::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    const QRect view = viewport()->rect();
    // The looks of rows out of view are of no more use.
    const auto [top, bottom] = RowsInView(view);
    FDrawn.erase(FDrawn.begin(), FDrawn.lower_bound(top));
    FDrawn.erase(FDrawn.upper_bound(bottom), FDrawn.end());
    const auto covered = [&](const QRegion& part) { return ((part & view) - region).isEmpty(); };
    const auto [first, last] = RowsInView(region.boundingRect());
    const TRowsFrame frame = first <= last ? RowsFrame() : TRowsFrame();
    for (int32_t row = first; row <= last; ++row) {
        const QRect rect = RowRect(row);
        if (!region.intersects(rect)) continue;
        if (row >= FModel.rowCount()) {
            painter.fillRect(rect, background);
            if (covered(rect))
                FDrawn.erase(row);
            else
                FDrawn[row].Known = false;
            continue;
        }
        TRowLook look = RowLook(frame, row);
        if (qAlpha(look.List) < 255) painter.fillRect(rect, background);
        PaintRow(painter, look, rect.top());
        // A row drawn in part shows two looks until it is drawn whole, unless the part drawn holds all
        // that differs between them: nothing, or the columns whose cells changed in the same frame.
        const auto drawn = FDrawn.find(row);
        look.Known =
            covered(rect) || (drawn != FDrawn.end() && covered(DifferingPart(drawn->second, look, rect)));
        if (drawn != FDrawn.end())
            drawn->second = std::move(look);
        else
            FDrawn.emplace(row, std::move(look));
    }
}

QRegion TDirectoryListView::visualRegionForSelection(const QItemSelection& selection) const {
    if (FSelectionDrawnByLook) return {};
    QRegion region;
    for (const QItemSelectionRange& range : selection)
        if (range.isValid())
            region += RowRect(range.top()).united(RowRect(range.bottom())).intersected(viewport()->rect());
    return region;
}

QModelIndex TDirectoryListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    const int32_t count = FModel.rowCount();
    const int32_t column = current.isValid() ? current.column() : 0;
    switch (cursorAction) {
    case MoveHome:
        return count > 0 ? FModel.index(0, column) : QModelIndex();
    case MoveEnd:
        return count > 0 ? FModel.index(count - 1, column) : QModelIndex();
    case MoveLeft:
    case MoveRight: {
        // The row is chosen whole: the arrows scroll the columns.
        QScrollBar* bar = horizontalScrollBar();
        const bool back = (cursorAction == MoveLeft) != isRightToLeft();
        bar->setValue(bar->value() + (back ? -bar->singleStep() : bar->singleStep()));
        return current;
    }
    default:
        return QTableView::moveCursor(cursorAction, modifiers);
    }
}

int32_t TDirectoryListView::SelectedRow() const {
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

bool TDirectoryListView::ChangeReachesSelection(int32_t first, int32_t last) const {
    // A change that names no rows may be of any of them.
    if (first < 0 || last < 0) return true;
    const int32_t selected = SelectedRow();
    if (selected >= 0) return first <= selected && selected <= last;
    return first <= 0 && last >= FModel.rowCount() - 1;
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
    SelectRow(contactRef.isEmpty() ? -1 : FModel.NearestRowOfContact(contactRef, std::max(0, FChosenRow)));
}

void TDirectoryListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    // The rows chosen and let go are drawn again where their look changed: a row chosen again after its
    // result was replaced under it looks as it did.
    FSelectionDrawnByLook = G_AppDrawingStyle != nullptr;
    QTableView::selectionChanged(selected, deselected);
    FSelectionDrawnByLook = false;
    if (G_AppDrawingStyle && isVisible() && updatesEnabled()) {
        if (FChanging > 0)
            FCheckPending = true;
        else
            for (const QItemSelection* ranges : {&selected, &deselected})
                for (const QItemSelectionRange& range : *ranges)
                    if (range.isValid()) CheckRows(range.top(), range.bottom());
    }
    const int32_t row = SelectedRow();
    const TCustomContactRepository* contact = FModel.ContactAt(row);
    FChosenRef = contact ? contact->ContactRef : QString();
    FChosenRow = contact ? row : -1;
}

void TDirectoryListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // The table view would draw both cells again (each result is given its current row); drawn by the
    // style, the rows show the current cell no differently from the others.
    const bool outer = std::exchange(FCellsDrawnByLook, G_AppDrawingStyle != nullptr);
    QTableView::currentChanged(current, previous);
    FCellsDrawnByLook = outer;
}

void TDirectoryListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // As the current cell: scrolling draws the rows that come into view, the cell itself nothing more.
    const bool outer = std::exchange(FCellsDrawnByLook, G_AppDrawingStyle != nullptr);
    QTableView::scrollTo(index, hint);
    FCellsDrawnByLook = outer;
}

QRect TDirectoryListView::visualRect(const QModelIndex& index) const {
    return FCellsDrawnByLook ? QRect() : QTableView::visualRect(index);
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
    QTableView::mouseMoveEvent(event);
}

void TDirectoryListView::leaveEvent(QEvent* event) {
    const int32_t before = FHotRow;
    FHotRow = -1;
    FHotColumn = -1;
    if (before >= 0) FModel.RepaintRows(before, before);
    viewport()->unsetCursor();
    QTableView::leaveEvent(event);
}

bool TDirectoryListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Nothing opens an editor here, yet the table view would lay out an item's options for the delegate
    // at each new current row first.
    if (trigger == CurrentChanged && !event && editTriggers() == NoEditTriggers) return false;
    return QTableView::edit(index, trigger, event);
}

QItemSelectionModel::SelectionFlags TDirectoryListView::selectionCommand(const QModelIndex& index,
                                                                         const QEvent* event) const {
    if (index.isValid() && event &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease))
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    return QTableView::selectionCommand(index, event);
}
