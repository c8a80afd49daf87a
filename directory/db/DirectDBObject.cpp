/*
 * Opens and closes the main database connection and gives each reading thread a connection of its
 * own. A connect fetches the property refs, reads the schema and then tells the host; a failed
 * connect or an unrequested disconnect queues a reconnect event instead. Each successful open and
 * each close of the main connection raises a generation number, by which the thread connections
 * notice that they are out of date. FLock guards opening and closing, FRefsLock the refs and the
 * schema, and FThreadLock the map of thread connections.
 */
#include "directory/db/DirectDBObject.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "session/contacts/ContactList.h"

#include <QSqlError>

#include <optional>

namespace {

void WriteDBLog(const QString& text) {
    if (G_LoggingOn && G_DBLoggingOn) GP_WriteTraceLog(text);
}

} // namespace

QString IDirectDBHost::PropertyRefByName(const QString& name) {
    // Without a property list the result is empty, the same as for an unknown name.
    const TContactProperty* property =
        G_ContactPropertiesList ? G_ContactPropertiesList->FindByName(name) : nullptr;
    return property ? property->PropertyRef : QString();
}

TDirectDBObject::TDirectDBObject(IDirectDBHost& host, const QString& driver)
    : FHost(host), FDriver(driver), FMain(QStringLiteral("MainConnection"), driver) {}

TDirectDBObject::~TDirectDBObject() {
    // The threads that read have ended by now; what they left open goes here.
    std::lock_guard<std::mutex> guard(FThreadLock);
    FThreadConnections.clear();
}

void TDirectDBObject::UpdatePropertyRefs() {
    GP_CatchLogContinue("TDirectDBObject.AfterConnectEvent", [&] {
        const QString alternate = FHost.PropertyRefByName(QStringLiteral("ALTERNATE_CONTACT_REF"));
        const QString assistant = FHost.PropertyRefByName(QStringLiteral("ASSISTANT_CONTACT_REF"));
        std::lock_guard<std::mutex> guard(FRefsLock);
        // An empty ref means the property was not found, so the value from an earlier connect
        // stays.
        if (!alternate.isEmpty()) FAlternatePropertyRef = alternate;
        if (!assistant.isEmpty()) FAssistantPropertyRef = assistant;
    });
}

void TDirectDBObject::DiscoverSchema() {
    GP_CatchLogContinue("TDirectDBObject.AfterConnectEvent", [&] {
        TDBDiscovery discovery;
        TDBError error;
        bool read = false;
        {
            // The connect's own thread and connection.
            std::lock_guard<std::recursive_mutex> guard(FLock);
            // Another thread may have closed the connection since the open, as FLock was released
            // in between.
            if (!FMain.IsOpen()) return;
            read = GP_ReadDBSchema(FMain.Database(), discovery, error);
        }
        // Handled after FLock is released: a lost connection ends in a host callback that may wait
        // for the main thread, which could itself be waiting for FLock in DisconnectDB.
        if (!read) {
            HandleDBError(QStringLiteral("TDirectDBObject.AfterConnectEvent"), error);
            return;
        }
        // Needs UpdatePropertyRefs to have run first, otherwise the schema would carry the ref of
        // an earlier connect.
        discovery.Schema.AlternatePropertyRef = AlternatePropertyRef();
        {
            std::lock_guard<std::mutex> guard(FRefsLock);
            FSchema = discovery.Schema;
        }
        FHost.SchemaDiscovered(discovery);
    });
}

TDBSchema TDirectDBObject::Schema() const {
    std::lock_guard<std::mutex> guard(FRefsLock);
    return FSchema;
}

QString TDirectDBObject::AlternatePropertyRef() const {
    std::lock_guard<std::mutex> guard(FRefsLock);
    return FAlternatePropertyRef;
}

QString TDirectDBObject::AssistantPropertyRef() const {
    std::lock_guard<std::mutex> guard(FRefsLock);
    return FAssistantPropertyRef;
}

void TDirectDBObject::ScheduleReconnect() {
    const int32_t delay = FHost.RetryLostConnectionDelayMs();
    if (delay > 0) FHost.AddOfflineEvent(retReconnectDB, delay);
}

// Connecting has three outcomes: already open does nothing, a new connection is announced, and a
// failure schedules a retry. An exception during the open leaves both flags false and so counts as
// a failure.
void TDirectDBObject::SetConnectedState(bool connect) {
    if (!connect) {
        Disconnect(false);
        return;
    }
    bool connected = false;
    bool already = false;
    GP_CatchLogContinue("TDirectDBObject.SetConnectedState", [&] {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        already = FMain.IsOpen();
        if (already) return;
        WriteDBLog(QStringLiteral("\"TDirectDBObject.SetConnectedState\",\"Connecting to Database...\""));
        const TDBConnectionDetails details = FHost.DatabaseDetails();
        connected = FMain.Open(details, FHost.ConnectionString(details));
        WriteDBLog(QStringLiteral(
            "\"TDirectDBObject.SetConnectedState\",\"Connection/Disconnection command executed\""));
        if (!connected)
            WriteDBLog(QStringLiteral("\"TDirectDBObject.SetConnectedState\",\"") +
                       FMain.LastError().Message + QLatin1Char('"'));
    });
    if (already) return;
    if (connected) {
        ++FGeneration;
        UpdatePropertyRefs();
        DiscoverSchema();
        // A connection lost during the discovery was reported as a disconnect already.
        if (GetConnectedState())
            GP_CatchLogContinue("TDirectDBObject.AfterConnectEvent", [&] { FHost.DatabaseConnected(); });
        return;
    }
    ScheduleReconnect();
}

// The requested flag decides whether a retry is queued. Callers racing to disconnect are sorted
// out under FLock: the first closes the connection and reports it, the later ones find it closed
// and return, so one loss gives one report and one reconnect event.
void TDirectDBObject::Disconnect(bool requested) {
    bool wasOpen = false;
    {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        wasOpen = FMain.IsOpen();
        if (!wasOpen) return;
        WriteDBLog(QStringLiteral("\"TDirectDBObject.SetConnectedState\",\"Disconnecting Database...\""));
        // Before the close: whoever began work on this connection sees it gone even once connected again.
        ++FGeneration;
        FMain.Close();
    }
    // Called without FLock, since the host may block until the main thread has shown the change.
    GP_CatchLogContinue("TDirectDBObject.AfterDisconnectEvent",
                        [&] { FHost.DatabaseDisconnected(requested); });
    if (!requested) ScheduleReconnect();
}

bool TDirectDBObject::GetConnectedState() const {
    return FMain.IsOpen();
}

void TDirectDBObject::DisconnectDB() {
    Disconnect(true);
}

void TDirectDBObject::ReconnectDB() {
    WriteDBLog(QStringLiteral("\"TDBSearchThread.ReconnectDB\""));
    if (GetConnectedState()) {
        WriteDBLog(QStringLiteral("\"TDBSearchThread.ReconnectDB\",\"Already Connected\""));
        return;
    }
    SetConnectedState(true);
}

// Gives nullptr when the main connection is down or the open fails. A failed open here neither
// disconnects the main connection nor schedules a retry.
std::unique_ptr<TDBConnection> TDirectDBObject::OpenThreadConnection(const QString& name) {
    if (!GetConnectedState()) return nullptr;
    auto connection = std::make_unique<TDBConnection>(name, FDriver);
    const TDBConnectionDetails details = FHost.DatabaseDetails();
    if (!connection->Open(details, FHost.ConnectionString(details))) return nullptr;
    return connection;
}

TDBErrorKind TDirectDBObject::HandleDBError(const QString& routine, const TDBError& error) {
    WriteDBLog(QStringLiteral("\"DBObjects.HandleDBError\",\"ErrorRoutine:") + routine +
               QStringLiteral("\",\"Error:") + error.Message + QStringLiteral("\",\"ErrorCode:") +
               QString::number(error.Code) + QStringLiteral("\""));
    // A loss seen on any thread's connection takes the main one down too, which makes the other
    // threads' connections stale.
    if (error.Kind == dbeLostConnection && GetConnectedState()) Disconnect(false);
    return error.Kind;
}

bool TDBThreadConnection::IsCurrent(const TDirectDBObject& database) const {
    return FConnection && FConnection->IsOpen() && FGeneration == database.ConnectionGeneration();
}

TDBConnection* TDBThreadConnection::Get(TDirectDBObject& database) {
    // Read before the open, so a change during it is not missed. If 5 is read and the main
    // connection is lost and reopened meanwhile, making it 7, the new connection is stored with 5
    // and the next call replaces it.
    const uint64_t generation = database.ConnectionGeneration();
    if (FConnection && !IsCurrent(database)) FConnection.reset();
    // A failed open leaves FConnection empty, so the next call tries again.
    if (!FConnection) {
        FConnection = database.OpenThreadConnection(FRole);
        FGeneration = generation;
    }
    return FConnection.get();
}

TDBConnection* TDirectDBObject::ThreadConnection() {
    if (!GetConnectedState()) return nullptr;
    TDBThreadConnection* own = nullptr;
    {
        std::lock_guard<std::mutex> guard(FThreadLock);
        // The lock covers finding or adding the entry, not the slow open that follows. The pointer
        // stays usable afterwards because an entry is erased only by its own thread or by the
        // destructor.
        own = &FThreadConnections.try_emplace(std::this_thread::get_id(), QStringLiteral("LookupConnection"))
                   .first->second;
    }
    // Must be asked before Get, which makes the connection current; it decides only whether the
    // log line is written.
    const bool reopen = !own->IsCurrent(*this);
    TDBConnection* connection = own->Get(*this);
    if (reopen && connection)
        WriteDBLog(
            QStringLiteral("\"TDirectDBObject.AfterLookupConnectEvent\",\"Lookup Connection Connected\""));
    return connection;
}

void TDirectDBObject::ReleaseThreadConnection() {
    // Moved out of the map so that closing does not hold FThreadLock and keep other threads from
    // their connections.
    std::optional<TDBThreadConnection> connection;
    {
        std::lock_guard<std::mutex> guard(FThreadLock);
        const auto it = FThreadConnections.find(std::this_thread::get_id());
        if (it == FThreadConnections.end()) return;
        connection.emplace(std::move(it->second));
        FThreadConnections.erase(it);
    }
    // Closed here, on its own thread.
    connection.reset();
}

// Runs a statement on the calling thread's connection and returns the executed query, not yet
// moved to its first row. A nullptr means no connection, a failed prepare or a failed execution;
// an empty result still returns a query.
QSqlQuery* TDirectDBObject::Execute(const QString& routine, const QString& text,
                                    const TSQLParamValues& params) {
    TDBConnection* connection = ThreadConnection();
    if (!connection) return nullptr;
    QSqlQuery* query = connection->Prepared(text);
    if (query) {
        for (const TSQLParam& param : params)
            query->bindValue(QLatin1Char(':') + param.Name, param.Value);
        if (query->exec()) return query;
        // Copies the query's error to the connection, where the shared failure path below reads
        // it. The query is finished before that path, which may disconnect the database.
        connection->SetStatementError(query->lastError());
        query->finish();
    }
    HandleDBError(routine, connection->LastError());
    return nullptr;
}
