/*
 * Creates the operator's own index and the call filters' indexes, and keeps them all on the same
 * key options. The options, the list of live filter indexes and the lock guarding both sit in a
 * shared block, which each filter index also holds, so it lasts until the last of them is gone. A
 * change of the secondary sorts updates the options first, then each live index, and repaints the
 * affected rows at the end.
 */
#include "directory/DirectoryIndexes.h"

#include "core/ServiceRegistry.h"
#include "settings/PreferenceServices.h"

#include <algorithm>

// A call filter's index, which leaves the shared list of live filter indexes before it goes: a change of
// the secondary sorts never reaches one that is being freed.
class TDirectoryIndexes::TFilterIndex final : public TContactSortList {
public:
    TFilterIndex(const QString& searchType, TSortKeyOptions options, std::shared_ptr<TShared> shared)
        : TContactSortList(searchType, std::move(options)), FShared(std::move(shared)) {}
    // Runs before the base class is torn down, so a sort change holding the lock still works on a
    // whole index, and the raw pointer is gone from the list before the memory is.
    ~TFilterIndex() override {
        std::lock_guard lock(FShared->Lock);
        auto& filters = FShared->Filters;
        filters.erase(std::remove(filters.begin(), filters.end(), this), filters.end());
    }
    TFilterIndex(const TFilterIndex&) = delete;
    TFilterIndex& operator=(const TFilterIndex&) = delete;

private:
    std::shared_ptr<TShared> FShared;
};

TDirectoryIndexes::TDirectoryIndexes(const QString& searchType, TSortKeyOptions options)
    : FSearchType(searchType), FShared(std::make_shared<TShared>()),
      FOwn(std::make_unique<TContactSortList>(searchType, options)) {
    // The own index took its copy of the options in the initialiser list, so they can be moved
    // away here.
    FShared->Options = std::move(options);
    GP_RegisterService<IDirectoryIndexes>(this);
}

TDirectoryIndexes::~TDirectoryIndexes() {
    GP_UnregisterService<IDirectoryIndexes>(this);
}

std::unique_ptr<IContactIndex> TDirectoryIndexes::CreateFilterIndex(const QString& searchType) {
    // Reading the options and joining the list happen under one lock; a sort change between the
    // two would otherwise miss the new index.
    std::lock_guard lock(FShared->Lock);
    auto index = std::make_unique<TFilterIndex>(searchType, FShared->Options, FShared);
    FShared->Filters.push_back(index.get());
    return index;
}

void TDirectoryIndexes::ClearOwnDirectory() {
    // Declared outside the locked block so that the old index, with its contacts, is freed after
    // the lock is released. Pointers obtained earlier from Own or OwnDirectory end with it.
    std::unique_ptr<TContactSortList> old;
    {
        std::lock_guard lock(FShared->Lock);
        old = std::exchange(FOwn, std::make_unique<TContactSortList>(FSearchType, FShared->Options));
    }
}

void TDirectoryIndexes::SecondarySortsChanged() {
    SetSecondarySorts(GP_SecondarySortTypes(G_SecondarySortList));
}

void TDirectoryIndexes::SetSecondarySorts(std::shared_ptr<const TSecondarySortTypes> sorts) {
    std::vector<TDirectoryRowRepaint> repaints;
    {
        std::lock_guard lock(FShared->Lock);
        FShared->Options.SecondarySorts = std::move(sorts);
        const auto take = [&](TContactSortList& index) {
            std::vector<TDirectoryRowRepaint> more = index.SetOptions(FShared->Options);
            repaints.insert(repaints.end(), std::make_move_iterator(more.begin()),
                            std::make_move_iterator(more.end()));
        };
        take(*FOwn);
        for (TContactSortList* filter : FShared->Filters)
            take(*filter);
    }
    // Drawn once no index is held: the views read the indexes as they draw.
    GP_RepaintDirectoryRows(std::move(repaints));
}
