#pragma once
// The entries of the call history's menu that hand the selected entry's number to another feature's
// handler (Consult, Blind Transfer, Start Conference, Send SMS, Add to Serial Call, Contact Details) and
// their states, the speed dial's number for Send SMS while the focus is in the speed dial panel, and calls
// dropped on a speed dial or a call history row.
// Main thread.

#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class TCallPanels;
class TConsoleWindow;
class TLocalCall;
class TWindowContactActions;
class TWindowDragDrop;
class QWidget;

class TDialListActions final : public QObject {
public:
    TDialListActions(TConsoleWindow& window, TCallPanels& panels);
    ~TDialListActions() override;

    void SendSMSExecute();
    void SerialCallExecute();
    void ContactPropertiesExecute();
    // The six entries' states from the selected entry and the operator's calls.
    void SetCallHistoryMenuStatus();
    // The selected speed dial's number while the focus is inside the speed dial panel; empty otherwise.
    QString FocusedSpeedDialNumber() const;

private:
    // The speed dial and call history lists take calls dragged from the active calls.
    void AcceptCallDrops(TWindowDragDrop& dragDrop);
    // A contact dragged from the directory over the speed dial list (taken while connected to the
    // publisher); dropped, it becomes a private speed dial.
    bool ContactDrop(bool drop);
    // The selected history entry's number when it holds a dialling character; empty otherwise.
    QString UsableEntryNumber() const;
    TLocalCall* SelectedCall() const;
    // The speed dial panel's dock (the list itself while it has none).
    QWidget* SpeedDialPanelWidget() const;
    QAction* Action(const char* name) const;
    TWindowContactActions* ContactActions() const;

    TConsoleWindow& FWindow;
    TCallPanels& FPanels;
    // The contact actions ask for the speed dial's number while this lives.
    QPointer<TWindowContactActions> FContacts;
};
