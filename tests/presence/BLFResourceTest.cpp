/*
 * Checks the resource that shows a phone's state in contact rows and in a status window. Setters
 * and call or message snapshots change the device, and each change goes out as a repaint recorded
 * by the test's UI and, if the window shows this device, as a write between Lock and UnLock. The
 * fixture points two global lists at its own members and clears them after each test. Rows, calls
 * and devices are linked by plain pointers, so several tests destroy one end and check what
 * remains at the other.
 */
#include "PresenceTestSupport.h"
#include "core/Exception.h"
#include "presence/StaticBLFDeviceList.h"
#include "session/calls/ForwardDevice.h"
#include "session/calls/QueuesList.h"
#include "session/messages/InvokeIDs.h"
#include "tests/session/support/FakeCallsServices.h"

#include <stdexcept>

namespace {

using presencetest::PresenceTest;
using presencetest::RecordingContact;
using presencetest::RecordingPhoneRow;
using presencetest::RecordingStatusWindow;

// The states used in these tests: 1 ends a call, 3 rings, 5 is connected, 10 is held and 11 is
// busy. A cause of -1 means that none is given.
std::unique_ptr<TCallDeviceSnapShot> Snap(int32_t callID, int32_t state, int32_t cause = -1) {
    auto snapshot = std::make_unique<TCallDeviceSnapShot>();
    snapshot->DDID = "D1";
    snapshot->DN = "2001";
    snapshot->CallID = callID;
    snapshot->State = state;
    snapshot->CallType = 1;
    snapshot->Origin = 2;
    snapshot->Cause = cause;
    snapshot->CLI = "01234";
    return snapshot;
}

// The process number matters for a call the device does not know yet: 102 lets it start, other
// numbers do not.
std::unique_ptr<TOnDemandCallDeviceSnapShot> OnDemandSnap(int32_t callID, int32_t state, int32_t cause,
                                                          int32_t process) {
    auto snapshot = std::make_unique<TOnDemandCallDeviceSnapShot>();
    snapshot->DDID = "D1";
    snapshot->DN = "2001";
    snapshot->CallID = callID;
    snapshot->State = state;
    snapshot->Cause = cause;
    snapshot->Process = process;
    snapshot->RID = "SEP01";
    return snapshot;
}

// A device of the CTI server link's kind: it keeps on-demand call snapshots.
class OnDemandDevice : public TBLFDevice {
public:
    // The device builds the snapshots it keeps through this factory. The plain type would have no
    // place for RID, and the cast in the test of merging calls would give null.
    std::unique_ptr<TCallDeviceSnapShot> NewCallSnapShot() const override {
        return std::make_unique<TOnDemandCallDeviceSnapShot>();
    }
    bool IsOnDemand() const override { return true; }
};

// A device whose state cannot be told.
class BrokenDevice : public TBLFDevice {
public:
    // Both ways of telling the state throw, so the callers have to catch the exception and fall
    // back to on hook.
    int32_t GetStateImageIndex(bool) const override { throw std::runtime_error("no state"); }
    QString GetStateText(bool) const override { throw std::runtime_error("no state"); }
};

class BLFResource : public PresenceTest {
protected:
    void SetUp() override {
        PresenceTest::SetUp();
        // The device code finds hunt and static devices through these globals, so they must be set
        // before a test adds or looks up any.
        G_HuntDevicesList = &Hunts;
        G_StaticDeviceBLFList = &Statics;
        Device.SetDDID("D1");
        Device.SetDN("2001");
    }
    void TearDown() override {
        // Cleared before the members go, so that neither global is left pointing at a destroyed
        // list.
        G_HuntDevicesList = nullptr;
        G_StaticDeviceBLFList = nullptr;
        PresenceTest::TearDown();
    }
    // Active and in service, with a row showing it.
    void Monitor(TBLFDevice& device) {
        // Both calls are needed: a device that is unsubscribed or not in service shows as out of
        // service, and that hides every other status.
        device.SetSubscriptionState("Active", "Control");
        device.SetInService(true);
    }

    THuntDevicesList Hunts;
    TStaticBLFDeviceList Statics;
    RecordingStatusWindow Window;
    RecordingContact Ann{"C1", "Ann", "Smith"};
    // Declared last and so destroyed first, while the contact and the window it may be linked to
    // still exist.
    TBLFDevice Device;
};

// The resource stays active while any level is subscribed; the state text is read without case, and an
// unknown level raises and changes nothing.
TEST_F(BLFResource, SubscriptionLevelsDecideTheState) {
    RecordingPhoneRow* row = Ann.AddRow(1, "2001");
    row->SetBLFResource(&Device);
    // The steps build on one another. After two steps both Control and Status are subscribed, so
    // dropping Control changes nothing and only dropping Status makes the resource inactive. A
    // repaint is expected just where the overall state changes, which is why steps two and three
    // expect none.
    struct TStep {
        const char* State;
        const char* Level;
        TCTIGeneralStatus Expected;
        bool Levels;
        int32_t Repaints;
    } steps[] = {
        {"Active", "Control", gsActive, true, 1},    {"Active", "Status", gsActive, true, 0},
        {"Inactive", "Control", gsActive, true, 0},  {"Inactive", "Status", gsInactive, false, 1},
        {"active", "Monitor", gsActive, true, 1},    {"Suspended", "MONITOR", gsSuspended, false, 1},
        {"Pending", "Control", gsUnknown, false, 1}, {"Active", "Status", gsActive, true, 1},
    };
    for (const TStep& step : steps) {
        // The count runs on through the test, so each step is judged by the difference.
        const int32_t before = UI->Count("RepaintBLFCells");
        Device.SetSubscriptionState(step.State, step.Level);
        const QString what = QString(step.State) + "/" + step.Level;
        EXPECT_EQ(Device.GetSubscriptionState(), step.Expected) << what.toStdString();
        EXPECT_EQ(Device.IsSubscriptionActive(), step.Expected == gsActive) << what.toStdString();
        EXPECT_EQ(Device.HasActiveLevels(), step.Levels) << what.toStdString();
        EXPECT_EQ(UI->Count("RepaintBLFCells") - before, step.Repaints) << what.toStdString();
    }
    EXPECT_EQ(Repaints().last(), "RepaintBLFCells(Phone Status Icon;C1#1;;)");
    // Steps one, five and eight, coming from no subscription, inactive and unknown. Step two finds
    // the resource already active and adds nothing.
    EXPECT_EQ(Lamps.ResourceIDUpdates, QStringList({"C1#1", "C1#1", "C1#1"})); // each time it became active

    const int32_t before = UI->Count("RepaintBLFCells");
    try {
        Device.SetSubscriptionState("Inactive", "Line");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid subscription level: Line");
    }
    // The previous step left Status active, and the rejected call must leave it that way.
    EXPECT_EQ(Device.GetSubscriptionState(), gsActive);
    EXPECT_TRUE(Device.HasActiveLevels());
    EXPECT_EQ(UI->Count("RepaintBLFCells"), before);
}

// First that applies: out of service, do not disturb, camped on, the call, diverted to voice mail,
// diverted. A choice that fails shows on hook.
TEST_F(BLFResource, PhoneStatusPictureAndTextTakeTheFirstThatApplies) {
    auto* voiceMail = new TVoiceMailDevice;
    voiceMail->UniqueRef = "VM";
    voiceMail->DN = "8000";
    Hunts.Add(voiceMail);
    // Each row leaves the lower-ranking conditions set as well, so it proves the rank and not just
    // the picture. The rows with a forward destination also carry a connected call, and the
    // diversion is what shows.
    struct TRow {
        bool Active, InService, DoNotDisturb;
        int32_t Camped;
        const char* Forward; // no-answer destination
        int32_t CallState, Cause;
        bool RIDSet;
        int32_t Image;
        const char* Text;
    } rows[] = {
        {false, true, true, 1, "8000", 5, -1, false, biOutOfService, "Out of service"},
        {true, false, false, 0, "", 5, -1, false, biOutOfService, "Out of service"},
        {true, true, true, 2, "8000", 5, -1, false, biDoNotDisturb, "Do Not Disturb"},
        {true, true, false, 2, "8000", 5, -1, false, biCampedOn, "Campon"},
        {true, true, false, 0, "8000", 5, -1, false, biDivertedToVoiceMail, "Diverted"},
        {true, true, false, 0, "3001", 5, -1, false, biDiverted, "Diverted"},
        {true, true, false, 0, "", 5, -1, false, biCallInUse, "Talking"},
        {true, true, false, 0, "", 3, -1, false, biCallAlerting, "Ringing"},
        {true, true, false, 0, "", 5, 42, true, biPhoneStatusColumn, "On hook"},
        {true, true, false, 0, "", 5, 42, false, biCallInUse, "Talking"},
        {true, true, false, 0, "", 11, 33, false, biCallInUse, "Busy"},
        {true, true, false, 0, "", 0, -1, false, biOnHook, "On hook"},
    };
    for (const TRow& row : rows) {
        TBLFDevice device;
        device.SetDDID("D1");
        // An inactive row makes no subscription call at all, so that device has never been
        // subscribed.
        if (row.Active) device.SetSubscriptionState("Active", "Control");
        device.SetInService(row.InService);
        device.SetDoNotDisturb(row.DoNotDisturb);
        device.SetCampedOnCalls(row.Camped);
        // Kind 1 is the no-answer destination. 8000 is the voice mail device added above and 3001
        // is not, which changes the picture while the text stays the same.
        device.SetForwardDestination(1, row.Forward);
        // State 0 stands for no call at all: no snapshot is sent, and the device shows on hook.
        if (row.CallState) device.UpdateCallStatus(false, Snap(1, row.CallState, row.Cause).get());
        // The loop variable is a reference into the array, so the difference of addresses is the
        // row number.
        const int index = int(&row - rows);
        // The flag matters for a connected call with cause 42: with it the phone shows on hook,
        // without it the same call shows as talking.
        EXPECT_EQ(device.GetImageIndex(row.RIDSet), row.Image) << index;
        EXPECT_EQ(device.GetStatusText(row.RIDSet), row.Text) << index;
    }

    BrokenDevice broken;
    // Without this the device would show as out of service and the throwing methods would not be
    // reached.
    Monitor(broken);
    EXPECT_EQ(broken.GetImageIndex(false), biOnHook);
    EXPECT_EQ(broken.GetStatusText(false), "On hook");
}

// A forward destination takes the name of the device or contact it reaches; the immediate one is told
// as text.
TEST_F(BLFResource, ForwardDestinationsAreNamedAndTold) {
    auto* voiceMail = new TVoiceMailDevice;
    voiceMail->UniqueRef = "VM";
    voiceMail->DN = "8000";
    Hunts.Add(voiceMail);
    auto* bobs = new TBLFDevice;
    bobs->SetDDID("D3");
    bobs->SetDN("3001");
    Statics.AddStaticBLF(bobs);
    RecordingContact bob("C2", "Bob", "Jones");
    // The name comes from the contact whose row shows the device, so without this link 3001 would
    // have no name to add.
    bob.AddRow(1, "3001")->SetBLFResource(bobs);
    // The third source of names, used for a number that belongs to neither a hunt nor a static
    // device. 7777 below is in none of them and is shown bare.
    Lamps.ContactNames["5555"] = "Carol";

    EXPECT_EQ(Device.GetForwardText(0), "Immediate: None");
    Device.SetForwardDestination(0, "8000");
    EXPECT_TRUE(Device.IsForwardedToVoiceMail());
    EXPECT_EQ(Device.GetForwardText(0), "Immediate: Voicemail");
    Device.SetForwardDestination(0, "3001");
    EXPECT_FALSE(Device.IsForwardedToVoiceMail());
    EXPECT_EQ(Device.GetForwardText(0), "Immediate: 3001 - Bob Jones");
    Device.SetForwardDestination(0, "5555");
    EXPECT_EQ(Device.GetForwardText(0), "Immediate: 5555 - Carol");
    Device.SetForwardDestination(0, "7777");
    EXPECT_EQ(Device.GetForwardText(0), "Immediate: 7777");
    Device.SetForwardDestination(2, "3001");
    // Only the immediate destination, kind 0, is put into words; the others are stored and can be
    // read back but give an empty text.
    EXPECT_EQ(Device.GetForwardText(2), "");
    EXPECT_EQ(Device.ForwardDestination(2), "3001");
    Device.SetForwardDestination(0, "");
    EXPECT_EQ(Device.GetForwardText(0), "Immediate: None");
    Device.SetForwardDestination(7, "3001"); // no such kind
    EXPECT_EQ(Device.ForwardDestination(7), "");
}

// Setters inside one update repaint once, at its end; once the console shuts down nothing repaints.
TEST_F(BLFResource, ChangesInsideAnUpdateRepaintOnce) {
    Monitor(Device);
    Ann.AddRow(1, "2001")->SetBLFResource(&Device);
    // Monitoring the device and linking the row may already have repainted, and those calls must
    // not be counted.
    UI->ClearCalls();
    Device.BeginUpdate();
    Device.SetDoNotDisturb(true);
    Device.SetCampedOnCalls(2);
    Device.SetForwardDestination(0, "3001");
    // The fourth change within the same bracket; all four together must lead to a single repaint.
    Device.SetMonitored(false);
    EXPECT_TRUE(Repaints().isEmpty());
    Device.EndUpdate();
    EXPECT_EQ(Repaints(), QStringList{"RepaintBLFCells(Phone Status Icon;C1#1;;)"});
    Device.EndUpdate(); // unmatched
    // The extra end must not take the count to -1. The next setter, outside any bracket, has to
    // repaint at once.
    EXPECT_EQ(Device.UpdateCount(), 0);
    Device.SetCampedOnCalls(3);
    EXPECT_EQ(Repaints().size(), 2);

    UI->ShuttingDown = true;
    Device.SetCampedOnCalls(0);
    Device.SetSubscriptionState("Inactive", "Control");
    // Still the two from before: neither a setter nor a change of subscription repaints any more.
    EXPECT_EQ(Repaints().size(), 2);
}

// The status window's lock is held while the change is written into it and released on every path,
// also when the window fails.
TEST_F(BLFResource, TheStatusWindowIsUnlockedOnEveryPath) {
    Lamps.Window = &Window;
    // The window is written to only while it shows this very device.
    Window.Shown = &Device;
    Monitor(Device);
    // Monitoring the device has already written to the window.
    Window.Calls.clear();
    Window.FailUpdates = true;
    Device.SetDoNotDisturb(true);
    // The window throws in the middle step and UnLock still follows. The exception does not reach
    // the caller of the setter but goes to the trace.
    EXPECT_EQ(Window.Calls, QStringList({"Lock", "UpdateDeviceFeatures", "UnLock"}));
    EXPECT_EQ(Window.Depth, 0);
    EXPECT_TRUE(Traced(R"("EXCEPTION","TCustomBLFResource.Refresh","window gone")"));
    // The failed write must not leave a repaint outstanding.
    EXPECT_FALSE(Device.RepaintPending());

    // A call snapshot the device drops still tells the window, then unlocks.
    Window.Calls.clear();
    // Call 9 is unknown and process 7 may not start one, so the device keeps nothing and the
    // window receives an update without a call.
    Device.UpdateCallStatus(false, OnDemandSnap(9, 5, -1, 7).get());
    EXPECT_EQ(Window.Calls, QStringList({"Lock", "UpdateCall()", "UnLock"}));

    // Another resource shown: this device's changes stay out of the window.
    TBLFDevice other;
    Window.Shown = &other;
    Window.Calls.clear();
    Device.SetDoNotDisturb(false);
    EXPECT_TRUE(Window.Calls.isEmpty());
    Lamps.Window = nullptr;
}

// Connected and held on one device: the connected call shows until it ends, then the held one; a
// conference stays a conference; events the device does not know and may not start are dropped.
TEST_F(BLFResource, CallsMergeIntoTheDeviceByPriority) {
    OnDemandDevice device;
    device.SetDDID("D1");
    Monitor(device);
    Ann.AddRow(1, "2001")->SetBLFResource(&device);
    Lamps.Window = &Window;
    Window.Shown = &device;

    // The connected call 1 stays current when the held call 2 arrives, although 2 is the newer.
    device.UpdateCallStatus(false, OnDemandSnap(1, 5, -1, 102).get());
    device.UpdateCallStatus(false, OnDemandSnap(2, 10, -1, 102).get());
    EXPECT_EQ(device.GetCallCount(), 2);
    EXPECT_EQ(device.GetCurrentCallID(), 1);
    EXPECT_EQ(device.GetStatusText(false), "Talking");
    // The snapshot passed in is gone by now, so RID must have been copied into the one the device
    // keeps.
    EXPECT_EQ(dynamic_cast<TOnDemandCallDeviceSnapShot*>(device.Call(1))->RID, "SEP01");

    UI->ClearCalls();
    Window.Calls.clear();
    // State 1 ends call 1: it is removed, the held call 2 takes over, and both steps together
    // cause one repaint. The window is still told about the call that ended.
    device.UpdateCallStatus(false, OnDemandSnap(1, 1, -1, 102).get());
    EXPECT_EQ(device.GetCallCount(), 1);
    EXPECT_EQ(device.Call(1), nullptr);
    EXPECT_EQ(device.GetCurrentCallID(), 2);
    EXPECT_EQ(device.GetStatusText(false), "Held");
    EXPECT_EQ(Repaints(), QStringList{"RepaintBLFCells(Phone Status Icon;C1#1;;)"});
    EXPECT_EQ(Window.Calls, QStringList({"Lock", "UpdateCall(1,1)", "UnLock"}));

    // A new ringing call ranks below the held one and ends unseen: freed at once, the held call stays.
    device.UpdateCallStatus(false, OnDemandSnap(3, 3, -1, 102).get());
    EXPECT_EQ(device.GetCurrentCallID(), 2);
    // The call that ends is not the current one, so the choice of the current call is left alone.
    device.UpdateCallStatus(false, OnDemandSnap(3, 1, -1, 102).get());
    EXPECT_EQ(device.Call(3), nullptr);
    EXPECT_EQ(device.GetCurrentCallID(), 2);

    // A conference never takes the place by priority, and keeps its state and cause on later events.
    device.UpdateCallStatus(false, OnDemandSnap(4, 5, 38, 102).get());
    // Call 4 is connected and call 2 merely held, yet 2 stays current: cause 38 makes call 4 a
    // conference.
    EXPECT_EQ(device.GetCurrentCallID(), 2);
    // Process 5 could not start a call, but call 4 is known, so the event is accepted. Its state
    // 10 and cause 16 are still not taken over.
    device.UpdateCallStatus(false, OnDemandSnap(4, 10, 16, 5).get());
    EXPECT_EQ(device.Call(4)->State, 5);
    EXPECT_EQ(device.Call(4)->Cause, 38);
    // With the held call gone, the conference is the only call left and becomes current.
    device.UpdateCallStatus(false, OnDemandSnap(2, 1, -1, 102).get());
    EXPECT_EQ(device.GetCurrentCallID(), 4);
    EXPECT_EQ(device.GetStatusText(false), "Conference");

    // Unknown calls: a later event (process other than 102) and a conference controller's event of
    // another instigator are dropped; the controller's own event is taken.
    device.UpdateCallStatus(false, OnDemandSnap(5, 5, -1, 7).get());
    // Cause 17 marks the conference controller. The snapshot carries the number 2001, so the
    // instigator 2999 is somebody else.
    auto controller = OnDemandSnap(6, 5, 17, 102);
    controller->Instigation = "2999";
    device.UpdateCallStatus(false, controller.get());
    // Neither call 5 nor call 6 was kept; the one counted is the conference, call 4.
    EXPECT_EQ(device.GetCallCount(), 1);
    controller->Instigation = "2001";
    // The same snapshot is taken now that its instigator matches 2001, and call 6 becomes current
    // ahead of the conference.
    device.UpdateCallStatus(false, controller.get());
    EXPECT_EQ(device.GetCallCount(), 2);
    EXPECT_EQ(device.GetCurrentCallID(), 6);
    EXPECT_EQ(device.GetStatusText(false), "Conference Controller");

    // The first instigator a call had stays.
    controller->Instigation = "2777";
    controller->Process = 102;
    device.UpdateCallStatus(false, controller.get());
    EXPECT_EQ(device.Call(6)->Instigation, "2001");
}

TEST_F(BLFResource, CallsFromTheCTServerAreNewWheneverUnknown) {
    // A plain device, not an on-demand one. Its snapshots have no process number, so an unknown
    // call is accepted as it stands.
    Monitor(Device);
    auto ringing = Snap(11, 3);
    ringing->Instigation = "2002";
    ringing->InstigationName = "Bob";
    Device.UpdateCallStatus(false, ringing.get());
    EXPECT_EQ(Device.GetCurrentCallID(), 11);
    EXPECT_EQ(Device.GetCallStateColour(), clRed);
    EXPECT_EQ(Device.CurrentCall()->InstigationName, "Bob");
    EXPECT_EQ(Device.CurrentCall()->CLI, "01234");
    auto outgoing = Snap(11, 5);
    // The colour depends on more than the state. Ringing is red; a connected call of type 2 is
    // green with origin 2 and blue with origin 1.
    outgoing->CallType = 2;
    Device.UpdateCallStatus(false, outgoing.get());
    EXPECT_EQ(Device.GetCallStateColour(), clGreen);
    // The state stays at 5 and only the origin changes, so later events must update the fields of
    // a call already held.
    outgoing->Origin = 1;
    Device.UpdateCallStatus(false, outgoing.get());
    EXPECT_EQ(Device.GetCallStateColour(), clBlue);
    Device.UpdateCallStatus(false, Snap(11, 1).get());
    // With no calls left, both the current call and its colour are reported as -1.
    EXPECT_EQ(Device.GetCurrentCallID(), -1);
    EXPECT_EQ(Device.GetCallStateColour(), -1);
    EXPECT_FALSE(Device.HasCalls());
    // An ended call the device never had: nothing kept.
    Device.UpdateCallStatus(false, Snap(12, 1).get());
    EXPECT_FALSE(Device.HasCalls());
}

TEST_F(BLFResource, WithdrawnWhisperPagesLeaveAndClearThePendingRetraction) {
    // The withdrawal reads the pending retraction from this global, so it must exist before any
    // message arrives.
    G_InvokeIDs = std::make_unique<TInvokeIDs>();
    TServiceQueueList serviceQueues;
    G_ServiceQueueList = &serviceQueues;
    auto* held = new TServiceQCall;
    // The same number as in the message below. The match is what marks the page as waiting in the
    // service queue.
    held->CallID = 601;
    serviceQueues.ServiceCalls.Insert(held);
    Monitor(Device);
    Ann.AddRow(1, "2001")->SetBLFResource(&Device);
    Lamps.Window = &Window;
    Window.Shown = &Device;
    EXPECT_EQ(Device.GetMessageImageIndex(), biNone);
    EXPECT_EQ(Device.GetMessageText(), "");
    // Until the flags are set nothing is shown. After that the first flag decides between
    // available and unavailable.
    Device.SetMessageFlags(false, true);
    EXPECT_EQ(Device.GetMessageImageIndex(), biWhisperPageUnavailable);
    EXPECT_EQ(Device.GetMessageText(), "Whisper Page feature unavailable");
    Device.SetMessageFlags(true, true);
    EXPECT_EQ(Device.GetMessageImageIndex(), biWhisperPageAvailable);
    EXPECT_EQ(Device.GetMessageText(), "Whisper Page feature available");

    TMessageDeviceSnapShot message;
    message.DDID = "D1";
    message.MessageText = "M1";
    // State 2 adds the page under its text M1; state 1, further down, withdraws it.
    message.MessageState = 2;
    message.SetMessageCallID(601);
    message.Text2 = "Call Reception";
    UI->ClearCalls();
    Window.Calls.clear();
    Device.UpdateMsgStatus(false, &message);
    ASSERT_EQ(Device.PageMessageCount(), 1);
    EXPECT_TRUE(Device.PageMessage("M1")->InServiceQueue);
    // A page held by the device takes precedence over the available icon set just before.
    EXPECT_EQ(Device.GetMessageImageIndex(), biWhisperPagePending);
    EXPECT_EQ(Device.GetMessageText(), "Whisper Page pending");
    EXPECT_EQ(Repaints(), QStringList{"RepaintBLFCells(Whisper Page Icon;C1#1;;)"});
    EXPECT_EQ(Window.Calls, QStringList({"Lock", "UpdateMessage(M1,2)", "UnLock"}));
    Device.UpdateMsgStatus(false, &message); // the same again: nothing to repaint
    EXPECT_EQ(Repaints().size(), 1);

    // Stands for a retraction under way for M1, with 55 as its request number. Withdrawing that
    // same page has to clear both.
    G_InvokeIDs->LastPageMessageRef = "M1";
    G_InvokeIDs->RecallXMLMessage = 55;
    message.MessageState = 1;
    Window.Calls.clear();
    Device.UpdateMsgStatus(false, &message);
    EXPECT_EQ(Device.PageMessageCount(), 0);
    // With no page left the icon falls back to what the flags say.
    EXPECT_EQ(Device.GetMessageImageIndex(), biWhisperPageAvailable);
    EXPECT_EQ(G_InvokeIDs->LastPageMessageRef, "");
    EXPECT_EQ(G_InvokeIDs->RecallXMLMessage, 0);
    EXPECT_EQ(Window.Calls, QStringList({"Lock", "UpdateMessage(M1,1)", "UnLock"}));
    EXPECT_EQ(Repaints().size(), 2);

    // Withdrawing one the device never had, and another's pending retraction, change nothing.
    G_InvokeIDs->LastPageMessageRef = "M7";
    message.MessageText = "M2";
    // M2 is not held here, so there is nothing to remove, and the reference to M7 does not match
    // it and stays.
    Device.UpdateMsgStatus(true, &message);
    EXPECT_EQ(G_InvokeIDs->LastPageMessageRef, "M7");
    EXPECT_EQ(Device.PageMessageCount(), 0);

    // The queue list is a local of this test, so the global must let go of it before the test
    // ends.
    G_ServiceQueueList = nullptr;
    G_InvokeIDs.reset();
}

// A key asked for again counts as new only while more keys than rows and calls exist.
TEST_F(BLFResource, TagsCountAgainstTheRowsShowingTheResource) {
    // The blanks around the number check that the key is trimmed: the row's link is found under
    // 2001.
    RecordingPhoneRow* row = Ann.AddRow(1, " 2001 ");
    row->SetBLFResource(&Device);
    EXPECT_TRUE(Device.HasTag("2001"));
    // One key and one row, so the row already accounts for the request and it is not new.
    EXPECT_FALSE(Device.AddTag("2001"));
    EXPECT_TRUE(Device.AddTag("2002"));
    // 2002 has made it two keys against one row, so the same request that was refused above now
    // counts as new.
    EXPECT_TRUE(Device.AddTag("2001"));
    EXPECT_FALSE(Device.IsUnused());
    // Unlinking the row takes its key along. 2002 was asked for separately and keeps the resource
    // in use.
    row->SetBLFResource(nullptr);
    EXPECT_EQ(Device.Tags(), QStringList{"2002"});
    EXPECT_FALSE(Device.IsUnused());
    Device.RemoveTag("2002");
    EXPECT_TRUE(Device.IsUnused());
}

TEST_F(BLFResource, AssociatesAreRowsAndServiceQueueCallsOnly) {
    try {
        Device.AddAssociate(nullptr);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TCustomBLFResource.ValidAssociateObject. No object.");
    }
    TBLFDevice notARow;
    try {
        // A device is a resource like the one it is offered to, but neither a row nor a call. The
        // message names the rejected class.
        Device.AddAssociate(&notARow);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TCustomBLFResource.ValidAssociateObject. Invalid type: TBLFDevice.");
    }
    EXPECT_FALSE(Device.HasAssociates());

    // The first row with a named contact is the primary one; when it goes, the next named one.
    RecordingContact nameless("C0");
    RecordingPhoneRow* first = nameless.AddRow(1, "2001");
    first->SetBLFResource(&Device);
    // With no named contact in sight, the nameless row has to serve as the primary one.
    EXPECT_EQ(Device.PrimaryPhoneRow(), first);
    RecordingPhoneRow* second = Ann.AddRow(1, "2001");
    second->SetBLFResource(&Device);
    // A row with a named contact displaces the nameless one, although it was linked later.
    EXPECT_EQ(Device.PrimaryPhoneRow(), second);
    EXPECT_EQ(Device.ContactName(), "Ann Smith");
    second->SetBLFResource(nullptr);
    // The nameless row is still linked but is not taken back as primary once a named one has gone.
    EXPECT_EQ(Device.PrimaryPhoneRow(), nullptr);
    // The name last found is kept even without a primary row.
    EXPECT_EQ(Device.ContactName(), "Ann Smith");
}

// Rows and calls hold a resource without owning it: a resource that goes leaves none of them pointing at
// it, and repaints them.
TEST_F(BLFResource, AResourceThatGoesDetachesEveryRowAndCall) {
    QList<int32_t> invalidated;
    sessiontest::FakeCallsWindow window;
    // Records which call rows are asked to redraw, as the call has no contact row to repaint.
    window.InvalidateCallProgressRowFn = [&](int32_t callID) { invalidated << callID; };
    TScopedService<ICallsWindow> windowScope(&window);
    RecordingContact bob("C2", "Bob", "Jones");
    RecordingPhoneRow* annRow = Ann.AddRow(1, "2001");
    RecordingPhoneRow* bobRow = bob.AddRow(4, "2001");
    TServiceQCall call;
    call.CallID = 701;
    call.CallForExt = "2001";
    {
        auto device = std::make_unique<TBLFDevice>();
        Monitor(*device);
        annRow->SetBLFResource(device.get());
        bobRow->SetBLFResource(device.get());
        call.SetBLFResource(device.get());
        // Two rows and one service queue call, all linked without being owned.
        EXPECT_EQ(device->Associates().size(), 3u);
        UI->ClearCalls();
        // Linking has repainted already. With both records emptied, what follows comes from
        // destroying the device at the closing brace.
        invalidated.clear();
    }
    // The device no longer exists here, so a pointer left in a row or in the call would dangle.
    EXPECT_EQ(annRow->Resource, nullptr);
    EXPECT_EQ(bobRow->Resource, nullptr);
    EXPECT_EQ(annRow->Detached, 1);
    EXPECT_EQ(bobRow->Detached, 1);
    EXPECT_EQ(call.BLFResource, nullptr);
    EXPECT_EQ(invalidated, QList<int32_t>{701});
    // Rows are written as contact and row number, so Bob's row 4 is C2#4, and calls follow after
    // the semicolon. The comparison fixes both the number of repaints and the order within each.
    EXPECT_EQ(Repaints(), QStringList({"RepaintBLFCells(Phone Status Icon;C1#1,C2#4;701;)",
                                       "RepaintBLFCells(Phone Status Icon;C2#4,C1#1;;)"}));
}

// A resource frees the devices it owns; a device that goes leaves its resource's list.
TEST_F(BLFResource, AResourceOwnsItsDevices) {
    class Line : public TBLFDevice {
    public:
        int32_t GetStateImageIndex(bool) const override { return biCallInUse; }
    };
    auto resource = std::make_unique<OnDemandDevice>();
    auto* first = new Line;
    first->SetDDID("L1");
    first->UpdateCallStatus(false, Snap(1, 5).get());
    auto* second = new Line;
    second->SetDDID("L2");
    second->UpdateCallStatus(false, Snap(2, 3).get());
    // A second call on the same line, so that the total below differs from the number of devices.
    second->UpdateCallStatus(false, Snap(3, 10).get());
    // From here the resource owns the line and frees it, so the plain pointers must not be deleted
    // twice.
    resource->AddDevice(first);
    resource->AddDevice(second);
    EXPECT_EQ(first->Owner(), resource.get());
    // The qualified name runs the base class version and not an override. It adds up the calls of
    // the owned devices: one on the first and two on the second.
    EXPECT_EQ(resource->TCustomBLFResource::GetCallCount(), 3);
    // The line takes itself out of the list as it is destroyed; otherwise the reset below would
    // free it a second time.
    delete second;
    EXPECT_EQ(resource->DeviceCount(), 1);
    EXPECT_EQ(resource->Device(0), first);
    resource.reset(); // frees first (ASan)
}

TEST(CanAdoptResource, OnlyAnotherOnDemandResourceAskedForTheKeyReplacesAnInactiveOne) {
    OnDemandDevice candidate, active;
    TBLFDevice inactive;
    // Only the candidate has been asked for 2001, which is why the same check with 2002 fails
    // further down.
    candidate.AddTag("2001");
    active.SetSubscriptionState("Active", "Control");
    EXPECT_TRUE(CanAdoptResource(nullptr, &candidate, "2001"));
    EXPECT_TRUE(CanAdoptResource(&inactive, &candidate, "2001"));
    EXPECT_FALSE(CanAdoptResource(&active, &candidate, "2001"));
    // The candidate is inactive, on demand and has the key, so the refusal can come only from its
    // being the resource already in place.
    EXPECT_FALSE(CanAdoptResource(&candidate, &candidate, "2001"));
    EXPECT_FALSE(CanAdoptResource(&inactive, &candidate, "2002"));
    // The key is added so that being not on demand is the one condition left to fail.
    inactive.AddTag("2001");
    EXPECT_FALSE(CanAdoptResource(nullptr, &inactive, "2001")); // not on demand
}

} // namespace
