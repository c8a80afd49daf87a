#pragma once
// The presence window of the main window: "View Alternate Numbers with Presence" opens it for the contact
// the operator works on (a directory list's selected contact or the selected call's), "View Alternate
// Numbers" with the contact's alternate numbers alone; while it is open every lamp change reaches its phone
// page, its tool bar carries the window's call-control actions (which work on its selected alternate number),
// and Ctrl+Up/Down browse the directory behind it.

#include "call_handling/PresenceForms.h"
#include "console_session/AlternatesInView.h"
#include "presence/BLFPresenceWindow.h"
#include "settings/QelTypes.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <functional>

class QObject;
class QString;
class TConsoleCTILink;
class TConsoleWindow;
class TCustomContactRepository;
class TCustomPresenceStatus;
class TPhoneDisplayObject;
class TPresenceSetWarningForm;
class TRRGDetails;
class TTextPresenceWindow;
struct TPresenceWarningSubject;

// A contact's presence statuses by driver type; nullptr for a source the contact has none of.
using TPresenceStatuses = std::array<TCustomPresenceStatus*, kDriverTypeCount>;

class TWindowPresenceWarning final : public QObject,
                                     public IBLFPresenceWindow,
                                     public IAlternatesInView,
                                     private IPresenceForms {
public:
    // cti gives the session's CTI link holder while a session runs (nullptr otherwise); presenceRows the
    // rows the session watches at the presence server while a login runs (nullptr otherwise).
    TWindowPresenceWarning(TConsoleWindow& window, std::function<TConsoleCTILink*()> cti,
                           std::function<const TTextPresenceWindow*()> presenceRows = {});
    ~TWindowPresenceWarning() override;

    // Opens the window modally for the contact the operator works on: the cross-tab window's selected
    // contact while it shows, else the active directory tab's (fromDirectory: even while the Directories
    // panel is hidden); else the selected current call's contact. Nothing without a number or while the
    // window is open.
    void ViewAltNosPresenceActionExecute(bool fromDirectory = true);
    // Opens it with the alternate numbers alone, leaving out the number started from; nothing without a
    // number, for a contact without other numbers, assistant or alternates, or while the window is open.
    void ViewAlternateNumbersActionExecute(bool fromDirectory = true);
    // Shows the window as the presence warning for the contact the operator is about to call or transfer
    // to, modal but without waiting: the action that asked has stopped, and the operator goes on from the
    // window's tool bar or closes it. callID names the call the warning stopped (-1 none).
    void ShowPresenceWarning(TCustomContactRepository& contact, int32_t callID = -1);
    // The call the open warning stopped; -1 while the window is closed or opened for no call.
    int32_t WarningCallID() const;
    // While the window is open (and not closing): true, and what its actions work on (the row picked in its
    // list, else its contact); false otherwise.
    bool ChosenNumber(TCustomContactRepository*& contact, TPhoneDisplayObject*& row, QString& number) const;
    // The window while it exists (it is made once, on first use).
    TPresenceSetWarningForm* Form() const { return FForm; }
    // The statuses the console follows for the contact: for a source the presence server reports the
    // contact on, the status the session watches there; for the others the contact's own.
    void StatusesOf(TCustomContactRepository& contact, TPresenceStatuses& statuses) const;

    // IBLFPresenceWindow: main thread.
    void LampChanged(TCustomBLFResource* resource) override;
    // The window, while open or prepared, is reset: its subscriptions closed and its phone page evaluated
    // again.
    void DeviceFreed() override;
    // IAlternatesInView: the open window's list follows its contact's assistant and alternates.
    void ShowAlternates(const QString& contactRef) override;
    void RemoveAlternateRow(const QString& ownerRef, const QString& itemRef) override;

private:
    // IPresenceForms: the open window follows its contact's presence.
    void UpdatePresenceStatus(const QString& contactRef, int32_t driverType) override;
    TCustomContactRepository* SelectedContact() const;
    void MakeForm();
    // wait: shown modally until closed, else shown and left open; callID names the call the warning
    // stopped (-1 none).
    void Open(TCustomContactRepository& contact, int32_t mode, int32_t excludedType, bool wait = true,
              int32_t callID = -1);
    // The tool bar's actions for the window's choice: the window's action states, then what the window
    // holds back. Opened for a stopped serial call, only Serial Call goes on from it; opened for anything
    // else, Serial Call is off for as long as it is open. alternateChosen: the alternates list's selection
    // changed.
    void SetBtnStates(bool alternateChosen);
    // The window closed: the actions follow the main window's choice again.
    void FormClosed();
    void SubjectOf(TCustomContactRepository& contact, TPresenceWarningSubject& subject) const;

    TConsoleWindow& FWindow;
    std::function<TConsoleCTILink*()> FCTI;
    std::function<const TTextPresenceWindow*()> FPresenceRows;
    TPresenceSetWarningForm* FForm = nullptr; // a child of the window, made on first use
    int32_t FWarningCallID = -1;
};

// What the window shows of a contact.
void GP_PresenceWarningSubjectOf(TCustomContactRepository& contact, TPresenceWarningSubject& subject);
// The alternate numbers part of it: the operator's columns and order, and the own presence status's
// alternate number when that status is the contact's default one.
void GP_PresenceWarningAlternatesOf(TCustomContactRepository& contact, TPresenceWarningSubject& subject);
// The contact's resource group, else the operator's by priority, as the directory's lamps take it.
TRRGDetails* GP_PresenceWarningGroupOf(const TCustomContactRepository& contact);
// The presence window's chosen number while it is open in the window (the directory's selection behind it
// does not count then); false when it is not.
bool GP_PresenceWindowChosenNumber(const QObject& window, TCustomContactRepository*& contact,
                                   TPhoneDisplayObject*& row, QString& number);
// The contact and number the window's call-control actions work on: while the presence window is open,
// its chosen number (its tool bar carries those actions); otherwise the selected row of the active
// directory tab. Both nullptr when there is none.
void GP_ChosenDirectoryRow(TConsoleWindow& window, TCustomContactRepository*& contact,
                           TPhoneDisplayObject*& row);
// Made by the window session beside the window's other connectors.
TWindowPresenceWarning*
GP_BindWindowPresenceWarning(TConsoleWindow& window, std::function<TConsoleCTILink*()> cti,
                             std::function<const TTextPresenceWindow*()> presenceRows);
