#include "ContactIndexSupport.h"

#include "directory/DirectoryIndexes.h"
#include "directory/SearchInfo.h"
#include "directory/SearchThread.h"
#include "platform/Messages.h"
#include "session/model/DisplayColumn.h"
#include "settings/SessionEnvironment.h"

#include <QThread>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <random>
#include <set>

namespace {

using directorytest::ContactSet;
using directorytest::LastNames;

// Every field list of the index holds each contact of the set once, under the key its row gives now, in
// the list's order; with filedKeys also under the key the index keeps for the row.
void ExpectListsSortedAndWhole(TContactSortList& index, const ContactSet& set, bool filedKeys) {
    for (int32_t type = 0; type <= kMaxColumnType; ++type) {
        TIndexList* list = index.FieldList(type);
        if (!list) continue;
        ASSERT_EQ(list->GetCount(), static_cast<int>(set.Rows().size())) << type;
        std::set<const TObject*> rows;
        for (int i = 0; i < list->GetCount(); ++i) {
            rows.insert(list->GetObject(i));
            auto* row = static_cast<TCustomContactRepository*>(list->GetObject(i));
            EXPECT_EQ(list->GetKey(i), GP_ContactSortKey(*row, type, index.Options())) << type;
            if (filedKeys) {
                EXPECT_EQ(index.SortKeyOf(row, type), list->GetKey(i)) << type;
            }
            if (i > 0) {
                EXPECT_LE(list->CompareFunc()(list->GetKey(i - 1), list->GetKey(i)), 0) << type << " " << i;
            }
        }
        EXPECT_EQ(rows.size(), set.Rows().size()) << type;
    }
}

class SearchThreadFixture : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"Adams", "Baker", "Barlow", "Barnes", "Cole", "Cooper"})
            set.Add("Ann", name);
        set.FileAll(index);
        info.Thread = &thread;
        info.SubsetOnly = true;
        info.SetContactSortList(&index);
        info.SetCurSortCol(&last);
        info.OnPopulate = [this](TSearchInfo* populated) {
            EXPECT_EQ(populated, &info);
            shown << LastNames(*populated->ResultList()).join(",");
        };
    }
    void Type(const QString& text) {
        info.SearchTerms = {{&last, text}};
        info.Search(false);
    }
    TDisplayColumn last{1, true, "First Name", "LAST_NAME", "Last Name"};
    ContactSet set;
    TContactSortList index{"Default Search"};
    TSearchThread thread{TSearchSettings{"Default Search", {}, false, {}}};
    TSearchInfo info;
    QStringList shown;
};

TEST_F(SearchThreadFixture, OnlyTheNewestOfRequestsQueuedQuicklyIsShown) {
    // Queued before the thread runs: the first two are overtaken whatever the machine's speed.
    Type("b");
    Type("ba");
    Type("bar");
    thread.start();
    ASSERT_TRUE(platform::pumpUntil([&] { return !shown.isEmpty(); }, 5000));
    // Nothing else is on its way: the queue is empty and the thread idles.
    Type("c");
    ASSERT_TRUE(platform::pumpUntil([&] { return shown.size() == 2; }, 5000));
    EXPECT_EQ(shown, QStringList({"Barlow,Barnes", "Cole,Cooper"}));
    EXPECT_EQ(info.ResultList(), info.FilterResults());
}

// Two tabs search at the same moment: neither search overtakes the other's, each tab shows the result of
// its own newest search.
TEST_F(SearchThreadFixture, EachTabShowsItsOwnNewestSearchWhenTabsSearchAtOnce) {
    TSearchInfo other;
    other.Thread = &thread;
    other.SubsetOnly = true;
    other.SetContactSortList(&index);
    other.SetCurSortCol(&last);
    QStringList otherShown;
    other.OnPopulate = [&](TSearchInfo* populated) {
        otherShown << LastNames(*populated->ResultList()).join(",");
    };
    // Queued before the thread runs, so that every request waits behind another whatever the speed.
    Type("b");
    other.SearchTerms = {{&last, "c"}};
    other.Search(false);
    Type("bar");
    other.SearchTerms = {{&last, "co"}};
    other.Search(false);
    thread.start();
    ASSERT_TRUE(platform::pumpUntil([&] { return !shown.isEmpty() && !otherShown.isEmpty(); }, 5000))
        << shown.join(";").toStdString() << " / " << otherShown.join(";").toStdString();
    // Another tab's search queued while one runs leaves the running one to end and show.
    Type("a");
    other.SearchTerms = {{&last, "ba"}};
    other.Search(false);
    ASSERT_TRUE(platform::pumpUntil([&] { return shown.size() == 2 && otherShown.size() == 2; }, 5000))
        << shown.join(";").toStdString() << " / " << otherShown.join(";").toStdString();
    EXPECT_EQ(shown, QStringList({"Barlow,Barnes", "Adams"}));
    EXPECT_EQ(otherShown, QStringList({"Cole,Cooper", "Baker,Barlow,Barnes"}));
}

TEST_F(SearchThreadFixture, WithoutViewingRightsATabQueuesNothing) {
    thread.CanViewContacts = [] { return false; };
    thread.start();
    Type("b");
    TSearchInfo other(3); // a list kind the right does not govern
    other.Thread = &thread;
    other.SubsetOnly = true;
    other.SetContactSortList(&index);
    other.SetCurSortCol(&last);
    bool otherShown = false;
    other.OnPopulate = [&](TSearchInfo*) { otherShown = true; };
    other.SearchTerms = {{&last, "c"}};
    other.Search(false);
    ASSERT_TRUE(platform::pumpUntil([&] { return otherShown; }, 5000));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(info.ResultList(), nullptr);
}

TEST_F(SearchThreadFixture, AResultForAFreedInfoIsDropped) {
    auto gone = std::make_unique<TSearchInfo>();
    gone->Thread = &thread;
    gone->SubsetOnly = true;
    gone->SetContactSortList(&index);
    gone->SetCurSortCol(&last);
    gone->SearchTerms = {{&last, "a"}};
    gone->Search(false);
    thread.start();
    // Once the thread has taken the request, freeing the info waits for the search to end: its result
    // then waits in the event queue for an info that is gone.
    // No events are processed meanwhile, so the result cannot arrive while the info still lives.
    while (thread.HasWaitingRequest())
        QThread::yieldCurrentThread();
    gone.reset();
    Type("c");
    ASSERT_TRUE(platform::pumpUntil([&] { return !shown.isEmpty(); }, 5000));
    EXPECT_EQ(shown.back(), "Cole,Cooper");
}

// A search announced as the operator's key comes is served as any other: asked for while the thread wakes
// for it, after it went back to waiting, or while another search runs. Announcements that no request
// follows leave the thread to wait and to stop.
TEST_F(SearchThreadFixture, AnnouncedSearchesAreServedAndAnnouncementsAloneLeaveTheThreadFreeToStop) {
    thread.start();
    thread.ExpectRequest();
    Type("b");
    ASSERT_TRUE(platform::pumpUntil([&] { return shown.size() == 1; }, 5000));
    // Announced twice with nothing to follow, then asked for once the thread woke for them: the request
    // reaches it waiting again.
    thread.ExpectRequest();
    thread.ExpectRequest();
    ASSERT_TRUE(platform::pumpUntil([&] { return !thread.ExpectationPending(); }, 5000));
    Type("c");
    ASSERT_TRUE(platform::pumpUntil([&] { return shown.size() == 2; }, 5000));
    // Announced while a search is queued or runs: both are served, the newest shown last.
    Type("ba");
    thread.ExpectRequest();
    Type("co");
    ASSERT_TRUE(platform::pumpUntil([&] { return shown.back() == "Cole,Cooper" && shown.size() >= 3; }, 5000))
        << shown.join(";").toStdString();
    EXPECT_EQ(shown.mid(0, 2), QStringList({"Baker,Barlow,Barnes", "Cole,Cooper"}));

    // A thread woken for a search that never comes stops when asked.
    TSearchThread idle(TSearchSettings{"Default Search", {}, false, {}});
    idle.start();
    idle.ExpectRequest();
    ASSERT_TRUE(platform::pumpUntil([&] { return !idle.ExpectationPending(); }, 5000));
}

// A drill down's further terms narrow the rows to the contacts that match each of them, in a field list
// or a keyword list; a search that does not ask for it goes by its first term alone.
TEST(SearchThreadDrillDown, FurtherTermsKeepOnlyTheContactsThatMatchEveryOne) {
    TDisplayColumn last{1, true, "First Name", "LAST_NAME", "Last Name"};
    TDisplayColumn first{0, true, "Last Name", "FIRST_NAME", "First Name"};
    TDisplayColumn keyword{7, true, "Last Name", "KEYWORD", "Keyword"};
    TDisplayColumn number{6, true, "", "NUMBER", "Number"};
    ContactSet set;
    TContactSortList index{"Default Search"};
    set.Add("Jo", "Barlow");
    TCustomContactRepository* barnes = set.Add("Jane", "Barnes");
    set.Add("Ann", "Barker");
    set.Add("Jo", "Cole");
    set.FileAll(index);
    set.AddKeyword(index, barnes, "Piano");
    TSearchThread thread{TSearchSettings{"Default Search", {}, false, {}}};
    thread.start();
    const struct {
        const char* name;
        bool everyTerm;
        std::vector<std::pair<TDisplayColumn*, QString>> terms;
        QString expected;
    } cases[] = {
        {"FirstTermAlone", true, {{&last, "bar"}}, "Barker,Barlow,Barnes"},
        {"FurtherTermNarrows", true, {{&last, "bar"}, {&first, "j"}}, "Barlow,Barnes"},
        {"EachFurtherTermNarrows", true, {{&last, "bar"}, {&first, "j"}, {&first, "ja"}}, "Barnes"},
        {"FurtherTermInKeywords", true, {{&last, "bar"}, {&keyword, "pia"}}, "Barnes"},
        {"FurtherTermMatchedByNone", true, {{&last, "bar"}, {&first, "x"}}, ""},
        {"BlankFurtherTermIgnored", true, {{&last, "bar"}, {&first, "  "}}, "Barker,Barlow,Barnes"},
        // A column with no list of its own cannot be checked: nothing is shown to match it.
        {"FurtherTermWithoutAList", true, {{&last, "bar"}, {&number, "1000"}}, ""},
        {"OnlyTheFirstWithoutAsking", false, {{&last, "bar"}, {&first, "j"}}, "Barker,Barlow,Barnes"},
    };
    for (const auto& c : cases) {
        TSearchInfo info;
        info.Thread = &thread;
        info.SubsetOnly = true;
        info.MatchEveryTerm = c.everyTerm;
        info.SetContactSortList(&index);
        info.SetCurSortCol(&last);
        QStringList shown;
        info.OnPopulate = [&](TSearchInfo* populated) {
            shown << LastNames(*populated->ResultList()).join(",");
        };
        info.SearchTerms = c.terms;
        info.Search(false);
        ASSERT_TRUE(platform::pumpUntil([&] { return !shown.isEmpty(); }, 5000)) << c.name;
        EXPECT_EQ(shown.back(), c.expected) << c.name;
    }
}

// The operator's role, as the session environment tells it while registered.
class RoleEnvironment : public ISessionEnvironment {
public:
    explicit RoleEnvironment(bool vioc) : FVIOC(vioc) { GP_SetSessionEnvironment(this); }
    ~RoleEnvironment() override { GP_SetSessionEnvironment(nullptr); }
    QString ContactDownloadType() const override { return "NATIVE"; }
    bool IsVIOCRole() const override { return FVIOC; }

private:
    const bool FVIOC;
};

TEST_F(SearchThreadFixture, AResultReachesTheScreenAndAVIOCOperatorsListTakesTheFocus) {
    const struct {
        const char* name;
        bool vioc;
        QString text; // empty: no search term
        QStringList expected;
    } cases[] = {
        {"VIOCWithText", true, "co", {"Show tab 2", "Focus tab", "ToolButtons"}},
        {"OtherRoleWithText", false, "co", {"Show tab 2", "ToolButtons"}},
        // Without a term the whole sorted list is shown, and nothing was searched for.
        {"VIOCWithoutText", true, "", {"Show tab 6", "ToolButtons"}},
    };
    info.ListName = "tab";
    thread.start();
    for (const auto& c : cases) {
        RoleEnvironment role(c.vioc);
        directorytest::RecordingDirectoryScreen screen;
        shown.clear();
        info.SearchTerms.clear();
        if (!c.text.isEmpty()) info.SearchTerms = {{&last, c.text}};
        info.Search(false);
        ASSERT_TRUE(platform::pumpUntil([&] { return screen.Calls.contains("ToolButtons"); }, 5000))
            << c.name;
        EXPECT_EQ(screen.Calls, c.expected) << c.name;
    }
}

// A field list is made from the contacts' fields the first time a thread asks for it, which may be while
// the runtime thread renames them: every list made so, on whichever side of a rename, ends in order with
// each contact once, under the key its fields give now.
TEST(SearchThreadRace, FieldListsMadeWhileContactsAreRenamedHoldTheirLatestKeys) {
    ContactSet set;
    const QStringList names = {"Adams", "Baker", "Barlow", "Cole", "Dunn", "Evans", "Fox", "Gray"};
    for (int i = 0; i < 100; ++i)
        set.Add(names[i % names.size()], names[(i * 3) % names.size()]);
    // Several indexes of the same contacts, each with every list still to be made.
    std::vector<std::unique_ptr<TContactSortList>> indexes;
    for (int i = 0; i < 6; ++i) {
        indexes.push_back(std::make_unique<TContactSortList>("Default Search"));
        set.FileAll(*indexes.back());
    }
    for (const auto& row : set.Rows())
        row->Resort = true;
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> runtime(QThread::create([&] {
        std::mt19937 random(5);
        started = true;
        for (int step = 0; step < 1000; ++step) {
            TContactRepository* row = set.Rows()[random() % set.Rows().size()].get();
            const TContactField field = std::array{cfLastName, cfFirstName, cfCompany}[random() % 3];
            row->SetField(field, names[random() % names.size()] + QString::number(random() % 10));
        }
        done = true;
    }));
    runtime->start();
    while (!started)
        QThread::yieldCurrentThread();
    for (const auto& index : indexes)
        for (int32_t type = 0; type <= kMaxColumnType; ++type)
            (void)index->FieldList(type);
    runtime->wait();
    EXPECT_TRUE(done);
    for (const auto& index : indexes)
        ExpectListsSortedAndWhole(*index, set, true);
}

// The runtime thread renames contacts (each rename re-keys them) while the search thread walks the same
// lists: no walk sees a torn list, and afterwards every list is in order and holds each contact once.
TEST(SearchThreadRace, ReindexingWhileSearchingKeepsEveryListSortedAndWhole) {
    ContactSet set;
    const QStringList names = {"Adams", "Baker", "Barlow", "Cole", "Dunn", "Evans", "Fox", "Gray"};
    for (int i = 0; i < 200; ++i)
        set.Add(names[i % names.size()] + QString::number(i % 7), names[(i * 3) % names.size()]);
    TContactSortList index("Default Search");
    set.FileAll(index);
    for (const auto& row : set.Rows())
        row->Resort = true;
    TSearchThread thread(TSearchSettings{"Default Search", {}, true, {}});
    TDisplayColumn last(1, true, "First Name", "LAST_NAME", "Last Name");
    TDisplayColumn first(0, true, "Last Name", "FIRST_NAME", "First Name");
    directorytest::RecordingDirectoryScreen screen;
    TSearchInfo info;
    info.Thread = &thread;
    info.SubsetOnly = true;
    info.SetContactSortList(&index);
    int populated = 0;
    info.OnPopulate = [&](TSearchInfo*) { ++populated; };
    thread.start();
    // The tab shows a result before the first rename: otherwise a quick runtime thread may be done before
    // any result arrives (each new request drops the running one's), and no row is drawn again.
    info.SearchTerms = {{&last, "B"}};
    info.Search(false);
    ASSERT_TRUE(platform::pumpUntil([&] { return populated > 0; }, 10000));

    std::atomic<bool> done{false};
    std::unique_ptr<QThread> runtime(QThread::create([&] {
        std::mt19937 random(7);
        for (int step = 0; step < 3000; ++step) {
            TContactRepository* row = set.Rows()[random() % set.Rows().size()].get();
            const QString name = names[random() % names.size()] + QString::number(random() % 10);
            row->SetField(random() % 2 ? cfLastName : cfFirstName, name);
        }
        done = true;
    }));
    runtime->start();
    std::mt19937 random(11);
    while (!done) {
        info.SearchTerms = {
            {random() % 2 ? &last : &first, names[random() % names.size()].left(1 + random() % 3)}};
        info.Search(false);
        platform::pumpUntil([] { return false; }, 1);
    }
    runtime->wait();
    // Results of the searches above may still be on their way: only the last search's may arrive now.
    thread.Forget(&info);
    info.SearchTerms = {{&last, "B"}};
    info.Search(false);
    const int before = populated;
    ASSERT_TRUE(platform::pumpUntil([&] { return populated > before; }, 10000));

    ExpectListsSortedAndWhole(index, set, false);
    // The rows the runtime thread re-keyed were drawn again, on the main thread.
    EXPECT_FALSE(screen.Calls.filter("Repaint").isEmpty());
    // The last result lists each matching contact once per key, and only those.
    for (int i = 0; i < info.ResultList()->GetCount(); ++i)
        EXPECT_TRUE(info.ResultList()->GetKey(i).startsWith("B", Qt::CaseInsensitive));
}

// The operator changes the secondary sorts on the main thread while the runtime thread re-keys renamed
// contacts and makes and frees call filters' indexes, and the search thread walks the lists: afterwards
// every list made is in order under the keys of the last secondary sorts, and so is the last result.
TEST(SearchThreadRace, SecondarySortsChangedWhileReKeyingAndSearchingLeaveTheListsInTheirOrder) {
    ContactSet set;
    const QStringList names = {"Adams", "Baker", "Barlow", "Cole", "Dunn", "Evans", "Fox", "Gray"};
    for (int i = 0; i < 200; ++i) {
        TContactRepository* row = set.Add(names[i % names.size()], names[(i * 3) % names.size()]);
        row->SetField(cfDepartment, names[(i * 5) % names.size()]);
    }
    TDirectoryIndexes indexes("Default Search");
    TContactSortList& index = indexes.Own();
    set.FileAll(index);
    for (const auto& row : set.Rows())
        row->Resort = true;
    TDisplayColumn last(1, true, "First Name", "LAST_NAME", "Last Name");
    TDisplayColumn first(0, true, "Last Name", "FIRST_NAME", "First Name");
    TDisplayColumn department(4, true, "Last Name", "DEPARTMENT", "Department");
    TSecondarySortList sorts;
    for (TDisplayColumn* column : {&last, &first, &department})
        sorts.Add(column);
    sorts.SetupDefaultSecondarySorts();
    const auto defaults = GP_SecondarySortTypes(&sorts);
    sorts.SetSecondarySort("Last Name", "Department");
    sorts.SetSecondarySort("First Name", "Department");
    const auto byDepartment = GP_SecondarySortTypes(&sorts);
    TSearchThread thread(TSearchSettings{"Default Search", {}, false, {}});
    directorytest::RecordingDirectoryScreen screen;
    TSearchInfo info;
    info.ListName = "tab";
    info.Thread = &thread;
    info.SubsetOnly = true;
    info.SetContactSortList(&index);
    info.SetCurSortCol(&last);
    int populated = 0;
    info.OnPopulate = [&](TSearchInfo*) { ++populated; };
    thread.start();

    std::atomic<bool> done{false};
    std::unique_ptr<QThread> runtime(QThread::create([&] {
        std::mt19937 random(13);
        for (int step = 0; step < 2000; ++step) {
            TContactRepository* row = set.Rows()[random() % set.Rows().size()].get();
            const QString name = names[random() % names.size()] + QString::number(random() % 10);
            row->SetField(std::array{cfLastName, cfFirstName, cfDepartment}[random() % 3], name);
            if (step % 200 == 0) {
                // A call filter's index comes and goes with its filter.
                std::unique_ptr<IContactIndex> filter = indexes.CreateFilterIndex("Default Search");
                set.FileAll(dynamic_cast<TContactSortList&>(*filter));
                (void)dynamic_cast<TContactSortList&>(*filter).FieldList(1);
            }
        }
        done = true;
    }));
    runtime->start();
    std::mt19937 random(17);
    for (int turn = 0; !done; ++turn) {
        indexes.SetSecondarySorts(turn % 2 ? byDepartment : defaults);
        info.SearchTerms = {{random() % 2 ? &last : &first, names[random() % names.size()].left(1)}};
        info.Search(false);
        platform::pumpUntil([] { return false; }, 1);
    }
    runtime->wait();
    indexes.SetSecondarySorts(byDepartment);
    thread.Forget(&info);
    info.SearchTerms = {{&last, "B"}};
    info.Search(false);
    const int before = populated;
    ASSERT_TRUE(platform::pumpUntil([&] { return populated > before; }, 10000));

    ExpectListsSortedAndWhole(index, set, true);
    const TCustomSearchList& result = *info.ResultList();
    for (int i = 0; i < result.GetCount(); ++i) {
        auto* row = static_cast<TCustomContactRepository*>(result.GetObject(i));
        EXPECT_EQ(result.GetKey(i), GP_ContactSortKey(*row, 1, index.Options())) << i;
        if (i > 0) {
            EXPECT_LE(result.CompareFunc()(result.GetKey(i - 1), result.GetKey(i)), 0) << i;
        }
    }
}

} // namespace
