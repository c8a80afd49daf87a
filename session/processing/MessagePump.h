#pragma once
// Lets the main thread's pending events run now and then while a long holder is applied there, so that
// the screen does not freeze; off the main thread it does nothing. Every tenth of a second at most: each
// turn of the pump may wait a few milliseconds for an event.

#include "platform/Messages.h"

#include <QElapsedTimer>

#include <cstdint>

class TMessagePump {
public:
    void Tick() {
        // The clock is read every so many records only: a record takes microseconds.
        if (++FTicks % kTicksPerLook != 0 || !platform::IsMainThread()) return;
        if (!FSince.isValid()) {
            FSince.start();
            return;
        }
        if (FSince.elapsed() < kIntervalMs) return;
        bool turned = false;
        platform::pumpUntil(
            [&turned] {
                const bool done = turned;
                turned = true;
                return done;
            },
            kIntervalMs);
        FSince.restart();
    }

private:
    static constexpr int64_t kIntervalMs = 100;
    static constexpr uint32_t kTicksPerLook = 64;
    uint32_t FTicks = 0;
    QElapsedTimer FSince;
};
