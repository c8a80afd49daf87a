#pragma once
// The directory part of the console UI port: the directory panes, the speed dial's visibility, and the
// directory list views, named by their list view and repainted by row key. Main thread.

#include "core/ServiceRegistry.h"

#include <QString>

#include <cstdint>

// A directory list's row by key: the contact and the number it shows.
struct TDirectoryRowKey {
    QString ContactRef;
    QString NumberRef;
};

class IDirectoryUI {
public:
    static constexpr const char* ServiceName = "IDirectoryUI";
    class TAbsent;
    virtual ~IDirectoryUI() = default;

    virtual void SetupDirectoryPanes() = 0;
    virtual void SetupSpeedDialVisibility() = 0;

    // The list view of that name shows rowCount rows from now on; the rows it shows are drawn again.
    virtual void ShowDirectoryRows(const QString& listName, int32_t rowCount) = 0;
    // A contact's row moved in the list the list view shows, from row oldRow to newRow: when it stayed, the
    // cell of the column of that field type is drawn again; otherwise the rows between the two, clipped to
    // the rows the view shows, and the view's selected row stays.
    virtual void RepaintDirectoryRows(const QString& listName, const TDirectoryRowKey& row,
                                      int32_t columnType, int32_t oldRow, int32_t newRow) = 0;
    // A search with text has shown its result to a VIOC operator: the list view, when visible, takes the
    // focus, and its first row, when it has one, is selected and focused.
    virtual void FocusDirectoryResult(const QString& listName) = 0;
};

// No window: nothing to set up.
class IDirectoryUI::TAbsent final : public IDirectoryUI {
public:
    void SetupDirectoryPanes() override {}
    void SetupSpeedDialVisibility() override {}
    void ShowDirectoryRows(const QString&, int32_t) override {}
    void RepaintDirectoryRows(const QString&, const TDirectoryRowKey&, int32_t, int32_t, int32_t) override {}
    void FocusDirectoryResult(const QString&) override {}
};
