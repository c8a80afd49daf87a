// Directory groups, their allocations to operators, the single-group list and the call filters.

#include "ContactsTestSupport.h"

#include "session/contacts/DirectoryGroups.h"

namespace {

using contactstest::ContactsTest;

// Holds the three lists as plain members and publishes them for the free functions under test,
// which take no list as a parameter. Groups and Allocations stand for the session's data; Operator
// is a second list over the same allocation objects.
class DirectoryGroups : public ::testing::Test {
protected:
    void SetUp() override {
        G_DirectoryGroupList = &Groups;
        G_DirectoryGroupAllocList = &Allocations;
        G_OperatorAllocationList = &Operator;
    }
    // The emptying has to happen here because the members are destroyed right afterwards, Operator
    // first as the last one declared; anything still in it would be freed there and again by
    // Allocations.
    void TearDown() override {
        G_DirectoryGroupList = nullptr;
        G_DirectoryGroupAllocList = nullptr;
        // The operator's list does not own what the session's list owns.
        while (Operator.GetCount() > 0)
            Operator.ExtractByIndex(0);
        G_OperatorAllocationList = nullptr;
    }
    TDirectoryGroup* AddGroup(const QString& ref, const QString& name, const QString& kind = QString()) {
        auto* group = new TDirectoryGroup;
        group->Reference = ref;
        group->Name = name;
        group->GroupKind = kind;
        Groups.Add(ref, group);
        return group;
    }
    // Files the allocation under the same reference both in the session's list and in the group's
    // own, so the group must not be null. The operator's list is left out on purpose; a test that
    // needs it adds the entry itself.
    TDirectoryGroupAlloc* Allocate(const QString& ref, TDirectoryGroup* group, const QString& type,
                                   const QString& user) {
        auto* alloc = new TDirectoryGroupAlloc;
        alloc->AllocationRef = ref;
        alloc->Group = group;
        alloc->AllocationType = type;
        alloc->UserRef = user;
        Allocations.Add(ref, alloc);
        group->GroupAllocations.Add(ref, alloc);
        return alloc;
    }

    TDirectoryGroupList Groups;
    TDirectoryGroupAllocList Allocations;
    TDirectoryGroupAllocList Operator{};
};

// Each of the other two allocations misses on one point for OP1 and G2: A2 has the right user and
// group but another type, A3 the right type and group but another user.
TEST_F(DirectoryGroups, AnAllocationIsFoundOnlyForThisConsoleTheUserAndTheGroup) {
    TDirectoryGroup* sales = AddGroup("G1", "Sales");
    TDirectoryGroup* staff = AddGroup("G2", "Staff");
    TDirectoryGroupAlloc* mine = Allocate("A1", sales, "TRENV", "OP1");
    Allocate("A2", staff, "OTHER", "OP1");
    Allocate("A3", staff, "TRENV", "OP2");

    struct {
        const char* User;
        const char* Group;
        TDirectoryGroupAlloc* Expected;
    } const cases[] = {{"OP1", "G1", mine},    {"OP1", "G2", nullptr}, {"OP2", "G1", nullptr},
                       {"OP3", "G1", nullptr}, {"OP1", "G9", nullptr}, {"", "", nullptr}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetGroupAllocByUserRefGroupRef(c.User, c.Group), c.Expected) << c.User << " " << c.Group;
        // Takes the group first and the user second, the reverse of the lookup above.
        EXPECT_EQ(IsGroupAllocatedToOperator(c.Group, c.User), c.Expected != nullptr);
    }
    // A3 does count for its own user, so the OP2 and G1 case above fails because of the group, not
    // the user.
    EXPECT_TRUE(IsGroupAllocatedToOperator("G2", "OP2"));

    Allocations.ClearAllocations();
    EXPECT_EQ(Allocations.GetCount(), 0);
    EXPECT_EQ(GetGroupAllocByUserRefGroupRef("OP1", "G1"), nullptr);
}

TEST_F(DirectoryGroups, TheOperatorsGroupsAreListedQuotedAndCommaSeparated) {
    // Starts filled to show that the text is replaced, not appended to, even when there is nothing
    // to list.
    QString text = "stale";
    GetAllGroupsAllocatedToUser("OP1", QLatin1Char('\''), text);
    EXPECT_EQ(text, "");

    TDirectoryGroupAlloc* first = Allocate("A1", AddGroup("G1", "Sales"), "TRENV", "OP1");
    TDirectoryGroupAlloc* second = Allocate("A2", AddGroup("G2", "Staff"), "TRENV", "OP1");
    // Both allocations are in the session's list by now, but only A1 is in the operator's; the
    // result 'G1' shows that the latter is the one read.
    Operator.Add("A1", first);
    GetAllGroupsAllocatedToUser("OP1", QLatin1Char('\''), text);
    EXPECT_EQ(text, "'G1'");
    Operator.Add("A2", second);
    GetAllGroupsAllocatedToUser("anyone", QLatin1Char('"'), text); // the user is not consulted
    EXPECT_EQ(text, "\"G1\",\"G2\"");
}

TEST_F(DirectoryGroups, AGroupLeavingTheListIsNotTheCurrentGroupAnyMore) {
    AddGroup("G1", "Sales");
    TDirectoryGroup* personal = AddGroup("G2", "Mine", "USER");
    EXPECT_TRUE(personal->IsPersonal());
    Groups.CurrentGroup = personal;
    // Deleting a group other than the current one must leave CurrentGroup alone.
    Groups.DeleteGroup(Groups.IndexOf("G1"));
    EXPECT_EQ(Groups.CurrentGroup, personal);
    // The index is looked up afresh because the first deletion may have shifted it. The personal
    // pointer is not used after this.
    Groups.DeleteGroup(Groups.IndexOf("G2"));
    EXPECT_EQ(Groups.CurrentGroup, nullptr);
}

TEST(TSingleDGSortedStringList, KeepsTheGroupWhoseNameSortsFirstIgnoringCase) {
    TDirectoryGroup beta, alpha, gamma;
    beta.Reference = "G1";
    beta.Name = "beta";
    alpha.Reference = "G2";
    alpha.Name = "Alpha";
    gamma.Reference = "G3";
    gamma.Name = "GAMMA";

    // Three entries go in and one stays: alpha, although it was passed last.
    TSingleDGSortedStringList several({{"b", &beta}, {"g", &gamma}, {"a", &alpha}});
    ASSERT_EQ(several.Count(), 1);
    EXPECT_EQ(several.Item(0).second, &alpha);
    EXPECT_EQ(several.ToString(), "\"G2\", \"Alpha\"");

    // Without a group there is no reference or name to print, so the entry's own text is quoted
    // instead.
    TSingleDGSortedStringList one({{"plain text", nullptr}});
    EXPECT_EQ(one.ToString(), "\"plain text\"");

    EXPECT_THROW(TSingleDGSortedStringList({}), EArgumentOutOfRangeException);
    // EXPECT_THROW checks the type but does not hand over the exception, so the construction is
    // repeated to read its message.
    try {
        TSingleDGSortedStringList empty({});
    } catch (const EArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.Message(), "You must have at least one item");
    }
}

// A call filter's contacts leave its index when it goes; a contact that no index holds any more goes too.
TEST_F(ContactsTest, AFreedCallFilterTakesTheContactsOnlyItHeld) {
    // The filter takes this over below and frees it; afterwards the raw pointer must not be
    // followed.
    auto* filterIndex = new contactstest::RecordingIndex;
    contactstest::RecordingIndex directory;
    TContactDetails* onlyFiltered = AddContact("C1");
    TContactDetails* alsoListed = AddContact("C2");
    AddPhone(onlyFiltered, ntBUSN1, "N1", "2001");
    TDirectoryGroupAlloc allocation; // the session's allocation list owns it, not the filter
    {
        // The inner block exists for its end: the filter's destructor does the work that is
        // checked after it.
        TCallFilter filter;
        filter.FilterIndex.reset(filterIndex);
        for (TContactDetails* contact : {onlyFiltered, alsoListed}) {
            // Both sides are linked by hand, the row to the index and the filter to the row.
            contact->Repository->Indexes.push_back(filterIndex);
            filter.FilterContacts.Add(contact->ContactRef, contact->Repository);
        }
        // This second index is the only difference that matters between the contacts: C1 is left
        // with no index and goes, C2 still has one and stays.
        alsoListed->Repository->Indexes.push_back(&directory);
        filter.FilterAllocations.Add("A1", &allocation);
    }
    // Looked up by reference because onlyFiltered points to a contact that is gone; its number
    // must have left the number index with it.
    EXPECT_EQ(Contacts->FindContact("C1"), nullptr);
    EXPECT_EQ(Numbers->FindPhoneByNumber("2001"), nullptr);
    ASSERT_NE(Contacts->FindContact("C2"), nullptr);
    EXPECT_EQ(alsoListed->Repository->Indexes, std::vector<IContactIndex*>{&directory});
    // The directory index is a local and ends before TearDown frees the contacts, so the row must
    // not keep pointing to it.
    alsoListed->Repository->Indexes.clear();
}

} // namespace
