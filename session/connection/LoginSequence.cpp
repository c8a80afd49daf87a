// The server connections' steps from the arrival of the server data to the logged-in state, the logout
// with its clean-up, and the directory database the CT server announces as active.

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/ServerRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "ct_client/codes/ICDConfigKinds.h"
#include "session/connection/ServerConnections.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/DirectoryLink.h"
#include "session/messages/InvokeIDs.h"
#include "session/messages/SessionLog.h"
#include "session/threads/RuntimeEventList.h"
#include "session/ui/ConsoleUI.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cstdint>

namespace {

// StartLoginProcess sends this name and the version below to the CT server each time it uses up
// ssAllowLogin.
const QString ModuleName = QStringLiteral("CONSOLE");
const QString ModuleVersion = QStringLiteral("14.0.2.4732");

// The actions the logout disables.
const TConsoleAction LogoutDisabledActions[] = {
    caCallControlAnswerAction,
    caCallControlClearAction,
    caCallControlTransferAction,
    caCallControlRetrieveAction,
    caCallControlToggleAction,
    caCallControlReEstablishAction,
    caCallControlHoldWithNotesAction,
    caCallControlHoldAction,
    caContactsPropertiesAction,
    caContactsNotesAction,
    caCallControlTransferToVoicemailAction,
    caCallControlStartConferenceAction,
    caCallControlConferenceAction,
    caCallControlCamponAction,
    caCallControlRecordAction,
    caCallControlParkAction,
    caCallControlParkWithNotesAction,
    caCallControlPageAction,
    caSerialCallAction,
    caContactsAddToSCAction,
    caCallControlReEstablishIgnoreAction,
    caOperatorUnavailableAction,
};
const TConsoleAction ParkViewActions[] = {caCallParkViewAllAction, caCallParkViewAvailableAction,
                                          caCallParkViewMyAction, caCallParkViewColleagueAction};

} // namespace

// Records the request and lets the chain run from event to event: StartLoginProcess asks for the
// server details, their end event asks for the server information, and that end event sets
// ssAllowLogin and calls StartLoginProcess again, which then posts LoginUser. The login request
// itself is sent by ContinueLogin, from the values stored here. ProcessLogin or
// ProcessLoginFailure applies the outcome.
void TServerConnections::Login(const QString& userName, const ISecureStringPtr& password,
                               const QString& device, const QString& macAddress, int32_t lineNo) {
    Guard("Login", [&] {
        ISecureStringPtr secret = password;
        if (password) {
            IPlainStringPtr plain = password->Retrieve();
            // The guard is declared after plain, so it runs first when this block is left, and the
            // plain text goes back to the password object on an exception too.
            const auto release = qScopeGuard([&] { password->Release(plain); });
            const qsizetype length = plain->ToString().size();
            // Only blanks at either end lead to a new secure string: " abc" becomes "abc", while
            // "a b" keeps the caller's object. The length test comes first because at(0) and
            // at(length - 1) need a non-empty string.
            if (length > 0 &&
                (plain->ToString().at(0).isSpace() || plain->ToString().at(length - 1).isSpace())) {
                QString trimmed = plain->ToString().trimmed();
                secret = CreateSecureString(trimmed);
            }
        }
        // Marks that a login is wanted. StartLoginProcess, ContinueLogin and the failure steps
        // test this state, so it has to be set before any of them can run.
        ServerStates.Include(ssLoginUser);
        // With true the limit starts even when no timer is running. The later steps pass false and
        // can only prolong it.
        RestartLoginAnswerLimit(true);
        LogState("Login", QStringLiteral("\"Device:%1\",\"MacAddress:%2\",\"LineNo:%3\"")
                              .arg(device, macAddress)
                              .arg(lineNo));
        // An empty user name or device is accepted here, since ContinueLogin fills the gap from
        // the login window or the startup settings. When it fills the device, it replaces the MAC
        // address and line number stored here as well.
        LoginDetails.UserName = userName.trimmed();
        LoginDetails.Password = std::move(secret);
        LoginDetails.Device = device.trimmed();
        LoginDetails.MacAddress = macAddress;
        LoginDetails.LineNo = lineNo;
        // With a link the chain starts at once. Without one, and with no attempt under way, a
        // connection to the last used server is started. During an attempt nothing is sent, and
        // the request waits in LoginDetails and ssLoginUser.
        if (AgentConnected())
            StartLoginProcess();
        else if (!ServerStates.Has(ssConnecting))
            Connect(QelStartupCfg ? QelStartupCfg->LastConnectedServer : QString());
        else
            Log(QStringLiteral("\"TServerConnections.Login\",\"Waiting for connection event\""));
    });
}

// Decides the next step from ServerStates alone, so it can be called again at any point of the
// chain. ssAllowLogin leads to the login message, a pending request means waiting, and otherwise
// the server details are requested, provided the handshake is finished or not in use.
void TServerConnections::StartLoginProcess() {
    Guard("StartLoginProcess", [&] {
        LogState("StartLoginProcess");
        IActionsUI* ui = GP_FindService<IActionsUI>();
        // Server data can also arrive when nobody asked to log in. The Login action is then made
        // available and the chain stops.
        if (!ServerStates.Has(ssLoginUser) && !ServerStates.Has(ssLoginSSOUser)) {
            Log(QStringLiteral("\"TServerConnections.StartLoginProcess\",\"Do nothing - user not trying to "
                               "logon\""));
            if (ui) ui->SetActionEnabled(caFileLoginAction, true);
            return;
        }
        if (ServerStates.Has(ssAllowLogin)) {
            // The permission is used up here, so it serves one pass. The next call without a new
            // ssAllowLogin goes back to requesting or awaiting the server data.
            ServerStates.Exclude(ssAllowLogin);
            Log(QStringLiteral(
                    "\"TServerConnections.StartLoginProcess\",\"RequestModuleVersionInformation(") +
                ModuleName + QLatin1Char(',') + ModuleVersion + QStringLiteral(")\""));
            int32_t invokeId = 0;
            const int32_t result =
                FAgent ? FAgent->RequestModuleVersionInformation(invokeId, ModuleName, ModuleVersion)
                       : ICDRC_FAILURE;
            // The result is only logged. The login goes on even when the version request fails or
            // there is no agent.
            Log(QStringLiteral(
                    "\"TServerConnections.StartLoginProcess\",\"RequestModuleVersionInformation - ") +
                GP_GetReturnCode(result) + QLatin1Char('"'));
            // A single sign-on needs the realm before the login message can be posted. If it has
            // not been received, it is requested for the last used UPN and nothing is posted in
            // this pass.
            if (G_LoginKind == lkSSO) {
                if (SSOConnection && SSOConnection->RealmReceived()) {
                    PostMainWindowMessage(TMainWindowMessage::LoginUser, 0, 0);
                } else if (SSOConnection) {
                    SSOConnection->RequestRealmDetails(QelStartupCfg ? QelStartupCfg->LastUPN : QString());
                }
            } else {
                PostMainWindowMessage(TMainWindowMessage::LoginUser, 0, 0);
            }
        } else if (ServerStates.Has(ssRequestingServerDetails)) {
            Log(QStringLiteral(
                "\"TServerConnections.StartLoginProcess\",\"Waiting for server details event\""));
        } else if (ServerStates.Has(ssRequestingServerInfo)) {
            Log(QStringLiteral(
                "\"TServerConnections.StartLoginProcess\",\"Waiting for server information event\""));
        } else if (!(Qelcfg && Qelcfg->HandShakeProcessing) || HandshakeDone) {
            // Reached when the configuration asks for no handshake, when there is no configuration
            // object, or when the handshake is complete.
            Log(QStringLiteral("\"TServerConnections.StartLoginProcess\",\"Request server details\""));
            GetServerDetails();
        } else {
            // Nothing is requested before the handshake completes. If it never does, the login
            // answer limit is what ends the wait, with a hint about the checksum setting.
            Log(QStringLiteral(
                "\"TServerConnections.StartLoginProcess\",\"Waiting for server handshake event event\""));
        }
    });
}

// Sets the requesting state before the call, so that StartLoginProcess waits instead of sending a
// second request. The answer arrives later through ServerDetailsEndEvent.
void TServerConnections::GetServerDetails() {
    Guard("GetServerDetails", [&] {
        ServerStates.Include(ssRequestingServerDetails);
        const int32_t count = Qelcfg ? Qelcfg->NoOfRecordsPerConfigRequest : 0;
        Log(QStringLiteral(
                "\"TServerConnections.GetServerDetails\",\"ICDGetConfigurationInfo(ICDCTR_SERVERDETAILS,,") +
            QString::number(count) + QStringLiteral(")\""));
        int32_t invokeId = 0;
        const int32_t result =
            FAgent ? FAgent->ICDGetConfigurationInfo(invokeId, ICDCTR_SERVERDETAILS, QString(), count)
                   : ICDRC_FAILURE;
        // The invoke ID is kept only for an accepted request. A refused one stores 0, so no stale
        // ID remains from an earlier download.
        if (G_InvokeIDs) G_InvokeIDs->ServerDetailsDownload = result == ICDRC_SUCCESS ? invokeId : 0;
        Log(QStringLiteral("\"TServerConnections.GetServerDetails\",\"ICDGetConfigurationInfo - ") +
            GP_GetReturnCode(result) + QStringLiteral("\",\"Invoke: ") + QString::number(invokeId) +
            QLatin1Char('"'));
        // A refused request brings no end event, so the failure step is run directly to clear the
        // requesting state and move the chain on.
        if (result != ICDRC_SUCCESS) ProcessServerDetailsFailure();
    });
}

// Prolongs a running answer limit, because the server has just answered, and goes on to the server
// information whether or not a login is wanted. StartLoginProcess makes that check later.
void TServerConnections::ServerDetailsEndEvent() {
    Guard("ServerDetailsEndEvent", [&] {
        RestartLoginAnswerLimit(false);
        ServerStates.Exclude(ssRequestingServerDetails);
        LogState("ServerDetailsEndEvent", QStringLiteral("\"Server details event received\""));
        GetServerInfo();
    });
}

// Missing server details do not stop a login: while ssLoginUser is set, the chain goes on to the
// server information just as after a successful download.
void TServerConnections::ProcessServerDetailsFailure() {
    Guard("ProcessServerDetailsFailure", [&] {
        RestartLoginAnswerLimit(false);
        ServerStates.Exclude(ssRequestingServerDetails);
        LogState("ProcessServerDetailsFailure", QStringLiteral("\"Server details event failed\""));
        if (ServerStates.Has(ssLoginUser)) GetServerInfo();
    });
}

// Second request of the chain, built like GetServerDetails: the state first, then the call, then
// the invoke ID or 0, and the failure step at once when the call is refused.
void TServerConnections::GetServerInfo() {
    Guard("GetServerInfo", [&] {
        ServerStates.Include(ssRequestingServerInfo);
        int32_t invokeId = 0;
        const int32_t result = FAgent ? FAgent->GetServerInformation(invokeId) : ICDRC_FAILURE;
        if (G_InvokeIDs) G_InvokeIDs->ServerInformation = result == ICDRC_SUCCESS ? invokeId : 0;
        Log(QStringLiteral("\"TServerConnections.GetServerInfo\",\"GetServerInformation - ") +
            GP_GetReturnCode(result) + QStringLiteral("\",\"Invoke: ") + QString::number(invokeId) +
            QLatin1Char('"'));
        if (result != ICDRC_SUCCESS) ProcessServerInfoFailure();
    });
}

// The states must be complete before StartLoginProcess runs, because it reads them to choose its
// branch. Without ssAllowLogin it would request the server details again and the chain would go
// round in a circle.
void TServerConnections::ServerInfoEndEvent() {
    Guard("ServerInfoEndEvent", [&] {
        RestartLoginAnswerLimit(false);
        ServerStates.Include(ssAllowLogin);
        ServerStates.Exclude(ssRequestingServerInfo);
        if (ServerStates.Has(ssNetworkFailure)) {
            // After a keep-alive failure the operator is logged in again without asking.
            ServerStates.Exclude(ssNetworkFailure);
            ServerStates.Include(ssLoginUser);
        }
        LogState("ServerInfoEndEvent",
                 QStringLiteral("\"Server information event received\",\"StartLoginProcess\""));
        StartLoginProcess();
    });
}

// Unlike failed server details, this failure does not lead to a next step: ssAllowLogin is not set
// here. When a login was wanted, the window, mouse and form controls are given back to the
// operator and the panels show the logged-out state.
void TServerConnections::ProcessServerInfoFailure() {
    Guard("ProcessServerInfoFailure", [&] {
        RestartLoginAnswerLimit(false);
        ServerStates.Exclude(ssRequestingServerInfo);
        LogState("ProcessServerInfoFailure", QStringLiteral("\"Server:") + AgentServerName() +
                                                 QStringLiteral("\",\"Server information event failed\""));
        if (!ServerStates.Has(ssLoginUser)) return;
        WindowServices().MaximizeApp(2);
        WindowServices().MouseOn();
        if (LoginWindow) LoginWindow->EnableFormControls();
        ClearLostConnectionState();
        if (IStatusUI* ui = GP_FindService<IStatusUI>()) {
            ui->SetStatusPanelText(spLogin, QStringLiteral("Logged Out."));
            ui->SetStatusPanelText(spAgent, QStringLiteral("Not Ready."));
        }
        SetLoginLogoutActions("ProcessServerInfoFailure", {});
    });
}

// Grants the permission without an answer to the server information request, so the next
// StartLoginProcess with a login wanted goes straight to the version request and the login
// message.
void TServerConnections::ForceAllowLogin() {
    Guard("ForceAllowLogin", [&] {
        ServerStates.Include(ssAllowLogin);
        Log(QStringLiteral("\"TServerConnections.ForceAllowLogin\","));
    });
}

// Sends the login request once three checks pass: not logged in yet, a login is wanted, and no
// earlier request is open. It has its own try block instead of Guard because an exception must
// also run HandleLoginFailure, which gives the form and mouse back to the operator.
void TServerConnections::ContinueLogin() {
    try {
        RestartLoginAnswerLimit(false);
        LogState("ContinueLogin");
        if (AgentLoggedIn()) {
            Log(QStringLiteral("\"TServerConnections.ContinueLogin\",\"Already logged in\""));
            return;
        }
        if (!ServerStates.Has(ssLoginUser)) {
            Log(QStringLiteral("\"TServerConnections.ContinueLogin\",\"Wrong state - login not allowed\""));
            return;
        }
        // A non-zero ID means a login request is still unanswered. HandleLoginFailure and
        // LoginAnswerLimitReached set it to 0, which lets a new attempt pass this check.
        if (G_InvokeIDs && G_InvokeIDs->Login != 0) {
            Log(QStringLiteral("\"TServerConnections.ContinueLogin\",\"Already trying to login\",\"Invoke:") +
                QString::number(G_InvokeIDs->Login) + QLatin1Char('"'));
            return;
        }
        ServerStates.Include(ssWaitingLoginEvent);
        const bool sso = G_LoginKind == lkSSO;
        // In a single sign-on the last used UPN replaces whatever name was stored, even if that
        // leaves the name empty.
        if (sso && QelStartupCfg) LoginDetails.UserName = QelStartupCfg->LastUPN;
        // A visible login window takes precedence over the stored name, and its value is used even
        // when it is empty. The stored name serves only a regular login without a visible window.
        if (LoginDetails.UserName.isEmpty()) {
            if (LoginWindow && LoginWindow->Visible())
                LoginDetails.UserName = LoginWindow->LoginName();
            else if (!sso && QelStartupCfg)
                LoginDetails.UserName = QelStartupCfg->UserName;
        }
        if (LoginDetails.Device.isEmpty()) {
            if (LoginWindow && LoginWindow->Visible())
                LoginDetails.Device = LoginWindow->Extension().trimmed();
            else if (QelStartupCfg)
                LoginDetails.Device = QelStartupCfg->UserExt;
            // MAC address and line number belong to a device, so they are set anew whenever the
            // device had to be filled in. They come from the startup settings if those allow it;
            // otherwise the address is emptied and the line becomes -1.
            if (QelStartupCfg && QelStartupCfg->UseExistingLoginDeviceDetails) {
                LoginDetails.MacAddress = QelStartupCfg->DeviceMACAddress;
                LoginDetails.LineNo = QelStartupCfg->DeviceLineNumber;
            } else {
                LoginDetails.MacAddress.clear();
                LoginDetails.LineNo = -1;
            }
        }
        // This only leaves a trace. The request is still sent, and the refusal takes the normal
        // failure path.
        if (LoginDetails.Device.isEmpty() || LoginDetails.UserName.isEmpty())
            Log(QStringLiteral(
                "\"TServerConnections.ContinueLogin\",\"Username not populated, login guaranteed "
                "to fail\""));
        // Starting from failure means that a missing agent or an unfinished single sign-on, where
        // no request is sent, ends in HandleLoginFailure below.
        int32_t result = ICDRC_FAILURE;
        int32_t invokeId = 0;
        if (sso) {
            if (SSOConnection && SSOConnection->Authenticated()) {
                Log(QStringLiteral(
                        "\"TServerConnections.ContinueLogin\",\"SSO\",\"G_OperatorObj.ConsoleAgentLoginEx(") +
                    LoginDetails.Device + QLatin1Char(',') + LoginDetails.MacAddress +
                    QStringLiteral(", Handset, Line #") + QString::number(LoginDetails.LineNo) +
                    QStringLiteral(", Token)\""));
                // The access token takes the place of the password, which is passed as null. The
                // log line above writes the word Token and not its value.
                if (FAgent)
                    result = FAgent->ConsoleAgentLoginEx(invokeId, LoginDetails.UserName, nullptr,
                                                         LoginDetails.Device, LoginDetails.MacAddress,
                                                         ICDPT_HANDSET, LoginDetails.LineNo,
                                                         SSOConnection->AccessToken(), true);
            } else {
                Log(QStringLiteral(
                    "\"TServerConnections.ContinueLogin\",\"Cannot login in CT Server, not SSO "
                    "authenticated yet\""));
            }
        } else {
            Log(QStringLiteral(
                    "\"TServerConnections.ContinueLogin\",\"Regular login\",\"ConsoleAgentLoginEx(") +
                LoginDetails.Device + QLatin1Char(',') + LoginDetails.MacAddress +
                QStringLiteral(",ICDPT_HANDSET,") + QString::number(LoginDetails.LineNo) +
                QStringLiteral(")\""));
            if (FAgent)
                result = FAgent->ConsoleAgentLoginEx(invokeId, LoginDetails.UserName, LoginDetails.Password,
                                                     LoginDetails.Device, LoginDetails.MacAddress,
                                                     ICDPT_HANDSET, LoginDetails.LineNo, nullptr, true);
        }
        if (G_InvokeIDs) G_InvokeIDs->Login = result == ICDRC_SUCCESS ? invokeId : 0;
        Log(QStringLiteral("\"TServerConnections.ContinueLogin\",\"ConsoleAgentLoginEx - ") +
            GP_GetReturnCode(result) + QStringLiteral("\",\"Invoke: ") + QString::number(invokeId) +
            QLatin1Char('"'));
        // Success means only that the request was accepted. Whether the operator is logged in is
        // decided by the later answer, with the answer limit still running.
        if (result != ICDRC_SUCCESS) HandleLoginFailure();
    } catch (...) {
        GP_LogCaughtException("TServerConnections.ContinueLogin");
        // The clean-up touches the window and shows a message, so it runs under Guard in case it
        // throws in turn.
        Guard("ContinueLogin", [&] { HandleLoginFailure(); });
    }
}

// Creates the timer on first use. With arm true it starts or restarts the limit. With false it
// gives a running limit its full time again and leaves a stopped one alone, so server data
// arriving outside a login starts no limit.
void TServerConnections::RestartLoginAnswerLimit(bool arm) {
    if (!FLoginAnswerTimer) {
        FLoginAnswerTimer = std::make_unique<QTimer>();
        FLoginAnswerTimer->setSingleShot(true);
        QObject::connect(FLoginAnswerTimer.get(), &QTimer::timeout, [this] { LoginAnswerLimitReached(); });
    }
    if (!arm && !FLoginAnswerTimer->isActive()) return;
    // QTimer takes a signed int, so larger values are capped: 3000000000 ms becomes 2147483647
    // instead of turning negative.
    FLoginAnswerTimer->start(int(std::min<uint32_t>(LoginAnswerLimitMs, INT32_MAX)));
}

// Ends a login the server has left unanswered. It first rules out the cases where the silence is
// not the server's fault, then clears the login states, gives the form back and drops the
// connection.
void TServerConnections::LoginAnswerLimitReached() {
    Guard("LoginAnswerLimitReached", [&] {
        if ((!ServerStates.Has(ssLoginUser) && !ServerStates.Has(ssLoginSSOUser)) || AgentLoggedIn()) return;
        // A connection attempt has limits of its own, and a dialog of the login, like a single sign-on, waits
        // for the operator.
        if (ServerStates.Has(ssConnecting) || ServerStates.Has(ssDialogInProgress) ||
            ServerStates.Has(ssLoginSSOUser)) {
            // The timer is single-shot and no longer active once it has fired, so only true starts
            // it again. The wait is checked anew after another full period.
            RestartLoginAnswerLimit(true);
            return;
        }
        // No link: the connection's own handling (lost link, failover) has the login in hand.
        if (!AgentConnected()) return;
        QString text = QStringLiteral("The server %1 does not answer.").arg(AgentServerName());
        // A server that expects the other checksum setting never completes the secure handshake.
        if (Qelcfg && Qelcfg->HandShakeProcessing && !HandshakeDone)
            text += QStringLiteral(" The secure handshake did not complete: the checksum setting "
                                   "(DataIntegrityCheck) may not match the server's.");
        LogState("LoginAnswerLimitReached", GP_TraceField(text));
        // The states are cleared before the message and the disconnection, so any step that runs
        // from then on finds no login wanted and does not carry this one on.
        ServerStates.Exclude(ssWaitingLoginEvent);
        ServerStates.Exclude(ssLoginUser);
        ServerStates.Exclude(ssLoginSSOUser);
        // Without this, ContinueLogin would take the abandoned request for an open one and refuse
        // the next attempt.
        if (G_InvokeIDs) G_InvokeIDs->Login = 0;
        if (LoginWindow) LoginWindow->EnableFormControls();
        WindowServices().MouseOn();
        GP_DisplayMsgBox(text, mboNone, mbkPlain, QString());
        SetLoginLogoutActions("LoginAnswerLimitReached", {});
        // The next login starts on a new connection.
        Disconnect();
    });
}

// Handles a login request that was not sent, was refused by the call itself or threw; a refusal by
// the server's answer goes to ProcessLoginFailure. ssLoginUser is left as it is here, while
// ProcessLoginFailure clears it.
void TServerConnections::HandleLoginFailure() {
    StopLoginAnswerLimit();
    ServerStates.Exclude(ssWaitingLoginEvent);
    LogState("ContinueLogin", QStringLiteral("\"_HandleLoginFailure\""));
    if (G_InvokeIDs) G_InvokeIDs->Login = 0;
    if (LoginWindow) LoginWindow->EnableFormControls();
    WindowServices().MouseOn();
    GP_DisplayMsgBox(QStringLiteral("Failed to login to server %1.").arg(AgentServerName()), mboNone,
                     mbkPlain, QString());
    ClearLostConnectionState();
    SetLoginLogoutActions("ContinueLogin", {});
}

void TServerConnections::ContinueLogin(const QString& macAddress, int32_t lineNo) {
    Guard("ContinueLogin", [&] {
        Log(QStringLiteral("\"TServerConnections.ContinueLogin\",\"MacAddress:%1\",\"LineNo:%2\"")
                .arg(macAddress)
                .arg(lineNo));
        LoginDetails.MacAddress = macAddress;
        LoginDetails.LineNo = lineNo;
        ServerStates.Include(ssLoginUser);
        ContinueLogin();
    });
}

// Can be called at any time: before the first login there is no timer, and stopping an idle one
// does nothing.
void TServerConnections::StopLoginAnswerLimit() {
    if (FLoginAnswerTimer) FLoginAnswerTimer->stop();
}

// Applies a successful login to the connection state. The limit is stopped first so it cannot fire
// on a finished login, then everything remembered about a lost link is dropped: the session to
// resume, the lost server's name and the notice on screen.
void TServerConnections::ProcessLogin() {
    Guard("ProcessLogin", [&] {
        StopLoginAnswerLimit();
        FReconnect.LinkWorking();
        FResumeSession = false;
        LostServerName.clear();
        ClearLostConnectionState();
        ServerStates.Exclude(ssWaitingLoginEvent);
        ServerStates.Exclude(ssNoAutoConnectRetry);
        LogState("ProcessLogin");
    });
}

void TServerConnections::ProcessLoginFailure() {
    Guard("ProcessLoginFailure", [&] {
        StopLoginAnswerLimit();
        // A refused login ends a lost session's resumption as well: the operator logs in again by hand.
        FResumeSession = false;
        ServerStates.Exclude(ssWaitingLoginEvent);
        ServerStates.Exclude(ssLoginUser);
        LogState("ProcessLoginFailure");
        IActionsUI* ui = GP_FindService<IActionsUI>();
        // A refusal can arrive while an agent is still logged in. The Login action then stays
        // disabled and the panels stay visible.
        if (ui) ui->SetActionEnabled(caFileLoginAction, !AgentLoggedIn());
        if (!AgentLoggedIn() && ui) ui->ShowAllPanels(false);
        SetLoginLogoutActions("ProcessLoginFailure", {});
    });
}

// Removes the lost connection notice. Several login steps call it, and LostConnectionShown makes
// each call after the first do nothing until the notice is shown again.
void TServerConnections::ClearLostConnectionState() {
    Guard("ClearLostConnectionState", [&] {
        if (!LostConnectionShown) return;
        // Reset before the UI is looked up, so the flag is cleared even when there is no status
        // UI.
        LostConnectionShown = false;
        IStatusUI* ui = GP_FindService<IStatusUI>();
        if (!ui) return;
        ui->ShowToastMessage(ttDBNone, QString());
        if (G_LocalEnvironment && G_LocalEnvironment->IsVIOCRole())
            ui->SetStatusPanelText(spExtra, QString());
        ui->RepaintStatusBar();
    });
}

// ---- logout ----

void TServerConnections::DoLogout() {
    // ProcessLogout is posted rather than called, so it runs as a message of its own after the
    // forms have been closed.
    Guard("DoLogout", [&] {
        LogState("DoLogout");
        CloseOpenForms();
        Post(TConnectionWindowMessage::ProcessLogout);
    });
}

// The single sign-on is reset first, so that this happens even when there is no forms UI and the
// method returns early.
void TServerConnections::CloseOpenForms() {
    Guard("CloseOpenForms", [&] {
        LogState("CloseOpenForms");
        SessionServices().UninitialiseSSO();
        if (SSOConnection) SSOConnection->ResetOnLogout();
        IFormsUI* ui = GP_FindService<IFormsUI>();
        if (!ui) return;
        const QString exitQuestion =
            QStringLiteral("Are you sure you want to exit %1?").arg(QStringLiteral("Quorvel Sorvane"));
        IConnectionWindow& window = WindowServices();
        const QString mainForm = window.MainFormName();
        const QString boxForm = window.MessageBoxFormName();
        // VisibleForms lists only the visible forms, in screen order.
        for (const QString& form : ui->VisibleForms()) {
            // The main form and the message box form are passed over. The empty test keeps a form
            // without a name from being taken for the message box when there is none.
            if (form == mainForm || (!boxForm.isEmpty() && form == boxForm)) continue;
            const QString message = window.FormMessageText(form);
            // An open exit question ends the loop. With forms A, B and C in screen order and the
            // question on B, A is closed while B and C stay.
            if (message.contains(exitQuestion, Qt::CaseInsensitive)) {
                Log(QStringLiteral("\"TServerConnections.CloseOpenForms\",\"Exit question open - ") + form +
                    QStringLiteral(" and later forms stay\""));
                break;
            }
            ui->CloseForm(form);
        }
    });
}

// Brings the console back to its logged-out state and ends with the disconnection. During a server
// switch (ssFailover or ssReconnectPublisher) the panels, role, preferences and password are kept
// for the automatic login that follows.
void TServerConnections::ProcessLogout() {
    Guard("ProcessLogout", [&] {
        LogState("ProcessLogout");
        UpkeepServices().UpdateSettingsFiles();
        // The settings files are updated in either case, but nothing is cleared while the agent is
        // still logged in.
        if (AgentLoggedIn()) return;
        IStatusUI* status = GP_FindService<IStatusUI>();
        IActionsUI* actions = GP_FindService<IActionsUI>();
        if (status) {
            // These three notices tell about the connection itself and stay true after the logout,
            // so they are left on screen. Other server notices are removed.
            const TToastType shown = status->ServerToastType();
            if (shown != ttLostConnection && shown != ttCantHandleCalls && shown != ttWillConnectPublisher)
                status->ShowToastMessage(ttServerNone, QString());
            status->ShowToastMessage(ttDBNone, QString());
            status->ShowToastMessage(ttPDGNone, QString());
        }
        if (!ServerStates.Has(ssFailover) && !ServerStates.Has(ssReconnectPublisher)) {
            if (actions) {
                actions->ShowAllPanels(false);
                // The session is over: the way back in is the Login action, as at start.
                actions->SetActionEnabled(caFileLoginAction, true);
                actions->SetActionEnabled(caFileLogoutAction, false);
            }
            if (G_LocalEnvironment) G_LocalEnvironment->ClearRole();
            // The next login asks the server for the operator's preference records again: the window shows
            // its panels once they are processed. Until then nothing of this operator's is kept: another
            // operator without a stored record starts from the defaults, and his first save adds his own
            // record instead of overwriting this one's.
            if (G_DBUserPreferences) G_DBUserPreferences->Reset();
            // The password stays only for the automatic login of a server switch.
            WipeLoginSecrets();
            FResumeSession = false;
        }
        if (G_LocalEnvironment) G_LocalEnvironment->SetAutoUnavailableTimer(false);
        // A visible progress bar means a download display was left open by the logout, so its
        // text, bevel and bar are removed together.
        if (status && actions && actions->ComponentVisible(ccProgressBar)) {
            status->SetStatusPanelText(spDownload, QString());
            status->SetStatusPanelBevel(spExtra, false);
            status->SetProgressBarVisible(false);
        }
        if (G_LocalEnvironment) G_LocalEnvironment->SetQueueUnavailable(false);
        IDirectoryLink& directory = GP_Service<IDirectoryLink>();
        directory.SetFilterButtonStates();
        directory.SetupDirectoryFrameControls();
        // The next login has to obtain the database details again, so the finished mark must not
        // carry over from this session.
        directory.SetDBDetailsFinished(false);
        WindowServices().CloseExtensionOutOfServiceDialog();
        if (status) {
            status->SetStatusPanelText(spLogin, QStringLiteral("Logged Out."));
            status->SetStatusPanelText(spAgent, QStringLiteral("Not Ready."));
            status->SetStatusPanelText(spExtra, QString());
        }
        if (actions) {
            for (const TConsoleAction action : LogoutDisabledActions)
                actions->SetActionEnabled(action, false);
        }
        UpkeepServices().StopRecordingTimer();
        WindowServices().ClearLastParkEdits();
        if (actions) {
            for (const TConsoleAction action : ParkViewActions)
                actions->SetActionEnabled(action, false);
            // Both follow their Enabled state, which was just cleared.
            actions->SetActionChecked(caCallParkViewAllAction, false);
            actions->SetActionChecked(caCallParkViewMyAction, false);
            actions->SetComponentEnabled(ccParkDevicesButtonsPanel, false);
            actions->SetActionVisible(caCallControlRecordAction, false);
        }
        SessionServices().ClearDownAllListObjects();
        WindowServices().MouseOn();
        if (G_InvokeIDs) G_InvokeIDs->Logout = 0;
        Log(QStringLiteral("\"TServerConnections.ProcessLogout\",\"Disconnect\""));
        // Comes last, once the session's states and lists are cleared. A later Login then finds no
        // link and connects anew.
        Disconnect();
    });
}

// After a failed ordinary logout only the state is logged, and the session and its connection stay
// as they are.
void TServerConnections::ProcessLogoutFailure() {
    Guard("ProcessLogoutFailure", [&] {
        LogState("ProcessLogoutFailure");
        // A server switch goes on without the logout: the disconnection takes it to the next server, as
        // it does for a return to the publisher; left here, the switch would never end.
        if (!ServerStates.Has(ssReconnectPublisher) && !ServerStates.Has(ssFailover)) return;
        Log(QStringLiteral("\"TServerConnections.ProcessLogoutFailure\",\"Logout failed - disconnecting\""));
        Disconnect();
    });
}

// ---- database status ----

void TServerConnections::ProcessDBStatus(const TServiceStatus& status) {
    Guard("ProcessDBStatus", [&] {
        // Status rows are ignored while a failover runs, so they cannot change the current
        // database in the middle of the switch.
        if (IsFailoverInProgress()) return;
        const bool active = status.Status != 0;
        Log(QStringLiteral("\"TServerConnections.ProcessDBStatus\",\"PKID:") + status.Instance +
            QStringLiteral("\",\"Active:") + GP_YesNoText(active) + QLatin1Char('"'));
        // A row is taken if no database is chosen yet, if it concerns the chosen one, or if it
        // offers an active one in place of an inactive one. With A active, an active B is ignored;
        // with A inactive, an active B takes over, but an inactive B does not.
        const bool taken =
            CurrentDB.PKID.isEmpty() || CurrentDB.PKID == status.Instance || (!CurrentDB.Active && active);
        if (!taken) {
            Log(QStringLiteral("\"TServerConnections.ProcessDBStatus\",\"Ignored\""));
            return;
        }
        CurrentDB.PKID = status.Instance;
        CurrentDB.Active = active;
        if (active) {
            // DownloadDBDetails does nothing without this state, so it has to be set before the
            // call.
            ServerStates.Include(ssDownloadDBDetails);
            LogState("ProcessDBStatus", QStringLiteral("\"DownloadDBDetails\""));
            DownloadDBDetails();
        } else if (GP_Service<IDirectoryLink>().DisconnectDBSearchThread()) {
            // With the ID cleared, the next row of whichever instance is taken. ssReconnectDB
            // makes the end of the following details download queue a reconnection instead of
            // creating the search thread. If the disconnection returns false, the ID stays, and
            // another instance can take over only when it is active.
            CurrentDB.PKID.clear();
            ServerStates.Include(ssReconnectDB);
            LogState("ProcessDBStatus", QStringLiteral("\"DisconnectDB\""));
        }
    });
}

// Requests the record of the current database, but only for direct contact download. When a
// condition is not met, ssDownloadDBDetails stays set, so a later call can still make the request.
void TServerConnections::DownloadDBDetails() {
    Guard("DownloadDBDetails", [&] {
        LogState("DownloadDBDetails");
        if (!G_LocalEnvironment || G_LocalEnvironment->ContactDownloadType() != QLatin1String("DIRECT") ||
            !CurrentDB.Active || !ServerStates.Has(ssDownloadDBDetails))
            return;
        // Cleared before the request, so one announcement leads to one download however often this
        // method is called.
        ServerStates.Exclude(ssDownloadDBDetails);
        Log(QStringLiteral("\"TServerConnections.DownloadDBDetails\",\"ICDGetConfigurationInfo(ICDCTR_"
                           "DATABASE_DETAILS,") +
            CurrentDB.PKID + QStringLiteral(",1)\""));
        int32_t invokeId = 0;
        const int32_t result =
            FAgent ? FAgent->ICDGetConfigurationInfo(invokeId, ICDCTR_DATABASE_DETAILS, CurrentDB.PKID, 1)
                   : ICDRC_FAILURE;
        if (G_InvokeIDs) G_InvokeIDs->DatabaseDetailsDownload = result == ICDRC_SUCCESS ? invokeId : 0;
        Log(QStringLiteral("\"TServerConnections.DownloadDBDetails\",\"ICDGetConfigurationInfo - ") +
            GP_GetReturnCode(result) + QStringLiteral("\",\"Invoke: ") + QString::number(invokeId) +
            QLatin1Char('"'));
        if (result != ICDRC_SUCCESS) {
            // A refused request switches contact download to the native way, after which the type
            // check above turns further calls away. The details are marked as finished because no
            // end event will follow.
            G_LocalEnvironment->SetContactDownloadType(QStringLiteral("NATIVE"));
            GP_Service<IDirectoryLink>().SetDBDetailsFinished(true);
        }
    });
}

// The details serve either a first connection, which creates the search thread here, or the return
// of a lost database, which is handed over as an offline event.
void TServerConnections::ProcessDBDetailsEndEvent() {
    Guard("ProcessDBDetailsEndEvent", [&] {
        LogState("ProcessDBDetailsEndEvent");
        if (ServerStates.Has(ssReconnectDB)) {
            Log(QStringLiteral(
                "\"TServerConnections.ProcessDBDetailsEndEvent\",\"Trigger DB reconnection processing\""));
            UpkeepServices().AddOfflineEvent(retReconnectDB, 0);
        } else {
            GP_Service<IDirectoryLink>().CreateSearchThread();
        }
    });
}

// True only for the exact type code "P". An exception counts as not connected, so callers need no
// handling of their own.
bool TServerConnections::GetPublisherDBConnected() const {
    try {
        return UpkeepServices().SecureDatabaseTypeCode() == QLatin1String("P");
    } catch (...) {
        return false;
    }
}
