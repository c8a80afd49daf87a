// The agent against a loopback peer that frames by hand: connection changes, request numbering, the
// keep-alive echo, server information, and the one crypto environment shared by agents.

#include "BuildFolders.h"
#include "CtTestSupport.h"

#include "core/CryptoEnv.h"
#include "core/KeskarAPI.h"
#include "ct_client/ICDAgent.h"
#include "platform/Messages.h"
#include "support/LoopbackPeer.h"

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

using namespace cttest;

namespace {

// An upper limit for a wait that fails. A wait whose condition comes true ends then, so a generous
// value costs a passing test nothing.
constexpr uint64_t WaitMs = 20000;

bool Wait(const std::function<bool()>& done) {
    return platform::pumpUntil(done, WaitMs);
}

// One agent and one peer on the loopback address. The peer reads and writes whole frames, so each
// test can compare the exact bytes that the agent sends.
class ICDAgentLink : public ::testing::Test {
protected:
    ICDAgentLink() : Agent(nullptr, false, false, Rec.EventSink(), Rec.DebugSink(), Rec.ErrorSink()) {}

    size_t CountEvents(int32_t code) const {
        size_t n = 0;
        for (const AgentEvent& e : Rec.Events)
            n += e.Event == code ? 1 : 0;
        return n;
    }
    bool WaitForEvents(int32_t code, size_t count) {
        return Wait([&] { return CountEvents(code) >= count; });
    }
    void Connect() {
        // Counting first lets a test connect more than once: with two connection events already
        // recorded, the wait below is for the third.
        const size_t before = CountEvents(1);
        // 0 says only that the attempt has begun. Whether it succeeded comes later as event 1,
        // which is why the call alone proves nothing.
        ASSERT_EQ(Agent.ICDConnect(IPCT_ADDRESS, QStringLiteral("127.0.0.1"), Server.Port()), 0);
        ASSERT_TRUE(Server.Accept());
        ASSERT_TRUE(WaitForEvents(1, before + 1));
        ASSERT_TRUE(Agent.Connected());
    }

    testsupport::LoopbackPeer Server;
    AgentRecorder Rec;
    // Declared after Rec because its sinks write there: members are built in order and destroyed
    // in reverse, so the recorder exists for the agent's whole life.
    TICDAgent Agent;
};

TEST_F(ICDAgentLink, ConnectionReportsEvent1AndTheServer) {
    Connect();
    const AgentEvent& e = Rec.Events.back();
    EXPECT_EQ(e.Event, 1);
    EXPECT_EQ(e.ReasonCode, ICDCS_CONNECTED);
    EXPECT_EQ(Agent.ServerName(), "127.0.0.1");
    EXPECT_EQ(Agent.ServerPort(), Server.Port());
    EXPECT_FALSE(Agent.LoggedIn());
    EXPECT_TRUE(Rec.ErrorLines.contains("\"CCIE:\",\"Info:0\""));
    // Connecting again while connected changes nothing.
    EXPECT_EQ(Agent.ICDConnect(IPCT_ADDRESS, QStringLiteral("127.0.0.1"), Server.Port()), 1);
    EXPECT_EQ(CountEvents(1), 1u);
}

TEST_F(ICDAgentLink, RequestsAreNumberedFromTheirCountersAcrossReconnects) {
    // 77 is a mark: a request that cannot be sent must leave the caller's number as it was.
    int32_t id = 77;
    EXPECT_EQ(Agent.GetServerInformation(id), ICDRC_FAILURE);
    EXPECT_EQ(id, 77);
    // Without a connection the two requests fail with different codes, so a caller cannot test for
    // one value in both.
    EXPECT_EQ(Agent.KeepAliveRequest(id), ICDRC_NOSERVER);
    EXPECT_EQ(id, 77);

    Connect();
    EXPECT_EQ(Agent.GetServerInformation(id), ICDRC_SUCCESS);
    EXPECT_EQ(uint32_t(id), 0x70000001u);
    EXPECT_EQ(Server.Next(), Bytes().Header(20, 0, 0x70000001).Data());
    EXPECT_EQ(Agent.KeepAliveRequest(id), ICDRC_SUCCESS);
    // Keep-alives have a counter of their own that starts at 1. Other requests count from
    // 0x70000001, and neither moves the other on.
    EXPECT_EQ(id, 1);
    EXPECT_EQ(Server.Next(), Bytes().Header(256, 0, 1).Data());

    // The server goes away: the connection is lost and everything about it is cleared.
    Server.Close();
    // The first event 1 was the connection, and this second one is its loss.
    ASSERT_TRUE(WaitForEvents(1, 2));
    EXPECT_EQ(Rec.Events.back().ReasonCode, ICDCS_CONNECTIONLOST);
    EXPECT_FALSE(Agent.Connected());
    EXPECT_FALSE(Agent.LoggedIn());
    EXPECT_EQ(Agent.ServerName(), "");
    EXPECT_EQ(Agent.ServerPort(), 0);

    // Both counters go on where they were.
    Connect();
    EXPECT_EQ(Agent.GetServerInformation(id), ICDRC_SUCCESS);
    // Starting again at 0x70000001 would let a late answer from before the loss pass for an answer
    // to a new request.
    EXPECT_EQ(uint32_t(id), 0x70000002u);
    EXPECT_EQ(Agent.KeepAliveRequest(id), ICDRC_SUCCESS);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(Server.Next(), Bytes().Header(20, 0, 0x70000002).Data());
    EXPECT_EQ(Server.Next(), Bytes().Header(256, 0, 2).Data());
}

TEST_F(ICDAgentLink, ServersKeepAliveComesBackAtOnceWithoutAnEvent) {
    Connect();
    // Two frames in one write. The second serves as a marker: frames are handled in order, so once
    // its event 17 has come the keep-alive has been dealt with too.
    Server.Send(HexFixture("keepalive_request.hex") + Bytes().Header(62, 2, 5).Data());
    // The echo is the same type with status 1 and the number of the server's request, not one from
    // the agent's own counter.
    EXPECT_EQ(Server.Next(), Bytes().Header(256, 1, 42).Data());
    ASSERT_TRUE(WaitForEvents(17, 1));
    // With the marker's event in the list, the gap between 1 and 17 proves that the keep-alive
    // caused no event.
    EXPECT_EQ(Rec.Codes(), (std::vector<int32_t>{1, 17}));
}

TEST_F(ICDAgentLink, ServerInformationRepliesReuseOneObject) {
    Connect();
    int32_t id = 0;
    ASSERT_EQ(Agent.GetServerInformation(id), ICDRC_SUCCESS);
    EXPECT_EQ(Server.Next().left(2), Bytes().U16(20).Data());
    QByteArray reply = HexFixture("server_information.hex");
    // The stored reply carries some other invoke id. The four bytes at offset 4 are overwritten,
    // little-endian, so that it answers the request just made.
    qToLittleEndian<uint32_t>(uint32_t(id), reply.data() + 4);
    Server.Send(reply);
    Server.Send(reply);
    ASSERT_TRUE(WaitForEvents(16, 2));
    // Index 0 is the connection event, so the two replies stand at 1 and 2.
    const AgentEvent first = Rec.Events[1];
    const AgentEvent second = Rec.Events[2];
    EXPECT_EQ(first.InvokeIdentifier, id);
    EXPECT_EQ(first.EventType, 16);
    EXPECT_NE(first.EventObject, nullptr);
    // Both events point to one object that the agent owns and fills again for each reply. A
    // receiver that needs the values later has to copy them.
    EXPECT_EQ(first.EventObject, second.EventObject);
    EXPECT_EQ(static_cast<TICDServerInformation*>(second.EventObject)->PresenceServerHost,
              "presence.example");
}

TEST_F(ICDAgentLink, ActivityRecordCarriesTheNextInvokeId) {
    Connect();
    int32_t id = 0;
    EXPECT_EQ(Agent.SendActivityRequest(id), ICDRC_SUCCESS);
    // The activity record draws from the same counter as the other requests, not from that of the
    // keep-alives.
    EXPECT_EQ(uint32_t(id), 0x70000001u);
    EXPECT_EQ(Server.Next(), Bytes().Header(699, 0, 0x70000001).Data());
}

TEST_F(ICDAgentLink, DisconnectReportsReason3AndLogoutClearingKeepsTheConnection) {
    Connect();
    // false clears what belongs to the login and leaves the link alone: the server's name stays,
    // and the phone type is 1, the value of ICDPT_HANDSET.
    Agent.ClearSessionProperties(false);
    EXPECT_TRUE(Agent.Connected());
    EXPECT_EQ(Agent.ServerName(), "127.0.0.1");
    EXPECT_EQ(Agent.ExtensionPhoneType(), 1);

    EXPECT_EQ(Agent.ICDDisconnect(), 0);
    ASSERT_TRUE(WaitForEvents(1, 2));
    // Reason 3 tells a disconnect that the owner asked for from a lost link, which reports 2.
    EXPECT_EQ(Rec.Events.back().ReasonCode, ICDCS_DISCONNECTED);
    EXPECT_FALSE(Agent.Connected());
    EXPECT_TRUE(Rec.ErrorLines.contains("\"CCIE:\",\"Info:1\""));
}

TEST_F(ICDAgentLink, FailedConnectionReportsReason1) {
    uint16_t closedPort = 0;
    {
        // Listening on port 0 lets the system choose a free port. The inner block closes the probe
        // again, which leaves a port number that nobody listens on.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        closedPort = probe.serverPort();
    }
    // Starting the attempt succeeds even though nobody listens. The failure is reported by the
    // event.
    ASSERT_EQ(Agent.ICDConnect(IPCT_ADDRESS, QStringLiteral("127.0.0.1"), closedPort), 0);
    ASSERT_TRUE(WaitForEvents(1, 1));
    EXPECT_EQ(Rec.Events.back().ReasonCode, ICDCS_CONNECTIONFAIL);
    EXPECT_EQ(Agent.ServerName(), "");
    EXPECT_FALSE(Agent.Connected());
    const QString text = "\"KDICDAGT\",\"ClientErrorEvent\",\"eeConnect\"";
    EXPECT_TRUE(Rec.DebugLines.contains(text));
    // The error line holds the complete debug line, quotes included, between "Err:" and its own
    // closing quote.
    EXPECT_TRUE(Rec.ErrorLines.contains("\"CEE:\",\"Err:" + text + "\""));
}

// The framing layer's lines reach the agent's debug sink, given at creation or later: a frame announcing
// more than the limit is dropped with its line.
TEST_F(ICDAgentLink, FramingLinesReachTheDebugSinkGivenAtCreationOrLater) {
    AgentRecorder later;
    // Created with an event sink only. Its debug sink follows in the next statement and must reach
    // the framing layer just the same.
    TICDAgent other(nullptr, false, false, later.EventSink());
    other.SetOnDebugEvent(later.DebugSink());
    const std::pair<TICDAgent*, AgentRecorder*> cases[] = {{&Agent, &Rec}, {&other, &later}};
    for (const auto& [agent, rec] : cases) {
        SCOPED_TRACE(agent == &Agent ? "sink given at creation" : "sink given later");
        ASSERT_EQ(agent->ICDConnect(IPCT_ADDRESS, QStringLiteral("127.0.0.1"), Server.Port()), 0);
        ASSERT_TRUE(Server.Accept());
        // The structured binding is copied into a variable of the lambda's own, since C++17 does
        // not let a lambda capture such a name directly.
        ASSERT_TRUE(Wait([agent = agent] { return agent->Connected(); }));
        // Only the announced length is over the limit: 10485760 + 1 = 10485761, with 16 bytes
        // behind it. The agent must decide by the length and not wait for the rest.
        Server.SendRaw(Bytes().U32(GENIP_MAX_PACKET_SIZE + 1).Zero(16));
        EXPECT_TRUE(Wait([rec = rec] {
            return !rec->DebugLines.filter(QStringLiteral("Error:ExceededMaxPacketSize(10485761)")).isEmpty();
        }));
        EXPECT_TRUE(rec->DebugLines.contains(QStringLiteral("GenIPC.Connect, In")));
        agent->ICDDisconnect();
        // The peer serves one connection at a time, so this one is closed before the second agent
        // connects.
        Server.Close();
    }
}

TEST_F(ICDAgentLink, SocketErrorsAndWarningsWithoutAConnectionChange) {
    // The handlers are called directly, with no link at all, so only their logging and their
    // choice of events are under test.
    Agent.ClientErrorEvent(nullptr, eeSend);
    Agent.ClientErrorEvent(nullptr, eeLookup);
    EXPECT_TRUE(Rec.Events.empty());
    EXPECT_TRUE(Rec.DebugLines.contains("\"KDICDAGT\",\"ClientErrorEvent\",\"eeSend\""));
    // eeLookup is logged without a name, so its line ends after the comma.
    EXPECT_TRUE(Rec.DebugLines.contains("\"KDICDAGT\",\"ClientErrorEvent\","));

    std::vector<TWarningEvent> warnings;
    Agent.SetOnWarningEvent([&](TGenericIPClient* client, TWarningEvent w) {
        // The warning must come with the agent's own client, which the owner can use to tell
        // several agents apart.
        EXPECT_EQ(client, Agent.Client());
        warnings.push_back(w);
    });
    Agent.ClientWarningEvent(Agent.Client(), weIntegrityFailure);
    EXPECT_EQ(warnings, std::vector<TWarningEvent>{weIntegrityFailure});
    EXPECT_TRUE(Rec.ErrorLines.contains(
        "\"CWE:\",\"Warning:\"KDICDAGT\",\"ClientWarningEvent\",\"weIntegrityFailure\"\""));
    EXPECT_TRUE(Rec.Events.empty());
}

// ---- the shared crypto environment ----

class ScopedCryptoLibrary {
public:
    // The library name is global. The member is set before the body runs, so it holds the old
    // name, and the destructor puts it back however the test ends.
    explicit ScopedCryptoLibrary(const QString& fileName) : FSaved(TKeskarAPI::LibraryFileName()) {
        TKeskarAPI::SetLibraryFileName(fileName);
    }
    ~ScopedCryptoLibrary() { TKeskarAPI::SetLibraryFileName(FSaved); }

private:
    QString FSaved;
};

class ScopedLoadDelay {
public:
    // Works like the scope above for the delay, which is static and shared by every agent.
    explicit ScopedLoadDelay(int ms) : FSaved(TICDAgent::CryptoLoadDelay()) {
        TICDAgent::SetCryptoLoadDelay(ms);
    }
    ~ScopedLoadDelay() { TICDAgent::SetCryptoLoadDelay(FSaved); }

private:
    int FSaved;
};

class ICDAgentCrypto : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KESKAR_LIBRARY_PATH
        GTEST_SKIP() << "the crypto library is not built";
#else
        FLibrary = std::make_unique<ScopedCryptoLibrary>(
            testsupport::BuildPath(QStringLiteral(KESKAR_LIBRARY_PATH)));
#endif
        // The environment is shared by all agents. One left over from an earlier test would
        // already have a library loaded and make the checks below meaningless.
        ASSERT_EQ(G_CryptoEnvironment, nullptr);
    }
    void TearDown() override {
        // The agents of a test are gone by now, since they are local to its body. The last one
        // must have taken the environment with it.
        EXPECT_EQ(G_CryptoEnvironment, nullptr);
    }

    // Held by pointer because it is created in SetUp(), and only when the build has a library.
    std::unique_ptr<ScopedCryptoLibrary> FLibrary;
};

TEST_F(ICDAgentCrypto, WithADebugSinkTheLibraryLoadsAtCreationOtherwiseLater) {
    EXPECT_EQ(TICDAgent::CryptoLoadDelay(), 500);
    {
        // The block ends this agent before the next is made. Were it still alive, the second would
        // share its environment and find the library already loaded.
        AgentRecorder rec;
        TICDAgent agent(nullptr, true, false, {}, rec.DebugSink(), {});
        EXPECT_TRUE(agent.CryptoEnvironment()->LibraryLoaded());
    }
    ScopedLoadDelay delay(0);
    TICDAgent agent(nullptr, true, false);
    // Even a delay of 0 does not load within the constructor: the load waits until messages are
    // handled, which happens in the Wait() below.
    EXPECT_FALSE(agent.CryptoEnvironment()->LibraryLoaded());
    EXPECT_TRUE(Wait([&] { return agent.CryptoEnvironment()->LibraryLoaded(); }));
}

TEST_F(ICDAgentCrypto, ASecondAgentFreedLeavesTheFirstOnesEnvironmentAndSink) {
    AgentRecorder rec;
    auto console =
        std::make_unique<TICDAgent>(nullptr, true, false, rec.EventSink(), rec.DebugSink(), rec.ErrorSink());
    TCryptoEnvironment* environment = console->CryptoEnvironment();
    ASSERT_TRUE(environment->LibraryLoaded());
    {
        ScopedLoadDelay delay(0);
        // This agent has no sinks. Neither its creation nor its end may replace the debug sink
        // that the first agent gave to the environment.
        TICDAgent test(nullptr, true, false);
        EXPECT_EQ(test.CryptoEnvironment(), environment);
    }
    EXPECT_EQ(G_CryptoEnvironment, environment);
    EXPECT_TRUE(environment->LibraryLoaded());
    // Cleared so that the line looked for below can only come from the call that follows, after
    // the second agent has gone.
    rec.DebugLines.clear();
    QString random;
    EXPECT_EQ(environment->GenerateRandomBytes(16, random), CRYPTO_SUCCESS);
    // 16 random bytes come back as hex text, two digits each.
    EXPECT_EQ(random.size(), 32);
    EXPECT_TRUE(rec.DebugLines.contains("CryptoAPI.generateRandomBytes() = CRYPTO_SUCCESS"))
        << rec.DebugLines.join('\n').toStdString();
    // With the last agent gone the environment is freed and the global pointer is null again,
    // ready for the next agent to create a new one.
    console.reset();
    EXPECT_EQ(G_CryptoEnvironment, nullptr);
}

} // namespace
