/*
 * Turns a role's XML text into the permissions, version and layout the session works with.
 * TRoleType::LoadDataValue drives it: TXMLRole parses the text, ReadRoleDocument extracts the
 * values, and these are copied into three permission objects and the layout. Text that cannot be
 * parsed is replaced by the default role. Permissions and features are addressed by enum value, so
 * the enums, the value tables and the Features arrays must keep the same order.
 */
#include "session/environment/RoleType.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "session/links/CallHandlingLink.h"
#include "session/messages/SessionLog.h"

TRolePermission::TRolePermission(const QString& name) : Name(name) {
    for (int i = 0; i < kRoleFeatureCount; ++i)
        Features[i].Name = RoleFeatureName(static_cast<TRoleFeatureKind>(i));
}

// The result points into this object's own array, so it lives no longer than the permission.
// Callers must handle nullptr for an unknown name.
TRoleFeature* TRolePermission::Find(const QString& featureName) {
    const int index = IndexOfRoleFeature(featureName);
    return index < 0 ? nullptr : &Features[index];
}

int32_t TRolePermission::AllowedCount() const {
    int32_t count = 0;
    for (const TRoleFeature& feature : Features)
        if (feature.Allowed) ++count;
    return count;
}

// On failure both Holder and Document are cleared, so a caller can test Document alone. Only
// exceptions derived from std::exception are turned into false; others pass through.
bool TXMLRole::InitialiseXML() {
    try {
        Document = nullptr;
        Holder = OpenRoleXML(Text, Document);
        return true;
    } catch (const std::exception& e) {
        Holder.reset();
        Document = nullptr;
        GP_SessionLogException("TRoleDetails.InitialiseXML", ExceptionMessage(e));
    }
    return false;
}

TRoleType::TRoleType()
    : XMLRole(std::make_unique<TXMLRole>()), Layout(std::make_unique<TMixedLayout>()),
      Availability(std::make_unique<TRolePermission>(QStringLiteral("Availability"))),
      Undock(std::make_unique<TRolePermission>(QStringLiteral("Undock"))),
      Disable(std::make_unique<TRolePermission>(QStringLiteral("Disable"))) {}

// LoadDataValue uses the result without a null check, so a new permission kind needs a case here
// as well as its own object.
TRolePermission* TRoleType::Permission(TRolePermissionKind kind) const {
    switch (kind) {
    case rpAvailability:
        return Availability.get();
    case rpUndock:
        return Undock.get();
    case rpDisable:
        return Disable.get();
    }
    return nullptr;
}

void TRoleType::LoadDataValue(const QString& text) {
    GP_CatchLogContinue("TRoleType.LoadDataValue", [&] {
        XMLRole->Text = text;
        if (!XMLRole->InitialiseXML()) {
            GP_SessionTrace({QStringLiteral("TRoleType.LoadDataValue"),
                             QStringLiteral("Invalid Role contents, using default role details instead")});
            // The received text is overwritten, so after a fallback XMLRole->Text holds the
            // default role.
            XMLRole->Text = DefaultRoleXML();
            XMLRole->InitialiseXML();
        }
        // The result of the second parse is not tested; a null Document shows that it failed too.
        // The role then keeps the values it had, and the permissions are not logged.
        if (!XMLRole->Document) return;
        const TRoleDocumentValues values = ReadRoleDocument(XMLRole->Document);
        VIOC = values.VIOC;
        Version = values.Version;
        LayoutName = values.LayoutName;
        for (const QString& name : values.SkippedPermissions)
            GP_SessionTrace({QStringLiteral("TRoleType.LoadDataValue"),
                             QStringLiteral("Unsupported Permission Name found, skipping: ") + name});
        for (const QString& name : values.SkippedFeatures)
            GP_SessionTrace({QStringLiteral("TRoleType.LoadDataValue"),
                             QStringLiteral("Unsupported Feature Name found, skipping: ") + name});
        for (int p = 0; p < kRolePermissionCount; ++p) {
            TRolePermission* permission = Permission(static_cast<TRolePermissionKind>(p));
            for (int f = 0; f < kRoleFeatureCount; ++f) {
                const auto& readOnly = values.ReadOnly[p][f];
                // A feature the document gives no value for keeps its present setting, so a second
                // load changes only the features it names.
                if (!readOnly) continue;
                permission->Features[f].ReadOnly = *readOnly;
                // Allowed is derived from the same number: 0 or 1 gives true, 2 gives false.
                permission->Features[f].Allowed = *readOnly != 2;
            }
        }
        // Without a layout in the document, Layout keeps its earlier content, although LayoutName
        // has already been replaced.
        if (values.LayoutFound) {
            Layout->Name = LayoutName;
            Layout->Version = values.LayoutVersion;
            Layout->Data = values.LayoutDataHex;
            if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"lXMLLMDcontents dec: \"") + Layout->Data);
            GP_SessionTrace(
                {QStringLiteral("TRoleType.LoadDataValue"), QStringLiteral("Layout loaded: ") + LayoutName});
        }
        // Comes last so that the permissions are already updated when the link logs them.
        GP_Service<ICallHandlingLink>().LogRolePermissions();
    });
}
