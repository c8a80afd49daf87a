/*
 * Connects the console's call actions to handlers that act on the call selected in the current
 * calls list. A handler looks the call up at the moment it is triggered, through the panel's
 * selected id and the operator's extension, and then hands it to the call-control functions or to
 * a dialog. The object keeps no call pointer between triggers, so a missing selection or extension
 * has to be allowed for each time.
 */
#include "console_window/WindowCallActions.h"

#include "call_handling/AutoHold.h"
#include "call_handling/CallControl.h"
#include "call_handling/CallJoining.h"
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

// Both values go in through a single arg call, so a "%1" that happens to be in the text is not
// taken for a placeholder.
void CallActionTrace(const char* routine, const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"TConsoleForm.%1\",\"%2\"").arg(routine, text));
}

// Asked of the service at every use and not kept; it can be null, so code here that dereferences
// the result tests it first.
TExtensionDetails* CallActionExtension() {
    return GP_Service<ICallsHost>().Extension();
}

} // namespace

// Being a child of the panels object, it is destroyed with it at the latest.
TWindowCallActions::TWindowCallActions(TConsoleWindow& window, TCallPanels& panels)
    : QObject(&panels), FWindow(window), FPanels(panels) {
    // A name the registry does not know is skipped, leaving that handler unconnected. Passing this
    // as the context ends the connection when the object is destroyed, so the captured pointer is
    // not used afterwards.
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
    on("CallControlTransferAction", &TWindowCallActions::TransferAction);
    on("CallControlConferenceAction", &TWindowCallActions::ConferenceAction);
    on("JoinCallsAction", &TWindowCallActions::JoinCallsAction);
    // The emergency action and its short cuts belong to the window, found by it under its name.
    new TWindowEmergency(FWindow);
    new TWindowNumberActions(FWindow, FPanels);
}

// Ids from 0 upwards count as a selection; a negative id or a missing extension gives nullptr,
// which the callers must expect.
TLocalCall* TWindowCallActions::SelectedCall() const {
    TExtensionDetails* extension = CallActionExtension();
    const int32_t callID = FPanels.SelectedCurrentCallID();
    return extension && callID >= 0 ? extension->FindCall(callID) : nullptr;
}

void TWindowCallActions::ToggleAction() {
    GP_CatchLogContinue("TConsoleForm.CallControlToggleActionExecute", [&] {
        // Only a loaded configuration can switch toggling off; without one the handler goes on to
        // the action's own state.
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
        // The second comparison is exact, including case, so it depends on the dialing box showing
        // precisely this text.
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

// Muting is done by holding: a connected call is put on hold, and the same action on a held call
// retrieves it through CC_AnswerCall. In another state the call is left alone and its status is
// logged.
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
            // The text closes the quoted field and opens a new one, so for call 7 the trace line
            // ends with "Wrong state(...)","CallID:7" as two separate fields.
            CallActionTrace("MuteActionExecute", QStringLiteral("Wrong state(%1)\",\"CallID:%2")
                                                     .arg(GP_GetCallStatus(call->Status()))
                                                     .arg(call->CallID));
        }
    });
}

void TWindowCallActions::AnswerNextAction() {
    GP_CatchLogContinue("TConsoleForm.QueuedCallsAnswerNextActionExecute", [&] {
        // Answers only when the operator has no current call: with 0 current and 3 queued the next
        // one is answered, with 1 current nothing happens. HoldAnswerNextAction is the counterpart
        // that deals with the selected call first.
        if (FPanels.CurrentCalls().rowCount() == 0 && FPanels.QueuedCalls().rowCount() > 0)
            CC_AnswerNextCall(false);
    });
}

void TWindowCallActions::HoldAnswerNextAction() {
    CallActionTrace("QueuedCallsHoldAnswerNextActionExecute", QString());
    GP_DoAutoHold(ahaoAnswerNextQueued, SelectedCall());
}

// Two calls are involved: the selected one is to be answered, and the extension names the one to
// hold for it.
void TWindowCallActions::ActiveCallsHoldAnswerAction() {
    GP_CatchLogContinue("TConsoleForm.ActiveCallsHoldAnswerActionExecute", [&] {
        TLocalCall* call = SelectedCall();
        TExtensionDetails* extension = CallActionExtension();
        if (!call || !extension) return;
        CallActionTrace("ActiveCallsHoldAnswerActionExecute", QString());
        // The cast also turns a null result or a call that is not a TLocalCall into the logged "do
        // nothing" branch. GP_DoAutoHold is given the call to hold, not the selected one.
        if (auto* toHold = dynamic_cast<TLocalCall*>(extension->GetCallToHoldOnAnswer(call)))
            GP_DoAutoHold(ahaoAnswer, toHold);
        else
            CallActionTrace("ActiveCallsHoldAnswerActionExecute",
                            QStringLiteral("Invalid state to auto answer - do nothing"));
    });
}

void TWindowCallActions::TransferAction() {
    GP_CatchLogContinue("TConsoleForm.CallControlTransferActionExecute",
                        [&] { CC_CompleteTransfer(SelectedCall()); });
}

void TWindowCallActions::ConferenceAction() {
    GP_CatchLogContinue("TConsoleForm.CallControlConferenceActionExecute", [&] {
        // A result of 0 means success; the action is then disabled at once. With another result
        // the operator gets the warning and the action stays as it was.
        if (CC_ConferenceCalls(CallActionExtension()) == 0)
            FWindow.SetActionEnabled(caCallControlConferenceAction, false);
        else
            FWindow.MessageDialog(kUnableToConference, mtWarning, kOKButton);
    });
}

// The checks run in this order because status and line can be read only once a call is there. A
// failed check leaves by an exception into GP_CatchLogContinue, so the form opens only for a
// connected or held call that has a line.
void TWindowCallActions::JoinCallsAction() {
    GP_CatchLogContinue("TConsoleForm.JoinCallsActionExecute", [&] {
        TLocalCall* call = SelectedCall();
        if (!call) throw std::runtime_error("No active call");
        if (call->Status() != ICDAC_STATUS_CONNECTED && call->Status() != ICDAC_STATUS_HELD)
            throw std::runtime_error("Call in wrong state");
        if (!call->Line) throw std::runtime_error("Call has no line");
        // The form takes the wording of a call from the panels through this callback. Capturing
        // this is sound because the form is local and exec blocks until it closes, so the form is
        // gone before the handler returns.
        TJoinCallsForm form([this](TLocalCall* other) { return FPanels.CallText(other); }, &FWindow);
        form.SetEnvironment(call);
        form.exec();
    });
}
