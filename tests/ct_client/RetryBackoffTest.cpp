// The spacing of a link's automatic reconnects on a hand-moved clock: the waits after losses, what resets
// them, the attempt kept until its time, and the once-a-second trace line.

#include "ct_client/RetryBackoff.h"
#include "platform/Clock.h"
#include "platform/Messages.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class RetryBackoff : public ::testing::Test {
protected:
    RetryBackoff() { platform::SetClock(&Clock); }
    ~RetryBackoff() override { platform::SetClock(nullptr); }

    // A link that comes up and is lost at once, n times.
    void Losses(int n) {
        for (int i = 0; i < n; ++i) {
            Backoff.LinkUp();
            Backoff.LinkDown();
        }
    }
    bool WaitReal(const std::function<bool()>& done) { return platform::pumpUntil(done, 20000, &FRealClock); }
    // Lets the event loop run a little while the hand-moved clock stands still.
    void PumpAWhile() {
        platform::pumpUntil([] { return false; }, 200, &FRealClock);
    }

    platform::TManualClock Clock{5000000};
    TRetryBackoff Backoff;

private:
    platform::TSystemClock FRealClock;
};

TEST_F(RetryBackoff, EachLossBeforeTheLinkWorkedDoublesTheWaitUpToThirtySeconds) {
    struct Case {
        int64_t First;
        std::vector<uint64_t> Waits; // after the 1st, 2nd, ... loss
    };
    const Case cases[] = {
        {1000, {1000, 2000, 4000, 8000, 16000, 30000, 30000}},
        {0, {1000, 2000, 4000, 8000, 16000, 30000, 30000}},
        {-5, {1000, 2000, 4000}},
        {3000, {3000, 6000, 12000, 24000, 30000}},
        {30000, {30000, 30000}},
        {120000, {30000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.First);
        TRetryBackoff backoff;
        backoff.SetFirstDelay(c.First);
        EXPECT_EQ(backoff.Wait(), 0u);
        std::vector<uint64_t> waits;
        for (size_t i = 0; i < c.Waits.size(); ++i) {
            backoff.LinkUp();
            backoff.LinkDown();
            waits.push_back(backoff.Wait());
        }
        EXPECT_EQ(waits, c.Waits);
        EXPECT_EQ(backoff.Losses(), uint32_t(c.Waits.size()));
    }
    // Many losses stay at the cap.
    TRetryBackoff many;
    for (int i = 0; i < 200; ++i) {
        many.LinkUp();
        many.LinkDown();
    }
    EXPECT_EQ(many.Wait(), 30000u);
}

TEST_F(RetryBackoff, TheWaitRunsFromTheLossOnTheProcessClock) {
    Losses(2); // 2 s from now
    EXPECT_EQ(Backoff.Wait(), 2000u);
    Clock.Advance(1500);
    EXPECT_EQ(Backoff.Wait(), 500u);
    Clock.Advance(500);
    EXPECT_EQ(Backoff.Wait(), 0u);
    Clock.Advance(10000);
    EXPECT_EQ(Backoff.Wait(), 0u);
}

TEST_F(RetryBackoff, OnlyALossBeforeTheLinkWorkedCounts) {
    // A link that never came up (a refused connection), a link the owner closed and a link lost after it
    // worked count nothing.
    Backoff.LinkDown();
    Backoff.LinkUp();
    Backoff.LinkClosed();
    Backoff.LinkDown();
    EXPECT_EQ(Backoff.Losses(), 0u);
    Backoff.LinkUp();
    Backoff.LinkWorking();
    Backoff.LinkDown();
    EXPECT_EQ(Backoff.Wait(), 0u);
    // A second loss notice of the same link counts once.
    Backoff.LinkUp();
    Backoff.LinkDown();
    Backoff.LinkDown();
    EXPECT_EQ(Backoff.Losses(), 1u);
    // The link working again starts over.
    Losses(3);
    ASSERT_EQ(Backoff.Wait(), 8000u);
    Backoff.LinkUp();
    Backoff.LinkWorking();
    EXPECT_EQ(Backoff.Losses(), 0u);
    EXPECT_EQ(Backoff.Wait(), 0u);
    Losses(1);
    EXPECT_EQ(Backoff.Wait(), 1000u);
}

TEST_F(RetryBackoff, AnAttemptThatMustWaitRunsOnceTheClockReachesItsTime) {
    int first = 0, second = 0;
    EXPECT_TRUE(Backoff.Attempt([&] { ++first; }));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(Backoff.PendingTick(), 0u);

    Losses(1);
    const uint64_t due = Clock.TickCount64() + 1000;
    EXPECT_FALSE(Backoff.Attempt([&] { ++first; }));
    // A later attempt replaces the one kept.
    EXPECT_FALSE(Backoff.Attempt([&] { ++second; }));
    EXPECT_EQ(Backoff.PendingTick(), due);
    Clock.Advance(999);
    // Only the clock lets it run: events are processed, the kept attempt stays.
    PumpAWhile();
    EXPECT_EQ(second, 0);
    Clock.Advance(1);
    ASSERT_TRUE(WaitReal([&] { return second == 1; }));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(Backoff.PendingTick(), 0u);

    // A cancelled attempt never runs.
    Losses(1);
    EXPECT_FALSE(Backoff.Attempt([&] { ++second; }));
    Backoff.Cancel();
    EXPECT_EQ(Backoff.PendingTick(), 0u);
    Clock.Advance(60000);
    PumpAWhile();
    EXPECT_EQ(second, 1);
}

TEST_F(RetryBackoff, TheTraceLineIsWrittenAtMostOnceASecondWithTheCountHeldBack) {
    uint32_t held = 99;
    EXPECT_TRUE(Backoff.TakeLogSlot(held));
    EXPECT_EQ(held, 0u);
    for (int i = 0; i < 5; ++i) {
        Clock.Advance(150);
        EXPECT_FALSE(Backoff.TakeLogSlot(held));
    }
    Clock.Advance(249); // 999 ms after the last line
    EXPECT_FALSE(Backoff.TakeLogSlot(held));
    Clock.Advance(1);
    EXPECT_TRUE(Backoff.TakeLogSlot(held));
    EXPECT_EQ(held, 6u);
    Clock.Advance(5000);
    EXPECT_TRUE(Backoff.TakeLogSlot(held));
    EXPECT_EQ(held, 0u);
}

} // namespace
