#pragma once
// Binding of the current-user settings file: root "Fenmoor", its "Operator" element with "Defaults",
// "Preferences" and "RuntimeLogging", and the older list-shaped children of "Preferences". Integer and
// Boolean reads of an absent or blank attribute write their default into the document; text attributes
// read as empty and are added empty. Whatever else the file holds is kept. The attributes the settings
// object mirrors are in its field tables (settings/QelStartupFields.h).

#include "core/CommonXMLU.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelStartupFields.h"
#include "settings/QelTypes.h"

#include <memory>

class TXMLCurrentUserDefaultsNode : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_FIELD_ACCESSORS(QEL_STARTUP_DEFAULTS_FIELDS)

private:
    using D = TQelDefaultAppSettings;
};

class TXMLCurrentUserRuntimeLoggingNode : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_FIELD_ACCESSORS(QEL_STARTUP_LOGGING_FIELDS)

private:
    using D = TQelDefaultAppSettings;
};

// "Presence" under "Preferences".
class TXMLPresenceType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_FIELD_ACCESSORS(QEL_STARTUP_PRESENCE_FIELDS)
    XML_BOOLEAN(EnableNimbrelSource, true)
    XML_TEXT(LCSSourceField)
    XML_TEXT(NimbrelSourceField)
    XML_TEXT(CalendarSourceField)
    XML_TEXT(DefaultPresenceDisplay)

private:
    using D = TQelDefaultAppSettings;
};

// One queue's colour: "Name" (inherited) and "IndicatorColour", -1 when the item sets none.
class TXMLCurrentUserQueueCallColoursNode2 : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_INTEGER(IndicatorColour, -1)
};

// The list element "QueueCallColours", whose items are child elements of the same tag.
class TXMLCurrentUserQueueCallColoursNode
    : public TXMLNodeCollection<TXMLCurrentUserQueueCallColoursNode2, TXMLNode> {
public:
    TXMLCurrentUserQueueCallColoursNode(TXMLDocument& document, TXMLDOMNode node)
        : TXMLNodeCollection(document, node, QStringLiteral("QueueCallColours")) {}
};

// The elements below are read by their attribute names (GetAttributeNames): "DisplayOrder"n,
// "NumberPriority"n, "DisplayColumn"n / "ColumnSize"n / "Line2Column"n, or any name.
class TXMLCurrentUserAlternateNumbersOrderNode : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
};

class TXMLCurrentUserAlternateNumbersDisplayNode : public TXMLNodeEx {
public:
    TXMLCurrentUserAlternateNumbersDisplayNode(TXMLDocument& document, TXMLDOMNode node)
        : TXMLNodeEx(document, node) {
        RegisterChildNode<TXMLCurrentUserAlternateNumbersOrderNode>(QStringLiteral("AlternateNumbersOrder"));
    }
    TXMLCurrentUserAlternateNumbersOrderNode* AlternateNumbersOrder() {
        return ChildNodeAs<TXMLCurrentUserAlternateNumbersOrderNode>(QStringLiteral("AlternateNumbersOrder"));
    }
};

class TXMLDisplayNoNamesType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
};

class TXMLCurrentUserDisplayNamesNode : public TXMLNodeEx {
public:
    TXMLCurrentUserDisplayNamesNode(TXMLDocument& document, TXMLDOMNode node) : TXMLNodeEx(document, node) {
        RegisterChildNode<TXMLDisplayNoNamesType>(QStringLiteral("DisplayNoNames"));
    }
    TXMLDisplayNoNamesType* DisplayNoNames() {
        return ChildNodeAs<TXMLDisplayNoNamesType>(QStringLiteral("DisplayNoNames"));
    }
};

class TXMLCurrentUserExternalNumbersPriorityNode : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
};

class TXMLCurrentUserInternalNumbersPriorityNode : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
};

// One attribute per sort column: its name with the words run together and "/" as "--2F--"; the value
// names the secondary sort column. Other attribute names are read the same way.
class TXMLCurrentUserSecondarySortNode : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_TEXT(Title)
    XML_TEXT(Initials)
    XML_TEXT(FirstName)
    XML_TEXT(MiddleName)
    XML_TEXT(LastName)
    XML_TEXT(Email)
    XML_TEXT(Email2)
    XML_TEXT(Email3)
    XML_TEXT(AddressLine1)
    XML_TEXT(AddressLine2)
    XML_TEXT(AddressLine3)
    XML_TEXT(AddressLine4)
    XML_ATTRIBUTE(Text, PostZipCode, "Post--2F--ZipCode", QString())
    XML_TEXT(UserField1)
    XML_TEXT(UserField2)
    XML_TEXT(UserField3)
    XML_TEXT(UserProfile)
    XML_TEXT(Company)
    XML_TEXT(RoomName)
    XML_TEXT(JobTitle)
    XML_TEXT(Section)
    XML_TEXT(Location)
    XML_TEXT(CostCenter)
    XML_TEXT(Department)
    XML_TEXT(Region)
    XML_TEXT(Number)
};

class TXMLCurrentUserPreferencesNode : public TXMLNodeEx {
public:
    TXMLCurrentUserPreferencesNode(TXMLDocument& document, TXMLDOMNode node);
    XML_FIELD_ACCESSORS(QEL_STARTUP_PREFERENCES_FIELDS)
    XML_TEXT(UserType)
    XML_TEXT(KeyboardLateralSearchField)
    XML_TEXT(InternalExtensionsColumnWidth)

    // clang-format off
    TXMLCurrentUserAlternateNumbersDisplayNode* AlternateNumbersDisplay() { return ChildNodeAs<TXMLCurrentUserAlternateNumbersDisplayNode>(QStringLiteral("AlternateNumbersDisplay")); }
    TXMLCurrentUserDisplayNamesNode* DisplayNames() { return ChildNodeAs<TXMLCurrentUserDisplayNamesNode>(QStringLiteral("DisplayNames")); }
    TXMLCurrentUserExternalNumbersPriorityNode* ExternalNumbersPriority() { return ChildNodeAs<TXMLCurrentUserExternalNumbersPriorityNode>(QStringLiteral("ExternalNumbersPriority")); }
    TXMLCurrentUserInternalNumbersPriorityNode* InternalNumbersPriority() { return ChildNodeAs<TXMLCurrentUserInternalNumbersPriorityNode>(QStringLiteral("InternalNumbersPriority")); }
    TXMLPresenceType* Presence() { return ChildNodeAs<TXMLPresenceType>(QStringLiteral("Presence")); }
    TXMLCurrentUserQueueCallColoursNode* QueueCallColours() { return ChildNodeAs<TXMLCurrentUserQueueCallColoursNode>(QStringLiteral("QueueCallColours")); }
    TXMLCurrentUserSecondarySortNode* SecondarySort() { return ChildNodeAs<TXMLCurrentUserSecondarySortNode>(QStringLiteral("SecondarySort")); }
    // clang-format on

private:
    using D = TQelDefaultAppSettings;
};

class TXMLCurrentUserOperatorNode : public TXMLNode {
public:
    TXMLCurrentUserOperatorNode(TXMLDocument& document, TXMLDOMNode node);
    TXMLCurrentUserDefaultsNode* Defaults() {
        return ChildNodeAs<TXMLCurrentUserDefaultsNode>(QStringLiteral("Defaults"));
    }
    // Kept as the file has it; nothing uses it.
    XML_TEXT(ConfigVersion)
    TXMLCurrentUserPreferencesNode* Preferences() {
        return ChildNodeAs<TXMLCurrentUserPreferencesNode>(QStringLiteral("Preferences"));
    }
    TXMLCurrentUserRuntimeLoggingNode* RuntimeLogging() {
        return ChildNodeAs<TXMLCurrentUserRuntimeLoggingNode>(QStringLiteral("RuntimeLogging"));
    }
};

class TXMLCurrentUserFenmoorNode : public TXMLNode {
public:
    TXMLCurrentUserFenmoorNode(TXMLDocument& document, TXMLDOMNode node) : TXMLNode(document, node) {
        RegisterChildNode<TXMLCurrentUserOperatorNode>(QStringLiteral("Operator"));
    }
    TXMLCurrentUserOperatorNode* Operator() {
        return ChildNodeAs<TXMLCurrentUserOperatorNode>(QStringLiteral("Operator"));
    }
};

// Parses the file and binds its root; throws EXMLError when it is missing, not well-formed or has
// another root. The root is owned by the returned document.
std::unique_ptr<TXMLDocument> LoadCurrentUserDocument(const QString& fileName,
                                                      TXMLCurrentUserFenmoorNode*& root);
// A new document (XML version "1.0") with an empty root "Fenmoor".
std::unique_ptr<TXMLDocument> NewCurrentUserDocument(TXMLCurrentUserFenmoorNode*& root);
