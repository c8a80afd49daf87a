/*
 * Creates an empty secondary call list document and registers the typed wrapper class that a call
 * item's device element is read through.
 */
#include "dialogs/SecondaryCallList.h"

TXMLCallItemType::TXMLCallItemType(TXMLDocument& document, TXMLDOMNode node) : TXMLNode(document, node) {
    RegisterChildNode<TXMLDeviceIDType>(QStringLiteral("DeviceID"));
}

TSecondaryCallList NewSecondaryCallList() {
    TSecondaryCallList list;
    list.Document = std::make_unique<TXMLDocument>();
    list.List = list.Document->BindRoot<TXMLSecondaryCallListType>(QStringLiteral("secondaryCallList"));
    return list;
}
