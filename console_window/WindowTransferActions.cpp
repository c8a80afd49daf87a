/*
 * Carries out the operator's call hand-on steps by turning the current selection into a call and a
 * number, then giving them to the dial procedure, the call-control procedures, the agent or the
 * window's message queue. The constructor ties the actions to handlers, several of which serve two
 * actions and tell them apart by the sender's object name. Calls are looked up again by ID on each
 * run and not kept between runs. Marks on a call are set before the message or request that relies
 * on them. The free functions supply the chosen contact and number row to other code and to the
 * button states.
 */
#include "console_window/WindowTransferActions.h"
#include "console_window/WindowPresenceWarning.h"

#include "console_window/StatusActions.h"
#include "settings/QelTypes.h"

#include "call_handling/ActionStates.h"
#include "call_handling/CallControl.h"
#include "call_handling/CallControlSupport.h"
#include "call_handling/CallControlWindow.h"
#include "call_handling/CallDataBatches.h"
#include "call_handling/CallEventHub.h"
#include "call_handling/CallWindowMessages.h"
#include "call_handling/DialKey.h"
#include "call_handling/DialKeyDestination.h"
#include "call_handling/ParkPage.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/CallHistoryPanel.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/SelectedDisplayObject.h"
#include "console_window/WindowContactActions.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "directory/PhoneBLF.h"
#include "presence/model/BLFDevice.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/SerialCall.h"
#include "session/calls/ServiceQCall.h"
#include "session/calls/XMLMsgPage.h"
#include "session/contacts/ContactRows.h"
#include "session/links/BLFListsLink.h"
#include "session/messages/InvokeIDs.h"
#include "settings/DBUserPreferences.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QItemSelectionModel>

#include <stdexcept>

namespace {

// Null until AttachHub is called. The pointer is borrowed, so it has to be reset before the hub
// goes away. With null, the retrieve action works with call ID -1 and stops.
TCallEventHub* G_TransferHub = nullptr;

const QString kProblemStartingConference =
    QStringLiteral("There has been a problem starting this conference.");
constexpr uint16_t kTransferOKButton = 0x4;

// The text lands inside one pair of quotes, so a caller that wants more fields writes the closing
// and opening quotes itself: WM_COMPLETECALL","IPCID:12 comes out as two quoted fields after the
// routine name. Both places are filled in one arg call, so a percent sign in the text is not
// expanded again.
void TransferTrace(const char* routine, const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"TConsoleForm.%1\",\"%2\"").arg(routine, text));
}

// The quotes in the middle close the return-code field and open the invoke field. The outer pair
// comes from TransferTrace, so this text is meant for that function alone.
QString TransferResultText(int32_t result, int32_t invokeID) {
    return GP_GetReturnCode(result) + QStringLiteral("\",\"Invoke: ") + QString::number(invokeID);
}

// A number as the operator may have typed or stored it, with only its dialling characters.
QString DiallingCharacters(const QString& text) {
    // The space is in the kept set, so grouping inside a number survives while letters and hyphens
    // drop out: "x 12-34 a" becomes " 1234 ".
    static const QString kKept = QStringLiteral("0123456789 #()*+");
    QString kept;
    for (const QChar c : text.trimmed())
        if (kKept.contains(c)) kept += c;
    // The second trim is needed because dropping characters can leave a space at either end, as in
    // " 1234 " above. Text without dialling characters comes back empty, which callers treat as no
    // number.
    return kept.trimmed();
}

// Gives nullptr when there is no queue list, when the ID is not in it, or when the entry is of
// another type. Callers have to test the result, since a call can leave the queue between being
// shown and being acted on.
TServiceQCall* ServiceQueueCall(int32_t callID) {
    if (!G_ServiceQueueList) return nullptr;
    return dynamic_cast<TServiceQCall*>(G_ServiceQueueList->ServiceCalls.FindCall(callID));
}

// The states in which camp-on without a linked call and transfer to voicemail go ahead; in other
// states both stop without touching the call.
bool ConnectedOrHeldByOperator(const TCustomCallObject& call) {
    return call.Status() == ICDAC_STATUS_CONNECTED || call.IsHeldByOperator();
}

// The page a data item carries, sent again to where its answer came from.
void ResendDataCallPage(TCustomCallObject& call) {
    // The page goes to ReplyExtn with 0 where ReEstablishActive passes the call's ID for a live
    // call. PageResponse is dereferenced here, so it must be set on the call.
    GP_SendXMLMessage(call.PageResponse, QString(), call.PageResponse->ReplyExtn, 0, call.PageForGroup);
}

// The call goes back into the service queue for the page it was parked for.
void ParkForPageAgain(TLocalCall& call) {
    TParkForPage what;
    // A response without content is passed as no page at all, while the extension, group and
    // call-for details are still handed over, so the call keeps whom it is for when it is parked
    // again.
    what.Page = call.PageResponse->HasContent() ? call.PageResponse : nullptr;
    what.PageForExt = call.PageForExt;
    what.PageForGroup = call.PageForGroup;
    what.CallForName = call.CallForName;
    what.CallForNoUR = call.CallForNoUR;
    what.CallForRID = call.CallForTag();
    what.CallForDDID = call.CallForDDID;
    what.CallForRRG = call.CallForRRG;
    GP_ParkForPage(what, &call, false);
}

// Whom a camped-on caller waits for: the name of the lamp device of the number the caller goes to (the
// contact whose row shows that phone), empty when the number has no lamp device.
QString CamponDeviceName(const TCustomCallObject& candidate) {
    IStaticBLFDeviceList* devices = GP_Service<IBLFListsLink>().StaticBLFList();
    if (!devices) return QString();
    const IBLFDevice* device = nullptr;
    // The device key is tried first, and the displayed extension serves when the key is empty or
    // finds nothing. A call with an unknown key and extension 200 thus still gets the name held
    // for 200.
    if (!candidate.CallForDDID.isEmpty()) device = devices->FindByDDID(candidate.CallForDDID);
    if (!device && !candidate.TransferToDisplayExt.isEmpty())
        device = devices->FindByDN(candidate.TransferToDisplayExt);
    return device ? device->ContactName() : QString();
}

} // namespace

TPhoneDisplayObject* GP_ContactNumberRow(const TCustomContactRepository& contact, const QString& number) {
    // Types are numbered from 1, and the first match in type order wins. Only the row's side is
    // reduced to digits, so the caller must pass digits: "5550100" matches a row holding
    // "555-0100", but passing "555-0100" would match nothing and yield the preferred number.
    for (int32_t type = 1; type <= kNumberTypeCount; ++type)
        if (TPhoneDisplayObject* phone = contact.Phones().Phone(type);
            phone && ReturnNumericOnlyString(phone->Number()) == number)
            return phone;
    return contact.Phones().GetPreferredNumber();
}

TCustomContactRepository* GP_CallForContact(TConsoleWindow& window, const TLocalCall& call,
                                            TPhoneDisplayObject*& row, bool& chosen) {
    TCustomContactRepository* contact = nullptr;
    row = nullptr;
    GP_ChosenDirectoryRow(window, contact, row);
    // Both parts are required. A chosen contact without a number row counts as no choice, and the
    // contact is then looked up from the call's own number instead.
    chosen = contact && row;
    if (chosen) return contact;
    // The selection may have set a row without a contact. Clearing it keeps the promise that a
    // nullptr contact comes with a nullptr row on the returns below.
    row = nullptr;
    const QString digits = ReturnNumericOnlyString(call.CallForExt);
    if (digits.isEmpty()) return nullptr;
    const std::optional<TContactSummary> owner = GP_Service<IContactSummaryLookup>().FindNumber(digits);
    if (!owner || !owner->Contact) return nullptr;
    row = GP_ContactNumberRow(*owner->Contact, digits);
    return owner->Contact;
}

TCallForDetails GP_CallForDetailsOf(TCustomContactRepository& contact, const TPhoneDisplayObject* row) {
    TCallForDetails details;
    details.Name = TContactSummary::Of(contact).DisplayName;
    // Without a row the RRG reference stays unset too, although it belongs to the contact, so the
    // details hold the display name and nothing else.
    if (!row) return details;
    details.Number = row->Number();
    details.NoUR = row->NumberRef();
    details.Tag = row->RID();
    details.DDID = GP_GetBLFResourceKey(*row);
    details.RRG = contact.RRGRef();
    details.TechNo = row->TechNumber;
    return details;
}

TCustomContactRepository* GP_FillCallForFromChosenRow(TConsoleWindow& window, TLocalCall& call) {
    TPhoneDisplayObject* row = nullptr;
    bool chosen = false;
    TCustomContactRepository* contact = GP_CallForContact(window, call, row, chosen);
    // The flag guarantees a contact, so the dereference needs no test of its own. A contact found
    // through the call's number is returned but not written, because the call already holds
    // details for that number.
    if (chosen) GP_AssignCallForDetails(call, GP_CallForDetailsOf(*contact, row));
    return contact;
}

void GP_FillChosenRowFacts(TConsoleWindow& window, TToolButtonFacts& facts) {
    // The worked contact and the directory row are two separate selections. The worked facts are
    // filled first, so they are valid even when no directory list is shown and the function
    // returns early.
    const TSelectedDisplayObject worked = GP_SelectedDisplayObject(window, sdsAny);
    facts.HasWorkedContact = worked.Contact != nullptr;
    facts.WorkedContactHasNumbers = worked.Contact && worked.Contact->Phones().Count() > 0;
    facts.WorkedContactAlternates = worked.Contact ? worked.Contact->GetAlternatesIndicator() : 0;
    TDirectoryFrame* frame = window.DirectoryArea().ActiveFrame();
    facts.DirectoryListShown = frame != nullptr;
    // The cross-tab window's selection while it shows, as the actions take it.
    TDirectoryListView* chosen = window.DirectoryArea().ChosenList();
    // On this return the contact and number facts below keep whatever the caller passed in. The
    // caller therefore has to start from a fresh facts object, or values from an earlier selection
    // would remain.
    if (!frame || !chosen) return;
    TDirectoryListView& list = *chosen;
    // A negative row means nothing is selected; contact and number then stay null and the facts
    // below come out false or 0.
    const int32_t row = list.SelectedRow();
    const TCustomContactRepository* contact = row >= 0 ? list.Model().ContactAt(row) : nullptr;
    const TPhoneDisplayObject* number = row >= 0 ? list.Model().NumberAt(row) : nullptr;
    facts.HasContact = contact != nullptr;
    // With a contact the contact's own actions are worked out too: they need what the contact holds.
    facts.ContactHasEMail = contact && !TWindowContactActions::EMailCandidates(*contact).isEmpty();
    facts.ContactInternal = contact && contact->ContactType() == 1;
    facts.ContactHasNumbers = contact && contact->Phones().Count() > 0;
    facts.ContactAlternates = contact ? contact->GetAlternatesIndicator() : 0;
    facts.HasNumberRow = number != nullptr;
    // A row whose number is just spaces sets HasNumberRow but not NumberRowDialable, so an action
    // can tell a chosen row from one that can be dialled.
    facts.NumberRowDialable = number && !number->Number().trimmed().isEmpty();
    facts.NumberRowIntl = number && number->GetNumberType() == ntINTNL;
    // The presence status window serves the contact's statuses from the relayed sources.
    facts.Presence.OtherSourceUsable = GP_HasPresenceSourceStatus(contact, {dtXMPPonSite, dtHalcot, dtUCMA});
}

TWindowTransferActions::TWindowTransferActions(TConsoleWindow& window, TCallPanels& panels)
    : QObject(&panels), FWindow(window), FPanels(panels) {
    // Passes the triggered action on to the handler, which is how a shared handler learns which
    // button was used. A name the window does not know is skipped. Using this as the connection's
    // context ends the connection when this object is destroyed.
    const auto on = [&](const char* name, void (TWindowTransferActions::*handler)(QAction*)) {
        if (QAction* action = FWindow.Actions().Action(name))
            connect(action, &QAction::triggered, this, [this, handler, action] { (this->*handler)(action); });
    };
    on("BlindTransferAction", &TWindowTransferActions::BlindTransferAction);
    on("BlindTransfer_CallHistory_Action", &TWindowTransferActions::BlindTransferAction);
    on("CallControlStartConferenceAction", &TWindowTransferActions::StartConferenceAction);
    on("StartConference_CallHistory_Action", &TWindowTransferActions::StartConferenceAction);
    on("CallControlReEstablishAction", &TWindowTransferActions::ReEstablishAction);
    on("CallControlReEstablishIgnoreAction", &TWindowTransferActions::ReEstablishAction);
    on("CallControlTransferToVoicemailAction", &TWindowTransferActions::TransferToVoicemailAction);
    on("DirectoryTransferToVoicemailAction", &TWindowTransferActions::TransferToVoicemailAction);
    if (QAction* action = FWindow.Actions().Action("CallControlCamponAction"))
        connect(action, &QAction::triggered, this, [this] { CamponAction(); });
    if (QAction* action = FWindow.Actions().Action("RetrieveLastXFerCallAction"))
        connect(action, &QAction::triggered, this, [this] { RetrieveLastXFerCallAction(); });
    // The directory tabs come and go with the session: their lists are recognised as events reach them.
    qApp->installEventFilter(this);
}

bool TWindowTransferActions::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The filter is installed on the application, so it sees the events of all objects and this
    // cheap test has to come first. Releases are watched because a filter runs before the
    // receiver: on a press the list would still hold the old row.
    if (type != QEvent::MouseButtonRelease && type != QEvent::KeyRelease) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Mouse events of an item view arrive at its viewport, whose parent is the view, while keys
    // arrive at the view itself. Both the widget and its parent are therefore tested.
    QWidget* list = widget ? widget->parentWidget() : nullptr;
    const bool directory =
        dynamic_cast<TDirectoryListView*>(widget) || dynamic_cast<TDirectoryListView*>(list);
    // Lists in other windows do not refresh this window's buttons. The result is false on both
    // returns, so the event still reaches its receiver.
    if (directory && FWindow.isAncestorOf(widget)) FPanels.SetupToolButtonState();
    return false;
}

void TWindowTransferActions::AttachHub(TCallEventHub* hub) {
    // Replaces the earlier hub for all instances, since the pointer is shared by the whole file.
    // Passing nullptr detaches it.
    G_TransferHub = hub;
}

TLocalCall* TWindowTransferActions::SelectedCall() const {
    TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
    // A negative ID stands for no selected call. Callers also get nullptr when there is no
    // extension or when it no longer holds the call, so they have to test the result on each use.
    const int32_t callID = FPanels.SelectedCurrentCallID();
    return extension && callID >= 0 ? extension->FindCall(callID) : nullptr;
}

void TWindowTransferActions::SelectedNumberRow(TCustomContactRepository*& contact,
                                               TPhoneDisplayObject*& number) const {
    GP_ChosenDirectoryRow(FWindow, contact, number);
}

// The number comes from the call, a history entry, or the chosen directory row; the dial procedure sends
// it on through the window's blind-transfer message, which runs after this action has returned.
void TWindowTransferActions::BlindTransferAction(QAction* sender) {
    GP_CatchLogContinue("TConsoleForm.BlindTransferActionExecute", [&] {
        const bool fromHistory =
            sender && sender->objectName() == QLatin1String("BlindTransfer_CallHistory_Action");
        // Later sources overwrite earlier ones. With 200 on the call, 300 in the chosen row and
        // 400 typed, the transfer goes to 400; without typed digits it goes to 300. From the
        // history, the entry replaces the call's number, and the row and dial box are not
        // consulted.
        QString number;
        if (const TLocalCall* call = SelectedCall())
            number = call->CallForExt.isEmpty() ? call->TransferToDisplayExt : call->CallForExt;
        TPhoneDisplayObject* row = nullptr;
        if (fromHistory) {
            QString entry;
            // Without a selected history entry the call's own destination stays in number and is
            // used.
            if (FWindow.CallHistory().SelectedNumber(entry)) number = entry;
        } else {
            TCustomContactRepository* contact = nullptr;
            SelectedNumberRow(contact, row);
            if (row) number = row->Number();
        }
        // Digits typed in the dial box are what the operator means, before the call's own destination.
        if (!fromHistory)
            if (const QString typed = FPanels.TypedNumber(); !typed.isEmpty()) number = typed;
        if (number.isEmpty()) return;
        auto info = std::make_unique<TCompleteCallInfo>();
        info->Destination = number;
        info->CompletionType = ICDCC_TYPE_TRANSFER;
        // A selected call is not required here: without one the message is still posted, with
        // CallID as TCompleteCallInfo starts it.
        if (const TLocalCall* call = SelectedCall()) info->CallID = call->CallID;
        TransferTrace("BlindTransferActionExecute", QStringLiteral("WM_BLINDXFERCALL"));
        FPanels.Post(std::make_unique<TCallWindowEvent>(TCallWindowMessage::BlindXferCall, std::move(info)));
    });
}

void TWindowTransferActions::StartConferenceAction(QAction* sender) {
    GP_CatchLogContinue("TConsoleForm.CallControlStartConferenceActionExecute", [&] {
        TLocalCall* call = SelectedCall();
        // A call without a line cannot be conferenced because the line supplies the device below.
        // Both cases leave the body by exception to GP_CatchLogContinue, where the other actions
        // simply return.
        if (!call) throw std::runtime_error("No active call");
        if (!call->Line) throw std::runtime_error("Call has no associated line");
        const bool fromHistory =
            sender && sender->objectName() == QLatin1String("StartConference_CallHistory_Action");
        QString number;
        if (fromHistory) {
            QString entry;
            // Unlike blind transfer, no selected entry ends the action. An entry without dialling
            // characters does not: "Unknown" becomes empty and the search goes on with the
            // directory row.
            if (!FWindow.CallHistory().SelectedNumber(entry)) return;
            number = DiallingCharacters(entry);
        } else {
            number = DiallingCharacters(FPanels.DialingBoxText());
        }
        TCustomContactRepository* contact = nullptr;
        TPhoneDisplayObject* row = nullptr;
        QString blfKey, rrg;
        // Here the first source that yields a number wins: dial box or history entry, then the
        // chosen row, then the call. The BLF key is filled only when the row supplies the number,
        // and stays empty otherwise.
        if (number.isEmpty()) {
            SelectedNumberRow(contact, row);
            // Once a row is chosen the call's own number is no longer considered. A row without
            // dialling characters therefore ends in the trace below and no conference.
            if (row) {
                number = DiallingCharacters(row->Number());
                blfKey = GP_GetBLFResourceKey(*row);
            } else {
                number = DiallingCharacters(call->CallForExt.isEmpty() ? call->TransferToDisplayExt
                                                                       : call->CallForExt);
            }
        }
        if (number.isEmpty()) {
            TransferTrace("CallControlStartConferenceActionExecute",
                          QStringLiteral("No number to conference"));
            return;
        }
        // Whom the operator calls in: the chosen contact, else the one who owns the number.
        if (!contact)
            if (const std::optional<TContactSummary> owner =
                    GP_Service<IContactSummaryLookup>().FindNumber(ReturnNumericOnlyString(number)))
                contact = owner->Contact;
        ICallControlWindow& window = GP_Service<ICallControlWindow>();
        // Has to come after SelectedNumberRow, since the chosen row may be the one in that window
        // and would no longer be found once it is closed.
        window.CloseCrosstabForm();
        // A true result stops the action before anything is sent to the agent, and leaves the dial
        // box as it is. Without a contact there is nobody to warn about, so the request goes
        // straight on.
        if (contact && window.DisplayPresenceWarning(call, contact)) {
            TransferTrace("CallControlStartConferenceActionExecute", QStringLiteral("Presence Warning"));
            return;
        }
        if (contact) rrg = contact->RRGRef();
        TICDAgent* agent = GP_Service<ICallsHost>().Agent();
        if (!agent) return;
        const QString device = call->Line->DDID;
        TransferTrace("CallControlStartConferenceActionExecute",
                      QStringLiteral("G_OperatorOBJ.ConferenceTransfer(%1,%2,%3,%4,%5)")
                          .arg(device)
                          .arg(call->CallID)
                          .arg(number, blfKey, rrg));
        int32_t invokeID = 0;
        const int32_t result =
            agent->ConferenceTransfer(invokeID, device, call->CallID, number, blfKey, rrg, -1);
        TransferTrace("CallControlStartConferenceActionExecute", TransferResultText(result, invokeID));
        // On success the call is marked and the action disabled, which keeps the operator from
        // starting a second conference with the same button. On failure neither changes, so the
        // step can be tried again.
        if (result == ICDRC_SUCCESS) {
            call->SetInConference(true);
            FWindow.SetActionEnabled(caCallControlStartConferenceAction, false);
        } else {
            FWindow.MessageDialog(kProblemStartingConference, mtInformation, kTransferOKButton);
        }
        // Reached after success and failure alike, but not on the early returns above, so a number
        // stopped by the presence warning stays in the box.
        GP_Service<ICallsUI>().ClearDialingBox();
    });
}

void TWindowTransferActions::ReEstablishAction(QAction* sender) {
    GP_CatchLogContinue("TConsoleForm.CallControlReEstablishActionExecute", [&] {
        TransferTrace("CallControlReEstablishActionExecute", QString());
        const QWidget* progress = FWindow.Part(QStringLiteral("CallProgressListView"));
        const bool progressFocused = progress && progress->hasFocus();
        // Current calls win unless the progress list has the focus. With no current calls the
        // progress list is used even without focus.
        if (!progressFocused && FPanels.CurrentCalls().rowCount() > 0) {
            if (TLocalCall* call = SelectedCall(); call && call->Status() == ICDAC_STATUS_CONNECTED)
                ReEstablishActive(call);
            // A current call that is not connected ends the action here; it does not fall through
            // to the progress list.
            return;
        }
        auto* view = qobject_cast<QAbstractItemView*>(FWindow.Part(QStringLiteral("CallProgressListView")));
        const QModelIndex current = view ? view->currentIndex() : QModelIndex();
        // A view can keep a current index after its row is deselected, so both are required.
        // Otherwise the action would work on a call that is not highlighted.
        if (!current.isValid() || !view->selectionModel()->isSelected(current)) return;
        const int32_t callID = FPanels.CallProgress().CallIDAt(current.row());
        // The flag has an effect for serial calls in the service queue; the path for current calls
        // above never sees it.
        const bool ignore =
            sender && sender->objectName() == QLatin1String("CallControlReEstablishIgnoreAction");
        ReEstablishHeld(callID, ignore);
    });
}

// A call back on the operator's phone: the step the operator last took with it, again.
void TWindowTransferActions::ReEstablishActive(TLocalCall* call) {
    // The order of the tests below matters: a data item is dealt with whatever its reason, and
    // page content with a target is taken before "Held" or "Parked". A call held with such content
    // is thus paged again and not put on hold.
    const QString& reason = call->CallReason;
    if (call->Instance == ICDAC_INSTANCE_DATA) {
        // A data item: its page goes out again, and the item is done with.
        ResendDataCallPage(*call);
        TransferTrace("CallControlReEstablishActionExecute",
                      QStringLiteral("WM_ASSIGNCALLSTATE\",\"ICDNCS_COMPLETECALL\",\"IPCID:") +
                          QString::number(call->CallID));
        FPanels.Post(std::make_unique<TCallWindowEvent>(TCallWindowMessage::AssignCallState,
                                                        TCallKey{call->CallID, ICDNCS_COMPLETECALL}));
        return;
    }
    if (reason == QLatin1String("Page")) {
        TransferTrace("CallControlReEstablishActionExecute", QStringLiteral("GP_ParkForPage"));
        ParkForPageAgain(*call);
        return;
    }
    // Content alone is not enough; there must also be an extension or group to page. With neither,
    // the call goes on to the reason tests below.
    if (call->PageResponse->HasContent() && (!call->PageForExt.isEmpty() || !call->PageForGroup.isEmpty())) {
        // A camped-on call with page data goes back into the service queue, while for other
        // reasons the page is sent out and the call stays where it is.
        if (reason == QLatin1String("Campon")) {
            TransferTrace("CallControlReEstablishActionExecute", QStringLiteral("GP_ParkForPage"));
            ParkForPageAgain(*call);
        } else {
            // The page itself goes again; the answer it had is forgotten.
            call->PageResponse->Clear();
            TransferTrace("CallControlReEstablishActionExecute", QStringLiteral("GP_SendXMLMessage"));
            GP_SendXMLMessage(call->PageResponse, QString(), call->PageForExt, call->CallID,
                              call->PageForGroup);
        }
        return;
    }
    if (reason == QLatin1String("Held")) {
        TransferTrace("CallControlReEstablishActionExecute", QStringLiteral("CC_HoldCall"));
        CC_HoldCall(call, nullptr);
        return;
    }
    if (reason == QLatin1String("Parked")) {
        TransferTrace("CallControlReEstablishActionExecute", QStringLiteral("CC_ParkCall"));
        // The second argument is true when the call carries a ParkForHdrRef, so a call parked with
        // that reference is parked with it again.
        CC_ParkCall(call, !call->ParkForHdrRef.isEmpty());
        return;
    }
    if (call->TransferToDialledNumber.isEmpty()) return;
    FPanels.SetDialingBoxText(call->TransferToDialledNumber);
    // The number is read back from the box after being set, so the dial procedure gets the text as
    // the box holds it.
    const QString number = FPanels.DialingBoxText();
    // A call with a reason gets the Enter key twice, which makes a blind transfer; one with an
    // empty reason gets it once and stays a consultation for the operator to finish.
    if (!reason.isEmpty()) {
        TransferTrace("CallControlReEstablishActionExecute",
                      QStringLiteral("Blind transfer\",\"Destination:") + number);
        for (int32_t run = 0; run < 2; ++run)
            GP_ProcessDialKey(nullptr, nullptr, kDialEnterKey, TDialKeyMode::Plain, number);
    } else {
        TransferTrace("CallControlReEstablishActionExecute",
                      QStringLiteral("Consult transfer\",\"Destination:") + number);
        GP_ProcessDialKey(nullptr, nullptr, kDialEnterKey, TDialKeyMode::Plain, number);
    }
}

// A call waiting in the service queue: sent on again to where it last went.
void TWindowTransferActions::ReEstablishHeld(int32_t callID, bool ignoreLastNumber) {
    TServiceQCall* call = ServiceQueueCall(callID);
    if (!call) {
        TransferTrace("CallControlReEstablishActionExecute", QStringLiteral("No call object available"));
        return;
    }
    const QString queue = CC_ServiceQueueRef();
    // Taken as a copy because it may be changed to "Campon" further down, and the marks and
    // completion type are chosen from the changed value.
    QString reason = call->CallReason;
    if (call->Instance == ICDAC_INSTANCE_DATA) {
        // A waiting data item: its page goes out again and the item leaves the service queue.
        ResendDataCallPage(*call);
        TICDAgent* agent = GP_Service<ICallsHost>().Agent();
        TransferTrace("CallControlReEstablishActionExecute",
                      QStringLiteral("G_OperatorOBJ.DeleteQueuedDataCall(%1,%2)").arg(queue).arg(callID));
        // The page has already gone out at this point, so without an agent the item stays in the
        // service queue even though its page was sent again.
        if (!agent) return;
        int32_t invokeID = 0;
        const int32_t result = agent->DeleteQueuedDataCall(invokeID, queue, callID);
        TransferTrace("CallControlReEstablishActionExecute", TransferResultText(result, invokeID));
        return;
    }
    if (reason == QLatin1String("Serial Call")) {
        if (call->IsOtherOperatorsCall())
            TransferTrace("CallControlReEstablishActionExecute",
                          QStringLiteral("Attempting to take ownership of other Operators serial call"));
        auto* serial = dynamic_cast<TSerialCall*>(call->SerialCall.get());
        // The ignore action moves on whenever there is a serial list. The plain action does so
        // only if the cause is 41 and the call belongs to another operator. In the remaining cases
        // the list keeps its position and the same number is used again.
        if (serial && (ignoreLastNumber || (call->Cause() == 41 && call->IsOtherOperatorsCall()))) {
            TransferTrace("CallControlReEstablishActionExecute",
                          QStringLiteral("ReEstablishing ignoring last number"));
            // Must come before GetAsText, so that the list stored with the queued call already
            // holds the new position. The data is added before the message is posted, ahead of the
            // handler's run.
            serial->MoveNext();
            TransferTrace("CallControlReEstablishActionExecute",
                          QStringLiteral("Adding updated number list data to call"));
            GP_AddQueueDataToCall(callID, PACKET_TYPE_SYSTEM, QStringLiteral("Console_SerialCallNumList"),
                                  false, queue, [&] {
                                      QString text;
                                      serial->GetAsText(text);
                                      return text;
                                  }());
        }
        TransferTrace("CallControlReEstablishActionExecute", QStringLiteral("WM_SERIALCALL"));
        FPanels.Post(std::make_unique<TCallWindowEvent>(TCallWindowMessage::SerialCall, TCallKey(callID)));
        return;
    }
    // A page does not need a dialled number because it is completed as an external park; all other
    // reasons that get this far stop here without one.
    if (reason != QLatin1String("Page") && call->TransferToDialledNumber.isEmpty()) {
        TransferTrace("CallControlReEstablishActionExecute", QStringLiteral("No destination available"));
        return;
    }
    // A reference, so the settings below go straight into the call. They are made before the
    // message is posted, and its handler finds them in place.
    TCallHandlingMarks& marks = call->Marks;
    marks.CompletionRequested = true;
    auto info = std::make_unique<TCompleteCallInfo>();
    info->CallID = callID;
    info->ServiceQueueRef = queue;
    info->Destination = call->TransferToDialledNumber;
    // With the preference on, a caller whose transfer met a busy line is camped on instead of
    // transferred again. The reason is changed in three places: the data on the queued call, the
    // local copy and the call object, so that they agree.
    if (reason == QLatin1String("Transfer Busy") && G_DBUserPreferences &&
        G_DBUserPreferences->AutoCamponReEstablish) {
        TransferTrace("CallControlReEstablishActionExecute",
                      QStringLiteral("GP_AddQueueDataToCall\",\"IPCID:") + QString::number(callID));
        GP_AddQueueDataToCall(callID, PACKET_TYPE_SYSTEM, QStringLiteral("Console_CallReason"), false, queue,
                              QStringLiteral("Campon"));
        reason = QStringLiteral("Campon");
        call->CallReason = reason;
    }
    const bool viewCampedOn = G_DBUserPreferences && G_DBUserPreferences->ViewCampedOnCalls;
    // The call stays displayed only if it is being camped on and the operator views camped-on
    // calls. For example, "Transfer Busy" with both preferences on becomes "Campon",
    // RemoveOnCompletion is false and the type is CAMPON; with both off it stays a TRANSFER and is
    // removed. Without preferences it is removed as well.
    if (!viewCampedOn || reason != QLatin1String("Campon")) {
        marks.RemoveOnCompletion = true;
    } else {
        marks.RemoveOnCompletion = false;
        marks.UserDisplayCampon = true;
    }
    if (reason == QLatin1String("Campon")) {
        info->CompletionType = ICDCC_TYPE_CAMPON;
    } else if (reason == QLatin1String("Page")) {
        info->CompletionType = ICDCC_TYPE_EXTERNALPARK;
        marks.Paged = true;
    } else {
        info->CompletionType = ICDCC_TYPE_TRANSFER;
    }
    TransferTrace("CallControlReEstablishActionExecute",
                  QStringLiteral("WM_COMPLETECALL\",\"IPCID:") + QString::number(callID));
    FPanels.Post(std::make_unique<TCallWindowEvent>(TCallWindowMessage::CompleteCall, std::move(info)));
}

void TWindowTransferActions::CamponAction() {
    GP_CatchLogContinue("TConsoleForm.CallControlCamponActionExecute", [&] {
        TLocalCall* selected = SelectedCall();
        if (!selected) return;
        auto* linked = dynamic_cast<TLocalCall*>(selected->LinkedCall());
        // The selected call is tried first, then its linked one, so the action works whichever of
        // the two the operator has highlighted.
        TLocalCall* candidate = selected->Marks.AllowCampon           ? selected
                                : linked && linked->Marks.AllowCampon ? linked
                                                                      : nullptr;
        if (!candidate) return;
        // Taken whenever a linked call exists, even if the selected call is itself the candidate.
        // The dial box must then read "Busy"; with other text nothing is done.
        if (candidate != selected || linked) {
            // The consultation that found the destination busy is still up: the caller is camped on
            // there once the consultation is cleared.
            if (FPanels.DialingBoxText() != QLatin1String("Busy") || !linked) return;
            TransferTrace("CallControlCamponActionExecute", QStringLiteral("Add data to call"));
            const QString client = CC_ClientReference();
            const QString destination = candidate->TransferToDisplayExt;
            // These calls collect the values, and GP_AddBatchDataToCall below attaches them to the
            // candidate together. It has to follow the last of them and come before the busy call
            // is cleared.
            GP_PrepareBatchDataToCall(QStringLiteral("Console_DataAddedBy"), client, false, true);
            GP_PrepareBatchDataToCall(QStringLiteral("Console_TransferToDisplayExt"), destination, false,
                                      true);
            GP_PrepareBatchDataToCall(QStringLiteral("Console_TransferToDialledNumber"),
                                      candidate->TransferToDialledNumber, false, true);
            GP_PrepareBatchDataToCall(QStringLiteral("Console_CallForName"), CamponDeviceName(*candidate),
                                      false, true);
            GP_PrepareBatchDataToCall(QStringLiteral("Console_CallForDDID"), candidate->CallForDDID, false,
                                      true);
            GP_PrepareBatchDataToCall(QStringLiteral("Console_CallReason"), QStringLiteral("Campon"), false,
                                      true);
            GP_AddBatchDataToCall(candidate, false);
            // Both marks have to be in place before the clear, because the camp-on follows from
            // the clearing and no message is posted from here.
            candidate->Marks.PerformBlindXFer = true;
            candidate->Marks.CompletionRequested = true;
            TransferTrace("CallControlCamponActionExecute", QStringLiteral("Clear busy call and campon"));
            // Clears whichever of the two is not the candidate. If the waiting caller is selected,
            // the linked consultation goes; if the consultation is selected, it goes itself.
            CC_ClearLocalCall(selected == candidate ? linked : selected);
            GP_Service<ICallsUI>().ClearDialingBox();
            return;
        }
        // The box is cleared before the state test, so it is emptied even when the call turns out
        // to be in the wrong state.
        GP_Service<ICallsUI>().ClearDialingBox();
        if (!ConnectedOrHeldByOperator(*selected) || selected->TransferToDialledNumber.isEmpty()) {
            TransferTrace("CallControlCamponActionExecute", QStringLiteral("Call in wrong state"));
            return;
        }
        auto info = std::make_unique<TCompleteCallInfo>();
        info->CallID = selected->CallID;
        info->Destination = selected->TransferToDialledNumber;
        info->CompletionType = ICDCC_TYPE_CAMPON;
        // Withdrawing the permission at once means a second press finds no candidate and cannot
        // post the same call twice.
        selected->Marks.AllowCampon = false;
        selected->Marks.CompletionRequested = true;
        TransferTrace("CallControlCamponActionExecute",
                      QStringLiteral("WM_BLINDXFERCALL\",\"IPCID:") + QString::number(selected->CallID));
        FPanels.Post(std::make_unique<TCallWindowEvent>(TCallWindowMessage::BlindXferCall, std::move(info)));
    });
}

void TWindowTransferActions::TransferToVoicemailAction(QAction* sender) {
    GP_CatchLogContinue("TConsoleForm.CallControlTransferToVoicemailActionExecute", [&] {
        // Exactly one current call is required. During a consultation there are two, and the
        // action does nothing.
        if (FPanels.CurrentCalls().rowCount() != 1) return;
        TLocalCall* call = SelectedCall();
        if (!call) return;
        const bool fromDirectory =
            sender && sender->objectName() == QLatin1String("DirectoryTransferToVoicemailAction");
        QString number;
        if (!fromDirectory)
            number = call->CallForExt.isEmpty() ? call->TransferToDisplayExt : call->CallForExt;
        TCustomContactRepository* contact = nullptr;
        TPhoneDisplayObject* row = nullptr;
        SelectedNumberRow(contact, row);
        // A chosen row overrides the call's own number, and the dial box serves when both are
        // empty. From the directory action the call's number is not considered: with 200 on the
        // call, nothing chosen and 400 in the box, that action uses 400 and the call-control one
        // uses 200.
        if (row) number = row->Number();
        if (number.isEmpty()) number = DiallingCharacters(FPanels.DialingBoxText());
        if (number.isEmpty() || !ConnectedOrHeldByOperator(*call)) return;
        const QString prefix = G_DBUserPreferences ? G_DBUserPreferences->VoicemailPrefix : QString();
        TransferTrace("CallControlTransferToVoicemailActionExecute", QString());
        // Two Enter keys make a blind transfer, as in ReEstablishActive, but here the call is
        // passed along explicitly. With prefix 7 and number 200 the dialled text is 7200; without
        // preferences the prefix is empty and 200 is dialled.
        for (int32_t run = 0; run < 2; ++run)
            GP_ProcessDialKey(nullptr, nullptr, kDialEnterKey, TDialKeyMode::Plain, prefix + number, call);
    });
}

void TWindowTransferActions::RetrieveLastXFerCallAction() {
    GP_CatchLogContinue("TConsoleForm.RetrieveLastXFerCallActionExecute", [&] {
        const QString queue = CC_ServiceQueueRef();
        if (queue.isEmpty()) {
            TransferTrace("RetrieveLastXFerCallActionExecute", QStringLiteral("No call to retrieve"));
            return;
        }
        // Without a hub the ID is -1 and is turned away by the test below. Past that test the hub
        // is therefore known to be set.
        const int32_t callID = G_TransferHub ? G_TransferHub->LastTransferredCallID() : -1;
        if (callID < 0) {
            TransferTrace("RetrieveLastXFerCallActionExecute", QStringLiteral("Invalid call ID"));
            return;
        }
        TServiceQCall* call = ServiceQueueCall(callID);
        if (!call) {
            TransferTrace("RetrieveLastXFerCallActionExecute", QStringLiteral("Call not found"));
            // The call has left the service queue and cannot be fetched back, so its ID is dropped
            // and the hub does not offer it at the next press.
            G_TransferHub->ForgetLastTransferredCall();
            return;
        }
        // Set before the request goes out, so that events arriving because of it already find the
        // call marked as fetched back by the operator.
        call->Marks.UserRecalled = true;
        TransferTrace("RetrieveLastXFerCallActionExecute",
                      QStringLiteral("ICDCallCompletion(%1,%2,ICDCC_TYPE_HOLD,,,)").arg(queue).arg(callID));
        TICDAgent* agent = GP_Service<ICallsHost>().Agent();
        if (!agent) return;
        // The call ID is recorded before the request, so it is there when the answer comes. The
        // invoke ID can be stored only afterwards, since the request itself fills it in.
        if (G_InvokeIDs) G_InvokeIDs->CompletionCallID = callID;
        int32_t invokeID = 0;
        const int32_t result = agent->ICDCallCompletion(invokeID, queue, callID, ICDCC_TYPE_HOLD, QString(),
                                                        QString(), QString());
        // Stored whatever the result, so after a refused request it still holds the value that
        // request left in invokeID, which is 0 if it set none.
        if (G_InvokeIDs) G_InvokeIDs->RetrieveLastTransferredCall = invokeID;
        TransferTrace("RetrieveLastXFerCallActionExecute", TransferResultText(result, invokeID));
    });
}
