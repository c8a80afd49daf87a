#pragma once
// The contact cache: one entry per address asked about, in a list sorted by address (locale-aware, without
// regard to case) with binary search, behind one lock.

#include "presence_driver/PersonaEntry.h"

#include <QCollator>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace venlow {

// One list item; the list owns the item, not the entry.
class TCustomSearchValue {
public:
    TCustomSearchValue(QString key, TPersonaEntry* entry) : FKey(std::move(key)), FEntry(entry) {}
    const QString& Key() const { return FKey; }
    TPersonaEntry* Entry() const { return FEntry; }
    void SetEntry(TPersonaEntry* entry) { FEntry = entry; }

private:
    QString FKey;
    TPersonaEntry* FEntry;
};

// Items kept sorted by key; equal keys keep their order of addition. Not locked: the owner locks.
class TCustomBinarySearchList {
public:
    TCustomBinarySearchList();
    virtual ~TCustomBinarySearchList();
    TCustomBinarySearchList(const TCustomBinarySearchList&) = delete;
    TCustomBinarySearchList& operator=(const TCustomBinarySearchList&) = delete;

    // Negative, 0 or positive: the order of the default locale when the list was made (the user's, unless
    // the program chose another), ignoring case.
    int CompareFunc(const QString& a, const QString& b) const;
    // Inserts after every equal key; the position, or -1 when the item went to the end.
    int Add(const QString& key, TPersonaEntry* entry);
    // The lowest index with an equal key, or -1.
    int IndexOf(const QString& key) const;
    // The index of the first key that sorts after the key, or -1 when none does.
    int FindInsertPosition(const QString& key) const;
    int GetCount() const { return static_cast<int>(FItems.size()); }
    // These throw EListError for an index out of range.
    QString GetKey(int index) const;
    TPersonaEntry* GetObject(int index) const;
    // Removes the item; the entry is not freed.
    void Delete(int index);
    void Clear();

private:
    void CheckIndex(int index) const;

    QCollator FCollator;
    std::vector<TCustomSearchValue> FItems;
};

class TBinarySearchList : public TCustomBinarySearchList {};

class TContactManager {
public:
    // Settles the selected API when nothing has yet.
    TContactManager();
    ~TContactManager();
    TContactManager(const TContactManager&) = delete;
    TContactManager& operator=(const TContactManager&) = delete;

    // The address's entry, made when missing and read afresh from the client when present. The caller uses
    // it outside the cache lock; it lives as long as the manager.
    TPersonaEntry* RetrieveContact(const QString& address);
    // The address's entry with its status and note read again.
    TPersonaEntry* FetchAndUpdateContact(const QString& address);
    // The error marker when set, else the status; 0 without an entry.
    int32_t GetContactStatus(const QString& address);
    // The note unless an error marker is set; empty without an entry.
    QString GetContactNotes(const QString& address);
    // "status;note", "marker;" or ";" without an entry.
    QString GetContactStatusAndNotes(const QString& address);
    int32_t Count();
    void ClearContactList();

private:
    // Under the lock: the entry of the address, made and added when missing (added tells which).
    TPersonaEntry* FindOrAdd(const QString& address, bool& added);

    std::unique_ptr<TBinarySearchList> FList;
    std::recursive_mutex FLock;
};

} // namespace venlow
