/*
 * Joins trace fields into one quoted line for the trace log, giving "A","B" for the fields A and
 * B.
 */
#include "presence/PresenceLog.h"

#include "core/LoggingFrontEnd.h"

namespace {

template <class Fields> void WriteFields(const Fields& fields) {
    if (!G_LoggingOn) return;
    try {
        QString line;
        for (const QString& field : fields) {
            // An empty first field still leaves its two quotes in the line, so the comma after it
            // is kept.
            if (!line.isEmpty()) line += QLatin1Char(',');
            line += QLatin1Char('"') + field + QLatin1Char('"');
        }
        GP_WriteTraceLog(line);
    } catch (...) {
        // A trace line is never worth a failure of its caller.
    }
}

} // namespace

void GP_PresenceTrace(std::initializer_list<QString> fields) {
    WriteFields(fields);
}

void GP_PresenceTrace(const QStringList& fields) {
    WriteFields(fields);
}

void GP_PresenceDetail(std::initializer_list<QString> fields) {
    // Full logging alone writes nothing, as WriteFields also asks for G_LoggingOn.
    if (G_FullLoggingOn) WriteFields(fields);
}

void GP_PresenceDetail(const QStringList& fields) {
    if (G_FullLoggingOn) WriteFields(fields);
}
