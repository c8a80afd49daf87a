/*
 * Shows the operator's call history in a list and turns an action on a row into a call, a
 * consultation, a blind transfer or the completion of a transfer. The attached history fills the
 * model, and the selected row supplies the number, which is reduced to digits before use.
 * DialSelected weighs that number against the operator's calls and hands the chosen command to
 * RunCommand, which passes it to the dialling code or a call-control action. The menu entries
 * depend on the selection, the attached history and the operator's calls, so they are refreshed
 * when the selection changes, the model resets or the menu opens.
 */
#include "console_window/CallHistoryPanel.h"

#include "call_handling/CallControlWindow.h"
#include "call_handling/DialKey.h"
#include "console_window/ConsoleActions.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/gui/ColWidthChangeListBox.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "settings/DBUserPreferences.h"
#include "settings/UserHistoryU.h"

#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QListView>
#include <QMenu>

namespace {

// The text is put between quotes unescaped, so it must not contain a quote itself.
void HistoryTrace(const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"KP_ProcessCallHistoryListCharKey\",\"") + text + '"');
}

// A missing extension counts as no calls.
int32_t OperatorCallCount() {
    const TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
    return extension ? extension->Calls.Count() : 0;
}

} // namespace

TCallHistoryPanel::TCallHistoryPanel(TConsoleActionRegistry& actions, QObject* parent)
    : QObject(parent), FActions(actions), FView(new TColWidthChangeListBox) {
    FView->setObjectName(QStringLiteral("CallHistoryList"));
    // One column of rows, each as high as the drawing style measures its entry.
    FView->SetMultiColumns(false);
    FView->setModel(&FModel);
    FView->setItemDelegate(&FDelegate);
    FView->setSelectionMode(QAbstractItemView::SingleSelection);
    FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FView->setUniformItemSizes(false);
    FView->setMouseTracking(true);
    // The selection model belongs to the model set above, so this connection has to follow
    // setModel(); setting another model later would replace it and lose the connection.
    connect(FView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { SetCallHistoryMenuStatus(); });
    // A call coming or going fills the list again: the entry the operator selected stays selected.
    connect(&FModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const TCallHistoryRow* selected = SelectedRow();
        // Kept as a copy, because the row behind the pointer need not survive the refill.
        FKeptSelection = selected ? std::optional<TCallHistoryRow>(*selected) : std::nullopt;
    });
    // Connected after setModel(), so the view's own reset, which drops the selection, runs before
    // this slot selects the row again. Of several equal entries the first one is taken.
    connect(&FModel, &QAbstractItemModel::modelReset, this, [this] {
        if (FKeptSelection)
            for (int row = 0; row < FModel.rowCount(); ++row)
                if (GP_SameCallHistoryEntry(*FModel.RowAt(row), *FKeptSelection)) {
                    FView->setCurrentIndex(FModel.index(row));
                    break;
                }
        FKeptSelection.reset();
        // Qt resets a selection model without emitting selectionChanged, so the menu is updated
        // here even when no row was selected again.
        SetCallHistoryMenuStatus();
    });
    connect(FView, &QAbstractItemView::doubleClicked, this, [this] {
        if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"TConsoleForm.CallHistoryListDblClick\""));
        DialSelected(true);
    });
    FView->installEventFilter(this);
    if (QAction* call = FActions.Action(QStringLiteral("Call_CallHistory_Action")))
        connect(call, &QAction::triggered, this, [this] { DialSelected(true); });
    if (QAction* clear = FActions.Action(QStringLiteral("ClearHistoryAction")))
        connect(clear, &QAction::triggered, this, [this] { ClearHistoryActionExecute(); });
    SetCallHistoryMenuStatus();
}

TCallHistoryPanel::~TCallHistoryPanel() {
    // The model is a member and dies with the panel, so the history must not keep a pointer to it.
    // A list box set by someone else in the meantime is left alone.
    if (FHistory && FHistory->ListBox == &FModel) FHistory->SetListBox(nullptr);
}

void TCallHistoryPanel::AttachHistory(TUserHistory* history) {
    if (FHistory && FHistory->ListBox == &FModel) FHistory->SetListBox(nullptr);
    FHistory = history;
    FModel.Clear();
    if (!FHistory) return;
    // The menu is looked up from the list's window, so it is found only once the list sits in the
    // window that holds the menu.
    if (auto* menu = FView->window()->findChild<QMenu*>(QStringLiteral("CallHistoryPopupActionBar")))
        // Attached again at each login: a member function, as only such a connection can be kept unique.
        connect(menu, &QMenu::aboutToShow, this, &TCallHistoryPanel::SetCallHistoryMenuStatus,
                Qt::UniqueConnection);
    // The model has to be in place before the refresh, which fills it.
    FHistory->SetListBox(&FModel);
    FHistory->RefreshCallHistoryListBox();
}

const TCallHistoryRow* TCallHistoryPanel::SelectedRow() const {
    const QModelIndexList selected = FView->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? nullptr : FModel.RowAt(selected.first().row());
}

// When this returns false, number keeps the value the caller gave it.
bool TCallHistoryPanel::SelectedNumber(QString& number) const {
    const TCallHistoryRow* row = SelectedRow();
    if (!row) return false;
    number = row->Number;
    return true;
}

THistoryCallFacts TCallHistoryPanel::CallFacts(const QString& number) const {
    THistoryCallFacts facts;
    facts.AnyCurrentCall = OperatorCallCount() > 0;
    TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
    const int32_t callID = GP_Service<ICallControlWindow>().SelectedCurrentCallID();
    // Without an extension, a selected call ID or a call for that ID, only AnyCurrentCall has been
    // worked out.
    const TLocalCall* call = extension && callID >= 0 ? extension->FindCall(callID) : nullptr;
    if (!call) return facts;
    facts.Selected = true;
    const TCustomCallObject* linked = call->LinkedCall();
    facts.HasLinkedCall = linked != nullptr;
    facts.ConnectedOrHeldByOperator = call->Status() == ICDAC_STATUS_CONNECTED || call->IsHeldByOperator();
    // Party numbers are compared as digits, so the number passed in must be digits only too. A
    // side without party information gives an empty string.
    const auto partyNumber = [](const TCustomCallObject& side) {
        const TCustomCallObject::TCTIInfo* party = side.GetRemotePartyInfo();
        return party ? ReturnNumericOnlyString(party->Number) : QString();
    };
    const auto live = [](const TCustomCallObject& side) {
        return side.Status() == ICDAC_STATUS_ALERTING || side.Status() == ICDAC_STATUS_CONNECTED;
    };
    // A consultation to this number: the side not held is the one to it.
    facts.CompletesTransferTo = linked && (live(*call) || live(*linked)) &&
                                ((call->Status() == ICDAC_STATUS_HELD && partyNumber(*linked) == number) ||
                                 (linked->Status() == ICDAC_STATUS_HELD && partyNumber(*call) == number));
    return facts;
}

// The selection is read again here, so it must still be on the intended row when the command runs.
// An entry without digits does nothing.
void TCallHistoryPanel::RunCommand(THistoryCommand command) {
    QString entry;
    if (!SelectedNumber(entry)) return;
    const QString number = ReturnNumericOnlyString(entry);
    if (number.isEmpty()) return;
    switch (command) {
    case hcCall:
        GP_ProcessDialKey(nullptr, nullptr, kDialEnterKey, TDialKeyMode::Plain, number);
        break;
    case hcCompleteTransfer:
        // The transfer acts on the calls already linked, so the number is not passed on.
        if (QAction* transfer = FActions.Action(QStringLiteral("CallControlTransferAction")))
            transfer->trigger();
        break;
    case hcBlind:
        GP_ProcessDialKey(nullptr, nullptr, kDialEnterKey, TDialKeyMode::Blind, number);
        break;
    case hcConsult:
        GP_ProcessDialKey(nullptr, nullptr, kDialEnterKey, TDialKeyMode::Consultation, number);
        break;
    }
}

void TCallHistoryPanel::DialSelected(bool doubleClick) {
    GP_CatchLogContinue("KP_ProcessCallHistoryListCharKey", [&] {
        QString entry;
        if (!SelectedNumber(entry)) {
            HistoryTrace(QStringLiteral("No Call History item selected"));
            return;
        }
        const QString number = ReturnNumericOnlyString(entry);
        if (number.isEmpty()) return;
        const THistoryCallFacts facts = CallFacts(number);
        if (!facts.AnyCurrentCall) {
            HistoryTrace(QStringLiteral("Call"));
            RunCommand(hcCall);
            return;
        }
        // There are calls but none is selected, so it is not clear which one to transfer or
        // consult, and nothing happens.
        if (!facts.Selected) return;
        // A linked call already ties up the selected one. If it does not lead to this number,
        // neither branch below applies and nothing is done; the same goes for an unlinked call
        // that is still alerting.
        const bool free = !facts.HasLinkedCall && facts.ConnectedOrHeldByOperator;
        if (facts.HasLinkedCall && facts.CompletesTransferTo) {
            HistoryTrace(QStringLiteral("Complete transfer"));
            RunCommand(hcCompleteTransfer);
        } else if (free && doubleClick && G_DBUserPreferences &&
                   G_DBUserPreferences->PerformBlindXFerOnDragDrop) {
            HistoryTrace(QStringLiteral("Blind"));
            RunCommand(hcBlind);
        } else if (free) {
            HistoryTrace(QStringLiteral("Consult"));
            RunCommand(hcConsult);
        }
    });
}

void TCallHistoryPanel::ClearHistoryActionExecute() {
    GP_CatchLogContinue("TConsoleForm.ClearHistoryActionExecute", [&] {
        if (!FHistory) return;
        FHistory->ClearHistory();
        // Clearing changes the history; the refresh brings the list in line with it.
        FHistory->RefreshCallHistoryListBox();
    });
}

void TCallHistoryPanel::SetCallHistoryMenuStatus() {
    GP_CatchLogContinue("TConsoleForm.CallHistoryPopupActionBarPopup", [&] {
        QString entry;
        // An entry whose number holds no digits, such as a withheld one, cannot be dialled and
        // counts as unusable.
        const bool usable = SelectedNumber(entry) && !ReturnNumericOnlyString(entry).isEmpty();
        const bool attached = FHistory != nullptr;
        if (QAction* clear = FActions.Action(QStringLiteral("ClearHistoryAction"))) {
            clear->setVisible(attached);
            clear->setEnabled(attached && FModel.rowCount() > 0);
        }
        if (QAction* call = FActions.Action(QStringLiteral("Call_CallHistory_Action"))) {
            call->setVisible(attached);
            // Offered only while the operator has no calls, so the menu entry normally leads to a
            // plain call, although it is wired up as a double click.
            call->setEnabled(attached && usable && OperatorCallCount() == 0);
        }
        // Start Conference on an entry is offered where the call-control Start Conference is.
        QAction* start = FActions.Action(QStringLiteral("StartConference_CallHistory_Action"));
        const QAction* main = FActions.Action(QStringLiteral("CallControlStartConferenceAction"));
        if (start && main) start->setVisible(attached && main->isVisible());
    });
}

bool TCallHistoryPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != FView) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        // Entering the list with nothing selected selects its first row.
        if (!FView->selectionModel()->hasSelection() && FModel.rowCount() > 0)
            FView->setCurrentIndex(FModel.index(0));
        break;
    case QEvent::FocusOut:
        // Leaving the list clears its selection; its own pop-up menu keeps it.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) FView->clearSelection();
        break;
    default:
        break;
    }
    // The event is passed on, so the list still does its own focus handling.
    return QObject::eventFilter(watched, event);
}
