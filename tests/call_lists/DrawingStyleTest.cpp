// The facade's style swaps, the default style's colours and row heights, and what a painted row shows
// for the call's priority and queue colours, its selection and the list's direction.

#include "call_lists/DrawingStyle.h"
#include "call_lists/KeldryDrawingStyle.h"
#include "core/Exception.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueueCall.h"
#include "session/model/QCallColour.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

TEST(ColourShades, LuminanceMovesAwayFromTheMiddleAndStaysOnTheScale) {
    struct Case {
        TColor Colour;
        TColor Shade;
    };
    const Case cases[] = {
        {clWhite, 0x4F4F4F},  // light: luminance 240 -> 75
        {clSilver, 0x353535}, // light: 181 -> 50
        {0x8080FF, 0x00006A}, // light red keeps hue and saturation: 180 -> 50
        {0x202020, 0xE5E5E5}, // dark: 30 -> 216
        {clBlack, 0x999999},  // 0 -> 144
        // The lighter shade of a middle or dark colour would pass 240: it stops at white.
        {clRed, clWhite},
        {clGray, clWhite},
        {clNavy, clWhite},
        {clYellow, clWhite},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TKeldryDrawingStyle::GetColourShades(c.Colour), c.Shade) << std::hex << c.Colour;
}

TEST(ColourShades, ChipTextFollowsTheDisplayColour) {
    const QColor listText(10, 20, 30);
    const std::pair<TColor, QColor> cases[] = {
        {clRed, Qt::white},  {clGreen, Qt::white}, {clBlue, Qt::white},
        {clTeal, Qt::black}, {clGray, Qt::black},  {clYellow, listText},
    };
    for (const auto& [chip, text] : cases)
        EXPECT_EQ(TKeldryDrawingStyle::ChipTextColour(chip, listText), text) << chip;
}

// A small pixel font, so that the icons decide the heights below.
QFont SmallFont() {
    QFont font;
    font.setPixelSize(8);
    return font;
}

TEST(KeldryMeasures, RowHeightsFollowTheOptionsAndTheIconSize) {
    TKeldryDrawingStyle style(SmallFont(), 32);
    TRowOptions options;
    options.IconSize = 32;
    struct Case {
        bool Reverted, Tag;
        int32_t Active, Queued;
    };
    // Active: 3 icons + 4, plus 2 per detail line, plus 12. Queued: 2 icons + 2, less 2 without the tag
    // line, plus 20.
    const Case cases[] = {
        {true, true, 122, 86}, {false, true, 120, 86}, {true, false, 120, 84}, {false, false, 118, 84}};
    for (const Case& c : cases) {
        options.ShowRevertedReason = c.Reverted;
        options.ShowCallRoutingTag = c.Tag;
        EXPECT_EQ(style.MeasureActiveCallItem(10, options), c.Active) << c.Reverted << c.Tag;
        EXPECT_EQ(style.MeasureQueuedCallItem(10, options), c.Queued) << c.Reverted << c.Tag;
    }
    EXPECT_EQ(style.MeasureCallProgressItem(10, options), 76);

    // Queue rows: the title is at least as high as the queue pictures; "All Queues" has one statistics line.
    const int32_t detail = QFontMetrics(style.DetailFont()).height();
    options.ViewQueuesStats = false;
    EXPECT_EQ(style.MeasureQueueItem(0, 10, options), 42);
    options.ViewQueuesStats = true;
    EXPECT_EQ(style.MeasureQueueItem(0, 10, options), 42 + detail + 2);
    EXPECT_EQ(style.MeasureQueueItem(1, 10, options), 42 + 3 * detail + 6);
    options.ViewAllQueues = false;
    EXPECT_EQ(style.MeasureQueueItem(0, 10, options), 42 + 3 * detail + 6);
}

TEST(KeldryMetrics, ItemFontIsBoldAndTwoPointsLarger) {
    QFont main;
    main.setPointSize(10);
    TKeldryDrawingStyle style(main, 16);
    EXPECT_TRUE(style.ItemFont().bold());
    EXPECT_EQ(style.ItemFont().pointSize(), 12);
    EXPECT_EQ(style.DetailFont().pointSize(), 10);
    EXPECT_FALSE(style.DetailFont().bold());
    EXPECT_EQ(style.VerticalMargin(), 5);
    EXPECT_EQ(style.IconColumnExtra(), 5);
    EXPECT_EQ(style.GetColourBandWidth(), 10);
    EXPECT_EQ(style.GetIconColumnWidth(), 32 + 2 * kColumnMargin + 10 + 5);
}

// A style that counts its instances, to see when the facade makes one.
int gCountingStyles = 0;
std::unique_ptr<TCustomDrawingStyle> MakeCountingStyle(const QFont& font, int32_t iconSize) {
    ++gCountingStyles;
    return TKeldryDrawingStyle::Create(font, iconSize);
}

TEST(DrawingStyleFacade, SwapsOnlyToAnotherClassAndRefusesNone) {
    gCountingStyles = 0;
    TAppDrawingStyle facade(&MakeCountingStyle, SmallFont(), 16);
    EXPECT_EQ(gCountingStyles, 1);
    const int32_t minWidth = facade.MinColumnWidth();
    facade.SetDrawStyleClass(&MakeCountingStyle);
    EXPECT_EQ(gCountingStyles, 1); // the current class again: the same instance

    try {
        facade.SetDrawStyleClass(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TDrawingStyle.SetDrawStyleClass: You cannot assign a null value!");
    }
    EXPECT_EQ(facade.GetDrawStyleClass(), &MakeCountingStyle);

    facade.SetDrawStyleClass(&TKeldryDrawingStyle::Create);
    EXPECT_EQ(gCountingStyles, 1);
    EXPECT_EQ(facade.MinColumnWidth(), minWidth); // the same font gives the same metrics

    QFont larger;
    larger.setPixelSize(20);
    facade.RefreshMetrics(larger, 16);
    EXPECT_GT(facade.MinColumnWidth(), minWidth);
}

// ---- Painted rows -----------------------------------------------------------------------------------

constexpr int kWidth = 300;
constexpr int kHeight = 90;
const QColor kList(255, 255, 255);
const QColor kHighlight(0, 120, 215);
const QColor kButtonFace(200, 200, 200);

struct PaintCase {
    const char* Name;
    TColor Priority;
    bool Selected, Focused, RightToLeft;
    QColor Frame; // the panel's outline at the middle of its trailing edge
    QColor Panel; // inside the panel, left of the tint, above the text
};

// A row in the list's colours, highlighted when selected, at the rect.
TRowPaint RowLook(QPainter& painter, const QRect& rect, bool selected, bool focused, bool rightToLeft) {
    TRowPaint row;
    row.Painter = &painter;
    row.Rect = rect;
    row.Selected = selected;
    row.Focused = focused;
    row.RightToLeft = rightToLeft;
    row.ListColour = kList;
    row.FillColour = selected ? kHighlight : kList;
    row.FontColour = selected ? Qt::white : Qt::black;
    row.WindowText = Qt::black;
    row.ButtonFace = kButtonFace;
    return row;
}

QImage PaintQueuedRow(const PaintCase& c, TCustomQueueCall& call) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    TRowPaint row = RowLook(painter, QRect(0, 0, kWidth, kHeight), c.Selected, c.Focused, c.RightToLeft);
    TKeldryDrawingStyle style(SmallFont(), 16);
    style.DrawQueuedCallItem(row, &call);
    return image;
}

TEST(KeldryRows, PanelFrameTintAndBandFollowTheCallAndTheRowState) {
    const PaintCase cases[] = {
        {"plain", clNone, false, false, false, Qt::black, kList},
        {"priority", clRed, false, false, false, QColor(255, 0, 0), kList},
        {"selected focused", clNone, true, true, false, Qt::black, kHighlight},
        // Selected without focus: the button face, as a list that keeps its selection visible.
        {"selected unfocused", clNone, true, false, false, Qt::black, kButtonFace},
        {"right to left", clRed, false, false, true, QColor(255, 0, 0), kList},
    };
    TQCallColour queueColour;
    queueColour.SetColour(clBlue);
    for (const PaintCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TQueueCall call;
        call.CallID = 7;
        call.NameText = QStringLiteral("Caller");
        call.QueueColour = &queueColour;
        call.SetRoutingTag(c.Priority == clRed ? QStringLiteral("{R+}tag") : QStringLiteral("tag"));
        ASSERT_EQ(call.PriorityColour(), c.Priority);
        const QImage image = PaintQueuedRow(c, call);
        auto x = [&](int logical) { return c.RightToLeft ? kWidth - 1 - logical : logical; };

        // Outside the panel: the list's colour.
        EXPECT_EQ(image.pixelColor(x(0), kHeight / 2), kList);
        // The outline at the trailing edge (the band covers the leading one).
        const QColor frame = image.pixelColor(x(kWidth - 3), kHeight / 2);
        EXPECT_LT(std::abs(frame.red() - c.Frame.red()) + std::abs(frame.green() - c.Frame.green()) +
                      std::abs(frame.blue() - c.Frame.blue()),
                  90)
            << frame.name().toStdString();
        // The band at the leading edge, blue at its top.
        const QColor band = image.pixelColor(x(7), 4);
        EXPECT_GT(band.blue(), 200);
        EXPECT_LT(band.red(), 60);
        // Before a quarter of the width no tint: the state's fill.
        EXPECT_EQ(image.pixelColor(x(40), 4), c.Panel);
        // At the trailing end the tint is fully in: the fill mixed with the priority colour.
        const QColor tinted = image.pixelColor(x(kWidth - 12), 4);
        if (IsPlainColor(c.Priority)) {
            EXPECT_GT(tinted.red(), 200);
            EXPECT_LT(tinted.green(), 130);
        } else {
            EXPECT_EQ(tinted, c.Panel);
        }
    }
}

// A row's panel is drawn once for each look and copied from then on: every change of what the panel shows
// shows, a look seen before shows as it did, and a row lower down the list shows the same. The strip above
// the row's content (the style's vertical margin, which no text reaches) shows the panel alone.
TEST(KeldryRows, AKeptPanelShowsOnlyTheSameLook) {
    TKeldryDrawingStyle style(SmallFont(), 16);
    struct Look {
        bool Selected = false, Focused = true, RightToLeft = false;
        const char* Tag = "tag";
        TColor Queue = clBlue;
        int Top = 0;
    };
    const auto paint = [&](const Look& look) {
        QImage image(kWidth, 2 * kHeight, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        TRowPaint row = RowLook(painter, QRect(0, look.Top, kWidth, kHeight), look.Selected, look.Focused,
                                look.RightToLeft);
        TQCallColour queueColour;
        queueColour.SetColour(look.Queue);
        TQueueCall call;
        call.CallID = 7;
        call.NameText = QStringLiteral("Caller");
        call.QueueColour = &queueColour;
        call.SetRoutingTag(QString::fromLatin1(look.Tag));
        style.DrawQueuedCallItem(row, &call);
        painter.end();
        constexpr int kMargin = 5;
        return image.copy(0, look.Top, kWidth, kMargin);
    };
    const QImage first = paint({});
    const struct {
        const char* Name;
        Look Changed;
    } changes[] = {
        {"priority", {.Tag = "{R+}tag"}},
        {"selected", {.Selected = true}},
        {"selected unfocused", {.Selected = true, .Focused = false}},
        {"right to left", {.RightToLeft = true}},
        {"queue colour", {.Queue = clGreen}},
    };
    for (const auto& change : changes)
        EXPECT_NE(paint(change.Changed), first) << change.Name;
    EXPECT_EQ(paint({}), first);
    EXPECT_EQ(paint({.Top = kHeight}), first);
}

QImage PaintActiveRow(TCustomCallObject& call, const TRowOptions& options) {
    QImage image(kWidth, 140, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    TRowPaint row = RowLook(painter, image.rect(), false, false, false);
    row.Options = options;
    QFont font;
    font.setPixelSize(11);
    TKeldryDrawingStyle style(font, options.IconSize);
    style.DrawActiveCallItem(row, &call);
    return image;
}

// The first pixel row holding text (dark pixels) right of the icon column; -1 for none.
int FirstTextRow(const QImage& image) {
    for (int y = 6; y < image.height() - 6; ++y)
        for (int x = 40; x < image.width() - 10; ++x)
            if (qGray(image.pixel(x, y)) < 100) return y;
    return -1;
}

TEST(KeldryRows, ActiveRowKeepsAnEmptyRevertedReasonLine) {
    TLocalCall call;
    call.StatusText = QStringLiteral("Connected");
    TRowOptions options;
    options.ShowRevertedReason = false;
    const int without = FirstTextRow(PaintActiveRow(call, options));
    options.ShowRevertedReason = true;
    const int with = FirstTextRow(PaintActiveRow(call, options));
    QFont font;
    font.setPixelSize(11);
    ASSERT_GE(without, 0);
    EXPECT_EQ(with - without, QFontMetrics(font).height() + 2);
}

TEST(KeldryRows, NumberChipTakesTheCallsDisplayColour) {
    struct Case {
        const char* Name;
        int32_t Origin, Status, CallType;
        bool Conference;
        QColor Chip, Text;
    };
    const Case cases[] = {
        {"conference", 0, 2, 0, true, QColor(0, 128, 128), Qt::black},
        {"internal", 1, 2, 0, false, QColor(0, 0, 255), Qt::white},
        {"queued external", 0, 8, 0, false, QColor(255, 0, 0), Qt::white},
        {"inbound", 0, 2, 1, false, QColor(255, 0, 0), Qt::white},
        {"other external", 0, 2, 2, false, QColor(0, 128, 0), Qt::white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TLocalCall call;
        call.Origin = c.Origin;
        call.SetCallStatus(c.Status);
        call.SetCallType(c.CallType);
        call.KeyConference = c.Conference;
        call.NumberText = QStringLiteral("0163296");
        const QImage image = PaintActiveRow(call, TRowOptions());
        // The chip's box, and the text on it.
        QRect chip;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == c.Chip) chip |= QRect(x, y, 1, 1);
        ASSERT_GT(chip.width(), 20);
        bool text = false;
        for (int y = chip.top(); y <= chip.bottom() && !text; ++y)
            for (int x = chip.left(); x <= chip.right() && !text; ++x)
                text = image.pixelColor(x, y) == c.Text;
        EXPECT_TRUE(text);
    }
}

// ---- Directory rows ---------------------------------------------------------------------------------

// A text the rows keep laid out draws exactly as QPainter::drawText draws it in the rectangle, cut with an
// ellipsis where it is wider: placed by its advance at either edge, at the top or centred on its line,
// clipped only where its line leaves the rectangle; drawn again from the kept layout, the same. So in a
// painter laying out left to right (a list's), in an automatic one (an image's) and in a right-to-left one;
// and so when it lies on a plain ground and is copied from its picture on it, on the devices' formats of
// a window and in the colours of a plain and a chosen row.
TEST(KeldryDirectoryRows, AKeptTextDrawsAsDrawTextDoes) {
    QFont bold;
    bold.setPixelSize(15);
    bold.setBold(true);
    QFont small;
    small.setPixelSize(11);
    QFont link = bold;
    link.setItalic(true);
    link.setUnderline(true);
    const struct {
        const char* Name;
        QFont Font;
        QString Text;
        QRect Rect;
        Qt::Alignment Horizontal;
    } cases[] = {
        {"fits", bold, QStringLiteral("Smithson"), QRect(10, 7, 200, 20), Qt::AlignLeft},
        {"fits at the right", bold, QStringLiteral("Smithson"), QRect(10, 7, 200, 20), Qt::AlignRight},
        {"line taller than the rect", bold, QStringLiteral("Jennifer Quayle"), QRect(10, 7, 200, 13),
         Qt::AlignLeft},
        {"odd height", small, QStringLiteral("Wright Department"), QRect(11, 5, 200, 17), Qt::AlignLeft},
        {"trailing blank at the right", bold, QStringLiteral("Walker "), QRect(10, 7, 200, 20),
         Qt::AlignRight},
        {"cut", bold, QStringLiteral("Wright Department"), QRect(10, 7, 70, 20), Qt::AlignLeft},
        {"cut at the right", small, QStringLiteral("Wright Department"), QRect(10, 7, 50, 20),
         Qt::AlignRight},
        {"too narrow for the ellipsis", bold, QStringLiteral("Walker"), QRect(10, 7, 4, 20), Qt::AlignLeft},
        {"accents", bold, QStringLiteral("\u00c5se \u00d6berg"), QRect(10, 7, 200, 18), Qt::AlignLeft},
        {"right-to-left script", small, QStringLiteral("\u05e9\u05dc\u05d5\u05dd Cohen"),
         QRect(10, 7, 200, 21), Qt::AlignRight},
        {"line break made a blank", small, QStringLiteral("Hall\nWood"), QRect(10, 7, 200, 20),
         Qt::AlignLeft},
        {"underlined link", link, QStringLiteral("Okafor"), QRect(10, 7, 200, 20), Qt::AlignLeft},
    };
    const struct {
        QImage::Format Format;
        QColor Ground, Pen;
        bool OnGround; // drawn with the ground given, so copied from its picture where it can be
    } looks[] = {
        {QImage::Format_RGB32, Qt::white, Qt::black, false},
        {QImage::Format_RGB32, Qt::white, Qt::black, true},
        {QImage::Format_ARGB32_Premultiplied, QColor(0xf0, 0xf4, 0xfa), QColor(0x20, 0x20, 0x40), true},
        {QImage::Format_RGB32, QColor(0x33, 0x66, 0xcc), Qt::white, true},
    };
    TKeptRowTexts texts;
    for (const auto& look : looks)
        for (const Qt::LayoutDirection direction :
             {Qt::LeftToRight, Qt::LayoutDirectionAuto, Qt::RightToLeft})
            for (const Qt::Alignment vertical : {Qt::AlignVCenter, Qt::AlignTop})
                for (const auto& c : cases) {
                    SCOPED_TRACE(testing::Message()
                                 << c.Name << ", painter's direction " << int(direction)
                                 << (vertical == Qt::AlignTop ? ", at the top" : ", centred") << ", format "
                                 << int(look.Format) << (look.OnGround ? ", on a ground" : ""));
                    const auto paint = [&](bool kept) {
                        QImage image(240, 40, look.Format);
                        image.fill(look.Ground);
                        QPainter painter(&image);
                        painter.setLayoutDirection(direction);
                        painter.setFont(c.Font);
                        painter.setPen(look.Pen);
                        if (kept) {
                            TKeptRowTexts::TGround ground{.Colour = look.Ground.rgba(),
                                                          .Plain = image.rect()};
                            texts.Draw(painter, c.Rect, c.Text,
                                       vertical == Qt::AlignTop ? c.Horizontal | Qt::AlignTop : c.Horizontal,
                                       look.OnGround ? &ground : nullptr);
                            // Copied (only drawText lays out underlines, line breaks and right-to-left
                            // painters): the part drawn on is the text's own pixels, not a box around it.
                            const bool drawnAsText = c.Font.underline() ||
                                                     c.Text.contains(QLatin1Char('\n')) ||
                                                     direction == Qt::RightToLeft;
                            if (look.OnGround && !drawnAsText && !ground.Drawn.empty())
                                EXPECT_LE(ground.Drawn.back().height(), c.Font.pixelSize() + 4);
                        } else {
                            const QFontMetrics metrics(painter.font());
                            painter.drawText(
                                c.Rect, int(c.Horizontal | vertical | Qt::TextSingleLine),
                                metrics.horizontalAdvance(c.Text) <= c.Rect.width()
                                    ? c.Text
                                    : metrics.elidedText(c.Text, Qt::ElideRight, c.Rect.width()));
                        }
                        return image;
                    };
                    const QImage expected = paint(false);
                    EXPECT_EQ(paint(true), expected);
                    EXPECT_EQ(paint(true), expected) << "drawn again";
                }
}

// A text is copied from its picture only over the plain ground: where something was drawn before it under
// its pixels, or where the ground is not plain, its glyphs are blended in as drawText does, and the part it
// drew on is counted as drawn for the texts after it.
TEST(KeldryDirectoryRows, AKeptTextOverWhatWasDrawnBlendsItsGlyphs) {
    QFont font;
    font.setPixelSize(15);
    const QString text = QStringLiteral("Wright");
    const QRect rect(10, 7, 200, 20);
    const QRect mark(14, 12, 6, 8); // under the text's first glyph
    const struct {
        const char* Case;
        bool MarkDrawn; // the mark is listed as drawn on
        QRect Plain;    // where the ground is plain
    } cases[] = {
        {"a mark drawn under it", true, QRect(0, 0, 240, 40)},
        {"a plain ground that ends under it", false, QRect(0, 0, 30, 40)},
    };
    TKeptRowTexts texts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        const auto paint = [&](bool kept) {
            QImage image(240, 40, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.fillRect(mark, Qt::red);
            painter.setFont(font);
            painter.setPen(Qt::black);
            TKeptRowTexts::TGround ground{.Colour = QColor(Qt::white).rgba(), .Plain = c.Plain};
            if (c.MarkDrawn) ground.Drawn.push_back(mark);
            if (kept) {
                texts.Draw(painter, rect, text, Qt::AlignLeft, &ground);
                EXPECT_EQ(ground.Drawn.size(), c.MarkDrawn ? 2u : 1u);
                EXPECT_TRUE(ground.Drawn.back().contains(QRect(rect.left(), rect.top() + 5, 40, 8)));
            } else {
                painter.drawText(rect, int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), text);
            }
            return image;
        };
        const QImage expected = paint(false);
        EXPECT_EQ(paint(true), expected);
        EXPECT_EQ(paint(true), expected) << "drawn again";
    }
}

// A style that drew rows before draws a row as a new style does after the fonts or a column's width
// changed: nothing laid out or cut for the old font or width shows.
TEST(KeldryDirectoryRows, ARowAfterAFontOrWidthChangeDrawsAsANewStyle) {
    const auto paint = [](TKeldryDrawingStyle& style, int32_t width) {
        QImage image(kWidth, 60, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        TRowPaint row = RowLook(painter, image.rect(), false, false, false);
        TDirectoryCell name;
        name.Width = width;
        name.Line1 = QStringLiteral("Harrington-Whitley");
        name.HasLine2 = true;
        name.Line2 = QStringLiteral("Wright Department");
        TDirectoryCell first;
        first.Width = kWidth - width;
        first.Line1 = QStringLiteral("Patricia");
        TDirectoryRowOptions options;
        style.DrawDirectoryItem(row, {name, first}, QColor(), options);
        return image;
    };
    const auto font = [](int pixels) {
        QFont f;
        f.setPixelSize(pixels);
        return f;
    };
    const struct {
        const char* Name;
        int Pixels;
        int32_t Width;
    } steps[] = {
        {"wide", 11, 200},       {"narrowed: cut", 11, 90}, {"narrower", 11, 60},
        {"larger font", 14, 60}, {"widened", 14, 200},      {"the first font again", 11, 200},
    };
    TKeldryDrawingStyle used(font(11), 16);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        used.RefreshMetrics(font(step.Pixels), 16);
        TKeldryDrawingStyle fresh(font(step.Pixels), 16);
        EXPECT_EQ(paint(used, step.Width), paint(fresh, step.Width));
    }
}

// Whatever a row's cells hold, nothing of them lands outside the row's content area (inside the panel's
// rim, above the notes bar), whether a text is copied from its picture, drawn as text or cut, and whether
// a picture fits in the row or not; that area is held only where something may reach out of it. The
// rows are drawn through the heights over which the first line's text leaves the content area, and so
// meets the rim, the notes bar's place (its colour unset: no bar drawn) and the panel's bottom in turn.
TEST(KeldryDirectoryRows, CellsStayInsideTheContentArea) {
    QPixmap red(32, 32);
    red.fill(Qt::red);
    const auto text = [](int32_t width, const char* line, bool link = false) {
        TDirectoryCell cell;
        cell.Width = width;
        cell.Line1 = QString::fromUtf8(line);
        cell.Link = link;
        return cell;
    };
    const auto picture = [&](int32_t width) {
        TDirectoryCell cell;
        cell.Width = width;
        cell.ImageColumn = true;
        cell.Picture = red;
        return cell;
    };
    const struct {
        const char* Name;
        std::vector<TDirectoryCell> Cells;
        bool ColouredNotes;
    } cases[] = {
        {"texts", {text(120, "Walker"), text(150, "Aoife")}, false},
        {"texts over the notes bar's place", {text(120, "Walker"), text(150, "Aoife")}, true},
        {"a text wider than the row",
         {text(60, "Walker"), text(1000, "Wright Department and Sons Limited")},
         false},
        {"a link", {text(120, "Walker", true), text(150, "Aoife")}, true},
        {"a picture", {picture(40), text(150, "Walker")}, false},
        {"a picture over the notes bar's place", {picture(40), text(150, "Walker")}, true},
    };
    QFont font;
    font.setPixelSize(20);
    TKeldryDrawingStyle style(font, 16);
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888})
        for (const auto& c : cases)
            for (int32_t height = 16; height <= 60; ++height) {
                SCOPED_TRACE(testing::Message()
                             << c.Name << ", row " << height << " high, format " << int(format));
                TDirectoryRowOptions options;
                options.ColouredNotes = c.ColouredNotes;
                const auto paint = [&](const std::vector<TDirectoryCell>& cells) {
                    QImage image(kWidth, height, format);
                    image.fill(Qt::magenta);
                    QPainter painter(&image);
                    TRowPaint row = RowLook(painter, image.rect(), false, false, false);
                    style.DrawDirectoryItem(row, cells, QColor(), options);
                    return image;
                };
                std::vector<TDirectoryCell> empty = c.Cells;
                for (TDirectoryCell& cell : empty) {
                    cell.Line1.clear();
                    cell.Picture = QPixmap();
                }
                const QImage drawn = paint(c.Cells);
                const QImage panel = paint(empty);
                const QRect content =
                    QRect(0, 0, kWidth, height).adjusted(3, 3, -4, -GP_NotesBarHeight(c.ColouredNotes) - 3);
                int32_t outside = 0;
                bool inside = false;
                for (int32_t y = 0; y < height; ++y)
                    for (int32_t x = 0; x < kWidth; ++x)
                        if (drawn.pixel(x, y) != panel.pixel(x, y)) {
                            if (content.contains(x, y))
                                inside = true;
                            else
                                ++outside;
                        }
                EXPECT_EQ(outside, 0);
                if (content.height() >= 8) EXPECT_TRUE(inside) << "the cells show in the row";
            }
}

TEST(KeldryRows, NoCallNoPaint) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    TRowPaint row;
    row.Painter = &painter;
    row.Rect = image.rect();
    TKeldryDrawingStyle style(SmallFont(), 16);
    style.DrawActiveCallItem(row, nullptr);
    style.DrawQueuedCallItem(row, nullptr);
    style.DrawCallProgressItem(row, nullptr);
    style.DrawQueueItem(row, nullptr);
    painter.end();
    EXPECT_EQ(image.pixelColor(kWidth / 2, kHeight / 2), QColor(Qt::magenta));
}

} // namespace
