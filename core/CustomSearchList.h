#pragma once
// Sorted, keyed list of objects with binary search: the base of the console's lists of contacts, queues,
// lines, display columns and more, and a plain sorted text-to-object map where nothing more is needed.

#include "core/Object.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <span>
#include <type_traits>
#include <vector>

// Multi-read, exclusive-write lock. Recursive on both sides, and a thread that holds the write side may
// also take the read side (a plain recursive QReadWriteLock would deadlock there). Taking the write side
// while holding only the read side is not supported. A thread counts the read sides it holds itself, so
// that taking one again costs no more than a look at that count: every search list operation takes it.
class TMultiReadExclusiveWriteSynchronizer {
public:
    TMultiReadExclusiveWriteSynchronizer() = default;
    TMultiReadExclusiveWriteSynchronizer(const TMultiReadExclusiveWriteSynchronizer&) = delete;
    TMultiReadExclusiveWriteSynchronizer& operator=(const TMultiReadExclusiveWriteSynchronizer&) = delete;

    void BeginRead();
    void EndRead();
    void BeginWrite();
    void EndWrite();
    // The calling thread holds the write side.
    bool WritingThread() const;

private:
    // Taken once by a thread, however often it takes the side.
    std::shared_mutex FLock;
    std::atomic<void*> FWriter{nullptr};
    int FWriteDepth = 0;       // touched only by the writer
    int FReadsInsideWrite = 0; // touched only by the writer
};

// Asks for a text's characters and the count of its shares ahead of their use: for walks that come to
// texts made long before, each in memory of its own, to have several of them on the way at once.
inline void GP_PrefetchText(const QString& text) {
    const auto chars = reinterpret_cast<uintptr_t>(text.constData());
    __builtin_prefetch(reinterpret_cast<const void*>(chars));
    // The count of its shares, just before the characters.
    __builtin_prefetch(reinterpret_cast<const void*>(chars - 16));
}

// One item of a search list; made and freed by the list only.
class TCustomSearchValue {
public:
    TCustomSearchValue(QString key, TObject* data) : FKey(std::move(key)), FData(data) {}
    const QString& Key() const { return FKey; }
    TObject* Data() const { return FData; }

private:
    friend class TCustomSearchList;
    QString FKey;
    TObject* FData;
};

// Negative, 0 or positive as the first text sorts before, equal to or after the second.
using TCompareFunc = int (*)(const QString&, const QString&);

class TCustomSearchList : public TObject {
public:
    // Create: no lock.
    TCustomSearchList();
    // CreateSynchronized: with useLock every operation takes the read or write side of a
    // multi-read, exclusive-write lock, so several threads may read while one writes.
    explicit TCustomSearchList(bool useLock);
    ~TCustomSearchList() override;
    TCustomSearchList(const TCustomSearchList&) = delete;
    TCustomSearchList& operator=(const TCustomSearchList&) = delete;

    bool OwnsObjects() const { return FOwnsObjects; }
    // Owners set this right after construction, before the first item is added.
    void SetOwnsObjects(bool value) { FOwnsObjects = value; }
    bool Synchronized() const { return FSynchronized; }
    TCompareFunc CompareFunc() const { return FCompareFunc; }

    // "String Search" chooses the case-insensitive comparer, any other text the case-sensitive one.
    // Choose before adding the first item: the order is kept only for the comparer in force then.
    void SetSearchType(const QString& searchType);

    // Inserts after every item with an equal key; returns the item's index.
    int Add(const QString& key, TObject* object);
    // Adds many items under one write lock and one sort: the same order as adding them one by one with
    // Add, in their order, but without moving the list's tail for each of them.
    void AddRange(std::vector<TCustomSearchValue> items);
    // As AddRange, for items the caller knows to be in the comparer's strict order already: ascending for
    // a positive direction, descending for a negative one (0: not known, as AddRange). They are not
    // compared among themselves again.
    void AddRangeOrdered(std::vector<TCustomSearchValue> items, int direction);
    // As AddRange, but the items are sorted in only when the list is next used (read, changed or
    // counted), together with any others added so since: for a list that a large download fills long
    // before anyone looks in it. A list without a lock sorts them in at once.
    void AddRangeLater(std::vector<TCustomSearchValue> items);
    // Lowest index of an equal key, or -1.
    int IndexOf(const QString& key) const;
    // As IndexOf, trying first the items next to the hint, which it then sets to the index found (left as
    // it was when none is): a walk that looks keys up in the list's order, or in reverse, finds each one
    // with a comparison or two instead of a binary search.
    int IndexOfNear(const QString& key, int& hint) const;
    // First item holding exactly this reference, or -1.
    int IndexOfObject(const TObject* object) const;
    // First key not less than the text; the last index when every key is less; -1 on an empty list.
    int FindNearest(const QString& text) const;
    // As FindNearest, comparing with each key stripped of every one of the given characters.
    int FindNearestIgnoring(const QString& text, const QString& ignoredChars) const;
    int GetCount() const;

    // Every object in the list's order, read in one locked step: for a walk over the whole list that
    // does not change it, instead of a look at the count and the item for each step.
    std::vector<TObject*> GetObjects() const;

    // These raise EListError for an index outside 0..count-1.
    QString GetKey(int index) const;
    TObject* GetObject(int index) const;
    // The replaced object is never freed.
    void SetObject(int index, TObject* object);
    // Frees the item's object when the list owns its objects.
    void Delete(int index);

    // Deletes from the last item to the first, each step under the write lock on its own; a list that
    // does not own its objects drops every item in one step.
    void Clear();
    // Remove the item and hand its object to the caller, never freeing it; nullptr when not found.
    TObject* ExtractByKey(const QString& key);
    TObject* ExtractByIndex(int index);

protected:
    // The object of the first equal key, or nullptr; the look-up and the read are one locked step.
    TObject* FindObject(const QString& key) const;
    // As FindObject, through IndexOfNear with the walk's hint. A walk that goes on to read the objects it
    // finds gives their size: the objects a few steps ahead in its direction are asked for meanwhile (up to
    // that many bytes of each).
    TObject* FindObjectNear(const QString& key, int& hint, size_t objectBytes = 0) const;
    // As FindObjectNear for each key in turn, all in one locked step: the object of each (nullptr for
    // none) goes to found at the key's place, which has room for them all.
    void FindObjectsNear(std::span<const QString* const> keys, int& hint, std::span<TObject*> found,
                         size_t objectBytes = 0) const;
    // Replaces the key and the object of an item in place, for subclasses that sort a range themselves
    // and keep the keys in the comparer's order.
    void SetItemAt(int index, const QString& key, TObject* object);
    // Appends items that are already in the comparer's order and sort after (or equal to) the last item,
    // without comparing them: for subclasses that fill a list from another in one go.
    void AppendSorted(std::vector<TCustomSearchValue> items);

    // For subclasses that need several steps to be atomic: hold a read or write guard around them.
    // A write guard may enclose the list's own operations, which take the lock again.
    class TReadGuard {
    public:
        explicit TReadGuard(const TCustomSearchList& list);
        ~TReadGuard();
        TReadGuard(const TReadGuard&) = delete;
        TReadGuard& operator=(const TReadGuard&) = delete;

    private:
        friend class TCustomSearchList;
        const TCustomSearchList* FList;
        TMultiReadExclusiveWriteSynchronizer* FLock;
    };
    class TWriteGuard {
    public:
        explicit TWriteGuard(TCustomSearchList& list) : TWriteGuard(list, true) {}
        ~TWriteGuard();
        TWriteGuard(const TWriteGuard&) = delete;
        TWriteGuard& operator=(const TWriteGuard&) = delete;

    private:
        friend class TCustomSearchList;
        // Without sortIn, items added for later stay so.
        TWriteGuard(TCustomSearchList& list, bool sortIn);
        const TCustomSearchList* FList;
        TMultiReadExclusiveWriteSynchronizer* FLock;
    };

    // The items, read without taking the lock again for each of them: the guard held on this list keeps
    // them as they are for as long as it lives. A guard of another list raises EListError.
    std::span<const TCustomSearchValue> Items(const TReadGuard& guard) const;
    std::span<const TCustomSearchValue> Items(const TWriteGuard& guard) const;

private:
    // Lower and upper bound of the text among the keys (keys optionally stripped of characters).
    int LowerBound(const QString& text, const QString* ignoredChars) const;
    int UpperBound(const QString& text) const;
    // IndexOf and IndexOfNear for callers that hold the lock already.
    int IndexOfUnlocked(const QString& key) const;
    int IndexOfNearUnlocked(const QString& key, int& hint, size_t objectBytes = 0) const;
    void CheckIndex(int index) const;
    int CountUnlocked() const { return static_cast<int>(FItems.size()); }
    // AddRange under the write lock held; knownOrder as AddRangeOrdered's direction.
    void AddRangeUnlocked(std::vector<TCustomSearchValue> items, int knownOrder = 0);
    // Sorts in what AddRangeLater left; under the write lock. What the list holds stays the same: only how.
    void SortInLater() const;

    // The lock of a list made with one, and the items added for later, which only such a list keeps (the
    // many small lists without a lock stay small).
    struct TSync {
        TMultiReadExclusiveWriteSynchronizer Lock;
        std::vector<TCustomSearchValue> Later;
        std::atomic<bool> AnyLater{false};
    };

    std::vector<TCustomSearchValue> FItems;
    bool FOwnsObjects = false;
    bool FSynchronized = false;
    std::unique_ptr<TSync> FSync;
    TCompareFunc FCompareFunc;
};

// Typed view of a search list whose objects are all of class T.
template <class T> class TSearchList : public TCustomSearchList {
    static_assert(std::is_base_of_v<TObject, T>, "search list items derive from TObject");

public:
    using TCustomSearchList::TCustomSearchList;

    int Add(const QString& key, T* item) { return TCustomSearchList::Add(key, item); }
    T* GetItem(int index) const { return static_cast<T*>(GetObject(index)); }
    std::vector<T*> GetItems() const {
        std::vector<T*> items;
        for (TObject* object : GetObjects())
            items.push_back(static_cast<T*>(object));
        return items;
    }
    void SetItem(int index, T* item) { SetObject(index, item); }
    // The object of the first equal key, or nullptr; the look-up and the read are one locked step.
    T* Find(const QString& key) const { return static_cast<T*>(FindObject(key)); }
    // As Find, through IndexOfNear with the walk's hint.
    T* FindNear(const QString& key, int& hint) const {
        return static_cast<T*>(FindObjectNear(key, hint, sizeof(T)));
    }
    // As FindNear for each key in turn, in one locked step: the object of each (a T, or nullptr for none)
    // goes to found at the key's place, which has room for them all.
    void FindNearMany(std::span<const QString* const> keys, int& hint, std::span<TObject*> found) const {
        FindObjectsNear(keys, hint, found, sizeof(T));
    }
    T* ExtractByKey(const QString& key) { return static_cast<T*>(TCustomSearchList::ExtractByKey(key)); }
    T* ExtractByIndex(int index) { return static_cast<T*>(TCustomSearchList::ExtractByIndex(index)); }
};
