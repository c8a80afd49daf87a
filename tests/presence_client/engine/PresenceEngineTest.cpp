// The presence engine and its drivers: when presence is available, which drivers a resource group gets,
// when the presence server is started and retried, and what reaches the server and the contacts, against
// the simulated presence server on a loopback port.

#include "core/Exception.h"
#include "core/LoggingFrontEnd.h"
#include "platform/Messages.h"
#include "presence_client/engine/PresenceEngineHost.h"
#include "session/connection/ServerSupervision.h"
#include "settings/QelXMLConfig.h"
#include "support/TraceLogCapture.h"
#include "tests/presence/fake/PresenceFakes.h"
#include "tests/presence_client/engine/EngineTestSupport.h"
#include "tools/ctsim/presence/CtSimPresenceServer.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

using enginetest::FakeEngineHost;
using enginetest::RecordingQueue;
using presencetest::RecordingContact;

const TPresenceImageSet kImages{};

bool WaitFor(const std::function<bool()>& done) {
    return platform::pumpUntil(done, 20000);
}

QString ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

TEST(PresenceEngineAvailability, NeedsLoginPreferencesContactsAndFewerThanFiveDisabledTypes) {
    const struct {
        bool loggedIn, preferences, presenceOn, overridden, contacts;
        int32_t disabled;
        bool available;
    } cases[] = {
        {true, true, true, false, true, 0, true},  {true, true, true, false, true, 4, true},
        {true, true, true, false, true, 5, false}, {false, true, true, false, true, 0, false},
        {true, false, true, true, true, 0, false}, {true, true, false, false, true, 0, false},
        {true, true, false, true, true, 0, true},  {true, true, true, false, false, 0, false},
    };
    for (const auto& c : cases) {
        FakeEngineHost host;
        host.LoggedIn = c.loggedIn;
        host.Preferences = c.preferences;
        host.PresenceOn = c.presenceOn;
        host.ViewContacts = c.contacts;
        host.DisabledCount = c.disabled;
        TPresenceEngine engine(host);
        EXPECT_EQ(engine.IsPresenceAvailable(c.overridden), c.available)
            << c.loggedIn << c.preferences << c.presenceOn << c.overridden << c.contacts << " " << c.disabled;
    }
}

class PresenceEngineTest : public ::testing::Test {
protected:
    void SetUp() override { Engine.SetStatusUpdateQueue(&Queue); }
    void TearDown() override { Engine.SetStatusUpdateQueue(nullptr); }

    FakeEngineHost Host;
    RecordingQueue Queue;
    TPresenceEngine Engine{Host};
};

// A source's switch redraws the directory list only when it changes; the own source going off also frees
// the presence status definitions, another source's does not.
TEST_F(PresenceEngineTest, ASwitchChangeRedrawsTheListAndTheOwnSourceOffFreesTheDefinitions) {
    const struct {
        TDriverType Type;
        bool Value;
        int32_t Refreshes;
        int32_t Removals;
    } steps[] = {
        {dtKeldry, false, 0, 0}, // off at creation: no change
        {dtKeldry, true, 1, 0},  {dtKeldry, true, 1, 0},     {dtKeldry, false, 2, 1},
        {dtKeldry, false, 2, 1}, {dtXMPPonSite, true, 3, 1}, {dtXMPPonSite, false, 4, 1},
        {dtKeldry, true, 5, 1},  {dtKeldry, false, 6, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << DriverTypeName(step.Type).toStdString() << " " << step.Value);
        Engine.Settings(step.Type).SetEnabled(step.Value);
        EXPECT_EQ(Engine.Settings(step.Type).Enabled(), step.Value);
        EXPECT_EQ(Host.DirectoryRefreshes, step.Refreshes);
        EXPECT_EQ(Host.PresenceObjectRemovals, step.Removals);
    }
}

TEST_F(PresenceEngineTest, AddDriverRefusesTypesWithoutDriversWithTheirMessages) {
    TRRGDetails group;
    EXPECT_EQ(ErrorOf([&] { Engine.AddDriver(dtCalendar, "Cal", &group); }),
              "TPresenceEngine.AddDriver: Driver not supported: dtCalendar");
    EXPECT_EQ(ErrorOf([&] { Engine.AddDriver(dtKeldry, "Own", &group); }),
              "TPresenceEngine.AddDriver: Driver not supported: dtKeldry");
    EXPECT_EQ(ErrorOf([&] { Engine.AddDriver(6, "Other", &group); }),
              "TPresenceEngine.AddDriver: Invalid driver type: 6");
    // No group, no name or a disabled type: no driver and nothing raised.
    EXPECT_EQ(Engine.AddDriver(dtUCMA, "U1", nullptr), nullptr);
    EXPECT_EQ(Engine.AddDriver(dtUCMA, "  ", &group), nullptr);
    Host.Disabled[dtHalcot] = true;
    EXPECT_EQ(Engine.AddDriver(dtHalcot, "H1", &group), nullptr);
    EXPECT_TRUE(Engine.Drivers(dtHalcot).empty());
}

TEST_F(PresenceEngineTest, TwoGroupsNamingOneSourceShareItsDriverAndBothAreLinked) {
    TRRGDetails first, second;
    IPresenceDriver* a = Engine.AddDriver(dtSkype, "IM", &first);
    IPresenceDriver* b = Engine.AddDriver(dtSkype, "IM", &second);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(Engine.Drivers(dtSkype).size(), 1u);
    EXPECT_EQ(Engine.Drivers(dtSkype)[0]->ResourceGroupCount(), 2);
    // Asked again for a group it knows, the driver does not list it twice.
    Engine.AddDriver(dtSkype, "IM", &first);
    EXPECT_EQ(Engine.Drivers(dtSkype)[0]->ResourceGroupCount(), 2);
    // The instant-messaging driver starts active, a remote one unknown.
    EXPECT_EQ(Engine.Drivers(dtSkype)[0]->Status(), ssActive);
    Engine.AddDriver(dtXMPPonSite, "X1", &first);
    EXPECT_EQ(Engine.Drivers(dtXMPPonSite)[0]->Status(), ssUnknown);
    // A freed driver clears the groups' references to it.
    first.Drivers[dtXMPPonSite] = Engine.Drivers(dtXMPPonSite)[0].get();
    first.DefaultDriver = first.Drivers[dtXMPPonSite];
    Engine.ClearDrivers();
    EXPECT_EQ(first.Drivers[dtXMPPonSite], nullptr);
    EXPECT_EQ(first.DefaultDriver, nullptr);
}

TEST_F(PresenceEngineTest, AnAddressEntryLivesWhileItHasStatusesAndLeavingActiveEmptiesThemAll) {
    TRRGDetails group;
    auto* driver = dynamic_cast<TPresenceDriver*>(Engine.AddDriver(dtHalcot, "H1", &group));
    group.Drivers[dtHalcot] = driver;
    ASSERT_NE(driver, nullptr);
    RecordingContact first("C1"), second("C2");
    auto* a = first.AddStatus<THalcotPresenceStatus>(kImages);
    auto* b = second.AddStatus<THalcotPresenceStatus>(kImages);
    a->SetAddress("ann@example.com", true);
    b->SetAddress("ann@example.com", true);
    driver->AddSubscription(a);
    driver->AddSubscription(b);
    driver->AddSubscription(a);
    EXPECT_EQ(driver->SubscriberCount("ann@example.com"), 2);
    EXPECT_FALSE(driver->RemoveSubscription("ann@example.com", a));
    EXPECT_EQ(a->Driver(), nullptr);
    EXPECT_EQ(driver->SubscriberCount("ann@example.com"), 1);
    EXPECT_TRUE(driver->RemoveSubscription("ann@example.com", b));
    EXPECT_FALSE(driver->RemoveSubscription("ann@example.com", b));

    // A state for the address reaches both; an unknown address is dropped.
    driver->AddSubscription(a);
    driver->AddSubscription(b);
    TPresenceState state;
    state.URI = "ann@example.com";
    state.StateCode = 3;
    driver->UpdateContactStatus(state);
    EXPECT_EQ(a->StatusCode(), 3);
    EXPECT_EQ(b->StatusCode(), 3);
    state.URI = "bob@example.com";
    driver->UpdateContactStatus(state);

    // Stopped while active: every status is unbound and shows -2 again; other changes keep them.
    driver->SetDriverStatus(ssActive);
    EXPECT_EQ(driver->SubscriberCount("ann@example.com"), 2);
    driver->SetDriverStatus(ssStopped);
    EXPECT_EQ(driver->SubscriberCount("ann@example.com"), 0);
    EXPECT_EQ(a->StatusCode(), -2);
    EXPECT_EQ(b->Driver(), nullptr);
    EXPECT_TRUE(driver->IsValid());
    driver->SetDriverStatus(ssNotConfigured);
    EXPECT_FALSE(driver->IsValid());
    Engine.ClearDrivers();
    EXPECT_EQ(group.Drivers[dtHalcot], nullptr);
}

TEST_F(PresenceEngineTest, SubscribingWhileAnotherThreadClearsTheDriverKeepsTheListsWhole) {
    TRRGDetails group;
    auto* driver = dynamic_cast<TPresenceDriver*>(Engine.AddDriver(dtUCMA, "U1", &group));
    group.Drivers[dtUCMA] = driver;
    RecordingContact contact("C1");
    std::vector<TUCMAPresenceStatus*> statuses;
    for (int i = 0; i < 8; ++i) {
        statuses.push_back(contact.AddStatus<TUCMAPresenceStatus>(kImages));
        statuses.back()->SetAddress(QStringLiteral("u%1@example.com").arg(i % 3), true);
    }
    // The status update thread subscribes and closes while the main thread's service states clear.
    std::atomic<bool> done{false};
    std::thread subscriber([&] {
        for (int round = 0; round < 300; ++round)
            for (TUCMAPresenceStatus* status : statuses) {
                driver->AddSubscription(status);
                if (round % 2) driver->RemoveSubscription(status->Address(), status);
            }
        done = true;
    });
    while (!done) {
        driver->SetDriverStatus(ssActive);
        driver->SetDriverStatus(ssUnknown);
    }
    subscriber.join();
    driver->SetDriverStatus(ssActive);
    driver->SetDriverStatus(ssUnknown);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(driver->SubscriberCount(QStringLiteral("u%1@example.com").arg(i)), 0);
    Engine.ClearDrivers();
}

// The thread's connection makes the local drivers active while a subscription holds the drivers' lock and
// asks whether the client is connected: neither holds its lock while it waits for the other's (under
// ThreadSanitizer the two orders are reported). Once connected, a subscription queues the contact's
// lookup, which the client is asked.
TEST_F(PresenceEngineTest, AnInstantMessagingStatusSubscribedOnceTheClientIsLinkedIsLookedUp) {
    TRRGDetails group;
    auto* driver = dynamic_cast<TPresenceDriver*>(Engine.AddDriver(dtSkype, "IM", &group));
    ASSERT_NE(driver, nullptr);
    group.Drivers[dtSkype] = driver;
    RecordingContact contact("C1");
    auto* status = contact.AddStatus<TSkypePresenceStatus>(kImages);
    Host.Addresses[{&contact, dtSkype}] = "ann@example.com";
    enginetest::LinkedClient client;
    enginetest::NoWait wait;
    Engine.SetLocalPresence(&client, &wait);
    Engine.ActiveteLocalPresence();
    ASSERT_NE(Engine.SkypeThread(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return Engine.IsSkypeConnected(); }));
    {
        std::lock_guard guard(Engine.DriversLock());
        EXPECT_TRUE(driver->IsActive());
        driver->Subscribe(status);
    }
    EXPECT_EQ(status->Address(), "ann@example.com");
    EXPECT_TRUE(WaitFor([&] { return client.AskedFor() == QStringList{"ann@example.com"}; }))
        << client.AskedFor().join(' ').toStdString();
    Engine.DisconnectSkype();
    Engine.ClearDrivers();
}

TEST_F(PresenceEngineTest, ActivateRemoteServerNeedsAnAddressAndARemoteDriver) {
    TRRGDetails group;
    const struct {
        const char* host;
        int32_t port;
        bool remoteDriver;
        bool created;
    } cases[] = {
        {"", 5060, true, false},
        {"presence.example", 0, true, false},
        {"presence.example", 5060, false, false},
        {"presence.example", 5060, true, true},
    };
    for (const auto& c : cases) {
        FakeEngineHost host;
        RecordingQueue queue;
        TPresenceEngine engine(host);
        engine.SetStatusUpdateQueue(&queue);
        engine.ServerAddress().Host = c.host;
        engine.ServerAddress().Port = c.port;
        engine.AddDriver(dtSkype, "IM", &group);
        if (c.remoteDriver) engine.AddDriver(dtHalcot, "H1", &group);
        engine.ActivateRemoteServer();
        EXPECT_EQ(engine.Server() != nullptr, c.created) << c.host << ":" << c.port;
        const auto queued = queue.Queued();
        ASSERT_EQ(queued.size(), c.created ? 1u : 0u);
        if (c.created) {
            EXPECT_EQ(queued[0].Type, retPresenceServerConnect);
            EXPECT_EQ(queued[0].DelayMS, host.StartupDelay);
            // Not connected yet, with the connect still waiting: activating again adds no second one,
            // which would run a second chain of attempts.
            engine.ActivateRemoteServer();
            EXPECT_EQ(queue.Queued().size(), 1u);
        }
        engine.SetStatusUpdateQueue(nullptr);
    }
}

TEST_F(PresenceEngineTest, TheServersLinesAreLoggedAsTheLoggingSwitchesSay) {
    TRRGDetails group;
    group.Drivers[dtUCMA] = Engine.AddDriver(dtUCMA, "U1", &group);
    Engine.ServerAddress().Host = "presence.example";
    Engine.ServerAddress().Port = 5060;
    Engine.ActivateRemoteServer();
    ASSERT_NE(Engine.Server(), nullptr);
    const bool trace = G_LoggingOn, full = G_FullLoggingOn;
    const struct {
        bool trace, full, errors, debug;
    } cases[] = {{false, false, false, false},
                 {false, true, false, false},
                 {true, false, true, false},
                 {true, true, true, true}};
    for (const auto& c : cases) {
        G_LoggingOn = c.trace;
        G_FullLoggingOn = c.full;
        Engine.UpdateServerLogging();
        EXPECT_EQ(bool(Engine.Server()->OnErrorEvent), c.errors) << c.trace << c.full;
        EXPECT_EQ(bool(Engine.Server()->OnDebugEvent), c.debug) << c.trace << c.full;
    }
    G_LoggingOn = trace;
    G_FullLoggingOn = full;
    Engine.FreeServer();
    Engine.ClearDrivers();
}

TEST_F(PresenceEngineTest, KeepAliveWithoutAConnectedServerSendsAndCountsNothing) {
    GP_PresenceKeepAliveCount().store(0);
    EXPECT_EQ(Engine.DoServerKeepAlive(), 0);
    EXPECT_EQ(GP_PresenceKeepAliveCount().load(), 0);
}

TEST_F(PresenceEngineTest, AServerThatNeverAnswersIsTriedOnceAndThenUpToTheLimit) {
    // The group keeps its driver, as the session's does, so that it leaves the driver when it goes.
    TRRGDetails group;
    group.Drivers[dtUCMA] = Engine.AddDriver(dtUCMA, "U1", &group);
    const struct {
        int32_t maxTries;
        int32_t attempts;
    } cases[] = {{0, 4}, {-1, 4}, {1, 2}, {5, 6}};
    for (const auto& c : cases) {
        Host.MaxTries = c.maxTries;
        // A host name the client refuses at once, so each connect fails without a network.
        Engine.ServerAddress().Host = QString(300, 'h');
        Engine.ServerAddress().Port = 5060;
        Engine.ActivateRemoteServer();
        ASSERT_NE(Engine.Server(), nullptr);
        int32_t attempts = 0;
        RecordingQueue::TQueued event{};
        while (Queue.Take(event)) {
            ASSERT_EQ(event.Type, retPresenceServerConnect);
            Engine.ConnectServer();
            if (++attempts > 20) break;
        }
        EXPECT_EQ(attempts, c.attempts) << c.maxTries;
        EXPECT_EQ(Engine.Server()->Attempts(), c.attempts);
        Engine.FreeServer();
    }
}

// The engine connected and registered with the simulated presence server, with one remote driver.
class PresenceEngineServerTest : public PresenceEngineTest {
protected:
    void Start(const QString& extra = {}) {
        const QJsonObject presence =
            QJsonDocument::fromJson(("{" +
                                     QString(R"("user": "operator", "password": "pw-1", "sessionId": "PS-9",
                 "services": [ { "name": "PS", "type": "Server", "status": 2 },
                               { "name": "XMPP1", "type": "Driver", "status": 2 } ])") +
                                     extra + "}")
                                        .toUtf8())
                .object();
        ASSERT_FALSE(presence.isEmpty());
        Simulator = std::make_unique<ctsim::TCtSimPresenceServer>(presence, false);
        QString error;
        ASSERT_TRUE(Simulator->Start(QStringLiteral("127.0.0.1"), 0, error)) << error.toStdString();
        Engine.ServerAddress().Host = QStringLiteral("127.0.0.1");
        Engine.ServerAddress().Port = Simulator->Port();
        Engine.ServerAddress().Credentials->UserName = QStringLiteral("operator");
        QString password = QStringLiteral("pw-1");
        SetPassword(password);
        Driver = dynamic_cast<TPresenceDriver*>(Engine.AddDriver(dtXMPPonSite, "XMPP1", &Group));
        ASSERT_NE(Driver, nullptr);
        Engine.ActivateRemoteServer();
        RecordingQueue::TQueued event{};
        ASSERT_TRUE(Queue.Take(event));
        Engine.ConnectServer();
        ASSERT_TRUE(WaitFor([&] { return Engine.IsServerReady() && Driver->Status() == ssActive; }));
    }
    void SetPassword(QString& text) {
        // The session decrypts the password it is sent; here it is given in the clear.
        GP_SetSessionDecryptor([](const QString& data, const QString&) { return data; });
        QString iv = QStringLiteral("iv");
        Engine.ServerAddress().Credentials->SetEncryptedPassword(text, std::make_shared<TSecureString>(iv));
        GP_SetSessionDecryptor(nullptr);
    }
    TXMPPPresenceStatus* AddStatus(RecordingContact& contact, const QString& address) {
        auto* status = contact.AddStatus<TXMPPPresenceStatus>(kImages);
        Host.Addresses[{&contact, dtXMPPonSite}] = address;
        return status;
    }
    std::vector<ctsim::TCtSimPresenceMessage> ReceivedOf(uint16_t eventType) const {
        std::vector<ctsim::TCtSimPresenceMessage> found;
        for (const auto& m : Simulator->Received())
            if (m.EventType == eventType) found.push_back(m);
        return found;
    }
    void TearDown() override {
        Engine.DisconnectServer();
        Engine.FreeServer();
        Engine.ClearDrivers();
        PresenceEngineTest::TearDown();
    }

    std::unique_ptr<ctsim::TCtSimPresenceServer> Simulator;
    // Outlive the drivers: a contact closes its subscriptions before it goes.
    RecordingContact ContactA{"C1"}, ContactB{"C2"};
    TRRGDetails Group;
    TPresenceDriver* Driver = nullptr;
};

TEST_F(PresenceEngineServerTest, StatesOfSubscribedAddressesReachEveryContactOfTheAddress) {
    ASSERT_NO_FATAL_FAILURE(Start(R"(, "states": [
        { "address": "ann@example.com", "driver": "XMPP1", "statecode": 2, "state": "Busy", "subStates": ["On the phone"] } ])"));
    TXMPPPresenceStatus* a = AddStatus(ContactA, "ann@example.com");
    TXMPPPresenceStatus* b = AddStatus(ContactB, "ann@example.com");
    Driver->Subscribe(a);
    Driver->Subscribe(b);
    EXPECT_EQ(Driver->SubscriberCount("ann@example.com"), 2);
    EXPECT_TRUE(a->Subscribing.load());
    // Both statuses asked on this connection of the server.
    EXPECT_EQ(a->ConnectionNumber.load(), Engine.ConnectionNumber(dtXMPPonSite));
    EXPECT_EQ(Engine.ConnectionNumber(dtXMPPonSite), 1);
    Engine.SendRemoteSubscription();
    ASSERT_TRUE(WaitFor([&] { return a->StatusCode() == 2 && b->StatusCode() == 2; }));
    EXPECT_TRUE(a->StateReceived.load());
    EXPECT_FALSE(b->Subscribing.load());
    EXPECT_EQ(a->ActivityStatusCode(), 1);
}

TEST_F(PresenceEngineServerTest, ClosingThreeLastSubscribersSendsOneRequestWithThreeAddresses) {
    ASSERT_NO_FATAL_FAILURE(Start());
    RecordingContact& contact = ContactA;
    RecordingContact& other = ContactB;
    // The contact's three remote statuses, each the last subscriber of its address on its driver.
    Engine.AddDriver(dtHalcot, "H1", &Group);
    Engine.AddDriver(dtUCMA, "U1", &Group);
    Engine.SetDriversStatus(kRemoteDriverTypes, ssActive);
    auto* xmpp = contact.AddStatus<TXMPPPresenceStatus>(kImages);
    auto* halcot = contact.AddStatus<THalcotPresenceStatus>(kImages);
    auto* ucma = contact.AddStatus<TUCMAPresenceStatus>(kImages);
    auto* shared = AddStatus(other, "x@example.com");
    Host.Addresses[{&contact, dtXMPPonSite}] = "x@example.com";
    Host.Addresses[{&contact, dtHalcot}] = "h@example.com";
    Host.Addresses[{&contact, dtUCMA}] = "u@example.com";
    Driver->Subscribe(xmpp);
    Driver->Subscribe(shared);
    Engine.FindDriverByName(dtHalcot, "H1")->Subscribe(halcot);
    Engine.FindDriverByName(dtUCMA, "U1")->Subscribe(ucma);
    // The shared address keeps its other subscriber first: closing only the contact's own leaves it open.
    std::vector<TCustomPresenceStatus*> statuses{xmpp};
    Engine.CloseSubscriptions(statuses, DriverTypeBit(dtXMPPonSite));
    EXPECT_EQ(xmpp->StatusCode(), -2);
    EXPECT_EQ(Driver->SubscriberCount("x@example.com"), 1);
    Driver->Subscribe(xmpp);
    std::vector<TCustomPresenceStatus*> others{shared};
    Engine.CloseSubscriptions(others, 0);
    EXPECT_EQ(Driver->SubscriberCount("x@example.com"), 1);
    const size_t before = ReceivedOf(16).size();
    // The contact's own status has no subscription to close: with full logging it is named by its class.
    auto* own = contact.AddStatus<TKeldryPresenceStatus>(kImages);
    QTemporaryDir folder;
    testsupport::TraceLogCapture log;
    ASSERT_NO_FATAL_FAILURE(log.Open(folder.path()));
    G_FullLoggingOn = true;
    const std::vector<TCustomPresenceStatus*> all{xmpp, halcot, ucma, own};
    Engine.CloseSubscriptions(all, 0);
    log.Close(true);
    EXPECT_TRUE(log.Lines().contains(
        QStringLiteral("\"TPresenceEngine.CloseSubscriptions\",\"Invalid Type:TKeldryPresenceStatus\"")))
        << log.Text().toStdString();
    ASSERT_TRUE(WaitFor([&] { return ReceivedOf(16).size() == before + 1; }));
    const QString xml = ReceivedOf(16).back().XML;
    EXPECT_TRUE(xml.contains(R"(sessionid="PS-9")")) << xml.toStdString();
    EXPECT_TRUE(xml.contains(R"(event="Event.Subscription")"));
    EXPECT_TRUE(xml.contains(R"(process="Close")"));
    EXPECT_EQ(xml.count("<URI "), 3) << xml.toStdString();
    EXPECT_TRUE(xml.contains(R"(<URI driver="XMPP1" address="x@example.com"/>)"));
    EXPECT_TRUE(xml.contains(R"(<URI driver="H1" address="h@example.com"/>)"));
    EXPECT_TRUE(xml.contains(R"(<URI driver="U1" address="u@example.com"/>)"));
    for (TCustomPresenceStatus* status : std::vector<TCustomPresenceStatus*>{xmpp, halcot, ucma})
        EXPECT_EQ(dynamic_cast<TCustomRefreshPresenceStatus*>(status)->Driver(), nullptr);
}

TEST_F(PresenceEngineServerTest, ALostConnectionReconnectsAndADisconnectionDoesNot) {
    ASSERT_NO_FATAL_FAILURE(Start());
    TXMPPPresenceStatus* status = AddStatus(ContactA, "ann@example.com");
    Driver->Subscribe(status);
    ASSERT_EQ(status->Driver(), Driver);
    // The engine's own disconnection: the drivers go unknown, their statuses unsubscribed, no reconnect.
    Engine.DisconnectServer();
    ASSERT_TRUE(WaitFor([&] { return Driver->Status() == ssUnknown; }));
    EXPECT_EQ(status->StatusCode(), -2);
    EXPECT_EQ(status->Driver(), nullptr);
    EXPECT_TRUE(Queue.Queued().empty());
    // Connected again, then the server goes away: a reconnect is queued after the retry delay.
    Engine.ConnectServer();
    ASSERT_TRUE(WaitFor([&] { return Engine.IsServerReady() && Driver->Status() == ssActive; }));
    EXPECT_EQ(Engine.ConnectionNumber(dtXMPPonSite), 2);
    Simulator.reset();
    ASSERT_TRUE(WaitFor([&] { return !Queue.Queued().empty(); }));
    EXPECT_EQ(Driver->Status(), ssUnknown);
    EXPECT_EQ(Queue.Queued()[0].Type, retPresenceServerConnect);
    // The setting's 250 ms is below the floor of a second.
    EXPECT_EQ(Queue.Queued()[0].DelayMS, 1000);
}

TEST_F(PresenceEngineServerTest, KeepAlivesAreCountedUntilTheServerAnswers) {
    ASSERT_NO_FATAL_FAILURE(Start());
    GP_PresenceKeepAliveCount().store(0);
    // The runtime event thread sends while the socket's thread takes the reply.
    std::thread sender([&] { EXPECT_EQ(Engine.DoServerKeepAlive(), 0); });
    sender.join();
    EXPECT_EQ(GP_PresenceKeepAliveCount().load(), 1);
    ASSERT_TRUE(WaitFor([&] { return GP_PresenceKeepAliveCount().load() == 0; }));
}

// A server that names ever new services in its system status: the console keeps a bounded number of them,
// and each notification costs the same however many came before. The processor time of the handling is
// printed for comparison, never asserted.
TEST_F(PresenceEngineServerTest, SystemStatusesNamingNewServicesStayBounded) {
    ASSERT_NO_FATAL_FAILURE(Start());
    constexpr int32_t kNotifications = 3000;
    const std::clock_t start = std::clock();
    for (int32_t i = 0; i < kNotifications; ++i) {
        Simulator->Broadcast(
            8, 2, uint32_t(100 + i),
            QStringLiteral(R"(<PresenceServer sessionid="PS-9"><Service name="S%1" type="Driver">)"
                           R"(<Status>2</Status><Cause code="0"/></Service></PresenceServer>)")
                .arg(i));
        if (i % 500 == 499) {
            GP_PresenceKeepAliveCount().store(0);
            ASSERT_EQ(Engine.DoServerKeepAlive(), 0);
            ASSERT_TRUE(WaitFor([&] { return GP_PresenceKeepAliveCount().load() == 0; }));
        }
    }
    GP_PresenceKeepAliveCount().store(0);
    ASSERT_EQ(Engine.DoServerKeepAlive(), 0);
    ASSERT_TRUE(WaitFor([&] { return GP_PresenceKeepAliveCount().load() == 0; }));
    std::printf("[ measure  ] NewPresenceServiceNames: %d notifications, %.2f s processor time, kept %d\n",
                kNotifications, double(std::clock() - start) / CLOCKS_PER_SEC,
                int(Engine.Server()->Notifications().ServiceItems().size()));
    EXPECT_LE(Engine.Server()->Notifications().ServiceItems().size(), 256u);
    // The services the server named first are still followed.
    EXPECT_EQ(Driver->Status(), ssActive);
    EXPECT_TRUE(Engine.IsServerReady());
}

// At logout the main thread frees the server while the runtime event thread may be sending its
// keep-alive or giving the connection up: either comes first, neither uses a freed server.
TEST_F(PresenceEngineServerTest, TheServerIsFreedWhileAnotherThreadSendsKeepAlives) {
    ASSERT_NO_FATAL_FAILURE(Start());
    std::atomic<bool> freed{false};
    std::atomic<int32_t> rounds{0};
    std::thread runtime([&] {
        while (!freed.load() || rounds.load() < 50) {
            Engine.DoServerKeepAlive();
            Engine.ServerConnectionLost();
            ++rounds;
        }
    });
    ASSERT_TRUE(WaitFor([&] { return rounds.load() >= 20; }));
    Engine.FreeServer();
    freed = true;
    runtime.join();
    EXPECT_EQ(Engine.Server(), nullptr);
    EXPECT_EQ(Engine.DoServerKeepAlive(), 0);
}

} // namespace

namespace {

// The settings' and session's share of the host, with the console's share answered as available.
class SettingsHost : public TPresenceEngineSettingsHost {
public:
    bool PresencePreference() override { return true; }
    bool ValidEmail(const QString&) override { return true; }
    QString PresenceURI(IPresenceContact*, TDriverType) override { return QString(); }
    void StoreLocalPresence(const QString&, TDriverType, int32_t, const QString&) override {}
    IPresenceContact* HintContact() override { return nullptr; }
    void RefreshDirectoryList() override {}
    void RemovePresenceObjects() override {}
};

TEST(PresenceEngineSettingsHost, BeforeTheSettingsAreLoadedNoSourceStarts) {
    ASSERT_EQ(Qelcfg, nullptr);
    SettingsHost host;
    TPresenceEngine engine(host);
    EXPECT_FALSE(engine.IsPresenceAvailable(true));
    TRRGDetails group;
    EXPECT_EQ(engine.AddDriver(dtUCMA, "U1", &group), nullptr);
    EXPECT_EQ(host.DisabledPresenceTypeCount(), kDriverTypeCount);
}

} // namespace
