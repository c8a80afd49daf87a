// The header painters and the notes-colour choice, painted into images.

#include "console_window/HeaderPainting.h"

#include "call_lists/AppGraphics.h"
#include "call_lists/EnhancedColumnsListView.h"
#include "call_lists/LampPictures.h"
#include "core/StringConstants.h"
#include "directory/ContactDisplay.h"
#include "presence/model/BLFImages.h"
#include "session/model/DisplayColumn.h"
#include "settings/DisplayColumnCatalogue.h"

#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

// The smallest rectangle holding the image's dark pixels (the text), empty when there are none.
QRect DarkPixels(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)).lightness() < 60) box |= QRect(x, y, 1, 1);
    return box;
}

QImage Blank(const QSize& size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

QImage PaintedSection(const QString& text, uint8_t state, Qt::Alignment alignment) {
    QImage image = Blank(QSize(120, 24));
    QPainter painter(&image);
    GP_DrawHeaderColumnBKGnd(painter, nullptr, image.rect(), text, state, alignment);
    return image;
}

TEST(HeaderPainting, IconColumnStates) {
    const struct {
        uint8_t State;
        bool AllowClick, AllowResize;
        uint8_t Drawn;
    } cases[] = {
        {hdsPressed | hdsHot, true, true, hdsPressed | hdsHot},
        {hdsPressed | hdsHot, false, false, hdsHot}, // pressed without clicks: only the hot state stays
        {hdsPressed, false, true, hdsNone},
        {hdsHot, false, false, hdsNone}, // neither clicks nor resizing: no light under the mouse
        {hdsHot, false, true, hdsHot},
        {hdsHot, true, false, hdsHot},
        {hdsNone, false, false, hdsNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GP_HeaderDrawStateOf(c.State, c.AllowClick, c.AllowResize), c.Drawn)
            << int(c.State) << c.AllowClick << c.AllowResize;
}

TEST(HeaderPainting, TextAndPictureRectangles) {
    const QRect section(10, 0, 100, 30);
    EXPECT_EQ(GP_HeaderTextRect(section, hdsNone), QRect(16, 0, 88, 30));
    EXPECT_EQ(GP_HeaderTextRect(section, hdsPressed), QRect(17, 1, 88, 30));
    EXPECT_EQ(GP_HeaderTextRect(section, hdsHot), QRect(16, 0, 88, 30));
    // Inner 16..103 (88 wide), 2..27 (26 high): a 16-pixel picture at 16 + 36, 2 + 5.
    EXPECT_EQ(GP_HeaderPictureRect(section, hdsNone, 16, 16), QRect(52, 7, 16, 16));
    EXPECT_EQ(GP_HeaderPictureRect(section, hdsPressed, 16, 16), QRect(53, 8, 16, 16));
    // Wider than the inside: at the inner left; higher than the inside: at the inner top.
    EXPECT_EQ(GP_HeaderPictureRect(QRect(0, 0, 20, 14), hdsNone, 16, 16), QRect(6, 2, 16, 16));
}

TEST(HeaderPainting, SectionTextFollowsTheStateAndTheAlignment) {
    const QRect plain = DarkPixels(PaintedSection(QStringLiteral("Name"), hdsNone, Qt::AlignLeft));
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_GE(plain.left(), 6) << "the margin";
    EXPECT_LE(plain.left(), 8);
    const QRect pressed = DarkPixels(PaintedSection(QStringLiteral("Name"), hdsPressed, Qt::AlignLeft));
    EXPECT_EQ(pressed.topLeft(), plain.topLeft() + QPoint(1, 1));
    const QRect right = DarkPixels(PaintedSection(QStringLiteral("Name"), hdsNone, Qt::AlignRight));
    EXPECT_GE(right.right(), 120 - 6 - 3);
    EXPECT_LE(right.right(), 120 - 6);
    const QRect centred = DarkPixels(PaintedSection(QStringLiteral("Name"), hdsNone, Qt::AlignHCenter));
    EXPECT_LE(std::abs(centred.center().x() - 60), 2);
    // A text too long for the section ends in an ellipsis inside the margin.
    const QRect longText =
        DarkPixels(PaintedSection(QStringLiteral("A caption much too long for its section"), hdsNone, {}));
    EXPECT_LE(longText.right(), 120 - 6);
}

class HeaderPicture : public ::testing::Test {
protected:
    void SetUp() override {
        GP_CreateAppGraphics();
        QString error;
        ASSERT_TRUE(G_AppGraphics->LoadCorrectSizedImages(fssNormal, error)) << error.toStdString();
        FModel.setHorizontalHeaderLabels({QStringLiteral("Status")});
        FList.setModel(&FModel);
    }
    void TearDown() override { GP_DestroyAppGraphics(); }

    QImage Paint(const TBmpDisplayColumn* column, uint8_t state, bool& defaultDraw) {
        QImage image = Blank(QSize(60, 30));
        QPainter painter(&image);
        GP_DrawBMPHeaderColumn(painter, FList, 0, column, image.rect(), state, defaultDraw);
        return image;
    }

    QStandardItemModel FModel;
    TEnhancedColumnsListView FList;
};

TEST_F(HeaderPicture, IconColumnShowsItsPictureCentredAndKeepsTheOthersDefault) {
    const int32_t pictureIndex = 3;
    const TBmpDisplayColumn column(QStringLiteral("Status"), &pictureIndex);
    bool defaultDraw = true;
    const QImage painted = Paint(&column, hdsNone, defaultDraw);
    EXPECT_FALSE(defaultDraw);
    // Inner 6..53 (48 wide), 2..27 (26 high): the 16-pixel picture at 6 + 16, 2 + 5.
    const QImage picture = G_AppGraphics->Image(ilMain, pictureIndex).toImage();
    ASSERT_EQ(picture.width(), 16);
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (qAlpha(picture.pixel(x, y)) == 255) {
                ++opaque;
                EXPECT_EQ(painted.pixel(22 + x, 7 + y), picture.pixel(x, y)) << x << "," << y;
            }
    ASSERT_GT(opaque, 0);

    // Without clicks a pressed header is drawn as a plain one.
    FList.Column(0).AllowClick = false;
    bool pressedDefault = true;
    EXPECT_EQ(Paint(&column, hdsPressed, pressedDefault), painted);

    // No picture, or no icon column: the list draws the header itself.
    const int32_t none = -1;
    const TBmpDisplayColumn withoutPicture(QStringLiteral("Status"), &none);
    bool untouched = true;
    EXPECT_EQ(Paint(&withoutPicture, hdsNone, untouched), Blank(QSize(60, 30)));
    EXPECT_TRUE(untouched);
    EXPECT_EQ(Paint(nullptr, hdsNone, untouched), Blank(QSize(60, 30)));
    EXPECT_TRUE(untouched);
}

// The catalogue's icon columns head their columns with the pictures the rows show: the available presence
// dot, the on-hook lamp, the plain note, the alternates; the whisper page and calendar columns with pictures
// of their own. Without the pictures every header is left to the list.
TEST_F(HeaderPicture, EveryIconColumnOfTheCatalogueHeadsItsColumnWithItsPicture) {
    const TStringConstantsForm messages(nullptr);
    TDisplayColumnCatalogue catalogue;
    const TDisplayColumnList& fields = catalogue.FieldColumnList();
    const QPixmap available = G_AppGraphics->ImageOf(ilMain, GP_StatusPictureId(ciRemotePresence + 5));
    const struct {
        const QString* Caption;
        QPixmap Expected; // null: a picture no other column shows
    } cases[] = {
        {&strICON_USER_PRESENCE_TEXT, available},
        {&strICON_DEFAULT_PRESENCE_TEXT, available},
        {&strICON_PHONE_STATUS_TEXT, GP_LampPicture(biOnHook, false)},
        {&strICON_WHISPER_PAGE_TEXT, {}},
        {&strICON_CALENDAR_TEXT, {}},
        {&strICON_INFORMATION_TEXT, G_AppGraphics->ImageOf(ilMain, GP_StatusPictureId(ciContactNotes))},
        {&strICON_ALTERNATES_TEXT, G_AppGraphics->ImageOf(ilMain, GP_StatusPictureId(ciAlternateContacts))},
    };
    ASSERT_EQ(std::size(cases), size_t(icIconColumnCount));
    QList<QImage> shown;
    for (int i = 0; i < icIconColumnCount; ++i) {
        const auto* column = dynamic_cast<const TBmpDisplayColumn*>(fields.Columns(i));
        ASSERT_NE(column, nullptr);
        SCOPED_TRACE(column->Caption.toStdString());
        EXPECT_EQ(column->Caption, *cases[i].Caption);
        bool defaultDraw = true;
        const QImage painted = Paint(column, hdsNone, defaultDraw);
        EXPECT_FALSE(defaultDraw);
        const QImage picture = G_AppGraphics->Image(ilMain, column->GetImageIndex()).toImage();
        ASSERT_EQ(picture.width(), 16);
        if (!cases[i].Expected.isNull()) EXPECT_EQ(picture, cases[i].Expected.toImage());
        // The picture is what the header shows, centred as every header picture.
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (qAlpha(picture.pixel(x, y)) == 255) {
                    ++opaque;
                    EXPECT_EQ(painted.pixel(22 + x, 7 + y), picture.pixel(x, y)) << x << "," << y;
                }
        EXPECT_GT(opaque, 0);
        shown << picture;
    }
    // The whisper page and calendar pictures are told apart from each other and from the rest.
    for (const int own : {int(icWhisperPage), int(icCalendar)})
        for (int other = 0; other < shown.size(); ++other)
            if (other != own) EXPECT_NE(shown[own], shown[other]) << own << " " << other;

    GP_DestroyAppGraphics();
    for (int i = 0; i < icIconColumnCount; ++i) {
        bool untouched = true;
        const auto* column = dynamic_cast<const TBmpDisplayColumn*>(fields.Columns(i));
        EXPECT_EQ(Paint(column, hdsNone, untouched), Blank(QSize(60, 30))) << i;
        EXPECT_TRUE(untouched) << i;
    }
}

TEST(NotesColourChoice, TwelveColoursWithTheirSwatches) {
    const TStringConstantsForm messages(nullptr);
    GP_FillContactNotesColourComboBox(nullptr);
    QComboBox combo;
    combo.addItem(QStringLiteral("left over"));
    GP_FillContactNotesColourComboBox(&combo);
    const QStringList names = {"Default", "Blue",  "Cyan", "Green", "Lime", "Maroon",
                               "Navy",    "Olive", "Pink", "Red",   "Teal", "Violet"};
    ASSERT_EQ(combo.count(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(combo.itemText(i), names[i]);
        EXPECT_EQ(combo.itemData(i, kNotesColourPictureRole).toInt(), 200 + i) << i;
    }

    // An item: its swatch in the picture square, its name icon size + 6 further on.
    GP_CreateAppGraphics();
    QString error;
    ASSERT_TRUE(G_AppGraphics->LoadCorrectSizedImages(fssNormal, error)) << error.toStdString();
    QImage image = Blank(QSize(120, 24));
    {
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.palette.setColor(QPalette::Base, Qt::white);
        option.palette.setColor(QPalette::Text, Qt::black);
        option.state = QStyle::State_Enabled;
        TNotesColourDelegate().paint(&painter, option, combo.model()->index(1, 0));
    }
    const QImage swatch = G_AppGraphics->ImageOf(ilLarge, 201).toImage().scaled(16, 16);
    // The 16-pixel square 4 pixels down in the 24-pixel row.
    EXPECT_EQ(image.pixel(8, 12), swatch.pixel(8, 8));
    const QRect text = DarkPixels(image.copy(17, 0, 103, 24));
    ASSERT_FALSE(text.isEmpty());
    EXPECT_GE(text.left() + 17, 16 + 6);
    EXPECT_LE(text.top(), 6) << "the name stands at the top";
    GP_DestroyAppGraphics();
}

} // namespace
