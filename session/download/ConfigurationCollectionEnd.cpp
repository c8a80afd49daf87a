// The configuration collection's end marker: the holder goes on to the runtime events thread, the next
// batch is asked for while batches come back full, or the logon download chain continues.

#include "session/download/ConfigurationCollection.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/MsgBoxKinds.h"
#include "core/ServiceRegistry.h"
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
#include "session/ui/MainWindowMessages.h"

#include <QDateTime>

namespace {

const QString kEndRoutine = QStringLiteral("EVT_Process_ConfigurationEnd");

// A batched download slot and the kind it asks for.
struct TBatchedSlot {
    // A pointer to member, so the table stays constant while the slot itself is read and cleared
    // in the live request table behind G_InvokeIDs.
    int32_t TInvokeIDs::*Slot;
    int32_t Kind;
};

// Searched from top to bottom, and the first slot that holds the marker's id wins. A kind listed
// here is closed by EndOfBatchedDownload, so it also needs a case in HandOnDownload, unless its
// records are stored straight away as those of agents and permission groups are. Without that case
// its holder would stay with the collection.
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

// Gives a holder to the runtime events thread as the data of one event. A kind whose holder was
// never prepared raises no event, while a prepared holder without records still raises one with a
// count of 0. Afterwards the member is null, so Keep drops further records of the kind until a new
// holder is made.
template <class T>
void TConfigurationCollection::HandOn(std::unique_ptr<THolderList<T>>& holder, TRuntimeEventType kind) {
    if (!holder) return;
    std::unique_ptr<TObject> data = std::move(holder);
    FDownload.AddOfflineEvent(std::move(data), kind, 0);
}

// ---- end marker ----

void TConfigurationCollection::ProcessConfigurationEnd(TICDAgent* agent) {
    GP_CatchLogContinue("EVT_Process_ConfigurationEnd", [&] {
        const int32_t id = agent->InvokeIdentifier();
        GP_SessionTrace(kEndRoutine, QStringLiteral("Invoke:%1").arg(id));
        if (FHost->ConfigEndEvent(id)) return;
        // A slot with no request open holds 0, so a marker with id 0 would match the first idle
        // slot of the table and end a download that is not running.
        if (id == 0) return;
        TInvokeIDs& ids = *G_InvokeIDs;

        for (const TBatchedSlot& s : kBatchedSlots) {
            if (id == ids.*s.Slot) {
                EndOfBatchedDownload(s.Kind, ids.*s.Slot);
                return;
            }
        }
        // Refreshes: taken off their list and handed on, no batch rule. Several may be outstanding at
        // once (one per changed record), each answered on its own.
        struct TRefreshSlot {
            QStringList TInvokeIDs::*Slot;
            int32_t Kind;
        };
        static const TRefreshSlot refreshSlots[] = {
            {&TInvokeIDs::FilterItemRefreshes, ICDCTR_FILTERITEM},
            {&TInvokeIDs::SpeedDialsRefreshes, ICDCTR_SPEEDDIALS},
            {&TInvokeIDs::NotesKeywordRefreshes, ICDCTR_NOTESKEYWORD},
            {&TInvokeIDs::ContactDetailsRefreshes, ICDCTR_CONTACTDETAILS},
        };
        const QString text = QString::number(id);
        for (const TRefreshSlot& s : refreshSlots) {
            // Looking up and taking off are one step: removeOne tells whether the id was there and
            // removes it, and a list that does not hold it is left as it was.
            if ((ids.*s.Slot).removeOne(text)) {
                // Filter items bypass HandOnDownload because its case for them also raises the
                // outstanding count of the download's batch item, which a refresh must leave
                // alone. The other three kinds have no such count there and can share it.
                if (s.Kind == ICDCTR_FILTERITEM)
                    HandOn(FPendingFilterItems, retQFilterItemDetails);
                else
                    HandOnDownload(s.Kind);
                return;
            }
        }
        if (id == ids.UserPreferencesDownload) {
            // Preferences come as one answer without a next batch, so the item is marked completed
            // here directly instead of through EndOfBatch, and before KindCompleted is told.
            ids.UserPreferencesDownload = 0;
            if (G_BatchProcessing) G_BatchProcessing->UserPreferencesBatch()->IncOutstanding();
            if (FPendingUserPreferences)
                FDownload.HandRequestedPreferencesOn(std::move(FPendingUserPreferences));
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
            // Environment properties go to the host record by record as they arrive, so no holder
            // waits here and closing the slot is all that is left to do.
            ids.UseDeviceProperty = 0;
        } else if (id == ids.BLFTypeProperty) {
            ids.BLFTypeProperty = 0;
        } else if (id == ids.CTIAuthenticationProperty) {
            ids.CTIAuthenticationProperty = 0;
            // The CTI server link waits for its account: it connects now, with the account when the
            // download delivered one.
            GP_Service<IFormsUI>().PostToMainWindow(TMainWindowMessage::ConnectCTIServer, 0, 0);
        } else if (id == ids.PresenceAuthenticationProperty) {
            ids.PresenceAuthenticationProperty = 0;
        } else if (id == ids.AdministratorMessageProperty) {
            ids.AdministratorMessageProperty = 0;
        } else if (id == ids.LoginAttemptsDownload) {
            ids.LoginAttemptsDownload = 0;
        } else if (id == ids.DefaultDetailsDownload) {
            ids.DefaultDetailsDownload = 0;
            // Record has already merged the details into FDefaultDetails, so there is no holder to
            // hand on, only the chain to continue.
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
            GP_SessionTrace(QStringLiteral("SSOHomeRealm"), QStringLiteral("data received"));
        } else if (id == ids.RoleDownload) {
            ids.RoleDownload = 0;
            RoleEnded();
        } else if (id == ids.Login) {
            ids.Login = 0;
            LoginEnded();
        } else {
            // The result is not needed: for an id that no list holds, HandOnRefresh has changed
            // nothing and the marker ends here.
            HandOnRefresh(QString::number(id));
        }
    });
}

// Closes one batch of a logon download: the slot is freed, the batch's records go on, and then the
// kind's batch item decides between reporting the kind complete, asking for the next batch or
// stopping. Without a batch item the records still go on, but neither a request nor a completion
// follows.
void TConfigurationCollection::EndOfBatchedDownload(int32_t kind, int32_t& slot) {
    const TLogonDownloadSettings& settings = FDownload.Settings();
    // Freed first, so the slot stays idle on the paths that send no new request, and a second
    // marker with the old id no longer matches it.
    slot = 0;
    HandOnDownload(kind);
    TBatchProcessing* bp = G_BatchProcessing;
    TBatchProcessingItem* item = bp ? bp->ItemOfKind(kind) : nullptr;
    if (!item) return;
    // The kind the next batch asks for.
    int32_t next = kind;
    // The kind that follows can differ from the one that has just ended: permission groups go on
    // as ICDCTR_PERMISSIONGROUPS, and contact numbers as ICDCTR_CONTACTNUMBERSINT when
    // NumbersTogether is off. Other kinds ask for themselves again. Completion is reported under
    // this kind too.
    if (kind == ICDCTR_PERMISSIONGROUP) next = ICDCTR_PERMISSIONGROUPS;
    if (kind == ICDCTR_CONTACTNUMBERS && !settings.NumbersTogether) next = ICDCTR_CONTACTNUMBERSINT;
    switch (bp->EndOfBatch(*item, next, settings.RecordsPerRequest)) {
    case bsComplete:
        FDownload.KindCompleted(next);
        break;
    case bsNextBatch: {
        // While the agent is not logged in no further batch is requested; the slot stays 0 and the
        // item's count is not reset.
        if (!LoggedIn()) break;
        const QString key = item->NextKey();
        const int32_t result =
            FDownload.Request("EVT_Process_ConfigurationEnd", slot, next, key, settings.RecordsPerRequest);
        item->ResetReceived();
        if (result != ICDRC_SUCCESS) {
            // A request that could not be sent is shown to the user under the kind the batch began
            // with; resource groups are the exception and are only traced.
            if (kind == ICDCTR_RESOURCEGROUP)
                GP_SessionTrace(
                    kEndRoutine,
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

// Posts the holders of one kind. The batched downloads and the refreshes of speed dials, note
// keywords and contact details both come through here, and HandOn passes over a holder that is not
// there.
void TConfigurationCollection::HandOnDownload(int32_t kind) {
    TBatchProcessing* bp = G_BatchProcessing;
    switch (kind) {
    case ICDCTR_HUNTDEVICE:
        // The count goes up before the holder leaves, because the runtime events thread can reach
        // the event at any moment afterwards and must not find its batch uncounted. The other
        // cases that call IncOutstanding keep the same order.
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
        // A queue download delivers three record types, each in its own holder and with its own
        // event; the one end marker sends them all.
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
        // Counted before the holder is moved away, since FPendingContactNumbers is null
        // afterwards. The total runs on from batch to batch: batches of 100, 100 and 40 add 240.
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

// Answers to refreshes that are not in ProcessConfigurationEnd's own table. The id is taken off
// the first list that holds it and the matching holders go on, with no batch count, next request
// or completion. False means no list held it and nothing changed.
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
    } else if (take(ids.ContactInfoRefreshes)) {
        HandOn(FPendingContactInfo, retContactInfo);
    } else if (take(ids.RRGDetailsRefreshes)) {
        HandOn(FPendingRRGDetails, retRRGDetails);
    } else if (take(ids.ResourceGroupRefreshes)) {
        HandOn(FPendingResourceGroups, retResourceGroupDetails);
    } else if (take(ids.ContactPropertyRefreshes)) {
        // Unlike the download's retContactPropertyDetails, a refresh uses an event kind of its
        // own, so the receiver can tell a changed property from a downloaded one.
        HandOn(FPendingContactProperties, retContactPropertyAmdDetails);
    } else {
        return false;
    }
    return true;
}

// RoleRecord keeps at most one role, so the front item is the whole result. With no holder, or
// with one left empty because no role was accepted, the host is not asked to assign a role.
void TConfigurationCollection::RoleEnded() {
    if (FPendingRoles && !FPendingRoles->Items.empty()) {
        FHost->AssignRole(FPendingRoles->Items.front()->RoleDetails);
    }
    FPendingRoles.reset();
    // The default role follows from the preferences, so they go on whether or not a role was stored.
    FDownload.HandPreferencesOn();
}

// The MAC address records were given to the host as they arrived, so its count is looked at only
// now, at the end marker. A count of 0 ends the login with the extension message; any other count,
// one included, brings up the address form.
void TConfigurationCollection::LoginEnded() {
    const int32_t devices = FHost->MACAddressCount();
    if (devices == 0) {
        GP_SessionTrace({kEndRoutine,
                         QStringLiteral("Login failed - primary line not specified as the extension"),
                         QStringLiteral("Show error")});
        GP_DisplayMsgBox(strEXTENSION_MUST_BE_PRIMARY_LINE + QStringLiteral("\r\n\r\n") +
                             strENTER_VALID_EXTENSION,
                         mboOK, mbkPlain, QString());
        FHost->LoginDeviceFailed();
    } else {
        FHost->ShowMACAddressForm();
    }
}
