/*
 * Makes, connects and frees the CTI server link for the agent who is logged in. InitialisePresence
 * builds the host and then the link, hooks the account's delivery and posts a connect message, so
 * the connect itself runs later through ConnectCTIServer. Meanwhile the link puts its questions to
 * the host, which answers partly from values fixed at construction and partly from the session
 * globals as they stand. Free undoes this, after which InitialisePresence can build a new pair.
 */
#include "console_session/ConsoleCTILink.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "platform/Messages.h"
#include "session/connection/ServerSupervision.h"
#include "session/core/ConfirmationHandling.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/ui/ConsoleUI.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelXMLConfig.h"

namespace {

// Text "Create CTIServer" is logged as "GP_InitialisePresence","Create CTIServer"; lines from
// ConnectCTIServer carry that first field too.
void CTITrace(const QString& text) {
    if (G_LoggingOn)
        GP_WriteTraceLog(QStringLiteral("\"GP_InitialisePresence\",\"") + text + QLatin1Char('"'));
}

// Null both before the environment exists and while it holds no server info, so callers test the
// result before using it.
TServerIPInfo* CTIServerInfo() {
    return G_LocalEnvironment ? G_LocalEnvironment->CTIServerInfo.get() : nullptr;
}

bool CurrentOnDemandBLF() {
    return G_DBUserPreferences ? G_DBUserPreferences->OnDemandBLFEnabled : true;
}

// The link's error and debug lines go to the log as the routes say; its frame dumps never do.
void ApplyLinkLogging(TCTIServer& link, const TInterfaceLogging& routes) {
    // The handler outlives this call, so it captures the route by value and not the caller's
    // routes. A detached route gives an empty handler.
    const auto route = [](TLogRoute to) -> TCTIDebugEvent {
        if (to == TLogRoute::Detached) return nullptr;
        return [to](TICDCTIPlugin*, const QString& text) {
            GP_WriteInterfaceLog(to, QStringLiteral("TCTIServer"), text);
        };
    };
    link.OnErrorEvent = route(routes.CTIError);
    link.OnDebugEvent = route(routes.CTIDebug);
    link.SetOnCommsDebugEvent(nullptr);
}

} // namespace

// Without server info the host is empty and the port -1; without settings both notify flags are
// off and the retry delay is 30000 ms.
TConsoleCTIHost::TConsoleCTIHost(QString operatorExtension)
    : FHost(CTIServerInfo() ? CTIServerInfo()->Host : QString()),
      FPort(CTIServerInfo() ? CTIServerInfo()->Port : -1),
      FDeviceNotify(Qelcfg && Qelcfg->CTIServerDeviceNotifyEvents),
      FResourceNotify(Qelcfg && Qelcfg->CTIServerResourceNotifyEvents),
      FRetryDelayMs(Qelcfg ? int32_t(Qelcfg->CTIServerRetryConnectionDelayMilliseconds) : 30000),
      FExtension(std::move(operatorExtension)), FOnDemandAtStart(CurrentOnDemandBLF()) {}

QString TConsoleCTIHost::CTIUserName() {
    return CTIServerInfo() ? CTIServerInfo()->Credentials->UserName : QString();
}

ISecureStringPtr TConsoleCTIHost::CTIPassword() {
    return CTIServerInfo() ? CTIServerInfo()->Credentials->Password() : nullptr;
}

bool TConsoleCTIHost::OnDemandBLFEnabled() {
    // Other threads get the value the login started with rather than race the preference store.
    return platform::IsMainThread() ? CurrentOnDemandBLF() : FOnDemandAtStart;
}

// With no runtime events thread the event is dropped.
void TConsoleCTIHost::AddOfflineEvent(TRuntimeEventType eventType, int32_t delayMs) {
    if (const auto thread = GP_RuntimeEventsThread()) thread->AddOfflineEvent(nullptr, eventType, delayMs);
}

// An answer ends a run of failures: after two failures and one answer the fail count is 0 again,
// while the answer total keeps growing.
void TConsoleCTIHost::KeepAliveAnswered() {
    G_KeepAliveFailCounts[kaCTIServer] = 0;
    ++FKeepAlives;
}

void TConsoleCTIHost::SetPickupConfirmed(bool confirmed) {
    if (G_LocalEnvironment) G_LocalEnvironment->AnswerPickedUpCall = confirmed;
}

void TConsoleCTIHost::FeatureRequestFailed() {
    GP_Service<IReplyDialogs>().StatusWindowFWDFailure();
}

void TConsoleCTILink::InitialisePresence() {
    GP_CatchLogContinue("GP_InitialisePresence", [&] {
        if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"GP_InitialisePresence\""));
        TConsoleCore* core = FCore ? FCore() : nullptr;
        if (!core) return;
        TICDAgent* agent = core->Agent();
        const TServerStates& states = core->ServerConnections().ServerStates;
        if (!agent || !agent->LoggedIn() || states.Has(ssFailover) || states.Has(ssWaitingToProcessFailover))
            return;
        // An existing link is kept together with its host: replacing FHost here would leave the
        // link referring to a destroyed object. No second connect message is posted either.
        if (FLink) return;
        // A host of blanks only counts as not named.
        if (!CTIServerInfo() || CTIServerInfo()->Host.trimmed().isEmpty()) {
            CTITrace(QStringLiteral("CTIServer not specified"));
            return;
        }
        CTITrace(QStringLiteral("Create CTIServer"));
        FHost = std::make_unique<TConsoleCTIHost>(agent->Extension());
        FLink = std::make_unique<TCTIServer>(*FHost, Qelcfg && Qelcfg->DataIntegrityCheck);
        // The callback holds this object's pointer, so Free, which the destructor also runs, has
        // to clear it.
        CTIServerInfo()->Credentials->OnDelivered = [this] { AccountDelivered(); };
        // Comes after FLink is set because ApplyLogging ignores routes while there is no link.
        GP_SetupInterfaceLogging();
        GP_Service<IFormsUI>().PostToMainWindow(TMainWindowMessage::ConnectCTIServer, 0, 0);
    });
}

void TConsoleCTILink::ApplyLogging(const TInterfaceLogging& routes) {
    if (FLink) ApplyLinkLogging(*FLink, routes);
}

// The link may have been freed between the posting of the message and its arrival, hence the first
// test.
void TConsoleCTILink::ConnectCTIServer() {
    if (!FLink) return;
    // The link registers as soon as it is connected, so it waits while the download is still fetching
    // the account: a registration without it is refused and counted as a failed login by the server.
    // The account's answer asks for the connect again.
    if (G_InvokeIDs && G_InvokeIDs->CTIAuthenticationProperty != 0) {
        CTITrace(QStringLiteral("Waiting for the CTI server account"));
        return;
    }
    FLink->Connect();
}

void TConsoleCTILink::AccountDelivered() {
    if (FLink) FLink->AccountDelivered();
}

// The callback goes first so that no delivery reaches a link being torn down, then the link, then
// the host it refers to. A second call finds nothing left to free.
void TConsoleCTILink::Free() {
    if (CTIServerInfo()) CTIServerInfo()->Credentials->OnDelivered = nullptr;
    FLink.reset();
    FHost.reset();
}
