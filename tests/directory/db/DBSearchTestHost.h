/*
 * Gives a search thread its settings and keeps what the thread hands back. Path, Queued and
 * Released are guarded by Lock, since more than one thread reaches them; the status records and
 * their hooks have no lock and stay on the main thread. Tests read the guarded records through
 * accessors that copy or move them out.
 */
#pragma once
// The owner of a database search thread in the tests: the database is an SQLite file opened through the
// tests' dialect driver; runtime events and what reaches the screen are recorded.

#include "DBStatementTestSupport.h"
#include "directory/db/DBSearchThread.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace dbtest {

class SearchHost : public IDBSearchHost {
public:
    TDBConnectionDetails DatabaseDetails() override { return {}; }
    QString ConnectionString(const TDBConnectionDetails&) override {
        std::lock_guard<std::mutex> guard(Lock);
        // Read afresh on each call, so a test can change Path under Lock and reconnect to another
        // file.
        return Path;
    }
    int32_t RetryLostConnectionDelayMs() override { return 30000; }
    void AddOfflineEvent(std::unique_ptr<TObject> data, TRuntimeEventType type, int32_t delayMs) override {
        std::lock_guard<std::mutex> guard(Lock);
        // Released lists stay owned here until TakeReleased; other events keep only type and
        // delay, such as retReconnectDB with 30000, and their data dies on return.
        if (type == retClearDBSearchList)
            Released.push_back(std::move(data));
        else
            Queued.emplace_back(type, delayMs);
    }
    bool DBAutoSearch() override { return AutoSearch; }
    bool CanViewContacts() override { return ViewContacts; }
    TDBStatementSettings StatementSettings() override { return Catalogue.Settings; }
    TDBSchema Schema() override { return Catalogue.Schema; }
    void UpdateStatusBar(const QString& text) override {
        Statuses << text;
        // Runs after the text is recorded, so a hook sees Statuses.size() == 1 during the first
        // update.
        if (OnStatus) OnStatus(text);
    }
    void UpdateDBStatus(const QString& text, TDBStatusEvent event) override {
        DBStatuses.emplace_back(text, event);
        if (OnDBStatus) OnDBStatus(event);
    }

    std::vector<std::pair<TRuntimeEventType, int32_t>> QueuedEvents() {
        std::lock_guard<std::mutex> guard(Lock);
        return Queued;
    }
    size_t ReleasedCount() {
        std::lock_guard<std::mutex> guard(Lock);
        return Released.size();
    }
    std::vector<std::unique_ptr<TObject>> TakeReleased() {
        std::lock_guard<std::mutex> guard(Lock);
        // Leaves Released empty, so no list is handed out twice.
        return std::exchange(Released, {});
    }

    dbtest::Catalogue Catalogue;
    std::atomic<bool> AutoSearch{true};
    bool ViewContacts = true; // main thread
    std::mutex Lock;
    QString Path;
    std::vector<std::pair<TRuntimeEventType, int32_t>> Queued;
    std::vector<std::unique_ptr<TObject>> Released;
    // Main thread only.
    QStringList Statuses;
    std::vector<std::pair<QString, TDBStatusEvent>> DBStatuses;
    std::function<void(const QString&)> OnStatus;
    std::function<void(TDBStatusEvent)> OnDBStatus;
};

} // namespace dbtest
