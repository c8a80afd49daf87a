// The XML of every request, compared with texts written by hand, as the server receives it; and the
// pending slot each request fills.

#include "CTITestSupport.h"
#include "core/StringConstants.h"
#include "platform/Messages.h"
#include "support/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using ctitest::HandFrame;

// Drives a TCTIServer connected to a loopback peer and checks the frames that arrive there. The
// fixture connects the link, then MakeDriverUsable feeds it session, driver and service events
// directly, since feature requests are refused until a driver is known. Tests then call the link's
// request methods, and ExpectRequest takes the next frame from the peer and compares it whole.
// Frames are consumed strictly in order, so one unexpected request makes the following comparison
// fail; the refusal test relies on this to prove that nothing was sent.
const QString kDriverDetails =
    QStringLiteral("<CTIServer type=\"Driver\"><Drivers><Driver Name=\"CUCM\" Number=\"1\"><Monitor>"
                   "<Resource><Status>Yes</Status><Monitor>No</Monitor><Control>Yes</Control></Resource>"
                   "<Device><Status>No</Status><Monitor>No</Monitor><Control>Yes</Control></Device>"
                   "</Monitor></Driver></Drivers></CTIServer>");
// Both services are reported Active for the driver. The refusal test later turns CTLink alone to
// Standby, which is enough to make AllowMonitorResources return false.
const QString kServicesActive =
    QStringLiteral("<CTIServer><Service type=\"CTLink\" name=\"CUCM\"><Status>Active</Status></Service>"
                   "<Service type=\"DRM\" name=\"CUCM\"><Status>Active</Status></Service></CTIServer>");

class CTIRequests : public ::testing::Test {
protected:
    // The port must be copied from the peer before Connect, or the link would dial the host's
    // default port 0. Accepting the socket on the peer's side does not yet mean the link has
    // noticed the connection, so events are pumped until Connected() holds, for at most 20
    // seconds.
    void SetUp() override {
        Host.OnDemand = false;
        Host.Port = Peer.Port();
        Link = std::make_unique<TCTIServer>(Host, false);
        Link->Connect();
        ASSERT_NE(Peer.Accept(), nullptr);
        ASSERT_TRUE(platform::pumpUntil([&] { return Link->Connected(); }, 20000));
    }

    // The three events go in this order: active session, driver details, service status. Fatal
    // assertions in a helper leave only the helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void MakeDriverUsable() {
        Link->CTIServerEvent(
            ctiSession, QStringLiteral("<CTIServer><Session><Status>Active</Status></Session></CTIServer>"));
        // The active session makes the link ask for driver details by itself. That frame is taken
        // off the peer here; otherwise the first ExpectRequest of a test would read it instead of
        // the test's own request.
        ASSERT_FALSE(Peer.Next().isEmpty()) << "the driver details request";
        Link->CTIServerEvent(ctiSystemService, kDriverDetails);
        Link->CTIServerEvent(ctiSystemStatus, kServicesActive);
        ASSERT_TRUE(Link->AllowMonitorResources(QStringLiteral("CUCM"), 2));
    }

    // The next request the server receives: its header and XML.
    void ExpectRequest(uint16_t eventType, const QString& xml, uint32_t* transNo = nullptr) {
        const QByteArray frame = Peer.Next();
        // Guards the indexing below. On a short or missing frame the helper returns without
        // writing transNo, which is why the caller starts it at 0.
        ASSERT_GE(frame.size(), 8);
        // Going through uchar keeps bytes from 0x80 up from being sign-extended into the high
        // half. Bytes 12 00 give 18.
        const uint16_t type = uint16_t(uchar(frame[0]) | uchar(frame[1]) << 8);
        const uint16_t sub = uint16_t(uchar(frame[2]) | uchar(frame[3]) << 8);
        EXPECT_EQ(type, eventType);
        EXPECT_EQ(sub, 0) << "every request of the console has sub-type 0";
        // The number is the link's choice, so it is read from the frame and put into the expected
        // one. The comparison therefore covers everything except the number, which the caller
        // checks against the pending slot.
        const uint32_t number = qFromLittleEndian<uint32_t>(frame.constData() + 4);
        EXPECT_EQ(frame.toHex(), HandFrame(eventType, 0, number, xml).toHex())
            << "got:      "
            << QString::fromUtf16(reinterpret_cast<const char16_t*>(frame.constData() + 8),
                                  (frame.size() - 8) / 2)
                   .toStdString()
            << "\nexpected: " << xml.toStdString();
        if (transNo) *transNo = number;
    }

    // Members are destroyed in reverse order, so Link goes first, while the peer and the host it
    // was built on still exist. Keep it declared last.
    ctitest::FakeCTIHost Host;
    testsupport::LoopbackPeer Peer;
    std::unique_ptr<TCTIServer> Link;
};

// With no level given, Level stays empty; the expected texts show that an opened subscription then
// asks for level Control.
TDeviceSubscription Record(const QString& tag, const QString& dn, const QString& rid, const QString& ddid,
                           const QString& partition, bool availabilityCheck, const QString& level = {}) {
    TDeviceSubscription s;
    s.Tag = tag;
    s.DN = dn;
    s.RID = rid;
    s.DDID = ddid;
    s.Partition = partition;
    s.AvailabilityCheck = availabilityCheck;
    s.Level = level;
    s.Driver = QStringLiteral("CUCM");
    return s;
}

struct GoldenCase {
    const char* Name;
    // A std::function, not a plain function pointer, because several cases capture locals such as
    // device and unsplit.
    std::function<void(TCTIServer&)> Send;
    uint16_t EventType;
    QString XML;
    int Slot; // the pending slot that takes the number; -1 none
};

// All cases share one connection and run in table order, each expected to produce exactly one
// frame. Failures inside ExpectRequest do not end the loop, so after a missing or extra frame the
// later cases can fail too.
TEST_F(CTIRequests, EachRequestWritesItsXML) {
    ASSERT_NO_FATAL_FAILURE(MakeDriverUsable());
    // The same text serves two cases: with the availability check it is split at blanks into three
    // PartitionID items, without it the text stays one item. The angle brackets also make the
    // writer escape them.
    const QString unsplit = QStringLiteral("Ostwick <None> partition");
    const TCTIDeviceIdentity device{QStringLiteral("D1"), QStringLiteral("2001"), QStringLiteral("null")};
    const GoldenCase cases[] = {
        {"registration open", [](TCTIServer& l) { l.OpenRegistration(); }, 17,
         "<CTIServer event=\"Registration\" process=\"Open\"><Username>ctiuser</Username>"
         "<Password>s3cret-Pa55</Password><Application>Quorvel Sorvane</Application>"
         "<Filters><DeviceNotfy>No</DeviceNotfy><ResourceNotfy>Yes</ResourceNotfy></Filters></CTIServer>",
         cpsRegistrationOpen},
        {"registration close", [](TCTIServer& l) { l.CloseRegistration(); }, 17,
         "<CTIServer event=\"Registration\" process=\"Close\"><Username>ctiuser</Username>"
         "<Password>s3cret-Pa55</Password><Application>Quorvel Sorvane</Application><Filters/></CTIServer>",
         cpsRegistrationClose},
        {"device open with availability check: by number only, blank-separated partitions",
         [&](TCTIServer& l) { l.OpenDeviceSubscription({Record("T1", "2001", "R1", "D1", unsplit, true)}); },
         19,
         "<CTIServer event=\"Device.Subscription\" process=\"Open\"><Devices>"
         "<DeviceID tag=\"T1\" type=\"normal\" SelectionType=\"Unrestricted\" level=\"Control\" "
         "registered=\"Yes\">"
         "<DN>2001</DN><PlatformItem type=\"PartitionID\">Ostwick</PlatformItem>"
         "<PlatformItem type=\"PartitionID\">&lt;None&gt;</PlatformItem>"
         "<PlatformItem type=\"PartitionID\">partition</PlatformItem><Driver>CUCM</Driver></DeviceID>"
         "</Devices></CTIServer>",
         cpsDeviceSubscriptionOpen},
        {"device close keeps DDID and RID and has no registered mark",
         [&](TCTIServer& l) {
             // The record has its availability check on, just as in the open case above, yet DDID
             // and RID are written: leaving them out belongs to opening, not to closing.
             uint32_t t = 0;
             l.DeviceSubscriptionRequest(t, QStringLiteral("Close"),
                                         {Record("T1", "2001", "R1", "D1", "P1", true)});
         },
         19,
         "<CTIServer event=\"Device.Subscription\" process=\"Close\"><Devices>"
         "<DeviceID tag=\"T1\" type=\"normal\" SelectionType=\"Unrestricted\" level=\"Control\">"
         "<DDID>D1</DDID><DN>2001</DN><RID>R1</RID><PlatformItem type=\"PartitionID\">P1</PlatformItem>"
         "<Driver>CUCM</Driver></DeviceID></Devices></CTIServer>",
         -1},
        {"device close-all is the root alone",
         [&](TCTIServer& l) {
             uint32_t t = 0;
             // The record passed in leaves no trace in the XML, not even an empty Devices element.
             l.DeviceSubscriptionRequest(t, QStringLiteral("CloseAll"),
                                         {Record("T1", "2001", "R1", "D1", "", false)});
         },
         19, "<CTIServer event=\"Device.Subscription\" process=\"CloseAll\"/>", -1},
        {"resource open: RID null left out, the unsplit partition whole",
         [&](TCTIServer& l) {
             // A RID holding the word null counts as absent, while the DDID is kept because no
             // availability check is asked for. Resource requests put DN last, after Driver,
             // unlike device requests.
             l.OpenResourceSubscription({Record("T2", "2002", "null", "D2", unsplit, false, "Status")});
         },
         18,
         "<CTIServer event=\"Resource.Subscription\" process=\"Open\"><Resources>"
         "<DeviceID tag=\"T2\" type=\"normal\" SelectionType=\"Unrestricted\" level=\"Status\" "
         "registered=\"No\">"
         "<DDID>D2</DDID><PlatformItem type=\"PartitionID\">Ostwick &lt;None&gt; partition</PlatformItem>"
         "<Driver>CUCM</Driver><DN>2002</DN></DeviceID></Resources></CTIServer>",
         cpsResourceSubscriptionOpen},
        {"resource open with availability check, comma partitions",
         [&](TCTIServer& l) {
             // Commas separate partitions as blanks do: P1,P2 becomes two items. With the check
             // on, R3 and D3 are both left out.
             l.OpenResourceSubscription({Record("T3", "2003", "R3", "D3", "P1,P2", true)});
         },
         18,
         "<CTIServer event=\"Resource.Subscription\" process=\"Open\"><Resources>"
         "<DeviceID tag=\"T3\" type=\"normal\" SelectionType=\"Unrestricted\" level=\"Control\" "
         "registered=\"Yes\">"
         "<PlatformItem type=\"PartitionID\">P1</PlatformItem><PlatformItem "
         "type=\"PartitionID\">P2</PlatformItem>"
         "<Driver>CUCM</Driver><DN>2003</DN></DeviceID></Resources></CTIServer>",
         cpsResourceSubscriptionOpen},
        {"resource close-all names driver and level, no defaults",
         [&](TCTIServer& l) {
             // Only Driver and Level are filled in. The missing tag, type, SelectionType and DN
             // must stay missing rather than appear as empty or default attributes.
             TDeviceSubscription s;
             s.Driver = QStringLiteral("CUCM");
             s.Level = QStringLiteral("Control");
             uint32_t t = 0;
             l.ResourceSubscriptionRequest(t, QStringLiteral("CloseAll"), {s});
         },
         18,
         "<CTIServer event=\"Resource.Subscription\" process=\"CloseAll\"><Resources>"
         "<DeviceID level=\"Control\"><Driver>CUCM</Driver></DeviceID></Resources></CTIServer>",
         -1},
        {"driver details", [](TCTIServer& l) { l.RequestCTDriverDetails(); }, 24,
         "<CTIServer event=\"GetService\"><Request>Driver</Request></CTIServer>", cpsDriverDetails},
        {"do not disturb on a device: an empty destination always",
         [&](TCTIServer& l) { l.SetDeviceDoNotDisturb(QStringLiteral("CUCM"), device, true); }, 25,
         "<CTIServer event=\"Request.Device\" process=\"Set\"><Device process=\"Feature\" DDID=\"D1\" "
         "Driver=\"CUCM\">"
         "<Event>DND</Event><Destination/><Status>Add</Status></Device></CTIServer>",
         cpsDNDDevice},
        {"do not disturb off on a resource: no destination",
         [&](TCTIServer& l) {
             // The lower-case driver name still finds the driver reported as CUCM, and it is
             // written back as the caller spelled it. The resource is addressed by RID, where the
             // device request uses DDID.
             l.SetResourceDoNotDisturb(QStringLiteral("cucm"),
                                       {QStringLiteral("D5"), QStringLiteral("2005"), QStringLiteral("R5")},
                                       false);
         },
         27,
         "<CTIServer event=\"Request.Resource\" process=\"Set\"><Device process=\"Feature\" RID=\"R5\" "
         "Driver=\"cucm\">"
         "<Event>DND</Event><Status>Delete</Status></Device></CTIServer>",
         cpsDNDResource},
        {"forward on no answer",
         [&](TCTIServer& l) {
             // The false argument means set, giving Status Add; the cleared case below passes true
             // and gets Delete with an empty Destination.
             l.SetCallForward(QStringLiteral("CUCM"), device, false, cfkNoAnswer, QStringLiteral("3001"));
         },
         25,
         "<CTIServer event=\"Request.Device\" process=\"Set\"><Device process=\"Feature\" DDID=\"D1\" "
         "Driver=\"CUCM\">"
         "<Event>Forward</Event><Type>NoAnswer</Type><Destination>3001</Destination><Status>Add</Status></"
         "Device>"
         "</CTIServer>",
         cpsCallForward},
        {"forward cleared",
         [&](TCTIServer& l) { l.SetCallForward(QStringLiteral("CUCM"), device, true, cfkAlways, QString()); },
         25,
         "<CTIServer event=\"Request.Device\" process=\"Set\"><Device process=\"Feature\" DDID=\"D1\" "
         "Driver=\"CUCM\">"
         "<Event>Forward</Event><Type>Always</Type><Destination/><Status>Delete</Status></Device></"
         "CTIServer>",
         cpsCallForward},
        {"group pickup to the operator's extension",
         [&](TCTIServer& l) {
             // The 2000 in primaryData is the fake host's Extension, not part of the call's
             // arguments. The identity's RID, the word null, is not written.
             l.GroupPickupCall({device, 4711, QStringLiteral("CUCM")});
         },
         26,
         "<CTIServer event=\"CallRequest\" process=\"Set\"><primaryDeviceID><DDID>D1</DDID><DN>2001</DN>"
         "</primaryDeviceID><Feature>Pickup</Feature><primaryCallID>4711</primaryCallID>"
         "<primaryData>2000</primaryData></CTIServer>",
         cpsGroupPickup},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Send(*Link);
        uint32_t transNo = 0;
        ExpectRequest(c.EventType, c.XML, &transNo);
        // Cases with slot -1 call the general request methods directly and have no slot to
        // compare. For the others, the slot must hold the very number the server received.
        if (c.Slot >= 0) {
            EXPECT_EQ(Link->PendingTransaction(TCTIPendingSlot(c.Slot)), transNo);
        }
    }
}

// A refusal shows as return value 1. That nothing was sent is proven indirectly: a stray frame
// would sit ahead of the close-all request and break its comparison.
TEST_F(CTIRequests, RefusedFeatureRequestsSendNothing) {
    const TCTIDeviceIdentity device{QStringLiteral("D1"), QStringLiteral("2001"), QStringLiteral("R1")};
    // No driver known yet.
    EXPECT_EQ(Link->SetDeviceDoNotDisturb(QStringLiteral("CUCM"), device, true), 1);
    ASSERT_NO_FATAL_FAILURE(MakeDriverUsable());
    // The driver is usable by now, so it is the forward kind 3 that is refused here.
    EXPECT_EQ(Link->SetCallForward(QStringLiteral("CUCM"), device, false, 3, QStringLiteral("3001")), 1);
    // The driver's link to the telephone system goes down.
    Link->CTIServerEvent(ctiSystemStatus, QStringLiteral("<CTIServer><Service type=\"CTLink\" name=\"CUCM\">"
                                                         "<Status>Standby</Status></Service></CTIServer>"));
    // Going down closes the driver's resource subscriptions at both levels, in one request.
    ExpectRequest(18, "<CTIServer event=\"Resource.Subscription\" process=\"CloseAll\"><Resources>"
                      "<DeviceID level=\"Control\"><Driver>CUCM</Driver></DeviceID>"
                      "<DeviceID level=\"Status\"><Driver>CUCM</Driver></DeviceID></Resources></CTIServer>");
    // Refused because the CTLink service is down, though the driver's details are still known. The
    // pending slot stays 0, so a refused request leaves no transaction waiting for a reply.
    EXPECT_EQ(Link->GroupPickupCall({device, 1, QStringLiteral("CUCM")}), 1);
    EXPECT_EQ(Link->PendingTransaction(cpsGroupPickup), 0u);
    EXPECT_FALSE(Link->AllowMonitorResources(QStringLiteral("CUCM"), 2));
    // The same status again changes nothing and sends nothing; the next request is the first thing the
    // server sees.
    Link->CTIServerEvent(ctiSystemStatus, QStringLiteral("<CTIServer><Service type=\"CTLink\" name=\"CUCM\">"
                                                         "<Status>Standby</Status></Service></CTIServer>"));
    // Acts as a marker: if the repeated Standby had sent another close-all, that frame would
    // arrive first and fail the comparison.
    Link->RequestCTDriverDetails();
    ExpectRequest(24, "<CTIServer event=\"GetService\"><Request>Driver</Request></CTIServer>");
}

// Covers three outcomes of a lookup that finds no subscription: a null pointer while no driver is
// known, the known driver's placeholder once there is one, and a null pointer again when the tag
// is empty.
TEST_F(CTIRequests, ANumberWithoutSubscriptionShowsTheDriversPlaceholder) {
    EXPECT_EQ(
        Link->FindSubscription(QStringLiteral("CUCM"), QStringLiteral("T1"), {}, QStringLiteral("2001")),
        nullptr);
    ASSERT_NO_FATAL_FAILURE(MakeDriverUsable());
    const TCTIServer::TDriverRef driver = Link->GetCTDriverDetails(QStringLiteral("CUCM"));
    ASSERT_NE(driver->UnknownPlaceholder(), nullptr);
    // The driver name nobody matches no driver, yet the result is the placeholder of CUCM, the
    // only driver reported.
    EXPECT_EQ(
        Link->FindSubscription(QStringLiteral("nobody"), QStringLiteral("T1"), {}, QStringLiteral("2001")),
        driver->UnknownPlaceholder());
    // Driver and number are usable here; the empty tag alone turns the answer into a null pointer,
    // so callers must be ready for one even after drivers are known.
    EXPECT_EQ(Link->FindSubscription(QStringLiteral("CUCM"), QString(), {}, QStringLiteral("2001")), nullptr);
}

} // namespace
