/*
 * Turns the texts of the communication, settings and screen-pop objects into trace log lines. A
 * handler first tests the logging switch of its own area, then adds its prefix, if it has one, and
 * writes inside a guard that keeps exceptions from the caller. Unhandled exceptions are logged
 * with no switch tested here.
 */
#include "console_session/SessionLogHandlers.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "settings/QelStartupConfigU.h"

namespace {

// A handler's own failure is written as its exception line and goes no further.
template <class F> void HandlerLine(const char* routine, F&& write) {
    // The handlers' lambdas capture by reference, so write has to run before this function
    // returns; queued for later, it would read parameters that no longer exist.
    try {
        write();
    } catch (...) {
        GP_LogCaughtException(routine);
    }
}

bool ScreenPopLoggingOn() {
    return QelStartupCfg && QelStartupCfg->HostCTIServiceLoggingOn;
}

} // namespace

void GP_LogCommsError(const QString& sender, const QString& text) {
    HandlerLine("TConsoleForm.LogCommsError", [&] {
        if (!G_LoggingOn) return;
        // The clock-change detector's lines are marked so that a changed clock is found in the log.
        const QString prefix =
            sender == QLatin1String("TTimeChangeDetectionClass") ? QStringLiteral("\"DLS\",") : QString();
        // For sender TFoo and text lost the line reads
        // "TConsoleForm.LogCommsError","Class:TFoo",lost; the text goes in as given, with no
        // quotes added.
        GP_WriteTraceLog(prefix + QStringLiteral("\"TConsoleForm.LogCommsError\",\"Class:") + sender +
                         QStringLiteral("\",") + text);
    });
}

void GP_LogCommsDebug(const QString& sender, const QString& text) {
    HandlerLine("TConsoleForm.LogCommsDebug", [&] {
        if (!G_LoggingOn) return;
        const QString prefix =
            sender == QLatin1String("TTimeChangeDetectionClass") ? QStringLiteral("\"DLS\",") : QString();
        GP_WriteTraceLog(prefix + QStringLiteral("\"TConsoleForm.LogCommsDebug\",\"Class:") + sender +
                         QStringLiteral("\",") + text);
    });
}

void GP_LogConfigDebug(const QString& text) {
    HandlerLine("TConsoleForm.LogConfigDebug", [&] {
        if (QelStartupCfg && QelStartupCfg->LoggingOn)
            GP_WriteTraceLog(QStringLiteral("\"TXMLConfig\",") + text + QLatin1Char('"'));
    });
}

void GP_LogConfigError(const QString& text) {
    HandlerLine("TConsoleFormLogConfigError", [&] {
        if (QelStartupCfg && QelStartupCfg->LoggingOn)
            GP_WriteTraceLog(QStringLiteral("\"TXMLConfigError\",\"") + text + QLatin1Char('"'));
    });
}

void GP_LogWindowsActivationDebug(const QString& text) {
    HandlerLine("TConsoleForm.LogWindowsActivationDebug", [&] {
        if (G_LoggingOn)
            GP_WriteTraceLog(QStringLiteral("\"TConsoleForm.LogWindowsActivationDebug\",") + text);
    });
}

void GP_LogUnhandledException(const QString& sender, const QString& message) {
    // Unlike in HandlerLine, a failure here is dropped without a line of its own, so nothing is
    // thrown back into the code that reports the exception.
    try {
        GP_LogException(
            QStringLiteral("\"TConsoleForm.ApplicationEvents1Exception\",\"Unhandled Exception!\",\"") +
            (sender.isEmpty() ? QStringLiteral("No class available") : sender) + QStringLiteral("\",\"") +
            message + QLatin1Char('"'));
    } catch (...) {
    }
}

void GP_LogScreenPopError(const QString& text) {
    GP_CatchLogContinue("TConsoleForm.SCPApiError", [&] {
        // Even an error is written only while the screen-pop switch is on, and never before the
        // startup settings exist.
        if (ScreenPopLoggingOn()) GP_LogException(text);
    });
}

void GP_LogScreenPopDebug(const QString& text) {
    GP_CatchLogContinue("TConsoleForm.SCPApiDebug", [&] {
        if (ScreenPopLoggingOn()) GP_WriteTraceLog(text);
    });
}

void GP_LogScreenPopCommsDebug(const QString& text) {
    // These lines follow G_LoggingOn, not the switch that ScreenPopLoggingOn tests.
    GP_LogCommsDebug(QStringLiteral("TScreenPopServer"), text);
}
