// The contact cache's sorted list: insert positions, equal keys, locale-aware case-insensitive order, and
// that the list owns its items but never the entries.

#include "presence_driver/ManageContacts.h"

#include "core/Exception.h"

#include <QLocale>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using venlow::TBinarySearchList;
using venlow::TPersonaEntry;

namespace {

QStringList Keys(const TBinarySearchList& list) {
    QStringList keys;
    for (int i = 0; i < list.GetCount(); ++i)
        keys << list.GetKey(i);
    return keys;
}

} // namespace

TEST(BinarySearchList, EmptyListFindsNothingAndAppends) {
    TBinarySearchList list;
    EXPECT_EQ(list.IndexOf("a@example.com"), -1);
    // Here -1 means "append", not a failure, and Add returns that same -1 rather than the index 0
    // where the item lands.
    EXPECT_EQ(list.FindInsertPosition("a@example.com"), -1);
    EXPECT_EQ(list.Add("a@example.com", nullptr), -1);
    EXPECT_EQ(Keys(list), QStringList{"a@example.com"});
    EXPECT_EQ(list.IndexOf("A@EXAMPLE.COM"), 0);
}

TEST(BinarySearchList, InsertsAtTheSortedPlaceAndAppendsAfterTheLast) {
    // The cases share one list and so depend on their order. From b, d: "c" goes in at 1, "e"
    // sorts after the last and gives -1, "a" goes in at 0, and "d2" then lands at 4, between d at
    // 3 and e.
    struct Case {
        const char* Key;
        int Position;
    } cases[] = {{"c", 1}, {"e", -1}, {"a", 0}, {"d2", 4}};
    TBinarySearchList list;
    list.Add("b", nullptr);
    list.Add("d", nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key);
        EXPECT_EQ(list.FindInsertPosition(c.Key), c.Position);
        EXPECT_EQ(list.Add(c.Key, nullptr), c.Position);
    }
    EXPECT_EQ(Keys(list), (QStringList{"a", "b", "c", "d", "d2", "e"}));
    for (int i = 0; i < list.GetCount(); ++i)
        EXPECT_EQ(list.IndexOf(list.GetKey(i)), i);
    // "bb" would sort between b and c; a near miss must give -1, not a neighbour's index.
    EXPECT_EQ(list.IndexOf("bb"), -1);
}

TEST(BinarySearchList, EqualKeysGoAfterTheExistingAndIndexOfFindsTheFirst) {
    // Declared before the list, so they are destroyed after it and its pointers stay valid
    // throughout.
    TPersonaEntry first, second, third;
    TBinarySearchList list;
    list.Add("a", nullptr);
    list.Add("c", nullptr);
    EXPECT_EQ(list.Add("bob@example.com", &first), 1);
    // Same key in another case is an equal key: it goes after the first, before "c".
    EXPECT_EQ(list.Add("BOB@example.com", &second), 2);
    EXPECT_EQ(list.Add("bob@EXAMPLE.com", &third), 3);
    // The keys compare equal, so only the object pointers can show which entry sits where.
    EXPECT_EQ(list.GetObject(1), &first);
    EXPECT_EQ(list.GetObject(2), &second);
    EXPECT_EQ(list.GetObject(3), &third);
    EXPECT_EQ(list.IndexOf("Bob@Example.Com"), 1);
    EXPECT_EQ(list.CompareFunc("bob@example.com", "BOB@EXAMPLE.COM"), 0);

    // Deleting frees the item only: the entries live on the stack here.
    list.Delete(2);
    // The third entry moved down from index 3 to 2 when the second was removed.
    EXPECT_EQ(list.GetObject(2), &third);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(BinarySearchList, OrdersByTheLocaleNotByCodePoint) {
    // The order of the locale in force when the list is made.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TBinarySearchList list;
    // Restored before any comparison, so other tests keep their locale and the results below rest
    // on what the list took at construction.
    QLocale::setDefault(saved);
    // Code-point order would put every capital and every accented letter elsewhere.
    EXPECT_LT(list.CompareFunc("apple", "Banana"), 0);
    EXPECT_GT(list.CompareFunc("Cherry", "banana"), 0);
    // U+00E9 lies after "z" by code point, but the locale sorts it with "e".
    EXPECT_LT(list.CompareFunc("\u00e9clair", "zebra"), 0);
    // Ignoring case must not extend to accents or, in the next check, to punctuation: otherwise
    // two different addresses would count as one key.
    EXPECT_NE(list.CompareFunc("\u00e9clair", "eclair"), 0);
    EXPECT_NE(list.CompareFunc("a.b@x.com", "ab@x.com"), 0);
}

TEST(BinarySearchList, KeepsItsOrderOverManyInsertions) {
    // The fixed seed makes a failure repeatable with the same build. Eight names with forty
    // numbers give 320 possible keys apart from case, so 300 insertions can be expected to bring
    // equal keys too.
    std::mt19937 random(7);
    const QStringList base = {"anna", "Bert", "carl", "Dora", "\u00e9mile", "frank", "Gus", "hugo"};
    TBinarySearchList list;
    for (int i = 0; i < 300; ++i) {
        QString key = base[random() % base.size()] + QString::number(random() % 40) + "@example.com";
        if (random() % 2) key = key.toUpper();
        list.Add(key, nullptr);
    }
    for (int i = 1; i < list.GetCount(); ++i)
        ASSERT_LE(list.CompareFunc(list.GetKey(i - 1), list.GetKey(i)), 0) << i;
    for (int i = 0; i < list.GetCount(); ++i) {
        // With equal keys present, IndexOf may return an index below i, but it must be the start
        // of the run: equal to the key at i, with a strictly smaller key just before it.
        const int first = list.IndexOf(list.GetKey(i));
        ASSERT_LE(first, i);
        ASSERT_EQ(list.CompareFunc(list.GetKey(first), list.GetKey(i)), 0);
        if (first > 0) {
            ASSERT_LT(list.CompareFunc(list.GetKey(first - 1), list.GetKey(i)), 0);
        }
    }
}

TEST(BinarySearchList, IndexOutOfRangeIsAListError) {
    TBinarySearchList list;
    list.Add("a", nullptr);
    // One item makes 0 the only valid index; 1 equals the count and is already out of range.
    EXPECT_THROW(list.GetKey(1), EListError);
    EXPECT_THROW(list.GetObject(-1), EListError);
    EXPECT_THROW(list.Delete(1), EListError);
    // The failed Delete must leave the list as it was.
    EXPECT_EQ(list.GetCount(), 1);
}
