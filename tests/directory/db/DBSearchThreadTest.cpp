#include "directory/db/DBSearchThread.h"
#include "DBStatementTestSupport.h"
#include "SqliteDirectory.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

class SqliteDBHost : public IDirectDBHost {
public:
    explicit SqliteDBHost(QString path) : FPath(std::move(path)) {}
    TDBConnectionDetails DatabaseDetails() override { return {}; }
    QString ConnectionString(const TDBConnectionDetails&) override { return FPath; }
    int32_t RetryLostConnectionDelayMs() override { return 30000; }
    void AddOfflineEvent(TRuntimeEventType, int32_t) override { ++Queued; }
    std::atomic<int> Queued{0};
    void DatabaseConnected() override {}
    void DatabaseDisconnected(bool) override {}

private:
    QString FPath;
};

// Records what the search thread shows; can hold the first search at its "searching" status.
class GatedSearchHost : public IDBSearchHost {
public:
    bool DBAutoSearch() override { return AutoSearch; }
    TDBStatementSettings StatementSettings() override { return Catalogue.Settings; }
    TDBSchema Schema() override { return Catalogue.Schema; }
    QString StatementText(const TSQLClause& clause) override {
        std::lock_guard<std::mutex> guard(Lock);
        return BrokenStatements ? QStringLiteral("select * from Missing_Table")
                                : dbtest::ToSqliteDialect(clause.Text());
    }
    void StatusText(const QString& text) override {
        std::unique_lock<std::mutex> guard(Lock);
        Statuses << text;
        if (HoldFirstSearch && text == QStringLiteral("Database searching") && !FirstSearching) {
            FirstSearching = true;
            Changed.notify_all();
            Changed.wait(guard, [&] { return Released; });
        }
    }
    void ShowResult(int32_t viewId, const std::vector<QString>& refs) override {
        std::lock_guard<std::mutex> guard(Lock);
        Shown.emplace_back(viewId, refs);
        Changed.notify_all();
    }
    template <class Predicate> bool WaitFor(Predicate predicate) {
        std::unique_lock<std::mutex> guard(Lock);
        return Changed.wait_for(guard, 20s, predicate);
    }
    void Release() {
        std::lock_guard<std::mutex> guard(Lock);
        Released = true;
        Changed.notify_all();
    }

    dbtest::Catalogue Catalogue;
    bool AutoSearch = true;
    bool HoldFirstSearch = false;
    bool BrokenStatements = false;
    std::mutex Lock;
    std::condition_variable Changed;
    bool FirstSearching = false;
    bool Released = false;
    QStringList Statuses;
    std::vector<std::pair<int32_t, std::vector<QString>>> Shown;
};

class DBSearchThreadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

    TDBSearchJob Job(int32_t view, const char* lastName) {
        TDBSearchJob job;
        job.ViewId = view;
        job.Request.Allocations = dbtest::SystemAndPersonalGroups();
        if (lastName)
            job.Request.SearchTerms = {
                {&Host.Catalogue.LastName, dbcBeginsWith, QString::fromLatin1(lastName)}};
        job.Request.SortColumn = &Host.Catalogue.LastName;
        return job;
    }

    QTemporaryDir Dir;
    QString Path = Dir.filePath(QStringLiteral("directory.db"));
    dbtest::SqliteDirectory Directory{Path};
    SqliteDBHost DBHost{Path};
    TDirectDBObject Database{DBHost, QStringLiteral("QSQLITE")};
    GatedSearchHost Host;
};

TEST_F(DBSearchThreadTest, OfThreeQuickRequestsOnlyTheLastIsShown) {
    Host.HoldFirstSearch = true;
    TDBSearchThread thread(Host, Database);
    thread.start();
    thread.StartSubsetSearch(Job(1, "Smi"));
    ASSERT_TRUE(Host.WaitFor([&] { return Host.FirstSearching; }));
    // The first search is running: the second cancels it, and finds the third waiting.
    thread.StartSubsetSearch(Job(2, "O"));
    thread.StartSubsetSearch(Job(3, "Smy"));
    Host.Release();
    ASSERT_TRUE(Host.WaitFor([&] { return !Host.Shown.empty(); }));
    thread.Stop();

    std::lock_guard<std::mutex> guard(Host.Lock);
    ASSERT_EQ(Host.Shown.size(), 1u);
    EXPECT_EQ(Host.Shown[0].first, 3);
    EXPECT_EQ(Host.Shown[0].second, std::vector<QString>{QStringLiteral("C2")});
    EXPECT_EQ(Host.Statuses.count(QStringLiteral("Database searching")), 2);
    EXPECT_EQ(Host.Statuses.last(), QStringLiteral("Database connected"));
}

TEST_F(DBSearchThreadTest, WithoutTermsOnlyAnAutoSearchRunsAndNoRowsShowAnEmptyList) {
    Host.AutoSearch = false;
    TDBSearchThread thread(Host, Database);
    thread.start();
    thread.StartSubsetSearch(Job(1, nullptr));
    thread.StartSubsetSearch(Job(2, "Nobody"));
    ASSERT_TRUE(Host.WaitFor([&] { return !Host.Shown.empty(); }));
    {
        std::lock_guard<std::mutex> guard(Host.Lock);
        ASSERT_EQ(Host.Shown.size(), 1u);
        EXPECT_EQ(Host.Shown[0].first, 2);
        EXPECT_TRUE(Host.Shown[0].second.empty());
        Host.AutoSearch = true;
    }
    thread.StartSubsetSearch(Job(3, nullptr));
    ASSERT_TRUE(Host.WaitFor([&] { return Host.Shown.size() == 2; }));
    thread.Stop();
    std::lock_guard<std::mutex> guard(Host.Lock);
    // The whole allocation, by last name: every contact but the one of an unallocated group.
    EXPECT_EQ(Host.Shown[1].second.size(), 7u);
    EXPECT_EQ(Host.Shown[1].second.front(), QStringLiteral("C6"));
}

TEST_F(DBSearchThreadTest, AFailedStatementShowsNothingAndTheThreadGoesOn) {
    Host.BrokenStatements = true;
    TDBSearchThread thread(Host, Database);
    thread.start();
    thread.StartSubsetSearch(Job(1, "Smi"));
    ASSERT_TRUE(Host.WaitFor([&] { return Host.Statuses.size() == 1; }));
    {
        std::lock_guard<std::mutex> guard(Host.Lock);
        Host.BrokenStatements = false;
    }
    thread.StartSubsetSearch(Job(2, "Smi"));
    ASSERT_TRUE(Host.WaitFor([&] { return !Host.Shown.empty(); }));
    thread.Stop();
    std::lock_guard<std::mutex> guard(Host.Lock);
    ASSERT_EQ(Host.Shown.size(), 1u);
    EXPECT_EQ(Host.Shown[0].first, 2);
    // A statement the database refuses is no lost connection.
    EXPECT_TRUE(Database.GetConnectedState());
    EXPECT_EQ(DBHost.Queued, 0);
}

TEST_F(DBSearchThreadTest, ARequestedDisconnectDuringASearchShowsNothingAndQueuesNoReconnect) {
    Host.HoldFirstSearch = true;
    TDBSearchThread thread(Host, Database);
    thread.start();
    thread.StartSubsetSearch(Job(1, "Smi"));
    ASSERT_TRUE(Host.WaitFor([&] { return Host.FirstSearching; }));
    Database.DisconnectDB();
    Host.Release();
    thread.StartSubsetSearch(Job(2, "Smi")); // the database is down: not searched
    thread.Stop();
    std::lock_guard<std::mutex> guard(Host.Lock);
    EXPECT_TRUE(Host.Shown.empty());
    EXPECT_EQ(DBHost.Queued, 0);
}

} // namespace
