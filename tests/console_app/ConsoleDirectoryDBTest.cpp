// The directory database as the headless console starts it: only in the database mode and once the
// download's steps allow it; a database that cannot be reached is reported, its reconnect queued, and the
// console goes on.

#include "console_session/ConsoleDirectoryDB.h"
#include "console_app/TextConsoleUI.h"

#include "CapturedStream.h"
#include "SqliteDialect.h"
#include "SqliteDirectory.h"

#include "core/ServiceRegistry.h"
#include "ct_client/BatchProcessing.h"
#include "directory/DBPresence.h"
#include "platform/Messages.h"
#include "session/download/LogonDownload.h"
#include "session/environment/EnvironmentServices.h"
#include "session/environment/LocalEnvironment.h"
#include "session/model/DisplayColumn.h"
#include "settings/DBUserPreferences.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>

namespace {

class ConsoleDirectoryDB : public ::testing::Test {
protected:
    ConsoleDirectoryDB() {
        G_BatchProcessing = &Batches;
        G_ContactSourceReady = false;
        // An address where nothing listens.
        QTcpServer closed;
        EXPECT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        const uint16_t port = closed.serverPort();
        closed.close();
        Env.SecureDatabaseDetails->Database_Server = QStringLiteral("127.0.0.1,%1").arg(port);
        Env.SecureDatabaseDetails->Database_Name = QStringLiteral("Directory");
    }
    ~ConsoleDirectoryDB() override {
        G_BatchProcessing = nullptr;
        G_ContactSourceReady = false;
    }
    static void Processed(TDownloadProcessed* batch) {
        batch->IncOutstanding();
        batch->SetCompleted(true);
        batch->DecOutstanding();
    }
    QString Output() const { return Out.Lines().join('\n'); }

    consoletest::CapturedStream Out;
    TTextConsoleUI UI{Out.File()};
    TLocalEnvironment Env;
    TBatchProcessing Batches;
};

TEST_F(ConsoleDirectoryDB, TheSearchThreadStartsOnlyInTheDatabaseModeOnceTheDownloadAllowsIt) {
    TConsoleDirectoryDB directory(UI);
    EXPECT_EQ(GP_FindService<IDirectoryLink>(), &directory);
    Processed(Batches.ContactPropertiesBatch());
    Processed(Batches.DirGroupAllocationsBatch());
    G_ContactSourceReady = true;
    Env.SetContactDownloadType(QStringLiteral("NATIVE"));
    directory.CreateSearchThread();
    EXPECT_FALSE(directory.SearchThreadStarted()) << "the directory is in memory";

    Env.SetContactDownloadType(QStringLiteral("DIRECT"));
    G_ContactSourceReady = false;
    directory.CreateSearchThread();
    EXPECT_FALSE(directory.SearchThreadStarted()) << "the database details have not come";
    G_ContactSourceReady = true;
    Batches.DirGroupAllocationsBatch()->Reset();
    directory.CreateSearchThread();
    EXPECT_FALSE(directory.SearchThreadStarted()) << "the allocations are not processed";
    directory.Stop();
}

TEST_F(ConsoleDirectoryDB, AnUnreachableDatabaseIsReportedAndTriedAgainLater) {
    {
        TConsoleDirectoryDB directory(UI);
        Processed(Batches.ContactPropertiesBatch());
        Processed(Batches.DirGroupAllocationsBatch());
        G_ContactSourceReady = true;
        Env.SetContactDownloadType(QStringLiteral("DIRECT"));
        directory.CreateSearchThread();
        ASSERT_TRUE(directory.SearchThreadStarted());
        ASSERT_TRUE(platform::pumpUntil([&] { return directory.ReconnectsQueued() > 0; }, 60000))
            << Output().toStdString();
        EXPECT_FALSE(directory.IsDirectDBConnected());
        EXPECT_TRUE(Output().contains("database: not connected; trying again in 30000 ms"))
            << Output().toStdString();
        // A second request while the thread runs makes no other.
        directory.CreateSearchThread();
        directory.Stop();
        EXPECT_FALSE(directory.SearchThreadStarted());
        EXPECT_FALSE(directory.DisconnectDBSearchThread());
    }
    EXPECT_EQ(GP_FindService<IDirectoryLink>(), nullptr);
}

TEST_F(ConsoleDirectoryDB, TheItemsNamingAContactAreLookedUpInTheDatabaseWithTheContactBound) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("directory.db"));
    dbtest::SqliteDirectory fixture(path);
    {
        // C1 is C2's alternate and C3's assistant; C4's company item merely names it.
        QSqlQuery query(fixture.Database());
        ASSERT_TRUE(query.exec(
            QStringLiteral("insert into Contact_Items values ('A1', 'C2', 'CPN000052', 'C1', 1), "
                           "('A2', 'C3', 'CPN000051', 'C1', 1), ('A3', 'C4', 'CPN000003', 'C1', 1)")))
            << query.lastError().text().toStdString();
    }
    Env.IntContactsViewRight = true;
    TConsoleDirectoryDB directory(UI, dbtest::SqliteDialectDriver(), path);
    EXPECT_TRUE(directory.FindAlternatesForList(QStringLiteral("C1")).isEmpty()) << "no database yet";
    Processed(Batches.ContactPropertiesBatch());
    Processed(Batches.DirGroupAllocationsBatch());
    G_ContactSourceReady = true;
    Env.SetContactDownloadType(QStringLiteral("DIRECT"));
    directory.CreateSearchThread();
    ASSERT_TRUE(platform::pumpUntil([&] { return directory.IsDirectDBConnected(); }, 60000))
        << Output().toStdString();

    // The database's contacts are read beside the search thread, their own statuses included.
    EXPECT_NE(GP_FindService<IDBOwnStatusReads>(), nullptr);

    IDirectoryLink& link = GP_Service<IDirectoryLink>();
    QStringList items = link.FindAlternatesForList(QStringLiteral("C1"));
    items.sort();
    EXPECT_EQ(items, QStringList({QStringLiteral("A1"), QStringLiteral("A2")}));
    EXPECT_TRUE(link.FindAlternatesForList(QStringLiteral("C1') or ('1'='1")).isEmpty());
    Env.IntContactsViewRight = false;
    EXPECT_TRUE(link.FindAlternatesForList(QStringLiteral("C1")).isEmpty()) << "alternates not allowed";
    directory.Stop();
    EXPECT_TRUE(link.FindAlternatesForList(QStringLiteral("C1")).isEmpty());
    EXPECT_EQ(GP_FindService<IDBOwnStatusReads>(), nullptr);
}

// Once the database connects the operator is warned when it is not the publisher's, as the session's server
// connections tell from the database details' type code.
TEST_F(ConsoleDirectoryDB, ADatabaseThatIsNotThePublishersIsWarnedOfOnceConnected) {
    class TLoggedIn final : public IEnvironmentAgent {
    public:
        bool LoggedIn() override { return true; }
        bool AgentConnected() override { return true; }
        IPermissionSource* Permissions() override { return nullptr; }
    } agent;
    const TScopedService<IEnvironmentAgent> agentService(&agent);
    const char* const warning = "database: connected to a subscriber database";
    for (const bool publisher : {true, false}) {
        SCOPED_TRACE(publisher);
        const qsizetype warned = Output().count(QLatin1String(warning));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("directory.db"));
        dbtest::SqliteDirectory fixture(path);
        TConsoleDirectoryDB directory(UI, dbtest::SqliteDialectDriver(), path);
        // Asked by the connected database's status step, which warns right after the answer.
        int asked = 0;
        directory.PublisherDBConnected = [&] {
            ++asked;
            return publisher;
        };
        Processed(Batches.ContactPropertiesBatch());
        Processed(Batches.DirGroupAllocationsBatch());
        G_ContactSourceReady = true;
        Env.SetContactDownloadType(QStringLiteral("DIRECT"));
        directory.CreateSearchThread();
        ASSERT_TRUE(platform::pumpUntil([&] { return asked > 0; }, 60000)) << Output().toStdString();
        EXPECT_TRUE(directory.IsDirectDBConnected());
        EXPECT_EQ(Output().count(QLatin1String(warning)) - warned, publisher ? 0 : 1)
            << Output().toStdString();
        directory.Stop();
    }
}

// The operator's saved values of the predefined fields are kept without a directory database, for the
// fields the preference names, until logout.
TEST_F(ConsoleDirectoryDB, SavedValuesOfPredefinedFieldsAreOfferedWithoutADatabaseUntilLogout) {
    G_DBUserPreferences = std::make_unique<TDBUserPreferences>();
    TDisplayColumn company(0, true, QString(), QStringLiteral("COMPANY_NAME"), QStringLiteral("Company"));
    G_DBUserPreferences->PreDefinedContentFields->Add(&company);
    {
        TConsoleDirectoryDB directory(UI);
        IReusableValues& values = GP_Service<IReusableValues>();
        EXPECT_EQ(&values, static_cast<IReusableValues*>(&directory));
        EXPECT_TRUE(values.OffersValues("COMPANY_NAME"));
        EXPECT_FALSE(values.OffersValues("LAST_NAME"));
        for (const char* saved : {"Globex", "acme", "Acme", "Globex", "   "})
            values.AddValue("COMPANY_NAME", QLatin1String(saved));
        values.AddValue("LAST_NAME", "Holm");
        EXPECT_EQ(values.Values("COMPANY_NAME"), (QStringList{"Acme", "Globex", "acme"}));
        EXPECT_TRUE(values.Values("LAST_NAME").isEmpty());
        // The preference no longer names the field: it offers nothing.
        G_DBUserPreferences->PreDefinedContentFields->Clear();
        EXPECT_FALSE(values.OffersValues("COMPANY_NAME"));
        G_DBUserPreferences->PreDefinedContentFields->Add(&company);
        values.AddValue("COMPANY_NAME", "Initech");
        directory.Stop();
        EXPECT_TRUE(values.OffersValues("COMPANY_NAME"));
        EXPECT_TRUE(values.Values("COMPANY_NAME").isEmpty()) << "logout empties the lists";
    }
    EXPECT_EQ(GP_FindService<IReusableValues>(), nullptr);
    G_DBUserPreferences->PreDefinedContentFields->Clear();
    G_DBUserPreferences.reset();
}

// As the session ends, the saved values' thread, which asks the environment's agent whether the operator is
// logged in, ends before the agent goes, and a logout's stop after it does not make it again.
TEST_F(ConsoleDirectoryDB, TheSavedValuesThreadEndsForGoodBeforeTheAgentGoes) {
    class TCountingAgent final : public IEnvironmentAgent {
    public:
        bool LoggedIn() override {
            ++Asked;
            return false;
        }
        bool AgentConnected() override { return false; }
        IPermissionSource* Permissions() override { return nullptr; }
        std::atomic<int> Asked{0};
    };
    auto agent = std::make_unique<TCountingAgent>();
    auto agentService = std::make_unique<TScopedService<IEnvironmentAgent>>(agent.get());
    {
        TConsoleDirectoryDB directory(UI);
        ASSERT_TRUE(platform::pumpUntil([&] { return agent->Asked.load() > 0; }, 60000));
        directory.EndReusableValues();
        EXPECT_EQ(GP_FindService<IReusableValues>(), nullptr);
        // The agent goes here; with the thread still running, its next question reads freed memory.
        agentService.reset();
        agent.reset();
        directory.Stop();
        EXPECT_FALSE(directory.OffersValues("COMPANY_NAME"));
        EXPECT_EQ(GP_FindService<IReusableValues>(), nullptr) << "the logout's stop made the thread again";
    }
}

} // namespace
