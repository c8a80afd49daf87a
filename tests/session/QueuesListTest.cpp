/*
 * Exercises the list of call queues together with what it feeds: the list box, the calls window,
 * the host, the queue locations and the colleagues. A typical test adds queues, files calls in
 * them and reads the order back with IdsOf. A filed call stands both in its own queue and in
 * AllQueues, so the two must stay in step on adding, deleting and clearing. The surroundings are
 * functions assigned to CallsHost and CallsWindow, and a test sets them before the step that calls
 * them. Once AddCall succeeds the call belongs to the lists; a refused call stays with the caller.
 */
#include "CallModelTestSupport.h"
#include "ct_client/AgentQueueRecords.h"
#include "ct_client/StateEventRecords.h"
#include "session/calls/SerialCall.h"

#include <gtest/gtest.h>

namespace {

using sessiontest::CallModelTest;

class QueuesList : public CallModelTest {
protected:
    void SetUp() override {
        CallModelTest::SetUp();
        // Ringing is only counted, so a test can tell one ring from several.
        CallsHost.RingOnceFn = [this] { ++Rings; };
        CallsWindow.ShowIndividualQueuesFn = [] { return true; };
    }
    // The two texts are built from the reference with different prefixes, so a test can tell which
    // one was used: for Q1 they are EXT-Q1 and INT-Q1.
    void AddQueue(const QString& ref, const QString& name, int32_t kind = 6) {
        Queues->AddQueue(ref, name, kind, "EXT-" + ref, "INT-" + ref, "Logged In");
    }
    QList<int32_t> IdsOf(const TQCallPriorityList& list) const {
        QList<int32_t> ids;
        for (int32_t i = 0; i < list.Count(); ++i)
            ids << list.Items(i)->CallID;
        return ids;
    }
    int Rings = 0;
};

TEST_F(QueuesList, AddQueueTakesColourModeAndFillsTheListBox) {
    // Returning false means that the host has no colour for the queue. Q2 takes this path and ends
    // up with clNone.
    CallsHost.QueueColourFn = [](const QString& ref, int32_t& colour) {
        if (ref != "Q1") return false;
        colour = 0x0000FF;
        return true;
    };
    auto* entry = new TICDQueue;
    entry->Reference = "Q1";
    entry->RRG = "R1";
    entry->Mode = 3;
    // The entry has to be in place before AddQueue, because the mode of the new queue is looked up
    // there by its reference.
    QueueLocations.AddEntry(entry);

    Queues->AddQueue("Q0", "   ", 6, "", "", "Logged In"); // a blank name adds nothing
    AddQueue("Q1", "  Sales ");
    AddQueue("Q2", "Support", 11);
    ASSERT_EQ(Queues->GetCount(), 2);
    TQueueObject* sales = Queues->FindQueue("Q1");
    EXPECT_EQ(sales->Name, "Sales");
    EXPECT_EQ(sales->Colour->Colour(), 0x0000FF);
    EXPECT_EQ(sales->Colour->SecondColour, 0x0000FF);
    EXPECT_EQ(sales->Colour->QueueRef, "Q1");
    EXPECT_EQ(sales->Mode, 3);
    EXPECT_EQ(sales->InitialMode, 3);
    EXPECT_EQ(Queues->FindQueue("Q2")->Colour->Colour(), clNone);
    // The first queue is also selected and clicked as its row appears. The second only adds a row,
    // so the selection does not move.
    EXPECT_EQ(ListBox.Calls, (QStringList{"AddItem(Sales)", "SetItemIndex(0)", "Click", "AddItem(Support)"}));
}

TEST_F(QueuesList, QueueUnavailableOperatorMakesEachNewQueueUnavailable) {
    // Set before the queue is added, since the status is sent from within AddQueue.
    Env->QueueUnavailable = true;
    QStringList sent;
    CallsHost.SetAgentQueueStatusFn = [&](const QString& ref, int32_t available, int32_t& invoke) {
        sent << ref + "=" + QString::number(available);
        // The number written here is expected again in the trace as "Invoke: 41", and the 0
        // returned below is logged as ICDRC_SUCCESS.
        invoke = 41;
        return 0;
    };
    AddQueue("Q1", "Sales");
    EXPECT_EQ(sent, QStringList{"Q1=0"});
    EXPECT_TRUE(Traced("\"TQueuesList.AddQueue\",\"ICDSetAgentQueueStatus(Q1,Yes)\""));
    EXPECT_TRUE(Traced("\"TQueuesList.AddQueue\",\"ICDSetAgentQueueStatus - ICDRC_SUCCESS\",\"Invoke: 41\""));
}

TEST_F(QueuesList, QueuedCallsStandInTheirQueueAndAllQueuesBySortKey) {
    AddQueue("Q1", "Sales");
    AddQueue("Q2", "Support");
    QStringList times;
    CallsWindow.AddQueuedCallTimeFn = [&](int32_t id, int32_t, const QString& ref) {
        times << QString::number(id) + "@" + ref;
    };
    // Held by a unique_ptr because AddCall will refuse it and so never takes it over.
    std::unique_ptr<TQueueCall> stray(NewQueueCall(99, "Q9"));
    EXPECT_FALSE(Queues->AddCall("Q9", stray.get())); // unknown queue: the caller keeps it
    ASSERT_TRUE(Queues->AddCall("Q1", NewQueueCall(1, "Q1", 5)));
    EXPECT_EQ(Rings, 1); // the first queued call rings at once
    ASSERT_TRUE(Queues->AddCall("Q2", NewQueueCall(2, "Q2", 5)));
    ASSERT_TRUE(Queues->AddCall("Q1", NewQueueCall(3, "Q1", 1))); // higher priority: first
    // Calls 2 and 3 arrive while another call is already waiting, so the count stays at 1.
    EXPECT_EQ(Rings, 1);
    EXPECT_EQ(IdsOf(Queues->FindQueue("Q1")->QueueCalls), (QList<int32_t>{3, 1}));
    // Call 3 has sort value 1 and goes first. Calls 1 and 2 share the value 5 and keep their order
    // of arrival, although they stand in different queues.
    EXPECT_EQ(IdsOf(Queues->AllQueues->QueueCalls), (QList<int32_t>{3, 1, 2}));
    EXPECT_EQ(Queues->GetQueuedCall(2)->QueueColour, Queues->FindQueue("Q2")->Colour.get());
    // The value equals the kind Q2 was added with; no location entry exists for that queue here.
    EXPECT_EQ(Queues->GetQueuedCall(2)->QueueLocation, 6);
    EXPECT_EQ(times, (QStringList{"1@Q1", "2@Q2", "3@Q1"}));
    EXPECT_EQ(Queues->GetQueuedCall(99), nullptr);
}

// All the calls share priority 2, so each one must go behind its equals. A search that stopped
// anywhere inside the run of equals would break the order in one of the two lists.
TEST_F(QueuesList, ThreeHundredCallsOfOnePriorityKeepArrivalOrder) {
    AddQueue("Q1", "Sales");
    QList<int32_t> expected;
    for (int32_t id = 1; id <= 300; ++id) {
        ASSERT_TRUE(Queues->AddCall("Q1", NewQueueCall(id, "Q1", 2)));
        expected << id;
    }
    EXPECT_EQ(IdsOf(Queues->FindQueue("Q1")->QueueCalls), expected);
    EXPECT_EQ(IdsOf(Queues->AllQueues->QueueCalls), expected);
}

TEST_F(QueuesList, ACallTransferredFromAnotherQueueKeepsThatQueuesColour) {
    AddQueue("Q1", "Sales");
    AddQueue("Q2", "Support");
    TQueueCall* call = NewQueueCall(7, "Q2");
    // Set before AddCall, because the colour is chosen while the call is being filed. The call
    // itself still stands in Q2.
    call->SourceUnique = "Q1";
    ASSERT_TRUE(Queues->AddCall("Q2", call));
    EXPECT_EQ(call->QueueColour, Queues->FindQueue("Q1")->Colour.get());
}

TEST_F(QueuesList, DeleteCallRemovesOnlyTheQueuesOwnCallAndLogsFailures) {
    AddQueue("Q1", "Sales");
    AddQueue("Q2", "Support");
    QList<int32_t> cancelled;
    CallsWindow.CancelQueuedCallTimeFn = [&](int32_t id) { cancelled << id; };
    Queues->AddCall("Q1", NewQueueCall(1, "Q1"));
    Queues->AddCall("Q2", NewQueueCall(2, "Q2"));

    // Call 2 does exist in AllQueues, but the queue named must hold it. Otherwise neither list
    // changes and the failure is only logged.
    Queues->DeleteCall("Q1", nullptr, 2); // call 2 is not in Q1
    EXPECT_EQ(IdsOf(Queues->AllQueues->QueueCalls), (QList<int32_t>{1, 2}));
    EXPECT_TRUE(Traced("\"TQueuesList.DeleteCall\",\"Call not removed from queue: Q1\",\"Call not found in "
                       "queue\",\"CallID:2\""));
    Queues->DeleteCall("", nullptr, 1);
    EXPECT_TRUE(Traced("\"Call not removed from queue\",\"No queue reference\""));
    Queues->DeleteCall("Q9", nullptr, 1);
    EXPECT_TRUE(Traced("\"Call not removed from queue\",\"Invalid queue: Q9\""));
    EXPECT_EQ(Queues->AllQueues->QueueCalls.Count(), 2);

    Queues->DeleteCall("Q2", nullptr, 2);
    EXPECT_EQ(IdsOf(Queues->AllQueues->QueueCalls), (QList<int32_t>{1}));
    EXPECT_EQ(Queues->FindQueue("Q2")->QueueCalls.Count(), 0);
    // The three failed deletions cancelled no timer; only the call that really left its queue did.
    EXPECT_EQ(cancelled, (QList<int32_t>{2}));
}

TEST_F(QueuesList, CallsWithOneIdInTwoQueuesLeaveAllQueuesOneByOne) {
    AddQueue("Q1", "Sales");
    AddQueue("Q2", "Support");
    for (int32_t id = 1; id <= 20; ++id) // enough calls that the id search runs past a block
        ASSERT_TRUE(Queues->AddCall("Q1", NewQueueCall(id, "Q1")));
    // Has the same id as a call already in Q1, so AllQueues now holds 21 calls, two of them with
    // id 7.
    TQueueCall* second = NewQueueCall(7, "Q2");
    ASSERT_TRUE(Queues->AddCall("Q2", second));
    const TCustomQueueCall* first = Queues->FindQueue("Q1")->QueueCalls.FindCall(7);

    Queues->DeleteCall("Q2", nullptr, 7);
    // The deletion must take the Q2 object out of AllQueues and not the first call found with id
    // 7. That leaves 20 calls, and a lookup of 7 still gives the object from Q1.
    EXPECT_EQ(Queues->AllQueues->QueueCalls.Count(), 20);
    EXPECT_EQ(Queues->GetQueuedCall(7), first);

    // A call whose id changed after it was filed still leaves its lists.
    TQCallPriorityList& q1 = Queues->FindQueue("Q1")->QueueCalls;
    TCustomQueueCall* renamed = q1.FindCall(12);
    renamed->CallID = 99;
    // Remove has to find the call by its pointer, since its id is now 99 and no longer the one it
    // was filed under.
    EXPECT_TRUE(q1.Remove(renamed));
    EXPECT_TRUE(Queues->AllQueues->QueueCalls.Remove(renamed));
    EXPECT_EQ(q1.IndexOf(renamed), -1);
    // Remove does not free the call, so it is deleted by hand, and only after both lists have let
    // go of it. AllQueues goes from 20 to 19.
    delete renamed;
    EXPECT_EQ(Queues->AllQueues->QueueCalls.Count(), 19);
}

TEST_F(QueuesList, DeletingAQueueFreesItsCallsAndClearsItsColourElsewhere) {
    AddQueue("Q1", "Sales");
    AddQueue("Q2", "Support");
    QList<int32_t> removedRows;
    // The callback reads the id, so the call must still be alive when its row is removed.
    CallsWindow.RemoveQueuedCallRowFn = [&](TCustomQueueCall* call) { removedRows << call->CallID; };
    for (int32_t id = 1; id <= 3; ++id)
        Queues->AddCall("Q1", NewQueueCall(id, "Q1"));
    Queues->AddCall("Q2", NewQueueCall(4, "Q2"));
    // A held call elsewhere still carries the queue's colour pair.
    auto* held = new TServiceQCall;
    held->CallID = 9;
    // This is a plain pointer to an object the queue owns. Deleting Q1 would leave it dangling
    // unless the deletion also clears it in calls outside the queue.
    held->QueueColour = Queues->FindQueue("Q1")->Colour.get();
    ServiceQueues.ServiceCalls.Insert(held);
    // The selection is a second pointer to the queue that must be reset when the queue goes.
    Queues->SelectedQueue = Queues->FindQueue("Q1");

    EXPECT_FALSE(Queues->DeleteQueue("Q9"));
    ASSERT_TRUE(Queues->DeleteQueue("Q1"));
    EXPECT_EQ(removedRows.size(), 3);
    EXPECT_EQ(Queues->FindQueue("Q1"), nullptr);
    EXPECT_EQ(Queues->SelectedQueue, nullptr);
    // Calls 1 to 3 left AllQueues along with their queue, while the call from Q2 stays.
    EXPECT_EQ(IdsOf(Queues->AllQueues->QueueCalls), (QList<int32_t>{4}));
    EXPECT_EQ(held->QueueColour, nullptr);
    EXPECT_EQ(ListBox.IndexOfObject(nullptr), -1);
    EXPECT_EQ(ListBox.Count(), 1);
}

TEST_F(QueuesList, ClearQueuesEmptiesEverything) {
    AddQueue("Q1", "Sales");
    AddQueue("Q2", "Support");
    Queues->AddCall("Q1", NewQueueCall(1, "Q1"));
    Queues->AddCall("Q2", NewQueueCall(2, "Q2"));
    // Given a value other than zero so that the check below proves a reset. The AllQueues object
    // itself survives the clearing.
    Queues->AllQueues->CallsAbandoned = 5;
    Queues->ClearQueues();
    EXPECT_EQ(Queues->GetCount(), 0);
    EXPECT_EQ(Queues->AllQueues->QueueCalls.Count(), 0);
    EXPECT_EQ(Queues->AllQueues->CallsAbandoned, 0);
    EXPECT_EQ(ListBox.Count(), 0);
}

TEST_F(QueuesList, WallboardStatisticsRepaintOnlyWhenChanged) {
    AddQueue("Q1", "Sales");
    AddQueue("Q2", "Support");
    // Puts the overall row at index 0, which moves Q1 to row 1 and Q2 to row 2. The row numbers
    // expected below depend on this.
    ListBox.Rows.insert(ListBox.Rows.begin(), {"All Queues", Queues->AllQueues.get()});
    TICDWallboardQueue record;
    record.QueueReference = "Q2";
    record.CallsAbandoned = 3;
    record.LoggedInOperators = 2;
    record.AvailableOperators = 1;
    // Set directly on the other queue to show that the overall figure is a sum over the queues: 4
    // here plus 3 from the record gives 7.
    Queues->FindQueue("Q1")->CallsAbandoned = 4;
    ListBox.Calls.clear();
    Queues->UpdateQueueStats(record);
    EXPECT_EQ(Queues->AllQueues->CallsAbandoned, 7);
    EXPECT_EQ(ListBox.Calls, (QStringList{"InvalidateRow(2)", "InvalidateRow(0)"}));
    ListBox.Calls.clear();
    // The same figures again change nothing, so no row may be repainted.
    Queues->UpdateQueueStats(record);
    EXPECT_TRUE(ListBox.Calls.isEmpty());
    // A record for an unknown queue is ignored. Its 9 abandoned calls must not reach the total,
    // which stays at 7.
    record.QueueReference = "Q9";
    record.CallsAbandoned = 9;
    Queues->UpdateQueueStats(record);
    EXPECT_EQ(Queues->AllQueues->CallsAbandoned, 7);
}

TEST_F(QueuesList, CaptionNamesTheSelectedQueueAndItsCalls) {
    QString header1 = "old", panel;
    // Section 0 gives a fixed key hint and any other section the last text set. The panel caption
    // joins the two, as in "[F6] Sales Queue (2)".
    CallsWindow.CallListHeaderTextFn = [&](int32_t section) {
        return section == 0 ? QString("[F6]") : header1;
    };
    CallsWindow.SetCallListHeaderTextFn = [&](int32_t, const QString& text) { header1 = text; };
    CallsWindow.SetCallsAreaCaptionFn = [&](const QString& text) { panel = text; };
    AddQueue("Q1", "Sales");
    Queues->AddCall("Q1", NewQueueCall(1, "Q1"));
    Queues->AddCall("Q1", NewQueueCall(2, "Q1"));
    EXPECT_EQ(header1, "Sales Queue (2)");
    EXPECT_EQ(panel, "[F6] Sales Queue (2)");
    ListBox.Rows.insert(ListBox.Rows.begin(), {"All Queues", Queues->AllQueues.get()});
    // The selected row decides which queue the caption names. The change shows up with the next
    // AddCall, which writes the caption again.
    ListBox.Selected = 0;
    Queues->AddCall("Q1", NewQueueCall(3, "Q1"));
    EXPECT_EQ(header1, "All Queues (3)");
}

TEST_F(QueuesList, ReadyColleaguesFollowStatusAndQueueMembership) {
    AddQueue("Q1", "Sales");
    AddQueue("Q2", "Support");
    auto* ann = new TColleague;
    ann->AgentRef = "ANN";
    Colleagues.Add("ANN", ann);
    ann->AddQueue("Q1");
    EXPECT_TRUE(Queues->FindQueue("Q1")->ReadyColleagues.isEmpty()); // not ready yet
    // Becoming ready enters her in the queues she already belongs to, here Q1. Q2 follows through
    // AddQueue, as she is ready by then.
    ann->SetStatus(4);
    ann->AddQueue("Q2");
    EXPECT_EQ(Queues->FindQueue("Q1")->ReadyColleagues, QStringList{"ANN"});
    EXPECT_EQ(Queues->FindQueue("Q2")->ReadyColleagues, QStringList{"ANN"});
    ann->RemoveQueue("Q2");
    EXPECT_TRUE(Queues->FindQueue("Q2")->ReadyColleagues.isEmpty());
    EXPECT_TRUE(ann->IsInQueue("Q1"));
    EXPECT_FALSE(ann->IsInQueue("Q2"));

    // A queue added later collects the ready colleagues once colleague queues have been reported.
    Env->ServesQueues = true;
    // Q3 does not exist in Queues yet, so only the colleague remembers the membership until the
    // queue is added.
    ann->AddQueue("Q3");
    AddQueue("Q3", "Night");
    EXPECT_EQ(Queues->FindQueue("Q3")->ReadyColleagues, QStringList{"ANN"});

    Colleagues.Delete(Colleagues.IndexOf("ANN")); // leaves every list
    EXPECT_TRUE(Queues->FindQueue("Q1")->ReadyColleagues.isEmpty());
    EXPECT_TRUE(Queues->FindQueue("Q3")->ReadyColleagues.isEmpty());
}

TEST_F(QueuesList, QueueSkillRecordsAreTakenAndAlwaysFreed) {
    AddQueue("Q1", "Sales");
    auto* record = new TICDQueueSkillDetails;
    record->QueueRef = "Q1";
    record->SkillRef = "French";
    record->SkillValue = 3;
    // The pointer is taken by reference and set to null, so the caller cannot use the record after
    // it has been freed.
    Queues->UpdateQueueSkill(record);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(Queues->FindQueue("Q1")->SkillText, "French");
    EXPECT_EQ(Queues->FindQueue("Q1")->SkillValue, 3);
    auto* unknown = new TICDQueueSkillDetails;
    unknown->QueueRef = "Q9";
    Queues->UpdateQueueSkill(unknown); // freed (ASan checks)
    EXPECT_EQ(unknown, nullptr);
}

TEST_F(QueuesList, QueueLocationsIndexByRRG) {
    auto* a = new TICDQueue;
    a->Reference = "Q1";
    a->RRG = "R1";
    auto* b = new TICDQueue;
    b->Reference = "Q2";
    b->RRG = "R2";
    QueueLocations.AddEntry(a);
    QueueLocations.AddEntry(b);
    // Compared with IndexOf instead of a fixed number, so the test does not depend on the order in
    // which entries are kept.
    EXPECT_EQ(QueueLocations.IndexByRRG("R2"), QueueLocations.IndexOf("Q2"));
    EXPECT_EQ(QueueLocations.IndexByRRG("R9"), -1);
    QueueLocations.DeleteEntry(QueueLocations.IndexOf("Q2"));
    // DeleteEntry only takes the entry out of the list, so it is freed here. The lookup by RRG
    // must not find it any more.
    delete b;
    EXPECT_EQ(QueueLocations.IndexByRRG("R2"), -1);
}

TEST_F(QueuesList, CallModelLooksItsQueueUpInTheSessionLists) {
    // Connects the call model to the session lists, and has to come before Update, which does the
    // lookups. It is undone at the end of the test, while the lists still exist.
    GP_AttachCallModelToSessionLists();
    AddQueue("Q1", "Sales");
    auto* entry = new TICDQueue;
    entry->Reference = "Q1";
    entry->RRG = "R1";
    entry->Status = 11;
    QueueLocations.AddEntry(entry);
    auto* park = new TParkDevice;
    park->UniqueRef = "P1";
    park->DN = "7001";
    ParkDevices.Add(park);

    TLocalCall local;
    EXPECT_NE(dynamic_cast<TSerialCall*>(local.SerialCall.get()), nullptr);
    TAgentCallRecord record;
    record.CallType = 1;
    record.CallCategory = 1;
    record.CallStatus = 1;
    record.CallOrigin = 1;
    // This reference leads to both sources: the colour and phrase come from the queue, and the
    // location 11 from the status of the entry.
    record.CallDestinationUnique = "Q1";
    local.Update(record);
    EXPECT_EQ(local.QueueColour, Queues->FindQueue("Q1")->Colour.get());
    EXPECT_EQ(local.QueueLocation, 11);
    EXPECT_EQ(local.QueuePhrase, "INT-Q1");

    TLocalCall dialling;
    // Starts from an empty record so that the queue reference of the first call does not carry
    // over.
    record = TAgentCallRecord();
    record.CallType = 2;
    record.CallOrigin = 1;
    // Equals the DN of the park device added above, which is how the call is recognised as going
    // to it.
    record.CallDDI = "7001";
    dialling.Update(record);
    EXPECT_TRUE(dialling.ToParkDevice);
    GP_DetachCallModelFromSessionLists();
}

TEST(QueueObject, StatusImageByModeAndKind) {
    // Modes 0 and 2 have images of their own. Mode 3 picks an emergency image by kind, and the
    // modes -1 and 1 go by kind alone: 6 gives qiConsole, 11 gives qiForced and -1 gives qiOther.
    struct {
        int32_t Mode, Kind, Image;
    } const cases[] = {
        {0, 6, qiMode0},          {2, 11, qiMode2},   {3, 6, qiEmergencyConsole}, {3, 11, qiEmergencyForced},
        {3, 1, qiEmergencyOther}, {-1, 6, qiConsole}, {1, 11, qiForced},          {-1, -1, qiOther}};
    for (const auto& c : cases) {
        TQueueObject queue;
        queue.Mode = c.Mode;
        queue.Kind = c.Kind;
        EXPECT_EQ(queue.GetStatusImageIndex(), c.Image) << c.Mode << "/" << c.Kind;
    }
}

} // namespace
