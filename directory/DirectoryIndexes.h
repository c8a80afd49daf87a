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
    std::unique_ptr<IContactIndex> CreateFilterIndex(const QString& searchType) override;
    // A new empty index in place of the own one: an index that goes lets go of its contacts in one sweep.
    void ClearOwnDirectory() override;

private:
    QString FSearchType;
    TSortKeyOptions FOptions;
    std::unique_ptr<TContactSortList> FOwn;
};
