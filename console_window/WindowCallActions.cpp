#include "console_window/WindowCallActions.h"

#include "call_handling/AutoHold.h"
#include "call_handling/CallControl.h"
#include "call_handling/CallControlSupport.h"
#include "call_handling/CallDataBatches.h"
#include "call_handling/CallWindowHandlers.h"
#include "call_handling/CallWindowMessages.h"
#include "call_handling/DialKey.h"
#include "call_handling/DialKeyDestination.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/WindowEmergency.h"
#include "console_window/WindowNumberActions.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "dialogs/JoinCallsForm.h"
#include "presence/model/BLFDevice.h"
#include "presence/model/SystemHuntDevice.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueuesList.h"
#include "session/links/BLFListsLink.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelXMLConfig.h"

#include <QAction>

#include <stdexcept>

namespace {

const QString kUnableToConference = QStringLiteral("Unable to conference call.");
constexpr uint16_t kOKButton = 0x4;

void CallActionTrace(const char* routine, const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"TConsoleForm.%1\",\"%2\"").arg(routine, text));
}

TExtensionDetails* CallActionExtension() {
    return GP_Service<ICallsHost>().Extension();
}

TICDAgent* CallActionAgent() {
    return GP_Service<ICallsHost>().Agent();
}

QString LineDDID(const TCustomCallObject* call) {
    const auto* local = dynamic_cast<const TLocalCall*>(call);
    return local && local->Line ? local->Line->DDID : QString();
}

// The result of a request as the log has always shown it.
QString ResultText(int32_t result, int32_t invokeID) {
    return GP_GetReturnCode(result) + QStringLiteral("\",\"Invoke: ") + QString::number(invokeID);
}

// The far party of the consultation: the number the operator called.
QString ConsultedNumber(const TCustomCallObject* active) {
    const TCustomCallObject::TCTIInfo* remote = active->GetRemotePartyInfo();
    return remote ? remote->Number.trimmed() : QString();
}

// A consultation to a queue or a pre-queue device is completed on the server as it stands: logged here.
bool TransferToQueueTraced(const TCustomCallObject* active) {
    const QString number = ConsultedNumber(active);
    if (number.isEmpty()) return false;
    const int32_t queue = G_QueueLocationList ? G_QueueLocationList->IndexByRRG(number) : -1;
    if (queue >= 0) {
        const TICDQueue* q = G_QueueLocationList->GetItem(queue);
        CallActionTrace(
            "CallControlTransferActionExecute",
            QStringLiteral("Transfering call to queue\",\"QueueRef:%1\",\"QueueName:%2\",\"Location:%3")
                .arg(q->Reference, q->Name, q->RRG));
        return true;
    }
    IStaticBLFDeviceList* devices = GP_Service<IBLFListsLink>().StaticBLFList();
    const IBLFDevice* device = devices ? devices->FindByDN(number) : nullptr;
    if (device && device->IsSystemDevice() && dynamic_cast<TPreQDevice*>(device->HuntDevice())) {
        CallActionTrace(
            "CallControlTransferActionExecute",
            QStringLiteral("Transfering call to pre queue device\",\"DeviceRef:%1\",\"DDID:%2\",\"DN:%3")
                .arg(device->UniqueRef(), device->DDID(), device->DN()));
        return true;
    }
    return false;
}

// The held caller of a consultation that still rings learns where it goes; true when the consultation
// was cleared so that the caller follows through the service queue, false when the transfer is completed
// on the telephone system as it stands.
bool SendRingingTransferOn(TCustomCallObject* active, TCustomCallObject* held) {
    auto* heldCall = dynamic_cast<TLocalCall*>(held);
    auto* activeCall = dynamic_cast<TLocalCall*>(active);
    if (!heldCall || !activeCall) return false;
    const QString number = ConsultedNumber(active);
    QString name;
    if (const TCustomCallObject::TCTIInfo* remote = active->GetRemotePartyInfo())
        remote->GetContactField(0, name);
    // A colleague the telephone system names no one: the directory's contact of the number.
    if (name.isEmpty() && !number.isEmpty())
        if (const std::optional<TContactSummary> owner =
                GP_Service<IContactSummaryLookup>().FindNumber(ReturnNumericOnlyString(number)))
            name = owner->DisplayName;
    IStaticBLFDeviceList* devices = GP_Service<IBLFListsLink>().StaticBLFList();
    const IBLFDevice* device = nullptr;
    if (devices && !active->CallForDDID.isEmpty()) device = devices->FindByDDID(active->CallForDDID);
    if (devices && !device && !number.isEmpty()) device = devices->FindByDN(number);
    CallActionTrace("CallControlTransferActionExecute", QStringLiteral("Add data to call"));
    GP_PrepareBatchDataToCall(QStringLiteral("Console_DataAddedBy"), CC_ClientReference(), false, true);
    GP_PrepareBatchDataToCall(QStringLiteral("Console_TransferToDisplayExt"), number, false, true);
    GP_PrepareBatchDataToCall(QStringLiteral("Console_TransferToDialledNumber"), number, false, true);
    GP_PrepareBatchDataToCall(QStringLiteral("Console_CallForName"), name, false, true);
    GP_PrepareBatchDataToCall(QStringLiteral("Console_CallReason"), QStringLiteral("Transfer"), false, true);
    GP_AddBatchDataToCall(heldCall, false);
    // The blind transfer that follows the clear sends the caller to this number.
    held->TransferToDisplayExt = number;
    held->TransferToDialledNumber = number;
    const bool toServiceQueue = Qelcfg && Qelcfg->SendBLFcallstoServiceQueue;
    const bool direct = G_DBUserPreferences && G_DBUserPreferences->IsDirectTransfer(number);
    if ((!toServiceQueue && device) || direct) return false;
    held->Marks.PerformBlindXFer = true;
    CallActionTrace("CallControlTransferActionExecute",
                    QStringLiteral("Clear current call and blind transfer"));
    CC_ClearLocalCall(activeCall);
    return true;
}

} // namespace

TWindowCallActions::TWindowCallActions(TConsoleWindow& window, TCallPanels& panels)
    : QObject(&panels), FWindow(window), FPanels(panels) {
    const auto on = [&](const char* name, void (TWindowCallActions::*handler)()) {
        if (QAction* action = FWindow.Actions().Action(name))
            connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    on("CallControlToggleAction", &TWindowCallActions::ToggleAction);
    on("CallControlRecordAction", &TWindowCallActions::RecordAction);
    on("MuteAction", &TWindowCallActions::MuteAction);
    on("QueuedCallsAnswerNextAction", &TWindowCallActions::AnswerNextAction);
    on("QueuedCallsHoldAnswerNextAction", &TWindowCallActions::HoldAnswerNextAction);
    on("ActiveCallsHoldAnswerAction", &TWindowCallActions::ActiveCallsHoldAnswerAction);
    on("CallControlHoldWithNotesAction", &TWindowCallActions::HoldWithNotesAction);
    on("CallControlTransferAction", &TWindowCallActions::TransferAction);
    on("CallControlConferenceAction", &TWindowCallActions::ConferenceAction);
    on("JoinCallsAction", &TWindowCallActions::JoinCallsAction);
    // The emergency action and its short cuts belong to the window, found by it under its name.
    new TWindowEmergency(FWindow);
    new TWindowNumberActions(FWindow, FPanels);
}

TLocalCall* TWindowCallActions::SelectedCall() const {
    TExtensionDetails* extension = CallActionExtension();
    const int32_t callID = FPanels.SelectedCurrentCallID();
    return extension && callID >= 0 ? extension->FindCall(callID) : nullptr;
}

void TWindowCallActions::ToggleAction() {
    GP_CatchLogContinue("TConsoleForm.CallControlToggleActionExecute", [&] {
        if (Qelcfg && !Qelcfg->ToggleCallAvailable) {
            CallActionTrace("CallControlToggleActionExecute",
                            QStringLiteral("Toggle not available, exiting"));
            return;
        }
        const QAction* toggle = FWindow.Actions().Action("CallControlToggleAction");
        if (!toggle || !toggle->isVisible() || !toggle->isEnabled()) {
            CallActionTrace("CallControlToggleActionExecute", QStringLiteral("Toggle not enabled"));
            return;
        }
        // A consultation that failed still shows its outcome: the operator reads it before going back.
        const QString dialled = FPanels.DialingBoxText();
        if (GP_DialBoxShowsFailure(dialled) || dialled == QLatin1String("Do Not Disturb")) return;
        if (TLocalCall* call = SelectedCall()) {
            CallActionTrace("CallControlToggleActionExecute", QStringLiteral("Toggle local calls"));
            CC_ToggleLocalCall(call);
        }
    });
}

void TWindowCallActions::RecordAction() {
    GP_CatchLogContinue("TConsoleForm.CallControlRecordActionExecute", [&] {
        if (TLocalCall* call = SelectedCall()) {
            CallActionTrace("CallControlRecordActionExecute", QStringLiteral("CC_RecordCall"));
            CC_RecordCall(call, false);
        }
    });
}

void TWindowCallActions::MuteAction() {
    GP_CatchLogContinue("TConsoleForm.MuteActionExecute", [&] {
        TLocalCall* call = SelectedCall();
        if (!call) return;
        if (call->Status() == ICDAC_STATUS_CONNECTED) {
            CallActionTrace("MuteActionExecute", QStringLiteral("Hold Call"));
            CC_LocalHoldCall(call, true);
        } else if (call->Status() == ICDAC_STATUS_HELD) {
            CallActionTrace("MuteActionExecute",
                            QStringLiteral("Retrieving call:") + QString::number(call->CallID));
            CC_AnswerCall(call);
        } else {
            CallActionTrace("MuteActionExecute", QStringLiteral("Wrong state(%1)\",\"CallID:%2")
                                                     .arg(GP_GetCallStatus(call->Status()))
                                                     .arg(call->CallID));
        }
    });
}

void TWindowCallActions::AnswerNextAction() {
    GP_CatchLogContinue("TConsoleForm.QueuedCallsAnswerNextActionExecute", [&] {
        if (FPanels.CurrentCalls().rowCount() == 0 && FPanels.QueuedCalls().rowCount() > 0)
            CC_AnswerNextCall(false);
    });
}

void TWindowCallActions::HoldAnswerNextAction() {
    CallActionTrace("QueuedCallsHoldAnswerNextActionExecute", QString());
    GP_DoAutoHold(ahaoAnswerNextQueued, SelectedCall());
}

void TWindowCallActions::ActiveCallsHoldAnswerAction() {
    GP_CatchLogContinue("TConsoleForm.ActiveCallsHoldAnswerActionExecute", [&] {
        TLocalCall* call = SelectedCall();
        TExtensionDetails* extension = CallActionExtension();
        if (!call || !extension) return;
        CallActionTrace("ActiveCallsHoldAnswerActionExecute", QString());
        if (auto* toHold = dynamic_cast<TLocalCall*>(extension->GetCallToHoldOnAnswer(call)))
            GP_DoAutoHold(ahaoAnswer, toHold);
        else
            CallActionTrace("ActiveCallsHoldAnswerActionExecute",
                            QStringLiteral("Invalid state to auto answer - do nothing"));
    });
}

void TWindowCallActions::HoldWithNotesAction() {
    GP_CatchLogContinue("TConsoleForm.CallControlHoldWithNotesActionExecute", [&] {
        TLocalCall* call = SelectedCall();
        if (!call) return;
        // The notes window belongs to the message's handler, which works on the call by its key.
        CallActionTrace("CallControlHoldWithNotesAction", QStringLiteral("WM_HOLDNOTESACTION"));
        FPanels.Post(std::make_unique<TCallWindowEvent>(TCallWindowMessage::HoldNotesAction,
                                                        TCallKey(call->CallID, hnaHold, QString())));
    });
}

void TWindowCallActions::TransferAction() {
    GP_CatchLogContinue("TConsoleForm.CallControlTransferActionExecute", [&] {
        TLocalCall* selected = SelectedCall();
        TCustomCallObject* active = nullptr;
        TCustomCallObject* held = nullptr;
        if (selected) {
            const int32_t status = selected->Status();
            if (status == ICDAC_STATUS_ALERTING || status == ICDAC_STATUS_CONNECTED) {
                active = selected;
                held = selected->LinkedCall();
            } else if (status == ICDAC_STATUS_HELD) {
                active = selected->LinkedCall();
                held = selected;
            }
        }
        if (!active) throw std::runtime_error("No active call");
        if (!held) throw std::runtime_error("No held call");
        if (active->LinkedCall() != held) active->SetLinkedCall(held);
        held->Marks.CompletionRequested = true;
        // A consultation still ringing at a plain number: the held caller is sent on to it, so that the
        // caller is told whom the call is for (the data goes with the call) and, where the number is not
        // watched, the caller reaches it through the service queue once the consultation is cleared.
        const bool toQueue = TransferToQueueTraced(active);
        if (!toQueue && active->Status() != ICDAC_STATUS_CONNECTED && SendRingingTransferOn(active, held))
            return;
        TICDAgent* agent = CallActionAgent();
        if (!agent) return;
        const QString heldDDID = LineDDID(held), activeDDID = LineDDID(active);
        CallActionTrace("CallControlTransferActionExecute",
                        QStringLiteral("G_OperatorOBJ.DirectTransfer(%1,%2,%3,%4)")
                            .arg(heldDDID, activeDDID)
                            .arg(held->CallID)
                            .arg(active->CallID));
        int32_t invokeID = 0;
        const int32_t result =
            agent->DirectTransfer(invokeID, heldDDID, activeDDID, held->CallID, active->CallID, 0);
        CallActionTrace("CallControlTransferActionExecute", ResultText(result, invokeID));
    });
}

void TWindowCallActions::ConferenceAction() {
    GP_CatchLogContinue("TConsoleForm.CallControlConferenceActionExecute", [&] {
        TExtensionDetails* extension = CallActionExtension();
        TLocalDeviceLine* line = extension ? extension->ActiveLine : nullptr;
        TCustomCallObject* current = extension ? extension->CurrentCall : nullptr;
        TCustomCallObject* held = extension ? extension->LastHeldCall : nullptr;
        if (!held && current && current->LinkedCall() && current->LinkedCall()->Status() == ICDAC_STATUS_HELD)
            held = current->LinkedCall();
        TICDAgent* agent = CallActionAgent();
        if (!line || !current || !held || !agent) {
            CallActionTrace("CallControlConferenceActionExecute",
                            QStringLiteral("Conference Call Failed\",\"No calls"));
            FWindow.MessageDialog(kUnableToConference, mtWarning, kOKButton);
            return;
        }
        CallActionTrace("CallControlConferenceActionExecute",
                        QStringLiteral("G_OperatorOBJ.ConferenceCall(%1,%2,%3)")
                            .arg(line->DDID)
                            .arg(held->CallID)
                            .arg(current->CallID));
        int32_t invokeID = 0;
        const int32_t result = agent->ConferenceCall(invokeID, line->DDID, held->CallID, current->CallID, 0);
        CallActionTrace("CallControlConferenceActionExecute", ResultText(result, invokeID));
        if (result == 0)
            FWindow.SetActionEnabled(caCallControlConferenceAction, false);
        else
            FWindow.MessageDialog(kUnableToConference, mtWarning, kOKButton);
    });
}

void TWindowCallActions::JoinCallsAction() {
    GP_CatchLogContinue("TConsoleForm.JoinCallsActionExecute", [&] {
        TLocalCall* call = SelectedCall();
        if (!call) throw std::runtime_error("No active call");
        if (call->Status() != ICDAC_STATUS_CONNECTED && call->Status() != ICDAC_STATUS_HELD)
            throw std::runtime_error("Call in wrong state");
        if (!call->Line) throw std::runtime_error("Call has no line");
        TJoinCallsForm form([this](TLocalCall* other) { return FPanels.CallText(other); }, &FWindow);
        form.SetEnvironment(call);
        form.exec();
    });
}
