// Taking turns between a benchmark's measured run and its baseline. A busy moment of the machine (other
// builds, other tests) then falls on both alike, and keeping the best round of each leaves out the rounds
// that were slowed by it, so that the ratio of the two holds from one run of the program to the next.
// Rounds of a few milliseconds want hundreds, so that each run has some that no other process interrupted;
// rounds of a second or more want a dozen or so, timed on the processor clock (CpuSeconds).

#pragma once

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>
#include <vector>

namespace bench {

// The seconds that one call of work takes on the steady clock.
template <class Work> double Seconds(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    std::forward<Work>(work)();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The processor seconds that the calling thread spends on one call of work, user and system. For work
// on one thread that never waits, whose rounds span many of the scheduler's time slices: no such round
// escapes the other processes' turns on the processor, so its wall time measures the machine's load,
// while its processor time is what its wall time would be on an idle machine.
template <class Work> double CpuSeconds(Work&& work) {
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    std::forward<Work>(work)();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
}

// One run of a comparison: does one round of its work and returns its rate (work per second), or a value
// of 0 or less when the round failed.
using TRun = std::function<double()>;

// Keeps the calling thread on one processor at a time, moving it to the next allowed one on each Next(),
// and lets it run anywhere again at the end. The processors of a virtual machine are not alike (what
// else runs beside them differs), and a process left to the scheduler may stay on a slow one for a whole
// run: moving through all of them, each run meets the fast ones as often as the other runs.
class TProcessorTour {
public:
    TProcessorTour() {
        CPU_ZERO(&FAllowed);
        if (sched_getaffinity(0, sizeof FAllowed, &FAllowed) != 0) return;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &FAllowed)) FProcessors.push_back(cpu);
    }
    ~TProcessorTour() {
        if (FNext > 0) sched_setaffinity(0, sizeof FAllowed, &FAllowed);
    }
    TProcessorTour(const TProcessorTour&) = delete;
    TProcessorTour& operator=(const TProcessorTour&) = delete;

    size_t Count() const { return FProcessors.size(); }
    void Next() {
        if (FProcessors.empty()) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(FProcessors[FNext++ % FProcessors.size()], &one);
        sched_setaffinity(0, sizeof one, &one);
    }

private:
    cpu_set_t FAllowed;
    std::vector<int> FProcessors;
    size_t FNext = 0;
};

// Where the rounds run: wherever the scheduler puts them, or on each processor in turn (TProcessorTour).
// The tour suits rounds of a few milliseconds on one thread; it would hold longer rounds, or work that
// other threads and the kernel share, on a processor while others are free.
enum TPlacement : uint8_t { plScheduler, plEachProcessor };

// Runs each run `rounds` times, all of them in turn within each round, and returns the best rate of each
// in their order; empty when a round failed. The order turns round by one each round, so that no run
// always comes first, on a cold cache, or right after the same neighbour. On a tour each processor is
// visited about four times, for whole turns of the order.
inline std::vector<double> TakeTurns(int rounds, const std::vector<TRun>& runs, TPlacement placement) {
    std::vector<double> best(runs.size(), 0.0);
    TProcessorTour tour;
    const int cycle = int(runs.size());
    const int visits = 4 * int(std::max<size_t>(tour.Count(), 1));
    const int stay = cycle * std::max(1, rounds / (cycle * visits));
    for (int round = 0; round < rounds; ++round) {
        if (placement == plEachProcessor && round % stay == 0) tour.Next();
        for (size_t turn = 0; turn < runs.size(); ++turn) {
            const size_t run = (turn + size_t(round)) % runs.size();
            const double rate = runs[run]();
            if (!(rate > 0)) {
                std::fprintf(stderr, "round %d of run %zu failed\n", round + 1, run + 1);
                return {};
            }
            best[run] = std::max(best[run], rate);
        }
    }
    return best;
}

// The measured run against its baseline: the best rate of each and their ratio, 0 when a round failed.
struct TComparison {
    double Measured = 0;
    double Baseline = 0;
    double Ratio() const { return Baseline > 0 ? Measured / Baseline : 0; }
};

inline TComparison Compare(int rounds, TPlacement placement, const TRun& measured, const TRun& baseline) {
    const std::vector<double> best = TakeTurns(rounds, {measured, baseline}, placement);
    if (best.empty()) return {};
    return {best[0], best[1]};
}

// The line that states a comparison's result: "ratio <label>: 0.83 (target >= 0.70)". The label may be
// empty when the program makes one comparison, the target 0 when the comparison has none.
inline void PrintRatio(const char* label, double ratio, double target = 0) {
    std::printf("ratio%s%s: %.2f", *label ? " " : "", label, ratio);
    if (target > 0) std::printf(" (target >= %.2f)", target);
    std::printf("\n");
}

} // namespace bench
