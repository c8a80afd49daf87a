// The idle time-out with a fake input monitor and a hand-moved clock: which tick interval is chosen, when a
// tick tells the server of activity, and time-out changes. Ticks are driven by calling ProcessIdleTimeOut.

#include "CtTestSupport.h"

#include "ct_client/ICDAgent.h"
#include "platform/Clock.h"
#include "platform/IdleMonitor.h"

#include <gtest/gtest.h>

using namespace cttest;

namespace {

// An agent whose activity records are counted instead of sent, and whose login state the test sets.
class CountingAgent : public TICDAgent {
public:
    explicit CountingAgent(TDebugEvent debug) : TICDAgent(nullptr, false, false, {}, std::move(debug), {}) {}
    int32_t SendActivityRequest(int32_t& invokeId) override {
        ++Sent;
        invokeId = 0x70000000 + Sent;
        return SendResult;
    }
    void SetLoggedIn(bool value) { FLoggedIn = value; }
    int Sent = 0;
    int32_t SendResult = ICDRC_SUCCESS;
};

class IdleTimeout : public ::testing::Test {
protected:
    IdleTimeout() : Clock(100000000), Agent(Rec.DebugSink()) {
        platform::SetClock(&Clock);
        platform::SetIdleMonitor(&Monitor);
        Agent.SetLoggedIn(true);
    }
    ~IdleTimeout() override {
        platform::SetIdleMonitor(nullptr);
        platform::SetClock(nullptr);
    }
    // Input happened ago milliseconds before now.
    void InputAgo(uint64_t ago) { Monitor.LastInput = Clock.TickCount64() - ago; }

    AgentRecorder Rec;
    platform::TManualClock Clock;
    platform::TFakeIdleMonitor Monitor;
    CountingAgent Agent;
};

TEST_F(IdleTimeout, TickIntervalIsTheWantedOneOnlyWhenShorterThanTheTimeOut) {
    struct Case {
        int32_t Minutes;
        int32_t Wanted;
        int Interval;
    };
    const Case cases[] = {
        {5, 60000, 60000},     {5, 0, 30000}, {1, 60000, 30000}, // not shorter than the time-out
        {1, 120000, 30000},    // a longer tick would come after the server had ended the login
        {40000, 60000, 60000}, // 2.4e9 ms: too long for 32 bits, still longer than the tick
        {5, -1, 30000},
    };
    for (const Case& c : cases) {
        Agent.InitializeIdleTimeOutTimer(false);
        Agent.ResetIdleTimeOutVal(0);
        Agent.SetIdleTimeoutTimerInterval(c.Wanted);
        Agent.ResetIdleTimeOutVal(c.Minutes);
        EXPECT_TRUE(Agent.IdleTimerActive()) << c.Minutes << " " << c.Wanted;
        EXPECT_EQ(Agent.IdleTimerInterval(), c.Interval) << c.Minutes << " " << c.Wanted;
    }
    EXPECT_TRUE(Rec.DebugLines.contains("InitializeIdleTimeOutTimer, Idle_TimeOut:5,IsLoggedIn:-1"));
}

TEST_F(IdleTimeout, EachTickWithInputDuringTheIntervalSendsOneActivity) {
    Agent.SetIdleTimeoutTimerInterval(60000);
    Agent.ResetIdleTimeOutVal(5);
    ASSERT_EQ(Agent.IdleTimerInterval(), 60000);
    const std::pair<uint64_t, bool> ticks[] = {
        {59000, true}, {60000, true}, {60001, false}, {0, true}, {3600000, false}};
    int expected = 0;
    for (const auto& [ago, sends] : ticks) {
        Clock.Advance(60000);
        InputAgo(ago);
        Agent.ProcessIdleTimeOut();
        expected += sends ? 1 : 0;
        EXPECT_EQ(Agent.Sent, expected) << ago;
    }
    EXPECT_TRUE(Rec.DebugLines.contains("ProcessIdleTimeOut, IntervalMS:60000,MSecDif:59000"));
    EXPECT_TRUE(Rec.DebugLines.contains("ProcessIdleTimeOut(sent),InvokeId:1879048193"));
}

TEST_F(IdleTimeout, InputOlderThanTheThirtyTwoBitTickCounterIsNotRecent) {
    Agent.ResetIdleTimeOutVal(5);
    Clock.SetTick((uint64_t(1) << 32) + 1000000);
    Monitor.LastInput = 1000000 - 10; // 2^32 + 10 ms ago: 10 ms in 32-bit ticks
    Agent.ProcessIdleTimeOut();
    EXPECT_EQ(Agent.Sent, 0);
    EXPECT_TRUE(Rec.DebugLines.contains("ProcessIdleTimeOut, MSecDif:4294967306"));
    Monitor.LastInput = Clock.TickCount64() - 10;
    Agent.ProcessIdleTimeOut();
    EXPECT_EQ(Agent.Sent, 1);
}

TEST_F(IdleTimeout, NothingIsSentWithoutInputInfoOrLogin) {
    Agent.ResetIdleTimeOutVal(5);
    InputAgo(0);
    Monitor.Fails = true;
    Agent.ProcessIdleTimeOut();
    EXPECT_EQ(Agent.Sent, 0);
    Monitor.Fails = false;
    Agent.SetLoggedIn(false);
    Agent.ProcessIdleTimeOut();
    EXPECT_EQ(Agent.Sent, 0);
}

TEST_F(IdleTimeout, ResetRequestSendsWhateverTheInputAndIsClearedOnceSent) {
    Agent.ResetIdleTimeOutVal(5);
    InputAgo(3600000);
    Agent.SetIsIdleTimeoutReset(true);
    Agent.SendResult = ICDRC_FAILURE;
    Agent.ProcessIdleTimeOut(); // not sent: asked again at the next tick
    Agent.SendResult = ICDRC_SUCCESS;
    Agent.ProcessIdleTimeOut();
    EXPECT_EQ(Agent.Sent, 2);
    EXPECT_TRUE(Rec.DebugLines.contains("ProcessIdleTimeOut(ResetReq.Sent),InvokeId:1879048194"));
    Agent.ProcessIdleTimeOut(); // cleared: no input, nothing sent
    EXPECT_EQ(Agent.Sent, 2);
}

TEST_F(IdleTimeout, TimeOutChangesAndLogout) {
    Agent.ResetIdleTimeOutVal(5);
    ASSERT_TRUE(Agent.IdleTimerActive());

    // The same value is ignored; a running timer keeps its interval when the value changes.
    Rec.DebugLines.clear();
    Agent.ResetIdleTimeOutVal(5);
    EXPECT_TRUE(Rec.DebugLines.contains("ResetIdleTimeOutVal(Ignored)"));
    Agent.SetIdleTimeoutTimerInterval(45000);
    Agent.ResetIdleTimeOutVal(10);
    EXPECT_EQ(Agent.IdleTimerInterval(), 30000);
    EXPECT_TRUE(Rec.DebugLines.contains("InitializeIdleTimeOutTimer(Already Started)"));

    // A time-out of 0 stops the timer at once.
    Agent.ResetIdleTimeOutVal(0);
    EXPECT_FALSE(Agent.IdleTimerActive());
    EXPECT_TRUE(Rec.DebugLines.contains("InitializeIdleTimeOutTimer(Disable)"));

    // A logout stops it too.
    Agent.ResetIdleTimeOutVal(3);
    ASSERT_TRUE(Agent.IdleTimerActive());
    Agent.InitializeIdleTimeOutTimer(false);
    EXPECT_FALSE(Agent.IdleTimerActive());
    EXPECT_TRUE(Rec.DebugLines.contains("InitializeIdleTimeOutTimer, Idle_TimeOut:3,IsLoggedIn:0"));
}

TEST_F(IdleTimeout, TickWithoutATimeOutSendsNothing) {
    InputAgo(0);
    Agent.ProcessIdleTimeOut();
    EXPECT_EQ(Agent.Sent, 0);
    EXPECT_TRUE(Rec.DebugLines.contains("ProcessIdleTimeOut(Disable)"));
    EXPECT_FALSE(Agent.IdleTimerActive());
}

} // namespace
