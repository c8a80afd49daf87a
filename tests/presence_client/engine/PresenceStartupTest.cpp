// What the session's presence start-up asks of the engine's side: the answers it reads, the status update
// thread made once, the CTI server link made by the console that owns it, and logout ending the thread
// (which frees the drivers) before the presence server goes.

#include "presence_client/engine/PresenceStartup.h"
#include "platform/Messages.h"
#include "presence_client/engine/PresenceLinkService.h"
#include "session/links/CTILink.h"
#include "tests/presence_client/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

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

class CountingCTIMaker final : public IPresenceCTIMaker {
public:
    void CreateCTIServer() override { ++Made; }
    int Made = 0;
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
    CountingCTIMaker Maker;
    TPresenceStartup Startup{Engine, Host, Link, &Maker};
};

TEST_F(PresenceStartupTest, TheSessionsStartUpIsAnsweredFromTheEngineAndTheCTILink) {
    EXPECT_EQ(&GP_Service<IPresenceStartup>(), &Startup);
    const struct {
        const char* What;
        bool LoggedIn, PresenceOn, CTI;
        bool Available, CTICreated, XMPPAllowed;
    } cases[] = {
        {"logged in with presence on", true, true, false, true, false, true},
        {"a CTI link", true, true, true, true, true, true},
        {"presence off in the preferences", true, false, false, false, false, false},
        {"logged out", false, true, false, false, false, false},
    };
    for (const auto& c : cases) {
        EngineHost.LoggedIn = c.LoggedIn;
        EngineHost.PresenceOn = c.PresenceOn;
        CTI.Exists = c.CTI;
        EXPECT_EQ(Startup.IsPresenceAvailable(), c.Available) << c.What;
        EXPECT_EQ(Startup.CTIServerCreated(), c.CTICreated) << c.What;
        EXPECT_EQ(Startup.IsSourceAllowed(dtXMPPonSite), c.XMPPAllowed) << c.What;
        // The calendar is never reachable.
        EXPECT_FALSE(Startup.IsSourceAllowed(dtCalendar)) << c.What;
    }
    // Numbers outside the sources are neither allowed nor active.
    for (const int32_t type : {-1, kDriverTypeCount}) {
        EXPECT_FALSE(Startup.IsSourceAllowed(type)) << type;
        EXPECT_FALSE(Startup.IsDriverActive(type)) << type;
    }
    // A source without an active driver.
    Engine.AddDriver(dtXMPPonSite, "X1", &Group);
    EXPECT_FALSE(Startup.IsDriverActive(dtXMPPonSite));
}

TEST_F(PresenceStartupTest, TheCTILinkIsMadeByTheConsoleThatOwnsIt) {
    Startup.CreateCTIServer();
    EXPECT_EQ(Maker.Made, 1);
    // Without a maker nothing is made, and nothing fails.
    TPresenceStartup bare{Engine, Host, Link};
    bare.CreateCTIServer();
    EXPECT_EQ(Maker.Made, 1);
}

TEST_F(PresenceStartupTest, OneThreadIsMadeAndTakesTheClockChanges) {
    EXPECT_FALSE(Startup.StatusUpdateThreadExists());
    Startup.DisablePresence(); // nothing to switch off yet
    // The thread stays in its start-up delay (its end wakes it), so the clock change waits in its queue.
    Host.StartupDelay = 600000;
    Startup.CreateStatusUpdateThread();
    TStatusUpdateThread* thread = Startup.Thread();
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(Startup.StatusUpdateThreadExists());
    Startup.CreateStatusUpdateThread();
    EXPECT_EQ(Startup.Thread(), thread);
    // Made where the presence server's socket and the thread's owner live.
    EXPECT_EQ(thread->thread(), QThread::currentThread());
    Link.StatusUpdateTimeChange(30);
    EXPECT_EQ(thread->Events().Count(), 1);
}

TEST_F(PresenceStartupTest, LogoutEndsTheThreadBeforeTheServerGoesAndStopsTheClockChanges) {
    Engine.AddDriver(dtXMPPonSite, "X1", &Group);
    Engine.ServerAddress().Host = QStringLiteral("127.0.0.1");
    Engine.ServerAddress().Port = 1;
    // The session's start: the thread, then the engine.
    Startup.CreateStatusUpdateThread();
    Link.InitialisePresence();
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
