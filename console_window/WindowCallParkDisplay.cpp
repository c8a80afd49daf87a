// The park list follows the call the operator works on: a call chosen in the current, queued or in-progress
// calls shows the park devices of its resource group, and the system's park devices show again when that
// call's row goes. The park display procedures decide whether the operator asked for it (the site's
// "only call related park devices" or the operator's "display call related park devices").
// The full directory follows the same call while the operator shows call filters: the contacts of the call's
// filter, and all contacts again when that call's row goes.

#include "console_window/CallPanels.h"

#include "call_handling/ParkPage.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/DirectoryArea.h"
#include "session/calls/CustomCallObject.h"
#include "settings/DBUserPreferences.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

namespace {

// The first row of a list view selected whole, in the selection's order; -1 without one. Read after every
// call row that comes or goes: the rows are not gathered (and told apart) to take the first.
int32_t ParkDisplayRow(const QAbstractItemView* view) {
    const QItemSelectionModel* selections = view ? view->selectionModel() : nullptr;
    if (!selections) return -1;
    for (const QItemSelectionRange& range : selections->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (selections->isRowSelected(row, range.parent())) return row;
    return -1;
}

} // namespace

TCustomCallObject* TCallPanels::SelectedCallOf(const QAbstractItemView* view) const {
    const int32_t row = ParkDisplayRow(view);
    if (row < 0) return nullptr;
    if (view == FCurrentView) return FCurrent.CallAt(row);
    if (view == FQueuedView) return FQueued.CallAt(row);
    if (view == FProgressView) return FProgress.CallAt(row);
    return nullptr;
}

void TCallPanels::CallListClicked(QAbstractItemView* view) {
    if (!view || (view != FCurrentView && view != FQueuedView && view != FProgressView)) return;
    if (!view->hasFocus() || !G_DBUserPreferences) return;
    if (G_DBUserPreferences->GetToggleCallFilter())
        FWindow.DirectoryArea().ProcessCallFilterDisplay(SelectedCallOf(view));
    // The active and the queued calls follow the call filter or the shown park panel; the calls in
    // progress the call filter alone.
    const bool follows = G_DBUserPreferences->GetToggleCallFilter() ||
                         (view != FProgressView && G_DBUserPreferences->GetViewParkDevices());
    if (follows) GP_ProcessCallParkDisplay(SelectedCallOf(view));
}

void TCallPanels::CallParkDisplayAfterRowChange(TCallRowList list, int32_t callID, TCallRowMode mode) {
    QAbstractItemView* view = list == crlCurrentCalls  ? FCurrentView.data()
                              : list == crlQueuedCalls ? FQueuedView.data()
                                                       : FProgressView.data();
    if (!view) return;
    // The selection is read only when it matters: a queued call's row changes with every call event.
    if (mode == crmAdd) {
        // A new row selected in the list the operator works in shows its park devices.
        if (!view->hasFocus()) return;
        TCustomCallObject* selected = SelectedCallOf(view);
        if (selected && selected->CallID == callID) {
            FWindow.DirectoryArea().ProcessCallFilterDisplay(selected);
            GP_ProcessCallParkDisplay(selected);
        }
        return;
    }
    if (mode != crmRemove) return;
    // The calls in progress only while the operator works in them.
    if (list == crlCallProgress && !view->hasFocus()) return;
    if (TCustomCallObject* selected = SelectedCallOf(view)) {
        FWindow.DirectoryArea().ProcessCallFilterDisplay(selected);
        GP_ProcessCallParkDisplay(selected);
        return;
    }
    // The park devices shown for the call that went give way to the system's; those shown for another
    // call stay (the call is still the session's while its row goes).
    const TCallListKind kind = list == crlCurrentCalls  ? FCurrent.Kind()
                               : list == crlQueuedCalls ? FQueued.Kind()
                                                        : FProgress.Kind();
    TCustomCallObject* leaving = FSource.FindCall(kind, callID);
    FWindow.DirectoryArea().ResetDirGroupDisplay(leaving);
    GP_ResetCallParkDisplay(leaving);
}

const TCustomCallObject* TCallPanels::FilterToggleCall() const {
    // The queued calls while the operator works in them with a call chosen; the calls in progress while he
    // works in them; else the current calls.
    if (FQueuedView && FQueuedView->hasFocus())
        if (TCustomCallObject* queued = SelectedCallOf(FQueuedView)) return queued;
    if (FProgressView && FProgressView->hasFocus()) return SelectedCallOf(FProgressView);
    return SelectedCallOf(FCurrentView);
}
