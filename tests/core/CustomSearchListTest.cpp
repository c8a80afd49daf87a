#include "core/CustomSearchList.h"
#include "core/Exception.h"

#include <QLocale>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

namespace {

// An item that counts its destruction, so ownership faults show as wrong counts (and leaks under ASan).
class TTracked : public TObject {
public:
    TTracked(int id, int* destroyed) : FId(id), FDestroyed(destroyed) {}
    ~TTracked() override {
        if (FDestroyed) ++*FDestroyed;
    }
    int Id() const { return FId; }

private:
    int FId;
    int* FDestroyed;
};

enum TOp : uint8_t {
    opAdd,
    opIndexOf,
    opFindNearest,
    opFindNearestIgnoring,
    opExtractByKey,
    opExtractByIndex,
    opDelete,
    opGetKey,
    opGetObject,
    opSetObject,
    opClear,
    opDestroy
};

struct TCase {
    const char* Name;
    QStringList Keys;       // added in this order; the object of the n-th key added has id n
    const char* SearchType; // nullptr: as created
    bool Owns;
    TOp Op;
    QString Text; // key or search text
    int Index;    // index argument
    int Expected; // returned index, or the id of the returned object (-1 for none)
    QStringList KeysAfter;
    bool Throws;
    int Freed; // objects destroyed by the operation itself
};

void PrintTo(const TCase& c, std::ostream* os) {
    *os << c.Name;
}

// Collation of a fixed locale, so mixed-case orders do not depend on the machine.
class SearchListTest : public ::testing::TestWithParam<TCase> {
protected:
    void SetUp() override {
        FSaved = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(FSaved); }

private:
    QLocale FSaved;
};

QStringList KeysOf(const TCustomSearchList& list) {
    QStringList keys;
    for (int i = 0; i < list.GetCount(); ++i)
        keys << list.GetKey(i);
    return keys;
}

const QString kIgnored = QStringLiteral(" -()");

// clang-format off
const TCase kCases[] = {
    // Insertion keeps key order and puts a new item after its equals.
    {"AddToEmpty", {}, nullptr, false, opAdd, "m", 0, 0, {"m"}, false, 0},
    {"AddAfterEqualKey", {"a", "b", "c"}, nullptr, false, opAdd, "b", 0, 2, {"a", "b", "b", "c"}, false, 0},
    {"AddAppends", {"a", "b", "c"}, nullptr, false, opAdd, "d", 0, 3, {"a", "b", "c", "d"}, false, 0},
    {"AddFirst", {"b", "c"}, nullptr, false, opAdd, "a", 0, 0, {"a", "b", "c"}, false, 0},
    {"AddSortsUnsortedInput", {"pear", "apple", "fig", "apple"}, nullptr, false, opAdd, "grape", 0, 3,
     {"apple", "apple", "fig", "grape", "pear"}, false, 0},
    {"AddLocaleOrderNotCodePoints", {"B", "a"}, nullptr, false, opAdd, "C", 0, 2, {"a", "B", "C"}, false, 0},
    {"AddIgnoringCase", {"beta", "ALPHA"}, "String Search", false, opAdd, "Alpha", 0, 1,
     {"ALPHA", "Alpha", "beta"}, false, 0},
    // IndexOf finds the lowest equal key.
    {"IndexOfFirstOfEquals", {"b", "b", "b"}, nullptr, false, opIndexOf, "b", 0, 0, {"b", "b", "b"}, false, 0},
    {"IndexOfAmongOthers", {"a", "c", "c", "e"}, nullptr, false, opIndexOf, "c", 0, 1, {"a", "c", "c", "e"},
     false, 0},
    {"IndexOfAbsent", {"a", "c"}, nullptr, false, opIndexOf, "b", 0, -1, {"a", "c"}, false, 0},
    {"IndexOfAfterAll", {"a", "c"}, nullptr, false, opIndexOf, "z", 0, -1, {"a", "c"}, false, 0},
    {"IndexOfEmpty", {}, nullptr, false, opIndexOf, "a", 0, -1, {}, false, 0},
    // A key compared with the last one first: equal to it, it is still the lowest equal key that is found,
    // and one that only sorts after it is absent.
    {"IndexOfEqualsAtTheEnd", {"a", "c", "c"}, nullptr, false, opIndexOf, "c", 0, 1, {"a", "c", "c"}, false, 0},
    {"IndexOfLastIgnoringCase", {"a", "b", "B"}, "String Search", false, opIndexOf, "b", 0, 1, {"a", "b", "B"},
     false, 0},
    {"IndexOfJustAfterTheLast", {"CON000001", "CON000002"}, nullptr, false, opIndexOf, "CON000003", 0, -1,
     {"CON000001", "CON000002"}, false, 0},
    {"AddAfterEqualLastKey", {"a", "c"}, nullptr, false, opAdd, "c", 0, 2, {"a", "c", "c"}, false, 0},
    {"AddAfterLastIgnoringCase", {"a", "C"}, "String Search", false, opAdd, "c", 0, 2, {"a", "C", "c"}, false,
     0},
    {"AddBeforeTheLast", {"a", "c"}, nullptr, false, opAdd, "b", 0, 1, {"a", "b", "c"}, false, 0},
    {"CaseSensitiveByDefault", {"alpha", "beta"}, nullptr, false, opIndexOf, "BETA", 0, -1, {"alpha", "beta"},
     false, 0},
    {"StringSearchIgnoresCase", {"alpha", "beta"}, "String Search", false, opIndexOf, "BETA", 0, 1,
     {"alpha", "beta"}, false, 0},
    {"OtherSearchTypeKeepsCase", {"alpha", "beta"}, "string search", false, opIndexOf, "BETA", 0, -1,
     {"alpha", "beta"}, false, 0},
    // FindNearest: lower bound clamped to the last index.
    {"NearestBetween", {"a", "c", "e"}, nullptr, false, opFindNearest, "b", 0, 1, {"a", "c", "e"}, false, 0},
    {"NearestEqual", {"a", "c", "e"}, nullptr, false, opFindNearest, "c", 0, 1, {"a", "c", "e"}, false, 0},
    {"NearestBeforeAll", {"a", "c", "e"}, nullptr, false, opFindNearest, "0", 0, 0, {"a", "c", "e"}, false, 0},
    {"NearestAfterAll", {"a", "c", "e"}, nullptr, false, opFindNearest, "f", 0, 2, {"a", "c", "e"}, false, 0},
    {"NearestFirstOfEquals", {"a", "c", "c", "c", "e"}, nullptr, false, opFindNearest, "c", 0, 1,
     {"a", "c", "c", "c", "e"}, false, 0},
    {"NearestFirstOfEqualsAtTheEnd", {"a", "c", "c"}, nullptr, false, opFindNearest, "c", 0, 1, {"a", "c", "c"},
     false, 0},
    {"NearestPrefix", {"smith", "smithers", "smythe"}, nullptr, false, opFindNearest, "smi", 0, 0,
     {"smith", "smithers", "smythe"}, false, 0},
    {"NearestEmpty", {}, nullptr, false, opFindNearest, "a", 0, -1, {}, false, 0},
    // FindNearestIgnoring strips the keys, never the search text.
    {"NearestIgnoringDigits", {"01-234", "01-567", "02 (111)"}, nullptr, false, opFindNearestIgnoring, "01567",
     0, 1, {"01-234", "01-567", "02 (111)"}, false, 0},
    {"NearestIgnoringPrefix", {"01-234", "01-567", "02 (111)"}, nullptr, false, opFindNearestIgnoring, "021",
     0, 2, {"01-234", "01-567", "02 (111)"}, false, 0},
    {"NearestIgnoringTextKeepsChars", {"01-234", "01-567", "02 (111)"}, nullptr, false, opFindNearestIgnoring,
     "01 9", 0, 0, {"01-234", "01-567", "02 (111)"}, false, 0},
    {"NearestIgnoringEmpty", {}, nullptr, false, opFindNearestIgnoring, "1", 0, -1, {}, false, 0},
    // Extracting hands the object over, never freeing it.
    {"ExtractByKeyFirstEqual", {"b", "b", "b"}, nullptr, true, opExtractByKey, "b", 0, 0, {"b", "b"}, false, 0},
    {"ExtractByKeyIgnoringCase", {"alpha", "beta"}, "String Search", true, opExtractByKey, "ALPHA", 0, 0,
     {"beta"}, false, 0},
    {"ExtractByKeyAbsent", {"a", "c"}, nullptr, true, opExtractByKey, "b", 0, -1, {"a", "c"}, false, 0},
    {"ExtractByIndex", {"a", "b", "c"}, nullptr, true, opExtractByIndex, "", 1, 1, {"a", "c"}, false, 0},
    {"ExtractByIndexNegative", {"a", "b"}, nullptr, true, opExtractByIndex, "", -1, -1, {"a", "b"}, false, 0},
    {"ExtractByIndexCount", {"a", "b"}, nullptr, true, opExtractByIndex, "", 2, -1, {"a", "b"}, false, 0},
    // Ownership.
    {"DeleteOwnedFrees", {"a", "b", "c"}, nullptr, true, opDelete, "", 1, 0, {"a", "c"}, false, 1},
    {"DeleteNotOwnedKeeps", {"a", "b", "c"}, nullptr, false, opDelete, "", 1, 0, {"a", "c"}, false, 0},
    {"ClearOwnedFreesAll", {"a", "b", "c"}, nullptr, true, opClear, "", 0, 0, {}, false, 3},
    {"ClearNotOwnedKeeps", {"a", "b", "c"}, nullptr, false, opClear, "", 0, 0, {}, false, 0},
    {"DestroyOwnedFreesAll", {"a", "b", "c"}, nullptr, true, opDestroy, "", 0, 0, {}, false, 3},
    {"DestroyNotOwnedKeeps", {"a", "b"}, nullptr, false, opDestroy, "", 0, 0, {}, false, 0},
    {"SetObjectKeepsOldObject", {"a", "b"}, nullptr, true, opSetObject, "", 1, 100, {"a", "b"}, false, 0},
    {"GetObject", {"b", "a", "c"}, nullptr, false, opGetObject, "", 1, 0, {"a", "b", "c"}, false, 0},
    // Bad indexes raise and change nothing.
    {"GetKeyNegative", {"a"}, nullptr, false, opGetKey, "", -1, 0, {"a"}, true, 0},
    {"GetKeyCount", {"a"}, nullptr, false, opGetKey, "", 1, 0, {"a"}, true, 0},
    {"GetObjectCount", {"a", "b"}, nullptr, false, opGetObject, "", 2, 0, {"a", "b"}, true, 0},
    {"GetObjectEmpty", {}, nullptr, false, opGetObject, "", 0, 0, {}, true, 0},
    {"SetObjectBadIndex", {"a"}, nullptr, true, opSetObject, "", 1, 0, {"a"}, true, 0},
    {"DeleteBadIndexOwned", {"a", "b"}, nullptr, true, opDelete, "", 2, 0, {"a", "b"}, true, 0},
    {"DeleteNegative", {"a", "b"}, nullptr, true, opDelete, "", -1, 0, {"a", "b"}, true, 0},
};
// clang-format on

int IdOf(TObject* object) {
    return object ? static_cast<TTracked*>(object)->Id() : -1;
}

TEST_P(SearchListTest, Operation) {
    const TCase& c = GetParam();
    int destroyed = 0;
    // Objects of a list that does not own them, and objects handed back, belong to the test.
    std::vector<std::unique_ptr<TObject>> kept;

    auto list = std::make_unique<TCustomSearchList>();
    if (c.SearchType) list->SetSearchType(QString::fromLatin1(c.SearchType));
    list->SetOwnsObjects(c.Owns);
    for (int i = 0; i < c.Keys.size(); ++i) {
        auto* item = new TTracked(i, &destroyed);
        if (!c.Owns) kept.emplace_back(item);
        list->Add(c.Keys[i], item);
    }
    const QStringList before = KeysOf(*list);

    int result = 0;
    auto run = [&] {
        switch (c.Op) {
        case opAdd: {
            auto* item = new TTracked(int(c.Keys.size()), &destroyed);
            if (!c.Owns) kept.emplace_back(item);
            result = list->Add(c.Text, item);
            break;
        }
        case opIndexOf:
            result = list->IndexOf(c.Text);
            break;
        case opFindNearest:
            result = list->FindNearest(c.Text);
            break;
        case opFindNearestIgnoring:
            result = list->FindNearestIgnoring(c.Text, kIgnored);
            break;
        case opExtractByKey: {
            TObject* o = list->ExtractByKey(c.Text);
            result = IdOf(o);
            if (o) kept.emplace_back(o);
            break;
        }
        case opExtractByIndex: {
            TObject* o = list->ExtractByIndex(c.Index);
            result = IdOf(o);
            if (o) kept.emplace_back(o);
            break;
        }
        case opDelete:
            list->Delete(c.Index);
            break;
        case opGetKey:
            list->GetKey(c.Index);
            break;
        case opGetObject:
            result = IdOf(list->GetObject(c.Index));
            break;
        case opSetObject: {
            auto replacement = std::make_unique<TTracked>(100, nullptr);
            TObject* old = c.Index >= 0 && c.Index < list->GetCount() ? list->GetObject(c.Index) : nullptr;
            list->SetObject(c.Index, replacement.get());
            // The list now holds the replacement; the old object is still the test's to free.
            replacement.release();
            kept.emplace_back(old);
            result = IdOf(list->GetObject(c.Index));
            break;
        }
        case opClear:
            list->Clear();
            break;
        case opDestroy:
            list.reset();
            break;
        }
    };

    if (c.Throws) {
        EXPECT_THROW(run(), EListError);
        EXPECT_EQ(KeysOf(*list), before);
    } else {
        ASSERT_NO_THROW(run());
        EXPECT_EQ(result, c.Expected);
        if (list) {
            EXPECT_EQ(KeysOf(*list), c.KeysAfter);
        }
    }
    EXPECT_EQ(destroyed, c.Freed);
}

INSTANTIATE_TEST_SUITE_P(Table, SearchListTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase>& info) {
                             return std::string(info.param.Name);
                         });

// ---- typed wrapper and lock ----

class TNamed : public TObject {
public:
    explicit TNamed(QString name) : FName(std::move(name)) {}
    const QString& Name() const { return FName; }

private:
    QString FName;
};

// A subclass doing a compound update under its own write guard, reading the list inside it.
class TNamedList : public TSearchList<TNamed> {
public:
    TNamedList() : TSearchList<TNamed>(true) { SetOwnsObjects(true); }
    // Adds the name unless present; one atomic step.
    bool AddUnique(const QString& name) {
        TWriteGuard guard(*this);
        if (IndexOf(name) >= 0) return false;
        Add(name, new TNamed(name));
        return GetItem(IndexOf(name))->Name() == name;
    }
};

TEST(SearchListLock, ReadInsideWriteOnSameThread) {
    TNamedList list;
    EXPECT_TRUE(list.Synchronized());
    EXPECT_TRUE(list.AddUnique("carol"));
    EXPECT_TRUE(list.AddUnique("alice"));
    EXPECT_FALSE(list.AddUnique("carol"));
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.Find("carol")->Name(), "carol");
    EXPECT_EQ(list.Find("bob"), nullptr);
    EXPECT_EQ(list.GetItem(0)->Name(), "alice");
}

TEST(SearchListLock, ConcurrentReadersAndWriter) {
    TSearchList<TNamed> list(true);
    list.SetOwnsObjects(true);
    // Stable keys that readers must always find, with the writer inserting and deleting around them.
    const QStringList stable = {"k100", "k300", "k500", "k700", "k900"};
    for (const QString& k : stable)
        list.Add(k, new TNamed(k));

    constexpr int kRounds = 2000;
    // Each reader stops after a bounded number of reads: the lock lets readers in while others read, so
    // four readers that never pause could keep the writer waiting for minutes on a loaded machine.
    constexpr int kReadsPerReader = 5000;
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&, r] {
            int i = r;
            while (!done.load() && i < r + kReadsPerReader) {
                const QString& key = stable[i++ % stable.size()];
                const TNamed* item = list.Find(key);
                if (!item || item->Name() != key) ++failures;
                const int nearest = list.FindNearest(key);
                if (nearest < 0) ++failures;
                if (list.GetCount() < stable.size()) ++failures;
            }
        });
    }
    for (int i = 0; i < kRounds; ++i) {
        const QString key = QStringLiteral("k%1").arg(i % 1000, 3, 10, QLatin1Char('0'));
        if (stable.contains(key)) continue;
        list.Add(key, new TNamed(key));
        if (i % 3 == 0)
            delete list.ExtractByKey(key);
        else if (i % 3 == 1)
            list.Delete(list.IndexOf(key));
    }
    done = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    for (int i = 1; i < list.GetCount(); ++i)
        EXPECT_LE(list.GetKey(i - 1), list.GetKey(i));
}

TEST(SearchListLock, UnsynchronizedListHasNoLock) {
    TCustomSearchList plain;
    EXPECT_FALSE(plain.Synchronized());
    TCustomSearchList unlocked(false);
    EXPECT_FALSE(unlocked.Synchronized());
    EXPECT_EQ(unlocked.Add("x", nullptr), 0);
    EXPECT_EQ(unlocked.GetObject(0), nullptr);
}

// ---- many items at once ----

// A list that opens its bulk and guarded reads to the tests.
class TBulkList : public TCustomSearchList {
public:
    explicit TBulkList(const char* searchType = nullptr) : TCustomSearchList(true) {
        if (searchType) SetSearchType(QString::fromLatin1(searchType));
    }
    using TCustomSearchList::AppendSorted;
    using TCustomSearchList::Items;
    using TCustomSearchList::TReadGuard;
    using TCustomSearchList::TWriteGuard;
};

// Each item as "key#id", in the list's order: equal keys must hold their objects in the same order too.
QStringList Entries(const TCustomSearchList& list) {
    QStringList entries;
    for (int i = 0; i < list.GetCount(); ++i)
        entries << list.GetKey(i) + QLatin1Char('#') +
                       QString::number(static_cast<const TTracked*>(list.GetObject(i))->Id());
    return entries;
}

struct TRangeCase {
    const char* Name;
    const char* SearchType;
    QStringList Before; // added one by one first; objects 0..
    QStringList Added;  // then in one range; objects follow on
};

void PrintTo(const TRangeCase& c, std::ostream* os) {
    *os << c.Name;
}

// A few keys of a small alphabet in a random order: many equal keys, in both halves.
QStringList RandomKeys(int count, quint32 seed) {
    QStringList keys;
    quint32 state = seed;
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        const char* const words[] = {"ann", "Ann", "bob", "BOB", "carl", "", "dee", "ann "};
        keys << QString::fromLatin1(words[(state >> 16) % 8]);
    }
    return keys;
}

class SearchListRangeTest : public ::testing::TestWithParam<TRangeCase> {
protected:
    void SetUp() override {
        FSaved = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(FSaved); }

private:
    QLocale FSaved;
};

TEST_P(SearchListRangeTest, SameOrderAsAddingOneByOne) {
    const TRangeCase& c = GetParam();
    std::vector<std::unique_ptr<TTracked>> objects;
    const auto object = [&objects] {
        objects.push_back(std::make_unique<TTracked>(static_cast<int>(objects.size()), nullptr));
        return objects.back().get();
    };
    TBulkList oneByOne(c.SearchType);
    TBulkList ranged(c.SearchType);
    for (const QString& key : c.Before) {
        TTracked* item = object();
        oneByOne.Add(key, item);
        ranged.Add(key, item);
    }
    std::vector<TCustomSearchValue> range;
    for (const QString& key : c.Added) {
        TTracked* item = object();
        oneByOne.Add(key, item);
        range.emplace_back(key, item);
    }
    ranged.AddRange(std::move(range));
    EXPECT_EQ(Entries(ranged), Entries(oneByOne));
}

// The same range added for later, in two parts, is in the same order once the list is read.
TEST_P(SearchListRangeTest, LaterIsTheSameOrderOnceRead) {
    const TRangeCase& c = GetParam();
    std::vector<std::unique_ptr<TTracked>> objects;
    TBulkList oneByOne(c.SearchType);
    TBulkList later(c.SearchType);
    for (const QString& key : c.Before) {
        objects.push_back(std::make_unique<TTracked>(static_cast<int>(objects.size()), nullptr));
        oneByOne.Add(key, objects.back().get());
        later.Add(key, objects.back().get());
    }
    std::vector<TCustomSearchValue> head;
    std::vector<TCustomSearchValue> tail;
    for (const QString& key : c.Added) {
        objects.push_back(std::make_unique<TTracked>(static_cast<int>(objects.size()), nullptr));
        oneByOne.Add(key, objects.back().get());
        (head.size() < size_t(c.Added.size() / 2) ? head : tail).emplace_back(key, objects.back().get());
    }
    later.AddRangeLater(std::move(head));
    later.AddRangeLater(std::move(tail));
    EXPECT_EQ(later.GetCount(), oneByOne.GetCount());
    EXPECT_EQ(Entries(later), Entries(oneByOne));
}

// clang-format off
const TRangeCase kRangeCases[] = {
    {"IntoEmpty", nullptr, {}, {"pear", "apple", "fig", "apple"}},
    {"EqualKeysKeepTheirOrder", nullptr, {}, {"b", "a", "b", "b", "a"}},
    {"AfterTheListsEqualKeys", nullptr, {"b", "a", "b"}, {"b", "c", "a"}},
    {"SameObjectTwice", nullptr, {"x"}, {"x", "x"}},
    {"IgnoringCaseEqualsStayInOrder", "String Search", {"ALPHA", "beta"}, {"alpha", "Alpha", "BETA", "gamma"}},
    {"CaseSensitiveCollation", nullptr, {"B", "a"}, {"b", "A", "C", "a"}},
    {"EmptyRange", nullptr, {"a", "b"}, {}},
    {"EmptyKeys", nullptr, {"", "a"}, {"a", "", ""}},
    // Ranges already in order, or in reverse, skip the sort; equal keys still keep their order.
    {"InOrderWithEqualKeys", nullptr, {"b"}, {"a", "b", "b", "c"}},
    {"StrictlyDescending", nullptr, {"b"}, {"d", "c", "b", "a"}},
    {"DescendingWithEqualKeys", nullptr, {}, {"c", "b", "b", "a"}},
    {"DescendingEqualIgnoringCase", "String Search", {}, {"c", "B", "b", "a"}},
    {"AllAfterTheList", nullptr, {"a", "b"}, {"b", "c", "d"}},
    {"ManyIntoMany", nullptr, RandomKeys(300, 1), RandomKeys(300, 2)},
    {"ManyIgnoringCase", "String Search", RandomKeys(300, 3), RandomKeys(500, 4)},
    // A few items into a long list go in one at a time.
    {"FewIntoLong", nullptr, RandomKeys(700, 5), RandomKeys(5, 6)},
    {"FewIntoLongIgnoringCase", "String Search", RandomKeys(700, 7), RandomKeys(3, 8)},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, SearchListRangeTest, ::testing::ValuesIn(kRangeCases),
                         [](const ::testing::TestParamInfo<TRangeCase>& info) { return info.param.Name; });

// A range the caller knows to be in strict order, up or down, ends as if added one by one: into an empty
// list, after the list's keys, among them (merged), ignoring case, and a few into a long list.
TEST(SearchListRange, OrderedRangeIsTheSameAsAddingOneByOne) {
    struct TCase {
        const char* Name;
        const char* SearchType;
        QStringList Before;
        QStringList Added; // strictly in the comparer's order, as direction says
        int Direction;
    };
    QStringList longList;
    for (int i = 0; i < 200; ++i)
        longList << QStringLiteral("k%1").arg(i % 50, 3, 10, QLatin1Char('0'));
    const TCase cases[] = {
        {"UpIntoEmpty", nullptr, {}, {"apple", "fig", "pear"}, 1},
        {"DownIntoEmpty", nullptr, {}, {"pear", "fig", "apple"}, -1},
        {"UpAfterTheList", nullptr, {"a", "b"}, {"b", "c", "d"}, 1},
        {"DownMergedAmongEqualKeys", nullptr, {"b", "d", "b"}, {"e", "d", "b", "a"}, -1},
        {"UpIgnoringCase", "String Search", {"ALPHA", "Beta"}, {"alpha", "BETA", "gamma"}, 1},
        {"OneItem", nullptr, {"b", "c"}, {"b"}, 1},
        {"FewIntoLong", nullptr, longList, {"k010", "k020", "k030"}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::unique_ptr<TTracked>> objects;
        TBulkList oneByOne(c.SearchType);
        TBulkList ordered(c.SearchType);
        for (const QString& key : c.Before) {
            objects.push_back(std::make_unique<TTracked>(static_cast<int>(objects.size()), nullptr));
            oneByOne.Add(key, objects.back().get());
            ordered.Add(key, objects.back().get());
        }
        std::vector<TCustomSearchValue> range;
        for (const QString& key : c.Added) {
            objects.push_back(std::make_unique<TTracked>(static_cast<int>(objects.size()), nullptr));
            oneByOne.Add(key, objects.back().get());
            range.emplace_back(key, objects.back().get());
        }
        ordered.AddRangeOrdered(std::move(range), c.Direction);
        EXPECT_EQ(Entries(ordered), Entries(oneByOne));
    }
}

TEST(SearchListRange, AppendSortedTakesTheItemsAsGiven) {
    TBulkList list;
    list.Add("a", nullptr);
    std::vector<TCustomSearchValue> items;
    items.emplace_back(QStringLiteral("b"), nullptr);
    items.emplace_back(QStringLiteral("c"), nullptr);
    list.AppendSorted(std::move(items));
    EXPECT_EQ(KeysOf(list), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(list.IndexOf("c"), 2);
}

TEST(SearchListRange, OwnedObjectsOfARangeAreFreedWithTheList) {
    int destroyed = 0;
    {
        TBulkList list;
        list.SetOwnsObjects(true);
        std::vector<TCustomSearchValue> items;
        for (int i = 0; i < 3; ++i)
            items.emplace_back(QString::number(i), new TTracked(i, &destroyed));
        list.AddRange(std::move(items));
    }
    EXPECT_EQ(destroyed, 3);
}

// Items reads without locking again, under a guard that must be the list's own.
TEST(SearchListRange, ItemsUnderTheListsOwnGuard) {
    TBulkList list;
    for (const char* key : {"c", "a", "b"})
        list.Add(key, nullptr);
    {
        const TBulkList::TReadGuard guard(list);
        const auto items = list.Items(guard);
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items[0].Key(), "a");
        EXPECT_EQ(items[2].Key(), "c");
        // Other reads of the list inside the guard still work.
        EXPECT_EQ(list.IndexOf("b"), 1);
    }
    {
        TBulkList::TWriteGuard guard(list);
        list.Add("d", nullptr);
        EXPECT_EQ(list.Items(guard).back().Key(), "d");
    }
    TBulkList other;
    {
        const TBulkList::TReadGuard otherRead(other);
        EXPECT_THROW((void)list.Items(otherRead), EListError);
    }
    {
        TBulkList::TWriteGuard otherWrite(other);
        EXPECT_THROW((void)list.Items(otherWrite), EListError);
    }

    // A list without a lock takes a guard all the same.
    class TPlainReader : public TCustomSearchList {
    public:
        using TCustomSearchList::Items;
        using TCustomSearchList::TReadGuard;
    } unlocked;
    unlocked.Add("x", nullptr);
    const TPlainReader::TReadGuard unlockedRead(unlocked);
    EXPECT_EQ(unlocked.Items(unlockedRead).size(), 1u);
}

// Items added for later are in before any other change, and a list emptied lets them go unsorted (an owning
// list freeing their objects too); a read inside the writer's own guard sorts them in.
TEST(SearchListRange, LaterItemsComeInBeforeAnyChange) {
    const auto range = [](std::initializer_list<const char*> keys, int* destroyed = nullptr) {
        std::vector<TCustomSearchValue> items;
        for (const char* key : keys)
            items.emplace_back(QString::fromLatin1(key),
                               destroyed ? new TTracked(int(items.size()), destroyed) : nullptr);
        return items;
    };
    TBulkList list;
    list.AddRangeLater(range({"d", "b"}));
    list.Add("c", nullptr);
    EXPECT_EQ(KeysOf(list), (QStringList{"b", "c", "d"}));
    list.AddRangeLater(range({"a"}));
    list.Delete(0);
    EXPECT_EQ(KeysOf(list), (QStringList{"b", "c", "d"}));
    {
        TBulkList::TWriteGuard guard(list);
        list.AddRangeLater(range({"e", "a"}));
        EXPECT_EQ(list.IndexOf("e"), 4);
        EXPECT_EQ(list.Items(guard).size(), 5u);
    }
    list.AddRangeLater(range({"x", "y"}));
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);

    int destroyed = 0;
    {
        TBulkList owning;
        owning.SetOwnsObjects(true);
        owning.AddRangeLater(range({"q", "p", "r"}, &destroyed));
        owning.Clear();
        EXPECT_EQ(destroyed, 3);
        owning.AddRangeLater(range({"s", "t"}, &destroyed));
    }
    EXPECT_EQ(destroyed, 5);

    // A list without a lock takes them in at once.
    class TPlain : public TCustomSearchList {
    } plain;
    plain.AddRangeLater(range({"n", "m"}));
    EXPECT_EQ(KeysOf(plain), (QStringList{"m", "n"}));
}

// A writer's round of ten keys, the same in every test that races readers against it.
std::vector<TCustomSearchValue> RoundOfTen(int round) {
    std::vector<TCustomSearchValue> items;
    for (int i = 0; i < 10; ++i)
        items.emplace_back(QStringLiteral("k%1").arg((round * 7 + i * 13) % 100, 3, 10, QLatin1Char('0')),
                           nullptr);
    return items;
}

// How a reader's view breaks the ranges: a count that is no whole number of rounds, keys out of order.
template <class TItems> int BrokenRanges(const TItems& items) {
    int broken = items.size() % 10 != 0 ? 1 : 0;
    for (size_t i = 1; i < items.size(); ++i)
        if (items[i - 1].Key() > items[i].Key()) ++broken;
    return broken;
}

// Readers on another thread sort in what a writer adds for later, each seeing whole ranges in order, also
// when they read again inside their own guard.
TEST(SearchListRange, ReadersOnOtherThreadsSortInLaterItems) {
    TBulkList list;
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::atomic<int> reads{0};
    const auto read = [&] {
        while (!done.load()) {
            const TBulkList::TReadGuard guard(list);
            const auto items = list.Items(guard);
            failures += BrokenRanges(items);
            if (!items.empty() && list.IndexOf(items.back().Key()) < 0) ++failures;
            ++reads;
        }
    };
    std::thread first(read);
    std::thread second(read);
    for (int round = 0; round < 200; ++round) {
        list.AddRangeLater(RoundOfTen(round));
        // Wait for a reader now and then, so that reads fall between the writes.
        if (round % 20 == 0)
            for (const int before = reads.load(); reads.load() == before;)
                std::this_thread::yield();
    }
    done = true;
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(list.GetCount(), 2000);
}

// A reader walking Items under its guard never sees a writer's range half merged.
TEST(SearchListRange, GuardedReadersSeeWholeRanges) {
    TBulkList list;
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread reader([&] {
        while (!done.load()) {
            const TBulkList::TReadGuard guard(list);
            const auto items = list.Items(guard);
            failures += BrokenRanges(items);
        }
    });
    for (int round = 0; round < 200; ++round) {
        list.AddRange(RoundOfTen(round));
    }
    done = true;
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(list.GetCount(), 2000);
}

} // namespace

// ---- look-ups near a hint ----

// From any hint, in bounds or not, the look-up finds what IndexOf finds, the lowest of equal keys, and
// leaves the hint there; a key the list lacks leaves the hint alone.
TEST(SearchListNear, FindsWhatIndexOfFindsFromAnyHint) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const char* searchType : {static_cast<const char*>(nullptr), "String Search"}) {
        TBulkList list(searchType);
        for (const QString& key : RandomKeys(40, 9) + QStringList{"eve", "Eve", "zed"})
            list.Add(key, nullptr);
        const QStringList wanted = RandomKeys(8, 10) + QStringList{"EVE", "eve", "zed", "absent", ""};
        for (const QString& key : wanted)
            for (int start = -3; start <= list.GetCount() + 2; ++start) {
                int hint = start;
                const int expected = list.IndexOf(key);
                EXPECT_EQ(list.IndexOfNear(key, hint), expected) << searchType << key.toStdString() << start;
                EXPECT_EQ(hint, expected >= 0 ? expected : start) << searchType << key.toStdString() << start;
            }
    }
    QLocale::setDefault(saved);
}

// Many keys in one step find, key by key, what Find finds (the first of equal keys, nullptr for a missing
// one), whatever order they come in and wherever the hint stands; the hint ends where the last key found
// left it.
TEST(SearchListNear, ManyKeysFindWhatFindFindsInOneStep) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const char* searchType : {static_cast<const char*>(nullptr), "String Search"}) {
        TSearchList<TTracked> list(true);
        list.SetOwnsObjects(true);
        if (searchType) list.SetSearchType(QString::fromLatin1(searchType));
        const QStringList keys = RandomKeys(40, 11) + QStringList{"eve", "Eve", "eve", "zed"};
        for (int i = 0; i < keys.size(); ++i)
            list.Add(keys[i], new TTracked(i, nullptr));
        QStringList sorted;
        for (int i = 0; i < list.GetCount(); ++i)
            sorted << list.GetKey(i);
        QStringList downwards = sorted;
        std::reverse(downwards.begin(), downwards.end());
        const QStringList walks[] = {sorted, downwards,
                                     QStringList{"eve", "EVE", "absent", "", "zed", "eve", sorted.first()},
                                     RandomKeys(12, 12) + RandomKeys(12, 11)};
        for (const QStringList& walk : walks)
            for (const int start : {-1, 0, int(list.GetCount() / 2), int(list.GetCount()) + 3}) {
                std::vector<const QString*> wanted;
                for (const QString& key : walk)
                    wanted.push_back(&key);
                std::vector<TObject*> found(wanted.size(), &list);
                int hint = start;
                list.FindNearMany(wanted, hint, found);
                int oneByOne = start;
                for (size_t i = 0; i < wanted.size(); ++i) {
                    EXPECT_EQ(found[i], list.Find(*wanted[i]))
                        << (searchType ? searchType : "") << ' ' << wanted[i]->toStdString() << ' ' << start;
                    (void)list.FindNear(*wanted[i], oneByOne);
                }
                EXPECT_EQ(hint, oneByOne);
            }
    }
    QLocale::setDefault(saved);
}
