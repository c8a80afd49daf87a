/*
 * Handles the server's answers to the console's requests, confirmed or refused, by finding which
 * field of TInvokeIDs holds the answer's invoke id and running the matching row of kRows. A TReply
 * carries one answer through the row's flags and step; on a failure the steps also decide what
 * Report shows. Both entry points first offer the id to other owners of requests, and a refused
 * login has its own path. TInvokeIDs is shared state: besides the ids it holds the calls that
 * requests were made for, and a confirmed move or park leaves its call and reason there for the
 * blind transfer that follows. Steps therefore read those fields before clearing them.
 */
#include "session/core/ConfirmationHandling.h"

#include "session/links/ScreenPopLink.h"

#include "core/Exception.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "ct_client/CTServerEvents.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/environment/EnvironmentServices.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "session/messages/MessageFormat.h"
#include "session/messages/SessionLog.h"
#include "session/threads/AppTimer.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/ui/ConsoleUI.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelXMLConfig.h"

#include <atomic>

namespace {

const QString kConfirmation = QStringLiteral("EVT_Process_Confirmation");
const QString kFailure = QStringLiteral("EVT_Process_Failure");
const QString kNoCall = QStringLiteral("No call. Not displaying error message.");
constexpr uint16_t kButtonOK = 4;
// Box kind for a refused login, in place of the 1 that TReply starts with.
constexpr int32_t kRefusedLoginBox = 2;
// Delay handed to the runtime events thread with the event that a confirmed login queues.
constexpr int32_t kCMATextDelayMS = 1000;

// Call states and types the local call check compares.
constexpr int32_t kStatusAlerting = 1;
// LocalCallCheck's conditions compare these with the status that the call model reports.
constexpr int32_t kStatusConnected = 2;
constexpr int32_t kStatusHeld = 3;
constexpr int32_t kTypeInbound = 1;

// Raised by ConfirmMove when the call is found but has no line. By then the answered slot is
// already cleared, so the exception does not leave the move or park request outstanding.
class EInvalidLineException : public Exception {
public:
    using Exception::Exception;
};

void MouseOn() {
    GP_Service<IReplyConnection>().MouseOn();
}

// Without a call model the count is 0, so rows that need a call stay silent and the row that needs
// an empty list may show its message.
int32_t CurrentCallCount() {
    IReplyCallModel* calls = GP_ReplyCallModel();
    return calls ? calls->CurrentCallCount() : 0;
}

void SetWaitForBlindXFer(bool value) {
    GP_Service<ICallsUI>().SetWaitForBlindXFer(value);
}

// Where a request's id is kept: one of the four kinds of slot.
struct TSlot {
    // Pointers to members, not addresses: the table can be built before a TInvokeIDs exists and is
    // applied to the one in the reply. The S overloads set exactly one of the four, and Holds
    // relies on that.
    int32_t TInvokeIDs::*Id = nullptr;
    std::atomic<int32_t> TInvokeIDs::*Atomic = nullptr;
    QList<int32_t> TInvokeIDs::*Ints = nullptr;
    QStringList TInvokeIDs::*Texts = nullptr;

    // FindRow searches single slots and lists in separate passes and tells them apart by this.
    bool IsList() const { return Ints || Texts; }
    bool Holds(TInvokeIDs& ids, int32_t invokeId) const {
        // No request is ever numbered 0: an empty slot matches nothing.
        if (invokeId == 0) return false;
        if (Id) return ids.*Id == invokeId;
        if (Atomic) return (ids.*Atomic).load() == invokeId;
        if (Ints) return (ids.*Ints).contains(invokeId);
        // The text lists keep ids in decimal, so id 57 matches the entry "57". This last case is
        // reached without a test, as one of the four pointers has to be set.
        return (ids.*Texts).contains(QString::number(invokeId));
    }
    // Clears the slot, or deletes the id's entry from the list.
    void Release(TInvokeIDs& ids, int32_t invokeId) const {
        // A single slot is set to 0 without comparing its value with the id. Call this only for
        // the slot that was found to hold the id, or a newer request's id would be lost.
        if (Id) ids.*Id = 0;
        if (Atomic) (ids.*Atomic).store(0);
        // removeOne deletes the first equal entry only, so other requests in the same list stay
        // outstanding.
        if (Ints) (ids.*Ints).removeOne(invokeId);
        if (Texts) (ids.*Texts).removeOne(QString::number(invokeId));
    }
};

// The field's type selects the overload, so a table row names the field and gets the right kind of
// slot without stating it.
TSlot S(int32_t TInvokeIDs::*member) {
    TSlot s;
    s.Id = member;
    return s;
}
// An atomic field needs its own pointer type, as it is read with load and written with store.
TSlot S(std::atomic<int32_t> TInvokeIDs::*member) {
    TSlot s;
    s.Atomic = member;
    return s;
}
TSlot S(QList<int32_t> TInvokeIDs::*member) {
    TSlot s;
    s.Ints = member;
    return s;
}
// For lists that keep the ids as text.
TSlot S(QStringList TInvokeIDs::*member) {
    TSlot s;
    s.Texts = member;
    return s;
}

// One reply being handled.
struct TReply {
    // Confirmations leave the reason at 0; failures pass the server's reason code.
    TReply(TICDAgent& agent, TInvokeIDs& ids, int32_t id, int32_t reason = 0)
        : Agent(agent), Ids(ids), Id(id), Reason(reason) {}

    TICDAgent& Agent;
    // A reference to the session's ids, so what a step changes here is seen by later requests and
    // replies.
    TInvokeIDs& Ids;
    int32_t Id = 0;
    int32_t Reason = 0;
    // Set before a row's actions run. The refused login path has no row and leaves it nullptr, so
    // Release must not be called there.
    const TSlot* Slot = nullptr;
    // Failure only: what the report shows.
    QString ReasonText;
    // Starts as the row's text and may be replaced by the row's step. If it is blank, no box
    // appears.
    QString Message;
    int32_t BoxKind = 1;
    // Ends the report entirely: neither a box nor a download retry follows. A step may set it, as
    // FailAgentReady does.
    bool Stop = false;
    // Sends the reason to ProcessDownloadFailure in place of a message box.
    bool Retry = false;
    bool Show = true; // false when the row's call condition does not hold

    // Needs Slot to be set. Rows whose confirm action is caNothing, or whose fail flags lack
    // ffClear, call this from their step if the slot is to be emptied.
    void Release() const { Slot->Release(Ids, Id); }
};

// Confirmation column.
enum TConfirmAction : uint8_t {
    caNothing, // the row matches and nothing happens
    caClear,   // the slot is cleared (the entry removed)
    caSkip,    // the confirmation does not look at this slot
};
// Failure column.
enum TFailFlag : uint16_t {
    // Empties the slot before the fail step runs. Rows without it leave the clearing to their
    // step, as the move, park and blind transfer rows do.
    ffClear = 1 << 0,
    // Calls MouseOn.
    ffPointer = 1 << 1,
    ffFailed = 1 << 2, // RequestFailed for a waiting caller
    // Report hands the failure to the download handling and does not show the row's text.
    ffRetry = 1 << 3,
    // No report follows, but the row's fail step still runs.
    ffStop = 1 << 4,
    ffWithCalls = 1 << 5,          // only with a row in the current call list
    ffTwoCalls = 1 << 6,           // only with two rows
    ffNoCalls = 1 << 7,            // only with none
    ffUnlessInvalidState = 1 << 8, // reason 11 stops the row without a message
};

using TStep = void (*)(TReply&);

// One request kind and what its two possible answers do. Rows are searched from the top, so if two
// fields of the same kind, single or list, held one id, the earlier row would win.
struct TRow {
    const char* Name;
    TSlot Slot;
    TConfirmAction Confirm;
    TStep ConfirmStep; // runs after the confirm action
    // TFailFlag bits combined with |; 0 leaves everything to the fail step.
    uint16_t Fail;
    // An address, so building the table does not depend on the text being constructed already, and
    // the text is read when the failure arrives. nullptr means that the fail step supplies a
    // message or none is shown.
    const QString* Message;
    TStep FailStep; // runs after the fail flags, before the call conditions
};

// ---- confirmation steps

void ConfirmLogin(TReply&) {
    // The event is queued only if the runtime events thread exists. The row's action is caNothing,
    // so the Login id stays set after the confirmation.
    if (auto thread = GP_RuntimeEventsThread())
        thread->AddOfflineEvent(nullptr, retCMATextScreen, kCMATextDelayMS);
}

void ConfirmPasswordChange(TReply&) {
    GP_Service<IReplyDialogs>().PassphraseChangeConfirmed();
}

void ConfirmAdministratorMessage(TReply&) {
    GP_Service<IReplyDownload>().ClearAdministratorMessage();
}

void ConfirmCreateContact(TReply& r) {
    const QString& reference = r.Agent.EventAgentReference();
    // The reference the server gave the new contact is offered to the contact details; the trace
    // is written only if they took it.
    if (GP_Service<IReplyDialogs>().ContactEditingTakeReference(reference))
        GP_SessionTrace({kConfirmation, QStringLiteral("Add Contact via contact details"),
                         QStringLiteral("EventAgentReference:") + reference});
}

void ConfirmNewDirGroup(TReply& r) {
    GP_SessionTrace({kConfirmation, QStringLiteral("Add directory group"),
                     QStringLiteral("EventAgentReference:") + r.Agent.EventAgentReference()});
    // Hands the server's reference for the new group to the personal group dialog.
    GP_Service<IReplyDialogs>().PersonalDirGroupTakeReference(r.Agent.EventAgentReference());
}

void TracePreferences(TReply& r, const char* what) {
    GP_SessionTrace({kConfirmation, QString::fromLatin1(what),
                     QStringLiteral("EventAgentReference:") + r.Agent.EventAgentReference()});
}
// A preference record's add answered after its sender stopped waiting: kept as "invoke=reference" for
// the record's next save (an empty reference: refused, so it is added again then).
void NoteLatePreferenceAdd(TReply& r, const QString& reference) {
    // Most answers end here, because their id is not in the list of adds whose sender gave up. The
    // removal doubles as the test, which is why the UnconfirmedPreferenceAdds row clears nothing
    // itself: had the row removed the id first, this would find nothing and the reference would be
    // lost.
    if (!r.Ids.UnconfirmedPreferenceAdds.removeOne(r.Id)) return;
    GP_SessionTrace({kConfirmation, QStringLiteral("Late answer to a user preferences add"),
                     QStringLiteral("InvokeID:") + QString::number(r.Id),
                     QStringLiteral("EventAgentReference:") + reference});
    // With id 57 and reference "P9" the entry is "57=P9"; a refused add gives "57=". The + binds
    // tighter than <<, so one joined string is appended.
    r.Ids.LatePreferenceReferences << QString::number(r.Id) + QLatin1Char('=') + reference;
}
void ConfirmLatePreferenceAdd(TReply& r) {
    NoteLatePreferenceAdd(r, r.Agent.EventAgentReference());
}
void FailLatePreferenceAdd(TReply& r) {
    // The empty reference marks the add as refused. For the two update rows this runs as well as
    // their usual failure handling, since an id may be in their slot and in the unconfirmed list.
    NoteLatePreferenceAdd(r, QString());
}
void ConfirmNewDirectoryPreferences(TReply& r) {
    TracePreferences(r, "Add personal dir group user preferences");
}
void ConfirmDirectoryFramesPreferences(TReply& r) {
    TracePreferences(r, "Add directory user preferences");
}
void ConfirmUpdateUserPreferences(TReply& r) {
    TracePreferences(r, "Add user settings to DB");
    // FindRow stops at the first match, so the row of the unconfirmed list is not reached when
    // this row holds the id. The late add therefore has to be noted here too.
    ConfirmLatePreferenceAdd(r);
}
void ConfirmDeleteUserPreferences(TReply& r) {
    TracePreferences(r, "Delete directory group user preferences");
}

void ConfirmAmendSpeedDial(TReply&) {
    // The window is closed on a confirmation only; the failure side of the row has no step and
    // just shows its message.
    GP_Service<IReplyDialogs>().CloseSpeedDialWindow();
}

void SetRetractAction(bool enabled, bool onlyWhenVisible) {
    IActionsUI& ui = GP_Service<IActionsUI>();
    // With onlyWhenVisible a hidden action is left as it is. Enabling after a sent page uses that
    // form, while disabling after a recall applies whether the action is shown or not.
    if (!onlyWhenVisible || ui.ActionVisible(caRetractLastPageMsgAction))
        ui.SetActionEnabled(caRetractLastPageMsgAction, enabled);
}

void ConfirmSendXMLMessage(TReply& r) {
    GP_SessionTrace({kConfirmation, QStringLiteral("EventAgentRef:") + r.Agent.EventAgentReference()});
    // Kept so that the last page can be recalled. A later page overwrites it, so only the most
    // recent one can be retracted this way.
    r.Ids.LastPageMessageRef = r.Agent.EventAgentReference();
    r.Release();
    SetRetractAction(true, true);
}

void ConfirmRecallXMLMessage(TReply& r) {
    // The page is gone, so its reference is dropped and the retract action goes off with it.
    r.Ids.LastPageMessageRef.clear();
    r.Release();
    SetRetractAction(false, false);
}

void AnswerResetTimerOff() {
    // Used for both outcomes of answering a queued call, so that the timer does not stay on after
    // the reply.
    if (G_AppTimer) G_AppTimer->SetAnswerResetTimerState(false);
}

void ConfirmAnswerQueued(TReply& r) {
    AnswerResetTimerOff();
    r.Release();
}

void ConfirmDevicePickup(TReply& r) {
    // Tells the environment that the picked-up call is to be answered; FailDevicePickup sets it
    // back to false.
    if (G_LocalEnvironment) G_LocalEnvironment->AnswerPickedUpCall = true;
    r.Release();
}

void ConfirmLocalCall(TReply& r) {
    // -1 means that no call is awaiting a reply. The slot itself was already cleared by the row's
    // caClear.
    r.Ids.LocalCallID = -1;
}

void ConfirmAnswerCall(TReply& r) {
    // An answered call may have been tracked under any of three ids, so all of them are reset.
    r.Ids.LocalCallID = -1;
    r.Ids.AnswerQCallID = -1;
    r.Ids.AnswerNextQCallID = -1;
}

void ConfirmRecordCall(TReply& r) {
    GP_Service<IActionsUI>().SetActionEnabled(caCallControlRecordAction, false);
    if (G_AppTimer) G_AppTimer->SetRecordTimerState(true);
    r.Release();
    // RecordCall holds the request's id and RecordCallID the call's. The call is marked while
    // RecordCallID still names it; the reset to -1 has to come after.
    if (IReplyCallModel* calls = GP_ReplyCallModel()) calls->MarkCallRecorded(r.Ids.RecordCallID);
    r.Ids.RecordCallID = -1;
}

void ConfirmCallCompletion(TReply& r) {
    // Released before the lookup, so the request counts as answered even if its call has left the
    // service queue.
    r.Release();
    IReplyCallModel* calls = GP_ReplyCallModel();
    TServiceQCallFacts call;
    if (!calls || !calls->FindServiceQCall(r.Ids.CompletionCallID, call)) return;
    // This does not end the handling: the branches below still run for the same call and may
    // update its display again.
    if (call.RemoveOnCompletion) calls->UpdateHeldCallDisplay(call.CallID, 1);
    if (call.CallReason == QLatin1String("Page") && call.PageToSend) {
        // The page is taken off the call before the queue check, so it is no longer pending on the
        // call even when there is no service queue to send it through.
        calls->ClearPageToSend(call.CallID);
        if (calls->ServiceQueueCount() == 0) {
            GP_SessionTrace({kConfirmation, QStringLiteral("No Service Queues")});
            return;
        }
        GP_SessionTrace({kConfirmation, QStringLiteral("GP_SendXMLMessage")});
        // The page goes out through the first service queue, whatever the number of queues.
        calls->SendPageMessage(call.CallID, calls->FirstServiceQueueRef());
    } else if (call.UserRecalled && !call.UserDisplayCampon && !call.UserDisplaySerialCall) {
        // Reached for a recalled call shown neither as a camp-on nor as a serial call: its cause
        // is reset and its display updated with 0, where other calls get 2.
        calls->SetCallCause(call.CallID, -1);
        calls->UpdateHeldCallDisplay(call.CallID, 0);
    } else {
        calls->UpdateHeldCallDisplay(call.CallID, 2);
    }
    if (call.CallReason == QLatin1String("Parked") && !call.ParkForHdrRef.isEmpty() &&
        !call.CallForExt.isEmpty() && G_DBUserPreferences && G_DBUserPreferences->AutoCallAfterPersonalPark) {
        GP_SessionTrace({QStringLiteral("WM_MAKECALL"), QStringLiteral("Destination:") + call.CallForExt});
        // For example, a call with reason "Parked", a contact it was parked for and extension
        // "2045" posts a call to 2045 if the operator's preference is on. Without that preference,
        // the contact or the extension nothing is dialled.
        GP_Service<IReplyWindow>().PostMakeCall(call.CallForExt);
    }
    r.Ids.CompletionCallID = -1;
}

// Returns the address of a lasting text, so the result stays valid after the reason is cleared.
// Reasons not listed, such as "Page" or "Serial Call", give nullptr, which a caller must check
// unless it has already matched one of the four.
const QString* BlindTransferMessage(const QString& reason) {
    if (reason == QLatin1String("Held")) return &strUNABLE_TO_PLACE_CALL_ON_HOLD;
    if (reason == QLatin1String("Parked")) return &strUNABLE_TO_PLACE_CALL_ON_PARK;
    if (reason == QLatin1String("Transfer")) return &strUNABLE_TO_TRANSFER_CALL;
    if (reason == QLatin1String("Campon")) return &strUNABLE_TO_CAMPON_CALL;
    return nullptr;
}

// The server moved or parked the call and names the destination: the console blind-transfers it there.
void ConfirmMove(TReply& r) {
    // ConfirmMove serves both the move and the park row. Which one it was can be read only from
    // the slot, so this comes before the slot is cleared.
    const bool park = r.Ids.ParkCall == r.Id;
    const QString destination = ReturnNumericOnlyString(r.Agent.EventName().trimmed());
    // The request is answered whatever became of its call: a slot left set would hold every later move
    // or park back.
    if (park)
        r.Ids.ParkCall = 0;
    else
        r.Ids.MoveCall = 0;
    // Kept as the last park location even if the call turns out to be gone.
    if (park) GP_Service<IReplyWindow>().SetLastParkLocation(destination);
    TLocalCall* call = r.Ids.MoveCallObject;
    IReplyCallModel* calls = GP_ReplyCallModel();
    // Without a tracked call or a call model, default facts are used and Found decides what
    // follows.
    const TMoveCallFacts facts = call && calls ? calls->MoveCallFacts(call) : TMoveCallFacts();
    if (!facts.Found) {
        GP_SessionTrace({kConfirmation, QStringLiteral("No call object found")});
        // The call was freed while the request was out: nothing may reach it through the tracking.
        r.Ids.MoveCallObject = nullptr;
    } else {
        if (!facts.HasLine) throw EInvalidLineException(QStringLiteral("Call has no line"));
        // Only a park on behalf of a contact is remembered for editing.
        if (park && !facts.ParkForHdrRef.isEmpty())
            GP_Service<IReplyWindow>().SetLastCallParkedForEdit(facts.CallForText);
        // The reason moves on to the second request: MoveCallReason is cleared at the end of this
        // step, and FailMoveBlindTransfer needs the reason to choose its message.
        r.Ids.MoveBlindTransferReason = r.Ids.MoveCallReason;
        // Second half of the move: the call is sent to the destination the server named.
        // MoveBlindTransfer is the slot by which the answer to this request finds its own row;
        // MoveCallObject stays set until then.
        const int32_t result =
            r.Agent.BlindTransfer(r.Ids.MoveBlindTransfer, facts.LineDDID, facts.CallID, destination,
                                  r.Agent.EventSDDID(), r.Agent.EventRRG(), -1);
        GP_SessionTrace({kConfirmation,
                         QStringLiteral("G_OperatorOBJ.BlindTransfer(%1,-1,%2,%3,%4,%5)")
                             .arg(facts.LineDDID, r.Agent.EventRRG(), r.Agent.EventSDDID(), destination)
                             .arg(facts.CallID),
                         QStringLiteral("Result:") + GP_GetReturnCode(result),
                         QStringLiteral("Invoke:") + QString::number(r.Ids.MoveBlindTransfer)});
        // The request did not go out, so the tracking is undone here as FailMoveBlindTransfer
        // would do it: the pending mark, the id, the reason and the call are all reset.
        if (result != ICDRC_SUCCESS) {
            calls->SetPendingMove(call, false);
            GP_Service<IReplyWindow>().CurrentCallListClick();
            // Chosen before the reason is cleared two lines below; afterwards it would match
            // nothing.
            const QString* message = BlindTransferMessage(r.Ids.MoveBlindTransferReason);
            r.Ids.MoveBlindTransfer = 0;
            r.Ids.MoveBlindTransferReason.clear();
            r.Ids.MoveCallObject = nullptr;
            SetWaitForBlindXFer(false);
            if (message) {
                MouseOn();
                GP_DisplayMsgBox(*message, kButtonOK, 1, QString());
            }
        }
    }
    // Cleared whether the call was found or not, so the reason cannot be taken for that of a later
    // move.
    r.Ids.MoveCallReason.clear();
}

void ConfirmMoveBlindTransfer(TReply& r) {
    // The transfer is accepted and the call no longer has to be tracked. The caClear of the row
    // has already zeroed the id.
    r.Ids.MoveCallObject = nullptr;
}

// ---- failure steps

void FailLogout(TReply&) {
    GP_Service<IReplyConnection>().ProcessLogoutFailure();
}

void FailPasswordChange(TReply&) {
    GP_Service<IReplyDialogs>().PassphraseChangeFailed();
}

void FailAgentReady(TReply& r) {
    // The agent was ready already, so the refusal changes nothing: no status text, no pointer
    // change and no message.
    if (r.Reason == ICDEC_ALREADY) {
        r.Stop = true;
        return;
    }
    GP_Service<IStatusUI>().SetStatusPanelText(spAgent, strOS_NOTREADY);
    // This row has neither the pointer flag nor a message, because both depend on the reason
    // checked above.
    MouseOn();
    r.Message = strFAILED_TO_MAKE_AVAILABLE + QStringLiteral("\r") + strCALL_PROCESSING_NOT_AVAILABLE;
}

void FailAgentNotReady(TReply&) {
    // The agent is still ready, so the panel returns to a ready text. The emergency wording needs
    // both queues in emergency and an agent status of 2; otherwise the plain one is used.
    const bool inEmergency = GP_Service<IEnvironmentCalls>().QueuesInEmergency() && G_LocalEnvironment &&
                             G_LocalEnvironment->AgentStatus == 2;
    GP_Service<IStatusUI>().SetStatusPanelText(spAgent, inEmergency ? strOS_READY_INEMERGENCY : strOS_READY);
}

void FailServerInformation(TReply&) {
    GP_Service<IReplyConnection>().ProcessServerInfoFailure();
}

void FailServerDetails(TReply&) {
    GP_Service<IReplyConnection>().ProcessServerDetailsFailure();
}

void FailSSOHomeRealm(TReply&) {
    GP_Service<IReplySSO>().SSORealmFailed();
}

void FailContactDBProperty(TReply&) {
    // A refused property does not hold the logon up: the contact source is marked ready first and
    // then the download is started.
    GP_Service<IReplyDownload>().SetContactSourceReady(true);
    GP_Service<IReplyDownload>().StartLogonDownload();
}

void FailDatabaseDetails(TReply&) {
    // Only marks the source ready; unlike the contact property failure, it does not start the
    // logon download.
    GP_Service<IReplyDownload>().SetContactSourceReady(true);
}

void FailLoginAttempts(TReply&) {
    GP_SessionTrace({kFailure, QStringLiteral("Server failed to send agent login history details!")});
}
void FailRRGDetails(TReply&) {
    GP_SessionTrace({kFailure, QStringLiteral("Server failed to send resource repository group details!")});
}
void FailResourceGroups(TReply&) {
    GP_SessionTrace({kFailure, QStringLiteral("Server failed to send resource group details!")});
}

void FailRole(TReply&) {
    GP_SessionTrace({kFailure, QStringLiteral("Server failed to send role details!")});
    // The empty role is assigned before the received preferences are handed on, so they are passed
    // on even though no role arrived.
    if (G_LocalEnvironment) G_LocalEnvironment->AssignRole(QString());
    GP_Service<IReplyDownload>().HandOnReceivedPreferences();
}

void FailPendingDirGroup(TReply& r) {
    // Shared by adding a contact to a directory group and removing one: after either failure no
    // group is left pending.
    r.Ids.PendingDirGroupRef.clear();
}

void FailForwarding(TReply&) {
    // Shared by do not disturb and call forwarding; the row's own message is still shown.
    GP_Service<IReplyDialogs>().StatusWindowFWDFailure();
}

void FailAnswerQCall(TReply& r) {
    // The row stops the report, so the operator sees no box and the failure is only traced.
    AnswerResetTimerOff();
    r.Ids.AnswerQCallID = -1;
    GP_SessionTrace({kFailure, QStringLiteral("Unable to answer call")});
}

void FailAnswerNextQCall(TReply& r) {
    AnswerResetTimerOff();
    IReplyCallModel* calls = GP_ReplyCallModel();
    const int32_t callID = r.Ids.AnswerNextQCallID;
    // A negative count means that there is no call to count on, either because the model is
    // missing or because it gave no count. The retry checks are then skipped.
    const int32_t count = calls ? calls->IncFailedAnswerCount(callID) : -1;
    if (count >= 0) {
        GP_SessionTrace({kFailure, QStringLiteral("Failed Answer Attempts:") + QString::number(count)});
        if (r.Reason == ICDEC_INVALIDSTATE) {
            // The mark is removed so that the call can be answered again.
            calls->ClearAnsweringMark(callID);
            GP_SessionTrace({kFailure, QStringLiteral("Allow call to be answered again")});
            r.Ids.AnswerNextQCallID = -1;
            // The loaded configuration has precedence; the built-in default applies when there is
            // none.
            const int32_t maxRetries = Qelcfg ? int32_t(Qelcfg->AnswerNextFailureMaxRetries)
                                              : TQelDefaultAppSettings::GetAnswerNextFailureMaxRetries();
            // A setting of 0 ends here with no further attempt. With 3, say, the code goes on and
            // posts AnswerNextCall.
            if (maxRetries == 0) return;
        }
    }
    r.Ids.AnswerNextQCallID = -1;
    GP_SessionTrace({kFailure, QStringLiteral("WM_ANSWERNEXTCALL")});
    // Posted, not called, so the next attempt starts from the main window's message handling after
    // this reply is done. It is also posted when the call was not found or the reason was not an
    // invalid state.
    GP_Service<IFormsUI>().PostToMainWindow(TMainWindowMessage::AnswerNextCall, 0, 0);
}

void FailDevicePickup(TReply&) {
    if (G_LocalEnvironment) G_LocalEnvironment->AnswerPickedUpCall = false;
}

void FailCallCompletion(TReply& r) {
    r.Ids.CompletionCallID = -1;
}

// The call the failed request was for must still be there, in the state the row names; otherwise the
// message would describe a call the operator no longer sees.
void LocalCallCheck(TReply& r, bool (*condition)(int32_t status, int32_t callType)) {
    IReplyCallModel* calls = GP_ReplyCallModel();
    // With no current call there is nothing to look up, so the tracked id is reset and the message
    // suppressed at once.
    if (CurrentCallCount() < 1) {
        r.Ids.LocalCallID = -1;
        GP_SessionTrace({kFailure, kNoCall});
        r.Show = false;
        return;
    }
    int32_t status = 0, callType = 0;
    // The lookup needs LocalCallID, so the reset comes after it. From there the id is cleared
    // whatever the result.
    const bool found = calls && calls->FindCall(r.Ids.LocalCallID, status, callType);
    r.Ids.LocalCallID = -1;
    if (!found) {
        GP_SessionTrace({kFailure, QStringLiteral("No call found. Not displaying error message.")});
        r.Show = false;
    } else if (condition && !condition(status, callType)) {
        GP_SessionTrace({kFailure, QStringLiteral("Not displaying error message.")});
        r.Show = false;
    }
}
void FailRetrieveCall(TReply& r) {
    // If the call is no longer held, for instance because it has become connected (2), the message
    // is suppressed.
    LocalCallCheck(r, [](int32_t status, int32_t) { return status == kStatusHeld; });
}
void FailAnswerCall(TReply& r) {
    // Shown only while an incoming call is still ringing; one that has been answered or has
    // changed state in the meantime gives no message.
    LocalCallCheck(
        r, [](int32_t status, int32_t type) { return type == kTypeInbound && status == kStatusAlerting; });
}
void FailClearCall(TReply& r) {
    // nullptr accepts any state: it is enough that the call still exists.
    LocalCallCheck(r, nullptr);
}
void FailHoldCall(TReply& r) {
    // Only a call that is still connected can be reported as not put on hold.
    LocalCallCheck(r, [](int32_t status, int32_t) { return status == kStatusConnected; });
}

// The moved call's pending-move mark goes and the current call list's selection is re-read.
void ReleaseMovedCall(TReply& r) {
    IReplyCallModel* calls = GP_ReplyCallModel();
    // The mark is taken off while MoveCallObject still points to the call; the pointer is dropped
    // at the end. The slot is released here because the move and park rows have no ffClear.
    if (calls && r.Ids.MoveCallObject) calls->SetPendingMove(r.Ids.MoveCallObject, false);
    GP_Service<IReplyWindow>().CurrentCallListClick();
    r.Release();
    r.Ids.MoveCallObject = nullptr;
}

void FailMoveCall(TReply& r) {
    ReleaseMovedCall(r);
    // A reference to the field itself, not a copy: it becomes empty when MoveCallReason is cleared
    // below, so the text has to be picked first.
    const QString& reason = r.Ids.MoveCallReason;
    const QString* message = nullptr;
    if (reason == QLatin1String("Held"))
        message = &strUNABLE_TO_PLACE_CALL_ON_HOLD;
    else if (reason == QLatin1String("Page"))
        message = &strUNABLE_TO_PLACE_CALL_ON_PARK;
    else if (reason == QLatin1String("AutoPark"))
        message = &strUNABLE_TO_SEND_CALL_TO_DESTINATION;
    else if (reason == QLatin1String("Serial Call"))
        message = &strUNABLE_TO_START_SERIAL_CALL;
    else if (reason == QLatin1String("Transfer"))
        message = &strUNABLE_TO_TRANSFER_CALL;
    else if (reason == QLatin1String("Campon"))
        message = &strUNABLE_TO_CAMPON_CALL;
    // A reason that is not listed leaves the message empty, and Report then shows no box.
    if (message) r.Message = *message;
    r.Ids.MoveCallReason.clear();
    MouseOn();
    SetWaitForBlindXFer(false);
}

void FailParkCall(TReply& r) {
    ReleaseMovedCall(r);
    // The park text does not depend on the move reason, which is only cleared here.
    r.Message = strUNABLE_TO_PLACE_CALL_ON_PARK;
    // Replaces the server's reason text, so the box says that no park device is free.
    if (r.Reason == ICDEC_NORESOURCE) r.ReasonText = strNO_PARK_DEVICES_AVAILABLE;
    r.Ids.MoveCallReason.clear();
    MouseOn();
}

void FailMoveBlindTransfer(TReply& r) {
    IReplyCallModel* calls = GP_ReplyCallModel();
    TLocalCall* call = r.Ids.MoveCallObject;
    // Also a reference into the ids. Each comparison has to come before the reason is cleared near
    // the end.
    const QString& reason = r.Ids.MoveBlindTransferReason;
    if (reason == QLatin1String("Held") || reason == QLatin1String("Parked")) {
        // Held and parked calls carry the pending-move mark, so they are released in the list as
        // after a failed move.
        if (calls && call) calls->SetPendingMove(call, false);
        GP_Service<IReplyWindow>().CurrentCallListClick();
        // Safe to dereference: both reasons of this branch have a text in BlindTransferMessage, as
        // do the two of the next branch.
        r.Message = *BlindTransferMessage(reason);
    } else if (reason == QLatin1String("Transfer") || reason == QLatin1String("Campon")) {
        r.Message = *BlindTransferMessage(reason);
    } else if (reason == QLatin1String("BLF Transfer")) {
        SetWaitForBlindXFer(false);
        // A BLF transfer reports in the dialing box instead of a message box. An invalid state is
        // shown as busy and camp-on is offered; other reasons show the failure caption.
        if (r.Reason == ICDEC_INVALIDSTATE) {
            GP_Service<IReplyWindow>().SetDialingBoxText(strBUSY_CAPTION);
            IActionsUI& ui = GP_Service<IActionsUI>();
            if (ui.ActionVisible(caCallControlCamponAction))
                ui.SetActionEnabled(caCallControlCamponAction, true);
            // The offer mark becomes the opposite of the blind transfer mark: a call with that
            // mark gets false, one without it gets true. The mark is cleared further down, so it
            // must be read here.
            if (calls && call) calls->SetCampOnOfferMark(call, !calls->BlindTransferMark(call));
        } else {
            GP_Service<IReplyWindow>().SetDialingBoxText(strFAIL_CAPTION);
        }
        // Starts the timer that clears the caption from the dialing box, whichever of the two was
        // set.
        if (G_AppTimer) G_AppTimer->SetClearDialBoxTimerState(true);
    } else {
        // Covers the remaining reasons, the empty one included.
        r.Message = strUNABLE_TO_TRANSFER_CALL;
    }
    if (calls && call) calls->SetBlindTransferMark(call, false);
    // The row has no ffClear, so the id is cleared here, together with the call and the reason.
    r.Ids.MoveBlindTransfer = 0;
    r.Ids.MoveCallObject = nullptr;
    r.Ids.MoveBlindTransferReason.clear();
    MouseOn();
    SetWaitForBlindXFer(false);
}

// ---- the slot table

constexpr uint16_t kCP = ffClear | ffPointer;             // clear; pointer
// With the retry flag the row's message is not shown by Report; the download handling takes over.
constexpr uint16_t kCPR = ffClear | ffPointer | ffRetry;  // clear; pointer; retry
constexpr uint16_t kCS = ffClear | ffStop;                // clear; stop
// RequestFailed is set before the slot is cleared, so a caller waiting for the slot to empty finds
// the outcome already recorded.
constexpr uint16_t kFCP = ffFailed | ffClear | ffPointer; // failed; clear; pointer
constexpr uint16_t kFCS = ffFailed | ffClear | ffStop;    // failed; clear; stop
// clear; pointer; message only with a current call
constexpr uint16_t kCPW = ffClear | ffPointer | ffWithCalls;

// Yields a row's first two members from one field name, so the name and the slot cannot disagree.
#define REPLY_SLOT(name) #name, S(&TInvokeIDs::name)

// clang-format off
const TRow kRows[] = {
    // Session and server.
    {REPLY_SLOT(Login), caNothing, ConfirmLogin, 0, nullptr, nullptr}, // refused login: see EVT_Process_Failure
    {REPLY_SLOT(Logout), caNothing, nullptr, kCS, nullptr, FailLogout},
    {REPLY_SLOT(PasswordChange), caClear, ConfirmPasswordChange, kCS, nullptr, FailPasswordChange},
    {REPLY_SLOT(AgentReady), caNothing, nullptr, ffClear, nullptr, FailAgentReady},
    {REPLY_SLOT(AgentNotReady), caNothing, nullptr, kCP, &strMSG_FAILED_AGENT_NOT_READY, FailAgentNotReady},
    {REPLY_SLOT(ServerInformation), caClear, nullptr, kCS, nullptr, FailServerInformation},
    {REPLY_SLOT(ServerDetailsDownload), caNothing, nullptr, kCS, nullptr, FailServerDetails},
    {REPLY_SLOT(SSOHomeRealm), caNothing, nullptr, kCP, &strERROR_RETRIEVING_REALM_INFORMATION, FailSSOHomeRealm},
    {REPLY_SLOT(ContactDBProperty), caNothing, nullptr, kCS, nullptr, FailContactDBProperty},
    {REPLY_SLOT(DatabaseDetailsDownload), caNothing, nullptr, kCS, nullptr, FailDatabaseDetails},
    {REPLY_SLOT(AdministratorMessageProperty), caNothing, ConfirmAdministratorMessage, kCS, nullptr, nullptr},
    {REPLY_SLOT(UseDeviceProperty), caNothing, nullptr, kCS, nullptr, nullptr},
    {REPLY_SLOT(BLFTypeProperty), caNothing, nullptr, kCS, nullptr, nullptr},
    {REPLY_SLOT(CTIAuthenticationProperty), caNothing, nullptr, kCS, nullptr, nullptr},
    {REPLY_SLOT(PresenceAuthenticationProperty), caNothing, nullptr, kCS, nullptr, nullptr},
    {REPLY_SLOT(LoginAttemptsDownload), caNothing, nullptr, kCS, nullptr, FailLoginAttempts},
    {REPLY_SLOT(RRGDetailsDownload), caNothing, nullptr, kCS, nullptr, FailRRGDetails},
    {REPLY_SLOT(ResourceGroupDownload), caNothing, nullptr, kCS, nullptr, FailResourceGroups},
    {REPLY_SLOT(RoleDownload), caNothing, nullptr, kCS, nullptr, FailRole},
    {REPLY_SLOT(ProcessDialPlan), caNothing, nullptr, kCP, &strUNABLE_TO_PROCESS_NUMBER, nullptr},

    // Configuration download.
    {REPLY_SLOT(UserPreferencesDownload), caNothing, nullptr, kCPR, &strUNABLE_TO_DOWNLOAD_USER_PREFERENCES, nullptr},
    {REPLY_SLOT(SpeedDialsDownload), caNothing, nullptr, kCPR, &strSPEED_DIAL_DOWNLOAD_ERROR, nullptr},
    {REPLY_SLOT(NotesKeywordDownload), caNothing, nullptr, kCPR, &strIMPORTANT_NOTES_DOWNLOAD_ERROR, nullptr},
    {REPLY_SLOT(FilterItemDownload), caNothing, nullptr, kCPR, &strQFILTER_ITEMS_DOWNLOAD_ERROR, nullptr},
    {REPLY_SLOT(DirectoryRegionDownload), caNothing, nullptr, kCPR, &strDIR_REGIONS_DOWNLOAD_ERROR, nullptr},
    {REPLY_SLOT(MessageGroupsDownload), caNothing, nullptr, kCPR, &strPAGE_MESSAGES_DOWNLOAD_ERROR, nullptr},
    {REPLY_SLOT(SMSVendorsDownload), caNothing, nullptr, kCPR, &strSMS_VENDORS_DOWNLOAD_ERROR, nullptr},
    {REPLY_SLOT(DefaultDetailsDownload), caNothing, nullptr, kCPR, &strDEFAULT_DETAILS_DOWNLOAD_ERROR, nullptr},
    {REPLY_SLOT(HuntDevicesDownload), caNothing, nullptr, kCPR, &strHUNT_DEVICES_DOWNLOAD_ERROR, nullptr},
    {REPLY_SLOT(QueueDownload), caNothing, nullptr, kCPR, &strQUEUE_DETAILS_DOWNLOAD_ERROR, nullptr},
    {REPLY_SLOT(ContactPropertyDownload), caNothing, nullptr, kCPR, &strCONTACT_PROPERTIES_DOWNLOAD_ERROR, nullptr},
    {REPLY_SLOT(ExtSourceDetailsDownload), caNothing, nullptr, kCPR, &strEXT_SOURCE_DETAILS_DOWNLOAD_ERROR, nullptr},
    {REPLY_SLOT(DirGroupDetailsDownload), caNothing, nullptr, kCPR, &strERROR_RETRIEVING_DIR_GROUP_DETAILS, nullptr},
    {REPLY_SLOT(ContactInfoDownload), caNothing, nullptr, kCPR, &strERROR_RETRIEVING_CONTACT_INFORMATION, nullptr},
    {REPLY_SLOT(ExtSourceMappingDownload), caNothing, nullptr, kCP, &strEXT_SOURCE_DETAILS_DOWNLOAD_ERROR, nullptr},
    {REPLY_SLOT(ContactItemDownload), caNothing, nullptr, kCP, &strCONTACT_ITEMS_DOWNLOAD_ERROR, nullptr},
    {REPLY_SLOT(ContactDetailsDownload), caNothing, nullptr, kCP, &strERROR_RETRIEVING_CONTACT_DETAILS, nullptr},
    {REPLY_SLOT(ContactNumbersDownload), caNothing, nullptr, kCP, &strERROR_RETRIEVING_NUMBER_DETAILS, nullptr},
    {REPLY_SLOT(ContactNumbersExtDownload), caNothing, nullptr, kCP, &strERROR_RETRIEVING_NUMBER_DETAILS, nullptr},
    {REPLY_SLOT(PresenceStatusDownload), caNothing, nullptr, kCP, &strPRESENCE_STATUS_DOWNLOAD_ERROR, nullptr},
    {REPLY_SLOT(ContactStatusDownload), caNothing, nullptr, kCP, &strCONTACT_STATUS_DOWNLOAD_ERROR, nullptr},
    {REPLY_SLOT(DirGroupNumbersDownload), caNothing, nullptr, kCP, &strERROR_RETRIEVING_DIR_GROUP_NO_DETAILS, nullptr},
    {REPLY_SLOT(DirGroupAllocationsDownload), caNothing, nullptr, kCP, &strERROR_RETRIEVING_DIR_GROUP_ALLOC_DETAILS, nullptr},
    {REPLY_SLOT(AgentDownload), caNothing, nullptr, kCP, nullptr, nullptr},
    {REPLY_SLOT(PermissionGroupDownload), caNothing, nullptr, kCP, nullptr, nullptr},

    // Re-requests after record changes.
    {REPLY_SLOT(SpeedDialsRefreshes), caSkip, nullptr, kCP, &strSPEED_DIAL_DOWNLOAD_ERROR, nullptr},
    {REPLY_SLOT(NotesKeywordRefreshes), caSkip, nullptr, kCP, &strIMPORTANT_NOTES_DOWNLOAD_ERROR, nullptr},
    {REPLY_SLOT(FilterItemRefreshes), caSkip, nullptr, kCP, &strQFILTER_ITEMS_DOWNLOAD_ERROR, nullptr},
    {REPLY_SLOT(ContactDetailsRefreshes), caSkip, nullptr, kCP, &strERROR_RETRIEVING_CONTACT_DETAILS, nullptr},
    {REPLY_SLOT(ContactInfoRefreshes), caSkip, nullptr, kCP, &strERROR_RETRIEVING_CONTACT_INFORMATION, nullptr},
    {REPLY_SLOT(ContactItemRefreshes), caSkip, nullptr, kCP, &strMSG_FAILED_AMEND_CONTACT_HDR, nullptr},
    {REPLY_SLOT(DirGroupNumbersRefreshes), caSkip, nullptr, kCP, &strERROR_RETRIEVING_DIR_GROUP_NO_DETAILS, nullptr},
    {REPLY_SLOT(DirGroupDetailsRefreshes), caSkip, nullptr, kCS, nullptr, nullptr},
    {REPLY_SLOT(DirGroupAllocationRefreshes), caSkip, nullptr, kCS, nullptr, nullptr},
    {REPLY_SLOT(AgentRefreshes), caSkip, nullptr, kCS, nullptr, nullptr},
    {REPLY_SLOT(UserPreferencesRefreshes), caSkip, nullptr, kCS, nullptr, nullptr},
    {REPLY_SLOT(ContactPropertyRefreshes), caSkip, nullptr, kCS, nullptr, nullptr},
    {REPLY_SLOT(QueueRefreshes), caSkip, nullptr, kCS, nullptr, nullptr},
    {REPLY_SLOT(MessageGroupRefreshes), caSkip, nullptr, kCS, nullptr, nullptr},
    {REPLY_SLOT(DirectoryRegionRefreshes), caSkip, nullptr, kCS, nullptr, nullptr},
    {REPLY_SLOT(SMSVendorRefreshes), caSkip, nullptr, kCS, nullptr, nullptr},
    {REPLY_SLOT(DefaultDetailsRefreshes), caSkip, nullptr, kCS, nullptr, nullptr},
    {REPLY_SLOT(HuntDeviceRefreshes), caSkip, nullptr, kCS, nullptr, nullptr},
    {REPLY_SLOT(ExtSourceRefreshes), caSkip, nullptr, kCS, nullptr, nullptr},
    {REPLY_SLOT(ExtSourceMappingRefreshes), caSkip, nullptr, kCS, nullptr, nullptr},
    {REPLY_SLOT(RRGDetailsRefreshes), caSkip, nullptr, kCS, nullptr, nullptr},
    {REPLY_SLOT(ResourceGroupRefreshes), caSkip, nullptr, kCS, nullptr, nullptr},
    {REPLY_SLOT(ContactNumbersRefreshes), caSkip, nullptr, kCP, &strMSG_FAILED_AMEND_CONTACT_NUM, nullptr},

    // Contact and directory edits.
    {REPLY_SLOT(CreateContact), caClear, ConfirmCreateContact, kCP, &strMSG_FAILED_ADD_CONTACT, nullptr},
    {REPLY_SLOT(DeleteContact), caClear, nullptr, kCP, &strMSG_FAILED_DELETE_CONTACT, nullptr},
    {REPLY_SLOT(ContactInfo), caClear, nullptr, kCP, &strMSG_FAILED_AMEND_CONTACT_INF, nullptr},
    {REPLY_SLOT(AmendContactNumbers), caClear, nullptr, kCP, &strMSG_FAILED_AMEND_CONTACT_NUM, nullptr},
    {REPLY_SLOT(NewContactNumbers), caClear, nullptr, kCP, &strMSG_FAILED_ADD_CONTACT_NUM, nullptr},
    {REPLY_SLOT(DeleteContactNumbers), caClear, nullptr, kCP, &strMSG_FAILED_DELETE_CONTACT_NUM, nullptr},
    {REPLY_SLOT(ContactItems), caClear, nullptr, kCP, &strMSG_FAILED_AMEND_CONTACT_HDR, nullptr},
    {REPLY_SLOT(PresenceStatusAmendments), caClear, nullptr, kCP, &strMSG_FAILED_AMEND_CONTACT_STATUS, nullptr},
    {REPLY_SLOT(NewDirGroup), caClear, ConfirmNewDirGroup, kFCP, &strNEW_DIR_GROUP_ERROR, nullptr},
    {REPLY_SLOT(AmendDirGroupAllocation), caClear, nullptr, kFCP, &strNEW_DIR_GROUP_ERROR, nullptr},
    {REPLY_SLOT(AmendCommunityItem), caClear, nullptr, kFCP, &strNEW_DIR_GROUP_ERROR, nullptr},
    {REPLY_SLOT(AmendDirGroup), caClear, nullptr, kFCP, &strAMEND_DIR_GROUP_ERROR, nullptr},
    {REPLY_SLOT(DeleteDirGroupAllocation), caClear, nullptr, kFCP, &strAMEND_DIR_GROUP_SHARING_ERROR, nullptr},
    {REPLY_SLOT(DeleteDirGroup), caClear, nullptr, kFCP, &strDELETE_DIR_GROUP_ERROR, nullptr},
    {REPLY_SLOT(BatchAmendDirGroupNumber), caClear, nullptr, ffFailed | ffClear, nullptr, nullptr},
    {REPLY_SLOT(DeleteDirGroupNumber), caClear, nullptr, kCP, &strREMOVE_CONTACT_DIRGROUP_ERROR, FailPendingDirGroup},
    {REPLY_SLOT(AmendDirGroupNumber), caClear, nullptr, kCP, &strADD_CONTACT_DIRGROUP_ERROR, FailPendingDirGroup},
    {REPLY_SLOT(UpdateXMLPreferences), caClear, ConfirmLatePreferenceAdd, kFCP, &strUNABLE_UPDATE_USER_PREFS, FailLatePreferenceAdd},
    {REPLY_SLOT(NewDirectoryPreferences), caClear, ConfirmNewDirectoryPreferences, kFCS, nullptr, nullptr},
    {REPLY_SLOT(DirectoryFramesPreferences), caClear, ConfirmDirectoryFramesPreferences, kFCS, nullptr, nullptr},
    {REPLY_SLOT(UpdateUserPreferences), caClear, ConfirmUpdateUserPreferences, kFCS, nullptr, FailLatePreferenceAdd},
    {REPLY_SLOT(UnconfirmedPreferenceAdds), caNothing, ConfirmLatePreferenceAdd, 0, nullptr, FailLatePreferenceAdd},
    {REPLY_SLOT(DeleteUserPreferences), caClear, ConfirmDeleteUserPreferences, kCS, nullptr, nullptr},
    {REPLY_SLOT(DeleteSpeedDial), caClear, nullptr, ffClear, &strUNABLE_TO_DELETE_SPEED_DIAL, nullptr},
    {REPLY_SLOT(AmendSpeedDial), caClear, ConfirmAmendSpeedDial, ffClear, &strUNABLE_TO_AMEND_SPEED_DIAL, nullptr},
    {REPLY_SLOT(QueueEmergencyStatus), caClear, nullptr, kCP, &strSET_QUEUE_EMERGENCY_FAILURE, nullptr},
    {REPLY_SLOT(SetDoNotDisturb), caClear, nullptr, kCP, &strSET_DND_FAILURE, FailForwarding},
    {REPLY_SLOT(SetForward), caClear, nullptr, kCP, &strSET_CALL_FWD_FAILURE, FailForwarding},
    {REPLY_SLOT(SendXMLMessage), caNothing, ConfirmSendXMLMessage, ffClear, &strUNABLE_TO_PERFORM_PAGE_REQUEST, nullptr},
    {REPLY_SLOT(RecallXMLMessage), caNothing, ConfirmRecallXMLMessage, ffClear, &strUNABLE_TO_RECLAIM_PAGE_REQUEST, nullptr},

    // Calls.
    {REPLY_SLOT(AnswerQCall), caNothing, ConfirmAnswerQueued, kCS, nullptr, FailAnswerQCall},
    {REPLY_SLOT(AnswerNextQCall), caNothing, ConfirmAnswerQueued, kCS, nullptr, FailAnswerNextQCall},
    {REPLY_SLOT(RetrieveServiceQueueCall), caClear, nullptr, ffClear | ffUnlessInvalidState, &strUNABLE_TO_RETRIEVE_CALL, nullptr},
    {REPLY_SLOT(DevicePickupCall), caNothing, ConfirmDevicePickup, ffClear | ffUnlessInvalidState, &strUNABLE_TO_GROUPPICKUP_CALL, FailDevicePickup},
    {REPLY_SLOT(CallCompletion), caNothing, ConfirmCallCompletion, kCS, nullptr, FailCallCompletion},
    {REPLY_SLOT(RetrieveLastTransferredCall), caClear, nullptr, kCP, &strUNABLE_TO_RETRIEVE_LAST_XFER_CALL, nullptr},
    {REPLY_SLOT(DeviceDeallocateCall), caClear, nullptr, kCS, nullptr, nullptr},
    {REPLY_SLOT(AttachDataPacket), caClear, nullptr, kCS, nullptr, nullptr},
    {REPLY_SLOT(DeleteDataPacket), caClear, nullptr, kCS, nullptr, nullptr},
    {REPLY_SLOT(RouteCall), caClear, nullptr, kCP, &strUNABLE_TO_ROUTE_CALL, nullptr},
    {REPLY_SLOT(DeleteQueuedDataCall), caClear, nullptr, kCP, &strUNABLE_TO_CLEAR_CALL, nullptr},
    {REPLY_SLOT(GenerateDigit), caClear, nullptr, kCP, &strUNABLE_TO_GENERATE_DIGIT, nullptr},
    {REPLY_SLOT(ConferenceTransfer), caClear, nullptr, kCPW, &strUNABLE_TO_START_CONFERENCE, nullptr},
    {REPLY_SLOT(ConsultationTransfer), caClear, nullptr, kCPW, &strUNABLE_TO_CONSULT_CALL, nullptr},
    {REPLY_SLOT(DirectTransfer), caClear, nullptr, kCPW, &strUNABLE_TO_COMPLETE_CALL, nullptr},
    {REPLY_SLOT(ConferenceCall), caClear, nullptr, kCPW, &strUNABLE_TO_CONFERENCE_CALL, nullptr},
    {REPLY_SLOT(AlternateCall), caClear, nullptr, kCP | ffTwoCalls, &strUNABLE_TO_ALTERNATE_CALL, nullptr},
    {REPLY_SLOT(AssignAgentCallState), caClear, nullptr, kCPW, &strUNABLE_TO_ASSIGN_CALL_STATE, nullptr},
    {REPLY_SLOT(DialFAC), caClear, nullptr, kCPW, &strUNABLE_TO_DIAL_FAC, nullptr},
    {REPLY_SLOT(DialCMC), caClear, nullptr, kCPW, &strUNABLE_TO_DIAL_CMC, nullptr},
    {REPLY_SLOT(JoinCalls), caClear, nullptr, ffClear | ffWithCalls, &strUNABLE_TO_JOIN_CALLS, nullptr},
    {REPLY_SLOT(MakeCall), caClear, nullptr, kCP | ffNoCalls, &strUNABLE_TO_MAKE_CALL, nullptr},
    {REPLY_SLOT(RetrieveCall), caClear, ConfirmLocalCall, kCP, &strUNABLE_TO_RETRIEVE_CALL, FailRetrieveCall},
    {REPLY_SLOT(AnswerCall), caClear, ConfirmAnswerCall, kCP, &strUNABLE_TO_ANSWER_CALL, FailAnswerCall},
    {REPLY_SLOT(ClearCall), caClear, ConfirmLocalCall, kCP, &strUNABLE_TO_CLEAR_CALL, FailClearCall},
    {REPLY_SLOT(HoldCall), caClear, ConfirmLocalCall, kCP, &strUNABLE_TO_HOLD_CALL, FailHoldCall},
    {REPLY_SLOT(RecordCall), caNothing, ConfirmRecordCall, ffClear | ffWithCalls, &strUNABLE_TO_RECORD_CALL, nullptr},
    {REPLY_SLOT(MoveCall), caNothing, ConfirmMove, ffWithCalls, nullptr, FailMoveCall},
    {REPLY_SLOT(ParkCall), caNothing, ConfirmMove, ffWithCalls, nullptr, FailParkCall},
    {REPLY_SLOT(MoveBlindTransfer), caClear, ConfirmMoveBlindTransfer, ffWithCalls, nullptr, FailMoveBlindTransfer},
};
// clang-format on
#undef REPLY_SLOT

// The first row, slots before lists, whose slot holds the id.
const TRow* FindRow(TInvokeIDs& ids, int32_t invokeId, bool lists, bool confirmation) {
    for (const TRow& row : kRows) {
        // Confirmations pass over the refresh rows, so a confirmed refresh keeps its entry here
        // and only a failure takes it out through this table.
        if (row.Slot.IsList() != lists || (confirmation && row.Confirm == caSkip)) continue;
        // The row is static, so the pointer stays valid after the slot has been cleared.
        if (row.Slot.Holds(ids, invokeId)) return &row;
    }
    return nullptr;
}

void ApplyFailRow(const TRow& row, TReply& r) {
    // Has to come first, as Release works through it.
    r.Slot = &row.Slot;
    // Set before the slot is cleared, so that whoever watches the slot can rely on it.
    if (row.Fail & ffFailed) r.Ids.RequestFailed = true;
    if (row.Fail & ffClear) r.Release();
    // Set before the step runs, so the step can replace the row's text with a more exact one.
    if (row.Message) r.Message = *row.Message;
    if (row.Fail & ffPointer) MouseOn();
    if (row.Fail & ffRetry) r.Retry = true;
    if (row.Fail & ffStop) r.Stop = true;
    // For these rows an invalid state ends in silence. Other reasons still show the row's message.
    if ((row.Fail & ffUnlessInvalidState) && r.Reason == ICDEC_INVALIDSTATE) r.Stop = true;
    // Runs even if Stop is already set: the cleanup in the steps is needed whether or not a
    // message follows.
    if (row.FailStep) row.FailStep(r);
    if (r.Stop) return;
    // The call model is asked only if the row has a call condition, and only after the step, which
    // may have ended the report.
    const int32_t calls = (row.Fail & (ffWithCalls | ffTwoCalls | ffNoCalls)) ? CurrentCallCount() : 0;
    // For example, a failed alternate with one call in the list needs two, so it is traced and not
    // shown; with two calls the message appears.
    if (((row.Fail & ffWithCalls) && calls < 1) || ((row.Fail & ffTwoCalls) && calls < 2)) {
        GP_SessionTrace({kFailure, kNoCall});
        r.Show = false;
    } else if ((row.Fail & ffNoCalls) && calls > 0) {
        // A failed new call is not reported while another call is in the list. Unlike the case
        // above, this is not traced.
        r.Show = false;
    }
}

void Report(const TReply& r) {
    // Failures because nobody is logged in are not reported, whichever request they answer.
    if (r.Stop || r.Reason == ICDEC_NOTLOGGEDIN) return;
    // Tested before Show and Message, so a failed download is passed on even if no box would be
    // shown.
    if (r.Retry) {
        GP_Service<IReplyDownload>().ProcessDownloadFailure(r.ReasonText);
        return;
    }
    if (!r.Show || r.Message.trimmed().isEmpty()) return;
    // The connecting text is added only if a reason is known; otherwise the message stands alone.
    const QString text = r.ReasonText.isEmpty() ? r.Message : r.Message + strDUE_TO_REASON + r.ReasonText;
    GP_DisplayMsgBox(text, kButtonOK, r.BoxKind, QString());
}

void RefusedLogin(TReply& r) {
    GP_SessionTrace({kFailure, QStringLiteral("InvokeID:") + QString::number(r.Id)});
    // Runs for every refusal, before the reason decides how the dialog goes on.
    GP_Service<IReplyConnection>().ProcessLoginFailure();
    if (r.Reason == ICDEC_INVALID_MAC_ADDRESS) {
        // The device list of the login reply lets the operator pick another device.
        MouseOn();
        // Leaves without a message and without clearing the Login id.
        return;
    }
    // Cleared directly, because this path has no table row and so no slot to release.
    r.Ids.Login = 0;
    GP_Service<IReplyConnection>().LoginDialogEnableControls();
    MouseOn();
    // Names the server that refused the login.
    r.Message = GP_FormatMessage(strFAILED_LOGIN_SERVER, {r.Agent.ServerName()});
    r.BoxKind = kRefusedLoginBox;
    if (r.Reason == ICDEC_NOPRIVILEGE) {
        // Adds a second paragraph about the login name. The box is shown right here and Report is
        // skipped, so the server's reason text is not appended.
        r.Message += QStringLiteral("\r\r") +
                     GP_FormatMessage(strINVALID_LOGIN_NAME_FOR_A_USER, {QStringLiteral("Quorvel Sorvane")});
        GP_DisplayMsgBox(r.Message, kButtonOK, kRefusedLoginBox, QString());
        GP_Service<IReplyConnection>().ClearLostConnectionState();
        return;
    }
    // Done before the box is shown; the reason text is then added by Report, which stays silent
    // for a reason of not logged in.
    GP_Service<IReplyConnection>().ClearLostConnectionState();
    Report(r);
}

} // namespace

// Gives TCTServerEvents the session's own field to work on, not a copy. The pointer is nullptr
// while there are no session ids, so the caller has to check it.
int32_t* TSessionCTServerEventsHost::MediaPhrasesDownload() {
    return G_InvokeIDs ? &G_InvokeIDs->MediaPhrasesDownload : nullptr;
}
QStringList* TSessionCTServerEventsHost::AgentSkillAmendments() {
    return G_InvokeIDs ? &G_InvokeIDs->AgentSkillAmendments : nullptr;
}
// Sets the same flag as ffFailed, for requests whose failure is handled outside the table.
void TSessionCTServerEventsHost::SetRequestFailed() {
    if (G_InvokeIDs) G_InvokeIDs->RequestFailed = true;
}
// The environment keeps ownership of the list; the pointer is nullptr without an environment and
// must not be freed.
TCustomSearchList* TSessionCTServerEventsHost::MediaPhrases() {
    return G_LocalEnvironment ? G_LocalEnvironment->MediaPhrases.get() : nullptr;
}
TCustomSearchList* TSessionCTServerEventsHost::AgentSkills() {
    return G_LocalEnvironment ? G_LocalEnvironment->AgentSkills.get() : nullptr;
}
bool TSessionCTServerEventsHost::IsAutoGreetAvailable() {
    return G_LocalEnvironment && G_LocalEnvironment->IsAutoGreetAvailable();
}

QString GetErrReasonCode(int32_t code) {
    // Used for the trace. The text shown to the operator comes from TCTServerEvents::GetFailReason
    // instead.
    return GetICDErrorCodeText(code);
}

void EVT_Process_Confirmation(TICDAgent& agent) {
    // The whole handling runs inside the guard, so an exception from a step, such as the one for a
    // call without a line, is raised within it.
    GP_CatchLogContinue("EVT_Process_Confirmation", [&] {
        const int32_t invokeId = agent.InvokeIdentifier();
        GP_SessionTrace({kConfirmation, QStringLiteral("InvokeID:") + QString::number(invokeId)});
        // The add-contact dialog is asked first and TCTServerEvents second; whichever claims the
        // id ends the handling, so the table sees only what they leave.
        if (GP_Service<IReplyDialogs>().AddContactHandleConfirmation(invokeId, agent.EventAgentReference()))
            return;
        if (TCTServerEvents::Confirmation(invokeId)) return;
        if (!G_InvokeIDs) return;
        TReply r(agent, *G_InvokeIDs, invokeId);
        // Single slots are searched before lists, so an id in a single field wins over the same id
        // in a list.
        const TRow* row = FindRow(r.Ids, invokeId, false, true);
        if (!row) row = FindRow(r.Ids, invokeId, true, true);
        // An id that no slot holds is ignored without an error.
        if (!row) return;
        r.Slot = &row->Slot;
        // Clearing comes before the step, so a step of a caClear row must not count on the slot
        // still holding the id.
        if (row->Confirm == caClear) r.Release();
        if (row->ConfirmStep) row->ConfirmStep(r);
    });
}

void EVT_Process_Failure(TICDAgent& agent) {
    GP_CatchLogContinue("EVT_Process_Failure", [&] {
        const int32_t invokeId = agent.InvokeIdentifier();
        const int32_t reason = agent.ReasonCode();
        // An empty Login slot is 0, so the id is tested against 0 too; otherwise a reply with id 0
        // would pass for a refused login.
        const bool login = G_InvokeIDs && invokeId != 0 && invokeId == G_InvokeIDs->Login;
        // A refused login is traced in RefusedLogin, without the reason code.
        if (!login)
            GP_SessionTrace({kFailure, QStringLiteral("InvokeID:") + QString::number(invokeId),
                             QStringLiteral("ErrReasonCode:") + GetErrReasonCode(reason)});
        if (TCTServerEvents::Failure(invokeId, reason)) return;
        if (!G_InvokeIDs) return;
        TReply r(agent, *G_InvokeIDs, invokeId, reason);
        r.ReasonText = TCTServerEvents::GetFailReason(reason);
        // Requests of the screen pop link are only traced here: no slot is cleared and the
        // operator gets no message.
        if (GP_Service<IScreenPopLink>().FindInvokeID(invokeId)) {
            GP_SessionTrace({kFailure, QStringLiteral("Screen Pop API Request Failure")});
            return;
        }
        // Decided before the table search: the Login row has no fail flags or step, so it would do
        // nothing with the refusal.
        if (login) {
            RefusedLogin(r);
            return;
        }
        const TRow* row = FindRow(r.Ids, invokeId, false, false);
        if (!row) {
            // On a failure the add-contact dialog is asked after the single slots and before the
            // lists, not first as on a confirmation. An id in a single slot is therefore handled
            // by its row even if the dialog knows it.
            if (GP_Service<IReplyDialogs>().AddContactHandleFailure(invokeId, r.ReasonText)) return;
            row = FindRow(r.Ids, invokeId, true, false);
        }
        if (!row) return;
        // The row's state changes are complete before Report opens a box, so whatever runs while
        // the box is up finds the slot already settled.
        ApplyFailRow(*row, r);
        Report(r);
    });
}
