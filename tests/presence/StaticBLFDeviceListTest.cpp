/*
 * Checks how a lamp device list indexes devices by DDID, DN and unique reference, and which
 * devices it refuses. Two helpers build raw devices; an accepted device belongs to the list until
 * an extract call hands it back or Clear frees it. Later tests link those devices to hunt devices
 * and contact rows, then watch the links and the recorded repaints as devices are relinked,
 * extracted or cleared. The last tests wrap the lists in TBLFLists, which publishes them as a
 * service, and feed them snapshot transactions whose order of application decides the final state.
 */
#include "presence/StaticBLFDeviceList.h"
#include "PresenceTestSupport.h"
#include "core/Exception.h"
#include "presence/BLFLists.h"
#include "session/calls/AgentEvents.h"
#include "session/calls/MessageDeviceSnapShot.h"
#include "session/calls/ParkDevices.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/threads/SnapShotTransaction.h"

#include <functional>

namespace {

using presencetest::PresenceTest;
using presencetest::RecordingContact;
using presencetest::RecordingPhoneRow;

// The caller owns the returned device until a list accepts it.
TBLFDevice* Static(const QString& ddid, const QString& dn) {
    auto* device = new TBLFDevice;
    device->SetDDID(ddid);
    device->SetDN(dn);
    return device;
}

// The DDID may stay empty, since a system device is accepted with only a reference and a DN; its
// DDID can be indexed later.
TSystemBLFDevice* System(const QString& ref, const QString& dn, const QString& ddid = {}) {
    auto* device = new TSystemBLFDevice(ref);
    device->SetDN(dn);
    device->SetDDID(ddid);
    return device;
}

class StaticBLFDeviceList : public PresenceTest {
protected:
    // Destroyed after TearDown but before the base fixture's members, so devices still held here
    // go when the fake services are already unregistered.
    TStaticBLFDeviceList List;
};

TEST_F(StaticBLFDeviceList, DevicesSharingADNAreAllKept) {
    TBLFDevice* first = Static("D1", "2001");
    TBLFDevice* second = Static("D2", "2001");
    List.AddStaticBLF(first);
    List.AddStaticBLF(second);
    EXPECT_EQ(List.Count(), 2);
    EXPECT_EQ(List.FindByDN("2001"), first);
    EXPECT_EQ(List.FindDevice("D2"), second);
    // One key is tried as a DDID and as a DN; no device has the DDID 2001, so the DN gives the
    // answer, and the device added first wins.
    EXPECT_EQ(List.FindDevice("2001"), first);
    // D9 is unknown, so the lookup falls back to the DN.
    EXPECT_EQ(List.FindByDDIDOrDN("D9", "2001"), first);
    EXPECT_EQ(List.FindByDDIDOrDN("", ""), nullptr);

    // Extraction passes ownership to the caller, hence the unique_ptr. Only D1 leaves the shared
    // DN entry, so the next lookup of 2001 moves on to D2.
    std::unique_ptr<TBLFDevice> taken(List.ExtractItem("D1"));
    EXPECT_EQ(taken.get(), first);
    EXPECT_EQ(List.FindByDN("2001"), second);
    EXPECT_EQ(List.FindByDDID("D1"), nullptr);
    EXPECT_EQ(List.Count(), 1);
}

TEST_F(StaticBLFDeviceList, ASystemDeviceIsFoundByItsReferenceAndByDDIDOnceItHasOne) {
    TSystemBLFDevice* park = System("P1", "7001");
    List.AddSystemBLF(park);
    EXPECT_EQ(List.FindByUniqueRef("P1"), park);
    EXPECT_EQ(List.FindByDN("7001"), park);
    EXPECT_EQ(List.FindByDDID(""), nullptr);
    park->SetDDID("PD1");
    // Setting a DDID on a listed device does not index it. The list must be told through
    // AddToDDIDList, or lookups by DDID keep missing the device.
    EXPECT_EQ(List.FindByDDID("PD1"), nullptr);
    List.AddToDDIDList(park);
    List.AddToDDIDList(park); // indexed once
    EXPECT_EQ(List.FindByDDID("PD1"), park);

    // An empty or unknown reference gives null here, whereas ExtractItem throws for a DDID it
    // cannot find.
    EXPECT_EQ(List.ExtractSystemItem(""), nullptr);
    EXPECT_EQ(List.ExtractSystemItem("P9"), nullptr);
    std::unique_ptr<TSystemBLFDevice> taken(List.ExtractSystemItem("P1"));
    EXPECT_EQ(taken.get(), park);
    // Extraction by reference also clears the DDID and DN entries; after the repeated
    // AddToDDIDList, a leftover duplicate would still answer here with a device the list no longer
    // owns.
    EXPECT_EQ(List.FindByDDID("PD1"), nullptr);
    EXPECT_EQ(List.FindByDN("7001"), nullptr);
    EXPECT_EQ(List.Count(), 0);
}

TEST_F(StaticBLFDeviceList, RefusalsNameTheMissingKey) {
    const struct {
        std::function<void(TStaticBLFDeviceList&)> Add;
        const char* Message;
    } cases[] = {
        {[](TStaticBLFDeviceList& list) {
             // The unique_ptr keeps ownership because this overload throws without freeing the
             // device it refuses.
             std::unique_ptr<TBLFDevice> device(Static("", "2001"));
             list.AddStaticBLF(device.get());
         },
         "TStaticBLFDeviceList.AddStaticBLF - unable to add item. No DDID specified"},
        {[](TStaticBLFDeviceList& list) {
             std::unique_ptr<TBLFDevice> device(Static("D1", ""));
             list.AddStaticBLF(device.get());
         },
         "TStaticBLFDeviceList.AddStaticBLF - unable to add item. No DN specified"},
        {[](TStaticBLFDeviceList& list) {
             std::unique_ptr<TSystemBLFDevice> device(System("", "7001"));
             list.AddSystemBLF(device.get());
         },
         "TStaticBLFDeviceList.AddSystemBLF - unable to add system item. No unique reference specified"},
        {[](TStaticBLFDeviceList& list) {
             // The missing DN is reported under the AddStaticBLF name for system devices too, so
             // the text alone does not tell which of the two calls was refused.
             std::unique_ptr<TSystemBLFDevice> device(System("P1", ""));
             list.AddSystemBLF(device.get());
         },
         "TStaticBLFDeviceList.AddStaticBLF - unable to add item. No DN specified"},
        {[](TStaticBLFDeviceList& list) {
             std::unique_ptr<TSystemBLFDevice> device(System("P1", "7001"));
             list.AddToDDIDList(device.get());
         },
         "TStaticBLFDeviceList.AddToDDIDList - unable to add item. No DDID specified"},
        {[](TStaticBLFDeviceList& list) { list.ExtractItem("D7"); },
         "TStaticBLFDeviceList.ExtractItem - unable to extract item. DDID not found:D7"},
    };
    for (const auto& c : cases) {
        try {
            c.Add(List);
            // Reached only when the call did not throw; the expected message identifies the case.
            ADD_FAILURE() << c.Message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
    // A refusal must leave no half-made entry behind, since the devices above are already
    // destroyed.
    EXPECT_EQ(List.Count(), 0);

    // The session's devices: the list takes them, and frees one it refuses (ASan).
    IStaticBLFDeviceList& session = List;
    IBLFDevice* noDN = session.NewStaticDevice();
    noDN->SetDDID("D1");
    // Through the interface the list frees the refused device, so noDN must be neither deleted nor
    // used after this.
    EXPECT_THROW(session.AddStaticBLF(noDN), Exception);
    IBLFDevice* made = session.NewSystemDevice("P1");
    made->SetDN("7001");
    session.AddSystemBLF(made);
    EXPECT_EQ(session.FindByUniqueRef("P1"), made);
    EXPECT_TRUE(made->IsSystemDevice());
}

// A hunt device and its system device point at each other; relinking either side clears the old link,
// and a system device without its hunt device shows on no row.
TEST_F(StaticBLFDeviceList, RelinkingAHuntDeviceClearsTheOldLink) {
    TSystemBLFDevice* first = System("P1", "7001", "PD1");
    TSystemBLFDevice* second = System("P2", "7002", "PD2");
    List.AddSystemBLF(first);
    List.AddSystemBLF(second);
    RecordingContact park("C7", "Park", "One");
    park.AddRow(1, "7001")->SetBLFResource(first);
    TParkDevice hunt;
    hunt.UniqueRef = "P1";
    // Linking from the hunt side sets both pointers, as the next check shows.
    hunt.SetBLFDevice(first);
    EXPECT_EQ(first->HuntDevice(), &hunt);
    EXPECT_TRUE(first->HasAssociates());

    // Relinking from the other side: the hunt device moves to second, and first must drop its
    // pointer, or it would keep one to a stack object.
    second->SetHuntDevice(&hunt);
    EXPECT_EQ(hunt.BLFDevice(), second);
    EXPECT_EQ(first->HuntDevice(), nullptr);
    EXPECT_FALSE(first->HasAssociates());
    EXPECT_FALSE(first->IsUnused()); // its row still asked for it

    // A park device's system device repaints the parked-devices entry first.
    UI->ClearCalls();
    // The P1 in the first repaint is the hunt device's reference, not second's own P2. The contact
    // fields are empty because no row uses second.
    second->SetSubscriptionState("Active", "Control");
    EXPECT_EQ(Repaints(), QStringList({"RepaintBLFCells(Phone Status Icon;;;P1)",
                                       "RepaintBLFCells(Phone Status Icon;;;)"}));
    // A system device added with a DDID can also be extracted by it. The hunt device outlives it
    // here and must not keep the pointer.
    delete List.ExtractItem("PD2");
    EXPECT_EQ(hunt.BLFDevice(), nullptr);
}

// Clear frees each device once: rows are told once, hunt devices forget their system devices.
TEST_F(StaticBLFDeviceList, ClearFreesEveryDeviceOnce) {
    THuntDevicesList hunts;
    auto* voiceMail = new TVoiceMailDevice;
    voiceMail->UniqueRef = "VM";
    voiceMail->DN = "8000";
    hunts.Add(voiceMail);
    // This device can be reached by DDID, DN and reference at once, so a Clear that freed devices
    // per index would delete it more than once.
    TSystemBLFDevice* system = System("VM", "8000", "VD1");
    voiceMail->SetBLFDevice(system);
    List.AddSystemBLF(system);
    List.AddStaticBLF(Static("D1", "2001"));
    List.AddStaticBLF(Static("D2", "2001"));
    RecordingContact ann("C1", "Ann", "Smith");
    RecordingPhoneRow* row = ann.AddRow(1, "2001");
    // D2 is fetched by DDID because a lookup of 2001 would give D1, which was added first.
    row->SetBLFResource(List.FindByDDID("D2"));

    List.Clear();
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(List.FindByDDID("D1"), nullptr);
    EXPECT_EQ(List.FindByUniqueRef("VM"), nullptr);
    EXPECT_EQ(row->Detached, 1);
    EXPECT_EQ(row->Resource, nullptr);
    // The voice mail device belongs to the hunt list, so it is still there to be asked after the
    // lamp devices are gone.
    EXPECT_EQ(voiceMail->BLFDevice(), nullptr);

    hunts.Clear();
    EXPECT_EQ(hunts.GetCount(), 0);
    EXPECT_EQ(hunts.FindByDN("8000"), nullptr);
    // An index past the end gives null.
    EXPECT_EQ(hunts.GetItem(0), nullptr);
}

// The lists are the agent events' lamp lists while they live, and only then.
TEST_F(StaticBLFDeviceList, ListsServeTheAgentEventsWhileTheyLive) {
    {
        // The inner scope ends the lists' life before the last two checks; construction registers
        // the link and destruction removes it.
        TBLFLists lists;
        EXPECT_EQ(GP_FindService<IBLFListsLink>(), &lists);
        EXPECT_EQ(GP_Service<IBLFListsLink>().HuntDeviceList(), &lists.HuntDevices());
    }
    EXPECT_EQ(GP_FindService<IBLFListsLink>(), nullptr);
    // With nothing registered, GP_FindService gives null but GP_Service still gives an object to
    // call, whose answers are null.
    EXPECT_EQ(GP_Service<IBLFListsLink>().StaticBLFList(), nullptr);
}

// The device snapshot transactions: applied from the last to the first, a call to its device's calls, a
// message to its page messages; a snapshot of an unknown device is dropped.
TEST_F(StaticBLFDeviceList, TransactionsReachTheStaticDevices) {
    TBLFLists lists;
    EXPECT_EQ(G_StaticDeviceBLFList, &lists.StaticDevices());
    EXPECT_EQ(GP_Service<IBLFListsLink>().StaticBLFList(), &lists.StaticDevices());
    EXPECT_EQ(GP_Service<IBLFListsLink>().HuntDeviceList(), &lists.HuntDevices());
    TBLFDevice* device = Static("D1", "2001");
    lists.StaticDevices().AddStaticBLF(device);
    device->SetSubscriptionState("Active", "Control");
    device->SetInService(true);

    auto call = [](int32_t callID, int32_t state, const char* ddid = "D1") {
        auto snapshot = std::make_unique<TCallDeviceSnapShot>();
        snapshot->DDID = ddid;
        snapshot->CallID = callID;
        snapshot->State = state;
        return snapshot;
    };
    // Applied from the back: the message adds a page message, the call for D9 is dropped, call 5
    // gets state 1 and then state 5. In the order of insertion, state 1 would come last and end
    // the call.
    TSnapShotTransaction transaction;
    transaction.Snapshots.push_back(call(5, 5));
    transaction.Snapshots.push_back(call(5, 1));
    transaction.Snapshots.push_back(call(6, 3, "D9"));
    auto message = std::make_unique<TMessageDeviceSnapShot>();
    message->DDID = "D1";
    message->MessageText = "M1";
    message->MessageState = 2;
    transaction.Snapshots.push_back(std::move(message));
    TBLFLists::ApplyTransaction(transaction, nullptr, 0);
    // Applied and dropped snapshots alike are removed from the transaction.
    EXPECT_TRUE(transaction.Snapshots.empty());
    EXPECT_EQ(device->PageMessageCount(), 1);
    // Last first: the call's end came before its connection, so the connected call stays.
    EXPECT_EQ(device->GetCurrentCallID(), 5);
    EXPECT_EQ(device->GetStatusText(false), "Talking");

    lists.Clear();
    EXPECT_EQ(lists.StaticDevices().Count(), 0);
}

// A thread that is told to end stops the run; the transaction keeps (and frees) the rest.
TEST_F(StaticBLFDeviceList, ATerminatedThreadStopsTheRun) {
    TBLFLists lists;
    TBLFDevice* device = Static("D1", "2001");
    lists.StaticDevices().AddStaticBLF(device);
    TRuntimeEventsThread thread(false);
    thread.Terminate();
    TSnapShotTransaction transaction;
    auto snapshot = std::make_unique<TCallDeviceSnapShot>();
    snapshot->DDID = "D1";
    snapshot->CallID = 1;
    snapshot->State = 5;
    transaction.Snapshots.push_back(std::move(snapshot));
    // The stop is noticed before the first snapshot is applied, so the only one stays in the
    // transaction and the device gets no call, although state 5 connected one in the test above.
    TBLFLists::ApplyTransaction(transaction, &thread, 0);
    EXPECT_EQ(transaction.Snapshots.size(), 1u);
    EXPECT_FALSE(device->HasCalls());
}

} // namespace
