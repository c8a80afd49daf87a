// A caller's or a dialled number looked up in the directory the contact source names: the downloaded
// contacts, or the directory database, where the number is a bound parameter and never part of the
// statement.

#include "console_session/ContactNumberLookup.h"
#include "console_app/TextConsoleUI.h"
#include "console_session/ConsoleDirectoryDB.h"

#include "CapturedStream.h"
#include "SqliteDialect.h"
#include "SqliteDirectory.h"

#include "ct_client/BatchProcessing.h"
#include "platform/Messages.h"
#include "session/download/LogonDownload.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/ResourceGroupLink.h"

#include <QSqlError>
#include <QSqlQuery>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tuple>

namespace {

// The downloaded contacts: one number, one contact.
class TOneDownloadedNumber final : public IContactSummaryLookup {
public:
    std::optional<TContactSummary> FindNumber(const QString& digits) override {
        Asked << digits;
        if (digits != QLatin1String("5555")) return std::nullopt;
        TContactSummary found;
        found.DisplayName = QStringLiteral("Downloaded Contact");
        return found;
    }
    QStringList Asked;
};

class ContactNumberLookup : public ::testing::Test {
protected:
    ContactNumberLookup() {
        G_BatchProcessing = &Batches;
        G_ContactSourceReady = false;
    }
    ~ContactNumberLookup() override {
        G_BatchProcessing = nullptr;
        G_ContactSourceReady = false;
    }
    static void Processed(TDownloadProcessed* batch) {
        batch->IncOutstanding();
        batch->SetCompleted(true);
        batch->DecOutstanding();
    }

    consoletest::CapturedStream Out;
    TTextConsoleUI UI{Out.File()};
    TLocalEnvironment Env;
    TBatchProcessing Batches;
    TOneDownloadedNumber Downloaded;
};

TEST_F(ContactNumberLookup, TheContactSourceChoosesTheDirectoryAndTheNumberStaysBound) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("directory.db"));
    dbtest::SqliteDirectory fixture(path);
    TConsoleDirectoryDB database(UI, dbtest::SqliteDialectDriver(), path);
    TContactNumberLookup lookup(Downloaded, database);

    // In memory: the downloaded contacts answer.
    Env.SetContactDownloadType(QStringLiteral("NATIVE"));
    ASSERT_TRUE(lookup.FindNumber(QStringLiteral("5555")).has_value());
    EXPECT_EQ(lookup.FindNumber(QStringLiteral("5555"))->DisplayName, "Downloaded Contact");
    EXPECT_FALSE(lookup.FindNumber(QStringLiteral("2001")).has_value());

    // The database, before its search thread exists: nothing is found, the downloaded contacts are not asked.
    Env.SetContactDownloadType(QStringLiteral("DIRECT"));
    Downloaded.Asked.clear();
    EXPECT_FALSE(lookup.FindNumber(QStringLiteral("2001")).has_value());
    EXPECT_TRUE(Downloaded.Asked.isEmpty());

    Processed(Batches.ContactPropertiesBatch());
    Processed(Batches.DirGroupAllocationsBatch());
    G_ContactSourceReady = true;
    database.CreateSearchThread();
    ASSERT_TRUE(platform::pumpUntil([&] { return database.IsDirectDBConnected(); }, 60000))
        << Out.Lines().join('\n').toStdString();

    struct TCase {
        const char* Number;
        const char* DisplayName; // nullptr: not found
        const char* ContactRef;
    };
    const TCase cases[] = {
        {"2001", "John Smith", "C1"},
        {"3002", "Sean O_Neil", "C4"},
        {"9999", nullptr, ""},
        {"", nullptr, ""},
        // Outside input reaches the database bound: a quote is part of the number, not of the statement.
        {"2001' or '1'='1", nullptr, ""},
        {"x' or 1=1 --", nullptr, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Number);
        const std::optional<TContactSummary> found = lookup.FindNumber(QString::fromLatin1(c.Number));
        ASSERT_EQ(found.has_value(), c.DisplayName != nullptr);
        if (!found) continue;
        EXPECT_EQ(found->DisplayName, c.DisplayName);
        EXPECT_EQ(found->ContactRef, c.ContactRef);
    }
    EXPECT_TRUE(Downloaded.Asked.isEmpty()) << "the database answers alone";
    database.Stop();
    EXPECT_FALSE(lookup.FindNumber(QStringLiteral("2001")).has_value()) << "the thread has ended";
}

// The resource groups the session knows: the community's and the system's.
class TKnownResourceGroups final : public IResourceGroupLink {
public:
    TRRGDetails* FindRRGDetails(const QString&) override { return nullptr; }
    QString CommunityResourceGroupPKID() override { return Community; }
    QString SystemResourceGroupPKID() override { return System; }
    QString Community, System;
};

// A number three contacts share is the contact's of the best resource group the session knows: the
// community's before the system's, and a contact of no group before one of a group not ranked.
TEST_F(ContactNumberLookup, ASharedNumberIsTheContactsOfTheBestRankedResourceGroup) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("directory.db"));
    dbtest::SqliteDirectory fixture(path);
    {
        QSqlQuery query(fixture.Database());
        for (const auto& [ref, name, group] :
             {std::tuple{"S1", "Sys", "RRG-SYS"}, std::tuple{"N1", "Nogroup", ""},
              std::tuple{"M1", "Comm", "RRG-COMM"}}) {
            query.prepare(
                QStringLiteral("insert into Contact_Summary_Details (Contact_Unique_Ref, Last_Name, "
                               "Extension, Contact_Type, RRG_PKid) values (?, ?, '7001', 'I', ?)"));
            query.addBindValue(QString::fromLatin1(ref));
            query.addBindValue(QString::fromLatin1(name));
            query.addBindValue(*group ? QVariant(QString::fromLatin1(group)) : QVariant());
            ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        }
    }
    TKnownResourceGroups groups;
    const TScopedService<IResourceGroupLink> known(&groups);
    TConsoleDirectoryDB database(UI, dbtest::SqliteDialectDriver(), path);
    TContactNumberLookup lookup(Downloaded, database);
    Env.SetContactDownloadType(QStringLiteral("DIRECT"));
    Processed(Batches.ContactPropertiesBatch());
    Processed(Batches.DirGroupAllocationsBatch());
    G_ContactSourceReady = true;
    database.CreateSearchThread();
    ASSERT_TRUE(platform::pumpUntil([&] { return database.IsDirectDBConnected(); }, 60000))
        << Out.Lines().join('\n').toStdString();

    struct TCase {
        const char* Community;
        const char* System;
        const char* ContactRef;
    };
    const TCase cases[] = {
        {"RRG-COMM", "RRG-SYS", "M1"},
        {"", "RRG-SYS", "S1"},
        {"RRG-COMM", "", "M1"},
        {"", "", "N1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Community) + " / " + c.System);
        groups.Community = QString::fromLatin1(c.Community);
        groups.System = QString::fromLatin1(c.System);
        const std::optional<TContactSummary> found = lookup.FindNumber(QStringLiteral("7001"));
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->ContactRef, c.ContactRef);
    }
    database.Stop();
}

// The name the database's contact shows: first and last name, else its company.
TEST(ContactSummaryOfDatabaseContact, FullNameElseCompany) {
    TDBSummaryContact contact;
    contact.FirstName = QStringLiteral(" Ada");
    contact.LastName = QStringLiteral("Byron ");
    contact.CompanyName = QStringLiteral("Analytical Engines");
    EXPECT_EQ(GP_ContactSummaryOf(contact).DisplayName, "Ada Byron");
    contact.FirstName.clear();
    contact.LastName.clear();
    EXPECT_EQ(GP_ContactSummaryOf(contact).DisplayName, "Analytical Engines");
    contact.ExtensionRef = QStringLiteral("EXT-1");
    contact.RRGRef = QStringLiteral("RRG-2");
    EXPECT_EQ(GP_ContactSummaryOf(contact).NoUR, "EXT-1");
    EXPECT_EQ(GP_ContactSummaryOf(contact).RRG, "RRG-2");
}

} // namespace
