// The console UI port's directory calls: they reach the directory area's tabs by list name.

#include "call_handling/ParkPage.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DockLayout.h"
#include "core/ExceptionHandling.h"
#include "core/ServiceRegistry.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/PresenceLink.h"
#include "session/threads/RuntimeEventsThread.h"
#include "settings/DBUserPreferences.h"

#include <memory>

namespace {

// The side bar follows a tab the operator turned to after this long, not each tab he passes on the way.
constexpr int64_t kSideBarTabChangeDelayMs = 500;

} // namespace

void TConsoleWindow::SetupDirectoryPanes() {
    // The area's set-up ends with the window's own steps (DirectoryPanesSetUp).
    if (FDirectoryArea) FDirectoryArea->SetupDirectoryPanes();
}

void TConsoleWindow::DirectoryPanesSetUp() {
    if (FLayoutState == 2 && FDocks) {
        const bool suspended = FDockEventsSuspended;
        FDockEventsSuspended = true;
        GP_CatchLogContinue("TConsoleForm.SetupDirectoryPanes", [&] {
            // Once the directory can be searched (in memory, or in its database once connected) the
            // Directories panel shows as the role and the layout say, else it is hidden. One shown while
            // a phone message is up may have come out floating: it waits behind the message like the others.
            if (G_LocalEnvironment && G_LocalEnvironment->LoggedIn() &&
                G_LocalEnvironment->DirectorySearchable()) {
                SetupDirectoryPanel(true);
                BlockFloatingPanels(false);
            } else {
                SetupDirectoryPanel(false);
            }
            // The directories may have shown only now: the layout's sizes stand again.
            FDocks->ApplySizes();
            // Which panels the operator may close, and the View items that follow the directory.
            if (G_LocalEnvironment) G_LocalEnvironment->SetupDockPanelButtons();
        });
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
    // The side bar takes the new tab's selected contact once the operator has settled on the tab.
    if (std::shared_ptr<TRuntimeEventsThread> runtime = GP_RuntimeEventsThread())
        runtime->AddOfflineEvent(nullptr, retUpdateContactSidePanelChangeTab, kSideBarTabChangeDelayMs);
    // The status update thread's pass over the old tab's rows stops; the next one takes the new tab's.
    GP_Service<IPresenceLink>().StatusUpdateRequestStop();
    // The operator turns to the directory: the call he is talking on is held.
    if (G_DBUserPreferences && G_DBUserPreferences->AutoMuteOnDirectory) GP_MuteConnectedCalls();
}

void TConsoleWindow::DirectoryFocusAutoMute(bool searchEdit) {
    if (FLayoutState != 2 || !G_DBUserPreferences) return;
    if (searchEdit ? G_DBUserPreferences->AutoMuteOnSearch : G_DBUserPreferences->AutoMuteOnDirectory)
        GP_MuteConnectedCalls();
}
