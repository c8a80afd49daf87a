/*
 * Paints one week of availability as a grid and turns mouse and key input into a selected cell.
 * SetFreeBusyDetails cuts the week's string into one piece per day, HalfColour looks characters up
 * in those pieces, and paintEvent fills the half cells with the result. Geometry is never stored:
 * CellRect starts from GridRect, which leaves out the header and the legend pane, and both
 * painting and CellAt use it, so a click hits what is drawn. The animated pane width feeds the
 * same chain, so the grid grows and shrinks while the legend folds. Changes of state end in
 * update(), which leaves the drawing to paintEvent.
 */
#include "core/gui/CalendarViewer.h"

#include "core/Exception.h"
#include "platform/Clock.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int32_t kCalendarCols = 25; // the day names and 24 hours
constexpr int32_t kCalendarRows = 8;  // the hours and 7 days

// Qt numbers the days 1 for Monday to 7 for Sunday, so the shift is 0 on a Monday, -3 on a
// Thursday (1 - 4) and -6 on a Sunday. The result keeps the rule that SetFreeBusyDetails enforces,
// that FStartDate is a Monday, before any week has been set.
QDateTime MondayOfThisWeek() {
    const QDate today = platform::Clock().LocalNow().date();
    return QDateTime(today.addDays(1 - today.dayOfWeek()), QTime(0, 0));
}

} // namespace

TCalendarViewer::TCalendarViewer(QWidget* parent) : QWidget(parent), FStartDate(MondayOfThisWeek()) {
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    FFold.setEasingCurve(QEasingCurve::Linear);
    // Each step stores the width reached, which LegendPaneWidth then prefers to the folded or
    // expanded one, so the whole grid is laid out again in the repaint.
    connect(&FFold, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        FAnimatedWidth = value.toInt();
        update();
    });
    // Back to -1, so that the width follows FExpanded again and later changes of font, captions or
    // LegendWidth show.
    connect(&FFold, &QVariantAnimation::finished, this, [this] {
        FAnimatedWidth = -1;
        update();
    });
}

// Both checks come before the first assignment, so a throw leaves the shown week whole.
void TCalendarViewer::SetFreeBusyDetails(const TFreeBusyDetails& details) {
    const QLocale locale;
    if (!details.StartDate.isValid() || details.StartDate.date().dayOfWeek() != Qt::Monday)
        throw Exception(QStringLiteral("%1 is not a valid start date. The start date must be a %2.")
                            .arg(locale.dayName(details.StartDate.date().dayOfWeek(), QLocale::LongFormat),
                                 locale.dayName(Qt::Monday, QLocale::LongFormat)));
    // The fixed split into 48 characters a day and two halves an hour holds only for half-hour
    // entries.
    if (details.MinutesPerEntry != 30)
        throw Exception(QStringLiteral("%1 is not a valid MinutesPerEntry value. This value must be 30.")
                            .arg(details.MinutesPerEntry));
    FStartDate = details.StartDate;
    // Wednesday (day 2) takes the characters 96 to 143. A short string is no error: mid gives a
    // shorter or empty piece past the end, and HalfColour shows the absent halves as unknown. With
    // 60 characters Tuesday gets 12, so it is known up to 06:00 and the later days not at all.
    for (int32_t day = 0; day < 7; ++day)
        FDays[size_t(day)] = details.FreeBusy.mid(day * kHalvesPerDay, kHalvesPerDay);
    update();
}

// Qt's day number serves directly as the row, as row 0 holds the hours. It says nothing about
// which week is shown; paintEvent checks that separately.
int32_t TCalendarViewer::CurrentDayRow() const {
    return platform::Clock().LocalNow().date().dayOfWeek();
}

// Column 0 holds the day names, so the hour is shifted by one: 14:20 gives column 15.
int32_t TCalendarViewer::CurrentTimeCol() const {
    return platform::Clock().LocalNow().time().hour() + 1;
}

void TCalendarViewer::GoToNow() {
    SelectCell(CurrentTimeCol(), CurrentDayRow());
}

// The clamp keeps the selection on a data cell whatever is asked for, which lets keyPressEvent
// step by one without checking the edges. It does not call OnCellClick; that is left to the mouse.
void TCalendarViewer::SelectCell(int32_t col, int32_t row) {
    FSelCol = std::clamp(col, 1, kCalendarCols - 1);
    FSelRow = std::clamp(row, 1, kCalendarRows - 1);
    update();
}

// The reverse of the shifts in CurrentDayRow and CurrentTimeCol, counted from the shown week:
// column 10 of row 3 is Wednesday at 09:00.
QDateTime TCalendarViewer::GetCellDateTime(int32_t col, int32_t row) const {
    if (col <= 0 || row <= 0) return QDateTime();
    return QDateTime(FStartDate.date().addDays(row - 1), QTime(col - 1, 0));
}

// Repeats only what differs between the first and the last day. A week inside one month names
// month and year once, one from 29 April to 5 May names both months and the year once, and one
// from 30 December to 5 January gives both years. Each arg fills the lowest marker left, so the
// calls must stay in the order of the markers.
QString TCalendarViewer::HeaderCaption() const {
    const QLocale locale;
    const QDate start = FStartDate.date();
    const QDate end = start.addDays(6);
    const auto month = [&](const QDate& date) { return locale.monthName(date.month(), QLocale::LongFormat); };
    if (start.year() == end.year() && start.month() == end.month())
        return QStringLiteral("%1 - %2 %3 %4")
            .arg(start.day())
            .arg(end.day())
            .arg(month(start))
            .arg(start.year());
    if (start.year() == end.year())
        return QStringLiteral("%1 %2 - %3 %4 %5")
            .arg(start.day())
            .arg(month(start))
            .arg(end.day())
            .arg(month(end))
            .arg(start.year());
    return QStringLiteral("%1 %2 %3 - %4 %5 %6")
        .arg(start.day())
        .arg(month(start))
        .arg(start.year())
        .arg(end.day())
        .arg(month(end))
        .arg(end.year());
}

QColor TCalendarViewer::HalfColour(int32_t col, int32_t row, int32_t half) const {
    // The bounds protect the index into the seven days below; fixed cells and cells off the grid
    // get the plain background.
    if (col < 1 || col >= kCalendarCols || row < 1 || row >= kCalendarRows) return BackgroundColour;
    const QString& day = FDays[size_t(row - 1)];
    // Two characters an hour: column 10 with half 1 gives 19, the half hour from 09:30. Past the
    // end of the day's piece a null character stands in, which falls to the default case.
    const qsizetype position = qsizetype(2 * (col - 1) + half);
    const QChar code = position < day.size() ? day.at(position) : QChar();
    switch (code.unicode()) {
    case u'0':
        return Legend[leFree].Colour;
    case u'1':
        return Legend[leTentative].Colour;
    case u'2':
        return Legend[leBusy].Colour;
    case u'3':
        return Legend[leOutOfOffice].Colour;
    default:
        return Legend[leUnknown].Colour;
    }
}

// Measured with the same bold font that paintEvent writes the caption in. Without a header the
// height is 0, which the legend code takes as the sign to start 4 pixels from the top.
int32_t TCalendarViewer::HeaderHeight() const {
    if (!DisplayHeader) return 0;
    QFont bold = font();
    bold.setBold(true);
    return QFontMetrics(bold).height() + 10;
}

// A set LegendWidth wins. Otherwise the widest line decides, where an entry needs its 16 pixel
// colour box and a gap of 4 before its text, as PaintLegend places them; the last 8 are margin.
int32_t TCalendarViewer::LegendContentWidth() const {
    if (LegendWidth > 0) return LegendWidth;
    const QFontMetrics metrics(font());
    int32_t widest = metrics.horizontalAdvance(LegendCaption);
    for (const TLegendItem& item : Legend)
        widest = std::max(widest, 16 + 4 + int32_t(metrics.horizontalAdvance(item.Caption)));
    return widest + 8;
}

// The running animation comes first, then the folded or expanded state. Folded, the pane takes 10
// + 16 = 26 pixels, enough for the expander and its margins.
int32_t TCalendarViewer::LegendPaneWidth() const {
    if (!DisplayLegend) return 0;
    const int32_t expanded = LegendContentWidth() + 16;
    int32_t width = FAnimatedWidth >= 0 ? FAnimatedWidth : FExpanded ? expanded : kFoldedWidth;
    // A legend that cannot fold is shown in full, whatever FExpanded or an animation says.
    if (!LegendExpandable) width = expanded;
    return width + (LegendExpandable ? kExpanderWidth : 0);
}

// FExpanded changes at once and the width follows, so LegendExpanded and the chevrons give the new
// state while the pane is still moving. Both end widths are worked out before the change because
// they depend on the old state.
void TCalendarViewer::ToggleLegend() {
    if (!LegendExpandable) return;
    const int32_t expanded = LegendContentWidth() + 16;
    const int32_t from = FExpanded ? expanded : kFoldedWidth;
    const int32_t to = FExpanded ? kFoldedWidth : expanded;
    FExpanded = !FExpanded;
    FFold.stop();
    // Without a duration there is nothing to animate: the pane takes its new width at once.
    if (AnimationTimeMS == 0) {
        // Stopping an animation midway does not raise finished, so the width it had reached must
        // be cleared here or the pane would stay at it.
        FAnimatedWidth = -1;
        update();
        return;
    }
    FFold.setDuration(AnimationTimeMS);
    FFold.setStartValue(from);
    FFold.setEndValue(to);
    FFold.start();
}

// One pixel is left free on each side, and the header and legend pane are cut off the top and the
// right. In a right-to-left layout the same area moves over by the pane's width, which puts the
// legend on the left.
QRect TCalendarViewer::GridRect() const {
    QRect area = rect().adjusted(1, HeaderHeight() + 1, -1 - LegendPaneWidth(), -1);
    if (layoutDirection() == Qt::RightToLeft) area.translate(LegendPaneWidth(), 0);
    return area;
}

// The day-name column is sized first and the 24 hours share the rest equally. With a grid 598 wide
// and a day column of 34, each hour gets 564 / 24 = 23 pixels, column 3 starts 34 + 46 = 80 from
// the left, and the 12 pixels left over stay empty at the right. Rows are never lower than the
// font, so in a very low widget they run past the grid's bottom.
QRect TCalendarViewer::CellRect(int32_t col, int32_t row) const {
    const QRect grid = GridRect();
    const int32_t rowHeight =
        std::max(int32_t(fontMetrics().height()), int32_t(grid.height() / kCalendarRows - 1));
    const int32_t dayWidth = std::max(int32_t(fontMetrics().horizontalAdvance(QStringLiteral("Wed")) + 8),
                                      int32_t(grid.width() / kCalendarCols));
    // At least one pixel, so that a narrow widget does not give hours of zero or negative width.
    const int32_t hourWidth = std::max(1, (grid.width() - dayWidth) / (kCalendarCols - 1));
    const int32_t x = col == 0 ? grid.left() : grid.left() + dayWidth + (col - 1) * hourWidth;
    return QRect(x, grid.top() + row * rowHeight, col == 0 ? dayWidth : hourWidth, rowHeight);
}

// Starts at 1 to pass over the fixed cells. When no cell is hit, col and row keep the caller's
// values.
bool TCalendarViewer::CellAt(const QPoint& point, int32_t& col, int32_t& row) const {
    for (int32_t r = 1; r < kCalendarRows; ++r)
        for (int32_t c = 1; c < kCalendarCols; ++c)
            if (CellRect(c, r).contains(point)) {
                col = c;
                row = r;
                return true;
            }
    return false;
}

// Empty without a foldable legend, and an empty rectangle contains no point, so mousePressEvent
// needs no test of its own. The offset of 8 and the top are those of the frame in PaintLegend;
// keep them in step, or clicks miss the drawn button.
QRect TCalendarViewer::ExpanderRect() const {
    if (!DisplayLegend || !LegendExpandable) return QRect();
    const QRect grid = GridRect();
    const int32_t left = layoutDirection() == Qt::RightToLeft ? 0 : grid.right() + 1;
    return QRect(left + 8, HeaderHeight() > 0 ? HeaderHeight() : 4, kExpanderWidth,
                 QFontMetrics(font()).height() * 6 + 32);
}

void TCalendarViewer::PaintLegend(QPainter& painter, const QRect& pane) const {
    const QFontMetrics metrics(font());
    const int32_t top = HeaderHeight() > 0 ? HeaderHeight() : 4;
    // The 32 is what the rows below add to the text: 8 around the caption, 4 under it and 4 after
    // each of the five entries.
    const int32_t height =
        metrics.height() + 32 + int32_t(Legend.size()) * std::max(16, int32_t(metrics.height()));
    const QRect frame(pane.left() + 8, top, pane.width() - 10, height);
    painter.setPen(QColor(192, 192, 192));
    painter.setBrush(BackgroundColour);
    painter.drawRoundedRect(frame, 2.5, 2.5);
    int32_t left = frame.left();
    if (LegendExpandable) {
        const QRect button(frame.left(), frame.top(), kExpanderWidth, frame.height());
        // A double chevron pointing the way the legend will move.
        const int32_t middle = button.center().y();
        // The button is 16 wide: expanded, the two chevrons run right from 4 to 10, and folded,
        // left from 11 to 5.
        const int32_t direction = FExpanded ? 1 : -1;
        painter.setPen(Qt::black);
        for (int32_t chevron = 0; chevron < 2; ++chevron) {
            const int32_t x = button.left() + (FExpanded ? 4 : 11) + direction * chevron * 3;
            painter.drawLine(x, middle - 3, x + direction * 3, middle);
            painter.drawLine(x + direction * 3, middle, x, middle + 3);
        }
        painter.setPen(QColor(192, 192, 192));
        painter.drawLine(button.right(), frame.top(), button.right(), frame.bottom());
        left += kExpanderWidth;
    }
    // A folded pane of 26 gives a frame of 16, all of it button, so the difference is -1. The same
    // test hides the text during an animation until there is room for it.
    if (frame.right() - left < 20) return; // folded: the button alone
    const QRect caption(left + 4, frame.top(), frame.right() - left - 8, metrics.height() + 8);
    painter.setPen(Qt::black);
    painter.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine,
                     metrics.elidedText(LegendCaption, Qt::ElideRight, caption.width()));
    painter.setPen(QColor(192, 192, 192));
    painter.drawLine(left, caption.bottom(), frame.right(), caption.bottom());
    int32_t y = caption.bottom() + 4;
    for (const TLegendItem& item : Legend) {
        const int32_t rowHeight = std::max(16, int32_t(metrics.height()));
        const QRect box(left + 4, y + (rowHeight - 16) / 2, 16, 16);
        painter.setPen(QColor(192, 192, 192));
        painter.setBrush(item.Colour);
        // A one-pixel outline is drawn one further right and down than the rectangle's size, so
        // the box is reduced by one to stay 16 wide.
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.setPen(Qt::black);
        painter.drawText(QRect(box.right() + 5, y, frame.right() - box.right() - 6, rowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(item.Caption, Qt::ElideRight, frame.right() - box.right() - 6));
        y += rowHeight + 4;
    }
}

// Layers are painted from back to front: background, header, cells, marks of the present time,
// legend. Every cell fills its own background, so the marks must wait until the loop is over or
// later cells would cover them.
void TCalendarViewer::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), BackgroundColour);
    const QLocale locale;
    if (DisplayHeader) {
        QFont bold = font();
        bold.setBold(true);
        painter.setFont(bold);
        const QRect header(4, 2, width() - 8, HeaderHeight() - 2);
        painter.setPen(Qt::black);
        painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetrics(bold).elidedText(HeaderCaption(), Qt::ElideRight, header.width()));
        // The cells and the legend are measured with the plain font, so the bold one must not stay
        // set.
        painter.setFont(font());
    }
    const int32_t today = CurrentDayRow();
    const int32_t hourCol = CurrentTimeCol();
    // Row and column of the present time fit any week, so the marks are drawn only when today lies
    // within the seven days shown.
    const bool thisWeek = platform::Clock().LocalNow().date() >= FStartDate.date() &&
                          platform::Clock().LocalNow().date() <= FStartDate.date().addDays(6);
    const int32_t minute = platform::Clock().LocalNow().time().minute();
    for (int32_t row = 0; row < kCalendarRows; ++row) {
        for (int32_t col = 0; col < kCalendarCols; ++col) {
            const QRect cell = CellRect(col, row);
            painter.fillRect(cell, BackgroundColour);
            if (col == 0 && row > 0) {
                if (thisWeek && row == today) {
                    QLinearGradient shade(cell.topLeft(), cell.bottomLeft());
                    shade.setColorAt(0, HighLightColour);
                    shade.setColorAt(0.5, BackgroundColour);
                    shade.setColorAt(1, HighLightColour);
                    painter.fillRect(cell, shade);
                }
                painter.setPen(Qt::black);
                painter.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine,
                                 locale.dayName(row, QLocale::ShortFormat));
            } else if (row == 0 && col > 0) {
                if (thisWeek && col == hourCol) {
                    // The half of the hour the present minute is in.
                    const bool right = minute > 30;
                    const QRect half = right ? cell.adjusted(cell.width() / 2, 0, 0, 0)
                                             : cell.adjusted(0, 0, -cell.width() / 2, 0);
                    // The highlight is strongest at the outer edge of the cell and fades towards
                    // its middle: at 14:45 the right half of column 15 is shaded from its right
                    // edge inwards.
                    QLinearGradient shade(right ? half.topRight() : half.topLeft(),
                                          right ? half.topLeft() : half.topRight());
                    shade.setColorAt(0, HighLightColour);
                    shade.setColorAt(1, BackgroundColour);
                    painter.fillRect(half, shade);
                }
                painter.setPen(Qt::black);
                painter.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine,
                                 QStringLiteral("%1").arg(col - 1, 2, 10, QLatin1Char('0')));
            } else if (row > 0 && col > 0) {
                // The right half takes the odd pixel: a cell of 23 is split into 11 and 12,
                // leaving no gap.
                const QRect left(cell.left(), cell.top(), cell.width() / 2, cell.height());
                painter.fillRect(left, HalfColour(col, row, 0));
                painter.fillRect(
                    QRect(left.right() + 1, cell.top(), cell.width() - left.width(), cell.height()),
                    HalfColour(col, row, 1));
                painter.setPen(QPen(Qt::gray, 1, Qt::DotLine));
                painter.drawLine(left.right() + 1, cell.top(), left.right() + 1, cell.bottom());
                painter.setPen(QColor(192, 192, 192));
                painter.drawRect(cell.adjusted(0, 0, -1, -1));
                if (hasFocus() && col == FSelCol && row == FSelRow) {
                    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
                    painter.drawRect(cell.adjusted(2, 2, -3, -3));
                }
            }
        }
    }
    if (thisWeek) {
        // The present time: today's row up to the present hour, and that hour's column down to today.
        painter.setPen(QPen(HighLightColour, 2));
        painter.setBrush(Qt::NoBrush);
        const QRect dayRow = CellRect(0, today).united(CellRect(hourCol, today));
        painter.drawRect(dayRow.adjusted(1, 1, -1, -1));
        const QRect hour = CellRect(hourCol, 0).united(CellRect(hourCol, today));
        painter.drawRect(hour.adjusted(1, 1, -1, -1));
    }
    if (DisplayLegend) {
        const QRect grid = GridRect();
        const int32_t width = LegendPaneWidth();
        const QRect pane = layoutDirection() == Qt::RightToLeft ? QRect(0, 0, width, height())
                                                                : QRect(grid.right() + 1, 0, width, height());
        PaintLegend(painter, pane);
    }
}

// The expander is tried before the cells and ends the handling, so folding the legend neither
// moves the selection nor raises OnCellClick.
void TCalendarViewer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    const QPoint point = event->position().toPoint();
    if (ExpanderRect().contains(point)) {
        ToggleLegend();
        return;
    }
    int32_t col = 0, row = 0;
    if (!CellAt(point, col, row)) return;
    // Selected before the callback, so a handler already reads the new cell from SelectedCol and
    // SelectedRow.
    SelectCell(col, row);
    if (OnCellClick) OnCellClick(col, row);
}

// Qt sends the first press of a double click to mousePressEvent, so the cell is already selected
// and OnCellClick raised by now. The base class is not called, as it would pass the second press
// to mousePressEvent too and raise OnCellClick again.
void TCalendarViewer::mouseDoubleClickEvent(QMouseEvent* event) {
    int32_t col = 0, row = 0;
    if (event->button() == Qt::LeftButton && CellAt(event->position().toPoint(), col, row) && OnCellDblClick)
        OnCellDblClick(col, row);
}

// The arrow keys stop at the grid's edges through the clamp in SelectCell: Left in column 1 stays
// there and does not go to the day before. Home and End move within the row. Other keys go to the
// base class, so that they can reach the parent.
void TCalendarViewer::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        SelectCell(FSelCol - 1, FSelRow);
        break;
    case Qt::Key_Right:
        SelectCell(FSelCol + 1, FSelRow);
        break;
    case Qt::Key_Up:
        SelectCell(FSelCol, FSelRow - 1);
        break;
    case Qt::Key_Down:
        SelectCell(FSelCol, FSelRow + 1);
        break;
    case Qt::Key_Home:
        SelectCell(1, FSelRow);
        break;
    case Qt::Key_End:
        SelectCell(kCalendarCols - 1, FSelRow);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
}

// Each showing selects the present day and hour again, replacing a selection made earlier.
void TCalendarViewer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    GoToNow();
}
