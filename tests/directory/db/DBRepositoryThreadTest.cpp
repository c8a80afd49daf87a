#include "DBRepositoryFixture.h"
#include "DBStatementTestSupport.h"
#include "directory/db/DBSearchThread.h"

#include "platform/Messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Searches the whole allocation again and again.
class AutoSearchHost : public IDBSearchHost {
public:
    bool DBAutoSearch() override { return true; }
    TDBStatementSettings StatementSettings() override { return Catalogue.Settings; }
    TDBSchema Schema() override { return Catalogue.Schema; }
    QString StatementText(const TSQLClause& clause) override {
        return dbtest::ToSqliteDialect(clause.Text());
    }
    void StatusText(const QString&) override {}
    void ShowResult(int32_t, const std::vector<QString>&) override { ++Shown; }
    dbtest::Catalogue Catalogue;
    std::atomic<int> Shown{0};
};

// The contacts' reads run on the threads that ask, each on its own connection, while the search thread
// searches on its own: the main thread, a lookup thread and a refresh thread at once.
TEST(DBRepositoryThreads, ReadsOnSeveralThreadsBesideTheSearchThreadShareNoConnection) {
    dbtest::RepositoryDatabase db;
    AutoSearchHost searchHost;
    TDBSearchThread search(searchHost, db.Database);
    search.start();
    TDBContactRepository* c2 = db.Row(QStringLiteral("C2"));
    TDBContactRepository* c4 = db.Row(QStringLiteral("C4"));
    TDBContactRepository* c5 = db.Row(QStringLiteral("C5"));

    std::atomic<int> lookups{0};
    std::atomic<int> refreshes{0};
    std::thread lookup([&] {
        for (int i = 0; i < 20; ++i) {
            c2->AlternatesLoad.MarkDue();
            if (c2->GetAlternates().Count() == 2) ++lookups;
        }
        db.Database.ReleaseThreadConnection();
    });
    std::thread refresh([&] {
        for (int i = 0; i < 20; ++i) {
            db.Reader.UpdateContactNumbers(c4);
            c4->ResetDirGroupNumbers();
            if (c4->GetDirGroupNumbers().size() == 1) ++refreshes;
        }
        db.Database.ReleaseThreadConnection();
    });
    for (int i = 0; i < 20; ++i) {
        TDBSearchJob job;
        job.ViewId = i;
        job.Request.Allocations = dbtest::SystemAndPersonalGroups();
        search.StartSubsetSearch(job);
        c5->AlternatesLoad.MarkDue();
        EXPECT_EQ(c5->GetAssistant(), nullptr);
    }
    lookup.join();
    refresh.join();
    EXPECT_TRUE(
        platform::pumpUntil([&] { return searchHost.Shown.load() > 0 && !search.SearchWaiting(); }, 10000));
    search.Stop();
    EXPECT_EQ(lookups.load(), 20);
    EXPECT_EQ(refreshes.load(), 20);
    EXPECT_EQ(c4->Phones().Phone(ntMOBLE)->Number(), QStringLiteral("0779999"));
}

} // namespace
