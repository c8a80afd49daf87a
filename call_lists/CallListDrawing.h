#pragma once
// The delegates and views of the main window's call lists. A list's model gives each row's CallID
// (int32_t) under Qt::UserRole; the delegate finds the call through the list source the models read
// (CallListModels.h) while it holds the call lock, and paints and measures the row through the drawing
// style facade (G_AppDrawingStyle). A row whose call has gone paints nothing.

#include "call_lists/CallListKind.h"
#include "call_lists/CallListModels.h"
#include "call_lists/DrawingStyle.h"

#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

class QAbstractItemView;
class QHeaderView;
class TCustomCallObject;
class TEnhancedColumnsListView;

// The user's row choices as the settings hold them now; the defaults while there are none.
TRowOptions GP_CurrentRowOptions();

// The lock the call events hold while they change the call lists; an empty lock before start-up.
std::unique_lock<std::recursive_mutex> GP_LockCallLists();

class TCallListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // source outlives the delegate.
    TCallListDelegate(TCallListKind kind, const ICallListSource& source, QObject* parent);

    TCallListKind Kind() const { return FKind; }
    // The header whose section 1 starts the text column of the current and queued call rows; without
    // one the text follows the icon column.
    void SetHeader(QHeaderView* header) { FHeader = header; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TCallListKind FKind;
    const ICallListSource& FSource;
    QHeaderView* FHeader = nullptr;
};

// The queues list: each row's model index gives the queue's reference under Qt::UserRole, an empty one
// for the "All Queues" row; the delegate finds the queue in the source's queues list and paints it
// through the facade. Rows differ in height while queue statistics are shown, so the list asks each row.
class TQueueListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TQueueListDelegate(const ICallListSource& source, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const ICallListSource& FSource;
};

// The scroll bar of the call and queue lists. Every row that comes or goes moves its range; when only the
// range, the steps or the value moved and the bar's face otherwise stays (still at, or still off, either
// end), it redraws the slider where it was last drawn and where it is now instead of the whole bar. In a
// box that fills its background with one colour, the bar fills that colour under its face itself, and is
// repainted alone. The
// list asks the bar's size several times for each layout of its rows: the size, which only the style, the
// font and the orientation decide, is kept until one of them changes.
class TListScrollBar final : public QScrollBar {
public:
    explicit TListScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // What of the bar's face a range or value change can alter.
    struct TFace {
        QRect Slider;
        bool AtMinimum = false;
        bool AtMaximum = false;
    };
    TFace CurrentFace() const;
    // Whether the box the bar lies in fills its background with one colour.
    bool BoxFillsUnder() const;
    TFace FPainted;
    bool FHasPainted = false;
    // The size worked out last, and the style and orientation it was worked out for.
    mutable QSize FSizeHint;
    mutable const QStyle* FSizeStyle = nullptr;
    mutable Qt::Orientation FSizeOrientation = Qt::Vertical;
};

// The list of the current calls, the queued calls and the queues. Each row that comes or goes makes a
// list lay its rows out again; at a thousand call events a second that layout costs more than the rest of
// the window. The list lays out only when its rows are next painted or asked for (where a row is, which
// row is at a point, a move of the cursor, a selection), so that the changes between two paints are laid
// out once. A scroll asked for meanwhile (to a new current row) is made once the rows are laid out, and
// a new current row repaints the whole list, which waits to be repainted anyway, without asking where its
// row is. Rows that come or go below the last row in view move no row in view: the list then repaints
// only its scroll bar, not its rows (a long queue takes its new calls at the end of their priority). A row
// whose call or queue changed keeps its height (the list's kind, its place and the user's choices decide
// it): the rows are not laid out for it. A row asked to be repainted again before it was repainted is
// already waiting: the paint shows its data as it is then.
class TCallRowsView final : public QListView {
public:
    explicit TCallRowsView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void reset() override;
    void setRootIndex(const QModelIndex& index) override;
    void doItemsLayout() override;
    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // Whether a layout waits for the next paint (or for rows to be asked for).
    bool LayoutDue() const { return FLayoutDue || FRowsMoved; }

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The window's request to paint lays the rows out first.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayOutNow() const;
    // A visible list lays its rows out when the window paints, or when asked where a row is.
    bool LaysOutAtPaint() const;
    // Rows came or went: the rows are laid out before the window's next paint.
    void MarkRowsMoved();
    // Lays the rows out now; the rows are repainted unless only rows below the last one in view moved.
    void LayOutRows();
    // Something other than rows that came or went changed where the rows are or what they show.
    void AllRowsMoved() { FFirstMovedRow = 0; }
    // Since the last layout, rows came or went and nothing else changed.
    bool OnlyRowsMoved() const { return FFirstMovedRow > 0 && FFirstMovedRow < kNoRowMoved; }
    static constexpr int kNoRowMoved = std::numeric_limits<int>::max();

    mutable bool FLayoutDue = false;
    mutable bool FRowsMoved = false; // rows came or went since the last layout
    // The first row that came or went since the last layout; the rows above it are where they were. 0
    // when anything else changed (a new model, a reset, rows in a new order), kNoRowMoved when nothing
    // changed since.
    int FFirstMovedRow = 0;
    bool FLayingOutNow = false;      // a layout now asked for is made at once
    bool FRepaintingCurrent = false; // the current row changed: its old and new rows are repainted
    QPointer<QWidget> FWindow;       // the window whose paint requests are watched
    // The vertical scroll bar whose range no longer queues a second placing of the bars (updateGeometries).
    QPointer<QScrollBar> FPlacedBar;
    // The rows (of the root) in view whose data changed since they were last painted, in no order; they
    // follow rows that come and go. Changes to more rows at once repaint them as Qt does.
    static constexpr int kMostChangedRows = 8;
    std::vector<int> FUnpaintedRows;
    mutable QPersistentModelIndex FScrollTarget; // the row to scroll to once the rows are laid out
    ScrollHint FScrollHint = EnsureVisible;
};

// The delegate for a list kind.
TCallListDelegate* GP_MakeCallListDelegate(TCallListKind kind, const ICallListSource& source,
                                           QObject* parent);
// The view for a list kind with its delegate: a list of fixed-height rows, or for the held calls the
// column list with the call-for, wait time, caller and status columns.
QAbstractItemView* GP_MakeCallListView(TCallListKind kind, const ICallListSource& source, QWidget* parent);
TQueueListDelegate* GP_MakeQueueListDelegate(const ICallListSource& source, QObject* parent);
// The queues list view with its delegate.
QAbstractItemView* GP_MakeQueueListView(const ICallListSource& source, QWidget* parent);

// The call progress list's columns once its model is set: the icon column fixed at two icons, the band
// and the margins, neither clickable nor resizable; the call for, wait time, caller and status columns at
// the user's widths (current-user settings, when loaded), resizable, no narrower than the style's
// minimum column width.
void GP_SetupCallProgressColumns(TEnhancedColumnsListView& view);
// The same columns after a font-size step: the icon column measured again, the other columns keep the
// widths the new font gave their captions, no narrower than the style's (new) minimum column width.
void GP_RefitCallProgressColumns(TEnhancedColumnsListView& view);
// A double click on the divider after a call progress column (1 to 4) fits the column to the widest text
// it draws for the calls in view (the drawing style's measure, plus a margin each side); with no text in
// view, to its caption. The resize is the operator's, stored as any other.
void GP_FitCallProgressColumn(TEnhancedColumnsListView& view, int32_t column);
