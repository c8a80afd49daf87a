#pragma once
// The names of the main window's parts that the session reaches through the UI port: actions, components,
// dock panels, forms and lists. Each list is written once below; the enumerations and their name tables
// are both made from it, so the window's objects (named by these texts) and every caller agree on them.

#include <QString>

#include <cstdint>
#include <optional>

// clang-format off
#define CONSOLE_ACTIONS(X) \
    X(AutoGreetAction) \
    X(CallControlAnswerAction) \
    X(CallControlCamponAction) \
    X(CallControlClearAction) \
    X(CallControlConferenceAction) \
    X(CallControlHoldAction) \
    X(CallControlHoldWithNotesAction) \
    X(CallControlPageAction) \
    X(CallControlParkAction) \
    X(CallControlParkWithNotesAction) \
    X(CallControlReEstablishAction) \
    X(CallControlReEstablishIgnoreAction) \
    X(CallControlRecordAction) \
    X(CallControlRetrieveAction) \
    X(CallControlStartConferenceAction) \
    X(CallControlToggleAction) \
    X(CallControlTransferAction) \
    X(CallControlTransferToVoicemailAction) \
    X(CallParkViewAllAction) \
    X(CallParkViewAvailableAction) \
    X(CallParkViewColleagueAction) \
    X(CallParkViewMyAction) \
    X(ChangePassphraseAction) \
    X(ConnectionAlternateServerAction) \
    X(ConnectionPrimaryServerAction) \
    X(ContactsAddToSCAction) \
    X(ContactsNotesAction) \
    X(ContactsPropertiesAction) \
    X(ContactsViewAlternateNumbersAction) \
    X(DirectoryLateralSearchAction) \
    X(DirectorySendSMSAction) \
    X(DirectoryViewAlternateNumbersAction) \
    X(DisplayCamponCallsAction) \
    X(DisplaySerialCallsAction) \
    X(EmergencyAction) \
    X(FileLoginAction) \
    X(FileLoginHistory) \
    X(FileLogoutAction) \
    X(FontSizeAction) \
    X(FontSizeDefaultAction) \
    X(FontSizeExtraLargeAction) \
    X(FontSizeLargeAction) \
    X(FontSizeMediumAction) \
    X(HoldDetailsAction) \
    X(INTToggleCallFilterAction) \
    X(INTToggleContactsAction) \
    X(NewPersonalDirGroupAction) \
    X(OperatorUnavailableAction) \
    X(PersonalCallParkAction) \
    X(PersonalDirGroupDetailsAction) \
    X(QueueUnavailableAction) \
    X(RefreshSearchAction) \
    X(RetractLastPageMsgAction) \
    X(SendSMSAction) \
    X(SendSMS_CallHistory_Action) \
    X(SerialCallAction) \
    X(SerialCall_CallHistory_Action) \
    X(SingleWindowLayoutAction) \
    X(StatusCallsAction) \
    X(StatusDeviceAction) \
    X(StatusMessagesAction) \
    X(SubMenuFilterSearchAction) \
    X(SubMenuFontSizeAction) \
    X(SubMenuQueuesAction) \
    X(SubMenuToolbarsAction) \
    X(TopLevelLayoutAction) \
    X(TopLevelOptionsAction) \
    X(TopLevelViewAction) \
    X(UseANDSearchingAction) \
    X(UsePhoneticsAction) \
    X(ViewAllQueuesAction) \
    X(ViewCallControlToolbarAction) \
    X(ViewCallHistoryAction) \
    X(ViewCallParkAction) \
    X(ViewClassicStyleAction) \
    X(ViewContactDetailsPanelAction) \
    X(ViewDirectoriesAction) \
    X(ViewDirectoryToolbarAction) \
    X(ViewDisplaySalutationAction) \
    X(ViewIndividualQueuesAction) \
    X(ViewPageResponseAction) \
    X(ViewQueueStatsAction) \
    X(ViewQueuesToolbarAction) \
    X(ViewSpeedDialAction)

// Menu items, tabs, images, toolbars, panels, buttons and header controls.
#define CONSOLE_COMPONENTS(X) \
    X(LinesTabSet) \
    X(OutOfServiceImage) \
    X(PhoneOnImage) \
    X(ProgressBar) \
    X(ParkDevicesButtonsPanel) \
    X(QueuesToolBar) \
    X(DirectoriesToolBar) \
    X(DeviceEditButton) \
    X(PresenceEditButton) \
    X(DeletePDGMenuItem) \
    X(PDGSharingMenuItem) \
    X(NewPDGTabSheet) \
    X(PersonalDirectoryGroup1) \
    X(CallProgressCaptionPanel) \
    X(SpeedDialCaptionPanel) \
    X(ActiveCallsHeaderControl) \
    X(CallListHeaderControl) \
    X(QueueListHeaderControl)

#define CONSOLE_DOCK_PANELS(X) \
    X(CallsAreaBasePanel) \
    X(ActiveCallsToolbarPanel) \
    X(HoldQueueListPanel) \
    X(PanelDirectories) \
    X(QueueListPanel) \
    X(ContactSidebarPanel) \
    X(ParkDevicesPanel) \
    X(SpeedDialPanel)

// ConsoleForm is the main window itself.
#define CONSOLE_FORMS(X) \
    X(StatusForm) \
    X(LoginForm) \
    X(MACAddressDetailsForm) \
    X(PhoneSettingsChangedForm) \
    X(OutOfServiceMsgBox) \
    X(ConsoleForm)

#define CONSOLE_LISTS(X) \
    X(CurrentCallList) \
    X(LinesTabSet)
// clang-format on

#define CONSOLE_NAME_COUNT(name) +1

#define CONSOLE_ACTION_ENUMERATOR(name) ca##name,
enum TConsoleAction : uint8_t { CONSOLE_ACTIONS(CONSOLE_ACTION_ENUMERATOR) };
#undef CONSOLE_ACTION_ENUMERATOR
constexpr int32_t ConsoleActionCount = 0 CONSOLE_ACTIONS(CONSOLE_NAME_COUNT);

#define CONSOLE_COMPONENT_ENUMERATOR(name) cc##name,
enum TConsoleComponent : uint8_t { CONSOLE_COMPONENTS(CONSOLE_COMPONENT_ENUMERATOR) };
#undef CONSOLE_COMPONENT_ENUMERATOR
constexpr int32_t ConsoleComponentCount = 0 CONSOLE_COMPONENTS(CONSOLE_NAME_COUNT);

#define CONSOLE_DOCK_PANEL_ENUMERATOR(name) dp##name,
enum TDockPanel : uint8_t { CONSOLE_DOCK_PANELS(CONSOLE_DOCK_PANEL_ENUMERATOR) };
#undef CONSOLE_DOCK_PANEL_ENUMERATOR
constexpr int32_t DockPanelCount = 0 CONSOLE_DOCK_PANELS(CONSOLE_NAME_COUNT);

#define CONSOLE_FORM_ENUMERATOR(name) cf##name,
enum TConsoleForm : uint8_t { CONSOLE_FORMS(CONSOLE_FORM_ENUMERATOR) };
#undef CONSOLE_FORM_ENUMERATOR
constexpr int32_t ConsoleFormCount = 0 CONSOLE_FORMS(CONSOLE_NAME_COUNT);

#define CONSOLE_LIST_ENUMERATOR(name) cl##name,
enum TConsoleList : uint8_t { CONSOLE_LISTS(CONSOLE_LIST_ENUMERATOR) };
#undef CONSOLE_LIST_ENUMERATOR
constexpr int32_t ConsoleListCount = 0 CONSOLE_LISTS(CONSOLE_NAME_COUNT);

#undef CONSOLE_NAME_COUNT

// The status bar's panels.
enum TStatusPanel : int32_t {
    spLogin = 0,    // the login state
    spAgent = 1,    // the agent state
    spDownload = 2, // the download's texts
    spExtra = 3,    // an extra text, and the progress bar's place
};

// The name of a value (the window's object name); empty for a value outside the list.
QString ConsoleActionName(TConsoleAction action);
QString ConsoleComponentName(TConsoleComponent component);
QString DockPanelName(TDockPanel panel);
QString ConsoleFormName(TConsoleForm form);
QString ConsoleListName(TConsoleList list);

// The value of a name, exactly as listed; none for any other text.
std::optional<TConsoleAction> ConsoleActionOf(const QString& name);
std::optional<TConsoleComponent> ConsoleComponentOf(const QString& name);
std::optional<TDockPanel> DockPanelOf(const QString& name);
std::optional<TConsoleForm> ConsoleFormOf(const QString& name);
std::optional<TConsoleList> ConsoleListOf(const QString& name);
