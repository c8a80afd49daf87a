// Configuration records of agents, queues, filters, devices, defaults and media phrases, and the reply 107:
// each from bytes laid out by hand from the record tables, read into the agent's one object and written
// back to the same bytes.

#include "ConfigTestSupport.h"

#include "ct_client/AgentQueueRecords.h"
#include "ct_client/codes/ICDCodes.h"

#include <gtest/gtest.h>

using namespace cttest;

namespace {

using AgentQueueRecords = ConfigFixture;

TEST_F(AgentQueueRecords, AgentDetailsFillEveryFieldIncludingTheOneBeforeItsNeighbour) {
    // FixedBytes takes the record type and the whole length, then values at byte offsets counted
    // from the record's start; the fields begin at 8, behind the header. The last field is the
    // byte at 1676, so the content ends at 1677 and the length is rounded up to 1680. Most fillers
    // carry the number of their field, so a value read from the wrong offset names the field it
    // came from.
    const auto r = Fixed<TICDAgentDetails>(FixedBytes(63, 1680)
                                               .Text(8, 20, "AGT000001")
                                               .Text(28, 20, "PG01")
                                               .Text(48, 512, "Operator One")
                                               .I32(560, ICDCLT_CONSOLE)
                                               .Text(564, 102, "Kept")
                                               .Text(666, 82, "F6")
                                               .Text(748, 84, "F7")
                                               .I32(832, 8)
                                               .Text(836, 82, "F9")
                                               .Text(918, 82, "F10")
                                               .Text(1000, 82, "F11")
                                               .Text(1082, 82, "F12")
                                               .Text(1164, 20, "F13")
                                               .Text(1184, 20, "F14")
                                               .Text(1204, 62, "F15")
                                               .Text(1266, 82, "F16")
                                               .Text(1348, 4, "Y")
                                               .I32(1352, 17)
                                               .Text(1356, 74, "F18")
                                               .Text(1430, 74, "F19")
                                               .Text(1504, 80, "F21")
                                               .I32(1584, 22)
                                               .I32(1588, -23)
                                               .U8(1592, 24)
                                               .U8(1593, 25)
                                               .Text(1602, 74, "F26")
                                               .U8(1676, 27),
                                           ICDCTE_AGENT);
    EXPECT_EQ(r.AgentRef, "AGT000001");
    EXPECT_EQ(r.PermissionGroupRef, "PG01");
    EXPECT_EQ(r.LoginName, "Operator One");
    EXPECT_EQ(r.ClientType, ICDCLT_CONSOLE);
    EXPECT_EQ(r.Field5, "Kept");
    // The number field at 832 lies between two texts, F7 ending at 832 and F9 starting at 836, so
    // a wrong width in either text would show here.
    EXPECT_EQ(r.Field8, 8);
    EXPECT_EQ(r.Field16, "F16");
    EXPECT_EQ(r.Field20, "Y"); // at 1348, before field 17
    EXPECT_EQ(r.Field17, 17);
    EXPECT_EQ(r.Field18, "F18");
    EXPECT_EQ(r.Field19, "F19");
    EXPECT_EQ(r.Field21, "F21");
    // A negative value shows that the field is read as signed.
    EXPECT_EQ(r.Field23, -23);
    // Fields 24 and 25 are single bytes at 1592 and 1593. Reading either as a wider number would
    // mix the two values.
    EXPECT_EQ(r.Field24, 24);
    EXPECT_EQ(r.Field25, 25);
    // The text starts at 1602 and not directly behind the byte at 1593; the bytes between belong
    // to no field set here.
    EXPECT_EQ(r.Field26, "F26");
    EXPECT_EQ(r.Field27, 27);
}

TEST_F(AgentQueueRecords, SkillsOptionsAndQueueRecords) {
    // Five fields without gaps: 8 + 20 + 20 + 4 + 20 + 20 gives the length of 92.
    const auto skill = Fixed<TICDAgentSkillDetails>(FixedBytes(64, 92)
                                                        .Text(8, 20, "AGT1")
                                                        .Text(28, 20, "SK9")
                                                        .I32(48, 75)
                                                        .Text(52, 20, "F4")
                                                        .Text(72, 20, "F5"),
                                                    ICDCTE_AGENTSKILLS);
    EXPECT_EQ(skill.SkillRef, "SK9");
    EXPECT_EQ(skill.SkillValue, 75);
    EXPECT_EQ(skill.Field5, "F5");

    // One text and seventeen single bytes from 28 to 44 make 45 bytes, rounded up to 48.
    FixedBytes options(70, 48);
    options.Text(8, 20, "AGT1");
    // Each option gets its index plus one, so none is zero and an option that was not read cannot
    // pass for one that was. Options[16] comes from byte 44 and holds 17.
    for (int i = 0; i < 17; ++i)
        options.U8(28 + i, uint8_t(i + 1));
    const auto o = Fixed<TICDAgentOptions>(options, ICDCTE_AGENTOPTIONS);
    EXPECT_EQ(o.Field1, "AGT1");
    EXPECT_EQ(o.Options[0], 1);
    EXPECT_EQ(o.Options[16], 17);

    // The same shape as the start of the agent's skill record, but with a queue in first place and
    // nothing behind the value, so the length is 48 + 4 = 52.
    const auto queueSkill = Fixed<TICDQueueSkillDetails>(
        FixedBytes(66, 52).Text(8, 20, "Q1").Text(28, 20, "SK2").I32(48, 3), ICDCTE_QUEUESKILLS);
    EXPECT_EQ(queueSkill.QueueRef, "Q1");
    EXPECT_EQ(queueSkill.SkillValue, 3);

    // The overflow reference is wider than the other references: 32 bytes hold 16 UTF-16 units,
    // which its 15 characters and the terminator fill exactly. A reader using the usual 20 bytes
    // would cut it after ten units.
    const auto overflow = Fixed<TICDQueueOverflowDetails>(FixedBytes(130, 156)
                                                              .Text(8, 20, "LOC1")
                                                              .I32(28, 2)
                                                              .Text(32, 32, "OVF000000000001")
                                                              .I32(64, 4)
                                                              .Text(68, 84, "Five")
                                                              .I32(152, 6),
                                                          ICDCTE_QUEUEOVERFLOW);
    EXPECT_EQ(overflow.LocationRef, "LOC1");
    EXPECT_EQ(overflow.OverflowRef, "OVF000000000001");
    EXPECT_EQ(overflow.Field6, 6);
}

TEST_F(AgentQueueRecords, QueueDetailsKeepFields24And25ApartFromTheirNeighbours) {
    // The content ends with the byte at 520, so 521 bytes are rounded up to 524.
    FixedBytes b(65, 524);
    // The offsets follow alignment: after the bytes at 184 and 185 the next number starts at 188,
    // and after the byte at 252 the next text starts at 254. Fields 24 and 25 sit at 216 and 236,
    // between the delay at 212 and field 15 at 240, so the order of the bytes is not the order of
    // the field numbers.
    b.Text(8, 20, "QUE000001")
        .Text(28, 64, QString(31, 'N')) // a name of 31 characters fills the field with its terminator
        .I32(92, 3)
        .Text(96, 84, "F4")
        .I32(180, 5)
        .U8(184, 6)
        .U8(185, 7)
        .I32(188, 8)
        .U8(192, 9)
        .I32(196, 10)
        .I32(200, 11)
        .I32(204, 12)
        .I32(208, 13)
        .I32(212, 4000)
        .Text(216, 20, "F24")
        .I32(236, 25)
        .U8(240, 15)
        .I32(244, 16)
        .I32(248, 17)
        .U8(252, 18)
        .Text(254, 20, "F19")
        .U8(274, 20)
        .Text(276, 20, "F21")
        .U8(296, 22)
        .Text(298, 22, "F23")
        .I32(516, 81)
        .U8(520, 82);
    // Eleven groups of 16 bytes start at 320, each with three numbers and two single bytes, so 14
    // bytes are used and two are left. For g = 10 the numbers lie at 480, 484 and 488 and the
    // bytes at 492 and 493. The different bases tell the members apart as well as the groups.
    for (int g = 0; g < 11; ++g)
        b.I32(320 + 16 * g, 100 + g)
            .I32(324 + 16 * g, 200 + g)
            .I32(328 + 16 * g, -g)
            .U8(332 + 16 * g, uint8_t(g))
            .U8(333 + 16 * g, uint8_t(50 + g));
    const auto q = Fixed<TICDQueueDetails>(b, ICDCTE_QUEUE);
    EXPECT_EQ(q.QueueRef, "QUE000001");
    // The name fills all 32 units of its 64 bytes, counting the terminator, and must not lose its
    // last character or run into the number at 92.
    EXPECT_EQ(q.QueueName, QString(31, 'N'));
    EXPECT_EQ(q.Field9, 9);
    EXPECT_EQ(q.Field13, 13);
    EXPECT_EQ(q.AutoConnectDelay, 4000);
    // Checked with field 25 and field 15 because they are the neighbours: a reader going by number
    // would look for fields 24 and 25 behind field 23.
    EXPECT_EQ(q.Field24, "F24");
    EXPECT_EQ(q.Field25, 25);
    EXPECT_EQ(q.Field15, 15);
    EXPECT_EQ(q.Field23, "F23");
    EXPECT_EQ(q.Groups[0].A, 100);
    // The last group shows a wrong stride most clearly, since an error of one byte per group has
    // grown to ten bytes here: 200 + 10 = 210.
    EXPECT_EQ(q.Groups[10].B, 210);
    EXPECT_EQ(q.Groups[10].C, -10);
    EXPECT_EQ(q.Groups[10].D, 10);
    EXPECT_EQ(q.Groups[10].E, 60);
    // Lies at 516, behind the groups, which end at 320 + 11 * 16 = 496, so the array's end does
    // not give the offset of this field.
    EXPECT_EQ(q.Field81, 81);
    EXPECT_EQ(q.Field82, 82);
}

TEST_F(AgentQueueRecords, FilterItemsHuntDevicesAndDefaults) {
    // The two references before FilterRef have the same width of 20 bytes, so only their differing
    // texts show that the third one at 48 was taken. The two long texts of 512 bytes end at 1376,
    // where the last pair starts.
    const auto filter = Fixed<TICDFilterItemDetails>(FixedBytes(68, 1472)
                                                         .Text(8, 20, "F1")
                                                         .Text(28, 20, "F2")
                                                         .Text(48, 20, "FLT000009")
                                                         .I32(68, 4)
                                                         .Text(72, 104, "F5")
                                                         .I32(176, 6)
                                                         .Text(180, 82, "F7")
                                                         .Text(262, 82, "F8")
                                                         .I32(344, 9)
                                                         .I32(348, 10)
                                                         .Text(352, 512, "F11")
                                                         .Text(864, 512, "F12")
                                                         .Text(1376, 20, "F13")
                                                         .Text(1396, 76, "F14"),
                                                     ICDCTE_FILTERITEM);
    EXPECT_EQ(filter.FilterRef, "FLT000009");
    EXPECT_EQ(filter.Field12, "F12");
    EXPECT_EQ(filter.Field14, "F14");

    // A directory number of 41 characters fills its field without a terminator and still reads whole.
    const QString longDn(41, '7');
    // 41 characters of two bytes fill the 82 bytes from 110 to 192 completely, and the device type
    // follows at once. A reader that searched for a terminator without the field's width as its
    // limit would carry on into that number.
    FixedBytes device(74, 1044);
    device.Text(8, 20, "DEV000003")
        .Text(28, 82, "0201234567")
        .Text(110, 82, longDn)
        .I32(192, 6)
        .Text(196, 20, "RES000001")
        .Text(216, 20, "F6")
        .Text(236, 74, "F7")
        .Text(310, 74, "F8")
        .Text(384, 74, "F9")
        .Text(458, 74, "F10")
        .Text(532, 512, "F11");
    const std::vector<TICDHuntDeviceDetails> devices = Collect<TICDHuntDeviceDetails>(device);
    // Stops before devices[0] is touched if no device was read.
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].DeviceRef, "DEV000003");
    EXPECT_EQ(devices[0].DDID, "0201234567");
    EXPECT_EQ(devices[0].DN, longDn);
    EXPECT_EQ(devices[0].DeviceType, 6);
    EXPECT_EQ(devices[0].ResourceGroupRef, "RES000001");
    EXPECT_EQ(devices[0].Field11, "F11");

    // Single bytes, such as those at 12 and 276, are followed by a number at the next multiple of
    // four, 16 and 280. Near the end the order leaves the numbering: the resource group at 826 and
    // field 25 at 846 come before fields 22 and 23 at 866 and 878.
    const auto d = Fixed<TICDDefaultDetails>(FixedBytes(75, 928)
                                                 .I32(8, 1)
                                                 .U8(12, 2)
                                                 .I32(16, 3000)
                                                 .I32(20, 4)
                                                 .U8(24, 5)
                                                 .U8(25, 6)
                                                 .Text(26, 82, "F7")
                                                 .I32(108, 8)
                                                 .Text(112, 82, "F9")
                                                 .Text(194, 82, "F10")
                                                 .U8(276, 11)
                                                 .I32(280, 12)
                                                 .I32(284, 13)
                                                 .I32(288, 14)
                                                 .Text(292, 20, "F15")
                                                 .I32(312, 16)
                                                 .Text(316, 102, "F17")
                                                 .Text(418, 102, "F18")
                                                 .Text(520, 102, "F19")
                                                 .Text(622, 102, "F20")
                                                 .Text(724, 102, "F21")
                                                 .Text(826, 20, "RES000007")
                                                 .Text(846, 20, "F25")
                                                 .Text(866, 12, "F22")
                                                 .Text(878, 20, "F23")
                                                 .Text(898, 22, "SMS0000001")
                                                 .I32(920, 27)
                                                 .I32(924, 28),
                                             ICDCTE_DEFAULTDETAILS);
    EXPECT_EQ(d.AutoConnectDelay, 3000);
    EXPECT_EQ(d.Field21, "F21");
    EXPECT_EQ(d.DefaultResourceGroupRef, "RES000007");
    // Fields 25, 22 and 23 are checked in the order of their offsets; a reader in numerical order
    // would swap their texts.
    EXPECT_EQ(d.Field25, "F25");
    EXPECT_EQ(d.Field22, "F22");
    EXPECT_EQ(d.Field23, "F23");
    // Ten characters and a terminator fill the 22 bytes from 898 to 920, right up to field 27.
    EXPECT_EQ(d.DefaultSMSVendorRef, "SMS0000001");
    EXPECT_EQ(d.Field27, 27);
    EXPECT_EQ(d.Field28, 28);
}

TEST_F(AgentQueueRecords, MediaPhrasesAreAListOfFiveTexts) {
    // The texts are given without widths, so entries differ in length and the second starts where
    // the first ends. An empty text still takes its place: if the third text of the first entry
    // were skipped, "wav" and "AGT1" would each move up one field.
    const auto phrases = Counted<TICDMediaPhrase, cfListC>(
        CountedBytes(cfListC, 703, 2,
                     EntryBytes().T16("PHR000001").T16("Welcome").T16("").T16("wav").T16("AGT1").Data() +
                         EntryBytes().T16("PHR000002").T16("Bye").T16("x").T16("").T16("AGT2").Data()),
        ICDCTE_MEDIAPHRASESDETAIL, 2);
    ASSERT_EQ(phrases.size(), 2u);
    EXPECT_EQ(phrases[0].PhraseRef, "PHR000001");
    // The last text of the first entry, so it is right only if the empty one before it was
    // counted.
    EXPECT_EQ(phrases[0].AgentRef, "AGT1");
    EXPECT_EQ(phrases[1].Field3, "x");
    EXPECT_EQ(phrases[1].Field4, "");
}

TEST_F(AgentQueueRecords, TwoRecordsRaiseTheSameObjectEachTime) {
    // Fields that are not set here play no part; only the skill reference tells the two records
    // apart.
    const auto skill = [](const char* ref) {
        return FixedBytes(64, 92).Text(8, 20, "AGT1").Text(28, 20, ref).Data();
    };
    std::vector<QString> seen;
    // The reference is copied during the event, before the next record is read into the same
    // object.
    Rec.OnEvent = [&](TICDAgent* agent, int32_t) {
        // The cast relies on the walk holding nothing but skill records; the object pointer itself
        // does not say which type it has.
        seen.push_back(static_cast<TICDAgentSkillDetails*>(agent->EventObject())->SkillRef);
    };
    Walk(skill("SK1") + skill("SK2"));
    ASSERT_EQ(Rec.Events.size(), 2u);
    // The recorder kept the pointers, not the contents, and both are the same address.
    EXPECT_EQ(Rec.Events[0].EventObject, Rec.Events[1].EventObject);
    EXPECT_EQ(seen, (std::vector<QString>{"SK1", "SK2"}));
    // Whoever kept the object instead of copying it now sees only the second skill.
    EXPECT_EQ(static_cast<TICDAgentSkillDetails*>(Rec.Events[0].EventObject)->SkillRef, "SK2");
}

TEST_F(AgentQueueRecords, ItemLocationReplyIsAConfirmation) {
    // The arguments behind the length are the status, 1, and the invoke id, which must come out
    // unchanged in the event.
    Walk(FixedBytes(107, 96, 1, 0x70000007).I32(8, 42).Text(12, 84, "Main reception"));
    ASSERT_EQ(Rec.Events.size(), 1u);
    EXPECT_EQ(Rec.Events[0].Event, 2);
    EXPECT_EQ(Rec.Events[0].EventType, 2);
    EXPECT_EQ(Rec.Events[0].InvokeIdentifier, 0x70000007);
    // The reply's values are read from getters of the agent, not from an event object as with the
    // configuration records.
    EXPECT_EQ(Agent.EventItemType(), 42);
    EXPECT_EQ(Agent.EventLocation(), "Main reception");
    // With another status it does nothing, and the walk goes on.
    Walk(FixedBytes(107, 96, 2).I32(8, 1).Text(12, 84, "Other").Data() +
         FixedBytes(107, 96, 1, 9).I32(8, 43).Data());
    // One event from the first walk and one from the second: of its two records only the one with
    // status 1 raised an event.
    ASSERT_EQ(Rec.Events.size(), 2u);
    EXPECT_EQ(Agent.EventItemType(), 43);
    // The last reply sets no location, so the empty text has replaced "Main reception". "Other"
    // would mean that the ignored record had been stored after all.
    EXPECT_EQ(Agent.EventLocation(), "");
}

} // namespace
