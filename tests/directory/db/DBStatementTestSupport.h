/*
 * Supplies what a statement builder needs, without a database: column descriptions, settings, a
 * schema, allocated groups and phonetic keys. BuildFor joins them: it makes a fresh catalogue and
 * request, lets the case's setup change them, and only then builds the clause. Search terms and
 * sort columns refer to the catalogue's columns by address, so the catalogue has to outlive the
 * build.
 */
#pragma once
// A small directory catalogue for the statement tests: columns as the console describes them and the
// schema a directory database shows when it connects.

#include "directory/db/DBSearchStatement.h"

#include <functional>
#include <map>

namespace dbtest {

// Holds pointers into itself: the settings and the secondary sort point at its own columns. Pass
// it by reference, because a copy would go on pointing at the columns of the object it was copied
// from.
struct Catalogue {
    Catalogue() {
        FirstName = {QStringLiteral("First Name"),
                     1,
                     QStringLiteral("FIRST_NAME"),
                     QStringLiteral("CPN000001"),
                     QStringLiteral("ALTERNATE_FIRST_NAME"),
                     QLatin1Char('F'),
                     true,
                     true};
        LastName = {QStringLiteral("Last Name"),
                    2,
                    QStringLiteral("LAST_NAME"),
                    QStringLiteral("CPN000002"),
                    QStringLiteral("ALTERNATE_LAST_NAME"),
                    QLatin1Char('L'),
                    true,
                    true};
        Company = {QStringLiteral("Company"),
                   3,
                   QStringLiteral("COMPANY_NAME"),
                   QStringLiteral("CPN000003"),
                   QString(),
                   QChar(),
                   false,
                   true};
        Keyword = {QStringLiteral("Keyword"),
                   4,
                   QStringLiteral("KEYWORD"),
                   QStringLiteral("CPN000040"),
                   QString(),
                   QChar(),
                   true,
                   true};
        // Number, ContactType and QuickSearch get no database field name, so a search on them has
        // to be turned into conditions on other columns or tables.
        Number = {QStringLiteral("Number"), 5, QString(), QString(), QString(), QChar(), false, false};
        ContactType = {
            QStringLiteral("Contact type"), 6, QString(), QString(), QString(), QChar(), false, false};
        QuickSearch = {
            QStringLiteral("Quick Search"), 20, QString(), QString(), QString(), QChar(), false, false};
        Mobile = {QStringLiteral("Mobile"),
                  7,
                  QStringLiteral("MOBLE"),
                  QStringLiteral("CPN000023"),
                  QString(),
                  QChar(),
                  false,
                  true};
        Assistant = {QStringLiteral("Assistant"),
                     8,
                     QStringLiteral("ASSISTANT_CONTACT_REF"),
                     QStringLiteral("CPN000051"),
                     QString(),
                     QChar(),
                     false,
                     true};
        // Has to follow the assignment of LastName above, which replaces the whole column and
        // would clear this pointer again.
        LastName.SecondarySort = &FirstName;

        Settings.ContactFieldColumns = {&FirstName, &Company, &Keyword};
        Settings.OtherColumns = {&Mobile, &Assistant};
        Schema.IndexedNumberColumns = {QStringLiteral("Mobile")};
        // The names are in lower case while the columns above give their fields in capitals.
        // KEYWORD and ASSISTANT_CONTACT_REF have no entry here, so they do not count as summary
        // columns.
        for (const char* column :
             {"first_name", "last_name", "company_name", "department", "extension", "mobile"})
            Schema.SummaryColumns.insert(QString::fromLatin1(column));
    }

    TDBColumn FirstName, LastName, Company, Keyword, Number, ContactType, QuickSearch, Mobile, Assistant;
    TDBStatementSettings Settings;
    TDBSchema Schema;
};

// Double-metaphone keys of a fixed table; -1 for words it does not hold.
class TableKeys : public IPhoneticKeySource {
public:
    // Counts each lookup, found or not, so a test can see how often the builder asked: one hit and
    // one miss leave Calls at 2.
    void FindKeys(const QString& word, int32_t& primary, int32_t& alternate) override {
        ++Calls;
        const auto it = Keys.find(word);
        primary = it == Keys.end() ? -1 : it->second.first;
        alternate = it == Keys.end() ? -1 : it->second.second;
    }
    std::map<QString, std::pair<int32_t, int32_t>> Keys;
    int Calls = 0;
};

// Two SYSTEM and two USER groups; PDG9 is the one that the personal group cases filter on.
inline std::vector<TDBAllocation> SystemAndPersonalGroups() {
    return {{QStringLiteral("DG1"), QStringLiteral("SYSTEM")},
            {QStringLiteral("DG2"), QStringLiteral("SYSTEM")},
            {QStringLiteral("PDG9"), QStringLiteral("USER")},
            {QStringLiteral("PDG8"), QStringLiteral("USER")}};
}

using CaseSetup = std::function<void(Catalogue&, TDBSearchRequest&, TableKeys&)>;

// The statement of a search over the groups above, as the setup describes it.
inline TSQLClause BuildFor(const CaseSetup& setup, TableKeys* usedKeys = nullptr) {
    Catalogue catalogue;
    TableKeys ownKeys;
    // A caller that passes its own table can read Calls after the build; otherwise an empty table
    // serves this build only.
    TableKeys& keys = usedKeys ? *usedKeys : ownKeys;
    TDBSearchRequest request;
    // Set before the setup runs, so that a case can replace the groups.
    request.Allocations = SystemAndPersonalGroups();
    setup(catalogue, request, keys);
    // Built after the setup, which may have changed the settings, the schema columns or the keys.
    TDBStatementBuilder builder(catalogue.Settings, catalogue.Schema, &keys);
    return builder.Build(request);
}

} // namespace dbtest
