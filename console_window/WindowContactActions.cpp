#include "console_window/WindowContactActions.h"

#include "call_handling/ContactRequests.h"
#include "call_handling/DialKeyDestination.h"
#include "console_window/ConsoleActions.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/ContactSideBar.h"
#include "console_window/CrossTabSearchForm.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/MessageBoxes.h"
#include "console_window/NewContactTab.h"
#include "console_window/TextUtilities.h"
#include "console_window/WindowAlternatePicker.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/DirectoryRecords.h"
#include "dialogs/AddContactHelper.h"
#include "dialogs/CallReplyForms.h"
#include "dialogs/ContactDetailsForm.h"
#include "directory/db/DBContactRepository.h"
#include "session/calls/LocalCall.h"
#include "session/contacts/ContactItems.h"
#include "session/contacts/ContactRows.h"
#include "session/contacts/DirectoryGroups.h"
#include "session/environment/EnvironmentServices.h"
#include "session/environment/LocalEnvironment.h"
#include "session/model/DisplayColumn.h"
#include "session/threads/AppTimer.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int32_t kDetailsPage = 1;
constexpr int32_t kNotesPage = 0;

bool ContactActionsLoggedIn() {
    return G_LocalEnvironment && G_LocalEnvironment->LoggedIn();
}

bool ContactActionsOnPublisher() {
    return GP_Service<IEnvironmentConnection>().IsConnectedToPublisher();
}

// A contact of the directory database holds only its row of the search: the contact details form reads
// the contact's items, which are read from the database for as long as the form is open and freed after.
class TFormDatabaseDetails {
public:
    explicit TFormDatabaseDetails(TCustomContactRepository* contact) {
        auto* row = dynamic_cast<TDBContactRepository*>(contact);
        if (!row || row->ContactDetails) return;
        FDetails = GP_Service<IDBContactReads>().CreateContactObject(*row);
        if (!FDetails) return;
        FRow = row;
        FContactRef = row->ContactRef;
        row->ContactDetails = FDetails.get();
    }
    ~TFormDatabaseDetails() {
        // The row stays the contact's while the list still holds it under its reference.
        if (!FRow || !G_ContactRepositoryList) return;
        const int index = G_ContactRepositoryList->IndexOf(FContactRef);
        if (index >= 0 && G_ContactRepositoryList->GetItem(index) == FRow &&
            FRow->ContactDetails == FDetails.get())
            FRow->ContactDetails = nullptr;
    }
    TFormDatabaseDetails(const TFormDatabaseDetails&) = delete;
    TFormDatabaseDetails& operator=(const TFormDatabaseDetails&) = delete;

private:
    std::unique_ptr<TDBContactDetails> FDetails;
    TDBContactRepository* FRow = nullptr;
    QString FContactRef;
};

} // namespace

TWindowContactActions::TWindowContactActions(QWidget& window, TConsoleActionRegistry& actions,
                                             TDirectoryArea& area)
    : QObject(&window), FWindow(window), FActions(actions), FArea(area) {
    setObjectName(QStringLiteral("WindowContactActions"));
    FPreviousListener = GP_FindService<IContactChangeListener>();
    GP_RegisterService<IContactChangeListener>(this);
    const auto bind = [&](const char* name, std::function<void()> handler) {
        if (QAction* action = FActions.Action(name))
            connect(action, &QAction::triggered, this, [handler] { handler(); });
    };
    // The call menu's Contact Details is the selected call's contact; its Contact Notes the contact the
    // operator works on; the directory's entries the directory's contact.
    bind("ContactsPropertiesAction",
         [this] { ContactsPropertiesActionExecute(kDetailsPage, sdsCurrentCall); });
    bind("DirectoryContactsPropertiesAction",
         [this] { ContactsPropertiesActionExecute(kDetailsPage, sdsDirectory); });
    bind("ContactsNotesAction", [this] { ContactsPropertiesActionExecute(kNotesPage, sdsAny); });
    bind("DirectoryContactsNotesAction",
         [this] { ContactsPropertiesActionExecute(kNotesPage, sdsDirectory); });
    bind("ContactsAddContactAction", [this] { ContactsAddContactActionExecute(); });
    bind("ContactsDeleteContactAction", [this] { ContactsDeleteContactActionExecute(); });
    bind("ContactsSendEMailAction", [this] { ContactsSendEMailActionExecute(); });
    bind("DirectorySendEMailAction", [this] { ContactsSendEMailActionExecute(); });
    bind("SendSMSAction", [this] { SendSMSActionExecute(); });
    bind("DirectorySendSMSAction", [this] { SendSMSActionExecute(); });
    // The states follow the selection of every directory tab and the tab shown.
    const auto follow = [this](int page) {
        auto* frame = dynamic_cast<TDirectoryFrame*>(FArea.Pages().widget(page));
        if (!frame || frame->property("followedByContactActions").toBool()) return;
        frame->setProperty("followedByContactActions", true);
        connect(frame->ListView().selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { ContactChosen(); });
        connect(&frame->ListView().Model(), &QAbstractItemModel::modelReset, this,
                [this] { ContactChosen(); });
        // A row drawn again may show a contact the server changed (an address added, a group left): the
        // states follow once the changes of the moment are in.
        // Only the selected contact's row counts: the other rows' lamps and presence change all the time.
        connect(
            &frame->ListView().Model(), &QAbstractItemModel::dataChanged, this,
            [this, list = &frame->ListView()](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                if (!list->ChangeReachesSelection(topLeft.row(), bottomRight.row())) return;
                if (FStatesDue) return;
                FStatesDue = true;
                QTimer::singleShot(0, this, [this] {
                    FStatesDue = false;
                    SetContactOptionsFromPermissions();
                });
            });
    };
    for (int page = 0; page < FArea.Pages().count(); ++page)
        follow(page);
    // And the cross-tab window's, which they work on while it shows; it shows rows and lets them go as it
    // opens and closes.
    FArea.WhenCrossTabFormMade([self = QPointer<TWindowContactActions>(this)](TCrossTabSearchForm& crossTab) {
        if (!self) return;
        TDirectoryListView& list = crossTab.ListView();
        connect(list.selectionModel(), &QItemSelectionModel::selectionChanged, self,
                [self] { self->ContactChosen(); });
        connect(&list.Model(), &QAbstractItemModel::modelReset, self, [self] { self->ContactChosen(); });
    });
    connect(&FArea.Pages(), &QTabWidget::currentChanged, this, [this, follow](int page) {
        follow(page);
        ContactChosen();
    });
    SetContactOptionsFromPermissions();
}

TWindowContactActions::~TWindowContactActions() {
    if (GP_FindService<IContactChangeListener>() == this)
        GP_RegisterService<IContactChangeListener>(FPreviousListener);
}

TCustomContactRepository* TWindowContactActions::SelectedContact() const {
    if (!ContactActionsLoggedIn()) return nullptr;
    // The cross-tab window's contact while it shows, else the active tab's.
    TDirectoryListView* list = FArea.ChosenList();
    if (!list) return nullptr;
    return list->Model().ContactAt(list->SelectedRow());
}

QStringList TWindowContactActions::EMailCandidates(const TCustomContactRepository& contact) {
    QStringList candidates;
    for (TContactField field :
         {cfEmail1, cfEmail2, cfEmail3, cfUserField1, cfUserField2, cfUserField3, cfUserProfile}) {
        const QString address = contact.Field(field).trimmed();
        if (GP_ValidEmail(address)) candidates << address;
    }
    return candidates;
}

QStringList TWindowContactActions::DirectoryGroupsOf(TCustomContactRepository& contact) {
    QStringList groups;
    if (auto* row = dynamic_cast<TDBContactRepository*>(&contact)) {
        for (const TDirectoryGroupNumber& number : row->GetDirGroupNumbers())
            groups << number.GroupRef;
        return groups;
    }
    if (!G_DirectoryGroupList) return groups;
    for (int i = 0; i < G_DirectoryGroupList->GetCount(); ++i) {
        const TDirectoryGroup* group = G_DirectoryGroupList->GetItem(i);
        if (!group) continue;
        for (int n = 0; n < group->GroupNumbers.GetCount(); ++n)
            if (const TICDDirectoryGroupNumber* number = group->GroupNumbers.GetItem(n);
                number && number->ContactRef == contact.ContactRef)
                groups << group->Reference;
    }
    return groups;
}

TWindowContactActions::TDirectoryGroupRules
TWindowContactActions::GroupRules(TCustomContactRepository* contact, bool publisher) const {
    TDirectoryGroupRules rules;
    const TLocalEnvironment* env = G_LocalEnvironment;
    if (!contact || !env || !publisher || !FArea.isVisibleTo(&FWindow)) return rules;
    const bool mayDelete =
        contact->ContactType() == 1 ? env->CanDeleteInternalContacts() : env->CanDeleteExternalContacts();
    const TDirectoryFrame* frame = FArea.ActiveFrame();
    const bool inGroup = frame && frame->GroupRef() != QLatin1String("ALL") && !frame->GroupRef().isEmpty();
    if (!mayDelete && !inGroup) return rules;
    const QStringList groups = DirectoryGroupsOf(*contact);
    bool everyAmendable = true;
    for (const QString& group : groups) {
        // A contact in a group the operator may not change is not the operator's to delete.
        if (!GP_DirGroupAmendAllowed(group)) {
            everyAmendable = false;
            continue;
        }
        // Removed from the active group only while it stays in another.
        if (inGroup && group == frame->GroupRef()) rules.RemoveAllowed = groups.size() > 1;
    }
    const TExternalSource* source = contact->GetExternalSource();
    const bool readOnly =
        source && source->AccessCode().compare(QLatin1String("R"), Qt::CaseInsensitive) == 0;
    rules.DeleteAllowed = mayDelete && everyAmendable && !readOnly;
    return rules;
}

void TWindowContactActions::ContactChosen() {
    SetContactOptionsFromPermissions();
    if (OnContactChosen) OnContactChosen();
}

void TWindowContactActions::SetContactOptionsFromPermissions() {
    GP_CatchLogContinue("TConsoleForm.SetContactOptionsFromPermissions", [&] {
        const TLocalEnvironment* env = G_LocalEnvironment;
        const bool loggedIn = ContactActionsLoggedIn();
        const bool publisher = loggedIn && ContactActionsOnPublisher();
        TCustomContactRepository* contact = SelectedContact();
        const auto set = [&](const char* name, bool visible, bool enabled) {
            QAction* action = FActions.Action(name);
            if (!action) return;
            action->setVisible(visible);
            action->setEnabled(visible && enabled);
        };
        for (const char* name : {"DirectoryContactsPropertiesAction", "DirectoryContactsNotesAction"})
            set(name, loggedIn, contact != nullptr);
        set("ContactsPropertiesAction", loggedIn, DetailsSubject(sdsCurrentCall).has_value());
        set("ContactsNotesAction", loggedIn, DetailsSubject(sdsAny).has_value());
        const bool mayAdd =
            env && publisher && (env->CanAddInternalContacts() || env->CanAddExternalContacts());
        // A contact that could join no directory group could not be seen: adding needs an amendable group.
        set("ContactsAddContactAction", mayAdd, !GP_PopulateAmendableDirGroups().empty());
        const bool mayDelete = env && (env->CanDeleteInternalContacts() || env->CanDeleteExternalContacts());
        const TDirectoryGroupRules groups = GroupRules(contact, publisher);
        set("ContactsDeleteContactAction", loggedIn && mayDelete, groups.DeleteAllowed);
        // Removing from a group is offered only where it can be done.
        set("RemoveContactDirGroupAction", groups.RemoveAllowed, groups.RemoveAllowed);
        const bool mail = contact && !EMailCandidates(*contact).isEmpty();
        set("ContactsSendEMailAction", loggedIn, mail);
        set("DirectorySendEMailAction", loggedIn, mail);
        const bool speedDial = FocusedSpeedDialNumber && !FocusedSpeedDialNumber().isEmpty();
        set("SendSMSAction", loggedIn && OnSendSMS != nullptr, contact != nullptr || speedDial);
        set("DirectorySendSMSAction", loggedIn && OnSendSMS != nullptr, contact != nullptr);
    });
}

void TWindowContactActions::RunForm(TUpdateContactForm& form) {
    // The assistant and alternates are picked from the active directory tab's contacts.
    form.PickAlternate = [this, &form](const TAlternatePick& pick) {
        TAlternatePickerForm picker(GP_AlternatePickerSourceOf(FArea, FActions), &form);
        picker.RowTexts = [](const TCustomContactRepository& contact) {
            return TUpdateContactForm::AlternateRowTexts(contact);
        };
        picker.SetEnvironment(pick);
        if (G_OnAlternatePickerShown) G_OnAlternatePickerShown(picker);
        return picker.exec() == QDialog::Accepted;
    };
    // Typed values of the predefined fields take the letter case the operator set for the field.
    form.FormatPredefinedText = [](const QString& fieldName, const QString& text) {
        const int index = G_FieldColumns ? G_FieldColumns->IndexOfFieldName(fieldName) : -1;
        return index < 0 ? text : GP_ApplyTextCase(text, G_FieldColumns->Columns(index)->PredefinedCase);
    };
    // A "Send Email" button of the form mails its address as the Send Email action does.
    form.SendEMail = [&form](const QString& address) {
        GP_WriteTraceLog("\"TUpdateContactForm.SendEMailPngBitBtnClick\",\"mailto:" + address + "\"");
        GP_SendEMail(&form, address, QString());
    };
    if (OnFormShown) OnFormShown(form);
    form.exec();
}

// The form offers the regions and groups that the Add Contact tab offers: those the session downloaded.
void TWindowContactActions::OfferDownloadedChoices(TUpdateContactForm& form) {
    TNewContactTab* tab = nullptr;
    // The console window's side bar is made when first needed, and it is needed now.
    if (auto* window = dynamic_cast<TConsoleWindow*>(&FWindow))
        tab = &window->ContactSideBar().NewContact();
    else
        for (QWidget* child : FWindow.findChildren<QWidget*>())
            if ((tab = dynamic_cast<TNewContactTab*>(child))) break;
    if (!tab) return;
    form.Choices = [tab](const QString& fieldName) {
        std::vector<TContactFormChoice> choices;
        for (const TNewContactChoice& choice : tab->Choices(fieldName))
            if (!choice.Reference.isEmpty()) choices.push_back({choice.Name, choice.Reference});
        return choices;
    };
}

std::optional<TWindowContactActions::TDetailsSubject>
TWindowContactActions::DetailsSubject(TSelectedDisplaySource source) const {
    auto* window = dynamic_cast<TConsoleWindow*>(&FWindow);
    if (!window) {
        TCustomContactRepository* contact = SelectedContact();
        if (!contact) return std::nullopt;
        return TDetailsSubject{contact, contact->ContactType(), QString()};
    }
    TSelectedDisplayObject selected = GP_SelectedDisplayObject(*window, source);
    // Without a chosen call the call menu's entries take the contact the operator works on.
    if (source == sdsCurrentCall && !selected.Call) selected = GP_SelectedDisplayObject(*window, sdsAny);
    TDetailsSubject subject{selected.Contact, 1, QString()};
    // A call gives its number, and the kind of contact it would be: external for an outside caller.
    if (selected.Call) {
        subject.Number = selected.Number;
        subject.Kind = !selected.Call->IsInternal() && ContactActionsLoggedIn() ? 2 : 1;
        if (!subject.Contact && subject.Number.isEmpty()) return std::nullopt;
    } else if (!subject.Contact) {
        return std::nullopt;
    }
    if (subject.Contact) subject.Kind = subject.Contact->ContactType();
    return subject;
}

void TWindowContactActions::ContactsPropertiesActionExecute(int32_t page, TSelectedDisplaySource source) {
    GP_CatchLogContinue("TConsoleForm.ContactsPropertiesActionExecute", [&] {
        const std::optional<TDetailsSubject> subject = DetailsSubject(source);
        if (!subject) return;
        TCustomContactRepository* contact = subject->Contact;
        const TFormDatabaseDetails details(contact);
        TUpdateContactForm form(&FWindow);
        OfferDownloadedChoices(form);
        // A caller the directory does not know: a new contact with the caller's number filled in.
        form.SetEnvironment(contact, subject->Kind, uint8_t(page), subject->Number);
        RunForm(form);
        if (form.ChosenNumber().isEmpty()) return;
        if (auto* dialBox = FWindow.findChild<QLineEdit*>(QStringLiteral("InternalDialingBox")))
            dialBox->setText(form.ChosenNumber());
        // The number waits in the dial box as if typed: dialled after the delay only with automatic dialling.
        if (G_AppTimer) {
            G_AppTimer->SetDialTimerState(false);
            if (G_DBUserPreferences && G_DBUserPreferences->AutoDial) {
                G_AppTimer->SetDialTimerState(true);
                GP_WriteTraceLog(QStringLiteral(
                    "\"TConsoleForm.ContactsPropertiesActionExecute\",\"G_AppTimer.DialTimerOn: Yes\""));
            }
        }
    });
}

void TWindowContactActions::ContactsAddContactActionExecute() {
    GP_CatchLogContinue("TConsoleForm.ContactsAddContactActionExecute", [&] {
        if (!ContactActionsLoggedIn()) return;
        TUpdateContactForm form(&FWindow);
        OfferDownloadedChoices(form);
        // A tab that keeps to external contacts adds an external one.
        const int32_t type = FArea.ActiveContactType() == QLatin1Char('E') ? 2 : 1;
        // On a personal group's tab the new contact joins that group.
        const TDirectoryFrame* frame = FArea.ActiveFrame();
        const bool groupTab =
            frame && frame != FArea.MainFrame() && frame->GroupRef() != QLatin1String("ALL");
        form.SetEnvironment(nullptr, type, uint8_t(kDetailsPage), QString(), groupTab,
                            groupTab ? frame->GroupRef() : QString());
        RunForm(form);
    });
}

void TWindowContactActions::ContactsDeleteContactActionExecute() {
    GP_CatchLogContinue("TConsoleForm.ContactsDeleteContactActionExecute", [&] {
        if (TCustomContactRepository* contact = SelectedContact())
            GP_DeleteContactFromServer(contact->ContactRef);
    });
}

void TWindowContactActions::ContactsSendEMailActionExecute() {
    static const QString kProcedure = QStringLiteral("TConsoleForm.ContactsSendEMailActionExecute");
    GP_CatchLogContinue("TConsoleForm.ContactsSendEMailActionExecute", [&] {
        TCustomContactRepository* contact = SelectedContact();
        const QStringList candidates = contact ? EMailCandidates(*contact) : QStringList();
        if (candidates.isEmpty()) {
            GP_WriteTraceLog("\"" + kProcedure + "\",\"No Email address specified\"");
            return;
        }
        QString address = candidates.first();
        if (candidates.size() > 1) {
            TEmailAddressForm choice(&FWindow);
            choice.SetEnvironment(candidates);
            address = choice.exec() == QDialog::Accepted ? choice.SelectedAddress() : QString();
        }
        if (address.isEmpty()) {
            GP_WriteTraceLog("\"" + kProcedure + "\",\"No Email address selected\"");
            return;
        }
        GP_WriteTraceLog("\"" + kProcedure + "\",\"mailto:" + address + "\"");
        GP_SendEMail(&FWindow, address, QString());
    });
}

void TWindowContactActions::SendSMSActionExecute() {
    GP_CatchLogContinue("TConsoleForm.SendSMSActionExecute", [&] {
        if (const QString speedDial = FocusedSpeedDialNumber ? FocusedSpeedDialNumber() : QString();
            !speedDial.isEmpty()) {
            SendSMSToNumber(speedDial);
            return;
        }
        TCustomContactRepository* contact = SelectedContact();
        if (!contact || !OnSendSMS) return;
        const TPhoneDisplayObject* phone = contact->Phones().GetPreferredNumber();
        const QString number = phone ? phone->NumberText().trimmed() : QString();
        const QString contactRef = contact->ContactRef;
        // Posted: the action returns before the dialog runs; the contact is looked for again by then.
        QTimer::singleShot(0, this, [this, contactRef, number] {
            TCustomContactRepository* selected = SelectedContact();
            if (OnSendSMS)
                OnSendSMS(selected && selected->ContactRef == contactRef ? selected : nullptr, number);
        });
    });
}

void TWindowContactActions::SendSMSToNumber(const QString& number) {
    GP_CatchLogContinue("TConsoleForm.SendSMSActionExecute", [&] {
        const QString trimmed = number.trimmed();
        if (trimmed.isEmpty() || !OnSendSMS) return;
        // Posted as from the directory; the contact is looked for by then, not kept across.
        QTimer::singleShot(0, this, [this, trimmed] {
            if (OnSendSMS) OnSendSMS(ContactOfNumber(trimmed), trimmed);
        });
    });
}

void TWindowContactActions::ContactPropertiesForNumber(const QString& number, bool internal) {
    GP_CatchLogContinue("TConsoleForm.ContactsPropertiesActionExecute", [&] {
        if (!ContactActionsLoggedIn()) return;
        TCustomContactRepository* contact = ContactOfNumber(number);
        const TFormDatabaseDetails details(contact);
        TUpdateContactForm form(&FWindow);
        OfferDownloadedChoices(form);
        form.SetEnvironment(contact,
                            contact    ? contact->ContactType()
                            : internal ? 1
                                       : 2,
                            uint8_t(kDetailsPage), number);
        RunForm(form);
        if (form.ChosenNumber().isEmpty()) return;
        if (auto* dialBox = FWindow.findChild<QLineEdit*>(QStringLiteral("InternalDialingBox")))
            dialBox->setText(form.ChosenNumber());
    });
}

TCustomContactRepository* TWindowContactActions::ContactOfNumber(const QString& number) {
    const QString digits = ReturnNumericOnlyString(number.trimmed());
    if (digits.isEmpty()) return nullptr;
    const std::optional<TContactSummary> found = GP_Service<IContactSummaryLookup>().FindNumber(digits);
    return found ? found->Contact : nullptr;
}

void TWindowContactActions::ContactDeleted(const QString& contactRef) {
    // Handed to the main thread; the form may have closed by then.
    QMetaObject::invokeMethod(
        this,
        [contactRef] {
            if (G_UpdateContactForm) G_UpdateContactForm->RemoveAlternateFromScreen(contactRef);
        },
        Qt::QueuedConnection);
}

void TWindowContactActions::ContactAdded(const QString& contactRef) {
    if (G_UpdateContactForm && G_UpdateContactForm->isVisible())
        G_UpdateContactForm->ContactAdded(contactRef);
    if (G_AddContactHelper) G_AddContactHelper->ProcessContactAddEvent(contactRef);
}

TWindowContactActions* GP_MakeWindowContactActions(QWidget& window, TConsoleActionRegistry& actions,
                                                   TDirectoryArea& area) {
    return new TWindowContactActions(window, actions, area);
}
