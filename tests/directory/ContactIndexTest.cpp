#include "ContactIndexSupport.h"

#include "core/CommonGenproc.h"
#include "directory/SearchInfo.h"
#include "directory/SearchThread.h"
#include "session/contacts/ContactList.h"
#include "session/model/DisplayColumn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

using directorytest::ContactSet;
using directorytest::LastNames;

const QString kPad50 = QString(50, QLatin1Char(' '));

struct SortKeyCase {
    const char* name;
    int32_t type;
    bool padPrimary;
    bool padSecondary;
    QString expected;
};

class SortKey : public testing::TestWithParam<SortKeyCase> {};

TEST_P(SortKey, JoinsFieldSecondaryAndLastName) {
    ContactSet set;
    TContactRepository* row = set.Add("Ann", "Lee", "5551234");
    row->SetField(cfCompany, "Acme");
    row->SetField(cfRoom, "R12");
    row->SetField(cfLocation, "Oslo");
    const SortKeyCase& c = GetParam();
    EXPECT_EQ(GP_ContactSortKey(*row, c.type, {c.padPrimary, c.padSecondary, nullptr}), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Types, SortKey,
    testing::Values(
        // Secondary last name: field + last name.
        SortKeyCase{"FirstName", 0, false, false, "AnnLee"},
        SortKeyCase{"Location", 15, false, false, "OsloLee"},
        // Secondary first name for the last name: field + first name + last name again.
        SortKeyCase{"LastName", 1, false, false, "LeeAnnLee"},
        // The room sorts by company next.
        SortKeyCase{"Room", 14, false, false, "R12AcmeLee"},
        SortKeyCase{"PreferredNumber", 5, false, false, "5551234Lee"},
        SortKeyCase{"PaddedPrimary", 0, true, false, "Ann" + kPad50 + "Lee"},
        SortKeyCase{"PaddedBoth", 1, true, true, "Lee" + kPad50 + "Ann" + kPad50 + "Lee"},
        SortKeyCase{"PaddedSecondaryLastName", 15, false, true, "OsloLee" + kPad50},
        // No sorted list: no primary and no secondary.
        SortKeyCase{"Keyword", 7, true, true, ""}, SortKeyCase{"Unsorted", 6, false, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SortKey, PaddingPutsAShortNameBeforeALongerOneThatBeginsWithIt) {
    for (const bool pad : {true, false}) {
        ContactSet set;
        set.Add("Zed", "Smith");
        set.Add("Adams", "Smithson");
        TContactSortList index("Default Search", {pad, false, nullptr});
        set.FileAll(index);
        // Without padding "SmithZed..." runs into the first name and sorts after "SmithsonAdams...".
        EXPECT_EQ(LastNames(*index.FieldList(1)),
                  pad ? QStringList({"Smith", "Smithson"}) : QStringList({"Smithson", "Smith"}))
            << "padding " << pad;
    }
}

TEST(SortKey, SecondarySortsOfThePreferencesApply) {
    TDisplayColumn last(1, true, "First Name", "LAST_NAME", "Last Name");
    TDisplayColumn first(0, true, "Last Name", "FIRST_NAME", "First Name");
    TDisplayColumn location(15, true, "Last Name", "LOCATION", "Location");
    TSecondarySortList secondary;
    secondary.Add(&last);
    secondary.Add(&first);
    secondary.Add(&location);
    secondary.SetSecondarySort("Location", "First Name");
    ContactSet set;
    TContactRepository* row = set.Add("Ann", "Lee");
    row->SetField(cfLocation, "Oslo");
    EXPECT_EQ(GP_ContactSortKey(*row, 15, {false, false, GP_SecondarySortTypes(&secondary)}), "OsloAnnLee");
}

class IndexFixture : public testing::Test {
protected:
    TSearchThread::TRequest Request(TContactSortList& index, TIndexList& source, int32_t type,
                                    const QString& text) {
        TSearchThread::TRequest request;
        request.SortList = &index;
        request.Source = &source;
        request.ColumnType = type;
        request.Text = text;
        request.HasTerms = true;
        return request;
    }
    QStringList Match(const TSearchSettings& settings, TContactSortList& index, TIndexList& source,
                      int32_t type, const QString& text) {
        TSearchThread thread(settings);
        return LastNames(*thread.Match(Request(index, source, type, text)));
    }
    ContactSet set;
};

struct MatchCase {
    const char* name;
    const char* searchType;
    const char* text;
    QStringList expected;
};

class PrefixMatch : public IndexFixture, public testing::WithParamInterface<MatchCase> {};

TEST_P(PrefixMatch, WalksTheRunOfKeysThatBeginWithTheText) {
    set.Add("Pat", "O'Brien");
    set.Add("Al", "Smith");
    set.Add("Bo", "Smithson");
    set.Add("Cy", "Small");
    set.Add("Di", "Obst");
    set.Add("Ed", "Sm-Jones");
    set.Add("Fa", "-Keane");
    set.Add("Gu", "Ke''lly");
    set.Add("Hu", "Kelp");
    const MatchCase& c = GetParam();
    TSearchSettings settings{c.searchType, "'-", false, {}};
    TContactSortList index(c.searchType);
    set.FileAll(index);
    EXPECT_EQ(Match(settings, index, *index.FieldList(1), 1, c.text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    SearchTypes, PrefixMatch,
    testing::Values(
        MatchCase{"DefaultIgnoresCase", "Default Search", "smith", {"Smith", "Smithson"}},
        MatchCase{"StringSearchKeepsCase", "String Search", "smith", {}},
        MatchCase{"StringSearchExact", "String Search", "Smit", {"Smith", "Smithson"}},
        MatchCase{"RemoveCharactersFindsOBrien", "Remove Characters", "obrien", {"O'Brien"}},
        MatchCase{"RemoveCharactersStripsTheText", "Remove Characters", "o-b", {"O'Brien", "Obst"}},
        MatchCase{"DefaultKeepsTheApostrophe", "Default Search", "obrien", {}},
        MatchCase{"BeyondEveryKey", "Default Search", "zz", {}},
        // The hyphen sorts before the letters: "Sm-Jones" lies before the run of "smi".
        MatchCase{"RemoveCharactersPastAHyphen", "Remove Characters", "smi", {"Smith", "Smithson"}},
        MatchCase{"RemoveCharactersStripsTheKey", "Remove Characters", "smj", {"Sm-Jones"}},
        MatchCase{"RemoveCharactersBeforeTheFirstLetter", "Remove Characters", "kea", {"-Keane"}},
        MatchCase{"RemoveCharactersTwiceInARow", "Remove Characters", "kel", {"Ke''lly", "Kelp"}},
        MatchCase{"RemoveCharactersEveryKind", "Remove Characters", "k", {"-Keane", "Ke''lly", "Kelp"}},
        MatchCase{"OneLetter", "Default Search", "s", {"Sm-Jones", "Small", "Smith", "Smithson"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IndexFixture, TwoMatchingKeywordsListTheContactTwiceOnlyWithDuplicatesOn) {
    TContactSortList index("Default Search");
    TContactRepository* lee = set.Add("Ann", "Lee");
    set.Add("Bob", "Ray");
    set.FileAll(index);
    set.AddKeyword(index, lee, "sales");
    set.AddKeyword(index, lee, "salesforce");
    for (const bool duplicates : {false, true}) {
        TSearchSettings settings{"Default Search", {}, duplicates, {}};
        EXPECT_EQ(Match(settings, index, index.Keywords(), 1, "sales"),
                  duplicates ? QStringList({"Lee", "Lee"}) : QStringList({"Lee"}));
    }
}

TEST_F(IndexFixture, FilesContactsWithANumberOnceAndLetsThemGo) {
    TContactSortList index("Default Search");
    TContactRepository* lee = set.Add("Ann", "Lee", "200");
    auto noNumber = std::make_unique<TContactRepository>("X");
    EXPECT_TRUE(index.AddContact(lee));
    EXPECT_FALSE(index.AddContact(lee));
    EXPECT_FALSE(index.AddContact(noNumber.get()));
    set.AddKeyword(index, lee, "Annie", kilFirstName);
    EXPECT_EQ(index.GetCount(), 1);
    EXPECT_EQ(index.NumberList().GetKey(0), "200");
    EXPECT_EQ(index.AlternateFirstNames().GetCount(), 1);
    for (int32_t type = 0; type <= kMaxColumnType; ++type)
        if (TIndexList* list = index.FieldList(type)) {
            EXPECT_EQ(list->GetCount(), 1) << type;
        }
    // Freeing the row takes it out of every list.
    set.Free(lee);
    EXPECT_EQ(index.GetCount(), 0);
    EXPECT_EQ(index.NumberList().GetCount(), 0);
    EXPECT_EQ(index.AlternateFirstNames().GetCount(), 0);
    EXPECT_EQ(index.FieldList(0)->GetCount(), 0);
}

TEST_F(IndexFixture, ANewPreferredNumberIsFiledAgain) {
    TContactSortList index("Default Search");
    TContactRepository* lee = set.Add("Ann", "Lee", "300");
    set.Add("Bob", "Ray", "200");
    auto stranger = std::make_unique<TContactRepository>("X");
    set.FileAll(index);
    EXPECT_TRUE(index.RemoveNumberEntry(lee));
    EXPECT_FALSE(index.RemoveNumberEntry(lee));
    index.AddNumberEntry(lee, "100");
    index.AddNumberEntry(stranger.get(), "150"); // not in the index: not filed
    ASSERT_EQ(index.NumberList().GetCount(), 2);
    EXPECT_EQ(index.NumberList().GetKey(0), "100");
    EXPECT_EQ(index.NumberList().GetObject(0), lee);
    // Filed again without being taken out first: the old entry goes.
    index.AddNumberEntry(lee, "400");
    EXPECT_EQ(LastNames(index.NumberList()), QStringList({"Ray", "Lee"}));
    set.Free(lee);
    EXPECT_EQ(LastNames(index.NumberList()), QStringList({"Ray"}));
}

TEST_F(IndexFixture, AChangedLastNameMovesTheContactInEveryListItSortsBy) {
    TContactSortList index("Default Search");
    set.Add("Ann", "Baker");
    TContactRepository* moving = set.Add("Ann", "Adams");
    set.Add("Ann", "Cole");
    set.FileAll(index);
    moving->Resort = true;
    moving->SetField(cfLastName, "Dunn");
    EXPECT_EQ(LastNames(*index.FieldList(1)), QStringList({"Baker", "Cole", "Dunn"}));
    // The first-name list sorts equal first names by last name.
    EXPECT_EQ(LastNames(*index.FieldList(0)), QStringList({"Baker", "Cole", "Dunn"}));
}

// Every entry of a list as key and object, in its order.
std::vector<std::pair<QString, const TObject*>> EntriesOf(const TCustomSearchList& list) {
    std::vector<std::pair<QString, const TObject*>> entries;
    for (int i = 0; i < list.GetCount(); ++i)
        entries.emplace_back(list.GetKey(i), list.GetObject(i));
    return entries;
}

// Building an index in one go files every contact, number and keyword where filing them one by one would:
// equal names keep the order they came in, and a contact given twice or without a number is filed once or
// not at all.
TEST_F(IndexFixture, FilingInOneGoGivesTheListsOfFilingOneByOne) {
    std::vector<TCustomContactRepository*> rows;
    const char* const names[][2] = {{"Ann", "Lee"}, {"Bob", "Lee"}, {"ann", "LEE"}, {"Cy", "O'Brien"},
                                    {"Ann", "Lee"}, {"", ""},       {"Dee", "Abel"}};
    for (const auto& name : names)
        rows.push_back(set.Add(name[0], name[1], QStringLiteral("20%1").arg(rows.size() % 3)));
    rows.push_back(rows[1]); // given twice
    auto noNumber = std::make_unique<TContactRepository>("X");
    rows.push_back(noNumber.get());
    // Keywords held by the contacts' details before filing, some of the same text, one empty.
    std::vector<std::unique_ptr<TCustomContactDetails>> details;
    for (size_t r : {0u, 2u, 4u}) {
        details.push_back(std::make_unique<TCustomContactDetails>(rows[r]));
        rows[r]->ContactDetails = details.back().get();
        const auto keyword = [&](TKeywordList& list, const QString& text, bool quick = false) {
            auto* k = new TCustomKeyword(rows[r]);
            k->SetText(text);
            k->QuickSearchItem = quick;
            list.Add(QStringLiteral("K%1").arg(list.GetCount()), k);
        };
        keyword(details.back()->Keywords(), "sales");
        keyword(details.back()->Keywords(), "sales");
        keyword(details.back()->Keywords(), "");
        keyword(details.back()->FirstNameKeywords(), "Annie");
        keyword(details.back()->LastNameKeywords(), "Leigh", true);
        keyword(details.back()->DepartmentKeywords(), r == 2 ? "Accounts" : "accounts");
    }

    TContactSortList oneByOne("Default Search");
    int filedOneByOne = 0;
    for (TCustomContactRepository* row : rows)
        filedOneByOne += oneByOne.AddContact(row) ? 1 : 0;
    TContactSortList inOneGo("Default Search");
    EXPECT_EQ(inOneGo.AddContacts(rows), filedOneByOne);
    EXPECT_EQ(filedOneByOne, 7);

    std::vector<std::pair<const TIndexList*, const TIndexList*>> lists = {
        {&oneByOne, &inOneGo},
        {&oneByOne.NumberList(), &inOneGo.NumberList()},
        {&oneByOne.Keywords(), &inOneGo.Keywords()},
        {&oneByOne.AlternateFirstNames(), &inOneGo.AlternateFirstNames()},
        {&oneByOne.AlternateLastNames(), &inOneGo.AlternateLastNames()},
        {&oneByOne.AlternateDepartments(), &inOneGo.AlternateDepartments()},
        {&oneByOne.QuickSearchWords(), &inOneGo.QuickSearchWords()}};
    for (int32_t type = 0; type <= kMaxColumnType; ++type)
        if (oneByOne.FieldList(type)) lists.emplace_back(oneByOne.FieldList(type), inOneGo.FieldList(type));
    for (const auto& [expected, built] : lists)
        EXPECT_EQ(EntriesOf(*built), EntriesOf(*expected));
    EXPECT_EQ(inOneGo.Keywords().GetCount(), 6);
    EXPECT_EQ(inOneGo.QuickSearchWords().GetCount(), 3);

    // Both let a contact go alike: the keys recorded in one go find its entries.
    for (TCustomContactRepository* row : rows)
        row->ContactDetails = nullptr;
    set.Free(rows[2]);
    for (const auto& [expected, built] : lists)
        EXPECT_EQ(EntriesOf(*built), EntriesOf(*expected));
    EXPECT_EQ(inOneGo.Keywords().GetCount(), 4);
    EXPECT_EQ(inOneGo.GetCount(), 6);
}

// A field list is made the first time it is asked for. Made after its contacts were filed, re-keyed and
// let go, it holds what a list kept from the start holds: the current keys, equal keys in filing order.
// Made, it follows later changes as any list does.
TEST_F(IndexFixture, AListMadeOnFirstUseHoldsWhatAListKeptFromTheStartHolds) {
    TContactSortList early("Default Search");
    for (int32_t type = 0; type <= kMaxColumnType; ++type)
        if (early.FieldList(type)) {
            EXPECT_EQ(early.BuiltFieldList(type), early.FieldList(type));
        }
    TContactSortList late("Default Search");
    EXPECT_EQ(late.BuiltFieldList(1), nullptr);

    // Many equal keys: a list made in any other order than filing order shows it.
    std::vector<TContactRepository*> rows;
    for (int i = 40; i > 0; --i)
        rows.push_back(set.Add(QStringLiteral("F%1").arg(i), "Lee", "200"));
    TContactRepository* moving = set.Add("Gus", "Adams", "100");
    TContactRepository* leaving = set.Add("Hal", "Lee", "300");
    set.FileAll(early);
    set.FileAll(late);
    moving->Resort = true;
    moving->SetField(cfLastName, "Zed");
    rows[2]->Resort = true;
    rows[2]->SetField(cfCompany, "Acme");
    set.Free(leaving);

    const auto same = [&](const char* when) {
        for (int32_t type = 0; type <= kMaxColumnType; ++type) {
            if (!early.FieldList(type)) continue;
            EXPECT_EQ(late.SortKeyOf(moving, type), early.SortKeyOf(moving, type)) << when << " " << type;
            EXPECT_EQ(EntriesOf(*late.FieldList(type)), EntriesOf(*early.FieldList(type)))
                << when << " " << type;
        }
    };
    same("made after the changes");
    EXPECT_EQ(LastNames(*late.FieldList(2)).last(), "Zed");
    rows[0]->Resort = true;
    rows[0]->SetField(cfLastName, "Abel");
    set.Free(rows[4]);
    same("changed once made");

    // Most of its contacts gone before a list is first made: their filing orders leave wide gaps.
    TContactSortList sparse("Default Search");
    set.FileAll(sparse);
    for (size_t i = 5; i < rows.size(); ++i)
        set.Free(rows[i]);
    for (int32_t type = 0; type <= kMaxColumnType; ++type) {
        if (early.FieldList(type)) {
            EXPECT_EQ(EntriesOf(*sparse.FieldList(type)), EntriesOf(*early.FieldList(type))) << type;
        }
    }
}

// A list made on first use holds every contact under its key as GP_ContactSortKey makes it, in the order a
// stable sort of the keys in filing order gives under the index's comparer: many equal keys, keys equal but
// for case, the same key joined from other texts ("AnnL" + "ee"), empty fields, and a field read twice into
// one key (the last name in the last-name list, the first name where it is its own secondary).
struct FirstUseCase {
    const char* name;
    const char* searchType;
    bool padPrimary;
    bool padSecondary;
    bool ownSecondary; // every type sorts by the first name next, the first name by itself
};

class FirstUseOrder : public testing::TestWithParam<FirstUseCase> {};

TEST_P(FirstUseOrder, IsTheStableOrderOfTheKeysInFilingOrder) {
    const FirstUseCase& c = GetParam();
    ContactSet set;
    const char* const names[][2] = {{"Ann", "Lee"},  {"Bob", "Lee"}, {"ann", "LEE"}, {"AnnL", "ee"},
                                    {"Ann", "Lee "}, {"", ""},       {"", "Lee"},    {"Lee", ""},
                                    {"ANN", "lee"},  {"Zed", "Abel"}};
    for (int round = 0; round < 4; ++round)
        for (size_t n = 0; n < std::size(names); ++n) {
            TContactRepository* row = set.Add(names[n][0], names[n][1], QStringLiteral("%1").arg(7 - n % 3));
            if (n % 3 == 0) row->SetField(cfCompany, round % 2 ? "Acme" : "acme");
            if (n % 4 == 1) row->SetField(cfRoom, "R1");
        }
    TSortKeyOptions options{c.padPrimary, c.padSecondary, nullptr};
    if (c.ownSecondary) {
        auto sorts = std::make_shared<TSecondarySortTypes>();
        sorts->fill(0);
        options.SecondarySorts = sorts;
    }
    TContactSortList index(c.searchType, options);
    set.FileAll(index);
    for (int32_t type = 0; type <= kMaxColumnType; ++type) {
        TIndexList* list = index.FieldList(type);
        if (!list) continue;
        std::vector<std::pair<QString, const TObject*>> expected;
        for (const auto& row : set.Rows())
            expected.emplace_back(GP_ContactSortKey(*row, type, options), row.get());
        {
            const TCollationScope collation;
            std::stable_sort(expected.begin(), expected.end(), [list](const auto& a, const auto& b) {
                return list->CompareFunc()(a.first, b.first) < 0;
            });
        }
        EXPECT_EQ(EntriesOf(*list), expected) << "type " << type;
        for (const auto& row : set.Rows())
            EXPECT_EQ(index.SortKeyOf(row.get(), type), GP_ContactSortKey(*row, type, options)) << type;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, FirstUseOrder,
    testing::Values(FirstUseCase{"IgnoringCase", "Default Search", false, false, false},
                    FirstUseCase{"IgnoringCasePadded", "Default Search", true, true, false},
                    FirstUseCase{"KeepingCase", "String Search", false, false, false},
                    FirstUseCase{"KeepingCasePrimaryPadded", "String Search", true, false, false},
                    FirstUseCase{"OwnSecondary", "Default Search", false, false, true},
                    FirstUseCase{"OwnSecondaryPadded", "String Search", true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

class SearchInfoFixture : public IndexFixture {
protected:
    void SetUp() override {
        set.Add("Al", "Adams");
        set.Add("Bo", "Baker");
        set.Add("Cy", "Cole");
        set.FileAll(index);
        info.SetContactSortList(&index);
        info.SetCurSortCol(&last);
    }
    TDisplayColumn last{1, true, "First Name", "LAST_NAME", "Last Name"};
    TDisplayColumn keyword{7, true, "", "KEYWORD", "Keyword"};
    TContactSortList index{"Default Search"};
    TSearchInfo info;
};

TEST_F(SearchInfoFixture, IncrementalSearchPositionsTheSortedList) {
    struct {
        QString text;
        int32_t row;
    } cases[] = {{"", 0}, {"b", 1}, {"cole", 2}, {"zz", 2}, {"  bak ", 1}};
    for (const auto& c : cases) {
        info.SearchTerms = {{&last, c.text}};
        info.Search(false);
        EXPECT_EQ(info.ResultList(), index.FieldList(1)) << c.text.toStdString();
        EXPECT_EQ(info.ItemIndex(), c.row) << c.text.toStdString();
        EXPECT_EQ(info.ItemCount(), 3);
    }
}

TEST_F(SearchInfoFixture, SortColumnBindsItsLists) {
    EXPECT_EQ(info.SortedList(), index.FieldList(1));
    EXPECT_EQ(info.AlternateNamesList(), &index.AlternateLastNames());
    info.SetCurSortCol(&keyword);
    EXPECT_EQ(info.SortedList(), &index.Keywords());
    EXPECT_EQ(info.AlternateNamesList(), nullptr);
    // A new index binds its own lists to the same column.
    TContactSortList other("Default Search");
    info.SetContactSortList(&other);
    EXPECT_EQ(info.SortedList(), &other.Keywords());
    EXPECT_EQ(index.SearchInfos().size(), 0u);
    ASSERT_EQ(other.SearchInfos().size(), 1u);
}

TEST_F(SearchInfoFixture, FreeingTheIndexDetachesItsInfos) {
    auto temporary = std::make_unique<TContactSortList>("Default Search");
    info.SetContactSortList(temporary.get());
    temporary.reset();
    EXPECT_EQ(info.SortList(), nullptr);
    EXPECT_EQ(info.SortedList(), nullptr);
    EXPECT_EQ(info.ResultList(), nullptr);
}

// A subset result is made on the search thread while contacts may leave the index: one that left after the
// search was asked for is not shown; the others are, in the result's order.
TEST_F(SearchInfoFixture, AResultLeavesOutContactsThatLeftTheIndexMeanwhile) {
    const struct {
        const char* name;
        bool adamsLeaves; // between the request and the result's arrival
        QStringList shown;
    } cases[] = {{"NoneLeft", false, {"Adams", "Baker"}}, {"AdamsLeft", true, {"Baker"}}};
    for (const auto& c : cases) {
        const uint64_t asked = index.Removals();
        auto results = std::make_unique<TFilterSearchList>(true);
        GP_ApplySearchType(*results, "Default Search");
        for (const auto& row : set.Rows())
            if (row->Field(cfLastName) != "Cole") results->Add(index.SortKeyOf(row.get(), 1), row.get());
        if (c.adamsLeaves) set.Free(set.Rows().front().get());
        info.TakeResults(std::move(results), asked, index.KeyChanges());
        ASSERT_NE(info.ResultList(), nullptr) << c.name;
        EXPECT_EQ(LastNames(*info.ResultList()), c.shown) << c.name;
        EXPECT_EQ(info.ItemCount(), c.shown.size()) << c.name;
    }
}

class RepaintFixture : public SearchInfoFixture {
protected:
    void SetUp() override {
        SearchInfoFixture::SetUp();
        for (const auto& row : set.Rows())
            row->Resort = true;
        info.ListName = "tab";
        info.Search(false); // shows the last-name list
        screen.Calls.clear();
    }
    TContactRepository* Row(int i) const { return set.Rows()[static_cast<size_t>(i)].get(); }
    directorytest::RecordingDirectoryScreen screen;
};

TEST_F(RepaintFixture, AReKeyedContactRedrawsItsRowsByKey) {
    const struct {
        const char* name;
        int row;
        TContactField field;
        QString value;
        QString expected;
    } cases[] = {
        // Adams moves from the first row to the last: the rows between are drawn again.
        {"Moved", 0, cfLastName, "Dunn", "Repaint tab C000000/N0 type 1 rows 0-2"},
        // Baker is first now. The location is not in the last-name key: only the row's cell is drawn.
        {"CellOnly", 1, cfLocation, "Oslo", "Repaint tab C000001/N1 type 15 rows 0-0"},
        // The first name is in the key, but Cole stays between Baker and Dunn.
        {"ReKeyedInPlace", 2, cfFirstName, "Ann", "Repaint tab C000002/N2 type 0 rows 1-1"},
    };
    for (const auto& c : cases) {
        screen.Calls.clear();
        Row(c.row)->SetField(c.field, c.value);
        EXPECT_EQ(screen.Calls, QStringList({c.expected})) << c.name;
    }
}

TEST_F(RepaintFixture, ASubsetResultReKeysTheContactUnderItsColumn) {
    auto results = std::make_unique<TFilterSearchList>(true);
    GP_ApplySearchType(*results, "Default Search");
    for (int i : {1, 2})
        results->Add(index.SortKeyOf(Row(i), 1), Row(i));
    info.TakeResults(std::move(results), index.Removals(), index.KeyChanges());
    screen.Calls.clear();
    Row(1)->SetField(cfLastName, "Dunn");
    EXPECT_EQ(screen.Calls, QStringList({"Repaint tab C000001/N1 type 1 rows 0-1"}));
    EXPECT_EQ(LastNames(*info.ResultList()), QStringList({"Cole", "Dunn"}));
    EXPECT_EQ(info.ResultList()->GetKey(1), index.SortKeyOf(Row(1), 1));
}

TEST_F(RepaintFixture, NothingIsDrawnForAContactNoListShows) {
    TContactSortList other("Default Search");
    info.SetContactSortList(&other);
    screen.Calls.clear();
    Row(0)->SetField(cfLastName, "Dunn");
    EXPECT_TRUE(screen.Calls.isEmpty()) << screen.Calls.join("; ").toStdString();
}

} // namespace
