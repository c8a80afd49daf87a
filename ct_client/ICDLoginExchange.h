#pragma once
// The login, logout and password change requests, and what the replies to them need of the requests: the
// login name and phone type the login request said, and the password change awaiting its answer. Secrets
// are retrieved only while a request is built and wiped from it afterwards.

#include "core/SecureString.h"

#include <QString>

#include <cstdint>
#include <memory>

class IICDRecordLink;
class TCryptoEnvironment;
class TICDHandshake;
class TICDRequestSender;

class TICDLoginExchange {
public:
    // The crypto environment hashes the passwords; the handshake's session key encrypts the new one.
    TICDLoginExchange(TICDRequestSender& sender, const IICDRecordLink& link,
                      const std::shared_ptr<TCryptoEnvironment>& crypto, const TICDHandshake& handshake)
        : FSender(sender), FLink(link), FCrypto(crypto), FHandshake(handshake) {}
    TICDLoginExchange(const TICDLoginExchange&) = delete;
    TICDLoginExchange& operator=(const TICDLoginExchange&) = delete;

    // A password is sent only as its hash: hashPassword false sends nothing. The phone type is sent as 1
    // unless it is 1 to 3.
    int32_t SendLoginRequest(int32_t& invokeId, const QString& loginName, const ISecureStringPtr& password,
                             const QString& extension, const QString& macAddress, int32_t phoneType,
                             int32_t lineIndex, const ISecureStringPtr& token, bool hashPassword,
                             uint8_t loginOption);
    int32_t SendLogoutRequest(int32_t& invokeId);
    // Needs logged in and no other change being built or awaiting its answer.
    int32_t SendPasswordChangeRequest(int32_t& invokeId, const ISecureStringPtr& currentPassword,
                                      const ISecureStringPtr& newPassword);

    // The invoke id of the password change awaiting its answer; 0 for none.
    uint32_t PendingPasswordChange() const { return FPendingPasswordChange; }
    // A confirmation or failure of that id answers it.
    void AnswerReceived(uint32_t invokeId) {
        if (FPendingPasswordChange != 0 && invokeId == FPendingPasswordChange) FPendingPasswordChange = 0;
    }
    // A change left unanswered when the session ends is never answered; it must not hold back the next
    // login's changes.
    void ClearPendingPasswordChange() { FPendingPasswordChange = 0; }

    // What the last login request that was sent said, for its reply.
    const QString& SentLoginName() const { return FSentLoginName; }
    int32_t SentPhoneType() const { return FSentPhoneType; }

private:
    TICDRequestSender& FSender;
    const IICDRecordLink& FLink;
    const std::shared_ptr<TCryptoEnvironment>& FCrypto;
    const TICDHandshake& FHandshake;

    QString FSentLoginName;
    QString FSentExtension;
    QString FSentMACAddress;
    int32_t FSentPhoneType = 1;

    // The password change being built, and the invoke id of the one awaiting its answer (0: none).
    bool FPasswordChangeBusy = false;
    uint32_t FPendingPasswordChange = 0;
};
