/*
 * Checks how lists of strings are turned into delimited text and back, and how name=value entries
 * are looked up, by comparing results with literal values. One test starts from hand-written
 * texts, splits them and, where the row allows it, joins the items again. Another starts from
 * awkward items and requires that joining and then splitting gives them back unchanged. The tests
 * share only a constant table, so they can run in any order.
 */
#include "core/DelimitedText.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Texts written by hand from the quoting and splitting rules, with the items they stand for.
struct TSplitCase {
    const char* Name;
    QString Text;
    QStringList Items;
    bool WritesBack; // the items are written as exactly this text
};

// Rows ending in false are texts that joining does not reproduce: "a b\tc" splits into a, b and c,
// but the first row shows those items written as "a,b,c". An empty text means no items, so a sole
// empty item has to be written as a pair of quotes to stay distinct.
const TSplitCase kSplitCases[] = {
    {"plain", "a,b,c", {"a", "b", "c"}, true},
    {"blank inside is quoted", "\"a b\",c", {"a b", "c"}, true},
    {"comma inside is quoted", "\"a,b\",c", {"a,b", "c"}, true},
    {"doubled quote", "\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}, true},
    {"control character quoted", QString("\"a\tb\",\"c\x01\""), {"a\tb", QString("c\x01")}, true},
    {"empty middle item", "a,,b", {"a", "", "b"}, true},
    {"empty first item", ",5", {"", "5"}, true},
    {"trailing delimiter adds an empty item", "a,", {"a", ""}, true},
    {"sole empty item", "\"\"", {""}, true},
    {"empty text", "", {}, true},
    {"blanks separate unquoted items", "a b\tc", {"a", "b", "c"}, false},
    {"blanks next to a delimiter make no item", "  a , b ,c  ", {"a", "b", "c"}, false},
    {"delimiter then blanks at the end adds nothing", "a, ", {"a"}, false},
    {"unterminated quote runs to the end", "\"a,b", {"a,b"}, false},
    {"text after a closing quote is a new item", "\"a\"b,c", {"a", "b", "c"}, false},
    {"name=value entries", "201=Reception,\"202=Ann Lee\",3", {"201=Reception", "202=Ann Lee", "3"}, true},
};

TEST(DelimitedText, SplitsHandWrittenTextsAndWritesThemBack) {
    for (const TSplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(SplitDelimitedText(c.Text), c.Items);
        if (c.WritesBack) {
            EXPECT_EQ(GetDelimitedText(c.Items), c.Text);
        }
    }
}

TEST(DelimitedText, EveryItemSurvivesARoundTrip) {
    // The NUL is appended as a QChar because a C string literal passed to QString would end at it.
    const QStringList items = {"plain",
                               "with blank",
                               " lead",
                               "trail ",
                               "a,b",
                               "q\"uote",
                               "\"\"",
                               "",
                               "tab\there",
                               "nl\r\nx",
                               QString("nul") + QChar(0) + "x",
                               "x=y z",
                               QString(1, QChar(0x7f)),
                               "ünïcødé",
                               "=",
                               ",,,",
                               " "};
    for (qsizetype i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].toStdString());
        // Alone, and between neighbours, where an item's quoting must not spill into the next.
        EXPECT_EQ(SplitDelimitedText(GetDelimitedText({items[i]})), QStringList{items[i]});
        // An empty item takes a different form here: alone it is written as two quotes, but
        // between a and b as "a,,b".
        const QStringList three = {"a", items[i], "b"};
        EXPECT_EQ(SplitDelimitedText(GetDelimitedText(three)), three);
    }
    EXPECT_EQ(SplitDelimitedText(GetDelimitedText(items)), items);
}

TEST(DelimitedText, NameValueEntries) {
    EXPECT_EQ(NameOfEntry("201=Reception"), "201");
    EXPECT_EQ(ValueOfEntry("201=Reception"), "Reception");
    EXPECT_EQ(ValueOfEntry("a=b=c"), "b=c"); // split at the first "="
    EXPECT_EQ(NameOfEntry("no separator"), "");
    EXPECT_EQ(ValueOfEntry("no separator"), "");
    const QStringList entries = {"Q1=255", "q2=65280", "plain"};
    // Names match without regard to case: "Q2" finds "q2=65280" at index 1, counted from zero.
    EXPECT_EQ(IndexOfName(entries, "Q2"), 1);
    EXPECT_EQ(ValueOfName(entries, "q1"), "255");
    // An entry without "=" has no name, so searching for its whole text finds nothing.
    EXPECT_EQ(IndexOfName(entries, "plain"), -1);
    EXPECT_EQ(ValueOfName(entries, "missing"), "");
}

} // namespace
