/*
 * Answers three questions from the contact tables, each with its own prepared SQL text run on a
 * connection that belongs to the creating thread. A look-up obtains the connection, prepares and
 * binds its query, runs it, and turns the rows into a summary or a list of references, or hands
 * out the open query itself. An SQL error on any of these paths ends in Failed, which closes the
 * open group query as well, so a failing number look-up also ends a group listing still being
 * read.
 */
#include "directory/db/DBLookups.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "directory/db/DBSchema.h"
#include "session/contacts/ContactRows.h"

#include <QSqlError>
#include <QThread>

namespace {

// The text lands between quotes, so a caller adds further fields by closing and reopening them
// inside it: A","B is written as two fields after the routine name.
void WriteLookupLog(const char* routine, const QString& text) {
    if (G_LoggingOn && G_DBLoggingOn)
        GP_WriteTraceLog(QStringLiteral("\"TDBSearchThread.") + QLatin1String(routine) +
                         QStringLiteral("\",\"") + text + QLatin1Char('"'));
}

// The best ranked contact among those with the number as extension, technical or business number.
QString ContactLookupText(const TDBRRGPriority& groups) {
    // The inner select gives each matching row a rank and the outer one keeps the lowest. With all
    // three groups set, a contact in the community's group (2) beats one without a group (4),
    // which beats one in some other group (5).
    QStringList lines = {
        QStringLiteral("Select Top 1 Summary.Contact_Unique_Ref, First_Name, Last_Name, Company_Name, EMail, "
                       "Source_Unique_Ref, Extension, Extension_Unique_Ref, Extension_RID, RRG_PKid, "
                       "Technical_Number as Ext_TechnicalNumber "),
        QStringLiteral("from Contact_summary_details Summary "), QStringLiteral("inner join "),
        QStringLiteral("( select Contact_Unique_ref,  "), QStringLiteral("  case ")};
    // A group's line is added only when its reference is set, and ContactLookup must bind under
    // the same conditions. The case takes the first line that holds, so a group that is both the
    // operator's and the system's ranks 1.
    if (!groups.OperatorRRG.isEmpty()) lines << QStringLiteral("    when (RRG_PKid = :OperatorRRG) then 1 ");
    if (!groups.CommunityRRG.isEmpty())
        lines << QStringLiteral("    when (RRG_PKid = :CommunityRRG) then 2 ");
    if (!groups.SystemRRG.isEmpty()) lines << QStringLiteral("    when (RRG_PKid = :SystemRRG) then 3 ");
    // A null group equals nothing in SQL, so it needs its own test; without it such contacts would
    // fall to rank 5 among the unrelated groups.
    lines << QStringLiteral("    when RRG_PKid is null then 4 ") << QStringLiteral("    else 5 ")
          << QStringLiteral("  end as RRGPty ") << QStringLiteral(" from Contact_Summary_Details ")
          << QStringLiteral(" where (Extension = :PhoneNo) or (Technical_Number = :PhoneNo) or "
                            "(Business_1 = :PhoneNo) or (Business_2 = :PhoneNo) ")
          << QStringLiteral(") as RRGPriority ")
          << QStringLiteral(" on Summary.contact_unique_Ref = RRGPriority.contact_unique_Ref ")
          << QStringLiteral(" order by RRGPriority.RRGPty ");
    return lines.join(QLatin1Char('\n'));
}

const char* const kAlternatesForListText =
    "SELECT Contact_Item_Ref FROM Contact_Items WHERE (Property_Data = :ContactRef) and "
    "((Contact_Property_Ref = :AlternateRef) or (Contact_Property_Ref = :AssistantRef)) ";

// HasBoss is the contact's own reference when an item names it as an assistant or alternate.
QString ManualContactsText() {
    // HasBoss comes first, so the contact column list starts at index 1 of the record. The left
    // join keeps contacts that no item names, with a null HasBoss. A contact with two numbers in
    // the group gives two rows, because the number's reference is part of the distinct select.
    return QStringLiteral("Select HasBoss, ") + QString::fromLatin1(kDBContactColumnList) +
           QStringLiteral(
               ", ManualContacts.Directory_Group_Number_Ref, ManualContacts.BLF from Contact_Summary_Details "
               "Summary inner join (select distinct HasBoss, Contact_Unique_Ref, Directory_Group_Number_Ref, "
               "BLF "
               "from Directory_Group_Numbers LEFT JOIN (select distinct Property_Data as HasBoss from ( "
               "SELECT "
               "distinct Property_Data, Contact_Unique_Ref FROM Contact_Items WHERE (Contact_Property_Ref = "
               ":AlternateRef) or (Contact_Property_Ref = :AssistantRef) ) AllWithBosses )AssistantsTbl ON "
               "Directory_Group_Numbers.Contact_Unique_Ref = AssistantsTbl.HasBoss  where "
               "Directory_Group_Unique_Ref = :DGPRef and Contact_Unique_Ref not in (select distinct "
               "Contact_Unique_Ref from Directory_Group_Numbers where Directory_Group_Unique_Ref <> :DGPRef) "
               ") "
               "ManualContacts on Summary.Contact_Unique_Ref = ManualContacts.Contact_Unique_Ref order by "
               "HasBoss desc, Last_Name ");
}

QString ReadText(const QSqlQuery& query, const char* column) {
    const QString name = QString::fromLatin1(column);
    return GP_DBFieldString(query.value(name), name);
}

} // namespace

// The owning thread is taken here, so the object has to be made on the thread that will do the
// look-ups.
TDBLookups::TDBLookups(TDBSearchThread& thread, IDBLookupHost& host)
    : FThread(thread), FHost(host), FOwner(QThread::currentThread()) {}

TDBLookups::~TDBLookups() = default;

// Look-ups call this before building a query and give up with their empty result on nullptr.
TDBConnection* TDBLookups::Connection(const char* routine) {
    if (QThread::currentThread() != FOwner) {
        // A connection serves only the thread that opened it.
        GP_LogException(QStringLiteral("\"TDBSearchThread.") + QLatin1String(routine) +
                        QStringLiteral("\",\"Called on another thread\""));
        return nullptr;
    }
    // The open data set must not outlive the connection it reads.
    if (FManualContacts && !FConnection.IsCurrent(FThread.Database())) FManualContacts.reset();
    TDBConnection* connection = FConnection.Get(FThread.Database());
    if (!connection) WriteLookupLog(routine, QStringLiteral("Lookup database not connected"));
    return connection;
}

// After false the caller must return at once: when the query is the one in FManualContacts, Failed
// has destroyed it and the reference is no longer valid.
bool TDBLookups::Run(QSqlQuery& query, const char* routine) {
    if (query.exec()) return true;
    Failed(query, routine);
    return false;
}

void TDBLookups::Failed(QSqlQuery& query, const char* routine) {
    // The error is copied out first, because the next line empties the query that carries it.
    const TDBError error = GP_MapDBError(query.lastError(), false);
    query = QSqlQuery();
    // Both queries are released before the connection can be dropped below. The parameter may
    // refer to this very object, so it is not touched after this point.
    FManualContacts.reset();
    if (FThread.Database().HandleDBError(QStringLiteral("TDBSearchThread.") + QLatin1String(routine),
                                         error) == dbeLostConnection)
        FConnection.Drop();
}

std::optional<TDBSummaryContact> TDBLookups::ContactLookup(const QString& number) {
    // Assigned only once every field is read, so each early return below yields no contact rather
    // than a partly filled one.
    std::optional<TDBSummaryContact> summary;
    GP_CatchLogContinue("TDBSearchThread.ContactLookup", [&] {
        WriteLookupLog("ContactLookup", QStringLiteral("Enter"));
        if (number.isEmpty()) return;
        QString phone = number;
        const QString prefix = FHost.VoicemailPrefix();
        // With prefix 7, the number 74012 is looked up as 4012; a number without the prefix goes
        // through unchanged.
        if (!prefix.isEmpty() && phone.startsWith(prefix)) {
            phone = phone.mid(prefix.size());
            WriteLookupLog("ContactLookup",
                           QStringLiteral("VoiceMail prefix removed from phone number\",\"Original:") +
                               number + QStringLiteral("\",\"New:") + phone);
        }
        TDBConnection* connection = Connection("ContactLookup");
        if (!connection) return;
        const TDBRRGPriority groups = FHost.PriorityGroups();
        QSqlQuery query(connection->Database());
        // Rows are read once with next(), so the driver need not cache them; Qt wants this set
        // before the query is prepared.
        query.setForwardOnly(true);
        if (!query.prepare(ContactLookupText(groups))) {
            Failed(query, "ContactLookup");
            return;
        }
        if (!groups.OperatorRRG.isEmpty())
            query.bindValue(QStringLiteral(":OperatorRRG"), groups.OperatorRRG);
        if (!groups.CommunityRRG.isEmpty())
            query.bindValue(QStringLiteral(":CommunityRRG"), groups.CommunityRRG);
        if (!groups.SystemRRG.isEmpty()) query.bindValue(QStringLiteral(":SystemRRG"), groups.SystemRRG);
        query.bindValue(QStringLiteral(":PhoneNo"), phone);
        if (!Run(query, "ContactLookup")) return;
        if (!query.next()) {
            WriteLookupLog("ContactLookup", QStringLiteral("Empty"));
            return;
        }
        TDBSummaryContact found;
        found.ContactRef = ReadText(query, "Contact_Unique_Ref");
        found.FirstName = ReadText(query, "First_Name");
        found.LastName = ReadText(query, "Last_Name");
        found.CompanyName = ReadText(query, "Company_Name");
        found.Email = ReadText(query, "EMail");
        found.SourceRef = ReadText(query, "Source_Unique_Ref");
        found.RRGRef = ReadText(query, "RRG_PKid");
        // A caller that matched a business number has no extension of the contact's to show.
        const QString technical = ReadText(query, "Ext_TechnicalNumber");
        // The comparison uses the number after the prefix is removed. For 4012, a contact with
        // extension 4012 gets all three fields, even if its technical number differs; one matched
        // through Business_1 alone keeps them empty.
        if (ReadText(query, "Extension") == phone || technical == phone) {
            found.ExtensionRef = ReadText(query, "Extension_Unique_Ref");
            found.RID = ReadText(query, "Extension_RID");
            found.TechnicalNumber = technical;
        }
        query.finish();
        // Without a session list, or when the contact is not in it, Contact stays nullptr while
        // the database fields are still returned.
        if (G_ContactRepositoryList) {
            const int index = G_ContactRepositoryList->IndexOf(found.ContactRef);
            if (index >= 0) found.Contact = G_ContactRepositoryList->GetItem(index);
        }
        summary = std::move(found);
        WriteLookupLog("ContactLookup", QStringLiteral("Exit"));
    });
    return summary;
}

// Returns references of the items, not of the contacts that own them. An empty list can mean no
// permission, no match or a failure; only the log tells them apart.
QStringList TDBLookups::FindAlternatesForList(const QString& contactRef) {
    QStringList items;
    GP_CatchLogContinue("TDBSearchThread.FindAlternatesForList", [&] {
        if (!FHost.IsAlternatesAvailable()) return;
        WriteLookupLog("FindAlternatesForList", QStringLiteral("Enter"));
        if (contactRef.isEmpty()) {
            WriteLookupLog("FindAlternatesForList", QStringLiteral("Nothing to do, empty ContactRef"));
            return;
        }
        TDBConnection* connection = Connection("FindAlternatesForList");
        if (!connection) return;
        QSqlQuery query(connection->Database());
        query.setForwardOnly(true);
        if (!query.prepare(QString::fromLatin1(kAlternatesForListText))) {
            Failed(query, "FindAlternatesForList");
            return;
        }
        query.bindValue(QStringLiteral(":ContactRef"), contactRef);
        query.bindValue(QStringLiteral(":AlternateRef"), FHost.AlternatePropertyRef());
        query.bindValue(QStringLiteral(":AssistantRef"), FHost.AssistantPropertyRef());
        if (!Run(query, "FindAlternatesForList")) return;
        while (query.next())
            items << ReadText(query, "Contact_Item_Ref");
        WriteLookupLog("FindAlternatesForList", QStringLiteral("Result: ") + items.join(QLatin1Char(',')));
    });
    return items;
}

// The returned query stands before its first row, so the caller starts with next(). Besides the
// next call here, a failed look-up of any kind or a replaced connection also ends it, so the
// pointer should not be kept across other look-ups.
QSqlQuery* TDBLookups::GetManuallyCreatedContacts(const QString& groupRef) {
    QSqlQuery* result = nullptr;
    GP_CatchLogContinue("TDBSearchThread.GetManuallyCreatedContacts", [&] {
        WriteLookupLog("GetManuallyCreatedContacts", QStringLiteral("Enter"));
        // Closed before anything can fail, so a pointer from an earlier call is invalid even when
        // this call returns nullptr.
        FManualContacts.reset();
        TDBConnection* connection = Connection("GetManuallyCreatedContacts");
        if (!connection) return;
        // Stored in the member before it is prepared, so that it outlives this call and Failed can
        // release it on an error.
        FManualContacts = std::make_unique<QSqlQuery>(connection->Database());
        QSqlQuery& query = *FManualContacts;
        query.setForwardOnly(true);
        if (!query.prepare(ManualContactsText())) {
            Failed(query, "GetManuallyCreatedContacts");
            return;
        }
        query.bindValue(QStringLiteral(":AlternateRef"), FHost.AlternatePropertyRef());
        query.bindValue(QStringLiteral(":AssistantRef"), FHost.AssistantPropertyRef());
        // The placeholder occurs twice in the text, for the group itself and for excluding
        // contacts of other groups; binding by name fills both.
        query.bindValue(QStringLiteral(":DGPRef"), groupRef);
        WriteLookupLog("GetManuallyCreatedContacts", QStringLiteral("DirGroupRef:") + groupRef);
        if (!Run(query, "GetManuallyCreatedContacts")) return;
        WriteLookupLog("GetManuallyCreatedContacts", QStringLiteral("Query opened"));
        // Set only after the query has run, so a query that Failed destroyed is never handed out.
        result = FManualContacts.get();
    });
    WriteLookupLog("GetManuallyCreatedContacts", QStringLiteral("Exit"));
    return result;
}
