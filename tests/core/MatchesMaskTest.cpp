// File-mask matching of stored masks: wildcards, sets, case, and characters that mean something to other
// pattern languages but are plain text here.

#include "core/MatchesMask.h"

#include <gtest/gtest.h>

namespace {

// One row of the table. Text and Mask hold UTF-8 bytes and are decoded before the match, which the
// rows with accented letters depend on.
struct MaskCase {
    const char* Text;
    const char* Mask;
    bool Expected;
};

// Empty fixture; it gives the parameterized test a type through which GetParam hands out the row.
class MaskMatching : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskMatching, FollowsTheFileMaskRules) {
    const MaskCase& c = GetParam();
    EXPECT_EQ(MatchesMask(QString::fromUtf8(c.Text), QString::fromUtf8(c.Mask)), c.Expected)
        << "text \"" << c.Text << "\", mask \"" << c.Mask << "\"";
}

// The whole text must match, so abc fails against ab. Case is folded a character at a time, also
// inside sets: É equals é, but ß is not SS. In mississippi the mask *ss*ss* uses up both pairs,
// which leaves nothing for a third. A star in brackets is a literal one, so *[*][*][*]* needs
// three stars and a**b has two. The last text holds no b: a matcher that tried each way of sharing
// the letters among the stars would take very long to say no.
INSTANTIATE_TEST_SUITE_P(
    Masks, MaskMatching,
    ::testing::Values(
        MaskCase{"abc", "abc", true}, MaskCase{"abc", "ab", false}, MaskCase{"ab", "abc", false},
        MaskCase{"", "", true}, MaskCase{"", "*", true}, MaskCase{"x", "", false},
        MaskCase{"anything at all", "*", true}, MaskCase{"abc", "a*", true}, MaskCase{"abc", "*c", true},
        MaskCase{"abc", "*b*", true}, MaskCase{"abc", "*d*", false}, MaskCase{"aXbYc", "a*b*c", true},
        MaskCase{"aXbY", "a*b*c", false}, MaskCase{"mississippi", "*ss*ss*", true},
        MaskCase{"mississippi", "*ss*ss*ss*", false}, MaskCase{"abc", "a?c", true},
        MaskCase{"ac", "a?c", false}, MaskCase{"abbc", "a?c", false}, MaskCase{"ABC", "abc", true},
        MaskCase{"straße", "STRASSE", false}, MaskCase{"Émile", "émile", true},
        // sets and ranges, negated sets
        MaskCase{"b", "[abc]", true}, MaskCase{"d", "[abc]", false}, MaskCase{"B", "[abc]", true},
        MaskCase{"7", "[0-9]", true}, MaskCase{"x", "[0-9]", false}, MaskCase{"q", "[a-cx-z]", false},
        MaskCase{"y", "[a-cx-z]", true}, MaskCase{"x", "[!abc]", true}, MaskCase{"a", "[!abc]", false},
        MaskCase{"*", "[*]", true}, MaskCase{"a", "[*]", false}, MaskCase{"?", "[?]", true},
        MaskCase{"a***b", "*[*][*][*]*", true}, MaskCase{"a**b", "*[*][*][*]*", false},
        // an unclosed or empty bracket is text
        MaskCase{"[ab", "[ab", true}, MaskCase{"a[]", "a[]", true},
        // regular-expression characters are plain text
        MaskCase{"a.c", "a.c", true}, MaskCase{"abc", "a.c", false}, MaskCase{"x+y", "x+y", true},
        MaskCase{"xxy", "x+y", false}, MaskCase{"(a|b)", "(a|b)", true}, MaskCase{"a", "(a|b)", false},
        MaskCase{"^$", "^$", true}, MaskCase{"a\\b", "a\\b", true},
        // many stars stay linear
        MaskCase{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "*a*a*a*a*a*a*a*a*a*a*a*a*b", false}));

} // namespace
