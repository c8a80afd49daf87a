#include "console_window/LoginDialogLauncher.h"

#include "dialogs/DialogsHost.h"
#include "dialogs/LoginForm.h"
#include "session/connection/ServerConnections.h"
#include "session/core/ConsoleCore.h"

#include <QApplication>
#include <QScopeGuard>

void TLoginDialogLauncher::ShowLoginDialog(TConsoleCore& core) {
    TConsoleCoreDialogsHost host(core);
    TLoginForm form(host, QApplication::activeWindow());
    // The login steps read the typed details and close the dialog through the connections; they must not
    // see it once it is gone.
    TServerConnections& connections = core.ServerConnections();
    connections.LoginWindow = &form;
    const auto detach = qScopeGuard([&connections] { connections.LoginWindow = nullptr; });
    form.SetEnvironment();
    form.ShowModal();
}
