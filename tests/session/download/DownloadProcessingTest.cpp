// The handlers that turn the logon download's holders of devices, catalogues, speed dials, keywords,
// queues, resource groups, external sources and preferences into the session's lists. Holders are built by
// hand from the record tables.

#include "DownloadTestSupport.h"
#include "presence/fake/RecordingBLFDevice.h"

#include "core/SecureString.h"
#include "platform/Messages.h"
#include "session/calls/ParkDevices.h"
#include "session/calls/QueuesList.h"
#include "session/links/BLFListsLink.h"
#include "session/processing/DownloadProcessing.h"
#include "session/processing/RecordChangeEvents.h"
#include "settings/DBUserPreferences.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>

namespace processingtest {

using downloadtest::DownloadGlobals;
using downloadtest::RecordingDownloadView;
using downloadtest::RecordingPreferenceStore;

using downloadtest::Holder;

// Answers the host questions of the handlers from public fields, so a test sets up a case by
// assigning them before the call and reads the counters and Decrypted afterwards. The permission,
// agent-detail and device-name calls do nothing here.
class FakeProcessingHost final : public IDownloadProcessingHost {
public:
    // This is the logged-on operator for the whole file. Records owned by AG0001 are the
    // operator's own, records owned by AG0002 belong to somebody else, and a speed dial with an
    // empty owner is public.
    QString ClientReference() override { return QStringLiteral("AG0001"); }
    // Null until a test fills Defaults, which is how the cases without a defaults record are made.
    const TICDDefaultDetails* DefaultDetails() override { return Defaults.get(); }
    bool IsPagingAvailable() override { return PagingAvailable; }
    bool CallParkAvailable() override { return CallPark; }
    // Writes down what it was asked to decrypt as "cipher/iv" and answers with "clear:" before the
    // cipher text. A test can thus check both that the right initialisation vector arrived and
    // that the answer was passed on. A null iv leaves the part after the slash empty.
    bool DecryptWithSessionKey(const QString& cipherText, const ISecureStringPtr& iv,
                               QString& plainText) override {
        QString ivText;
        if (iv) {
            IPlainStringPtr plain = iv->Retrieve();
            const QString text = plain->ToString();
            // Builds a separate copy from the characters, so ivText does not share its buffer with
            // the plain string that is released on the next line.
            ivText = QString(text.constData(), text.size());
            iv->Release(plain);
        }
        Decrypted << cipherText + "/" + ivText;
        plainText = "clear:" + cipherText;
        return true;
    }
    void MakeAgentReadyAfterLogin() override { ++AgentReadyCalls; }
    bool HasRole() override { return Role; }
    void AssignDefaultRole() override { ++DefaultRoleAssigned; }
    bool NativeContacts() override { return Native; }
    bool LoggedIn() override { return true; }
    QString AdministratorMessage() override { return Message; }
    void SetupPermissions() override {}
    bool DeletePermissionGroup(const QString&, QString&) override { return false; }
    void DeleteAgentDetails(const QString&) override {}
    void DownloadUseDeviceNameSetting() override {}

    std::unique_ptr<TICDDefaultDetails> Defaults;
    bool PagingAvailable = true;
    // Off by default, so a test that deletes park devices has to switch it on first.
    bool CallPark = false;
    bool Role = true;
    bool Native = true;
    int AgentReadyCalls = 0;
    int DefaultRoleAssigned = 0;
    QStringList Decrypted;
    QString Message;
};

// Keeps each vendor handed over, in order of arrival, and the references of deleted ones, so the
// conversion of a vendor record can be checked field by field.
class RecordingSMSVendors final : public ISMSVendorStore {
public:
    void AddVendorDetails(const TSMSVendorSettings& vendor) override { Vendors.push_back(vendor); }
    void DeleteVendor(const QString& reference) override { Deleted << reference; }
    QStringList Deleted;
    std::vector<TSMSVendorSettings> Vendors;
};

// Owns the hunt-device list and the BLF list and hands them out through the link service, so
// devices made by the handlers stay readable by the test through Presence.
class FakeBLFLists final : public IBLFListsLink {
public:
    IStaticBLFDeviceList* StaticBLFList() override { return &BLFList; }
    THuntDevicesList* HuntDeviceList() override { return &Hunt; }

    // The BLF devices go first: each unlinks itself from its hunt device.
    ~FakeBLFLists() override {
        BLFList.Devices.clear();
        Hunt.Clear();
    }

    // Declared before BLFList, so that the members too are destroyed in the order the destructor
    // uses: the BLF devices, then the hunt devices.
    THuntDevicesList Hunt;
    presencetest::RecordingBLFDeviceList BLFList;
};

// Gives each test its own lists, host, view and stores, with the processing object working on
// them. The order of the members matters: the scopes and Processing are given the addresses of
// members declared above them, and being declared later they are destroyed first.
class DownloadProcessing : public ::testing::Test {
protected:
    DownloadProcessing()
        : ViewScope(&View), StoreScope(&Store), VendorScope(&Vendors), PresenceScope(&Presence),
          Processing(&Host, Lists) {
        // These three lists are reached through global pointers and not through a scoped service,
        // so the fixture sets them by hand and the destructor has to take them back.
        G_CallParkDeviceList = &ParkDevices;
        G_QueuesList = &Queues;
        G_QueueLocationList = &Locations;
    }
    ~DownloadProcessing() override {
        // The resource groups are freed while the park devices still exist, as freeing a group
        // resets the pointers its devices hold to it. The global pointers are nulled after the
        // clears, so they point to live lists for as long as the clearing runs.
        Lists.Clear();
        ParkDevices.Clear();
        Queues.ClearQueues();
        G_CallParkDeviceList = nullptr;
        G_QueuesList = nullptr;
        G_QueueLocationList = nullptr;
    }

    // Builds a record whose other texts derive from the reference: Q1 gets the DDID "DDQ1", the DN
    // "DNQ1" and the Field6 "six-Q1". In these tests type 4 is a pre-queue device, 5 a service
    // device, 6 a park device and 7 a voice-mail device. An empty ddid is replaced by the derived
    // one, so a record without a DDID can't be made through the argument alone.
    static TICDHuntDeviceDetails* Device(const QString& ref, int32_t type, const QString& group = {},
                                         const QString& ddid = {}) {
        auto* r = new TICDHuntDeviceDetails;
        r->DeviceRef = ref;
        r->DDID = ddid.isEmpty() ? "DD" + ref : ddid;
        r->DN = "DN" + ref;
        r->DeviceType = type;
        r->ResourceGroupRef = group;
        r->Field6 = "six-" + ref;
        return r;
    }
    // The delays of the thread's queued events of the kind.
    static std::vector<int64_t> QueuedDelays(TRuntimeEventsThread& thread, TRuntimeEventType kind) {
        std::vector<int64_t> delays;
        // The guard lives until the function returns and so covers the whole walk over the items.
        auto guard = thread.Events().Guard();
        for (const TRuntimeEventItem* item : thread.Events().ItemsInOrder())
            if (item->EventType == kind) delays.push_back(item->RunAt() - item->CreatedAt);
        return delays;
    }
    // Park devices of the group, by unique reference.
    QStringList GroupDevices(const QString& group) {
        // An unknown group gives the marker "<no group>" and a known group without devices gives
        // an empty list, so tests can tell a group that was never made from one that has been
        // emptied.
        QStringList refs;
        auto* rg = dynamic_cast<TICDResourceGroup*>(Lists.ResourceGroups.Find(group));
        if (!rg) return {"<no group>"};
        for (int i = 0; i < rg->ParkDevices->GetCount(); ++i)
            refs << rg->ParkDevices->GetItem(i)->UniqueRef;
        return refs;
    }

    // Declared first and therefore destroyed last, after the lists and the processing object.
    DownloadGlobals Globals;
    FakeProcessingHost Host;
    RecordingDownloadView View;
    RecordingPreferenceStore Store;
    RecordingSMSVendors Vendors;
    FakeBLFLists Presence;
    TScopedService<IDownloadView> ViewScope;
    TScopedService<IDirectoryPreferenceStore> StoreScope;
    TScopedService<ISMSVendorStore> VendorScope;
    TScopedService<IBLFListsLink> PresenceScope;
    TCallParkDeviceList ParkDevices;
    TQueuesList Queues{nullptr};
    TQueueLocationSearchList Locations;
    // Handed to Processing by the constructor, so it has to stay declared before it.
    TDownloadedLists Lists;
    TDownloadProcessing Processing;
};

// ---- hunt devices ----

TEST_F(DownloadProcessing, HuntDevicesGoToTheirListsByType) {
    // One device of each of four types. Q1 and V1 end up in the hunt-device list, S1 in the
    // service devices and X1 nowhere, which is why the hunt list counts two.
    auto holder =
        Holder<TICDHuntDeviceDetails>({Device("Q1", 4), Device("S1", 5), Device("V1", 7), Device("X1", 8)});
    TRuntimeEventsThread thread(false);
    Processing.ProcessHuntDevices(&thread, holder.get());

    TSystemHuntDevice* preQ = Presence.Hunt.FindByUniqueRef("Q1");
    ASSERT_NE(preQ, nullptr);
    EXPECT_NE(dynamic_cast<TPreQDevice*>(preQ), nullptr);
    EXPECT_EQ(preQ->Field6, "six-Q1");
    ASSERT_NE(preQ->BLFDevice(), nullptr) << "a system BLF device is made for a device without one";
    EXPECT_EQ(preQ->BLFDevice()->DDID(), "DDQ1");
    // The link between lamp and device runs both ways: the hunt device knows its BLF device, and
    // the BLF device points back to it.
    EXPECT_EQ(preQ->BLFDevice()->HuntDevice(), preQ);
    EXPECT_NE(dynamic_cast<TVoiceMailDevice*>(Presence.Hunt.FindByUniqueRef("V1")), nullptr);
    EXPECT_NE(Lists.ServiceDevices.Find("S1"), nullptr);
    EXPECT_EQ(Presence.Hunt.FindByUniqueRef("X1"), nullptr) << "a device of type 8 changes nothing";
    EXPECT_EQ(Presence.Hunt.GetCount(), 2);
    // The handler empties the holder as it goes, so no record is left in it to be applied or freed
    // a second time.
    EXPECT_TRUE(holder->Items.empty());
    // The view is asked for the refresh although this holder has no park device.
    EXPECT_TRUE(View.Calls.contains("RefreshParkDevices"));

    // A voice-mail device asks for the forwarding devices' refresh two seconds later, once.
    EXPECT_EQ(QueuedDelays(thread, retRefreshCFwdDevices), std::vector<int64_t>{2000});
}

// Deleted on the server: a park device (when call park is available) and a voice-mail device leave their
// lists with their lamps; a pre-queue device is recognised with or without the trailing blank.
TEST_F(DownloadProcessing, DeletedHuntDevicesLeaveTheirListsWithTheirLamps) {
    Host.CallPark = true;
    auto holder = Holder<TICDHuntDeviceDetails>(
        {Device("Q1", 4), Device("V1", 7), Device("P1", 6, "RG1"), Device("P2", 6, "", " ")});
    // P2 is sent with a blank DDID because the helper would replace an empty one. The next line
    // then clears it on the finished park device, which sets up the removal by unique reference
    // further down.
    Processing.ProcessHuntDevices(nullptr, holder.get());
    ParkDevices.FindParkDevice("P2")->DDID.clear();
    ASSERT_NE(Presence.BLFList.FindByDDID("DDV1"), nullptr);
    ASSERT_NE(Presence.BLFList.FindByDDID("DDP1"), nullptr);
    TRecordChangeEvents changes(Processing);
    // Sends a deletion the way a record-change event brings it: the device's reference in
    // UniqueRef and its kind as a text in SecondaryRef. The kind selects the list from which the
    // device is removed.
    const auto remove = [&](const QString& ref, const QString& type) {
        TRecordChange change;
        change.EventType = ICDCTE_HUNTDEVICE;
        change.DataState = ICDDS_DELETE;
        change.UniqueRef = ref;
        change.SecondaryRef = type;
        changes.Apply(nullptr, change, {});
    };
    // Forgets the calls made while the devices were added, so the exact comparison below sees the
    // removals alone.
    View.Calls.clear();

    Host.CallPark = false;
    remove("P1", "PARK");
    EXPECT_NE(ParkDevices.FindParkDevice("P1"), nullptr) << "call park is not available";
    Host.CallPark = true;
    remove("P1", "PARK");
    EXPECT_EQ(ParkDevices.FindParkDevice("P1"), nullptr);
    // An empty list and not the "<no group>" marker: the deletion takes P1 out of its group, and
    // the group itself stays.
    EXPECT_EQ(GroupDevices("RG1"), QStringList{});
    EXPECT_EQ(Presence.BLFList.FindByDDID("DDP1"), nullptr);
    // Two removals of P1 were sent but one refresh is expected, so the one refused for lack of
    // call park must not touch the view either.
    EXPECT_EQ(View.Calls, QStringList{"RefreshParkDevices"});
    // Without a DDID its system lamp goes by its unique reference.
    remove("P2", "PARK");
    EXPECT_EQ(ParkDevices.FindParkDevice("P2"), nullptr);
    EXPECT_TRUE(Presence.BLFList.Calls.contains("DeleteSystemDevice(P2)"));
    EXPECT_EQ(Presence.BLFList.FindByUniqueRef("P2"), nullptr);

    remove("V1", "VMAIL");
    EXPECT_EQ(Presence.Hunt.FindByUniqueRef("V1"), nullptr);
    EXPECT_EQ(Presence.BLFList.FindByDDID("DDV1"), nullptr);
    remove("Q1", "PREQ ");
    EXPECT_EQ(Presence.Hunt.FindByUniqueRef("Q1"), nullptr);
    EXPECT_EQ(Presence.Hunt.GetCount(), 0);
}

TEST_F(DownloadProcessing, WithoutVoiceMailNoForwardingRefreshIsQueued) {
    // A pre-queue and a park device, but no voice-mail device. The check counts the events of
    // every kind, so no other event may be queued here either.
    auto holder = Holder<TICDHuntDeviceDetails>({Device("Q1", 4), Device("P1", 6, "RG1")});
    TRuntimeEventsThread thread(false);
    Processing.ProcessHuntDevices(&thread, holder.get());
    EXPECT_EQ(thread.Events().Count(), 0);
}

// Handlers walk a holder from its end, so the record received last is met first. For service
// devices the entry met first stays, and the earlier record with the same reference does not
// replace it. Page locations and keywords work the other way: there a later step of the walk
// overwrites the entry.
TEST_F(DownloadProcessing, TheServiceDeviceReceivedLastIsKept) {
    auto* first = Device("S1", 5);
    first->Field6 = "first";
    auto* last = Device("S1", 5);
    last->Field6 = "last";
    auto holder = Holder<TICDHuntDeviceDetails>({first, last});
    Processing.ProcessHuntDevices(nullptr, holder.get());
    ASSERT_EQ(Lists.ServiceDevices.GetCount(), 1);
    // Comparing pointers shows that the list takes over the record object instead of copying it,
    // so the holder must not free it afterwards.
    EXPECT_EQ(Lists.ServiceDevices.Find("S1"), last) << "the record itself is kept";
}

// The lamp exists before its hunt device arrives. The record would bring the DDID "DDQ1", but the
// device has to take "BLFDDID" from the lamp and be linked to it, as a second lamp for the same
// device would leave two entries in the BLF list.
TEST_F(DownloadProcessing, AKnownBLFDeviceGivesTheHuntDeviceItsDDID) {
    auto* blf = static_cast<presencetest::RecordingBLFDevice*>(Presence.BLFList.NewSystemDevice("Q1"));
    blf->SetDDID("BLFDDID");
    blf->SetDN("DNQ1");
    Presence.BLFList.AddSystemBLF(blf);
    auto holder = Holder<TICDHuntDeviceDetails>({Device("Q1", 4)});
    Processing.ProcessHuntDevices(nullptr, holder.get());
    TSystemHuntDevice* device = Presence.Hunt.FindByUniqueRef("Q1");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->DDID, "BLFDDID");
    EXPECT_EQ(device->BLFDevice(), blf);
    EXPECT_EQ(Presence.BLFList.Devices.size(), 1u) << "no second system device";
}

TEST_F(DownloadProcessing, ADeviceWithoutDNIsRefusedAndTheWalkGoesOn) {
    auto* noDN = Device("Q1", 4);
    noDN->DN.clear();
    // The record without a DN stands last and is therefore met first. If its refusal ended the
    // walk, Q2 would never be reached and the last check would fail.
    auto holder = Holder<TICDHuntDeviceDetails>({Device("Q2", 4), noDN});
    Processing.ProcessHuntDevices(nullptr, holder.get());
    EXPECT_EQ(Presence.Hunt.FindByUniqueRef("Q1"), nullptr);
    EXPECT_NE(Presence.Hunt.FindByUniqueRef("Q2"), nullptr);
}

// One park device is sent four times with a changing group, and each step starts from the state
// the step before it left. The steps can't be reordered without new expectations.
TEST_F(DownloadProcessing, ParkDevicesMoveBetweenResourceGroups) {
    struct Step {
        const char* Group;
        QStringList InRG1, InRG2;
        const char* Owner;
    };
    // In the first step RG2 does not exist yet, hence the marker. In the last step both groups
    // exist and are empty, hence two empty lists.
    const Step steps[] = {
        {"RG1", {"P1"}, {"<no group>"}, "RG1"},
        {"RG2", {}, {"P1"}, "RG2"}, // RG2 is made when it is not known
        {"RG2", {}, {"P1"}, "RG2"}, // the same group again: listed once
        {"", {}, {}, ""},           // no group: in none
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Group);
        auto holder = Holder<TICDHuntDeviceDetails>({Device("P1", 6, step.Group)});
        Processing.ProcessHuntDevices(nullptr, holder.get());
        TParkDevice* device = ParkDevices.FindParkDevice("P1");
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(GroupDevices("RG1"), step.InRG1);
        EXPECT_EQ(GroupDevices("RG2"), step.InRG2);
        auto* owner = static_cast<TResourceGroup*>(device->ResourceGroup);
        // Without a group the owner pointer is null, and the null string used for it compares
        // equal to the empty text of the last step.
        EXPECT_EQ(owner ? owner->ResourceGroupRef : QString(), step.Owner);
        EXPECT_EQ(device->ResourceGroupRef, step.Group);
    }
    // Four records with the same reference have updated one device and added no further ones.
    EXPECT_EQ(ParkDevices.GetCount(), 1);
}

TEST_F(DownloadProcessing, AFreedResourceGroupLeavesNoPointerInItsParkDevices) {
    auto holder = Holder<TICDHuntDeviceDetails>({Device("P1", 6, "RG1")});
    Processing.ProcessHuntDevices(nullptr, holder.get());
    // Frees the groups while P1 lives on in ParkDevices, which does not belong to Lists. Both
    // pointers from the device to its group have to be reset by this, or the device would later
    // reach into freed memory.
    Lists.Clear();
    TParkDevice* device = ParkDevices.FindParkDevice("P1");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->ResourceGroup, nullptr);
    EXPECT_EQ(device->GroupParkDevices, nullptr);
    ParkDevices.Clear(); // the device goes after its group (ASan)
}

// ---- page locations, message headers and items ----

TMessageGroup* Header(const QString& ref, const QString& kind, int32_t order) {
    // Field4 is the kind that selects the list, and Field6 is the display order. The tests read
    // Field2 back as the Name of the message, Field6 as Number2 and the "Y" of Field8 as a true
    // Flag.
    auto* r = new TMessageGroup;
    r->MessageGroupRef = ref;
    r->Field2 = "name-" + ref;
    r->Field4 = kind;
    r->Field6 = order;
    r->Field8 = "Y";
    return r;
}

// Lists the entries in the order of the integer index, which is the order of display and not that
// of arrival. It serves both message lists and the items within one message: a header gives its
// reference and an item its Text1, while an entry of another type would be left out.
QStringList ByDisplayOrder(TDisplayOrderList& list) {
    QStringList refs;
    for (int i = 0; i < list.IntIndex().GetCount(); ++i) {
        TObject* entry = list.IntIndex().GetObject(i);
        if (auto* header = dynamic_cast<TPageMessage*>(entry))
            refs << header->Reference;
        else if (auto* item = dynamic_cast<TPageMessageItem*>(entry))
            refs << item->Text1;
    }
    return refs;
}

TEST_F(DownloadProcessing, MessageHeadersGoToTheListOfTheirKind) {
    struct Case {
        const char* Kind;
        bool Paging;
        const char* Target; // "page", "sms" or "none"
    };
    // Headers of kind REQ are taken when paging is available, and SMS headers with or without it.
    // The kind is compared exactly, so "req" goes to neither list, just like the unknown "XYZ".
    const Case cases[] = {
        {"REQ", true, "page"}, {"REQ", false, "none"}, {"req", true, "none"},
        {"SMS", true, "sms"},  {"SMS", false, "sms"},  {"XYZ", true, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 paging %2").arg(c.Kind).arg(c.Paging).toStdString());
        // Empties both lists, so that a count of 1 comes from the header of this case and not from
        // an earlier one.
        Lists.Clear();
        Host.PagingAvailable = c.Paging;
        auto holder = Holder<TMessageGroup>({Header("H1", c.Kind, 1)});
        Processing.ProcessPageMessageHdrs(nullptr, holder.get());
        EXPECT_EQ(Lists.PageMessages.GetCount(), QString(c.Target) == "page" ? 1 : 0);
        EXPECT_EQ(Lists.SMSMessages.GetCount(), QString(c.Target) == "sms" ? 1 : 0);
    }
}

// Messages already known are updated in place and placed again by their new order, so the second
// holder must change positions without adding entries.
TEST_F(DownloadProcessing, MessagesAreShownInDisplayOrderAndMoveWhenItChanges) {
    auto first =
        Holder<TMessageGroup>({Header("H3", "SMS", 3), Header("H2", "SMS", 2), Header("H1", "SMS", 1)});
    Processing.ProcessPageMessageHdrs(nullptr, first.get());
    EXPECT_EQ(ByDisplayOrder(Lists.SMSMessages), QStringList({"H1", "H2", "H3"}));

    // H3 moves from 3 to 1 (before H1, whose order is also 1); H2 keeps its order and its place.
    auto second = Holder<TMessageGroup>({Header("H2", "SMS", 2), Header("H3", "SMS", 0)});
    Processing.ProcessPageMessageHdrs(nullptr, second.get());
    // H3 is sent with order 0, which is lower than the 1 of H1, so it goes to the front. The
    // orders are then H3 with 0, H1 with 1 and H2 with 2.
    EXPECT_EQ(ByDisplayOrder(Lists.SMSMessages), QStringList({"H3", "H1", "H2"}));
    EXPECT_EQ(Lists.SMSMessages.GetCount(), 3);
    auto* h3 = static_cast<TPageMessage*>(Lists.SMSMessages.GetObject(Lists.SMSMessages.IndexOf("H3")));
    EXPECT_EQ(h3->Number2, 0);
    EXPECT_TRUE(h3->Flag);
    EXPECT_EQ(h3->Name, "name-H3");
}

TEST_F(DownloadProcessing, MessageItemsJoinTheirHeaderInDisplayOrder) {
    // H1 exists both as a page message and as an SMS message. This lets the test show which list
    // is searched first when an item names a header by its reference alone.
    auto headers =
        Holder<TMessageGroup>({Header("H1", "REQ", 1), Header("H1", "SMS", 1), Header("H2", "REQ", 2)});
    Processing.ProcessPageMessageHdrs(nullptr, headers.get());
    auto item = [](const QString& header, const QString& ref, int32_t order) {
        auto* r = new TMessageGroupItem;
        r->MessageGroupRef = header;
        r->ItemRef = ref;
        r->Field3 = order;
        r->Field5 = "text-" + ref;
        r->Field7 = "N";
        return r;
    };
    // K1 names a header that is in neither list and is met first, as the walk starts at the end.
    // The handler has to pass over it and still place the other three. I2 stands before I1 in the
    // holder, so the order I1, I2 can't be taken from the order in the holder.
    auto items = Holder<TMessageGroupItem>(
        {item("H1", "I2", 2), item("H1", "I1", 1), item("H2", "J1", 5), item("NONE", "K1", 1)});
    Processing.ProcessPageMessageItms(nullptr, items.get());

    auto* smsH1 = static_cast<TPageMessage*>(Lists.SMSMessages.GetObject(Lists.SMSMessages.IndexOf("H1")));
    auto* pageH1 = static_cast<TPageMessage*>(Lists.PageMessages.GetObject(Lists.PageMessages.IndexOf("H1")));
    auto* pageH2 = static_cast<TPageMessage*>(Lists.PageMessages.GetObject(Lists.PageMessages.IndexOf("H2")));
    EXPECT_EQ(ByDisplayOrder(*smsH1->MessageItems), QStringList({"I1", "I2"})) << "the SMS header wins";
    EXPECT_EQ(pageH1->MessageItems->GetCount(), 0);
    EXPECT_EQ(ByDisplayOrder(*pageH2->MessageItems), QStringList({"J1"}));
    auto* j1 = static_cast<TPageMessageItem*>(pageH2->MessageItems->GetObject(0));
    // An item points back to its header, so it must not outlive the message that holds it.
    EXPECT_EQ(j1->Message, pageH2);
    EXPECT_EQ(j1->Text2, "text-J1");
    EXPECT_FALSE(j1->Flag);
}

TEST_F(DownloadProcessing, PageLocationsTakeTheirTexts) {
    auto region = [](const QString& ref, const QString& name) {
        auto* r = new TDirectoryRegion;
        r->RegionRef = ref;
        r->Field2 = name;
        r->Field3 = "unused";
        r->Field4 = "four-" + ref;
        return r;
    };
    // L1 is sent twice. The walk applies "Earliest" first and then overwrites it with "Later",
    // leaving two locations from three records.
    auto holder =
        Holder<TDirectoryRegion>({region("L1", "Later"), region("L1", "Earliest"), region("L2", "Two")});
    Processing.ProcessDirRegions(nullptr, holder.get());
    ASSERT_EQ(Lists.PageLocations.GetCount(), 2);
    EXPECT_EQ(Lists.PageLocations.Find("L1")->Name, "Later") << "the record received first is applied last";
    EXPECT_EQ(Lists.PageLocations.Find("L1")->SMSVendorRef, "four-L1");
}

// ---- SMS vendors ----

TEST_F(DownloadProcessing, SMSVendorPasswordIsDecryptedIntoASecureString) {
    // Follows a password from the record to the vendor store. The record holds the cipher text and
    // the initialisation vector as secure strings, the host decrypts them, and the settings carry
    // the clear text as a secure string again.
    auto* r = new TSMSVendor;
    r->VendorRef = "V1";
    r->Field2 = "Vendor";
    r->Field3 = "POST";
    r->Field4 = "https://sms.example/send";
    r->Field5 = 'Y';
    r->Field6 = "user";
    QString cipher = "CIPHER", iv = "IV16";
    r->PasswordData = CreateSecureString(cipher);
    r->PasswordIV = CreateSecureString(iv);
    r->Field8 = "<Profile/>";
    r->Field9 = "OK";
    r->Field10 = 160;
    auto holder = Holder<TSMSVendor>({r});
    Processing.ProcessSMSVendor(nullptr, holder.get());

    // Exactly one decryption is expected, with the password and its own vector. The expected texts
    // are written out as literals, so the check does not depend on what CreateSecureString leaves
    // in the variables given to it.
    EXPECT_EQ(Host.Decrypted, QStringList({"CIPHER/IV16"}));
    ASSERT_EQ(Vendors.Vendors.size(), 1u);
    const TSMSVendorSettings& vendor = Vendors.Vendors.front();
    EXPECT_EQ(vendor.Reference, "V1");
    EXPECT_EQ(vendor.URL, "https://sms.example/send");
    EXPECT_TRUE(vendor.Flag);
    EXPECT_EQ(vendor.ResultMarker, "OK");
    EXPECT_EQ(vendor.MaxCharacters, 160);
    EXPECT_EQ(vendor.ProfileXML, "<Profile/>");
    ASSERT_TRUE(vendor.Password);
    // What Retrieve hands out has to go back through Release on the same secure string, so the
    // comparison is done between the two calls.
    IPlainStringPtr plain = vendor.Password->Retrieve();
    EXPECT_EQ(QString(plain->ToString().constData(), plain->ToString().size()), "clear:CIPHER");
    vendor.Password->Release(plain);
}

// ---- speed dials ----

TICDSpeedDials* Dial(const QString& ref, const QString& owner, const QString& name, const QString& company,
                     const QString& number) {
    auto* r = new TICDSpeedDials;
    r->SpeedDialRef = ref;
    r->OwnerRef = owner;
    r->Name = name;
    r->Company = company;
    r->Number = number;
    return r;
}

// Gives the references in the order of one index. The same speed dials can be read through the
// label, company and number indexes, and comparing the results shows which index was touched.
QStringList IndexOrder(const TSearchList<TSpeedDial>& index) {
    QStringList refs;
    for (int i = 0; i < index.GetCount(); ++i)
        refs << index.GetItem(i)->Reference;
    return refs;
}

// The rows to redraw start at the place where the new dial went into the index of the sorted
// column. D2 comes after D1: by company (column 3) Acme sorts before Beta and lands at 0, while by
// number (column 5) 200 and by label (column 27) Bravo land at 1.
TEST_F(DownloadProcessing, NewSpeedDialsFollowOwnerAndSortColumn) {
    struct Case {
        int32_t SortColumn;
        bool Indexed;
        const char* Rows; // the rows redrawn after the insertion of D2
    };
    const Case cases[] = {{3, true, "Rows(0)"}, {5, true, "Rows(1)"}, {27, true, "Rows(1)"}, {0, false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.SortColumn);
        Lists.Clear();
        View.Calls.clear();
        View.SortColumn = c.SortColumn;
        auto holder = Holder<TICDSpeedDials>({
            Dial("D3", "AG0002", "Other", "Zeta", "300"), // another operator's: not added
            Dial("D2", "", "Bravo", "Acme", "200"),       // public
            Dial("D1", "AG0001", "Alpha", "Beta", "100"), // the operator's own, applied first
        });
        Processing.ProcessSpeedDials(nullptr, holder.get());
        // The main list is the same for all four columns, and D3 is missing from it because it
        // belongs to AG0002. The column decides about the indexes and the redraw, not about
        // whether a dial is taken.
        EXPECT_EQ(IndexOrder(Lists.SpeedDials), QStringList({"D1", "D2"}));
        if (c.Indexed) {
            EXPECT_EQ(IndexOrder(*Lists.SpeedDials.LabelIndex), QStringList({"D1", "D2"}));
            EXPECT_EQ(IndexOrder(*Lists.SpeedDials.SecondTextIndex), QStringList({"D2", "D1"}));
            EXPECT_EQ(IndexOrder(*Lists.SpeedDials.NumberIndex), QStringList({"D1", "D2"}));
            EXPECT_EQ(View.Calls.last(), c.Rows);
        } else {
            // With a sort column other than 3, 5 or 27 the dial is kept in the main list alone: it
            // is not indexed and no rows are redrawn.
            EXPECT_EQ(Lists.SpeedDials.LabelIndex->GetCount(), 0);
            EXPECT_TRUE(View.Calls.isEmpty());
        }
    }
}

// A changed dial takes its new texts whichever of the three columns is sorted, but it is placed
// again only in the index of that column. With column 5, 900 moves D1 behind D2 in the number
// index, while the label index keeps D1 first although its name is now Zulu.
TEST_F(DownloadProcessing, KnownSpeedDialsMoveOnlyInTheSortedIndex) {
    struct Case {
        int32_t SortColumn;
        QStringList Names, Companies, Numbers; // the index orders after the change of D1
        const char* Name;
        const char* Company;
        const char* Number;
    };
    // D1 (Alpha, Acme, 100) and D2 (Bravo, Beta, 200); D1 is then sent as (Zulu, Zeta, 900).
    const Case cases[] = {
        {3, {"D1", "D2"}, {"D2", "D1"}, {"D1", "D2"}, "Zulu", "Zeta", "900"},
        {5, {"D1", "D2"}, {"D1", "D2"}, {"D2", "D1"}, "Zulu", "Zeta", "900"},
        {27, {"D2", "D1"}, {"D1", "D2"}, {"D1", "D2"}, "Zulu", "Zeta", "900"},
        {0, {}, {}, {}, "Alpha", "Acme", "100"}, // any other column: only the owner is taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.SortColumn);
        Lists.Clear();
        View.SortColumn = c.SortColumn;
        auto first = Holder<TICDSpeedDials>(
            {Dial("D2", "", "Bravo", "Beta", "200"), Dial("D1", "", "Alpha", "Acme", "100")});
        Processing.ProcessSpeedDials(nullptr, first.get());
        // Drops the calls of the first download, so the last check of the loop sees those of the
        // change alone.
        View.Calls.clear();
        auto change = Holder<TICDSpeedDials>({Dial("D1", "AG0001", "Zulu", "Zeta", "900")});
        Processing.ProcessSpeedDials(nullptr, change.get());
        EXPECT_EQ(IndexOrder(*Lists.SpeedDials.LabelIndex), c.Names);
        EXPECT_EQ(IndexOrder(*Lists.SpeedDials.SecondTextIndex), c.Companies);
        EXPECT_EQ(IndexOrder(*Lists.SpeedDials.NumberIndex), c.Numbers);
        TSpeedDial* d1 = Lists.SpeedDials.Find("D1");
        ASSERT_NE(d1, nullptr);
        EXPECT_EQ(d1->Owner, "AG0001");
        EXPECT_EQ(d1->Name, c.Name);
        EXPECT_EQ(d1->Company, c.Company);
        EXPECT_EQ(d1->Number(), c.Number);
        // The change is enclosed in one Begin and End pair, also for column 0, where nothing moves
        // in an index.
        EXPECT_EQ(View.Calls, QStringList({"Begin", "End"}));
    }
}

// The dial starts as a public one and is then sent with AG0002 as its owner. It has to leave the
// sorted indexes together with the main list, or an index would still name a dial the list no
// longer has.
TEST_F(DownloadProcessing, ASpeedDialTakenByAnotherOperatorIsRemoved) {
    View.SortColumn = 27;
    auto first = Holder<TICDSpeedDials>({Dial("D1", "", "Alpha", "Acme", "100")});
    Processing.ProcessSpeedDials(nullptr, first.get());
    auto change = Holder<TICDSpeedDials>({Dial("D1", "AG0002", "Alpha", "Acme", "100")});
    Processing.ProcessSpeedDials(nullptr, change.get());
    EXPECT_EQ(Lists.SpeedDials.GetCount(), 0);
    EXPECT_EQ(Lists.SpeedDials.LabelIndex->GetCount(), 0);
    EXPECT_EQ(Lists.SpeedDials.NumberIndex->GetCount(), 0);
}

// ---- important-note keywords ----

TEST_F(DownloadProcessing, ImportantNoteKeywordsMarkMatchingNotes) {
    auto keyword = [](const QString& ref, const QString& text) {
        auto* r = new TICDNotesKeyword;
        r->KeywordRef = ref;
        r->Field2 = "desc";
        r->Keyword = text;
        return r;
    };
    // K1 is sent twice. The walk from the end stores "vip*" first and then overwrites it with
    // "urgent", so the keywords left are "urgent" and "*".
    auto holder =
        Holder<TICDNotesKeyword>({keyword("K1", "urgent"), keyword("K1", "vip*"), keyword("K2", "*")});
    Processing.ProcessImportantNotes(nullptr, holder.get());
    ASSERT_EQ(Lists.ImportantNoteKeywords.GetCount(), 2);
    EXPECT_EQ(Lists.ImportantNoteKeywords.Find("K1")->Keyword, "urgent") << "the record received first wins";
    // Three records cause one redraw: it follows the whole holder and not each record.
    EXPECT_EQ(View.Calls, QStringList({"RedrawNotes"}));

    const QStringList keywords = Lists.KeywordTexts();
    struct Case {
        const char* Notes;
        const char* Absent;
        bool Marked;
    };
    // A keyword may be in either of the two texts and is found regardless of case. The star is an
    // ordinary character and no wildcard: with "*" among the keywords, "nothing" and "here" stay
    // unmarked, and only a text that contains a star matches it.
    const Case cases[] = {
        {"Call is URGENT today", "", true}, {"", "urgent", true}, {"nothing", "here", false},
        {"a * in the notes", "", true},     {"", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContainsImportantNoteKeyword(c.Notes, c.Absent, keywords), c.Marked)
            << c.Notes << "|" << c.Absent;
}

TEST_F(DownloadProcessing, NoteListsAreRedrawnAlsoAfterAFailure) {
    // The holder's single entry is a null record, which the handler can't apply. The redraw has to
    // follow all the same, so it must not depend on the walk having succeeded.
    auto holder = Holder<TICDNotesKeyword>({nullptr});
    Processing.ProcessImportantNotes(nullptr, holder.get());
    EXPECT_EQ(View.Calls, QStringList({"RedrawNotes"}));
}

// ---- queues ----

TEST(QueueAutoConnect, TimeFromTheRecordAndTheDefaults) {
    TICDDefaultDetails defaults;
    defaults.AutoConnectDelay = 8000;
    struct Case {
        int32_t Value;
        bool WithDefaults;
        int32_t Expected;
    };
    // A value above 1000 is lowered by 1000 and then capped at 60000: 2500 gives 1500, 1001 gives
    // 1, and 75000 gives 74000 and so 60000. Values from 1 to 1000 stay as they are. For 0 the
    // delay of the defaults is used without the deduction, here 8000, or 10000 when there are no
    // defaults.
    const Case cases[] = {
        {2500, false, 1500},   {0, true, 8000},      {0, false, 10000},
        {75000, false, 60000}, {1000, false, 1000},  {1001, false, 1},
        {61000, false, 60000}, {62000, true, 60000}, {500, true, 500},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GP_QueueAutoConnectTime(c.Value, c.WithDefaults ? &defaults : nullptr), c.Expected)
            << c.Value << (c.WithDefaults ? " with defaults" : "");
}

// The session's time is found by folding the queues' times one by one, starting from 0. Here 0
// means that no time is known yet and not the shortest time, so it never replaces a positive one:
// 0, 5000, 5000, 3000 are the steps of the first case.
TEST(QueueAutoConnect, SessionKeepsTheShortestPositiveTime) {
    struct Case {
        std::vector<int32_t> Times;
        int32_t Expected;
    };
    const Case cases[] = {
        {{5000, 10000, 3000}, 3000},
        {{0, 4000}, 4000}, // a first time of 0 is replaced by the next
        {{4000, 0}, 4000},
        {{60000}, 60000},
    };
    for (const Case& c : cases) {
        int32_t shortest = 0;
        for (int32_t time : c.Times)
            shortest = GP_ShortestAutoConnectTime(shortest, time);
        EXPECT_EQ(shortest, c.Expected);
    }
}

TICDQueueDetails* QueueRecord(const QString& ref, const QString& name, int32_t autoConnect) {
    auto* r = new TICDQueueDetails;
    r->QueueRef = ref;
    r->QueueName = name;
    r->AutoConnectDelay = autoConnect;
    return r;
}

// The host has no defaults record here, so Q2 with its 0 gets 10000. Q1 and Q3 lose 1000 each and
// get 5000 and 3000.
TEST_F(DownloadProcessing, QueueDetailsSetNamesAndAutoConnectTimes) {
    Queues.AddQueue("Q1", "Sales", 6, "", "", "Logged In");
    Queues.AddQueue("Q2", "Support", 6, "", "", "Logged In");
    Queues.AddQueue("Q3", "Billing", 6, "", "", "Logged In");
    auto holder =
        Holder<TICDQueueDetails>({QueueRecord("Q1", "SALES", 6000), QueueRecord("Q2", "Help desk", 0),
                                  QueueRecord("Q3", "Billing", 4000), QueueRecord("Q9", "Unknown", 100)});
    Processing.ProcessQueueDetails(nullptr, holder.get());
    EXPECT_EQ(Queues.FindQueue("Q1")->Name, "Sales") << "a name differing only in case is kept";
    EXPECT_EQ(Queues.FindQueue("Q2")->Name, "Help desk");
    EXPECT_EQ(Queues.FindQueue("Q1")->AutoConnectTime, 5000);
    EXPECT_EQ(Queues.FindQueue("Q2")->AutoConnectTime, 10000);
    EXPECT_EQ(Queues.FindQueue("Q3")->AutoConnectTime, 3000);
    // The shortest time is taken from the known queues. Q9 is not in the list, and if its 100 were
    // counted, the minimum would be 100 and not 3000.
    EXPECT_EQ(G_LocalEnvironment->MinAutoConnectDelay.load(), 3000);
    // Queue details change existing queues and do not add new ones.
    EXPECT_EQ(Queues.IndexOfQueue("Q9"), -1);
}

// The three cases rename the same queue one after the other, so each compares with the name the
// previous one left. The last differs from "Outbound sales" in case only and therefore counts as
// no change.
TEST_F(DownloadProcessing, ARenamedQueueRefreshesTheListBoxOnlyWithIndividualQueuesShown) {
    G_DBUserPreferences = std::make_unique<TDBUserPreferences>();
    Queues.AddQueue("Q1", "Sales", 6, "", "", "Logged In");
    struct Case {
        bool Individual;
        const char* Name;
        bool Refreshed;
    };
    const Case cases[] = {
        {false, "Inbound sales", false}, // renamed in the model only
        {true, "Outbound sales", true},
        {true, "OUTBOUND SALES", false}, // the same name but for case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        G_DBUserPreferences->ViewIndividualQueues = c.Individual;
        View.Calls.clear();
        auto holder = Holder<TICDQueueDetails>({QueueRecord("Q1", c.Name, 0)});
        Processing.ProcessQueueDetails(nullptr, holder.get());
        // Compared in lower case because the last case keeps the old spelling of the name.
        EXPECT_EQ(Queues.FindQueue("Q1")->Name.toLower(), QString(c.Name).toLower());
        EXPECT_EQ(View.Calls.contains("RefreshQueues"), c.Refreshed);
    }
    // The preferences are global, so they are dropped here and do not carry over into the next
    // test.
    G_DBUserPreferences.reset();
}

// Skills are matched to queues by reference and overflows to the queue locations, which are a
// separate list. Entries for the unknown Q9 and NOPE are passed over.
TEST_F(DownloadProcessing, QueueSkillsAndOverflowsOfKnownQueuesOnly) {
    Queues.AddQueue("Q1", "Sales", 6, "", "", "Logged In");
    auto skill = [](const QString& queue, const QString& text, int32_t value) {
        auto* r = new TICDQueueSkillDetails;
        r->QueueRef = queue;
        r->SkillRef = text;
        r->SkillValue = value;
        return r;
    };
    auto skills = Holder<TICDQueueSkillDetails>({skill("Q1", "French", 7), skill("Q9", "German", 3)});
    Processing.ProcessQueueSkills(nullptr, skills.get());
    EXPECT_EQ(Queues.FindQueue("Q1")->SkillText, "French");
    EXPECT_EQ(Queues.FindQueue("Q1")->SkillValue, 7);

    auto* location = new TICDQueue;
    location->Reference = "LOC1";
    Locations.AddEntry(location);
    auto overflow = [](const QString& loc, const QString& key, int32_t field2) {
        auto* r = new TICDQueueOverflowDetails;
        r->LocationRef = loc;
        r->OverflowRef = key;
        r->Field2 = field2;
        return r;
    };
    // LOC1 gets O1 twice. The walk applies the record with 2 first and the one with 1 after it, so
    // 1 is what remains, and the location holds two overflows from three records.
    auto overflows = Holder<TICDQueueOverflowDetails>({overflow("LOC1", "O1", 1), overflow("LOC1", "O1", 2),
                                                       overflow("LOC1", "O2", 3), overflow("NOPE", "O1", 4)});
    Processing.ProcessQueueOverflows(nullptr, overflows.get());
    ASSERT_EQ(location->Overflows.GetCount(), 2);
    EXPECT_EQ(location->Overflows.Find("O1")->Field2, 1) << "the record received first stays";
}

// Goes through ProcessEvent and not straight to a handler, because the counting of batches and the
// call that makes the agent ready belong to the event and not to the list.
TEST_F(DownloadProcessing, FilterItemsAreCountedAndMakeTheAgentReady) {
    auto* filter = new TICDFilterItemDetails;
    filter->FilterRef = "F1";
    filter->Field5 = "text";
    // Raises the count as for a batch still on its way. Handling the event has to bring it back to
    // 0.
    Globals.Batches->FilterItemsBatch()->IncOutstanding();
    TRuntimeEventItem item(retQFilterItemDetails);
    item.Data = Holder<TICDFilterItemDetails>({filter});
    Processing.ProcessEvent(nullptr, item);
    // ProcessEvent takes the holder out of the item, so the item no longer owns any records when
    // it returns.
    EXPECT_EQ(item.Data, nullptr);
    ASSERT_NE(Lists.CallFilters.Find("F1"), nullptr);
    EXPECT_EQ(Lists.CallFilters.Find("F1")->Field5, "text");
    EXPECT_EQ(Globals.Batches->FilterItemsBatch()->Outstanding(), 0);
    EXPECT_EQ(Host.AgentReadyCalls, 1);
}

// ---- resource groups, RRGs and external sources ----

TResourceGroup* Group(const QString& ref, const QString& name) {
    auto* r = new TResourceGroup;
    r->ResourceGroupRef = ref;
    r->Field2 = name;
    return r;
}

TEST_F(DownloadProcessing, TheDefaultResourceGroupComesFromTheDefaultsOrIsRES000000) {
    struct Case {
        const char* DefaultsRef; // null: no defaults record
        const char* Expected;
    };
    // The group named by the defaults becomes the current one. Without a defaults record, or with
    // an empty reference in it, RES000000 is used. The holder has the same three groups in each
    // case, so only the defaults make the difference.
    const Case cases[] = {{nullptr, "RES000000"}, {"RG7", "RG7"}, {"", "RES000000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.DefaultsRef ? c.DefaultsRef : "no defaults");
        Lists.Clear();
        Host.Defaults.reset();
        if (c.DefaultsRef) {
            Host.Defaults = std::make_unique<TICDDefaultDetails>();
            Host.Defaults->DefaultResourceGroupRef = c.DefaultsRef;
        }
        auto holder = Holder<TResourceGroup>(
            {Group("RG7", "Seven"), Group("RES000000", "System"), Group("RG1", "One")});
        Processing.ProcessResourceGroupsDetails(nullptr, holder.get());
        EXPECT_EQ(Lists.ResourceGroups.GetCount(), 3);
        ASSERT_NE(Lists.ResourceGroups.CurrentGroup, nullptr);
        EXPECT_EQ(Lists.ResourceGroups.CurrentGroup->ResourceGroupRef, c.Expected);
    }
}

TEST_F(DownloadProcessing, AKnownResourceGroupTakesTheTextsAndKeepsItsParkDevices) {
    // The park device arrives before the record of its group, so the hunt-device handler makes RG1
    // with nothing but its reference.
    auto devices = Holder<TICDHuntDeviceDetails>({Device("P1", 6, "RG1")});
    Processing.ProcessHuntDevices(nullptr, devices.get());
    TResourceGroup* made = Lists.ResourceGroups.Find("RG1");
    auto holder = Holder<TResourceGroup>({Group("RG1", "Renamed")});
    Processing.ProcessResourceGroupsDetails(nullptr, holder.get());
    // The group must stay the same object. P1 points to it and is listed in it, so the record's
    // texts are copied into the existing group and the record does not replace it.
    EXPECT_EQ(Lists.ResourceGroups.Find("RG1"), made);
    EXPECT_EQ(made->Field2, "Renamed");
    EXPECT_EQ(GroupDevices("RG1"), QStringList({"P1"}));
}

TEST_F(DownloadProcessing, ResourceRepositoryGroupsAreKeptByReference) {
    auto rrg = [](const QString& pkid, const QString& config) {
        auto* r = new TICDRRGDetails;
        r->Fields[0] = pkid;
        r->Fields[12] = config;
        return r;
    };
    // Field 0 is the key and field 12 is read back as Configuration. R1 comes twice, and the texts
    // name the order of application: "first" is stored, then "second" overwrites it.
    auto holder = Holder<TICDRRGDetails>({rrg("R1", "second"), rrg("R1", "first"), rrg("R2", "")});
    Processing.ProcessRRGDetails(nullptr, holder.get());
    EXPECT_EQ(Lists.RRGCount(), 2);
    ASSERT_NE(Lists.FindRRG("R1"), nullptr);
    EXPECT_EQ(Lists.FindRRG("R1")->Record.Configuration, "second");
}

TEST_F(DownloadProcessing, MappingsApplyOnceTheirSourceIsKnown) {
    auto mapping = [](const QString& source, const QString& key, const QString& field) {
        auto* r = new TExtSourceMapping;
        r->SourceRef = source;
        r->MappingRef = key;
        r->Field7 = field;
        return r;
    };
    // A mapping that arrives before its source changes nothing, and no source is made for it.
    auto early = Holder<TExtSourceMapping>({mapping("SRC1", "M1", "COMPANY")});
    Processing.ProcessExtSourceMapping(nullptr, early.get());
    EXPECT_EQ(Lists.ExternalSources.GetCount(), 0);

    auto* source = new TExtSourceDetails;
    source->SourceRef = "SRC1";
    source->Field4 = "R";
    auto sources = Holder<TExtSourceDetails>({source});
    Processing.ProcessExtSourceDetails(nullptr, sources.get());
    // One mapping is left of three. The one without a reference is passed over, and M1 is first
    // set to COMPANY and then, by the record received first, to DEPARTMENT.
    auto later = Holder<TExtSourceMapping>(
        {mapping("SRC1", "M1", "DEPARTMENT"), mapping("SRC1", "M1", "COMPANY"), mapping("SRC1", "", "X")});
    Processing.ProcessExtSourceMapping(nullptr, later.get());
    TExternalSource* kept = Lists.ExternalSources.Find("SRC1");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->AccessCode(), "R");
    ASSERT_EQ(kept->Mappings.GetCount(), 1);
    EXPECT_EQ(TExternalSource::MappingFieldName(*kept->Mappings.Find("M1")), "DEPARTMENT");
}

// ---- preferences ----

TICDUserPreferencesDetails* Preference(const QString& key, const QString& owner, const QString& group,
                                       const QString& kind) {
    // User_Unique is the operator a record belongs to and Data_Type the kind that decides where it
    // goes. Data_Unique names the group, with "ALL" for all groups.
    auto* r = new TICDUserPreferencesDetails;
    r->PKID = key;
    r->User_Unique = owner;
    r->Data_Unique = group;
    r->Data_Type = kind;
    r->Data_Value = "<x/>";
    return r;
}

TEST_F(DownloadProcessing, PreferenceRecordsAreRoutedByKindForTheOperatorOnly) {
    // Read this holder from the bottom, as the handler does. Z1 has an unknown kind and X1 a
    // foreign owner, A1 and the lower G1 are taken, the upper G1 is a duplicate, D1 becomes the
    // directory preference, and G2 is taken last. That gives the order A1, G1, G2.
    auto holder = Holder<TICDUserPreferencesDetails>({
        Preference("G2", "AG0001", "G2", "PDGP"),
        Preference("D2", "AG0001", "", "DP"), // the second DP taken: ignored
        Preference("D1", "AG0001", "", "dp"), // kinds ignore case
        Preference("G1", "AG0001", "G1", "pdgp"),
        Preference("G1", "AG0001", "G1", "PDGP"), // the key is known by then: dropped
        Preference("A1", "AG0001", "ALL", "PDGP"),
        Preference("X1", "AG0002", "G3", "PDGP"), // another operator's
        Preference("Z1", "AG0001", "", "OTHER"),
    });
    Processing.ProcessUserPreferences(nullptr, holder.get(), 1);
    EXPECT_EQ(Store.Groups, QStringList({"A1", "G1", "G2"}));
    EXPECT_TRUE(Store.AllGroups);
    EXPECT_EQ(Store.Directory, "D1");
    EXPECT_TRUE(View.Calls.contains("CreateFrames"));
    EXPECT_TRUE(holder->Items.empty());
}

TEST_F(DownloadProcessing, APreferenceDownloadWithoutRecordsStillBuildsTheFrames) {
    struct Case {
        int32_t Param;
        bool Role;
        int DefaultRole;
    };
    // The default role is assigned only for parameter 0 and an operator without a role. The frames
    // are created in all three cases, as a null holder must not leave the operator without them.
    const Case cases[] = {{0, false, 1}, {0, true, 0}, {1, false, 0}};
    for (const Case& c : cases) {
        Host.DefaultRoleAssigned = 0;
        Host.Role = c.Role;
        View.Calls.clear();
        Processing.ProcessUserPreferences(nullptr, nullptr, c.Param);
        EXPECT_EQ(Host.DefaultRoleAssigned, c.DefaultRole) << c.Param << c.Role;
        EXPECT_EQ(View.Calls, QStringList({"CreateFrames"}));
    }
}

// An amendment opens one tab for a group sent twice. The directory preference is not taken on this
// path, unlike in the logon download, and the record of AG0002 is ignored.
TEST_F(DownloadProcessing, AnAmendedGroupPreferenceOpensItsTabOnce) {
    auto holder = Holder<TICDUserPreferencesDetails>({
        Preference("G1", "AG0001", "G1", "PDGP"),
        Preference("G1", "AG0001", "G1", "PDGP"),
        Preference("D1", "AG0001", "", "DP"),
        Preference("G2", "AG0002", "G2", "PDGP"),
    });
    Processing.ProcessUserPreferencesAmd(nullptr, holder.get());
    EXPECT_EQ(Store.Groups, QStringList({"G1"}));
    EXPECT_EQ(View.Calls, QStringList({"NewTab(G1)"}));
    EXPECT_TRUE(Store.Directory.isEmpty());
}

TEST_F(DownloadProcessing, DownloadStatusPanelsFollowTheContactDownloadType) {
    // The total of external contacts is a global that becomes the maximum of the progress bar. It
    // is set back to 0 after the checks, so later tests do not see 42.
    G_ExtNumberTotal = 42;
    Processing.ProcessExtStatusPanel();
    EXPECT_EQ(Globals.UI.StatusPanels[spDownload], "Creating External Contacts");
    EXPECT_EQ(Globals.UI.ProgressBar.Max, 42);
    EXPECT_EQ(Globals.UI.ProgressBar.Position, 0);
    G_ExtNumberTotal = 0;

    struct Case {
        bool Native;
        const char* Text;
        bool Removals; // the text's removal queued 15 seconds later
    };
    const Case cases[] = {{true, "Contacts Downloaded", true}, {false, "Creating External Contacts", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Native);
        Host.Native = c.Native;
        // The text and the visible bar are set again for each case. Otherwise the second case
        // would start from the results of the first, and an unchanged text could not be told from
        // one that was never set.
        Globals.UI.StatusPanels[spDownload] = "Creating External Contacts";
        Globals.UI.ProgressBar.Visible = true;
        TRuntimeEventsThread thread(false);
        Processing.ProcessDownloadCompleteStatusPanel(&thread);
        EXPECT_EQ(Globals.UI.StatusPanels[spDownload], c.Text);
        EXPECT_FALSE(Globals.UI.ProgressBar.Visible);
        EXPECT_FALSE(Globals.UI.StatusBevelRaised[spExtra]);
        EXPECT_EQ(QueuedDelays(thread, retStatusPanelRemoveStatus),
                  c.Removals ? std::vector<int64_t>{15000} : std::vector<int64_t>{});
    }
    // Called directly, without waiting for the queued event of 15 seconds, and has to empty the
    // panel whatever text is in it.
    Processing.ProcessStatusPanelRemoveStatus();
    EXPECT_EQ(Globals.UI.StatusPanels[spDownload], "");
}

// The message is trimmed before it is tested and shown: three blanks become empty and show
// nothing, while other texts lose the blanks around them.
TEST_F(DownloadProcessing, AdministratorMessageOfBlanksShowsNothing) {
    Host.Message = "   ";
    Processing.ProcessCMATextScreen();
    EXPECT_TRUE(View.Calls.isEmpty());
    Host.Message = "  Fire drill at 3  ";
    Processing.ProcessCMATextScreen();
    EXPECT_EQ(View.Calls, QStringList({"Message(Fire drill at 3)"}));
}

// ---- holders through the runtime events thread ----

TEST_F(DownloadProcessing, AHolderOfATerminatedThreadIsFreedUnapplied) {
    TRuntimeEventsThread thread(false);
    // Terminated before the event is handled, so the holder arrives at a thread that is already
    // stopping. Its records have to be released and not applied: the item ends up without data and
    // the list stays empty.
    thread.Terminate();
    auto holder = Holder<TICDSpeedDials>({Dial("D1", "", "A", "B", "1"), Dial("D2", "", "A", "B", "2")});
    TRuntimeEventItem item(retSpeedDials);
    item.Data = std::move(holder);
    Processing.ProcessEvent(&thread, item);
    EXPECT_EQ(item.Data, nullptr);
    EXPECT_EQ(Lists.SpeedDials.GetCount(), 0);
}

// Changes put off while a holder is applied run in the order they came, also one that comes once the holder
// is done while an earlier one still waits: a shared group's preference applied before its allocation would
// find the group not allocated to the operator.
TEST_F(DownloadProcessing, ChangesPutOffWhileAHolderIsAppliedKeepTheirOrder) {
    QStringList applied;
    // Is called back while a holder is being applied and runs the given function then. This is the
    // only moment at which the test can hand in changes that have to be put off.
    class TChangeDuringHolder final : public IHolderObserver {
    public:
        explicit TChangeDuringHolder(std::function<void()> change) : FChange(std::move(change)) {}
        void OnHolder(TRuntimeEventType, size_t, bool) override { FChange(); }

    private:
        std::function<void()> FChange;
    };
    TChangeDuringHolder observer([&] {
        Processing.WhenIdle([&] { applied << "allocation"; });
        Processing.WhenIdle([&] { applied << "details"; });
    });
    {
        // The block limits the observer and the thread to this one event, so the later changes
        // arrive with no holder in progress.
        const TScopedService<IHolderObserver> scope(&observer);
        TRuntimeEventsThread thread(false);
        TRuntimeEventItem item(retSpeedDials);
        item.Data = Holder<TICDSpeedDials>({Dial("D1", "", "A", "B", "1")});
        Processing.ProcessEvent(&thread, item);
    }
    // The changes have not run by the time ProcessEvent returns. They wait for the message loop,
    // which runs in pumpUntil below.
    EXPECT_TRUE(applied.isEmpty()) << applied.join(", ").toStdString();
    // No holder is being applied any more, but two changes are still waiting. Applying this one at
    // once would put it before the allocation, so it has to join the end of the queue.
    Processing.WhenIdle([&] { applied << "preference"; });
    EXPECT_TRUE(platform::pumpUntil([&] { return applied.size() == 3; }, 10000));
    EXPECT_EQ(applied, (QStringList{"allocation", "details", "preference"}));
    // With nothing waiting, a change is applied at once.
    Processing.WhenIdle([&] { applied << "next"; });
    EXPECT_EQ(applied.size(), 4);
}

TEST_F(DownloadProcessing, HandlersReplaceTheStandInsAndCountTheVitalKinds) {
    Globals.Batches->HuntDevicesBatch()->IncOutstanding();
    Globals.Batches->ResourceGroupsBatch()->IncOutstanding();
    TRuntimeEventsThread thread(false);
    // The events are put on the thread without connecting it to Processing in this test, so the
    // thread has to find the handlers by itself and pass the holders to them.
    thread.AddOfflineEvent(Holder<TICDHuntDeviceDetails>({Device("P1", 6, "RG1")}), retParkDevices, 0);
    thread.AddOfflineEvent(Holder<TResourceGroup>({Group("RES000000", "System")}), retResourceGroupDetails,
                           0);
    // Runs the queue by hand with a time one second ahead, so that events queued without a delay
    // are certainly due, and stops when no further event is processed.
    while (thread.ProcessNextEvent(LocalNowMs() + 1000)) {
    }
    EXPECT_NE(ParkDevices.FindParkDevice("P1"), nullptr);
    EXPECT_EQ(GroupDevices("RG1"), QStringList({"P1"}));
    ASSERT_NE(Lists.ResourceGroups.CurrentGroup, nullptr);
    EXPECT_EQ(Globals.Batches->HuntDevicesBatch()->Outstanding(), 0);
    EXPECT_EQ(Globals.Batches->ResourceGroupsBatch()->Outstanding(), 0);
    // One call for each of the two counted batches, the hunt devices and the resource groups.
    EXPECT_EQ(Host.AgentReadyCalls, 2);
    EXPECT_TRUE(TDownloadProcessing::Handles(retSMSVendorDetails));
    EXPECT_TRUE(TDownloadProcessing::Handles(retContactStatus));
    // Starting the logon download is not the work of this class, so it must not claim that event.
    EXPECT_FALSE(TDownloadProcessing::Handles(retStartLogonDownload));
}

} // namespace processingtest
