/*
 * Tests the environment object that turns an operator's permissions, role document and preferences
 * into rights, available areas and the state of console actions. Fakes replace login, permissions,
 * calls, idle time and console, and a test sets their members, triggers one step and reads the
 * environment or the recorded console calls. Permissions are copied into the environment when
 * SetupPermissions runs, so they have to be granted before logging in or be read again afterwards.
 * Later tests cover role documents, the automatic switch to unavailable, and how long owned
 * objects live.
 */
#include "SessionModelTestSupport.h"
#include "support/FakeEnvironmentServices.h"
#include "support/FakeLinks.h"
#include "support/RecordingConsoleUI.h"
#include "support/TraceLogCapture.h"

#include "core/StringConstants.h"
#include "platform/Clock.h"
#include "platform/IdleMonitor.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBLayoutList.h"
#include "settings/DBUserPreferences.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

namespace sessiontest {
namespace {

// A permission model with every right False until a test grants one.
class FakePermissions : public IPermissionSource {
public:
    // Notes the name before it may throw, so even a failing read is recorded, in order.
    TFeatureRights GetFeaturePermissions(const QString& featureName) override {
        Read << featureName;
        if (Fails) throw std::runtime_error("broken permission model");
        // Indexing creates a missing entry with its rights cleared, so an object no test has
        // granted reads as no rights.
        return Rights[featureName];
    }
    // Gives the same answer for whichever element is asked about; the name is kept only for
    // checking the reading order.
    void GetCommunityElementPermissions(const QString& element, bool& add, bool& remove) override {
        Read << element;
        add = DGPAdd;
        remove = DGPDelete;
    }
    bool HasFullGroupAccess() override { return FullAccess; }

    std::map<QString, TFeatureRights> Rights;
    bool DGPAdd = false, DGPDelete = false, FullAccess = false, Fails = false;
    QStringList Read;
};

// Builds a logged-out environment with its publisher connected, no calls and no rights. The
// callbacks read the members at call time, so changing LoggedIn, Publisher or Calls takes effect
// at the next question.
class LocalEnvironment : public MessageTableTest {
protected:
    void SetUp() override {
        MessageTableTest::SetUp();
        Agent.LoggedIn = [this] { return LoggedIn; };
        Agent.Permissions = [this] { return &Permissions; };
        EnvCalls.ExtensionCalls = [this] { return Calls; };
        Connection.IsConnectedToPublisher = [this] { return Publisher; };
        platform::SetIdleMonitor(&Idle);
        platform::SetClock(&Clock);
        // The preferences, like the idle monitor and the clock, are in place before the
        // environment is built.
        G_DBUserPreferences = std::make_unique<TDBUserPreferences>();
        Env = std::make_unique<TLocalEnvironment>();
    }
    // The environment is destroyed first, while the preferences, idle monitor and clock still
    // exist. The two platform pointers are then cleared because they refer to members of this
    // fixture, which is about to go.
    void TearDown() override {
        Env.reset();
        FTrace.Close();
        G_DBUserPreferences.reset();
        platform::SetIdleMonitor(nullptr);
        platform::SetClock(nullptr);
        MessageTableTest::TearDown();
    }
    // Flips the flag and then reads the rights, in that order, since reading them while logged out
    // clears rights instead of granting them.
    void LogIn() {
        LoggedIn = true;
        Env->SetupPermissions();
    }

    RecordingConsoleUI UI;
    FakeEnvironmentAgent Agent;
    FakeEnvironmentCalls EnvCalls;
    FakeEnvironmentConnection Connection;
    FakePermissions Permissions;
    platform::TFakeIdleMonitor Idle;
    // Idle times are measured on a clock that moves only when told to.
    platform::TManualClock Clock{uint64_t{1} << 33};
    // Returned by value from the callback, so the environment works on a copy. In these tests {1,
    // 1} is a ringing inbound call.
    std::vector<TLineCallState> Calls;
    bool LoggedIn = false;
    bool Publisher = true;
    std::unique_ptr<TLocalEnvironment> Env;

    // The trace lines written so far, without their stamps.
    QStringList TraceLines() const { return FTrace.Lines(); }
    // Writes into the sandboxed profile. Call it before the steps whose trace lines a test wants
    // to read.
    void OpenTraceLog() { FTrace.Open(FProfile.Root()); }

private:
    // Declared before the capture and so destroyed after it: the folder outlives the log written
    // in it.
    testsupport::SandboxedProfile FProfile;
    testsupport::TraceLogCapture FTrace;
};
// These empty subclasses share the fixture unchanged. TEST_F takes its suite name from the class,
// so each one groups tests under the method they cover.
class SetupPermissions : public LocalEnvironment {};
class SetUnavailableState : public LocalEnvironment {};
class SetContactDownloadType : public LocalEnvironment {};
class GetDefaultPartition : public LocalEnvironment {};
class GetDefaultContactType : public LocalEnvironment {};
class AssignRole : public LocalEnvironment {};
class SetupActionVisibility : public LocalEnvironment {};

TEST_F(LocalEnvironment, RegistersItselfForItsLifetime) {
    EXPECT_EQ(GP_GetSessionEnvironment(), Env.get());
    EXPECT_EQ(G_LocalEnvironment, Env.get());
    // Destroyed inside the test to see both registrations cleared. The reset in TearDown then
    // finds an empty pointer and does nothing.
    Env.reset();
    EXPECT_EQ(GP_GetSessionEnvironment(), nullptr);
    EXPECT_EQ(G_LocalEnvironment, nullptr);
}

// Each permission object's rights land in their own fields and nowhere else.
TEST_F(SetupPermissions, SetupPermissionsReadsEachObjectIntoItsFields) {
    struct Row {
        const char* Object;
        TFeatureRights Rights;
        // Pointers to members, so a row can name the fields it expects to be true. Fields it
        // doesn't name are expected to be false.
        std::vector<std::atomic<bool> TLocalEnvironment::*> Set;
    };
    using E = TLocalEnvironment;
    // The four flags are add, delete, view and amend, as the four IntContacts rows show one at a
    // time. Some objects keep only part of them: ExtContacts with view and amend sets just the
    // amend field, because its view right has no field here.
    const Row rows[] = {
        {"TRENV.Keldry.Option.Preferences", {false, false, true, false}, {&E::PreferencesRight}},
        {"TRENV.Keldry.Option.IntContacts", {true, false, false, false}, {&E::IntContactsAddRight}},
        {"TRENV.Keldry.Option.IntContacts", {false, true, false, false}, {&E::IntContactsDeleteRight}},
        {"TRENV.Keldry.Option.IntContacts", {false, false, true, false}, {&E::IntContactsViewRight}},
        {"TRENV.Keldry.Option.IntContacts", {false, false, false, true}, {&E::IntContactsAmendRight}},
        {"TRENV.Keldry.Option.ExtContacts", {false, false, true, true}, {&E::ExtContactsAmendRight}},
        {"TRENV.Keldry.Option.Emergency", {true, true, true, true}, {&E::EmergencyRight}},
        {"TRENV.Keldry.Option.BM", {false, false, true, false}, {&E::UnavailableRight}},
        {"TRENV.Keldry.System.AutoVoiceRecord", {false, false, true, false}, {&E::AutoVoiceRecordRight}},
        {"TRENV.Keldry.Option.RestrictedLogout", {false, false, true, false}, {&E::RestrictedLogout}},
        {"TRENV.Keldry.Option.PersonalGroups", {false, false, true, false}, {&E::PersonalGroupsViewRight}},
        {"TRENV.Keldry.Option.DisplayCallStatus",
         {false, false, true, false},
         {&E::DisplayCallStatusRight, &E::StatusMessagesRight}},
        // Every object with all four rights: only the kept ones land, the rest are dropped.
        {"TRENV.Keldry.Option.Preferences", {true, true, true, true}, {&E::PreferencesRight}},
        {"TRENV.Keldry.Option.ExtContacts",
         {true, true, true, true},
         {&E::ExtContactsAddRight, &E::ExtContactsDeleteRight, &E::ExtContactsAmendRight}},
        {"TRENV.Keldry.Option.Presence", {true, true, true, true}, {&E::PresenceRight}},
        {"TRENV.Keldry.Option.LogoutOH", {true, true, true, true}, {&E::LogoutOHRight}},
        {"TRENV.Keldry.Option.DeviceFeature", {true, true, true, true}, {&E::DeviceFeatureRight}},
        {"TRENV.Keldry.Option.RestrictDSKConfig", {true, true, true, true}, {&E::RestrictDSKConfig}},
        {"TRENV.Keldry.Option.SecureData", {true, true, true, true}, {&E::SecureDataRight}},
        {"TRENV.Keldry.Option.QueuePhrases", {true, true, true, true}, {&E::QueuePhrasesRight}},
        {"TRENV.Keldry.Option.PersonalGroups",
         {true, true, true, true},
         {&E::PersonalGroupsAddRight, &E::PersonalGroupsDeleteRight, &E::PersonalGroupsViewRight,
          &E::PersonalGroupsAmendRight}},
        {"TRENV.Keldry.Option.NameResolving", {true, true, true, true}, {&E::NameResolvingRight}},
        {"TRENV.Keldry.Option.AllParkRetrieval", {true, true, true, true}, {&E::AllParkRetrievalRight}},
    };
    // Every row is checked against this whole list, so a right landing in a neighbour's field
    // fails too. A new right has to be added here, or a stray write to it goes unseen.
    const std::vector<std::atomic<bool> E::*> all = {&E::PreferencesRight,
                                                     &E::IntContactsAddRight,
                                                     &E::IntContactsDeleteRight,
                                                     &E::IntContactsViewRight,
                                                     &E::IntContactsAmendRight,
                                                     &E::ExtContactsAddRight,
                                                     &E::ExtContactsDeleteRight,
                                                     &E::ExtContactsAmendRight,
                                                     &E::EmergencyRight,
                                                     &E::PresenceRight,
                                                     &E::LogoutOHRight,
                                                     &E::DeviceFeatureRight,
                                                     &E::UnavailableRight,
                                                     &E::AutoVoiceRecordRight,
                                                     &E::RestrictedLogout,
                                                     &E::RestrictDSKConfig,
                                                     &E::SecureDataRight,
                                                     &E::QueuePhrasesRight,
                                                     &E::PersonalGroupsAddRight,
                                                     &E::PersonalGroupsDeleteRight,
                                                     &E::PersonalGroupsViewRight,
                                                     &E::PersonalGroupsAmendRight,
                                                     &E::NameResolvingRight,
                                                     &E::AllParkRetrievalRight,
                                                     &E::DisplayCallStatusRight,
                                                     &E::StatusMessagesRight,
                                                     &E::NewPDGAllowed,
                                                     &E::DeletePDGAllowed,
                                                     &E::DGPAddRight,
                                                     &E::DGPDeleteRight};
    // Set directly instead of through LogIn, because each row below reads the permissions itself.
    LoggedIn = true;
    for (const Row& row : rows) {
        // Without clearing, rights would pile up from row to row. It also makes each pass prove
        // that the previous row's fields go back to false.
        Permissions.Rights.clear();
        Permissions.Rights[row.Object] = row.Rights;
        Env->SetupPermissions();
        for (auto field : all) {
            // A field is expected to be true exactly when the row lists it; the object's name is
            // printed on a mismatch.
            const bool expected = std::find(row.Set.begin(), row.Set.end(), field) != row.Set.end();
            EXPECT_EQ((Env.get()->*field).load(), expected) << row.Object;
        }
    }
    // "DGP" is read right after the personal groups.
    const qsizetype groups = Permissions.Read.indexOf("TRENV.Keldry.Option.PersonalGroups");
    // value() returns an empty string past the end of the list, so a missing read fails the
    // comparison instead of running out of bounds.
    EXPECT_EQ(Permissions.Read.value(groups + 1), "DGP");
}

// A personal group right alone is not enough, the community right for the same operation is needed
// as well. With only DGPAdd granted, adding is allowed and deleting is not.
TEST_F(SetupPermissions, PersonalGroupsNeedTheCommunityAndGroupRights) {
    Permissions.Rights["TRENV.Keldry.Option.PersonalGroups"] = {true, true, true, true};
    Permissions.DGPAdd = true;
    LogIn();
    EXPECT_TRUE(Env->NewPDGAllowed);
    EXPECT_FALSE(Env->DeletePDGAllowed);
    Permissions.DGPDelete = true;
    // Takes away amend alone. Adding a group is then refused although both add rights remain,
    // while deleting doesn't depend on amend.
    Permissions.Rights["TRENV.Keldry.Option.PersonalGroups"] = {true, true, true, false};
    Env->SetupPermissions();
    EXPECT_FALSE(Env->NewPDGAllowed);
    EXPECT_TRUE(Env->DeletePDGAllowed);
}

// Both restrictions are granted by the model and yet read False, and contacts can be viewed
// although no IntContacts right was given: full group access overrides the individual objects.
TEST_F(SetupPermissions, FullGroupAccessLiftsRestrictionsAndGrantsViewing) {
    Permissions.Rights["TRENV.Keldry.Option.RestrictedLogout"] = {false, false, true, false};
    Permissions.Rights["TRENV.Keldry.Option.RestrictDSKConfig"] = {false, false, true, false};
    Permissions.FullAccess = true;
    LogIn();
    EXPECT_FALSE(Env->RestrictedLogout);
    EXPECT_FALSE(Env->RestrictDSKConfig);
    EXPECT_TRUE(Env->IntContactsViewRight);
    EXPECT_TRUE(Env->CanViewContacts());
}

TEST_F(SetupPermissions, LoggingOutClearsRightsButKeepsPersonalGroupRights) {
    for (auto& name : {"TRENV.Keldry.Option.Emergency", "TRENV.Keldry.Option.IntContacts",
                       "TRENV.Keldry.Option.PersonalGroups", "TRENV.Keldry.Option.QueuePhrases"})
        Permissions.Rights[name] = {true, true, true, true};
    // Both community rights are on, so that the two combined personal group permissions are True
    // before logging out and can be seen to survive.
    Permissions.DGPAdd = Permissions.DGPDelete = true;
    LogIn();
    // The role is assigned after logging in, which makes the queues toolbar available. The
    // assertion below makes sure there is something to lose.
    Env->AssignRole(QString());
    ASSERT_TRUE(Env->QueuesToolbarAvailable);
    LoggedIn = false;
    // The permission model still grants everything here, so the cleared fields come from being
    // logged out and not from missing grants.
    Env->SetupPermissions();
    EXPECT_FALSE(Env->EmergencyRight);
    EXPECT_FALSE(Env->IntContactsViewRight);
    EXPECT_FALSE(Env->QueuePhrasesRight);
    EXPECT_FALSE(Env->SpeedDialAvailable());
    EXPECT_FALSE(Env->QueuesToolbarAvailable);
    EXPECT_FALSE(Env->DirectoryToolbarAvailable);
    // The personal group fields and the two permissions derived from them are left as they were,
    // unlike the other rights.
    EXPECT_TRUE(Env->PersonalGroupsAddRight);
    EXPECT_TRUE(Env->DGPAddRight);
    EXPECT_TRUE(Env->NewPDGAllowed);
    EXPECT_TRUE(Env->DeletePDGAllowed);
    EXPECT_FALSE(Env->IsLateralSearchAvailable());
    EXPECT_FALSE(Env->IsAutoUnavailableEnabled());
}

TEST_F(SetupPermissions, AFailingPermissionModelKeepsTheRightsAlreadySet) {
    Permissions.Rights["TRENV.Keldry.Option.Emergency"] = {false, false, true, false};
    LogIn();
    ASSERT_TRUE(Env->EmergencyRight);
    Permissions.Fails = true;
    // Emptied as well, so that any answer taken from the model would turn the right off. It stays
    // on, and the exception doesn't leave SetupPermissions.
    Permissions.Rights.clear();
    Env->SetupPermissions();
    EXPECT_TRUE(Env->EmergencyRight);
}

// State 0 means unavailable, and the other values used here, 2 and 3, count as ready. The console
// is touched when the state crosses between the two sides: 2 to 3 changes nothing on it, 3 to 0
// does.
TEST_F(SetUnavailableState, UnavailableStateRefreshesOnlyAroundZero) {
    LogIn();
    Env->SetUnavailableState(2);
    EXPECT_EQ(UI.StatusPanels[1], strOS_READY);
    EXPECT_FALSE(UI.Action("OperatorUnavailableAction").Checked);
    // Forgets the updates made by the first call, so the zero counts below cover only the step
    // from 2 to 3.
    UI.ClearCalls();
    Env->SetUnavailableState(3);
    EXPECT_EQ(UI.Count("SetStatusPanelText"), 0);
    EXPECT_EQ(UI.Count("SetActionChecked"), 0);
    Env->SetUnavailableState(0);
    EXPECT_EQ(UI.StatusPanels[1], "Unavailable");
    EXPECT_TRUE(UI.Action("OperatorUnavailableAction").Checked);
    // The queue flag is independent of the operator's own state. The panel joins the two while
    // both apply and keeps the remaining one when the operator becomes ready again.
    Env->SetQueueUnavailable(true);
    EXPECT_EQ(UI.StatusPanels[1], "Unavailable/Queue Unavailable");
    EXPECT_TRUE(UI.Action("QueueUnavailableAction").Checked);
    Env->SetUnavailableState(2);
    EXPECT_EQ(UI.StatusPanels[1], "Queue Unavailable");

    // Installed while the queue is still marked unavailable. Taking that mark away refreshes the
    // panel, which then asks about the emergency and adds it to the ready text.
    EnvCalls.QueuesInEmergency = [] { return true; };
    Env->SetQueueUnavailable(false);
    EXPECT_EQ(UI.StatusPanels[1], "Ready (Emergency).");
    Env->SetUnavailableState(0);
    Env->SetUnavailableState(3); // emergency shows only while ready
    EXPECT_EQ(UI.StatusPanels[1], "Ready.");
}

// Starts each test logged in, with the right for going unavailable, a delay of 300 seconds and the
// timer running. The right has to be granted before LogIn, and the preferences set before the
// timer is armed from them.
class OnAutoUnavailableTimer : public LocalEnvironment {
protected:
    void SetUp() override {
        LocalEnvironment::SetUp();
        Permissions.Rights["TRENV.Keldry.Option.BM"] = {false, false, true, false};
        LogIn();
        G_DBUserPreferences->AutoUnavailable = true;
        G_DBUserPreferences->AutoUnavailableDelaySeconds = 300;
        Env->SetAutoUnavailableTimer(true);
        // Notes the in-progress flag at the moment the action runs. The flag is on only during the
        // action, so looking afterwards would always find it off.
        UI.OnExecuteAction = [this](const QString& name) {
            if (name == "OperatorUnavailableAction")
                InProgressDuringAction.push_back(Env->AutoUnavailableInProgress.load());
        };
    }
    // Idle for that many ms on the idle monitor's clock.
    void IdleFor(uint64_t ms) { Idle.LastInput = Idle.NowTick() - ms; }
    // The timer belongs to the environment, so it is fetched anew each time instead of being kept.
    QTimer& Timer() { return *Env->AutoUnavailableTimer(); }
    std::vector<bool> InProgressDuringAction;
};

// The timer is armed for the full delay and works out the rest when it fires: 300000 ms less
// 100000 ms already idle leaves 200000 ms to wait.
TEST_F(OnAutoUnavailableTimer, WaitsOutTheRemainingIdleTime) {
    ASSERT_TRUE(Timer().isActive());
    EXPECT_EQ(Timer().interval(), 300000);
    IdleFor(100000);
    Env->OnAutoUnavailableTimer();
    EXPECT_EQ(Timer().interval(), 200000);
    EXPECT_TRUE(Timer().isActive());
    EXPECT_TRUE(InProgressDuringAction.empty());
}

TEST_F(OnAutoUnavailableTimer, GoesUnavailableOnceWithNoCallOrOnlyRingingInboundCalls) {
    // Either no call at all, or two inbound calls that are both still ringing. Neither counts as
    // the operator being busy.
    const std::vector<std::vector<TLineCallState>> cases = {{}, {{1, 1}, {1, 1}}};
    for (const auto& calls : cases) {
        Calls = calls;
        InProgressDuringAction.clear();
        // Going unavailable stops the timer, so the second round has to start it again for the
        // final check to mean anything.
        Timer().start();
        // Longer than the 300000 ms delay, so no idle time is left to wait for.
        IdleFor(400000);
        Env->OnAutoUnavailableTimer();
        // One entry means the action ran once, and its value shows that the flag was already on by
        // then.
        EXPECT_EQ(InProgressDuringAction, std::vector<bool>{true});
        EXPECT_FALSE(Env->AutoUnavailableInProgress);
        EXPECT_FALSE(Timer().isActive());
    }
}

TEST_F(OnAutoUnavailableTimer, AnyOtherCallRearmsForTheFullDelay) {
    // A call in status 2, then a ringing call of type 2. Each is paired with a ringing inbound
    // call, so one call of another kind is enough to hold the switch back.
    for (const TLineCallState call : {TLineCallState{2, 1}, TLineCallState{1, 2}}) {
        Calls = {{1, 1}, call};
        IdleFor(400000);
        Env->OnAutoUnavailableTimer();
        EXPECT_TRUE(InProgressDuringAction.empty());
        // The operator has been idle long enough, but the timer starts over with the whole 300
        // seconds instead of trying again at once.
        EXPECT_EQ(Timer().interval(), 300000);
        EXPECT_TRUE(Timer().isActive());
    }
}

// When the idle time can't be read the timer keeps its interval and goes on running, so the
// question is simply asked again next time.
TEST_F(OnAutoUnavailableTimer, AFailedIdleQueryChangesNothing) {
    Idle.Fails = true;
    Env->OnAutoUnavailableTimer();
    EXPECT_EQ(Timer().interval(), 300000);
    EXPECT_TRUE(Timer().isActive());
}

TEST_F(OnAutoUnavailableTimer, HugeDelaysAreClampedToTheTimersRange) {
    G_DBUserPreferences->AutoUnavailableDelaySeconds = 3000000; // 3e9 ms does not fit 32 bits
    Env->SetAutoUnavailableTimer(true);
    // 3000000 seconds are 3000000000 ms, above the signed 32-bit limit of 2147483647. The interval
    // stops at that limit instead of wrapping to a negative number.
    EXPECT_EQ(Timer().interval(), std::numeric_limits<int32_t>::max());
}

TEST_F(OnAutoUnavailableTimer, WithoutTheRightTheTimerStops) {
    // Emptying the model alone changes nothing in the environment; SetupPermissions has to read it
    // again before the timer callback can notice the loss.
    Permissions.Rights.clear();
    Env->SetupPermissions();
    Env->OnAutoUnavailableTimer();
    EXPECT_FALSE(Timer().isActive());
}

TEST_F(SetContactDownloadType, DownloadTypeChangesFireOnceAndSwitchTheSearchClass) {
    int fired = 0;
    Env->OnContactDownloadTypeChange = [&](TLocalEnvironment*) { ++fired; };
    // The type a new environment starts with, so setting it is no change and the callback stays
    // silent.
    Env->SetContactDownloadType("NATIVE");
    EXPECT_EQ(fired, 0);
    Env->SetContactDownloadType("DIRECT");
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(Env->SearchInfoClass(), sicDBSearchInfo);
    EXPECT_EQ(Env->ContactDownloadType(), "DIRECT");
    // Switching back restores the in-memory search class, so the choice follows the current type
    // and doesn't stick.
    Env->SetContactDownloadType("NATIVE");
    EXPECT_EQ(Env->SearchInfoClass(), sicSearchInfo);
}

// Names are matched by sound only in the directory database: phonetic search is offered while the
// contacts are searched there ("DIRECT"), to a logged-in operator who may view contacts.
TEST_F(SetContactDownloadType, PhoneticSearchIsOfferedOnlyWithTheDirectoryDatabase) {
    // Logs in once to set things up. The loops then assign the login flag and the view right
    // directly and never call SetupPermissions, which would overwrite the right. Of the eight
    // combinations one is expected to be True.
    LogIn();
    for (const char* type : {"NATIVE", "DIRECT"})
        for (const bool loggedIn : {false, true})
            for (const bool view : {false, true}) {
                SCOPED_TRACE(std::string(type) + (loggedIn ? " logged in" : " logged out") +
                             (view ? " viewing" : " not viewing"));
                Env->SetContactDownloadType(QString::fromLatin1(type));
                LoggedIn = loggedIn;
                Env->IntContactsViewRight = view;
                // Wrapped in a string_view because comparing two const char pointers would compare
                // addresses and not text.
                EXPECT_EQ(Env->IsPhoneticSearchAvailable(),
                          loggedIn && view && type == std::string_view("DIRECT"));
            }
}

TEST_F(GetDefaultPartition, DefaultPartitionNoneInAnyCaseReadsEmpty) {
    for (const char* none : {"<None>", "<none>", "<NONE>"}) {
        Env->DefaultPartition = none;
        // Filled beforehand, so an empty result proves that the call wrote to it.
        QString value = "x";
        Env->GetDefaultPartition(value);
        EXPECT_TRUE(value.isEmpty()) << none;
    }
    Env->DefaultPartition = "PT_Internal";
    QString value;
    Env->GetDefaultPartition(value);
    EXPECT_EQ(value, "PT_Internal");
}

TEST_F(GetDefaultContactType, ContactTypesFollowRightsAndThePublisher) {
    // Current is the type asked for and Default the one returned. The rows show 1 as internal and
    // 2 as external.
    struct Case {
        bool Internal, External, Publisher;
        int32_t Current;
        bool OnlyAllowed;
        int32_t Default;
        QStringList Types;
    };
    // With OnlyAllowed a type the operator may not add gives way to the permitted one: 2 becomes 1
    // with internal rights alone, and 1 becomes 2 with external rights alone. Without the
    // publisher no type is offered, whatever the rights, and the default is 1. The unknown type 7
    // also ends up as 1.
    const Case cases[] = {
        {false, false, true, 0, false, 1, {}},
        {true, false, true, 2, true, 1, {"internal contact"}},
        {false, true, true, 1, true, 2, {"external contact"}},
        {true, true, true, 2, true, 2, {"internal contact", "external contact"}},
        {true, true, false, 2, true, 1, {}},
        {true, true, true, 7, false, 1, {"internal contact", "external contact"}},
    };
    for (const Case& c : cases) {
        const TFeatureRights all{true, true, true, true};
        Permissions.Rights.clear();
        if (c.Internal) Permissions.Rights["TRENV.Keldry.Option.IntContacts"] = all;
        if (c.External) Permissions.Rights["TRENV.Keldry.Option.ExtContacts"] = all;
        Publisher = c.Publisher;
        // Logging in again re-reads the rights just set; otherwise the row would be judged by
        // those of the previous one.
        LogIn();
        QStringList types;
        Env->PopulateContactTypes(types, true);
        EXPECT_EQ(types, c.Types);
        EXPECT_EQ(Env->GetDefaultContactType(c.Current, c.OnlyAllowed), c.Default);
    }
}

// A role document with the given features' ReadOnly under each permission (absent: not mentioned).
QString RoleXML(const QString& attributes, const QString& permissions, const QString& layouts = QString()) {
    // Attributes are inserted as they are, so they must already be valid XML, with their quotes.
    // An empty permissions or layouts text leaves that element empty.
    return "<Role Name=\"R\" " + attributes + "><Permissions>" + permissions + "</Permissions><Layouts>" +
           layouts + "</Layouts></Role>";
}
// The prefix is added here, so callers pass just the last part of the name, such as "Availability"
// or "Disable".
QString Permission(const QString& name, const QString& features) {
    return "<Permission Name=\"ROLE.Permission." + name + "\"><Features>" + features +
           "</Features></Permission>";
}
// In these tests 0 and 1 both grant the feature and 2 refuses it. Leaving a feature out refuses it
// too.
QString Feature(const QString& name, int readOnly) {
    return QStringLiteral("<Feature Name=\"ROLE.Feature.%1\" ReadOnly=\"%2\"/>").arg(name).arg(readOnly);
}

TEST_F(AssignRole, AnEmptyRoleTextGivesTheFullRole) {
    LogIn();
    // An empty text doesn't mean a role without features: it selects the built-in full role.
    Env->AssignRole(QString());
    ASSERT_TRUE(Env->Role);
    EXPECT_FALSE(Env->IsVIOCRole());
    for (const char* f : {"QueueList", "QueueCalls", "ActiveCalls", "ProgressCalls", "ContactSidebar",
                          "CallPark", "Directory", "SpeedDial", "ToolBars", "CallHistory"})
        EXPECT_TRUE(Env->GetRoleAvailability(QStringLiteral("ROLE.Feature.") + f)) << f;
    // Having a feature doesn't bring the right to undock or close it: the call areas are available
    // and still fixed in place.
    for (const char* f : {"QueueCalls", "ActiveCalls", "ToolBars"})
        EXPECT_FALSE(Env->GetRoleUndockAbility(QStringLiteral("ROLE.Feature.") + f)) << f;
    for (const char* f : {"QueueCalls", "ActiveCalls", "ProgressCalls"})
        EXPECT_FALSE(Env->GetRoleDisableAbility(QStringLiteral("ROLE.Feature.") + f)) << f;
    // Written in lower case on purpose, since feature names are matched regardless of case.
    EXPECT_TRUE(Env->GetRoleDisableAbility("role.feature.toolbars"));
    EXPECT_TRUE(Env->UndockAvailable);
    EXPECT_TRUE(Env->DirectoryAvailable);
    EXPECT_TRUE(Env->ContactSidebarAvailable());
    EXPECT_TRUE(UI.DockSiteEnabled);
    QString layout;
    int32_t version = 0;
    // The layout is handed out as readable text, while the role itself goes on holding the encoded
    // form checked below.
    ASSERT_TRUE(Env->GetRoleLayout(layout, version));
    EXPECT_TRUE(layout.contains("ConsoleForm.LMDDockSite1"));
    EXPECT_EQ(Env->Role->Layout->Data.left(2), "3C"); // kept as stored: hex of "<"
    // Closable panels get their close button; the call areas never do.
    EXPECT_EQ(UI.DockButtons["PanelDirectories"], dpbClose);
    EXPECT_EQ(UI.DockButtons["CallsAreaBasePanel"], dpbNone);
    EXPECT_GE(UI.Count("SetDockPanelButtons"), 8);
}

TEST_F(AssignRole, DockPanelButtonsFollowClosableFeaturesAndGateTheViewActions) {
    // Captured by reference, so the test can connect the database later without replacing the
    // fake.
    bool directConnected = false;
    sessiontest::FakeDirectoryLink directory;
    directory.IsDirectDBConnectedFn = [&] { return directConnected; };
    // Registers the fake for the length of the test. Declared after it, the registration ends
    // before the fake is destroyed.
    const TScopedService<IDirectoryLink> directoryScope(&directory);
    LogIn();
    // The Disable entries decide about closing: 0 for the directory and 1 for call park allow it,
    // 2 for the speed dial forbids it. The queue list has no entry at all.
    const QString role =
        RoleXML("", Permission("Availability", Feature("Directory", 0) + Feature("SpeedDial", 0)) +
                        Permission("Disable", Feature("Directory", 0) + Feature("SpeedDial", 2) +
                                                  Feature("CallPark", 1)));
    Env->AssignRole(role);
    EXPECT_EQ(UI.DockButtons["PanelDirectories"], dpbClose);
    EXPECT_EQ(UI.DockButtons["SpeedDialPanel"], dpbNone);
    EXPECT_EQ(UI.DockButtons["ParkDevicesPanel"], dpbClose);
    EXPECT_EQ(UI.DockButtons["QueueListPanel"], dpbNone); // not mentioned: not closable
    // Searched in memory the directory needs no database: the operator may show it again.
    EXPECT_TRUE(UI.Action("ViewDirectoriesAction").Enabled);
    // A panel that can't be closed needs no action to bring it back, so that action is disabled.
    EXPECT_FALSE(UI.Action("ViewSpeedDialAction").Enabled);
    EXPECT_TRUE(UI.Action("ViewCallParkAction").Enabled);
    // Searched in the database, only once that is connected.
    Env->SetContactDownloadType(QStringLiteral("DIRECT"));
    // Run again explicitly so that the actions are judged by the new download type, and once more
    // below after the connection comes up.
    Env->SetupDockPanelButtons();
    EXPECT_FALSE(UI.Action("ViewDirectoriesAction").Enabled);
    directConnected = true;
    UI.ClearCalls();
    Env->SetupDockPanelButtons();
    EXPECT_TRUE(UI.Action("ViewDirectoriesAction").Enabled);
    // The call areas come first, each with 0, no button. Clearing the record just before makes
    // these the first calls of this run.
    EXPECT_EQ(UI.CallsStartingWith("SetDockPanelButtons").mid(0, 3),
              (QStringList{"SetDockPanelButtons(CallsAreaBasePanel,0)",
                           "SetDockPanelButtons(ActiveCallsToolbarPanel,0)",
                           "SetDockPanelButtons(HoldQueueListPanel,0)"}));
    // Logged out the buttons are left alone.
    LoggedIn = false;
    // Empties the record so that a single button set while logged out would show up in the count.
    UI.ClearCalls();
    Env->SetupDockPanelButtons();
    EXPECT_EQ(UI.Count("SetDockPanelButtons"), 0);
}

TEST_F(LocalEnvironment, MonitoringAsksTheCTILinkUnlessBLFStaysOnTheLine) {
    EXPECT_FALSE(Env->CanMonitorResource("200", 1)); // no link
    sessiontest::FakeCTILink cti;
    cti.CTIAllowMonitorResourcesFn = [](const QString& number, int32_t level) {
        return number == "200" && level == 1;
    };
    // Makes the link available from here on; the first check above had to run without one.
    const TScopedService<ICTILink> ctiScope(&cti);
    // The link would agree to this number and level, as the same question shows once the
    // preference is off. The refusal therefore comes from the preference.
    G_DBUserPreferences->DefaultBLFToLineState = true;
    EXPECT_FALSE(Env->CanMonitorResource("200", 1));
    G_DBUserPreferences->DefaultBLFToLineState = false;
    EXPECT_TRUE(Env->CanMonitorResource("200", 1));
    // The level is passed on to the link along with the number, which accepts level 1 only.
    EXPECT_FALSE(Env->CanMonitorResource("200", 2));
}

TEST_F(AssignRole, RoleDocumentsDecideTheAreas) {
    LogIn();
    // The sidebar is listed with 0 and still isn't available in this role, where the directory is
    // refused with 2. The toolbars, listed with 1, are available.
    Env->AssignRole(
        RoleXML("VIOC=\"False\" LayoutName=\"L\"",
                Permission("Availability",
                           Feature("Directory", 2) + Feature("contactsidebar", 0) + Feature("ToolBars", 1))));
    EXPECT_FALSE(Env->DirectoryAvailable);
    EXPECT_FALSE(Env->ContactSidebarAvailable());
    EXPECT_TRUE(Env->CallControlToolbarAvailable);
    EXPECT_FALSE(Env->UndockAvailable);
    EXPECT_FALSE(Env->SpeedDialAvailable()); // not mentioned: not allowed

    // A VIOC role loses the call control toolbar and the queue list although the document grants
    // both features, and it keeps the queues toolbar.
    Env->AssignRole(RoleXML("VIOC=\"True\"",
                            Permission("Availability", Feature("ToolBars", 0) + Feature("QueueList", 0))));
    EXPECT_TRUE(Env->IsVIOCRole());
    EXPECT_FALSE(Env->CallControlToolbarAvailable);
    EXPECT_FALSE(Env->QueueListAvailable);
    // Comes from the same ToolBars entry that left the call control toolbar off, so one feature
    // can lead to different results for its toolbars.
    EXPECT_TRUE(Env->QueuesToolbarAvailable);
}

TEST_F(AssignRole, TheFirstLayoutOfTheRolesNameIsLoaded) {
    // The lower-case "l" comes first and must be passed over, so layout names are matched by case,
    // unlike feature names. Of the two named "L" the earlier one wins.
    const QString layouts = "<Layout Name=\"l\"><LMDContents Version=\"9\" Data=\"3131\"/></Layout>"
                            "<Layout Name=\"L\"><LMDContents Version=\"2\" Data=\"4142\"/></Layout>"
                            "<Layout Name=\"L\"><LMDContents Version=\"3\" Data=\"4344\"/></Layout>";
    Env->AssignRole(RoleXML("LayoutName=\"L\"", QString(), layouts));
    EXPECT_EQ(Env->Role->Layout->Data, "4142");
    QString data;
    int32_t version = 0;
    ASSERT_TRUE(Env->GetRoleLayout(data, version));
    // Data is hex, two digits to a character: 41 is A and 42 is B. The version comes from the same
    // element.
    EXPECT_EQ(data, "AB");
    EXPECT_EQ(version, 2);
}

TEST_F(AssignRole, UnknownNamesAndBrokenDocumentsAreSkippedOrReplaced) {
    // Opened before the first role is assigned, because the lines looked for at the end are
    // written along the way.
    OpenTraceLog();
    // The elements are never closed, so the document can't be read. It is replaced as a whole by
    // the default role, and no part of it is used.
    Env->AssignRole("<Role><Permissions>");
    ASSERT_TRUE(Env->Role);
    EXPECT_EQ(Env->Role->LayoutName, "Full - Default");
    EXPECT_TRUE(Env->UndockAvailable);

    // Here the document is well formed, so only the unknown parts are dropped. The unknown
    // permission goes together with its features, the unknown feature goes alone, and the
    // directory entry beside it still counts.
    Env->AssignRole(
        RoleXML("", Permission("Elsewhere", Feature("Directory", 0)) +
                        Permission("Availability", Feature("Printer", 0) + Feature("Directory", 1))));
    EXPECT_TRUE(Env->DirectoryAvailable);
    // Asking for a feature the role doesn't know answers False without throwing, and writes the
    // exception line expected below. The trace therefore has to be read after this call.
    EXPECT_FALSE(Env->GetRoleAvailability("ROLE.Feature.Printer"));
    EXPECT_FALSE(Env->GetRoleUndockAbility("ROLE.Feature.Directory"));
    const QStringList lines = TraceLines();
    // Looks for each line anywhere in the log, so further lines and their order don't matter. A
    // failure prints the whole log.
    for (const QString expected :
         {"\"TRoleType.LoadDataValue\",\"Invalid Role contents, using default role details instead\"",
          "\"TRoleType.LoadDataValue\",\"Unsupported Permission Name found, skipping: "
          "ROLE.Permission.Elsewhere\"",
          "\"TRoleType.LoadDataValue\",\"Unsupported Feature Name found, skipping: ROLE.Feature.Printer\"",
          "\"EXCEPTION\",\"TLocalEnvironment.GetRoleAvailability\",\"Role availability not found, assuming "
          "False: ROLE.Feature.Printer\"",
          "\"TLocalEnvironment.AssignRole\",\"VIOC: No\""})
        EXPECT_TRUE(lines.contains(expected)) << expected.toStdString() << "\n"
                                              << lines.join("\n").toStdString();
}

TEST_F(AssignRole, ClearRoleResetsTheAreasAndDropsTheEmergencyShortCuts) {
    // Granted before logging in, because the emergency shortcuts depend on this right. The
    // assertion below makes sure they exist before ClearRole has to remove them.
    Permissions.Rights["TRENV.Keldry.Option.Emergency"] = {false, false, true, false};
    LogIn();
    Env->AssignRole(RoleXML("VIOC=\"True\"", Permission("Availability", Feature("SpeedDial", 0))));
    ASSERT_TRUE(UI.EmergencyShortcutsExist);
    Env->ClearRole();
    EXPECT_FALSE(Env->Role);
    // The area was granted by the role just dropped; without a role both the area and the direct
    // question read False.
    EXPECT_FALSE(Env->SpeedDialAvailable());
    EXPECT_FALSE(Env->GetRoleAvailability("ROLE.Feature.SpeedDial"));
    EXPECT_FALSE(UI.EmergencyShortcutsExist);
}

TEST_F(SetupActionVisibility, ActionsBeforeAndAfterLogin) {
    // Run with nobody logged in, to fix the starting point that the second half is compared with.
    Env->SetupActionVisibility();
    for (const char* name : {"EmergencyAction", "OperatorUnavailableAction", "QueueUnavailableAction"})
        EXPECT_FALSE(UI.Action(name).Enabled) << name;
    for (const char* name :
         {"ViewDisplaySalutationAction", "CallControlPageAction", "CallControlCamponAction", "SendSMSAction",
          "SerialCallAction", "ConnectionPrimaryServerAction", "ConnectionAlternateServerAction",
          "DirectoryLateralSearchAction"})
        EXPECT_FALSE(UI.Action(name).Visible) << name;
    EXPECT_TRUE(UI.Action("FontSizeLargeAction").Visible);

    Permissions.Rights["TRENV.Keldry.Option.IntContacts"] = {false, false, true, false};
    Permissions.Rights["TRENV.Keldry.Option.Emergency"] = {false, false, true, false};
    Permissions.Rights["TRENV.Keldry.Option.BM"] = {false, false, true, false};
    // Logging in is enough to bring the actions up to date: they change here without
    // SetupActionVisibility being called by the test.
    LogIn();
    for (const char* name : {"ViewDisplaySalutationAction", "CallControlPageAction", "SendSMSAction",
                             "DirectoryLateralSearchAction", "EmergencyAction"})
        EXPECT_TRUE(UI.Action(name).Visible) << name;
    // Names are matched by sound only in the directory database.
    EXPECT_FALSE(UI.Action("UsePhoneticsAction").Visible);
    EXPECT_TRUE(UI.Action("EmergencyAction").Enabled);
    EXPECT_EQ(UI.Action("EmergencyAction").ShortCut, "Ctrl+E");
    EXPECT_TRUE(UI.Action("OperatorUnavailableAction").Visible);
    EXPECT_TRUE(UI.Action("OperatorUnavailableAction").Enabled);
    EXPECT_FALSE(UI.Action("INTToggleContactsAction").Visible);
    // Logging in isn't the only condition for this action, which stays hidden although the
    // operator now has several rights.
    EXPECT_FALSE(UI.Action("ConnectionPrimaryServerAction").Visible);

    // The download type is the only thing changed before the actions are set up again, so it
    // accounts for both of them appearing.
    Env->SetContactDownloadType("DIRECT");
    Env->SetupActionVisibility();
    EXPECT_TRUE(UI.Action("INTToggleContactsAction").Visible);
    EXPECT_TRUE(UI.Action("UsePhoneticsAction").Visible);
}

// Hiding the action and disabling it are separate: the button disappears for a VIOC role, but the
// action stays enabled and its shortcuts go on working.
TEST_F(SetupActionVisibility, AVIOCRoleHidesEmergencyButKeepsItsShortCuts) {
    Permissions.Rights["TRENV.Keldry.Option.Emergency"] = {false, false, true, false};
    LogIn();
    Env->AssignRole(RoleXML("VIOC=\"True\"", QString()));
    EXPECT_FALSE(UI.Action("EmergencyAction").Visible);
    EXPECT_TRUE(UI.Action("EmergencyAction").Enabled);
    EXPECT_TRUE(UI.EmergencyShortcutsExist);
    EXPECT_TRUE(UI.EmergencyShortcutsEnabled);
    // Withdrawing the right is what switches the shortcuts off, once the permissions have been
    // read again.
    Permissions.Rights.clear();
    Env->SetupPermissions();
    EXPECT_FALSE(UI.EmergencyShortcutsEnabled);
}

TEST_F(SetupActionVisibility, ToolbarsThatCannotBeClosedStayShown) {
    Permissions.Rights["TRENV.Keldry.Option.BM"] = {false, false, true, false};
    LogIn();
    // The toolbars are offered by the first entry and locked by the 2 in the second.
    Env->AssignRole(RoleXML("", Permission("Availability", Feature("ToolBars", 0)) +
                                    Permission("Disable", Feature("ToolBars", 2))));
    EXPECT_TRUE(UI.Action("ViewQueuesToolbarAction").Visible);
    // Visible, checked and disabled together: the operator sees that the toolbar is on and has no
    // way to turn it off.
    EXPECT_FALSE(UI.Action("ViewQueuesToolbarAction").Enabled);
    EXPECT_TRUE(UI.Action("ViewQueuesToolbarAction").Checked);
    // The toolbar itself is shown as well, so the check mark and the screen agree.
    EXPECT_TRUE(UI.Components["QueuesToolBar"].Visible);
    EXPECT_TRUE(UI.Action("ViewCallControlToolbarAction").Checked);
    EXPECT_FALSE(UI.Action("ViewCallControlToolbarAction").Enabled);
    EXPECT_FALSE(UI.Action("ViewDirectoryToolbarAction").Enabled);
}

// The speed dial shows when the role offers it and the active layout shows it, or when the operator could
// not close it anyway (a VIOC role, or a role that does not let the panel be closed).
TEST_F(LocalEnvironment, IsSpeedDialShownFollowsTheLayoutUnlessThePanelCannotBeClosed) {
    // Owned by the test; the layout list is only given a pointer to it.
    auto layout = std::make_unique<TDBUserPreferences::TXMLLayout>();
    layout->BeginUpdate(); // the panel flags below are the test's, not changes to save
    const struct {
        const char* Name;
        const char* Attributes;
        int Available; // -1: not offered
        int Closable;  // ReadOnly of the Disable entry: 2 cannot be closed
        bool ActiveLayout, PanelShown, Shown;
    } cases[] = {
        {"closable, shown", "", 0, 0, true, true, true},
        {"closable, hidden", "", 0, 0, true, false, false},
        {"closable, no active layout", "", 0, 0, false, true, false},
        {"not closable, hidden", "", 0, 2, true, false, true},
        {"VIOC, hidden", "VIOC=\"True\"", 0, 0, true, false, true},
        {"not offered", "", -1, 0, true, true, false},
    };
    LogIn();
    // Rows differ in few columns, so the reason for a result can be read off. A hidden panel stays
    // hidden when it is closable, and counts as shown when ReadOnly is 2 or the role is VIOC. A
    // panel the role doesn't offer isn't shown even if the layout shows it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A negative value leaves the Availability permission empty, which is how a role withholds
        // the feature without mentioning it.
        const QString available = c.Available < 0 ? QString() : Feature("SpeedDial", c.Available);
        Env->AssignRole(RoleXML(c.Attributes, Permission("Availability", available) +
                                                  Permission("Disable", Feature("SpeedDial", c.Closable))));
        G_DBUserPreferences->LayoutList->ActiveLayout = c.ActiveLayout ? layout.get() : nullptr;
        layout->SpeedDialArea->SetVisible(c.PanelShown);
        EXPECT_EQ(Env->IsSpeedDialShown(), c.Shown);
    }
    // Takes the pointer back before the list is destroyed and before the layout goes out of scope
    // at the end of the test.
    G_DBUserPreferences->LayoutList->ActiveLayout = nullptr;
    // Without a layout list nothing is shown.
    G_DBUserPreferences->LayoutList.reset();
    EXPECT_FALSE(Env->IsSpeedDialShown());
}

// The administrator message, made by its factory, lives exactly as long as the environment.
class FakeAdministratorMessage : public IAdministratorMessage {
public:
    explicit FakeAdministratorMessage(QStringList& log) : FLog(log) { FLog << "made"; }
    ~FakeAdministratorMessage() override { FLog << "freed"; }
    // The remaining members do nothing and are there only because the interface demands them; the
    // test watches construction and destruction.
    void AddText(int32_t, const QString&, const QString&) override {}
    QString GetText() const override { return QString(); }
    QString GetBeforeLoginText() const override { return QString(); }
    void RequestText() override {}
    void Clear() override {}

private:
    // A reference to the test's own list, which has to outlive this object because the destructor
    // still writes to it.
    QStringList& FLog;
};

TEST_F(LocalEnvironment, OwnedObjectsLiveAsLongAsTheEnvironment) {
    // The fixture's environment was made without factories: the slots of other classes stay empty, the
    // environment's own objects exist.
    EXPECT_FALSE(Env->Extension);
    EXPECT_FALSE(Env->ServerConnections);
    EXPECT_FALSE(Env->SSOConnection);
    EXPECT_FALSE(Env->AdministratorMessage);
    // Asserted because the lines below look inside these objects, which would crash on an empty
    // pointer.
    ASSERT_TRUE(Env->LoginHistory);
    ASSERT_TRUE(Env->SecureDatabaseDetails);
    ASSERT_TRUE(Env->SecureDatabaseDetails->Credentials);
    EXPECT_EQ(Env->MediaPhrases->GetCount(), 0);
    EXPECT_EQ(Env->CTIServerInfo->Port, -1);

    QStringList log;
    TLocalEnvironment* madeFor = nullptr;
    {
        // The factory exists only inside this block, which covers the building of the new
        // environment. The message it made lives on after the factory is gone.
        FakeAdministratorMessageFactory factory;
        factory.MakeAdministratorMessage = [&](TLocalEnvironment& env) {
            madeFor = &env;
            return std::make_unique<FakeAdministratorMessage>(log);
        };
        // Emptied first because assigning alone would build the new environment while the old one
        // still exists, and the environment registers itself globally.
        Env.reset();
        Env = std::make_unique<TLocalEnvironment>();
    }
    EXPECT_EQ(madeFor, Env.get());
    EXPECT_EQ(log, QStringList{"made"});
    // Done here and not left to TearDown: the message writes "freed" into the local log, which no
    // longer exists once the test body has ended.
    Env.reset();
    EXPECT_EQ(log, (QStringList{"made", "freed"}));
}

// Resetting the extension also forgets the agent's media phrases and skills, freeing them.
TEST_F(LocalEnvironment, ResetExtensionEmptiesMediaPhrasesAndAgentSkills) {
    QStringList order;
    // Records how many phrases and skills are left at the moment the calls side is reset. The
    // result "extension 2 1" shows that this happens once and before the two lists are emptied.
    EnvCalls.ResetExtension = [&] {
        order << QString("extension %1 %2")
                     .arg(Env->MediaPhrases->GetCount())
                     .arg(Env->AgentSkills->GetCount());
    };
    for (const char* key : {"P2", "P1"}) {
        // Created without a matching delete because the list takes ownership, which the
        // OwnsObjects checks below confirm. Emptying the list frees the phrases, and the same goes
        // for the skill.
        auto* phrase = new TICDMediaPhrase;
        phrase->PhraseRef = key;
        Env->MediaPhrases->Add(key, phrase);
    }
    auto* skill = new TICDAgentSkillDetails;
    skill->SkillRef = "S1";
    Env->AgentSkills->Add("S1", skill);
    EXPECT_TRUE(Env->MediaPhrases->OwnsObjects());
    EXPECT_TRUE(Env->AgentSkills->OwnsObjects());
    Env->ResetExtension();
    EXPECT_EQ(order, QStringList{"extension 2 1"});
    EXPECT_EQ(Env->MediaPhrases->GetCount(), 0);
    EXPECT_EQ(Env->AgentSkills->GetCount(), 0);
}

} // namespace
} // namespace sessiontest
