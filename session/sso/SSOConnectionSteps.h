#pragma once
// The main window's single sign-on steps, headless: the realm reply (agent event 258) and the connector's
// start, the wait for the token on message 1049, the token refresh and the automatic logout when the token
// expires. The main window forwards its events here; tests drive them directly.

#include "session/sso/SSOConnection.h"
#include "session/sso/SSOServices.h"

#include <functional>
#include <memory>

class TSSOConsoleSteps {
public:
    // Reads the four members below, the former form of the host, still filled by the console core.
    explicit TSSOConsoleSteps(TSSOConnection& connection);
    // host stays the caller's and must outlive the steps; null: the absent form.
    TSSOConsoleSteps(TSSOConnection& connection, ISSOStepsHost* host);
    ~TSSOConsoleSteps();
    TSSOConsoleSteps(const TSSOConsoleSteps&) = delete;
    TSSOConsoleSteps& operator=(const TSSOConsoleSteps&) = delete;

    // TServerConnections.ContinueLogin and Login_SSO.
    std::function<void()> ContinueLogin;
    std::function<void()> LoginSSO;
    // Whether the operator has an active call (the automatic logout waits for it).
    std::function<bool()> HasActiveCall;
    // The Logout action; unassigned: the UI port's FileLogoutAction.
    std::function<void()> Logout;

    ISSOStepsHost& Host() const { return *FHost; }

    // Agent event 258: takes the realm, starts the connector, then ends the realm request's wait.
    void RealmEvent(const TICDSSOHomeRealmDetails* record);
    // Starts the connector once the realm has arrived.
    void InitializeAndStartQuorvelSSO();
    // Message 1049: waits (at most 3 minutes) for the token, then logs in or continues the login.
    void ProcessSSOLogin(uintptr_t wParam);
    // retRefreshSSOToken: asks the connector for a new token while logged in.
    void RefreshSSOToken();
    // retAutoLogout: logs the operator out now, or once the active call has ended.
    void PrepareUserAutoLogout();
    // Registers RefreshSSOToken and PrepareUserAutoLogout for their runtime events.
    void RegisterRuntimeHandlers();

    bool AutoLogoutPending() const { return FAutoLogoutPending; }
    void SetAutoLogoutPending(bool value) { FAutoLogoutPending = value; }

private:
    class TMembersAdapter;

    TSSOConnection& FConnection;
    // Set when the steps read their members; it is then the host.
    std::unique_ptr<TMembersAdapter> FAdapter;
    ISSOStepsHost* FHost;
    bool FAutoLogoutPending = false;
};

// How long message 1049 waits for the connector's token.
constexpr uint64_t kSSOLoginWaitMs = 3 * 60 * 1000;
