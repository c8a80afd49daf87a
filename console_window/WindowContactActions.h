#pragma once
// The main window's contact actions: contact details and notes (the contact details form on its details
// or notes page), adding and deleting a contact, sending an e-mail to a contact, and the states that
// offer them. Each works on the contact selected in the active directory tab or the cross-tab window;
// Contact Details of the call menu on the selected current call's contact. The object also hands the
// server's report of an added contact to the contact details form that is creating it.
//
// Main thread.

#include "console_window/SelectedDisplayObject.h"
#include "session/processing/ContactChangeListener.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;
class TConsoleActionRegistry;
class TCustomContactRepository;
class TDirectoryArea;
class TUpdateContactForm;

class TWindowContactActions : public QObject, private IContactChangeListener {
public:
    TWindowContactActions(QWidget& window, TConsoleActionRegistry& actions, TDirectoryArea& area);
    ~TWindowContactActions() override;

    // The contact the actions work on: the active directory tab's selected contact; nullptr when none.
    TCustomContactRepository* SelectedContact() const;
    // The addresses an e-mail may go to, in field order (e-mail 1 to 3, user fields 1 to 3, user profile),
    // each trimmed and kept only when it is an address.
    static QStringList EMailCandidates(const TCustomContactRepository& contact);

    // The handlers.
    // The contact details form on the page for the contact the source gives; for a current call, the
    // call's contact or, for a caller the directory does not know, a new contact with the call's number.
    void ContactsPropertiesActionExecute(int32_t page, TSelectedDisplaySource source = sdsDirectory);
    void ContactsAddContactActionExecute();
    void ContactsDeleteContactActionExecute();
    void ContactsSendEMailActionExecute();
    // The SMS dialog for the selected contact and its preferred number, shown once the action returns; with
    // the focus on a selected speed dial, for the speed dial's number and the contact found for it.
    void SendSMSActionExecute();
    // The SMS dialog for a number from a list (the call history) and the contact found for it.
    void SendSMSToNumber(const QString& number);
    // The contact details form for a call history entry's number, on its details page: the contact found
    // for the number, or a new contact (internal or external as the call was) with the number filled in.
    void ContactPropertiesForNumber(const QString& number, bool internal);
    // The states of the add, delete, details, notes and e-mail actions as the selection stands.
    void SetContactOptionsFromPermissions();

    // Runs the form before it is shown modally (tests drive it); unassigned: nothing.
    std::function<void(TUpdateContactForm& form)> OnFormShown;
    // Shows the SMS dialog for the contact and number; unassigned: no SMS.
    std::function<void(TCustomContactRepository* contact, const QString& number)> OnSendSMS;
    // The selected speed dial's number while the focus is inside the speed dial panel; empty otherwise
    // (unassigned: never).
    std::function<QString()> FocusedSpeedDialNumber;
    // Told when the directory's chosen contact changes, so the window works its call actions out again.
    std::function<void()> OnContactChosen;

    // The directory groups the contact is in (a group once for each of its numbers there).
    static QStringList DirectoryGroupsOf(TCustomContactRepository& contact);

private:
    // A contact chosen or let go in a directory list: the contact actions and the window's others follow.
    void ContactChosen();
    // What the contact details form is opened with: the contact (nullptr for an unknown caller), the
    // kind (1 internal, 2 external) and the number of the call it was opened for.
    struct TDetailsSubject {
        TCustomContactRepository* Contact = nullptr;
        int32_t Kind = 1;
        QString Number;
    };
    std::optional<TDetailsSubject> DetailsSubject(TSelectedDisplaySource source) const;
    struct TDirectoryGroupRules {
        bool DeleteAllowed = false;
        bool RemoveAllowed = false;
    };
    // Deleting needs the right for the contact's kind, a source that may be changed and every group the
    // contact is in amendable; removing it from the active tab's group needs another group to keep it.
    TDirectoryGroupRules GroupRules(TCustomContactRepository* contact, bool publisher) const;
    void ContactAdded(const QString& contactRef) override;
    void ContactDeleted(const QString& contactRef) override;
    void OfferDownloadedChoices(TUpdateContactForm& form);
    void RunForm(TUpdateContactForm& form);
    // The directory's contact of a number; nullptr when none is known.
    static TCustomContactRepository* ContactOfNumber(const QString& number);

    QWidget& FWindow;
    TConsoleActionRegistry& FActions;
    TDirectoryArea& FArea;
    IContactChangeListener* FPreviousListener = nullptr;
    bool FStatesDue = false;
};

// The contact actions of the window, held by it.
TWindowContactActions* GP_MakeWindowContactActions(QWidget& window, TConsoleActionRegistry& actions,
                                                   TDirectoryArea& area);
