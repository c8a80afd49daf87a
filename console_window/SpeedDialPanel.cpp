/*
 * Runs the speed dial list: shows the downloaded entries, keeps the menu actions in step with the
 * selection, and turns clicks, menu commands and a contact with its phone into dialling or server
 * requests. AttachLists supplies the entries and RefreshRows rebuilds the rows from them.
 * Selection is carried across rebuilds and sorting by an entry's reference, since row numbers
 * change. Edits are sent to the server rather than made in the list. Two flags govern column
 * widths, one for whether they have been applied and one for telling the panel's own resizing from
 * the operator's.
 */
#include "console_window/SpeedDialPanel.h"

#include "call_handling/ActionStates.h"
#include "call_handling/CallControlWindow.h"
#include "call_handling/DialKey.h"
#include "call_lists/DrawingStyle.h"
#include "console_window/ConsoleActions.h"
#include "console_window/MessageBoxes.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "dialogs/SpeedDialForm.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/contacts/ContactRows.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "session/processing/DownloadedLists.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeView>

#include <algorithm>

namespace {

// Writes the routine and the text as two quoted fields, so routine A with text B becomes "A","B".
// Callers build the text before logging is checked.
void SpeedDialTrace(const QString& routine, const QString& text) {
    if (G_LoggingOn)
        GP_WriteTraceLog(QStringLiteral("\"") + routine + QStringLiteral("\",\"") + text + QLatin1Char('"'));
}

bool LoggedIn() {
    return G_LocalEnvironment && G_LocalEnvironment->LoggedIn();
}

bool ConnectedToPublisher() {
    // The session's core answers while it runs; without it the console is connected to no server.
    ICallsConnection* connection = GP_FindService<ICallsConnection>();
    return connection && connection->ConnectedToPublisher();
}

// Sends the dialog's change; the confirmation of the kept invoke id closes the dialog.
int32_t SendAmendSpeedDial(const TSpeedDialChange& change) {
    // The slots are required before sending, because the server's confirmation is recognised by
    // the id kept there. With either missing nothing is sent and the dialog gets -1.
    if (!G_OperatorOBJ || !G_InvokeIDs) return -1;
    SpeedDialTrace(QStringLiteral("TSpeedDialForm.OkButtonClick"),
                   QStringLiteral("ICDAmendSpeedDials(%1,%2,%3,%4,%5)")
                       .arg(change.Reference, change.Owner, change.Number, change.Name, change.Company));
    int32_t invokeId = 0;
    const int32_t result = G_OperatorOBJ->ICDAmendSpeedDials(invokeId, change.Reference, change.Owner,
                                                             change.Number, change.Name, change.Company);
    SpeedDialTrace(QStringLiteral("TSpeedDialForm.OkButtonClick"),
                   QStringLiteral("ICDAmendSpeedDials - ") + GP_GetReturnCode(result) +
                       QStringLiteral("Invoke: ") + QString::number(invokeId));
    // Only an accepted request takes the slot; a refused one leaves the id already there in place.
    if (result == 0) G_InvokeIDs->AmendSpeedDial = invokeId;
    return result;
}

} // namespace

TSpeedDialPanel::TSpeedDialPanel(TConsoleActionRegistry& actions, QObject* parent)
    : QObject(parent), FActions(actions), FView(new QTreeView) {
    FView->setObjectName(QStringLiteral("SpeedDialListView"));
    FView->setRootIsDecorated(false);
    // With uniform heights the view need not measure every row, and DividerDoubleClicked can use
    // the first row's height for all of them.
    FView->setUniformRowHeights(true);
    FView->setAllColumnsShowFocus(true);
    FView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FView->setSelectionMode(QAbstractItemView::SingleSelection);
    FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FView->setModel(&FModel);
    QHeaderView* header = FView->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSectionsMovable(false);
    // Each column keeps its own width; the list scrolls sideways when the panel is narrower than them.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(TSpeedDialListModel::scImage, QHeaderView::Fixed);
    header->resizeSection(TSpeedDialListModel::scImage, 28);
    // Draws the arrow only. The order of the rows is the model's and is changed through SetSort in
    // ColumnClicked.
    header->setSortIndicator(TSpeedDialListModel::scNumber, Qt::AscendingOrder);
    connect(header, &QHeaderView::sectionClicked, this, [this](int logical) { ColumnClicked(logical); });
    // The list's own sizing on a divider double click gives way to the panel's.
    disconnect(header, &QHeaderView::sectionHandleDoubleClicked, FView, nullptr);
    connect(header, &QHeaderView::sectionHandleDoubleClicked, this,
            [this](int logical) { DividerDoubleClicked(logical); });
    // This signal comes for resizing by code as well as by the mouse. The flag keeps widths just
    // read from the settings from being written back as the operator's own. The connection is made
    // after the picture column was sized above, so that does not store anything either.
    connect(header, &QHeaderView::sectionResized, this, [this] {
        if (!FApplyingWidths) StoreColumnWidths();
    });
    // Must follow setModel, which creates the selection model. Setting another model later would
    // replace it and leave this connection on the old one.
    connect(FView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { SetSpeedDialMenuStatus(); });
    connect(FView, &QAbstractItemView::doubleClicked, this, [this] {
        SpeedDialTrace(QStringLiteral("TConsoleForm.SpeedDialListViewDblClick"), QString());
        DialSelected(true);
    });
    FView->installEventFilter(this);
    // An action missing from the registry is passed over, and the panel works without that
    // command.
    if (QAction* add = FActions.Action(QStringLiteral("AddSpeedAction")))
        connect(add, &QAction::triggered, this, [this] { AddEditSpeedDialExecute(true); });
    if (QAction* edit = FActions.Action(QStringLiteral("EditSpeedDialAction")))
        connect(edit, &QAction::triggered, this, [this] { AddEditSpeedDialExecute(false); });
    if (QAction* remove = FActions.Action(QStringLiteral("DeleteSpeedDialAction")))
        connect(remove, &QAction::triggered, this, [this] { DeleteSpeedDialActionExecute(); });
    // Gives the three actions their first state, before any selection change has called for it.
    SetSpeedDialMenuStatus();
}

TSpeedDialPanel::~TSpeedDialPanel() {
    // The lists can outlive the panel, so they must drop their pointer to it before it goes.
    if (FLists) FLists->SpeedDials.SetView(nullptr);
    // The view is the dock's; it goes with the window.
}

// Null detaches the panel. The old lists let go of the panel before the pointer is replaced,
// otherwise they would go on notifying a panel that shows other entries.
void TSpeedDialPanel::AttachLists(TDownloadedLists* lists) {
    if (FLists) FLists->SpeedDials.SetView(nullptr);
    FLists = lists;
    if (FLists) FLists->SpeedDials.SetView(this);
    FModel.SetList(FLists ? &FLists->SpeedDials : nullptr);
    // Makes the next RefreshRows apply the column widths again, as the preferences may be another
    // operator's by then.
    FWidthsApplied = false;
    SetSpeedDialMenuStatus();
}

void TSpeedDialPanel::RefreshRows() {
    GP_CatchLogContinue("TConsoleForm.PopulateSpeedDialList", [&] {
        // The reference is remembered rather than the row, because the same entry may stand
        // elsewhere after Populate. Without a current row it stays empty and nothing is selected
        // again.
        const QString selected = FModel.RowAt(FView->currentIndex().row())
                                     ? FModel.RowAt(FView->currentIndex().row())->Reference
                                     : QString();
        FModel.Populate();
        // Done once for the attached lists, so that widths the operator drags afterwards survive
        // later refreshes.
        if (!FWidthsApplied) ApplyStoredColumnWidths();
        if (!selected.isEmpty()) SelectReference(selected);
        SetSpeedDialMenuStatus();
    });
}

// An entry counts only when its row is both current and selected, since a view can keep a current
// row after the selection was cleared. The row is then looked up in the lists by reference, so the
// result can be null for a row whose entry has gone. The entry stays the lists' property.
const TSpeedDial* TSpeedDialPanel::SelectedEntry() const {
    const TSpeedDialRow* row = FModel.RowAt(FView->currentIndex().row());
    if (!row || !FLists || !FView->selectionModel()->isRowSelected(FView->currentIndex().row(), {}))
        return nullptr;
    return FLists->SpeedDials.Find(row->Reference);
}

bool TSpeedDialPanel::SelectReference(const QString& reference) {
    const int32_t row = FModel.RowOf(reference);
    if (row < 0) return false;
    // Both steps are needed: this one makes the row current, the next selects it across all
    // columns, and SelectedEntry asks for both. A reference that is not listed has already
    // returned false with the selection untouched.
    FView->setCurrentIndex(FModel.index(row, TSpeedDialListModel::scName));
    FView->selectionModel()->select(FModel.index(row, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

void TSpeedDialPanel::ColumnClicked(int32_t column) {
    GP_CatchLogContinue("TConsoleForm.SpeedDialsListViewColumnClick", [&] {
        QHeaderView* header = FView->header();
        const int32_t type = TSpeedDialListModel::ColumnType(column);
        // Translates the model's sort type back to a column, to compare with the one clicked; any
        // type other than name or company counts as the number column.
        const int32_t shown = FModel.SortColumn() == sdtName      ? TSpeedDialListModel::scName
                              : FModel.SortColumn() == sdtCompany ? TSpeedDialListModel::scCompany
                                                                  : TSpeedDialListModel::scNumber;
        if (type == sdtImage) {
            // The picture column keeps the indicator where it was.
            header->setSortIndicator(shown,
                                     FModel.SortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
            return;
        }
        // A column newly sorted starts ascending; the sorted one again turns round.
        const bool ascending = column == shown ? !FModel.SortAscending() : true;
        // Qt's header moves its arrow by itself on a click, so it is set here to match the order
        // the model is about to take. With the list sorted by number ascending, a click on the
        // number column gives descending, and a click on the name column then gives name
        // ascending.
        header->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        // Taken before SetSort, which can move the entry to another row.
        const QString selected = SelectedEntry() ? SelectedEntry()->Reference : QString();
        FModel.SetSort(type, ascending);
        if (!selected.isEmpty()) SelectReference(selected);
    });
}

// What the operator's login and the publisher's connection allow of the speed dials.
static TSpeedDialMenuFacts OperatorSpeedDialFacts() {
    TSpeedDialMenuFacts facts;
    facts.LoggedIn = LoggedIn();
    // LoggedIn is worked out first because a true answer also proves that G_LocalEnvironment
    // exists; the short circuit keeps it from being used when null.
    facts.SpeedDialFeature = facts.LoggedIn && G_LocalEnvironment->SpeedDialAvailable();
    facts.ConnectedToPublisher = ConnectedToPublisher();
    facts.CanAmend = facts.SpeedDialFeature;
    return facts;
}

// Runs on each change of the current row, after a refresh and when lists are attached, so it must
// stay cheap and must not depend on a selection being there.
void TSpeedDialPanel::SetSpeedDialMenuStatus() {
    GP_CatchLogContinue("GP_SetSpeedDialMenuStatus", [&] {
        TSpeedDialMenuFacts facts = OperatorSpeedDialFacts();
        // No call is passed, since the states of the call actions are not applied here.
        // SetSpeedDialCallStates fills the facts again with the selected call.
        GP_FillSpeedDialFacts(SelectedEntry(), nullptr, facts);
        const TActionStates states = GP_ComputeSpeedDialMenuStates(facts);
        // The call actions are the call panels'; this list decides its own three.
        for (const char* name : {"AddSpeedAction", "EditSpeedDialAction", "DeleteSpeedDialAction"}) {
            QAction* action = FActions.Action(QString::fromLatin1(name));
            if (!action) continue;
            // Visibility follows the feature and enabling follows the selection and the other
            // facts. While nobody is logged in the feature is false, so all three are hidden.
            action->setVisible(facts.SpeedDialFeature);
            action->setEnabled(states.Enabled(QString::fromLatin1(name)));
        }
    });
}

// Refreshes the list's own three actions, then sets the call actions from the same entry together
// with the call in hand. Kept apart from SetSpeedDialMenuStatus so that merely moving through the
// list does not change actions shared with the call panels.
void TSpeedDialPanel::SetSpeedDialCallStates() {
    SetSpeedDialMenuStatus();
    GP_CatchLogContinue("GP_SetSpeedDialMenuStatus", [&] {
        TSpeedDialMenuFacts facts = OperatorSpeedDialFacts();
        TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
        // Without an extension there are no call rows, and the call passed below is null as well.
        facts.CurrentCallRows = extension ? extension->Calls.Count() : 0;
        const int32_t callID = GP_Service<ICallControlWindow>().SelectedCurrentCallID();
        GP_FillSpeedDialFacts(SelectedEntry(),
                              extension && callID >= 0 ? extension->FindCall(callID) : nullptr, facts);
        const TActionStates states = GP_ComputeSpeedDialMenuStates(facts);
        // Only enabling is set for these; whether they are visible is left alone.
        for (const char* name : {"CallControlCallAction", "CallControlConsultAction", "BlindTransferAction",
                                 "CallControlTransferAction", "SendSMSAction"})
            if (QAction* action = FActions.Action(QString::fromLatin1(name)))
                action->setEnabled(states.Enabled(QString::fromLatin1(name)));
    });
}

void TSpeedDialPanel::AddEditSpeedDialExecute(bool add) {
    GP_CatchLogContinue("TConsoleForm.AddEditSpeedDialExecute", [&] {
        if (!FLists || !G_OperatorOBJ) return;
        // A null entry tells the form to start a new speed dial, so adding ignores the selection,
        // while editing without a selection stops at the next line.
        const TSpeedDial* entry = add ? nullptr : SelectedEntry();
        if (!add && !entry) return;
        TSpeedDialForm form(FLists->SpeedDials, G_OperatorOBJ->ClientReference(), SendAmendSpeedDial,
                            FView->window());
        form.ShowHelp = ShowHelp;
        form.SetEnvironment(entry, Qelcfg && Qelcfg->ContactNumberType == QLatin1String("Numeric"),
                            G_LocalEnvironment && G_LocalEnvironment->IsVIOCRole());
        // Must come before exec, which does not return until the dialog is closed.
        if (OnFormShown) OnFormShown(form);
        form.exec();
        // A dialog closed before the answer leaves it to the session; nothing waits for it here.
        if (G_InvokeIDs && form.result() != QDialog::Accepted && form.WaitingForServer())
            G_InvokeIDs->AmendSpeedDial = 0;
    });
}

void TSpeedDialPanel::DeleteSpeedDialActionExecute() {
    GP_CatchLogContinue("TConsoleForm.DeleteSpeedDialActionExecute", [&] {
        const TSpeedDial* entry = SelectedEntry();
        if (!entry || !G_OperatorOBJ || !G_InvokeIDs) return;
        // Copied before the question is put: the list may change while the operator is answering,
        // so the entry pointer is not used after this line.
        const QString reference = entry->Reference;
        if (GP_MessageBox(FView->window(), strSURE_TO_REMOVE_SPEED_DIAL, strREMOVE_SPEED_DIAL, mtConfirmation,
                          uint16_t((1 << mbYes) | (1 << mbNo)), mbNo, mbNo) != mrYes)
            return;
        SpeedDialTrace(QStringLiteral("TConsoleForm.DeleteSpeedDialActionExecute"),
                       QStringLiteral("ICDDeleteSpeedDials(") + reference + QLatin1Char(')'));
        int32_t invokeId = 0;
        const int32_t result = G_OperatorOBJ->ICDDeleteSpeedDials(invokeId, reference);
        SpeedDialTrace(QStringLiteral("TConsoleForm.DeleteSpeedDialActionExecute"),
                       QStringLiteral("ICDDeleteSpeedDials - ") + GP_GetReturnCode(result) +
                           QStringLiteral("Invoke: ") + QString::number(invokeId));
        // A refused request leaves the pending slot as it was, since no answer will come for it.
        if (result != 0) {
            GP_MessageBox(FView->window(), strUNABLE_TO_DELETE_SPEED_DIAL, QString(), mtInformation,
                          uint16_t(1 << mbOK));
            return;
        }
        // The entry leaves the list when the server's deletion comes back.
        G_InvokeIDs->DeleteSpeedDial = invokeId;
    });
}

// A plain request dials the number at once. A double click first tries to complete a transfer,
// then to transfer or consult with the selected call, and dials plainly when neither applies. An
// entry that cannot be dialled does nothing in either case.
void TSpeedDialPanel::DialSelected(bool doubleClick) {
    GP_CatchLogContinue("KP_ProcessSpeedDialListCharKey", [&] {
        const TSpeedDial* entry = SelectedEntry();
        if (!entry || !entry->Dialable()) return;
        if (doubleClick) {
            // The action's enabled state decides here, so a double click completes a transfer
            // exactly when the menu would offer it. The selected entry's number is not used in
            // that case.
            if (QAction* complete = FActions.Action(QStringLiteral("CallControlTransferAction"));
                complete && complete->isEnabled()) {
                SpeedDialTrace(QStringLiteral("KP_ProcessSpeedDialListCharKey"),
                               QStringLiteral("Complete transfer"));
                complete->trigger();
                return;
            }
            // The operator's selected call, talking or held by him and not consulting: blind or consult.
            TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
            const int32_t callID = GP_Service<ICallControlWindow>().SelectedCurrentCallID();
            const TLocalCall* call = extension && callID >= 0 ? extension->FindCall(callID) : nullptr;
            // A call that already has a linked call is left out, as is one neither connected nor
            // held by the operator. With such a call selected the double click falls through to
            // plain dialling.
            if (call && !call->LinkedCall() &&
                (call->Status() == ICDAC_STATUS_CONNECTED || call->IsHeldByOperator())) {
                // Without loaded preferences this is false and the double click starts a
                // consultation.
                const bool blind = G_DBUserPreferences && G_DBUserPreferences->PerformBlindXFerOnDragDrop;
                SpeedDialTrace(QStringLiteral("KP_ProcessSpeedDialListCharKey"),
                               blind ? QStringLiteral("Blind") : QStringLiteral("Consult"));
                // Takes the same path as the dial key, with the entry's number given outright; the
                // mode alone separates it from the plain call below.
                GP_ProcessDialKey(nullptr, nullptr, kDialEnterKey,
                                  blind ? TDialKeyMode::Blind : TDialKeyMode::Consultation, entry->Number());
                return;
            }
        }
        GP_ProcessDialKey(nullptr, nullptr, kDialEnterKey, TDialKeyMode::Plain, entry->Number());
    });
}

// Makes a personal speed dial from a contact and one of its phones: takes the name and number,
// checks them against the list, asks the operator and sends the request. Any missing part ends it
// without a message.
void TSpeedDialPanel::CreatePrivateSpeedDial(const TCustomContactRepository* contact,
                                             const TPhoneDisplayObject* phone) {
    static const QString kRoutine = QStringLiteral("TConsoleForm.SpeedDialListBoxDragDrop");
    GP_CatchLogContinue("TConsoleForm.SpeedDialListViewDragDrop", [&] {
        if (!contact || !phone || !FLists || !G_OperatorOBJ) return;
        // The first and last name, or the company when both are empty.
        const QString fullName = contact->FullName();
        // For a contact without a full name whose company is "Acme", both name and company are
        // sent as "Acme".
        const QString name = (fullName.isEmpty() ? contact->Field(cfCompany) : fullName).trimmed();
        const QString company = contact->Field(cfCompany).trimmed();
        const QString number = phone->NumberText().trimmed();
        // Checked before the operator is asked, so that he is not asked to confirm something the
        // list already rules out. The null says that no listed entry is being changed.
        const TSpeedDialCheck check = GP_CheckSpeedDial(FLists->SpeedDials, nullptr, number, name);
        // Only these two clashes are explained to the operator; any other failed check ends
        // quietly below.
        if (check == sdcNumberInUse || check == sdcNameInUse) {
            GP_MessageBox(FView->window(), GP_SpeedDialCheckText(check), QString(), mtInformation,
                          uint16_t(1 << mbOK));
            return;
        }
        if (check != sdcOk) return;
        if (GP_MessageBox(FView->window(),
                          strPERSONAL_SPEED_DIAL_DRAG_DROP_MESSAGE + QStringLiteral("\r\n\r\n") +
                              strSURE_TO_CONTINUE,
                          strPERSONAL_SPEED_DIAL_TITLE, mtInformation, uint16_t((1 << mbYes) | (1 << mbNo)),
                          mbNo, mbNo) != mrYes)
            return;
        const QString owner = G_OperatorOBJ->ClientReference();
        SpeedDialTrace(kRoutine,
                       QStringLiteral("ICDAmendSpeedDials(,%1,%2,%3,%4)").arg(owner, number, name, company));
        // Serves the call and the trace only. No dialog waits for the confirmation here, so the id
        // is not put into the AmendSpeedDial slot that SendAmendSpeedDial uses.
        int32_t invokeId = 0;
        const int32_t result =
            G_OperatorOBJ->ICDAmendSpeedDials(invokeId, QString(), owner, number, name, company);
        SpeedDialTrace(kRoutine, QStringLiteral("ICDAmendSpeedDials - ") + GP_GetReturnCode(result) +
                                     QStringLiteral("Invoke: ") + QString::number(invokeId));
        // The new entry is listed when the server's record arrives.
        if (result != 0)
            GP_MessageBox(FView->window(), strUNABLE_TO_AMEND_SPEED_DIAL, QString(), mtInformation,
                          uint16_t(1 << mbOK));
    });
}

// Fits a column to the text of the rows now in view, not of the whole list, so the result depends
// on how far the list is scrolled. The new width is stored as the operator's own, because the
// resizing happens with FApplyingWidths unset.
void TSpeedDialPanel::DividerDoubleClicked(int32_t column) {
    GP_CatchLogContinue("TConsoleForm.SpeedDialListViewDividerDblClick", [&] {
        if (column == TSpeedDialListModel::scImage) return;
        const QFontMetrics metrics(FView->font());
        int32_t widest = 0;
        // An empty list has no index at the top and gives -1, which becomes row 0.
        const int32_t top = std::max(FView->indexAt(QPoint(0, 0)).row(), 0);
        // The hint is -1 when there is no first row; at least 1 keeps the division below valid.
        const int32_t rowHeight = std::max(FView->sizeHintForRow(0), 1);
        // The extra row covers one cut off at the bottom. A viewport 200 high with rows of 18
        // gives 11 + 1 = 12, so from top row 5 the loop measures rows 5 to 16, or fewer when the
        // list ends sooner.
        const int32_t visible = FView->viewport()->height() / rowHeight + 1;
        for (int32_t row = top; row < std::min(top + visible, FModel.rowCount()); ++row) {
            const QString text = FModel.data(FModel.index(row, column), Qt::DisplayRole).toString();
            if (!text.isEmpty()) widest = std::max(widest, int32_t(metrics.horizontalAdvance(text)));
        }
        QHeaderView* header = FView->header();
        // Text 60 wide becomes 60 plus a margin on each side. The header's own size is used only
        // when no measured cell has text.
        header->resizeSection(column,
                              widest > 0 ? widest + 2 * kColumnMargin : header->sectionSizeHint(column));
    });
}

void TSpeedDialPanel::StoreColumnWidths() {
    GP_CatchLogContinue("TConsoleForm.SpeedDialListViewColumnResize", [&] {
        if (!G_DBUserPreferences) return;
        QList<int32_t> widths;
        // Every column is stored, the picture column included, so that positions in the list match
        // the column numbers when it is read back.
        for (int32_t column = 0; column < FView->header()->count(); ++column)
            widths << FView->header()->sectionSize(column);
        G_DBUserPreferences->UpdateColumnWidths(true, widths);
    });
}

void TSpeedDialPanel::ApplyStoredColumnWidths() {
    GP_CatchLogContinue("TConsoleForm.SetupSpeedDialList", [&] {
        QHeaderView* header = FView->header();
        if (QelStartupCfg) {
            // The configured widths first; the operator's own stored widths, when there are any, win.
            FApplyingWidths = true;
            header->resizeSection(TSpeedDialListModel::scName, QelStartupCfg->SpeedDialNameColumnWidth);
            header->resizeSection(TSpeedDialListModel::scCompany, QelStartupCfg->SpeedDialCompanyColumnWidth);
            header->resizeSection(TSpeedDialListModel::scNumber,
                                  QelStartupCfg->SpeedDialPhoneNumberColumnWidth);
            FApplyingWidths = false;
        }
        // Leaves before FWidthsApplied is set, so the next refresh tries again once the
        // preferences are there. After that it stays set, even when the operator has no stored
        // widths.
        if (!G_DBUserPreferences) return;
        FWidthsApplied = true;
        QList<int32_t> widths;
        // Starts from the widths now shown, giving the preferences a full list to work on; when
        // they answer false, the configured widths stay.
        for (int32_t column = 0; column < header->count(); ++column)
            widths << header->sectionSize(column);
        if (!G_DBUserPreferences->ApplyColumnWidths(true, widths)) return;
        FApplyingWidths = true;
        // Starts at 1, so column 0 keeps its width whatever the stored list holds for it.
        for (int32_t column = 1; column < header->count(); ++column)
            header->resizeSection(column, widths[column]);
        FApplyingWidths = false;
    });
}

bool TSpeedDialPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FView && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Returning true keeps the key from the view, which would otherwise act on it a second
        // time. With a modifier such as Ctrl held, the key goes on to the view as usual.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            // The console's keyboard commands have acted on it: the list has nothing more to do.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
