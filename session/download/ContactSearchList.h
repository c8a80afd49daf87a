#pragma once
// A sorted contact list with the list views bound to it. Freeing the list detaches every view that
// still shows it, so no view keeps drawing from freed memory.

#include "core/CustomSearchList.h"

#include <cstdint>
#include <vector>

class TContactSearchList;

// A list view that can show a contact list.
class IContactListView {
public:
    virtual ~IContactListView() = default;
    virtual bool ShowsList(const TContactSearchList* list) const = 0;
    virtual void DetachList() = 0;
};

class TContactSearchList : public TCustomSearchList {
public:
    using TCustomSearchList::TCustomSearchList;
    ~TContactSearchList() override;

    std::vector<IContactListView*> BoundViews; // not owned
};

// The contacts of a filter search result, sortable by any display column.
class TFilterSearchList : public TContactSearchList {
public:
    using TContactSearchList::TContactSearchList;
    // Sorts the entries from low to high (inclusive) by their contacts' current sort keys for the column
    // type, in the list's comparer's order; every entry of the range takes its contact's current key, so
    // that the list stays searchable. Entries of equal keys keep their order.
    void QuickSort(int32_t columnType, int32_t low, int32_t high);
    static void QuickSort(TFilterSearchList& list, int32_t columnType, int32_t low, int32_t high) {
        list.QuickSort(columnType, low, high);
    }
};
