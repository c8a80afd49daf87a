#pragma once
// The search state of one directory list view that searches the database: what it searches (terms,
// directory groups, a personal group's filter, sort) and the result list it shows. Main thread. The
// search thread works from a copy of the state taken when the search was queued, and hands the result
// list back on the main thread.

#include "core/ServiceRegistry.h"
#include "directory/db/DBSearchStatement.h"
#include "session/download/ContactSearchList.h"

#include <cstdint>
#include <memory>
#include <vector>

class QSqlQuery;
class TCustomContactRepository;
class TDBSearchInfo;
class TDBSearchThread;

// The result of one search: its contacts in the rows' order, under empty keys. It does not own them: a
// contact may be in several result lists at once, and is freed with the last of them by the runtime
// events thread, which frees every result list (see TDBSearchThread::ReleaseResultList).
class TDBCustomSearchList : public TContactSearchList {
public:
    TDBCustomSearchList() : TContactSearchList(false) {}
};

// Turns the search's current row into its contact; filled in by the database contact repository.
class IDBDisplayObjects {
public:
    static constexpr const char* ServiceName = "IDBDisplayObjects";
    class TAbsent;
    virtual ~IDBDisplayObjects() = default;
    // The row holds the contact column list, BLF and AltContactCount. The contact is created or found,
    // its fields and numbers refreshed, and the list entered among the lists that hold it; nullptr skips
    // the row. Search thread, under the result lists' lock.
    virtual TCustomContactRepository* CreateDBDisplayObject(const QSqlQuery& row,
                                                            TDBCustomSearchList& list) = 0;
};

class IDBDisplayObjects::TAbsent final : public IDBDisplayObjects {
public:
    TCustomContactRepository* CreateDBDisplayObject(const QSqlQuery&, TDBCustomSearchList&) override {
        return nullptr;
    }
};

// What a search state asks of the list view it serves. Main thread.
class IDBSearchView {
public:
    virtual ~IDBSearchView() = default;
    // The view shows the info's result list again (no rows for none).
    virtual void PopulateDirectory(TDBSearchInfo& info) = 0;
    // The session's current group list, searched by a state without allocations of its own.
    virtual std::vector<TDBAllocation> CurrentGroupList() = 0;
};

class TDBSearchInfo {
public:
    // thread: the one database search thread; view: the list view served. Neither is owned; both outlive
    // the state.
    TDBSearchInfo(TDBSearchThread& thread, IDBSearchView& view, int32_t listKind);
    // Drops its result and leaves the thread, which then never delivers to it.
    ~TDBSearchInfo();
    TDBSearchInfo(const TDBSearchInfo&) = delete;
    TDBSearchInfo& operator=(const TDBSearchInfo&) = delete;

    const int32_t ListKind; // 0 directory, 4 alternate picker, 7 cross tab, ...
    const uint64_t Id;      // unique in the process: results find their state by it
    bool SubsetOnly = true;
    bool UseDefaultSort = false;
    const TDBColumn* SortColumn = nullptr;
    std::vector<TDBSearchTerm> SearchTerms;
    // The directory groups searched; empty: the session's current group list at the time of each search.
    std::vector<TDBAllocation> Allocations;
    TDBPersonalGroupFilter Filter;

    TDBCustomSearchList* ResultList() const { return FResultList.get(); }
    TDBSearchThread& Thread() const { return FThread; }

    // Queues the search on the thread; the view is emptied at once.
    void Search(bool useDefaultSort);
    // The view shows no rows and the result list goes to be freed.
    void ClearSearch();
    // From the search thread, on the main thread: the search's result becomes the view's list.
    void TakeResult(std::unique_ptr<TDBCustomSearchList> list);
    // The request the state makes now.
    TDBSearchRequest Request();

private:
    TDBSearchThread& FThread;
    IDBSearchView& FView;
    std::unique_ptr<TDBCustomSearchList> FResultList;
};
