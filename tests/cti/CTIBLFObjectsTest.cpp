// The link's lamp objects: what a resource draws for each status code, the subscription list freeing an
// object once however many tags name it, the look-up through a stand-in, and the placeholders that
// follow the driver's services and the session.

#include "CTITestSupport.h"
#include "core/StringConstants.h"
#include "cti/OnDemandBLF.h"

#include <gtest/gtest.h>

namespace {

struct StatusCase {
    int32_t Code;
    int32_t Image;
    const QString* Text;
    bool HasCalls;
    const QString* Message; // nullptr: none
};

class CTIBLFObjects : public ::testing::Test {
private:
    // A member of the fixture, so it exists before a test body begins and until it ends; gtest
    // makes a new fixture object for each test.
    TStringConstantsForm FMessages{nullptr};
};

TEST_F(CTIBLFObjects, AResourceDrawsItsStatusCode) {
    // Codes outside 1 to 5 all draw as unknown. They share image 48 with idle but report calls, so
    // code 1 is the only row without calls, and the image alone cannot tell idle from unknown.
    const StatusCase cases[] = {
        {1, 48, &strIDLE_TEXT, false, nullptr},
        {2, 185, &strCONNECTED_TEXT, true, nullptr},
        {3, 187, &strRINGING_TEXT, true, nullptr},
        {4, 66, &strHELD_TEXT, true, nullptr},
        {5, 199, &strPAGING_TEXT, true, &strGRAPHIC_DESC_PAGE_PENDING},
        {0, 48, &strUNKNOWN_TEXT, true, nullptr},
        {6, 48, &strUNKNOWN_TEXT, true, nullptr},
        {-1, 48, &strUNKNOWN_TEXT, true, nullptr},
    };
    // One object goes through all the rows, so each code must replace everything the last one set.
    // The row for 0 follows the one for 5 and shows that the paging message is gone again.
    TOnDemandBLFResource resource;
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.Code);
        resource.SetStatusCode(c.Code);
        EXPECT_EQ(resource.GetStateImageIndex(true), c.Image);
        EXPECT_EQ(resource.GetStateText(true), *c.Text);
        // Without this check, two empty texts would satisfy the comparison above and the row would
        // prove nothing.
        EXPECT_FALSE(c.Text->isEmpty());
        EXPECT_EQ(resource.HasCalls(), c.HasCalls);
        EXPECT_EQ(resource.GetMessageText(), c.Message ? *c.Message : QString());
    }
    TOnDemandUnknownBLFResource unknown;
    EXPECT_EQ(unknown.GetImageIndex(true), 62);
    EXPECT_EQ(unknown.GetStatusText(true), strUNKNOWN_TEXT);
    EXPECT_FALSE(unknown.IsUnused()) << "never closed automatically";
    TOnDemandUnavailableRRGResource rrg;
    EXPECT_EQ(rrg.GetImageIndex(false), 62);
    EXPECT_EQ(rrg.GetStatusText(false), strRRG_UNAVAILABLE_TEXT);
}

TEST_F(CTIBLFObjects, ADeviceOutsideAnActiveSubscriptionSaysSo) {
    TOnDemandBLFDevice device;
    // The second argument stays the same throughout, so the changes in text and image come from
    // the state word alone.
    device.SetSubscriptionState(QStringLiteral("Inactive"), QStringLiteral("Control"));
    EXPECT_EQ(device.GetStateText(true), strINACTIVE_SUBSCRIPTION);
    EXPECT_EQ(device.GetStateImageIndex(true), 62);
    device.SetSubscriptionState(QStringLiteral("Suspended"), QStringLiteral("Control"));
    EXPECT_EQ(device.GetStateText(true), strSUSPENDED_SUBSCRIPTION);
    // The same device returns to Active after two other states, which shows that the earlier ones
    // leave nothing behind. Only the image for those states, 62, is ruled out; no status code has
    // been set that would call for a particular one.
    device.SetSubscriptionState(QStringLiteral("Active"), QStringLiteral("Control"));
    EXPECT_NE(device.GetStateImageIndex(true), 62);
}

// Counts its own destructions in a number owned by the test, so an object that is never freed
// shows as a count too low.
class CountedResource : public TOnDemandBLFResource {
public:
    explicit CountedResource(int& freed, const QString& rid) : FFreed(freed) { RID = rid; }
    ~CountedResource() override { ++FFreed; }

private:
    int& FFreed;
};

TEST_F(CTIBLFObjects, AnObjectUnderThreeTagsIsFreedOnce) {
    // Declared before the list on purpose: locals are destroyed in reverse order, so the number is
    // still there if the list frees objects at the end of the test.
    int freed = 0;
    TSubscriptionsList list;
    auto owned = std::make_unique<CountedResource>(freed, QStringLiteral("R1"));
    // The plain pointer is taken before the move, because the unique_ptr is null afterwards. The
    // first tag hands over ownership, and the next two only name the same object.
    TOnDemandBLFResource* object = owned.get();
    list.AddSubscription(QStringLiteral("a"), std::move(owned));
    list.AddSubscription(QStringLiteral("B"), object);
    list.AddSubscription(QStringLiteral("c"), object);
    list.AddSubscription(QStringLiteral("other"),
                         std::make_unique<CountedResource>(freed, QStringLiteral("R2")));
    // Count goes by tags and not by objects: three for R1 and one for R2.
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.FindByTag(QStringLiteral("b")), object) << "tags ignore case";
    EXPECT_EQ(list.FindByRID(QStringLiteral("R1")), object);

    // Removing by object takes away all three of its tags, leaving 4 - 3 = 1, and sets the
    // caller's pointer to null so that it cannot be used after the object is freed.
    list.RemoveSubscription(object);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.FindByRID(QStringLiteral("R1")), nullptr);
    EXPECT_EQ(list.FindByTag(QStringLiteral("a")), nullptr);
    list.ClearSubscriptions();
    // One more than before, for R2. A higher count would mean that R1 had been freed again.
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(list.ObjectCount(), 0);
}

TEST_F(CTIBLFObjects, ALookUpThroughAStandInFindsOneOfItsDevicesNeverItself) {
    TCTDriverInfo driver(QStringLiteral("CUCM"));
    auto dummy = std::make_unique<TOnDemandBLFDummyResource>();
    dummy->RID = QStringLiteral("R9");
    TOnDemandBLFDummyResource* stand = dummy.get();
    // D2 is added before D1 and both get the same number, so that order of identifier and order of
    // insertion give different answers below.
    for (const char* id : {"D2", "D1"}) {
        auto* device = new TOnDemandBLFDevice;
        device->SetDDID(QString::fromLatin1(id));
        device->SetDeviceDN(QStringLiteral("2009"));
        stand->AddDevice(device);
    }
    driver.Subscriptions.AddSubscription(QStringLiteral("T9"), std::move(dummy));
    auto* plain = new TOnDemandBLFResource; // owned by the list below
    plain->RID = QStringLiteral("R8");
    driver.Subscriptions.AddSubscription(QStringLiteral("T8"), std::unique_ptr<TOnDemandBLFResource>(plain));

    EXPECT_EQ(driver.FindSubscription(QStringLiteral("T8"), {}, {}), plain);
    EXPECT_EQ(driver.FindSubscription(QStringLiteral("T9"), QStringLiteral("D2"), {})->DDID(),
              QStringLiteral("D2"));
    // No device is called D7, so the number decides. Both devices have 2009, and D1 is returned
    // although it was added second.
    EXPECT_EQ(
        driver.FindSubscription(QStringLiteral("T9"), QStringLiteral("D7"), QStringLiteral("2009"))->DDID(),
        QStringLiteral("D1"))
        << "the first device of that number, in DDID order";
    EXPECT_EQ(driver.FindSubscription(QStringLiteral("T9"), QStringLiteral("D7"), QStringLiteral("2010")),
              nullptr);
    EXPECT_EQ(driver.FindSubscription(QString(), {}, {}), nullptr);
    EXPECT_EQ(driver.FindSubscription(QStringLiteral("none"), {}, {}), nullptr);
}

TEST_F(CTIBLFObjects, PlaceholdersFollowTheServicesAndTheSession) {
    ctitest::FakeCTIHost host;
    TCTIServer link(host, false);
    // The active session brings the first placeholder into being, before any service has been
    // reported.
    link.CTIServerEvent(ctiSession,
                        QStringLiteral("<CTIServer><Session><Status>Active</Status></Session></CTIServer>"));
    TOnDemandUnavailableRRGResource* rrg = link.GetRRGUnavailableBLF();
    ASSERT_NE(rrg, nullptr);
    const QString active =
        QStringLiteral("<CTIServer><Service type=\"CTLink\" name=\"CUCM\"><Status>Active</Status>"
                       "</Service></CTIServer>");
    link.CTIServerEvent(ctiSystemStatus, active);
    const TCTIServer::TDriverRef driver = link.GetCTDriverDetails(QStringLiteral("CUCM"));
    ASSERT_NE(driver, nullptr) << "a status for an unknown driver creates it";
    TOnDemandUnknownBLFResource* first = driver->UnknownPlaceholder();
    ASSERT_NE(first, nullptr);
    link.CTIServerEvent(ctiSystemStatus, active);
    EXPECT_EQ(driver->UnknownPlaceholder(), first) << "active twice: one placeholder";
    link.CTIServerEvent(ctiSession,
                        QStringLiteral("<CTIServer><Session><Status>Active</Status></Session></CTIServer>"));
    EXPECT_EQ(link.GetRRGUnavailableBLF(), rrg);

    // A status for another service of the same driver must change that service only: DRM becomes
    // Standby while CTLink stays Active.
    link.CTIServerEvent(ctiSystemStatus, QStringLiteral("<CTIServer><Service type=\"DRM\" name=\"CUCM\">"
                                                        "<Status>Standby</Status></Service></CTIServer>"));
    EXPECT_EQ(driver->CTLink.Code(), sscActive);
    EXPECT_EQ(driver->DRM.Code(), sscStandby);
    // Stopping CTLink takes the driver's placeholder away. The pointer kept in first is not used
    // from here on.
    link.CTIServerEvent(ctiSystemStatus, QStringLiteral("<CTIServer><Service type=\"CTLink\" name=\"CUCM\">"
                                                        "<Status>Stopped</Status></Service></CTIServer>"));
    EXPECT_EQ(driver->UnknownPlaceholder(), nullptr);

    // The end of the session removes the link's own placeholder, which the service changes above
    // had left in place.
    link.CTIServerEvent(
        ctiSession, QStringLiteral("<CTIServer><Session><Status>Inactive</Status></Session></CTIServer>"));
    EXPECT_EQ(link.GetRRGUnavailableBLF(), nullptr);
}

TEST(CTIServiceStatus, WordsMapToCodesAndTheSameTextChangesNothing) {
    TCustomServiceStatus status;
    // SetStatus returns whether the code changed, so true here also shows that a new status does
    // not start out as active.
    EXPECT_TRUE(status.SetStatus(QStringLiteral("active")));
    EXPECT_EQ(status.Code(), sscActive);
    EXPECT_FALSE(status.SetStatus(QStringLiteral("active")));
    EXPECT_FALSE(status.SetStatus(QStringLiteral("ACTIVE"))) << "another text, the same code";
    // The words match in any case but are not trimmed: "Active " with its trailing space is
    // unknown, as is an empty text.
    const std::pair<const char*, TServiceStatusCode> words[] = {
        {"Initialize", sscInitialize}, {"shutdown", sscShutdown},
        {"Stopped", sscStopped},       {"STANDBY", sscStandby},
        {"Suspended", sscSuspended},   {"Unavailable", sscUnavailable},
        {"Active ", sscUnknown},       {"", sscUnknown}};
    for (const auto& [word, code] : words)
        EXPECT_EQ(ServiceStatusCodeOf(QString::fromLatin1(word)), code) << word;
}

} // namespace
