// The collection of configuration records, driven with the agent's events one by one: what is kept and
// what only counted, the role, the preference texts, refreshes, the batch guard's message, the end of the
// login reply and the system defaults.

#include "DownloadTestSupport.h"
#include "support/FakeDownloadServices.h"

#include "TestSupport.h"
#include "core/StringConstants.h"
#include "ct_client/codes/ICDConfigKinds.h"
#include "support/TraceLogCapture.h"

#include <gtest/gtest.h>

using namespace downloadtest;

namespace {

// Carries no data: the tests follow only where the object goes, either as the received preferences
// that are handed on with the role or as the record of an event type that has no name.
class CountedPreferences : public TObject {};

// Joins a collection to a recording agent and fake hosts. A test puts an invoke identifier into
// G_InvokeIDs, raises the start marker, the records and the end marker under that same identifier,
// and then looks in Queued for the holders that were handed on.
class ConfigurationCollection : public ::testing::Test {
protected:
    ConfigurationCollection() {
        // Everything handed on lands in Queued in call order. The data is moved in, so the fixture
        // owns it and the pointers that Holders returns stay good as long as Queued keeps the
        // entry.
        Events.AddOfflineEventFn = [this](std::unique_ptr<TObject> data, TRuntimeEventType kind,
                                          int64_t delay) {
            Queued.push_back({kind, delay, std::move(data)});
        };
        // The move leaves Preferences null, so the object can be taken once; a second call gets
        // null.
        Host.TakeReceivedPreferencesFn = [this]() -> std::unique_ptr<TObject> {
            return std::move(Preferences);
        };
        TLogonDownloadSettings settings;
        // Three records make a full batch. A test that raises one or two ends without a further
        // request, and the batch test reaches the limit with C-1 to C-3.
        settings.RecordsPerRequest = 3;
        Download = std::make_unique<TLogonDownload>(&Agent, &Host, &Events, settings);
        Configuration.AssignRoleFn = [this](const QString& document) { AssignedRoles << document; };
        // The count comes from the records the collection itself has added, so the end of a login
        // reply is judged by what came with that reply.
        Configuration.MACAddressCountFn = [this] { return int32_t(Devices.size()); };
        Configuration.AddMACAddressDetailsFn = [this](std::unique_ptr<TMacAddressInfo> info) {
            Devices.push_back(std::move(info));
        };
        Configuration.ClearMACAddressFormFn = [this] { Devices.clear(); };
        Configuration.ShowMACAddressFormFn = [this] { ++FormsShown; };
        Configuration.LoginDeviceFailedFn = [this] { ++DeviceFailures; };
        // Made last, because it takes the download by reference. Download is declared before
        // Collection and is therefore destroyed after it.
        Collection = std::make_unique<TConfigurationCollection>(&Agent, *Download, &Configuration);
        Preferences = std::make_unique<CountedPreferences>();
    }

    void Start(int32_t id) { Agent.Raise(*Collection, ICDCTE_CONFIGURATION_START, id); }
    void End(int32_t id) { Agent.Raise(*Collection, ICDCTE_CONFIGURATION_END, id); }
    // The record stays with the caller. A test may change the same object and raise it again, as
    // the operators' test does with one agent record for three operators.
    void Record(int32_t eventType, int32_t id, TObject& record) {
        Agent.Raise(*Collection, eventType, id, &record);
    }

    // The holders handed on as the kind, in order.
    std::vector<THolder*> Holders(TRuntimeEventType kind) const {
        // Data that is not a THolder, such as CountedPreferences, goes in as null and is not left
        // out, so the size still tells how often a kind was handed on.
        std::vector<THolder*> holders;
        for (const downloadtest::HandedOn& h : Queued)
            if (h.Kind == kind) holders.push_back(dynamic_cast<THolder*>(h.Data.get()));
        return holders;
    }
    // Looks into the first holder of the kind only. The cast to the list of T is unchecked, so T
    // has to be the record type of that kind; a missing holder or item throws from at() and fails
    // the test.
    template <class T> T& Item(TRuntimeEventType kind, size_t index = 0) const {
        return *static_cast<THolderList<T>*>(Holders(kind).at(0))->Items.at(index);
    }
    // True even though the entry itself is null here, since the preferences are no THolder; look
    // at the size, not at the pointer.
    bool PreferencesHandedOn() const { return !Holders(retUserPreferencesAuto).empty(); }

    // Declared first, so it is built before the other members and destroyed after them.
    DownloadGlobals Globals;
    RecordingAgent Agent;
    sessiontest::FakeDownloadHost Host;
    sessiontest::FakeDownloadEvents Events;
    sessiontest::FakeConfigurationHost Configuration;
    std::unique_ptr<TLogonDownload> Download;
    std::unique_ptr<TConfigurationCollection> Collection;
    std::vector<HandedOn> Queued;
    std::unique_ptr<TObject> Preferences;
    QStringList AssignedRoles;
    std::vector<std::unique_ptr<TMacAddressInfo>> Devices;
    int FormsShown = 0;
    int DeviceFailures = 0;
};

// Neither download has had its start marker, so there is no list for a record to join. The two
// records raise their batch counts to 1, and the end markers then have no holder to hand on.
TEST_F(ConfigurationCollection, RecordsWithoutAStartMarkerAreCountedNotKept) {
    testsupport::SandboxedProfile profile;
    testsupport::TraceLogCapture log;
    ASSERT_NO_FATAL_FAILURE(log.Open(profile.Root()));

    G_InvokeIDs->HuntDevicesDownload = 11;
    G_InvokeIDs->DirGroupAllocationsDownload = 12;
    TICDHuntDeviceDetails device;
    device.DeviceRef = "DEV000001";
    Record(ICDCTE_HUNTDEVICE, 11, device);
    TICDDirectoryGroupAllocation allocation;
    allocation.AllocationRef = "A-1";
    Record(ICDCTE_DIRECTORYGROUP_ALLOCATION, 12, allocation);
    // Read before the end markers, because an end marker may set a count back, as it does in the
    // test of a full batch.
    EXPECT_EQ(G_BatchProcessing->HuntDevicesBatch()->Count(), 1);
    EXPECT_EQ(G_BatchProcessing->DirGroupAllocationsBatch()->Count(), 1);
    End(11);
    End(12);

    log.Close();
    EXPECT_TRUE(Holders(retParkDevices).empty());
    EXPECT_TRUE(Holders(retDirGroupAlloc).empty());
    // Both ends still complete their kinds.
    EXPECT_TRUE(G_BatchProcessing->HuntDevicesBatch()->GetCompleted());
    EXPECT_TRUE(G_BatchProcessing->DirGroupAllocationsBatch()->GetCompleted());
    const QString trace = log.Text();
    // One allocation was raised without a list, so its line stands in the trace exactly once.
    EXPECT_EQ(trace.count("ATTENTION: DirGroupAlloc Not ADDED!!!!!"), 1);
}

// Every record is traced with its event type's name, or "Unknown(n)" for a type without one, and its invoke
// identifier in full, sign included; with the log closed nothing is written whatever the switch says.
TEST_F(ConfigurationCollection, EveryRecordIsTracedByItsEventTypeAndInvokeIdentifier) {
    testsupport::SandboxedProfile profile;
    testsupport::TraceLogCapture log;
    ASSERT_NO_FATAL_FAILURE(log.Open(profile.Root()));

    // None of these identifiers is set in G_InvokeIDs and no start marker is raised: a record is
    // traced before it matters whether any download expects it.
    TICDHuntDeviceDetails device;
    device.DeviceRef = "DEV000001";
    TICDContactNumber number;
    number.NumberRef = "NUM000001";
    CountedPreferences other;
    Record(ICDCTE_HUNTDEVICE, 11, device);
    Record(ICDCTE_CONTACTNUMBERS, 2147483647, number);
    Record(9999, -5, other);
    // The smallest int32_t is written as a difference because 2147483648 does not fit an int, so a
    // plain minus sign before it would give a wider type.
    Record(ICDCTE_HUNTDEVICE, -2147483647 - 1, device);
    Record(ICDCTE_HUNTDEVICE, 0, device);
    const QStringList expected{
        R"l("EVT_Process_Configuration","EventType:ICDCTE_HUNTDEVICE","Invoke:11")l",
        R"l("EVT_Process_Configuration","EventType:ICDCTE_CONTACTNUMBERS","Invoke:2147483647")l",
        R"l("EVT_Process_Configuration","EventType:Unknown(9999)","Invoke:-5")l",
        R"l("EVT_Process_Configuration","EventType:ICDCTE_HUNTDEVICE","Invoke:-2147483648")l",
        R"l("EVT_Process_Configuration","EventType:ICDCTE_HUNTDEVICE","Invoke:0")l",
    };
    QStringList traced;
    // Other lines may stand between the records' lines. Those with this beginning are gathered and
    // compared as a whole, so a missing, extra or misplaced one fails the test.
    for (const QString& line : log.Lines())
        if (line.startsWith(R"l("EVT_Process_Configuration","EventType:)l")) traced << line;
    EXPECT_EQ(traced, expected);

    // Closed, with tracing still switched on: the records go on, their lines nowhere.
    const QString fileName = log.FileName();
    log.Close();
    // A switch shared by the whole process: it is on for this one record and goes off again right
    // after, so that later tests do not inherit it.
    G_LoggingOn = true;
    Record(ICDCTE_HUNTDEVICE, 12, device);
    G_LoggingOn = false;
    EXPECT_FALSE(testsupport::ReadFile(fileName).contains("Invoke:12"));
}

// An operator deleted on the server, or one whose permission group is not the community's any more, leaves
// the operators' list; a reference the list does not hold is only traced.
TEST_F(ConfigurationCollection, ADeletedOperatorLeavesTheOperatorsList) {
    testsupport::SandboxedProfile profile;
    testsupport::TraceLogCapture log;
    ASSERT_NO_FATAL_FAILURE(log.Open(profile.Root()));
    G_InvokeIDs->PermissionGroupDownload = 31;
    G_InvokeIDs->AgentDownload = 32;
    // Group PG1 goes in before the operators that name it. The record further down that names PG9,
    // a group not raised here, takes its operator out of the list.
    Start(31);
    TPermissionGroup group;
    group.GroupRef = "PG1";
    Record(ICDCTE_PERMISSIONGROUP, 31, group);
    Start(32);
    TICDAgentDetails agent;
    agent.ClientType = ICDCLT_CONSOLE;
    agent.PermissionGroupRef = "PG1";
    // One object serves for all three operators, so the list of three depends on each record being
    // kept as a copy under its AgentRef.
    for (const char* name : {"anna", "bert", "carl"}) {
        agent.AgentRef = QStringLiteral("AG-") + name;
        agent.LoginName = name;
        Record(ICDCTE_AGENT, 32, agent);
    }
    ASSERT_NE(Collection->Operators(), nullptr);
    ASSERT_EQ(Collection->Operators()->size(), 3u);

    Collection->DeleteAgentDetails("AG-bert");
    // The second deletion finds no AG-bert and changes nothing; it leaves the one "Delete skipped"
    // line that is counted below.
    Collection->DeleteAgentDetails("AG-bert");
    // A record naming another community's group removes the operator the same way.
    agent.AgentRef = "AG-carl";
    agent.PermissionGroupRef = "PG9";
    Record(ICDCTE_AGENT, 32, agent);

    log.Close();
    // Of three operators, bert went by the deletion and carl by his changed group, which leaves
    // anna.
    ASSERT_EQ(Collection->Operators()->size(), 1u);
    EXPECT_EQ(Collection->Operators()->count("AG-anna"), 1u);
    const QString trace = log.Text();
    EXPECT_EQ(trace.count("\"DeleteAgentDetails\",\"Deleting\",\"AG-bert / bert\""), 1)
        << trace.toStdString();
    EXPECT_EQ(trace.count("\"DeleteAgentDetails\",\"Delete skipped\",\"AG-bert not in the local list\""), 1);
    EXPECT_EQ(trace.count("\"DeleteAgentDetails\",\"Deleting\",\"AG-carl / carl\""), 1);
}

// Each of the three kinds gets one record that is kept and one that is refused: a contact with
// Field6 filled, a presence status owned by "SYSTEM" and a contact status owned by "GROUP". The
// owner is compared without regard to case, since "User" and "user" both pass.
TEST_F(ConfigurationCollection, RecordsThatAreNotTheOperatorsAreCountedNotKept) {
    G_InvokeIDs->ContactDetailsDownload = 21;
    G_InvokeIDs->PresenceStatusDownload = 22;
    G_InvokeIDs->ContactStatusDownload = 23;
    Start(21);
    Start(22);
    Start(23);
    TICDContactDetails contact;
    contact.ContactRef = "C-1";
    // A field that the kept copy drops: the record itself passes, but Field7 is empty in the
    // holder.
    contact.Field7 = "not kept";
    Record(ICDCTE_CONTACTDETAILS, 21, contact);
    contact.ContactRef = "C-2";
    contact.Field6 = "X";
    Record(ICDCTE_CONTACTDETAILS, 21, contact);
    TPresenceStatus presence;
    for (const char* owner : {"User", "SYSTEM"}) {
        presence.StatusRef = QStringLiteral("PS-") + owner;
        presence.OwnerType = owner;
        presence.Field11 = "not kept";
        Record(ICDCTE_PRESENCESTATUS, 22, presence);
    }
    TContactStatus status;
    for (const char* owner : {"GROUP", "user"}) {
        status.StatusKey = QStringLiteral("CS-") + owner;
        status.OwnerType = owner;
        status.Field9 = "not kept";
        Record(ICDCTE_CONTACTSTATUS, 23, status);
    }
    // The counts take in the refused records: 2 for each kind here, against 1 item in each holder
    // below.
    EXPECT_EQ(G_BatchProcessing->ContactDetailsBatch()->Count(), 2);
    EXPECT_EQ(G_BatchProcessing->PresenceStatusBatch()->Count(), 2);
    EXPECT_EQ(G_BatchProcessing->ContactStatusBatch()->Count(), 2);
    End(21);
    End(22);
    End(23);

    ASSERT_EQ(Holders(retContactDetails).size(), 1u);
    EXPECT_EQ(Holders(retContactDetails)[0]->Count(), 1u);
    EXPECT_EQ(Item<TICDContactDetails>(retContactDetails).ContactRef, "C-1");
    EXPECT_TRUE(Item<TICDContactDetails>(retContactDetails).Field7.isEmpty());
    ASSERT_EQ(Holders(retPresenceStatus).at(0)->Count(), 1u);
    EXPECT_EQ(Item<TPresenceStatus>(retPresenceStatus).StatusRef, "PS-User");
    EXPECT_TRUE(Item<TPresenceStatus>(retPresenceStatus).Field11.isEmpty());
    ASSERT_EQ(Holders(retContactStatus).at(0)->Count(), 1u);
    EXPECT_EQ(Item<TContactStatus>(retContactStatus).StatusKey, "CS-user");
    EXPECT_TRUE(Item<TContactStatus>(retContactStatus).Field9.isEmpty());
}

struct RoleCase {
    const char* Name;
    const char* RolePkid;   // the agent's role reference
    const char* RecordRole; // nullptr: no role record
    bool Assigned;
    bool PreferencesAtRecord; // handed on before the end marker
};

class RoleDownload : public ConfigurationCollection, public ::testing::WithParamInterface<RoleCase> {};

// The test looks twice, after the record and after the end marker, because the outcome of the role
// decides when the preferences go on. By the end they have gone on exactly once, with or without a
// role.
TEST_P(RoleDownload, TheRoleIsAssignedOnlyWhenValidAndThePreferencesAlwaysGoOn) {
    const RoleCase& c = GetParam();
    Agent.SetRolePkid(QString::fromLatin1(c.RolePkid));
    G_InvokeIDs->RoleDownload = 31;
    Start(31);
    if (c.RecordRole) {
        TICDRole role;
        role.RoleID = QString::fromLatin1(c.RecordRole);
        role.RoleName = "Role";
        role.RoleDetails = "<Role name=\"x\"/>";
        Record(ICDCTE_ROLE, 31, role);
    }
    // Only a role refused for this product hands the preferences on while its record is handled.
    // In the other cases they wait for the end marker, even when no role record comes.
    EXPECT_EQ(PreferencesHandedOn(), c.PreferencesAtRecord);
    End(31);

    EXPECT_EQ(AssignedRoles, c.Assigned ? QStringList{"<Role name=\"x\"/>"} : QStringList{});
    // Once, whichever path took them.
    EXPECT_EQ(Holders(retUserPreferencesAuto).size(), 1u);
    EXPECT_EQ(G_InvokeIDs->RoleDownload, 0);
    // The end marker gives up the list of roles in every case, the refused ones included.
    EXPECT_EQ(Collection->PendingRoles(), nullptr);
}

// With an empty role reference at the agent a valid role is accepted; with a reference it has to
// match, in any case of letters. "R-OTHER" does not match, so nothing is assigned, yet the
// preferences still wait for the end marker.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoleDownload,
    ::testing::Values(
        RoleCase{"Accepted", "", "AFA44EA5-9B53-4E32-B3CD-2B3E73D8EA84", true, false},
        RoleCase{"AcceptedInAnyCase", "f89c37b7-692b-4435-b530-b35c85a08279",
                 "F89C37B7-692B-4435-B530-B35C85A08279", true, false},
        RoleCase{"AnotherRoleThanTheAgents", "R-OTHER", "AFA44EA5-9B53-4E32-B3CD-2B3E73D8EA84", false, false},
        RoleCase{"RefusedForThisProduct", "", "00000000-0000-0000-0000-000000000001", false, true},
        RoleCase{"NoRoleRecord", "", nullptr, false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Each "--3A--" in the received value becomes a colon: "12--3A--30--3A--00" is handed on as
// "12:30:00", with the markup around it unchanged.
TEST_F(ConfigurationCollection, PreferenceTextsComeBackWithTheirColons) {
    G_InvokeIDs->UserPreferencesDownload = 41;
    Start(41);
    TICDUserPreferencesDetails record;
    record.Data_Type = "PREFS";
    record.Data_Value = "<p t=\"12--3A--30--3A--00\"/>";
    Record(ICDCTE_USERPREFERENCES, 41, record);
    End(41);

    ASSERT_EQ(Holders(retUserPreferencesReq).size(), 1u);
    EXPECT_EQ(Item<TICDUserPreferencesDetails>(retUserPreferencesReq).Data_Value, "<p t=\"12:30:00\"/>");
    EXPECT_TRUE(G_BatchProcessing->UserPreferencesBatch()->GetCompleted());
    EXPECT_EQ(G_BatchProcessing->UserPreferencesBatch()->Outstanding(), 1);
}

// The preferences download lays the window out for the role it finds, so while the role's own download is
// outstanding its records wait for the role, whichever of the two the server answers first; a logout drops
// what waits.
struct PreferencesBeforeRoleCase {
    const char* Name;
    const char* RecordRole; // the role record's identifier
    bool PreferencesFirst;  // the preferences download ends before the role's
    bool LogOutBetween;     // the login is cleared down between the two ends
    const char* Expected;   // in order: R a role assigned, P the downloaded preferences handed on
};

class PreferencesBeforeRole : public ConfigurationCollection,
                              public ::testing::WithParamInterface<PreferencesBeforeRoleCase> {};

TEST_P(PreferencesBeforeRole, ThePreferencesGoOnOnlyOnceTheRoleIsIn) {
    const PreferencesBeforeRoleCase& c = GetParam();
    QString order;
    // Replaces the fixture's function, so it has to fill Queued as well. Writing P here and R in
    // AssignRoleFn into one string shows the order of two separate callbacks.
    Events.AddOfflineEventFn = [&](std::unique_ptr<TObject> data, TRuntimeEventType kind, int64_t delay) {
        if (kind == retUserPreferencesReq) order += QLatin1Char('P');
        Queued.push_back({kind, delay, std::move(data)});
    };
    Configuration.AssignRoleFn = [&](const QString&) { order += QLatin1Char('R'); };
    // Starts from a cleared chain. The same call serves further down as the logout between the two
    // ends.
    Download->ResetChain();
    G_InvokeIDs->UserPreferencesDownload = 41;
    // Both identifiers are set before either end marker, which is what makes the role's download
    // outstanding when the preferences end first.
    G_InvokeIDs->RoleDownload = 42;
    Start(41);
    Start(42);
    TICDUserPreferencesDetails preferences;
    preferences.Data_Type = "SWLYT";
    Record(ICDCTE_USERPREFERENCES, 41, preferences);
    TICDRole role;
    role.RoleID = QString::fromLatin1(c.RecordRole);
    role.RoleDetails = "<Role/>";
    Record(ICDCTE_ROLE, 42, role);

    // The batch counts as completed even while its records wait for the role; waiting delays the
    // handing on, not the download.
    const auto endPreferences = [&] {
        End(41);
        EXPECT_TRUE(G_BatchProcessing->UserPreferencesBatch()->GetCompleted()) << "the download is complete";
    };
    if (c.PreferencesFirst) endPreferences();
    if (c.LogOutBetween) Download->ResetChain();
    // Brings the role in and lets go of what waited. With the preferences first the string becomes
    // R and then P; after a refused role it is P alone; after the logout nothing is left to
    // follow, so it is R alone.
    End(42);
    if (!c.PreferencesFirst) endPreferences();

    EXPECT_EQ(order, QString::fromLatin1(c.Expected));
    EXPECT_EQ(Holders(retUserPreferencesReq).size(), static_cast<size_t>(order.count(QLatin1Char('P'))));

    // The download's preferences asked for again once the role is in go on at once.
    order.clear();
    // A new identifier for a second download. The role's download has ended by now, so there is
    // nothing left to wait for, even in the case with the logout.
    G_InvokeIDs->UserPreferencesDownload = 43;
    Start(43);
    Record(ICDCTE_USERPREFERENCES, 43, preferences);
    End(43);
    EXPECT_EQ(order, "P");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreferencesBeforeRole,
    ::testing::Values(PreferencesBeforeRoleCase{"RoleFirst", "AFA44EA5-9B53-4E32-B3CD-2B3E73D8EA84", false,
                                                false, "RP"},
                      PreferencesBeforeRoleCase{"PreferencesFirst", "AFA44EA5-9B53-4E32-B3CD-2B3E73D8EA84",
                                                true, false, "RP"},
                      PreferencesBeforeRoleCase{"PreferencesFirstRoleRefused",
                                                "00000000-0000-0000-0000-000000000001", true, false, "P"},
                      PreferencesBeforeRoleCase{"LoggedOutWhileTheyWait",
                                                "AFA44EA5-9B53-4E32-B3CD-2B3E73D8EA84", true, true, "R"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ConfigurationCollection, AQueueRefreshHandsOnTheDetailsTheOverflowsAndTheSkills) {
    // The refresh list keeps identifiers as text, so the markers raised with the number 51 belong
    // to the entry "51". The end marker takes the entry out.
    G_InvokeIDs->QueueRefreshes << "51";
    Start(51);
    TICDQueueDetails queue;
    queue.QueueRef = "Q1";
    queue.QueueName = "Reception";
    queue.AutoConnectDelay = 2500;
    queue.Field4 = "not kept";
    Record(ICDCTE_QUEUE, 51, queue);
    TICDQueueSkillDetails skill;
    Record(ICDCTE_QUEUESKILLS, 51, skill);
    End(51);

    EXPECT_TRUE(G_InvokeIDs->QueueRefreshes.isEmpty());
    // The one end marker hands on three holders, details first. The overflows' holder goes on
    // although it is empty, because none was received.
    ASSERT_EQ(Queued.size(), 3u);
    EXPECT_EQ(Queued[0].Kind, retQueueDetails);
    EXPECT_EQ(Queued[1].Kind, retQOverflowDetails);
    EXPECT_EQ(Queued[2].Kind, retQueueSkills);
    const auto& kept = Item<TICDQueueDetails>(retQueueDetails);
    EXPECT_EQ(kept.QueueName, "Reception");
    EXPECT_EQ(kept.AutoConnectDelay, 2500);
    EXPECT_TRUE(kept.Field4.isEmpty());
    EXPECT_EQ(Holders(retQueueSkills)[0]->Count(), 1u);
    EXPECT_EQ(Holders(retQOverflowDetails)[0]->Count(), 0u);
    // A refresh is no batch: nothing asked again.
    EXPECT_TRUE(Agent.Requests.isEmpty());
}

TEST_F(ConfigurationCollection, AFullBatchContinuesFromTheNextKeyUnlessTheKeyDidNotMoveOn) {
    TGUIDBatchProcessingItem& item = *G_BatchProcessing->ContactDetailsBatch();
    // Plays one whole answer: it sets the identifier and the key the batch was asked from, then
    // raises three contacts, the number that makes a batch full, and the end marker.
    auto fullBatch = [&](int32_t id, const QString& askedFrom) {
        G_InvokeIDs->ContactDetailsDownload = id;
        item.SetRequestedKey(askedFrom);
        Start(id);
        TICDContactDetails contact;
        for (const char* ref : {"C-1", "C-2", "C-3"}) {
            contact.ContactRef = ref;
            Record(ICDCTE_CONTACTDETAILS, id, contact);
        }
        End(id);
    };

    // Asked from the start, the batch ends at C-3. The key has moved, so the end marker asks for
    // the next three from C-3.
    fullBatch(61, QString());
    EXPECT_EQ(Agent.Requests, QStringList{RequestLine(ICDCTR_CONTACTDETAILS, "C-3", 3)});
    // The new request's identifier takes the place of the old one, so that the records of the next
    // answer are recognised. The count starts again at 0.
    EXPECT_EQ(G_InvokeIDs->ContactDetailsDownload, Agent.LastId());
    EXPECT_EQ(item.Count(), 0);
    EXPECT_EQ(item.RequestedKey(), "C-3");
    EXPECT_TRUE(Globals.MessageBoxes.isEmpty());

    // A server that answers the same batch again: the kind stops with its message.
    fullBatch(Agent.LastId(), "C-3");
    EXPECT_EQ(Agent.Requests.size(), 1);
    EXPECT_TRUE(item.Failed());
    EXPECT_EQ(Globals.MessageBoxes, QStringList{strERROR_RETRIEVING_CONTACT_DETAILS});
}

TEST_F(ConfigurationCollection, TheEndOfTheLoginReplyShowsTheDevicesOrTheReasonNoneCame) {
    G_InvokeIDs->Login = 71;
    // No device record comes between the markers, so the end finds a count of 0 and gives the
    // message and the failure in place of the form.
    Start(71);
    End(71);
    EXPECT_EQ(Globals.MessageBoxes,
              QStringList{"To login the extension number must be a primary line.\r\n\r\n"
                          "Please enter a valid extension."});
    EXPECT_EQ(DeviceFailures, 1);
    EXPECT_EQ(FormsShown, 0);

    G_InvokeIDs->Login = 72;
    Start(72);
    TMacAddressInfo device;
    device.MACAddress = "SEP0011";
    // Raised once while the agent counts as logged in and once while it does not; both records are
    // added, which gives the 2 below.
    Record(ICDCTE_MACADDRESS_INFO, 72, device);
    Agent.SetLoggedIn(false); // device records come before the login completes
    Record(ICDCTE_MACADDRESS_INFO, 72, device);
    End(72);
    EXPECT_EQ(Devices.size(), 2u);
    EXPECT_EQ(FormsShown, 1);
    // Still 1 from the first login: a reply with devices reports no failure.
    EXPECT_EQ(DeviceFailures, 1);
    EXPECT_EQ(G_InvokeIDs->Login, 0);
}

TEST_F(ConfigurationCollection, TheSystemDefaultsShortenTheAutoConnectDelayAndKeepAKnownResourceGroup) {
    G_InvokeIDs->DefaultDetailsDownload = 81;
    Start(81);
    ASSERT_NE(Collection->DefaultDetails(), nullptr);
    // The start marker already makes a record with this group in it, so there are defaults to read
    // before any arrive.
    EXPECT_EQ(Collection->DefaultDetails()->DefaultResourceGroupRef, "RES000000");
    TICDDefaultDetails defaults;
    defaults.AutoConnectDelay = 5000;
    // A reference of blanks counts as none and leaves the group that is already there.
    defaults.DefaultResourceGroupRef = "   ";
    defaults.Field27 = 9;
    Record(ICDCTE_DEFAULTDETAILS, 81, defaults);
    EXPECT_EQ(Collection->DefaultDetails()->AutoConnectDelay, 4000);
    EXPECT_EQ(Collection->DefaultDetails()->DefaultResourceGroupRef, "RES000000");
    EXPECT_EQ(Collection->DefaultDetails()->Field27, 0);
    // The environment's minimum takes the shortened delay of 4000 too, and the larger delay that
    // follows does not raise it.
    EXPECT_EQ(Globals.Env->MinAutoConnectDelay, 4000);

    defaults.AutoConnectDelay = 90000; // capped, and no smaller than the minimum
    defaults.DefaultResourceGroupRef = "RES000007";
    Record(ICDCTE_DEFAULTDETAILS, 81, defaults);
    EXPECT_EQ(Collection->DefaultDetails()->AutoConnectDelay, 60000);
    EXPECT_EQ(Collection->DefaultDetails()->DefaultResourceGroupRef, "RES000007");
    EXPECT_EQ(Globals.Env->MinAutoConnectDelay, 4000);
    End(81);
    EXPECT_EQ(G_InvokeIDs->DefaultDetailsDownload, 0);
}

// A single group read for an allocation change: its numbers follow for "NATIVE", the allocations never.
TEST_F(ConfigurationCollection, OneGroupsDetailsLeadToItsNumbersButNotToTheAllocations) {
    for (const char* type : {"NATIVE", "DIRECT"}) {
        SCOPED_TRACE(type);
        Globals.Env->SetContactDownloadType(QString::fromLatin1(type));
        Agent.Requests.clear();
        EXPECT_TRUE(Download->DownloadDirGroups(QStringLiteral("G-7")));
        ASSERT_EQ(Agent.Requests, QStringList{RequestLine(ICDCTR_DIRECTORYGROUP_DETAILS, "G-7", 3)});
        // The identifier is read from where the request filed it, so the end marker belongs to the
        // request just sent. No group record is needed for the chain to go on.
        End(G_InvokeIDs->DirGroupDetailsDownload);
        if (QLatin1String(type) == QLatin1String("NATIVE")) {
            ASSERT_EQ(Agent.Requests.size(), 2);
            EXPECT_EQ(Agent.Requests.last(), RequestLine(ICDCTR_DIRECTORYGROUP_NUMBERS, "", 3));
            End(G_InvokeIDs->DirGroupNumbersDownload);
        }
        EXPECT_EQ(Agent.Requests.size(), QLatin1String(type) == QLatin1String("NATIVE") ? 2 : 1);
        // Still 0 after the last end marker, so no request for allocations was filed for either
        // type.
        EXPECT_EQ(G_InvokeIDs->DirGroupAllocationsDownload, 0);
    }
}

} // namespace
