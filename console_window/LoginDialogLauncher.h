#pragma once
// The window's login step with the dialogs' login window: the window asks, the login dialog shows modally
// over the core's server connections until the login ends or the operator cancels.

#include "console_window/ConsoleWindowSession.h"

class TLoginDialogLauncher final : public ILoginDialogLauncher {
public:
    void ShowLoginDialog(TConsoleCore& core) override;
};
