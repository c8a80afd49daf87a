/*
 * Runs the contact reader and its statements against a small SQLite directory and checks what
 * arrives in the contact rows. The reader tests share a fixture with the database, its host, a
 * clock and the reader; they change tables directly through SQL and then ask the contact or the
 * reader again. Assistant and alternates are loaded when a contact is asked for them and read
 * again once due, so the order of look, clock advance and reconnect matters there. The other tests
 * check the statements alone, or build a database object of their own for property references,
 * column discovery and the connections of threads.
 */
#include "DBRepositoryFixture.h"
#include "directory/db/DBReaderStatements.h"
#include "session/contacts/ContactList.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

namespace {

using dbtest::RepositoryDatabase;

// Prepares and runs each statement with one shared set of values, so a misspelt column or
// placeholder fails here. The expected row counts belong to these values and the fixture's data.
TEST(DBReaderStatements, EveryStatementRunsWithItsParametersAndNamesNoValueInItsText) {
    QTemporaryDir dir;
    dbtest::SqliteDirectory directory(dir.filePath(QStringLiteral("d.db")));
    // Covers the names that the statements below may bind; each statement takes only those it
    // mentions.
    const TSQLParamValues params = {{dbsql::kContactRef, QStringLiteral("C2")},
                                    {dbsql::kAltPropertyRef, QStringLiteral("CPN000052")},
                                    {dbsql::kAsstPropertyRef, QStringLiteral("CPN000051")},
                                    {dbsql::kGroupRef, QStringLiteral("PDG9")},
                                    {dbsql::kExtension, QStringLiteral("2002")}};
    struct Case {
        const char* name;
        QString text;
        int rows;
    };
    const Case cases[] = {{"assistant", dbsql::AssistantStatement(), 1},
                          {"alternates", dbsql::AlternatesStatement(), 1},
                          {"contact", dbsql::ContactStatement(), 1},
                          {"contact by ref", dbsql::ContactByRefStatement(), 1},
                          {"contact by extension", dbsql::ContactByExtensionStatement(), 1},
                          {"items", dbsql::ItemsStatement(), 0},
                          {"numbers", dbsql::NumbersStatement(), 0},
                          {"group numbers", dbsql::DirGroupNumbersStatement(), 1},
                          {"manual contacts", dbsql::ManualContactsStatement(), 1}};
    // Captures the word after a colon, so ":ContactRef" gives ContactRef, the form in which the
    // parameter names are kept.
    static const QRegularExpression placeholder(QStringLiteral(":(\\w+)"));
    for (const Case& c : cases) {
        // A property reference or a quote in the text would mean that a value was written into it
        // instead of being bound.
        EXPECT_FALSE(c.text.contains(QStringLiteral("CPN"))) << c.name;
        EXPECT_FALSE(c.text.contains(QLatin1Char('\''))) << c.name;
        QSqlQuery query(directory.Database());
        ASSERT_TRUE(query.prepare(c.text)) << c.name << ": " << query.lastError().text().toStdString();
        for (auto it = placeholder.globalMatch(c.text); it.hasNext();) {
            const QString name = it.next().captured(1);
            const auto param = std::find_if(params.begin(), params.end(),
                                            [&](const TSQLParam& p) { return p.Name == name; });
            // Stops the test at a placeholder without a value, since the next line would otherwise
            // read through the end iterator.
            ASSERT_NE(param, params.end()) << c.name << " binds " << name.toStdString();
            query.bindValue(QLatin1Char(':') + name, param->Value);
        }
        ASSERT_TRUE(query.exec()) << c.name << ": " << query.lastError().text().toStdString();
        // Counted by stepping through the result, as not every SQL driver can report its size.
        int rows = 0;
        while (query.next())
            ++rows;
        EXPECT_EQ(rows, c.rows) << c.name;
    }
    // Compared word for word, so that the two conditions and the sort by Property_Seq cannot get
    // lost unnoticed: the row count above would stay the same without the sort.
    EXPECT_EQ(
        dbsql::AlternatesStatement(),
        QStringLiteral("Select Contact_Item_Ref, Property_Data, Property_Seq from Contact_Summary_Alternate "
                       "where Contact_Unique_Ref = :ContactRef and Contact_Property_Ref = :AltPropertyRef "
                       "order by Property_Seq"));
}

// gtest builds a new fixture for each test, and the tests rely on it: several delete or change
// rows that others expect to find.
class ReaderTest : public ::testing::Test {
protected:
    RepositoryDatabase Db;
};

// The search answers in two parts: the return value tells whether the read worked, and the pointer
// whether a contact matched. An unknown number gives true with null, a database that is down gives
// false with null.
TEST_F(ReaderTest, TheOwnStatusFindsTheContactOfAnExtensionAndReadsItsRowAgain) {
    IDBOwnStatusReads& reads = GP_Service<IDBOwnStatusReads>();
    // The registered service has to be the fixture's own reader, or the checks below would look at
    // another object.
    ASSERT_EQ(&reads, static_cast<IDBOwnStatusReads*>(&Db.Reader));
    TCustomContactRepository* found = nullptr;
    ASSERT_TRUE(reads.FindContactByExtension(QStringLiteral("2001"), found));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->ContactRef, QStringLiteral("C1"));
    EXPECT_EQ(found->Field(cfLastName), QStringLiteral("Smith"));
    // Read for its extension only.
    EXPECT_EQ(found->Phones().Count(), 1);
    // The second entry is bound as one value, so it is merely an extension that nobody has and not
    // a condition that matches every row.
    for (const char* number : {"9999", "2001' or '1'='1"}) {
        // Filled with a contact first, so the null afterwards shows that a search without a match
        // clears the result and leaves no earlier contact in it.
        found = Db.Row(QStringLiteral("C2"));
        EXPECT_TRUE(reads.FindContactByExtension(QString::fromLatin1(number), found)) << number;
        EXPECT_EQ(found, nullptr) << number;
    }

    // The change goes straight to the table, so only a new read can show it. The refresh works on
    // the contact passed in, and also brings the mobile number that the search by extension had
    // left out.
    QSqlQuery change(Db.Directory.Database());
    ASSERT_TRUE(change.exec(QStringLiteral(
        "update Contact_Summary_Details set First_Name = 'Johnny' where Contact_Unique_Ref = 'C1'")));
    TCustomContactRepository& contact = *Db.Row(QStringLiteral("C1"));
    reads.RefreshContactRow(contact);
    EXPECT_EQ(contact.Field(cfFirstName), QStringLiteral("Johnny"));
    ASSERT_NE(contact.Phones().Phone(ntMOBLE), nullptr) << "the numbers it lacked are added";
    EXPECT_EQ(contact.Phones().Phone(ntMOBLE)->Number(), QStringLiteral("0770001"));

    Db.Database.SetConnectedState(false);
    // Filled again, to show that a failed read clears the pointer just as a search without a match
    // does.
    found = &contact;
    EXPECT_FALSE(reads.FindContactByExtension(QStringLiteral("2001"), found));
    EXPECT_EQ(found, nullptr);
}

// Asking is what loads: GetAssistant and GetAlternates read when needed, while the Alternates
// member used after them only shows what that read has filed.
TEST_F(ReaderTest, AlternatesAreReadFromTheDatabaseAndSkipUnknownContacts) {
    TDBContactRepository* contact = Db.Row(QStringLiteral("C2"));
    ASSERT_NE(contact, nullptr);
    ASSERT_NE(contact->GetAssistant(), nullptr);
    EXPECT_EQ(contact->GetAssistant()->Target->ContactRef, QStringLiteral("C7"));
    ASSERT_EQ(contact->GetAlternates().Count(), 2);
    EXPECT_EQ(contact->Alternates.GetItem(0)->Target->ContactRef, QStringLiteral("C1"));
    EXPECT_EQ(contact->Alternates.GetItem(1)->Target->ContactRef, QStringLiteral("C3"));
    // The entry keeps the Contact_Item_Ref of the table row it was read from, beside the contact
    // it leads to.
    EXPECT_EQ(contact->Alternates.GetItem(1)->Details.ItemRef, QStringLiteral("I5"));
    EXPECT_EQ(contact->AltContactCount, 2);
    // Read from the row: the alternate's fields and numbers.
    EXPECT_EQ(Db.Row(QStringLiteral("C3"))->Field(cfLastName), QStringLiteral("O[Brien"));
    EXPECT_TRUE(contact->HoldsTemporary(QStringLiteral("C3")));
}

// A read that fails must not empty what an earlier one brought. Assistant and alternates stay as
// they were, and the load remains due so that a later look tries again.
TEST_F(ReaderTest, ALostDatabaseKeepsTheAssistantAndAlternatesAndTheLoadStaysDue) {
    TDBContactRepository* contact = Db.Row(QStringLiteral("C2"));
    ASSERT_EQ(contact->GetAlternates().Count(), 2);
    Db.Database.DisconnectDB();
    // Makes the loaded alternates old enough to be read again. Without this step the next look
    // would answer from what it has and not notice that the database is gone.
    Db.Clock.Advance(TDBTableLoadDetails::kRefreshMs);
    EXPECT_EQ(contact->GetAlternates().Count(), 2);
    ASSERT_NE(contact->GetAssistant(), nullptr);
    EXPECT_TRUE(contact->AlternatesLoad.IsDue());

    // Back: the next look reads again and sees what changed meanwhile.
    QSqlQuery(Db.Directory.Database())
        .exec(QStringLiteral("delete from Contact_Summary_Alternate where Contact_Item_Ref = 'I2'"));
    // The clock is not moved again: the load was left due, so the first look after the reconnect
    // reads. With I2 deleted, one of the two alternates remains, and only this successful read
    // ends the due state.
    Db.Database.ReconnectDB();
    ASSERT_EQ(contact->GetAlternates().Count(), 1);
    EXPECT_EQ(contact->Alternates.GetItem(0)->Target->ContactRef, QStringLiteral("C3"));
    EXPECT_FALSE(contact->AlternatesLoad.IsDue());
}

TEST_F(ReaderTest, ALostConnectionUnderAReadDisconnectsAndQueuesOneReconnect) {
    TDBContactRepository* contact = Db.Row(QStringLiteral("C2"));
    ASSERT_EQ(contact->GetAlternates().Count(), 2);
    // Reports the loss in the way a reader does, by handing the error to the database object,
    // which goes down and queues one event.
    EXPECT_EQ(Db.Database.HandleDBError(QStringLiteral("Reader"),
                                        {dbeLostConnection, kDBLostConnectionCode, QStringLiteral("gone")}),
              dbeLostConnection);
    EXPECT_FALSE(Db.Database.GetConnectedState());
    EXPECT_EQ(Db.Host.Queued.load(), 1);
    // Starts with an entry of its own, to show that a failed load returns false and leaves the
    // caller's list alone instead of clearing it before the read.
    TDirectoryGroupNumbers numbers{{QStringLiteral("kept"), QString(), QString(), false}};
    EXPECT_FALSE(Db.Reader.LoadDirGroupNumbers(QStringLiteral("C1"), numbers));
    EXPECT_EQ(numbers.size(), 1u);
}

// UpdateContactNumbers makes the contact match the table in both directions: the first call brings
// it to three numbers, and once the row F3 is deleted the second call takes the fax number away
// again.
TEST_F(ReaderTest, NumbersFollowTheDatabaseAndGroupNumbersAreRead) {
    TDBContactRepository* contact = Db.Row(QStringLiteral("C1"));
    Db.Reader.UpdateContactNumbers(contact);
    ASSERT_EQ(contact->Phones().Count(), 3);
    EXPECT_EQ(contact->Phones().Phone(ntINTNL)->RID(), QStringLiteral("RID1"));
    EXPECT_EQ(contact->Phones().Phone(ntINTNL)->TechNumber, QStringLiteral("T1"));
    EXPECT_EQ(contact->Phones().Phone(ntFAX)->Number(), QStringLiteral("0770009"));
    QSqlQuery(Db.Directory.Database())
        .exec(QStringLiteral("delete from Contact_Numbers where Number_Unique_Ref = 'F3'"));
    Db.Reader.UpdateContactNumbers(contact);
    EXPECT_EQ(contact->Phones().Count(), 2);
    EXPECT_EQ(contact->Phones().Phone(ntFAX), nullptr);

    const TDirectoryGroupNumbers& groups = contact->GetDirGroupNumbers();
    ASSERT_EQ(groups.size(), 2u);
    // Compared as a whole entry at a fixed place, so both the fields and the order of the groups
    // count.
    EXPECT_EQ(groups[1], (TDirectoryGroupNumber{QStringLiteral("NC1b"), QStringLiteral("PDG9"),
                                                QStringLiteral("C1"), false}));
}

// The reference in an item row is looked up in the session's property list, and the field name
// found there decides where the value goes. The rows inserted here cover company, keyword,
// assistant and alternate; CPN777 is not in the list, and its row must not disturb the others.
TEST_F(ReaderTest, AContactsItemsAreFiledAndAChangedItemRefreshesItsFields) {
    TContactPropertiesList properties;
    for (const auto& [ref, name] :
         {std::pair{"CPN000003", "COMPANY_NAME"}, std::pair{"CPN000040", "KEYWORD"},
          std::pair{"CPN000051", "ASSISTANT_CONTACT_REF"}, std::pair{"CPN000052", "ALTERNATE_CONTACT_REF"}}) {
        auto* property = new TContactProperty;
        property->PropertyRef = QString::fromLatin1(ref);
        property->FieldName = QString::fromLatin1(name);
        properties.Add(property->PropertyRef, property);
    }
    // The list is a local of this test, so the global pointer to it is set back to null on the
    // last line.
    G_ContactPropertiesList = &properties;
    QSqlQuery query(Db.Directory.Database());
    for (const char* statement :
         {"insert into Contact_Items values ('I7', 'C2', 'CPN000040', 'golf', 1)",
          "insert into Contact_Items values ('I8', 'C2', 'CPN000051', 'C7', 1)",
          "insert into Contact_Items values ('I9', 'C2', 'CPN000003', 'Beta Corp', 1)",
          "insert into Contact_Items values ('I5', 'C2', 'CPN000052', 'C3', 0)",
          "insert into Contact_Items values ('IX', 'C2', 'CPN777', 'unknown', 1)"})
        ASSERT_TRUE(query.exec(QString::fromLatin1(statement))) << statement;
    TDBContactRepository* contact = Db.Row(QStringLiteral("C2"));
    // One read fills two places: the returned object carries the company and the keywords, while
    // the assistant and the alternates are filed on the contact passed in.
    const std::unique_ptr<TDBContactDetails> details = Db.Reader.CreateContactObject(*contact);
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->Item(TCustomContactDetails::ciCompanyName).Value, QStringLiteral("Beta Corp"));
    EXPECT_EQ(details->Keywords().GetCount(), 1);
    ASSERT_NE(contact->Assistant(), nullptr);
    EXPECT_EQ(contact->Assistant()->Details.ItemRef, QStringLiteral("I8"));
    // The alternate of order 2 moved before the one of order 1.
    ASSERT_EQ(contact->Alternates.Count(), 2);
    // The row inserted for I5 has the order 0, which puts it ahead of the alternate of order 1. I5
    // was filed before under order 2, and the count of 2 shows that it moved and was not added
    // twice.
    EXPECT_EQ(contact->Alternates.GetItem(0)->Details.ItemRef, QStringLiteral("I5"));

    // A different value is set by hand, so that the refresh has something to put right: the item
    // row still says "Beta Corp".
    contact->SetField(cfCompany, QStringLiteral("Beta"));
    contact->RefreshContactItem(QStringLiteral("CPN000003"));
    EXPECT_EQ(contact->Field(cfCompany), QStringLiteral("Beta Corp"));
    G_ContactPropertiesList = nullptr;
}

// Case makes no difference, as "moble" shows. The fallback takes in an empty text as well as an
// unknown one such as "CELL": both give ntINTNL.
TEST(DBDeviceTypes, TypeTextsMapToNumberTypesAndAnythingElseIsTheExtension) {
    const std::pair<const char*, int32_t> cases[] = {
        {"HOME", ntHOME},   {"moble", ntMOBLE}, {"BUSN1", ntBUSN1}, {"BUSN2", ntBUSN2}, {"FAX", ntFAX},
        {"PAGER", ntPAGER}, {"INTNL", ntINTNL}, {"", ntINTNL},      {"CELL", ntINTNL}};
    for (const auto& [text, type] : cases)
        EXPECT_EQ(TDBContactReader::GetDeviceType(QString::fromLatin1(text)), type) << text;
}

// The property references the statements bind come from the session's list after a connect.
class PropertyHost : public dbtest::FileDBHost {
public:
    using FileDBHost::FileDBHost;
    // Knows a single name. The empty answer for any other one means that it was not found and
    // leaves the default in place.
    QString PropertyRefByName(const QString& name) override {
        return name == QStringLiteral("ALTERNATE_CONTACT_REF") ? QStringLiteral("CPN900052") : QString();
    }
};

// The default holds until the connect, which asks the host by name. The alternate reference then
// becomes CPN900052, while the assistant keeps CPN000051 because the host has no answer for it.
TEST(DirectDBProperties, AConnectTakesTheKnownPropertyReferencesAndKeepsTheDefaultsOtherwise) {
    QTemporaryDir dir;
    PropertyHost host(dir.filePath(QStringLiteral("d.db")));
    TDirectDBObject db(host, dbtest::SqliteDialectDriver());
    EXPECT_EQ(db.AlternatePropertyRef(), QStringLiteral("CPN000052"));
    db.SetConnectedState(true);
    ASSERT_TRUE(db.GetConnectedState());
    EXPECT_EQ(db.AlternatePropertyRef(), QStringLiteral("CPN900052"));
    EXPECT_EQ(db.AssistantPropertyRef(), QStringLiteral("CPN000051"));
}

TEST(DirectDBDiscovery, AConnectReadsTheSummarysIndexedAndPresentColumns) {
    QTemporaryDir dir;
    dbtest::SqliteDirectory directory(dir.filePath(QStringLiteral("d.db")));
    // The indexes have to exist before the connect below, because that is when the columns are
    // discovered.
    QSqlQuery query(directory.Database());
    for (const char* statement :
         {"create index Summary_Home on Contact_Summary_Details (Home)",
          "create index Summary_Business on Contact_Summary_Details (Business_1, Business_2)",
          "create index Summary_Location on Contact_Summary_Details (Location)"})
        ASSERT_TRUE(query.exec(QString::fromLatin1(statement))) << statement;
    dbtest::FileDBHost host(dir.filePath(QStringLiteral("d.db")));
    TDirectDBObject db(host, dbtest::SqliteDialectDriver());
    db.SetConnectedState(true);
    ASSERT_TRUE(db.GetConnectedState());
    const TDBSchema schema = db.Schema();
    QStringList numbers = schema.IndexedNumberColumns;
    // Sorted, so that the comparison does not depend on the order in which the columns were found.
    numbers.sort();
    // The fixture's own indexes (Mobile, Last_Name) beside the three made here.
    EXPECT_EQ(numbers,
              (QStringList{QStringLiteral("Business_1"), QStringLiteral("Home"), QStringLiteral("Mobile")}));
    // Location is indexed but holds no phone number, so it appears among the host's indexed fields
    // and not in the list of number columns above.
    EXPECT_TRUE(host.Discovered.IndexedFields.contains(QStringLiteral("Location")));
    // Only the leading column of an index counts: one over Business_1 and Business_2 does not help
    // a search by Business_2 alone, so Business_1 is listed and Business_2 is not.
    EXPECT_FALSE(host.Discovered.IndexedFields.contains(QStringLiteral("Business_2")));
    // Case does not matter when a column is looked up: LAST_NAME finds Last_Name. A column that
    // the table lacks is reported as missing.
    EXPECT_TRUE(schema.HasSummaryColumn(QStringLiteral("LAST_NAME")));
    EXPECT_FALSE(schema.HasSummaryColumn(QStringLiteral("Region_Ref")));
    EXPECT_EQ(schema.AlternatePropertyRef, QStringLiteral("CPN000052"));
}

// A connection belongs to the thread that asks for it: asking twice in one thread gives the same
// pointer, another thread gets one of its own, and while the database is down the answer is null.
TEST(DirectDBThreadConnections, EachThreadReadsOnItsOwnConnectionOpenedAgainAfterAReconnect) {
    QTemporaryDir dir;
    dbtest::FileDBHost host(dir.filePath(QStringLiteral("d.db")));
    TDirectDBObject db(host, dbtest::SqliteDialectDriver());
    EXPECT_EQ(db.ThreadConnection(), nullptr);
    db.SetConnectedState(true);
    TDBConnection* mine = db.ThreadConnection();
    ASSERT_NE(mine, nullptr);
    // Kept as a string, so that the comparison after the reconnect does not have to touch the old
    // pointer.
    const QString mineName = mine->Database().connectionName();
    EXPECT_EQ(db.ThreadConnection(), mine);

    QString otherName;
    std::thread other([&] {
        TDBConnection* own = db.ThreadConnection();
        // A null leaves the name empty, so the failure shows in the check after the join and not
        // as a crash inside the thread.
        if (own) otherName = own->Database().connectionName();
        // Released by the thread itself before it ends, since Qt lets only the thread that opened
        // a connection use it.
        db.ReleaseThreadConnection();
    });
    // After the join the name is complete and can be read without a lock.
    other.join();
    EXPECT_FALSE(otherName.isEmpty());
    EXPECT_NE(otherName, mineName);

    db.DisconnectDB();
    EXPECT_EQ(db.ThreadConnection(), nullptr);
    db.ReconnectDB();
    TDBConnection* again = db.ThreadConnection();
    ASSERT_NE(again, nullptr);
    // A connection kept from before the disconnect would still carry the old name, so a new name
    // shows that it was opened afresh.
    EXPECT_NE(again->Database().connectionName(), mineName);
    db.ReleaseThreadConnection();
}

} // namespace
