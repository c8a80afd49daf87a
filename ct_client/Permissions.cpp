/*
 * Answers what the operator may do by combining two sources: the community's elements and items,
 * and the permission group's items and instances. The Apply methods copy downloaded entries into
 * the model and drop those of another community or group, so both references have to be set first.
 * The queries start from no rights, build the same padded keys the lists were filled with and read
 * the flags found there. GetFeaturePermissions merges both sources and then applies the publishing
 * mode. A change event either deletes from the model or requests the record again, which leaves
 * the model as it is until an Apply call.
 */
#include "ct_client/Permissions.h"

#include "ct_client/RecordIO.h"
#include "ct_client/codes/ICDCodes.h"
#include "ct_client/codes/ICDConfigKinds.h"

#include <exception>

namespace {

constexpr QChar Yes = QLatin1Char('Y');

// Anything but a capital Y, a blank or null character included, counts as no.
bool IsYes(QChar flag) {
    return flag == Yes;
}

bool IsYesAnyCase(QChar flag) {
    return flag == Yes || flag == QLatin1Char('y');
}

} // namespace

// The fixed widths keep the field borders apart: "AB" with "C" and "A" with "BC" give different
// keys. "C1" with "QUE" becomes "C1", seven blanks, "QUE" and two blanks, 14 characters in all.
// Filling and lookup must both go through this function, or entries are not found.
QString ElementKey(const QString& communityRef, const QString& elementRef) {
    return PadRight(communityRef, 9) + PadRight(elementRef, 5);
}

QString CommunityItemKey(const QString& communityRef, const QString& elementRef, const QString& instanceRef) {
    return PadRight(communityRef, 9) + PadRight(elementRef, 5) + PadRight(instanceRef, 36);
}

QString GroupItemKey(const QString& permissionGroupRef, const QString& code) {
    return PadRight(permissionGroupRef, 9) + PadRight(code, 40);
}

QString InstanceKey(const QString& groupItemRef, const QString& instanceRef) {
    return PadRight(groupItemRef, 9) + PadRight(instanceRef, 40);
}

// ---- the two indexed lists ----

void TCommunityItemsList::Add(TCommunityItem* item) {
    // The composite key is taken from the item's fields at this moment, so they must be filled
    // before the call. Changing a key field of a listed item would leave it indexed under its old
    // key; the Apply methods extract it first for that reason.
    AddItem(item->ItemRef, CommunityItemKey(item->CommunityRef, item->ElementRef, item->InstanceRef), item);
}

TCommunityItem* TCommunityItemsList::FindByRef(const QString& itemRef) const {
    if (itemRef.isEmpty()) return nullptr;
    return static_cast<TCommunityItem*>(FindRef(itemRef));
}

TCommunityItem* TCommunityItemsList::FindByInstanceKey(const QString& key) const {
    // A key made by CommunityItemKey is at least 50 characters long even from empty references, so
    // this stops only keys that come from elsewhere.
    if (key.isEmpty()) return nullptr;
    return static_cast<TCommunityItem*>(FindComposite(key));
}

void TPermissionGroupItemList::Add(TPermissionGroupItem* item) {
    AddItem(item->ItemRef, GroupItemKey(item->GroupRef, item->Code), item);
}

TPermissionGroupItem* TPermissionGroupItemList::FindByRef(const QString& itemRef) const {
    if (itemRef.isEmpty()) return nullptr;
    return static_cast<TPermissionGroupItem*>(FindRef(itemRef));
}

TPermissionGroupItem* TPermissionGroupItemList::FindByCodeKey(const QString& key) const {
    if (key.isEmpty()) return nullptr;
    return static_cast<TPermissionGroupItem*>(FindComposite(key));
}

// ---- TPermissions ----

TPermissions::TPermissions(TPermissionsAgent agent) : FAgent(std::move(agent)) {}

TPermissions::~TPermissions() {
    FCommunityElements.Clear();
    FCommunityItems.Clear();
    FPermissionGroupItems.Clear();
    FPermissionGroupInstances.Clear();
    FCommunityDetail.reset();
    FPermissionGroup.reset();
}

// Needs the reference as well as a loaded detail record: until the record has been applied, the
// operator counts as limited.
bool TPermissions::HasFullCommunityAccess() const {
    return !FCommunityRef.isEmpty() && FCommunityDetail && IsYesAnyCase(FCommunityDetail->FullAccess);
}

bool TPermissions::HasFullGroupAccess() const {
    return !FPermissionGroupRef.isEmpty() && FPermissionGroup && IsYesAnyCase(FPermissionGroup->FullAccess);
}

// Full access answers without a lookup. An element that is not listed, or an exception from the
// lookup, leaves both rights false. The publishing mode is not applied here.
void TPermissions::GetCommunityElementPermissions(const QString& elementRef, bool& create, bool& del) const {
    create = false;
    del = false;
    try {
        if (FCommunityDetail && IsYes(FCommunityDetail->FullAccess)) {
            create = del = true;
            return;
        }
        if (const auto* element =
                FCommunityElements.Find<TCommunityElement>(ElementKey(FCommunityRef, elementRef))) {
            create = IsYes(element->Create);
            del = IsYes(element->Delete);
        }
    } catch (const std::exception& e) {
        ReportException("GetCommunityElementPermissions", ExceptionMessage(e));
    }
}

void TPermissions::GetCommunityInstancePermissions(const QString& elementRef, const QString& instanceRef,
                                                   bool& read, bool& write) const {
    read = false;
    write = false;
    try {
        if (FCommunityDetail && IsYes(FCommunityDetail->FullAccess)) {
            read = write = true;
            return;
        }
        // Rights on an instance come only from an item listed for exactly this community, element
        // and instance; the element's own entry gives none.
        if (const TCommunityItem* item =
                FCommunityItems.FindByInstanceKey(CommunityItemKey(FCommunityRef, elementRef, instanceRef))) {
            read = IsYes(item->Read);
            write = IsYes(item->Write);
        }
    } catch (const std::exception& e) {
        ReportException("GetCommunityInstancePermissions", ExceptionMessage(e));
    }
}

// Turns a group item into the four rights. No item means no rights. When an instance is named, it
// must also be listed under the item, otherwise the item's flags grant nothing; with an empty
// instance the flags count as they are.
void TPermissions::GroupItemRights(const TPermissionGroupItem* item, const QString& instanceRef, bool& create,
                                   bool& del, bool& read, bool& write) const {
    create = del = read = write = false;
    if (!item) return;
    if (!instanceRef.isEmpty() &&
        FPermissionGroupInstances.IndexOfKey(InstanceKey(item->ItemRef, instanceRef)) < 0)
        return;
    create = IsYes(item->Create);
    del = IsYes(item->Delete);
    read = IsYes(item->Read);
    write = IsYes(item->Write);
}

// Four cases, by whether the group and the community have full access. A side with full access
// sets no limit, so the other side decides alone; with neither, a right needs both. Without an
// element there is nothing for the community to limit, and the group alone decides.
void TPermissions::GetFeaturePermissions(const QString& code, const QString& elementRef,
                                         const QString& instanceRef, bool& create, bool& del, bool& read,
                                         bool& write) const {
    create = del = read = write = false;
    try {
        const bool fullGroup = HasFullGroupAccess();
        const bool fullCommunity = HasFullCommunityAccess();
        const TPermissionGroupItem* item =
            FPermissionGroupItems.FindByCodeKey(GroupItemKey(FPermissionGroupRef, code));

        // The community's own rights on the element and, with an instance, on that instance.
        auto communityRights = [&](bool& c, bool& d, bool& r, bool& w) {
            c = d = r = w = false;
            if (const auto* element =
                    FCommunityElements.Find<TCommunityElement>(ElementKey(FCommunityRef, elementRef))) {
                c = IsYes(element->Create);
                d = IsYes(element->Delete);
            }
            // Read and Write exist only per instance, so with an element but no instance the
            // community grants at most Create and Delete.
            if (instanceRef.isEmpty()) return;
            if (const TCommunityItem* ci = FCommunityItems.FindByInstanceKey(
                    CommunityItemKey(FCommunityRef, elementRef, instanceRef))) {
                r = IsYes(ci->Read);
                w = IsYes(ci->Write);
            }
        };

        if (fullGroup && fullCommunity) {
            create = del = read = write = true;
        } else if (fullCommunity) {
            // The community sets no limit here, so the group item decides, including its list of
            // instances.
            GroupItemRights(item, instanceRef, create, del, read, write);
        } else if (fullGroup) {
            // The group grants everything, so a named element leaves just the community's limits.
            // The group item is not consulted, and the feature code has no effect.
            if (elementRef.isEmpty())
                create = del = read = write = true;
            else
                communityRights(create, del, read, write);
        } else if (elementRef.isEmpty()) {
            GroupItemRights(item, instanceRef, create, del, read, write);
        } else {
            // Both must grant; the group item's instances are not consulted here.
            bool c = false, d = false, r = false, w = false;
            communityRights(c, d, r, w);
            // Without a group item all four stay false, whatever the community grants. For
            // example, an item with Create, Delete and Read, an element with Create only and an
            // instance with Read and Write give Create and Read: Delete fails at the community,
            // Write at the group.
            if (item) {
                create = IsYes(item->Create) && c;
                del = IsYes(item->Delete) && d;
                read = IsYes(item->Read) && r;
                write = IsYes(item->Write) && w;
            }
        }
    } catch (const std::exception& e) {
        // A branch may have set some of the rights before the exception, so they are all taken
        // back.
        create = del = read = write = false;
        ReportException("GetFeaturePermissions", ExceptionMessage(e));
    }
    // Comes last and outside the try block, so that it also limits rights from full access.
    SetPermissionsWRTPublishingMode(create, del, read, write);
}

void TPermissions::SetPermissionsWRTPublishingMode(bool& create, bool& del, bool& read, bool& write) const {
    (void)read;
    try {
        // Without a callback no mode applies and the rights stay as they came in. Read is never
        // changed.
        if (FAgent.PublishingMode && FAgent.PublishingMode() == 2) create = del = write = false;
    } catch (const std::exception& e) {
        ReportException("SetPermissionsWRTPublishingMode", ExceptionMessage(e));
    }
}

void TPermissions::ApplyCommunityDetail(const TCommunityDetail& entry) {
    if (entry.CommunityRef != FCommunityRef) return;
    // The object is created once and then overwritten, so a pointer from CommunityDetail() stays
    // valid across updates, until a delete event resets it.
    if (!FCommunityDetail) FCommunityDetail = std::make_unique<TCommunityDetail>();
    *FCommunityDetail = entry;
}

void TPermissions::ApplyCommunityElement(const TCommunityElement& entry) {
    if (entry.CommunityRef != FCommunityRef) return;
    const QString key = ElementKey(entry.CommunityRef, entry.ElementRef);
    // Held over both steps, because between Extract and AddOrReplace the entry is missing from the
    // list.
    TGenericObjectList::TGuard guard(FCommunityElements);
    std::unique_ptr<TCommunityElement> element(
        static_cast<TCommunityElement*>(FCommunityElements.Extract(key)));
    if (!element) element = std::make_unique<TCommunityElement>();
    *element = entry;
    FCommunityElements.AddOrReplace(key, element.release());
}

void TPermissions::ApplyCommunityItem(const TCommunityItem& entry) {
    if (entry.CommunityRef != FCommunityRef) return;
    // Found by ItemRef and taken out before it is overwritten, so that Add indexes it anew when
    // the element or instance has changed. Overwriting it in place would leave the old composite
    // key pointing to it.
    std::unique_ptr<TCommunityItem> item(FCommunityItems.Extract(entry.ItemRef));
    if (!item) item = std::make_unique<TCommunityItem>();
    *item = entry;
    FCommunityItems.Add(item.release());
}

void TPermissions::ApplyPermissionGroup(const TPermissionGroup& entry) {
    if (entry.GroupRef != FPermissionGroupRef) return;
    if (!FPermissionGroup) FPermissionGroup = std::make_unique<TPermissionGroup>();
    *FPermissionGroup = entry;
}

void TPermissions::ApplyPermissionGroupItem(const TPermissionGroupItem& entry) {
    if (entry.GroupRef != FPermissionGroupRef) return;
    std::unique_ptr<TPermissionGroupItem> item(FPermissionGroupItems.Extract(entry.ItemRef));
    if (!item) item = std::make_unique<TPermissionGroupItem>();
    *item = entry;
    FPermissionGroupItems.Add(item.release());
}

void TPermissions::ApplyPermissionGroupInstance(const TPermissionGroupInstance& entry) {
    // The group is checked through the owning item, so items must be applied before their
    // instances; an instance whose item is not in the list yet is dropped without a report.
    const TPermissionGroupItem* owner = FPermissionGroupItems.FindByRef(entry.GroupItemRef);
    if (!owner || owner->GroupRef != FPermissionGroupRef) return;
    const QString key = InstanceKey(entry.GroupItemRef, entry.InstanceRef);
    TGenericObjectList::TGuard guard(FPermissionGroupInstances);
    std::unique_ptr<TPermissionGroupInstance> instance(
        static_cast<TPermissionGroupInstance*>(FPermissionGroupInstances.Extract(key)));
    if (!instance) instance = std::make_unique<TPermissionGroupInstance>();
    *instance = entry;
    FPermissionGroupInstances.AddOrReplace(key, instance.release());
}

void TPermissions::Request(int32_t kind, const QString& s1, const QString& s2, const QString& s3) {
    // Asks for one record. The agent's result code is not used, and without a callback nothing
    // happens.
    if (FAgent.RequestConfiguration) FAgent.RequestConfiguration(kind, s1, s2, s3, 1);
}

// The reference compared with the operator's own sits in a different argument for each event: u
// for the community, its elements and the group, s for community items and group items, t for
// group instances. Changes of other communities and groups are ignored. Any data state other than
// delete leads to a request.
void TPermissions::ProcessPermissionsChangeEvent(int32_t eventType, int32_t dataState, const QString& u,
                                                 const QString& s, const QString& t) {
    try {
        const bool remove = dataState == ICDDS_DELETE;
        switch (eventType) {
        case ICDCTE_COMMUNITYDETAIL:
            if (u != FCommunityRef) break;
            if (remove) {
                // With the reference empty, full access ends and the queries build keys that start
                // with nine blanks, so the elements and items still in the lists no longer match.
                FCommunityRef.clear();
                FCommunityDetail.reset();
            } else {
                Request(ICDCTR_COMMUNITYDETAILS, u);
            }
            break;
        case ICDCTE_COMMUNITYELEMENT:
            if (u != FCommunityRef) break;
            if (remove)
                FCommunityElements.RemoveKey(ElementKey(u, s));
            else
                Request(ICDCTR_COMMUNITYELEMENTS, u, s);
            break;
        case ICDCTE_COMMUNITYITEM:
            if (s != FCommunityRef) break;
            if (remove)
                FCommunityItems.Remove(u);
            else
                Request(ICDCTR_COMMUNITYITEMS, u);
            break;
        case ICDCTE_PERMISSIONGROUP:
            if (u != FPermissionGroupRef) break;
            if (remove) {
                FPermissionGroupRef.clear();
                FPermissionGroup.reset();
            } else {
                Request(ICDCTR_PERMISSIONGROUP, u);
            }
            break;
        case ICDCTE_PERMISSIONGROUPITEM:
            if (s != FPermissionGroupRef) break;
            if (remove)
                FPermissionGroupItems.Remove(u);
            else
                Request(ICDCTR_PERMISSIONGROUPITEMS, u);
            break;
        case ICDCTE_PERMISSIONGROUPINSTANCE:
            if (t != FPermissionGroupRef) break;
            if (remove)
                FPermissionGroupInstances.RemoveKey(InstanceKey(u, s));
            else
                Request(ICDCTR_PERMISSIONGROUPINSTANCES, u, s, t);
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        ReportException("ProcessPermissionsChangeEvent", ExceptionMessage(e));
    }
}

// For routine X and message m, the debug callback gets "X:"m and the error callback gets
// "X:","E:m", quotes included. Either callback may be unset.
void TPermissions::ReportException(const char* routine, const QString& message) const {
    const QString name = QString::fromLatin1(routine);
    if (FAgent.OnDebug) FAgent.OnDebug(QLatin1Char('"') + name + QStringLiteral(":\"") + message);
    if (FAgent.OnError)
        FAgent.OnError(QLatin1Char('"') + name + QStringLiteral(":\",\"E:") + message + QLatin1Char('"'));
}
