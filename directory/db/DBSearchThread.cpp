#include "directory/db/DBSearchThread.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "directory/db/DBSchema.h"
#include "directory/db/DBSearchInfo.h"
#include "platform/Messages.h"
#include "session/contacts/ContactRows.h"
#include "session/threads/UtilityThreads.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

// "TDBSearchThread.<routine>", then the text when there is one.
void WriteSearchThreadLog(const char* routine, const char* text = nullptr) {
    if (!G_LoggingOn || !G_DBLoggingOn) return;
    QString line = QStringLiteral("\"TDBSearchThread.") + QLatin1String(routine) + QLatin1Char('"');
    if (text) line += QStringLiteral(",\"") + QLatin1String(text) + QLatin1Char('"');
    GP_WriteTraceLog(line);
}

void WriteSearchLog(const char* text) {
    WriteSearchThreadLog("PerformSearch", text);
}

const char* const kDirTypeNames[] = {"dtDirectory",        "dtAlternate",       "dtPresence",
                                     "dtAlternateNumbers", "dtAlternatePicker", "dtSpeedDial",
                                     "dtCallsInProgress",  "dtCrossTab"};

// The list kinds that search nothing while the operator may not view contacts: the main directory, the
// alternate picker and the cross tab.
bool NeedsContactView(int32_t listKind) {
    return listKind == 0 || listKind == 4 || listKind == 7;
}

} // namespace

TDBSearchThread::TDBSearchThread(IDBSearchHost& host, const QString& driver)
    : FHost(host), FDatabase(*this, driver) {
    WriteSearchThreadLog("Create");
}

TDBSearchThread::~TDBSearchThread() {
    WriteSearchThreadLog("Destroy");
    Stop();
}

void TDBSearchThread::Stop() {
    requestInterruption();
    FWake.notify_all();
    // The thread may be waiting for the main thread (a status or a result to show).
    if (platform::IsMainThread()) platform::pumpUntil([&] { return !isRunning(); }, 60000);
    wait();
    // The thread's last step takes the lock; taking it here orders everything it did before whatever
    // follows, in a way race detectors see (QThread::wait's own synchronisation is invisible to them).
    std::lock_guard<std::mutex> guard(FLock);
}

QString TDBSearchThread::StatusText() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FStatusText;
}

void TDBSearchThread::SetStatus(const QString& text, TDBStatusEvent event) {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FStatusText = text;
    }
    GP_CatchLogContinue(
        event == dseNone ? "TDBSearchThread.UpdateStatusBar" : "TDBSearchThread.UpdateDBStatus", [&] {
            platform::Synchronize([&] {
                if (event == dseNone)
                    FHost.UpdateStatusBar(text);
                else
                    FHost.UpdateDBStatus(text, event);
            });
        });
}

void TDBSearchThread::SchemaDiscovered(const TDBDiscovery& discovery) {
    GP_CatchLogContinue("TDBSearchThread.SchemaDiscovered",
                        [&] { platform::Synchronize([&] { FHost.SchemaDiscovered(discovery); }); });
}

void TDBSearchThread::DatabaseConnected() {
    SetStatus(QStringLiteral("Database connected"), dseConnected);
}

void TDBSearchThread::DatabaseDisconnected(bool) {
    // The reconnect of a disconnect nobody asked for is the database object's.
    SetStatus(QStringLiteral("Database not connected"), dseDisconnected);
}

void TDBSearchThread::StartSubsetSearch(TDBSearchInfo& info, bool flag) {
    {
        // Only the list's own running search is cancelled: another list's goes on to be shown.
        std::lock_guard<std::mutex> guard(FLock);
        if (FRunningInfo == info.Id) FCancelSearch = true;
    }
    info.ClearSearch();
    if (!FHost.CanViewContacts() && NeedsContactView(info.ListKind)) return;
    FLive[info.Id] = &info;
    TJob job{info.Id, info.Request(), FHost.StatementSettings(), flag};
    {
        std::lock_guard<std::mutex> guard(FLock);
        FRequests.push_back(std::move(job));
    }
    FWake.notify_all();
}

void TDBSearchThread::Forget(const TDBSearchInfo& info) {
    FLive.erase(info.Id);
    std::lock_guard<std::mutex> guard(FLock);
    std::erase_if(FRequests, [&](const TJob& job) { return job.InfoId == info.Id; });
}

bool TDBSearchThread::SearchWaiting() const {
    std::lock_guard<std::mutex> guard(FLock);
    return !FRequests.empty() && !FRequests.front().Flag;
}

bool TDBSearchThread::Overtaken(uint64_t infoId) const {
    std::lock_guard<std::mutex> guard(FLock);
    return std::any_of(FRequests.begin(), FRequests.end(),
                       [infoId](const TJob& job) { return job.InfoId == infoId && !job.Flag; });
}

void TDBSearchThread::ReleaseResultList(std::unique_ptr<TDBCustomSearchList> list) {
    if (list) FHost.AddOfflineEvent(std::move(list), retClearDBSearchList, 0);
}

void TDBSearchThread::run() {
    GP_CatchLogContinue("TDBSearchThread.Execute", [&] {
        FDatabase.SetConnectedState(true);
        while (!isInterruptionRequested()) {
            TJob job;
            {
                std::unique_lock<std::mutex> guard(FLock);
                FWake.wait_for(guard, std::chrono::milliseconds(10),
                               [&] { return !FRequests.empty() || isInterruptionRequested(); });
                if (FRequests.empty()) continue;
                job = std::move(FRequests.front());
                FRequests.pop_front();
                FRunningInfo = job.InfoId;
                FCancelSearch = false;
            }
            GP_CatchLogContinue("TDBSearchThread.Execute", [&] { PerformSearch(job); });
            std::lock_guard<std::mutex> guard(FLock);
            FRunningInfo = 0;
        }
    });
    FSearchConnection.Drop();
    std::lock_guard<std::mutex> guard(FLock);
}

void TDBSearchThread::PerformSearch(TJob& job) {
    if (!FDatabase.GetConnectedState()) {
        WriteSearchLog("Exiting: disconnected from DB");
        return;
    }
    if (Overtaken(job.InfoId)) {
        WriteSearchLog("Exiting: a search is already waiting");
        return;
    }
    const int32_t kind = job.Request.ListKind;
    if (G_LoggingOn && G_DBLoggingOn)
        GP_WriteTraceLog(QStringLiteral("\"TDBSearchThread.PerformSearch\",\"Enter\",") +
                         QLatin1String(kind >= 0 && kind < 8 ? kDirTypeNames[kind] : "?"));
    if (job.Request.SearchTerms.empty() && !FHost.DBAutoSearch()) {
        WriteSearchLog("Exiting: empty search array or auto search disabled");
        return;
    }
    FSearching = true;
    // The database may be lost and connected again while the search runs, on another thread: its
    // connection then is not the one searched.
    const uint64_t generation = FDatabase.ConnectionGeneration();
    std::unique_ptr<TDBCustomSearchList> result;
    GP_CatchLogContinue("TDBSearchThread.PerformSearch",
                        [&] { result = RunSearch(job.Request, job.Settings); });
    // A search that ended early shows no rows, like one without any; a cancelled one, or one overtaken by
    // a newer request or a lost database, shows nothing and its result goes unseen.
    GP_CatchLogContinue("TDBSearchThread.PerformSearch", [&] {
        if (Current(job.InfoId, generation) && Deliver(job.InfoId, generation, result))
            SetStatus(QStringLiteral("Database connected"), dseNone);
    });
    ReleaseResultList(std::move(result));
    FSearching = false;
    WriteSearchLog("Exit");
}

std::unique_ptr<TDBCustomSearchList> TDBSearchThread::RunSearch(TDBSearchRequest& request,
                                                                const TDBStatementSettings& settings) {
    SetStatus(QStringLiteral("Database searching"), dseNone);
    if (request.Allocations.empty()) {
        WriteSearchLog("Exiting: no directory group in the list");
        return nullptr;
    }
    TDBConnection* connection = FSearchConnection.Get(FDatabase);
    if (!connection) {
        WriteSearchLog("Exiting: Database has been disconnected elsewhere");
        return nullptr;
    }
    const TDBSchema schema = FHost.Schema();
    const TSQLClause clause = [&] {
        // The keys hold the connection only while the statement is built: a connection lost under the
        // statement is closed while nothing holds it any more.
        TDBPhoneticKeys keys(connection->Database());
        return TDBStatementBuilder(settings, schema, &keys).Build(request, &FCancelSearch);
    }();
    if (!clause.Valid) {
        WriteSearchLog("Exiting: failed to build SQL statement");
        return nullptr;
    }
    if (Cancelled()) {
        WriteSearchLog("Exiting: query or thread terminated");
        return nullptr;
    }
    return ReadResult(*connection, clause);
}

std::unique_ptr<TDBCustomSearchList> TDBSearchThread::ReadResult(TDBConnection& connection,
                                                                 const TSQLClause& clause) {
    QSqlQuery query(connection.Database());
    query.setForwardOnly(true);
    bool ran = query.prepare(clause.Text());
    if (ran) {
        for (const TSQLParam& param : clause.Params)
            query.bindValue(QLatin1Char(':') + param.Name, param.Value);
        ran = query.exec();
    }
    if (!ran) {
        const TDBError error = connection.SetStatementError(query.lastError());
        query = QSqlQuery();
        // A lost connection disconnects the database, which queues the reconnect; this one is dropped.
        if (FDatabase.HandleDBError(QStringLiteral("TDBSearchThread.PerformSearch"), error) ==
            dbeLostConnection)
            FSearchConnection.Drop();
        return nullptr;
    }
    if (Cancelled() || !query.next()) {
        WriteSearchLog("Exiting: no results or query or thread terminated (4)");
        return nullptr;
    }
    auto list = std::make_unique<TDBCustomSearchList>();
    IDBDisplayObjects& objects = GP_Service<IDBDisplayObjects>();
    // No contact is freed while a search still enters it.
    std::unique_lock<std::recursive_mutex> lock;
    if (G_CriticalSections) lock = std::unique_lock(G_CriticalSections->DBSearchListLock);
    do {
        if (TCustomContactRepository* contact = objects.CreateDBDisplayObject(query, *list))
            list->Add(QString(), contact);
    } while (!Cancelled() && query.next());
    return list;
}

bool TDBSearchThread::Current(uint64_t infoId, uint64_t generation) const {
    return !Cancelled() && FDatabase.GetConnectedState() && FDatabase.ConnectionGeneration() == generation &&
           !Overtaken(infoId);
}

bool TDBSearchThread::Deliver(uint64_t infoId, uint64_t generation,
                              std::unique_ptr<TDBCustomSearchList>& result) {
    bool current = false;
    platform::Synchronize([&] {
        // Asked again on the main thread, which queues the requests: one may have come since.
        current = Current(infoId, generation);
        if (!current) return;
        const auto it = FLive.find(infoId);
        if (it == FLive.end()) return;
        it->second->TakeResult(std::move(result));
    });
    return current;
}
