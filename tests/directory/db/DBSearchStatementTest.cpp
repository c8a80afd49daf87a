/*
 * Compares the SQL that the statement builder makes from a search request with text written out by
 * hand, clause by clause, along with the ordered parameter list. Helper functions put together the
 * recurring joins, and GoldenCases pairs each search with its expected clauses. A setup function
 * edits the catalogue, the request and the phonetic keys, and BuildFor returns the built clause.
 * The later tests check rules instead of whole statements: values and references stay in the
 * parameters, identifiers come from the discovered schema, impossible searches are refused, and a
 * personal group's filter is built once.
 */
#include "DBStatementTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using dbtest::Catalogue;

// Hand-written pieces of the expected statements.
const QString kContactColumns = QStringLiteral(
    "Summary.First_Name,Summary.Last_Name,Summary.Company_Name,Summary.Department,Summary.Full_Job_Title,"
    "Summary.Email,Summary.User_Field_1,Summary.User_Field_2,Summary.User_Field_3,Summary.Extension,"
    "Summary.Business_1,Summary.Business_2,Summary.Home,Summary.Mobile,Summary.FAX,Summary.Pager,"
    "Summary.Extension_Unique_Ref,Summary.Contact_Unique_Ref,Summary.Assistant_Contact_Ref,"
    "Summary.Source_Unique_Ref,Summary.Contact_Type,Summary.Location,Summary.Company_Section,Summary.Title,"
    "Summary.Initials,Summary.Middle_Name,Summary.Room_Name,Summary.Cost_Center,Summary.EMail_2,Summary."
    "Email_3,"
    "Summary.User_Profile, Summary.Extension_RID,Summary.Region_Ref, Summary.RRG_PKid, "
    "Summary.Technical_Number as Ext_TechnicalNumber");
// The comparison is by exact text, so the doubled spaces here and in the joins below belong to the
// expectation. Constants in one file are initialised in the order of their definition, so this one
// has to stay below kContactColumns.
const QString kSelect = QStringLiteral("Select Distinct top 300  ") + kContactColumns +
                        QStringLiteral(",BLFIndQuery.BLF,AltContactsQuery.AltContactCount");
// Directory_Group_Numbers can hold a contact once per group. Grouping by contact with Max(BLF)
// brings that down to one row with the highest value, and the inner join drops contacts that are
// in no group.
const QString kBLFJoin = QStringLiteral(
    "from Contact_Summary_Details Summary Inner Join (Select Contact_Unique_Ref, Max(BLF) as BLF from "
    "Directory_Group_Numbers group by Contact_Unique_Ref) as BLFIndQuery  on Summary.Contact_Unique_Ref = "
    "BLFIndQuery.Contact_Unique_Ref");

// The list is the finished text of the IN list, with colons, such as ":G4, :G5, :G6"; the values
// come separately from GroupParams. Grouping inside the join keeps a contact that is in two of the
// groups from appearing twice.
QString GroupJoin(const QString& list) {
    return QStringLiteral(" Inner Join (Select Contact_Unique_Ref from Directory_Group_Numbers where "
                          "Directory_Group_Unique_Ref in (") +
           list +
           QStringLiteral(") group by Contact_Unique_Ref) DGNumbers on BLFIndQuery.Contact_Unique_Ref = "
                          "DGNumbers.Contact_Unique_Ref");
}

// A left join keeps contacts without alternates in the result, with a null count. The parameter is
// given without its colon, and its number has to follow on from the last group parameter.
QString AltJoin(const QString& parameter) {
    return QStringLiteral(" Left join (Select Contact_Unique_Ref, Count(*) as AltContactCount from "
                          "Contact_Summary_Alternate where Contact_Property_Ref =  :") +
           parameter +
           QStringLiteral(" group by Contact_Unique_Ref) as AltContactsQuery on "
                          "AltContactsQuery.Contact_Unique_Ref = Summary.Contact_Unique_Ref");
}

// One counter numbers the parameters of a statement whatever their names, so first is the next
// free number. After ALTERNATE_LAST_NAME1 the four groups are G2 to G5, and the alternate property
// becomes AltPropertyRef6.
TSQLParamValues GroupParams(int first, const QStringList& groups) {
    TSQLParamValues params;
    for (const QString& group : groups)
        params.push_back({QStringLiteral("G") + QString::number(first++), group});
    return params;
}

// The golden test compares parameter lists as a whole, order included, so the operands have to be
// joined in the order of their numbers.
TSQLParamValues operator+(TSQLParamValues a, const TSQLParamValues& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// These are the groups bound, in this order, when no group filter is set. With a filter on PDG9
// the cases below expect PDG9, DG1 and DG2 instead, the filter's group first and PDG8 left out.
const QStringList kAllGroups{QStringLiteral("DG1"), QStringLiteral("DG2"), QStringLiteral("PDG9"),
                             QStringLiteral("PDG8")};
const QString kAllGroupList = QStringLiteral(":G%1, :G%2, :G%3, :G%4");

// Each arg call fills the lowest marker still open, so first = 2 turns the list into ":G2, :G3,
// :G4, :G5".
QString AllGroupJoin(int first) {
    return GroupJoin(kAllGroupList.arg(first).arg(first + 1).arg(first + 2).arg(first + 3));
}

// Builds the branches of a score in which lower is better: 0 for the very word, 1 when both keys
// agree, then the branches of the level and last the LIKE branch. SQL takes the first branch that
// is true, so their order decides the score. The typed word is a parameter, while the looked-up
// keys stand in the text as integers.
QString PhoneticCase(const QString& levelCases, const QString& likeCase) {
    return QStringLiteral(
               "when (Phonetic.Property_Data = :PhoneticData1) then 0       when "
               "((Phonetic.DM_Primary_Key  = 1234) AND             (Phonetic.DM_Alternate_Key  = 5678)) "
               "then 1") +
           levelCases + likeCase;
}

// An empty where or orderBy is an expectation too: the builder must leave that clause empty. In
// the rows below, a request without a SortColumn has no Order by.
struct GoldenCase {
    const char* name;
    dbtest::CaseSetup setup;
    QString select;
    QString from;
    QString where;
    QString orderBy;
    TSQLParamValues params;
};

// The number 1 is part of the text, so this piece fits statements whose first parameter is the
// last-name pattern. The AccuracyLike row has PhoneticData1 in that place and spells out its own
// pattern with number 2.
const QString kLastNameLike = QStringLiteral(
    "(Phonetic.Property_Type = 'L' and Phonetic.Property_Data Like :ALTERNATE_LAST_NAME1 ESCAPE '\\')");
// The phonetic table can hold rows of several property types for one contact. The inner case gives
// 1 for a last-name row and 0 for another, so a maximum of 1 means that the group has a last-name
// row among those that matched.
const QString kHavingLastName =
    QStringLiteral(" Having Max(case when Phonetic.Property_Type = 'L' then 1 else 0 end) = 1");

// A phonetic last-name search for "Smyth" (keys 1234 and 5678) at the level, with or without AccuracyLike.
GoldenCase PhoneticCaseRow(const char* name, TPhoneticAccuracy level, bool accuracyLike,
                           const QString& threshold, const QString& levelCases) {
    // The pattern appears twice under one parameter name: here it lets a row into the subquery,
    // and in likeCase it gives that row the score 5. It is therefore bound once.
    const QString likeWhere =
        accuracyLike ? QStringLiteral(" or  Phonetic.Property_Data Like :ALTERNATE_LAST_NAME2 ESCAPE '\\'")
                     : QString();
    const QString likeCase =
        accuracyLike
            ? QStringLiteral(
                  "       when (Phonetic.Property_Data Like :ALTERNATE_LAST_NAME2 ESCAPE '\\') then 5")
            : QString();
    // The Where is wider than the level, since it admits a row when either key is 1234 or 5678,
    // and the score then sorts the rows out. Take a row with 5678 as its alternate key and an
    // unrelated primary key: at medium it meets no branch, scores 7 and fails "< 4", while at low
    // it scores 4 and passes "< 5".
    const QString sub =
        QStringLiteral("Select Phonetic.Contact_Unique_Ref, Min(case        ") +
        PhoneticCase(levelCases, likeCase) +
        QStringLiteral("        else 7      end) as MatchScore from Contact_Summary_Phonetic Phonetic Where "
                       "(Phonetic.Property_Type = 'L' and  (Phonetic.DM_Primary_Key in (1234,5678) or   "
                       "Phonetic.DM_Alternate_Key in (1234,5678)") +
        likeWhere + QStringLiteral(")) Group by Phonetic.Contact_Unique_Ref") + kHavingLastName;
    // With AccuracyLike a second value is bound ahead of the groups. They then start at G3 instead
    // of G2, and the alternate property moves from AltPropertyRef6 to AltPropertyRef7.
    const int groupsFrom = accuracyLike ? 3 : 2;
    TSQLParamValues params{{QStringLiteral("PhoneticData1"), QStringLiteral("Smyth")}};
    if (accuracyLike) params.push_back({QStringLiteral("ALTERNATE_LAST_NAME2"), QStringLiteral("Smyth%")});
    // The lambda leaves this function inside the returned row, so level and accuracyLike are
    // captured by value; references to them would dangle by the time it runs.
    return {name,
            [level, accuracyLike](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys& keys) {
                c.Settings.PhoneticSearch = true;
                c.Settings.PhoneticAccuracy = level;
                c.Settings.AccuracyLike = accuracyLike;
                keys.Keys[QStringLiteral("Smyth")] = {1234, 5678};
                r.SearchTerms = {{&c.LastName, dbcBeginsWith, QStringLiteral("Smyth")}};
                // Sorting by last name puts the match score first in a phonetic search, so that
                // better matches lead, and then orders by last and first name.
                r.SortColumn = &c.LastName;
            },
            kSelect + QStringLiteral(",SubQuery.MatchScore"),
            kBLFJoin + AllGroupJoin(groupsFrom) + QStringLiteral("  Inner Join (") + sub +
                QStringLiteral(") SubQuery on SubQuery.Contact_Unique_Ref = Summary.Contact_Unique_Ref and "
                               "SubQuery.MatchScore") +
                threshold + AltJoin(QStringLiteral("AltPropertyRef") + QString::number(groupsFrom + 4)),
            QString(),
            QStringLiteral("Order by SubQuery.MatchScore,Summary.[LAST_NAME],Summary.[FIRST_NAME]"),
            params + GroupParams(groupsFrom, kAllGroups) +
                TSQLParamValues{{QStringLiteral("AltPropertyRef") + QString::number(groupsFrom + 4),
                                 QStringLiteral("CPN000052")}}};
}

// Medium accepts agreement on a single key. The word's primary key found as a primary key scores
// 2, and a crossing of primary and alternate, in either direction, scores 3.
const QString kMediumCases = QStringLiteral(
    "       when (Phonetic.DM_Primary_Key  = 1234) then 2       when (Phonetic.DM_Primary_Key  = 5678) then 3"
    "       when (Phonetic.DM_Alternate_Key  = 1234) then 3");
// Low adds the case in which just the alternate keys agree, with the score 4. It is built on
// kMediumCases and so must stay below it.
const QString kLowCases =
    kMediumCases + QStringLiteral("       when (Phonetic.DM_Alternate_Key  = 5678) then 4");

std::vector<GoldenCase> GoldenCases() {
    std::vector<GoldenCase> cases;
    // Even with phonetic search off, a last name is looked up in the phonetic table, by LIKE on
    // its text and without a score. The condition sits in the joined subquery, which is why the
    // where clause is empty.
    cases.push_back(
        {"LastNameBeginsWithWithoutPhonetic",
         [](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys&) {
             r.SearchTerms = {{&c.LastName, dbcBeginsWith, QStringLiteral("Smi")}};
         },
         kSelect,
         kBLFJoin + AllGroupJoin(2) +
             QStringLiteral(
                 "  Inner Join (Select Phonetic.Contact_Unique_Ref from Contact_Summary_Phonetic Phonetic "
                 "Where ") +
             kLastNameLike + QStringLiteral(" Group by Phonetic.Contact_Unique_Ref") + kHavingLastName +
             QStringLiteral(") SubQuery on SubQuery.Contact_Unique_Ref = Summary.Contact_Unique_Ref") +
             AltJoin(QStringLiteral("AltPropertyRef6")),
         QString(), QString(),
         TSQLParamValues{{QStringLiteral("ALTERNATE_LAST_NAME1"), QStringLiteral("Smi%")}} +
             GroupParams(2, kAllGroups) +
             TSQLParamValues{{QStringLiteral("AltPropertyRef6"), QStringLiteral("CPN000052")}}});
    // Typed wildcards and LIKE's own characters go opposite ways: "*" and "?" become "%" and "_",
    // while "[", "_" and "%" get a backslash in front. The outer percent signs of the expected
    // value come from the Contains condition. The descending flag is set on the column itself and
    // not on the request.
    cases.push_back(
        {"ContainsWithWildcardsAndLikeCharacters",
         [](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys&) {
             r.SearchTerms = {{&c.Company, dbcContains, QStringLiteral("a*b?c[d_e%")}};
             r.SortColumn = &c.Company;
             c.Company.SortDescending = true;
         },
         kSelect, kBLFJoin + AllGroupJoin(2) + AltJoin(QStringLiteral("AltPropertyRef6")),
         QStringLiteral("where (Summary.[COMPANY_NAME] Like :COMPANY_NAME1 ESCAPE '\\')"),
         QStringLiteral("Order by Summary.[COMPANY_NAME] Desc"),
         TSQLParamValues{{QStringLiteral("COMPANY_NAME1"), QStringLiteral("%a%b_c\\[d\\_e\\%%")}} +
             GroupParams(2, kAllGroups) +
             TSQLParamValues{{QStringLiteral("AltPropertyRef6"), QStringLiteral("CPN000052")}}});
    // Extension is compared along with the indexed Mobile column, and both comparisons share the
    // single parameter Number1. ListKind 1 makes the number sort use Mobile; the next case leaves
    // ListKind alone and sorts by Extension.
    cases.push_back({"NumberEqualWithOnlyMobileIndexed",
                     [](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys&) {
                         r.SearchTerms = {{&c.Number, dbcEqual, QStringLiteral("2001")}};
                         r.SortColumn = &c.Number;
                         r.ListKind = 1;
                     },
                     kSelect, kBLFJoin + AllGroupJoin(2) + AltJoin(QStringLiteral("AltPropertyRef6")),
                     QStringLiteral("where ((Summary.Extension = :Number1 or Summary.[Mobile] = :Number1))"),
                     QStringLiteral("Order by Summary.[Mobile]"),
                     TSQLParamValues{{QStringLiteral("Number1"), QStringLiteral("2001")}} +
                         GroupParams(2, kAllGroups) +
                         TSQLParamValues{{QStringLiteral("AltPropertyRef6"), QStringLiteral("CPN000052")}}});
    // The two bounds form one range that has to hold within a single column. A contact with
    // extension 5000 and mobile 1000 does not match 2000 to 2999, though its extension meets the
    // lower bound and its mobile the upper one. The union adds the contacts of PDG9 itself
    // whatever their numbers, so the group is bound twice, as PDG3 and as G4.
    cases.push_back(
        {"NumberRangeOfAPersonalGroupFilter",
         [](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys&) {
             r.Filter.GroupRef = QStringLiteral("PDG9");
             r.Filter.Filters = {{&c.Number, dbcGreaterOrEqual, QStringLiteral("2000")},
                                 {&c.Number, dbcLessOrEqual, QStringLiteral("2999")}};
             r.SortColumn = &c.Number;
         },
         kSelect,
         kBLFJoin + GroupJoin(QStringLiteral(":G4, :G5, :G6")) +
             QStringLiteral(
                 "  Inner Join (Select Contact_Unique_Ref from Contact_Summary_Details Summary Where "
                 "(((Summary.Extension >= :Number1) AND (Summary.Extension <= :Number2))  or "
                 "((Summary.[Mobile] >= :Number1) AND (Summary.[Mobile] <= :Number2)) ) group by "
                 "contact_unique_ref union Select Contact_Unique_Ref from Directory_Group_Numbers where "
                 "Directory_Group_Unique_Ref = :PDG3 group by Contact_Unique_Ref) PersonalFilter on "
                 "PersonalFilter.Contact_Unique_Ref = Summary.Contact_Unique_Ref") +
             AltJoin(QStringLiteral("AltPropertyRef7")),
         QString(), QStringLiteral("Order by Summary.Extension"),
         TSQLParamValues{{QStringLiteral("Number1"), QStringLiteral("2000")},
                         {QStringLiteral("Number2"), QStringLiteral("2999")},
                         {QStringLiteral("PDG3"), QStringLiteral("PDG9")}} +
             GroupParams(4, {QStringLiteral("PDG9"), QStringLiteral("DG1"), QStringLiteral("DG2")}) +
             TSQLParamValues{{QStringLiteral("AltPropertyRef7"), QStringLiteral("CPN000052")}}});
    // One typed text is searched in four tables joined by unions, and the pattern "ann%" is bound
    // anew for each column. The numbers do not follow the order of the text: KEYWORD4 is bound
    // before MOBLE6, although the numbers table comes before the alternates in the statement.
    // Binding by name makes this work.
    cases.push_back(
        {"QuickSearch",
         [](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys&) {
             r.SearchTerms = {{&c.QuickSearch, dbcBeginsWith, QStringLiteral("ann")}};
         },
         kSelect,
         kBLFJoin + AllGroupJoin(8) +
             QStringLiteral(
                 "  Inner Join (Select Phonetic.Contact_Unique_Ref from Contact_Summary_Phonetic Phonetic "
                 "Where "
                 "(Phonetic.Property_Type = 'F' and Phonetic.Property_Data Like :ALTERNATE_FIRST_NAME1 "
                 "ESCAPE '\\') "
                 "Group by Phonetic.Contact_Unique_Ref Union Select Contact_Unique_Ref from Contact_Items "
                 "Items Where "
                 "((Items.Contact_Property_Ref = :PropRef3 and Items.Property_Data Like :COMPANY_NAME2 "
                 "ESCAPE '\\')) "
                 "Union Select Contact_Unique_Ref from Contact_Numbers Numbers Where ((Numbers.Device_Type = "
                 ":DeviceType7 and Numbers.Device_Number Like :MOBLE6 ESCAPE '\\')) Union Select "
                 "Contact_Unique_Ref "
                 "from Contact_Summary_Alternate Alternate Where ((Alternate.Contact_Property_Ref = "
                 ":PropRef5 and "
                 "Alternate.Property_Data Like :KEYWORD4 ESCAPE '\\'))) SubQuery on "
                 "SubQuery.Contact_Unique_Ref = "
                 "Summary.Contact_Unique_Ref") +
             AltJoin(QStringLiteral("AltPropertyRef12")),
         QString(), QString(),
         TSQLParamValues{{QStringLiteral("ALTERNATE_FIRST_NAME1"), QStringLiteral("ann%")},
                         {QStringLiteral("COMPANY_NAME2"), QStringLiteral("ann%")},
                         {QStringLiteral("PropRef3"), QStringLiteral("CPN000003")},
                         {QStringLiteral("KEYWORD4"), QStringLiteral("ann%")},
                         {QStringLiteral("PropRef5"), QStringLiteral("CPN000040")},
                         {QStringLiteral("MOBLE6"), QStringLiteral("ann%")},
                         {QStringLiteral("DeviceType7"), QStringLiteral("MOBLE")}} +
             GroupParams(8, kAllGroups) +
             TSQLParamValues{{QStringLiteral("AltPropertyRef12"), QStringLiteral("CPN000052")}}});
    // A keyword joins the alternates table directly instead of going through a subquery. The Equal
    // condition binds "golf" as typed, without a percent sign.
    cases.push_back(
        {"Keyword",
         [](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys&) {
             r.SearchTerms = {{&c.Keyword, dbcEqual, QStringLiteral("golf")}};
         },
         kSelect,
         kBLFJoin + AllGroupJoin(3) +
             QStringLiteral("  Inner Join Contact_Summary_Alternate Alternate on Summary.Contact_Unique_Ref "
                            "= Alternate.Contact_Unique_Ref AND (Alternate.Contact_Property_Ref = :PropRef2 "
                            "and Alternate.Property_Data = :KEYWORD1)") +
             AltJoin(QStringLiteral("AltPropertyRef7")),
         QString(), QString(),
         TSQLParamValues{{QStringLiteral("KEYWORD1"), QStringLiteral("golf")},
                         {QStringLiteral("PropRef2"), QStringLiteral("CPN000040")}} +
             GroupParams(3, kAllGroups) +
             TSQLParamValues{{QStringLiteral("AltPropertyRef7"), QStringLiteral("CPN000052")}}});
    // An empty filter means the group's own contacts and nothing more, so PDG9 is the one group
    // bound and there is no PersonalFilter join. Compare the number range above, where the system
    // groups are searched as well.
    cases.push_back({"PersonalGroupWithEmptyFilter",
                     [](Catalogue&, TDBSearchRequest& r, dbtest::TableKeys&) {
                         r.Filter.GroupRef = QStringLiteral("PDG9");
                         r.Filter.EmptyFilter = true;
                     },
                     kSelect,
                     kBLFJoin + GroupJoin(QStringLiteral(":G1")) + AltJoin(QStringLiteral("AltPropertyRef2")),
                     QString(), QString(),
                     TSQLParamValues{{QStringLiteral("G1"), QStringLiteral("PDG9")},
                                     {QStringLiteral("AltPropertyRef2"), QStringLiteral("CPN000052")}}});
    // A contact type is tested inside the group join and leaves the where clause empty. The OR on
    // PDG4 lets the personal group's own contacts through whatever their type, so the type narrows
    // just the contacts that come from DG1 and DG2. "External Contact" turns into the letter E in
    // the text and is not bound.
    cases.push_back(
        {"ContactTypeFilterOfAPersonalGroup",
         [](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys&) {
             r.Filter.GroupRef = QStringLiteral("PDG9");
             r.Filter.Filters = {{&c.ContactType, dbcEqual, QStringLiteral("External Contact")}};
         },
         kSelect,
         kBLFJoin +
             QStringLiteral(
                 " Inner Join (Select DGN.Contact_Unique_Ref from Directory_Group_Numbers DGN, "
                 "Contact_Summary_Details CSD where Directory_Group_Unique_Ref in (:G1, :G2, :G3) AND "
                 "DGN.Contact_Unique_Ref = CSD.Contact_Unique_Ref AND (CSD.Contact_Type = 'E' OR "
                 "DGN.Directory_Group_Unique_Ref = :PDG4) group by DGN.Contact_Unique_Ref) DGNumbers on "
                 "BLFIndQuery.Contact_Unique_Ref = DGNumbers.Contact_Unique_Ref") +
             AltJoin(QStringLiteral("AltPropertyRef5")),
         QString(), QString(),
         GroupParams(1, {QStringLiteral("PDG9"), QStringLiteral("DG1"), QStringLiteral("DG2")}) +
             TSQLParamValues{{QStringLiteral("PDG4"), QStringLiteral("PDG9")},
                             {QStringLiteral("AltPropertyRef5"), QStringLiteral("CPN000052")}}});
    // As a search term the type has no exemption for a personal group: a contact from any of the
    // four groups must have type I. The lower-case "internal contact" is recognised too.
    cases.push_back(
        {"ContactTypeSearchTerm",
         [](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys&) {
             r.SearchTerms = {{&c.ContactType, dbcEqual, QStringLiteral("internal contact")}};
         },
         kSelect,
         kBLFJoin +
             QStringLiteral(" Inner Join (Select DGN.Contact_Unique_Ref from Directory_Group_Numbers DGN, "
                            "Contact_Summary_Details CSD where Directory_Group_Unique_Ref in (:G1, :G2, :G3, "
                            ":G4) AND DGN.Contact_Unique_Ref = CSD.Contact_Unique_Ref AND "
                            "CSD.Contact_Type = 'I' group by DGN.Contact_Unique_Ref) DGNumbers on "
                            "BLFIndQuery.Contact_Unique_Ref = DGNumbers.Contact_Unique_Ref") +
             AltJoin(QStringLiteral("AltPropertyRef5")),
         QString(), QString(),
         GroupParams(1, kAllGroups) +
             TSQLParamValues{{QStringLiteral("AltPropertyRef5"), QStringLiteral("CPN000052")}}});
    // Each threshold lies just above the highest score that its level gives to a match: 1 at high,
    // 3 at medium and 4 at low. A new branch in one of the case texts needs its threshold checked
    // as well.
    cases.push_back(PhoneticCaseRow("PhoneticHigh", paHigh, false, QStringLiteral(" < 2"), QString()));
    cases.push_back(PhoneticCaseRow("PhoneticMedium", paMedium, false, QStringLiteral(" < 4"), kMediumCases));
    cases.push_back(PhoneticCaseRow("PhoneticLow", paLow, false, QStringLiteral(" < 5"), kLowCases));
    // Rows found by likeness score 5, so the bound rises to 7. That lets them in and still drops
    // the rows that meet no branch, which score exactly 7.
    cases.push_back(
        PhoneticCaseRow("PhoneticMediumAccuracyLike", paMedium, true, QStringLiteral(" < 7"), kMediumCases));
    return cases;
}

TEST(DBSearchStatement, GoldenStatementsWithTheirParameters) {
    for (const GoldenCase& golden : GoldenCases()) {
        SCOPED_TRACE(golden.name);
        const TSQLClause clause = dbtest::BuildFor(golden.setup);
        // A fatal assertion leaves the whole test, so the rows after an invalid one do not run.
        // The comparisons below do not stop it, and one row can report several differing clauses.
        ASSERT_TRUE(clause.Valid);
        EXPECT_EQ(clause.Select.toStdString(), golden.select.toStdString());
        EXPECT_EQ(clause.From.toStdString(), golden.from.toStdString());
        EXPECT_EQ(clause.Where.toStdString(), golden.where.toStdString());
        EXPECT_EQ(clause.OrderBy.toStdString(), golden.orderBy.toStdString());
        EXPECT_EQ(clause.Params, golden.params);
    }
}

// Typed text of every awkward kind: quotes, brackets, LIKE characters, comment and statement marks,
// non-ASCII letters. Each value starts with a marker that no statement text holds.
std::vector<QString> GeneratedValues() {
    const QString alphabet = QStringLiteral("'\"[]%_-;*?\\/:@ aZ9\u00e9\u00df\u4e2d\u0416");
    std::vector<QString> values{QStringLiteral("Zx' OR 1=1 --"),
                                QStringLiteral("Zx]; DROP TABLE Contact_Items;--"), QStringLiteral("Zx:G1"),
                                QStringLiteral("Zx[%_]")};
    // A fixed seed and unsigned arithmetic, which wraps at 32 bits, give the same values on every
    // run, so a failure can be repeated. Together with the four written ones there are 204 values.
    uint32_t seed = 12345;
    for (int i = 0; i < 200; ++i) {
        QString value = QStringLiteral("Zx");
        seed = seed * 1103515245u + 12345u;
        // The upper bits are taken because the low bits of such a generator repeat after short
        // cycles. The remainder is 0 to 11, so 1 to 12 characters follow the marker.
        const int length = 1 + int((seed >> 16) % 12);
        for (int j = 0; j < length; ++j) {
            seed = seed * 1103515245u + 12345u;
            value += alphabet[int((seed >> 16) % uint32_t(alphabet.size()))];
        }
        values.push_back(value);
    }
    return values;
}

TEST(DBSearchStatement, TypedValuesOnlyEverReachTheParameters) {
    Catalogue c;
    dbtest::TableKeys keys;
    TDBStatementBuilder builder(c.Settings, c.Schema, &keys);
    const TDBColumn* columns[] = {&c.LastName, &c.FirstName, &c.Company,
                                  &c.Number,   &c.Keyword,   &c.QuickSearch};
    for (const TDBColumn* column : columns) {
        // The loop counts through the conditions as integers, so it depends on their constants
        // running without gaps from dbcBeginsWith to dbcEndsWith.
        for (int condition = dbcBeginsWith; condition <= dbcEndsWith; ++condition) {
            // The text may differ between columns and conditions, so the reference starts afresh
            // for each pair. The first value sets it, and the other 203 have to give the same
            // text.
            QString reference;
            for (const QString& value : GeneratedValues()) {
                SCOPED_TRACE(column->Caption.toStdString() + " " + std::to_string(condition) + " " +
                             value.toStdString());
                TDBSearchRequest request;
                request.Allocations = dbtest::SystemAndPersonalGroups();
                request.SearchTerms = {{column, condition, value}};
                const TSQLClause clause = builder.Build(request);
                ASSERT_TRUE(clause.Valid);
                EXPECT_FALSE(clause.Text().contains(QStringLiteral("Zx")));
                // Another value changes the parameters only.
                if (reference.isEmpty()) reference = clause.Text();
                EXPECT_EQ(clause.Text(), reference);
                // Without this check a builder that lost the value altogether would pass the two
                // checks above. The marker stands at the start of the parameter or right after the
                // percent sign that some conditions put in front.
                bool bound = false;
                for (const TSQLParam& param : clause.Params)
                    bound = bound || param.Value.startsWith(QStringLiteral("Zx")) ||
                            param.Value.startsWith(QStringLiteral("%Zx"));
                EXPECT_TRUE(bound);
            }
        }
    }
}

TEST(DBSearchStatement, GroupPropertyAndReferenceTextsAreBound) {
    Catalogue c;
    // References to groups and properties are not typed by the user, but they have to be bound in
    // the same way. The quote in each of these texts makes it a value that could not stand in a
    // literal unchanged.
    const QString group = QStringLiteral("DG'1') OR ('1'='1");
    const QString personal = QStringLiteral("PDG'9");
    const QString property = QStringLiteral("CPN'40");
    c.Keyword.PropertyRef = property;
    c.Schema.AlternatePropertyRef = QStringLiteral("CPN'52");
    TDBStatementBuilder builder(c.Settings, c.Schema, nullptr);
    TDBSearchRequest request;
    request.Allocations = {{group, QStringLiteral("SYSTEM")}, {personal, QStringLiteral("USER")}};
    request.Filter.GroupRef = personal;
    // The type filter and the keyword term together bring both group references and both property
    // references into one statement, so a single build covers the four.
    request.Filter.Filters = {{&c.ContactType, dbcEqual, QStringLiteral("internal contact")}};
    request.SearchTerms = {{&c.Keyword, dbcBeginsWith, QStringLiteral("golf")}};
    const TSQLClause clause = builder.Build(request);
    ASSERT_TRUE(clause.Valid);
    QStringList values;
    for (const TSQLParam& param : clause.Params)
        values << param.Value;
    for (const QString& text : {group, personal, property, QStringLiteral("CPN'52")}) {
        EXPECT_FALSE(clause.Text().contains(text)) << text.toStdString();
        EXPECT_TRUE(values.contains(text)) << text.toStdString();
    }
    // The loop looks for the full references; this shorter prefix of the two property references
    // also finds a piece of one left in the text.
    EXPECT_FALSE(clause.Text().contains(QStringLiteral("CPN'"))) << clause.Text().toStdString();
}

TEST(DBSearchStatement, IdentifiersComeOnlyFromDiscoveredColumnsAndAreQuoted) {
    Catalogue c;
    TDBColumn odd;
    odd.Caption = QStringLiteral("Odd");
    odd.PropertyName = QStringLiteral("Odd]Name");
    TDBColumn unknown;
    unknown.Caption = QStringLiteral("Evil");
    unknown.PropertyName = QStringLiteral("X]; DROP TABLE Contact_Items--");
    // Known columns are entered in lower case, while the column object keeps its own spelling.
    // Odd]Name is found through this entry and still written into the statement as its property
    // spells it. The second column is left out on purpose.
    c.Schema.SummaryColumns.insert(QStringLiteral("odd]name"));
    c.Schema.IndexedNumberColumns = {QStringLiteral("Mo]bile")};
    TDBStatementBuilder builder(c.Settings, c.Schema, nullptr);

    TDBSearchRequest request;
    request.Allocations = dbtest::SystemAndPersonalGroups();
    request.SearchTerms = {{&odd, dbcEqual, QStringLiteral("v")}, {&c.Number, dbcEqual, QStringLiteral("1")}};
    request.SortColumn = &odd;
    TSQLClause clause = builder.Build(request);
    ASSERT_TRUE(clause.Valid);
    // A closing bracket within a name is doubled, so Odd]Name becomes [Odd]]Name], which T-SQL
    // reads as a single identifier. The parameter name drops the bracket instead and becomes
    // OddName1. Two search terms are joined by AND, and the number's alternatives keep their own
    // parentheses.
    EXPECT_EQ(clause.Where,
              QStringLiteral("where (Summary.[Odd]]Name] = :OddName1 AND (Summary.Extension = :Number2 or "
                             "Summary.[Mo]]bile] = :Number2))"));
    EXPECT_EQ(clause.OrderBy, QStringLiteral("Order by Summary.[Odd]]Name]"));

    // A column the database does not have fails the search instead of reaching the statement.
    request.SearchTerms = {{&unknown, dbcEqual, QStringLiteral("v")}};
    EXPECT_FALSE(builder.Build(request).Valid);
    // As a sort column it sorts by last name.
    request.SearchTerms.clear();
    request.SortColumn = &unknown;
    clause = builder.Build(request);
    ASSERT_TRUE(clause.Valid);
    EXPECT_EQ(clause.OrderBy, QStringLiteral("Order by Summary.[LAST_NAME]"));
    EXPECT_FALSE(clause.Text().contains(QStringLiteral("DROP")));
}

TEST(DBSearchStatement, SearchesThatCannotBeBuiltAreNotValid) {
    struct Case {
        const char* name;
        dbtest::CaseSetup setup;
    };
    // Each row takes away one thing that its search needs. Qwzx is given no keys, and without
    // AccuracyLike nothing is left to match it by. A quick search gets its columns from the two
    // lists that are cleared here. A lower bound on a number needs an upper bound as its partner,
    // and Contains is none.
    const Case cases[] = {
        {"no allocations",
         [](Catalogue&, TDBSearchRequest& r, dbtest::TableKeys&) { r.Allocations.clear(); }},
        {"first allocation without a group",
         [](Catalogue&, TDBSearchRequest& r, dbtest::TableKeys&) { r.Allocations.front().GroupRef.clear(); }},
        {"personal group whose system groups were removed",
         [](Catalogue&, TDBSearchRequest& r, dbtest::TableKeys&) {
             r.Filter.GroupRef = QStringLiteral("PDG9");
             r.Filter.GroupsRemoved = true;
         }},
        {"phonetic name without keys",
         [](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys&) {
             c.Settings.PhoneticSearch = true;
             r.SearchTerms = {{&c.LastName, dbcBeginsWith, QStringLiteral("Qwzx")}};
         }},
        {"quick search without searchable columns",
         [](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys&) {
             c.Settings.ContactFieldColumns.clear();
             c.Settings.OtherColumns.clear();
             r.SearchTerms = {{&c.QuickSearch, dbcBeginsWith, QStringLiteral("a")}};
         }},
        {"number range bound without an order",
         [](Catalogue& c, TDBSearchRequest& r, dbtest::TableKeys&) {
             r.Filter.GroupRef = QStringLiteral("PDG9");
             r.Filter.Filters = {{&c.Number, dbcGreaterOrEqual, QStringLiteral("1")},
                                 {&c.Number, dbcContains, QStringLiteral("9")}};
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_FALSE(dbtest::BuildFor(test.setup).Valid);
    }

    // A cancelled search stops before its statement.
    Catalogue c;
    TDBStatementBuilder builder(c.Settings, c.Schema, nullptr);
    TDBSearchRequest request;
    request.Allocations = dbtest::SystemAndPersonalGroups();
    // The flag is passed by address, so another thread could set it while a build is running.
    // Building the same request again with the flag cleared shows that the refusal came from the
    // flag alone and left nothing behind in the builder.
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(builder.Build(request, &cancel).Valid);
    cancel = false;
    EXPECT_TRUE(builder.Build(request, &cancel).Valid);
}

TEST(DBSearchStatement, APhoneticNameWithoutKeysSearchesByLikenessWithAccuracyLike) {
    Catalogue c;
    c.Settings.PhoneticSearch = true;
    c.Settings.AccuracyLike = true;
    // The table has no entry for Qwzx, and Calls proves that it was asked once. The builder then
    // falls back to the plain last-name pattern. No PhoneticData1 is bound in that case, so the
    // pattern takes number 1 and not 2 as in the AccuracyLike row above.
    dbtest::TableKeys keys;
    TDBStatementBuilder builder(c.Settings, c.Schema, &keys);
    TDBSearchRequest request;
    request.Allocations = dbtest::SystemAndPersonalGroups();
    request.SearchTerms = {{&c.LastName, dbcBeginsWith, QStringLiteral("Qwzx")}};
    const TSQLClause clause = builder.Build(request);
    ASSERT_TRUE(clause.Valid);
    EXPECT_EQ(keys.Calls, 1);
    EXPECT_TRUE(clause.From.contains(kLastNameLike));
    EXPECT_EQ(clause.Params.front(),
              (TSQLParam{QStringLiteral("ALTERNATE_LAST_NAME1"), QStringLiteral("Qwzx%")}));
}

TEST(DBSearchStatement, APersonalGroupFilterIsBuiltOnceAndReused) {
    Catalogue c;
    dbtest::TableKeys keys;
    keys.Keys[QStringLiteral("Smyth")] = {1234, 5678};
    TDBStatementBuilder builder(c.Settings, c.Schema, &keys);
    TDBSearchRequest request;
    request.Allocations = dbtest::SystemAndPersonalGroups();
    request.Filter.GroupRef = QStringLiteral("PDG9");
    // The filter has a phonetic switch of its own, and the settings are not touched here.
    request.Filter.Phonetic = true;
    request.Filter.Filters = {{&c.LastName, dbcBeginsWith, QStringLiteral("Smyth")}};
    // Build writes the finished filter back into the request, so the request cannot be const. The
    // typed word takes number 1, which makes the group PDG2. The score 6 lies above the medium
    // bound of 4, so the join has to name it separately to let the group's own contacts in.
    const TSQLClause first = builder.Build(request);
    ASSERT_TRUE(first.Valid);
    EXPECT_TRUE(request.Filter.Built);
    EXPECT_EQ(keys.Calls, 1);
    // The group's own contacts pass with the score 6.
    EXPECT_TRUE(first.From.contains(
        QStringLiteral(" union Select Contact_Unique_Ref, 6 as MatchScore from Directory_Group_Numbers where "
                       "Directory_Group_Unique_Ref = :PDG2 group by Contact_Unique_Ref) PersonalFilter on "
                       "PersonalFilter.Contact_Unique_Ref = Summary.Contact_Unique_Ref and "
                       "(PersonalFilter.MatchScore < 4 or "
                       "PersonalFilter.MatchScore = 6)")))
        << first.From.toStdString();

    const TSQLClause second = builder.Build(request);
    ASSERT_TRUE(second.Valid);
    // The count is still 1, so the second build did not look up the keys again. Text and
    // parameters must both agree, because the stored filter text names its parameters by number
    // and the rest of the statement has to count on from them.
    EXPECT_EQ(keys.Calls, 1);
    EXPECT_EQ(second.Text(), first.Text());
    EXPECT_EQ(second.Params, first.Params);
}

} // namespace
