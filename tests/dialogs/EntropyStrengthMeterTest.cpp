// The pass-phrase strength meter: the estimate of a phrase, the level it falls in, the bar's filled
// length, and the widget following its edit.

#include "DialogsTestSupport.h"

#include "dialogs/EntropyStrengthMeter.h"

#include <QLineEdit>

namespace {

// One row of the estimate table: a text, the bits it must score and the level those bits fall in.
// Name becomes the test's name suffix, so it has to be unique and made of letters and digits only.
struct EstimateCase {
    const char* Name;
    QString Text;
    double Bits;
    TEntropyLevelKind Level; // with the default levels 35, 59, 127
};

class EntropyEstimate : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(EntropyEstimate, BitsAndLevelOfAText) {
    TEntropyStrength strength;
    strength.Estimate(GetParam().Text);
    // Exact comparison works because the expected scores are whole or half bits, which a double
    // holds without rounding.
    EXPECT_DOUBLE_EQ(strength.Value(), GetParam().Bits);
    EXPECT_EQ(strength.LevelOf(strength.Value()), GetParam().Level);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EntropyEstimate,
    ::testing::Values(
        EstimateCase{"Empty", QString(), 0, elWeak},
        EstimateCase{"OneCharacter", QStringLiteral("a"), 4, elWeak},
        EstimateCase{"EightCharacters", QStringLiteral("abcdefgh"), 18, elWeak},
        EstimateCase{"NineteenCharactersStillWeak", QString(19, QLatin1Char('a')), 34.5, elWeak},
        EstimateCase{"TwentyCharactersReasonable", QString(20, QLatin1Char('a')), 36, elReasonable},
        EstimateCase{"OneBitPerCharacterAfterTwenty", QString(23, QLatin1Char('a')), 39, elReasonable},
        EstimateCase{"FortyThreeLowerCaseReasonable", QString(43, QLatin1Char('a')), 59, elReasonable},
        EstimateCase{"FortyFourLowerCaseStrong", QString(44, QLatin1Char('a')), 60, elStrong},
        EstimateCase{"UpperWithPunctuationEarnsBonus", QStringLiteral("Abc!"), 16, elWeak},
        EstimateCase{"UpperWithBlankEarnsBonus", QStringLiteral("A b"), 14, elWeak},
        EstimateCase{"UpperWithDigitsOnlyNoBonus", QStringLiteral("ABC123"), 14, elWeak},
        EstimateCase{"PunctuationWithoutUpperNoBonus", QStringLiteral("abc!"), 10, elWeak},
        EstimateCase{"CountsCodeUnits", QString::fromUcs4(U"\U0001F600"), 6, elWeak}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(EntropyLevels, BoundariesBelongToTheLowerLevel) {
    TEntropyStrength strength;
    // Each limit is tried with a value just above it; 500 shows that bits far past the last limit
    // stay strong.
    const std::pair<double, TEntropyLevelKind> cases[] = {{0, elWeak},          {35, elWeak},
                                                          {35.5, elReasonable}, {59, elReasonable},
                                                          {59.5, elStrong},     {500, elStrong}};
    for (const auto& [bits, level] : cases)
        EXPECT_EQ(strength.LevelOf(bits), level) << bits;
    // The dialog's own weak level.
    strength.Weak.Entropy = 28;
    // With the limit lowered from 35 to 28, 28 itself is still weak and 29 is already reasonable.
    EXPECT_EQ(strength.LevelOf(28), elWeak);
    EXPECT_EQ(strength.LevelOf(29), elReasonable);
}

TEST(EntropyLevels, FilledLengthRoundsHalvesToEvenAndStopsAtTheWidth) {
    struct Case {
        QString Text;
        int32_t Width;
        int32_t Filled;
    };
    // Strong.Entropy 8: "a" is 4 bits (half the scale), "abc" 8, "abcde" 12.
    const Case cases[] = {{QString(), 100, 0},           {QStringLiteral("a"), 1, 0},
                          {QStringLiteral("a"), 3, 2},   {QStringLiteral("a"), 5, 2},
                          {QStringLiteral("abc"), 7, 7}, {QStringLiteral("abcde"), 7, 7}};
    // At 4 of 8 bits, width 1 gives 0.5 and fills 0, width 3 gives 1.5 and fills 2, width 5 gives
    // 2.5 and fills 2. At 12 of 8 bits the length stops at 7.
    for (const Case& c : cases) {
        TEntropyStrength strength;
        strength.Strong.Entropy = 8;
        strength.Estimate(c.Text);
        EXPECT_EQ(strength.FilledLength(c.Width), c.Filled) << c.Text.toStdString() << " in " << c.Width;
    }
}

TEST(EntropyMeterWidget, FollowsItsEditAndOutlivesIt) {
    TEntropyStrengthMeter meter;
    EXPECT_EQ(meter.Strength().LevelCaption(), "Weak");
    auto edit = std::make_unique<QLineEdit>();
    meter.SetAssociatedEdit(edit.get());
    // 44 characters score 60 bits, just over the reasonable limit of 59.
    edit->setText(QString(44, QLatin1Char('x')));
    EXPECT_EQ(meter.Strength().LevelCaption(), "Strong");
    edit.reset();
    EXPECT_EQ(meter.AssociatedEdit(), nullptr);
    // Still drawn, and it takes another edit.
    meter.resize(121, 25);
    EXPECT_FALSE(meter.grab().isNull());
    QLineEdit other;
    meter.SetAssociatedEdit(&other);
    other.setText(QStringLiteral("ab"));
    EXPECT_DOUBLE_EQ(meter.Strength().Value(), 6);
    // A border that leaves no inner area draws without failing.
    meter.SetBorderWidth(20);
    // A border of 20 on both sides needs 40 pixels, more than the height of 25.
    EXPECT_FALSE(meter.grab().isNull());
}

} // namespace
