/*
 * Checks a time-ordered event list against hand-picked times, so no test here waits for a clock.
 * AddEvent takes ownership of an item and returns a raw pointer, which later serves as the handle
 * for RemoveEvent; PopDueEvent hands ownership back, at most one item per call, once the time
 * passed in has reached the item's run time. Most list tests read the final order through Drain,
 * which leaves the list empty. The remaining tests cover the helpers around the list: limiting
 * delays, naming kinds and turning an instant into local wall time, with QDateTime as the
 * yardstick for the last.
 */
#include "RuntimeTestSupport.h"

#include "session/threads/RuntimeEventList.h"

#include <QRandomGenerator>

#include <ctime>
#include <map>
#include <optional>
#include <vector>

namespace sessiontest {
namespace {

// The run time is set while the item is still outside a list, because SetRunAt refuses a queued
// item. Param serves as the label by which tests recognise an item after it is popped.
std::unique_ptr<TRuntimeEventItem> Item(int64_t runAt, int32_t param) {
    auto item = std::make_unique<TRuntimeEventItem>(retCheckIPStatus, 0);
    item->SetRunAt(runAt);
    item->Param = param;
    return item;
}

// The params of the items in the order they pop, all due.
std::vector<int32_t> Drain(TRuntimeEventList& list) {
    std::vector<int32_t> order;
    // The largest 64-bit time makes even the latest item due, so a null result can only mean the
    // list is empty.
    while (auto item = list.PopDueEvent(std::numeric_limits<int64_t>::max()))
        order.push_back(item->Param);
    return order;
}

TEST(RuntimeEventListTest, RunsInRunAtOrderAndQueueOrderOnEqualTimes) {
    TRuntimeEventList list;
    for (int32_t i = 0; i < 10; ++i)
        list.AddEvent(Item(5000, i));
    list.AddEvent(Item(9000, 100));
    list.AddEvent(Item(1000, 200));
    // Queued last, yet it must come out before the item at 9000: run time decides first, and
    // arrival order only breaks ties.
    list.AddEvent(Item(5000, 10)); // equal to ten queued items: after all ten
    std::vector<int32_t> expected{200, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 100};
    EXPECT_EQ(Drain(list), expected);
}

TEST(RuntimeEventListTest, NothingIsTakenBeforeItsTime) {
    TRuntimeEventList list;
    list.AddEvent(Item(2001, 1));
    // An item is due when its run time is at or below the given time, so 2000 is one millisecond
    // short of 2001 and the refused pop leaves the item queued.
    EXPECT_EQ(list.PopDueEvent(2000), nullptr);
    EXPECT_EQ(list.Count(), 1);
    auto item = list.PopDueEvent(2001);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Param, 1);
    EXPECT_FALSE(item->Queued());
    EXPECT_EQ(list.PopDueEvent(std::numeric_limits<int64_t>::max()), nullptr);
}

TEST(RuntimeEventListTest, RemoveTakesOnlyItsOwnQueuedItem) {
    TRuntimeEventList list, other;
    TRuntimeEventItem* first = list.AddEvent(Item(100, 1));
    TRuntimeEventItem* middle = list.AddEvent(Item(200, 2));
    list.AddEvent(Item(300, 3));
    TRuntimeEventItem* foreign = other.AddEvent(Item(150, 9));

    // RemoveEvent takes the pointer by reference and nulls it on success. The copy keeps foreign
    // intact for comparison and shows that a refused removal leaves the caller's variable alone.
    TRuntimeEventItem* variable = foreign;
    EXPECT_FALSE(list.RemoveEvent(variable));
    EXPECT_EQ(variable, foreign);
    TRuntimeEventItem* none = nullptr;
    EXPECT_FALSE(list.RemoveEvent(none));

    EXPECT_TRUE(list.RemoveEvent(middle));
    EXPECT_EQ(middle, nullptr);
    // The pointer is null by now, so this checks that Contains accepts null and answers false.
    EXPECT_FALSE(list.Contains(middle));
    EXPECT_TRUE(list.Contains(first));
    EXPECT_EQ(Drain(list), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(Drain(other), (std::vector<int32_t>{9}));

    // A queued item's run time stays as it was queued; a popped one may be rescheduled.
    auto item = Item(10, 4);
    TRuntimeEventItem* queued = list.AddEvent(std::move(item));
    // Order depends on the run time, so changing it in place would leave the item at the wrong
    // position; the call reports false instead.
    EXPECT_FALSE(queued->SetRunAt(5));
    EXPECT_EQ(list.AddEvent(nullptr), nullptr);
}

TEST(RuntimeEventListTest, ShiftMovesEveryRunTimeAndKeepsTheOrder) {
    TRuntimeEventList list;
    list.AddEvent(Item(0, 1)); // a clock change item
    list.AddEvent(Item(50'000, 2));
    list.AddEvent(Item(50'000, 3));
    list.AddEvent(Item(10'000, 4));
    std::vector<std::pair<int32_t, int64_t>> seen;
    // The callback sees each item after its shift, together with its earlier run time.
    list.ShiftRunTimes(7'200'000, [&](const TRuntimeEventItem& item, int64_t old) {
        EXPECT_EQ(item.RunAt(), old + 7'200'000);
        seen.emplace_back(item.Param, old);
    });
    EXPECT_EQ(seen.size(), 4u);
    std::vector<int64_t> times;
    for (const TRuntimeEventItem* item : list.ItemsInOrder())
        times.push_back(item->RunAt());
    EXPECT_EQ(times, (std::vector<int64_t>{7'200'000, 7'210'000, 7'250'000, 7'250'000}));
    // The earliest item moved from 0 to 7,200,000, so one millisecond before that nothing is due.
    EXPECT_EQ(list.PopDueEvent(7'199'999), nullptr);
    EXPECT_EQ(Drain(list), (std::vector<int32_t>{1, 4, 2, 3}));

    // Backwards too.
    list.AddEvent(Item(100'000, 5));
    list.AddEvent(Item(90'000, 6));
    // 90,000 becomes 60,000 and 100,000 becomes 70,000, so 59,999 is again one millisecond early.
    // The callback is optional.
    list.ShiftRunTimes(-30'000);
    EXPECT_EQ(list.PopDueEvent(59'999), nullptr);
    EXPECT_EQ(Drain(list), (std::vector<int32_t>{6, 5}));
}

// Adds, removals of random queued items and pops of what is due, against a plain ordered reference.
TEST(RuntimeEventListTest, MatchesAnOrderedReferenceUnderRandomWork) {
    // A fixed seed repeats the same sequence on each run, so a reported round number can be
    // reproduced.
    QRandomGenerator random(20260105);
    TRuntimeEventList list;
    // The second key part grows with each add, so the map sorts equal run times by arrival just as
    // the list must. It is also the item's Param, which lets a popped item be matched to its
    // entry. An entry is erased whenever its item leaves the list, so the stored pointers don't
    // outlive their items.
    std::map<std::pair<int64_t, int32_t>, TRuntimeEventItem*> reference; // (run at, queue order)
    int32_t next = 0;
    int64_t now = 0;
    for (int round = 0; round < 20000; ++round) {
        const int choice = random.bounded(10);
        // Of ten choices, five add, two remove and three pop. A removal drawn while the reference
        // is empty falls through to the pop, which then must return null.
        if (choice < 5) {
            const int64_t runAt = now + random.bounded(50); // many equal times
            TRuntimeEventItem* item = list.AddEvent(Item(runAt, next));
            reference.emplace(std::make_pair(runAt, next), item);
            ++next;
        } else if (choice < 7 && !reference.empty()) {
            auto it = std::next(reference.begin(), random.bounded(static_cast<int>(reference.size())));
            TRuntimeEventItem* item = it->second;
            ASSERT_TRUE(list.RemoveEvent(item));
            reference.erase(it);
        } else {
            // Time advances by 0 to 4 and only one item is popped per round, so overdue items can
            // pile up and several may be due at once.
            now += random.bounded(5);
            auto item = list.PopDueEvent(now);
            if (reference.empty() || reference.begin()->first.first > now) {
                ASSERT_EQ(item, nullptr) << "round " << round;
            } else {
                ASSERT_NE(item, nullptr) << "round " << round;
                ASSERT_EQ(item->Param, reference.begin()->first.second) << "round " << round;
                reference.erase(reference.begin());
            }
        }
        ASSERT_EQ(list.Count(), static_cast<int32_t>(reference.size()));
    }
    std::vector<int32_t> expected;
    for (const auto& entry : reference)
        expected.push_back(entry.first.second);
    EXPECT_EQ(Drain(list), expected);
}

TEST(RuntimeEventListTest, ClearingAndFreeingTheListFreesEveryItemsData) {
    // Declared outside the block because the list's destructor still counts into it when the block
    // ends.
    std::atomic<int> freed{0};
    {
        TRuntimeEventList list;
        for (int i = 0; i < 5; ++i) {
            auto item = Item(i, i);
            item->Data = std::make_unique<TCountedData>(freed);
            list.AddEvent(std::move(item));
        }
        auto clockChange = std::make_unique<TRuntimeEventItem>(retTimeChangeDetected, 0);
        clockChange->ClockChange = 7200; // carried as a number, nothing to free
        list.AddEvent(std::move(clockChange));
        list.ClearEvents();
        EXPECT_EQ(freed, 5);
        EXPECT_EQ(list.Count(), 0);
        // Queued after ClearEvents to show the list stays usable; its data is freed by the list's
        // destructor, which raises the count from five to six.
        auto item = Item(1, 1);
        item->Data = std::make_unique<TCountedData>(freed);
        list.AddEvent(std::move(item));
    }
    EXPECT_EQ(freed, 6);
}

TEST(RuntimeEventListTest, DelaysAreClampedToThirtyOneBits) {
    EXPECT_EQ(ClampDelayMS(-5), 0);
    EXPECT_EQ(ClampDelayMS(int64_t{1} << 40), 2147483647);
    EXPECT_EQ(SecondsToDelayMS(30), 30000);
    EXPECT_EQ(SecondsToDelayMS(3'000'000), 2147483647); // 3e9 ms does not wrap negative
    // Multiplying this by 1000 would overflow 64 bits, so the limit has to apply before the
    // conversion to milliseconds.
    EXPECT_EQ(SecondsToDelayMS(std::numeric_limits<int64_t>::max()), 2147483647);
    EXPECT_EQ(SecondsToDelayMS(-10), 0);
}

// The numeric cases pin ordinals to names, so inserting or reordering a kind fails here. A number
// without a kind gives its value in the text, as 63 does.
TEST(RuntimeEventListTest, KindNamesFollowTheOrdinals) {
    EXPECT_EQ(RuntimeEventTypeName(retCallDeviceSnapShot), "retCallDeviceSnapShot");
    EXPECT_EQ(RuntimeEventTypeName(retQueueSkills), "retQueueSkills");
    EXPECT_EQ(RuntimeEventTypeName(retCMATextScreen), "retCMATextScreen");
    EXPECT_EQ(RuntimeEventTypeName(39), "retTimeChangeDetected");
    EXPECT_EQ(RuntimeEventTypeName(54), "retDelayedUserPrefsUpdate");
    EXPECT_EQ(RuntimeEventTypeName(62), "retAutoLogout");
    EXPECT_EQ(RuntimeEventTypeName(63), "Unknown(63)");
}

// The local time the queue runs by, in zones with daylight saving (whole and half hours) and without, at
// instants a little over seven hours apart through two years (every switch and every time of day), as
// QDateTime reads the same instant.
TEST(RuntimeEventListTest, LocalTimeOfAnInstantIsQDateTimes) {
    for (const char* zone :
         {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kathmandu"}) {
        SCOPED_TRACE(zone);
        // Held in an optional so that TZ can be restored before the closing tzset call, which
        // makes the C library reread it.
        std::optional<testsupport::ScopedEnv> env;
        env.emplace();
        env->Set("TZ", zone);
        ::tzset();
        const int64_t from = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        const int64_t to = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        int mismatches = 0;
        // The step is 25,997,123 ms, which does not divide a day, so the time of day drifts from
        // sample to sample. Stopping after five mismatches keeps a wrong zone from reporting
        // thousands of failures.
        for (int64_t at = from; at < to && mismatches < 5; at += 7 * 3'600'000 + 13 * 60'000 + 17'123) {
            int64_t wall = 0;
            ASSERT_TRUE(LocalWallMsAt(at, wall));
            const int64_t expected = LocalWallMs(QDateTime::fromMSecsSinceEpoch(at, Qt::LocalTime));
            if (wall != expected) ++mismatches;
            EXPECT_EQ(wall, expected)
                << QDateTime::fromMSecsSinceEpoch(at, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
        }
        // The last millisecond before a switch and the first one after.
        for (int64_t at : {int64_t{1774745999999}, int64_t{1774746000000}, int64_t{1792889999999},
                           int64_t{1792890000000}}) {
            // For Europe/Berlin the wall time jumps forward by 3,600,001 ms across the first pair,
            // though the instants are 1 ms apart, and back by 3,599,999 ms across the second.
            int64_t wall = 0;
            ASSERT_TRUE(LocalWallMsAt(at, wall));
            EXPECT_EQ(wall, LocalWallMs(QDateTime::fromMSecsSinceEpoch(at, Qt::LocalTime)));
        }
        env.reset(); // the zone the process had
        ::tzset();
    }
}

// The process clock's local time lies between two readings of QDateTime around it, in the zone just set.
TEST(RuntimeEventListTest, LocalNowIsTheSystemClocksLocalTime) {
    for (const char* zone : {"Asia/Kathmandu", "America/New_York", "UTC"}) {
        SCOPED_TRACE(zone);
        // Destroyed at the end of each pass, which puts TZ back; the tzset after the loop then
        // applies the restored zone.
        testsupport::ScopedEnv env;
        env.Set("TZ", zone);
        ::tzset();
        const int64_t before = LocalWallMs(QDateTime::currentDateTime());
        const int64_t now = LocalNowMs();
        const int64_t after = LocalWallMs(QDateTime::currentDateTime());
        // Equality is allowed because the readings may fall within the same millisecond.
        EXPECT_LE(before, now);
        EXPECT_LE(now, after);
    }
    ::tzset();
}

} // namespace
} // namespace sessiontest
