#pragma once
// What the session, the call handling and the other headless subsystems need of the main window: one
// port that the main window implements and registers at start-up, and that tests record. Every method
// is called on the main thread, except PostToMainWindow, which any thread may call.

#include <QString>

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
};

// Registered by the main window once it exists, unregistered before it goes; nullptr until then.
void GP_SetConsoleUI(IConsoleUI* ui);
IConsoleUI* GP_ConsoleUI();
