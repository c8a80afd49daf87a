#include "call_lists/KeldryDrawingStyle.h"

#include "call_lists/AppGraphics.h"
#include "core/StringConstants.h"
#include "core/gui/QtColors.h"
#include "session/calls/CustomCallObject.h"
#include "session/calls/QueueCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace {

constexpr int32_t kHLSMax = 240;
constexpr int32_t kRGBMax = 255;
constexpr int32_t kUndefinedHue = kHLSMax * 2 / 3;

// Row pictures of this style, by image identifier.
constexpr int32_t kAcdImage = 178;
constexpr int32_t kHeldByMeImage = 179;
constexpr int32_t kRecordingImage = 180;
constexpr int32_t kOtherOperatorImage = 181;
// The queue location kind of ACD queues.
constexpr int32_t kAcdQueueKind = 11;

int32_t HueToRGB(int32_t n1, int32_t n2, int32_t hue) {
    if (hue < 0) hue += kHLSMax;
    if (hue > kHLSMax) hue -= kHLSMax;
    if (hue < kHLSMax / 6) return n1 + (((n2 - n1) * hue + kHLSMax / 12) / (kHLSMax / 6));
    if (hue < kHLSMax / 2) return n2;
    if (hue < kHLSMax * 2 / 3)
        return n1 + (((n2 - n1) * (kHLSMax * 2 / 3 - hue) + kHLSMax / 12) / (kHLSMax / 6));
    return n1;
}

// Product and quotient in 64 bits, rounded half away from zero.
int32_t MulDivRound(int64_t value, int64_t mul, int64_t div) {
    return int32_t(std::llround(double(value * mul) / double(div)));
}

// The width of a text in a font, as QFontMetrics gives it. The lists paint their rows again about once a
// display frame while calls change, each row with the same few texts, and measuring a text shapes it anew
// every time: the widths measured are kept, the cache emptied when it grows large.
int32_t TextWidth(const QFont& font, const QString& text) {
    static QHash<std::pair<QFont, QString>, int32_t> widths;
    constexpr qsizetype kMaxWidths = 4096;
    std::pair<QFont, QString> key(font, text);
    if (const auto found = widths.constFind(key); found != widths.constEnd()) return *found;
    if (widths.size() >= kMaxWidths) widths.clear();
    const int32_t width = QFontMetrics(font).horizontalAdvance(text);
    widths.insert(std::move(key), width);
    return width;
}

// Drawing in the row's content coordinates: x counted from the content's leading edge, y from the row's
// top. In a right-to-left list every rectangle is mirrored inside the row, so the row mirrors as a whole
// while its texts still read in their own direction.
class TRowCanvas {
public:
    // texts: where the row's texts are kept laid out; nullptr: laid out as they are drawn.
    TRowCanvas(const TRowPaint& row, TKeptRowTexts* texts = nullptr)
        : FRow(row), FPainter(*row.Painter), FTexts(texts) {}

    void SetContentLeft(int32_t left) { FContentLeft = left; }
    int32_t ContentLeft() const { return FContentLeft; }

    // A rectangle of content coordinates in the list's coordinates.
    QRect Map(const QRect& r) const {
        const int32_t x = FContentLeft + r.x();
        const int32_t left = FRow.RightToLeft ? FRow.Rect.width() - x - r.width() : x;
        return QRect(FRow.Rect.left() + left, FRow.Rect.top() + r.y(), r.width(), r.height());
    }
    QRectF MapRow(const QRectF& r) const { // row coordinates (no content offset)
        const double left = FRow.RightToLeft ? FRow.Rect.width() - r.x() - r.width() : r.x();
        return QRectF(FRow.Rect.left() + left, FRow.Rect.top() + r.y(), r.width(), r.height());
    }
    // Horizontal gradient end points of a row rectangle, leading edge first.
    QLinearGradient Horizontal(const QRectF& mapped) const {
        return FRow.RightToLeft ? QLinearGradient(mapped.topRight(), mapped.topLeft())
                                : QLinearGradient(mapped.topLeft(), mapped.topRight());
    }

    Qt::Alignment Align(Qt::Alignment logical) const {
        if (!FRow.RightToLeft) return logical;
        Qt::Alignment flipped = logical & ~Qt::AlignHorizontal_Mask;
        if (logical & Qt::AlignLeft)
            flipped |= Qt::AlignRight;
        else if (logical & Qt::AlignRight)
            flipped |= Qt::AlignLeft;
        else
            flipped |= logical & Qt::AlignHorizontal_Mask;
        return flipped;
    }

    // One line, ellipsis when it does not fit; returns the height of the line.
    int32_t Text(const QRect& r, const QString& text, const QFont& font, const QColor& colour,
                 Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop) {
        FPainter.setFont(font);
        FPainter.setPen(colour);
        const QFontMetrics metrics(font);
        const QRect mapped = Map(r);
        if (FTexts) {
            FTexts->Draw(FPainter, mapped, text, Align(align));
        } else {
            const QString shown = Fit(font, metrics, text, r.width());
            FPainter.drawText(mapped, int(Align(align) | Qt::TextSingleLine), shown);
        }
        return metrics.height();
    }

    // The text, or as much of it as fits with an ellipsis.
    static QString Fit(const QFont& font, const QFontMetrics& metrics, const QString& text, int32_t width) {
        if (TextWidth(font, text) <= width) return text;
        return metrics.elidedText(text, Qt::ElideRight, std::max(0, width));
    }

    // A text on a box of the chip colour, as wide as the text.
    int32_t Chip(const QRect& r, const QString& text, const QFont& font, TColor chip,
                 const QColor& listText) {
        const QFontMetrics metrics(font);
        const QString shown = Fit(font, metrics, text, r.width());
        const QRect box(r.left(), r.top(), std::min(r.width(), TextWidth(font, shown)), metrics.height());
        if (!shown.isEmpty()) FPainter.fillRect(Map(box), TColorToQColor(chip));
        return Text(box, shown, font, TKeldryDrawingStyle::ChipTextColour(chip, listText));
    }

    void Picture(int32_t x, int32_t y, const QPixmap& picture, int32_t size, bool greyed = false) {
        if (picture.isNull()) return;
        const QRect target = Map(QRect(x, y, size, size));
        if (greyed) FPainter.setOpacity(0.45);
        FPainter.drawPixmap(target, picture);
        FPainter.setOpacity(1.0);
    }

    QPainter& Painter() { return FPainter; }
    const TRowPaint& Row() const { return FRow; }

private:
    const TRowPaint& FRow;
    QPainter& FPainter;
    TKeptRowTexts* FTexts;
    int32_t FContentLeft = 0;
};

// The translucent priority tint over r (row coordinates), fading in over its first half.
void PaintTint(TRowCanvas& canvas, QRectF r, TColor colour, bool fadeIn, double startFraction) {
    if (!IsPlainColor(colour)) return;
    if (startFraction > 0) r.setLeft(r.left() + std::round(r.width() * startFraction));
    const QRectF mapped = canvas.MapRow(r);
    QColor full = TColorToQColor(colour);
    full.setAlpha(TKeldryDrawingStyle::kTintAlpha);
    QLinearGradient gradient = canvas.Horizontal(mapped);
    QColor clear = full;
    clear.setAlpha(fadeIn ? 0 : TKeldryDrawingStyle::kTintAlpha);
    gradient.setColorAt(0, clear);
    gradient.setColorAt(0.5, full);
    gradient.setColorAt(1, full);
    canvas.Painter().fillRect(mapped, gradient);
}

// The rounded panel of a row: background, priority tint, queue band and frame, drawn over the whole row.
// The panel stands 2 pixels inside the row; its 1-pixel frame and the band at its leading edge come
// before the content, which starts 2 pixels after the band.
constexpr int32_t kPanelInset = 2;
constexpr int32_t kRowContentLeft = kPanelInset + 1 + TKeldryDrawingStyle::kBandWidth + 2;

void DrawRowPanel(TRowCanvas& canvas, TColor priority, TColor queueColour) {
    const TRowPaint& row = canvas.Row();
    QPainter& painter = canvas.Painter();
    painter.save();
    painter.setClipRect(row.Rect);
    painter.fillRect(row.Rect, row.ListColour);

    const QColor fill = row.Selected && !row.Focused ? row.ButtonFace : row.FillColour;
    const int32_t width = row.Rect.width();
    const int32_t height = row.Rect.height();
    QRectF r(kPanelInset, kPanelInset, width - 2 * kPanelInset, height - 2 * kPanelInset);
    // On pixel centres, so that the 1-pixel outline covers whole pixels.
    QPainterPath panel;
    panel.addRoundedRect(canvas.MapRow(r).adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);

    painter.save();
    painter.setClipPath(panel, Qt::IntersectClip);
    if (row.Selected && IsPlainColor(priority)) {
        painter.fillRect(canvas.MapRow(r), row.ListColour);
        QLinearGradient gradient = canvas.Horizontal(canvas.MapRow(r));
        gradient.setColorAt(0, fill);
        gradient.setColorAt(1, row.ListColour);
        painter.fillRect(canvas.MapRow(r), gradient);
    } else {
        painter.fillRect(canvas.MapRow(r), fill);
    }
    r.adjust(1, 1, -1, -1);
    PaintTint(canvas, r, priority, true, 0.25);

    r.setLeft(r.left() + TKeldryDrawingStyle::kBandWidth);
    if (IsPlainColor(queueColour)) {
        const QRectF band = canvas.MapRow(QRectF(0, 0, r.left(), height));
        QLinearGradient gradient(band.topLeft(), band.bottomLeft());
        gradient.setColorAt(0, TColorToQColor(queueColour));
        gradient.setColorAt(1, TColorToQColor(TKeldryDrawingStyle::GetColourShades(queueColour)));
        painter.fillRect(band, gradient);
    }
    painter.restore();

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(IsPlainColor(priority) ? TColorToQColor(priority) : row.WindowText, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(panel);
    painter.restore();
}

// A row's picture kept under key: drawn once by draw, onto an offscreen copy of the row at the origin, and
// taken from the pixmap cache from then on.
template <class TDraw>
QPixmap CachedRowPicture(const TRowPaint& row, const QString& key, qreal ratio, TDraw draw) {
    QPixmap composed;
    if (QPixmapCache::find(key, &composed)) return composed;
    composed = QPixmap(row.Rect.size() * ratio);
    composed.setDevicePixelRatio(ratio);
    QPainter painter(&composed);
    TRowPaint offscreen = row;
    offscreen.Painter = &painter;
    offscreen.Rect = QRect(QPoint(0, 0), row.Rect.size());
    draw(offscreen);
    painter.end();
    QPixmapCache::insert(key, composed);
    return composed;
}

// A picture's cache key, made for every row painted: its parts are put in unformatted, each number as its
// four 16-bit quarters and each text after its length, so that no two lists of parts make the same key.
class TPictureKey {
public:
    explicit TPictureKey(QLatin1StringView kind) {
        FKey.reserve(128);
        FKey += kind;
    }
    TPictureKey& Number(uint64_t value) {
        for (int shift = 0; shift < 64; shift += 16)
            FKey += QChar(char16_t(value >> shift));
        return *this;
    }
    TPictureKey& Colour(const QColor& colour) { return Number(colour.rgba64().toArgb32()); }
    TPictureKey& Text(const QString& text) {
        Number(uint64_t(text.size()));
        FKey += text;
        return *this;
    }
    QString Take() { return std::move(FKey); }

private:
    QString FKey;
};

// The cache key of a row's panel: everything DrawRowPanel reads.
QString RowPanelKey(const TRowPaint& row, TColor priority, TColor queueColour, qreal ratio) {
    TPictureKey key(QLatin1StringView("row-panel"));
    key.Number(uint64_t(row.Rect.width()))
        .Number(uint64_t(row.Rect.height()))
        .Number(uint64_t(std::lround(ratio * 1000)))
        .Number(uint64_t(int(row.Selected) | int(row.Focused) << 1 | int(row.RightToLeft) << 2));
    for (const QColor& colour : {row.ListColour, row.FillColour, row.ButtonFace, row.WindowText})
        key.Colour(colour);
    key.Number(uint32_t(priority)).Number(uint32_t(queueColour));
    return key.Take();
}

// The panel of a row, then the row's content clipped to inside it: the canvas's content starts after the
// band; fontColour is the colour the row's texts take. Rows of a list differ in few ways (selection,
// priority, queue colour), and a list paints its rows again with every call event: each panel is drawn
// once and copied onto the list from then on. The panel covers its row, so the copy shows the same.
void PaintRowBackground(TRowCanvas& canvas, TColor priority, TColor queueColour, QColor& fontColour,
                        int32_t verticalMargin) {
    const TRowPaint& row = canvas.Row();
    QPainter& painter = canvas.Painter();
    const bool greyedSelection = row.Selected && !row.Focused;
    fontColour = greyedSelection ? row.WindowText : row.FontColour;

    const QTransform& transform = painter.worldTransform();
    const bool wholePixels = transform.type() <= QTransform::TxTranslate &&
                             transform.dx() == std::trunc(transform.dx()) &&
                             transform.dy() == std::trunc(transform.dy());
    // A see-through list colour would show what lies under the row, which a copy cannot hold.
    if (!wholePixels || row.Rect.isEmpty() || !row.ListColour.isValid() || row.ListColour.alpha() != 255) {
        DrawRowPanel(canvas, priority, queueColour);
    } else {
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const QPixmap composed = CachedRowPicture(row, RowPanelKey(row, priority, queueColour, ratio), ratio,
                                                  [&](const TRowPaint& offscreen) {
                                                      TRowCanvas offscreenCanvas(offscreen);
                                                      DrawRowPanel(offscreenCanvas, priority, queueColour);
                                                  });
        painter.save();
        painter.setClipRect(row.Rect);
        painter.drawPixmap(row.Rect.topLeft(), composed);
        painter.restore();
    }

    // Content: 2 pixels inside the band, 6 short of the right edge, the vertical margin above and below.
    const int32_t width = row.Rect.width();
    const int32_t height = row.Rect.height();
    canvas.SetContentLeft(kRowContentLeft);
    painter.setClipRect(
        canvas.Map(QRect(0, verticalMargin, width - 6 - kRowContentLeft, height - 2 * verticalMargin)),
        Qt::IntersectClip);
}

// The panel of a call row: the call's priority tint and its queue's band. Returns the text colour.
QColor PaintCallRowBackground(TRowCanvas& canvas, const TCustomCallObject& call, int32_t verticalMargin) {
    QColor text;
    const TColor queueColour = call.QueueColour ? call.QueueColour->Colour() : clNone;
    PaintRowBackground(canvas, call.PriorityColour(), queueColour, text, verticalMargin);
    return text;
}

// The top of a stack of icons stackHeight high: centred in the content when the row has room.
int32_t IconStackTop(const TRowPaint& row, int32_t verticalMargin, int32_t stackHeight) {
    const int32_t contentHeight = row.Rect.height() - 2 * verticalMargin;
    return verticalMargin + (contentHeight > stackHeight ? (contentHeight - stackHeight) / 2 : 0);
}

// The text column of the current and queued call rows, in content coordinates: where the header's
// section 1 starts, or right after the icon column without a header.
int32_t TextColumnLeft(const TRowPaint& row, const TRowCanvas& canvas) {
    return row.TextColumnLeft >= 0 ? row.TextColumnLeft - canvas.ContentLeft()
                                   : row.Options.IconSize + kColumnMargin;
}

// The caller's number on a chip of the call's display colour, the company and, when shown, the routing
// tag, a line each from top down in the detail font.
void DrawCallerLines(TRowCanvas& canvas, const TCustomCallObject& call, const QRect& column,
                     const QFont& font, const QColor& text) {
    int32_t top = column.top();
    const int32_t height = QFontMetrics(font).height();
    top += canvas.Chip(QRect(column.left(), top, column.width(), height), call.NumberText, font,
                       call.GetDisplayColour(), text) +
           2;
    top += canvas.Text(QRect(column.left(), top, column.width(), height), call.CompanyText, font, text) + 2;
    if (canvas.Row().Options.ShowCallRoutingTag)
        canvas.Text(QRect(column.left(), top, column.width(), height), call.RoutingTag(), font, text);
}

QString CallTypeCaption(const TCustomCallObject& call) {
    return call.IsInternal() ? strCO_INTERNAL : strCO_EXTERNAL;
}

QString PageReplyText(const TCustomCallObject& call) {
    QString text;
    call.PageResponse->GetStatusText(text);
    return text;
}

int32_t LineHeight(const QFont& font) {
    return QFontMetrics(font).height();
}

} // namespace

// ---- Colours ----------------------------------------------------------------------------------------

THLSColour GP_ColorRGBToHLS(TColor colour) {
    const auto value = static_cast<uint32_t>(colour);
    const int32_t r = int32_t(value & 0xFF), g = int32_t((value >> 8) & 0xFF),
                  b = int32_t((value >> 16) & 0xFF);
    const int32_t cMax = std::max({r, g, b});
    const int32_t cMin = std::min({r, g, b});
    THLSColour hls;
    hls.Luminance = ((cMax + cMin) * kHLSMax + kRGBMax) / (2 * kRGBMax);
    if (cMax == cMin) {
        hls.Hue = kUndefinedHue;
        return hls;
    }
    const int32_t spread = cMax - cMin;
    if (hls.Luminance <= kHLSMax / 2)
        hls.Saturation = (spread * kHLSMax + (cMax + cMin) / 2) / (cMax + cMin);
    else
        hls.Saturation = (spread * kHLSMax + (2 * kRGBMax - cMax - cMin) / 2) / (2 * kRGBMax - cMax - cMin);
    const int32_t rDelta = ((cMax - r) * (kHLSMax / 6) + spread / 2) / spread;
    const int32_t gDelta = ((cMax - g) * (kHLSMax / 6) + spread / 2) / spread;
    const int32_t bDelta = ((cMax - b) * (kHLSMax / 6) + spread / 2) / spread;
    if (r == cMax)
        hls.Hue = bDelta - gDelta;
    else if (g == cMax)
        hls.Hue = kHLSMax / 3 + rDelta - bDelta;
    else
        hls.Hue = 2 * kHLSMax / 3 + gDelta - rDelta;
    if (hls.Hue < 0) hls.Hue += kHLSMax;
    if (hls.Hue > kHLSMax) hls.Hue -= kHLSMax;
    return hls;
}

TColor GP_ColorHLSToRGB(const THLSColour& hls) {
    int32_t r, g, b;
    const int32_t l = hls.Luminance, s = hls.Saturation;
    if (s == 0) {
        r = g = b = l * kRGBMax / kHLSMax;
    } else {
        const int32_t magic2 = l <= kHLSMax / 2 ? (l * (kHLSMax + s) + kHLSMax / 2) / kHLSMax
                                                : l + s - (l * s + kHLSMax / 2) / kHLSMax;
        const int32_t magic1 = 2 * l - magic2;
        r = (HueToRGB(magic1, magic2, hls.Hue + kHLSMax / 3) * kRGBMax + kHLSMax / 2) / kHLSMax;
        g = (HueToRGB(magic1, magic2, hls.Hue) * kRGBMax + kHLSMax / 2) / kHLSMax;
        b = (HueToRGB(magic1, magic2, hls.Hue - kHLSMax / 3) * kRGBMax + kHLSMax / 2) / kHLSMax;
    }
    return TColor(r | (g << 8) | (b << 16));
}

TColor TKeldryDrawingStyle::GetColourShades(TColor colour) {
    THLSColour hls = GP_ColorRGBToHLS(colour);
    const int32_t l = hls.Luminance;
    // Light colours fade to a darker shade, dark ones to a lighter; the lighter shade of a colour above a
    // sixth of the scale would leave the scale, so it stops at white.
    const int32_t shade =
        l * 100 > 50 * kHLSMax ? MulDivRound(l - 60, 100, kHLSMax) : MulDivRound(l + 60, kHLSMax, 100);
    hls.Luminance = std::clamp(shade, 0, kHLSMax);
    return GP_ColorHLSToRGB(hls);
}

QColor TKeldryDrawingStyle::ChipTextColour(TColor chip, const QColor& listText) {
    switch (chip) {
    case clRed:
    case clGreen:
    case clBlue:
        return Qt::white;
    case clTeal:
    case clGray:
        return Qt::black;
    default:
        return listText;
    }
}

// ---- Pictures ---------------------------------------------------------------------------------------

QPixmap GP_MainPicture(int32_t id) {
    return G_AppGraphics ? G_AppGraphics->ImageOf(ilMain, GP_StatusPictureId(id)) : QPixmap();
}

QPixmap GP_CallIndicatorPicture(int32_t indicator) {
    // The pictures of the call indicators among the list icons.
    static constexpr int32_t kIndicatorIds[] = {175, 176, 171, 173, 172, 174, 177, 165};
    if (indicator < 0 || indicator >= int32_t(std::size(kIndicatorIds))) return QPixmap();
    return GP_MainPicture(kIndicatorIds[indicator]);
}

// ---- The style --------------------------------------------------------------------------------------

TKeldryDrawingStyle::TKeldryDrawingStyle(const QFont& mainFont, int32_t iconSize) {
    FVerticalMargin = 5;
    FIconColumnExtra = 5;
    RefreshMetrics(mainFont, iconSize);
}

std::unique_ptr<TCustomDrawingStyle> TKeldryDrawingStyle::Create(const QFont& mainFont, int32_t iconSize) {
    return std::make_unique<TKeldryDrawingStyle>(mainFont, iconSize);
}

int32_t TKeldryDrawingStyle::GetIconColumnWidth() const {
    return kLargeImageSize + 2 * kColumnMargin + kBandWidth + FIconColumnExtra;
}

void TKeldryDrawingStyle::RefreshMetrics(const QFont& mainFont, int32_t iconSize) {
    TCustomDrawingStyle::RefreshMetrics(mainFont, iconSize);
    FItemFont.setBold(true);
    if (mainFont.pointSizeF() > 0)
        FItemFont.setPointSizeF(mainFont.pointSizeF() + 2);
    else
        FItemFont.setPixelSize(mainFont.pixelSize() + 3);
    const QFontMetrics item(FItemFont);
    FMinColumnWidth = item.maxWidth() + item.horizontalAdvance(QStringLiteral("...")) + 2 * kColumnMargin;
    FRowHeight = std::max(item.height(), iconSize) + kColumnMargin;
    FFontsKey = FItemFont.key() + QLatin1Char('/') + FDetailFont.key();
    RefreshDirectoryMetrics(iconSize);
}

void TKeldryDrawingStyle::DrawActiveCallItem(const TRowPaint& row, TCustomCallObject* call) {
    if (!call) return;
    QPainter& painter = *row.Painter;
    painter.save();
    TRowCanvas canvas(row, &FCallRowTexts);
    const QColor text = PaintCallRowBackground(canvas, *call, FVerticalMargin);
    const int32_t icon = row.Options.IconSize;

    // Up to three icons stacked, 2 pixels apart.
    const int32_t y = IconStackTop(row, FVerticalMargin, 3 * icon + 4);
    QPixmap first = GP_CallIndicatorPicture(call->GetNotesImage());
    QPixmap second = GP_CallIndicatorPicture(call->GetPageImage());
    if (second.isNull()) second = GP_CallIndicatorPicture(call->GetSerialCallImage());
    QPixmap third;
    if (call->IsHeldByOperator())
        third = GP_MainPicture(kHeldByMeImage);
    else if (call->Recording)
        third = GP_MainPicture(kRecordingImage);
    canvas.Picture(0, y, first, icon);
    canvas.Picture(0, y + icon + 2, second, icon);
    canvas.Picture(0, y + 2 * (icon + 2), third, icon);

    const int32_t left = TextColumnLeft(row, canvas);
    const int32_t width = row.Rect.width() - 6 - canvas.ContentLeft() - left;
    int32_t top = FVerticalMargin;
    auto line = [&](const QString& value, const QFont& font) {
        top += canvas.Text(QRect(left, top, width, LineHeight(font)), value, font, text) + 2;
    };
    if (row.Options.ShowRevertedReason) line(call->RevertReason, FDetailFont);
    line(call->StatusText, FDetailFont);
    line((CallTypeCaption(*call) + ' ' + call->NameText).trimmed(), FItemFont);
    DrawCallerLines(canvas, *call, QRect(left, top, width, 0), FDetailFont, text);
    painter.restore();
}

void TKeldryDrawingStyle::DrawQueuedCallItem(const TRowPaint& row, TCustomQueueCall* call) {
    if (!call) return;
    QPainter& painter = *row.Painter;
    painter.save();
    TRowCanvas canvas(row, &FCallRowTexts);
    const QColor text = PaintCallRowBackground(canvas, *call, FVerticalMargin);
    const int32_t icon = row.Options.IconSize;

    const int32_t y = IconStackTop(row, FVerticalMargin, 2 * icon + 2);
    canvas.Picture(0, y, GP_CallIndicatorPicture(call->GetGraphicImageIndex()), icon);
    if (call->QueueLocation == kAcdQueueKind)
        canvas.Picture(0, y + icon + 2, GP_MainPicture(kAcdImage), icon);

    const int32_t left = TextColumnLeft(row, canvas);
    const int32_t width = row.Rect.width() - 6 - canvas.ContentLeft() - left;
    int32_t top = FVerticalMargin;

    // Line 1: the wait time at the trailing edge on the name's baseline, the name before it.
    QString wait;
    call->GetWaitTimeText(wait);
    wait = QStringLiteral("  ") + wait;
    QFont bold = FDetailFont;
    bold.setBold(true);
    const int32_t waitWidth = std::min(width, TextWidth(bold, wait));
    const int32_t baselineShift = QFontMetrics(FItemFont).ascent() - QFontMetrics(bold).ascent();
    canvas.Text(QRect(left + width - waitWidth, top + baselineShift, waitWidth, LineHeight(bold)), wait, bold,
                text, Qt::AlignRight | Qt::AlignTop);
    top += canvas.Text(QRect(left, top, width - waitWidth, LineHeight(FItemFont)), call->NameText, FItemFont,
                       text) +
           2;

    QString second = CallTypeCaption(*call);
    if (row.Options.ShowRevertedReason && !call->RevertReason.isEmpty()) second += ' ' + call->RevertReason;
    top += canvas.Text(QRect(left, top, width, LineHeight(FDetailFont)), second, FDetailFont, text) + 2;
    DrawCallerLines(canvas, *call, QRect(left, top, width, 0), FDetailFont, text);
    painter.restore();
}

void TKeldryDrawingStyle::DrawQueueItem(const TRowPaint& row, TQueueObject* queue) {
    if (!queue) return;
    const QPixmap picture =
        G_AppGraphics ? G_AppGraphics->Image(ilQueue, queue->GetStatusImageIndex()) : QPixmap();
    // A queue row is drawn again whenever its count moves, and counts move within a few values: each
    // composed row is kept under what it shows and copied onto the list from then on.
    const qreal ratio = row.Painter->device() ? row.Painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap composed =
        CachedRowPicture(row, QueueRowKey(row, *queue, picture, ratio), ratio,
                         [&](const TRowPaint& offscreen) { PaintQueueRow(offscreen, *queue, picture); });
    row.Painter->drawPixmap(row.Rect.topLeft(), composed);
}

QString TKeldryDrawingStyle::QueueRowKey(const TRowPaint& row, const TQueueObject& queue,
                                         const QPixmap& picture, qreal ratio) const {
    // Everything PaintQueueRow reads.
    TPictureKey key(QLatin1StringView("queue-row"));
    key.Text(FFontsKey)
        .Number(uint64_t(row.Rect.width()))
        .Number(uint64_t(row.Rect.height()))
        .Number(std::bit_cast<uint64_t>(double(ratio)))
        .Number(uint64_t(int(row.Selected) | int(row.Focused) << 1 | int(row.RightToLeft) << 2 |
                         int(row.Options.ViewQueuesStats) << 3));
    for (const QColor& colour :
         {row.ListColour, row.FillColour, row.FontColour, row.WindowText, row.ButtonFace})
        key.Colour(colour);
    key.Text(queue.Name)
        .Number(uint64_t(queue.QueueCalls.Count()))
        .Number(queue.Colour ? uint32_t(queue.Colour->Colour()) : uint32_t(clNone))
        .Number(uint64_t(picture.cacheKey()))
        .Text(queue.StateText);
    if (row.Options.ViewQueuesStats)
        key.Number(uint64_t(queue.CallsAbandoned))
            .Number(uint64_t(queue.LoggedInOperators))
            .Number(uint64_t(queue.AvailableOperators));
    return key.Take();
}

void TKeldryDrawingStyle::PaintQueueRow(const TRowPaint& row, const TQueueObject& queue,
                                        const QPixmap& picture) {
    QPainter& painter = *row.Painter;
    painter.save();
    TRowCanvas canvas(row);
    QColor text;
    PaintRowBackground(canvas, clNone, queue.Colour ? queue.Colour->Colour() : clNone, text, FVerticalMargin);

    // The title line is as high as the larger of the name and the queue pictures.
    const int32_t titleHeight = std::max(LineHeight(FItemFont), kQueueImageSize);
    const QFont& title = FItemFont;
    const int32_t left = kQueueImageSize + 4;
    const int32_t width = row.Rect.width() - 6 - canvas.ContentLeft() - left;
    const int32_t top = FVerticalMargin;
    const QString count = QString::number(queue.QueueCalls.Count());
    const int32_t countWidth = TextWidth(title, count);
    canvas.Text(QRect(left + width - countWidth, top, countWidth, titleHeight), count, title, text,
                Qt::AlignRight | Qt::AlignVCenter);
    canvas.Text(QRect(left, top, width - countWidth - kColumnMargin, titleHeight), queue.Name, title, text,
                Qt::AlignLeft | Qt::AlignVCenter);
    canvas.Picture(0, top + (titleHeight - kQueueImageSize) / 2, picture, kQueueImageSize,
                   queue.StateText == QLatin1String("Logged Out"));

    if (!row.Options.ViewQueuesStats) {
        painter.restore();
        return;
    }
    const int32_t detail = LineHeight(FDetailFont);
    int32_t y = top + titleHeight + 2;
    auto statistic = [&](const QString& label, int32_t value) {
        const QString number = QString::number(value);
        const int32_t numberWidth = TextWidth(FDetailFont, number);
        canvas.Text(QRect(left + width - numberWidth, y, numberWidth, detail), number, FDetailFont, text,
                    Qt::AlignRight | Qt::AlignTop);
        if (width - numberWidth > kColumnMargin)
            canvas.Text(QRect(left, y, width - numberWidth - kColumnMargin, detail), label, FDetailFont,
                        text);
        y += detail;
    };
    statistic(strCALLS_ABANDONED_TEXT, queue.CallsAbandoned);
    if (queue.Name != strALL_QUEUES_TEXT) {
        statistic(strLOGGED_IN_OPERATORS_TEXT, queue.LoggedInOperators);
        statistic(strAVAILABLE_OPERATORS_TEXT, queue.AvailableOperators);
    }
    painter.restore();
}

void TKeldryDrawingStyle::DrawCallProgressItem(const TRowPaint& row, TCustomCallObject* call) {
    if (!call) return;
    QPainter& painter = *row.Painter;
    painter.save();
    TRowCanvas canvas(row, &FCallRowTexts);
    const QColor text = PaintCallRowBackground(canvas, *call, FVerticalMargin);
    const int32_t icon = row.Options.IconSize;
    auto column = [&](int32_t n) {
        if (n < row.Columns.size())
            return QPair<int32_t, int32_t>(row.Columns[n].first - canvas.ContentLeft(),
                                           row.Columns[n].second - canvas.ContentLeft());
        return QPair<int32_t, int32_t>(0, 0);
    };

    // Icons: two rows of two.
    const int32_t y = IconStackTop(row, FVerticalMargin, 2 * icon + 2);
    const int32_t secondX = icon + kColumnMargin;
    canvas.Picture(0, y, GP_CallIndicatorPicture(call->GetNotesImage()), icon);
    QPixmap page = GP_CallIndicatorPicture(call->GetPageImage());
    if (page.isNull()) page = GP_CallIndicatorPicture(call->GetSerialCallImage());
    canvas.Picture(secondX, y, page, icon);
    auto* service = dynamic_cast<TServiceQCall*>(call);
    if (service && service->IsOtherOperatorsCall())
        canvas.Picture(0, y + icon + kColumnMargin, GP_MainPicture(kOtherOperatorImage), icon);
    if (auto* queued = dynamic_cast<TCustomQueueCall*>(call))
        canvas.Picture(secondX, y + icon + kColumnMargin,
                       GP_CallIndicatorPicture(queued->GetGraphicImageIndex()), icon);

    const int32_t item = LineHeight(FItemFont);
    const int32_t secondLine = std::max(QFontMetrics(FItemFont).height(), icon);
    const int32_t rightEdgeExtra = kColumnMargin + FIconColumnExtra;
    const auto c1 = column(1), c2 = column(2), c3 = column(3), c4 = column(4);
    int32_t top = FVerticalMargin;

    // Column 1: who the call is for, with the extension under it across columns 1 and 2.
    canvas.Text(QRect(c1.first + kColumnMargin, top, c1.second - c1.first - 2 * kColumnMargin, item),
                call->CallForName, FItemFont, text);
    const int32_t under = top + item;
    canvas.Text(QRect(c1.first + kColumnMargin, under, c2.second - c1.first - 2 * kColumnMargin, secondLine),
                call->CallForExt, FDetailFont, text, Qt::AlignLeft | Qt::AlignVCenter);
    const int32_t third = under + secondLine;
    if (row.Options.ShowCallRoutingTag)
        canvas.Text(
            QRect(c1.first + kColumnMargin, third, c3.second - c1.first - 2 * kColumnMargin, secondLine),
            call->RoutingTag(), FDetailFont, text, Qt::AlignLeft | Qt::AlignVCenter);
    if (row.Options.DisplayPageMessageReplies)
        canvas.Text(QRect(c4.first + kColumnMargin, third,
                          c4.second - c4.first - kColumnMargin - rightEdgeExtra, secondLine),
                    PageReplyText(*call), FDetailFont, text, Qt::AlignLeft | Qt::AlignVCenter);

    // Column 2: the waiting time; column 3: the caller, with the number (and company) under the name;
    // column 4: the call's state.
    if (auto* queued = dynamic_cast<TCustomQueueCall*>(call)) {
        QString wait;
        queued->GetWaitTimeText(wait);
        canvas.Text(QRect(c2.first + kColumnMargin, top, c2.second - c2.first - 2 * kColumnMargin, item),
                    wait, FItemFont, text);
    }
    canvas.Text(QRect(c3.first + kColumnMargin, top, c3.second - c3.first - 2 * kColumnMargin, item),
                call->NameText, FItemFont, text);
    const QString number = row.Options.NameResolving ? (call->NumberText + ' ' + call->CompanyText).trimmed()
                                                     : call->NumberText.trimmed();
    canvas.Text(QRect(c3.first + kColumnMargin, under, c4.second - c3.first - kColumnMargin - rightEdgeExtra,
                      secondLine),
                number, FDetailFont, text, Qt::AlignLeft | Qt::AlignVCenter);
    canvas.Text(
        QRect(c4.first + kColumnMargin, top, c4.second - c4.first - kColumnMargin - rightEdgeExtra, item),
        call->StatusText, FItemFont, text);
    painter.restore();
}

int32_t GP_CallProgressTextWidth(TCustomCallObject& call, int32_t columnType, const TRowOptions& options,
                                 const QVector<QPair<int32_t, int32_t>>& columns, const QFontMetrics& item,
                                 const QFontMetrics& detail) {
    auto left = [&](int32_t n) { return n < columns.size() ? columns[n].first : 0; };
    const QString number = (call.NumberText + ' ' + call.CompanyText).trimmed();
    switch (columnType) {
    case 1:
        return std::max(item.horizontalAdvance(call.CallForName), detail.horizontalAdvance(call.CallForExt));
    case 2:
        if (auto* queued = dynamic_cast<TCustomQueueCall*>(&call)) {
            QString wait;
            queued->GetWaitTimeText(wait);
            return item.horizontalAdvance(wait);
        }
        return 0;
    case 3: {
        int32_t width = std::max(item.horizontalAdvance(call.NameText), detail.horizontalAdvance(number));
        const int32_t tag = detail.horizontalAdvance(call.RoutingTag());
        if (options.ShowCallRoutingTag && tag > 0) width = std::max(width, tag + left(1) - left(3));
        return width;
    }
    case 4: {
        int32_t width = std::max(item.horizontalAdvance(call.StatusText),
                                 detail.horizontalAdvance(number) + left(3) - left(4));
        if (options.DisplayPageMessageReplies)
            width = std::max(width, detail.horizontalAdvance(PageReplyText(call)));
        return width;
    }
    default:
        return 0;
    }
}

int32_t TKeldryDrawingStyle::CalcAutoColumnWidth(TCustomCallObject* call, int32_t columnType,
                                                 const TRowOptions& options,
                                                 const QVector<QPair<int32_t, int32_t>>& columns) {
    if (!call) return 0;
    const int32_t width = GP_CallProgressTextWidth(*call, columnType, options, columns,
                                                   QFontMetrics(FItemFont), QFontMetrics(FDetailFont));
    return columnType == 4 ? width + FIconColumnExtra : width;
}

int32_t TKeldryDrawingStyle::MeasureActiveCallItem(int32_t, const TRowOptions& options) {
    const int32_t lines = 5 - (options.ShowRevertedReason ? 0 : 1) - (options.ShowCallRoutingTag ? 0 : 1);
    const int32_t h = LineHeight(FItemFont) + lines * LineHeight(FDetailFont);
    return std::max(h, 3 * options.IconSize + 4) + 2 * lines + 12;
}

int32_t TKeldryDrawingStyle::MeasureQueuedCallItem(int32_t, const TRowOptions& options) {
    const int32_t h = LineHeight(FItemFont) + (options.ShowCallRoutingTag ? 4 : 3) * LineHeight(FDetailFont);
    return std::max(h, 2 * options.IconSize + 2) - (options.ShowCallRoutingTag ? 0 : 2) + 20;
}

int32_t TKeldryDrawingStyle::MeasureQueueItem(int32_t index, int32_t, const TRowOptions& options) {
    int32_t statistics = 0;
    if (options.ViewQueuesStats)
        statistics = index == 0 && options.ViewAllQueues ? LineHeight(FDetailFont) + 2
                                                         : 3 * LineHeight(FDetailFont) + 6;
    return statistics + std::max(LineHeight(FItemFont), kQueueImageSize) + 10;
}

int32_t TKeldryDrawingStyle::MeasureCallProgressItem(int32_t, const TRowOptions& options) {
    const int32_t h = 2 * LineHeight(FDetailFont) + LineHeight(FItemFont) + 4;
    return std::max(h, 2 * options.IconSize + 2) + 10;
}
