#include "RuntimeTestSupport.h"

#include "core/CustomSearchList.h"
#include "core/LoggingFrontEnd.h"
#include "platform/Messages.h"
#include "session/connection/Failover.h"
#include "session/connection/ServerSupervision.h"
#include "session/threads/UtilityThreads.h"
#include "support/FakeConnectionServices.h"
#include "support/FakeLinks.h"
#include "support/RuntimeEventQueue.h"
#include "support/TraceLogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace sessiontest {
namespace {

// The runtime events thread driven step by step on the manual clock, with the supervision handlers and
// fake links.
class ServerSupervisionTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        Thread = GP_CreateRuntimeEventsThread(false);
        GP_RegisterServerSupervisionHandlers();
        for (auto& count : G_KeepAliveFailCounts)
            count = 0;
        Host.AgentConnected = [this] { return AgentConnected; };
        Host.AgentKeepAliveRequest = [this](int32_t& invokeId) {
            invokeId = ++CTSent;
            return CTResult;
        };
        Host.ProcessLostConnection = [this](bool keepAliveFailed) { Lost.push_back(keepAliveFailed); };
        Host.DoDelayedFailedOver = [this] { ++FailedOver; };
        Host.Register();
        CTILink.CTIServerExistsFn = [this] { return CTIExists; };
        CTILink.CTIServerConnectedFn = [this] { return CTIConnected; };
        CTILink.CTIKeepAliveRequestFn = [this](int32_t& transaction) {
            transaction = ++CTISent;
            return CTIResult;
        };
        CallsService.HasCallsInProgress = [this] { return Calls; };
        CallsService.Register();
    }
    void TearDown() override {
        G_CriticalSections.reset();
        FLog.Close();
        RuntimeTest::TearDown();
    }
    void RunDue() {
        while (Thread->ProcessNextEvent(Now())) {
        }
    }
    void After(uint64_t ms) {
        Clock.Advance(ms);
        RunDue();
    }
    std::vector<std::pair<TRuntimeEventType, int64_t>> Queued() {
        return testsupport::QueuedEvents(Thread->Events(), [this](const TRuntimeEventItem& item) {
            return std::make_pair(item.EventType, item.RunAt() - Now());
        });
    }
    void OpenTraceLog() { FLog.Open(FProfile.Root()); }
    QString TraceText() const { return FLog.Text(); }

    std::shared_ptr<TRuntimeEventsThread> Thread;
    bool AgentConnected = true, CTIExists = true, CTIConnected = true, Calls = false;
    int32_t CTResult = 0, CTIResult = 0, CTSent = 0, CTISent = 0, FailedOver = 0;
    std::vector<bool> Lost;
    FakeSupervisionHost Host;
    FakeConnectionCalls CallsService;
    FakeCTILink CTILink;
    FakePresenceLink PresenceLink;
    FakeDirectoryLink DirectoryLink;
    TScopedService<ICTILink> CTILinkScope{&CTILink};
    TScopedService<IPresenceLink> PresenceLinkScope{&PresenceLink};
    TScopedService<IDirectoryLink> DirectoryLinkScope{&DirectoryLink};

private:
    testsupport::SandboxedProfile FProfile;
    testsupport::TraceLogCapture FLog;
};

TEST_F(ServerSupervisionTest, SilentCTServerIsLostOnTheFourthCheckAndARefusedSendAtOnce) {
    OpenTraceLog();
    Thread->StartKeepAlives(); // defaults: CT every 30 s, presence and CTI off
    using Q = std::vector<std::pair<TRuntimeEventType, int64_t>>;
    EXPECT_EQ(Queued(), (Q{{retCheckIPStatus, 30000}}));
    for (int check = 1; check <= 3; ++check) {
        After(30000);
        EXPECT_EQ(G_KeepAliveFailCounts[kaCTServer], check);
    }
    EXPECT_TRUE(Lost.empty());
    After(30000);
    EXPECT_EQ(Lost, std::vector<bool>{true});
    EXPECT_EQ(G_KeepAliveFailCounts[kaCTServer], 0);
    EXPECT_TRUE(TraceText().contains("Max retries exceeded:4"));
    EXPECT_EQ(Queued(), (Q{{retCheckIPStatus, 30000}})); // the cycle goes on

    // A reply between checks keeps the link.
    Lost.clear();
    for (int check = 0; check < 10; ++check) {
        After(30000);
        G_KeepAliveFailCounts[kaCTServer] = 0;
    }
    EXPECT_TRUE(Lost.empty());

    // A request that cannot be sent.
    CTResult = 1;
    After(30000);
    EXPECT_EQ(Lost, std::vector<bool>{true});

    // Not connected: nothing sent, nothing counted, nothing lost...
    Lost.clear();
    AgentConnected = false;
    const int32_t sent = CTSent;
    After(30000);
    EXPECT_EQ(CTSent, sent);
    EXPECT_EQ(G_KeepAliveFailCounts[kaCTServer], 0);
    EXPECT_TRUE(Lost.empty());
    EXPECT_TRUE(TraceText().contains("\"Not connected\""));
    // ...unless the count is already past the limit.
    G_KeepAliveFailCounts[kaCTServer] = 4;
    After(30000);
    EXPECT_EQ(Lost, std::vector<bool>{true});
    EXPECT_EQ(Queued(), (Q{{retCheckIPStatus, 30000}}));
}

TEST_F(ServerSupervisionTest, IntervalsOfZeroSendNothing) {
    int32_t presenceSent = 0;
    PresenceLink.PresenceServerKeepAliveFn = [&] {
        ++presenceSent;
        return 0;
    };
    Qelcfg->IPRetryDelayMilliseconds = 0;
    Thread->StartKeepAlives();
    EXPECT_TRUE(Thread->Events().Empty());
    After(24 * 3600 * 1000);
    EXPECT_EQ(CTSent + CTISent + presenceSent, 0);

    // Switched on, each server's check recurs at its interval.
    Qelcfg->PRESKeepaliveDelayMilliseconds = 1000;
    Qelcfg->CTIServerKeepaliveDelayMilliseconds = 2000;
    Thread->StartKeepAlives();
    for (int i = 0; i < 4; ++i)
        After(1000);
    EXPECT_EQ(presenceSent, 4);
    EXPECT_EQ(CTISent, 2);
    EXPECT_EQ(CTSent, 0);
}

TEST_F(ServerSupervisionTest, CTIFailureQueuesAReconnectThatActsOnlyWhileDisconnected) {
    Qelcfg->CTIServerKeepaliveDelayMilliseconds = 5000;
    CTIResult = 1; // the send fails
    Thread->AddKeepAliveEvent(kaCTIServer);
    After(5000);
    using Q = std::vector<std::pair<TRuntimeEventType, int64_t>>;
    EXPECT_EQ(Queued(), (Q{{retCheckIPStatus, 5000}, {retCTIServerConnect, 30000}}));
    EXPECT_EQ(G_KeepAliveFailCounts[kaCTIServer], 0);
    CTIResult = 0;
    Thread->Events().ClearEvents();

    // Still connected when the reconnect is due: nothing.
    Thread->AddOfflineEvent(nullptr, retCTIServerConnect, 30000);
    After(30000);
    EXPECT_EQ(UI.Count("PostToMainWindow"), 0);
    EXPECT_TRUE(Thread->Events().Empty());

    // Disconnected: the main window connects it; no retry is queued here.
    CTIConnected = false;
    Thread->AddOfflineEvent(nullptr, retCTIServerConnect, 0);
    RunDue();
    EXPECT_EQ(UI.CallsStartingWith("PostToMainWindow"), QStringList{"PostToMainWindow(1046,0,0)"});
    EXPECT_TRUE(Thread->Events().Empty());

    // No link at all: try again later.
    CTIExists = false;
    Thread->AddOfflineEvent(nullptr, retCTIServerConnect, 0);
    RunDue();
    EXPECT_EQ(Queued(), (Q{{retCTIServerConnect, 30000}}));
}

// Pending events keep their distance from now when the clock is set back: a keep-alive due in 20 s is
// still due in 20 s.
TEST_F(ServerSupervisionTest, ClockSetBackMovesPendingEventsWithIt) {
    OpenTraceLog();
    int32_t ctiShift = 0, statusShift = 0;
    CTILink.CTITimeChangeDetectedFn = [&](int32_t s) { ctiShift = s; };
    PresenceLink.StatusUpdateTimeChangeFn = [&](int32_t s) { statusShift = s; };
    Qelcfg->IPRetryDelayMilliseconds = 20000;
    Thread->AddKeepAliveEvent(kaCTServer);
    const QDateTime before = Clock.LocalNow();
    Clock.SetLocalNow(before.addSecs(-3600));
    Thread->AddTimeChangeEvent(-3600);
    RunDue();
    using Q = std::vector<std::pair<TRuntimeEventType, int64_t>>;
    EXPECT_EQ(Queued(), (Q{{retCheckIPStatus, 20000}}));
    EXPECT_EQ(CTSent, 0);
    EXPECT_EQ(ctiShift, -3600);
    EXPECT_EQ(statusShift, -3600);
    After(19999);
    EXPECT_EQ(CTSent, 0);
    After(1);
    EXPECT_EQ(CTSent, 1);
    const QString trace = TraceText();
    EXPECT_TRUE(trace.contains(
        "\"DLS\",\"TRuntimeEventsThread\",\"GP_ProcessThreadTimeChange\",\"EventType:retCheckIPStatus\","
        "\"OldRunTime:05/01/26 09:00:20.000\",\"NewRunTime:05/01/26 08:00:20.000\""))
        << trace.toStdString();
}

// Contacts of a replaced search result are freed unless another result still refers to them.
TEST_F(ServerSupervisionTest, ClearDBSearchListKeepsContactsOtherListsReferTo) {
    G_CriticalSections = std::make_unique<TCriticalSections>();
    std::atomic<int> freed{0};
    auto replaced = std::make_unique<TCustomSearchList>();
    replaced->SetOwnsObjects(true); // whatever the list says, its kept contacts must survive it
    auto* onlyHere = new TCountedData(freed);
    auto* shared = new TCountedData(freed);
    replaced->Add("a", onlyHere);
    replaced->Add("b", shared);
    TCustomSearchList* replacedList = replaced.get();
    std::map<TObject*, std::set<TCustomSearchList*>> referrers{
        {onlyHere, {replacedList}}, {shared, {replacedList, nullptr /* another list */}}};
    DirectoryLink.CanDestroyContactFn = [&](TObject* contact, TCustomSearchList* list) {
        // The database search must not refill results meanwhile: the lock is held.
        bool heldElsewhere = false;
        std::thread other([&] {
            heldElsewhere = !G_CriticalSections->DBSearchListLock.try_lock();
            if (!heldElsewhere) G_CriticalSections->DBSearchListLock.unlock();
        });
        other.join();
        EXPECT_TRUE(heldElsewhere);
        referrers[contact].erase(list);
        return referrers[contact].empty();
    };
    std::atomic<int> listFreed{0};
    Thread->AddOfflineEvent(std::move(replaced), retClearDBSearchList, 0);
    Thread->AddOfflineEvent(std::make_unique<TCountedData>(listFreed), retClearDBSearchList, 0); // not a list
    RunDue();
    EXPECT_EQ(freed, 1); // onlyHere
    EXPECT_EQ(listFreed, 1);
    EXPECT_EQ(referrers[shared].size(), 1u);
    delete shared;
}

TEST_F(ServerSupervisionTest, DelayedSwitchToBackupWaitsForTheCallsToEnd) {
    Calls = true;
    Thread->AddOfflineEvent(nullptr, retDelayedPrimaryToBackup, 500);
    for (int i = 0; i < 5; ++i)
        After(500);
    EXPECT_EQ(FailedOver, 0);
    EXPECT_EQ(Thread->Events().Count(), 1);
    Calls = false;
    After(500);
    EXPECT_EQ(FailedOver, 1);
    EXPECT_TRUE(Thread->Events().Empty());
}

// The links' owners register and replace them on the main thread while the worker runs the handlers that
// call them; once the handlers are unregistered, none is running with a link whose owner may now go.
TEST_F(ServerSupervisionTest, LinksChangeWhileTheWorkerCallsThemAndUnregisteringWaitsForIt) {
    static const platform::TSystemClock realClock; // the test clock stands still
    GP_FreeRuntimeEventsThread();
    Thread = GP_CreateRuntimeEventsThread(true);
    std::atomic<int> reconnects{0};
    std::vector<std::unique_ptr<FakeDirectoryLink>> owners;
    const auto replaceLink = [&owners](std::function<void()> reconnect) {
        owners.push_back(std::make_unique<FakeDirectoryLink>());
        owners.back()->ReconnectDBFn = std::move(reconnect);
        GP_RegisterService<IDirectoryLink>(owners.back().get());
    };
    const uint64_t start = realClock.TickCount64();
    while (reconnects < 50 && realClock.TickCount64() - start < 30000) {
        replaceLink([&reconnects] { ++reconnects; });
        if (Thread->Events().Count() < 8) Thread->AddOfflineEvent(nullptr, retReconnectDB, 0);
        std::this_thread::yield();
    }
    EXPECT_GE(reconnects, 50);

    // A handler that needs the main thread to end, running when the handlers are unregistered (the events
    // still queued from above may be the ones that run it).
    std::atomic<bool> started{false}, finished{false};
    replaceLink([&started, &finished] {
        started = true;
        platform::Synchronize([] {});
        finished = true;
    });
    Thread->AddOfflineEvent(nullptr, retReconnectDB, 0);
    const uint64_t waitStart = realClock.TickCount64();
    while (!started && realClock.TickCount64() - waitStart < 30000)
        std::this_thread::yield();
    ASSERT_TRUE(started);
    GP_UnregisterServerSupervisionHandlers();
    EXPECT_TRUE(finished);
    ASSERT_TRUE(platform::pumpUntil([&] { return finished.load(); }, 30000, &realClock));
    GP_RegisterService<IDirectoryLink>(&DirectoryLink);
    owners.clear();
    EXPECT_TRUE(GP_FreeRuntimeEventsThread(30000));
}

} // namespace
} // namespace sessiontest
