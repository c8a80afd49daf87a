// Configuration records about servers, the directory database, environment, resource groups, roles, user
// preferences, service statuses, home realms and the operator's devices and sign-in history, from bytes laid
// out by hand and written back to the same bytes.

#include "ConfigTestSupport.h"

#include "ct_client/ServerRecords.h"
#include "ct_client/codes/ICDCodes.h"

#include <gtest/gtest.h>

#include <bit>

using namespace cttest;

namespace {

using ServerRecords = ConfigFixture;

// Each test builds a message from literal bytes, passes it through Counted, Fixed, Collect or
// Walk, and checks the objects that come out field by field. Counted messages hold entries one
// after another, so an entry is found only by reading the one before it to its exact end; fixed
// messages place their texts at given offsets. Most values differ within an entry, so a field read
// too early, too late or into the wrong member shows as a wrong value. The events gathered in Rec
// serve the tests that also look at event codes, object identity and error lines.
TEST_F(ServerRecords, ServerDetailsNameThePublisherAndItsPort) {
    // An entry is eight texts followed by six 32-bit numbers. The second entry leaves most texts
    // empty and most numbers zero, so that anything left over from the first would be visible in
    // it.
    const auto servers = Counted<TICDServerDetails, cfListB>(CountedBytes(cfListB, 648, 2,
                                                                          EntryBytes()
                                                                                  .T16("SRV1")
                                                                                  .T16("2")
                                                                                  .T16("P")
                                                                                  .T16("4")
                                                                                  .T16("5")
                                                                                  .T16("6")
                                                                                  .T16("ct-a.example")
                                                                                  .T16("8")
                                                                                  .I32(9)
                                                                                  .I32(5100)
                                                                                  .I32(11)
                                                                                  .I32(12)
                                                                                  .I32(13)
                                                                                  .I32(14)
                                                                                  .Data() +
                                                                              EntryBytes()
                                                                                  .T16("SRV2")
                                                                                  .T16("")
                                                                                  .T16("s")
                                                                                  .T16("")
                                                                                  .T16("")
                                                                                  .T16("")
                                                                                  .T16("ct-b.example")
                                                                                  .T16("")
                                                                                  .I32(0)
                                                                                  .I32(5101)
                                                                                  .I32(0)
                                                                                  .I32(0)
                                                                                  .I32(0)
                                                                                  .I32(0)
                                                                                  .Data()),
                                                             ICDCTE_SERVERDETAILS, 2);
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0].PKID, "SRV1");
    EXPECT_EQ(servers[0].ServerType, "P");
    EXPECT_EQ(servers[0].ServerName, "ct-a.example");
    // The port is the second of the six numbers, field 10 counted from the first text. Its
    // neighbours are 9 and 11, so a shift of one place either way fails here.
    EXPECT_EQ(servers[0].Port, 5100);
    EXPECT_EQ(servers[0].Field14, 14);
    // The second entry starts right after the first one's last number. Reading one number too few
    // or too many would move every text of SRV2, this name included.
    EXPECT_EQ(servers[1].ServerName, "ct-b.example");
    // The first entry has "2" in this field. An empty text has to come out as empty and not keep
    // the value of the entry before it.
    EXPECT_EQ(servers[1].Field2, "");
}

// The numbers beside the texts are the field numbers, and the wire does not follow them: 4 comes
// after 6, and 15, 14, 13 run downwards. Sixteen texts cover the numbers 1 to 17, with 12 left
// out. All of them are texts, so two swapped reads would still consume the right bytes, and only
// the checks by name can tell.
TEST_F(ServerRecords, DatabaseDetailsInWireOrderWithSecretsOnlyAsSecureStrings) {
    const auto db = Counted<TDatabaseDetails, cfListB>(CountedBytes(cfListB, 212, 1,
                                                                    EntryBytes()
                                                                        .T16("DB1")           // 1
                                                                        .T16("SRV1")          // 2
                                                                        .T16("DIRECT")        // 3
                                                                        .T16("MSSQL")         // 5
                                                                        .T16("Directory")     // 6
                                                                        .T16("f4")            // 4
                                                                        .T16("ACTIVE")        // 7
                                                                        .T16("db.example")    // 8
                                                                        .T16("QODBC")         // 9
                                                                        .T16("getSQLDriver")  // 15
                                                                        .T16("f14")           // 14
                                                                        .T16("libtdsodbc.so") // 13
                                                                        .T16("")              // 10: no user
                                                                        .T16("ZW5jcnlwdGVk")  // 11
                                                                        .T16("aXY=")          // 17
                                                                        .T16("f16")),         // 16
                                                       ICDCTE_DATABASE_DETAILS, 1);
    ASSERT_EQ(db.size(), 1u);
    const TDatabaseDetails& d = db[0];
    EXPECT_EQ(d.PKID, "DB1");
    EXPECT_EQ(d.Server_ID, "SRV1");
    EXPECT_EQ(d.Database_Mode, "DIRECT");
    EXPECT_EQ(d.Database_Type, "MSSQL");
    EXPECT_EQ(d.Database_Name, "Directory");
    // Field4 is the sixth text on the wire. A reader that went by field number would take the
    // fourth text here and give "MSSQL".
    EXPECT_EQ(d.Field4, "f4");
    EXPECT_EQ(d.Database_Status, "ACTIVE");
    EXPECT_EQ(d.Database_Server, "db.example");
    EXPECT_EQ(d.Database_Driver, "QODBC");
    // This is the tenth text, and VendorLib below is the twelfth, with Field14 between them.
    // Reading the three in ascending order would exchange the driver function and the library
    // name.
    EXPECT_EQ(d.DriverFunction, "getSQLDriver");
    EXPECT_EQ(d.Field14, "f14");
    EXPECT_EQ(d.VendorLib, "libtdsodbc.so");
    EXPECT_EQ(d.UserName, "");
    // Without a user the password and its vector are carried all the same.
    EXPECT_TRUE(SecretText(d.PasswordData) == "ZW5jcnlwdGVk");
    // The vector is the fifteenth text, ahead of Field16, although its number is 17. Exchanging
    // the last two would put "f16" here.
    EXPECT_TRUE(SecretText(d.PasswordIV) == "aXY=");
    EXPECT_EQ(d.Field16, "f16");
    // None of the texts in the entry is meant for this member, so it must stay empty and not pick
    // up a neighbour's value.
    EXPECT_EQ(d.Database_ODBCDSN, "");
}

TEST_F(ServerRecords, EnvironmentPropertyWithASecretFifthText) {
    // The single form is given 0 where the list forms give their number of entries, yet exactly
    // one object is expected. The entry mixes its kinds: three texts, a number, then two more
    // texts, the first of which is the secret.
    const auto props = Counted<TEnvironmentProperty, cfSingleE>(
        CountedBytes(
            cfSingleE, 154, 0,
            EntryBytes().T32("CTISERVER").T32("Host").T32("cti.example").I32(4).T32("s3cret").T32("CTILOW")),
        ICDCTE_ENVIRONMENTPROPERTY, 1);
    ASSERT_EQ(props.size(), 1u);
    EXPECT_EQ(props[0].Property_Unique, "CTISERVER");
    EXPECT_EQ(props[0].Property_Name, "Host");
    EXPECT_EQ(props[0].Property_Data, "cti.example");
    EXPECT_EQ(props[0].Field4, 4);
    // The comparison is made inside EXPECT_TRUE, so a failure reports the expression as written
    // here and not the text that was read. EXPECT_EQ would print both values.
    EXPECT_TRUE(SecretText(props[0].Field5) == "s3cret");
    EXPECT_EQ(props[0].PropertyKind, "CTILOW");

    // The same record with an empty fifth text. An empty secret must still give a string object
    // that holds nothing, so that code reading Field5 does not have to tell an empty secret from
    // an absent one.
    const auto empty = Collect<TEnvironmentProperty>(
        CountedBytes(cfSingleE, 154, 0, EntryBytes().T32("G").T32("N").T32("D").I32(0).T32("").T32("CMABL")));
    ASSERT_EQ(empty.size(), 1u);
    // An assertion and not an expectation, because the next line hands the pointer on to have its
    // text read; the test stops here if it is null.
    ASSERT_NE(empty[0].Field5, nullptr);
    EXPECT_TRUE(SecretText(empty[0].Field5).isEmpty());
}

TEST_F(ServerRecords, RoutingGroupsDriversRolesAndRoleProperties) {
    // Thirteen texts named after their position, r1 to r13, except the seventh, which holds
    // markup. A text that lands in the wrong slot therefore names the place it came from.
    EntryBytes rrg;
    for (int i = 1; i <= 13; ++i)
        rrg.T16(i == 7 ? QStringLiteral("<Sources/>") : QStringLiteral("r%1").arg(i));
    const auto groups =
        Counted<TICDRRGDetails, cfListB>(CountedBytes(cfListB, 654, 1, rrg), ICDCTE_RRGDETAILS, 1);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].PKID(), "r1");
    // The array counts from zero while the loop counts from one: text 7 is in Fields[6] and text
    // 13 in Fields[12]. Checking the last slot as well shows that all thirteen were read.
    EXPECT_EQ(groups[0].Fields[6], "<Sources/>");
    EXPECT_EQ(groups[0].Fields[12], "r13");

    // Three texts, a number, then two texts, the last of which is kept as a secret. The number in
    // the middle has no length of its own, so taking it for a text would lose the rest of the
    // entry.
    const auto drivers = Counted<TICDDriverDetails, cfListB>(
        CountedBytes(cfListB, 659, 1, EntryBytes().T16("1").T16("2").T16("3").I32(4).T16("5").T16("token")),
        ICDCTE_DRIVERDETAILS, 1);
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_EQ(drivers[0].Field4, 4);
    EXPECT_TRUE(SecretText(drivers[0].Field6) == "token");

    // This entry and the role property below write their texts with T32 where the groups and
    // drivers use T16. The two length forms are not interchangeable: the wrong one would misjudge
    // where each text begins.
    const auto roles = Counted<TICDRole, cfListB>(
        CountedBytes(cfListB, 675, 1, EntryBytes().T32("ROLE1").T32("Operator").T32("<Role/>").I32(2)),
        ICDCTE_ROLE, 1);
    ASSERT_EQ(roles.size(), 1u);
    EXPECT_EQ(roles[0].RoleID, "ROLE1");
    EXPECT_EQ(roles[0].RoleDetails, "<Role/>");
    EXPECT_EQ(roles[0].RoleType, 2);

    // The number stands between the two texts, so Field2 is right only if the first text was read
    // to its exact end.
    const auto roleProps = Counted<TICDRoleProperty, cfListB>(
        CountedBytes(cfListB, 676, 1, EntryBytes().T32("a").I32(2).T32("c")), ICDCTE_ROLEPROPERTY, 1);
    ASSERT_EQ(roleProps.size(), 1u);
    EXPECT_EQ(roleProps[0].Field2, 2);
}

TEST_F(ServerRecords, ResourceGroupsAndAllocationsAtTheirOffsets) {
    // Each text starts where the one before it ends: 8 + 20 = 28, 28 + 102 = 130, 130 + 20 = 150,
    // and 150 + 74 = 224, the size of the record. Changing one width moves every offset after it
    // and the total.
    const auto group = Fixed<TResourceGroup>(FixedBytes(150, 224)
                                                 .Text(8, 20, "RES000001")
                                                 .Text(28, 102, "Main")
                                                 .Text(130, 20, "F3")
                                                 .Text(150, 74, "F4"),
                                             ICDCTE_RESOURCEGROUP);
    EXPECT_EQ(group.ResourceGroupRef, "RES000001");
    EXPECT_EQ(group.Field4, "F4");

    // Field2 lies before Field1 in these bytes, at 8 and 28. The texts say which place they came
    // from, so reading the members in the order of their numbers would swap "first" and "second".
    const auto allocation = Fixed<TResourceGroupAllocation>(
        FixedBytes(151, 48).Text(8, 20, "second").Text(28, 20, "first"), ICDCTE_RESOURCEGROUPALLOCATION);
    EXPECT_EQ(allocation.Field2, "second");
    EXPECT_EQ(allocation.Field1, "first");

    // The widths 20, 102 and 6 from offset 8 add up to 136, so Field3 takes the last six bytes of
    // the record.
    const auto access = Fixed<TResourceAccessGroup>(
        FixedBytes(152, 136).Text(8, 20, "A1").Text(28, 102, "Access").Text(130, 6, "XY"),
        ICDCTE_RESOURCEACCESSGROUP);
    EXPECT_EQ(access.Field3, "XY");

    // Here the third field comes before the second: "one" at 8, "three" at 28, and "two" in the
    // eight bytes at 48 that end the record at 56.
    const auto internal = Fixed<TResourceAccessInternal>(
        FixedBytes(153, 56).Text(8, 20, "one").Text(28, 20, "three").Text(48, 8, "two"),
        ICDCTE_RESOURCEACCESSINTERNAL);
    EXPECT_EQ(internal.Field1, "one");
    EXPECT_EQ(internal.Field2, "two");
    EXPECT_EQ(internal.Field3, "three");
}

TEST_F(ServerRecords, UserPreferencesFillTheSessionsPreferenceRecordFromTheDownloadAndTheReply) {
    // The element name carries --3A-- in place of a colon, 3A being the colon's character code in
    // hexadecimal. The record must pass the document on exactly as received.
    const QString document = "<Preferences><Colour--3A--Name>blue</Colour--3A--Name></Preferences>";
    // One entry serves both messages below, which shows that 645 and 644 share a layout. Five
    // texts use T16 and the document uses T32.
    const QByteArray entry =
        EntryBytes().T16("PREF1").T16("AGT1").T16("Qel").T16("ALL").T16("PREFS").T32(document);
    const auto downloaded = Counted<TICDUserPreferencesDetails, cfListB>(CountedBytes(cfListB, 645, 1, entry),
                                                                         ICDCTE_USERPREFERENCES, 1);
    ASSERT_EQ(downloaded.size(), 1u);
    EXPECT_EQ(downloaded[0].PKID, "PREF1");
    EXPECT_EQ(downloaded[0].User_Unique, "AGT1");
    EXPECT_EQ(downloaded[0].User_Type, "Qel");
    EXPECT_EQ(downloaded[0].Data_Unique, "ALL");
    EXPECT_EQ(downloaded[0].Data_Type, "PREFS");
    EXPECT_EQ(downloaded[0].Data_Value, document); // the colons come back in the configuration handler

    // The reply differs from the download in its message number and in the event it raises: 38 is
    // expected here in place of the configuration code. The object type and the entry are the
    // same.
    const auto reply =
        Counted<TICDUserPreferencesDetails, cfListB>(CountedBytes(cfListB, 644, 1, entry), 38, 1, 38);
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0].Data_Type, "PREFS");
}

TEST_F(ServerRecords, ServiceStatusIsRaisedAsEvent25) {
    // The status is a single byte and the reason a signed 32-bit number. Reading four bytes for
    // the status would swallow three bytes of the reason and shift the instance name.
    const auto statuses = Counted<TServiceStatus, cfSingleE>(
        CountedBytes(cfSingleE, 323, 0, EntryBytes().T16("PRESENCE").U8(1).I32(-3).T16("node2")), 25, 1, 25);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].Service, "PRESENCE");
    EXPECT_EQ(statuses[0].Status, 1);
    // A negative reason must keep its sign; taken as unsigned, -3 would come out as 4294967293.
    EXPECT_EQ(statuses[0].Reason, -3);
    EXPECT_EQ(statuses[0].Instance, "node2");
}

TEST_F(ServerRecords, HomeRealmsInWireOrderAndTheDiscoveryReplyToTheMessagesEnd) {
    // These six texts are used twice: as the one entry of a 677 list, and straight after the
    // header of a 679, where a seventh text follows them.
    const QByteArray six =
        EntryBytes().T16("PK1").T16("SRV1").T16("corp.example").T16("f5").T16("COM1").T16("<Profile/>");
    const auto realms =
        Counted<TICDSSOHomeRealmDetails, cfListB>(CountedBytes(cfListB, 677, 1, six), ICDCTE_SSOHOMEREALM, 1);
    ASSERT_EQ(realms.size(), 1u);
    EXPECT_EQ(realms[0].PKID, "PK1");
    EXPECT_EQ(realms[0].Server_PKID, "SRV1");
    EXPECT_EQ(realms[0].Realm_Name, "corp.example");
    // Field5 is the fourth text on the wire, ahead of the community reference, so the position and
    // the number in the name do not agree.
    EXPECT_EQ(realms[0].Field5, "f5");
    EXPECT_EQ(realms[0].Community_Unique_Ref, "COM1");
    EXPECT_EQ(realms[0].Profile_Data, "<Profile/>");

    // 679: no words; seven texts right after the header, and the rest of the message is its own.
    const QByteArray reply =
        Bytes().Header(679, 2, 0x70000009).Raw(six).Raw(EntryBytes().T16("seven")).Data();
    // Drops the event of the 677 above, so that Events[0] below belongs to the discovery reply.
    Rec.Events.clear();
    // Six bytes of 0x7f follow the seventh text. They must not reach any field, give a second
    // object or cause an error line.
    const auto discovered = Collect<TICDSSOHomeRealmDetails>(reply + QByteArray(6, '\x7f'));
    ASSERT_EQ(discovered.size(), 1u);
    EXPECT_EQ(Rec.Events[0].Event, 258);
    EXPECT_EQ(Rec.Events[0].EventType, 258);
    // The third number of the header comes back as the event's identifier, which lets a caller
    // match the reply to its request.
    EXPECT_EQ(Rec.Events[0].InvokeIdentifier, 0x70000009);
    EXPECT_EQ(discovered[0].Realm_Name, "corp.example");
    EXPECT_EQ(discovered[0].Field7, "seven");
    EXPECT_EQ(Rec.ErrorLines, QStringList());
    // The record is built again from the header's three numbers and the object just read. The
    // expected bytes are the reply without the six added ones, since those were never part of the
    // object.
    TICDSSOHomeRealmReply written;
    written.Header = {679, 2, 0x70000009};
    written.Details = discovered[0];
    EXPECT_EQ(WriteRecord(written), reply);

    // A bare header carries no realm.
    Rec.Events.clear();
    // A header with nothing after it is a valid message here: it gives no event and no error line,
    // so a caller waiting for a realm is told nothing by it.
    Walk(Bytes().Header(679, 2, 1));
    EXPECT_TRUE(Rec.Events.empty());
    EXPECT_EQ(Rec.ErrorLines, QStringList());
}

// The discovery reply and the configuration record each have their own object: a 677 after a 679 carries
// nothing of it, and the realm the 679 brought stays as it came.
TEST_F(ServerRecords, HomeRealmRecordsEachRaiseTheirOwnObject) {
    const QByteArray discovered =
        EntryBytes().T16("PK9").T16("SRV9").T16("found.example").T16("g5").T16("COM9").T16("<Found/>");
    // Every text differs from its counterpart in the discovery reply, so any value carried over
    // from one record to the other can be recognised.
    const QByteArray configured =
        EntryBytes().T16("PK1").T16("SRV1").T16("corp.example").T16("f5").T16("COM1").T16("<Profile/>");
    Rec.Events.clear();
    // The 679 goes first because it carries the seventh text. In the opposite order, a Field7 left
    // behind in a shared object could not be noticed in the 677.
    Walk(Bytes().Header(679, 2, 0x70000009).Raw(discovered).Raw(EntryBytes().T16("seven")).Data());
    Walk(CountedBytes(cfListB, 677, 1, configured));
    // The count is asserted before the events are indexed, as a missing event would otherwise be
    // read past the end of the list.
    ASSERT_EQ(Rec.Events.size(), 2u);
    ASSERT_EQ(Rec.Events[0].Event, 258);
    ASSERT_EQ(Rec.Events[1].Event, 17);
    // Both objects are looked at only after both messages have been read. If they were one object,
    // the reply would by now show corp.example.
    const auto* reply = dynamic_cast<TICDSSOHomeRealmDetails*>(Rec.Events[0].EventObject);
    const auto* realm = dynamic_cast<TICDSSOHomeRealmDetails*>(Rec.Events[1].EventObject);
    ASSERT_NE(reply, nullptr);
    ASSERT_NE(realm, nullptr);
    EXPECT_NE(reply, realm);
    EXPECT_EQ(realm->Realm_Name, "corp.example");
    // A 677 has no seventh text, so nothing in its own bytes sets this member. It must be empty,
    // not "seven".
    EXPECT_EQ(realm->Field7, "");
    EXPECT_EQ(reply->Realm_Name, "found.example");
    EXPECT_EQ(reply->Field7, "seven");
}

TEST_F(ServerRecords, DuplicateDevicesCredentialOptionsAndLoginAttempts) {
    // The offsets follow from the widths: 8 + 32 = 40, then 122, 380, 462, 564, 646 and 748, where
    // a four-byte number ends the record at 752.
    const auto device = Fixed<TMacAddressInfo>(FixedBytes(628, 752)
                                                   .Text(8, 32, "001122334455")
                                                   .Text(40, 82, "5012")
                                                   .Text(122, 258, "Desk phone")
                                                   .Text(380, 82, "PT1")
                                                   .Text(462, 102, "Partition")
                                                   .Text(564, 82, "CSS1")
                                                   .Text(646, 102, "Calling search space")
                                                   .I32(748, 2),
                                               ICDCTE_MACADDRESS_INFO);
    EXPECT_EQ(device.MACAddress, "001122334455");
    EXPECT_EQ(device.CSSDesc, "Calling search space");
    EXPECT_EQ(device.Line_Index, 2);

    EntryBytes option;
    // Each number has its own field number as its value, so a misplaced read names the field it
    // should have gone to. Fields 6 and 20 are single bytes; reading either as four would shift
    // everything behind it.
    option.T16("POL1").T16("Policy").I32(3).I32(4).I32(5).U8(6).I32(7).I32(8).I32(9).I32(10);
    for (int i = 11; i <= 18; ++i)
        option.I32(i);
    option.I32(19).U8(20).I32(21).I32(22);
    const auto options = Counted<TICDCredentialOption, cfListC>(CountedBytes(cfListC, 686, 1, option),
                                                                ICDCTE_CREDENTIALOPTIONS, 1);
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0].Field6, 6);
    // Fields 11 to 18 share one array counted from zero, so field 18 is at 18 - 11 = 7, its last
    // element.
    EXPECT_EQ(options[0].Fields11To18[7], 18);
    EXPECT_EQ(options[0].Field20, 20);
    EXPECT_EQ(options[0].Field22, 22);

    const double when = 46000.5; // a day count and half a day
    // The time travels as the eight bytes of a double. bit_cast keeps those bits as they are,
    // whereas converting the value to an integer would send 46000 and lose the half day.
    const auto attempts =
        Counted<TICDLoginAttempt, cfListC>(CountedBytes(cfListC, 687, 1,
                                                        EntryBytes()
                                                            .T16("1")
                                                            .T16("2")
                                                            .T16("LOGFA")
                                                            .I64(std::bit_cast<int64_t>(when))
                                                            .T16("5")
                                                            .T16("PC-12")
                                                            .I32(3)),
                                           ICDCTE_LOGINATTEMPTS, 1);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].AttemptType, "LOGFA");
    // Exact comparison is right here: 46000.5 has an exact binary form, and no arithmetic is done
    // on it between writing and reading.
    EXPECT_EQ(attempts[0].AttemptTime, when);
    EXPECT_EQ(attempts[0].AttemptFrom, "PC-12");
    EXPECT_EQ(attempts[0].AttemptCount, 3);
}

} // namespace
