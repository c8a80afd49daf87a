/*
 * Runs the screen-pop server for the agent and stands between it and the session. The constructor
 * starts the server with this object as its host, then registers the link through which the
 * session passes agent events in. The server's calls come back through the host methods, which
 * send text to the log handlers, status to the front end and call details from the agent and the
 * call model. Both the server and the front end may be absent, so each use tests for them.
 */
#include "console_session/ConsoleScreenPop.h"

#include "console_session/ConsoleLines.h"
#include "console_session/SessionLogHandlers.h"
#include "core/ExceptionHandling.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"

TConsoleScreenPop::TConsoleScreenPop(const TScreenPopStartSettings& settings, TICDAgent* agent,
                                     const IConsoleLines& ui, IScreenPopFrontEnd* frontEnd)
    : FUI(ui), FAgent(agent), FFrontEnd(frontEnd) {
    // The server receives this object while the constructor still runs; every member already has
    // its initial value by then, but FServer stays null until the call returns.
    FServer = GP_StartScreenPopServer(settings, agent, *this);
    if (FServer) {
        FUI.Print(
            FServer->Status().Active
                ? QStringLiteral("screen-pop server on port %1").arg(settings.PortNumber)
                : QStringLiteral("screen-pop server could not listen on port %1").arg(settings.PortNumber));
    }
    GP_RegisterService<IScreenPopLink>(this);
}

TConsoleScreenPop::~TConsoleScreenPop() {
    // Withdrawn first, so that the session cannot find the link while the server is stopping.
    GP_UnregisterService<IScreenPopLink>(this);
    GP_StopScreenPopServer(FServer);
}

void TConsoleScreenPop::ScreenPopError(const QString& text) {
    GP_LogScreenPopError(text);
}

void TConsoleScreenPop::ScreenPopDebug(const QString& text) {
    GP_LogScreenPopDebug(text);
}

void TConsoleScreenPop::ScreenPopCommsDebug(const QString& text) {
    GP_LogScreenPopCommsDebug(text);
}

void TConsoleScreenPop::ScreenPopFocusChange(bool minimized, bool alwaysOnTop) {
    if (FFrontEnd) FFrontEnd->ScreenPopFocusChange(minimized, alwaysOnTop);
}

void TConsoleScreenPop::ScreenPopStatusChange(const TSPAPIServerStatus& status) {
    if (FFrontEnd) FFrontEnd->ScreenPopStatusChange(status);
    // The window's two status-bar indicators: the registered clients, printed when their counts change.
    if (status.C2DCount == FShown.C2DCount && status.DskManCount == FShown.DskManCount &&
        status.ScreenPopCount == FShown.ScreenPopCount)
        return;
    // Kept only when a count differs: a status that changes just Active still reaches the front
    // end above, but prints no line.
    FShown = status;
    FUI.Print(QStringLiteral("screen-pop clients: C2D %1, DSKMAN %2, SCREENPOP %3")
                  .arg(status.C2DCount)
                  .arg(status.DskManCount)
                  .arg(status.ScreenPopCount));
}

void TConsoleScreenPop::ScreenPopPopulateCall(TSPAPICallInfo& call) {
    GP_CatchLogContinue("TConsoleForm.SCPApiGetCallObj", [&] {
        if (FAgent) GP_FillSPAPICallInfo(*FAgent, call);
        // The agent's packets of this record were read by the call event hub, which runs first: the
        // call model holds them now.
        call.ClearDataPackets();
        bool numeric = false;
        // Text such as "12a" gives 0 with numeric false; the flag keeps that 0 from being looked
        // up as a call id.
        const int32_t callID = call.CallID.toInt(&numeric);
        TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
        const TLocalCall* local = numeric && extension ? extension->FindCall(callID) : nullptr;
        if (!local) return;
        for (const TCallDataPacketItem* packet : local->DataPackets->GetItems())
            call.AddDataPacket(packet->Label, packet->Data);
    });
}

void TConsoleScreenPop::AgentEventHandled(int32_t agentEventType) {
    if (FServer) FServer->RaiseAgentInterfaceEvent(agentEventType);
}

bool TConsoleScreenPop::FindInvokeID(int32_t invokeId) {
    // Without a server the answer is false: no request can be a client's.
    return FServer && FServer->FindInvokeID(invokeId);
}
