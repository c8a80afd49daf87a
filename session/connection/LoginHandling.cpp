/*
 * Turns the agent's login events into session state: a logged-in event continues the login, a
 * logged-out one ends it, and an expiry notice becomes a question. EVT_Process_Login stores the
 * reason, message count and time left in G_LocalEnvironment, then runs EVT_ContinueLoginProcessing
 * directly or leaves it to the forced passphrase change. The continuation saves the login
 * settings, gets the download going and reads the stored values back for the expiry check.
 */
#include "session/connection/LoginHandling.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/ICDServerInformation.h"
#include "ct_client/ServerRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "platform/Clock.h"
#include "session/connection/ConnectionServices.h"
#include "session/connection/ServerConnections.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "session/messages/SessionLog.h"
#include "session/ui/ConsoleUI.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

#include <QDateTime>

#include <cmath>

namespace {

void Trace(const QString& line) {
    if (G_LoggingOn) GP_WriteTraceLog(line);
}

} // namespace

QString GetEventInstigator(int32_t value) {
    return GetICDCodeName(cfInstigator, value);
}

QString GetReasonType(int32_t value) {
    return GetICDCodeName(cfSessionReason, value);
}

void EVT_Process_Login(TICDAgent& agent, TServerConnections& connections) {
    GP_CatchLogContinue("EVT_Process_Login", [&] {
        // Trace tests the flag too, but testing it here avoids the agent reads, the role lookup
        // and the formatting when logging is off.
        if (G_LoggingOn)
            Trace(QStringLiteral(
                      "\"EVT_Process_Login\",\"EventInstigator:%1\",\"ReasonType:%2\",\"Extension:%3\","
                      "\"DDID:%4\",\"MacAddess:%5\",\"LoggedIn:%6\",\"Role:%7\",\"MessageCount:%8\","
                      "\"TimeLeft:%9\",\"Reset:%10\"")
                      .arg(GetEventInstigator(agent.EventInstigator()), GetReasonType(agent.ReasonType()),
                           agent.Extension(), agent.DDID(), agent.MACAddress(),
                           GP_YesNoText(agent.LoggedIn()),
                           GP_Service<ILoginSteps>().RoleName(agent.Role_Pkid()))
                      .arg(agent.WarningMessageCount())
                      .arg(agent.TimeLeft())
                      .arg(GP_YesNoText(agent.Reset())));
        GP_Service<IConnectionSession>().ClearPendingAutoLogout();
        // Permissions are set up for every event except a login that arrives during a failover; a
        // logged-out event sets them up even then.
        if (!(agent.LoggedIn() && connections.IsFailoverInProgress()) && G_LocalEnvironment)
            G_LocalEnvironment->SetupPermissions();
        // A login started by an administrator stops here, so the login window and the continuation
        // are left alone. A logout by an administrator goes on to DoLogout.
        if (agent.LoggedIn() && agent.EventInstigator() == ICDIT_ADMINISTRATOR) return;
        if (IActionsUI* ui = GP_FindService<IActionsUI>()) {
            // Changing the passphrase is offered only to a logged-in operator who did not use SSO.
            // A logout event hides and disables the action again.
            const bool change = agent.LoggedIn() && G_LoginKind != lkSSO;
            ui->SetActionEnabled(caChangePassphraseAction, change);
            ui->SetActionVisible(caChangePassphraseAction, change);
        }
        GP_Service<IConnectionDownload>().ResetBatchProcessing();
        if (agent.LoggedIn()) {
            if (G_LocalEnvironment) {
                // Kept because the continuation may run only after a passphrase change. It reads
                // these values and not the agent's current ones.
                G_LocalEnvironment->ReasonType = agent.ReasonType();
                G_LocalEnvironment->WarningMessageCount = agent.WarningMessageCount();
                G_LocalEnvironment->TimeLeft = agent.TimeLeft();
            }
            if (connections.LoginWindow) connections.LoginWindow->CloseWithOK();
            if (agent.Reset()) {
                // The forced passphrase change runs the continuation when it succeeds.
                connections.PostMainWindowMessage(TMainWindowMessage::PassphraseChange, 1, 1);
            } else {
                EVT_ContinueLoginProcessing(agent, connections);
            }
            return;
        }
        // The logout is carried out before the message, so the session is already closed when the
        // operator reads why. Other logout reasons show no message here.
        connections.DoLogout();
        if (agent.ReasonType() == ICDSR_SESSION_TIMEOUT) {
            Trace(QStringLiteral("\"EVT_Process_Login\",\"Session expired due to inactivity\""));
            GP_DisplayMsgBox(
                QStringLiteral(
                    "You have been logged out because your session has expired due to inactivity."),
                mboInformationOK, mbkPlain, QString());
        }
    });
}

// Second half of a login, reached directly or after a forced passphrase change. It expects the
// agent to be logged in, as it copies the agent's name, extension and device into the settings.
void EVT_ContinueLoginProcessing(TICDAgent& agent, TServerConnections& connections) {
    GP_CatchLogContinue("EVT_ContinueLoginProcessing", [&] {
        GP_Service<ILoginSteps>().PrepareLayoutsAndHistory();
        // Cleared before anything below sends a request. The AgentReady test further down
        // therefore sees only an ID recorded during this continuation.
        if (G_InvokeIDs) G_InvokeIDs->Clear();
        if (QelStartupCfg) {
            // The operator's login details replace a current-user file that could not be read.
            QelStartupCfg->AcceptNewSettings();
            // An SSO login always stores its name, in a setting of its own. A passphrase login
            // stores it only when the option to reuse the login name is on.
            if (G_LoginKind == lkSSO)
                QelStartupCfg->SetStrValue(2, agent.LoginName());
            else if (QelStartupCfg->UseExistingLoginName)
                QelStartupCfg->SetStrValue(1, agent.LoginName());
            QelStartupCfg->SetStrValue(3, agent.Extension());
            QelStartupCfg->SetStrValue(0, agent.MACAddress());
            QelStartupCfg->SetIntValue(1, agent.Line_Index());
        }
        GP_Service<IConnectionSession>().SetExtensionLogin(agent.DDID(), agent.MACAddress());
        if (G_LocalEnvironment) G_LocalEnvironment->LoginAutoSetReady = true;
        // The failover state is tested after the settings are saved. An ignored login thus still
        // leaves its extension and device stored, but starts no download and changes no status
        // text.
        if (connections.IsFailoverInProgress()) {
            Trace(QStringLiteral("\"EVT_ContinueLoginProcessing\",\"Login not allowed - failover process\","
                                 "\"Ignore login event\""));
            return;
        }
        connections.ProcessLogin();
        // The download needs the server information. If that has already arrived the download
        // starts now, otherwise the information is requested first.
        if (G_LocalEnvironment && G_LocalEnvironment->ServerInfoReceived) {
            Trace(QStringLiteral("\"EVT_ContinueLoginProcessing\",\"CTI Server:") +
                  G_LocalEnvironment->CTIServerInfo->Host + QLatin1Char('"'));
            Trace(QStringLiteral("\"EVT_ContinueLoginProcessing\",\"CTI Server PortNo:") +
                  QString::number(G_LocalEnvironment->CTIServerInfo->Port) + QLatin1Char('"'));
            GP_Service<IConnectionDownload>().StartDownload();
        } else {
            Trace(QStringLiteral("\"EVT_ContinueLoginProcessing\",\"GetServerInformation\""));
            connections.GetServerInfo();
        }
        IStatusUI* ui = GP_FindService<IStatusUI>();
        if (ui)
            ui->SetStatusPanelText(
                spLogin, QStringLiteral("%1 is logged in at %2").arg(agent.LoginName(), agent.Extension()));
        if (connections.IsConnectedToPublisher()) {
            if (ui) ui->ShowToastMessage(ttServerNone, QString());
        } else {
            Trace(
                QStringLiteral("\"EVT_ContinueLoginProcessing\",\"Connected to subscriber server\",\"Display "
                               "Warning\",\"Connected Server:") +
                agent.ServerName() + QStringLiteral("Publisher:") +
                (Qelcfg ? Qelcfg->ServerName : QString()) + QLatin1Char('"'));
            if (ui) ui->ShowToastMessage(ttConnectedSubscriber, QString());
        }
        if (IActionsUI* actions = GP_FindService<IActionsUI>()) {
            actions->SetActionEnabled(caFileLoginAction, false);
            actions->SetActionEnabled(caFileLogoutAction, true);
            actions->SetActionVisible(caFileLoginHistory, true);
        }
        GP_Service<ILoginSteps>().AddNonePageLocation();
        GP_Service<ILoginSteps>().ResetLoginCounters();
        // A non-zero ID means a ready request has already gone out since the clear above, so a
        // second one is not made.
        if (!G_InvokeIDs || G_InvokeIDs->AgentReady == 0)
            GP_Service<IConnectionDownload>().MakeAgentReadyAfterLogin();
        if (G_LocalEnvironment)
            EVT_CheckPwdExpiry(G_LocalEnvironment->ReasonType, G_LocalEnvironment->WarningMessageCount,
                               int32_t(G_LocalEnvironment->TimeLeft));
        GP_Service<ILoginSteps>().LoginContinued();
    });
}

// Returns an empty text for any reason other than the two expiry codes, and the caller then shows
// nothing. The current time is passed in, so the result depends on the arguments alone.
QString PasswordExpiryText(int32_t reasonType, int32_t timeLeft, const QDateTime& now) {
    if (reasonType == ICDSR_PASSWORD_EXPIRY_REASONCODE)
        return QStringLiteral("Your passphrase is about to expire.");
    if (reasonType != ICDSR_PASSWORD_EXPIRY_WARNING_REASONCODE) return {};
    // The time left is in minutes, and the nearer cases go by calendar date, not by hours. With 90
    // minutes left at 23:00 the expiry falls at 00:30, so the text says tomorrow.
    const QDateTime expiry = now.addSecs(int64_t(timeLeft) * 60);
    if (expiry.date() == now.date()) return QStringLiteral("Your passphrase expires today.");
    if (expiry.date() == now.date().addDays(1)) return QStringLiteral("Your passphrase expires tomorrow.");
    // Part days round up. At 10:00 with 3600 minutes left, the expiry is 60 hours or 2.5 days
    // away, and the text says 3 days.
    const double days = double(now.msecsTo(expiry)) / 86400000.0;
    return QStringLiteral("Your passphrase expires in %1 days.").arg(int64_t(std::ceil(days)));
}

void EVT_CheckPwdExpiry(int32_t reasonType, int32_t /*warningMessageCount*/, int32_t timeLeft) {
    GP_CatchLogContinue("EVT_CheckPwdExpiry", [&] {
        // Local time is needed because the wording compares calendar days as the operator sees
        // them.
        const QString text = PasswordExpiryText(reasonType, timeLeft, platform::Clock().LocalNow());
        if (text.isEmpty()) return;
        GP_DisplayMsgBox(text + QStringLiteral("\r\n\r\nDo you want to change it now?"),
                         mboYesNoCancelQuestion, mbkPassphraseExpiry, QStringLiteral("Passphrase Expiry"));
    });
}

// Handles a notice that comes apart from the login continuation, so it takes the values straight
// from the agent and not from G_LocalEnvironment.
void EVT_ProcessPasswordExpy(TICDAgent& agent) {
    GP_CatchLogContinue("EVT_ProcessPasswordExpy", [&] {
        Trace(QStringLiteral(
                  "\"EVT_ProcessPasswordExpy\",\"ReasonType:%1\",\"MessageCount:%2\",\"TimeLeft:%3\"")
                  .arg(GetReasonType(agent.ReasonType()))
                  .arg(agent.WarningMessageCount())
                  .arg(agent.TimeLeft()));
        EVT_CheckPwdExpiry(agent.ReasonType(), agent.WarningMessageCount(), int32_t(agent.TimeLeft()));
    });
}
