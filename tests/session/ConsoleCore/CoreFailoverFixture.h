#pragma once
// The console core on a failover of the simulated CT server: publisher A and subscribers B and C, the
// core's own runtime events thread on a hand-driven clock, the reconnect question answered through the UI
// port. Shared by the core's failover tests and the calls feature's.

#include "ConsoleCoreTestSupport.h"

#include "ct_client/StateEventRecords.h"
#include "platform/Clock.h"
#include "session/connection/Failover.h"
#include "session/connection/ServerSupervision.h"
#include "session/core/ConsoleCoreFailover.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/threads/TimeThread.h"
#include "tools/ctsim/CtSimServer.h"

#include <QJsonArray>

namespace sessiontest {

inline constexpr uint64_t kFailoverWaitMs = 15000;
inline constexpr int32_t kKeepAliveMs = 30000;

class ConsoleCoreFailover : public ThreeServerTest {
protected:
    void SetUp() override {
        ThreeServerTest::SetUp();
        if (IsSkipped()) return;
        // The runtime events thread runs its keep-alives on this clock; waits below use the real one.
        platform::SetClock(&Clock);
        // The clock moves in steps the time thread would take for clock changes: its loop stays off.
        G_TimeThread = std::make_unique<TTimeThread>(false);
        Qelcfg->IPRetryDelayMilliseconds = kKeepAliveMs;
        Qelcfg->IPRetryFailCount = 3;
        QelStartupCfg->PromptToSwitchServers = true;
        // The boxes go to the port, as the message-box thread has the main window show them.
        GP_SetMsgBoxThreadStarter(
            [this](const QString& text, uint16_t option, int32_t kind, const QString& caption) {
                UI.AutoMsgBox(text, option, kind, caption);
            });
    }
    void TearDown() override {
        Core.reset();
        Server.reset();
        GP_ResetRuntimeEventHandlers();
        for (auto& count : G_KeepAliveFailCounts)
            count = 0;
        G_TimeThread.reset();
        platform::SetClock(nullptr);
        ThreeServerTest::TearDown();
    }

    bool WaitFor(const std::function<bool()>& done) override {
        return platform::pumpUntil(done, kFailoverWaitMs, &FRealClock);
    }

    // The core started as the main window starts it, logged in on the server named.
    void LogInOn(const QString& host) {
        StartCoreFor(host);
        ASSERT_FALSE(HasFatalFailure());
        // These sessions carry no configuration; the logon download's preference wait would run on the
        // hand-driven clock and never end.
        OverrideStartDownload([] {});
        BeforeInitialize();
        LogInTo(host);
        ASSERT_TRUE(GP_RuntimeEventsThread());
    }
    virtual void BeforeInitialize() {}
    // Moves the clock on by one keep-alive interval and wakes the runtime events thread to run what is due.
    void NextKeepAliveCheck() {
        Clock.Advance(kKeepAliveMs);
        GP_RuntimeEventsThread()->Wake();
    }
    QStringList ReconnectQuestions() const {
        return UI.CallsStartingWith("AutoMsgBox(")
            .filter(QStringLiteral(",%1,Re-connect to Publisher)").arg(kReconnectPublisherMsgBoxKind));
    }
    int Logins(const QString& listener) const {
        int count = 0;
        const QString port = QString::number(Server->Port(listener));
        for (const QString& line : SimLog)
            if (line.startsWith(port + " recv type=3 ")) ++count;
        return count;
    }

    platform::TManualClock Clock{1000000};

private:
    platform::TSystemClock FRealClock;
};

} // namespace sessiontest
