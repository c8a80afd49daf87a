#pragma once
// The console's keyboard commands. The window's key filter hands every key it does not keep for itself to
// the three entries here: a key press (KP_ProcessVirtualKey), a key pressed with Alt (ProcessGlobalKey) and
// a typed character (KP_ProcessCharKey). ProcessGlobalKey runs the function-key bindings of the session and
// a fixed table of call-control keys; what it leaves goes to the handler of the focused list or to the dial
// box. Every command ends in one of the window's actions (run only while enabled) or in a focus change of
// a list, both asked of the window through IKeyCommandWindow, so the dispatch runs headless in tests.
//
// A key code is a Windows virtual-key code on the key paths and the UTF-16 code of the character on the
// character path; both are compared alike, so "$" (36) acts as Home and "{" (123) as F12.
// Main thread; each entry catches and logs its own exceptions.

#include <QString>

#include <cstdint>

class TCustomContactRepository;
class TPhoneDisplayObject;

// The modifier set of a key: one bit each, in this order.
using TShiftState = uint8_t;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;
constexpr TShiftState ssLeft = 8;
constexpr TShiftState ssRight = 16;
constexpr TShiftState ssMiddle = 32;
constexpr TShiftState ssDouble = 64; // a double click handled as Enter

// The key codes the commands name.
enum TKeyCode : uint16_t {
    VK_BACK = 8,
    VK_TAB = 9,
    VK_RETURN = 13,
    VK_SHIFT = 16,
    VK_CONTROL = 17,
    VK_MENU = 18,
    VK_PAUSE = 19,
    VK_ESCAPE = 27,
    VK_SPACE = 32,
    VK_PRIOR = 33,
    VK_NEXT = 34,
    VK_END = 35,
    VK_HOME = 36,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
    VK_INSERT = 45,
    VK_DELETE = 46,
    VK_NUMPAD0 = 96,
    VK_NUMPAD9 = 105,
    VK_ADD = 107,
    VK_SUBTRACT = 109,
    VK_DIVIDE = 111,
    VK_F1 = 112,
    VK_F2 = 113,
    VK_F3 = 114,
    VK_F4 = 115,
    VK_F5 = 116,
    VK_F6 = 117,
    VK_F7 = 118,
    VK_F8 = 119,
    VK_F9 = 120,
    VK_F10 = 121,
    VK_F11 = 122,
    VK_F12 = 123,
};

// The name under which a key code is logged ("KEY_HOLD", "Unknown - (65)").
QString GetKey(uint16_t key);
// The text of a modifier set for the log: "[]", "[ssShift,ssCtrl]"; "Unknown" for bits above ssDouble alone.
QString GetShift(TShiftState shift);

// The focused control, as the dispatch picks a handler by it.
enum TKeyFocus : uint8_t {
    kfOther,
    kfPresenceAltNumbers, // the alternate-numbers list of the presence window, that window visible
    kfCrosstabDirectory,  // the directory list of the crosstab window, that window visible
    kfDirectorySearchEdit,
    kfDirectoryList,
    kfSidebarDetails, // the contact side bar's details list, the side bar enabled
    kfSidebarNewDetails,
    kfDialBox,
    kfQueuedCalls,
    kfCurrentCalls,
    kfHeldCalls,
    kfParkDevices,
    kfSpeedDials,
    kfCallHistory,
};

// The lists that a function key shows and focuses.
enum TKeyList : uint8_t {
    klCallProgress, // shown, first row selected when none is, focused and its click handler run
    klCurrentCalls,
    klQueuedCalls,
    klQueues,
    klSpeedDials,
    klCallHistory,
    klDirectorySearch, // the directories shown and the active tab's first search edit focused
};

// The panels whose inside the F12 command asks about.
enum TKeyPanel : uint8_t { kpHoldQueueList, kpActiveDirectory, kpCallHistory };

// The commands on the call history's selected entry.
enum THistoryCommand : uint8_t { hcCall, hcCompleteTransfer, hcBlind, hcConsult };

// What the call history handler needs of the selected current call.
struct THistoryCallFacts {
    bool AnyCurrentCall = false;
    bool Selected = false; // a current call is selected
    bool HasLinkedCall = false;
    bool ConnectedOrHeldByOperator = false;
    // The call or its linked call alerts or is connected and the side not held is to the number.
    bool CompletesTransferTo = false;
};

// A selected row of the contact side bar's details list.
struct TSidebarRow {
    int32_t Kind = 0;                            // 1 a number, 2 an e-mail address; 0 none selected
    QString Text;                                // its first sub-item
    bool ContactHasNumber = false;               // a number row of the shown contact has that number
    TCustomContactRepository* Contact = nullptr; // the contact shown
    TPhoneDisplayObject* Phone = nullptr;        // its number row of that number
};

// What the keyboard commands ask of the main window.
class IKeyCommandWindow {
public:
    virtual ~IKeyCommandWindow() = default;
    virtual bool LoggedIn() const = 0;
    virtual TKeyFocus Focus() const = 0;
    virtual bool ActionEnabled(const char* name) const = 0;
    // Runs the action when it is enabled; true when it ran.
    virtual bool ExecuteAction(const char* name) = 0;
    virtual bool ActionChecked(const char* name) const = 0;
    virtual void SetActionChecked(const char* name, bool value) = 0;
    // Shows the list's panel when it is enabled and hidden, selects the first row when none is selected,
    // focuses the list and runs what a click on it runs.
    virtual void FocusList(TKeyList list) = 0;
    // The focus lies inside the panel.
    virtual bool FocusInside(TKeyPanel panel) const = 0;

    // The session's facts the commands read.
    virtual bool CanViewContacts() const = 0;
    virtual bool ActiveDirectoryIsMain() const = 0;
    virtual bool HasRoleFeature(const QString& feature) const = 0;
    virtual bool OneKeyPersonalCallPark() const = 0;
    virtual bool ToggleCallFilter() const = 0;
    virtual bool BlindXFerOnDragDrop() const = 0;
    virtual bool PerformingBlindXFer() const = 0;
    virtual bool MainWindowActive() const = 0;
    // The extension's current call has a linked call: a consultation is up.
    virtual bool CurrentCallHasLinkedCall() const = 0;
    virtual bool SpeedDialPanelEnabled() const = 0;

    // The state procedures run before a command.
    virtual void SetupToolButtonState(TCustomContactRepository* contact, TPhoneDisplayObject* phone) = 0;
    virtual void SetDirectoryMenuStatus(TCustomContactRepository* contact, TPhoneDisplayObject* phone) = 0;
    virtual void SetQueueCallMenuStatus() = 0;
    virtual void SetSpeedDialMenuStatus() = 0;

    // The dial box.
    virtual bool DialBoxEmpty() const = 0;
    virtual void ClearDialBox() = 0;
    virtual void ShowDialBoxCaption(const QString& caption) = 0;
    // Space and Backspace in the dial box.
    virtual void DialingBoxCharKey(uint16_t key, TCustomContactRepository* contact,
                                   TPhoneDisplayObject* phone) = 0;

    // The directory: Ctrl+F3's toggle, F11's toggle of the groups, F2's in-place edit of the side bar.
    virtual void ToggleContacts() = 0;
    virtual void ToggleDirectoryGroups() = 0;
    virtual void EditSidebarField() = 0;
    // Up or Down in a search field: true when the list behind it had rows and one is selected now.
    virtual bool SearchArrow(uint16_t key) = 0;

    // The call history's selected entry: false when none is selected.
    virtual bool HistoryEntryNumber(QString& number) const = 0;
    virtual THistoryCallFacts HistoryCallFacts(const QString& digits) const = 0;
    virtual void RunHistoryCommand(THistoryCommand command) = 0;

    // The contact side bar.
    virtual TSidebarRow SidebarRow() const = 0;
    virtual void DialSidebarNumber(const QString& number) = 0;
    virtual void PostSidebarBlindTransfer(const QString& number) = 0;
    virtual bool ValidEmail(const QString& address) const = 0;
    virtual void SendEMail(const QString& address) = 0;
};

// The dispatch over one window.
class TKeyCommands {
public:
    explicit TKeyCommands(IKeyCommandWindow& window) : FWindow(window) {}

    // A typed character.
    void KP_ProcessCharKey(uint16_t key, TShiftState shift, TCustomContactRepository* contact,
                           TPhoneDisplayObject* phone);
    // The first press of a key; true when consumed.
    bool KP_ProcessVirtualKey(uint16_t key, TShiftState shift, TCustomContactRepository* contact,
                              TPhoneDisplayObject* phone);
    // The console-wide commands; true when consumed.
    bool ProcessGlobalKey(uint16_t key, TShiftState shift, TCustomContactRepository* contact,
                          TPhoneDisplayObject* phone);

    // The list handlers; a double click runs them with Enter and ssDouble.
    bool KP_ProcessCurrentCallListCharKey(uint16_t key, TShiftState shift, TCustomContactRepository* contact,
                                          TPhoneDisplayObject* phone);
    void KP_ProcessQueueCallListCharKey(uint16_t key, TShiftState shift);
    bool KP_ProcessHoldListCharKey(uint16_t key, TCustomContactRepository* contact,
                                   TPhoneDisplayObject* phone);
    bool KP_ProcessParkListCharKey(uint16_t key, TShiftState shift, TCustomContactRepository* contact,
                                   TPhoneDisplayObject* phone);
    void KP_ProcessSpeedDialListCharKey(uint16_t key, TShiftState shift);
    void KP_ProcessCallHistoryListCharKey(uint16_t key, TShiftState shift);
    // listName: the list view's name for the log (empty: "Nil"); searchField: the key came from a search
    // edit.
    bool KP_ProcessDirectoryKeyPress(TCustomContactRepository* contact, TPhoneDisplayObject* phone,
                                     const QString& listName, bool searchField, uint16_t key,
                                     TShiftState shift);
    bool KP_ProcessSearchArrowKeyPress(uint16_t key, TShiftState shift);
    bool KP_ProcessSidebarKeyPress(uint16_t key, TShiftState shift);

private:
    bool RunFunctionKey(int32_t binding, uint16_t key, TShiftState shift, TCustomContactRepository* contact,
                        TPhoneDisplayObject* phone);
    bool RunFixedKey(uint16_t key, TShiftState shift);
    void Park(TShiftState shift);
    // Runs the action when enabled, logging the text under the routine first; true when it ran.
    bool Run(const char* routine, const char* action, const char* text);

    IKeyCommandWindow& FWindow;
};

// The dial box after Backspace: text and the caret (selection start) and selection length, with or without
// the focus. Returns the new text; caret becomes the new caret position.
QString GP_DialBoxBackspace(const QString& text, int32_t& caret, int32_t selectionLength, bool focused);
// The dial box after a typed character (KP_UpdateDialBoxText): a selection is replaced; without one the
// character goes in at the caret when the box has the focus, else at the end. caret: the old selection
// start in, the new caret out.
QString GP_DialBoxInsert(const QString& text, QChar character, int32_t& caret, int32_t selectionLength,
                         bool focused);
// Up or Down in a search field over a list of count rows, current the selected row or -1: the row to
// select, or -1 when the key does not move (no rows, another key).
int32_t GP_SearchArrowRow(uint16_t key, int32_t current, int32_t count);
