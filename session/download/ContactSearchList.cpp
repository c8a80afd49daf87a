/*
 * Detaches the views still bound to a contact list when the list is destroyed, and sorts a range
 * of a filter result by keys read afresh from its contacts, so that stored keys and order change
 * together.
 */
#include "session/download/ContactSearchList.h"

#include "core/ExceptionHandling.h"
#include "session/contacts/ContactRows.h"

#include <algorithm>

TContactSearchList::~TContactSearchList() {
    // A bound pointer may be null or may show another list by now, so it is asked before it is
    // detached.
    for (auto it = BoundViews.rbegin(); it != BoundViews.rend(); ++it)
        GP_CatchLogContinue("TContactSearchList.Destroy", [&] {
            if (*it && (*it)->ShowsList(this)) (*it)->DetachList();
        });
}

void TFilterSearchList::QuickSort(int32_t columnType, int32_t low, int32_t high) {
    try {
        TWriteGuard guard(*this);
        low = std::max(low, 0);
        high = std::min(high, GetCount() - 1);
        if (low >= high) return;
        struct TEntry {
            QString Key;
            TObject* Object;
        };
        std::vector<TEntry> entries;
        entries.reserve(static_cast<size_t>(high - low + 1));
        // Keys and objects are gathered before the first SetItemAt, so a throw from GetSortKey
        // leaves the list as it was. An object that is no TCustomContactRepository keeps its
        // stored key.
        for (int32_t i = low; i <= high; ++i) {
            TEntry entry{GetKey(i), GetObject(i)};
            if (auto* row = dynamic_cast<const TCustomContactRepository*>(entry.Object))
                row->GetSortKey(columnType, entry.Key);
            entries.push_back(std::move(entry));
        }
        // A library sort rather than a hand-written one: no quadratic run or deep recursion on the many
        // equal keys a directory has (empty departments, common last names).
        const TCompareFunc compare = CompareFunc();
        std::stable_sort(entries.begin(), entries.end(),
                         [compare](const TEntry& a, const TEntry& b) { return compare(a.Key, b.Key) < 0; });
        for (int32_t i = low; i <= high; ++i)
            SetItemAt(i, entries[static_cast<size_t>(i - low)].Key,
                      entries[static_cast<size_t>(i - low)].Object);
    } catch (...) {
        GP_LogCaughtException("TFilterSearchList.QuickSort");
    }
}
