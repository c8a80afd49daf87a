#pragma once
// The database side of a directory tab (the contact source "DIRECT"): the tab's search terms and sort
// column, as the edits and the header give them, become a search of the directory database on the
// session's database search thread, and the result list the thread hands back is what the tab's list
// shows. The tab keeps its in-memory search state for the terms; only the search and the rows come from
// here.
//
// Main thread.

#include "directory/db/DBSearchInfo.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TDBColumnCatalogue;
class TDBSearchThread;
class TDisplayColumn;

// Whether a search edit of a tab takes text: as the caller asks (enable) while the contacts are searched
// in memory; with the database, only while it is connected and only for an indexed column or the Number,
// Quick Search and Keyword columns.
bool GP_SearchFieldEnabled(const TDisplayColumn* column, bool enable, bool direct, bool connected);

class TDirectoryDBSearch final : private IDBSearchView {
public:
    // shown: the result list changed (the list shows it again); groups: the directory groups the
    // operator's searches cover; listKind: the kind of list served (0 a directory tab, 7 the cross-tab
    // window).
    TDirectoryDBSearch(TDBSearchThread& thread, const TDBColumnCatalogue& columns,
                       std::function<std::vector<TDBAllocation>()> groups, std::function<void()> shown,
                       int32_t listKind = 0);
    ~TDirectoryDBSearch() override;

    TDBSearchThread& Thread() const { return FInfo->Thread(); }
    // The rows shown; nullptr for none.
    TDBCustomSearchList* ResultList() const { return FInfo->ResultList(); }
    // Whether the rows were fetched in descending order (the sort column's direction).
    bool FetchedDescending() const { return FInfo->SortColumn && FInfo->SortColumn->SortDescending; }
    // Queues the search of the terms (no terms: the whole of the operator's groups, when the database
    // lists them), sorted by the column.
    void Search(const std::vector<std::pair<TDisplayColumn*, QString>>& terms,
                const TDisplayColumn* sortColumn, bool useDefaultSort);
    // A personal group's tab: the group's filter, searched with every search of the tab.
    void SetPersonalFilter(TDBPersonalGroupFilter filter) { FInfo->Filter = std::move(filter); }
    // A personal group's tab: the operator's system groups its filter chose, searched instead of all of his
    // groups (none: all of them).
    void SetSystemGroups(std::vector<TDBAllocation> groups) {
        FInfo->Allocations = std::move(groups);
        FGivenGroupsOnly = false;
    }
    // A call filter's display: the filter's groups and no others; a filter without groups finds nobody.
    void SetFilterGroups(std::vector<TDBAllocation> groups) {
        FInfo->Allocations = std::move(groups);
        FGivenGroupsOnly = true;
    }
    // The contact type the personal group's filter keeps to: 'E' external contacts, 'I' internal ones, none
    // when the filter has no contact-type row (its last such row counts, as in the search).
    QChar ContactType() const;
    // The groups and the personal group's filter of another tab's search become this one's.
    void TakeScope(const TDirectoryDBSearch& source) {
        FInfo->Allocations = source.FInfo->Allocations;
        FInfo->Filter = source.FInfo->Filter;
        FGivenGroupsOnly = source.FGivenGroupsOnly;
    }
    // The rows go.
    void Clear() { FInfo->ClearSearch(); }
    // Searches queued and results shown, for those who wait on them.
    int32_t SearchesStarted() const { return FStarted; }
    int32_t ResultsShown() const { return FShown; }

private:
    void PopulateDirectory(TDBSearchInfo& info) override;
    std::vector<TDBAllocation> CurrentGroupList() override {
        return FGroups && !FGivenGroupsOnly ? FGroups() : std::vector<TDBAllocation>();
    }

    const TDBColumnCatalogue& FColumns;
    std::function<std::vector<TDBAllocation>()> FGroups;
    std::function<void()> FOnShown;
    std::unique_ptr<TDBSearchInfo> FInfo;
    // The search keeps to the groups it was given, even to none: the operator's groups are no fallback.
    bool FGivenGroupsOnly = false;
    int32_t FStarted = 0;
    int32_t FShown = 0;
};
