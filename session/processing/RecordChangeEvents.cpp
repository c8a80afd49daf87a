/*
 * Applies the server's record change events to the downloaded lists. An event is copied out of the
 * agent, dropped if it belongs to another server, and otherwise handed to WhenIdle, after which
 * ApplyNow chooses by event type. Deletions are carried out locally, unlinking a record from the
 * lists that refer to it before it is freed. Additions and amendments mostly ask the server for
 * the record again, and the invoke id of that request is kept in G_InvokeIDs. Many contact and
 * directory events take a different path depending on whether the host uses native contacts.
 */
#include "session/processing/RecordChangeEvents.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/CTServerEvents.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/Permissions.h"
#include "ct_client/codes/ICDCodes.h"
#include "ct_client/codes/ICDConfigKinds.h"
#include "presence/model/BLFDevice.h"
#include "presence/model/SystemHuntDevice.h"
#include "session/calls/ParkDevices.h"
#include "session/links/BLFListsLink.h"
#include "session/messages/InvokeIDs.h"
#include "session/messages/SessionLog.h"
#include "session/processing/ContactChangeListener.h"
#include "session/processing/DownloadProcessing.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/ui/StatusUI.h"

#include <QPointer>

#include <mutex>

namespace {

const QString kDispatcher = QStringLiteral("EVT_ProcessRecordChangeEvent");
const QString kChangeNotesIconColumn = QStringLiteral("Notes Icon");
const QString kChangeNumberColumn = QStringLiteral("Number");
constexpr int64_t kForwardDevicesRefreshMs = 2000;

// The switch only stops the output: callers build their texts before the call, so an expensive
// text costs the same with logging off.
void ChangeTrace(std::initializer_list<QString> fields) {
    if (G_LoggingOn) GP_SessionTrace(fields);
}

// Drops characters below 32, so "12\r\n" becomes "12" while spaces are kept. The server key needs
// this because it is compared for exact equality, and a stray line end would make it look like
// another server's.
QString WithoutControls(const QString& text) {
    QString out;
    for (QChar c : text)
        if (c.unicode() >= 32) out += c;
    return out;
}

// Where a re-request's invoke id goes: a list that gets it as decimal text when it was sent. A list, since
// a second record of a kind may change before the first one's answer comes.
using TRefreshTarget = QStringList TInvokeIDs::*;

// Which contact download type a row applies under.
enum TDirectoryMode : uint8_t { dmAny, dmNative, dmDirect };

// The additions and amendments that ask the server for the record again.
struct TReRequest {
    // Matched against the change that came in, whereas Kind below is what the request asks for;
    // the two come from separate sets of codes and cannot be swapped.
    int32_t EventType;
    int32_t Kind;
    TRefreshTarget Target;
    // dmNative rows apply only while the host uses native contacts, dmDirect rows only while it
    // does not, and dmAny rows in both cases.
    TDirectoryMode Mode;
    // When set, an added record is not requested, only an amended one.
    bool AmendOnly;
    // Used for the trace texts alone; it has no influence on the request.
    const char* Procedure;
};

// ApplyNow takes the first row whose event type matches. Position matters too: row 1 is copied as
// the queue request and row 7 is used by index for directory group details, so new rows belong at
// the end.
const TReRequest kReRequests[] = {
    {ICDCTE_AGENT, ICDCTR_AGENT, &TInvokeIDs::AgentRefreshes, dmAny, false, "EVT_ProcessAgentChange"},
    {ICDCTE_QUEUE, ICDCTR_QUEUE, &TInvokeIDs::QueueRefreshes, dmAny, false, "EVT_ProcessQueueChange"},
    {ICDCTE_FILTERITEM, ICDCTR_FILTERITEM, &TInvokeIDs::FilterItemRefreshes, dmAny, false,
     "EVT_ProcessRecordChangeEvent"},
    {ICDCTE_DEFAULTDETAILS, ICDCTR_DEFAULTDETAILS, &TInvokeIDs::DefaultDetailsRefreshes, dmAny, true,
     "EVT_ProcessDefaultDetailsChange"},
    {ICDCTE_CONTACTDETAILS, ICDCTR_CONTACTDETAILS, &TInvokeIDs::ContactDetailsRefreshes, dmNative, false,
     "EVT_ProcessContactChange"},
    {ICDCTE_CONTACTNUMBERS, ICDCTR_CONTACTNUMBERS, &TInvokeIDs::ContactNumbersRefreshes, dmNative, false,
     "EVT_ProcessRecordChangeEvent"},
    {ICDCTE_CONTACTINFO, ICDCTR_CONTACTINFO, &TInvokeIDs::ContactInfoRefreshes, dmAny, false,
     "EVT_ProcessContactInfoChange"},
    {ICDCTE_DIRECTORYGROUP_DETAILS, ICDCTR_DIRECTORYGROUP_DETAILS, &TInvokeIDs::DirGroupDetailsRefreshes,
     dmDirect, false, "EVT_ProcessDirGroupDetailsChange"},
    {ICDCTE_DIRECTORYGROUP_NUMBER, ICDCTR_DIRECTORYGROUP_NUMBERS, &TInvokeIDs::DirGroupNumbersRefreshes,
     dmNative, false, "EVT_ProcessDirGroupNoChange"},
    {ICDCTE_DIRECTORYGROUP_ALLOCATION, ICDCTR_DIRECTORYGROUP_ALLOCATIONS,
     &TInvokeIDs::DirGroupAllocationRefreshes, dmDirect, false, "EVT_ProcessDirGroupAllocChange"},
    {ICDCTE_RESOURCEGROUP, ICDCTR_RESOURCEGROUP, &TInvokeIDs::ResourceGroupRefreshes, dmAny, false,
     "EVT_ProcessResourceGroupChange"},
    {ICDCTE_CONTACTPROPERTY, ICDCTR_CONTACTPROPERTY, &TInvokeIDs::ContactPropertyRefreshes, dmDirect, false,
     "EVT_ProcessRecordChangeEvent"},
    {ICDCTE_CONTACTITEM, ICDCTR_CONTACTITEM, &TInvokeIDs::ContactItemRefreshes, dmNative, false,
     "EVT_ProcessRecordChangeEvent"},
    {ICDCTE_DIRECTORYREGION, ICDCTR_DIRECTORYREGION, &TInvokeIDs::DirectoryRegionRefreshes, dmAny, false,
     "EVT_ProcessDirRegionChange"},
    {ICDCTE_EXTSOURCEDETAILS, ICDCTR_EXTSOURCEDETAILS, &TInvokeIDs::ExtSourceRefreshes, dmAny, false,
     "EVT_ProcessExtSourceChange"},
    {ICDCTE_EXTSOURCEMAPPING, ICDCTR_EXTSOURCEMAPPING, &TInvokeIDs::ExtSourceMappingRefreshes, dmAny, false,
     "EVT_ProcessExtSourceMappingChange"},
    {ICDCTE_NOTES_KEYWORD, ICDCTR_NOTESKEYWORD, &TInvokeIDs::NotesKeywordRefreshes, dmAny, false,
     "EVT_ProcessRecordChangeEvent"},
    {ICDCTE_SPEED_DIALS, ICDCTR_SPEEDDIALS, &TInvokeIDs::SpeedDialsRefreshes, dmAny, false,
     "EVT_ProcessRecordChangeEvent"},
    {ICDCTE_MESSAGEGROUP, ICDCTR_MESSAGEGROUP, &TInvokeIDs::MessageGroupRefreshes, dmAny, false,
     "EVT_ProcessMsgGroupChange"},
    {ICDCTE_MESSAGEGROUPITEM, ICDCTR_MESSAGEGROUPITEM, &TInvokeIDs::MessageGroupRefreshes, dmAny, false,
     "EVT_ProcessMsgItemChange"},
    {ICDCTE_CONTACTSTATUS, ICDCTR_CONTACTSTATUS, &TInvokeIDs::ContactStatusRefreshes, dmAny, false,
     "EVT_ProcessContactStatusChange"},
    {ICDCTE_PERMISSIONGROUP, ICDCTR_PERMISSIONGROUP, &TInvokeIDs::PermissionGroupRefreshes, dmAny, false,
     "EVT_ProcessPermissionGroupChange"},
    {ICDCTE_SMSVENDORS, ICDCTR_SMSVENDORS, &TInvokeIDs::SMSVendorRefreshes, dmAny, false,
     "EVT_ProcessSMSVendorChange"},
    {ICDCTE_RRGDETAILS, ICDCTR_RRGDETAILS, &TInvokeIDs::RRGDetailsRefreshes, dmAny, false,
     "EVT_ProcessRRGChange"},
};

// Kept out of the table because ApplyNow settles this event type in its switch, where the device
// type decides whether a request is sent at all.
const TReRequest kHuntDeviceReRequest = {ICDCTE_HUNTDEVICE,
                                         ICDCTR_HUNTDEVICE,
                                         &TInvokeIDs::HuntDeviceRefreshes,
                                         dmAny,
                                         false,
                                         "EVT_ProcessHuntDeviceChange"};
// Must remain the queue row of the table. Queue overflow changes use it to fetch the queue they
// belong to.
const TReRequest kQueueReRequest = kReRequests[1];
const TReRequest kPreferencesReRequest = {
    ICDCTE_USERPREFERENCES,      ICDCTR_USERPREFERENCES, &TInvokeIDs::UserPreferencesRefreshes, dmAny, false,
    "EVT_ProcessUserPreferences"};

// Sends one request for a row and notes its invoke id in the list the row names. Without an agent
// nothing can be sent, and without G_InvokeIDs the id could not be kept, so in both cases it does
// nothing.
void ReRequest(TICDAgent* agent, const TReRequest& row, const QString& key) {
    if (!agent || !G_InvokeIDs) return;
    const QString procedure = QString::fromLatin1(row.Procedure);
    ChangeTrace({procedure, QStringLiteral("ICDGetConfigurationInfo(%1,%2,1)")
                                .arg(TCTServerEvents::GetConfigKindText(row.Kind), key)});
    int32_t invokeId = 0;
    const int32_t result = agent->ICDGetConfigurationInfo(invokeId, row.Kind, key, 1);
    // The id is appended only when the call succeeded, so the list holds no ids of requests that
    // were refused.
    if (result == ICDRC_SUCCESS) (G_InvokeIDs.get()->*row.Target) << QString::number(invokeId);
    ChangeTrace({procedure, QStringLiteral("ICDGetConfigurationInfo - ") + GP_GetReturnCode(result),
                 QStringLiteral("Invoke: %1").arg(invokeId)});
}

// Takes the entry of that key out of a display order list and frees it; nothing when absent.
void DeleteOrderEntry(TDisplayOrderList& list, const QString& key) {
    const int index = list.IndexOf(key);
    if (index >= 0) list.DeleteEntry(index);
}

} // namespace

// Copies what the agent reports about its current event, so that a change put off until later does
// not have to read the agent again.
TRecordChange TRecordChange::FromAgent(const TICDAgent& agent) {
    TRecordChange change;
    change.EventType = agent.EventType();
    change.DataState = agent.EventDataState();
    change.UniqueRef = agent.EventUniqueRef();
    change.SecondaryRef = agent.EventSecondaryUniqueRef();
    change.TernaryRef = agent.EventTernaryUniqueRef();
    // Only this reference is stripped of control characters, as it is the one compared with the
    // connected server's key; the others are kept as they came.
    change.ServerPKID = WithoutControls(agent.EventFourthUniqueRef());
    return change;
}

void TRecordChangeEvents::ProcessEvent(TICDAgent& agent, const QString& connectedServerPKID) {
    Apply(&agent, TRecordChange::FromAgent(agent), connectedServerPKID);
}

// The agent may be null: local deletions are still carried out, while requests to the server are
// left out by ReRequest.
void TRecordChangeEvents::Apply(TICDAgent* agent, const TRecordChange& change,
                                const QString& connectedServerPKID) {
    GP_CatchLogContinue("EVT_ProcessRecordChangeEvent", [&] {
        ChangeTrace(
            {kDispatcher,
             QStringLiteral("EventType:") + GetICDCodeName(cfConfigurationEventType, change.EventType),
             QStringLiteral("EventUniqueRef:") + change.UniqueRef,
             QStringLiteral("EventSecondaryUniqueRef:") + change.SecondaryRef,
             QStringLiteral("EventTernaryUniqueRef:") + change.TernaryRef,
             QStringLiteral("EventFourthUniqueRef:") + change.ServerPKID,
             QStringLiteral("EventState:") + GetICDCodeName(cfDataState, change.DataState)});
        // A change is ignored only when both keys are known and differ. If either is empty the
        // origin cannot be told, and the change is applied.
        if (!change.ServerPKID.isEmpty() && !connectedServerPKID.isEmpty() &&
            change.ServerPKID != connectedServerPKID) {
            ChangeTrace({kDispatcher, QStringLiteral("Change event not for connected server - ignored!")});
            return;
        }
        // The agent may be gone by the time a change put off is applied.
        QPointer<TICDAgent> sender(agent);
        // The change is captured by value, as the caller's object may be gone when this runs. The
        // pointer to this object is captured bare, so the object has to outlive a change that is
        // put off.
        FProcessing.WhenIdle([this, sender, change] { ApplyNow(sender.data(), change); });
    });
}

// Has its own exception guard because it can run after Apply has returned, outside the guard
// there. In the switch, return means the change is settled, and break passes it on to the deletion
// or the request table below.
void TRecordChangeEvents::ApplyNow(TICDAgent* agent, const TRecordChange& change) {
    GP_CatchLogContinue("EVT_ProcessRecordChangeEvent", [&] {
        IDownloadProcessingHost& host = FProcessing.Host();
        const bool native = host.NativeContacts();
        const bool remove = change.DataState == ICDDS_DELETE;
        const QString& u = change.UniqueRef;
        if (change.EventType == ICDCTE_CONTACTDETAILS && change.DataState == ICDDS_ADD)
            GP_Service<IContactChangeListener>().ContactAdded(u);
        // The listener hears of the deletion before DeleteContact frees the row further down.
        if (change.EventType == ICDCTE_CONTACTDETAILS && remove)
            GP_Service<IContactChangeListener>().ContactDeleted(u);
        switch (change.EventType) {
        case ICDCTE_AGENTSKILLS:
            TCTServerEvents::AgentSkillRecordChangeEvent(change.DataState, u, change.SecondaryRef);
            return;
        case ICDCTE_HUNTDEVICE:
            if (remove) {
                DeleteHuntDevice(change);
            } else {
                const QString& type = change.SecondaryRef;
                // Only these device types are requested again, and parking devices only while call
                // park is available; a change of another type has no effect.
                if (type == QLatin1String("SRVCE") || type == QLatin1String("PREQ") ||
                    type == QLatin1String("VMAIL") ||
                    (type == QLatin1String("PARK") && host.CallParkAvailable()))
                    ReRequest(agent, kHuntDeviceReRequest, u);
            }
            return;
        case ICDCTE_QUEUEOVERFLOW:
            // The overflow itself is not requested. For this one type the whole queue is fetched
            // instead, the change's unique reference being the key of the queue.
            if (!remove && change.SecondaryRef.compare(QLatin1String("OFEMG"), Qt::CaseInsensitive) == 0) {
                ChangeTrace(
                    {QStringLiteral("EVT_ProcessQueueOFlowChange"), QStringLiteral("Request queue details")});
                ReRequest(agent, kQueueReRequest, u);
            }
            return;
        case ICDCTE_USERPREFERENCES:
            // Only an added preference with this ternary reference is fetched; amendments and
            // deletions of preferences end here.
            if (change.DataState == ICDDS_ADD && change.TernaryRef == QLatin1String("PDGP"))
                ReRequest(agent, kPreferencesReRequest, u);
            return;
        case ICDCTE_ENVIRONMENTPROPERTY:
            // Whatever property changed, in every state.
            host.DownloadUseDeviceNameSetting();
            return;
        case ICDCTE_PERMISSIONGROUPITEM:
            host.SetupPermissions();
            return;
        case ICDCTE_PERMISSIONGROUP:
            // Permissions are set up again in each state. A deletion then ends in this case, while
            // an addition or amendment goes on to the table to fetch the group.
            host.SetupPermissions();
            if (remove) {
                DeletePermissionGroup(u);
                return;
            }
            break;
        case ICDCTE_DIRECTORYGROUP_NUMBER:
            ChangeTrace({QStringLiteral("EVT_ProcessDirGroupNoChange"),
                         QStringLiteral("EventState:") + GetICDCodeName(cfDataState, change.DataState)});
            // Without native contacts the cached contact is updated directly in each state,
            // deletions included, and no request is sent. With native contacts a deletion is
            // ignored and the other states go to the table.
            if (!native) {
                UpdateDirectDBDirGroupNumber(change);
                return;
            }
            if (remove) return;
            break;
        case ICDCTE_CONTACTNUMBERS:
            // The contact is named by the ternary reference, and one without a row needs no
            // refresh. A deletion is passed on to DeleteRecord, which removes the single number.
            if (!native && !remove) {
                if (TCustomContactRepository* row = FProcessing.Lists().ContactRows.Find(change.TernaryRef))
                    GP_Service<IDirectDBContactCache>().RefreshContactNumbers(*row);
                return;
            }
            break;
        case ICDCTE_CONTACTITEM:
            if (!native) {
                // The item's contact is S, its property T.
                if (TCustomContactRepository* row = FProcessing.Lists().ContactRows.Find(change.SecondaryRef))
                    GP_Service<IDirectDBContactCache>().ContactItemChanged(*row, u, change.TernaryRef,
                                                                           remove);
                return;
            }
            break;
        case ICDCTE_DIRECTORYGROUP_ALLOCATION:
            if (native) return;
            if (remove) {
                DeleteDirGroupAlloc(u);
                return;
            }
            // Deletions were handled above even without a login; additions and amendments count
            // only for a logged in operator.
            if (!host.LoggedIn()) return;
            // The group of another operator's allocation is fetched first when the console lacks it.
            if (change.TernaryRef != host.ClientReference() && !change.SecondaryRef.isEmpty() &&
                !FProcessing.Lists().DirGroups.Find(change.SecondaryRef)) {
                ChangeTrace({QStringLiteral("EVT_ProcessDirGroupAllocChange"),
                             QStringLiteral("Requesting Dirctory Group details ") + change.SecondaryRef});
                // Row 7 is the directory group details row. The break that follows still requests
                // the allocation itself, so the group is asked for first and its allocation
                // second.
                ReRequest(agent, kReRequests[7], change.SecondaryRef);
            }
            break;
        case ICDCTE_DIRECTORYGROUP_DETAILS:
            if (native) return;
            if (remove) {
                DeleteDirGroupDetails(agent, u, change.DataState);
                return;
            }
            if (!host.LoggedIn()) return;
            break;
        default:
            break;
        }
        // Reached by event types the switch did not settle. A deletion must never fall through to
        // the table, which would request a record that no longer exists.
        if (remove) {
            DeleteRecord(change);
            return;
        }
        for (const TReRequest& row : kReRequests) {
            if (row.EventType != change.EventType) continue;
            // A matching row of the wrong mode ends the search, so at most one request comes out
            // of this loop.
            if ((row.Mode == dmNative && !native) || (row.Mode == dmDirect && native)) return;
            if (row.AmendOnly && change.DataState != ICDDS_AMEND) return;
            ReRequest(agent, row, u);
            return;
        }
    });
}

// Called for deletions only. Kinds without a case are ignored, and so are records the lists do not
// have, since events can name records that were never downloaded.
void TRecordChangeEvents::DeleteRecord(const TRecordChange& change) {
    TDownloadedLists& lists = FProcessing.Lists();
    const bool native = FProcessing.Host().NativeContacts();
    const QString& u = change.UniqueRef;
    switch (change.EventType) {
    case ICDCTE_AGENT:
        FProcessing.Host().DeleteAgentDetails(u);
        break;
    case ICDCTE_FILTERITEM:
        if (const int index = lists.CallFilters.IndexOf(u); index >= 0) lists.CallFilters.Delete(index);
        break;
    case ICDCTE_CONTACTDETAILS:
        DeleteContact(u);
        break;
    case ICDCTE_CONTACTNUMBERS:
        // Native contacts find the number by its own reference, whereas the cached rows need the
        // contact's reference as well.
        if (native)
            lists.Contacts.DeletePhoneNumber(u);
        else
            DeleteDirectDBContactNumber(u, change.TernaryRef);
        break;
    case ICDCTE_CONTACTINFO:
        DeleteContactInfo(u, change.TernaryRef);
        break;
    case ICDCTE_CONTACTSTATUS:
        // The contact is T; only a status still carrying the deleted record's key is cleared, and a contact
        // whose presence was never made has none.
        if (TCustomContactRepository* row = lists.ContactRows.Find(change.TernaryRef))
            if (IContactPresence* presence = row->ExistingPresence()) presence->ClearContactStatus(u);
        break;
    case ICDCTE_CONTACTITEM:
        if (native) lists.Contacts.DeleteContactItem(u, change.SecondaryRef);
        break;
    case ICDCTE_RESOURCEGROUP:
        delete lists.ResourceGroups.ExtractByKey(u);
        break;
    case ICDCTE_DIRECTORYREGION:
        if (TPageLocation* location = lists.PageLocations.Find(u)) {
            // Its page groups must not keep pointing at it.
            for (int i = 0; i < lists.PageGroups.GetCount(); ++i)
                if (lists.PageGroups.GetItem(i)->Location == location)
                    lists.PageGroups.GetItem(i)->Location = nullptr;
            lists.PageLocations.Delete(lists.PageLocations.IndexOf(u));
        }
        break;
    case ICDCTE_EXTSOURCEDETAILS:
        if (TExternalSource* source = lists.ExternalSources.Find(u)) {
            for (int i = 0; i < lists.ContactRows.GetCount(); ++i)
                if (lists.ContactRows.GetItem(i)->ExternalSource == source)
                    lists.ContactRows.GetItem(i)->ExternalSource = nullptr;
            // The source's mappings are deleted before the source, from the end so that the
            // remaining indices stay valid.
            for (int i = source->Mappings.GetCount() - 1; i >= 0; --i)
                source->Mappings.Delete(i);
            lists.ExternalSources.Delete(lists.ExternalSources.IndexOf(u));
        }
        break;
    case ICDCTE_EXTSOURCEMAPPING:
        // The mapping's own key is the unique reference; its source comes in the secondary one.
        if (TExternalSource* source = lists.ExternalSources.Find(change.SecondaryRef))
            if (const int index = source->Mappings.IndexOf(u); index >= 0) source->Mappings.Delete(index);
        break;
    case ICDCTE_NOTES_KEYWORD:
        // The lists on screen are redrawn only if the keyword was really held here.
        if (const int index = lists.ImportantNoteKeywords.IndexOf(u); index >= 0) {
            lists.ImportantNoteKeywords.Delete(index);
            GP_Service<IDownloadView>().RedrawImportantNoteLists();
        }
        break;
    case ICDCTE_SPEED_DIALS:
        lists.SpeedDials.DeleteSpeedDial(u);
        break;
    case ICDCTE_MESSAGEGROUP:
        // The event does not say which of the two lists holds the group, so both are tried; the
        // one without it is left alone.
        DeleteOrderEntry(lists.PageMessages, u);
        DeleteOrderEntry(lists.SMSMessages, u);
        break;
    case ICDCTE_MESSAGEGROUPITEM:
        // The secondary reference names the message group and the unique one the item below it.
        // Both lists are searched, and the cast skips an entry whose object is not a TPageMessage.
        for (TDisplayOrderList* messages : {&lists.PageMessages, &lists.SMSMessages})
            if (const int index = messages->IndexOf(change.SecondaryRef); index >= 0)
                if (auto* header = dynamic_cast<TPageMessage*>(messages->GetObject(index)))
                    DeleteOrderEntry(*header->MessageItems, u);
        break;
    case ICDCTE_SMSVENDORS:
        GP_Service<ISMSVendorStore>().DeleteVendor(u);
        break;
    case ICDCTE_RRGDETAILS:
        lists.RemoveRRG(u);
        break;
    default:
        break;
    }
}

// Removes a contact's row after unlinking it from the call filters and the directory group
// numbers. The order is essential: once the row is freed those links could no longer be found
// through it.
void TRecordChangeEvents::DeleteContact(const QString& contactRef) {
    TDownloadedLists& lists = FProcessing.Lists();
    TCustomContactRepository* row = lists.ContactRows.Find(contactRef);
    if (!row) return;
    // The call filters hold the row too: none may keep it once it is freed.
    for (int i = 0; i < lists.CallFilters.GetCount(); ++i) {
        TSearchList<TObject>& members = lists.CallFilters.GetItem(i)->FilterContacts;
        // Searches again after each removal until nothing is found, because a filter may hold the
        // same row more than once and the indices shift each time.
        for (int k = members.IndexOfObject(row); k >= 0; k = members.IndexOfObject(row))
            members.ExtractByIndex(k);
    }
    for (TICDDirectoryGroupNumber* number : lists.ContactGroupNumbers.values(contactRef))
        lists.ForgetGroupNumber(number);
    // A contact held in the native list is deleted through that list. Otherwise the row is freed
    // here only if it has no contact details.
    if (FProcessing.Host().NativeContacts() && lists.Contacts.FindContact(contactRef))
        lists.Contacts.DeleteContact(contactRef);
    else if (!row->ContactDetails)
        delete row; // a cached row of the directory database
}

void TRecordChangeEvents::DeleteContactInfo(const QString& infoRef, const QString& contactRef) {
    TCustomContactRepository* row = FProcessing.Lists().ContactRows.Find(contactRef);
    // The reference must still match: if a newer info record has replaced the deleted one, a late
    // deletion must not wipe it.
    if (!row || !row->Info || row->Info->InfoRef != infoRef) return;
    // Moved out rather than reset, so that the row already has no info when it is redrawn while
    // the absent flag can still be read below. The record is freed on return.
    const std::unique_ptr<TInfoDetails> info = std::move(row->Info);
    row->Notes.clear();
    row->AbsentMessage.clear();
    row->NotesColour.clear();
    // With no absent flag only the notes icon column is named for the redraw; otherwise no column
    // is named, as the absence shown has gone too.
    row->RefreshScreen(info->AbsentFlag.isNull() ? kChangeNotesIconColumn : QString());
}

void TRecordChangeEvents::DeleteDirectDBContactNumber(const QString& numberRef, const QString& contactRef) {
    TCustomContactRepository* row = FProcessing.Lists().ContactRows.Find(contactRef);
    if (!row) {
        ChangeTrace({QStringLiteral("EVT_DeleteDirectDBContactNumber"),
                     QStringLiteral("Contact not found:") + contactRef});
        return;
    }
    // Taken before the removal, so that the value afterwards can be compared with it to see
    // whether the row looks different.
    const int32_t indicator = row->GetAlternatesIndicator();
    // Number types count from 1 up to and including kNumberTypeCount. The first phone with the
    // reference is removed and ends the search.
    for (int32_t type = 1; type <= kNumberTypeCount; ++type) {
        TPhoneDisplayObject* phone = row->Phones().Phone(type);
        if (!phone || phone->NumberRef() != numberRef) continue;
        // Has to be asked before Remove, while the phone is still among the row's numbers. Losing
        // the preferred number redraws the number column; losing another redraws only if the
        // alternates indicator changed.
        const bool preferred = row->Phones().GetPreferredNumber() == phone;
        row->Phones().Remove(phone);
        if (preferred)
            row->RefreshScreen(kChangeNumberColumn);
        else if (indicator != row->GetAlternatesIndicator())
            row->RefreshScreen(QString());
        return;
    }
    ChangeTrace(
        {QStringLiteral("EVT_DeleteDirectDBContactNumber"), QStringLiteral("Number not found:") + numberRef});
}

// Unlinks an allocation from the operator's list, the general list, the call filters and its
// group, but does not free it; that is left to the caller. Afterwards its Group is null, so a
// caller that needs the group must read it beforehand.
void TRecordChangeEvents::DetachAllocation(TDirectoryGroupAlloc* alloc) {
    TDownloadedLists& lists = FProcessing.Lists();
    {
        // The lock covers the operator's allocations only and is released before the other lists
        // are touched.
        std::lock_guard guard(lists.AllocationsLock);
        if (const int index = lists.OperatorAllocations.IndexOf(alloc->AllocationRef); index >= 0)
            lists.OperatorAllocations.ExtractByIndex(index);
    }
    if (const int index = lists.DirGroupAllocs.IndexOf(alloc->AllocationRef); index >= 0)
        lists.DirGroupAllocs.ExtractByIndex(index);
    for (int i = 0; i < lists.CallFilters.GetCount(); ++i) {
        TSearchList<TDirectoryGroupAlloc>& allocations = lists.CallFilters.GetItem(i)->FilterAllocations;
        for (int k = allocations.IndexOfObject(alloc); k >= 0; k = allocations.IndexOfObject(alloc))
            allocations.ExtractByIndex(k);
    }
    TDirectoryGroup* group = alloc->Group;
    alloc->Group = nullptr;
    if (!group) return;
    // Repeated until the group no longer holds the allocation, as DeleteDirGroupAlloc relies on
    // the remaining count being zero to drop an empty group.
    for (int i = group->GroupAllocations.IndexOfObject(alloc); i >= 0;
         i = group->GroupAllocations.IndexOfObject(alloc))
        group->GroupAllocations.ExtractByIndex(i);
}

// Deletes the group at a valid index together with its numbers. Callers must copy the reference or
// name they still need beforehand, as the group is gone afterwards.
void TRecordChangeEvents::RemoveGroup(int index) {
    TDownloadedLists& lists = FProcessing.Lists();
    TDirectoryGroup* group = lists.DirGroups.GetItem(index);
    // The group's numbers go with it, so that none points at a freed group.
    for (int i = group->GroupNumbers.GetCount() - 1; i >= 0; --i) {
        TICDDirectoryGroupNumber* number = group->GroupNumbers.GetItem(i);
        // Forgotten before it is deleted, because its reference is still needed to find it in
        // DirGroupNumbers.
        lists.ForgetGroupNumber(number);
        if (const int n = lists.DirGroupNumbers.IndexOf(number->GroupNumberRef); n >= 0)
            lists.DirGroupNumbers.Delete(n);
    }
    lists.DirGroups.DeleteGroup(index);
}

// Deletes one allocation, and its directory group too when that was the last one. With two
// allocations the first deletion leaves the group with one, and the second removes it. Only the
// deletion of the operator's own allocation goes on to affect the screen.
void TRecordChangeEvents::DeleteDirGroupAlloc(const QString& allocationRef) {
    TDownloadedLists& lists = FProcessing.Lists();
    TDirectoryGroupAlloc* alloc = lists.OperatorAllocations.Find(allocationRef);
    if (!alloc) alloc = lists.DirGroupAllocs.Find(allocationRef);
    if (!alloc) return;
    // Takes ownership before the allocation is unlinked and holds it to the end of the method,
    // because its user reference is read after the group may have been removed.
    const std::unique_ptr<TDirectoryGroupAlloc> owned(alloc);
    // Read before DetachAllocation, which sets the allocation's group to null.
    TDirectoryGroup* group = alloc->Group;
    DetachAllocation(alloc);
    if (!group) return;
    // Copied because RemoveGroup below may free the group, while the trace, the frame and the
    // message still need these texts.
    const QString groupRef = group->Reference;
    const QString groupKind = group->GroupKind;
    const QString groupName = group->Name;
    if (group->GroupAllocations.GetCount() == 0) {
        const int index = lists.DirGroups.IndexOf(groupRef);
        if (index < 0) {
            ChangeTrace({QStringLiteral("EVT_ProcessDirGroupAllocChange"),
                         QStringLiteral("Directory group not found:") + groupRef});
        } else {
            ChangeTrace({QStringLiteral("EVT_ProcessDirGroupAllocChange"),
                         QStringLiteral("Removing directory group:") + groupRef});
            RemoveGroup(index);
        }
    }
    if (alloc->UserRef != FProcessing.Host().ClientReference()) return;
    ChangeTrace({QStringLiteral("EVT_ProcessDirGroupAllocChange"), QStringLiteral("Current users allocation"),
                 QStringLiteral("DirGroup:") + groupRef, QStringLiteral("DirGroupType:") + groupKind});
    if (groupKind != QLatin1String("USER")) return;
    bool notOwned = false;
    // When no frame was destroyed there is nothing to announce or search again. The flag filled in
    // by the call decides whether the operator sees the message.
    if (!GP_Service<IDownloadView>().DestroyFrame(groupRef, notOwned)) return;
    if (notOwned) GP_Service<IStatusUI>().ShowToastMessage(ttPDGUnshared, groupName);
    DirectDBRefreshDirectory(QStringLiteral("ALL"), ICDDS_DELETE);
}

// Deletes a personal directory group with its frame, allocations and community item. Groups of
// another kind are left alone, and so is the data when DestroyFrame returns false.
void TRecordChangeEvents::DeleteDirGroupDetails(TICDAgent* agent, const QString& groupRef, int32_t state) {
    const QString routine = QStringLiteral("EVT_ProcessDirGroupDetailsChange");
    TDownloadedLists& lists = FProcessing.Lists();
    const int index = lists.DirGroups.IndexOf(groupRef);
    if (index < 0) {
        ChangeTrace({routine, QStringLiteral("Directory group not found:") + groupRef});
        return;
    }
    TDirectoryGroup* group = lists.DirGroups.GetItem(index);
    if (!group->IsPersonal()) return;
    ChangeTrace({routine, QStringLiteral("User Directory Group found, destroying frame...")});
    bool notOwned = false;
    if (!GP_Service<IDownloadView>().DestroyFrame(groupRef, notOwned)) return;
    // The name is read here while the group still exists; RemoveGroup comes last but one.
    if (notOwned) GP_Service<IStatusUI>().ShowToastMessage(ttPDGDeleted, group->Name);
    // Counts down because DetachAllocation takes each allocation out of this same list. It only
    // unlinks, so the allocation is freed separately afterwards.
    for (int i = group->GroupAllocations.GetCount() - 1; i >= 0; --i) {
        TDirectoryGroupAlloc* alloc = group->GroupAllocations.GetItem(i);
        DetachAllocation(alloc);
        delete alloc;
    }
    DeleteCommunityItem(agent, groupRef);
    // The index found at the start still holds, since the steps above remove allocations and not
    // entries of DirGroups.
    RemoveGroup(index);
    DirectDBRefreshDirectory(QStringLiteral("ALL"), state);
}

// Asks the server to delete the community item that refers to the group. An absent agent or item
// ends it quietly, and a failure is logged without stopping the caller, which still has to remove
// the group.
void TRecordChangeEvents::DeleteCommunityItem(TICDAgent* agent, const QString& groupRef) {
    const QString routine = QStringLiteral("EVT_ProcessDirGroupDetailsChange");
    try {
        TPermissions* permissions = agent ? agent->Permissions() : nullptr;
        // With full community access no item limits the group, so there is none to delete.
        if (!permissions || permissions->HasFullCommunityAccess()) return;
        const TCommunityItem* item = permissions->CommunityItems().FindByInstanceKey(
            CommunityItemKey(permissions->CommunityRef(), QStringLiteral("DGP"), groupRef));
        if (!item) return;
        // Copied before the request, so that nothing depends on the item once the server call has
        // been made.
        const QString itemRef = item->ItemRef;
        ChangeTrace({routine, QStringLiteral("DeleteCommunityItem(") + itemRef + QLatin1Char(')')});
        int32_t invokeId = 0;
        const int32_t result = agent->DeleteCommunityItem(invokeId, itemRef);
        ChangeTrace({routine, QStringLiteral("DeleteCommunityItem - ") + GP_GetReturnCode(result),
                     QStringLiteral("Invoke: %1").arg(invokeId)});
    } catch (...) {
        // The group's deletion goes on.
        GP_LogCaughtException(routine + QStringLiteral("\",\"Accessing interface permissions!"));
    }
}

void TRecordChangeEvents::UpdateDirectDBDirGroupNumber(const TRecordChange& change) {
    GP_CatchLogContinue("EVT_UpdateDirectDBDirGroupNumber", [&] {
        if (TCustomContactRepository* row = FProcessing.Lists().ContactRows.Find(change.TernaryRef))
            GP_Service<IDirectDBContactCache>().ResetDirGroupNumbers(*row);
        else
            ChangeTrace({QStringLiteral("EVT_UpdateDirectDBDirGroupNumber"),
                         QStringLiteral("Contact not found:") + change.TernaryRef});
    });
    // Stands outside the guarded block, so the directory is refreshed even when the contact has no
    // row here.
    DirectDBRefreshDirectory(change.SecondaryRef, change.DataState);
}

// Decides whether a directory frame has to search again, using the group reference noted in
// PendingDirGroupRef. With "G1" pending, a change to "G2" is ignored and one to "G1" is taken;
// with "ALL" pending, a change to either is taken.
void TRecordChangeEvents::DirectDBRefreshDirectory(const QString& groupRef, int32_t state) {
    GP_CatchLogContinue("EVT_DirectDBRefreshDirectory", [&] {
        if (!G_InvokeIDs) return;
        QString& pending = G_InvokeIDs->PendingDirGroupRef;
        const QString all = QStringLiteral("ALL");
        // Deleting a whole group or allocation always leads to a new search. A pending "ALL" is
        // used up by it, but a pending single group is kept for its own change.
        if (state == ICDDS_DELETE && groupRef == all) {
            if (pending == all) pending.clear();
            GP_Service<IDownloadView>().ForceReSearch(QString());
            return;
        }
        // Only the change the operator's own edit is waiting for makes a frame search again.
        if (pending.isEmpty() || (groupRef != pending && pending != all)) return;
        // A copy, since pending is a reference into G_InvokeIDs and is cleared on the next line.
        // An amendment also uses up the pending entry, but starts no search.
        const QString frameGroup = pending;
        pending.clear();
        if (state == ICDDS_ADD || state == ICDDS_DELETE)
            GP_Service<IDownloadView>().ForceReSearch(frameGroup);
    });
}

// The host does the deletion and fills in the name; its result only chooses between the two
// traces.
void TRecordChangeEvents::DeletePermissionGroup(const QString& groupRef) {
    const QString routine = QStringLiteral("EVT_ProcessPermissionGroupChange");
    QString name;
    if (FProcessing.Host().DeletePermissionGroup(groupRef, name))
        ChangeTrace({routine, QStringLiteral("Delete"), groupRef + QStringLiteral(" / ") + name});
    else
        ChangeTrace(
            {routine, QStringLiteral("Delete skipped"), groupRef + QStringLiteral(" not in the local list")});
}

// Chooses the list to clean up by device type, held in the secondary reference. Service and
// parking devices are settled on their own; voice mail and PREQ devices share the hunt device
// list, and other types are ignored.
void TRecordChangeEvents::DeleteHuntDevice(const TRecordChange& change) {
    const QString& type = change.SecondaryRef;
    const QString& u = change.UniqueRef;
    TDownloadedLists& lists = FProcessing.Lists();
    if (type == QLatin1String("SRVCE")) {
        for (int i = 0; i < lists.ServiceDevices.GetCount(); ++i)
            if (lists.ServiceDevices.GetItem(i)->DeviceRef == u) {
                lists.ServiceDevices.Delete(i);
                // Leaves the loop at once, as the deletion has shifted the entries behind this
                // index.
                break;
            }
        return;
    }
    IStaticBLFDeviceList* blfList = GP_Service<IBLFListsLink>().StaticBLFList();
    if (type == QLatin1String("PARK")) {
        if (FProcessing.Host().CallParkAvailable()) DeleteParkDevice(u, blfList);
        return;
    }
    const bool voiceMail = type == QLatin1String("VMAIL");
    if (!voiceMail && type.trimmed() != QLatin1String("PREQ")) return;
    if (THuntDevicesList* hunt = GP_Service<IBLFListsLink>().HuntDeviceList())
        if (hunt->FindByUniqueRef(u)) {
            // ExtractItem hands the device over, so it is out of the list but still alive while
            // its DDID is used to remove the lamp. It is freed at the end of this block.
            const std::unique_ptr<TSystemHuntDevice> device(hunt->ExtractItem(u));
            // A voice-mail device's lamp goes with it.
            if (voiceMail && blfList && !device->DDID.isEmpty())
                GP_CatchLogContinue("EVT_ProcessHuntDeviceChange",
                                    [&] { blfList->DeleteByDDID(device->DDID); });
        }
    // Done for a voice mail deletion even when the device was not in the list. The shared pointer
    // keeps the thread object alive during the call, and the refresh is queued with a delay of
    // 2000 ms.
    if (voiceMail)
        if (std::shared_ptr<TRuntimeEventsThread> thread = GP_RuntimeEventsThread())
            thread->AddOfflineEvent(nullptr, retRefreshCFwdDevices, kForwardDevicesRefreshMs);
}

// Takes a parking device out of its list, refreshes the panel and then removes its lamp. A device
// that is not listed ends the method before the lamps are touched.
void TRecordChangeEvents::DeleteParkDevice(const QString& uniqueRef, IStaticBLFDeviceList* blfList) {
    const QString routine = QStringLiteral("EVT_ProcessHuntDeviceChange");
    TCallParkDeviceList* devices = G_CallParkDeviceList;
    if (!devices || !devices->FindByUniqueRef(uniqueRef)) {
        ChangeTrace(
            {routine, QStringLiteral("Park device not found in G_StaticDeviceBLFList: ") + uniqueRef});
        return;
    }
    // Owns the device until the method returns, so both the panel refresh and the lamp removal
    // below can run before it is freed.
    const std::unique_ptr<TSystemHuntDevice> device(devices->ExtractItem(uniqueRef));
    // The panel lists what the list holds: it lets go of the device before it is freed.
    GP_Service<IDownloadView>().RefreshParkDevicesListbox();
    GP_CatchLogContinue("EVT_ProcessHuntDeviceChange", [&] {
        // Without a lamp list the parking device has still been removed; only the lamp step is
        // left out.
        if (!blfList) return;
        // The DDID is the first choice for finding the lamp. With an empty one the unique
        // reference is used instead, and if that is empty too no lamp is removed.
        if (!device->DDID.isEmpty()) {
            blfList->DeleteByDDID(device->DDID);
            return;
        }
        ChangeTrace({routine, QStringLiteral("G_StaticDeviceBLFList: NOT REMOVED BECAUSE NO DDID!")});
        if (uniqueRef.isEmpty()) {
            ChangeTrace({routine, QStringLiteral("Will not be removed because UniqueRef is also blank")});
            return;
        }
        ChangeTrace(
            {routine, QStringLiteral("G_StaticDeviceBLFList will remove based on UniqueRef: ") + uniqueRef});
        blfList->DeleteSystemDevice(uniqueRef);
    });
}
