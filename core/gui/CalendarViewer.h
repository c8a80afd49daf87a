#pragma once
// A week of a person's calendar availability: seven day rows by 24 hour columns, each hour in two
// half-hour halves coloured by the availability of that half hour, the week's dates above the grid, a
// legend of the five availability colours beside it (folded away with its expander), and the present hour
// of today framed and shaded. Rows and columns count as the grid's: row 0 and column 0 are the fixed hour
// and day-name cells, rows 1 to 7 Monday to Sunday, columns 1 to 24 the hours 00 to 23.

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

// The calendar source's free/busy of one week: one character per MinutesPerEntry from StartDate ("0"
// free, "1" tentative, "2" busy, "3" out of office, anything else unknown).
struct TFreeBusyDetails {
    QString FreeBusy;
    int32_t MinutesPerEntry = 30;
    QDateTime StartDate;
};

struct TLegendItem {
    QString Caption;
    QColor Colour;
};

class TCalendarViewer : public QWidget {
public:
    enum TLegendEntry : uint8_t { leFree, leTentative, leBusy, leOutOfOffice, leUnknown };
    static constexpr int32_t kHalvesPerDay = 48;
    static constexpr int32_t kExpanderWidth = 16;
    static constexpr int32_t kFoldedWidth = 10;

    explicit TCalendarViewer(QWidget* parent = nullptr);

    // Takes a new week. Throws Exception (the previous week kept) for a start that is not a Monday or
    // entries of other than 30 minutes.
    void SetFreeBusyDetails(const TFreeBusyDetails& details);
    // Selects today's row and the present hour's column.
    void GoToNow();
    // The start of the cell; invalid for the fixed row or column.
    QDateTime GetCellDateTime(int32_t col, int32_t row) const;

    int32_t CurrentDayRow() const;
    int32_t CurrentTimeCol() const;
    QDateTime StartDate() const { return FStartDate; }
    QString HeaderCaption() const;
    // The colour of one half (0 left, 1 right) of a data cell.
    QColor HalfColour(int32_t col, int32_t row, int32_t half) const;

    int32_t SelectedCol() const { return FSelCol; }
    int32_t SelectedRow() const { return FSelRow; }
    void SelectCell(int32_t col, int32_t row);

    // 0: the legend folds and unfolds at once.
    uint16_t AnimationTimeMS = 250;
    QColor BackgroundColour{227, 239, 255};
    QColor HighLightColour{251, 181, 87};
    bool DisplayHeader = true;
    bool DisplayLegend = true;
    bool LegendExpandable = false;
    QString LegendCaption = QStringLiteral("Legend");
    std::array<TLegendItem, 5> Legend{{{QStringLiteral("Free"), Qt::white},
                                       {QStringLiteral("Tentative"), QColor(251, 200, 79)},
                                       {QStringLiteral("Busy"), QColor(179, 205, 255)},
                                       {QStringLiteral("Out of Office"), QColor(177, 205, 164)},
                                       {QStringLiteral("Unknown"), QColor(160, 160, 164)}}};
    // The legend's width; 0: as wide as its entries need.
    int32_t LegendWidth = 0;

    bool LegendExpanded() const { return FExpanded; }
    // The pane the legend takes beside the grid, expander column included; 0 without a legend.
    int32_t LegendPaneWidth() const;
    // Folds or unfolds the legend, as a click on the expander does.
    void ToggleLegend();
    // The data cell at a point of the widget; false outside the data cells.
    bool CellAt(const QPoint& point, int32_t& col, int32_t& row) const;
    QRect CellRect(int32_t col, int32_t row) const;
    QRect ExpanderRect() const;

    // A data cell was clicked or double-clicked.
    std::function<void(int32_t col, int32_t row)> OnCellClick, OnCellDblClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    QSize sizeHint() const override { return {640, 220}; }

private:
    QRect GridRect() const;
    int32_t HeaderHeight() const;
    int32_t LegendContentWidth() const;
    void PaintLegend(QPainter& painter, const QRect& pane) const;

    QDateTime FStartDate;
    std::array<QString, 7> FDays;
    int32_t FSelCol = 1;
    int32_t FSelRow = 1;
    bool FExpanded = true;
    // The pane's width while folding or unfolding; -1 when not animating.
    int32_t FAnimatedWidth = -1;
    QVariantAnimation FFold;
};
