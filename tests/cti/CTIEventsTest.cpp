// What the server's notifications about subscribed numbers do to the driver's subscriptions and lamps.

#include "CTITestSupport.h"
#include "core/StringConstants.h"
#include "presence/model/PhoneRow.h"
#include "session/calls/ServiceQCall.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

QString Wrap(const QString& body) {
    return QStringLiteral("<CTIServer>") + body + QStringLiteral("</CTIServer>");
}

// A negative cause leaves the Cause element out altogether. DDID D1 and level Status are the same
// for every RID, so tests tell these resources apart by RID and tag.
QString ResourceResult(const QString& rid, const QString& tag, const QString& status, int cause = -1) {
    return QStringLiteral(
               "<Resource RID=\"%1\" tag=\"%2\" DN=\"2001\" DDID=\"D1\" level=\"Status\" Driver=\"CUCM\">"
               "<Status>%3</Status>%4</Resource>")
        .arg(rid, tag, status,
             cause < 0 ? QString() : QStringLiteral("<Cause code=\"%1\">why</Cause>").arg(cause));
}

// RID R9 and tag T9 are fixed and only the DDID varies, so results for D1 and D2 belong to the
// same RID.
QString DeviceResult(const QString& ddid, const QString& status, int cause = -1) {
    return QStringLiteral(
               "<Device RID=\"R9\" tag=\"T9\" DN=\"2009\" DDID=\"%1\" level=\"Control\" Driver=\"CUCM\">"
               "<Status>%2</Status>%3</Device>")
        .arg(ddid, status,
             cause < 0 ? QString() : QStringLiteral("<Cause code=\"%1\">why</Cause>").arg(cause));
}

// Each test starts with an active session and the one driver CUCM, then sends notifications and
// looks at the driver's subscriptions.
class CTIEvents : public ::testing::Test {
protected:
    void SetUp() override {
        Link = std::make_unique<TCTIServer>(Host, false);
        Link->CTIServerEvent(ctiSession, Wrap("<Session><Status>Active</Status></Session>"));
        Link->CTIServerEvent(
            ctiSystemService,
            QStringLiteral("<CTIServer type=\"Driver\"><Drivers><Driver Name=\"CUCM\" Number=\"1\">"
                           "<Monitor><Resource/><Device/></Monitor></Driver></Drivers></CTIServer>"));
        Driver = Link->GetCTDriverDetails(QStringLiteral("CUCM"));
        ASSERT_NE(Driver, nullptr);
        // Asks in advance for the tags that the results will carry: TR1 to TR5 for the five cases
        // filed by cause, T1 to T3 for single resources and T9 for the devices.
        ctitest::Ask(*Link, {"T1", "T2", "T3", "T9", "TR1", "TR2", "TR3", "TR4", "TR5"});
    }
    void TearDown() override { Link.reset(); }

    TSubscriptionsList& Subscriptions() { return Driver->Subscriptions; }

    ctitest::FakeCTIHost Host;
    std::unique_ptr<TCTIServer> Link;
    TCTIServer::TDriverRef Driver;

private:
    TStringConstantsForm FMessages{nullptr};
};

// Retries and AvailabilityCheck are compared only where Filed is true, since a dropped number
// leaves no object to ask.
struct ResultCase {
    const char* Name;
    QString Status;
    int Cause;
    bool Filed;
    int32_t Retries;
    bool AvailabilityCheck;
};

TEST_F(CTIEvents, AResourceResultForANewNumberIsFiledByItsCause) {
    // Among the inactive answers causes 61 and 102 keep the number filed with 2 retries, and 102
    // also asks for the availability check. Causes 100 and 55 leave nothing behind.
    const ResultCase cases[] = {
        {"active", QStringLiteral("Active"), -1, true, 0, false},
        {"inactive, timed out: retried", QStringLiteral("Inactive"), 61, true, 2, false},
        {"inactive, not registered: retried, availability check", QStringLiteral("Inactive"), 102, true, 2,
         true},
        {"inactive, number not found: dropped at once", QStringLiteral("Inactive"), 100, false, 0, false},
        {"inactive for another cause: dropped", QStringLiteral("Inactive"), 55, false, 0, false},
    };
    int n = 0;
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString rid = QStringLiteral("R%1").arg(++n);
        Link->CTIServerEvent(ctiResourceSubscription,
                             Wrap(ResourceResult(rid, QStringLiteral("T") + rid, c.Status, c.Cause)));
        TOnDemandBLFResource* filed = Subscriptions().FindByRID(rid);
        // Compares both ways, so a number filed by mistake fails just like a missing one, and a
        // missing one ends the test before the pointer is used.
        ASSERT_EQ(filed != nullptr, c.Filed);
        if (!filed) continue;
        EXPECT_EQ(Subscriptions().FindByTag(QStringLiteral("T") + rid), filed);
        EXPECT_EQ(filed->Retries(), c.Retries);
        EXPECT_EQ(filed->AvailabilityCheck(), c.AvailabilityCheck);
        EXPECT_EQ(filed->DDID(), QStringLiteral("D1"));
    }
    // A resource the server later reports inactive, without retries pending, is removed.
    Link->CTIServerEvent(ctiResourceSubscription, Wrap(ResourceResult("R1", "TR1", "Inactive", 55)));
    EXPECT_EQ(Subscriptions().FindByRID(QStringLiteral("R1")), nullptr);
}

TEST_F(CTIEvents, DevicesOfOneRIDShareAStandInThatGoesWithTheLast) {
    Link->CTIServerEvent(ctiDeviceSubscription,
                         Wrap(DeviceResult("D1", "Active") + DeviceResult("D2", "Active")));
    TOnDemandBLFResource* stand = Subscriptions().FindByRID(QStringLiteral("R9"));
    ASSERT_NE(stand, nullptr);
    EXPECT_TRUE(stand->IsDummy());
    EXPECT_EQ(stand->DeviceCount(), 2);
    EXPECT_EQ(Subscriptions().ObjectCount(), 1);
    TCustomBLFResource* shown =
        Link->GetCTDriverDetails({})->FindSubscription(QStringLiteral("T9"), QStringLiteral("D2"), {});
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->DDID(), QStringLiteral("D2"));

    Link->CTIServerEvent(ctiDeviceSubscription, Wrap(DeviceResult("D1", "Inactive", 55)));
    ASSERT_EQ(Subscriptions().FindByRID(QStringLiteral("R9")), stand);
    EXPECT_EQ(stand->DeviceCount(), 1);
    Link->CTIServerEvent(ctiDeviceSubscription, Wrap(DeviceResult("D2", "Inactive", 55)));
    EXPECT_EQ(Subscriptions().FindByRID(QStringLiteral("R9")), nullptr);
    EXPECT_EQ(Subscriptions().ObjectCount(), 0);
}

TEST_F(CTIEvents, StatusNotificationsChangeTheirResourcesAndDevices) {
    Link->CTIServerEvent(ctiResourceSubscription,
                         Wrap(ResourceResult("R1", "T1", "Active") + ResourceResult("R2", "T2", "Active") +
                              ResourceResult("R3", "T3", "Active")));
    // Three elements in one message, so the handler has to go on after the first. Their tag x
    // belongs to no resource, which leaves the RID to find them by.
    QString three;
    for (const char* rid : {"R1", "R2", "R3"})
        three += QStringLiteral(
                     "<Resource process=\"Status\" RID=\"%1\" tag=\"x\" Driver=\"CUCM\"><Status code=\"3\"/>"
                     "<Event>Status</Event></Resource>")
                     .arg(QLatin1String(rid));
    Link->CTIServerEvent(ctiResourceStatus, Wrap(three));
    for (const char* rid : {"R1", "R2", "R3"}) {
        TOnDemandBLFResource* resource = Subscriptions().FindByRID(QString::fromLatin1(rid));
        ASSERT_NE(resource, nullptr);
        // Status code 3 has to read as ringing on each of the three resources.
        EXPECT_EQ(resource->GetStateText(true), strRINGING_TEXT) << rid;
    }
    TOnDemandBLFResource* r1 = Subscriptions().FindByRID(QStringLiteral("R1"));
    Link->CTIServerEvent(
        ctiResourceStatusChange,
        Wrap("<Resource process=\"Feature\" RID=\"R1\" tag=\"x\" Driver=\"CUCM\"><Status>Add</Status>"
             "<Event>DND</Event></Resource>"));
    EXPECT_TRUE(r1->DoNotDisturb());

    // Device status on the stand-in's devices: a feature, then a delete.
    Link->CTIServerEvent(ctiDeviceSubscription,
                         Wrap(DeviceResult("D1", "Active") + DeviceResult("D2", "Active")));
    TOnDemandBLFResource* stand = Subscriptions().FindByRID(QStringLiteral("R9"));
    // The places stand for process, status and event, in that order, and the device is D1 of R9
    // throughout.
    const QString device =
        QStringLiteral("<Device process=\"%1\" DDID=\"D1\" RID=\"R9\" tag=\"T9\" Driver=\"CUCM\">"
                       "<Status>%2</Status><Event>%3</Event><DN>2009</DN></Device>");
    Link->CTIServerEvent(ctiDeviceStatus, Wrap(device.arg("Feature", "Add", "DND")));
    EXPECT_TRUE(Link->GetCTDriverDetails({})
                    ->FindSubscription(QStringLiteral("T9"), QStringLiteral("D1"), {})
                    ->DoNotDisturb());
    Link->CTIServerEvent(ctiDeviceStatus, Wrap(device.arg("Status", "Any", "Delete")));
    EXPECT_EQ(stand->DeviceCount(), 1);
    EXPECT_EQ(stand->Device(0)->DDID(), QStringLiteral("D2"));
}

// The handler reads each field as the first attribute or child of its name wherever it stands, compares the
// words caselessly (also where a character outside ASCII folds to a letter of the word), and keeps on the
// device what the last notification said.
TEST_F(CTIEvents, DeviceStatusReadsItsFieldsWhereverTheyStand) {
    Link->CTIServerEvent(ctiDeviceSubscription, Wrap(DeviceResult("D1", "Active")));
    TOnDemandBLFResource* stand = Subscriptions().FindByRID(QStringLiteral("R9"));
    ASSERT_NE(stand, nullptr);
    ASSERT_EQ(stand->DeviceCount(), 1);
    // This pointer is used in all cases below. None of them deletes the device, and the count is
    // asserted after each message before the pointer is read again.
    TCustomBLFDevice* device = stand->Device(0);
    // Put in service by hand, so that the last case has something to switch off.
    device->SetInService(true);
    // Has neither a Partition nor an LID, which is how the cases built from it show that absent
    // texts clear the stored ones.
    const QString plain = QStringLiteral(R"(<Device process="%1" DDID="D1" RID="R9" tag="T9" Driver="CUCM">)"
                                         R"(<Status>%2</Status><Event>%3</Event><DN>2010</DN></Device>)");
    struct Case {
        const char* Name;
        QString Element;
        bool DoNotDisturb, InService;
        QString Partition, DN, LID;
    };
    // The cases run on one device and build on each other, so their order matters. Do not disturb
    // goes on, off and on again; DNDX leaves it on; the fifth case turns it off, because a status
    // word that is not Add does not count as one. The last case takes the device out of service
    // through words spelled with a long s and leaves do not disturb as it was.
    const Case cases[] = {
        {"fields in another order, the first of a name counts",
         R"(<Device Driver="CUCM" tag="T9" Partition="P1" RID="R9" DDID="D1" DDID="D2" process="Feature">)"
         R"(<LID>L1</LID><Other>x</Other><DN>2009</DN><Event>DND</Event><Status>Add</Status><DN>1</DN>)"
         R"(</Device>)",
         true, true, "P1", "2009", "L1"},
        {"words in other cases, the texts changed",
         R"(<Device process="FEATURE" DDID="D1" RID="R9" tag="T9" Driver="CUCM" Partition="P2">)"
         R"(<Status>delete</Status><Event>dnd</Event><DN>2010</DN><LID>L2</LID></Device>)",
         false, true, "P2", "2010", "L2"},
        {"absent texts clear what was kept", plain.arg("feature", "aDD", "Dnd"), true, true, "", "2010", ""},
        {"an unknown word changes no lamp", plain.arg("Feature", "Delete", "DNDX"), true, true, "", "2010",
         ""},
        {"a word with more outside ASCII is another word", plain.arg("Feature", u"Add\u00e9"_qs, "DND"),
         false, true, "", "2010", ""},
        {"a long s folds to s", plain.arg(u"\u017ftatus"_qs, "Inactive", u"\u017fervice"_qs), false, false,
         "", "2010", ""},
    };
    for (const Case& c : cases) {
        Link->CTIServerEvent(ctiDeviceStatus, Wrap(c.Element));
        ASSERT_EQ(stand->DeviceCount(), 1) << c.Name;
        EXPECT_EQ(device->DoNotDisturb(), c.DoNotDisturb) << c.Name;
        EXPECT_EQ(device->InService(), c.InService) << c.Name;
        EXPECT_EQ(device->Partition, c.Partition) << c.Name;
        EXPECT_EQ(device->DeviceDN(), c.DN) << c.Name;
        EXPECT_EQ(device->LID, c.LID) << c.Name;
    }
}

TEST_F(CTIEvents, RowsAreRepointedWhenATagMovesToAnotherRID) {
    Link->CTIServerEvent(ctiResourceSubscription, Wrap(ResourceResult("R1", "T1", "Active")));
    TOnDemandBLFResource* old = Subscriptions().FindByRID(QStringLiteral("R1"));
    ASSERT_NE(old, nullptr);
    // Both rows are attached to the same object but carry different tags, which shows that the
    // move goes by the tag and not by the object shown.
    ctitest::ShowingRow moved(QStringLiteral("T1")), other(QStringLiteral("T2"));
    moved.ShowBLFResource(old);
    other.ShowBLFResource(old);
    TServiceQCall call;
    call.CallForExt = QStringLiteral("T1");
    // The call takes part in the move through CallForExt, which plays the role of a row's tag.
    call.SetBLFResourceQuiet(old);

    // The server now answers tag T1 with R2, while R1 itself is not reported inactive and stays
    // filed.
    Link->CTIServerEvent(ctiResourceSubscription, Wrap(ResourceResult("R2", "T1", "Active")));
    TOnDemandBLFResource* fresh = Subscriptions().FindByRID(QStringLiteral("R2"));
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(fresh, old);
    EXPECT_EQ(Subscriptions().FindByTag(QStringLiteral("T1")), fresh);
    EXPECT_EQ(moved.Shown, fresh);
    EXPECT_EQ(call.BLFResource, fresh);
    EXPECT_EQ(other.Shown, old) << "a row of another tag stays";
    // The row of T2 is the one associate left. The moved row and the call must have been taken off
    // the old object, not just pointed at the new one.
    EXPECT_EQ(old->Associates().size(), 1u);

    // Rows on a device of the old stand-in take the device of the new RID.
    Link->CTIServerEvent(ctiDeviceSubscription, Wrap(DeviceResult("D1", "Active")));
    TCustomBLFResource* oldDevice = Driver->FindSubscription(QStringLiteral("T9"), QStringLiteral("D1"), {});
    ASSERT_NE(oldDevice, nullptr);
    ctitest::ShowingRow deviceRow(QStringLiteral("T9"));
    deviceRow.ShowBLFResource(oldDevice);
    Link->CTIServerEvent(
        ctiDeviceSubscription,
        Wrap("<Device RID=\"R8\" tag=\"T9\" DN=\"2009\" DDID=\"D1\" level=\"Control\" Driver=\"CUCM\">"
             "<Status>Active</Status></Device>"));
    TOnDemandBLFResource* newStand = Subscriptions().FindByRID(QStringLiteral("R8"));
    ASSERT_NE(newStand, nullptr);
    ASSERT_EQ(newStand->DeviceCount(), 1);
    EXPECT_EQ(deviceRow.Shown, newStand->Device(0));
}

TEST_F(CTIEvents, ACallEventSetsTheDevicesCall) {
    Link->CTIServerEvent(ctiDeviceSubscription, Wrap(DeviceResult("D1", "Active")));
    // Process 102: the event carries the call's state.
    const QString call =
        QStringLiteral("<Call process=\"102\" callID=\"%1\" DDID=\"D1\" RID=\"R9\" tag=\"T9\" "
                       "Driver=\"CUCM\"><DN>2009</DN><Event code=\"%2\"/><CLI><DeviceID "
                       "platformdisplayname=\"Ann\">%3</DeviceID></CLI></Call>");
    const auto device = [&] {
        return static_cast<TCustomBLFDevice*>(
            Link->GetCTDriverDetails({})->FindSubscription(QStringLiteral("T9"), QStringLiteral("D1"), {}));
    };
    Link->CTIServerEvent(ctiCall, Wrap(call.arg("7", "3", "3001")));
    ASSERT_NE(device()->CurrentCall(), nullptr);
    EXPECT_EQ(device()->CurrentCall()->State, 3);
    // The calling number decides the type: 3001 differs from the device's 2009, so the call came
    // in and gets type 1. The next event names 2009 itself, so the device called out and gets type
    // 2.
    EXPECT_EQ(device()->CurrentCall()->CallType, 1) << "the other party called";
    EXPECT_EQ(device()->CurrentCall()->CLIName, QStringLiteral("Ann"));
    Link->CTIServerEvent(ctiCall, Wrap(call.arg("8", "4", "2009")));
    EXPECT_EQ(device()->Call(8)->CallType, 2) << "the device called out";

    // A call identifier that is not a number ends the event; nothing of it is kept (or leaked).
    Link->CTIServerEvent(ctiCall, Wrap(call.arg("x9", "3", "3001")));
    // A failed conversion gives 0 in Qt, so a call kept by mistake would be found under 0. The
    // count stays at 2, for calls 7 and 8.
    EXPECT_EQ(device()->Call(0), nullptr);
    EXPECT_EQ(device()->GetCallCount(), 2);
}

// The link reloads its one document for every message; what the document keeps must not grow with them.
TEST_F(CTIEvents, TheSharedDocumentStaysBoundedOverManyMessages) {
    const QString status =
        Wrap(R"(<Service type="CTLink" name="CUCM"><Status>Active</Status><Cause code="0"/></Service>)");
    Link->CTIServerEvent(ctiSystemStatus, status);
    // Measured after the first message and not before it, because an empty document would be no
    // measure for a loaded one.
    const size_t first = Link->DocumentNodeCount();
    EXPECT_GT(first, 0u);
    for (int i = 0; i < 10000; ++i)
        Link->CTIServerEvent(ctiSystemStatus, status);
    // The same message must lead to exactly the same count. Even a single node left behind per
    // load would have added 10000 by now.
    EXPECT_EQ(Link->DocumentNodeCount(), first);
    // Shows that the messages were really handled; a handler that ignored them would also keep the
    // count steady.
    EXPECT_EQ(Driver->CTLink.Code(), sscActive);
}

} // namespace
