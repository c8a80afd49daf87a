#include "core/CustomSearchList.h"

#include "core/CommonGenproc.h"
#include "core/Exception.h"

#include <QThread>

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

// ---- TMultiReadExclusiveWriteSynchronizer ----

namespace {

// The read sides the calling thread holds, each with how many times it took it: only the first takes the
// lock, so a writer waiting meanwhile never blocks a thread on a side it holds already.
struct TReadHold {
    const TMultiReadExclusiveWriteSynchronizer* Lock;
    int Depth;
};
thread_local std::vector<TReadHold> GReadHolds;

TReadHold* FindReadHold(const TMultiReadExclusiveWriteSynchronizer* lock) {
    for (TReadHold& hold : GReadHolds)
        if (hold.Lock == lock) return &hold;
    return nullptr;
}

} // namespace

void TMultiReadExclusiveWriteSynchronizer::BeginRead() {
    if (FWriter.load(std::memory_order_acquire) == QThread::currentThreadId()) {
        ++FReadsInsideWrite;
        return;
    }
    if (TReadHold* hold = FindReadHold(this)) {
        ++hold->Depth;
        return;
    }
    FLock.lock_shared();
    GReadHolds.push_back({this, 1});
}

void TMultiReadExclusiveWriteSynchronizer::EndRead() {
    if (FReadsInsideWrite > 0 && FWriter.load(std::memory_order_acquire) == QThread::currentThreadId()) {
        --FReadsInsideWrite;
        return;
    }
    TReadHold* hold = FindReadHold(this);
    if (!hold || --hold->Depth > 0) return;
    *hold = GReadHolds.back();
    GReadHolds.pop_back();
    FLock.unlock_shared();
}

void TMultiReadExclusiveWriteSynchronizer::BeginWrite() {
    if (WritingThread()) {
        ++FWriteDepth;
        return;
    }
    FLock.lock();
    FWriteDepth = 1;
    FWriter.store(QThread::currentThreadId(), std::memory_order_release);
}

bool TMultiReadExclusiveWriteSynchronizer::WritingThread() const {
    return FWriter.load(std::memory_order_acquire) == QThread::currentThreadId();
}

void TMultiReadExclusiveWriteSynchronizer::EndWrite() {
    if (--FWriteDepth > 0) return;
    FWriter.store(nullptr, std::memory_order_release);
    FLock.unlock();
}

// ---- TCustomSearchList ----

namespace {

// Room for that many more items, grown by half again at least: a list filled batch by batch (a download's
// thousand records at a time) would otherwise move all its items for every batch.
void ReserveFor(std::vector<TCustomSearchValue>& items, size_t more) {
    const size_t need = items.size() + more;
    if (need <= items.capacity()) return;
    items.reserve(std::max(need, items.capacity() + items.capacity() / 2));
}

} // namespace

TCustomSearchList::TCustomSearchList() : FCompareFunc(&GP_CompareTextCaseSensitive) {}

TCustomSearchList::TCustomSearchList(bool useLock)
    : FSynchronized(useLock), FSync(useLock ? std::make_unique<TSync>() : nullptr),
      FCompareFunc(&GP_CompareTextCaseSensitive) {}

TCustomSearchList::~TCustomSearchList() {
    Clear();
}

TCustomSearchList::TReadGuard::TReadGuard(const TCustomSearchList& list)
    : FList(&list), FLock(list.FSync ? &list.FSync->Lock : nullptr) {
    if (!FLock) return;
    FLock->BeginRead();
    // Items added for later are sorted in before anything is read. A reader cannot take the write side
    // while it holds the read side: it lets go, has them sorted in, and reads again. While it holds the
    // read side no writer adds more, so a guard taken inside this one finds none.
    while (list.FSync->AnyLater.load(std::memory_order_acquire)) {
        if (FLock->WritingThread()) {
            list.SortInLater();
            break;
        }
        FLock->EndRead();
        FLock->BeginWrite();
        list.SortInLater();
        FLock->EndWrite();
        FLock->BeginRead();
    }
}
TCustomSearchList::TReadGuard::~TReadGuard() {
    if (FLock) FLock->EndRead();
}
TCustomSearchList::TWriteGuard::TWriteGuard(TCustomSearchList& list, bool sortIn)
    : FList(&list), FLock(list.FSync ? &list.FSync->Lock : nullptr) {
    if (!FLock) return;
    FLock->BeginWrite();
    if (sortIn) list.SortInLater();
}
TCustomSearchList::TWriteGuard::~TWriteGuard() {
    if (FLock) FLock->EndWrite();
}

void TCustomSearchList::SetSearchType(const QString& searchType) {
    FCompareFunc = searchType == QLatin1String("String Search") ? &GP_CompareTextIgnoreCase
                                                                : &GP_CompareTextCaseSensitive;
}

int TCustomSearchList::LowerBound(const QString& text, const QString* ignoredChars) const {
    if (FItems.empty()) return 0; // nothing to compare: the locale is not looked up
    const TCollationScope collation;
    // A download looks each new key up before filing it after the others: one comparison with the last
    // key, read a moment ago, tells it is new, without a search over keys long out of the cache.
    if (!ignoredChars && FCompareFunc(text, FItems.back().FKey) > 0) return CountUnlocked();
    int lo = 0;
    int hi = CountUnlocked() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const QString& key = FItems[mid].FKey;
        const int cmp =
            ignoredChars ? FCompareFunc(text, GP_RemoveChars(key, *ignoredChars)) : FCompareFunc(text, key);
        if (cmp > 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return lo;
}

int TCustomSearchList::UpperBound(const QString& text) const {
    if (FItems.empty()) return 0;
    const TCollationScope collation;
    // A key that sorts after (or with) the last one goes at the end: the common case of a list filled in
    // key order.
    if (FCompareFunc(text, FItems.back().FKey) >= 0) return CountUnlocked();
    int lo = 0;
    int hi = CountUnlocked() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (FCompareFunc(text, FItems[mid].FKey) < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return lo;
}

void TCustomSearchList::CheckIndex(int index) const {
    if (index < 0 || index >= CountUnlocked())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

int TCustomSearchList::Add(const QString& key, TObject* object) {
    TWriteGuard lock(*this);
    const int index = UpperBound(key);
    FItems.insert(FItems.begin() + index, TCustomSearchValue(key, object));
    return index;
}

void TCustomSearchList::AddRange(std::vector<TCustomSearchValue> items) {
    if (items.empty()) return;
    TWriteGuard lock(*this);
    AddRangeUnlocked(std::move(items));
}

void TCustomSearchList::AddRangeLater(std::vector<TCustomSearchValue> items) {
    if (items.empty()) return;
    if (!FSync) {
        AddRange(std::move(items));
        return;
    }
    TWriteGuard lock(*this, false);
    std::vector<TCustomSearchValue>& later = FSync->Later;
    if (later.empty())
        later = std::move(items);
    else
        later.insert(later.end(), std::make_move_iterator(items.begin()),
                     std::make_move_iterator(items.end()));
    FSync->AnyLater.store(true, std::memory_order_release);
}

void TCustomSearchList::SortInLater() const {
    if (!FSync || !FSync->AnyLater.load(std::memory_order_relaxed)) return;
    auto& list = const_cast<TCustomSearchList&>(*this);
    std::vector<TCustomSearchValue> later = std::exchange(list.FSync->Later, {});
    list.FSync->AnyLater.store(false, std::memory_order_release);
    list.AddRangeUnlocked(std::move(later));
}

void TCustomSearchList::AddRangeOrdered(std::vector<TCustomSearchValue> items, int direction) {
    if (items.empty()) return;
    TWriteGuard lock(*this);
    AddRangeUnlocked(std::move(items), direction);
}

void TCustomSearchList::AddRangeUnlocked(std::vector<TCustomSearchValue> items, int knownOrder) {
    if (items.empty()) return;
    const TCollationScope collation; // one order for the whole sort and merge
    const TCompareFunc compare = FCompareFunc;
    const auto less = [compare](const TCustomSearchValue& a, const TCustomSearchValue& b) {
        return compare(a.FKey, b.FKey) < 0;
    };
    // A few items into a long list: a binary search each costs fewer comparisons than a merge.
    if (items.size() < FItems.size() / 64) {
        for (TCustomSearchValue& item : items) {
            const int index = UpperBound(item.FKey);
            FItems.insert(FItems.begin() + index, std::move(item));
        }
        return;
    }
    // Stable: equal keys keep the order they came in, and the merge puts them after the list's own.
    // Batches often come in key order or in reverse (a holder walked from its end): those need no sort.
    const auto greater = [&less](const TCustomSearchValue& a, const TCustomSearchValue& b) {
        return less(b, a);
    };
    // Items known to be in strict order, ascending or descending, are not compared among themselves.
    if (knownOrder < 0)
        std::reverse(items.begin(), items.end());
    else if (knownOrder == 0 &&
             std::adjacent_find(items.begin(), items.end(), std::not_fn(greater)) == items.end())
        std::reverse(items.begin(), items.end()); // strictly descending: no equal keys to keep in order
    else if (knownOrder == 0 && !std::is_sorted(items.begin(), items.end(), less))
        std::stable_sort(items.begin(), items.end(), less);
    if (FItems.empty()) {
        FItems = std::move(items);
        return;
    }
    const auto middle = static_cast<std::ptrdiff_t>(FItems.size());
    const bool after = !less(items.front(), FItems.back());
    ReserveFor(FItems, items.size());
    std::move(items.begin(), items.end(), std::back_inserter(FItems));
    if (!after) std::inplace_merge(FItems.begin(), FItems.begin() + middle, FItems.end(), less);
}

void TCustomSearchList::AppendSorted(std::vector<TCustomSearchValue> items) {
    TWriteGuard lock(*this);
    if (FItems.empty()) {
        FItems = std::move(items);
        return;
    }
    ReserveFor(FItems, items.size());
    std::move(items.begin(), items.end(), std::back_inserter(FItems));
}

std::span<const TCustomSearchValue> TCustomSearchList::Items(const TReadGuard& guard) const {
    if (guard.FList != this) throw EListError(QStringLiteral("Items read under another list's lock"));
    return FItems;
}

std::span<const TCustomSearchValue> TCustomSearchList::Items(const TWriteGuard& guard) const {
    if (guard.FList != this) throw EListError(QStringLiteral("Items read under another list's lock"));
    return FItems;
}

int TCustomSearchList::IndexOf(const QString& key) const {
    TReadGuard lock(*this);
    return IndexOfUnlocked(key);
}

int TCustomSearchList::IndexOfUnlocked(const QString& key) const {
    const int index = LowerBound(key, nullptr);
    return index < CountUnlocked() && FCompareFunc(key, FItems[index].FKey) == 0 ? index : -1;
}

TObject* TCustomSearchList::FindObject(const QString& key) const {
    TReadGuard lock(*this);
    const int index = IndexOfUnlocked(key);
    return index < 0 ? nullptr : FItems[index].FData;
}

TObject* TCustomSearchList::FindObjectNear(const QString& key, int& hint, size_t objectBytes) const {
    TReadGuard lock(*this);
    const int index = IndexOfNearUnlocked(key, hint, objectBytes);
    return index < 0 ? nullptr : FItems[index].FData;
}

void TCustomSearchList::FindObjectsNear(std::span<const QString* const> keys, int& hint,
                                        std::span<TObject*> found, size_t objectBytes) const {
    TReadGuard lock(*this);
    for (size_t i = 0; i < keys.size(); ++i) {
        const int index = IndexOfNearUnlocked(*keys[i], hint, objectBytes);
        found[i] = index < 0 ? nullptr : FItems[index].FData;
    }
}

int TCustomSearchList::IndexOfNear(const QString& key, int& hint) const {
    TReadGuard lock(*this);
    return IndexOfNearUnlocked(key, hint);
}

int TCustomSearchList::IndexOfNearUnlocked(const QString& key, int& hint, size_t objectBytes) const {
    // The few comparisons next to the hint take no collation scope: looking the locale up costs as much as
    // the comparisons, and references and numbers are ordered without the collator. The binary search
    // behind them takes its own.
    const int count = CountUnlocked();
    if (hint >= 0 && hint < count) {
        // The hint's key tells which neighbour to try: the key is found there when it is the lowest
        // equal key, one equal to the key with a lower one before it.
        const int atHint = FCompareFunc(key, FItems[hint].FKey);
        const auto lowerBefore = [&](int index) {
            return index == 0 || FCompareFunc(key, FItems[index - 1].FKey) > 0;
        };
        // The same text is an equal key for every comparer; only another text takes the comparer. A walk's
        // next key is mostly the very text of the neighbour it tries.
        const auto equalAt = [&](int index) {
            const QString& other = FItems[index].FKey;
            return key == other || FCompareFunc(key, other) == 0;
        };
        // A walk goes on the same way: the keys its next look-ups read are fetched meanwhile, the next two
        // and one further out, whose wait then overlaps a few look-ups. Earlier look-ups asked for the
        // nearer objects already; each asks for the next one out.
        const auto fetchAhead = [&](int step) {
            for (const int index : {hint + step, hint + 2 * step, hint + 4 * step})
                if (index >= 0 && index < count) __builtin_prefetch(FItems[index].FKey.constData());
            constexpr size_t kLine = 64;
            constexpr size_t kMostBytes = 8 * kLine;
            if (const int index = hint + 3 * step; objectBytes > 0 && index >= 0 && index < count) {
                const auto object = reinterpret_cast<uintptr_t>(FItems[index].FData);
                for (size_t at = 0; at < std::min(objectBytes, kMostBytes); at += kLine)
                    __builtin_prefetch(reinterpret_cast<const void*>(object + at));
            }
        };
        if (atHint == 0) {
            if (lowerBefore(hint)) return hint;
        } else if (atHint > 0) {
            // The hint's key is the lower one before the next.
            if (hint + 1 < count && equalAt(hint + 1)) {
                ++hint;
                fetchAhead(1);
                return hint;
            }
        } else if (hint > 0 && equalAt(hint - 1) && lowerBefore(hint - 1)) {
            --hint;
            fetchAhead(-1);
            return hint;
        }
    }
    const int index = IndexOfUnlocked(key);
    if (index >= 0) hint = index;
    return index;
}

int TCustomSearchList::IndexOfObject(const TObject* object) const {
    TReadGuard lock(*this);
    for (int i = 0; i < CountUnlocked(); ++i)
        if (FItems[i].FData == object) return i;
    return -1;
}

int TCustomSearchList::FindNearest(const QString& text) const {
    TReadGuard lock(*this);
    if (FItems.empty()) return -1;
    return std::min(LowerBound(text, nullptr), CountUnlocked() - 1);
}

int TCustomSearchList::FindNearestIgnoring(const QString& text, const QString& ignoredChars) const {
    TReadGuard lock(*this);
    if (FItems.empty()) return -1;
    return std::min(LowerBound(text, &ignoredChars), CountUnlocked() - 1);
}

int TCustomSearchList::GetCount() const {
    TReadGuard lock(*this);
    return CountUnlocked();
}

std::vector<TObject*> TCustomSearchList::GetObjects() const {
    TReadGuard lock(*this);
    std::vector<TObject*> objects;
    objects.reserve(FItems.size());
    for (const TCustomSearchValue& item : FItems)
        objects.push_back(item.FData);
    return objects;
}

QString TCustomSearchList::GetKey(int index) const {
    TReadGuard lock(*this);
    CheckIndex(index);
    return FItems[index].FKey;
}

TObject* TCustomSearchList::GetObject(int index) const {
    TReadGuard lock(*this);
    CheckIndex(index);
    return FItems[index].FData;
}

void TCustomSearchList::SetObject(int index, TObject* object) {
    TWriteGuard lock(*this);
    CheckIndex(index);
    FItems[index].FData = object;
}

void TCustomSearchList::SetItemAt(int index, const QString& key, TObject* object) {
    TWriteGuard lock(*this);
    CheckIndex(index);
    FItems[index].FKey = key;
    FItems[index].FData = object;
}

void TCustomSearchList::Delete(int index) {
    TWriteGuard lock(*this);
    CheckIndex(index);
    TObject* data = FItems[index].FData;
    FItems.erase(FItems.begin() + index);
    if (FOwnsObjects) delete data;
}

void TCustomSearchList::Clear() {
    if (!FOwnsObjects) {
        // Nothing to free: the items leave in one step, those added for later without being sorted in,
        // and their keys are let go outside the lock.
        std::vector<TCustomSearchValue> items;
        std::vector<TCustomSearchValue> later;
        TWriteGuard lock(*this, false);
        items.swap(FItems);
        if (FSync) {
            later.swap(FSync->Later);
            FSync->AnyLater.store(false, std::memory_order_release);
        }
        return;
    }
    for (;;) {
        TWriteGuard lock(*this);
        if (FItems.empty()) return;
        TObject* data = FItems.back().FData;
        FItems.pop_back();
        if (FOwnsObjects) delete data;
    }
}

TObject* TCustomSearchList::ExtractByKey(const QString& key) {
    TWriteGuard lock(*this);
    const int index = LowerBound(key, nullptr);
    if (index >= CountUnlocked() || FCompareFunc(key, FItems[index].FKey) != 0) return nullptr;
    TObject* data = FItems[index].FData;
    FItems.erase(FItems.begin() + index);
    return data;
}

TObject* TCustomSearchList::ExtractByIndex(int index) {
    TWriteGuard lock(*this);
    if (index < 0 || index >= CountUnlocked()) return nullptr;
    TObject* data = FItems[index].FData;
    FItems.erase(FItems.begin() + index);
    return data;
}
