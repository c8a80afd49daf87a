/*
 * Builds a right-click menu for each of four call lists and gathers the facts from which the
 * held-call and queued-call action states are worked out. The menus hold the window's shared
 * actions, so a state set once shows wherever the action appears. A right click leads to PopUp,
 * which selects the row, moves the focus, has the panels work the states out and only then opens
 * the menu. That work comes back here through GP_CallListMenuFacts, which reads selections and
 * focus, so both must be settled first. Tooltips take a separate path, through an event filter on
 * two lists' viewports.
 */
#include "console_window/CallListMenus.h"

#include "call_lists/CallListModels.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"
#include "core/ExceptionHandling.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/ParkDevices.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBUserPreferences.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>

#include <map>
#include <vector>

namespace {

constexpr int32_t kForcedDeliveryQueue = 11;

// The result is -1 for a null view, a view without a selection model or an empty selection.
// Otherwise the first selected index gives the row; the other columns of a selected row share it.
int32_t MenuSelectedRow(const QAbstractItemView* view) {
    if (!view || !view->selectionModel()) return -1;
    const QModelIndexList rows = view->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// A selected call of another class than TCall gives nullptr, as do a missing view and a model that
// is no TCallListModel. With nothing selected, CallAt is asked for row -1, so it has to accept
// that.
template <class TCall> TCall* MenuSelectedCall(const QAbstractItemView* view) {
    const auto* model = view ? dynamic_cast<const TCallListModel*>(view->model()) : nullptr;
    return model ? dynamic_cast<TCall*>(model->CallAt(MenuSelectedRow(view))) : nullptr;
}

QAbstractItemView* ListView(const TConsoleWindow& window, const char* name) {
    return qobject_cast<QAbstractItemView*>(window.Part(QString::fromLatin1(name)));
}

// The focus is on the part of that name or inside it.
bool FocusIn(const TConsoleWindow& window, const char* name) {
    const QWidget* part = window.Part(QString::fromLatin1(name));
    const QWidget* focus = QApplication::focusWidget();
    return part && focus && (focus == part || part->isAncestorOf(focus));
}

// The queue that delivers the call: a forced-delivery queue hands it to an operator by itself.
bool DeliveredByForce(const TCustomQueueCall* call) {
    if (!call || !G_QueuesList) return false;
    for (int32_t i = 0; i < G_QueuesList->GetCount(); ++i) {
        const TQueueObject* queue = G_QueuesList->GetItem(i);
        // The first queue found to hold the call settles the answer; queues after it are not
        // looked at.
        if (queue->QueueCalls.IndexOf(call) >= 0) return queue->Kind == kForcedDeliveryQueue;
    }
    return false;
}

} // namespace

// The cache is keyed by the address of the first name, not by the text. Two spans that start at
// the same address share one entry, so a longer or altered list there would still give the names
// read at first.
QSet<QString> GP_VisibleActions(const TConsoleActionRegistry& actions, std::span<const char* const> names) {
    // Each list's names are made into strings once: the facts are read after every call event.
    static std::map<const char* const*, std::vector<QString>> made;
    auto [it, added] = made.try_emplace(names.data());
    if (added)
        for (const char* name : names)
            it->second.push_back(QString::fromLatin1(name));
    QSet<QString> visible;
    for (const QString& name : it->second)
        if (const QAction* action = actions.Action(name); action && action->isVisible()) visible.insert(name);
    return visible;
}

// TCallPanels::SetupToolButtonState compares this result with those of earlier runs and reuses the
// states kept for equal facts. Whatever a menu state depends on must therefore be among the facts,
// or a change of it would leave the actions as they were.
TCallListMenuFacts GP_CallListMenuFacts(TCallPanels& panels, TConsoleWindow& window) {
    const QAbstractItemView* currentView = ListView(window, "CurrentCallList");
    const TLocalCall* current = MenuSelectedCall<TLocalCall>(currentView);
    const bool ready = G_LocalEnvironment && G_LocalEnvironment->IsAvailable();
    const int32_t currentRows = GP_CurrentCallRowsFact(panels.CurrentCalls().rowCount());
    const bool standalone = current && current->IsStandaloneCall();

    TCallListMenuFacts facts;
    TCallsInProgressFacts& held = facts.Held;
    held.Visible = GP_VisibleActions(window.Actions(), GP_CallsInProgressVisibilityActions());
    held.Ready = ready;
    held.FocusInHoldPanel = FocusIn(window, "HoldQueueListPanel") || FocusIn(window, "CallProgressListView");
    const QAbstractItemView* progressView = ListView(window, "CallProgressListView");
    // Narrower than FocusIn: the list itself must have the focus, a child widget of it does not
    // count.
    held.FocusOnCallProgress = progressView && progressView->hasFocus();
    held.FocusInParkPanel = FocusIn(window, "ParkDevicesPanel");
    held.FocusOnParkList = FocusIn(window, "ParkedDevicesList");
    held.CurrentCallRows = currentRows;
    const TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
    // No extension or no logged-in line counts as a line that is not free; a known line with no
    // calls gives true.
    held.LineFree = extension && extension->LoggedInLine && extension->LoggedInLine->LineCalls.empty();
    held.CurrentStandalone = standalone;
    GP_FillHeldCallFacts(MenuSelectedCall<TServiceQCall>(ListView(window, "CallProgressListView")), held);
    QString parkRow;
    const TParkDevice* parkDevice = panels.SelectedParkDevice(parkRow);
    held.ParkSelected = parkDevice != nullptr;
    // The lamp is checked besides the state: a selected device in state pdsFree whose image is
    // piOutOfService gives ParkSelected true and ParkFreeInService false.
    held.ParkFreeInService =
        parkDevice && parkDevice->IsState(pdsFree) && parkDevice->GetStatusImageIndex() != piOutOfService;
    // Stricter than ParkSelected: RetrievableParkDevice looks at the same selection but also wants
    // a parked call that this operator may take back and a lamp not out of service.
    held.ParkCanRetrieve = panels.RetrievableParkDevice() != nullptr;

    TQueueCallMenuFacts& queued = facts.Queued;
    queued.Ready = ready;
    queued.AllQueuesHasCalls = G_QueuesList && G_QueuesList->AllQueues->QueueCalls.Count() > 0;
    queued.CurrentCallRows = currentRows;
    queued.CurrentStandalone = standalone;
    const auto* queuedCall = MenuSelectedCall<TCustomQueueCall>(ListView(window, "CallList"));
    queued.QueuedSelected = queuedCall != nullptr;
    // False as well when no queued call is selected; QueuedSelected tells the two cases apart.
    queued.QueuedForcedDelivery = DeliveredByForce(queuedCall);
    return facts;
}

// Takes its input from the facts and reads no widget here, which lets the panels keep the
// resulting table and use it again for equal facts.
TActionStates GP_ComputeCallListMenuStates(const TCallListMenuFacts& facts) {
    TActionStates states = GP_ComputeCallsInProgressMenuStates(facts.Held);
    states.Merge(GP_ComputeQueueCallMenuStates(facts.Queued));
    return states;
}

// The actions must be in the window's registry before this runs, since the menus look them up once
// and leave out names they do not find. The window owns this object.
TCallListMenus::TCallListMenus(TConsoleWindow& window, TCallPanels& panels)
    : QObject(&window), FWindow(window), FPanels(panels) {
    // clang-format off
    FCurrentMenu = MakeMenu("CurrentCallListPopupActionBar", {
        "CallControlAnswerAction", "ActiveCallsHoldAnswerAction", "MuteAction", "CallControlClearAction", nullptr,
        "CallControlConsultAction", "BlindTransferAction", "CallControlTransferAction", nullptr,
        "CallControlRetrieveAction", "CallControlToggleAction", "CallControlHoldAction",
        "CallControlHoldWithNotesAction", nullptr,
        "CallControlParkAction", "CallControlParkWithNotesAction", "PersonalCallParkAction",
        "CallControlPersonalParkWithNotesAction", nullptr,
        "CallControlTransferToVoicemailAction", "CallControlRecordAction", nullptr,
        "CallControlStartConferenceAction", "CallControlConferenceAction", nullptr,
        "CallControlReEstablishAction", "CallControlReEstablishIgnoreAction", "CallControlCamponAction",
        "SerialCallAction", "JoinCallsAction", nullptr,
        "CallControlPageAction", "ViewPageResponseAction", nullptr,
        "ContactsSendEMailAction", "ContactsPropertiesAction", "ContactsNotesAction"});
    FQueuedMenu = MakeMenu("QueuedCallsPopupActionBar", {
        "QueuedCallsAnswerNextAction", "QueueCallsAnswerAction", nullptr,
        "QueuedCallsHoldAnswerNextAction", "QueuedCallsHoldAnswerAction"});
    FProgressMenu = MakeMenu("HoldQueuePopupActionBar", {
        "CallControlRetrieveAction", "CallControlReEstablishAction", "CallControlReEstablishIgnoreAction",
        "CallControlClearAction", nullptr,
        "HoldDetailsAction", "ViewPageResponseAction", nullptr,
        "DisplayCamponCallsAction", "DisplaySerialCallsAction"});
    FQueuesMenu = MakeMenu("QueuesPopupActionBar", {"EmergencyAction", "ViewQueueStatsAction"});
    // clang-format on

    // The number the selected call was for, with what the contact side bar offers for it.
    auto* retrieved = FCurrentMenu->addMenu(QStringLiteral("Retrieved Call Options"));
    // The panels look up an item that is not in the registry by its object name among the window's
    // children, so the submenu's entry needs one.
    retrieved->menuAction()->setObjectName(QString::fromLatin1(kRetrievedCallOptionsItem));
    retrieved->menuAction()->setVisible(false);
    AddActions(*retrieved,
               {"StatusDeviceAction", "StatusCallsAction", "StatusMessagesAction", "StatusPresenceAction",
                "StatusCalendarAction", nullptr, "ContactsViewAlternateNumbersAction"});

    // The held-call menu's clear is an item of its own: the list shows it only for a data item.
    for (QAction* item : FProgressMenu->actions())
        if (item->objectName() == QLatin1String("CallControlClearAction")) {
            // An action's visibility is shared by the menus that hold it, and
            // CallControlClearAction is in the active calls menu too. The separate item can be
            // hidden here alone, and passes its click on to the shared action.
            auto* clear = new QAction(item->text(), FProgressMenu);
            clear->setObjectName(QStringLiteral("CallsInProgressClear"));
            clear->setVisible(false);
            connect(clear, &QAction::triggered, item, &QAction::trigger);
            // Inserted before the shared action is removed, because that action marks the place;
            // without it in the menu, the new item would go to the end.
            FProgressMenu->insertAction(item, clear);
            FProgressMenu->removeAction(item);
            break;
        }

    FCurrentView = ListView(window, "CurrentCallList");
    FQueuedView = ListView(window, "CallList");
    FProgressView = ListView(window, "CallProgressListView");
    FQueuesView = ListView(window, "QueuesListBox");
    for (QAbstractItemView* view :
         {FCurrentView.data(), FQueuedView.data(), FProgressView.data(), FQueuesView.data()}) {
        if (!view) continue;
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint& pos) { PopUp(*view, pos); });
        // Tooltip events for the rows arrive at the viewport, not at the view, so the filter has
        // to sit there.
        if (view == FCurrentView || view == FProgressView) view->viewport()->installEventFilter(this);
    }
}

QMenu* TCallListMenus::MakeMenu(const char* name, std::initializer_list<const char*> actions) {
    auto* menu = new QMenu(&FWindow);
    menu->setObjectName(QString::fromLatin1(name));
    AddActions(*menu, actions);
    return menu;
}

void TCallListMenus::AddActions(QMenu& menu, std::initializer_list<const char*> actions) {
    for (const char* action : actions) {
        if (!action) {
            menu.addSeparator();
        } else if (QAction* found = FWindow.Actions().Action(action)) {
            // The menu does not take ownership of the action, so the same one can stand in several
            // menus, as CallControlRetrieveAction does in two.
            menu.addAction(found);
        }
    }
}

QMenu* TCallListMenus::Menu(const QString& name) const {
    for (QMenu* menu : {FCurrentMenu, FQueuedMenu, FProgressMenu, FQueuesMenu})
        if (menu->objectName() == name) return menu;
    return nullptr;
}

// Matches by address. A list that was not found or is already destroyed leaves a null pointer,
// which no view equals.
QMenu* TCallListMenus::MenuOf(const QAbstractItemView& view) const {
    if (&view == FCurrentView) return FCurrentMenu;
    if (&view == FQueuedView) return FQueuedMenu;
    if (&view == FProgressView) return FProgressMenu;
    if (&view == FQueuesView) return FQueuesMenu;
    return nullptr;
}

QMenu* TCallListMenus::PopUp(QAbstractItemView& view, const QPoint& pos) {
    QMenu* menu = MenuOf(view);
    if (!menu) return nullptr;
    // A click below the last row leaves the selection as it was, so the menu then works on the
    // call selected before.
    GP_CatchLogContinue("TConsoleForm.PopupActionBarPopup", [&] {
        // The right button works on the row it was pressed over, and the list takes the focus.
        if (const QModelIndex index = view.indexAt(pos); index.isValid()) view.setCurrentIndex(index);
        // The focus moves before the states are worked out because several facts ask which list
        // has it, such as FocusOnCallProgress.
        if (view.focusPolicy() != Qt::NoFocus) view.setFocus(Qt::MouseFocusReason);
        // Needed even though a new selection works the states out by itself: that run came before
        // the focus moved, and a right click on the row already selected changes no selection.
        FPanels.SetupToolButtonState();
        if (&view == FCurrentView) {
            TRetrievedCallFacts facts;
            facts.VoicemailPrefixSet = G_DBUserPreferences && !G_DBUserPreferences->VoicemailPrefix.isEmpty();
            GP_FillRetrievedCallFacts(MenuSelectedCall<TLocalCall>(&view), FPanels.CurrentCalls().rowCount(),
                                      facts);
            // Comes after SetupToolButtonState. ApplyActionStates marks the actions as changed
            // elsewhere, so the next run there applies its whole table, not just the differences.
            FPanels.ApplyActionStates(GP_ComputeRetrievedCallOptions(facts));
        }
    });
    // Item views report pos in viewport coordinates, so the viewport does the mapping; mapping
    // from the view would be off by its frame and headers.
    menu->popup(view.viewport()->mapToGlobal(pos));
    return menu;
}

QString TCallListMenus::HintAt(const QAbstractItemView& view, int row) const {
    const auto* model = dynamic_cast<const TCallListModel*>(view.model());
    const TCustomCallObject* call = model ? model->CallAt(row) : nullptr;
    return call ? call->Notes.trimmed() : QString();
}

bool TCallListMenus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QObject::eventFilter(watched, event);
    for (const QAbstractItemView* view : {FCurrentView.data(), FProgressView.data()}) {
        if (!view || watched != view->viewport()) continue;
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString hint = HintAt(*view, view->indexAt(help->pos()).row());
        // An empty hint hides one still showing, so that the notes of the previous row do not
        // linger over a row without any.
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, view->viewport());
        // Stops the event here, so the view does not go on to show the model's own tooltip.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
