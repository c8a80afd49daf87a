// The dial plan and emergency requests against the simulated CT server, the queues offered for emergency
// routing, and the names of roles and operators.

#include "CallRequestsTestSupport.h"
#include "RuntimeTestSupport.h"
#include "support/RuntimeEventQueue.h"
#include "support/TraceLogCapture.h"

#include "call_handling/CallHandlingLink.h"
#include "call_handling/SessionUtilities.h"
#include "ct_client/AgentQueueRecords.h"
#include "ct_client/DirectoryRequestRecords.h"
#include "ct_client/StateEventRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/AgentEvents.h"
#include "session/calls/QueuesList.h"
#include "session/connection/ServerSupervision.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "settings/DBUserPreferences.h"

namespace sessiontest {
namespace {

// Tests session helpers at three levels: a clock change applied to a thread's event queue,
// requests made to the simulated CT server, and lookups over lists and roles. The server tests log
// in, call a helper that returns once the answer has come or the wait has timed out, and then
// check the shared state it leaves and the records the server received, selected by these message
// numbers. Some helpers read their lists from G_ globals, so the tests point these at local
// objects and set them back to null before those objects go.
constexpr uint16_t kDialPlanInbound = 642;
constexpr uint16_t kDialPlanOutbound = 643;
constexpr uint16_t kQueueEmergency = 606;

// The runtime events thread's queue on a manual clock, with the trace log open.
class ClockChange : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        Thread = GP_CreateRuntimeEventsThread(false);
        FLog.Open(FProfile.Root());
    }
    void TearDown() override {
        FLog.Close();
        RuntimeTest::TearDown();
    }
    // Copies type and due time out of the queue, so a list taken before the shift stays as it was.
    // Comparing two lists also compares the order.
    std::vector<std::pair<TRuntimeEventType, int64_t>> Queued() {
        return testsupport::QueuedEvents(Thread->Events(), [](const TRuntimeEventItem& item) {
            return std::make_pair(item.EventType, item.RunAt());
        });
    }

    std::shared_ptr<TRuntimeEventsThread> Thread;
    // Declared before FLog because members are destroyed in reverse order: the profile whose root
    // the log is opened on must outlive it.
    testsupport::SandboxedProfile FProfile;
    testsupport::TraceLogCapture FLog;
};

// The clock set back an hour: every queued event is due an hour earlier by the clock, in the same order,
// and the shift is logged between its start and end lines.
TEST_F(ClockChange, SettingTheClockBackAnHourMovesEveryQueuedEventWithIt) {
    // Added out of due order on purpose. The event due after 1000 ms must come to the front, and
    // the two due after 3000 ms show that a tie keeps its order through the shift.
    Thread->AddOfflineEvent(nullptr, retQueueDetails, 3000);
    Thread->AddOfflineEvent(nullptr, retContactDetails, 1000);
    Thread->AddOfflineEvent(nullptr, retDirGroup, 3000);
    Thread->AddOfflineEvent(nullptr, retDelayedLayoutUpdate, 20000);
    const auto before = Queued();
    ASSERT_EQ(before.size(), 4u);

    // The clock is moved first and the function is then told the same difference; the two values
    // must agree or the due times no longer match the clock.
    Clock.SetLocalNow(Clock.LocalNow().addSecs(-3600));
    GP_ProcessThreadTimeChange("TRuntimeEventsThread", Thread->Events(), -3600);

    auto expected = before;
    // The shift is given in seconds but due times are in milliseconds, so an hour is 3600 * 1000 =
    // 3,600,000.
    for (auto& [kind, runAt] : expected)
        runAt -= 3600 * 1000;
    EXPECT_EQ(Queued(), expected);
    // Now() already reads the changed clock, so the event still has its full 1000 ms to go.
    EXPECT_EQ(Queued().front(), std::make_pair(retContactDetails, Now() + 1000))
        << "due as before by the clock";

    // Six lines are the start line, one for each of the four events, and the end line.
    QStringList lines = FLog.Lines().filter("\"DLS\"");
    ASSERT_EQ(lines.size(), 6) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.front(), "\"DLS\",\"Start\",\"TRuntimeEventsThread\",\"GP_ProcessThreadTimeChange\","
                             "\"Items to change:4\",\"Time change seconds:-3600\"");
    EXPECT_EQ(lines.back(), "\"DLS\",\"End\",\"TRuntimeEventsThread\",\"GP_ProcessThreadTimeChange\"");
    // The event added with 20000 ms was due at 09:00:20 and moves to 08:00:20.
    EXPECT_TRUE(lines.contains("\"DLS\",\"TRuntimeEventsThread\",\"GP_ProcessThreadTimeChange\","
                               "\"EventType:retDelayedLayoutUpdate\",\"OldRunTime:05/01/26 09:00:20.000\","
                               "\"NewRunTime:05/01/26 08:00:20.000\""))
        << lines.join('\n').toStdString();
}

TEST_F(CallRequestsFlow, TheDialPlanAnswerIsWaitedFor) {
    StartLoggedIn();
    // A skip inside StartLoggedIn ends that function alone, so the test has to return by itself.
    if (IsSkipped()) return;
    GP_ProcessDialPlan("0123", "", true);
    // Zero means that no request is pending: the answer has been taken by the time the call
    // returns, and GP_DialPlan() can be read at once.
    EXPECT_EQ(G_InvokeIDs->ProcessDialPlan, 0);
    EXPECT_EQ(GP_DialPlan().OriginalNumber, "0123");
    EXPECT_EQ(GP_DialPlan().ModifiedNumber, "900123");
    EXPECT_TRUE(
        Traced("\"GP_ProcessDialPlan\",\"ProcessDialPlan(Device: 0123\",\"Dial Plan: \",\"Inbound: Yes)\""));

    // The last argument picks the message: true sends the inbound one, false the outbound one.
    // This number comes back unchanged, while "0123" above came back with "90" in front.
    GP_ProcessDialPlan("2001", "DP1", false);
    EXPECT_EQ(GP_DialPlan().ModifiedNumber, "2001");
    const auto outbound = Received<TDialPlanRecord>(kDialPlanOutbound);
    ASSERT_EQ(outbound.size(), 1u);
    EXPECT_EQ(outbound[0].OriginalNumber, "2001");
    EXPECT_EQ(outbound[0].DialPlanReference, "DP1");
    EXPECT_EQ(Received<TDialPlanRecord>(kDialPlanInbound).size(), 1u);
}

// A dial plan that is never answered ends on time-out without a message; the answer of an earlier number
// is not taken for this one, and the next request is not refused.
TEST_F(CallRequestsFlow, AnUnansweredDialPlanLeavesNoOldAnswer) {
    // The silence covers the first request; the second one of the same kind, further down, is
    // answered.
    StartLoggedIn({Fault(kDialPlanInbound, "silence", true)});
    if (IsSkipped()) return;
    // This is the shared record the helper fills, not a copy. It is seeded with another number's
    // answer so that a leftover "Y" would show after the time-out.
    TICDProcessDialPlan& plan = GP_DialPlan();
    plan.OriginalNumber = "0999";
    plan.InternalFlag = "Y";
    // The wait is given the test's clock here; the calls that expect an answer leave that argument
    // out.
    GP_ProcessDialPlan("0123", "", true, &Clock);
    EXPECT_EQ(plan.InternalFlag, "");
    EXPECT_EQ(plan.OriginalNumber, "");
    EXPECT_EQ(G_InvokeIDs->ProcessDialPlan, 0);
    EXPECT_FALSE(UI.Calls().join('\n').contains("MessageDialog"));

    // Goes through because the time-out set the pending id back to 0.
    GP_ProcessDialPlan("0123", "", true);
    EXPECT_EQ(plan.ModifiedNumber, "900123");
}

// Whether a transfer goes direct is the dial plan's internal flag for the number, asked inbound without a
// dial plan of the operator's own.
TEST_F(CallRequestsFlow, ADirectTransferAsksTheDialPlanWhetherTheNumberIsInternal) {
    // "2001" is flagged internal and "0777" external; "5555", asked below, has no entry.
    Scenario["dialPlan"] = QJsonObject{{"2001", QJsonObject{{"internal", "Y"}}},
                                       {"0777", QJsonObject{{"modified", "90777"}, {"internal", "N"}}}};
    StartLoggedIn();
    if (IsSkipped()) return;
    TCallHandlingPreferenceServices services;
    // The mode decides which flag makes a transfer direct: under dtmInternal "Y" does and "N" does
    // not, and under dtmExternal the "N" of "0777" does.
    G_DBUserPreferences->SetDirectTransfer(dtmInternal);
    EXPECT_TRUE(G_DBUserPreferences->IsDirectTransfer("2001"));
    EXPECT_FALSE(G_DBUserPreferences->IsDirectTransfer("0777"));
    G_DBUserPreferences->SetDirectTransfer(dtmExternal);
    EXPECT_TRUE(G_DBUserPreferences->IsDirectTransfer("0777"));
    // A missing flag is not taken as "N", so the number does not count as external.
    EXPECT_FALSE(G_DBUserPreferences->IsDirectTransfer("5555")); // no flag in the answer
    const auto asked = Received<TDialPlanRecord>(kDialPlanInbound);
    // Four questions make four requests: "0777" is asked again after the mode changes, not
    // answered from the earlier reply.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].DialPlanReference, "");
    EXPECT_EQ(Received<TDialPlanRecord>(kDialPlanOutbound).size(), 0u);
    EXPECT_EQ(services.ClientReference(), Agent().ClientReference());
}

// The emergency switch waits for the server; silence ends the wait and frees the request's slot.
TEST_F(CallRequestsFlow, TheEmergencySwitchWaitsForTheServer) {
    StartLoggedIn({Fault(kQueueEmergency, "silence", true)});
    if (IsSkipped()) return;
    // Returns true although the server stayed silent, so true does not mean that the switch was
    // confirmed.
    EXPECT_TRUE(GP_SetQueueEmergencyMode("Q1", true, &Clock));
    EXPECT_EQ(G_InvokeIDs->QueueEmergencyStatus, 0);
    EXPECT_TRUE(Traced("\"GP_SetQueueEmergencyMode\",\"Timed out waiting for the reply\""));

    // The time-out above must have cleared the pending id for this request to be sent; the two
    // records below show that it was.
    EXPECT_TRUE(GP_SetQueueEmergencyMode("Q2", false));
    EXPECT_EQ(G_InvokeIDs->QueueEmergencyStatus, 0);
    const auto sent = Received<TQueueStatusRecord>(kQueueEmergency);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].QueueReference, "Q1");
    EXPECT_EQ(sent[0].State, 1);
    EXPECT_EQ(sent[1].QueueReference, "Q2");
    EXPECT_EQ(sent[1].State, 0);
    EXPECT_TRUE(Traced("\"GP_SetQueueEmergencyMode\",\"ICDSetQueueEmergencyStatus(Q1,Yes)\""));
}

// A queue location as the downloads leave it: its status and its overflows (type, destination type,
// destination).
struct LocationCase {
    QString Reference;
    int32_t Kind; // of the operator's queue; 0: not one of the operator's queues
    int32_t Status;
    std::vector<std::tuple<int32_t, int32_t, QString>> Overflows;
    char Expected; // 'a' available, 'e' in emergency, '-' neither
};

// To be offered, a location must belong to one of the operator's queues of a suitable kind and
// have an overflow of type 4 with destination type 2 and a destination that is not blank. Status 1
// then makes it available and 3 puts it in emergency; 0 and 2 leave it out. LATER_OVERFLOW matches
// on its second overflow, so the search must not stop at the first.
TEST(EmergencyQueues, OnlyConsoleQueuesWithAnEmergencyDestinationAreOffered) {
    const std::vector<LocationCase> cases{
        {"IN_SERVICE", ICDQT_CONSOLE, 1, {{4, 2, "5000"}}, 'a'},
        {"FORCED", ICDQT_CONDQ, 3, {{4, 2, "5000"}}, 'e'},
        {"OUT_OF_HOURS", ICDQT_CONSOLE, 2, {{4, 2, "5000"}}, '-'},
        {"OUT_OF_SERVICE", ICDQT_CONSOLE, 0, {{4, 2, "5000"}}, '-'},
        {"NOT_MINE", 0, 1, {{4, 2, "5000"}}, '-'},
        {"SERVICE_QUEUE", ICDQT_SERVICE, 1, {{4, 2, "5000"}}, '-'},
        {"NO_DESTINATION_TYPE", ICDQT_CONSOLE, 1, {{4, 1, "5000"}}, '-'},
        {"BLANK_DESTINATION", ICDQT_CONSOLE, 1, {{4, 2, "  "}}, '-'},
        {"NO_EMERGENCY_OVERFLOW", ICDQT_CONSOLE, 1, {{3, 2, "5000"}}, '-'},
        {"LATER_OVERFLOW", ICDQT_CONSOLE, 1, {{3, 1, ""}, {4, 2, "5001"}}, 'a'},
    };
    TQueuesList queues(nullptr);
    TQueueLocationSearchList locations;
    G_QueuesList = &queues;
    G_QueueLocationList = &locations;
    for (const LocationCase& c : cases) {
        // Kind 0 keeps the queue off the operator's list while its location is still added, which
        // is what NOT_MINE tests.
        if (c.Kind) queues.AddQueue(c.Reference, c.Reference, c.Kind, {}, {}, {});
        auto* location = new TICDQueue;
        location->Reference = c.Reference;
        location->Name = "Name of " + c.Reference;
        location->Mode = c.Status;
        // Gives each overflow of a location its own reference, 1 then 2 for LATER_OVERFLOW, so
        // that the second does not replace the first.
        int key = 0;
        for (const auto& [type, destinationType, destination] : c.Overflows) {
            auto overflow = std::make_unique<TICDQueueOverflowDetails>();
            overflow->OverflowRef = QString::number(++key);
            overflow->Field2 = type;
            overflow->Field4 = destinationType;
            overflow->Field5 = destination;
            location->Overflows.AddOrReplace(std::move(overflow));
        }
        locations.AddEntry(location);
    }
    // The result holds pointers to the locations, not copies, so it must be read while they still
    // exist.
    const TEmergencyQueues offered = GP_GetQueuesForEmergency();
    // Reset before the checks, so that the globals do not outlast the local lists they point to.
    G_QueuesList = nullptr;
    G_QueueLocationList = nullptr;

    // Checks that each name belongs to its location, then returns sorted references, so the order
    // in which queues are offered is not tested.
    auto names = [](const std::vector<std::pair<QString, TICDQueue*>>& list) {
        QStringList found;
        for (const auto& [name, location] : list) {
            EXPECT_EQ(name, "Name of " + location->Reference);
            found << location->Reference;
        }
        found.sort();
        return found;
    };
    QStringList available, emergency;
    for (const LocationCase& c : cases) {
        if (c.Expected == 'a') available << c.Reference;
        if (c.Expected == 'e') emergency << c.Reference;
    }
    // The emergency list holds the single FORCED entry and needs no sorting; a second 'e' case
    // would.
    available.sort();
    EXPECT_EQ(names(offered.Available), available);
    EXPECT_EQ(names(offered.InEmergency), emergency);
}

// A known role id gives its name, an empty id gives "NOT ASSIGNED!", and an unknown id comes back
// as it is. The match is case-sensitive: the Standard id in lower case counts as unknown.
TEST(SessionNames, RolesAndOperatorsAreNamed) {
    const std::vector<std::pair<QString, QString>> roles{
        {"03A738DC-A765-4F0D-832E-5218CC78F71F", "Standard"},
        {"AFA44EA5-9B53-4E32-B3CD-2B3E73D8EA84", "Full"},
        {"DCEC1463-2AC7-4754-B344-5FFCAA3E3031", "Team"},
        {"B77F83FB-13CB-4A2B-BC33-6E5AB047E903", "Light"},
        {"F89C37B7-692B-4435-B530-B35C85A08279", "VIOC"},
        {"", "NOT ASSIGNED!"},
        {"11111111-2222", "11111111-2222"},
        {"03a738dc-a765-4f0d-832e-5218cc78f71f", "03a738dc-a765-4f0d-832e-5218cc78f71f"},
    };
    for (const auto& [id, name] : roles)
        EXPECT_EQ(GP_GetRoleName(id), name) << id.toStdString();

    TColleagueList colleagues;
    auto* colleague = new TColleague;
    colleague->AgentRef = "AG7";
    colleague->Name = "Robin";
    colleagues.Add("AG7", colleague);
    EXPECT_EQ(GP_GetOperatorNameByID("AG7"), ""); // no list yet
    // Points the global at a local list, hence the reset to null before the test ends. An empty
    // name is the answer for a missing list, an unknown reference and a null operator alike.
    G_ColleagueList = &colleagues;
    EXPECT_EQ(GP_GetOperatorNameByID("AG7"), "Robin");
    EXPECT_EQ(GP_GetOperatorNameByID("AG8"), "");
    G_ColleagueList = nullptr;
    EXPECT_EQ(GP_GetOperatorName(nullptr), "");
}

class RoleLog : public SessionCoreTest {};

// After a role loads, its permitted items of each list are written to the trace log, and only those.
TEST_F(RoleLog, ThePermittedItemsOfEachListAreLogged) {
    Env->Role = std::make_unique<TRoleType>();
    Env->Role->Availability = std::make_unique<TRolePermission>("Availability");
    Env->Role->Disable = std::make_unique<TRolePermission>("Disable");
    // Leaves one permission list null: logging must pass over it and still reach the others.
    Env->Role->Undock.reset();
    Env->Role->Availability->Features[0].Name = "Dialpad";
    Env->Role->Availability->Features[0].Allowed = true;
    // Named but not allowed, so it must not appear in the log.
    Env->Role->Availability->Features[1].Name = "Parking";
    Env->Role->Disable->Features[2].Name = "Queues";
    Env->Role->Disable->Features[2].Allowed = true;
    TCallHandlingLink().LogRolePermissions();
    // Other trace lines are filtered out by the prefix; the comparison also fixes the order,
    // Availability before Disable.
    QStringList roleLines;
    for (const QString& line : TraceLines())
        if (line.startsWith("\"Role: ")) roleLines << line;
    EXPECT_EQ(roleLines, QStringList({"\"Role: Availability.Dialpad Permitted\"",
                                      "\"Role: Disable.Queues Permitted\""}));
}

} // namespace
} // namespace sessiontest
