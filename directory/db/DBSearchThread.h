#pragma once
// The thread that runs the directory lists' database searches: requests are queued by the main thread, a
// list's newer request cancels the running search of that list, a search that finds a newer one of its
// list waiting does nothing, and only a search that ran to its end with no newer one of its list waiting
// is shown. Lists do not overtake each other: each shows the result of its newest search. The thread owns the
// database object, connects the database when it starts, searches on a connection of its own, and reports the
// database's state to the console.

#include "directory/db/DBSearchStatement.h"
#include "directory/db/DirectDBObject.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

class TDBSearchInfo;
class TDBSearchThread;
class TDBCustomSearchList;
class TObject;

// Which of the console's reactions a database state change calls for.
enum TDBStatusEvent : uint8_t {
    dseNone,
    dseConnected,   // the directory tabs take the database again
    dseDisconnected // the directory tabs empty their lists
};

// What the search thread asks of its owner.
class IDBSearchHost {
public:
    virtual ~IDBSearchHost() = default;
    // Any thread.
    // The session's database details, read afresh for every connect (the password too).
    virtual TDBConnectionDetails DatabaseDetails() = 0;
    // What the driver opens with those details.
    virtual QString ConnectionString(const TDBConnectionDetails& details) {
        return GP_DBConnectionString(details);
    }
    // Milliseconds before a failed or lost connection is tried again; 0 or less: never.
    virtual int32_t RetryLostConnectionDelayMs() = 0;
    // Queues a runtime event delayMs from now, with its data (a result list to free, or none).
    virtual void AddOfflineEvent(std::unique_ptr<TObject> data, TRuntimeEventType eventType,
                                 int32_t delayMs) = 0;
    // Search thread.
    // Whether a search without terms lists the whole allocation.
    virtual bool DBAutoSearch() = 0;
    virtual TDBSchema Schema() = 0;
    // Main thread.
    // The settings of a search's statement, taken as the search is queued: the operator's choices (the
    // phonetic ones among them) stay the main thread's, and each search runs with those it was asked with.
    virtual TDBStatementSettings StatementSettings() = 0;
    // Whether the operator may view contacts; the main directory, the alternate picker and the cross tab
    // search nothing otherwise.
    virtual bool CanViewContacts() { return true; }
    // The status bar's database panel ("Database searching", "Database connected").
    virtual void UpdateStatusBar(const QString& text) = 0;
    // The database came up or went down: the status text, the toasts and the directory tabs follow.
    virtual void UpdateDBStatus(const QString& text, TDBStatusEvent event) = 0;
    // What a connect found of the database's columns and indexes, before the connection is reported.
    virtual void SchemaDiscovered(const TDBDiscovery& discovery) { (void)discovery; }
};

class TDBSearchThread : public QThread, private IDirectDBHost {
public:
    // driver: the Qt SQL driver of every connection (QODBC; tests use another).
    explicit TDBSearchThread(IDBSearchHost& host, const QString& driver = QStringLiteral("QODBC"));
    // Stops the thread (see Stop).
    ~TDBSearchThread() override;

    TDirectDBObject& Database() { return FDatabase; }
    bool IsDBConnected() const { return FDatabase.GetConnectedState(); }
    // The console asks for the disconnect: nothing is retried.
    void DisconnectDB() { FDatabase.DisconnectDB(); }
    // The reconnect event: connects unless connected.
    void ReconnectDB() { FDatabase.ReconnectDB(); }
    // The status bar's database text as the thread last set it.
    QString StatusText() const;

    // Main thread: cancels the running search, empties the info's view and queues the info's request.
    void StartSubsetSearch(TDBSearchInfo& info, bool flag);
    // Main thread: the info is going away; its waiting requests go and its result is never delivered.
    void Forget(const TDBSearchInfo& info);
    // A request waits and the oldest one is not flagged.
    bool SearchWaiting() const;
    // A request of that list waits that is not flagged: the list's running or older search is overtaken.
    bool Overtaken(uint64_t infoId) const;
    // Queues the list to be freed on the runtime events thread, with each contact no other list holds.
    void ReleaseResultList(std::unique_ptr<TDBCustomSearchList> list);
    // Asks the thread to end and waits for it; the main thread keeps processing its events meanwhile,
    // since the thread may be waiting for it.
    void Stop();

protected:
    void run() override;

private:
    struct TJob {
        uint64_t InfoId = 0;
        TDBSearchRequest Request;
        TDBStatementSettings Settings;
        bool Flag = false; // a flagged request is not replaced by a newer one
    };

    // IDirectDBHost
    TDBConnectionDetails DatabaseDetails() override { return FHost.DatabaseDetails(); }
    QString ConnectionString(const TDBConnectionDetails& details) override {
        return FHost.ConnectionString(details);
    }
    int32_t RetryLostConnectionDelayMs() override { return FHost.RetryLostConnectionDelayMs(); }
    void AddOfflineEvent(TRuntimeEventType eventType, int32_t delayMs) override {
        FHost.AddOfflineEvent(nullptr, eventType, delayMs);
    }
    void SchemaDiscovered(const TDBDiscovery& discovery) override;
    void DatabaseConnected() override;
    void DatabaseDisconnected(bool requested) override;

    void PerformSearch(TJob& job);
    // The statement of the request run: its result list, or nullptr for none (no rows, or an early end).
    std::unique_ptr<TDBCustomSearchList> RunSearch(TDBSearchRequest& request,
                                                   const TDBStatementSettings& settings);
    std::unique_ptr<TDBCustomSearchList> ReadResult(TDBConnection& connection, const TSQLClause& clause);
    // Whether the result of the list's search begun on the connection of that generation may be shown:
    // not cancelled, no newer request of the list waiting and the database still connected as it was.
    bool Current(uint64_t infoId, uint64_t generation) const;
    // On the main thread, while the result is still current: it goes to its info unless the info is gone
    // (what is left of it is the caller's to release). False when it was no longer current.
    bool Deliver(uint64_t infoId, uint64_t generation, std::unique_ptr<TDBCustomSearchList>& result);
    void SetStatus(const QString& text, TDBStatusEvent event);
    bool Cancelled() const { return FCancelSearch.load() || isInterruptionRequested(); }

    IDBSearchHost& FHost;
    TDirectDBObject FDatabase;
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TJob> FRequests; // under FLock
    uint64_t FRunningInfo = 0;  // under FLock: the list whose search runs, 0 for none
    QString FStatusText;        // under FLock
    std::atomic<bool> FSearching{false};
    std::atomic<bool> FCancelSearch{false};
    TDBThreadConnection FSearchConnection{QStringLiteral("SearchConnection")}; // the search thread's own
    // The infos that may receive results. Main thread only.
    std::unordered_map<uint64_t, TDBSearchInfo*> FLive;
};
