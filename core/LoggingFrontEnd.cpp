#include "core/LoggingFrontEnd.h"

std::atomic<bool> G_LoggingOn{false};
std::atomic<bool> G_FullLoggingOn{false};
std::atomic<bool> G_DBLoggingOn{false};
std::atomic<bool> G_TraceLogOpen{false};

// Lines are dropped until the trace log exists.
void GP_WriteTraceLog(const QString&) {}

void GP_LogException(const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog("\"EXCEPTION\"," + text);
}
