/*
 * Drives the directory's contact reads from three threads at once over one SQLite file. A lookup
 * thread rereads C2's alternates, a refresh thread rereads C4's numbers and groups, and the main
 * thread asks for searches while reading C5's assistant. The two helpers count their good passes
 * in atomics, which the main thread compares with 20 once both are joined. The search thread must
 * report its connection before a reader is built on its database, and it is destroyed before the
 * released result lists give up their contacts.
 */
#include "DBRepositoryFixture.h"
#include "DBSearchTestHost.h"
#include "directory/db/DBSearchInfo.h"

#include "platform/Messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class CountingView : public IDBSearchView {
public:
    // A null result list leaves Rows at its last count while Shown still rises, so the wait on
    // Shown does not depend on there being a list.
    void PopulateDirectory(TDBSearchInfo& info) override {
        if (info.ResultList()) Rows = info.ResultList()->GetCount();
        ++Shown;
    }
    std::vector<TDBAllocation> CurrentGroupList() override { return dbtest::SystemAndPersonalGroups(); }
    int Shown = 0;
    int Rows = 0;
};

// The contacts' reads run on the threads that ask, each on its own connection, while the search thread
// searches on its own and makes the contacts of its rows: the main thread, a lookup thread and a refresh
// thread at once.
TEST(DBRepositoryThreads, ReadsOnSeveralThreadsBesideTheSearchThreadShareNoConnection) {
    dbtest::RepositoryDatabase db;
    dbtest::SearchHost searchHost;
    searchHost.Path = db.Dir.filePath(QStringLiteral("directory.db"));
    auto search = std::make_unique<TDBSearchThread>(searchHost, dbtest::SqliteDialectDriver());
    search->start();
    ASSERT_TRUE(platform::pumpUntil([&] { return search->IsDBConnected(); }, 20000));
    TDBContactReader reader(search->Database());
    TDBContactRepository* c2 = db.Row(QStringLiteral("C2"));
    TDBContactRepository* c4 = db.Row(QStringLiteral("C4"));
    TDBContactRepository* c5 = db.Row(QStringLiteral("C5"));

    std::atomic<int> lookups{0};
    std::atomic<int> refreshes{0};
    std::thread lookup([&] {
        for (int i = 0; i < 20; ++i) {
            // Marking the load due makes this pass read again. C2 has three alternate rows, C1, C3
            // and CX, and CX is no known contact, hence the count of 2.
            c2->AlternatesLoad.MarkDue();
            if (c2->GetAlternates().Count() == 2) ++lookups;
        }
        // Qt ties a database connection to the thread that made it, so the release has to run here
        // and not after the join.
        search->Database().ReleaseThreadConnection();
    });
    std::thread refresh([&] {
        for (int i = 0; i < 20; ++i) {
            reader.UpdateContactNumbers(c4);
            c4->ResetDirGroupNumbers();
            if (c4->GetDirGroupNumbers().size() == 1) ++refreshes;
        }
        search->Database().ReleaseThreadConnection();
    });
    CountingView view;
    auto info = std::make_unique<TDBSearchInfo>(*search, view, 0);
    info->SortColumn = &searchHost.Catalogue.LastName;
    for (int i = 0; i < 20; ++i) {
        info->Search(false);
        c5->AlternatesLoad.MarkDue();
        EXPECT_EQ(c5->GetAssistant(), nullptr);
    }
    lookup.join();
    refresh.join();
    EXPECT_TRUE(platform::pumpUntil([&] { return view.Shown > 0 && !search->SearchWaiting(); }, 20000));
    EXPECT_GT(view.Rows, 0);
    // The info was built on the search thread object and the view, so it goes before either of
    // them.
    info.reset();
    search.reset();
    search = nullptr;
    // The released result lists leave their contacts, as the runtime events thread does.
    for (std::unique_ptr<TObject>& released : searchHost.TakeReleased()) {
        auto* list = dynamic_cast<TCustomSearchList*>(released.get());
        // Counting down keeps the lower indexes valid if a contact leaves the list on the way. A
        // released object that is no search list starts at -1 and is passed over.
        for (int i = list ? list->GetCount() - 1 : -1; i >= 0; --i)
            static_cast<TDBContactRepository*>(list->GetObject(i))->CanDestroy(list);
    }
    EXPECT_EQ(lookups.load(), 20);
    EXPECT_EQ(refreshes.load(), 20);
    EXPECT_EQ(c4->Phones().Phone(ntMOBLE)->Number(), QStringLiteral("0779999"));
}

} // namespace
