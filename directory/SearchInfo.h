#pragma once
// The search state of one in-memory list view: the index it searches, the column it is sorted and
// searched by, and the list it shows (a sorted list of the index, or the result of a subset search).
// Main thread; the search thread works from the request it was given and hands back a result list of its
// own. What the index's writers read of it (the column and the list it shows, when they re-key a contact)
// changes under the index's write mutex.

#include "directory/ContactSortList.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class TDisplayColumn;
class TSearchThread;

class TSearchInfo {
public:
    explicit TSearchInfo(int32_t listKind = 0);
    // Leaves its index and the search thread, which then drops its requests and results.
    ~TSearchInfo();
    TSearchInfo(const TSearchInfo&) = delete;
    TSearchInfo& operator=(const TSearchInfo&) = delete;

    const int32_t ListKind; // 0 for a directory tab
    // The name of the list view it serves: the console UI port draws that view. Set before the info joins
    // an index, whose writers read it.
    QString ListName;
    TDisplayColumn* DefaultSortColumn = nullptr;
    bool SubsetOnly = false;
    bool UseDefaultSort = false;
    // (column, text) per search edit that holds text; the in-memory search goes by the first.
    std::vector<std::pair<TDisplayColumn*, QString>> SearchTerms;
    // A subset search keeps only the contacts that match the further terms as well (a drill down).
    bool MatchEveryTerm = false;
    // Called at the end of PopulateDirectory.
    std::function<void(TSearchInfo*)> OnPopulate;
    // The thread that runs subset searches; not owned. Set by the owner of both.
    TSearchThread* Thread = nullptr;

    TDisplayColumn* SortColumn() const { return FSortColumn; }
    void SetCurSortCol(TDisplayColumn* column);
    TContactSortList* SortList() const { return FSortList; }
    void SetContactSortList(TContactSortList* sortList);
    TIndexList* SortedList() const { return FSortedList; }
    TIndexList* AlternateNamesList() const { return FAlternateNamesList; }
    // The list the view shows: the sorted list, the subset result, or nullptr.
    TCustomSearchList* ResultList() const { return FResultList; }
    TFilterSearchList* FilterResults() const { return FFilterResults.get(); }
    // The row the incremental search positioned the view at; -1 for none.
    int32_t ItemIndex() const { return FItemIndex; }
    // The number of rows the view shows.
    int32_t ItemCount() const { return FItemCount; }

    // Incremental search in the sorted list of the search column, or a subset search on the thread.
    void Search(bool useDefaultSort);
    // The view shows ResultList again: its row count follows it and its rows are drawn again.
    void PopulateDirectory();

    // The search thread's result for this view: it becomes the view's list. removalsSeen: the index's
    // count of contacts that had left it when the search was asked for (TContactSortList::Removals); a
    // contact that left since is taken out of the result. keyChangesSeen: the index's count of key changes
    // then (TContactSortList::KeyChanges); after a change since, the result takes the keys of now.
    void TakeResults(std::unique_ptr<TFilterSearchList> results, uint64_t removalsSeen,
                     uint64_t keyChangesSeen);
    // A contact is leaving the index: a subset result must not keep it.
    void ForgetContact(const TCustomContactRepository* row);

    // The column type a subset result is keyed by: the sort column's, or the default sort column's when
    // the sort column is a keyword column.
    int32_t ResultColumnType() const;
    // The sorted list a column of that type is searched in: its field list or keyword list; nullptr for
    // a type without one.
    TIndexList* SearchListOf(int32_t columnType) const;

private:
    // The index's write mutex, when there is an index: held while what its writers read changes.
    std::unique_lock<std::recursive_mutex> LockIndex() const;

    TDisplayColumn* FSortColumn = nullptr;
    TContactSortList* FSortList = nullptr;
    TIndexList* FSortedList = nullptr;
    TIndexList* FAlternateNamesList = nullptr;
    TCustomSearchList* FResultList = nullptr;
    std::unique_ptr<TFilterSearchList> FFilterResults;
    int32_t FItemIndex = -1;
    int32_t FItemCount = 0;
};
