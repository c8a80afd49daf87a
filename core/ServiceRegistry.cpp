#include "core/ServiceRegistry.h"

#include "core/LoggingFrontEnd.h"

#include <QString>

namespace service_registry_detail {

bool AbsentTraceWanted() {
    return GP_TraceLineWanted();
}

void TraceAbsentService(const char* name) {
    GP_WriteTraceLog(
        QStringLiteral("\"GP_Service\",\"Service not available\",\"%1\"").arg(QLatin1String(name)));
}

} // namespace service_registry_detail
