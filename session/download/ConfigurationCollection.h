#pragma once
// Collection of the configuration records the CT server answers a configuration request with: the start
// marker prepares the holder of the request's kind, each record is copied out of the agent's reused record
// object into it and counted in the kind's batch item, and the end marker hands the holder to the runtime
// events thread, asks for the next batch while batches come back full, or lets the logon download chain
// continue. A request is known by its invoke id in the console's request table.
//
// Runs on the main thread. Once handed on, a holder belongs to the runtime events thread. What the
// collection hands to the rest of the console besides its holders goes to its IConfigurationHost
// (DownloadServices.h).

#include "core/BlockPool.h"
#include "ct_client/AgentQueueRecords.h"
#include "ct_client/CallHandlingRecords.h"
#include "ct_client/CommunityRecords.h"
#include "ct_client/DirectoryRecords.h"
#include "ct_client/ServerRecords.h"
#include "session/download/DownloadServices.h"
#include "session/model/ICDUserPreferencesDetails.h"
#include "session/threads/RuntimeEventList.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

class TICDAgent;
class TLogonDownload;

// A list of copied records handed to a runtime event as its data.
class THolder : public TObject {
public:
    virtual size_t Count() const = 0;
};

template <class T> class THolderList final : public THolder {
public:
    // Records from a pool of blocks go back to it a run at a time: the runtime events thread frees a
    // holder while the main thread makes the next batch's records from the same pool.
    ~THolderList() override {
        if constexpr (std::is_base_of_v<TBlockPooled<T>, T>) T::DeleteAll(Items);
    }
    size_t Count() const override { return Items.size(); }
    std::vector<std::unique_ptr<T>> Items;
};

class TConfigurationCollection {
public:
    // host stays the caller's and must outlive the collection; null: the absent form.
    TConfigurationCollection(TICDAgent* agent, TLogonDownload& download, IConfigurationHost* host = nullptr);
    ~TConfigurationCollection();
    TConfigurationCollection(const TConfigurationCollection&) = delete;
    TConfigurationCollection& operator=(const TConfigurationCollection&) = delete;

    // Agent event 17: the start marker (100), the end marker (101) or a record.
    void ProcessEvent(TICDAgent* agent);
    void ProcessConfigurationStart(TICDAgent* agent);
    void ProcessConfiguration(TICDAgent* agent);
    void ProcessConfigurationEnd(TICDAgent* agent);

    // Kept across downloads until the lists are cleared down.
    std::map<QString, std::unique_ptr<TICDAgentDetails>>* Operators() const { return FOperators.get(); }
    std::map<QString, std::unique_ptr<TPermissionGroup>>* PermissionGroups() const {
        return FPermissionGroups.get();
    }
    TICDDefaultDetails* DefaultDetails() const { return FDefaultDetails.get(); }
    void ClearDown();
    // An operator that left the community or was deleted on the server: out of the operators' list, and
    // the directory drops its details. A reference the list does not hold is only traced.
    void DeleteAgentDetails(const QString& agentRef);

    // The holders, for tests and the demonstration run: null when none is being collected.
    THolderList<TICDContactDetails>* PendingContactDetails() const { return FPendingContactDetails.get(); }
    THolderList<TICDRole>* PendingRoles() const { return FPendingRoles.get(); }

private:
    bool LoggedIn() const;
    void Record(TICDAgent* agent);
    void EndOfBatchedDownload(int32_t kind, int32_t& slot);
    void HandOnDownload(int32_t kind);
    bool HandOnRefresh(const QString& id);
    void RoleRecord(const TICDRole& role);
    void RoleEnded();
    void LoginEnded();
    template <class T> void HandOn(std::unique_ptr<THolderList<T>>& holder, TRuntimeEventType kind);

    TICDAgent* FAgent;
    TLogonDownload& FDownload;
    IConfigurationHost* FHost;

    std::unique_ptr<THolderList<TICDContactDetails>> FPendingContactDetails;
    std::unique_ptr<THolderList<TICDContactNumber>> FPendingContactNumbers;
    std::unique_ptr<THolderList<TICDContactInformation>> FPendingContactInfo;
    std::unique_ptr<THolderList<TICDDirectoryGroupDetails>> FPendingDirGroupDetails;
    std::unique_ptr<THolderList<TICDDirectoryGroupNumber>> FPendingDirGroupNumbers;
    std::unique_ptr<THolderList<TICDDirectoryGroupAllocation>> FPendingDirGroupAllocations;
    std::unique_ptr<THolderList<TICDHuntDeviceDetails>> FPendingHuntDevices;
    std::unique_ptr<THolderList<TContactProperty>> FPendingContactProperties;
    std::unique_ptr<THolderList<TContactItem>> FPendingContactItems;
    std::unique_ptr<THolderList<TICDFilterItemDetails>> FPendingFilterItems;
    std::unique_ptr<THolderList<TICDQueueDetails>> FPendingQueueDetails;
    std::unique_ptr<THolderList<TICDQueueSkillDetails>> FPendingQueueSkills;
    std::unique_ptr<THolderList<TICDQueueOverflowDetails>> FPendingQueueOverflows;
    std::unique_ptr<THolderList<TMessageGroup>> FPendingMessageGroups;
    std::unique_ptr<THolderList<TMessageGroupItem>> FPendingMessageGroupItems;
    std::unique_ptr<THolderList<TDirectoryRegion>> FPendingDirRegions;
    std::unique_ptr<THolderList<TICDSpeedDials>> FPendingSpeedDials;
    std::unique_ptr<THolderList<TICDNotesKeyword>> FPendingNotesKeywords;
    std::unique_ptr<THolderList<TExtSourceDetails>> FPendingExtSources;
    std::unique_ptr<THolderList<TExtSourceMapping>> FPendingExtSourceMappings;
    std::unique_ptr<THolderList<TSMSVendor>> FPendingSMSVendors;
    std::unique_ptr<THolderList<TPresenceStatus>> FPendingPresenceStatuses;
    std::unique_ptr<THolderList<TContactStatus>> FPendingContactStatuses;
    std::unique_ptr<THolderList<TICDUserPreferencesDetails>> FPendingUserPreferences;
    std::unique_ptr<THolderList<TICDUserPreferencesDetails>> FPendingPreferenceChanges;
    std::unique_ptr<THolderList<TICDRRGDetails>> FPendingRRGDetails;
    std::unique_ptr<THolderList<TResourceGroup>> FPendingResourceGroups;
    std::unique_ptr<THolderList<TICDRole>> FPendingRoles;

    std::unique_ptr<std::map<QString, std::unique_ptr<TICDAgentDetails>>> FOperators;
    std::unique_ptr<std::map<QString, std::unique_ptr<TPermissionGroup>>> FPermissionGroups;
    std::unique_ptr<TICDDefaultDetails> FDefaultDetails;
};
