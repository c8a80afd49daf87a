/*
 * Answers the dialogs' questions and commands by forwarding them to the console core: its agent,
 * server connections and single sign-on connection. The agent and the sign-on connection may be
 * absent, so they are fetched and tested at each use, and queries fall back to false, 0 or an
 * error code. The host keeps no state beyond its reference to the core, which must outlive it.
 */
#include "dialogs/DialogsHost.h"

#include "ct_client/codes/ICDCodes.h"
#include "session/connection/ConnectionServices.h"
#include "session/connection/LoginHandling.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreSSO.h"
#include "session/environment/LocalEnvironment.h"
#include "session/sso/SSOConnection.h"

bool TConsoleCoreDialogsHost::LoggedIn() const {
    return FCore.Agent() && FCore.Agent()->LoggedIn();
}

void TConsoleCoreDialogsHost::Login(const QString& loginName, const ISecureStringPtr& passphrase,
                                    const QString& extension, const QString& macAddress, int32_t lineNo) {
    FCore.ServerConnections().Login(loginName, passphrase, extension, macAddress, lineNo);
}

bool TConsoleCoreDialogsHost::RequestRealmDetails(const QString& userPrincipalName) {
    TSSOConnection* sso = FCore.SSO().Connection();
    // False means either that there is no sign-on connection or that the request itself returned
    // false.
    return sso && sso->RequestRealmDetails(userPrincipalName);
}

void TConsoleCoreDialogsHost::ResetSSOStage() {
    if (TSSOConnection* sso = FCore.SSO().Connection()) sso->SetStage(ssoNone);
}

void TConsoleCoreDialogsHost::ContinueLogin(const QString& macAddress, int32_t lineNo) {
    FCore.ServerConnections().ContinueLogin(macAddress, lineNo);
}

void TConsoleCoreDialogsHost::ResetLoginState() {
    GP_Service<IConnectionSession>().ClearPendingAutoLogout();
}

QString TConsoleCoreDialogsHost::BeforeLoginText() const {
    // The environment and its message object can each be missing; the dialog then gets an empty
    // text.
    return G_LocalEnvironment && G_LocalEnvironment->AdministratorMessage
               ? G_LocalEnvironment->AdministratorMessage->GetBeforeLoginText()
               : QString();
}

QString TConsoleCoreDialogsHost::AfterLoginText() const {
    return G_LocalEnvironment && G_LocalEnvironment->AdministratorMessage
               ? G_LocalEnvironment->AdministratorMessage->GetText()
               : QString();
}

int32_t TConsoleCoreDialogsHost::SendPassphraseChange(int32_t& invokeId, const ISecureStringPtr& current,
                                                      const ISecureStringPtr& next) {
    // Without an agent nothing is sent and invokeId keeps the caller's old value, so check the
    // result before using it.
    return FCore.Agent() ? FCore.Agent()->ICDAgentPasswordChange(invokeId, current, next) : ICDRC_NOSERVER;
}

int32_t TConsoleCoreDialogsHost::FailureReason() const {
    // With no agent the answer is 0, which a caller cannot tell from a reason code of 0.
    return FCore.Agent() ? FCore.Agent()->ReasonCode() : 0;
}

void TConsoleCoreDialogsHost::ContinueInterruptedLogin() {
    if (FCore.Agent()) EVT_ContinueLoginProcessing(*FCore.Agent(), FCore.ServerConnections());
}

void TConsoleCoreDialogsHost::Logout() {
    if (LoggedIn()) FCore.Logout();
}
