#pragma once
// What a logon download and a configuration collection need of the rest of the console. Each object is
// given its collaborators when it is made; one not given answers as the absent form below says, so a
// download or a collection can be made and driven without the rest of the console.

#include "ct_client/ServerRecords.h"
#include "session/threads/RuntimeEventList.h"
#include "session/threads/RuntimeEventsThread.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

class TICDAgent;

// The console around one logon download: the agent-ready rule, the preference store, the media phrases,
// presence and the server connections.
class IDownloadHost {
public:
    class TAbsent;
    virtual ~IDownloadHost() = default;

    virtual void MakeAgentReadyAfterLogin() = 0;
    // The user-preference store has loaded its preferences from a server record.
    virtual bool PreferencesLoaded() = 0;
    // A "PREFS" record is among the preference records received since login.
    virtual bool HasUserPreferencesRecord() = 0;
    // Hands the preference records received since login over (the holder is then empty); null for none.
    virtual std::unique_ptr<TObject> TakeReceivedPreferences() = 0;
    virtual bool IsAutoGreetAvailable() = 0;
    // The media phrases request of the CT server events object.
    virtual void RequestMediaPhrases() = 0;
    // The console's own presence source is allowed and enabled.
    virtual bool PresenceAllowedAndEnabled() = 0;
    virtual bool IsFailoverInProgress() = 0;
    // The server connections' database details request (falls back to "NATIVE" when it cannot).
    virtual void DownloadDBDetails() = 0;
};

class IDownloadHost::TAbsent final : public IDownloadHost {
public:
    void MakeAgentReadyAfterLogin() override {}
    bool PreferencesLoaded() override { return false; }
    bool HasUserPreferencesRecord() override { return false; }
    std::unique_ptr<TObject> TakeReceivedPreferences() override { return nullptr; }
    bool IsAutoGreetAvailable() override { return false; }
    void RequestMediaPhrases() override {}
    bool PresenceAllowedAndEnabled() override { return false; }
    bool IsFailoverInProgress() override { return false; }
    void DownloadDBDetails() override {}
};

// Where a logon download queues its timed work: the console's runtime events thread unless a test
// stands in for it.
class IDownloadEvents {
public:
    class TAbsent;
    virtual ~IDownloadEvents() = default;

    virtual void AddOfflineEvent(std::unique_ptr<TObject> data, TRuntimeEventType kind, int64_t delayMS) = 0;
    virtual void DeleteStartLogonDownloadItem() = 0;
};

class IDownloadEvents::TAbsent final : public IDownloadEvents {
public:
    void AddOfflineEvent(std::unique_ptr<TObject> data, TRuntimeEventType kind, int64_t delayMS) override {
        if (std::shared_ptr<TRuntimeEventsThread> thread = GP_RuntimeEventsThread())
            thread->AddOfflineEvent(std::move(data), kind, delayMS);
    }
    void DeleteStartLogonDownloadItem() override {
        if (std::shared_ptr<TRuntimeEventsThread> thread = GP_RuntimeEventsThread())
            thread->DeleteStartLogonDownloadItem();
    }
};

// What a configuration collection hands to the rest of the console beyond its holders.
class IConfigurationHost {
public:
    class TAbsent;
    virtual ~IConfigurationHost() = default;

    // The CT server events object takes the markers of its own requests (media phrases).
    virtual bool ConfigStartEvent(int32_t invokeId) = 0;
    virtual bool ConfigEndEvent(int32_t invokeId) = 0;
    virtual void MediaPhrasesConfigEvent(TICDAgent* agent) = 0;
    virtual void AgentSkillConfigEvent(TICDAgent* agent) = 0;
    virtual void ProcessEnvProperties(const TEnvironmentProperty& property) = 0;
    virtual void ProcessDBDetails(const TDatabaseDetails& details) = 0;
    virtual void SetupPermissions() = 0;
    virtual void ProcessServerDetails(const TICDServerDetails& details) = 0;
    virtual void ServerDetailsEndEvent() = 0;
    virtual void ProcessDBDetailsEndEvent() = 0;
    // The last successful (or failed) login of the environment's login history.
    virtual void SetLoginHistory(bool successful, const TICDLoginAttempt& attempt) = 0;
    virtual void AssignRole(const QString& roleDocument) = 0;
    // The duplicate-device form: emptied, filled (it owns the records), counted, shown.
    virtual void ClearMACAddressForm() = 0;
    virtual void AddMACAddressDetails(std::unique_ptr<TMacAddressInfo> info) = 0;
    virtual int32_t MACAddressCount() = 0;
    virtual void ShowMACAddressForm() = 0;
    // A device login failed: the login dialog's controls enabled, the focus back on the device fields.
    virtual void LoginDeviceFailed() = 0;
};

class IConfigurationHost::TAbsent final : public IConfigurationHost {
public:
    bool ConfigStartEvent(int32_t) override { return false; }
    bool ConfigEndEvent(int32_t) override { return false; }
    void MediaPhrasesConfigEvent(TICDAgent*) override {}
    void AgentSkillConfigEvent(TICDAgent*) override {}
    void ProcessEnvProperties(const TEnvironmentProperty&) override {}
    void ProcessDBDetails(const TDatabaseDetails&) override {}
    void SetupPermissions() override {}
    void ProcessServerDetails(const TICDServerDetails&) override {}
    void ServerDetailsEndEvent() override {}
    void ProcessDBDetailsEndEvent() override {}
    void SetLoginHistory(bool, const TICDLoginAttempt&) override {}
    void AssignRole(const QString&) override {}
    void ClearMACAddressForm() override {}
    void AddMACAddressDetails(std::unique_ptr<TMacAddressInfo>) override {}
    int32_t MACAddressCount() override { return 0; }
    void ShowMACAddressForm() override {}
    void LoginDeviceFailed() override {}
};

// Sees every holder the stand-in handlers free: its kind, how many records it held, and whether it came
// on the runtime events thread. Called on that thread. A hook for tests and benchmarks only: the console
// registers none and looks for one with GP_FindService, so its absence is no fault.
class IHolderObserver {
public:
    static constexpr const char* ServiceName = "IHolderObserver";
    class TAbsent;
    virtual ~IHolderObserver() = default;

    virtual void OnHolder(TRuntimeEventType kind, size_t records, bool onRuntimeThread) = 0;
};

class IHolderObserver::TAbsent final : public IHolderObserver {
public:
    void OnHolder(TRuntimeEventType, size_t, bool) override {}
};
