#pragma once
// What the call handling asks of the session's downloaded resource groups: the details of a group by its
// PKID, and the two groups that stand in for the operator's own, the community's and the system's.
// Optional: until the session registers its lists, the absent form below knows no group.

#include "core/ServiceRegistry.h"

#include <QString>

class TRRGDetails;

class IResourceGroupLink {
public:
    static constexpr const char* ServiceName = "IResourceGroupLink";
    class TAbsent;
    virtual ~IResourceGroupLink() = default;

    // The details of the group of that PKID; nullptr for an unknown one.
    virtual TRRGDetails* FindRRGDetails(const QString& pkid) = 0;
    // The PKID of the resource group the operator's community names; empty when none. May raise when the
    // community's group cannot be looked up.
    virtual QString CommunityResourceGroupPKID() = 0;
    // The PKID of the system resource group; empty when there is none.
    virtual QString SystemResourceGroupPKID() = 0;
};

class IResourceGroupLink::TAbsent final : public IResourceGroupLink {
public:
    TRRGDetails* FindRRGDetails(const QString& /*pkid*/) override { return nullptr; }
    QString CommunityResourceGroupPKID() override { return QString(); }
    QString SystemResourceGroupPKID() override { return QString(); }
};
