#include "console_window/DirectoryDBSearch.h"

#include "console_session/DirectoryDBColumns.h"
#include "core/ExceptionHandling.h"
#include "directory/db/DBSearchThread.h"
#include "session/model/DisplayColumn.h"

namespace {

// The column types searched in the database without an index of their own: the numbers, the quick search
// over every field and the keywords.
constexpr uint8_t kNumberColumnTypeDB = 5;
constexpr uint8_t kKeywordColumnTypeDB = 7;
constexpr uint8_t kQuickSearchColumnTypeDB = 20;

} // namespace

bool GP_SearchFieldEnabled(const TDisplayColumn* column, bool enable, bool direct, bool connected) {
    if (!direct) return enable && column;
    if (!column || !enable || !connected) return false;
    const uint8_t type = column->GetColumnType();
    return column->Indexed || type == kNumberColumnTypeDB || type == kKeywordColumnTypeDB ||
           type == kQuickSearchColumnTypeDB;
}

TDirectoryDBSearch::TDirectoryDBSearch(TDBSearchThread& thread, const TDBColumnCatalogue& columns,
                                       std::function<std::vector<TDBAllocation>()> groups,
                                       std::function<void()> shown, int32_t listKind)
    : FColumns(columns), FGroups(std::move(groups)), FOnShown(std::move(shown)),
      FInfo(std::make_unique<TDBSearchInfo>(thread, static_cast<IDBSearchView&>(*this), listKind)) {}

QChar TDirectoryDBSearch::ContactType() const {
    const TDBPersonalGroupFilter& filter = FInfo->Filter;
    if (!filter.ContactType.isNull()) return filter.ContactType;
    // The search builds its own copy of the filter: the rows are read here as it reads them.
    const TDBCaptions captions;
    QChar type;
    for (const TDBSearchTerm& term : filter.Filters)
        if (term.Column && term.Column->Caption == captions.ContactType)
            type = term.Value.compare(captions.ExternalContact, Qt::CaseInsensitive) == 0 ? QLatin1Char('E')
                                                                                          : QLatin1Char('I');
    return type;
}

TDirectoryDBSearch::~TDirectoryDBSearch() {
    // The state leaves the thread; its rows go to be freed without the list being told.
    FOnShown = nullptr;
    FInfo.reset();
}

void TDirectoryDBSearch::Search(const std::vector<std::pair<TDisplayColumn*, QString>>& terms,
                                const TDisplayColumn* sortColumn, bool useDefaultSort) {
    GP_CatchLogContinue("TDirectoryFrame.DBSearch", [&] {
        FInfo->SearchTerms.clear();
        for (const auto& [column, text] : terms)
            if (const TDBColumn* db = FColumns.Find(column); db && !text.isEmpty())
                FInfo->SearchTerms.push_back({db, dbcBeginsWith, text});
        FInfo->SortColumn = FColumns.FindSorted(sortColumn);
        ++FStarted;
        FInfo->Search(useDefaultSort);
    });
}

void TDirectoryDBSearch::PopulateDirectory(TDBSearchInfo&) {
    ++FShown;
    if (FOnShown) FOnShown();
}
