/*
 * Adds database checks and reads to the own presence status, whose base class keeps the index and
 * the alternate display and calls back FindAlternateContact, and decides when a lamp is subscribed
 * again.
 */
#include "presence/DBContactStatus.h"

#include "presence/BLFResource.h"
#include "session/contacts/ContactRows.h"

void TDBQelContactStatus::AssignAlternate(const QString& number) {
    if (!GP_FindService<IDBOwnStatusReads>()) return;
    TKeldryPresenceStatus::AssignAlternate(number);
}

bool TDBQelContactStatus::FindAlternateContact(const QString& number, IPresenceContact*& target) {
    target = nullptr;
    TCustomContactRepository* found = nullptr;
    if (!GP_Service<IDBOwnStatusReads>().FindContactByExtension(number, found)) return false;
    target = found;
    return true;
}

void TDBQelContactStatus::SetPresenceStatus(TQelPresenceStatus* definition) {
    // Losing the record needs no database, and the contact must leave the status-number index.
    if (!definition) {
        TKeldryPresenceStatus::SetPresenceStatus(nullptr);
        return;
    }
    IDBOwnStatusReads* reads = GP_FindService<IDBOwnStatusReads>();
    // The base class's own refusals are repeated here, so that no contact row is read for a record
    // it would not take.
    if (!OwnSourceAllowed() || !reads || !Contact() || definition == PresenceStatus()) return;
    if (!PresenceStatus())
        if (auto* contact = dynamic_cast<TCustomContactRepository*>(Contact()))
            reads->RefreshContactRow(*contact);
    TKeldryPresenceStatus::SetPresenceStatus(definition);
}

bool TDBContactLamps::NeedsResubscription(const TCustomBLFResource* resource) {
    // A device the link subscribed on demand is not a resource of its own.
    if (!resource || !resource->IsOnDemand() || dynamic_cast<const TCustomBLFDevice*>(resource)) return false;
    // An unknown resource is asked for again whatever its subscription state; a known one only
    // once that state is inactive.
    return resource->IsUnknownOnDemand() || resource->GetSubscriptionState() == gsInactive;
}
