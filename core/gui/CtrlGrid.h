#pragma once
// A grid whose columns may carry a cell control: an ellipsis button, a drop-down pick list or a check box.
// The controls are drawn in every row of their column; cell text is never typed, it comes from the program
// or from the pick list. Clicking a cell's control, or its keys (Ctrl+Enter, Space, Alt+Down), makes it
// act. Main thread.

#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QTableWidget>

#include <cstdint>
#include <functional>
#include <vector>

enum TGridControlStyle : uint8_t { gcsNone, gcsEllipsis, gcsComboBox, gcsCheckbox };

// What a cell is drawn with; OnGetCellDrawInfo may change it.
struct TCtrlGridDrawInfo {
    QColor BrushColor;
    QColor FontColor;
    QString Text;
};

class TCtrlGrid;

class TCtrlGridColumn {
public:
    QString Heading;
    bool ReadOnly = false;
    TGridControlStyle ButtonStyle = gcsNone;
    int32_t ButtonWidth = 0; // 0: the style's scroll bar width

    // The check state of a row; a row beyond the grid's rows reads false and is not set.
    bool GetChecked(int32_t row) const;
    void SetChecked(int32_t row, bool value);

private:
    friend class TCtrlGrid;
    TCtrlGrid* FGrid = nullptr;
    std::vector<bool> FChecked;
};

// The pick list of a combo cell: a window of its own under (or above) the cell.
class TPopupListbox final : public QListWidget {
public:
    explicit TPopupListbox(QWidget* parent);
    // The incremental search: typed characters within 2 s of each other (up to 32) select the first item
    // that begins with them; Backspace and Escape start it again.
    bool SearchKey(const QString& text, int64_t nowMS);
    std::function<void(bool accept)> OnClose;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString FSearchText;
    int64_t FLastKeyMS = 0;
};

class TCtrlGrid : public QTableWidget {
public:
    explicit TCtrlGrid(QWidget* parent = nullptr);
    ~TCtrlGrid() override;

    // The column count, keeping one column description per grid column.
    void SetColCount(int32_t count);
    // Data rows (the header is the table's own).
    void SetRowCount(int32_t count);
    TCtrlGridColumn& Column(int32_t col);
    int32_t ColumnCount() const { return static_cast<int32_t>(FColumns.size()); }
    // Repaints after a change of a column's heading, style or width.
    void ColumnsChanged();

    QString Cell(int32_t col, int32_t row) const;
    void SetCell(int32_t col, int32_t row, const QString& text);

    // The grid's events.
    std::function<void(int32_t col, int32_t row)> OnEditButtonClick;
    std::function<void(int32_t col, int32_t row, QStringList& items)> OnGetPickListItems;
    std::function<void(int32_t col, int32_t row, TCtrlGridDrawInfo& info)> OnGetCellDrawInfo;
    std::function<void(int32_t col, int32_t row, const QString& value, int32_t index)> OnComboItemSelected;

    // The pick list while it exists (made on first need).
    TPopupListbox* PickList() const { return FPickList; }
    bool PickListDropped() const;
    // Drops the current cell's pick list; closes it, taking the selected item when accepted.
    void DropDown();
    void CloseUp(bool accept);
    // The control area of a cell, in viewport coordinates.
    QRect ControlRect(int32_t col, int32_t row) const;
    int32_t ButtonWidthOf(int32_t col) const;
    // The three dots of an ellipsis button: their size and the middle dot's top left.
    static int32_t EllipsisDotSize(int32_t buttonWidth);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    class TDelegate;
    void ToggleCheck(int32_t col, int32_t row, bool raiseEvent);
    void ClickButton(int32_t col, int32_t row);
    bool FetchItems(int32_t col, int32_t row);
    void CycleItem(int32_t col, int32_t row);

    std::vector<TCtrlGridColumn> FColumns;
    TPopupListbox* FPickList = nullptr;
    int32_t FPressCol = -1, FPressRow = -1;
    int32_t FDropCol = -1, FDropRow = -1;
    bool FItemsFetched = false;
};
