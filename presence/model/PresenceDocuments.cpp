/*
 * Reads the two presence documents through one table that turns a driver type into an element
 * name. The lookups treat an empty name as "no such source" and return an empty text or nullptr.
 */
#include "presence/model/PresenceDocuments.h"

namespace {
// The position is the driver type, so the order must not change: 3 gives "QuorvelHalcot", while 5
// lies past the end and gives an empty name.
const char* const kElementNames[] = {"Calendar", "MSPresence", "QuorvelPresence", "QuorvelHalcot",
                                     "MSRemotePresence"};
}

QString PresenceSourceElementName(int32_t driverType) {
    if (driverType < 0 || driverType >= static_cast<int32_t>(std::size(kElementNames))) return QString();
    return QLatin1String(kElementNames[driverType]);
}

TXMLPresenceConfigType::TXMLPresenceConfigType(TXMLDocument& document, TXMLDOMNode node)
    : TXMLNodeEx(document, node) {
    for (const char* tag : {"QuorvelPresence", "QuorvelHalcot", "Calendar", "MSPresence"})
        RegisterChildNode<TXMLDomainPresenceType>(QLatin1String(tag));
}

QString TXMLPresenceSources::GetSourceName(int32_t driverType) {
    const QString tag = PresenceSourceElementName(driverType);
    if (tag.isEmpty()) return QString();
    TXMLNode* child = FindChildNode(tag);
    return child ? child->Text() : QString();
}

TXMLPresencePartitions::TXMLPresencePartitions(TXMLDocument& document, TXMLDOMNode node)
    : TXMLPresenceConfigType(document, node) {
    RegisterChildNode<TXMLDomainPresenceType>(QStringLiteral("MSRemotePresence"));
}

TXMLDomainPresenceType* TXMLPresencePartitions::GetPartition(int32_t driverType) {
    const QString tag = PresenceSourceElementName(driverType);
    // Absence is tested before Child is called, so a missing element ends as nullptr here.
    if (tag.isEmpty() || !HasChildNode(tag)) return nullptr;
    return Child(tag);
}

std::unique_ptr<TXMLDocument> GetPresenceSources(const QString& text, TXMLPresenceSources*& root) {
    auto document = std::make_unique<TXMLDocument>();
    document->LoadFromXML(text);
    // The root belongs to the returned document; the caller must keep the document for as long as
    // it uses the root.
    root = document->BindRoot<TXMLPresenceSources>(QStringLiteral("Sources"));
    return document;
}

std::unique_ptr<TXMLDocument> GetPresenceConfig(const QString& text, TXMLPresencePartitions*& root) {
    auto document = std::make_unique<TXMLDocument>();
    document->LoadFromXML(text);
    root = document->BindRoot<TXMLPresencePartitions>(QStringLiteral("PresenceConfig"));
    return document;
}
