#pragma once
// The role document the CT server sends at login: which panels the operator may see, undock and switch
// off, whether the role is the accessible (plain text) one, and the docking layout the main window starts
// with. The console only reads it; when no role arrives or it cannot be read, the built-in "Full" role
// stands in.

#include "core/CommonXMLU.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

// Stored form of the layout text: two upper-case hex digits per character. Characters of code 256 and
// above have no two-digit form and are written as "?" (3F); the layout texts are plain ASCII.
QString HexEncodeText(const QString& text);
// Each pair (blanks and control characters at its ends removed) read as a hex number; a pair that is no
// number gives the character of code 0, and an odd last digit is dropped.
QString HexDecodeText(const QString& text);

class TXMLLMDcontents : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_INTEGER(Version, -1)
    // The attribute as stored (hex).
    XML_TEXT(Data)
    QString DataDecoded() { return HexDecodeText(Data()); }
    void SetDataEncoded(const QString& text) { SetData(HexEncodeText(text)); }
};

class TXMLFeatureType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    // 2: not granted; any other value: granted.
    XML_INTEGER(ReadOnly, 0)
};

// A list element keyed by its items' Name. Find never raises: an error counts as no match.
template <class TItem> class TXMLRoleList : public TXMLNodeCollection<TItem, TXMLNodeEx> {
public:
    TXMLRoleList(TXMLDocument& document, TXMLDOMNode node, const QString& itemTag)
        : TXMLNodeCollection<TItem, TXMLNodeEx>(document, node, itemTag) {}
    TItem* Find(const QString& name) {
        try {
            return this->FindByName(name);
        } catch (...) {
            return nullptr;
        }
    }
};

class TXMLFeaturesList : public TXMLRoleList<TXMLFeatureType> {
public:
    TXMLFeaturesList(TXMLDocument& document, TXMLDOMNode node)
        : TXMLRoleList(document, node, QStringLiteral("Feature")) {}
};

class TXMLPermissionType : public TXMLNodeEx {
public:
    TXMLPermissionType(TXMLDocument& document, TXMLDOMNode node) : TXMLNodeEx(document, node) {
        RegisterChildNode<TXMLFeaturesList>(QStringLiteral("Features"));
    }
    TXMLFeaturesList* Features() { return ChildNodeAs<TXMLFeaturesList>(QStringLiteral("Features")); }
};

class TXMLPermissionList : public TXMLRoleList<TXMLPermissionType> {
public:
    TXMLPermissionList(TXMLDocument& document, TXMLDOMNode node)
        : TXMLRoleList(document, node, QStringLiteral("Permission")) {}
};

class TXMLLayoutTypeEx : public TXMLNodeEx {
public:
    TXMLLayoutTypeEx(TXMLDocument& document, TXMLDOMNode node) : TXMLNodeEx(document, node) {
        RegisterChildNode<TXMLWindowType>(QStringLiteral("MainWindow"));
        RegisterChildNode<TXMLLMDcontents>(QStringLiteral("LMDContents"));
    }
    TXMLLMDcontents* LMDContents() { return ChildNodeAs<TXMLLMDcontents>(QStringLiteral("LMDContents")); }
};

class TXMLLayoutsList : public TXMLRoleList<TXMLLayoutTypeEx> {
public:
    TXMLLayoutsList(TXMLDocument& document, TXMLDOMNode node)
        : TXMLRoleList(document, node, QStringLiteral("Layout")) {}
};

class TXMLRoleType : public TXMLNodeEx {
public:
    TXMLRoleType(TXMLDocument& document, TXMLDOMNode node) : TXMLNodeEx(document, node) {
        RegisterChildNode<TXMLPermissionList>(QStringLiteral("Permissions"));
        RegisterChildNode<TXMLLayoutsList>(QStringLiteral("Layouts"));
    }
    XML_TEXT(LayoutName)
    // True for the accessible role: calls and directory rows are presented as plain text.
    XML_BOOLEAN(VIOC, false)
    XML_INTEGER(Version, -1)
    TXMLPermissionList* Permissions() {
        return ChildNodeAs<TXMLPermissionList>(QStringLiteral("Permissions"));
    }
    TXMLLayoutsList* Layouts() { return ChildNodeAs<TXMLLayoutsList>(QStringLiteral("Layouts")); }
};

// Parses a role text and binds its root. Throws EXMLError when the text is not well-formed XML or its root
// is not "Role"; the caller logs that and opens the built-in document instead.
std::unique_ptr<TXMLDocument> OpenRoleXML(const QString& text, TXMLRoleType*& root);
// The root of a loaded document bound as the role; throws EXMLError on another root.
TXMLRoleType* GetRole(TXMLDocument& document);
// A new document (version "1.0") with an empty "Role".
std::unique_ptr<TXMLDocument> NewRole(TXMLRoleType*& root);

// The built-in role "Full", used when the server sends none or one that cannot be read.
QString DefaultRoleXML();

// Names the console recognises, compared without regard to case; others are skipped.
enum TRolePermissionKind : uint8_t { rpAvailability, rpUndock, rpDisable };
constexpr int kRolePermissionCount = 3;
enum TRoleFeatureKind : uint8_t {
    rfQueueList,
    rfQueueCalls,
    rfActiveCalls,
    rfProgressCalls,
    rfContactSidebar,
    rfCallPark,
    rfDirectory,
    rfSpeedDial,
    rfToolBars,
    rfCallHistory
};
constexpr int kRoleFeatureCount = 10;
// "ROLE.Permission.Availability", ...; "ROLE.Feature.QueueList", ...
QString RolePermissionName(TRolePermissionKind permission);
QString RoleFeatureName(TRoleFeatureKind feature);
// -1 when the name is not recognised.
int IndexOfRolePermission(const QString& name);
int IndexOfRoleFeature(const QString& name);

// What the session's role takes from the document, read in the document's order.
struct TRoleDocumentValues {
    bool VIOC = false;
    int32_t Version = -1;
    QString LayoutName;
    // ReadOnly of each recognised feature of each recognised permission; empty where the document has none.
    std::array<std::array<std::optional<int32_t>, kRoleFeatureCount>, kRolePermissionCount> ReadOnly{};
    // The layout whose Name equals LayoutName exactly (letter case counts).
    bool LayoutFound = false;
    QString LayoutData;    // decoded docking layout text
    QString LayoutDataHex; // the same as stored
    int32_t LayoutVersion = -1;
    // Permission and feature names the console does not know, in document order; they were skipped.
    QStringList SkippedPermissions;
    QStringList SkippedFeatures;

    // A feature is granted when the document lists it for the permission with a ReadOnly other than 2.
    bool Granted(TRolePermissionKind permission, TRoleFeatureKind feature) const;
};

// Reads VIOC, Version, LayoutName, the recognised permissions with their features, then the layout
// LayoutName selects. Errors of the binding go to the caller.
TRoleDocumentValues ReadRoleDocument(TXMLRoleType* role);
