// Model colours (0x00BBGGRR) turned into the colours Qt draws.

#include "core/gui/QtColors.h"

#include <gtest/gtest.h>

namespace {

TEST(Colors, PlainColoursSwapToRgbAndMarkersBecomeInvalid) {
    const struct {
        TColor Colour;
        int R, G, B;
    } plain[] = {{clRed, 255, 0, 0},
                 {clBlue, 0, 0, 255},
                 {clTeal, 0, 128, 128},
                 {clBlack, 0, 0, 0},
                 {0x00563412, 0x12, 0x34, 0x56}};
    for (const auto& c : plain) {
        const QColor colour = TColorToQColor(c.Colour);
        ASSERT_TRUE(colour.isValid()) << c.Colour;
        EXPECT_EQ(colour.red(), c.R);
        EXPECT_EQ(colour.green(), c.G);
        EXPECT_EQ(colour.blue(), c.B);
    }
    // No colour, the control's own colour and system colours are left to the drawer.
    for (const TColor marker : {clNone, clDefault, TColor(0xFF000005)})
        EXPECT_FALSE(TColorToQColor(marker).isValid()) << marker;
}

} // namespace
