/*
 * Runs built search statements on a fixture SQLite directory and compares the rows, in order, with
 * the contacts expected. Each table entry carries a setup that edits a fresh catalogue, request
 * and key table; BuildFor turns them into a clause and the directory runs it. The second value of
 * a row is -1 in the plain searches and counts up from 0 in the ranked phonetic ones. A separate
 * test builds its statement by hand to check the row limit.
 */
#include "DBStatementTestSupport.h"
#include "SqliteDirectory.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using dbtest::Catalogue;

// One row of the table: the setup runs inside BuildFor, before the statement is built, and the
// expected rows are compared as a whole, so order and rank count too.
struct ExecutionCase {
    const char* name;
    dbtest::CaseSetup setup;
    std::vector<dbtest::ResultRow> expected; // in order
};

// Gives both keys to this one spelling; TableKeys answers -1 for other words, so the phonetic
// cases depend on searching for exactly "Smyth".
void SmythKeys(dbtest::TableKeys& keys) {
    keys.Keys[QStringLiteral("Smyth")] = {1234, 5678};
}

std::vector<ExecutionCase> ExecutionCases() {
    // Captures nothing, so the setups can copy it with [=] and still use it after ExecutionCases
    // has returned. The term keeps the column's address, which must belong to the catalogue handed
    // to the setup.
    const auto term = [](const TDBColumn* column, int32_t condition, const char* value) {
        return TDBSearchTerm{column, condition, QString::fromUtf8(value)};
    };
    return {
        {"LastNameBeginsWithKeepsToTheAllocatedGroups",
         [=](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys&) {
             r.SearchTerms = {term(&c.LastName, dbcBeginsWith, "Smi")};
         },
         {{QStringLiteral("C1"), -1}}},
        {"UnderscoreIsNoWildcard",
         [=](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys&) {
             // In a LIKE pattern an underscore stands for one arbitrary character. The "O?Ne"
             // search below finds C5 as well as C4, so an unescaped underscore would let C5 in
             // here too.
             r.SearchTerms = {term(&c.LastName, dbcBeginsWith, "O_N")};
         },
         {{QStringLiteral("C4"), -1}}},
        {"BracketMatchesItself",
         [=](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys&) {
             // An opening bracket starts a character set in a SQL Server LIKE pattern; here it has
             // to count as an ordinary letter of the name.
             r.SearchTerms = {term(&c.LastName, dbcEqual, "O[Brien")};
         },
         {{QStringLiteral("C3"), -1}}},
        {"QuestionMarkIsOneCharacter",
         [=](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys&) {
             r.SearchTerms = {term(&c.LastName, dbcBeginsWith, "O?Ne")};
             // Two contacts match, so a sort column is needed to make their order, C5 before C4,
             // something the test can rely on.
             r.SortColumn = &c.FirstName;
         },
         {{QStringLiteral("C5"), -1}, {QStringLiteral("C4"), -1}}},
        {"CompanyContainsSortedByLastName",
         [=](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys&) {
             // The star stands for a run of characters, so a company such as Acme fits: c, then m,
             // then e.
             r.SearchTerms = {term(&c.Company, dbcContains, "c*e")};
             r.SortColumn = &c.LastName;
         },
         {{QStringLiteral("C7"), -1}, {QStringLiteral("C1"), -1}}},
        {"NumberFindsTheIndexedMobile",
         [=](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys&) {
             // The term names the general Number column; the catalogue lists Mobile as its only
             // indexed number column, and that is where the match must come from.
             r.SearchTerms = {term(&c.Number, dbcEqual, "0770001")};
         },
         {{QStringLiteral("C1"), -1}}},
        {"Keyword",
         [=](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys&) {
             r.SearchTerms = {term(&c.Keyword, dbcBeginsWith, "gol")};
         },
         {{QStringLiteral("C1"), -1}}},
        // Fields without an index are searched among the items, by their beginning.
        {"QuickSearchReachesItems",
         [=](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys&) {
             r.SearchTerms = {term(&c.QuickSearch, dbcBeginsWith, "Delta A")};
         },
         {{QStringLiteral("C5"), -1}}},
        {"QuickSearchReachesNumbersAndKeywords",
         [=](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys&) {
             r.SearchTerms = {term(&c.QuickSearch, dbcBeginsWith, "07799")};
         },
         {{QStringLiteral("C4"), -1}}},
        {"ContactTypeTerm",
         [=](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys&) {
             r.SearchTerms = {term(&c.ContactType, dbcEqual, "external contact")};
             r.SortColumn = &c.FirstName;
         },
         {{QStringLiteral("C6"), -1},
          {QStringLiteral("C3"), -1},
          {QStringLiteral("C5"), -1},
          {QStringLiteral("C4"), -1}}},
        {"PhoneticHighTakesExactAndBothKeys",
         [=](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys& keys) {
             c.Settings.PhoneticSearch = true;
             // High accuracy leaves two ranks: 0 for the exact spelling (C2) and 1 for a contact
             // that shares both keys (C1). C7 appears only in the next case.
             c.Settings.PhoneticAccuracy = paHigh;
             SmythKeys(keys);
             r.SearchTerms = {term(&c.LastName, dbcBeginsWith, "Smyth")};
         },
         {{QStringLiteral("C2"), 0}, {QStringLiteral("C1"), 1}}},
        {"PhoneticMediumTakesThePrimaryKeyToo",
         [=](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys& keys) {
             c.Settings.PhoneticSearch = true;
             // The accuracy stays at the settings' default, and C7 now joins with rank 2, behind
             // the exact match and the match on both keys.
             SmythKeys(keys);
             r.SearchTerms = {term(&c.LastName, dbcBeginsWith, "Smyth")};
         },
         {{QStringLiteral("C2"), 0}, {QStringLiteral("C1"), 1}, {QStringLiteral("C7"), 2}}},
        {"PersonalGroupsOwnContactsPassWithScoreSix",
         [=](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys& keys) {
             c.Settings.PhoneticSearch = true;
             SmythKeys(keys);
             r.Filter.GroupRef = QStringLiteral("PDG9");
             // Here the phonetic search belongs to the group's filter and not to the search terms,
             // so the rows carry no rank and the sort column alone sets their order.
             r.Filter.Phonetic = true;
             r.Filter.Filters = {term(&c.LastName, dbcBeginsWith, "Smyth")};
             r.SortColumn = &c.LastName;
         },
         {{QStringLiteral("C6"), -1},
          {QStringLiteral("C7"), -1},
          {QStringLiteral("C1"), -1},
          {QStringLiteral("C2"), -1}}},
        {"PersonalGroupNumberRange",
         [=](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys&) {
             r.Filter.GroupRef = QStringLiteral("PDG9");
             // Two terms on one column form a range that includes both its ends, 2002 and 3001.
             r.Filter.Filters = {term(&c.Number, dbcGreaterOrEqual, "2002"),
                                 term(&c.Number, dbcLessOrEqual, "3001")};
             r.SortColumn = &c.Number;
         },
         {{QStringLiteral("C2"), -1},
          {QStringLiteral("C7"), -1},
          {QStringLiteral("C3"), -1},
          {QStringLiteral("C6"), -1}}},
        {"PersonalGroupWithEmptyFilterListsItsOwnContacts",
         [=](Catalogue&, TDBSearchRequest& r, dbtest::TableKeys&) {
             r.Filter.GroupRef = QStringLiteral("PDG9");
             // With an empty filter only C6 is left, which shows that C6 belongs to the group
             // itself; the others in the two cases above came in through the filter.
             r.Filter.EmptyFilter = true;
         },
         {{QStringLiteral("C6"), -1}}},
    };
}

TEST(DBStatementExecution, StatementsFindTheExpectedContacts) {
    // Declared before the directory so that it is destroyed after it: the database is closed
    // before its folder is removed.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    dbtest::SqliteDirectory directory(dir.filePath(QStringLiteral("directory.db")));
    for (const ExecutionCase& test : ExecutionCases()) {
        // All cases share one loop, so the trace is what tells a failure's case by name.
        SCOPED_TRACE(test.name);
        const TSQLClause clause = dbtest::BuildFor(test.setup);
        // A clause that is not valid ends the whole test here, and the cases after it do not run;
        // the checks below let the loop go on.
        ASSERT_TRUE(clause.Valid);
        QString error;
        const std::vector<dbtest::ResultRow> rows = directory.Run(clause, &error);
        // Checked apart from the rows, so that a failed statement is not taken for a search
        // without results.
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(rows, test.expected);
    }
}

TEST(DBStatementExecution, TheRowLimitCutsTheResult) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    dbtest::SqliteDirectory directory(dir.filePath(QStringLiteral("directory.db")));
    Catalogue catalogue;
    catalogue.Settings.MaximumDBSearchLimit = 2;
    // No key source is given: this request has neither search terms nor a phonetic filter, so
    // there is no word to look up.
    TDBStatementBuilder builder(catalogue.Settings, catalogue.Schema, nullptr);
    TDBSearchRequest request;
    request.Allocations = dbtest::SystemAndPersonalGroups();
    request.SortColumn = &catalogue.LastName;
    // The limit must apply after the sort: C6 and C3 are the first two by last name, not just two
    // contacts of the groups.
    EXPECT_EQ(directory.Run(builder.Build(request)),
              (std::vector<dbtest::ResultRow>{{QStringLiteral("C6"), -1}, {QStringLiteral("C3"), -1}}));
}

} // namespace
