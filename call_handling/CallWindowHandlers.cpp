/*
 * Carries out the requests the main window receives as call messages: answering, completing,
 * recalling, parking, paging, recording and holding calls. A message brings a call ID or an info
 * object it hands over, not a call pointer, so a handler finds the live call through the
 * operator's extension and gives up with a trace line when it is gone. The work is then passed to
 * the agent connection, the CC_ call control functions, the dial key routine or the window
 * interface given as a parameter. Handlers that open a modal window look the call up a second time
 * afterwards, since calls can end while it is open. Requests to the agent leave their call and
 * invoke IDs in the shared G_InvokeIDs slots, and a completed transfer also updates the call
 * history. Each GP_WM function runs its body inside GP_CatchLogContinue.
 */
#include "call_handling/CallWindowHandlers.h"

#include "call_handling/CallControl.h"
#include "call_handling/CallControlWindow.h"
#include "call_handling/CallDataBatches.h"
#include "call_handling/CallStatus.h"
#include "call_handling/DialKey.h"
#include "call_handling/ParkPage.h"
#include "core/Exception.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "ct_client/AgentQueueRecords.h"
#include "ct_client/CallInfoRecords.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "session/ui/CallsUI.h"
#include "settings/DBUserPreferences.h"
#include "settings/UserHistoryU.h"

namespace {

// Writes one trace line of quoted, comma-separated fields, and nothing while logging is off. The
// outer quotes are added here, so a caller that wants a further field puts the closing quote,
// comma and opening quote into its text: handler WMRECORDCALL with text CallID:7 gives
// "TConsoleForm.WMRECORDCALL","CallID:7".
void HandlerTrace(const char* handler, const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"TConsoleForm.%1\",\"%2\"").arg(handler, text));
}

// The quotes look unbalanced because HandlerTrace adds the outer pair: the text closes the return
// code's field and opens one for the invoke ID, which for 12 reads "Invoke: 12".
QString ResultText(int32_t result, int32_t invokeID) {
    return GP_GetReturnCode(result) + QStringLiteral("\",\"Invoke: ") + QString::number(invokeID);
}

// Gives nullptr both without an extension and for an ID the extension does not hold. The pointer
// is good only while the call lives, so code that has opened a modal window must ask again instead
// of keeping it.
TLocalCall* ExtensionCall(int32_t callID) {
    TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
    return extension ? extension->FindCall(callID) : nullptr;
}

// May be nullptr, so callers test the result before they send a request.
TICDAgent* HandlerAgent() {
    return GP_Service<ICallsHost>().Agent();
}

// The first queue in the list stands for the operator's service queue. A missing or empty list
// gives an empty reference, on which GP_WMUserRecall stops.
QString ServiceQueueRef() {
    return G_ServiceQueueList && G_ServiceQueueList->GetCount() > 0
               ? G_ServiceQueueList->GetItem(0)->Reference
               : QString();
}

// Used for the trace only; a state outside the four cases is shown with its number, for instance
// Unknown(9), so the log still tells what was sent.
QString StateName(int32_t state) {
    switch (state) {
    case ICDNCS_ACCEPTCALL:
        return QStringLiteral("ICDNCS_ACCEPTCALL");
    case ICDNCS_REJECTCALL:
        return QStringLiteral("ICDNCS_REJECTCALL");
    case ICDNCS_CONNECTCALL:
        return QStringLiteral("ICDNCS_CONNECTCALL");
    case ICDNCS_COMPLETECALL:
        return QStringLiteral("ICDNCS_COMPLETECALL");
    default:
        return QStringLiteral("Unknown(%1)").arg(state);
    }
}

// The selected active call, looked up again: a modal window may have outlived it.
TLocalCall* SelectedActiveCall(int32_t callID) {
    // A negative ID means that no call was selected, so it is not looked up at all.
    return callID >= 0 ? ExtensionCall(callID) : nullptr;
}

// A data call that was paged about is done with: the server is told so through the call state message.
void CompletePagedDataCall(int32_t callID) {
    // GP_WMPageAction passes -1 for a page that was sent without a call, which leaves nothing to
    // complete.
    if (callID < 0) return;
    const TLocalCall* call = ExtensionCall(callID);
    if (!call) {
        HandlerTrace("WMPageAction", QStringLiteral("No call object"));
        return;
    }
    // Only data calls are completed by a page; a call of another instance keeps its state.
    if (call->Instance != ICDAC_INSTANCE_DATA) return;
    HandlerTrace("WMPageAction",
                 QStringLiteral("WM_ASSIGNCALLSTATE\",\"ICDNCS_COMPLETECALL\",\"IPCID:%1").arg(callID));
    // The state is not assigned here: the message carries the call ID and the new state, and the
    // request to the agent is made when the message is handled.
    GP_Service<ICallControlWindow>().PostCallMessage(std::make_unique<TCallWindowEvent>(
        TCallWindowMessage::AssignCallState, TCallKey{callID, ICDNCS_COMPLETECALL}));
}

// A transfer out of the service queue closes the call's history entry; a call with no recent entry (the
// history was cleared, or the call came in long ago) gets one of its own, for the number it went to. The
// call's details are those of the completed call itself, found by its own id.
void RecordCompletedTransfer(int32_t callID, const QString& destination) {
    TUserHistory* history = GP_UserHistory();
    if (!history || !G_LocalEnvironment || !G_LocalEnvironment->CallHistoryAvailable()) return;
    // The update comes first, and any result other than 0 ends the routine, so a new entry is made
    // only where none was updated. Without a call list there is nowhere to insert one.
    if (history->UpdateCall(nullptr, callID, ICDAC_STATUS_FINISH, 1) != 0 || !history->CallList) return;
    auto entry = std::make_unique<TCallHistory>();
    entry->IPCID = callID;
    entry->ExtNumber = destination;
    entry->CallType = 2;
    entry->InternalCall = true;
    entry->TransferType = 2;
    // The completed call may be known to the service queue or to the operator's extension, so the
    // queue's calls are searched first and the extension's only when that finds nothing.
    const TCustomCallObject* call =
        G_ServiceQueueList ? G_ServiceQueueList->ServiceCalls.FindCall(callID) : nullptr;
    if (!call) call = ExtensionCall(callID);
    if (call) {
        entry->ContactName = call->CallForName;
        entry->ContactRRG = call->CallForRRG;
        entry->RoutingTag = call->RoutingTag().trimmed();
    } else {
        // Neither list knows the call any more: the entry is still written, with the ID and the
        // destination as its only details of the call.
        entry->ContactName = strUNKNOWN_TEXT;
        entry->ContactCompany = strUNKNOWN_TEXT;
    }
    // The history's XML is rewritten only when the list took the entry.
    if (history->CallList->InsertEntry(entry, 0)) history->UpdateXML();
}

} // namespace

// Reduces a destination to what can be dialled: digits, spaces and # ( ) * + stay, the rest goes,
// so "x12-34" becomes "1234". A destination for an external park is returned exactly as given,
// unless it is blank, because there it need not be a number.
QString GP_CompletionDestination(int32_t completionType, const QString& destination) {
    if (completionType == ICDCC_TYPE_EXTERNALPARK && !destination.trimmed().isEmpty()) return destination;
    QString dialled;
    for (const QChar c : destination)
        if (c.isDigit() || QStringLiteral(" #()*+").contains(c)) dialled += c;
    return dialled;
}

// Stricter than GP_CompletionDestination: spaces and brackets go too and only the digits 0 to 9
// count, so "+1 (23) 45" becomes "+12345". The length is checked after trimming but before
// filtering, so a text of 50 characters or more gives an empty result even if it holds few digits.
QString GP_PasteableDialText(const QString& clipboard) {
    const QString text = clipboard.trimmed();
    if (text.size() >= 50) return {};
    QString dialled;
    for (const QChar c : text)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('#') ||
            c == QLatin1Char('*') || c == QLatin1Char('+'))
            dialled += c;
    return dialled;
}

// A field of blanks becomes empty here, and GP_WMShowSalutationForm shows no window for an empty
// greeting.
QString GP_SalutationText(const TICDFilterItemDetails& filter) {
    return filter.Field11.trimmed();
}

// The argument is ignored on purpose: a fixed text gives away neither the digits of the code nor
// how many there are.
QString GP_MaskedCode(const QString&) {
    return QStringLiteral("--removed--");
}

// Retrieving a held call uses the same CC_AnswerCall as answering a ringing one; the two handlers
// differ only in their trace lines.
void GP_WMRetrieveCall(int32_t callID) {
    GP_CatchLogContinue("TConsoleForm.WMRETRIEVECALL", [&] {
        HandlerTrace("WMRETRIEVECALL", QString());
        if (TLocalCall* call = ExtensionCall(callID))
            CC_AnswerCall(call);
        else
            HandlerTrace("WMRETRIEVECALL", QStringLiteral("No call object"));
    });
}

void GP_WMAnswerCall(int32_t callID) {
    GP_CatchLogContinue("TConsoleForm.WMANSWERCALL", [&] {
        HandlerTrace("WMANSWERCALL", QStringLiteral("CallID:%1").arg(callID));
        if (TLocalCall* call = ExtensionCall(callID))
            CC_AnswerCall(call);
        else
            HandlerTrace("WMANSWERCALL", QStringLiteral("No call to answer"));
    });
}

// Takes over the info object, which is freed when the handler returns. A null object is logged and
// dropped.
void GP_WMCompleteCall(std::unique_ptr<TCompleteCallInfo> info) {
    GP_CatchLogContinue("TConsoleForm.WMCOMPLETECALL", [&] {
        if (!info) {
            HandlerTrace("WMCOMPLETECALL", QStringLiteral("FAILED to Complete call - invalid object"));
            return;
        }
        // The reduced destination is used throughout, so the log, the request and the history
        // entry all show the same number.
        const QString destination = GP_CompletionDestination(info->CompletionType, info->Destination);
        HandlerTrace("WMCOMPLETECALL", QStringLiteral("ICDCallCompletion(%1,%2,%3,%4,%5,%6)")
                                           .arg(info->ServiceQueueRef)
                                           .arg(info->CallID)
                                           .arg(GetICDCodeName(cfCallCompletionType, info->CompletionType),
                                                destination, info->DDID, info->RRG));
        TICDAgent* agent = HandlerAgent();
        if (!agent) return;
        // The call ID is stored before the request goes out, while the invoke ID can only be
        // stored after it, because ICDCallCompletion fills it in.
        if (G_InvokeIDs) G_InvokeIDs->CompletionCallID = info->CallID;
        int32_t invokeID = 0;
        const int32_t result =
            agent->ICDCallCompletion(invokeID, info->ServiceQueueRef, info->CallID, info->CompletionType,
                                     destination, info->DDID, info->RRG);
        if (G_InvokeIDs) G_InvokeIDs->CallCompletion = invokeID;
        HandlerTrace("WMCOMPLETECALL", "ICDCallCompletion - " + ResultText(result, invokeID));
        // Only a transfer that the agent accepted goes into the history; other completion types,
        // such as an external park, leave it alone here.
        if (result == ICDRC_SUCCESS && info->CompletionType == ICDCC_TYPE_TRANSFER)
            RecordCompletedTransfer(info->CallID, destination);
    });
}

// Takes a call back from the service queue in two steps: the call is first marked with why it
// returns, "Campon" or the reclaim text, and then accepted from the queue. The order lets the mark
// be on its way before the accept is requested.
void GP_WMUserRecall(int32_t callID, bool campon) {
    GP_CatchLogContinue("TConsoleForm.WMUSERRECALL", [&] {
        HandlerTrace("WMUSERRECALL", QString());
        const QString queue = ServiceQueueRef();
        if (callID < 0 || queue.isEmpty()) return;
        HandlerTrace("WMUSERRECALL", QStringLiteral("Add queue data to call"));
        GP_AddQueueDataToCall(callID, PACKET_TYPE_SYSTEM, QStringLiteral("Revert Status"), false, queue,
                              campon ? QStringLiteral("Campon") : strCALL_RECLAIM);
        TICDAgent* agent = HandlerAgent();
        if (!agent || !G_InvokeIDs) return;
        // Set before the request, so the slot already names the call while ICDAcceptQueueCall
        // runs.
        G_InvokeIDs->RetrieveServiceQueueCall = callID;
        HandlerTrace("WMUSERRECALL", QStringLiteral("ICDAcceptQueueCall(%1,%2)").arg(queue).arg(callID));
        int32_t invokeID = 0;
        const int32_t result = agent->ICDAcceptQueueCall(invokeID, queue, callID);
        HandlerTrace("WMUSERRECALL", "ICDAcceptQueueCall - " + ResultText(result, invokeID));
        // An accept that never left frees the slot for the next retrieve.
        if (result != ICDRC_SUCCESS) G_InvokeIDs->RetrieveServiceQueueCall = -1;
    });
}

// Asks the operator for the code a call needs before it can go on, then sends the code, clears the
// call or does nothing, depending on how the window was closed.
void GP_WMCallToneChange(int32_t callID, int32_t cause, ICodeEntry& codeEntry) {
    GP_CatchLogContinue("TConsoleForm.WMCALLTONECHANGE", [&] {
        HandlerTrace(
            "WMCALLTONECHANGE",
            QStringLiteral("CallID:%1\",\"Type:%2").arg(callID).arg(GetICDCodeName(cfEventCause, cause)));
        TLocalCall* call = ExtensionCall(callID);
        // Leaves the handler before any window opens; the line is needed as well, since its DDID
        // names the device in each request below.
        if (!call) throw Exception(QStringLiteral("No call found"));
        if (!call->Line) throw Exception(QStringLiteral("No line found"));
        // Cause 39 selects the FAC prompt and DialFAC; any other cause that reaches this handler
        // is treated as CMC.
        const bool fac = cause == 39;
        QString code;
        const TCodeEntryResult result = codeEntry.Ask(fac ? strFAC_TEXT : strCMC_TEXT, call, code);
        // The window was modal: the call may have ended meanwhile.
        call = ExtensionCall(callID);
        if (!call || !call->Line) {
            HandlerTrace("WMCALLTONECHANGE", QStringLiteral("No call object"));
            return;
        }
        TICDAgent* agent = HandlerAgent();
        const QString device = call->Line->DDID;
        int32_t invokeID = 0;
        switch (result) {
        // Cancelling gives up the call itself: it is cleared rather than left waiting for a code.
        case cerCancel: {
            HandlerTrace("WMCALLTONECHANGE",
                         QStringLiteral("G_OperatorOBJ.ClearCall(%1,%2)").arg(device).arg(callID));
            if (!agent) return;
            const int32_t sent = agent->ClearCall(invokeID, device, callID, -1);
            HandlerTrace("WMCALLTONECHANGE", "ClearCall - " + ResultText(sent, invokeID));
            return;
        }
        case cerIgnore:
            if (fac) HandlerTrace("WMCALLTONECHANGE", QStringLiteral("Ignoring-do nothing"));
            return;
        // The window was closed from outside and not by an answer of the operator's, so there is
        // no code to send and the call is left as it is.
        case cerAbort:
            HandlerTrace("WMCALLTONECHANGE", fac ? QStringLiteral("FAC entered by phone keypad")
                                                 : QStringLiteral("CMC entered by phone keypad"));
            return;
        case cerOK:
            break;
        }
        // The code authorises calls on the operator's account: the log shows only that one was sent.
        HandlerTrace("WMCALLTONECHANGE",
                     QStringLiteral("G_OperatorOBJ.%1(%2,%3,%4)")
                         .arg(fac ? QStringLiteral("DialFAC") : QStringLiteral("DialCMC"), device)
                         .arg(callID)
                         .arg(GP_MaskedCode(code)));
        if (!agent) return;
        // The code goes out as it was entered; only the trace line above gets the masked text.
        const int32_t sent = fac ? agent->DialFAC(invokeID, device, callID, code, -1)
                                 : agent->DialCMC(invokeID, device, callID, code, -1);
        HandlerTrace("WMCALLTONECHANGE", (fac ? "DialFAC - " : "DialCMC - ") + ResultText(sent, invokeID));
    });
}

// Works from the ID alone, without looking the call up, so the request goes out even if the
// extension no longer lists the call. The reason sent is the data call one, whatever the state.
void GP_WMAssignCallState(int32_t state, int32_t callID) {
    GP_CatchLogContinue("TConsoleForm.WMASSIGNCALLSTATE", [&] {
        HandlerTrace("WMASSIGNCALLSTATE",
                     QStringLiteral("G_OperatorOBJ.ICDAssignAgentCallState(%1,%2,ICDCRC_DATACALL)")
                         .arg(callID)
                         .arg(StateName(state)));
        TICDAgent* agent = HandlerAgent();
        if (!agent) return;
        int32_t invokeID = 0;
        const int32_t result = agent->ICDAssignAgentCallState(invokeID, callID, state, ICDCRC_DATACALL);
        HandlerTrace("WMASSIGNCALLSTATE", "ICDAssignAgentCallState - " + ResultText(result, invokeID));
    });
}

void GP_WMMakeCall(std::unique_ptr<TCompleteCallInfo> info) {
    GP_CatchLogContinue("TConsoleForm.WMMAKECALL", [&] {
        if (!info) {
            HandlerTrace("WMMAKECALL", QStringLiteral("FAILED to Make call - invalid object"));
            return;
        }
        HandlerTrace("WMMAKECALL", QStringLiteral("Destination:") + info->Destination);
        // Dials as if the operator had typed the destination and pressed Enter: 13 is the carriage
        // return key. No call is passed, so the dial key handling starts from the number only.
        GP_Service<ICallsUI>().ProcessDialKey(nullptr, nullptr, 13, TDialKeyMode::Plain, info->Destination);
    });
}

// Parks the call and pages for it, but only while it is the operator's single current call. For a
// message about call 7, a row list of just 7 goes on; an empty list, or 7 and 9, stops as no calls
// left, and just 9 stops as the wrong call.
void GP_WMParkNPage(int32_t callID, ICallMessageWindow& window) {
    GP_CatchLogContinue("TConsoleForm.WMPARKNPAGE", [&] {
        HandlerTrace("WMPARKNPAGE", QStringLiteral("IPCallID:%1").arg(callID));
        const std::vector<int32_t> rows = window.CurrentCallRowIDs();
        if (rows.size() != 1) {
            HandlerTrace("WMPARKNPAGE", QStringLiteral("No calls left to park and page"));
            return;
        }
        // The row's call is looked up again: it may have gone since the row was drawn.
        TLocalCall* call = rows.front() >= 0 ? ExtensionCall(rows.front()) : nullptr;
        if (!call) {
            HandlerTrace("WMPARKNPAGE", QStringLiteral("No call object to park and page"));
            return;
        }
        if (call->CallID != callID) {
            HandlerTrace("WMPARKNPAGE", QStringLiteral("Wrong call object"));
            return;
        }
        HandlerTrace("WMPARKNPAGE", QStringLiteral("GP_ParkForPage"));
        // The paging details are copied out of the call before parking starts, so the request does
        // not depend on the call's fields afterwards.
        TParkForPage what;
        what.Page = call->PageMessage;
        what.PageForExt = call->PageForExt;
        what.PageForGroup = call->PageForGroup;
        what.CallForName = call->CallForName;
        what.CallForNoUR = call->CallForNoUR;
        what.CallForRID = call->CallForTag();
        what.CallForDDID = call->CallForDDID;
        what.CallForRRG = call->CallForRRG;
        GP_ParkForPage(what, call, false);
    });
}

namespace {

// The operator's only current call when it is the call with the id; else nullptr, logged as the routine.
TLocalCall* OnlyCurrentCall(const char* routine, int32_t callID, ICallMessageWindow& window,
                            const char* what) {
    // The same checks as in GP_WMParkNPage, in the same order. The caller's wording completes the
    // trace text: "page respond" gives "No calls left to page respond".
    const std::vector<int32_t> rows = window.CurrentCallRowIDs();
    if (rows.size() != 1) {
        HandlerTrace(routine, QStringLiteral("No calls left to %1").arg(QLatin1String(what)));
        return nullptr;
    }
    TLocalCall* call = rows.front() >= 0 ? ExtensionCall(rows.front()) : nullptr;
    if (!call) {
        HandlerTrace(routine, QStringLiteral("No call object to %1").arg(QLatin1String(what)));
        return nullptr;
    }
    if (call->CallID != callID) {
        HandlerTrace(routine, QStringLiteral("Wrong call object"));
        return nullptr;
    }
    return call;
}

// Two dial-key runs: the first arms the dial box's wait for a second one, the second sends at once.
void DialKeyTwice(const QString& number, int32_t callID, bool campon) {
    for (int32_t run = 0; run < 2; ++run) {
        // Looked up again for each run: the call may have gone after the first one.
        TLocalCall* call = ExtensionCall(callID);
        GP_ProcessDialKey(nullptr, nullptr, kDialEnterKey, TDialKeyMode::Plain, number, call, campon);
    }
}

} // namespace

// Acts on the answer to a page: NOW parks the call and pages the replying extension, CAMPON sends
// the call there with camp-on, and VMAIL sends it to that extension's voicemail. Any other reply
// type is only traced.
void GP_WMProcessPageResponse(int32_t callID, ICallMessageWindow& window) {
    GP_CatchLogContinue("TConsoleForm.WMPROCESSPAGERESPONSE", [&] {
        HandlerTrace("WMPROCESSPAGERESPONSE", QStringLiteral("IPCallID:%1").arg(callID));
        TLocalCall* call = OnlyCurrentCall("WMPROCESSPAGERESPONSE", callID, window, "page respond");
        if (!call) return;
        const TXMLMsgResponse& response = *call->PageResponse;
        // Type and extension are copied, not referenced: the two dial key runs may end the call,
        // and its page response with it.
        const QString replyType = response.ReplyType;
        const QString destination = response.ReplyExtn.trimmed();
        HandlerTrace("WMPROCESSPAGERESPONSE", QStringLiteral("ReplyType:") + replyType);
        if (replyType == QLatin1String("NOW")) {
            TParkForPage what;
            // Only the extension is set as the page's target; unlike in GP_WMParkNPage, the call's
            // own page text and group are not carried over.
            what.PageForExt = destination;
            what.CallForName = call->CallForName;
            what.CallForNoUR = call->CallForNoUR;
            what.CallForRID = call->CallForTag();
            what.CallForDDID = call->CallForDDID;
            what.CallForRRG = call->CallForRRG;
            GP_ParkForPage(what, call, true);
        } else if (replyType == QLatin1String("CAMPON")) {
            HandlerTrace("WMPROCESSPAGERESPONSE", QStringLiteral("Campon\",\"Destination:") + destination);
            DialKeyTwice(destination, callID, true);
        } else if (replyType == QLatin1String("VMAIL")) {
            // The voicemail number is the prefix directly followed by the extension: prefix "*"
            // and extension 2001 dial "*2001". Without preferences the prefix is empty and the
            // bare extension is dialled.
            const QString prefix = G_DBUserPreferences ? G_DBUserPreferences->VoicemailPrefix : QString();
            HandlerTrace(
                "WMPROCESSPAGERESPONSE",
                QStringLiteral("Transfer to voicemail\",\"Destination:%1%2").arg(prefix, destination));
            DialKeyTwice(prefix + destination, callID, false);
        }
    });
}

void GP_WMRecordCall(int32_t callID) {
    GP_CatchLogContinue("TConsoleForm.WMRECORDCALL", [&] {
        HandlerTrace("WMRECORDCALL", QStringLiteral("CallID:%1").arg(callID));
        TLocalCall* call = ExtensionCall(callID);
        if (!call) {
            HandlerTrace("WMRECORDCALL", QStringLiteral("No call object"));
            return;
        }
        CC_RecordCall(call, true);
    });
}

void GP_WMAutoHoldAnswer(int32_t option, ICallMessageWindow& window) {
    GP_CatchLogContinue("TConsoleForm.WMAutoHold", [&] {
        static const char* const names[] = {"ahaoNone", "ahaoAnswerNextQueued", "ahaoAnswerQueued",
                                            "ahaoAnswer"};
        // Only the low byte selects the action, so 0x0102 counts as 2 and is logged as
        // ahaoAnswerQueued. Values from 4 up have no name in the table and are logged as numbers.
        const int32_t known = option & 0xFF;
        HandlerTrace("WMAutoHoldAnswer",
                     QStringLiteral("AnswerOption:") +
                         (known < 4 ? QString::fromLatin1(names[known]) : QString::number(known)));
        switch (known) {
        case ahaoAnswerNextQueued:
            window.AnswerNextQueuedCall();
            return;
        case ahaoAnswerQueued:
            window.AnswerSelectedQueuedCall();
            return;
        case ahaoAnswer:
            window.AnswerSelectedCall();
            return;
        // ahaoNone and unknown values end here: nothing is answered.
        default:
            return;
        }
    });
}

void GP_WMShowSalutationForm(const QString& greeting, int32_t callID, ICallMessageWindow& window) {
    GP_CatchLogContinue("TConsoleForm.WMSHOWSALUTATIONFORM", [&] {
        // A second call's greeting is dropped while the first is on the screen.
        if (window.SalutationShowing() || greeting.isEmpty() || callID < 0) return;
        // The message carries only the ID, so a call that ended before it was handled gets no
        // greeting window.
        TLocalCall* call = ExtensionCall(callID);
        if (!call) {
            HandlerTrace("WMSHOWSALUTATIONFORM", QStringLiteral("No call object"));
            return;
        }
        HandlerTrace("WMSHOWSALUTATIONFORM", QStringLiteral("Showing salutation form"));
        window.ShowSalutation(greeting, call);
    });
}

// Pages a single number when one is given, else a group. A call need not be selected: the page is
// then sent without one.
void GP_WMPageAction(const QString& whisperNumber, ICallFormsWindow& window) {
    GP_CatchLogContinue("TConsoleForm.WMPageAction", [&] {
        HandlerTrace("WMPageAction", QString());
        const int32_t callID = GP_Service<ICallControlWindow>().SelectedCurrentCallID();
        const TLocalCall* call = SelectedActiveCall(callID);
        // Remembers whether there was a call at the start. Below, -1 means the page never had one,
        // while an ID that is no longer found means the call ended meanwhile and the page is
        // dropped.
        const int32_t pagedID = call ? callID : -1;
        QString target = whisperNumber;
        const bool group = target.isEmpty();
        if (group) {
            // The call's own page group is used without asking, but only if the download still has
            // a name for it; a group that is no longer known leads to the choice window.
            if (call && !call->PageForGroup.isEmpty() &&
                !GP_Service<ICallsDownload>().PageGroupName(call->PageForGroup).isEmpty())
                target = call->PageForGroup;
            else
                target = window.ChoosePageGroup();
            // No group was chosen, so no page is sent and the call stays as it is.
            if (target.isEmpty()) return;
        }
        TLocalCall* paged = SelectedActiveCall(pagedID);
        if (pagedID >= 0 && !paged) {
            HandlerTrace("WMPageAction", QStringLiteral("No call object"));
            return;
        }
        // Declared outside the try block so that the catch below can still read what ShowPaging
        // set before it threw.
        bool ok = false;
        try {
            window.ShowPaging(paged, target, group, ok);
        } catch (...) {
            // The operator had already sent the page: the data call is still done with.
            if (ok) CompletePagedDataCall(pagedID);
            // Passed on after the call is completed, so the error still reaches the surrounding
            // GP_CatchLogContinue.
            throw;
        }
        if (ok) CompletePagedDataCall(pagedID);
    });
}

// Replaces the whole set, blanks included, so that no detail of an earlier person stays on the
// call beside the new one's.
void GP_AssignCallForDetails(TCustomCallObject& call, const TCallForDetails& details) {
    call.CallForName = details.Name;
    call.CallForExt = details.Number;
    call.CallForTechNo = details.TechNo;
    call.SetCallForTag(details.Tag);
    call.CallForNoUR = details.NoUR;
    call.CallForDDID = details.DDID;
    call.CallForRRG = details.RRG;
}

// Settles whom the call is held or parked for, lets the operator edit the notes, then holds or
// parks the call. The person's details are written to the call before the window opens, so they
// stay there even if it is cancelled.
void GP_WMHoldNotesAction(const QString& contactRef, THoldNotesAction action, ICallFormsWindow& window) {
    GP_CatchLogContinue("TConsoleForm.WMHoldNotesAction", [&] {
        HandlerTrace("WMHoldNotesAction", QString());
        const int32_t callID = GP_Service<ICallControlWindow>().SelectedCurrentCallID();
        TLocalCall* call = SelectedActiveCall(callID);
        if (!call) {
            HandlerTrace("WMHoldNotesAction", QStringLiteral("No call object"));
            return;
        }
        // Whom the call is held for: the number in the dial box, else the call's own, else the contact's.
        const QString dialled = GP_Service<ICallStatusWindow>().DialingBoxText();
        // The digits only decide whether the dial box counts as filled; the text is stored as it
        // was typed. A contact is not looked at in this case.
        if (!ReturnNumericOnlyString(dialled).trimmed().isEmpty()) {
            call->CallForExt = dialled;
        } else {
            if (call->CallForExt.isEmpty()) call->CallForExt = call->TransferToDisplayExt;
            TCallForDetails contact;
            // A contact with a number replaces all the details, including a number the call
            // already had. One without a number gives only its name, so the call's number
            // survives.
            if (!contactRef.isEmpty() && window.ContactDetails(contactRef, contact)) {
                if (contact.Number.isEmpty())
                    call->CallForName = contact.Name;
                else
                    GP_AssignCallForDetails(*call, contact);
            }
        }
        // A number without a name is looked up to find who it belongs to; a name that is already
        // known is not overwritten. The number itself stays as it is.
        if (!call->CallForExt.isEmpty() && call->CallForName.isEmpty()) {
            TCallForDetails summary;
            if (window.LookUpNumber(call->CallForExt, summary)) {
                call->CallForName = summary.Name;
                call->CallForNoUR = summary.NoUR;
                call->SetCallForTag(summary.Tag);
                call->CallForRRG = summary.RRG;
            }
        }
        // The window edits a copy, so cancelling leaves the call's notes untouched.
        QString notes = call->Notes;
        const bool ok = window.ShowHoldNotes(call->CallForExt, call->CallForName, action, notes);
        if (!ok) return;
        call = SelectedActiveCall(callID);
        if (!call) {
            HandlerTrace("WMHoldNotesAction", QStringLiteral("No call object"));
            return;
        }
        // Compared before the assignment below; the other way round the two would always be equal
        // and no change would be marked.
        call->Marks.NotesChanged = notes != call->Notes;
        call->Notes = notes;
        if (action == hnaHold) {
            HandlerTrace("WMHoldNotesAction", QStringLiteral("CC_HoldCall"));
            CC_HoldCall(call, nullptr);
        } else {
            HandlerTrace("WMHoldNotesAction", QStringLiteral("CallPark"));
            // The window gets no call here, only the kind of park: true for hnaPersonalPark, false
            // for any action other than that and hnaHold. The notes must therefore already be on
            // the call.
            window.ExecuteParkAction(action == hnaPersonalPark);
        }
    });
}
