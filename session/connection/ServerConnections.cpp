/*
 * Chooses a server, has the agent connect to it, and moves on through the known servers until one
 * answers or the pass is over. Connect picks the start of a pass, DoConnect records the current
 * server, and TryNextConnection advances from it, ending in DisplayError when no candidate is
 * left. Results come back through ConnectionEvent, which only posts to the hidden window;
 * ProcessConnectionEvent later handles them by reason code. ServerStates steers the steps: a flag
 * set before an attempt or a disconnect decides what follows when the result arrives. A separate
 * short-lived test object at the end uses its own agent to find out whether a host answers.
 */
#include "session/connection/ServerConnections.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/ServerRecords.h"
#include "ct_client/StateEventRecords.h"
#include "ct_client/codes/ICDAgentEvents.h"
#include "ct_client/codes/ICDCodes.h"
#include "platform/Clock.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "session/messages/SessionLog.h"
#include "session/ui/ConsoleUI.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

#include <QTimer>

#include <array>

TLoginKind G_LoginKind = lkRegular;

namespace {

// Indexed by the numeric value of TServerState, so the order must follow the enum exactly. The
// array size comes from ServerStateCount: a state added to the enum without a name here still
// compiles and leaves a null pointer in the last place.
constexpr std::array<const char*, ServerStateCount> StateNames = {
    "ssConnecting",
    "ssRequestingServerDetails",
    "ssServerDetailsReceived",
    "ssRequestingServerInfo",
    "ssServerInfoReceived",
    "ssAllowLogin",
    "ssLoginUser",
    "ssReconnectPublisher",
    "ssDownloadDBDetails",
    "ssReconnectDB",
    "ssNoAutoConnectRetry",
    "ssManualServerSwitch",
    "ssLostConnection",
    "ssWaitingLoginEvent",
    "ssFailover",
    "ssWaitingToProcessFailover",
    "ssPartialFailover",
    "ssPublisherAvailable",
    "ssDialogInProgress",
    "ssNetworkFailure",
    "ssLoginSSOUser",
};

// A null result marks a number that is not one of this object's messages; WndProc uses it as its
// filter. A new message therefore needs a case here as well as one in WndProc.
const char* MessageName(uint32_t msg) {
    switch (static_cast<TConnectionWindowMessage>(msg)) {
    case TConnectionWindowMessage::ConnectionEvent:
        return "WM_CONNECTION_EVENT";
    case TConnectionWindowMessage::ReconnectPublisher:
        return "WM_RECONNECT_PUBLISHER";
    case TConnectionWindowMessage::ProcessFailover:
        return "WM_PROCESS_FAILOVER";
    case TConnectionWindowMessage::DoFailoverEvent:
        return "WM_DO_FAILOVER_EVENT";
    case TConnectionWindowMessage::ProcessLogout:
        return "WM_PROCESSLOGOUT";
    }
    return nullptr;
}

// The user locale's comparison ignoring case.
bool SameTextLocale(const QString& a, const QString& b) {
    // Both sides are lowered first because localeAwareCompare by itself tells upper from lower
    // case.
    return QString::localeAwareCompare(a.toLower(), b.toLower()) == 0;
}

} // namespace

// A value outside the enum gives an empty text instead of reading past the end of the table.
const char* ServerStateName(TServerState state) {
    return state < ServerStateCount ? StateNames[state] : "";
}

// Null details give an empty string. A copy that no event has filled yet still holds FailoverType
// 0, which matches no case and so comes out as the unknown-code text.
QString FailoverToStr(const TFailoverDetailsCopy* details) {
    if (!details) return {};
    switch (details->FailoverType) {
    case 1:
        return QStringLiteral("ICDFOM_NORMAL");
    case 2:
        return QStringLiteral("ICDFOM_PARTIAL");
    case 3:
        return QStringLiteral("ICDFOM_FULL");
    default:
        return GetICDUnknownCodeText(details->FailoverType);
    }
}

QString SwitchModeToStr(const TFailoverDetailsCopy* details) {
    if (!details) return {};
    switch (details->SwitchMode) {
    case 1:
        return QStringLiteral("ICDSWM_PRIMARYTOBACKUP");
    case 2:
        return QStringLiteral("ICDSWM_BACKUPTOPRIMARY");
    default:
        return GetICDUnknownCodeText(details->SwitchMode);
    }
}

QString ConnectionReasonToStr(int32_t reason) {
    return GetICDCodeName(cfConnectionState, reason);
}

// ---- server list ----

int32_t TSubscriberDetailsList::IndexOfServer(const QString& name) const {
    // An empty name means "not found", so callers can pass an unset setting without checking it
    // first.
    if (name.isEmpty()) return -1;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameTextLocale(FItems[i]->ServerName, name)) return int32_t(i);
    return -1;
}

int32_t TSubscriberDetailsList::IndexOfServerUR(const QString& pkid) const {
    // Entries made from the settings have an empty PKID. Without this check a search for an empty
    // PKID would return the first of them as if it were a match.
    if (pkid.isEmpty()) return -1;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameTextLocale(FItems[i]->PKID, pkid)) return int32_t(i);
    return -1;
}

// Takes ownership and returns a plain pointer. That pointer stays valid when the vector grows,
// because only the unique_ptr elements move and not the entries, and the list has no way to remove
// one. FFirstServer, FCurrentServer and waiting reconnect attempts rely on this.
TSubscriberDetails* TSubscriberDetailsList::Add(std::unique_ptr<TSubscriberDetails> entry) {
    FItems.push_back(std::move(entry));
    return FItems.back().get();
}

// Compares identity, not names: it finds the position of an entry already held, which
// TryNextConnection needs to step to the following one. The publisher is not in this list and
// gives -1.
int32_t TSubscriberDetailsList::IndexOf(const TCustomServerDetails* entry) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == entry) return int32_t(i);
    return -1;
}

// ---- the object ----

TServerConnections::TServerConnections()
    : FPublisher(std::make_unique<TPublisherDetails>(this)),
      FWindow(std::make_unique<platform::TMessageWindow>(QStringLiteral("TServerConnections"))) {
    // The handler captures this object, so the window must not outlive it; the destructor releases
    // the window itself.
    FWindow->OnUnhandled = [this](const platform::TMessage& message) { WndProc(message); };
}

TServerConnections::~TServerConnections() {
    // The timer and the window are released in the body, while the other members still exist,
    // because they lead back into this object.
    FLoginAnswerTimer.reset();
    FCurrentServer = nullptr;
    FFirstServer = nullptr;
    FFailoverTarget = nullptr;
    WipeLoginSecrets();
    FWindow.reset();
}

bool TServerConnections::PostMainWindowMessage(TMainWindowMessage msg, uintptr_t wParam, intptr_t lParam) {
    const auto number = static_cast<uint32_t>(msg);
    if (MainWindow) {
        platform::PostMessage(MainWindow, number, wParam, lParam);
        return true;
    }
    return false;
}

void TServerConnections::WipeLoginSecrets() {
    // Only the hold on the password is dropped; user name, device, MAC address and line number
    // stay in LoginDetails.
    LoginDetails.Password.reset();
}

void TServerConnections::Log(const QString& line) const {
    if (G_LoggingOn) GP_WriteTraceLog(line);
}

void TServerConnections::LogState(const char* op) const {
    LogState(op, {});
}

void TServerConnections::LogState(const char* op, const QString& fields) const {
    // Returns before any text is built, so state tracing costs next to nothing while logging is
    // off. With only ssConnecting set and no single sign-on connection, LogState("Connect") writes
    // "TServerConnections.Connect","States: ssConnecting".
    if (!G_LoggingOn) return;
    QString line = QStringLiteral("\"TServerConnections.") + QLatin1String(op) + QStringLiteral("\",");
    if (!fields.isEmpty()) line += fields + QLatin1Char(',');
    GP_WriteTraceLog(line + ServerStatesAsString());
}

// Called from Guard's catch block, so the exception is still current when it is logged. The inner
// try is needed because the function is noexcept: an exception from the logging itself would
// otherwise end the program.
void TServerConnections::LogCaught(const char* op) noexcept {
    try {
        GP_LogCaughtException(QStringLiteral("TServerConnections.") + QLatin1String(op));
    } catch (...) {
    }
}

bool TServerConnections::AgentConnected() const {
    return FAgent && FAgent->Connected();
}

bool TServerConnections::AgentLoggedIn() const {
    return FAgent && FAgent->LoggedIn();
}

QString TServerConnections::AgentServerName() const {
    return FAgent ? FAgent->ServerName() : QString();
}

void TServerConnections::Post(TConnectionWindowMessage msg, uintptr_t wParam) {
    platform::PostMessage(FWindow.get(), static_cast<uint32_t>(msg), wParam, 0);
}

void TServerConnections::WndProc(const platform::TMessage& message) {
    const char* name = MessageName(message.Msg);
    // Numbers that are not ours are dropped here, before anything is logged.
    if (!name) return;
    Guard("WndProc", [&] {
        Log(QStringLiteral("\"TServerConnections.WndProc\",\"") + QLatin1String(name) + QLatin1Char('"'));
        switch (static_cast<TConnectionWindowMessage>(message.Msg)) {
        case TConnectionWindowMessage::ConnectionEvent:
            ProcessConnectionEvent(int32_t(message.WParam));
            break;
        case TConnectionWindowMessage::ProcessLogout:
            ProcessLogout();
            break;
        case TConnectionWindowMessage::ProcessFailover: {
            // The target is taken and cleared before the call, so one that is set while
            // ProcessFailover runs is kept. A ProcessFailover message that was posted without a
            // target passes null.
            TCustomServerDetails* target = FFailoverTarget;
            FFailoverTarget = nullptr;
            ProcessFailover(target);
            break;
        }
        case TConnectionWindowMessage::DoFailoverEvent:
            DoFailoverModeEvent();
            break;
        case TConnectionWindowMessage::ReconnectPublisher:
            ReconnectPublisherMessage();
            break;
        }
    });
}

void TServerConnections::SetupPublisher(const QString& pkid, const QString& serverName, int32_t port) {
    Guard("SetupPublisher", [&] {
        Log(QStringLiteral("\"TServerConnections.SetupPublisher\",\"Server:%1\",\"Port:%2\"")
                .arg(serverName)
                .arg(port));
        // The one publisher object is changed in place and not replaced, so pointers to it in
        // FFirstServer and FCurrentServer stay valid. The publisher uses index 0 of the string and
        // integer settings, the subscriber index 1.
        FPublisher->ServerName = serverName;
        FPublisher->Port = port;
        FPublisher->PKID = pkid;
        if (Qelcfg) {
            Qelcfg->SetStrValue(0, serverName);
            Qelcfg->SetIntValue(0, port);
        }
    });
}

void TServerConnections::SetupSubscriber(const QString& pkid, const QString& serverName, int32_t port) {
    Guard("SetupSubscriber", [&] {
        // A nameless entry could not be found again by IndexOfServer, so each further call would
        // add another one.
        if (serverName.isEmpty()) return;
        // A known name, compared ignoring case, updates its entry and keeps its place in the order
        // of attempts; a new name goes to the end. Setting up "cts2" after "CTS2" leaves one
        // entry, now spelled "cts2".
        const int32_t index = FSubscribers.IndexOfServer(serverName);
        TSubscriberDetails* entry =
            index >= 0 ? FSubscribers[index] : FSubscribers.Add(std::make_unique<TSubscriberDetails>(this));
        entry->ServerName = serverName;
        entry->Port = port;
        entry->PKID = pkid;
        Log(QStringLiteral("\"TServerConnections.SetupSubscriber\",\"Server:%1\",\"Port:%2\"")
                .arg(serverName)
                .arg(port));
        // There is one subscriber place in the settings, so with several subscribers the last one
        // set up is the one that remains there.
        if (Qelcfg) {
            Qelcfg->SetStrValue(1, serverName);
            Qelcfg->SetIntValue(1, port);
        }
    });
}

void TServerConnections::ProcessServerDetails(const TICDServerDetails& record) {
    Guard("ProcessServerDetails", [&] {
        // Only "P" or "p" means publisher; every other type, an empty one included, is entered as
        // a subscriber.
        if (record.ServerType.compare(QLatin1String("P"), Qt::CaseInsensitive) == 0)
            SetupPublisher(record.PKID, record.ServerName, record.Port);
        else
            SetupSubscriber(record.PKID, record.ServerName, record.Port);
    });
}

// ---- connecting ----

void TServerConnections::Connect(const QString& serverName) {
    Guard("Connect", [&] {
        ServerStates.Include(ssConnecting);
        LogState("Connect");
        // Starts a new pass. FFirstServer is the point at which TryNextConnection recognises a
        // full circle, so a leftover from an earlier pass must not survive.
        FFirstServer = nullptr;
        if (serverName.compare(FPublisher->ServerName, Qt::CaseInsensitive) == 0) {
            FFirstServer = FPublisher.get();
        } else {
            const int32_t index = FSubscribers.IndexOfServer(serverName);
            // A name that is not in the list does not fail the attempt: the publisher is taken if
            // it has a name, else the first subscriber. If there is neither, null goes to
            // DoConnect, which reports that no server can be located.
            if (index >= 0)
                FFirstServer = FSubscribers[index];
            else if (!FPublisher->ServerName.isEmpty())
                FFirstServer = FPublisher.get();
            else if (FSubscribers.Count() > 0)
                FFirstServer = FSubscribers[0];
        }
        Log(QStringLiteral("\"TServerConnections.Connect\",\"DoConnect\""));
        DoConnect(FFirstServer);
    });
}

void TServerConnections::ConnectSSO(const QString& serverName) {
    Guard("ConnectSSO", [&] {
        // Both flags go in before Connect, because DoConnect looks at ssLoginUser to decide
        // whether the operator must be told that there is no server, and that can happen within
        // this call.
        ServerStates.Include(ssLoginSSOUser);
        ServerStates.Include(ssLoginUser);
        LogState("ConnectSSO");
        Connect(serverName);
    });
}

void TServerConnections::SetLoginLogoutActions(const char* routine, const QString& prefix) {
    IActionsUI* ui = GP_FindService<IActionsUI>();
    // Only the Login action is set here; Logout is merely read for the trace line. Callers that
    // want Logout changed do so themselves before calling.
    if (ui) ui->SetActionEnabled(caFileLoginAction, !AgentLoggedIn());
    const bool login = ui ? ui->ActionEnabled(caFileLoginAction) : !AgentLoggedIn();
    const bool logout = ui ? ui->ActionEnabled(caFileLogoutAction) : false;
    Log(QStringLiteral("\"TServerConnections.") + QLatin1String(routine) + QStringLiteral("\",\"") + prefix +
        QStringLiteral("Login / Logout Actions: ") + GP_YesNoText(login) + QLatin1Char('/') +
        GP_YesNoText(logout) + QLatin1Char('"'));
}

void TServerConnections::DoConnect(TCustomServerDetails* entry) {
    Guard("DoConnect", [&] {
        // Set only when empty: on later steps of a pass, TryNextConnection comes through here with
        // other entries, and the starting point must stay.
        if (!FFirstServer) FFirstServer = entry;
        FCurrentServer = entry;
        if (entry) {
            entry->Connect();
            return;
        }
        ServerStates.Exclude(ssConnecting);
        LogState("DoConnect", QStringLiteral("\"No current server to connect to\""));
        // Without a login in progress nobody is waiting for the result, so the missing server is
        // only logged and no message box appears.
        if (!ServerStates.Has(ssLoginUser)) return;
        ServerStates.Exclude(ssLoginUser);
        ServerStates.Exclude(ssLoginSSOUser);
        if (LoginWindow) LoginWindow->EnableFormControls();
        WindowServices().MouseOn();
        GP_DisplayMsgBox(QStringLiteral("You are unable to login because a server cannot be located."),
                         mboNone, mbkPlain, QString());
        ClearLostConnectionState();
        SetLoginLogoutActions("DoConnect", {});
    });
}

void TCustomServerDetails::Connect() {
    TServerConnections* owner = Owner;
    if (!owner) return;
    owner->Guard("TCustomServerDetails.Connect", [&] {
        owner->Log(QStringLiteral("\"TServerConnections.TCustomServerDetails.Connect\",\"Publisher:%1\","
                                  "\"Server:%2\",\"Port:%3\"")
                       .arg(GP_YesNoText(IsPublisher()), ServerName)
                       .arg(Port));
        // An existing link is kept even if it leads to another server. Whoever wants to switch
        // servers has to disconnect first.
        if (owner->AgentConnected()) {
            owner->Log(
                QStringLiteral(
                    "\"TServerConnections.TCustomServerDetails.Connect\",\"Already Connected to server:") +
                owner->AgentServerName() + QLatin1Char('"'));
            return;
        }
        // While the reconnect spacing asks for a wait, the attempt is kept for later and this same
        // method runs again when it is due.
        if (owner->DeferConnect(this)) return;
        const bool address = GP_IsIPAddress(ServerName);
        owner->Log(
            QStringLiteral("\"TServerConnections.TCustomServerDetails.Connect\",\"ICDConnect(%1,%2,%3)\"")
                .arg(address ? QStringLiteral("IPCT_ADDRESS") : QStringLiteral("IPCT_NAME"), ServerName)
                .arg(Port));
        // Starts as a failure, so a missing agent takes the same path as a refused connection.
        int32_t result = ICDRC_FAILURE;
        if (owner->FAgent)
            result =
                owner->FAgent->ICDConnect(address ? IPCT_ADDRESS : IPCT_NAME, ServerName, uint16_t(Port));
        owner->Log(QStringLiteral("\"TServerConnections.TCustomServerDetails.Connect\",\"") +
                   GP_GetReturnCode(result) + QLatin1Char('"'));
        // Success here only means that the attempt has started; its outcome arrives as a
        // connection event. After an immediate failure the next server is tried from within this
        // call, so the calls nest until a server accepts the attempt, one is held back, or the
        // pass ends.
        if (result != ICDRC_SUCCESS) owner->TryNextConnection(nullptr);
    });
}

bool TServerConnections::DeferConnect(TCustomServerDetails* entry) {
    const uint64_t wait = FReconnect.Wait();
    // No wait is due, so the caller connects now. An attempt still held back is cancelled, as it
    // would otherwise start a second connection later.
    if (wait == 0) {
        FReconnect.Cancel();
        return false;
    }
    uint32_t heldBack = 0;
    // Not every deferral is logged; the line that does appear carries the number of lines
    // suppressed before it.
    if (FReconnect.TakeLogSlot(heldBack))
        Log(QStringLiteral(
                "\"TServerConnections.TCustomServerDetails.Connect\",\"Server:%1\",\"Reconnect in %2 "
                "ms\",\"Losses:%3\",\"Suppressed:%4\"")
                .arg(entry->ServerName)
                .arg(wait)
                .arg(FReconnect.Losses())
                .arg(heldBack));
    // The entry is held as a plain pointer, which works because entries are not removed during
    // this object's life. When it runs, Connect asks for the wait again.
    FReconnect.Attempt([entry] { entry->Connect(); });
    return true;
}

void TServerConnections::ReconnectLinkLost() {
    // The delay is read from the settings at each loss, so a changed value takes effect at the
    // next one; without settings it is 0.
    FReconnect.SetFirstDelay(Qelcfg ? Qelcfg->IPRetryDelayMilliseconds : 0);
    FReconnect.LinkDown();
}

void TServerConnections::ResumeLostSession() {
    // Telling the operator that no server can be located and stopping would leave a logged-in operator
    // logged out for good by a server restart: the passes go on, each after the spaced wait (a pass that
    // finds no server counts as a loss), and the first server that answers logs the operator in again.
    ServerStates.Include(ssLoginUser);
    FReconnect.SetFirstDelay(Qelcfg ? Qelcfg->IPRetryDelayMilliseconds : 0);
    // Reported as a link that came up and went down again, so the fruitless pass enters the
    // spacing in the way a lost connection does.
    FReconnect.LinkUp();
    FReconnect.LinkDown();
    LogState("TryNextConnection", QStringLiteral("\"DisplayError\",\"No server found for the lost session - "
                                                 "trying again in %1 ms\"")
                                      .arg(FReconnect.Wait()));
    if (IActionsUI* ui = GP_FindService<IActionsUI>()) {
        // The console logs in by itself; Logout gives up.
        ui->SetActionEnabled(caFileLoginAction, false);
        ui->SetActionEnabled(caFileLogoutAction, true);
    }
    FReconnect.Attempt([this] {
        // The operator may have given up, or another path may have connected, while the attempt
        // was waiting.
        if (!FResumeSession || AgentConnected()) return;
        // Set again because a disconnected event handled during the wait can have emptied the
        // state set, and the new connection must lead to a login.
        ServerStates.Include(ssLoginUser);
        Connect(QelStartupCfg && !QelStartupCfg->LastConnectedServer.isEmpty()
                    ? QelStartupCfg->LastConnectedServer
                    : FPublisher->ServerName);
    });
}

void TServerConnections::AbandonSession() {
    Guard("AbandonSession", [&] {
        LogState("AbandonSession");
        // Cleared first: while it is set, DisplayError would start another round of attempts
        // instead of ending the session.
        FResumeSession = false;
        FReconnect.Cancel();
        if (AgentConnected() && FAgent) FAgent->ICDDisconnect();
        // With all flags gone, a disconnected event that is handled later finds neither a failover
        // nor a return to the publisher pending and does not connect again.
        ServerStates = TServerStates();
        FFirstServer = nullptr;
        ClearLostConnectionState();
        WipeLoginSecrets();
        if (G_LocalEnvironment) G_LocalEnvironment->ClearRole();
        if (IActionsUI* ui = GP_FindService<IActionsUI>()) {
            ui->ShowAllPanels(false);
            ui->SetActionEnabled(caFileLoginAction, true);
            ui->SetActionEnabled(caFileLogoutAction, false);
        }
        SetLoginLogoutActions("AbandonSession", {});
    });
}

void TServerConnections::TryNextConnection(TCustomServerDetails* entry) {
    Guard("TryNextConnection", [&] {
        LogState("TryNextConnection");
        // ActivateServer sets this flag when a particular server was chosen, so a failure there
        // must not slide on to another one. DisplayError removes it again.
        if (ServerStates.Has(ssNoAutoConnectRetry)) {
            Log(QStringLiteral("\"TServerConnections.TryNextConnection\",\"Invalid state. No auto connection "
                               "retry\""));
            DisplayError();
            return;
        }
        // An entry given by the caller is tried as it is; the order below applies only to null.
        if (!entry) {
            TCustomServerDetails* candidate = nullptr;
            bool anyRule = false;
            // The order is publisher, then the subscribers by index, then the publisher again.
            // With subscribers A, B, C and a start at B, the pass tries B, C, the publisher and A;
            // the next candidate is B, which equals FFirstServer, so the pass ends. A start at the
            // publisher ends after C.
            if (FCurrentServer == FPublisher.get() && FSubscribers.Count() > 0) {
                candidate = FSubscribers[0];
                anyRule = true;
            } else if (FCurrentServer && !FCurrentServer->IsPublisher()) {
                const int32_t index = FSubscribers.IndexOf(FCurrentServer);
                if (index >= 0 && index < FSubscribers.Count() - 1) {
                    candidate = FSubscribers[index + 1];
                    anyRule = true;
                }
            }
            if (anyRule) {
                // Full circle: the pass ends without trying the publisher in its place.
                entry = candidate == FFirstServer ? nullptr : candidate;
            } else if (FFirstServer != FPublisher.get()) {
                // Reached after the last subscriber, or when there are no subscribers. The
                // publisher is next unless the pass began with it, in which case entry stays null.
                entry = FPublisher.get();
            }
        }
        if (entry) {
            Log(QStringLiteral("\"TServerConnections.TryNextConnection\",\"Next Server:") +
                entry->ServerName + QLatin1Char('"'));
            DoConnect(entry);
        } else {
            DisplayError();
        }
    });
}

void TServerConnections::DisplayError() {
    Guard("DisplayError", [&] {
        const QString text = QStringLiteral("You are unable to login because a server cannot be located.");
        ServerStates.Exclude(ssConnecting);
        ServerStates.Exclude(ssNoAutoConnectRetry);
        LogState("TryNextConnection", QStringLiteral("\"DisplayError\",\"") + text + QLatin1Char('"'));
        // Done before the session check below, so that a resumed session also begins its next pass
        // without an old starting point.
        FFirstServer = nullptr;
        IActionsUI* ui = GP_FindService<IActionsUI>();
        // A lost session shows no error: the next pass is arranged and the login flags are kept,
        // so the first server that answers leads to a login.
        if (FResumeSession) {
            ResumeLostSession();
            return;
        }
        if (ui) ui->ShowAllPanels(false);
        // The operator is told only if a login was wanted or the network had failed. Otherwise the
        // pass ran in the background, and only the Login action is brought up to date.
        if (ServerStates.Has(ssLoginUser) || ServerStates.Has(ssNetworkFailure) ||
            ServerStates.Has(ssLoginSSOUser)) {
            ServerStates.Exclude(ssLoginUser);
            ServerStates.Exclude(ssLoginSSOUser);
            LogState("TryNextConnection", QStringLiteral("\"DisplayError 2\""));
            WindowServices().MaximizeApp(2);
            ClearLostConnectionState();
            WindowServices().MouseOn();
            GP_Service<IFormsUI>().MessageDialog(text, mtError, 0x4 /* [mbOK] */);
            if (LoginWindow) LoginWindow->EnableFormControls();
            if (ui) {
                ui->SetActionEnabled(caFileLoginAction, !AgentLoggedIn());
                IStatusUI& status = GP_Service<IStatusUI>();
                status.SetStatusPanelText(spLogin, QStringLiteral("Logged Out."));
                status.SetStatusPanelText(spAgent, QStringLiteral("Not Ready."));
            }
        } else if (ui) {
            ui->SetActionEnabled(caFileLoginAction, !AgentLoggedIn());
        }
        SetLoginLogoutActions("TryNextConnection", QStringLiteral("DisplayError - "));
    });
}

void TServerConnections::ActivateServer(bool publisher, bool autoLogin, const QString& serverName) {
    Guard("ActivateServer", [&] {
        if (autoLogin) ServerStates.Include(ssLoginUser);
        LogState("ActivateServer", QStringLiteral("\"Publisher:%1\",\"AutoLogin:%2\",\"Server:%3\"")
                                       .arg(GP_YesNoText(publisher), GP_YesNoText(autoLogin), serverName));
        // Set before Disconnect and Connect, so that a failure of the chosen server finds it and
        // stops the search.
        ServerStates.Include(ssNoAutoConnectRetry);
        // Only a link to a different server is closed; choosing the server already in use leaves
        // its connection alone.
        if (AgentConnected() && AgentServerName().compare(serverName, Qt::CaseInsensitive) != 0) {
            ServerStates.Include(ssManualServerSwitch);
            Log(QStringLiteral("\"TServerConnections.ActivateServer\",\"Disconnect\""));
            Disconnect();
        }
        // The PKID is not known from a manual choice, so an entry that already exists has it
        // emptied until a server details record sets it again.
        if (publisher)
            SetupPublisher(QString(), serverName, Qelcfg ? Qelcfg->ServerPortNo : 0);
        else
            SetupSubscriber(QString(), serverName, Qelcfg ? Qelcfg->ServerPortNo2 : 0);
        if (QelStartupCfg) QelStartupCfg->SetStrValue(4, serverName);
        if (autoLogin) Connect(QelStartupCfg ? QelStartupCfg->LastConnectedServer : serverName);
    });
}

void TServerConnections::HandshakeEvent(int32_t reason) {
    Guard("HandshakeEvent", [&] {
        // False means that a running limit starts afresh for the next answer, but none is armed if
        // no login is waiting.
        RestartLoginAnswerLimit(false);
        Log(QStringLiteral("\"TServerConnections.HandshakeEvent\",\"ReasonCode:") +
            GetICDCodeName(cfReasonCode, reason) + QLatin1Char('"'));
        const bool processing = Qelcfg && Qelcfg->HandShakeProcessing;
        // With processing off, ProcessConnectionEvent has no handshake to wait for and asks for
        // the server details itself, so nothing is left to do here.
        if (!processing) {
            Log(QStringLiteral(
                "\"TServerConnections.HandshakeEvent\",\"Handshake processing is disabled.\""));
            return;
        }
        if (reason == ICDEC_HANDSHAKE_SUCCESS) {
            // Set before the request. If the handshake ends before the posted connected event is
            // handled, that handler sees this flag and asks for the details too, after it has
            // cleared the invoke IDs.
            HandshakeDone = true;
            GetServerDetails();
            UpkeepServices().RequestAdministratorMessage();
        } else {
            Log(QStringLiteral("\"TServerConnections.HandshakeEvent\",\"Handshake failed, disconnecting.\""));
            Disconnect();
        }
    });
}

void TServerConnections::Disconnect() {
    Guard("Disconnect", [&] {
        Log(QStringLiteral("\"TServerConnections.Disconnect\",\"ICDDisconnect\","));
        // A missing agent counts as a failed disconnect, so a pending failover or return to the
        // publisher still goes ahead below.
        const int32_t result = FAgent ? FAgent->ICDDisconnect() : ICDRC_FAILURE;
        Log(QStringLiteral("\"TServerConnections.Disconnect\",\"ICDDisconnect - ") +
            GP_GetReturnCode(result) + QLatin1Char('"'));
        // On success the disconnected event follows, and ProcessConnectionEvent takes the next
        // step; taking it here as well would do it twice.
        if (result == ICDRC_SUCCESS) return;
        // No disconnected event will come: take the next step now.
        if (ServerStates.Has(ssFailover)) {
            Log(QStringLiteral("\"TServerConnections.Disconnect\",\"Trigger failover processing\""));
            Post(TConnectionWindowMessage::ProcessFailover);
        } else if (ServerStates.Has(ssReconnectPublisher)) {
            Log(QStringLiteral(
                "\"TServerConnections.Disconnect\",\"Disconnect failed - connect to publisher\""));
            Connect(FPublisher->ServerName);
        }
    });
}

// ---- connection events ----

void TServerConnections::ConnectionEvent(int32_t reason) {
    Guard("ConnectionEvent", [&] {
        Log(QStringLiteral("\"TServerConnections.ConnectionEvent\",\"Server:") + AgentServerName() +
            QStringLiteral("\",\"WM_CONNECTION_EVENT\""));
        // Posted because the agent is still inside its own event here, and the handling may
        // connect or disconnect that same agent. The reason is widened for wParam and cut back to
        // 32 bits in WndProc, so a negative value survives the trip.
        Post(TConnectionWindowMessage::ConnectionEvent, uintptr_t(reason));
    });
}

void TServerConnections::ProcessConnectionEvent(int32_t reason) {
    Guard("ProcessConnectionEvent", [&] {
        LogState("ProcessConnectionEvent",
                 QStringLiteral("\"ReasonCode:") + ConnectionReasonToStr(reason) + QLatin1Char('"'));
        // Done for every reason: requests noted on the earlier link will get no answer that
        // belongs to the new state.
        if (G_InvokeIDs) G_InvokeIDs->Clear();
        WindowServices().RefreshSettingsServerPage();
        if (reason != ICDCS_CONNECTED && G_LocalEnvironment)
            G_LocalEnvironment->SetAutoUnavailableTimer(false);
        // The active database was announced over the previous link, so it is forgotten until a
        // server announces one again.
        CurrentDB = TCurrentDB();
        ServerStates.Exclude(ssWaitingLoginEvent);
        ServerStates.Exclude(ssPublisherAvailable);
        LogState("ProcessConnectionEvent");
        IStatusUI* ui = GP_FindService<IStatusUI>();
        switch (reason) {
        case ICDCS_CONNECTED: {
            RestartLoginAnswerLimit(false);
            FReconnect.LinkUp();
            ServerStates.Exclude(ssConnecting);
            ServerStates.Exclude(ssReconnectPublisher);
            ServerStates.Exclude(ssFailover);
            LogState("ProcessConnectionEvent", QStringLiteral("\"ICDCS_CONNECTED\""));
            // The pass has succeeded. If this link fails later, the next server tried becomes the
            // start of a new circle.
            FFirstServer = nullptr;
            if (QelStartupCfg) QelStartupCfg->SetStrValue(4, AgentServerName());
            WindowServices().SetupCorrectServerActions();
            const bool processing = Qelcfg && Qelcfg->HandShakeProcessing;
            // With handshake processing on, the details are requested only once the handshake is
            // done; if it is still running, HandshakeEvent makes the request when it succeeds.
            if (!processing || HandshakeDone) {
                GetServerDetails();
                UpkeepServices().RequestAdministratorMessage();
            }
            break;
        }
        case ICDCS_CONNECTIONFAIL:
            Log(QStringLiteral("\"TServerConnections.ProcessConnectionEvent\",\"Try connecting to different "
                               "server\""));
            TryNextConnection(nullptr);
            break;
        case ICDCS_CONNECTIONLOST:
            // The loss is recorded before ProcessLostConnection, so that a connection attempt made
            // from there already meets the spacing.
            ReconnectLinkLost();
            ServerStates.Exclude(ssAllowLogin);
            LogState("ProcessConnectionEvent");
            // The next link needs its own handshake; a leftover true would let the details be
            // requested before it has finished.
            HandshakeDone = false;
            ProcessLostConnection(false);
            break;
        case ICDCS_DISCONNECTED:
            // The console ended this link itself: no loss to space the next attempt for.
            FReconnect.LinkClosed();
            WindowServices().CloseExtensionOutOfServiceDialog();
            SessionServices().ClearDownAllListObjects();
            WindowServices().MouseOn();
            if (ui) {
                ui->SetStatusPanelText(spLogin, QStringLiteral("Logged Out."));
                ui->SetStatusPanelText(spAgent, QStringLiteral("Not Ready."));
            }
            HandshakeDone = false;
            // Failover comes before the return to the publisher when both flags are set. It is
            // posted, so it runs after this event has been dealt with completely.
            if (ServerStates.Has(ssFailover)) {
                LogState("ProcessConnectionEvent", QStringLiteral("\"Trigger failover processing\""));
                Post(TConnectionWindowMessage::ProcessFailover);
            } else if (ServerStates.Has(ssReconnectPublisher)) {
                // Removed before connecting, so a later disconnect is not taken for another return
                // to the publisher.
                ServerStates.Exclude(ssReconnectPublisher);
                LogState("ProcessConnectionEvent", QStringLiteral("\"Disconnected - connect to publisher\""));
                Connect(FPublisher->ServerName);
            } else {
                // After a network failure only that flag is kept, and the single sign-on login
                // stays for the reconnection. Any other disconnect is a real end of the session:
                // all flags go and the single sign-on state is reset.
                if (ServerStates.Has(ssNetworkFailure)) {
                    ServerStates = TServerStates{ssNetworkFailure};
                } else {
                    ServerStates = TServerStates();
                    SessionServices().UninitialiseSSO();
                    if (SSOConnection) SSOConnection->ResetOnLogout();
                }
                LogState("ProcessConnectionEvent", QStringLiteral("\"ICDCS_DISCONNECTED\""));
            }
            break;
        default:
            break;
        }
    });
}

// ---- queries ----

bool TServerConnections::IsConnectedToPublisher() const {
    // Compares with the entry that DoConnect chose last, so this is already true while the
    // connection to the publisher is still being set up.
    return FCurrentServer && FCurrentServer == FPublisher.get();
}

QString TServerConnections::GetConnectedServerPKID() const {
    return FCurrentServer ? FCurrentServer->PKID : QString();
}

bool TServerConnections::IsFailoverInProgress() const {
    return ServerStates.Has(ssFailover) || ServerStates.Has(ssWaitingToProcessFailover);
}

// Names appear in enum order, not in the order they were set: ssLoginUser followed by ssConnecting
// gives "States: ssConnecting,ssLoginUser". An empty set gives "States: ".
QString TServerConnections::ServerStatesAsString() const {
    QString names;
    for (int i = 0; i < ServerStateCount; ++i) {
        if (!ServerStates.Has(TServerState(i))) continue;
        if (!names.isEmpty()) names += QLatin1Char(',');
        names += QLatin1String(StateNames[size_t(i)]);
    }
    QString text = QStringLiteral("\"States: ") + names + QLatin1Char('"');
    if (G_LocalEnvironment && SSOConnection)
        text += QStringLiteral(",\"Authentication stage: ") + SSOConnection->StageName() + QLatin1Char('"');
    return text;
}

void GP_ApplyHandshakeSettings(TICDAgent& agent) {
    // Without settings the agent keeps the values it already has.
    if (!Qelcfg) return;
    agent.SetClientFinishWord(Qelcfg->ClientFinishWord);
    agent.SetServerFinishWord(Qelcfg->ServerFinishWord);
    agent.SetServerKeyFingerprint(Qelcfg->ServerKeyFingerprint);
}

// ---- connection test ----

TServerConnectionTest::TServerConnectionTest(std::unique_ptr<TICDAgent> agent) : FAgent(std::move(agent)) {
    // The handshake settings are applied only to an agent made here; one that is passed in is used
    // as the caller prepared it.
    if (!FAgent) {
        FAgent = std::make_unique<TICDAgent>(nullptr, true, false);
        GP_ApplyHandshakeSettings(*FAgent);
    }
    FAgent->SetOnICDAgentEvent([this](TICDAgent* sender, int32_t event) {
        // Any connection event ends the wait, a failure too; only ICDCS_CONNECTED makes the server
        // count as available.
        if (event != aeConnection) return;
        Available = sender && sender->ReasonCode() == ICDCS_CONNECTED;
        EventReceived = true;
    });
}

TServerConnectionTest::~TServerConnectionTest() {
    // The handler captures this object, so it is taken off before the agent is freed; an event
    // raised during the freeing then has nowhere to go.
    if (FAgent) FAgent->SetOnICDAgentEvent(nullptr);
    FAgent.reset();
}

bool TServerConnectionTest::ConnectionAvailable(const QString& host, int32_t port) {
    try {
        // Both results are reset so that one test object can be used for several hosts in turn.
        EventReceived = false;
        Available = false;
        const int32_t type = GP_IsIPAddress(host) ? IPCT_ADDRESS : IPCT_NAME;
        const platform::IClock& clock = platform::Clock();
        const uint64_t start = clock.TickCount64();
        // If the attempt is refused at once no event is awaited, and the answer is false without
        // any delay.
        if (FAgent->ICDConnect(type, host, uint16_t(port)) == ICDRC_SUCCESS) {
            // More than ten whole seconds: the wait ends at the eleventh.
            platform::pumpUntil([&] { return EventReceived || (clock.TickCount64() - start) / 1000 > 10; },
                                UINT64_MAX, &clock);
        }
        // Copied before the disconnect, because that can raise another connection event, whose
        // handler would set Available to false.
        const bool result = Available;
        if (FAgent->Connected()) FAgent->ICDDisconnect();
        return result;
    } catch (...) {
        GP_LogCaughtException("TServerConnectionTest.ConnectionAvailable");
        return false;
    }
}
