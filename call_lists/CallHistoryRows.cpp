#include "call_lists/CallHistoryRows.h"

#include "call_lists/AppGraphics.h"
#include "core/ExceptionHandling.h"
#include "settings/UserHistoryU.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int kHistoryColumnMargin = 4;
// The inbound rows' background, the branding colour of the console's lists.
const QColor kHistoryInboundBack(0xF5, 0xF5, 0xF5);

QFont HistoryDetailFont(const QFont& font) {
    QFont detail = font;
    if (detail.pointSizeF() > 0) detail.setPointSizeF(std::max(6.0, detail.pointSizeF() - 1));
    return detail;
}

int HistoryIconSize() {
    return G_AppGraphics ? G_AppGraphics->IconSize() : 16;
}

} // namespace

int32_t GP_CallHistoryImage(int32_t result, int32_t callType, bool internal) {
    const bool inbound = callType == 1;
    switch (result) {
    case 0:
        return internal ? 256 : inbound ? 250 : 252;
    case 1:
        return internal ? 257 : inbound ? 253 : 254;
    case 3:
        return internal ? 255 : inbound ? 249 : 251;
    default:
        return -1;
    }
}

int32_t GP_CalcCallHistoryEntryHeight(TCallHistory* entry, const QString& today, int32_t detailLine,
                                      int32_t iconSize) {
    if (!entry) return 39;
    int32_t lines = 1;
    bool worked = GP_CatchLogContinue("TKeldryDrawingStyle.CalcCallHistoryEntryHeight", [&] {
        entry->ShowName = !entry->ContactName.isEmpty();
        entry->ShowCompany = !entry->ContactCompany.isEmpty();
        entry->ShowDate = entry->StartDate != today;
        if (entry->ShowName && entry->ShowCompany)
            lines = 3;
        else if (entry->ShowName || entry->ShowCompany || entry->ShowDate)
            lines = 2;
        entry->LineCount = lines;
    });
    if (!worked || detailLine <= 0) return 13 * lines;
    return std::max(detailLine * lines + 12, iconSize);
}

QString GP_CallHistoryTimeText(const TCallHistory& entry) {
    return entry.Occurrences > 1 ? entry.StartTime + QStringLiteral(" (%1)").arg(entry.Occurrences)
                                 : entry.StartTime;
}

QColor GP_CallHistoryNumberColour(const TCallHistory& entry) {
    if (entry.InternalCall) return Qt::blue;
    return entry.CallType == 1 ? QColor(Qt::red) : QColor(Qt::darkGreen);
}

TCallHistoryDelegate::TCallHistoryDelegate(TEntryOf entry, QObject* parent)
    : QStyledItemDelegate(parent), FEntry(std::move(entry)) {
    Today = [] { return HistoryDateText(GP_HistoryNow()); };
}

QSize TCallHistoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QFontMetrics detail(HistoryDetailFont(option.font));
    TCallHistory* entry = FEntry ? FEntry(index) : nullptr;
    return {option.rect.width() > 0 ? option.rect.width() : 200,
            GP_CalcCallHistoryEntryHeight(entry, Today ? Today() : QString(),
                                          detail.height() + detail.leading(), HistoryIconSize())};
}

void TCallHistoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    TCallHistory* entry = FEntry ? FEntry(index) : nullptr;
    if (!entry) return;
    painter->save();
    const QPalette& palette = option.palette;
    const QColor listColour = palette.color(QPalette::Base);
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = selected && (option.state & QStyle::State_HasFocus);
    const QRect row = option.rect;
    QColor back = entry->CallType == 1 ? kHistoryInboundBack : palette.color(QPalette::Button);
    QColor text = palette.color(QPalette::WindowText);
    if (focused) {
        back = palette.color(QPalette::Highlight);
        text = palette.color(QPalette::HighlightedText);
    }
    painter->fillRect(row, back);

    const QFont itemFont = option.font;
    const QFont detailFont = HistoryDetailFont(itemFont);
    const QFontMetrics itemMetrics(itemFont);
    const QFontMetrics detailMetrics(detailFont);
    const int icon = HistoryIconSize();
    const int detailLine = detailMetrics.height() + detailMetrics.leading();
    const int column1 = row.left() + kHistoryColumnMargin + icon + kHistoryColumnMargin;
    const int column2 =
        column1 + itemMetrics.horizontalAdvance(QStringLiteral("88:88 AM (88)")) + kHistoryColumnMargin;
    const int line1 = row.top() + 6;
    const auto lineTop = [&](int line) { return line1 + (line - 1) * detailLine; };
    const auto draw = [&](int left, int line, int right, const QString& value, const QFont& font) {
        const QFontMetrics metrics(font);
        painter->setFont(font);
        painter->setPen(text);
        const QRect box(left, lineTop(line), std::max(0, right - left), detailLine);
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(value, Qt::ElideRight, box.width()));
        return box;
    };

    const int32_t image = GP_CallHistoryImage(entry->Answered, entry->CallType, entry->InternalCall);
    if (image >= 0 && G_AppGraphics)
        painter->drawPixmap(QRect(row.left() + kHistoryColumnMargin, row.top() + 3, icon, icon),
                            G_AppGraphics->Image(ilMain, image));
    const QString today = Today ? Today() : QString();
    if (entry->StartDate != today)
        draw(row.left() + kHistoryColumnMargin, 2, column2 - 2, entry->StartDate, detailFont);
    draw(column1, 1, column2 - 2, GP_CallHistoryTimeText(*entry), itemFont);

    const int right = row.right() - kHistoryColumnMargin;
    const bool hasName = !entry->ContactName.isEmpty();
    if (hasName) draw(column2, 1, right, entry->ContactName, itemFont);
    // The number on its coloured box, white on it.
    const int numberLine = hasName ? 2 : 1;
    const QString number = entry->ExtNumber;
    if (!number.isEmpty()) {
        const int width = std::min(detailMetrics.horizontalAdvance(number) + 6, std::max(0, right - column2));
        const QRect box(column2, lineTop(numberLine), width, detailLine);
        painter->fillRect(box, GP_CallHistoryNumberColour(*entry));
        painter->setFont(detailFont);
        painter->setPen(Qt::white);
        painter->drawText(box.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          detailMetrics.elidedText(number, Qt::ElideRight, box.width() - 6));
    }
    if (!entry->ContactCompany.isEmpty())
        draw(column2, entry->LineCount >= 3 ? 3 : 2, right, entry->ContactCompany, detailFont);

    // The rounded frame, with the list's colour outside it.
    const QRectF inner = QRectF(row.adjusted(2, 2, -2, -2));
    QPainterPath outside;
    outside.addRect(QRectF(row));
    QPainterPath frame;
    frame.addRoundedRect(inner, 5, 5);
    painter->fillPath(outside.subtracted(frame), listColour);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(palette.color(QPalette::WindowText), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(frame);
    painter->restore();
}
