#include "directory/ContactSortList.h"

#include "core/CommonGenproc.h"
#include "directory/SearchInfo.h"
#include "platform/Messages.h"
#include "session/contacts/ContactList.h"
#include "session/model/DisplayColumn.h"

#include <QCoreApplication>
#include <QHashFunctions>

#include <algorithm>
#include <cstdint>

namespace {

const QString kPad = QString(50, QLatin1Char(' '));

// Rows re-keyed off the main thread, waiting for it.
std::mutex GRepaintLock;
std::vector<TDirectoryRowRepaint> GPendingRepaints;

void PaintDirectoryRows(const std::vector<TDirectoryRowRepaint>& repaints) {
    for (const TDirectoryRowRepaint& r : repaints)
        if (r.Recount)
            GP_Service<IDirectoryUI>().ShowDirectoryRows(r.ListName, kRecountDirectoryRows);
        else
            GP_Service<IDirectoryUI>().RepaintDirectoryRows(r.ListName, r.Row, r.ColumnType, r.OldRow,
                                                            r.NewRow);
}

int32_t SecondaryType(const TSortKeyOptions& options, int32_t columnType) {
    if (columnType == 6 || columnType == 7 || columnType == 20) return -1;
    if (options.SecondarySorts && columnType >= 0 && columnType <= kMaxColumnType)
        return (*options.SecondarySorts)[static_cast<size_t>(columnType)];
    return DefaultSecondaryType(columnType);
}

// The column types whose keys the two options make differently, one bit each.
uint32_t TypesKeyedDifferently(const TSortKeyOptions& a, const TSortKeyOptions& b) {
    uint32_t types = 0;
    for (int32_t type = 0; type <= kMaxColumnType; ++type)
        if (IsFieldListType(type) && (a.PadPrimary != b.PadPrimary || a.PadSecondary != b.PadSecondary ||
                                      SecondaryType(a, type) != SecondaryType(b, type)))
            types |= 1u << type;
    return types;
}

} // namespace

std::shared_ptr<const TSecondarySortTypes> GP_SecondarySortTypes(const TSecondarySortList* list) {
    if (!list) return nullptr;
    auto types = std::make_shared<TSecondarySortTypes>();
    for (int32_t type = 0; type <= kMaxColumnType; ++type)
        (*types)[static_cast<size_t>(type)] =
            IsFieldListType(type)
                ? static_cast<int8_t>(list->GetSecondarySortType(static_cast<uint8_t>(type)))
                : int8_t(-1);
    return types;
}

void GP_ApplySearchType(TCustomSearchList& list, const QString& searchType) {
    // The core list names its comparers the other way round: its "String Search" is the one that ignores
    // case, and a new list compares case-sensitively.
    if (searchType != QLatin1String("String Search")) list.SetSearchType(QStringLiteral("String Search"));
}

TIndexList::TIndexList(const QString& searchType) : TContactSearchList(true) {
    GP_ApplySearchType(*this, searchType);
}

bool IsFieldListType(int32_t columnType) {
    return columnType >= 0 && columnType <= kMaxColumnType && columnType != 6 && columnType != 7 &&
           columnType != 20;
}

int32_t DefaultSecondaryType(int32_t columnType) {
    switch (columnType) {
    case 1:
        return 0;
    case 14:
        return 3;
    case 6:
    case 7:
    case 20:
        return -1;
    default:
        return 1;
    }
}

namespace {

// The sort key of a column type from the texts of the contact's fields, as textOf(type) gives them (a
// reference that stays valid while the key is made), joined in one go.
template <class TextOf>
QString ComposeSortKey(TextOf&& textOf, int32_t columnType, const TSortKeyOptions& options) {
    std::array<const QString*, 5> parts{};
    size_t count = 0;
    if (IsFieldListType(columnType)) {
        parts[count++] = &textOf(columnType);
        if (options.PadPrimary) parts[count++] = &kPad;
    }
    const int32_t secondary = SecondaryType(options, columnType);
    if (secondary == 1 || IsFieldListType(secondary)) {
        parts[count++] = &textOf(secondary);
        if (options.PadSecondary) parts[count++] = &kPad;
        if (secondary != 1) parts[count++] = &textOf(1);
    }
    if (count == 0) return QString();
    if (count == 1) return *parts[0];
    qsizetype size = 0;
    for (size_t p = 0; p < count; ++p)
        size += parts[p]->size();
    QString key;
    key.reserve(size);
    for (size_t p = 0; p < count; ++p)
        key.append(*parts[p]);
    return key;
}

// The fields a column type's key is made of, each once (the last name may be both the primary field and
// the last part).
struct TKeyFields {
    std::array<int32_t, 3> Types{};
    size_t Count = 0;
    void Add(int32_t type) {
        for (size_t f = 0; f < Count; ++f)
            if (Types[f] == type) return;
        Types[Count++] = type;
    }
    size_t Slot(int32_t type) const {
        for (size_t f = 0; f < Count; ++f)
            if (Types[f] == type) return f;
        return 0;
    }
};

TKeyFields KeyFieldsOf(int32_t columnType, const TSortKeyOptions& options) {
    TKeyFields fields;
    if (IsFieldListType(columnType)) fields.Add(columnType);
    const int32_t secondary = SecondaryType(options, columnType);
    if (secondary == 1) {
        fields.Add(1);
    } else if (IsFieldListType(secondary)) {
        fields.Add(secondary);
        fields.Add(1);
    }
    return fields;
}

// The texts of a contact's key fields, in the order TKeyFields gives them; unused ones empty.
using TKeyTexts = std::array<QString, 3>;
struct TKeyTextsHash {
    size_t operator()(const TKeyTexts& texts) const noexcept {
        size_t seed = 0;
        for (const QString& text : texts)
            seed = seed * 1000003u ^ qHash(text);
        return seed;
    }
};

} // namespace

QString GP_ContactSortKey(const TCustomContactRepository& row, int32_t columnType,
                          const TSortKeyOptions& options) {
    const TKeyFields fields = KeyFieldsOf(columnType, options);
    TKeyTexts texts;
    for (size_t f = 0; f < fields.Count; ++f)
        row.GetSortKey(fields.Types[f], texts[f]);
    return ComposeSortKey([&](int32_t type) -> const QString& { return texts[fields.Slot(type)]; },
                          columnType, options);
}

TContactSortList::TContactSortList(const QString& searchType, TSortKeyOptions options)
    : TIndexList(searchType), FSearchType(searchType), FOptions(options),
      FNumberList(std::make_unique<TIndexList>(searchType)),
      FAlternateDepartments(std::make_unique<TIndexList>(searchType)),
      FAlternateFirstNames(std::make_unique<TIndexList>(searchType)),
      FAlternateLastNames(std::make_unique<TIndexList>(searchType)),
      FKeywords(std::make_unique<TIndexList>(searchType)),
      FQuickSearchWords(std::make_unique<TIndexList>(searchType)),
      FFilterList(std::make_unique<TFilterSearchList>(true)) {
    GP_ApplySearchType(*FFilterList, searchType);
    for (int32_t type = 0; type <= kMaxColumnType; ++type)
        if (IsFieldListType(type)) FFieldLists[type] = std::make_unique<TIndexList>(searchType);
}

TContactSortList::~TContactSortList() {
    const std::vector<TSearchInfo*> infos = SearchInfos();
    for (TSearchInfo* info : infos)
        info->SetContactSortList(nullptr);
    std::lock_guard lock(FWriteMutex);
    for (auto& [row, keys] : FKeys) {
        auto* mutableRow = const_cast<TCustomContactRepository*>(row);
        auto& indexes = mutableRow->Indexes;
        indexes.erase(std::remove(indexes.begin(), indexes.end(), static_cast<IContactIndex*>(this)),
                      indexes.end());
    }
}

std::vector<TSearchInfo*> TContactSortList::SearchInfos() const {
    std::lock_guard lock(FWriteMutex);
    return FSearchInfos;
}

void TContactSortList::AttachSearchInfo(TSearchInfo* info) {
    std::lock_guard lock(FWriteMutex);
    if (std::find(FSearchInfos.begin(), FSearchInfos.end(), info) == FSearchInfos.end())
        FSearchInfos.push_back(info);
}

void TContactSortList::DetachSearchInfo(TSearchInfo* info) {
    std::lock_guard lock(FWriteMutex);
    FSearchInfos.erase(std::remove(FSearchInfos.begin(), FSearchInfos.end(), info), FSearchInfos.end());
}

TIndexList* TContactSortList::FieldList(int32_t columnType) const {
    if (columnType < 0 || columnType > kMaxColumnType || !FFieldLists[columnType]) return nullptr;
    if (!IsBuilt(columnType)) {
        std::lock_guard lock(FWriteMutex);
        if (!IsBuilt(columnType)) {
            BuildFieldList(columnType);
            FBuilt[static_cast<size_t>(columnType)].store(true, std::memory_order_release);
        }
    }
    return FFieldLists[columnType].get();
}

TIndexList* TContactSortList::BuiltFieldList(int32_t columnType) const {
    if (columnType < 0 || columnType > kMaxColumnType || !IsBuilt(columnType)) return nullptr;
    return FFieldLists[columnType].get();
}

uint32_t TContactSortList::BuiltTypes() const {
    uint32_t types = 0;
    for (int32_t type = 0; type <= kMaxColumnType; ++type)
        if (IsBuilt(type)) types |= 1u << type;
    return types;
}

std::vector<TContactSortList::TFiled*> TContactSortList::FiledInOrder() const {
    using TEntry = TFiled;
    std::vector<std::pair<uint32_t, TEntry*>> filed;
    filed.reserve(FKeys.size());
    // The contacts in the order they were filed. Each has an order of its own, and the orders mostly run
    // without gaps: each entry goes straight to its place, without a sort, unless many contacts left.
    uint32_t first = UINT32_MAX;
    uint32_t last = 0;
    for (const auto& entry : FKeys) {
        first = std::min(first, entry.second.Order);
        last = std::max(last, entry.second.Order);
    }
    if (!FKeys.empty() && last - first < 2 * FKeys.size()) {
        std::vector<TEntry*> places(size_t(last - first) + 1, nullptr);
        for (auto& entry : FKeys)
            places[entry.second.Order - first] = &entry;
        for (TEntry* entry : places)
            if (entry) filed.emplace_back(entry->second.Order, entry);
    } else {
        for (auto& entry : FKeys)
            filed.emplace_back(entry.second.Order, &entry);
        std::sort(filed.begin(), filed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    std::vector<TEntry*> inOrder;
    inOrder.reserve(filed.size());
    for (const auto& orderAndEntry : filed)
        inOrder.push_back(orderAndEntry.second);
    return inOrder;
}

void TContactSortList::BuildFieldList(int32_t type) const {
    const std::vector<TFiled*> filed = FiledInOrder();
    // A key is made of a few fields, and most contacts share their texts with many others (every empty
    // field, every common name): each distinct set of texts makes its key once, the distinct keys are
    // sorted, and the contacts go to their key's place in filing order. The key's text is shared by every
    // contact that has it.
    const TKeyFields fields = KeyFieldsOf(type, FOptions);
    std::vector<uint32_t> distinctOf(filed.size());
    std::vector<QString> distinctKeys;
    {
        // The runtime thread may be changing the contacts' fields meanwhile: they are read under the
        // contact keys lock, and a contact changed after its key was read is re-keyed once this list is made
        // (it waits for the index's write turn). The texts read share the fields' text, so they are let go
        // under the lock too.
        std::shared_lock keys(GP_ContactKeysLock());
        std::vector<TKeyTexts> distinct;
        std::unordered_map<TKeyTexts, uint32_t, TKeyTextsHash> ids;
        ids.reserve(std::min<size_t>(filed.size(), 1024));
        TKeyTexts texts;
        for (size_t i = 0; i < filed.size(); ++i) {
            for (size_t f = 0; f < fields.Count; ++f)
                filed[i]->first->GetSortKey(fields.Types[f], texts[f]);
            const auto [at, added] = ids.try_emplace(texts, static_cast<uint32_t>(distinct.size()));
            if (added) distinct.push_back(texts);
            distinctOf[i] = at->second;
        }
        distinctKeys.reserve(distinct.size());
        for (const TKeyTexts& made : distinct)
            distinctKeys.push_back(ComposeSortKey(
                [&](int32_t t) -> const QString& { return made[fields.Slot(t)]; }, type, FOptions));
    }
    // The distinct keys in the list's order; keys that compare equal (the same text in another case, or
    // another split of the same text) share one rank, so that their contacts stay in filing order.
    std::vector<uint32_t> byKey(distinctKeys.size());
    for (uint32_t d = 0; d < byKey.size(); ++d)
        byKey[d] = d;
    TIndexList& list = *FFieldLists[type];
    const TCompareFunc compare = list.CompareFunc();
    std::vector<uint32_t> rank(distinctKeys.size());
    {
        const TCollationScope collation;
        std::sort(byKey.begin(), byKey.end(),
                  [&](uint32_t a, uint32_t b) { return compare(distinctKeys[a], distinctKeys[b]) < 0; });
        uint32_t run = 0;
        for (size_t d = 0; d < byKey.size(); ++d) {
            if (d > 0 && compare(distinctKeys[byKey[d - 1]], distinctKeys[byKey[d]]) != 0) ++run;
            rank[byKey[d]] = run;
        }
    }
    // Each contact's place: after every contact of a lower rank and every earlier one of its own.
    std::vector<uint32_t> start(distinctKeys.size() + 1, 0);
    for (const uint32_t d : distinctOf)
        ++start[rank[d] + 1];
    for (size_t r = 1; r < start.size(); ++r)
        start[r] += start[r - 1];
    std::vector<uint32_t> placed(filed.size());
    for (uint32_t i = 0; i < filed.size(); ++i)
        placed[start[rank[distinctOf[i]]]++] = i;
    for (size_t i = 0; i < filed.size(); ++i)
        filed[i]->second.Extend(type, distinctKeys[distinctOf[i]]);
    std::vector<TCustomSearchValue> entries;
    entries.reserve(filed.size());
    for (const uint32_t i : placed)
        entries.emplace_back(filed[i]->second.Key(type),
                             const_cast<TCustomContactRepository*>(filed[i]->first));
    // A list not made yet holds nothing: the entries, in its order already, are its whole content.
    if (list.GetCount() == 0)
        list.AppendSorted(std::move(entries));
    else
        list.AddRange(std::move(entries));
}

TIndexList* TContactSortList::KeywordList(TKeywordIndexList list) const {
    switch (list) {
    case kilFirstName:
        return FAlternateFirstNames.get();
    case kilLastName:
        return FAlternateLastNames.get();
    case kilKeyword:
        return FKeywords.get();
    case kilDepartment:
        return FAlternateDepartments.get();
    case kilQuickSearch:
        return FQuickSearchWords.get();
    default:
        return nullptr;
    }
}

void TContactSortList::TFiledKeys::Assign(std::array<QString, kMaxColumnType + 1>&& keys, uint32_t types) {
    FSlot.fill(kNoSlot);
    FFirst = QString();
    FMore.reset();
    FCount = 0;
    for (int32_t type = 0; type <= kMaxColumnType; ++type)
        if (types & (1u << type)) Extend(type, std::move(keys[static_cast<size_t>(type)]));
}

void TContactSortList::TFiledKeys::Extend(int32_t type, QString key) {
    for (uint8_t slot = 0; slot < FCount; ++slot)
        if ((slot == 0 ? FFirst : FMore[slot - 1]) == key) {
            FSlot[static_cast<size_t>(type)] = slot;
            return;
        }
    if (FCount == 0) {
        FFirst = std::move(key);
    } else {
        auto more = std::make_unique<QString[]>(FCount);
        for (uint8_t slot = 1; slot < FCount; ++slot)
            more[slot - 1] = std::move(FMore[slot - 1]);
        more[FCount - 1] = std::move(key);
        FMore = std::move(more);
    }
    FSlot[static_cast<size_t>(type)] = FCount++;
}

std::array<QString, kMaxColumnType + 1> TContactSortList::ComputeKeys(const TCustomContactRepository& row,
                                                                      uint32_t types) const {
    std::array<QString, kMaxColumnType + 1> keys;
    if (types == 0) return keys;
    // Taken before the texts, which share the fields' text, so that they let it go under the lock too: a
    // field changed meanwhile frees its old text once the last of them has.
    std::shared_lock lock(GP_ContactKeysLock());
    // Each field is read once: most keys end with the same secondary field, the last name.
    std::array<QString, kMaxColumnType + 1> texts;
    std::array<bool, kMaxColumnType + 1> read{};
    const auto textOf = [&](int32_t type) -> const QString& {
        const auto at = static_cast<size_t>(type);
        if (!read[at]) {
            row.GetSortKey(type, texts[at]);
            read[at] = true;
        }
        return texts[at];
    };
    for (int32_t type = 0; type <= kMaxColumnType; ++type)
        if (types & (1u << type)) keys[static_cast<size_t>(type)] = ComposeSortKey(textOf, type, FOptions);
    return keys;
}

TKeywordIndexList TContactSortList::KeywordListKind(const TIndexList* list) const {
    for (int kind = kilFirstName; kind <= kilQuickSearch; ++kind)
        if (KeywordList(TKeywordIndexList(kind)) == list) return TKeywordIndexList(kind);
    return kilNone;
}

bool TContactSortList::HoldsKeywords(const TIndexList* list) const {
    return list &&
           (list == FAlternateDepartments.get() || list == FAlternateFirstNames.get() ||
            list == FAlternateLastNames.get() || list == FKeywords.get() || list == FQuickSearchWords.get());
}

bool TContactSortList::Contains(const TCustomContactRepository* row) const {
    std::lock_guard lock(FWriteMutex);
    return FKeys.count(row) != 0;
}

TSortKeyOptions TContactSortList::Options() const {
    std::lock_guard lock(FWriteMutex);
    return FOptions;
}

std::vector<TDirectoryRowRepaint> TContactSortList::SetOptions(TSortKeyOptions options) {
    std::lock_guard lock(FWriteMutex);
    const uint32_t changed = TypesKeyedDifferently(FOptions, options);
    FOptions = std::move(options);
    if (changed == 0) return {};
    FKeyChanges.fetch_add(1, std::memory_order_acq_rel);
    // Each contact takes its new keys of the lists made; the keys of the other types stay as they are, and
    // so does the text the lists' entries share with them.
    const uint32_t built = BuiltTypes();
    const uint32_t rekeyed = changed & built;
    const std::vector<TFiled*> filed = rekeyed != 0 ? FiledInOrder() : std::vector<TFiled*>();
    if (rekeyed != 0)
        for (TFiled* entry : filed) {
            std::array<QString, kMaxColumnType + 1> keys = ComputeKeys(*entry->first, rekeyed);
            for (int32_t type = 0; type <= kMaxColumnType; ++type)
                if ((built & ~rekeyed) & (1u << type)) keys[type] = entry->second.Key(type);
            entry->second.Assign(std::move(keys), built);
        }
    std::vector<const TCustomSearchList*> sorted;
    for (int32_t type = 0; type <= kMaxColumnType; ++type) {
        if (!(rekeyed & (1u << type))) continue;
        std::vector<TCustomSearchValue> entries;
        entries.reserve(filed.size());
        for (TFiled* entry : filed)
            entries.emplace_back(entry->second.Key(type),
                                 const_cast<TCustomContactRepository*>(entry->first));
        TIndexList& list = *FFieldLists[type];
        TIndexList::TWriteGuard guard(list);
        list.Clear();
        list.AddRange(std::move(entries));
        sorted.push_back(&list);
    }
    std::vector<TDirectoryRowRepaint> recounts;
    for (TSearchInfo* info : FSearchInfos) {
        const TCustomSearchList* shown = info->ResultList();
        if (!shown) continue;
        if (TFilterSearchList* results = info->FilterResults(); results && shown == results) {
            const int32_t type = info->ResultColumnType();
            if (!IsFieldListType(type) || !(changed & (1u << type))) continue;
            ReKeyResults(*results, type);
        } else if (std::find(sorted.begin(), sorted.end(), shown) == sorted.end()) {
            continue;
        }
        if (info->ListName.isEmpty()) continue;
        TDirectoryRowRepaint recount;
        recount.ListName = info->ListName;
        recount.Recount = true;
        recounts.push_back(std::move(recount));
    }
    return recounts;
}

void TContactSortList::ReKeyResults(TFilterSearchList& results, int32_t columnType) const {
    std::lock_guard lock(FWriteMutex);
    TIndexList::TWriteGuard guard(results);
    std::vector<TCustomSearchValue> entries;
    entries.reserve(static_cast<size_t>(results.GetCount()));
    for (int i = 0; i < results.GetCount(); ++i) {
        auto* row = static_cast<TCustomContactRepository*>(results.GetObject(i));
        entries.emplace_back(SortKeyOf(row, columnType), row);
    }
    results.Clear();
    results.AddRange(std::move(entries));
}

QString TContactSortList::SortKeyOf(const TCustomContactRepository* row, int32_t columnType) const {
    std::lock_guard lock(FWriteMutex);
    const auto it = FKeys.find(row);
    if (it == FKeys.end()) return {}; // left the index (and may be freed): never read
    if (IsFieldListType(columnType) && IsBuilt(columnType)) return it->second.Key(columnType);
    std::shared_lock keys(GP_ContactKeysLock());
    return GP_ContactSortKey(*row, columnType, FOptions);
}

int TContactSortList::FindEntry(const TCustomSearchList& list, const QString& key, const TObject* object) {
    TIndexList::TReadGuard guard(list);
    int index = list.IndexOf(key);
    if (index < 0) return -1;
    const auto items = static_cast<const TIndexList&>(list).Items(guard);
    for (; index < static_cast<int>(items.size()); ++index) {
        const TCustomSearchValue& item = items[static_cast<size_t>(index)];
        if (list.CompareFunc()(item.Key(), key) != 0) break;
        if (item.Data() == object) return index;
    }
    return -1;
}

int TContactSortList::RemoveEntry(TIndexList& list, const QString& key, const TObject* object) {
    TIndexList::TWriteGuard guard(list);
    const int index = FindEntry(list, key, object);
    if (index >= 0) list.Delete(index);
    return index;
}

bool TContactSortList::AddContact(TCustomContactRepository* row) {
    return AddContacts(std::span(&row, 1)) == 1;
}

int TContactSortList::AddContacts(std::span<TCustomContactRepository* const> rows) {
    std::unique_lock lock(FWriteMutex);
    TBatch batch;
    batch.Built = BuiltTypes();
    if (rows.size() > 1) {
        FKeys.reserve(FKeys.size() + rows.size());
        batch.Contacts.reserve(rows.size());
        batch.Numbers.reserve(rows.size());
        for (int32_t type = 0; type <= kMaxColumnType; ++type)
            if (batch.Built & (1u << type)) batch.Fields[type].reserve(rows.size());
    }
    int filed = 0;
    // The rows of a batch were mostly made long before, and filing each one first waits on memory: for the
    // row, then for what it points to (its preferred phone, its details with the keyword lists), then for
    // the texts it takes a share of. Each step is asked for some rows before the row's turn, after the one
    // it is found through, so that the waits of several rows overlap instead of following each other.
    constexpr size_t kRowAhead = 12;
    constexpr size_t kPartsAhead = 8;
    constexpr size_t kTextsAhead = 4;
    const auto fetch = [](const void* object, size_t bytes) {
        const auto* first = static_cast<const char*>(object);
        for (size_t at = 0; at < bytes; at += 64)
            __builtin_prefetch(first + at);
        __builtin_prefetch(first + bytes - 1);
    };
    const auto ahead = [&rows](size_t i, size_t by) {
        return rows.size() > 1 && i + by < rows.size() ? rows[i + by] : nullptr;
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        if (const TCustomContactRepository* row = ahead(i, kRowAhead)) fetch(row, sizeof(*row));
        if (const TCustomContactRepository* row = ahead(i, kPartsAhead)) {
            if (const TPhoneDisplayObject* preferred = row->Phones().GetPreferredNumber())
                fetch(preferred, sizeof(*preferred));
            if (const TCustomContactDetails* details = row->ContactDetails) fetch(details, sizeof(*details));
        }
        if (const TCustomContactRepository* row = ahead(i, kTextsAhead)) {
            GP_PrefetchText(row->ContactRef);
            if (const TPhoneDisplayObject* preferred = row->Phones().GetPreferredNumber())
                GP_PrefetchText(preferred->NumberText());
            // The keyword lists a contact carries lie apart from its details.
            if (const TCustomContactDetails* details = row->ContactDetails)
                for (int kind = kilFirstName; kind <= kilQuickSearch; ++kind)
                    if (const TKeywordList* list = details->FindKeywordList(TKeywordIndexList(kind)))
                        fetch(list, sizeof(*list));
        }
        if (FileContact(rows[i], batch)) ++filed;
    }
    // The contacts by reference and the field lists made are the lists shown; the number and keyword
    // lists are read when a search asks for them, and sort their entries in then.
    AddRange(std::move(batch.Contacts));
    FNumberList->AddRangeLater(std::move(batch.Numbers));
    for (int32_t type = 0; type <= kMaxColumnType; ++type)
        if (!batch.Fields[type].empty()) FFieldLists[type]->AddRange(std::move(batch.Fields[type]));
    for (int kind = kilFirstName; kind <= kilQuickSearch; ++kind)
        if (!batch.KeywordEntries[kind].empty())
            KeywordList(TKeywordIndexList(kind))->AddRangeLater(std::move(batch.KeywordEntries[kind]));
    // The views that show the index's lists learn how many rows they have now.
    std::vector<TDirectoryRowRepaint> recounts;
    if (filed > 0)
        for (const TSearchInfo* info : FSearchInfos)
            if (!info->ListName.isEmpty()) {
                TDirectoryRowRepaint recount;
                recount.ListName = info->ListName;
                recount.Recount = true;
                recounts.push_back(std::move(recount));
            }
    lock.unlock();
    GP_RepaintDirectoryRows(std::move(recounts));
    return filed;
}

bool TContactSortList::FileContact(TCustomContactRepository* row, TBatch& batch) {
    if (!row) return false;
    const TPhoneDisplayObject* preferred = row->Phones().GetPreferredNumber();
    if (!preferred) return false;
    const auto [filed, added] = FKeys.try_emplace(row);
    if (!added) return false;
    batch.Contacts.emplace_back(row->ContactRef, row);
    TFiledKeys& keys = filed->second;
    keys.Numbered = true;
    keys.Order = FFiledCount++;
    keys.Number = preferred->Number();
    batch.Numbers.emplace_back(keys.Number, row);
    // Only the lists made already take the contact now; the others take it when they are made.
    if (const uint32_t built = batch.Built) {
        keys.Assign(ComputeKeys(*row, built), built);
        for (int32_t type = 0; type <= kMaxColumnType; ++type)
            if (built & (1u << type)) batch.Fields[type].emplace_back(keys.Key(type), row);
    }
    row->Indexes.push_back(this);
    FileKeywords(row, batch);
    return true;
}

void TContactSortList::FileKeywords(TCustomContactRepository* row, TBatch& batch) {
    TCustomContactDetails* details = row->ContactDetails;
    if (!details) return;
    // In the order of first names, last names, departments, keywords, then the quick-search items; a list
    // not made holds none.
    for (const TKeywordIndexList kind :
         {kilFirstName, kilLastName, kilDepartment, kilKeyword, kilQuickSearch}) {
        const TKeywordList* list = details->FindKeywordList(kind);
        for (int i = 0; list && i < list->GetCount(); ++i)
            if (TCustomKeyword* keyword = list->GetItem(i)) {
                const TKeywordIndexList target = keyword->QuickSearchItem ? kilQuickSearch : kind;
                RefileKeywordLocked(keyword, target, keyword->Text(), &batch);
            }
    }
}

bool TContactSortList::RemoveNumberEntry(TCustomContactRepository* row) {
    std::lock_guard lock(FWriteMutex);
    const auto it = FKeys.find(row);
    if (it == FKeys.end() || !it->second.Numbered) return false;
    it->second.Numbered = false;
    return RemoveEntry(*FNumberList, std::exchange(it->second.Number, QString()), row) >= 0;
}

void TContactSortList::AddNumberEntry(TCustomContactRepository* row, const QString& number) {
    std::lock_guard lock(FWriteMutex);
    const auto it = FKeys.find(row);
    if (it == FKeys.end()) return;
    TFiledKeys& keys = it->second;
    if (keys.Numbered) RemoveEntry(*FNumberList, keys.Number, row);
    keys.Numbered = true;
    keys.Number = number;
    FNumberList->Add(number, row);
}

void TContactSortList::UpdateSortPosition(TCustomContactRepository* row, int32_t sortField) {
    std::vector<TDirectoryRowRepaint> repaints;
    {
        std::lock_guard lock(FWriteMutex);
        const auto it = FKeys.find(row);
        if (it == FKeys.end()) return;
        TFiledKeys& filed = it->second;
        // Lists not made yet take the contact's keys when they are made.
        const uint32_t built = BuiltTypes();
        std::array<QString, kMaxColumnType + 1> keys = ComputeKeys(*row, built);
        std::array<std::pair<int, int>, kMaxColumnType + 1> moved;
        moved.fill({-1, -1});
        bool changed = false;
        for (int32_t type = 0; type <= kMaxColumnType; ++type) {
            if (!(built & (1u << type))) continue;
            if (keys[type] == filed.Key(type)) {
                keys[type] = filed.Key(type); // the text the list's entry shares
                continue;
            }
            changed = true;
            TIndexList* list = FFieldLists[type].get();
            TIndexList::TWriteGuard guard(*list);
            const int oldRow = RemoveEntry(*list, filed.Key(type), row);
            moved[type] = {oldRow, list->Add(keys[type], row)};
        }
        if (changed) filed.Assign(std::move(keys), built);
        repaints = RowsToRepaint(row, sortField, moved);
    }
    // Drawn outside the lock: the main thread takes it too.
    GP_RepaintDirectoryRows(std::move(repaints));
}

std::vector<TDirectoryRowRepaint>
TContactSortList::RowsToRepaint(TCustomContactRepository* row, int32_t sortField,
                                const std::array<std::pair<int, int>, kMaxColumnType + 1>& moved) {
    std::vector<TDirectoryRowRepaint> repaints;
    const TPhoneDisplayObject* number = row->Phones().GetPreferredNumber();
    const TDirectoryRowKey key{row->ContactRef, number ? number->NumberRef() : QString()};
    const TFiledKeys& filed = FKeys.at(row);
    for (TSearchInfo* info : FSearchInfos) {
        const TCustomSearchList* shown = info->ResultList();
        std::pair<int, int> rows{-1, -1};
        if (!shown) continue;
        if (TFilterSearchList* results = info->FilterResults(); results && shown == results) {
            // A subset result is sorted by its own column: the contact takes its new key there.
            TIndexList::TWriteGuard guard(*results);
            int count = 0;
            for (int index; (index = results->IndexOfObject(row)) >= 0; ++count) {
                if (rows.first < 0) rows.first = index;
                results->Delete(index);
            }
            const QString resultKey = SortKeyOf(row, info->ResultColumnType());
            for (int i = 0; i < count; ++i)
                rows.second = results->Add(resultKey, row);
        } else {
            // A field list: where the contact moved, else where it stays. Keyword lists list keywords, and
            // the contact's row there did not change.
            for (int32_t type = 0; type <= kMaxColumnType; ++type) {
                if (!IsBuilt(type) || FFieldLists[type].get() != shown) continue;
                if (moved[type].second >= 0) {
                    rows = moved[type];
                } else {
                    const int at = FindEntry(*shown, filed.Key(type), row);
                    rows = {at, at};
                }
            }
        }
        if (rows.first >= 0 || rows.second >= 0)
            repaints.push_back({info->ListName, key, sortField, rows.first, rows.second});
    }
    return repaints;
}

std::mutex& GP_DirectoryPostLock() {
    static std::mutex lock;
    return lock;
}

void GP_RepaintDirectoryRows(std::vector<TDirectoryRowRepaint> repaints) {
    if (repaints.empty()) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || platform::IsMainThread()) {
        PaintDirectoryRows(repaints);
        return;
    }
    // Another thread's rows wait in the mailbox, and one queued call takes all of them. Posting under the
    // mailbox's lock, which the call takes too, orders the hand-over where ThreadSanitizer can see it.
    std::lock_guard lock(GRepaintLock);
    const bool wake = GPendingRepaints.empty();
    GPendingRepaints.insert(GPendingRepaints.end(), std::make_move_iterator(repaints.begin()),
                            std::make_move_iterator(repaints.end()));
    if (!wake) return;
    std::lock_guard posting(GP_DirectoryPostLock());
    QMetaObject::invokeMethod(
        app,
        [] {
            std::vector<TDirectoryRowRepaint> pending;
            {
                std::lock_guard taken(GRepaintLock);
                pending.swap(GPendingRepaints);
            }
            PaintDirectoryRows(pending);
        },
        Qt::QueuedConnection);
}

void TContactSortList::RefileKeyword(TCustomKeyword* keyword, TKeywordIndexList list, const QString& text) {
    std::lock_guard lock(FWriteMutex);
    if (!keyword || !FKeys.count(keyword->Contact)) return;
    RefileKeywordLocked(keyword, list, text);
}

void TContactSortList::RefileKeywordLocked(TCustomKeyword* keyword, TKeywordIndexList list,
                                           const QString& text, TBatch* batch) {
    if (const auto it = FKeywordKeys.find(keyword); it != FKeywordKeys.end()) {
        if (batch && batch->Keywords.count(keyword)) {
            // Still waiting in the batch: the entry leaves it.
            auto& entries = batch->KeywordEntries[KeywordListKind(it->second.List)];
            entries.erase(
                std::find_if(entries.begin(), entries.end(),
                             [keyword](const TCustomSearchValue& e) { return e.Data() == keyword; }));
            batch->Keywords.erase(keyword);
        } else {
            RemoveEntry(*it->second.List, it->second.Key, keyword);
        }
        FKeywordKeys.erase(it);
        const auto [first, last] = FContactKeywords.equal_range(keyword->Contact);
        for (auto c = first; c != last; ++c)
            if (c->second == keyword) {
                FContactKeywords.erase(c);
                break;
            }
    }
    TIndexList* target = KeywordList(list);
    if (!target || text.isEmpty()) return;
    if (batch) {
        batch->KeywordEntries[list].emplace_back(text, keyword);
        batch->Keywords.insert(keyword);
    } else {
        target->Add(text, keyword);
    }
    FKeywordKeys[keyword] = TKeywordEntry{target, text};
    FContactKeywords.emplace(keyword->Contact, keyword);
}

void TContactSortList::RemoveContact(TCustomContactRepository* row) {
    std::lock_guard lock(FWriteMutex);
    const auto it = FKeys.find(row);
    if (it == FKeys.end()) return;
    // The keywords are left by their recorded keys: they may be freed already.
    const auto [first, last] = FContactKeywords.equal_range(row);
    for (auto c = first; c != last; ++c)
        if (const auto k = FKeywordKeys.find(c->second); k != FKeywordKeys.end()) {
            RemoveEntry(*k->second.List, k->second.Key, c->second);
            FKeywordKeys.erase(k);
        }
    FContactKeywords.erase(row);
    for (int32_t type = 0; type <= kMaxColumnType; ++type)
        if (IsBuilt(type)) RemoveEntry(*FFieldLists[type], it->second.Key(type), row);
    if (it->second.Numbered) RemoveEntry(*FNumberList, it->second.Number, row);
    FKeys.erase(it);
    RemoveEntry(*this, row->ContactRef, row);
    FRemovals.fetch_add(1, std::memory_order_acq_rel);
    // The row's own list of indexes is its to clear: it is walking it now.
    // A subset result may still list the contact.
    for (TSearchInfo* info : FSearchInfos)
        info->ForgetContact(row);
}
