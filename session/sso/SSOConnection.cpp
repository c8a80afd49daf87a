/*
 * Runs single sign-on for the console and keeps its stage, realm, domains, token and connector
 * state. RequestRealmDetails asks the server for the realm and waits; PopulateRealmInfo stores the
 * reply and moves the stage to ssoRealmReceived, without which a first RequestSSOLogin is refused.
 * That call only starts the login: the connector reports the outcome through callbacks, which
 * queue a copy for SSOTokenEventHandler. A completed authorization is accepted once the SSO user
 * matches the console user, and then the token's refresh and the automatic logout are scheduled.
 * ResetOnLogout drops realm and token and waits a limited time for the connector to shut down.
 */
#include "session/sso/SSOConnection.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "session/messages/InvokeIDs.h"
#include "session/messages/SessionLog.h"
#include "session/sso/SSOXML.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/ui/ConsoleUI.h"
#include "settings/PreferenceServices.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

#include <QObject>

#include <algorithm>

const QString kSSOConnectorLibrary = QStringLiteral("QuorvelSSOConnector32.dll");

namespace {

// Counted from the shutdown request, not from each call of ResetOnLogout, so several calls share
// one allowance.
constexpr uint64_t kShutDownWaitMs = 1500;

// Only a null second text leaves its field out; one that is empty but not null is still written as
// a field.
void Trace(const QString& a, const QString& b = QString()) {
    if (b.isNull())
        GP_SessionTrace({a});
    else
        GP_SessionTrace({a, b});
}

// A line written as it stands (some lines of this unit end without a closing quote).
void TraceRaw(const QString& line) {
    if (G_LoggingOn) GP_WriteTraceLog(line);
}

QString LastUPN() {
    return QelStartupCfg ? QString(QelStartupCfg->LastUPN) : QString();
}

} // namespace

QString SSOAuthenticationStageName(TSSOAuthenticationStage stage) {
    // Indexed by the stage's number, so the names must keep the order of the enumeration, and
    // ssoAuthenticated must stay its last value; a new stage needs its name here as well.
    static const char* const names[] = {
        "ssoNone",          "ssoWaitingRealm",          "ssoRealmFailed",
        "ssoRealmReceived", "ssoAuthenticationPending", "ssoAuthenticationFailed",
        "ssoAuthenticated"};
    if (stage > ssoAuthenticated) return QStringLiteral("Unknown(%1)").arg(stage);
    return QString::fromLatin1(names[stage]);
}

TSSOConnection::TSSOConnection(ISSOHost* host) : FMainContext(std::make_unique<QObject>()) {
    static ISSOHost::TAbsent absent;
    FHost = host ? host : &absent;
}

TSSOConnection::~TSSOConnection() {
    // The callbacks must still be installed at this point: the connector confirms its shutdown
    // through them, and without them the wait in ResetOnLogout would run to its time limit.
    GP_CatchLogContinue("TSSOConnection.Destroy", [&] { ResetOnLogout(); });
    // After this no callback runs; copies already queued go with the context.
    if (FConnector) FConnector->SetCallbacks({}, {});
}

// True does not promise a realm: when the agent was not connected it only means that a connection
// was started. Messages are pumped during the wait, so other handlers can run before this returns.
bool TSSOConnection::RequestRealmDetails(const QString& userPrincipalName) {
    bool result = false;
    try {
        // Sets the stage to ssoWaitingRealm, so that a failure left by an earlier attempt is not
        // taken for the result of this one.
        ResetRealm();
        if (FHost->AgentConnected()) {
            Trace(QStringLiteral("RequestRealmDetails"),
                  FHost->RequestingServerData()
                      ? QStringLiteral("Server data not fully received, but will try to proceed anyway")
                      : QStringLiteral("Server data received"));
            int32_t invokeId = 0;
            const int32_t sent = FHost->DiscoverSSOHomeRealm(userPrincipalName, invokeId);
            // The id has to be in the slot before the wait starts, as the wait ends as soon as the
            // slot holds anything else.
            if (G_InvokeIDs && sent == 0) G_InvokeIDs->SSOHomeRealm = invokeId;
            GP_SessionTrace({QStringLiteral("RequestRealmDetails"),
                             QStringLiteral("DiscoverSSOHomeRealm - %1").arg(sent),
                             QStringLiteral("Invoke: %1").arg(invokeId)});
            if (sent != 0 || !G_InvokeIDs) {
                // Either nothing was sent or there is no slot to watch, so waiting would serve no
                // purpose.
                FStage = ssoRealmFailed;
            } else {
                const uint64_t timeout = Qelcfg ? static_cast<uint64_t>(Qelcfg->ServerRequestsTimeOutMS) : 0;
                // The realm reply (agent event 258) clears the slot; it and the connector's start run
                // inside this wait.
                const bool answered = platform::pumpUntil(
                    [&] { return !G_InvokeIDs || G_InvokeIDs->SSOHomeRealm != invokeId; }, timeout);
                if (!answered) FStage = ssoRealmFailed;
            }
            // The connector's start runs inside the wait, so authentication may already have
            // failed by now; that counts as a failure here as much as a missing realm does.
            result = FStage != ssoRealmFailed && FStage != ssoAuthenticationFailed;
        } else {
            // No realm request is sent on this path and the user principal name is not used; the
            // stage stays at ssoWaitingRealm.
            FHost->ConnectSSO(QelStartupCfg ? QString(QelStartupCfg->LastConnectedServer) : QString());
            result = true;
        }
        if (result) FHost->ForceAllowLogin();
    } catch (...) {
        FStage = ssoRealmFailed;
        GP_SessionLogException("RequestRealmDetails", CaughtExceptionMessage());
        result = false;
    }
    return result;
}

// The stage becomes ssoRealmReceived only after every field has been read. An exception part-way
// may leave a half-filled realm, but under ssoRealmFailed, a stage from which RequestSSOLogin
// refuses to start.
void TSSOConnection::PopulateRealmInfo(const TICDSSOHomeRealmDetails* record) {
    try {
        if (!record) {
            // An earlier realm is not cleared on this path; the failed stage alone keeps it from
            // being used for a login.
            FStage = ssoRealmFailed;
            GP_SessionLogException("TSSOConnection.PopulateRealmInfo",
                                   QStringLiteral("Realm parameter received NIL from the Server"));
            return;
        }
        ClearRealm();
        FRealm = std::make_unique<TSSOHomeRealmDiscovery>(*record);
        TSSOProfileDocument profile = LoadProfileFromText(FRealm->Profile_Data);
        // Read without creating: a Profile without "Domains" leaves the list empty.
        if (TXMLNode* domainsNode = profile.Profile->FindChildNode(QStringLiteral("Domains"))) {
            // These domains are what CheckKeldryUserIsSameAsSSOUser consults when only one of the
            // two names carries a domain.
            auto* domains = dynamic_cast<TXMLDomainsType*>(domainsNode);
            if (domains)
                for (int i = 0; i < domains->Count(); ++i)
                    FDomains << domains->Domain(i);
        }
        // From here on the values come from the profile's XML, not from fields of the server's
        // record; InitializeConnector and RequestSSOLogin pass them to the connector.
        FRealm->OAuthClientID = profile.Profile->oAuthClientID();
        TXMLQuorvelSSOParametersType* parameters = profile.Profile->QuorvelSSOParameters();
        FRealm->SPEndpoint = parameters->SPEndpoint();
        FRealm->Port = parameters->Port();
        FRealm->Scope = parameters->Scope();
        FRealm->ResponseType = parameters->ResponseType();
        FRealm->TokenType = parameters->TokenType();
        FStage = ssoRealmReceived;
        LogRealmInfo(FRealm.get());
    } catch (...) {
        FStage = ssoRealmFailed;
        GP_LogCaughtException("TSSOConnection.PopulateRealmInfo");
    }
}

void TSSOConnection::LogRealmInfo(const TSSOHomeRealmDiscovery* realm) {
    if (!G_LoggingOn) return;
    const QString routine = QStringLiteral("LogRealmInfo");
    if (!realm) {
        Trace(routine, QStringLiteral("Realm is nil"));
        return;
    }
    Trace(routine, "Realm PKID: " + realm->PKID);
    Trace(routine, "Realm Realm_Name: " + realm->Realm_Name);
    Trace(routine, "Realm Server_PKID: " + realm->Server_PKID);
    Trace(routine, "Realm Community_Unique_Ref: " + realm->Community_Unique_Ref);
    Trace(routine, "Realm Profile_Data: " + realm->Profile_Data);
}

// Queued delivery is used even if the connector calls back on the main thread. The handlers
// therefore run only when messages are processed, not in the middle of a connector call, and
// whoever waits for an event must pump.
void TSSOConnection::InstallCallbacks() {
    // The destructor removes the callbacks before the context goes, so the context outlives every call.
    QObject* context = FMainContext.get();
    FConnector->SetCallbacks(
        [context, this](const QString& text) {
            QMetaObject::invokeMethod(
                context, [this, text] { ConnectorDebugEvent(text); }, Qt::QueuedConnection);
        },
        [context, this](const TSSOTokenEventRecord& record, int32_t status) {
            // The record is the library's and goes when this returns: copy it here, handle it on the main
            // thread.
            TSSOTokenEvent copy = CopySSOTokenEvent(record);
            QMetaObject::invokeMethod(
                context, [this, copy, status] { SSOTokenEventHandler(copy, status); }, Qt::QueuedConnection);
        });
}

bool TSSOConnection::SetQuorvelConnectorEnvironment() {
    try {
        // Also leaves the shut-down state of an earlier session, so that after a successful load
        // ResetOnLogout will ask for a shutdown again.
        FConnectorState = kSSOConnectorLoading;
        // The connector is fetched and given its callbacks once and then kept; later calls only
        // load the library again.
        if (!FConnector) {
            FConnector = GetSSOConnector();
            InstallCallbacks();
        }
        if (FConnector->LoadSSODLL(kSSOConnectorLibrary)) {
            FConnectorState = kSSOConnectorLoaded;
            return true;
        }
        TraceRaw(QStringLiteral(
            "\"TSSOConnection.SetQuorvelConnectorEnvironment\",\"Failed to load Quorvel SSO Connector"));
        FConnectorState = kSSOConnectorLoadFailed;
    } catch (...) {
        FConnectorState = kSSOConnectorLoadFailed;
        GP_LogCaughtException("TSSOConnection.SetQuorvelConnectorEnvironment");
    }
    return false;
}

// Gives -1 without a connector or after an exception. Without a realm the connector is still
// called, with an empty end point and port 0.
int32_t TSSOConnection::InitializeConnector() {
    if (!FConnector) return -1;
    try {
        return FConnector->Initialize(FRealm ? FRealm->SPEndpoint : QString(), FRealm ? FRealm->Port : 0);
    } catch (...) {
        GP_LogCaughtException("TSSOConnection.InitializeConnector");
        return -1;
    }
}

// Falls back to the bare number, such as Unknown(-5), when there is no connector or it throws.
QString TSSOConnection::StatusName(int32_t status) const {
    try {
        if (FConnector) return FConnector->SSOStatusToText(status);
    } catch (...) {
        GP_LogCaughtException("TSSOConnection.StatusName");
    }
    return QStringLiteral("Unknown(%1)").arg(status);
}

// Four codes have the console's own wording; any other goes to the connector's text through
// StatusName.
QString TSSOConnection::FailureReason(int32_t status) const {
    switch (status) {
    case -103:
        return strcBrowserResourceNotfound;
    case -109:
        return strcConnectionTimeout;
    case -120:
        return strcCertificateError;
    case -4:
        return strcPageClosedByUser;
    default:
        return StatusName(status);
    }
}

// True means only that the login was started; success or failure arrives later in
// SSOTokenEventHandler. Rely on the return value rather than on status: if SSOLogin throws, status
// still holds the 1 from DetectSSO.
bool TSSOConnection::RequestSSOLogin(int32_t& status, bool showError) {
    const QString routine = QStringLiteral("TSSOConnection.RequestSSOLogin");
    status = -1;
    bool result = false;
    try {
        // A login can follow a fresh realm, a failure or an earlier success. While one is pending
        // a second is refused, with a trace but no message even if showError is set.
        if (FStage != ssoRealmReceived && FStage != ssoAuthenticationFailed && FStage != ssoAuthenticated) {
            Trace(routine,
                  "Unable to proceed, invalid authentication stage: " + SSOAuthenticationStageName(FStage));
            return false;
        }
        FStage = ssoAuthenticationPending;
        // The two calls count differently: DetectSSO must give 1 to go on, while SSOLogin gives 0
        // for success. The same variable takes both, so the reason shown below belongs to
        // whichever call stopped the login.
        status = FConnector ? FConnector->DetectSSO() : -1;
        if (status == 1) {
            status = FConnector->SSOLogin(
                FRealm ? FRealm->OAuthClientID : QString(), FRealm ? FRealm->Scope : QString(),
                FRealm ? FRealm->ResponseType : QString(), FRealm ? FRealm->TokenType : QString());
            if (status == 0) {
                result = true;
            } else {
                TraceRaw("\"" + routine + "\",\"Could not login with Quorvel SSO Connector. Error Code: \"" +
                         StatusName(status) + "\"");
                FStage = ssoAuthenticationFailed;
            }
        } else {
            TraceRaw("\"" + routine + "\",\"Quorvel SSO not enabled. Error Code: " + StatusName(status));
            FStage = ssoAuthenticationFailed;
        }
        // Covers only failures known at once; those the connector reports later are shown by
        // HandleFailure.
        if (showError && !result) {
            const QString message = strcSSOLoginError + strDUE_TO_REASON + StatusName(status);
            TraceRaw("\"" + routine + "\",\"Displaying error to the user: \"" + message);
            GP_Service<IFormsUI>().MessageDialog(message, mtError, 0);
        }
    } catch (...) {
        FStage = ssoAuthenticationFailed;
        GP_LogCaughtException(routine);
        result = false;
    }
    return result;
}

void TSSOConnection::SSOTokenEventHandler(const TSSOTokenEvent& event, int32_t status) {
    const QString routine = QStringLiteral("TSSOConnection.SSOTokenEventHandler");
    try {
        switch (event.Kind) {
        case EVT_AUTHORIZATIONCOMPLETE: {
            Trace(routine, QStringLiteral("EVT_AUTHORIZATIONCOMPLETE"));
            // The name to compare with is the one in the login window while that is visible, then
            // the logged-in operator's, as in a token refresh, and otherwise the last one stored
            // in the startup configuration.
            QString consoleUser;
            if (FHost->LoginWindowVisible())
                consoleUser = FHost->LoginWindowUserName();
            else if (GP_OperatorLoggedIn())
                consoleUser = FHost->AgentUserName();
            else
                consoleUser = LastUPN();

            // Stored before the user is checked because WithAccessToken reads FToken; a mismatch
            // discards it again below.
            FToken = std::make_unique<TSSOTokenInformation>();
            FToken->AccessToken = event.AccessToken;
            QString ssoUser;
            if (FConnector && FToken->AccessToken) {
                WithAccessToken([&](const ISecureStringPtr& token) {
                    IPlainStringPtr plain = token->Retrieve();
                    try {
                        FConnector->GetUserName(plain->ToString(), ssoUser);
                    } catch (...) {
                        // The plain text is released on this path too, before the exception goes
                        // on to the outer handler, which marks the authentication as failed.
                        token->Release(plain);
                        throw;
                    }
                    token->Release(plain);
                });
            }
            FToken->UserName = ssoUser;

            if (CheckKeldryUserIsSameAsSSOUser(consoleUser, FToken->UserName)) {
                Trace(routine, QStringLiteral("Token received and validated, expiry time: %1 secs")
                                   .arg(event.ExpirySecs));
                FToken->TokenType = event.TokenType;
                FToken->ExpirySecs = event.ExpirySecs;
                FStage = ssoAuthenticated;
                // Events queued for an earlier token (or session) must not act any more.
                GP_NextSSOTokenGeneration();
                // In 64 bits, so a lifetime near 2^32 s neither wraps nor turns negative.
                const int64_t refreshMs = ClampDelayMS(int64_t{event.ExpirySecs} * 750);
                // With ExpirySecs 3600 the refresh is due after 2,700,000 ms and the logout after
                // 3,600,000 ms, as long as ClampDelayMS leaves them unchanged. The last quarter,
                // 900 s, is the time for a new token to arrive and replace the pending logout.
                const int64_t logoutMs = ClampDelayMS(int64_t{event.ExpirySecs} * 1000);
                if (auto runtime = GP_RuntimeEventsThread()) {
                    // An earlier token's refresh may stay queued: its generation is no longer current.
                    runtime->DeleteAutoLogoutItem();
                    Trace(routine,
                          QStringLiteral("AddOfflineEvent(retRefreshSSOToken, %1) ms").arg(refreshMs));
                    runtime->AddOfflineEvent(nullptr, retRefreshSSOToken, refreshMs);
                    runtime->AddOfflineEvent(nullptr, retAutoLogout, logoutMs);
                }
                const uintptr_t continueLogin = FHost->AllowLogin() ? 0 : 1;
                FHost->PostToMainWindow(WM_SSO_LOGIN, continueLogin, 0);
            } else {
                FStage = ssoAuthenticationFailed;
                FToken.reset();
                // The kind is EVT_AUTHORIZATIONCOMPLETE here, so without a login window
                // HandleFailure shows the message but leaves the login action and the panels
                // alone.
                HandleFailure(strcUserDetailsIncorrect + "\r\r" + strcEnterCorrectDetails, event.Kind);
            }
            break;
        }
        case EVT_AUTHORIZATIONFAILED: {
            Trace(routine, QStringLiteral("EVT_AUTHORIZATIONFAILED"));
            FStage = ssoAuthenticationFailed;
            const QString reason = FailureReason(status);
            Trace(routine, "Could not login with Quorvel SSO, Authorization Failed! " + reason);
            QString text;
            const bool shuttingDown = GP_Service<IFormsUI>().IsShuttingDown();
            // Relies on the order of the connector states: a failure reported from the shutdown
            // request onwards is given no message.
            if (FConnectorState >= kSSOConnectorShutDownRequested) {
                text.clear();
            } else if (!GP_OperatorLoggedIn()) {
                text = strcSSOLoginError + "\n\r\r" + reason;
            } else if (!FHost->AutoLogoutPending() && !shuttingDown) {
                // An operator is logged in, so it was a refresh that failed. With an automatic
                // logout pending or the console closing, the text stays empty.
                text = strcSSORefreshError + strDUE_TO_REASON + reason;
            }
            // Called with an empty text as well, because the login window's controls still have to
            // be enabled again.
            HandleFailure(text, event.Kind);
            break;
        }
        case EVT_SHUTDOWNCOMPLETED:
            Trace(routine, QStringLiteral("EVT_SHUTDOWNCOMPLETED"));
            // This change of state is what ends the wait in ResetOnLogout.
            FConnectorState = kSSOConnectorShutDown;
            HandleFailure(QString(), event.Kind);
            break;
        default:
            Trace(routine, QStringLiteral("Unknown event: %1").arg(event.Kind));
            break;
        }
    } catch (...) {
        // Leaves ssoAuthenticationPending, from which RequestSSOLogin would refuse every new
        // attempt.
        FStage = ssoAuthenticationFailed;
        GP_LogCaughtException(routine);
    }
}

// An empty text skips the message only; the controls are still restored. Once the console is
// shutting down, nothing is shown or touched.
void TSSOConnection::HandleFailure(const QString& text, int32_t kind) {
    const QString routine = QStringLiteral("TSSOConnection.SSOTokenEventHandler");
    IFormsUI* forms = GP_FindService<IFormsUI>();
    if (forms && forms->IsShuttingDown()) return;
    if (!text.isEmpty()) {
        GP_SessionTrace({routine, QStringLiteral("_HandleFailure"), "Displaying message to user: " + text});
        if (forms) forms->MessageDialog(text, mtError, 0);
    }
    IActionsUI* ui = GP_FindService<IActionsUI>();
    const bool loggedIn = GP_OperatorLoggedIn();
    if (FHost->LoginWindowExists()) {
        GP_SessionTrace(
            {routine, QStringLiteral("_HandleFailure"), QStringLiteral("Enabling Login form controls")});
        FHost->EnableLoginWindowControls();
        if (ui) ui->SetActionEnabled(caFileLoginAction, !loggedIn);
        FHost->MouseOn();
    } else if (kind == EVT_AUTHORIZATIONFAILED) {
        // Reached without a login window, and only for a failed authorization: a completed
        // shutdown changes nothing in the console here.
        GP_SessionTrace(
            {routine, QStringLiteral("_HandleFailure"), QStringLiteral("Executing ProcessLoginFailure")});
        if (ui) {
            ui->SetActionEnabled(caFileLoginAction, !loggedIn);
            // The panels are hidden only when nobody is logged in, so a failed refresh does not
            // take them from a working operator.
            if (!loggedIn) ui->ShowAllPanels(false);
        }
    }
}

void TSSOConnection::ConnectorDebugEvent(const QString& text) {
    if (G_LoggingOn) GP_SessionTrace({QStringLiteral("TSSOConnection.ConnectorDebugEvent"), text});
}

void TSSOConnection::ResetRealm() {
    Trace(QStringLiteral("TSSOConnection.ResetRealm"));
    ClearRealm();
    // Must follow ClearRealm, which sets the stage to ssoNone.
    FStage = ssoWaitingRealm;
}

// Leaves the token and the connector alone. Callers that need a stage other than ssoNone set it
// afterwards.
void TSSOConnection::ClearRealm() {
    FRealm.reset();
    FStage = ssoNone;
    FDomains.clear();
}

// May be called repeatedly: realm and token are simply cleared again, and the connector is asked
// to shut down only while its state is loaded.
void TSSOConnection::ResetOnLogout() {
    Trace(QStringLiteral("TSSOConnection.ResetOnLogout"));
    ClearRealm();
    FToken.reset();
    // Whatever the last token queued belongs to the session that ends here.
    GP_NextSSOTokenGeneration();
    if (!FConnector) return;
    bool requested = false;
    if (FConnectorState == kSSOConnectorLoaded) {
        TraceRaw(QStringLiteral("\"ResetOnLogout\",\"Requesting SSO connector to shutdown"));
        // Set before the call, so that a failure the connector reports because of the shutdown is
        // handled without a message.
        FConnectorState = kSSOConnectorShutDownRequested;
        FShutDownRequestedAt = platform::GetTickCount64();
        requested = true;
        FConnector->ShutDown();
        TraceRaw(QStringLiteral("\"ResetOnLogout\",\"SSO connector shutdown request done"));
    }
    // A connector that never confirms holds the console back once, not at every later shut-down.
    const uint64_t waited = platform::GetTickCount64() - FShutDownRequestedAt;
    // Pumping is needed because the confirmation is queued for the main thread. If the request was
    // made at 10,000 ms, a call at 10,400 waits at most 1,100 ms more, and one at 12,000 does not
    // wait. The comparison also keeps the subtraction from going below zero.
    if (FConnectorState == kSSOConnectorShutDownRequested && waited < kShutDownWaitMs)
        platform::pumpUntil([&] { return FConnectorState != kSSOConnectorShutDownRequested; },
                            kShutDownWaitMs - waited);
    if (requested)
        Trace(QStringLiteral("ResetOnLogout"),
              FConnectorState == kSSOConnectorShutDownRequested
                  ? QStringLiteral("SSO connector shutdown timeout")
                  : QStringLiteral("SSO connector shutdown completed, carrying on"));
}

bool TSSOConnection::SplitUserDomain(const QString& name, TUserNameInfo& info) {
    info = TUserNameInfo();
    try {
        const qsizetype backslash = name.indexOf(QLatin1Char('\\'));
        const qsizetype at = name.indexOf(QLatin1Char('@'));
        // At least two characters must follow the separator.
        if (backslash >= 0 && name.size() - backslash - 1 >= 2) {
            info.Domain = name.left(backslash);
            info.UserName = name.mid(backslash + 1);
        } else if (at >= 0 && name.size() - at - 1 >= 2) {
            info.Domain = name.mid(at + 1);
            info.UserName = name.left(at);
        } else {
            info.UserName = name;
        }
        // Can be false even with a separator: a name that starts with a backslash has nothing in
        // front of it to serve as domain.
        info.HasDomain = !info.Domain.isEmpty();
        return true;
    } catch (...) {
        GP_LogCaughtException("TSSOConnection.SplitUserDomain");
        return false;
    }
}

bool TSSOConnection::CheckKeldryUserIsSameAsSSOUser(const QString& consoleUser, const QString& ssoUser) {
    const QString routine = QStringLiteral("TSSOConnection.CheckKeldryUserIsSameAsSSOUser");
    TUserNameInfo console, sso;
    if (!SplitUserDomain(consoleUser, console)) {
        Trace(routine, QStringLiteral("Keldry split"));
        return false;
    }
    if (!SplitUserDomain(ssoUser, sso)) {
        Trace(routine, QStringLiteral("SSO split"));
        return false;
    }
    if (console.UserName.compare(sso.UserName, Qt::CaseInsensitive) != 0) {
        Trace(routine, QStringLiteral("Failed"));
        return false;
    }
    if (console.Domain.compare(sso.Domain, Qt::CaseInsensitive) == 0) return true;
    if (!console.HasDomain || !sso.HasDomain) {
        // Exactly one side has a domain here, since two empty ones were already accepted as equal
        // above.
        const QString& other = console.HasDomain ? console.Domain : sso.Domain;
        if (FDomains.contains(other, Qt::CaseInsensitive)) return true;
    }
    Trace(routine, QStringLiteral("Mismatch"));
    return false;
}

// Returns false without calling fn when there is no token. The reference leads into FToken, so fn
// must not replace or reset it; exceptions from fn pass through to the caller.
bool TSSOConnection::WithAccessToken(const std::function<void(const ISecureStringPtr& token)>& fn) const {
    if (!FToken || !FToken->AccessToken) return false;
    fn(FToken->AccessToken);
    return true;
}

void GP_DropPendingSSOEvents() {
    GP_CatchLogContinue("GP_UninitialiseSSO", [&] {
        if (auto runtime = GP_RuntimeEventsThread()) {
            runtime->DeleteRefreshSSOTokenItem();
            runtime->DeleteAutoLogoutItem();
        }
    });
}

// The queued events go first, because ResetOnLogout may pump messages while it waits. The steps
// are guarded separately, so that a failure in the first does not prevent the reset. The
// connection itself is not freed, and null is accepted.
void GP_UninitialiseSSO(TSSOConnection* connection) {
    GP_DropPendingSSOEvents();
    GP_CatchLogContinue("GP_UninitialiseSSO", [&] {
        if (connection) connection->ResetOnLogout();
    });
}
