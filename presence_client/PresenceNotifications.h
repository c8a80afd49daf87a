#pragma once
// The notifications of the presence server: each handler checks the session identifier, reads its
// document into one of the reused data objects and raises the matching client event. The owner reads the
// objects during the event and copies what it keeps: the next message of the same kind overwrites them.
//
// The handlers run one message at a time on the thread that services the client's socket, each under the
// client's lock around the XML engine's document that the request builders share.

#include "core/Exception.h"
#include "core/Object.h"
#include "presence/XMLEngineU.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class TXMLDocument;
class TXMLStatisticsType;

enum TRegistrationStatus : uint8_t { rsUnknown, rsActive, rsInActive, rsSuspended };
enum TServiceStatus : uint8_t {
    ssUnknown,
    ssStartup,
    ssActive,
    ssShutdown,
    ssStopped,
    ssUnavailable,
    ssNotConfigured,
    ssSuspended
};

// The client events; the owner dispatches on them.
enum TPresenceClientEvent : int32_t {
    pceConnection = 1,     // connection state changed or the socket reported an error (ReasonCode)
    pceConfirmation = 2,   // a response with cause code 0 or -1 (EventObject: the response)
    pceFailure = 3,        // a response with any other cause code (EventObject: the response)
    pceKeepAliveReply = 4, // the reply to the client's keep-alive
    pceRegistration = 5,   // a registration reply (RegistrationStatus)
    pceServerConfig = 6,   // EventObject: the server configuration
    pceDriverConfig = 7,   // once per driver element (EventObject: the driver configuration)
    pcePresenceState = 8,  // EventObject: the presence state
    pceSystemStatus = 9,   // ServiceItems and ServerStatus
    pceStatistics = 10,    // LastStatistics
};

// Trace fields, each in double quotes, joined by commas.
QString PresenceFields(std::initializer_list<QString> fields);

TRegistrationStatus TxtToRegistrationStatus(const QString& text);
TServiceStatus TxtToServiceStatus(const QString& text);

class TStatusObject : public TObject {
public:
    QString Name;
    QString Type;
    TServiceStatus Status = ssUnknown;
    int32_t CauseCode = 0;
};

class TConfigParam {
public:
    QString Name;
    QString Value;
    QString ToString() const { return Name + QLatin1Char(':') + Value; }
};

// Parameters by name; a parameter keeps its value until a later one of the same name replaces it.
class TPlatformSettings {
public:
    void AddConfigParam(const QString& name, const QString& value);
    QString FindConfigParamValue(const QString& name) const;
    QString ToString() const;
    int Count() const { return int(FParams.size()); }

private:
    std::map<QString, TConfigParam> FParams;
};

class TServerConfiguration : public TObject {
public:
    QString LoggingFilename;
    int32_t LoggingLevel = 0;
    int32_t LoggingMaxFiles = 0;
    int32_t LoggingMaxFileLines = 0;
    int32_t MaxRate = 0;
    QString ServerIP;
    int32_t ServerPort = 0;
    int32_t ServerMaxConnections = 0;
    QString Encoding;
    QString ToString() const;
};

class TDriverConfiguration : public TObject {
public:
    QString Name;
    int32_t InstanceNumber = 0;
    QString DriverType;
    QString DriverSubType;
    QString Version;
    QString RepositoryName;
    QString DriverLibrary;
    int32_t SystemStartupTime = 0;
    int32_t RequestTimeout = 0;
    int32_t MinCache = 0;
    int32_t MaxCache = 0;
    TPlatformSettings PrimaryServerSettings;
    TPlatformSettings SecondaryServerSettings;
    QString ToString() const;
};

class TPresenceState : public TObject {
public:
    QString Driver;
    QString Tag;
    QString URI;
    int32_t StateCode = 0;
    QString State;
    QStringList SubStates;
    QString ToString() const;
};

class TResponse : public TObject {
public:
    int32_t CauseCode = 0;
    QString Cause;
    int32_t PlatformCauseCode = 0;
    QString PlatformCause;
    QString ToString() const;
};

// Where the handlers report: the client's events and its trace and error lines.
class IPresenceNotificationSink {
public:
    virtual ~IPresenceNotificationSink() = default;
    virtual void NotificationEvent(TPresenceClientEvent event) = 0;
    // Fields to be quoted and joined, or a line as it stands.
    virtual void NotificationTrace(const QString& line) = 0;
    virtual void NotificationError(const QString& line) = 0;
};

class TPresenceNotifications {
public:
    // The XML engine and the lock are the client's: the request builders use them too.
    TPresenceNotifications(TXMLEngine& engine, std::recursive_mutex& lock, IPresenceNotificationSink& sink);
    ~TPresenceNotifications();
    TPresenceNotifications(const TPresenceNotifications&) = delete;
    TPresenceNotifications& operator=(const TPresenceNotifications&) = delete;

    void ProcessRegistrationEvent(const QString& xml);
    // invokeId: the transaction number of the message, for the trace.
    void ProcessResponseEvent(const QString& xml, uint32_t invokeId);
    void ProcessSystemStatusEvent(const QString& xml);
    void ProcessPresenceStateEvent(const QString& xml);
    void ProcessDriverConfigEvent(const QString& xml);
    void ProcessServerConfigEvent(const QString& xml);
    void ProcessStatisticsEvent(const QString& xml);

    // Back to no session: no identifier, unknown registration, no server status, no service entries.
    void Reset();

    QString SessionID() const;
    TRegistrationStatus RegistrationStatus() const { return FRegistrationStatus.load(); }
    // A service entry of type "Server" is there and active; read by the owner on any thread.
    bool ServerActive() const { return FServerActive.load(); }
    // The service entry whose type is "Server"; nullptr until one arrives.
    TStatusObject* ServerStatus() const { return FServerStatus; }
    // By name; at most kMaxServiceItems.
    const std::map<QString, std::unique_ptr<TStatusObject>>& ServiceItems() const { return FServiceItems; }
    // The entries the last system status named, in its order: what its event changed.
    const std::vector<TStatusObject*>& LastServiceItems() const { return FLastServiceItems; }
    // A presence server has a few services; names beyond this many are not kept, so that a server naming
    // ever new ones neither grows the console nor the work of each notification.
    static constexpr size_t kMaxServiceItems = 256;
    TObject* EventObject() const { return FEventObject; }
    TXMLStatisticsType* LastStatistics() const { return FLastStatisticsRoot; }

    const TServerConfiguration& ServerConfiguration() const { return FServerConfiguration; }
    const TDriverConfiguration& DriverConfiguration() const { return FDriverConfiguration; }
    const TResponse& Response() const { return FResponse; }
    const TPresenceState& PresenceState() const { return FPresenceState; }

private:
    enum TSessionRule : uint8_t {
        srEmptyOrHeld, // an empty identifier or the one held
        srHeldOrNone,  // the one held, or any while none is held
        srHeldExactly, // the one held (both empty counts as equal)
    };
    // Under the lock: loads the text and returns the root; nullptr (traced) when it is missing.
    TXMLNode* LoadRoot(const QString& xml, const char* handler);
    bool SessionAccepted(TXMLNode* root, const char* handler, TSessionRule rule);
    void Trace(std::initializer_list<QString> fields);
    void Raise(TPresenceClientEvent event, TObject* eventObject);
    void ReportException(const char* handler);

    TXMLEngine& FEngine;
    std::recursive_mutex& FLock;
    IPresenceNotificationSink& FSink;
    mutable std::mutex FSessionLock; // the identifier is read by request builders on other threads
    QString FSessionID;
    std::atomic<TRegistrationStatus> FRegistrationStatus{rsUnknown};
    std::atomic<bool> FServerActive{false};
    TStatusObject* FServerStatus = nullptr;
    std::map<QString, std::unique_ptr<TStatusObject>> FServiceItems;
    std::vector<TStatusObject*> FLastServiceItems; // entries of FServiceItems
    TObject* FEventObject = nullptr;
    TServerConfiguration FServerConfiguration;
    TDriverConfiguration FDriverConfiguration;
    TResponse FResponse;
    TPresenceState FPresenceState;
    std::unique_ptr<TXMLDocument> FLastStatistics;
    TXMLStatisticsType* FLastStatisticsRoot = nullptr;
};
