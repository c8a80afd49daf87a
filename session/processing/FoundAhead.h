#pragma once
// What a download handler's walk looks up in a locked sorted list for each record, found some records at a
// time: the key of the record in hand and those of the next ones in the holder are looked up in one locked
// step, and each record then takes its item from there. A list's lock costs as much as a look-up next to
// the walk's hint itself.

#include "core/CustomSearchList.h"
#include "session/download/ConfigurationCollection.h"

#include <QString>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

// T: the holder's records; TItem: the list's items, looked up under the record's key member.
template <class T, class TItem> class TFoundAhead {
public:
    // The walk takes its records from the holder's end (GP_WalkHolder); without a holder of T each record is
    // looked up on its own.
    TFoundAhead(const TSearchList<TItem>& list, TObject* holder, const QString T::*key)
        : FList(list), FItems(holder ? ItemsOf(holder) : nullptr), FKey(key) {}

    // The item of the record the walk applies now, just taken from the holder; nullptr when the list holds
    // none. What was found with records before this one's turn is what the list held then: a walk that
    // changes the list itself calls Forget after doing so, unless only the items it adds are missed, which
    // it finds elsewhere.
    TItem* Find(const T& record) {
        if (FAt < FCount && FRecords[FAt] == &record) return static_cast<TItem*>(FFound[FAt++]);
        FCount = 0;
        FAt = 0;
        FRecords[FCount] = &record;
        FKeys[FCount++] = &(record.*FKey);
        if (FItems)
            for (auto next = FItems->rbegin(); next != FItems->rend() && FCount < kAhead; ++next)
                if (const T* item = next->get()) {
                    FRecords[FCount] = item;
                    FKeys[FCount++] = &(item->*FKey);
                }
        FList.FindNearMany({FKeys.data(), FCount}, FHint, {FFound.data(), FCount});
        return static_cast<TItem*>(FFound[FAt++]);
    }
    // What was found ahead is looked up again when its turn comes.
    void Forget() { FCount = FAt = 0; }

private:
    static const std::vector<std::unique_ptr<T>>* ItemsOf(TObject* holder) {
        const auto* records = dynamic_cast<THolderList<T>*>(holder);
        return records ? &records->Items : nullptr;
    }

    static constexpr size_t kAhead = 32;
    const TSearchList<TItem>& FList;
    const std::vector<std::unique_ptr<T>>* FItems;
    const QString T::*FKey;
    int FHint = -1;
    size_t FAt = 0;
    size_t FCount = 0;
    std::array<const T*, kAhead> FRecords{};
    std::array<const QString*, kAhead> FKeys{};
    std::array<TObject*, kAhead> FFound{};
};
