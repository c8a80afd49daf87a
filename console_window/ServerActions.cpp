/*
 * Turns the configured server names and ports into what the menu shows and into a live connection
 * test, keeping nothing between calls. The check marks come from comparing two configured names,
 * without contacting a server. The availability question maps an action's name to a host and port
 * and then tries them.
 */
#include "console_window/ServerActions.h"

#include "console_window/ConsoleActions.h"
#include "core/ExceptionHandling.h"
#include "ct_client/ICDAgent.h"
#include "session/connection/ServerConnections.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

#include <QAction>
#include <QString>

#include <utility>

void GP_SetupCorrectServerActions(TConsoleActionRegistry& actions) {
    GP_CatchLogContinue("GP_SetupCorrectServerActions", [&] {
        // With either configuration missing this is false, and the alternate action gets the check
        // mark.
        const bool publisher =
            Qelcfg && QelStartupCfg && Qelcfg->ServerName == QelStartupCfg->LastConnectedServer;
        for (const auto& [name, checked] : {std::pair{"ConnectionPrimaryServerAction", publisher},
                                            std::pair{"ConnectionAlternateServerAction", !publisher}})
            if (QAction* action = actions.Action(name)) {
                action->setCheckable(true);
                action->setChecked(checked);
            }
    });
}

bool GP_IsServerAvailable(const QString& serverAction) {
    bool available = false;
    GP_CatchLogContinue("GP_IsServerAvailable", [&] {
        if (!Qelcfg) return;
        QString host;
        int32_t port = 0;
        if (serverAction == QLatin1String("ConnectionPrimaryServerAction")) {
            host = Qelcfg->ServerName;
            port = Qelcfg->ServerPortNo;
        } else if (serverAction == QLatin1String("ConnectionAlternateServerAction")) {
            host = Qelcfg->ServerName2;
            port = Qelcfg->ServerPortNo2;
        }
        // An unknown action name leaves host empty as well, so this one test covers it together
        // with a server that has no name.
        if (host.isEmpty()) return;
        TServerConnectionTest tester;
        available = tester.ConnectionAvailable(host, port);
    });
    return available;
}
