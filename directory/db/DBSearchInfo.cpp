/*
 * Holds what one list view searches for and the result list it shows, and passes both between the
 * view and the search thread. Search hands the state to the thread; TakeResult later receives the
 * list, and ClearSearch or the destructor gives it up. A list is released only after this object
 * no longer refers to it.
 */
#include "directory/db/DBSearchInfo.h"

#include "core/ExceptionHandling.h"
#include "directory/db/DBSearchThread.h"

#include <atomic>

namespace {

uint64_t NextSearchInfoId() {
    // Counting starts at 1, so 0 is not given to the first state; the atomic increment keeps ids
    // distinct across threads.
    static std::atomic<uint64_t> next{0};
    return ++next;
}

} // namespace

TDBSearchInfo::TDBSearchInfo(TDBSearchThread& thread, IDBSearchView& view, int32_t listKind)
    : ListKind(listKind), Id(NextSearchInfoId()), FThread(thread), FView(view) {}

TDBSearchInfo::~TDBSearchInfo() {
    GP_CatchLogContinue("TDBSearchInfo.Destroy", [&] {
        // Unregistering comes first, so that no result is delivered while the list is being given
        // up.
        FThread.Forget(*this);
        // The view is going too: it is not asked to show the empty list.
        FThread.ReleaseResultList(std::move(FResultList));
    });
}

TDBSearchRequest TDBSearchInfo::Request() {
    TDBSearchRequest request;
    request.SearchTerms = SearchTerms;
    request.ListKind = ListKind;
    request.SortColumn = SortColumn;
    // The view is asked only when the state has no allocations of its own.
    request.Allocations = Allocations.empty() ? FView.CurrentGroupList() : Allocations;
    request.Filter = Filter;
    return request;
}

void TDBSearchInfo::Search(bool useDefaultSort) {
    GP_CatchLogContinue("TDBSearchInfo.Search", [&] {
        UseDefaultSort = useDefaultSort;
        FThread.StartSubsetSearch(*this, useDefaultSort);
    });
}

void TDBSearchInfo::ClearSearch() {
    GP_CatchLogContinue("TDBSearchInfo.ClearSearch", [&] {
        if (!FResultList) return;
        // The list is detached before the view repopulates, so the view finds none and drops its
        // rows before the list is released.
        std::unique_ptr<TDBCustomSearchList> detached = std::move(FResultList);
        FView.PopulateDirectory(*this);
        FThread.ReleaseResultList(std::move(detached));
    });
}

void TDBSearchInfo::TakeResult(std::unique_ptr<TDBCustomSearchList> list) {
    GP_CatchLogContinue("TDBSearchInfo.UpdateScreen", [&] {
        // A flagged search may follow another of the same view before the view searched again.
        std::unique_ptr<TDBCustomSearchList> previous = std::move(FResultList);
        // The new list is in place before the view repopulates, and the old one is released last
        // because the view may still show its rows until then.
        FResultList = std::move(list);
        SubsetOnly = true;
        FView.PopulateDirectory(*this);
        FThread.ReleaseResultList(std::move(previous));
    });
}
