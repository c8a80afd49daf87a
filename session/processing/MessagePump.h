#pragma once
// Lets the main thread's pending events run now and then while a long holder is applied there, so that
// the screen does not freeze; off the main thread it does nothing. Every tenth of a second at most: each
// turn of the pump may wait a few milliseconds for an event.

#include "platform/Messages.h"

#include <QElapsedTimer>

class TMessagePump {
public:
    void Tick() {
        if (!platform::IsMainThread()) return;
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
    QElapsedTimer FSince;
};
