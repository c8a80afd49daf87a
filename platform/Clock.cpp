/*
 * Clock() returns the clock installed with SetClock, or a function-local system clock built on
 * first need. SetClock stores only the pointer and takes no ownership. The manual clock keeps its
 * tick in an atomic and its local time under a mutex, so tick readers do not wait for the lock.
 */
#include "platform/Clock.h"

#include <chrono>

namespace platform {

uint64_t TSystemClock::TickCount64() const {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

QDateTime TSystemClock::LocalNow() const {
    return QDateTime::currentDateTime();
}

TManualClock::TManualClock(uint64_t startTick, QDateTime startLocal)
    : FTick(startTick), FLocal(std::move(startLocal)) {}

QDateTime TManualClock::LocalNow() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FLocal;
}

// Advance(1500) adds 1500 to the tick and 1.5 s to the local time. The tick is readable without
// the lock, so another thread may see it move first.
void TManualClock::Advance(uint64_t ms) {
    std::lock_guard<std::mutex> guard(FLock);
    FTick.fetch_add(ms);
    FLocal = FLocal.addMSecs(static_cast<qint64>(ms));
}

void TManualClock::SetLocalNow(const QDateTime& now) {
    std::lock_guard<std::mutex> guard(FLock);
    FLocal = now;
}

namespace {
TSystemClock& SystemClock() {
    static TSystemClock clock;
    return clock;
}
std::atomic<IClock*> GClock{nullptr};
} // namespace

IClock& Clock() {
    IClock* clock = GClock.load(std::memory_order_acquire);
    return clock ? *clock : SystemClock();
}

void SetClock(IClock* clock) {
    GClock.store(clock, std::memory_order_release);
}

} // namespace platform
