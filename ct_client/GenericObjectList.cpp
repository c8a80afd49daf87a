/*
 * Keeps pairs of key and object in a vector sorted by UTF-16 code unit, so lookups, insertions and
 * removals start from the same binary search in SearchUnlocked. Public operations of the plain
 * list take a TGuard first, and because the lock is re-entrant a derived list can hold it across
 * several base calls. The composite list adds a non-owning index and a map from item to index key;
 * its changes take items out of the index before they are freed, so the index does not refer to
 * dead objects.
 */
#include "ct_client/GenericObjectList.h"

#include <string_view>

namespace {

// The view borrows the text's buffer, so it is valid only while that QString lives unchanged.
std::u16string_view Units(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())};
}

} // namespace

// Never cuts: with width 5, "ab" gains three pads, while "abcdefg" comes back whole.
QString PadRight(const QString& text, int width, QChar pad) {
    if (text.size() >= width) return text;
    return text + QString(width - text.size(), pad);
}

// ---- TGenericObjectList ----

TGenericObjectList::TGuard::TGuard(const TGenericObjectList& list)
    : FMutex(list.FUseLock ? &list.FLock : nullptr) {
    if (FMutex) FMutex->lock();
}

// The mutex was chosen at construction, so this releases exactly what was locked, even if UseLock
// was switched in between.
TGenericObjectList::TGuard::~TGuard() {
    if (FMutex) FMutex->unlock();
}

TGenericObjectList::~TGenericObjectList() {
    Clear();
}

// Lower-bound search; the caller holds the lock. With keys A, C, E and wanted D, mid 1 (C) moves
// low to 2, mid 2 (E) moves high to 2: the result is 2 with found false, which is where D has to
// be inserted.
int32_t TGenericObjectList::SearchUnlocked(const QString& key, bool& found) const {
    const std::u16string_view wanted = Units(key);
    size_t low = 0;
    size_t high = FItems.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (Units(FItems[mid].first) < wanted)
            low = mid + 1;
        else
            high = mid;
    }
    found = low < FItems.size() && Units(FItems[low].first) == wanted;
    return int32_t(low);
}

int32_t TGenericObjectList::FindInsertIndex(const QString& key) const {
    TGuard guard(*this);
    bool found = false;
    const int32_t index = SearchUnlocked(key, found);
    return size_t(index) == FItems.size() ? -1 : index;
}

int32_t TGenericObjectList::IndexOfKey(const QString& key) const {
    TGuard guard(*this);
    bool found = false;
    const int32_t index = SearchUnlocked(key, found);
    return found ? index : -1;
}

TObject* TGenericObjectList::FindObject(const QString& key) const {
    TGuard guard(*this);
    bool found = false;
    const int32_t index = SearchUnlocked(key, found);
    return found ? FItems[size_t(index)].second : nullptr;
}

TObject* TGenericObjectList::Extract(const QString& key) {
    TGuard guard(*this);
    bool found = false;
    const int32_t index = SearchUnlocked(key, found);
    if (!found) return nullptr;
    TObject* object = FItems[size_t(index)].second;
    // The object is not freed even in an owning list: from here on it belongs to the caller.
    FItems.erase(FItems.begin() + index);
    return object;
}

bool TGenericObjectList::AddOrReplace(const QString& key, TObject* object) {
    TGuard guard(*this);
    bool found = false;
    const int32_t index = SearchUnlocked(key, found);
    if (!found) {
        FItems.insert(FItems.begin() + index, {key, object});
        return true;
    }
    TObject* old = FItems[size_t(index)].second;
    FItems[size_t(index)].second = object;
    // Storing the same object again under its key must not free it.
    if (old != object) FreeObject(old);
    return true;
}

bool TGenericObjectList::RemoveKey(const QString& key) {
    TGuard guard(*this);
    bool found = false;
    const int32_t index = SearchUnlocked(key, found);
    if (!found) return false;
    TObject* object = FItems[size_t(index)].second;
    // The entry goes before its object, so a destructor that looks into this list no longer meets
    // it.
    FItems.erase(FItems.begin() + index);
    FreeObject(object);
    return true;
}

void TGenericObjectList::Clear() {
    TGuard guard(*this);
    // Swapped out first, for the same reason: while the objects are being freed the list is
    // already empty.
    std::vector<std::pair<QString, TObject*>> items;
    items.swap(FItems);
    for (auto& item : items)
        FreeObject(item.second);
}

int32_t TGenericObjectList::Count() const {
    TGuard guard(*this);
    return int32_t(FItems.size());
}

QString TGenericObjectList::Key(int32_t index) const {
    TGuard guard(*this);
    // An index out of range, -1 included, throws std::out_of_range. Another thread may shrink the
    // list between Count and this call unless the caller holds a TGuard over both.
    return FItems.at(size_t(index)).first;
}

TObject* TGenericObjectList::Object(int32_t index) const {
    TGuard guard(*this);
    return FItems.at(size_t(index)).second;
}

void TGenericObjectList::FreeObject(TObject* object) const {
    if (FOwnsObjects) delete object;
}

// ---- TCompositeKeyList ----

TCompositeKeyList::TCompositeKeyList() : TGenericObjectList(true, true) {}

TCompositeKeyList::~TCompositeKeyList() {
    Clear();
}

// Finds the index key by the object's address, since the item's own fields may have changed since
// it was indexed. Does nothing for an item that lost its composite key to an earlier one.
void TCompositeKeyList::Unindex(TObject* item) {
    const auto at = FIndexedUnder.find(item);
    if (at == FIndexedUnder.end()) return;
    FKeyIndex.RemoveKey(at->second);
    FIndexedUnder.erase(at);
}

void TCompositeKeyList::AddItem(const QString& ref, const QString& compositeKey, TObject* item) {
    TGuard guard(*this);
    // The item may come back changed after an extraction, and a replaced item is freed: neither may stay
    // in the index under an old key.
    if (TObject* old = TGenericObjectList::FindObject(ref); old && old != item) Unindex(old);
    Unindex(item);
    TGenericObjectList::AddOrReplace(ref, item);
    // If A and B share a key, A holds it and B is reachable by reference only. Removing A frees
    // the key, but B gets it only when it is added again.
    if (FKeyIndex.IndexOfKey(compositeKey) < 0) {
        FKeyIndex.AddOrReplace(compositeKey, item);
        FIndexedUnder[item] = compositeKey;
    }
}

TObject* TCompositeKeyList::ExtractRef(const QString& ref) {
    TGuard guard(*this);
    TObject* item = TGenericObjectList::Extract(ref);
    if (item) Unindex(item);
    return item;
}

bool TCompositeKeyList::RemoveRef(const QString& ref) {
    TGuard guard(*this);
    TObject* item = TGenericObjectList::FindObject(ref);
    if (!item) return false;
    // Must precede RemoveKey, which frees the item.
    Unindex(item);
    return TGenericObjectList::RemoveKey(ref);
}

TObject* TCompositeKeyList::FindRef(const QString& ref) const {
    return TGenericObjectList::FindObject(ref);
}

TObject* TCompositeKeyList::FindComposite(const QString& key) const {
    return FKeyIndex.FindObject(key);
}

void TCompositeKeyList::Clear() {
    TGuard guard(*this);
    // The index and the map are emptied while the items still exist.
    FKeyIndex.Clear();
    FIndexedUnder.clear();
    TGenericObjectList::Clear();
}
