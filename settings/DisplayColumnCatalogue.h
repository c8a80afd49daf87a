#pragma once
// The catalogue of display columns that every contact list chooses from: the nine phone-number columns,
// the directory columns (the icon columns, then the contact field columns) and the sort columns with their
// secondary sorts. Built once at start-up with the captions of the current language; while it lives, and
// no other catalogue was there first, it is what G_NumberColumns, G_FieldColumns and G_SecondarySortList
// name and what the settings read through GP_GetDisplayColumnCatalogues. The downloaded contact properties
// are bound to its columns during a session. Main thread.

#include "session/model/DisplayColumn.h"
#include "settings/DisplayColumnCatalogues.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The icon columns, in the catalogue's order.
enum TIconColumn : uint8_t {
    icUserPresence,
    icDefaultPresence,
    icPhoneStatus,
    icWhisperPage,
    icCalendar,
    icNotes,
    icAlternates,
    icIconColumnCount,
};
// The index in the main picture list of each icon column's header picture; -1 (none) until the pictures
// are loaded. The picture lists set them whenever they load; the icon columns refer to them.
extern std::array<int32_t, icIconColumnCount> G_IconColumnImages;

class TDisplayColumnCatalogue final : public IDisplayColumnCatalogues {
public:
    TDisplayColumnCatalogue();
    ~TDisplayColumnCatalogue() override;
    TDisplayColumnCatalogue(const TDisplayColumnCatalogue&) = delete;
    TDisplayColumnCatalogue& operator=(const TDisplayColumnCatalogue&) = delete;

    TDisplayColumnList& NumberColumnList() { return FNumberColumns; }
    TDisplayColumnList& FieldColumnList() { return FFieldColumns; }
    TSecondarySortList& SortColumnList() { return FSortColumns; }

    QList<TColumnCaption> FieldColumns() const override;
    QList<TColumnCaption> NumberColumns() const override;
    QList<TSecondarySort> SecondarySortColumns() const override;

private:
    void CreateAllDisplayColumns();
    TDisplayColumn* Keep(std::unique_ptr<TDisplayColumn> column);

    std::vector<std::unique_ptr<TDisplayColumn>> FColumns;
    TDisplayColumnList FNumberColumns;
    TDisplayColumnList FFieldColumns;
    TSecondarySortList FSortColumns;
};
