#pragma once
// The session's threads on a hand-driven clock: the process clock is a manual one started just below
// 2^32 ms (so every timer crosses the 32-bit tick wrap), the all-users settings carry their defaults, the
// console UI port records, and every global the threads touch is reset after each test.

#include "TestSupport.h"
#include "support/RecordingConsoleUI.h"

#include "core/Object.h"
#include "platform/Clock.h"
#include "session/messages/InvokeIDs.h"
#include "session/threads/AppTimer.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/threads/TimeThread.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace sessiontest {

constexpr uint64_t kTickBelowWrap = (uint64_t{1} << 32) - 1500;

// A data object that counts its destructions.
class TCountedData : public TObject {
public:
    explicit TCountedData(std::atomic<int>& freed) : FFreed(freed) {}
    ~TCountedData() override { ++FFreed; }

private:
    std::atomic<int>& FFreed;
};

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        TQelDefaultAppSettings::Initialise(2);
        platform::SetClock(&Clock);
        Qelcfg = std::make_unique<TQelXMLConfig>();
        G_InvokeIDs = std::make_unique<TInvokeIDs>();
        GP_ResetRuntimeEventHandlers();
    }
    void TearDown() override {
        GP_FreeRuntimeEventsThread();
        G_AppTimer.reset();
        G_TimeThread.reset();
        G_InvokeIDs.reset();
        G_DBUserPreferences.reset();
        QelStartupCfg.reset();
        Qelcfg.reset();
        GP_ResetRuntimeEventHandlers();
        G_TimeChangeOffsetSeconds = 0;
        platform::SetClock(nullptr);
    }

    // The manual clock's local time as a run-at value.
    int64_t Now() const { return LocalWallMs(Clock.LocalNow()); }
    uint64_t Tick() const { return Clock.TickCount64(); }

    platform::TManualClock Clock{kTickBelowWrap};
    RecordingConsoleUI UI;
};

} // namespace sessiontest
