// The status update thread: when a pass runs and what it touches, which rows' resources are subscribed,
// one request per tag, the forced pass, and its own event queue.

#include "presence_client/engine/StatusUpdateThread.h"
#include "platform/Messages.h"
#include "presence_client/engine/PresenceLinkService.h"
#include "support/RuntimeEventQueue.h"
#include "tests/presence/fake/PresenceFakes.h"
#include "tests/presence_client/engine/EngineTestSupport.h"

#include "tools/ctsim/presence/CtSimPresenceServer.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

using enginetest::FakeEngineHost;
using enginetest::FakeStatusUpdateHost;

TRefreshRow ContactRow(const QString& key, const QString& tag, const QString& driver = "RES") {
    TRefreshRow row;
    row.Key = key;
    row.DN = "2001";
    row.Tag = tag;
    row.Driver = driver;
    row.NumberType = 1;
    row.PhoneDue = true;
    row.PhoneEligible = true;
    return row;
}

int32_t QueuedTriggers(TStatusUpdateThread& thread) {
    const std::vector<TRuntimeEventType> kinds = testsupport::QueuedEvents(
        thread.Events(), [](const TRuntimeEventItem& item) { return item.EventType; });
    return static_cast<int32_t>(std::count(kinds.begin(), kinds.end(), retPresenceRefreshTrigger));
}

class StatusUpdateThreadTest : public ::testing::Test {
protected:
    FakeEngineHost EngineHost;
    TPresenceEngine Engine{EngineHost};
    FakeStatusUpdateHost Host;
    TStatusUpdateThread Thread{Engine, Host};
};

TEST_F(StatusUpdateThreadTest, APassRunsOnlyWhenTheRowsAreShownAndSomethingIsWanted) {
    // No presence driver is active here (that needs a ready server or a connected client): presence
    // alone only refreshes the hint.
    TRRGDetails group;
    Engine.AddDriver(dtXMPPonSite, "X1", &group);
    const struct {
        int32_t layout;
        bool blf, presenceAvailable, shutdown;
        TStatusUpdateThread::TPassKind kind;
        bool rearmed;
    } cases[] = {
        {2, true, true, false, TStatusUpdateThread::pkFull, true},
        {2, true, false, false, TStatusUpdateThread::pkFull, true},
        {2, false, true, false, TStatusUpdateThread::pkHintOnly, true},
        {2, false, false, false, TStatusUpdateThread::pkNotVisible, true},
        {1, true, true, false, TStatusUpdateThread::pkNotVisible, true},
        // Rebuilding its layout, the window queues the next trigger itself.
        {3, true, true, false, TStatusUpdateThread::pkNotVisible, false},
        {2, true, true, true, TStatusUpdateThread::pkShutdown, false},
    };
    for (const auto& c : cases) {
        Thread.Events().ClearEvents();
        Host.Forces.clear();
        Host.Layout = c.layout;
        Host.BLF = c.blf;
        Host.Shutdown = c.shutdown;
        EngineHost.PresenceOn = c.presenceAvailable;
        const int32_t hints = Host.Hints;
        EXPECT_EQ(Thread.ProcessVisibleItemsRefresh(), c.kind) << c.layout << c.blf << c.presenceAvailable;
        EXPECT_EQ(Host.Forces.size(), c.kind == TStatusUpdateThread::pkFull ? 1u : 0u);
        EXPECT_EQ(Host.Hints > hints, c.kind == TStatusUpdateThread::pkHintOnly);
        EXPECT_EQ(QueuedTriggers(Thread), c.rearmed ? 1 : 0) << c.layout;
    }
    Engine.ClearDrivers();
}

TEST_F(StatusUpdateThreadTest, RowsSharingATagGiveOneRequestAndTheResultsGoBackToTheMainThread) {
    Host.Rows.Contacts = {ContactRow("C1", "T-1"), ContactRow("C2", "T-1"), ContactRow("C3", "T-2", "DEV"),
                          ContactRow("C4", "T-3", "NONE")};
    Host.Rows.Calls = {ContactRow("B1", "T-1")};
    Host.Rows.Calls[0].IsCall = true;
    Host.Rows.Calls[0].CallID = 77;
    ASSERT_EQ(Thread.ProcessVisibleItemsRefresh(), TStatusUpdateThread::pkFull);
    EXPECT_TRUE(Host.CollectedOnMainThread);
    ASSERT_EQ(Host.ResourceRequests.size(), 1u);
    ASSERT_EQ(Host.ResourceRequests[0].size(), 1u);
    EXPECT_EQ(Host.ResourceRequests[0][0].Tag, "T-1");
    EXPECT_EQ(Host.ResourceRequests[0][0].Level, "Status");
    ASSERT_EQ(Host.DeviceRequests.size(), 1u);
    ASSERT_EQ(Host.DeviceRequests[0].size(), 1u);
    EXPECT_EQ(Host.DeviceRequests[0][0].Level, "Control");
    // Every examined row gets its next refresh time; only those that added a request on a phone without a
    // resource are marked requested.
    ASSERT_EQ(Host.Results.size(), 5u);
    EXPECT_TRUE(Host.Results[0].MarkRequested);
    EXPECT_FALSE(Host.Results[1].MarkRequested);
    EXPECT_FALSE(Host.Results[3].MarkRequested);
    EXPECT_TRUE(Host.Results[4].IsCall);
    EXPECT_EQ(Host.Results[4].CallID, 77);
    EXPECT_FALSE(Host.Results[4].MarkRequested);
    for (const TRefreshResult& r : Host.Results)
        EXPECT_EQ(r.NextRefreshMS, 30000);
}

TEST_F(StatusUpdateThreadTest, RequestStopForcesTheNextPassOnly) {
    Thread.RequestStop();
    Thread.ProcessVisibleItemsRefresh();
    Thread.ProcessVisibleItemsRefresh();
    ASSERT_EQ(Host.Forces.size(), 2u);
    EXPECT_EQ(Host.Forces[0], std::make_pair(true, true));
    EXPECT_EQ(Host.Forces[1], std::make_pair(false, false));
}

TEST_F(StatusUpdateThreadTest, WhichResourcesWantASubscription) {
    const auto resource = [](TCTIGeneralStatus state, int32_t retries, bool unknown = false,
                             bool check = false) {
        TResourceSnapshot r;
        r.Exists = true;
        r.State = state;
        r.Retries = retries;
        r.OnDemandUnknown = unknown;
        r.AsksAvailabilityCheck = check;
        return r;
    };
    const struct {
        TResourceSnapshot resource;
        bool force, windows, wanted;
    } cases[] = {
        {TResourceSnapshot{}, false, false, true},
        {resource(gsUnknown, 0), false, false, true},
        {resource(gsActive, 0), false, false, false},
        {resource(gsActive, 2), false, false, true},
        {resource(gsInactive, 0), false, false, false},
        {resource(gsInactive, 0), true, false, true},
        // With the presence or status window open only what those windows cannot show yet.
        {TResourceSnapshot{}, false, true, true},
        {resource(gsActive, 0), false, true, false},
        {resource(gsUnknown, 3), true, true, false},
        {resource(gsActive, 0, true), false, true, true},
        {resource(gsActive, 0, false, true), false, true, true},
    };
    int index = 0;
    for (const auto& c : cases)
        EXPECT_EQ(TStatusUpdateThread::WantsSubscription(c.resource, c.force, c.windows), c.wanted)
            << index++;

    // A request taken for a resource with retries left uses one of them; none without monitoring.
    TRefreshRow row = ContactRow("C1", "T-9");
    row.Resource = resource(gsActive, 2);
    TSubscriptionArrays arrays;
    bool decrease = false;
    EXPECT_TRUE(Thread.DoUpdateResourceSubscription(arrays, row, false, decrease));
    EXPECT_TRUE(decrease);
    EXPECT_FALSE(Thread.DoUpdateResourceSubscription(arrays, row, false, decrease));
    EXPECT_FALSE(decrease);
    row.Tag = "T-10";
    row.Driver = "NONE";
    EXPECT_FALSE(Thread.DoUpdateResourceSubscription(arrays, row, false, decrease));
    EXPECT_EQ(arrays.Resources.size(), 1u);
    EXPECT_TRUE(arrays.Devices.empty());
}

TEST_F(StatusUpdateThreadTest, DueStatusesWithoutAnActiveDriverWaitTheirDelay) {
    presencetest::RecordingContact contact("C1");
    auto* status = contact.AddStatus<TXMPPPresenceStatus>(TPresenceImageSet{});
    TRRGDetails group;
    group.Drivers[dtXMPPonSite] = Engine.AddDriver(dtXMPPonSite, "X1", &group);
    group.DomainDetails[dtXMPPonSite].SetIDField("EMAIL");
    Host.Contact = &contact;
    Host.Group = &group;
    status->SetAddress("ann@example.com", true);
    status->SetNextRefreshTime(QDateTime::currentDateTime().addSecs(-5));
    ASSERT_LT(status->GetNextRefreshTime(), QDateTime::currentDateTime());
    Thread.UpdatePresence("C1");
    EXPECT_GT(status->GetNextRefreshTime(), QDateTime::currentDateTime());
    EXPECT_EQ(status->Driver(), nullptr);
    Thread.UpdatePresence("gone");
    EXPECT_EQ(Host.PresenceLookups, 2);
    Engine.ClearDrivers();
}

// The contact of the open presence hint is refreshed in every pass, though its row is not among the rows
// in view: before each contact of a full pass, and once in a pass that only refreshes the hint. Without an
// open hint nothing else is looked up.
TEST_F(StatusUpdateThreadTest, TheOpenHintsContactIsRefreshedInEveryPass) {
    presencetest::RecordingContact contact("C1");
    auto* status = contact.AddStatus<TXMPPPresenceStatus>(TPresenceImageSet{});
    TRRGDetails group;
    group.Drivers[dtXMPPonSite] = Engine.AddDriver(dtXMPPonSite, "X1", &group);
    group.DomainDetails[dtXMPPonSite].SetIDField("EMAIL");
    Host.Contact = &contact;
    Host.Group = &group;
    status->SetAddress("ann@example.com", true);
    // Two other contacts in view; the hint's is not.
    Host.Rows.Contacts = {ContactRow("C2", "T-2"), ContactRow("C3", "T-3")};
    const struct {
        const char* Hint;
        bool BLF;
        TStatusUpdateThread::TPassKind Kind;
        int32_t Lookups;
    } cases[] = {
        {"C1", true, TStatusUpdateThread::pkFull, 2},
        {"C1", false, TStatusUpdateThread::pkHintOnly, 1},
        {"", true, TStatusUpdateThread::pkFull, 0},
        {"", false, TStatusUpdateThread::pkHintOnly, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Hint) + (c.BLF ? " lamps" : " hint only"));
        Host.HintKey = QString::fromLatin1(c.Hint);
        Host.BLF = c.BLF;
        EngineHost.PresenceOn = true;
        Host.PresenceLookups = 0;
        status->SetNextRefreshTime(QDateTime::currentDateTime().addSecs(-5));
        EXPECT_EQ(Thread.ProcessVisibleItemsRefresh(), c.Kind);
        EXPECT_EQ(Host.PresenceLookups, c.Lookups);
        // Looked up, the hint's status waits its delay again; otherwise it stays due.
        EXPECT_EQ(status->GetNextRefreshTime() > QDateTime::currentDateTime(), c.Lookups > 0);
    }
    Engine.ClearDrivers();
}

TEST_F(StatusUpdateThreadTest, ATimeChangeRunsBeforeALongDelayedEventAndTheEndFreesTheDrivers) {
    TRRGDetails group;
    Engine.AddDriver(dtUCMA, "U1", &group);
    Host.Connected = false; // no refresh passes in this test
    Thread.start();
    ASSERT_TRUE(Thread.AddOfflineEvent(retPresenceServerConnect, 3600000));
    int64_t before = 0;
    ASSERT_TRUE(Thread.Events().HeadRunAt(before));
    Thread.AddTimeChange(-120);
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            // One reading of the queue: its thread may run an event between two.
            const auto guard = Thread.Events().Guard();
            int64_t runAt = 0;
            return Thread.Events().Count() == 1 && Thread.Events().HeadRunAt(runAt) &&
                   runAt == before - 120000;
        },
        20000));
    Thread.RequestEnd();
    Thread.wait();
    {
        // The lock the thread freed the drivers under orders this read after it for the race detector,
        // which cannot see QThread::wait's own synchronisation.
        std::lock_guard guard(Engine.DriversLock());
        EXPECT_TRUE(Engine.Drivers(dtUCMA).empty());
    }
    EXPECT_FALSE(Thread.AddOfflineEvent(retPresenceServerConnect, 0));
}

// An idle thread sleeps until its next event is due or work arrives: over a wait for an event queued
// some time ahead it wakes a handful of times, not once a millisecond; asked to end, it ends although its
// next event is an hour away.
TEST_F(StatusUpdateThreadTest, AnIdleThreadSleepsUntilItsNextEventOrItsEnd) {
    Host.Connected = false; // no refresh passes in this test
    Thread.start();
    // The thread has reached its loop and sleeps there (the queue's first look wakes it once).
    ASSERT_TRUE(Thread.AddOfflineEvent(retTerminateCalendarThread, 0));
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Thread.Events().Count() == 0 && Thread.Wakeups() > 0; }, 20000));
    const int64_t before = Thread.Wakeups();
    ASSERT_TRUE(Thread.AddOfflineEvent(retTerminateCalendarThread, 400));
    ASSERT_TRUE(platform::pumpUntil([&] { return Thread.Events().Count() == 0; }, 20000));
    // Woken by the event queued, then at its run time (a wait may end a millisecond short of it).
    EXPECT_LE(Thread.Wakeups() - before, 4);

    ASSERT_TRUE(Thread.AddOfflineEvent(retTerminateCalendarThread, 3600000));
    Thread.RequestEnd();
    EXPECT_TRUE(Thread.wait(QDeadlineTimer(20000)));
}

} // namespace

namespace {

TEST_F(StatusUpdateThreadTest, TheSessionReachesTheEngineAndTheThreadThroughItsServices) {
    {
        TPresenceLinkService link(Engine);
        EXPECT_EQ(&GP_Service<IPresenceLink>(), &link);
        EXPECT_EQ(GP_FindService<IPresenceConnections>(), &Engine);
        EXPECT_EQ(GP_PresenceEngine(), &Engine);
        EXPECT_EQ(link.PresenceServerInfo(), &Engine.ServerAddress());
        // The console's own source: allowed with presence available, enabled once the server says so.
        EXPECT_FALSE(link.PresenceAllowedAndEnabled());
        link.SetPresenceEnabled(true);
        EXPECT_TRUE(link.PresenceAllowedAndEnabled());
        EngineHost.PresenceOn = false;
        EXPECT_FALSE(link.PresenceAllowedAndEnabled());
        // Clock changes go to the thread once it is known.
        link.StatusUpdateTimeChange(30);
        EXPECT_EQ(Thread.Events().Count(), 0);
        link.SetStatusUpdateThread(&Thread);
        link.StatusUpdateTimeChange(30);
        EXPECT_EQ(testsupport::QueuedEvents(Thread.Events(),
                                            [](const TRuntimeEventItem& item) { return item.ClockChange; }),
                  std::vector<int32_t>{30});
        EXPECT_EQ(link.PresenceServerKeepAlive(), 0);
    }
    EXPECT_EQ(GP_FindService<IPresenceLink>(), nullptr);
    EXPECT_EQ(GP_FindService<IPresenceConnections>(), nullptr);
    EXPECT_EQ(GP_PresenceEngine(), nullptr);
}

} // namespace

namespace {

// Everything running as in the console: the thread connects the engine to the simulated presence server,
// its passes subscribe the visible contact and the server's state reaches the contact's status.
TEST_F(StatusUpdateThreadTest, ThePassesSubscribeVisibleContactsWithTheServerTheThreadConnected) {
    const QJsonObject options =
        QJsonDocument::fromJson(R"({ "user": "operator", "password": "", "sessionId": "PS-3",
        "services": [ { "name": "PS", "type": "Server", "status": 2 }, { "name": "XMPP1", "type": "Driver", "status": 2 } ],
        "states": [ { "address": "ann@example.com", "driver": "XMPP1", "statecode": 4, "state": "Away" } ] })")
            .object();
    ctsim::TCtSimPresenceServer simulator(options, false);
    QString error;
    ASSERT_TRUE(simulator.Start(QStringLiteral("127.0.0.1"), 0, error)) << error.toStdString();
    Engine.ServerAddress().Host = QStringLiteral("127.0.0.1");
    Engine.ServerAddress().Port = simulator.Port();
    Engine.ServerAddress().Credentials->UserName = QStringLiteral("operator");
    EngineHost.StartupDelay = 0;

    presencetest::RecordingContact contact("C1");
    auto* status = contact.AddStatus<TXMPPPresenceStatus>(TPresenceImageSet{});
    EngineHost.Addresses[{&contact, dtXMPPonSite}] = "ann@example.com";
    TRRGDetails group;
    group.Drivers[dtXMPPonSite] = Engine.AddDriver(dtXMPPonSite, "XMPP1", &group);
    group.DomainDetails[dtXMPPonSite].SetIDField("EMAIL");
    Host.Contact = &contact;
    Host.Group = &group;
    Host.BLF = false;
    Host.Rows.Contacts = {ContactRow("C1", "T-1")};

    Thread.start();
    Engine.Initialise();
    ASSERT_TRUE(platform::pumpUntil([&] { return status->StatusCode() == 4; }, 20000));
    EXPECT_TRUE(Engine.IsServerReady());
    EXPECT_EQ(status->Driver(), Engine.FindDriverByName(dtXMPPonSite, "XMPP1"));
    Thread.requestInterruption();
    // The thread disconnects on its way out; the socket's notices are the main thread's to take.
    ASSERT_TRUE(platform::pumpUntil([&] { return Thread.wait(QDeadlineTimer(0)); }, 20000));
    EXPECT_FALSE(Engine.Server()->Connected());
    // The lock the thread freed the drivers under orders this read after it for the race detector, which
    // cannot see QThread::wait's own synchronisation.
    std::lock_guard guard(Engine.DriversLock());
    EXPECT_EQ(group.Drivers[dtXMPPonSite], nullptr);
    EXPECT_EQ(status->Driver(), nullptr);
    Engine.FreeServer();
}

// The contacts' statuses that only the main thread may touch: the passes, on the thread, hand the rows'
// keys to the main thread, where the instant-messaging status subscribes with the local driver once the
// client is linked; the driver queues the lookup, which the client is asked.
TEST_F(StatusUpdateThreadTest, ThePassesSubscribeTheMainThreadsStatusesThereAndTheClientIsAsked) {
    presencetest::RecordingContact contact("C1");
    auto* status = contact.AddStatus<TSkypePresenceStatus>(TPresenceImageSet{});
    EngineHost.Addresses[{&contact, dtSkype}] = "ann@example.com";
    TRRGDetails group;
    group.Drivers[dtSkype] = Engine.AddDriver(dtSkype, "IM", &group);
    group.DomainDetails[dtSkype].SetIDField("EMAIL");
    Host.MainContact = &contact;
    Host.Group = &group;
    Host.BLF = false;
    Host.Rows.Contacts = {ContactRow("C1", "T-1")};
    enginetest::LinkedClient client;
    enginetest::NoWait wait;
    Engine.SetLocalPresence(&client, &wait);

    Thread.start();
    Engine.Initialise();
    ASSERT_TRUE(platform::pumpUntil([&] { return !client.AskedFor().isEmpty(); }, 20000));
    EXPECT_EQ(client.AskedFor(), QStringList{"ann@example.com"});
    EXPECT_EQ(status->Driver(), Engine.FindDriverByName(dtSkype, "IM"));
    EXPECT_GT(status->GetNextRefreshTime(), QDateTime::currentDateTime());
    Thread.requestInterruption();
    ASSERT_TRUE(platform::pumpUntil([&] { return Thread.wait(QDeadlineTimer(0)); }, 20000));
    EXPECT_EQ(Host.MainLookupsElsewhere.load(), 0);
    // The thread stopped the client's thread before it freed the drivers under this lock, which orders
    // the read after both for the race detector.
    std::lock_guard guard(Engine.DriversLock());
    EXPECT_EQ(Engine.SkypeThread(), nullptr);
}

} // namespace
