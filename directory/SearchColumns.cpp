/*
 * Keeps a tab's sort column and search fields in two parallel arrays, the column pointers and
 * their captions, so that a caption can find its column again in the catalogue. Single changes go
 * through SetColumn, which writes both arrays together; ResolveColumns also rewrites the pointers
 * alone. While no session environment is registered, ResolveColumns leaves every slot as it was.
 */
#include "directory/SearchColumns.h"

#include "core/StringConstants.h"
#include "session/model/DisplayColumn.h"

#include <algorithm>

TSearchColumns::TSearchColumns(const TCustomDisplayColumnList* allColumns) : FAllColumns(allColumns) {}

int32_t TSearchColumns::GetSearchFieldCount() const {
    const int32_t imposed = GP_Service<ISearchFieldEnvironment>().SearchFieldCountOverride();
    return imposed > 0 ? imposed : SearchFieldCount;
}

void TSearchColumns::Assign(const TSearchColumns& source) {
    // The effective count is copied: a source with 6 fields under an imposed 4 gives this tab 4 as
    // its own count, which stays when the session stops imposing one.
    SearchFieldCount = source.GetSearchFieldCount();
    for (int32_t slot = 0; slot <= kSearchFields; ++slot)
        SetColumn(slot, source.FColumns[static_cast<size_t>(slot)]);
}

TDisplayColumn* TSearchColumns::SearchField(int32_t number) const {
    return number >= 1 && number <= kSearchFields ? FColumns[static_cast<size_t>(number)] : nullptr;
}

void TSearchColumns::SetSearchField(int32_t number, TDisplayColumn* column) {
    if (number >= 1 && number <= kSearchFields) SetColumn(number, column);
}

QString TSearchColumns::ColumnName(int32_t slot) const {
    return slot >= 0 && slot <= kSearchFields ? FNames[static_cast<size_t>(slot)] : QString();
}

void TSearchColumns::SetColumn(int32_t slot, TDisplayColumn* column) {
    FColumns[static_cast<size_t>(slot)] = column;
    FNames[static_cast<size_t>(slot)] = column ? column->Caption : QString();
}

TDisplayColumn* TSearchColumns::Find(const QString& name) const {
    return FAllColumns && !name.isEmpty() ? FAllColumns->FindColumn(name) : nullptr;
}

void TSearchColumns::BuildFixedColumns(int32_t kind) {
    FFixedColumns.clear();
    std::vector<const QString*> captions;
    if (kind >= 2 && kind <= 5)
        captions = {&strLAST_NAME_TEXT, &strFIRST_NAME_TEXT, &strDEPARTMENT_TEXT,
                    &strKEYWORD_TEXT,   &strNUMBER_TEXT,     &strQUICK_SEARCH_TEXT};
    else if (kind == 8)
        captions = {&strLAST_NAME_TEXT, &strFIRST_NAME_TEXT, &strDEPARTMENT_TEXT,
                    &strJOB_TITLE_TEXT, &strLOCATION_TEXT,   &strNUMBER_TEXT};
    for (const QString* caption : captions)
        if (TDisplayColumn* column = Find(*caption)) FFixedColumns.push_back(column);
}

void TSearchColumns::ResolveColumns(int32_t kind) {
    if (!GP_FindService<ISearchFieldEnvironment>()) return;
    BuildFixedColumns(kind);
    // Only the pointer is written: SetColumn would wipe the name of a column the catalogue lacks,
    // and a field neither cleared nor filled below keeps that name for the next pass.
    for (int32_t slot = 0; slot <= kSearchFields; ++slot)
        FColumns[static_cast<size_t>(slot)] = Find(FNames[static_cast<size_t>(slot)]);
    const int32_t count = std::clamp(GetSearchFieldCount(), 0, kSearchFields);
    for (int32_t number = count + 1; number <= kSearchFields; ++number)
        SetColumn(number, nullptr);
    if (!DefaultSortColumn()) SetDefaultSortColumn(Find(strLAST_NAME_TEXT));
    const auto isSearchField = [this](const TDisplayColumn* column) {
        // The search starts after slot 0, so the default sort column may be a search field too.
        return std::find(FColumns.begin() + 1, FColumns.end(), column) != FColumns.end();
    };
    // With kind 8, a count of 3 and first name in field 1, field 2 takes last name and field 3
    // department: each column placed counts as used for the next field.
    for (int32_t number = 1; number <= count; ++number) {
        if (SearchField(number)) continue;
        const auto fixed = std::find_if(FFixedColumns.begin(), FFixedColumns.end(),
                                        [&](const TDisplayColumn* column) { return !isSearchField(column); });
        if (fixed != FFixedColumns.end()) SetColumn(number, *fixed);
    }
}
