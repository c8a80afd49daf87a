#pragma once
// The directory database's connection state: the main connection that says whether the database is
// connected, the threads' own connections opened with the same details, the lost-connection rule and the
// reconnect schedule.

#include "directory/db/DBConnection.h"
#include "session/base/RuntimeEventList.h"

#include <memory>
#include <mutex>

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
    // The main connection came up, or went down (requested: the console asked for the disconnect).
    virtual void DatabaseConnected() = 0;
    virtual void DatabaseDisconnected(bool requested) = 0;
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
    // The common handler of a reader's database error: a lost connection disconnects the database
    // unasked, which queues the reconnect; other errors are only logged. Answers the error's kind.
    TDBErrorKind HandleDBError(const QString& routine, const TDBError& error);

    // The main connection, for the thread that connected it.
    TDBConnection& MainConnection() { return FMain; }

private:
    void ScheduleReconnect();
    void Disconnect(bool requested);

    IDirectDBHost& FHost;
    QString FDriver;
    // Serialises connects and disconnects, which several threads may start.
    mutable std::recursive_mutex FLock;
    TDBConnection FMain;
};
