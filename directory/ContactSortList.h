#pragma once
// The in-memory index of a directory tab or call filter: the contacts by reference, by preferred number,
// by each sortable field and by their keywords. Every list carries its own multi-read, exclusive-write
// lock: the search thread reads them while the runtime event thread re-keys contacts whose fields change.

#include "session/contacts/ContactRows.h"
#include "session/download/ContactSearchList.h"
#include "session/ui/DirectoryUI.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class TSearchInfo;
class TSecondarySortList;

// A directory row to draw again after its contact was re-keyed (see IDirectoryUI::RepaintDirectoryRows).
struct TDirectoryRowRepaint {
    QString ListName;
    TDirectoryRowKey Row;
    int32_t ColumnType = 0;
    int32_t OldRow = -1;
    int32_t NewRow = -1;
    // Contacts joined the list the view shows: its rows are counted again, none is repainted alone.
    bool Recount = false;
};
// Draws the rows through the console UI port, on the main thread: at once there, else queued to it.
void GP_RepaintDirectoryRows(std::vector<TDirectoryRowRepaint> repaints);
// Held by the directory's threads while they post a call to the main thread. Qt orders the posts of several
// threads by a lock of its own that ThreadSanitizer cannot see; this one shows it that order.
std::mutex& GP_DirectoryPostLock();

// Gives the list the comparison of a search type: "String Search" case-sensitive, anything else ignoring
// case.
void GP_ApplySearchType(TCustomSearchList& list, const QString& searchType);

// A list of the index, with its lock open to the searches that walk a run of keys as one read.
class TIndexList : public TContactSearchList {
public:
    // "String Search" compares case-sensitively, any other search type ignores case.
    explicit TIndexList(const QString& searchType);
    using TCustomSearchList::AppendSorted;
    using TCustomSearchList::Items;
    using TCustomSearchList::TReadGuard;
    using TCustomSearchList::TWriteGuard;
};

// Column types that have a sorted list of their own: 0 to 5, 8 to 19, 21 to 26.
constexpr int32_t kMaxColumnType = 26;

// The secondary sort type of each column type (-1: none), as the operator's sort columns linked them when
// it was taken. Never changed once made: the indexes and the threads that make keys share one by pointer.
using TSecondarySortTypes = std::array<int8_t, kMaxColumnType + 1>;
// The secondary sort types the list links now; nullptr without a list. Read where the list changes (the
// main thread).
std::shared_ptr<const TSecondarySortTypes> GP_SecondarySortTypes(const TSecondarySortList* list);

// How the sort keys are made.
struct TSortKeyOptions {
    bool PadPrimary = false;   // pad the field to 50 characters
    bool PadSecondary = false; // pad the secondary field to 50 characters
    // The secondary sort of each column type; nullptr: each type's default secondary.
    std::shared_ptr<const TSecondarySortTypes> SecondarySorts;
};
bool IsFieldListType(int32_t columnType);
// Keyword (7) and quick-search (20) columns: searched in a keyword list, results sorted by another column.
inline bool IsKeywordColumnType(int32_t columnType) {
    return columnType == 7 || columnType == 20;
}
// The default secondary type of a column type: 0 for last name, 3 for room, none (-1) for 6, 7 and 20,
// else last name (1).
int32_t DefaultSecondaryType(int32_t columnType);
// The contact's sort key for a column type: the field (padded), then the secondary field (padded), then
// the last name when the secondary is not the last name itself.
QString GP_ContactSortKey(const TCustomContactRepository& row, int32_t columnType,
                          const TSortKeyOptions& options);

class TContactSortList : public TIndexList, public IContactIndex {
public:
    TContactSortList(const QString& searchType, TSortKeyOptions options = {});
    // Detaches every search info, then leaves every contact it holds.
    ~TContactSortList() override;
    TContactSortList(const TContactSortList&) = delete;
    TContactSortList& operator=(const TContactSortList&) = delete;

    TSortKeyOptions Options() const;
    // The keys are made as the options say from now on. The field lists made already whose keys change
    // are sorted again, every contact under its new key (equal keys in the order the contacts were
    // filed), and so are the subset results the attached infos show that are keyed by such a type; the
    // views showing any of those lists count and draw their rows again. Returns those views, to hand to
    // GP_RepaintDirectoryRows once no lock is held.
    [[nodiscard]] std::vector<TDirectoryRowRepaint> SetOptions(TSortKeyOptions options);
    // How many times SetOptions changed the keys: a subset result searched for before a change is keyed
    // again when it is shown.
    uint64_t KeyChanges() const { return FKeyChanges.load(std::memory_order_acquire); }
    // Keys the entries of a subset result of this index again under the column type's current keys and
    // sorts them by those, equal keys in the order they stood. Takes the index's write turn, as every key
    // made does: the result must not be one a search thread is filling.
    void ReKeyResults(TFilterSearchList& results, int32_t columnType) const;
    // The search infos attached; not owned. Joined and left by TSearchInfo::SetContactSortList.
    std::vector<TSearchInfo*> SearchInfos() const;
    void AttachSearchInfo(TSearchInfo* info);
    void DetachSearchInfo(TSearchInfo* info);
    // Held by a search info while it swaps its result list, so that a contact leaving meanwhile is
    // never left in it.
    std::recursive_mutex& WriteMutex() const { return FWriteMutex; }
    TIndexList& NumberList() { return *FNumberList; }
    TIndexList& AlternateDepartments() { return *FAlternateDepartments; }
    TIndexList& AlternateFirstNames() { return *FAlternateFirstNames; }
    TIndexList& AlternateLastNames() { return *FAlternateLastNames; }
    TIndexList& Keywords() { return *FKeywords; }
    TIndexList& QuickSearchWords() { return *FQuickSearchWords; }
    TFilterSearchList& FilterList() { return *FFilterList; }
    // The sorted list of a column type; nullptr for a type without one. A list is made from the filed
    // contacts' keys of its type, computed then, the first time it is asked for, under the index's write
    // turn: most columns are never shown, and each list holds an entry per contact. Not to be asked while
    // holding a list's lock.
    TIndexList* FieldList(int32_t columnType) const;
    // The list of a column type when it is made already, else nullptr; never makes it.
    TIndexList* BuiltFieldList(int32_t columnType) const;
    // The keyword list of a keyword index kind; nullptr for kilNone.
    TIndexList* KeywordList(TKeywordIndexList list) const;
    // Whether the list is one of the keyword lists, whose objects are keywords rather than contacts.
    bool HoldsKeywords(const TIndexList* list) const;
    // The keyword index kind of one of the keyword lists; kilNone for any other list.
    TKeywordIndexList KeywordListKind(const TIndexList* list) const;

    // Files a contact with a preferred number that the index does not hold yet: by reference, number and
    // each field, and its keywords in their lists. False when it was not filed.
    bool AddContact(TCustomContactRepository* row);
    // Files many contacts as AddContact would one by one, in the same order, each list sorted once: the
    // way to build an index from scratch. Returns how many were filed.
    int AddContacts(std::span<TCustomContactRepository* const> rows) override;
    bool Contains(const TCustomContactRepository* row) const override;
    // How many contacts have left the index so far. A contact counted here has left every list first, so a
    // walk of the lists begun after this was read never meets one that left before.
    uint64_t Removals() const { return FRemovals.load(std::memory_order_acquire); }
    // The key the contact is filed under in the list of that column type, else its key computed now;
    // empty for a contact the index does not hold, which is never touched (it may be freed already).
    QString SortKeyOf(const TCustomContactRepository* row, int32_t columnType) const;
    const QString& SearchType() const { return FSearchType; }

    // IContactIndex
    bool RemoveNumberEntry(TCustomContactRepository* row) override;
    void AddNumberEntry(TCustomContactRepository* row, const QString& number) override;
    // Re-keys the contact in every field list whose key changed, not only the list of that field: the
    // secondary part of other lists' keys may come from the same field. The lists the attached infos show
    // are drawn again where the contact moved or changed.
    void UpdateSortPosition(TCustomContactRepository* row, int32_t sortField) override;
    void RefileKeyword(TCustomKeyword* keyword, TKeywordIndexList list, const QString& text) override;
    void RemoveContact(TCustomContactRepository* row) override;

private:
    struct TKeywordEntry {
        TIndexList* List;
        QString Key;
    };
    // The index of the entry of that object under that key, else -1.
    static int FindEntry(const TCustomSearchList& list, const QString& key, const TObject* object);
    // Removes the entry of that object under that key; its index, -1 when absent.
    static int RemoveEntry(TIndexList& list, const QString& key, const TObject* object);
    // A contact's rows that moved or changed in the lists the attached infos show: subset results re-key
    // the contact under the key of their column; moved holds each field list's old and new index (-1 when
    // it did not move). Under FWriteMutex.
    std::vector<TDirectoryRowRepaint>
    RowsToRepaint(TCustomContactRepository* row, int32_t sortField,
                  const std::array<std::pair<int, int>, kMaxColumnType + 1>& moved);
    // Entries waiting to go into their lists in one go, per list in the order they were filed. The lists
    // are the index's own: each has its place here, reached without a look-up.
    struct TBatch {
        std::vector<TCustomSearchValue> Contacts, Numbers;
        std::array<std::vector<TCustomSearchValue>, kMaxColumnType + 1> Fields;
        std::array<std::vector<TCustomSearchValue>, kilQuickSearch + 1> KeywordEntries; // by list
        std::unordered_set<const TCustomKeyword*> Keywords;                             // filed in this batch
        uint32_t Built = 0; // the field lists made, as BuiltTypes
    };
    // Files the contact's keys into the batch; false when it cannot be filed (or is filed already).
    bool FileContact(TCustomContactRepository* row, TBatch& batch);
    void FileKeywords(TCustomContactRepository* row, TBatch& batch);
    // Files the keyword under the text, leaving its former entry; into the batch when one is given.
    void RefileKeywordLocked(TCustomKeyword* keyword, TKeywordIndexList list, const QString& text,
                             TBatch* batch = nullptr);

    const QString FSearchType;
    TSortKeyOptions FOptions;
    std::unique_ptr<TIndexList> FNumberList, FAlternateDepartments, FAlternateFirstNames, FAlternateLastNames,
        FKeywords, FQuickSearchWords;
    std::unique_ptr<TFilterSearchList> FFilterList;
    std::array<std::unique_ptr<TIndexList>, kMaxColumnType + 1> FFieldLists;
    // Which field lists are made; set under FWriteMutex, read by any thread.
    mutable std::array<std::atomic<bool>, kMaxColumnType + 1> FBuilt{};
    bool IsBuilt(int32_t type) const {
        return FBuilt[static_cast<size_t>(type)].load(std::memory_order_acquire);
    }
    // The field list types made so far, one bit each. Under FWriteMutex.
    uint32_t BuiltTypes() const;
    // Fills the field list of that type from every filed contact, computing each one's key of the type
    // now. Under FWriteMutex.
    void BuildFieldList(int32_t type) const;

    // Writers (the runtime thread, the main thread) take turns; readers go by the lists' own locks.
    mutable std::recursive_mutex FWriteMutex;
    // The keys one contact is filed under in the field lists made so far, so that re-keying finds it by
    // binary search; a list not made yet has no keys held, and takes each contact's key when it is made.
    // Most column types share a few keys (every empty field gives the same key), so each distinct key is
    // held once, and the lists' entries share its text.
    class TFiledKeys {
    public:
        TFiledKeys() { FSlot.fill(kNoSlot); }
        // The key of a column type whose list is made.
        const QString& Key(int32_t type) const {
            const uint8_t slot = FSlot[static_cast<size_t>(type)];
            return slot == 0 ? FFirst : FMore[slot - 1];
        }
        // The keys of the types of the mask, as computed; the other types hold none.
        void Assign(std::array<QString, kMaxColumnType + 1>&& keys, uint32_t types);
        // Adds the key of a type that held none.
        void Extend(int32_t type, QString key);
        bool Numbered = false; // filed in the number list
        uint32_t Order = 0;    // when it was filed: a list made later keeps equal keys in that order
        QString Number;        // its key there

    private:
        static constexpr uint8_t kNoSlot = 0xFF;
        // The first distinct key, then the others: exactly as many as there are, and most contacts have
        // one or two. One of these is held for every contact.
        QString FFirst;
        std::unique_ptr<QString[]> FMore;
        uint8_t FCount = 0;
        std::array<uint8_t, kMaxColumnType + 1> FSlot;
    };
    // The keys of the types of the mask; the row's fields are read under the contact keys lock.
    std::array<QString, kMaxColumnType + 1> ComputeKeys(const TCustomContactRepository& row,
                                                        uint32_t types) const;
    // The entries of FKeys come from a pool of their own, in large blocks: filing a directory makes one
    // for each contact, and one allocation each would cost more than filing it. Under FWriteMutex, as
    // FKeys is.
    mutable std::pmr::unsynchronized_pool_resource FKeysPool;
    // Making a list changes the keys held, not what the index shows.
    mutable std::pmr::unordered_map<const TCustomContactRepository*, TFiledKeys> FKeys{&FKeysPool};
    using TFiled = decltype(FKeys)::value_type;
    // The filed contacts in the order they were filed. Under FWriteMutex.
    std::vector<TFiled*> FiledInOrder() const;
    uint32_t FFiledCount = 0;
    std::unordered_map<const TCustomKeyword*, TKeywordEntry> FKeywordKeys;
    std::unordered_multimap<const TCustomContactRepository*, const TCustomKeyword*> FContactKeywords;
    std::vector<TSearchInfo*> FSearchInfos;
    std::atomic<uint64_t> FRemovals{0};
    std::atomic<uint64_t> FKeyChanges{0};
};
