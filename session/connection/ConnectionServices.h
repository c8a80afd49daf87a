#pragma once
// What the server connections, their failover and the login handling need of the rest of the console, by
// concern: the call model's "the operator has calls", the logon downloads, the session's own objects, the
// main window and its dialogs, upkeep the connections ask for, login steps and two preferences. Each is
// a process-wide service (core/ServiceRegistry.h); while none is registered its absent form answers what
// the console did without one.

#include "core/ServiceRegistry.h"
#include "session/connection/Failover.h"
#include "session/connection/LoginHandling.h"
#include "session/connection/LoginServices.h"
#include "session/ui/ConsoleNames.h"
#include "settings/QelStartupConfigU.h"

#include <QString>

#include <cstdint>

// The call model, for "the operator has calls" before a server switch.
class IConnectionCalls {
public:
    static constexpr const char* ServiceName = "IConnectionCalls";
    class TAbsent;
    virtual ~IConnectionCalls() = default;
    // GP_HasCallsInProgress and GP_ActiveCalls(False).
    virtual bool HasCallsInProgress() = 0;
    virtual bool ActiveCalls() = 0;
};

class IConnectionCalls::TAbsent final : public IConnectionCalls {
public:
    bool HasCallsInProgress() override { return false; }
    bool ActiveCalls() override { return false; }
};

// The logon downloads a login starts.
class IConnectionDownload {
public:
    static constexpr const char* ServiceName = "IConnectionDownload";
    class TAbsent;
    virtual ~IConnectionDownload() = default;
    // The contact type and authentication data downloads.
    virtual void StartDownload() = 0;
    virtual void DownloadPresenceDetails() = 0;
    virtual void MakeAgentReadyAfterLogin() = 0;
    // ResetAll of the batch bookkeeping.
    virtual void ResetBatchProcessing() = 0;
};

class IConnectionDownload::TAbsent final : public IConnectionDownload {
public:
    void StartDownload() override {}
    void DownloadPresenceDetails() override {}
    void MakeAgentReadyAfterLogin() override {}
    void ResetBatchProcessing() override {}
};

// The session's own objects a login, logout or server switch resets.
class IConnectionSession {
public:
    static constexpr const char* ServiceName = "IConnectionSession";
    class TAbsent;
    virtual ~IConnectionSession() = default;
    // The main window's pending automatic-logout flag is cleared.
    virtual void ClearPendingAutoLogout() = 0;
    // The extension: SetLoggedInDDID and its DeviceInfo.
    virtual void SetExtensionLogin(const QString& ddid, const QString& macAddress) = 0;
    virtual void ClearDownAllListObjects() = 0;
    // The first half of GP_UninitialiseSSO: drops the pending token-refresh and automatic-logout events.
    // The second, ResetOnLogout of the single sign-on connection, follows in any case: this must not
    // reset the connection as well.
    virtual void UninitialiseSSO() = 0;
    // TSSOConnection.ResetRealm: the login after a server switch discovers the realm again.
    virtual void ResetSSORealm() = 0;
};

class IConnectionSession::TAbsent final : public IConnectionSession {
public:
    void ClearPendingAutoLogout() override {}
    void SetExtensionLogin(const QString&, const QString&) override {}
    void ClearDownAllListObjects() override {}
    void UninitialiseSSO() override {}
    void ResetSSORealm() override {}
};

// The main window and the dialogs the connections reach.
class IConnectionWindow {
public:
    static constexpr const char* ServiceName = "IConnectionWindow";
    class TAbsent;
    virtual ~IConnectionWindow() = default;
    virtual void MaximizeApp(int32_t how) = 0; // GP_MaximizeApp
    virtual void MouseOn() = 0;                // normal cursor
    virtual void MouseOff() = 0;               // hourglass
    virtual void SetupCorrectServerActions() = 0;
    // Refreshes the server page of the operator settings dialog when the dialog is visible.
    virtual void RefreshSettingsServerPage() = 0;
    // Closes the extension-out-of-service dialog of the message-box procedure when it is open.
    virtual void CloseExtensionOutOfServiceDialog() = 0;
    // Empties the edits txtLastparkLocation and LastCallParkedForEdit.
    virtual void ClearLastParkEdits() = 0;
    // The text of a visible form's "Message" component when the form is a message dialog; empty otherwise.
    virtual QString FormMessageText(const QString& formName) = 0;
    // The main window's form name and the form the message-box procedure shows now (empty when none).
    virtual QString MainFormName() = 0;
    virtual QString MessageBoxFormName() = 0;
    // Closes the dialogs that belong to the old connection (emergency, extension out of service, contact
    // update, SMS, status, paging, presence warning, personal directory group, delete group, crosstab).
    virtual void CloseConnectionDialogs() = 0;
    // GP_SetupToolButtonState and GP_SetDirectoryMenuStatus with nothing selected.
    virtual void RefreshMenusForNoSelection() = 0;
};

class IConnectionWindow::TAbsent final : public IConnectionWindow {
public:
    void MaximizeApp(int32_t) override {}
    void MouseOn() override {}
    void MouseOff() override {}
    void SetupCorrectServerActions() override {}
    void RefreshSettingsServerPage() override {}
    void CloseExtensionOutOfServiceDialog() override {}
    void ClearLastParkEdits() override {}
    QString FormMessageText(const QString&) override { return {}; }
    QString MainFormName() override { return ConsoleFormName(cfConsoleForm); }
    QString MessageBoxFormName() override { return {}; }
    void CloseConnectionDialogs() override {}
    void RefreshMenusForNoSelection() override {}
};

// Upkeep the connections ask of other parts of the console.
class IConnectionUpkeep {
public:
    static constexpr const char* ServiceName = "IConnectionUpkeep";
    class TAbsent;
    virtual ~IConnectionUpkeep() = default;
    // TCMAMessage.RequestText of the environment's administrator message.
    virtual void RequestAdministratorMessage() = 0;
    // Writes both settings objects back when they changed or their file is missing.
    virtual void UpdateSettingsFiles() = 0;
    // Queues a runtime event (kind, delay in ms) on the runtime events thread.
    virtual void AddOfflineEvent(int32_t kind, int32_t delayMs) = 0;
    // The recording timer of the application timer.
    virtual void StopRecordingTimer() = 0;
    // The type code of the session's database details ("P": the publisher's database).
    virtual QString SecureDatabaseTypeCode() = 0;
};

class IConnectionUpkeep::TAbsent final : public IConnectionUpkeep {
public:
    void RequestAdministratorMessage() override {}
    void UpdateSettingsFiles() override {}
    void AddOfflineEvent(int32_t, int32_t) override {}
    void StopRecordingTimer() override {}
    QString SecureDatabaseTypeCode() override { return {}; }
};

// Steps of a completed login that belong to the layouts, the call history and the roles.
class ILoginSteps {
public:
    static constexpr const char* ServiceName = "ILoginSteps";
    class TAbsent;
    virtual ~ILoginSteps() = default;
    // ClearIfNotOwner of the window layouts, then LoadHistoryFile of the call history.
    virtual void PrepareLayoutsAndHistory() = 0;
    // A "None" page location under the empty key.
    virtual void AddNonePageLocation() = 0;
    // Keep-alive counters, the download totals and the park list shown.
    virtual void ResetLoginCounters() = 0;
    // The role's name for the trace line.
    virtual QString RoleName(const QString& rolePkid) = 0;
    // The login has gone on to its downloads, whichever way it came (the login dialog, single sign-on,
    // the automatic login once a lost server is back): the front end starts watching the login's
    // directory.
    virtual void LoginContinued() = 0;
};

class ILoginSteps::TAbsent final : public ILoginSteps {
public:
    void PrepareLayoutsAndHistory() override {}
    void AddNonePageLocation() override {}
    void ResetLoginCounters() override {}
    QString RoleName(const QString& rolePkid) override { return rolePkid; }
    void LoginContinued() override {}
};

// The user preferences a server switch reads.
class IFailoverPreferences {
public:
    static constexpr const char* ServiceName = "IFailoverPreferences";
    class TAbsent;
    virtual ~IFailoverPreferences() = default;
    virtual bool AfterParkShowAllParkDevices() = 0;
    virtual bool PromptToSwitchServers() = 0;
};

class IFailoverPreferences::TAbsent final : public IFailoverPreferences {
public:
    bool AfterParkShowAllParkDevices() override { return false; }
    // The current-user setting; asked when there is none.
    bool PromptToSwitchServers() override {
        return QelStartupCfg ? static_cast<bool>(QelStartupCfg->PromptToSwitchServers) : true;
    }
};
