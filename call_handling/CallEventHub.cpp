/*
 * Takes one call record at a time and brings the console's call objects into line with it. Under
 * the call lock, a record is matched to a known call or given a new one; the call then takes over
 * the record's fields and its labelled packets, and the status handler gets the result last.
 * Service queue calls take two extra steps between: completing a move this client started, and
 * deciding whether the call is shown. The steps share the per-event state in TEvent and the marks
 * on the call, so their order matters. Window messages leave through a target that
 * TProgramCallEventHub forwards to the main window.
 */
#include "call_handling/CallEventHub.h"

#include "call_handling/CallDataBatches.h"
#include "call_handling/DialKeyDestination.h"
#include "call_handling/HeldCallDisplay.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/CallInfoRecords.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/Permissions.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/ParkDevices.h"
#include "session/calls/QueueCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/SerialCall.h"
#include "session/calls/ServiceQCall.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/CallHandlingLink.h"
#include "session/messages/InvokeIDs.h"
#include "session/threads/AppTimer.h"
#include "session/threads/UtilityThreads.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelXMLConfig.h"

#include <QHash>

#include <functional>
#include <mutex>
#include <optional>

namespace {

// The line is built only while trace logging is on: most events are never logged.
template <class TLine> void HubTrace(TLine&& line) {
    if (G_LoggingOn) GP_WriteTraceLog(line());
}

void HubStep(const char* text) {
    HubTrace([&] { return QString("\"GP_ProcessIPCallEvent\",\"%1\"").arg(text); });
}

// The call lock when the session has one; none before start-up and after shut-down.
std::optional<std::unique_lock<std::recursive_mutex>> TakeCallLock() {
    if (!G_CriticalSections) return std::nullopt;
    // The mutex is recursive, so a thread that already holds it can come in here again without
    // blocking itself.
    return std::unique_lock<std::recursive_mutex>(G_CriticalSections->ServiceQueueLock);
}

// The cast is unchecked: it relies on ServiceCalls holding nothing but TServiceQCall objects, the
// kind Match inserts. A call that is not found stays null through the cast.
TServiceQCall* FindServiceQCall(int32_t callID) {
    if (!G_ServiceQueueList) return nullptr;
    return static_cast<TServiceQCall*>(G_ServiceQueueList->ServiceCalls.FindCall(callID));
}

// True for TQueueCall and what derives from it, not for everything built on the common base
// TCustomQueueCall. Null gives false.
bool IsQueueCall(const TCustomCallObject* call) {
    return dynamic_cast<const TQueueCall*>(call) != nullptr;
}

} // namespace

// One event as the hub works it through.
struct TCallEventHub::TEvent {
    // Borrowed from the caller of ProcessIPCallEvent, so a TEvent must not outlive that call.
    const TICDAgentCallRecord& Record;
    // The agent's own reference, empty without an agent. A record whose CallInstigationData equals
    // it is treated as caused by this client.
    QString ClientReference;
    QString ServiceQueueRef; // empty without a service queue
    bool Outbound() const { return Record.CallType == ICDAC_TYPE_OUTBOUND; }
    bool Inbound() const { return Record.CallType == ICDAC_TYPE_INBOUND; }
    // Set once at least one label deletion has been prepared; ReadPackets then sends the whole
    // batch after its packet loop.
    bool DeletionQueued = false;
    // Tells a lock label in this record from a lock left by an earlier one, which ReadPackets
    // lifts when the label is absent.
    bool LockedThisEvent = false;
    // Set by Match for a new service queue call with a port, and by ReadPackets when another
    // operator's PARKED_BY value changes. Process acts on it only when the call is a service queue
    // call.
    bool RefreshPark = false;
};

// The target is used for later posts, so it must outlive the hub.
TCallEventHub::TCallEventHub(ICallMessageTarget& mainWindow) : FMainWindow(mainWindow) {}
TCallEventHub::~TCallEventHub() = default;

void TCallEventHub::ProcessIPCallEvent(const TICDAgentCallRecord& call, int32_t) {
    // Held for the whole event; the guard releases it on every way out, an exception included.
    const auto lock = TakeCallLock();
    GP_CatchLogContinue("GP_ProcessIPCallEvent", [&] { Process(call); });
}

// Returns the call the record is about, or null when the event is to be dropped. A queued record
// makes a new object without looking for an old one. Other records are looked up first, and only
// one that does not end an unknown call may create a TLocalCall. The result is a plain pointer;
// the lists keep the call.
TCustomCallObject* TCallEventHub::Match(TEvent& event) {
    const TICDAgentCallRecord& record = event.Record;
    const int32_t callID = record.CallIdentifier;
    TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();

    if (record.CallStatus == ICDAC_STATUS_QUEUED) {
        // ServiceQueueRef is filled only when G_ServiceQueueList has an entry, so when this is
        // true the list can be used below without a null check.
        const bool own =
            !event.ServiceQueueRef.isEmpty() && record.CallDestinationUnique == event.ServiceQueueRef;
        std::unique_ptr<TCustomQueueCall> made;
        if (own)
            made = std::make_unique<TServiceQCall>();
        else
            made = std::make_unique<TQueueCall>();
        made->CallID = callID;
        made->DeviceDDID = record.DeviceDDID;
        made->DestinationUnique = record.CallDestinationUnique;
        made->SourceUnique = record.CallSourceUnique;
        made->InstigatorRef = record.CallInstigationData;
        made->SetPriority(record.CallPriority);
        // For a service queue call this is only a starting value: ApplyDisplayRule sets the mark
        // anew later in the same event.
        made->Marks.ToDisplay = true;
        if (own) {
            // The typed pointer is taken before release() empties the unique_ptr, because the rest
            // of the event still needs the call.
            auto* service = static_cast<TServiceQCall*>(made.get());
            service->ParkDDID = record.CallPort;
            HubStep("Adding call to service queue");
            G_ServiceQueueList->ServiceCalls.Insert(made.release());
            if (!record.CallPort.isEmpty()) event.RefreshPark = true;
            return service;
        }
        made->SetQueuedSeconds(record.CallQueuedTime);
        HubStep("Adding IP call object to queue");
        // AddCall gets the plain pointer while the unique_ptr still owns the object. A refused
        // call is therefore freed on the return below, and ownership is given up only after
        // success.
        if (!G_QueuesList || !G_QueuesList->AddCall(record.CallDestinationUnique, made.get())) {
            HubStep("Unable to add IP call object to queue");
            return nullptr;
        }
        return made.release();
    }

    // A data record that another client caused and whose CLI is this user's own extension is
    // dropped before any lookup. Both numbers are trimmed, so "204 " and "204" count as equal.
    if (record.CallInstance == ICDAC_INSTANCE_DATA && record.CallInstigationData != event.ClientReference &&
        record.CallCLI.trimmed() == GP_Service<ICallsHost>().UserExt().trimmed())
        return nullptr;

    TCustomCallObject* call = nullptr;
    const char* matchKind = nullptr;
    if (record.CallStatus == ICDAC_STATUS_FINISH) {
        // CompleteOwnServiceCall stores this ID when it completes a plain transfer. The finish of
        // that call sets it back to -1, the value for none.
        if (callID == FLastTransferredCallID) {
            HubTrace([&] {
                return QString(
                           "\"GP_ProcessIPCallEvent\",\"Resetting last transferred call id\",\"IPCallID:%1\"")
                    .arg(callID);
            });
            FLastTransferredCallID = -1;
        }
        // A finish with this key concerns a queued call, so only the service queue and the queues
        // list are searched for it.
        if (record.CallData == QCIFINISH_KEY) {
            if (TServiceQCall* service = FindServiceQCall(callID)) {
                matchKind = "Service Queue Finish Call Match";
                call = service;
                // The call went on from the service queue: its entry closes as handed on, unless this
                // finish ends a recall.
                if (service->Cause() != ERC_RECALL)
                    GP_UpdateHistoryEntry(*service, ICDAC_STATUS_CONNECTED, 1);
                // The status handling takes it out of the list right before it frees it.
                if (!event.Outbound()) HubStep("Delete finish call from service queue call list");
            } else if (TCustomQueueCall* queued =
                           G_QueuesList ? G_QueuesList->GetQueuedCall(callID) : nullptr) {
                matchKind = "ACD Queue Finish Call Match";
                call = queued;
            } else {
                HubStep("No queued call but queued call finish event");
                // Returning here keeps the general lookup below from matching a local call with
                // this ID and finishing that one instead.
                return nullptr;
            }
        } else if (extension) {
            // A miss here is not final: call stays null, and the general lookup below goes on to
            // the queues and sets matchKind anew.
            matchKind = "Local Finish Call Match";
            call = extension->FindCall(callID);
        }
    }
    // The order decides when an ID is known in more than one place: the service queue comes before
    // the queues list, and both come before the local calls.
    if (!call) {
        if (TServiceQCall* service = FindServiceQCall(callID)) {
            matchKind = "Service Queue Call Match";
            call = service;
            if (record.CallCause == EC_CALL_NOT_ANSWERED)
                GP_UpdateHistoryEntry(*service, ICDAC_STATUS_FAILED, 1);
            if (record.CallStatus == ICDAC_STATUS_EXPIRE && !event.Outbound())
                HubStep("Delete expired call from service queue call list");
        } else if (TCustomQueueCall* queued = G_QueuesList ? G_QueuesList->GetQueuedCall(callID) : nullptr) {
            matchKind = "ACD Queue Call Match";
            call = queued;
        } else if (TLocalCall* local = extension ? extension->FindCall(callID) : nullptr) {
            matchKind = "Local Call Match";
            call = local;
        }
    }
    if (call) {
        HubTrace([&] {
            return QString("\"GP_ProcessIPCallEvent\",\"CallMatchingFound\",\"%1\",").arg(matchKind);
        });
        return call;
    }

    // An unknown call must not be created by the event that ends it. Information of the ICD
    // category is dropped too, while other information records go on and may make a local call.
    const int32_t status = record.CallStatus;
    if (status == ICDAC_STATUS_EXPIRE || status == ICDAC_STATUS_FINISH ||
        (status == ICDAC_STATUS_INFORMATION && record.CallCategory == ICDAC_CATEGORY_ICD)) {
        HubStep("No queued call but queued call finish/expire/information event");
        return nullptr;
    }
    if (!extension) return nullptr;
    // Without the right to several lines, only the device the extension is logged in on may bring
    // a new call. Calls already known were matched above and are not affected.
    if (!GP_Service<ICallsHost>().AllowMultipleLines() && record.DeviceDDID != extension->LoggedInDDID) {
        HubStep("Logged in multiple lines not allowed - call ignored!");
        return nullptr;
    }
    HubTrace([&] {
        return QString("\"GP_ProcessIPCallEvent\",\"Creating new IP call object\",\"CallID: %1\"")
            .arg(callID);
    });
    auto local = std::make_unique<TLocalCall>();
    local->CallID = callID;
    local->DeviceDDID = record.DeviceDDID;
    local->Marks.ToDisplay = true;
    // The unique_ptr keeps the object until AddCall has returned, so an exception in between
    // cannot leak it; release() then leaves it to the extension.
    extension->AddCall(local.get());
    return local.release();
}

// Later steps read what earlier ones wrote: completion needs the CallReason that the packets
// bring, and the display rule needs the marks that completion sets. Moving a step changes the
// outcome without any compile error.
void TCallEventHub::Process(const TICDAgentCallRecord& record) {
    TICDAgent* agent = GP_Service<ICallsHost>().Agent();
    TEvent event{record, agent ? agent->ClientReference() : QString(), QString()};
    HubTrace([&] {
        return QString("\"GP_ProcessIPCallEvent\",\"CID:%1\",\"CallStatus:%2\",\"CallCategory:%3\","
                       "\"CallType:%4\",\"CallInstance:%5\",\"CallData:%6\",\"CallPackets:%7\","
                       "\"CallCause:%8\",\"EventDDID:%9\"")
            .arg(record.CallIdentifier)
            .arg(GetICDCodeName(cfCallStatus, record.CallStatus))
            .arg(GetICDCodeName(cfCallCategory, record.CallCategory))
            .arg(GetICDCodeName(cfCallType, record.CallType))
            .arg(GetICDCodeName(cfCallInstance, record.CallInstance))
            .arg(GetICDCodeName(cfCallData, record.CallData))
            .arg(record.CallPackets)
            .arg(GetICDCodeName(cfEventCause, record.CallCause))
            .arg(record.DeviceDDID);
    });
    // Only the first service queue counts; further entries in the list are not looked at here.
    if (G_ServiceQueueList && G_ServiceQueueList->GetCount() > 0)
        event.ServiceQueueRef = G_ServiceQueueList->GetItem(0)->Reference;

    TCustomCallObject* call = Match(event);
    if (!call) return;

    // The line's change notice waits for the end of the event, whichever way the event ends.
    struct TLineBracket {
        TLocalDeviceLine* Line;
        ~TLineBracket() {
            if (Line) Line->EndUpdate();
        }
    };
    auto* local = dynamic_cast<TLocalCall*>(call);
    // The line is captured once, so EndUpdate reaches the same line that got BeginUpdate, even
    // when the status handling frees the call or the call's Line changes meanwhile.
    const TLineBracket bracket{local ? local->Line : nullptr};
    if (bracket.Line) bracket.Line->BeginUpdate();

    call->Update(record);
    // The list mirrors the latest record only, so it is emptied even when this record brings no
    // packets. Fields that earlier labels filled on the call stay.
    call->DataPackets->Clear();
    if (record.CallPackets >= 1) ReadPackets(event, call);
    NameTheDestination(*call);

    auto* service = dynamic_cast<TServiceQCall*>(call);
    if (service) {
        // This comes before the display rule, which reads the UserDisplayCampon and
        // UserDisplaySerialCall marks set here.
        if (record.CallInstigationData == event.ClientReference) CompleteOwnServiceCall(event, service);
        ApplyDisplayRule(event, service);
        if (event.RefreshPark && G_CallParkDeviceList) {
            // A port without a device in the list is passed over. The state shown depends on who
            // caused this event, not on who first parked the call.
            if (TParkDevice* park = G_CallParkDeviceList->FindDevice(record.CallPort))
                park->SetParkedCall(service, record.CallInstigationData == event.ClientReference
                                                 ? pdsInUseByMe
                                                 : pdsInUseByOther);
        }
    }
    GP_Service<ICallStatusWindow>().CloseCodeEntry(record.CallIdentifier);
    StopUnneededAutoConnect(record);
    // This has to stay the last step: the status handling may free the call, so nothing after it
    // may touch the pointer.
    FStatus.Handle(TCallStatusEvent{record, event.ClientReference, event.ServiceQueueRef}, call);
}

// The application timer waits to answer a call that has moved on.
void TCallEventHub::StopUnneededAutoConnect(const TICDAgentCallRecord& record) {
    // Alerting and information records leave the timer alone, since the call may still be waiting
    // to be answered; any other status means it has moved on.
    if (!G_AppTimer || record.CallStatus == ICDAC_STATUS_ALERTING ||
        record.CallStatus == ICDAC_STATUS_INFORMATION)
        return;
    // The timer may be waiting for a different call, and that one must keep its automatic answer.
    if (G_AppTimer->GetAutoAnswerCallID() != record.CallIdentifier) return;
    HubTrace([&] {
        return QString("\"GP_ProcessIPCallEvent\",\"CallID:\"%1\"Call no longer needs auto connecting\"")
            .arg(record.CallIdentifier);
    });
    G_AppTimer->RemoveAutoConnectEvent();
}

namespace {

// A call data label: whether the hub consumes it on the hop it was meant for, and what it fills.
struct TCallLabel {
    const char* Label;
    bool Consumed;
    // Gets the value as received, which may be empty; each entry decides for itself whether an
    // empty value is ignored or overwrites the field.
    std::function<void(TCustomCallObject& call, const QString& value)> Apply;
    // Kept while this console moves the call: the move's own labels (who sent it, and why) must reach the
    // service queue even when an event of the call arrives while they are being attached.
    bool KeptWhileMoving = false;
};

// An empty label cannot wipe what an earlier event filled in. Entries that must be able to reset a
// field assign it directly instead.
void SetIfGiven(QString& field, const QString& value) {
    if (!value.isEmpty()) field = value;
}

// Text that is empty, not a whole number or out of range gives the fallback: with a fallback of 0,
// "30" gives 30, while "" and "30s" give 0.
int32_t NumberOr(const QString& text, int32_t otherwise) {
    bool ok = false;
    const int32_t value = text.toInt(&ok);
    return ok ? value : otherwise;
}

// Makes the serial call on first use, so the serial labels may arrive in any order. The result is
// null when the call already holds an object of another type, which is why the callers test it.
TSerialCall* SerialOf(TCustomCallObject& call) {
    if (!call.SerialCall) call.SerialCall = std::make_unique<TSerialCall>();
    return dynamic_cast<TSerialCall*>(call.SerialCall.get());
}

// Built on first use and not changed afterwards, which FindCallLabel relies on because it keeps
// pointers to the entries. An entry reads label, Consumed, Apply and, where given,
// KeptWhileMoving.
const std::vector<TCallLabel>& CallLabels() {
    static const std::vector<TCallLabel> labels{
        {"Console_DataAddedBy", true, [](auto& c, const auto& v) { SetIfGiven(c.DataAddedBy, v); }, true},
        {"Console_CommunityRef", true, [](auto& c, const auto& v) { SetIfGiven(c.CommunityRef, v); }},
        {"Console_CallForExt", true, [](auto& c, const auto& v) { SetIfGiven(c.CallForExt, v); }},
        {"Console_CallForName", true,
         [](auto& c, const auto& v) {
             // Without the right the name is not stored, but the label still counts as consumed
             // and can be deleted from the call.
             if (G_LocalEnvironment && G_LocalEnvironment->NameResolvingRight) SetIfGiven(c.CallForName, v);
         }},
        {"Console_CallForEMail", true, [](auto& c, const auto& v) { SetIfGiven(c.CallForEMail, v); }},
        {"Console_CallForTechNo", true, [](auto& c, const auto& v) { SetIfGiven(c.CallForTechNo, v); }},
        {"Console_CallForNoUR", true, [](auto& c, const auto& v) { SetIfGiven(c.CallForNoUR, v); }},
        {"Console_CallForRID", true,
         [](auto& c, const auto& v) {
             if (!v.isEmpty()) c.SetCallForTag(v);
         }},
        {"Console_CallForDDID", true, [](auto& c, const auto& v) { SetIfGiven(c.CallForDDID, v); }},
        {"Console_CallForRRG", true, [](auto& c, const auto& v) { SetIfGiven(c.CallForRRG, v); }},
        {"Console_CallReason", true, [](auto& c, const auto& v) { SetIfGiven(c.CallReason, v); }, true},
        {"Console_HeldNotes", true, [](auto& c, const auto& v) { SetIfGiven(c.Notes, v); }},
        {"Console_TransferToDisplayExt", true,
         [](auto& c, const auto& v) { SetIfGiven(c.TransferToDisplayExt, v); }},
        {"Console_TransferToDialledNumber", true,
         [](auto& c, const auto& v) { SetIfGiven(c.TransferToDialledNumber, v); }},
        {"Console_ParkForHdrRef", true, [](auto& c, const auto& v) { SetIfGiven(c.ParkForHdrRef, v); }},
        {"PARKED_BY", false, [](auto& c, const auto& v) { SetIfGiven(c.ParkedBy, v); }},
        {"Revert Status", true, [](auto& c, const auto& v) { SetIfGiven(c.RevertStatus, v); }},
        {"ECO_ContactID", true, [](auto& c, const auto& v) { SetIfGiven(c.BillingOriginalContactRef, v); }},
        {"Console_PageForExt", true,
         [](auto& c, const auto& v) {
             // The first value stays. Console_PageForExt and XML_ReceiverExtn share this field, so
             // whichever is read first wins, and a later event does not replace it.
             if (c.PageForExt.isEmpty()) c.PageForExt = v;
         }},
        {"XML_ReceiverExtn", false,
         [](auto& c, const auto& v) {
             if (c.PageForExt.isEmpty()) c.PageForExt = v;
         }},
        {"Console_PageForGroup", true,
         [](auto& c, const auto& v) {
             // Shared with XML_ReceiverGroup under the same rule: a group already set is kept.
             if (c.PageForGroup.isEmpty()) c.PageForGroup = v;
         }},
        {"XML_ReceiverGroup", false,
         [](auto& c, const auto& v) {
             if (c.PageForGroup.isEmpty()) c.PageForGroup = v;
         }},
        {"Console_SerialCallNumList", true,
         [](auto& c, const auto& v) {
             if (TSerialCall* serial = SerialOf(c)) {
                 // The list has to be loaded first, because the current number and device are read
                 // from it. The fields are then assigned without a test for empty, so nothing of
                 // the previous step stays behind.
                 serial->SetFromText(v);
                 QString number, device;
                 serial->GetCurrentNumber(number);
                 serial->GetCurrentName(device);
                 c.TransferToDialledNumber = c.CallForExt = number;
                 // The step's destination device: the previous entry's must not go with the next one.
                 c.CallForDDID = device;
             }
         }},
        {"Console_SerialCallCompAction", true,
         [](auto& c, const auto& v) {
             // Text that is not a number becomes 0, because toInt returns 0 when it fails.
             if (TSerialCall* serial = SerialOf(c)) serial->CompletionAction = uint8_t(v.toInt());
         }},
        {"Console_SerialCallCompleted", true,
         [](auto& c, const auto& v) {
             // Only "YES", in upper or lower case, means completed; any other text, empty
             // included, sets the flag back to false.
             if (TSerialCall* serial = SerialOf(c))
                 serial->Completed = v.compare("YES", Qt::CaseInsensitive) == 0;
         }},
        {"Console_PageMsg1", true,
         [](auto& c, const auto& v) {
             if (!v.isEmpty()) c.PageMessage->SetLine1(v);
         }},
        {"Console_PageMsg2", true, [](auto& c, const auto& v) { SetIfGiven(c.PageMessage->Line2, v); }},
        {"Console_PageMsg3", true, [](auto& c, const auto& v) { SetIfGiven(c.PageMessage->Line3, v); }},
        {"Console_PageMsg4", true, [](auto& c, const auto& v) { SetIfGiven(c.PageMessage->Line4, v); }},
        {"Console_PageClientData", true,
         [](auto& c, const auto& v) { SetIfGiven(c.PageMessage->ClientData, v); }},
        {"Console_PageMsgRef", true,
         [](auto& c, const auto& v) { SetIfGiven(c.PageMessage->MessageRef, v); }},
        {"Console_PageMsgPriority", true,
         [](auto& c, const auto& v) { c.PageMessage->Priority = NumberOr(v, 0); }},
        {"Console_PageMsgTimeout", true,
         [](auto& c, const auto& v) { c.PageMessage->Timeout = NumberOr(v, 0); }},
        {"XML_MsgLine1", false,
         [](auto& c, const auto& v) {
             // The XML_ page labels fill PageResponse, while the Console_PageMsg labels fill
             // PageMessage. The XML_ labels are not marked consumed, so the hub asks for no
             // deletion of them.
             if (!v.isEmpty()) c.PageResponse->SetLine1(v);
         }},
        {"XML_MsgLine2", false, [](auto& c, const auto& v) { SetIfGiven(c.PageResponse->Line2, v); }},
        {"XML_MsgLine3", false, [](auto& c, const auto& v) { SetIfGiven(c.PageResponse->Line3, v); }},
        {"XML_MsgLine4", false, [](auto& c, const auto& v) { SetIfGiven(c.PageResponse->Line4, v); }},
        {"XML_ClientData", false, [](auto& c, const auto& v) { SetIfGiven(c.PageResponse->ClientData, v); }},
        {"XML_ItemUnique", false, [](auto& c, const auto& v) { SetIfGiven(c.PageResponse->MessageRef, v); }},
        {"XML_ReplyType", false, [](auto& c, const auto& v) { SetIfGiven(c.PageResponse->ReplyType, v); }},
        {"XML_ReplyText", false, [](auto& c, const auto& v) { SetIfGiven(c.PageResponse->ReplyText, v); }},
        {"XML_ReasonText", false, [](auto& c, const auto& v) { SetIfGiven(c.PageResponse->ReasonText, v); }},
        {"XML_OriginalSender", false,
         [](auto& c, const auto& v) { SetIfGiven(c.PageResponse->OriginalSender, v); }},
        {"XML_SenderName", false, [](auto& c, const auto& v) { SetIfGiven(c.PageResponse->SenderName, v); }},
        {"XML_SenderExtn", false, [](auto& c, const auto& v) { SetIfGiven(c.PageResponse->SenderExtn, v); }},
        {"XML_ReplyExtn", false, [](auto& c, const auto& v) { SetIfGiven(c.PageResponse->ReplyExtn, v); }},
        {"XML_TransactionRef", false,
         [](auto& c, const auto& v) { c.PageResponse->TransactionRef = NumberOr(v, -1); }},
        {"XML_Timeout", false, [](auto& c, const auto& v) { c.PageResponse->Timeout = NumberOr(v, 0); }},
        {"XML_Priority", false, [](auto& c, const auto& v) { c.PageResponse->Priority = NumberOr(v, 0); }},
        {"Console_PageError", false, [](auto& c, const auto&) { c.PageResponse->PageError = true; }},
        {"DISPLAY_CONTACT_PRIORITY_ORDER", false,
         [](auto& c, const auto& v) { c.PartyDetails->SetPriorityOrder(v); }},
    };
    return labels;
}

// The labels by name: every packet of every call record is looked up here.
const TCallLabel* FindCallLabel(const QString& label) {
    // Keeping plain pointers works because the table they point into is static and is not changed.
    // The lookup is exact, upper and lower case included, and an unknown label gives null.
    static const QHash<QString, const TCallLabel*> byName = [] {
        QHash<QString, const TCallLabel*> names;
        for (const TCallLabel& known : CallLabels())
            names.insert(QString::fromLatin1(known.Label), &known);
        return names;
    }();
    return byName.value(label, nullptr);
}

} // namespace

// Reads the record's packets until GetDataPacket returns something other than 0. What depends on
// several labels is only collected in the loop and settled after it: the party names, the
// automatic camp-on and the batch of deletions.
void TCallEventHub::ReadPackets(TEvent& event, TCustomCallObject* call) {
    const TICDAgentCallRecord& record = event.Record;
    TCallHandlingMarks& marks = call->Marks;
    auto* local = dynamic_cast<TLocalCall*>(call);
    QString partyA[4], partyB[4]; // first name, last name, company, contact id
    bool completedSeen = false;
    int32_t type = 0;
    QString label, value;
    while (record.GetDataPacket(type, label, value) == 0) {
        // Packets of other types are kept on the call as well; only system packets are interpreted
        // below.
        call->DataPackets->Add(label, new TCallDataPacketItem(label, value, type));
        if (type != PACKET_TYPE_SYSTEM) continue;
        HubTrace([&] {
            return QString("\"GP_ProcessIPCallEvent\",\"CallData\",\"IPCID:%1\",\"DataLabel:%2\",\"Data:%3\"")
                .arg(call->CallID)
                .arg(label, value);
        });
        static const char* const aLabels[] = {"ECI_FirstName", "ECI_LastName", "ECI_Company",
                                              "ECI_ContactID"};
        static const char* const bLabels[] = {"B_PARTY_FirstName", "B_PARTY_LastName", "B_PARTY_Company",
                                              "B_PARTY_ContactID"};
        for (int i = 0; i < 4; ++i) {
            if (label == QLatin1String(aLabels[i])) partyA[i] = value;
            if (label == QLatin1String(bLabels[i])) {
                partyB[i] = value;
                // The forwarding party belongs to this hop: once the call is talking here it goes, so
                // that the next console the call reaches does not show it.
                if (local && local->Line && record.CallStatus == ICDAC_STATUS_CONNECTED && event.Inbound())
                    DeleteForwardingPartyLabel(*local, label);
            }
        }
        if (label == "Console_DataPacketsLocked") {
            // GP_ClearDownCallData refuses deletions on a local call while this is set. Labels
            // read earlier in this record have already been through that check, so the lock works
            // from this packet on.
            call->DataPacketsLocked = event.LockedThisEvent = true;
            continue;
        }
        if (label == "Console_ServiceQCallCompleted") {
            // CompleteOwnServiceCall runs after the packets and stops on this mark, so a call that
            // carries the label is not completed a second time.
            marks.CompletionSent = completedSeen = true;
            continue;
        }
        if (label == "Console_AutoCampon") {
            // The request counts only in an information record; the same label in a record of
            // another status clears the mark.
            marks.AutoCamponRequested = record.CallStatus == ICDAC_STATUS_INFORMATION;
            continue;
        }
        // Another operator's park changed hands: the park devices show the new parker.
        if (label == "PARKED_BY" && record.CallStatus == ICDAC_STATUS_INFORMATION &&
            record.CallInstigationData != event.ClientReference && value != call->ParkedBy)
            event.RefreshPark = true;
        if (const TCallLabel* known = FindCallLabel(label)) {
            // The value is applied before the deletion check, because that check compares
            // DataAddedBy with this client's reference: a Console_DataAddedBy packet already
            // affects its own deletion and those after it.
            known->Apply(*call, value);
            // A transfer that met a busy destination comes back to be offered again.
            if (label == "Console_CallReason" && value == "Transfer" && record.CallCause == EC_BUSY)
                call->CallReason = QStringLiteral("Transfer Busy");
            // The reason and the number list come as separate packets, so both trigger the test.
            // Whichever is read second finds the other in place, and SerialActive then follows the
            // Completed flag.
            if (label == "Console_SerialCallNumList" || label == "Console_CallReason") {
                if (call->CallReason == "Serial Call")
                    if (TSerialCall* serial = SerialOf(*call)) marks.SerialActive = !serial->Completed;
            }
            const bool kept = known->KeptWhileMoving && marks.CompletionRequested;
            if (known->Consumed && !kept && GP_ClearDownCallData(call, label, record, event.ClientReference))
                event.DeletionQueued = true;
            // This label can only end the active state: a value such as "NO" leaves SerialActive
            // as it was.
            if (label == "Console_SerialCallCompleted") {
                if (auto* serial = dynamic_cast<TSerialCall*>(call->SerialCall.get());
                    serial && serial->Completed)
                    marks.SerialActive = false;
            }
        }
    }
    // A page reply names where the caller may go next.
    const QString& replyExtension = call->PageResponse->ReplyExtn;
    // Only empty fields are filled, so a destination given by the labels wins. NameTheDestination
    // runs next and may look up a name for the extension set here.
    if (!replyExtension.isEmpty()) {
        if (call->TransferToDisplayExt.isEmpty()) call->TransferToDisplayExt = replyExtension;
        if (call->TransferToDialledNumber.isEmpty()) call->TransferToDialledNumber = replyExtension;
    }
    // Waits for the end of the loop because the completion label and the camp-on request may come
    // in either order, and because it takes back the CompletionSent mark set in the loop.
    if (completedSeen) AutoCampon(event, call);
    // The trim removes the joining blank when one half is missing: an empty first name and "Desk"
    // give "Desk". A record without these labels passes empty texts, so the details follow the
    // latest record.
    call->SystemContact->SetSystemDetails((partyA[0] + " " + partyA[1]).trimmed(), partyA[2], partyA[3]);
    call->ForwardContact->SetSystemDetails((partyB[0] + " " + partyB[1]).trimmed(), partyB[2], partyB[3]);
    // A lock from an earlier event still holds during this event's loop and is lifted only here,
    // so deletions begin with the next event.
    if (!event.LockedThisEvent) call->DataPacketsLocked = false;
    // Deletions are prepared only for local calls and for TQueueCall objects, so the two branches
    // below cover each prepared batch.
    if (!event.DeletionQueued) return;
    if (local)
        GP_AddBatchDataToCall(local, false);
    else if (IsQueueCall(call))
        GP_AddBatchQueueDataToCall(call->CallID, event.ServiceQueueRef, false);
}

void TCallEventHub::DeleteForwardingPartyLabel(TLocalCall& call, const QString& label) {
    TICDAgent* agent = GP_Service<ICallsHost>().Agent();
    if (!agent || !G_InvokeIDs) return;
    // The call must have a line; ReadPackets tests that before it calls. This request goes out at
    // once and is not part of the batch.
    const QString& device = call.Line->DDID;
    HubTrace([&] {
        return QString("\"GP_ProcessIPCallEvent\",\"ICDDeleteDataPacket(%1,PACKET_TYPE_SYSTEM,%2,%3)\"")
            .arg(call.CallID)
            .arg(label, device);
    });
    agent->ICDDeleteDataPacket(G_InvokeIDs->DeleteDataPacket, call.CallID, PACKET_TYPE_SYSTEM, label, device);
}

// A destination without a name (a page reply's extension, say) is named after its directory contact.
void TCallEventHub::NameTheDestination(TCustomCallObject& call) {
    // Once a name is set, later events skip the lookup; while none is found, it is tried again on
    // each matched event.
    if (call.TransferToDisplayExt.isEmpty() || !call.CallForName.isEmpty()) return;
    const QString digits = ReturnNumericOnlyString(call.TransferToDisplayExt.trimmed());
    if (digits.isEmpty()) return;
    if (const std::optional<TContactSummary> found = GP_Service<IContactSummaryLookup>().FindNumber(digits)) {
        call.CallForName = found->DisplayName;
        // The address is replaced together with the name, so it belongs to the contact found, even
        // when a label had given another one.
        call.CallForEMail = found->EMail;
    }
}

// Only prepares the deletion and returns what the preparation reports; ReadPackets sends the
// batch. False means the label stays on the call for now.
bool GP_ClearDownCallData(TCustomCallObject* call, const QString& label, const TICDAgentCallRecord& record,
                          const QString& clientReference) {
    const int32_t status = record.CallStatus;
    const bool inbound = record.CallType == ICDAC_TYPE_INBOUND;
    auto* local = dynamic_cast<TLocalCall*>(call);
    // A local call gives up a label in three cases: inbound and alerting or connected, inbound
    // information on a new instance whose data this client added, or outbound information on a
    // transfer. An outbound call that is alerting fits none of them, so its labels stay for the
    // party it is on its way to.
    if (local && !local->DataPacketsLocked &&
        ((inbound && (status == ICDAC_STATUS_ALERTING || status == ICDAC_STATUS_CONNECTED)) ||
         (inbound && status == ICDAC_STATUS_INFORMATION && record.CallInstance == ICDAC_INSTANCE_NEW &&
          local->DataAddedBy == clientReference) ||
         (status == ICDAC_STATUS_INFORMATION && record.CallInstance == ICDAC_INSTANCE_TRANSFER &&
          record.CallType == ICDAC_TYPE_OUTBOUND))) {
        HubTrace([&] {
            return QString("\"GP_ClearDownCallData\",\"GP_PrepareBatchDataToCall(" + label +
                           ",,False,False)\"");
        });
        return GP_PrepareBatchDataToCall(label, QString(), false, false);
    }
    // The lock on the data packets is not consulted here; it holds back deletions on local calls
    // only.
    if (status == ICDAC_STATUS_QUEUED && IsQueueCall(call)) {
        HubTrace([&] {
            return QString("\"GP_ClearDownCallData\",\"GP_PrepareBatchDataToCall(" + label +
                           ",,True,False)\"");
        });
        // The third argument is true for the queue batch and false for a local call's, matching
        // the two send functions ReadPackets chooses between.
        return GP_PrepareBatchDataToCall(label, QString(), true, false);
    }
    return false;
}

// Runs only for events this client caused. It turns the call's reason into a completion type and a
// destination, and asks the window to carry it out; CompletionSent keeps later events from asking
// again.
void TCallEventHub::CompleteOwnServiceCall(TEvent& event, TServiceQCall* call) {
    TCallHandlingMarks& marks = call->Marks;
    const QString& reason = call->CallReason;
    const int32_t status = event.Record.CallStatus;
    // Worked out anew on each queued or information event, so the mark is false again once the
    // call has been displayed.
    if ((status == ICDAC_STATUS_QUEUED || status == ICDAC_STATUS_INFORMATION) && reason == "Campon")
        marks.UserDisplayCampon =
            G_DBUserPreferences && G_DBUserPreferences->ViewCampedOnCalls && !marks.Displayed;
    if (status == ICDAC_STATUS_QUEUED && reason == "Serial Call")
        marks.UserDisplaySerialCall =
            G_DBUserPreferences && G_DBUserPreferences->ViewSerialCalls && !marks.Displayed;

    // A held call is completed from here only with music on hold switched on; otherwise it is left
    // as it is.
    const bool musicOnHold = Qelcfg && Qelcfg->MusicOnHold;
    const bool completes = reason == "Transfer" || reason == "Parked" || reason == "Page" ||
                           reason == "AutoPark" || reason == "Serial Call" || reason == "Campon" ||
                           (reason == "Held" && musicOnHold);
    // The marks above are set even when this stops the completion, so a camped-on or serial call
    // can still be displayed.
    if (event.ServiceQueueRef.isEmpty() || !completes || call->Instance != ICDAC_INSTANCE_TRANSFER ||
        marks.CompletionSent)
        return;
    HubTrace([&] { return QString("\"ProcessIPCallEvent\",\"Add queue data to call\""); });
    // A later record of the call can carry this label back, and ReadPackets then sets
    // CompletionSent from it, even on a call object that has lost the mark.
    GP_AddQueueDataToCall(call->CallID, PACKET_TYPE_SYSTEM, "Console_ServiceQCallCompleted", false,
                          event.ServiceQueueRef, QString());
    // Set at once too, because the next event may arrive before the label does and would otherwise
    // complete the call again.
    marks.CompletionSent = true;
    // A call the operator wants to keep in view stays after completion: "Campon" with
    // UserDisplayCampon gives false, "Transfer" gives true. The held, parked and page branches
    // below set it to false regardless.
    marks.RemoveOnCompletion = !((reason == "Campon" && marks.UserDisplayCampon) ||
                                 (reason == "Serial Call" && marks.UserDisplaySerialCall));
    auto info = std::make_unique<TCompleteCallInfo>();
    info->CallID = call->CallID;
    info->ServiceQueueRef = event.ServiceQueueRef;
    // The dialled number is the default destination; some of the reasons below replace or clear
    // it, while DDID and RRG go along for all of them.
    info->Destination = call->TransferToDialledNumber;
    info->DDID = call->CallForDDID;
    info->RRG = call->CallForRRG;
    if (reason == "Campon") {
        info->CompletionType = ICDCC_TYPE_CAMPON;
    } else if (reason == "Held") {
        marks.RemoveOnCompletion = false;
        info->Destination.clear();
        info->CompletionType = ICDCC_TYPE_PARK;
    } else if (reason == "Parked" || reason == "Page") {
        marks.RemoveOnCompletion = false;
        // A parked call goes to the chosen park reference; a page leaves the destination empty.
        info->Destination = reason == "Parked" ? call->ParkForHdrRef : QString();
        if (reason == "Page") marks.Paged = true;
        info->CompletionType = ICDCC_TYPE_EXTERNALPARK;
    } else if (reason == "AutoPark") {
        info->Destination = call->PageForExt;
        info->CompletionType = 5;
    } else if (reason == "Serial Call") {
        // The number is taken from the list's current entry. Without a serial call object the
        // dialled number set above stays.
        if (auto* serial = dynamic_cast<TSerialCall*>(call->SerialCall.get()))
            serial->GetCurrentNumber(info->Destination);
        info->CompletionType = ICDCC_TYPE_SERIAL;
    } else {
        // Of the reasons let through above only "Transfer" gets here, so only plain transfers are
        // remembered in FLastTransferredCallID.
        info->CompletionType = ICDCC_TYPE_TRANSFER;
        HubTrace([&] {
            return QString("\"GP_ProcessIPCallEvent\",\"Store off last transfered call ID\",\"IPCallID:%1\"")
                .arg(call->CallID);
        });
        FLastTransferredCallID = call->CallID;
    }
    HubTrace([&] {
        return QString("\"GP_ProcessIPCallEvent\",\"WM_COMPLETECALL\",\"IPCID:%1\"").arg(call->CallID);
    });
    // The info moves into the event, so it must not be used after this line.
    FMainWindow.Post(std::make_unique<TCallWindowEvent>(TCallWindowMessage::CompleteCall, std::move(info)));
}

// A transfer the operator let go that came back busy is camped on instead, once, when the operator wants it.
void TCallEventHub::AutoCampon(TEvent& event, TCustomCallObject* call) {
    TCallHandlingMarks& marks = call->Marks;
    const TICDAgentCallRecord& record = event.Record;
    // Either preference is enough to switch this on.
    const bool wanted = G_DBUserPreferences &&
                        (G_DBUserPreferences->AutoCampon || G_DBUserPreferences->AutoCamponReEstablish);
    // All of this has to hold at once: this client caused the event, the user did not recall the
    // call, and it is an inbound recall by an information record with cause busy that carries a
    // camp-on request not yet served.
    if (!wanted || record.CallInstigationData != event.ClientReference || marks.UserRecalled ||
        record.CallStatus != ICDAC_STATUS_INFORMATION || record.CallData != ERC_RECALL || !event.Inbound() ||
        record.CallCause != EC_BUSY || !marks.AutoCamponRequested || marks.AutoCamponDone)
        return;
    HubStep("Auto Campon");
    if (!event.ServiceQueueRef.isEmpty()) {
        if (TICDAgent* agent = GP_Service<ICallsHost>().Agent(); agent && G_InvokeIDs) {
            HubTrace([&] {
                return QString(
                           "\"GP_ProcessIPCallEvent\",\"Auto Campon\",\"ICDQueuedCallDeleteDataPacket(%1,%2,"
                           "PACKET_TYPE_SYSTEM,Console_ServiceQCallCompleted)\"")
                    .arg(event.ServiceQueueRef)
                    .arg(call->CallID);
            });
            // The label has to leave the queued call as well; otherwise the next record would
            // bring it back and mark the call as completed again.
            agent->ICDQueuedCallDeleteDataPacket(G_InvokeIDs->DeleteDataPacket, event.ServiceQueueRef,
                                                 call->CallID, PACKET_TYPE_SYSTEM,
                                                 "Console_ServiceQCallCompleted");
        }
        HubTrace(
            [&] { return QString("\"ProcessIPCallEvent\",\"Auto Campon\",\"Add queue data to call\""); });
        // The reason is changed in the queue too, since a later record that still said "Transfer"
        // would overwrite the one set on the call below.
        GP_AddQueueDataToCall(call->CallID, PACKET_TYPE_SYSTEM, "Console_CallReason", false,
                              event.ServiceQueueRef, "Campon");
    }
    // Clearing this lets CompleteOwnServiceCall, which runs later in the same event for a service
    // queue call, complete it again, now as a camp-on.
    marks.CompletionSent = false;
    marks.AutoCamponDone = true;
    call->CallReason = QStringLiteral("Campon");
}

// Decides anew on each event whether a service queue call is to be shown. For this client's own
// events the first part is the whole rule; for another operator's, the answer starts at no, and
// the call must qualify through its instigator, its last queue or its community.
void TCallEventHub::ApplyDisplayRule(TEvent& event, TServiceQCall* call) {
    TCallHandlingMarks& marks = call->Marks;
    const TICDAgentCallRecord& record = event.Record;
    marks.ToDisplay = marks.UserDisplayCampon || call->CallReason == "Held" || record.CallData == ERC_RECALL;
    if (call->CallReason == "Serial Call") {
        auto* serial = dynamic_cast<TSerialCall*>(call->SerialCall.get());
        // A serial call is also shown when the cause is something other than completed, conference
        // or none: with EC_BUSY it appears, with EC_NONE it needs one of the marks or a finished
        // list.
        marks.ToDisplay = marks.UserDisplaySerialCall || (serial && serial->Completed) ||
                          marks.SerialActive ||
                          (record.CallCause != EC_CALL_COMPLETED && record.CallCause != EC_KEY_CONFERENCE &&
                           record.CallCause != EC_NONE);
        // An event of this client takes the serial call over. InstigatorRef then names this
        // client, which the test for a ready colleague below relies on in later events.
        if (record.CallInstigationData == event.ClientReference &&
            record.CallInstigationData != call->InstigationData)
            call->InstigationData = call->InstigatorRef = record.CallInstigationData;
    }
    if (record.CallInstigationData == event.ClientReference) return;
    HubStep("Other Operators call");
    marks.ToDisplay = false;
    // With this setting on, other operators' calls stay hidden, whatever their reason.
    if (Qelcfg && Qelcfg->GetOnlyShowCallRelatedParkDevices()) return;
    if (call->CallReason != "Held" && record.CallData != ERC_RECALL) return;
    const TColleague* other = G_ColleagueList ? G_ColleagueList->Find(record.CallInstigationData) : nullptr;
    // A colleague who is not in the list is treated like one who is away, and goes on to the rule
    // below.
    if (other && other->Status == ICDACS_READY) {
        if (call->InstigatorRef == event.ClientReference) {
            HubStep("Operator to Operator call. No longer other Operators call");
            marks.ToDisplay = true;
        } else if (marks.Displayed) {
            // Done only for a call that is displayed, and the mark is cleared right after, so
            // further events of the same kind do not repeat it.
            GP_UpdateHeldCallDisplay(call, 1, FCalls);
            marks.Displayed = false;
        }
        return;
    }
    // The operator who left the call is away: it is this operator's work when it came through one of this
    // operator's queues, or, without a last queue, from this operator's community.
    HubStep("Logged out/Unavailable Operators call");
    const QString& lastQueue = record.CallLastSystemQueue;
    TICDAgent* agent = GP_Service<ICallsHost>().Agent();
    const QString community =
        agent && agent->Permissions() ? agent->Permissions()->CommunityRef() : QString();
    // A last queue of blanks counts as none. The call's community must not be empty, because two
    // empty references would be equal and would claim a call that belongs to no community.
    const bool ours = lastQueue.trimmed().isEmpty()
                          ? !call->CommunityRef.trimmed().isEmpty() && call->CommunityRef == community
                          : G_QueuesList && G_QueuesList->IndexOfQueue(lastQueue) >= 0;
    if (!ours) return;
    // A recall that is still queued is not enough by itself: without one of the marks or the
    // reason "Held" it stays hidden until a record with another status arrives.
    const bool shown = marks.UserDisplayCampon || marks.UserDisplaySerialCall || call->CallReason == "Held" ||
                       (record.CallData == ERC_RECALL && record.CallStatus != ICDAC_STATUS_QUEUED);
    // A serial call whose cause is the conference key is left out, even when one of the conditions
    // above holds.
    if (shown && !(call->CallReason == "Serial Call" && record.CallCause == EC_KEY_CONFERENCE)) {
        HubStep("Display other Operators call");
        marks.ToDisplay = true;
    }
}

// Remembers whether the critical sections were missing and so made here, because the destructor
// may remove only its own. The hub gets this object as its target, so its messages arrive in Post
// below.
TProgramCallEventHub::TProgramCallEventHub() : FOwnLocks(!G_CriticalSections), FHub(*this) {
    if (FOwnLocks) G_CriticalSections = std::make_unique<TCriticalSections>();
}

TProgramCallEventHub::~TProgramCallEventHub() {
    // TakeCallLock hands out a lock on a mutex inside these sections, so no event may still be in
    // progress when they go.
    if (FOwnLocks) G_CriticalSections.reset();
}

// Without a window the event is only logged; it is then freed on return together with the info it
// carries, and nothing is kept for later.
void TProgramCallEventHub::Post(std::unique_ptr<TCallWindowEvent> event) {
    if (FWindow) {
        FWindow->Post(std::move(event));
        return;
    }
    HubTrace([&] {
        return QString("\"TProgramCallEventHub.Post\",\"No main window for message 0x%1\"")
            .arg(uint32_t(event->Message), 0, 16);
    });
}
