#pragma once
// The directory's indexes the session's download processing fills: the operator's own directory, which
// the first directory tab shows, and a new index for each call filter. Registered for its lifetime.

#include "directory/ContactSortList.h"

#include <memory>

class TDirectoryIndexes final : public IDirectoryIndexes {
public:
    // Both compare as the search type says and make their keys as the options say.
    explicit TDirectoryIndexes(const QString& searchType, TSortKeyOptions options = {});
    ~TDirectoryIndexes() override;
    TDirectoryIndexes(const TDirectoryIndexes&) = delete;
    TDirectoryIndexes& operator=(const TDirectoryIndexes&) = delete;

    TContactSortList& Own() { return *FOwn; }

    IContactIndex* OwnDirectory() override { return FOwn.get(); }
    // The index lets this object know when it goes, on whichever thread frees it.
    std::unique_ptr<IContactIndex> CreateFilterIndex(const QString& searchType) override;
    // A new empty index in place of the own one: an index that goes lets go of its contacts in one sweep.
    void ClearOwnDirectory() override;
    // Takes the secondary sorts G_SecondarySortList links now.
    void SecondarySortsChanged() override;
    // Every index, the own one and each call filter's, and every index made from now on, makes its keys
    // by these secondary sorts (TContactSortList::SetOptions); the views whose rows that reorders draw
    // them again.
    void SetSecondarySorts(std::shared_ptr<const TSecondarySortTypes> sorts);

private:
    class TFilterIndex;
    // What the indexes share with the call filters' indexes, which the download processing frees on its
    // thread and may free after this object is gone.
    struct TShared {
        std::mutex Lock;
        TSortKeyOptions Options;                // the keys of every index
        std::vector<TContactSortList*> Filters; // the call filters' indexes that live
    };
    QString FSearchType;
    std::shared_ptr<TShared> FShared;
    std::unique_ptr<TContactSortList> FOwn;
};
