#pragma once
// The Speed Dials panel of the main window: the list of the operator's speed dials (public ones and the
// operator's own private ones), sorted by the clicked column, dialled with Enter or a double click, and
// changed through the speed dial dialog (add, edit) or deleted after a confirmation. Every change goes to
// the CT server; the list shows it when the server's speed dial record or deletion comes back.

#include "call_lists/SpeedDialListModel.h"
#include "session/download/SpeedDialSortList.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class QTreeView;
class TConsoleActionRegistry;
class TDownloadedLists;
class TSpeedDialForm;
class TCustomContactRepository;
class TLocalCall;
class TPhoneDisplayObject;

class TSpeedDialPanel final : public QObject, public ISpeedDialView {
public:
    TSpeedDialPanel(TConsoleActionRegistry& actions, QObject* parent);
    ~TSpeedDialPanel() override;

    // The list view, for the panel's dock ("SpeedDialListView").
    QTreeView& View() { return *FView; }
    TSpeedDialListModel& Model() { return FModel; }

    // The session's speed dials shown from now on (nullptr: none, at the session's end).
    void AttachLists(TDownloadedLists* lists);
    // Opens the help of a context (the dialog's Help button).
    std::function<void(int32_t context)> ShowHelp;
    // Made ready for a test to drive before it is shown modally; unset: nothing.
    std::function<void(TSpeedDialForm& form)> OnFormShown;

    // The download's side: the sort column's type, and the rows filled again.
    int32_t SpeedDialSortColumn() const { return FModel.SortColumn(); }
    void RefreshRows();

    // The entry of the selected row; nullptr when none or when it has gone.
    const TSpeedDial* SelectedEntry() const;
    // Selects the row of the reference; false when it is not shown.
    bool SelectReference(const QString& reference);

    // Add opens the dialog for a new speed dial, Edit for the selected one.
    void AddEditSpeedDialExecute(bool add);
    void DeleteSpeedDialActionExecute();
    // A double click or a call dropped on a row: the selected entry's number is dialled (or the call
    // transferred or consulted to it, as the operator's calls say; Enter goes through the console's
    // keyboard commands alone). A double click (and a call dropped on a row) first
    // completes a transfer under way, then, with the operator's preference for blind transfers on drag and
    // drop, sends his talking or held call blind to the number, else consults it.
    void DialSelected(bool doubleClick = false);
    // A click on a column header: the name, company and number columns sort, the first does not.
    void ColumnClicked(int32_t column);
    // The add, edit and delete actions' states from the selection and the operator's rights.
    void SetSpeedDialMenuStatus();
    // Before a key or a double click acts on the list: the menu's states and the call actions' states
    // for the selected entry and the operator's selected current call.
    void SetSpeedDialCallStates();
    // A contact dragged from the directory onto the list: a private speed dial of the operator's under the
    // contact's name and company with the number, once it is none of the listed ones and the operator
    // confirms it. Listed when the server's record comes back.
    void CreatePrivateSpeedDial(const TCustomContactRepository* contact, const TPhoneDisplayObject* number);
    // A double click on the divider after a column: the column takes the width of its widest text in the
    // rows in view and two margins, or its header's when no row in view has a text.
    void DividerDoubleClicked(int32_t column);
    // Every column width into the operator's preferences, and the stored ones back when as many are
    // stored as the list has columns (the picture column keeps its width).
    void StoreColumnWidths();
    void ApplyStoredColumnWidths();

    // ISpeedDialView: the session's deletions. The list is filled again at the new count and painted when
    // the event loop runs, after the deletion: there is no repaint to hold.
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void SetItemCount(int32_t) override { RefreshRows(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TConsoleActionRegistry& FActions;
    TSpeedDialListModel FModel;
    QTreeView* FView;
    TDownloadedLists* FLists = nullptr;
    bool FApplyingWidths = false;
    bool FWidthsApplied = false;
};
