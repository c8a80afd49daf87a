// When the presence start-up makes the CTI server link and the status update thread, how a change of the
// presence availability reaches them, and which resource group's CTI settings apply.

#include "CallRequestsTestSupport.h"

#include "call_handling/PresenceStartup.h"
#include "call_handling/SessionUtilities.h"
#include "platform/Messages.h"
#include "session/environment/LocalEnvironment.h"
#include "session/environment/RRGDetails.h"
#include "session/links/PresenceLink.h"
#include "session/links/ResourceGroupLink.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelTypes.h"
#include "support/FakeLinks.h"

#include <atomic>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

namespace sessiontest {
namespace {

// The presence subsystem as the start-up sees it; what it was asked to make or do is recorded.
class RecordingPresenceStartup final : public IPresenceStartup {
public:
    bool IsPresenceAvailable() override { return Available; }
    bool IsPresenceAvailableRegardless() override { return Available; }
    bool CTIServerCreated() override { return CTI; }
    // Setting the flag makes CTIServerCreated answer true from now on, so a second start within
    // the same test finds the link present, as it would after a real creation.
    void CreateCTIServer() override {
        CTI = true;
        // Creations and the switch-off go into one list in call order, so a test comparing Made
        // checks the order as well as the set of actions.
        Made << "CTIServer";
    }
    bool StatusUpdateThreadExists() override { return Thread; }
    void CreateStatusUpdateThread() override {
        Thread = true;
        Made << "StatusUpdateThread";
        // The thread is noted at the moment of creation, since a test can no longer tell
        // afterwards where the call ran.
        MadeOnMainThread = platform::IsMainThread();
    }
    void DisablePresence() override { Made << "DisablePresence"; }
    bool IsSourceAllowed(int32_t driverType) override { return Allowed.count(driverType) > 0; }
    bool IsDriverActive(int32_t driverType) override {
        // Queries are logged whether or not the driver is active, which lets a test see the order
        // of the search and where it stopped.
        Asked << driverType;
        return Active.count(driverType) > 0;
    }
    // Answers from the same set as IsDriverActive but leaves Asked alone, so such queries do not
    // disturb the recorded search order.
    bool HasConfiguredDriver(int32_t driverType) override { return Active.count(driverType) > 0; }

    bool Available = false, CTI = false, Thread = false;
    std::atomic<bool> MadeOnMainThread{false};
    std::set<int32_t> Allowed, Active;
    QStringList Made;
    QList<int32_t> Asked;
};

// One row of the start table: the state before the start, then in Made the creations expected from
// the first run, in order. Rows are filled by position, and several neighbouring members are
// bools, so a reordered member would silently change the meaning of the rows.
struct StartCase {
    const char* Name;
    QString CTIHost;
    bool CTIAlready;
    bool ThreadAlready;
    bool OnDemandBLF;
    bool Available;
    std::set<int32_t> Allowed;
    bool Failover;
    QStringList Made;
};

// The rows show two ways to a status update thread. With a CTI link, either lamps on demand or
// available presence is enough. Without a link, presence must be available and a source other than
// dtKeldry allowed; lamps alone do not count. A failover blocks both creations, even with a host,
// lamps and a source.
TEST_F(CallRequestsFlow, PresenceStartMakesOnlyWhatIsAllowedAndMissing) {
    StartLoggedIn();
    if (IsSkipped()) return;
    const std::vector<StartCase> cases{
        {"nothing named or allowed", "", false, false, true, false, {}, false, {}},
        {"CTI host, no lamps on demand, no presence",
         "cti1",
         false,
         false,
         false,
         false,
         {},
         false,
         {"CTIServer"}},
        {"CTI host with lamps on demand",
         "cti1",
         false,
         false,
         true,
         false,
         {},
         false,
         {"CTIServer", "StatusUpdateThread"}},
        {"CTI host, presence available, no source",
         "cti1",
         false,
         false,
         false,
         true,
         {},
         false,
         {"CTIServer", "StatusUpdateThread"}},
        {"presence from the calendar",
         "",
         false,
         false,
         false,
         true,
         {dtCalendar},
         false,
         {"StatusUpdateThread"}},
        {"only the console's own presence", "", false, false, false, true, {dtKeldry}, false, {}},
        {"a source allowed but presence off", "", false, false, true, false, {dtSkype}, false, {}},
        {"during a failover", "cti1", false, false, true, true, {dtSkype}, true, {}},
        {"both there already", "cti1", true, true, true, true, {dtSkype}, false, {}},
        {"link there, thread missing", "cti1", true, false, true, false, {}, false, {"StatusUpdateThread"}},
    };
    for (const StartCase& c : cases) {
        RecordingPresenceStartup presence;
        presence.CTI = c.CTIAlready;
        presence.Thread = c.ThreadAlready;
        presence.Available = c.Available;
        presence.Allowed = c.Allowed;
        // Declared after presence, so it is destroyed first in each pass and the registration ends
        // before the recorder it points to.
        TScopedService<IPresenceStartup> scope(&presence);
        SettableConnection failover;
        failover.Failover = true;
        // Held by pointer because the replacement connection is wanted in the failover row alone;
        // the other rows keep the session's own connection. Being declared after failover, it is
        // released before that object.
        std::unique_ptr<TScopedService<ICallsConnection>> failing;
        if (c.Failover) failing = std::make_unique<TScopedService<ICallsConnection>>(&failover);
        Env->CTIServerInfo->Host = c.CTIHost;
        G_DBUserPreferences->OnDemandBLFEnabled = c.OnDemandBLF;

        GP_InitialisePresence();
        EXPECT_EQ(presence.Made, c.Made) << c.Name;
        // Safe to run again: nothing more is made.
        presence.Made.clear();
        // The recorder kept the CTI and Thread flags from the first run. In the row "CTI host with
        // lamps on demand" both are now true, so the second run has nothing left to make.
        GP_InitialisePresence();
        EXPECT_EQ(presence.Made, QStringList()) << c.Name;
    }
    // The traces are checked once after the loop: rows without a host give the first one, rows
    // that make the link the second.
    EXPECT_TRUE(Traced("\"GP_InitialisePresence\",\"CTIServer not specified\""));
    EXPECT_TRUE(Traced("\"GP_InitialisePresence\",\"Create CTIServer\""));
}

TEST_F(CallRequestsFlow, PresenceAvailabilityStartsTheEngineOrSwitchesThePresenceOff) {
    StartLoggedIn();
    if (IsSkipped()) return;
    RecordingPresenceStartup presence;
    TScopedService<IPresenceStartup> scope(&presence);
    FakePresenceLink engine;
    int engineStarts = 0;
    // Counts the engine starts, which are separate from the creations listed in Made.
    engine.InitialisePresenceFn = [&] { ++engineStarts; };
    TScopedService<IPresenceLink> engineScope(&engine);

    // Off without a status update thread: nothing to tell.
    GP_UpdateGlobalPresenceStatus();
    EXPECT_EQ(presence.Made, QStringList());
    EXPECT_TRUE(Traced("\"GP_UpdateGlobalPresenceStatus\",\"Enable:No\""));

    // Calendar is an allowed source, so the thread can be made without a CTI link; the same update
    // must then start the engine once.
    presence.Available = true;
    presence.Allowed = {dtCalendar};
    GP_UpdateGlobalPresenceStatus();
    EXPECT_EQ(presence.Made, QStringList({"StatusUpdateThread"}));
    EXPECT_EQ(engineStarts, 1);

    presence.Available = false;
    GP_UpdateGlobalPresenceStatus();
    // Made was not cleared, so the thread from the previous step is still listed first. Now that a
    // thread exists, switching off reaches DisablePresence, unlike the first update above.
    EXPECT_EQ(presence.Made, QStringList({"StatusUpdateThread", "DisablePresence"}));
    EXPECT_EQ(engineStarts, 1);
}

// The runtime event thread asks for the start once the resource groups are processed: it runs on the main
// thread, where the presence server's socket and the status update thread's owner live.
TEST_F(CallRequestsFlow, AStartAskedForOnAnotherThreadRunsOnTheMainThread) {
    StartLoggedIn();
    if (IsSkipped()) return;
    RecordingPresenceStartup presence;
    presence.Available = true;
    presence.Allowed = {dtCalendar};
    TScopedService<IPresenceStartup> scope(&presence);
    TCallHandlingPreferenceServices services;
    // Makes sure the call from the other thread goes through this services object and not through
    // another registered implementation.
    ASSERT_EQ(&GP_Service<IPreferencePresence>(), &services);
    std::thread runtime([] { GP_Service<IPreferencePresence>().UpdateGlobalPresenceStatus(); });
    runtime.join();
    // The join ends only the asking thread; the start itself may still be outstanding, hence the
    // wait for the flag.
    ASSERT_TRUE(WaitFor([&] { return presence.Thread; }));
    EXPECT_TRUE(presence.MadeOnMainThread);
    EXPECT_EQ(presence.Made, QStringList({"StatusUpdateThread"}));
}

TEST(PresenceDrivers, AnyActiveDriverOfTheGivenSourcesAnswers) {
    RecordingPresenceStartup presence;
    TScopedService<IPresenceStartup> scope(&presence);
    presence.Active = {dtHalcot};
    EXPECT_FALSE(GP_IsAnyPresenceDriverActive({dtCalendar, dtSkype}));
    // Skype is asked before Halcot although it is listed last here, and the search ends at the
    // active Halcot, so UCMA is never asked.
    EXPECT_TRUE(GP_IsAnyPresenceDriverActive({dtUCMA, dtHalcot, dtSkype}));
    // Asked in source order, up to the first active one.
    EXPECT_EQ(presence.Asked, QList<int32_t>({dtCalendar, dtSkype, dtSkype, dtHalcot}));
}

// The session's resource groups: details by PKID, the community's and the system's group.
class ResourceGroups final : public IResourceGroupLink {
public:
    // The map owns the group; the returned pointer is valid until the entry is erased or the same
    // PKID is added again.
    TRRGDetails* Add(const QString& pkid, const QString& sources = {}, const QString& partitions = {}) {
        TRRGRecordTexts texts;
        texts.PKID = pkid;
        texts.Sources = sources;
        texts.Partitions = partitions;
        auto group = std::make_unique<TRRGDetails>(texts);
        group->InitialiseXML();
        TRRGDetails* added = group.get();
        Groups[pkid] = std::move(group);
        return added;
    }
    // An unknown PKID gives null, which is what makes the lookup move on to the next candidate
    // group.
    TRRGDetails* FindRRGDetails(const QString& pkid) override {
        const auto it = Groups.find(pkid);
        return it == Groups.end() ? nullptr : it->second.get();
    }
    QString CommunityResourceGroupPKID() override {
        if (CommunityFails) throw std::runtime_error("no community");
        return Community;
    }
    QString SystemResourceGroupPKID() override { return System; }

    std::map<QString, std::unique_ptr<TRRGDetails>> Groups;
    QString Community, System;
    bool CommunityFails = false;
};

TEST_F(CallRequestsFlow, TheResourceGroupIsTheOperatorsTheCommunitysOrTheSystems) {
    // Must be set before the login, because the operator's group PKID arrives in the login reply.
    Scenario["loginReply"] = QJsonObject{{"idleTimeOut", 0}, {"rrgPkid", "OWN"}};
    StartLoggedIn();
    if (IsSkipped()) return;
    ResourceGroups groups;
    TScopedService<IResourceGroupLink> scope(&groups);
    groups.Add("COMM");
    groups.Add("SYS");
    groups.Community = "COMM";
    groups.System = "SYS";
    EXPECT_EQ(GP_GetPriorityBasedRRGPKID(), "COMM"); // the operator's own group is not known
    groups.Add("OWN");
    EXPECT_EQ(GP_GetPriorityBasedRRGPKID(), "OWN");
    groups.Groups.erase("OWN");
    // The exception must not escape the lookup: its text is traced and the system's group is tried
    // next.
    groups.CommunityFails = true;
    EXPECT_EQ(GP_GetPriorityBasedRRGPKID(), "SYS");
    EXPECT_TRUE(Traced("\"GP_GetPriorityBasedRRG\",\"Find community resource\",\"no community\""));
    // The operator's group is erased and the community still fails, so without a system PKID no
    // candidate remains: the result is null, and the PKID form gives an empty string.
    groups.System.clear();
    EXPECT_EQ(GP_GetPriorityBasedRRG(), nullptr);
    EXPECT_EQ(GP_GetPriorityBasedRRGPKID(), "");

    EXPECT_EQ(GP_GetRRGDetails("SYS"), groups.FindRRGDetails("SYS"));
    EXPECT_EQ(GP_GetRRGDetails("NONE"), nullptr);
    groups.CommunityFails = false;
    // An empty PKID falls back to the priority order, which now ends at the community's group, as
    // OWN is gone.
    EXPECT_EQ(GP_GetRRGDetails(""), groups.FindRRGDetails("COMM"));
}

class CTIGroupSettings : public SessionCoreTest {};

TEST_F(CTIGroupSettings, DriversByNumberTypeAndPartitions) {
    ResourceGroups groups;
    TScopedService<IResourceGroupLink> scope(&groups);
    TRRGDetails* group = groups.Add(
        "G1",
        "<Sources type=\"t\" default=\"d\"><System>S</System><Extension>EXT</Extension><Mobile>MOB</Mobile>"
        "<Business1>B1</Business1><Business2>B2</Business2><Home>HOME</Home><Pager>PAG</Pager><Fax>FAX</Fax>"
        "</Sources>",
        "<Partitions type=\"t\"><Partition pkid=\"P1\">one</Partition><Partition pkid=\"P2\">two</Partition>"
        "</Partitions>");
    // Indexed by number type, whose order differs from the XML: Home is type 2 although it follows
    // Business2 there. Types 0 and 8 have no driver, and the System entry is not returned for any
    // type.
    const QStringList drivers{"", "EXT", "HOME", "MOB", "B1", "B2", "FAX", "PAG", ""};
    for (int32_t type = 0; type <= 8; ++type)
        EXPECT_EQ(GP_GetCTIDriver(group, type), drivers[type]) << type;
    // Without a group (and no priority group) there is no driver.
    EXPECT_EQ(GP_GetCTIDriver(nullptr, 1), "");

    Env->DefaultPartition = "OWNPART";
    // The pkid attributes are joined with commas; the element texts "one" and "two" play no part,
    // and the default partition is not added.
    EXPECT_EQ(GP_GetCTIPartitions(group), "P1,P2");
    TRRGDetails* empty = groups.Add("G2", {}, "<Partitions type=\"t\"/>");
    EXPECT_EQ(GP_GetCTIPartitions(empty), "OWNPART");
    EXPECT_EQ(GP_GetCTIPartitions(nullptr), "OWNPART");
    // The text "<None>" stands for no default partition, so it must come back as an empty list and
    // not as a partition name.
    Env->DefaultPartition = "<None>";
    EXPECT_EQ(GP_GetCTIPartitions(empty), "");
}

} // namespace
} // namespace sessiontest
