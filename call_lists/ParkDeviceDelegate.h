#pragma once
// The park device rows: a header with the device's state, a notes mark and its name, and, while a call is
// parked on it, a body with the caller, whom the call is for, the routing tag, who parked it (a
// colleague) and the held notes, in a rounded frame. In one column each row is as high as its layout code
// needs; a list of several columns gives every row one height, that of the tallest (MeasureList).

#include <QStyledItemDelegate>

class QAbstractItemView;

#include <cstdint>

class TParkDeviceDelegate final : public QStyledItemDelegate {
public:
    explicit TParkDeviceDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The one height of every row of a list laid out in columns: the tallest row's, at least 22 pixels.
    int32_t MeasureList(const QAbstractItemView& list) const;

    // Whether the routing tag line is shown.
    void SetShowRoutingTag(bool value) { FShowRoutingTag = value; }

private:
    bool FShowRoutingTag = true;
};

// The row height of a layout code for the fonts' metrics: rowHeight the header, itemHeight the item
// font's height, detailHeight and detailLeading the detail font's.
int32_t GP_ParkedDeviceTextHeight(const QString& layoutCode, int32_t rowHeight, int32_t itemHeight,
                                  int32_t detailHeight, int32_t detailLeading, bool showRoutingTag);
// Held notes as the row shows them: cut before a second line break, with "..." after the cut.
QString GP_ParkRowNotes(const QString& notes);
