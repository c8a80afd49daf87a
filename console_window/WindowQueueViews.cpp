/*
 * Keeps the queues list, its panel and the stored view preferences in step with three checkable
 * view actions. Each handler reads its action's check mark, writes it to the preferences while
 * they exist, changes or redraws the rows of the queues model shared with the call panels, and
 * queues a delayed save. The two handlers that change rows then choose a first row if none is
 * chosen and finish in SetQueuePanelState, which shows or hides the panel and fills an empty list
 * where needed. That last step reads both the check marks and the stored preferences, so these
 * must be up to date before it runs.
 */
#include "console_window/WindowQueueViews.h"

#include "call_lists/CallListModels.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleActions.h"
#include "console_window/ConsoleWindow.h"
#include "core/ExceptionHandling.h"
#include "session/calls/QueuesList.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBLayoutList.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"

#include <QAbstractItemView>
#include <QAction>

#include <mutex>

namespace {

// False as well while there is no environment, so callers need no null test of their own.
bool QueueViewsLoggedIn() {
    return G_LocalEnvironment && G_LocalEnvironment->LoggedIn();
}

} // namespace

TWindowQueueViews::TWindowQueueViews(TConsoleWindow& window, TCallPanels& panels)
    : QObject(&panels), FWindow(window), FPanels(panels) {
    // A name without an action is passed over. The handlers hang on triggered, which setChecked()
    // does not emit: code that ticks an action itself changes neither rows nor preferences. When
    // the operator triggers one, the check mark has already flipped by the time the handler reads
    // it.
    const auto on = [&](const char* name, void (TWindowQueueViews::*handler)()) {
        if (QAction* action = FWindow.Actions().Action(name)) {
            action->setCheckable(true);
            connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        }
    };
    on("ViewAllQueuesAction", &TWindowQueueViews::ViewAllQueuesAction);
    on("ViewIndividualQueuesAction", &TWindowQueueViews::ViewIndividualQueuesAction);
    on("ViewQueueStatsAction", &TWindowQueueViews::ViewQueueStatsAction);
}

// An action that does not exist counts as unchecked.
bool TWindowQueueViews::Checked(const char* action) const {
    const QAction* found = FWindow.Actions().Action(action);
    return found && found->isChecked();
}

bool TWindowQueueViews::ShowIndividualQueues() const {
    // The stored choice: the queues arrive at login before the actions take it over.
    return !G_DBUserPreferences || G_DBUserPreferences->ViewIndividualQueues;
}

// Chooses row 0 in the model and moves the view's current row to match, provided the view shows
// this model. Click() comes last, when both already agree. An empty list is left alone.
void TWindowQueueViews::SelectFirst() {
    TQueuesModel& queues = FPanels.Queues();
    if (queues.Count() == 0) return;
    queues.SetItemIndex(0);
    if (auto* view = qobject_cast<QAbstractItemView*>(FWindow.Part(QStringLiteral("QueuesListBox"))))
        if (view->model() == &queues) view->setCurrentIndex(queues.index(0));
    queues.Click();
}

void TWindowQueueViews::SelectFirstWhenNoneSelected() {
    if (FPanels.Queues().ItemIndex() < 0 && FPanels.Queues().Count() > 0) SelectFirst();
}

void TWindowQueueViews::ViewAllQueuesAction() {
    GP_CatchLogContinue("TConsoleForm.ViewAllQueuesActionExecute", [&] {
        const bool checked = Checked("ViewAllQueuesAction");
        if (G_DBUserPreferences) G_DBUserPreferences->ViewAllQueues = checked;
        TQueuesModel& queues = FPanels.Queues();
        if (checked && QueueViewsLoggedIn()) {
            // Read before the insertion, since afterwards the list is no longer empty. Where rows
            // were there already, the operator's choice is not replaced by the first row.
            const bool wasEmpty = queues.Count() == 0;
            queues.InsertAllQueues();
            if (wasEmpty) SelectFirst();
        } else if (QueueViewsLoggedIn()) {
            // The calls list follows the queue that is chosen now.
            const bool allChosen = queues.ItemIndex() == 0 && queues.AllQueuesShown();
            queues.RemoveAllQueues();
            // The index is cleared so that SelectFirstWhenNoneSelected below picks the row that is
            // now first: with rows all, A, B and the first one chosen, A is selected and clicked.
            if (allChosen) queues.SetItemIndex(-1);
        }
        SelectFirstWhenNoneSelected();
        SetQueuePanelState();
        GP_QueueDelayedUserPrefsUpdate();
    });
}

void TWindowQueueViews::ViewIndividualQueuesAction() {
    GP_CatchLogContinue("TConsoleForm.ViewIndividualQueuesActionExecute", [&] {
        const bool checked = Checked("ViewIndividualQueuesAction");
        if (G_DBUserPreferences) G_DBUserPreferences->ViewIndividualQueues = checked;
        TQueuesModel& queues = FPanels.Queues();
        // The chosen queue stays chosen when it keeps a row; otherwise the first row is chosen below.
        const bool anyChosen = queues.ItemIndex() >= 0;
        const QString chosen = anyChosen ? queues.ReferenceAt(queues.ItemIndex()) : QString();
        // With both views off, SetQueuePanelState leaves a single all-queues row as a filler. It
        // goes once individual queues are wanted, unless the all-queues view is ticked too.
        if (checked && !Checked("ViewAllQueuesAction") && queues.Count() == 1 && queues.AllQueuesShown())
            queues.RemoveAllQueues();
        // Runs from the last row up, so a deletion does not shift rows still to be visited.
        // Clearing the queue rows first also keeps the refill below from adding a queue twice.
        for (int32_t row = queues.Count() - 1; row >= 0; --row)
            if (!queues.ReferenceAt(row).isEmpty()) queues.DeleteItem(row);
        if (checked && G_QueuesList) {
            // Held over the whole loop, so the count and the items read by index belong to the
            // same state of the list.
            std::lock_guard lock(G_QueuesList->ListLock);
            for (int32_t i = 0; i < G_QueuesList->GetCount(); ++i) {
                TQueueObject* queue = G_QueuesList->GetItem(i);
                queues.AddItem(queue->Name, queue);
            }
        }
        // Matched by reference, because a rebuilt row may stand elsewhere. With rows all, A, B and
        // B chosen, unticking the view leaves no match, keep stays -1 and the first row is chosen
        // instead.
        int32_t keep = -1;
        for (int32_t row = 0; anyChosen && keep < 0 && row < queues.Count(); ++row)
            if (queues.ReferenceAt(row) == chosen) keep = row;
        queues.SetItemIndex(keep);
        SelectFirstWhenNoneSelected();
        SetQueuePanelState();
        GP_QueueDelayedUserPrefsUpdate();
    });
}

// Changes no rows and does not count towards showing the panel, so a redraw is enough and
// SetQueuePanelState is not run.
void TWindowQueueViews::ViewQueueStatsAction() {
    GP_CatchLogContinue("TConsoleForm.ViewQueueStatsActionExecute", [&] {
        if (G_DBUserPreferences) G_DBUserPreferences->ViewQueuesStats = Checked("ViewQueueStatsAction");
        FPanels.Queues().InvalidateAll();
        GP_QueueDelayedUserPrefsUpdate();
    });
}

void TWindowQueueViews::SetQueuePanelState() {
    GP_CatchLogContinue("TConsoleForm.SetQueuePanelState", [&] {
        const bool feature = G_LocalEnvironment && G_LocalEnvironment->QueueListAvailable;
        const bool show =
            feature && (Checked("ViewAllQueuesAction") || Checked("ViewIndividualQueuesAction"));
        QWidget* panel = FWindow.Part(QStringLiteral("QueueListPanel"));
        // isHidden() equal to show means the panel is in the wrong state, so the action and the
        // active layout are touched only on a real change. isHidden() reports the panel's own
        // flag; isVisible() would also be false while the window itself is not shown.
        if (panel && panel->isHidden() == show) {
            if (QAction* stats = FWindow.Actions().Action("ViewQueueStatsAction")) stats->setEnabled(show);
            panel->setVisible(show);
            if (G_DBUserPreferences && G_DBUserPreferences->LayoutList &&
                G_DBUserPreferences->LayoutList->ActiveLayout)
                G_DBUserPreferences->LayoutList->ActiveLayout->QueueArea->SetVisible(show);
        }
        TQueuesModel& queues = FPanels.Queues();
        if (QueueViewsLoggedIn()) {
            const bool shown = panel && !panel->isHidden();
            // With both views off the panel is hidden, and an empty list gets the all-queues row,
            // chosen at once. With the panel shown for individual queues alone, an empty list
            // stays empty.
            if (queues.Count() == 0 &&
                (!shown || (G_DBUserPreferences && G_DBUserPreferences->ViewAllQueues))) {
                queues.InsertAllQueues();
                SelectFirst();
            } else if (queues.Count() == 1 && queues.ItemIndex() < 0) {
                SelectFirst();
            }
        }
        // With the panel the tool bar's View entry follows the tool bar; the entry stays where the role
        // puts it, so the operator can show a tool bar he hid. Without the panel it is off.
        if (QAction* toolbar = FWindow.Actions().Action("ViewQueuesToolbarAction")) {
            const QWidget* bar = FWindow.Part(QStringLiteral("QueuesToolBar"));
            const bool barShown = show && bar && !bar->isHidden();
            toolbar->setEnabled(
                show && G_LocalEnvironment && G_LocalEnvironment->IsQueuesToolbarAvailable() &&
                G_LocalEnvironment->GetRoleDisableAbility(QStringLiteral("ROLE.Feature.ToolBars")));
            // Must follow setEnabled(), whose outcome it reads. While the panel shows, an entry
            // that is visible but disabled is ticked even if the tool bar is hidden.
            toolbar->setChecked(barShown || (show && toolbar->isVisible() && !toolbar->isEnabled()));
        }
    });
}

// The window's hooks.

void TConsoleWindow::SetQueuePanelState() {
    if (FCallPanels) FCallPanels->QueueViews().SetQueuePanelState();
}

// Before the queue views exist the answer is true, the same as ShowIndividualQueues gives without
// preferences.
bool TCallPanels::ShowIndividualQueues() {
    return FQueueViews ? FQueueViews->ShowIndividualQueues() : true;
}
