/*
 * Runs the console's single presence window, which warns about a contact's presence before a call
 * or lists the contact's alternate numbers. The menu actions and ShowPresenceWarning lead to Open,
 * which makes the form on first use, gathers the contact's details, statuses and alternates, and
 * shows it. While it is up, changes of lamps, statuses and alternates are passed on to it, and
 * code that wants the chosen directory row asks it before looking at the directory's own
 * selection. The form shares the window's call-control actions, so their states are adjusted while
 * it is open and worked out again once it closes.
 */
#include "console_window/WindowPresenceWarning.h"

#include "call_handling/ActionStates.h"
#include "call_handling/PresenceStartup.h"
#include "call_lists/AppGraphics.h"
#include "call_lists/CallListModels.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "call_lists/KeldryDrawingStyle.h"
#include "call_lists/LampPictures.h"
#include "console_session/ConsoleCTILink.h"
#include "console_session/TextPresenceWindow.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleActions.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/HeaderPainting.h"
#include "console_window/SelectedDisplayObject.h"
#include "core/ExceptionHandling.h"
#include "core/ServiceRegistry.h"
#include "cti/CTIServer.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "presence/BLFResource.h"
#include "presence/ContactPresence.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/SerialCall.h"
#include "session/calls/ServiceQCall.h"
#include "session/contacts/ContactRows.h"
#include "session/environment/LocalEnvironment.h"
#include "session/environment/RRGDetails.h"

#include <QAction>

namespace {

// The window's call-control actions on the presence window's tool bar, in this order.
const char* const kPresenceWarningActions[] = {"CallControlBLFAnswerAction",
                                               "CallControlCallAction",
                                               "CallControlConsultAction",
                                               "BlindTransferAction",
                                               "CallControlTransferToVoicemailAction",
                                               "CallControlHoldAction",
                                               "CallControlHoldWithNotesAction",
                                               "CallControlStartConferenceAction",
                                               "CallControlParkAction",
                                               "CallControlParkWithNotesAction",
                                               "CallControlPageAction",
                                               "SerialCallAction"};

// What a window opened for a stopped serial call holds back until it shows (then the window's own action
// states hold them back).
const char* const kHeldForSerialCall[] = {"CallControlCallAction",
                                          "CallControlConsultAction",
                                          "BlindTransferAction",
                                          "CallControlTransferToVoicemailAction",
                                          "CallControlHoldAction",
                                          "CallControlHoldWithNotesAction",
                                          "CallControlStartConferenceAction",
                                          "CallControlParkAction",
                                          "CallControlParkWithNotesAction",
                                          "CallControlPageAction"};

// The call of that id has a serial call with entries that waits on its presence check.
bool SerialCallStoppedAtPresence(int32_t callID) {
    // A negative id means that no call is involved; the menu actions pass -1 when the selection
    // has no call.
    if (callID < 0) return false;
    TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
    // The extension's own calls are searched first, and the service queue's only when that finds
    // nothing.
    TCustomCallObject* call = extension ? extension->FindCall(callID) : nullptr;
    if (!call && G_ServiceQueueList) call = G_ServiceQueueList->ServiceCalls.FindCall(callID);
    const auto* serial = call ? dynamic_cast<const TSerialCall*>(call->SerialCall.get()) : nullptr;
    // All three must hold: a serial call without entries, or one whose check is no longer pending,
    // does not count as stopped.
    return serial && serial->Count() > 0 && serial->PresenceCheckPending;
}

} // namespace

// Only connects the actions and registers the object; the form itself waits for the first Open.
// The window is the QObject parent and deletes this object.
TWindowPresenceWarning::TWindowPresenceWarning(TConsoleWindow& window, std::function<TConsoleCTILink*()> cti,
                                               std::function<const TTextPresenceWindow*()> presenceRows)
    : QObject(&window), FWindow(window), FCTI(std::move(cti)), FPresenceRows(std::move(presenceRows)) {
    // GP_PresenceWindowChosenNumber finds this object among the window's children by this name, so
    // both places must change together.
    setObjectName(QStringLiteral("WindowPresenceWarning"));
    window.SetPresenceWarning(this);
    // The directory's entries work on the directory's contact; the call menu's on the selected current
    // call's unless the operator works in a directory list.
    for (const bool directory : {false, true}) {
        if (QAction* action = window.Actions().Action(directory ? "DirectoryViewAltNosPresenceAction"
                                                                : "ContactsViewAltNosPresenceAction"))
            connect(action, &QAction::triggered, this,
                    [this, directory] { ViewAltNosPresenceActionExecute(directory); });
        if (QAction* action = window.Actions().Action(directory ? "DirectoryViewAlternateNumbersAction"
                                                                : "ContactsViewAlternateNumbersAction"))
            connect(action, &QAction::triggered, this,
                    [this, directory] { ViewAlternateNumbersActionExecute(directory); });
    }
    GP_RegisterService<IBLFPresenceWindow>(this);
    GP_RegisterService<IAlternatesInView>(this);
    GP_AddPresenceFormsFollower(this);
}

// Withdraws the registrations in the reverse order of the constructor, before the members go, so
// that no call arrives through them at a half-destroyed object.
TWindowPresenceWarning::~TWindowPresenceWarning() {
    GP_RemovePresenceFormsFollower(this);
    GP_UnregisterService<IAlternatesInView>(this);
    GP_UnregisterService<IBLFPresenceWindow>(this);
}

// Reads the active directory frame at each call, so the answer follows the operator from tab to
// tab and row to row; without an active frame it is null.
TCustomContactRepository* TWindowPresenceWarning::SelectedContact() const {
    TDirectoryFrame* frame = FWindow.DirectoryArea().ActiveFrame();
    if (!frame) return nullptr;
    TDirectoryListView& list = frame->ListView();
    return list.Model().ContactAt(list.SelectedRow());
}

// Makes and wires the form once. Later openings reuse it, which also keeps the connections below
// from being made twice. The callbacks look up the link, the frame and the contact when they are
// called, because these may change between openings.
void TWindowPresenceWarning::MakeForm() {
    if (FForm) return;
    FForm = new TPresenceSetWarningForm(&FWindow);
    FForm->setObjectName(QStringLiteral("PresenceSetWarningForm"));
    FForm->LampPicture = [](int32_t image) { return GP_LampPicture(image, true); };
    FForm->StatusPicture = [](int32_t image) { return GP_LargeOrStatusPicture(image); };
    FForm->AltNumbersFrame->Model().Picture = [](int32_t image) { return GP_MainPicture(image); };
    // The header shows its picture columns' pictures as the directory lists do.
    GP_DrawAltNumbersHeaderPictures(*FForm->AltNumbersFrame);
    // Passes true because only a change of the chosen alternate may decide anew whether Call is
    // offered; the form's own requests pass false and leave Call as the window worked it out.
    FForm->AltNumbersFrame->OnSelectionChanged = [this] { SetBtnStates(true); };
    FForm->OnButtonStates = [this] { SetBtnStates(false); };
    // QDialog emits finished however the dialog ends, accepted or rejected, and after exec as well
    // as open, so one connection covers both ways of showing it.
    connect(FForm, &QDialog::finished, this, [this] { FormClosed(); });
    // Whatever else works the action states out while the window is open for no serial call, Serial Call
    // stays off.
    if (QAction* serial = FWindow.Actions().Action("SerialCallAction"))
        connect(serial, &QAction::changed, this, [this, serial] {
            // Disabling the action emits changed again and re-enters this handler. The isEnabled
            // test ends that: on the second pass the action is already off and nothing more
            // happens.
            if (FForm && FForm->isVisible() && !FForm->SerialCall() && serial->isEnabled())
                serial->setEnabled(false);
        });
    FForm->Link.CTIServer = [this]() -> TCTIServer* {
        TConsoleCTILink* link = FCTI ? FCTI() : nullptr;
        return link ? link->Link() : nullptr;
    };
    // Returns false, with driver and partitions untouched, when the number has no contact or no
    // group is found, so the caller must test the result before using them.
    FForm->Link.GroupOf = [](const TPhoneDisplayObject& extension, QString& driver, QString& partitions) {
        const TCustomContactRepository* contact = extension.Row();
        // The contact's own group, else the operator's by priority, as the directory's lamps take it.
        TRRGDetails* group = contact ? GP_PresenceWarningGroupOf(*contact) : nullptr;
        if (!group) return false;
        driver = GP_GetCTIDriver(group, ntINTNL);
        partitions = GP_GetCTIPartitions(group);
        return true;
    };
    // Captured by value in the two callbacks below, because the local goes when MakeForm returns.
    // Without a CTI link nothing may be monitored.
    const auto allowed = [this](bool resources, const QString& driver) {
        TCTIServer* cti = FForm->Link.CTIServer();
        if (!cti) return false;
        return resources ? cti->AllowMonitorResources(driver, slControl)
                         : cti->AllowMonitorDevices(driver, slControl);
    };
    FForm->Link.CanMonitorResource = [allowed](const QString& driver) { return allowed(true, driver); };
    FForm->Link.CanMonitorDevice = [allowed](const QString& driver) { return allowed(false, driver); };
    // These are the window's own actions, not copies, so a state set on one shows wherever the
    // window offers it. The order of the names is the order on the tool bar, and a name the
    // registry lacks is skipped.
    QList<QAction*> actions;
    for (const char* name : kPresenceWarningActions)
        if (QAction* action = FWindow.Actions().Action(name)) actions << action;
    FForm->SetCallControlActions(actions);
    FForm->BrowseList = [this]() -> QAbstractItemView* {
        TDirectoryFrame* frame = FWindow.DirectoryArea().ActiveFrame();
        return frame ? &frame->ListView() : nullptr;
    };
    // Gathers the details in the same order as Open, so a contact reached by browsing is described
    // like one the form was opened on. With no contact selected it returns false and contact is
    // null.
    FForm->BrowsedSubject = [this](TPresenceWarningSubject& subject, TCustomContactRepository*& contact) {
        contact = SelectedContact();
        if (!contact) return false;
        SubjectOf(*contact, subject);
        GP_PresenceWarningAlternatesOf(*contact, subject);
        return true;
    };
}

// Merges two sources by driver type: the contact's own statuses come first, then those watched by
// the text presence window replace them where present. If the contact has types 0 and 1 and the
// watched set only type 1, type 0 stays the contact's and type 1 becomes the watched one.
void TWindowPresenceWarning::StatusesOf(TCustomContactRepository& contact,
                                        TPresenceStatuses& statuses) const {
    // The array may hold an earlier contact's pointers, so it is cleared before either source
    // writes to it.
    statuses.fill(nullptr);
    if (auto* own = dynamic_cast<TContactPresence*>(contact.Presence()))
        for (TDriverType type : kDriverTypes)
            statuses[type] = own->PresenceStatus(type);
    const TTextPresenceWindow* rows = FPresenceRows ? FPresenceRows() : nullptr;
    TPresenceStatuses watched{};
    TRRGDetails* group = nullptr;
    // Without a watched entry for this contact the contact's own statuses stand. The group is
    // filled only because the lookup asks for it.
    if (!rows || !rows->FindContactPresence(contact.ContactRef, watched, group)) return;
    for (TDriverType type : kDriverTypes)
        if (watched[type]) statuses[type] = watched[type];
}

// The merged statuses must come second: StatusesOf clears the array and refills it, so they
// replace whatever the first call put there.
void TWindowPresenceWarning::SubjectOf(TCustomContactRepository& contact,
                                       TPresenceWarningSubject& subject) const {
    GP_PresenceWarningSubjectOf(contact, subject);
    StatusesOf(contact, subject.Statuses);
}

// Common path of all openings. An excludedType of -1 leaves out no number type, and a callID of -1
// means no call. With wait the call returns only after the form has closed; otherwise it returns
// at once and the form stays open over the window.
void TWindowPresenceWarning::Open(TCustomContactRepository& contact, int32_t mode, int32_t excludedType,
                                  bool wait, int32_t callID) {
    MakeForm();
    // Set before the form shows, since WarningCallID hands it out as soon as the form is visible.
    FWarningCallID = callID;
    TPresenceWarningSubject subject;
    SubjectOf(contact, subject);
    GP_PresenceWarningAlternatesOf(contact, subject);
    // Written after the alternates have been gathered, so that the gathering cannot overwrite the
    // two settings. The mode serves both as the list kind and, cast, as the form's mode.
    subject.Alternates.ExcludedType = excludedType;
    subject.Alternates.ListKind = mode;
    FForm->SetContact(&contact);
    const bool vioc = G_LocalEnvironment && G_LocalEnvironment->IsVIOCRole();
    FForm->SetEnvironment(subject, TPresenceWarningMode(mode), vioc, SerialCallStoppedAtPresence(callID));
    if (wait)
        FForm->exec();
    else
        FForm->open();
}

// Does not wait, so the caller goes on while the operator decides; no number type is left out.
void TWindowPresenceWarning::ShowPresenceWarning(TCustomContactRepository& contact, int32_t callID) {
    Open(contact, pwmPresenceWarning, -1, false, callID);
}

// Lets the window work out its usual states first and then changes what this form needs. The order
// matters, as SetupToolButtonState would otherwise undo the changes.
void TWindowPresenceWarning::SetBtnStates(bool alternateChosen) {
    if (!FForm) return;
    GP_CatchLogContinue("TPresenceSetWarningForm.SetBtnStates", [&] {
        FWindow.CallPanels().SetupToolButtonState();
        QAction* serial = FWindow.Actions().Action("SerialCallAction");
        if (!FForm->SerialCall()) {
            // Call is offered for a dialable alternate number while the operator has no call of his own.
            const TAltNumbersRow* row = FForm->AltNumbersFrame->SelectedItem();
            // A number of blanks only, or no row at all, turns Call off. A number such as 200
            // turns it on while the list of current calls is empty, and off again once it holds
            // one row.
            QAction* call = FWindow.Actions().Action("CallControlCallAction");
            if (call && alternateChosen)
                call->setEnabled(row && !row->Number().trimmed().isEmpty() &&
                                 FWindow.CallPanels().CurrentCalls().rowCount() == 0);
            if (serial) serial->setEnabled(false);
            return;
        }
        // From here on the form has a serial call. Until it shows, the listed actions are held off
        // and Serial Call is turned on; Answer is not in that list and keeps its worked-out state.
        // Once visible, the window's own states stand.
        if (FForm->isVisible()) return;
        for (const char* name : kHeldForSerialCall)
            if (QAction* action = FWindow.Actions().Action(name)) action->setEnabled(false);
        if (serial) serial->setEnabled(true);
    });
}

// The blank states go first and the worked-out ones second; the other way round the blank ones
// would be what remains.
void TWindowPresenceWarning::FormClosed() {
    GP_CatchLogContinue("TPresenceSetWarningForm.FormClose", [&] {
        // What the window changed is not the worked-out states': they are applied afresh.
        FWindow.CallPanels().ApplyActionStates(TActionStates{});
        FWindow.CallPanels().SetupToolButtonState();
    });
}

// FWarningCallID keeps its last value after the form closes, so the visibility test is what stops
// an old call from being reported.
int32_t TWindowPresenceWarning::WarningCallID() const {
    return FForm && FForm->isVisible() ? FWarningCallID : -1;
}

// There is one form for all contacts, so a request made while it is visible is ignored rather than
// switching it to another contact. From the directory only the directory's selection counts;
// otherwise any selected object does.
void TWindowPresenceWarning::ViewAltNosPresenceActionExecute(bool fromDirectory) {
    GP_CatchLogContinue("TConsoleForm.ContactsViewAlternateNumbersActionExecute", [&] {
        if (FForm && FForm->isVisible()) return;
        const TSelectedDisplayObject selected =
            GP_SelectedDisplayObject(FWindow, fromDirectory ? sdsDirectory : sdsAny);
        // A contact without a number has nothing to show, however the action was reached.
        if (!selected.Contact || selected.Number.trimmed().isEmpty()) return;
        Open(*selected.Contact, pwmAlternatesWithPresence, -1, true,
             selected.Call ? selected.Call->CallID : -1);
    });
}

// Like the presence variant, but without the presence mode, and only for a contact whose
// alternates indicator is not 0, since the list would have nothing to offer.
void TWindowPresenceWarning::ViewAlternateNumbersActionExecute(bool fromDirectory) {
    GP_CatchLogContinue("TConsoleForm.ContactsViewAlternateNumbersActionExecute", [&] {
        if (FForm && FForm->isVisible()) return;
        // The selected row also decides what is left out: a row of number type 2 excludes type 2,
        // and a selection without a row passes -1.
        const TSelectedDisplayObject selected =
            GP_SelectedDisplayObject(FWindow, fromDirectory ? sdsDirectory : sdsAny);
        if (!selected.Contact || selected.Number.trimmed().isEmpty()) return;
        if (selected.Contact->GetAlternatesIndicator() == 0) return;
        // The number the operator starts from is left out of the list.
        Open(*selected.Contact, pwmAlternatesOnly, selected.Row ? selected.Row->GetNumberType() : -1, true,
             selected.Call ? selected.Call->CallID : -1);
    });
}

// True means that the form answers for the choice, not that something was chosen: contact and row
// may still be null. On false the outputs have been cleared, so no earlier values remain in them.
bool TWindowPresenceWarning::ChosenNumber(TCustomContactRepository*& contact, TPhoneDisplayObject*& row,
                                          QString& number) const {
    contact = nullptr;
    row = nullptr;
    number.clear();
    if (!FForm || !FForm->isVisible() || !FForm->Prepared()) return false;
    // The window's choice stands, none included: the directory behind it is another contact's.
    FForm->GetSelectedObject(contact, row, number);
    return true;
}

// A prepared form is served before it is visible too, so that a lamp that changes between
// preparing and showing is not missed.
void TWindowPresenceWarning::LampChanged(TCustomBLFResource* resource) {
    if (FForm && (FForm->isVisible() || FForm->Prepared())) FForm->RefreshPhoneStatus(resource);
}

void TWindowPresenceWarning::UpdatePresenceStatus(const QString& contactRef, int32_t driverType) {
    // The range test must come before the cast to TDriverType further down, which would accept any
    // number.
    if (!FForm || !FForm->isVisible() || driverType < 0 || driverType >= kDriverTypeCount) return;
    // Contacts are compared by reference string, not by object, so a notice about the same contact
    // matches whichever object it came from.
    TCustomContactRepository* contact = FForm->Contact();
    if (!contact || contact->ContactRef != contactRef) return;
    GP_CatchLogContinue("GP_RefreshPresenceForms", [&] {
        // The whole subject is gathered again, because the default text and the own-source flag
        // travel with the statuses; the driver type tells the form which source changed.
        TPresenceWarningSubject now;
        SubjectOf(*contact, now);
        FForm->FollowContactPresence(now.Statuses, now.DefaultStatusText, now.OwnSourceEnabled,
                                     TDriverType(driverType));
    });
}

// A form that is prepared but not yet visible is reset as well, as it may already rely on the
// device.
void TWindowPresenceWarning::DeviceFreed() {
    if (FForm && (FForm->isVisible() || FForm->Prepared())) FForm->Reset();
}

// Ignored unless the form is visible and shows this very contact; the list is then read again from
// the contact.
void TWindowPresenceWarning::ShowAlternates(const QString& contactRef) {
    if (!FForm || !FForm->isVisible()) return;
    TCustomContactRepository* contact = FForm->Contact();
    if (contact && contact->ContactRef == contactRef) FForm->RefreshAlternates(contact);
}

// Takes one alternate out of the visible list. The owner must be the contact on show, as another
// contact's alternates are not in the list.
void TWindowPresenceWarning::RemoveAlternateRow(const QString& ownerRef, const QString& itemRef) {
    if (!FForm || !FForm->isVisible()) return;
    TCustomContactRepository* contact = FForm->Contact();
    if (!contact || contact->ContactRef != ownerRef) return;
    // Told before the contact lets it go, its row leaves; told after, the row's object is gone already
    // and the list is read again from what the contact holds now.
    const TCustomAlternateDisplayObject* alternate = nullptr;
    // The assistant is held apart from the Alternates list, so it is tested on its own; a match
    // here skips the loop below.
    if (contact->Assistant() && contact->Assistant()->Details.ItemRef == itemRef)
        alternate = contact->Assistant();
    // Ends at the first match: if the item at index 1 has the reference, index 2 is not read.
    for (int32_t index = 0; !alternate && index < contact->Alternates.Count(); ++index)
        if (contact->Alternates.GetItem(index)->Details.ItemRef == itemRef)
            alternate = contact->Alternates.GetItem(index);
    if (alternate)
        FForm->RemoveAlternate(alternate);
    else
        FForm->RefreshAlternates(contact);
}

// Returns false and leaves the outputs untouched when the window has no such child, so callers
// must not rely on them being cleared in that case.
bool GP_PresenceWindowChosenNumber(const QObject& window, TCustomContactRepository*& contact,
                                   TPhoneDisplayObject*& row, QString& number) {
    const auto* hook = dynamic_cast<const TWindowPresenceWarning*>(
        window.findChild<QObject*>(QStringLiteral("WindowPresenceWarning")));
    return hook && hook->ChosenNumber(contact, row, number);
}

// The presence window has the first say: while it answers, its choice is final even if it is
// empty, and the directory's selection behind it is not used.
void GP_ChosenDirectoryRow(TConsoleWindow& window, TCustomContactRepository*& contact,
                           TPhoneDisplayObject*& row) {
    QString number;
    if (GP_PresenceWindowChosenNumber(window, contact, row, number)) return;
    // Cleared here because the lookup above may have returned without touching them; each early
    // return below then reports no row.
    contact = nullptr;
    row = nullptr;
    TDirectoryListView* chosen = window.DirectoryArea().ChosenList();
    if (!chosen) return;
    TDirectoryListView& list = *chosen;
    const int32_t selected = list.SelectedRow();
    // A negative row means that nothing is selected, and must not reach the model as an index.
    if (selected < 0) return;
    contact = list.Model().ContactAt(selected);
    row = list.Model().NumberAt(selected);
}

// The returned object belongs to the window, so the caller must not delete it.
TWindowPresenceWarning*
GP_BindWindowPresenceWarning(TConsoleWindow& window, std::function<TConsoleCTILink*()> cti,
                             std::function<const TTextPresenceWindow*()> presenceRows) {
    return new TWindowPresenceWarning(window, std::move(cti), std::move(presenceRows));
}
