#pragma once
// The directory database's connection state: the main connection that says whether the database is
// connected, the threads' own connections opened with the same details, the lost-connection rule and the
// reconnect schedule.

#include "directory/db/DBConnection.h"
#include "directory/db/DBSchema.h"
#include "directory/db/DBSearchStatement.h"
#include "session/threads/RuntimeEventList.h"

#include <QSqlQuery>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// What the database object asks of its owner (the database search thread), given at creation.
class IDirectDBHost {
public:
    virtual ~IDirectDBHost() = default;
    // The session's database details, read afresh for every connect (the password too).
    virtual TDBConnectionDetails DatabaseDetails() = 0;
    // What the driver opens with those details.
    virtual QString ConnectionString(const TDBConnectionDetails& details) {
        return GP_DBConnectionString(details);
    }
    // Milliseconds before a failed or lost connection is tried again; 0 or less: never.
    virtual int32_t RetryLostConnectionDelayMs() = 0;
    // Queues a runtime event delayMs from now (the reconnect).
    virtual void AddOfflineEvent(TRuntimeEventType eventType, int32_t delayMs) = 0;
    // What a connect found of the database's columns and indexes; the console marks its display columns.
    virtual void SchemaDiscovered(const TDBDiscovery& discovery) { (void)discovery; }
    // The contact property reference of that property name, from the session's property list; empty
    // when it does not know the name.
    virtual QString PropertyRefByName(const QString& name);
    // The main connection came up, or went down (requested: the console asked for the disconnect).
    virtual void DatabaseConnected() = 0;
    virtual void DatabaseDisconnected(bool requested) = 0;
};

class TDirectDBObject;

// A connection of one thread's own, opened with the database's details and opened again once the
// database has connected anew since (after a reconnect it may be another server). Used only on the
// thread that opened it.
class TDBThreadConnection {
public:
    explicit TDBThreadConnection(QString role) : FRole(std::move(role)) {}
    // Open, or opened now; nullptr when the database is not connected or the open fails.
    TDBConnection* Get(TDirectDBObject& database);
    // Whether Get would give the connection open now.
    bool IsCurrent(const TDirectDBObject& database) const;
    void Drop() { FConnection.reset(); }

private:
    QString FRole;
    std::unique_ptr<TDBConnection> FConnection;
    uint64_t FGeneration = 0;
};

class TDirectDBObject {
public:
    // driver: the Qt SQL driver of every connection (QODBC; tests use another).
    explicit TDirectDBObject(IDirectDBHost& host, const QString& driver = QStringLiteral("QODBC"));
    ~TDirectDBObject();

    // Connects or disconnects the main connection on the calling thread. A connect that fails queues
    // the reconnect; a disconnect asked for here is a requested one and queues nothing.
    void SetConnectedState(bool connect);
    bool GetConnectedState() const;
    // The console asks for the disconnect (the server announced another database): no reconnect.
    void DisconnectDB();
    // The reconnect event: connects unless connected.
    void ReconnectDB();

    // A connection of the calling thread's own, opened with the main connection's details; null when the
    // database is not connected or the open fails.
    std::unique_ptr<TDBConnection> OpenThreadConnection(const QString& name);
    // Counts the connects and disconnects: a thread's connection opened under an older count is stale,
    // and so is work begun under one.
    uint64_t ConnectionGeneration() const { return FGeneration.load(); }
    // The calling thread's reader connection: opened on this thread at its first use and again after each
    // reconnect of the database, kept for the thread until it calls ReleaseThreadConnection. Null while
    // the database is not connected or the open fails. Connections are never shared between threads.
    TDBConnection* ThreadConnection();
    // Closes the calling thread's reader connection; a thread that read calls it before it ends.
    void ReleaseThreadConnection();
    // Runs the statement with its parameters on the calling thread's connection; the query stands before
    // its first row, and the caller finishes it. Null when the database is not connected (the caller
    // logs "disconnected elsewhere") or when the statement failed, which went to HandleDBError.
    QSqlQuery* Execute(const QString& routine, const QString& text, const TSQLParamValues& params);

    // The property references of a contact's alternates and assistant: their defaults until a connect
    // finds the names in the session's property list. Any thread may read them.
    QString AlternatePropertyRef() const;
    // What the last connect found of the contact summary, with the alternate property reference; empty
    // until a connect read it.
    TDBSchema Schema() const;
    QString AssistantPropertyRef() const;
    static constexpr const char* kDefaultAlternatePropertyRef = "CPN000052";
    static constexpr const char* kDefaultAssistantPropertyRef = "CPN000051";
    // The common handler of a reader's database error: a lost connection disconnects the database
    // unasked, which queues the reconnect; other errors are only logged. Answers the error's kind.
    TDBErrorKind HandleDBError(const QString& routine, const TDBError& error);

    // The main connection, for the thread that connected it.
    TDBConnection& MainConnection() { return FMain; }

private:
    void ScheduleReconnect();
    void Disconnect(bool requested);
    void UpdatePropertyRefs();
    void DiscoverSchema();

    IDirectDBHost& FHost;
    QString FDriver;
    // Serialises connects and disconnects, which several threads may start.
    mutable std::recursive_mutex FLock;
    TDBConnection FMain;
    std::atomic<uint64_t> FGeneration{0};
    // The map under FThreadLock; each entry's contents only on the thread it belongs to.
    std::mutex FThreadLock;
    std::map<std::thread::id, TDBThreadConnection> FThreadConnections;
    mutable std::mutex FRefsLock;
    QString FAlternatePropertyRef = QString::fromLatin1(kDefaultAlternatePropertyRef);
    QString FAssistantPropertyRef = QString::fromLatin1(kDefaultAssistantPropertyRef);
    TDBSchema FSchema;
};
