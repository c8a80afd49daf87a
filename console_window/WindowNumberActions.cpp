/*
 * Turns the operator's current selection and focus into a single telephony request: dialling a
 * number, picking up a ringing call, clearing a call, or changing a held call's notes. Call and
 * Consult settle on a number through ChosenNumber and hand it to GP_ProcessDialKey, while the
 * lamp's Answer and Clear start from the active directory list. The selection is read afresh when
 * a command runs, so the focus at that moment decides which source wins. The one thing kept
 * between commands is the pointer to the history's Consult action, whose state is worked out again
 * on selection changes and when the history menu opens.
 */
#include "console_window/WindowNumberActions.h"

#include "call_handling/ActionStates.h"
#include "call_handling/CallControlSupport.h"
#include "call_handling/CallDataBatches.h"
#include "call_handling/CallWindowHandlers.h"
#include "call_handling/DialKey.h"
#include "call_handling/HeldCallDisplay.h"
#include "call_handling/ParkPage.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/CallHistoryPanel.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/SpeedDialPanel.h"
#include "console_window/WindowPresenceWarning.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/CallInfoRecords.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "dialogs/HoldNotesForm.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "directory/PhoneBLF.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"
#include "session/contacts/ContactRows.h"
#include "session/download/SpeedDialSortList.h"
#include "session/messages/InvokeIDs.h"
#include "settings/QelXMLConfig.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QListView>
#include <QMenu>
#include <QTreeView>

namespace {

// An empty text drops the second field altogether, so the log line then holds the routine name
// alone rather than a name and an empty pair of quotes.
void NumberActionTrace(const char* routine, const QString& text) {
    if (G_LoggingOn)
        GP_WriteTraceLog(text.isEmpty() ? QStringLiteral("\"TConsoleForm.%1\"").arg(routine)
                                        : QStringLiteral("\"TConsoleForm.%1\",\"%2\"").arg(routine, text));
}

// While no window is active (a pop-up menu has just closed and taken the activation with it, before its
// action runs), the focus is the one the widget's window gives back when it is active again.
bool FocusInside(const QWidget* widget) {
    const QWidget* focused = QApplication::focusWidget();
    if (!focused && widget) focused = widget->window()->focusWidget();
    // A null widget gives false, so a part the window does not have can be passed straight in.
    // isAncestorOf stops at the window's border: focus in a separate dialog does not count as
    // inside.
    return widget && focused && (focused == widget || widget->isAncestorOf(focused));
}

// The cross-tab window's list while it shows, else the active tab's.
TDirectoryListView* ActiveDirectoryList(TConsoleWindow& window) {
    return window.DirectoryArea().ChosenList();
}

} // namespace

// The panels are the QObject parent, so this object is deleted with them, and the connections that
// use it as context end at the same moment.
TWindowNumberActions::TWindowNumberActions(TConsoleWindow& window, TCallPanels& panels)
    : QObject(&panels), FWindow(window), FPanels(panels) {
    // An action the registry does not have is passed over without an error, and its command is
    // then simply not bound.
    const auto on = [&](const char* name, auto handler) {
        if (QAction* action = FWindow.Actions().Action(name))
            connect(action, &QAction::triggered, this, handler);
    };
    on("CallControlCallAction", [this] { CallAction(); });
    on("CallControlConsultAction", [this] { ConsultAction(false); });
    on("Consult_CallHistory_Action", [this] { ConsultAction(true); });
    on("CallControlBLFAnswerAction", [this] { BLFAnswerAction(); });
    on("BLFClearAction", [this] { BLFClearAction(); });
    on("HoldDetailsAction", [this] { HoldDetailsAction(); });
    // Call starts greyed: only a chosen number (the directory's or a speed dial's menu) offers it. So do
    // the lamp's Answer and Clear, which only the directory's menu offers.
    for (const char* chosen : {"CallControlCallAction", "CallControlBLFAnswerAction", "BLFClearAction"})
        if (QAction* action = FWindow.Actions().Action(chosen)) action->setEnabled(false);
    // Held in a QPointer, which turns null if the action is destroyed; ConsultFromHistoryState
    // tests for that.
    FConsultFromHistory = FWindow.Actions().Action("Consult_CallHistory_Action");
    // The history's Consult follows its entry and the selected call.
    QAbstractItemView& history = FWindow.CallHistory().View();
    // The connection is to the selection model the view has now. Giving a view another model
    // replaces its selection model and would silently lose this, so the models must be set before
    // this object is made.
    connect(history.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ConsultFromHistoryState(); });
    if (auto* current = qobject_cast<QAbstractItemView*>(FWindow.Part(QStringLiteral("CurrentCallList"))))
        connect(current->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { ConsultFromHistoryState(); });
    // The selected call can change its status without any selection changing, so the state is
    // worked out once more just before the menu shows.
    if (auto* menu = FWindow.findChild<QMenu*>(QStringLiteral("CallHistoryPopupActionBar")))
        connect(menu, &QMenu::aboutToShow, this, [this] { ConsultFromHistoryState(); });
    ConsultFromHistoryState();
}

// Stops at the first source that yields a number; an empty Number means nothing is chosen. Contact
// and Row are borrowed pointers to directory objects, which a new search can take away, so use
// them at once and do not store them.
TWindowNumberActions::TChosenNumber TWindowNumberActions::ChosenNumber(bool fromHistory) const {
    TChosenNumber chosen;
    if (fromHistory) {
        QString entry;
        // A history without a selected number does not end the search: the sources below are tried
        // next.
        if (FWindow.CallHistory().SelectedNumber(entry)) {
            chosen.Number = entry;
            return chosen;
        }
    }
    // While the presence window is open its actions work on its own selection.
    if (GP_PresenceWindowChosenNumber(FWindow, chosen.Contact, chosen.Row, chosen.Number)) return chosen;
    // A speed dial can stay selected after the operator has moved on to the directory. The focus
    // test below keeps such a leftover from winning over the directory's row.
    TSpeedDialPanel& speedDials = FWindow.SpeedDials();
    if (FocusInside(FWindow.Part(QStringLiteral("SpeedDialPanel"))) || FocusInside(&speedDials.View()))
        if (const TSpeedDial* entry = speedDials.SelectedEntry()) {
            chosen.Number = entry->Number();
            return chosen;
        }
    if (TDirectoryListView* list = ActiveDirectoryList(FWindow)) {
        const int32_t row = list->SelectedRow();
        TPhoneDisplayObject* number = list->Model().NumberAt(row);
        // For a row without a number nothing is copied, not even the contact, so callers need to
        // test Number alone.
        if (number && !number->Number().isEmpty()) {
            chosen.Contact = list->Model().ContactAt(row);
            chosen.Row = number;
            chosen.Number = number->Number();
        }
    }
    return chosen;
}

void TWindowNumberActions::CallAction() {
    GP_CatchLogContinue("TConsoleForm.CallControlCallActionExecute", [&] {
        const TChosenNumber chosen = ChosenNumber(false);
        if (chosen.Number.isEmpty()) return;
        NumberActionTrace("CallControlCallActionExecute", QString());
        GP_ProcessDialKey(chosen.Contact, chosen.Row, 0, TDialKeyMode::Plain, chosen.Number);
        FPanels.SetupToolButtonState();
    });
}

// Works down a list of sources until one gives a number. With 204 typed and a directory row for
// 310 selected, 204 is dialled with no contact or row; with the dial box empty, 310 is dialled
// together with its contact and row. From the history's menu the typed digits are not looked at.
void TWindowNumberActions::ConsultAction(bool fromHistory) {
    GP_CatchLogContinue("TConsoleForm.CallControlConsultActionExecute", [&] {
        // Digits typed in the dial box are what the operator means, before any selection; without them
        // the chosen number, else whom the call is for.
        TChosenNumber chosen;
        if (!fromHistory) chosen.Number = FPanels.TypedNumber();
        // The whole structure is replaced, not just the number, so that contact and row belong to
        // the number dialled.
        if (chosen.Number.isEmpty()) chosen = ChosenNumber(fromHistory);
        if (chosen.Number.isEmpty()) chosen.Number = FPanels.TransferNumber();
        if (chosen.Number.isEmpty()) return;
        NumberActionTrace("CallControlConsultActionExecute", chosen.Number);
        GP_ProcessDialKey(chosen.Contact, chosen.Row, 0, TDialKeyMode::Plain, chosen.Number);
        FPanels.SetupToolButtonState();
    });
}

// The source of the call is the directory while it has the focus, even if a presence window is
// visible too; otherwise it is the visible presence window, and without either nothing happens.
void TWindowNumberActions::BLFAnswerAction() {
    GP_CatchLogContinue("TConsoleForm.CallControlBLFAnswerActionExecute", [&] {
        TCallDeviceSnapShot* call = nullptr;
        TDirectoryListView* list = ActiveDirectoryList(FWindow);
        TPresenceSetWarningForm* presence = nullptr;
        bool fromPresence = false;
        // Hidden forms are passed over; if several were visible, the last one found would be used.
        for (QDialog* dialog : FWindow.findChildren<QDialog*>())
            if (auto* form = dynamic_cast<TPresenceSetWarningForm*>(dialog); form && form->isVisible())
                presence = form;
        if (list && FocusInside(list)) {
            const TPhoneDisplayObject* number = list->Model().NumberAt(list->SelectedRow());
            if (number) call = GP_GetBLFCurrentCall(*number);
        } else if (presence) {
            call = presence->GetSelectedCall();
            fromPresence = true;
        } else {
            return;
        }
        if (!call) {
            // Nothing is picked up here, but a presence window that the command came from is still
            // closed below.
            NumberActionTrace("CallControlBLFAnswerActionExecute", QStringLiteral("No current call"));
        } else {
            NumberActionTrace("CallControlBLFAnswerActionExecute", QStringLiteral("GP_GroupPickUpCall"));
            GP_GroupPickUpCall(call);
        }
        // Closed once the request has gone: closing lets its devices go, and the call with them.
        if (fromPresence) presence->reject();
    });
}

// Walks the operator's current calls for the first alerting or connected one whose remote number
// equals the contact's preferred number, and asks for that call to be cleared. Calls in other
// states, such as held ones, are passed over.
void TWindowNumberActions::BLFClearAction() {
    GP_CatchLogContinue("TConsoleForm.BLFClearActionExecute", [&] {
        const TCallListModel& current = FPanels.CurrentCalls();
        TDirectoryListView* list = ActiveDirectoryList(FWindow);
        if (current.rowCount() == 0 || !list || !FocusInside(list)) return;
        const TCustomContactRepository* contact = list->Model().ContactAt(list->SelectedRow());
        const TPhoneDisplayObject* preferred = contact ? contact->Phones().GetPreferredNumber() : nullptr;
        if (!preferred) return;
        const QString number = preferred->Number().trimmed();
        for (int32_t row = 0; row < current.rowCount(); ++row) {
            auto* call = dynamic_cast<TLocalCall*>(current.CallAt(row));
            if (!call || !call->Line) continue;
            if (call->Status() != ICDAC_STATUS_ALERTING && call->Status() != ICDAC_STATUS_CONNECTED) continue;
            if (GP_DirectoryMenuCallOf(*call).RemoteNumber != number) continue;
            TICDAgent& agent = CC_Agent();
            const QString device = call->Line->DDID;
            // A reference into the shared invoke ids, not a copy: the request is given the slot
            // itself. LocalCallID is set before sending, so it already names this call when the
            // request goes out.
            int32_t& slot = G_InvokeIDs->ClearCall;
            G_InvokeIDs->LocalCallID = call->CallID;
            const int32_t result =
                CC_SendRequest("TConsoleForm.BLFClearActionExecute",
                               QStringLiteral("G_OperatorOBJ.ClearCall(%1,%2)").arg(device).arg(call->CallID),
                               QStringLiteral("G_OperatorOBJ.ClearCall"), slot,
                               [&] { return agent.ClearCall(slot, device, call->CallID, -1); });
            // After a successful request the row is left alone; only a failed one makes this
            // routine take the call off the screen itself.
            if (result == ICDRC_SUCCESS) return;
            // The id, like the device above, is copied first because the call object is not to be
            // relied on once it has been removed from the screen.
            const int32_t callID = call->CallID;
            FPanels.RemoveCallFromScreen(call);
            // A purged call has no device left to free.
            if (Qelcfg && Qelcfg->ClearRetrieveCallFailures && callID > 0) {
                int32_t& freeSlot = G_InvokeIDs->DeviceDeallocateCall;
                CC_SendRequest("TConsoleForm.BLFClearActionExecute",
                               QStringLiteral("ICDDeviceDeallocateCall(%1,%2)").arg(device).arg(callID),
                               QStringLiteral("ICDDeviceDeallocateCall"), freeSlot,
                               [&] { return agent.ICDDeviceDeallocateCall(freeSlot, device, callID); });
            }
            // One command deals with one call. Going on would also walk rows that the removal may
            // have changed.
            return;
        }
    });
}

// Null when the list is missing, nothing is selected, or the selected row is not a TServiceQCall.
TServiceQCall* TWindowNumberActions::SelectedHeldCall() const {
    const auto* view = qobject_cast<QAbstractItemView*>(FWindow.Part(QStringLiteral("CallProgressListView")));
    if (!view || !view->selectionModel()) return nullptr;
    const QModelIndexList rows = view->selectionModel()->selectedIndexes();
    if (rows.isEmpty()) return nullptr;
    return dynamic_cast<TServiceQCall*>(FPanels.CallProgress().CallAt(rows.first().row()));
}

void TWindowNumberActions::HoldDetailsAction() {
    GP_CatchLogContinue("TConsoleForm.HoldDetailsActionExecute", [&] {
        TServiceQCall* held = SelectedHeldCall();
        if (!held) return;
        // The dialog runs modally: the call is looked up again by its id when it closes.
        const int32_t callID = held->CallID;
        THoldForm form(&FWindow);
        form.SetEnvironment(held->CallForExt, held->CallForName, hnaHold, held->Notes);
        const bool ok = form.exec() == QDialog::Accepted;
        // The focus goes back to the held calls whether the notes were accepted or cancelled.
        if (QWidget* view = FWindow.Part(QStringLiteral("CallProgressListView"))) view->setFocus();
        if (!ok || !G_ServiceQueueList) return;
        held = dynamic_cast<TServiceQCall*>(G_ServiceQueueList->ServiceCalls.FindCall(callID));
        // An edit that changed only the case of a letter is an edit too.
        if (!held || form.Notes() == held->Notes) return;
        // Stored before the steps below, because both the queue data and the display take the
        // notes from the call.
        held->Notes = form.Notes();
        const QString queue = CC_ServiceQueueRef();
        // Without a queue reference nothing is sent, yet the new notes stay on the call and its
        // row is still updated.
        if (!queue.isEmpty()) {
            NumberActionTrace("HoldDetailsActionExecute", QStringLiteral("Add queue data to call"));
            GP_AddQueueDataToCall(callID, PACKET_TYPE_SYSTEM, QStringLiteral("Console_HeldNotes"), false,
                                  queue, held->Notes);
        }
        GP_UpdateHeldCallDisplay(held, 2, FPanels);
    });
}

void TWindowNumberActions::ConsultFromHistoryState() {
    GP_CatchLogContinue("TConsoleForm.CallHistoryPopupActionBarPopup", [&] {
        // Held since the start: looking an action up works out the states a call event left due.
        QAction* consult = FConsultFromHistory;
        if (!consult) return;
        QString entry;
        const bool usable =
            FWindow.CallHistory().SelectedNumber(entry) && !ReturnNumericOnlyString(entry).isEmpty();
        // The session's core answers while it runs: the window's states are also worked out before and
        // after it.
        ICallsHost* host = GP_FindService<ICallsHost>();
        TExtensionDetails* extension = host ? host->Extension() : nullptr;
        const int32_t callID = FPanels.SelectedCurrentCallID();
        // A negative id means no call is selected; that, a missing service or a missing extension
        // all end in a null call and so a greyed Consult.
        const TLocalCall* call = extension && callID >= 0 ? extension->FindCall(callID) : nullptr;
        const bool callable = call && !call->LinkedCall() &&
                              (call->Status() == ICDAC_STATUS_CONNECTED || call->IsHeldByOperator());
        // The item stays visible and is only greyed, so the menu keeps its shape.
        consult->setVisible(true);
        consult->setEnabled(usable && callable);
    });
}
