/*
 * Applies each call status event to the call object, the operator's active call, the call history
 * and the call lists. Handle picks a handler by status and then lets FinalRefresh add or refresh
 * the call's row; ended calls skip that step because their object may be gone. Work for the main
 * window is posted as messages that carry a call ID or copied data, not a call pointer. Marks on
 * the call carry decisions from one event to the next, and the link between a consultation and its
 * held partner decides what happens when the consultation ends.
 */
#include "call_handling/CallStatus.h"

#include "call_handling/CallControlWindow.h"
#include "call_handling/CallDataBatches.h"
#include "call_handling/CallDisplayTexts.h"
#include "call_handling/CallFilterSalutations.h"
#include "call_handling/DialKey.h"
#include "call_handling/HeldCallDisplay.h"
#include "call_handling/VoicePrompts.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "ct_client/CallInfoRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "presence/model/BLFDevice.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/ParkDevices.h"
#include "session/calls/QueueCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/BLFListsLink.h"
#include "session/links/CallHandlingLink.h"
#include "session/messages/InvokeIDs.h"
#include "session/threads/AppTimer.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/ui/CallsUI.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelXMLConfig.h"
#include "settings/UserHistoryU.h"

#include <algorithm>

// Cleared when a held partner is brought back, when a call fails against a held active call, and
// after an ended call that had failed or left no current call behind.
bool G_PerformingBlindXFer = false;
// While this is set, a failed call looks the device up to tell do not disturb from busy. The end
// of a call on the operator's own phone clears it.
QString G_DialledBLFDeviceDDID;

namespace {

// Without a limit from the server a session connects within a minute and a queue within ten seconds.
constexpr int32_t kSessionAutoConnectLimitMs = 60000;
constexpr int32_t kQueueAutoConnectLimitMs = 10000;

// The line is built only while trace logging is on: most events are never logged.
template <class TLine> void StatusTrace(TLine&& line) {
    if (G_LoggingOn) GP_WriteTraceLog(line());
}

// Callers fill their placeholders with arg on the returned line, so the fixed part in front must
// not contain a percent placeholder of its own.
QString StatusHubLine(const QString& rest) {
    return QStringLiteral("\"GP_ProcessIPCallEvent\",") + rest;
}

// Fetched anew at each use and possibly null, so callers test it before they touch the active
// call.
TExtensionDetails* StatusExtension() {
    return GP_Service<ICallsHost>().Extension();
}

bool StatusQueuedCallsWaiting() {
    return G_QueuesList && G_QueuesList->AllQueues && G_QueuesList->AllQueues->QueueCalls.Count() > 0;
}

bool StatusHistoryFeature() {
    return G_LocalEnvironment && G_LocalEnvironment->CallHistoryAvailable();
}

// The call history reads a call through these.
class TStatusHistoryParty final : public IHistoryPartyInfo {
public:
    // The party information is borrowed and may be null; number and contact fields then read as
    // empty text.
    explicit TStatusHistoryParty(const TCustomCallObject::TCTIInfo* info) : FInfo(info) {}
    QString Number() const override { return FInfo ? FInfo->Number : QString(); }
    QString GetContactField(int32_t index) const override {
        QString text;
        if (FInfo) FInfo->GetContactField(index, text);
        return text;
    }

private:
    const TCustomCallObject::TCTIInfo* FInfo;
};

class TStatusHistoryView final : public IHistoryCallObject {
public:
    // Holds a reference to the call, so a view must not outlive it. The helpers here build one on
    // the stack for a single history write.
    explicit TStatusHistoryView(const TCustomCallObject& call)
        : FCall(call), FParty(call.GetRemotePartyInfo()) {}
    int32_t IPCID() const override { return FCall.CallID; }
    int32_t CallType() const override { return FCall.CallType(); }
    int32_t CallCategory() const override { return FCall.Category; }
    // The history's call data is filled from the call's cause, not from the CallData field of the
    // event record.
    int32_t CallData() const override { return FCall.Cause(); }
    QString RouteTag() const override { return FCall.RoutingTag(); }
    QString RRGReference() const override { return FCall.ResourceGroup; }
    bool IsInternal() const override { return FCall.IsInternal(); }
    const IHistoryPartyInfo& GetRemotePartyInfo() const override { return FParty; }

private:
    const TCustomCallObject& FCall;
    TStatusHistoryParty FParty;
};

void StatusAddHistoryEntry(const TCustomCallObject& call) {
    const TStatusHistoryView view(call);
    GP_AddHistoryEntry(&view);
}

} // namespace

void GP_UpdateHistoryEntry(const TCustomCallObject& call, int32_t status, uint8_t transferMark) {
    TUserHistory* history = GP_UserHistory();
    // A missing history or a switched-off history feature makes this a silent no-op, so callers
    // need not check first.
    if (!history || !StatusHistoryFeature()) return;
    const TStatusHistoryView view(call);
    history->UpdateCall(&view, call.CallID, status, transferMark);
}

bool GP_DialledDeviceInDND() {
    if (G_DialledBLFDeviceDDID.isEmpty()) return false;
    IStaticBLFDeviceList* devices = GP_Service<IBLFListsLink>().StaticBLFList();
    const IBLFDevice* device = devices ? devices->FindByDDID(G_DialledBLFDeviceDDID) : nullptr;
    return device && device->DoNotDisturb();
}

// True keeps the outbound call out of the history. The alerting handler asks this before it adds
// an entry.
bool GP_HistoryFilterOuboundCallOut(const TCustomCallObject& call) {
    if (call.ToParkDevice) {
        StatusTrace([&] {
            return QString(
                "\"GP_HistoryFilterOuboundCallOut\",\"Filtered out as it is a call park location\"");
        });
        return true;
    }
    if (call.IsConferenceCall()) {
        StatusTrace([&] {
            return QString(
                "\"GP_HistoryFilterOuboundCallOut\",\"Filtered out as it is part of a conference call\"");
        });
        return true;
    }
    return false;
}

int32_t TCallStatusHandling::CalculateAutoConnectDelay(const TCustomCallObject& call, int32_t delayMS,
                                                       const QString& serviceQueueRef) {
    // A call that comes back through the operator's own service queue is connected at once,
    // whatever delay the user chose.
    if (!serviceQueueRef.isEmpty() && call.DestinationUnique == serviceQueueRef) return 0;
    // The limits can shorten the user's delay but not lengthen it. A chosen delay of 15000 ms with
    // no server limit passes the session's 60000 unchanged; a listed queue without its own time
    // then cuts it to 10000, and one with 8000 cuts it to 8000. A destination that is no listed
    // queue keeps 15000.
    const int32_t session = G_LocalEnvironment && G_LocalEnvironment->MinAutoConnectDelay > 0
                                ? G_LocalEnvironment->MinAutoConnectDelay.load()
                                : kSessionAutoConnectLimitMs;
    int32_t delay = std::min(delayMS, session);
    if (const TQueueObject* queue = G_QueuesList ? G_QueuesList->FindQueue(call.DestinationUnique) : nullptr)
        delay =
            std::min(delay, queue->AutoConnectTime > 0 ? queue->AutoConnectTime : kQueueAutoConnectLimitMs);
    return delay;
}

// The message carries the call's ID instead of a pointer, because the call may have been freed by
// the time the window handles it.
void TCallStatusHandling::PostKey(TCallWindowMessage message, int32_t callID, int32_t value) {
    FMainWindow.Post(std::make_unique<TCallWindowEvent>(message, TCallKey{callID, value}));
}

// The call must not be null: its ID is read before anything is checked. Statuses without a case
// change nothing on the call but still reach the refresh at the end.
void TCallStatusHandling::Handle(const TCallStatusEvent& event, TCustomCallObject* call) {
    const TICDAgentCallRecord& record = event.Record;
    const int32_t callID = call->CallID;
    switch (record.CallStatus) {
    case ICDAC_STATUS_ALERTING:
        Alerting(event, call);
        break;
    case ICDAC_STATUS_CONNECTED:
        Connected(event, call);
        break;
    case ICDAC_STATUS_HELD:
        Held(event, call);
        break;
    case ICDAC_STATUS_EXPIRE:
    case ICDAC_STATUS_FINISH:
        Ended(event, call);
        // Returns instead of breaking, because Ended may have deleted the call and FinalRefresh
        // would then read freed memory.
        return;
    case ICDAC_STATUS_INFORMATION:
        Information(event, call);
        break;
    case ICDAC_STATUS_ACCEPTED:
        StatusTrace([&] {
            return StatusHubLine(QStringLiteral("\"WM_ASSIGNCALLSTATE\",\"ICDNCS_CONNECTCALL\",\"IPCID:%1\""))
                .arg(callID);
        });
        // Acceptance leaves the call object as it is; the window is asked to give the call the
        // connected state.
        FMainWindow.Post(std::make_unique<TCallWindowEvent>(TCallWindowMessage::AssignCallState,
                                                            TCallKey{callID, ICDNCS_CONNECTCALL}));
        break;
    case ICDAC_STATUS_ORIGINATED:
    case ICDAC_STATUS_PROCEEDING:
    case ICDAC_STATUS_DIALING:
        LinkOrActivate(call);
        break;
    case ICDAC_STATUS_FAILED:
        Failed(event, call);
        break;
    case ICDAC_CALLTONE_CHANGE:
        StatusTrace(
            [&] { return StatusHubLine(QStringLiteral("\"WM_CALLTONECHANGE\",\"IPCID:%1\"")).arg(callID); });
        PostKey(TCallWindowMessage::CallToneChange, callID, record.CallCause);
        break;
    default:
        break;
    }
    FinalRefresh(event, call);
}

// An outbound leg: the consultation of a held or conferenced active call, or the new active call. Only
// calls on the operator's own phone are active calls.
void TCallStatusHandling::LinkOrActivate(TCustomCallObject* call) {
    TExtensionDetails* extension = StatusExtension();
    if (!extension || !dynamic_cast<TLocalCall*>(call)) return;
    TCustomCallObject* active = extension->CurrentCall;
    // If call 12 is active and held while call 15 is dialling, 15 is linked to 12 and 12 stays the
    // active call. EndLocalCall later follows that link to bring 12 back. With no active call, or
    // one that is neither held nor in a conference, 15 becomes active itself.
    if (active && active != call && (active->InConference() || active->Status() == ICDAC_STATUS_HELD))
        call->SetLinkedCall(active);
    else
        extension->CurrentCall = call;
}

void TCallStatusHandling::Alerting(const TCallStatusEvent& event, TCustomCallObject* call) {
    const TICDAgentCallRecord& record = event.Record;
    if (record.CallType == ICDAC_TYPE_OUTBOUND) {
        LinkOrActivate(call);
        if (StatusHistoryFeature() && !GP_HistoryFilterOuboundCallOut(*call)) StatusAddHistoryEntry(*call);
        // A destination that rings is not busy, so the campon permission that an earlier busy
        // attempt gave the held partner is withdrawn. A blind transfer from here on is sent as a
        // plain transfer.
        if (TCustomCallObject* linked = call->LinkedCall(); linked && dynamic_cast<TLocalCall*>(linked))
            linked->Marks.AllowCampon = false;
        // The greeting, the page reply and automatic connecting below are for calls that come in.
        return;
    }
    // Tracking starts here, the phrase is played in Connected, and Ended stops the tracking.
    GP_Service<IVoicePrompts>().StartTrackingDecisionMaker(call);
    // Limited to a new call instance, so that a further alerting event for the same call does not
    // add a second history entry.
    if (record.CallInstance == ICDAC_INSTANCE_NEW && StatusHistoryFeature()) StatusAddHistoryEntry(*call);
    // The greeting of the queue call's filter, for the operator to say; a call the operator's own service
    // queue delivers back to her gets none.
    const bool fromServiceQueue =
        !event.ServiceQueueRef.isEmpty() && call->DestinationUnique == event.ServiceQueueRef;
    if (G_DBUserPreferences && G_DBUserPreferences->ViewSalutation && !fromServiceQueue) {
        const QString greeting =
            GP_Service<ICallFilterSalutations>().Salutation(call->FilterUnique.trimmed()).trimmed();
        if (!greeting.isEmpty()) {
            StatusTrace([&] {
                return QStringLiteral("\"GP_DisplaySalutation\",\"WM_SHOWSALUTATIONFORM\",\"CallFilter:%1\"")
                    .arg(call->FilterUnique);
            });
            // The greeting text travels in the message, so the window need not look the filter up
            // again.
            FMainWindow.Post(std::make_unique<TCallWindowEvent>(TCallWindowMessage::ShowSalutationForm,
                                                                TCallKey{call->CallID, 0, greeting}));
        }
    }
    DisplayXMLMsgReply(event, call);
    AutoConnect(event, call);
}

void TCallStatusHandling::AutoConnect(const TCallStatusEvent& event, TCustomCallObject* call) {
    if (!G_AppTimer || !G_LocalEnvironment) return;
    const int32_t callID = call->CallID;
    // One call at a time can wait for automatic connection, and -1 means that none does. A second
    // call that alerts meanwhile is left for the operator to answer by hand.
    const int32_t waiting = G_AppTimer->GetAutoAnswerCallID();
    if (waiting != -1) {
        StatusTrace([&] {
            return StatusHubLine(
                       QStringLiteral("\"Already waiting to auto connect CallID:\"%1\",\"Call:%2 wont be "
                                      "auto connected\""))
                .arg(waiting)
                .arg(callID);
        });
        return;
    }
    const bool pickup = G_LocalEnvironment->AnswerPickedUpCall;
    if (!pickup && !G_LocalEnvironment->IsAutoConnectEnabled()) return;
    // The pickup request is used up by the first call that gets this far, even if the user's
    // options then refuse to connect it.
    G_LocalEnvironment->AnswerPickedUpCall = false;

    const QString idText = StatusHubLine(QStringLiteral("\"CallID:%1\",").arg(callID));
    int32_t delay = 0;
    // A picked-up call that is not an ICD call skips the user's options and connects with delay 0.
    // An ICD call follows the options even when it was picked up.
    if (call->Category == ICDAC_CATEGORY_ICD || !pickup) {
        if (!G_DBUserPreferences || !G_DBUserPreferences->AutoConnectSettings) return;
        auto& options = *G_DBUserPreferences->AutoConnectSettings;
        // Direct calls are the starting choice. An ICD call switches to the forced delivery option
        // if its queue is of kind 11, and to the queued option otherwise, which includes a queue
        // that is not in the list.
        const TDBUserPreferences::TDBAutoConnectOption* option = &options.DirectCalls;
        const char* refusal = "User not setup to auto connect direct calls";
        if (call->Category == ICDAC_CATEGORY_ICD) {
            const TQueueObject* queue =
                G_QueuesList ? G_QueuesList->FindQueue(call->DestinationUnique) : nullptr;
            const bool forced = queue && queue->Kind == 11;
            option = forced ? &options.ForcedDeliveryCalls : &options.QueuedCalls;
            refusal = forced ? "User not setup to auto connect forced delivery calls"
                             : "User not setup to auto connect queued calls";
        }
        if (!option->Enabled()) {
            StatusTrace([&] { return QString(idText + QStringLiteral("\"%1\"").arg(refusal)); });
            return;
        }
        // With the option on but its delay off, the delay stays 0 and the limits are not
        // consulted.
        if (option->Delay.Enabled())
            delay = CalculateAutoConnectDelay(*call, option->Delay.DelayMS(), event.ServiceQueueRef);
    } else {
        StatusTrace(
            [&] { return QString(idText + QStringLiteral("\"Always auto connect group pickup calls\"")); });
    }
    StatusTrace([&] {
        return StatusHubLine(QStringLiteral("\"Auto connect call\",\"CallID:%1\",\"DelayMS:%2\""))
            .arg(callID)
            .arg(delay);
    });
    G_AppTimer->DoAnswerCall(callID, delay);
}

void TCallStatusHandling::Connected(const TCallStatusEvent& event, TCustomCallObject* call) {
    const TICDAgentCallRecord& record = event.Record;
    TCallHandlingMarks& marks = call->Marks;
    if (G_LocalEnvironment && G_LocalEnvironment->IsAutoVoiceRecordOn())
        if (auto runtime = GP_RuntimeEventsThread()) runtime->AddAutoVoiceRecordCallEvent(call->CallID);
    // A connected call is no longer on local hold, whichever way it was retrieved.
    call->LocalHold = false;
    call->KeyConference = record.CallCause == EC_KEY_CONFERENCE;
    // A conference party and the key conference call are told apart by the cause alone, so both
    // flags are rewritten on each connect, and a call that has left a conference loses its flag
    // here.
    call->SetInConference(record.CallCause == EC_CONFERENCE_PARTY);
    marks.Connected = true;
    // A mere party of a conference must not take the active call away from the key conference
    // call. Ordinary calls and the key call do become active, provided they are on the operator's
    // own phone.
    if (call->KeyConference || !call->InConference()) {
        TExtensionDetails* extension = StatusExtension();
        if (extension && dynamic_cast<TLocalCall*>(call)) extension->CurrentCall = call;
    }
    GP_Service<IVoicePrompts>().PlayPhraseDecisionMaker(call);
    // Calls that arrived by transfer, and calls whose completion was already sent, keep the
    // history status they have.
    if (call->CallReason != QLatin1String("Transfer") && !marks.CompletionSent)
        GP_UpdateHistoryEntry(*call, ICDAC_STATUS_CONNECTED, 0);
}

void TCallStatusHandling::Held(const TCallStatusEvent& event, TCustomCallObject* call) {
    const TICDAgentCallRecord& record = event.Record;
    call->KeyConference = record.CallCause == EC_KEY_CONFERENCE;
    call->SetInConference(record.CallCause == EC_CONFERENCE_PARTY);
    call->CauseNone = record.CallData == EC_NONE;
    // Remembered until this same call ends, when Ended sets it back to -1.
    if (call->KeyConference) FConferenceCallID = call->CallID;
}

void TCallStatusHandling::Ended(const TCallStatusEvent& event, TCustomCallObject* call) {
    const int32_t callID = call->CallID;
    // The class of the call picks the way out: local calls go to EndLocalCall, service queue calls
    // are freed here, and other queue calls are deleted through the queues list.
    auto* service = dynamic_cast<TServiceQCall*>(call);
    // An outbound leg of another call in the service queue is not this call's end.
    if (service && event.Record.CallType == ICDAC_TYPE_OUTBOUND &&
        call->CallReason != QLatin1String("Serial Call"))
        return;
    GP_Service<IVoicePrompts>().StopTrackingDecisionMaker(call);
    if (FConferenceCallID == callID) FConferenceCallID = -1;
    // The pending move holds a bare pointer to the call, which must be dropped before the call is
    // freed.
    if (G_InvokeIDs && G_InvokeIDs->MoveCallObject == call) G_InvokeIDs->MoveCallObject = nullptr;
    GP_Service<ICallStatusWindow>().CloseCallForms(callID);

    if (auto* local = dynamic_cast<TLocalCall*>(call)) {
        EndLocalCall(event, local);
        return;
    }
    if (service) {
        // Off its park device and out of the list before it is freed, whichever way it ended.
        if (G_CallParkDeviceList) {
            for (int i = 0; i < G_CallParkDeviceList->GetCount(); ++i) {
                auto* park = static_cast<TParkDevice*>(G_CallParkDeviceList->GetItem(i));
                // A park device still pointing at the call would be left with a dangling pointer
                // after the delete below.
                if (park->ParkedCall() == service) park->SetParkedCall(nullptr, pdsFree);
            }
        }
        if (G_ServiceQueueList) G_ServiceQueueList->ServiceCalls.Remove(service);
        // Mode 1 takes the row away, as FinalRefresh uses 0 to add and 2 to refresh. It must come
        // before the delete, because the display is handed the call itself.
        GP_UpdateHeldCallDisplay(service, 1, FCalls);
        delete service;
        return;
    }
    auto* queued = dynamic_cast<TCustomQueueCall*>(call);
    if (!queued) return;
    // Subscribers are told while the call still exists; the queues list drops it just after.
    FCalls.Announce(crlQueuedCalls, callID, crmRemove);
    StatusTrace([&] { return StatusHubLine(QStringLiteral("\"Delete call from queue call list\"")); });
    if (G_QueuesList) G_QueuesList->DeleteCall(queued->DestinationUnique, nullptr, callID);
    AfterEndedCall(false, false);
}

void TCallStatusHandling::EndLocalCall(const TCallStatusEvent& event, TLocalCall* call) {
    const int32_t callID = call->CallID;
    TCallHandlingMarks& marks = call->Marks;
    ICallStatusWindow& window = GP_Service<ICallStatusWindow>();
    G_DialledBLFDeviceDDID.clear();
    // The history reads number, category and cause from the call, so this has to run before the
    // extension deletes it.
    GP_UpdateHistoryEntry(*call, event.Record.CallStatus, 0);

    TCustomCallObject* linked = call->LinkedCall();
    if (!linked) {
        GP_Service<ICallsUI>().ClearDialingBox();
    } else {
        // A failed consultation keeps telling the operator why.
        const QString shown = window.DialingBoxText();
        const bool failureShown =
            shown == strBUSY_CAPTION || shown == strFAIL_CAPTION || shown == strINVALID_CAPTION;
        // The dialling box also keeps its text while a clear was requested on the partner.
        // ReleaseHeldPartner resets that request, so the test has to come first.
        if (!linked->Marks.ClearRequested && !failureShown) GP_Service<ICallsUI>().ClearDialingBox();
    }
    // Has to run before the active call is cleared below. ReleaseHeldPartner makes the partner
    // active only if this call still is the active one, and after clearing that test would fail.
    if (linked && linked->Status() == ICDAC_STATUS_HELD) ReleaseHeldPartner(event, call, linked);

    TExtensionDetails* extension = StatusExtension();
    // If the partner has just become active, this no longer matches and the hold form stays open.
    if (extension && extension->CurrentCall == call) {
        extension->CurrentCall = nullptr;
        window.CloseHoldForm();
    }
    if (marks.AutoHoldAnswer != ahaoNone) {
        StatusTrace([&] { return StatusHubLine(QStringLiteral("\"WM_AUTOHOLDANSWER\"")); });
        // Posted with call ID 0, since the value alone says what to do and this call is about to
        // go.
        PostKey(TCallWindowMessage::AutoHoldAnswer, 0, marks.AutoHoldAnswer);
    }
    // Copied now because the marks belong to the call, which is deleted a few steps below, while
    // AfterEndedCall still needs the answer.
    const bool failed = marks.CallFailed;
    // The removal also takes the call out of the feed's current calls, so that AfterEndedCall
    // counts what is left.
    FCalls.Announce(crlCurrentCalls, callID, crmRemove);
    StatusTrace([&] { return StatusHubLine(QStringLiteral("\"Delete call from matching list\"")); });
    if (extension) extension->DeleteCall(callID);
    // The number is kept as long as another call remains on the extension.
    if (!extension || extension->Calls.Count() == 0) G_LastDialledNumber.clear();
    GP_Service<ICallHandlingLink>().RefreshToolButtonsForSelection();
    AfterEndedCall(true, failed);
}

// The consultation ended while its partner waits on hold: the partner comes back, is transferred blind,
// or goes on to the park-and-page or page response under way.
void TCallStatusHandling::ReleaseHeldPartner(const TCallStatusEvent&, TLocalCall* call,
                                             TCustomCallObject* linked) {
    const int32_t callID = call->CallID;
    TCallHandlingMarks& marks = call->Marks;
    TCallHandlingMarks& linkedMarks = linked->Marks;
    // The requests made on the partner belonged to the consultation that has just ended; left set,
    // they would be taken for requests on the partner's next call.
    linkedMarks.ClearRequested = false;
    linkedMarks.CompletionRequested = false;
    linked->CauseNone = false;
    linked->SetInConference(false);
    // The partner is retrieved if nothing else claims it: the operator did not hold it on purpose,
    // no blind transfer waits, and no park-and-page or page response is under way. A partner held
    // on purpose with none of these pending gets no message and stays on hold.
    if (!linked->IsHeldByOperator() && !linkedMarks.PerformBlindXFer && !marks.ParkAndPagePending &&
        !marks.PageResponsePending) {
        G_PerformingBlindXFer = false;
        // When the switch answers held calls by itself, a retrieve request from here would be a
        // second one for the same call.
        if (!(Qelcfg && Qelcfg->SwitchAutoAnswersHeldCalls)) {
            StatusTrace([&] {
                return StatusHubLine(QStringLiteral("\"WM_RETRIEVECALL\",%1\"IPCID:%2\""))
                    .arg(linked->LeftConference()
                             ? QStringLiteral("\"Retrieving cancelled conference held call\",")
                             : QString())
                    .arg(linked->CallID);
            });
            PostKey(TCallWindowMessage::RetrieveCall, linked->CallID);
        }
    } else if (marks.ParkAndPagePending) {
        // Cleared before posting, so the step is started once. Park-and-page goes before a page
        // response, and both go before a blind transfer that is also marked.
        marks.ParkAndPagePending = false;
        StatusTrace(
            [&] { return StatusHubLine(QStringLiteral("\"WM_PARKNPAGE\",\"IPCID:%1\"")).arg(callID); });
        PostKey(TCallWindowMessage::ParkNPage, callID);
    } else if (marks.PageResponsePending) {
        marks.PageResponsePending = false;
        StatusTrace([&] {
            return StatusHubLine(QStringLiteral("\"WM_PROCESSPAGERESPONSE\",\"IPCID:%1\"")).arg(callID);
        });
        PostKey(TCallWindowMessage::ProcessPageResponse, callID);
    } else if (linkedMarks.PerformBlindXFer) {
        // Without a dialled destination the number is taken from the call selected in the window.
        if (linked->TransferToDialledNumber.isEmpty()) {
            StatusTrace([&] {
                return StatusHubLine(
                           QStringLiteral("\"Blind Transfer without a destination detected, might have been "
                                          "triggered externally\",\"CallID: %1"))
                    .arg(linked->CallID);
            });
            GP_CatchLogContinue(
                "GP_ProcessIPCallEvent\",\"Error trying to sort out extension to transfer to", [&] {
                    TExtensionDetails* extension = StatusExtension();
                    const int32_t selectedID = GP_Service<ICallControlWindow>().SelectedCurrentCallID();
                    TCustomCallObject* selected = extension ? extension->FindCall(selectedID) : nullptr;
                    // The number wanted is that of the other leg. If the selected call 12 is held
                    // and linked to call 15, whose remote party is 204, the transfer goes to 204
                    // and not to the caller waiting on 12.
                    if (selected && selected->Status() == ICDAC_STATUS_HELD && selected->LinkedCall())
                        selected = selected->LinkedCall();
                    if (!selected) return;
                    const QString number = selected->GetRemotePartyInfo()->Number;
                    linked->TransferToDisplayExt = number;
                    linked->TransferToDialledNumber = number;
                    StatusTrace([&] {
                        return StatusHubLine(QStringLiteral("\"Blind Transfer with discovered number: ")) +
                               number;
                    });
                });
        }
        BlindXFerCall(linked, ICDAC_STATUS_HELD);
    }
    TExtensionDetails* extension = StatusExtension();
    // A partner the operator holds on purpose gets no retrieve message, so it takes over as the
    // active call here. Otherwise the active call is left for EndLocalCall to clear.
    if (extension && extension->CurrentCall == call && linked->IsHeldByOperator())
        extension->CurrentCall = linked;
    call->SetLinkedCall(nullptr);
}

void TCallStatusHandling::BlindXFerCall(TCustomCallObject* held, int32_t status) {
    GP_CatchLogContinue("Genproc.BlindXFerCall", [&] {
        TCallHandlingMarks& marks = held->Marks;
        // Everything the window needs is copied into a record that the message owns, so the
        // transfer does not depend on the held call still being there.
        auto info = std::make_unique<TCompleteCallInfo>();
        info->CallID = held->CallID;
        info->Destination = held->TransferToDialledNumber;
        info->DDID = held->CallForDDID;
        info->RRG = held->CallForRRG;
        // Must be read before the mark is cleared two lines down. Failed grants the permission
        // when the consultation met a busy destination, and the transfer then waits there as a
        // campon.
        info->CompletionType = marks.AllowCampon ? ICDCC_TYPE_CAMPON : ICDCC_TYPE_TRANSFER;
        // Both marks are spent with this one request; a later consultation on the same held call
        // starts without them.
        marks.PerformBlindXFer = false;
        marks.AllowCampon = false;
        StatusTrace([&] {
            return QStringLiteral(
                       "\"Genproc.BlindXFerCall\",\"WM_BLINDXFERCALL\",\"IPCID:%1\",\"CallStatus:%2\"")
                .arg(held->CallID)
                .arg(GetICDCodeName(cfCallStatus, status));
        });
        FMainWindow.Post(
            std::make_unique<TCallWindowEvent>(TCallWindowMessage::BlindXferCall, std::move(info)));
    });
}

// After a local or queued call has gone: the blind-transfer flag, the sounds and the pop-up.
void TCallStatusHandling::AfterEndedCall(bool localCall, bool failed) {
    ICallsUI& calls = GP_Service<ICallsUI>();
    ICallStatusWindow& window = GP_Service<ICallStatusWindow>();
    // Counted after the ended call's removal was announced, so 0 means that it was the last one.
    const bool noCurrentCalls = FCalls.ActiveCallCount() == 0;
    // While other calls remain, a blind transfer may still be in progress, so the flag survives
    // unless the ended call had failed.
    if (G_PerformingBlindXFer && (noCurrentCalls || failed)) G_PerformingBlindXFer = false;
    const bool waiting = StatusQueuedCallsWaiting();
    // The beep and the queue sound need both a current call and a waiting one. With two calls
    // waiting and no current call left they stop, and the ring below takes over.
    if (noCurrentCalls || !waiting) {
        if (G_AppTimer) G_AppTimer->SetBeepTimerState(false);
        window.StopQueuedCallSound();
    }
    if (waiting && localCall && G_AppTimer) {
        // Stopped, run once by hand and started again, so the operator hears the waiting call at
        // once and the next ring comes a full interval later.
        G_AppTimer->SetRingTimerState(false);
        calls.ExecRingTimer();
        G_AppTimer->SetRingTimerState(true);
    }

    const bool popupOnQueued = G_DBUserPreferences && G_DBUserPreferences->PopupOnQueuedCalls;
    // Asked for only when the general pop-up is off. With it on, a priority call brings the window
    // up in the same way as an ordinary waiting call.
    const bool priority = !popupOnQueued && window.HasPriorityCall();
    if (!popupOnQueued && !priority) return;
    // A recall in the service queue counts like a waiting call, so it can raise the window even
    // when the queues are empty.
    bool recalls = false;
    for (const TCallProgressRow& row : FCalls.CallProgressRows()) {
        const TCustomQueueCall* service =
            G_ServiceQueueList ? G_ServiceQueueList->ServiceCalls.FindCall(row.CallID) : nullptr;
        if (service && GP_IsRecallCall(*service)) recalls = true;
    }
    if (priority)
        window.MaximizeApp(3);
    else if (waiting || recalls)
        window.MaximizeApp(2);
}

void TCallStatusHandling::Information(const TCallStatusEvent& event, TCustomCallObject* call) {
    const TICDAgentCallRecord& record = event.Record;
    const int32_t callID = call->CallID;
    TCallHandlingMarks& marks = call->Marks;
    auto* service = dynamic_cast<TServiceQCall*>(call);
    // True for a service queue call that this client itself put there; other operators' page
    // errors are left to them.
    const bool own = service && service->InstigatorRef == event.ClientReference;

    const QString& replyType = call->PageResponse->ReplyType;
    if (record.CallData == ERC_RECALL && record.CallCause == EC_INCOMPATIBLE_DESTINATION &&
        !event.ServiceQueueRef.isEmpty() && own &&
        (replyType == QLatin1String("VMAIL") || replyType == QLatin1String("CAMPON") ||
         replyType == QLatin1String("NOW"))) {
        StatusTrace([&] { return QString("\"ProcessIPCallEvent\",\"Add page error queue data to call\""); });
        GP_AddQueueDataToCall(callID, PACKET_TYPE_SYSTEM, "Console_PageError", false, event.ServiceQueueRef,
                              QString());
        // The mark is set on the call object as well as in the queue data sent above, so code that
        // reads the object sees it at once.
        call->PageResponse->PageError = true;
    }
    // This tests the event's cause, whereas the recall block below tests its call data. The two
    // fields are separate, and one event can satisfy either or both.
    if (record.CallCause == EC_RECALL) DisplayXMLMsgReply(event, call);

    if (record.CallData == ERC_RECALL) {
        const bool serial = call->CallReason == QLatin1String("Serial Call");
        if (marks.UserRecalled && !serial) {
            // Keeps FinalRefresh from adding a row for a call that is going straight back to the
            // operator. A row already displayed is still refreshed.
            marks.ToDisplay = false;
            StatusTrace([&] {
                return StatusHubLine(QStringLiteral("\"WM_USERRECALL\",\"IPCID:%1\",\"Reason:%2\""))
                    .arg(callID)
                    .arg(call->CallReason);
            });
            // The value tells the window whether a campon (1) or another kind of call (0) was
            // recalled.
            PostKey(TCallWindowMessage::UserRecall, callID,
                    call->CallReason == QLatin1String("Campon") ? 1 : 0);
        } else if (service && serial) {
            // An event without a cause must not wipe the one stored earlier, which the serial
            // call's recall text is built from.
            if (record.CallCause != EC_NONE) call->SetCallCause(record.CallCause);
            // Several clients may see the same serial call; the one that instigated it takes
            // ownership and carries it on.
            if (record.CallInstigationData == event.ClientReference) {
                // The stored owner is compared first and updated below, so the ownership packet is
                // sent once and not with each further recall event.
                if (call->DataAddedBy != event.ClientReference) {
                    StatusTrace(
                        [&] { return StatusHubLine(QStringLiteral("\"Updating data packet ownership\"")); });
                    GP_AddQueueDataToCall(callID, PACKET_TYPE_SYSTEM, "Console_DataAddedBy", false,
                                          event.ServiceQueueRef, event.ClientReference);
                    call->DataAddedBy = event.ClientReference;
                }
                if (record.CallCause == EC_CALL_COMPLETED) {
                    StatusTrace([&] {
                        return StatusHubLine(QStringLiteral("\"WM_SERIALCALL\",\"IPCID:%1\",\"Reason:%2\""))
                            .arg(callID)
                            .arg(call->CallReason);
                    });
                    // A completed leg sends the serial call back to the window; other causes leave
                    // it waiting in the list.
                    PostKey(TCallWindowMessage::SerialCall, callID);
                }
            }
        }
    }
    if ((record.CallData == ERC_VOICE_ON || record.CallData == ERC_VOICE_OFF) &&
        dynamic_cast<TQueueCall*>(call)) {
        // Voice on and voice off share this branch, and the flag follows whichever came.
        call->InVoice = record.CallData == ERC_VOICE_ON;
        if (marks.Displayed) FCalls.Announce(crlQueuedCalls, callID, crmRefresh);
    }
}

void TCallStatusHandling::Failed(const TCallStatusEvent& event, TCustomCallObject* call) {
    const TICDAgentCallRecord& record = event.Record;
    // Read when the call ends: a failed call clears the blind-transfer flag even though other
    // calls remain.
    call->Marks.CallFailed = true;
    call->SetCallCause(record.CallCause);
    // Only a call on the operator's own phone is a consultation or the active call.
    TExtensionDetails* extension = dynamic_cast<TLocalCall*>(call) ? StatusExtension() : nullptr;
    TCustomCallObject* active = extension ? extension->CurrentCall : nullptr;
    const bool busy = record.CallData == EC_BUSY || record.CallData == EC_TRUNKS_BUSY;
    // A failure while the active call is on hold is a failed consultation, so the held call stays
    // active and its transfer marks are adjusted. The link lets the end of this call bring the
    // held one back.
    if (active && active != call && active->Status() == ICDAC_STATUS_HELD) {
        call->SetLinkedCall(active);
        TCallHandlingMarks& heldMarks = active->Marks;
        if (busy) {
            // A call that is or was part of a conference is not offered for campon, even on a busy
            // destination.
            if (active->LeftConference() || call->InConference()) {
                heldMarks.AllowCampon = false;
            } else {
                // If held call 12 was to go to 204 and 204 is busy, 12 may now camp on there,
                // unless it was a direct transfer. A display extension entered earlier is kept,
                // and an empty one is filled with the failed call's number.
                heldMarks.AllowCampon = !heldMarks.DirectTransfer;
                if (active->TransferToDisplayExt.isEmpty())
                    active->TransferToDisplayExt = call->GetRemotePartyInfo()->Number;
            }
        } else {
            // For failures other than busy, the destination is forgotten so that a later transfer
            // does not go to a number that cannot be reached.
            active->TransferToDisplayExt.clear();
            active->TransferToDialledNumber.clear();
        }
        G_PerformingBlindXFer = false;
    } else if (extension) {
        // With no held partner, the failed call itself is the active one until it ends.
        extension->CurrentCall = call;
    }
    // Do not disturb comes first, since such a device can also report busy and the operator should
    // see the real cause. EndLocalCall later reads these captions back from the dialling box to
    // decide whether to keep them.
    const QString& why = GP_DialledDeviceInDND()                          ? strDO_NOT_DISTURB_CAPTION
                         : busy                                           ? strBUSY_CAPTION
                         : record.CallData == EC_INCOMPATIBLE_DESTINATION ? strINVALID_CAPTION
                                                                          : strFAIL_CAPTION;
    GP_Service<ICallStatusWindow>().SetDialingBoxText(why);
}

void TCallStatusHandling::DisplayXMLMsgReply(const TCallStatusEvent& event, TCustomCallObject* call) {
    const int32_t status = event.Record.CallStatus;
    // The reply form belongs to a call that alerts or brings news, so an event in another status
    // shows none.
    if (status != ICDAC_STATUS_ALERTING && status != ICDAC_STATUS_INFORMATION) return;
    if (call->PageResponse->ReplyType.isEmpty()) return;
    StatusTrace([&] { return QString("\"GP_DisplayXMLMsgReply\",\"WM_SHOWXMLMSGFORM\""); });
    PostKey(TCallWindowMessage::ShowXMLMsgForm, call->CallID);
}

void TCallStatusHandling::FinalRefresh(const TCallStatusEvent&, TCustomCallObject* call) {
    TCallHandlingMarks& marks = call->Marks;
    ICallStatusWindow& window = GP_Service<ICallStatusWindow>();
    const int32_t callID = call->CallID;
    auto* service = dynamic_cast<TServiceQCall*>(call);
    // The service queue test comes first, and a service call is kept out of the queued branch even
    // if its class is a kind of queue call.
    const bool queued = !service && dynamic_cast<TCustomQueueCall*>(call);
    if (marks.Displayed) {
        if (service) {
            // A serial call that is not to be displayed, as when it goes on to its next number,
            // loses its row instead of being refreshed.
            const bool hide = call->CallReason == QLatin1String("Serial Call") && !marks.ToDisplay;
            GP_UpdateHeldCallDisplay(call, hide ? 1 : 2, FCalls);
            // With the mark reset, a later event that finds the call due for display adds the row
            // again instead of refreshing one that is gone.
            if (hide) marks.Displayed = false;
        } else if (queued) {
            // Working out the texts is skipped while no subscriber shows this queue.
            if (FCalls.ShowsQueue(call->DestinationUnique)) {
                GP_SetCallDisplayTexts(*call);
                FCalls.Announce(crlQueuedCalls, callID, crmRefresh);
            }
        } else {
            GP_SetCallDisplayTexts(*call);
            FCalls.Announce(crlCurrentCalls, callID, crmRefresh);
        }
        return;
    }
    // The call has no row yet and is not due for one.
    if (!marks.ToDisplay) return;
    if (service) {
        GP_UpdateHeldCallDisplay(call, 0, FCalls);
        // Makes the next event refresh the row instead of adding a second one.
        marks.Displayed = true;
    } else if (queued) {
        if (FCalls.ShowsQueue(call->DestinationUnique)) {
            GP_SetCallDisplayTexts(*call);
            FCalls.Announce(crlQueuedCalls, callID, crmAdd);
        }
        // The window is raised even if no list shows this queue, so the operator hears of the call
        // in any case. A priority call does so regardless of the user's pop-up setting.
        if (call->PriorityFlagged())
            window.MaximizeApp(3);
        else if (G_DBUserPreferences && G_DBUserPreferences->PopupOnQueuedCalls)
            window.MaximizeApp(0);
    } else {
        // The texts are set before the announcement, because subscribers are given just the call's
        // ID and may read the texts as soon as they are told.
        GP_SetCallDisplayTexts(*call);
        FCalls.Announce(crlCurrentCalls, callID, crmAdd);
        if (G_DBUserPreferences && G_DBUserPreferences->PopupOnMyCalls) window.MaximizeApp(1);
    }
}
