/*
 * Sorts the agent's configuration events into start markers, end markers and records, and on a
 * start marker prepares the holder for the records that follow. The request is recognised by its
 * invoke id, compared with the ids in G_InvokeIDs: usually one for the full download of a kind and
 * a list for its refreshes. Holders are made only where none exists, so a start marker never
 * discards what was already gathered. Where a kind has a batch, its received state is reset too,
 * for some kinds only on the full download.
 */
#include "session/download/ConfigurationCollection.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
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

#include <QDateTime>

namespace {

// An existing holder is kept with its contents, so a second start marker for the same kind, such
// as a refresh that overlaps a download, adds to the same list.
template <class T> void Create(std::unique_ptr<THolderList<T>>& holder) {
    if (!holder) holder = std::make_unique<THolderList<T>>();
}

// Accepts null, which is what the lookup gives when there is no batch processing, so the branches
// below need no check.
void ResetReceived(TBatchProcessingItem* item) {
    if (item) item->ResetReceived();
}

} // namespace

bool TConfigurationCollection::LoggedIn() const {
    return FAgent && FAgent->LoggedIn();
}

// Drops the three results that live beyond a single download. The next start marker for each kind
// makes an empty one again, so pointers into them must not be kept across this call.
void TConfigurationCollection::ClearDown() {
    FOperators.reset();
    FPermissionGroups.reset();
    FDefaultDetails.reset();
}

// An event without an agent is ignored, since the type and the invoke id are both read from the
// agent.
void TConfigurationCollection::ProcessEvent(TICDAgent* agent) {
    if (!agent) return;
    switch (agent->EventType()) {
    case ICDCTE_CONFIGURATION_START:
        ProcessConfigurationStart(agent);
        break;
    case ICDCTE_CONFIGURATION_END:
        ProcessConfigurationEnd(agent);
        break;
    // Everything that is neither marker is taken as a record, so the caller must pass
    // configuration events only; another type would be processed as data.
    default:
        ProcessConfiguration(agent);
        break;
    }
}

// ---- start marker ----

void TConfigurationCollection::ProcessConfigurationStart(TICDAgent* agent) {
    // The early returns below leave only this function object, but as nothing follows it they end
    // the whole method.
    GP_CatchLogContinue("EVT_Process_ConfigurationStart", [&] {
        const int32_t id = agent->InvokeIdentifier();
        GP_SessionTrace(QStringLiteral("EVT_Process_ConfigurationStart"),
                        QStringLiteral("Invoke:%1").arg(id));
        // The host is asked first and a true answer ends the handling, so an id it claims never
        // reaches the comparisons below. The trace stands before this, so such ids are logged as
        // well.
        if (FHost->ConfigStartEvent(id)) return;
        // Free slots hold 0: an invoke id of 0 belongs to no request.
        if (id == 0) return;
        // The invoke ids must exist by now, as they are used without a check, while the batch
        // processing may be null. The refresh lists hold ids as text: id 42 is compared as a
        // number with the download slots and as "42" with the lists.
        TInvokeIDs& ids = *G_InvokeIDs;
        TBatchProcessing* bp = G_BatchProcessing;
        const QString text = QString::number(id);
        // Takes a pointer to one of the batch getters and calls it only if batch processing
        // exists; otherwise it yields null, which ResetReceived ignores.
        auto batchOf = [bp](auto getter) -> TBatchProcessingItem* { return bp ? (bp->*getter)() : nullptr; };

        // The first match wins, so an id should stand in one slot or list only. A refresh shares
        // the holder with the full download here but leaves the batch alone, because the batch
        // follows the full download.
        if (id == ids.ContactDetailsDownload || ids.ContactDetailsRefreshes.contains(text)) {
            Create(FPendingContactDetails);
            if (id == ids.ContactDetailsDownload)
                ResetReceived(batchOf(&TBatchProcessing::ContactDetailsBatch));
        } else if (id == ids.Login) {
            // The login reply brings no list, so nothing is created; the start marker only clears
            // the form for the MAC address.
            FHost->ClearMACAddressForm();
        } else if (id == ids.SpeedDialsDownload || ids.SpeedDialsRefreshes.contains(text)) {
            // For this kind the batch is reset on a refresh as well as on the full download,
            // unlike the contact details above. The difference recurs below, so check each branch
            // before merging them.
            Create(FPendingSpeedDials);
            ResetReceived(batchOf(&TBatchProcessing::SpeedDialsBatch));
        } else if (id == ids.NotesKeywordDownload || ids.NotesKeywordRefreshes.contains(text)) {
            Create(FPendingNotesKeywords);
            ResetReceived(batchOf(&TBatchProcessing::NotesKeywordsBatch));
        } else if (id == ids.FilterItemDownload || ids.FilterItemRefreshes.contains(text)) {
            Create(FPendingFilterItems);
            ResetReceived(batchOf(&TBatchProcessing::FilterItemsBatch));
        } else if (id == ids.DirectoryRegionDownload || ids.DirectoryRegionRefreshes.contains(text)) {
            Create(FPendingDirRegions);
            ResetReceived(batchOf(&TBatchProcessing::DirRegionsBatch));
        } else if (id == ids.QueueDownload || ids.QueueRefreshes.contains(text)) {
            // One queue request delivers three kinds of record, so all three holders must be ready
            // before the first record arrives.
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
            // A single record rather than a list. The default resource group is set only when the
            // record is made, so a refresh keeps the values already received instead of falling
            // back to RES000000.
            if (!FDefaultDetails) {
                FDefaultDetails = std::make_unique<TICDDefaultDetails>();
                FDefaultDetails->DefaultResourceGroupRef = QStringLiteral("RES000000");
            }
        } else if (id == ids.ContactPropertyDownload || ids.ContactPropertyRefreshes.contains(text)) {
            Create(FPendingContactProperties);
            if (id == ids.ContactPropertyDownload)
                ResetReceived(batchOf(&TBatchProcessing::ContactPropertiesBatch));
        } else if (id == ids.ContactInfoDownload || ids.ContactInfoRefreshes.contains(text)) {
            Create(FPendingContactInfo);
            if (id == ids.ContactInfoDownload) ResetReceived(batchOf(&TBatchProcessing::ContactInfoBatch));
        } else if (id == ids.DirGroupDetailsDownload) {
            Create(FPendingDirGroupDetails);
            ResetReceived(batchOf(&TBatchProcessing::DirGroupDetailsBatch));
        } else if (id == ids.HuntDevicesDownload || ids.HuntDeviceRefreshes.contains(text)) {
            Create(FPendingHuntDevices);
            if (id == ids.HuntDevicesDownload) ResetReceived(batchOf(&TBatchProcessing::HuntDevicesBatch));
        } else if (id == ids.AgentDownload || ids.AgentRefreshes.contains(text)) {
            // Not a pending list but the lasting map, keyed by text. A refresh finds the existing
            // map and works on it, and only ClearDown empties it; the permission groups follow the
            // same pattern.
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
            // Shares its holder and batch with ContactNumbersDownload further down. If both
            // requests are under way, their records gather in one list, and the later start marker
            // resets the batch for both.
            Create(FPendingContactNumbers);
            ResetReceived(batchOf(&TBatchProcessing::ContactNumbersBatch));
        } else if (id == ids.ContactItemDownload || ids.ContactItemRefreshes.contains(text)) {
            Create(FPendingContactItems);
            if (id == ids.ContactItemDownload) ResetReceived(batchOf(&TBatchProcessing::ContactItemsBatch));
        } else if (id == ids.ContactNumbersDownload || ids.ContactNumbersRefreshes.contains(text)) {
            Create(FPendingContactNumbers);
            ResetReceived(batchOf(&TBatchProcessing::ContactNumbersBatch));
        } else if (id == ids.UserPreferencesDownload) {
            // Preferences and roles have no batch to reset here, so only the holder is prepared.
            Create(FPendingUserPreferences);
        } else if (id == ids.RoleDownload) {
            Create(FPendingRoles);
        } else if (ids.UserPreferencesRefreshes.contains(text)) {
            // Refreshed preferences go to a holder of their own, apart from the full set, so
            // changes can be told from a complete download.
            Create(FPendingPreferenceChanges);
        } else if (id == ids.RRGDetailsDownload || ids.RRGDetailsRefreshes.contains(text)) {
            Create(FPendingRRGDetails);
        } else if (id == ids.ResourceGroupDownload || ids.ResourceGroupRefreshes.contains(text)) {
            Create(FPendingResourceGroups);
            if (id == ids.ResourceGroupDownload)
                ResetReceived(batchOf(&TBatchProcessing::ResourceGroupsBatch));
        } else if (ids.DirGroupNumbersRefreshes.contains(text)) {
            // The directory group refreshes stand apart from their downloads above: they use the
            // same holders but leave the batches as they are. An id that matches no branch creates
            // nothing.
            Create(FPendingDirGroupNumbers);
        } else if (ids.DirGroupDetailsRefreshes.contains(text)) {
            Create(FPendingDirGroupDetails);
        } else if (ids.DirGroupAllocationRefreshes.contains(text)) {
            Create(FPendingDirGroupAllocations);
        }
    });
}
