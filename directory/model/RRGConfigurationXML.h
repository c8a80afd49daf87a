#pragma once
// The documents a resource group's details record carries for the CTI link: which CTI driver watches each
// number type of the group's contacts, the partitions its on-demand subscriptions use, and which name a
// call display shows first. The console only reads them.

#include "core/CommonXMLU.h"

#include <QString>
#include <QStringList>

#include <memory>

class TXMLCTISourcesType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_ATTRIBUTE(Text, Type, "type", QString())
    XML_ATTRIBUTE(Text, Default, "default", QString())
    XML_ELEMENT_TEXT(System)
    XML_ELEMENT_TEXT(Extension)
    XML_ELEMENT_TEXT(Mobile)
    XML_ELEMENT_TEXT(Business1)
    XML_ELEMENT_TEXT(Business2)
    XML_ELEMENT_TEXT(Home)
    XML_ELEMENT_TEXT(Pager)
    XML_ELEMENT_TEXT(Fax)
    // The CTI driver of a number type 1 to 7; empty for any other type.
    QString DriverOfNumberType(int32_t numberType);
};

class TXMLCTIPartitionType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_ATTRIBUTE(Text, Pkid, "pkid", QString())
};

class TXMLCTIPartitionsType : public TXMLNodeCollection<TXMLCTIPartitionType, TXMLNodeEx> {
public:
    TXMLCTIPartitionsType(TXMLDocument& document, TXMLDOMNode node)
        : TXMLNodeCollection(document, node, QStringLiteral("Partition")) {}
    XML_ATTRIBUTE(Text, Type, "type", QString())
    // The keys in document order joined by ","; empty without partitions.
    QString PkidList();
};

class TXMLContactMatchSourceType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
};

class TXMLContactMatchSourcesType : public TXMLNodeCollection<TXMLContactMatchSourceType, TXMLNodeEx> {
public:
    TXMLContactMatchSourcesType(TXMLDocument& document, TXMLDOMNode node)
        : TXMLNodeCollection(document, node, QStringLiteral("Source")) {}
};

class TXMLContactMatchingType : public TXMLNodeEx {
public:
    TXMLContactMatchingType(TXMLDocument& document, TXMLDOMNode node) : TXMLNodeEx(document, node) {
        RegisterChildNode<TXMLContactMatchSourcesType>(QStringLiteral("Sources"));
    }
    XML_TEXT(Priority)
    TXMLContactMatchSourcesType* Sources() {
        return ChildNodeAs<TXMLContactMatchSourcesType>(QStringLiteral("Sources"));
    }
};

class TXMLConfigurationType : public TXMLNodeEx {
public:
    TXMLConfigurationType(TXMLDocument& document, TXMLDOMNode node) : TXMLNodeEx(document, node) {
        RegisterChildNode<TXMLContactMatchingType>(QStringLiteral("ContactMatching"));
    }
    TXMLContactMatchingType* ContactMatching() {
        return ChildNodeAs<TXMLContactMatchingType>(QStringLiteral("ContactMatching"));
    }
    // "P" (either case) as the first letter of Priority: the call's own name comes before the directory's.
    bool CallNameFirst();
};

// Each parses the whole text and binds its root ("Sources", "Partitions", "Configuration"); throws
// EXMLError when the text is not well-formed XML or the root has another name.
std::unique_ptr<TXMLDocument> LoadSources(const QString& text, TXMLCTISourcesType*& root);
std::unique_ptr<TXMLDocument> LoadPartitions(const QString& text, TXMLCTIPartitionsType*& root);
std::unique_ptr<TXMLDocument> LoadConfiguration(const QString& text, TXMLConfigurationType*& root);
