#pragma once
// Binding of the all-users settings file: root "Fenmoor", its "Operator" element and below. Every integer
// and Boolean read of an absent or blank attribute writes its default into the document; text attributes
// read as empty and are added empty. The attributes the settings object mirrors are in its field tables
// (settings/QelAllUsersFields.h).

#include "core/CommonXMLU.h"
#include "log_collector/XMLGathrelType.h"
#include "settings/QelAllUsersFields.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelTypes.h"

#include <memory>

class TXMLAllUsersPresenceNode : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_FIELD_ACCESSORS(QEL_ALLUSERS_PRESENCE_FIELDS)
    XML_TEXT(DisabledPresenceEngines)
    // The refresh delay of a presence source. dtXMPPonSite, dtHalcot and dtUCMA share one attribute;
    // older attribute names are read when the current one is blank, and never written.
    int32_t RefreshDelay(TDriverType type);
    void SetRefreshDelay(TDriverType type, int32_t value);

private:
    using D = TQelDefaultAppSettings;
};

class TXMLAllUsersDefaultsNode : public TXMLNodeEx {
public:
    TXMLAllUsersDefaultsNode(TXMLDocument& document, TXMLDOMNode node) : TXMLNodeEx(document, node) {
        RegisterChildNode<TXMLAllUsersPresenceNode>(QStringLiteral("Presence"));
    }
    TXMLAllUsersPresenceNode* Presence() {
        return ChildNodeAs<TXMLAllUsersPresenceNode>(QStringLiteral("Presence"));
    }
    XML_FIELD_ACCESSORS(QEL_ALLUSERS_DEFAULTS_FIELDS)

private:
    using D = TQelDefaultAppSettings;
};

class TXMLAllUsersClientVersionNode : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_INTEGER(MajorNo, 0)
    XML_INTEGER(MinorNo, 0)
    XML_INTEGER(MinorSuffix, 0)
    XML_INTEGER(BuildNo, 0)
};

class TXMLAllUsersRuntimeLoggingNode : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_FIELD_ACCESSORS(QEL_ALLUSERS_LOGGING_FIELDS)

private:
    using D = TQelDefaultAppSettings;
};

class TXMLAllUsersOperatorNode : public TXMLNode {
public:
    TXMLAllUsersOperatorNode(TXMLDocument& document, TXMLDOMNode node);
    XML_TEXT(ConfigVersion)
    TXMLAllUsersDefaultsNode* Defaults() {
        return ChildNodeAs<TXMLAllUsersDefaultsNode>(QStringLiteral("Defaults"));
    }
    TXMLAllUsersClientVersionNode* ClientVersion() {
        return ChildNodeAs<TXMLAllUsersClientVersionNode>(QStringLiteral("ClientVersion"));
    }
    TXMLAllUsersRuntimeLoggingNode* RuntimeLogging() {
        return ChildNodeAs<TXMLAllUsersRuntimeLoggingNode>(QStringLiteral("RuntimeLogging"));
    }
    // The log collector's settings.
    TXMLGathrelType* Gathrel() { return ChildNodeAs<TXMLGathrelType>(QStringLiteral("Gathrel")); }
};

class TXMLAllUsersFenmoorNode : public TXMLNode {
public:
    TXMLAllUsersFenmoorNode(TXMLDocument& document, TXMLDOMNode node) : TXMLNode(document, node) {
        RegisterChildNode<TXMLAllUsersOperatorNode>(QStringLiteral("Operator"));
    }
    TXMLAllUsersOperatorNode* Operator() {
        return ChildNodeAs<TXMLAllUsersOperatorNode>(QStringLiteral("Operator"));
    }
};

// Parses the file and binds its root; throws EXMLError when it is missing, not well-formed or has
// another root. The root is owned by the returned document.
std::unique_ptr<TXMLDocument> LoadFenmoor(const QString& fileName, TXMLAllUsersFenmoorNode*& root);
// A new document (XML version "1.0") with an empty root "Fenmoor".
std::unique_ptr<TXMLDocument> NewFenmoor(TXMLAllUsersFenmoorNode*& root);
