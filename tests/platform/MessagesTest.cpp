/*
 * Checks how messages reach a window and how waits behave. A posted message stays queued until the
 * test thread pumps, while a sent message or a synchronised call from a worker holds that worker
 * until the main thread has run it. The tests with such workers therefore pump with pumpUntil
 * first and join afterwards. The clock and idle monitor tests put a local object into a
 * process-wide slot and hand back nullptr before that object goes out of scope.
 */
#include "platform/Messages.h"
#include "platform/Clock.h"
#include "platform/IdleMonitor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace platform;

namespace {

TEST(PostMessage, RunsAfterThePosterReturnsInPostOrder) {
    TMessageWindow window("test");
    std::vector<uint32_t> seen;
    // Only 1025 has a handler, so 1029, 1027 and 2000 arrive here. Both paths write to the same
    // list, which makes it a record of the overall order.
    window.OnUnhandled = [&](const TMessage& m) { seen.push_back(m.Msg); };
    window.SetHandler(1025, [&](const TMessage& m) {
        seen.push_back(m.Msg);
        // A message posted from inside a handler runs after the ones already queued.
        PostMessage(&window, 2000);
    });
    // The numbers are deliberately not ascending: delivery sorted by message number would put 1025
    // first and fail the comparison below.
    for (uint32_t msg : {1029u, 1025u, 1027u}) {
        ASSERT_TRUE(PostMessage(&window, msg, msg + 1, -static_cast<intptr_t>(msg)));
    }
    EXPECT_TRUE(seen.empty());
    // Four, not three: the handler for 1025 adds 2000 while the queue is being emptied, so the
    // wait has to outlast the messages posted above.
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 4; }, 10000));
    EXPECT_EQ(seen, (std::vector<uint32_t>{1029, 1025, 1027, 2000}));
}

TEST(PostMessage, CarriesItsValuesAndFreesThePayloadOfAnUndeliveredMessage) {
    auto window = std::make_unique<TMessageWindow>();
    TMessage got;
    window->SetHandler(7, [&](const TMessage& m) { got = m; });
    auto payload = std::make_shared<int>(42);
    // A weak pointer shows when the last owner lets go of the payload without keeping it alive
    // itself.
    std::weak_ptr<int> watch = payload;
    PostMessage(window.get(), 7, 11, -12, payload);
    // With the test's own reference gone, the message alone keeps the payload alive until it is
    // handled.
    payload.reset();
    ASSERT_TRUE(pumpUntil([&] { return got.Msg == 7; }, 10000));
    EXPECT_EQ(got.WParam, 11u);
    EXPECT_EQ(got.LParam, -12);
    EXPECT_EQ(*std::static_pointer_cast<int>(got.Data), 42);
    // The handler stored a copy of the message, Data included. Clearing it drops the last
    // reference, so expiry also proves that the delivered message was freed.
    got = {};
    EXPECT_TRUE(watch.expired());

    auto second = std::make_shared<int>(1);
    watch = second;
    PostMessage(window.get(), 7, 0, 0, std::move(second));
    window.reset(); // the window goes before its message is delivered
    // One pass of the event loop is enough: the payload must be gone whether it went with the
    // window or during this pass.
    QCoreApplication::processEvents();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(PostMessage(nullptr, 7));
}

TEST(PostMessage, FromManyThreadsKeepsEachThreadsOrder) {
    TMessageWindow window;
    std::vector<std::pair<uintptr_t, intptr_t>> seen;
    // The handler runs while this thread pumps, so the vector needs no lock although four threads
    // post.
    window.SetHandler(1, [&](const TMessage& m) { seen.emplace_back(m.WParam, m.LParam); });
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                PostMessage(&window, 1, t, i);
        });
    }
    // Joining before pumping works here because posting does not wait for delivery; the 2000
    // messages simply queue up. With Synchronize the same order would block for good.
    for (auto& th : threads)
        th.join();
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == kThreads * kEach; }, 30000));
    // Holds the number expected next from each thread. Threads may interleave freely, so (0,0),
    // (2,0), (0,1) passes, while (0,1) ahead of (0,0) fails at once.
    std::vector<intptr_t> next(kThreads, 0);
    for (auto [t, i] : seen) {
        EXPECT_EQ(i, next[t]) << "thread " << t;
        next[t] = i + 1;
    }
}

TEST(Synchronize, RunsOnTheMainThreadWhileTheMainThreadPumps) {
    std::atomic<bool> done{false};
    QThread* ranOn = nullptr;
    int result = 0;
    std::thread worker([&] {
        Synchronize([&] {
            ranOn = QThread::currentThread();
            result = 5;
        });
        // Set last, so once the main thread sees it the synchronised call has finished.
        done = true;
    });
    // The main thread waits for the worker the way shutdown does: pumping, never a bare join.
    EXPECT_TRUE(pumpUntil([&] { return done.load(); }, 30000));
    worker.join();
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(result, 5);
}

TEST(Synchronize, RaisesTheExceptionInTheCallingThreadAndRunsAtOnceOnTheMainThread) {
    std::atomic<bool> done{false};
    std::string caught;
    std::thread worker([&] {
        try {
            // The step throws on the main thread, yet the catch below sits on the worker: the
            // exception has to be carried across.
            Synchronize([] { throw std::runtime_error("bad step"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        // Stands after the catch so that the main thread stops pumping whether or not the
        // exception arrived.
        done = true;
    });
    EXPECT_TRUE(pumpUntil([&] { return done.load(); }, 30000));
    worker.join();
    EXPECT_EQ(caught, "bad step");

    bool ran = false;
    // Nothing pumps between this call and the check, so a call that was merely queued would leave
    // ran false.
    Synchronize([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(SendMessage, FromAnotherThreadRunsOnTheWindowsThreadBeforeReturning) {
    TMessageWindow window;
    QThread* ranOn = nullptr;
    window.SetHandler(9, [&](const TMessage&) { ranOn = QThread::currentThread(); });
    std::atomic<bool> returned{false};
    bool sawResult = false;
    std::thread worker([&] {
        SendMessage(&window, 9);
        // Read straight after the send, on the worker. A check after the join could also pass for
        // a message that was only posted.
        sawResult = ranOn != nullptr;
        returned = true;
    });
    EXPECT_TRUE(pumpUntil([&] { return returned.load(); }, 30000));
    worker.join();
    EXPECT_TRUE(sawResult);
    EXPECT_EQ(ranOn, window.thread());
}

TEST(PumpUntil, EndsAtTheTimeOutOfAnInjectedClock) {
    // The start is 16 ms below 2^32, so the first step of 400 ms already crosses it and leaves 384
    // in the low 32 bits.
    TManualClock clock(0xFFFFFFF0ull); // just below the 32-bit wrap
    TMessageWindow window;
    int pumped = 0;
    // Each handled message moves the clock and posts its successor, so the loop has work
    // throughout and time passes only through handled messages.
    window.SetHandler(1, [&](const TMessage&) {
        ++pumped;
        clock.Advance(400);
        PostMessage(&window, 1);
    });
    PostMessage(&window, 1);
    EXPECT_FALSE(pumpUntil([] { return false; }, 2000, &clock));
    // Five steps of 400 ms reach the 2000 ms time-out; the wait did not end early at the wrap.
    EXPECT_GE(pumped, 5);
    // The upper bound allows one step past the time-out, 2400 ms, but not a wait that runs on.
    EXPECT_LE(pumped, 6);
    QCoreApplication::processEvents();
    // Every handled message has posted another, so the handler goes while the locals it captures
    // are still alive.
    window.RemoveHandler(1);
}

// An idle wait sleeps: without events it looks at its predicate a few times, not every few milliseconds
// (a loaded machine only wakes it less often). What another thread changes without an event is still
// seen, and an event handled ends the wait at once.
TEST(PumpUntil, AnIdleWaitSleepsAndStillSeesOtherThreadsAndEvents) {
    int asked = 0;
    EXPECT_FALSE(pumpUntil(
        [&] {
            ++asked;
            return false;
        },
        1000));
    // Thirty looks in 1000 ms mean one about every 33 ms, well apart from a loop that polls every
    // few milliseconds.
    EXPECT_LE(asked, 30) << "the idle wait woke up every few milliseconds";

    std::atomic<bool> set{false};
    std::atomic<int> looked{0};
    std::thread worker([&] {
        // The worker holds back until the predicate has been asked twice, so the flag changes in
        // the middle of the wait and not before it starts.
        while (looked.load() < 2)
            std::this_thread::yield();
        set = true;
    });
    EXPECT_TRUE(pumpUntil(
        [&] {
            ++looked;
            return set.load();
        },
        60000));
    worker.join();

    TMessageWindow window;
    bool handled = false;
    window.SetHandler(3, [&](const TMessage&) { handled = true; });
    // The timer fires from inside the pump, so the message is posted only after the wait has
    // begun.
    QTimer::singleShot(0, [&] { PostMessage(&window, 3); });
    asked = 0;
    EXPECT_TRUE(pumpUntil(
        [&] {
            ++asked;
            return handled;
        },
        60000));
    EXPECT_LE(asked, 5);
    window.RemoveHandler(3);
}

TEST(Clock, ManualClockMovesBothClocksAndCanBeInstalled) {
    TManualClock clock(100, QDateTime(QDate(2026, 3, 1), QTime(23, 59, 59)));
    // The ticks go from 100 to 1600, and 1.5 seconds after 23:59:59 the wall clock stands half a
    // second into the next day.
    clock.Advance(1500);
    EXPECT_EQ(clock.TickCount64(), 1600u);
    EXPECT_EQ(clock.LocalNow(), QDateTime(QDate(2026, 3, 2), QTime(0, 0, 0, 500)));
    clock.SetLocalNow(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    EXPECT_EQ(clock.TickCount64(), 1600u); // setting the wall clock leaves the ticks alone
    SetClock(&clock);
    EXPECT_EQ(GetTickCount64(), 1600u);
    SetClock(nullptr);
    // The slot refers to the installed object by address, so the local clock must be out of it
    // before this test returns.
    EXPECT_NE(&Clock(), static_cast<IClock*>(&clock));
}

TEST(IdleMonitor, ApplicationMonitorSeesKeyInputAndFakeCanFail) {
    TManualClock clock(1000);
    SetClock(&clock);
    TApplicationIdleMonitor monitor;
    uint64_t tick = 0;
    ASSERT_TRUE(monitor.LastInputTick(tick)); // installs the filter
    // With no input seen yet, the first call reports the current tick as the last input.
    EXPECT_EQ(tick, 1000u);
    clock.Advance(60000);
    QObject target;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    // The monitor knows nothing of this target. It sees the key because sendEvent passes an event
    // through the application's filters before the receiver gets it.
    QCoreApplication::sendEvent(&target, &key);
    ASSERT_TRUE(monitor.LastInputTick(tick));
    // 1000 at the start plus the 60000 advanced: the tick at which the key arrived.
    EXPECT_EQ(tick, 61000u);
    EXPECT_EQ(monitor.NowTick(), 61000u);
    SetClock(nullptr);

    TFakeIdleMonitor fake;
    fake.LastInput = 5;
    SetIdleMonitor(&fake);
    ASSERT_TRUE(IdleMonitor().LastInputTick(tick));
    EXPECT_EQ(tick, 5u);
    fake.Fails = true;
    EXPECT_FALSE(IdleMonitor().LastInputTick(tick));
    SetIdleMonitor(nullptr);
}

} // namespace
