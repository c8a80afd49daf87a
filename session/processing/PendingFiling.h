#pragma once
// Items a download handler files into a sorted list while it walks a holder, kept aside and filed in one
// sorted merge when the walk ends: filing thousands one by one moves the list's tail for each of them.
// Until then the walk finds them here; the list ends with the same items in the same order as if each had
// been added on its own.

#include "core/CustomSearchList.h"

#include <QHash>
#include <QString>

#include <utility>
#include <vector>

template <class T> class TPendingFiling {
public:
    explicit TPendingFiling(TSearchList<T>& list) : FList(list) {}
    ~TPendingFiling() { Flush(); }
    TPendingFiling(const TPendingFiling&) = delete;
    TPendingFiling& operator=(const TPendingFiling&) = delete;

    // Room for that many items, so that a large walk grows the look-up once.
    void Reserve(qsizetype count) {
        FFirst.reserve(count);
        FItems.reserve(size_t(count));
    }
    void Add(const QString& key, T* item) {
        if (!FFirst.contains(key)) FFirst.insert(key, item);
        FItems.emplace_back(key, item);
    }
    // The first item under the key: the list's own come before any pending one.
    T* Find(const QString& key) const {
        if (T* item = FList.Find(key)) return item;
        return FFirst.value(key, nullptr);
    }
    // Files what is pending, in the order it was added.
    void Flush() {
        if (FItems.empty()) return;
        FFirst.clear();
        FList.AddRange(std::exchange(FItems, {}));
    }

private:
    TSearchList<T>& FList;
    std::vector<TCustomSearchValue> FItems;
    QHash<QString, T*> FFirst;
};
