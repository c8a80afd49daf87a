#pragma once
// The console's default drawing style: each row a rounded panel with the queue's colour as a band at its
// leading edge, a translucent tint in the call's priority colour, a stacked icon column and text lines in
// two fonts (the item font bold and two points larger than the detail font).

#include "call_lists/DrawingStyle.h"

#include <QCache>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QStaticText>

#include <array>
#include <cstdint>
#include <list>
#include <vector>

// The texts of a list's rows laid out once for each font and kept for the next paint: while the operator
// narrows a name the directory rows in view are mostly the same contacts, and the call rows are painted
// again with every change of a call in view, mostly with the texts they showed; laying a text out (shaping
// its glyphs) costs more than drawing it. A text draws exactly as QPainter::drawText draws it in a
// rectangle, single line, at the rectangle's top or centred vertically.
class TKeptRowTexts {
public:
    // What lies under the texts of a row as it is drawn: one opaque colour across Plain, and the parts of
    // it drawn on since (pictures, texts). A text whose pixels all land on that colour alone is copied from
    // a picture of it drawn once on the colour: the same pixels as drawing its glyphs there, which costs a
    // blend of each glyph's coverage into the row at every paint.
    struct TGround {
        QRgb Colour = 0;
        QRect Plain;
        std::vector<QRect> Drawn;
        // A clip the painter is to take before anything is drawn that may reach out of it: a text copied
        // from its picture inside it needs none, and setting a clip costs more than most copies.
        QRect PendingClip;
        bool ClipPending = false;
        void TakeClip(QPainter& painter);
    };
    // Draws text in r in the painter's font and pen, aligned to r's left or right and to its top or (without
    // Qt::AlignTop) its vertical centre, and cut with an ellipsis on the right where it is wider than r.
    // With a ground, the part the text drew on joins its Drawn.
    void Draw(QPainter& painter, const QRect& r, const QString& text, Qt::Alignment align,
              TGround* ground = nullptr);
    // Texts kept for each font; the least recently drawn go first.
    static constexpr int32_t kTextsPerFont = 2000;
    static constexpr size_t kFonts = 4;
    // The pictures of texts kept for each font, in kilobytes.
    static constexpr int32_t kPictureKBytesPerFont = 2048;

private:
    // A text's picture: its pixels drawn on a ground colour in a pen colour, at a fraction of a pixel
    // right of and below a whole pixel (the glyphs are placed by it), for a device of one format.
    struct TPictureKey {
        QString Text;
        QRgb Pen = 0, Ground = 0;
        qreal PartX = 0, PartY = 0;
        int32_t Format = 0;
        bool operator==(const TPictureKey&) const = default;
        friend size_t qHash(const TPictureKey& key, size_t seed = 0) {
            return qHashMulti(seed, key.Text, key.Pen, key.Ground, key.PartX, key.PartY, key.Format);
        }
    };
    // Its pixels that differ from the ground (none: a null image), and where they sit from the whole pixel
    // the text is placed at.
    struct TPicture {
        QImage Pixels;
        QPoint Offset;
    };
    struct TLaidOut {
        QStaticText Text;
        bool SingleLine = true; // holds no line break, tab or other control (drawText turns them)
        int32_t Advance = 0;    // the width the fit is decided by, as the font's metrics measure it
        qreal LineAdvance = 0;  // the laid-out line: its advance, its natural width, its height (ascent
        qreal NaturalWidth = 0; // and descent)
        qreal Height = 0;
        int32_t ElidedWidth = -1; // the last width the text was cut for, and what it was cut to
        QString Elided;
    };
    struct TFontTexts {
        QFont Font;
        int32_t Dpi = 0;
        Qt::LayoutDirection Direction = Qt::LeftToRight; // the painter's: left to right or automatic
        QCache<QString, TLaidOut> Texts{kTextsPerFont};
        QCache<TPictureKey, TPicture> Pictures{kPictureKBytesPerFont};
    };
    TFontTexts& ForFont(const QFont& font, int32_t dpi, Qt::LayoutDirection direction);
    static TLaidOut* LaidOut(TFontTexts& texts, const QString& text);
    // Copies the laid-out text placed at position from its picture, when its pixels land on the ground's
    // colour alone; false leaves it to be drawn.
    static bool CopyPicture(QPainter& painter, TFontTexts& texts, const TLaidOut& shown,
                            const QPointF& position, TGround& ground);
    std::list<TFontTexts> FFonts; // most recently used first
};

class TKeldryDrawingStyle : public TCustomDrawingStyle {
public:
    TKeldryDrawingStyle(const QFont& mainFont, int32_t iconSize);
    // The style "class" of the facade.
    static std::unique_ptr<TCustomDrawingStyle> Create(const QFont& mainFont, int32_t iconSize);

    int32_t GetColourBandWidth() const override { return kBandWidth; }
    int32_t GetIconColumnWidth() const override;
    void DrawActiveCallItem(const TRowPaint& row, TCustomCallObject* call) override;
    void DrawCallProgressItem(const TRowPaint& row, TCustomCallObject* call) override;
    void DrawQueuedCallItem(const TRowPaint& row, TCustomQueueCall* call) override;
    void DrawQueueItem(const TRowPaint& row, TQueueObject* queue) override;
    void RefreshMetrics(const QFont& mainFont, int32_t iconSize) override;
    int32_t CalcAutoColumnWidth(TCustomCallObject* call, int32_t columnType, const TRowOptions& options,
                                const QVector<QPair<int32_t, int32_t>>& columns) override;
    int32_t MeasureActiveCallItem(int32_t proposed, const TRowOptions& options) override;
    int32_t MeasureCallProgressItem(int32_t proposed, const TRowOptions& options) override;
    int32_t MeasureQueuedCallItem(int32_t proposed, const TRowOptions& options) override;
    int32_t MeasureQueueItem(int32_t index, int32_t proposed, const TRowOptions& options) override;
    // Directory rows in two lines (KeldryDirectoryRows.cpp).
    void DrawDirectoryItem(const TRowPaint& row, const std::vector<TDirectoryCell>& cells,
                           const QColor& barColour, const TDirectoryRowOptions& options) override;
    int32_t MeasureDirectoryItem(const TDirectoryRowOptions& options) override;
    QRect GetStatusIconRect(bool firstImageColumn, const QRect& cell, bool addMargin) override;
    QRect GetStatusTextRect(const std::vector<TDirectoryCell>& cells, int32_t column, const QRect& cell,
                            bool addMargin) override;
    QRect GetPresenceBarRect(const QRect& row, const TDirectoryRowOptions& options) override;

    // The two lines of a directory row: heights and picture offsets, from the fonts and the icon size.
    struct TDirectoryLineMetrics {
        int32_t Line1Height = 0, Line1ImageOffset = 0, Line2Height = 0, Line2ImageOffset = 0;
        int32_t TextTopOffset = 0, LargeImageOffset = 0;
    };
    const TDirectoryLineMetrics& DirectoryLineMetrics() const { return FLines; }

    // The darker or lighter companion of a queue colour that its band fades to: the same hue and
    // saturation, the luminance (0 to 240) moved away from the middle and kept inside 0 to 240.
    static TColor GetColourShades(TColor colour);
    // The text colour on a call's display-colour chip: white on red, green and blue, black on teal and
    // grey, the list's own text colour on any other.
    static QColor ChipTextColour(TColor chip, const QColor& listText);

    static constexpr int32_t kBandWidth = 10;
    static constexpr int32_t kLargeImageSize = 32;
    static constexpr int32_t kQueueImageSize = 32;
    // Alpha of the priority tint where it is fully faded in.
    static constexpr int32_t kTintAlpha = 150;

private:
    void PaintQueueRow(const TRowPaint& row, const TQueueObject& queue, const QPixmap& picture);
    // The cache key of a composed queue row: everything the row shows.
    QString QueueRowKey(const TRowPaint& row, const TQueueObject& queue, const QPixmap& picture,
                        qreal ratio) const;
    QString FFontsKey; // both fonts, for the composed rows' keys
    void RefreshDirectoryMetrics(int32_t iconSize);
    TDirectoryLineMetrics FLines;
    TKeptRowTexts FDirectoryTexts;
    TKeptRowTexts FCallRowTexts;
    // The directory row panels last used and what they were drawn for: the rows in view mostly share a
    // few (the chosen row's and the others'), and a cache key is a text to build and look up.
    struct TLastPanel {
        std::array<int64_t, 9> Parts{};
        QPixmap Panel;
    };
    struct TLastPanels {
        static constexpr size_t kKept = 4;
        std::array<TLastPanel, kKept> Kept;
        size_t Next = 0; // the one replaced by the next panel not kept
    };
    TLastPanels FLastPanels;
};

// Hue, luminance and saturation on the 0 to 240 scale of the platform's colour dialog.
struct THLSColour {
    int32_t Hue = 0;
    int32_t Luminance = 0;
    int32_t Saturation = 0;
};
THLSColour GP_ColorRGBToHLS(TColor colour);
TColor GP_ColorHLSToRGB(const THLSColour& hls);

// The width the texts of a call progress column (1 call for, 2 waiting time, 3 caller, 4 state) need for
// the call, first lines measured in item, second lines in detail; the rules both styles share.
int32_t GP_CallProgressTextWidth(TCustomCallObject& call, int32_t columnType, const TRowOptions& options,
                                 const QVector<QPair<int32_t, int32_t>>& columns, const QFontMetrics& item,
                                 const QFontMetrics& detail);

// The main-list picture of a call's indicator (notes, serial call, page reply, queued in voice); a null
// pixmap for -1 or while no pictures are loaded.
QPixmap GP_CallIndicatorPicture(int32_t indicator);
// The main-list picture of an image identifier; a null pixmap while no pictures are loaded.
QPixmap GP_MainPicture(int32_t id);
