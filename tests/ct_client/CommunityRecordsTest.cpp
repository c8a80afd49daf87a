// The community and permission records through the agent: the permission information creates, keeps or
// frees the permission object, and the seven list records fill it and are raised while logged in.

#include "ConfigTestSupport.h"

#include "ct_client/CommunityRecords.h"
#include "ct_client/codes/ICDCodes.h"

#include <gtest/gtest.h>

using namespace cttest;

namespace {

// The fields sit end to end: community at offset 8 in 20 bytes, group at 28 in 40 bytes, the flag
// at 68. A wrong width would move one text into the next field, or the group into the flag byte.
QByteArray PermissionInfo(const QString& community, const QString& group, uint8_t valid) {
    return FixedBytes(250, 72).Text(8, 20, community).Text(28, 40, group).U8(68, valid);
}

// Wraps a single entry in the counted layout of record 214. The order community, element, create,
// delete is the wire order; the two flags are 'Y' or 'N' characters, unlike the numeric flag in
// PermissionInfo.
QByteArray Element(const QString& community, const QString& element, char create, char del) {
    return CountedBytes(cfListD, 214, 1, EntryBytes().T16(community).T16(element).Flag(create).Flag(del));
}

class CommunityRecords : public ConfigFixture {};

// Follows one model through its whole life. The steps depend on each other: the element stored
// under COM1 must still be there after the references change, and the later frees need the object
// left by the earlier records.
TEST_F(CommunityRecords, PermissionInformationCreatesKeepsAndFreesTheModel) {
    EXPECT_EQ(Agent.Permissions(), nullptr);
    Walk(PermissionInfo("COM1", "GRP1", 1));
    ASSERT_NE(Agent.Permissions(), nullptr);
    EXPECT_EQ(Agent.Permissions()->CommunityRef(), "COM1");
    EXPECT_EQ(Agent.Permissions()->PermissionGroupRef(), "GRP1");
    EXPECT_TRUE(Rec.Events.empty()); // nothing is raised for it
    Walk(Element("COM1", "RES", 'Y', 'N'));
    // The element is kept because its community, COM1, equals the reference set by the permission
    // information before it.
    ASSERT_EQ(Agent.Permissions()->CommunityElements().Count(), 1);

    // A second valid record keeps the object and its lists and replaces the references.
    TPermissions* first = Agent.Permissions();
    Walk(PermissionInfo("COM2", "GRP2", 1));
    // Comparing addresses shows that the object was reused; a newly created one with equal
    // references would have lost its list.
    EXPECT_EQ(Agent.Permissions(), first);
    EXPECT_EQ(Agent.Permissions()->CommunityRef(), "COM2");
    EXPECT_EQ(Agent.Permissions()->PermissionGroupRef(), "GRP2");
    // The COM1 element stays although the reference is now COM2, so a change of references does
    // not filter the entries already held.
    EXPECT_EQ(Agent.Permissions()->CommunityElements().Count(), 1);
    EXPECT_TRUE(Rec.DebugLines.contains("\"ICDProcessPermissionInfoEvent\",\"Permission object reused!!\""));

    // A cleared flag frees it; a record with another status changes nothing.
    Walk(FixedBytes(250, 72, 1).Text(8, 20, "COM3").U8(68, 0));
    EXPECT_EQ(Agent.Permissions(), first);
    // After this record the pointer held in first no longer refers to a live object, so from here
    // on only Agent.Permissions() may be used.
    Walk(PermissionInfo("", "", 0));
    EXPECT_EQ(Agent.Permissions(), nullptr);
    // Clearing twice covers the case where no object exists: the record must leave the pointer
    // null and log no error.
    Walk(PermissionInfo("", "", 0));
    EXPECT_EQ(Agent.Permissions(), nullptr);
    EXPECT_EQ(Rec.ErrorLines, QStringList());

    // The reset of the session's fields frees it too.
    Walk(PermissionInfo("COM1", "GRP1", 1));
    Agent.ClearSessionProperties(false);
    EXPECT_EQ(Agent.Permissions(), nullptr);
}

// The event depends on the login state and not on the model, so a list record that arrives before
// the permission information is still passed on. The pending change is then processed with no
// model to apply it to.
TEST_F(CommunityRecords, WithoutAModelTheRecordsChangeNothingButAreStillRaised) {
    Walk(Element("COM1", "RES", 'Y', 'Y'));
    EXPECT_EQ(Agent.Permissions(), nullptr);
    ASSERT_EQ(Rec.Events.size(), 1u);
    EXPECT_EQ(Rec.Events[0].EventType, ICDCTE_COMMUNITYELEMENT);
    Agent.SetChange(ICDCTE_COMMUNITYELEMENT, ICDDS_DELETE, "COM1", "RES", "");
    Agent.ProcessPermissionsChangeEvent(); // nothing to change, nothing to ask for
    EXPECT_EQ(Agent.Permissions(), nullptr);
}

// The permission information comes first so that there is a model to fill, with COM1 and GRP1 as
// the references the entries below are matched against. Each record is checked through what
// Counted returns, and the model is queried once all seven are in.
TEST_F(CommunityRecords, EachRecordFillsTheModelAndWritesBack) {
    Walk(PermissionInfo("COM1", "GRP1", 1));
    const auto details = Counted<TCommunityDetail, cfListD>(CountedBytes(cfListD, 213, 1,
                                                                         EntryBytes()
                                                                             .T16("COM1")
                                                                             .T16("Head office")
                                                                             .Flag('N')
                                                                             .T16("RES000001")
                                                                             .T16("SMS01")
                                                                             .Flag('D')
                                                                             .T16("text")),
                                                            ICDCTE_COMMUNITYDETAIL, 1);
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].FullAccess, QChar('N'));
    EXPECT_EQ(details[0].ResourceGroupRef, "RES000001");
    EXPECT_EQ(details[0].SMSVendorRef, "SMS01");
    EXPECT_EQ(details[0].DetailFlag, "D");
    EXPECT_EQ(details[0].DetailText, "text");

    // Two entries are read and raised, but they name different communities. Only the COM1 entry
    // belongs to the model's reference, which is why the count checked further down is 1 and not
    // 2.
    Counted<TCommunityElement, cfListD>(
        CountedBytes(cfListD, 214, 2,
                     EntryBytes().T16("COM1").T16("RES").Flag('Y').Flag('N').Data() +
                         EntryBytes().T16("COM2").T16("USR").Flag('Y').Flag('Y').Data()),
        ICDCTE_COMMUNITYELEMENT, 2);
    Counted<TCommunityItem, cfListD>(
        CountedBytes(cfListD, 215, 1,
                     EntryBytes().T16("CI1").T16("COM1").T16("RES").Flag('Y').Flag('N').T16("INST1")),
        ICDCTE_COMMUNITYITEM, 1);
    // Field5 is the fifth value of the entry: three texts, then 'Y', then 'N'. Its neighbours are
    // both 'Y', so reading one place too early or too late would show.
    const auto props = Counted<TPermissionProperty, cfListD>(
        CountedBytes(cfListD, 216, 1, EntryBytes().T16("a").T16("b").T16("c").Flag('Y').Flag('N').Flag('Y')),
        ICDCTE_PERMISSIONPROPERTIES, 1);
    ASSERT_EQ(props.size(), 1u);
    EXPECT_EQ(props[0].Field5, QChar('N'));
    Counted<TPermissionGroup, cfListD>(
        CountedBytes(cfListD, 217, 1, EntryBytes().T16("GRP1").T16("Operators").T16("desc").Flag('N')),
        ICDCTE_PERMISSIONGROUP, 1);
    // The four flags are create, delete, read and write, in that order. With Y, N, Y, N, a swap of
    // two neighbours would change the result of the feature query at the end.
    Counted<TPermissionGroupItem, cfListD>(CountedBytes(cfListD, 218, 1,
                                                        EntryBytes()
                                                            .T16("GI1")
                                                            .T16("GRP1")
                                                            .T16("TRENV.Keldry.Option.IntContacts")
                                                            .Flag('Y')
                                                            .Flag('N')
                                                            .Flag('Y')
                                                            .Flag('N')),
                                           ICDCTE_PERMISSIONGROUPITEM, 1);
    // Links group item GI1 to instance INST1, the instance that the feature query below asks
    // about.
    Counted<TPermissionGroupInstance, cfListD>(
        CountedBytes(cfListD, 219, 1, EntryBytes().T16("GI1").T16("INST1")), ICDCTE_PERMISSIONGROUPINSTANCE,
        1);

    const TPermissions& p = *Agent.Permissions();
    // An assertion that stops the test, since the next line dereferences the pointer.
    ASSERT_NE(p.CommunityDetail(), nullptr);
    EXPECT_EQ(p.CommunityDetail()->Name, "Head office");
    ASSERT_NE(p.PermissionGroup(), nullptr);
    EXPECT_EQ(p.PermissionGroup()->Description, "desc");
    EXPECT_EQ(Agent.Permissions()->CommunityElements().Count(),
              1); // the other community's element is not kept
    bool c = false, d = false, r = false, w = false;
    // The answer comes from the COM1 element RES, sent with create 'Y' and delete 'N'.
    p.GetCommunityElementPermissions("RES", c, d);
    EXPECT_TRUE(c);
    EXPECT_FALSE(d);
    // Read and write come from community item CI1, which joins RES to INST1 with the flags 'Y' and
    // 'N'.
    p.GetCommunityInstancePermissions("RES", "INST1", r, w);
    EXPECT_TRUE(r);
    EXPECT_FALSE(w);
    p.GetFeaturePermissions("TRENV.Keldry.Option.IntContacts", "", "INST1", c, d, r, w);
    EXPECT_TRUE(c && !d && r && !w);
}

// Counterpart of the test without a model: here the model exists but the login is gone. Filling
// the model and raising the event are separate steps, and only the second depends on being logged
// in.
TEST_F(CommunityRecords, LoggedOutTheModelIsFilledButNothingIsRaised) {
    Walk(PermissionInfo("COM1", "GRP1", 1));
    Agent.SetLoggedIn(false);
    Walk(Element("COM1", "RES", 'Y', 'Y'));
    EXPECT_TRUE(Rec.Events.empty());
    EXPECT_EQ(Agent.Permissions()->CommunityElements().Count(), 1);
}

} // namespace
