/*
 * Feeds queue, colleague, device, call and server records straight into the EVT_ handlers and
 * checks what they leave in the shared session state, such as the queue lists, the extension's
 * line, the BLF devices and the status panel. The fixture answers the handlers' questions through
 * replaceable function members, many of which read a captured variable, so a test changes an
 * answer by changing that variable between two events. Events are plain values built by small
 * helpers; a record travels inside one as a bare pointer and has to outlive the handler's call.
 * Order matters in most tests, because a later event builds on the queues, colleagues or devices
 * that earlier ones created.
 */
#include "session/calls/AgentEvents.h"
#include "CallModelTestSupport.h"
#include "ct_client/DirectoryRequestRecords.h"
#include "ct_client/ICDServerInformation.h"
#include "ct_client/ServerRecords.h"
#include "ct_client/StateEventRecords.h"
#include "presence/fake/RecordingBLFDevice.h"
#include "presence/model/DeviceSnapShot.h"
#include "session/messages/InvokeIDs.h"
#include "session/model/ICDUserPreferencesDetails.h"
#include "support/FakeLinks.h"

#include <gtest/gtest.h>

namespace {

using sessiontest::CallModelTest;

// Goes into the MACAddress of events made by WithObject and serves as the RID of the agent's own
// device. Snapshots of other devices get a different RID, so the own device differs from them in
// both DDID and RID.
constexpr char kMAC[] = "00:11:22:33:44:55";

class AgentEvents : public CallModelTest {
protected:
    void SetUp() override {
        CallModelTest::SetUp();
        CallsWindow.ShowIndividualQueuesFn = [] { return true; };
        CallsHost.AgentDDIDFn = [] { return QString("D1"); };
        // The extension is logged in as D1, the same DDID that AgentDDIDFn gives. A snapshot for
        // D1 is therefore the agent's own device, and one for D9 is somebody else's.
        Extension = std::make_unique<TExtensionDetails>();
        Extension->SetLoggedInDDID("D1");
        CallsConnection.IsFailoverInProgressFn = [this] { return Failover; };
        CallsHost.ExtensionFn = [this] { return Extension.get(); };
        // Moving out of the reference empties the handler's pointer and makes Snapshots the owner,
        // so the object can still be examined after the handler has returned.
        CallsHost.AddDeviceSnapShotEventFn = [this](std::unique_ptr<TObject>& snapshot) {
            Snapshots.push_back(std::move(snapshot));
        };
        // Static and system devices are both recorded in this one list, so tests tell them apart
        // by IsSystemDevice and by the recorded Add call.
        BLFLists.StaticList = &BLF;
        PresenceLink.PresenceServerInfoFn = [this] { return &Presence; };
        UI->Components[kOutOfServiceImage].Visible = false;
    }
    void TearDown() override {
        // Released before the base tears down. Left to the member's destructor, the extension
        // would live on until after the base's TearDown.
        Extension.reset();
        CallModelTest::TearDown();
    }
    // The state selects the action: 1 adds, 2 amends and 3 deletes. The location is derived from
    // the reference, so "Q2" gives "R-Q2", which the tests later use as the RRG. The internal
    // phrase carries spaces on purpose, to show that the handler trims it.
    static TAgentEventProps QueueEvent(int32_t state, int32_t type, const QString& ref, const QString& name,
                                       int32_t status) {
        TAgentEventProps p;
        p.EventDataState = state;
        p.EventItemType = type;
        p.EventQueueReference = ref;
        p.EventName = name;
        p.EventStatusCode = status;
        p.EventLocation = "R-" + ref;
        p.EventAgentQueueInternalPhraseReference = " I1 ";
        p.EventAgentQueueExternalPhraseReference = "E1";
        return p;
    }
    // The queue's mode travels in the item type field, where 3 means emergency. The state is 2
    // even for a reference not sent before, so the handler must create an entry when it has none
    // to amend.
    static TAgentEventProps ICDQueueEvent(const QString& ref, int32_t mode) {
        TAgentEventProps p = QueueEvent(2, mode, ref, "ICD " + ref, 1);
        return p;
    }
    TICDDeviceSnapshot Snapshot(const QString& ddid, const QString& rid) {
        TICDDeviceSnapshot s;
        s.DDID = ddid;
        s.DN = "2001";
        s.RID = rid;
        s.CT_Monitor_Ind = true;
        s.Service_Ind = true;
        return s;
    }
    // The pointer is stored as it is, without a copy. Callers pass the address of a local record,
    // so the handler may neither delete it nor rely on it after returning.
    TAgentEventProps WithObject(TObject* object) {
        TAgentEventProps p;
        p.MACAddress = kMAC;
        p.EventObject = object;
        return p;
    }

    // Read through the captured this whenever a handler asks, so a test can set it after SetUp and
    // the next event already sees it.
    bool Failover = false;
    std::unique_ptr<TExtensionDetails> Extension;
    presencetest::RecordingBLFDeviceList BLF;
    std::vector<std::unique_ptr<TObject>> Snapshots;
    TServerIPInfo Presence;
    sessiontest::FakePresenceLink PresenceLink;
    // Members are destroyed in reverse order, so a scope ends before the link it was given, and
    // PresenceLink goes before the Presence record that its function returns. Keep this order when
    // adding links.
    TScopedService<IPresenceLink> PresenceLinkScope{&PresenceLink};
    sessiontest::FakeBLFListsLink BLFLists;
    TScopedService<IBLFListsLink> BLFListsScope{&BLFLists};
};

// Walks one queue through adding, amending and deleting, and shows that the item type decides
// which list is touched: 6 and 11 go to the agent's queues, 7 to the service queues.
TEST_F(AgentEvents, AgentQueueEventsAddUpdateAndDeleteQueues) {
    // The spaces around reference and name are part of the test. The queue must be found as "Q1",
    // or the later events for "Q1" would create a second queue instead of amending this one.
    EVT_Process_Agent_Queue(QueueEvent(1, 6, " Q1 ", " Sales ", 1));
    ASSERT_NE(Queues->FindQueue("Q1"), nullptr);
    EXPECT_EQ(Queues->FindQueue("Q1")->Name, "Sales");
    EXPECT_EQ(Queues->FindQueue("Q1")->StateText, "Logged In");
    EXPECT_EQ(Queues->FindQueue("Q1")->InternalPhrase, "I1");
    EXPECT_EQ(Queues->FindQueue("Q1")->Kind, 6);
    EVT_Process_Agent_Queue(QueueEvent(2, 6, "Q1", "Sales Desk", 2));
    EXPECT_EQ(Queues->FindQueue("Q1")->Name, "Sales Desk");
    EXPECT_EQ(Queues->FindQueue("Q1")->StateText, "Logged Out");
    EVT_Process_Agent_Queue(QueueEvent(1, 11, "Q2", "Forced", 3)); // status 3: no state text
    EXPECT_EQ(Queues->FindQueue("Q2")->StateText, "");
    EVT_Process_Agent_Queue(QueueEvent(1, 4, "Q3", "IVR", 1)); // other item types are ignored
    EXPECT_EQ(Queues->GetCount(), 2);
    // A delete needs no more than the reference; name and status are empty here.
    EVT_Process_Agent_Queue(QueueEvent(3, 6, "Q1", "", 0));
    EXPECT_EQ(Queues->FindQueue("Q1"), nullptr);

    // Type 7 lands in ServiceQueues under its reference, with the event's location, R-S1, as its
    // RRG.
    EVT_Process_Agent_Queue(QueueEvent(1, 7, "S1", " Held ", 4));
    ASSERT_NE(ServiceQueues.Find("S1"), nullptr);
    EXPECT_EQ(ServiceQueues.Find("S1")->Name, " Held "); // service queue names are kept as sent
    EXPECT_EQ(ServiceQueues.Find("S1")->RRG, "R-S1");
    EVT_Process_Agent_Queue(QueueEvent(3, 7, "S1", "", 0));
    EXPECT_EQ(ServiceQueues.Find("S1"), nullptr);
}

TEST_F(AgentEvents, AllQueuesGoIntoEmergencyOnlyWhenEveryQueueIs) {
    EVT_Process_ICD_Queue(ICDQueueEvent("Q1", 3)); // no queues yet: never emergency
    EXPECT_EQ(Queues->AllQueues->Mode, -1);
    // Q1 takes over the mode 3 that arrived before the queue existed. Q2 and Q3 have had no such
    // entry yet, so the emergency is not complete.
    for (const char* ref : {"Q1", "Q2", "Q3"})
        EVT_Process_Agent_Queue(QueueEvent(1, 6, ref, ref, 1));
    EXPECT_EQ(Queues->FindQueue("Q1")->Mode, 3); // taken from the ICD queue entry
    // Two of three queues are now in mode 3, and AllQueues stays at -1 until the third follows.
    EVT_Process_ICD_Queue(ICDQueueEvent("Q2", 3));
    EXPECT_EQ(Queues->AllQueues->Mode, -1);
    // The agent has to count as ready before the mode changes, because the handler rewrites the
    // status panel from this status: first "Ready (Emergency).", later "Ready." again.
    Env->AgentStatus = 2;
    EVT_Process_ICD_Queue(ICDQueueEvent("Q3", 3));
    EXPECT_EQ(Queues->AllQueues->Mode, 3);
    EXPECT_TRUE(Queues->IsInEmergency());
    EXPECT_EQ(UI->StatusPanels[1], "Ready (Emergency).");
    // One queue leaving mode 3 is enough to end the common emergency. AllQueues goes back to -1,
    // not to the mode 1 of the queue that left.
    EVT_Process_ICD_Queue(ICDQueueEvent("Q2", 1));
    EXPECT_EQ(Queues->AllQueues->Mode, -1);
    EXPECT_EQ(Queues->AllQueues->InitialMode, -1);
    EXPECT_EQ(UI->StatusPanels[1], "Ready.");
    EXPECT_EQ(QueueLocations.GetCount(), 3);
    EXPECT_EQ(QueueLocations.IndexByRRG("R-Q2"), QueueLocations.IndexOf("Q2"));
    // Deleting must take the entry out of both lookups, by reference and by RRG. A leftover in
    // either would return an index to an entry that is gone.
    TAgentEventProps gone = ICDQueueEvent("Q2", 1);
    gone.EventDataState = 3;
    EVT_Process_ICD_Queue(gone);
    EXPECT_EQ(QueueLocations.IndexOf("Q2"), -1);
    EXPECT_EQ(QueueLocations.IndexByRRG("R-Q2"), -1);
}

TEST_F(AgentEvents, FailoverMarkedEventsChangeNothingDuringAFailover) {
    Failover = true;
    EVT_Process_Agent_Queue(QueueEvent(1, 6, "Q1", "Sales", 1));
    EVT_Process_ICD_Queue(ICDQueueEvent("Q1", 3));
    // This is the agent's own device, which outside a failover would create a line and a BLF
    // device. That makes the empty lists below meaningful.
    TICDDeviceSnapshot device = Snapshot("D1", kMAC);
    EVT_Process_Device_SnapShot(WithObject(&device));
    TICDDeviceCallSnapshot call;
    EVT_Process_CallDevice_SnapShot(WithObject(&call));
    EXPECT_EQ(Queues->GetCount(), 0);
    EXPECT_EQ(QueueLocations.GetCount(), 0);
    EXPECT_EQ(Extension->Lines.GetCount(), 0);
    EXPECT_TRUE(BLF.Devices.empty());
    EXPECT_TRUE(Snapshots.empty());
    // The others still apply.
    TAgentEventProps colleague;
    colleague.EventAgentReference = "ANN";
    colleague.EventStatusCode = 4;
    EVT_Process_Colleague(colleague);
    EXPECT_NE(Colleagues.Find("ANN"), nullptr);
}

// A colleague is listed as ready in a queue while two things hold: a status of 4 and membership of
// that queue. The two arrive in separate events, and the test changes the status while the
// membership stays.
TEST_F(AgentEvents, ColleaguesAndTheirQueuesMakeReadyColleagues) {
    EVT_Process_Agent_Queue(QueueEvent(1, 6, "Q1", "Sales", 1));
    TAgentEventProps ann;
    ann.EventAgentReference = " ANN ";
    ann.EventName = " Ann ";
    ann.EventExtension = " 2002 ";
    ann.EventStatusCode = 4;
    EVT_Process_Colleague(ann);
    ASSERT_NE(Colleagues.Find("ANN"), nullptr);
    EXPECT_EQ(Colleagues.Find("ANN")->Extension, "2002");
    TAgentEventProps joins;
    joins.EventAgentReference = "ANN";
    joins.EventQueueReference = " Q1 ";
    joins.EventStatusCode = 1;
    // Joining lists ANN at once, since her status 4 is already known. It also sets ServesQueues.
    EVT_SVR_Process_Colleague_Queue(joins);
    EXPECT_TRUE(Env->ServesQueues);
    EXPECT_EQ(Queues->FindQueue("Q1")->ReadyColleagues, QStringList{"ANN"});
    // Status 8 takes her out of the ready list but keeps her membership. The return to 4 below
    // lists her again without a new queue event.
    ann.EventStatusCode = 8;
    EVT_Process_Colleague(ann);
    EXPECT_TRUE(Queues->FindQueue("Q1")->ReadyColleagues.isEmpty());
    ann.EventStatusCode = 4;
    EVT_Process_Colleague(ann);
    EXPECT_EQ(Queues->FindQueue("Q1")->ReadyColleagues, QStringList{"ANN"});
    ann.EventStatusCode = 2; // logged off: gone, and out of every list
    EVT_Process_Colleague(ann);
    EXPECT_EQ(Colleagues.Find("ANN"), nullptr);
    EXPECT_TRUE(Queues->FindQueue("Q1")->ReadyColleagues.isEmpty());
}

// The own device's snapshot takes two paths, to the extension's line and to the BLF device. The
// repeat then shows that unchanged values are not written a second time.
TEST_F(AgentEvents, OwnDeviceSnapshotUpdatesTheLineAndTheBLFDevice) {
    TICDDeviceSnapshot device = Snapshot("D1", kMAC);
    device.Do_Not_Disturb = true;
    device.Forward_OnBusy = "3001";
    EVT_Process_Device_SnapShot(WithObject(&device));
    ASSERT_NE(Extension->LoggedInLine, nullptr);
    EXPECT_TRUE(Extension->IsDoNotDisturb());
    // The message is queued by the handler rather than shown inside it, so MsgBoxes has to be read
    // after the queue has run.
    RunQueued();
    EXPECT_EQ(MsgBoxes, QStringList{"5:Your phone has been set to do not disturb."});
    presencetest::RecordingBLFDevice* blf = BLF.At("D1");
    ASSERT_NE(blf, nullptr);
    EXPECT_FALSE(blf->IsSystemDevice());
    EXPECT_TRUE(blf->DND);
    // The on-busy target is kept at index 2 of the forwards.
    EXPECT_EQ(blf->Forwards[2], "3001");
    // Zero means that BeginUpdate and EndUpdate balanced. A missing EndUpdate would leave the
    // device in its update state.
    EXPECT_EQ(blf->UpdateDepth, 0);

    // The same values again: only the subscription state is set.
    blf->Calls.clear();
    EVT_Process_Device_SnapShot(WithObject(&device));
    EXPECT_EQ(blf->Calls, (QStringList{"BeginUpdate", "SetSubscriptionState(Active,Control)", "EndUpdate"}));

    // Another device's snapshot leaves the line alone.
    TICDDeviceSnapshot other = Snapshot("D9", "AA:BB");
    // False here is the opposite of what the line holds. Had this snapshot reached the line,
    // IsDoNotDisturb below would have turned false.
    other.Do_Not_Disturb = false;
    EVT_Process_Device_SnapShot(WithObject(&other));
    EXPECT_TRUE(Extension->IsDoNotDisturb());
    EXPECT_NE(BLF.At("D9"), nullptr);
}

// A new device becomes a system device when the record's DeviceURef names a known park device, and
// a static one otherwise.
TEST_F(AgentEvents, NewDevicesAreMadeSystemOrStaticAndLinkedToTheirHuntDevice) {
    auto* park = new TParkDevice;
    park->UniqueRef = "P1";
    park->DN = "7001";
    ParkDevices.Add(park);
    TICDDeviceSnapshot record = Snapshot("PD1", "R7");
    // Matches the park device's UniqueRef, and this match alone ties the two together; the DDID
    // "PD1" is not yet known to the park device.
    record.DeviceURef = "P1";
    EVT_Process_Device_SnapShot(WithObject(&record));
    ASSERT_EQ(BLF.Devices.size(), 1u);
    presencetest::RecordingBLFDevice* blf = BLF.Devices.front().get();
    EXPECT_TRUE(blf->IsSystemDevice());
    // The link is checked from both ends, since one set on a single side would let a lookup from
    // the other side fail.
    EXPECT_EQ(blf->HuntDevice(), park);
    EXPECT_EQ(park->BLFDevice(), blf);
    EXPECT_EQ(blf->DDID(), "PD1");
    // The system device is added under the reference P1, although its DDID is PD1. The static one
    // below is added under its DDID.
    EXPECT_EQ(BLF.Calls.front(), "AddSystemBLF(P1)");
    TICDDeviceSnapshot plain = Snapshot("D7", "R8");
    EVT_Process_Device_SnapShot(WithObject(&plain));
    ASSERT_NE(BLF.At("D7"), nullptr);
    EXPECT_FALSE(BLF.At("D7")->IsSystemDevice());
    EXPECT_EQ(BLF.Calls.back(), "AddStaticBLF(D7)");
}

TEST_F(AgentEvents, FirstSnapshotOfAParkDeviceGivesItItsDDID) {
    // As the download left it: a system device of the park device, without DDID yet.
    auto* park = new TParkDevice;
    park->UniqueRef = "P1";
    park->DN = "7001";
    ParkDevices.Add(park);
    // Already linked and listed under P1, so the snapshot has to find this object by the park
    // device and fill in its DDID. Making a second device for PD1 would leave two for one park
    // position.
    auto* blf = new presencetest::RecordingBLFDevice(true, "P1");
    blf->SetDN("7001");
    blf->SetHuntDevice(park);
    BLF.AddSystemBLF(blf);
    QList<TParkDevice*> updated;
    sessiontest::FakeCallHandlingLink callHandling;
    callHandling.UpdateParkedCallsFn = [&](TParkDevice* device) { updated << device; };
    // Declared after the fake link, so it ends first and the registration never outlasts the
    // object it refers to.
    const TScopedService<ICallHandlingLink> callHandlingScope(&callHandling);
    TICDDeviceSnapshot record = Snapshot("PD1", "R7");
    record.DeviceURef = "P1";
    EVT_Process_Device_SnapShot(WithObject(&record));
    // Comparing addresses proves that the existing device was reused and can now be found by its
    // DDID.
    EXPECT_EQ(BLF.At("PD1"), blf);
    EXPECT_EQ(ParkDevices.FindDevice("PD1"), park);
    EXPECT_EQ(park->DDID, "PD1");
    EXPECT_EQ(park->RID, "R7");
    // The parked calls are refreshed exactly once, for the device that has just received its DDID.
    EXPECT_EQ(updated, QList<TParkDevice*>{park});
}

TEST_F(AgentEvents, CallDeviceSnapshotsReachTheSnapshotTransactionWholly) {
    TICDDeviceCallSnapshot record;
    record.Device = "D5";
    record.ElementType = 2;
    record.InstanceReference = "U1";
    record.CallIdentifier = 77;
    record.Kind = 3;
    // Three different numbers, so that a swapped field would show: the first becomes State, the
    // second CallType and the third Origin.
    record.Values = {1, 2, 3};
    // The first and the last text used here, at 0 and 7, become OriginalCLI and DDIName.
    record.Texts[0] = "a";
    record.Texts[7] = "h";
    EVT_Process_CallDevice_SnapShot(WithObject(&record));
    ASSERT_EQ(Snapshots.size(), 1u);
    // The host receives a plain TObject, so the cast checks the type that the receiver depends on.
    auto* snapshot = dynamic_cast<TCallDeviceSnapShot*>(Snapshots.front().get());
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->DDID, "D5");
    EXPECT_EQ(snapshot->CallID, 77);
    EXPECT_EQ(snapshot->ElementType, 2);
    EXPECT_EQ(snapshot->InstanceReference, "U1");
    EXPECT_EQ(snapshot->Kind, 3);
    EXPECT_EQ(snapshot->Values, record.Values);
    EXPECT_EQ(snapshot->Texts, record.Texts);
    // The call's fields the lamps read: state, type and origin; each number before its name.
    EXPECT_EQ(snapshot->State, 1);
    EXPECT_EQ(snapshot->CallType, 2);
    EXPECT_EQ(snapshot->Origin, 3);
    EXPECT_EQ(snapshot->OriginalCLI, "a");
    EXPECT_EQ(snapshot->DDIName, "h");

    // A call that has gone carries no details: on hook, whatever the record's values still hold.
    Snapshots.clear();
    // Kind 1 marks the call as gone. The values are chosen to differ from the expected result:
    // copying them would give State 5 and CallType 1 instead of 1 and -1.
    record.Kind = 1;
    record.Values = {5, 1, 2};
    EVT_Process_CallDevice_SnapShot(WithObject(&record));
    ASSERT_EQ(Snapshots.size(), 1u);
    // Clearing the list destroyed the object the pointer referred to, so it is fetched anew before
    // use.
    snapshot = dynamic_cast<TCallDeviceSnapShot*>(Snapshots.front().get());
    EXPECT_EQ(snapshot->State, 1);
    EXPECT_EQ(snapshot->CallType, -1);
    EXPECT_EQ(snapshot->OriginalCLI, "");
}

TEST_F(AgentEvents, ServerInformationNamingLocalhostMeansTheCTServersHost) {
    TICDServerInformation record;
    // The mixed case shows that the name is compared without regard to case. Both hosts are
    // replaced by the event's ServerName, while the ports stay as sent.
    record.PresenceServerHost = "LocalHost";
    record.PresenceServerPort = 5222;
    record.CTIServerHost = "localhost";
    record.CTIServerPort = 7000;
    TAgentEventProps agent;
    agent.ServerName = "ct1.example";
    bool ended = false, downloads = false;
    CallsConnection.ServerInfoEndEventFn = [&] { ended = true; };
    CallsDownload.DownloadsAfterServerInfoFn = [&] { downloads = true; };
    EVT_ServerInformation(record, agent);
    EXPECT_TRUE(Env->ServerInfoReceived);
    EXPECT_EQ(Presence.Host, "ct1.example");
    EXPECT_EQ(Presence.Port, 5222);
    EXPECT_EQ(Env->CTIServerInfo->Host, "ct1.example");
    EXPECT_EQ(Env->CTIServerInfo->Port, 7000);
    // The end of the server information is reported whether or not the agent is logged in; the
    // downloads wait for the login.
    EXPECT_TRUE(ended);
    EXPECT_FALSE(downloads); // not logged in
    record.CTIServerHost = "cti.example";
    agent.LoggedIn = true;
    EVT_ServerInformation(record, agent);
    EXPECT_EQ(Env->CTIServerInfo->Host, "cti.example");
    EXPECT_TRUE(downloads);
}

// The check of the action is made when the record arrives. A record that comes while the view is
// off is dropped, so the count stays 0 until the next one is sent.
TEST_F(AgentEvents, WallboardOnlyWithTheStatisticsView) {
    EVT_Process_Agent_Queue(QueueEvent(1, 6, "Q1", "Sales", 1));
    TICDWallboardQueue record;
    record.QueueReference = "Q1";
    record.CallsAbandoned = 4;
    TAgentEventProps agent = WithObject(&record);
    UI->Actions["ViewQueueStatsAction"].Checked = false;
    EVT_ProcessWallboard(agent);
    EXPECT_EQ(Queues->FindQueue("Q1")->CallsAbandoned, 0);
    UI->Actions["ViewQueueStatsAction"].Checked = true;
    EVT_ProcessWallboard(agent);
    EXPECT_EQ(Queues->FindQueue("Q1")->CallsAbandoned, 4);
}

// The conditions are switched on from the weakest to the strongest and none is switched off again.
// Each new text therefore proves that its condition is tested before those already true: queue
// unavailable, partial failover, publisher online, then plain ready.
TEST_F(AgentEvents, ReadyStatusTextFirstMatchWins) {
    // The connected flag stays false throughout, so the publisher's text is shown while the
    // session is not connected to it.
    bool partial = false, publisher = false, connected = false;
    CallsConnection.PartialFailoverFn = [&] { return partial; };
    CallsConnection.PublisherAvailableFn = [&] { return publisher; };
    CallsConnection.ConnectedToPublisherFn = [&] { return connected; };
    TAgentEventProps ready;
    ready.EventStatusCode = 2;
    EVT_Process_Agent_Status(ready);
    EXPECT_EQ(UI->StatusPanels[1], "Ready.");
    publisher = true;
    EVT_Process_Agent_Status(ready);
    EXPECT_EQ(UI->StatusPanels[1], "Publisher is now online");
    partial = true;
    EVT_Process_Agent_Status(ready);
    EXPECT_EQ(UI->StatusPanels[1], "Partial failover");
    Env->QueueUnavailable = true;
    EVT_Process_Agent_Status(ready);
    EXPECT_EQ(UI->StatusPanels[1], "Queue Unavailable");
}

// Five status events lead to three switches. The first two add nothing, one because no call waits
// and one because a call is active; then follow on, off at status 0, and on again for a held call.
TEST_F(AgentEvents, AutoAnswerFollowsTheAgentStatus) {
    bool running = false;
    QList<bool> switched;
    CallsHost.AutoAnswerCallsFn = [] { return true; };
    CallsHost.AutoAnswerTimerRunningFn = [&] { return running; };
    CallsHost.SetAutoAnswerTimerStateFn = [&](bool on) { switched << on; };
    // The calls feature's lists; the queued calls are those the window lists.
    struct : ICallListCounts {
        int32_t ActiveCallCount() const override { return Active; }
        std::vector<TCallProgressRow> CallProgressRows() const override { return Rows; }
        int32_t Active = 0;
        std::vector<TCallProgressRow> Rows;
    } lists;
    CallsHost.CallListsFn = [&] { return &lists; };
    TAgentEventProps status;
    status.EventStatusCode = 2;
    EVT_Process_Agent_Status(status); // nothing waiting
    UI->QueuedCalls = 1;
    lists.Active = 1;
    EVT_Process_Agent_Status(status); // the operator is on a call
    lists.Active = 0;
    EVT_Process_Agent_Status(status);
    // The fake switch only records what it is told, so the running state has to be changed by hand
    // to match.
    running = true;
    status.EventStatusCode = 0;
    EVT_Process_Agent_Status(status);
    running = false;
    UI->QueuedCalls = 0;
    lists.Rows.push_back(TCallProgressRow{}); // a held call waits too
    status.EventStatusCode = 2;
    EVT_Process_Agent_Status(status);
    EXPECT_EQ(switched, (QList<bool>{true, false, true}));
}

TEST_F(AgentEvents, ServiceStatusByServiceName) {
    TServiceStatus record;
    record.Service = "RECORD";
    record.Status = 1;
    EVT_ServiceStatus(record);
    EXPECT_TRUE(Env->RecordServiceAvailable);
    record.Service = "CTI";
    record.Status = 0;
    EVT_ServiceStatus(record);
    EXPECT_EQ(UI->ServerToast, ttLostConnectionCTIServer);
    UI->ServerToast = ttLostConnection; // another toast shows: the CTI server's return leaves it
    record.Status = 1;
    EVT_ServiceStatus(record);
    EXPECT_EQ(UI->ServerToast, ttLostConnection);
    // The returning CTI server clears the toast when it is its own, so the same record that
    // changed nothing above now has an effect.
    UI->ServerToast = ttLostConnectionCTIServer;
    EVT_ServiceStatus(record);
    EXPECT_EQ(UI->ServerToast, ttServerNone);
    QStringList handled;
    CallsConnection.ProcessDBStatusFn = [&](const TServiceStatus& r) { handled << "db:" + r.Service; };
    sessiontest::FakeVoiceLink voice;
    voice.ProcessVoiceServerStatusFn = [&](const TServiceStatus& r) { handled << "voice:" + r.Service; };
    const TScopedService<IVoiceLink> voiceScope(&voice);
    record.Service = "PUBLISHERSTATICDB";
    EVT_ServiceStatus(record);
    record.Service = "presence"; // names are case-sensitive
    EVT_ServiceStatus(record);
    EXPECT_EQ(handled, (QStringList{"db:PUBLISHERSTATICDB", "voice:presence"}));
}

TEST_F(AgentEvents, DialPlanReplacesAllSixTextsAndReleasesTheWait) {
    G_InvokeIDs = std::make_unique<TInvokeIDs>();
    // The 12 marks a dial plan request still waiting for its reply. Processing the reply sets it
    // to 0, which is what releases the wait.
    G_InvokeIDs->ProcessDialPlan = 12;
    TICDProcessDialPlan record;
    record.DialPlanReference = "DP";
    record.OriginalNumber = "0123";
    record.ModifiedNumber = "900123";
    record.InternalFlag = "N";
    record.AuthorisationCode = "A";
    record.AccountCode = "B";
    EVT_ProcessDialPlan(WithObject(&record));
    EXPECT_EQ(GP_DialPlan().ModifiedNumber, "900123");
    EXPECT_EQ(G_InvokeIDs->ProcessDialPlan, 0);
    // An empty record overwrites the stored texts instead of being skipped, so no number or
    // account code from an earlier call can slip into the next one.
    TICDProcessDialPlan empty;
    EVT_ProcessDialPlan(WithObject(&empty));
    EXPECT_EQ(GP_DialPlan().ModifiedNumber, "");
    EXPECT_EQ(GP_DialPlan().AccountCode, "");
    G_InvokeIDs.reset();
}

TEST_F(AgentEvents, PreferencesAreCopiedWithTheirColonsRestored) {
    EXPECT_FALSE(HasUserPreferencesRecord());
    TICDUserPreferencesDetails record;
    record.Data_Type = "SWLYT";
    // Colons arrive written as --3A--, so "12--3A--30" has to be stored as "12:30".
    record.Data_Value = "<a t=\"12--3A--30\"/>";
    EVT_Preferences(WithObject(&record));
    EXPECT_FALSE(HasUserPreferencesRecord());
    record.Data_Type = "PREFS";
    // The same local record is sent twice with its type changed in between. SWLYT alone does not
    // count as a preferences record, PREFS does, and both are kept in order of arrival.
    EVT_Preferences(WithObject(&record));
    ASSERT_EQ(G_ReceivedPreferences->size(), 2u);
    EXPECT_EQ(G_ReceivedPreferences->front()->Data_Value, "<a t=\"12:30\"/>");
    EXPECT_TRUE(HasUserPreferencesRecord());
    G_ReceivedPreferences.reset();
}

// Reasons are keyed by the agent reference field and follow the same states as queues: 1 adds, 2
// amends, 3 deletes.
TEST_F(AgentEvents, NotReadyReasonsAndCodeNames) {
    TAgentEventProps reason;
    reason.EventDataState = 1;
    reason.EventAgentReference = "LUNCH";
    reason.EventDescription = "Lunch";
    EVT_Process_ANR_Codes(reason);
    reason.EventDataState = 2;
    reason.EventDescription = "Lunch break";
    EVT_Process_ANR_Codes(reason);
    ASSERT_EQ(Env->NotReadyReasons->Items.size(), 1u);
    EXPECT_EQ(Env->NotReadyReasons->Items.front()->Description, "Lunch break");
    reason.EventDataState = 3;
    // Deleting a reference that is not listed must leave the others alone.
    reason.EventAgentReference = "OTHER";
    EVT_Process_ANR_Codes(reason);
    EXPECT_EQ(Env->NotReadyReasons->Items.size(), 1u);
    reason.EventAgentReference = "LUNCH";
    EVT_Process_ANR_Codes(reason);
    EXPECT_TRUE(Env->NotReadyReasons->Items.empty());

    EXPECT_EQ(GetDataState(2), "ICDDS_AMEND");
    EXPECT_EQ(GetItemType(11), "ICDQT_CONDQ");
    // A number without a name is returned in the text itself, so it can still be recognised.
    EXPECT_EQ(GetItemType(8), "Unknown(8)");
    EXPECT_EQ(GetAgentStatus(5), "ICDAS_STATUS_PROCESSING");
}

} // namespace
