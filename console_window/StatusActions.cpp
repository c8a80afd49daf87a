/*
 * Opens the status dialog for a contact and one of its numbers, and works out the facts the
 * directory menu needs to offer its status entries. Binding connects the status actions to one
 * execute function, which finds the contact and number from the directory selection or else from
 * the selected current call, then runs the dialog modally. The dialog reaches the rest of the
 * console through an environment of values and callbacks built anew for each opening. The session
 * core and the CTI link are fetched when an action is triggered, so binding may come before either
 * exists.
 */
#include "console_window/StatusActions.h"

#include "call_handling/ActionStates.h"
#include "call_handling/ParkPage.h"
#include "call_handling/PresenceStartup.h"
#include "call_lists/AppGraphics.h"
#include "call_lists/CallListModels.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "call_lists/LampPictures.h"
#include "console_session/ConsoleCTILink.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleActions.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/WindowAlternatePicker.h"
#include "console_window/WindowHelp.h"
#include "core/ExceptionHandling.h"
#include "ct_client/ICDAgent.h"
#include "dialogs/StatusForm.h"
#include "directory/ContactDisplayServices.h"
#include "presence/BLFResource.h"
#include "presence/PresenceStatus.h"
#include "session/calls/LocalCall.h"
#include "session/contacts/ContactList.h"
#include "session/contacts/ContactRows.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/download/QelPresenceStatus.h"
#include "session/environment/LocalEnvironment.h"
#include "session/environment/RRGDetails.h"
#include "session/links/PresenceLink.h"
#include "settings/DBUserPreferences.h"

#include <QAction>
#include <QDate>
#include <QPixmap>

// Called once the form has its contact and number but before it is shown. exec() blocks, so a hook
// has to be set before the action is triggered.
std::function<void(TStatusForm& form)> G_OnStatusFormFilled;

namespace {

// The position in this table is passed on as the page kind, so the order must match the sp
// constants from spCalls to spCalendar.
constexpr const char* kStatusActions[] = {"StatusCallsAction", "StatusMessagesAction", "StatusPresenceAction",
                                          "StatusDeviceAction", "StatusCalendarAction"};

// The number of the selected current call's party: where it was transferred, the extension it is for,
// else the party's own number.
QString CallPartyNumber(const TLocalCall& call) {
    if (!call.TransferToDisplayExt.isEmpty()) return call.TransferToDisplayExt;
    if (!call.CallForExt.isEmpty()) return call.CallForExt;
    const TCustomCallObject::TCTIInfo* party = call.GetRemotePartyInfo();
    // A call without a remote party gives an empty string, on which GP_StatusActionExecute stops
    // without opening anything.
    return party ? party->Number : QString();
}

// Rights and preferences are copied as they stand at opening, while the callbacks read their
// sources when called. The callbacks hold references to the window, its panels and its help
// object, so the environment must not outlive the window. With no core the list of definitions
// stays empty.
TStatusFormEnvironment StatusFormEnvironment(TConsoleWindow& window, TConsoleCore* core,
                                             const std::function<TCTIServer*()>& cti) {
    TStatusFormEnvironment env;
    if (const TLocalEnvironment* local = G_LocalEnvironment) {
        env.DeviceFeatureRight = local->DeviceFeatureRight;
        env.DisplayCallStatusRight = local->DisplayCallStatusRight;
        env.PresenceRight = local->PresenceRight;
        env.PagingAvailable = local->IsPagingAvailable();
    }
    env.PresenceAvailable = GP_Service<IPresenceStartup>().IsPresenceAvailable();
    if (G_OperatorOBJ) env.OperatorExtension = G_OperatorOBJ->Extension();
    if (core) {
        TCustomIntSearchList& order = core->DownloadWiring().DownloadedLists().PresenceStatuses.IntIndex();
        // The definitions are copied by value in the order of the integer index, and an object of
        // another type is skipped.
        for (int index = 0; index < order.GetCount(); ++index)
            if (const auto* definition = dynamic_cast<const TPresenceStatus*>(order.GetObject(index)))
                env.Definitions.push_back(*definition);
    }
    TCallPanels* panels = &window.CallPanels();
    env.NoCurrentCalls = [panels] { return panels->CurrentCalls().rowCount() == 0; };
    env.PickUp = [](const TCallDeviceSnapShot* call) { GP_GroupPickUpCall(call); };
    env.Reclaim = [](const QString& reference) { GP_RetractPageMessage(reference); };
    env.SmallImage = [](int32_t id) {
        return G_AppGraphics ? G_AppGraphics->ImageOf(ilMain, id) : QPixmap();
    };
    env.StatePicture = [](int32_t image) { return GP_LampPicture(image, false); };
    env.LargeStatePicture = [](int32_t image) { return GP_LampPicture(image, true); };
    if (G_AppGraphics) env.ImageSize = G_AppGraphics->IconSize();
    env.LargeImages = [](int32_t index) { return GP_LargeOrStatusPicture(index); };
    // A double click on a day opens the operator's calendar there while the action may run.
    if (QAction* view = window.Actions().Action("viewCalenderAction"))
        env.ViewCalendar = [view](const QDate& day) {
            if (!view->isEnabled()) return;
            // The day travels as the action's data, so it must be set before the trigger. It is
            // cleared afterwards so that a later trigger from elsewhere does not pick up the old
            // day.
            view->setData(day);
            view->trigger();
            view->setData(QVariant());
        };
    // Only direct children of the window are searched. Without a help object among them the Help
    // callback stays unset.
    for (QObject* child : window.children()) {
        if (auto* help = dynamic_cast<TWindowHelp*>(child))
            env.Help = [help](int32_t context) { help->ApplicationHelp(HELP_CONTEXT, uintptr_t(context)); };
    }
    env.PickForwardDestination = [&window](const QString& caption, TCustomContactRepository* contact) {
        return GP_PickForwardDestination(window.DirectoryArea(), window.Actions(), caption, contact);
    };
    // The number's device is watched on demand through the CTI server link while the window is open.
    env.CTIServer = cti;
    env.BLFPreference = G_DBUserPreferences && G_DBUserPreferences->OnDemandBLFEnabled;
    env.CanMonitorResource = [](const QString& driver) {
        return G_LocalEnvironment && G_LocalEnvironment->CanMonitorResource(driver, slControl);
    };
    env.CanMonitorDevice = [](const QString& driver) {
        return G_LocalEnvironment && G_LocalEnvironment->CanMonitorDevice(driver, slControl);
    };
    return env;
}

// The number's device may be opened: its lamp is watched at the Control level, or it is an extension
// without a static lamp whose driver may be watched on demand.
bool DeviceCheck(const TCustomContactRepository& contact, const TPhoneDisplayObject* row) {
    // An active Control level is tested first and is enough for any number type. The on-demand
    // route below it is for internal numbers only: an external number whose lamp is not active at
    // that level ends with false.
    if (!row) return false;
    const TCustomBLFResource* resource = row->BLFResource();
    if (resource && resource->IsLevelActive(slControl)) return true;
    if (row->BLFEnabled || row->GetNumberType() != ntINTNL || !G_LocalEnvironment) return false;
    TRRGDetails* group = GP_GetRRGDetails(contact.RRGRef());
    const QString driver = group ? GP_GetCTIDriver(group, row->GetNumberType()) : QString();
    return G_LocalEnvironment->CanMonitorResource(driver, 0) ||
           G_LocalEnvironment->CanMonitorDevice(driver, 0);
}

} // namespace

// With no contact only the first three facts are written and the others keep the caller's values,
// so the structure must come in initialised.
void GP_FillStatusMenuFacts(const TCustomContactRepository* contact, const TPhoneDisplayObject* number,
                            TDirectoryMenuFacts& facts) {
    facts.DeviceFeatureRight = G_LocalEnvironment && G_LocalEnvironment->DeviceFeatureRight;
    facts.OnDemandBLF = G_DBUserPreferences && G_DBUserPreferences->OnDemandBLFEnabled;
    facts.NumberHasBLF = number && number->BLFResource();
    if (!contact) return;
    const TPhoneDisplayObject* internal = contact->Phones().Phone(ntINTNL);
    facts.InternalRowHasBLF = internal && internal->BLFResource();
    facts.NumberDeviceCheck = DeviceCheck(*contact, number);
    // The contact may have no extension. DeviceCheck then gets null and answers false.
    facts.InternalRowDeviceCheck = DeviceCheck(*contact, internal);
    // The contact's own group, else the operator's by priority.
    IContactDisplayServices& groups = GP_Service<IContactDisplayServices>();
    const TRRGDetails* group = contact->RRG();
    if (!group && !contact->RRGRef().isEmpty()) group = groups.FindRRG(contact->RRGRef());
    if (!group) group = groups.PriorityRRG();
    facts.PresenceDriverActive = group && group->HasValidPresenceDriver();
}

// Any step that finds no contact or number returns quietly, without a dialog. Otherwise the
// function returns only after the dialog is closed.
void GP_StatusActionExecute(TConsoleWindow& window, TConsoleCore* core, int32_t kind,
                            const std::function<TCTIServer*()>& cti) {
    GP_CatchLogContinue("TConsoleForm.StatusActionExecute", [&] {
        if (kind < spCalls || kind > spCalendar) return;
        TCustomContactRepository* contact = nullptr;
        TPhoneDisplayObject* row = nullptr;
        if (TDirectoryFrame* frame = window.DirectoryArea().ActiveFrame()) {
            TDirectoryListView& list = frame->ListView();
            contact = list.Model().ContactAt(list.SelectedRow());
            row = list.Model().NumberAt(list.SelectedRow());
        }
        // The directory selection takes precedence, and the call is consulted only when it gave
        // neither a contact nor a number.
        if (!contact && !row) {
            TCallPanels& panels = window.CallPanels();
            const TCallListModel& current = panels.CurrentCalls();
            const auto* call = dynamic_cast<const TLocalCall*>(
                current.CallAt(current.RowOf(panels.SelectedCurrentCallID())));
            if (!call) return;
            const QString number = CallPartyNumber(*call);
            if (number.isEmpty()) return;
            // If the number belongs to no known contact, both pointers stay null and the check
            // below ends the action.
            if (G_ContactNoSearchList) row = G_ContactNoSearchList->FindPhoneByNumber(number);
            if (row) contact = row->Row();
        }
        if (row && !contact) contact = row->Row();
        if (!contact) return;
        if (!row) row = contact->Phones().GetPreferredNumber();
        if (!row) return;
        // The device pages work on the contact's extension.
        if (row->GetNumberType() != ntINTNL && (kind == spCalls || kind == spMessages || kind == spDevice))
            if (TPhoneDisplayObject* internal = contact->Phones().Phone(ntINTNL)) row = internal;

        TStatusForm form(StatusFormEnvironment(window, core, cti), &window);
        form.SetEnvironment(kind, contact, row);
        if (G_OnStatusFormFilled) G_OnStatusFormFilled(form);
        form.exec();
    });
}

// The core function must be callable, though it may return null; the CTI function may be empty.
// The window is the context of the connections, so they end with it and the captured reference
// stays valid.
void GP_BindStatusActions(TConsoleWindow& window, std::function<TConsoleCore*()> core,
                          std::function<TConsoleCTILink*()> cti) {
    const std::function<TCTIServer*()> link = [cti]() -> TCTIServer* {
        TConsoleCTILink* holder = cti ? cti() : nullptr;
        return holder ? holder->Link() : nullptr;
    };
    for (int32_t kind = 0; kind < int32_t(std::size(kStatusActions)); ++kind)
        if (QAction* action = window.Actions().Action(kStatusActions[kind]))
            QObject::connect(action, &QAction::triggered, &window, [&window, core, kind, link] {
                GP_StatusActionExecute(window, core(), kind, link);
            });
}

// True as soon as one of the given types has a watched status that can be subscribed to; a null
// contact or an empty list gives false. The result is kept outside the lambda because a return in
// there leaves only the lambda.
bool GP_HasPresenceSourceStatus(const TCustomContactRepository* contact,
                                std::initializer_list<int32_t> types) {
    bool found = false;
    GP_CatchLogContinue("GP_HasPresenceSourceStatus", [&] {
        if (!contact) return;
        for (const int32_t type : types) {
            const auto* status = dynamic_cast<const TCustomRefreshPresenceStatus*>(
                GP_Service<IContactDisplayServices>().WatchedStatus(contact->ContactRef, type));
            if (status && status->CanSubscribe()) {
                found = true;
                return;
            }
        }
    });
    return found;
}
