/*
 * Collects the search setup of a directory tab into one TAlternatePickerSource and runs the modal
 * picker on it. GP_PickForwardDestination builds the source anew for each run, so the form starts
 * from the tab, filter action and preferences as they are at that moment.
 */
#include "console_window/WindowAlternatePicker.h"

#include "call_lists/DirectoryListView.h"
#include "console_window/ConsoleActions.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "directory/SearchInfo.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBUserPreferences.h"

#include <QAction>
#include <QApplication>

TAlternatePickerSource GP_AlternatePickerSourceOf(TDirectoryArea& area, TConsoleActionRegistry& actions) {
    TAlternatePickerSource source;
    TDirectoryFrame* frame = area.ActiveFrame();
    // With no active tab the main one serves; with neither, the frame's part of the source keeps
    // its defaults, while filter state and preferences are still filled in below.
    if (!frame) frame = area.MainFrame();
    if (frame) {
        if (TSearchInfo* info = frame->SearchInfo()) {
            source.SortList = info->SortList();
            source.Thread = info->Thread;
            source.DefaultSortColumn = info->DefaultSortColumn;
            // The active tab's sort is taken over while it searches in memory.
            source.SortColumn = frame->DatabaseSearch() ? info->DefaultSortColumn : info->SortColumn();
        }
        // Search fields are numbered from 1 but stored from 0, and the smaller of both limits ends
        // the loop: with 3 fields and room for them, slots 0 to 2 are filled.
        const int32_t count = frame->SearchColumns().GetSearchFieldCount();
        for (int32_t number = 1; number <= kAlternatePickerEdits && number <= count; ++number)
            source.SearchFields[size_t(number - 1)] = frame->SearchColumns().SearchField(number);
        source.Columns = frame->ListView().Model().Columns();
        const bool loggedIn = G_LocalEnvironment && G_LocalEnvironment->LoggedIn();
        source.FilterOffered = loggedIn && !frame->DatabaseSearch();
    }
    const QAction* filter = actions.Action("INTToggleContactsAction");
    source.FilterChecked = filter && filter->isChecked();
    if (G_DBUserPreferences) {
        source.AndSearching = G_DBUserPreferences->GetUseANDSearching();
        source.ClearOnAndSearching = G_DBUserPreferences->ClearOnANDsearching;
        source.EnterStartsSearch = G_DBUserPreferences->EnterStartsSearch;
        source.SearchDelayMs = G_DBUserPreferences->KeyPressSearchDelay;
    }
    return source;
}

std::function<void(TAlternatePickerForm& picker)> G_OnAlternatePickerShown;

TCustomContactRepository* GP_PickForwardDestination(TDirectoryArea& area, TConsoleActionRegistry& actions,
                                                    const QString& caption,
                                                    TCustomContactRepository* contact) {
    // Parented to the modal dialog now open, if there is one, so that the picker stands above it.
    TAlternatePickerForm picker(GP_AlternatePickerSourceOf(area, actions), QApplication::activeModalWidget());
    picker.SetEnvironment(caption, contact, ftSelectCallFWD);
    // Must come before exec, which returns only when the picker has closed.
    if (G_OnAlternatePickerShown) G_OnAlternatePickerShown(picker);
    if (picker.exec() != QDialog::Accepted) return nullptr;
    return picker.SelectedContact();
}
