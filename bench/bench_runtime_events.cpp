// The runtime event queue against a bare std::multimap in the same run: 1,000,000 events with random
// run-at times (many equal) queued, then taken in due order. Both hold the same heap-allocated items, so
// the difference is the queue itself (its lock, its queue-order tie-break, its removal support).
// Prints both rates and their ratio; the queue should reach at least half the multimap's rate.

#include "session/RuntimeEventList.h"

#include <QRandomGenerator>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kItems = 1'000'000;
constexpr int kRounds = 3;

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of kRounds: items per second for queueing and draining all of them; false when the order was
// wrong.
template <class Run> double Rate(Run run, bool& ordered) {
    double best = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        ordered = run() && ordered;
        const double seconds = Seconds(start);
        best = std::max(best, kItems / seconds);
    }
    return best;
}

} // namespace

int main() {
    std::vector<int64_t> times(kItems);
    QRandomGenerator random(20260105);
    for (int64_t& t : times)
        t = 1'767'600'000'000 + random.bounded(kItems / 4); // about four events per millisecond

    bool queueOrdered = true;
    const double queueRate = Rate(
        [&] {
            TRuntimeEventList list;
            for (int i = 0; i < kItems; ++i) {
                auto item = std::make_unique<TRuntimeEventItem>(retCheckIPStatus, 0);
                item->SetRunAt(times[i]);
                item->Param = i;
                list.AddEvent(std::move(item));
            }
            bool ok = true;
            int64_t lastTime = 0;
            int32_t lastParam = -1;
            while (auto item = list.PopDueEvent(std::numeric_limits<int64_t>::max())) {
                ok = ok &&
                     (item->RunAt() > lastTime || (item->RunAt() == lastTime && item->Param > lastParam));
                lastTime = item->RunAt();
                lastParam = item->Param;
            }
            return ok;
        },
        queueOrdered);

    bool mapOrdered = true;
    const double mapRate = Rate(
        [&] {
            std::multimap<int64_t, std::unique_ptr<TRuntimeEventItem>> map;
            for (int i = 0; i < kItems; ++i) {
                auto item = std::make_unique<TRuntimeEventItem>(retCheckIPStatus, 0);
                item->SetRunAt(times[i]);
                item->Param = i;
                map.emplace(times[i], std::move(item));
            }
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
            }
            return ok;
        },
        mapOrdered);

    std::printf("TRuntimeEventList: %.0f items/s (queued and taken in due order)%s\n", queueRate,
                queueOrdered ? "" : " - WRONG ORDER");
    std::printf("std::multimap:     %.0f items/s%s\n", mapRate, mapOrdered ? "" : " - WRONG ORDER");
    const double ratio = queueRate / mapRate;
    std::printf("ratio: %.2f (target >= 0.5)\n", ratio);
    return queueOrdered && mapOrdered && ratio >= 0.5 ? 0 : 1;
}
