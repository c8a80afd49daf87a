#include "call_handling/InterfaceLogging.h"

#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"

TInterfaceLogging GP_InterfaceLoggingFor(bool loggingOn, bool fullLoggingOn) {
    TInterfaceLogging routes;
    routes.PresenceClientLogging = loggingOn;
    routes.PresenceClientFullLogging = loggingOn && fullLoggingOn;
    routes.ClickToCallTracing = loggingOn;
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

void GP_SetupInterfaceLogging() {
    GP_Service<IInterfaceLoggingTargets>().ApplyInterfaceLogging(
        GP_InterfaceLoggingFor(G_LoggingOn.load(), G_FullLoggingOn.load()));
}
