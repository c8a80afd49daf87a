// The configuration collection's records: each is copied out of the agent's reused record object into the
// holder of its request's kind and counted in the kind's batch item.

#include "session/download/ConfigurationCollection.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/OleDate.h"
#include "core/StringConstants.h"
#include "ct_client/BatchProcessing.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "ct_client/codes/ICDConfigKinds.h"
#include "session/download/LogonDownload.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "session/messages/SessionLog.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/ui/ConsoleUI.h"

#include <QByteArray>
#include <QDateTime>

#include <charconv>
#include <cstring>
#include <iterator>
#include <typeinfo>

namespace {

// The two roles this console accepts.
const QString kOperatorRole = QStringLiteral("AFA44EA5-9B53-4E32-B3CD-2B3E73D8EA84");
const QString kVIOCRole = QStringLiteral("F89C37B7-692B-4435-B530-B35C85A08279");

const QString kRecordRoutine = QStringLiteral("EVT_Process_Configuration");

// The record into the holder, when there is one. The agent reads every field of its record object afresh
// for the next record, so the holder takes the texts over rather than sharing them: no reference count goes
// up here and down again at the next record. Whatever the record's fields are still wanted for (its batch
// key) is read before.
template <class T> T* Keep(std::unique_ptr<THolderList<T>>& holder, T& record) {
    // With no holder prepared the record is dropped and stays unmoved, and the null result tells
    // the caller there is no copy to adjust.
    if (!holder) return nullptr;
    // From here on the texts of the agent's record can no longer be relied on, so a caller needing
    // its key must count or copy it first. The returned pointer stays good while the list grows,
    // since the vector moves the owners and not the records.
    holder->Items.push_back(std::make_unique<T>(std::move(record)));
    return holder->Items.back().get();
}

// "EVT_Process_Configuration","EventType:<name>","Invoke:<id>": the line of every record, written as UTF-8
// into the log's own line (room bytes at out), without a text of its own. Records come in runs of one
// type, so the part up to the invoke id is made once for a type and kept for the records after it.
qsizetype RecordLine(int32_t eventType, int32_t id, char* out, qsizetype room) {
    // Returns the length the line needs, even when that is more than room; in that case nothing is
    // written. With a head of 60 bytes and id 1234 the length is 60 + 4 + 1 = 65, the last byte
    // being the closing quote. No terminating zero is added.
    struct THead {
        QByteArray Text;
        int32_t EventType = -1;
    };
    // One cache per thread, so the text can be rebuilt and read without a lock. The test for an
    // empty text covers a first record whose event type happens to be -1, the starting value.
    thread_local THead head;
    if (head.EventType != eventType || head.Text.isEmpty()) {
        static constexpr char kHead[] = "\"EVT_Process_Configuration\",\"EventType:";
        static constexpr char kInvoke[] = "\",\"Invoke:";
        head.Text.truncate(0);
        head.Text.append(kHead, qsizetype(sizeof kHead - 1));
        if (const char* known = FindICDCodeName(cfConfigurationEventType, eventType))
            head.Text.append(QLatin1String(known).toString().toUtf8()); // names are Latin-1
        else
            head.Text.append(GetICDUnknownCodeText(eventType).toUtf8());
        head.Text.append(kInvoke, qsizetype(sizeof kInvoke - 1));
        head.EventType = eventType;
    }
    // The longest value, -2147483648, takes 11 characters, so the conversion can't run out of room
    // and its error result need not be looked at.
    char digits[16]; // room for any int32_t
    const char* digitsEnd = std::to_chars(std::begin(digits), std::end(digits), id).ptr;
    const qsizetype digitCount = digitsEnd - digits;
    const qsizetype length = head.Text.size() + digitCount + 1;
    if (length > room) return length;
    std::memcpy(out, head.Text.constData(), size_t(head.Text.size()));
    std::memcpy(out + head.Text.size(), digits, size_t(digitCount));
    out[length - 1] = '"';
    return length;
}

// The record object of the event as its class. The agent raises each record in an object of exactly the
// event's class, which a look at its type confirms without the walk of the class tree a cast makes for
// every record of a download; an object of a derived class takes the cast.
template <class T> T* RecordAs(TObject* object) {
    // Tested first because typeid on a null object throws. An object of an unrelated class gives
    // null from the cast, and the callers then skip the record.
    if (!object) return nullptr;
    if (typeid(*object) == typeid(T)) return static_cast<T*>(object);
    return dynamic_cast<T*>(object);
}

// Without batch processing there is no item and nothing to count. The key goes along with the
// count because EndOfBatchedDownload later asks the item for the key of the next batch's request.
void Count(TBatchProcessingItem* item, const QString& key) {
    if (item) item->IncReceived(key);
}

} // namespace

// ---- records ----

void TConfigurationCollection::ProcessConfiguration(TICDAgent* agent) {
    GP_CatchLogContinue("EVT_Process_Configuration", [&] { Record(agent); });
}

// Sorts one record by its event type in two passes: the first switch handles the types that do not
// wait for the login and returns, the second is reached only while logged in. Where a record is
// both counted and kept, its key is read before Keep empties the record.
void TConfigurationCollection::Record(TICDAgent* agent) {
    const int32_t eventType = agent->EventType();
    const int32_t id = agent->InvokeIdentifier();
    // Built only when the log takes it: at a burst of records the log's rate drops some.
    if (GP_TraceLineWanted())
        GP_WriteTraceLogBuilt(
            [eventType, id](char* out, qsizetype room) { return RecordLine(eventType, id, out, room); });
    TObject* object = agent->EventObject();
    TBatchProcessing* bp = G_BatchProcessing;
    auto batchOf = [bp](auto getter) -> TBatchProcessingItem* { return bp ? (bp->*getter)() : nullptr; };
    const bool loggedIn = LoggedIn();

    switch (eventType) {
    // Taken whether or not the agent is logged in.
    case ICDCTE_AGENTSKILLS:
        FHost->AgentSkillConfigEvent(agent);
        return;
    case ICDCTE_MEDIAPHRASESDETAIL:
        FHost->MediaPhrasesConfigEvent(agent);
        return;
    case ICDCTE_ENVIRONMENTPROPERTY:
        if (auto* r = RecordAs<TEnvironmentProperty>(object)) {
            // The administrator message may come before login.
            if (loggedIn || r->PropertyKind == QLatin1String("CMABL") ||
                r->PropertyKind == QLatin1String("CMAAL"))
                FHost->ProcessEnvProperties(*r);
        }
        return;
    case ICDCTE_RESOURCEGROUP:
        if (auto* r = RecordAs<TResourceGroup>(object); r && FPendingResourceGroups) {
            Count(batchOf(&TBatchProcessing::ResourceGroupsBatch), r->ResourceGroupRef);
            Keep(FPendingResourceGroups, *r);
        }
        return;
    case ICDCTE_MACADDRESS_INFO:
        if (auto* r = RecordAs<TMacAddressInfo>(object))
            FHost->AddMACAddressDetails(std::make_unique<TMacAddressInfo>(*r));
        return;
    case ICDCTE_USERPREFERENCES:
        if (auto* r = RecordAs<TICDUserPreferencesDetails>(object)) {
            // Three conditions make it a requested record: an id other than 0, which an idle slot
            // would also hold, an id equal to the open request's, and a prepared holder. All else
            // goes to the changes. The colon replacement is made on the kept copy, so 12--3A--30
            // is handed on as 12:30.
            const bool download =
                id != 0 && id == G_InvokeIDs->UserPreferencesDownload && FPendingUserPreferences;
            auto& holder = download ? FPendingUserPreferences : FPendingPreferenceChanges;
            // The server stores the colons of the XML text escaped.
            if (TICDUserPreferencesDetails* copy = Keep(holder, *r))
                copy->Data_Value.replace(QStringLiteral("--3A--"), QStringLiteral(":"));
        }
        return;
    case ICDCTE_SERVERDETAILS:
        if (auto* r = RecordAs<TICDServerDetails>(object)) FHost->ProcessServerDetails(*r);
        return;
    case ICDCTE_RRGDETAILS:
        if (auto* r = RecordAs<TICDRRGDetails>(object)) Keep(FPendingRRGDetails, *r);
        return;
    case ICDCTE_ROLE:
        if (auto* r = RecordAs<TICDRole>(object); r && FPendingRoles) RoleRecord(*r);
        return;
    default:
        if (!loggedIn) return;
        break;
    }

    switch (eventType) {
    case ICDCTE_AGENT:
        if (auto* r = RecordAs<TICDAgentDetails>(object)) {
            const QString& key = r->AgentRef;
            const QString names = QStringList{r->AgentRef, r->LoginName, r->Field5}.join(QLatin1Char('/'));
            // The tests run in this order: without a list nothing can be stored, other client
            // types are passed over, and a console agent is taken only when its permission group
            // is in FPermissionGroups. The permission groups must therefore have come first; with
            // none collected, each console agent counts as one from another community.
            if (!FOperators) {
                GP_SessionTrace(kRecordRoutine,
                                QStringLiteral("CANNOT add Agent, list is not created: ") + names);
            } else if (r->ClientType != ICDCLT_CONSOLE) {
                GP_SessionTrace(kRecordRoutine, QStringLiteral("Not Console Agent: ") + names);
            } else if (FPermissionGroups && FPermissionGroups->count(r->PermissionGroupRef)) {
                // A new key first gets a null entry and then its details; a known agent is updated
                // in its existing object, so pointers to it stay valid. Only these four fields are
                // taken over.
                std::unique_ptr<TICDAgentDetails>& entry = (*FOperators)[key];
                if (!entry) entry = std::make_unique<TICDAgentDetails>();
                entry->AgentRef = r->AgentRef;
                entry->LoginName = r->LoginName;
                entry->ClientType = r->ClientType;
                entry->Field5 = r->Field5;
            } else if (FOperators->count(key)) {
                // The agent was listed earlier, but its group is not among the collected ones now,
                // so its stored entry goes.
                GP_SessionTrace(kRecordRoutine,
                                QStringLiteral("Agent from another community, removing: ") + key);
                DeleteAgentDetails(key);
            } else {
                GP_SessionTrace(
                    kRecordRoutine,
                    QStringLiteral("Agent from another community, ignoring: ") +
                        QStringList{r->AgentRef, r->LoginName, r->Field5, r->PermissionGroupRef}.join(
                            QLatin1Char('/')));
            }
            // Refused agents count as well. They are part of the batch the server sent, and
            // leaving them out would make a full batch look short and end the download early.
            Count(batchOf(&TBatchProcessing::AgentsBatch), key);
        }
        break;
    case ICDCTE_QUEUE:
        if (auto* r = RecordAs<TICDQueueDetails>(object)) {
            if (FPendingQueueDetails) {
                // Only these three fields travel on. The record itself is not moved, so its key
                // can still be counted below.
                auto queue = std::make_unique<TICDQueueDetails>();
                queue->QueueRef = r->QueueRef;
                queue->QueueName = r->QueueName;
                queue->AutoConnectDelay = r->AutoConnectDelay;
                FPendingQueueDetails->Items.push_back(std::move(queue));
            }
            Count(batchOf(&TBatchProcessing::QueuesBatch), r->QueueRef);
        }
        break;
    case ICDCTE_QUEUESKILLS:
        // Skills and overflows are handed on with the queues but are not counted; the batch is
        // measured in queues.
        if (auto* r = RecordAs<TICDQueueSkillDetails>(object)) Keep(FPendingQueueSkills, *r);
        break;
    case ICDCTE_QUEUEOVERFLOW:
        if (auto* r = RecordAs<TICDQueueOverflowDetails>(object)) Keep(FPendingQueueOverflows, *r);
        break;
    case ICDCTE_FILTERITEM:
        if (auto* r = RecordAs<TICDFilterItemDetails>(object)) {
            Count(batchOf(&TBatchProcessing::FilterItemsBatch), r->FilterRef);
            Keep(FPendingFilterItems, *r);
        }
        break;
    case ICDCTE_HUNTDEVICE:
        if (auto* r = RecordAs<TICDHuntDeviceDetails>(object)) {
            Count(batchOf(&TBatchProcessing::HuntDevicesBatch), r->DeviceRef);
            Keep(FPendingHuntDevices, *r);
        }
        break;
    case ICDCTE_DEFAULTDETAILS:
        if (auto* r = RecordAs<TICDDefaultDetails>(object)) {
            if (!FDefaultDetails) {
                FDefaultDetails = std::make_unique<TICDDefaultDetails>();
                FDefaultDetails->DefaultResourceGroupRef = QStringLiteral("RES000000");
            }
            TICDDefaultDetails& d = *FDefaultDetails;
            // The assignment below replaces the whole object, so what must survive it is set
            // aside: the group, for a record that leaves it blank, and Field27 and Field28, which
            // are never taken from a record. A first record with a blank group thus leaves
            // RES000000 in place.
            const QString keptGroup = d.DefaultResourceGroupRef;
            const int32_t kept27 = d.Field27, kept28 = d.Field28;
            d = *r;
            d.Field27 = kept27;
            d.Field28 = kept28;
            if (r->DefaultResourceGroupRef.trimmed().isEmpty()) d.DefaultResourceGroupRef = keptGroup;
            // A delay above 1000 loses 1000 and is then held to at most 60000: 1500 becomes 500,
            // 1000 stays 1000, and 70000 becomes 69000 and then 60000. The order matters, since
            // 60500 ends at 59500 and would end at 59000 with the limit applied first.
            if (d.AutoConnectDelay > 1000) d.AutoConnectDelay -= 1000;
            if (d.AutoConnectDelay > 60000) d.AutoConnectDelay = 60000;
            if (G_LocalEnvironment) {
                // Keeps the smallest delay seen so far. A current value of 0 counts as not set, so
                // any delay replaces it, and a negative value is left alone: from 0 a delay of 500
                // gives 500, after which 2000 changes nothing and 300 gives 300.
                const int32_t current = G_LocalEnvironment->MinAutoConnectDelay;
                if (current == 0 || (current > 0 && d.AutoConnectDelay < current))
                    G_LocalEnvironment->MinAutoConnectDelay = d.AutoConnectDelay;
            }
        }
        break;
    case ICDCTE_CONTACTDETAILS:
        if (auto* r = RecordAs<TICDContactDetails>(object)) {
            // Counted even when the record is not kept, so that a full batch is still seen as
            // full.
            Count(batchOf(&TBatchProcessing::ContactDetailsBatch), r->ContactRef);
            // Records with a sixth field are not the operator's to keep.
            if (r->Field6.isEmpty())
                if (TICDContactDetails* copy = Keep(FPendingContactDetails, *r)) copy->Field7.clear();
        }
        break;
    case ICDCTE_CONTACTNUMBERS:
        if (auto* r = RecordAs<TICDContactNumber>(object)) {
            // The technical number (field 7) is kept: it names the device an on-demand lamp watches, and a
            // number without one is blocked from lamps.
            Count(batchOf(&TBatchProcessing::ContactNumbersBatch), r->NumberRef);
            Keep(FPendingContactNumbers, *r);
        }
        break;
    case ICDCTE_CONTACTINFO:
        if (auto* r = RecordAs<TICDContactInformation>(object)) {
            Count(batchOf(&TBatchProcessing::ContactInfoBatch), r->InfoRef);
            Keep(FPendingContactInfo, *r);
        }
        break;
    case ICDCTE_DIRECTORYGROUP_DETAILS:
        if (auto* r = RecordAs<TICDDirectoryGroupDetails>(object)) {
            Count(batchOf(&TBatchProcessing::DirGroupDetailsBatch), r->GroupRef);
            Keep(FPendingDirGroupDetails, *r);
        }
        break;
    case ICDCTE_DIRECTORYGROUP_NUMBER:
        if (auto* r = RecordAs<TICDDirectoryGroupNumber>(object)) {
            Count(batchOf(&TBatchProcessing::DirGroupNumbersBatch), r->GroupNumberRef);
            Keep(FPendingDirGroupNumbers, *r);
        }
        break;
    case ICDCTE_DIRECTORYGROUP_ALLOCATION:
        if (auto* r = RecordAs<TICDDirectoryGroupAllocation>(object)) {
            // A copy, since Keep empties the record before the count at the end of this case.
            const QString key = r->AllocationRef;
            if (G_LoggingOn)
                GP_SessionTrace(
                    kRecordRoutine,
                    QStringLiteral("DirGroupAlloc: ") +
                        QStringList{r->AllocationType, r->AllocationRef, r->GroupRef, r->AllocatedRef}.join(
                            QLatin1Char('/')));
            if (!Keep(FPendingDirGroupAllocations, *r))
                GP_SessionTrace(kRecordRoutine, QStringLiteral("ATTENTION: DirGroupAlloc Not ADDED!!!!!"));
            Count(batchOf(&TBatchProcessing::DirGroupAllocationsBatch), key);
        }
        break;
    case ICDCTE_CONTACTPROPERTY:
        if (auto* r = RecordAs<TContactProperty>(object)) {
            Count(batchOf(&TBatchProcessing::ContactPropertiesBatch), r->PropertyRef);
            if (TContactProperty* copy = Keep(FPendingContactProperties, *r))
                copy->FieldName = copy->FieldName.toUpper();
        }
        break;
    case ICDCTE_CONTACTITEM:
        if (auto* r = RecordAs<TContactItem>(object)) {
            Count(batchOf(&TBatchProcessing::ContactItemsBatch), r->ItemRef);
            Keep(FPendingContactItems, *r);
        }
        break;
    case ICDCTE_DIRECTORYREGION:
        if (auto* r = RecordAs<TDirectoryRegion>(object)) {
            Count(batchOf(&TBatchProcessing::DirRegionsBatch), r->RegionRef);
            if (TDirectoryRegion* copy = Keep(FPendingDirRegions, *r)) copy->Field3.clear();
        }
        break;
    case ICDCTE_EXTSOURCEDETAILS:
        if (auto* r = RecordAs<TExtSourceDetails>(object)) {
            Count(batchOf(&TBatchProcessing::ExtSourceDetailsBatch), r->SourceRef);
            Keep(FPendingExtSources, *r);
        }
        break;
    case ICDCTE_EXTSOURCEMAPPING:
        if (auto* r = RecordAs<TExtSourceMapping>(object)) {
            Count(batchOf(&TBatchProcessing::ExtSourceMappingBatch), r->MappingRef);
            if (TExtSourceMapping* copy = Keep(FPendingExtSourceMappings, *r))
                copy->Field7 = copy->Field7.toUpper();
        }
        break;
    case ICDCTE_NOTES_KEYWORD:
        if (auto* r = RecordAs<TICDNotesKeyword>(object)) {
            Count(batchOf(&TBatchProcessing::NotesKeywordsBatch), r->KeywordRef);
            Keep(FPendingNotesKeywords, *r);
        }
        break;
    case ICDCTE_SPEED_DIALS:
        if (auto* r = RecordAs<TICDSpeedDials>(object)) {
            Count(batchOf(&TBatchProcessing::SpeedDialsBatch), r->SpeedDialRef);
            Keep(FPendingSpeedDials, *r);
        }
        break;
    case ICDCTE_MESSAGEGROUP:
        if (auto* r = RecordAs<TMessageGroup>(object)) {
            Count(batchOf(&TBatchProcessing::MessageGroupsBatch), r->MessageGroupRef);
            Keep(FPendingMessageGroups, *r);
        }
        break;
    case ICDCTE_MESSAGEGROUPITEM:
        if (auto* r = RecordAs<TMessageGroupItem>(object)) Keep(FPendingMessageGroupItems, *r);
        break;
    case ICDCTE_PRESENCESTATUS:
        if (auto* r = RecordAs<TPresenceStatus>(object)) {
            Count(batchOf(&TBatchProcessing::PresenceStatusBatch), r->StatusRef);
            // Only statuses owned by USER, in any letter case, are kept; the others have already
            // been counted, so the batch size stays right.
            if (r->OwnerType.compare(QLatin1String("USER"), Qt::CaseInsensitive) == 0)
                if (TPresenceStatus* copy = Keep(FPendingPresenceStatuses, *r)) copy->Field11.clear();
        }
        break;
    case ICDCTE_CONTACTSTATUS:
        if (auto* r = RecordAs<TContactStatus>(object)) {
            Count(batchOf(&TBatchProcessing::ContactStatusBatch), r->StatusKey);
            if (r->OwnerType.compare(QLatin1String("USER"), Qt::CaseInsensitive) == 0)
                if (TContactStatus* copy = Keep(FPendingContactStatuses, *r)) copy->Field9.clear();
        }
        break;
    case ICDCTE_SMSVENDORS:
        if (auto* r = RecordAs<TSMSVendor>(object)) {
            Count(batchOf(&TBatchProcessing::SMSVendorsBatch), r->VendorRef);
            Keep(FPendingSMSVendors, *r);
        }
        break;
    case ICDCTE_DATABASE_DETAILS:
        if (auto* r = RecordAs<TDatabaseDetails>(object)) FHost->ProcessDBDetails(*r);
        break;
    case ICDCTE_COMMUNITYELEMENT:
    case ICDCTE_PERMISSIONGROUPITEM:
        // The record's content is not read here; its arrival alone makes the host set up the
        // permissions.
        FHost->SetupPermissions();
        break;
    case ICDCTE_PERMISSIONGROUP:
        if (auto* r = RecordAs<TPermissionGroup>(object)) {
            const QString joined =
                QStringList{r->GroupRef, r->Name, r->Description, QString(r->FullAccess)}.join(
                    QLatin1Char('/'));
            if (FPermissionGroups) {
                // A repeated group overwrites its existing object in place. Agent records are
                // checked against the keys of this list, so a group missing here makes its agents
                // look foreign.
                std::unique_ptr<TPermissionGroup>& entry = (*FPermissionGroups)[r->GroupRef];
                if (!entry) entry = std::make_unique<TPermissionGroup>();
                *entry = *r;
                GP_SessionTrace(kRecordRoutine, QStringLiteral("PermissionGroup: ") + joined);
            } else {
                GP_SessionTrace(kRecordRoutine,
                                QStringLiteral("CANNOT add PermissionGroup, list is not created: ") + joined);
            }
            Count(batchOf(&TBatchProcessing::PermissionGroupsBatch), r->GroupRef);
        }
        break;
    case ICDCTE_LOGINATTEMPTS:
        if (auto* r = RecordAs<TICDLoginAttempt>(object)) {
            // LOGON marks a successful attempt and LOGFA a failed one; a record of any other type
            // leaves the case before the host's history is touched.
            const bool successful = r->AttemptType == QLatin1String("LOGON");
            if (!successful && r->AttemptType != QLatin1String("LOGFA")) break;
            FHost->SetLoginHistory(successful, *r);
            // The attempt time is an OLE date, which counts days from 30 December 1899 with the
            // time of day as the fraction: 2.5 is noon on 1 January 1900. It is read as local time
            // and serves only the log line.
            const QDateTime when = OleDaysToDateTime(r->AttemptTime, Qt::LocalTime);
            if (G_LoggingOn)
                GP_WriteTraceLog(QStringLiteral("\"EVT_Process_Configuration\",\"%1%2\",\"From: %3\"")
                                     .arg(successful ? QStringLiteral("Last successful login: ")
                                                     : QStringLiteral("Last unsuccessful login: "),
                                          when.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                                          r->AttemptFrom));
            // The toast needs a failed attempt with a count above 0, and a status display to show
            // it on; without that service it is skipped.
            if (!successful && r->AttemptCount > 0)
                if (IStatusUI* ui = GP_FindService<IStatusUI>())
                    ui->ShowToastMessage(ttFailedLogins, QString());
        }
        break;
    default:
        break;
    }
}

// Keeps the user's role if the console accepts it. A record passes two tests: it must be the role
// the agent names, when the agent names one, and its id must be one of the two accepted. Both
// comparisons ignore letter case.
void TConfigurationCollection::RoleRecord(const TICDRole& role) {
    // With no agent the id is empty, which lets every role through to the second test. The
    // reference keeps the temporary QString alive to the end of the method.
    const QString& rolePkid = FAgent ? FAgent->Role_Pkid() : QString();
    if (!rolePkid.isEmpty() && role.RoleID.compare(rolePkid, Qt::CaseInsensitive) != 0) return;
    if (role.RoleID.compare(kOperatorRole, Qt::CaseInsensitive) != 0 &&
        role.RoleID.compare(kVIOCRole, Qt::CaseInsensitive) != 0) {
        if (G_LoggingOn)
            GP_WriteTraceLog(
                QStringLiteral("\"EVT_Process_Configuration\",\"Role assigned to the user is not valid for "
                               "this product. Default role will be used\",\"RoleID:%1\",\"RoleName:%2\","
                               "\"RoleType:%3\",")
                    .arg(role.RoleID, role.RoleName)
                    .arg(role.RoleType));
        FDownload.HandPreferencesOn();
        return;
    }
    // The holder never has more than one role: a second accepted one overwrites the first, so the
    // last one wins. The role is copied, not moved, because the log line below still reads it.
    if (FPendingRoles->Items.empty()) FPendingRoles->Items.push_back(std::make_unique<TICDRole>());
    *FPendingRoles->Items.front() = role;
    if (G_LoggingOn)
        GP_WriteTraceLog(
            QStringLiteral("\"EVT_Process_Configuration\",\"Role name, type and details: %1, %2\r\n%3\r\n")
                .arg(role.RoleName)
                .arg(role.RoleType)
                .arg(role.RoleDetails));
}
