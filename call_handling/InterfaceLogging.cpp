/*
 * Turns the two logging switches into routes, attaches matching callbacks to the agent and the
 * time thread, and writes what they deliver to the trace log. GP_SetupInterfaceLogging reads the
 * switches once and passes them to GP_InterfaceLoggingFor; the sinks it attaches carry their route
 * by value into GP_WriteInterfaceLog. A changed switch alters the attached callbacks only when the
 * setup runs again.
 */
#include "call_handling/InterfaceLogging.h"

#include "core/ExceptionHandling.h"
#include "core/GenTimeChangeDetection.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "ct_client/ICDAgent.h"
#include "session/calls/CallsServices.h"
#include "session/threads/TimeThread.h"
#include "settings/TraceLogStartup.h"

namespace {

TDebugEvent AgentLogSink(TLogRoute route) {
    // The setup hands on this empty function like any other, so a callback from an earlier run
    // does not stay in place.
    if (route == TLogRoute::Detached) return nullptr;
    return [route](QObject*, const QString& text) {
        GP_WriteInterfaceLog(route, QStringLiteral("TICDAgent"), text);
    };
}

TDetectionLogEvent TimeThreadLogSink(TLogRoute route) {
    if (route == TLogRoute::Detached) return nullptr;
    return [route](TObject* sender, const QString& text) {
        const bool clockChange = dynamic_cast<TTimeChangeDetectionClass*>(sender) != nullptr;
        GP_WriteInterfaceLog(
            route, clockChange ? QStringLiteral("TTimeChangeDetectionClass") : QStringLiteral("TTimeThread"),
            text, clockChange);
    };
}

} // namespace

TInterfaceLogging GP_InterfaceLoggingFor(bool loggingOn, bool fullLoggingOn) {
    TInterfaceLogging routes;
    routes.PresenceClientLogging = loggingOn;
    routes.PresenceClientFullLogging = loggingOn && fullLoggingOn;
    routes.ClickToCallTracing = loggingOn;
    // From here the other fields keep their defaults, all detached, so full logging without
    // logging routes nothing.
    if (!loggingOn) return routes;
    routes.TraceLog = true;
    routes.AgentError = TLogRoute::CommsError;
    routes.CTIError = TLogRoute::CommsError;
    routes.ActivationDebug = TLogRoute::Activation;
    routes.TimeThreadError = TLogRoute::CommsError;
    routes.TimeThreadDebug = TLogRoute::CommsDebug;
    if (fullLoggingOn) {
        routes.AgentDebug = TLogRoute::CommsDebug;
        routes.CTIDebug = TLogRoute::CommsDebug;
    }
    return routes;
}

void GP_WriteInterfaceLog(TLogRoute route, const QString& senderClass, const QString& text,
                          bool clockChange) {
    // Tested again for each line, because an attached callback can still fire after the switch
    // went off and before the setup has run.
    if (!G_LoggingOn) return;
    QString line;
    switch (route) {
    case TLogRoute::Detached:
        return;
    case TLogRoute::CommsError:
    case TLogRoute::CommsDebug:
        line = QStringLiteral("\"%1\",\"Class:%2\",")
                   .arg(route == TLogRoute::CommsError ? QLatin1String("TConsoleForm.LogCommsError")
                                                       : QLatin1String("TConsoleForm.LogCommsDebug"),
                        senderClass);
        // A clock change gives
        // "DLS","TConsoleForm.LogCommsError","Class:TTimeChangeDetectionClass", followed by the
        // text as it came.
        if (clockChange) line.prepend(QStringLiteral("\"DLS\","));
        break;
    case TLogRoute::Activation:
        line = QStringLiteral("\"TConsoleForm.LogWindowsActivationDebug\",");
        break;
    }
    GP_WriteTraceLog(line + text);
}

void GP_SetupInterfaceLogging() {
    GP_CatchLogContinue("GP_SetupInterfaceLogging", [] {
        const TInterfaceLogging routes = GP_InterfaceLoggingFor(G_LoggingOn.load(), G_FullLoggingOn.load());
        if (routes.TraceLog) GP_StartTraceLog(false);
        if (TICDAgent* agent = GP_Service<ICallsHost>().Agent()) {
            agent->SetOnErrorEvent(AgentLogSink(routes.AgentError));
            agent->SetOnDebugEvent(AgentLogSink(routes.AgentDebug));
        }
        if (G_TimeThread) {
            G_TimeThread->SetErrorLog(TimeThreadLogSink(routes.TimeThreadError));
            G_TimeThread->SetDebugLog(TimeThreadLogSink(routes.TimeThreadDebug));
        }
        GP_Service<IInterfaceLoggingTargets>().ApplyInterfaceLogging(routes);
        // Stopped last, after the callbacks are detached, just as the start above comes before
        // they are attached.
        if (!routes.TraceLog) GP_StopTraceLog();
    });
}
