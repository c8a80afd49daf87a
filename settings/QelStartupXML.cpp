/*
 * Ties the tags of the current-user file to their node classes and hands out documents with the
 * root already bound. Each constructor registers the classes for its own child elements, so typed
 * access works down from the root one level at a time.
 */
#include "settings/QelStartupXML.h"

// ReadLegacySettings casts the "QueueCallColours" child to its collection class, so that tag must
// stay registered with it.
TXMLCurrentUserPreferencesNode::TXMLCurrentUserPreferencesNode(TXMLDocument& document, TXMLDOMNode node)
    : TXMLNodeEx(document, node) {
    RegisterChildNode<TXMLCurrentUserAlternateNumbersDisplayNode>(QStringLiteral("AlternateNumbersDisplay"));
    RegisterChildNode<TXMLCurrentUserDisplayNamesNode>(QStringLiteral("DisplayNames"));
    RegisterChildNode<TXMLCurrentUserExternalNumbersPriorityNode>(QStringLiteral("ExternalNumbersPriority"));
    RegisterChildNode<TXMLCurrentUserInternalNumbersPriorityNode>(QStringLiteral("InternalNumbersPriority"));
    RegisterChildNode<TXMLPresenceType>(QStringLiteral("Presence"));
    RegisterChildNode<TXMLCurrentUserQueueCallColoursNode>(QStringLiteral("QueueCallColours"));
    RegisterChildNode<TXMLCurrentUserSecondarySortNode>(QStringLiteral("SecondarySort"));
}

TXMLCurrentUserOperatorNode::TXMLCurrentUserOperatorNode(TXMLDocument& document, TXMLDOMNode node)
    : TXMLNode(document, node) {
    RegisterChildNode<TXMLCurrentUserDefaultsNode>(QStringLiteral("Defaults"));
    RegisterChildNode<TXMLCurrentUserPreferencesNode>(QStringLiteral("Preferences"));
    RegisterChildNode<TXMLCurrentUserRuntimeLoggingNode>(QStringLiteral("RuntimeLogging"));
}

std::unique_ptr<TXMLDocument> LoadCurrentUserDocument(const QString& fileName,
                                                      TXMLCurrentUserFenmoorNode*& root) {
    auto document = std::make_unique<TXMLDocument>();
    // Loading comes before binding, so if it throws, the caller's root is left unchanged and the
    // document is freed.
    document->LoadFromFile(fileName);
    root = document->BindRoot<TXMLCurrentUserFenmoorNode>(QStringLiteral("Fenmoor"));
    return document;
}

std::unique_ptr<TXMLDocument> NewCurrentUserDocument(TXMLCurrentUserFenmoorNode*& root) {
    auto document = std::make_unique<TXMLDocument>();
    root = document->BindRoot<TXMLCurrentUserFenmoorNode>(QStringLiteral("Fenmoor"));
    return document;
}
