/*
 * Builds a small contact database in SQLite and runs search statements against it. The constructor
 * opens a connection under a name made from the path, creates the tables and indexes, then inserts
 * the contacts with their group and phonetic rows. A search is translated to SQLite's dialect,
 * given its named parameters and returned as contact references with scores. The object holds just
 * the connection's name, and its methods look the connection up by it. Nothing is dropped or
 * emptied first, so the file at the path must not have these tables yet.
 */
#include "SqliteDirectory.h"
#include "SqliteDialect.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace dbtest {

namespace {

// Run in array order, so a table has to stand before the indexes on it. Several inserts of the
// constructor name no columns, so the number and order of columns in those tables must match the
// values given there.
const char* const kSchema[] = {
    "create table Contact_Summary_Details (Contact_Unique_Ref text primary key, First_Name text, Last_Name "
    "text, "
    "Company_Name text, Department text, Full_Job_Title text, Email text, User_Field_1 text, User_Field_2 "
    "text, "
    "User_Field_3 text, Extension text, Business_1 text, Business_2 text, Home text, Mobile text, FAX text, "
    "Pager text, Extension_Unique_Ref text, Assistant_Contact_Ref text, Source_Unique_Ref text, Contact_Type "
    "text, "
    "Location text, Company_Section text, Title text, Initials text, Middle_Name text, Room_Name text, "
    "Cost_Center text, EMail_2 text, Email_3 text, User_Profile text, Extension_RID text, Region_Ref text, "
    "RRG_PKid text, Technical_Number text)",
    // Discovery finds the first key of each index: Mobile is an indexed number, Last_Name a field.
    "create index IX_Mobile on Contact_Summary_Details (Mobile)",
    "create index IX_Names on Contact_Summary_Details (Last_Name, First_Name)",
    "create table Directory_Group_Numbers (Directory_Group_Number_Ref text, Contact_Unique_Ref text, "
    "Directory_Group_Unique_Ref text, BLF integer)",
    "create table Contact_Summary_Phonetic (Contact_Unique_Ref text, Property_Type text, Property_Data text, "
    "DM_Primary_Key integer, DM_Alternate_Key integer)",
    "create table Contact_Summary_Alternate (Contact_Item_Ref text, Contact_Unique_Ref text, "
    "Contact_Property_Ref text, Property_Data text, Property_Seq integer)",
    "create table Contact_Items (Contact_Item_Ref text, Contact_Unique_Ref text, Contact_Property_Ref text, "
    "Property_Data text, Property_Seq integer)",
    "create table Contact_Numbers (Number_Unique_Ref text, Contact_Unique_Ref text, Device_Type text, "
    "Device_Number text, DataSourceType text, RID text, Technical_Number text)",
};

// Contacts: reference, first name, last name, company, extension, mobile, type, group.
struct FixtureContact {
    const char* ref;
    const char* first;
    const char* last;
    const char* company;
    const char* extension;
    const char* mobile;
    const char* type;
    const char* group;
    // Both keys go into the contact's 'L' row, with the last name; the 'F' row, with the first
    // name, gets null keys.
    int primaryKey;
    int alternateKey;
};

// The values are picked to tell matches apart. C1, C2 and C8 share both phonetic keys, while C7
// shares the primary one and differs in the alternate. The bracket in O[Brien and the underscore
// in O_Neil are wildcards in a SQL Server LIKE pattern: an unescaped O_Neil would also find
// OxNeil.
const FixtureContact kContacts[] = {
    {"C1", "John", "Smith", "Acme", "2001", "0770001", "I", "DG1", 1234, 5678},
    {"C2", "Jane", "Smyth", "Beta", "2002", "", "I", "DG1", 1234, 5678},
    {"C3", "Pat", "O[Brien", "Gamma", "3001", "", "E", "DG2", 11, 11},
    {"C4", "Sean", "O_Neil", "Delta", "3002", "", "E", "DG2", 22, 22},
    {"C5", "Sam", "OxNeil", "Delta", "3003", "", "E", "DG2", 33, 33},
    {"C6", "Mary", "Jones", "Omega", "5000", "", "E", "PDG9", 44, 44},
    {"C7", "Hans", "Schmidt", "Acme", "2003", "", "I", "DG1", 1234, 9999},
    {"C8", "Outside", "Smith", "Acme", "2004", "", "I", "DG3", 1234, 5678},
};

// ASSERT_TRUE returns from this helper and not from its caller, so after a failed statement the
// constructor goes on with the next one.
void Exec(QSqlQuery& query, const QString& text) {
    ASSERT_TRUE(query.exec(text)) << text.toStdString() << ": " << query.lastError().text().toStdString();
}

} // namespace

// The name depends on the path alone, so two objects alive at once need different paths: Qt
// replaces a connection when its name is added again.
SqliteDirectory::SqliteDirectory(const QString& path) : FName(QStringLiteral("SqliteDirectory:") + path) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
    db.setDatabaseName(path);
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    QSqlQuery query(db);
    for (const char* statement : kSchema)
        Exec(query, QString::fromLatin1(statement));
    for (const FixtureContact& c : kContacts) {
        query.prepare(
            QStringLiteral("insert into Contact_Summary_Details (Contact_Unique_Ref, First_Name, Last_Name, "
                           "Company_Name, Extension, Mobile, Contact_Type) values (?, ?, ?, ?, ?, ?, ?)"));
        // The order must follow the column list above: for C1 that is C1, John, Smith, Acme, 2001,
        // 0770001, I.
        for (const char* value : {c.ref, c.first, c.last, c.company, c.extension, c.mobile, c.type})
            query.addBindValue(QString::fromUtf8(value));
        EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
        query.prepare(QStringLiteral("insert into Directory_Group_Numbers values (?, ?, ?, 0)"));
        query.addBindValue(QStringLiteral("N") + QString::fromLatin1(c.ref));
        query.addBindValue(QString::fromLatin1(c.ref));
        query.addBindValue(QString::fromLatin1(c.group));
        EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
        query.prepare(QStringLiteral("insert into Contact_Summary_Phonetic values (?, 'L', ?, ?, ?)"));
        query.addBindValue(QString::fromLatin1(c.ref));
        query.addBindValue(QString::fromUtf8(c.last));
        query.addBindValue(c.primaryKey);
        query.addBindValue(c.alternateKey);
        EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
        query.prepare(QStringLiteral("insert into Contact_Summary_Phonetic values (?, 'F', ?, null, null)"));
        query.addBindValue(QString::fromLatin1(c.ref));
        query.addBindValue(QString::fromUtf8(c.first));
        EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }
    // These last rows hold values that the main table lacks for the contact: golf for C1, Delta
    // Annex for C5 whose company is Delta, and a mobile number for C4 whose Mobile is empty.
    Exec(query,
         QStringLiteral("insert into Contact_Summary_Alternate values ('I1', 'C1', 'CPN000040', 'golf', 1)"));
    Exec(query,
         QStringLiteral("insert into Contact_Summary_Alternate values ('I2', 'C2', 'CPN000052', 'C1', 1)"));
    Exec(query,
         QStringLiteral("insert into Contact_Items values ('I3', 'C5', 'CPN000003', 'Delta Annex', 1)"));
    Exec(query,
         QStringLiteral("insert into Contact_Numbers values ('M1', 'C4', 'MOBLE', '0779999', 'C', '', '')"));
}

SqliteDirectory::~SqliteDirectory() {
    {
        // The handle lives in its own block because Qt wants no QSqlDatabase copy left when
        // removeDatabase is called.
        QSqlDatabase db = QSqlDatabase::database(FName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(FName);
}

QSqlDatabase SqliteDirectory::Database() const {
    return QSqlDatabase::database(FName, false);
}

// A failed prepare or execution gives no rows and puts the driver's message with the translated
// text into error. Success leaves error as it was, so an empty result alone does not tell the two
// apart.
std::vector<ResultRow> SqliteDirectory::Run(const TSQLClause& clause, QString* error) const {
    std::vector<ResultRow> rows;
    QSqlQuery query(Database());
    const QString text = ToSqliteDialect(clause.Text());
    if (!query.prepare(text)) {
        if (error) *error = query.lastError().text() + QStringLiteral(" in ") + text;
        return rows;
    }
    for (const TSQLParam& param : clause.Params)
        query.bindValue(QLatin1Char(':') + param.Name, param.Value);
    if (!query.exec()) {
        if (error) *error = query.lastError().text() + QStringLiteral(" in ") + text;
        return rows;
    }
    // indexOf gives -1 when the statement selects no MatchScore, and the rows then carry the score
    // -1. The contact reference is read by position, 17 counted from zero, so the statement's
    // select list must keep it there.
    const int score = query.record().indexOf(QStringLiteral("MatchScore"));
    while (query.next())
        rows.push_back({query.value(17).toString(), score < 0 ? -1 : query.value(score).toInt()});
    return rows;
}

} // namespace dbtest
