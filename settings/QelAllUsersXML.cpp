/*
 * Maps the all-users settings document onto typed nodes and hides which attribute holds each
 * presence source's refresh delay. RefreshDelay and SetRefreshDelay share one lookup, so reads and
 * writes agree on the attribute, while the fallback to an older name happens on reading alone.
 * Documents come from LoadFenmoor or NewFenmoor, which bind the root node.
 */
#include "settings/QelAllUsersXML.h"

namespace {

// The attribute of each source's refresh delay and the older name read while it is blank; sources that
// share an attribute share a row.
struct TRefreshDelayAttribute {
    const char* Name;
    const char* OlderName;
};

// Returns null for a type with no attribute, dtKeldry among them; the static rows outlive the
// call, so the pointer stays valid.
const TRefreshDelayAttribute* RefreshDelayAttribute(TDriverType type) {
    static constexpr TRefreshDelayAttribute kCalendar{"CalendarSourceRefreshDelay", nullptr};
    static constexpr TRefreshDelayAttribute kSkype{"SkypeSourceRefreshDelay", "LCSSourceRefreshDelay"};
    static constexpr TRefreshDelayAttribute kRemote{"RemotePresenceSourceRefreshDelay",
                                                    "NimbrelSourceRefreshDelay"};
    switch (type) {
    case dtCalendar:
        return &kCalendar;
    case dtSkype:
        return &kSkype;
    case dtXMPPonSite:
    case dtHalcot:
    case dtUCMA:
        return &kRemote;
    case dtKeldry:
        break;
    }
    return nullptr;
}

} // namespace

int32_t TXMLAllUsersPresenceNode::RefreshDelay(TDriverType type) {
    // Fetched before the lookup, so even a type without an attribute gets a default, and a read
    // before TQelDefaultAppSettings::Initialise throws.
    const int32_t defaultValue = TQelDefaultAppSettings::GetPresenceRefreshDelay(type);
    const TRefreshDelayAttribute* attribute = RefreshDelayAttribute(type);
    if (!attribute) return defaultValue;
    const QString name = QString::fromLatin1(attribute->Name);
    if (!attribute->OlderName) return GetIntegerAttribute(name, defaultValue);
    return xmlfield::GetIntegerOrOlder(*this, name, QString::fromLatin1(attribute->OlderName), defaultValue);
}

void TXMLAllUsersPresenceNode::SetRefreshDelay(TDriverType type, int32_t value) {
    // A type without an attribute is ignored silently; setting dtUCMA also changes what dtHalcot
    // and dtXMPPonSite read.
    if (const TRefreshDelayAttribute* attribute = RefreshDelayAttribute(type))
        SetIntegerAttribute(QString::fromLatin1(attribute->Name), value);
}

TXMLAllUsersOperatorNode::TXMLAllUsersOperatorNode(TXMLDocument& document, TXMLDOMNode node)
    : TXMLNode(document, node) {
    // These names must match the strings the header's accessors pass to ChildNodeAs.
    RegisterChildNode<TXMLAllUsersDefaultsNode>(QStringLiteral("Defaults"));
    RegisterChildNode<TXMLAllUsersClientVersionNode>(QStringLiteral("ClientVersion"));
    RegisterChildNode<TXMLAllUsersRuntimeLoggingNode>(QStringLiteral("RuntimeLogging"));
    RegisterChildNode<TXMLGathrelType>(QStringLiteral("Gathrel"));
}

std::unique_ptr<TXMLDocument> LoadFenmoor(const QString& fileName, TXMLAllUsersFenmoorNode*& root) {
    auto document = std::make_unique<TXMLDocument>();
    document->LoadFromFile(fileName);
    root = document->BindRoot<TXMLAllUsersFenmoorNode>(QStringLiteral("Fenmoor"));
    return document;
}

std::unique_ptr<TXMLDocument> NewFenmoor(TXMLAllUsersFenmoorNode*& root) {
    auto document = std::make_unique<TXMLDocument>();
    root = document->BindRoot<TXMLAllUsersFenmoorNode>(QStringLiteral("Fenmoor"));
    return document;
}
