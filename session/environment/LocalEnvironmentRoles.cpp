// The role's side of the session environment and the action states it drives.
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "session/base/SessionLog.h"
#include "session/base/ui/ConsoleUI.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

namespace {

const QString kDirectory = QStringLiteral("ROLE.Feature.Directory");
const QString kContactSidebar = QStringLiteral("ROLE.Feature.ContactSidebar");
const QString kToolbars = QStringLiteral("ROLE.Feature.ToolBars");
const QString kSpeedDial = QStringLiteral("ROLE.Feature.SpeedDial");
const QString kCallHistory = QStringLiteral("ROLE.Feature.CallHistory");
const QString kCallPark = QStringLiteral("ROLE.Feature.CallPark");
const QString kQueueList = QStringLiteral("ROLE.Feature.QueueList");

// Writes action states through the port; every call is skipped without a main window.
class TActions {
public:
    explicit TActions(IConsoleUI* ui) : FUI(ui) {}
    void Visible(const char* name, bool value) const {
        if (FUI) FUI->SetActionVisible(QLatin1String(name), value);
    }
    void Enabled(const char* name, bool value) const {
        if (FUI) FUI->SetActionEnabled(QLatin1String(name), value);
    }
    void Checked(const char* name, bool value) const {
        if (FUI) FUI->SetActionChecked(QLatin1String(name), value);
    }
    bool IsVisible(const char* name) const { return FUI && FUI->ActionVisible(QLatin1String(name)); }
    bool IsEnabled(const char* name) const { return FUI && FUI->ActionEnabled(QLatin1String(name)); }
    bool IsChecked(const char* name) const { return FUI && FUI->ActionChecked(QLatin1String(name)); }
    bool HasVisibleItem(const char* name) const {
        return FUI && FUI->MenuHasVisibleItem(QLatin1String(name));
    }
    void Component(const char* name, bool visible) const {
        if (FUI) FUI->SetComponentVisible(QLatin1String(name), visible);
    }

private:
    IConsoleUI* FUI;
};

template <class T> bool Pref(T TDBUserPreferences::*field, T otherwise) {
    return G_DBUserPreferences ? static_cast<bool>((*G_DBUserPreferences).*field) : otherwise;
}

} // namespace

void TLocalEnvironment::AssignRole(const QString& text) {
    GP_CatchLogContinue("TLocalEnvironment.AssignRole", [&] {
        Role.reset();
        auto role = std::make_unique<TRoleType>();
        role->LoadDataValue(text.isEmpty() ? DefaultRoleXML() : text);
        Role = std::move(role);
        GP_SessionTrace({QStringLiteral("TLocalEnvironment.AssignRole"),
                         QStringLiteral("VIOC: ") + GP_GetStringValue(Role->VIOC)});
        FSpeedDialAvailable = GetRoleAvailability(kSpeedDial);
        FCallParkAvailable = GetRoleAvailability(kCallPark);
        FCallHistoryAvailable = GetRoleAvailability(kCallHistory);
        CallControlToolbarAvailable = GetRoleAvailability(kToolbars) && !IsVIOCRole();
        QueueListAvailable = GetRoleAvailability(kQueueList) && !IsVIOCRole();
        QueuesToolbarAvailable = GetRoleAvailability(kToolbars);
        DirectoryToolbarAvailable = GetRoleAvailability(kToolbars);
        DirectoryAvailable = GetRoleAvailability(kDirectory);
        FContactSidebarAvailable = DirectoryAvailable && GetRoleAvailability(kContactSidebar);
        UndockAvailable = Role->Undock->AllowedCount() > 0;
        if (IConsoleUI* ui = GP_ConsoleUI()) ui->SetDockSiteEnabled(true);
        ApplyRoleFeatures();
    });
}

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
    if (!Role || Role->Layout->Name.isEmpty()) return false;
    data = HexDecodeText(Role->Layout->Data);
    version = Role->Layout->Version;
    return true;
}

void TLocalEnvironment::ClearRole() {
    GP_CatchLogContinue("TLocalEnvironment.ClearRole", [&] {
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
        IConsoleUI* ui = GP_ConsoleUI();
        if (!ui) return;
        ui->FreeEmergencyShortcutActions();
        if (!ui->IsShuttingDown()) ApplyRoleFeatures();
    });
}

void TLocalEnvironment::ApplyRoleFeatures() {
    GP_CatchLogContinue("TLocalEnvironment.ApplyRoleFeatures", [&] {
        const TActions a(GP_ConsoleUI());
        const bool li = LoggedIn();
        const bool closableToolbars = GetRoleDisableAbility(kToolbars);
        a.Enabled("RefreshSearchAction", li);
        SetupEmergencyAndUnavailableActions();
        a.Visible("ViewDirectoriesAction", DirectoryAvailable && GetRoleDisableAbility(kDirectory));
        a.Visible("ViewContactDetailsPanelAction",
                  FContactSidebarAvailable && GetRoleDisableAbility(kContactSidebar));
        a.Visible("TopLevelLayoutAction", li);
        a.Enabled("TopLevelLayoutAction", li);
        a.Visible("SingleWindowLayoutAction", UndockAvailable);
        a.Visible("ViewDirectoryToolbarAction", DirectoryToolbarAvailable);
        a.Visible("ViewCallControlToolbarAction", CallControlToolbarAvailable);
        a.Visible("SubMenuToolbarsAction", CallControlToolbarAvailable && closableToolbars);

        a.Visible("ViewQueueStatsAction", QueueListAvailable);
        a.Visible("ViewAllQueuesAction", a.IsVisible("ViewQueueStatsAction"));
        a.Enabled("ViewAllQueuesAction", a.IsVisible("ViewQueueStatsAction"));
        a.Visible("ViewIndividualQueuesAction", a.IsVisible("ViewAllQueuesAction"));
        a.Enabled("ViewIndividualQueuesAction", a.IsVisible("ViewAllQueuesAction"));
        a.Visible("SubMenuQueuesAction", a.HasVisibleItem("SubMenuQueuesAction"));

        const bool speedDial = FSpeedDialAvailable && GetRoleDisableAbility(kSpeedDial);
        a.Visible("ViewSpeedDialAction", speedDial);
        a.Checked("ViewSpeedDialAction", IsSpeedDialShown());
        const bool history = FCallHistoryAvailable && GetRoleDisableAbility(kCallHistory);
        a.Visible("ViewCallHistoryAction", history);
        a.Enabled("ViewCallHistoryAction", history);
        a.Visible("ViewCallParkAction", FCallParkAvailable && GetRoleDisableAbility(kCallPark));

        a.Visible("TopLevelViewAction", li && a.HasVisibleItem("TopLevelViewAction"));
        a.Enabled("TopLevelOptionsAction", a.IsVisible("TopLevelOptionsAction"));

        a.Enabled("ViewCallControlToolbarAction",
                  closableToolbars && a.IsVisible("ViewCallControlToolbarAction"));
        a.Enabled("ViewDirectoryToolbarAction", closableToolbars && DirectoryToolbarAvailable);
        if (CallControlToolbarAvailable && !closableToolbars) {
            a.Checked("ViewCallControlToolbarAction", true);
            a.Checked("ViewDirectoryToolbarAction", true);
        }

        if (IConsoleUI* ui = GP_ConsoleUI())
            ui->SetComponentEnabled(QStringLiteral("ParkDevicesButtonsPanel"), true);
        for (const char* name : {"CallParkViewAllAction", "CallParkViewAvailableAction",
                                 "CallParkViewMyAction", "CallParkViewColleagueAction"})
            a.Enabled(name, FCallParkAvailable);
        SetupAutoGreetAction();
        if (Role) SetupDockPanelButtons();
    });
}

void TLocalEnvironment::SetupDockPanelButtons() {
    GP_CatchLogContinue("TLocalEnvironment.SetupDockPanelButtons", [&] {
        IConsoleUI* ui = GP_ConsoleUI();
        if (!ui || !LoggedIn()) return;
        for (const char* panel : {"CallsAreaBasePanel", "ActiveCallsToolbarPanel", "HoldQueueListPanel"})
            ui->SetDockPanelButtons(QLatin1String(panel), dpbNone);
        const std::pair<const char*, const QString*> closable[] = {{"PanelDirectories", &kDirectory},
                                                                   {"QueueListPanel", &kQueueList},
                                                                   {"ContactSidebarPanel", &kContactSidebar},
                                                                   {"ParkDevicesPanel", &kCallPark},
                                                                   {"SpeedDialPanel", &kSpeedDial}};
        for (const auto& [panel, feature] : closable) {
            TDockPanelButtons buttons = dpbNone;
            GP_CatchLogContinue("TLocalEnvironment.SetupDockPanelButtons",
                                [&] { buttons = GetRoleDisableAbility(*feature) ? dpbClose : dpbNone; });
            ui->SetDockPanelButtons(QLatin1String(panel), buttons);
        }
        const auto hasClose = [ui](const char* panel) {
            return ui->DockPanelButtons(QLatin1String(panel)) == dpbClose;
        };
        const TActions a(ui);
        a.Enabled("ViewDirectoriesAction", IsDirectDBConnected() && hasClose("PanelDirectories"));
        a.Enabled("ViewContactDetailsPanelAction",
                  a.IsChecked("ViewDirectoriesAction") && hasClose("ContactSidebarPanel"));
        a.Enabled("ViewCallParkAction", hasClose("ParkDevicesPanel"));
        a.Enabled("ViewSpeedDialAction", hasClose("SpeedDialPanel"));
    });
}

void TLocalEnvironment::SetupAutoGreetAction() {
    TActions(GP_ConsoleUI()).Visible("AutoGreetAction", IsAutoGreetAvailable());
}

void TLocalEnvironment::SetupEmergencyAndUnavailableActions() {
    GP_CatchLogContinue("TLocalEnvironment.SetupEmergencyAndUnavailableActions", [&] {
        IConsoleUI* ui = GP_ConsoleUI();
        if (!ui) return;
        const TActions a(ui);
        const bool li = LoggedIn();
        const bool emergency = li && EmergencyRight;
        a.Enabled("EmergencyAction", emergency);
        a.Visible("EmergencyAction", emergency && !IsVIOCRole());
        if (IsVIOCRole()) {
            ui->CreateEmergencyShortcutActions();
            ui->SetEmergencyShortcutActionsEnabled(emergency);
        } else {
            ui->SetActionShortCut(QStringLiteral("EmergencyAction"), QStringLiteral("Ctrl+E"));
        }
        for (const char* name : {"OperatorUnavailableAction", "QueueUnavailableAction"}) {
            a.Visible(name, UnavailableRight);
            a.Enabled(name, li);
        }
        ui->UpdateToolBarSeparators(QStringLiteral("QueuesToolBar"));
        const bool available = IsQueuesToolbarAvailable();
        a.Visible("ViewQueuesToolbarAction", available);
        const bool enabled = available && GetRoleDisableAbility(kToolbars);
        a.Enabled("ViewQueuesToolbarAction", enabled);
        if (available && !enabled) a.Checked("ViewQueuesToolbarAction", true);
        a.Component("QueuesToolBar", available && a.IsChecked("ViewQueuesToolbarAction"));
    });
}

void TLocalEnvironment::SetupActionVisibility() {
    GP_CatchLogContinue("TLocalEnvironment.SetupActionVisibility", [&] {
        IConsoleUI* ui = GP_ConsoleUI();
        if (!ui) return;
        const TActions a(ui);
        const bool li = LoggedIn();
        const TCallHandlingHooks& hooks = GP_CallHandlingHooks();
        auto* prefs = G_DBUserPreferences.get();

        // 1. Single or multi-window.
        const bool single =
            (prefs && prefs->LayoutList && prefs->LayoutList->SingleWindowMode) || !UndockAvailable;
        a.Checked("SingleWindowLayoutAction", single);
        ui->SetMultiWindowMode(!a.IsChecked("SingleWindowLayoutAction"));

        // 2. Personal directory groups.
        a.Visible("NewPersonalDirGroupAction", NewPDGAllowed);
        a.Component("DeletePDGMenuItem", DeletePDGAllowed);
        const bool publisher = GP_Service<IEnvironmentConnection>().IsConnectedToPublisher();
        a.Component("NewPDGTabSheet", a.IsVisible("NewPersonalDirGroupAction") && publisher);
        SetupAutoGreetAction();
        if (hooks.SetupNewPDGAction) hooks.SetupNewPDGAction();
        const int32_t frames =
            GP_EnvironmentServices().DirectoryFrameCount ? GP_EnvironmentServices().DirectoryFrameCount() : 0;
        a.Visible("PersonalDirGroupDetailsAction", a.IsVisible("NewPersonalDirGroupAction") || frames > 1);
        if (a.IsVisible("PersonalDirGroupDetailsAction") || a.IsVisible("NewPersonalDirGroupAction") ||
            DeletePDGAllowed) {
            a.Component("PersonalDirectoryGroup1", true);
            const int32_t others = GP_EnvironmentServices().OtherOperatorCount
                                       ? GP_EnvironmentServices().OtherOperatorCount()
                                       : -1;
            if (others < 0 || others == 1 || frames == 1 || !NewPDGAllowed)
                a.Component("PDGSharingMenuItem", false);
        } else {
            a.Component("PersonalDirectoryGroup1", false);
        }

        // 3. The actions that follow the login state and the preferences.
        a.Visible("ViewDisplaySalutationAction", li);
        a.Checked("ViewDisplaySalutationAction", Pref(&TDBUserPreferences::ViewSalutation, true));
        for (const char* name :
             {"CallControlPageAction", "ViewPageResponseAction", "RetractLastPageMsgAction",
              "CallControlHoldWithNotesAction", "HoldDetailsAction", "CallControlCamponAction"})
            a.Visible(name, li);
        a.Visible("DisplayCamponCallsAction", li);
        a.Checked("DisplayCamponCallsAction", Pref(&TDBUserPreferences::ViewCampedOnCalls, false));
        a.Visible("PersonalCallParkAction", li && IsPersonalCallParkAvailable() && prefs &&
                                                prefs->GetViewParkDevices() && FCallParkAvailable);
        a.Visible("ConnectionPrimaryServerAction", false);
        a.Visible("ConnectionAlternateServerAction", false);
        a.Visible("StatusMessagesAction", li && StatusMessagesRight);
        a.Visible("StatusCallsAction", li && DisplayCallStatusRight);
        a.Visible("INTToggleContactsAction", li && DownloadType() != cdtNative);
        a.Checked("ViewAllQueuesAction", Pref(&TDBUserPreferences::ViewAllQueues, true));
        a.Checked("ViewIndividualQueuesAction", Pref(&TDBUserPreferences::ViewIndividualQueues, true));
        a.Checked("ViewQueueStatsAction", prefs && prefs->GetViewQueuesStats());
        a.Visible("INTToggleCallFilterAction", IsCallFilterToggleAvailable());
        a.Visible("StatusDeviceAction", li);
        a.Visible("UseANDSearchingAction", li && IsANDSearchAvailable());
        a.Enabled("UseANDSearchingAction", Pref(&TDBUserPreferences::EnterStartsSearch, false) ||
                                               Pref(&TDBUserPreferences::DelaySearch, false));
        a.Checked("UseANDSearchingAction", prefs && prefs->GetUseANDSearching());
        a.Visible("UsePhoneticsAction", li && IsPhoneticSearchAvailable());
        a.Checked("UsePhoneticsAction", prefs && prefs->GetPhoneticSearch());
        a.Visible("CallControlRecordAction", li);
        for (const char* name :
             {"SendSMSAction", "DirectorySendSMSAction", "SendSMS_CallHistory_Action", "SerialCallAction",
              "SerialCall_CallHistory_Action", "CallControlReEstablishIgnoreAction"})
            a.Visible(name, li);
        a.Visible("DisplaySerialCallsAction", li);
        a.Checked("DisplaySerialCallsAction", prefs && prefs->GetViewSerialCalls());
        a.Visible("ContactsAddToSCAction", li);
        for (const char* name : {"FontSizeMediumAction", "FontSizeLargeAction", "FontSizeExtraLargeAction",
                                 "FontSizeDefaultAction"})
            a.Visible(name, true);
        a.Visible("ContactsViewAlternateNumbersAction", li && IsAlternateNumbersAvailable());
        a.Visible("DirectoryViewAlternateNumbersAction", li && IsAlternateNumbersAvailable());
        a.Visible("DirectoryLateralSearchAction", IsLateralSearchAvailable());

        // 4 to 6: speed dial, classic style and the font size.
        ui->SetupSpeedDialVisibility();
        a.Checked("ViewClassicStyleAction", Pref(&TDBUserPreferences::ViewClassicStyle, true));
        a.Visible("ViewClassicStyleAction", li && Qelcfg && Qelcfg->AllowStyleChange);
        ui->ExecuteAction(QStringLiteral("ViewClassicStyleAction"));
        if (QelStartupCfg) {
            // The handler may store another size: the operator's own choice is put back whatever happens.
            const auto remembered = QelStartupCfg->FontSize;
            GP_CatchLogContinue("TLocalEnvironment.SetupActionVisibility",
                                [&] { ui->ExecuteAction(QStringLiteral("FontSizeAction")); });
            QelStartupCfg->FontSize = remembered;
        } else {
            ui->ExecuteAction(QStringLiteral("FontSizeAction"));
        }

        // 7 to 11.
        if (hooks.SetFilterButtonStates) hooks.SetFilterButtonStates();
        const bool all = a.IsEnabled("CallParkViewAllAction") &&
                         Pref(&TDBUserPreferences::AfterParkShowAllParkDevices, true);
        a.Checked("CallParkViewAllAction", all);
        if (!a.IsChecked("CallParkViewAllAction"))
            a.Checked("CallParkViewMyAction", a.IsEnabled("CallParkViewMyAction"));
        if (hooks.SetupCallParkType) hooks.SetupCallParkType(prefs && prefs->GetOneKeyPersonalCallPark());
        if (!FCallParkAvailable && hooks.RefreshToolButtonsForSelection)
            hooks.RefreshToolButtonsForSelection();
        if (hooks.CopyAvailableDisplayColumns) hooks.CopyAvailableDisplayColumns();

        // 12 to 17.
        if (!ui->IsBeingCreated()) {
            ui->SetQueuePanelState();
            if (hooks.InitialisePresence) hooks.InitialisePresence();
        }
        ui->SetupDirectoryPanes();
        for (const char* name : {"SubMenuQueuesAction", "SubMenuFilterSearchAction", "SubMenuFontSizeAction"})
            a.Visible(name, a.HasVisibleItem(name));
        SetupEmergencyAndUnavailableActions();
        ui->UpdateToolBarSeparators(QStringLiteral("DirectoriesToolBar"));
        if (ui->FormVisible(QStringLiteral("StatusForm"))) {
            a.Component("PresenceEditButton", PresenceRight);
            ui->SetComponentEnabled(QStringLiteral("DeviceEditButton"), true);
        }
    });
}
