/*
 * Tests the lists of reusable field values that TReusableData loads on a thread of its own. A test
 * changes the fields or groups, pumps messages until a load pass has finished, and then reads the
 * lists. The fixture host stands between the data and an SQLite file: it opens the connection,
 * records each statement before translating it, and can hold the loading thread in the middle of a
 * pass. The statement count shows which fields were really read again.
 */
#include "directory/db/ReusableData.h"
#include "SqliteDirectory.h"

#include "platform/Messages.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Opens the fixture database on the data's thread; can hold a statement until released.
class FixtureHost : public IReusableDataHost {
public:
    explicit FixtureHost(QString path) : FPath(std::move(path)) {}
    bool IsLoggedIn() override { return LoggedIn; }
    std::unique_ptr<TDBConnection> OpenConnection() override {
        // Plays an unreachable database. The test switches the flag while the data's thread is
        // running, which is why it is atomic.
        if (!Connected) return nullptr;
        // This is the plain SQLite driver, so the SQL Server text has to be translated in
        // StatementText first.
        auto connection = std::make_unique<TDBConnection>(QStringLiteral("ReusableDataConnection"),
                                                          QStringLiteral("QSQLITE"));
        if (!connection->Open({}, FPath)) return nullptr;
        return connection;
    }
    // Only these two names pass, in either letter case. A field refused here must never reach a
    // statement, which the unknown field test relies on.
    bool IsSummaryColumn(const QString& name) override {
        return name.compare(QStringLiteral("COMPANY_NAME"), Qt::CaseInsensitive) == 0 ||
               name.compare(QStringLiteral("DEPARTMENT"), Qt::CaseInsensitive) == 0;
    }
    QString StatementText(const QString& statement) override {
        std::unique_lock<std::mutex> guard(Lock);
        // Recorded before translation, so the tests can compare it with what ValuesStatement
        // returns.
        Statements.push_back(statement);
        if (Hold) {
            Holding = true;
            Changed.notify_all();
            // Waiting gives up the lock, so the test can still count statements and clear Hold; it
            // must notify afterwards or this thread sleeps on.
            Changed.wait(guard, [&] { return !Hold; });
        }
        QString text = dbtest::ToSqliteDialect(statement);
        // SQLite does not know the SQL Server collation; BINARY also tells capitals from small
        // letters, which keeps Acme and acme apart.
        return text.replace(QStringLiteral("COLLATE sql_latin1_general_cp1_cs_as"),
                            QStringLiteral("COLLATE BINARY"));
    }
    std::atomic<bool> LoggedIn{true};
    std::atomic<bool> Connected{true};
    std::mutex Lock;
    std::condition_variable Changed;
    // Hold, Holding and Statements are used by both the test and the loading thread, and only
    // under Lock.
    bool Hold = false;
    bool Holding = false;
    std::vector<QString> Statements;

private:
    QString FPath;
};

class ReusableDataTest : public ::testing::Test {
protected:
    ReusableDataTest()
        : Directory(Dir.filePath(QStringLiteral("d.db"))), Host(Dir.filePath(QStringLiteral("d.db"))) {
        QSqlQuery query(Directory.Database());
        // Prepares the hard cases: a company that differs from another only in letter case, one of
        // blanks only, and a department with an apostrophe.
        for (const char* statement :
             {"update Contact_Summary_Details set Company_Name = 'acme' where Contact_Unique_Ref = 'C2'",
              "update Contact_Summary_Details set Company_Name = '   ', Department = 'Sales' where "
              "Contact_Unique_Ref = 'C7'",
              "update Contact_Summary_Details set Department = 'D''Arcy' where Contact_Unique_Ref = 'C1'"})
            EXPECT_TRUE(query.exec(QString::fromLatin1(statement))) << query.lastError().text().toStdString();
    }
    // Waits for a pass that starts after this call.
    bool PassAfter(TReusableData& data, const std::function<void()>& change) {
        // Read before the change: a fast pass could otherwise end before the count is taken, and
        // the wait would run its full ten seconds. The count alone is not enough, since a pass
        // already running may raise it, hence the check on ReloadRequired.
        const uint64_t before = data.LoadPasses();
        change();
        return platform::pumpUntil([&] { return data.LoadPasses() > before && !data.ReloadRequired(); },
                                   10000);
    }
    size_t StatementCount() {
        std::lock_guard<std::mutex> guard(Host.Lock);
        return Host.Statements.size();
    }

    // The order matters: the folder must exist before the database is created in it, and it is
    // destroyed last, after the database has been closed.
    QTemporaryDir Dir;
    dbtest::SqliteDirectory Directory;
    FixtureHost Host;
};

TEST_F(ReusableDataTest, ValuesOfTheOperatorsGroupsAreListedSortedDistinctAndCaseSensitive) {
    TReusableData data(Host);
    data.start();
    ASSERT_TRUE(platform::pumpUntil([&] { return data.Initialised(); }, 10000));
    ASSERT_TRUE(PassAfter(data, [&] {
        data.UpdatePredefinedFields({QStringLiteral("COMPANY_NAME"), QStringLiteral("DEPARTMENT")});
    }));
    // No groups: every contact; the blank value is not listed.
    EXPECT_EQ(data.GetValues(QStringLiteral("COMPANY_NAME")),
              QStringLiteral("Acme\r\nDelta\r\nGamma\r\nOmega\r\nacme"));
    // The second group holds an apostrophe, which would end a string literal early if the
    // reference were written into the statement.
    ASSERT_TRUE(PassAfter(data, [&] {
        data.SetDirectoryGroups({QStringLiteral("DG1"), QStringLiteral("D'G")});
    }));
    EXPECT_EQ(data.GetValues(QStringLiteral("COMPANY_NAME")), QStringLiteral("Acme\r\nacme"));
    EXPECT_EQ(data.GetValues(QStringLiteral("DEPARTMENT")), QStringLiteral("D'Arcy\r\nSales"));
    {
        std::lock_guard<std::mutex> guard(Host.Lock);
        // Group references are bound, never written into the statement.
        for (const QString& statement : Host.Statements)
            EXPECT_FALSE(statement.contains(QStringLiteral("DG1")) ||
                         statement.contains(QStringLiteral("D'G")));
        // DEPARTMENT is the last field read, and 2 is the number of groups set above, one bound
        // value for each.
        EXPECT_EQ(Host.Statements.back(), TReusableData::ValuesStatement(QStringLiteral("DEPARTMENT"), 2));
    }
    // A closing bracket is doubled inside a bracketed name, so ROOM]NAME becomes [ROOM]]NAME].
    // With 0 groups the statement has no condition on the group.
    EXPECT_EQ(TReusableData::ValuesStatement(QStringLiteral("ROOM]NAME"), 0),
              QStringLiteral(
                  "SELECT TOP 100 Afield as TheField from (select distinct [ROOM]]NAME] COLLATE "
                  "sql_latin1_general_cp1_cs_as as Afield FROM [Contact_Summary_Details] as "
                  "ContactSummaryTBL Inner Join (Select Contact_Unique_Ref  from Directory_Group_Numbers   "
                  "group by Contact_Unique_Ref) DGNumbers on ContactSummaryTBL.Contact_Unique_Ref = "
                  "DGNumbers.Contact_Unique_Ref where [ROOM]]NAME] is not null) as TheTbl"));
}

TEST_F(ReusableDataTest, AnUnknownFieldFailsWithoutAStatementAndSavedValuesStillShow) {
    TReusableData data(Host);
    data.start();
    ASSERT_TRUE(PassAfter(data, [&] {
        data.UpdatePredefinedFields(
            {QStringLiteral("COMPANY_NAME"), QStringLiteral("NAME]; drop table x --")});
    }));
    const QString bad = QStringLiteral("NAME]; drop table x --");
    EXPECT_TRUE(data.FieldFailed(bad));
    // The one statement is for COMPANY_NAME; the refused field cost none.
    EXPECT_EQ(StatementCount(), 1u);
    // Of these four calls one leaves a value: blanks are not listed, a repeated value shows once,
    // and a field that was not requested stays empty.
    data.AddValue(bad, QStringLiteral("Kept"));
    data.AddValue(bad, QStringLiteral("   "));
    data.AddValue(bad, QStringLiteral("Kept"));
    data.AddValue(QStringLiteral("UNKNOWN"), QStringLiteral("x"));
    EXPECT_EQ(data.GetValues(bad), QStringLiteral("Kept"));
    EXPECT_EQ(data.GetValues(QStringLiteral("UNKNOWN")), QString());
    // A failed field is not read again, even for new groups; a saved value survives the others' reload.
    data.AddValue(QStringLiteral("COMPANY_NAME"), QStringLiteral(" Zeta"));
    ASSERT_TRUE(PassAfter(data, [&] { data.SetDirectoryGroups({QStringLiteral("DG2")}); }));
    EXPECT_EQ(StatementCount(), 2u);
    // The leading space is kept and sorts before the letters, so the saved value comes first.
    EXPECT_EQ(data.GetValues(QStringLiteral("COMPANY_NAME")), QStringLiteral(" Zeta\r\nDelta\r\nGamma"));
}

TEST_F(ReusableDataTest, AddingAFieldReadsOnlyItAndRemovingOneDropsItsValuesAtOnce) {
    TReusableData data(Host);
    data.start();
    ASSERT_TRUE(PassAfter(data, [&] { data.UpdatePredefinedFields({QStringLiteral("COMPANY_NAME")}); }));
    ASSERT_TRUE(PassAfter(data, [&] {
        data.UpdatePredefinedFields({QStringLiteral("COMPANY_NAME"), QStringLiteral("DEPARTMENT")});
    }));
    // One statement for each field: reading COMPANY_NAME again along with DEPARTMENT would make it
    // 3.
    EXPECT_EQ(StatementCount(), 2u);
    data.UpdatePredefinedFields({QStringLiteral("DEPARTMENT")});
    // No pumping in between: the removal must show as soon as the call returns, without waiting
    // for a pass.
    EXPECT_FALSE(data.HasField(QStringLiteral("COMPANY_NAME")));
    EXPECT_EQ(data.GetValues(QStringLiteral("COMPANY_NAME")), QString());
    data.Uninitialise();
    EXPECT_FALSE(data.HasField(QStringLiteral("DEPARTMENT")));
}

TEST_F(ReusableDataTest, ReadingAndSavingNeverWaitForTheDatabase) {
    TReusableData data(Host);
    data.start();
    ASSERT_TRUE(PassAfter(data, [&] { data.UpdatePredefinedFields({QStringLiteral("COMPANY_NAME")}); }));
    {
        std::lock_guard<std::mutex> guard(Host.Lock);
        Host.Hold = true;
    }
    // PassAfter cannot be used here, because the pass stops in StatementText until Hold is
    // cleared.
    data.SetDirectoryGroups({QStringLiteral("DG2")});
    {
        std::unique_lock<std::mutex> guard(Host.Lock);
        // The predicate covers a notification sent before this wait began. From here on the
        // loading thread is known to be inside its pass.
        ASSERT_TRUE(Host.Changed.wait_for(guard, std::chrono::seconds(10), [&] { return Host.Holding; }));
    }
    // The load is under way: the lists answer from what they hold.
    std::atomic<bool> answered{false};
    // Runs on a thread of its own, so that a call which waits for the load shows up as a timeout
    // and does not block the test.
    std::thread reader([&] {
        data.AddValue(QStringLiteral("COMPANY_NAME"), QStringLiteral("New"));
        (void)data.GetValues(QStringLiteral("COMPANY_NAME"));
        answered = true;
    });
    const bool inTime = platform::pumpUntil([&] { return answered.load(); }, 10000);
    {
        std::lock_guard<std::mutex> guard(Host.Lock);
        // Released before the join and before the result is checked: a reader stuck behind the
        // load could otherwise never finish.
        Host.Hold = false;
    }
    Host.Changed.notify_all();
    reader.join();
    EXPECT_TRUE(inTime);
    // New was saved while the load was running, and must still be there once the loaded values of
    // DG2 have arrived.
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            return !data.ReloadRequired() &&
                   data.GetValues(QStringLiteral("COMPANY_NAME")) == QStringLiteral("Delta\r\nGamma\r\nNew");
        },
        10000));
}

TEST_F(ReusableDataTest, WithoutADatabaseTheDataWaitsAndTriesAgain) {
    Host.Connected = false;
    // The short retry interval, 20, lets the second attempt come well within the ten seconds
    // allowed below.
    TReusableData data(Host, 20);
    data.UpdatePredefinedFields({QStringLiteral("COMPANY_NAME")});
    data.start();
    EXPECT_FALSE(data.Initialised());
    Host.Connected = true;
    ASSERT_TRUE(platform::pumpUntil([&] { return data.Initialised(); }, 10000));
    // Waited for separately, since being initialised does not yet mean that the field's values
    // have been read.
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return data.GetValues(QStringLiteral("COMPANY_NAME")).startsWith(QStringLiteral("Acme")); },
        10000));
}

} // namespace
