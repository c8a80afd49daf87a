#pragma once
// What single sign-on needs of the agent, the server connections, the login window and the main window
// beyond the UI port. A connection and its steps are each given theirs when they are made; one not given
// answers as the absent form below says.

#include "core/ServiceRegistry.h"
#include "session/ui/ConsoleUI.h"

#include <QString>

#include <cstdint>

// The console around one single sign-on connection; the core's is also registered as the service for as
// long as the core runs (the main window reads the pending automatic logout through it).
class ISSOHost {
public:
    static constexpr const char* ServiceName = "ISSOHost";
    class TAbsent;
    virtual ~ISSOHost() = default;

    virtual bool AgentConnected() = 0;
    // The agent's logged-in user name.
    virtual QString AgentUserName() = 0;
    // Asks the CT server for the realm of the user principal name: the result code (0 sent).
    virtual int32_t DiscoverSSOHomeRealm(const QString& userPrincipalName, int32_t& invokeId) = 0;
    // ssRequestingServerDetails or ssRequestingServerInfo is in the server connection states.
    virtual bool RequestingServerData() = 0;
    // ssAllowLogin is in the server connection states.
    virtual bool AllowLogin() = 0;
    // The server connections' ConnectSSO and ForceAllowLogin.
    virtual void ConnectSSO(const QString& serverName) = 0;
    virtual void ForceAllowLogin() = 0;
    // The login window: whether it exists and is visible, its user name field, re-enabling its controls.
    virtual bool LoginWindowExists() = 0;
    virtual bool LoginWindowVisible() = 0;
    virtual QString LoginWindowUserName() = 0;
    virtual void EnableLoginWindowControls() = 0;
    // The main window's automatic-logout-pending flag.
    virtual bool AutoLogoutPending() = 0;
    virtual void MouseOn() = 0;
    // Posts to the main window's message queue.
    virtual void PostToMainWindow(uint32_t msg, uintptr_t wParam, intptr_t lParam) = 0;
};

class ISSOHost::TAbsent final : public ISSOHost {
public:
    bool AgentConnected() override { return false; }
    QString AgentUserName() override { return {}; }
    int32_t DiscoverSSOHomeRealm(const QString&, int32_t&) override { return -1; }
    bool RequestingServerData() override { return false; }
    bool AllowLogin() override { return false; }
    void ConnectSSO(const QString&) override {}
    void ForceAllowLogin() override {}
    bool LoginWindowExists() override { return false; }
    bool LoginWindowVisible() override { return false; }
    QString LoginWindowUserName() override { return {}; }
    void EnableLoginWindowControls() override {}
    bool AutoLogoutPending() override { return false; }
    void MouseOn() override {}
    // Through the UI port, which owns the main window.
    void PostToMainWindow(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
        GP_Service<IFormsUI>().PostToMainWindow(static_cast<TMainWindowMessage>(msg), wParam, lParam);
    }
};

// What the main window's single sign-on steps hand back to the console.
class ISSOStepsHost {
public:
    class TAbsent;
    virtual ~ISSOStepsHost() = default;

    // The server connections' ContinueLogin and Login_SSO.
    virtual void ContinueLogin() = 0;
    virtual void LoginSSO() = 0;
    // Whether the operator has an active call (the automatic logout waits for it).
    virtual bool HasActiveCall() = 0;
    // The Logout action.
    virtual void Logout() = 0;
};

class ISSOStepsHost::TAbsent final : public ISSOStepsHost {
public:
    void ContinueLogin() override {}
    void LoginSSO() override {}
    bool HasActiveCall() override { return false; }
    // The UI port's Logout action.
    void Logout() override { GP_Service<IActionsUI>().ExecuteAction(caFileLogoutAction); }
};
