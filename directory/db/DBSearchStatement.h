#pragma once
// The one statement a directory database search runs: the contact columns, the joins that keep it to the
// operator's directory groups, a contact type and a personal group's filter, the conditions of the search
// terms (plain, by number, across all fields, on keywords, and phonetic by double-metaphone keys), its
// order and its row limit. SQL Server's dialect. Every value is a bound parameter; identifiers come only
// from the columns the database showed and are bracket-quoted.

#include "settings/QelTypes.h"

#include <QChar>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <vector>

// The select list of every statement that reads whole contacts.
extern const char* const kDBContactColumnList;

// A directory column as the statements see it.
struct TDBColumn {
    QString Caption;       // the column's name in the operator's language
    uint8_t FieldType = 0; // 20: every searchable field (quick search)
    QString PropertyName;  // empty: the column has no contact property
    QString PropertyRef;
    QString AlternatePropertyName; // ALTERNATE_FIRST_NAME, ALTERNATE_LAST_NAME, ALTERNATE_DEPARTMENT
    QChar PhoneticType;            // 'F', 'L', 'D' for the name columns
    bool Indexed = false;
    bool AllFields = false; // the property takes part in quick searches
    bool SortDescending = false;
    const TDBColumn* SecondarySort = nullptr;
};

// Condition codes of a search term.
enum TDBCondition : int32_t {
    dbcBeginsWith = 0,
    dbcEqual = 1,
    dbcGreaterOrEqual = 2,
    dbcLessOrEqual = 3,
    dbcContains = 4,
    dbcEndsWith = 5
};

struct TDBSearchTerm {
    const TDBColumn* Column = nullptr;
    int32_t Condition = dbcBeginsWith;
    QString Value;
};

struct TSQLParam {
    QString Name;
    QString Value;
    bool operator==(const TSQLParam&) const = default;
};
using TSQLParamValues = std::vector<TSQLParam>;

struct TSQLClause {
    QString Select;
    QString From;
    QString Where;
    QString OrderBy;
    TSQLParamValues Params;
    bool Valid = false;
    // The four parts as four lines, the statement's text.
    QString Text() const;
};

// The filter of a personal directory group tab, built once and reused by later searches of the tab.
struct TDBPersonalGroupFilter {
    bool Built = false;
    TSQLParamValues Params;
    bool Phonetic = false;
    QChar ContactType; // 'I', 'E' or none
    QString GroupRef;  // empty: not a personal group
    QString Where;
    std::vector<TDBSearchTerm> Filters;
    QString Join;
    bool GroupsRemoved = false;
    bool EmptyFilter = false;
};

struct TDBAllocation {
    QString GroupRef;
    QString GroupType; // "USER": a personal group
};

// What one search asks for.
struct TDBSearchRequest {
    std::vector<TDBSearchTerm> SearchTerms;
    int32_t ListKind = 0; // 0 directory, 4 alternate picker, ...
    const TDBColumn* SortColumn = nullptr;
    std::vector<TDBAllocation> Allocations;
    TDBPersonalGroupFilter Filter;
};

// The double-metaphone keys of a word, as the database computes them; -1 for a key it has none of.
class IPhoneticKeySource {
public:
    virtual ~IPhoneticKeySource() = default;
    virtual void FindKeys(const QString& word, int32_t& primary, int32_t& alternate) = 0;
};

// What the database showed of itself when it connected.
struct TDBSchema {
    QStringList IndexedNumberColumns; // number columns of the summary table with an index
    QSet<QString> SummaryColumns;     // the summary table's columns, lower case
    QString AlternatePropertyRef = QStringLiteral("CPN000052");
    bool HasSummaryColumn(const QString& name) const { return SummaryColumns.contains(name.toLower()); }
};

// The captions the statements recognise columns by, in the operator's language.
struct TDBCaptions {
    QString Number = QStringLiteral("Number");
    QString ContactType = QStringLiteral("Contact type");
    QString ExternalContact = QStringLiteral("external contact");
    QString Assistant = QStringLiteral("Assistant");
    QString Alternate = QStringLiteral("Alternate");
    QStringList NumberColumns = {QStringLiteral("Business 1"),    QStringLiteral("Business 2"),
                                 QStringLiteral("Home"),          QStringLiteral("Mobile"),
                                 QStringLiteral("Fax"),           QStringLiteral("Pager"),
                                 QStringLiteral("Main Extension")};
};

struct TDBStatementSettings {
    int32_t MaximumDBSearchLimit = 300;
    // The operator's preference; give false while phonetic search is not available.
    bool PhoneticSearch = false;
    TPhoneticAccuracy PhoneticAccuracy = paMedium;
    bool AccuracyLike = false;
    TDBCaptions Captions;
    std::vector<const TDBColumn*> ContactFieldColumns; // searched by a quick search
    std::vector<const TDBColumn*> OtherColumns;
};

// A LIKE pattern of a typed value: "\", "[", "%" and "_" escaped with "\", then "*" and "?" made the
// wildcards "%" and "_". Statements compare it with ESCAPE '\'.
QString GP_DBLikePattern(const QString& value);
// The join that counts a contact's alternates, the alternate property bound as the parameter named.
QString GP_DBAltContactsJoin(const QString& parameterName);
// An identifier quoted for SQL Server: "[" + name with "]" doubled + "]".
QString GP_DBQuoteIdentifier(const QString& name);

class TDBStatementBuilder {
public:
    TDBStatementBuilder(const TDBStatementSettings& settings, const TDBSchema& schema,
                        IPhoneticKeySource* keys);
    // The statement of the request; not valid when there is nothing to search or a term cannot be built.
    // The request's filter keeps its built clauses. cancel, when given and set, stops the build.
    TSQLClause Build(TDBSearchRequest& request, const std::atomic<bool>* cancel = nullptr);

private:
    struct TWhere;
    bool ProcessSearchColumns(const std::vector<TDBSearchTerm>& terms, bool allowNumberRange,
                              TSQLParamValues& params, TWhere& where, bool phonetic, const QString& alias,
                              const QString& groupRef);
    bool BuildFromColumn(const TDBColumn& column, const QString& value, int32_t condition,
                         TSQLParamValues& params, TWhere& where, bool phonetic, bool allFields);
    void BuildNameSearch(const TDBColumn& column, const QString& value, int32_t condition,
                         TSQLParamValues& params, TWhere& where, bool phonetic, bool allFields);
    void BuildFromItemsColumn(const TDBColumn& column, const QString& value, int32_t condition,
                              TSQLParamValues& params, TWhere& where);
    bool BuildFromNumberRange(const std::vector<TDBSearchTerm>& terms, TWhere& where,
                              TSQLParamValues& params);
    QString BuildSubQueryJoin(TWhere& where, bool allFields, const QString& alias, const QString& groupRef,
                              TSQLParamValues& params);
    QString BuildFromClauseText(const TDBSearchRequest& request, const QStringList& groups, QChar contactType,
                                const QString& termsJoin, TSQLParamValues& params);
    QString BuildOrderByClause(const TDBSearchRequest& request);
    QString OrderColumn(const TDBColumn& column, int32_t listKind, const QString& suffix) const;
    bool IsNumberCaption(const TDBColumn& column) const;

    const TDBStatementSettings& FSettings;
    const TDBSchema& FSchema;
    IPhoneticKeySource* FKeys;
};
