/*
 * Runs the directory look-ups against a real SQLite file in a temporary folder, filled with a
 * small fixed set of contacts, items and group numbers. The search thread object is never started;
 * the test's own thread opens its connection, and the look-ups borrow that connection. A small
 * host supplies the settings they depend on, and faults can be injected to break a query. The
 * tests cover which contact a number finds, what a lost connection or a foreign thread yields, and
 * which rows the item and group look-ups return.
 */
#include "directory/db/DBLookups.h"
#include "DBSearchTestHost.h"
#include "SqliteDialect.h"
#include "SqliteDirectory.h"
#include "directory/db/DBSchema.h"
#include "session/contacts/ContactRows.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Contacts of one number (4001) in each kind of resource repository group, one reached by a business
// and a technical number, and the items and group numbers of the other look-ups.
const char* const kLookupRows[] = {
    "insert into Contact_Summary_Details (Contact_Unique_Ref, First_Name, Last_Name, Extension, RRG_PKid) "
    "values ('L1', 'No', 'Baker', '4001', null), ('L2', 'Sys', 'Cole', '4001', 'RRG-SYS'), "
    "('L3', 'Com', 'Dunn', '4001', 'RRG-COM'), ('L4', 'Own', 'Eyre', '4001', 'RRG-OWN'), "
    "('L5', 'Other', 'Aaron', '4001', 'RRG-OTHER')",
    "insert into Contact_Summary_Details (Contact_Unique_Ref, First_Name, Last_Name, Company_Name, Email, "
    "Extension, Business_1, Technical_Number, Extension_Unique_Ref, Extension_RID, RRG_PKid, "
    "Source_Unique_Ref) values ('L6', 'Ida', 'Fox', 'Acme', 'ida@example.org', '4100', '0201234', '84100', "
    "'E6', 'R6', '{0123456789ABCDEF0123456789ABCDEF0123}', 'S6')",
    // L1 is L2's alternate and L3's assistant; L4's company item merely names it. L4 has L2 as assistant.
    "insert into Contact_Items values ('A1', 'L2', 'CPN000052', 'L1', 1), ('A2', 'L3', 'CPN000051', 'L1', "
    "1), "
    "('A3', 'L4', 'CPN000003', 'L1', 1), ('A4', 'L4', 'CPN000051', 'L2', 1)",
    // The personal group PDG7 alone holds L1, L2, L5 and L6; L3 is in a system group too.
    "insert into Directory_Group_Numbers values ('N1', 'L1', 'PDG7', 1), ('N2', 'L2', 'PDG7', 0), "
    "('N3', 'L3', 'PDG7', 0), ('N3b', 'L3', 'DG1', 0), "
    "('N5', 'L5', 'PDG7', 0), ('N6', 'L6', 'PDG7', 0)",
};

// A row of a personal group's own contacts: HasBoss, the contact and its group number.
struct Row {
    // Holds text only, so null and empty values compare equal to the QString() used in the
    // expected rows.
    QString hasBoss, contactRef, numberRef;
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this function by its argument type and uses it in failure messages, giving for
// example L2/L2/N2, or /L5/N5 when HasBoss is null.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.hasBoss.toStdString() << "/" << row.contactRef.toStdString() << "/"
        << row.numberRef.toStdString();
}

// The settings are plain members read at each call, so a test can change them between two look-ups
// on the same object. The default group order ranks RRG-OWN first, then RRG-COM, then RRG-SYS.
class LookupHost : public IDBLookupHost {
public:
    QString VoicemailPrefix() override { return Prefix; }
    TDBRRGPriority PriorityGroups() override { return Groups; }
    bool IsAlternatesAvailable() override { return AlternatesAvailable; }
    QString Prefix;
    TDBRRGPriority Groups{QStringLiteral("RRG-OWN"), QStringLiteral("RRG-COM"), QStringLiteral("RRG-SYS")};
    bool AlternatesAvailable = true;
};

class DBLookupsTest : public ::testing::Test {
protected:
    // The order matters: the rows go in and the host gets its path before the thread connects.
    // Faults are cleared here and again in TearDown because they are kept outside the fixture and
    // would otherwise reach the next test.
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        dbtest::ClearFaults();
        QSqlQuery query(Directory.Database());
        for (const char* statement : kLookupRows)
            ASSERT_TRUE(query.exec(QString::fromLatin1(statement))) << query.lastError().text().toStdString();
        Host.Path = Path;
        // Not started: the look-ups run on the test's thread, which connects the database here.
        Thread.ReconnectDB();
        ASSERT_TRUE(Thread.IsDBConnected());
    }
    void TearDown() override { dbtest::ClearFaults(); }

    // Folds a missing contact into the text "none", so that found and not found can be compared in
    // one expression.
    QString Ref(const char* number) {
        const std::optional<TDBSummaryContact> found = Lookups.ContactLookup(QString::fromLatin1(number));
        return found ? found->ContactRef : QStringLiteral("none");
    }

    // Declaration order carries the set-up: the path needs the folder, the directory needs the
    // path, and the look-ups need the thread and their host. Destruction runs backwards, so the
    // folder is removed after everything that uses the file.
    QTemporaryDir Dir;
    QString Path = Dir.filePath(QStringLiteral("directory.db"));
    dbtest::SqliteDirectory Directory{Path};
    dbtest::SearchHost Host;
    TDBSearchThread Thread{Host, dbtest::SqliteDialectDriver()};
    LookupHost LookupsHost;
    TDBLookups Lookups{Thread, LookupsHost};
};

// Contacts L1 to L5 share the number 4001 and differ in their group. Emptying the groups from the
// top moves the win from L4 to L3 to L2. L5, whose group is not among the ranked ones, does not
// win in any case.
TEST_F(DBLookupsTest, TheCallerOfTheBestRankedResourceGroupWins) {
    struct Case {
        TDBRRGPriority groups;
        const char* expected;
    };
    const QString own = QStringLiteral("RRG-OWN"), community = QStringLiteral("RRG-COM"),
                  system = QStringLiteral("RRG-SYS");
    for (const Case& c : {Case{{own, community, system}, "L4"}, Case{{QString(), community, system}, "L3"},
                          Case{{QString(), QString(), system}, "L2"},
                          // Without groups of the operator's, a contact without a group beats any other.
                          Case{{}, "L1"}}) {
        LookupsHost.Groups = c.groups;
        EXPECT_EQ(Ref("4001"), QString::fromLatin1(c.expected)) << c.expected;
    }
}

TEST_F(DBLookupsTest, ANumberFindsItsContactByExtensionTechnicalOrBusinessNumber) {
    struct Case {
        const char* prefix;
        const char* number;
        bool extension; // the extension's reference, RID and technical number are given
    };
    // All four numbers lead to L6. The third is the voicemail prefix 9 in front of the technical
    // or plain extension digits: 94100 without the 9 is 4100. The last is the business number, and
    // for it the extension's own details stay empty.
    for (const Case& c : {Case{"", "4100", true}, Case{"", "84100", true}, Case{"9", "94100", true},
                          Case{"", "0201234", false}}) {
        SCOPED_TRACE(c.number);
        LookupsHost.Prefix = QString::fromLatin1(c.prefix);
        const std::optional<TDBSummaryContact> found = Lookups.ContactLookup(QString::fromLatin1(c.number));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->ContactRef, QStringLiteral("L6"));
        EXPECT_EQ(found->FirstName + found->LastName + found->CompanyName + found->Email + found->SourceRef,
                  QStringLiteral("IdaFoxAcmeida@example.orgS6"));
        // The row stores this reference in braces; the look-up gives the 36 characters between
        // them.
        EXPECT_EQ(found->RRGRef, QStringLiteral("0123456789ABCDEF0123456789ABCDEF0123"));
        EXPECT_EQ(found->ExtensionRef, c.extension ? QStringLiteral("E6") : QString());
        EXPECT_EQ(found->RID, c.extension ? QStringLiteral("R6") : QString());
        EXPECT_EQ(found->TechnicalNumber, c.extension ? QStringLiteral("84100") : QString());
        // The session's list has no L6 here, so the database fields are given without a contact
        // object.
        EXPECT_EQ(found->Contact, nullptr);
    }
}

TEST_F(DBLookupsTest, NoContactForAnEmptyUnknownOrCraftedNumber) {
    // The two longer texts hold SQL syntax. They find nothing because they are compared as whole
    // numbers and do not become part of the statement.
    for (const char* number : {"", "5555", "4001' or '1'='1", "4001 --"})
        EXPECT_EQ(Ref(number), QStringLiteral("none")) << number;
}

TEST_F(DBLookupsTest, AFoundContactOfTheSessionsListIsGiven) {
    TContactRepositoryList list;
    TContactRepositoryList* saved = std::exchange(G_ContactRepositoryList, &list);
    // The list does not own its rows.
    std::unique_ptr<TCustomContactRepository> row(list.GetOrCreate(QStringLiteral("L6"), 1));
    const std::optional<TDBSummaryContact> found = Lookups.ContactLookup(QStringLiteral("4100"));
    // The global is put back before the first ASSERT. A failing ASSERT returns at once and would
    // otherwise leave the global pointing at a local list.
    G_ContactRepositoryList = saved;
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Contact, row.get());
}

// The fault hits one query. That look-up gives nothing, marks the connection as lost and queues a
// single reconnect event; the look-up after ReconnectDB then finds L4 again.
TEST_F(DBLookupsTest, ALostConnectionGivesNoContactAndTheLookupWorksAfterTheReconnect) {
    dbtest::FailNextQuery(QStringLiteral("RRGPriority"));
    EXPECT_EQ(Ref("4001"), QStringLiteral("none"));
    EXPECT_FALSE(Thread.IsDBConnected());
    EXPECT_EQ(Host.QueuedEvents(),
              (std::vector<std::pair<TRuntimeEventType, int32_t>>{{retReconnectDB, 30000}}));
    EXPECT_EQ(Ref("4001"), QStringLiteral("none")); // not connected: nothing is read
    Thread.ReconnectDB();
    EXPECT_EQ(Ref("4001"), QStringLiteral("L4"));
    EXPECT_EQ(dbtest::InjectedFailures(), 1);
}

// A Qt database connection may be used only by the thread that opened it, here the test's. The
// join comes before the check, so the result is not read while the other thread may still write
// it.
TEST_F(DBLookupsTest, ALookupOnAnotherThreadReadsNothing) {
    std::optional<TDBSummaryContact> found;
    std::thread other([&] { found = Lookups.ContactLookup(QStringLiteral("4001")); });
    other.join();
    EXPECT_FALSE(found);
}

TEST_F(DBLookupsTest, TheItemsNamingAContactAsAssistantOrAlternate) {
    QStringList items = Lookups.FindAlternatesForList(QStringLiteral("L1"));
    // Sorted first because the look-up's order is not part of what is tested. A3 names L1 too, but
    // under another property, and A4 names L2, so neither belongs here.
    items.sort();
    EXPECT_EQ(items, QStringList({QStringLiteral("A1"), QStringLiteral("A2")}));
    EXPECT_TRUE(Lookups.FindAlternatesForList(QStringLiteral("L1') or ('1'='1")).isEmpty());
    EXPECT_TRUE(Lookups.FindAlternatesForList(QString()).isEmpty());
    LookupsHost.AlternatesAvailable = false;
    EXPECT_TRUE(Lookups.FindAlternatesForList(QStringLiteral("L1")).isEmpty());
}

TEST_F(DBLookupsTest, APersonalGroupsOwnContactsAssistantsFirstThenByLastName) {
    const auto rows = [&](const QString& group) {
        std::vector<Row> result;
        // The query belongs to the look-ups and its rows are closed by the next call, so they are
        // copied out at once. EXPECT is used because ASSERT cannot return from a lambda that has a
        // result; the loop condition handles null instead.
        QSqlQuery* query = Lookups.GetManuallyCreatedContacts(group);
        EXPECT_NE(query, nullptr);
        while (query && query->next())
            result.push_back(
                {query->value(0).toString(), query->value(18).toString(), query->value(36).toString()});
        return result;
    };
    // L3 is missing because it is also in DG1. L2 and L1 come first as they are assistants of L4
    // and L3. Last names do not decide between those two, since Cole precedes Baker, but they do
    // among the rest: Aaron (L5) comes before Fox (L6).
    EXPECT_EQ(rows(QStringLiteral("PDG7")),
              (std::vector<Row>{{QStringLiteral("L2"), QStringLiteral("L2"), QStringLiteral("N2")},
                                {QStringLiteral("L1"), QStringLiteral("L1"), QStringLiteral("N1")},
                                {QString(), QStringLiteral("L5"), QStringLiteral("N5")},
                                {QString(), QStringLiteral("L6"), QStringLiteral("N6")}}));
    // The next call closes the last one's rows; a crafted group reference is only a value.
    EXPECT_TRUE(rows(QStringLiteral("PDG7' or '1'='1")).empty());
}

} // namespace
