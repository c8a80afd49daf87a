#pragma once
// A server's address with the account the console uses on it. The password arrives encrypted with the
// session key; it is decrypted through the agent (registered as a hook, so this folder needs core only)
// and kept only as a secure string. Neither the user nor the password is ever traced.

#include "core/SecureString.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// Decrypts data sent under the session key with its initialisation vector; raises on failure.
using TSessionDecryptor = std::function<QString(const QString& data, const QString& iv)>;
void GP_SetSessionDecryptor(TSessionDecryptor decryptor);

class TCredentialsInfo {
public:
    QString UserName;
    // Decrypts and keeps the password; on a failure (no decryptor, a refused decryption) raises and keeps
    // the password held before. OnDelivered runs once the password is kept.
    void SetEncryptedPassword(const QString& data, const ISecureStringPtr& iv);
    // nullptr until a password was set.
    ISecureStringPtr Password() const { return FPassword; }
    void Clear();

    // The account arrived (the user name is set before the password): the link that uses it may register
    // again. Runs on the thread that set the password; an unassigned event is skipped.
    std::function<void()> OnDelivered;

private:
    ISecureStringPtr FPassword;
};

class TServerIPInfo {
public:
    QString Host;
    int32_t Port = -1;
    std::unique_ptr<TCredentialsInfo> Credentials = std::make_unique<TCredentialsInfo>();
};
