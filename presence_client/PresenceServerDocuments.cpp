/*
 * Names the event types for the trace and makes the two documents the link binds to typed nodes: a
 * new request and a received statistics text. Both factories load text into a TXMLDocument of its
 * own, bind its root and hand the document to the caller. The root pointer they set belongs to
 * that document and is good only while the caller keeps it.
 */
#include "presence_client/PresenceServerDocuments.h"

namespace presenceserver {

QString PresenceEventTypeName(uint16_t eventType) {
    switch (eventType) {
    case epKeepAlive:
        return QStringLiteral("epKeepAlive");
    case epResponse:
        return QStringLiteral("epResponse");
    case epResponseFailure:
        return QStringLiteral("epResponseFailure");
    case epRegistration:
        return QStringLiteral("epRegistration");
    case epSystemStatus:
        return QStringLiteral("epSystemStatus");
    case epSubscription:
        return QStringLiteral("epSubscription");
    case epDriverConfig:
        return QStringLiteral("epDriverConfig");
    case epServerConfig:
        return QStringLiteral("epServerConfig");
    case epPresenceState:
        return QStringLiteral("epPresenceState");
    case epStatistics:
        return QStringLiteral("epStatistics");
    default:
        return QStringLiteral("epUnknown");
    }
}

} // namespace presenceserver

TXMLUsersType::TXMLUsersType(TXMLDocument& document, TXMLDOMNode node) : TXMLNodeEx(document, node) {
    RegisterChildNode<TXMLURIType>(QStringLiteral("URI"));
}

TXMLPresenceServerType::TXMLPresenceServerType(TXMLDocument& document, TXMLDOMNode node)
    : TXMLNodeCollection(document, node, QStringLiteral("Users")) {}

std::unique_ptr<TXMLDocument> NewPresenceServer(TXMLPresenceServerType*& root) {
    auto document = std::make_unique<TXMLDocument>();
    document->LoadFromXML(QStringLiteral("<?xml version=\"1.0\"?><PresenceServer/>"));
    root = document->BindRoot<TXMLPresenceServerType>(QLatin1String(presenceserver::kPresenceServerRoot));
    return document;
}

// root is assigned only once the text has loaded and the root has been bound. When either step
// throws, the caller's pointer keeps its old value and the unique_ptr frees the half-made
// document.
std::unique_ptr<TXMLDocument> GetStatistics(const QString& text, TXMLStatisticsType*& root) {
    auto document = std::make_unique<TXMLDocument>();
    document->LoadFromXML(text);
    root = document->BindRoot<TXMLStatisticsType>(QLatin1String(presenceserver::kPresenceServerRoot));
    return document;
}
