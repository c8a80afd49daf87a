#pragma once
// The secondary call list: the calls a join request names beside its primary call, as the XML document
// the CT server reads ("secondaryCallList" of "CallItem"s, each a "CallID" and a "DeviceID" with its
// "DDID").

#include "core/XMLDocument.h"

#include <cstdint>
#include <memory>

class TXMLDeviceIDType final : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString DDID() { return ChildNode(QStringLiteral("DDID"))->Text(); }
    void SetDDID(const QString& value) { ChildNode(QStringLiteral("DDID"))->SetText(value); }
};

class TXMLCallItemType final : public TXMLNode {
public:
    TXMLCallItemType(TXMLDocument& document, TXMLDOMNode node);
    int32_t CallID() { return ChildNode(QStringLiteral("CallID"))->Text().toInt(); }
    void SetCallID(int32_t value) { ChildNode(QStringLiteral("CallID"))->SetText(QString::number(value)); }
    TXMLDeviceIDType* DeviceID() { return ChildNodeAs<TXMLDeviceIDType>(QStringLiteral("DeviceID")); }
};

class TXMLSecondaryCallListType final : public TXMLNodeCollection<TXMLCallItemType> {
public:
    TXMLSecondaryCallListType(TXMLDocument& document, TXMLDOMNode node)
        : TXMLNodeCollection(document, node, QStringLiteral("CallItem")) {
        RegisterChildNode<TXMLCallItemType>(QStringLiteral("CallItem"));
    }
    TXMLCallItemType* CallItem(int index) { return Items(index); }
};

// A new document of version "1.0" whose root "secondaryCallList" is bound to the list; the document owns
// the list.
struct TSecondaryCallList {
    std::unique_ptr<TXMLDocument> Document;
    TXMLSecondaryCallListType* List = nullptr;
};
TSecondaryCallList NewSecondaryCallList();
