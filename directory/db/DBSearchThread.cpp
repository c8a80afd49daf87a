#include "directory/db/DBSearchThread.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "directory/db/DBSchema.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

void WriteSearchLog(const char* text) {
    if (G_LoggingOn && G_DBLoggingOn)
        GP_WriteTraceLog(QStringLiteral("\"TDBSearchThread.PerformSearch\",\"") + QLatin1String(text) +
                         QLatin1Char('"'));
}

// Column 17 of the contact column list.
constexpr int kContactRefColumn = 17;

} // namespace

TDBSearchThread::TDBSearchThread(IDBSearchHost& host, TDirectDBObject& database)
    : FHost(host), FDatabase(database) {}

TDBSearchThread::~TDBSearchThread() {
    Stop();
}

void TDBSearchThread::Stop() {
    requestInterruption();
    FWake.notify_all();
    wait();
    // The thread's last step takes the lock; taking it here orders everything it did before whatever
    // follows, in a way race detectors see (QThread::wait's own synchronisation is invisible to them).
    std::lock_guard<std::mutex> guard(FLock);
}

void TDBSearchThread::StartSubsetSearch(TDBSearchJob job) {
    if (FSearching) FCancelSearch = true;
    {
        std::lock_guard<std::mutex> guard(FLock);
        FRequests.push_back(std::move(job));
    }
    FWake.notify_all();
}

bool TDBSearchThread::SearchWaiting() const {
    std::lock_guard<std::mutex> guard(FLock);
    return !FRequests.empty() && !FRequests.front().UseDefaultSort;
}

void TDBSearchThread::run() {
    GP_CatchLogContinue("TDBSearchThread.Execute", [&] {
        FDatabase.SetConnectedState(true);
        while (!isInterruptionRequested()) {
            TDBSearchJob job;
            {
                std::unique_lock<std::mutex> guard(FLock);
                FWake.wait_for(guard, std::chrono::milliseconds(10),
                               [&] { return !FRequests.empty() || isInterruptionRequested(); });
                if (FRequests.empty()) continue;
                job = std::move(FRequests.front());
                FRequests.pop_front();
            }
            GP_CatchLogContinue("TDBSearchThread.Execute", [&] { PerformSearch(job); });
        }
        FSearchConnection.reset();
    });
    std::lock_guard<std::mutex> guard(FLock);
}

void TDBSearchThread::PerformSearch(const TDBSearchJob& job) {
    if (!FDatabase.GetConnectedState()) {
        WriteSearchLog("Exiting: disconnected from DB");
        return;
    }
    if (SearchWaiting()) {
        WriteSearchLog("Exiting: a search is already waiting");
        return;
    }
    if (job.Request.SearchTerms.empty() && !FHost.DBAutoSearch()) {
        WriteSearchLog("Exiting: empty search array or auto search disabled");
        return;
    }
    FSearching = true;
    FCancelSearch = false;
    struct TSearchingGuard {
        std::atomic<bool>& Flag;
        ~TSearchingGuard() { Flag = false; }
    } searching{FSearching};

    FHost.StatusText(QStringLiteral("Database searching"));
    if (job.Request.Allocations.empty()) {
        WriteSearchLog("Exiting: no directory group in the list");
        return;
    }
    // The search connection is the thread's own; a reconnect of the database opens it again.
    if (!FSearchConnection || !FSearchConnection->IsOpen())
        FSearchConnection = FDatabase.OpenThreadConnection(QStringLiteral("SearchConnection"));
    if (!FSearchConnection) {
        WriteSearchLog("Exiting: Database has been disconnected elsewhere");
        return;
    }
    const TDBStatementSettings settings = FHost.StatementSettings();
    const TDBSchema schema = FHost.Schema();
    TDBPhoneticKeys keys(FSearchConnection->Database());
    TDBSearchRequest request = job.Request;
    const TSQLClause clause = TDBStatementBuilder(settings, schema, &keys).Build(request, &FCancelSearch);
    if (!clause.Valid) {
        WriteSearchLog("Exiting: failed to build SQL statement");
        return;
    }
    if (Cancelled()) {
        WriteSearchLog("Exiting: query or thread terminated");
        return;
    }
    QSqlQuery query(FSearchConnection->Database());
    query.setForwardOnly(true);
    bool ran = query.prepare(FHost.StatementText(clause));
    if (ran) {
        for (const TSQLParam& param : clause.Params)
            query.bindValue(QLatin1Char(':') + param.Name, param.Value);
        ran = query.exec();
    }
    if (!ran) {
        const TDBError error = FSearchConnection->SetStatementError(query.lastError());
        if (FDatabase.HandleDBError(QStringLiteral("TDBSearchThread.PerformSearch"), error) ==
            dbeLostConnection)
            FSearchConnection.reset();
        return;
    }
    std::vector<QString> refs;
    while (!Cancelled() && query.next())
        refs.push_back(
            GP_DBFieldString(query.value(kContactRefColumn), QStringLiteral("Contact_Unique_Ref")));
    query.finish();
    // A cancelled search, or one overtaken by a newer request or a lost database, shows nothing.
    if (Cancelled() || !FDatabase.GetConnectedState() || SearchWaiting()) {
        WriteSearchLog("Exiting: query or thread terminated");
        return;
    }
    FHost.ShowResult(job.ViewId, refs);
    FHost.StatusText(QStringLiteral("Database connected"));
}
