/*
 * Builds the fixed SQL texts that read one contact and the rows around it, and leaves their named
 * values for the caller to bind. The three contact statements share ContactHead and
 * GP_DBAltContactsJoin, so their rows have the same columns in the same order; they differ in
 * which condition picks the contact and where it stands. The contact and number statements inner
 * join the BLF subquery, so a contact without a row in Directory_Group_Numbers returns nothing
 * from them.
 */
#include "directory/db/DBReaderStatements.h"

#include "directory/db/DBSearchStatement.h"

#include <QStringList>

namespace dbsql {

namespace {

// Grouping first leaves one row per contact, so the join does not multiply rows for a contact in
// several groups. A contact with BLF 0 in one group and 1 in another reads 1.
const char* const kBLFJoin =
    "(Select Contact_Unique_Ref, Max(BLF) as BLF from Directory_Group_Numbers group by Contact_Unique_Ref) "
    "as BLFIndQuery ";

// The first four lines of every whole-contact read.
QStringList ContactHead() {
    return {QStringLiteral("Select ") + QString::fromLatin1(kDBContactColumnList) +
                QStringLiteral(",BLFIndQuery.BLF,AltContactsQuery.AltContactCount"),
            QStringLiteral("from Contact_Summary_Details Summary Inner Join "), QString::fromLatin1(kBLFJoin),
            QStringLiteral("on Summary.Contact_Unique_Ref = BLFIndQuery.Contact_Unique_Ref")};
}

} // namespace

QString AssistantStatement() {
    return QStringLiteral(
        "Select Assistant_Contact_Ref from Contact_Summary_Details where Contact_Unique_Ref = :ContactRef");
}

QString AlternatesStatement() {
    return QStringLiteral(
        "Select Contact_Item_Ref, Property_Data, Property_Seq from Contact_Summary_Alternate "
        "where Contact_Unique_Ref = :ContactRef and Contact_Property_Ref = :AltPropertyRef "
        "order by Property_Seq");
}

QString ContactStatement() {
    QStringList lines = ContactHead();
    // The condition follows the alternates' join because SQL accepts a where only after the whole
    // from part.
    lines << GP_DBAltContactsJoin(kAltPropertyRef)
          << QStringLiteral("where Summary.Contact_Unique_Ref = :ContactRef");
    return lines.join(QLatin1Char('\n'));
}

QString ContactByRefStatement() {
    QStringList lines = ContactHead();
    // This line continues the "on" that ends ContactHead, so it must come before the alternates'
    // left join. After it, the condition would belong to that join and limit only the count, not
    // the contacts returned.
    lines << QStringLiteral(" and Summary.Contact_Unique_Ref = :ContactRef")
          << GP_DBAltContactsJoin(kAltPropertyRef);
    return lines.join(QLatin1Char('\n'));
}

QString ContactByExtensionStatement() {
    QStringList lines = ContactHead();
    // Nothing limits the result to one row: contacts that share an extension all come back.
    lines << GP_DBAltContactsJoin(kAltPropertyRef) << QStringLiteral("where Summary.Extension = :Extension");
    return lines.join(QLatin1Char('\n'));
}

QString ItemsStatement() {
    return QStringLiteral("Select Contact_Item_Ref, Contact_Property_Ref, Property_Data, Property_Seq from "
                          "Contact_Items where Contact_Unique_Ref = :ContactRef");
}

QString NumbersStatement() {
    // The contact condition sits in the "on" part; with an inner join it filters just as a where
    // would.
    return QStringList{
        QStringLiteral("Select Numbers.Number_Unique_Ref, Numbers.Contact_Unique_Ref, Numbers.Device_Type, "
                       "Numbers.Device_Number, Numbers.DataSourceType, Numbers.RID, Numbers.Technical_Number "
                       "as TechnicalNumber, BLFIndQuery.BLF"),
        QStringLiteral(" from Contact_Numbers Numbers Inner Join "), QString::fromLatin1(kBLFJoin),
        QStringLiteral(" on Numbers.Contact_Unique_Ref = :ContactRef and Numbers.Contact_Unique_Ref = "
                       "BLFIndQuery.Contact_Unique_Ref")}
        .join(QLatin1Char('\n'));
}

QString DirGroupNumbersStatement() {
    return QStringLiteral("Select Directory_Group_Number_Ref, Directory_Group_Unique_Ref, BLF from "
                          "Directory_Group_Numbers where Contact_Unique_Ref = :ContactRef");
}

QString ManualContactsStatement() {
    // HasBoss stands before the contact columns, which therefore start at position 1 here and not
    // at 0. The left join fills it only for contacts whose reference occurs as an assistant or
    // alternate value in Contact_Items. SQL Server sorts nulls lowest, so "HasBoss desc" puts
    // those contacts first and the rest after them by last name.
    return QStringLiteral("Select HasBoss, ") + QString::fromLatin1(kDBContactColumnList) +
           QStringLiteral(
               ", ManualContacts.Directory_Group_Number_Ref, ManualContacts.BLF from Contact_Summary_Details "
               "Summary inner join (select distinct HasBoss, Contact_Unique_Ref, Directory_Group_Number_Ref, "
               "BLF from Directory_Group_Numbers LEFT JOIN (select distinct Property_Data as HasBoss from ( "
               "SELECT distinct Property_Data, Contact_Unique_Ref FROM Contact_Items WHERE "
               "(Contact_Property_Ref = :AltPropertyRef) or (Contact_Property_Ref = :AsstPropertyRef) "
               ") AllWithBosses )AssistantsTbl ON Directory_Group_Numbers.Contact_Unique_Ref = "
               "AssistantsTbl.HasBoss  where Directory_Group_Unique_Ref = :DGPRef and Contact_Unique_Ref "
               "not in (select distinct Contact_Unique_Ref from Directory_Group_Numbers where "
               "Directory_Group_Unique_Ref <> :DGPRef) ) ManualContacts on Summary.Contact_Unique_Ref = "
               "ManualContacts.Contact_Unique_Ref order by HasBoss desc, Last_Name ");
}

} // namespace dbsql
