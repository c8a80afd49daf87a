/*
 * Builds the two tool bars and ties the View and search actions to what they control. The check
 * mark of a View action decides whether its bar shows: the handlers copy it to the bar, whether it
 * was set by a click or by code, but only the operator's click is stored as a preference. Both
 * bars start hidden, and ApplyViewPreferences sets the marks from the role and the stored choices
 * after login. The search switches store their choice first and then run the directory search
 * again.
 */
#include "console_window/WindowToolBars.h"

#include "call_handling/FilterButtonStates.h"
#include "console_window/ConsoleActions.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/DirectoryArea.h"
#include "console_window/MenuSeparators.h"
#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "ct_client/BatchProcessing.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"

#include <QAction>
#include <QBoxLayout>
#include <QLayout>
#include <QToolBar>

#include <span>

namespace {

// The stored choices of the two tool bars (Boolean user preferences by index).
constexpr uint8_t kViewQueuesTBIndex = 49;
constexpr uint8_t kViewDirectoriesTBIndex = 50;
// The search switches keep their choices in the same indexed store as the tool bars.
constexpr uint8_t kPhoneticSearchIndex = 23;
constexpr uint8_t kUseANDSearchingIndex = 25;

// nullptr: a separator.
constexpr const char* kQueuesToolBarActions[] = {"OperatorUnavailableAction", "QueueUnavailableAction",
                                                 nullptr, "EmergencyAction"};
constexpr const char* kDirectoriesToolBarActions[] = {
    "NewPersonalDirGroupAction", "PersonalDirGroupDetailsAction", "DeletePersonalDirGroupAction"};

// Guards the storing of the View choices: before login a click still shows or hides the bar, but
// nothing is saved.
bool ToolBarsLoggedIn() {
    return G_LocalEnvironment && G_LocalEnvironment->LoggedIn();
}

// The tool bar goes under the panel's caption, over its content.
QToolBar* MakeToolBar(QWidget& panel, const char* name, TConsoleActionRegistry& actions,
                      std::span<const char* const> items) {
    // The panel owns the tool bar; the actions stay with the registry.
    auto* toolBar = new QToolBar(&panel);
    toolBar->setObjectName(QString::fromLatin1(name));
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const char* item : items) {
        if (!item) {
            toolBar->addSeparator();
            continue;
        }
        // A name the registry does not know is left out, and the bar is built from the rest.
        if (QAction* action = actions.Action(item)) toolBar->addAction(action);
    }
    // Index 1 is the place right after the caption at index 0. Other layouts have no such
    // position, so the bar is added at their end.
    if (auto* layout = qobject_cast<QBoxLayout*>(panel.layout()))
        layout->insertWidget(1, toolBar);
    else if (panel.layout())
        panel.layout()->addWidget(toolBar);
    return toolBar;
}

} // namespace

TWindowToolBars::TWindowToolBars(TConsoleWindow& window, QWidget& queuesPanel, QWidget& directoriesPanel)
    : QObject(&window), FWindow(window) {
    // GP_WindowToolBars finds the object by this name, so the two must stay the same.
    setObjectName(QStringLiteral("WindowToolBars"));
    TConsoleActionRegistry& actions = window.Actions();
    FQueues = MakeToolBar(queuesPanel, "QueuesToolBar", actions, kQueuesToolBarActions);
    FDirectories = MakeToolBar(directoriesPanel, "DirectoriesToolBar", actions, kDirectoriesToolBarActions);
    // Returns nullptr for a missing action, which lets callers skip their further connections. The
    // action must be checkable: otherwise its check mark could not change and toggled would not be
    // emitted.
    const auto bind = [&](const char* name, auto handler) {
        QAction* action = actions.Action(name);
        if (!action) return action;
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    if (QAction* view = bind("ViewQueuesToolbarAction", [this] { ViewQueuesToolbarActionExecute(true); }))
        connect(view, &QAction::toggled, FQueues, [this](bool checked) {
            // Equal values mean that bar and mark disagree: hidden while checked, or not hidden
            // while unchecked. isHidden is used because isVisible is also false when just a parent
            // is hidden. On a click toggled comes before triggered, so this shows the bar and the
            // triggered handler then stores the choice.
            if (FQueues->isHidden() == checked) ViewQueuesToolbarActionExecute(false);
        });
    if (QAction* view =
            bind("ViewDirectoryToolbarAction", [this] { ViewDirectoryToolbarActionExecute(true); }))
        connect(view, &QAction::toggled, FDirectories, [this](bool checked) {
            if (FDirectories->isHidden() == checked) ViewDirectoryToolbarActionExecute(false);
        });
    bind("UsePhoneticsAction", [this] { UsePhoneticsActionExecute(); });
    bind("UseANDSearchingAction", [this] { UseANDSearchingActionExecute(); });
    if (QAction* filter = bind("INTToggleCallFilterAction", [this] { FilterActionExecute(); })) {
        // The hint says what a click shows next.
        const auto hint = [filter](bool checked) {
            filter->setToolTip(checked ? strALL_FILTER_TEXT : strCALL_FILTER_TEXT);
        };
        connect(filter, &QAction::toggled, this, hint);
        // toggled reports changes only, so the hint for the initial state is set by hand.
        hint(filter->isChecked());
    }
    // Only the hint is kept in step here; the action's click is not connected in this class.
    if (QAction* contacts = actions.Action("INTToggleContactsAction")) {
        const auto hint = [contacts](bool checked) {
            contacts->setToolTip(checked ? strALL_SEARCH_TEXT : strFILTER_SEARCH_TEXT);
        };
        connect(contacts, &QAction::toggled, this, hint);
        hint(contacts->isChecked());
    }
    // Not before login: the session's state procedures show them.
    FQueues->hide();
    FDirectories->hide();
}

// A missing action counts as unchecked, so its tool bar stays hidden.
bool TWindowToolBars::Checked(const char* action) const {
    const QAction* found = FWindow.Actions().Action(action);
    return found && found->isChecked();
}

void TWindowToolBars::ApplyViewPreferences() {
    GP_CatchLogContinue("TConsoleForm.ApplyViewPreferences", [&] {
        const TDBUserPreferences* prefs = G_DBUserPreferences.get();
        const TLocalEnvironment* env = G_LocalEnvironment;
        TConsoleActionRegistry& actions = FWindow.Actions();
        // The bar needs both the availability and the stored choice; without an environment or
        // preferences it is off. setChecked may emit toggled but not triggered, so applying the
        // preferences does not store them again.
        if (QAction* queues = actions.Action("ViewQueuesToolbarAction"))
            queues->setChecked(env && env->IsQueuesToolbarAvailable() && prefs && prefs->ViewQueuesTB);
        // The stored choice can hide this bar only when GetRoleDisableAbility gives true. With a
        // stored false and an ability of false the action is still checked, provided the bar is
        // available.
        if (QAction* directories = actions.Action("ViewDirectoryToolbarAction"))
            directories->setChecked(env && env->DirectoryToolbarAvailable &&
                                    ((prefs && prefs->ViewDirectoriesTB) ||
                                     !env->GetRoleDisableAbility(QStringLiteral("ROLE.Feature.ToolBars"))));
        // Set directly as well, because toggled is not emitted when the mark already had the
        // wanted value.
        FQueues->setVisible(Checked("ViewQueuesToolbarAction"));
        FQueues->setEnabled(true);
        FDirectories->setVisible(Checked("ViewDirectoryToolbarAction"));
        GP_UpdateSeparators(FQueues->actions());
        GP_UpdateSeparators(FDirectories->actions());
    });
}

void TWindowToolBars::ViewQueuesToolbarActionExecute(bool fromOperator) {
    GP_CatchLogContinue("TConsoleForm.ViewQueuesToolbarActionExecute", [&] {
        const bool checked = Checked("ViewQueuesToolbarAction");
        FQueues->setVisible(checked);
        GP_UpdateSeparators(FQueues->actions());
        // A change made by code, such as applying the preferences, arrives with fromOperator false
        // and is shown without being stored.
        if (fromOperator && G_DBUserPreferences && ToolBarsLoggedIn()) {
            G_DBUserPreferences->SetBoolValue(kViewQueuesTBIndex, checked);
            GP_QueueDelayedUserPrefsUpdate();
        }
    });
}

void TWindowToolBars::ViewDirectoryToolbarActionExecute(bool fromOperator) {
    GP_CatchLogContinue("TConsoleForm.ViewDirectoryToolbarActionExecute", [&] {
        const bool checked = Checked("ViewDirectoryToolbarAction");
        FDirectories->setVisible(checked);
        GP_UpdateSeparators(FDirectories->actions());
        // Works as for the Queues bar, with this bar's own index.
        if (fromOperator && G_DBUserPreferences && ToolBarsLoggedIn()) {
            G_DBUserPreferences->SetBoolValue(kViewDirectoriesTBIndex, checked);
            GP_QueueDelayedUserPrefsUpdate();
        }
    });
}

void TWindowToolBars::UsePhoneticsActionExecute() {
    GP_CatchLogContinue("TConsoleForm.UsePhoneticsActionExecute", [&] {
        // Without preferences the search is not repeated either, since there is no stored choice
        // for it to follow.
        if (!G_DBUserPreferences) return;
        G_DBUserPreferences->SetBoolValue(kPhoneticSearchIndex, Checked("UsePhoneticsAction"));
        GP_QueueDelayedUserPrefsUpdate();
        // The typed text is searched again under the new choice.
        FWindow.DirectoryArea().RefreshSearchActionExecute();
    });
}

void TWindowToolBars::UseANDSearchingActionExecute() {
    GP_CatchLogContinue("TConsoleForm.UseANDSearchingActionExecute", [&] {
        if (!G_DBUserPreferences) return;
        // Stored before the refresh below, so that the repeated search runs with the new choice
        // already in place.
        G_DBUserPreferences->SetBoolValue(kUseANDSearchingIndex, Checked("UseANDSearchingAction"));
        GP_QueueDelayedUserPrefsUpdate();
        FWindow.DirectoryArea().RefreshSearchActionExecute();
    });
}

void TWindowToolBars::FilterActionExecute() {
    GP_CatchLogContinue("TConsoleForm.FilterActionExecute", [&] {
        // Both conditions must hold before the groups are switched: the operator's preference for
        // the call filter and filter data that is ready. If either is missing the directory stays
        // as it is.
        if (!G_DBUserPreferences || !G_DBUserPreferences->GetToggleCallFilter()) return;
        if (!G_BatchProcessing || !G_BatchProcessing->IsCallFilterDataReady()) return;
        FWindow.DirectoryArea().ToggleDirectoryGroups();
    });
}

TWindowToolBars* GP_WindowToolBars(TConsoleWindow& window) {
    // The constructor makes the object a direct child of the window, so deeper levels need not be
    // searched.
    return window.findChild<TWindowToolBars*>(QStringLiteral("WindowToolBars"), Qt::FindDirectChildrenOnly);
}
