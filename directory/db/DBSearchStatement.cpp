/*
 * Turns a search request into one SQL Server select over the contact summary, with the searched
 * values bound as parameters. Build settles the directory groups, has ProcessSearchColumns
 * translate first the personal group's filter and then the search terms, and joins the pieces with
 * the from and order parts. Each term adds text to the TWhere work record, which BuildSubQueryJoin
 * then folds into a join. All parts append to one parameter list whose length numbers the next
 * parameter, so the order of the steps decides the parameter names. A request that cannot be
 * translated returns before Valid is set.
 */
#include "directory/db/DBSearchStatement.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"

// Each column is qualified with Summary, so a statement using this list must give
// Contact_Summary_Details that alias. Technical_Number is renamed because the numbers statement
// selects a technical number of its own.
const char* const kDBContactColumnList =
    "Summary.First_Name,Summary.Last_Name,Summary.Company_Name,Summary.Department,Summary.Full_Job_Title,"
    "Summary.Email,Summary.User_Field_1,Summary.User_Field_2,Summary.User_Field_3,Summary.Extension,"
    "Summary.Business_1,Summary.Business_2,Summary.Home,Summary.Mobile,Summary.FAX,Summary.Pager,"
    "Summary.Extension_Unique_Ref,Summary.Contact_Unique_Ref,Summary.Assistant_Contact_Ref,"
    "Summary.Source_Unique_Ref,Summary.Contact_Type,Summary.Location,Summary.Company_Section,Summary.Title,"
    "Summary.Initials,Summary.Middle_Name,Summary.Room_Name,Summary.Cost_Center,Summary.EMail_2,Summary."
    "Email_3,"
    "Summary.User_Profile, Summary.Extension_RID,Summary.Region_Ref, Summary.RRG_PKid, "
    "Summary.Technical_Number as Ext_TechnicalNumber";

namespace {

// Names the backslash as escape character, which GP_DBLikePattern puts before literal wildcards; a
// pattern from there needs this suffix, or the backslash would be matched as text.
const QString kLikeEscape = QStringLiteral(" ESCAPE '\\'");

void WriteStatementLog(const QString& text) {
    if (G_LoggingOn && G_DBLoggingOn) GP_WriteTraceLog(text);
}

// first, then second after the separator unless first already holds it (ignoring case) and force is
// off; both trimmed.
QString JoinStrings(const QString& first, const QString& second, const QString& separator, bool force) {
    const QString a = first.trimmed();
    const QString b = second.trimmed();
    // An empty second string counts as contained, so first returns unchanged. Callers joining
    // whole conditions pass force, so that a condition is kept even when its text already occurs
    // in the other.
    if (!force && a.contains(b, Qt::CaseInsensitive)) return first;
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return first;
    return a + separator + b;
}

// A parameter named after its base and its 1-based position; the base keeps only letters, digits and "_"
// since it stands in the statement's text.
QString Bind(TSQLParamValues& params, const QString& base, const QString& value) {
    // With two values already bound, base "Last_Name" gives "Last_Name3". The number keeps two
    // values of the same base apart, and a base with no usable character becomes "P".
    QString name;
    for (const QChar c : base)
        if ((c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('_')) name += c;
    if (name.isEmpty()) name = QStringLiteral("P");
    name += QString::number(params.size() + 1);
    // The name is stored and returned without its colon, which callers write in front of it in the
    // statement.
    params.push_back({name, value});
    return name;
}

// The comparison of a condition with its value bound. Only number terms compare by order; the other
// codes and any unknown one search with LIKE.
QString Comparison(TSQLParamValues& params, const QString& base, const QString& value, int32_t condition,
                   bool numberTerm) {
    switch (condition) {
    case dbcEqual:
        // An equal comparison binds the value as typed, so "*" and "%" are ordinary characters
        // here, unlike in the Like branches.
        return QStringLiteral("= :") + Bind(params, base, value);
    case dbcGreaterOrEqual:
        if (numberTerm) return QStringLiteral(">= :") + Bind(params, base, value);
        break;
    case dbcLessOrEqual:
        if (numberTerm) return QStringLiteral("<= :") + Bind(params, base, value);
        break;
    case dbcContains:
        // The outer percent signs are added after the value has been through GP_DBLikePattern;
        // added before, they would be escaped and match literally.
        return QStringLiteral("Like :") +
               Bind(params, base, QLatin1Char('%') + GP_DBLikePattern(value) + QLatin1Char('%')) +
               kLikeEscape;
    case dbcEndsWith:
        return QStringLiteral("Like :") + Bind(params, base, QLatin1Char('%') + GP_DBLikePattern(value)) +
               kLikeEscape;
    default:
        break;
    }
    // Everything left over compares as "begins with": "Sm*th" is bound as "Sm%th%". An ordering
    // condition on a column that is not a number ends here too.
    return QStringLiteral("Like :") + Bind(params, base, GP_DBLikePattern(value) + QLatin1Char('%')) +
           kLikeEscape;
}

bool IsPhoneticLetter(QChar letter) {
    return letter.unicode() < 128 && letter.isLetter();
}

} // namespace

// Translates the user's wildcards to SQL's and makes SQL's own wildcards literal: "50%_a*" becomes
// "50\%\_a%". The backslash is escaped as well, since it is the escape character itself.
QString GP_DBLikePattern(const QString& value) {
    QString pattern;
    pattern.reserve(value.size() + 8);
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
        case '[':
        case '%':
        case '_':
            pattern += QLatin1Char('\\');
            pattern += c;
            break;
        case '*':
            pattern += QLatin1Char('%');
            break;
        case '?':
            pattern += QLatin1Char('_');
            break;
        default:
            pattern += c;
        }
    }
    return pattern;
}

// Identifiers cannot be bound as parameters, so they are bracketed and a closing bracket inside
// the name is doubled: "a]b" becomes "[a]]b]".
QString GP_DBQuoteIdentifier(const QString& name) {
    QString text = name;
    text.replace(QLatin1Char(']'), QLatin1String("]]"));
    return QLatin1Char('[') + text + QLatin1Char(']');
}

// Where and OrderBy bring their own keywords, which Build adds at its end; an empty part leaves
// just a blank line. Valid is not checked here.
QString TSQLClause::Text() const {
    return Select + QLatin1Char('\n') + From + QLatin1Char('\n') + Where + QLatin1Char('\n') + OrderBy;
}

// The work record of one pass over a set of terms.
struct TDBStatementBuilder::TWhere {
    // The first four strings hold conditions written for the table alias of the same name
    // (Summary, Alternate, Numbers, Items). They stay separate because BuildSubQueryJoin places
    // each table's conditions in a different query.
    QString Summary;
    QString Alternate;
    QString Numbers;
    QString Items;
    QString CaseList; // the when-then parts of the match score
    // Conditions on the phonetic table, joined by OR because each name type has a row of its own
    // and no single row could meet two of them.
    QString PhoneticWhere;
    // Adds 1 for each name term whose type was matched; requiring the sum to equal Count turns the
    // OR of PhoneticWhere back into an AND per contact.
    QString MatchSum;
    int32_t Count = 0; // name fields that took part
    QString ScoreOrder;
    QString Join;
    QString Where;
    // Null while no contact type term was met; otherwise 'E' or 'I'.
    QChar ContactType;
    // Cleared by a name term whose keys the database does not know; a pass without name terms searches.
    bool PhoneticApplied = true;
};

// keys may be null: BuildNameSearch then treats a name as having no phonetic keys.
TDBStatementBuilder::TDBStatementBuilder(const TDBStatementSettings& settings, const TDBSchema& schema,
                                         IPhoneticKeySource* keys)
    : FSettings(settings), FSchema(schema), FKeys(keys) {}

bool TDBStatementBuilder::IsNumberCaption(const TDBColumn& column) const {
    return column.Caption == FSettings.Captions.Number;
}

// The request is not const because a personal group's translated filter is stored in it for later
// builds. cancel may be null.
TSQLClause TDBStatementBuilder::Build(TDBSearchRequest& request, const std::atomic<bool>* cancel) {
    TSQLClause clause;
    try {
        TDBPersonalGroupFilter& filter = request.Filter;
        const bool personal = !filter.GroupRef.isEmpty();
        if (personal && filter.GroupsRemoved) {
            WriteStatementLog(QStringLiteral(
                "\"TDBSearchThread.BuildSQLStatement\",\"Invalid personal directory filter\""));
            return clause;
        }
        // A limit of 100 gives "top 100 "; zero or a negative limit leaves the result unlimited.
        const QString top =
            FSettings.MaximumDBSearchLimit > 0
                ? QStringLiteral("top ") + QString::number(FSettings.MaximumDBSearchLimit) + QLatin1Char(' ')
                : QString();

        // The directory groups searched: a personal group searches itself and the system groups of the
        // allocation (not the other personal groups), unless it has no filter at all.
        if (request.Allocations.empty() || (!personal && request.Allocations.front().GroupRef.isEmpty())) {
            WriteStatementLog(
                QStringLiteral("\"TDBSearchThread.BuildSQLStatement\",\"No directory allocations\""));
            return clause;
        }
        QStringList groups;
        size_t next = 0;
        // A personal search puts its own group first and then looks at the allocations from the
        // start. Otherwise the first allocation, already known to have a reference, is taken as it
        // is and the loop starts at the second.
        if (personal) {
            groups << filter.GroupRef;
        } else {
            groups << request.Allocations.front().GroupRef;
            next = 1;
        }
        // With EmptyFilter set, a personal search stays within its own group.
        if (!(personal && filter.EmptyFilter))
            for (; next < request.Allocations.size(); ++next) {
                const TDBAllocation& allocation = request.Allocations[next];
                if (!allocation.GroupRef.isEmpty() &&
                    (!personal ||
                     allocation.GroupType.compare(QLatin1String("USER"), Qt::CaseInsensitive) != 0))
                    groups << allocation.GroupRef;
            }

        if (personal && !filter.Filters.empty()) {
            if (filter.Built) {
                // The stored filter text refers to parameters by numbered names, so its values
                // must be the first in the list, as they were when it was built. After three
                // filter parameters the next one bound gets number 4.
                clause.Params = filter.Params;
            } else {
                TWhere filterWhere;
                // A filter that cannot be built would list the whole allocation as the group's contacts.
                if (!ProcessSearchColumns(filter.Filters, true, clause.Params, filterWhere, filter.Phonetic,
                                          QStringLiteral("PersonalFilter"), filter.GroupRef))
                    return clause;
                // Set only after a successful translation, so a filter that failed is translated
                // again at the next build.
                filter.Built = true;
                filter.Params = clause.Params;
                filter.Join = filterWhere.Join;
                filter.Where = filterWhere.Where;
                filter.ContactType = filterWhere.ContactType;
            }
            clause.Where = filter.Where;
        }

        TWhere where;
        if (!request.SearchTerms.empty() &&
            !ProcessSearchColumns(request.SearchTerms, false, clause.Params, where, FSettings.PhoneticSearch,
                                  QStringLiteral("SubQuery"), QString()))
            return clause;
        // Translating the terms may have queried the database for phonetic keys, so a cancelled
        // search is dropped here before the remaining text is built.
        if (cancel && cancel->load()) return clause;

        // A contact type fixed by the group's filter takes precedence over one among the search
        // terms.
        const QChar contactType = !filter.ContactType.isNull() ? filter.ContactType : where.ContactType;
        clause.Select = QStringLiteral("Select Distinct ") + top + QLatin1Char(' ') +
                        QString::fromLatin1(kDBContactColumnList) +
                        QStringLiteral(",BLFIndQuery.BLF,AltContactsQuery.AltContactCount");
        clause.From = BuildFromClauseText(request, groups, contactType, where.Join, clause.Params);
        // No "and" is needed between the two parts: a filter is translated with a group reference,
        // and ProcessSearchColumns writes Where only without one, so the filter's part is empty.
        clause.Where += where.Where;
        clause.OrderBy = BuildOrderByClause(request);
        if (!where.ScoreOrder.isEmpty()) {
            // SQL Server accepts an order column in a "select distinct" only if it is also
            // selected, so the score goes into both lists. It comes first in the order, which
            // lists the closest names before the requested sort applies.
            clause.Select += QLatin1Char(',') + where.ScoreOrder;
            clause.OrderBy = clause.OrderBy.isEmpty() ? where.ScoreOrder
                                                      : where.ScoreOrder + QLatin1Char(',') + clause.OrderBy;
        }
        if (!clause.Where.isEmpty()) clause.Where = QStringLiteral("where ") + clause.Where;
        if (!clause.OrderBy.isEmpty()) clause.OrderBy = QStringLiteral("Order by ") + clause.OrderBy;
        clause.Valid = true;
    } catch (...) {
        // An exception while building, from a key lookup for example, ends in a logged error and
        // an invalid clause, not in a failure of the caller.
        GP_LogCaughtException("TDBSearchThread.BuildSQLStatement");
        clause.Valid = false;
    }
    return clause;
}

// Translates the terms into where and params. A false result means that the statement must not
// run, since leaving out the failed condition would return too many contacts. An ordinary term
// narrows the search; a term on a FieldType 20 column is tried on every column flagged AllFields,
// and one hit is enough.
bool TDBStatementBuilder::ProcessSearchColumns(const std::vector<TDBSearchTerm>& terms, bool allowNumberRange,
                                               TSQLParamValues& params, TWhere& where, bool phonetic,
                                               const QString& alias, const QString& groupRef) {
    bool anyField = false;
    bool allFields = false;
    qsizetype numberCount = 0;
    for (const TDBSearchTerm& term : terms)
        if (term.Column && IsNumberCaption(*term.Column)) ++numberCount;
    // Only filters form a range, and only from two Number terms upwards; a single Number term is
    // handled as an ordinary column below.
    const bool numberRange = allowNumberRange && numberCount > 1;
    if (numberRange) {
        // A different count is logged but does not stop the build; the range takes the first two
        // Number terms.
        if (numberCount != 2 && G_LoggingOn)
            GP_WriteTraceLog(QStringLiteral(
                "\"ProcessSearchColumns\",\"ERROR: Unexpected number of filters using the Number field\""));
        if (!BuildFromNumberRange(terms, where, params)) return false;
    }
    for (const TDBSearchTerm& term : terms) {
        // Number terms already used by the range are skipped, or they would add their conditions a
        // second time.
        if (!term.Column || (numberRange && IsNumberCaption(*term.Column))) continue;
        if (term.Column->FieldType != 20) {
            // A term on a column the summary lacks ends the whole translation, whereas the quick
            // search below ignores that result and goes on with its other columns.
            if (!BuildFromColumn(*term.Column, term.Value, term.Condition, params, where, phonetic,
                                 allFields))
                return false;
            // One name without usable keys means nothing can match all terms, so the rest is not
            // read and the check after the loop returns false.
            if (phonetic && !where.PhoneticApplied) break;
            continue;
        }
        allFields = true;
        for (const TDBColumn* column : FSettings.ContactFieldColumns) {
            if (!column || !column->AllFields) continue;
            anyField = true;
            // Indexed fields are searched in the summary or phonetic table; the others are looked
            // up in the contact's items or numbers.
            if (column->Indexed) {
                // A field the database lacks is left out of the quick search.
                BuildFromColumn(*column, term.Value, term.Condition, params, where, phonetic, true);
            } else {
                BuildFromItemsColumn(*column, term.Value, term.Condition, params, where);
            }
        }
        for (const TDBColumn* column : FSettings.OtherColumns) {
            // Assistant and alternate are skipped by caption, even when they carry the AllFields
            // flag.
            if (!column || !column->AllFields || column->Caption == FSettings.Captions.Assistant ||
                column->Caption == FSettings.Captions.Alternate)
                continue;
            anyField = true;
            BuildFromItemsColumn(*column, term.Value, term.Condition, params, where);
        }
    }
    // Without any column taking part there would be no condition, and the quick search would list
    // every contact of the groups.
    if (allFields && !anyField) {
        WriteStatementLog(QStringLiteral("\"TDBSearchThread.ProcessSearchColumns\",\"No valid quick search "
                                         "columns\",\"SQL will not be run!\""));
        return false;
    }
    if (phonetic && !where.PhoneticApplied) {
        WriteStatementLog(
            QStringLiteral("\"TDBSearchThread.ProcessSearchColumns\",\"No valid phonetic values to "
                           "search\",\"SQL will not be run!\""));
        return false;
    }
    where.Join = BuildSubQueryJoin(where, allFields, alias, groupRef, params);
    // Summary conditions reach the outer where only in an ordinary search. A quick search has them
    // in its union, and a group filter keeps them in its subquery so that the group's own contacts
    // can pass without meeting them.
    if (!allFields && groupRef.isEmpty() && !where.Summary.isEmpty())
        where.Where = QLatin1Char('(') + where.Summary + QLatin1Char(')');
    return true;
}

// The tests run from special to general: number, contact type, keyword, name, then a plain summary
// column. Only the last can fail, when the database lacks the column.
bool TDBStatementBuilder::BuildFromColumn(const TDBColumn& column, const QString& value, int32_t condition,
                                          TSQLParamValues& params, TWhere& where, bool phonetic,
                                          bool allFields) {
    const QString joiner = allFields ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
    if (IsNumberCaption(column)) {
        // The value is bound once and the same comparison serves each column. With Mobile indexed,
        // "20" as "begins with" gives "(Summary.Extension Like :Number1 ... or Summary.[Mobile]
        // Like :Number1 ...)".
        const QString comparison = Comparison(params, QStringLiteral("Number"), value, condition, true);
        QString text = QStringLiteral("Summary.Extension ") + comparison;
        for (const QString& number : FSchema.IndexedNumberColumns)
            text +=
                QStringLiteral(" or Summary.") + GP_DBQuoteIdentifier(number) + QLatin1Char(' ') + comparison;
        where.Summary = JoinStrings(where.Summary, QLatin1Char('(') + text + QLatin1Char(')'), joiner, true);
        return true;
    }
    // Writes no condition; the type goes into where.ContactType and is applied in the from part.
    // Any value other than the external caption counts as internal.
    if (column.Caption == FSettings.Captions.ContactType) {
        where.ContactType = value.compare(FSettings.Captions.ExternalContact, Qt::CaseInsensitive) == 0
                                ? QLatin1Char('E')
                                : QLatin1Char('I');
        return true;
    }
    if (column.PropertyName.compare(QLatin1String("KEYWORD"), Qt::CaseInsensitive) == 0) {
        const QString comparison = Comparison(params, QStringLiteral("KEYWORD"), value, condition, false);
        // Keywords are rows of the alternate table, told apart by their property reference, so the
        // reference and the value must match in the same row.
        const QString ref = Bind(params, QStringLiteral("PropRef"), column.PropertyRef);
        where.Alternate =
            JoinStrings(where.Alternate,
                        QStringLiteral("(Alternate.Contact_Property_Ref = :") + ref +
                            QStringLiteral(" and Alternate.Property_Data ") + comparison + QLatin1Char(')'),
                        QStringLiteral(" OR "), true);
        return true;
    }
    if (!column.AlternatePropertyName.isEmpty()) {
        BuildNameSearch(column, value, condition, params, where, phonetic, allFields);
        return true;
    }
    // A column without a property name has nothing to compare and is passed over without failing
    // the search.
    if (column.PropertyName.isEmpty()) return true;
    // The name becomes part of the statement's text, so it must be one the schema discovery found;
    // an unknown one would make the whole statement fail on the server.
    if (!FSchema.HasSummaryColumn(column.PropertyName)) {
        WriteStatementLog(QStringLiteral("\"TDBSearchThread.BuildSQLFromColumn\",\"Unknown column: ") +
                          column.PropertyName + QLatin1Char('"'));
        return false;
    }
    const QString comparison = Comparison(params, column.PropertyName, value, condition, false);
    where.Summary = JoinStrings(where.Summary,
                                QStringLiteral("Summary.") + GP_DBQuoteIdentifier(column.PropertyName) +
                                    QLatin1Char(' ') + comparison,
                                joiner, true);
    return true;
}

// Names and alternate names are matched in the phonetic table under the column's type letter: by the
// double-metaphone keys of the value when asked for, else (or as well, with AccuracyLike) by the value.
void TDBStatementBuilder::BuildNameSearch(const TDBColumn& column, const QString& value, int32_t condition,
                                          TSQLParamValues& params, TWhere& where, bool phonetic,
                                          bool allFields) {
    // The letter is written between quotes into the statement and not bound, so anything but an
    // ASCII letter leaves the term without effect.
    if (!IsPhoneticLetter(column.PhoneticType)) return;
    const QString letter(column.PhoneticType);
    const QString base = column.AlternatePropertyName;
    // Codes 2 and 3 compare names as "begins with".
    const int32_t nameCondition =
        condition == dbcGreaterOrEqual || condition == dbcLessOrEqual ? int32_t(dbcBeginsWith) : condition;
    int32_t primary = -1;
    int32_t alternate = -1;
    // The lookup may be a round trip to the database, so it is made only for an ordinary phonetic
    // search. A quick search compares the typed value instead.
    if (!allFields && phonetic && FKeys) FKeys->FindKeys(value, primary, alternate);
    const bool found = primary != -1 || alternate != -1;
    if (found) {
        where.PhoneticApplied = true;
        // A missing key has to be tested with "is null", since "= null" is never true in SQL. Key
        // 1234 gives " = 1234" and -1 gives " is null".
        const auto keyCondition = [](int32_t key) {
            return key == -1 ? QStringLiteral(" is null") : QStringLiteral(" = ") + QString::number(key);
        };
        const QString primaryCondition = keyCondition(primary);
        const QString alternateCondition = keyCondition(alternate);
        const QString keys =
            JoinStrings(primary != -1 ? QString::number(primary) : QString(),
                        alternate != -1 ? QString::number(alternate) : QString(), QStringLiteral(","), false);
        // Bound without wildcards, since this parameter serves only the test for the exact name,
        // which scores 0.
        const QString exactName = Bind(params, QStringLiteral("PhoneticData"), value);
        QString likeWhere;
        QString likeCase;
        // Names that begin with, or otherwise match, the typed value are accepted even when their
        // keys differ; they get score 5, behind the key matches.
        if (FSettings.AccuracyLike) {
            const QString comparison = Comparison(params, base, value, nameCondition, false);
            likeWhere = QStringLiteral(" or  Phonetic.Property_Data ") + comparison;
            likeCase = QStringLiteral("       when (Phonetic.Property_Data ") + comparison +
                       QStringLiteral(") then 5");
        }
        // SQL takes the first "when" that holds, so the order of these lines is the ranking and a
        // lower score is a closer match: 0 the same name, 1 both keys equal. A row that matches
        // none falls to 7, added in BuildSubQueryJoin.
        QString caseText = QStringLiteral("       when (Phonetic.Property_Data = :") + exactName +
                           QStringLiteral(") then 0") +
                           QStringLiteral("       when ((Phonetic.DM_Primary_Key ") + primaryCondition +
                           QStringLiteral(") AND") +
                           QStringLiteral("             (Phonetic.DM_Alternate_Key ") + alternateCondition +
                           QStringLiteral(")) then 1");
        // Looser settings accept a single matching key: 2 for primary against primary, 3 for a key
        // matched crosswise.
        if (FSettings.PhoneticAccuracy == paLow || FSettings.PhoneticAccuracy == paMedium)
            caseText += QStringLiteral("       when (Phonetic.DM_Primary_Key ") + primaryCondition +
                        QStringLiteral(") then 2") + QStringLiteral("       when (Phonetic.DM_Primary_Key ") +
                        alternateCondition + QStringLiteral(") then 3") +
                        QStringLiteral("       when (Phonetic.DM_Alternate_Key ") + primaryCondition +
                        QStringLiteral(") then 3");
        // The loosest setting also takes a match of the alternate keys alone, as score 4.
        if (FSettings.PhoneticAccuracy == paLow)
            caseText += QStringLiteral("       when (Phonetic.DM_Alternate_Key ") + alternateCondition +
                        QStringLiteral(") then 4");
        caseText += likeCase;
        where.CaseList = JoinStrings(where.CaseList, caseText, QStringLiteral("       "), false);
        where.PhoneticWhere = JoinStrings(where.PhoneticWhere,
                                          QStringLiteral("(Phonetic.Property_Type = '") + letter +
                                              QStringLiteral("' and  (Phonetic.DM_Primary_Key in (") + keys +
                                              QStringLiteral(") or   Phonetic.DM_Alternate_Key in (") + keys +
                                              QLatin1Char(')') + likeWhere + QStringLiteral("))"),
                                          QStringLiteral(" OR "), true);
    }
    // The value is compared directly in a quick search, when phonetic search is off, or when no
    // key was found but AccuracyLike is on.
    if (allFields || !phonetic || (!found && FSettings.AccuracyLike)) {
        const QString comparison = Comparison(params, base, value, nameCondition, false);
        where.PhoneticWhere =
            JoinStrings(where.PhoneticWhere,
                        QStringLiteral("(Phonetic.Property_Type = '") + letter +
                            QStringLiteral("' and Phonetic.Property_Data ") + comparison + QLatin1Char(')'),
                        QStringLiteral(" OR "), true);
        // Without keys the value itself still searches when AccuracyLike asks for similar names.
        if (phonetic && !found) where.PhoneticApplied = true;
    } else if (phonetic && !found) {
        where.PhoneticApplied = false;
    }
    // A search for first and last name builds a sum of two Max terms and a Count of 2, so a
    // contact must have a matching row of both types. A quick search skips this, as one hit is
    // enough there.
    if (!allFields && !where.PhoneticWhere.isEmpty()) {
        where.MatchSum = JoinStrings(where.MatchSum,
                                     QStringLiteral("Max(case when Phonetic.Property_Type = '") + letter +
                                         QStringLiteral("' then 1 else 0 end)"),
                                     QStringLiteral(" + "), true);
        ++where.Count;
    }
}

// Used for quick search columns without an index. A number column compares by the given condition;
// an item is matched as "begins with" whatever the condition.
void TDBStatementBuilder::BuildFromItemsColumn(const TDBColumn& column, const QString& value,
                                               int32_t condition, TSQLParamValues& params, TWhere& where) {
    if (column.PropertyName.isEmpty()) return;
    if (FSettings.Captions.NumberColumns.contains(column.Caption)) {
        const QString comparison = Comparison(params, column.PropertyName, value, condition, true);
        // The device type is bound beside the number, so a home number does not answer for a
        // search on the mobile column.
        const QString type = Bind(params, QStringLiteral("DeviceType"), column.PropertyName);
        where.Numbers =
            JoinStrings(where.Numbers,
                        QStringLiteral("(Numbers.Device_Type = :") + type +
                            QStringLiteral(" and Numbers.Device_Number ") + comparison + QLatin1Char(')'),
                        QStringLiteral(" OR "), true);
        return;
    }
    // The value and the property reference are tested in the same row, so text found under another
    // property does not match.
    const QString name = Bind(params, column.PropertyName, GP_DBLikePattern(value) + QLatin1Char('%'));
    const QString ref = Bind(params, QStringLiteral("PropRef"), column.PropertyRef);
    where.Items = JoinStrings(where.Items,
                              QStringLiteral("(Items.Contact_Property_Ref = :") + ref +
                                  QStringLiteral(" and Items.Property_Data Like :") + name + kLikeEscape +
                                  QLatin1Char(')'),
                              QStringLiteral(" OR "), true);
}

// Two "Number" rows make a range over the extension and every indexed number column.
bool TDBStatementBuilder::BuildFromNumberRange(const std::vector<TDBSearchTerm>& terms, TWhere& where,
                                               TSQLParamValues& params) {
    // Holds the two bounds in the order of the terms. The caller has counted at least two Number
    // terms, so both places are filled when the loop ends without an error.
    QString comparisons[2];
    int found = 0;
    for (const TDBSearchTerm& term : terms) {
        if (found == 2) break;
        if (!term.Column || !IsNumberCaption(*term.Column)) continue;
        const QString name = Bind(params, QStringLiteral("Number"), term.Value);
        // Bounds 200 and 299 give ">= :Number1" and "<= :Number2" when they are the first values
        // bound; either bound may come first.
        if (term.Condition == dbcGreaterOrEqual) {
            comparisons[found] = QStringLiteral(">= :") + name;
        } else if (term.Condition == dbcLessOrEqual) {
            comparisons[found] = QStringLiteral("<= :") + name;
        } else {
            // A range bound without an order makes no condition: the filter is not searched.
            if (G_LoggingOn)
                GP_WriteTraceLog(
                    QStringLiteral("\"BuildSQLFromNumberColumn\",\"Error. Incorrect parameter #") +
                    QString::number(found + 1) + QLatin1Char('"'));
            return false;
        }
        ++found;
    }
    // Both bounds are applied to the same column, so a contact does not match by having its
    // extension above the lower bound and its mobile number below the upper one.
    const auto range = [&](const QString& column) {
        return QStringLiteral("((") + column + QLatin1Char(' ') + comparisons[0] + QStringLiteral(") AND (") +
               column + QLatin1Char(' ') + comparisons[1] + QStringLiteral(")) ");
    };
    QString text = range(QStringLiteral("Summary.Extension"));
    for (const QString& number : FSchema.IndexedNumberColumns)
        text += QStringLiteral(" or ") + range(QStringLiteral("Summary.") + GP_DBQuoteIdentifier(number));
    WriteStatementLog(QStringLiteral("\"TDBSearchThread.BuildSQLFromNumberColumn\",\"Filters: ") + text);
    where.Summary =
        JoinStrings(where.Summary, QLatin1Char('(') + text + QLatin1Char(')'), QStringLiteral(" AND "), true);
    return true;
}

// Folds the work record into one inner join whose subquery lists the matching contacts under
// alias. The subquery starts from the phonetic conditions if there are any; a group filter then
// adds the group's own contacts, and a quick search adds the hits from the other tables. With no
// conditions the result is empty and nothing is narrowed.
QString TDBStatementBuilder::BuildSubQueryJoin(TWhere& where, bool allFields, const QString& alias,
                                               const QString& groupRef, TSQLParamValues& params) {
    QString sub;
    QString score;
    if (!where.PhoneticWhere.isEmpty()) {
        sub = QStringLiteral("Select Phonetic.Contact_Unique_Ref");
        QString having;
        QString exists;
        if (!allFields) {
            if (!where.CaseList.isEmpty()) {
                // A contact can have several phonetic rows, and Min keeps the best of their
                // scores: rows scoring 7 and 1 give 1. The threshold is tested outside, in the
                // join, where MatchScore can be used by name.
                sub += QStringLiteral(", Min(case        ") + where.CaseList +
                       QStringLiteral("        else 7      end) as MatchScore");
                where.ScoreOrder = alias + QStringLiteral(".MatchScore");
                // The limit sits just above the worst score each setting can produce: 5 with
                // AccuracyLike, 3 for medium, 1 for high and 4 for low. The 7 of a row without a
                // match fails all of them.
                const char* threshold = FSettings.AccuracyLike                   ? " < 7"
                                        : FSettings.PhoneticAccuracy == paMedium ? " < 4"
                                        : FSettings.PhoneticAccuracy == paHigh   ? " < 2"
                                                                                 : " < 5";
                score = alias + QStringLiteral(".MatchScore") + QLatin1String(threshold);
            }
            if (where.Count > 0)
                having = QStringLiteral(" Having ") + where.MatchSum + QStringLiteral(" = ") +
                         QString::number(where.Count);
            // Summary conditions are tested here as well, so that the phonetic subquery returns
            // only contacts that meet both.
            if (!where.Summary.isEmpty())
                exists = QStringLiteral(
                             " (Select Contact_Unique_Ref from Contact_Summary_Details Summary Where ") +
                         where.Summary +
                         QStringLiteral(" and Phonetic.Contact_Unique_Ref = Summary.Contact_Unique_Ref)");
        }
        sub += QStringLiteral(" from Contact_Summary_Phonetic Phonetic Where ") + where.PhoneticWhere;
        if (!exists.isEmpty()) sub += QStringLiteral(" and exists ") + exists;
        // One row per contact keeps the join from repeating contacts and is what Min and the
        // Having sum are computed over.
        sub += QStringLiteral(" Group by Phonetic.Contact_Unique_Ref") + having;
    }
    QString inner = sub;
    QString groupUnion;
    if (!groupRef.isEmpty()) {
        if (!sub.isEmpty()) {
            // The wrapper exposes just the columns that the union below also selects; both sides
            // of a union need the same number of columns.
            inner =
                (where.CaseList.isEmpty() ? QStringLiteral("Select Contact_Unique_Ref from (")
                                          : QStringLiteral("Select Contact_Unique_Ref, MatchScore from (")) +
                sub + QStringLiteral(") PhoneticFilter");
        } else if (!where.Summary.isEmpty()) {
            // Without name conditions the filter's summary conditions select the contacts, again
            // one row each.
            inner = QStringLiteral("Select Contact_Unique_Ref from Contact_Summary_Details Summary Where ") +
                    where.Summary + QStringLiteral(" group by contact_unique_ref");
        }
        // The group's own contacts always pass, with the score 6.
        if (!inner.isEmpty()) {
            const QString group = Bind(params, QStringLiteral("PDG"), groupRef);
            if (!score.isEmpty()) {
                // With a score in play the group's contacts need a MatchScore column too.
                groupUnion = QStringLiteral(" union Select Contact_Unique_Ref, 6 as MatchScore from "
                                            "Directory_Group_Numbers where Directory_Group_Unique_Ref = :") +
                             group + QStringLiteral(" group by Contact_Unique_Ref");
                // 6 lies above most thresholds, so it is admitted by name. With the medium
                // setting, for example, a contact passes below 4 or with exactly 6.
                score = QLatin1Char('(') + score + QStringLiteral(" or ") + alias +
                        QStringLiteral(".MatchScore = 6)");
            } else {
                groupUnion =
                    QStringLiteral(" union Select Contact_Unique_Ref from Directory_Group_Numbers where "
                                   "Directory_Group_Unique_Ref = :") +
                    group + QStringLiteral(" group by Contact_Unique_Ref");
            }
        }
    } else if (allFields) {
        // A quick search takes the contacts that any table's conditions find.
        const std::pair<const QString*, const char*> parts[] = {
            {&where.Items, "Select Contact_Unique_Ref from Contact_Items Items Where ("},
            {&where.Numbers, "Select Contact_Unique_Ref from Contact_Numbers Numbers Where ("},
            {&where.Summary, "Select Contact_Unique_Ref from Contact_Summary_Details Summary Where ("},
            {&where.Alternate, "Select Contact_Unique_Ref from Contact_Summary_Alternate Alternate Where ("}};
        // Union adds up the contacts found in each table and removes duplicates, so a contact
        // found by both its e-mail and an item comes back once. Tables without a condition are
        // left out.
        for (const auto& [condition, select] : parts)
            if (!condition->isEmpty())
                inner = JoinStrings(inner, QLatin1String(select) + *condition + QLatin1Char(')'),
                                    QStringLiteral(" Union "), false);
    }
    QString join;
    if (!inner.isEmpty()) {
        join = QStringLiteral(" Inner Join (") + inner + groupUnion + QStringLiteral(") ") + alias +
               QStringLiteral(" on ") + alias +
               QStringLiteral(".Contact_Unique_Ref = Summary.Contact_Unique_Ref");
        // The score limit belongs to the join's "on" part, which for an inner join drops contacts
        // whose names are too far off.
        if (!score.isEmpty()) join += QStringLiteral(" and ") + score;
    }
    // A contact with two matching keywords is joined twice here; the "Select Distinct" in Build
    // makes it one row again, since no column of Alternate is selected.
    if (!allFields && !where.Alternate.isEmpty())
        join +=
            QStringLiteral(" Inner Join Contact_Summary_Alternate Alternate on Summary.Contact_Unique_Ref = "
                           "Alternate.Contact_Unique_Ref AND ") +
            where.Alternate;
    return join;
}

// Lays out the joins in a fixed order: summary, BLF, group membership, filter, terms, alternates'
// count. The later joins all refer to the Summary alias opened at the start.
QString TDBStatementBuilder::BuildFromClauseText(const TDBSearchRequest& request, const QStringList& groups,
                                                 QChar contactType, const QString& termsJoin,
                                                 TSQLParamValues& params) {
    QStringList groupParams;
    // Each group becomes a parameter of its own, because one bound value cannot stand for a whole
    // list. Two groups after three earlier values give ":G4, :G5".
    for (const QString& group : groups)
        groupParams << QLatin1Char(':') + Bind(params, QStringLiteral("G"), group);
    const QString groupList = groupParams.join(QStringLiteral(", "));
    const TDBPersonalGroupFilter& filter = request.Filter;
    // BLF is the highest over all of a contact's groups, not just the searched ones; those are
    // applied in the next join.
    QString from = QStringLiteral(
        "from Contact_Summary_Details Summary Inner Join (Select Contact_Unique_Ref, Max(BLF) as BLF from "
        "Directory_Group_Numbers group by Contact_Unique_Ref) as BLFIndQuery  on Summary.Contact_Unique_Ref "
        "= "
        "BLFIndQuery.Contact_Unique_Ref");
    if (!contactType.isNull()) {
        // The type is written into the text, but only as one of these two constants.
        const QString type = contactType == QLatin1Char('E') ? QStringLiteral("E") : QStringLiteral("I");
        from += QStringLiteral(" Inner Join (Select DGN.Contact_Unique_Ref from Directory_Group_Numbers DGN, "
                               "Contact_Summary_Details CSD where Directory_Group_Unique_Ref in (") +
                groupList + QStringLiteral(") AND DGN.Contact_Unique_Ref = CSD.Contact_Unique_Ref AND");
        // A personal group's own contacts pass whatever their type.
        if (!filter.GroupRef.isEmpty())
            from += QStringLiteral(" (CSD.Contact_Type = '") + type +
                    QStringLiteral("' OR DGN.Directory_Group_Unique_Ref = :") +
                    Bind(params, QStringLiteral("PDG"), filter.GroupRef) + QLatin1Char(')');
        else
            from += QStringLiteral(" CSD.Contact_Type = '") + type + QLatin1Char('\'');
        // Grouping leaves one row for a contact that belongs to several of the searched groups.
        from +=
            QStringLiteral(" group by DGN.Contact_Unique_Ref) DGNumbers on BLFIndQuery.Contact_Unique_Ref = "
                           "DGNumbers.Contact_Unique_Ref");
    } else {
        from += QStringLiteral(" Inner Join (Select Contact_Unique_Ref from Directory_Group_Numbers where "
                               "Directory_Group_Unique_Ref in (") +
                groupList +
                QStringLiteral(") group by Contact_Unique_Ref) DGNumbers on BLFIndQuery.Contact_Unique_Ref = "
                               "DGNumbers.Contact_Unique_Ref");
    }
    // The filter's and the terms' subqueries have different aliases, PersonalFilter and SubQuery,
    // so both can stand in one statement; a contact has to pass both.
    if (!filter.Filters.empty() && !filter.Join.isEmpty()) from += QLatin1Char(' ') + filter.Join;
    if (!termsJoin.isEmpty()) from += QLatin1Char(' ') + termsJoin;
    from +=
        GP_DBAltContactsJoin(Bind(params, QStringLiteral("AltPropertyRef"), FSchema.AlternatePropertyRef));
    return from;
}

// Counts a contact's alternates. The left join keeps contacts that have none, whose
// AltContactCount is then null and not 0. parameterName comes without its colon, and the text
// starts with a blank so that it can follow other joins directly.
QString GP_DBAltContactsJoin(const QString& parameterName) {
    return QStringLiteral(" Left join (Select Contact_Unique_Ref, Count(*) as AltContactCount from "
                          "Contact_Summary_Alternate where Contact_Property_Ref =  :") +
           parameterName +
           QStringLiteral(
               " group by Contact_Unique_Ref) as AltContactsQuery on AltContactsQuery.Contact_Unique_Ref "
               "= Summary.Contact_Unique_Ref");
}

// Returns the order text for one column, or an empty string when the summary has nothing to sort
// it by.
QString TDBStatementBuilder::OrderColumn(const TDBColumn& column, int32_t listKind,
                                         const QString& suffix) const {
    if (IsNumberCaption(column)) {
        // These two list kinds sort numbers by extension. The others use the indexed number
        // columns, each with the suffix: Home and Mobile descending give "Summary.[Home]
        // Desc,Summary.[Mobile] Desc".
        if (listKind == 0 || listKind == 4) return QStringLiteral("Summary.Extension") + suffix;
        QStringList parts;
        for (const QString& number : FSchema.IndexedNumberColumns)
            parts << QStringLiteral("Summary.") + GP_DBQuoteIdentifier(number) + suffix;
        return parts.join(QLatin1Char(','));
    }
    if (!column.PropertyName.isEmpty() && FSchema.HasSummaryColumn(column.PropertyName))
        return QStringLiteral("Summary.") + GP_DBQuoteIdentifier(column.PropertyName) + suffix;
    return QString();
}

QString TDBStatementBuilder::BuildOrderByClause(const TDBSearchRequest& request) {
    const TDBColumn* sort = request.SortColumn;
    if (!sort) return QString();
    const QString suffix = sort->SortDescending ? QStringLiteral(" Desc") : QString();
    QString order = OrderColumn(*sort, request.ListKind, suffix);
    // A number column without any indexed number column also yields nothing, but it does not fall
    // back to last name; its secondary column, if usable, becomes the whole order.
    if (order.isEmpty() && !IsNumberCaption(*sort)) {
        // A column outside the summary table sorts by last name, and takes last name's secondary order.
        order = QStringLiteral("Summary.[LAST_NAME]") + suffix;
        // Cleared so that the original column's secondary sort is not used if no last name column
        // is configured.
        sort = nullptr;
        for (const TDBColumn* column : FSettings.ContactFieldColumns)
            if (column && column->PropertyName.compare(QLatin1String("LAST_NAME"), Qt::CaseInsensitive) == 0)
                sort = column;
    }
    if (sort && sort->SecondarySort) {
        // The secondary column follows the direction of the main one and is left out when it
        // cannot be sorted in the summary table.
        const QString secondary = OrderColumn(*sort->SecondarySort, request.ListKind, suffix);
        if (!secondary.isEmpty()) order = order.isEmpty() ? secondary : order + QLatin1Char(',') + secondary;
    }
    return order;
}
