#pragma once
// The presence side of the directory database's contacts: the own presence status of a database contact,
// which finds the contact of its alternate number in the database and reads its contact's row again
// when a status record first arrives, and the answer to whether an extension's lamp must be subscribed
// again (registered by the console beside the contacts' presence factory).

#include "directory/DBPresence.h"
#include "presence/PresenceStatus.h"

class TDBQelContactStatus final : public TKeldryPresenceStatus {
public:
    using TKeldryPresenceStatus::TKeldryPresenceStatus;

    // Nothing while the database object does not exist; otherwise the alternate's contact is the one the
    // database lists with the number as its extension, and no row is shown while the database is not
    // connected.
    void AssignAlternate(const QString& number) override;
    // A record is taken only while the database object exists, and the first record of a status that had
    // none reads the contact's row again first. Losing the record needs no database.
    void SetPresenceStatus(TQelPresenceStatus* definition) override;

protected:
    bool FindAlternateContact(const QString& number, IPresenceContact*& target) override;
};

class TDBContactLamps final : public IDBContactLamps {
public:
    bool NeedsResubscription(const TCustomBLFResource* resource) override;
};
