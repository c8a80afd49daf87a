/*
 * Caches one entry per address and answers status and note queries from it. The sorted list finds
 * entries by binary search but doesn't own them; the contact manager creates and frees them. A
 * query takes the manager's lock, finds or adds the entry, has it updated and then reads its
 * fields. Exceptions end in the manager's public methods, which log them and return a neutral
 * value.
 */
#include "presence_driver/ManageContacts.h"

#include "presence_driver/LCSLog.h"
#include "presence_driver/SkypeAutomation.h"

#include <QLocale>

namespace venlow {

// --- search list ------------------------------------------------------------------------------------

TCustomBinarySearchList::TCustomBinarySearchList() : FCollator(QLocale()) {
    // Addresses that differ only in case are therefore the same key and share one entry. The items
    // are sorted by this collator, so changing its settings once there are items would break both
    // searches.
    FCollator.setCaseSensitivity(Qt::CaseInsensitive);
}

TCustomBinarySearchList::~TCustomBinarySearchList() {
    Clear();
}

int TCustomBinarySearchList::CompareFunc(const QString& a, const QString& b) const {
    return FCollator.compare(a, b);
}

void TCustomBinarySearchList::CheckIndex(int index) const {
    if (index < 0 || index >= GetCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// Goes on to the left after a match, to reach the first of equal keys. With keys a, b, b, c and
// the key b, index 1 matches, the search narrows to index 0, finds a smaller and ends with 1.
int TCustomBinarySearchList::IndexOf(const QString& key) const {
    int lo = 0;
    int hi = GetCount() - 1;
    int found = -1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = CompareFunc(key, FItems[mid].Key());
        if (c > 0) {
            lo = mid + 1;
        } else if (c < 0) {
            hi = mid - 1;
        } else {
            found = mid;
            hi = mid - 1; // the first of equal keys
        }
    }
    return found;
}

// Equal keys send the search to the right, so the result lies behind them. With a, b, b, c the key
// b gives 3, while c ends at 4, the count, and so gives -1.
int TCustomBinarySearchList::FindInsertPosition(const QString& key) const {
    int lo = 0;
    int hi = GetCount() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (CompareFunc(key, FItems[mid].Key()) >= 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return lo < GetCount() ? lo : -1;
}

int TCustomBinarySearchList::Add(const QString& key, TPersonaEntry* entry) {
    const int position = FindInsertPosition(key);
    // Here -1 means "append" and is no failure; Add passes it on to its caller as it is.
    if (position < 0)
        FItems.emplace_back(key, entry);
    else
        FItems.emplace(FItems.begin() + position, key, entry);
    return position;
}

QString TCustomBinarySearchList::GetKey(int index) const {
    CheckIndex(index);
    return FItems[index].Key();
}

TPersonaEntry* TCustomBinarySearchList::GetObject(int index) const {
    CheckIndex(index);
    return FItems[index].Entry();
}

void TCustomBinarySearchList::Delete(int index) {
    CheckIndex(index);
    FItems[index].SetEntry(nullptr);
    FItems.erase(FItems.begin() + index);
}

// Removing from the end avoids moving the remaining items. The entries themselves are not freed,
// so their owner must do that beforehand.
void TCustomBinarySearchList::Clear() {
    while (!FItems.empty())
        Delete(GetCount() - 1);
}

// --- contact manager --------------------------------------------------------------------------------

TContactManager::TContactManager() {
    try {
        // Made before the API is chosen, so that a failure there still leaves a usable list. The
        // constructor swallows exceptions, which is why other methods test FList for null.
        FList = std::make_unique<TBinarySearchList>();
        if (SelectedAPI().isEmpty()) SetSelectedAPI(GetAPIFromVersion());
    } catch (...) {
        LogCaughtException("ManageContacts", "TContactManager.Create");
    }
}

TContactManager::~TContactManager() {
    try {
        // Must come before the list goes: the list holds plain pointers, and dropping it first
        // would leak the entries.
        ClearContactList();
        FList.reset();
    } catch (...) {
        LogCaughtException("ManageContacts", "TContactManager.Destroy");
    }
}

void TContactManager::ClearContactList() {
    try {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        if (!FList) throw ENilReference(QStringLiteral("Access violation: no contact list"));
        TBinarySearchList& list = *FList;
        while (list.GetCount() > 0) {
            const int last = list.GetCount() - 1;
            // Takes over the entry before its item is deleted and frees it at the end of each
            // pass. Pointers handed out earlier by RetrieveContact or FetchAndUpdateContact are
            // invalid from then on.
            const std::unique_ptr<TPersonaEntry> entry(list.GetObject(last));
            list.Delete(last);
        }
    } catch (...) {
        LogCaughtException("ManageContacts", "TContactManager.ClearContactList");
    }
}

// The caller must hold FLock. An address in another letter case finds the existing entry, which
// keeps the spelling it was first added with.
TPersonaEntry* TContactManager::FindOrAdd(const QString& address, bool& added) {
    if (!FList) throw ENilReference(QStringLiteral("Access violation: no contact list"));
    added = false;
    const int index = FList->IndexOf(address);
    if (index >= 0) return FList->GetObject(index);
    // Owned here until the list has taken the pointer, so an exception from Add frees the entry.
    // After release it is reachable through the list, and a failing SetSipUri doesn't leak it.
    auto entry = std::make_unique<TPersonaEntry>();
    FList->Add(address, entry.get());
    added = true;
    TPersonaEntry* result = entry.release();
    result->SetSipUri(address);
    return result;
}

TPersonaEntry* TContactManager::RetrieveContact(const QString& address) {
    try {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        bool added = false;
        TPersonaEntry* entry = FindOrAdd(address, added);
        // Only an entry that was already cached is refreshed; a newly added one is returned as
        // FindOrAdd left it.
        if (!added) entry->Refresh();
        return entry;
    } catch (...) {
        LogCaughtException("ManageContacts", "TContactManager.RetrieveContact");
        return nullptr;
    }
}

TPersonaEntry* TContactManager::FetchAndUpdateContact(const QString& address) {
    try {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        bool added = false;
        TPersonaEntry* entry = FindOrAdd(address, added);
        // A new or failed entry is initialised and then read in the same call.
        if (!entry->Initialized()) entry->Initialize();
        // Tested again because Initialize may not have succeeded. The entry is then returned
        // without a status update, and callers look at its error code.
        if (entry->Initialized()) entry->UpdateStatus();
        return entry;
    } catch (...) {
        LogCaughtException("ManageContacts", "TContactManager.FetchAndUpdateContact");
        return nullptr;
    }
}

int32_t TContactManager::GetContactStatus(const QString& address) {
    try {
        // One lock over the update and the read: an entry export re-initialising the entry in between
        // would otherwise show through as status 0.
        std::lock_guard<std::recursive_mutex> guard(FLock);
        // Takes FLock a second time on this thread, which works only because the mutex is
        // recursive.
        TPersonaEntry* entry = FetchAndUpdateContact(address);
        if (entry == nullptr) return 0;
        const TPersonaEntry::TStatusFields fields = entry->StatusFields();
        return fields.ErrorCode != 0 ? fields.ErrorCode : fields.Status;
    } catch (...) {
        LogCaughtException("ManageContacts", "TContactManager.GetContactStatus");
        return 0;
    }
}

QString TContactManager::GetContactNotes(const QString& address) {
    try {
        // One lock over the update and the read: an entry export re-initialising the entry in between
        // would otherwise show through as status 0.
        std::lock_guard<std::recursive_mutex> guard(FLock);
        TPersonaEntry* entry = FetchAndUpdateContact(address);
        if (entry == nullptr) return {};
        const TPersonaEntry::TStatusFields fields = entry->StatusFields();
        // An entry with an error code, an entry without a note and a failed call all give the same
        // empty text.
        return fields.ErrorCode == 0 ? fields.Notes : QString();
    } catch (...) {
        LogCaughtException("ManageContacts", "TContactManager.GetContactStatus");
        return {};
    }
}

QString TContactManager::GetContactStatusAndNotes(const QString& address) {
    try {
        // One lock over the update and the read: an entry export re-initialising the entry in between
        // would otherwise show through as status 0.
        std::lock_guard<std::recursive_mutex> guard(FLock);
        TPersonaEntry* entry = FetchAndUpdateContact(address);
        if (entry == nullptr) return QStringLiteral(";");
        const TPersonaEntry::TStatusFields fields = entry->StatusFields();
        if (fields.ErrorCode != 0) return QString::number(fields.ErrorCode) + QLatin1Char(';');
        // Status 3 with the note "Lunch" gives "3;Lunch", and error code -5 gives "-5;". The
        // status is written unsigned, so -1 would appear as 4294967295. A note may itself contain
        // a semicolon, so only the first one separates the parts.
        return QString::number(static_cast<uint32_t>(fields.Status)) + QLatin1Char(';') + fields.Notes;
    } catch (...) {
        LogWith([] {
            return "\"Exception\",\"TContactManager.GetContactStatusAndNotes\",\"" +
                   CurrentExceptionMessage() + "\"";
        });
        return QStringLiteral(";");
    }
}

// A missing list is logged and counted as 0, the same answer as for an empty cache.
int32_t TContactManager::Count() {
    try {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        if (!FList) throw ENilReference(QStringLiteral("Access violation: no contact list"));
        return FList->GetCount();
    } catch (...) {
        LogCaughtException("ManageContacts", "TContactManager.Count");
        return 0;
    }
}

} // namespace venlow
