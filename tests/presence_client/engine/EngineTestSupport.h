/*
 * Stands in for what the presence engine and the status update thread call out to, so that a test
 * steers the answers and reads back the calls. The engine takes FakeEngineHost at construction,
 * RecordingQueue through SetStatusUpdateQueue, and LinkedClient with NoWait through
 * SetLocalPresence. A queued event does not run by itself: the test takes it and calls the engine,
 * as with ConnectServer for retPresenceServerConnect. The queue and the client lock their records
 * because other threads may reach them, while the hosts' settings are plain fields, to be set
 * before a second thread reads them.
 */
#pragma once
// The session and settings as the presence engine reads them, and the status update thread's queue: plain
// fields the tests set, what the engine asks for recorded.

#include "platform/Messages.h"
#include "presence_client/engine/PresenceEngine.h"
#include "presence_client/engine/StatusUpdateThread.h"
#include "tests/presence/fake/PresenceFakes.h"

#include <QMap>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <vector>

namespace enginetest {

class FakeEngineHost : public IPresenceEngineHost {
public:
    bool AgentLoggedIn() override { return LoggedIn; }
    bool UserPreferencesExist() override { return Preferences; }
    bool PresencePreference() override { return PresenceOn; }
    bool CanViewContacts() override { return ViewContacts; }
    // Indexes the array unchecked, so the type must lie in 0 to kDriverTypeCount - 1.
    bool PresenceTypeDisabled(TDriverType type) override { return Disabled[type]; }
    int32_t DisabledPresenceTypeCount() override { return DisabledCount; }
    bool DataIntegrityCheck() override { return Checksum; }
    int32_t PresenceStartupTriggerDelay() override { return StartupDelay; }
    int32_t RemoteConnectionMaxTries() override { return MaxTries; }
    int32_t RetryConnectionDelayMS() override { return RetryDelay; }
    int32_t SkypeConnectionMaxTries() override { return 0; }
    int32_t PresenceRefreshDelay(TDriverType) override { return 10000; }
    bool ValidEmail(const QString& address) override { return address.contains('@'); }
    QString PresenceURI(IPresenceContact* contact, TDriverType type) override {
        // A pair that was never set yields an empty address. The key is the contact's pointer, so
        // an entry serves that one object and not another contact with the same key text.
        return Addresses.value({contact, type});
    }
    void StoreLocalPresence(const QString&, TDriverType, int32_t, const QString&) override {}
    bool LocalSourceSearching() override { return true; }
    IPresenceContact* HintContact() override { return nullptr; }
    void RefreshDirectoryList() override { ++DirectoryRefreshes; }
    void RemovePresenceObjects() override { ++PresenceObjectRemovals; }

    int32_t DirectoryRefreshes = 0;
    int32_t PresenceObjectRemovals = 0;
    bool LoggedIn = true, Preferences = true, PresenceOn = true, ViewContacts = true;
    bool Checksum = false;
    std::array<bool, kDriverTypeCount> Disabled{};
    // Independent of Disabled: setting Disabled[dtHalcot] leaves this count at 0, so a test that
    // needs both sets both.
    int32_t DisabledCount = 0;
    int32_t StartupDelay = 1500;
    // Zero does not mean no attempt: the engine tests expect 4 connects for 0 and for -1, but 2
    // for 1 and 6 for 5.
    int32_t MaxTries = 0;
    int32_t RetryDelay = 250;
    QMap<std::pair<IPresenceContact*, TDriverType>, QString> Addresses;
};

// The events queued, in order, with their delays.
class RecordingQueue : public IStatusUpdateQueue {
public:
    struct TQueued {
        TRuntimeEventType Type;
        int32_t DelayMS;
    };
    // The delay is only stored, so an event can be taken at once whatever its delay.
    bool AddOfflineEvent(TRuntimeEventType type, int32_t delayMS) override {
        std::lock_guard guard(FLock);
        FQueued.push_back({type, delayMS});
        return true;
    }
    // Returns a copy made under the lock, so the caller can index it while another thread goes on
    // queueing.
    std::vector<TQueued> Queued() const {
        std::lock_guard guard(FLock);
        return FQueued;
    }
    // Takes the oldest queued event; false when none is left.
    bool Take(TQueued& event) {
        std::lock_guard guard(FLock);
        // On an empty queue the caller's event keeps its old contents, so only the result tells
        // whether it was filled.
        if (FQueued.empty()) return false;
        event = FQueued.front();
        FQueued.erase(FQueued.begin());
        return true;
    }

private:
    mutable std::mutex FLock;
    std::vector<TQueued> FQueued;
};

// The instant-messaging client as its thread sees it: linked at once, every address asked recorded and
// answered available.
class LinkedClient : public ILocalPresenceLibrary {
public:
    bool Initialize() override { return true; }
    QString GetStatusAndNotes(const QString& address) override {
        std::lock_guard guard(FLock);
        // Repeated addresses are kept, so comparing the list with a single address also shows that
        // it was asked only once.
        FAsked << address;
        return QStringLiteral("2;");
    }
    void StartInstantMessage(const QString&) override {}
    bool IsLoaded() override { return true; }
    void UnloadDLL() override {}
    QStringList AskedFor() const {
        std::lock_guard guard(FLock);
        return FAsked;
    }

private:
    mutable std::mutex FLock;
    QStringList FAsked;
};

// Reconnects are not waited for.
class NoWait : public ILocalPresenceWait {
public:
    void WaitSeconds(int32_t, const QThread&) override {}
};

// The window and session: rows handed out as set, everything the thread asks recorded.
class FakeStatusUpdateHost : public IStatusUpdateHost {
public:
    int32_t LayoutState() override { return Layout; }
    bool BLFPreference() override { return BLF; }
    bool ShutdownInitiated() override { return Shutdown; }
    bool AgentConnectedOrLoggedIn() override { return Connected; }
    int32_t StartupTriggerDelayMS() override { return StartupDelay; }
    int32_t ScreenRefreshTriggerDelayMS() override { return 500; }
    int32_t DeviceStatusRefreshDelayMS() override { return 30000; }
    // Keeps the thread of the last call only, but the force flags of each call in order.
    void CollectVisibleRows(bool forceContacts, bool forceCalls, TVisibleRows& rows) override {
        CollectedOnMainThread = platform::IsMainThread();
        Forces.emplace_back(forceContacts, forceCalls);
        // Replaces whatever the caller had in rows and keeps the set rows for the next call.
        rows = Rows;
    }
    bool CanMonitorResource(const QString& driver) override { return driver == "RES"; }
    bool CanMonitorDevice(const QString& driver) override { return driver == "DEV"; }
    // One call adds one element, even for an empty request list, so a test can tell one call with
    // two subscriptions from two calls with one each.
    void OpenResourceSubscription(const std::vector<TDeviceSubscription>& requests) override {
        ResourceRequests.push_back(requests);
    }
    void OpenDeviceSubscription(const std::vector<TDeviceSubscription>& requests) override {
        DeviceRequests.push_back(requests);
    }
    // Unlike the subscription requests, each call overwrites the results of the one before.
    void ApplyRefreshResults(const std::vector<TRefreshResult>& results) override { Results = results; }
    bool FindContactPresence(const QString& key,
                             std::array<TCustomPresenceStatus*, kDriverTypeCount>& statuses,
                             TRRGDetails*& group) override {
        // Counted before the key is checked, so failed lookups count too.
        ++PresenceLookups;
        // The key is fixed here and not read from Contact, whose own key is not compared.
        if (key != "C1" || !Contact) return false;
        // Fills only the slots of types the contact has; the others keep the caller's values. With
        // two statuses of one type the later one wins. The pointers stay owned by the contact.
        for (const auto& status : Contact->Statuses)
            statuses[status->DriverType()] = status.get();
        group = Group;
        return true;
    }
    // The statuses of MainContact, which only the main thread may touch.
    bool FindMainThreadPresence(const QString& key,
                                std::array<TCustomPresenceStatus*, kDriverTypeCount>& statuses,
                                TRRGDetails*& group) override {
        // Counts a call from a wrong thread and still answers it, so the test can check the total
        // at the end.
        if (!platform::IsMainThread()) ++MainLookupsElsewhere;
        if (!MainContact || key != MainContact->Key()) return false;
        for (const auto& status : MainContact->Statuses)
            statuses[status->DriverType()] = status.get();
        group = Group;
        return true;
    }
    QString HintContactKey() override {
        ++Hints;
        return HintKey;
    }

    int32_t Layout = 2;
    // A thread that waits out its start-up delay keeps its queue as it was given.
    int32_t StartupDelay = 0;
    bool BLF = true, Shutdown = false, Connected = true;
    TVisibleRows Rows;
    bool CollectedOnMainThread = false;
    std::vector<std::pair<bool, bool>> Forces;
    std::vector<std::vector<TDeviceSubscription>> ResourceRequests, DeviceRequests;
    std::vector<TRefreshResult> Results;
    int32_t PresenceLookups = 0;
    // The contact the presence hint shows; empty: no hint.
    QString HintKey;
    int32_t Hints = 0;
    // Not owned: the test keeps the contact alive while lookups can run. Null makes every lookup
    // through it fail.
    presencetest::RecordingContact* Contact = nullptr;
    TRRGDetails* Group = nullptr;
    presencetest::RecordingContact* MainContact = nullptr;
    // Atomic because it is raised just when the caller is not the main thread, while the test may
    // be reading it.
    std::atomic<int32_t> MainLookupsElsewhere{0};
};

} // namespace enginetest
