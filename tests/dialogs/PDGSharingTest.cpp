// Sharing a personal directory group: the differences between the server's state and the operator's
// choice are written in user order; a share counts only once the server confirmed the allocation and the
// preference record was stored; an unshare deletes the record only after a confirmed deallocation; the
// first failure stops the run and leaves the rest pending for the next apply.

#include "dialogs/PDGSharing.h"

#include "core/StringConstants.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <map>

namespace {

// Records what is asked of the server; the answers per request are set by the test.
class TFakeSharingServer final : public IPDGSharingServer {
public:
    bool MayShare() const override { return Allowed; }
    QString AllocationOf(const QString& userRef, const QString&) const override {
        const auto it = Allocations.find(userRef);
        return it == Allocations.end() ? QString() : it->second;
    }
    int32_t AmendAllocation(int32_t& invokeId, const QString& groupRef, const QString& userRef) override {
        Log << "amend " + groupRef + " " + userRef;
        invokeId = ++FNextInvoke;
        FUserOf[invokeId] = userRef;
        return Unsent.contains(userRef) ? 1 : 0;
    }
    int32_t DeleteAllocation(int32_t& invokeId, const QString& allocationRef) override {
        Log << "deallocate " + allocationRef;
        invokeId = ++FNextInvoke;
        FUserOf[invokeId] = allocationRef;
        return 0;
    }
    bool Confirmed(int32_t invokeId) override { return !Refused.contains(FUserOf[invokeId]); }
    bool CreateSharedPrefs(const QString& groupRef, const QString& userRef) override {
        Log << "prefs " + groupRef + " " + userRef;
        return !PrefsFail.contains(userRef);
    }
    void DeleteSharedPrefs(const QString& groupRef, const QString& userRef) override {
        Log << "delete prefs " + groupRef + " " + userRef;
    }
    void Inform(const QString& text) override { Told << text; }

    bool Allowed = true;
    std::map<QString, QString> Allocations;
    QStringList Unsent, Refused, PrefsFail; // users (or allocations) whose request fails that way
    QStringList Log, Told;

private:
    int32_t FNextInvoke = 0;
    std::map<int32_t, QString> FUserOf;
};

class PDGSharing : public ::testing::Test {
protected:
    const TStringConstantsForm Messages{nullptr};
    TFakeSharingServer Server;
};

TEST_F(PDGSharing, SharesInUserOrderAndAFailureLeavesTheRestForTheNextApply) {
    TPDGSharingSetting setting("G1", {"AG0002", "AG0003", "AG0004"}, {false, false, false});
    setting.SetWanted({true, true, true});
    Server.Refused << "AG0003";
    setting.ApplyChanges(Server);
    // The refused allocation creates no record and stops the run.
    EXPECT_EQ(Server.Log, (QStringList{"amend G1 AG0002", "prefs G1 AG0002", "amend G1 AG0003"}));
    EXPECT_EQ(Server.Told, QStringList{"Unable to change Personal Directory Group sharing settings"});
    EXPECT_EQ(setting.ServerState(), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(setting.Modified());

    Server.Refused.clear();
    Server.Log.clear();
    setting.ApplyChanges(Server);
    EXPECT_EQ(Server.Log,
              (QStringList{"amend G1 AG0003", "prefs G1 AG0003", "amend G1 AG0004", "prefs G1 AG0004"}));
    EXPECT_EQ(setting.ServerState(), (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(setting.Modified());
}

TEST_F(PDGSharing, EachWayAShareOrUnshareCanFail) {
    struct TCase {
        const char* Name;
        bool Share;
        bool Allowed;
        const char* Unsent;
        const char* Refused;
        const char* PrefsFail;
        bool HasAllocation;
        QStringList Log;
        QStringList Told;
        bool Done;
    };
    const QString unable = "The server has been unable to process this update";
    const QString sharing = "Unable to change Personal Directory Group sharing settings";
    const TCase cases[] = {
        {"shared", true, true, "", "", "", false, {"amend G1 AG0002", "prefs G1 AG0002"}, {}, true},
        {"no right", true, false, "", "", "", false, {}, {}, false},
        {"not sent", true, true, "AG0002", "", "", false, {"amend G1 AG0002"}, {unable}, false},
        {"refused", true, true, "", "AG0002", "", false, {"amend G1 AG0002"}, {sharing}, false},
        {"record not stored",
         true,
         true,
         "",
         "",
         "AG0002",
         false,
         {"amend G1 AG0002", "prefs G1 AG0002"},
         {sharing},
         false},
        {"unshared", false, true, "", "", "", true, {"deallocate A2", "delete prefs G1 AG0002"}, {}, true},
        // A refused deallocation keeps the user's record: the group is still on that screen.
        {"deallocation refused", false, true, "", "A2", "", true, {"deallocate A2"}, {sharing}, false},
        // Nothing held on the server to take away: nothing sent, still pending.
        {"no allocation", false, true, "", "", "", false, {}, {}, false},
    };
    for (const TCase& c : cases) {
        TFakeSharingServer server;
        server.Allowed = c.Allowed;
        if (*c.Unsent) server.Unsent << c.Unsent;
        if (*c.Refused) server.Refused << c.Refused;
        if (*c.PrefsFail) server.PrefsFail << c.PrefsFail;
        if (c.HasAllocation) server.Allocations["AG0002"] = "A2";
        TPDGSharingSetting setting("G1", {"AG0002"}, {!c.Share});
        setting.SetWanted({c.Share});
        setting.ApplyChanges(server);
        EXPECT_EQ(server.Log, c.Log) << c.Name;
        EXPECT_EQ(server.Told, c.Told) << c.Name;
        EXPECT_EQ(setting.ServerState()[0], c.Done ? c.Share : !c.Share) << c.Name;
        EXPECT_EQ(setting.Modified(), !c.Done) << c.Name;
    }
}

TEST_F(PDGSharing, NothingChangedSendsNothing) {
    TPDGSharingSetting setting("G1", {"AG0002", "AG0003"}, {true, false});
    setting.ApplyChanges(Server);
    setting.SetWanted({true, false});
    setting.ApplyChanges(Server);
    EXPECT_TRUE(Server.Log.isEmpty());
    EXPECT_FALSE(setting.Modified());
}

} // namespace
