#pragma once
// The spacing of a server link's automatic reconnects. A server that takes every connection and drops it
// again (or fails every message's checksum) would otherwise be reconnected at once, thousands of times a
// minute. So each loss of a link that came up but never got to work (for the CT server link: no completed
// login) makes the next attempt wait: the first delay, then twice as long after each further such loss, up
// to 30 s. The link working again lets the next attempt go at once, so that a link lost after it worked (a
// normal failover) is retried without waiting, and a connection that is refused counts nothing (a pass over
// the servers ends by itself).
//
// Times are ticks of the process clock (platform::Clock), so tests move them by hand. An attempt that must
// wait is kept and run from the event loop of the owner's thread once the clock has reached its time; the
// owner is the one thread that uses the object.

#include <QTimer>

#include <cstdint>
#include <functional>

class TRetryBackoff {
public:
    static constexpr uint64_t DefaultFirstDelayMs = 1000;
    static constexpr uint64_t MaxDelayMs = 30000;
    // The attempt's trace line: at most one in this time.
    static constexpr uint64_t LogIntervalMs = 1000;

    TRetryBackoff();
    ~TRetryBackoff();
    TRetryBackoff(const TRetryBackoff&) = delete;
    TRetryBackoff& operator=(const TRetryBackoff&) = delete;

    // The wait after the first loss; 0 or less means DefaultFirstDelayMs, more than MaxDelayMs the cap.
    // Takes effect from the next loss.
    void SetFirstDelay(int64_t ms);

    // The link came up; it did its work; it was lost (the peer or the network ended it); the owner closed
    // it, which counts no loss.
    void LinkUp();
    void LinkWorking();
    void LinkDown();
    void LinkClosed();

    // Losses in a row of a link that came up and never worked.
    uint32_t Losses() const { return FLosses; }
    // Milliseconds from now before the next attempt may start; 0: it may start now.
    uint64_t Wait() const;

    // Runs the attempt now when it need not wait (true). Otherwise keeps it, in place of one kept before,
    // and runs it once the clock reaches its time (false).
    bool Attempt(std::function<void()> attempt);
    // Drops the kept attempt.
    void Cancel();
    // The tick the kept attempt runs at; 0 when none is kept.
    uint64_t PendingTick() const { return FPending ? FNotBefore : 0; }

    // Whether the attempt's trace line may be written now; when it may, heldBack says how many lines were
    // held back since the last one written.
    bool TakeLogSlot(uint32_t& heldBack);

private:
    void Arm();
    void Poll();

    uint64_t FFirstDelay = DefaultFirstDelayMs;
    uint32_t FLosses = 0;
    bool FUp = false;        // up and not yet working
    uint64_t FNotBefore = 0; // no attempt before this tick
    std::function<void()> FPending;
    QTimer FTimer;
    bool FLogged = false;
    uint64_t FLastLog = 0;
    uint32_t FHeldBack = 0;
};
