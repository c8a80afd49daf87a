#include "directory/db/DBSearchThread.h"
#include "DBSearchTestHost.h"
#include "DBStatementTestSupport.h"
#include "SqliteDialect.h"
#include "SqliteDirectory.h"
#include "directory/db/DBContactRepository.h"
#include "directory/db/DBSchema.h"
#include "directory/db/DBSearchInfo.h"
#include "platform/Messages.h"
#include "session/connection/ServerSupervision.h"
#include "session/threads/RuntimeEventsThread.h"
#include "tests/session/support/FakeLinks.h"

#include <condition_variable>

#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace {

// The contacts of the result rows as the repository would make them: one object per reference, entered
// in every result list that holds it and freed with the last of them.
class RowContacts : public IDBDisplayObjects {
public:
    TCustomContactRepository* CreateDBDisplayObject(const QSqlQuery& row,
                                                    TDBCustomSearchList& list) override {
        const QString ref = GP_DBFieldString(row.value(17), QStringLiteral("Contact_Unique_Ref"));
        std::lock_guard<std::mutex> guard(Lock);
        TCustomContactRepository*& contact = ByRef[ref];
        if (!contact) contact = new TDBContactRepository(ref);
        Lists[contact].insert(&list);
        if (OnRow) OnRow();
        return contact;
    }
    // The session's freeing asks this for each contact of a released list.
    bool CanDestroy(TObject* object, TCustomSearchList* list) {
        auto* contact = dynamic_cast<TCustomContactRepository*>(object);
        std::lock_guard<std::mutex> guard(Lock);
        std::set<const TCustomSearchList*>& lists = Lists[contact];
        lists.erase(list);
        if (!lists.empty()) return false;
        Lists.erase(contact);
        ByRef.erase(contact->ContactRef);
        return true;
    }
    size_t Live() {
        std::lock_guard<std::mutex> guard(Lock);
        return ByRef.size();
    }

    std::function<void()> OnRow; // search thread
    std::mutex Lock;
    std::map<QString, TCustomContactRepository*> ByRef;
    std::map<const TCustomContactRepository*, std::set<const TCustomSearchList*>> Lists;
};

// A list view: what it showed each time it was populated. Main thread only.
class View : public IDBSearchView {
public:
    void PopulateDirectory(TDBSearchInfo& info) override {
        std::vector<QString> refs;
        if (TDBCustomSearchList* list = info.ResultList())
            for (int i = 0; i < list->GetCount(); ++i)
                refs.push_back(static_cast<TCustomContactRepository*>(list->GetObject(i))->ContactRef);
        Shown.push_back(refs);
    }
    std::vector<TDBAllocation> CurrentGroupList() override { return dbtest::SystemAndPersonalGroups(); }
    std::vector<std::vector<QString>> Shown;
};

std::vector<QString> Refs(std::initializer_list<const char*> refs) {
    std::vector<QString> result;
    for (const char* ref : refs)
        result.push_back(QString::fromLatin1(ref));
    return result;
}

class DBSearchThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        dbtest::ClearFaults();
        Host.Path = Path;
        Links.CanDestroyContactFn = [this](TObject* contact, TCustomSearchList* list) {
            return Contacts.CanDestroy(contact, list);
        };
    }

    void TearDown() override {
        Infos.clear(); // their results go to be freed
        Thread.reset();
        FreeReleased();
        EXPECT_EQ(Contacts.Live(), 0u) << "contacts of released result lists were not freed";
        dbtest::ClearFaults();
    }

    TDBSearchThread& Start() {
        Thread = std::make_unique<TDBSearchThread>(Host, dbtest::SqliteDialectDriver());
        Thread->start();
        EXPECT_TRUE(Pump([&] { return !Host.DBStatuses.empty(); }));
        return *Thread;
    }

    TDBSearchInfo& Info(const char* lastName, int32_t listKind = 0) {
        Infos.push_back(std::make_unique<TDBSearchInfo>(*Thread, Views[Infos.size()], listKind));
        TDBSearchInfo& info = *Infos.back();
        if (lastName)
            info.SearchTerms = {{&Host.Catalogue.LastName, dbcBeginsWith, QString::fromLatin1(lastName)}};
        info.SortColumn = &Host.Catalogue.LastName;
        return info;
    }

    static bool Pump(const std::function<bool()>& done) { return platform::pumpUntil(done, 20000); }

    // The runtime events thread frees the released result lists, as the session does.
    void FreeReleased() {
        TRuntimeEventsThread runtime(false);
        for (std::unique_ptr<TObject>& list : Host.TakeReleased()) {
            TRuntimeEventItem item(retClearDBSearchList);
            item.Data = std::move(list);
            ClearDBSearchList(runtime, item);
        }
    }

    QTemporaryDir Dir;
    QString Path = Dir.filePath(QStringLiteral("directory.db"));
    dbtest::SqliteDirectory Directory{Path};
    RowContacts Contacts;
    TScopedService<IDBDisplayObjects> ContactsService{&Contacts};
    sessiontest::FakeDirectoryLink Links;
    TScopedService<IDirectoryLink> LinksService{&Links};
    dbtest::SearchHost Host;
    View Views[4];
    std::unique_ptr<TDBSearchThread> Thread;
    std::vector<std::unique_ptr<TDBSearchInfo>> Infos;
};

// The terms of the list's search: a last name beginning with the text.
void SearchLastName(TDBSearchInfo& info, dbtest::SearchHost& host, const char* text) {
    info.SearchTerms = {{&host.Catalogue.LastName, dbcBeginsWith, QString::fromLatin1(text)}};
    info.Search(false);
}

TEST_F(DBSearchThreadTest, OfThreeQuickRequestsOfAListOnlyTheLastIsShown) {
    Start();
    TDBSearchInfo& list = Info("Smi");
    // The first search is running: the second request cancels it and finds the third waiting.
    Host.OnStatus = [&](const QString& text) {
        if (text != QStringLiteral("Database searching") || Host.Statuses.size() != 1) return;
        SearchLastName(list, Host, "O");
        SearchLastName(list, Host, "Smy");
    };
    list.Search(false);
    ASSERT_TRUE(Pump([&] { return !Views[0].Shown.empty(); }));
    Thread->Stop();

    EXPECT_EQ(Views[0].Shown, std::vector<std::vector<QString>>{Refs({"C2"})});
    EXPECT_EQ(Host.Statuses,
              QStringList({QStringLiteral("Database searching"), QStringLiteral("Database searching"),
                           QStringLiteral("Database connected")}));
}

// Lists that search at the same moment do not overtake each other: while one list's search runs, another
// list searches and a third searches twice; each shows the result of its own newest search.
TEST_F(DBSearchThreadTest, ListsSearchingAtOnceEachShowTheirNewestSearch) {
    Start();
    TDBSearchInfo& first = Info("Smy");
    TDBSearchInfo& second = Info("O");
    TDBSearchInfo& third = Info("Jo");
    Host.OnStatus = [&](const QString& text) {
        if (text != QStringLiteral("Database searching") || Host.Statuses.size() != 1) return;
        second.Search(false);
        third.Search(false);
        SearchLastName(third, Host, "Smi");
    };
    first.Search(false);
    ASSERT_TRUE(Pump([&] {
        return !Views[0].Shown.empty() && !Views[1].Shown.empty() && !Views[2].Shown.empty();
    })) << Views[0].Shown.size()
        << Views[1].Shown.size() << Views[2].Shown.size();
    Thread->Stop();

    EXPECT_EQ(Views[0].Shown, std::vector<std::vector<QString>>{Refs({"C2"})});
    EXPECT_EQ(Views[1].Shown, std::vector<std::vector<QString>>{Refs({"C3", "C4", "C5"})});
    EXPECT_EQ(Views[2].Shown, std::vector<std::vector<QString>>{Refs({"C1"})});
}

TEST_F(DBSearchThreadTest, ASearchCancelledAmongItsRowsFreesWhatItRead) {
    Start();
    TDBSearchInfo& list = Info(nullptr);
    // The first row of the whole allocation is read: a new request comes before the second.
    std::mutex gate;
    std::condition_variable changed;
    bool reading = false;
    bool released = false;
    Contacts.OnRow = [&] {
        std::unique_lock<std::mutex> guard(gate);
        if (reading) return;
        reading = true;
        changed.notify_all();
        changed.wait(guard, [&] { return released; });
    };
    list.Search(false);
    ASSERT_TRUE(Pump([&] {
        std::lock_guard<std::mutex> guard(gate);
        return reading;
    }));
    // The list searches again: its running search is cancelled.
    SearchLastName(list, Host, "Smi");
    {
        std::lock_guard<std::mutex> guard(gate);
        released = true;
        changed.notify_all();
    }
    ASSERT_TRUE(Pump([&] { return !Views[0].Shown.empty(); }));
    Thread->Stop();
    EXPECT_EQ(Views[0].Shown, std::vector<std::vector<QString>>{Refs({"C1"})});
    // The cancelled list went to be freed, with the one contact it had entered.
    EXPECT_EQ(Host.ReleasedCount(), 1u);
}

TEST_F(DBSearchThreadTest, WithoutTermsOnlyAnAutoSearchRunsAndNoRowsShowAnEmptyList) {
    Host.AutoSearch = false;
    Start();
    Info(nullptr).Search(false);
    Info("Nobody").Search(false);
    ASSERT_TRUE(Pump([&] { return Host.Statuses.size() == 2; }));
    EXPECT_TRUE(Views[0].Shown.empty());
    EXPECT_EQ(Views[1].Shown, std::vector<std::vector<QString>>(1));
    EXPECT_EQ(Host.Statuses.last(), QStringLiteral("Database connected"));

    Host.AutoSearch = true;
    Info(nullptr).Search(false);
    ASSERT_TRUE(Pump([&] { return !Views[2].Shown.empty(); }));
    // The whole allocation, by last name: every contact but the one of an unallocated group.
    ASSERT_EQ(Views[2].Shown[0].size(), 7u);
    EXPECT_EQ(Views[2].Shown[0].front(), QStringLiteral("C6"));
}

TEST_F(DBSearchThreadTest, WithoutTheRightToViewContactsOnlyListsOfOtherKindsSearch) {
    Host.ViewContacts = false;
    Start();
    // The main directory, the alternate picker and the cross tab; then an alternates list.
    for (const int32_t kind : {0, 4, 7, 1})
        Info("Smi", kind).Search(false);
    ASSERT_TRUE(Pump([&] { return !Views[3].Shown.empty(); }));
    Thread->Stop();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Views[i].Shown.empty()) << i;
    EXPECT_EQ(Views[3].Shown, std::vector<std::vector<QString>>{Refs({"C1"})});
}

TEST_F(DBSearchThreadTest, ARefusedStatementShowsNoRowsAndTheThreadGoesOn) {
    Start();
    dbtest::FailNextQuery(QStringLiteral("Contact_Summary_Details"), 208);
    Info("Smi").Search(false);
    ASSERT_TRUE(Pump([&] { return Host.Statuses.size() == 2; }));
    EXPECT_EQ(Views[0].Shown, std::vector<std::vector<QString>>(1));
    Info("Smi").Search(false);
    ASSERT_TRUE(Pump([&] { return !Views[1].Shown.empty(); }));
    EXPECT_EQ(Views[1].Shown, std::vector<std::vector<QString>>{Refs({"C1"})});
    // A statement the database refuses is no lost connection.
    EXPECT_EQ(dbtest::InjectedFailures(), 1);
    EXPECT_TRUE(Thread->IsDBConnected());
    EXPECT_TRUE(Host.QueuedEvents().empty());
}

TEST_F(DBSearchThreadTest, ALostConnectionMidSearchEndsCleanlyAndTheSearchRunsAgainOnReconnect) {
    Start();
    TDBSearchInfo& info = Info("Smy");
    Host.OnStatus = [&](const QString& text) {
        if (text == QStringLiteral("Database searching") && Host.Statuses.size() == 1)
            dbtest::FailNextQuery(QStringLiteral("Contact_Summary_Details"));
    };
    // As the directory tabs do when the database connects again.
    Host.OnDBStatus = [&](TDBStatusEvent event) {
        if (event == dseConnected) info.Search(true);
    };
    info.Search(false);
    ASSERT_TRUE(Pump([&] { return Host.DBStatuses.size() == 2 && !Host.QueuedEvents().empty(); }));
    EXPECT_EQ(Host.DBStatuses.back(),
              std::make_pair(QStringLiteral("Database not connected"), dseDisconnected));
    EXPECT_EQ(Thread->StatusText(), QStringLiteral("Database not connected"));
    EXPECT_EQ(Host.QueuedEvents(),
              (std::vector<std::pair<TRuntimeEventType, int32_t>>{{retReconnectDB, 30000}}));
    EXPECT_FALSE(Thread->IsDBConnected());

    // The reconnect event comes due: the search of the tab runs on a fresh connection.
    Thread->ReconnectDB();
    ASSERT_TRUE(Pump([&] { return !Views[0].Shown.empty(); }));
    Thread->Stop();
    EXPECT_EQ(Views[0].Shown, std::vector<std::vector<QString>>{Refs({"C2"})});
    EXPECT_EQ(Host.QueuedEvents().size(), 1u);
    EXPECT_EQ(dbtest::InjectedFailures(), 1);
}

// The database goes and comes back (here: another one, where Smyth is gone) while a search still reads
// the rows of the old connection, and nothing else is asked for meanwhile: those rows are shown nowhere
// and their list is released; the next search reads the database connected now.
TEST_F(DBSearchThreadTest, RowsReadBeforeTheDatabaseWasConnectedAgainAreNotShown) {
    const QString other = Dir.filePath(QStringLiteral("other.db"));
    dbtest::SqliteDirectory otherDirectory(other);
    QSqlQuery(otherDirectory.Database())
        .exec(QStringLiteral("delete from Contact_Summary_Details where Contact_Unique_Ref = 'C2'"));
    Start();
    TDBSearchInfo& info = Info("Smy");
    std::atomic<bool> switched{false};
    Contacts.OnRow = [&] { // search thread
        if (switched.exchange(true)) return;
        platform::Synchronize([&] {
            Thread->DisconnectDB();
            {
                std::lock_guard<std::mutex> guard(Host.Lock);
                Host.Path = other;
            }
            Thread->ReconnectDB();
        });
    };
    info.Search(false);
    ASSERT_TRUE(Pump([&] { return !Views[0].Shown.empty() || Host.ReleasedCount() > 0; }));
    EXPECT_TRUE(Views[0].Shown.empty()) << "rows of the old connection were shown";
    EXPECT_EQ(Host.ReleasedCount(), 1u);

    info.Search(false);
    ASSERT_TRUE(Pump([&] { return !Views[0].Shown.empty(); }));
    Thread->Stop();
    EXPECT_EQ(Views[0].Shown, std::vector<std::vector<QString>>{Refs({})});
    EXPECT_TRUE(Host.QueuedEvents().empty()) << "a requested disconnect queues no reconnect";
}

TEST_F(DBSearchThreadTest, ARequestedDisconnectDuringASearchShowsNothingAndQueuesNoReconnect) {
    Start();
    TDBSearchInfo& info = Info("Smi");
    Host.OnStatus = [&](const QString& text) {
        if (text == QStringLiteral("Database searching")) Thread->DisconnectDB();
    };
    info.Search(false);
    ASSERT_TRUE(Pump([&] { return Host.DBStatuses.size() == 2; }));
    Info("Smi").Search(false); // the database is down: not searched
    Thread->Stop();
    EXPECT_TRUE(Views[0].Shown.empty());
    EXPECT_TRUE(Views[1].Shown.empty());
    EXPECT_TRUE(Host.QueuedEvents().empty());
}

TEST_F(DBSearchThreadTest, AfterAReconnectSearchesReadTheDatabaseConnectedNow) {
    Start();
    Info("Smy").Search(false);
    ASSERT_TRUE(Pump([&] { return !Views[0].Shown.empty(); }));
    EXPECT_EQ(Views[0].Shown[0], Refs({"C2"}));

    // The server names another database, where Smyth is gone.
    const QString other = Dir.filePath(QStringLiteral("other.db"));
    dbtest::SqliteDirectory otherDirectory(other);
    QSqlQuery(otherDirectory.Database())
        .exec(QStringLiteral("delete from Contact_Summary_Details where Contact_Unique_Ref = 'C2'"));
    Thread->DisconnectDB();
    {
        std::lock_guard<std::mutex> guard(Host.Lock);
        Host.Path = other;
    }
    Thread->ReconnectDB();
    Info("Smy").Search(false);
    ASSERT_TRUE(Pump([&] { return !Views[1].Shown.empty(); }));
    Thread->Stop();
    EXPECT_EQ(Views[1].Shown[0], Refs({}));
}

TEST_F(DBSearchThreadTest, AStateFreedWhileItsSearchRunsGetsNoResult) {
    Start();
    Info("Smi");
    Host.OnStatus = [&](const QString& text) {
        if (text == QStringLiteral("Database searching")) Infos.front().reset();
    };
    Infos.front()->Search(false);
    ASSERT_TRUE(Pump([&] { return Host.Statuses.size() == 2; }));
    Thread->Stop();
    EXPECT_TRUE(Views[0].Shown.empty());
    EXPECT_EQ(Host.Statuses.last(), QStringLiteral("Database connected"));
}

} // namespace
