#pragma once
// What the login, pass-phrase, administrator message and phone-settings dialogs ask of the session: one
// host handed to each dialog in its constructor. TConsoleCoreDialogsHost answers from the console core;
// tests give their own.

#include "core/SecureString.h"

#include <QString>

#include <cstdint>

class TConsoleCore;

class IDialogsHost {
public:
    virtual ~IDialogsHost() = default;

    virtual bool LoggedIn() const = 0;
    // A regular login with the typed details; the server connections trim them. macAddress empty and
    // lineNo -1 when no remembered device is used.
    virtual void Login(const QString& loginName, const ISecureStringPtr& passphrase, const QString& extension,
                       const QString& macAddress, int32_t lineNo) = 0;
    // A single sign-on login: the realm of the user principal name is asked for; false when that failed.
    virtual bool RequestRealmDetails(const QString& userPrincipalName) = 0;
    // Back to the first stage of single sign-on, before a login starts.
    virtual void ResetSSOStage() = 0;
    // The device the operator picked in the duplicate-device dialog continues the login.
    virtual void ContinueLogin(const QString& macAddress, int32_t lineNo) = 0;
    // Before the login window shows: no automatic logout pending, the download's retries start afresh.
    virtual void ResetLoginState() = 0;
    // The administrator's texts, before and after login.
    virtual QString BeforeLoginText() const = 0;
    virtual QString AfterLoginText() const = 0;

    // Sends the pass-phrase change; 0 when sent, with the request's invoke id.
    virtual int32_t SendPassphraseChange(int32_t& invokeId, const ISecureStringPtr& current,
                                         const ISecureStringPtr& next) = 0;
    // The reason of the last refused request.
    virtual int32_t FailureReason() const = 0;
    // The login that a forced pass-phrase change interrupted goes on.
    virtual void ContinueInterruptedLogin() = 0;
    // The logout command.
    virtual void Logout() = 0;
};

// The host over the console core (its agent, server connections and single sign-on).
class TConsoleCoreDialogsHost final : public IDialogsHost {
public:
    explicit TConsoleCoreDialogsHost(TConsoleCore& core) : FCore(core) {}

    bool LoggedIn() const override;
    void Login(const QString& loginName, const ISecureStringPtr& passphrase, const QString& extension,
               const QString& macAddress, int32_t lineNo) override;
    bool RequestRealmDetails(const QString& userPrincipalName) override;
    void ResetSSOStage() override;
    void ContinueLogin(const QString& macAddress, int32_t lineNo) override;
    void ResetLoginState() override;
    QString BeforeLoginText() const override;
    QString AfterLoginText() const override;
    int32_t SendPassphraseChange(int32_t& invokeId, const ISecureStringPtr& current,
                                 const ISecureStringPtr& next) override;
    int32_t FailureReason() const override;
    void ContinueInterruptedLogin() override;
    void Logout() override;

private:
    TConsoleCore& FCore;
};
