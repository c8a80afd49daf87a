/*
 * Holds the process-wide decryption hook and uses it to turn a delivered password into a secure
 * string.
 */
#include "presence/model/ServerIPInfo.h"

#include "core/Exception.h"

#include <mutex>

namespace {
std::mutex GLock;
TSessionDecryptor GDecryptor;
} // namespace

void GP_SetSessionDecryptor(TSessionDecryptor decryptor) {
    std::lock_guard guard(GLock);
    GDecryptor = std::move(decryptor);
}

void TCredentialsInfo::SetEncryptedPassword(const QString& data, const ISecureStringPtr& iv) {
    TSessionDecryptor decryptor;
    {
        // The hook is copied under the lock and called outside it, so a long decryption does not
        // hold up its replacement.
        std::lock_guard guard(GLock);
        decryptor = GDecryptor;
    }
    if (!decryptor) throw Exception(QStringLiteral("No session key to decrypt the password with"));
    QString ivText;
    if (iv) {
        IPlainStringPtr plain = iv->Retrieve();
        ivText = plain->ToString();
        // Takes a private buffer before the plain text is released.
        ivText.detach();
        iv->Release(plain);
    }
    QString password = decryptor(data, ivText);
    ivText.fill(QChar(0));
    FPassword = CreateSecureString(password);
    if (OnDelivered) OnDelivered();
}

void TCredentialsInfo::Clear() {
    UserName.clear();
    FPassword.reset();
}
