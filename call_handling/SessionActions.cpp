/*
 * Runs three operator commands against an ISessionActionHost, which supplies the state, the
 * questions and the requests. Each command passes a chain of checks, and a failed one returns
 * before the request goes out, so the order of the checks decides which refusal is logged or
 * shown. The two unavailable actions are toggles: state read from the host picks the direction,
 * and the action's checked mark is set again at the end, after a refusal too. The server switch
 * has no such last step and ends in ActivateServer.
 */
#include "call_handling/SessionActions.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/messages/SessionLog.h"

namespace {

const QString kOperatorAction = QStringLiteral("\"ConsoleForm.OperatorUnavailableActionExecute\",");
const QString kQueueAction = QStringLiteral("\"ConsoleForm.QueueUnavailableActionExecute\",");

// The prefix already ends in a comma and the text brings its own quotes, so the two join into one
// line of quoted, comma-separated fields.
void ActionTrace(const QString& prefix, const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(prefix + text);
}

// Starts inside a quoted field that the caller has opened and closes it after the return code.
// With invokeID 7 the caller's "ICDAgentReady - " is followed by the code, then by a second field
// reading Invoke: 7.
QString Result(int32_t result, int32_t invokeID) {
    return GP_GetReturnCode(result) + QStringLiteral("\",\"Invoke: ") + QString::number(invokeID) +
           QStringLiteral("\"");
}

QString SureText(const QString& first) {
    return first + QStringLiteral("\r\r") + strSURE_TO_CONTINUE;
}

// An answer other than this one counts as a refusal and ends the action without a request.
constexpr int32_t kYes = 6;

} // namespace

void GP_OperatorUnavailableAction(ISessionActionHost& host) {
    GP_CatchLogContinue("TConsoleForm.OperatorUnavailableActionExecute", [&] {
        // The checks sit in an inner lambda so that their early returns leave only it, and the
        // update of the checked state below still runs.
        [&] {
            if (!host.UnavailableRight()) {
                ActionTrace(kOperatorAction, QStringLiteral("\"No privileges to go unavailable.\""));
                return;
            }
            // A run started by the idle timer needs its own permission on top of the general right
            // tested above.
            if (host.AutoUnavailableFlag() && !host.AutoUnavailableEnabled()) {
                ActionTrace(kOperatorAction, QStringLiteral("\"No privileges to go auto unavailable.\""));
                return;
            }
            // Read once, before a request can change it: the same value picks the direction here
            // and is remembered at the end.
            const bool available = host.AgentState() != 0;
            // Only leaving is subject to the restricted logout; an agent in state 0 is on the way
            // back and is not tested.
            if (available && host.RestrictedLogoutStops(rlkUnavailable)) {
                ActionTrace(kOperatorAction,
                            QStringLiteral("\"Cannot go unavailable due to restricted logout.\""));
                return;
            }
            int32_t invokeID = 0;
            if (available) {
                const bool automatic = host.AutoUnavailableFlag();
                // No question is put when the idle timer runs the action or the VIOC role is
                // active; the request then goes straight out.
                if (!automatic && !host.VIOCRole() &&
                    host.Ask(strGO_UNAVAILABLE_TEXT, SureText(strMSG_GO_UNAVAILABLE)) != kYes)
                    return;
                ActionTrace(kOperatorAction, "\"AutoUnavailable:" + GP_YesNoText(automatic) +
                                                 "\",\"ICDAgentNotReady(NORSNCODE)\"");
                const int32_t result = host.AgentNotReady(QStringLiteral("NORSNCODE"), invokeID);
                ActionTrace(kOperatorAction, "\"ICDAgentNotReady - " + Result(result, invokeID));
            } else {
                if (!host.LoginDownloadComplete()) {
                    ActionTrace(
                        kOperatorAction,
                        QStringLiteral("\"Cannot go available - still downloading vital information.\""));
                    return;
                }
                ActionTrace(kOperatorAction, QStringLiteral("\"ICDAgentReady\""));
                const int32_t result = host.AgentReady(invokeID);
                ActionTrace(kOperatorAction, "\"ICDAgentReady - " + Result(result, invokeID));
            }
            // Reached once a request was made, whatever its result code; the refusals above return
            // earlier and leave the remembered value alone.
            host.RememberRequestFromAvailable(available);
        }();
        // The checked state follows what the server reports, never the request.
        host.SetOperatorUnavailableChecked(host.AgentState() == 0);
    });
}

void GP_QueueUnavailableAction(ISessionActionHost& host) {
    GP_CatchLogContinue("TConsoleForm.QueueUnavailableActionExecute", [&] {
        [&] {
            if (!host.UnavailableRight()) {
                ActionTrace(kQueueAction, QStringLiteral("\"No privileges to go unavailable.\""));
                return;
            }
            if (host.AgentState() != 0 && host.RestrictedLogoutStops(rlkUnavailable)) {
                ActionTrace(kQueueAction,
                            QStringLiteral("\"Cannot go unavailable due to restricted logout.\""));
                return;
            }
            // The question is put only when leaving the queues; rejoining them, the idle timer and
            // the VIOC role go ahead without it.
            const bool automatic = host.AutoUnavailableFlag();
            if (!host.VIOCRole() && !host.QueueUnavailable() && !automatic &&
                host.Ask(strGO_QUEUE_UNAVAILABLE_TEXT, SureText(strMSG_GO_UNAVAILABLE)) != kYes)
                return;
            // The flag flips first and membership is its opposite. If it was false it becomes
            // true, member is false, and each queue below is asked to drop the agent; the next run
            // reverses this.
            host.SetQueueUnavailable(!host.QueueUnavailable());
            const bool member = !host.QueueUnavailable();
            // One request goes out per queue. Its result is only logged, so a refused queue does
            // not keep the others from being asked.
            for (const QString& queue : host.QueueReferences()) {
                ActionTrace(kQueueAction, "\"AutoUnavailable:" + GP_YesNoText(automatic) +
                                              "\",\"ICDSetAgentQueueStatus(" + queue + "," +
                                              GP_YesNoText(member) + ")\"");
                int32_t invokeID = 0;
                const int32_t result = host.AgentQueueStatus(queue, member, invokeID);
                ActionTrace(kQueueAction, "\"ICDSetAgentQueueStatus - " + Result(result, invokeID));
            }
        }();
        host.SetQueueUnavailableChecked(host.QueueUnavailable());
    });
}

void GP_SelectServerAction(ISessionActionHost& host, bool publisher, bool checked) {
    GP_CatchLogContinue("TConsoleForm.SelectServerActionExecute", [&] {
        // A checked action stands for the server already in use, so choosing it again does
        // nothing.
        if (!host.SwitchServerAllowed() || checked) return;
        if (publisher && !host.PublisherUsable()) {
            host.Inform(strCANT_SWAP_TO_PRIMARY);
            return;
        }
        // Trimmed before the test, so a name made of blanks counts as not configured.
        const QString target = host.ServerName(publisher).trimmed();
        if (target.isEmpty()) {
            host.Inform(publisher ? strPRIMARY_SERVER_NOT_CONFIGURED : strALTERNATE_SERVER_NOT_CONFIGURED);
            return;
        }
        // Each sentence fills its own %1 before they are joined, so a percent sign in one server
        // name cannot disturb the other.
        const QString question =
            QStringLiteral("You are currently connected to Server \"%1\".").arg(host.LastConnectedServer()) +
            QStringLiteral("\rIf you continue you will be connected to server \"%1\".").arg(target);
        if (host.Ask(strSWAP_CONNECTIONS, SureText(question)) != kYes) return;
        // The order matters, because the test connection is made only when a restricted queue
        // operator is logged in and the target is the publisher. If the publisher answers, the
        // restricted logout is not consulted; for the subscriber it is consulted without a test.
        if (host.RestrictedQueueOperatorLoggedIn() && (!publisher || !host.PublisherAnswers()) &&
            host.RestrictedLogoutStops(rlkServerSwitch))
            return;
        if (G_LoggingOn)
            GP_WriteTraceLog(
                QStringLiteral("\"TConsoleForm.SelectServerActionExecute\",\"Manual swapping of servers\""));
        host.ActivateServer(publisher, host.LoggedIn(), target);
    });
}
