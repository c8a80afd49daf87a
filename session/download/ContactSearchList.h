#pragma once
// A sorted contact list with the list views bound to it. Freeing the list detaches every view that
// still shows it, so no view keeps drawing from freed memory.

#include "core/CustomSearchList.h"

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
