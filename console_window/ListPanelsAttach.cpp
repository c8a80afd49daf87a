#include "console_window/ListPanelsAttach.h"

#include "console_window/CallHistoryPanel.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/SpeedDialPanel.h"
#include "console_window/WindowHelp.h"
#include "settings/UserHistoryU.h"

void GP_AttachListPanels(TConsoleWindow& window, TDownloadedLists* lists, TWindowHelp& help) {
    TSpeedDialPanel& speedDials = window.SpeedDials();
    speedDials.ShowHelp = lists ? std::function<void(int32_t)>([&help](int32_t context) {
        help.ApplicationHelp(HELP_CONTEXT, uintptr_t(context));
    })
                                : std::function<void(int32_t)>();
    speedDials.AttachLists(lists);
    window.CallHistory().AttachHistory(lists ? GP_UserHistory() : nullptr);
}

void TConsoleWindow::SetupSpeedDialVisibility() {
    // The view action and the panel are the docking's; the list's own actions follow the login's rights.
    FSpeedDials->SetSpeedDialMenuStatus();
}
