#pragma once
// The list view of a directory-style list: rows of a TDirectoryListModel painted whole by the drawing
// style's directory row painter (the style paints rows, not cells), its columns' widths and order from
// the column set, the sort indicator on the header, and the cell under the mouse drawn as a link while
// Ctrl (cross-tab) or Shift (drill down) is held and the session offers that search.
//
// Every row has the one height the style measures, so a row's place is worked out from its index and no
// row is laid out: a new search result costs the rows in view, whatever the number of rows. When a result
// replaces the rows or the chosen row changes, only those rows in view whose look changed are drawn again,
// and of a row that shows other cells in the same frame (selection, colours, widths) only its cells; the
// header, which shows the columns, is left as it stands. As a table view, the list reads out to assistive
// technology as a table of rows and columns.

#include "call_lists/DirectoryColumnTrack.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryRows.h"

#include <QItemSelection>
#include <QRect>
#include <QString>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class QPainter;
class TCustomContactRepository;

class TDirectoryListView : public QTableView {
public:
    explicit TDirectoryListView(QWidget* parent = nullptr);

    // The header that shows the columns.
    QHeaderView* header() const { return horizontalHeader(); }

    TDirectoryListModel& Model() { return FModel; }
    const TDirectoryListModel& Model() const { return FModel; }

    // The header's columns rebuilt from the model's list columns (widths, captions).
    void ApplyColumns();
    // The list columns in the order the header shows them, with the widths it shows.
    std::vector<TListColumn> ShownColumns() const;
    // The row's cells as the style paints them, in the order the header shows the columns.
    std::vector<TDirectoryCell> RowCells(int32_t row) const;
    // The selected row; -1 for none.
    int32_t SelectedRow() const;
    // Whether the model's rows first to last, drawn again, may show something new of the selected contact:
    // the selected row is among them, or, with none selected, they are every row of the list.
    bool ChangeReachesSelection(int32_t first, int32_t last) const;
    void SelectRow(int32_t row);
    // The contact of the row last chosen, by its key: the rows may move under the selection (contacts
    // filed into or re-keyed in the list it shows) while the selection stays on its row. Empty when nothing
    // is chosen.
    QString ChosenContactRef() const { return SelectedRow() >= 0 ? FChosenRef : QString(); }
    // The selection goes back to that contact's row, the one nearest the row last chosen; nothing stays
    // chosen when the list no longer shows it.
    void SelectContact(const QString& contactRef);
    // The height of every row.
    int32_t RowHeight() const;
    // Where a row is drawn across the viewport (it may lie outside it).
    QRect RowRect(int32_t row) const;

    // While one lives, the rows replaced or chosen are compared with what they show only once the last one
    // goes: a new result and the row then chosen in it are drawn as they stand at the end, and a row chosen
    // again as it was is not drawn at all.
    class TRowsChange {
    public:
        explicit TRowsChange(TDirectoryListView& view);
        ~TRowsChange();
        TRowsChange(const TRowsChange&) = delete;
        TRowsChange& operator=(const TRowsChange&) = delete;

    private:
        TDirectoryListView& FView;
    };

    // The root never changes: a flat list has none but the model's.
    void setRootIndex(const QModelIndex& index) override;
    // See currentChanged.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QRect visualRect(const QModelIndex& index) const override;

    TDirectoryRowOptions RowOptions;
    // While set and true, a selected row keeps its highlight as if the list had the focus (the operator
    // types in the tab's search edits).
    std::function<bool()> ShowFocused;
    // Whether a held modifier makes the cell under the mouse a link: Ctrl for a cross-tab search, Shift
    // for a drill down; unassigned: never.
    std::function<bool(Qt::KeyboardModifiers)> CrossTabOffered;
    // The header's logical column under a point of the viewport; -1 for none.
    int32_t ColumnAt(const QPoint& point) const;
    // A column's divider is being dragged (the widths are kept once it is let go).
    bool TrackingColumn() const { return FTrack.Tracking(); }
    const TDirectoryColumnTrack& ColumnTrack() const { return FTrack; }
    // The operator let go of a divider he dragged: the widths are final.
    std::function<void()> ColumnTrackEnded;
    // Ctrl or Shift pressed or let go while the mouse rests on a cell: the cell's link look and the hand
    // cursor follow at once.
    void SetHotModifiers(Qt::KeyboardModifiers modifiers);
    // The cell under the mouse is a link now: the hand cursor shows over it.
    bool HotCellIsLink() const;
    // The size of the pictures the header must fit (the operator's list picture size); unassigned: the
    // header is as high as its captions need.
    std::function<int32_t()> HeaderPictureSize;
    // The header's height is worked out again (the picture size changed).
    void HeaderHeightChanged();
    // Paints a header section in place of the header (pressed: the mouse holds it down; hot: the mouse is
    // over it); true when it did, false leaves the section to the header. Unassigned: the header paints
    // every section.
    std::function<bool(QPainter& painter, int32_t column, const QRect& section, bool pressed, bool hot)>
        CustomDrawHeaderColumn;

protected:
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    // Up and Down move by rows, Home and End to the first and last row; Left and Right scroll the columns.
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    // A selected row is drawn across the viewport, its selection's look with it.
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Ctrl and Shift clicks start cross-tab searches from the clicked row: they select it as a plain
    // click does, never extend or toggle the selection.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

    // No row is ever edited: a new current row, which comes with no event, asks nothing of the delegate.
    using QTableView::edit;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    // Over a contact's row the contact's hint is the tip, when the window gives one.
    bool viewportEvent(QEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    // The looks the rows are drawn by show no current cell: a new current row, or a row scrolled into
    // view, draws nothing by itself (the rows whose look changed are drawn again by CheckRows).
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    // What a row is drawn from: the row painter's state and colours, the cells and the notes colour bar.
    struct TRowLook {
        bool Known = true; // false: the row is partly drawn with an older look
        int32_t Left = 0, Width = 0, Height = 0;
        bool Selected = false, Focused = false, RightToLeft = false;
        QRgb List = 0, Fill = 0, Font = 0, WindowText = 0, ButtonFace = 0;
        int32_t Index = -1;
        const TCustomContactRepository* Contact = nullptr;
        std::vector<TDirectoryCell> Cells;
        QColor Bar;
        bool operator==(const TRowLook& other) const;
        // Everything but what the cells show (texts, pictures, links) is alike: the two looks differ only
        // inside CellsRect.
        bool SameFrame(const TRowLook& other) const;
    };
    // What every row looks like the same in one pass over the rows (a check or a paint): where the header
    // shows the columns, the colours and the focus. Worked out once for the pass, as none of it changes
    // while the pass runs.
    struct TRowsFrame {
        int32_t Left = 0, Width = 0, Height = 0;
        bool Focused = false, RightToLeft = false;
        QRgb List = 0, Highlight = 0, Text = 0, HighlightedText = 0, WindowText = 0, ButtonFace = 0;
        // The columns shown, in the header's order: the list column and its cell laid out, left empty.
        struct TColumn {
            int32_t Logical = -1;
            const TListColumn* Column = nullptr;
            TDirectoryCell Layout;
        };
        std::vector<TColumn> Columns;
    };
    TRowsFrame RowsFrame() const;
    // withCells false: the cells are laid out but left empty (texts, pictures and links are not read).
    TRowLook RowLook(const TRowsFrame& frame, int32_t row, bool withCells = true) const;
    std::vector<TDirectoryCell> Cells(const TRowsFrame& frame, int32_t row, bool withContent) const;
    // Reads the row's texts, pictures and links into its cells laid out empty.
    void ReadCells(const TRowsFrame& frame, int32_t row, std::vector<TDirectoryCell>& cells) const;
    // Where a row of that look drawn at top shows its cells: across their columns, and with pictures a
    // row's height on, as a picture, no wider than the row is high, may run past a narrow last column.
    static QRect CellsRect(const TRowLook& look, int32_t top);
    // Where a row at rect drawn with one look and then another shows other pixels: nowhere, across the
    // columns whose cells show something else, or, in another frame, all of it.
    static QRegion DifferingPart(const TRowLook& was, const TRowLook& look, const QRect& rect);
    // What of the row must be drawn again for the viewport to show its look now: nothing, its cells or
    // all of it.
    QRegion ChangedPart(const TRowsFrame& frame, int32_t row) const;
    // The rows first to last (those in view) are drawn again where their look changed.
    void CheckRows(int32_t first, int32_t last);
    // Starts the loads of the contacts of rows first to last (at most 64), of their fields and texts.
    void PrefetchContacts(int32_t first, int32_t last) const;
    // Every row in view is checked so; without a drawing style the whole list is drawn again.
    void CheckRowsInView();
    void PaintRow(QPainter& painter, const TRowLook& look, int32_t top) const;
    // The model shows other rows: the rows in view whose look changed are drawn again.
    void RowsReplaced();
    // The rows take the height the style measures now; true when it changed.
    bool MeasureRows();
    // The number of rows changed: the scroll bars follow.
    void RowCountChanged(int32_t before, int32_t now);
    // The rows the viewport shows (some may lie past the last row).
    std::pair<int32_t, int32_t> RowsInView(const QRect& area) const;

    // The section whose divider is under x of the header; -1 for none.
    int32_t DividerAt(int32_t x) const;
    void BeginColumnTrack(int32_t logical);
    // A divider double-clicked: the column takes the width of the widest first-line text of the rows in
    // view and the cell margins, or the header's own width while no row is shown.
    void FitColumn(int32_t logical);
    void SectionResized(int32_t logical, int32_t newSize);
    void UpdateHotCursor();

    TDirectoryListModel FModel;
    TDirectoryColumnTrack FTrack;
    int32_t FTrackedSection = -1;
    int32_t FHotRow = -1;
    int32_t FHotColumn = -1;
    Qt::KeyboardModifiers FHotModifiers;
    QString FChosenRef;
    int32_t FChosenRow = -1;
    // The looks of the rows last drawn whole, by row; a row missing past the last row was drawn empty.
    std::map<int32_t, TRowLook> FDrawn;
    // The model's column set the header shows.
    uint64_t FHeaderColumns = 0;
    // Open TRowsChange scopes, and whether rows changed under them.
    int32_t FChanging = 0;
    bool FCheckPending = false;
    // The selection's own drawing is left to CheckRows.
    bool FSelectionDrawnByLook = false;
    // While the current cell moves or a row is scrolled to: the cells the table view would draw again
    // look as they did.
    bool FCellsDrawnByLook = false;
};
