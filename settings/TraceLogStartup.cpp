/*
 * Builds the console's trace log from the settings objects, opens it, and hands it the lines that
 * were collected before it existed. Creating and opening are separate steps: a log can be
 * installed and yet not be open, so the code tests both G_RuntimeTraceLog and G_TraceLogOpen.
 * Exceptions in creating, starting and stopping are swallowed, so a logging failure does not stop
 * the console.
 */
#include "settings/TraceLogStartup.h"

#include "core/LoggingFrontEnd.h"
#include "core/RollingLog2U.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

#include <QStringList>

#include <memory>
#include <utility>

namespace {

QStringList& HeldTraceLines() {
    static QStringList lines;
    return lines;
}

} // namespace

void GP_HoldTraceLine(const QString& line) {
    HeldTraceLines() << line;
}

void GP_InitialiseTraceLog() {
    try {
        if (G_RuntimeTraceLog.load()) return;
        if (QelStartupCfg) {
            // The detail switches count only while logging is on, as the settings' own setters keep them.
            const bool on = QelStartupCfg->LoggingOn;
            // With LoggingOn false and FullLoggingOn true, both globals end up false. Without a
            // current-user settings object the globals keep their values.
            G_LoggingOn = on;
            G_FullLoggingOn = on && QelStartupCfg->FullLoggingOn;
            G_DBLoggingOn = on && QelStartupCfg->DBLoggingOn;
        }
        auto log = std::make_shared<TRuntimeTraceLogging>(
            QStringLiteral("Qel"), QStringLiteral("Console"),
            QStringLiteral("%APPDATA%/Quorvel/Tesmara/Console/Logging"), QStringLiteral("/Quorvel/Tesmara/"));
        if (Qelcfg) {
            log->SetLogFolder(Qelcfg->GetLoggingFolder());
            log->SetMaxFiles(Qelcfg->GetMaxFiles());
            log->SetMaxLines(Qelcfg->GetMaxLines());
            log->SetMaxRate(Qelcfg->GetMaxRate());
            log->SetControlLogFile(Qelcfg->GetControlLogFile());
        }
        // Installed only after folder, limits and control file are set, because from here on other
        // code can reach the log through G_RuntimeTraceLog.
        GP_InstallRuntimeTraceLog(std::move(log));
    } catch (...) {
    }
}

void GP_StartTraceLog(bool force) {
    try {
        // Tested before force, so a mode that forbids logging also stops the forced start that
        // reports a failed settings load.
        if (Qelcfg && !Qelcfg->LoggingAllowed()) return;
        if (G_TraceLogOpen) return;
        if (!force && !G_LoggingOn) return;
        if (G_RuntimeTraceLog.load()) return;
        GP_InitialiseTraceLog();
        if (!GP_OpenRuntimeTraceLog()) {
            // Another console holds the control file: keep a log of our own beside it.
            if (const auto log = G_RuntimeTraceLog.load()) {
                log->SetControlLogFile(QStringLiteral("ALT.log"));
                GP_OpenRuntimeTraceLog();
            }
        }
        // Returning here leaves the held lines in place, so a later start that succeeds still
        // writes them.
        if (!G_TraceLogOpen) return;
        GP_WriteTraceLog(G_FullLoggingOn ? QStringLiteral("\"Full logging enabled\"")
                                         : QStringLiteral("\"Full logging not enabled\""));
        GP_WriteTraceLog(G_DBLoggingOn ? QStringLiteral("\"DB logging enabled\"")
                                       : QStringLiteral("\"DB logging not enabled\""));
        const bool clickToDial = QelStartupCfg && QelStartupCfg->HostCTIServiceLoggingOn;
        GP_WriteTraceLog(clickToDial
                             ? QStringLiteral("\"CTI Host Server / Click-To-Dial logging enabled\"")
                             : QStringLiteral("\"CTI Host Server / Click-To-Dial logging not enabled\""));
        // The list is emptied as it is taken, so a stop followed by another start does not write
        // the same lines twice.
        const QStringList held = std::exchange(HeldTraceLines(), {});
        for (const QString& line : held)
            GP_WriteTraceLog(line);
    } catch (...) {
    }
}

QString GP_TraceLogFilesReport() {
    const auto log = G_RuntimeTraceLog.load();
    // A log that failed to open is still installed, so its existence alone does not prove that
    // anything is being written.
    if (!log || !G_TraceLogOpen)
        return QStringLiteral("Trace log: not started (logging is off or the settings mode forbids it).\n");
    return QStringLiteral("Trace log file: ") + log->LogFileName() + QStringLiteral("\nControl file:   ") +
           log->ControlFileName() + QLatin1Char('\n');
}

void GP_StopTraceLog() {
    try {
        GP_RemoveRuntimeTraceLog(false);
    } catch (...) {
    }
}
