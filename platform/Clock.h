#pragma once
// Stand-in for GetTickCount/GetTickCount64 and the local wall clock: one injectable clock for the
// whole process, so code that depends on time can be driven by tests without sleeping.

#include <QDateTime>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace platform {

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds on a monotonic 64-bit counter; never wraps, never goes back.
    virtual uint64_t TickCount64() const = 0;
    // Local wall-clock time; may jump when the system clock is set.
    virtual QDateTime LocalNow() const = 0;
};

// The real clocks: steady_clock for ticks, the system clock for the wall time.
class TSystemClock final : public IClock {
public:
    uint64_t TickCount64() const override;
    QDateTime LocalNow() const override;
};

// A clock that moves only when told to; safe to read from any thread.
class TManualClock final : public IClock {
public:
    explicit TManualClock(uint64_t startTick = 0,
                          QDateTime startLocal = QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    uint64_t TickCount64() const override { return FTick.load(); }
    QDateTime LocalNow() const override;

    // Moves both clocks forward by ms.
    void Advance(uint64_t ms);
    void SetTick(uint64_t tick) { FTick.store(tick); }
    // Sets the wall clock alone, as when the operator changes the system time.
    void SetLocalNow(const QDateTime& now);

private:
    std::atomic<uint64_t> FTick;
    mutable std::mutex FLock;
    QDateTime FLocal;
};

// The process's clock: the system clock unless a test installed another. The installed clock must
// outlive its use; SetClock(nullptr) restores the system clock.
IClock& Clock();
void SetClock(IClock* clock);

// Shorthand for Clock().TickCount64().
inline uint64_t GetTickCount64() {
    return Clock().TickCount64();
}

} // namespace platform
