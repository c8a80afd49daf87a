#pragma once
// Items a download handler files into a sorted list while it walks a holder, kept aside and filed in one
// sorted merge when the walk ends: filing thousands one by one moves the list's tail for each of them.
// Until then the walk finds them here (by the keys' order while they come in one, else through a look-up made
// then); the list ends with the same items in the same order as if each had been added on its own.

#include "core/CustomSearchList.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

template <class T> class TPendingFiling {
public:
    explicit TPendingFiling(TSearchList<T>& list) : FList(list) {}
    ~TPendingFiling() { Flush(); }
    TPendingFiling(const TPendingFiling&) = delete;
    TPendingFiling& operator=(const TPendingFiling&) = delete;

    // Room for that many items, so that a large walk grows its vector (and the look-up, if it needs one)
    // once.
    void Reserve(qsizetype count) {
        FReserved = count;
        FItems.reserve(size_t(count));
    }
    void Add(const QString& key, T* item) {
        if (FOrdered && !FItems.empty()) {
            // A walk mostly adds the key it just looked for: the step found then still holds.
            const int order = FoundStep(key) ? FStep : StepFromLast(key);
            if (order != 0)
                FDirection = order;
            else
                MakeLookUp();
        }
        if (!FOrdered)
            if (T*& first = FFirst[key]; !first) first = item;
        FItems.emplace_back(key, item);
    }
    // The first item under the key: the list's own come before any pending one.
    T* Find(const QString& key) const { return FindAfter(FList.Find(key), key); }
    // As Find, for a caller that looked the key up in the list already: listed is what it found there.
    T* FindAfter(T* listed, const QString& key) const {
        if (listed) return listed;
        if (FOrdered) {
            // Keys that came in a strict order, up or down: a key beyond the last in that order equals
            // none of them, and needs no look-up. The server sends most batches in key order.
            if (FItems.empty()) return nullptr;
            FStep = StepFromLast(key);
            FStepKey = key;
            FStepCount = FItems.size();
            if (FStep != 0) return nullptr;
            MakeLookUp();
        }
        return FFirst.value(key, nullptr);
    }
    // Files what is pending, in the order it was added.
    void Flush() {
        if (FItems.empty()) return;
        // Keys still in their strict order need no comparing among themselves again.
        const int order = FOrdered ? (FDirection == 0 ? 1 : FDirection) : 0;
        FFirst.clear();
        FOrdered = true;
        FDirection = 0;
        FStepKey = QString();
        FList.AddRangeOrdered(std::exchange(FItems, {}), order);
    }

private:
    // The direction (1 up, -1 down) of a step from the last key to this one that keeps the pending keys in
    // a strict order; 0 when it does not.
    int StepFromLast(const QString& key) const {
        const int order = FList.CompareFunc()(key, FItems.back().Key());
        const int step = order < 0 ? -1 : (order > 0 ? 1 : 0);
        return FDirection == 0 || step == FDirection ? step : 0;
    }
    // Whether the step of the key was found by the last look-up, with nothing added since. The key held
    // there shares its text with the one given only while both read the same.
    bool FoundStep(const QString& key) const {
        return FStepCount == FItems.size() && !FStepKey.isNull() && key.size() == FStepKey.size() &&
               key.constData() == FStepKey.constData();
    }
    // From now on the keys are looked up: their order is broken.
    void MakeLookUp() const {
        FOrdered = false;
        FFirst.reserve(std::max(FReserved, qsizetype(FItems.size())));
        for (const TCustomSearchValue& item : FItems)
            if (T*& first = FFirst[item.Key()]; !first) first = static_cast<T*>(item.Data());
    }

    TSearchList<T>& FList;
    std::vector<TCustomSearchValue> FItems;
    qsizetype FReserved = 0;
    int FDirection = 0; // of the keys so far while in order; 0 until a second one comes
    // The step from the last key of the key last looked up in order, and how many items there were then.
    mutable QString FStepKey;
    mutable int FStep = 0;
    mutable size_t FStepCount = 0;
    // The first item of each key, made once the keys come out of order.
    mutable bool FOrdered = true;
    mutable QHash<QString, T*> FFirst;
};
