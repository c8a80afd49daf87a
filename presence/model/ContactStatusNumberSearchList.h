#pragma once
// The index of the phone rows of contacts that count as unavailable, keyed by the number reduced to its
// dialable characters, so that a caller's number finds an unavailable contact. Presence statuses on any
// thread write it; the lock makes each step atomic.

#include "core/CustomSearchList.h"
#include "presence/model/PhoneRow.h"

class TContactStatusNumberSearchList : public TSearchList<IPhoneRow> {
public:
    TContactStatusNumberSearchList() : TSearchList<IPhoneRow>(true) {}

    // The key of a row: its number trimmed and reduced to digits, blanks and "#()*+".
    static QString KeyOf(const IPhoneRow* row);
    // Adds the row unless it is listed already; false when it was.
    bool AddPhone(IPhoneRow* row);
    // Removes the row wherever it is listed.
    void RemovePhone(const IPhoneRow* row);
    bool Contains(const IPhoneRow* row) const { return IndexOfObject(row) >= 0; }
    // The contact whose row is listed under the key; nullptr when none.
    IPresenceContact* FindContact(const QString& key) const;
};

// The console's index while it exists (made and freed by the main window).
extern TContactStatusNumberSearchList* G_ContactStatusNumberSearchList;
