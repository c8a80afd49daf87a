// Configuration records of the directory: contacts, items and properties, directory groups, paging, message
// groups, SMS vendors, statuses, contact summaries and external sources, from bytes laid out by hand and
// written back to the same bytes.

#include "ConfigTestSupport.h"

#include "ct_client/DirectoryRecords.h"
#include "ct_client/codes/ICDCodes.h"

#include <gtest/gtest.h>

using namespace cttest;

namespace {

using DirectoryRecords = ConfigFixture;

// The message bytes are built value by value in wire order, and the results are then checked by
// field name, so these tests pin which position feeds which field. A new or moved field in a
// record has to be changed in both places.
TEST_F(DirectoryRecords, ContactHeadersNumbersAndInformation) {
    const QString guid1 = "{11111111-2222-3333-4444-555555555555}";
    const QString guid2 = "{66666666-2222-3333-4444-555555555555}";
    // The wire order is reference, type, Field3, Field6, Field4, Field5, Field7, which is not the
    // order of the field numbers. The two entries fill the swapped pair in opposite ways: the
    // first has an empty Field6 and "John" in Field4, the second has "X" in Field6 and an empty
    // Field4. A reader that took the texts in numeric order would fail on both.
    const auto contacts = Counted<TICDContactDetails, cfListA>(
        CountedBytes(
            cfListA, 76, 2,
            EntryBytes().T16(guid1).U16(1).T16("Smith").T16("").T16("John").T16("Sales").T16("j").Data() +
                EntryBytes().T16(guid2).U16(0).T16("Jones").T16("X").T16("").T16("").T16("").Data()),
        ICDCTE_CONTACTDETAILS, 2);
    // A failing ASSERT leaves the test body at once, so the indexing below never runs on a vector
    // that is too short. The same guard stands before the element checks in the other tests on
    // counted records.
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].ContactRef, guid1);
    EXPECT_EQ(contacts[0].ContactType, 1);
    EXPECT_EQ(contacts[0].Field3, "Smith");
    EXPECT_EQ(contacts[0].Field6, ""); // the fourth text on the wire
    EXPECT_EQ(contacts[0].Field4, "John");
    EXPECT_EQ(contacts[0].Field5, "Sales");
    EXPECT_EQ(contacts[0].Field7, "j");
    EXPECT_EQ(contacts[1].ContactType, 0);
    EXPECT_EQ(contacts[1].Field6, "X");
    EXPECT_EQ(contacts[1].Field4, "");

    // The number type is a 16-bit value between texts, so reading it with another width would
    // shift the start of "0201234567" and of what follows it. "EXT" stands between Number and RID
    // on the wire; the checks on RID and Field7 show that it was stepped over correctly.
    const auto numbers = Counted<TICDContactNumber, cfListA>(
        CountedBytes(
            cfListA, 77, 1,
            EntryBytes().T16("N1").T16(guid1).U16(7).T16("0201234567").T16("EXT").T16("R9").T16("+44201")),
        ICDCTE_CONTACTNUMBERS, 1);
    ASSERT_EQ(numbers.size(), 1u);
    EXPECT_EQ(numbers[0].NumberType, 7);
    EXPECT_EQ(numbers[0].Number, "0201234567");
    EXPECT_EQ(numbers[0].RID, "R9");
    EXPECT_EQ(numbers[0].Field7, "+44201");

    // 300 characters are more than one byte can count (255), so a count cut to its low byte would
    // shorten the notes. It would also put the start of the absent message in the wrong place,
    // which the check on "Out today" would reveal.
    const QString notes(300, 'n');
    const auto info = Counted<TICDContactInformation, cfListA>(
        CountedBytes(cfListA, 78, 1, EntryBytes().T16("I1").T16(guid1).T32(notes).T32("Out today")),
        ICDCTE_CONTACTINFO, 1);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].Notes, notes);
    EXPECT_EQ(info[0].AbsentMessage, "Out today");
}

TEST_F(DirectoryRecords, ItemsAndPropertiesWithASecondEntryClearingTheFirst) {
    // Four texts come before the only number, so a Sequence of 3 also shows that the reader
    // stepped over them by their exact lengths.
    const auto items = Counted<TContactItem, cfListC>(
        CountedBytes(cfListC, 170, 1, EntryBytes().T16("IT1").T16("C1").T16("P1").T16("blue").I32(3)),
        ICDCTE_CONTACTITEM, 1);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Value, "blue");
    EXPECT_EQ(items[0].Sequence, 3);

    // Both entries travel in one message, back to back. The second has empty texts where the first
    // had "four" and "five", so a reader that reuses one record and skips the assignment for an
    // empty text would leave the first entry's values in the second.
    const auto properties = Counted<TContactProperty, cfListC>(
        CountedBytes(cfListC, 171, 2,
                     EntryBytes().T16("P1").T16("Colour").I32(1).T16("four").T16("five").Data() +
                         EntryBytes().T16("P2").T16("Size").I32(2).T16("").T16("").Data()),
        ICDCTE_CONTACTPROPERTY, 2);
    ASSERT_EQ(properties.size(), 2u);
    EXPECT_EQ(properties[0].Field4, "four");
    EXPECT_EQ(properties[0].Field5, "five");
    EXPECT_EQ(properties[1].FieldName, "Size");
    EXPECT_EQ(properties[1].Field4, "");
    EXPECT_EQ(properties[1].Field5, "");
}

// These records have a fixed layout: a text takes its full width however short it is, so a field
// is found by its offset alone. The first field starts at 8, after the header. When a width
// changes, the offsets after it and the record's total size must change with it.
TEST_F(DirectoryRecords, DirectoryGroupsAndPaging) {
    // The offsets follow from the widths: 8 + 74 = 82, 82 + 62 = 144, 144 + 102 = 246, 246 + 12 =
    // 258, and 258 + 22 = 280, which is the size given for the record.
    const auto group = Fixed<TICDDirectoryGroupDetails>(FixedBytes(116, 280)
                                                            .Text(8, 74, "{GROUP-GUID}")
                                                            .Text(82, 62, "Reception")
                                                            .Text(144, 102, "F3")
                                                            .Text(246, 12, "PAGE")
                                                            .Text(258, 22, "F5"),
                                                        ICDCTE_DIRECTORYGROUP_DETAILS);
    EXPECT_EQ(group.GroupRef, "{GROUP-GUID}");
    EXPECT_EQ(group.Name, "Reception");
    EXPECT_EQ(group.GroupType, "PAGE");
    EXPECT_EQ(group.Field5, "F5");

    // The contact reference stands after the BLF character although it is field 2.
    const auto number = Fixed<TICDDirectoryGroupNumber>(FixedBytes(117, 232)
                                                            .Text(8, 74, "{NUMBER}")
                                                            .Text(82, 74, "{GROUP}")
                                                            .U16(156, 'Y')
                                                            .Text(158, 74, "{CONTACT}"),
                                                        ICDCTE_DIRECTORYGROUP_NUMBER);
    // The single character at 156 takes two bytes, so the contact reference starts at 158 and ends
    // at 158 + 74 = 232, the record's size. BLF comes out as a text of one character.
    EXPECT_EQ(number.GroupNumberRef, "{NUMBER}");
    EXPECT_EQ(number.GroupRef, "{GROUP}");
    EXPECT_EQ(number.BLF, "Y");
    EXPECT_EQ(number.ContactRef, "{CONTACT}");

    // Two references of 74 bytes are followed by two narrow texts: 156 + 12 = 168 and 168 + 20 =
    // 188, the end of the record.
    const auto allocation = Fixed<TICDDirectoryGroupAllocation>(FixedBytes(108, 188)
                                                                    .Text(8, 74, "{ALLOC}")
                                                                    .Text(82, 74, "{GROUP}")
                                                                    .Text(156, 12, "TRENV")
                                                                    .Text(168, 20, "AGT1"),
                                                                ICDCTE_DIRECTORYGROUP_ALLOCATION);
    EXPECT_EQ(allocation.AllocationType, "TRENV");
    EXPECT_EQ(allocation.AllocatedRef, "AGT1");

    // Field3 and Field4 have different widths, 82 and 20 bytes: 110 + 82 = 192 and 192 + 20 = 212.
    // Exchanging the two widths would make Field4 start at 130, inside Field3.
    const auto region = Fixed<TDirectoryRegion>(FixedBytes(175, 212)
                                                    .Text(8, 20, "REG000001")
                                                    .Text(28, 82, "North")
                                                    .Text(110, 82, "F3")
                                                    .Text(192, 20, "F4"),
                                                ICDCTE_DIRECTORYREGION);
    EXPECT_EQ(region.RegionRef, "REG000001");
    EXPECT_EQ(region.Field3, "F3");
    EXPECT_EQ(region.Field4, "F4");

    // The number takes bytes 8 to 11 and the text starts at 12. The text ends at 12 + 102 = 114
    // while the record is 116 bytes long, so its last two bytes belong to neither field. The 50
    // characters test a nearly full text rather than a short one.
    const auto page = Fixed<TICDPageGroup>(FixedBytes(101, 116).I32(8, 5).Text(12, 102, QString(50, 'p')),
                                           ICDCTE_PAGEGROUP);
    EXPECT_EQ(page.Field1, 5);
    EXPECT_EQ(page.Field2, QString(50, 'p'));

    // The offsets are those of the directory group number above, with the character at 156 before
    // the last text at 158. The field numbers run the other way here: the character is Field4 and
    // the text behind it is Field3.
    const auto dgc = Fixed<TContactSummaryDirectoryGroupContacts>(
        FixedBytes(326, 232).Text(8, 74, "A").Text(82, 74, "B").U16(156, 'N').Text(158, 74, "C"),
        ICDCTE_CONTACTSUMMARYDGC);
    EXPECT_EQ(dgc.Field3, "C");
    EXPECT_EQ(dgc.Field4, "N");
}

TEST_F(DirectoryRecords, MessageGroupsKeepTheirDisplayOrderBeforeTheNumber) {
    // The two numbers arrive as Field6 and then Field5, so the bytes hold 6 before 5. Each value
    // equals its field number, which makes an exchange of the two visible at once. The single
    // forms pass 0 where the list forms pass their number of entries, and still yield one record.
    const auto groups = Counted<TMessageGroup, cfSingleE>(
        CountedBytes(
            cfSingleE, 310, 0,
            EntryBytes().T16("MG1").T16("Pagers").T16("F3").T16("PAGE").I32(6).I32(5).T16("F7").T16("Y")),
        ICDCTE_MESSAGEGROUP, 1);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].Field4, "PAGE");
    EXPECT_EQ(groups[0].Field6, 6);
    EXPECT_EQ(groups[0].Field5, 5);
    EXPECT_EQ(groups[0].Field8, "Y");

    // Unlike the group record, the item has its numbers in field order: 3 goes to Field3 and 4
    // comes after it. The reading order of one record must not be carried over to the other.
    const auto items = Counted<TMessageGroupItem, cfSingleE>(
        CountedBytes(cfSingleE, 311, 0,
                     EntryBytes().T16("MG1").T16("IT1").I32(3).I32(4).T16("a").T16("b").T16("N")),
        ICDCTE_MESSAGEGROUPITEM, 1);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].ItemRef, "IT1");
    EXPECT_EQ(items[0].Field3, 3);
    EXPECT_EQ(items[0].Field7, "N");
}

TEST_F(DirectoryRecords, SMSVendorKeepsPasswordAndVectorOnlyAsSecureStrings) {
    const QString profile = "<Vendor><Url>https://sms.example/send</Url></Vendor>";
    // The password data and the vector stand between Field6 and the long profile text. They have
    // names of their own, and the numbering goes on with Field8 for the profile, so the eleven
    // values on the wire do not match the field numbers one to one.
    const auto vendors = Counted<TSMSVendor, cfSingleE>(CountedBytes(cfSingleE, 629, 0,
                                                                     EntryBytes()
                                                                         .T16("SMS0000001")
                                                                         .T16("Vendor")
                                                                         .T16("POST")
                                                                         .T16("https://sms.example")
                                                                         .U16('Y')
                                                                         .T16("user")
                                                                         .T16("c2DzarD9ACSmwPW=")
                                                                         .T16("aXYgdmFsdWU=")
                                                                         .T32(profile)
                                                                         .T16("OK")
                                                                         .I32(160)),
                                                        ICDCTE_SMSVENDORS, 1);
    ASSERT_EQ(vendors.size(), 1u);
    const TSMSVendor& v = vendors[0];
    EXPECT_EQ(v.VendorRef, "SMS0000001");
    EXPECT_EQ(v.Field5, QChar('Y'));
    EXPECT_EQ(v.Field6, "user");
    // Compared without printing them.
    EXPECT_TRUE(SecretText(v.PasswordData) == "c2DzarD9ACSmwPW=");
    // The expected text is exactly what was put on the wire: the record holds the value as
    // received and does not decode it while reading.
    EXPECT_TRUE(SecretText(v.PasswordIV) == "aXYgdmFsdWU=");
    EXPECT_EQ(v.Field8, profile);
    EXPECT_EQ(v.Field9, "OK");
    EXPECT_EQ(v.Field10, 160);

    // An empty vector is an empty secure string, and the profile after it still reads with its 32-bit count.
    const auto empty = Counted<TSMSVendor, cfSingleE>(CountedBytes(cfSingleE, 629, 0,
                                                                   EntryBytes()
                                                                       .T16("S2")
                                                                       .T16("")
                                                                       .T16("")
                                                                       .T16("")
                                                                       .U16('N')
                                                                       .T16("")
                                                                       .T16("")
                                                                       .T16("")
                                                                       .T32("<x/>")
                                                                       .T16("")
                                                                       .I32(0)),
                                                      ICDCTE_SMSVENDORS, 1);
    ASSERT_EQ(empty.size(), 1u);
    // An empty text must still give an object, not a null pointer, so that code using the record
    // can read it without a check. The ASSERT also keeps the next line from reading through a null
    // pointer.
    ASSERT_NE(empty[0].PasswordIV, nullptr);
    EXPECT_TRUE(SecretText(empty[0].PasswordIV).isEmpty());
    EXPECT_EQ(empty[0].Field8, "<x/>");
}

TEST_F(DirectoryRecords, StatusesGiveNForEmptyMarkedTexts) {
    // All six texts from Field6 on are filled here, so none of them needs its default. The letters
    // run from "Y" in Field6 to "e" in Field11, and the last one is right only if the texts before
    // it were read in full.
    const auto presence = Counted<TPresenceStatus, cfSingleE>(CountedBytes(cfSingleE, 316, 0,
                                                                           EntryBytes()
                                                                               .T16("ST1")
                                                                               .T16("USER")
                                                                               .I32(1)
                                                                               .I32(2)
                                                                               .T16("Away")
                                                                               .T16("Y")
                                                                               .T16("a")
                                                                               .T16("b")
                                                                               .T16("c")
                                                                               .T16("d")
                                                                               .T16("e")),
                                                              ICDCTE_PRESENCESTATUS, 1);
    ASSERT_EQ(presence.size(), 1u);
    EXPECT_EQ(presence[0].OwnerType, "USER");
    EXPECT_EQ(presence[0].Field5, "Away");
    EXPECT_EQ(presence[0].Field11, "e");

    // Drops the events recorded for the first status, so that what is recorded from here on
    // belongs to the messages that follow.
    Rec.Events.clear();
    // An empty text in Field6 to Field11 becomes "N" in the record. Afterwards "N" no longer tells
    // whether the wire held an empty text or the letter itself, so this record could not be
    // written back to the same bytes, and the test checks only what was read.
    const auto defaults = Collect<TPresenceStatus>(CountedBytes(
        cfSingleE, 316, 0,
        EntryBytes().T16("ST2").T16("user").I32(0).I32(0).T16("").T16("").T16("").T16("").T16("").T16("").T16(
            "")));
    ASSERT_EQ(defaults.size(), 1u);
    // Field5 has no default: an empty text stays empty, although the six texts after it turn into
    // "N".
    EXPECT_EQ(defaults[0].Field5, "");
    for (const QString* field : {&defaults[0].Field6, &defaults[0].Field7, &defaults[0].Field8,
                                 &defaults[0].Field9, &defaults[0].Field10, &defaults[0].Field11})
        EXPECT_EQ(*field, "N");

    // Field9 has no value in the message. The text "Y" for Field8 is followed directly by the
    // number 10 for Field10, so eleven wire values serve twelve fields and Field9 stays empty.
    // Reading a text for it would take the bytes of that number as a text's length.
    const auto contact = Counted<TContactStatus, cfSingleE>(CountedBytes(cfSingleE, 320, 0,
                                                                         EntryBytes()
                                                                             .T16("K1")
                                                                             .T16("C1")
                                                                             .T16("ST1")
                                                                             .I32(4)
                                                                             .I32(5)
                                                                             .T16("USER")
                                                                             .T16("F7")
                                                                             .T16("Y")
                                                                             .I32(10)
                                                                             .I32(11)
                                                                             .T16("F12")),
                                                            ICDCTE_CONTACTSTATUS, 1);
    ASSERT_EQ(contact.size(), 1u);
    EXPECT_EQ(contact[0].StatusRef, "ST1");
    EXPECT_EQ(contact[0].OwnerType, "USER");
    EXPECT_EQ(contact[0].Field8, "Y");
    EXPECT_EQ(contact[0].Field9, "");
    EXPECT_EQ(contact[0].Field10, 10);
    EXPECT_EQ(contact[0].Field12, "F12");

    // Of the texts left empty here, Field8 alone is shown to become "N", while Field7 and Field12
    // stay empty. The default belongs to single fields, not to empty texts in general.
    const auto contactDefaults = Collect<TContactStatus>(CountedBytes(
        cfSingleE, 320, 0,
        EntryBytes().T16("K2").T16("C2").T16("S").I32(0).I32(0).T16("").T16("").T16("").I32(0).I32(0).T16(
            "")));
    ASSERT_EQ(contactDefaults.size(), 1u);
    EXPECT_EQ(contactDefaults[0].Field7, "");
    EXPECT_EQ(contactDefaults[0].Field8, "N");
    EXPECT_EQ(contactDefaults[0].Field12, "");
}

TEST_F(DirectoryRecords, ContactSummariesReadLongTextsWhole) {
    // The record is 35 texts in a row, kept in an array that counts from 0: text i lands in
    // Fields[i - 1]. The seventh, with 200 characters, is therefore Fields[6]. Finding "d8" in
    // Fields[7] and "d35" in Fields[34] shows that the long text was neither cut nor allowed to
    // shift the ones behind it.
    EntryBytes detail;
    for (int i = 1; i <= 35; ++i)
        detail.T16(i == 7 ? QString(200, 'x') : QStringLiteral("d%1").arg(i));
    const auto details = Counted<TContactSummaryDetail, cfListC>(CountedBytes(cfListC, 324, 1, detail),
                                                                 ICDCTE_CONTACTSUMMARYDETAILS, 1);
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].Fields[6], QString(200, 'x'));
    EXPECT_EQ(details[0].Fields[7], "d8");
    EXPECT_EQ(details[0].Fields[34], "d35");

    // The negative number shows that Field5 is read as a signed 32-bit value; read as unsigned, -5
    // would come out as 4294967291.
    const auto alternates = Counted<TContactSummaryAlternate, cfListC>(
        CountedBytes(cfListC, 325, 1, EntryBytes().T16("a").T16("b").T16("c").T16("d").I32(-5)),
        ICDCTE_CONTACTSUMMARYALTERNATE, 1);
    ASSERT_EQ(alternates.size(), 1u);
    EXPECT_EQ(alternates[0].Field5, -5);

    // The widths at the end differ: one 32-bit number and two 16-bit ones. If Field6 were read
    // with only 16 bits, it would still give 6 from its low half, but Field7 would then get the
    // high half, 0 instead of 7.
    const auto phonetics = Counted<TContactSummaryPhonetic, cfListC>(
        CountedBytes(cfListC, 327, 1,
                     EntryBytes().T16("1").T16("2").T16("3").T16("4").T16("5").I32(6).U16(7).U16(8)),
        ICDCTE_CONTACTSUMMARYPHONETIC, 1);
    ASSERT_EQ(phonetics.size(), 1u);
    EXPECT_EQ(phonetics[0].Field6, 6);
    EXPECT_EQ(phonetics[0].Field7, 7);
    EXPECT_EQ(phonetics[0].Field8, 8);
}

TEST_F(DirectoryRecords, ExternalSources) {
    const auto sources = Counted<TExtSourceDetails, cfSingleF>(
        CountedBytes(cfSingleF, 606, 0, EntryBytes().T16("SRC000001").T16("2").T16("3").T16("4").T16("5")),
        ICDCTE_EXTSOURCEDETAILS, 1);
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].SourceRef, "SRC000001");

    // The mapping's own reference is the second text, after the reference of its source. Most of
    // the other texts are simply their position on the wire, so a reader that slips by one text
    // shows it in the failed value.
    const auto mappings = Counted<TExtSourceMapping, cfSingleF>(CountedBytes(cfSingleF, 607, 0,
                                                                             EntryBytes()
                                                                                 .T16("SRC000001")
                                                                                 .T16("MAP000004")
                                                                                 .T16("3")
                                                                                 .T16("4")
                                                                                 .T16("5")
                                                                                 .T16("6")
                                                                                 .T16("name")
                                                                                 .T16("8")
                                                                                 .T16("9")),
                                                                ICDCTE_EXTSOURCEMAPPING, 1);
    ASSERT_EQ(mappings.size(), 1u);
    EXPECT_EQ(mappings[0].MappingRef, "MAP000004");
    EXPECT_EQ(mappings[0].Field7, "name");
    EXPECT_EQ(mappings[0].Field9, "9");

    // Each rule text has its own length.
    const auto rules = Counted<TextSourceRuleHeader, cfSingleF>(
        CountedBytes(cfSingleF, 624, 0,
                     EntryBytes().T16("r1").T16("").T16("short").T16("a much longer text").T16("5").T16("6")),
        ICDCTE_EXTSOURCERULE, 1);
    ASSERT_EQ(rules.size(), 1u);
    // The empty second text still takes its place: "short" is the third text and must be in
    // Fields[2], not move up to Fields[1].
    EXPECT_EQ(rules[0].Fields[2], "short");
    EXPECT_EQ(rules[0].Fields[3], "a much longer text");
    EXPECT_EQ(rules[0].Fields[5], "6");

    // The number after the three texts is the last value of the record, so it is right only if the
    // texts were stepped over exactly.
    const auto ruleGroups = Counted<TExtSourceRuleGroup, cfSingleF>(
        CountedBytes(cfSingleF, 625, 0, EntryBytes().T16("1").T16("2").T16("3").I32(4)),
        ICDCTE_EXTSOURCERULEGROUP, 1);
    ASSERT_EQ(ruleGroups.size(), 1u);
    EXPECT_EQ(ruleGroups[0].Field4, 4);

    // Here the number stands in the middle, as the third value, with three texts behind it. "6" in
    // Field6 shows that reading went on at the right byte after it.
    const auto ruleItems = Counted<TExtSourceRuleItem, cfSingleF>(
        CountedBytes(cfSingleF, 626, 0, EntryBytes().T16("1").T16("2").I32(3).T16("4").T16("5").T16("6")),
        ICDCTE_EXTSOURCERULEITEM, 1);
    ASSERT_EQ(ruleItems.size(), 1u);
    EXPECT_EQ(ruleItems[0].Field3, 3);
    EXPECT_EQ(ruleItems[0].Field6, "6");
}

TEST_F(DirectoryRecords, OnlyAPasswordPropertyCarriesItsSecretValue) {
    // The second text, the property's name, decides how the fourth is handled. With the name
    // "Password" the fourth text is read into Field4 as a secure string.
    const auto password = Counted<TExtSourceProperty, cfSingleF>(
        CountedBytes(cfSingleF, 623, 0, EntryBytes().T16("SRC1").T16("Password").T16("x").T16("hunter2")),
        ICDCTE_EXTSOURCEPROPERTY, 1);
    ASSERT_EQ(password.size(), 1u);
    EXPECT_TRUE(SecretText(password[0].Field4) == "hunter2");

    // Any other name: field 4 is empty and what follows the third text is not read, yet the walk moves on by
    // the record's size to the record after it.
    const QByteArray other =
        CountedBytes(cfSingleF, 623, 0, EntryBytes().T16("SRC1").T16("HOST").T16("db1").T16("not a secret"));
    // This record ends after its third text. That is a complete property for a name other than
    // "Password", and also the form the writer is expected to produce at the end of the test.
    const QByteArray next = CountedBytes(cfSingleF, 623, 0, EntryBytes().T16("SRC1").T16("PORT").T16("1433"));
    // The two messages are joined into one block, so the second is found only if the first is
    // passed by its full size, including the fourth text that was not read.
    const auto properties = Collect<TExtSourceProperty>(other + next);
    ASSERT_EQ(properties.size(), 2u);
    EXPECT_EQ(properties[0].Field2, "HOST");
    // A property without a secret still has a secure string object, an empty one, so Field4 can be
    // used without a null check whatever the property's name is.
    ASSERT_NE(properties[0].Field4, nullptr);
    EXPECT_TRUE(SecretText(properties[0].Field4).isEmpty());
    EXPECT_EQ(properties[1].Field3, "1433");
    // Leaving part of a record unread is normal for these properties and must not be reported as
    // an error.
    EXPECT_EQ(Rec.ErrorLines, QStringList());
    // Only the second property can be compared this way: the first lost its fourth text when it
    // was read, so it cannot give its original bytes again. The values in braces must agree with
    // the header in the expected bytes, since the whole message is compared. The extra parentheses
    // keep the macro from splitting its argument at the comma between the template arguments.
    EXPECT_EQ((WriteConfigurationList<TExtSourceProperty, cfSingleF>({623, 2, 0x70000042}, {properties[1]})),
              next);
}

} // namespace
