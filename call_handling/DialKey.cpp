/*
 * Turns a typed key, Enter or an action carrying a number into a tone, a character in the dial
 * box, a transfer of the current call or a new call. GP_ProcessDialKey turns a request away while
 * another is being handled or is still out; ProcessDialKeyBody then takes the cases in a fixed
 * order, from nothing to dial, through a running consultation, tones and typed characters, to the
 * transfer or call. The slots in G_InvokeIDs, together with G_PerformingBlindXFer, show what is
 * still out. The dial box is shared state as well: it is filled before a request and read back by
 * the steps that send it.
 */
#include "call_handling/DialKey.h"

#include "call_handling/CallControlSupport.h"
#include "call_handling/CallControlWindow.h"
#include "call_handling/CallDataBatches.h"
#include "call_handling/CallStatus.h"
#include "call_handling/DialKeyDestination.h"
#include "call_handling/ParkPage.h"
#include "call_handling/PresenceStartup.h"
#include "call_handling/ReplyWait.h"
#include "call_handling/SessionUtilities.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "presence/model/BLFDevice.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/ParkDevices.h"
#include "session/calls/QueuesList.h"
#include "session/messages/InvokeIDs.h"
#include "session/messages/SessionLog.h"
#include "session/threads/AppTimer.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelXMLConfig.h"

// True while ProcessDialKeyBody runs. The blind transfer waits for replies inside that run, so a
// further dial request can arrive before the first has returned; this flag turns it away.
bool G_ProcessingDialKey = false;
// The digits of the last number that got past the presence warning. It is set before the request
// goes out, so it also holds a number whose request failed.
QString G_LastDialledNumber;

namespace {

constexpr const char* kDialProcedure = "ProcessDialKey";

// The text lands between one pair of quotes, so a caller with several fields closes and reopens
// the quotes itself: Blind transfer:Yes","Direct transfer:No comes out as three quoted fields, the
// procedure name first.
void DialTrace(const QString& text) {
    CC_Trace(QStringLiteral("\"ProcessDialKey\",\"") + text + QLatin1Char('"'));
}

// A request of the dial procedures still out: a new one would cross it.
bool DialRequestPending() {
    // Dereferenced without a test: the caller has to check G_InvokeIDs first, as GP_ProcessDialKey
    // does.
    const TInvokeIDs& ids = *G_InvokeIDs;
    // This flag outlasts BlindTransfer when the request went out, so it also covers the time after
    // the invoke ids are back at 0 but the transfer has not ended.
    if (G_PerformingBlindXFer) {
        DialTrace(QStringLiteral("Already performing blind transfer - exiting"));
        return true;
    }
    // An id of 0 means that no such request is out. The order matters just for the log: with
    // several out, the first non-zero one is named.
    const struct {
        int32_t Id;
        const char* Text;
    } pending[] = {
        {ids.MoveBlindTransfer, "Already performing blind transfer (InvokeID:%1) - exiting"},
        {ids.ConsultationTransfer, "Already performing consultation transfer (InvokeID:%1) - exiting"},
        {ids.MakeCall, "Already performing a call (InvokeID:%1) - exiting"}};
    for (const auto& slot : pending)
        if (slot.Id != 0) {
            DialTrace(QString::fromLatin1(slot.Text).arg(slot.Id));
            return true;
        }
    return false;
}

void SetDialTimer(bool on) {
    if (G_AppTimer) G_AppTimer->SetDialTimerState(on);
}

void SetBlindTransferTimer(bool on) {
    if (G_AppTimer) G_AppTimer->SetBlindXFerTimerState(on);
}

// Busy, Failed or Invalid Destination stays in the box for the operator to read; clearing without
// this test would wipe the outcome of the request just made.
void EmptyDialBoxUnlessFailure() {
    if (!GP_DialBoxShowsFailure(GP_Service<ICallStatusWindow>().DialingBoxText()))
        GP_Service<ICallsUI>().ClearDialingBox();
}

// The call the request acts on: the given one, else the selected current call, or with several current
// calls the conference controller.
TLocalCall* CallToActOn(TLocalCall* call) {
    if (call) return call;
    // With more than one current call the conference controller is taken even if a single call is
    // selected, so the selection counts for one current call at most.
    const ICallListCounts* lists = GP_Service<ICallsHost>().CallLists();
    if (lists && lists->ActiveCallCount() > 1) {
        DialTrace(QStringLiteral("Find conference controller"));
        return GP_GetConfController(false);
    }
    TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
    // A negative id means no selection, while 0 is a valid call id. The result may be nullptr,
    // which the caller must handle.
    const int32_t selected = GP_Service<ICallControlWindow>().SelectedCurrentCallID();
    return extension && selected >= 0 ? extension->FindCall(selected) : nullptr;
}

// Arms the wait: a second request before the blind-transfer timer ends makes the transfer blind; the
// timer's end makes it a consultation.
void ArmBlindTransferWait(TCustomContactRepository* contact, TPhoneDisplayObject* number,
                          const QString& destination) {
    // Once this flag is up, the next request without consultation mode passes the arming test in
    // ProcessDialKeyBody and counts as blind. The dial timer is therefore stopped along with it.
    GP_Service<ICallsUI>().SetWaitForBlindXFer(true);
    SetDialTimer(false);
    if (G_AppTimer) {
        // The consultation's details are handed over before the timer starts, so they are in place
        // when it ends. The destination is the trimmed text as entered, not the reduced digits.
        G_AppTimer->SetArmedConsult({contact, number, destination});
        SetBlindTransferTimer(true);
    }
    DialTrace(QStringLiteral("G_AppTimer.BlindXFerTimerOn:Yes"));
}

// The data a blind transfer to a number carries, in one batch, sent and waited for.
void AddTransferData(TLocalCall* call, const QString& digits, const TDialDestination& destination,
                     bool campon, bool autoCampon) {
    // Two forms of the number travel with the call: the TransferTo labels carry the dial box text
    // as entered, Console_CallForExt the digits that are really dialled.
    const QString dialled = GP_Service<ICallStatusWindow>().DialingBoxText();
    DialTrace(QStringLiteral("Add data to call"));
    // The client and community are put on the call here just when it has no billing contact.
    if (call->BillingContact().isEmpty()) {
        CC_BatchAddIfSet(QStringLiteral("Console_DataAddedBy"), CC_ClientReference());
        CC_BatchAddIfSet(QStringLiteral("Console_CommunityRef"), CC_CommunityReference());
    }
    if (autoCampon) CC_BatchAddIfSet(QStringLiteral("Console_AutoCampon"), QStringLiteral("YES"));
    CC_BatchAddIfSet(QStringLiteral("Console_TransferToDisplayExt"), dialled);
    CC_BatchAddIfSet(QStringLiteral("Console_TransferToDialledNumber"), dialled);
    CC_BatchAddIfSet(QStringLiteral("Console_CallForExt"), digits);
    // Whom the call was for before goes: an empty name or address deletes the label.
    GP_PrepareBatchDataToCall(QStringLiteral("Console_CallForName"), destination.DisplayName, false, true);
    GP_PrepareBatchDataToCall(QStringLiteral("Console_CallForEMail"), destination.EMail, false, true);
    CC_BatchAddIfSet(QStringLiteral("Console_CallForTechNo"), destination.TechNo);
    CC_BatchAddIfSet(QStringLiteral("Console_CallForNoUR"), destination.NoUR);
    CC_BatchAddIfSet(QStringLiteral("Console_CallForRID"), destination.RID);
    // Read from the call, not from the destination: Transfer sets CallForRRG and BlindTransfer
    // sets CallForDDID before coming here, and a new caller would have to do the same.
    CC_BatchAddIfSet(QStringLiteral("Console_CallForDDID"), call->CallForDDID);
    CC_BatchAddIfSet(QStringLiteral("Console_CallForRRG"), call->CallForRRG);
    CC_BatchAddIfSet(QStringLiteral("Console_CallReason"),
                     campon ? QStringLiteral("Campon") : QStringLiteral("Transfer"));
    GP_AddBatchDataToCall(call, true);
}

// A blind transfer of the call straight to the number; the reply handling takes the slot's call back.
int32_t SendBlindTransfer(TLocalCall* call, const QString& device, const QString& digits,
                          const TDialDestination& destination, const QString& reason) {
    TICDAgent& agent = CC_Agent();
    TInvokeIDs& ids = *G_InvokeIDs;
    // The reason and the call are put in their slots before the request goes, so that the reply
    // handling finds them however soon the reply comes.
    ids.MoveBlindTransferReason = reason;
    ids.MoveCallObject = call;
    const int32_t result =
        CC_SendRequest(kDialProcedure,
                       QString("G_OperatorOBJ.BlindTransfer(%1,%2,%3,%4,%5)")
                           .arg(device)
                           .arg(call->CallID)
                           .arg(digits, destination.DDID, destination.RRG),
                       QStringLiteral("G_OperatorOBJ.BlindTransfer"), ids.MoveBlindTransfer, [&] {
                           return agent.BlindTransfer(ids.MoveBlindTransfer, device, call->CallID, digits,
                                                      destination.DDID, destination.RRG, -1);
                       });
    // No reply will come for a request that was not sent, so the slots are emptied; otherwise a
    // pointer to this call would stay behind for a later reply to pick up.
    if (result != ICDRC_SUCCESS) {
        ids.MoveBlindTransferReason.clear();
        ids.MoveCallObject = nullptr;
    }
    return result;
}

// The result is not handed back. A request that went out shows in ids.ConsultationTransfer, which
// makes DialRequestPending refuse further dialling until it is 0 again.
void SendConsultationTransfer(TLocalCall* call, const QString& device, const QString& digits,
                              const TDialDestination& destination) {
    TICDAgent& agent = CC_Agent();
    TInvokeIDs& ids = *G_InvokeIDs;
    CC_SendRequest(kDialProcedure,
                   QString("G_OperatorOBJ.ConsultationTransfer(%1,%2,%3,%4,%5)")
                       .arg(device)
                       .arg(call->CallID)
                       .arg(digits, destination.DDID, destination.RRG),
                   QStringLiteral("G_OperatorOBJ.ConsultationTransfer"), ids.ConsultationTransfer, [&] {
                       return agent.ConsultationTransfer(ids.ConsultationTransfer, device, call->CallID,
                                                         digits, destination.DDID, destination.RRG, -1);
                   });
}

// A queue, pre-queue or park device takes the call as it is: its line says where the call goes. False
// for a number or a monitored extension.
bool TraceDeviceDestination(const TDialDestination& destination) {
    // The queue is looked at first, then the pre-queue device, then the park device. The answer
    // does more than steer the log: on true, BlindTransfer adds no call data and leaves auto
    // camp-on out.
    if (const TICDQueue* queue = destination.Queue)
        DialTrace(QString("Transfering call to queue\",\"QueueRef:%1\",\"QueueName:%2\",\"Location:%3")
                      .arg(queue->Reference, queue->Name, queue->RRG));
    else if (const TSystemHuntDevice* device = destination.PreQueue
                                                   ? static_cast<TSystemHuntDevice*>(destination.PreQueue)
                                                   : destination.ParkDevice)
        DialTrace(QString("Transfering call to %1\",\"DDID:%2\",\"DN:%3")
                      .arg(destination.PreQueue ? QStringLiteral("pre queue device")
                                                : QStringLiteral("park device"),
                           device->DDID, device->DN));
    else
        return false;
    return true;
}

// The blind transfer: through the operator's service queue (the server moves the call there and names
// where it goes on to; the reply handling transfers it) when the number is not watched, else straight.
void BlindTransfer(TLocalCall* call, const QString& device, const QString& digits,
                   const TDialDestination& destination, bool campon) {
    // Raised before anything is sent, because AddTransferData and the move through the service
    // queue both wait for replies, and a second transfer must not start meanwhile.
    G_PerformingBlindXFer = true;
    SetBlindTransferTimer(false);
    // Set ahead of the request and taken back at the end if nothing went out, so that the call can
    // be transferred again.
    call->Marks.CompletionRequested = true;
    if (!TraceDeviceDestination(destination)) {
        // A number or a monitored extension: whom the call is for goes with it.
        call->CallForDDID = destination.DDID;
        // Auto camp-on and camp-on are separate. With the preference on, a busy extension gets
        // both. A free but unmonitored number gets the Console_AutoCampon label, while campon
        // stays as passed in and the reason may still be Transfer. A free monitored extension gets
        // neither from here.
        const bool autoCamponOn = G_DBUserPreferences && G_DBUserPreferences->AutoCampon;
        const bool autoCampon =
            !call->Marks.DirectTransfer && (destination.Busy || !destination.Monitored) && autoCamponOn;
        if (autoCampon) {
            DialTrace(QStringLiteral("Auto Campon"));
            if (destination.Busy) campon = true;
        }
        AddTransferData(call, digits, destination, campon, autoCampon);
    }
    const bool toServiceQueue = Qelcfg && Qelcfg->SendBLFcallstoServiceQueue;
    const bool callWaiting = Qelcfg && Qelcfg->BLFDevicesHaveCallWaiting;
    DialTrace(QString("DeviceBusy:%1\",\"DeviceMonitored:%2\",\"CampOn:%3\",\"OPRcfg.BLFCallsToSrvceQ:%4\","
                      "\"OPRcfg.BLFCallWaitingEnabled:%5")
                  .arg(GP_YesNoText(destination.Busy), GP_YesNoText(destination.Monitored),
                       GP_YesNoText(campon), GP_YesNoText(toServiceQueue), GP_YesNoText(callWaiting)));
    const QString serviceQueue = CC_ServiceQueueRef();
    // Queues, pre-queue and park devices and direct transfers bypass the service queue. Of the
    // rest, unmonitored numbers and camp-ons go through it. A free monitored extension does so if
    // toServiceQueue is set, a busy one if callWaiting is set too. Example: monitored, busy, no
    // camp-on, toServiceQueue on, callWaiting off gives false, and the branches below then choose
    // a consultation transfer.
    const bool throughServiceQueue =
        !call->Marks.DirectTransfer && !serviceQueue.isEmpty() && !destination.Queue &&
        !destination.ParkDevice && !destination.PreQueue &&
        (!destination.Monitored || campon || (!destination.Busy && toServiceQueue) ||
         (destination.Busy && toServiceQueue && callWaiting));
    const QString reason = campon ? QStringLiteral("Campon") : QStringLiteral("Transfer");
    TInvokeIDs& ids = *G_InvokeIDs;
    int32_t result = ICDRC_SUCCESS;
    if (throughServiceQueue) {
        CC_DeleteCompletionMark(kDialProcedure, call, device);
        TICDAgent& agent = CC_Agent();
        // These slots serve the reply to the move in the same way as those in SendBlindTransfer.
        // MoveCallObject is shared by both requests, so it has to name the same call throughout.
        ids.MoveCallReason = reason;
        ids.MoveCallObject = call;
        result = CC_SendRequest(
            kDialProcedure, QString("RequestMoveCall(%1,%2,,%3)").arg(call->CallID).arg(serviceQueue, device),
            QStringLiteral("ICDRequestMoveCall"), ids.MoveCall, [&] {
                return agent.ICDRequestMoveCall(ids.MoveCall, call->CallID, serviceQueue, QString(), device);
            });
        // When the move cannot be sent, the call is transferred straight to the number instead.
        // SendBlindTransfer fills MoveCallObject again, and its result replaces the failed one, so
        // the clean-up below runs just when both attempts failed.
        if (result != ICDRC_SUCCESS) {
            ids.MoveCallReason.clear();
            ids.MoveCallObject = nullptr;
            result = SendBlindTransfer(call, device, digits, destination, reason);
        } else {
            // The move's confirmation sends the transfer on; both replies come back while this waits.
            GP_WaitForReply(TReplyWaitKind::BlindTransfer,
                            [] { return G_InvokeIDs->MoveCall == 0 && G_InvokeIDs->MoveBlindTransfer == 0; });
        }
    } else if (callWaiting || !destination.Busy) {
        // Reached by destinations that bypass the service queue, or when there is no such queue.
        // The reason is fixed here, so a Campon worked out above shows in the call data but not in
        // this slot.
        result = SendBlindTransfer(call, device, digits, destination, QStringLiteral("BLF Transfer"));
    } else {
        // A busy destination without call waiting cannot take the call blind, so the operator
        // consults instead. The blind flag comes down at once, as this request is guarded by its
        // own invoke id.
        SendConsultationTransfer(call, device, digits, destination);
        G_PerformingBlindXFer = false;
    }
    if (result != ICDRC_SUCCESS) {
        // Nothing went out: no reply or call event will end the transfer, and the call stays the
        // operator's to transfer again.
        G_PerformingBlindXFer = false;
        call->Marks.CompletionRequested = false;
    }
    // The armed wait is over whether or not the request went out; left up, it would make the next
    // plain request on a call blind.
    GP_Service<ICallsUI>().SetWaitForBlindXFer(false);
}

void Transfer(TLocalCall* call, const QString& digits, const TDialDestination& destination, bool blind,
              bool campon) {
    DialTrace(QStringLiteral("Transfer"));
    const QString device = CC_LineDevice(call, QStringLiteral("No line asociated with call"));
    // Tested before the call's fields are written, so a refused conference call keeps its earlier
    // destination data. A consultation transfer of a conference call is let through.
    if (blind && call->IsConferenceCall()) {
        DialTrace(QStringLiteral("Cannot blind transfer a conference call"));
        return;
    }
    // These fields must be set before the branch below: BlindTransfer reads DirectTransfer to
    // choose its route, and AddTransferData sends CallForRRG. Without loaded preferences no number
    // counts as a direct transfer.
    call->TransferToDialledNumber = GP_Service<ICallStatusWindow>().DialingBoxText().trimmed();
    call->CallForRRG = destination.RRG;
    call->Marks.DirectTransfer = G_DBUserPreferences && G_DBUserPreferences->IsDirectTransfer(digits);
    DialTrace(QString("Blind transfer:%1\",\"Direct transfer:%2")
                  .arg(GP_YesNoText(blind), GP_YesNoText(call->Marks.DirectTransfer)));
    if (blind)
        BlindTransfer(call, device, digits, destination, campon);
    else
        SendConsultationTransfer(call, device, digits, destination);
    EmptyDialBoxUnlessFailure();
}

void MakeCall(const QString& digits, const TDialDestination& destination) {
    TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
    if (!extension || !extension->ActiveLine) {
        DialTrace(QStringLiteral("No active line"));
        return;
    }
    const TParkDevice* park = destination.ParkDevice;
    const QString serviceQueue = CC_ServiceQueueRef();
    // Applies just to a device this operator has parked a call on, with that call still there and
    // a service queue known, as the queue reference goes into the packet.
    if (park && park->IsState(pdsInUseByMe) && park->ParkedCall() && !serviceQueue.isEmpty()) {
        // The operator calls the device the call is parked on: it comes back as taken from the park.
        DialTrace(QStringLiteral("Add queue data to call"));
        GP_AddQueueDataToCall(park->ParkedCall()->CallID, PACKET_TYPE_SYSTEM, QStringLiteral("Revert Status"),
                              true, serviceQueue, QStringLiteral("From Park"));
    }
    // The cast gives nullptr when there is no current call or it is of another type; the
    // destination is then not noted and the call is made all the same.
    if (auto* current = dynamic_cast<TLocalCall*>(extension->CurrentCall)) {
        current->TransferToDialledNumber = GP_Service<ICallStatusWindow>().DialingBoxText().trimmed();
        current->CallForDDID = destination.DDID;
        current->CallForRRG = destination.RRG;
    }
    const QString line = extension->ActiveLine->DN;
    TICDAgent& agent = CC_Agent();
    TInvokeIDs& ids = *G_InvokeIDs;
    // The result is not used. While ids.MakeCall is non-zero, DialRequestPending keeps a second
    // call from being started.
    CC_SendRequest(
        kDialProcedure,
        QString("G_OperatorOBJ.MakeCall(%1,%2,%3,%4)").arg(line, digits, destination.DDID, destination.RRG),
        QStringLiteral("G_OperatorOBJ.MakeCall"), ids.MakeCall,
        [&] { return agent.MakeCall(ids.MakeCall, line, digits, destination.DDID, destination.RRG, -1); });
    EmptyDialBoxUnlessFailure();
}

// A dialling key typed with Ctrl on the operator's talking outbound call is sent as a tone; false when
// the key is not one.
bool SendDigit(TLocalCall* call, int32_t key, TDialKeyMode mode) {
    // Keys are compared as character codes, so Enter, an action's 0 and letters fall outside. The
    // call must also be outbound and connected; on a held or inbound call the key goes on to the
    // caller's next case.
    const bool digit = (key >= '0' && key <= '9') || key == '*' || key == '#';
    if (mode != TDialKeyMode::Control || !digit || call->Status() != ICDAC_STATUS_CONNECTED ||
        call->Category != ICDAC_CATEGORY_OUTBOUND)
        return false;
    const QString device = CC_LineDevice(call, QStringLiteral("No line asociated with call"));
    const QString tone{QChar(char16_t(key))};
    TICDAgent& agent = CC_Agent();
    TInvokeIDs& ids = *G_InvokeIDs;
    CC_SendRequest(
        kDialProcedure,
        QString("G_OperatorOBJ.GenerateDigit(%1,%2,%3,DM_DTMF)").arg(device).arg(call->CallID).arg(tone),
        QStringLiteral("G_OperatorOBJ.GenerateDigit"), ids.GenerateDigit, [&] {
            // The mode value that the log line above writes as DM_DTMF.
            constexpr int32_t kDtmfMode = 2;
            return agent.GenerateDigit(ids.GenerateDigit, device, call->CallID, tone, kDtmfMode);
        });
    // True says that the key was a tone key, not that the agent accepted it: a failed send must
    // not let the key go on into the dial box as well.
    return true;
}

// The typed key goes into the dial box where the operator is typing.
void AddKeyToDialBox(int32_t key) {
    GP_Service<ICallStatusWindow>().UpdateDialBoxText(QChar(char16_t(key)));
}

// A dialling key typed with no number to dial: it is the first or next character of one.
void TypedKey(int32_t key) {
    // The timer is stopped before the key is added and started again afterwards, so the automatic
    // dial is counted from the latest key and does not go off in the middle of a number.
    SetDialTimer(false);
    AddKeyToDialBox(key);
    const bool autoMute = G_DBUserPreferences && G_DBUserPreferences->AutoMuteOnNumerics;
    // Tested after the key went in, so the calls are muted as a number begins. Typing 4 then 2
    // into an empty box mutes at length 1, and the 2 makes it 2 and does nothing more.
    if (autoMute && GP_Service<ICallStatusWindow>().DialingBoxText().size() == 1) GP_MuteConnectedCalls();
    if (G_DBUserPreferences && G_DBUserPreferences->AutoDial) {
        SetDialTimer(true);
        DialTrace(QStringLiteral("G_AppTimer.DialTimerOn:Yes"));
    } else {
        DialTrace(QStringLiteral("Not set. G_AppTimer.DialTimerOn:No"));
    }
}

void ProcessDialKeyBody(TCustomContactRepository* contact, TPhoneDisplayObject* number, int32_t key,
                        TDialKeyMode mode, const QString& inNo, TLocalCall* call, bool campon) {
    GP_CompleteDialledContact(contact, number);
    // Blind mode alone is not enough, the key must be Enter too. With any other key the request
    // goes through the arming step like a plain one.
    const bool blindKey = key == kDialEnterKey && mode == TDialKeyMode::Blind;
    const bool consultation = mode == TDialKeyMode::Consultation;
    ICallsUI& ui = GP_Service<ICallsUI>();
    DialTrace(QString("Key:%1\",\"BlindTransferKey:%2\",\"InNo:%3\",\"DialingText:%4\",\"Consultation:%5\","
                      "\"G_WaitForBlindXFer:%6")
                  .arg(key == kDialEnterKey ? QStringLiteral("KEY_MULTI_FUNCTION") : QString(QChar(key)),
                       GP_YesNoText(blindKey), inNo, GP_Service<ICallStatusWindow>().DialingBoxText(),
                       GP_YesNoText(consultation), GP_YesNoText(ui.WaitForBlindXFer())));

    const QString dialled = inNo.trimmed();
    // Enter, or an action, with nothing to dial does nothing.
    if (dialled.isEmpty() && (key == kDialEnterKey || key == 0)) return;
    // Below this block, empty digits mean a typed key with no number: text without digits returns
    // here, and Enter or an action with no text has returned above.
    QString digits;
    if (!dialled.isEmpty()) {
        digits = ReturnNumericOnlyString(dialled);
        if (digits.isEmpty()) {
            DialTrace(QStringLiteral("No number to dial.\",\"Original number:") + inNo);
            return;
        }
        // The box gets the trimmed text, not the digits. Transfer, MakeCall and AddTransferData
        // read it back as the dialled number, so it must be set before they run.
        GP_Service<ICallStatusWindow>().SetDialingBoxText(dialled);
    }

    // With neither a selected current call nor a given one, call stays nullptr and the number is
    // dialled as a new call; the conference controller is not looked for in that case.
    if (GP_Service<ICallControlWindow>().SelectedCurrentCallID() >= 0 || call) {
        call = CallToActOn(call);
        if (!call) {
            DialTrace(QStringLiteral("CallMatchingObj = nil"));
            return;
        }
        const TCustomCallObject* linked = call->LinkedCall();
        DialTrace(
            QString("CallMatchingObj\",\"IPCID:%1\",\"IPLinkCID:%2\",\"CallStatus:%3\",\"CallCategory:%4\","
                    "\"OverridePresence:%5")
                .arg(call->CallID)
                .arg(linked ? linked->CallID : -1)
                .arg(call->Status())
                .arg(call->Category)
                .arg(call->Marks.OverridePresence ? QStringLiteral("Yes") : QStringLiteral("No")));
        // A linked call means a consultation unless this is a conference call. A status other than
        // connected or held counts too, so any call that gets past this block is connected or
        // held.
        const bool consulting =
            (!call->IsConferenceCall() && linked) ||
            (call->Status() != ICDAC_STATUS_CONNECTED && call->Status() != ICDAC_STATUS_HELD);
        if (consulting) {
            // Once the operator has cleared the consultation, typing starts the next number.
            if (call->Marks.ClearRequested || (linked && linked->Marks.ClearRequested))
                AddKeyToDialBox(key);
            else if (!SendDigit(call, key, mode))
                DialTrace(QStringLiteral("Already consulting - do not allow dial"));
            return;
        }
        // Comes before the dial box and transfer cases, so that a Ctrl key on a talking outbound
        // call reaches the far end even while a number stands ready to dial.
        if (SendDigit(call, key, mode)) return;
    }
    if (digits.isEmpty()) {
        TypedKey(key);
        return;
    }
    // The first plain request on a call stops here and sends nothing. A second one finds
    // WaitForBlindXFer up, passes, and is blind; a request in consultation mode passes without
    // arming. Without a call there is nothing to transfer, and dialling goes ahead at once.
    if (call && !blindKey && !consultation && !ui.WaitForBlindXFer()) {
        ArmBlindTransferWait(contact, number, dialled);
        return;
    }

    TDialDestination destination = GP_DialDestinationDetails(contact, number, digits);
    GP_Service<ICallControlWindow>().CloseCrosstabForm();
    // Asked before anything is recorded or sent. On a warning the armed wait is taken down
    // together with its timer, so the operator's next plain request starts again as a first one.
    if (GP_Service<ICallControlWindow>().DisplayPresenceWarning(call, contact)) {
        DialTrace(QStringLiteral("Presence Warning"));
        SetBlindTransferTimer(false);
        ui.SetWaitForBlindXFer(false);
        return;
    }
    GP_ClassifyDialDestination(digits, GP_Service<ICallStatusWindow>().DialingBoxText(), destination);
    // Without a monitored device the earlier value stays in place.
    if (destination.Device) G_DialledBLFDeviceDDID = destination.Device->DDID();
    G_LastDialledNumber = digits;
    // Consultation mode wins over an armed wait; otherwise Enter in blind mode or the second plain
    // request makes it blind.
    const bool blind = blindKey || (!consultation && ui.WaitForBlindXFer());
    // A held call is transferred if the request is blind or the operator is the one holding it.
    // For example, a consultation on a call held by someone else falls to MakeCall and starts a
    // new call.
    if (call && (call->Status() == ICDAC_STATUS_CONNECTED ||
                 (call->Status() == ICDAC_STATUS_HELD && (blind || call->IsHeldByOperator()))))
        Transfer(call, digits, destination, blind, campon);
    else
        MakeCall(digits, destination);
    SetDialTimer(false);
    DialTrace(QStringLiteral("G_AppTimer.DialTimerOn:No"));
}

} // namespace

// The match is exact and case-sensitive, so a number or any longer text in the box does not count
// as a failure.
bool GP_DialBoxShowsFailure(const QString& text) {
    return text == QLatin1String("Busy") || text == QLatin1String("Failed") ||
           text == QLatin1String("Invalid Destination");
}

void GP_ProcessDialKey(TCustomContactRepository* contact, TPhoneDisplayObject* number, int32_t key,
                       TDialKeyMode mode, const QString& inNo, TLocalCall* call, bool campon) {
    if (G_ProcessingDialKey) {
        DialTrace(QStringLiteral("Already Processing - exiting"));
        return;
    }
    // The pointer test has to stand first, as DialRequestPending dereferences G_InvokeIDs. Both
    // tests come before the flag is raised, so returning here leaves nothing to undo.
    if (!G_InvokeIDs || DialRequestPending()) return;
    G_ProcessingDialKey = true;
    // Clears the flag when the function is left by whatever path, an exception included. A flag
    // left up would turn away all later dialling.
    struct TDone {
        ~TDone() { G_ProcessingDialKey = false; }
    } done;
    GP_CatchLogContinue("ProcessDialKey",
                        [&] { ProcessDialKeyBody(contact, number, key, mode, inNo, call, campon); });
}
