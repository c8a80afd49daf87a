#include "directory/DirectoryIndexes.h"

#include "core/ServiceRegistry.h"

TDirectoryIndexes::TDirectoryIndexes(const QString& searchType, TSortKeyOptions options)
    : FSearchType(searchType), FOptions(options),
      FOwn(std::make_unique<TContactSortList>(searchType, options)) {
    GP_RegisterService<IDirectoryIndexes>(this);
}

TDirectoryIndexes::~TDirectoryIndexes() {
    GP_UnregisterService<IDirectoryIndexes>(this);
}

std::unique_ptr<IContactIndex> TDirectoryIndexes::CreateFilterIndex(const QString& searchType) {
    return std::make_unique<TContactSortList>(searchType, FOptions);
}

void TDirectoryIndexes::ClearOwnDirectory() {
    FOwn = std::make_unique<TContactSortList>(FSearchType, FOptions);
}
