// The font-size change's plan, keeping the window reachable on one screen, and header sections
// following the font.

#include "call_lists/ConsoleSizing.h"

#include <gtest/gtest.h>

namespace {

TEST(FontSizeChange, WritesThePreferenceOnlyForTheOperatorsNewChoiceAndAppliesOnlyAChange) {
    struct Case {
        const char* Name;
        TFontSizeRequest Request;
        bool WritePreference, Apply;
    };
    // Medium is 10 points, Extra Large 18.
    const Case cases[] = {
        {"operator picks a new step", {fssExtraLarge, true, true, true, 1, 10, false}, true, true},
        {"the step already in effect", {fssMedium, true, true, true, 1, 10, false}, false, false},
        {"preference already holds it", {fssExtraLarge, true, true, true, 3, 10, false}, false, true},
        {"logged out", {fssExtraLarge, true, false, true, 1, 10, false}, false, true},
        {"layout not running yet", {fssExtraLarge, true, true, false, 1, 10, false}, false, true},
        {"start-up, no sender", {fssExtraLarge, false, true, true, 1, 10, false}, false, true},
        {"forced refresh of the same step", {fssMedium, false, true, true, 1, 10, true}, false, true},
    };
    for (const Case& c : cases) {
        const TFontSizePlan plan = GP_PlanFontSizeChange(c.Request);
        EXPECT_EQ(plan.WritePreference, c.WritePreference) << c.Name;
        EXPECT_EQ(plan.Apply, c.Apply) << c.Name;
    }
}

TEST(WindowPlacement, OneScreenBringsAStrayWindowBack) {
    const QRect workArea(0, 0, 1920, 1040);
    struct Case {
        QPoint TopLeft;
        int Screens;
        QPoint Expected;
    };
    const Case cases[] = {
        {{100, 100}, 1, {100, 100}},   {{1911, 100}, 1, {0, 100}}, // beyond the right edge - 10
        {{1910, 100}, 1, {1910, 100}},                             // on it
        {{-51, -51}, 1, {0, 0}},       {{-50, -50}, 1, {-50, -50}},
        {{100, 1031}, 1, {100, 0}},    {{1911, 1031}, 2, {1911, 1031}}, // two screens: left alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(GP_ReachableTopLeft(QRect(c.TopLeft, QSize(800, 600)), workArea, c.Screens), c.Expected)
            << c.TopLeft.x() << "," << c.TopLeft.y() << " on " << c.Screens;
}

TEST(HeaderSections, KeepTheirPaddingAroundTheNewCaption) {
    QVector<THeaderSectionFit> sections{{100, 60, 90}, {40, 0, 0}, {80, 50, 70}};
    // 100 -> 90 + 40; a section without a caption keeps no padding; 80 -> 70 + 30. The sections end at
    // 230 against a 220 header: the parent grows by 10.
    EXPECT_EQ(GP_FitHeaderSections(sections, 220, 300), 310);
    EXPECT_EQ(sections[0].Width, 130);
    EXPECT_EQ(sections[1].Width, 0);
    EXPECT_EQ(sections[2].Width, 100);
}

} // namespace
