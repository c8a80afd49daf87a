#pragma once
// Sharing a personal directory group with other operators: for each operator the group is shared with,
// the CT server holds an allocation of the group to that operator and, in the operator's name, a
// preference record that puts the group on the operator's screen. A group's sharing setting keeps, per
// operator of the users list, whether the server holds the sharing (the server state) and whether the
// operator wants it (wanted); applying it shares or unshares each operator where the two differ, in user
// order, and stops at the first failure so that the rest stay pending for the next apply.
//
// A share or unshare counts as done only when the server confirms its request: a refused or unanswered
// allocation creates no preference record, and a refused or unanswered deallocation keeps the record and
// the operator is told.

#include <QString>

#include <cstdint>
#include <vector>

// The CT server as the sharing sees it.
class IPDGSharingServer {
public:
    virtual ~IPDGSharingServer() = default;
    // The operator may share groups (full community access or the session's personal-group rights).
    virtual bool MayShare() const = 0;
    // The allocation of the group to the user; empty when there is none.
    virtual QString AllocationOf(const QString& userRef, const QString& groupRef) const = 0;
    // Sends the allocation of the group to the user ("TRENV"); 0 when sent, with its invoke id.
    virtual int32_t AmendAllocation(int32_t& invokeId, const QString& groupRef, const QString& userRef) = 0;
    // Sends the deletion of the allocation; 0 when sent.
    virtual int32_t DeleteAllocation(int32_t& invokeId, const QString& allocationRef) = 0;
    // Waits for the server's answer to the request: true only when it confirmed it.
    virtual bool Confirmed(int32_t invokeId) = 0;
    // Saves the group's preference record in the user's name and waits for it; true when the server
    // stored it and named the new record.
    virtual bool CreateSharedPrefs(const QString& groupRef, const QString& userRef) = 0;
    // Deletes the user's preference record of the group.
    virtual void DeleteSharedPrefs(const QString& groupRef, const QString& userRef) = 0;
    // Tells the operator.
    virtual void Inform(const QString& text) = 0;
};

class TPDGSharingSetting {
public:
    // users: the users list's references, in its order; shared: which of them the server shares the group
    // with now.
    TPDGSharingSetting(QString groupRef, std::vector<QString> users, std::vector<bool> shared);

    const QString& GroupRef() const { return FGroupRef; }
    const std::vector<bool>& ServerState() const { return FServerState; }
    const std::vector<bool>& Wanted() const { return FWanted; }
    bool Modified() const { return FModified; }
    // The operator's choice for the users, in the users list's order.
    void SetWanted(const std::vector<bool>& wanted);
    // Writes the differences to the server, first user first; a failure stops there and keeps the
    // setting modified, so that the next apply goes on from it.
    void ApplyChanges(IPDGSharingServer& server);

private:
    bool UpdateSharedPDG(IPDGSharingServer& server, const QString& userRef, bool share);

    QString FGroupRef;
    std::vector<QString> FUsers;
    std::vector<bool> FServerState;
    std::vector<bool> FWanted;
    bool FModified = false;
};
