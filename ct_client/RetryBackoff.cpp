#include "ct_client/RetryBackoff.h"

#include "platform/Clock.h"

#include <algorithm>

namespace {

// How often a kept attempt looks at the clock: the process clock may be one that tests move by hand, so
// a timer for the whole wait could not follow it.
constexpr uint64_t PollMs = 100;

} // namespace

TRetryBackoff::TRetryBackoff() {
    FTimer.setSingleShot(true);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
}

TRetryBackoff::~TRetryBackoff() {
    FTimer.stop();
}

void TRetryBackoff::SetFirstDelay(int64_t ms) {
    FFirstDelay = ms <= 0 ? DefaultFirstDelayMs : std::min<uint64_t>(uint64_t(ms), MaxDelayMs);
}

void TRetryBackoff::LinkUp() {
    FUp = true;
}

void TRetryBackoff::LinkWorking() {
    FUp = false;
    FLosses = 0;
    FNotBefore = 0;
}

void TRetryBackoff::LinkDown() {
    if (!FUp) return;
    FUp = false;
    ++FLosses;
    uint64_t delay = FFirstDelay;
    for (uint32_t i = 1; i < FLosses && delay < MaxDelayMs; ++i)
        delay *= 2;
    FNotBefore = platform::GetTickCount64() + std::min(delay, MaxDelayMs);
}

void TRetryBackoff::LinkClosed() {
    FUp = false;
}

uint64_t TRetryBackoff::Wait() const {
    const uint64_t now = platform::GetTickCount64();
    return FNotBefore > now ? FNotBefore - now : 0;
}

bool TRetryBackoff::Attempt(std::function<void()> attempt) {
    if (Wait() == 0) {
        Cancel();
        if (attempt) attempt();
        return true;
    }
    FPending = std::move(attempt);
    Arm();
    return false;
}

void TRetryBackoff::Cancel() {
    FPending = nullptr;
    FTimer.stop();
}

void TRetryBackoff::Arm() {
    FTimer.start(int(std::clamp<uint64_t>(Wait(), 1, PollMs)));
}

void TRetryBackoff::Poll() {
    if (!FPending) return;
    if (Wait() > 0) {
        Arm();
        return;
    }
    // Taken first: the attempt may keep another one.
    std::function<void()> attempt = std::move(FPending);
    FPending = nullptr;
    attempt();
}

bool TRetryBackoff::TakeLogSlot(uint32_t& heldBack) {
    const uint64_t now = platform::GetTickCount64();
    if (FLogged && now - FLastLog < LogIntervalMs) {
        ++FHeldBack;
        return false;
    }
    heldBack = FHeldBack;
    FHeldBack = 0;
    FLogged = true;
    FLastLog = now;
    return true;
}
