#pragma once
// The console's main window. It composes what the operator sees - the menu built from the action
// registry, the call, queue, directory, park, speed dial and history panels (dock panels arranged by the
// operator's layout, DockLayout.h) and the status bar - and it is the console UI port the session and the
// call handling talk to. What happens in a session is decided by the console core; the
// window shows it and routes the messages posted to it (WindowMessages.h) to the handlers of its host.
//
// The window's parts live in their own files: the actions (ConsoleActions), the status bar
// (ConsoleStatusBar), the port (ConsoleWindowPort.cpp), the message routing (WindowMessages) and the
// message boxes (MessageBoxes).

#include "call_handling/WindowMessages.h"
#include "call_lists/CallListModels.h"
#include "console_window/ConsoleActions.h"
#include "console_window/ConsoleStatusBar.h"
#include "session/connection/ConnectionServices.h"
#include "session/processing/ProcessingServices.h"
#include "session/ui/ConsoleUI.h"
#include "settings/QelTypes.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QDockWidget;
class QMenu;
class TCallPanels;
class TWindowToasts;
class TMainWindowFont;
class TDirectoryArea;
class TWindowClassicStyle;
class TShownForms;
class TSpeedDialPanel;
class TCallHistoryPanel;
class TWindowPresenceWarning;
class TContactFrame;

// The secondary forms the session fills by name (the duplicate-device dialog, the login window); the
// window's owner makes and keeps them, since they act on the session it runs.
class IWindowForms {
public:
    virtual ~IWindowForms() = default;
    // The form, made first when create is set and it can be made now; nullptr otherwise.
    virtual IConsoleForm* Form(TConsoleForm form, bool create) = 0;
};

class TConsoleWindow : public QMainWindow,
                       public IConsoleUI,
                       private IConnectionWindow,
                       private IStatusBarContext {
public:
    // handlers act on the messages posted to the window and forms gives its secondary forms (none when
    // null); both outlive it.
    explicit TConsoleWindow(IWindowMessageHandlers& handlers, IWindowForms* forms = nullptr,
                            QWidget* parent = nullptr);
    ~TConsoleWindow() override;

    TConsoleActionRegistry& Actions() { return *FActions; }
    TConsoleStatusBar& Status() { return *FStatusBar; }
    // The toasts and the status bar's drawing (ConsoleWindowToasts.h).
    TWindowToasts& Toasts() { return *FToasts; }
    // The call lists and their actions (CallPanels.h).
    TCallPanels& CallPanels() { return *FCallPanels; }
    // The directory tabs (DirectoryArea.h).
    TDirectoryArea& DirectoryArea() { return *FDirectoryArea; }
    // The action that stands in the menus as the named menu item: the sharing entry of the personal
    // directory group menus is PDGSharingAction itself, showing or hiding the item shows or hides the
    // action; their Delete entry is an action of its own, which runs DeletePersonalDirGroupAction and is
    // shown or hidden apart from it. nullptr for any other name.
    QAction* MenuItemAction(const QString& menuItem) const;
    TSpeedDialPanel& SpeedDials() { return *FSpeedDials; }
    TCallHistoryPanel& CallHistory() { return *FCallHistory; }
    // The contact side bar (ContactSideBar.h). Its panel is hidden while nobody is logged in, so it is made
    // when first needed: as its panel first shows, when asked for here, or when its part is asked for by
    // name (Part). ContactSideBarIfMade: nullptr until then.
    TContactFrame& ContactSideBar();
    TContactFrame* ContactSideBarIfMade() const;
    // Runs step on the side bar: at once when it is made, else as it is made (steps in the order given).
    void WithContactSideBar(std::function<void(TContactFrame&)> step);
    // Where the call lists' models and delegates find their calls.
    const ICallListSource& CallListSource() const { return FCallSource; }
    // A named part of the window (a dock panel, a list, a tool bar), or nullptr.
    QWidget* Part(const QString& name) const;
    // The presence warning of the window's calls (WindowPresenceWarning.h), which tells the window when
    // it is made; nullptr before. Every call that ends asks for it, so it is kept, not searched for.
    TWindowPresenceWarning* PresenceWarning() const;
    void SetPresenceWarning(TWindowPresenceWarning* warning);
    // Whether the images of the operator's font size could be read when the window was made; without
    // them the console cannot draw its lists and stops.
    bool ImagesLoaded() const { return FImagesLoaded; }
    // The step of the checked font-size action applied to the whole window: images, fonts, list rows and
    // the panels' minimum sizes. fromAction: the operator chose it (only then is the preference written).
    void FontSizeActionExecute(bool fromAction);
    // The next font-size step re-applies the fonts and row heights even when the size stays (the lists'
    // rows changed what they show).
    void ForceFontRefresh() { FForceFontRefresh = true; }
    // Marks the window as closing: the session's state procedures skip their work from now on.
    void SetShuttingDown(bool value) { FShuttingDown = value; }
    // The cover over the panels while nobody is logged in is up.
    bool LoggedOutPanelShown() const;
    // The window's views of the processed download (the panels shown once the preferences are in), for
    // the session that runs the download to hand its calls to.
    IDownloadView& DownloadView() { return *FDownloadView; }
    // Reset Current Layout: the window takes the work area, and a logged-in operator's panels show again.
    void ResetLayoutActionExecute();
    // The dock site (DockLayout.h) and the window-mode switch of the Layout menu (ConsoleWindowDocking.cpp).
    class TDockLayout& Docks() {
        return *FDocks;
    }
    void SingleWindowLayoutActionExecute(bool fromAction);
    // The parked devices list in one column, or in sorted columns of the font size's width.
    void SetupParkedDevicesListLayout();
    // The window's placement into the active layout, in the normal layout state while logged in.
    void SaveWindowPlacement();
    // Floating panels hidden while a phone message is pending (Force: whatever is pending), and shown
    // again when it closes.
    void BlockFloatingPanels(bool force);
    void RestoreBlockedFloatingPanels();
    // 0 logged out, 1 switching layout, 2 normal, 3 resetting or logging out.
    // Any thread: 0 logged out, 1 laying out, 2 settled, 3 rebuilding.
    int32_t LayoutState() const { return FLayoutState.load(); }

    // The parts' forms by name and by number, beside the overrides below.
    using IActionsUI::ActionChecked;
    using IActionsUI::ActionEnabled;
    using IActionsUI::ActionVisible;
    using IActionsUI::ComponentVisible;
    using IActionsUI::DockPanelButtons;
    using IActionsUI::ExecuteAction;
    using IActionsUI::MenuHasVisibleItem;
    using IActionsUI::SetActionChecked;
    using IActionsUI::SetActionEnabled;
    using IActionsUI::SetActionShortCut;
    using IActionsUI::SetActionVisible;
    using IActionsUI::SetComponentEnabled;
    using IActionsUI::SetComponentVisible;
    using IActionsUI::SetDockPanelButtons;
    using IActionsUI::UpdateToolBarSeparators;
    using ICallsUI::RefreshList;
    using IFormsUI::AutoMsgBox;
    using IFormsUI::CloseForm;
    using IFormsUI::Form;
    using IFormsUI::FormVisible;
    using IFormsUI::PostToMainWindow;
    using IStatusUI::SetStatusPanelBevel;
    using IStatusUI::SetStatusPanelText;
    using IStatusUI::StatusPanelText;

    // Calls and queues.
    void ExecRevertedPlayTimer() override;
    void ExecDialTimer() override;
    void ExecRingTimer() override;
    void ExecBeepTimer() override;
    void ClearDialingBox() override;
    void ToggleRecordCallImage() override;
    void ResetRecordCallImage() override;
    bool ProcessingDialKey() const override;
    bool WaitForBlindXFer() const override { return FWaitForBlindXFer; }
    void SetWaitForBlindXFer(bool value) override { FWaitForBlindXFer = value; }
    void ProcessDialKey(TCustomContactRepository* contact, TPhoneDisplayObject* number, int32_t key,
                        TDialKeyMode mode, const QString& destination) override;
    // The contact's resource group reference; without a contact, that of the number's contact.
    QString RoutingGroupOf(TCustomContactRepository* contact, TPhoneDisplayObject* number) override;
    // The operator's listed calls, as the current calls list shows them.
    int32_t ActiveCallCount() const;
    int32_t QueuedCallCount() const override;
    void SelectCallProgressCall(int32_t callID) override;
    bool RetrieveActionEnabled() const override;
    void ExecuteRetrieveAction() override;
    bool ResetAnswerRequested(int32_t callID) override;
    // The lines tab set repaints (LinesTabSet.cpp).
    void RefreshList(TConsoleList list) override;
    void SetTabs(const QStringList& captions, int32_t activeIndex) override;
    void SetQueuePanelState() override;

    // Status.
    void SetStatusPanelText(TStatusPanel panel, const QString& text) override;
    QString StatusPanelText(TStatusPanel panel) const override;
    void SetStatusPanelBevel(TStatusPanel panel, bool raised) override;
    void RepaintStatusBar() override;
    void SetProgressBar(int32_t min, int32_t max, int32_t position, int32_t step) override;
    void SetProgressBarVisible(bool visible) override;
    void StepProgressBar() override;
    void ShowToastMessage(TToastType type, const QString& text) override;
    TToastType ServerToastType() const override;
    void SetupApplicationCaption() override;
    void UpdateUnavailableBkGndColour() override;

    // Actions, components and dock panels.
    void SetActionVisible(TConsoleAction action, bool value) override;
    void SetActionEnabled(TConsoleAction action, bool value) override;
    void SetActionChecked(TConsoleAction action, bool value) override;
    bool ActionVisible(TConsoleAction action) const override;
    bool ActionEnabled(TConsoleAction action) const override;
    bool ActionChecked(TConsoleAction action) const override;
    void ExecuteAction(TConsoleAction action) override;
    bool MenuHasVisibleItem(TConsoleAction menuAction) const override;
    void SetActionShortCut(TConsoleAction action, const QString& shortCut) override;
    void SetFunctionKeyCaption(const TFKeyControl& control, const QString& text) override;
    void SetComponentVisible(TConsoleComponent component, bool value) override;
    void SetComponentEnabled(TConsoleComponent component, bool value) override;
    bool ComponentVisible(TConsoleComponent component) const override;
    void UpdateToolBarSeparators(TConsoleComponent toolBar) override;
    void SetDockPanelButtons(TDockPanel panel, TDockPanelButtons buttons) override;
    TDockPanelButtons DockPanelButtons(TDockPanel panel) const override;
    void SetDockSiteEnabled(bool value) override;
    // The emergency short cuts (WindowEmergency.cpp).
    void CreateEmergencyShortcutActions() override;
    void FreeEmergencyShortcutActions() override;
    void SetEmergencyShortcutActionsEnabled(bool value) override;
    void ShowAllPanels(bool value) override;
    void SetMultiWindowMode(bool value) override;
    bool IsBeingCreated() const override { return FBeingCreated; }
    // Brings the window up for a call (WindowCallForms.cpp): 0 a queued call (only while the operator has
    // no call of his own), 1 a call of the operator's, 2 calls wait, 3 a priority call; modes 0 to 2 only
    // while the operator is available, other modes never. A minimised window is restored, then raised and
    // activated.
    void MaximizeApp(int32_t mode) override;
    // The start-up placement: centred on the work area of the screen it is on, at half its width and
    // half its height (WindowCallForms.cpp).
    void SetupFormPosition();

    // Directory: the directory lists come with their models.
    void SetupDirectoryPanes() override;
    void SetupSpeedDialVisibility() override;
    void ShowDirectoryRows(const QString& listName, int32_t rowCount) override;
    void RepaintDirectoryRows(const QString& listName, const TDirectoryRowKey& row, int32_t columnType,
                              int32_t oldRow, int32_t newRow) override;
    void FocusDirectoryResult(const QString& listName) override;
    // The window's steps when the active directory tab changed (auto-mute on directory change).
    void DirectoryTabChange();
    // The tabs were set up again: the Directories panel, the dock panels' buttons and the View items of the
    // directories and the contact details follow the database and the role.
    void DirectoryPanesSetUp();
    // Shows the Directories panel when show is set and the role and the layout let it show, else hides it;
    // the contact details follow, and the View items of both.
    void SetupDirectoryPanel(bool show);
    // The directory list or a search edit took the focus: auto-mute as the operator's preferences say.
    void DirectoryFocusAutoMute(bool searchEdit);

    // Forms.
    void PostToMainWindow(TMainWindowMessage msg, uintptr_t wParam, intptr_t lParam) override;
    bool IsShuttingDown() const override { return FShuttingDown; }
    void AutoMsgBox(const QString& text, uint16_t option, TMsgBoxKind kind, const QString& text2) override;
    // Who shows the notices about the operator's phone (out of service, settings changed): true when shown.
    using TPhoneNotices =
        std::function<bool(const QString& text, uint16_t option, TMsgBoxKind kind, const QString& text2)>;
    void SetPhoneNotices(TPhoneNotices notices) { FPhoneNotices = std::move(notices); }
    // Who shows the administrator's message after the login (the session, with its dialogs' host).
    void SetAdministratorMessage(std::function<void()> show) { FAdministratorMessage = std::move(show); }
    void ShowAdministratorMessage() {
        if (FAdministratorMessage) FAdministratorMessage();
    }
    int32_t MessageDialog(const QString& text, TMsgDlgType type, uint16_t buttons) override;
    bool FormVisible(TConsoleForm form) const override;
    QStringList VisibleForms() const override;
    void CloseForm(const QString& formName) override;
    IConsoleForm* Form(TConsoleForm form, bool create) override {
        return FForms ? FForms->Form(form, create) : nullptr;
    }

    // Presence.
    void RepaintBLFCells(const TBLFRepaint& cells) override;
    // The lamps and presence of the directory rows in view (WindowLamps.h).
    class TWindowLamps& Lamps() {
        return *FLamps;
    }

protected:
    bool event(QEvent* event) override;
    // The focus entering or leaving a section of the window recolours its captions.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // IConnectionWindow: the busy cursor around the connections' long steps, the server actions and the
    // dialogs of a connection that went.
    void MouseOn() override;
    void MouseOff() override;
    void SetupCorrectServerActions() override;
    // The open Preferences dialog's Server Details page, after a connection event.
    void RefreshSettingsServerPage() override;
    void CloseExtensionOutOfServiceDialog() override { CloseForm(cfOutOfServiceMsgBox); }
    void ClearLastParkEdits() override;
    // The text of the visible message box of that name; empty for any other form.
    QString FormMessageText(const QString& formName) override;
    QString MainFormName() override { return objectName(); }
    // None of the message-box procedure's kinds keeps a form that the forms' closing must leave open: its
    // boxes are message dialogs, which that closing reads and closes like any other (the out-of-service
    // box too), and the phone settings notice is gone once answered. There is none to name.
    QString MessageBoxFormName() override { return {}; }
    // The emergency, out-of-service, contact, SMS, status, paging, presence, personal group and cross-tab
    // windows close, also those that an open exit question would keep from the forms' closing.
    void CloseConnectionDialogs() override;
    // The call-control and directory actions as they are with nothing selected.
    void RefreshMenusForNoSelection() override;

    // IStatusBarContext
    bool AccessibilityRole() const override;
    bool ApplicationActive() const override;
    QString AgentLoginName() const override;

    void CreateGraphics();
    void DestroyGraphics();
    void BindFontSizeActions();
    void ApplyFontSize(TFontSizeStyle step, bool fromAction);
    // After an operator's change of the font size: the queued calls' and queues' widths, the toasts.
    void FitDocksToFont(const QFont& oldFont, const QFont& newFont);
    void PlaceToastsOnStatusBar();
    void SetupSizeConstraints(TFontSizeStyle step);
    void ApplyFontToWindows(const QFont& font);
    // The lists as the operator's view preferences and settings have them, once logged in.
    void ApplyViewPreferences();
    void BuildMenus();
    void BuildPanels();
    // The logged-out cover, the window's download view and the reset of the layout (ConsoleWindowPanels).
    void BuildLoggedOutPanel();
    // The panels made by BuildPanels put into docks, the call-control tool bar into the window's tool bars.
    void BuildDocks();
    void DestroyDocks();
    // The layout activated at login: the last one the operator used, else the single-window one.
    bool ActivateLoginLayout();
    void UpdateViewPanelActions();
    // After the panels were laid out anew: the View items, the panels' font, the panels' undock sizes, the
    // other directory tabs' search fields, the window's placement and the tab order.
    void AfterLayoutChange();
    // The contact details shown (only with the feature and the directories in view) or hidden; force:
    // also when they already are; activeContact: the details come to the front with the selected contact.
    void SetContactFrameVisible(bool show, bool force, bool activeContact);
    // Every floating panel docked back into the window.
    void DockBackAllPanels();
    // Any change of a docked panel: it floats at the size it has now and Tab follows the panels; true when
    // the change is the operator's to store (the normal layout state, with an operator logged in).
    bool DockFollowed(QDockWidget* dock);
    // A panel floated, docked, moved to another place (moved) or closed: a docked panel keeps its size to
    // float at; an operator's change reaches the layout, and a panel he moved is owed no size where it
    // stood before.
    void DockChanged(QDockWidget* dock, bool moved = false);
    // A docked panel resized (from old; invalid when it only moved): the same, but only a change the
    // operator made, not one the window's resize or the program's sizing made, reaches the layout.
    void DockResized(QDockWidget* dock, const QSize& old);
    // A docked panel keeps its current size as the size it floats at; in the normal layout state, with an
    // operator logged in, the active layout is marked modified.
    void RememberUndockSize(QDockWidget* dock);
    // RememberUndockSize for the queues, directories, calls in progress, call park, speed dials, contact
    // details and call history.
    void KeepUndockSizes();
    // The panels' visibility written into the active layout (a layout just made), the preferences saved soon.
    void SaveLayoutPanelStates();
    // The queues closed by the operator stay closed.
    void QueueListPanelHide();
    // The role's and the layout's rules for the call park and speed dial panels after login.
    void SetupParkAndSpeedDialPanels();
    // At login, a call already on the operator's line: its row selected, the list in focus.
    void FocusCurrentCallAtLogin();
    void SetupCallProgressList();
    // A new role at login: true when the server gives the operator another role than last time (stored).
    bool CheckLastRole();
    // The park actions are offered while the park devices are in view.
    void UpdateCallParkActions();
    // A column of the calls in progress resized: the widths are stored for the next login.
    void CallProgressColumnResized();
    // The tool bars, queue views and call history as the operator's preferences and role have them.
    void ApplyToolBarPreferences();
    // Which panels of a layout just applied show, by the role's features and the layout's areas.
    void ApplyLayoutPanelRules();
    void FollowClientArea();
    void BuildPopups();
    // Spreads the branding colour over the controls drawn in the info background.
    void ApplyBrandingBackColour();
    void WatchSectionFocus();
    QWidget* AddPanel(QWidget* holder, const char* name, const QString& caption, QWidget* content);
    QAction* ActionOf(TConsoleAction action) const;
    QWidget* ComponentOf(TConsoleComponent component) const;

    IWindowMessageHandlers& FHandlers;
    IWindowForms* FForms;
    TPhoneNotices FPhoneNotices;
    std::function<void()> FAdministratorMessage;
    TSessionCallListSource FCallSource;
    TConsoleActionRegistry* FActions = nullptr;
    QAction* FDeleteGroupEntry = nullptr;
    TConsoleStatusBar* FStatusBar = nullptr;
    TCallPanels* FCallPanels = nullptr;
    TDirectoryArea* FDirectoryArea = nullptr;
    TWindowClassicStyle* FClassicStyle = nullptr;
    // Which forms are shown, asked on every call event (ShownForms.h).
    TShownForms* FShownForms = nullptr;
    TSpeedDialPanel* FSpeedDials = nullptr;
    TCallHistoryPanel* FCallHistory = nullptr;
    // The side bar's panel, which holds it once made, and what is to be done with it as it is made.
    QWidget* FContactSideBarPanel = nullptr;
    QPointer<TContactFrame> FContactSideBar;
    std::vector<std::function<void(TContactFrame&)>> FContactSideBarSteps;
    // The side bar's unsaved new contact, answered for it until it is made (nothing is unsaved then).
    class TSideBarUnsavedContact;
    std::unique_ptr<TSideBarUnsavedContact> FSideBarUnsavedContact;
    // What the side bar does from the window's start: it answers for its unsaved new contact and takes the
    // runtime events that bring the active tab's contact into it. Until it is made, the window does.
    void StandInForContactSideBar();
    void UpdateActiveContactOfSideBar(bool changeTab);
    class TWindowLamps* FLamps = nullptr;
    QWidget* FLoggedOutPanel = nullptr;
    class TDockLayout* FDocks = nullptr;
    class TLayoutPort;
    // Shared only so that it can be freed where its class is not known (the deleter is bound when made).
    std::shared_ptr<TLayoutPort> FLayoutPort;
    std::atomic<int32_t> FLayoutState{0};
    bool FDockEventsSuspended = false;
    std::vector<QPointer<QWidget>> FBlockedPanels;
    class TDownloadView;
    std::unique_ptr<IDownloadView> FDownloadView;
    QHash<QString, QPointer<QWidget>> FParts;
    QPointer<QObject> FPresenceWarning;
    // The components found by searching the window, and those not found, since call events ask for them
    // many times a second.
    struct TFoundComponent {
        QPointer<QWidget> Widget;
        bool Found = false;
    };
    mutable QHash<TConsoleComponent, TFoundComponent> FComponents;
    std::map<TDockPanel, TDockPanelButtons> FDockButtons;
    std::unique_ptr<TWindowToasts> FToasts;
    // The hints take the window's font size while it lives.
    std::unique_ptr<TMainWindowFont> FHintFont;
    bool FBeingCreated = true;
    bool FOwnGraphics = false;
    bool FOwnDrawingStyle = false;
    bool FImagesLoaded = false;
    bool FForceFontRefresh = true; // the first run after start-up applies the step whatever the font is
    bool FShuttingDown = false;
    bool FWaitForBlindXFer = false;
    bool FApplyingProgressWidths = false;
};
