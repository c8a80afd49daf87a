/*
 * Maps the server's status codes to lamp pictures and texts, and keeps the subscriptions of one
 * driver. TSubscriptionsList holds its objects in an owning vector, with two indexes of plain
 * pointers beside it, one by tag and one by RID. An object must leave both indexes before it is
 * destroyed, because destruction can trigger repaints that search the list again. Status changes
 * go through SetStatusCode, whose repaint then reads the new code back through the getters.
 */
#include "cti/OnDemandBLF.h"

#include "core/StringConstants.h"

#include <algorithm>

// ---------------------------------------------------------------------------------- TOnDemandBLFResource

void TOnDemandBLFResource::SetStatusCode(int32_t code) {
    // exchange stores the new code and returns the old in one step, so a repeated report causes no
    // repaint. The code starts at 0, so a first report of 1 does repaint.
    if (FStatusCode.exchange(code) != code) ResourceChanged();
}

int32_t TOnDemandBLFResource::GetStateImageIndex(bool) const {
    switch (StatusCode()) {
    case 2:
        return biResourceInCall;
    case 3:
        return biResourceRinging;
    case 4:
        return biResourceHeld;
    case 5:
        return biWhisperPagePending;
    default:
        // Covers idle (1) and also 0, the value before the first report. The picture is then
        // on-hook while GetStateText says unknown.
        return biOnHook;
    }
}

QString TOnDemandBLFResource::GetStateText(bool) const {
    switch (StatusCode()) {
    case 1:
        return strIDLE_TEXT;
    case 2:
        return strCONNECTED_TEXT;
    case 3:
        return strRINGING_TEXT;
    case 4:
        return strHELD_TEXT;
    case 5:
        return strPAGING_TEXT;
    default:
        return strUNKNOWN_TEXT;
    }
}

bool TOnDemandBLFResource::HasCalls() const {
    // Any code but 1 counts, so a resource also has calls while paging (5) and before its first
    // report (0).
    return StatusCode() != 1;
}

QString TOnDemandBLFResource::GetMessageText() const {
    return StatusCode() == 5 ? strGRAPHIC_DESC_PAGE_PENDING : QString();
}

int32_t TOnDemandUnknownBLFResource::GetImageIndex(bool) const {
    return biOutOfService;
}

QString TOnDemandUnknownBLFResource::GetStatusText(bool) const {
    return strUNKNOWN_TEXT;
}

QString TOnDemandUnavailableRRGResource::GetStatusText(bool) const {
    return strRRG_UNAVAILABLE_TEXT;
}

// ------------------------------------------------------------------------------------ TOnDemandBLFDevice

int32_t TOnDemandBLFDevice::GetStateImageIndex(bool flag) const {
    // The base class's picture is used only while the subscription is active; in any other state
    // the lamp shows out of service, whatever the device last reported.
    return GetSubscriptionState() == gsActive ? TCustomBLFDevice::GetStateImageIndex(flag) : biOutOfService;
}

QString TOnDemandBLFDevice::GetStateText(bool flag) const {
    switch (GetSubscriptionState()) {
    case gsInactive:
        return strINACTIVE_SUBSCRIPTION;
    case gsSuspended:
        return strSUSPENDED_SUBSCRIPTION;
    default:
        return TCustomBLFDevice::GetStateText(flag);
    }
}

// ------------------------------------------------------------------------------------ TSubscriptionsList

TOnDemandBLFResource* TSubscriptionsList::FindByRID(const QString& rid) const {
    if (rid.isEmpty()) return nullptr;
    // RIDs are matched with their exact case, unlike tags, which compare without regard to case.
    return FByRID.value(rid, nullptr);
}

TOnDemandBLFResource* TSubscriptionsList::FindByTag(const QString& tag) const {
    const auto at = FByTag.find(tag);
    return at == FByTag.end() ? nullptr : at->second;
}

void TSubscriptionsList::AddSubscription(const QString& tag, std::unique_ptr<TOnDemandBLFResource> object) {
    if (!object) return;
    TOnDemandBLFResource* filed = object.get();
    // Ownership is taken before the indexes are filled, so they never name an object the list does
    // not hold.
    FObjects.push_back(std::move(object));
    AddSubscription(tag, filed);
}

// Takes no ownership: the object should already be in the list, as when it gets a second tag. A
// tag in use is redirected to the new object, and the old one stays owned. For a shared RID the
// first object filed wins. The RID has to be set beforehand, as the index is not updated when it
// changes later.
void TSubscriptionsList::AddSubscription(const QString& tag, TOnDemandBLFResource* filed) {
    FByTag[tag] = filed;
    if (!filed->RID.isEmpty() && !FByRID.contains(filed->RID)) FByRID.insert(filed->RID, filed);
}

bool TSubscriptionsList::Holds(const TOnDemandBLFResource* object) const {
    return std::any_of(
        FObjects.begin(), FObjects.end(),
        [object](const std::unique_ptr<TOnDemandBLFResource>& o) { return o.get() == object; });
}

void TSubscriptionsList::RemoveSubscription(TOnDemandBLFResource*& object) {
    if (!object) return;
    TOnDemandBLFResource* const target = object;
    // The caller's pointer is cleared before anything is freed, so it never dangles; the search
    // goes on with the copy in target.
    object = nullptr;
    // The whole map is walked because one object may stand under several tags: filed under "A" and
    // "B", it loses both entries here and is freed once below.
    for (auto at = FByTag.begin(); at != FByTag.end();)
        at = at->second == target ? FByTag.erase(at) : std::next(at);
    FByRID.removeIf([target](const auto& entry) { return entry.value() == target; });
    const auto owned =
        std::find_if(FObjects.begin(), FObjects.end(),
                     [target](const std::unique_ptr<TOnDemandBLFResource>& o) { return o.get() == target; });
    // An object the list does not own only loses its entries and is not freed.
    if (owned == FObjects.end()) return;
    // Out of the list before it goes: its destructor repaints rows that may look it up again.
    std::unique_ptr<TOnDemandBLFResource> freed = std::move(*owned);
    FObjects.erase(owned);
}

// Indexes and vector are emptied before the first object is destroyed, so a lookup made from a
// destructor finds nothing, not a half-destroyed object.
void TSubscriptionsList::ClearSubscriptions() {
    FByRID.clear();
    FByTag.clear();
    std::vector<std::unique_ptr<TOnDemandBLFResource>> objects;
    objects.swap(FObjects);
    while (!objects.empty())
        objects.pop_back();
}

// Returns a copy of the pointers, so the list may change during a walk; Holds tells whether one is
// still alive. Objects without a RID, or whose RID was already filed for another, are not
// included. The order is by character, so "10" comes before "9".
std::vector<TOnDemandBLFResource*> TSubscriptionsList::ByRID() const {
    std::vector<TOnDemandBLFResource*> objects;
    objects.reserve(FByRID.size());
    for (TOnDemandBLFResource* object : FByRID)
        objects.push_back(object);
    std::sort(objects.begin(), objects.end(),
              [](const TOnDemandBLFResource* a, const TOnDemandBLFResource* b) { return a->RID < b->RID; });
    return objects;
}
