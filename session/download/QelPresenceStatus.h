#pragma once
// A presence status defined on the CT server, with the contact statuses that currently show it. Freeing
// it sets each of them to no presence status, so none keeps pointing at it.

#include "core/CustomSearchList.h"
#include "ct_client/DirectoryRecords.h"

#include <functional>
#include <memory>

class TQelPresenceStatus : public TPresenceStatus {
public:
    TQelPresenceStatus() = default;
    ~TQelPresenceStatus() override;
    TQelPresenceStatus(const TQelPresenceStatus&) = delete;
    TQelPresenceStatus& operator=(const TQelPresenceStatus&) = delete;

    // The contact statuses showing this status; the list is owned, its entries are not.
    const std::unique_ptr<TCustomSearchList> StatusUsers = std::make_unique<TCustomSearchList>();

    // Sets a contact status to no presence status (the directory's contact status class fills it).
    static std::function<void(TObject* contactStatus)>& ClearUserStatus();
};
