/*
 * Opens the phrase assignment dialog of the Auto Greet action and gives it an adapter through
 * which it amends the operator's skills on the CT server. The entry point gathers the session's
 * phrases and queues and the operator's write permission, then blocks in the dialog until it
 * closes. An amendment that was sent successfully leaves its invoke ID in the session's pending
 * list, and a wait ends when the awaited IDs are gone from that list or the time is up. Amendments
 * therefore have to be sent before their IDs are waited for.
 */
#include "console_window/AutoGreetAction.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "ct_client/AgentQueueRecords.h"
#include "ct_client/ICDAgent.h"
#include "dialogs/AutoGreetForm.h"
#include "platform/Messages.h"
#include "session/calls/QueuesList.h"
#include "session/connection/ServerConnections.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"

namespace {

// The message box's OK button.
constexpr uint16_t kAutoGreetButtonOK = 4;

// The CT server as the dialog sees it: the operator's agent and the session's list of pending amendments.
class TAgentAutoGreetServer final : public IAutoGreetServer {
public:
    bool IsConnectedToPublisher() const override {
        TServerConnections* connections =
            G_LocalEnvironment ? G_LocalEnvironment->ServerConnections.get() : nullptr;
        return connections && connections->IsConnectedToPublisher();
    }
    int32_t AmendAgentSkill(int32_t& invokeId, const QString& queueRef, int32_t skillValue,
                            const QString& phraseID) override {
        // Nothing is sent without an operator agent or the session's pending list; the nonzero -1
        // tells the caller so.
        if (!G_OperatorOBJ || !G_InvokeIDs) return -1;
        const int32_t result = G_OperatorOBJ->ICDAmendAgentSkill(invokeId, G_OperatorOBJ->ClientReference(),
                                                                 queueRef, skillValue, phraseID, phraseID);
        // Only a result of 0 is listed as pending, since an ID without a request behind it would
        // hold up a wait for it until the timeout.
        if (result == 0) G_InvokeIDs->AgentSkillAmendments << QString::number(invokeId);
        return result;
    }
    bool WaitForAnswers(const QList<int32_t>& invokeIds, int32_t timeoutMs) override {
        if (!G_InvokeIDs) return false;
        // Cleared before waiting, so that a refusal left from an earlier round does not fail this
        // one.
        G_InvokeIDs->RequestFailed = false;
        const auto answered = [&] {
            // One listed ID keeps the wait going: with 7 and 8 awaited and only 8 still listed,
            // this gives false. An empty invokeIds counts as answered at once.
            for (int32_t id : invokeIds)
                if (G_InvokeIDs->AgentSkillAmendments.contains(QString::number(id))) return false;
            return true;
        };
        if (!platform::pumpUntil(answered, uint64_t(timeoutMs))) {
            GP_WriteTraceLog(
                QStringLiteral("\"TAutoGreetFormViewModel.ApplyChanges\",\"No answer from the server\""));
            // The IDs given up on leave the shared list, so no entry stays behind for a wait that
            // has ended.
            for (int32_t id : invokeIds)
                G_InvokeIDs->AgentSkillAmendments.removeAll(QString::number(id));
            GP_DisplayMsgBox(strMODIFY_PHRASES_ERROR, kAutoGreetButtonOK, 1, QString());
            return false;
        }
        // A refusal was shown by the failure handling.
        return !G_InvokeIDs->RequestFailed;
    }
    void ShowModifyError() override {
        GP_DisplayMsgBox(strMODIFY_PHRASES_ERROR, kAutoGreetButtonOK, 1, QString());
    }
};

bool OperatorCanAmend() {
    // Both start as false, so without an operator or his permissions the dialog opens without the
    // right to amend.
    bool read = false, write = false;
    try {
        if (G_OperatorOBJ && G_OperatorOBJ->Permissions())
            G_OperatorOBJ->Permissions()->GetCommunityInstancePermissions(
                QStringLiteral("USR"), G_OperatorOBJ->ClientReference(), read, write);
    } catch (const std::exception& error) {
        GP_WriteTraceLog(
            QStringLiteral(
                "\"TAutoGreetAssignmentForm.FormCreate\",\"GetCommunityInstancePermissions\",\"%1\"")
                .arg(QString::fromUtf8(error.what())));
    }
    return write;
}

} // namespace

void GP_AutoGreetActionExecute(QWidget* parent) {
    GP_CatchLogContinue("TConsoleForm.AutoGreetActionExecute", [&] {
        if (!G_LocalEnvironment || !G_LocalEnvironment->IsAutoGreetAvailable()) return;
        std::vector<TAutoGreetPhrase> phrases;
        if (G_LocalEnvironment->MediaPhrases)
            for (const TICDMediaPhrase* phrase : G_LocalEnvironment->MediaPhrases->GetItems())
                if (phrase) phrases.push_back({phrase->PhraseRef, phrase->Field2});
        std::vector<TCustomQueue*> queues;
        if (G_QueuesList)
            for (TQueueObject* queue : G_QueuesList->GetItems())
                if (queue) queues.push_back(queue);
        TAgentAutoGreetServer server;
        // The form receives the addresses of server, phrases and queues, so these must be declared
        // before it and outlive exec().
        TAutoGreetAssignmentForm form(true, &server, &phrases, &queues, OperatorCanAmend(), parent);
        form.exec();
    });
}
