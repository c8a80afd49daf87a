// The configuration download against the simulated server: what it answers before login, and batched
// downloads counted by a driver as the configuration download does, including a server that ignores the
// key it is asked from.

#include "BatchDriver.h"
#include "ConfigTestSupport.h"
#include "CtSimSupport.h"

#include "ct_client/CallHandlingRecords.h"
#include "ct_client/ServerRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "ct_client/codes/ICDConfigKinds.h"

#include <QJsonArray>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace cttest;

namespace {

// The number is padded to six digits, so that text order and number order agree: DEV000002 sorts
// before DEV000010.
QJsonArray Devices(int n) {
    QJsonArray devices;
    // Out of order on purpose: the server answers in key order.
    for (int i = n; i >= 1; --i)
        devices.append(QJsonObject{{"deviceRef", QStringLiteral("DEV%1").arg(i, 6, 10, QLatin1Char('0'))},
                                   {"deviceType", 5}});
    return devices;
}

// Runs the real agent against the simulated server and judges a download from both ends: the
// driver tells what arrived, the session's received records tell what was asked.
class CtSimConfiguration : public SimFixture {
protected:
    // A logged-in agent and session: the simulated server's login is not needed for these requests.
    void ConnectLoggedIn(bool loggedIn = true) {
        auto agent = std::make_unique<ConfigAgent>(Rec);
        agent->SetLoggedIn(loggedIn);
        // Taken before the move, which leaves the local pointer empty. Config does not own the
        // agent and is valid only while Agent holds it.
        Config = agent.get();
        Agent = std::move(agent);
        Connect();
        // The server's session appears only once the connection has been handled there, so it is
        // waited for before its flag is set. Both flags are needed: the agent's decides what may
        // be sent, the session's what is answered.
        ASSERT_TRUE(WaitFor([this] { return Session() != nullptr; }));
        Session()->LoggedIn = loggedIn;
        Rec.Events.clear();
        Rec.ErrorLines.clear(); // the connection's line
    }
    // Lists the kinds in the order the server received them. Other record types are passed over,
    // and the kind sits right behind the 8-byte header.
    std::vector<int32_t> RequestedKinds() const {
        std::vector<int32_t> kinds;
        for (const QByteArray& r : Session()->Received())
            if (qFromLittleEndian<uint16_t>(r.constData()) == 60)
                kinds.push_back(qFromLittleEndian<int32_t>(r.constData() + 8));
        return kinds;
    }
    // S1 follows the header, the kind and the count, so its byte count is at 16 and its characters
    // start at 18. "DEV000004" is announced as 18 bytes, which gives 9 characters.
    std::vector<QString> RequestedKeys() const {
        std::vector<QString> keys;
        for (const QByteArray& r : Session()->Received()) {
            if (qFromLittleEndian<uint16_t>(r.constData()) != 60) continue;
            const uint16_t bytes = qFromLittleEndian<uint16_t>(r.constData() + 16);
            keys.push_back(
                QString::fromUtf16(reinterpret_cast<const char16_t*>(r.constData() + 18), bytes / 2));
        }
        return keys;
    }
    // Finished also covers a driver that gave up, so the caller has to check how the download
    // ended. On a timeout the server's log is printed with the failure.
    void Download(DownloadDriver& driver) {
        driver.Start();
        ASSERT_TRUE(WaitFor([&] { return driver.Finished(); })) << SimLog.join('\n').toStdString();
    }

    ConfigAgent* Config = nullptr;
};

TEST_F(CtSimConfiguration, BeforeLoginTheServerRefusesWhatAConsoleMayNotAskAndTheConsoleNeverAsksIt) {
    Scenario["configuration"] =
        QJsonObject{{"serverDetails",
                     QJsonArray{QJsonObject{
                         {"pkid", "SRV1"}, {"serverType", "P"}, {"serverName", "ct-a"}, {"port", 5100}}}}};
    StartServer();

    // A raw peer asks for agents before any login: a failure record, not nothing.
    QTcpSocket raw;
    raw.connectToHost(QStringLiteral("127.0.0.1"), Server->Port(size_t(0)));
    ASSERT_TRUE(WaitFor([&] { return raw.state() == QAbstractSocket::ConnectedState; }));
    const QByteArray request =
        Bytes().Header(60, 0, 0x70000077).I32(ICDCTR_AGENT).I32(10).U16(0).U16(0).U16(0);
    // The raw socket does no framing of its own, so the length goes first: 4 bytes holding 22,
    // then the record.
    raw.write(Bytes().U32(uint32_t(request.size())).Raw(request));
    QByteArray reply;
    // A stream may deliver the reply in pieces, so they are gathered until the length word and the
    // 12-byte failure record are complete.
    ASSERT_TRUE(WaitFor([&] {
        reply += raw.readAll();
        return reply.size() >= 4 + 12;
    }));
    // The length word is cut off before comparing. The refusal carries the request's own invoke
    // id, so the asker can tell which request failed.
    EXPECT_EQ(reply.mid(4), Bytes().Header(2, 1, 0x70000077).U16(ICDEC_NOTLOGGEDIN).U16(0).Data());
    raw.close();

    // The console logged out sends only what is allowed; the server details come back framed.
    ConnectLoggedIn(false);
    int32_t id = 0;
    EXPECT_EQ(Agent->ICDGetConfigurationInfo(id, ICDCTR_AGENT, "", 10), ICDRC_FAILURE);
    EXPECT_EQ(Agent->ICDGetConfigurationInfo(id, ICDCTR_ENVIRONMENTPROPERTY, "CONTACTDB", 1), ICDRC_FAILURE);
    ASSERT_EQ(Agent->ICDGetConfigurationInfo(id, ICDCTR_SERVERDETAILS, "", 10), ICDRC_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return Rec.Events.size() >= 3; }));
    EXPECT_EQ(Rec.Events[0].EventType, ICDCTE_CONFIGURATION_START);
    EXPECT_EQ(Rec.Events[1].EventType, ICDCTE_SERVERDETAILS);
    EXPECT_EQ(Rec.Events[2].EventType, ICDCTE_CONFIGURATION_END);
    for (const AgentEvent& e : Rec.Events)
        EXPECT_EQ(e.InvokeIdentifier, id);
    // The server saw one kind only, which shows that the two refused requests were stopped in the
    // agent and not by the server.
    EXPECT_EQ(RequestedKinds(), std::vector<int32_t>{ICDCTR_SERVERDETAILS});
}

TEST_F(CtSimConfiguration, SevenRecordsAtThreeComeInThreeBatches) {
    Scenario["configuration"] = QJsonObject{{"huntDevice", Devices(7)}};
    StartServer();
    ConnectLoggedIn();
    DownloadDriver driver(*Agent, Rec, ICDCTR_HUNTDEVICE, 3);
    Download(driver);
    // The third batch is shorter than the 3 asked for, and that ends the download. Each further
    // request starts at the number after the last key received: DEV000003 leads to DEV000004.
    EXPECT_EQ(driver.BatchSizes, (std::vector<int32_t>{3, 3, 1}));
    EXPECT_EQ(RequestedKeys(), (std::vector<QString>{"", "DEV000004", "DEV000007"}));
    EXPECT_TRUE(driver.Item().GetCompleted());
}

TEST_F(CtSimConfiguration, SixRecordsAtThreeEndWithAnEmptyBatch) {
    Scenario["configuration"] = QJsonObject{{"huntDevice", Devices(6)}};
    StartServer();
    ConnectLoggedIn();
    DownloadDriver driver(*Agent, Rec, ICDCTR_HUNTDEVICE, 3);
    Download(driver);
    // Six divides evenly, so the second batch is full and cannot show that the list has ended. A
    // third request, from DEV000007, finds nothing, and the count of 0 completes the item.
    EXPECT_EQ(driver.BatchSizes, (std::vector<int32_t>{3, 3, 0}));
    EXPECT_EQ(RequestedKeys(), (std::vector<QString>{"", "DEV000004", "DEV000007"}));
    EXPECT_TRUE(driver.Item().GetCompleted());
}

TEST_F(CtSimConfiguration, AListChangedBetweenDownloadsIsServedAsChanged) {
    Scenario["configuration"] = QJsonObject{{"huntDevice", Devices(7)}};
    StartServer();
    ConnectLoggedIn();
    DownloadDriver first(*Agent, Rec, ICDCTR_HUNTDEVICE, 3);
    Download(first);
    ASSERT_EQ(first.BatchSizes, (std::vector<int32_t>{3, 3, 1}));

    QJsonArray fewer;
    for (int i = 1; i <= 5; i += 2)
        fewer.append(QJsonObject{{"deviceRef", QStringLiteral("DEV00000%1").arg(i)}, {"deviceType", 5}});
    // Replaces the list inside the running server; the connection stays as it is.
    Server->Scenario().Configuration["huntDevice"] = fewer;
    DownloadDriver second(*Agent, Rec, ICDCTR_HUNTDEVICE, 2);
    Download(second);
    // The list now holds 1, 3 and 5. The first batch ends with DEV000003, so the next request
    // starts from DEV000004, which is not in the list. The server goes on with the first key from
    // there, DEV000005, and one record of two ends the download.
    EXPECT_EQ(second.BatchSizes, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(RequestedKeys().back(), "DEV000004");
}

TEST_F(CtSimConfiguration, GuidKindsContinueAfterTheLastKey) {
    QJsonArray contacts;
    for (const char* g : {"{4E}", "{0A}", "{2C}", "{1B}", "{3D}"})
        contacts.append(QJsonObject{{"contactRef", g}});
    Scenario["configuration"] = QJsonObject{{"contactDetails", contacts}};
    StartServer();
    ConnectLoggedIn();
    DownloadDriver driver(*Agent, Rec, ICDCTR_CONTACTDETAILS, 2);
    Download(driver);
    EXPECT_EQ(driver.BatchSizes, (std::vector<int32_t>{2, 2, 1}));
    // These keys cannot be counted up, so the request names the last key received and the server
    // continues behind it. In key order the batches are {0A} {1B}, {2C} {3D} and {4E}; a server
    // that began with the named key would send {1B} twice.
    EXPECT_EQ(RequestedKeys(), (std::vector<QString>{"", "{1B}", "{3D}"}));
}

TEST_F(CtSimConfiguration, AServerIgnoringTheKeyIsStoppedAfterTheSecondBatch) {
    Scenario["configuration"] = QJsonObject{{"huntDevice", Devices(7)}};
    // With this fault each request 60 is answered from the start of the list, so full batches
    // would keep coming and a short one would never end the download.
    Scenario["faults"] = QJsonArray{QJsonObject{{"on", 60}, {"fault", "ignoreKey"}}};
    StartServer();
    ConnectLoggedIn();
    DownloadDriver driver(*Agent, Rec, ICDCTR_HUNTDEVICE, 3);
    Download(driver);
    // The second batch repeats the first, and the driver stops there. The item counts as failed
    // and not as completed, so the partial list is not taken for a whole one.
    EXPECT_EQ(driver.BatchSizes, (std::vector<int32_t>{3, 3}));
    EXPECT_EQ(driver.Stopped, std::vector<int32_t>{ICDCTR_HUNTDEVICE});
    EXPECT_TRUE(driver.Item().Failed());
    EXPECT_FALSE(driver.Item().GetCompleted());
    // The next record 60 the server sees is the test's own.
    int32_t id = 0;
    ASSERT_EQ(Agent->ICDGetConfigurationInfo(id, ICDCTR_SPEEDDIALS, "", 1), ICDRC_SUCCESS);
    // Waiting for the third request makes the check below meaningful: a further request for
    // devices would have arrived ahead of the speed dials and shown up in the list.
    ASSERT_TRUE(WaitFor([&] { return RequestedKinds().size() >= 3; }));
    EXPECT_EQ(RequestedKinds(),
              (std::vector<int32_t>{ICDCTR_HUNTDEVICE, ICDCTR_HUNTDEVICE, ICDCTR_SPEEDDIALS}));
}

TEST_F(CtSimConfiguration, ScenarioRecordsReachTheClientAsTheyWereWritten) {
    Scenario["configuration"] =
        QJsonObject{{"speedDial", QJsonArray{QJsonObject{{"speedDialRef", "SD1"},
                                                         {"ownerRef", "AG0001"},
                                                         {"number", "0201234567"},
                                                         {"name", "Taxi"},
                                                         {"company", "Cabs Ltd"}}}},
                    {"smsVendor", QJsonArray{QJsonObject{{"vendorRef", "SMS1"},
                                                         {"passwordData", "c2VjcmV0"},
                                                         {"passwordIV", "aXY="},
                                                         {"maxCharacters", 160}}}},
                    {"environmentProperty",
                     QJsonArray{QJsonObject{{"propertyKind", "CMABL"}, {"propertyData", "Closing at noon"}},
                                QJsonObject{{"propertyKind", "CONTACTDB"}, {"propertyData", "NATIVE"}}}}};
    StartServer();
    ConnectLoggedIn();
    std::vector<QString> seen;
    // Each record of interest adds one text, while the markers carry no object and add nothing.
    // The vendor's two secrets are compared here and reported as words, so a failed check does not
    // print their values.
    Rec.OnEvent = [&](TICDAgent* agent, int32_t) {
        if (auto* d = dynamic_cast<TICDSpeedDials*>(agent->EventObject())) seen.push_back(d->Company);
        if (auto* v = dynamic_cast<TSMSVendor*>(agent->EventObject()))
            seen.push_back(SecretText(v->PasswordData) == "c2VjcmV0" && SecretText(v->PasswordIV) == "aXY="
                               ? QStringLiteral("secrets kept")
                               : QStringLiteral("secrets lost"));
        if (auto* p = dynamic_cast<TEnvironmentProperty*>(agent->EventObject()))
            seen.push_back(p->Property_Data);
    };
    int32_t id = 0;
    // The three requests go out without waiting for answers, and the order of the texts below
    // relies on their being answered in turn.
    ASSERT_EQ(Agent->ICDGetConfigurationInfo(id, ICDCTR_SPEEDDIALS, "", 100), ICDRC_SUCCESS);
    ASSERT_EQ(Agent->ICDGetConfigurationInfo(id, ICDCTR_SMSVENDORS, "", 100), ICDRC_SUCCESS);
    // The key is a beginning in lower case: "cma" has to find the CMABL property, whose text is
    // expected third, and not CONTACTDB.
    ASSERT_EQ(Agent->ICDGetConfigurationInfo(id, ICDCTR_ENVIRONMENTPROPERTY, "cma", 100), ICDRC_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return seen.size() >= 3; }));
    EXPECT_EQ(seen, (std::vector<QString>{"Cabs Ltd", "secrets kept", "Closing at noon"}));
    EXPECT_EQ(Rec.ErrorLines, QStringList());
}

} // namespace
