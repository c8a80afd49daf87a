#pragma once
// The operator's role as the session keeps it: which window areas exist, which may float and which the
// operator may close, whether it is the accessible (VIOC) role, and the docking layout it brings.

#include "settings/RolesXMLU.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class TRoleFeature {
public:
    int32_t ReadOnly = 0;
    bool Allowed = false;
    QString Name;
};

class TRolePermission {
public:
    explicit TRolePermission(const QString& name);
    QString Name;
    // The ten features in their fixed order.
    std::array<TRoleFeature, kRoleFeatureCount> Features;
    // The feature of that full name, compared without case; nullptr when it is none of the ten.
    TRoleFeature* Find(const QString& featureName);
    int32_t AllowedCount() const;
};

class TXMLRole {
public:
    // Parses Text and binds its root; false (Document cleared, line logged) when it cannot.
    bool InitialiseXML();
    std::unique_ptr<TXMLDocument> Holder;
    TXMLRoleType* Document = nullptr;
    QString Text;
};

class TMixedLayout {
public:
    QString Name;
    QString Data; // hex text of the docking layout, as stored
    int32_t Version = 0;
};

class TRoleType {
public:
    TRoleType();
    // Fills the role from a document text; an unreadable one falls back to the built-in role.
    void LoadDataValue(const QString& text);

    std::unique_ptr<TXMLRole> XMLRole;
    bool VIOC = false;
    QString LayoutName;
    int32_t Version = 0;
    std::unique_ptr<TMixedLayout> Layout;
    std::unique_ptr<TRolePermission> Availability;
    std::unique_ptr<TRolePermission> Undock;
    std::unique_ptr<TRolePermission> Disable;

    TRolePermission* Permission(TRolePermissionKind kind) const;
};
