// The permission model: the sorted object lists and their composite-key indexes, the rights of a feature
// over full group and full community access, and the record changes that keep the model current.

#include "ct_client/Permissions.h"

#include "core/Exception.h"
#include "ct_client/codes/ICDCodes.h"
#include "ct_client/codes/ICDConfigKinds.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Counts its own destruction, so a test sees what an owning list freed.
struct Counted : TObject {
    // The counter must outlive the object, because the destructor writes through this pointer.
    explicit Counted(int* freed) : Freed(freed) {}
    ~Counted() override { ++*Freed; }
    int* Freed;
};

// Null objects are enough here, since only the keys and their positions are checked.
TEST(GenericObjectList, FindInsertIndexAndOrdinalOrder) {
    TGenericObjectList list;
    // An empty list answers -1, the same value that later stands for a key sorting after the last
    // entry, so -1 means append and not position 0.
    EXPECT_EQ(list.FindInsertIndex("A"), -1);
    // The keys go in unsorted, so the order checked below can only come from the list itself.
    for (const char* key : {"b", "B", "D", "a"})
        list.AddOrReplace(key, nullptr);
    // Code unit order: upper case before lower case.
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Key(0), "B");
    EXPECT_EQ(list.Key(1), "D");
    EXPECT_EQ(list.Key(2), "a");
    EXPECT_EQ(list.Key(3), "b");

    // Insert is the position of the first key not less than the one sought, or -1 when there is
    // none; Index is -1 unless the key itself is present. With B, D, a, b stored, "C" would go to
    // 1 before "D", "ab" to 3 before "b", and "c" past the end.
    const struct {
        const char* Key;
        int32_t Insert;
        int32_t Index;
    } cases[] = {{"A", 0, -1},  {"B", 0, 0}, {"C", 1, -1}, {"a", 2, 2},
                 {"ab", 3, -1}, {"b", 3, 3}, {"c", -1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key);
        EXPECT_EQ(list.FindInsertIndex(c.Key), c.Insert);
        EXPECT_EQ(list.IndexOfKey(c.Key), c.Index);
    }

    // Code units, not code points: a surrogate pair (D83D ...) sorts before U+FF5E.
    TGenericObjectList wide;
    // The entry with the larger code unit goes in first, so the pair must move ahead of it.
    // Comparing by code point would put 1F600 after FF5E and fail the check.
    wide.AddOrReplace(QString(QChar(0xFF5E)), nullptr);
    wide.AddOrReplace(QString::fromUcs4(U"\U0001F600"), nullptr);
    EXPECT_EQ(wide.Key(0), QString::fromUcs4(U"\U0001F600"));
}

TEST(GenericObjectList, OwningListFreesWhatItRemovesButNotWhatItHandsOut) {
    // Declared before the lists and the local object, so it is destroyed after them; their
    // destructors may still add to it when the test ends.
    int freed = 0;
    TGenericObjectList list(true, true);
    auto* first = new Counted(&freed);
    list.AddOrReplace("K", first);
    list.AddOrReplace("K", first); // the same object again is not freed
    EXPECT_EQ(freed, 0);
    // A different object under the same key takes the place of the old one, which is freed at
    // once; the count stays at 1.
    list.AddOrReplace("K", new Counted(&freed));
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(list.Count(), 1);

    // Extract passes ownership to the caller: the entry leaves the list but is not freed, so the
    // counter stays at 1 until the delete below.
    TObject* out = list.Extract("K");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(list.Extract("K"), nullptr);
    delete out;
    EXPECT_EQ(freed, 2);

    list.AddOrReplace("A", new Counted(&freed));
    list.AddOrReplace("B", new Counted(&freed));
    // A missing key returns false and frees nothing. The counter then goes from 2 to 3 for "A" and
    // to 4 when Clear frees the remaining "B".
    EXPECT_FALSE(list.RemoveKey("C"));
    EXPECT_TRUE(list.RemoveKey("A"));
    EXPECT_EQ(freed, 3);
    list.Clear();
    EXPECT_EQ(freed, 4);
    EXPECT_EQ(list.Count(), 0);

    // A default-constructed list does not own its objects. This matters here because the object
    // lives on the stack, and a list that deleted it would corrupt memory.
    TGenericObjectList borrowed;
    Counted kept(&freed);
    borrowed.AddOrReplace("A", &kept);
    borrowed.RemoveKey("A");
    borrowed.AddOrReplace("A", &kept);
    borrowed.Clear();
    // The local object is still alive at this point, so a list that frees nothing leaves the
    // counter at 4.
    EXPECT_EQ(freed, 4);
}

TEST(PermissionKeys, PadEachFieldToItsWidthWithoutCutting) {
    EXPECT_EQ(PadRight("ab", 4), "ab  ");
    EXPECT_EQ(PadRight("abcdef", 4), "abcdef");
    EXPECT_EQ(PadRight("", 3, QLatin1Char('*')), "***");
    // The community takes 9 characters and the element 5, which makes 14: "COM1" gets five spaces
    // and "RES" two.
    EXPECT_EQ(ElementKey("COM1", "RES"), "COM1     RES  ");
    // The six-character element overruns its field of 5 and is kept whole, so the key has 9 + 6 =
    // 15 characters.
    EXPECT_EQ(ElementKey("COM1", "RESXYZ").size(), 15);
    // The instance field is 36 wide, so "I" is followed by 35 spaces and the whole key is 9 + 5 +
    // 36 = 50 characters.
    EXPECT_EQ(CommunityItemKey("C", "E", "I"), "C        E    I" + QString(35, ' '));
    // The group takes 9 characters and the feature code 40.
    EXPECT_EQ(GroupItemKey("G", "F").size(), 49);
    EXPECT_EQ(InstanceKey("GI", "I").size(), 49);
    const QString longCode(45, 'x');
    // At 45 characters the code exceeds its field of 40, so it gets no padding and loses nothing;
    // the key is 54 characters long.
    EXPECT_EQ(GroupItemKey("GRP1", longCode), "GRP1     " + longCode);
}

// The caller gets a raw pointer and passes ownership on by adding it to a list. The community is
// fixed, so composite keys in these tests differ only by element and instance.
TCommunityItem* NewCommunityItem(const QString& ref, const QString& element, const QString& instance) {
    auto* item = new TCommunityItem;
    item->ItemRef = ref;
    item->CommunityRef = "COM1";
    item->ElementRef = element;
    item->InstanceRef = instance;
    return item;
}

TEST(CommunityItemsList, IndexFollowsTheItemThroughExtractChangeAndReplace) {
    TCommunityItemsList list;
    list.Add(NewCommunityItem("I1", "RES", "A"));
    const QString keyA = CommunityItemKey("COM1", "RES", "A");
    const QString keyB = CommunityItemKey("COM1", "RES", "B");
    ASSERT_NE(list.FindByInstanceKey(keyA), nullptr);

    // An item taken out, changed and put back is found under its new key only.
    TCommunityItem* item = list.Extract("I1");
    ASSERT_NE(item, nullptr);
    // Extract has to drop the index entry along with the item, or the old key would go on leading
    // to an object the list no longer holds.
    EXPECT_EQ(list.FindByInstanceKey(keyA), nullptr);
    // The composite key is built from the item's own fields, and a plain assignment cannot update
    // the index. The change is therefore made while the item is out of the list.
    item->InstanceRef = "B";
    list.Add(item);
    EXPECT_EQ(list.FindByInstanceKey(keyA), nullptr);
    EXPECT_EQ(list.FindByInstanceKey(keyB), item);
    EXPECT_EQ(list.KeyIndex().Count(), 1);

    // A second object under the same reference replaces (and frees) the first; the index never keeps
    // the freed one (AddressSanitizer would see the read below).
    list.Add(NewCommunityItem("I1", "RES", "B"));
    ASSERT_NE(list.FindByInstanceKey(keyB), nullptr);
    EXPECT_EQ(list.FindByInstanceKey(keyB)->ItemRef, "I1");
    EXPECT_EQ(list.Items().Count(), 1);

    // Two references with the same composite key: the first holds the key, and removing the other
    // leaves it there.
    list.Add(NewCommunityItem("I2", "RES", "B"));
    // Adding I2 under a key already in use does not displace I1 in the index, though both items
    // are in the list by reference.
    TCommunityItem* holder = list.FindByInstanceKey(keyB);
    EXPECT_EQ(holder, list.FindByRef("I1"));
    // Removing I2 must not clear the index by key alone: the entry for that key points to I1, and
    // only the removal of I1 may take it away.
    EXPECT_TRUE(list.Remove("I2"));
    EXPECT_EQ(list.FindByInstanceKey(keyB), holder);
    EXPECT_TRUE(list.Remove("I1"));
    EXPECT_EQ(list.FindByInstanceKey(keyB), nullptr);
    EXPECT_FALSE(list.Remove("I1"));

    EXPECT_EQ(list.FindByRef(""), nullptr);
    EXPECT_EQ(list.FindByInstanceKey(""), nullptr);
    list.Add(NewCommunityItem("I3", "USR", "C"));
    list.Clear();
    EXPECT_EQ(list.Items().Count(), 0);
    // The index must be emptied together with the items, otherwise its entries would point to
    // freed objects.
    EXPECT_EQ(list.KeyIndex().Count(), 0);
}

// ---- the model, filled as the download does ----

struct Rights {
    bool Create, Delete, Read, Write;
    // The defaulted comparison covers all four flags, so one EXPECT_EQ checks a whole set of
    // rights.
    bool operator==(const Rights&) const = default;
};

// GoogleTest finds this overload by argument type and uses it in failure messages. A missing right
// prints as a dash, so create, read and write without delete shows as C-RW.
void PrintTo(const Rights& r, std::ostream* os) {
    *os << (r.Create ? 'C' : '-') << (r.Delete ? 'D' : '-') << (r.Read ? 'R' : '-') << (r.Write ? 'W' : '-');
}

class PermissionModel : public ::testing::Test {
protected:
    // The hooks are set before the model is built from the agent, and both references before any
    // entry is applied, because the model drops entries whose community or group differs from its
    // own.
    void SetUp() override {
        // The hook reads the field at each call, so a test can switch the mode after the model has
        // been built.
        FAgent.PublishingMode = [this] { return FPublishingMode; };
        // Requests are recorded instead of sent, and success is reported back, so tests can
        // compare exactly what the model asked for.
        FAgent.RequestConfiguration = [this](int32_t kind, const QString& s1, const QString& s2,
                                             const QString& s3, int32_t count) {
            FRequests.push_back({kind, s1, s2, s3, count});
            return ICDRC_SUCCESS;
        };
        FPermissions = std::make_unique<TPermissions>(FAgent);
        FPermissions->SetCommunityRef("COM1");
        FPermissions->SetPermissionGroupRef("GRP1");
    }

    void Community(QChar fullAccess) {
        TCommunityDetail detail;
        detail.CommunityRef = "COM1";
        detail.FullAccess = fullAccess;
        FPermissions->ApplyCommunityDetail(detail);
    }
    void Group(QChar fullAccess) {
        TPermissionGroup group;
        group.GroupRef = "GRP1";
        group.FullAccess = fullAccess;
        FPermissions->ApplyPermissionGroup(group);
    }
    // The community defaults to the operator's own; a test passes another one to check that the
    // entry is dropped.
    void Element(const QString& element, QChar create, QChar del, const QString& community = "COM1") {
        TCommunityElement e;
        e.CommunityRef = community;
        e.ElementRef = element;
        e.Create = create;
        e.Delete = del;
        FPermissions->ApplyCommunityElement(e);
    }
    void Item(const QString& ref, const QString& element, const QString& instance, QChar read, QChar write,
              const QString& community = "COM1") {
        TCommunityItem i;
        i.ItemRef = ref;
        i.CommunityRef = community;
        i.ElementRef = element;
        i.InstanceRef = instance;
        i.Read = read;
        i.Write = write;
        FPermissions->ApplyCommunityItem(i);
    }
    // The flags are read by position as create, delete, read, write, so the string needs at least
    // four characters. "YNYY" grants everything but delete.
    void GroupItem(const QString& ref, const QString& code, const char* flags,
                   const QString& group = "GRP1") {
        TPermissionGroupItem i;
        i.ItemRef = ref;
        i.GroupRef = group;
        i.Code = code;
        i.Create = QLatin1Char(flags[0]);
        i.Delete = QLatin1Char(flags[1]);
        i.Read = QLatin1Char(flags[2]);
        i.Write = QLatin1Char(flags[3]);
        FPermissions->ApplyPermissionGroupItem(i);
    }
    // The group item must have been applied first, since an instance whose item the model does not
    // hold is not kept.
    void Instance(const QString& groupItemRef, const QString& instance) {
        TPermissionGroupInstance i;
        i.GroupItemRef = groupItemRef;
        i.InstanceRef = instance;
        FPermissions->ApplyPermissionGroupInstance(i);
    }
    Rights Feature(const QString& code, const QString& element, const QString& instance) const {
        // All rights start as granted, so a refusal is seen only if the model really writes false
        // to the output.
        Rights r{true, true, true, true};
        FPermissions->GetFeaturePermissions(code, element, instance, r.Create, r.Delete, r.Read, r.Write);
        return r;
    }

    struct Request {
        int32_t Kind;
        QString S1, S2, S3;
        int32_t Count;
        bool operator==(const Request&) const = default;
    };

    TPermissionsAgent FAgent;
    int32_t FPublishingMode = 0;
    std::vector<Request> FRequests;
    // Declared last, so the model is destroyed before the agent and the fields its hooks use.
    std::unique_ptr<TPermissions> FPermissions;
};

// The feature "F" grants Create, Read and Write, not Delete, and is limited to instance INST1. The community
// may create and delete resources, reads INST2 and writes INST1 and INST2.
struct FeatureCase {
    // Also becomes the test name, so it may hold only letters, digits and underscores and must be
    // unique in the table.
    const char* Name;
    char Group, Community; // FullAccess flags
    const char* Element;
    const char* Instance;
    Rights Expected;
};

void PrintTo(const FeatureCase& c, std::ostream* os) {
    *os << c.Name;
}

class FeaturePermissions : public PermissionModel, public ::testing::WithParamInterface<FeatureCase> {};

TEST_P(FeaturePermissions, RightsFollowFullAccessElementAndInstance) {
    const FeatureCase& c = GetParam();
    Group(QLatin1Char(c.Group));
    Community(QLatin1Char(c.Community));
    // Delete is refused here but allowed by the element below, which shows whether a result comes
    // from the group item, from the community or from both combined. Without either full access,
    // create gives Y and Y, so true, and delete gives N and Y, so false.
    GroupItem("GI1", "F", "YNYY");
    Instance("GI1", "INST1");
    Element("RES", 'Y', 'Y');
    // INST1 is writable but not readable. With full group access only, its rights are therefore
    // create and delete from the element plus write; without any full access, the group item's
    // refusal also takes delete away.
    Item("CI1", "RES", "INST1", 'N', 'Y');
    Item("CI2", "RES", "INST2", 'Y', 'Y');
    EXPECT_EQ(Feature("F", c.Element, c.Instance), c.Expected);
}

constexpr Rights All{true, true, true, true};
constexpr Rights None{false, false, false, false};
// The same rights as the "YNYY" group item of the test above; the two have to be changed together.
constexpr Rights GroupItemFlags{true, false, true, true};

INSTANTIATE_TEST_SUITE_P(
    Table, FeaturePermissions,
    ::testing::Values(FeatureCase{"GC_NoElement", 'Y', 'Y', "", "", All},
                      FeatureCase{"GC_UnknownElement", 'Y', 'Y', "USR", "INST9", All},
                      FeatureCase{"C_NoElement", 'N', 'Y', "", "", GroupItemFlags},
                      FeatureCase{"C_ElementIgnored", 'N', 'Y', "USR", "", GroupItemFlags},
                      FeatureCase{"C_ListedInstance", 'N', 'Y', "RES", "INST1", GroupItemFlags},
                      FeatureCase{"C_UnlistedInstance", 'N', 'Y', "RES", "INST2", None},
                      FeatureCase{"G_NoElement", 'Y', 'N', "", "INST2", All},
                      FeatureCase{"G_ElementNoInstance", 'Y', 'N', "RES", "", {true, true, false, false}},
                      FeatureCase{"G_ElementInstance1", 'Y', 'N', "RES", "INST1", {true, true, false, true}},
                      FeatureCase{"G_ElementInstance2", 'Y', 'N', "RES", "INST2", All},
                      FeatureCase{"G_UnknownElement", 'Y', 'N', "USR", "INST1", None},
                      FeatureCase{"None_NoElement", 'N', 'N', "", "", GroupItemFlags},
                      FeatureCase{"None_NoElementListed", 'N', 'N', "", "INST1", GroupItemFlags},
                      FeatureCase{"None_NoElementUnlisted", 'N', 'N', "", "INST2", None},
                      FeatureCase{"None_ElementNoInstance", 'N', 'N', "RES", "", {true, false, false, false}},
                      FeatureCase{
                          "None_ElementInstance1", 'N', 'N', "RES", "INST1", {true, false, false, true}},
                      // Here the group item's instances are not consulted.
                      FeatureCase{"None_ElementInstance2", 'N', 'N', "RES", "INST2", GroupItemFlags},
                      FeatureCase{"None_UnknownElement", 'N', 'N', "USR", "INST2", None}),
    [](const ::testing::TestParamInfo<FeatureCase>& info) { return std::string(info.param.Name); });

TEST_F(PermissionModel, FeatureWithoutGroupItemOrObjectsGrantsNothing) {
    // No community detail and no group: neither full access, no group item.
    EXPECT_EQ(Feature("F", "", ""), None);
    // Naming an element and an instance makes no difference as long as the model holds no entries
    // for them.
    EXPECT_EQ(Feature("F", "RES", "INST1"), None);
    // Full community but no full group: an empty or unknown feature code has no group item.
    Community('Y');
    Group('N');
    GroupItem("GI1", "F", "YYYY");
    // The only group item grants everything, so a refusal here can only mean that the code was not
    // found.
    EXPECT_EQ(Feature("", "", ""), None);
    EXPECT_EQ(Feature("G", "", ""), None);
    EXPECT_EQ(Feature("F", "", ""), All);
}

TEST_F(PermissionModel, PublishingModeTwoLeavesOnlyRead) {
    // Full access on both sides gives every right before the mode is applied, so any loss below is
    // due to the mode alone.
    Group('Y');
    Community('Y');
    Element("RES", 'Y', 'Y');
    Item("CI1", "RES", "INST1", 'Y', 'Y');
    for (const int32_t mode : {0, 1, 3}) {
        FPublishingMode = mode;
        EXPECT_EQ(Feature("F", "", ""), All) << mode;
    }
    // Only mode 2 cuts the rights down; 0, 1 and 3 leave them whole, so the test in the model is
    // for that value and not for a range.
    FPublishingMode = 2;
    EXPECT_EQ(Feature("F", "", ""), (Rights{false, false, true, false}));
    // The element and instance rights do not look at the publishing mode.
    bool c = false, d = false, r = false, w = false;
    FPermissions->GetCommunityElementPermissions("RES", c, d);
    FPermissions->GetCommunityInstancePermissions("RES", "INST1", r, w);
    EXPECT_TRUE(c && d && r && w);
}

TEST_F(PermissionModel, LowerCaseFullAccessCountsOnlyForTheFullAccessTests) {
    Community('y');
    Group('y');
    EXPECT_TRUE(FPermissions->HasFullCommunityAccess());
    EXPECT_TRUE(FPermissions->HasFullGroupAccess());
    EXPECT_EQ(Feature("F", "RES", "INST1"), All);

    // The element and instance rights treat only 'Y' as full community access.
    Element("RES", 'N', 'Y');
    // A lower case flag on an entry grants nothing, so the write right of this item is refused.
    Item("CI1", "RES", "INST1", 'Y', 'y');
    // Each variable starts as the opposite of the expected result, so an output left unwritten
    // fails the check.
    bool c = true, d = false, r = false, w = true;
    FPermissions->GetCommunityElementPermissions("RES", c, d);
    EXPECT_FALSE(c);
    EXPECT_TRUE(d);
    FPermissions->GetCommunityInstancePermissions("RES", "INST1", r, w);
    EXPECT_TRUE(r);
    EXPECT_FALSE(w);
    // Without 'Y' for the community, an element that has no entry has both rights refused; the
    // delete right left true by the call above must be overwritten.
    FPermissions->GetCommunityElementPermissions("USR", c, d);
    EXPECT_FALSE(c || d);

    Community('Y');
    // With 'Y' the entries are not needed: neither "USR" nor the instance "X" was ever applied.
    FPermissions->GetCommunityElementPermissions("USR", c, d);
    FPermissions->GetCommunityInstancePermissions("USR", "X", r, w);
    EXPECT_TRUE(c && d && r && w);

    // Full access needs the reference as well as the flag.
    FPermissions->SetCommunityRef("");
    EXPECT_FALSE(FPermissions->HasFullCommunityAccess());
    FPermissions->SetPermissionGroupRef("");
    EXPECT_FALSE(FPermissions->HasFullGroupAccess());
}

TEST_F(PermissionModel, KeysArePaddedNotCut) {
    Community('N');
    Group('Y');
    // Five characters fill the element field exactly, so this key has no padding at the end.
    Element("RESXY", 'Y', 'Y');
    bool c = false, d = false;
    FPermissions->GetCommunityElementPermissions("RESXY", c, d);
    EXPECT_TRUE(c && d);
    // A six-character reference makes a 15-character key that a five-character entry does not match.
    FPermissions->GetCommunityElementPermissions("RESXYZ", c, d);
    EXPECT_FALSE(c || d);
    // The flags differ from those of "RESXY", so the result shows that the longer reference finds
    // its own entry. If keys were cut to five characters, the two would share one.
    Element("RESXYZ", 'Y', 'N');
    FPermissions->GetCommunityElementPermissions("RESXYZ", c, d);
    EXPECT_TRUE(c);
    EXPECT_FALSE(d);

    // A code of 40 characters or more is stored and found under its own length.
    Group('N');
    // Full community access without full group access makes a feature's rights those of its group
    // item alone, so the flags reveal which item was found.
    Community('Y');
    const QString code40(40, 'c');
    const QString code45 = QString(40, 'c') + "ddddd";
    GroupItem("GI40", code40, "YNNN");
    GroupItem("GI45", code45, "NNYN");
    EXPECT_EQ(Feature(code40, "", ""), (Rights{true, false, false, false}));
    EXPECT_EQ(Feature(code45, "", ""), (Rights{false, false, true, false}));
    // This code of 41 characters extends the first code and is a prefix of the second, yet matches
    // neither, because keys are compared whole.
    EXPECT_EQ(Feature(QString(40, 'c') + "d", "", ""), None);
    // The literal is "GRP1" padded to 9 characters; the code follows it uncut.
    EXPECT_NE(FPermissions->PermissionGroupItems().FindByCodeKey("GRP1     " + code45), nullptr);
}

TEST_F(PermissionModel, EntriesOfOtherCommunitiesAndGroupsAreNotKept) {
    Element("RES", 'Y', 'Y', "COM2");
    Item("CI1", "RES", "INST1", 'Y', 'Y', "COM2");
    GroupItem("GI1", "F", "YYYY", "GRP2");
    TCommunityDetail detail;
    detail.CommunityRef = "COM2";
    detail.FullAccess = QLatin1Char('Y');
    FPermissions->ApplyCommunityDetail(detail);
    TPermissionGroup group;
    group.GroupRef = "GRP2";
    FPermissions->ApplyPermissionGroup(group);
    EXPECT_EQ(FPermissions->CommunityElements().Count(), 0);
    EXPECT_EQ(FPermissions->CommunityItems().Items().Count(), 0);
    EXPECT_EQ(FPermissions->PermissionGroupItems().Items().Count(), 0);
    EXPECT_EQ(FPermissions->CommunityDetail(), nullptr);
    EXPECT_EQ(FPermissions->PermissionGroup(), nullptr);

    // An instance is kept only for an item of the operator's own group.
    Instance("GI1", "INST1");
    EXPECT_EQ(FPermissions->PermissionGroupInstances().Count(), 0);
    GroupItem("GI2", "F", "YYYY");
    Instance("GI2", "INST1");
    // Applying the same instance twice leaves a single entry.
    Instance("GI2", "INST1");
    EXPECT_EQ(FPermissions->PermissionGroupInstances().Count(), 1);
}

TEST_F(PermissionModel, ASecondEntryReplacesTheFirstInPlace) {
    Community('N');
    Group('N');
    GroupItem("GI1", "F", "YYYY");
    GroupItem("GI1", "G", "NNYN"); // the same item, now for another feature
    EXPECT_EQ(FPermissions->PermissionGroupItems().Items().Count(), 1);
    // The entry under the old feature code must go when the item is replaced, or feature "F" would
    // still be granted everything.
    EXPECT_EQ(Feature("F", "", ""), None);
    EXPECT_EQ(Feature("G", "", ""), (Rights{false, false, true, false}));
    Item("CI1", "RES", "A", 'Y', 'Y');
    Item("CI1", "RES", "B", 'Y', 'N');
    bool r = false, w = false;
    FPermissions->GetCommunityInstancePermissions("RES", "A", r, w);
    EXPECT_FALSE(r || w);
    FPermissions->GetCommunityInstancePermissions("RES", "B", r, w);
    EXPECT_TRUE(r);
    EXPECT_FALSE(w);
}

// ---- record changes ----

struct ChangeCase {
    const char* Name;
    int32_t EventType;
    // The change's references, with the one that must equal the operator's community or group first.
    const char* U;
    const char* S;
    const char* T;
    // Names the reference that is compared with the operator's own community or group; the test
    // overwrites this one to make the change foreign.
    char Matched; // 'U', 'S' or 'T'
    int32_t Kind;
    // The keys expected in the request, in order; those beyond the end of the list are expected to
    // be empty.
    std::vector<const char*> Keys;
    // Whether the model still holds what the change removes.
    std::function<bool(TPermissions&)> Present;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.Name;
}

class PermissionChange : public PermissionModel,
                         public ::testing::WithParamInterface<std::tuple<ChangeCase, bool, bool>> {};

// Each case runs four ways: delete or amend, for an own or a foreign reference. An own delete
// edits the model without a request, an own amend sends one request and leaves the stored entry as
// it is, and a foreign change does neither.
TEST_P(PermissionChange, DeleteChangesTheModelAddAsksAgainOnlyForOwnReferences) {
    const auto& [c, remove, own] = GetParam();
    Community('N');
    Group('N');
    Element("RES", 'Y', 'Y');
    Item("CI1", "RES", "INST1", 'Y', 'Y');
    GroupItem("GI1", "F", "YYYY");
    Instance("GI1", "INST1");
    // Makes sure the entry is there to begin with; otherwise a delete that did nothing would pass
    // as a removal.
    ASSERT_TRUE(c.Present(*FPermissions));

    QString u = c.U, s = c.S, t = c.T;
    // The conditional yields one of the three local copies itself, so the assignment changes just
    // that reference and the other two stay valid.
    if (!own) (c.Matched == 'U' ? u : c.Matched == 'S' ? s : t) = "OTHER";
    FPermissions->ProcessPermissionsChangeEvent(c.EventType, remove ? ICDDS_DELETE : ICDDS_AMEND, u, s, t);

    EXPECT_EQ(c.Present(*FPermissions), !(remove && own));
    if (!remove && own) {
        ASSERT_EQ(FRequests.size(), 1u);
        // The model asks for one record at a time, hence the count of 1.
        Request expected{c.Kind, "", "", "", 1};
        if (c.Keys.size() > 0) expected.S1 = c.Keys[0];
        if (c.Keys.size() > 1) expected.S2 = c.Keys[1];
        if (c.Keys.size() > 2) expected.S3 = c.Keys[2];
        EXPECT_EQ(FRequests[0], expected);
    } else {
        EXPECT_TRUE(FRequests.empty());
    }
    // Whatever happened, the rest of the model stays.
    EXPECT_EQ(FPermissions->PermissionGroupItems().Items().Count(),
              c.EventType == 70 && remove && own ? 0 : 1);
}

// The matched reference is not always part of the request: a community item is checked against
// "COM1" but asked for by "CI1" alone, while a group instance is asked for with all three
// references.
const ChangeCase ChangeCases[] = {
    {"Community",
     ICDCTE_COMMUNITYDETAIL,
     "COM1",
     "",
     "",
     'U',
     ICDCTR_COMMUNITYDETAILS,
     {"COM1"},
     [](TPermissions& p) { return p.CommunityDetail() != nullptr && p.CommunityRef() == "COM1"; }},
    {"Element",
     ICDCTE_COMMUNITYELEMENT,
     "COM1",
     "RES",
     "",
     'U',
     ICDCTR_COMMUNITYELEMENTS,
     {"COM1", "RES"},
     [](TPermissions& p) { return p.CommunityElements().Count() == 1; }},
    {"CommunityItem",
     ICDCTE_COMMUNITYITEM,
     "CI1",
     "COM1",
     "",
     'S',
     ICDCTR_COMMUNITYITEMS,
     {"CI1"},
     [](TPermissions& p) { return p.CommunityItems().FindByRef("CI1") != nullptr; }},
    {"Group",
     ICDCTE_PERMISSIONGROUP,
     "GRP1",
     "",
     "",
     'U',
     ICDCTR_PERMISSIONGROUP,
     {"GRP1"},
     [](TPermissions& p) { return p.PermissionGroup() != nullptr && p.PermissionGroupRef() == "GRP1"; }},
    {"GroupItem",
     ICDCTE_PERMISSIONGROUPITEM,
     "GI1",
     "GRP1",
     "",
     'S',
     ICDCTR_PERMISSIONGROUPITEMS,
     {"GI1"},
     [](TPermissions& p) {
         // The item must be found both by reference and by composite key, so an amend that damaged
         // either way of finding it would fail.
         return p.PermissionGroupItems().FindByRef("GI1") != nullptr &&
                p.PermissionGroupItems().FindByCodeKey(GroupItemKey("GRP1", "F")) != nullptr;
     }},
    {"GroupInstance",
     ICDCTE_PERMISSIONGROUPINSTANCE,
     "GI1",
     "INST1",
     "GRP1",
     'T',
     ICDCTR_PERMISSIONGROUPINSTANCES,
     {"GI1", "INST1", "GRP1"},
     [](TPermissions& p) { return p.PermissionGroupInstances().Count() == 1; }},
};

// Six changes, two actions and two owners make 24 tests.
INSTANTIATE_TEST_SUITE_P(Table, PermissionChange,
                         ::testing::Combine(::testing::ValuesIn(ChangeCases), ::testing::Bool(),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             // Gives names such as Element_Delete_Own. The "_Add" variants send
                             // ICDDS_AMEND; ICDDS_ADD itself is used only in the test below.
                             return std::string(std::get<0>(info.param).Name) +
                                    (std::get<1>(info.param) ? "_Delete" : "_Add") +
                                    (std::get<2>(info.param) ? "_Own" : "_Other");
                         });

TEST_F(PermissionModel, OtherChangeTypesAreLeftAlone) {
    Community('N');
    Element("RES", 'Y', 'Y');
    // The references are the operator's own, so the event type is the only reason left for the
    // model to ignore these changes.
    for (const int32_t type : {1, 63, 67, 68, 72}) {
        FPermissions->ProcessPermissionsChangeEvent(type, ICDDS_DELETE, "COM1", "RES", "GRP1");
        FPermissions->ProcessPermissionsChangeEvent(type, ICDDS_ADD, "COM1", "RES", "GRP1");
    }
    EXPECT_TRUE(FRequests.empty());
    EXPECT_EQ(FPermissions->CommunityElements().Count(), 1);
    EXPECT_NE(FPermissions->CommunityDetail(), nullptr);
}

TEST_F(PermissionModel, AFailingHookIsReportedNotRaised) {
    QStringList debug, errors;
    FAgent.OnDebug = [&](const QString& line) { debug << line; };
    FAgent.OnError = [&](const QString& line) { errors << line; };
    // Stands for a failure outside the model; the exception must end inside the permission query
    // and not reach its caller.
    FAgent.PublishingMode = []() -> int32_t { throw Exception("no server information"); };
    // A separate model is built because the fixture's own was created before these hooks were set.
    TPermissions permissions(FAgent);
    // All four start as true, so the query must still write its refusals although the hook throws.
    bool c = true, d = true, r = true, w = true;
    permissions.GetFeaturePermissions("F", "", "", c, d, r, w);
    EXPECT_FALSE(c || d || r || w);
    // One failure gives exactly one line in each log. The debug line runs the method name and the
    // message together, while the error line quotes them as two fields and marks the message with
    // "E:".
    EXPECT_EQ(debug, QStringList{"\"SetPermissionsWRTPublishingMode:\"no server information"});
    EXPECT_EQ(errors, QStringList{"\"SetPermissionsWRTPublishingMode:\",\"E:no server information\""});
}

} // namespace
