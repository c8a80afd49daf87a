#pragma once
// The call history rows of the default drawing style: a rounded box with the call's picture (by how it
// ended and which way it went), its start time (and how often it came), the date under the picture when
// it was not today, and the far party's name, number (on a coloured box) and company. An entry is laid
// out once it is measured: how many lines it takes and which of them it shows.

#include <QColor>
#include <QString>
#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>

class TCallHistory;

// The main picture list's index of the row's picture; -1: none.
int32_t GP_CallHistoryImage(int32_t result, int32_t callType, bool internal);

// Lays the entry out against today's date text (its short form) and gives the row's height: a detail line
// per line plus 12, at least the icon size; 13 a line when that cannot be worked out, 39 for no entry.
int32_t GP_CalcCallHistoryEntryHeight(TCallHistory* entry, const QString& today, int32_t detailLine,
                                      int32_t iconSize);

// Column 1's first line: the start time, with " (n)" when the call came n > 1 times.
QString GP_CallHistoryTimeText(const TCallHistory& entry);

// The number's box: blue for an internal call, red for an inbound one, green otherwise.
QColor GP_CallHistoryNumberColour(const TCallHistory& entry);

class TCallHistoryDelegate final : public QStyledItemDelegate {
public:
    // entry: the history entry a row shows (nullptr: none), as the list's owner keeps them.
    using TEntryOf = std::function<TCallHistory*(const QModelIndex& index)>;
    explicit TCallHistoryDelegate(TEntryOf entry, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The date text of today the rows compare with (the machine's short form by default).
    std::function<QString()> Today;

private:
    TEntryOf FEntry;
};
