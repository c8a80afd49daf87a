#pragma once
// What the session, the call handling and the other headless subsystems need of the main window: one
// port that the main window implements and registers at start-up, and that tests record. Every method
// is called on the main thread, except PostToMainWindow, which any thread may call.

#include <QString>
#include <QStringList>

#include <functional>

#include <cstdint>
#include <vector>

class TCustomContactRepository;
class TPhoneDisplayObject;

// Main-window messages posted by the session's threads.
constexpr uint32_t WM_ANSWERNEXTCALL = 1028; // WM_USER + 0x04, wParam 1
constexpr uint32_t WM_ANSWERCALL = 1030;     // WM_USER + 0x06, wParam the call id
constexpr uint32_t WM_RECORDCALL = 1043;     // WM_USER + 0x13, wParam the call id

// The control that shows a function-key binding.
enum TFKeyControlKind : uint8_t {
    fkcNone,          // no control
    fkcLabel,         // "[F5] - Calls In Progress"
    fkcPanel,         // the action name
    fkcHeaderControl, // the action name in section 1
    fkcHeaderSection, // "[F8]" in the given section
};
struct TFKeyControl {
    TFKeyControlKind Kind = fkcNone;
    QString Name;        // the main window's component name
    int32_t Section = 0; // for fkcHeaderSection
};

// One row of the calls-in-progress list as automatic answering sees it.
struct TCallProgressRow {
    int32_t CallID = 0;
    // A service-queue call that was recalled (reverted) to the operator.
    bool Recalled = false;
    // Its serial call is started and not completed.
    bool OnUnfinishedSerialRun = false;
    // The recall priority its recall reason gives it (lower answers first; 100 and above never).
    int32_t RecallPriority = 100;
};

// The console's toasts, by the value the main window knows them.
enum TToastType : uint8_t {
    ttServerNone,
    ttDBNone,
    ttPDGNone,
    ttPublisherOnline,
    ttLostConnection,
    ttLostConnectionCTIServer,
    ttCantHandleCalls,
    ttWillConnectPublisher,
    ttConnectedSubscriber,
    ttFailedLogins,
    ttConnectedSubscriberDB,
    ttPDGShared,
    ttPDGUnshared,
    ttPDGDeleted
};

// The cells a change of one monitored phone (a busy lamp field resource) touches: the window repaints
// exactly these rows, in every open list that shows them, and refreshes whatever else shows that phone
// (the contact side bar, the presence and status windows, the action states of a selected row).
struct TBLFRepaint {
    // The display column: "Phone Status Icon" or "Whisper Page Icon".
    QString ColumnKey;
    // Directory rows by number reference, calls-in-progress rows by call id, and the parked-devices entry
    // by the park device's unique reference (empty: none).
    QStringList NumberRefs;
    std::vector<int32_t> CallIDs;
    QString ParkDeviceRef;
};

// Buttons of a dock panel's caption.
enum TDockPanelButtons : uint8_t { dpbNone, dpbClose };

// The kinds of the modal message dialog.
enum TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// A secondary form the session fills through the port's form registry; the session casts it to the
// form's own interface (the duplicate-device form, the login window).
class IConsoleForm {
public:
    virtual ~IConsoleForm() = default;
};

class IConsoleUI {
public:
    virtual ~IConsoleUI() = default;

    // Posts a window message to the main window (any thread); it runs there later.
    virtual void PostToMainWindow(uint32_t msg, uintptr_t wParam, intptr_t lParam) = 0;
    // Closing the console has been confirmed.
    virtual bool IsShuttingDown() const = 0;

    // The application timer's periodic routines.
    virtual void ExecRevertedPlayTimer() = 0;
    virtual void ExecDialTimer() = 0;
    virtual void ExecRingTimer() = 0;
    virtual void ExecBeepTimer() = 0;
    // Empties the dialling box (InternalDialingBox).
    virtual void ClearDialingBox() = 0;
    // The Record Call action's image: the other of its two images, or back to its normal one.
    virtual void ToggleRecordCallImage() = 0;
    virtual void ResetRecordCallImage() = 0;

    // The keyboard commands: G_ProcessingDialKey, G_WaitForBlindXFer and ProcessDialKey with a contact,
    // a number, a key, the blind-transfer flag and the dialled text.
    virtual bool ProcessingDialKey() const = 0;
    virtual bool WaitForBlindXFer() const = 0;
    virtual void SetWaitForBlindXFer(bool value) = 0;
    virtual void ProcessDialKey(TCustomContactRepository* contact, TPhoneDisplayObject* number, int32_t key,
                                bool blindTransfer, const QString& destination) = 0;
    // The resource routing group reference of the contact, or of the number without a contact; may raise.
    virtual QString RoutingGroupOf(TCustomContactRepository* contact, TPhoneDisplayObject* number) = 0;

    // The call lists automatic answering reads.
    virtual int32_t ActiveCallCount() const = 0;                        // CurrentCallList
    virtual std::vector<TCallProgressRow> CallProgressRows() const = 0; // CallProgressListView, in order
    virtual int32_t QueuedCallCount() const = 0;                        // CallList
    virtual void SelectCallProgressRow(int32_t index) = 0;
    virtual bool RetrieveActionEnabled() const = 0; // CallControlRetrieveAction
    virtual void ExecuteRetrieveAction() = 0;
    // Clears the answer-requested mark and counter of the queued call with that id among all queued
    // calls; false when no such call is listed.
    virtual bool ResetAnswerRequested(int32_t callID) = 0;

    // Function-key captions and short cuts.
    virtual void SetFunctionKeyCaption(const TFKeyControl& control, const QString& text) = 0;
    // shortCut in portable text form ("Ctrl+F5").
    virtual void SetActionShortCut(const QString& actionName, const QString& shortCut) = 0;

    // Status bar panels 0 to 3: 0 the login state, 1 the agent state, 2 the download texts, 3 an extra
    // text (and the progress bar's place).
    virtual void SetStatusPanelText(int32_t panel, const QString& text) = 0;
    virtual QString StatusPanelText(int32_t panel) const = 0;
    virtual void SetStatusPanelBevel(int32_t panel, bool raised) = 0;
    virtual void RepaintStatusBar() = 0;
    // The status bar's progress bar.
    virtual void SetProgressBar(int32_t min, int32_t max, int32_t position, int32_t step) = 0;
    virtual void SetProgressBarVisible(bool visible) = 0;
    virtual void StepProgressBar() = 0;

    // Shows or clears a toast; text fills the type's message where it takes one.
    virtual void ShowToastMessage(TToastType type, const QString& text) = 0;
    // The type the server toast shows now.
    virtual TToastType ServerToastType() const = 0;
    // The message box of that kind (what GP_DisplayMsgBox shows), on the main thread.
    virtual void AutoMsgBox(const QString& text, uint16_t option, int32_t kind, const QString& text2) = 0;
    // The modal message dialog; the button pressed (1 OK, 6 Yes, 7 No, 2 Cancel).
    virtual int32_t MessageDialog(const QString& text, TMsgDlgType type, uint16_t buttons) = 0;

    // Actions by their names ("OperatorUnavailableAction", ...).
    virtual void SetActionVisible(const QString& actionName, bool value) = 0;
    virtual void SetActionEnabled(const QString& actionName, bool value) = 0;
    virtual void SetActionChecked(const QString& actionName, bool value) = 0;
    virtual bool ActionVisible(const QString& actionName) const = 0;
    virtual bool ActionEnabled(const QString& actionName) const = 0;
    virtual bool ActionChecked(const QString& actionName) const = 0;
    // Runs the action's handler, as a click would.
    virtual void ExecuteAction(const QString& actionName) = 0;
    // The menu entry of a menu-header action holds a visible item that is no separator.
    virtual bool MenuHasVisibleItem(const QString& menuActionName) const = 0;
    // Menu items, tabs, toolbars, panels and buttons by their component names.
    virtual void SetComponentVisible(const QString& componentName, bool value) = 0;
    virtual void SetComponentEnabled(const QString& componentName, bool value) = 0;
    virtual bool ComponentVisible(const QString& componentName) const = 0;
    // Form names ("StatusForm") whether visible.
    virtual bool FormVisible(const QString& formName) const = 0;

    // The main window's procedures the session runs.
    virtual void SetupDirectoryPanes() = 0;
    virtual void SetMultiWindowMode(bool value) = 0;
    // Two hidden actions with Ctrl+Shift+E and Alt+Shift+E that run the Emergency handler, made once each.
    virtual void CreateEmergencyShortcutActions() = 0;
    virtual void FreeEmergencyShortcutActions() = 0;
    virtual void SetEmergencyShortcutActionsEnabled(bool value) = 0;
    virtual void ShowAllPanels(bool value) = 0;
    virtual void SetQueuePanelState() = 0;
    virtual void SetupSpeedDialVisibility() = 0;
    virtual void UpdateToolBarSeparators(const QString& toolBarName) = 0;
    virtual void SetupApplicationCaption() = 0;
    virtual void UpdateUnavailableBkGndColour() = 0;
    // The main window is still in its creation handler.
    virtual bool IsBeingCreated() const = 0;

    // Lists: a call list's row for a call (0 add, 1 remove, 2 refresh), a whole list redrawn by name.
    virtual void RefreshList(const QString& listName) = 0;
    // The lines tab set: one tab per line caption, the active one.
    virtual void SetTabs(const QStringList& captions, int32_t activeIndex) = 0;
    // Repaints the cells of the rows that show a monitored phone whose state changed.
    virtual void RepaintBLFCells(const TBLFRepaint& cells) = 0;

    // Dock panels by name ("PanelDirectories", ...) and the dock site.
    virtual void SetDockPanelButtons(const QString& panelName, TDockPanelButtons buttons) = 0;
    virtual TDockPanelButtons DockPanelButtons(const QString& panelName) const = 0;
    virtual void SetDockSiteEnabled(bool value) = 0;

    // The open forms: names of the visible ones in screen order, and closing one (cancel result).
    virtual QStringList VisibleForms() const = 0;
    virtual void CloseForm(const QString& formName) = 0;

    // The form registry: the form of that name ("MACAddressDetailsForm", "LoginForm"), made first when
    // create is set and the form can be made on demand; nullptr when it does not exist. The port owns it.
    virtual IConsoleForm* Form(const QString& formName, bool create) {
        (void)formName;
        (void)create;
        return nullptr;
    }
};

// The call handling procedures the session runs; each is skipped while unassigned. Filled in by the call
// handling at start-up, by tests with fakes.
struct TCallHandlingHooks {
    // GP_SelectedDisplayObject then GP_SetupToolButtonState with the selection.
    std::function<void()> RefreshToolButtonsForSelection;
    std::function<void()> SetupNewPDGAction;
    std::function<void()> SetFilterButtonStates;
    std::function<void(bool oneKey)> SetupCallParkType;
    std::function<void()> CopyAvailableDisplayColumns;
    std::function<void()> InitialisePresence;
    std::function<void()> LogRolePermissions;
};
TCallHandlingHooks& GP_CallHandlingHooks();

// Registered by the main window once it exists, unregistered before it goes; nullptr until then.
void GP_SetConsoleUI(IConsoleUI* ui);
IConsoleUI* GP_ConsoleUI();

// The answers of the message boxes that AutoMsgBox shows without waiting (the reconnect-to-publisher
// question): the port calls GP_MsgBoxAnswered on the main thread once the operator has answered, with the
// button pressed (1 OK, 6 Yes, 7 No, 2 Cancel; closing the box counts as Cancel). The handler registered
// for that kind runs; an answer of a kind without one is dropped. An empty handler unregisters.
using TMsgBoxAnswerHandler = std::function<void(int32_t button)>;
void GP_SetMsgBoxAnswerHandler(int32_t kind, TMsgBoxAnswerHandler handler);
void GP_MsgBoxAnswered(int32_t kind, int32_t button);
