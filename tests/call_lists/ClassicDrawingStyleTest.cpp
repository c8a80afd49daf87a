// The flat style: its band and icon column, its row heights, the priority bracket with the texts kept
// clear of it, the number chip cut so that the ellipsis fits, and the directory rows' backgrounds.

#include "call_lists/ClassicDrawingStyle.h"
#include "call_lists/ParkDevicesModel.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueueCall.h"
#include "session/model/QCallColour.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

QFont ClassicTestFont() {
    QFont font;
    font.setPixelSize(11);
    return font;
}

const QColor kClassicList(255, 255, 255);

TRowPaint ClassicTestRow(QPainter& painter, const QRect& rect) {
    TRowPaint row;
    row.Painter = &painter;
    row.Rect = rect;
    row.ListColour = row.FillColour = kClassicList;
    row.FontColour = row.WindowText = Qt::black;
    row.ButtonFace = QColor(200, 200, 200);
    return row;
}

TEST(ClassicStyle, TheBandIsThereOnlyWhileSomeQueueHasAColour) {
    TClassicDrawingStyle style(ClassicTestFont(), 16);
    ASSERT_EQ(TQCallColour::SetColourCount(), 0);
    EXPECT_EQ(style.GetColourBandWidth(), 0);
    EXPECT_EQ(style.GetIconColumnWidth(), 16 + 2 * kColumnMargin);
    {
        TQCallColour colour;
        colour.SetColour(clBlue);
        EXPECT_EQ(style.GetColourBandWidth(), 10);
        EXPECT_EQ(style.GetIconColumnWidth(), 16 + 2 * kColumnMargin + 10);
    }
    EXPECT_EQ(style.GetColourBandWidth(), 0);
    // Both fonts are the main window's, and nothing is added round the icons.
    EXPECT_EQ(style.ItemFont(), style.DetailFont());
    EXPECT_EQ(style.VerticalMargin(), 0);
    EXPECT_EQ(style.IconColumnExtra(), 0);
}

TEST(ClassicStyle, RowsAreWholeLinesOfTheListFont) {
    TClassicDrawingStyle style(ClassicTestFont(), 16);
    struct Case {
        bool Tag, Replies;
        int32_t Active, Queued, Progress;
    };
    // Proposed 14 (the list font's line), icons 16: lines of the proposed height (or the icon's, for the
    // calls in progress) and 3 pixels above and below.
    const Case cases[] = {
        {true, false, 14 * 5 + 6, 14 * 4 + 6, 16 * 3 + 6},
        {false, false, 14 * 4 + 6, 14 * 3 + 6, 16 * 2 + 6},
        {false, true, 14 * 4 + 6, 14 * 3 + 6, 16 * 3 + 6},
    };
    TRowOptions options;
    options.IconSize = 16;
    for (const Case& c : cases) {
        options.ShowCallRoutingTag = c.Tag;
        options.DisplayPageMessageReplies = c.Replies;
        EXPECT_EQ(style.MeasureActiveCallItem(14, options), c.Active) << c.Tag << c.Replies;
        EXPECT_EQ(style.MeasureQueuedCallItem(14, options), c.Queued) << c.Tag << c.Replies;
        EXPECT_EQ(style.MeasureCallProgressItem(14, options), c.Progress) << c.Tag << c.Replies;
    }
    TDirectoryRowOptions directory;
    directory.IconSize = 16;
    EXPECT_EQ(style.MeasureDirectoryItem(directory), std::max(16, QFontMetrics(ClassicTestFont()).height()));

    // Park rows: as high as the device with the most lines needs, at least 22.
    TParkRowDetails free;
    free.Caption = QStringLiteral("Park 1");
    TParkRowDetails parked = free;
    parked.HasCall = true;
    parked.CallForExt = QStringLiteral("2001");
    parked.RoutingTag = QStringLiteral("Sales");
    EXPECT_EQ(TClassicDrawingStyle::ParkedDeviceLineCount(free, true), 1);
    EXPECT_EQ(TClassicDrawingStyle::ParkedDeviceLineCount(parked, false), 3);
    EXPECT_EQ(TClassicDrawingStyle::ParkedDeviceLineCount(parked, true), 4);
    const QFontMetrics metrics(ClassicTestFont());
    const int32_t line = metrics.height() + metrics.leading();
    EXPECT_EQ(style.MeasureParkedDeviceList({&free}, true), std::max(22, line + 12));
    EXPECT_EQ(style.MeasureParkedDeviceList({&free, &parked}, true), 4 * line + 12);
    EXPECT_EQ(style.MeasureParkedDeviceList({}, true), 22);
}

// A call in progress across five columns of a 400-pixel row, with a long state text in the last column.
QImage PaintClassicProgressRow(TColor priority) {
    QImage image(400, 60, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    TRowPaint row = ClassicTestRow(painter, image.rect());
    row.Options.ShowCallRoutingTag = false;
    row.Columns = {{0, 40}, {40, 120}, {120, 180}, {180, 300}, {300, 400}};
    TQueueCall call;
    call.NameText = QStringLiteral("Caller");
    call.StatusText = QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    call.NumberText = QStringLiteral("0163296085001632960850");
    call.SetRoutingTag(priority == clRed ? QStringLiteral("{R+}tag") : QStringLiteral("tag"));
    EXPECT_EQ(call.PriorityColour(), priority);
    TClassicDrawingStyle style(ClassicTestFont(), 16);
    style.DrawCallProgressItem(row, &call);
    return image;
}

bool ClassicDarkIn(const QImage& image, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (const QColor c = image.pixelColor(x, y); c.red() < 100 && c.green() < 100 && c.blue() < 100)
                return true;
    return false;
}

TEST(ClassicRows, ThePriorityBracketFramesTheRowAndTheTextsStopBeforeIt) {
    const QImage plain = PaintClassicProgressRow(clNone);
    const QImage priority = PaintClassicProgressRow(clRed);
    const QColor red(255, 0, 0);
    // Bars along the top and the bottom, and the wide one at the trailing edge.
    EXPECT_EQ(priority.pixelColor(200, 1), red);
    EXPECT_EQ(priority.pixelColor(200, 58), red);
    EXPECT_EQ(priority.pixelColor(392, 30), red);
    EXPECT_EQ(priority.pixelColor(385, 30), red) << "15 pixels wide";
    EXPECT_NE(priority.pixelColor(384, 30), red);
    EXPECT_EQ(plain.pixelColor(200, 1), kClassicList);
    EXPECT_EQ(plain.pixelColor(392, 30), kClassicList);
    // Without a bracket the long state runs to the column's end; with one it stops 15 pixels earlier.
    EXPECT_TRUE(ClassicDarkIn(plain, QRect(380, 3, 14, 54)));
    EXPECT_FALSE(ClassicDarkIn(priority, QRect(385, 3, 15, 54)));
    EXPECT_TRUE(ClassicDarkIn(priority, QRect(320, 3, 50, 54)));
}

// The bounds of the pixels in the chip's colour.
QRect ClassicChipOf(const QImage& image, const QColor& chip) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == chip) box |= QRect(x, y, 1, 1);
    return box;
}

TEST(ClassicRows, TheNumberChipIsAsWideAsTheNumberAndLeavesRoomForTheEllipsis) {
    const QFontMetrics metrics(ClassicTestFont());
    struct Case {
        const char* Name;
        QString Number, Company;
        bool Cut;
    };
    const Case cases[] = {
        {"short, no company", QStringLiteral("0163296"), QString(), false},
        {"short, with company", QStringLiteral("0163296"), QStringLiteral("Acme"), false},
        {"too long", QString(60, QLatin1Char('8')), QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QImage image(300, 90, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        TRowPaint row = ClassicTestRow(painter, image.rect());
        TLocalCall call;
        call.Origin = 1; // internal: a blue chip
        call.SetCallStatus(2);
        call.NameText = QStringLiteral("Ada");
        call.NumberText = c.Number;
        call.CompanyText = c.Company;
        TClassicDrawingStyle style(ClassicTestFont(), 16);
        style.DrawActiveCallItem(row, &call);
        painter.end();
        const QRect chip = ClassicChipOf(image, QColor(0, 0, 255));
        ASSERT_FALSE(chip.isEmpty());
        if (c.Cut) {
            EXPECT_LE(chip.right(), 299 - metrics.horizontalAdvance(QStringLiteral("...")));
        } else {
            EXPECT_NEAR(chip.width(), metrics.horizontalAdvance(c.Number), 1);
        }
    }
}

TEST(ClassicRows, ADirectoryRowTakesTheNotesColourOrEveryOtherRowTheAlternateColour) {
    const QColor notes(255, 255, 0), alternate(0, 0, 128);
    struct Case {
        const char* Name;
        bool ColouredNotes, HasNotes;
        int Index;
        QColor Fill;
    };
    const Case cases[] = {
        {"notes colour", true, true, 0, notes},
        {"notes colour beats the alternate", true, true, 1, notes},
        {"notes colours off: alternate on an odd row", false, true, 1, alternate},
        {"even row", false, false, 2, kClassicList},
        {"odd row", false, false, 3, alternate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QImage image(300, 20, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        TRowPaint row = ClassicTestRow(painter, image.rect());
        row.Index = c.Index;
        TDirectoryRowOptions options;
        options.ColouredNotes = c.ColouredNotes;
        options.AlternateRowColour = alternate;
        TDirectoryCell cell;
        cell.Width = 120;
        cell.Line1 = QStringLiteral("Lovelace");
        TClassicDrawingStyle style(ClassicTestFont(), 16);
        style.DrawDirectoryItem(row, {cell}, c.HasNotes ? notes : QColor(), options);
        painter.end();
        // The whole row, not a bar: the far end too.
        EXPECT_EQ(image.pixelColor(290, 10), c.Fill);
        EXPECT_EQ(image.pixelColor(290, 1), c.Fill);
        // The text in the colour that reads on the background.
        const bool darkBackground = c.Fill == alternate;
        bool light = false, dark = false;
        for (int x = 0; x < 120; ++x)
            for (int y = 0; y < 20; ++y) {
                const int grey = qGray(image.pixel(x, y));
                light |= grey > 240 && image.pixelColor(x, y) != c.Fill;
                dark |= grey < 30;
            }
        EXPECT_EQ(darkBackground ? light : dark, true);
    }
}

} // namespace
