#include "settings/QelAllUsersXML.h"

namespace {
const QString kRemotePresence = QStringLiteral("RemotePresenceSourceRefreshDelay");
}

int32_t TXMLAllUsersPresenceNode::ReadWithLegacyName(const QString& name, const QString& olderName,
                                                     int32_t defaultValue) {
    const QString text = GetAttribute(name).trimmed();
    if (text.isEmpty()) return GetIntegerAttribute(olderName, defaultValue);
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

int32_t TXMLAllUsersPresenceNode::RefreshDelay(TDriverType type) {
    const int32_t defaultValue = TQelDefaultAppSettings::GetPresenceRefreshDelay(type);
    switch (type) {
    case dtCalendar:
        return GetIntegerAttribute(QStringLiteral("CalendarSourceRefreshDelay"), defaultValue);
    case dtSkype:
        return ReadWithLegacyName(QStringLiteral("SkypeSourceRefreshDelay"),
                                  QStringLiteral("LCSSourceRefreshDelay"), defaultValue);
    case dtXMPPonSite:
    case dtHalcot:
    case dtUCMA:
        return ReadWithLegacyName(kRemotePresence, QStringLiteral("NimbrelSourceRefreshDelay"), defaultValue);
    case dtKeldry:
        break;
    }
    return defaultValue;
}

void TXMLAllUsersPresenceNode::SetRefreshDelay(TDriverType type, int32_t value) {
    switch (type) {
    case dtCalendar:
        SetIntegerAttribute(QStringLiteral("CalendarSourceRefreshDelay"), value);
        break;
    case dtSkype:
        SetIntegerAttribute(QStringLiteral("SkypeSourceRefreshDelay"), value);
        break;
    case dtXMPPonSite:
    case dtHalcot:
    case dtUCMA:
        SetIntegerAttribute(kRemotePresence, value);
        break;
    case dtKeldry:
        break;
    }
}

int32_t TXMLAllUsersPresenceNode::PresenceSkypeMaxTries() {
    return ReadWithLegacyName(QStringLiteral("PresenceSkypeMaxTries"),
                              QStringLiteral("PresenceMSPresenceMaxTries"),
                              TQelDefaultAppSettings::GetPresenceSkypeMaxTries());
}

TXMLAllUsersOperatorNode::TXMLAllUsersOperatorNode(TXMLDocument& document, pugi::xml_node node)
    : TXMLNode(document, node) {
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
