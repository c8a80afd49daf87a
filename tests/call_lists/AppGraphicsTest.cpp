// The font-size steps and the image lists: which set each step reads, and the index every identifier
// gets from the loading order the row painters rely on.

#include "call_lists/AppGraphics.h"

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

} // namespace
