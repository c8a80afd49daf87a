#pragma once
// The CT server's record change events (agent event 26): a record the console keeps was added, amended
// or deleted on the server. An addition or amendment asks the server for that one record again, filing
// the request's invoke id where the record collection looks for it, so that the answer goes through the
// download's own handlers; a deletion takes the object out of its list at once. Changes of another
// server's records are ignored. Main thread.
//
// While the download's processing applies a holder, a change waits until it is done: it is never applied
// under a handler walking the same lists, and never dropped.

#include <QString>

#include <cstdint>

class IStaticBLFDeviceList;
class TDirectoryGroupAlloc;
class TDownloadProcessing;
class TICDAgent;

// One change as the agent reported it.
struct TRecordChange {
    int32_t EventType = 0; // the kind of record (ICDCTE_)
    int32_t DataState = 0; // ICDDS_ADD, ICDDS_AMEND or ICDDS_DELETE
    QString UniqueRef;     // the changed record's key
    QString SecondaryRef;  // its owner or type, by kind
    QString TernaryRef;    // the contact of a contact's number, item, notes or status
    QString ServerPKID;    // the server it belongs to; empty when not given

    static TRecordChange FromAgent(const TICDAgent& agent);
};

class TRecordChangeEvents {
public:
    explicit TRecordChangeEvents(TDownloadProcessing& processing) : FProcessing(processing) {}

    // The agent's current event; connectedServerPKID is the server in use (empty before there is one).
    void ProcessEvent(TICDAgent& agent, const QString& connectedServerPKID);
    // One change, applied now or once no holder is being applied; re-requests go through the agent.
    void Apply(TICDAgent* agent, const TRecordChange& change, const QString& connectedServerPKID);

private:
    void ApplyNow(TICDAgent* agent, const TRecordChange& change);
    void DeleteRecord(const TRecordChange& change);
    void DeleteContact(const QString& contactRef);
    void DeleteContactInfo(const QString& infoRef, const QString& contactRef);
    void DeleteDirectDBContactNumber(const QString& numberRef, const QString& contactRef);
    void DeleteDirGroupAlloc(const QString& allocationRef);
    void DeleteDirGroupDetails(TICDAgent* agent, const QString& groupRef, int32_t state);
    // Without full community access the operator's community item of the deleted group is deleted on
    // the server too.
    void DeleteCommunityItem(TICDAgent* agent, const QString& groupRef);
    // Out of the operator's and all allocations and the call filters, and off its group.
    void DetachAllocation(TDirectoryGroupAlloc* alloc);
    // Frees the group at that index of the group list, with its numbers.
    void RemoveGroup(int index);
    void UpdateDirectDBDirGroupNumber(const TRecordChange& change);
    // The directory frame that the operator's own edit concerns searches again.
    void DirectDBRefreshDirectory(const QString& groupRef, int32_t state);
    void DeletePermissionGroup(const QString& groupRef);
    void DeleteHuntDevice(const TRecordChange& change);
    void DeleteParkDevice(const QString& uniqueRef, IStaticBLFDeviceList* blfList);

    TDownloadProcessing& FProcessing;
};
