/*
 * Turns events from the CT server into changes of the console's shared state. FromAgent copies an
 * event's fields into a TAgentEventProps; the EVT_ handlers read that copy, or a record handed to
 * them directly, and update the queue, colleague, device and preference lists or call the
 * registered services. Their bodies run through Guarded. The agent queue, ICD queue and snapshot
 * handlers drop their event while a failover is in progress. The dial plan handler stores its
 * answer before it clears the invoke ID that a waiting caller watches.
 */
#include "session/calls/AgentEvents.h"
#include "session/calls/CallRecordSink.h"
#include "session/calls/CallsServices.h"

#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "ct_client/CallInfoRecords.h"
#include "ct_client/DirectoryRequestRecords.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/ICDServerInformation.h"
#include "ct_client/ServerRecords.h"
#include "ct_client/StateEventRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "presence/model/BLFDevice.h"
#include "presence/model/DeviceSnapShot.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/MessageDeviceSnapShot.h"
#include "session/calls/ParkDevices.h"
#include "session/calls/QueuesList.h"
#include "session/links/BLFListsLink.h"
#include "session/links/PresenceLink.h"
#include "session/links/VoiceLink.h"
#include "session/messages/InvokeIDs.h"
#include "session/messages/SessionLog.h"
#include "session/model/ICDUserPreferencesDetails.h"
#include "session/ui/ConsoleUI.h"

// EventObject is copied as a pointer, so the record it points to must stay alive until the handler
// returns. A handler that keeps data from the record copies it out.
TAgentEventProps TAgentEventProps::FromAgent(const TICDAgent& agent) {
    TAgentEventProps p;
    p.EventDataState = agent.EventDataState();
    p.EventItemType = agent.EventItemType();
    p.EventStatusCode = agent.EventStatusCode();
    p.EventName = agent.EventName();
    p.EventQueueReference = agent.EventQueueReference();
    p.EventAgentReference = agent.EventAgentReference();
    p.EventExtension = agent.EventExtension();
    p.EventLocation = agent.EventLocation();
    p.EventDescription = agent.EventDescription();
    p.EventAgentQueueInternalPhraseReference = agent.EventAgentQueueInternalPhraseReference();
    p.EventAgentQueueExternalPhraseReference = agent.EventAgentQueueExternalPhraseReference();
    p.EventType = agent.EventType();
    p.InvokeIdentifier = agent.InvokeIdentifier();
    p.MACAddress = agent.MACAddress();
    p.ServerName = agent.ServerName();
    p.LoggedIn = agent.LoggedIn();
    p.EventObject = agent.EventObject();
    return p;
}

namespace {

// The handlers that ask this return at once on true and keep nothing of the event, so their lists
// stay as they were.
bool FailoverInProgress() {
    return GP_Service<ICallsConnection>().IsFailoverInProgress();
}

QString Unknown(int32_t code) {
    return "Unknown(" + QString::number(code) + ")";
}

// A return inside the body leaves the lambda, not the calling function, so code placed after
// Guarded would still run. The handlers therefore keep all their work inside the body.
template <class F> void Guarded(const char* routine, F&& body) {
    GP_CatchLogContinue(routine, body);
}

} // namespace

// Gives text for the trace only; the handlers branch on the code itself. A code outside 1 to 3
// keeps its number, so 7 gives Unknown(7).
QString GetDataState(int32_t code) {
    switch (code) {
    case 1:
        return "ICDDS_ADD";
    case 2:
        return "ICDDS_AMEND";
    case 3:
        return "ICDDS_DELETE";
    default:
        return Unknown(code);
    }
}

// The named codes jump from 7 to 11, so 9 comes out as Unknown(9).
QString GetItemType(int32_t code) {
    switch (code) {
    case 0:
        return "ICDQT_UNKNOWN";
    case 1:
        return "ICDQT_ACD";
    case 2:
        return "ICDQT_CALL";
    case 3:
        return "ICDQT_AUTO";
    case 4:
        return "ICDQT_IVR";
    case 5:
        return "ICDQT_APP";
    case 6:
        return "ICDQT_CONSOLE";
    case 7:
        return "ICDQT_SERVICE";
    case 11:
        return "ICDQT_CONDQ";
    default:
        return Unknown(code);
    }
}

// Codes 1 and 4 have no name here and come out as Unknown(1) and Unknown(4).
QString GetAgentStatus(int32_t code) {
    switch (code) {
    case 0:
        return "ICDAS_STATUS_NOTREADY";
    case 2:
        return "ICDAS_STATUS_READY";
    case 3:
        return "ICDAS_STATUS_WORKNOTREADY";
    case 5:
        return "ICDAS_STATUS_PROCESSING";
    default:
        return Unknown(code);
    }
}

// Routes the event by item type: console and CONDQ queues go to G_QueuesList, service queues to
// G_ServiceQueueList, and other types change nothing. Add and amend share one path that looks the
// queue up first, so a repeated add updates the existing queue and an amend for an unknown one
// creates it.
void EVT_Process_Agent_Queue(const TAgentEventProps& agent) {
    Guarded("EVT_Process_Agent_Queue", [&] {
        if (FailoverInProgress()) return;
        const QString name = agent.EventName.trimmed();
        const QString ref = agent.EventQueueReference.trimmed();
        GP_SessionTrace({"EVT_Process_Agent_Queue", "State:" + GetDataState(agent.EventDataState),
                         "Type:" + GetItemType(agent.EventItemType), "Name:" + name, "Ref:" + ref,
                         "IntPhrase:" + agent.EventAgentQueueInternalPhraseReference,
                         "ExtPhrase:" + agent.EventAgentQueueExternalPhraseReference});
        const int32_t state = agent.EventDataState;
        const int32_t type = agent.EventItemType;
        if (state == ICDDS_ADD || state == ICDDS_AMEND) {
            if (type == ICDQT_CONSOLE || type == ICDQT_CONDQ) {
                if (!G_QueuesList) return;
                const int32_t status = agent.EventStatusCode;
                // Statuses 0 and 2 both read as logged out and 1 as logged in; another status,
                // such as 3, leaves the text empty.
                const QString stateText = status == 0 || status == 2 ? QStringLiteral("Logged Out")
                                          : status == 1              ? QStringLiteral("Logged In")
                                                                     : QString();
                const QString internal = agent.EventAgentQueueInternalPhraseReference.trimmed();
                const QString external = agent.EventAgentQueueExternalPhraseReference.trimmed();
                // Held from the lookup to the repaint, because the pointer from FindQueue is used
                // after the call and another thread that takes ListLock must not change the list
                // in between.
                std::lock_guard lock(G_QueuesList->ListLock);
                TQueueObject* queue = G_QueuesList->FindQueue(ref);
                if (!queue) {
                    G_QueuesList->AddQueue(ref, name, type, external, internal, stateText);
                } else {
                    queue->Name = name;
                    queue->StateText = stateText;
                    queue->InternalPhrase = internal;
                    queue->ExternalPhrase = external;
                    G_QueuesList->RepaintQueue(queue);
                }
            } else if (type == ICDQT_SERVICE && G_ServiceQueueList) {
                TICDQueue* entry = G_ServiceQueueList->Find(ref);
                const bool isNew = entry == nullptr;
                if (isNew) {
                    entry = new TICDQueue;
                    entry->Reference = ref;
                }
                entry->Status = agent.EventStatusCode;
                entry->RRG = agent.EventLocation;
                entry->StatusCopy = agent.EventStatusCode;
                entry->Name = agent.EventName;
                // A new entry joins the list once its fields are set. An existing one was changed
                // in place and is already listed, so it is not added again.
                if (isNew) G_ServiceQueueList->Add(ref, entry);
            }
        } else if (state == ICDDS_DELETE) {
            if ((type == ICDQT_CONSOLE || type == ICDQT_CONDQ) && G_QueuesList) {
                G_QueuesList->DeleteQueue(ref);
            } else if (type == ICDQT_SERVICE && G_ServiceQueueList) {
                const int index = G_ServiceQueueList->IndexOf(ref);
                // A negative index means the reference is not listed, and the delete is skipped.
                if (index >= 0) G_ServiceQueueList->Delete(index);
            }
        }
    });
}

// Updates two lists in turn: first the queue's location entry, then the queue in G_QueuesList,
// whose mode decides what the all-queues entry and the status panel show. A delete touches the
// location list alone and returns before the second part.
void EVT_Process_ICD_Queue(const TAgentEventProps& agent) {
    Guarded("EVT_Process_ICD_Queue", [&] {
        if (FailoverInProgress()) return;
        GP_SessionTrace({"EVT_Process_ICD_Queue", "EventState:" + GetDataState(agent.EventDataState),
                         "QueueRef:" + agent.EventQueueReference});
        // An event without a location is ignored whatever its state.
        if (agent.EventLocation.isEmpty() || !G_QueueLocationList) return;
        const QString ref = agent.EventQueueReference;
        TQueueLocationSearchList& entries = *G_QueueLocationList;
        const int index = entries.IndexOf(ref);
        if (agent.EventDataState == ICDDS_DELETE) {
            if (index >= 0) {
                // The unique_ptr takes the object over before DeleteEntry drops it from the list,
                // and frees it at the end of this block.
                std::unique_ptr<TICDQueue> entry(entries.GetItem(index));
                entries.DeleteEntry(index);
            }
            return;
        }
        std::unique_ptr<TICDQueue> entry;
        // A listed entry is taken out, changed and added again, while an unknown reference gets a
        // new entry. Both cases then share the assignments and the single AddEntry below, and the
        // unique_ptr owns the object in between.
        if (index >= 0) {
            entry.reset(entries.GetItem(index));
            entries.DeleteEntry(index);
        } else {
            entry = std::make_unique<TICDQueue>();
            entry->Reference = ref;
        }
        entry->Status = agent.EventStatusCode;
        entry->RRG = agent.EventLocation;
        entry->StatusCopy = agent.EventStatusCode;
        entry->Name = agent.EventName;
        entry->Mode = agent.EventItemType;
        // Copied now because release() leaves entry null, and the queue lookup below still needs
        // the reference.
        const QString reference = entry->Reference;
        entries.AddEntry(entry.release());

        if (!G_QueuesList) return;
        TQueuesList& queues = *G_QueuesList;
        // Held to the end of the handler, since the queue pointer, the mode scan and the row
        // updates all need the list to stay as it is.
        std::lock_guard lock(queues.ListLock);
        TQueueObject* queue = queues.FindQueue(reference);
        if (!queue) return;
        queue->Mode = agent.EventItemType;
        queue->InitialMode = agent.EventItemType;
        // Counts the leading queues with mode 3 and stops at the first other mode, so the count
        // reaches GetCount() just when all of them have mode 3. Modes 3, 3, 1 stop at 2 out of 3,
        // which keeps the all-queues entry out of mode 3.
        int emergency = 0;
        while (emergency < queues.GetCount() && queues.GetItem(emergency)->Mode == 3)
            ++emergency;
        TQueueObject* all = queues.AllQueues.get();
        IQueueListBox* box = queues.ListBox;
        // The all-queues entry follows the others: it takes mode 3 once every queue has it and
        // returns to -1 when one leaves. An empty list does not count as all. The current mode is
        // tested first, so row 0 is redrawn just on a change.
        if (queues.GetCount() > 0 && emergency == queues.GetCount()) {
            if (all->Mode != 3) {
                all->Mode = all->InitialMode = 3;
                if (box && box->Count() > 0) box->InvalidateRow(0);
            }
        } else if (all->Mode == 3) {
            all->Mode = all->InitialMode = -1;
            if (box && box->Count() > 0) box->InvalidateRow(0);
        }
        if (box) {
            // The queue may have no row in the box; the index is then negative and nothing is
            // redrawn.
            const int32_t row = box->IndexOfObject(queue);
            if (row >= 0) box->InvalidateRow(row);
        }
        // The ready text depends on the emergency state, which this event may have changed, so it
        // is written again while the agent's status is 2. In other statuses the panel keeps its
        // text.
        if (G_LocalEnvironment && G_LocalEnvironment->AgentStatus == 2) {
            GP_Service<IStatusUI>().SetStatusPanelText(
                spAgent, queues.IsInEmergency() ? strOS_READY_INEMERGENCY : strOS_READY);
        }
    });
}

void EVT_Process_ANR_Codes(const TAgentEventProps& agent) {
    Guarded("EVT_Process_ANR_Codes", [&] {
        GP_SessionTrace({"EVT_Process_ANR_Codes", "EventState:" + GetDataState(agent.EventDataState)});
        if (!G_LocalEnvironment) return;
        auto& items = G_LocalEnvironment->NotReadyReasons->Items;
        // Looked up once for the amend and delete cases. A code that is not listed gives a
        // negative index, and both cases then do nothing; without that test the index would reach
        // outside the vector.
        const int32_t index = G_LocalEnvironment->NotReadyReasons->IndexOfCode(agent.EventAgentReference);
        switch (agent.EventDataState) {
        case ICDDS_ADD:
            items.push_back(std::make_unique<TNotReadyReason>(
                TNotReadyReason{agent.EventAgentReference, agent.EventDescription}));
            break;
        case ICDDS_AMEND:
            if (index >= 0) items[size_t(index)]->Description = agent.EventDescription;
            break;
        case ICDDS_DELETE:
            if (index >= 0) items.erase(items.begin() + index);
            break;
        default:
            break;
        }
    });
}

// Any status but logged off adds the colleague or updates the one listed under the trimmed agent
// reference, so no separate add event is needed. A logoff for an unknown colleague changes
// nothing.
void EVT_Process_Colleague(const TAgentEventProps& agent) {
    Guarded("EVT_Process_Colleague", [&] {
        const QString key = agent.EventAgentReference.trimmed();
        GP_SessionTrace({"EVT_Process_Colleague", "Ref:" + key, "Name:" + agent.EventName,
                         "Ext:" + agent.EventExtension,
                         "Status:" + GP_GetColleagueStatus(agent.EventStatusCode),
                         "Type:" + GP_GetClientType(agent.EventItemType)});
        if (!G_ColleagueList) return;
        TColleague* colleague = G_ColleagueList->Find(key);
        if (agent.EventStatusCode == ICDACS_LOGGEDOFF) {
            if (colleague) G_ColleagueList->Delete(G_ColleagueList->IndexOfObject(colleague));
            return;
        }
        const bool isNew = colleague == nullptr;
        if (isNew) {
            colleague = new TColleague;
            colleague->AgentRef = key;
        }
        colleague->Extension = agent.EventExtension.trimmed();
        colleague->Name = agent.EventName.trimmed();
        colleague->SetStatus(agent.EventStatusCode);
        // Added last, so the list receives a colleague whose extension, name and status are
        // already set.
        if (isNew) G_ColleagueList->Add(key, colleague);
    });
}

// Changes the queues of a colleague already in G_ColleagueList; for an unknown one the change is
// dropped. Status 1 adds the queue, 2 removes it, and other codes leave the colleague as it is.
void EVT_SVR_Process_Colleague_Queue(const TAgentEventProps& agent) {
    Guarded("EVT_Process_Colleague_Queue", [&] {
        const QString key = agent.EventAgentReference.trimmed();
        const QString queue = agent.EventQueueReference.trimmed();
        GP_SessionTrace({"EVT_SVR_Process_Colleague_Queue", "Ref:" + key, "Queue:" + queue,
                         "Status:" + GP_GetColleagueQueueStatus(agent.EventStatusCode)});
        // Set before the lookup, so the event marks the environment even when the colleague is
        // unknown. This handler does not set it back to false.
        if (G_LocalEnvironment) G_LocalEnvironment->ServesQueues = true;
        TColleague* colleague = G_ColleagueList ? G_ColleagueList->Find(key) : nullptr;
        if (!colleague) return;
        if (agent.EventStatusCode == 1)
            colleague->AddQueue(queue);
        else if (agent.EventStatusCode == 2)
            colleague->RemoveQueue(queue);
    });
}

void EVT_ProcessWallboard(const TAgentEventProps& agent) {
    Guarded("EVT_ProcessWallboard", [&] {
        // While the queue statistics action is unchecked the figures are dropped, not kept for
        // later.
        if (!GP_Service<IActionsUI>().ActionChecked(caViewQueueStatsAction)) return;
        // The cast gives null both for an absent object and for a record of another type, and the
        // event is then ignored. The other handlers that read EventObject rely on the same test.
        const auto* record = dynamic_cast<const TICDWallboardQueue*>(agent.EventObject);
        if (record && G_QueuesList) G_QueuesList->UpdateQueueStats(*record);
    });
}

// Stores the two server addresses first, so that the caption, the end-of-information event and the
// downloads that follow find them in place. The downloads start only for an agent that is logged
// in.
void EVT_ServerInformation(const TICDServerInformation& record, const TAgentEventProps& agent) {
    Guarded("EVT_ServerInformation", [&] {
        if (G_LocalEnvironment) G_LocalEnvironment->ServerInfoReceived = true;
        // The CT server names its own host "LOCALHOST"; the console reaches it by the name it used.
        auto host = [&](const QString& text) {
            // With ServerName "ctsrv", both "LOCALHOST" and "localhost" give "ctsrv"; any other
            // host text passes through unchanged.
            return text.compare("LOCALHOST", Qt::CaseInsensitive) == 0 ? agent.ServerName : text;
        };
        // A null result skips the presence address alone; the CTI address is still stored.
        if (TServerIPInfo* presence = GP_Service<IPresenceLink>().PresenceServerInfo()) {
            presence->Host = host(record.PresenceServerHost);
            presence->Port = record.PresenceServerPort;
        }
        if (G_LocalEnvironment) {
            G_LocalEnvironment->CTIServerInfo->Host = host(record.CTIServerHost);
            G_LocalEnvironment->CTIServerInfo->Port = record.CTIServerPort;
        }
        GP_Service<IStatusUI>().SetupApplicationCaption();
        GP_SessionTrace({"EVT_ServerInformation", "Presence Server:" + host(record.PresenceServerHost)});
        GP_SessionTrace({"EVT_ServerInformation",
                         "Presence Server PortNo:" + QString::number(record.PresenceServerPort)});
        GP_SessionTrace({"EVT_ServerInformation", "CTI Server:" + host(record.CTIServerHost)});
        GP_SessionTrace(
            {"EVT_ServerInformation", "CTI Server PortNo:" + QString::number(record.CTIServerPort)});
        GP_Service<ICallsConnection>().ServerInfoEndEvent();
        if (agent.LoggedIn) GP_Service<ICallsDownload>().DownloadsAfterServerInfo();
    });
}

// Works in three steps: refresh the console's own extension if the record is for it, find or
// create the BLF device, then copy the state into that device. The lookup goes by DDID first and
// by unique reference second, which catches a device listed before its DDID was known.
void EVT_Process_Device_SnapShot(const TAgentEventProps& agent) {
    Guarded("EVT_Process_Device_SnapShot", [&] {
        if (FailoverInProgress()) return;
        const auto* record = dynamic_cast<const TICDDeviceSnapshot*>(agent.EventObject);
        if (!record) return;
        GP_SessionTrace(
            {"EVT_Process_Device_SnapShot", "DDID:" + record->DDID, "RID:" + record->RID, "DN:" + record->DN,
             "LID:" + QString::number(record->LID), "Driver:" + record->Driver,
             "DeviceURef:" + record->DeviceURef, "CT_Monitor_Ind:" + QString::number(record->CT_Monitor_Ind),
             "Service_Ind:" + QString::number(record->Service_Ind),
             "Do_Not_Disturb:" + QString::number(record->Do_Not_Disturb),
             "Message_Wait_Indicator:" + QString::number(record->Message_Wait_Indicator),
             "Forward_Immediate:" + record->Forward_Immediate, "Forward_OnBusy:" + record->Forward_OnBusy,
             "Forward_NoAnswer:" + record->Forward_NoAnswer,
             "Camped_On_Calls:" + QString::number(record->Camped_On_Calls),
             "Message_Capability:" + QString::number(record->Message_Capability),
             "Message_Service:" + QString::number(record->Message_Service)});
        // The test for an empty address keeps a record with an empty RID from matching when the
        // event carries no MAC address. This step comes before the BLF list is fetched, so it also
        // runs when there is no such list.
        if (!agent.MACAddress.isEmpty() && record->RID == agent.MACAddress) {
            if (TExtensionDetails* extension = GP_Service<ICallsHost>().Extension())
                extension->UpdateLine(*record);
        }
        IStaticBLFDeviceList* blf = GP_Service<IBLFListsLink>().StaticBLFList();
        if (!blf) return;
        IBLFDevice* device = blf->FindByDDID(record->DDID);
        if (!device && !record->DeviceURef.isEmpty()) device = blf->FindByUniqueRef(record->DeviceURef);
        if (!device) {
            if (!record->DeviceURef.isEmpty()) {
                // A device reference makes a system device, its absence a static one. The
                // unique_ptr holds the new object until the list receives it, so an exception in
                // one of the setters does not leak it.
                std::unique_ptr<IBLFDevice> made(blf->NewSystemDevice(record->DeviceURef));
                TSystemHuntDevice* hunt = G_CallParkDeviceList
                                              ? G_CallParkDeviceList->FindByUniqueRef(record->DeviceURef)
                                              : nullptr;
                // The call park list has priority; the hunt devices are searched only if it gave
                // no match. If neither knows the reference, the device is added without a hunt
                // device.
                if (THuntDevicesList* huntDevices = GP_Service<IBLFListsLink>().HuntDeviceList();
                    !hunt && huntDevices)
                    hunt = huntDevices->FindByUniqueRef(record->DeviceURef);
                if (hunt) made->SetHuntDevice(hunt);
                made->SetDDID(record->DDID);
                made->SetDN(record->DN);
                // Taken before release() empties the unique_ptr, because the rest of the handler
                // goes on using the device after the list has received it.
                device = made.get();
                blf->AddSystemBLF(made.release());
            } else {
                std::unique_ptr<IBLFDevice> made(blf->NewStaticDevice());
                made->SetDDID(record->DDID);
                made->SetDN(record->DN);
                device = made.get();
                blf->AddStaticBLF(made.release());
            }
        }
        // Meant for a system device found by its unique reference while its DDID was still empty.
        // It gets the DDID and joins the DDID list, so a later snapshot can find it by DDID
        // directly.
        if (device->IsSystemDevice() && device->DDID().isEmpty()) {
            device->SetDDID(record->DDID);
            blf->AddToDDIDList(device);
            if (auto* park = dynamic_cast<TParkDevice*>(device->HuntDevice())) {
                // The index entry is removed while the park device still holds its old DDID, and
                // added again once the new one is set. Changing the DDID first could leave the
                // removal looking for the wrong key.
                if (G_CallParkDeviceList) G_CallParkDeviceList->RemoveDDIDIndex(park);
                park->DDID = record->DDID;
                park->RID = record->RID;
                if (G_CallParkDeviceList) G_CallParkDeviceList->AddToDDIDList(park);
                park->UpdateParkedCalls();
            }
        }
        // Slot 0 is the immediate forward, 1 the no-answer one and 2 the busy one. The writes at
        // the end of the handler must keep the same numbering, and this comparison has to come
        // before them.
        const bool forwardsChanged = device->ForwardDestination(0) != record->Forward_Immediate ||
                                     device->ForwardDestination(1) != record->Forward_NoAnswer ||
                                     device->ForwardDestination(2) != record->Forward_OnBusy;
        device->BeginUpdate();
        // Pairs EndUpdate with BeginUpdate on every way out of the handler, including the early
        // return below and an exception.
        struct TEnd {
            IBLFDevice* Device;
            ~TEnd() { Device->EndUpdate(); }
        } end{device};
        device->SetSubscriptionState("Active", "Control");
        const bool same = device->DoNotDisturb() == record->Do_Not_Disturb && !forwardsChanged &&
                          device->SubscriptionActive() == record->CT_Monitor_Ind &&
                          device->CampedOnCalls() == record->Camped_On_Calls &&
                          device->MessageService() == record->Message_Service &&
                          device->MessageCapability() == record->Message_Capability &&
                          device->InService() == record->Service_Ind;
        if (same) return;
        device->SetDoNotDisturb(record->Do_Not_Disturb);
        device->SetMonitored(record->CT_Monitor_Ind);
        device->SetInService(record->Service_Ind);
        device->SetCampedOnCalls(record->Camped_On_Calls);
        device->SetMessageFlags(record->Message_Service, record->Message_Capability);
        device->SetMessageWaiting(record->Message_Wait_Indicator);
        device->SetForwardDestination(0, record->Forward_Immediate);
        device->SetForwardDestination(1, record->Forward_NoAnswer);
        device->SetForwardDestination(2, record->Forward_OnBusy);
    });
}

// Repackages the record as a snapshot and passes it to the calls host; no device is changed here.
void EVT_Process_CallDevice_SnapShot(const TAgentEventProps& agent) {
    Guarded("EVT_Process_CallDevice_SnapShot", [&] {
        if (FailoverInProgress()) return;
        const auto* record = dynamic_cast<const TICDDeviceCallSnapshot*>(agent.EventObject);
        if (!record) return;
        auto snapshot = std::make_unique<TCallDeviceSnapShot>();
        snapshot->DDID = record->Device;
        snapshot->DeviceText = record->InstanceReference;
        snapshot->CallID = record->CallIdentifier;
        snapshot->ElementType = record->ElementType;
        snapshot->InstanceReference = record->InstanceReference;
        snapshot->Kind = record->Kind;
        snapshot->Values = record->Values;
        snapshot->Texts = record->Texts;
        // Takes no argument and so works from what the snapshot already holds, which is why it
        // follows the assignments.
        snapshot->ReadRecordFields();
        // Passed to the host by name, so the snapshot stays owned here unless the host moves it
        // out; whatever is left is freed when the body ends.
        std::unique_ptr<TObject> owned(snapshot.release());
        GP_Service<ICallsHost>().AddDeviceSnapShotEvent(owned);
    });
}

// Type 103 reports the start of the device snapshots, with the invoke identifier, and 101 their
// end; other types are ignored. The snapshots themselves reach the same host through the two
// handlers that call AddDeviceSnapShotEvent.
void EVT_Process_Broadcast(const TAgentEventProps& agent) {
    Guarded("EVT_Process_Broadcast", [&] {
        ICallsHost& host = GP_Service<ICallsHost>();
        if (agent.EventType == 103)
            host.AddDeviceSnapShotStartEvent(agent.InvokeIdentifier);
        else if (agent.EventType == 101)
            host.AddDeviceSnapShotEndEvent();
    });
}

// The record goes to the sink the caller supplies instead of a registered service, and the sink's
// work runs inside Guarded.
void EVT_Process_Agent_Call(ICallRecordSink& sink, const TICDAgentCallRecord& call, int32_t eventType) {
    Guarded("EVT_Process_Agent_Call", [&] { sink.ProcessIPCallEvent(call, eventType); });
}

// May be null: EVT_Preferences creates the list when a record arrives and there is none yet, so
// readers must test it first.
std::unique_ptr<TReceivedPreferences> G_ReceivedPreferences;

// One plan shared by all callers and created on the first call. The next dial plan event
// overwrites its fields, so a caller must read its answer before then.
TICDProcessDialPlan& GP_DialPlan() {
    static TICDProcessDialPlan plan;
    return plan;
}

// The result lives outside the lambda, because a return in there ends just the lambda. A missing
// list, an empty one and one without a PREFS record all give false.
bool HasUserPreferencesRecord() {
    bool found = false;
    GP_CatchLogContinue("HasUserPreferencesRecord", [&] {
        if (!G_ReceivedPreferences) return;
        for (const auto& record : *G_ReceivedPreferences) {
            if (record->Data_Type == "PREFS") {
                found = true;
                return;
            }
        }
    });
    return found;
}

// Statuses 0 and 2 have a branch of their own. For other codes, such as 3 or 5, only the
// unavailable state and the auto-unavailable timer are set.
void EVT_Process_Agent_Status(const TAgentEventProps& agent) {
    Guarded("EVT_Process_Agent_Status", [&] {
        const int32_t status = agent.EventStatusCode;
        GP_SessionTrace({"EVT_Process_Agent_Status", "Status:" + GetAgentStatus(status)});
        ICallsHost& host = GP_Service<ICallsHost>();
        ICallsConnection& connection = GP_Service<ICallsConnection>();
        ICallsWindow& window = GP_Service<ICallsWindow>();
        if (!G_LocalEnvironment) return;
        G_LocalEnvironment->SetUnavailableState(status);
        // These two lookups may give null, so each use below tests the pointer.
        IStatusUI* statusUI = GP_FindService<IStatusUI>();
        ICallsUI* callsUI = GP_FindService<ICallsUI>();
        if (status == 0) {
            window.MouseOn();
            if (G_InvokeIDs) G_InvokeIDs->AgentNotReady = 0;
            // Stops the timer when the agent becomes not ready, and calls the setter just when the
            // timer is running.
            if (host.AutoAnswerCalls() && host.AutoAnswerTimerRunning()) host.SetAutoAnswerTimerState(false);
        } else if (status == 2) {
            window.MouseOn();
            QString text;
            // The first match wins, so the order is the priority. With an emergency and a partial
            // failover at the same time, the emergency text is shown.
            if (G_LocalEnvironment->QueueUnavailable)
                text = strQUEUE_UNAVAILABLE_TEXT;
            else if (G_QueuesList && G_QueuesList->IsInEmergency() && G_LocalEnvironment->AgentStatus == 2)
                text = strOS_READY_INEMERGENCY;
            else if (connection.PartialFailover() && !connection.ConnectedToPublisher())
                text = strPARTIAL_FAILOVER;
            else if (connection.PublisherAvailable())
                text = strPUBLISHERISONLINE;
            else
                text = strOS_READY;
            if (statusUI) statusUI->SetStatusPanelText(spAgent, text);
            if (G_InvokeIDs) G_InvokeIDs->AgentReady = 0;
            // The calls feature's lists, not the view's; the queued calls are those the window lists.
            const ICallListCounts* lists = host.CallLists();
            // Either source is enough: queued calls listed by the window or a call progress row.
            // Without a calls UI only the rows count.
            const bool callsWaiting =
                (callsUI && callsUI->QueuedCallCount() > 0) || (lists && !lists->CallProgressRows().empty());
            // Starts the timer only if it is idle, no call is active and something waits. With one
            // active call and two queued ones it stays off. The null test on lists must come
            // before ActiveCallCount.
            if (host.AutoAnswerCalls() && !host.AutoAnswerTimerRunning() && lists &&
                lists->ActiveCallCount() == 0 && callsWaiting)
                host.SetAutoAnswerTimerState(true);
        }
        // False for status 0 and true for every other code, including those without a branch
        // above.
        G_LocalEnvironment->SetAutoUnavailableTimer(status != 0);
    });
}

// Dispatches on the service name, and a name not listed here goes to the voice link, so a new
// service needs its branch ahead of the final else. Any nonzero status counts as available.
void EVT_ServiceStatus(const TServiceStatus& record) {
    Guarded("EVT_ServiceStatus", [&] {
        GP_SessionTrace({"EVT_ServiceStatus", "Service:" + record.Service,
                         "Status:" + QString::number(record.Status),
                         "Reason:" + QString::number(record.Reason), "Instance:" + record.Instance});
        const bool status = record.Status != 0;
        if (record.Service == "PRESENCE") {
            // The enabled flag is set before the details are requested, and the request is made
            // for both values of the flag.
            GP_Service<IPresenceLink>().SetPresenceEnabled(status);
            GP_Service<ICallsDownload>().DownloadPresenceDetails();
        } else if (record.Service == "STATICDB" || record.Service == "PUBLISHERSTATICDB") {
            // Both database services share this call; it gets the whole record, so the service
            // name and the reason stay available to it.
            GP_Service<ICallsConnection>().ProcessDBStatus(record);
        } else if (record.Service == "RECORD") {
            if (G_LocalEnvironment) G_LocalEnvironment->SetRecordServiceAvailable(status);
        } else if (record.Service == "CTI") {
            IStatusUI* ui = GP_FindService<IStatusUI>();
            if (!ui) return;
            // A lost CTI service raises its toast. When the service returns, the toast is cleared
            // only if it is the one on display, so a toast about another server stays.
            if (!status)
                ui->ShowToastMessage(ttLostConnectionCTIServer, QString());
            else if (ui->ServerToastType() == ttLostConnectionCTIServer)
                ui->ShowToastMessage(ttServerNone, QString());
        } else {
            GP_Service<IVoiceLink>().ProcessVoiceServerStatus(record);
        }
    });
}

void EVT_ProcessDialPlan(const TAgentEventProps& agent) {
    Guarded("EVT_ProcessDialPlan", [&] {
        const auto* record = dynamic_cast<const TICDProcessDialPlan*>(agent.EventObject);
        if (!record) return;
        TICDProcessDialPlan& plan = GP_DialPlan();
        // All fields are written before ProcessDialPlan is cleared below, because the waiting
        // caller may read the shared plan as soon as it sees zero.
        plan.DialPlanReference = record->DialPlanReference;
        plan.OriginalNumber = record->OriginalNumber;
        plan.ModifiedNumber = record->ModifiedNumber;
        plan.InternalFlag = record->InternalFlag;
        plan.AuthorisationCode = record->AuthorisationCode;
        plan.AccountCode = record->AccountCode;
        GP_SessionTrace({"EVT_ProcessDialPlan", "Invoke ID:" + QString::number(agent.InvokeIdentifier),
                         "Dial Plan:" + plan.DialPlanReference, "Original Num:" + plan.OriginalNumber,
                         "Modified Num:" + plan.ModifiedNumber, "Internal:" + plan.InternalFlag,
                         "Auth Code:" + plan.AuthorisationCode, "Acc Code:" + plan.AccountCode});
        if (G_InvokeIDs) G_InvokeIDs->ProcessDialPlan = 0; // releases the waiting GP_ProcessDialPlan
    });
}

void EVT_Preferences(const TAgentEventProps& agent) {
    Guarded("EVT_Preferences", [&] {
        const auto* record = dynamic_cast<const TICDUserPreferencesDetails*>(agent.EventObject);
        if (!record) return;
        if (!G_ReceivedPreferences) G_ReceivedPreferences = std::make_unique<TReceivedPreferences>();
        // The list keeps its own copy, since the received record is const and belongs to the
        // event.
        auto copy = std::make_unique<TICDUserPreferencesDetails>();
        copy->AssignRecord(*record);
        // Restores colons in the stored value: "8--3A--30" becomes "8:30".
        copy->Data_Value.replace("--3A--", ":");
        G_ReceivedPreferences->push_back(std::move(copy));
        // The move left copy null, so the trace reads the record back from the list. The size is
        // taken after the push, so the first record is number 1.
        const TICDUserPreferencesDetails& kept = *G_ReceivedPreferences->back();
        GP_SessionTrace({"EVT_Preferences", "RecNo:" + QString::number(G_ReceivedPreferences->size()),
                         "Data_Unique:" + kept.Data_Unique, "Data_Type:" + kept.Data_Type,
                         "PKID:" + kept.PKID, "User_Unique:" + kept.User_Unique,
                         "User_Type:" + kept.User_Type, "Data_Value:" + kept.Data_Value});
    });
}

// Builds a message snapshot from the record's general value and text fields and hands it to the
// host by the same call as EVT_Process_CallDevice_SnapShot.
void EVT_Process_MessageDevice_SnapShot(const TAgentEventProps& agent) {
    Guarded("EVT_Process_MessageDevice_SnapShot", [&] {
        if (FailoverInProgress()) return;
        const auto* record = dynamic_cast<const TDeviceMessageSnapshot*>(agent.EventObject);
        if (!record) return;
        auto snapshot = std::make_unique<TMessageDeviceSnapShot>();
        snapshot->DDID = record->Device;
        snapshot->DeviceText = record->InstanceReference;
        snapshot->SetMessageCallID(record->Value1);
        snapshot->MessageState = record->Kind;
        snapshot->MessageText = record->Text;
        snapshot->OrderValue = record->Value2;
        // Any nonzero byte counts as set, so 1 and 2 both give true.
        snapshot->OrderFlag = record->ByteValue != 0;
        snapshot->Text1 = record->Text1;
        snapshot->Text2 = record->Text2;
        // After release() the snapshot variable is null, so its fields must all be set above this
        // line.
        std::unique_ptr<TObject> owned(snapshot.release());
        GP_Service<ICallsHost>().AddDeviceSnapShotEvent(owned);
    });
}
