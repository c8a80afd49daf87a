/*
 * Looks up, adds and removes phone rows by reduced number; the duplicate test and the change it
 * decides run under one write guard.
 */
#include "presence/model/ContactStatusNumberSearchList.h"

#include "core/LoggingFrontEnd.h"

TContactStatusNumberSearchList* G_ContactStatusNumberSearchList = nullptr;

QString TContactStatusNumberSearchList::KeyOf(const IPhoneRow* row) {
    return ReturnNumericOnlyString(row->Number().trimmed());
}

bool TContactStatusNumberSearchList::AddPhone(IPhoneRow* row) {
    TWriteGuard guard(*this);
    if (IndexOfObject(row) >= 0) return false;
    Add(KeyOf(row), row);
    return true;
}

void TContactStatusNumberSearchList::RemovePhone(const IPhoneRow* row) {
    TWriteGuard guard(*this);
    // Searches by object, not key, so a row whose number has since changed is still found.
    for (int index = IndexOfObject(row); index >= 0; index = IndexOfObject(row))
        ExtractByIndex(index);
}

IPresenceContact* TContactStatusNumberSearchList::FindContact(const QString& key) const {
    const IPhoneRow* row = Find(key);
    return row ? row->Contact() : nullptr;
}
