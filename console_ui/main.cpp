// Until the console window exists, the program starts the trace log exactly as the console will,
// writes a few lines to it, stops it and says where the files went.

#include "core/CommonGenproc.h"
#include "core/LoggingFrontEnd.h"
#include "core/RollingLog2U.h"

#include <QApplication>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    // Without a display the program still runs, on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::shared_ptr<TRuntimeTraceLogging> log;
    try {
        log = std::make_shared<TRuntimeTraceLogging>("Qel", "Console", "%APPDATA%/Quorvel/Tesmara/Console/Logging",
                                                     "/Quorvel/Tesmara/");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Tesmara: cannot create the trace log: %s\n", e.what());
        return 1;
    }
    log->SetMaxLines(30000);
    log->SetMaxRate(500);
    log->SetControlLogFile("Qel.log");
    GP_InstallRuntimeTraceLog(log);
    G_LoggingOn = true;
    if (!GP_OpenRuntimeTraceLog()) {
        // Another console holds the control file: log beside it under the alternative name.
        log->SetControlLogFile("ALT.log");
        GP_OpenRuntimeTraceLog();
    }
    if (!G_TraceLogOpen) {
        std::fprintf(stderr, "Tesmara: the trace log did not start.\n");
        GP_RemoveRuntimeTraceLog();
        return 1;
    }

    GP_WriteTraceLog("\"Full logging " + QString(G_FullLoggingOn ? "enabled" : "not enabled") + "\"");
    GP_WriteTraceLog("\"DB logging " + QString(G_DBLoggingOn ? "enabled" : "not enabled") + "\"");
    GP_WriteTraceLog("\"main\",\"Computer: " + GP_GetComputerName() + "\",\"Version: " +
                     GP_GetModuleVersionValue("FileVersion") + "\"");
    GP_WriteTraceLog("\"main\",\"The console window is not built yet.\"");

    const QString logFile = log->LogFileName();
    const QString controlFile = log->ControlFileName();
    GP_RemoveRuntimeTraceLog(false);

    std::printf("Tesmara: the console window is not built yet; the trace log was started and stopped.\n");
    std::printf("Trace log file: %s\n", qPrintable(logFile));
    std::printf("Control file:   %s\n", qPrintable(controlFile));
    return 0;
}
