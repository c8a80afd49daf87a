// The call-control action states worked out from the selection, the operator's calls and the focus.

#include "call_handling/ActionStates.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// These tests feed hand-built fact structs to the functions that decide which call-control actions
// are enabled, shown, checked or captioned, and compare the resulting tables with expected ones.
// Nearly every test starts from a small builder such as Base, OneCall or HeldInList, copies its
// result, and changes the one or few facts whose effect is under test. The facts are plain values,
// so no state passes between tests and their order does not matter. Tables from the menu functions
// can also be passed on to the tool button function, and the last tests check how two tables are
// compared.
constexpr int32_t kAlerting = 1, kConnected = 2, kHeld = 3, kDialing = 14, kFailed = 12;

// The table test below looks only at these twelve names, so an action outside the list can change
// state without failing it. Add a new call-control action here as well as to the expected lists,
// or it goes unchecked.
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

// No call is selected in these facts, yet the operator is logged in and may record. Visible holds
// the names of the actions that are shown; a test of any other action that depends on being shown
// has to insert its name first, as the page response test does.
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

// CurrentCallRows and ExtensionCalls are both 1, so the list and the extension agree on a single
// call. Standalone stays unset, and tests that need it, such as the one for a call that can be put
// on hold, set it themselves. The table below uses call type 1 for its inbound cases and 2 for its
// outbound ones.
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

// Each fact set is copied from a simpler one, so a change to an early one such as consulting or
// heldAlone also moves the cases derived from it.
TEST(ToolButtonStates, CallControlByCallAndContext) {
    TToolButtonFacts alerting = OneCall(kAlerting);
    // The second call changes which answer is offered: alone, the alerting call gives
    // CallControlAnswerAction, while beside an active call it gives ActiveCallsHoldAnswerAction
    // instead.
    TToolButtonFacts alertingWithTalk = alerting;
    alertingWithTalk.ExtensionCalls = 2;
    alertingWithTalk.OtherCallActive = true;
    alertingWithTalk.CallToHoldOnAnswer = true;
    TToolButtonFacts outbound = OneCall(kAlerting, 2);

    TToolButtonFacts talking = OneCall(kConnected);
    talking.Standalone = true;
    // With a held partner linked, hold and record go away and transfer, toggle and join come in.
    // Park stays, because the list still shows one row although the extension has two calls.
    TToolButtonFacts consulting = OneCall(kConnected);
    consulting.HasLink = true;
    consulting.LinkStatus = kHeld;
    consulting.ExtensionCalls = 2;
    // This keeps the link and held partner of the consultation. The conference facts then replace
    // transfer and toggle with CallControlConferenceAction, while join remains.
    TToolButtonFacts conferencing = consulting;
    conferencing.ConferenceCall = true;
    conferencing.CanJoinConference = true;

    TToolButtonFacts heldAlone = OneCall(kHeld);
    heldAlone.HeldByOperator = true;
    heldAlone.Standalone = true;
    // The other active call takes away answer and mute and brings join. Park goes too, now that
    // the list has two rows.
    TToolButtonFacts heldWithTalk = heldAlone;
    heldWithTalk.OtherCallActive = true;
    heldWithTalk.ExtensionCalls = 2;
    heldWithTalk.CurrentCallRows = 2;
    // Being the conference controller gives answer and mute back although another call is active.
    // Hold is lost at the same time, with Standalone turned off.
    TToolButtonFacts heldController = heldWithTalk;
    heldController.ConferenceController = true;
    heldController.Standalone = false;

    TToolButtonFacts dialing = OneCall(kDialing, 2);
    TToolButtonFacts failed = OneCall(kFailed, 2);

    TToolButtonFacts noSelection = Base();
    noSelection.CurrentCallRows = 1;
    // Only the focus differs from the talking call, which has five actions enabled; with the focus
    // on a selected entry of the other list, none of the twelve may be.
    TToolButtonFacts focusOnHeldList = talking;
    focusOnHeldList.FocusOnCallProgressWithSelection = true;

    // Each list is exact: an action enabled but not listed fails the case just as a missing one
    // does.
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
        // Enabled is false both for an action that was decided off and for one absent from the
        // table, so this loop cannot tell the two apart.
        for (const QString& name : kCallControl)
            if (states.Enabled(name)) enabled << name;
        QStringList expected = c.enabled;
        // Both lists are sorted, so the names in a case may be written in any order.
        expected.sort();
        enabled.sort();
        EXPECT_EQ(enabled, expected) << c.name;
    }
}

// View Page Response works on the call of the list in focus: the active call's reply is offered only while
// the active calls list has the focus, and then only when a reply has come.
TEST(ToolButtonStates, ThePageResponseOfTheActiveCallWhileItsListHasTheFocus) {
    // The two facts are needed together: a reply without the focus, or the focus without a reply,
    // leaves the action off.
    const struct {
        const char* name;
        bool replied;
        bool focusOnList;
        bool enabled;
    } cases[] = {
        {"a reply, the list in focus", true, true, true},
        {"a reply, the focus elsewhere", true, false, false},
        {"no reply, the list in focus", false, true, false},
    };
    for (const auto& c : cases) {
        TToolButtonFacts facts = OneCall(kConnected);
        facts.Standalone = true;
        // Base does not list this action as shown, so it is added here; otherwise the facts would
        // describe a hidden action.
        facts.Visible.insert("ViewPageResponseAction");
        facts.PageResponsePending = c.replied;
        facts.FocusOnCurrentCallList = c.focusOnList;
        EXPECT_EQ(GP_ComputeToolButtonStates(facts).Enabled("ViewPageResponseAction"), c.enabled) << c.name;
    }
}

// Mute doubles as the sign that the operator holds the call: it is then checked and captioned
// "Un-Mute", and for a connected call it is unchecked and captioned "Mute".
TEST(ToolButtonStates, MuteFollowsHoldByTheOperator) {
    TToolButtonFacts controller = OneCall(kHeld);
    controller.HeldByOperator = true;
    controller.ConferenceController = true;
    controller.OtherCallActive = true;
    const TActionStates held = GP_ComputeToolButtonStates(controller);
    // The fallback is the value that fails: false here, and true in the unchecked case below. A
    // table that leaves Checked undecided therefore fails both ways instead of passing by
    // accident.
    EXPECT_TRUE(held.Actions.at("MuteAction").Checked.value_or(false));
    EXPECT_EQ(held.Actions.at("MuteAction").Caption, "Un-Mute");

    const TActionStates talking = GP_ComputeToolButtonStates(OneCall(kConnected));
    EXPECT_TRUE(talking.Enabled("MuteAction"));
    EXPECT_FALSE(talking.Actions.at("MuteAction").Checked.value_or(true));
    EXPECT_EQ(talking.Actions.at("MuteAction").Caption, "Mute");
}

// The plain park depends on the number of calls and on the focused device; the personal park also
// needs an internal contact. Each later fact set changes one fact of the first, so a failure
// points to that fact.
TEST(ToolButtonStates, ParkNeedsOneCallAndAFreeDevice) {
    TToolButtonFacts internal = OneCall(kConnected);
    internal.HasContact = true;
    internal.ContactInternal = true;
    TActionStates states = GP_ComputeToolButtonStates(internal);
    EXPECT_TRUE(states.Enabled("CallControlParkAction"));
    EXPECT_TRUE(states.Enabled("PersonalCallParkAction"));
    EXPECT_TRUE(states.Enabled("CallControlPersonalParkWithNotesAction"));

    TToolButtonFacts external = internal;
    // The contact is still there and only its being internal is withdrawn, which is enough to turn
    // the personal park off.
    external.ContactInternal = false;
    EXPECT_FALSE(GP_ComputeToolButtonStates(external).Enabled("PersonalCallParkAction"));

    TToolButtonFacts occupied = internal;
    // An occupied device in focus blocks the park with notes as well as the plain one.
    occupied.FocusOnOccupiedParkDevice = true;
    states = GP_ComputeToolButtonStates(occupied);
    EXPECT_FALSE(states.Enabled("CallControlParkAction"));
    EXPECT_FALSE(states.Enabled("CallControlParkWithNotesAction"));

    TToolButtonFacts two = internal;
    // With two rows in the list neither kind of park is offered, even though the contact is
    // internal and no occupied device has the focus.
    two.CurrentCallRows = 2;
    states = GP_ComputeToolButtonStates(two);
    EXPECT_FALSE(states.Enabled("CallControlParkAction"));
    EXPECT_FALSE(states.Enabled("PersonalCallParkAction"));
}

// Three things must hold together: the call is a recall, it has instigation data, and its revert
// status does not report an invalid destination. The last two are withdrawn one at a time, each
// from the same recall.
TEST(ToolButtonStates, ReEstablishNeedsAValidTarget) {
    TToolButtonFacts recall = OneCall(kConnected);
    recall.Recall = true;
    recall.HasInstigationData = true;
    EXPECT_TRUE(GP_ComputeToolButtonStates(recall).Enabled("CallControlReEstablishAction"));
    TToolButtonFacts invalid = recall;
    // The status text carries a number in brackets after the words, so a check for the bare words
    // "Invalid Destination" as the whole text would miss this one.
    invalid.RevertStatus = "Invalid Destination (2100)";
    EXPECT_FALSE(GP_ComputeToolButtonStates(invalid).Enabled("CallControlReEstablishAction"));
    TToolButtonFacts noInstigation = recall;
    noInstigation.HasInstigationData = false;
    EXPECT_FALSE(GP_ComputeToolButtonStates(noInstigation).Enabled("CallControlReEstablishAction"));
}

// Unlike the table test, this one walks every action in the result, so any further action enabled
// for a data item fails it. Hold and park stay off although the call is connected and stands
// alone, and re-establish is offered without the recall facts that an ordinary call needs.
TEST(ToolButtonStates, DataItemOffersOnlyClearReEstablishAndPage) {
    TToolButtonFacts data = OneCall(kConnected);
    data.DataItem = true;
    data.Standalone = true;
    const TActionStates states = GP_ComputeToolButtonStates(data);
    QStringList enabled;
    // The park devices menu follows the login, not the call.
    for (const auto& [name, state] : states.Actions)
        if (state.Enabled && name != QLatin1String("ShowParkDevicesPopupMenuItem")) enabled << name;
    // The names are compared unsorted, in the order the table yields them, so the expected list
    // has to stay in name order.
    EXPECT_EQ(enabled, QStringList({"CallControlClearAction", "CallControlPageAction",
                                    "CallControlReEstablishAction"}));
}

// The indicator and the record action move in opposite directions: a call being recorded shows
// riStart and has the action off, while one that is not shows riStop and has it on.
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
    // Without the right the action is off even though the call is connected and not being
    // recorded, the state in which it was on just above.
    noRight.CanRecordCalls = false;
    EXPECT_FALSE(GP_ComputeToolButtonStates(noRight).Enabled("CallControlRecordAction"));
    EXPECT_EQ(GP_ComputeToolButtonStates(Base()).Indicator, riStop) << "no call stops the flashing";
}

// Paging needs no call, only a login and the action being shown. The hidden case starts from a
// fresh Base, since idle has been logged out by then and would be off for that reason alone.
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

namespace {

// The order of these names matters. The test collects enabled actions in this order and compares
// without sorting, so the expected lists below must follow it.
const QStringList kHeldMenu = {"CallsInProgressClear",
                               "CallControlClearAction",
                               "CallControlRetrieveAction",
                               "CallControlReEstablishAction",
                               "CallControlReEstablishIgnoreAction",
                               "ViewPageResponseAction",
                               "HoldDetailsAction",
                               "ConsultTransferToParkAction",
                               "BlindTransferToParkAction"};

// A held call selected in the call progress list, with the focus there and the operator's phone free.
TCallsInProgressFacts HeldInList() {
    TCallsInProgressFacts f;
    // Every action that depends on being shown is marked as shown, so the outcome of a case rests
    // on the call, the line and the focus. HiddenActionsStayDisabled clears the set again to test
    // the opposite.
    for (const char* name : GP_CallsInProgressVisibilityActions())
        f.Visible.insert(name);
    f.Ready = true;
    f.FocusInHoldPanel = true;
    f.FocusOnCallProgress = true;
    f.LineFree = true;
    f.HeldSelected = true;
    f.HeldOwnedByMe = true;
    f.HeldReason = "Held";
    return f;
}

// The serial cases copy this recall, which is back with the operator who owns it.
// HeldShowsRevertReason is what marks it as back: once a case clears it, retrieve is no longer
// offered.
TCallsInProgressFacts SerialRecall() {
    TCallsInProgressFacts f = HeldInList();
    f.HeldRecall = true;
    f.HeldReason = "Serial Call";
    f.HeldShowsRevertReason = true;
    return f;
}

// The expected names are compared as written, so they must follow the order of kHeldMenu.
struct HeldCase {
    const char* name;
    TCallsInProgressFacts facts;
    QStringList enabled; // of the held menu's actions, exactly these
};

// The cases fall into groups: a plain held call, data items, recalls, serial calls, page replies
// and park devices. Each builds on the first of its group, so changing a base such as recall or
// park changes the expectations of the whole group.
TEST(CallsInProgressMenuStates, ByHeldCallParkDeviceAndFocus) {
    TCallsInProgressFacts held = HeldInList();
    TCallsInProgressFacts busyLine = held;
    // A line in use takes retrieve away but leaves the details, and so does the operator being
    // away in the next set.
    busyLine.LineFree = false;
    TCallsInProgressFacts away = held;
    away.Ready = false;
    TCallsInProgressFacts dataItem = held;
    dataItem.HeldDataItem = true;
    // For a data item, both clear actions need the focus in the hold panel or an empty active
    // calls list. With the focus elsewhere and one active call they go; with CurrentCallRows back
    // at 0 they return although the focus has not moved. Retrieve stays throughout.
    TCallsInProgressFacts dataItemFocusElsewhere = dataItem;
    dataItemFocusElsewhere.FocusInHoldPanel = false;
    dataItemFocusElsewhere.CurrentCallRows = 1;
    TCallsInProgressFacts dataItemNoCalls = dataItemFocusElsewhere;
    dataItemNoCalls.CurrentCallRows = 0;

    TCallsInProgressFacts recall = held;
    recall.HeldRecall = true;
    recall.HeldReason = "Call Reclaim";
    recall.HeldHasXFerOrPageGroup = true;
    TCallsInProgressFacts recallCause15 = recall;
    // This cause alone takes re-establish away from the operator's own recall, while retrieve
    // stays.
    recallCause15.HeldEventCause = 15;
    TCallsInProgressFacts othersRecall = recall;
    // Another operator's recall can still be retrieved, but not re-established.
    othersRecall.HeldOwnedByMe = false;

    // A serial call back with its owner has both re-establish and ignore. On the last entry ignore
    // goes and re-establish stays; once completed it is the other way round.
    TCallsInProgressFacts serial = SerialRecall();
    TCallsInProgressFacts serialLast = serial;
    serialLast.SerialOnLastEntry = true;
    TCallsInProgressFacts serialDone = serial;
    serialDone.SerialCompleted = true;
    TCallsInProgressFacts serialOfReadyColleague = serial;
    serialOfReadyColleague.HeldOwnedByMe = false;
    // A ready colleague keeps the call: only its details are offered. When the owner is neither
    // this operator nor a ready colleague, as in the next set, the call is treated like one's own.
    serialOfReadyColleague.OwnerReadyColleague = true;
    TCallsInProgressFacts serialOfAbsentOwner = serial;
    serialOfAbsentOwner.HeldOwnedByMe = false;
    TCallsInProgressFacts serialOfAbsentOwnerCause41 = serialOfAbsentOwner;
    // For an absent owner's call this cause removes ignore only; retrieve and re-establish remain.
    serialOfAbsentOwnerCause41.HeldEventCause = 41;
    TCallsInProgressFacts serialNotBack = serial;
    serialNotBack.HeldShowsRevertReason = false;
    TCallsInProgressFacts serialPresence = serialNotBack;
    // A pending presence check brings re-establish back for a call that has not returned, but not
    // retrieve. The two are decided separately, so enabling one must not bring the other along.
    serialPresence.SerialPresenceCheckPending = true;
    // Stopped by the console's own presence check: its cause cleared, no recall from the exchange.
    TCallsInProgressFacts serialStoppedHere = serialPresence;
    serialStoppedHere.HeldRecall = false;
    serialStoppedHere.HeldEventCause = -1;

    TCallsInProgressFacts pageText = held;
    pageText.UnseenPageReply = "TEXT";
    TCallsInProgressFacts pageNow = held;
    // Only the text reply can be viewed; this one leaves the actions of a plain held call.
    pageNow.UnseenPageReply = "NOW";
    // The active calls list has the focus: the page response there would be the active call's.
    TCallsInProgressFacts pageTextFocusElsewhere = pageText;
    pageTextFocusElsewhere.FocusInHoldPanel = false;
    pageTextFocusElsewhere.FocusOnCallProgress = false;

    // Built from scratch instead of from HeldInList, so that no held call is selected and nothing
    // about one can enable an action here.
    TCallsInProgressFacts park;
    for (const char* name : GP_CallsInProgressVisibilityActions())
        park.Visible.insert(name);
    park.Ready = true;
    park.LineFree = true;
    park.FocusInParkPanel = true;
    park.FocusOnParkList = true;
    park.ParkSelected = true;
    park.ParkCanRetrieve = true;
    TCallsInProgressFacts parkOfOther = park;
    parkOfOther.ParkCanRetrieve = false;
    TCallsInProgressFacts parkWithCall = park;
    // A call in hand and a line in use turn retrieve off. The busy device takes no transfer
    // either, so nothing is left until the device is free and in service.
    parkWithCall.CurrentStandalone = true;
    parkWithCall.LineFree = false;
    // A call goes only to a free park device whose lamp resource is in service.
    TCallsInProgressFacts freeParkWithCall = parkWithCall;
    freeParkWithCall.ParkCanRetrieve = false;
    freeParkWithCall.ParkFreeInService = true;
    TCallsInProgressFacts freeParkOutOfService = freeParkWithCall;
    freeParkOutOfService.ParkFreeInService = false;
    // Two selections exist at once, with the focus on the park list. The details follow the
    // selected held call, which is why they appear here and not for the park device alone.
    TCallsInProgressFacts heldButParkFocused = park;
    heldButParkFocused.HeldSelected = true;
    heldButParkFocused.HeldReason = "Held";
    TCallsInProgressFacts closing = held;
    closing.Closing = true;

    const std::vector<HeldCase> cases = {
        {"a held call, phone free", held, {"CallControlRetrieveAction", "HoldDetailsAction"}},
        {"the phone holds a call", busyLine, {"HoldDetailsAction"}},
        {"the operator is away", away, {"HoldDetailsAction"}},
        {"a data item in place",
         dataItem,
         {"CallsInProgressClear", "CallControlClearAction", "CallControlRetrieveAction",
          "HoldDetailsAction"}},
        {"a data item, focus on the active calls",
         dataItemFocusElsewhere,
         {"CallControlRetrieveAction", "HoldDetailsAction"}},
        {"a data item, no active calls",
         dataItemNoCalls,
         {"CallsInProgressClear", "CallControlClearAction", "CallControlRetrieveAction",
          "HoldDetailsAction"}},
        {"own recall to a number",
         recall,
         {"CallControlRetrieveAction", "CallControlReEstablishAction", "HoldDetailsAction"}},
        {"recall with cause 15", recallCause15, {"CallControlRetrieveAction", "HoldDetailsAction"}},
        {"another operator's recall", othersRecall, {"CallControlRetrieveAction", "HoldDetailsAction"}},
        {"serial call back with me",
         serial,
         {"CallControlRetrieveAction", "CallControlReEstablishAction", "CallControlReEstablishIgnoreAction",
          "HoldDetailsAction"}},
        {"serial call on its last number",
         serialLast,
         {"CallControlRetrieveAction", "CallControlReEstablishAction", "HoldDetailsAction"}},
        {"serial call completed",
         serialDone,
         {"CallControlRetrieveAction", "CallControlReEstablishIgnoreAction", "HoldDetailsAction"}},
        {"serial call of a ready colleague", serialOfReadyColleague, {"HoldDetailsAction"}},
        {"serial call of an absent owner",
         serialOfAbsentOwner,
         {"CallControlRetrieveAction", "CallControlReEstablishAction", "CallControlReEstablishIgnoreAction",
          "HoldDetailsAction"}},
        {"absent owner, cause 41",
         serialOfAbsentOwnerCause41,
         {"CallControlRetrieveAction", "CallControlReEstablishAction", "HoldDetailsAction"}},
        {"serial call not yet back", serialNotBack, {"HoldDetailsAction"}},
        {"serial call, presence check pending",
         serialPresence,
         {"CallControlReEstablishAction", "HoldDetailsAction"}},
        {"serial call stopped here at the presence check",
         serialStoppedHere,
         {"CallControlReEstablishAction", "HoldDetailsAction"}},
        {"a text page reply",
         pageText,
         {"CallControlRetrieveAction", "ViewPageResponseAction", "HoldDetailsAction"}},
        {"a page reply that moved the call", pageNow, {"CallControlRetrieveAction", "HoldDetailsAction"}},
        {"a text page reply, the focus on another list",
         pageTextFocusElsewhere,
         {"CallControlRetrieveAction", "HoldDetailsAction"}},
        {"a park device of mine", park, {"CallControlRetrieveAction"}},
        {"a park device of another", parkOfOther, {}},
        {"a busy park device of mine, a call to park", parkWithCall, {}},
        {"a free park device, a call to park",
         freeParkWithCall,
         {"ConsultTransferToParkAction", "BlindTransferToParkAction"}},
        {"a free park device out of service, a call to park", freeParkOutOfService, {}},
        {"held call selected, focus on the park list",
         heldButParkFocused,
         {"CallControlRetrieveAction", "HoldDetailsAction"}},
        {"closing", closing, {}},
    };
    for (const HeldCase& c : cases) {
        const TActionStates states = GP_ComputeCallsInProgressMenuStates(c.facts);
        QStringList enabled;
        for (const QString& name : kHeldMenu)
            if (states.Enabled(name)) enabled << name;
        EXPECT_EQ(enabled, c.enabled) << c.name;
        // The table is empty while closing, so the lookup below would fail there.
        if (!c.facts.Closing) {
            const auto clear = states.Actions.find("CallsInProgressClear");
            // A fatal check, because the next line dereferences the iterator. It ends the whole
            // test, so later cases do not run after it fails.
            ASSERT_NE(clear, states.Actions.end()) << c.name;
            // Clear is hidden when it is off, not merely disabled. Visible must also have been
            // decided: for a plain held call the expected value is a set false, and an empty
            // optional does not match it.
            EXPECT_EQ(clear->second.Visible, std::optional<bool>(clear->second.Enabled)) << c.name;
        }
    }
    // The loop would also pass if every action had been decided off. This asks for more: no
    // decision at all.
    EXPECT_TRUE(GP_ComputeCallsInProgressMenuStates(closing).Actions.empty())
        << "nothing changes while closing";
}

// With the set of shown actions empty, details and page response are off although the selected
// call and its text reply would allow both. Retrieve does not depend on that set and stays on.
TEST(CallsInProgressMenuStates, HiddenActionsStayDisabled) {
    TCallsInProgressFacts held = HeldInList();
    held.UnseenPageReply = "TEXT";
    held.Visible.clear();
    const TActionStates states = GP_ComputeCallsInProgressMenuStates(held);
    EXPECT_FALSE(states.Enabled("HoldDetailsAction"));
    EXPECT_FALSE(states.Enabled("ViewPageResponseAction"));
    EXPECT_TRUE(states.Enabled("CallControlRetrieveAction"));
}

// Two pairs of actions are decided here, each with one for the next call and one for the selected
// call. An idle operator gets the answer pair, one with a single standalone call gets the
// hold-and-answer pair, and a consultation gets neither.
TEST(QueueCallMenuStates, ByReadinessCallsAndSelectedQueuedCall) {
    struct QueueCase {
        const char* name;
        TQueueCallMenuFacts facts;
        QStringList enabled;
    };
    TQueueCallMenuFacts idle;
    idle.Ready = true;
    idle.AllQueuesHasCalls = true;
    idle.QueuedSelected = true;
    TQueueCallMenuFacts talking = idle;
    talking.CurrentCallRows = 1;
    talking.CurrentStandalone = true;
    TQueueCallMenuFacts consulting = talking;
    consulting.CurrentCallRows = 2;
    consulting.CurrentStandalone = false;
    TQueueCallMenuFacts forced = idle;
    // Forced delivery removes the action for the selected call but leaves the one for the next
    // call, both when idle and when talking.
    forced.QueuedForcedDelivery = true;
    TQueueCallMenuFacts forcedWhileTalking = talking;
    forcedWhileTalking.QueuedForcedDelivery = true;
    TQueueCallMenuFacts nothingSelected = idle;
    nothingSelected.QueuedSelected = false;
    TQueueCallMenuFacts away = idle;
    away.Ready = false;
    TQueueCallMenuFacts noCallsCounted = idle;
    // The two idle actions rest on different facts: without queued calls counted, answering the
    // next one goes, while answering the selected one stays.
    noCallsCounted.AllQueuesHasCalls = false;
    TQueueCallMenuFacts closing = idle;
    closing.Closing = true;

    const std::vector<QueueCase> cases = {
        {"idle", idle, {"QueuedCallsAnswerNextAction", "QueueCallsAnswerAction"}},
        {"talking alone", talking, {"QueuedCallsHoldAnswerNextAction", "QueuedCallsHoldAnswerAction"}},
        {"in a consultation", consulting, {}},
        {"a forced-delivery call", forced, {"QueuedCallsAnswerNextAction"}},
        {"a forced-delivery call while talking", forcedWhileTalking, {"QueuedCallsHoldAnswerNextAction"}},
        {"no queued call selected", nothingSelected, {"QueuedCallsAnswerNextAction"}},
        {"away", away, {}},
        {"all queues empty", noCallsCounted, {"QueueCallsAnswerAction"}},
        {"closing", closing, {}},
    };
    // The enabled names are gathered in this order and compared unsorted, so the expected lists
    // above follow it.
    const QStringList menu = {"QueuedCallsAnswerNextAction", "QueueCallsAnswerAction",
                              "QueuedCallsHoldAnswerNextAction", "QueuedCallsHoldAnswerAction"};
    for (const QueueCase& c : cases) {
        const TActionStates states = GP_ComputeQueueCallMenuStates(c.facts);
        QStringList enabled;
        for (const QString& name : menu)
            if (states.Enabled(name)) enabled << name;
        EXPECT_EQ(enabled, c.enabled) << c.name;
    }
}

// The alternate numbers' windows open for the directory's chosen contact, and for the contact worked on
// (the selected call's caller when the directory has none chosen): without either they are turned off, not
// left as the last contact had them.
TEST(ToolButtonStates, TheAlternateNumbersFollowTheChosenAndTheWorkedContact) {
    // Presence and Alternate are the expected states of the two actions. The alternate numbers
    // action needs an alternates count above 0 from either contact, while the presence action is
    // also satisfied by ordinary numbers. A caller with no numbers and 1 alternate turns both on;
    // one with numbers and 0 alternates turns on the presence action only.
    const struct {
        const char* Case;
        bool Chosen, ChosenHasNumbers;
        int32_t ChosenAlternates;
        bool Worked, HasNumbers;
        int32_t Alternates;
        bool Presence, Alternate;
    } cases[] = {
        {"a chosen contact with numbers and alternates", true, true, 2, false, false, 0, true, true},
        {"a chosen contact with numbers only", true, true, 0, false, false, 0, true, false},
        {"a chosen contact with neither", true, false, 0, false, false, 0, false, false},
        {"a caller with numbers and alternates", false, false, 0, true, true, 2, true, true},
        {"a caller with numbers only", false, false, 0, true, true, 0, true, false},
        {"a caller with alternates only", false, false, 0, true, false, 1, true, true},
        {"a caller with neither", false, false, 0, true, false, 0, false, false},
        {"a chosen contact with numbers, a caller with alternates", true, true, 0, true, false, 1, true,
         true},
        {"no contact at all", false, false, 0, false, false, 0, false, false},
    };
    for (const auto& c : cases) {
        TToolButtonFacts facts = Base();
        // Only the alternate numbers action is added as shown; the presence action is expected on
        // in several rows without its own name in the set.
        facts.Visible.insert("ContactsViewAlternateNumbersAction");
        facts.DirectoryListShown = true;
        facts.HasContact = c.Chosen;
        facts.ContactHasNumbers = c.ChosenHasNumbers;
        facts.ContactAlternates = c.ChosenAlternates;
        facts.HasWorkedContact = c.Worked;
        facts.WorkedContactHasNumbers = c.HasNumbers;
        facts.WorkedContactAlternates = c.Alternates;
        const TActionStates states = GP_ComputeToolButtonStates(facts);
        for (const auto& [name, enabled] : {std::pair{"ContactsViewAltNosPresenceAction", c.Presence},
                                            std::pair{"ContactsViewAlternateNumbersAction", c.Alternate}}) {
            // Enabled gives false for a missing action too, so presence in the table is checked
            // separately. A missing entry would leave the button as the previous contact had it.
            EXPECT_TRUE(states.Actions.count(QString::fromLatin1(name)))
                << c.Case << ": " << name << " left as it was";
            EXPECT_EQ(states.Enabled(QString::fromLatin1(name)), enabled) << c.Case << ": " << name;
        }
    }
}

// Without a call the directory's chosen contact opens in the contact details and its notes; a chosen call
// gives its caller's number instead.
TEST(ToolButtonStates, ContactDetailsOpenForTheChosenContactElseTheCallsCaller) {
    // Having a chosen contact is what turns the details on here; the next set differs only in
    // lacking one, and they are off.
    TToolButtonFacts chosen = Base();
    chosen.DirectoryListShown = true;
    chosen.HasContact = true;
    TActionStates states = GP_ComputeToolButtonStates(chosen);
    EXPECT_TRUE(states.Enabled("ContactsPropertiesAction"));
    EXPECT_TRUE(states.Enabled("ContactsNotesAction"));

    TToolButtonFacts none = Base();
    none.DirectoryListShown = true;
    states = GP_ComputeToolButtonStates(none);
    EXPECT_FALSE(states.Enabled("ContactsPropertiesAction"));

    TToolButtonFacts unknownCaller = OneCall(kConnected);
    unknownCaller.DirectoryListShown = true;
    // The contact is still chosen, so these facts would enable the details if there were no call.
    // The selected call takes precedence, and its caller has no number.
    unknownCaller.HasContact = true;
    unknownCaller.RemoteHasNumber = false;
    states = GP_ComputeToolButtonStates(unknownCaller);
    EXPECT_FALSE(states.Enabled("ContactsPropertiesAction")) << "a caller without a number has no details";
}

// The menus' states come after the reset and before the selected call's rules.
TEST(ToolButtonStates, MenuStatesSitBetweenTheResetAndTheCallRules) {
    // A held data item is used because its table enables clear, an action that the selected call's
    // rules decide as well. That overlap shows which of the two had the last word.
    TCallsInProgressFacts dataItem = HeldInList();
    dataItem.HeldDataItem = true;
    const TActionStates menus = GP_ComputeCallsInProgressMenuStates(dataItem);

    TToolButtonFacts focusOnProgress = Base();
    focusOnProgress.CallSelected = true;
    focusOnProgress.CurrentCallRows = 1;
    focusOnProgress.Status = kAlerting;
    focusOnProgress.CallType = 1;
    focusOnProgress.FocusOnCallProgressWithSelection = true;
    // The menu table goes in as the second argument. With the focus on the call progress list the
    // selected call's rules stay out: the menu's clear survives, and the alerting call gets no
    // answer action.
    TActionStates states = GP_ComputeToolButtonStates(focusOnProgress, menus);
    EXPECT_TRUE(states.Enabled("CallControlClearAction")) << "the held data item's clear stands";
    EXPECT_TRUE(states.Enabled("CallControlRetrieveAction"));
    EXPECT_TRUE(states.Enabled("CallsInProgressClear"));
    EXPECT_FALSE(states.Enabled("CallControlAnswerAction"));

    // With the active call worked on, its own rules decide the clear: an inbound alerting call has none.
    TToolButtonFacts onActive = focusOnProgress;
    onActive.FocusOnCallProgressWithSelection = false;
    // The same menu table is passed again and only the focus fact has changed. Clear is now
    // overwritten as off, while retrieve, which the call's rules do not touch, is carried through.
    states = GP_ComputeToolButtonStates(onActive, menus);
    EXPECT_FALSE(states.Enabled("CallControlClearAction"));
    EXPECT_TRUE(states.Enabled("CallControlAnswerAction"));
    EXPECT_TRUE(states.Enabled("CallControlRetrieveAction")) << "the call rules leave retrieve alone";
}

} // namespace

namespace {

TEST(RetrievedCallOptions, TheNumberTheCallWasForAndWhatMayBeDoneWithIt) {
    // With default facts the item is still in the table, decided as not shown, so an earlier
    // retrieved call cannot leave it visible.
    const TActionStates none = GP_ComputeRetrievedCallOptions({});
    EXPECT_EQ(none.Actions.at(kRetrievedCallOptionsItem).Visible, std::optional<bool>(false));
    EXPECT_FALSE(none.Enabled("CallControlConsultAction")) << "reset even without a number";

    // A number without a known contact: the number itself becomes the caption, and one connected
    // or held call makes consult and blind transfer available.
    TRetrievedCallFacts unknown;
    unknown.XFerToDisplayNo = "2105";
    unknown.OneCallConnectedOrHeldByMe = true;
    unknown.VoicemailPrefixSet = true;
    TActionStates states = GP_ComputeRetrievedCallOptions(unknown);
    // This refers to an entry inside states, so it must not be used after states is assigned again
    // further down.
    const TActionState& item = states.Actions.at(kRetrievedCallOptionsItem);
    EXPECT_EQ(item.Visible, std::optional<bool>(true));
    EXPECT_EQ(item.Caption, "Retrieved Call Options - 2105");
    EXPECT_TRUE(states.Enabled("CallControlConsultAction"));
    EXPECT_TRUE(states.Enabled("BlindTransferAction"));
    EXPECT_FALSE(states.Enabled("CallControlTransferToVoicemailAction")) << "no voicemail number known";

    TRetrievedCallFacts callFor = unknown;
    // The caption now takes the contact's label in place of 2105, although XFerToDisplayNo is
    // still set by the copy. Consult is no longer enabled by this function.
    callFor.CallForExt = "2110";
    callFor.ContactLabel = "Ann Lee (2110)";
    states = GP_ComputeRetrievedCallOptions(callFor);
    EXPECT_EQ(states.Actions.at(kRetrievedCallOptionsItem).Caption,
              "Retrieved Call Options - Ann Lee (2110)");
    EXPECT_FALSE(states.Enabled("CallControlConsultAction")) << "a known contact's own states decide";

    TRetrievedCallFacts dataItem = unknown;
    dataItem.DataItem = true;
    EXPECT_FALSE(GP_ComputeRetrievedCallOptions(dataItem).Enabled("BlindTransferAction"));
    TRetrievedCallFacts voicemail = unknown;
    // The voicemail prefix comes with the copy and was not enough on its own above; together with
    // this fact it enables the transfer to voicemail.
    voicemail.SummaryHasNoUR = true;
    EXPECT_TRUE(GP_ComputeRetrievedCallOptions(voicemail).Enabled("CallControlTransferToVoicemailAction"));
}

} // namespace

namespace {

// Consult and Blind Transfer send the call in hand on: both need a talking call (or one the operator
// holds) standing alone, and a number to send it to.
TEST(ToolButtonStates, ConsultAndBlindTransferNeedACallInHandAndANumber) {
    // Takes the facts by value, so a change reaches only the returned copy, and a case can be
    // written as a single expression in the table.
    const auto with = [](TToolButtonFacts f, const std::function<void(TToolButtonFacts&)>& change) {
        change(f);
        return f;
    };
    const auto digits = [](TToolButtonFacts& f) { f.DialBoxHasDigits = true; };
    struct TransferCase {
        const char* name;
        TToolButtonFacts facts;
        bool enabled;
    };
    // Any one of four facts supplies the number: typed digits, a dialable number row, the call's
    // own number, or the number it was sent on to. From the call held elsewhere onwards, each
    // refused case has digits typed, so what refuses it is the call and not a missing number.
    const std::vector<TransferCase> cases = {
        {"no call", Base(), false},
        {"no call, digits typed", with(Base(), digits), false},
        {"talking, no number", OneCall(kConnected), false},
        {"talking, digits typed", with(OneCall(kConnected), digits), true},
        {"talking, a dialable number row",
         with(OneCall(kConnected), [](auto& f) { f.NumberRowDialable = true; }), true},
        {"talking, the call's own number", with(OneCall(kConnected), [](auto& f) { f.HasCallForExt = true; }),
         true},
        {"talking, the number it was sent on to",
         with(OneCall(kConnected), [](auto& f) { f.HasTransferDisplayNo = true; }), true},
        {"held by the operator, digits typed",
         with(OneCall(kHeld), [](auto& f) { f.HeldByOperator = f.DialBoxHasDigits = true; }), true},
        {"held elsewhere, digits typed", with(OneCall(kHeld), digits), false},
        {"ringing, digits typed", with(OneCall(kAlerting), digits), false},
        {"consulting already",
         with(OneCall(kConnected), [](auto& f) { f.HasLink = f.DialBoxHasDigits = true; }), false},
        {"a data item", with(OneCall(kConnected), [](auto& f) { f.DataItem = f.DialBoxHasDigits = true; }),
         false},
        {"two calls in the list",
         with(OneCall(kConnected), [](auto& f) { f.CurrentCallRows = 2, f.DialBoxHasDigits = true; }), false},
    };
    for (const TransferCase& c : cases) {
        const TActionStates states = GP_ComputeToolButtonStates(c.facts);
        for (const char* action : {"CallControlConsultAction", "BlindTransferAction"}) {
            // Both actions must be decided in every case, even with no call, so that a state from
            // an earlier call is not left standing.
            ASSERT_TRUE(states.Actions.count(QString::fromLatin1(action))) << c.name << ": " << action;
            EXPECT_EQ(states.Enabled(QString::fromLatin1(action)), c.enabled) << c.name << ": " << action;
        }
    }
}

} // namespace

namespace {

// A table applied after another is applied where it differs from it: an action the earlier table did not
// decide, or decided otherwise in any way (enabled, shown, checked, caption), and only those; with no
// table before, all of it.
TEST(ChangedActionStates, OnlyWhatDiffersFromTheTableApplied) {
    // A name given twice would keep its last state, because each pair is assigned by key.
    const auto table = [](std::initializer_list<std::pair<const char*, TActionState>> actions) {
        TActionStates states;
        for (const auto& [name, state] : actions)
            states.Actions[QString::fromLatin1(name)] = state;
        return states;
    };
    const TActionState on{.Enabled = true};
    const TActionState off{.Enabled = false};
    const TActionState shown{.Enabled = true, .Visible = true};
    const TActionState checked{.Enabled = true, .Checked = true};
    const TActionState named{.Enabled = true, .Caption = QStringLiteral("Park")};
    // Decides visibility and leaves enabled undecided, so a table entry need not say anything
    // about the enabled state.
    const TActionState showOnly{.EnabledDecided = false, .Visible = true};
    // Several names exist only here and sort between names of the new table: Bb after B, E and G
    // around F, Ii after I. A comparison that steps through both tables has to pass over them
    // without losing its place or matching on a prefix.
    const TActionStates before = table({{"A", on},
                                        {"Bb", on},
                                        {"C", off},
                                        {"E", on},
                                        {"G", on},
                                        {"H", on},
                                        {"Ii", on},
                                        {"J", shown},
                                        {"K", checked},
                                        {"L", named},
                                        {"Z", on}});
    const TActionStates now = table({{"A", on},
                                     {"B", on},
                                     {"C", on},
                                     {"D", off},
                                     {"F", on},
                                     {"H", on},
                                     {"I", on},
                                     {"J", on},
                                     {"K", on},
                                     {"L", named},
                                     {"M", showOnly},
                                     {"Y", on},
                                     {"Z", on},
                                     {"ZZ", on}});
    // Collects the names in the order they are reported, so the order is tested along with the
    // selection, and checks that the state handed over is the one from the new table.
    const auto changed = [](const TActionStates& states, const TActionStates* applied) {
        QStringList names;
        GP_ForChangedActionStates(states, applied, [&](const QString& name, const TActionState& state) {
            EXPECT_EQ(state, states.Actions.at(name)) << name.toStdString();
            names << name;
        });
        return names;
    };
    // C went from off to on; J and K are still enabled but no longer carry the shown and checked
    // values. B, D, F, I, M, Y and ZZ are new, and D is reported although it is off. A, H, L and Z
    // are equal in both tables and stay out, as do the names found only in the earlier one.
    EXPECT_EQ(changed(now, &before), QStringList({"B", "C", "D", "F", "I", "J", "K", "M", "Y", "ZZ"}));
    EXPECT_EQ(changed(now, &now), QStringList());
    EXPECT_EQ(changed(now, nullptr),
              QStringList({"A", "B", "C", "D", "F", "H", "I", "J", "K", "L", "M", "Y", "Z", "ZZ"}));
    const TActionStates none;
    // An empty earlier table counts the same as none: everything is reported.
    EXPECT_EQ(changed(now, &none), changed(now, nullptr));
    // Actions that the new table no longer mentions are not reported, so they keep whatever state
    // they were last given.
    EXPECT_EQ(changed(TActionStates(), &before), QStringList());
    // Names the earlier table holds only after every name of the new one.
    EXPECT_EQ(changed(table({{"A", off}}), &before), QStringList({"A"}));
    // The reverse position: the new name sorts after every name of the earlier table, so it must
    // still be reported once those have run out.
    EXPECT_EQ(changed(table({{"ZZZ", on}}), &before), QStringList({"ZZZ"}));
}

} // namespace
