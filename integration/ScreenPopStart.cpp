/*
 * Reads the screen-pop settings into a plain struct, builds the server from them and later takes
 * it down. The start checks the port first, then connects the server's events to the host, and
 * starts the server last. The handlers hold the host by reference, so the host must outlive the
 * server.
 */
#include "integration/ScreenPopStart.h"

#include "core/LoggingFrontEnd.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

TScreenPopStartSettings GP_ScreenPopStartSettings() {
    TScreenPopStartSettings settings;
    // The two settings objects are tested separately, so a missing one leaves only its own fields
    // at their defaults.
    if (QelStartupCfg) {
        settings.PortNumber = QelStartupCfg->HostCTIServicePortNo;
        settings.LoggingOn = QelStartupCfg->HostCTIServiceLoggingOn;
    }
    if (Qelcfg) settings.MaxConnections = Qelcfg->HostCTIServiceMaxConnections;
    settings.FullLoggingOn = G_FullLoggingOn.load();
    return settings;
}

std::unique_ptr<TScreenPopAPIServer> GP_StartScreenPopServer(const TScreenPopStartSettings& settings,
                                                             TICDAgent* agent, IScreenPopHost& host) {
    if (settings.PortNumber == 0) {
        GP_WriteTraceLog(QStringLiteral(
            "\"TConsoleForm.FormCreate\",\"G_ScreenPopSvr not created, HostCTIServicePortNo = 0\""));
        return nullptr;
    }
    // Has to precede the cast to uint16_t below, which would turn 65536 into 0 and 65537 into 1.
    if (settings.PortNumber < 0 || settings.PortNumber > 65535) {
        GP_WriteTraceLog(QStringLiteral("\"TConsoleForm.FormCreate\",\"G_ScreenPopSvr not created, "
                                        "HostCTIServicePortNo = ") +
                         QString::number(settings.PortNumber) + QStringLiteral(" is not a port\""));
        return nullptr;
    }
    auto server =
        std::make_unique<TScreenPopAPIServer>(settings.MaxConnections, agent, uint16_t(settings.PortNumber));
    server->OnErrorEvent = [&host](const QString& text) { host.ScreenPopError(text); };
    // With LoggingOn off both debug handlers stay unset, so FullLoggingOn alone has no effect.
    if (settings.LoggingOn) {
        server->OnDebugEvent = [&host](const QString& text) { host.ScreenPopDebug(text); };
        if (settings.FullLoggingOn)
            server->OnCommsDebugEvent = [&host](const QString& text) { host.ScreenPopCommsDebug(text); };
    }
    server->OnFocusChangeEvent = [&host](bool minimized, bool alwaysOnTop) {
        host.ScreenPopFocusChange(minimized, alwaysOnTop);
    };
    server->OnStatusChangeEvent = [&host](const TSPAPIServerStatus& status) {
        host.ScreenPopStatusChange(status);
    };
    server->OnPopulateCallObjEvent = [&host](TSPAPICallInfo& call) { host.ScreenPopPopulateCall(call); };
    // Comes after the handlers are set, so that errors and status changes raised while starting
    // can reach the host.
    server->StartServer();
    return server;
}

void GP_StopScreenPopServer(std::unique_ptr<TScreenPopAPIServer>& server) {
    if (!server) return;
    server->StopServer();
    // Leaves the caller's pointer null, so a second call returns at the check above.
    server.reset();
}
