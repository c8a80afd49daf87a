#pragma once
// The main window's single sign-on steps, headless: the realm reply (agent event 258) and the connector's
// start, the wait for the token on message 1049, the token refresh and the automatic logout when the token
// expires. The main window forwards its events here; tests drive them directly.

#include "session/sso/SSOConnection.h"
#include "session/sso/SSOServices.h"

#include <cstdint>

class TSSOConsoleSteps {
public:
    // host stays the caller's and must outlive the steps; null: the absent form.
    TSSOConsoleSteps(TSSOConnection& connection, ISSOStepsHost* host);
    ~TSSOConsoleSteps();
    TSSOConsoleSteps(const TSSOConsoleSteps&) = delete;
    TSSOConsoleSteps& operator=(const TSSOConsoleSteps&) = delete;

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
    TSSOConnection& FConnection;
    ISSOStepsHost* FHost;
    bool FAutoLogoutPending = false;
};

// How long message 1049 waits for the connector's token.
constexpr uint64_t kSSOLoginWaitMs = 3 * 60 * 1000;
