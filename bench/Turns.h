// Taking turns between a benchmark's measured run and its baseline. A busy moment of the machine (other
// builds, other tests) then falls on both alike, and keeping the best round of each leaves out the rounds
// that were slowed by it, so that the ratio of the two holds from one run of the program to the next.
// Rounds of a few milliseconds want hundreds, so that each run has some that no other process interrupted;
// rounds of seconds want a dozen, so that each run has some in a quieter stretch.

#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// One run of a comparison: does one round of its work and returns its rate (work per second), or a value
// of 0 or less when the round failed.
using TRun = std::function<double()>;

// Runs each run `rounds` times, all of them in turn within each round, and returns the best rate of each
// in their order; empty when a round failed. The order turns round by one each round, so that no run
// always comes first, on a cold cache, or right after the same neighbour.
inline std::vector<double> TakeTurns(int rounds, const std::vector<TRun>& runs) {
    std::vector<double> best(runs.size(), 0.0);
    for (int round = 0; round < rounds; ++round) {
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

inline TComparison Compare(int rounds, const TRun& measured, const TRun& baseline) {
    const std::vector<double> best = TakeTurns(rounds, {measured, baseline});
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
