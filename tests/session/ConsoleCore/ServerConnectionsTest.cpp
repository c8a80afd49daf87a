// The server connections on a scripted agent: the server list, where a connection pass starts and how it
// rotates, the state text, the hidden window's order, the database status and the connection test.

#include "ConsoleCoreTestSupport.h"

#include "ct_client/ServerRecords.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "session/calls/AgentEvents.h"
#include "session/connection/Failover.h"
#include "session/threads/RuntimeEventList.h"
#include "support/FakeCallsServices.h"
#include "support/FakeConnectionServices.h"
#include "support/FakeLinks.h"

#include <QCoreApplication>

#include <QTimer>

namespace sessiontest {
namespace {

// An agent that records its requests and answers with the results the test sets; it raises no events.
class ScriptedAgent : public TICDAgent {
public:
    ScriptedAgent() : TICDAgent(nullptr, false, false) {}
    int32_t ICDConnect(int32_t addressType, const QString& address, uint16_t port) override {
        Connects << QStringLiteral("%1:%2:%3").arg(addressType).arg(address).arg(port);
        return ConnectResult;
    }
    int32_t ICDDisconnect() override {
        ++Disconnects;
        return DisconnectResult;
    }
    int32_t ICDGetConfigurationInfo(int32_t& invokeId, int32_t kind, const QString& key,
                                    int32_t count) override {
        Requests << QStringLiteral("config(%1,%2,%3)").arg(kind).arg(key).arg(count);
        invokeId = ++FNext;
        return 0;
    }
    int32_t GetServerInformation(int32_t& invokeId) override {
        Requests << QStringLiteral("serverInformation");
        invokeId = ++FNext;
        return 0;
    }
    void SetConnected(bool value, const QString& server = {}) {
        FConnected = value;
        FServerName = server;
    }

    QStringList Connects;
    QStringList Requests;
    int32_t ConnectResult = 0;
    int32_t DisconnectResult = 0;
    int Disconnects = 0;

private:
    int32_t FNext = 100;
};

class ServerConnections : public SessionCoreTest {
protected:
    void SetUp() override {
        SessionCoreTest::SetUp();
        Connections = std::make_unique<TServerConnections>();
        Connections->SetAgent(&Agent);
        CallsConnection.ProcessDBStatusFn = [this](const TServiceStatus& record) {
            Connections->ProcessDBStatus(record);
        };
        CallsConnectionService = std::make_unique<TScopedService<ICallsConnection>>(&CallsConnection);
    }
    void TearDown() override {
        CallsConnectionService.reset();
        Connections.reset();
        SessionCoreTest::TearDown();
    }
    void Servers(const QString& publisher, const QStringList& subscribers) {
        Connections->SetupPublisher({}, publisher, 1000);
        int port = 1001;
        for (const QString& s : subscribers)
            Connections->SetupSubscriber({}, s, port++);
    }
    // The hosts the agent was asked to connect to.
    QStringList Hosts() const {
        QStringList hosts;
        for (const QString& c : Agent.Connects)
            hosts << c.section(':', 1, 1);
        return hosts;
    }
    // Lets the posted messages run.
    static void Pump() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    ScriptedAgent Agent;
    std::unique_ptr<TServerConnections> Connections;
    // As the console core routes them: a database service event reaches the connections.
    FakeCallsConnection CallsConnection;
    std::unique_ptr<TScopedService<ICallsConnection>> CallsConnectionService;
};

TEST_F(ServerConnections, SetupSubscriberUpdatesOneEntryIgnoringCaseAndSkipsAnEmptyName) {
    Connections->SetupSubscriber("S1", "sub.example", 2001);
    Connections->SetupSubscriber("S2", "SUB.Example", 2002);
    Connections->SetupSubscriber("S3", "", 2003);
    Connections->SetupSubscriber("S4", "other.example", 2004);
    ASSERT_EQ(Connections->Subscribers().Count(), 2);
    const TSubscriberDetails* first = Connections->Subscribers()[0];
    EXPECT_EQ(first->ServerName, "SUB.Example");
    EXPECT_EQ(first->PKID, "S2");
    EXPECT_EQ(first->Port, 2002);
    EXPECT_EQ(Connections->Subscribers().IndexOfServer("sub.EXAMPLE"), 0);
    EXPECT_EQ(Connections->Subscribers().IndexOfServer(""), -1);
    EXPECT_EQ(Connections->Subscribers().IndexOfServerUR("s4"), 1);
    EXPECT_EQ(Connections->Subscribers().IndexOfServerUR(""), -1);
    // The settings keep the last subscriber set.
    EXPECT_EQ(Qelcfg->ServerName2, "other.example");
    EXPECT_EQ(Qelcfg->ServerPortNo2, 2004);
}

TEST_F(ServerConnections, ServerDetailsRecordsSetThePublisherByTypeAndTheRestAsSubscribers) {
    TICDServerDetails record;
    record.PKID = "P1";
    record.ServerType = "p";
    record.ServerName = "pub.example";
    record.Port = 3000;
    Connections->ProcessServerDetails(record);
    record.PKID = "B1";
    record.ServerType = "S";
    record.ServerName = "sub.example";
    record.Port = 3001;
    Connections->ProcessServerDetails(record);
    EXPECT_EQ(Connections->Publisher().PKID, "P1");
    EXPECT_EQ(Connections->Publisher().ServerName, "pub.example");
    EXPECT_EQ(Qelcfg->ServerName, "pub.example");
    EXPECT_EQ(Qelcfg->ServerPortNo, 3000);
    ASSERT_EQ(Connections->Subscribers().Count(), 1);
    EXPECT_EQ(Connections->Subscribers()[0]->PKID, "B1");
}

// Where a pass starts for the name asked.
TEST_F(ServerConnections, ConnectStartsAtTheNamedServerElseThePublisherElseTheFirstSubscriber) {
    struct Case {
        QString Publisher;
        QStringList Subscribers;
        QString Asked;
        QString Expected;
    };
    const Case cases[] = {
        {"10.0.0.1", {"10.0.0.2", "10.0.0.3"}, "other", "10.0.0.1"},
        {"", {"10.0.0.2", "10.0.0.3"}, "other", "10.0.0.2"},
        {"10.0.0.1", {"sub-b", "sub-c"}, "SUB-C", "sub-c"},
        {"PUB", {"sub-b"}, "pub", "PUB"},
        {"", {}, "", ""},
    };
    for (const Case& c : cases) {
        Connections = std::make_unique<TServerConnections>();
        Connections->SetAgent(&Agent);
        Agent.Connects.clear();
        Servers(c.Publisher, c.Subscribers);
        Connections->Connect(c.Asked);
        ASSERT_EQ(Hosts().size(), 1) << c.Asked.toStdString();
        EXPECT_EQ(Hosts()[0], c.Expected) << c.Asked.toStdString();
        EXPECT_TRUE(Connections->ServerStates.Has(ssConnecting));
    }
    // A dotted address goes as an address, a name as a name.
    Agent.Connects.clear();
    Connections->SetupPublisher({}, "10.0.0.1", 1000);
    Connections->Connect("10.0.0.1");
    EXPECT_EQ(Agent.Connects.value(0), QStringLiteral("%1:10.0.0.1:1000").arg(IPCT_ADDRESS));
    Agent.Connects.clear();
    Connections->SetupPublisher({}, "pub.example", 1000);
    Connections->Connect("pub.example");
    EXPECT_EQ(Agent.Connects.value(0), QStringLiteral("%1:pub.example:1000").arg(IPCT_NAME));
}

// Every server failing: the pass goes round once from where it began, then one no-server message.
TEST_F(ServerConnections, RotationTriesEachServerOnceFromWhereThePassBegan) {
    struct Case {
        QString Start;
        QStringList Expected;
    };
    const Case cases[] = {
        {"A", {"A", "B", "C"}},
        {"B", {"B", "C", "A"}},
        {"C", {"C", "A", "B"}},
    };
    for (const Case& c : cases) {
        Connections = std::make_unique<TServerConnections>();
        Connections->SetAgent(&Agent);
        Agent.Connects.clear();
        UI.ClearCalls();
        Servers("A", {"B", "C"});
        Connections->ServerStates.Include(ssLoginUser);
        Connections->Connect(c.Start);
        // Each attempt that was started fails; a pass that has ended starts none.
        for (int i = 0; i < 5 && Connections->ServerStates.Has(ssConnecting); ++i)
            Connections->ProcessConnectionEvent(ICDCS_CONNECTIONFAIL);
        EXPECT_EQ(Hosts(), c.Expected) << c.Start.toStdString();
        EXPECT_EQ(UI.CallsStartingWith("MessageDialog").size(), 1) << c.Start.toStdString();
        EXPECT_EQ(UI.StatusPanels[0], "Logged Out.");
        EXPECT_FALSE(Connections->ServerStates.Has(ssConnecting));
        EXPECT_FALSE(Connections->ServerStates.Has(ssLoginUser));
    }
    // Without a login wanted there is no message.
    Connections = std::make_unique<TServerConnections>();
    Connections->SetAgent(&Agent);
    UI.ClearCalls();
    Servers("A", {"B"});
    Connections->Connect("A");
    for (int i = 0; i < 3 && Connections->ServerStates.Has(ssConnecting); ++i)
        Connections->ProcessConnectionEvent(ICDCS_CONNECTIONFAIL);
    EXPECT_TRUE(UI.CallsStartingWith("MessageDialog").isEmpty());
}

TEST_F(ServerConnections, AConnectThatCannotStartGoesStraightToTheNextServer) {
    Servers("A", {"B"});
    Agent.ConnectResult = ICDRC_FAILURE;
    Connections->ServerStates.Include(ssLoginUser);
    Connections->Connect("A");
    EXPECT_EQ(Hosts(), QStringList({"A", "B"}));
    EXPECT_EQ(UI.CallsStartingWith("MessageDialog").size(), 1);
}

// A server chosen by hand is not left for another when it fails.
TEST_F(ServerConnections, AManualServerChoiceDoesNotRotate) {
    Servers("A", {"B", "C"});
    Agent.SetConnected(true, "A");
    Connections->ActivateServer(false, true, "C");
    EXPECT_EQ(Agent.Disconnects, 1);
    EXPECT_TRUE(Connections->ServerStates.Has(ssManualServerSwitch));
    EXPECT_EQ(QelStartupCfg->LastConnectedServer, "C");
    Agent.SetConnected(false);
    Agent.Connects.clear();
    Connections->Connect("C");
    Connections->ProcessConnectionEvent(ICDCS_CONNECTIONFAIL);
    EXPECT_EQ(Hosts(), QStringList({"C"}));
    EXPECT_EQ(UI.CallsStartingWith("MessageDialog").size(), 1);
    EXPECT_FALSE(Connections->ServerStates.Has(ssNoAutoConnectRetry));
}

TEST_F(ServerConnections, AFailedHandshakeDisconnectsAndASuccessfulOneAsksForTheServerDetails) {
    Agent.SetConnected(true, "A");
    Connections->HandshakeEvent(ICDEC_HANDSHAKE_FAILURE);
    EXPECT_EQ(Agent.Disconnects, 1);
    EXPECT_FALSE(Connections->HandshakeDone);
    EXPECT_TRUE(Agent.Requests.isEmpty());
    Connections->HandshakeEvent(ICDEC_HANDSHAKE_SUCCESS);
    EXPECT_TRUE(Connections->HandshakeDone);
    EXPECT_EQ(Agent.Requests, QStringList({"config(83,,50)"}));
    EXPECT_TRUE(Connections->ServerStates.Has(ssRequestingServerDetails));
    EXPECT_EQ(G_InvokeIDs->ServerDetailsDownload, 101);
    // With handshake processing off the outcome changes nothing.
    Qelcfg->HandShakeProcessing = false;
    Connections->HandshakeEvent(ICDEC_HANDSHAKE_FAILURE);
    EXPECT_EQ(Agent.Disconnects, 1);
}

TEST_F(ServerConnections, NoServerAtAllEndsAWantedLoginWithItsMessage) {
    FakeLoginWindow window;
    Connections->LoginWindow = &window;
    Connections->ServerStates.Include(ssLoginUser);
    Connections->ServerStates.Include(ssLoginSSOUser);
    Connections->DoConnect(nullptr);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "You are unable to login because a server cannot be located.");
    EXPECT_EQ(window.Enabled, 1);
    EXPECT_TRUE(Connections->ServerStates.Empty());
}

// A server that takes the connection and then never answers: once the login's limit passes without an
// answer the operator is told, the login window is given back and the link is closed. A handshake that
// never completed adds that the checksum setting may not match the server's. The limit is shortened here;
// the test waits for the message, not for a time.
TEST_F(ServerConnections, ALoginTheServerNeverAnswersEndsWithAMessageAfterItsLimit) {
    struct TCase {
        bool HandshakeProcessing;
        const char* Message;
    };
    const TCase cases[] = {
        {true, "The server A does not answer. The secure handshake did not complete: the checksum setting "
               "(DataIntegrityCheck) may not match the server's."},
        {false, "The server A does not answer."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.HandshakeProcessing);
        Boxes.clear();
        Agent.Disconnects = 0;
        Connections = std::make_unique<TServerConnections>();
        Connections->SetAgent(&Agent);
        FakeLoginWindow window;
        Connections->LoginWindow = &window;
        Connections->LoginAnswerLimitMs = 20;
        Qelcfg->HandShakeProcessing = c.HandshakeProcessing;
        Servers("A", {});
        Agent.SetConnected(false);
        QString password = QStringLiteral("secret");
        Connections->Login("operator1", CreateSecureString(password), "2001", "", -1);
        // The link comes up; with handshake processing the console now waits for the handshake, without it
        // for the server's details. Neither comes.
        Agent.SetConnected(true, "A");
        Connections->ProcessConnectionEvent(ICDCS_CONNECTED);
        ASSERT_TRUE(platform::pumpUntil([&] { return !Boxes.empty(); }, 30000));
        EXPECT_EQ(Boxes[0].Text, QString::fromLatin1(c.Message));
        EXPECT_EQ(window.Enabled, 1);
        EXPECT_EQ(Agent.Disconnects, 1);
        EXPECT_FALSE(Connections->ServerStates.Has(ssLoginUser));
        // Nothing more is said.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(Boxes.size(), 1u);
    }
}

TEST_F(ServerConnections, StateTextNamesTheMembersInOrderAndTheAuthenticationStage) {
    EXPECT_EQ(Connections->ServerStatesAsString(), "\"States: \"");
    Connections->ServerStates = TServerStates{ssLoginUser, ssConnecting, ssLoginSSOUser};
    EXPECT_EQ(Connections->ServerStatesAsString(), "\"States: ssConnecting,ssLoginUser,ssLoginSSOUser\"");
    FakeSSOLogin sso;
    Connections->SSOConnection = &sso;
    Connections->ServerStates = TServerStates{ssConnecting, ssLoginUser};
    EXPECT_EQ(Connections->ServerStatesAsString(),
              "\"States: ssConnecting,ssLoginUser\",\"Authentication stage: ssoNone\"");
}

// Work posted inside an agent event runs after it has returned, in post order.
TEST_F(ServerConnections, MessagesPostedInsideOneEventRunAfterItInPostOrder) {
    Agent.SetConnected(false);
    MarkTrace();
    const auto agentEvent = [&] {
        Connections->DoLogout();
        Connections->ConnectionEvent(ICDCS_DISCONNECTED);
        // Nothing of the two has run yet.
        for (const QString& line : DecisionLinesSinceMark())
            EXPECT_FALSE(line.startsWith("\"TServerConnections.WndProc\"")) << line.toStdString();
    };
    Connections->ServerStates = TServerStates{ssLoginUser};
    agentEvent();
    EXPECT_TRUE(Connections->ServerStates.Has(ssLoginUser));
    Pump();
    QStringList handled;
    for (const QString& line : DecisionLinesSinceMark())
        if (line.startsWith("\"TServerConnections.WndProc\"")) handled << line;
    EXPECT_EQ(handled, QStringList({"\"TServerConnections.WndProc\",\"WM_PROCESSLOGOUT\"",
                                    "\"TServerConnections.WndProc\",\"WM_CONNECTION_EVENT\""}));
    EXPECT_TRUE(Connections->ServerStates.Empty());
}

// The hidden window's failover messages run their steps: an event without a server does nothing, the
// failover processing starts the rotation, the publisher reconnect logs out (or, failing that, disconnects).
TEST_F(ServerConnections, FailoverMessagesRunTheirSteps) {
    Servers("A", {"B"});
    FakeFailoverPreferences preferences;
    preferences.PromptToSwitchServers = [] { return false; };
    preferences.Register();
    platform::PostMessage(Connections->WindowHandle(), WM_DO_FAILOVER_EVENT);
    Pump();
    EXPECT_TRUE(Agent.Connects.isEmpty());
    EXPECT_EQ(Agent.Disconnects, 0);
    platform::PostMessage(Connections->WindowHandle(), WM_PROCESS_FAILOVER);
    Pump();
    EXPECT_EQ(Hosts(), QStringList{"A"});
    platform::PostMessage(Connections->WindowHandle(), WM_RECONNECT_PUBLISHER);
    Pump();
    EXPECT_EQ(Agent.Disconnects, 1); // the logout could not be sent
    EXPECT_TRUE(Connections->ServerStates.Has(ssReconnectPublisher));
}

// The directory database follows the announcements: an active one is kept until it goes inactive.
TEST_F(ServerConnections, DatabaseStatusKeepsTheActiveDatabaseUntilItGoesInactive) {
    Env->SetContactDownloadType("DIRECT");
    struct Step {
        const char* Instance;
        bool Active;
        const char* CurrentPKID;
        bool CurrentActive;
        int Requests;
    };
    const Step steps[] = {
        {"DB1", true, "DB1", true, 1},   // nothing yet: taken
        {"DB2", true, "DB1", true, 1},   // another while DB1 is active: ignored
        {"DB1", false, "DB1", false, 1}, // the same one, now inactive: taken, nothing asked
        {"DB2", true, "DB2", true, 2},   // another active while the current is inactive: taken
    };
    for (const Step& s : steps) {
        TServiceStatus status;
        status.Service = "STATICDB";
        status.Instance = s.Instance;
        status.Status = s.Active ? 1 : 0;
        EVT_ServiceStatus(status);
        EXPECT_EQ(Connections->CurrentDB.PKID, s.CurrentPKID) << s.Instance;
        EXPECT_EQ(Connections->CurrentDB.Active, s.CurrentActive) << s.Instance;
        EXPECT_EQ(Agent.Requests.size(), s.Requests) << s.Instance;
    }
    EXPECT_EQ(Agent.Requests, QStringList({"config(62,DB1,1)", "config(62,DB2,1)"}));
    EXPECT_EQ(G_InvokeIDs->DatabaseDetailsDownload, 102);
    // The publisher's database service is followed the same way; other services are not.
    TServiceStatus other;
    other.Service = "staticdb";
    other.Instance = "DB9";
    other.Status = 1;
    EVT_ServiceStatus(other);
    EXPECT_EQ(Connections->CurrentDB.PKID, "DB2");
}

TEST_F(ServerConnections, AnInactiveDatabaseDisconnectsTheDatabaseSearchAndMarksTheReconnection) {
    int disconnects = 0;
    std::vector<std::pair<int32_t, int32_t>> queued;
    FakeDirectoryLink directory;
    directory.DisconnectDBSearchThreadFn = [&] {
        ++disconnects;
        return true;
    };
    const TScopedService<IDirectoryLink> directoryScope(&directory);
    FakeConnectionUpkeep upkeep;
    upkeep.AddOfflineEvent = [&](int32_t kind, int32_t delay) { queued.emplace_back(kind, delay); };
    upkeep.Register();
    TServiceStatus status;
    status.Service = "PUBLISHERSTATICDB";
    status.Instance = "DB1";
    status.Status = 0;
    EVT_ServiceStatus(status);
    EXPECT_EQ(disconnects, 1);
    EXPECT_TRUE(Connections->CurrentDB.PKID.isEmpty());
    EXPECT_TRUE(Connections->ServerStates.Has(ssReconnectDB));
    Connections->ProcessDBDetailsEndEvent();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0], std::make_pair(int32_t(retReconnectDB), 0));
}

// The password reaches the login as a secure string and stays one: kept as given, or wrapped again
// without the blanks around it.
TEST_F(ServerConnections, LoginKeepsTheSecurePasswordTrimmed) {
    Servers("A", {});
    QString padded = QStringLiteral("  Secret-1 ");
    Connections->Login(" operator1 ", CreateSecureString(padded), " 2001 ", "SEP1", 2);
    ASSERT_TRUE(Connections->LoginDetails.Password);
    IPlainStringPtr plain = Connections->LoginDetails.Password->Retrieve();
    EXPECT_EQ(plain->ToString(), "Secret-1");
    Connections->LoginDetails.Password->Release(plain);
    EXPECT_EQ(Connections->LoginDetails.UserName, "operator1");
    EXPECT_EQ(Connections->LoginDetails.Device, "2001");
    // Not connected and no pass running: the pass starts at the last connected server.
    EXPECT_EQ(Hosts(), QStringList({"A"}));
    // A second login while that pass runs waits for it; a password without blanks is the caller's own
    // secure string, never copied out.
    QString text = QStringLiteral("x");
    const ISecureStringPtr again = CreateSecureString(text);
    Connections->Login("operator1", again, "2001", "", -1);
    EXPECT_EQ(Connections->LoginDetails.Password, again);
    EXPECT_EQ(Hosts(), QStringList({"A"}));
    EXPECT_TRUE(DecisionLines().contains("\"TServerConnections.Login\",\"Waiting for connection event\""));
    Connections->WipeLoginSecrets();
    EXPECT_FALSE(Connections->LoginDetails.Password);
}

// A host that never answers: false once more than ten whole seconds have passed on the process clock.
TEST_F(ServerConnections, ConnectionTestToASilentHostGivesUpAfterTenSeconds) {
    platform::TManualClock clock(5000);
    platform::SetClock(&clock);
    auto agent = std::make_unique<ScriptedAgent>();
    ScriptedAgent* scripted = agent.get();
    TServerConnectionTest test(std::move(agent));
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] { clock.Advance(250); });
    ticker.start();
    const bool available = test.ConnectionAvailable("10.1.2.3", 4000);
    ticker.stop();
    platform::SetClock(nullptr);
    EXPECT_FALSE(available);
    EXPECT_FALSE(test.EventReceived);
    EXPECT_EQ(scripted->Connects, QStringList({QStringLiteral("%1:10.1.2.3:4000").arg(IPCT_ADDRESS)}));
    EXPECT_GE(clock.TickCount64() - 5000, 11000u);
    EXPECT_LT(clock.TickCount64() - 5000, 13000u);
}

TEST_F(ServerConnections, TheConsoleAgentTakesTheFinishWordsAndThePinnedKeyFromTheSettings) {
    Qelcfg->ClientFinishWord = "CF-WORD";
    Qelcfg->ServerFinishWord = "SF-WORD";
    Qelcfg->ServerKeyFingerprint = "AB:CD";
    TICDAgent agent(nullptr, true, false);
    GP_ApplyHandshakeSettings(agent);
    EXPECT_EQ(agent.ClientFinishWord(), "CF-WORD");
    EXPECT_EQ(agent.ServerFinishWord(), "SF-WORD");
    EXPECT_EQ(agent.ServerKeyFingerprint(), "AB:CD");

    TConsoleCore core;
    ASSERT_TRUE(core.Initialize_App());
    ASSERT_NE(core.Agent(), nullptr);
    EXPECT_EQ(core.Agent()->ClientFinishWord(), "CF-WORD");
    EXPECT_EQ(core.Agent()->ServerKeyFingerprint(), "AB:CD");
    core.UnInitialize_App();
}

} // namespace
} // namespace sessiontest
