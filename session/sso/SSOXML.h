#pragma once
// The single sign-on realm's "Profile" document: the connector's parameters (client id, endpoint, port,
// scope, response and token types) and the domains whose users may sign on with a bare user name. Bound
// on the platform's XML node layer; each child element is read and written as text.

#include "core/XMLDocument.h"

#include <QString>

#include <cstdint>
#include <memory>

class TXMLQuorvelSSOParametersType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString SPEndpoint() { return ChildText(QStringLiteral("SPEndpoint")); }
    // Throws EXMLError when the element's text is not a 32-bit decimal integer.
    int32_t Port();
    QString Scope() { return ChildText(QStringLiteral("Scope")); }
    QString ResponseType() { return ChildText(QStringLiteral("ResponseType")); }
    QString TokenType() { return ChildText(QStringLiteral("TokenType")); }
    void SetSPEndpoint(const QString& value) { SetChildText(QStringLiteral("SPEndpoint"), value); }
    void SetPort(int32_t value) { SetChildText(QStringLiteral("Port"), QString::number(value)); }
    void SetScope(const QString& value) { SetChildText(QStringLiteral("Scope"), value); }
    void SetResponseType(const QString& value) { SetChildText(QStringLiteral("ResponseType"), value); }
    void SetTokenType(const QString& value) { SetChildText(QStringLiteral("TokenType"), value); }

private:
    QString ChildText(const QString& tag) { return ChildNode(tag)->Text(); }
    void SetChildText(const QString& tag, const QString& value) { ChildNode(tag)->SetText(value); }
};

// "Domains": its "Domain" children as plain text items, in document order.
class TXMLDomainsType : public TXMLNodeCollection<TXMLNode> {
public:
    TXMLDomainsType(TXMLDocument& document, pugi::xml_node node)
        : TXMLNodeCollection<TXMLNode>(document, node, QStringLiteral("Domain")) {}
    QString Domain(int index) { return Items(index)->Text(); }
    TXMLNode* AddDomain(const QString& text);
    TXMLNode* InsertDomain(int index, const QString& text);
};

class TXMLProfileType : public TXMLNode {
public:
    TXMLProfileType(TXMLDocument& document, pugi::xml_node node) : TXMLNode(document, node) {
        RegisterChildNode<TXMLQuorvelSSOParametersType>(QStringLiteral("QuorvelSSOParameters"));
        RegisterChildNode<TXMLDomainsType>(QStringLiteral("Domains"));
    }
    QString oAuthClientID() { return ChildNode(QStringLiteral("oAuthClientID"))->Text(); }
    TXMLQuorvelSSOParametersType* QuorvelSSOParameters() {
        return ChildNodeAs<TXMLQuorvelSSOParametersType>(QStringLiteral("QuorvelSSOParameters"));
    }
    TXMLDomainsType* Domains() { return ChildNodeAs<TXMLDomainsType>(QStringLiteral("Domains")); }
    void SetoAuthClientID(const QString& value) {
        ChildNode(QStringLiteral("oAuthClientID"))->SetText(value);
    }
};

// A parsed Profile: the document owns every bound node, Profile is its root.
struct TSSOProfileDocument {
    std::unique_ptr<TXMLDocument> Document;
    TXMLProfileType* Profile = nullptr;
};

// Parses the text into a new document and binds its "Profile" root. Throws EXMLError when the text is not
// well-formed XML or its root is another element.
TSSOProfileDocument LoadProfileFromText(const QString& text);
