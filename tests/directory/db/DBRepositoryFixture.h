#pragma once
// A directory database on SQLite with the contact readers over it: the database object, the reader that
// makes and reads the database contacts, the session's row list and environment, and a manual clock.

#include "SqliteDialect.h"
#include "SqliteDirectory.h"
#include "directory/db/DBContactReader.h"
#include "platform/Clock.h"
#include "settings/SessionEnvironment.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace dbtest {

class FileDBHost : public IDirectDBHost {
public:
    explicit FileDBHost(QString path) : FPath(std::move(path)) {}
    TDBConnectionDetails DatabaseDetails() override { return {}; }
    QString ConnectionString(const TDBConnectionDetails&) override { return FPath; }
    int32_t RetryLostConnectionDelayMs() override { return 30000; }
    void AddOfflineEvent(TRuntimeEventType, int32_t) override { ++Queued; }
    QString PropertyRefByName(const QString&) override { return QString(); }
    void SchemaDiscovered(const TDBDiscovery& discovery) override { Discovered = discovery; }
    TDBDiscovery Discovered;
    void DatabaseConnected() override {}
    void DatabaseDisconnected(bool) override {}
    std::atomic<int> Queued{0};

private:
    QString FPath;
};

class ViewingEnvironment : public ISessionEnvironment {
public:
    QString ContactDownloadType() const override { return QStringLiteral("DIRECT"); }
    bool CanViewContacts() const override { return ViewContacts; }
    std::atomic<bool> ViewContacts{true};
};

// The fixture directory with, beside its own contacts: C2's assistant C7 and alternates C1 (order 1), C3
// (order 2) and an unknown contact (order 3); C1's numbers extension, mobile and fax.
inline void AddRepositoryRows(const QSqlDatabase& db) {
    QSqlQuery query(db);
    for (const char* statement : {
             "update Contact_Summary_Details set Assistant_Contact_Ref = 'C7' where Contact_Unique_Ref = "
             "'C2'",
             "insert into Contact_Summary_Alternate values ('I5', 'C2', 'CPN000052', 'C3', 2)",
             "insert into Contact_Summary_Alternate values ('I6', 'C2', 'CPN000052', 'CX', 3)",
             "insert into Contact_Numbers values ('E1', 'C1', 'INTNL', '2001', 'C', 'RID1', 'T1')",
             "insert into Contact_Numbers values ('M2', 'C1', 'MOBLE', '0770001', 'C', '', '')",
             "insert into Contact_Numbers values ('F3', 'C1', 'FAX', '0770009', 'C', '', '')",
             "insert into Directory_Group_Numbers values ('NC1b', 'C1', 'PDG9', 0)",
         })
        EXPECT_TRUE(query.exec(QString::fromLatin1(statement))) << query.lastError().text().toStdString();
}

class RepositoryDatabase {
public:
    RepositoryDatabase()
        : Directory(Dir.filePath(QStringLiteral("directory.db"))),
          Host(Dir.filePath(QStringLiteral("directory.db"))), Database(Host, SqliteDialectDriver()),
          Reader(Database) {
        AddRepositoryRows(Directory.Database());
        Rows.DatabaseRows = true;
        G_ContactRepositoryList = &Rows;
        GP_SetSessionEnvironment(&Environment);
        platform::SetClock(&Clock);
        Database.SetConnectedState(true);
    }
    ~RepositoryDatabase() {
        // Freeing a contact frees what it alone holds, and every freed contact leaves the list.
        while (Rows.GetCount() > 0)
            delete Rows.GetItem(Rows.GetCount() - 1);
        Database.ReleaseThreadConnection();
        platform::SetClock(nullptr);
        GP_SetSessionEnvironment(nullptr);
        G_ContactRepositoryList = nullptr;
    }
    TDBContactRepository* Row(const QString& ref) {
        return dynamic_cast<TDBContactRepository*>(GP_GetOrCreateRepository(ref, -1));
    }

    QTemporaryDir Dir;
    SqliteDirectory Directory;
    FileDBHost Host;
    TDirectDBObject Database;
    TDBContactReader Reader;
    TContactRepositoryList Rows;
    ViewingEnvironment Environment;
    platform::TManualClock Clock{1000};
};

} // namespace dbtest
