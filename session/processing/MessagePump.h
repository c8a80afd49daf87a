#pragma once
// Lets the main thread's pending events run now and then while a long holder is applied there, so that
// the screen does not freeze; off the main thread it does nothing. Every tenth of a second at most: each
// turn of the pump may wait a few milliseconds for an event.

#include "platform/Messages.h"

#include <QElapsedTimer>

#include <atomic>
#include <cstdint>

class TMessagePump {
public:
    // clears counts the emptyings of the lists the walk fills: an event run by the pump may log out and
    // empty them under the walk.
    explicit TMessagePump(const std::atomic<uint64_t>* clears = nullptr)
        : FClears(clears), FClearsAtStart(clears ? clears->load() : 0) {}

    // False once the lists were emptied since the walk began: every row, contact or phone it still holds
    // is gone, and the rest of its records belong to a session that has ended.
    bool Tick() {
        FTurned = false;
        // The clock is read every so many records only: a record takes microseconds.
        if (++FTicks % kTicksPerLook != 0 || !platform::IsMainThread()) return ListsKept();
        if (!FSince.isValid()) {
            FSince.start();
            return ListsKept();
        }
        if (FSince.elapsed() < IntervalMs) return ListsKept();
        bool turned = false;
        platform::pumpUntil(
            [&turned] {
                const bool done = turned;
                turned = true;
                return done;
            },
            kTurnWaitMs);
        FSince.restart();
        FTurned = true;
        return ListsKept();
    }
    // Whether the last Tick let events run: what the walk looked up before may have changed meanwhile.
    bool Turned() const { return FTurned; }

    // How long the walk runs between two turns of the pump (tests turn it at every look).
    static inline int64_t IntervalMs = 100;

private:
    bool ListsKept() const { return !FClears || FClears->load() == FClearsAtStart; }

    static constexpr uint32_t kTicksPerLook = 64;
    // The longest a turn waits for an event.
    static constexpr uint64_t kTurnWaitMs = 100;
    const std::atomic<uint64_t>* FClears;
    uint64_t FClearsAtStart;
    uint32_t FTicks = 0;
    bool FTurned = false;
    QElapsedTimer FSince;
};
