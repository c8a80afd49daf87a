// Login, logout and password change, the replies to them and the password expiry notice.

#include "ct_client/ICDAgent.h"
#include "ct_client/LoginRecords.h"
#include "ct_client/PlainCopy.h"

#include "core/CryptoEnv.h"
#include "platform/UserName.h"
#include "settings/QelStartupConfigU.h"

#include <algorithm>

namespace {

// Clears the flag on every way out of the scope.
class TBusyScope {
public:
    explicit TBusyScope(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TBusyScope() { FFlag = false; }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    bool& FFlag;
};

} // namespace

int32_t TICDAgent::ConsoleAgentLoginEx(int32_t& invokeId, const QString& loginName,
                                       const ISecureStringPtr& password, const QString& extension,
                                       const QString& macAddress, int32_t phoneType, int32_t lineIndex,
                                       const ISecureStringPtr& token, bool hashPassword) {
    return ConsoleAgentLogin(invokeId, loginName, password, extension, macAddress, phoneType, lineIndex,
                             token, hashPassword, 2);
}

int32_t TICDAgent::ConsoleAgentLogin(int32_t& invokeId, const QString& loginName,
                                     const ISecureStringPtr& password, const QString& extension,
                                     const QString& macAddress, int32_t phoneType, int32_t lineIndex,
                                     const ISecureStringPtr& token, bool hashPassword, uint8_t loginOption) {
    return SendLoginRequest(invokeId, loginName, password, extension, macAddress, phoneType, lineIndex, token,
                            hashPassword, loginOption);
}

int32_t TICDAgent::SendLoginRequest(int32_t& invokeId, const QString& loginName,
                                    const ISecureStringPtr& password, const QString& extension,
                                    const QString& macAddress, int32_t phoneType, int32_t lineIndex,
                                    const ISecureStringPtr& token, bool hashPassword, uint8_t loginOption) {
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
        request.PhoneType = phoneType >= 1 && phoneType <= 3 ? phoneType : ICDPT_HANDSET;
        request.LineIndex = lineIndex;
        {
            // A deep copy: the plain copy's memory is wiped when it goes.
            const TPlainCopy tokenText(token);
            const QString text = tokenText.Text();
            request.Token = QString(text.constData(), std::min<qsizetype>(text.size(), 2048));
        }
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
        request.PasswordBytes = uint16_t(request.Password.size() * 2);
        const int32_t result = SendRequest(3, request, invokeId);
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

int32_t TICDAgent::ICDAgentLogout(int32_t& invokeId) {
    THeaderRecord request;
    return SendRequest(4, request, invokeId);
}

int32_t TICDAgent::ICDAgentPasswordChange(int32_t& invokeId, const ISecureStringPtr& currentPassword,
                                          const ISecureStringPtr& newPassword) {
    return SendPasswordChangeRequest(invokeId, currentPassword, newPassword);
}

int32_t TICDAgent::SendPasswordChangeRequest(int32_t& invokeId, const ISecureStringPtr& currentPassword,
                                             const ISecureStringPtr& newPassword) {
    if (!FClient || !FLoggedIn || FPasswordChangeBusy || FPendingPasswordChange != 0) return ICDRC_FAILURE;
    const TBusyScope busy(FPasswordChangeBusy);
    TPasswordChangeRecord request;
    int32_t result = ICDRC_FAILURE;
    try {
        bool ready = false;
        {
            const TPlainCopy current(currentPassword), next(newPassword);
            ready = FCrypto && FCrypto->PasswordHash(current.Text(), true, request.CurrentHash) > 0 &&
                    FCrypto->PasswordHash(next.Text(), true, request.NewHash) > 0 &&
                    EncryptWithSessionKey(next.Text(), request.IV, request.CipherText);
        }
        if (ready) result = SendRequest(5, request, invokeId);
        if (result == ICDRC_SUCCESS) FPendingPasswordChange = uint32_t(invokeId);
    } catch (...) {
        result = ICDRC_FAILURE;
    }
    for (QString* text : {&request.CurrentHash, &request.NewHash, &request.CipherText, &request.IV})
        WipeString(*text);
    return result;
}

int32_t TICDAgent::GetLoggedOnUserName(int32_t nameFormat, QString& name) {
    name.clear();
    try {
        if (nameFormat == platform::NameUserPrincipal && QelStartupCfg &&
            !QelStartupCfg->UserPrincipalName.isEmpty()) {
            name = QelStartupCfg->UserPrincipalName;
            return 0;
        }
        const int32_t result = platform::GetUserNameExA(nameFormat, name);
        // What the system's 1025-character buffer holds.
        name.truncate(1024);
        return result;
    } catch (...) {
        name.clear();
        return platform::ERROR_NONE_MAPPED;
    }
}

// ---- replies ----

void TICDAgent::IICDProcessLoginEvent(TRecordContext& record) {
    // The whole record is read before anything changes, so a bad record changes nothing.
    TLoginReplyRecord reply;
    ReadRecord(record, reply);
    FEventType = aeLoginLogout;
    FInvokeIdentifier = int32_t(reply.Header.InvokeId);
    FEventInstigator = reply.ResultDetail;
    FLoggedIn = true;
    FRemoteProcessing = reply.RemoteProcessing;
    FClientReference = reply.ClientReference;
    FLoginName = FSentLoginName;
    FExtension = reply.Extension;
    FExtensionPhoneType = FSentPhoneType;
    FDDID = reply.DDID;
    FMACAddress = reply.MACAddress;
    FDeviceDesc = reply.DeviceDesc;
    FPartitionIdentifier = reply.PartitionIdentifier;
    FPartitionDesc = reply.PartitionDesc;
    FCSSIdentifier = reply.CSSIdentifier;
    FCSSDesc = reply.CSSDesc;
    FLine_Index = reply.LineIndex;
    FFullName = reply.FullName;
    FDDI = reply.DDI;
    FVirtualDDI = reply.VirtualDDI;
    FSecurity = reply.Security;
    FRemoteAccessNo = reply.RemoteAccessNo;
    FDeviceConfiguration = reply.DeviceConfiguration;
    FCallDeliveryMode = reply.CallDeliveryMode;
    FDefaultForwardNoAnswerDelay = reply.DefaultForwardNoAnswerDelay;
    FWebDirDefaultBranch = reply.WebDirDefaultBranch;
    FWebDirDefaultDept = reply.WebDirDefaultDept;
    FWebDirWindowsLogin = reply.WebDirWindowsLogin;
    FWebDirExtension = reply.WebDirExtension;
    FRRG_Pkid = reply.RRG_Pkid;
    FRole_Pkid = reply.Role_Pkid;
    FContact_Unique_Ref = reply.Contact_Unique_Ref;
    bool* options[] = {&FICDInd,
                       &FHotDeskingInd,
                       &FWEBInd,
                       &FSupervisorInd,
                       &FWallboardInd,
                       &FWallboardDisableInd,
                       &FQueueStatusInd,
                       &FSetNotReadyInd,
                       &FForwardingChangeInd,
                       &FClearHeldCallsInd,
                       &FConsoleInd,
                       &FCampaignInd,
                       &FMailInd,
                       &FVoiceInd,
                       &FScriptInd,
                       &FDisableCallControl,
                       &FBespokeAppInd};
    static_assert(sizeof(options) / sizeof(options[0]) == ICDAgentOptionCount);
    for (int bit = 0; bit < ICDAgentOptionCount; ++bit)
        *options[bit] = (reply.Options >> bit) & 1u;
    FReset = reply.Reset;
    FReasonType = reply.ReasonType;
    FWarningMessageCount = reply.WarningMessageCount;
    FTimeLeft = reply.TimeLeft;
    FIdle->SetTimeOut(reply.IdleTimeOut);
    FCredentialPolicy_Pkid = reply.CredentialPolicy_Pkid;
    FAccountDisable = reply.AccountDisable;
    InitializeIdleTimeOutTimer(true);
    RaiseAgentEvent(aeLoginLogout);
}

void TICDAgent::IICDProcessLogoutEvent(TRecordContext& record) {
    TLoginReplyRecord reply;
    ReadRecord(record, reply);
    // Cleared first, so that the event carries its own type and instigator.
    ClearSessionProperties(false);
    FEventType = aeLoginLogout;
    FInvokeIdentifier = int32_t(reply.Header.InvokeId);
    FEventInstigator = reply.ResultDetail;
    FReasonType = reply.ReasonType;
    FWarningMessageCount = reply.WarningMessageCount;
    FTimeLeft = reply.TimeLeft;
    InitializeIdleTimeOutTimer(false);
    RaiseAgentEvent(aeLoginLogout);
}

void TICDAgent::IICDProcessPasswordChangeEvent(TRecordContext& record) {
    TPasswordChangeReplyRecord reply;
    ReadRecord(record, reply);
    if (!reply.HasResult) return;
    FEventInstigator = reply.Result;
    FInvokeIdentifier = int32_t(reply.Header.InvokeId);
    FEventObject = nullptr;
    FEventType = aePasswordChange;
    RaiseAgentEvent(aePasswordChange);
}

void TICDAgent::IICDProcessPasswordExpiryEvent(TRecordContext& record) {
    TPasswordExpiryRecord expiry;
    ReadRecord(record, expiry);
    FEventType = aePasswordExpiry;
    FInvokeIdentifier = int32_t(expiry.Header.InvokeId);
    FReasonType = expiry.ReasonType;
    FWarningMessageCount = expiry.WarningMessageCount;
    FTimeLeft = expiry.TimeLeft;
    RaiseAgentEvent(aePasswordExpiry);
}
