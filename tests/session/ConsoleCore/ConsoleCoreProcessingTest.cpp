// The logon download through the console core against the simulated CT server, as far as the session's
// lists: the devices, resource groups, catalogues, speed dials, keywords and external sources the server
// holds for the operator end up in the model, each checked against the scenario's record.

#include "BuildFolders.h"
#include "ConsoleCoreTestSupport.h"
#include "download/DownloadScenario.h"
#include "download/DownloadTestSupport.h"

#include "presence/BLFLists.h"
#include "presence/model/SystemHuntDevice.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ParkDevices.h"
#include "session/calls/QueuesList.h"
#include "session/core/ConsoleCoreCalls.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/download/LogonDownload.h"
#include "session/processing/DownloadProcessing.h"
#include "session/threads/RuntimeEventsThread.h"
#include "settings/DBLayoutList.h"
#include "settings/UserHistoryU.h"

#include <QFile>
#include <QJsonArray>

#include <mutex>
#include <optional>
#include <vector>

namespace sessiontest {
namespace {

// Each test writes server records into the scenario, lets StartAndLogIn start the server, core and
// login, waits until the download has settled, then compares the filled lists and stores with
// those records. The lists belong to the core, while the vendor store, lamp lists and user history
// belong to the fixture or the test and have to exist before the login. Scenario and request-size
// changes therefore come before StartAndLogIn, and TearDown drops the core first. HuntDevice
// derives a device's fields from its reference, so expected values can be worked out: DEV000003
// gets DDID DDDEV000003, DN 7003 and field6 D003.
QJsonObject HuntDevice(const QString& ref, int32_t type, const QString& group) {
    return QJsonObject{{"deviceRef", ref},   {"ddid", "DD" + ref},        {"dn", "7" + ref.right(3)},
                       {"deviceType", type}, {"resourceGroupRef", group}, {"field6", "D" + ref.right(3)}};
}

// Keeps a copy of every vendor handed over, so the test can count them and read the decrypted
// password. The lock guards Vendors; the test takes the same lock when it reads the list.
class RecordingVendors final : public ISMSVendorStore {
public:
    void AddVendorDetails(const TSMSVendorSettings& vendor) override {
        std::lock_guard guard(Lock);
        Vendors.push_back(vendor);
    }
    // Deletions are ignored, so a vendor once recorded stays in Vendors.
    void DeleteVendor(const QString&) override {}
    std::mutex Lock;
    std::vector<TSMSVendorSettings> Vendors;
};

// Gives every test the same set of records, each kind small enough to check by hand. Core is a
// member of the base class and would outlive the members declared here, which is why TearDown has
// to reset it explicitly.
class ConsoleCoreProcessing : public CoreSimTest {
protected:
    void SetUp() override {
        CoreSimTest::SetUp();
        QJsonObject configuration = downloadtest::Configuration("NATIVE");
        // One device of each type from 4 to 8, with a second of type 6. DEV000004 names RES000002,
        // which is left out of the resource groups below on purpose, to show what happens to a
        // park device whose group is unknown.
        configuration["huntDevice"] = QJsonArray{
            HuntDevice("DEV000001", 4, "RES000001"), HuntDevice("DEV000002", 5, ""),
            HuntDevice("DEV000003", 6, "RES000001"), HuntDevice("DEV000004", 6, "RES000002"),
            HuntDevice("DEV000005", 7, ""),          HuntDevice("DEV000006", 8, "RES000001"),
        };
        configuration["resourceGroup"] = QJsonArray{
            QJsonObject{{"resourceGroupRef", "RES000000"}, {"field2", "System"}},
            QJsonObject{{"resourceGroupRef", "RES000001"}, {"field2", "Reception"}, {"field3", "R3"}},
        };
        // The first dial has no owner and counts as public; the second belongs to another operator
        // and must not reach the list.
        configuration["speedDial"] = QJsonArray{
            QJsonObject{
                {"speedDialRef", "SD00001"}, {"number", "0201"}, {"name", "Taxi"}, {"company", "Cabs"}},
            QJsonObject{{"speedDialRef", "SD00002"},
                        {"ownerRef", "OTHER-OPERATOR"},
                        {"number", "0202"},
                        {"name", "Private"},
                        {"company", "Home"}},
        };
        configuration["notesKeyword"] = QJsonArray{
            QJsonObject{{"keywordRef", "KW00001"}, {"field2", "Urgent notes"}, {"keyword", "urgent"}}};
        configuration["directoryRegion"] =
            QJsonArray{QJsonObject{{"regionRef", "LOC0001"}, {"field2", "North wing"}, {"field4", "N"}}};
        // Two records share MG00001: the one without an itemRef becomes the message header, the
        // one with an itemRef becomes an item under that header.
        configuration["messageGroup"] = QJsonArray{
            QJsonObject{
                {"messageGroupRef", "MG00001"}, {"name", "Greetings"}, {"kind", "SMS"}, {"displayOrder", 2}},
            QJsonObject{{"messageGroupRef", "MG00001"},
                        {"itemRef", "MI00001"},
                        {"displayOrder", 1},
                        {"text", "Please call back"},
                        {"flag", "Y"}},
        };
        configuration["extSourceDetails"] =
            QJsonArray{QJsonObject{{"sourceRef", "EXT000001"}, {"field2", "HR system"}, {"field4", "R"}}};
        configuration["extSourceMapping"] = QJsonArray{
            QJsonObject{{"sourceRef", "EXT000001"}, {"mappingRef", "MAP000001"}, {"field7", "COMPANY"}}};
        configuration["smsVendor"] = QJsonArray{QJsonObject{{"vendorRef", "SMS0001"},
                                                            {"name", "Text gateway"},
                                                            {"method", "POST"},
                                                            {"url", "https://sms.example/send"},
                                                            {"userName", "console"},
                                                            {"password", "s3cret-Pass"},
                                                            {"maxCharacters", 160}}};
        Scenario["configuration"] = configuration;
        // With three records to a request, the six hunt devices do not fit in one answer, so the
        // lists also have to be right when a kind arrives in parts.
        Qelcfg->NoOfRecordsPerConfigRequest = 3;
        // Marks the preferences as already in, so the download does not wait for them; the
        // preference test sets this back to false.
        G_DBUserPreferences->PrefsLoaded = true;
    }

    void TearDown() override {
        Core.reset(); // its threads end before the lamp lists and the history go
        Lamps.reset();
        // The service registration holds a pointer to History, so it has to go before the object
        // it points to.
        HistoryService.reset();
        History.reset();
        CoreSimTest::TearDown();
    }

    // The server started with the scenario, and the operator's login sent.
    void StartAndLogIn() {
        // A fatal assertion in a helper leaves only that helper, so each step that can fail is
        // followed by a check, and callers wrap this method in ASSERT_NO_FATAL_FAILURE. SendLogin
        // does not wait for the download; the test has to.
        CoreSimTest::StartServer();
        ASSERT_FALSE(HasFatalFailure());
        NewCore("127.0.0.1", Server->Port(size_t(0)));
        Connect();
        ASSERT_FALSE(HasFatalFailure());
        SendLogin();
    }
    // The scenario's records of one kind.
    void SetRecords(const char* kind, const QJsonArray& records) {
        // toObject returns a copy, so the changed configuration has to be stored back. All records
        // of the given kind are replaced and the other kinds from SetUp stay. Call it before
        // StartAndLogIn, which starts the server with the scenario.
        QJsonObject configuration = Scenario["configuration"].toObject();
        configuration[kind] = records;
        Scenario["configuration"] = configuration;
    }

    RecordingVendors Vendors;
    // Declared after Vendors, so the store is constructed before it is registered and destroyed
    // only after the registration has ended.
    TScopedService<ISMSVendorStore> VendorScope{&Vendors};
    // The lamp lists the main window makes beside the core.
    std::unique_ptr<TBLFLists> Lamps = std::make_unique<TBLFLists>();
    std::unique_ptr<TUserHistory> History;
    // Optional because only the preference test registers a history; in the other tests it stays
    // empty and resetting it does nothing.
    std::optional<TScopedService<TUserHistory>> HistoryService;
};

TEST_F(ConsoleCoreProcessing, TheLogonDownloadFillsTheSessionListsFromTheServersRecords) {
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    // LoginDownloadComplete speaks only for the vital kinds, such as hunt devices and resource
    // groups. The idle check is needed as well, or speed dials, keywords and other lists could
    // still be waiting on the runtime events thread when they are read below.
    ASSERT_TRUE(WaitFor([&] {
        return Core->LoginDownloadComplete() && G_ContactSourceReady && RuntimeThreadIdle();
    })) << Log();
    TDownloadedLists& lists = Core->DownloadWiring().DownloadedLists();

    // Park devices by group, the service device as its record; pre-queue, voice-mail and type 8 devices
    // are not park devices.
    ASSERT_NE(G_CallParkDeviceList, nullptr);
    // Only the two devices of type 6 count, DEV000003 and DEV000004.
    EXPECT_EQ(G_CallParkDeviceList->GetCount(), 2);
    TParkDevice* park = G_CallParkDeviceList->FindParkDevice("DEV000003");
    ASSERT_NE(park, nullptr);
    EXPECT_EQ(park->DN, "7003");
    EXPECT_EQ(park->DDID, "DDDEV000003");
    EXPECT_EQ(park->Field6, "D003");
    // The cast gives null both when the group is missing and when it has another type, so the
    // assertion below covers both cases.
    auto* reception = dynamic_cast<TICDResourceGroup*>(lists.ResourceGroups.Find("RES000001"));
    ASSERT_NE(reception, nullptr);
    EXPECT_EQ(reception->Field2, "Reception");
    EXPECT_EQ(reception->Field3, "R3");
    // Device and group must point at each other's very objects, not at equal copies.
    EXPECT_EQ(park->ResourceGroup, reception);
    EXPECT_EQ(reception->ParkDevices->FindParkDevice("DEV000003"), park);
    // A park device's group the server did not list is made for it.
    ASSERT_NE(lists.ResourceGroups.Find("RES000002"), nullptr);
    // The group made on demand holds exactly the device that named it, DEV000004.
    EXPECT_EQ(
        dynamic_cast<TICDResourceGroup*>(lists.ResourceGroups.Find("RES000002"))->ParkDevices->GetCount(), 1);
    ASSERT_NE(lists.ResourceGroups.CurrentGroup, nullptr);
    EXPECT_EQ(lists.ResourceGroups.CurrentGroup->ResourceGroupRef, "RES000000");
    ASSERT_NE(lists.ServiceDevices.Find("DEV000002"), nullptr);
    EXPECT_EQ(lists.ServiceDevices.Find("DEV000002")->DN, "7002");
    EXPECT_EQ(lists.ServiceDevices.GetCount(), 1);
    // A call's dialled number is looked up among the service devices' references.
    ICallsDownload& downloads = GP_Service<ICallsDownload>();
    EXPECT_TRUE(downloads.IsServiceDevice("DEV000002"));
    // None of these may match: 7002 is the service device's DN rather than its reference,
    // DEV000003 is a park device, and the last is an empty number.
    for (const char* other : {"7002", "DEV000003", ""})
        EXPECT_FALSE(downloads.IsServiceDevice(other)) << other;

    // The pre-queue and voice-mail devices are the lamp field's hunt devices; each of them and each park
    // device watched through a system lamp of its own with the record's DDID and DN.
    THuntDevicesList& hunt = Lamps->HuntDevices();
    // Types 4 and 7, that is DEV000001 and DEV000005; the casts below check that each type became
    // its own class.
    EXPECT_EQ(hunt.GetCount(), 2);
    EXPECT_NE(dynamic_cast<TPreQDevice*>(hunt.FindByUniqueRef("DEV000001")), nullptr);
    EXPECT_NE(dynamic_cast<TVoiceMailDevice*>(hunt.FindByUniqueRef("DEV000005")), nullptr);
    // Returns null both when there is no lamp for the reference and when the lamp is not a system
    // one, so a null result below means "no system lamp".
    const auto lampOf = [&](const QString& ref) -> IBLFDevice* {
        IBLFDevice* lamp = Lamps->StaticDevices().FindByUniqueRef(ref);
        return lamp && lamp->IsSystemDevice() ? lamp : nullptr;
    };
    for (const char* ref : {"DEV000001", "DEV000003", "DEV000004", "DEV000005"}) {
        SCOPED_TRACE(ref);
        IBLFDevice* lamp = lampOf(ref);
        ASSERT_NE(lamp, nullptr);
        EXPECT_EQ(lamp->DDID(), QStringLiteral("DD") + ref);
        EXPECT_EQ(lamp->DN(), "7" + QString(ref).right(3));
    }
    // The voice-mail device must use the same lamp object that the static devices list holds, not
    // a second one for the same reference.
    EXPECT_EQ(hunt.FindByUniqueRef("DEV000005")->BLFDevice(), lampOf("DEV000005"));
    EXPECT_EQ(lampOf("DEV000002"), nullptr) << "a service device has no lamp";
    EXPECT_EQ(lampOf("DEV000006"), nullptr) << "nor a device of a type the console does not use";

    // The operator sees the public speed dial, not another operator's.
    ASSERT_EQ(lists.SpeedDials.GetCount(), 1);
    TSpeedDial* dial = lists.SpeedDials.Find("SD00001");
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(dial->Name, "Taxi");
    EXPECT_EQ(dial->Company, "Cabs");
    EXPECT_EQ(dial->Number(), "0201");

    ASSERT_NE(lists.ImportantNoteKeywords.Find("KW00001"), nullptr);
    // The text comes from the record's keyword, "urgent", and not from its field2, "Urgent notes".
    EXPECT_EQ(lists.KeywordTexts(), QStringList{"urgent"});
    ASSERT_NE(lists.PageLocations.Find("LOC0001"), nullptr);
    EXPECT_EQ(lists.PageLocations.Find("LOC0001")->Name, "North wing");
    EXPECT_EQ(lists.PageLocations.Find("LOC0001")->SMSVendorRef, "N");

    // The two MG00001 records make one entry. Asserting the count first also makes sure that index
    // 0 exists before the unchecked cast below.
    ASSERT_EQ(lists.SMSMessages.GetCount(), 1);
    auto* header = static_cast<TPageMessage*>(lists.SMSMessages.GetObject(0));
    EXPECT_EQ(header->Reference, "MG00001");
    EXPECT_EQ(header->Name, "Greetings");
    EXPECT_EQ(header->Number2, 2);
    ASSERT_EQ(header->MessageItems->GetCount(), 1);
    auto* item = static_cast<TPageMessageItem*>(header->MessageItems->GetObject(0));
    EXPECT_EQ(item->Text2, "Please call back");
    EXPECT_TRUE(item->Flag);
    // The group's kind is SMS, so it must not turn up among the page messages as well.
    EXPECT_EQ(lists.PageMessages.GetCount(), 0);

    TExternalSource* source = lists.ExternalSources.Find("EXT000001");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->AccessCode(), "R");
    ASSERT_NE(source->Mappings.Find("MAP000001"), nullptr);
    EXPECT_EQ(TExternalSource::MappingFieldName(*source->Mappings.Find("MAP000001")), "COMPANY");
    EXPECT_EQ(lists.RRGCount(), 1);
    EXPECT_NE(lists.FindRRG("RRG1"), nullptr);

    // The vendor's password, encrypted by the server with the session's key, is clear again only inside
    // its secure string.
    {
        std::lock_guard guard(Vendors.Lock);
        ASSERT_EQ(Vendors.Vendors.size(), 1u);
        const TSMSVendorSettings& vendor = Vendors.Vendors.front();
        EXPECT_EQ(vendor.Reference, "SMS0001");
        EXPECT_EQ(vendor.Method, "POST");
        EXPECT_EQ(vendor.URL, "https://sms.example/send");
        EXPECT_EQ(vendor.MaxCharacters, 160);
        ASSERT_TRUE(vendor.Password);
        IPlainStringPtr plain = vendor.Password->Retrieve();
        const QString text = plain->ToString();
        // An EXPECT rather than an ASSERT: after a mismatch the test carries on, so Release below
        // still gets the plain text back.
        EXPECT_EQ(QString(text.constData(), text.size()), "s3cret-Pass");
        vendor.Password->Release(plain);
    }
    EXPECT_FALSE(TraceText().contains("s3cret-Pass")) << "the password is never traced";

    // A logout clears what the download filled.
    ASSERT_EQ(Core->Logout(), ICDRC_SUCCESS);
    // A successful return from Logout does not yet mean the session is gone, so the lists are read
    // only once the agent is disconnected and no server state is left. The lists reference stays
    // valid because the core itself lives on.
    ASSERT_TRUE(WaitFor([&] { return !Agent().Connected() && Conn().ServerStates.Empty(); })) << Log();
    EXPECT_EQ(lists.SpeedDials.GetCount(), 0);
    EXPECT_EQ(lists.ResourceGroups.GetCount(), 0);
    EXPECT_EQ(lists.ServiceDevices.GetCount(), 0);
    EXPECT_FALSE(downloads.IsServiceDevice("DEV000002"));
}

// The operator's queues, reported after the login, take their names, auto-connect times, skills and
// overflows from the queue records; a queue the operator is not in takes nothing.
TEST_F(ConsoleCoreProcessing, TheOperatorsQueuesTakeTheirDetails) {
    const auto queue = [](const char* ref, const char* name) {
        return QJsonObject{{"kind", "agentQueueInfo"}, {"queueReference", ref}, {"name", name},
                           {"statusCode", 1},          {"dataState", 1},        {"itemType", 6}};
    };
    // Only QUE000001 and QUE000002 are reported as the operator's. QUE000003 appears in the queue
    // records alone, which makes it the queue that must take nothing.
    Scenario["events"] =
        QJsonArray{QJsonObject{{"after", 3},
                               {"send", QJsonArray{queue("QUE000001", "Sales"), queue("QUE000002", "Support"),
                                                   QJsonObject{{"kind", "queueInfo"},
                                                               {"queueReference", "QUE000001"},
                                                               {"name", "Sales"},
                                                               {"location", "RRG1"},
                                                               {"statusCode", 1},
                                                               {"dataState", 1},
                                                               {"itemType", 1}}}}}};
    // One kind carries three shapes of record: a queue with its name and delay, a skill tied to a
    // queue by queueRef, and an overflow tied by locationRef. The overflow is therefore looked for
    // in the queue location list and not on the queue object.
    SetRecords(
        "queue",
        QJsonArray{
            QJsonObject{{"queueRef", "QUE000001"}, {"queueName", "SALES"}, {"autoConnectDelay", 6000}},
            QJsonObject{{"queueRef", "QUE000002"}, {"queueName", "Help desk"}, {"autoConnectDelay", 2500}},
            QJsonObject{{"queueRef", "QUE000003"}, {"queueName", "Billing"}, {"autoConnectDelay", 1000}},
            QJsonObject{{"queueRef", "QUE000001"}, {"skillRef", "French"}, {"skillValue", 7}},
            QJsonObject{{"locationRef", "QUE000001"}, {"overflowRef", "OVF000001"}, {"field2", 4}},
        });
    // The queue records with their skills and overflows in one answer.
    Qelcfg->NoOfRecordsPerConfigRequest = 50;
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    TQueuesList& queues = Core->Calls().Queues();
    // Queue reports and download records arrive separately, so the wait looks for their combined
    // result: "Support" from the report replaced by "Help desk" from the record, and the overflow
    // in place. Each lookup is tested for null before it is used, so keep the order of the
    // conditions.
    ASSERT_TRUE(WaitFor([&] {
        return Core->LoginDownloadComplete() && RuntimeThreadIdle() && queues.FindQueue("QUE000002") &&
               queues.FindQueue("QUE000002")->Name == "Help desk" && G_QueueLocationList &&
               G_QueueLocationList->Find("QUE000001") &&
               G_QueueLocationList->Find("QUE000001")->Overflows.GetCount() > 0;
    })) << Log();

    TQueueObject* sales = queues.FindQueue("QUE000001");
    ASSERT_NE(sales, nullptr);
    EXPECT_EQ(sales->Name, "Sales") << "a name differing only in case is kept";
    // The time is the record's delay less 1000: 6000 gives 5000 here, and 2500 gives 1500 for
    // QUE000002.
    EXPECT_EQ(sales->AutoConnectTime, 5000);
    EXPECT_EQ(sales->SkillText, "French");
    EXPECT_EQ(sales->SkillValue, 7);
    EXPECT_EQ(queues.FindQueue("QUE000002")->AutoConnectTime, 1500);
    EXPECT_EQ(queues.FindQueue("QUE000003"), nullptr);
    // The smaller of 5000 and 1500. Billing has the shortest delay in the records, 1000, but plays
    // no part because the operator is not in that queue.
    EXPECT_EQ(G_LocalEnvironment->MinAutoConnectDelay.load(), 1500)
        << "the shortest of the operator's queues";
    ASSERT_NE(G_QueueLocationList->Find("QUE000001")->Overflows.Find("OVF000001"), nullptr);
    EXPECT_EQ(G_QueueLocationList->Find("QUE000001")->Overflows.Find("OVF000001")->Field2, 4);
}

// The operator's preference records, asked for when none came after the login: each kind reaches its
// store, another operator's records none.
TEST_F(ConsoleCoreProcessing, ThePreferenceRecordsReachTheirStoresByKind) {
    downloadtest::RecordingPreferenceStore directory;
    TScopedService<IDirectoryPreferenceStore> directoryScope(&directory);
    // Created and registered before the login, so that the history record finds its store when it
    // is processed.
    History = std::make_unique<TUserHistory>();
    HistoryService.emplace(History.get());
    // Undoes the setting from SetUp; with the preferences not in, the core has to request the
    // records itself.
    G_DBUserPreferences->PrefsLoaded = false;
    // The preference records come in one answer, however many.
    Qelcfg->NoOfRecordsPerConfigRequest = 50;
    QFile layout(testsupport::SourcePath(QStringLiteral("tests/settings/data/LayoutDockWithoutHistory.txt")));
    ASSERT_TRUE(layout.open(QIODevice::ReadOnly));
    const auto record = [](const char* pkid, const char* user, const char* data, const char* type,
                           const QString& value = {}) {
        return QJsonObject{{"pkid", pkid},
                           {"userUnique", user},
                           {"dataUnique", data},
                           {"dataType", type},
                           {"dataValue", value}};
    };
    // AG0001 is the operator who logs in. The AG0002 records repeat types the operator also has,
    // and PK-PR2 comes after PK-PR, so taking it by mistake would show up as a wrong PKID below.
    SetRecords("userPreferences",
               QJsonArray{
                   record("PK-G1", "AG0001", "G-0001", "PDGP"),
                   record("PK-ALL", "AG0001", "ALL", "PDGP"),
                   record("PK-G2", "AG0002", "G-0002", "PDGP"),
                   record("PK-DP", "AG0001", "", "DP"),
                   record("PK-LY", "AG0001", "", "SWLYT", QString::fromUtf8(layout.readAll())),
                   record("PK-PR", "AG0001", "", "PREFS",
                          "<UserPreferences><SMSDisplayName>Front desk</SMSDisplayName></UserPreferences>"),
                   record("PK-HS", "AG0001", "", "HSTRY", "<History/>"),
                   record("PK-PR2", "AG0002", "", "PREFS", "<UserPreferences/>"),
               });
    ASSERT_NO_FATAL_FAILURE(StartAndLogIn());
    // PrefsLoaded joins the usual conditions because the vital kinds can be complete before the
    // preferences are in.
    ASSERT_TRUE(WaitFor([&] {
        return Core->LoginDownloadComplete() && G_ContactSourceReady && RuntimeThreadIdle() &&
               G_DBUserPreferences->PrefsLoaded;
    })) << Log();

    // PK-G2 is missing because it belongs to AG0002. The order matters in this comparison: PK-ALL
    // is expected first although the scenario lists it after PK-G1.
    EXPECT_EQ(directory.Groups, (QStringList{"PK-ALL", "PK-G1"}));
    // Set by the record whose dataUnique is ALL rather than a group reference.
    EXPECT_TRUE(directory.AllGroups);
    EXPECT_EQ(directory.Directory, "PK-DP");
    EXPECT_GE(G_DBUserPreferences->LayoutList->IndexOfPKID("PK-LY"), 0);
    EXPECT_EQ(G_DBUserPreferences->XMLPreferences->PKID, "PK-PR");
    // Shows that the XML in the record was parsed, and not just that its PKID was noted.
    EXPECT_EQ(G_DBUserPreferences->SMSDisplayName, "Front desk");
    EXPECT_EQ(History->PKID, "PK-HS");
}

} // namespace
} // namespace sessiontest
