/*
 * Measures and paints the rows of parked devices in either drawing style. Both paths read
 * TParkRowDetails from TParkDevicesModel; the classic style's drawing and measuring are handed to
 * TClassicDrawingStyle, while the other rows are painted here. Heights there come from the row's
 * layout code and the font metrics, not from the texts themselves, so the blocks that paint draws
 * must answer to the same conditions as the flags in that code. MeasureList gives the one height
 * for a list in columns, and sizeHint prefers the height the list already holds.
 */
#include "call_lists/ParkDeviceDelegate.h"

#include "call_lists/AppGraphics.h"
#include "call_lists/ClassicDrawingStyle.h"
#include "call_lists/ParkDevicesModel.h"
#include "core/gui/ColWidthChangeListBox.h"
#include "session/calls/ParkDevices.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// Padding in pixels at the sides of the header's contents and at the left, top and right of the
// body's texts.
constexpr int kParkColumnMargin = 4;

// The detail font: the row's font two points smaller.
QFont ParkDetailFont(const QFont& font) {
    // A font sized in pixels reports a point size of -1 and is returned unchanged; for the others
    // 6 points is the floor.
    QFont detail = font;
    if (detail.pointSizeF() > 0) detail.setPointSizeF(std::max(6.0, detail.pointSizeF() - 1));
    return detail;
}

// Height of the header band. Measuring and painting both take it from here, so that the body
// starts where the measured height expects it.
int ParkRowHeight(const QFontMetrics& item) {
    return item.height() + 8;
}

// Black on a light colour, white on a dark one: the row text stays readable on whatever the list's
// background is (the unavailable colour is dark).
QColor ParkTextOn(const QColor& background) {
    // Weighted brightness from 0 to 255 with the weights in thousandths. The blue 0x1E6FD9 gives
    // (8970 + 65157 + 24738) / 1000 = 98 and takes white text; the grey 0x808080 gives exactly 128
    // and takes black.
    const int brightness =
        (background.red() * 299 + background.green() * 587 + background.blue() * 114) / 1000;
    return brightness < 128 ? QColor(Qt::white) : QColor(Qt::black);
}

// Shared by the painted header and by the picture made for the classic style, so a state has the
// same colour in both; an image value not listed is grey.
QColor ParkStateColour(int32_t image) {
    switch (image) {
    case piInUseByMe:
        return QColor(0x1E, 0x6F, 0xD9);
    case piInUseByOther:
        return QColor(0xE0, 0x8A, 0x00);
    case piFree:
        return QColor(0x2E, 0xA0, 0x43);
    default:
        return QColor(0x80, 0x80, 0x80);
    }
}

} // namespace

// Adds up the blocks the code flags as shown. With a header of 24, an item font of 16, a detail
// font of 14 without leading, the routing tag on and the code "1Park 1151": 24 + 3 = 27, caller 32
// makes 59, call-for 32 makes 91, routing tag 18 makes 109, notes 32 makes 141, and the closing 3
// gives 144. A device without a call gets 24 + 3 + 3 = 30.
int32_t GP_ParkedDeviceTextHeight(const QString& layoutCode, int32_t rowHeight, int32_t itemHeight,
                                  int32_t detailHeight, int32_t detailLeading, bool showRoutingTag) {
    // The caption stands between the first character and the last three and may have any length,
    // so it is cut out: "1Park 1151" becomes "1151". A code of four characters has an empty
    // caption and stays as it is.
    const QString code = layoutCode.size() > 4 ? layoutCode.left(1) + layoutCode.right(3) : layoutCode;
    int32_t h = rowHeight + 3;
    const int32_t line = detailHeight + detailLeading;
    // The size test guards the indexes 1 to 3 below; an empty or shorter code counts as a row
    // without a call.
    if (code.size() >= 4 && code[0] == QLatin1Char('1')) {
        h += itemHeight + detailLeading + detailHeight + 2;
        if (code[1] == QLatin1Char('1')) h += 2 * line + 4;
        if (showRoutingTag) h += line + 4;
        if (code[2] == QLatin1Char('1')) h += line + 4;
        if (code[3] == QLatin1Char('1')) h += 2 * line + 4;
    }
    return h + 3;
}

// Keeps at most two lines, the number the notes box has room for: "a\nb\nc" becomes "a\nb...".
// Notes with a single break or none come back unchanged, and their long lines are left to word
// wrapping.
QString GP_ParkRowNotes(const QString& notes) {
    const int first = notes.indexOf(QLatin1Char('\n'));
    const int second = first >= 0 ? notes.indexOf(QLatin1Char('\n'), first + 1) : -1;
    if (second < 0) return notes;
    return notes.left(second).trimmed() + QStringLiteral("...");
}

namespace {

// The classic style's rows: every row of the list as high as its tallest device needs.
int32_t ClassicParkRowHeight(const QModelIndex& index, bool showRoutingTag) {
    // An invalid index has no model, so an empty list ends here with 22, as does a model of
    // another type.
    const auto* model = dynamic_cast<const TParkDevicesModel*>(index.model());
    int32_t height = 22;
    if (!model) return height;
    std::vector<const TParkRowDetails*> devices;
    for (int row = 0; row < model->rowCount(); ++row)
        devices.push_back(model->DetailsAt(row));
    // The height stays 22 when the style handed to the function is not the classic one.
    G_AppDrawingStyle->Use([&](TCustomDrawingStyle& style) {
        if (auto* classic = dynamic_cast<TClassicDrawingStyle*>(&style))
            height = std::max(classic->MeasureParkedDeviceItem(),
                              classic->MeasureParkedDeviceList(devices, showRoutingTag));
    });
    return height;
}

// A filled circle on a transparent ground, standing in the classic row where a status icon goes.
// The transparent fill has to come first, since a new pixmap's contents are undefined.
QPixmap ParkStatePicture(int32_t image, int32_t size) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ParkStateColour(image));
    painter.drawEllipse(QRectF(2, 2, size - 4, size - 4));
    return picture;
}

// Builds its metrics from the same two fonts that paint uses; a change of either font there has to
// be made here too.
int32_t KeldryParkRowHeight(const QFont& font, const QString& layoutCode, bool showRoutingTag) {
    const QFontMetrics item(font);
    const QFontMetrics detail(ParkDetailFont(font));
    return GP_ParkedDeviceTextHeight(layoutCode, ParkRowHeight(item), item.height(), detail.height(),
                                     detail.leading(), showRoutingTag);
}

} // namespace

// The classic height already covers the whole list, so row 0 stands for all rows; otherwise the
// tallest row is searched for. Without a park devices model the answer is 22.
int32_t TParkDeviceDelegate::MeasureList(const QAbstractItemView& list) const {
    const auto* model = dynamic_cast<const TParkDevicesModel*>(list.model());
    if (!model) return 22;
    if (GP_ClassicStyleCurrent()) return ClassicParkRowHeight(model->index(0), FShowRoutingTag);
    int32_t height = 22;
    for (int row = 0; row < model->rowCount(); ++row)
        if (const TParkRowDetails* details = model->DetailsAt(row))
            height = std::max(height, KeldryParkRowHeight(list.font(), details->LayoutCode, FShowRoutingTag));
    return height;
}

QSize TParkDeviceDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The list stretches every row over its viewport; the hint asks only for the least width a row needs,
    // so that the vertical scroll bar showing does not push the rows under a horizontal one.
    constexpr int kParkRowLeastWidth = 120;
    // In columns every row has the list's one height, the rows standing on the columns' grid.
    if (const auto* list = dynamic_cast<const TColWidthChangeListBox*>(option.widget);
        list && list->MultiColumns() && list->ItemHeight() > 0)
        return {kParkRowLeastWidth, list->ItemHeight()};
    // Walks all rows of the model for every hint, as a classic row's height depends on the tallest
    // device and not on its own index.
    if (GP_ClassicStyleCurrent()) return {kParkRowLeastWidth, ClassicParkRowHeight(index, FShowRoutingTag)};
    // The accessible text role carries the layout code here, not a text to read out. If the model
    // returned anything else for it, the row would be measured wrongly.
    return {kParkRowLeastWidth,
            KeldryParkRowHeight(option.font, index.data(Qt::AccessibleTextRole).toString(), FShowRoutingTag)};
}

// The texts run downwards from a moving y, so the order of the blocks in the body is their order
// on screen. The frame comes last, over the fills.
void TParkDeviceDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const auto* model = dynamic_cast<const TParkDevicesModel*>(index.model());
    const TParkRowDetails* row = model ? model->DetailsAt(index.row()) : nullptr;
    if (!row) return;
    if (GP_ClassicStyleCurrent()) {
        TRowPaint paint;
        paint.Painter = painter;
        paint.Rect = option.rect;
        paint.Selected = option.state & QStyle::State_Selected;
        paint.Focused = paint.Selected && (option.state & QStyle::State_HasFocus);
        paint.RightToLeft = option.direction == Qt::RightToLeft;
        paint.ListColour = option.palette.color(QPalette::Base);
        // In the classic rows the highlight colours need both selection and keyboard focus; a row
        // that is only selected keeps the list's colours and is told apart by Selected alone.
        paint.FillColour =
            paint.Selected && paint.Focused ? option.palette.color(QPalette::Highlight) : paint.ListColour;
        paint.FontColour = paint.Selected && paint.Focused ? option.palette.color(QPalette::HighlightedText)
                                                           : option.palette.color(QPalette::Text);
        paint.WindowText = option.palette.color(QPalette::WindowText);
        paint.ButtonFace = option.palette.color(QPalette::Button);
        G_AppDrawingStyle->Use([&](TCustomDrawingStyle& style) {
            if (auto* classic = dynamic_cast<TClassicDrawingStyle*>(&style)) {
                // Without loaded graphics the state picture falls back to 16 pixels.
                const int32_t icon = G_AppGraphics ? G_AppGraphics->IconSize() : 16;
                classic->DrawParkedDeviceItem(paint, *row, ParkStatePicture(row->StatusImage, icon),
                                              FShowRoutingTag);
            }
        });
        return;
    }
    // The painter is shared with the view's other rows, so pen, brush, font and the antialiasing
    // hint are put back by the restore at the end.
    painter->save();
    const QPalette& palette = option.palette;
    const QColor listColour = palette.color(QPalette::Base);
    const bool selected = option.state & QStyle::State_Selected;
    // An active window is enough for the focused look here, even when the list itself has no
    // keyboard focus.
    const bool focused =
        selected && (option.state & QStyle::State_HasFocus || option.state & QStyle::State_Active);
    // The margin of 3 pixels on each side holds the frame's line and matches the two 3s in
    // GP_ParkedDeviceTextHeight.
    const QRect inner = option.rect.adjusted(3, 3, -3, -3);
    const QFont itemFont = option.font;
    const QFont detailFont = ParkDetailFont(itemFont);
    const QFontMetrics itemMetrics(itemFont);
    const QFontMetrics detailMetrics(detailFont);
    const int rowHeight = ParkRowHeight(itemMetrics);
    const QRect header(inner.left(), inner.top(), inner.width(), rowHeight);

    painter->fillRect(option.rect, listColour);
    // Header.
    QColor headerColour(Qt::lightGray);
    QColor headerText(Qt::black);
    // A row without a call has no body, so its header has to show the selection. With a call the
    // header stays grey, or tinted, and the body shows it.
    if (!row->HasCall && selected) {
        headerColour = focused ? palette.color(QPalette::Highlight) : palette.color(QPalette::Button);
        headerText = focused ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::ButtonText);
    }
    // White goes under the tint so that the result doesn't depend on the list's background: pure
    // red at alpha 150 of 255 always ends as about (255, 105, 105).
    if (row->PriorityColour.isValid()) {
        QColor tint = row->PriorityColour;
        tint.setAlpha(150);
        painter->fillRect(header, Qt::white);
        painter->fillRect(header, tint);
    } else {
        painter->fillRect(header, headerColour);
    }
    const QRect captionRect = header.adjusted(kParkColumnMargin, 0, -kParkColumnMargin, 0);
    // The marks are at most 16 pixels and leave 2 pixels free above and below in a low header.
    const int icon = std::min(header.height() - 4, 16);
    const QRect stateRect(captionRect.left() + 2, header.top() + (header.height() - icon) / 2, icon, icon);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ParkStateColour(row->StatusImage));
    painter->drawEllipse(stateRect.adjusted(2, 2, -2, -2));
    // The notes mark sits one icon width and 4 pixels right of the state mark.
    if (!row->Notes.isEmpty()) {
        const QRect notesRect = stateRect.translated(icon + 4, 0);
        painter->setBrush(QColor(0xF4, 0xD0, 0x3F));
        painter->drawRect(notesRect.adjusted(3, 2, -3, -2));
    }
    painter->setPen(headerText);
    painter->setFont(itemFont);
    // The name is cut to leave room for both marks whether or not there are notes: with a width of
    // 200 and icons of 16, 200 - 32 - 8 = 160 pixels remain.
    painter->drawText(
        captionRect, Qt::AlignRight | Qt::AlignVCenter,
        itemMetrics.elidedText(row->Caption, Qt::ElideRight, captionRect.width() - 2 * icon - 8));

    if (row->HasCall) {
        // QRect::bottom() is the last row of pixels inside, hence the + 1. For a row at 0 with
        // height 100 and a header of 24, the header ends at 26 and the body runs from 27 for 99 -
        // 3 - 26 = 70 pixels to 96, the last row of inner.
        QRect body(inner.left(), header.bottom() + 1, inner.width(),
                   option.rect.bottom() - 3 - header.bottom());
        QColor bodyColour = listColour;
        if (selected)
            bodyColour = focused ? palette.color(QPalette::Highlight) : palette.color(QPalette::Button);
        painter->fillRect(body, bodyColour);
        if (row->QueueColour.isValid()) {
            QLinearGradient band(body.topLeft(), body.bottomLeft());
            band.setColorAt(0, row->QueueColour);
            band.setColorAt(1, row->QueueColour.darker(140));
            painter->fillRect(QRect(body.left(), body.top(), 10, body.height()), band);
            // Moving the left edge keeps the right one, so the texts start beside the band and are
            // cut to the narrower width.
            body.setLeft(body.left() + 10);
        }
        // The highlight comes with its own text colour from the palette; on the button or list
        // colour the text is chosen by brightness.
        const QColor text =
            selected && focused ? palette.color(QPalette::HighlightedText) : ParkTextOn(bodyColour);
        const QRect area = body.adjusted(kParkColumnMargin, kParkColumnMargin, -kParkColumnMargin, 0);
        const int detailLine = detailMetrics.height() + detailMetrics.leading();
        int y = area.top();
        // Draws one text cut to the area's width and moves y below it. Font and pen are set on
        // every call because separator leaves its own pen behind.
        const auto line = [&](const QString& value, const QFont& font, int height) {
            const QFontMetrics metrics(font);
            painter->setFont(font);
            painter->setPen(text);
            painter->drawText(QRect(area.left(), y, area.width(), height), Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(value, Qt::ElideRight, area.width()));
            y += height;
        };
        // A darker line over a lighter one looks engraved. It moves y on by 6 pixels in all.
        const auto separator = [&] {
            y += 2;
            const int left = area.left() + 5, right = area.right() - 5;
            painter->setPen(palette.color(QPalette::Mid));
            painter->drawLine(left, y, right, y);
            painter->setPen(palette.color(QPalette::Light));
            painter->drawLine(left, y + 1, right, y + 1);
            y += 4;
        };
        line(row->CallerName, itemFont, itemMetrics.height());
        line(row->CallerDetails, detailFont, detailLine);
        // Needs both name and extension, exactly as the call-for flag in the layout code does;
        // loosening only one of the two would draw lines the height doesn't count.
        if (!row->CallForName.isEmpty() && !row->CallForExt.isEmpty()) {
            separator();
            QFont bold = detailFont;
            bold.setBold(true);
            line(row->CallForName, bold, detailLine);
            line(row->CallForExt, detailFont, detailLine);
        }
        // Drawn even when the tag is empty, since the height counts this line by the setting
        // alone.
        if (FShowRoutingTag) {
            separator();
            line(row->RoutingTag, detailFont, detailLine);
        }
        if (!row->ParkedBy.isEmpty()) {
            separator();
            QFont bold = detailFont;
            bold.setBold(true);
            line(row->ParkedBy, bold, detailLine);
        }
        // The notes wrap inside a box of two detail lines, the space their flag adds, so they
        // bypass line and set font and pen themselves.
        if (!row->Notes.isEmpty()) {
            separator();
            painter->setFont(detailFont);
            painter->setPen(text);
            const QRect box(area.left(), y, area.width(), 2 * detailLine);
            painter->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                              GP_ParkRowNotes(row->Notes));
        }
    }
    // The rounded frame, in the call's priority colour.
    QPainterPath frame;
    // Half a pixel outwards puts the centre of the 1 pixel line between whole pixels, so its
    // straight sides cover one row of pixels just outside inner and stay sharp.
    frame.addRoundedRect(QRectF(inner).adjusted(-0.5, -0.5, 0.5, 0.5), 5, 5);
    painter->setRenderHint(QPainter::Antialiasing);
    // The brush still holds the colour of the last mark and would fill the frame over the texts.
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(row->PriorityColour.isValid() ? row->PriorityColour : QColor(Qt::black), 1));
    painter->drawPath(frame);
    painter->restore();
}
