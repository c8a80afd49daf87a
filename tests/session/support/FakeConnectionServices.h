/*
 * Lets tests stand in for the connection's services by assigning public function members. In each
 * fake a nested TService implements the interface and forwards its methods to the members of the
 * same name, through a reference to the enclosing fake. Calls reach the fake only after Register()
 * hands FService to the registration, so a test assigns its answers first. The members start out
 * filled and TService calls them unchecked: replace one with another function, not with null,
 * since calling an empty std::function throws std::bad_function_call.
 */
#pragma once
// Fakes of the connection's services: each holds one std::function per method, named as the method and
// answering what the interface's absent form answers until a test assigns it, and registers itself for
// its lifetime once Register() is called:
//     FakeConnectionCalls Calls;
//     Calls.HasCallsInProgress = [this] { return HasCalls; };
//     Calls.Register();

#include "FakeRegistration.h"
#include "session/connection/ConnectionServices.h"
#include "session/connection/ServerSupervision.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace sessiontest {

class FakeConnectionCalls {
public:
    // Builds a temporary absent form on each call, so no state carries over from one default
    // answer to the next.
    std::function<bool()> HasCallsInProgress = [] {
        return IConnectionCalls::TAbsent().HasCallsInProgress();
    };
    std::function<bool()> ActiveCalls = [] { return IConnectionCalls::TAbsent().ActiveCalls(); };

    void Register() { FRegistration.Register(&FService); }

private:
    // A separate type is needed because one class cannot hold both a function member and an
    // override called HasCallsInProgress. It looks the member up on each call, so a later
    // assignment takes effect at once.
    struct TService final : IConnectionCalls {
        explicit TService(FakeConnectionCalls& fake) : Fake(fake) {}
        bool HasCallsInProgress() override { return Fake.HasCallsInProgress(); }
        bool ActiveCalls() override { return Fake.ActiveCalls(); }
        FakeConnectionCalls& Fake;
    };
    // Holds a reference to this very object, and a copy of it would still refer to the original
    // fake, so a fake should stay where it was built. Members are destroyed in reverse order, so
    // FRegistration goes before the service it was given.
    TService FService{*this};
    FakeRegistration<IConnectionCalls> FRegistration;
};

class FakeFailoverPreferences {
public:
    std::function<bool()> AfterParkShowAllParkDevices = [] {
        return IFailoverPreferences::TAbsent().AfterParkShowAllParkDevices();
    };
    std::function<bool()> PromptToSwitchServers = [] {
        return IFailoverPreferences::TAbsent().PromptToSwitchServers();
    };

    void Register() { FRegistration.Register(&FService); }
    // Lets a test withdraw the preferences while the fake itself lives on.
    void Unregister() { FRegistration.Unregister(); }

private:
    struct TService final : IFailoverPreferences {
        explicit TService(FakeFailoverPreferences& fake) : Fake(fake) {}
        bool AfterParkShowAllParkDevices() override { return Fake.AfterParkShowAllParkDevices(); }
        bool PromptToSwitchServers() override { return Fake.PromptToSwitchServers(); }
        FakeFailoverPreferences& Fake;
    };
    TService FService{*this};
    FakeRegistration<IFailoverPreferences> FRegistration;
};

class FakeConnectionUpkeep {
public:
    // The defaults in this class are written out here and do not go through TAbsent: the actions
    // do nothing and the type code is an empty string.
    std::function<void()> RequestAdministratorMessage = [] {};
    std::function<void()> UpdateSettingsFiles = [] {};
    // The delay is only handed over as a number; nothing here waits or schedules, so a test can
    // check it at once.
    std::function<void(int32_t kind, int32_t delayMs)> AddOfflineEvent = [](int32_t, int32_t) {};
    std::function<void()> StopRecordingTimer = [] {};
    std::function<QString()> SecureDatabaseTypeCode = [] { return QString(); };

    void Register() { FRegistration.Register(&FService); }

private:
    struct TService final : IConnectionUpkeep {
        explicit TService(FakeConnectionUpkeep& fake) : Fake(fake) {}
        void RequestAdministratorMessage() override { Fake.RequestAdministratorMessage(); }
        void UpdateSettingsFiles() override { Fake.UpdateSettingsFiles(); }
        void AddOfflineEvent(int32_t kind, int32_t delayMs) override { Fake.AddOfflineEvent(kind, delayMs); }
        void StopRecordingTimer() override { Fake.StopRecordingTimer(); }
        QString SecureDatabaseTypeCode() override { return Fake.SecureDatabaseTypeCode(); }
        FakeConnectionUpkeep& Fake;
    };
    TService FService{*this};
    FakeRegistration<IConnectionUpkeep> FRegistration;
};

class FakeSupervisionHost {
public:
    std::function<bool()> AgentConnected = [] { return ISupervisionHost::TAbsent().AgentConnected(); };
    // The invokeId travels by reference through TService to this function, so a replacement must
    // also take int32_t& for its value to reach the caller.
    std::function<int32_t(int32_t& invokeId)> AgentKeepAliveRequest = [](int32_t& invokeId) {
        return ISupervisionHost::TAbsent().AgentKeepAliveRequest(invokeId);
    };
    std::function<void(bool keepAliveFailed)> ProcessLostConnection = [](bool keepAliveFailed) {
        ISupervisionHost::TAbsent().ProcessLostConnection(keepAliveFailed);
    };
    std::function<void()> DoDelayedFailedOver = [] { ISupervisionHost::TAbsent().DoDelayedFailedOver(); };
    std::function<void()> DoDelayedBackToPrimary = [] {
        ISupervisionHost::TAbsent().DoDelayedBackToPrimary();
    };

    void Register() { FRegistration.Register(&FService); }
    void Unregister() { FRegistration.Unregister(); }

private:
    // Called on the runtime events thread while the test's thread may assign the members: tests assign
    // them before the handlers run.
    struct TService final : ISupervisionHost {
        explicit TService(FakeSupervisionHost& fake) : Fake(fake) {}
        bool AgentConnected() override { return Fake.AgentConnected(); }
        int32_t AgentKeepAliveRequest(int32_t& invokeId) override {
            return Fake.AgentKeepAliveRequest(invokeId);
        }
        void ProcessLostConnection(bool keepAliveFailed) override {
            Fake.ProcessLostConnection(keepAliveFailed);
        }
        void DoDelayedFailedOver() override { Fake.DoDelayedFailedOver(); }
        void DoDelayedBackToPrimary() override { Fake.DoDelayedBackToPrimary(); }
        FakeSupervisionHost& Fake;
    };
    TService FService{*this};
    FakeRegistration<ISupervisionHost> FRegistration;
};

} // namespace sessiontest
