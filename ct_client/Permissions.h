#pragma once
// What the logged-in operator may do: the operator's community limits the elements and the single instances
// the operator can reach, the permission group grants Create, Delete, Read and Write on named features. The
// agent keeps one TPermissions, built from the permission information record and filled from the community
// and permission records of the configuration download; record changes keep it current.

#include "ct_client/CommunityRecords.h"
#include "ct_client/GenericObjectList.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// Composite keys: fields padded on the right with blanks to fixed widths; a longer field is not cut.
QString ElementKey(const QString& communityRef, const QString& elementRef);
QString CommunityItemKey(const QString& communityRef, const QString& elementRef, const QString& instanceRef);
QString GroupItemKey(const QString& permissionGroupRef, const QString& code);
QString InstanceKey(const QString& groupItemRef, const QString& instanceRef);

// Community items of the operator's community under their ItemRef, indexed by the community item key.
class TCommunityItemsList : public TCompositeKeyList {
public:
    // Owned from here on.
    void Add(TCommunityItem* item);
    bool Remove(const QString& itemRef) { return RemoveRef(itemRef); }
    TCommunityItem* Extract(const QString& itemRef) {
        return static_cast<TCommunityItem*>(ExtractRef(itemRef));
    }
    TCommunityItem* FindByRef(const QString& itemRef) const;
    TCommunityItem* FindByInstanceKey(const QString& key) const;
};

// Items of the operator's permission group under their ItemRef, indexed by the group item key.
class TPermissionGroupItemList : public TCompositeKeyList {
public:
    void Add(TPermissionGroupItem* item);
    bool Remove(const QString& itemRef) { return RemoveRef(itemRef); }
    TPermissionGroupItem* Extract(const QString& itemRef) {
        return static_cast<TPermissionGroupItem*>(ExtractRef(itemRef));
    }
    TPermissionGroupItem* FindByRef(const QString& itemRef) const;
    TPermissionGroupItem* FindByCodeKey(const QString& key) const;
};

// What the permission object uses of its agent.
struct TPermissionsAgent {
    // The server information's publishing mode; 2 leaves only Read.
    std::function<int32_t()> PublishingMode;
    // A configuration request for records of a kind (keys S1 to S3, count); the agent's result code.
    std::function<int32_t(int32_t kind, const QString& s1, const QString& s2, const QString& s3,
                          int32_t count)>
        RequestConfiguration;
    std::function<void(const QString&)> OnDebug;
    std::function<void(const QString&)> OnError;
};

class TPermissions : public TObject {
public:
    explicit TPermissions(TPermissionsAgent agent = {});
    ~TPermissions() override;
    TPermissions(const TPermissions&) = delete;
    TPermissions& operator=(const TPermissions&) = delete;

    const QString& PermissionGroupRef() const { return FPermissionGroupRef; }
    void SetPermissionGroupRef(const QString& value) { FPermissionGroupRef = value; }
    const QString& CommunityRef() const { return FCommunityRef; }
    void SetCommunityRef(const QString& value) { FCommunityRef = value; }
    const TCommunityDetail* CommunityDetail() const { return FCommunityDetail.get(); }
    const TPermissionGroup* PermissionGroup() const { return FPermissionGroup.get(); }
    TGenericObjectList& CommunityElements() { return FCommunityElements; }
    TCommunityItemsList& CommunityItems() { return FCommunityItems; }
    TPermissionGroupItemList& PermissionGroupItems() { return FPermissionGroupItems; }
    TGenericObjectList& PermissionGroupInstances() { return FPermissionGroupInstances; }
    TPermissionsAgent& Agent() { return FAgent; }

    bool HasFullCommunityAccess() const;
    bool HasFullGroupAccess() const;
    // Create and Delete on an element of the operator's community.
    void GetCommunityElementPermissions(const QString& elementRef, bool& create, bool& del) const;
    // Read and Write on one instance of an element.
    void GetCommunityInstancePermissions(const QString& elementRef, const QString& instanceRef, bool& read,
                                         bool& write) const;
    // The four rights on a feature; the element and the instance may be empty.
    void GetFeaturePermissions(const QString& code, const QString& elementRef, const QString& instanceRef,
                               bool& create, bool& del, bool& read, bool& write) const;
    // With publishing mode 2 only Read survives.
    void SetPermissionsWRTPublishingMode(bool& create, bool& del, bool& read, bool& write) const;

    // One entry of the community and permission records (213 to 219), after the reused object was filled.
    void ApplyCommunityDetail(const TCommunityDetail& entry);
    void ApplyCommunityElement(const TCommunityElement& entry);
    void ApplyCommunityItem(const TCommunityItem& entry);
    void ApplyPermissionGroup(const TPermissionGroup& entry);
    void ApplyPermissionGroupItem(const TPermissionGroupItem& entry);
    void ApplyPermissionGroupInstance(const TPermissionGroupInstance& entry);

    // A record change of the community or the permission group: a delete changes the model, an add or
    // amend asks for the one record again. U, S and T are the change's unique, secondary and ternary
    // references.
    void ProcessPermissionsChangeEvent(int32_t eventType, int32_t dataState, const QString& u,
                                       const QString& s, const QString& t);

private:
    void GroupItemRights(const TPermissionGroupItem* item, const QString& instanceRef, bool& create,
                         bool& del, bool& read, bool& write) const;
    void Request(int32_t kind, const QString& s1, const QString& s2 = {}, const QString& s3 = {});
    void ReportException(const char* routine, const QString& message) const;

    TPermissionsAgent FAgent;
    QString FPermissionGroupRef;
    QString FCommunityRef;
    std::unique_ptr<TCommunityDetail> FCommunityDetail;
    std::unique_ptr<TPermissionGroup> FPermissionGroup;
    TGenericObjectList FCommunityElements{true, true};
    TCommunityItemsList FCommunityItems;
    TPermissionGroupItemList FPermissionGroupItems;
    TGenericObjectList FPermissionGroupInstances{true, true};
};
