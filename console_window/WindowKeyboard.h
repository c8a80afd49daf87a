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

class QKeyEvent;
class QWidget;
class TConsoleWindow;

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
    // The state of NumLock when the console was last activated: known only where the platform tells it.
    bool NumLockKnown() const { return FNumLockKnown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The console's own short cuts, looked at before the commands; true when the key was one of them.
    bool ProcessShortCut(uint16_t key, TShiftState shift);
    bool KeyDown(const QKeyEvent& event, uint16_t key, TShiftState shift);
    bool Character(const QKeyEvent& event, uint16_t code, TShiftState shift);
    bool SystemKey(const QKeyEvent& event, uint16_t key, TShiftState shift);
    // The console is the active window (or one of its floating panels).
    bool ConsoleActive() const;
    bool DialBoxShowsCaption() const;
    QWidget* FocusWidget() const;
    QWidget* Named(const char* name) const;
    void Activated();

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
    bool ActiveDirectoryIsMain() const override { return false; }
    bool HasRoleFeature(const QString&) const override { return false; }
    bool OneKeyPersonalCallPark() const override;
    bool ToggleCallFilter() const override;
    bool BlindXFerOnDragDrop() const override;
    bool PerformingBlindXFer() const override;
    bool MainWindowActive() const override;
    bool CurrentCallHasLinkedCall() const override;
    bool SpeedDialPanelEnabled() const override;
    void SetupToolButtonState(TCustomContactRepository*, TPhoneDisplayObject*) override;
    void SetDirectoryMenuStatus(TCustomContactRepository*, TPhoneDisplayObject*) override {}
    void SetQueueCallMenuStatus() override;
    void SetSpeedDialMenuStatus() override {}
    bool DialBoxEmpty() const override;
    void ClearDialBox() override;
    void ShowDialBoxCaption(const QString& caption) override;
    void DialingBoxCharKey(uint16_t key, TCustomContactRepository* contact,
                           TPhoneDisplayObject* phone) override;
    void ToggleContacts() override {}
    void ToggleDirectoryGroups() override {}
    void EditSidebarField() override {}
    bool SearchArrow(uint16_t key) override;
    bool HistoryEntryNumber(QString&) const override { return false; }
    THistoryCallFacts HistoryCallFacts(const QString&) const override { return {}; }
    void RunHistoryCommand(THistoryCommand) override {}
    TSidebarRow SidebarRow() const override { return {}; }
    void DialSidebarNumber(const QString&) override {}
    void PostSidebarBlindTransfer(const QString&) override {}
    bool ValidEmail(const QString&) const override { return false; }
    void SendEMail(const QString&) override {}

    TConsoleWindow& FWindow;
    TKeyCommands FCommands;
    bool FNumLockKnown = false;
    bool FNumLockOn = false;
};
