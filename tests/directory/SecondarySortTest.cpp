// The operator's secondary sorts order the in-memory directory: contacts of equal names sort by the
// secondary field the operator linked to the column, and a change of the link sorts the lists already
// made again, in every index, and the subset results shown.

#include "ContactIndexSupport.h"

#include "directory/DirectoryIndexes.h"
#include "directory/SearchInfo.h"
#include "session/model/DisplayColumn.h"

#include <gtest/gtest.h>

namespace {

using directorytest::ContactSet;

// The first names of the contacts of a list, in its order.
QStringList FirstNames(const TCustomSearchList& list) {
    QStringList names;
    for (int i = 0; i < list.GetCount(); ++i)
        names << static_cast<TCustomContactRepository*>(list.GetObject(i))->Field(cfFirstName);
    return names;
}

// Every entry of the list is filed under the key the index makes now.
void ExpectKeysAsNow(const TContactSortList& index, const TCustomSearchList& list, int32_t type) {
    for (int i = 0; i < list.GetCount(); ++i)
        EXPECT_EQ(list.GetKey(i),
                  GP_ContactSortKey(*static_cast<TCustomContactRepository*>(list.GetObject(i)), type,
                                    index.Options()))
            << type << " row " << i;
}

class SecondarySort : public testing::Test {
protected:
    void SetUp() override {
        for (TDisplayColumn* column : {&last, &first, &department, &location})
            sorts.Add(column);
        sorts.SetupDefaultSecondarySorts();
        // Two Lees: by first name Al comes first, by department Bo (Alpha before Zulu).
        set.Add("Bo", "Lee")->SetField(cfDepartment, "Alpha");
        set.Add("Al", "Lee")->SetField(cfDepartment, "Zulu");
        set.Add("Cy", "Moe")->SetField(cfDepartment, "Mid");
        for (const auto& row : set.Rows())
            row->Resort = true;
    }
    // The operator's links with the last name sorted next by the department.
    std::shared_ptr<const TSecondarySortTypes> LastNameByDepartment() {
        sorts.SetSecondarySort("Last Name", "Department");
        return GP_SecondarySortTypes(&sorts);
    }
    TDisplayColumn last{1, true, "First Name", "LAST_NAME", "Last Name"};
    TDisplayColumn first{0, true, "Last Name", "FIRST_NAME", "First Name"};
    TDisplayColumn department{4, true, "Last Name", "DEPARTMENT", "Department"};
    TDisplayColumn location{15, true, "Last Name", "LOCATION", "Location"};
    TSecondarySortList sorts;
    ContactSet set;
};

// The own directory and the call filters' indexes, those made before the change and after it, sort equal
// last names by the department once the operator links it; a filter index freed before the change is
// never reached, and a contact re-keyed afterwards moves by the new rule.
TEST_F(SecondarySort, AChangeReordersEveryIndexAndTheIndexesMadeLater) {
    TDirectoryIndexes indexes("Default Search");
    TContactSortList& own = indexes.Own();
    set.FileAll(own);
    std::unique_ptr<IContactIndex> filterBefore = indexes.CreateFilterIndex("Default Search");
    auto& before = dynamic_cast<TContactSortList&>(*filterBefore);
    set.FileAll(before);
    std::unique_ptr<IContactIndex> freed = indexes.CreateFilterIndex("Default Search");
    set.FileAll(dynamic_cast<TContactSortList&>(*freed));
    (void)dynamic_cast<TContactSortList&>(*freed).FieldList(1);
    for (TContactSortList* index : {&own, &before})
        ASSERT_EQ(FirstNames(*index->FieldList(1)), QStringList({"Al", "Bo", "Cy"}));
    freed.reset();

    indexes.SetSecondarySorts(LastNameByDepartment());
    std::unique_ptr<IContactIndex> filterAfter = indexes.CreateFilterIndex("Default Search");
    auto& after = dynamic_cast<TContactSortList&>(*filterAfter);
    set.FileAll(after);
    for (TContactSortList* index : {&own, &before, &after}) {
        EXPECT_EQ(FirstNames(*index->FieldList(1)), QStringList({"Bo", "Al", "Cy"}));
        ExpectKeysAsNow(*index, *index->FieldList(1), 1);
    }

    // Al's department now sorts first: he moves in every index, by the department.
    set.Rows()[1]->SetField(cfDepartment, "Aardvark");
    for (TContactSortList* index : {&own, &before, &after})
        EXPECT_EQ(FirstNames(*index->FieldList(1)), QStringList({"Al", "Bo", "Cy"}));
    set.Rows()[1]->SetField(cfDepartment, "Zulu");

    // Back to each column's default secondary: the first name again.
    indexes.SetSecondarySorts(nullptr);
    for (TContactSortList* index : {&own, &before, &after}) {
        EXPECT_EQ(FirstNames(*index->FieldList(1)), QStringList({"Al", "Bo", "Cy"}));
        ExpectKeysAsNow(*index, *index->FieldList(1), 1);
    }
}

// The views that show a list the change reorders count their rows again, a view sorted by a column whose
// secondary stayed is left alone, and a subset result (shown, or still on its way from the search
// thread) takes the new keys and their order.
TEST_F(SecondarySort, TheViewsOfTheReorderedListsAreShownAgain) {
    TContactSortList index("Default Search");
    set.FileAll(index);
    directorytest::RecordingDirectoryScreen screen;
    TSearchInfo byName, byLocation, subset;
    const auto show = [&index](TSearchInfo& info, const char* name, TDisplayColumn& column) {
        info.ListName = name;
        info.SetContactSortList(&index);
        info.SetCurSortCol(&column);
        info.Search(false);
    };
    show(byName, "name", last);
    show(byLocation, "location", location);
    show(subset, "subset", last);
    // A subset result of the two Lees, as the search thread makes it with the keys of then.
    const auto resultOfLees = [&] {
        auto results = std::make_unique<TFilterSearchList>(true);
        GP_ApplySearchType(*results, "Default Search");
        for (int i : {0, 1})
            results->Add(index.SortKeyOf(set.Rows()[i].get(), 1), set.Rows()[i].get());
        return results;
    };
    subset.TakeResults(resultOfLees(), index.Removals(), index.KeyChanges());
    ASSERT_EQ(FirstNames(*subset.ResultList()), QStringList({"Al", "Bo"}));
    auto onItsWay = resultOfLees();
    const uint64_t keyChangesAsked = index.KeyChanges();
    screen.Calls.clear();

    TSortKeyOptions options;
    options.SecondarySorts = LastNameByDepartment();
    GP_RepaintDirectoryRows(index.SetOptions(options));
    EXPECT_EQ(screen.Calls, QStringList({"Show name -1", "Show subset -1"}));
    EXPECT_EQ(FirstNames(*byName.ResultList()), QStringList({"Bo", "Al", "Cy"}));
    EXPECT_EQ(FirstNames(*subset.ResultList()), QStringList({"Bo", "Al"}));
    ExpectKeysAsNow(index, *subset.ResultList(), 1);
    // The same options again change nothing, and nothing is drawn.
    EXPECT_TRUE(index.SetOptions(options).empty());

    subset.TakeResults(std::move(onItsWay), index.Removals(), keyChangesAsked);
    EXPECT_EQ(FirstNames(*subset.ResultList()), QStringList({"Bo", "Al"}));
    ExpectKeysAsNow(index, *subset.ResultList(), 1);
}

} // namespace
