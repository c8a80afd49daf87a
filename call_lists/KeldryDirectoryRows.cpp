// The directory rows of the console's default style: a rounded panel per row, each column's field on the
// first line in the item font and, in two-line mode, a second field under it in the detail font that may
// run on under the following columns, and the notes colour as a bar at the bottom.

#include "call_lists/KeldryDrawingStyle.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// x of a rectangle counted from the row's leading edge, in the list's coordinates.
QRect DirectoryRowMapped(const TRowPaint& row, const QRect& r) {
    const int32_t left =
        row.RightToLeft ? row.Rect.width() - (r.x() - row.Rect.left()) - r.width() + row.Rect.left() : r.x();
    return QRect(left, r.y(), r.width(), r.height());
}

void DirectoryRowText(TKeptRowTexts& texts, QPainter& painter, const TRowPaint& row, const QRect& r,
                      const QString& text, TKeptRowTexts::TGround* ground) {
    if (text.isEmpty() || r.width() <= 0) return;
    texts.Draw(painter, DirectoryRowMapped(row, r), text, row.RightToLeft ? Qt::AlignRight : Qt::AlignLeft,
               ground);
}

// The row's panel: the list's colour around a rounded panel in the fill colour with the window text's
// outline, and the notes colour's bar at its bottom; drawn at the row's rectangle.
void DirectoryRowPanel(QPainter& painter, const TRowPaint& row, const QColor& fill, const QColor& barColour,
                       int32_t barHeight) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(row.Rect, row.ListColour);
    const QRectF panel = QRectF(row.Rect).adjusted(2.5, 2.5, -2.5, -2.5);
    QPainterPath rounded;
    rounded.addRoundedRect(panel, 2.5, 2.5);
    painter.fillPath(rounded, fill);
    if (barColour.isValid() && barHeight > 0) {
        const QRectF bar(panel.left(), panel.bottom() - barHeight, panel.width(), barHeight);
        QLinearGradient gradient(row.RightToLeft ? bar.topRight() : bar.topLeft(),
                                 row.RightToLeft ? bar.topLeft() : bar.topRight());
        gradient.setColorAt(0, barColour);
        gradient.setColorAt(1, fill);
        painter.save();
        painter.setClipPath(rounded);
        painter.fillRect(bar, gradient);
        painter.restore();
    }
    painter.setPen(QPen(row.WindowText, 1));
    painter.drawPath(rounded);
    painter.restore();
}

// The panel of a row of that size and those colours, drawn once at the origin and taken from the pixmap
// cache from then on: the rows of a list share a few panels, and an antialiased outline the width of the
// list costs more to draw than the rest of the row.
template <class TLastPanels>
QPixmap CachedDirectoryRowPanel(const TRowPaint& row, const QColor& fill, const QColor& barColour,
                                int32_t barHeight, qreal ratio, TLastPanels& lastPanels) {
    const bool bar = barColour.isValid() && barHeight > 0;
    const decltype(lastPanels.Kept[0].Parts) parts{int64_t(row.Rect.width()),
                                                   int64_t(row.Rect.height()),
                                                   int64_t(std::llround(ratio * 1000)),
                                                   int64_t(row.ListColour.rgba64().toArgb32()),
                                                   int64_t(fill.rgba64().toArgb32()),
                                                   int64_t(row.WindowText.rgba64().toArgb32()),
                                                   bar ? int64_t(barColour.rgba64().toArgb32()) : -1,
                                                   bar ? int64_t(barHeight) : 0,
                                                   int64_t(bar && row.RightToLeft)};
    for (const auto& kept : lastPanels.Kept)
        if (!kept.Panel.isNull() && parts == kept.Parts) return kept.Panel;
    // Not one of those: it takes the place of the one kept longest.
    auto& last = lastPanels.Kept[lastPanels.Next];
    lastPanels.Next = (lastPanels.Next + 1) % lastPanels.Kept.size();
    QString key = QStringLiteral("directory-row-panel");
    for (const int64_t part : parts)
        key += QLatin1Char('\x1f') + QString::number(part);
    QPixmap panel;
    if (QPixmapCache::find(key, &panel)) {
        last.Parts = parts;
        last.Panel = panel;
        return panel;
    }
    panel = QPixmap(row.Rect.size() * ratio);
    panel.setDevicePixelRatio(ratio);
    // Over an opaque list colour the panel is opaque too, and is copied onto the list without blending.
    if (row.ListColour.alpha() < 255) panel.fill(Qt::transparent);
    QPainter painter(&panel);
    TRowPaint offscreen = row;
    offscreen.Rect = QRect(QPoint(0, 0), row.Rect.size());
    DirectoryRowPanel(painter, offscreen, fill, barColour, barHeight);
    painter.end();
    QPixmapCache::insert(key, panel);
    last.Parts = parts;
    last.Panel = panel;
    return panel;
}

// Copies the panel's picture to the row's rectangle. Inside its rim and above its notes bar the panel is
// the fill colour alone, so that part is filled rather than copied: the same pixels, written without
// reading a picture as wide as the list for each row. Returns that part (none: the picture was copied
// whole).
QRect CopyDirectoryRowPanel(QPainter& painter, const QRect& rect, const QPixmap& panel, const QColor& fill,
                            int32_t barHeight, qreal ratio) {
    // The outline and its smoothing lie within the panel's outer 3 pixels; the bar sits on the bottom one.
    constexpr int32_t kRim = 5;
    const int32_t bottom = kRim + barHeight + 1;
    const int32_t width = rect.width();
    const int32_t height = rect.height();
    if (fill.alpha() < 255 || width <= 2 * kRim || height <= kRim + bottom) {
        painter.drawPixmap(rect.topLeft(), panel);
        return QRect();
    }
    const auto copy = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        painter.drawPixmap(QPoint(rect.left() + x, rect.top() + y), panel,
                           QRectF(x * ratio, y * ratio, w * ratio, h * ratio).toRect());
    };
    copy(0, 0, width, kRim);
    copy(0, height - bottom, width, bottom);
    copy(0, kRim, kRim, height - kRim - bottom);
    copy(width - kRim, kRim, kRim, height - kRim - bottom);
    const QRect plain(rect.left() + kRim, rect.top() + kRim, width - 2 * kRim, height - kRim - bottom);
    painter.fillRect(plain, fill);
    return plain;
}

// Whether a picture drawn on the painter's device lands pixel for pixel where it is placed: a shift by
// whole pixels, no scale, full opacity, the ordinary blend.
bool PixelForPixel(const QPainter& painter) {
    const QTransform& device = painter.deviceTransform();
    return device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx()) &&
           device.dy() == std::floor(device.dy()) && painter.opacity() == 1.0 &&
           painter.compositionMode() == QPainter::CompositionMode_SourceOver;
}

} // namespace

TKeptRowTexts::TFontTexts& TKeptRowTexts::ForFont(const QFont& font, int32_t dpi,
                                                  Qt::LayoutDirection direction) {
    for (auto it = FFonts.begin(); it != FFonts.end(); ++it)
        if (it->Dpi == dpi && it->Direction == direction && it->Font == font) {
            if (it != FFonts.begin()) FFonts.splice(FFonts.begin(), FFonts, it);
            return FFonts.front();
        }
    if (FFonts.size() >= kFonts) FFonts.pop_back();
    FFonts.emplace_front();
    FFonts.front().Font = font;
    FFonts.front().Dpi = dpi;
    FFonts.front().Direction = direction;
    return FFonts.front();
}

TKeptRowTexts::TLaidOut* TKeptRowTexts::LaidOut(TFontTexts& texts, const QString& text) {
    if (TLaidOut* known = texts.Texts.object(text)) return known;
    auto laidOut = std::make_unique<TLaidOut>();
    laidOut->SingleLine = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
    laidOut->Advance = QFontMetrics(texts.Font).horizontalAdvance(text);
    // A painter that lays out left to right sets the texts' direction; an automatic one leaves it to them.
    QTextOption option;
    if (texts.Direction == Qt::LeftToRight) option.setTextDirection(Qt::LeftToRight);
    QTextLayout layout(text, texts.Font);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(std::numeric_limits<int>::max() / 256);
        laidOut->LineAdvance = line.horizontalAdvance();
        laidOut->NaturalWidth = line.naturalTextWidth();
        laidOut->Height = line.ascent() + line.descent();
    }
    layout.endLayout();
    laidOut->Text = QStaticText(text);
    laidOut->Text.setTextFormat(Qt::PlainText);
    laidOut->Text.setTextOption(option);
    laidOut->Text.setPerformanceHint(QStaticText::AggressiveCaching);
    TLaidOut* kept = laidOut.get();
    texts.Texts.insert(text, laidOut.release());
    return kept;
}

void TKeptRowTexts::TGround::TakeClip(QPainter& painter) {
    if (!ClipPending) return;
    ClipPending = false;
    painter.setClipRect(PendingClip, Qt::IntersectClip);
}

void TKeptRowTexts::Draw(QPainter& painter, const QRect& r, const QString& text, Qt::Alignment align,
                         TGround* ground) {
    const QFont& font = painter.font();
    const QFontMetrics metrics(font);
    const Qt::Alignment horizontal = align & Qt::AlignHorizontal_Mask;
    const bool top = align & Qt::AlignTop;
    // Glyphs drawn may reach a little past the box they are laid out in (overhangs, accents): the part
    // drawn on is taken a line's height wider all round.
    const auto drawnAround = [&](const QRect& box) {
        if (!ground) return;
        const int32_t margin = metrics.height();
        ground->Drawn.push_back(box.adjusted(-margin, -margin, margin, margin));
    };
    const auto drawText = [&] {
        if (ground) ground->TakeClip(painter);
        painter.drawText(r, int(horizontal | (top ? Qt::AlignTop : Qt::AlignVCenter) | Qt::TextSingleLine),
                         metrics.horizontalAdvance(text) <= r.width()
                             ? text
                             : metrics.elidedText(text, Qt::ElideRight, std::max(0, r.width())));
        drawnAround(r);
    };
    // Lines under or through a text are drawn along with its layout only by drawText; a painter laying
    // out right to left turns the alignment round.
    if (font.underline() || font.overline() || font.strikeOut() ||
        painter.layoutDirection() == Qt::RightToLeft ||
        (horizontal != Qt::AlignLeft && horizontal != Qt::AlignRight)) {
        drawText();
        return;
    }
    TFontTexts& texts =
        ForFont(font, painter.device() ? painter.device()->logicalDpiY() : 0, painter.layoutDirection());
    TLaidOut* shown = LaidOut(texts, text);
    if (!shown->SingleLine) {
        drawText();
        return;
    }
    if (shown->Advance > r.width()) {
        if (shown->ElidedWidth != r.width()) {
            shown->Elided = metrics.elidedText(text, Qt::ElideRight, std::max(0, r.width()));
            shown->ElidedWidth = r.width();
        }
        if (shown->Elided.isEmpty()) return;
        const QString elided = shown->Elided;
        shown = LaidOut(texts, elided);
    }
    // Placed as drawText places a single line: at the top, or centred on the line's ascent and descent; at
    // the left or right edge by its advance; and clipped to the rectangle only where the line's box leaves
    // it.
    const bool right = horizontal & Qt::AlignRight;
    const qreal lineTop = top ? qreal(r.y()) : r.y() + (r.height() - shown->Height) / 2;
    const qreal left = right ? r.x() + r.width() - shown->LineAdvance : r.x();
    const qreal boxLeft = right ? r.x() + r.width() - shown->NaturalWidth : r.x();
    const bool clip = !QRectF(r).contains(QRectF(boxLeft, lineTop, shown->NaturalWidth, shown->Height));
    if (clip) {
        // The clip still to take goes outside the text's own, which ends with the text.
        if (ground) ground->TakeClip(painter);
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
    }
    if (!ground || !CopyPicture(painter, texts, *shown, QPointF(left, lineTop), *ground)) {
        if (ground) ground->TakeClip(painter);
        painter.drawStaticText(QPointF(left, lineTop), shown->Text);
        drawnAround(QRectF(boxLeft, lineTop, shown->NaturalWidth, shown->Height).toAlignedRect());
    }
    if (clip) painter.restore();
}

bool TKeptRowTexts::CopyPicture(QPainter& painter, TFontTexts& texts, const TLaidOut& shown,
                                const QPointF& position, TGround& ground) {
    if (qAlpha(ground.Colour) != 255 || ground.Plain.isEmpty() || !PixelForPixel(painter) ||
        painter.pen().style() != Qt::SolidLine || painter.pen().brush().style() != Qt::SolidPattern)
        return false;
    // The device the painter draws into (a widget's is its window's backing store picture): the picture
    // is drawn in its format, so that the glyphs blend into the ground as they would there.
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* target =
        engine && engine->type() == QPaintEngine::Raster ? engine->paintDevice() : nullptr;
    if (!target || target->devType() != QInternal::Image || target->devicePixelRatioF() != 1.0 ||
        !painter.device())
        return false;
    const QImage::Format format = static_cast<const QImage*>(target)->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) return false;
    // The glyphs are placed by the fraction of a pixel the text starts at; the whole pixels only move them.
    const qreal wholeX = std::floor(position.x());
    const qreal wholeY = std::floor(position.y());
    const qreal partX = position.x() - wholeX;
    const qreal partY = position.y() - wholeY;
    const TPictureKey key{shown.Text.text(), painter.pen().color().rgba(), ground.Colour, partX, partY,
                          int32_t(format)};
    TPicture* picture = texts.Pictures.object(key);
    if (!picture) {
        // Room all round for what the glyphs draw past their line's box.
        const int32_t margin = int32_t(std::ceil(shown.Height)) + 2;
        QImage canvas(int32_t(std::ceil(shown.NaturalWidth)) + 2 * margin,
                      int32_t(std::ceil(shown.Height)) + 2 * margin, format);
        // In the device's resolution, so that the font takes the same size on both.
        const QPaintDevice& device = *painter.device();
        canvas.setDotsPerMeterX(qRound(device.logicalDpiX() / 0.0254));
        canvas.setDotsPerMeterY(qRound(device.logicalDpiY() / 0.0254));
        if (canvas.isNull() || canvas.logicalDpiX() != device.logicalDpiX() ||
            canvas.logicalDpiY() != device.logicalDpiY())
            return false;
        canvas.fill(QColor::fromRgba(ground.Colour));
        const QRgb plain = canvas.pixel(0, 0);
        {
            QPainter draw(&canvas);
            draw.setRenderHints(painter.renderHints());
            draw.setLayoutDirection(painter.layoutDirection());
            draw.setFont(painter.font());
            draw.setPen(painter.pen());
            draw.drawStaticText(QPointF(margin + partX, margin + partY), shown.Text);
        }
        // Only the pixels the glyphs changed are kept, with where they lie.
        int32_t left = canvas.width(), right = -1, top = canvas.height(), bottom = -1;
        for (int32_t y = 0; y < canvas.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
            for (int32_t x = 0; x < canvas.width(); ++x)
                if (line[x] != plain) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        }
        auto made = std::make_unique<TPicture>();
        if (right >= 0) {
            const QRect ink(QPoint(left, top), QPoint(right, bottom));
            made->Pixels = canvas.copy(ink);
            made->Offset = ink.topLeft() - QPoint(margin, margin);
        }
        const qsizetype cost = 1 + made->Pixels.sizeInBytes() / 1024;
        picture = made.get();
        if (!texts.Pictures.insert(key, made.release(), cost)) return false;
    }
    if (picture->Pixels.isNull()) return true;
    // Copied only where nothing but the ground lies under every pixel of it: anything else there would be
    // blended with, not copied over.
    const QRect ink(QPoint(int32_t(wholeX), int32_t(wholeY)) + picture->Offset, picture->Pixels.size());
    if (!ground.Plain.contains(ink)) return false;
    for (const QRect& drawn : ground.Drawn)
        if (drawn.intersects(ink)) return false;
    if (!ground.PendingClip.contains(ink)) ground.TakeClip(painter);
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(ink.topLeft(), picture->Pixels);
    painter.setCompositionMode(mode);
    ground.Drawn.push_back(ink);
    return true;
}

void TKeldryDrawingStyle::RefreshDirectoryMetrics(int32_t iconSize) {
    const QFontMetrics item(FItemFont);
    const QFontMetrics detail(FDetailFont);
    FLines.Line1Height = std::max(item.height(), iconSize) + item.leading() + 2;
    FLines.Line1ImageOffset = std::max(0, FLines.Line1Height - iconSize);
    FLines.Line2Height = std::max(detail.height(), iconSize) + detail.leading() + 2;
    FLines.Line2ImageOffset = std::max(0, FLines.Line2Height - iconSize);
    const int32_t both = FLines.Line1Height + FLines.Line2Height;
    FLines.TextTopOffset = std::max(0, kLargeImageSize - both);
    FLines.LargeImageOffset = std::max(0, both - kLargeImageSize);
}

int32_t TKeldryDrawingStyle::MeasureDirectoryItem(const TDirectoryRowOptions& options) {
    return std::max(FLines.Line1Height + FLines.Line2Height, kLargeImageSize) + 2 * FVerticalMargin +
           GP_NotesBarHeight(options.ColouredNotes);
}

QRect TKeldryDrawingStyle::GetStatusIconRect(bool firstImageColumn, const QRect& cell, bool addMargin) {
    QRect r = cell;
    if (addMargin) r.setTop(r.top() + FVerticalMargin);
    if (firstImageColumn) {
        r.setTop(r.top() + FLines.LargeImageOffset);
        r.setHeight(kLargeImageSize);
    } else {
        r.setTop(r.top() + FLines.TextTopOffset);
        r.setHeight(FLines.Line1Height);
    }
    return r;
}

QRect TKeldryDrawingStyle::GetStatusTextRect(const std::vector<TDirectoryCell>& cells, int32_t column,
                                             const QRect& cell, bool addMargin) {
    QRect r = cell;
    if (addMargin) r.setTop(r.top() + FVerticalMargin);
    r.setTop(r.top() + FLines.TextTopOffset + FLines.Line1Height);
    r.setHeight(FLines.Line2Height);
    // A text column's second line runs over the image columns after it and the next text column; an image
    // column's to the end of the second text column after it.
    if (column < 0 || column >= static_cast<int32_t>(cells.size())) return r;
    int32_t width = r.width();
    int32_t texts = cells[static_cast<size_t>(column)].ImageColumn ? 0 : 1;
    for (size_t i = static_cast<size_t>(column) + 1; i < cells.size(); ++i) {
        width += cells[i].Width;
        if (cells[i].ImageColumn) continue;
        if (texts == 1) {
            r.setWidth(width);
            break;
        }
        texts = 1;
    }
    return r;
}

QRect TKeldryDrawingStyle::GetPresenceBarRect(const QRect& row, const TDirectoryRowOptions& options) {
    const int32_t bottom = row.bottom() + 1;
    const int32_t top = bottom - GP_NotesBarHeight(options.ColouredNotes) - FVerticalMargin;
    return QRect(QPoint(row.left(), top), QPoint(row.right(), bottom - 1));
}

void TKeldryDrawingStyle::DrawDirectoryItem(const TRowPaint& row, const std::vector<TDirectoryCell>& cells,
                                            const QColor& barColour, const TDirectoryRowOptions& options) {
    QPainter& painter = *row.Painter;
    painter.save();
    QColor fill = row.FillColour;
    QColor text = row.FontColour;
    // Selected while the list has no focus: the button face, as the call rows.
    if (row.Selected && !row.Focused) {
        fill = row.ButtonFace;
        text = row.WindowText;
    }
    const int32_t barHeight = GP_NotesBarHeight(options.ColouredNotes);
    // Copied whole only where a copy lands on the device's pixels as drawing would: no turn, no scale
    // beyond the device's own, whole-pixel offsets.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform& device = painter.deviceTransform();
    const bool copyable = ratio == std::floor(ratio) && device.type() <= QTransform::TxScale &&
                          device.m11() == ratio && device.m22() == ratio &&
                          device.dx() == std::floor(device.dx()) && device.dy() == std::floor(device.dy()) &&
                          painter.opacity() == 1.0 &&
                          painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    // Where the row is the fill colour alone, the texts are copied from pictures of them on it.
    TKeptRowTexts::TGround ground;
    TKeptRowTexts::TGround* textGround = nullptr;
    if (copyable) {
        ground.Plain = CopyDirectoryRowPanel(
            painter, row.Rect, CachedDirectoryRowPanel(row, fill, barColour, barHeight, ratio, FLastPanels),
            fill, barColour.isValid() && barHeight > 0 ? barHeight : 0, ratio);
        ground.Colour = fill.rgba();
        if (ratio == 1.0 && fill.alpha() == 255 && !ground.Plain.isEmpty()) textGround = &ground;
    } else {
        DirectoryRowPanel(painter, row, fill, barColour, barHeight);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int32_t contentTop = row.Rect.top() + 5;
    // The row's content stays inside its panel's rim and above its notes bar.
    const QRect contentClip = row.Rect.adjusted(3, 3, -4, -barHeight - 3);
    if (textGround) {
        ground.PendingClip = contentClip;
        ground.ClipPending = true;
    } else {
        painter.setClipRect(contentClip, Qt::IntersectClip);
    }
    // The font is set only when the next text's differs from the last set: setting one resolves it anew.
    enum class TFontSet { None, Item, Link, Detail };
    TFontSet fontSet = TFontSet::None;
    const auto useFont = [&](TFontSet wanted) {
        if (wanted == fontSet) return;
        fontSet = wanted;
        if (wanted == TFontSet::Detail) {
            painter.setFont(FDetailFont);
        } else if (wanted == TFontSet::Link) {
            QFont font = FItemFont;
            font.setItalic(true);
            font.setUnderline(true);
            painter.setFont(font);
        } else {
            painter.setFont(FItemFont);
        }
    };
    painter.setPen(text);
    int32_t x = row.Rect.left();
    for (size_t i = 0; i < cells.size(); ++i) {
        const TDirectoryCell& cell = cells[i];
        const QRect cellRect(x + kColumnMargin, contentTop, std::max(0, cell.Width - 2 * kColumnMargin),
                             row.Rect.bottom() - contentTop);
        const bool firstImage = cell.ImageColumn && i == 0;
        QRect line1 = GetStatusIconRect(firstImage, cellRect, false);
        if (cell.ImageColumn) {
            const int32_t size = firstImage ? kLargeImageSize : options.IconSize;
            if (!cell.Picture.isNull()) {
                const int32_t left = line1.left() + std::max(0, (line1.width() - size) / 2);
                const int32_t top = line1.top() + (firstImage ? 0 : FLines.Line1ImageOffset);
                const QRect place = DirectoryRowMapped(row, QRect(left, top, size, size));
                if (!contentClip.contains(place)) ground.TakeClip(painter);
                painter.drawPixmap(place, cell.Picture);
                ground.Drawn.push_back(place);
            }
        } else {
            useFont(cell.Link ? TFontSet::Link : TFontSet::Item);
            DirectoryRowText(FDirectoryTexts, painter, row, line1, cell.Line1, textGround);
        }
        if (options.TwoLine && cell.HasLine2) {
            const QRect line2 = GetStatusTextRect(cells, static_cast<int32_t>(i), cellRect, false);
            useFont(TFontSet::Detail);
            if (cell.Line2Image) {
                if (!cell.Picture2.isNull()) {
                    const QRect place = DirectoryRowMapped(
                        row, QRect(line2.left(), line2.top() + FLines.Line2ImageOffset + FLines.TextTopOffset,
                                   options.IconSize, options.IconSize));
                    if (!contentClip.contains(place)) ground.TakeClip(painter);
                    painter.drawPixmap(place, cell.Picture2);
                    ground.Drawn.push_back(place);
                }
            } else {
                DirectoryRowText(FDirectoryTexts, painter, row, line2, cell.Line2, textGround);
            }
        }
        x += cell.Width;
    }
    painter.restore();
}
