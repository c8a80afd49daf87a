/*
 * Supplies the presence engine with settings and catches the events it queues, without a login or
 * a running update thread. The engine asks FakeEngineHost, which answers from fields a test may
 * change between calls, or with fixed values. Events go into RecordingQueue, where a test can look
 * at them with Queued() or remove them one by one with Take(). Only the queue has a lock, so host
 * fields should be set before other threads read them.
 */
#pragma once
// The session and settings as the presence engine reads them, and the status update thread's queue: plain
// fields the tests set, what the engine asks for recorded.

#include "presence_server/engine/PresenceEngine.h"

#include <QMap>

#include <mutex>
#include <vector>

namespace enginetest {

class FakeEngineHost : public IPresenceEngineHost {
public:
    bool AgentLoggedIn() override { return LoggedIn; }
    bool UserPreferencesExist() override { return Preferences; }
    bool PresencePreference() override { return PresenceOn; }
    bool CanViewContacts() override { return ViewContacts; }
    // The type is used directly as an index, so it has to lie below kDriverTypeCount.
    bool PresenceTypeDisabled(TDriverType type) override { return Disabled[type]; }
    // Independent of the Disabled array: a test that disables a type sets the count as well if the
    // engine is to see both.
    int32_t DisabledPresenceTypeCount() override { return DisabledCount; }
    bool DataIntegrityCheck() override { return false; }
    int32_t PresenceStartupTriggerDelay() override { return StartupDelay; }
    int32_t RemoteConnectionMaxTries() override { return MaxTries; }
    int32_t RetryConnectionDelayMS() override { return RetryDelay; }
    int32_t SkypeConnectionMaxTries() override { return 0; }
    int32_t PresenceRefreshDelay(TDriverType) override { return 10000; }
    // Only looks for an at sign, so even "@" passes.
    bool ValidEmail(const QString& address) override { return address.contains('@'); }
    QString PresenceURI(IPresenceContact* contact, TDriverType type) override {
        // A pair that was not set gives an empty address. The type is part of the key, so one
        // contact can have a different address for each driver type.
        return Addresses.value({contact, type});
    }
    void StoreLocalPresence(const QString&, TDriverType, int32_t, const QString&) override {}
    bool LocalSourceSearching() override { return true; }
    IPresenceContact* HintContact() override { return nullptr; }

    bool LoggedIn = true, Preferences = true, PresenceOn = true, ViewContacts = true;
    std::array<bool, kDriverTypeCount> Disabled{};
    int32_t DisabledCount = 0;
    int32_t StartupDelay = 1500;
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
    bool AddOfflineEvent(TRuntimeEventType type, int32_t delayMS) override {
        std::lock_guard guard(FLock);
        FQueued.push_back({type, delayMS});
        // The queue accepts everything, and the delay is stored but not waited for.
        return true;
    }
    std::vector<TQueued> Queued() const {
        std::lock_guard guard(FLock);
        return FQueued;
    }
    // Takes the oldest queued event; false when none is left.
    bool Take(TQueued& event) {
        std::lock_guard guard(FLock);
        if (FQueued.empty()) return false;
        event = FQueued.front();
        FQueued.erase(FQueued.begin());
        return true;
    }

private:
    mutable std::mutex FLock;
    std::vector<TQueued> FQueued;
};

} // namespace enginetest
