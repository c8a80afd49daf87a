// The download trackers that the runtime events thread counts down while other threads ask whether a kind
// is processed. Run in this program, whose ThreadSanitizer settings (TsanSuppressions.cpp) must leave Qt's
// read-write lock visible to the tool: the trackers' lock is one.

#include "ct_client/BatchProcessing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace sessiontest {
namespace {

// Each worker hands over a list and processes it, over and over, while the main thread reads: the count
// never leaves 0..workers and the kind is processed once the last list is done.
TEST(DownloadTrackerThreadsTest, ListsCountedOnSeveralThreadsStayInStepWithTheReaders) {
    constexpr int kWorkers = 4;
    constexpr int kRounds = 500;
    TDownloadProcessed tracker;
    tracker.SetCompleted(true);
    tracker.IncOutstanding(); // the main thread's own list, kept until the workers are done

    std::latch start(kWorkers + 1);
    std::atomic<int> running{kWorkers};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < kRounds; ++i) {
                tracker.IncOutstanding();
                tracker.DecOutstanding();
            }
            running.fetch_sub(1);
        });
    start.arrive_and_wait();
    int outOfRange = 0;
    int processedTooEarly = 0;
    while (running.load() > 0) {
        const int32_t outstanding = tracker.Outstanding();
        if (outstanding < 1 || outstanding > kWorkers + 1) ++outOfRange;
        if (tracker.IsProcessed()) ++processedTooEarly;
    }
    for (std::thread& worker : workers)
        worker.join();

    EXPECT_EQ(outOfRange, 0);
    EXPECT_EQ(processedTooEarly, 0);
    EXPECT_EQ(tracker.Outstanding(), 1);
    tracker.DecOutstanding();
    EXPECT_EQ(tracker.Outstanding(), 0);
    EXPECT_TRUE(tracker.IsProcessed());
}

} // namespace
} // namespace sessiontest
