// Items kept aside while a holder is walked and filed in one merge: a look-up finds the list's own first,
// then the first pending one of the key, whether the keys came in order (up or down) or not, and the list
// ends as if each had been added on its own.

#include "session/processing/PendingFiling.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class TItem : public TObject {
public:
    explicit TItem(int id) : Id(id) {}
    int Id;
};

// The ids the list holds, in its order.
std::vector<int> Ids(const TSearchList<TItem>& list) {
    std::vector<int> ids;
    for (int i = 0; i < list.GetCount(); ++i)
        ids.push_back(list.GetItem(i)->Id);
    return ids;
}

TEST(PendingFiling, FindsTheFirstOfEachKeyInAnyOrderAndFilesAsOneByOne) {
    struct TCase {
        const char* Name;
        std::vector<const char*> Keys; // added in turn unless found; ids follow the keys' positions
        std::vector<int> Found;        // what each look-up before adding found: -1 none
    };
    const TCase cases[] = {
        {"Up", {"K01", "K02", "K03"}, {-1, -1, -1}},
        {"Down", {"K09", "K05", "K02", "K01"}, {-1, -1, -1, -1}},
        {"DownThenAKeyMet", {"K09", "K05", "K02", "K05", "K01"}, {-1, -1, -1, 1, -1}},
        {"UpThenTheLastAgain", {"K01", "K02", "K02", "K03"}, {-1, -1, 1, -1}},
        {"OutOfOrder", {"K05", "K01", "K09", "K01", "K05", "K03"}, {-1, -1, -1, 1, 0, -1}},
        {"TheListsOwnFirst", {"A", "K07", "K08"}, {100, -1, -1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::unique_ptr<TItem>> items;
        TSearchList<TItem> list;
        TSearchList<TItem> oneByOne;
        auto own = std::make_unique<TItem>(100);
        list.Add("A", own.get());
        oneByOne.Add("A", own.get());
        {
            TPendingFiling<TItem> pending(list);
            for (size_t i = 0; i < c.Keys.size(); ++i) {
                const QString key = QString::fromLatin1(c.Keys[i]);
                TItem* found = pending.Find(key);
                EXPECT_EQ(found ? found->Id : -1, c.Found[i]) << c.Keys[i];
                // Each key is added even when found: a list may hold a key twice.
                items.push_back(std::make_unique<TItem>(int(i)));
                pending.Add(key, items.back().get());
                oneByOne.Add(key, items.back().get());
                EXPECT_EQ(pending.Find(key)->Id, found ? found->Id : int(i));
            }
            EXPECT_EQ(list.GetCount(), 1) << "filed only when flushed";
        }
        EXPECT_EQ(Ids(list), Ids(oneByOne));
    }
}

// A look-up of one key followed by the adding of others must not take the order the look-up found: here
// K02 would have gone on upwards from K01, but after K03 it breaks the order.
TEST(PendingFiling, AddingAfterOtherKeysTakesTheOrderAnew) {
    TSearchList<TItem> list;
    TSearchList<TItem> oneByOne;
    std::vector<std::unique_ptr<TItem>> items;
    const auto add = [&](TPendingFiling<TItem>& pending, const QString& key) {
        items.push_back(std::make_unique<TItem>(int(items.size())));
        pending.Add(key, items.back().get());
        oneByOne.Add(key, items.back().get());
    };
    {
        TPendingFiling<TItem> pending(list);
        const QString k2 = QStringLiteral("K02");
        add(pending, QStringLiteral("K01"));
        EXPECT_EQ(pending.Find(k2), nullptr);
        add(pending, QStringLiteral("K03"));
        add(pending, k2);
        EXPECT_EQ(pending.Find(k2)->Id, 2);
        EXPECT_EQ(pending.Find(QStringLiteral("K03"))->Id, 1);
    }
    EXPECT_EQ(Ids(list), Ids(oneByOne));
}

} // namespace
