#pragma once
// The main window's keyboard: one application-wide event filter sees every key before the focused control
// does, decides whether the key belongs to a control (an edit, a dialog) or to the console, and hands the
// console's keys to the keyboard commands (call_handling/KeyCommands.h) and to the dial procedure. A Qt key
// press stands for both the key-down and the character that follows it: the key-down is offered first,
// and the character only when the key-down was not consumed. No key is synthesised and no native hook is
// installed. It also sets up the console's function keys, which the commands look up.

#include "call_handling/KeyCommands.h"

#include <QObject>

#include <cstdint>

#include <QHash>
#include <QPointer>
#include <QStringList>

#include <functional>

class QKeyEvent;
class QLineEdit;
class QWidget;
class TConsoleWindow;
class TContactFrame;
class TDirectoryFrame;

// The key code of a Qt key event as the commands number keys (a Windows virtual-key code); 0 for a key
// they have no code for.
uint16_t GP_VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);
// The modifier set of a Qt key event.
TShiftState GP_ShiftStateOf(Qt::KeyboardModifiers modifiers);

class TWindowKeyboard final : public QObject, private IKeyCommandWindow {
public:
    // Filters the application's keys for window, whose child it becomes.
    explicit TWindowKeyboard(TConsoleWindow& window);
    ~TWindowKeyboard() override;

    TKeyCommands& Commands() { return FCommands; }

    // The contact side bar's part in the keys, given by the side bar once it is made: its edits and lists
    // keep their own keys; Tab (Shift+Tab backwards) moves to its next field when MoveToNextField says it
    // did; EditorOpen tells whether its in-place field editor is open (characters are then the editor's).
    struct TSidebarKeys {
        std::function<bool(bool backwards)> MoveToNextField;
        std::function<bool()> EditorOpen;
    };
    void SetSidebarKeys(TSidebarKeys keys) { FSidebar = std::move(keys); }
    // The state of NumLock when the console was last activated: known only where the platform tells it.
    bool NumLockKnown() const { return FNumLockKnown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The console's own short cuts, looked at before the commands; true when the key was one of them.
    bool ProcessShortCut(const QKeyEvent& event, uint16_t key, TShiftState shift);
    // The action of the console's short-cut table whose short cut the key is; nullptr for none.
    const struct TShortCutRow* ShortCutRow(const QKeyEvent& event) const;
    // The key is one of the console's short cuts and the console takes it now: the platform's own short
    // cuts leave it to the key press, where the action's states are worked out before it runs.
    bool TakesShortCut(const QKeyEvent& event) const;
    bool KeyDown(const QKeyEvent& event, uint16_t key, TShiftState shift);
    bool Character(const QKeyEvent& event, uint16_t code, TShiftState shift);
    bool SystemKey(const QKeyEvent& event, uint16_t key, TShiftState shift);
    // The console is the active window (or one of its floating panels).
    bool ConsoleActive() const;
    // The list of the presence window or of the cross-tab window that has the focus while that window is
    // shown and active; their keys are the console's.
    enum TSecondaryList : uint8_t { slNone, slPresenceLines, slPresenceAlternates, slCrossTab };
    TSecondaryList SecondaryListFocused() const;
    // The keys are the console's: it is active, or a list of its presence or cross-tab window has the focus.
    bool KeysBelongToConsole() const;
    bool DialBoxShowsCaption() const;
    QWidget* FocusWidget() const;
    QWidget* Named(const char* name) const;
    void Activated();
    void Deactivated();
    void KeyUp(uint16_t key);
    bool AccessibilityRole() const;

    // The directory's and the side bar's keys (WindowKeyboardDirectory.cpp).
    // The tab shown and the number (1 to 6) of its search edit that has the focus; nullptr when no search
    // edit of the shown tab has it.
    TDirectoryFrame* FocusedSearchEdit(int32_t* number = nullptr) const;
    // The first search edit of the shown tab that takes typing; nullptr without one.
    QLineEdit* FirstSearchEdit(TDirectoryFrame& frame) const;
    // Escape in a search edit after the first: back to the edit before it.
    bool SearchEditEscape();
    // End, Home and the numeric-pad plus that the focused edit keeps for itself.
    bool EditKeepsKey(uint16_t key) const;
    // An edit or list of the contact side bar has the focus.
    bool FocusInSidebarControl() const;
    bool SidebarTab(TShiftState shift);
    // Enter in a search edit while Enter starts searching: the tab's search, once for the same values;
    // again on the same values it dials the contact found.
    bool EnterStartsSearch();
    // A letter or "=" typed where no edit takes it: the shown tab's first search edit gets it.
    bool TypeToSearch(QChar character);
    // Alt with a digit: the directory tab of that number.
    bool DirGroupSelection(int32_t digit);
    // The contact side bar; nullptr when the window has none.
    TContactFrame* SidebarFrame() const;
    // The side bar's details list has the focus.
    bool FocusInSidebarDetails() const;
    // A double click on a row of the side bar's details list acts as Enter with ssDouble.
    void FollowSidebarDoubleClicks();
    // The side bar's new-contact details list has the focus.
    bool FocusInSidebarNewDetails() const;

    // IKeyCommandWindow
    bool LoggedIn() const override;
    TKeyFocus Focus() const override;
    bool ActionEnabled(const char* name) const override;
    bool ExecuteAction(const char* name) override;
    bool ActionChecked(const char* name) const override;
    void SetActionChecked(const char* name, bool value) override;
    void FocusList(TKeyList list) override;
    bool FocusInside(TKeyPanel panel) const override;
    bool CanViewContacts() const override;
    bool ActiveDirectoryIsMain() const override;
    bool HasRoleFeature(const QString& feature) const override;
    bool OneKeyPersonalCallPark() const override;
    bool ToggleCallFilter() const override;
    bool BlindXFerOnDragDrop() const override;
    bool PerformingBlindXFer() const override;
    bool MainWindowActive() const override;
    bool CurrentCallHasLinkedCall() const override;
    bool SpeedDialPanelEnabled() const override;
    void SetupToolButtonState(TCustomContactRepository*, TPhoneDisplayObject*) override;
    void SetDirectoryMenuStatus(TCustomContactRepository* contact, TPhoneDisplayObject* phone) override;
    void SetQueueCallMenuStatus() override;
    void SetSpeedDialMenuStatus() override;
    bool DialBoxEmpty() const override;
    void ClearDialBox() override;
    void ShowDialBoxCaption(const QString& caption) override;
    void DialingBoxCharKey(uint16_t key, TCustomContactRepository* contact,
                           TPhoneDisplayObject* phone) override;
    void ToggleContacts() override;
    void ToggleDirectoryGroups() override;
    void EditSidebarField() override;
    bool SearchArrow(uint16_t key) override;
    bool HistoryEntryNumber(QString& number) const override;
    THistoryCallFacts HistoryCallFacts(const QString& digits) const override;
    void RunHistoryCommand(THistoryCommand command) override;
    TSidebarRow SidebarRow() const override;
    void DialSidebarNumber(const QString& number) override;
    void PostSidebarBlindTransfer(const QString& number) override;
    bool ValidEmail(const QString& address) const override;
    void SendEMail(const QString& address) override;

    TConsoleWindow& FWindow;
    TKeyCommands FCommands;
    bool FNumLockKnown = false;
    bool FNumLockOn = false;
    TSidebarKeys FSidebar;
    // Per tab, the search values of the last search Enter started.
    QHash<const QObject*, QStringList> FEnterSearchValues;
};

// The window's keyboard; nullptr before it is made.
TWindowKeyboard* GP_WindowKeyboard(TConsoleWindow& window);
