/*
 * Measures and paints the rows for active calls, queued calls, queues, call progress, the
 * directory and parked devices. The measuring functions set a row's height from a line count and
 * some padding, and the matching drawing functions divide that height by the same count, so the
 * two must change together. Drawing saves the painter, picks a brush and a text colour, fills the
 * row, lays the rest over that fill and restores the painter. Positions are worked out as if the
 * list read left to right, and a small canvas class mirrors them on their way to the painter, so a
 * rectangle must be mirrored once and no more.
 */
#include "call_lists/ClassicDrawingStyle.h"

#include "call_lists/AppGraphics.h"
#include "call_lists/KeldryDrawingStyle.h"
#include "call_lists/ParkDevicesModel.h"
#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "core/gui/QtColors.h"
#include "session/calls/CustomCallObject.h"
#include "session/calls/QueueCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"
#include "session/calls/XMLMsgPage.h"
#include "session/model/QCallColour.h"

#include <QPainter>

#include <algorithm>

namespace {

// The row's rectangles mirrored inside it in a right-to-left list, so the row mirrors as a whole while its
// texts read in their own direction.
class TClassicRowCanvas {
public:
    // Holds references to the row and its painter, so the row must outlive the canvas, and
    // row.Painter must not be null because it is dereferenced here.
    TClassicRowCanvas(const TRowPaint& row) : FRow(row), FPainter(*row.Painter) {}

    // Swaps the distances to the two row edges and keeps the size. In a row spanning x 0 to 99, a
    // box from 10 to 29 gets left = 0 + 99 - 29 = 70 and ends at 89, again 10 pixels from an edge.
    // Mapping a box twice would put it back where it started.
    QRect Map(const QRect& r) const {
        if (!FRow.RightToLeft) return r;
        const int32_t left = FRow.Rect.left() + FRow.Rect.right() - r.right();
        return QRect(left, r.top(), r.width(), r.height());
    }
    // Flips the horizontal part alone; vertical flags pass through. Flags with no horizontal part
    // count as left aligned and so become right aligned.
    Qt::Alignment Align(Qt::Alignment logical) const {
        if (!FRow.RightToLeft) return logical;
        Qt::Alignment flipped = logical & ~Qt::AlignHorizontal_Mask;
        if (logical & Qt::AlignRight)
            flipped |= Qt::AlignLeft;
        else if (logical & Qt::AlignHCenter)
            flipped |= Qt::AlignHCenter;
        else
            flipped |= Qt::AlignRight;
        return flipped;
    }

    // One line cut with an ellipsis, vertically centred in r.
    void Text(const QRect& r, const QString& text, const QColor& colour,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        // Narrow columns and long labels can leave no width, or a negative one, so callers may
        // pass such boxes without checking first.
        if (text.isEmpty() || r.width() <= 0) return;
        // Measures with the font the painter holds now, so a caller must set its font before it
        // draws text.
        const QFontMetrics metrics(FPainter.font());
        const QString shown = metrics.horizontalAdvance(text) <= r.width()
                                  ? text
                                  : metrics.elidedText(text, Qt::ElideRight, r.width());
        FPainter.setPen(colour);
        FPainter.drawText(Map(r), int(Align(align) | Qt::TextSingleLine), shown);
    }

    // The picture is scaled to r, which keeps its size when mirrored; the image itself is not
    // flipped. Opacity ends at 1.0 whatever it was before, so an opacity set by a caller does not
    // survive this call.
    void Picture(const QRect& r, const QPixmap& picture, bool greyed = false) {
        if (picture.isNull()) return;
        if (greyed) FPainter.setOpacity(0.45);
        FPainter.drawPixmap(Map(r), picture);
        FPainter.setOpacity(1.0);
    }

    void Fill(const QRect& r, const QColor& colour) { FPainter.fillRect(Map(r), colour); }

    QPainter& Painter() { return FPainter; }
    const TRowPaint& Row() const { return FRow; }

private:
    const TRowPaint& FRow;
    QPainter& FPainter;
};

// The row's brush and text colour: a row selected without the list's focus takes the button face and the
// window text, any other the colours the list chose for its state.
struct TClassicRowColours {
    QColor Brush, Text;
};

// The focus test comes first, so an unfocused selection ignores FillColour even when the list
// supplied one. In the other case an invalid FillColour means the row has no colour of its own,
// and the list's background takes its place.
TClassicRowColours ClassicRowColours(const TRowPaint& row) {
    if (row.Selected && !row.Focused) return {row.ButtonFace, row.WindowText};
    return {row.FillColour.isValid() ? row.FillColour : row.ListColour, row.FontColour};
}

// The priority bracket round the row; returns the text area that is left inside it.
QRect ClassicBracket(TClassicRowCanvas& canvas, const QRect& area, TColor priority) {
    // Without a plain priority colour nothing is painted and the whole area stays available for
    // text.
    if (!IsPlainColor(priority)) return area;
    const QColor colour = TColorToQColor(priority);
    using S = TClassicDrawingStyle;
    canvas.Fill(QRect(area.left(), area.top(), area.width(), S::kBracketBar), colour);
    // QRect::bottom() and right() name the last pixel inside, hence the + 1. With rows of pixels 0
    // to 49 the lower bar starts at 49 - 3 + 1 = 47 and covers 47 to 49.
    canvas.Fill(QRect(area.left(), area.bottom() - S::kBracketBar + 1, area.width(), S::kBracketBar), colour);
    canvas.Fill(QRect(area.right() - S::kBracketEdge + 1, area.top(), S::kBracketEdge, area.height()),
                colour);
    // The leading side has no bar, so its edge stays put and the text column does not move when a
    // call has a priority. An area of 200 by 50 pixels leaves 185 by 44.
    return area.adjusted(0, S::kBracketBar, -S::kBracketEdge, -S::kBracketBar);
}

// clNone stands for a call whose queue has no colour; ClassicBand then has no plain colour to
// paint.
TColor ClassicQueueColour(const TCustomCallObject& call) {
    return call.QueueColour ? TColor(call.QueueColour->Colour()) : clNone;
}

// The queue colour as a flat band at the row's leading edge, inset from the top and the bottom.
void ClassicBand(TClassicRowCanvas& canvas, const QRect& row, int32_t bandWidth, TColor colour, int32_t top,
                 int32_t bottom) {
    // A width of 0 comes from GetColourBandWidth while no queue has a colour.
    if (bandWidth <= 0 || !IsPlainColor(colour)) return;
    canvas.Fill(QRect(row.left(), row.top() + top, bandWidth, row.height() - top - bottom),
                TColorToQColor(colour));
}

// A line of parts joined by blanks with the caller's number on a chip of the call's display colour. The
// chip is drawn first and kept out of the clip, then the whole line over the rest with an ellipsis. In a
// right-to-left list the parts are segments from the leading edge, each with its own colours, cut with
// "..." at the bound.
void ClassicComposedLine(TClassicRowCanvas& canvas, const QRect& r, const QStringList& before,
                         const QString& number, const QStringList& after, TColor chip, const QColor& text) {
    QPainter& painter = canvas.Painter();
    const QFontMetrics metrics(painter.font());
    QStringList parts;
    // Empty parts are dropped before joining, so a call without a name or company leaves no double
    // blank.
    for (const QString& part : before)
        if (!part.isEmpty()) parts << part;
    const QString lead = parts.join(QLatin1Char(' '));
    QStringList tail;
    for (const QString& part : after)
        if (!part.isEmpty()) tail << part;
    const QString trailing = tail.join(QLatin1Char(' '));
    const QColor chipText = TKeldryDrawingStyle::ChipTextColour(chip, text);
    // The chip needs both a number and a plain colour. Without it the number is drawn as ordinary
    // text within the line.
    const bool hasChip = !number.isEmpty() && IsPlainColor(chip);
    const int32_t ellipsis = metrics.horizontalAdvance(QStringLiteral("..."));

    if (canvas.Row().RightToLeft) {
        std::vector<TClassicDrawingStyle::TTextDetails> segments;
        // Empty segments are left out, so the last entry in the list is the last one with text,
        // which the bound check below relies on.
        auto add = [&](const QString& value, TColor brush, TColor font) {
            if (!value.isEmpty()) segments.push_back({brush, font, value});
        };
        // The separating blanks belong to the neighbouring segments, not to the number, so the
        // chip's colour covers the digits alone.
        add(lead.isEmpty() ? QString() : lead + QLatin1Char(' '), clNone, clNone);
        add(number, hasChip ? chip : clNone, clNone);
        add(trailing.isEmpty() ? QString() : QLatin1Char(' ') + trailing, clNone, clNone);
        painter.save();
        int32_t x = r.left();
        for (size_t i = 0; i < segments.size(); ++i) {
            const auto& segment = segments[i];
            const int32_t width = metrics.horizontalAdvance(segment.SegmentText);
            const bool last = i + 1 == segments.size();
            // A segment passes the bound when it runs over it, or when it ends exactly on it with
            // more to follow, since the "..." then still needs room. With a bound of 100, an
            // ellipsis of 12 and a 40 pixel segment at x = 60, a last segment is drawn whole,
            // while an earlier one gets 100 - 12 - 60 = 28 pixels.
            const bool passes = x + width > r.right() + 1 || (x + width == r.right() + 1 && !last);
            const int32_t room = passes ? std::max(0, r.right() + 1 - ellipsis - x) : width;
            const QRect box(x, r.top(), room, r.height());
            const QString shown =
                passes ? metrics.elidedText(segment.SegmentText, Qt::ElideNone, room) : segment.SegmentText;
            // The fill goes down before the segment's text, which would otherwise be covered.
            if (IsPlainColor(segment.BrushColour)) canvas.Fill(box, TColorToQColor(segment.BrushColour));
            painter.setPen(IsPlainColor(segment.BrushColour) ? chipText : text);
            // The segment reads from its own leading edge: in this list, the right of its box.
            painter.drawText(canvas.Map(box), int(Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine),
                             shown);
            // x runs on from the leading edge in unmirrored coordinates; canvas.Map turns each box
            // into its place from the right.
            x += room;
            if (passes) {
                // The "..." takes the plain text colour, because it stands outside the chip even
                // when the number was the segment cut short. Nothing after it is drawn.
                painter.setPen(text);
                painter.drawText(canvas.Map(QRect(x, r.top(), ellipsis, r.height())),
                                 int(Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine),
                                 QStringLiteral("..."));
                break;
            }
        }
        painter.restore();
        return;
    }

    QString line = lead;
    // Keeps the blank after the lead, so its measured width is exactly where the number starts in
    // the full line.
    const QString prefix = lead.isEmpty() ? QString() : lead + QLatin1Char(' ');
    if (!number.isEmpty()) line = prefix + number;
    if (!trailing.isEmpty()) line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + trailing;
    painter.save();
    if (hasChip) {
        // This branch runs in left-to-right lists alone, so its boxes go to the painter without
        // being mapped.
        QRect box(r.left() + metrics.horizontalAdvance(prefix), r.top(), metrics.horizontalAdvance(number),
                  r.height());
        // When text follows, or the number runs over the edge, the chip stops short so that the
        // line's own ellipsis can show beside it. With r from 0 to 99, an ellipsis of 12 and a
        // chip from 80 to 119, the right edge becomes min(119, 99 - 12) = 87. A chip that starts
        // beyond that limit has no width left and is skipped.
        if (!trailing.isEmpty() || box.right() > r.right())
            box.setRight(std::min(box.right(), r.right() - ellipsis));
        if (box.width() > 0) {
            painter.fillRect(box, TColorToQColor(chip));
            painter.setPen(chipText);
            painter.drawText(box, int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine),
                             metrics.elidedText(number, Qt::ElideRight, box.width()));
            // Taking the chip out of the clip keeps the full line, which contains the number too,
            // from being painted over it in the wrong colour. IntersectClip keeps the limits the
            // caller set, and restore() below lifts this one.
            painter.setClipRegion(QRegion(r).subtracted(QRegion(box)), Qt::IntersectClip);
        }
    }
    painter.setPen(text);
    // The number stays in this string although the chip already shows it, because it holds the
    // space that puts the trailing text in the right position.
    painter.drawText(r, int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine),
                     metrics.elidedText(line, Qt::ElideRight, r.width()));
    painter.restore();
}

QString ClassicCallType(const TCustomCallObject& call) {
    return call.IsInternal() ? strCO_INTERNAL : strCO_EXTERNAL;
}

// A TextColumnLeft of 0 or more is an offset from the row's left edge and wins over the icon
// column; a negative one means none was given. With the row at 5, an offset of 40 puts the text at
// 45.
int32_t ClassicTextColumn(const TRowPaint& row, int32_t iconColumn) {
    return row.TextColumnLeft >= 0 ? row.Rect.left() + row.TextColumnLeft : row.Rect.left() + iconColumn;
}

} // namespace

// The address of the Create function serves as the style's identity, so no type check on the
// object is needed. With no style set the answer is false.
bool GP_ClassicStyleCurrent() {
    return G_AppDrawingStyle && G_AppDrawingStyle->GetDrawStyleClass() == &TClassicDrawingStyle::Create;
}

// The two inherited members are zeroed before RefreshMetrics runs, so the first refresh already
// finds them set. Called from a constructor, RefreshMetrics resolves to this class's version.
TClassicDrawingStyle::TClassicDrawingStyle(const QFont& mainFont, int32_t iconSize) {
    FVerticalMargin = 0;
    FIconColumnExtra = 0;
    RefreshMetrics(mainFont, iconSize);
}

std::unique_ptr<TCustomDrawingStyle> TClassicDrawingStyle::Create(const QFont& mainFont, int32_t iconSize) {
    return std::make_unique<TClassicDrawingStyle>(mainFont, iconSize);
}

// FIconSize feeds GetIconColumnWidth and the parked device rows. The call and directory rows take
// their icon size from the options passed with them, so a change of size has to reach both places.
void TClassicDrawingStyle::RefreshMetrics(const QFont& mainFont, int32_t iconSize) {
    TCustomDrawingStyle::RefreshMetrics(mainFont, iconSize);
    FIconSize = iconSize;
}

int32_t TClassicDrawingStyle::GetColourBandWidth() const {
    // Returning 0 does more than hide the band: the icons and text that are offset by this width
    // move up to the row's edge.
    return TQCallColour::SetColourCount() > 0 ? kBandWidth : 0;
}

int32_t TClassicDrawingStyle::GetIconColumnWidth() const {
    return FIconSize + 2 * kColumnMargin + GetColourBandWidth();
}

// DrawActiveCallItem divides by the same 4 or 5. A proposed height of 16 without the routing tag
// gives 4 * 16 + 6 = 70, and the drawing gets back (70 - 6) / 4 = 16. It writes on one line fewer
// than the count, which leaves a spare line at the bottom.
int32_t TClassicDrawingStyle::MeasureActiveCallItem(int32_t proposed, const TRowOptions& options) {
    return proposed * (options.ShowCallRoutingTag ? 5 : 4) + 2 * kLinePadding;
}

// Three or four equal lines, one fewer than for an active call, as the revert reason shares a line
// with the call type here. A proposed height of 16 gives 54 without the routing tag.
int32_t TClassicDrawingStyle::MeasureQueuedCallItem(int32_t proposed, const TRowOptions& options) {
    return proposed * (options.ShowCallRoutingTag ? 4 : 3) + 2 * kLinePadding;
}

// The first row of a list that shows all queues together has one statistics line, other rows have
// three. The 6 is made of 2 pixels above, 2 below and 2 between title and statistics. With h = 15
// an ordinary row takes 45 + max(30, 32) + 6 = 83. DrawQueueItem picks the one-line case by the
// queue's name, so the all-queues entry has to be row 0.
int32_t TClassicDrawingStyle::MeasureQueueItem(int32_t index, int32_t, const TRowOptions& options) {
    const int32_t h = QFontMetrics(FDetailFont).boundingRect(QStringLiteral("gM")).height();
    int32_t statistics = 0;
    if (options.ViewQueuesStats) statistics = index == 0 && options.ViewAllQueues ? h : 3 * h;
    return statistics + std::max(2 * h, kQueueImageSize) + 6;
}

// A routing tag and a page reply both go on the third line, in different columns, so having both
// adds no fourth. A line is at least as high as an icon: 14 proposed with icons of 16 gives 2 * 16
// + 6 = 38.
int32_t TClassicDrawingStyle::MeasureCallProgressItem(int32_t proposed, const TRowOptions& options) {
    const int32_t lines = options.ShowCallRoutingTag || options.DisplayPageMessageReplies ? 3 : 2;
    return std::max(proposed, options.IconSize) * lines + 2 * kLinePadding;
}

// The larger of the two keeps an icon, which is centred vertically, from reaching outside the row.
int32_t TClassicDrawingStyle::MeasureDirectoryItem(const TDirectoryRowOptions& options) {
    return std::max(QFontMetrics(FDetailFont).height(), options.IconSize);
}

int32_t TClassicDrawingStyle::CalcAutoColumnWidth(TCustomCallObject* call, int32_t columnType,
                                                  const TRowOptions& options,
                                                  const QVector<QPair<int32_t, int32_t>>& columns) {
    // The default style's rules, every text measured in the list's own font (the main window's) and
    // nothing added for an icon column.
    if (!call) return 0;
    const QFontMetrics font(FDetailFont);
    return GP_CallProgressTextWidth(*call, columnType, options, columns, font, font);
}

void TClassicDrawingStyle::DrawActiveCallItem(const TRowPaint& row, TCustomCallObject* call) {
    if (!call) return;
    QPainter& painter = *row.Painter;
    painter.save();
    TClassicRowCanvas canvas(row);
    const TClassicRowColours colours = ClassicRowColours(row);
    painter.setFont(FDetailFont);
    // The fill covers the whole row, so it has to come before everything else. The bracket follows
    // the band and paints over the band's ends where the two meet.
    canvas.Fill(row.Rect, colours.Brush);
    const int32_t band = GetColourBandWidth();
    ClassicBand(canvas, row.Rect, band, ClassicQueueColour(*call), 1, 2);
    const QRect area = ClassicBracket(canvas, row.Rect, call->PriorityColour());

    const int32_t icon = row.Options.IconSize;
    // Reckoned from the full row, not from the area inside the bracket, so lines keep their height
    // when a call has a priority; they merely start lower.
    const int32_t lineHeight =
        (row.Rect.height() - 2 * kLinePadding) / (row.Options.ShowCallRoutingTag ? 5 : 4);
    const int32_t top = area.top() + kLinePadding;
    // The icons stacked from the first line down, only those the call has taking a place.
    int32_t y = top + (icon < lineHeight ? (lineHeight - icon) / 2 : 0);
    QPixmap pictures[3] = {GP_CallIndicatorPicture(call->GetNotesImage()),
                           GP_CallIndicatorPicture(call->GetPageImage()), QPixmap()};
    // Page and serial call share one place, and the page picture wins.
    if (pictures[1].isNull()) pictures[1] = GP_CallIndicatorPicture(call->GetSerialCallImage());
    // Held by the operator comes before recording: a call that is both shows the held picture
    // alone.
    if (call->IsHeldByOperator())
        pictures[2] = GP_MainPicture(179);
    else if (call->Recording)
        pictures[2] = GP_MainPicture(180);
    for (const QPixmap& picture : pictures) {
        // Skipping without moving y closes the gap, so a call with just a recording picture shows
        // it at the top.
        if (picture.isNull()) continue;
        canvas.Picture(QRect(row.Rect.left() + band, y, icon, icon), picture);
        y += icon + 1;
    }

    const int32_t left = ClassicTextColumn(row, icon + kColumnMargin + band);
    // Ends where the bracket's trailing edge begins, so an ellipsis appears before the bracket and
    // not under it.
    const int32_t width = area.right() + 1 - left;
    auto line = [&](int32_t k) { return QRect(left, top + k * lineHeight, width, lineHeight); };
    // Set after the icons are drawn, so it limits the texts alone. Intersecting keeps the clip the
    // list had already set.
    painter.setClipRect(canvas.Map(area), Qt::IntersectClip);
    if (row.Options.ShowRevertedReason) canvas.Text(line(0), call->RevertReason, colours.Text);
    canvas.Text(line(1), call->StatusText, colours.Text);
    ClassicComposedLine(canvas, line(2), {ClassicCallType(*call), call->NameText}, call->NumberText,
                        {call->CompanyText}, call->GetDisplayColour(), colours.Text);
    if (row.Options.ShowCallRoutingTag) canvas.Text(line(3), call->RoutingTag(), colours.Text);
    painter.restore();
}

void TClassicDrawingStyle::DrawQueuedCallItem(const TRowPaint& row, TCustomQueueCall* call) {
    if (!call) return;
    QPainter& painter = *row.Painter;
    painter.save();
    TClassicRowCanvas canvas(row);
    const TClassicRowColours colours = ClassicRowColours(row);
    painter.setFont(FDetailFont);
    canvas.Fill(row.Rect, colours.Brush);
    // Band and bracket sit one pixel inside the row, so the fill shows as a thin border round
    // them.
    const QRect inner = row.Rect.adjusted(1, 1, -1, -1);
    const int32_t band = GetColourBandWidth();
    ClassicBand(canvas, inner, band, ClassicQueueColour(*call), 1, 1);
    const QRect area = ClassicBracket(canvas, inner, call->PriorityColour());

    const int32_t icon = row.Options.IconSize;
    // The height comes from the full row, as in MeasureQueuedCallItem, and not from the inset one,
    // which is two pixels lower.
    const int32_t lineHeight =
        (row.Rect.height() - 2 * kLinePadding) / (row.Options.ShowCallRoutingTag ? 4 : 3);
    const int32_t top = area.top() + kLinePadding;
    canvas.Picture(QRect(inner.left() + band, top, icon, icon),
                   GP_CallIndicatorPicture(call->GetGraphicImageIndex()));
    if (call->QueueLocation == 11)
        canvas.Picture(QRect(inner.left() + band, top + icon + 1, icon, icon), GP_MainPicture(178));

    const int32_t left = ClassicTextColumn(row, icon + kColumnMargin + band);
    const int32_t width = area.right() + 1 - left;
    // Lines 1 to 3 of the row, from its top.
    auto line = [&](int32_t k) { return QRect(left, top + (k - 1) * lineHeight, width, lineHeight); };
    painter.setClipRect(canvas.Map(area), Qt::IntersectClip);
    QString type = ClassicCallType(*call);
    // Yields the call type, a blank and the reason on one line. An empty reason is tested for so
    // that the type does not end in a stray blank.
    if (row.Options.ShowRevertedReason && !call->RevertReason.isEmpty()) type += ' ' + call->RevertReason;
    canvas.Text(line(1), type, colours.Text);
    QString wait;
    call->GetWaitTimeText(wait);
    QStringList after{call->CompanyText};
    // The composed line adds one blank of its own in front of this part, so the wait time stands
    // three blanks after a company name, or two after the number when there is no company.
    if (!wait.isEmpty())
        after << (call->CompanyText.isEmpty() ? QStringLiteral(" ") : QStringLiteral("  ")) + wait;
    ClassicComposedLine(canvas, line(2), {call->NameText}, call->NumberText, after, call->GetDisplayColour(),
                        colours.Text);
    if (row.Options.ShowCallRoutingTag) canvas.Text(line(3), call->RoutingTag(), colours.Text);
    painter.restore();
}

void TClassicDrawingStyle::DrawQueueItem(const TRowPaint& row, TQueueObject* queue) {
    if (!queue) return;
    QPainter& painter = *row.Painter;
    painter.save();
    TClassicRowCanvas canvas(row);
    const TClassicRowColours colours = ClassicRowColours(row);
    painter.setFont(FDetailFont);
    canvas.Fill(row.Rect, colours.Brush);
    const int32_t band = GetColourBandWidth();
    // A queue without a colour passes clNone, and the band is left out while its width stays
    // reserved, which keeps the titles of all rows aligned.
    ClassicBand(canvas, row.Rect, band, queue->Colour ? TColor(queue->Colour->Colour()) : clNone, 1, 1);
    const QRect r = row.Rect.adjusted(2, 2, -2, -2);
    const QFontMetrics metrics(FDetailFont);
    // Must be measured from the same sample text as in MeasureQueueItem, or the statistics lines
    // would not fit the height given to the row.
    const int32_t h = metrics.boundingRect(QStringLiteral("gM")).height();
    const QPixmap picture =
        G_AppGraphics ? G_AppGraphics->Image(ilQueue, queue->GetStatusImageIndex()) : QPixmap();
    // A picture higher than 32 pixels is shrunk to 32 and a lower one keeps its height. With no
    // picture the full 32 are still reserved, so the title stays in its column.
    const int32_t imageSize =
        picture.isNull() ? kQueueImageSize : std::min(kQueueImageSize, picture.height());
    const int32_t titleHeight = std::max(2 * h, imageSize);
    const QRect titleBlock(r.left() + band, r.top(), r.width() - band, titleHeight);

    // The picture: in the title block with the statistics under it, else in the middle of the row.
    const QRect centreOf =
        row.Options.ViewQueuesStats ? titleBlock : QRect(titleBlock.left(), r.top(), 0, r.height());
    // Without statistics the picture is centred in the whole row: 32 pixels in a height of 50
    // start 9 down. Otherwise it is centred in the title block, which matters once two text lines
    // are higher than it: with h = 20 the block is 40 and the picture starts 4 down. A picture
    // that fills the block starts at its top.
    const int32_t imageTop = imageSize < centreOf.height() && !row.Options.ViewQueuesStats
                                 ? centreOf.top() + (centreOf.height() - imageSize) / 2
                             : imageSize < titleHeight ? titleBlock.top() + (titleHeight - imageSize) / 2
                                                       : titleBlock.top();
    // Greying depends on the state text matching this literal exactly.
    canvas.Picture(QRect(titleBlock.left(), imageTop, imageSize, imageSize), picture,
                   queue->StateText == QLatin1String("Logged Out"));

    // The name and, while calls wait, their count under it, centred beside the picture.
    QString title = queue->Name;
    if (queue->QueueCalls.Count() > 0) title += QStringLiteral("\n(%1)").arg(queue->QueueCalls.Count());
    const int32_t titleLeft = titleBlock.left() + imageSize + 2;
    // In a very narrow row the picture can use up the width; clamping to 0 keeps the measuring
    // below from getting a negative box.
    const int32_t room = std::max(0, r.right() + 1 - titleLeft);
    QStringList shownLines;
    // Name and count are shortened separately, so a long name loses its end while the count under
    // it stays readable.
    for (const QString& part : title.split(QLatin1Char('\n')))
        shownLines << metrics.elidedText(part, Qt::ElideRight, room);
    const QString shown = shownLines.join(QLatin1Char('\n'));
    // Measures the shortened text, so the block can be centred by its real size: 60 pixels in a
    // room of 100 start 20 after titleLeft.
    const QRect measured = metrics.boundingRect(QRect(0, 0, room, titleHeight), Qt::AlignHCenter, shown);
    const int32_t titleWidth = std::min(room, measured.width());
    const QRect titleRect(titleLeft + (room - titleWidth) / 2,
                          titleBlock.top() + (titleHeight - measured.height()) / 2, titleWidth,
                          measured.height());
    painter.setPen(colours.Text);
    // Qt::TextSingleLine is left out on purpose of the layout: with it the line break before the
    // count would not take effect.
    painter.drawText(canvas.Map(titleRect), int(Qt::AlignHCenter | Qt::AlignVCenter), shown);

    if (row.Options.ViewQueuesStats) {
        // The 2 is the gap counted in MeasureQueueItem's 6.
        int32_t y = titleBlock.bottom() + 1 + 2;
        const int32_t statsLeft = r.left() + band + 2;
        // The label is served first and the value is right aligned in what remains, or dropped if
        // nothing does. y is captured by reference and moves on in either case, so the order of
        // the calls below is the order on screen.
        auto statistic = [&](const QString& label, int32_t value) {
            const QRect lineRect(statsLeft, y, r.right() + 1 - statsLeft, h);
            const int32_t labelWidth = std::min(lineRect.width(), metrics.horizontalAdvance(label));
            canvas.Text(QRect(lineRect.left(), y, labelWidth, h), label, colours.Text);
            const QRect rest(lineRect.left() + labelWidth, y, lineRect.width() - labelWidth, h);
            if (rest.width() > 0)
                canvas.Text(rest, QString::number(value), colours.Text, Qt::AlignRight | Qt::AlignVCenter);
            y += h;
        };
        statistic(strCALLS_ABANDONED_TEXT, queue->CallsAbandoned);
        // The all-queues entry stops after one line, which is all the height MeasureQueueItem
        // gives it.
        if (queue->Name != strALL_QUEUES_TEXT) {
            statistic(strLOGGED_IN_OPERATORS_TEXT, queue->LoggedInOperators);
            statistic(strAVAILABLE_OPERATORS_TEXT, queue->AvailableOperators);
        }
    }
    painter.restore();
}

void TClassicDrawingStyle::DrawCallProgressItem(const TRowPaint& row, TCustomCallObject* call) {
    if (!call) return;
    QPainter& painter = *row.Painter;
    painter.save();
    TClassicRowCanvas canvas(row);
    const TClassicRowColours colours = ClassicRowColours(row);
    painter.setFont(FDetailFont);
    canvas.Fill(row.Rect, colours.Brush);
    const int32_t band = GetColourBandWidth();
    ClassicBand(canvas, row.Rect, band, ClassicQueueColour(*call), 1, 1);
    // The area ClassicBracket returns is not used here. Columns stay where the list's header puts
    // them, and just the cells that end in the last column give way to the bracket.
    const bool priority = IsPlainColor(call->PriorityColour());
    ClassicBracket(canvas, row.Rect, call->PriorityColour());

    // Has to stay the same condition as in MeasureCallProgressItem, which set the row's height for
    // this many lines.
    const int32_t lines = row.Options.ShowCallRoutingTag || row.Options.DisplayPageMessageReplies ? 3 : 2;
    const int32_t lineHeight = (row.Rect.height() - 2 * kLinePadding) / lines;
    const int32_t top = row.Rect.top() + kLinePadding;
    // Column n's cell on line k (1 to 3), running on over the columns up to last.
    auto cell = [&](int32_t n, int32_t k, int32_t last = -1) {
        if (last < 0) last = n;
        // A list with fewer columns yields an empty rectangle, and canvas.Text draws nothing in
        // it, so the calls below need no check of their own.
        if (n >= row.Columns.size() || last >= row.Columns.size()) return QRect();
        const int32_t left = row.Rect.left() + row.Columns[n].first + kColumnMargin;
        const int32_t right = row.Rect.left() + row.Columns[last].second - kColumnMargin;
        return QRect(left, top + (k - 1) * lineHeight, std::max(0, right - left), lineHeight);
    };
    auto shortened = [&](QRect r) {
        // Moves the right edge alone, so the text starts at the same place with and without a
        // priority and is shortened earlier.
        if (priority) r.setRight(r.right() - kBracketEdge);
        return r;
    };

    const int32_t icon = row.Options.IconSize;
    const int32_t iconLeft = row.Rect.left() + (row.Columns.isEmpty() ? 0 : row.Columns[0].first) + band + 1;
    // Slots run side by side in the first column, two lines high. An icon higher than the line
    // starts at the line's top, because the max() keeps it from moving up into the line above.
    auto iconAt = [&](int32_t slot, int32_t k, const QPixmap& picture) {
        const int32_t x = iconLeft + slot * (icon + kColumnMargin);
        const int32_t y = top + (k - 1) * lineHeight + std::max(0, (lineHeight - icon) / 2);
        canvas.Picture(QRect(x, y, icon, icon), picture);
    };
    QPixmap page = GP_CallIndicatorPicture(call->GetPageImage());
    if (page.isNull()) page = GP_CallIndicatorPicture(call->GetSerialCallImage());
    iconAt(0, 1, GP_CallIndicatorPicture(call->GetNotesImage()));
    iconAt(1, 1, page);
    // The concrete type decides which pictures and texts apply; for other kinds of call the cast
    // gives null and the place stays empty.
    auto* service = dynamic_cast<TServiceQCall*>(call);
    if (service && service->IsOtherOperatorsCall()) iconAt(0, 2, GP_MainPicture(181));
    auto* queued = dynamic_cast<TCustomQueueCall*>(call);
    if (queued) iconAt(1, 2, GP_CallIndicatorPicture(queued->GetGraphicImageIndex()));

    canvas.Text(cell(1, 1), call->CallForName, colours.Text);
    canvas.Text(cell(1, 2, 2), call->CallForExt, colours.Text);
    if (row.Options.ShowCallRoutingTag) canvas.Text(cell(1, 3, 3), call->RoutingTag(), colours.Text);
    if (queued) {
        QString wait;
        queued->GetWaitTimeText(wait);
        canvas.Text(cell(2, 1), wait, colours.Text);
    }
    canvas.Text(cell(3, 1), call->NameText, colours.Text);
    // Trimming removes the joining blank when either the number or the company is missing.
    const QString number = row.Options.NameResolving ? (call->NumberText + ' ' + call->CompanyText).trimmed()
                                                     : call->NumberText.trimmed();
    canvas.Text(shortened(cell(3, 2, 4)), number, colours.Text);
    canvas.Text(shortened(cell(4, 1)), call->StatusText, colours.Text);
    // Uses the third line of the status column, which exists because the same option raises the
    // line count to 3.
    if (row.Options.DisplayPageMessageReplies && call->PageResponse) {
        QString reply;
        call->PageResponse->GetStatusText(reply);
        canvas.Text(shortened(cell(4, 3)), reply, colours.Text);
    }
    if (row.Selected && row.Focused) {
        painter.setPen(QPen(colours.Text, 1, Qt::DotLine));
        // Without this, drawRect would fill the frame with whatever brush the painter holds and
        // cover the texts.
        painter.setBrush(Qt::NoBrush);
        // An outline one pixel wide reaches one pixel beyond the rectangle's width and height, so
        // both are reduced by one to stay inside the row.
        painter.drawRect(row.Rect.adjusted(0, 0, -1, -1));
    }
    painter.restore();
}

void TClassicDrawingStyle::DrawDirectoryItem(const TRowPaint& row, const std::vector<TDirectoryCell>& cells,
                                             const QColor& barColour, const TDirectoryRowOptions& options) {
    GP_CatchLogContinue("TClassicDrawingStyle.DrawDirectoryItem", [&] {
        QPainter& painter = *row.Painter;
        painter.save();
        TClassicRowCanvas canvas(row);
        TClassicRowColours colours = ClassicRowColours(row);
        // Selected rows keep their selection colours, so neither notes nor striping can hide the
        // selection.
        if (!row.Selected) {
            // The notes colour fills the whole row; else every other row takes the alternate colour.
            QColor background;
            if (options.ColouredNotes && barColour.isValid())
                background = barColour;
            else if (options.AlternateRowColour.isValid() && row.Index % 2 == 1)
                background = options.AlternateRowColour;
            // With neither colour the row keeps both colours chosen for it above; the text colour
            // is replaced only along with the background.
            if (background.isValid()) {
                colours.Brush = background;
                const QColor rgb = background.toRgb();
                // Weighted brightness from 0 to 255, split at the middle. Yellow (255, 255, 0)
                // gives 76.5 + 150.45 = 226.95 and takes black text; blue (0, 0, 255) gives 28.05
                // and takes white.
                const double brightness = 0.3 * rgb.red() + 0.59 * rgb.green() + 0.11 * rgb.blue();
                colours.Text = brightness > 127.5 ? QColor(Qt::black) : QColor(Qt::white);
            }
        }
        canvas.Fill(row.Rect, colours.Brush);
        int32_t x = row.Rect.left();
        for (const TDirectoryCell& cell : cells) {
            // A column narrower than its two margins gets a width of 0, and its text is then
            // skipped.
            const QRect cellRect(x + kColumnMargin, row.Rect.top(),
                                 std::max(0, cell.Width - 2 * kColumnMargin), row.Rect.height());
            if (cell.ImageColumn) {
                const int32_t size = options.IconSize;
                canvas.Picture(QRect(cellRect.left() + std::max(0, (cellRect.width() - size) / 2),
                                     cellRect.top() + (cellRect.height() - size) / 2, size, size),
                               cell.Picture);
            } else {
                // A fresh copy for each text cell, so the bold underlined look of a link does not
                // carry over to the next one.
                QFont font = FDetailFont;
                if (cell.Link) {
                    font.setBold(true);
                    font.setUnderline(true);
                }
                painter.setFont(font);
                canvas.Text(cellRect, cell.Line1, colours.Text);
            }
            // Advances by the full column width, margins included, even if nothing was drawn,
            // which keeps later cells under their headings.
            x += cell.Width;
        }
        if (row.Selected && row.Focused) {
            painter.setPen(QPen(colours.Text, 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(row.Rect.adjusted(0, 0, -1, -1));
        }
        painter.restore();
    });
}

// A call adds a line for the caller, a second if a name or extension it was meant for is known,
// and one for a routing tag that is shown and not empty. A captioned device with all of these
// counts 1 + 2 + 1 = 4.
int32_t TClassicDrawingStyle::ParkedDeviceLineCount(const TParkRowDetails& device, bool showRoutingTag) {
    int32_t lines = device.Caption.isEmpty() ? 0 : 1;
    if (device.HasCall) {
        lines += device.CallForName.isEmpty() && device.CallForExt.isEmpty() ? 1 : 2;
        if (showRoutingTag && !device.RoutingTag.isEmpty()) ++lines;
    }
    return lines;
}

int32_t TClassicDrawingStyle::MeasureParkedDeviceList(const std::vector<const TParkRowDetails*>& devices,
                                                      bool showRoutingTag) const {
    const QFontMetrics metrics(FItemFont);
    int32_t largest = 0;
    for (const TParkRowDetails* device : devices)
        if (device) largest = std::max(largest, ParkedDeviceLineCount(*device, showRoutingTag));
    // The 12 covers the 6 pixels DrawParkedDeviceItem leaves above its first line and as many
    // below the last. Four lines of 16 give 76; an empty list, or one of null entries, falls back
    // to the minimum of 22.
    return std::max(22, largest * (metrics.height() + metrics.leading()) + 12);
}

void TClassicDrawingStyle::DrawParkedDeviceItem(const TRowPaint& row, const TParkRowDetails& device,
                                                const QPixmap& stateImage, bool showRoutingTag) const {
    QPainter& painter = *row.Painter;
    painter.save();
    // The clip comes right after save() and covers all that follows, so nothing spills into a
    // neighbouring row.
    painter.setClipRect(row.Rect, Qt::IntersectClip);
    TClassicRowCanvas canvas(row);
    const TClassicRowColours colours = ClassicRowColours(row);
    painter.setFont(FItemFont);
    canvas.Fill(row.Rect, colours.Brush);
    const int32_t icon = FIconSize;
    canvas.Picture(
        QRect(row.Rect.left() + kColumnMargin, row.Rect.top() + (row.Rect.height() - icon) / 2, icon, icon),
        stateImage);
    const int32_t left = row.Rect.left() + kColumnMargin + icon + kColumnMargin;
    const int32_t width = row.Rect.right() + 1 - left;
    // A free device shows its caption alone, centred in the full row, which may be much higher
    // than one line because a busier device set the height.
    if (!device.HasCall) {
        canvas.Text(QRect(left, row.Rect.top(), width, row.Rect.height()), device.Caption.trimmed(),
                    colours.Text);
        painter.restore();
        return;
    }
    const QFontMetrics metrics(FItemFont);
    const int32_t lineHeight = metrics.height() + metrics.leading();
    int32_t y = row.Rect.top() + 6;
    // y is captured by reference, so a call that is left out leaves no gap and the next text moves
    // up.
    auto line = [&](const QString& text) {
        canvas.Text(QRect(left, y, width, lineHeight), text, colours.Text);
        y += lineHeight;
    };
    line(device.Caption);
    const QString from = QStringLiteral("Call From: ");
    // Gives "Call From: Ann (200)" with a name and "Call From: 200" without one.
    line(device.CallerName.isEmpty()
             ? from + device.CallerNumber
             : from + device.CallerName + QStringLiteral(" (") + device.CallerNumber + QLatin1Char(')'));
    // The same condition as in ParkedDeviceLineCount, so this line is drawn exactly when it was
    // counted.
    if (!device.CallForName.isEmpty() || !device.CallForExt.isEmpty()) {
        const QString to = QStringLiteral("Call For: ");
        line(device.CallForName.isEmpty()
                 ? to + device.CallForExt
                 : to + device.CallForName + QStringLiteral(" (") + device.CallForExt + QLatin1Char(')'));
    }
    if (showRoutingTag && !device.RoutingTag.isEmpty()) line(device.RoutingTag);
    painter.restore();
}
