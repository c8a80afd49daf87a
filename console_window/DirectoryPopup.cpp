/*
 * Gathers the contact actions of the window's directory pop-up into a sub-menu and works out the
 * menu's action states whenever the pop-up is about to show. GP_SetupDirectoryPopup does the
 * rearranging and connects the showing to DirectoryPopupShown. That handler resolves the selected
 * contact and number once, so that the caption and the states describe the same row.
 * GP_SetDirectoryMenuStatus then collects plain facts about the window, contact, number and calls,
 * has the states computed from them and applies the result through the call panels.
 */
#include "console_window/DirectoryPopup.h"

#include "call_lists/CallListModels.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/CallListMenus.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleActions.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/PersonalGroupActions.h"
#include "console_window/StatusActions.h"
#include "console_window/WindowContactActions.h"
#include "console_window/WindowPresenceWarning.h"
#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "ct_client/codes/ICDCodes.h"
#include "directory/PhoneBLF.h"
#include "presence/model/DeviceSnapShot.h"
#include "session/calls/LocalCall.h"
#include "session/connection/ServerConnections.h"
#include "session/contacts/ContactRows.h"
#include "session/environment/LocalEnvironment.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMenu>

namespace {

// The contact's actions of the pop-up, in the sub-menu's order: its status windows, then e-mail, instant
// message, alternates, details, notes and calendar.
constexpr const char* kContactSubMenuActions[] = {"StatusDeviceAction",
                                                  "StatusCallsAction",
                                                  "StatusMessagesAction",
                                                  "StatusPresenceAction",
                                                  "StatusCalendarAction",
                                                  nullptr,
                                                  "DirectorySendEMailAction",
                                                  "DirectorySendInstantMessageAction",
                                                  "DirectoryViewAlternateNumbersAction",
                                                  "DirectoryContactsPropertiesAction",
                                                  "DirectoryContactsNotesAction",
                                                  "viewCalenderAction"};

void DirectoryPopupShown(TConsoleWindow& window, QMenu& contactMenu) {
    GP_CatchLogContinue("TConsoleForm.BLFPopupActionBarPopup", [&] {
        TCustomContactRepository* contact = nullptr;
        TPhoneDisplayObject* number = nullptr;
        GP_DirectorySelection(window, contact, number);
        contactMenu.setTitle(GP_ContactSubMenuCaption(contact));
        // Must come before the directory states: run afterwards, it could overwrite the states of
        // actions that both of them set.
        window.CallPanels().SetupToolButtonState();
        GP_SetDirectoryMenuStatus(window, contact, number);
    });
}

} // namespace

void GP_DirectorySelection(TConsoleWindow& window, TCustomContactRepository*& contact,
                           TPhoneDisplayObject*& number) {
    // The presence window's choice while it is open, else the selection of the cross-tab window or of
    // the active tab.
    QString chosen;
    // When the presence window answers, contact and number stay as it set them, and the lists are
    // not consulted.
    if (GP_PresenceWindowChosenNumber(window, contact, number, chosen)) return;
    // Cleared before the list is looked up, so a caller without a list gets two null pointers and
    // not its old values.
    contact = nullptr;
    number = nullptr;
    TDirectoryListView* list = window.DirectoryArea().ChosenList();
    if (!list) return;
    contact = list->Model().ContactAt(list->SelectedRow());
    number = list->Model().NumberAt(list->SelectedRow());
}

void GP_SetDirectoryMenuStatus(TConsoleWindow& window, TCustomContactRepository* contact,
                               TPhoneDisplayObject* number) {
    GP_CatchLogContinue("GP_SetDirectoryMenuStatus", [&] {
        TDirectoryFrame* frame = window.DirectoryArea().ActiveFrame();
        TCallPanels& panels = window.CallPanels();
        TDirectoryMenuFacts facts;
        facts.Visible = GP_VisibleActions(window.Actions(), GP_DirectoryMenuVisibilityActions());
        facts.LoggedIn = G_LocalEnvironment && G_LocalEnvironment->LoggedIn();
        // Without a local environment or its connections, the publisher counts as not connected.
        const TServerConnections* connections =
            G_LocalEnvironment ? G_LocalEnvironment->ServerConnections.get() : nullptr;
        facts.ConnectedToPublisher = connections && connections->IsConnectedToPublisher();
        facts.DirectoryListShown = frame != nullptr;
        // The personal group entries follow the tab the pop-up opened on.
        GP_FillPersonalGroupFacts(window, facts.Directory);
        GP_FillDirectoryMenuContact(contact, number, facts);
        GP_FillStatusMenuFacts(contact, number, facts);
        // The call at the number's phone, which may be picked up while it rings.
        if (const TCallDeviceSnapShot* ringing = number ? GP_GetBLFCurrentCall(*number) : nullptr)
            facts.SnapshotCallState = ringing->State;
        const TCallListModel& current = panels.CurrentCalls();
        // Rows that hold no TLocalCall are passed over, so CurrentCalls can be shorter than the
        // list.
        for (int32_t row = 0; row < current.rowCount(); ++row)
            if (const auto* call = dynamic_cast<const TLocalCall*>(current.CallAt(row)))
                facts.CurrentCalls.push_back(GP_DirectoryMenuCallOf(*call));
        // The call in hand: consulting the contact or clearing the operator's call to it depends on it.
        if (auto* view = qobject_cast<QAbstractItemView*>(window.Part(QStringLiteral("CurrentCallList"))))
            if (const QModelIndexList selected = view->selectionModel()->selectedIndexes();
                !selected.isEmpty())
                if (const auto* call =
                        dynamic_cast<const TLocalCall*>(current.CallAt(selected.first().row()))) {
                    // The facts below are set only together with CallSelected; without a selected
                    // local call they keep their defaults.
                    facts.CallSelected = true;
                    facts.DataItem = call->Instance == ICDAC_INSTANCE_DATA;
                    facts.Status = call->Status();
                    facts.HeldByOperator = call->IsHeldByOperator();
                    facts.HasLink = call->LinkedCall() != nullptr;
                    facts.InConference = call->InConference() || call->KeyConference;
                }
        // Applied as the last step, once every fact is in, so an exception while collecting leaves
        // no directory state half applied.
        panels.ApplyActionStates(GP_ComputeDirectoryMenuStates(facts));
    });
}

QString GP_ContactSubMenuCaption(const TCustomContactRepository* contact) {
    // The name is trimmed first, so one of spaces only gives the bare caption, just as a null
    // contact does.
    const QString name = contact ? contact->FullName().trimmed() : QString();
    return name.isEmpty() ? strCONTACT_TEXT
                          : strCONTACT_TEXT + QStringLiteral(" (") + name + QLatin1Char(')');
}

void GP_FillDirectoryMenuContact(const TCustomContactRepository* contact, const TPhoneDisplayObject* number,
                                 TDirectoryMenuFacts& facts) {
    // Without a contact, only HasContact is written and the other contact facts stay as the caller
    // passed them, so facts should come in freshly made.
    facts.HasContact = contact != nullptr;
    if (contact) {
        // Only an address the mail client can be handed counts: an e-mail field may hold a bare user name.
        facts.ContactHasEMail = !TWindowContactActions::EMailCandidates(*contact).isEmpty();
        facts.ContactInternal = contact->ContactType() == 1;
        facts.ContactHasNumbers = contact->Phones().Count() > 0;
        facts.ContactAlternates = contact->GetAlternatesIndicator();
        const TPhoneDisplayObject* internal = contact->Phones().Phone(ntINTNL);
        facts.HasInternalRow = internal != nullptr;
        // Compares the objects, not the digits. The null test matters: with neither an internal
        // phone nor a number row, two null pointers would otherwise count as the same row.
        facts.InternalRowIsNumberRow = internal && internal == number;
    }
    facts.HasNumberRow = number != nullptr;
    if (number) {
        facts.NumberType = number->GetNumberType();
        facts.Number = number->Number();
        // Only the test trims: a number of two spaces is stored as it stands in Number but is not
        // dialable.
        facts.NumberDialable = !number->Number().trimmed().isEmpty();
    }
}

QMenu* GP_SetupDirectoryPopup(TConsoleWindow& window) {
    auto* popup = window.findChild<QMenu*>(QStringLiteral("BLFPopupActionBar"));
    if (!popup) return nullptr;
    // The pop-up owns the sub-menu, which therefore lives as long as the pop-up does.
    auto* contactMenu = new QMenu(strCONTACT_TEXT, popup);
    contactMenu->setObjectName(QStringLiteral("ContactSubMenu"));
    // The sub-menu takes the place of the contact actions in the pop-up: before the first action after
    // them.
    QList<QAction*> contactActions;
    for (const char* name : kContactSubMenuActions) {
        // A null entry in the table stands for a separator. Names the window has no action for are
        // skipped, so they are neither added here nor looked for in the pop-up.
        if (!name) {
            contactMenu->addSeparator();
            continue;
        }
        if (QAction* action = window.Actions().Action(name)) {
            contactActions << action;
            contactMenu->addAction(action);
        }
    }
    // The place is found while the contact actions are still in the pop-up, since removing them
    // would lose it. With the entries A, StatusCallsAction, B, the second sets passed and B
    // becomes before, giving A, sub-menu, B. If nothing follows the contact actions, or the pop-up
    // holds none of them, before stays null and the sub-menu goes to the end.
    QAction* before = nullptr;
    bool passed = false;
    for (QAction* action : popup->actions()) {
        if (contactActions.contains(action)) {
            passed = true;
        } else if (passed) {
            before = action;
            break;
        }
    }
    // Removing an action only takes it out of the pop-up; it is not deleted and stays in the
    // sub-menu.
    for (QAction* action : contactActions)
        popup->removeAction(action);
    popup->insertMenu(before, contactMenu);
    // The pop-up is both sender and context, so the connection ends with it, and the captured
    // sub-menu is its child.
    QObject::connect(popup, &QMenu::aboutToShow, popup,
                     [&window, contactMenu] { DirectoryPopupShown(window, *contactMenu); });
    return contactMenu;
}
