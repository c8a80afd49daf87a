#include "session/download/ConfigurationCollection.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/OleDate.h"
#include "core/StringConstants.h"
#include "ct_client/BatchProcessing.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "ct_client/codes/ICDConfigKinds.h"
#include "session/base/InvokeIDs.h"
#include "session/base/RuntimeEventsThread.h"
#include "session/base/ui/ConsoleUI.h"
#include "session/download/LogonDownload.h"
#include "session/environment/LocalEnvironment.h"

#include <QDateTime>

namespace {

constexpr uint16_t kOkButton = 4;
constexpr int32_t kPlainBox = 1;

// The two roles this console accepts.
const QString kOperatorRole = QStringLiteral("AFA44EA5-9B53-4E32-B3CD-2B3E73D8EA84");
const QString kVIOCRole = QStringLiteral("F89C37B7-692B-4435-B530-B35C85A08279");

void Trace(const QString& routine, const QString& text) {
    if (G_LoggingOn)
        GP_WriteTraceLog(QLatin1Char('"') + routine + QStringLiteral("\",\"") + text + QLatin1Char('"'));
}

const QString kRecordRoutine = QStringLiteral("EVT_Process_Configuration");
const QString kEndRoutine = QStringLiteral("EVT_Process_ConfigurationEnd");

template <class T> void Create(std::unique_ptr<THolderList<T>>& holder) {
    if (!holder) holder = std::make_unique<THolderList<T>>();
}

// A copy into the holder, when there is one.
template <class T> T* Keep(std::unique_ptr<THolderList<T>>& holder, const T& record) {
    if (!holder) return nullptr;
    holder->Items.push_back(std::make_unique<T>(record));
    return holder->Items.back().get();
}

void Count(TBatchProcessingItem* item, const QString& key) {
    if (item) item->IncReceived(key);
}

void ResetReceived(TBatchProcessingItem* item) {
    if (item) item->ResetReceived();
}

// A batched download slot and the kind it asks for.
struct TBatchedSlot {
    int32_t TInvokeIDs::*Slot;
    int32_t Kind;
};

const TBatchedSlot kBatchedSlots[] = {
    {&TInvokeIDs::HuntDevicesDownload, ICDCTR_HUNTDEVICE},
    {&TInvokeIDs::AgentDownload, ICDCTR_AGENT},
    {&TInvokeIDs::PermissionGroupDownload, ICDCTR_PERMISSIONGROUP},
    {&TInvokeIDs::PresenceStatusDownload, ICDCTR_PRESENCESTATUS},
    {&TInvokeIDs::ContactStatusDownload, ICDCTR_CONTACTSTATUS},
    {&TInvokeIDs::DirectoryRegionDownload, ICDCTR_DIRECTORYREGION},
    {&TInvokeIDs::MessageGroupsDownload, ICDCTR_MESSAGEGROUPS},
    {&TInvokeIDs::SMSVendorsDownload, ICDCTR_SMSVENDORS},
    {&TInvokeIDs::SpeedDialsDownload, ICDCTR_SPEEDDIALS},
    {&TInvokeIDs::NotesKeywordDownload, ICDCTR_NOTESKEYWORD},
    {&TInvokeIDs::FilterItemDownload, ICDCTR_FILTERITEM},
    {&TInvokeIDs::QueueDownload, ICDCTR_QUEUE},
    {&TInvokeIDs::ExtSourceDetailsDownload, ICDCTR_EXTSOURCEDETAILS},
    {&TInvokeIDs::ExtSourceMappingDownload, ICDCTR_EXTSOURCEMAPPING},
    {&TInvokeIDs::ContactPropertyDownload, ICDCTR_CONTACTPROPERTY},
    {&TInvokeIDs::ContactItemDownload, ICDCTR_CONTACTITEM},
    {&TInvokeIDs::ContactDetailsDownload, ICDCTR_CONTACTDETAILS},
    {&TInvokeIDs::ContactNumbersDownload, ICDCTR_CONTACTNUMBERS},
    {&TInvokeIDs::ContactNumbersExtDownload, ICDCTR_CONTACTNUMBERSEXT},
    {&TInvokeIDs::ContactInfoDownload, ICDCTR_CONTACTINFO},
    {&TInvokeIDs::DirGroupDetailsDownload, ICDCTR_DIRECTORYGROUP_DETAILS},
    {&TInvokeIDs::DirGroupNumbersDownload, ICDCTR_DIRECTORYGROUP_NUMBERS},
    {&TInvokeIDs::DirGroupAllocationsDownload, ICDCTR_DIRECTORYGROUP_ALLOCATIONS},
    {&TInvokeIDs::ResourceGroupDownload, ICDCTR_RESOURCEGROUP},
};

} // namespace

bool TConfigurationCollection::LoggedIn() const {
    return FAgent && FAgent->LoggedIn();
}

void TConfigurationCollection::ClearDown() {
    FOperators.reset();
    FPermissionGroups.reset();
    FDefaultDetails.reset();
}

template <class T>
void TConfigurationCollection::HandOn(std::unique_ptr<THolderList<T>>& holder, TRuntimeEventType kind) {
    if (!holder) return;
    std::unique_ptr<TObject> data = std::move(holder);
    FDownload.AddOfflineEvent(std::move(data), kind, 0);
}

void TConfigurationCollection::ProcessEvent(TICDAgent* agent) {
    if (!agent) return;
    switch (agent->EventType()) {
    case ICDCTE_CONFIGURATION_START:
        ProcessConfigurationStart(agent);
        break;
    case ICDCTE_CONFIGURATION_END:
        ProcessConfigurationEnd(agent);
        break;
    default:
        ProcessConfiguration(agent);
        break;
    }
}

// ---- start marker ----

void TConfigurationCollection::ProcessConfigurationStart(TICDAgent* agent) {
    GP_CatchLogContinue("EVT_Process_ConfigurationStart", [&] {
        const int32_t id = agent->InvokeIdentifier();
        Trace(QStringLiteral("EVT_Process_ConfigurationStart"), QStringLiteral("Invoke:%1").arg(id));
        if (FHost->ConfigStartEvent(id)) return;
        // Free slots hold 0: an invoke id of 0 belongs to no request.
        if (id == 0) return;
        TInvokeIDs& ids = *G_InvokeIDs;
        TBatchProcessing* bp = G_BatchProcessing;
        const QString text = QString::number(id);
        auto batchOf = [bp](auto getter) -> TBatchProcessingItem* { return bp ? (bp->*getter)() : nullptr; };

        if (id == ids.ContactDetailsDownload || id == ids.ContactDetailsRefresh) {
            Create(FPendingContactDetails);
            if (id == ids.ContactDetailsDownload)
                ResetReceived(batchOf(&TBatchProcessing::ContactDetailsBatch));
        } else if (id == ids.Login) {
            FHost->ClearMACAddressForm();
        } else if (id == ids.SpeedDialsDownload || id == ids.SpeedDialsRefresh) {
            Create(FPendingSpeedDials);
            ResetReceived(batchOf(&TBatchProcessing::SpeedDialsBatch));
        } else if (id == ids.NotesKeywordDownload || id == ids.NotesKeywordRefresh) {
            Create(FPendingNotesKeywords);
            ResetReceived(batchOf(&TBatchProcessing::NotesKeywordsBatch));
        } else if (id == ids.FilterItemDownload || id == ids.FilterItemRefresh) {
            Create(FPendingFilterItems);
            ResetReceived(batchOf(&TBatchProcessing::FilterItemsBatch));
        } else if (id == ids.DirectoryRegionDownload || ids.DirectoryRegionRefreshes.contains(text)) {
            Create(FPendingDirRegions);
            ResetReceived(batchOf(&TBatchProcessing::DirRegionsBatch));
        } else if (id == ids.QueueDownload || ids.QueueRefreshes.contains(text)) {
            Create(FPendingQueueOverflows);
            Create(FPendingQueueDetails);
            Create(FPendingQueueSkills);
            if (id == ids.QueueDownload) ResetReceived(batchOf(&TBatchProcessing::QueuesBatch));
        } else if (id == ids.ExtSourceDetailsDownload || ids.ExtSourceRefreshes.contains(text)) {
            Create(FPendingExtSources);
            if (id == ids.ExtSourceDetailsDownload)
                ResetReceived(batchOf(&TBatchProcessing::ExtSourceDetailsBatch));
        } else if (id == ids.ExtSourceMappingDownload || ids.ExtSourceMappingRefreshes.contains(text)) {
            Create(FPendingExtSourceMappings);
            if (id == ids.ExtSourceMappingDownload)
                ResetReceived(batchOf(&TBatchProcessing::ExtSourceMappingBatch));
        } else if (id == ids.MessageGroupsDownload || ids.MessageGroupRefreshes.contains(text)) {
            Create(FPendingMessageGroups);
            Create(FPendingMessageGroupItems);
            ResetReceived(batchOf(&TBatchProcessing::MessageGroupsBatch));
        } else if (id == ids.SMSVendorsDownload || ids.SMSVendorRefreshes.contains(text)) {
            Create(FPendingSMSVendors);
            ResetReceived(batchOf(&TBatchProcessing::SMSVendorsBatch));
        } else if (id == ids.DefaultDetailsDownload || ids.DefaultDetailsRefreshes.contains(text)) {
            if (!FDefaultDetails) {
                FDefaultDetails = std::make_unique<TICDDefaultDetails>();
                FDefaultDetails->DefaultResourceGroupRef = QStringLiteral("RES000000");
            }
        } else if (id == ids.ContactPropertyDownload || ids.ContactPropertyRefreshes.contains(text)) {
            Create(FPendingContactProperties);
            if (id == ids.ContactPropertyDownload)
                ResetReceived(batchOf(&TBatchProcessing::ContactPropertiesBatch));
        } else if (id == ids.ContactInfoDownload || id == ids.ContactInfoRefresh) {
            Create(FPendingContactInfo);
            if (id == ids.ContactInfoDownload) ResetReceived(batchOf(&TBatchProcessing::ContactInfoBatch));
        } else if (id == ids.DirGroupDetailsDownload) {
            Create(FPendingDirGroupDetails);
            ResetReceived(batchOf(&TBatchProcessing::DirGroupDetailsBatch));
        } else if (id == ids.HuntDevicesDownload || ids.HuntDeviceRefreshes.contains(text)) {
            Create(FPendingHuntDevices);
            if (id == ids.HuntDevicesDownload) ResetReceived(batchOf(&TBatchProcessing::HuntDevicesBatch));
        } else if (id == ids.AgentDownload || ids.AgentRefreshes.contains(text)) {
            if (!FOperators)
                FOperators = std::make_unique<std::map<QString, std::unique_ptr<TICDAgentDetails>>>();
            if (id == ids.AgentDownload) ResetReceived(batchOf(&TBatchProcessing::AgentsBatch));
        } else if (id == ids.PermissionGroupDownload || ids.PermissionGroupRefreshes.contains(text)) {
            if (!FPermissionGroups)
                FPermissionGroups = std::make_unique<std::map<QString, std::unique_ptr<TPermissionGroup>>>();
            if (id == ids.PermissionGroupDownload)
                ResetReceived(batchOf(&TBatchProcessing::PermissionGroupsBatch));
        } else if (id == ids.PresenceStatusDownload) {
            Create(FPendingPresenceStatuses);
            ResetReceived(batchOf(&TBatchProcessing::PresenceStatusBatch));
        } else if (id == ids.ContactStatusDownload || ids.ContactStatusRefreshes.contains(text)) {
            Create(FPendingContactStatuses);
            if (id == ids.ContactStatusDownload)
                ResetReceived(batchOf(&TBatchProcessing::ContactStatusBatch));
        } else if (id == ids.DirGroupNumbersDownload) {
            Create(FPendingDirGroupNumbers);
            ResetReceived(batchOf(&TBatchProcessing::DirGroupNumbersBatch));
        } else if (id == ids.DirGroupAllocationsDownload) {
            Create(FPendingDirGroupAllocations);
            ResetReceived(batchOf(&TBatchProcessing::DirGroupAllocationsBatch));
        } else if (id == ids.ContactNumbersExtDownload) {
            Create(FPendingContactNumbers);
            ResetReceived(batchOf(&TBatchProcessing::ContactNumbersBatch));
        } else if (id == ids.ContactItemDownload || ids.ContactItemRefreshes.contains(text)) {
            Create(FPendingContactItems);
            if (id == ids.ContactItemDownload) ResetReceived(batchOf(&TBatchProcessing::ContactItemsBatch));
        } else if (id == ids.ContactNumbersDownload || ids.ContactNumbersRefreshes.contains(text)) {
            Create(FPendingContactNumbers);
            ResetReceived(batchOf(&TBatchProcessing::ContactNumbersBatch));
        } else if (id == ids.UserPreferencesDownload) {
            Create(FPendingUserPreferences);
        } else if (id == ids.RoleDownload) {
            Create(FPendingRoles);
        } else if (ids.UserPreferencesRefreshes.contains(text)) {
            Create(FPendingPreferenceChanges);
        } else if (id == ids.RRGDetailsDownload || ids.RRGDetailsRefreshes.contains(text)) {
            Create(FPendingRRGDetails);
        } else if (id == ids.ResourceGroupDownload || ids.ResourceGroupRefreshes.contains(text)) {
            Create(FPendingResourceGroups);
            if (id == ids.ResourceGroupDownload)
                ResetReceived(batchOf(&TBatchProcessing::ResourceGroupsBatch));
        } else if (ids.DirGroupNumbersRefreshes.contains(text)) {
            Create(FPendingDirGroupNumbers);
        } else if (ids.DirGroupDetailsRefreshes.contains(text)) {
            Create(FPendingDirGroupDetails);
        } else if (ids.DirGroupAllocationRefreshes.contains(text)) {
            Create(FPendingDirGroupAllocations);
        }
    });
}

// ---- records ----

void TConfigurationCollection::ProcessConfiguration(TICDAgent* agent) {
    GP_CatchLogContinue("EVT_Process_Configuration", [&] { Record(agent); });
}

void TConfigurationCollection::Record(TICDAgent* agent) {
    const int32_t eventType = agent->EventType();
    const int32_t id = agent->InvokeIdentifier();
    if (G_LoggingOn)
        GP_WriteTraceLog(QStringLiteral("\"EVT_Process_Configuration\",\"EventType:%1\",\"Invoke:%2\"")
                             .arg(GetICDCodeName(cfConfigurationEventType, eventType))
                             .arg(id));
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
        if (auto* r = dynamic_cast<TEnvironmentProperty*>(object)) {
            // The administrator message may come before login.
            if (loggedIn || r->PropertyKind == QLatin1String("CMABL") ||
                r->PropertyKind == QLatin1String("CMAAL"))
                FHost->ProcessEnvProperties(*r);
        }
        return;
    case ICDCTE_RESOURCEGROUP:
        if (auto* r = dynamic_cast<TResourceGroup*>(object); r && FPendingResourceGroups) {
            Keep(FPendingResourceGroups, *r);
            Count(batchOf(&TBatchProcessing::ResourceGroupsBatch), r->ResourceGroupRef);
        }
        return;
    case ICDCTE_MACADDRESS_INFO:
        if (auto* r = dynamic_cast<TMacAddressInfo*>(object))
            FHost->AddMACAddressDetails(std::make_unique<TMacAddressInfo>(*r));
        return;
    case ICDCTE_USERPREFERENCES:
        if (auto* r = dynamic_cast<TICDUserPreferencesDetails*>(object)) {
            const bool download =
                id != 0 && id == G_InvokeIDs->UserPreferencesDownload && FPendingUserPreferences;
            auto& holder = download ? FPendingUserPreferences : FPendingPreferenceChanges;
            // The server stores the colons of the XML text escaped.
            if (TICDUserPreferencesDetails* copy = Keep(holder, *r))
                copy->Data_Value.replace(QStringLiteral("--3A--"), QStringLiteral(":"));
        }
        return;
    case ICDCTE_SERVERDETAILS:
        if (auto* r = dynamic_cast<TICDServerDetails*>(object)) FHost->ProcessServerDetails(*r);
        return;
    case ICDCTE_RRGDETAILS:
        if (auto* r = dynamic_cast<TICDRRGDetails*>(object)) Keep(FPendingRRGDetails, *r);
        return;
    case ICDCTE_ROLE:
        if (auto* r = dynamic_cast<TICDRole*>(object); r && FPendingRoles) RoleRecord(*r);
        return;
    default:
        if (!loggedIn) return;
        break;
    }

    switch (eventType) {
    case ICDCTE_AGENT:
        if (auto* r = dynamic_cast<TICDAgentDetails*>(object)) {
            const QString& key = r->AgentRef;
            const QString names = QStringList{r->AgentRef, r->LoginName, r->Field5}.join(QLatin1Char('/'));
            if (!FOperators) {
                Trace(kRecordRoutine, QStringLiteral("CANNOT add Agent, list is not created: ") + names);
            } else if (r->ClientType != ICDCLT_CONSOLE) {
                Trace(kRecordRoutine, QStringLiteral("Not Console Agent: ") + names);
            } else if (FPermissionGroups && FPermissionGroups->count(r->PermissionGroupRef)) {
                std::unique_ptr<TICDAgentDetails>& entry = (*FOperators)[key];
                if (!entry) entry = std::make_unique<TICDAgentDetails>();
                entry->AgentRef = r->AgentRef;
                entry->LoginName = r->LoginName;
                entry->ClientType = r->ClientType;
                entry->Field5 = r->Field5;
            } else if (FOperators->count(key)) {
                Trace(kRecordRoutine, QStringLiteral("Agent from another community, removing: ") + key);
                FOperators->erase(key);
                DeleteAgentDetails(key);
            } else {
                Trace(kRecordRoutine,
                      QStringLiteral("Agent from another community, ignoring: ") +
                          QStringList{r->AgentRef, r->LoginName, r->Field5, r->PermissionGroupRef}.join(
                              QLatin1Char('/')));
            }
            Count(batchOf(&TBatchProcessing::AgentsBatch), key);
        }
        break;
    case ICDCTE_QUEUE:
        if (auto* r = dynamic_cast<TICDQueueDetails*>(object)) {
            if (FPendingQueueDetails) {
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
        if (auto* r = dynamic_cast<TICDQueueSkillDetails*>(object)) Keep(FPendingQueueSkills, *r);
        break;
    case ICDCTE_QUEUEOVERFLOW:
        if (auto* r = dynamic_cast<TICDQueueOverflowDetails*>(object)) Keep(FPendingQueueOverflows, *r);
        break;
    case ICDCTE_FILTERITEM:
        if (auto* r = dynamic_cast<TICDFilterItemDetails*>(object)) {
            Keep(FPendingFilterItems, *r);
            Count(batchOf(&TBatchProcessing::FilterItemsBatch), r->FilterRef);
        }
        break;
    case ICDCTE_HUNTDEVICE:
        if (auto* r = dynamic_cast<TICDHuntDeviceDetails*>(object)) {
            Keep(FPendingHuntDevices, *r);
            Count(batchOf(&TBatchProcessing::HuntDevicesBatch), r->DeviceRef);
        }
        break;
    case ICDCTE_DEFAULTDETAILS:
        if (auto* r = dynamic_cast<TICDDefaultDetails*>(object)) {
            if (!FDefaultDetails) {
                FDefaultDetails = std::make_unique<TICDDefaultDetails>();
                FDefaultDetails->DefaultResourceGroupRef = QStringLiteral("RES000000");
            }
            TICDDefaultDetails& d = *FDefaultDetails;
            const QString keptGroup = d.DefaultResourceGroupRef;
            const int32_t kept27 = d.Field27, kept28 = d.Field28;
            d = *r;
            d.Field27 = kept27;
            d.Field28 = kept28;
            if (r->DefaultResourceGroupRef.trimmed().isEmpty()) d.DefaultResourceGroupRef = keptGroup;
            if (d.AutoConnectDelay > 1000) d.AutoConnectDelay -= 1000;
            if (d.AutoConnectDelay > 60000) d.AutoConnectDelay = 60000;
            if (G_LocalEnvironment) {
                const int32_t current = G_LocalEnvironment->MinAutoConnectDelay;
                if (current == 0 || (current > 0 && d.AutoConnectDelay < current))
                    G_LocalEnvironment->MinAutoConnectDelay = d.AutoConnectDelay;
            }
        }
        break;
    case ICDCTE_CONTACTDETAILS:
        if (auto* r = dynamic_cast<TICDContactDetails*>(object)) {
            // Records with a sixth field are not the operator's to keep.
            if (r->Field6.isEmpty())
                if (TICDContactDetails* copy = Keep(FPendingContactDetails, *r)) copy->Field7.clear();
            Count(batchOf(&TBatchProcessing::ContactDetailsBatch), r->ContactRef);
        }
        break;
    case ICDCTE_CONTACTNUMBERS:
        if (auto* r = dynamic_cast<TICDContactNumber*>(object)) {
            if (TICDContactNumber* copy = Keep(FPendingContactNumbers, *r)) copy->Field7.clear();
            Count(batchOf(&TBatchProcessing::ContactNumbersBatch), r->NumberRef);
        }
        break;
    case ICDCTE_CONTACTINFO:
        if (auto* r = dynamic_cast<TICDContactInformation*>(object)) {
            Keep(FPendingContactInfo, *r);
            Count(batchOf(&TBatchProcessing::ContactInfoBatch), r->InfoRef);
        }
        break;
    case ICDCTE_DIRECTORYGROUP_DETAILS:
        if (auto* r = dynamic_cast<TICDDirectoryGroupDetails*>(object)) {
            Keep(FPendingDirGroupDetails, *r);
            Count(batchOf(&TBatchProcessing::DirGroupDetailsBatch), r->GroupRef);
        }
        break;
    case ICDCTE_DIRECTORYGROUP_NUMBER:
        if (auto* r = dynamic_cast<TICDDirectoryGroupNumber*>(object)) {
            Keep(FPendingDirGroupNumbers, *r);
            Count(batchOf(&TBatchProcessing::DirGroupNumbersBatch), r->GroupNumberRef);
        }
        break;
    case ICDCTE_DIRECTORYGROUP_ALLOCATION:
        if (auto* r = dynamic_cast<TICDDirectoryGroupAllocation*>(object)) {
            Trace(kRecordRoutine,
                  QStringLiteral("DirGroupAlloc: ") +
                      QStringList{r->AllocationType, r->AllocationRef, r->GroupRef, r->AllocatedRef}.join(
                          QLatin1Char('/')));
            if (!Keep(FPendingDirGroupAllocations, *r))
                Trace(kRecordRoutine, QStringLiteral("ATTENTION: DirGroupAlloc Not ADDED!!!!!"));
            Count(batchOf(&TBatchProcessing::DirGroupAllocationsBatch), r->AllocationRef);
        }
        break;
    case ICDCTE_CONTACTPROPERTY:
        if (auto* r = dynamic_cast<TContactProperty*>(object)) {
            if (TContactProperty* copy = Keep(FPendingContactProperties, *r))
                copy->FieldName = copy->FieldName.toUpper();
            Count(batchOf(&TBatchProcessing::ContactPropertiesBatch), r->PropertyRef);
        }
        break;
    case ICDCTE_CONTACTITEM:
        if (auto* r = dynamic_cast<TContactItem*>(object)) {
            Keep(FPendingContactItems, *r);
            Count(batchOf(&TBatchProcessing::ContactItemsBatch), r->ItemRef);
        }
        break;
    case ICDCTE_DIRECTORYREGION:
        if (auto* r = dynamic_cast<TDirectoryRegion*>(object)) {
            if (TDirectoryRegion* copy = Keep(FPendingDirRegions, *r)) copy->Field3.clear();
            Count(batchOf(&TBatchProcessing::DirRegionsBatch), r->RegionRef);
        }
        break;
    case ICDCTE_EXTSOURCEDETAILS:
        if (auto* r = dynamic_cast<TExtSourceDetails*>(object)) {
            Keep(FPendingExtSources, *r);
            Count(batchOf(&TBatchProcessing::ExtSourceDetailsBatch), r->SourceRef);
        }
        break;
    case ICDCTE_EXTSOURCEMAPPING:
        if (auto* r = dynamic_cast<TExtSourceMapping*>(object)) {
            if (TExtSourceMapping* copy = Keep(FPendingExtSourceMappings, *r))
                copy->Field7 = copy->Field7.toUpper();
            Count(batchOf(&TBatchProcessing::ExtSourceMappingBatch), r->MappingRef);
        }
        break;
    case ICDCTE_NOTES_KEYWORD:
        if (auto* r = dynamic_cast<TICDNotesKeyword*>(object)) {
            Keep(FPendingNotesKeywords, *r);
            Count(batchOf(&TBatchProcessing::NotesKeywordsBatch), r->KeywordRef);
        }
        break;
    case ICDCTE_SPEED_DIALS:
        if (auto* r = dynamic_cast<TICDSpeedDials*>(object)) {
            Keep(FPendingSpeedDials, *r);
            Count(batchOf(&TBatchProcessing::SpeedDialsBatch), r->SpeedDialRef);
        }
        break;
    case ICDCTE_MESSAGEGROUP:
        if (auto* r = dynamic_cast<TMessageGroup*>(object)) {
            Keep(FPendingMessageGroups, *r);
            Count(batchOf(&TBatchProcessing::MessageGroupsBatch), r->MessageGroupRef);
        }
        break;
    case ICDCTE_MESSAGEGROUPITEM:
        if (auto* r = dynamic_cast<TMessageGroupItem*>(object)) Keep(FPendingMessageGroupItems, *r);
        break;
    case ICDCTE_PRESENCESTATUS:
        if (auto* r = dynamic_cast<TPresenceStatus*>(object)) {
            if (r->OwnerType.compare(QLatin1String("USER"), Qt::CaseInsensitive) == 0)
                if (TPresenceStatus* copy = Keep(FPendingPresenceStatuses, *r)) copy->Field11.clear();
            Count(batchOf(&TBatchProcessing::PresenceStatusBatch), r->StatusRef);
        }
        break;
    case ICDCTE_CONTACTSTATUS:
        if (auto* r = dynamic_cast<TContactStatus*>(object)) {
            if (r->OwnerType.compare(QLatin1String("USER"), Qt::CaseInsensitive) == 0)
                if (TContactStatus* copy = Keep(FPendingContactStatuses, *r)) copy->Field9.clear();
            Count(batchOf(&TBatchProcessing::ContactStatusBatch), r->StatusKey);
        }
        break;
    case ICDCTE_SMSVENDORS:
        if (auto* r = dynamic_cast<TSMSVendor*>(object)) {
            Keep(FPendingSMSVendors, *r);
            Count(batchOf(&TBatchProcessing::SMSVendorsBatch), r->VendorRef);
        }
        break;
    case ICDCTE_DATABASE_DETAILS:
        if (auto* r = dynamic_cast<TDatabaseDetails*>(object)) FHost->ProcessDBDetails(*r);
        break;
    case ICDCTE_COMMUNITYELEMENT:
    case ICDCTE_PERMISSIONGROUPITEM:
        FHost->SetupPermissions();
        break;
    case ICDCTE_PERMISSIONGROUP:
        if (auto* r = dynamic_cast<TPermissionGroup*>(object)) {
            const QString joined =
                QStringList{r->GroupRef, r->Name, r->Description, QString(r->FullAccess)}.join(
                    QLatin1Char('/'));
            if (FPermissionGroups) {
                std::unique_ptr<TPermissionGroup>& entry = (*FPermissionGroups)[r->GroupRef];
                if (!entry) entry = std::make_unique<TPermissionGroup>();
                *entry = *r;
                Trace(kRecordRoutine, QStringLiteral("PermissionGroup: ") + joined);
            } else {
                Trace(kRecordRoutine,
                      QStringLiteral("CANNOT add PermissionGroup, list is not created: ") + joined);
            }
            Count(batchOf(&TBatchProcessing::PermissionGroupsBatch), r->GroupRef);
        }
        break;
    case ICDCTE_LOGINATTEMPTS:
        if (auto* r = dynamic_cast<TICDLoginAttempt*>(object)) {
            const bool successful = r->AttemptType == QLatin1String("LOGON");
            if (!successful && r->AttemptType != QLatin1String("LOGFA")) break;
            FHost->SetLoginHistory(successful, *r);
            const QDateTime when = OleDaysToDateTime(r->AttemptTime, Qt::LocalTime);
            if (G_LoggingOn)
                GP_WriteTraceLog(QStringLiteral("\"EVT_Process_Configuration\",\"%1%2\",\"From: %3\"")
                                     .arg(successful ? QStringLiteral("Last successful login: ")
                                                     : QStringLiteral("Last unsuccessful login: "),
                                          when.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                                          r->AttemptFrom));
            if (!successful && r->AttemptCount > 0)
                if (IConsoleUI* ui = GP_ConsoleUI()) ui->ShowToastMessage(ttFailedLogins, QString());
        }
        break;
    default:
        break;
    }
}

void TConfigurationCollection::RoleRecord(const TICDRole& role) {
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
    if (FPendingRoles->Items.empty()) FPendingRoles->Items.push_back(std::make_unique<TICDRole>());
    *FPendingRoles->Items.front() = role;
    if (G_LoggingOn)
        GP_WriteTraceLog(
            QStringLiteral("\"EVT_Process_Configuration\",\"Role name, type and details: %1, %2\r\n%3\r\n")
                .arg(role.RoleName)
                .arg(role.RoleType)
                .arg(role.RoleDetails));
}

// ---- end marker ----

void TConfigurationCollection::ProcessConfigurationEnd(TICDAgent* agent) {
    GP_CatchLogContinue("EVT_Process_ConfigurationEnd", [&] {
        const int32_t id = agent->InvokeIdentifier();
        Trace(kEndRoutine, QStringLiteral("Invoke:%1").arg(id));
        if (FHost->ConfigEndEvent(id)) return;
        if (id == 0) return;
        TInvokeIDs& ids = *G_InvokeIDs;

        for (const TBatchedSlot& s : kBatchedSlots) {
            if (id == ids.*s.Slot) {
                EndOfBatchedDownload(s.Kind, ids.*s.Slot);
                return;
            }
        }
        // Refreshes: cleared and handed on, no batch rule.
        struct TRefreshSlot {
            int32_t TInvokeIDs::*Slot;
            int32_t Kind;
        };
        static const TRefreshSlot refreshSlots[] = {
            {&TInvokeIDs::FilterItemRefresh, ICDCTR_FILTERITEM},
            {&TInvokeIDs::SpeedDialsRefresh, ICDCTR_SPEEDDIALS},
            {&TInvokeIDs::NotesKeywordRefresh, ICDCTR_NOTESKEYWORD},
            {&TInvokeIDs::ContactDetailsRefresh, ICDCTR_CONTACTDETAILS},
            {&TInvokeIDs::ContactInfoRefresh, ICDCTR_CONTACTINFO},
        };
        for (const TRefreshSlot& s : refreshSlots) {
            if (id == ids.*s.Slot) {
                ids.*s.Slot = 0;
                if (s.Kind == ICDCTR_FILTERITEM)
                    HandOn(FPendingFilterItems, retQFilterItemDetails);
                else
                    HandOnDownload(s.Kind);
                return;
            }
        }
        if (id == ids.UserPreferencesDownload) {
            ids.UserPreferencesDownload = 0;
            if (G_BatchProcessing) G_BatchProcessing->UserPreferencesBatch()->IncOutstanding();
            HandOn(FPendingUserPreferences, retUserPreferencesReq);
            if (G_BatchProcessing) G_BatchProcessing->UserPreferencesBatch()->SetCompleted(true);
            FDownload.KindCompleted(ICDCTR_USERPREFERENCES);
        } else if (id == ids.RRGDetailsDownload) {
            ids.RRGDetailsDownload = 0;
            HandOn(FPendingRRGDetails, retRRGDetails);
            FDownload.KindCompleted(ICDCTR_RRGDETAILS);
        } else if (id == ids.ContactDBProperty) {
            ids.ContactDBProperty = 0;
            FDownload.ContactTypeEnded();
        } else if (id == ids.UseDeviceProperty) {
            ids.UseDeviceProperty = 0;
        } else if (id == ids.BLFTypeProperty) {
            ids.BLFTypeProperty = 0;
        } else if (id == ids.CTIAuthenticationProperty) {
            ids.CTIAuthenticationProperty = 0;
        } else if (id == ids.PresenceAuthenticationProperty) {
            ids.PresenceAuthenticationProperty = 0;
        } else if (id == ids.AdministratorMessageProperty) {
            ids.AdministratorMessageProperty = 0;
        } else if (id == ids.LoginAttemptsDownload) {
            ids.LoginAttemptsDownload = 0;
        } else if (id == ids.DefaultDetailsDownload) {
            ids.DefaultDetailsDownload = 0;
            FDownload.KindCompleted(ICDCTR_DEFAULTDETAILS);
        } else if (id == ids.DatabaseDetailsDownload) {
            ids.DatabaseDetailsDownload = 0;
            G_ContactSourceReady = true;
            FHost->ProcessDBDetailsEndEvent();
        } else if (id == ids.ServerDetailsDownload) {
            ids.ServerDetailsDownload = 0;
            FHost->ServerDetailsEndEvent();
        } else if (id == ids.SSOHomeRealm) {
            ids.SSOHomeRealm = 0;
            Trace(QStringLiteral("SSOHomeRealm"), QStringLiteral("data received\" TBC"));
        } else if (id == ids.RoleDownload) {
            ids.RoleDownload = 0;
            RoleEnded();
        } else if (id == ids.Login) {
            ids.Login = 0;
            LoginEnded();
        } else {
            HandOnRefresh(QString::number(id));
        }
    });
}

void TConfigurationCollection::EndOfBatchedDownload(int32_t kind, int32_t& slot) {
    const TLogonDownloadSettings& settings = FDownload.Settings();
    slot = 0;
    HandOnDownload(kind);
    TBatchProcessing* bp = G_BatchProcessing;
    TBatchProcessingItem* item = bp ? bp->ItemOfKind(kind) : nullptr;
    if (!item) return;
    // The kind the next batch asks for.
    int32_t next = kind;
    if (kind == ICDCTR_PERMISSIONGROUP) next = ICDCTR_PERMISSIONGROUPS;
    if (kind == ICDCTR_CONTACTNUMBERS && !settings.NumbersTogether) next = ICDCTR_CONTACTNUMBERSINT;
    switch (bp->EndOfBatch(*item, next, settings.RecordsPerRequest)) {
    case bsComplete:
        FDownload.KindCompleted(next);
        break;
    case bsNextBatch: {
        if (!LoggedIn()) break;
        const QString key = item->NextKey();
        const int32_t result =
            FDownload.Request("EVT_Process_ConfigurationEnd", slot, next, key, settings.RecordsPerRequest);
        item->ResetReceived();
        if (result != ICDRC_SUCCESS) {
            if (kind == ICDCTR_RESOURCEGROUP)
                Trace(kEndRoutine,
                      QStringLiteral("Failed to retrieve resource group details - request send failure!"));
            else
                FDownload.ShowKindMessage(kind);
        }
        break;
    }
    case bsStopped: // the guard has shown the kind's message
        break;
    }
}

void TConfigurationCollection::HandOnDownload(int32_t kind) {
    TBatchProcessing* bp = G_BatchProcessing;
    switch (kind) {
    case ICDCTR_HUNTDEVICE:
        if (bp) bp->HuntDevicesBatch()->IncOutstanding();
        HandOn(FPendingHuntDevices, retParkDevices);
        break;
    case ICDCTR_PRESENCESTATUS:
        HandOn(FPendingPresenceStatuses, retPresenceStatus);
        break;
    case ICDCTR_CONTACTSTATUS:
        HandOn(FPendingContactStatuses, retContactStatus);
        break;
    case ICDCTR_DIRECTORYREGION:
        HandOn(FPendingDirRegions, retDirRegionDetails);
        break;
    case ICDCTR_MESSAGEGROUPS:
        HandOn(FPendingMessageGroups, retPageMessageHdrDetails);
        HandOn(FPendingMessageGroupItems, retPageMessageItmDetails);
        break;
    case ICDCTR_SMSVENDORS:
        HandOn(FPendingSMSVendors, retSMSVendorDetails);
        break;
    case ICDCTR_SPEEDDIALS:
        HandOn(FPendingSpeedDials, retSpeedDials);
        break;
    case ICDCTR_NOTESKEYWORD:
        HandOn(FPendingNotesKeywords, retImportantNotes);
        break;
    case ICDCTR_FILTERITEM:
        if (bp) bp->FilterItemsBatch()->IncOutstanding();
        HandOn(FPendingFilterItems, retQFilterItemDetails);
        break;
    case ICDCTR_QUEUE:
        HandOn(FPendingQueueOverflows, retQOverflowDetails);
        HandOn(FPendingQueueDetails, retQueueDetails);
        HandOn(FPendingQueueSkills, retQueueSkills);
        break;
    case ICDCTR_EXTSOURCEDETAILS:
        HandOn(FPendingExtSources, retExtSourceDetails);
        break;
    case ICDCTR_EXTSOURCEMAPPING:
        HandOn(FPendingExtSourceMappings, retExtSourceMapping);
        break;
    case ICDCTR_CONTACTPROPERTY:
        if (bp) bp->ContactPropertiesBatch()->IncOutstanding();
        HandOn(FPendingContactProperties, retContactPropertyDetails);
        break;
    case ICDCTR_CONTACTITEM:
        HandOn(FPendingContactItems, retContactItemDetails);
        break;
    case ICDCTR_CONTACTDETAILS:
        HandOn(FPendingContactDetails, retContactDetails);
        break;
    case ICDCTR_CONTACTNUMBERS:
        HandOn(FPendingContactNumbers, retContactNumbers);
        break;
    case ICDCTR_CONTACTNUMBERSEXT:
        if (FPendingContactNumbers) G_ExtNumberTotal += int32_t(FPendingContactNumbers->Count());
        HandOn(FPendingContactNumbers, retContactNumbers);
        break;
    case ICDCTR_CONTACTINFO:
        HandOn(FPendingContactInfo, retContactInfo);
        break;
    case ICDCTR_DIRECTORYGROUP_DETAILS:
        HandOn(FPendingDirGroupDetails, retDirGroup);
        break;
    case ICDCTR_DIRECTORYGROUP_NUMBERS:
        if (FPendingDirGroupNumbers) G_DirGroupNumberTotal += int32_t(FPendingDirGroupNumbers->Count());
        HandOn(FPendingDirGroupNumbers, retDirGroupNo);
        break;
    case ICDCTR_DIRECTORYGROUP_ALLOCATIONS:
        if (bp && G_LocalEnvironment && G_LocalEnvironment->DownloadType() != cdtNative)
            bp->DirGroupAllocationsBatch()->IncOutstanding();
        HandOn(FPendingDirGroupAllocations, retDirGroupAlloc);
        break;
    case ICDCTR_RESOURCEGROUP:
        if (bp) bp->ResourceGroupsBatch()->IncOutstanding();
        HandOn(FPendingResourceGroups, retResourceGroupDetails);
        break;
    default: // agents and permission groups stay where they are
        break;
    }
}

bool TConfigurationCollection::HandOnRefresh(const QString& id) {
    TInvokeIDs& ids = *G_InvokeIDs;
    auto take = [&id](QStringList& list) { return list.removeOne(id); };
    if (take(ids.DirGroupNumbersRefreshes)) {
        HandOn(FPendingDirGroupNumbers, retDirGroupNo);
    } else if (take(ids.DirGroupDetailsRefreshes)) {
        HandOn(FPendingDirGroupDetails, retDirGroup);
    } else if (take(ids.DirGroupAllocationRefreshes)) {
        HandOn(FPendingDirGroupAllocations, retDirGroupAlloc);
    } else if (take(ids.UserPreferencesRefreshes)) {
        HandOn(FPendingPreferenceChanges, retUserPreferencesAmd);
    } else if (take(ids.ContactNumbersRefreshes)) {
        HandOn(FPendingContactNumbers, retContactNumbers);
    } else if (take(ids.ContactItemRefreshes)) {
        HandOn(FPendingContactItems, retContactItemDetails);
    } else if (take(ids.MessageGroupRefreshes)) {
        HandOn(FPendingMessageGroups, retPageMessageHdrDetails);
        HandOn(FPendingMessageGroupItems, retPageMessageItmDetails);
    } else if (take(ids.DirectoryRegionRefreshes)) {
        HandOn(FPendingDirRegions, retDirRegionDetails);
    } else if (take(ids.SMSVendorRefreshes)) {
        HandOn(FPendingSMSVendors, retSMSVendorDetails);
    } else if (take(ids.DefaultDetailsRefreshes)) {
        // applied as they came
    } else if (take(ids.QueueRefreshes)) {
        HandOn(FPendingQueueDetails, retQueueDetails);
        HandOn(FPendingQueueOverflows, retQOverflowDetails);
        HandOn(FPendingQueueSkills, retQueueSkills);
    } else if (take(ids.HuntDeviceRefreshes)) {
        HandOn(FPendingHuntDevices, retParkDevices);
    } else if (take(ids.ExtSourceRefreshes)) {
        HandOn(FPendingExtSources, retExtSourceDetails);
    } else if (take(ids.ExtSourceMappingRefreshes)) {
        HandOn(FPendingExtSourceMappings, retExtSourceMapping);
    } else if (take(ids.AgentRefreshes)) {
        // the operators list was updated in place
    } else if (take(ids.ContactStatusRefreshes)) {
        HandOn(FPendingContactStatuses, retContactStatus);
    } else if (take(ids.RRGDetailsRefreshes)) {
        HandOn(FPendingRRGDetails, retRRGDetails);
    } else if (take(ids.ResourceGroupRefreshes)) {
        HandOn(FPendingResourceGroups, retResourceGroupDetails);
    } else if (take(ids.ContactPropertyRefreshes)) {
        HandOn(FPendingContactProperties, retContactPropertyAmdDetails);
    } else {
        return false;
    }
    return true;
}

void TConfigurationCollection::RoleEnded() {
    if (FPendingRoles && !FPendingRoles->Items.empty()) {
        FHost->AssignRole(FPendingRoles->Items.front()->RoleDetails);
    }
    FPendingRoles.reset();
    // The default role follows from the preferences, so they go on whether or not a role was stored.
    FDownload.HandPreferencesOn();
}

void TConfigurationCollection::LoginEnded() {
    const int32_t devices = FHost->MACAddressCount();
    if (devices == 0) {
        Trace(kEndRoutine,
              QStringLiteral("Login failed - primary line not specified as the extension\",\"Show error"));
        GP_DisplayMsgBox(strEXTENSION_MUST_BE_PRIMARY_LINE + QStringLiteral("\r\n\r\n") +
                             strENTER_VALID_EXTENSION,
                         kOkButton, kPlainBox, QString());
        FHost->LoginDeviceFailed();
    } else {
        FHost->ShowMACAddressForm();
    }
}
