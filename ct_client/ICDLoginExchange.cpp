// The login, logout and password change requests.

#include "ct_client/ICDLoginExchange.h"

#include "ct_client/ICDHandshake.h"
#include "ct_client/ICDRecords.h"
#include "ct_client/ICDRequestSender.h"
#include "ct_client/LoginRecords.h"
#include "ct_client/PlainCopy.h"

#include "core/CryptoEnv.h"

#include <algorithm>

namespace {

// Clears the flag on every way out of the scope.
class TBusyScope {
public:
    // Holds a reference to the flag, so the flag must outlive the scope.
    explicit TBusyScope(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TBusyScope() { FFlag = false; }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    bool& FFlag;
};

} // namespace

// Logs in with a token or, when there is none, with the password hash. A request with hashPassword
// false is refused before anything is filled in. What is remembered as sent is the cut and
// corrected text of the record, not the caller's arguments.
int32_t TICDLoginExchange::SendLoginRequest(int32_t& invokeId, const QString& loginName,
                                            const ISecureStringPtr& password, const QString& extension,
                                            const QString& macAddress, int32_t phoneType, int32_t lineIndex,
                                            const ISecureStringPtr& token, bool hashPassword,
                                            uint8_t loginOption) {
    // Declared outside the try block so that the handler can still wipe the token and the hash.
    TLoginRequestRecord request;
    try {
        // A password leaves the console only as its hash.
        if (!hashPassword) {
            invokeId = 0;
            return ICDRC_FAILURE;
        }
        request.LoginName = loginName.left(255);
        request.MACAddress = macAddress.left(15);
        request.Extension = extension.left(40);
        request.LoginOption = loginOption;
        // Any value outside 1 to 3, such as 0 or 7, is sent as the handset type.
        request.PhoneType = phoneType >= 1 && phoneType <= 3 ? phoneType : ICDPT_HANDSET;
        request.LineIndex = lineIndex;
        {
            // A deep copy: the plain copy's memory is wiped when it goes.
            const TPlainCopy tokenText(token);
            const QString text = tokenText.Text();
            request.Token = QString(text.constData(), std::min<qsizetype>(text.size(), 2048));
        }
        // A token takes precedence: the password is then not read at all, and its hash stays empty
        // with a byte count of 0.
        if (request.Token.isEmpty()) {
            // The hash of the password, of the empty text too; a hash that cannot be made is no login.
            const TPlainCopy passwordText(password);
            if (!FCrypto || FCrypto->PasswordHash(passwordText.Text(), true, request.Password) <= 0 ||
                request.Password.isEmpty()) {
                invokeId = 0;
                WipeString(request.Password);
                return ICDRC_FAILURE;
            }
        }
        // Counts bytes, not characters: a QString holds 16-bit units, so a hash text of 64
        // characters would give 128.
        request.PasswordBytes = uint16_t(request.Password.size() * 2);
        const int32_t result = FSender.SendRequest(3, request, invokeId);
        // A failed send leaves the values of the last successful one in place.
        if (result == ICDRC_SUCCESS) {
            FSentLoginName = request.LoginName;
            FSentExtension = request.Extension;
            FSentMACAddress = request.MACAddress;
            FSentPhoneType = request.PhoneType;
        }
        WipeString(request.Token);
        WipeString(request.Password);
        return result;
    } catch (...) {
        WipeString(request.Token);
        WipeString(request.Password);
        return ICDRC_FAILURE;
    }
}

int32_t TICDLoginExchange::SendLogoutRequest(int32_t& invokeId) {
    // The request has no fields of its own, so the bare header record is enough.
    THeaderRecord request;
    return FSender.SendRequest(4, request, invokeId);
}

int32_t TICDLoginExchange::SendPasswordChangeRequest(int32_t& invokeId,
                                                     const ISecureStringPtr& currentPassword,
                                                     const ISecureStringPtr& newPassword) {
    // One change at a time: refused while another call is still inside this method and while an
    // earlier change is recorded as pending. The test must precede the busy scope, whose end would
    // otherwise clear the flag of the call already running.
    if (!FLink.LinkHasClient() || !FLink.LinkLoggedIn() || FPasswordChangeBusy || FPendingPasswordChange != 0)
        return ICDRC_FAILURE;
    const TBusyScope busy(FPasswordChangeBusy);
    TPasswordChangeRecord request;
    int32_t result = ICDRC_FAILURE;
    try {
        bool ready = false;
        {
            // The plain passwords live only in this inner block, so they are gone before the
            // request is sent.
            const TPlainCopy current(currentPassword), next(newPassword);
            // Stops at the first step that fails. The new password goes out both as a hash and
            // encrypted under the session key, so without a completed key exchange no change is
            // sent.
            ready = FCrypto && FCrypto->PasswordHash(current.Text(), true, request.CurrentHash) > 0 &&
                    FCrypto->PasswordHash(next.Text(), true, request.NewHash) > 0 &&
                    FHandshake.Encrypt(FCrypto.get(), next.Text(), request.IV, request.CipherText);
        }
        if (ready) result = FSender.SendRequest(5, request, invokeId);
        // The invoke id doubles as the pending mark; while it is not 0, further changes are
        // refused.
        if (result == ICDRC_SUCCESS) FPendingPasswordChange = uint32_t(invokeId);
    } catch (...) {
        result = ICDRC_FAILURE;
    }
    // Reached after success, failure and exception alike, so the hashes and the encrypted password
    // do not stay in memory.
    for (QString* text : {&request.CurrentHash, &request.NewHash, &request.CipherText, &request.IV})
        WipeString(*text);
    return result;
}
