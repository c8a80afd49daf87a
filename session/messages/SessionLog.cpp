#include "session/messages/SessionLog.h"

#include "core/LoggingFrontEnd.h"

#include <QDateTime>
#include <QTimeZone>

void GP_SessionTrace(std::initializer_list<QString> fields) {
    if (!G_LoggingOn) return;
    try {
        QString line;
        for (const QString& field : fields) {
            if (!line.isEmpty()) line += QLatin1Char(',');
            line += GP_TraceField(field);
        }
        GP_WriteTraceLog(line);
    } catch (...) {
        // A trace line is never worth a failure of its caller.
    }
}

void GP_SessionTrace(const QString& routine, const QString& text) {
    GP_SessionTrace({routine, text});
}

QString GP_YesNoText(bool value) {
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

void GP_SessionLogException(const char* routine, const QString& message) {
    try {
        GP_LogException(QLatin1Char('"') + QLatin1String(routine) + QStringLiteral("\",\"") + message +
                        QLatin1Char('"'));
    } catch (...) {
    }
}

QString GP_FormatLocalWallMs(int64_t localMs) {
    // The value is a wall-clock reading without zone: shown as is.
    return QDateTime::fromMSecsSinceEpoch(localMs, QTimeZone::utc())
        .toString(QStringLiteral("dd/MM/yy hh:mm:ss.zzz"));
}
