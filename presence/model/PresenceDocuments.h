#pragma once
// A resource group's presence documents: "Sources" names the presence driver of each presence source
// (and, in its "default" attribute, the group's default driver); "PresenceConfig" gives per source the
// contact field that holds the presence address (the element's text) and the address domain.

#include "core/CommonXMLU.h"

#include <QString>

#include <cstdint>
#include <memory>

// The element under which the documents keep a presence source (by driver type 0 to 5: calendar, Skype,
// XMPP on-site, Halcot, UCMA, own server); empty for the own server and any other value.
QString PresenceSourceElementName(int32_t driverType);

class TXMLSourcesType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_ATTRIBUTE(Text, Type, "type", QString())
    XML_ATTRIBUTE(Text, Default, "default", QString())
    XML_ATTRIBUTE(Integer, Version, "version", 0)
    XML_ELEMENT_TEXT(QuorvelPresence)
    XML_ELEMENT_TEXT(QuorvelHalcot)
    XML_ELEMENT_TEXT(MSPresence)
    XML_ELEMENT_TEXT(Calendar)
};

class TXMLDomainPresenceType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_ATTRIBUTE(Text, Domain, "domain", QString())
};

class TXMLPresenceConfigType : public TXMLNodeEx {
public:
    TXMLPresenceConfigType(TXMLDocument& document, TXMLDOMNode node);
    XML_ATTRIBUTE(Text, Type, "type", QString())
    TXMLDomainPresenceType* QuorvelPresence() { return Child(QStringLiteral("QuorvelPresence")); }
    TXMLDomainPresenceType* QuorvelHalcot() { return Child(QStringLiteral("QuorvelHalcot")); }
    TXMLDomainPresenceType* Calendar() { return Child(QStringLiteral("Calendar")); }
    TXMLDomainPresenceType* MSPresence() { return Child(QStringLiteral("MSPresence")); }

protected:
    TXMLDomainPresenceType* Child(const QString& tag) { return ChildNodeAs<TXMLDomainPresenceType>(tag); }
};

// The "Sources" document as the presence engine reads it.
class TXMLPresenceSources : public TXMLSourcesType {
public:
    using TXMLSourcesType::TXMLSourcesType;
    // The driver name the document gives the type; empty for the own server or an absent element.
    QString GetSourceName(int32_t driverType);
};

// The "PresenceConfig" document as the presence engine reads it.
class TXMLPresencePartitions : public TXMLPresenceConfigType {
public:
    TXMLPresencePartitions(TXMLDocument& document, TXMLDOMNode node);
    // The type's entry (its text the contact field, Domain the domain); nullptr for the own server or
    // when the document has none.
    TXMLDomainPresenceType* GetPartition(int32_t driverType);
};

// Parse the text and bind its "Sources" / "PresenceConfig" root; throw EXMLError when the text is not
// well-formed XML or the root has another name.
std::unique_ptr<TXMLDocument> GetPresenceSources(const QString& text, TXMLPresenceSources*& root);
std::unique_ptr<TXMLDocument> GetPresenceConfig(const QString& text, TXMLPresencePartitions*& root);
