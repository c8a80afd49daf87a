// The font-size steps and the image lists: which set each step reads, and the index every identifier
// gets from the loading order the row painters rely on; the status pictures of the directory rows and the
// presence columns, and that they tell their states apart. Their pictures go to
// test-screens/status-pictures.png.

#include "call_lists/AppGraphics.h"
#include "BuildFolders.h"
#include "call_lists/KeldryDrawingStyle.h"
#include "call_lists/LampPictures.h"
#include "directory/ContactDisplay.h"
#include "session/calls/CustomCallObject.h"
#include "support/TestScreens.h"

#include <QImage>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

struct StepCase {
    TFontSizeStyle Step;
    const char* Action;
    int32_t PointSize, IconSize, ToolbarSize;
    const char* Set;
    int32_t ParkedWidth;
    TToolbarMinimumWidths MinWidths;
};

TEST(FontSizeSteps, EachStepSetsItsSizesAndImageSet) {
    const StepCase cases[] = {
        {fssNormal, "FontSizeDefaultAction", 8, 16, 24, "kdsires", 225, {120, 144, 240}},
        // Medium keeps the small pictures but takes a 10-point font.
        {fssMedium, "FontSizeMediumAction", 10, 16, 24, "kdsires", 260, {120, 144, 240}},
        {fssLarge, "FontSizeLargeAction", 14, 24, 24, "kdmires", 375, {120, 144, 240}},
        {fssExtraLarge, "FontSizeExtraLargeAction", 18, 32, 32, "kdlires", 450, {160, 192, 320}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.Action);
        const TFontSizeStep& step = GP_FontSizeStep(c.Step);
        EXPECT_EQ(step.PointSize, c.PointSize);
        EXPECT_EQ(step.IconSize, c.IconSize);
        EXPECT_EQ(step.ToolbarImageSize, c.ToolbarSize);
        EXPECT_STREQ(step.ImageSet, c.Set);
        EXPECT_EQ(step.ParkedDeviceColumnWidth, c.ParkedWidth);
        const TToolbarMinimumWidths widths = GP_ToolbarMinimumWidths(c.Step);
        EXPECT_EQ(widths.QueuesListBasePanel, c.MinWidths.QueuesListBasePanel);
        EXPECT_EQ(widths.CallControlActionToolBar, c.MinWidths.CallControlActionToolBar);
        EXPECT_EQ(widths.DirectoriesToolBar, c.MinWidths.DirectoriesToolBar);
        EXPECT_EQ(GP_FontSizeStepOfAction(QString::fromLatin1(c.Action)), c.Step);
    }
    // Any other sender is the default step.
    EXPECT_EQ(GP_FontSizeStepOfAction(QStringLiteral("ViewClassicStyleAction")), fssNormal);
    EXPECT_EQ(GP_FontSizeStepOfAction(QString()), fssNormal);
}

struct IndexCase {
    TImageListKind Kind;
    int32_t Id;
    int32_t Occurrence;
    int32_t Index;
};

TEST(ImageLists, IdentifiersTakeTheirPositionInTheLoadingOrder) {
    const IndexCase cases[] = {
        {ilQueue, 1, 0, 0},
        {ilQueue, 8, 0, 7},
        {ilQueue, 9, 0, -1},
        // Tool bar: ascending, each alternative picture right after its action's.
        {ilToolbar, 9, 0, 0},
        {ilToolbar, 21, 0, 12},
        {ilToolbar, 192, 0, 13},
        {ilToolbar, 22, 0, 14},
        {ilToolbar, 233, 0, 15},
        {ilToolbar, 23, 0, 16},
        {ilToolbar, 234, 0, 17},
        {ilToolbar, 24, 0, 18},
        {ilToolbar, 42, 0, 36},
        {ilToolbar, 228, 0, 37},
        {ilToolbar, 230, 0, 38},
        {ilToolbar, 231, 0, 39},
        {ilToolbar, 235, 0, 40},
        {ilToolbar, 248, 0, 53},
        {ilToolbar, 229, 0, -1},
        // Large row pictures.
        {ilLarge, 68, 0, 0},
        {ilLarge, 48, 0, 8},
        {ilLarge, 185, 0, 13},
        {ilLarge, 74, 0, 15},
        {ilLarge, 112, 0, 31},
        {ilLarge, 189, 0, 32},
        {ilLarge, 118, 0, 36},
        {ilLarge, 170, 0, 48},
        {ilLarge, 195, 0, 49},
        {ilLarge, 225, 0, 53},
        {ilLarge, 197, 0, 54},
        {ilLarge, 223, 0, 80},
        // List icons: the small partners of the first 49 large pictures, then the rest.
        {ilMain, 67, 0, 0},
        {ilMain, 47, 0, 8},
        {ilMain, 169, 0, 48},
        {ilMain, 86, 0, 49},
        {ilMain, 90, 0, 56},
        {ilMain, 141, 0, 57},
        {ilMain, 163, 0, 79},
        {ilMain, 164, 0, 80},
        {ilMain, 44, 0, 81},
        {ilMain, 181, 0, 85},
        {ilMain, 183, 0, 87},
        {ilMain, 181, 1, 88},
        {ilMain, 181, 2, -1},
        {ilMain, 178, 0, 96},
        {ilMain, 179, 0, 97},
        {ilMain, 180, 0, 98},
        {ilMain, 165, 0, 99},
        {ilMain, 232, 0, 105},
        {ilMain, 253, 0, 108},
        {ilMain, 251, 0, 109},
        {ilMain, 257, 0, 114},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "list " << int(c.Kind) << " id " << c.Id << " #" << c.Occurrence);
        EXPECT_EQ(TAppGraphics::IndexOf(c.Kind, c.Id, c.Occurrence), c.Index);
    }
    EXPECT_EQ(GP_ImageLoadOrder(ilQueue).size(), 8u);
    EXPECT_EQ(GP_ImageLoadOrder(ilToolbar).size(), 54u);
    EXPECT_EQ(GP_ImageLoadOrder(ilLarge).size(), 81u);
    EXPECT_EQ(GP_ImageLoadOrder(ilMain).size(), 115u);
    // An index below 49 shows the same picture in both row lists.
    for (int32_t i = 0; i < 49; ++i)
        EXPECT_EQ(GP_ImageLoadOrder(ilMain)[size_t(i)], GP_ImageLoadOrder(ilLarge)[size_t(i)] - 1) << i;
}

TEST(ImageLists, EachStepLoadsItsSetAtItsSizes) {
    struct SizeCase {
        TFontSizeStyle Step;
        int32_t Main, Toolbar;
    };
    const SizeCase cases[] = {
        {fssNormal, 16, 24}, {fssMedium, 16, 24}, {fssLarge, 24, 24}, {fssExtraLarge, 32, 32}};
    TAppGraphics graphics;
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(int(c.Step));
        QString error;
        ASSERT_TRUE(graphics.LoadCorrectSizedImages(c.Step, error)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(graphics.Step(), c.Step);
        EXPECT_EQ(graphics.IconSize(), c.Main);
        EXPECT_EQ(graphics.Count(ilMain), 115);
        EXPECT_EQ(graphics.Count(ilToolbar), 54);
        EXPECT_EQ(graphics.ImageOf(ilMain, 179).width(), c.Main);
        EXPECT_EQ(graphics.ImageOf(ilToolbar, 9).width(), c.Toolbar);
        EXPECT_EQ(graphics.ImageOf(ilLarge, 68).width(), 32);
        EXPECT_EQ(graphics.Image(ilQueue, 0).width(), 32);
        EXPECT_TRUE(graphics.Image(ilMain, 115).isNull());
        EXPECT_TRUE(graphics.Image(ilMain, -1).isNull());
    }
}

// Every status picture the directory rows and the presence statuses can ask for, with what it shows.
struct StatusPicture {
    int32_t Image;
    QString What;
};

std::vector<StatusPicture> AllStatusPictures() {
    std::vector<StatusPicture> pictures = {
        {ciHomeNumber, "home"},
        {ciMobileNumber, "mobile"},
        {ciBusiness1Number, "business 1"},
        {ciBusiness2Number, "business 2"},
        {ciFaxNumber, "fax"},
        {ciPagerNumber, "pager"},
        {ciBLFUnavailable, "lamp unavailable"},
        {ciAlternateRow, "alternate row"},
        {ciAssistantRow, "assistant row"},
        {ciForwardToRow, "forward-to row"},
        {ciAlternateNumbers, "alternate numbers"},
        {ciAlternateContacts, "alternate contacts"},
        {ciAssistantAvailable, "assistant available"},
    };
    for (int32_t colour = 0; colour < 12; ++colour) {
        pictures.push_back({ciContactNotes + colour, QStringLiteral("notes %1").arg(colour)});
        pictures.push_back(
            {ciContactImportantNotes + colour, QStringLiteral("important notes %1").arg(colour)});
    }
    // Only the slots a status of the source can select are filled.
    for (int32_t type = 0; type < kDriverTypeCount; ++type) {
        const std::array<int32_t, 14> set = GP_PresenceImageSet(type);
        for (size_t slot = 0; slot < set.size(); ++slot)
            if (set[slot] != ciNone)
                pictures.push_back(
                    {set[slot], QStringLiteral("presence source %1 slot %2").arg(type).arg(slot)});
    }
    return pictures;
}

class StatusPictures : public testing::Test {
protected:
    void SetUp() override { GP_CreateAppGraphics(); }
    void TearDown() override { GP_DestroyAppGraphics(); }
    static void Load(TFontSizeStyle step) {
        QString error;
        ASSERT_TRUE(G_AppGraphics->LoadCorrectSizedImages(step, error)) << error.toStdString();
    }
};

TEST_F(StatusPictures, EveryStatusPictureIsAListIconAtEveryIconSize) {
    const std::vector<StatusPicture> pictures = AllStatusPictures();
    // The sheet: a block of rows of sixteen per size.
    constexpr int kAcross = 16;
    const int rows = (int(pictures.size()) + kAcross - 1) / kAcross;
    QImage sheet(kAcross * 36, 3 * rows * 36 + 2 * 12, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int32_t row = 0;
    for (TFontSizeStyle step : {fssNormal, fssLarge, fssExtraLarge}) {
        Load(step);
        const int32_t size = G_AppGraphics->IconSize();
        for (size_t i = 0; i < pictures.size(); ++i) {
            SCOPED_TRACE(testing::Message() << pictures[i].What.toStdString() << " at " << size);
            const QPixmap picture = GP_MainPicture(pictures[i].Image);
            ASSERT_FALSE(picture.isNull());
            EXPECT_EQ(picture.size(), QSize(size, size));
            // The status window draws them at the large pictures' size.
            EXPECT_EQ(GP_LargeOrStatusPicture(pictures[i].Image).size(), QSize(32, 32));
            painter.drawPixmap(int(i) % kAcross * 36 + 2, (row * rows + int(i) / kAcross) * 36 + row * 12 + 2,
                               picture);
        }
        // A number without a lamp shows its picture in the phone-status column too.
        for (int32_t image : {ciHomeNumber, ciPagerNumber, ciBLFUnavailable})
            EXPECT_EQ(GP_LampPicture(image, false).cacheKey(), GP_MainPicture(image).cacheKey()) << image;
        // A call with notes shows the notes indicator.
        EXPECT_FALSE(GP_CallIndicatorPicture(ciNotes).isNull());
        ++row;
    }
    painter.end();
    QLabel label;
    label.setPixmap(QPixmap::fromImage(sheet));
    label.setFixedSize(sheet.size());
    EXPECT_TRUE(testsupport::SaveTestScreen(label, testsupport::BuildPath(QStringLiteral("test-screens")),
                                            QStringLiteral("status-pictures")));
    // An unknown status picture and none draw nothing; an identifier is drawn as itself.
    EXPECT_TRUE(GP_MainPicture(ciNone).isNull());
    EXPECT_TRUE(GP_MainPicture(ciOwnPresence + 4).isNull());
    EXPECT_TRUE(GP_MainPicture(ciContactNotes + 12).isNull());
    EXPECT_EQ(GP_MainPicture(179).cacheKey(), G_AppGraphics->ImageOf(ilMain, 179).cacheKey());
    EXPECT_EQ(GP_LargeOrStatusPicture(8).cacheKey(), G_AppGraphics->Image(ilLarge, 8).cacheKey());
    EXPECT_TRUE(GP_LargeOrStatusPicture(ciCalendarPresence + 0).isNull());
}

// Pictures that an operator must tell apart differ at every size: each group's pictures are pairwise
// different (compared as drawn, so that two identifiers with the same drawing count as one).
TEST_F(StatusPictures, StatesAnOperatorMustTellApartLookDifferent) {
    const auto presence = [](int32_t type, std::initializer_list<int32_t> chosen) {
        std::vector<int32_t> images;
        for (int32_t slot : chosen)
            images.push_back(GP_PresenceImageSet(type)[size_t(slot)]);
        return images;
    };
    std::vector<int32_t> notes;
    for (int32_t colour = 0; colour < 12; ++colour) {
        notes.push_back(ciContactNotes + colour);
        notes.push_back(ciContactImportantNotes + colour);
    }
    const struct {
        const char* Group;
        std::vector<int32_t> Images;
    } groups[] = {
        // Do not disturb, alternate number, both, presence status set, available, not enabled.
        {"own presence", presence(dtKeldry, {0, 1, 2, 3, 5, 9})},
        // Do not disturb, busy, available, away, unknown, offline.
        {"remote presence", presence(dtXMPPonSite, {0, 3, 5, 6, 9, 10})},
        {"instant messaging", presence(dtSkype, {0, 3, 5, 6, 9, 10})},
        // Busy, free, unknown, out of office, tentative.
        {"calendar", presence(dtCalendar, {3, 5, 9, 12, 13})},
        {"number types", {ciHomeNumber, ciMobileNumber, ciBusiness1Number, ciFaxNumber, ciPagerNumber}},
        {"alternates column", {ciAlternateNumbers, ciAlternateContacts, ciAssistantAvailable}},
        {"alternate rows", {ciAlternateRow, ciAssistantRow, ciForwardToRow}},
        {"notes", notes},
    };
    for (TFontSizeStyle step : {fssNormal, fssLarge, fssExtraLarge}) {
        Load(step);
        for (const auto& group : groups) {
            for (size_t a = 0; a < group.Images.size(); ++a)
                for (size_t b = a + 1; b < group.Images.size(); ++b)
                    EXPECT_NE(GP_MainPicture(group.Images[a]).toImage(),
                              GP_MainPicture(group.Images[b]).toImage())
                        << group.Group << ": " << group.Images[a] << " and " << group.Images[b] << " at step "
                        << int(step);
        }
    }
}

} // namespace
