#pragma once
// The search-field configuration of a directory tab: the default sort column and up to six search fields,
// each kept with its column name, so that the columns can be found again in the current catalogue, and
// the fixed columns that fill empty search fields in the tab's layout.

#include "core/ServiceRegistry.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class TCustomDisplayColumnList;
class TDisplayColumn;

// What the search fields ask of the session environment, which registers it while it exists.
class ISearchFieldEnvironment {
public:
    static constexpr const char* ServiceName = "ISearchFieldEnvironment";
    class TAbsent;
    virtual ~ISearchFieldEnvironment() = default;
    // The number of search fields the session imposes on every tab; 0 when it leaves them to the tab.
    virtual int32_t SearchFieldCountOverride() = 0;
};

// No session environment: the tabs keep their own number of search fields.
class ISearchFieldEnvironment::TAbsent final : public ISearchFieldEnvironment {
public:
    int32_t SearchFieldCountOverride() override { return 0; }
};

class TSearchColumns {
public:
    static constexpr int32_t kSearchFields = 6;

    // allColumns: the catalogue of every display column (not owned; may be nullptr: nothing is found).
    explicit TSearchColumns(const TCustomDisplayColumnList* allColumns);

    int32_t SearchFieldCount = kSearchFields;
    // The session's number of search fields when it imposes one, else SearchFieldCount.
    int32_t GetSearchFieldCount() const;
    // The count, the default sort column and the six search fields of the source, through the setters.
    void Assign(const TSearchColumns& source);

    TDisplayColumn* DefaultSortColumn() const { return FColumns[0]; }
    void SetDefaultSortColumn(TDisplayColumn* column) { SetColumn(0, column); }
    // Search fields 1 to 6; nullptr for another number.
    TDisplayColumn* SearchField(int32_t number) const;
    // Stores the column and its name; nullptr clears both. Numbers other than 1 to 6 are ignored.
    void SetSearchField(int32_t number, TDisplayColumn* column);
    // The stored name of the default sort column (0) or of a search field (1 to 6).
    QString ColumnName(int32_t slot) const;

    // The columns that fill empty search fields for the layout kind: kinds 2 to 5 last name, first name,
    // department, keyword, number, quick search; kind 8 last name, first name, department, job title,
    // location, number; none for any other kind. Columns missing from the catalogue are skipped.
    const std::vector<TDisplayColumn*>& FixedColumns() const { return FFixedColumns; }
    void BuildFixedColumns(int32_t kind);
    // Only while the session environment exists: the fixed columns of the kind are built, every column is
    // found again by its stored name, the search fields beyond the count are cleared, a missing default
    // sort column becomes the last-name column, and each empty search field up to the count takes the
    // first fixed column that is not already a search field.
    void ResolveColumns(int32_t kind);

private:
    void SetColumn(int32_t slot, TDisplayColumn* column);
    TDisplayColumn* Find(const QString& name) const;

    const TCustomDisplayColumnList* const FAllColumns;
    std::vector<TDisplayColumn*> FFixedColumns;
    // Slot 0 the default sort column, 1 to 6 the search fields.
    std::array<TDisplayColumn*, kSearchFields + 1> FColumns{};
    std::array<QString, kSearchFields + 1> FNames;
};
