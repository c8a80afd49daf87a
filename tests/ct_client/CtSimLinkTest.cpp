// The simulated server as a peer of the agent: several listeners serving one agent each at once, the
// checksum wrapper, scripted records and the faults a scenario can ask for.

#include "CtSimSupport.h"

using namespace cttest;

namespace {

class CtSimLink : public SimFixture {};

TEST_F(CtSimLink, TwoListenersServeAnAgentEachAtOnce) {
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

    AgentRecorder second;
    TICDAgent other(nullptr, true, false, second.EventSink(), second.DebugSink(), second.ErrorSink());
    MakeAgent();
    // Both handshakes run interleaved on the one event loop.
    ASSERT_EQ(Agent->ICDConnect(IPCT_ADDRESS, QStringLiteral("127.0.0.1"), publisher), 0);
    ASSERT_EQ(other.ICDConnect(IPCT_ADDRESS, QStringLiteral("127.0.0.1"), subscriber), 0);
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
    EXPECT_NE(a->SessionKey, b->SessionKey);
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
