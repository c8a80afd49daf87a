#pragma once
// A list of (key text, object) pairs kept in ascending ordinal order of the keys (UTF-16 code unit by code
// unit, case-sensitive), without duplicate keys. The permission model keeps its lookups in these lists.
// With UseLock every operation holds the list's own re-entrant lock; with OwnsObjects the list frees the
// objects it removes, replaces or clears.

#include "core/Object.h"

#include <QString>

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

// Returns the text unchanged when it has at least width characters, else padded on the right with pad.
QString PadRight(const QString& text, int width, QChar pad = QLatin1Char(' '));

class TGenericObjectList : public TObject {
public:
    TGenericObjectList() = default;
    TGenericObjectList(bool useLock, bool ownsObjects) : FUseLock(useLock), FOwnsObjects(ownsObjects) {}
    ~TGenericObjectList() override;
    TGenericObjectList(const TGenericObjectList&) = delete;
    TGenericObjectList& operator=(const TGenericObjectList&) = delete;

    bool UseLock() const { return FUseLock; }
    void SetUseLock(bool value) { FUseLock = value; }
    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool value) { FOwnsObjects = value; }

    // The index of the key's entry, else the index before which the key belongs; -1 when it belongs after
    // the last entry or the list is empty.
    int32_t FindInsertIndex(const QString& key) const;
    int32_t IndexOfKey(const QString& key) const;
    TObject* FindObject(const QString& key) const;
    template <class T> T* Find(const QString& key) const { return static_cast<T*>(FindObject(key)); }
    // Removes the entry without freeing its object; the object, or null.
    TObject* Extract(const QString& key);
    // Inserts in key order, or replaces the object of an existing key (freeing the old one when owning).
    bool AddOrReplace(const QString& key, TObject* object);
    // Removes the entry (freeing its object when owning); false when the key is absent.
    bool RemoveKey(const QString& key);
    void Clear();

    int32_t Count() const;
    QString Key(int32_t index) const;
    TObject* Object(int32_t index) const;

    // Holds the list's lock (when UseLock) for a compound operation of a derived list.
    class TGuard {
    public:
        explicit TGuard(const TGenericObjectList& list);
        ~TGuard();
        TGuard(const TGuard&) = delete;
        TGuard& operator=(const TGuard&) = delete;

    private:
        std::recursive_mutex* FMutex;
    };

private:
    int32_t SearchUnlocked(const QString& key, bool& found) const;
    void FreeObject(TObject* object) const;

    std::vector<std::pair<QString, TObject*>> FItems;
    mutable std::recursive_mutex FLock;
    bool FUseLock = false;
    bool FOwnsObjects = false;
};

// An owning, locked primary list under the items' own reference, with a second list, KeyIndex (locked,
// not owning), under a composite key. KeyIndex only ever refers to objects held by the primary list: an
// item is indexed under at most one key, and that entry goes when the item is replaced, extracted or
// removed. Where two items share a composite key, the first one added holds it.
class TCompositeKeyList : protected TGenericObjectList {
public:
    TCompositeKeyList();
    ~TCompositeKeyList() override;

    using TGenericObjectList::Count;
    using TGenericObjectList::Key;
    using TGenericObjectList::Object;
    const TGenericObjectList& Items() const { return *this; }
    const TGenericObjectList& KeyIndex() const { return FKeyIndex; }

    // Takes the item out of both lists without freeing it; null when the reference is absent.
    TObject* ExtractRef(const QString& ref);
    // Frees the item under the reference; false when absent.
    bool RemoveRef(const QString& ref);
    TObject* FindRef(const QString& ref) const;
    TObject* FindComposite(const QString& key) const;
    void Clear();

protected:
    // Stores the item under its reference and, when its composite key is free, in KeyIndex.
    void AddItem(const QString& ref, const QString& compositeKey, TObject* item);

private:
    void Unindex(TObject* item);

    TGenericObjectList FKeyIndex{true, false};
    std::unordered_map<const TObject*, QString> FIndexedUnder; // item -> its KeyIndex key
};
