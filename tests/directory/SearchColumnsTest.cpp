/*
 * Checks the text form of filter kinds and the way a set of search columns is filled from a
 * catalogue of display columns. The filter tests go from number to text and back, then through a
 * stored filter item. The column tests build a catalogue of nine captions, let a layout kind
 * choose the fixed columns, and resolve the numbered search fields and the default sort column
 * against it. Resolving needs a registered search field environment, so those tests hold one in a
 * scoped service before they call it.
 */
#include "directory/SearchColumns.h"
#include "core/StringConstants.h"
#include "directory/DirectoryPrefsXML.h"
#include "directory/FilterTypes.h"
#include "session/model/DisplayColumn.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The English message table, filled for the duration of a test.
class MessageTableFixture : public testing::Test {
protected:
    // Built before SetUp runs, so a derived fixture can already read the caption texts there.
    TStringConstantsForm messages{nullptr};
};

using FilterKindText = MessageTableFixture;

TEST_F(FilterKindText, NamesEachKindAndReadsItBack) {
    // The kind 128 + 4 is 132, which leaves 4 modulo 128 and so reads "contains"; 6 and -1 name no
    // kind and fall back to the text of kind 0.
    const struct {
        int32_t kind;
        const char* text;
    } cases[] = {{0, "begins with"},
                 {1, "is equal to"},
                 {2, "is greater than or equal to"},
                 {3, "is less than or equal to"},
                 {4, "contains"},
                 {5, "ends with"},
                 // Taken modulo 128; any other kind begins with.
                 {128 + 4, "contains"},
                 {6, "begins with"},
                 {-1, "begins with"}};
    for (const auto& c : cases)
        EXPECT_EQ(FilterTypeToText(c.kind), c.text) << c.kind;
    // Reading back ignores case but not blanks: "contains " with its trailing blank is unknown
    // here and gives 0, as the empty text does.
    const struct {
        const char* text;
        int32_t kind;
    } texts[] = {{"is equal to", 1}, {"CONTAINS", 4}, {"Ends With", 5}, {"begins with", 0}, {"", 0},
                 {"contains ", 0},   {"unknown", 0}};
    for (const auto& t : texts)
        EXPECT_EQ(TextToFilterType(t.text), t.kind) << t.text;
}

// A stored filter row names its comparison by its text; the row's kind reads back in the current language.
TEST_F(FilterKindText, AStoredFilterItemReadsAsTheKindItsConditionNames) {
    auto directory = NewDirectory();
    const struct {
        const char* condition;
        const char* text;
    } cases[] = {{"Contains", "contains"},
                 {" is equal to ", "is equal to"}, // trimmed first
                 {"", "begins with"},
                 {"matches", "begins with"}};
    for (const auto& c : cases) {
        // The rows pile up in one directory, so each case must check the item it has just added.
        TXMLFilterType* item = directory.Root->Filters()->Filter()->Add();
        item->SetCondition(c.condition);
        EXPECT_EQ(FilterItemTypeText(*item), c.text) << c.condition;
    }
}

// A session that imposes a number of search fields (0: none) while it exists.
class FakeSearchFieldEnvironment : public ISearchFieldEnvironment {
public:
    int32_t SearchFieldCountOverride() override { return Imposed; }
    // Public so that a test can change it between cases while the environment stays registered.
    int32_t Imposed = 0;
};

// The catalogue holds plain pointers to columns that the fixture owns. Members are destroyed in
// reverse order, so the catalogue goes before the columns it points to.
class SearchColumnsFixture : public MessageTableFixture {
protected:
    void SetUp() override {
        for (const QString* caption :
             {&strLAST_NAME_TEXT, &strFIRST_NAME_TEXT, &strDEPARTMENT_TEXT, &strKEYWORD_TEXT, &strNUMBER_TEXT,
              &strQUICK_SEARCH_TEXT, &strJOB_TITLE_TEXT, &strLOCATION_TEXT, &strCOMPANY_TEXT}) {
            // The columns differ in their caption alone, so a test that finds the right one has
            // found it by caption.
            owned.push_back(std::make_unique<TDisplayColumn>(1, true, QString(), QString(), *caption));
            all.Add(owned.back().get());
        }
    }
    TDisplayColumn* Column(const QString& caption) const { return all.FindColumn(caption); }
    QStringList Names(const std::vector<TDisplayColumn*>& columns) const {
        QStringList names;
        // An empty field shows as "-", which keeps the later fields at their own positions in the
        // compared list.
        for (const TDisplayColumn* column : columns)
            names << (column ? column->Caption : QStringLiteral("-"));
        return names;
    }
    QStringList Fields(const TSearchColumns& columns) const {
        std::vector<TDisplayColumn*> fields;
        // Search fields are numbered from 1, and the last number is included.
        for (int32_t number = 1; number <= TSearchColumns::kSearchFields; ++number)
            fields.push_back(columns.SearchField(number));
        return Names(fields);
    }
    std::vector<std::unique_ptr<TDisplayColumn>> owned;
    TCustomDisplayColumnList all;
    FakeSearchFieldEnvironment environment;
};

TEST_F(SearchColumnsFixture, FixedColumnsFollowTheLayoutKind) {
    const struct {
        int32_t kind;
        QStringList expected;
    } cases[] = {{2, {"Last Name", "First Name", "Department", "Keyword", "Number", "Quick Search"}},
                 {5, {"Last Name", "First Name", "Department", "Keyword", "Number", "Quick Search"}},
                 {8, {"Last Name", "First Name", "Department", "Job Title", "Location", "Number"}},
                 {1, {}},
                 {6, {}}};
    // One object serves all the cases: kind 1 comes after kind 8 and expects nothing, so each
    // build must drop the columns of the one before.
    TSearchColumns columns(&all);
    for (const auto& c : cases) {
        columns.BuildFixedColumns(c.kind);
        EXPECT_EQ(Names(columns.FixedColumns()), c.expected) << c.kind;
    }
    // A caption the catalogue lacks is skipped.
    all.Extract(Column(strKEYWORD_TEXT));
    // Kind 3 would give the same six columns as kind 2; without Keyword the other five close up
    // and keep their order.
    columns.BuildFixedColumns(3);
    EXPECT_EQ(Names(columns.FixedColumns()),
              QStringList({"Last Name", "First Name", "Department", "Number", "Quick Search"}));
}

TEST_F(SearchColumnsFixture, ResolvingFindsColumnsAgainAndFillsTheEmptyFields) {
    TScopedService<ISearchFieldEnvironment> session(&environment);
    const struct {
        const char* name;
        int32_t count;
        int32_t imposed;
        QStringList expected;
    } cases[] = {
        // Field 2 is kept; the empty ones take the fixed columns not already used, in order.
        {"AllSix", 6, 0, {"Last Name", "Company", "First Name", "Department", "Keyword", "Number"}},
        // Fields beyond the count are cleared, even the one set.
        {"Three", 3, 0, {"Last Name", "Company", "First Name", "-", "-", "-"}},
        {"OneClearsTheSecond", 1, 0, {"Last Name", "-", "-", "-", "-", "-"}},
        // The session's count wins over the tab's.
        {"Imposed", 6, 2, {"Last Name", "Company", "-", "-", "-", "-"}},
    };
    for (const auto& c : cases) {
        environment.Imposed = c.imposed;
        // A fresh object for each case, since resolving changes the fields that the next case
        // would start from.
        TSearchColumns columns(&all);
        columns.SearchFieldCount = c.count;
        // With a count of 3, Company stays in field 2, field 1 takes Last Name, field 3 takes
        // First Name as the next unused fixed column, and fields 4 to 6 end empty.
        columns.SetSearchField(2, Column(strCOMPANY_TEXT));
        columns.ResolveColumns(4);
        EXPECT_EQ(Fields(columns), c.expected) << c.name;
        // No default sort column: the last-name column.
        EXPECT_EQ(columns.DefaultSortColumn(), Column(strLAST_NAME_TEXT)) << c.name;
    }
}

TEST_F(SearchColumnsFixture, ResolvingTakesTheCatalogueColumnsOfTheStoredNames) {
    TScopedService<ISearchFieldEnvironment> session(&environment);
    // Columns of an earlier catalogue, named as the new one names its own.
    TDisplayColumn oldLocation(15, true, QString(), QString(), strLOCATION_TEXT);
    TDisplayColumn gone(2, true, QString(), QString(), "Initials");
    TSearchColumns columns(&all);
    // This column is not in the catalogue and has type 15 where the catalogue's has 1, so only the
    // shared caption can lead to the replacement.
    columns.SetDefaultSortColumn(&oldLocation);
    columns.SetSearchField(1, &gone);
    columns.SearchFieldCount = 2;
    columns.ResolveColumns(8);
    EXPECT_EQ(columns.DefaultSortColumn(), Column(strLOCATION_TEXT));
    // The missing column leaves its field empty, and the field takes a fixed column.
    EXPECT_EQ(Fields(columns), QStringList({"Last Name", "First Name", "-", "-", "-", "-"}));
    // The field's name follows the column it took, and no longer says "Initials".
    EXPECT_EQ(columns.ColumnName(1), "Last Name");
}

TEST_F(SearchColumnsFixture, WithoutASessionNothingIsResolved) {
    // No environment is registered here, so resolving must leave everything as it was, even a
    // field whose column the catalogue lacks.
    TSearchColumns columns(&all);
    TDisplayColumn gone(2, true, QString(), QString(), "Initials");
    columns.SetSearchField(1, &gone);
    columns.ResolveColumns(2);
    EXPECT_EQ(columns.SearchField(1), &gone);
    EXPECT_EQ(columns.DefaultSortColumn(), nullptr);
    EXPECT_TRUE(columns.FixedColumns().empty());
}

TEST_F(SearchColumnsFixture, AssignCopiesTheCountAndTheColumnsWithTheirNames) {
    FakeSearchFieldEnvironment imposing;
    imposing.Imposed = 4;
    TSearchColumns source(&all);
    source.SearchFieldCount = 2;
    source.SetDefaultSortColumn(Column(strFIRST_NAME_TEXT));
    source.SetSearchField(6, Column(strNUMBER_TEXT));
    TSearchColumns copy(&all);
    // Set beforehand to show that assigning empties a field that is empty in the source.
    copy.SetSearchField(1, Column(strKEYWORD_TEXT));
    {
        // Registered only around the assignment: the source's own count is 2, and the 4 read after
        // the scope has ended must have been stored in the copy.
        TScopedService<ISearchFieldEnvironment> session(&imposing);
        copy.Assign(source);
    }
    // The count as the source reads it: the session's.
    EXPECT_EQ(copy.SearchFieldCount, 4);
    EXPECT_EQ(copy.DefaultSortColumn(), Column(strFIRST_NAME_TEXT));
    // Field 6 lies beyond the count of 4 and is still copied; assigning does not clear such fields
    // as resolving does.
    EXPECT_EQ(Fields(copy), QStringList({"-", "-", "-", "-", "-", "Number"}));
    EXPECT_EQ(copy.ColumnName(1), "");
    EXPECT_EQ(copy.ColumnName(6), "Number");
}

} // namespace
