/*
 * Copies a lamp resource's state into a plain record to update a phone row's resource id, and
 * finds rows by number.
 */
#include "presence/ContactNumberDetails.h"

#include "call_handling/ResourceIDUpdate.h"
#include "presence/BLFResource.h"
#include "session/contacts/ContactList.h"
#include "session/contacts/ContactRows.h"

void TContactNumberDetails::UpdateResourceID(IPhoneRow* row, TCustomBLFResource* resource) {
    auto* phone = dynamic_cast<TPhoneDisplayObject*>(row);
    if (!phone || !resource) return;
    TLampResourceState state;
    state.OnDemand = resource->IsOnDemand();
    state.OnDemandDevice = state.OnDemand && dynamic_cast<const TCustomBLFDevice*>(resource) != nullptr;
    // Suspended counts as not subscribed, just like inactive and unknown.
    state.Subscribed = resource->GetSubscriptionState() == gsActive;
    state.InvalidRID = resource->ClearRID();
    state.ResourceRID = resource->RID;
    GP_AutoUpdateResourceID(*phone, state);
}

IPhoneRow* TContactNumberIndex::FindPhoneByNumber(const QString& number) {
    // The list may not exist yet or any more; callers then get nullptr.
    return G_ContactNoSearchList ? G_ContactNoSearchList->FindPhoneByNumber(number) : nullptr;
}
