/*
 * Reads the index keys and column names of the contact summary table from the database's catalogue
 * and turns them into the lists that searches and display columns rely on. GP_ReadDBSchema runs
 * the two catalogue queries through ReadColumn, GP_DiscoverDBSchema sorts the names without
 * touching the database, and GP_MarkDiscoveredColumns carries the outcome over to the column
 * lists. The remaining functions turn single row values into text or integers, and TDBPhoneticKeys
 * uses the integer reader for the keys it fetches.
 */
#include "directory/db/DBSchema.h"

#include "core/LoggingFrontEnd.h"
#include "session/model/DisplayColumn.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// The result's column 1 holds the first key column of each index, and that is the column
// GP_ReadDBSchema reads. The index named PK_CONTACT_SD is left out, so its column does not count
// as indexed on its account.
const char* const kIndexQuery =
    "SELECT CAST(SYSINDEXES.NAME AS VARCHAR) As IndexName,CAST(index_col('Contact_Summary_Details',"
    "SYSINDEXES.INDID,1) AS VARCHAR)As Index_Keys\n"
    " FROM SYSINDEXES,SYSOBJECTS \n"
    " WHERE (INDID > 0 and INDID < 255) AND \n"
    " ((SYSINDEXES.STATUS & 64)=0) AND \n"
    " (SYSINDEXES.ID = SYSOBJECTS.ID) AND \n"
    " (SYSOBJECTS.NAME = 'Contact_Summary_Details') AND \n"
    " (UPPER(SYSINDEXES.NAME) <> 'PK_CONTACT_SD') ";

const char* const kColumnQuery = "SELECT column_name as Column_Name\n"
                                 " FROM INFORMATION_SCHEMA.COLUMNS \n"
                                 " WHERE table_name='Contact_summary_details'";

// The summary's number columns and the number types they hold.
const std::pair<const char*, const char*> kNumberColumns[] = {
    {"Business_1", "BUSN1"}, {"Business_2", "BUSN2"}, {"Home", "HOME"},
    {"Mobile", "MOBLE"},     {"FAX", "FAX"},          {"Pager", "PAGER"}};

// Values of these columns lose their braces in GP_DBFieldString. Property_Data belongs here
// because an alternate's row keeps the other contact's reference in it.
const QStringList kReferenceColumnNames = {QStringLiteral("Contact_Unique_Ref"),
                                           QStringLiteral("Contact_Item_Ref"),
                                           QStringLiteral("Number_Unique_Ref"),
                                           QStringLiteral("Info_Unique_Ref"),
                                           QStringLiteral("Assistant_Contact_Ref"),
                                           QStringLiteral("Extension_Unique_Ref"),
                                           QStringLiteral("Directory_Group_Number_Ref"),
                                           QStringLiteral("Directory_Group_Unique_Ref"),
                                           QStringLiteral("Allocation_Unique_Ref"),
                                           QStringLiteral("RRG_PKid"),
                                           QStringLiteral("Property_Data")};

// Appends to values and does not clear them first. A query without rows counts as success; only a
// failed exec returns false and fills error.
bool ReadColumn(QSqlDatabase& db, const char* text, int column, QStringList& values, TDBError& error) {
    QSqlQuery query(db);
    if (!query.exec(QString::fromLatin1(text))) {
        error = GP_MapDBError(query.lastError(), false);
        return false;
    }
    while (query.next())
        values << query.value(column).toString();
    return true;
}

} // namespace

TDBDiscovery GP_DiscoverDBSchema(const QStringList& indexKeys, const QStringList& columnNames) {
    TDBDiscovery discovery;
    for (const QString& keys : indexKeys) {
        // Only the leading column of an index counts: "Mobile, Last_Name" gives "Mobile".
        const QString key = keys.section(QLatin1Char(','), 0, 0).trimmed();
        if (key.isEmpty()) continue;
        bool number = false;
        for (const auto& [column, type] : kNumberColumns)
            if (key.compare(QLatin1String(column), Qt::CaseInsensitive) == 0) {
                number = true;
                // The column and its type are added together, so both lists stay in step: "Mobile"
                // in one has "MOBLE" at the same place in the other. A second index on the same
                // column adds nothing.
                if (!discovery.Schema.IndexedNumberColumns.contains(key, Qt::CaseInsensitive)) {
                    discovery.Schema.IndexedNumberColumns << key;
                    discovery.IndexedNumberTypes << QString::fromLatin1(type);
                }
            }
        if (!number && !discovery.IndexedFields.contains(key, Qt::CaseInsensitive))
            discovery.IndexedFields << key;
    }
    for (const QString& name : columnNames) {
        // Names are stored in lower case, so spelling differences in the catalogue do not matter.
        // REGION_REF is left out and therefore is not reported as a summary column.
        const QString column = name.trimmed();
        if (!column.isEmpty() && column.compare(QLatin1String("REGION_REF"), Qt::CaseInsensitive) != 0)
            discovery.Schema.SummaryColumns.insert(column.toLower());
    }
    return discovery;
}

bool GP_ReadDBSchema(QSqlDatabase& db, TDBDiscovery& discovery, TDBError& error) {
    QStringList keys;
    QStringList columns;
    // Both queries must succeed before discovery is touched, so after a failure the caller still
    // has the earlier schema.
    if (!ReadColumn(db, kIndexQuery, 1, keys, error) || !ReadColumn(db, kColumnQuery, 0, columns, error))
        return false;
    // The catalogue does not supply the alternates' property reference, so it is saved before the
    // assignment that replaces the whole structure and put back afterwards.
    const QString alternateRef = discovery.Schema.AlternatePropertyRef;
    discovery = GP_DiscoverDBSchema(keys, columns);
    discovery.Schema.AlternatePropertyRef = alternateRef;
    return true;
}

void GP_MarkDiscoveredColumns(const TDBDiscovery& discovery, TDisplayColumnList& fields,
                              TDisplayColumnList& numbers) {
    // Flags are cleared first so that an index found at an earlier connect, but gone now, does not
    // stay marked.
    fields.ClearIndexed();
    numbers.ClearIndexed();
    for (const QString& field : discovery.IndexedFields)
        fields.MarkIndexed(field);
    for (const QString& type : discovery.IndexedNumberTypes)
        numbers.MarkIndexed(type);
    for (const QString& column : discovery.Schema.SummaryColumns)
        fields.MarkInDatabase(column);
}

QString GP_DBFieldString(const QVariant& value, const QString& columnName) {
    if (value.isNull()) return QString();
    const QString text = value.toString().trimmed();
    // 38 characters are the 36 of a GUID with its hyphens plus two braces, and mid(1, 36) cuts out
    // the middle. In a column outside the reference list the value is logged and returned with its
    // braces.
    if (text.size() == 38 && text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}'))) {
        if (kReferenceColumnNames.contains(columnName, Qt::CaseInsensitive)) return text.mid(1, 36);
        GP_LogException(QStringLiteral("\"TFieldClassHelper.AsKeldryString\",\"Not a GUID!\""));
    }
    return text;
}

// A stored -1 cannot be told apart from null or unreadable text, which suits values such as
// phonetic keys where -1 means none.
int32_t GP_DBFieldInteger(const QVariant& value) {
    if (value.isNull()) return -1;
    bool ok = false;
    const int32_t number = value.toInt(&ok);
    return ok ? number : -1;
}

// The closing select turns the procedure's output variables into an ordinary row, which FindKeys
// reads by position: primary first, alternate second.
const char* const TDBPhoneticKeys::Batch = "declare @lookupword nvarchar(255)\n"
                                           "declare @primaryKey smallint\n"
                                           "declare @alternateKey smallint\n"
                                           "set @lookupword = :Search\n"
                                           "exec master..xp_metaphone @lookupword, @primaryKey output, "
                                           "@alternateKey output\n"
                                           "select @primaryKey as PrimaryKey, @alternateKey as AlternateKey";

void TDBPhoneticKeys::FindKeys(const QString& word, int32_t& primary, int32_t& alternate) {
    // Both keys are set before anything can fail, so every early return, and a batch without a
    // row, leaves -1.
    primary = -1;
    alternate = -1;
    QSqlQuery query(FDb);
    if (!query.prepare(BatchText())) {
        GP_LogException(
            QStringLiteral("\"TDBSearchThread.BuildSQLFromColumn\",\"Unable to open query.\",\"") +
            query.lastError().text() + QLatin1Char('"'));
        return;
    }
    query.bindValue(QStringLiteral(":Search"), word);
    if (!query.exec()) {
        GP_LogException(
            QStringLiteral("\"TDBSearchThread.BuildSQLFromColumn\",\"Unable to open query.\",\"") +
            query.lastError().text() + QLatin1Char('"'));
        return;
    }
    if (query.next()) {
        primary = GP_DBFieldInteger(query.value(0));
        alternate = GP_DBFieldInteger(query.value(1));
    }
}
