// The small objects the session keeps: the login history, the resource groups with their current group,
// and the owned slots of classes the environment only declares.

#include "session/download/ResourceGroupsList.h"
#include "session/environment/AgentLoginHistory.h"
#include "session/environment/LocalEnvironmentSlots.h"
#include "session/environment/SecureDatabaseDetails.h"

#include <gtest/gtest.h>

namespace sessiontest {
namespace {

TEST(TAgentLoginHistory, ClearEmptiesBothRecords) {
    TAgentLoginHistory history;
    for (TICDLoginAttempt* attempt : {history.LastLogin.get(), history.LastFailedLogin.get()}) {
        attempt->Field1 = "A";
        attempt->Field2 = "B";
        attempt->AttemptType = "LOGFA";
        attempt->AttemptTime = 46000.5;
        attempt->Field5 = "E";
        attempt->AttemptFrom = "10.0.0.1";
        attempt->AttemptCount = 3;
    }
    const TICDLoginAttempt* kept = history.LastFailedLogin.get();
    history.Clear();
    EXPECT_EQ(history.LastFailedLogin.get(), kept); // the same records, emptied
    for (const TICDLoginAttempt* attempt : {history.LastLogin.get(), history.LastFailedLogin.get()}) {
        EXPECT_TRUE(attempt->Field1.isEmpty() && attempt->Field2.isEmpty() &&
                    attempt->AttemptType.isEmpty() && attempt->Field5.isEmpty() &&
                    attempt->AttemptFrom.isEmpty());
        EXPECT_EQ(attempt->AttemptTime, 0);
        EXPECT_EQ(attempt->AttemptCount, 0);
    }
}

TEST(TSecureDatabaseDetails, KeepsTheRecordsFieldsBesideItsCredentials) {
    TDatabaseDetails record;
    record.Database_Type = "P";
    record.Database_Server = "db1";
    TSecureDatabaseDetails details;
    static_cast<TDatabaseDetails&>(details) = record;
    EXPECT_EQ(details.Database_Type, "P");
    EXPECT_EQ(details.Database_Server, "db1");
    ASSERT_TRUE(details.Credentials);
    EXPECT_EQ(details.Credentials->Password(), nullptr);
}

// Counts its destruction.
struct CountedGroup : TResourceGroup {
    CountedGroup(const QString& ref, int& freed) : Freed(freed) { ResourceGroupRef = ref; }
    ~CountedGroup() override { ++Freed; }
    int& Freed;
};

// Every way a group leaves the list clears it as the current group, so that it never points at a freed
// group; groups that stay keep it.
TEST(TResourceGroupsList, TheCurrentGroupNeverOutlivesItsPlaceInTheList) {
    int freed = 0;
    TResourceGroupsList list;
    EXPECT_EQ(list.CurrentGroup, nullptr);
    for (const char* ref : {"RES000002", "RES000000", "RES000001"})
        list.Add(new CountedGroup(ref, freed));
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetKey(0), "RES000000");
    TResourceGroup* second = list.Find("RES000001");
    ASSERT_NE(second, nullptr);

    list.CurrentGroup = second;
    list.Delete(list.IndexOf("RES000002")); // another group: the current one stays
    EXPECT_EQ(list.CurrentGroup, second);
    EXPECT_EQ(freed, 1);
    list.Delete(list.IndexOf("RES000001"));
    EXPECT_EQ(list.CurrentGroup, nullptr);
    EXPECT_EQ(freed, 2);

    list.CurrentGroup = list.Find("RES000000");
    std::unique_ptr<TResourceGroup> taken(list.ExtractByKey("RES000000"));
    ASSERT_TRUE(taken);
    EXPECT_EQ(list.CurrentGroup, nullptr);
    EXPECT_EQ(freed, 2); // handed out, not freed
    taken.reset();

    list.Add(new CountedGroup("RES000003", freed));
    list.CurrentGroup = list.GetItem(0);
    std::unique_ptr<TResourceGroup>(list.ExtractByIndex(0));
    EXPECT_EQ(list.CurrentGroup, nullptr);

    list.Add(new CountedGroup("RES000004", freed));
    list.CurrentGroup = list.GetItem(0);
    list.Clear();
    EXPECT_EQ(list.CurrentGroup, nullptr);
    EXPECT_EQ(freed, 5);
}

// A slot frees its object through the deleter taken where the class was complete.
TEST(TOwnedSlot, FreesItsObjectOnceAndAnEmptySlotFreesNothing) {
    struct Counted {
        explicit Counted(int& freed) : Freed(freed) {}
        ~Counted() { ++Freed; }
        int& Freed;
    };
    int freed = 0;
    {
        TOwnedSlot<Counted> empty;
        TOwnedSlot<Counted> slot = MakeOwnedSlot(std::make_unique<Counted>(freed));
        TOwnedSlot<Counted> moved = std::move(slot);
        EXPECT_FALSE(slot);
        EXPECT_EQ(freed, 0);
    }
    EXPECT_EQ(freed, 1);
}

} // namespace
} // namespace sessiontest
