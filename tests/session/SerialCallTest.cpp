/*
 * Checks how TSerialCall keeps a list of numbers to call one after another: reading and writing
 * its text form, adding entries, stepping through them and building the hint. The text is a
 * comma-separated list of number=name items with the current position as its last item.
 * Hand-written texts pin down that format and what becomes of damaged ones, and the other tests
 * build lists through the methods. A fixture of its own is used where the trace has to be read.
 */
#include "session/calls/SerialCall.h"
#include "CallModelTestSupport.h"
#include "SessionModelTestSupport.h"

#include <gtest/gtest.h>

namespace {

using sessiontest::MessageTableTest;

QString TextOf(const TSerialCall& serial) {
    QString text;
    serial.GetAsText(text);
    return text;
}
QString CurrentNumber(const TSerialCall& serial) {
    QString value;
    serial.GetCurrentNumber(value);
    return value;
}
QString CurrentName(const TSerialCall& serial) {
    QString value;
    serial.GetCurrentName(value);
    return value;
}

// Call data texts written by hand from the rules, as another console would store them.
struct TTextCase {
    const char* Name;
    QString Text;
    QStringList Numbers;
    // The position expected after reading, already brought into the list's range, and 0 for an
    // empty list.
    int32_t Position;
    bool AtLast;
    bool Completed;
    // False where reading corrects the text, so that writing gives something else: a position of 7
    // with two entries is read as 1.
    bool WritesBack;
};

// An item is quoted when it holds blanks, commas or quotes, and quotes inside it are doubled. A
// last item that is no number costs the whole list, entries included, whereas a number out of
// range is only moved to the nearest entry. An empty list counts as completed but not as being at
// its last entry.
const TTextCase kTextCases[] = {
    {"two entries at the start",
     "201=Reception,202=Sales,0",
     {"201=Reception", "202=Sales"},
     0,
     false,
     false,
     true},
    {"names with blanks are quoted",
     "\"201=Ann Lee\",\"0123 456=Front, Desk\",1",
     {"201=Ann Lee", "0123 456=Front, Desk"},
     1,
     true,
     false,
     true},
    {"doubled quotes", "\"201=\"\"Bob\"\"\",0", {"201=\"Bob\""}, 0, true, false, true},
    {"empty list", ",0", {}, 0, false, true, true},
    {"position past the entries points at the last",
     "201=A,202=B,7",
     {"201=A", "202=B"},
     1,
     true,
     false,
     false},
    {"negative position", "201=A,202=B,-3", {"201=A", "202=B"}, 0, false, false, false},
    {"empty list with a position", ",4", {}, 0, false, true, false},
    {"single item", "201=A", {}, 0, false, true, false},
    {"no text", "", {}, 0, false, true, false},
    {"position that is no number", "201=A,202=B,x", {}, 0, false, true, false},
    {"position item missing after a trailing comma", "201=A,", {}, 0, false, true, false},
};

class SerialCall : public MessageTableTest {};

TEST_F(SerialCall, ReadsHandWrittenCallData) {
    for (const TTextCase& c : kTextCases) {
        SCOPED_TRACE(c.Name);
        TSerialCall serial;
        serial.SetFromText(c.Text);
        EXPECT_EQ(serial.Numbers, c.Numbers);
        EXPECT_EQ(serial.Position, c.Position);
        EXPECT_EQ(serial.AtLast, c.AtLast);
        EXPECT_EQ(serial.Completed, c.Completed);
        if (c.WritesBack) {
            EXPECT_EQ(TextOf(serial), c.Text);
        }
        // Never a read outside the list, whatever the text.
        CurrentNumber(serial);
        CurrentName(serial);
    }
}

TEST_F(SerialCall, RoundTripsAwkwardEntriesByteForByte) {
    TSerialCall serial;
    const QString awkward[][2] = {{"201", "Plain"},
                                  {"0123 456", "With, comma"},
                                  {"9", "Say \"hi\""},
                                  {"55", QString("Tab\tand\x01control")},
                                  {"  77 ", " trimmed "}};
    for (const auto& entry : awkward)
        ASSERT_TRUE(serial.AddNumber(entry[0], entry[1], false));
    // Two steps from the first entry lead to index 2, the one with quotes in its name, so the copy
    // has to bring back both the position and the quoting.
    serial.MoveNext();
    serial.MoveNext();
    const QString text = TextOf(serial);
    TSerialCall copy;
    copy.SetFromText(text);
    EXPECT_EQ(copy.Numbers, serial.Numbers);
    EXPECT_EQ(copy.Position, 2);
    EXPECT_EQ(TextOf(copy), text);
    EXPECT_EQ(CurrentNumber(copy), "9");
    EXPECT_EQ(CurrentName(copy), "Say \"hi\"");
    EXPECT_EQ(copy.Numbers.back(), "77=trimmed");
}

TEST_F(SerialCall, AddNumberRefusesRepeatsUnlessForced) {
    TSerialCall serial;
    EXPECT_TRUE(serial.AddNumber("201", "A", false));
    EXPECT_TRUE(serial.AtLast);
    EXPECT_FALSE(serial.AddNumber(" 201 ", "A ", false)); // equal to the last once trimmed
    EXPECT_TRUE(serial.AddNumber("202", "B", false));
    EXPECT_FALSE(serial.AtLast);
    // The last entry is 202 here, but the position is still on 201. Without force, a repeat of
    // either the last or the current entry is refused.
    EXPECT_FALSE(serial.AddNumber("201", "A", false)); // equal to the current entry
    EXPECT_EQ(serial.Count(), 2);
    EXPECT_TRUE(serial.AddNumber("202", "B", true));
    EXPECT_TRUE(serial.AddNumber("201", "A", true));
    EXPECT_EQ(serial.Numbers, (QStringList{"201=A", "202=B", "202=B", "201=A"}));
}

TEST_F(SerialCall, MoveNextStopsAtTheLastEntry) {
    TSerialCall serial;
    serial.AddNumber("1", "a", false);
    serial.AddNumber("2", "b", false);
    // Set by hand so that the step has something to clear.
    serial.Advanced = true;
    EXPECT_TRUE(serial.MoveNext());
    EXPECT_EQ(serial.Position, 1);
    EXPECT_FALSE(serial.Advanced);
    // The result tells whether there is an entry to stand on, not whether the position moved; only
    // the empty list gives false.
    EXPECT_TRUE(serial.MoveNext()); // at the end: stays
    EXPECT_EQ(serial.Position, 1);
    EXPECT_EQ(CurrentNumber(serial), "2");

    TSerialCall empty;
    EXPECT_FALSE(empty.MoveNext());
    EXPECT_EQ(empty.Position, 0);
    EXPECT_EQ(CurrentNumber(empty), "");
}

TEST_F(SerialCall, SetCurrentEntryAndClear) {
    TSerialCall serial;
    serial.SetCurrentEntry("201", "A"); // no entries: nothing
    EXPECT_EQ(serial.Count(), 0);
    serial.AddNumber("201", "A", false);
    // A number that is blank once trimmed leaves the entry as it was, name included.
    serial.SetCurrentEntry("  ", "B");
    EXPECT_EQ(serial.Numbers.front(), "201=A");
    serial.SetCurrentEntry("301", "C");
    EXPECT_EQ(serial.Numbers.front(), "301=C");
    serial.Started = serial.Completed = serial.Advanced = true;
    serial.Clear();
    EXPECT_EQ(serial.Count(), 0);
    EXPECT_FALSE(serial.Started || serial.Completed || serial.Advanced || serial.AtLast);
    QString number;
    serial.GetNumber(5, number);
    EXPECT_EQ(number, "");
}

TEST_F(SerialCall, HintLines) {
    TSerialCall serial;
    serial.SetFromText("201=A,202=B,203=C,0");
    QString hint;
    serial.GetHintText("", hint);
    EXPECT_EQ(hint, "[ CALLS REMAINING ]\n201\n202\n203\n");

    serial.Started = true;
    serial.GetHintText("  Call back  ", hint);
    // Once started, the current entry no longer counts as remaining, so the list begins at
    // position + 1. The note keeps its outer blanks.
    EXPECT_EQ(hint, "[ NOTES ]\n  Call back  \n \n[ CALLS REMAINING ]\n202\n203\n");

    // Two steps bring the position to 2, the last of three entries, and the heading disappears
    // along with the numbers.
    serial.MoveNext();
    serial.MoveNext();
    serial.GetHintText("", hint);
    EXPECT_EQ(hint, ""); // at the last entry of a started run nothing remains

    serial.Completed = true;
    serial.GetHintText("note", hint);
    EXPECT_EQ(hint, "[ NOTES ]\nnote\n \n");

    TSerialCall single;
    single.SetFromText("201=A,0");
    single.GetHintText("", hint);
    EXPECT_EQ(hint, "[ CALLS REMAINING ]\n201\n"); // not started: the first number still counts
}

class SerialCallLog : public sessiontest::CallModelTest {};

TEST_F(SerialCallLog, APositionThatIsNoNumberIsLoggedNotRaised) {
    TSerialCall serial;
    // The position must be a number as a whole: "1x" is not read as 1, and both entries are
    // dropped with it.
    serial.SetFromText("201=A,202=B,1x");
    EXPECT_EQ(serial.Count(), 0);
    EXPECT_TRUE(serial.Completed);
    EXPECT_TRUE(Traced("\"TSerialCall.SetFromText\",\"Invalid position, list ignored\",\"201=A,202=B,1x\""));
}

} // namespace
