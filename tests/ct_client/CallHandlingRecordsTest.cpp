// Configuration records of completion and reason codes, note keywords, speed dials, the dial plan and the
// calendar, from bytes laid out by hand and written back to the same bytes.

#include "ConfigTestSupport.h"

#include "ct_client/CallHandlingRecords.h"
#include "ct_client/codes/ICDCodes.h"

#include <gtest/gtest.h>

using namespace cttest;

namespace {

using CallHandlingRecords = ConfigFixture;

// In each block the literal offsets and widths must meet without overlap, for example 8 + 20 = 28
// and 28 + 12 = 40. Fixed also checks the bytes written back, so a field that the reader skips
// shows even without an EXPECT of its own.
TEST_F(CallHandlingRecords, CodesKeywordsAndSpeedDials) {
    // The text at 40 is 116 bytes wide and ends at 156, where the single byte sits; three bytes
    // follow before the integer at 160.
    const auto code = Fixed<TICDCompletionCode>(FixedBytes(230, 168)
                                                    .Text(8, 20, "CC1")
                                                    .Text(28, 12, "F2")
                                                    .Text(40, 116, "Sale")
                                                    .U8(156, 4)
                                                    .I32(160, 5),
                                                ICDCTE_COMPLETIONCODE);
    EXPECT_EQ(code.CompletionCodeRef, "CC1");
    EXPECT_EQ(code.Field3, "Sale");
    EXPECT_EQ(code.Field4, 4);
    EXPECT_EQ(code.Field5, 5);

    // The three texts end at 192, and the one byte there is followed by three more up to 196,
    // which keeps the record size a multiple of four.
    const auto group = Fixed<TICDCompletionGroup>(
        FixedBytes(231, 196).Text(8, 20, "CG1").Text(28, 62, "Group").Text(90, 102, "F3").U8(192, 1),
        ICDCTE_COMPLETIONGROUP);
    EXPECT_EQ(group.Field2, "Group");
    EXPECT_EQ(group.Field4, 1);

    // This record links a group to a code and holds just the two references: 8 + 20 + 20 = 48.
    const auto groupCode = Fixed<TICDCompletionGroupCode>(
        FixedBytes(232, 48).Text(8, 20, "CG1").Text(28, 20, "CC1"), ICDCTE_COMPLETIONGROUPCODE);
    EXPECT_EQ(groupCode.CompletionCodeRef, "CC1");

    // The size is 168 as for the completion code, but the 116 bytes at 40 are split into two
    // texts, 102 and 14 bytes, and the last four bytes hold a text of one character and its
    // terminator.
    const auto reason = Fixed<TICDReasonCode>(FixedBytes(632, 168)
                                                  .Text(8, 20, "RC1")
                                                  .Text(28, 12, "F2")
                                                  .Text(40, 102, "Lunch")
                                                  .Text(142, 14, "F4")
                                                  .U8(156, 5)
                                                  .I32(160, 6)
                                                  .Text(164, 4, "L"),
                                              ICDCTE_REASONCODE);
    EXPECT_EQ(reason.Field3, "Lunch");
    EXPECT_EQ(reason.Field4, "F4");
    EXPECT_EQ(reason.Field6, 6);
    EXPECT_EQ(reason.Field7, "L");

    // The keyword's 514 bytes are 256 characters and a terminator, and they end exactly at 644.
    const auto keyword = Fixed<TICDNotesKeyword>(
        FixedBytes(189, 644).Text(8, 20, "KW0001").Text(28, 102, "F2").Text(130, 514, "urgent"),
        ICDCTE_NOTES_KEYWORD);
    EXPECT_EQ(keyword.KeywordRef, "KW0001");
    EXPECT_EQ(keyword.Keyword, "urgent");

    const auto dial = Fixed<TICDSpeedDials>(FixedBytes(192, 356)
                                                .Text(8, 20, "SD000001")
                                                .Text(28, 20, "AGT1")
                                                .Text(48, 102, "0201234567")
                                                .Text(150, 102, "Taxi")
                                                .Text(252, 104, "Cabs Ltd"),
                                            ICDCTE_SPEED_DIALS);
    // Number, name and company are neighbouring texts, so checking all of them would reveal a
    // reader that exchanged two.
    EXPECT_EQ(dial.OwnerRef, "AGT1");
    EXPECT_EQ(dial.Number, "0201234567");
    EXPECT_EQ(dial.Name, "Taxi");
    EXPECT_EQ(dial.Company, "Cabs Ltd");
}

// These entries have no fixed offsets: each field starts where the one before it ended. Checking
// the last field of an entry therefore also checks the widths of those before it.
TEST_F(CallHandlingRecords, DialPlanRecords) {
    EntryBytes groupEntry;
    groupEntry.T16("G1").T16("Group").I32(3).I32(4);
    // Fields 5 to 13 are nine texts named after their field numbers, so index 8 of the array must
    // hold "g13".
    for (int i = 5; i <= 13; ++i)
        groupEntry.T16(QStringLiteral("g%1").arg(i));
    const auto groups = Counted<TICDDialPlanGroupDetails, cfListD>(CountedBytes(cfListD, 633, 1, groupEntry),
                                                                   ICDCTE_DIALPLANGROUPDETAIL, 1);
    // An ASSERT is needed because the next lines index the first element, which would be undefined
    // on an empty vector.
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].Field4, 4);
    EXPECT_EQ(groups[0].Fields5To13[8], "g13");

    // The last text is a regular expression with characters such as ^, * and $, which must come
    // through unchanged.
    const auto inbound = Counted<TICDDialPlanInbound, cfListD>(
        CountedBytes(cfListD, 636, 1, EntryBytes().T16("1").T16("2").T16("3").I32(4).T16("5").T32("^0(.*)$")),
        ICDCTE_DIALPLANINBOUND, 1);
    ASSERT_EQ(inbound.size(), 1u);
    EXPECT_EQ(inbound[0].Field6, "^0(.*)$");

    EntryBytes outEntry;
    outEntry.T16("1").T16("2").T16("3").I32(4).T32("pattern");
    // Here the array begins one field later, at 6, so it has eight texts and "o13" is at index 7.
    for (int i = 6; i <= 13; ++i)
        outEntry.T16(QStringLiteral("o%1").arg(i));
    const auto outbound = Counted<TICDDialPlanOutbound, cfListD>(CountedBytes(cfListD, 639, 1, outEntry),
                                                                 ICDCTE_DIALPLANOUTBOUND, 1);
    ASSERT_EQ(outbound.size(), 1u);
    EXPECT_EQ(outbound[0].Field5, "pattern");
    EXPECT_EQ(outbound[0].Fields6To13[7], "o13");

    // The pattern stands in the middle of this entry, with three more texts behind it that are
    // lost or shifted if its length is taken wrongly.
    const auto directory = Counted<TICDDialPlanDirectory, cfListD>(
        CountedBytes(cfListD, 682, 1,
                     EntryBytes().T16("1").T16("2").T16("3").I32(4).T32("5").T16("6").T16("7").T16("8")),
        ICDCTE_DIALPLANDIRECTORY, 1);
    ASSERT_EQ(directory.size(), 1u);
    EXPECT_EQ(directory[0].Field8, "8");
}

// Record types 199 and 202 share one entry layout and one element type, so the same bytes must
// give the same fields through either.
TEST_F(CallHandlingRecords, CalendarProfilesReadTheSameFromBothTypes) {
    const QByteArray profile = EntryBytes().T32("p1").T32("p2").T32("p3").T32("p4").T32("p5").T32("p6").U8(7);
    for (const uint16_t type : {199, 202}) {
        const auto profiles = Counted<TEXCHProfileDetails, cfListB2>(CountedBytes(cfListB2, type, 1, profile),
                                                                     ICDCTE_EXCHPROFILES, 1);
        // The type is added to the message because both passes fail on the same line.
        ASSERT_EQ(profiles.size(), 1u) << type;
        EXPECT_EQ(profiles[0].Fields[5], "p6");
        EXPECT_EQ(profiles[0].Field7, 7);
    }
}

// The values are named after the fields they belong to. In the bytes 3 is followed directly by 5,
// and the fourth text comes after 12, so reading in field order would take the number 5 for the
// start of a text.
TEST_F(CallHandlingRecords, MeetingsCarryTheirFourthTextLast) {
    const auto meetings = Counted<TEXCHMeetingDetails, cfListC>(CountedBytes(cfListC, 200, 1,
                                                                             EntryBytes()
                                                                                 .T32("m1")
                                                                                 .T32("m2")
                                                                                 .T32("m3")
                                                                                 .U16(5)
                                                                                 .I32(6)
                                                                                 .I32(7)
                                                                                 .I32(8)
                                                                                 .I32(9)
                                                                                 .U8(10)
                                                                                 .U8(11)
                                                                                 .I32(12)
                                                                                 .T32("subject")),
                                                                ICDCTE_EXCHMEETINGS, 1);
    ASSERT_EQ(meetings.size(), 1u);
    EXPECT_EQ(meetings[0].Field3, "m3");
    EXPECT_EQ(meetings[0].Field5, 5);
    EXPECT_EQ(meetings[0].Field9, 9);
    EXPECT_EQ(meetings[0].Field11, 11);
    EXPECT_EQ(meetings[0].Field12, 12);
    // This fails if the last text is taken at its numeric place instead of at the end of the
    // entry.
    EXPECT_EQ(meetings[0].Field4, "subject");
}

TEST_F(CallHandlingRecords, ProfileMeetingsSkipTwoBytesBetweenTheirWords) {
    // The parameter sets the two bytes between Field4 and Field5, so the test can vary what the
    // reader has to ignore. The bytes are returned by value, which lets two entries be joined with
    // +.
    const auto entry = [](uint16_t unread, const char* first) {
        return EntryBytes().T32(first).T32("b").U16(4).U16(unread).U16(5).T32("c").U8(6).Data();
    };
    // Written back, the skipped bytes are zeros.
    const auto clean = Counted<TEXCHProfileMeetingDetails, cfListC>(
        CountedBytes(cfListC, 201, 2, entry(0, "a1") + entry(0, "a2")), ICDCTE_EXCHPROFILE_MEETINGS, 2);
    ASSERT_EQ(clean.size(), 2u);
    EXPECT_EQ(clean[1].Field1, "a2");

    // Whatever they hold, the fields after them and the next entry stay in place.
    const auto dirty = Collect<TEXCHProfileMeetingDetails>(
        CountedBytes(cfListC, 201, 2, entry(0xBEEF, "a1") + entry(0xFFFF, "a2")));
    ASSERT_EQ(dirty.size(), 2u);
    for (const auto& m : dirty) {
        EXPECT_EQ(m.Field4, 4);
        // A reader that did not skip the word would give 0xBEEF, which is 48879, instead of 5, and
        // the text after it would start two bytes early.
        EXPECT_EQ(m.Field5, 5);
        EXPECT_EQ(m.Field3, "c");
        EXPECT_EQ(m.Field6, 6);
    }
    // Reaching the second entry's first text shows that the first one was consumed at its exact
    // length.
    EXPECT_EQ(dirty[1].Field1, "a2");
    // The fields could be right and an error still be reported, so the error list is checked as
    // well.
    EXPECT_EQ(Rec.ErrorLines, QStringList());
}

} // namespace
