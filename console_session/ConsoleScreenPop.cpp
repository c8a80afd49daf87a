#include "console_session/ConsoleScreenPop.h"

#include "console_session/ConsoleLines.h"
#include "core/LoggingFrontEnd.h"

namespace {

void ScreenPopTrace(const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(text);
}

} // namespace

TConsoleScreenPop::TConsoleScreenPop(const TScreenPopStartSettings& settings, TICDAgent* agent,
                                     const IConsoleLines& ui)
    : FUI(ui) {
    FServer = GP_StartScreenPopServer(settings, agent, *this);
    if (FServer) {
        // The text console keeps no call data of its own: the server fills a call from the agent itself.
        FServer->OnPopulateCallObjEvent = nullptr;
        FUI.Print(
            FServer->Status().Active
                ? QStringLiteral("screen-pop server on port %1").arg(settings.PortNumber)
                : QStringLiteral("screen-pop server could not listen on port %1").arg(settings.PortNumber));
    }
    GP_RegisterService<IScreenPopLink>(this);
}

TConsoleScreenPop::~TConsoleScreenPop() {
    GP_UnregisterService<IScreenPopLink>(this);
    GP_StopScreenPopServer(FServer);
}

void TConsoleScreenPop::ScreenPopError(const QString& text) {
    ScreenPopTrace(text);
}

void TConsoleScreenPop::ScreenPopDebug(const QString& text) {
    ScreenPopTrace(text);
}

void TConsoleScreenPop::ScreenPopCommsDebug(const QString& text) {
    ScreenPopTrace(QStringLiteral("\"TConsoleForm.LogCommsDebug\",\"Class:TScreenPopServer\",") + text);
}

void TConsoleScreenPop::ScreenPopStatusChange(const TSPAPIServerStatus& status) {
    // The window's two status-bar indicators: the registered clients, printed when their counts change.
    if (status.C2DCount == FShown.C2DCount && status.DskManCount == FShown.DskManCount &&
        status.ScreenPopCount == FShown.ScreenPopCount)
        return;
    FShown = status;
    FUI.Print(QStringLiteral("screen-pop clients: C2D %1, DSKMAN %2, SCREENPOP %3")
                  .arg(status.C2DCount)
                  .arg(status.DskManCount)
                  .arg(status.ScreenPopCount));
}

void TConsoleScreenPop::AgentEventHandled(int32_t agentEventType) {
    if (FServer) FServer->RaiseAgentInterfaceEvent(agentEventType);
}

bool TConsoleScreenPop::FindInvokeID(int32_t invokeId) {
    return FServer && FServer->FindInvokeID(invokeId);
}
