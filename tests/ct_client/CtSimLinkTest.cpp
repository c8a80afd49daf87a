// The simulated server as a peer of the agent: several listeners serving one agent each at once, the
// checksum wrapper, scripted records and the faults a scenario can ask for.

#include "CtSimSupport.h"

using namespace cttest;

namespace {

// The fixture adds nothing to SimFixture; it gives the tests a type of their own, which the fault
// table below takes by reference.
class CtSimLink : public SimFixture {};

TEST_F(CtSimLink, TwoListenersServeAnAgentEachAtOnce) {
    // This replaces the whole listeners entry before StartServer reads the scenario. The two names
    // are the keys by which Port and LastSession find a listener later.
    Scenario["listeners"] =
        QJsonArray{QJsonObject{{"name", "publisher"}}, QJsonObject{{"name", "subscriber"}}};
    StartServer();
    const uint16_t publisher = Server->Port(QStringLiteral("publisher"));
    const uint16_t subscriber = Server->Port(QStringLiteral("subscriber"));
    ASSERT_NE(publisher, 0);
    ASSERT_NE(subscriber, 0);
    ASSERT_NE(publisher, subscriber);
    EXPECT_TRUE(SimLog.contains(QStringLiteral("listening publisher %1").arg(publisher)));
    EXPECT_TRUE(SimLog.contains(QStringLiteral("listening subscriber %1").arg(subscriber)));

    // The recorder is declared before the agent that reports to it, so it is destroyed after that
    // agent and the sinks do not outlive their target.
    AgentRecorder second;
    TICDAgent other(nullptr, true, false, second.EventSink(), second.DebugSink(), second.ErrorSink());
    MakeAgent();
    // Both handshakes run interleaved on the one event loop.
    ASSERT_EQ(Agent->ICDConnect(IPCT_ADDRESS, QStringLiteral("127.0.0.1"), publisher), 0);
    ASSERT_EQ(other.ICDConnect(IPCT_ADDRESS, QStringLiteral("127.0.0.1"), subscriber), 0);
    // Gives 0 until event 259 has come, then the reason of the first one. The wait therefore also
    // ends on a failed handshake, and the two comparisons after it show which side failed and why.
    auto outcome = [](const AgentRecorder& rec) {
        for (const AgentEvent& e : rec.Events)
            if (e.Event == 259) return e.ReasonCode;
        return 0;
    };
    ASSERT_TRUE(WaitFor([&] { return outcome(Rec) != 0 && outcome(second) != 0; }));
    EXPECT_EQ(outcome(Rec), ICDEC_HANDSHAKE_SUCCESS);
    EXPECT_EQ(outcome(second), ICDEC_HANDSHAKE_SUCCESS);
    ctsim::TCtSimSession* a = Server->LastSession(QStringLiteral("publisher"));
    ctsim::TCtSimSession* b = Server->LastSession(QStringLiteral("subscriber"));
    ASSERT_TRUE(a && b);
    // Different keys show that the interleaved handshakes kept separate state.
    EXPECT_NE(a->SessionKey, b->SessionKey);
    // Log lines start with the listener's port, so the two handshakes can be told apart. The ids
    // are 0x70000001 for the first request and 0x70000003 for a later reply; status is 0 on a
    // request and 1 on a reply.
    EXPECT_TRUE(
        SimLog.contains(QStringLiteral("%1 recv type=691 status=0 id=1879048193 size=76").arg(publisher)));
    EXPECT_TRUE(
        SimLog.contains(QStringLiteral("%1 send type=696 status=1 id=1879048195 size=1100").arg(subscriber)));
}

TEST_F(CtSimLink, ChecksumWrapperOnBothSides) {
    Scenario["checksum"] = true;
    StartServer();
    MakeAgent();
    Connect();
    EXPECT_EQ(Last(259)->ReasonCode, ICDEC_HANDSHAKE_SUCCESS);
    EXPECT_FALSE(Rec.ErrorLines.join(' ').contains("weIntegrityFailure"));
}

} // namespace

namespace {

// Each fault of a scenario, on the login request, and what the agent sees of it.
TEST_F(CtSimLink, EachFaultGivesItsEventOrErrorLine) {
    struct Case {
        const char* Fault;
        // Runs after the login was sent and does its own waiting, because each fault shows itself
        // through a different event or error line.
        std::function<bool(CtSimLink&)> Seen;
    };
    const Case cases[] = {
        {"refuse",
         [](CtSimLink& t) { return t.WaitEvent(3) && t.Last(3)->ReasonCode == ICDEC_ALREADYLOGGEDON; }},
        {"truncate",
         [](CtSimLink& t) { return cttest::WaitFor([&] { return t.Rec.CountErrors("\"CRE:\"") == 1; }); }},
        {"zeroSize",
         [](CtSimLink& t) { return cttest::WaitFor([&] { return t.Rec.CountErrors("\"CRE:\"") == 1; }); }},
        {"disconnect",
         [](CtSimLink& t) {
             // The recorder is new in each round, so the first event 1 belongs to this round's
             // connection and the second to its loss. Waiting for two keeps Last(1) from giving
             // the first.
             return cttest::WaitFor([&] { return t.Count(1) == 2; }) &&
                    t.Last(1)->ReasonCode == ICDCS_CONNECTIONLOST && !t.Agent->Connected();
         }},
        {"silence",
         [](CtSimLink& t) {
             // Nothing answers the login; a keep-alive after it is answered, so nothing was lost.
             int32_t id = 0;
             // The order of the terms matters: the counts of events 3 and 4 mean something only
             // once the keep-alive sent after the login has been answered.
             return t.Agent->KeepAliveRequest(id) == ICDRC_SUCCESS && t.WaitEvent(256) && t.Count(4) == 0 &&
                    t.Count(3) == 0 && t.Rec.ErrorLines.filter("\"CRE:\"").isEmpty();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fault);
        // Each round starts from a new scenario, so the fault of the previous round does not carry
        // over.
        Scenario = BasicScenario();
        Scenario["faults"] = QJsonArray{
            QJsonObject{{"on", 3}, {"fault", c.Fault}, {"reason", ICDEC_ALREADYLOGGEDON}, {"once", true}}};
        Rec = AgentRecorder();
        StartServer();
        MakeAgent();
        Connect();
        int32_t id = 0;
        // The call succeeds under each fault, since it reports the sending and not the server's
        // answer.
        ASSERT_EQ(Agent->ConsoleAgentLoginEx(id, "operator1", Secret("Secret-1"), "2001", "SEP001122334455",
                                             1, 1, nullptr, true),
                  ICDRC_SUCCESS);
        // An expectation and not an assertion, so a failed case still reaches the resets and the
        // remaining faults run.
        EXPECT_TRUE(c.Seen(*this)) << SimLog.join('\n').toStdString();
        EXPECT_FALSE(Agent->LoggedIn());
        Agent.reset();
        Server.reset();
    }
}

TEST_F(CtSimLink, ScriptedEventsOnConnectionAndAfterARecord) {
    // The first entry has no "after" and is sent on connection; the second waits for record type
    // 3, the login. Its list mixes a valid record with an unknown kind, to show that the bad one
    // is logged while the good one still arrives as event 7.
    Scenario["events"] = QJsonArray{
        QJsonObject{{"delayMs", 0}, {"send", QJsonObject{{"kind", "keepAlive"}, {"invokeId", 41}}}},
        QJsonObject{{"after", 3},
                    {"once", true},
                    {"send", QJsonArray{QJsonObject{{"kind", "agentStatus"}, {"statusCode", 2}},
                                        QJsonObject{{"kind", "nonsense"}}}}}};
    StartServer();
    LogIn();
    ASSERT_TRUE(WaitEvent(7));
    // The server's keep-alive on connection came back as the agent's reply.
    ASSERT_TRUE(WaitFor([&] {
        // The stored record starts at the header, without the length that precedes it on the wire.
        // The reply is a bare header of type 256 with status 1 and the server's own invoke id 41.
        const QByteArray reply = Session()->LastReceived(256);
        return reply == Bytes().Header(256, 1, 41).Data();
    }));
    EXPECT_TRUE(SimLog.join('\n').contains("event not sent: unknown record kind \"nonsense\""));
}

} // namespace
