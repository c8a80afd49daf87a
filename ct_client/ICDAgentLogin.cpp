// Login, logout and password change, built by the agent's login exchange; the replies to them and the
// password expiry notice.

#include "ct_client/ICDAgent.h"
#include "ct_client/ICDLoginExchange.h"
#include "ct_client/LoginRecords.h"

#include "platform/UserName.h"
#include "settings/QelStartupConfigU.h"

// The same request as ConsoleAgentLogin with the login option fixed at 2.
int32_t TICDAgent::ConsoleAgentLoginEx(int32_t& invokeId, const QString& loginName,
                                       const ISecureStringPtr& password, const QString& extension,
                                       const QString& macAddress, int32_t phoneType, int32_t lineIndex,
                                       const ISecureStringPtr& token, bool hashPassword) {
    return ConsoleAgentLogin(invokeId, loginName, password, extension, macAddress, phoneType, lineIndex,
                             token, hashPassword, 2);
}

// FLogin builds the request and can later give back the login name and phone type that were sent;
// IICDProcessLoginEvent takes those two from there and not from the reply.
int32_t TICDAgent::ConsoleAgentLogin(int32_t& invokeId, const QString& loginName,
                                     const ISecureStringPtr& password, const QString& extension,
                                     const QString& macAddress, int32_t phoneType, int32_t lineIndex,
                                     const ISecureStringPtr& token, bool hashPassword, uint8_t loginOption) {
    return FLogin->SendLoginRequest(invokeId, loginName, password, extension, macAddress, phoneType,
                                    lineIndex, token, hashPassword, loginOption);
}

int32_t TICDAgent::ICDAgentLogout(int32_t& invokeId) {
    return FLogin->SendLogoutRequest(invokeId);
}

int32_t TICDAgent::ICDAgentPasswordChange(int32_t& invokeId, const ISecureStringPtr& currentPassword,
                                          const ISecureStringPtr& newPassword) {
    return FLogin->SendPasswordChangeRequest(invokeId, currentPassword, newPassword);
}

uint32_t TICDAgent::PendingPasswordChange() const {
    return FLogin->PendingPasswordChange();
}

// Returns the name in the wanted format and a result code, 0 for a name taken from the startup
// configuration. If anything throws, the name is emptied again and ERROR_NONE_MAPPED returned, so
// a caller never sees half a name with an error.
int32_t TICDAgent::GetLoggedOnUserName(int32_t nameFormat, QString& name) {
    name.clear();
    try {
        // A configured principal name takes the place of the system's, but only for this one
        // format. An empty setting, or no configuration at all, falls through to the system call.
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
    // From here the reply replaces the agent's state field by field. The event comes last, after
    // the idle timer is set up, so that listeners read a complete login and not a mix of old and
    // new values.
    FEventType = aeLoginLogout;
    FInvokeIdentifier = int32_t(reply.Header.InvokeId);
    FEventInstigator = reply.ResultDetail;
    // Opens the requests that are refused without a login, such as most kinds in
    // ICDGetConfigurationInfoEx, so a listener may send them from its handler.
    FLoggedIn = true;
    FRemoteProcessing = reply.RemoteProcessing;
    FClientReference = reply.ClientReference;
    // The name as it was sent with the request, like the phone type below.
    FLoginName = FLogin->SentLoginName();
    FExtension = reply.Extension;
    FExtensionPhoneType = FLogin->SentPhoneType();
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
    // The position in this table is the bit number in reply.Options: bit 0 is FICDInd, bit 2
    // FWEBInd, bit 16 FBespokeAppInd. The order differs from that of the declarations in
    // TICDOperatorProperties, so it must not be sorted to match them.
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
    // Stops the build when table and count differ; a larger count would make the loop run past the
    // table's end.
    static_assert(sizeof(options) / sizeof(options[0]) == ICDAgentOptionCount);
    // Every flag is written, set or not, so none survives from an earlier login; clearing the
    // session relies on that and leaves them alone. Options of 9, binary 1001, sets FICDInd and
    // FSupervisorInd and turns the other fifteen off.
    for (int bit = 0; bit < ICDAgentOptionCount; ++bit)
        *options[bit] = (reply.Options >> bit) & 1u;
    FReset = reply.Reset;
    FReasonType = reply.ReasonType;
    FWarningMessageCount = reply.WarningMessageCount;
    FTimeLeft = reply.TimeLeft;
    // Handed over before InitializeIdleTimeOutTimer is called, so that the timer setup follows the
    // new login's time-out.
    FIdle->SetTimeOut(reply.IdleTimeOut);
    FCredentialPolicy_Pkid = reply.CredentialPolicy_Pkid;
    FAccountDisable = reply.AccountDisable;
    InitializeIdleTimeOutTimer(true);
    RaiseAgentEvent(aeLoginLogout);
}

// A logout arrives in the same record layout as a login reply, but only its number, result detail,
// reason type, warning count and time left are used. It is read into a local before anything is
// cleared.
void TICDAgent::IICDProcessLogoutEvent(TRecordContext& record) {
    TLoginReplyRecord reply;
    ReadRecord(record, reply);
    // Cleared first, so that the event carries its own type and instigator.
    ClearSessionProperties(false);
    FEventType = aeLoginLogout;
    FInvokeIdentifier = int32_t(reply.Header.InvokeId);
    FEventInstigator = reply.ResultDetail;
    // Clearing the operator's session leaves these three credential fields as they were, so they
    // are written here to describe this logout.
    FReasonType = reply.ReasonType;
    FWarningMessageCount = reply.WarningMessageCount;
    FTimeLeft = reply.TimeLeft;
    // Passing false stops the timer, so no further idle round is run for a login that has ended.
    InitializeIdleTimeOutTimer(false);
    RaiseAgentEvent(aeLoginLogout);
}

void TICDAgent::IICDProcessPasswordChangeEvent(TRecordContext& record) {
    TPasswordChangeReplyRecord reply;
    ReadRecord(record, reply);
    // A reply without a result ends here: no event is raised and the fields of the previous event
    // stay as they are.
    if (!reply.HasResult) return;
    FEventInstigator = reply.Result;
    FInvokeIdentifier = int32_t(reply.Header.InvokeId);
    // The session clearing does not touch this pointer, so it is reset here; otherwise listeners
    // could take an object from an earlier event as part of this one.
    FEventObject = nullptr;
    FEventType = aePasswordChange;
    RaiseAgentEvent(aePasswordChange);
}

// Only a notice: the login state and the idle timer stay as they are. It writes the same three
// credential fields as the login and logout replies, so they hold whatever the latest of these
// records said.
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
