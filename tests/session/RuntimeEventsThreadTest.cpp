#include "RuntimeTestSupport.h"
#include "support/FakePreferenceLogin.h"

#include "platform/Messages.h"
#include "session/threads/SnapShotTransaction.h"

#include <QThread>

#include <functional>
#include <thread>
#include <vector>

namespace sessiontest {
namespace {

// The runtime events thread as a test drives it: not started, steps run on the test's thread (the main
// thread) at the manual clock's time.
class RuntimeEventsThreadTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        Thread = GP_CreateRuntimeEventsThread(false);
    }
    // Runs everything due now; the kinds run, in order.
    std::vector<TRuntimeEventType> RunDue() {
        std::vector<TRuntimeEventType> ran;
        while (true) {
            const std::vector<const TRuntimeEventItem*> items = Thread->Events().ItemsInOrder();
            if (items.empty() || items.front()->RunAt() > Now()) break;
            ran.push_back(items.front()->EventType);
            EXPECT_TRUE(Thread->ProcessNextEvent(Now()));
        }
        return ran;
    }
    // Records each run of a kind: its param and whether it ran on the main thread.
    void Record(TRuntimeEventType kind) {
        GP_RegisterRuntimeEventHandler(kind, [this](TRuntimeEventsThread& thread, TRuntimeEventItem& item) {
            EXPECT_EQ(thread.CurrentItem(), &item);
            Ran.push_back({item.EventType, item.Param, platform::IsMainThread()});
        });
    }
    std::vector<TRuntimeEventType> Kinds() const {
        std::vector<TRuntimeEventType> kinds;
        for (const TRuntimeEventItem* item : Thread->Events().ItemsInOrder())
            kinds.push_back(item->EventType);
        return kinds;
    }

    struct TRun {
        TRuntimeEventType Kind;
        int32_t Param;
        bool OnMain;
    };
    std::shared_ptr<TRuntimeEventsThread> Thread;
    std::vector<TRun> Ran;
    FakePreferenceLogin PreferenceLogin;
    TScopedService<IPreferenceLogin> PreferenceLoginScope{&PreferenceLogin};
};

TEST_F(RuntimeEventsThreadTest, EqualRunTimesRunInQueueOrderAndAClockChangeRunsFirst) {
    for (TRuntimeEventType kind : {retContactDetails, retDirGroup, retDirGroupNo, retQueueDetails})
        Record(kind);
    Record(retTimeChangeDetected);
    Thread->AddOfflineEvent(nullptr, retQueueDetails, 3000);
    for (TRuntimeEventType kind : {retContactDetails, retDirGroup, retDirGroupNo})
        Thread->AddOfflineEvent(nullptr, kind, 0);
    Thread->AddTimeChangeEvent(3600);
    EXPECT_EQ(RunDue(), (std::vector<TRuntimeEventType>{retTimeChangeDetected, retContactDetails, retDirGroup,
                                                        retDirGroupNo}));
    Clock.Advance(2999);
    EXPECT_FALSE(Thread->ProcessNextEvent(Now())); // a millisecond early
    Clock.Advance(1);
    EXPECT_EQ(RunDue(), std::vector<TRuntimeEventType>{retQueueDetails});
    ASSERT_EQ(Ran.size(), 5u);
    for (const TRun& run : Ran)
        EXPECT_TRUE(run.OnMain); // no other thread here: even thread kinds run on the caller
}

TEST_F(RuntimeEventsThreadTest, DeferredPreferenceSavesAreDebouncedToOneRunOnTheMainThread) {
    // The save itself: the store asks whether the operator is logged in before sending anything.
    G_DBUserPreferences = std::make_unique<TDBUserPreferences>();
    G_DBUserPreferences->Modified = true;
    std::vector<bool> asked;
    PreferenceLogin.LoggedInFn = [&] {
        asked.push_back(platform::IsMainThread());
        return false;
    };

    GP_QueueDelayedUserPrefsUpdate();
    Clock.Advance(400);
    GP_QueueDelayedUserPrefsUpdate();
    Clock.Advance(400);
    GP_QueueDelayedUserPrefsUpdate();
    const int64_t third = Now();
    ASSERT_EQ(Thread->Events().Count(), 1);
    EXPECT_EQ(Thread->Events().ItemsInOrder().front()->RunAt(), third + 5000);

    Clock.Advance(4999);
    EXPECT_TRUE(RunDue().empty());
    EXPECT_TRUE(asked.empty());
    Clock.Advance(1);
    EXPECT_EQ(RunDue(), std::vector<TRuntimeEventType>{retDelayedUserPrefsUpdate});
    EXPECT_EQ(asked, std::vector<bool>{true});

    // Taken means the slot is free: the next request queues afresh and the layout save is its own.
    GP_QueueDelayedUserPrefsUpdate();
    GP_Service<IPreferenceEvents>().AddOfflineEvent(retDelayedLayoutUpdate, 5000);
    EXPECT_EQ(Thread->Events().Count(), 2);
    Clock.Advance(5000);
    EXPECT_EQ(RunDue(), (std::vector<TRuntimeEventType>{retDelayedUserPrefsUpdate, retDelayedLayoutUpdate}));
    EXPECT_EQ(asked.size(), 2u);

    // Freeing the thread withdraws its queue from the preferences.
    ASSERT_TRUE(GP_FreeRuntimeEventsThread());
    EXPECT_EQ(GP_FindService<IPreferenceEvents>(), nullptr);
    GP_QueueDelayedUserPrefsUpdate(); // nothing to queue on, nothing happens
}

TEST_F(RuntimeEventsThreadTest, SlottedKindsReplaceTheirPendingEvent) {
    struct TCase {
        TRuntimeEventType First, Second;
    };
    const TCase cases[] = {
        {retUpdateContactSidePanelChangeTab, retUpdateContactSidePanelNoChangeTab},
        {retUpdateContactSidePanelNoChangeTab, retUpdateContactSidePanelChangeTab},
        {retStartLogonDownload, retStartLogonDownload},
        {retDelayedPrimaryToBackup, retDelayedPrimaryToBackup},
        {retDelayedBackupToPrimary, retDelayedBackupToPrimary},
        {retDelayedLayoutUpdate, retDelayedLayoutUpdate},
    };
    std::atomic<int> freed{0};
    for (const TCase& c : cases) {
        SCOPED_TRACE(RuntimeEventTypeName(c.First).toStdString());
        Thread->AddOfflineEvent(std::make_unique<TCountedData>(freed), c.First, 500);
        Clock.Advance(100);
        Thread->AddOfflineEvent(nullptr, c.Second, 500);
        ASSERT_EQ(Kinds(), std::vector<TRuntimeEventType>{c.Second});
        EXPECT_EQ(Thread->Events().ItemsInOrder().front()->RunAt(), Now() + 500);
        Clock.Advance(500);
        EXPECT_EQ(RunDue().size(), 1u);
    }
    EXPECT_EQ(freed, 6); // a replaced event's data goes with it

    // Other kinds queue side by side.
    Thread->AddOfflineEvent(nullptr, retReconnectDB, 100);
    Thread->AddOfflineEvent(nullptr, retReconnectDB, 100);
    EXPECT_EQ(Thread->Events().Count(), 2);
}

TEST_F(RuntimeEventsThreadTest, ASlotIsFreedWhenItsEventIsTakenOrDeleted) {
    Record(retDelayedPrimaryToBackup);
    Record(retUpdateContactSidePanelChangeTab);
    Thread->AddOfflineEvent(nullptr, retDelayedPrimaryToBackup, 0);
    EXPECT_EQ(RunDue().size(), 1u);
    // The slot no longer points at the freed item: neither the delete nor a new event touches it.
    Thread->DeleteDelayedPrimaryToBackupItem();
    Thread->AddOfflineEvent(nullptr, retDelayedPrimaryToBackup, 0);
    EXPECT_EQ(RunDue().size(), 1u);

    Thread->AddContactSidePanelUpdate(true);
    Thread->AddContactSidePanelUpdate(false);
    Thread->DeleteUpdateContactItem();
    Thread->AddOfflineEvent(nullptr, retStartLogonDownload, 10);
    Thread->DeleteStartLogonDownloadItem();
    Thread->AddOfflineEvent(nullptr, retDelayedBackupToPrimary, 10);
    Thread->DeleteDelayedBackupToPrimaryItem();
    EXPECT_EQ(Thread->Events().Count(), 0);
    EXPECT_EQ(Ran.size(), 2u);

    // Both deferred saves go at once, and only they.
    GP_QueueDelayedUserPrefsUpdate();
    Thread->AddOfflineEvent(nullptr, retDelayedLayoutUpdate, 5000);
    Thread->AddOfflineEvent(nullptr, retReconnectDB, 10);
    Thread->DeleteDelayedSaveItems();
    EXPECT_EQ(Kinds(), std::vector<TRuntimeEventType>{retReconnectDB});
    Thread->DeleteDelayedSaveItems(); // nothing left: nothing else goes
    EXPECT_EQ(Kinds(), std::vector<TRuntimeEventType>{retReconnectDB});
    // The freed slots take the next saves.
    GP_QueueDelayedUserPrefsUpdate();
    Thread->AddOfflineEvent(nullptr, retDelayedLayoutUpdate, 5000);
    EXPECT_EQ(Thread->Events().Count(), 3);
}

TEST_F(RuntimeEventsThreadTest, PreferenceKindsCarryTheirParam) {
    Thread->AddOfflineEvent(nullptr, retUserPreferencesReq, 0);
    Thread->AddOfflineEvent(nullptr, retUserPreferencesAuto, 0);
    const auto items = Thread->Events().ItemsInOrder();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->Param, 1);
    EXPECT_EQ(items[1]->Param, 0);
}

TEST_F(RuntimeEventsThreadTest, KeepAlivesFollowTheAllUsersIntervalsAndZeroQueuesNone) {
    Qelcfg->IPRetryDelayMilliseconds = 30000;
    Qelcfg->PRESKeepaliveDelayMilliseconds = 0;
    Qelcfg->CTIServerKeepaliveDelayMilliseconds = 2000;
    Thread->StartKeepAlives();
    Thread->AddKeepAliveEvent(3); // no such server
    const auto items = Thread->Events().ItemsInOrder();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->EventType, retCheckIPStatus);
    EXPECT_EQ(items[0]->Param, 2);
    EXPECT_EQ(items[0]->RunAt(), Now() + 2000);
    EXPECT_EQ(items[1]->Param, 0);
    EXPECT_EQ(items[1]->RunAt(), Now() + 30000);

    // The check runs on the main thread with its server kind.
    Record(retCheckIPStatus);
    Clock.Advance(30000);
    RunDue();
    ASSERT_EQ(Ran.size(), 2u);
    EXPECT_EQ(Ran[0].Param, 2);
    EXPECT_EQ(Ran[1].Param, 0);
}

TEST_F(RuntimeEventsThreadTest, AutomaticRecordingWaitsTheConfiguredDelayOrPostsAtOnce) {
    Thread->AddAutoVoiceRecordCallEvent(77);
    auto items = Thread->Events().ItemsInOrder();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->EventType, retAutoVoiceRecord);
    EXPECT_EQ(items[0]->Param, 77);
    EXPECT_EQ(items[0]->RunAt(), Now() + 1500);
    EXPECT_TRUE(UI.Calls().isEmpty());

    Qelcfg->AutoRecordDelayMilliseconds = 0;
    Thread->AddAutoVoiceRecordCallEvent(78);
    EXPECT_EQ(Thread->Events().Count(), 1);
    EXPECT_EQ(UI.Calls(), QStringList{"PostToMainWindow(1043,78,0)"});
}

TEST_F(RuntimeEventsThreadTest, NothingIsQueuedOnceTerminatedButDeletesStillWork) {
    Thread->AddOfflineEvent(nullptr, retAutoLogout, 1000);
    Thread->AddDeviceSnapShotStartEvent();
    Thread->Terminate();
    Qelcfg->IPRetryDelayMilliseconds = 1000;
    std::atomic<int> freed{0};
    Thread->AddOfflineEvent(std::make_unique<TCountedData>(freed), retReconnectDB, 0);
    EXPECT_EQ(freed, 1); // refused data is not kept
    Thread->AddTimeChangeEvent(60);
    Thread->AddKeepAliveEvent(0);
    Thread->AddAutoVoiceRecordCallEvent(5);
    Thread->AddContactSidePanelUpdate(true);
    Thread->AddDeviceSnapShotEndEvent();
    EXPECT_EQ(Kinds(), std::vector<TRuntimeEventType>{retAutoLogout});
    Thread->DeleteAutoLogoutItem();
    EXPECT_EQ(Thread->Events().Count(), 0);
}

TEST_F(RuntimeEventsThreadTest, FreeingTheThreadFreesTheDataOfPendingEvents) {
    std::atomic<int> freed{0};
    Thread->AddOfflineEvent(std::make_unique<TCountedData>(freed), retContactDetails, 60000);
    Thread->AddOfflineEvent(std::make_unique<TCountedData>(freed), retDelayedLayoutUpdate, 60000);
    Thread->AddTimeChangeEvent(-3600);
    Thread->AddDeviceSnapShotStartEvent();
    std::unique_ptr<TObject> snapshot = std::make_unique<TCountedData>(freed);
    Thread->AddDeviceSnapShotEvent(snapshot);
    Thread.reset();
    EXPECT_TRUE(GP_FreeRuntimeEventsThread());
    EXPECT_EQ(freed, 3);
}

TEST_F(RuntimeEventsThreadTest, DeviceSnapshotsTravelAsOneTransaction) {
    std::atomic<int> freed{0};
    auto snapshot = [&] { return std::unique_ptr<TObject>(std::make_unique<TCountedData>(freed)); };

    // Without an open transaction a snapshot is dropped and an end queues nothing.
    std::unique_ptr<TObject> stray = snapshot();
    Thread->AddDeviceSnapShotEvent(stray);
    EXPECT_EQ(stray, nullptr);
    EXPECT_EQ(freed, 1);
    Thread->AddDeviceSnapShotEndEvent();
    EXPECT_EQ(Thread->Events().Count(), 0);

    // A second start drops what the first gathered.
    Thread->AddDeviceSnapShotStartEvent();
    std::unique_ptr<TObject> early = snapshot();
    Thread->AddDeviceSnapShotEvent(early);
    Thread->AddDeviceSnapShotStartEvent();
    EXPECT_EQ(freed, 2);
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<TObject> one = snapshot();
        Thread->AddDeviceSnapShotEvent(one);
        EXPECT_EQ(one, nullptr);
    }
    Thread->AddDeviceSnapShotEndEvent();
    Thread->AddDeviceSnapShotEndEvent(); // closed already

    size_t received = 0;
    GP_RegisterRuntimeEventHandler(
        retCallDeviceSnapShot, [&](TRuntimeEventsThread&, TRuntimeEventItem& item) {
            auto* transaction = dynamic_cast<TSnapShotTransaction*>(item.Data.get());
            ASSERT_NE(transaction, nullptr);
            received = transaction->Snapshots.size();
        });
    EXPECT_EQ(RunDue(), std::vector<TRuntimeEventType>{retCallDeviceSnapShot});
    EXPECT_EQ(received, 3u);
    EXPECT_EQ(freed, 5); // the handler kept nothing: the transaction went with its event
}

TEST_F(RuntimeEventsThreadTest, KindsWithoutHandlerOrPlaceAreDropped) {
    EXPECT_FALSE(
        GP_RegisterRuntimeEventHandler(retAutoSearchTimer, [](TRuntimeEventsThread&, TRuntimeEventItem&) {}));
    EXPECT_FALSE(
        GP_RegisterRuntimeEventHandler(retReserved18, [](TRuntimeEventsThread&, TRuntimeEventItem&) {}));
    EXPECT_FALSE(GP_RegisterRuntimeEventHandler(63, [](TRuntimeEventsThread&, TRuntimeEventItem&) {}));
    EXPECT_EQ(RuntimeEventWhere(retDisablePresence), rewNone);
    EXPECT_EQ(RuntimeEventWhere(retContactDetails), rewThread);
    EXPECT_EQ(RuntimeEventWhere(retContactNumbers), rewMainThread);

    std::atomic<int> freed{0};
    Thread->AddOfflineEvent(std::make_unique<TCountedData>(freed), retRoboSearch, 0);
    Thread->AddOfflineEvent(std::make_unique<TCountedData>(freed), retContactInfo, 0); // no handler
    EXPECT_EQ(RunDue().size(), 2u);
    EXPECT_EQ(freed, 2);

    // A failing handler is logged and the next event still runs.
    GP_RegisterRuntimeEventHandler(retReconnectDB, [](TRuntimeEventsThread&, TRuntimeEventItem&) {
        throw std::runtime_error("database gone");
    });
    Record(retCTIServerConnect);
    Thread->AddOfflineEvent(nullptr, retReconnectDB, 0);
    Thread->AddOfflineEvent(nullptr, retCTIServerConnect, 0);
    EXPECT_EQ(RunDue().size(), 2u);
    EXPECT_EQ(Ran.size(), 1u);
}

TEST_F(RuntimeEventsThreadTest, AStaleTokenEventDoesNothing) {
    bool loggedIn = true;
    PreferenceLogin.LoggedInFn = [&] { return loggedIn; };
    std::vector<uint64_t> calls;
    GP_RegisterRuntimeEventHandler(retAutoLogout, [&](TRuntimeEventsThread&, TRuntimeEventItem& item) {
        calls.push_back(item.SSOGeneration);
    });

    // Two automatic logouts for one token: both stay queued; the delete takes the later one only.
    GP_NextSSOTokenGeneration();
    Thread->AddOfflineEvent(nullptr, retAutoLogout, 1000);
    Thread->AddOfflineEvent(nullptr, retAutoLogout, 2000);
    EXPECT_EQ(Thread->Events().Count(), 2);
    Thread->DeleteAutoLogoutItem();
    ASSERT_EQ(Thread->Events().Count(), 1);
    EXPECT_EQ(Thread->Events().ItemsInOrder().front()->RunAt(), Now() + 1000);

    // A new token came in the meantime: the earlier token's logout is dropped.
    GP_NextSSOTokenGeneration();
    Clock.Advance(1000);
    EXPECT_EQ(RunDue().size(), 1u);
    EXPECT_TRUE(calls.empty());

    // Queued for the token in force: it runs, once logged in.
    Thread->AddOfflineEvent(nullptr, retAutoLogout, 0);
    Thread->AddOfflineEvent(nullptr, retAutoLogout, 0);
    loggedIn = false;
    RunDue();
    EXPECT_TRUE(calls.empty());
    Thread->AddOfflineEvent(nullptr, retAutoLogout, 0);
    loggedIn = true;
    RunDue();
    EXPECT_EQ(calls, std::vector<uint64_t>{GP_SSOTokenGeneration()});

    // Nothing left to delete.
    Thread->DeleteAutoLogoutItem();
    Thread->DeleteRefreshSSOTokenItem();
}

// The real thread: main-thread kinds run there while the worker waits for them.
TEST_F(RuntimeEventsThreadTest, MainThreadKindsRunThereWhileTheWorkerWaits) {
    GP_FreeRuntimeEventsThread();
    Thread = GP_CreateRuntimeEventsThread(true);
    std::atomic<bool> workerRan{false}, mainRan{false};
    std::atomic<bool> workerWasMain{true}, mainWasMain{false}, workerWaiting{false};
    GP_RegisterRuntimeEventHandler(retContactDetails, [&](TRuntimeEventsThread&, TRuntimeEventItem&) {
        workerWasMain = platform::IsMainThread();
        workerRan = true;
    });
    GP_RegisterRuntimeEventHandler(retContactNumbers,
                                   [&](TRuntimeEventsThread& thread, TRuntimeEventItem& item) {
                                       mainWasMain = platform::IsMainThread();
                                       // The worker is parked on this very item until the handler returns.
                                       workerWaiting = thread.CurrentItem() == &item && thread.Running();
                                       mainRan = true;
                                   });
    Thread->AddOfflineEvent(nullptr, retContactDetails, 0);
    Thread->AddOfflineEvent(nullptr, retContactNumbers, 0);
    static const platform::TSystemClock realClock; // the test clock stands still
    ASSERT_TRUE(platform::pumpUntil([&] { return workerRan && mainRan; }, 30000, &realClock));
    EXPECT_FALSE(workerWasMain);
    EXPECT_TRUE(mainWasMain);
    EXPECT_TRUE(workerWaiting);
    EXPECT_TRUE(GP_FreeRuntimeEventsThread(30000));
}

// Shut-down while the worker waits for the main thread and producers on other threads keep queueing.
TEST_F(RuntimeEventsThreadTest, ShutdownWithAMainThreadStepPendingEndsInABoundedWait) {
    GP_FreeRuntimeEventsThread();
    Thread = GP_CreateRuntimeEventsThread(true);
    std::atomic<int> mainCalls{0};
    GP_RegisterRuntimeEventHandler(retContactNumbers,
                                   [&](TRuntimeEventsThread&, TRuntimeEventItem&) { ++mainCalls; });
    GP_RegisterRuntimeEventHandler(retContactDetails, [](TRuntimeEventsThread&, TRuntimeEventItem&) {});
    std::atomic<TRuntimeEventItem*> before{nullptr};
    GP_RegisterRuntimeEventHandler(retQueueDetails,
                                   [&](TRuntimeEventsThread&, TRuntimeEventItem& item) { before = &item; });
    // Queued first, so nothing the producers add comes between them.
    Thread->AddOfflineEvent(nullptr, retQueueDetails, 0);
    Thread->AddOfflineEvent(nullptr, retContactNumbers, 0);

    std::atomic<bool> stop{false};
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p)
        producers.emplace_back([&stop, p] {
            while (!stop) {
                if (auto thread = GP_RuntimeEventsThread()) {
                    thread->AddOfflineEvent(nullptr, p % 2 ? retContactDetails : retDelayedLayoutUpdate, 0);
                    thread->AddContactSidePanelUpdate(p % 2 == 0);
                    thread->DeleteUpdateContactItem();
                }
                std::this_thread::yield();
            }
        });

    // The worker moves on to the main-thread event and waits for the main thread, which is busy here.
    while (!before || !Thread->CurrentItem() || Thread->CurrentItem() == before.load())
        std::this_thread::yield();

    EXPECT_TRUE(GP_FreeRuntimeEventsThread(30000));
    EXPECT_TRUE(Thread->Finished());
    EXPECT_EQ(mainCalls, 0); // the pending step returned at once
    stop = true;
    for (std::thread& producer : producers)
        producer.join();
    Thread.reset();
}

// Waits without processing the main thread's events, on real time (the test clock stands still).
bool SpinUntil(const std::function<bool()>& done) {
    static const platform::TSystemClock realClock;
    const uint64_t start = realClock.TickCount64();
    while (!done()) {
        if (realClock.TickCount64() - start > 30000) return false;
        std::this_thread::yield();
    }
    return true;
}

// What a handler refers to may go once its registration is replaced: the replacement waits for a call on
// the worker, processing the main thread's events meanwhile (this one needs the main thread to end).
TEST_F(RuntimeEventsThreadTest, ReplacingAHandlerWaitsForItsCallOnTheWorker) {
    GP_FreeRuntimeEventsThread();
    Thread = GP_CreateRuntimeEventsThread(true);
    auto owner = std::make_unique<std::atomic<int>>(0);
    std::atomic<bool> started{false}, finished{false};
    GP_RegisterRuntimeEventHandler(retReconnectDB,
                                   [&, counter = owner.get()](TRuntimeEventsThread&, TRuntimeEventItem&) {
                                       started = true;
                                       platform::Synchronize([] {});
                                       ++*counter;
                                       finished = true;
                                   });
    Thread->AddOfflineEvent(nullptr, retReconnectDB, 0);
    ASSERT_TRUE(SpinUntil([&] { return started.load(); }));

    GP_RegisterRuntimeEventHandler(retReconnectDB, nullptr);
    EXPECT_TRUE(finished);
    static const platform::TSystemClock realClock;
    ASSERT_TRUE(platform::pumpUntil([&] { return finished.load(); }, 30000, &realClock));
    owner.reset();
    EXPECT_TRUE(GP_FreeRuntimeEventsThread(30000));
}

// A main-thread kind is looked up on the main thread when it runs: one unregistered there while the
// worker was already on its way does not run.
TEST_F(RuntimeEventsThreadTest, AMainThreadKindUnregisteredMeanwhileDoesNotRun) {
    GP_FreeRuntimeEventsThread();
    Thread = GP_CreateRuntimeEventsThread(true);
    std::atomic<int> calls{0};
    GP_RegisterRuntimeEventHandler(retRefreshCFwdDevices,
                                   [&](TRuntimeEventsThread&, TRuntimeEventItem&) { ++calls; });
    Thread->AddOfflineEvent(nullptr, retRefreshCFwdDevices, 0);
    // The worker holds the item and waits for the main thread, which is busy here.
    ASSERT_TRUE(SpinUntil([&] { return Thread->CurrentItem() != nullptr; }));

    GP_RegisterRuntimeEventHandler(retRefreshCFwdDevices, nullptr);
    static const platform::TSystemClock realClock;
    ASSERT_TRUE(platform::pumpUntil([&] { return Thread->CurrentItem() == nullptr; }, 30000, &realClock));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(GP_FreeRuntimeEventsThread(30000));
}

} // namespace
} // namespace sessiontest
