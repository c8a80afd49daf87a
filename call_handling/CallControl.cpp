/*
 * Sends the operator's call requests to the ICD agent: answering, clearing, holding, swapping and
 * recording calls, and moving them into and out of the service queue. A function checks the call's
 * state, sets marks on the call, and sends through CC_SendRequest with a slot for the invoke id.
 * The slots in G_InvokeIDs are shared, and several functions refuse to run while a slot they test
 * is non-zero. Marks and call ids are set before the request goes out, and those that would block
 * another attempt are put back when it fails.
 */
#include "call_handling/CallControl.h"

#include "call_handling/CallControlSupport.h"
#include "call_handling/CallControlWindow.h"
#include "call_handling/CallDataBatches.h"
#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/ParkDevices.h"
#include "session/calls/QueueCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "session/threads/AppTimer.h"
#include "session/ui/ConsoleUI.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelXMLConfig.h"

namespace {

// Queued calls the ACD puts through itself: the operator cannot accept them.
constexpr int32_t kForcedDeliveryCall = 11;

QString CallIdText(int32_t callID) {
    return QString::number(callID);
}

// Starts the timer that resets the answer slots; until those are zero again, the functions that
// answer queued calls turn further answers away. Without a timer object nothing happens.
void AnswerResetTimerOn() {
    if (G_AppTimer) G_AppTimer->SetAnswerResetTimerState(true);
}

// When there are no list counts to ask, the operator is taken to have no active call.
bool HasActiveCall() {
    const ICallListCounts* lists = GP_Service<ICallsHost>().CallLists();
    return lists && lists->ActiveCallCount() > 0;
}

// A dial request is out: a queued call must not be put through on top of it.
bool RefusedWhileMakingCall(const char* procedure) {
    // Zero means that no dial request is pending. A result of true tells the caller to stop; the
    // refusal has then been traced under the caller's name.
    if (G_InvokeIDs->MakeCall == 0) return false;
    CC_Trace(QString("\"%1\",\"Already making a call\",\"Queue call will not be answered!\",\"Invoke:%2\"")
                 .arg(procedure)
                 .arg(G_InvokeIDs->MakeCall));
    return true;
}

// Works like the check for a pending dial request: true means stop, and the reason is already in
// the trace.
bool RefusedWithActiveCall(const char* procedure) {
    if (!HasActiveCall()) return false;
    CC_Trace(QString("\"%1\",\"Already have an active call\",\"Queue call will not be answered!\"")
                 .arg(procedure));
    return true;
}

// The request that takes a queued call to the operator's phone, its invoke id stored in the slot given
// (the answer slots are atomic: the application timer resets them); the result code.
int32_t AcceptQueueCall(TICDAgent& agent, const char* procedure, const QString& queueRef, int32_t callID,
                        const std::function<void(int32_t)>& storeInvokeID) {
    // The send works on a plain integer, so the id passes through this local and reaches the
    // caller's slot only after the send has returned.
    int32_t invokeID = 0;
    const int32_t result =
        CC_SendRequest(procedure, QString("ICDAcceptQueueCall(%1,%2)").arg(queueRef).arg(callID),
                       QStringLiteral("ICDAcceptQueueCall"), invokeID,
                       [&] { return agent.ICDAcceptQueueCall(invokeID, queueRef, callID); });
    // Stored whatever the result is, so a caller that sees a failure must not assume that its slot
    // is still zero.
    storeInvokeID(invokeID);
    return result;
}

// The queue the call waits in is not open (out of service, out of hours, emergency).
bool QueueClosed(const TCustomQueueCall* call) {
    // A queue that is not found, or a missing queue list, counts as open.
    const TQueueObject* queue = G_QueuesList ? G_QueuesList->FindQueue(call->DestinationUnique) : nullptr;
    return queue && (queue->Mode == 0 || queue->Mode == 2 || queue->Mode == 3);
}

// The device call-control requests that free a call the server could not act on.
void DeallocateAfterFailure(const char* procedure, const QString& device, const TLocalCall* call) {
    // Runs only when the configuration asks for it and the call id is above zero. The result of
    // the request is ignored, as this is follow-up to a failure already being handled.
    if (!Qelcfg || !Qelcfg->ClearRetrieveCallFailures || call->CallID <= 0) return;
    TICDAgent& agent = CC_Agent();
    int32_t& slot = G_InvokeIDs->DeviceDeallocateCall;
    CC_SendRequest(procedure, QString("ICDDeviceDeallocateCall(%1,%2)").arg(device).arg(call->CallID),
                   QStringLiteral("ICDDeviceDeallocateCall"), slot,
                   [&] { return agent.ICDDeviceDeallocateCall(slot, device, call->CallID); });
}

// A request to the operator's phone about the call, which is remembered as the last one.
int32_t PhoneRequest(const char* procedure, const QString& request, const QString& resultName, int32_t& slot,
                     const TLocalCall* call, const std::function<int32_t()>& send) {
    // Recorded before the send, so LocalCallID names this call even when the request fails. The
    // send function must fill the same slot that is passed here, as the callers' lambdas do.
    G_InvokeIDs->LocalCallID = call->CallID;
    return CC_SendRequest(procedure, request, resultName, slot, send);
}

// The details of whom a held or parked call is for, each when it is set.
void BatchCallForDetails(const TLocalCall* call) {
    // Meant to be called from inside the function given to CC_SendLockedBatch, as the hold and the
    // park do, so that these values go out together with the rest of the call's data.
    CC_BatchAddIfSet(QStringLiteral("Console_CallForExt"), call->CallForExt);
    CC_BatchAddIfSet(QStringLiteral("Console_CallForName"), call->CallForName);
    CC_BatchAddIfSet(QStringLiteral("Console_CallForTechNo"), call->CallForTechNo);
    CC_BatchAddIfSet(QStringLiteral("Console_CallForNoUR"), call->CallForNoUR);
    CC_BatchAddIfSet(QStringLiteral("Console_CallForRID"), call->CallForTag());
    CC_BatchAddIfSet(QStringLiteral("Console_CallForDDID"), call->CallForDDID);
    CC_BatchAddIfSet(QStringLiteral("Console_CallForRRG"), call->CallForRRG);
}

// A hold or park move that was not sent: the operator is told, and the call may be moved again.
void ReportMoveNotSent(TLocalCall* call, const QString& text) {
    CC_ShowError(text);
    call->Marks.MinimiseAfter = false;
    // Hold, park and recording test this mark before they act, so a mark left set would shut the
    // call out of all three.
    call->Marks.CompletionRequested = false;
}

// Serves the trace only; a mode without a name here appears as its number.
QString RecordModeName(int32_t mode) {
    switch (mode) {
    case armAll:
        return QStringLiteral("armAll");
    case armInternal:
        return QStringLiteral("armInternal");
    case armExternal:
        return QStringLiteral("armExternal");
    default:
        return QString::number(mode);
    }
}

} // namespace

// ---- Queued calls -----------------------------------------------------------------------------------

void CC_AnswerQueuedCall(TCustomQueueCall* call) {
    // Takes the call the operator picked to the phone. It is refused, in this order, when an
    // answer is already pending, when the ACD delivers the call itself, when a dial request is out
    // and when there is an active call. Those refusals leave the answer slots as they were.
    GP_CatchLogContinue("CallControl.CC_AnswerQueuedCall", [&] {
        CC_Trace(QStringLiteral("\"CC_AnswerQueuedCall\""));
        if (!call) return;
        TICDAgent& agent = CC_Agent();
        TInvokeIDs& ids = *G_InvokeIDs;
        // Both slots are tested, because a pending CC_AnswerNextCall would bring another call to
        // the same phone.
        if (ids.AnswerNextQCall != 0 || ids.AnswerQCall != 0) {
            CC_Trace(
                QString("\"CC_AnswerQueuedCall\",\"Already answering queued call\",\"AnswerNextQCall:%1\","
                        "\"AnswerQCall:%2\"")
                    .arg(ids.AnswerNextQCall.load())
                    .arg(ids.AnswerQCall.load()));
            return;
        }
        if (call->QueueLocation == kForcedDeliveryCall) {
            CC_Trace("\"CC_AnswerQueuedCall\",\"ACD type calls cannot be answered\",\"CallID:" +
                     CallIdText(call->CallID));
            return;
        }
        if (RefusedWhileMakingCall("CC_AnswerQueuedCall") || RefusedWithActiveCall("CC_AnswerQueuedCall"))
            return;
        // Set before the request goes out and put back to -1 if it fails, so the id does not keep
        // naming a call that is not coming.
        ids.AnswerQCallID = call->CallID;
        const int32_t result = AcceptQueueCall(agent, "CC_AnswerQueuedCall", call->DestinationUnique,
                                               call->CallID, [&](int32_t id) { ids.AnswerQCall = id; });
        if (result != ICDRC_SUCCESS) {
            ids.AnswerQCallID = -1;
            CC_ShowError(strMSG_ANS_CALL_FAILURE_A);
        }
        // Started after a failure too: the slot holds whatever id the send left behind, and the
        // next answer needs it to be zero.
        AnswerResetTimerOn();
    });
}

// Searches the combined list of all queues from the front for a call that can be answered, then
// asks for it to be put through. The search and the checks after it depend on their order: the
// retry count may be reset during the search, and the test for an active call comes last. The
// autoAnswer flag matters only for a chosen call whose queue is closed.
void CC_AnswerNextCall(bool autoAnswer) {
    GP_CatchLogContinue("CallControl.CC_AnswerNextCall", [&] {
        if (!G_QueuesList || G_QueuesList->AllQueues->QueueCalls.Count() == 0) return;
        CC_Trace(QStringLiteral("\"CC_AnswerNextCall\""));
        TICDAgent& agent = CC_Agent();
        TInvokeIDs& ids = *G_InvokeIDs;
        if (RefusedWhileMakingCall("CC_AnswerNextCall")) return;
        if (ids.AnswerNextQCall != 0 || ids.AnswerQCall != 0) {
            CC_Trace(QString("\"CC_AnswerNextCall\",\"Already answering call\"\"AnswerNextQCall:%1\","
                             "\"AnswerQCall:%2\"")
                         .arg(ids.AnswerNextQCall.load())
                         .arg(ids.AnswerQCall.load()));
            return;
        }
        // Zero, or no configuration, switches the retry limit off. With a limit of 3, a call with
        // 3 failed answers can still be chosen, while one with 4 is passed over.
        const int32_t maxRetries = Qelcfg ? Qelcfg->AnswerNextFailureMaxRetries : 0;
        const TQCallPriorityList& calls = G_QueuesList->AllQueues->QueueCalls;
        TCustomQueueCall* chosen = nullptr;
        int32_t chosenIndex = -1;
        for (int32_t i = 0; i < calls.Count() && !chosen; ++i) {
            TCustomQueueCall* call = calls.Items(i);
            // Forced deliveries are skipped rather than ending the search, so one at the head of
            // the list does not block the calls behind it.
            if (call->QueueLocation == kForcedDeliveryCall) {
                CC_Trace("\"CC_AnswerNextCall\",\"ACD type calls cannot be answered\",\"CallID:" +
                         CallIdText(call->CallID));
                continue;
            }
            // An earlier run has already asked for this call; passing over it lets the search
            // reach the next one.
            if (call->Answering) continue;
            if (maxRetries <= 0 || call->FailedAnswers <= maxRetries) {
                chosen = call;
                chosenIndex = i;
                break;
            }
            CC_Trace(QString("\"CC_AnswerNextCall\",\"ItemNo:%1\",\"CallID:%2\",\"Maximum answer retries "
                             "exceeded\",\"Retries:%3\",\"Maximum:%4\"")
                         .arg(i)
                         .arg(call->CallID)
                         .arg(call->FailedAnswers)
                         .arg(maxRetries));
            // Reached only for a call over the limit. With a busy operator its count goes back to
            // zero and the search ends without a choice; with a free operator the count stays and
            // the search moves on.
            if (HasActiveCall()) {
                // The operator is busy: the call may be tried again once the operator is free.
                CC_Trace(QStringLiteral("\"CC_AnswerNextCall\",\"A Call has already been answered.\","
                                        "\"Resetting Failed Answer Attempts\""));
                call->FailedAnswers = 0;
                break;
            }
        }
        if (!chosen) {
            CC_Trace(QStringLiteral("\"CC_AnswerNextCall\",\"No more calls left to answer.\""));
            return;
        }
        // Only the chosen call is tested. If its queue is closed the automatic answer ends here
        // and does not look for a later call in an open queue. An answer with autoAnswer false is
        // not held back by this.
        if (autoAnswer && QueueClosed(chosen)) {
            CC_Trace(
                QStringLiteral("\"CC_AnswerNextCall\",\"Trying to autoanswer out of hours queued call.\""));
            return;
        }
        // Comes after the search on purpose: the search resets the failed answers of a call over
        // the limit while the operator is busy, and returning earlier would skip that.
        if (RefusedWithActiveCall("CC_AnswerNextCall")) return;
        // Set before the request so that another search passes over this call; it is taken back
        // below if the request fails.
        chosen->Answering = true;
        // Only traced, not refused. An index of 2, for example, means that the first two calls
        // were passed over by the search.
        if (chosenIndex != 0)
            CC_Trace(
                QString("\"CC_AnswerNextCall\",\"Wrong call being answered\",\"CallNo:%1").arg(chosenIndex));
        ids.AnswerNextQCallID = chosen->CallID;
        ids.AnswerNextQCall = 0;
        const int32_t result = AcceptQueueCall(agent, "CC_AnswerNextCall", chosen->DestinationUnique,
                                               chosen->CallID, [&](int32_t id) { ids.AnswerNextQCall = id; });
        // The mark is dropped so that a later search can choose the call again. The main window
        // gets a posted message instead of a direct call, so its handling starts after this
        // function has returned and does not nest inside it.
        if (result != ICDRC_SUCCESS) {
            ids.AnswerNextQCallID = -1;
            chosen->Answering = false;
            GP_Service<IFormsUI>().PostToMainWindow(TMainWindowMessage::AnswerNextCall, 0, 0);
        }
        AnswerResetTimerOn();
    });
}

// ---- Calls on the operator's phone ------------------------------------------------------------------

void CC_AnswerCall(TLocalCall* call) {
    // Chooses the request by what the call is: a data instance is accepted through its agent call
    // state, an alerting call is answered and a held one is retrieved, while a call in another
    // state is only traced. The three requests have separate slots, so a pending answer does not
    // stop a retrieve.
    GP_CatchLogContinue("CC_AnswerCall", [&] {
        if (!call) {
            CC_Trace(QStringLiteral("\"CC_AnswerCall\",\"No call\""));
            return;
        }
        TICDAgent& agent = CC_Agent();
        TInvokeIDs& ids = *G_InvokeIDs;
        // Handled before the line is looked up, because this request needs only the call id and no
        // device.
        if (call->Instance == ICDAC_INSTANCE_DATA) {
            if (ids.AssignAgentCallState != 0) {
                CC_Trace(QString("\"CC_AnswerCall\",\"Already assigning call state:%1")
                             .arg(ids.AssignAgentCallState));
                return;
            }
            CC_SendRequest(
                "CC_AnswerCall",
                QString("G_OperatorOBJ.ICDAssignAgentCallState(%1,ICDNCS_ACCEPTCALL,0)").arg(call->CallID),
                QStringLiteral("G_OperatorOBJ.ICDAssignAgentCallState"), ids.AssignAgentCallState, [&] {
                    return agent.ICDAssignAgentCallState(ids.AssignAgentCallState, call->CallID,
                                                         ICDNCS_ACCEPTCALL, 0);
                });
            return;
        }
        const QString device = CC_LineDevice(call, QStringLiteral("Call has no line"));
        if (call->Status() == ICDAC_STATUS_ALERTING) {
            // The slot is tested for whichever call was asked for, so a second ringing call cannot
            // be answered while the first answer is pending.
            if (ids.AnswerCall != 0) {
                CC_Trace(QString("\"CC_AnswerCall\",\"Already answering call:%1").arg(ids.AnswerCall));
                return;
            }
            PhoneRequest("CC_AnswerCall",
                         QString("G_OperatorOBJ.AnswerCall(%1,%2)").arg(device).arg(call->CallID),
                         QStringLiteral("G_OperatorOBJ.AnswerCall"), ids.AnswerCall, call,
                         [&] { return agent.AnswerCall(ids.AnswerCall, device, call->CallID, -1); });
        } else if (call->Status() == ICDAC_STATUS_HELD) {
            if (ids.RetrieveCall != 0) {
                CC_Trace(QString("\"CC_AnswerCall\",\"Already retrieving call:%1").arg(ids.RetrieveCall));
                return;
            }
            const int32_t result = PhoneRequest(
                "CC_AnswerCall", QString("G_Operator.RetrieveCall(%1,%2)").arg(device).arg(call->CallID),
                QStringLiteral("G_OperatorOBJ.RetrieveCall"), ids.RetrieveCall, call,
                [&] { return agent.RetrieveCall(ids.RetrieveCall, device, call->CallID, -1); });
            // A retrieve that fails may be followed by a request to free the call on the device,
            // if the configuration allows it. A failed answer in the branch above has no such
            // step.
            if (result != ICDRC_SUCCESS) DeallocateAfterFailure("CC_AnswerCall", device, call);
        } else {
            CC_Trace(QString("\"CC_AnswerCall\",\"CallID:%1\",\"Call in wrong state to answer:%2\"")
                         .arg(call->CallID)
                         .arg(call->Status()));
        }
    });
}

// Ends a call that is not held. A data instance is completed through a message to the window,
// other calls through a clear request to the phone. The dialling box is emptied first, which
// happens for a held call as well even though nothing else is done to it.
void CC_ClearLocalCall(TLocalCall* call) {
    GP_CatchLogContinue("CC_ClearLocalCall", [&] {
        const QString device = CC_LineDevice(call, QStringLiteral("No line found"));
        GP_Service<ICallsUI>().ClearDialingBox();
        // A held call is cleared by taking it back first, never from here.
        if (call->Status() == ICDAC_STATUS_HELD) return;
        // Set only after the check for a held call, so a held call keeps the mark it had.
        call->Marks.MinimiseAfter = true;
        if (call->Instance == ICDAC_INSTANCE_DATA) {
            CC_Trace(
                QString("\"CC_ClearLocalCall\",\"WM_ASSIGNCALLSTATE\",\"ICDNCS_COMPLETECALL\",\"IPCID:%1\"")
                    .arg(call->CallID));
            // The message carries the call's id and the new state, not a pointer, so it does not
            // depend on the call object still existing when it is handled.
            GP_Service<ICallControlWindow>().PostCallMessage(std::make_unique<TCallWindowEvent>(
                TCallWindowMessage::AssignCallState, TCallKey{call->CallID, ICDNCS_COMPLETECALL}));
            return;
        }
        TICDAgent& agent = CC_Agent();
        TInvokeIDs& ids = *G_InvokeIDs;
        // The mark goes on the other call of the pair, and before the request, so it is already
        // there when the clearing is reported.
        if (call->LinkedCall()) call->LinkedCall()->Marks.ClearRequested = true;
        const int32_t result = PhoneRequest(
            "CC_ClearLocalCall", QString("G_OperatorOBJ.ClearCall(%1,%2)").arg(device).arg(call->CallID),
            QStringLiteral("G_OperatorOBJ.ClearCall"), ids.ClearCall, call,
            [&] { return agent.ClearCall(ids.ClearCall, device, call->CallID, -1); });
        if (result == ICDRC_SUCCESS) return;
        // Reached only when the request failed. The call is then taken off the screen directly,
        // whereas after a success this function leaves the screen alone.
        GP_Service<ICallControlWindow>().RemoveCallFromScreen(call);
        DeallocateAfterFailure("CC_ClearLocalCall", device, call);
    });
}

// Holds a connected call on the operator's own phone, in contrast to CC_HoldCall, which moves the
// call to the service queue. One hold request may be pending at a time, for whichever call it was
// made.
void CC_LocalHoldCall(TLocalCall* call, bool localHold) {
    GP_CatchLogContinue("CC_LocalHoldCall", [&] {
        TICDAgent& agent = CC_Agent();
        TInvokeIDs& ids = *G_InvokeIDs;
        if (ids.HoldCall != 0) {
            CC_Trace(QString("\"CC_LocalHoldCall\",\"Already holding call:%1").arg(ids.HoldCall));
            return;
        }
        if (!call) {
            CC_Trace(QStringLiteral("\"CC_LocalHoldCall\",\"No call\""));
            return;
        }
        if (call->Status() != ICDAC_STATUS_CONNECTED) {
            CC_Trace(QString("\"CC_LocalHoldCall\",\"Call in wrong state:%1").arg(call->Status()));
            return;
        }
        const QString device = CC_LineDevice(call, QStringLiteral("Call has no line"));
        // Stored before the request, so the flag is in place when the hold is reported. The
        // refusals above leave it unchanged.
        call->LocalHold = localHold;
        PhoneRequest("CC_LocalHoldCall",
                     QString("G_OperatorObj.HoldCall(%1,%2)").arg(device).arg(call->CallID),
                     QStringLiteral("G_OperatorObj.HoldCall "), ids.HoldCall, call,
                     [&] { return agent.HoldCall(ids.HoldCall, device, call->CallID, -1); });
    });
}

// Swaps a held and a connected call that are linked. The caller may pass either one, since the
// states decide which is which: with A held and B connected, A is sent as the held call whether it
// was passed in or found through the link. A missing call or link is raised as an exception, which
// the wrapper catches and logs; an unsuitable pair of states is only traced.
void CC_ToggleLocalCall(TLocalCall* call) {
    GP_CatchLogContinue("CC_ToggleLocalCall", [&] {
        if (!call) throw Exception(QStringLiteral("No call found"));
        const QString device = CC_LineDevice(call, QStringLiteral("Call has no line"));
        TCustomCallObject* linked = call->LinkedCall();
        if (!linked) throw Exception(QStringLiteral("No linked call"));
        TCustomCallObject* held = nullptr;
        TCustomCallObject* connected = nullptr;
        if (call->Status() == ICDAC_STATUS_HELD && linked->Status() == ICDAC_STATUS_CONNECTED) {
            held = call;
            connected = linked;
        } else if (call->Status() == ICDAC_STATUS_CONNECTED && linked->Status() == ICDAC_STATUS_HELD) {
            held = linked;
            connected = call;
        } else {
            CC_Trace(QStringLiteral("\"CC_ToggleLocalCall\",\"Calls in wrong state\""));
            return;
        }
        // The alternate request goes to the device the connected call is on.
        auto* connectedLocal = dynamic_cast<TLocalCall*>(connected);
        // The link gives the base type, so the line can be looked up only when the connected call
        // is a TLocalCall. Otherwise the device of the call passed in is used.
        const QString connectedDevice =
            connectedLocal ? CC_LineDevice(connectedLocal, QStringLiteral("Call has no line")) : device;
        TICDAgent& agent = CC_Agent();
        TInvokeIDs& ids = *G_InvokeIDs;
        CC_SendRequest("CC_ToggleLocalCall",
                       QString("G_OperatorOBJ.AlternateCall(%1,%2,%3)")
                           .arg(connectedDevice)
                           .arg(held->CallID)
                           .arg(connected->CallID),
                       QStringLiteral("G_OperatorOBJ.AlternateCall"), ids.AlternateCall, [&] {
                           return agent.AlternateCall(ids.AlternateCall, connectedDevice, held->CallID,
                                                      connected->CallID, -1);
                       });
    });
}

// Starts recording a call that is connected on the phone. An automatic request must also match the
// operator's preference for the call's origin, while a request with automatic false skips that
// test.
void CC_RecordCall(TLocalCall* call, bool automatic) {
    GP_CatchLogContinue("CC_RecordCall", [&] {
        if (!call) {
            CC_Trace(QStringLiteral("\"CallControl.CC_RecordCall\",\"No call object\""));
            return;
        }
        // Used for the trace only. Without preferences it reads as armAll, yet an automatic
        // request is still refused by the next test.
        const int32_t mode =
            G_DBUserPreferences ? int32_t(G_DBUserPreferences->CallRecording) : int32_t(armAll);
        // With automatic false this is false whatever the preferences say. With automatic true it
        // is false only when preferences exist and CheckAutoRecordMode accepts the origin.
        const bool notCovered =
            automatic && !(G_DBUserPreferences && G_DBUserPreferences->CheckAutoRecordMode(call->Origin));
        if (call->Instance == ICDAC_INSTANCE_DATA || call->Status() != ICDAC_STATUS_CONNECTED || notCovered) {
            CC_Trace(QString("\"CallControl.CC_RecordCall\",\"Call In Wrong State\",\"Call_Instance:%1\","
                             "\"Call_Status:%2\",\"%3\"")
                         .arg(call->Instance)
                         .arg(call->Status())
                         .arg(RecordModeName(mode)));
            return;
        }
        if (call->Recording) {
            CC_Trace(QStringLiteral("\"CallControl.CC_RecordCall\",\"Already Recording Call\""));
            return;
        }
        // A hold or park is under way and the call is about to leave the phone, so no recording is
        // started on it.
        if (call->Marks.CompletionRequested) {
            CC_Trace(QStringLiteral("\"CallControl.CC_RecordCall\",\"Moving Call\""));
            return;
        }
        const QString device = CC_LineDevice(call, QStringLiteral("Call has no line"));
        TICDAgent& agent = CC_Agent();
        TInvokeIDs& ids = *G_InvokeIDs;
        // Remembers which call the pending recording request belongs to; set before the send, so
        // it is there when the outcome arrives.
        ids.RecordCallID = call->CallID;
        CC_SendRequest("CallControl.CC_RecordCall",
                       QString("RecordCall(%1,%2,0)").arg(device).arg(call->CallID),
                       QStringLiteral("RecordCall"), ids.RecordCall,
                       [&] { return agent.RecordCall(ids.RecordCall, device, call->CallID, 0); });
    });
}

// ---- Hold and park in the service queue -------------------------------------------------------------

void CC_HoldCall(TLocalCall* call, TCustomContactRepository* contact) {
    // Moves a call to the service queue as held: it marks the call, checks for a presence warning,
    // attaches the data and then requests the move. CompletionRequested acts as the lock for this
    // sequence, and the early returns that follow its setting, as well as a failed request,
    // release it.
    GP_CatchLogContinue("CC_HoldCall", [&] {
        if (!call) return;
        if (call->Marks.CompletionRequested) {
            CC_Trace(QStringLiteral("\"CC_HoldCall\",\"Already Moving Call\""));
            return;
        }
        // Looked up before the mark is set, so an exception here would leave the call free to be
        // moved later.
        const QString device = CC_LineDevice(call, QStringLiteral("No line asociated with call"));
        TICDAgent& agent = CC_Agent();
        TInvokeIDs& ids = *G_InvokeIDs;
        // Set ahead of the window work below, so a second hold or park of the same call that
        // arrives meanwhile is refused.
        call->Marks.CompletionRequested = true;
        ICallControlWindow& window = GP_Service<ICallControlWindow>();
        window.CloseCrosstabForm();
        // Asked even without a contact, in which case both arguments are null. A result of true
        // stops the hold before data or a move request has gone out.
        if (window.DisplayPresenceWarning(contact ? call : nullptr, contact)) {
            CC_Trace(QStringLiteral("\"CC_HoldCall\",\"Presence Warning\""));
            call->Marks.CompletionRequested = false;
            return;
        }
        const QString serviceQueue = CC_ServiceQueueRef();
        if (serviceQueue.isEmpty()) {
            // Nothing goes out: the call stays as it is and may be held again.
            call->Marks.CompletionRequested = false;
            CC_ShowError(strMSG_HELD_CALL_FAILURE);
            return;
        }
        CC_Trace(QStringLiteral("\"CC_HoldCall\",\"Add data to call\""));
        // Goes out ahead of the move request, so the reason, the notes and the details of whom the
        // call is for are sent before the call changes queue.
        CC_SendLockedBatch(call, [&] {
            CC_BatchAddIfSet(QStringLiteral("Console_DataAddedBy"), CC_ClientReference());
            CC_BatchAddIfSet(QStringLiteral("Console_CommunityRef"), CC_CommunityReference());
            BatchCallForDetails(call);
            CC_BatchHeldNotes(call);
            CC_BatchAddIfSet(QStringLiteral("Console_CallReason"), QStringLiteral("Held"));
        });

        // The park writes the same two fields, so they describe the latest move requested, whether
        // it was a hold or a park.
        ids.MoveCallObject = call;
        ids.MoveCallReason = QStringLiteral("Held");
        call->Marks.MinimiseAfter = true;
        const int32_t result = CC_SendRequest(
            "CC_HoldCall", QString("RequestMoveCall(%1,%2,,%3)").arg(call->CallID).arg(serviceQueue, device),
            QStringLiteral("ICDRequestMoveCall"), ids.MoveCall, [&] {
                return agent.ICDRequestMoveCall(ids.MoveCall, call->CallID, serviceQueue, QString(), device);
            });
        if (result != ICDRC_SUCCESS) ReportMoveNotSent(call, strUNABLE_TO_PLACE_CALL_ON_HOLD);
        // Cleared whether or not the request succeeded; the early returns above leave the
        // operator's typed number in place.
        GP_Service<ICallsUI>().ClearDialingBox();
    });
}

// Parks a call through the service queue, on the park device selected in the window if that is
// free and otherwise without naming a device. It follows the order of CC_HoldCall: lock mark,
// presence warning, data, request. Both forms of CC_ParkCall end here, and reEstablish tells them
// apart: true keeps the ParkForHdrRef already on the call, false rewrites it. Nothing happens
// unless the preferences have the park devices in view.
void CC_PerformParkCall(TLocalCall* call, TCustomContactRepository* contact, const QString& contactRef,
                        bool personalPark, bool reEstablish) {
    GP_CatchLogContinue("CC_PerformParkCall", [&] {
        if (!call || !G_DBUserPreferences || !G_DBUserPreferences->GetViewParkDevices()) return;
        if (call->Marks.CompletionRequested) {
            CC_Trace(QStringLiteral("\"CC_PerformParkCall\",\"Can't park, call already been moved\""));
            return;
        }
        // Checked before the mark is set, so this exit has nothing to undo, unlike the same check
        // in CC_HoldCall.
        const QString serviceQueue = CC_ServiceQueueRef();
        if (serviceQueue.isEmpty()) {
            CC_ShowError(strMSG_PARK_CALL_FAILURE);
            return;
        }
        const QString device = CC_LineDevice(call, QStringLiteral("No line associated with call"));
        TICDAgent& agent = CC_Agent();
        TInvokeIDs& ids = *G_InvokeIDs;
        CC_Trace(QString("\"CC_PerformParkCall\",\"ReEstablish:%1\",\"PersonalPark:%2\"")
                     .arg(GP_GetStringValue(reEstablish), GP_GetStringValue(personalPark)));
        call->Marks.CompletionRequested = true;
        // Cleared first, so that a fresh park that is not personal does not inherit the reference
        // of an earlier personal one. For a re-established park the old reference is left alone.
        if (!reEstablish) {
            call->ParkForHdrRef.clear();
            if (personalPark) call->ParkForHdrRef = contactRef;
        }
        GP_AssignContactRefToCallObject(call, contactRef);
        ICallControlWindow& window = GP_Service<ICallControlWindow>();
        window.CloseCrosstabForm();
        // Without a contact the warning is skipped altogether, which is how a re-established park
        // passes through here.
        if (contact && window.DisplayPresenceWarning(call, contact)) {
            CC_Trace(QStringLiteral("\"CC_PerformParkCall\",\"Presence Warning\""));
            // Only the lock is released; the references assigned to the call above stay on it.
            call->Marks.CompletionRequested = false;
            return;
        }
        // Placed after the last early return, so a park stopped by the presence warning does not
        // touch the completion mark.
        CC_DeleteCompletionMark("CC_PerformParkCall", call, device);

        CC_Trace(QStringLiteral("\"CC_PerformParkCall\",\"Add data to call\""));
        CC_SendLockedBatch(call, [&] {
            CC_BatchAddIfSet(QStringLiteral("Console_DataAddedBy"), CC_ClientReference());
            CC_BatchAddIfSet(QStringLiteral("Console_CommunityRef"), CC_CommunityReference());
            CC_BatchAddIfSet(QStringLiteral("ECO_ContactID"), call->BillingContactRef);
            BatchCallForDetails(call);
            // The flag is tested as well as the value, because a re-established park that is not
            // personal may still carry a reference from before, and that must not be sent.
            if (personalPark) CC_BatchAddIfSet(QStringLiteral("Console_ParkForHdrRef"), call->ParkForHdrRef);
            CC_BatchAddIfSet(QStringLiteral("PARKED_BY"), agent.LoginName());
            CC_BatchHeldNotes(call);
            CC_BatchAddIfSet(QStringLiteral("Console_CallReason"), QStringLiteral("Parked"));
        });

        ids.MoveCallReason = QStringLiteral("Parked");
        ids.MoveCallObject = call;

        // The DDID and the resource reference stay empty unless a free device is selected. The
        // park request is sent in either case, with the empty values when there is no such device.
        QString parkDDID, resourceRef, rowText;
        if (TParkDevice* selected = window.SelectedParkDevice(rowText)) {
            CC_Trace("\"CC_PerformParkCall\",\"ParkedDevicesList item selected: " + rowText);
            // A selected device that is not free is treated like no selection: the trace says so
            // and the park goes ahead without it.
            if (selected->IsState(pdsFree)) {
                resourceRef = selected->UniqueRef;
                parkDDID = selected->DDID;
                CC_Trace("\"CC_PerformParkCall\",\"Selected Park device ResourceRef/ParkDDID: " +
                         resourceRef + "/" + parkDDID);
                // A missing DDID is only traced, and the request still carries the device's
                // resource reference.
                if (parkDDID.isEmpty())
                    CC_Trace(QStringLiteral(
                        "\"CC_PerformParkCall\",\"ATTENTION - Selected Park device has no DDID:\""));
            } else {
                CC_Trace(QStringLiteral(
                    "\"CC_PerformParkCall\",\"Selected parked device is not free, unable to get "
                    "ParkDDID or RGref \""));
            }
        } else {
            CC_Trace(QStringLiteral("\"CC_PerformParkCall\",\"ParkedDevicesList item not selected\""));
        }

        call->Marks.MinimiseAfter = true;
        const int32_t result =
            CC_SendRequest("CC_PerformParkCall",
                           QString("G_OperatorOBJ.RequestParkCall(%1,%2,%3,%4,%5)")
                               .arg(call->CallID)
                               .arg(parkDDID, serviceQueue, resourceRef, device),
                           QStringLiteral("G_OperatorOBJ.RequestParkCall"), ids.ParkCall, [&] {
                               return agent.RequestParkCall(ids.ParkCall, call->CallID, parkDDID,
                                                            serviceQueue, resourceRef, device);
                           });
        // Both marks are released, so the call can be parked again. The data sent in the batch
        // above is not withdrawn here.
        if (result != ICDRC_SUCCESS) ReportMoveNotSent(call, strUNABLE_TO_PLACE_CALL_ON_PARK);
        GP_Service<ICallsUI>().ClearDialingBox();
    });
}

// Starts a fresh park: ParkForHdrRef becomes the contact reference for a personal park and is
// emptied for any other.
void CC_ParkCall(TLocalCall* call, TCustomContactRepository* contact, const QString& contactRef,
                 bool personalPark) {
    GP_CatchLogContinue("CC_ParkCall",
                        [&] { CC_PerformParkCall(call, contact, contactRef, personalPark, false); });
}

// Parks a call again from what it already carries: its original billing contact is the reference,
// no contact is passed, and ParkForHdrRef is kept. The automatic hold uses this form. The call is
// tested here because its reference is read before it is handed on.
void CC_ParkCall(TLocalCall* call, bool personalPark) {
    GP_CatchLogContinue("CC_ParkCall", [&] {
        if (call) CC_PerformParkCall(call, nullptr, call->BillingOriginalContactRef, personalPark, true);
    });
}

// Fetches a call back from the service queue to the operator's phone. A camp-on the operator has
// on display gets a completion request of the hold type and the function ends there; otherwise the
// call is accepted from the queue in the way a waiting call is. The call object may be null, and
// then the id alone is used.
void CC_RetrieveServiceQueueCall(int32_t callID, TServiceQCall* call, const QString& revertStatus) {
    GP_CatchLogContinue("CC_RetrieveServiceQueueCall", [&] {
        TICDAgent& agent = CC_Agent();
        TInvokeIDs& ids = *G_InvokeIDs;
        if (ids.RetrieveServiceQueueCall != 0) {
            CC_Trace(QString("\"CC_RetrieveServiceQueueCall\",\"Already retrieving a call:%1")
                         .arg(ids.RetrieveServiceQueueCall));
            return;
        }
        const QString serviceQueue = CC_ServiceQueueRef();
        if (serviceQueue.isEmpty()) {
            CC_Trace(QStringLiteral("\"CC_RetrieveServiceQueueCall\",\"No service queues.\""));
            return;
        }
        TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
        // A call on the logged-in line stops the retrieve. With no extension or no logged-in line
        // there is nothing to test, and the retrieve goes on.
        if (extension && extension->LoggedInLine && !extension->LoggedInLine->LineCalls.empty()) {
            CC_Trace(QStringLiteral("\"CC_RetrieveServiceQueueCall\",\"Already have a current call.\""));
            return;
        }
        if (call) {
            call->Marks.MinimiseAfter = false;
            // Both conditions are needed: a camp-on without the display mark goes on to the
            // ordinary accept below.
            if (call->CallReason == QLatin1String("Campon") && call->Marks.UserDisplayCampon) {
                // The mark records the operator's recall on the call itself, since this path
                // returns without requesting an accept.
                call->Marks.UserRecalled = true;
                ids.CompletionCallID = callID;
                CC_SendRequest(
                    "CC_RetrieveServiceQueueCall",
                    QString("ICDCallCompletion(%1,%2,ICDCC_TYPE_HOLD,,,)").arg(serviceQueue).arg(callID),
                    QStringLiteral("ICDCallCompletion"), ids.CallCompletion, [&] {
                        return agent.ICDCallCompletion(ids.CallCompletion, serviceQueue, callID,
                                                       ICDCC_TYPE_HOLD, QString(), QString(), QString());
                    });
                return;
            }
        }
        // The same field CC_AnswerQueuedCall uses for its call, while the invoke id goes to a slot
        // of its own. It returns to -1 below if the accept fails.
        ids.AnswerQCallID = callID;
        CC_Trace(QStringLiteral("\"CC_RetrieveServiceQueueCall\",\"Add queue data to call\""));
        // Must come before the accept: the data is addressed to the call in the service queue,
        // which the accept takes it out of.
        GP_AddQueueDataToCall(callID, PACKET_TYPE_SYSTEM, QStringLiteral("Revert Status"), true, serviceQueue,
                              revertStatus);
        const int32_t result = AcceptQueueCall(agent, "CC_RetrieveServiceQueueCall", serviceQueue, callID,
                                               [&](int32_t id) { ids.RetrieveServiceQueueCall = id; });
        if (result != ICDRC_SUCCESS) ids.AnswerQCallID = -1;
    });
}

// Sends the selected current call to the selected park device by dialling the device's number. The
// call id is only tested here, a negative one meaning that no call is selected; the dial box works
// on the selection itself.
void CC_TransferToPark(bool consult) {
    GP_CatchLogContinue("CC_TransferToPark", [&] {
        ICallControlWindow& window = GP_Service<ICallControlWindow>();
        QString rowText;
        TParkDevice* device = window.SelectedParkDevice(rowText);
        if (!device || window.SelectedCurrentCallID() < 0) return;
        // Read before the test so that the trace shows the device's state even when the transfer
        // is refused.
        QString state;
        device->GetStateName(state);
        CC_Trace(QString("\"CC_TransferToPark\",\"Consult:%1\",\"ParkStatus:%2\"")
                     .arg(GP_GetStringValue(consult), state));
        // Only a free device will do. CC_PerformParkCall can go on without one, but here the
        // device's number is the destination.
        if (!device->IsState(pdsFree)) {
            CC_Trace(QStringLiteral("\"CC_TransferToPark\",\"Invalid park status\""));
            return;
        }
        // The dial box transfers the selected call: Enter with the park device's number, at once either
        // way. A blind one that only armed the dial box's wait would become a consultation when the wait
        // ran out, leaving the call on the operator's phone.
        GP_Service<ICallsUI>().ProcessDialKey(
            nullptr, nullptr, 13, consult ? TDialKeyMode::Consultation : TDialKeyMode::Blind, device->DN);
    });
}
