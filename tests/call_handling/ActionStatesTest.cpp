// The call-control action states worked out from the selection, the operator's calls and the focus.

#include "call_handling/ActionStates.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

constexpr int32_t kAlerting = 1, kConnected = 2, kHeld = 3, kDialing = 14, kFailed = 12;

const QStringList kCallControl = {"CallControlAnswerAction",
                                  "CallControlClearAction",
                                  "CallControlHoldAction",
                                  "CallControlTransferAction",
                                  "CallControlToggleAction",
                                  "CallControlParkAction",
                                  "CallControlConferenceAction",
                                  "MuteAction",
                                  "CallControlReEstablishAction",
                                  "CallControlRecordAction",
                                  "JoinCallsAction",
                                  "ActiveCallsHoldAnswerAction"};

TToolButtonFacts Base() {
    TToolButtonFacts f;
    f.LoggedIn = true;
    for (const char* name :
         {"CallControlPageAction", "CallControlParkAction", "CallControlParkWithNotesAction",
          "CallControlHoldWithNotesAction", "CallControlCamponAction", "SerialCallAction"})
        f.Visible.insert(name);
    f.CanRecordCalls = true;
    return f;
}

TToolButtonFacts OneCall(int32_t status, int32_t callType = 1) {
    TToolButtonFacts f = Base();
    f.CallSelected = true;
    f.CurrentCallRows = 1;
    f.ExtensionCalls = 1;
    f.Status = status;
    f.CallType = callType;
    return f;
}

struct Case {
    const char* name;
    TToolButtonFacts facts;
    QStringList enabled; // of the call-control actions above, exactly these
};

TEST(ToolButtonStates, CallControlByCallAndContext) {
    TToolButtonFacts alerting = OneCall(kAlerting);
    TToolButtonFacts alertingWithTalk = alerting;
    alertingWithTalk.ExtensionCalls = 2;
    alertingWithTalk.OtherCallActive = true;
    alertingWithTalk.CallToHoldOnAnswer = true;
    TToolButtonFacts outbound = OneCall(kAlerting, 2);

    TToolButtonFacts talking = OneCall(kConnected);
    talking.Standalone = true;
    TToolButtonFacts consulting = OneCall(kConnected);
    consulting.HasLink = true;
    consulting.LinkStatus = kHeld;
    consulting.ExtensionCalls = 2;
    TToolButtonFacts conferencing = consulting;
    conferencing.ConferenceCall = true;
    conferencing.CanJoinConference = true;

    TToolButtonFacts heldAlone = OneCall(kHeld);
    heldAlone.HeldByOperator = true;
    heldAlone.Standalone = true;
    TToolButtonFacts heldWithTalk = heldAlone;
    heldWithTalk.OtherCallActive = true;
    heldWithTalk.ExtensionCalls = 2;
    heldWithTalk.CurrentCallRows = 2;
    TToolButtonFacts heldController = heldWithTalk;
    heldController.ConferenceController = true;
    heldController.Standalone = false;

    TToolButtonFacts dialing = OneCall(kDialing, 2);
    TToolButtonFacts failed = OneCall(kFailed, 2);

    TToolButtonFacts noSelection = Base();
    noSelection.CurrentCallRows = 1;
    TToolButtonFacts focusOnHeldList = talking;
    focusOnHeldList.FocusOnCallProgressWithSelection = true;

    const std::vector<Case> cases = {
        {"inbound alerting alone", alerting, {"CallControlAnswerAction"}},
        {"inbound alerting beside a talking call", alertingWithTalk, {"ActiveCallsHoldAnswerAction"}},
        {"outbound alerting", outbound, {"CallControlClearAction"}},
        {"talking alone",
         talking,
         {"CallControlClearAction", "CallControlHoldAction", "CallControlParkAction", "MuteAction",
          "CallControlRecordAction"}},
        {"talking with the held partner",
         consulting,
         {"CallControlClearAction", "CallControlTransferAction", "CallControlToggleAction",
          "CallControlParkAction", "MuteAction", "JoinCallsAction"}},
        {"talking in a conference pair",
         conferencing,
         {"CallControlClearAction", "CallControlConferenceAction", "CallControlParkAction", "MuteAction",
          "JoinCallsAction"}},
        {"held alone",
         heldAlone,
         {"CallControlAnswerAction", "CallControlHoldAction", "CallControlParkAction", "MuteAction"}},
        {"held beside a talking call", heldWithTalk, {"CallControlHoldAction", "JoinCallsAction"}},
        {"held conference controller",
         heldController,
         {"CallControlAnswerAction", "JoinCallsAction", "MuteAction"}},
        {"dialling", dialing, {"CallControlClearAction"}},
        {"failed", failed, {"CallControlClearAction"}},
        {"nothing selected", noSelection, {}},
        {"focus on the held list", focusOnHeldList, {}},
    };
    for (const Case& c : cases) {
        const TActionStates states = GP_ComputeToolButtonStates(c.facts);
        QStringList enabled;
        for (const QString& name : kCallControl)
            if (states.Enabled(name)) enabled << name;
        QStringList expected = c.enabled;
        expected.sort();
        enabled.sort();
        EXPECT_EQ(enabled, expected) << c.name;
    }
}

TEST(ToolButtonStates, MuteFollowsHoldByTheOperator) {
    TToolButtonFacts controller = OneCall(kHeld);
    controller.HeldByOperator = true;
    controller.ConferenceController = true;
    controller.OtherCallActive = true;
    const TActionStates held = GP_ComputeToolButtonStates(controller);
    EXPECT_TRUE(held.Actions.at("MuteAction").Checked.value_or(false));
    EXPECT_EQ(held.Actions.at("MuteAction").Caption, "Un-Mute");

    const TActionStates talking = GP_ComputeToolButtonStates(OneCall(kConnected));
    EXPECT_TRUE(talking.Enabled("MuteAction"));
    EXPECT_FALSE(talking.Actions.at("MuteAction").Checked.value_or(true));
    EXPECT_EQ(talking.Actions.at("MuteAction").Caption, "Mute");
}

TEST(ToolButtonStates, ParkNeedsOneCallAndAFreeDevice) {
    TToolButtonFacts internal = OneCall(kConnected);
    internal.HasContact = true;
    internal.ContactInternal = true;
    TActionStates states = GP_ComputeToolButtonStates(internal);
    EXPECT_TRUE(states.Enabled("CallControlParkAction"));
    EXPECT_TRUE(states.Enabled("PersonalCallParkAction"));
    EXPECT_TRUE(states.Enabled("CallControlPersonalParkWithNotesAction"));

    TToolButtonFacts external = internal;
    external.ContactInternal = false;
    EXPECT_FALSE(GP_ComputeToolButtonStates(external).Enabled("PersonalCallParkAction"));

    TToolButtonFacts occupied = internal;
    occupied.FocusOnOccupiedParkDevice = true;
    states = GP_ComputeToolButtonStates(occupied);
    EXPECT_FALSE(states.Enabled("CallControlParkAction"));
    EXPECT_FALSE(states.Enabled("CallControlParkWithNotesAction"));

    TToolButtonFacts two = internal;
    two.CurrentCallRows = 2;
    states = GP_ComputeToolButtonStates(two);
    EXPECT_FALSE(states.Enabled("CallControlParkAction"));
    EXPECT_FALSE(states.Enabled("PersonalCallParkAction"));
}

TEST(ToolButtonStates, ReEstablishNeedsAValidTarget) {
    TToolButtonFacts recall = OneCall(kConnected);
    recall.Recall = true;
    recall.HasInstigationData = true;
    EXPECT_TRUE(GP_ComputeToolButtonStates(recall).Enabled("CallControlReEstablishAction"));
    TToolButtonFacts invalid = recall;
    invalid.RevertStatus = "Invalid Destination (2100)";
    EXPECT_FALSE(GP_ComputeToolButtonStates(invalid).Enabled("CallControlReEstablishAction"));
    TToolButtonFacts noInstigation = recall;
    noInstigation.HasInstigationData = false;
    EXPECT_FALSE(GP_ComputeToolButtonStates(noInstigation).Enabled("CallControlReEstablishAction"));
}

TEST(ToolButtonStates, DataItemOffersOnlyClearReEstablishAndPage) {
    TToolButtonFacts data = OneCall(kConnected);
    data.DataItem = true;
    data.Standalone = true;
    const TActionStates states = GP_ComputeToolButtonStates(data);
    QStringList enabled;
    for (const auto& [name, state] : states.Actions)
        if (state.Enabled) enabled << name;
    EXPECT_EQ(enabled, QStringList({"CallControlClearAction", "CallControlPageAction",
                                    "CallControlReEstablishAction"}));
}

TEST(ToolButtonStates, RecordingIndicator) {
    TToolButtonFacts recorded = OneCall(kConnected);
    recorded.Recording = true;
    TActionStates states = GP_ComputeToolButtonStates(recorded);
    EXPECT_FALSE(states.Enabled("CallControlRecordAction"));
    EXPECT_EQ(states.Indicator, riStart);

    states = GP_ComputeToolButtonStates(OneCall(kConnected));
    EXPECT_TRUE(states.Enabled("CallControlRecordAction"));
    EXPECT_EQ(states.Indicator, riStop);

    TToolButtonFacts noRight = OneCall(kConnected);
    noRight.CanRecordCalls = false;
    EXPECT_FALSE(GP_ComputeToolButtonStates(noRight).Enabled("CallControlRecordAction"));
    EXPECT_EQ(GP_ComputeToolButtonStates(Base()).Indicator, riStop) << "no call stops the flashing";
}

TEST(ToolButtonStates, PageWithoutACall) {
    TToolButtonFacts idle = Base();
    EXPECT_TRUE(GP_ComputeToolButtonStates(idle).Enabled("CallControlPageAction"));
    idle.LoggedIn = false;
    EXPECT_FALSE(GP_ComputeToolButtonStates(idle).Enabled("CallControlPageAction"));
    TToolButtonFacts hidden = Base();
    hidden.Visible.remove("CallControlPageAction");
    EXPECT_FALSE(GP_ComputeToolButtonStates(hidden).Enabled("CallControlPageAction"));
}

} // namespace
