// The program's entry: the settings defaults for the console, then, with a display, the console window
// (its own settings load, single instance and login dialog). Without a display, or with --console-core,
// the headless path: both settings files loaded in the settings mode of the first parameter, the trace
// log started from the settings and the reading order chosen from the system; with --console-core the
// console core then runs headless (log in with the password read from standard input, logon download,
// log out); the trace log stops and the program says where the files went.

#include "console_app/ConsoleCoreRun.h"
#include "console_window/ConsoleWindowEntry.h"
#include "console_window/LoginDialogLauncher.h"
#include "core/CommonGenproc.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "integration/QuorvelSSOConnectorAPI.h"
#include "settings/PreferenceServices.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/SettingsStartup.h"
#include "settings/TraceLogStartup.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>

namespace {

// How long the headless run waits for each of its steps (login, download, logout).
constexpr uint64_t kConsoleCoreStepTimeoutMs = 60000;

// A modal box on the offscreen (or minimal) platform would wait for a click nobody can give.
bool HasDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void ShowFatalError(const QString& text) {
    if (HasDisplay())
        QMessageBox::critical(nullptr, QStringLiteral("Sorvane"), text);
    else
        std::fprintf(stderr, "Sorvane: %s\n", qPrintable(text));
}

// The settings ask the window system through this.
class TPrimaryScreen final : public IPreferenceScreen {
public:
    QSize PrimaryScreenSize() override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->size() : QSize();
    }
    QRect PrimaryWorkArea() override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect();
    }
};

void ReportLogFiles() {
    std::printf("%s", qPrintable(GP_TraceLogFilesReport()));
}

} // namespace

int main(int argc, char** argv) {
    // Before any setting is read.
    TQelDefaultAppSettings::Initialise(2);

    // Without a display the program still runs, headless on the offscreen platform; a platform named
    // explicitly (offscreen included) is a display for the window.
    const bool displayPresent = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
                                !qEnvironmentVariableIsEmpty("DISPLAY") ||
                                !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (!displayPresent) qputenv("QT_QPA_PLATFORM", "offscreen");
    TConsoleApplication app(argc, argv);
    TPrimaryScreen primaryScreen;
    const TScopedService<IPreferenceScreen> screenService(&primaryScreen);

    if (displayPresent && !QCoreApplication::arguments().contains(QStringLiteral("--console-core"))) {
        TLoginDialogLauncher loginDialogs;
        return GP_RunConsoleWindow(QCoreApplication::arguments(), &loginDialogs);
    }

    if (GP_LoadSettings(QCoreApplication::arguments()) != 1) {
        // The main window fills the message table later; the report needs its text now, in English.
        TStringConstantsForm messages(nullptr);
        ShowFatalError(strUNABLE_TO_LOAD_CONFIG);
        std::printf("All-users settings file: %s\n", qPrintable(Qelcfg->ExpandedFileName()));
        ReportLogFiles();
        GP_StopTraceLog();
        return 1;
    }

    GP_StartTraceLog(false);
    QString middleEastError;
    GP_SetupCorrectMiddleEast(middleEastError);
    if (!middleEastError.isEmpty()) GP_LogException(middleEastError);
    QApplication::setLayoutDirection(GP_IsMiddleEast() ? Qt::RightToLeft : Qt::LeftToRight);

    if (G_LoggingOn)
        GP_WriteTraceLog("\"main\",\"Computer: " + GP_GetComputerName() +
                         "\",\"Version: " + GP_GetModuleVersionValue(QStringLiteral("FileVersion")) +
                         "\",\"Settings mode: " + QString::number(Qelcfg->ConfigMode()) +
                         "\",\"Server: " + Qelcfg->ServerName + "\"");

    const bool consoleCore = QCoreApplication::arguments().contains(QStringLiteral("--console-core"));
    if (const QString problem = GP_StartupConfigProblem(); !problem.isEmpty())
        std::printf("Tesmara: settings loaded (all users: %s).\nTesmara: %s\n",
                    qPrintable(Qelcfg->ExpandedFileName()), qPrintable(problem));
    else
        std::printf("Tesmara: settings loaded (all users: %s; current user: %s).\n",
                    qPrintable(Qelcfg->ExpandedFileName()), qPrintable(QelStartupCfg->ExpandedFileName()));
    // The window needs a display; without one only the settings are reported, or the console runs
    // headless when asked to.
    std::printf(consoleCore ? "No console window: the console runs headless (--console-core).\n"
                            : "No display: the console window was not opened. Run with --console-core for "
                              "the headless console.\n");
    if (Qelcfg->ServerName.isEmpty())
        std::printf("CT server: none named in the all-users settings\n");
    else
        std::printf("CT server: %s port %d\n", qPrintable(Qelcfg->ServerName), Qelcfg->ServerPortNo);
    std::printf("Layout direction: %s\n", GP_IsMiddleEast() ? "right to left" : "left to right");
    std::fflush(stdout);

    int result = 0;
    if (consoleCore) {
        // The headless console signs on through the same connector library as the window.
        GP_InstallSSOConnectorBinding();
        result = GP_RunConsoleCore(stdin, stdout, kConsoleCoreStepTimeoutMs);
    }
    ReportLogFiles();
    GP_StopTraceLog();
    return result;
}
