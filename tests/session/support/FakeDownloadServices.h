/*
 * Forwards each virtual call to the public std::function named after it and copes with an empty
 * one, so code under test may call a method that no test has prepared. The events fake then hands
 * the call to the interface's own TAbsent object, while the other fakes do nothing or return
 * false, zero or null themselves. No fake here records calls or takes a lock; a test that wants
 * counts, order or arguments captures its own variables in the functions. None registers itself
 * either, so the test hands the object over and keeps it alive for as long as the code may call
 * it.
 */
#pragma once
// Stand-ins for what a logon download, a configuration collection, the holder stand-ins and the speed
// dial list need of the console. Each answer is a public member that a test sets; unset, it answers as
// the interface's absent form.

#include "session/download/DownloadServices.h"
#include "session/download/SpeedDialSortList.h"

#include <functional>
#include <memory>

namespace sessiontest {

class FakeDownloadHost final : public IDownloadHost {
public:
    std::function<void()> MakeAgentReadyAfterLoginFn;
    std::function<bool()> PreferencesLoadedFn;
    std::function<bool()> HasUserPreferencesRecordFn;
    // The result belongs to the caller, so a function that may be called twice has to make a new
    // object each time or return null later. std::function needs a copyable target, so a lambda
    // here cannot own a captured unique_ptr; capture a reference to one that the test holds.
    std::function<std::unique_ptr<TObject>()> TakeReceivedPreferencesFn;
    std::function<bool()> IsAutoGreetAvailableFn;
    std::function<void()> RequestMediaPhrasesFn;
    std::function<bool()> PresenceAllowedAndEnabledFn;
    std::function<bool()> IsFailoverInProgressFn;
    std::function<void()> DownloadDBDetailsFn;

    void MakeAgentReadyAfterLogin() override { Run(MakeAgentReadyAfterLoginFn); }
    bool PreferencesLoaded() override { return Ask(PreferencesLoadedFn); }
    bool HasUserPreferencesRecord() override { return Ask(HasUserPreferencesRecordFn); }
    std::unique_ptr<TObject> TakeReceivedPreferences() override {
        // Ask serves bool answers, so this method makes its own check; an empty function gives
        // null.
        return TakeReceivedPreferencesFn ? TakeReceivedPreferencesFn() : nullptr;
    }
    bool IsAutoGreetAvailable() override { return Ask(IsAutoGreetAvailableFn); }
    void RequestMediaPhrases() override { Run(RequestMediaPhrasesFn); }
    bool PresenceAllowedAndEnabled() override { return Ask(PresenceAllowedAndEnabledFn); }
    bool IsFailoverInProgress() override { return Ask(IsFailoverInProgressFn); }
    void DownloadDBDetails() override { Run(DownloadDBDetailsFn); }

private:
    // Calling an empty std::function throws std::bad_function_call, so this check is what lets a
    // test leave a member unset.
    static void Run(const std::function<void()>& fn) {
        if (fn) fn();
    }
    // The && stops at an empty function, so unset and "answered false" look the same to the
    // caller.
    static bool Ask(const std::function<bool()>& fn) { return fn && fn(); }
};

// Unset, the events go to the console's runtime events thread as they do without a stand-in.
class FakeDownloadEvents final : public IDownloadEvents {
public:
    // The function receives the record by value and so owns it: unless it moves data on, the
    // record is freed once the call ends.
    std::function<void(std::unique_ptr<TObject> data, TRuntimeEventType kind, int64_t delayMS)>
        AddOfflineEventFn;
    std::function<void()> DeleteStartLogonDownloadItemFn;

    void AddOfflineEvent(std::unique_ptr<TObject> data, TRuntimeEventType kind, int64_t delayMS) override {
        // One branch runs per call, so data is moved once. A set function replaces the forwarding
        // to FAbsent; it does not merely watch the event on its way.
        if (AddOfflineEventFn)
            AddOfflineEventFn(std::move(data), kind, delayMS);
        else
            FAbsent.AddOfflineEvent(std::move(data), kind, delayMS);
    }
    void DeleteStartLogonDownloadItem() override {
        // The same replacement rule as in AddOfflineEvent: with a function set, FAbsent does not
        // hear of the deletion.
        if (DeleteStartLogonDownloadItemFn)
            DeleteStartLogonDownloadItemFn();
        else
            FAbsent.DeleteStartLogonDownloadItem();
    }

private:
    // Needed by the fallback branches above, since the unset behaviour of these two methods is
    // more than a fixed return value.
    IDownloadEvents::TAbsent FAbsent;
};

class FakeConfigurationHost final : public IConfigurationHost {
public:
    std::function<bool(int32_t invokeId)> ConfigStartEventFn;
    std::function<bool(int32_t invokeId)> ConfigEndEventFn;
    std::function<void(TICDAgent* agent)> MediaPhrasesConfigEventFn;
    std::function<void(TICDAgent* agent)> AgentSkillConfigEventFn;
    std::function<void(const TEnvironmentProperty& property)> ProcessEnvPropertiesFn;
    std::function<void(const TDatabaseDetails& details)> ProcessDBDetailsFn;
    std::function<void()> SetupPermissionsFn;
    std::function<void(const TICDServerDetails& details)> ProcessServerDetailsFn;
    std::function<void()> ServerDetailsEndEventFn;
    std::function<void()> ProcessDBDetailsEndEventFn;
    std::function<void(bool successful, const TICDLoginAttempt& attempt)> SetLoginHistoryFn;
    std::function<void(const QString& roleDocument)> AssignRoleFn;
    std::function<void()> ClearMACAddressFormFn;
    // Ownership passes to the function, which must move info somewhere if the test wants to look
    // at it after the call.
    std::function<void(std::unique_ptr<TMacAddressInfo> info)> AddMACAddressDetailsFn;
    // Not linked to AddMACAddressDetailsFn: after three AddMACAddressDetails calls the count is
    // still 0 unless this is set. A test that needs the two to agree lets both functions work on
    // one list of its own.
    std::function<int32_t()> MACAddressCountFn;
    std::function<void()> ShowMACAddressFormFn;
    std::function<void()> LoginDeviceFailedFn;

    // False stands both for an unset function and for one that refused the id; a test that must
    // tell them apart records the call in the function.
    bool ConfigStartEvent(int32_t id) override { return ConfigStartEventFn && ConfigStartEventFn(id); }
    bool ConfigEndEvent(int32_t id) override { return ConfigEndEventFn && ConfigEndEventFn(id); }
    void MediaPhrasesConfigEvent(TICDAgent* agent) override { Run(MediaPhrasesConfigEventFn, agent); }
    void AgentSkillConfigEvent(TICDAgent* agent) override { Run(AgentSkillConfigEventFn, agent); }
    void ProcessEnvProperties(const TEnvironmentProperty& r) override { Run(ProcessEnvPropertiesFn, r); }
    void ProcessDBDetails(const TDatabaseDetails& r) override { Run(ProcessDBDetailsFn, r); }
    void SetupPermissions() override { Run(SetupPermissionsFn); }
    void ProcessServerDetails(const TICDServerDetails& r) override { Run(ProcessServerDetailsFn, r); }
    void ServerDetailsEndEvent() override { Run(ServerDetailsEndEventFn); }
    void ProcessDBDetailsEndEvent() override { Run(ProcessDBDetailsEndEventFn); }
    void SetLoginHistory(bool successful, const TICDLoginAttempt& r) override {
        Run(SetLoginHistoryFn, successful, r);
    }
    void AssignRole(const QString& document) override { Run(AssignRoleFn, document); }
    void ClearMACAddressForm() override { Run(ClearMACAddressFormFn); }
    void AddMACAddressDetails(std::unique_ptr<TMacAddressInfo> info) override {
        // Info is handed to Run as an rvalue reference, so it is moved from only if a function is
        // set. Otherwise it is still in the parameter and is freed when this method ends.
        Run(AddMACAddressDetailsFn, std::move(info));
    }
    int32_t MACAddressCount() override { return MACAddressCountFn ? MACAddressCountFn() : 0; }
    void ShowMACAddressForm() override { Run(ShowMACAddressFormFn); }
    void LoginDeviceFailed() override { Run(LoginDeviceFailedFn); }

private:
    // F is the signature held by the std::function, for example void(bool, const
    // TICDLoginAttempt&) for SetLoginHistoryFn. The argument types are deduced apart from it, so
    // they need not match it exactly. Forwarding keeps an rvalue an rvalue; without it the
    // unique_ptr of AddMACAddressDetails would arrive as an lvalue and the call would not compile.
    template <class F, class... A> static void Run(const std::function<F>& fn, A&&... args) {
        if (fn) fn(std::forward<A>(args)...);
    }
};

// Called on the runtime events thread: the function must guard what it shares with the test.
class FakeHolderObserver final : public IHolderObserver {
public:
    // Assign this before the runtime thread can reach OnHolder. The check and the call below read
    // the member without a lock, so changing it meanwhile is a data race.
    std::function<void(TRuntimeEventType kind, size_t records, bool onRuntimeThread)> OnHolderFn;

    void OnHolder(TRuntimeEventType kind, size_t records, bool onRuntimeThread) override {
        if (OnHolderFn) OnHolderFn(kind, records, onRuntimeThread);
    }
};

// Passes the begin, end and count calls on one by one and does not check that they pair up. A test
// that cares about nesting or order keeps its own counter or list in the functions.
class FakeSpeedDialView final : public ISpeedDialView {
public:
    std::function<void()> BeginUpdateFn;
    std::function<void()> EndUpdateFn;
    std::function<void(int32_t count)> SetItemCountFn;

    void BeginUpdate() override {
        if (BeginUpdateFn) BeginUpdateFn();
    }
    void EndUpdate() override {
        if (EndUpdateFn) EndUpdateFn();
    }
    void SetItemCount(int32_t count) override {
        if (SetItemCountFn) SetItemCountFn(count);
    }
};

} // namespace sessiontest
