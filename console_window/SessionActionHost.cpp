/*
 * Answers the session actions' questions and carries out their requests against the application's
 * globals and services, looked up afresh on each call. Questions fall back to false, zero or an
 * empty value when the global they read is missing. Requests to the agent return a code, and their
 * invoke ids go both to the caller and into G_InvokeIDs. Messages and check marks go through the
 * console UI's services.
 */
#include "console_window/SessionActionHost.h"

#include "console_window/ServerActions.h"

#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/CallsServices.h"
#include "session/calls/QueuesList.h"
#include "session/connection/ServerConnections.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "session/ui/ConsoleUI.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

namespace {

// May be null, so each caller tests it before use.
TICDAgent* SessionAgent() {
    return GP_Service<ICallsHost>().Agent();
}

// The environment keeps ownership; the pointer is for use within the call and is null while there
// is no environment.
TServerConnections* Connections() {
    return G_LocalEnvironment ? G_LocalEnvironment->ServerConnections.get() : nullptr;
}

} // namespace

bool TSessionActionHost::UnavailableRight() const {
    return G_LocalEnvironment && G_LocalEnvironment->UnavailableRight;
}
bool TSessionActionHost::AutoUnavailableFlag() const {
    return G_LocalEnvironment && G_LocalEnvironment->AutoUnavailableInProgress;
}
bool TSessionActionHost::AutoUnavailableEnabled() const {
    return G_LocalEnvironment && G_LocalEnvironment->IsAutoUnavailableEnabled();
}
// Loads the status once and returns that value; without an environment the answer is 0.
int32_t TSessionActionHost::AgentState() const {
    return G_LocalEnvironment ? G_LocalEnvironment->AgentStatus.load() : 0;
}
bool TSessionActionHost::VIOCRole() const {
    return G_LocalEnvironment && G_LocalEnvironment->IsVIOCRole();
}
bool TSessionActionHost::LoginDownloadComplete() const {
    return G_LocalEnvironment && G_LocalEnvironment->IsLoginDownloadComplete();
}
bool TSessionActionHost::QueueUnavailable() const {
    return G_LocalEnvironment && G_LocalEnvironment->QueueUnavailable;
}
void TSessionActionHost::SetQueueUnavailable(bool value) {
    if (G_LocalEnvironment) G_LocalEnvironment->SetQueueUnavailable(value);
}
QStringList TSessionActionHost::QueueReferences() const {
    QStringList references;
    // The list is tested before its count, so a missing list gives no references; otherwise they
    // come in the list's own order.
    for (int i = 0; G_QueuesList && i < G_QueuesList->GetCount(); ++i)
        references << G_QueuesList->GetItem(i)->Reference;
    return references;
}
int32_t TSessionActionHost::Ask(const QString& caption, const QString& text) {
    Q_UNUSED(caption); // the port's dialog carries the console's own caption
    // The dialog's answer goes back unchanged for the caller to interpret.
    return GP_Service<IFormsUI>().MessageDialog(text, mtConfirmation, 0x3 /* [mbYes, mbNo] */);
}
void TSessionActionHost::Inform(const QString& text) {
    GP_Service<IFormsUI>().MessageDialog(text, mtInformation, 0x4 /* [mbOK] */);
}
void TSessionActionHost::SetOperatorUnavailableChecked(bool value) {
    GP_Service<IActionsUI>().SetActionChecked(caOperatorUnavailableAction, value);
}
void TSessionActionHost::SetQueueUnavailableChecked(bool value) {
    GP_Service<IActionsUI>().SetActionChecked(caQueueUnavailableAction, value);
}
int32_t TSessionActionHost::AgentNotReady(const QString& reasonCode, int32_t& invokeID) {
    TICDAgent* agent = SessionAgent();
    // Without an agent neither invokeID nor the pending slot is touched, and the caller learns of
    // it from the code alone. The two requests below do the same.
    if (!agent) return ICDRC_NOSERVER;
    const int32_t result = agent->ICDAgentNotReady(invokeID, reasonCode);
    // The agent received invokeID by reference; its value after the call is kept here whatever the
    // result, so callers must look at the returned code too.
    if (G_InvokeIDs) G_InvokeIDs->AgentNotReady = invokeID;
    return result;
}
int32_t TSessionActionHost::AgentReady(int32_t& invokeID) {
    TICDAgent* agent = SessionAgent();
    if (!agent) return ICDRC_NOSERVER;
    const int32_t result = agent->ICDAgentReady(invokeID);
    if (G_InvokeIDs) G_InvokeIDs->AgentReady = invokeID;
    return result;
}
int32_t TSessionActionHost::AgentQueueStatus(const QString& queueRef, bool member, int32_t& invokeID) {
    TICDAgent* agent = SessionAgent();
    if (!agent) return ICDRC_NOSERVER;
    const int32_t result = agent->ICDSetAgentQueueStatus(invokeID, queueRef, member ? 1 : 0);
    if (G_InvokeIDs) G_InvokeIDs->AgentQueueStatus = invokeID;
    return result;
}
void TSessionActionHost::RememberRequestFromAvailable(bool value) {
    if (G_LocalEnvironment) G_LocalEnvironment->UnavailableByUser = value;
}
bool TSessionActionHost::SwitchServerAllowed() const {
    // The window offers the server actions only to an operator who may switch.
    return GP_Service<IActionsUI>().ActionVisible(caConnectionPrimaryServerAction);
}
bool TSessionActionHost::PublisherUsable() const {
    // Either state is enough: during a manual switch the publisher counts as usable even when it
    // is not marked available.
    const TServerConnections* connections = Connections();
    return connections && (connections->ServerStates.Has(ssPublisherAvailable) ||
                           connections->ServerStates.Has(ssManualServerSwitch));
}
// The same pair of names that GP_IsServerAvailable tries, so true stands for the primary action's
// server and false for the alternate's.
QString TSessionActionHost::ServerName(bool publisher) const {
    if (!Qelcfg) return {};
    return publisher ? Qelcfg->ServerName : Qelcfg->ServerName2;
}
QString TSessionActionHost::LastConnectedServer() const {
    return QelStartupCfg ? QelStartupCfg->LastConnectedServer : QString();
}
// The environment's two settings alone are not enough: the agent must also be connected and logged
// in, so a dropped agent connection makes this false.
bool TSessionActionHost::RestrictedQueueOperatorLoggedIn() const {
    const TICDAgent* agent = SessionAgent();
    return G_LocalEnvironment && G_LocalEnvironment->ServesQueues && G_LocalEnvironment->RestrictedLogout &&
           agent && agent->Connected() && agent->LoggedIn();
}
// Opens a test connection and processes events while it waits, so other handlers can run before it
// returns. Read state that may change again after the call.
bool TSessionActionHost::PublisherAnswers() {
    return GP_IsServerAvailable(QStringLiteral("ConnectionPrimaryServerAction"));
}
bool TSessionActionHost::LoggedIn() const {
    return G_LocalEnvironment && G_LocalEnvironment->LoggedIn();
}
// Without server connections nothing happens, and the caller is not told.
void TSessionActionHost::ActivateServer(bool publisher, bool loggedIn, const QString& serverName) {
    if (TServerConnections* connections = Connections())
        connections->ActivateServer(publisher, loggedIn, serverName);
}
