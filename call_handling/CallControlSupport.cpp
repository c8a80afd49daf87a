/*
 * Gives the call-control procedures one way to reach the agent, log a request before and after it
 * is sent, and build the data a call carries into the service queue. The identity lookups answer
 * an empty string when their source is absent, while CC_Agent and CC_LineDevice raise, so a
 * procedure that needs them stops before sending. CC_BatchAddIfSet and CC_BatchHeldNotes only add
 * to the agent's pending device batch; they belong in the fill step of CC_SendLockedBatch, which
 * then sends it.
 */
#include "call_handling/CallControlSupport.h"

#include "call_handling/CallDataBatches.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/Permissions.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/CallsServices.h"
#include "session/calls/CustomCallObject.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueuesList.h"
#include "session/messages/InvokeIDs.h"
#include "session/ui/ConsoleUI.h"

namespace {

// "<result name>","Invoke: <id>" of a sent or refused request.
QString CallControlResultText(int32_t result, int32_t invokeID) {
    // The inner quotes close one log field and open the next; the caller's format supplies the
    // outer pair, giving "<name> - <result>","Invoke: 7".
    return GP_GetReturnCode(result) + "\",\"Invoke: " + QString::number(invokeID);
}

} // namespace

void CC_Trace(const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(text);
}

int32_t CC_SendRequest(const char* procedure, const QString& request, const QString& resultName,
                       const int32_t& slot, const std::function<int32_t()>& send) {
    // Both places are filled in one pass, so a %1 or %2 inside the request text is left as it
    // stands.
    CC_Trace(QString("\"%1\",\"%2\"").arg(procedure, request));
    const int32_t result = send();
    // slot is a reference read only after send has returned, so the line shows the id the send
    // left there; a copy would show the earlier value.
    CC_Trace(QString("\"%1\",\"%2 - %3\"").arg(procedure, resultName, CallControlResultText(result, slot)));
    return result;
}

TICDAgent& CC_Agent() {
    TICDAgent* agent = GP_Service<ICallsHost>().Agent();
    // The request table is checked here too because callers take a reference to one of its slots
    // right after this call.
    if (!agent || !G_InvokeIDs) throw Exception(QStringLiteral("No agent"));
    return *agent;
}

QString CC_ClientReference() {
    TICDAgent* agent = GP_Service<ICallsHost>().Agent();
    return agent ? agent->ClientReference() : QString();
}

QString CC_CommunityReference() {
    TICDAgent* agent = GP_Service<ICallsHost>().Agent();
    return agent && agent->Permissions() ? agent->Permissions()->CommunityRef() : QString();
}

QString CC_ServiceQueueRef() {
    if (!G_ServiceQueueList || G_ServiceQueueList->GetCount() == 0) return {};
    return G_ServiceQueueList->GetItem(0)->Reference;
}

QString CC_LineDevice(const TLocalCall* call, const QString& noLineText) {
    if (!call || !call->Line) throw EInvalidCallLine(noLineText);
    return call->Line->DDID;
}

void CC_ShowError(const QString& text) {
    GP_Service<IFormsUI>().MessageDialog(text, mtError, 0x4 /* [mbOK] */);
}

void CC_BatchAddIfSet(const QString& label, const QString& value) {
    // The test is needed: GP_PrepareBatchDataToCall turns an add with an empty value into a
    // delete, so an unset value would remove the label.
    if (!value.isEmpty()) GP_PrepareBatchDataToCall(label, value, false, true);
}

void CC_BatchHeldNotes(const TLocalCall* call) {
    // Notes of nothing but spaces count as emptied. Without NotesChanged, empty notes add nothing
    // to the batch, so the label is left alone.
    const QString notes = call->Notes.trimmed();
    if (!notes.isEmpty())
        GP_PrepareBatchDataToCall(QStringLiteral("Console_HeldNotes"), notes, false, true);
    else if (call->Marks.NotesChanged)
        GP_PrepareBatchDataToCall(QStringLiteral("Console_HeldNotes"), QString(), false, false);
}

bool CC_SendLockedBatch(TLocalCall* call, const std::function<void()>& fill) {
    call->LockDataPackets(true);
    // The destructor unlocks on a normal return and also when fill raises. The guard is built
    // after the lock, so a lock that raises is not followed by an unlock.
    struct TUnlock {
        TLocalCall* Call;
        ~TUnlock() { Call->UnlockDataPackets(); }
    } unlock{call};
    fill();
    // The send and its wait finish before the guard's destructor runs, so the packets stay locked
    // until the reply has come or the wait has ended.
    return GP_AddBatchDataToCall(call, true);
}

void GP_AssignContactRefToCallObject(TCustomCallObject* call, const QString& contactRef) {
    if (!call) return;
    // The original contact wins once and is then cleared. With original A, a call giving B sets
    // billing to A; a second call giving C finds no original and sets billing to C.
    if (call->BillingOriginalContactRef.isEmpty()) {
        call->BillingContactRef = contactRef;
        return;
    }
    call->BillingContactRef = call->BillingOriginalContactRef;
    call->BillingOriginalContactRef.clear();
}

void CC_DeleteCompletionMark(const char* procedure, const TLocalCall* call, const QString& device) {
    TICDAgent& agent = CC_Agent();
    int32_t& slot = G_InvokeIDs->DeleteDataPacket;
    // The result is dropped, so a refused delete shows only in the log and does not stop the
    // caller's move. The log text says SERVICE_QUEUE_CALL_COMPLETED where the request itself
    // carries the label Console_ServiceQCallCompleted.
    CC_SendRequest(procedure,
                   QString("ICDDeleteDataPacket(%1,PACKET_TYPE_SYSTEM,SERVICE_QUEUE_CALL_COMPLETED,%2)")
                       .arg(call->CallID)
                       .arg(device),
                   QStringLiteral("ICDDeleteDataPacket"), slot, [&] {
                       // Capturing by reference works because the function runs inside
                       // CC_SendRequest, while slot, call and device are still alive.
                       return agent.ICDDeleteDataPacket(slot, call->CallID, PACKET_TYPE_SYSTEM,
                                                        QStringLiteral("Console_ServiceQCallCompleted"),
                                                        device);
                   });
}
