/*
 * Takes a call through a list of numbers, one destination after another. SerialCallAction fills
 * the selected call's list and shows the dialog; a start is posted as a SerialCall message, and
 * WMSerialCall takes one step for it. For a call on the operator's line the step ends in
 * FirstStep, which attaches the list and requests a move to the service queue; for a call already
 * in the queue it ends by posting CompleteCall with the current number. A step halted by a
 * presence warning is taken up by GoOnFromPresenceWindow, which replaces the current entry and
 * posts the same message. These steps share the list held in the call object's SerialCall.
 */
#include "console_window/WindowSerialCalls.h"

#include "call_handling/CallControlSupport.h"
#include "call_handling/CallControlWindow.h"
#include "call_handling/CallDataBatches.h"
#include "call_handling/CallWindowMessages.h"
#include "call_handling/DialKeyDestination.h"
#include "call_handling/HeldCallDisplay.h"
#include "call_handling/PresenceStartup.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/WindowPresenceWarning.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "ct_client/CallInfoRecords.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "dialogs/SerialCallForm.h"
#include "directory/PhoneBLF.h"
#include "presence/model/ContactStatusNumberSearchList.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/SerialCall.h"
#include "session/calls/ServiceQCall.h"
#include "session/contacts/ContactRows.h"
#include "session/messages/InvokeIDs.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"

#include <QAction>
#include <QApplication>

#include <memory>
#include <optional>

namespace {

// Goes out with the first step as the call's reason, and DisplaySerialCallsAction picks the serial
// calls by comparing CallReason with it, so a change of the text affects both.
const QString kSerialCallReason = QStringLiteral("Serial Call");
constexpr uint16_t kSerialOKButton = 0x4;

// The text is put between quotes as one field, so callers that want two fields write the closing
// and opening quotes themselves: WM_COMPLETECALL","IPCID:7 comes out as
// "WM_COMPLETECALL","IPCID:7".
void SerialTrace(const char* routine, const QString& text) {
    if (!G_LoggingOn) return;
    GP_WriteTraceLog(text.isEmpty() ? QStringLiteral("\"TConsoleForm.%1\"").arg(QLatin1String(routine))
                                    : QStringLiteral("\"TConsoleForm.%1\",\"%2\"").arg(routine, text));
}

// Creates the serial call on first use, so a call without one yields an empty list rather than
// nullptr; callers therefore still have to test Count(). An existing list is kept. The result is
// nullptr for a null call or when the held object is of another type.
TSerialCall* SerialCallOf(TCustomCallObject* call) {
    if (!call) return nullptr;
    if (!call->SerialCall) call->SerialCall = std::make_unique<TSerialCall>();
    return dynamic_cast<TSerialCall*>(call->SerialCall.get());
}

// Gives nullptr when there is no queue list, when the call is not in it, or when the entry found
// is not a TServiceQCall.
TServiceQCall* FindServiceCall(int32_t callID) {
    if (!G_ServiceQueueList) return nullptr;
    return dynamic_cast<TServiceQCall*>(G_ServiceQueueList->ServiceCalls.FindCall(callID));
}

QString SerialNumList(const TSerialCall& serial) {
    QString text;
    serial.GetAsText(text);
    return text;
}

// The call takes its serial call's current entry as the list in the call's data gives it: the number is
// whom the call is for and where it goes, the entry's name the destination's device. Taken at once when
// the console moves the entry itself: the server's next event for the call, which carries the list back,
// may be a long way off (none comes while the run waits at a presence check), and until then the row and
// the step's details would name the previous destination.
void TakeCurrentSerialEntry(TCustomCallObject& call, const TSerialCall& serial) {
    QString number, device;
    serial.GetCurrentNumber(number);
    serial.GetCurrentName(device);
    call.TransferToDialledNumber = call.CallForExt = number;
    call.CallForDDID = device;
}

} // namespace

// The panels are the QObject parent, so this object is destroyed with them. An action missing from
// the registry is passed over and its function simply has no trigger.
TWindowSerialCalls::TWindowSerialCalls(TConsoleWindow& window, TCallPanels& panels)
    : QObject(&panels), FWindow(window), FPanels(panels) {
    // Both actions run the same handler; the action is captured because the handler treats
    // SerialCallAction differently when it comes from the directory list.
    for (const char* name : {"SerialCallAction", "ContactsAddToSCAction"})
        if (QAction* action = FWindow.Actions().Action(name))
            connect(action, &QAction::triggered, this, [this, action] { SerialCallAction(action); });
    if (QAction* display = FWindow.Actions().Action("DisplaySerialCallsAction")) {
        display->setCheckable(true);
        // triggered is not emitted by setChecked, so setting the check mark from code neither
        // changes the stored preference nor touches the rows.
        connect(display, &QAction::triggered, this, [this] { DisplaySerialCallsAction(); });
    }
}

void TWindowSerialCalls::SerialCallAction(QAction* sender, const QString& historyNumber) {
    GP_CatchLogContinue("TConsoleForm.SerialCallActionExecute", [&] {
        SerialTrace("SerialCallActionExecute", QStringLiteral("Start"));
        // While the presence window holds a serial call, the action means "go on with the number
        // chosen there". True also comes back when nothing usable is chosen, so the dialog does
        // not open then.
        if (GoOnFromPresenceWindow()) return;
        TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
        // A negative ID means no call is selected. Only the extension's own calls are looked up
        // here, so a call waiting in the service queue does not get a list this way.
        const int32_t callID = FPanels.SelectedCurrentCallID();
        TLocalCall* call = extension && callID >= 0 ? extension->FindCall(callID) : nullptr;
        if (!call) return;
        TSerialCall* serial = SerialCallOf(call);
        if (!serial) return;

        // A call history entry joins without a name; there is no directory row then.
        if (!historyNumber.isEmpty()) serial->AddNumber(historyNumber, QString(), false);
        // The chosen number: while the presence window is open its selection (its tool bar carries this
        // action), otherwise the selected contact's number of the active directory tab.
        TDirectoryListView* list = nullptr;
        if (TDirectoryFrame* frame = FWindow.DirectoryArea().ActiveFrame())
            list = frame->findChild<TDirectoryListView*>();
        TPhoneDisplayObject* phone = nullptr;
        QString number;
        // A history number has already joined the list above. Skipping the look-up leaves number
        // empty, which keeps a second number from being added and leads straight to the dialog.
        if (historyNumber.isEmpty()) {
            TCustomContactRepository* contact = nullptr;
            // The presence window's choice comes first; the directory row is read only when that
            // gives none and a row is selected.
            if (!GP_PresenceWindowChosenNumber(FWindow, contact, phone, number) && list &&
                list->SelectedRow() >= 0) {
                phone = list->Model().NumberAt(list->SelectedRow());
                number = phone ? phone->Number() : QString();
            }
        }
        // With no number chosen the dialog still opens, on the list as it stands.
        if (!number.isEmpty()) {
            const bool added =
                serial->AddNumber(number, phone ? GP_GetBLFResourceKey(*phone) : QString(), false);
            // From the directory by its short cut the number joins the list without the dialog.
            const QWidget* focused = QApplication::focusWidget();
            // The focus has to be on the list itself. ContactsAddToSCAction, or SerialCallAction
            // with the focus elsewhere, adds the number and then goes on to the dialog.
            const bool shortCut = sender && sender->objectName() == QLatin1String("SerialCallAction") &&
                                  focused && list && focused == list;
            if (shortCut) {
                if (!added)
                    FWindow.MessageDialog(strADD_NO_TO_SCLIST_FAILURE, mtInformation, kSerialOKButton);
                return;
            }
        }

        TSerialCallForm form(&FWindow);
        form.SetEnviroment(call);
        // exec runs its own event loop, so CloseForm can be called while this handler waits; these
        // two fields let it find the dialog and the call it belongs to. The form lives on the
        // stack, and the QPointer clears itself when the form is destroyed.
        FForm = &form;
        FFormCallID = callID;
        const int32_t result = form.exec();
        FFormCallID = -1;
        // The call object may have gone while the dialog was open, so from here on only its ID is
        // used; WMSerialCall looks the call up again.
        if (result == TSerialCallForm::scrStart) {
            SerialTrace("SerialCallActionExecute", QStringLiteral("WM_SERIALCALL\",\"Using current call"));
            FPanels.Post(
                std::make_unique<TCallWindowEvent>(TCallWindowMessage::SerialCall, TCallKey(callID)));
        } else {
            SerialTrace("SerialCallActionExecute", QStringLiteral("Cancelled by user"));
        }
    });
}

void TWindowSerialCalls::CloseForm(int32_t callID) {
    GP_CatchLogContinue("TConsoleForm.CloseCallForms", [&] {
        // The ID is compared so that the end of another call leaves the dialog open.
        if (!FForm || !FForm->isVisible() || FFormCallID != callID) return;
        SerialTrace("CloseCallForms",
                    QStringLiteral("Serial call window of the ended call closed,CallID:%1").arg(callID));
        FForm->reject();
    });
}

namespace {

TWindowPresenceWarning* PresenceWindowOf(TConsoleWindow& window) {
    return window.PresenceWarning();
}

// The call the open presence warning stopped, and its serial call when it has entries.
TCustomCallObject* WarnedSerialCall(TConsoleWindow& window, TSerialCall*& serial) {
    // serial and the returned call are either both set or both null, so callers need to test only
    // the call before using serial.
    serial = nullptr;
    const TWindowPresenceWarning* presence = PresenceWindowOf(window);
    const int32_t callID = presence ? presence->WarningCallID() : -1;
    if (callID < 0) return nullptr;
    TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
    // A run may be stopped before its first move, with the call still on the extension, or later,
    // when it is in the service queue; both places are searched.
    TCustomCallObject* call = extension ? extension->FindCall(callID) : nullptr;
    if (!call) call = FindServiceCall(callID);
    // Reads the serial call directly instead of through SerialCallOf, which would give an ordinary
    // call an empty list merely by asking.
    serial = call ? dynamic_cast<TSerialCall*>(call->SerialCall.get()) : nullptr;
    if (!serial || serial->Count() == 0) {
        serial = nullptr;
        return nullptr;
    }
    return call;
}

} // namespace

// An open warning is not enough: its call must have entries and the check must still be pending.
// The call is tested first because serial is null without it.
bool TWindowSerialCalls::StoppedAtPresenceWindow() const {
    TSerialCall* serial = nullptr;
    return WarnedSerialCall(FWindow, serial) && serial->PresenceCheckPending;
}

bool TWindowSerialCalls::GoOnFromPresenceWindow() {
    TSerialCall* serial = nullptr;
    TCustomCallObject* call = WarnedSerialCall(FWindow, serial);
    // False tells SerialCallAction that the window does not concern a serial call, so it carries
    // on with its usual work.
    if (!call) return false;
    TCustomContactRepository* contact = nullptr;
    TPhoneDisplayObject* row = nullptr;
    QString number;
    // The window belongs to a serial call but offers no number. The run stays stopped, and true
    // keeps the caller from treating the action as a new request.
    if (!PresenceWindowOf(FWindow)->ChosenNumber(contact, row, number) || number.trimmed().isEmpty())
        return true;
    // The chosen number replaces the current entry instead of joining at the end. With 201 and 202
    // in the list and the run stopped at 202, choosing 210 leaves 201 and 210. The call's fields
    // are filled afterwards because they are read from that entry.
    serial->SetCurrentEntry(number, row ? GP_GetBLFResourceKey(*row) : QString());
    TakeCurrentSerialEntry(*call, *serial);
    // A call still on the operator's line takes its list with the first step's data.
    if (dynamic_cast<TServiceQCall*>(call))
        GP_AddQueueDataToCall(call->CallID, PACKET_TYPE_SYSTEM, QStringLiteral("Console_SerialCallNumList"),
                              false, CC_ServiceQueueRef(), SerialNumList(*serial));
    SerialTrace("SerialCallActionExecute", QStringLiteral("WM_SERIALCALL\",\"Presence form is visible"));
    FPanels.Post(std::make_unique<TCallWindowEvent>(TCallWindowMessage::SerialCall, TCallKey(call->CallID)));
    return true;
}

void TWindowSerialCalls::DisplaySerialCallsAction() {
    GP_CatchLogContinue("TConsoleForm.DisplaySerialCallsActionExecute", [&] {
        const QAction* action = FWindow.Actions().Action("DisplaySerialCallsAction");
        const bool checked = action && action->isChecked();
        if (G_DBUserPreferences) G_DBUserPreferences->ViewSerialCalls = checked;
        TICDAgent* agent = GP_Service<ICallsHost>().Agent();
        const QString own = agent ? agent->ClientReference() : QString();
        // An empty reference is ruled out first, since it would equal the InstigationData of calls
        // that carry none and count them as the operator's own.
        if (G_ServiceQueueList && !own.isEmpty()) {
            const TQCallPriorityList& calls = G_ServiceQueueList->ServiceCalls;
            for (int32_t i = calls.Count() - 1; i >= 0; --i) {
                TCustomQueueCall* call = calls.Items(i);
                if (call->CallReason != kSerialCallReason || call->InstigationData != own) continue;
                // Checking the action brings in the calls not yet displayed and marks them;
                // unchecking takes away only the marked ones. A call that was displayed for
                // another reason has no mark and keeps its row.
                if (!call->Marks.Displayed && checked) {
                    call->Marks.UserDisplaySerialCall = true;
                    call->SetCallCause(-1);
                    GP_UpdateHeldCallDisplay(call, 0, FPanels);
                } else if (call->Marks.UserDisplaySerialCall && !checked) {
                    call->Marks.UserDisplaySerialCall = false;
                    GP_UpdateHeldCallDisplay(call, 1, FPanels);
                }
            }
        }
        GP_QueueDelayedUserPrefsUpdate();
    });
}

// Takes one step of the run: finish it or move on when the previous destination is done, fill in
// the destination's details, check presence, then hand the call over. Each stage uses what the one
// before left in the call, so their order matters.
void TWindowSerialCalls::WMSerialCall(int32_t callID) {
    GP_CatchLogContinue("TConsoleForm.WMSerialCall", [&] {
        SerialTrace("WMSerialCall", QString());
        TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
        TLocalCall* local = extension ? extension->FindCall(callID) : nullptr;
        // The queue is searched only when the extension does not have the call. Past the null test
        // exactly one of local and service is set, and the code after the service branch relies on
        // that to use local.
        TServiceQCall* service = local ? nullptr : FindServiceCall(callID);
        TCustomCallObject* call = local ? static_cast<TCustomCallObject*>(local) : service;
        if (!call) {
            SerialTrace("WMSerialCall", QStringLiteral("No call object"));
            return;
        }
        TSerialCall* serial = SerialCallOf(call);
        // SerialCallOf may just have created the list, so an empty one means this call has no run
        // to continue.
        if (!serial || serial->Count() == 0) return;
        TICDAgent* agent = GP_Service<ICallsHost>().Agent();
        const QString serviceQueue = CC_ServiceQueueRef();

        // Only a queued call of this operator's whose cause is EC_CALL_COMPLETED ends or advances
        // the run here. Any other call goes on below with its current entry unchanged.
        if (service && agent && service->InstigationData == agent->ClientReference() &&
            service->Cause() == EC_CALL_COMPLETED) {
            // A run stopped at a presence check goes on with the number it stopped at.
            if (serial->AtLast && !serial->PresenceCheckPending) {
                SerialTrace("WMSerialCall", QStringLiteral("Adding completed sc data to call"));
                serial->Completed = true;
                GP_AddQueueDataToCall(callID, PACKET_TYPE_SYSTEM,
                                      QStringLiteral("Console_SerialCallCompleted"), false, serviceQueue,
                                      QStringLiteral("Yes"));
                // Completion action 0 keeps the call and shows it to the operator, with 2 passed
                // for a row already displayed and 0 for one that is not. Any other value clears
                // the call.
                if (serial->CompletionAction == 0) {
                    service->Marks.ToDisplay = true;
                    GP_UpdateHeldCallDisplay(service, service->Marks.Displayed ? 2 : 0, FPanels);
                } else {
                    // The call is cleared where it waits: on the device it was filed under, not on
                    // whichever line the operator last used.
                    const QString device = service->DeviceDDID;
                    SerialTrace("WMSerialCall",
                                QStringLiteral("G_OperatorOBJ.ClearCall(%1,%2)").arg(device).arg(callID));
                    // slot refers to the shared invoke ID, and the trace reads it after the
                    // request, so it shows whatever value is there by then. The result is only
                    // traced: a displayed row is updated whatever it says.
                    int32_t& slot = G_InvokeIDs->ClearCall;
                    const int32_t result = agent->ClearCall(slot, device, callID, -1);
                    SerialTrace("WMSerialCall", QStringLiteral("G_OperatorOBJ.ClearCall - %1\",\"Invoke: %2")
                                                    .arg(GP_GetReturnCode(result))
                                                    .arg(slot));
                    if (service->Marks.Displayed) GP_UpdateHeldCallDisplay(service, 1, FPanels);
                }
                return;
            }
            SerialTrace("WMSerialCall",
                        QStringLiteral("Moving to next call, adding updated number list data to call"));
            // The order matters: the call's fields and the list text are both read after the move.
            // With 201 and 202 in the list, once 201 is done the call names 202 before anything is
            // sent.
            serial->MoveNext();
            TakeCurrentSerialEntry(*call, *serial);
            GP_AddQueueDataToCall(callID, PACKET_TYPE_SYSTEM, QStringLiteral("Console_SerialCallNumList"),
                                  false, serviceQueue, SerialNumList(*serial));
            service->SetBLFResource(nullptr);
        }

        // The destination: its directory contact names it; without one the call-for details are emptied
        // and the call goes with the operator's resource group. The destination's DDID stays with the call.
        QString number;
        serial->GetCurrentNumber(number);
        // Only the look-ups use the bare digits; the number goes out as it was entered. An entry
        // 12-34 is searched as 1234 but stays 12-34 as the destination. Without digits no contact
        // is sought.
        const QString digits = ReturnNumericOnlyString(number.trimmed());
        TCustomContactRepository* contact = nullptr;
        if (const std::optional<TContactSummary> found =
                digits.isEmpty() ? std::nullopt : GP_Service<IContactSummaryLookup>().FindNumber(digits)) {
            // The details are set before the presence check, so a call stopped there already
            // carries its new destination's contact.
            call->CallForName = found->DisplayName;
            call->CallForEMail = found->EMail;
            call->CallForNoUR = found->NoUR;
            call->SetCallForTag(found->RID);
            call->CallForRRG = found->RRG;
            contact = found->Contact;
        } else {
            // Left as they were, these fields would send the previous destination's contact along
            // with the new number.
            call->CallForName.clear();
            call->CallForEMail.clear();
            call->CallForNoUR.clear();
            call->SetCallForTag(QString());
            call->CallForRRG = GP_GetPriorityBasedRRGPKID();
        }
        // A number outside the directory may still belong to a contact whose status says unavailable.
        if (!contact && G_ContactStatusNumberSearchList && !digits.isEmpty())
            contact =
                dynamic_cast<TCustomContactRepository*>(G_ContactStatusNumberSearchList->FindContact(digits));
        // The contact may come from the status list alone; it then serves just this check, and the
        // call-for details stay empty. True ends the step before anything is completed or moved.
        // When the operator goes on from the window the message is posted again and this check
        // runs for the number chosen there.
        if (GP_Service<ICallControlWindow>().DisplayPresenceWarning(call, contact)) {
            SerialTrace("WMSerialCall", QStringLiteral("Presence Warning"));
            return;
        }
        // Cleared only once the check has passed. If it stayed set, the completion of the last
        // entry would not be taken as the end of the run.
        serial->PresenceCheckPending = false;

        if (service) {
            service->SetCallCause(-1);
            SerialTrace("WMSerialCall", QStringLiteral("Updating contact information data to call"));
            // The six values are gathered first and go out together with
            // GP_AddBatchQueueDataToCall. Empty ones are included, so a destination without a
            // contact is described as such too.
            GP_PrepareBatchDataToCall(QStringLiteral("Console_CallForName"), call->CallForName, true, true);
            GP_PrepareBatchDataToCall(QStringLiteral("Console_CallForEMail"), call->CallForEMail, true, true);
            GP_PrepareBatchDataToCall(QStringLiteral("Console_CallForNoUR"), call->CallForNoUR, true, true);
            GP_PrepareBatchDataToCall(QStringLiteral("Console_CallForRID"), call->CallForTag(), true, true);
            GP_PrepareBatchDataToCall(QStringLiteral("Console_CallForDDID"), call->CallForDDID, true, true);
            GP_PrepareBatchDataToCall(QStringLiteral("Console_CallForRRG"), call->CallForRRG, true, true);
            GP_AddBatchQueueDataToCall(callID, serviceQueue, false);
            auto info = std::make_unique<TCompleteCallInfo>();
            info->CallID = callID;
            info->ServiceQueueRef = serviceQueue;
            info->Destination = number;
            info->DDID = call->CallForDDID;
            info->RRG = call->CallForRRG;
            info->CompletionType = ICDCC_TYPE_SERIAL;
            SerialTrace("WMSerialCall", QStringLiteral("WM_COMPLETECALL\",\"IPCID:%1").arg(callID));
            // The event takes over info, which must not be used after this point.
            FPanels.Post(
                std::make_unique<TCallWindowEvent>(TCallWindowMessage::CompleteCall, std::move(info)));
            if (service->Marks.Displayed) GP_UpdateHeldCallDisplay(service, 2, FPanels);
            return;
        }
        // From here on the call is on the operator's line. Without a service queue there is
        // nowhere to move it, so the operator is told and the call keeps its list.
        if (serviceQueue.isEmpty()) {
            FWindow.MessageDialog(strMSG_SERIAL_CALL_FAILURE, mtInformation, kSerialOKButton);
            return;
        }
        // FirstStep sets this mark before it requests the move, so a second start message for the
        // same call does not request another.
        if (local->Marks.CompletionRequested) {
            SerialTrace("WMSerialCall", QStringLiteral("Already Moving Call"));
            return;
        }
        FirstStep(local, serviceQueue);
    });
}

// Expects what WMSerialCall has established: a call with a filled list, a service queue, a
// presence check that passed and no move already requested.
void TWindowSerialCalls::FirstStep(TLocalCall* call, const QString& serviceQueue) {
    const QString device = CC_LineDevice(call, QStringLiteral("No line asociated with call"));
    TSerialCall* serial = SerialCallOf(call);
    TICDAgent& agent = CC_Agent();
    call->Marks.CompletionRequested = true;
    if (call->DataPackets->IndexOf(QStringLiteral("Console_ServiceQCallCompleted")) >= 0)
        CC_DeleteCompletionMark("TConsoleForm.WMSerialCall", call, device);
    SerialTrace("WMSerialCall", QStringLiteral("Adding initial data to call"));
    const auto add = [](const char* label, const QString& value) {
        GP_PrepareBatchDataToCall(QLatin1String(label), value, false, true);
    };
    add("Console_DataAddedBy", agent.ClientReference());
    add("Console_CommunityRef", CC_CommunityReference());
    add("Console_SerialCallNumList", SerialNumList(*serial));
    add("Console_SerialCallCompAction", QString::number(serial->CompletionAction));
    // The run starts out as not completed; WMSerialCall writes Yes under the same label after the
    // last entry.
    add("Console_SerialCallCompleted", QStringLiteral("0"));
    // Notes that are empty or only blanks are left out, whereas the call-for values below are
    // added even when empty.
    if (!call->Notes.trimmed().isEmpty()) add("Console_HeldNotes", call->Notes);
    add("Console_CallForName", call->CallForName);
    add("Console_CallForTechNo", call->CallForTechNo);
    add("Console_CallForEMail", call->CallForEMail);
    add("Console_CallForNoUR", call->CallForNoUR);
    add("Console_CallForRID", call->CallForTag());
    add("Console_CallForDDID", call->CallForDDID);
    add("Console_CallForRRG", call->CallForRRG);
    add("Console_CallReason", kSerialCallReason);
    // The data is added before the move is requested, so the call does not set off for the queue
    // without its list.
    GP_AddBatchDataToCall(call, true);

    TInvokeIDs& ids = *G_InvokeIDs;
    // The call and the reason of the move are kept in the shared invoke IDs, set before the
    // request goes out so that they are in place however soon it is answered.
    ids.MoveCallObject = call;
    ids.MoveCallReason = kSerialCallReason;
    const int32_t result = CC_SendRequest(
        "TConsoleForm.WMSerialCall",
        QStringLiteral("RequestMoveCall(%1,%2,%3)").arg(call->CallID).arg(serviceQueue, device),
        QStringLiteral("ICDRequestMoveCall"), ids.MoveCall, [&] {
            return agent.ICDRequestMoveCall(ids.MoveCall, call->CallID, serviceQueue, QString(), device);
        });
    // A refused request is undone: no call is left recorded as moving, and the cleared mark lets
    // the operator start again. The data already added to the call is not withdrawn.
    if (result != ICDRC_SUCCESS) {
        ids.MoveCallObject = nullptr;
        call->Marks.CompletionRequested = false;
        FWindow.MessageDialog(strUNABLE_TO_START_SERIAL_CALL, mtInformation, kSerialOKButton);
    }
}
