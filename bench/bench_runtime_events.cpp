// The runtime event queue against a bare std::multimap, the two taking turns: 100,000 events with random
// run-at times (many equal) queued, then taken in due order. Both hold the same heap-allocated items, so
// the difference is the queue itself (its lock, its queue-order tie-break, its removal support).
// Prints both rates (median round) and their ratio; the queue should reach at least half the multimap's rate.
// Many short rounds on each processor in turn: with a million events a round spent most of its time waiting
// on memory that other processes share, and the ratio moved by a fifth from one run to the next.

#include "session/threads/RuntimeEventList.h"

#include "Turns.h"

#include <QRandomGenerator>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kItems = 100'000;
constexpr int kRounds = 200;

// Items per second of one run that queues and drains all of them; 0 when the order was wrong.
template <class Run> double Rate(Run&& run) {
    bool ordered = false;
    const double seconds = bench::CpuSeconds([&] { ordered = run(); });
    return ordered ? kItems / seconds : 0;
}

} // namespace

int main() {
    std::vector<int64_t> times(kItems);
    QRandomGenerator random(20260105);
    for (int64_t& t : times)
        t = 1'767'600'000'000 + random.bounded(kItems / 4); // about four events per millisecond

    // The items are made once and go back to their place after each run, so that both runs meet them at
    // the same addresses in every round, in the same random order of their times.
    std::vector<std::unique_ptr<TRuntimeEventItem>> items(kItems);
    for (int i = 0; i < kItems; ++i) {
        items[i] = std::make_unique<TRuntimeEventItem>(retCheckIPStatus, 0);
        items[i]->SetRunAt(times[i]);
        items[i]->Param = i;
    }

    const auto queue = [&] {
        return Rate([&] {
            TRuntimeEventList list;
            for (int i = 0; i < kItems; ++i)
                list.AddEvent(std::move(items[i]));
            bool ok = true;
            int64_t lastTime = 0;
            int32_t lastParam = -1;
            while (auto item = list.PopDueEvent(std::numeric_limits<int64_t>::max())) {
                ok = ok &&
                     (item->RunAt() > lastTime || (item->RunAt() == lastTime && item->Param > lastParam));
                lastTime = item->RunAt();
                lastParam = item->Param;
                items[size_t(item->Param)] = std::move(item);
            }
            return ok;
        });
    };
    const auto multimap = [&] {
        return Rate([&] {
            std::multimap<int64_t, std::unique_ptr<TRuntimeEventItem>> map;
            for (int i = 0; i < kItems; ++i)
                map.emplace(times[i], std::move(items[i]));
            bool ok = true;
            int64_t lastTime = 0;
            int32_t lastParam = -1;
            while (!map.empty()) {
                auto first = map.begin();
                std::unique_ptr<TRuntimeEventItem> item = std::move(first->second);
                map.erase(first);
                ok = ok &&
                     (item->RunAt() > lastTime || (item->RunAt() == lastTime && item->Param > lastParam));
                lastTime = item->RunAt();
                lastParam = item->Param;
                items[size_t(item->Param)] = std::move(item);
            }
            return ok;
        });
    };
    const bench::TComparison best = bench::Compare(kRounds, bench::plEachProcessor, queue, multimap);
    if (best.Ratio() <= 0) {
        std::printf("WRONG ORDER\n");
        return 1;
    }

    std::printf("TRuntimeEventList: %.0f items/s (queued and taken in due order)\n", best.Measured);
    std::printf("std::multimap:     %.0f items/s\n", best.Baseline);
    bench::PrintRatio("", best.Ratio(), 0.5);
    return bench::Meets(best.Ratio(), 0.5) ? 0 : 1;
}
