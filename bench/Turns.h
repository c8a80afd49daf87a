// Taking turns between a benchmark's measured run and its baseline. A busy moment of the machine (other
// builds, other tests) then falls on both alike, and comparing them round by round (Compare) keeps it out
// of their ratio, so that the ratio holds from one run of the program to the next. Rounds of a few
// milliseconds want hundreds; rounds of a second or more want a dozen or so, timed on the processor clock
// (CpuSeconds).

#pragma once

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <utility>
#include <vector>

namespace bench {

// The short mode (TESMARA_BENCH_SHORT set, as the test command runs every benchmark): two rounds, and no
// figure held against its target, so that a benchmark that no longer starts or loses its work fails the
// tests without the tests depending on the machine's speed.
inline bool Short() {
    static const bool inShort = std::getenv("TESMARA_BENCH_SHORT") != nullptr;
    return inShort;
}

// A workload's size: as given, or a twentieth of it (at least `least`) in the short mode.
inline int Scaled(int size, int least = 1) {
    return Short() ? std::max(least, size / 20) : size;
}

// A figure against its target: met, or not asked in the short mode.
inline bool Meets(double figure, double target) {
    return Short() || figure >= target;
}

// The seconds that one call of work takes on the steady clock.
template <class Work> double Seconds(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    std::forward<Work>(work)();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The seconds of one call of work on a processor-time clock of clock_gettime.
template <class Work> double ClockSeconds(clockid_t clock, Work&& work) {
    timespec start{};
    timespec end{};
    clock_gettime(clock, &start);
    std::forward<Work>(work)();
    clock_gettime(clock, &end);
    return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
}

// The processor seconds that the calling thread spends on one call of work, user and system. For work
// on one thread that never waits, whose rounds span many of the scheduler's time slices: no such round
// escapes the other processes' turns on the processor, so its wall time measures the machine's load,
// while its processor time is what its wall time would be on an idle machine.
template <class Work> double CpuSeconds(Work&& work) {
    return ClockSeconds(CLOCK_THREAD_CPUTIME_ID, std::forward<Work>(work));
}

// The processor seconds that the whole process spends on one call of work, user and system, on every
// thread. For work that one thread hands to another and waits for: the wall time of such a round counts
// every other process that ran meanwhile, on any processor either thread might have used, while the
// processor time of the process counts only what the work cost its threads.
template <class Work> double ProcessCpuSeconds(Work&& work) {
    return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID, std::forward<Work>(work));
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

// Runs each run `rounds` times, all of them in turn within each round, and returns the rate of every round
// of each run, in their order; empty when a round failed. The order turns round by one each round, so that
// no run always comes first, on a cold cache, or right after the same neighbour. On a tour each processor
// is visited about four times, for whole turns of the order.
inline std::vector<std::vector<double>> TakeTurnsByRound(int rounds, const std::vector<TRun>& runs,
                                                         TPlacement placement) {
    std::vector<std::vector<double>> rates(runs.size());
    if (Short()) rounds = std::min(rounds, 2);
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
            rates[run].push_back(rate);
        }
    }
    return rates;
}

// The best rate of each run over all its rounds, in their order; empty when a round failed.
inline std::vector<double> TakeTurns(int rounds, const std::vector<TRun>& runs, TPlacement placement) {
    std::vector<double> best;
    for (const std::vector<double>& rates : TakeTurnsByRound(rounds, runs, placement))
        best.push_back(*std::max_element(rates.begin(), rates.end()));
    return best;
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The measured run against its baseline: the median rate of each and the ratio of the two.
//
// The ratio is taken round by round, measured against the baseline of the same round, so that a busy
// moment of the machine falls on both sides of it. Which of the two runs first matters by itself: the
// second meets the heap, the caches and the processor as the first left them, and for the runtime event
// queue that alone moved the ratio of a round from 0.9 to 1.4. So the rounds are taken apart by which run
// came first, and the ratio is the geometric mean of the median ratio of either order. The best round of
// each side (the earlier way) let one lucky round of either decide, and three runs in a row differed by
// up to 0.2.
struct TComparison {
    double Measured = 0;
    double Baseline = 0;
    double PairedRatio = 0;
    double Ratio() const { return PairedRatio; }
};

inline TComparison Compare(int rounds, TPlacement placement, const TRun& measured, const TRun& baseline) {
    const std::vector<std::vector<double>> rates = TakeTurnsByRound(rounds, {measured, baseline}, placement);
    if (rates.empty()) return {};
    std::vector<double> measuredFirst;
    std::vector<double> baselineFirst;
    for (size_t round = 0; round < rates[0].size(); ++round)
        (round % 2 == 0 ? measuredFirst : baselineFirst).push_back(rates[0][round] / rates[1][round]);
    const double ratio = baselineFirst.empty() ? Median(measuredFirst)
                                               : std::sqrt(Median(measuredFirst) * Median(baselineFirst));
    return {Median(rates[0]), Median(rates[1]), ratio};
}

// The line that states a comparison's result: "ratio <label>: 0.83 (target >= 0.70)". The label may be
// empty when the program makes one comparison, the target 0 when the comparison has none.
inline void PrintRatio(const char* label, double ratio, double target = 0) {
    std::printf("ratio%s%s: %.2f", *label ? " " : "", label, ratio);
    if (target > 0) std::printf(" (target >= %.2f)", target);
    std::printf("\n");
}

} // namespace bench
