/*
 * Connects the absent-service trace in the registry's templates to the logging front end, so code
 * that includes only the header needs no logging declarations.
 */
#include "core/ServiceRegistry.h"

#include "core/LoggingFrontEnd.h"

#include <QString>

namespace service_registry_detail {

bool AbsentTraceWanted() {
    return GP_TraceLineWanted();
}

uint32_t TraceLogOpening() {
    return G_TraceLogOpenings.load(std::memory_order_relaxed);
}

void TraceAbsentService(const char* name) {
    GP_WriteTraceLog(
        QStringLiteral("\"GP_Service\",\"Service not available\",\"%1\"").arg(QLatin1String(name)));
}

} // namespace service_registry_detail
