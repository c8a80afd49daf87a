/*
 * Decides which list a view shows and where it is positioned. Choosing a column selects a sorted
 * list of the index; Search then either shows that list and moves to the nearest key, or asks the
 * search thread for a subset that comes back through TakeResults. FSortedList follows the column
 * at once, while FResultList, the list on show, follows only in Search or TakeResults. FResultList
 * owns nothing: it points into the index or at FFilterResults, so the two change together.
 */
#include "directory/SearchInfo.h"

#include "core/ExceptionHandling.h"
#include "directory/SearchThread.h"
#include "session/model/DisplayColumn.h"
#include "session/ui/DirectoryUI.h"

#include <mutex>

TSearchInfo::TSearchInfo(int32_t listKind) : ListKind(listKind) {}

TSearchInfo::~TSearchInfo() {
    // Forget waits for a running search of this info to end, since that search reads the index's
    // lists; only then is the index left.
    if (Thread) Thread->Forget(this);
    if (FSortList) FSortList->DetachSearchInfo(this);
}

void TSearchInfo::SetCurSortCol(TDisplayColumn* column) {
    if (column == FSortColumn) return;
    GP_CatchLogContinue("TSearchInfo.SetCurSortCol", [&] {
        const auto lock = LockIndex();
        FSortColumn = column;
        FAlternateNamesList = nullptr;
        if (!FSortList || !column) return;
        const int32_t type = column->GetColumnType();
        switch (type) {
        case 0:
            FSortedList = FSortList->FieldList(0);
            FAlternateNamesList = &FSortList->AlternateFirstNames();
            break;
        case 1:
            FSortedList = FSortList->FieldList(1);
            FAlternateNamesList = &FSortList->AlternateLastNames();
            break;
        case 4:
            FSortedList = FSortList->FieldList(4);
            FAlternateNamesList = &FSortList->AlternateDepartments();
            break;
        case 7:
            FSortedList = &FSortList->Keywords();
            break;
        case 20:
            FSortedList = &FSortList->QuickSearchWords();
            break;
        default:
            // A type without a field list keeps the sorted list chosen before.
            if (TIndexList* list = FSortList->FieldList(type)) FSortedList = list;
        }
    });
}

void TSearchInfo::SetContactSortList(TContactSortList* sortList) {
    if (sortList == FSortList) return;
    GP_CatchLogContinue("TSearchInfo.SetContactSortList", [&] {
        // The search thread must be done with the old lists before they may go.
        if (Thread) Thread->Forget(this);
        if (FSortList) FSortList->DetachSearchInfo(this);
        FSortList = sortList;
        TDisplayColumn* former = FSortColumn;
        // Cleared so that SetCurSortCol below does not take the former column for unchanged and
        // skip choosing its list in the new index.
        FSortColumn = nullptr;
        FSortedList = nullptr;
        FAlternateNamesList = nullptr;
        // With no list on show, the next incremental Search finds it different from the sorted
        // list and draws the view again.
        FResultList = nullptr;
        FFilterResults.reset();
        if (!sortList) {
            FItemCount = 0;
            FItemIndex = -1;
            return;
        }
        sortList->AttachSearchInfo(this);
        SetCurSortCol(former);
    });
}

void TSearchInfo::Search(bool useDefaultSort) {
    UseDefaultSort = useDefaultSort;
    TDisplayColumn* column = useDefaultSort         ? DefaultSortColumn
                             : !SearchTerms.empty() ? SearchTerms.front().first
                                                    : FSortColumn;
    if (column) SetCurSortCol(column);
    const bool keywordColumn = FSortColumn && IsKeywordColumnType(FSortColumn->GetColumnType());
    // Tested after the column is set, because the thread's request copies the sorted list chosen
    // for it.
    if (SubsetOnly || keywordColumn || !FSortColumn) {
        if (Thread) Thread->StartSubsetSearch(this, false);
        return;
    }
    // Further typing in the same column only moves the position; the rows are drawn again only
    // when another list comes on show.
    if (FResultList != FSortedList) {
        {
            const auto lock = LockIndex();
            FResultList = FSortedList;
            FFilterResults.reset();
        }
        PopulateDirectory();
    }
    const QString text =
        useDefaultSort || SearchTerms.empty() ? QString() : SearchTerms.front().second.trimmed();
    FItemIndex = -1;
    // Blank text goes to the first row, other text to the nearest key; an empty list leaves -1.
    if (FSortedList && FSortedList->GetCount() > 0)
        FItemIndex = text.isEmpty() ? 0 : FSortedList->FindNearest(text);
}

void TSearchInfo::PopulateDirectory() {
    GP_CatchLogContinue("TCustomSearchInfo.PopulateDirectory", [&] {
        // The count is set first, so that the OnPopulate handler already reads the new one.
        FItemCount = FResultList ? FResultList->GetCount() : 0;
        GP_Service<IDirectoryUI>().ShowDirectoryRows(ListName, FItemCount);
        if (OnPopulate) OnPopulate(this);
    });
}

std::unique_lock<std::recursive_mutex> TSearchInfo::LockIndex() const {
    // Without an index the returned lock holds no mutex, and the caller goes on unlocked.
    return FSortList ? std::unique_lock(FSortList->WriteMutex()) : std::unique_lock<std::recursive_mutex>();
}

int32_t TSearchInfo::ResultColumnType() const {
    const TDisplayColumn* column = FSortColumn;
    // Sorted by a keyword column with a default sort column of type 4, the result is keyed by type
    // 4; with no default column it falls back to type 1.
    if (column && IsKeywordColumnType(column->GetColumnType())) column = DefaultSortColumn;
    return column ? column->GetColumnType() : 1;
}

// A nullptr here makes a further search term match nothing: the search thread then empties the
// whole result.
TIndexList* TSearchInfo::SearchListOf(int32_t columnType) const {
    if (!FSortList) return nullptr;
    if (columnType == 7) return &FSortList->Keywords();
    if (columnType == 20) return &FSortList->QuickSearchWords();
    return FSortList->FieldList(columnType);
}

void TSearchInfo::TakeResults(std::unique_ptr<TFilterSearchList> results, uint64_t removalsSeen,
                              uint64_t keyChangesSeen) {
    if (!FSortList) return;
    {
        std::lock_guard lock(FSortList->WriteMutex());
        // A contact that left the index while the search ran must not be shown. When none left since the
        // search was asked for, every contact of the result is still filed: most results, and each check
        // is a look-up in a table as large as the directory.
        if (results && FSortList->Removals() != removalsSeen)
            for (int i = results->GetCount() - 1; i >= 0; --i)
                if (!FSortList->Contains(static_cast<TCustomContactRepository*>(results->GetObject(i))))
                    results->Delete(i);
        // The operator changed how the contacts sort while the search ran: its keys are the old ones.
        if (results && FSortList->KeyChanges() != keyChangesSeen)
            FSortList->ReKeyResults(*results, ResultColumnType());
        // The move frees the former subset, which FResultList may still point at until the next
        // line; the mutex keeps the index's writers out in between.
        FFilterResults = std::move(results);
        // A null result, as from a search without terms, brings the whole sorted list back on
        // show.
        FResultList = FFilterResults ? static_cast<TCustomSearchList*>(FFilterResults.get()) : FSortedList;
    }
    FItemIndex = FResultList && FResultList->GetCount() > 0 ? 0 : -1;
    PopulateDirectory();
}

void TSearchInfo::ForgetContact(const TCustomContactRepository* row) {
    if (!FFilterResults) return;
    // Walked backwards so that a deletion does not shift entries still to be checked, and to the
    // end because a contact can be listed more than once when duplicates are shown.
    for (int i = FFilterResults->GetCount() - 1; i >= 0; --i)
        if (FFilterResults->GetObject(i) == row) FFilterResults->Delete(i);
}
