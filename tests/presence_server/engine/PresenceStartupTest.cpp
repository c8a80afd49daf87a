// The presence start after login and its end at logout: when the status update thread is made, that a
// start asked for on another thread happens on the main thread, and that logout ends the thread (which
// frees the drivers) before the presence server goes.

#include "presence_server/engine/PresenceStartup.h"
#include "platform/Messages.h"
#include "presence_server/engine/PresenceLinkService.h"
#include "session/base/links/CTILink.h"
#include "tests/presence_server/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using enginetest::FakeEngineHost;
using enginetest::FakeStatusUpdateHost;

class StubCTILink final : public ICTILink {
public:
    bool CTIAllowMonitorResources(const QString&, int32_t) override { return false; }
    bool CTIAllowMonitorDevices(const QString&, int32_t) override { return false; }
    bool CTIServerExists() override { return Exists; }
    bool CTIServerConnected() override { return false; }
    int32_t CTIKeepAliveRequest(int32_t&) override { return 1; }
    void CTIRequestDriverDetails() override {}
    void CTITimeChangeDetected(int32_t) override {}
    void CTIRefreshCFwdDevices() override {}
    uint32_t CTIPickupPending() override { return 0; }
    int32_t CTIGroupPickupCall(const QString&, const QString&, const QString&, int32_t,
                               const QString&) override {
        return 0;
    }
    bool Exists = false;
};

class PresenceStartupTest : public ::testing::Test {
protected:
    PresenceStartupTest() {
        // No passes: the thread only runs its queue.
        Host.Connected = false;
    }

    // Outlives the drivers that name it.
    TRRGDetails Group;
    FakeEngineHost EngineHost;
    TPresenceEngine Engine{EngineHost};
    FakeStatusUpdateHost Host;
    StubCTILink CTI;
    TScopedService<ICTILink> CTIScope{&CTI};
    TPresenceLinkService Link{Engine};
    TPresenceStartup Startup{Engine, Host, Link};
};

TEST_F(PresenceStartupTest, TheThreadIsMadeWhenTheLampsOrPresenceWantIt) {
    const struct {
        bool cti, blf, presenceAvailable, made;
    } cases[] = {
        {false, true, false, false},
        // A CTI link whose lamps are off does not need the thread while presence is off.
        {true, false, false, false},
        {true, true, false, true},
        {false, false, true, true},
        {true, false, true, true},
    };
    int index = 0;
    for (const auto& c : cases) {
        CTI.Exists = c.cti;
        Host.BLF = c.blf;
        EngineHost.PresenceOn = c.presenceAvailable;
        Startup.InitialisePresence();
        EXPECT_EQ(Startup.Thread() != nullptr, c.made) << index;
        Startup.Stop();
        ++index;
    }
}

TEST_F(PresenceStartupTest, TheSessionsStartMakesOneThreadThatTakesTheClockChanges) {
    CTI.Exists = true;
    Link.InitialisePresence();
    TStatusUpdateThread* thread = Startup.Thread();
    ASSERT_NE(thread, nullptr);
    Link.InitialisePresence();
    EXPECT_EQ(Startup.Thread(), thread);
    Link.StatusUpdateTimeChange(30);
    EXPECT_EQ(thread->Events().Count(), 1);
}

TEST_F(PresenceStartupTest, AStartAskedForOnAnotherThreadHappensOnTheMainThread) {
    Engine.AddDriver(dtXMPPonSite, "X1", &Group);
    Engine.ServerAddress().Host = QStringLiteral("127.0.0.1");
    Engine.ServerAddress().Port = 1;
    // The runtime event thread asks once the resource groups are processed.
    TScopedService<IPreferencePresence> scope(&Startup);
    std::thread runtime([] { GP_Service<IPreferencePresence>().UpdateGlobalPresenceStatus(); });
    runtime.join();
    ASSERT_TRUE(platform::pumpUntil([&] { return Startup.Thread() != nullptr && Engine.Server(); }, 20000));
    // Made where the presence server's socket and the thread's owner live.
    EXPECT_EQ(Startup.Thread()->thread(), QThread::currentThread());
}

TEST_F(PresenceStartupTest, LogoutEndsTheThreadBeforeTheServerGoesAndStopsTheClockChanges) {
    Engine.AddDriver(dtXMPPonSite, "X1", &Group);
    Engine.ServerAddress().Host = QStringLiteral("127.0.0.1");
    Engine.ServerAddress().Port = 1;
    Startup.UpdateGlobalPresenceStatus();
    ASSERT_NE(Startup.Thread(), nullptr);
    ASSERT_NE(Engine.Server(), nullptr);
    Startup.Stop();
    EXPECT_EQ(Startup.Thread(), nullptr);
    EXPECT_EQ(Engine.Server(), nullptr);
    // On its way out the thread freed the drivers.
    std::lock_guard guard(Engine.DriversLock());
    EXPECT_TRUE(Engine.Drivers(dtXMPPonSite).empty());
    EXPECT_EQ(Engine.StatusUpdateQueue(), nullptr);
}

} // namespace
