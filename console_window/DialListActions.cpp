/*
 * Connects the call history's menu actions to the selected entry and lets calls and contacts be
 * dropped on the speed dial and call history lists. The constructor makes the connections, after
 * which selection changes, model resets and the menu's opening lead to SetCallHistoryMenuStatus,
 * which works out every state afresh. It also lends the window's contact actions a function that
 * gives the focused speed dial's number, and the destructor takes it back. Drops run in two modes
 * through the same code: dragging over asks whether the drop is allowed, dropping carries it out.
 */
#include "console_window/DialListActions.h"

#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "session/contacts/ContactRows.h"

#include "call_lists/CallHistoryRows.h"
#include "call_lists/DragObjects.h"
#include "call_lists/SpeedDialListModel.h"
#include "console_window/CallHistoryPanel.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleActions.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/SpeedDialPanel.h"
#include "console_window/WindowContactActions.h"
#include "console_window/WindowDragDrop.h"
#include "console_window/WindowParkPage.h"
#include "console_window/WindowSerialCalls.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/download/SpeedDialSortList.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QTreeView>

namespace {

void DialListTrace(const char* handler) {
    if (G_LoggingOn)
        GP_WriteTraceLog(QStringLiteral("\"TConsoleForm.") + QLatin1String(handler) + QLatin1Char('"'));
}

void DialListDropTrace(const char* text) {
    if (G_LoggingOn)
        GP_WriteTraceLog(QStringLiteral("\"TConsoleForm.CallHistoryListDragDrop\",\"") + QLatin1String(text) +
                         QLatin1Char('"'));
}

// No extension counts as no calls, which rules out a conference in the menu.
int32_t DialListCallCount() {
    const TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
    return extension ? extension->Calls.Count() : 0;
}

bool ConnectedOrHeldByOperator(const TLocalCall& call) {
    return call.Status() == ICDAC_STATUS_CONNECTED || call.IsHeldByOperator();
}

} // namespace

// The views must have their models by now: the connections go to the current selection models, and
// a view given another model later would get a new selection model that is not followed. The
// window's contact actions must exist too, or the speed dial part is left out.
TDialListActions::TDialListActions(TConsoleWindow& window, TCallPanels& panels)
    : QObject(&panels), FWindow(window), FPanels(panels) {
    setObjectName(QStringLiteral("DialListActions"));
    // An action the window does not have is skipped, so its handler is simply never called.
    const auto bind = [&](const char* name, void (TDialListActions::*handler)()) {
        if (QAction* action = Action(name)) connect(action, &QAction::triggered, this, handler);
    };
    bind("SendSMS_CallHistory_Action", &TDialListActions::SendSMSExecute);
    bind("SerialCall_CallHistory_Action", &TDialListActions::SerialCallExecute);
    bind("ContactProperties_CallHistory_Action", &TDialListActions::ContactPropertiesExecute);

    QListView& history = FWindow.CallHistory().View();
    connect(history.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { SetCallHistoryMenuStatus(); });
    // Resetting a selection model does not emit selectionChanged, so without this connection the
    // menu would keep the state of an entry that is gone.
    connect(history.model(), &QAbstractItemModel::modelReset, this, [this] { SetCallHistoryMenuStatus(); });
    if (auto* menu = FWindow.findChild<QMenu*>(QStringLiteral("CallHistoryPopupActionBar")))
        connect(menu, &QMenu::aboutToShow, this, [this] { SetCallHistoryMenuStatus(); });

    // Send SMS on the speed dial list works on the speed dial; its state follows the list's selection and
    // focus.
    if (TWindowContactActions* contacts = ContactActions()) {
        // Kept so that the destructor can clear the function set on the next line.
        FContacts = contacts;
        contacts->FocusedSpeedDialNumber = [this] { return FocusedSpeedDialNumber(); };
        QTreeView& speedDials = FWindow.SpeedDials().View();
        const auto follow = [contacts] { contacts->SetContactOptionsFromPermissions(); };
        connect(speedDials.selectionModel(), &QItemSelectionModel::selectionChanged, this, follow);
        // Only the focus coming to or leaving the speed dial panel changes what Send SMS works on.
        connect(qApp, &QApplication::focusChanged, this, [this, follow](QWidget* old, QWidget* now) {
            const QWidget* panel = SpeedDialPanelWidget();
            const auto inside = [panel](const QWidget* widget) {
                return widget && (widget == panel || panel->isAncestorOf(widget));
            };
            // Focus moving between two widgets inside the panel, or between two outside it, leaves
            // the answer the same and is ignored. A null widget, as when the application loses
            // focus, counts as outside.
            if (inside(old) != inside(now)) follow();
        });
    }
    // Sets the first state, as no signal has come yet.
    SetCallHistoryMenuStatus();
    AcceptCallDrops(FPanels.ParkPage().DragDrop());
}

// With drop false this only answers whether a drop would be taken; with drop true it also creates
// the private speed dial. It needs a selected row and a connection to the publisher.
bool TDialListActions::ContactDrop(bool drop) {
    // The contact row selected in the active directory tab is the one dragged.
    TDirectoryFrame* frame = FWindow.DirectoryArea().ActiveFrame();
    const int32_t row = frame ? frame->ListView().SelectedRow() : -1;
    if (row < 0 || !GP_Service<ICallsConnection>().ConnectedToPublisher()) return false;
    if (!drop) return true;
    TCustomContactRepository* contact = frame->ListView().Model().ContactAt(row);
    const TPhoneDisplayObject* number = frame->ListView().Model().NumberAt(row);
    // When the row shows no number, the contact's preferred number is used.
    if (contact && !number) number = contact->Phones().GetPreferredNumber();
    FWindow.SpeedDials().CreatePrivateSpeedDial(contact, number);
    return true;
}

void TDialListActions::AcceptCallDrops(TWindowDragDrop& dragDrop) {
    // A call dropped on a speed dial goes to its number, as a double click on the row would send it.
    dragDrop.AddListDropTarget(FWindow.SpeedDials().View(), [this](QAbstractItemView& list, QDropEvent& event,
                                                                   const TCallDropFacts& dragged, bool drop) {
        bool taken = false;
        GP_CatchLogContinue(
            drop ? "TConsoleForm.SpeedDialListViewDragDrop" : "TConsoleForm.SpeedDialListViewDragOver", [&] {
                // A contact from the directory is no call, so it skips the call checks and does
                // not need to be over a row.
                if (dragged.Source == dsDirectory) {
                    taken = ContactDrop(drop);
                    return;
                }
                const int row = list.indexAt(event.position().toPoint()).row();
                TCallDropFacts facts = dragged;
                // Below the last row indexAt gives row -1, so the place is not dialable and the
                // check that follows is told so.
                facts.RowDialable = row >= 0;
                if (!GP_CallDropOnDialListAllowed(facts)) return;
                taken = true;
                if (!drop) return;
                TSpeedDialPanel& speedDials = FWindow.SpeedDials();
                // DialSelected works on the selection, so the row under the mouse has to be
                // selected before it is called.
                if (const TSpeedDialRow* entry = speedDials.Model().RowAt(row))
                    speedDials.SelectReference(entry->Reference);
                list.setFocus(Qt::OtherFocusReason);
                speedDials.DialSelected(true);
                FPanels.SetupToolButtonState();
            });
        return taken;
    });
    // Over the call history the row under the mouse becomes the selected one; a drop sends the call to
    // its number.
    dragDrop.AddListDropTarget(
        FWindow.CallHistory().View(),
        [this](QAbstractItemView& list, QDropEvent& event, const TCallDropFacts& dragged, bool drop) {
            bool taken = false;
            GP_CatchLogContinue(
                drop ? "TConsoleForm.CallHistoryListDragDrop" : "TConsoleForm.CallHistoryListDragOver", [&] {
                    // The call first: a call that may not go on leaves the selection.
                    TCallDropFacts facts = dragged;
                    // Taken as true for the first check, which therefore judges the call alone.
                    // The true value is filled in after the row has been selected, and the check
                    // is made again.
                    facts.RowDialable = true;
                    if (!GP_CallDropOnDialListAllowed(facts)) return;
                    const int row = list.indexAt(event.position().toPoint()).row();
                    // Moved only when the mouse reaches another row, so the many drag events over
                    // one row do not select it again and again. Over empty space the earlier
                    // selection stays.
                    if (row >= 0 && list.currentIndex().row() != row)
                        list.setCurrentIndex(list.model()->index(row, 0));
                    // Asked of the panel after the move, so it speaks for the row that a drop
                    // would dial.
                    facts.RowDialable = FWindow.CallHistory().SelectedRow() != nullptr;
                    if (!GP_CallDropOnDialListAllowed(facts)) return;
                    taken = true;
                    // Dragging ends here, with the selection already moved.
                    if (!drop) return;
                    DialListDropTrace("Transfer action to be validated");
                    DialListDropTrace("Transfer action validated, to be initiated");
                    FWindow.CallHistory().DialSelected(true);
                    FPanels.SetupToolButtonState();
                });
            return taken;
        });
}

TDialListActions::~TDialListActions() {
    // The function captures this object; left in place, the contact actions would call into it
    // after it is gone.
    if (FContacts) FContacts->FocusedSpeedDialNumber = nullptr;
}

QAction* TDialListActions::Action(const char* name) const {
    return FWindow.Actions().Action(QString::fromLatin1(name));
}

// Looks the object up by name and then confirms its type by the cast. The result is null when
// there is none, and each caller checks for that.
TWindowContactActions* TDialListActions::ContactActions() const {
    for (QObject* child : FWindow.findChildren<QObject*>(QStringLiteral("WindowContactActions")))
        if (auto* actions = dynamic_cast<TWindowContactActions*>(child)) return actions;
    return nullptr;
}

// Returns the number as the entry holds it, not reduced to its digits. An entry for which
// ReturnNumericOnlyString leaves nothing gives an empty string, which the callers read as not
// usable.
QString TDialListActions::UsableEntryNumber() const {
    QString number;
    if (!FWindow.CallHistory().SelectedNumber(number)) return {};
    return ReturnNumericOnlyString(number).isEmpty() ? QString() : number;
}

// A negative ID means that no current call is selected. The result may also be null for an ID the
// extension does not find.
TLocalCall* TDialListActions::SelectedCall() const {
    TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
    const int32_t callID = FPanels.SelectedCurrentCallID();
    return extension && callID >= 0 ? extension->FindCall(callID) : nullptr;
}

// Climbs from the list to the dock widget around it, so that focus on anything in the dock counts
// as focus on the panel. Without a dock it ends at the topmost parent.
QWidget* TDialListActions::SpeedDialPanelWidget() const {
    QWidget* panel = &FWindow.SpeedDials().View();
    while (panel->parentWidget() && !qobject_cast<QDockWidget*>(panel))
        panel = panel->parentWidget();
    return panel;
}

// Gives a number only while an entry is selected and the focus is inside the panel. An empty
// result says that the speed dial list is not what is being worked on.
QString TDialListActions::FocusedSpeedDialNumber() const {
    const TSpeedDial* entry = FWindow.SpeedDials().SelectedEntry();
    if (!entry) return {};
    const QWidget* panel = SpeedDialPanelWidget();
    const QWidget* focused = QApplication::focusWidget();
    return focused && (focused == panel || panel->isAncestorOf(focused)) ? entry->Number().trimmed()
                                                                         : QString();
}

// Passes on the selected number without the check in UsableEntryNumber, which has already decided
// whether the menu entry is enabled.
void TDialListActions::SendSMSExecute() {
    GP_CatchLogContinue("TConsoleForm.SendSMS_CallHistory_ActionExecute", [&] {
        DialListTrace("SendSMS_CallHistory_ActionExecute");
        QString number;
        if (!FWindow.CallHistory().SelectedNumber(number)) return;
        if (TWindowContactActions* contacts = ContactActions()) contacts->SendSMSToNumber(number);
    });
}

void TDialListActions::SerialCallExecute() {
    GP_CatchLogContinue("TConsoleForm.SerialCall_CallHistory_ActionExecute", [&] {
        DialListTrace("SerialCall_CallHistory_ActionExecute");
        const QString number = UsableEntryNumber();
        if (!number.isEmpty()) FPanels.SerialCalls().SerialCallAction(nullptr, number);
    });
}

void TDialListActions::ContactPropertiesExecute() {
    GP_CatchLogContinue("TConsoleForm.ContactProperties_CallHistory_ActionExecute", [&] {
        DialListTrace("ContactProperties_CallHistory_ActionExecute");
        const TCallHistoryRow* row = FWindow.CallHistory().SelectedRow();
        // The selection is read again when the action runs, as it may have gone since the menu
        // state was set.
        if (!row) return;
        if (TWindowContactActions* contacts = ContactActions())
            contacts->ContactPropertiesForNumber(row->Number, row->Internal);
    });
}

// Every state hangs on a usable number. Without one the selected call is not even looked up, so
// onwards and conference are false as well.
void TDialListActions::SetCallHistoryMenuStatus() {
    GP_CatchLogContinue("TConsoleForm.CallHistoryPopupActionBarPopup", [&] {
        const bool usable = !UsableEntryNumber().isEmpty();
        const TLocalCall* call = usable ? SelectedCall() : nullptr;
        // A call can be consulted on or transferred to the entry while it is connected or held by
        // the operator, and only if it is not already linked to another call.
        const bool onwards = call && ConnectedOrHeldByOperator(*call) && !call->LinkedCall();
        // A conference can start only from the sole call of the extension. With two calls it is
        // off, even where the selected one could still be transferred.
        const bool conference =
            call && DialListCallCount() == 1 &&
            (call->Status() == ICDAC_STATUS_CONNECTED || call->Status() == ICDAC_STATUS_HELD) &&
            call->Instance != ICDAC_INSTANCE_DATA;
        const auto set = [&](const char* name, bool enabled) {
            if (QAction* action = Action(name)) action->setEnabled(enabled);
        };
        // Send SMS and Add to Serial Call are shown as the session shows their main actions.
        const QAction* serial = Action("SerialCallAction");
        const QAction* sms = Action("SendSMSAction");
        // Visibility is copied before the states are set. Serial call also asks that its main
        // action is enabled, while Send SMS asks only that its own is visible.
        if (QAction* entry = Action("SerialCall_CallHistory_Action"); entry && serial)
            entry->setVisible(serial->isVisible());
        if (QAction* entry = Action("SendSMS_CallHistory_Action"); entry && sms)
            entry->setVisible(sms->isVisible());
        set("SerialCall_CallHistory_Action", usable && serial && serial->isVisible() && serial->isEnabled());
        set("SendSMS_CallHistory_Action", usable && sms && sms->isVisible());
        set("ContactProperties_CallHistory_Action", usable);
        set("Consult_CallHistory_Action", onwards);
        set("BlindTransfer_CallHistory_Action", onwards);
        set("StartConference_CallHistory_Action", conference && Action("CallControlStartConferenceAction"));
    });
}
