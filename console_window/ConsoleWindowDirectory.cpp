// The console UI port's directory calls: they reach the directory area's tabs by list name.

#include "call_handling/ParkPage.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DockLayout.h"
#include "settings/DBUserPreferences.h"

void TConsoleWindow::SetupDirectoryPanes() {
    if (FDirectoryArea) FDirectoryArea->SetupDirectoryPanes();
    // The directories may have shown only now: the layout's sizes stand again.
    if (FLayoutState == 2 && FDocks) {
        const bool suspended = FDockEventsSuspended;
        FDockEventsSuspended = true;
        FDocks->ApplySizes();
        FDockEventsSuspended = suspended;
    }
    // The directory's tabs and search fields made now take their turn within their panel.
    if (FDocks) FDocks->AssignTabOrder();
}

void TConsoleWindow::ShowDirectoryRows(const QString& listName, int32_t rowCount) {
    if (FDirectoryArea) FDirectoryArea->ShowDirectoryRows(listName, rowCount);
}

void TConsoleWindow::RepaintDirectoryRows(const QString& listName, const TDirectoryRowKey& row,
                                          int32_t columnType, int32_t oldRow, int32_t newRow) {
    if (FDirectoryArea) FDirectoryArea->RepaintDirectoryRows(listName, row, columnType, oldRow, newRow);
}

void TConsoleWindow::FocusDirectoryResult(const QString& listName) {
    if (FDirectoryArea) FDirectoryArea->FocusDirectoryResult(listName);
}

void TConsoleWindow::DirectoryTabChange() {
    if (FLayoutState != 2) return;
    // The operator turns to the directory: the call he is talking on is held.
    if (G_DBUserPreferences && G_DBUserPreferences->AutoMuteOnDirectory) GP_MuteConnectedCalls();
}

void TConsoleWindow::DirectoryFocusAutoMute(bool searchEdit) {
    if (FLayoutState != 2 || !G_DBUserPreferences) return;
    if (searchEdit ? G_DBUserPreferences->AutoMuteOnSearch : G_DBUserPreferences->AutoMuteOnDirectory)
        GP_MuteConnectedCalls();
}
