#pragma once
// The thread that runs the directory lists' database searches: requests are queued by the main thread, a
// newer request cancels the running search, a search that finds a newer one waiting does nothing, and
// only a search that ran to its end with nothing waiting is shown. The thread connects the database when
// it starts and searches on a connection of its own.

#include "directory/db/DBSearchStatement.h"
#include "directory/db/DirectDBObject.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

struct TDBSearchJob {
    int32_t ViewId = 0; // the list that asked
    TDBSearchRequest Request;
    bool UseDefaultSort = false; // a flagged request is not replaced by a newer one
};

// What the search thread asks of its owner; called on the search thread.
class IDBSearchHost {
public:
    virtual ~IDBSearchHost() = default;
    // Whether a search without terms lists the whole allocation.
    virtual bool DBAutoSearch() = 0;
    virtual TDBStatementSettings StatementSettings() = 0;
    virtual TDBSchema Schema() = 0;
    // The statement's text as the database runs it.
    virtual QString StatementText(const TSQLClause& clause) { return clause.Text(); }
    // The status bar's database text ("Database searching", "Database connected").
    virtual void StatusText(const QString& text) = 0;
    // The result of a shown search: the contacts' references in the rows' order.
    virtual void ShowResult(int32_t viewId, const std::vector<QString>& contactRefs) = 0;
};

class TDBSearchThread : public QThread {
public:
    TDBSearchThread(IDBSearchHost& host, TDirectDBObject& database);
    ~TDBSearchThread() override;

    // Main thread: cancels the running search and queues the request.
    void StartSubsetSearch(TDBSearchJob job);
    // A request waits and the oldest one is not flagged.
    bool SearchWaiting() const;
    // Asks the thread to end and waits for it.
    void Stop();

protected:
    void run() override;

private:
    void PerformSearch(const TDBSearchJob& job);
    bool Cancelled() const { return FCancelSearch.load() || isInterruptionRequested(); }

    IDBSearchHost& FHost;
    TDirectDBObject& FDatabase;
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TDBSearchJob> FRequests;
    std::atomic<bool> FSearching{false};
    std::atomic<bool> FCancelSearch{false};
    std::unique_ptr<TDBConnection> FSearchConnection; // the search thread's own
};
