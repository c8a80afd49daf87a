#pragma once
// The window's side of sharing personal directory groups: the operators and groups the settings dialog's
// page lists, and the requests that share a group with an operator (his allocation of the group, then the
// record in his name that puts it on his screen) or unshare it (the allocation, then that record).
//
// Main thread.

#include "dialogs/PDGSharingSource.h"

#include <functional>

class TConsoleCore;
class TConsoleWindow;

// The operators of the configuration download but the one logged in, by reference and login name.
std::vector<TPDGSharingUser> GP_PersonalGroupSharingUsers();
// Whether the session's core is connected to the publisher, which holds the groups; false while no core
// or no server connection is made (at start and on the way out).
bool GP_PersonalGroupsConnectedToPublisher();

class TPersonalGroupSharing final : public IPDGSharingSource, public IPDGSharingServer {
public:
    // core: the session's core while one runs (nullptr otherwise).
    TPersonalGroupSharing(TConsoleWindow& window, std::function<TConsoleCore*()> core);
    ~TPersonalGroupSharing() override;

    // IPDGSharingSource
    bool Offered() override;
    std::vector<TPDGSharingUser> Users() override;
    std::vector<TPDGSharingGroup> OwnGroups() override;
    QString CurrentGroup() override;
    bool SharedWith(const QString& userRef, const QString& groupRef) override;
    IPDGSharingServer& Server() override { return *this; }

    // IPDGSharingServer
    bool MayShare() const override;
    QString AllocationOf(const QString& userRef, const QString& groupRef) const override;
    int32_t AmendAllocation(int32_t& invokeId, const QString& groupRef, const QString& userRef) override;
    int32_t DeleteAllocation(int32_t& invokeId, const QString& allocationRef) override;
    bool Confirmed(int32_t invokeId) override;
    bool CreateSharedPrefs(const QString& groupRef, const QString& userRef) override;
    void DeleteSharedPrefs(const QString& groupRef, const QString& userRef) override;
    void Inform(const QString& text) override;

private:
    TConsoleWindow& FWindow;
    // The pending-request slot of the last request sent, which the server's answer clears.
    int32_t* FSlot = nullptr;
};
