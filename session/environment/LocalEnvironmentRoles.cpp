// The role's side of the session environment and the action states it drives.
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/CallHandlingLink.h"
#include "session/links/DirectoryLink.h"
#include "session/links/PresenceLink.h"
#include "session/messages/SessionLog.h"
#include "session/ui/ConsoleUI.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

namespace {

// Keys into the role's permission lists. The same key is looked up under availability and under
// disable, and a key that a list lacks counts as denied and is logged.
const QString kDirectory = QStringLiteral("ROLE.Feature.Directory");
const QString kContactSidebar = QStringLiteral("ROLE.Feature.ContactSidebar");
const QString kToolbars = QStringLiteral("ROLE.Feature.ToolBars");
const QString kSpeedDial = QStringLiteral("ROLE.Feature.SpeedDial");
const QString kCallHistory = QStringLiteral("ROLE.Feature.CallHistory");
const QString kCallPark = QStringLiteral("ROLE.Feature.CallPark");
const QString kQueueList = QStringLiteral("ROLE.Feature.QueueList");

// Action states by short names; without a main window the port's absent form drops them.
class TActions {
public:
    explicit TActions(IActionsUI& ui) : FUI(ui) {}
    void Visible(TConsoleAction action, bool value) const { FUI.SetActionVisible(action, value); }
    void Enabled(TConsoleAction action, bool value) const { FUI.SetActionEnabled(action, value); }
    void Checked(TConsoleAction action, bool value) const { FUI.SetActionChecked(action, value); }
    bool IsVisible(TConsoleAction action) const { return FUI.ActionVisible(action); }
    bool IsEnabled(TConsoleAction action) const { return FUI.ActionEnabled(action); }
    bool IsChecked(TConsoleAction action) const { return FUI.ActionChecked(action); }
    bool HasVisibleItem(TConsoleAction menuAction) const { return FUI.MenuHasVisibleItem(menuAction); }
    void Component(TConsoleComponent component, bool visible) const {
        FUI.SetComponentVisible(component, visible);
    }

private:
    IActionsUI& FUI;
};

// Reads a preference through a member pointer and gives the fallback while no preferences exist. T
// is deduced from both arguments, so the fallback must have exactly the field's type.
template <class T> bool Pref(T TDBUserPreferences::*field, T otherwise) {
    return G_DBUserPreferences ? static_cast<bool>((*G_DBUserPreferences).*field) : otherwise;
}

} // namespace

void TLocalEnvironment::AssignRole(const QString& text) {
    GP_CatchLogContinue("TLocalEnvironment.AssignRole", [&] {
        Role.reset();
        // The new role is loaded into a local and moved into Role only once that has succeeded, so
        // a text that cannot be loaded leaves no role instead of a half-filled one.
        auto role = std::make_unique<TRoleType>();
        role->LoadDataValue(text.isEmpty() ? DefaultRoleXML() : text);
        Role = std::move(role);
        GP_SessionTrace({QStringLiteral("TLocalEnvironment.AssignRole"),
                         QStringLiteral("VIOC: ") + GP_GetStringValue(Role->VIOC)});
        // From here on the queries read Role, so it must already be in place. The flags in turn
        // must all be set before ApplyRoleFeatures, which reads them to set the actions.
        FSpeedDialAvailable = GetRoleAvailability(kSpeedDial);
        FCallParkAvailable = GetRoleAvailability(kCallPark);
        FCallHistoryAvailable = GetRoleAvailability(kCallHistory);
        // A VIOC role loses the call control toolbar and the queue list even where its permissions
        // allow them. With the toolbars allowed and VIOC set, this flag is false while the queues
        // and directory toolbar flags, which follow the same key, are true.
        CallControlToolbarAvailable = GetRoleAvailability(kToolbars) && !IsVIOCRole();
        QueueListAvailable = GetRoleAvailability(kQueueList) && !IsVIOCRole();
        QueuesToolbarAvailable = GetRoleAvailability(kToolbars);
        DirectoryToolbarAvailable = GetRoleAvailability(kToolbars);
        DirectoryAvailable = GetRoleAvailability(kDirectory);
        // The sidebar depends on the directory, so DirectoryAvailable has to be assigned first.
        FContactSidebarAvailable = DirectoryAvailable && GetRoleAvailability(kContactSidebar);
        // One allowed undock entry is enough; which panel it belongs to does not matter here.
        UndockAvailable = Role->Undock->AllowedCount() > 0;
        if (IActionsUI* ui = GP_FindService<IActionsUI>()) ui->SetDockSiteEnabled(true);
        ApplyRoleFeatures();
    });
}

// Common lookup behind the three role queries. Without a role it answers false silently, as that
// is a normal state; a role that lacks the feature also gives false but leaves a log entry, since
// the role's content is then incomplete.
bool TLocalEnvironment::RoleFeatureAllowed(TRolePermissionKind kind, const QString& featureName,
                                           const char* routine, const QString& message) const {
    if (!Role) return false;
    const TRoleFeature* feature = Role->Permission(kind)->Find(featureName);
    if (!feature) {
        GP_SessionLogException(routine, message + featureName);
        return false;
    }
    return feature->Allowed;
}

bool TLocalEnvironment::GetRoleAvailability(const QString& featureName) const {
    return RoleFeatureAllowed(rpAvailability, featureName, "TLocalEnvironment.GetRoleAvailability",
                              QStringLiteral("Role availability not found, assuming False: "));
}

bool TLocalEnvironment::GetRoleUndockAbility(const QString& featureName) const {
    return RoleFeatureAllowed(rpUndock, featureName, "TLocalEnvironment.GetRoleUndockAbility",
                              QStringLiteral("Role Undock property not found, assuming False: "));
}

bool TLocalEnvironment::GetRoleDisableAbility(const QString& featureName) const {
    return RoleFeatureAllowed(rpDisable, featureName, "TLocalEnvironment.GetRoleDisableAbility",
                              QStringLiteral("Role Disable property not found, assuming False: "));
}

bool TLocalEnvironment::GetRoleLayout(QString& data, int32_t& version) const {
    // A layout without a name counts as no layout, whatever its data holds. On false, data and
    // version are left as the caller passed them.
    if (!Role || Role->Layout->Name.isEmpty()) return false;
    data = HexDecodeText(Role->Layout->Data);
    version = Role->Layout->Version;
    return true;
}

void TLocalEnvironment::ClearRole() {
    GP_CatchLogContinue("TLocalEnvironment.ClearRole", [&] {
        // Dropped first, so that each role query made by ApplyRoleFeatures below answers false and
        // the actions match the cleared flags.
        Role.reset();
        FCallParkAvailable = false;
        FSpeedDialAvailable = false;
        FContactSidebarAvailable = false;
        FCallHistoryAvailable = false;
        CallControlToolbarAvailable = false;
        QueueListAvailable = false;
        QueuesToolbarAvailable = false;
        DirectoryToolbarAvailable = false;
        DirectoryAvailable = false;
        UndockAvailable = false;
        IActionsUI* ui = GP_FindService<IActionsUI>();
        if (!ui) return;
        ui->FreeEmergencyShortcutActions();
        // During shutdown the flags are cleared but the actions are left alone. Otherwise the
        // actions are set again without a role, which also skips the dock panel buttons.
        if (!GP_Service<IFormsUI>().IsShuttingDown()) ApplyRoleFeatures();
    });
}

// Turns the role flags into action states. Several lines read back a visibility set just before,
// so their order matters: a dependent action or menu has to come after what it depends on.
void TLocalEnvironment::ApplyRoleFeatures() {
    GP_CatchLogContinue("TLocalEnvironment.ApplyRoleFeatures", [&] {
        const TActions a(GP_Service<IActionsUI>());
        const bool li = LoggedIn();
        // False without a role as well, so the toolbar entries below are then disabled.
        const bool closableToolbars = GetRoleDisableAbility(kToolbars);
        a.Enabled(caRefreshSearchAction, li);
        SetupEmergencyAndUnavailableActions();
        // The View entry needs both permissions: a panel that the operator may not close has
        // nothing to switch. A directory that is available but not closable shows without its
        // entry.
        a.Visible(caViewDirectoriesAction, DirectoryAvailable && GetRoleDisableAbility(kDirectory));
        a.Visible(caViewContactDetailsPanelAction,
                  FContactSidebarAvailable && GetRoleDisableAbility(kContactSidebar));
        a.Visible(caTopLevelLayoutAction, li);
        a.Enabled(caTopLevelLayoutAction, li);
        a.Visible(caSingleWindowLayoutAction, UndockAvailable);
        a.Visible(caViewDirectoryToolbarAction, DirectoryToolbarAvailable);
        a.Visible(caViewCallControlToolbarAction, CallControlToolbarAvailable);
        a.Visible(caSubMenuToolbarsAction, CallControlToolbarAvailable && closableToolbars);

        a.Visible(caViewQueueStatsAction, QueueListAvailable);
        // The queue entries form a chain, each reading the visibility of the one before. With
        // QueueListAvailable false, all three are hidden.
        a.Visible(caViewAllQueuesAction, a.IsVisible(caViewQueueStatsAction));
        a.Enabled(caViewAllQueuesAction, a.IsVisible(caViewQueueStatsAction));
        a.Visible(caViewIndividualQueuesAction, a.IsVisible(caViewAllQueuesAction));
        a.Enabled(caViewIndividualQueuesAction, a.IsVisible(caViewAllQueuesAction));
        // Asked after the queue entries are set, since the submenu shows only while at least one
        // of its items is visible.
        a.Visible(caSubMenuQueuesAction, a.HasVisibleItem(caSubMenuQueuesAction));

        const bool speedDial = FSpeedDialAvailable && GetRoleDisableAbility(kSpeedDial);
        a.Visible(caViewSpeedDialAction, speedDial);
        a.Checked(caViewSpeedDialAction, IsSpeedDialShown());
        const bool history = FCallHistoryAvailable && GetRoleDisableAbility(kCallHistory);
        a.Visible(caViewCallHistoryAction, history);
        a.Enabled(caViewCallHistoryAction, history);
        a.Visible(caViewCallParkAction, FCallParkAvailable && GetRoleDisableAbility(kCallPark));

        // Comes after the view actions above, so that the menu is judged by their new visibility.
        // Before login it stays hidden even if it has visible items.
        a.Visible(caTopLevelViewAction, li && a.HasVisibleItem(caTopLevelViewAction));
        a.Enabled(caTopLevelOptionsAction, a.IsVisible(caTopLevelOptionsAction));

        a.Enabled(caViewCallControlToolbarAction,
                  closableToolbars && a.IsVisible(caViewCallControlToolbarAction));
        a.Enabled(caViewDirectoryToolbarAction, closableToolbars && DirectoryToolbarAvailable);
        // Toolbars that may not be closed are forced on, because their entries were just disabled
        // and the operator could not switch them back. Where the call control toolbar is
        // unavailable, as with a VIOC role, the check marks stay as they are.
        if (CallControlToolbarAvailable && !closableToolbars) {
            a.Checked(caViewCallControlToolbarAction, true);
            a.Checked(caViewDirectoryToolbarAction, true);
        }

        if (IActionsUI* ui = GP_FindService<IActionsUI>())
            ui->SetComponentEnabled(ccParkDevicesButtonsPanel, true);
        // SetupActionVisibility later reads the enabled state of these actions to choose which
        // call park view is checked.
        for (const TConsoleAction name : {caCallParkViewAllAction, caCallParkViewAvailableAction,
                                          caCallParkViewMyAction, caCallParkViewColleagueAction})
            a.Enabled(name, FCallParkAvailable);
        SetupAutoGreetAction();
        if (Role) SetupDockPanelButtons();
    });
}

// Gives each closable panel its close button by the role's disable permission, then enables the
// matching View actions from those buttons. Does nothing before login.
void TLocalEnvironment::SetupDockPanelButtons() {
    GP_CatchLogContinue("TLocalEnvironment.SetupDockPanelButtons", [&] {
        IActionsUI* ui = GP_FindService<IActionsUI>();
        if (!ui || !LoggedIn()) return;
        // These three panels get no close button, whatever the role says.
        for (const TDockPanel panel : {dpCallsAreaBasePanel, dpActiveCallsToolbarPanel, dpHoldQueueListPanel})
            ui->SetDockPanelButtons(panel, dpbNone);
        const std::pair<TDockPanel, const QString*> closable[] = {{dpPanelDirectories, &kDirectory},
                                                                  {dpQueueListPanel, &kQueueList},
                                                                  {dpContactSidebarPanel, &kContactSidebar},
                                                                  {dpParkDevicesPanel, &kCallPark},
                                                                  {dpSpeedDialPanel, &kSpeedDial}};
        for (const auto& [panel, feature] : closable) {
            TDockPanelButtons buttons = dpbNone;
            // Named again: clang before 16 cannot capture a structured binding in a lambda.
            const QString& name = *feature;
            // Each lookup has its own catch: if one fails, that panel keeps dpbNone from above and
            // the loop goes on with the next.
            GP_CatchLogContinue("TLocalEnvironment.SetupDockPanelButtons",
                                [&] { buttons = GetRoleDisableAbility(name) ? dpbClose : dpbNone; });
            ui->SetDockPanelButtons(panel, buttons);
        }
        // Reads the buttons back from the window, so it is meaningful only after the loop has set
        // them.
        const auto hasClose = [ui](TDockPanel panel) { return ui->DockPanelButtons(panel) == dpbClose; };
        const TActions a(*ui);
        // Directories searched in memory show without a database: the operator who closed them takes them
        // back from the View menu.
        a.Enabled(caViewDirectoriesAction, DirectorySearchable() && hasClose(dpPanelDirectories));
        // The details panel also needs the directories to be switched on, so its entry is disabled
        // while the directories action is unchecked, even if the role lets the panel be closed.
        a.Enabled(caViewContactDetailsPanelAction,
                  a.IsChecked(caViewDirectoriesAction) && hasClose(dpContactSidebarPanel));
        a.Enabled(caViewCallParkAction, hasClose(dpParkDevicesPanel));
        a.Enabled(caViewSpeedDialAction, hasClose(dpSpeedDialPanel));
    });
}

void TLocalEnvironment::SetupAutoGreetAction() {
    TActions(GP_Service<IActionsUI>()).Visible(caAutoGreetAction, IsAutoGreetAvailable());
}

void TLocalEnvironment::SetupEmergencyAndUnavailableActions() {
    GP_CatchLogContinue("TLocalEnvironment.SetupEmergencyAndUnavailableActions", [&] {
        IActionsUI* ui = GP_FindService<IActionsUI>();
        if (!ui) return;
        const TActions a(*ui);
        const bool li = LoggedIn();
        const bool emergency = li && EmergencyRight;
        // Enabled and visible differ for a VIOC role. Logged in with the right, such an operator
        // has the action enabled but hidden and uses the shortcut actions below; another operator
        // sees the action itself, with Ctrl+E.
        a.Enabled(caEmergencyAction, emergency);
        a.Visible(caEmergencyAction, emergency && !IsVIOCRole());
        if (IsVIOCRole()) {
            // ClearRole frees these shortcut actions again.
            ui->CreateEmergencyShortcutActions();
            ui->SetEmergencyShortcutActionsEnabled(emergency);
        } else {
            ui->SetActionShortCut(caEmergencyAction, QStringLiteral("Ctrl+E"));
        }
        for (const TConsoleAction name : {caOperatorUnavailableAction, caQueueUnavailableAction}) {
            // Visibility follows the right and the enabled state follows the login, so an operator
            // with the right sees both actions greyed while logged out.
            a.Visible(name, UnavailableRight);
            a.Enabled(name, li);
        }
        ui->UpdateToolBarSeparators(ccQueuesToolBar);
        const bool available = IsQueuesToolbarAvailable();
        a.Visible(caViewQueuesToolbarAction, available);
        const bool enabled = available && GetRoleDisableAbility(kToolbars);
        a.Enabled(caViewQueuesToolbarAction, enabled);
        // Must come before the component line, which reads the check mark. For a toolbar that is
        // available but not closable, the entry is disabled, the mark is forced on and the toolbar
        // therefore shows.
        if (available && !enabled) a.Checked(caViewQueuesToolbarAction, true);
        a.Component(ccQueuesToolBar, available && a.IsChecked(caViewQueuesToolbarAction));
    });
}

// Sets the actions that depend on login, rights and preferences, in numbered steps. Later steps
// read back what earlier ones set, and the call park step relies on enabled states from
// ApplyRoleFeatures, so the order has to be kept.
void TLocalEnvironment::SetupActionVisibility() {
    GP_CatchLogContinue("TLocalEnvironment.SetupActionVisibility", [&] {
        IActionsUI* ui = GP_FindService<IActionsUI>();
        if (!ui) return;
        const TActions a(*ui);
        const bool li = LoggedIn();
        ICallHandlingLink& calls = GP_Service<ICallHandlingLink>();
        IDirectoryLink& directory = GP_Service<IDirectoryLink>();
        // May be null, so each direct use below tests it first; the others go through Pref with a
        // fallback.
        auto* prefs = G_DBUserPreferences.get();

        // 1. Single or multi-window.
        const bool single =
            (prefs && prefs->LayoutList && prefs->LayoutList->SingleWindowMode) || !UndockAvailable;
        // A role without any undock permission forces single window mode: with SingleWindowMode
        // false and UndockAvailable false the action is still checked.
        a.Checked(caSingleWindowLayoutAction, single);
        ui->SetMultiWindowMode(!a.IsChecked(caSingleWindowLayoutAction));

        // 2. Personal directory groups.
        a.Visible(caNewPersonalDirGroupAction, NewPDGAllowed);
        a.Component(ccDeletePDGMenuItem, DeletePDGAllowed);
        const bool publisher = GP_Service<IEnvironmentConnection>().IsConnectedToPublisher();
        // The tab for a new group needs a connection to the publisher as well as the right; the
        // action itself needs only the right.
        a.Component(ccNewPDGTabSheet, a.IsVisible(caNewPersonalDirGroupAction) && publisher);
        SetupAutoGreetAction();
        directory.SetupNewPDGAction();
        const int32_t frames = directory.DirectoryFrameCount();
        // With more than one directory frame the details stay reachable even for an operator who
        // may not create groups.
        a.Visible(caPersonalDirGroupDetailsAction, a.IsVisible(caNewPersonalDirGroupAction) || frames > 1);
        if (a.IsVisible(caPersonalDirGroupDetailsAction) || a.IsVisible(caNewPersonalDirGroupAction) ||
            DeletePDGAllowed) {
            a.Component(ccPersonalDirectoryGroup1, true);
            // The sharing item is only ever hidden here. A negative count, exactly one operator, a
            // single frame or no right to create groups hides it; with 3 operators, 2 frames and
            // the right it is left as it stands.
            const int32_t others = directory.OtherOperatorCount();
            if (others < 0 || others == 1 || frames == 1 || !NewPDGAllowed)
                a.Component(ccPDGSharingMenuItem, false);
        } else {
            a.Component(ccPersonalDirectoryGroup1, false);
        }

        // 3. The actions that follow the login state and the preferences.
        a.Visible(caViewDisplaySalutationAction, li);
        a.Checked(caViewDisplaySalutationAction, Pref(&TDBUserPreferences::ViewSalutation, true));
        for (const TConsoleAction name :
             {caCallControlPageAction, caViewPageResponseAction, caRetractLastPageMsgAction,
              caCallControlHoldWithNotesAction, caHoldDetailsAction, caCallControlCamponAction})
            a.Visible(name, li);
        a.Visible(caDisplayCamponCallsAction, li);
        a.Checked(caDisplayCamponCallsAction, Pref(&TDBUserPreferences::ViewCampedOnCalls, false));
        // All the conditions must hold, and prefs is tested before it is used, so the action stays
        // hidden while no preferences exist.
        a.Visible(caPersonalCallParkAction, li && IsPersonalCallParkAvailable() && prefs &&
                                                prefs->GetViewParkDevices() && FCallParkAvailable);
        a.Visible(caConnectionPrimaryServerAction, false);
        a.Visible(caConnectionAlternateServerAction, false);
        a.Visible(caStatusMessagesAction, li && StatusMessagesRight);
        a.Visible(caStatusCallsAction, li && DisplayCallStatusRight);
        a.Visible(caINTToggleContactsAction, li && DownloadType() != cdtNative);
        a.Checked(caViewAllQueuesAction, Pref(&TDBUserPreferences::ViewAllQueues, true));
        a.Checked(caViewIndividualQueuesAction, Pref(&TDBUserPreferences::ViewIndividualQueues, true));
        a.Checked(caViewQueueStatsAction, prefs && prefs->GetViewQueuesStats());
        a.Visible(caINTToggleCallFilterAction, IsCallFilterToggleAvailable());
        a.Visible(caStatusDeviceAction, li);
        a.Visible(caUseANDSearchingAction, li && IsANDSearchAvailable());
        // Either search preference enables the choice. Both fall back to false, so it is greyed
        // without preferences even where it is visible.
        a.Enabled(caUseANDSearchingAction, Pref(&TDBUserPreferences::EnterStartsSearch, false) ||
                                               Pref(&TDBUserPreferences::DelaySearch, false));
        a.Checked(caUseANDSearchingAction, prefs && prefs->GetUseANDSearching());
        a.Visible(caUsePhoneticsAction, li && IsPhoneticSearchAvailable());
        a.Checked(caUsePhoneticsAction, prefs && prefs->GetPhoneticSearch());
        a.Visible(caCallControlRecordAction, li);
        for (const TConsoleAction name :
             {caSendSMSAction, caDirectorySendSMSAction, caSendSMS_CallHistory_Action, caSerialCallAction,
              caSerialCall_CallHistory_Action, caCallControlReEstablishIgnoreAction})
            a.Visible(name, li);
        a.Visible(caDisplaySerialCallsAction, li);
        a.Checked(caDisplaySerialCallsAction, prefs && prefs->GetViewSerialCalls());
        a.Visible(caContactsAddToSCAction, li);
        for (const TConsoleAction name : {caFontSizeMediumAction, caFontSizeLargeAction,
                                          caFontSizeExtraLargeAction, caFontSizeDefaultAction})
            a.Visible(name, true);
        a.Visible(caContactsViewAlternateNumbersAction, li && IsAlternateNumbersAvailable());
        a.Visible(caDirectoryViewAlternateNumbersAction, li && IsAlternateNumbersAvailable());
        a.Visible(caDirectoryLateralSearchAction, IsLateralSearchAvailable());

        // 4 to 6: speed dial, classic style and the font size.
        GP_Service<IDirectoryUI>().SetupSpeedDialVisibility();
        a.Checked(caViewClassicStyleAction, Pref(&TDBUserPreferences::ViewClassicStyle, true));
        a.Visible(caViewClassicStyleAction, li && Qelcfg && Qelcfg->AllowStyleChange);
        // Executed even when the action is hidden. The check mark is set first, so that the
        // handler runs with the stored preference already shown on the action.
        ui->ExecuteAction(caViewClassicStyleAction);
        if (QelStartupCfg) {
            // The handler may store another size: the operator's own choice is put back whatever happens.
            const auto remembered = QelStartupCfg->FontSize;
            // The separate catch keeps a failing handler from skipping the restore below and the
            // remaining steps.
            GP_CatchLogContinue("TLocalEnvironment.SetupActionVisibility",
                                [&] { ui->ExecuteAction(caFontSizeAction); });
            QelStartupCfg->FontSize = remembered;
        } else {
            // There is no stored size to put back here, so a failure goes to the outer catch and
            // ends the remaining steps.
            ui->ExecuteAction(caFontSizeAction);
        }

        // 7 to 11.
        directory.SetFilterButtonStates();
        // Showing all park devices needs the action enabled as well as the preference. With call
        // park available and the preference off, the next lines check the operator's own view
        // instead; with call park unavailable neither is checked.
        const bool all = a.IsEnabled(caCallParkViewAllAction) &&
                         Pref(&TDBUserPreferences::AfterParkShowAllParkDevices, true);
        a.Checked(caCallParkViewAllAction, all);
        if (!a.IsChecked(caCallParkViewAllAction))
            a.Checked(caCallParkViewMyAction, a.IsEnabled(caCallParkViewMyAction));
        calls.SetupCallParkType(prefs && prefs->GetOneKeyPersonalCallPark());
        if (!FCallParkAvailable) calls.RefreshToolButtonsForSelection();
        directory.CopyAvailableDisplayColumns();

        // 12 to 17.
        if (!ui->IsBeingCreated()) {
            GP_Service<ICallsUI>().SetQueuePanelState();
            GP_Service<IPresenceLink>().InitialisePresence();
        }
        GP_Service<IDirectoryUI>().SetupDirectoryPanes();
        // The submenus come after the steps that set their items, since each is shown only if it
        // has a visible item left.
        for (const TConsoleAction name :
             {caSubMenuQueuesAction, caSubMenuFilterSearchAction, caSubMenuFontSizeAction})
            a.Visible(name, a.HasVisibleItem(name));
        // Rights and login may have changed since ApplyRoleFeatures last ran this, so the
        // emergency, unavailable and queues toolbar states are worked out again.
        SetupEmergencyAndUnavailableActions();
        ui->UpdateToolBarSeparators(ccDirectoriesToolBar);
        // The two edit buttons are touched only while the status form is visible. The presence
        // button follows its right; the device button is enabled without a condition.
        if (GP_Service<IFormsUI>().FormVisible(cfStatusForm)) {
            a.Component(ccPresenceEditButton, PresenceRight);
            ui->SetComponentEnabled(ccDeviceEditButton, true);
        }
    });
}
