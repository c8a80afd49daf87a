#include "presence/PresenceLog.h"

#include "core/LoggingFrontEnd.h"

void GP_PresenceTrace(std::initializer_list<QString> fields) {
    if (!G_LoggingOn) return;
    try {
        QString line;
        for (const QString& field : fields) {
            if (!line.isEmpty()) line += QLatin1Char(',');
            line += QLatin1Char('"') + field + QLatin1Char('"');
        }
        GP_WriteTraceLog(line);
    } catch (...) {
        // A trace line is never worth a failure of its caller.
    }
}

void GP_PresenceDetail(std::initializer_list<QString> fields) {
    if (G_FullLoggingOn) GP_PresenceTrace(fields);
}
