/*
 * Reads and builds role documents. A text is parsed by OpenRoleXML and bound to typed nodes;
 * ReadRoleDocument then copies what it recognises into a plain struct, turning names into array
 * indexes and noting the unknown ones. DefaultRoleXML goes the other way and writes a complete
 * role as text that the same path can read. The docking layout is held inside the document as hex
 * digits, which HexEncodeText and HexDecodeText convert.
 */
#include "settings/RolesXMLU.h"

#include "settings/DockLayoutText.h"

namespace {

const QString kRole = QStringLiteral("Role");

// Indexed by TRolePermissionKind, as kFeatureNames is by TRoleFeatureKind, so their order has to
// follow the enums.
const char* const kPermissionNames[kRolePermissionCount] = {"Availability", "Undock", "Disable"};
const char* const kFeatureNames[kRoleFeatureCount] = {
    "QueueList", "QueueCalls", "ActiveCalls", "ProgressCalls", "ContactSidebar",
    "CallPark",  "Directory",  "SpeedDial",   "ToolBars",      "CallHistory"};

// ReadOnly of the built-in role, by feature, for Availability, Undock and Disable.
constexpr int32_t kFullRoleReadOnly[kRoleFeatureCount][kRolePermissionCount] = {
    {0, 0, 0}, {1, 2, 2}, {1, 2, 2}, {1, 0, 2}, {0, 0, 0},
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 2, 0}, {0, 0, 0},
};

bool IsBlankOrControl(QChar c) {
    // The category test adds DEL and the codes 0x80 to 0x9F, which lie above the first limit.
    return c.unicode() <= 0x20 || c.category() == QChar::Other_Control;
}

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

// A trimmed pair as a hex number; 0 when it is none.
char16_t DecodePair(QChar first, QChar second) {
    QString pair;
    pair += first;
    pair += second;
    // Trimming makes " 7" a valid pair worth 7, while "4G" still fails on its second digit and
    // gives 0. "41" gives 4 * 16 + 1 = 65, an "A".
    while (!pair.isEmpty() && IsBlankOrControl(pair.front()))
        pair.remove(0, 1);
    while (!pair.isEmpty() && IsBlankOrControl(pair.back()))
        pair.chop(1);
    if (pair.isEmpty()) return 0;
    int value = 0;
    for (QChar c : pair) {
        const int digit = HexDigit(c);
        if (digit < 0) return 0;
        value = value * 16 + digit;
    }
    return static_cast<char16_t>(value);
}

int IndexOfName(const QString& name, const QString& prefix, const char* const* names, int count) {
    for (int i = 0; i < count; ++i)
        if (QString::compare(name, prefix + QLatin1String(names[i]), Qt::CaseInsensitive) == 0) return i;
    return -1;
}

} // namespace

QString HexEncodeText(const QString& text) {
    QString result;
    result.reserve(text.size() * 2);
    for (QChar c : text) {
        // The 2 passed to arg below is a minimum width: code 0x20AC would come out as four digits
        // and shift the pairs after it when decoding.
        const char16_t code = c.unicode() < 256 ? c.unicode() : u'?';
        result += QStringLiteral("%1").arg(static_cast<unsigned>(code), 2, 16, QLatin1Char('0')).toUpper();
    }
    return result;
}

QString HexDecodeText(const QString& text) {
    QString result;
    // "41420" has two whole pairs and gives "AB".
    const qsizetype count = text.size() / 2;
    result.reserve(count);
    for (qsizetype j = 0; j < count; ++j)
        result += QChar(DecodePair(text[2 * j], text[2 * j + 1]));
    return result;
}

// root points into the returned document, so the caller has to keep that document as long as it
// uses root.
std::unique_ptr<TXMLDocument> OpenRoleXML(const QString& text, TXMLRoleType*& root) {
    auto document = std::make_unique<TXMLDocument>();
    document->LoadFromXML(text);
    root = GetRole(*document);
    return document;
}

TXMLRoleType* GetRole(TXMLDocument& document) {
    return document.BindRoot<TXMLRoleType>(kRole);
}

std::unique_ptr<TXMLDocument> NewRole(TXMLRoleType*& root) {
    auto document = std::make_unique<TXMLDocument>();
    root = GetRole(*document);
    return document;
}

QString RolePermissionName(TRolePermissionKind permission) {
    // No range check: the value has to be below kRolePermissionCount.
    return QStringLiteral("ROLE.Permission.") + QLatin1String(kPermissionNames[permission]);
}

QString RoleFeatureName(TRoleFeatureKind feature) {
    return QStringLiteral("ROLE.Feature.") + QLatin1String(kFeatureNames[feature]);
}

int IndexOfRolePermission(const QString& name) {
    return IndexOfName(name, QStringLiteral("ROLE.Permission."), kPermissionNames, kRolePermissionCount);
}

int IndexOfRoleFeature(const QString& name) {
    return IndexOfName(name, QStringLiteral("ROLE.Feature."), kFeatureNames, kRoleFeatureCount);
}

QString DefaultRoleXML() {
    TXMLRoleType* role = nullptr;
    auto document = NewRole(role);
    role->SetName(QStringLiteral("Full"));
    // Has to equal the Name given to the layout further down, or ReadRoleDocument finds no layout.
    role->SetLayoutName(QStringLiteral("Full - Default"));
    role->SetAttribute(QStringLiteral("VIOC"), QStringLiteral("False"));
    role->SetVersion(1);
    for (int p = 0; p < kRolePermissionCount; ++p) {
        TXMLPermissionType* permission = role->Permissions()->Add();
        permission->SetName(RolePermissionName(static_cast<TRolePermissionKind>(p)));
        for (int f = 0; f < kRoleFeatureCount; ++f) {
            TXMLFeatureType* feature = permission->Features()->Add();
            feature->SetName(RoleFeatureName(static_cast<TRoleFeatureKind>(f)));
            // The table has features as rows, the document has them inside permissions, hence
            // [f][p]. QueueCalls with {1, 2, 2} is granted for Availability and refused for Undock
            // and Disable.
            feature->SetReadOnly(kFullRoleReadOnly[f][p]);
        }
    }
    TXMLLayoutTypeEx* layout = role->Layouts()->Add();
    layout->SetName(QStringLiteral("Full - Default"));
    auto* window = layout->ChildNodeAs<TXMLWindowType>(QStringLiteral("MainWindow"));
    window->SetVisible(true);
    window->SetState(0);
    window->SetWidth(271);
    window->SetHeight(708);
    window->SetTop(6);
    window->SetLeft(182);
    layout->LMDContents()->SetVersion(1);
    layout->LMDContents()->SetDataEncoded(kDefaultDockLayoutXML);
    return document->XML();
}

bool TRoleDocumentValues::Granted(TRolePermissionKind permission, TRoleFeatureKind feature) const {
    const std::optional<int32_t>& value = ReadOnly[permission][feature];
    // A feature the document leaves out is refused; 0 and 1 both grant it.
    return value.has_value() && *value != 2;
}

TRoleDocumentValues ReadRoleDocument(TXMLRoleType* role) {
    TRoleDocumentValues values;
    values.VIOC = role->VIOC();
    values.Version = role->Version();
    values.LayoutName = role->LayoutName();
    TXMLPermissionList* permissions = role->Permissions();
    for (int i = 0; i < permissions->Count(); ++i) {
        TXMLPermissionType* permission = permissions->Items(i);
        const int p = IndexOfRolePermission(permission->Name());
        if (p < 0) {
            values.SkippedPermissions << permission->Name();
            // The features below an unknown permission are not visited, so they are missing from
            // SkippedFeatures too.
            continue;
        }
        TXMLFeaturesList* features = permission->Features();
        for (int j = 0; j < features->Count(); ++j) {
            TXMLFeatureType* feature = features->Items(j);
            // If a feature is listed twice for a permission, the later ReadOnly replaces the
            // earlier.
            const int f = IndexOfRoleFeature(feature->Name());
            if (f >= 0)
                values.ReadOnly[p][f] = feature->ReadOnly();
            else
                values.SkippedFeatures << feature->Name();
        }
    }
    TXMLLayoutsList* layouts = role->Layouts();
    for (int i = 0; i < layouts->Count(); ++i) {
        TXMLLayoutTypeEx* layout = layouts->Items(i);
        // The first layout with this name wins. Without a match LayoutFound stays false, the texts
        // stay empty and LayoutVersion stays -1.
        if (layout->Name() != values.LayoutName) continue;
        values.LayoutFound = true;
        values.LayoutDataHex = layout->LMDContents()->Data();
        values.LayoutData = HexDecodeText(values.LayoutDataHex);
        values.LayoutVersion = layout->LMDContents()->Version();
        break;
    }
    return values;
}
