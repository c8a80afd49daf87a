/*
 * Turns call history entries into self-contained rows, serves them to a Qt view and paints them.
 * The history adds entries through the model, which copies each one and tells the view by a model
 * reset. The delegate takes whole rows from RowAt instead of going through data(). Measuring and
 * painting use the same font, icon size and line rule, so a layout change in one has to be matched
 * in the other. The classic style has a fixed row height and its own two-line arrangement.
 */
#include "call_lists/CallHistoryRows.h"

#include "call_lists/AppGraphics.h"
#include "call_lists/ClassicDrawingStyle.h"
#include "call_lists/DrawingStyle.h"
#include "ct_client/codes/ICDCodes.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

TCallHistoryRow GP_CallHistoryRowOf(const TCallHistory& entry) {
    TCallHistoryRow row;
    row.CallID = entry.IPCID;
    row.Number = entry.ExtNumber;
    row.Name = entry.ContactName;
    row.Company = entry.ContactCompany;
    row.StartTime = entry.StartTime;
    row.StartDate = entry.StartDate;
    row.Occurrences = entry.Occurrences;
    row.CallType = entry.CallType;
    row.Internal = entry.InternalCall;
    row.Answered = entry.Answered;
    row.AccessibleText = GetCallHistoryText(entry);
    return row;
}

bool GP_SameCallHistoryEntry(const TCallHistoryRow& first, const TCallHistoryRow& second) {
    // One known call is enough to decide: a row with CallID 7 never equals a row with 0, even when
    // number, date and time agree. The texts are compared only when both are 0.
    if (first.CallID != 0 || second.CallID != 0) return first.CallID == second.CallID;
    return first.Number == second.Number && first.StartDate == second.StartDate &&
           first.StartTime == second.StartTime;
}

int32_t GP_CallHistoryImage(const TCallHistoryRow& row) {
    const bool inbound = row.CallType == ICDAC_TYPE_INBOUND;
    // Internal takes precedence over direction: Answered 1 gives 257 for an internal call,
    // whatever its CallType, else 253 inbound and 254 otherwise. These are picture identifiers,
    // not list indexes. Any other Answered value, such as 2, gives 0 and paint draws no picture.
    switch (row.Answered) {
    case 0:
        return row.Internal ? 256 : inbound ? 250 : 252;
    case 1:
        return row.Internal ? 257 : inbound ? 253 : 254;
    case 3:
        return row.Internal ? 255 : inbound ? 249 : 251;
    default:
        return 0;
    }
}

int32_t GP_CallHistoryLines(const TCallHistoryRow& row, const QString& today) {
    const bool name = !row.Name.isEmpty();
    const bool company = !row.Company.isEmpty();
    if (name && company) return 3;
    // The condition covers all three tests, as || binds tighter than ?:. An older date needs the
    // second line because paint puts it under the picture.
    return name || company || row.StartDate != today ? 2 : 1;
}

const TCallHistoryRow* TCallHistoryListModel::RowAt(int32_t row) const {
    // The sign is tested before the cast, which would turn -1 into a huge index. The pointer holds
    // only until FRows next changes.
    return row >= 0 && size_t(row) < FRows.size() ? &FRows[size_t(row)] : nullptr;
}

void TCallHistoryListModel::BeginUpdate() {
    // Updates nest and only the outermost pair resets the model, so Clear and AddItem inside an
    // update just move the counter from 1 to 2 and back.
    if (FUpdating++ == 0) beginResetModel();
}

void TCallHistoryListModel::EndUpdate() {
    // An EndUpdate without its BeginUpdate is ignored; a negative counter would keep the next
    // BeginUpdate from starting a reset.
    if (FUpdating > 0 && --FUpdating == 0) endResetModel();
}

void TCallHistoryListModel::Clear() {
    // Outside an update the view hears of it at once.
    BeginUpdate();
    FRows.clear();
    EndUpdate();
}

// The text passed in is not used, since the row builds its own from the entry. Outside an update
// each call is a full reset, which costs the view its selection.
void TCallHistoryListModel::AddItem(const QString&, TCallHistory* entry) {
    if (!entry) return;
    BeginUpdate();
    FRows.push_back(GP_CallHistoryRowOf(*entry));
    EndUpdate();
}

int TCallHistoryListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(FRows.size());
}

QVariant TCallHistoryListModel::data(const QModelIndex& index, int role) const {
    const TCallHistoryRow* row = index.isValid() ? RowAt(index.row()) : nullptr;
    if (!row) return {};
    switch (role) {
    case NumberRole:
        return row->Number;
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return row->AccessibleText;
    case Qt::DisplayRole:
        return row->Name.isEmpty() ? row->Number : row->Name;
    default:
        return {};
    }
}

namespace {

QFont HistoryDetailFont(const QStyleOptionViewItem& option) {
    return G_AppDrawingStyle ? G_AppDrawingStyle->GetDetailFont() : option.font;
}

int32_t HistoryIconSize() {
    return G_AppGraphics ? G_AppGraphics->IconSize() : 16;
}

} // namespace

QSize TCallHistoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (GP_ClassicStyleCurrent()) return {option.rect.width(), TClassicDrawingStyle::kCallHistoryItemHeight};
    const auto* model = dynamic_cast<const TCallHistoryListModel*>(index.model());
    const TCallHistoryRow* row = model ? model->RowAt(index.row()) : nullptr;
    if (!row) return {option.rect.width(), 39};
    const QFontMetrics metrics(HistoryDetailFont(option));
    const int32_t lines = GP_CallHistoryLines(*row, HistoryDateText(GP_HistoryNow()));
    // The 12 pixels are the 6 that paint leaves above the first line, and as many below. With a
    // line of 13, one text line gives 25, which a 32 pixel icon raises to 32; three lines give 51.
    const int32_t height = (metrics.height() + metrics.leading()) * lines + 12;
    return {option.rect.width(), std::max(height, HistoryIconSize())};
}

void TCallHistoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // The cast fails for any other model, a proxy included, and the row is then left unpainted.
    const auto* model = dynamic_cast<const TCallHistoryListModel*>(index.model());
    const TCallHistoryRow* row = model ? model->RowAt(index.row()) : nullptr;
    if (!row) return;
    painter->save();
    const QRect rect = option.rect;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // A selected row in a list without the focus keeps its ordinary colours.
    const bool focused = option.widget && option.widget->hasFocus();
    QColor background;
    QColor text = option.palette.color(QPalette::WindowText);
    if (selected && focused) {
        background = option.palette.color(QPalette::Highlight);
        text = option.palette.color(QPalette::HighlightedText);
    } else if (row->CallType == ICDAC_TYPE_INBOUND) {
        background = QColor(0xF5, 0xF5, 0xF5);
    } else {
        background = option.palette.color(QPalette::Button);
    }
    const QColor listColour = option.palette.color(QPalette::Base);
    // The classic style's rows are flat and two lines high: the company follows the number.
    const bool classic = GP_ClassicStyleCurrent();
    if (classic) {
        painter->fillRect(rect, selected && focused ? background : listColour);
    } else {
        painter->fillRect(rect, listColour);
        // The row's rounded frame, the list colour outside it.
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect.adjusted(2, 2, -2, -2)), 5, 5);
        painter->fillPath(frame, background);
        painter->setPen(option.palette.color(QPalette::WindowText));
        painter->drawPath(frame);
    }

    const QFont font = HistoryDetailFont(option);
    painter->setFont(font);
    const QFontMetrics metrics(font);
    const int32_t line = metrics.height() + metrics.leading();
    const int32_t icon = HistoryIconSize();
    const int32_t iconLeft = rect.left() + kColumnMargin;
    const int32_t column1 = iconLeft + icon + kColumnMargin;
    const int32_t column2 =
        column1 + metrics.horizontalAdvance(QStringLiteral("88:88 AM (88)")) + kColumnMargin;
    // Classic rows centre two lines: a height of 40 with lines of 13 starts the text 7 down. The
    // lower bound keeps a large font from starting above the row.
    const int32_t top = classic ? rect.top() + std::max(0, (rect.height() - 2 * line) / 2) : rect.top() + 6;
    const QString today = HistoryDateText(GP_HistoryNow());
    const bool threeLines = !classic && GP_CallHistoryLines(*row, today) == 3;

    if (const int32_t image = GP_CallHistoryImage(*row); image != 0 && G_AppGraphics) {
        const QPixmap picture = G_AppGraphics->ImageOf(ilMain, image);
        if (!picture.isNull()) painter->drawPixmap(QRect(iconLeft, rect.top() + 3, icon, icon), picture);
    }
    // Draws one elided line of text between two edges; lineIndex counts from 0 at top. Empty text
    // or a column without width draws nothing, so callers need not check.
    const auto textAt = [&](int32_t left, int32_t lineIndex, int32_t right, const QString& value) {
        if (value.isEmpty() || left >= right) return;
        const QRect cell(left, top + lineIndex * line, right - left, line);
        painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          metrics.elidedText(value, Qt::ElideRight, cell.width()));
    };
    painter->setPen(text);
    const int32_t right = rect.right() - kColumnMargin;
    if (row->StartDate != today) textAt(iconLeft, 1, column2, row->StartDate);
    QString time = row->StartTime;
    if (row->Occurrences > 1) time += QStringLiteral(" (%1)").arg(row->Occurrences);
    textAt(column1, 0, column2, time);
    // A name takes the first line and moves the number to the second; without one the number stays
    // on the first.
    int32_t numberLine = 0;
    if (!row->Name.isEmpty()) {
        textAt(column2, 0, right, row->Name);
        numberLine = 1;
    }
    int32_t numberRight = column2;
    if (!row->Number.isEmpty()) {
        // The number on a box in the call's colour, white text.
        const QColor box = row->Internal                         ? QColor(Qt::blue)
                           : row->CallType == ICDAC_TYPE_INBOUND ? QColor(Qt::red)
                                                                 : QColor(0, 0x80, 0);
        // Two pixels of padding on each side, cut to the room left: a 60 pixel number gets a box
        // of 64, or of 50 with its text elided to 48 when only 50 remain. The width turns negative
        // when the second column starts beyond the right edge, hence the clamp below.
        const int32_t width = std::min(metrics.horizontalAdvance(row->Number) + 4, right - column2);
        const QRect cell(column2, top + numberLine * line, std::max(width, 0), line);
        painter->fillRect(cell, box);
        painter->setPen(Qt::white);
        painter->drawText(cell.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          metrics.elidedText(row->Number, Qt::ElideRight, std::max(cell.width() - 2, 0)));
        painter->setPen(text);
        // QRect::right() is the last pixel inside the box, so 1 is added to step past it.
        numberRight = cell.right() + 1 + kColumnMargin;
    }
    if (classic && numberLine == 1 && !row->Number.isEmpty())
        textAt(numberRight, 1, right, row->Company);
    else if (!row->Company.isEmpty())
        textAt(column2, threeLines ? 2 : 1, right, row->Company);
    painter->restore();
}
