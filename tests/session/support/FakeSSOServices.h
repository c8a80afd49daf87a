/*
 * Routes each interface call to a std::function slot, run on the caller's thread before the call
 * returns. Calling an empty std::function throws, so the slot is tested first. With no slot, a
 * bool question answers false and a user name is an empty QString; home realm discovery, the main
 * window post and logout go to the interface's TAbsent object, and the other commands do nothing.
 * A test therefore sets only the slots its scenario needs.
 */
#pragma once
// Stand-ins for what a single sign-on connection and its steps need of the console. Each answer is a
// public member that a test sets; unset, it answers as the interface's absent form.

#include "session/sso/SSOServices.h"

#include <functional>

namespace sessiontest {

class FakeSSOHost final : public ISSOHost {
public:
    std::function<bool()> AgentConnectedFn;
    std::function<QString()> AgentUserNameFn;
    // invokeId is passed on by reference, so the slot can set it for the caller as well as return
    // a result.
    std::function<int32_t(const QString& userPrincipalName, int32_t& invokeId)> DiscoverSSOHomeRealmFn;
    std::function<bool()> RequestingServerDataFn;
    std::function<bool()> AllowLoginFn;
    std::function<void(const QString& serverName)> ConnectSSOFn;
    std::function<void()> ForceAllowLoginFn;
    std::function<bool()> LoginWindowExistsFn;
    std::function<bool()> LoginWindowVisibleFn;
    std::function<QString()> LoginWindowUserNameFn;
    std::function<void()> EnableLoginWindowControlsFn;
    std::function<bool()> AutoLogoutPendingFn;
    std::function<void()> MouseOnFn;
    std::function<void(uint32_t msg, uintptr_t wParam, intptr_t lParam)> PostToMainWindowFn;

    bool AgentConnected() override { return Ask(AgentConnectedFn); }
    QString AgentUserName() override { return AgentUserNameFn ? AgentUserNameFn() : QString(); }
    int32_t DiscoverSSOHomeRealm(const QString& userPrincipalName, int32_t& invokeId) override {
        return DiscoverSSOHomeRealmFn ? DiscoverSSOHomeRealmFn(userPrincipalName, invokeId)
                                      : FAbsent.DiscoverSSOHomeRealm(userPrincipalName, invokeId);
    }
    bool RequestingServerData() override { return Ask(RequestingServerDataFn); }
    // Unset, this is false, so a test that needs a yes here must set AllowLoginFn.
    bool AllowLogin() override { return Ask(AllowLoginFn); }
    void ConnectSSO(const QString& serverName) override {
        if (ConnectSSOFn) ConnectSSOFn(serverName);
    }
    void ForceAllowLogin() override { Run(ForceAllowLoginFn); }
    bool LoginWindowExists() override { return Ask(LoginWindowExistsFn); }
    bool LoginWindowVisible() override { return Ask(LoginWindowVisibleFn); }
    QString LoginWindowUserName() override {
        return LoginWindowUserNameFn ? LoginWindowUserNameFn() : QString();
    }
    void EnableLoginWindowControls() override { Run(EnableLoginWindowControlsFn); }
    bool AutoLogoutPending() override { return Ask(AutoLogoutPendingFn); }
    void MouseOn() override { Run(MouseOnFn); }
    void PostToMainWindow(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
        // The slot gets the arguments at once and nothing is queued here, so a test that wants the
        // message handled later must store it in its slot.
        if (PostToMainWindowFn)
            PostToMainWindowFn(msg, wParam, lParam);
        else
            FAbsent.PostToMainWindow(msg, wParam, lParam);
    }

private:
    static void Run(const std::function<void()>& fn) {
        if (fn) fn();
    }
    // The && stops at an empty slot before the call, which makes false the answer to an unset
    // question.
    static bool Ask(const std::function<bool()>& fn) { return fn && fn(); }
    ISSOHost::TAbsent FAbsent;
};

// Keeps no state between calls: if HasActiveCall is to change after Logout, the slots themselves
// must arrange it.
class FakeSSOStepsHost final : public ISSOStepsHost {
public:
    std::function<void()> ContinueLoginFn;
    std::function<void()> LoginSSOFn;
    std::function<bool()> HasActiveCallFn;
    std::function<void()> LogoutFn;

    void ContinueLogin() override {
        if (ContinueLoginFn) ContinueLoginFn();
    }
    void LoginSSO() override {
        if (LoginSSOFn) LoginSSOFn();
    }
    bool HasActiveCall() override { return HasActiveCallFn && HasActiveCallFn(); }
    void Logout() override {
        if (LogoutFn)
            LogoutFn();
        else
            FAbsent.Logout();
    }

private:
    ISSOStepsHost::TAbsent FAbsent;
};

} // namespace sessiontest
