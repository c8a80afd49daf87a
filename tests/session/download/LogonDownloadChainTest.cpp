// The edges of the logon download chain with an agent that records its requests: an unsent contact type
// request, the "DIRECT" download, a retried run with pending slots, the preference wait on a hand-driven
// clock, the presence statuses waiting for the contact source, and a run with an unsent request.

#include "DownloadTestSupport.h"
#include "support/FakeDownloadServices.h"

#include "ct_client/codes/ICDConfigKinds.h"
#include "platform/Clock.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace downloadtest;

namespace {

class LogonDownloadChain : public ::testing::Test {
protected:
    LogonDownloadChain() {
        Host.PreferencesLoadedFn = [this] { return PreferencesLoaded; };
        Host.PresenceAllowedAndEnabledFn = [] { return true; };
        Events.AddOfflineEventFn = [this](std::unique_ptr<TObject> data, TRuntimeEventType kind,
                                          int64_t delay) {
            Queued.push_back({kind, delay, std::move(data)});
        };
        Settings.RecordsPerRequest = 3;
    }
    TLogonDownload& Download() {
        if (!FDownload) FDownload = std::make_unique<TLogonDownload>(&Agent, &Host, &Events, Settings);
        return *FDownload;
    }
    bool Requested(int32_t kind) const {
        for (const QString& line : Agent.Requests)
            if (line.section(QLatin1Char(' '), 0, 0).toInt() == kind) return true;
        return false;
    }

    DownloadGlobals Globals;
    RecordingAgent Agent;
    sessiontest::FakeDownloadHost Host;
    sessiontest::FakeDownloadEvents Events;
    TLogonDownloadSettings Settings;
    bool PreferencesLoaded = true;
    std::vector<HandedOn> Queued;

private:
    std::unique_ptr<TLogonDownload> FDownload;
};

TEST_F(LogonDownloadChain, AnUnsentContactTypeRequestMarksTheSourceReadyAndStartsTheDownload) {
    Agent.FailingKeys << QStringLiteral("CONTACTDB");
    EXPECT_TRUE(Download().DownloadContactType());

    EXPECT_TRUE(G_ContactSourceReady);
    EXPECT_EQ(G_LogonDownloadCount, 1);
    EXPECT_EQ(Agent.Requests.first(), RequestLine(ICDCTR_ENVIRONMENTPROPERTY, "CONTACTDB", 1));
    EXPECT_TRUE(Agent.Requests.contains(RequestLine(ICDCTR_ROLE, "", 1)));
    // The source is ready, so the presence statuses go with the first requests.
    EXPECT_EQ(Agent.Requests.last(), RequestLine(ICDCTR_PRESENCESTATUS, "", 3));
    EXPECT_EQ(Globals.UI.StatusPanels[2], "Downloading Data");
    EXPECT_TRUE(Globals.UI.ProgressBar.Visible);
}

TEST_F(LogonDownloadChain, DirectShowsTheDatabaseNotConnectedWithoutABarAndAsksForTheGroupsAtOnce) {
    Globals.Env->SetContactDownloadType(QStringLiteral("DIRECT"));
    Download().StartLogonDownload();

    EXPECT_EQ(Globals.UI.StatusPanels[2], "Database not connected");
    EXPECT_FALSE(Globals.UI.ProgressBar.Visible);
    EXPECT_TRUE(Agent.Requests.contains(RequestLine(ICDCTR_DIRECTORYGROUP_DETAILS, "", 3)));
    EXPECT_TRUE(Download().DirGroupChainActive);
}

TEST_F(LogonDownloadChain, ARetriedRunAsksOnlyForTheKindsWhoseSlotsAreFree) {
    G_InvokeIDs->FilterItemDownload = 77;
    G_InvokeIDs->RoleDownload = 78;
    Download().StartLogonDownload();
    Download().StartLogonDownload();

    EXPECT_FALSE(Requested(ICDCTR_FILTERITEM));
    EXPECT_FALSE(Requested(ICDCTR_ROLE));
    EXPECT_EQ(G_InvokeIDs->FilterItemDownload, 77);
    // The second run finds every other slot pending from the first.
    EXPECT_EQ(Agent.Requests.count(RequestLine(ICDCTR_HUNTDEVICE, "", 3)), 1);
    EXPECT_EQ(Agent.Requests.count(RequestLine(ICDCTR_ENVIRONMENTPROPERTY, "USEDEVICE", 1)), 1);
    EXPECT_EQ(G_LogonDownloadCount, 2);
}

TEST_F(LogonDownloadChain, PresenceStatusesWaitForTheContactSource) {
    Download().StartLogonDownload();
    EXPECT_FALSE(Requested(ICDCTR_PRESENCESTATUS));

    G_ContactSourceReady = true;
    EXPECT_TRUE(Download().DownloadPresenceDetails());
    EXPECT_EQ(Agent.Requests.last(), RequestLine(ICDCTR_PRESENCESTATUS, "", 3));
    // Asked once: the slot is pending now.
    EXPECT_TRUE(Download().DownloadPresenceDetails());
    EXPECT_EQ(Agent.Requests.count(RequestLine(ICDCTR_PRESENCESTATUS, "", 3)), 1);
}

TEST_F(LogonDownloadChain, ARunWithAnUnsentRequestQueuesOneRetryAfterTheInterval) {
    Agent.Failing = {ICDCTR_QUEUE, ICDCTR_HUNTDEVICE};
    Download().StartLogonDownload();

    ASSERT_EQ(Queued.size(), 1u);
    EXPECT_EQ(Queued[0].Kind, retStartLogonDownload);
    EXPECT_EQ(Queued[0].Delay, 30000);
    EXPECT_EQ(G_LogonDownloadRetryNo, 2);
    EXPECT_TRUE(Globals.MessageBoxes.isEmpty());
    // The requests after the unsent ones still went out.
    EXPECT_TRUE(Requested(ICDCTR_CONTACTINFO));
}

// Numbers asked for apart: the external numbers follow the allocations once, like every request of the
// chain only while their slot is free.
TEST_F(LogonDownloadChain, ExternalNumbersAreAskedForOnlyWhileTheirSlotIsFree) {
    Settings.NumbersTogether = false;
    const QString external = RequestLine(ICDCTR_CONTACTNUMBERSEXT, "", 3);
    Download().ContactNumbersRequested = true;
    Download().KindCompleted(ICDCTR_DIRECTORYGROUP_ALLOCATIONS);
    EXPECT_EQ(Agent.Requests.count(external), 1);
    EXPECT_EQ(G_InvokeIDs->ContactNumbersExtDownload, Agent.LastId());

    // Allocations completed again (a directory group refresh) while the first request is pending.
    Download().ContactNumbersRequested = true;
    Download().KindCompleted(ICDCTR_DIRECTORYGROUP_ALLOCATIONS);
    EXPECT_EQ(Agent.Requests.count(external), 1);
}

// The preference wait: five intervals of 500 ms on a clock that a zero timer moves by 100 ms at a time.
struct PreferenceWaitCase {
    const char* Name;
    int LogoutAtMs;  // -1: stays logged in
    int ArriveAtMs;  // -1: never
    bool Requests82; // the manual request after the wait
    bool AnyRequest; // anything requested at all
};

class PreferenceWait : public LogonDownloadChain, public ::testing::WithParamInterface<PreferenceWaitCase> {};

TEST_P(PreferenceWait, EndsEarlyOnLogoutOrArrivalAndOtherwiseAsksForThePreferences) {
    const PreferenceWaitCase& c = GetParam();
    platform::TManualClock clock(1000);
    platform::SetClock(&clock);
    PreferencesLoaded = false;
    bool arrived = false;
    Host.HasUserPreferencesRecordFn = [&] { return arrived; };
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        clock.Advance(100);
        const int elapsed = int(clock.TickCount64() - 1000);
        if (c.LogoutAtMs >= 0 && elapsed >= c.LogoutAtMs) Agent.SetLoggedIn(false);
        if (c.ArriveAtMs >= 0 && elapsed >= c.ArriveAtMs) arrived = true;
    });
    tick.start();

    Download().StartLogonDownload();
    tick.stop();
    platform::SetClock(nullptr);

    EXPECT_EQ(Requested(ICDCTR_USERPREFERENCES), c.Requests82);
    EXPECT_EQ(!Agent.Requests.isEmpty(), c.AnyRequest);
    if (c.Requests82) {
        EXPECT_GE(clock.TickCount64() - 1000, 2500u);
        EXPECT_EQ(Agent.Requests.first(), RequestLine(ICDCTR_USERPREFERENCES, "AG0001", 3));
    }
    if (c.ArriveAtMs >= 0) {
        EXPECT_LT(clock.TickCount64() - 1000, 2500u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreferenceWait,
    ::testing::Values(PreferenceWaitCase{"LogoutInTheSecondInterval", 700, -1, false, false},
                      PreferenceWaitCase{"ArrivalInTheThirdInterval", -1, 1200, false, true},
                      PreferenceWaitCase{"NothingArrives", -1, -1, true, true}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
