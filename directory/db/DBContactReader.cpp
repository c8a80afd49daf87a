/*
 * Runs the directory database's statements about single contacts and turns their rows into
 * contacts, phones, assistants, alternates and group numbers. A contact row goes through
 * ReadContactRow to GP_CreateDBDisplayObject; items and numbers are read here and written into a
 * contact the caller already has. The reads share one pattern inside GP_CatchLogContinue: execute,
 * stop on a null query, step through the rows, and finish the query when its scope ends. Results
 * are handed over late, so a failed read mostly leaves the caller's data as it was. Where filing a
 * result can itself read the database, the rows are collected and the query finished first.
 */
#include "directory/db/DBContactReader.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "directory/db/DBReaderStatements.h"
#include "directory/db/DBSchema.h"
#include "session/contacts/ContactList.h"
#include "settings/SessionEnvironment.h"

#include <QSqlRecord>

#include <array>
#include <tuple>

namespace {

// Needs both the general and the database logging switch. Callers build the text before this test
// runs, so they pay for it even with logging off.
void WriteReaderDBLog(const QString& text) {
    if (G_LoggingOn && G_DBLoggingOn) GP_WriteTraceLog(text);
}

// Gives the two quoted fields of a trace line: routine A with text Enter becomes "A","Enter".
// Quotes inside the text are not escaped.
QString Quoted(const char* routine, const QString& text) {
    return QLatin1Char('"') + QLatin1String(routine) + QStringLiteral("\",\"") + text + QLatin1Char('"');
}

// Copies the row the query stands on, in column order, so that GP_CreateDBDisplayObject can
// address values by column number without the query.
QVariantList RowValues(const QSqlQuery& query) {
    QVariantList row;
    const int count = query.record().count();
    row.reserve(count);
    for (int i = 0; i < count; ++i)
        row << query.value(i);
    return row;
}

// Finishes the query when the scope ends, also on an exception.
struct TFinishQuery {
    QSqlQuery* Query = nullptr;
    ~TFinishQuery() {
        // The guard is built before its caller tests the query for null, so null has to be
        // accepted here. The query is finished, not deleted: this code does not own it.
        if (Query) Query->finish();
    }
};

} // namespace

// Puts the same object behind four interfaces; other code, such as TDBContactRepository, reaches
// it through GP_Service rather than by a pointer of its own.
TDBContactReader::TDBContactReader(TDirectDBObject& database) : FDatabase(database) {
    GP_RegisterService<IDBContactReads>(this);
    GP_RegisterService<IDatabaseRowFactory>(this);
    GP_RegisterService<IDBDisplayObjects>(this);
    GP_RegisterService<IDBOwnStatusReads>(this);
}

// Unregisters in the reverse order of the constructor, so that no service still names this reader
// once it is gone. An interface added there needs its line here.
TDBContactReader::~TDBContactReader() {
    GP_UnregisterService<IDBOwnStatusReads>(this);
    GP_UnregisterService<IDBDisplayObjects>(this);
    GP_UnregisterService<IDatabaseRowFactory>(this);
    GP_UnregisterService<IDBContactReads>(this);
}

// Passes the list on, so the contact records it as a holder, and lets any of the number slots
// bring the contact into being.
TCustomContactRepository* TDBContactReader::CreateDBDisplayObject(const QSqlQuery& row,
                                                                  TDBCustomSearchList& list) {
    return GP_CreateDBDisplayObject(RowValues(row), kDBAllNumberSlots, &list);
}

// Uses the first row only; further rows are ignored. The alternate property's reference goes with
// the key to each statement run here. The contact gets no list as a holder, so a caller that keeps
// the pointer must see to its lifetime, as GetAlternateContact does with Hold.
TDBContactRepository* TDBContactReader::ReadContactRow(const char* routine, const QString& text,
                                                       const TSQLParam& key, int32_t highestSlot) {
    TDBContactRepository* contact = nullptr;
    GP_CatchLogContinue(routine, [&] {
        QSqlQuery* query =
            FDatabase.Execute(QString::fromLatin1(routine), text,
                              {key, {dbsql::kAltPropertyRef, FDatabase.AlternatePropertyRef()}});
        TFinishQuery finish{query};
        if (!query) {
            WriteReaderDBLog(Quoted(routine, QStringLiteral("Database has been disconnected elsewhere")));
            return;
        }
        if (!query->next()) {
            WriteReaderDBLog(Quoted(routine, QStringLiteral("EOF")));
            return;
        }
        WriteReaderDBLog(Quoted(routine, QStringLiteral("CreateDBDisplayObject")));
        contact = GP_CreateDBDisplayObject(RowValues(*query), highestSlot, nullptr);
    });
    return contact;
}

// The result says whether the search could be tried, not whether it found anybody. False means no
// connection; true with found null means that no contact came back, be it for want of a row or
// because the read failed.
bool TDBContactReader::FindContactByExtension(const QString& number, TCustomContactRepository*& found) {
    const char* routine = "TDBQelContactStatus.AssignAlternate";
    found = nullptr;
    if (!FDatabase.GetConnectedState()) return false;
    WriteReaderDBLog(Quoted(routine, QStringLiteral("Enter")));
    found = ReadContactRow(routine, dbsql::ContactByExtensionStatement(), {dbsql::kExtension, number},
                           kDBExtensionSlotOnly);
    WriteReaderDBLog(Quoted(routine, QStringLiteral("Exit")));
    return true;
}

// The contact that comes back is dropped on purpose: the row's values go into whatever contact
// GP_GetOrCreateRepository gives for this reference, not through the parameter.
void TDBContactReader::RefreshContactRow(TCustomContactRepository& contact) {
    const char* routine = "TDBQelContactStatus.SetPresenceStatus";
    WriteReaderDBLog(Quoted(routine, QStringLiteral("Enter")));
    ReadContactRow(routine, dbsql::ContactByRefStatement(), {dbsql::kContactRef, contact.ContactRef},
                   kDBAllNumberSlots);
    WriteReaderDBLog(Quoted(routine, QStringLiteral("Exit")));
}

// Without a session environment the answer is no, so assistants and alternates stay hidden until a
// session exists.
bool TDBContactReader::CanViewContacts() {
    const ISessionEnvironment* environment = GP_GetSessionEnvironment();
    return environment && environment->CanViewContacts();
}

// Compares whole words after trimming and upper-casing: " fax " gives ntFAX, while "MOBILE" is not
// in the table and gives ntINTNL, as an empty text does.
int32_t TDBContactReader::GetDeviceType(const QString& text) {
    static const std::pair<const char*, int32_t> types[] = {{"HOME", ntHOME},   {"MOBLE", ntMOBLE},
                                                            {"BUSN1", ntBUSN1}, {"BUSN2", ntBUSN2},
                                                            {"FAX", ntFAX},     {"PAGER", ntPAGER}};
    const QString upper = text.trimmed().toUpper();
    for (const auto& [name, type] : types)
        if (upper == QLatin1String(name)) return type;
    return ntINTNL;
}

// Works in two passes: the rows are written into the phones and their types marked as seen, then
// phones of unseen types are removed. The second pass is reached only after a complete read, so a
// lost connection or an exception removes nothing, whereas a read that succeeds with no rows
// removes all the phones of the known types.
void TDBContactReader::UpdateContactNumbers(TCustomContactRepository* contact) {
    const char* routine = "TDBSearchThread.UpdateContactNumbers";
    WriteReaderDBLog(Quoted(routine, QStringLiteral("Enter")));
    if (!contact) {
        WriteReaderDBLog(Quoted(routine, QStringLiteral("No Repository")));
        return;
    }
    GP_CatchLogContinue(routine, [&] {
        QSqlQuery* query = FDatabase.Execute(QString::fromLatin1(routine), dbsql::NumbersStatement(),
                                             {{dbsql::kContactRef, contact->ContactRef}});
        TFinishQuery finish{query};
        if (!query) {
            WriteReaderDBLog(Quoted(routine, QStringLiteral("2- Database has been disconnected elsewhere")));
            return;
        }
        // Indexed by the number type itself. GetDeviceType gives 1 to 7, so entry 0 stays unused,
        // and kNumberTypeCount must not be smaller than the highest type.
        std::array<bool, kNumberTypeCount + 1> seen{};
        while (query->next()) {
            const int32_t type = GetDeviceType(GP_DBFieldString(query->value(2), QString()));
            seen[type] = true;
            // A contact has one phone for each type, so a second row of the same type overwrites
            // what the first one set.
            TPhoneDisplayObject* phone = contact->Phones().Phone(type);
            if (!phone) {
                auto made = std::make_unique<TPhoneDisplayObject>(contact, type);
                // The plain pointer is taken first because AddNumber receives the unique_ptr
                // itself and may empty it. If the phone is refused, the row is skipped and the
                // pointer is not used again.
                phone = made.get();
                if (!contact->Phones().AddNumber(made)) continue;
            }
            phone->SetNumberRef(GP_DBFieldString(query->value(0), QStringLiteral("Number_Unique_Ref")));
            phone->SetNumber(GP_DBFieldString(query->value(3), QString()));
            // Only an extension can have its lamp enabled: a FAX row with "Y" in column 7 still
            // gives false, an extension with "y" gives true.
            phone->BLFEnabled = type == ntINTNL &&
                                GP_DBFieldString(query->value(7), QString()).toUpper() == QLatin1String("Y");
            phone->DataSourceType = GP_DBFieldString(query->value(4), QString());
            phone->SetRID(GP_DBFieldString(query->value(5), QString()));
            phone->TechNumber = GP_DBFieldString(query->value(6), QString());
        }
        // With rows for HOME and FAX only, types 2 and 6 are marked, so a phone of type 3 left
        // from an earlier read is removed here.
        for (int32_t type = 1; type <= kNumberTypeCount; ++type) {
            TPhoneDisplayObject* phone = contact->Phones().Phone(type);
            if (seen[type] || !phone) continue;
            WriteReaderDBLog(Quoted(routine, QStringLiteral("FreeAndNilPhone(Phone)")));
            contact->Phones().Remove(phone);
        }
    });
    WriteReaderDBLog(Quoted(routine, QStringLiteral("Exit")));
}

// True also when the contact has no group numbers, in which case the caller's list becomes empty.
// On false the list is untouched, and LoadDirGroupNumbersIfDue leaves the load due.
bool TDBContactReader::LoadDirGroupNumbers(const QString& contactRef, TDirectoryGroupNumbers& numbers) {
    const char* routine = "TDBSearchThread.LoadDirGroupNumbers";
    bool loaded = false;
    WriteReaderDBLog(Quoted(routine, QStringLiteral("Enter")));
    GP_CatchLogContinue(routine, [&] {
        QSqlQuery* query = FDatabase.Execute(QString::fromLatin1(routine), dbsql::DirGroupNumbersStatement(),
                                             {{dbsql::kContactRef, contactRef}});
        TFinishQuery finish{query};
        if (!query) {
            WriteReaderDBLog(Quoted(routine, QStringLiteral("Database has been disconnected elsewhere")));
            return;
        }
        // Filled apart from the caller's list and moved over after the last row, so an exception
        // halfway cannot leave a partial list behind.
        TDirectoryGroupNumbers read;
        while (query->next())
            read.push_back({GP_DBFieldString(query->value(0), QStringLiteral("Directory_Group_Number_Ref")),
                            GP_DBFieldString(query->value(1), QStringLiteral("Directory_Group_Unique_Ref")),
                            contactRef,
                            GP_DBFieldString(query->value(2), QString()).toUpper() == QLatin1String("Y")});
        numbers = std::move(read);
        loaded = true;
    });
    WriteReaderDBLog(Quoted(routine, QStringLiteral("Exit")));
    return loaded;
}

// Nothing holds the contact on return; GetAlternateContact calls Hold on it. Null stands for a
// missing right to view, no row, a row without a number, or a failed read alike.
TDBContactRepository* TDBContactReader::GetAlternate(const QString& contactRef) {
    const char* routine = "TDBSearchThread.GetAlternate";
    WriteReaderDBLog(Quoted(routine, QStringLiteral("Enter")));
    if (!CanViewContacts()) {
        WriteReaderDBLog(Quoted(routine, QStringLiteral("Alternates not allowed")));
        return nullptr;
    }
    TDBContactRepository* contact = ReadContactRow(routine, dbsql::ContactStatement(),
                                                   {dbsql::kContactRef, contactRef}, kDBAllNumberSlots);
    WriteReaderDBLog(Quoted(routine, QStringLiteral("Exit")));
    return contact;
}

// Reads the assistant's reference, then the alternates' items, and gives both to AssignAlternates
// in one go. The result is true once they are assigned, and also when contacts may not be viewed;
// in that case nothing is read and the load is not marked as done.
bool TDBContactReader::LoadAlternateNoDetails(TDBContactRepository& contact) {
    const char* routine = "TDBSearchThread.LoadAlternateNoDetails";
    WriteReaderDBLog(Quoted(routine, QStringLiteral("Enter")));
    if (!CanViewContacts()) {
        WriteReaderDBLog(Quoted(routine, QStringLiteral("Alternates not allowed")));
        return true;
    }
    bool assigned = false;
    GP_CatchLogContinue(routine, [&] {
        // A read that does not happen (the database is away, or a statement fails) keeps the contact's
        // current assistant and alternates, and the load stays due.
        QString assistantRef;
        {
            QSqlQuery* query = FDatabase.Execute(QString::fromLatin1(routine), dbsql::AssistantStatement(),
                                                 {{dbsql::kContactRef, contact.ContactRef}});
            TFinishQuery finish{query};
            if (!query) {
                WriteReaderDBLog(Quoted(routine, QStringLiteral("Database has been disconnected elsewhere")));
                return;
            }
            // No row leaves assistantRef empty, which AssignAlternates takes as "no assistant" and
            // clears the present one. A failed read must therefore return before that call.
            if (query->next()) {
                assistantRef = GP_DBFieldString(query->value(0), QStringLiteral("Assistant_Contact_Ref"));
                WriteReaderDBLog(Quoted(routine, QStringLiteral("Assistant Ref:") + assistantRef));
            }
        }
        {
            // Held over both the read and the assignment, so two threads cannot mix their rows.
            // The mutex is not recursive: code called under it must not load alternates again,
            // which is why AssignAlternates uses Assistant() and Alternates instead of the loading
            // getters.
            std::lock_guard<std::mutex> guard(FAlternatesLoadLock);
            std::vector<TDBAlternateItem> items;
            {
                // This block ends before the assignment so that the query is finished by then:
                // AssignAlternates may read further contacts through the same FDatabase.
                QSqlQuery* query =
                    FDatabase.Execute(QString::fromLatin1(routine), dbsql::AlternatesStatement(),
                                      {{dbsql::kContactRef, contact.ContactRef},
                                       {dbsql::kAltPropertyRef, FDatabase.AlternatePropertyRef()}});
                TFinishQuery finish{query};
                if (!query) {
                    WriteReaderDBLog(
                        Quoted(routine, QStringLiteral("Database has been disconnected elsewhere")));
                    return;
                }
                while (query->next()) {
                    TDBAlternateItem item{
                        GP_DBFieldString(query->value(0), QStringLiteral("Contact_Item_Ref")),
                        GP_DBFieldString(query->value(1), QStringLiteral("Property_Data")),
                        GP_DBFieldInteger(query->value(2))};
                    // An item without a contact reference gets no row. The numbers in the trace
                    // count kept items: if the second of three is skipped, the third is logged as
                    // [2].
                    if (item.ContactRef.isEmpty()) continue;
                    items.push_back(item);
                    WriteReaderDBLog(Quoted(routine, QStringLiteral("Alternate Ref[") +
                                                         QString::number(items.size()) +
                                                         QStringLiteral("]:") + item.ContactRef));
                }
            }
            WriteReaderDBLog(Quoted(routine, QStringLiteral("Assign alternates")));
            contact.AssignAlternates(assistantRef, items);
            contact.AlternatesLoad.MarkLoaded();
            // Set before the screen update, so an exception in the view does not turn a completed
            // load into a failed one.
            assigned = true;
        }
        // The screen update is handed to the main thread and waited for: never under the load lock, which
        // the main thread may be waiting for itself.
        if (G_ContactRepositoryView) G_ContactRepositoryView->AddAlternatesToScreen(&contact);
    });
    WriteReaderDBLog(Quoted(routine, QStringLiteral("Exit")));
    return assigned;
}

// True means that there was a connection when asked, not that a number changed; the contact then
// redraws itself.
bool TDBContactReader::RefreshContactNumbers(TDBContactRepository& contact) {
    if (!FDatabase.GetConnectedState()) return false;
    UpdateContactNumbers(&contact);
    return true;
}

// Null when the items could not be read; a contact without items still gets a details object. The
// contact's phones are refreshed as well, so a call changes the contact and not just the result.
std::unique_ptr<TDBContactDetails> TDBContactReader::CreateContactObject(TDBContactRepository& contact) {
    const char* routine = "TDBSearchThread.CreateContactObject";
    WriteReaderDBLog(Quoted(routine, QStringLiteral("Enter")));
    std::unique_ptr<TDBContactDetails> details;
    GP_CatchLogContinue(routine, [&] {
        // Each entry holds the item's reference, the property's reference, the order and the
        // value. The last two are swapped against the statement, which has the value in column 2
        // and the order in column 3.
        std::vector<std::tuple<QString, QString, int32_t, QString>> items;
        {
            QSqlQuery* query = FDatabase.Execute(QString::fromLatin1(routine), dbsql::ItemsStatement(),
                                                 {{dbsql::kContactRef, contact.ContactRef}});
            TFinishQuery finish{query};
            if (!query) {
                WriteReaderDBLog(
                    Quoted(routine, QStringLiteral("1- Database has been disconnected elsewhere")));
                return;
            }
            while (query->next())
                items.emplace_back(GP_DBFieldString(query->value(0), QStringLiteral("Contact_Item_Ref")),
                                   GP_DBFieldString(query->value(1), QString()),
                                   GP_DBFieldInteger(query->value(3)),
                                   GP_DBFieldString(query->value(2), QStringLiteral("Property_Data")));
        }
        if (items.empty()) WriteReaderDBLog(Quoted(routine, QStringLiteral("EOF - No contact items")));
        // Filed after the read: filing the assistant or an alternate may read the database itself.
        details = std::make_unique<TDBContactDetails>(&contact);
        // Each item is filed under its own GP_CatchLogContinue, so one that fails does not stop
        // those after it.
        for (const auto& [itemRef, propertyRef, order, value] : items)
            UpdateContactItemDetails(*details, itemRef, propertyRef, order, value);
        WriteReaderDBLog(Quoted(routine, QStringLiteral("Update contact numbers")));
        UpdateContactNumbers(&contact);
    });
    WriteReaderDBLog(Quoted(routine, QStringLiteral("Exit")));
    return details;
}

void TDBContactReader::UpdateContactItemDetails(TDBContactDetails& details, const QString& itemRef,
                                                const QString& propertyRef, int32_t order,
                                                const QString& value) {
    GP_CatchLogContinue("TDBSearchThread.UpdateContactItemDetails", [&] {
        TContactProperty* property =
            G_ContactPropertiesList ? G_ContactPropertiesList->Find(propertyRef) : nullptr;
        // The property's reference is the only way to the field name, so an item of an unknown
        // property is dropped without a trace line.
        if (!property) return;
        const QString name = property->FieldName.trimmed().toUpper();
        static const QStringList viewOnly = {
            QStringLiteral("ASSISTANT_CONTACT_REF"), QStringLiteral("ALTERNATE_CONTACT_REF"),
            QStringLiteral("ALTERNATE_FIRST_NAME"), QStringLiteral("ALTERNATE_LAST_NAME"),
            QStringLiteral("ALTERNATE_DEPARTMENT")};
        // Without the right to view contacts, items about the assistant and alternates are dropped
        // here, while keywords and the plain fields are still filed.
        if (!CanViewContacts() && viewOnly.contains(name)) return;
        if (name == QLatin1String("ALTERNATE_FIRST_NAME"))
            details.UpdateKeyword(kilFirstName, property, order, value, itemRef);
        else if (name == QLatin1String("ALTERNATE_LAST_NAME"))
            details.UpdateKeyword(kilLastName, property, order, value, itemRef);
        else if (name == QLatin1String("ALTERNATE_DEPARTMENT"))
            details.UpdateKeyword(kilDepartment, property, order, value, itemRef);
        else if (name == QLatin1String("KEYWORD"))
            details.UpdateKeyword(kilKeyword, property, order, value, itemRef);
        else if (name == QLatin1String("ASSISTANT_CONTACT_REF"))
            details.SetAssistantItem(itemRef, value, order);
        else if (name == QLatin1String("ALTERNATE_CONTACT_REF"))
            details.SetAlternateItem(itemRef, value, order);
        else if (TContactItemDetails* item = details.GetItemByFieldName(name)) {
            // Reached by plain fields only; a name the details do not know files nothing. For
            // these the order column is kept as Visible.
            item->ItemRef = itemRef;
            item->Value = value;
            item->Visible = order;
        }
    });
}
