/*
 * Checks how the index keys and column names of the summary table turn into a discovery, and how
 * that discovery and the row values are used. The first tests hand key and column lists straight
 * to GP_DiscoverDBSchema, and one of them goes on to mark display columns with the result. The
 * fixture at the end opens a temporary SQLite directory, where GP_ReadDBSchema fills the same kind
 * of discovery from the database's catalogue and TDBPhoneticKeys looks up words that were set
 * beforehand.
 */
#include "directory/db/DBSchema.h"
#include "SqliteDialect.h"
#include "SqliteDirectory.h"

#include "session/model/DisplayColumn.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(DBSchema, IndexKeysSplitIntoNumberColumnsAndIndexedFields) {
    struct Case {
        const char* name;
        QStringList keys;
        QStringList numberColumns;
        QStringList numberTypes;
        QStringList fields;
    };
    // A key string can name several columns, and the first one counts: "Business_1, Business_2"
    // gives Business_1 with the type BUSN1 and nothing for Business_2. In the last case
    // "mobile,Home" has MOBILE as its first column again, so it adds nothing, the earlier spelling
    // stays and Home is not reported. " Location " shows that the blanks around a name are
    // dropped.
    const Case cases[] = {
        {"home only", {QStringLiteral("Home")}, {QStringLiteral("Home")}, {QStringLiteral("HOME")}, {}},
        {"first key of a composite index",
         {QStringLiteral("Business_1, Business_2")},
         {QStringLiteral("Business_1")},
         {QStringLiteral("BUSN1")},
         {}},
        {"case-insensitive, fields apart, duplicates once",
         {QStringLiteral("MOBILE"), QStringLiteral("Company_Name"), QStringLiteral("mobile,Home"),
          QStringLiteral(" Location ")},
         {QStringLiteral("MOBILE")},
         {QStringLiteral("MOBLE")},
         {QStringLiteral("Company_Name"), QStringLiteral("Location")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TDBDiscovery discovery = GP_DiscoverDBSchema(c.keys, {});
        EXPECT_EQ(discovery.Schema.IndexedNumberColumns, c.numberColumns);
        EXPECT_EQ(discovery.IndexedNumberTypes, c.numberTypes);
        EXPECT_EQ(discovery.IndexedFields, c.fields);
    }
}

TEST(DBSchema, SummaryColumnsAreKnownIgnoringCaseExceptTheRegion) {
    // The two false answers below have different reasons: REGION_REF is in this list and is still
    // left out, while First_Name was never in it.
    const TDBDiscovery discovery = GP_DiscoverDBSchema(
        {}, {QStringLiteral("Last_Name"), QStringLiteral("REGION_REF"), QStringLiteral("Odd]Name")});
    EXPECT_TRUE(discovery.Schema.HasSummaryColumn(QStringLiteral("LAST_NAME")));
    EXPECT_TRUE(discovery.Schema.HasSummaryColumn(QStringLiteral("odd]name")));
    EXPECT_FALSE(discovery.Schema.HasSummaryColumn(QStringLiteral("Region_Ref")));
    EXPECT_FALSE(discovery.Schema.HasSummaryColumn(QStringLiteral("First_Name")));
}

class NamedProperty : public IContactProperty {
public:
    explicit NamedProperty(QString name) : FName(std::move(name)) {}
    QString FieldName() const override { return FName; }

private:
    QString FName;
};

TEST(DBSchema, MarkingKeepsTheNameColumnsIndexedAndMarksWhatWasFound) {
    std::vector<std::unique_ptr<NamedProperty>> properties;
    std::vector<std::unique_ptr<TDisplayColumn>> owned;
    TDisplayColumnList fields;
    TDisplayColumnList numbers;
    // The property and the column are passed on as raw pointers, so the two vectors own them until
    // the test ends. Holding them by unique_ptr also keeps the returned pointers valid when a
    // vector grows.
    const auto add = [&](TDisplayColumnList& list, const char* field, bool indexed) {
        properties.push_back(std::make_unique<NamedProperty>(QString::fromLatin1(field)));
        owned.push_back(std::make_unique<TDisplayColumn>(1, true, QString(), QString::fromLatin1(field),
                                                         QString::fromLatin1(field)));
        owned.back()->SetContactProperty(properties.back().get());
        owned.back()->Indexed = indexed;
        list.Add(owned.back().get());
        return owned.back().get();
    };
    TDisplayColumn* lastName = add(fields, "LAST_NAME", true);
    TDisplayColumn* company = add(fields, "COMPANY_NAME", true);
    TDisplayColumn* location = add(fields, "LOCATION", false);
    TDisplayColumn* home = add(numbers, "HOME", false);
    TDisplayColumn* mobile = add(numbers, "MOBLE", true);

    // Neither key names Last_Name, yet LAST_NAME must stay indexed. COMPANY_NAME and MOBLE also
    // start as indexed but must be cleared, because no key backs them. LOCATION and HOME go the
    // other way, from false to true, matched without regard to case.
    const TDBDiscovery discovery =
        GP_DiscoverDBSchema({QStringLiteral("Home"), QStringLiteral("Location")},
                            {QStringLiteral("Last_Name"), QStringLiteral("Location")});
    GP_MarkDiscoveredColumns(discovery, fields, numbers);
    EXPECT_TRUE(lastName->Indexed);
    EXPECT_FALSE(company->Indexed);
    EXPECT_TRUE(location->Indexed);
    EXPECT_TRUE(home->Indexed);
    EXPECT_FALSE(mobile->Indexed);
    EXPECT_TRUE(lastName->InDatabase);
    EXPECT_TRUE(location->InDatabase);
    EXPECT_FALSE(company->InDatabase);
}

TEST(DBSchema, RowValuesReadAsTrimmedTextAndIntegers) {
    const QString braced = QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}");
    struct Case {
        QVariant value;
        const char* column;
        QString text;
    };
    // Braces come off when the column is one of the reference columns, whatever its case, and the
    // text is a braced GUID. The same GUID under Email keeps its braces, and so does "{short}"
    // under Contact_Unique_Ref. The call mid(1, 36) cuts the 36 characters between the braces out
    // of the 38.
    const Case cases[] = {
        {QVariant(), "Email", QString()},
        {QVariant(QStringLiteral("  Smith ")), "Last_Name", QStringLiteral("Smith")},
        {QVariant(braced), "Contact_Unique_Ref", braced.mid(1, 36)},
        {QVariant(braced), "contact_item_ref", braced.mid(1, 36)},
        {QVariant(braced), "Email", braced},
        {QVariant(QStringLiteral("{short}")), "Contact_Unique_Ref", QStringLiteral("{short}")},
        {QVariant(42), "Extension", QStringLiteral("42")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GP_DBFieldString(c.value, QString::fromLatin1(c.column)), c.text) << c.column;

    // Null and text that is no number both read as -1, which leaves 0 as a real value.
    EXPECT_EQ(GP_DBFieldInteger(QVariant()), -1);
    EXPECT_EQ(GP_DBFieldInteger(QVariant(QStringLiteral("17"))), 17);
    EXPECT_EQ(GP_DBFieldInteger(QVariant(QStringLiteral("x"))), -1);
    EXPECT_EQ(GP_DBFieldInteger(QVariant(0)), 0);
}

} // namespace

namespace {

// The database's own statements run on SQLite through the tests' dialect: the index and column catalogue
// queries and the double-metaphone batch.
class DBSchemaOnSqlite : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on an
    // open connection.
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        ASSERT_TRUE(Connection.Open({}, Path)) << Connection.LastError().Message.toStdString();
    }
    // The phonetic keys are set through a free function and not held by the fixture, so they are
    // emptied here to keep them from the next test.
    void TearDown() override { dbtest::SetPhoneticKeys({}); }

    // The order of these members matters: Path is made from Dir, and Directory from Path.
    // Destruction runs backwards, so the connection and the directory database go before the
    // temporary folder is removed.
    QTemporaryDir Dir;
    QString Path = Dir.filePath(QStringLiteral("directory.db"));
    dbtest::SqliteDirectory Directory{Path};
    TDBConnection Connection{QStringLiteral("MainConnection"), dbtest::SqliteDialectDriver()};
};

TEST_F(DBSchemaOnSqlite, TheCatalogueQueriesFindTheSummarysIndexesAndColumns) {
    TDBDiscovery discovery;
    TDBError error;
    ASSERT_TRUE(GP_ReadDBSchema(Connection.Database(), discovery, error)) << error.Message.toStdString();
    EXPECT_EQ(discovery.Schema.IndexedNumberColumns, QStringList{QStringLiteral("Mobile")});
    EXPECT_EQ(discovery.IndexedNumberTypes, QStringList{QStringLiteral("MOBLE")});
    // An index of two keys counts for its first; the primary key is no index of a search column.
    EXPECT_EQ(discovery.IndexedFields, QStringList{QStringLiteral("Last_Name")});
    EXPECT_TRUE(discovery.Schema.HasSummaryColumn(QStringLiteral("Technical_Number")));
    EXPECT_FALSE(discovery.Schema.HasSummaryColumn(QStringLiteral("Region_Ref")));
    // The exact count ties this test to the summary table that SqliteDirectory creates, so a
    // column added there has to be counted here too.
    EXPECT_EQ(discovery.Schema.SummaryColumns.size(), 34);
}

TEST_F(DBSchemaOnSqlite, PhoneticKeysComeFromTheDatabaseAndNullReadsMinusOne) {
    // The quote in O'Hara shows that such a word reaches the database whole. Nobody is left out on
    // purpose and has to come back as -1 for both keys.
    dbtest::SetPhoneticKeys({{QStringLiteral("Smyth"), {1234, 5678}}, {QStringLiteral("O'Hara"), {77, 77}}});
    TDBPhoneticKeys keys(Connection.Database());
    struct Case {
        QString word;
        int32_t primary;
        int32_t alternate;
    };
    for (const Case& c : {Case{QStringLiteral("Smyth"), 1234, 5678}, Case{QStringLiteral("O'Hara"), 77, 77},
                          Case{QStringLiteral("Nobody"), -1, -1}}) {
        // Starting from 0 proves that a -1 was written by FindKeys and is no leftover.
        int32_t primary = 0;
        int32_t alternate = 0;
        keys.FindKeys(c.word, primary, alternate);
        EXPECT_EQ(primary, c.primary) << c.word.toStdString();
        EXPECT_EQ(alternate, c.alternate) << c.word.toStdString();
    }
}

} // namespace
