#pragma once
// The documents of the presence-server link. Every message but the keep-alive carries one XML document
// with the root "PresenceServer" behind the 8-byte message header; the event type of the header says
// which. Here: the event types, the request document binding with which the presence engine closes
// single subscriptions, and the read-only binding of the statistics document. The registration and
// subscription requests and the other notifications are built and read with the XML engine.

#include "core/CommonXMLU.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace presenceserver {

// Event types of the header; requests carry the sub-type estRequest (1).
enum TPresenceEventType : uint16_t {
    epKeepAlive = 1,       // both ways, header only: sub-type 1 request, 2 reply
    epResponse = 2,        // response (confirmation or failure by its cause code)
    epResponseFailure = 3, // the same document
    epRegistration = 4,    // registration request, and its reply
    epSystemStatus = 8,
    epSubscription = 16, // subscription request: open, close, close all
    epDriverConfig = 32,
    epServerConfig = 64,
    epPresenceState = 128,
    epStatistics = 2048,
};

enum TPresenceEventSubType : uint16_t { estRequest = 1, estReply = 2 };

// The name of the trace lines: "epKeepAlive", ...; "epUnknown" for another type.
QString PresenceEventTypeName(uint16_t eventType);

inline constexpr const char* kPresenceServerRoot = "PresenceServer";

} // namespace presenceserver

// --------------------------------------------------------------------------------- request document

class TXMLURIType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_ATTRIBUTE(Text, Driver, "driver", QString())
    XML_ATTRIBUTE(Text, Tag, "tag", QString())
    XML_ATTRIBUTE(Text, Address, "address", QString())
};

class TXMLUsersType : public TXMLNodeEx {
public:
    TXMLUsersType(TXMLDocument& document, TXMLDOMNode node);
    // Created on first access.
    TXMLURIType* URI() { return ChildNodeAs<TXMLURIType>(QStringLiteral("URI")); }
};

// The root of a request: its attributes and the "Users" elements.
class TXMLPresenceServerType : public TXMLNodeCollection<TXMLUsersType, TXMLNodeEx> {
public:
    TXMLPresenceServerType(TXMLDocument& document, TXMLDOMNode node);
    XML_ATTRIBUTE(Text, SessionID, "sessionid", QString())
    XML_ATTRIBUTE(Text, Event, "event", QString())
    XML_ATTRIBUTE(Text, Process, "process", QString())
};

// A new request document with the declaration version "1.0"; root is its "PresenceServer" element.
std::unique_ptr<TXMLDocument> NewPresenceServer(TXMLPresenceServerType*& root);

// ------------------------------------------------------------------------------ statistics document

class TXMLDriverStatsType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_ELEMENT_TEXT(DriverName)
    XML_ATTRIBUTE(Text, Type, "type", QString())
    // The "code" attribute of the child "DriverStatus".
    QString DriverStatusCode() {
        return ChildNodeAs<TXMLNodeEx>(QStringLiteral("DriverStatus"))
            ->GetTextAttribute(QStringLiteral("code"));
    }
    XML_ATTRIBUTE(Integer, InstanceNumber, "instancenumber", -1)
    int32_t ActiveSubscriptions() { return ChildInteger("ActiveSubscriptions"); }
    int32_t PendingSubscriptions() { return ChildInteger("PendingSubscriptions"); }
    int32_t ClosingSubscriptions() { return ChildInteger("ClosingSubscriptions"); }
    int32_t TimeOfLastSub() { return ChildInteger("TimeOfLastSub"); }

private:
    int32_t ChildInteger(const char* tag) { return GetChildIntegerValue(this, QLatin1String(tag), 0); }
};

class TXMLDriverStatisticsType : public TXMLNodeCollection<TXMLDriverStatsType, TXMLNodeEx> {
public:
    TXMLDriverStatisticsType(TXMLDocument& document, TXMLDOMNode node)
        : TXMLNodeCollection(document, node, QStringLiteral("DriverStats")) {}
};

class TXMLSystemStatisticsType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    int32_t TotalActiveSubscriptions() {
        return GetChildIntegerValue(this, QStringLiteral("TotalActiveSubscriptions"), 0);
    }
    int32_t TotalConnections() { return GetChildIntegerValue(this, QStringLiteral("TotalConnections"), 0); }
};

class TXMLClientType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_ATTRIBUTE(Text, Connection, "connection", QString())
    XML_ATTRIBUTE(Boolean, Registered, "registered", false)
    XML_ATTRIBUTE(Integer, Subscriptions, "subscriptions", 0)
};

class TXMLNetworkStatisticsType : public TXMLNodeCollection<TXMLClientType, TXMLNodeEx> {
public:
    TXMLNetworkStatisticsType(TXMLDocument& document, TXMLDOMNode node)
        : TXMLNodeCollection(document, node, QStringLiteral("Client")) {}
};

// CPU and RAM: the latest and the average value.
class TXMLLoadType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_ATTRIBUTE(Integer, Latest, "latest", 0)
    XML_ATTRIBUTE(Integer, Average, "average", 0)
};
class TXMLCPUType : public TXMLLoadType {
public:
    using TXMLLoadType::TXMLLoadType;
};
class TXMLRAMType : public TXMLLoadType {
public:
    using TXMLLoadType::TXMLLoadType;
};

class TXMLHDDType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_ATTRIBUTE(Text, Free, "free", QString())
};

class TXMLPerformanceStatisticsType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    TXMLCPUType* CPU() { return ChildNodeAs<TXMLCPUType>(QStringLiteral("CPU")); }
    TXMLRAMType* RAM() { return ChildNodeAs<TXMLRAMType>(QStringLiteral("RAM")); }
    TXMLHDDType* HDD() { return ChildNodeAs<TXMLHDDType>(QStringLiteral("HDD")); }
};

class TXMLStatisticsType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    TXMLDriverStatisticsType* DriverStatistics() {
        return ChildNodeAs<TXMLDriverStatisticsType>(QStringLiteral("DriverStatistics"));
    }
    TXMLSystemStatisticsType* SystemStatistics() {
        return ChildNodeAs<TXMLSystemStatisticsType>(QStringLiteral("SystemStatistics"));
    }
    TXMLNetworkStatisticsType* NetworkStatistics() {
        return ChildNodeAs<TXMLNetworkStatisticsType>(QStringLiteral("NetworkStatistics"));
    }
    TXMLPerformanceStatisticsType* PerformanceStatistics() {
        return ChildNodeAs<TXMLPerformanceStatisticsType>(QStringLiteral("PerformanceStatistics"));
    }
};

// The statistics text parsed into a document of its own, its root bound; throws EXMLError when the text
// is not well-formed or its root is not "PresenceServer".
std::unique_ptr<TXMLDocument> GetStatistics(const QString& text, TXMLStatisticsType*& root);
