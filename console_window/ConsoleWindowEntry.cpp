#include "console_window/ConsoleWindowEntry.h"

#include "console_session/SessionLogHandlers.h"

#include "console_window/ConsoleWindowSession.h"
#include "console_window/MessageBoxes.h"
#include "console_window/SingleInstance.h"
#include "core/CommonGenproc.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "dialogs/CMAMessage.h"
#include "dialogs/DialogReplies.h"
#include "integration/QuorvelSSOConnectorAPI.h"
#include "settings/QelStartupConfigU.h"
#include "settings/SettingsStartup.h"
#include "settings/TraceLogStartup.h"

#include <QApplication>

#include <cstdio>
#include <exception>

const QString kConsoleInstanceKey = QStringLiteral("Tesmara");

namespace {

// A first parameter that is a link for click-to-call (one that is a number is the settings mode).
bool IsClickToCallLink(const QString& parameter) {
    return parameter.startsWith(QStringLiteral("tel:"), Qt::CaseInsensitive) ||
           parameter.startsWith(QStringLiteral("callto:"), Qt::CaseInsensitive);
}

} // namespace

int GP_RunConsoleWindow(const QStringList& arguments, ILoginDialogLauncher* loginDialogs,
                        const QString& instanceKey) {
    if (GP_LoadSettings(arguments) != 1) {
        // The window's message table does not exist yet; the text is needed now.
        const TStringConstantsForm messages(nullptr);
        GP_MessageBox(nullptr, strUNABLE_TO_LOAD_CONFIG, QStringLiteral("Sorvane"), mtError,
                      uint16_t(1u << mbOK));
        GP_StopTraceLog();
        return 0;
    }

    const QString parameter = arguments.value(1);
    TSingleInstance instance(instanceKey);
    if (instance.OtherInstanceRunning()) {
        instance.HandOver(parameter);
        GP_StopTraceLog();
        return 0;
    }

    // Single sign-on drives the connector library beside the program; without it the login reports the
    // connector as not loaded.
    GP_InstallSSOConnectorBinding();
    GP_StartTraceLog(false);
    QString middleEastError;
    GP_SetupCorrectMiddleEast(middleEastError);
    if (!middleEastError.isEmpty()) GP_LogException(middleEastError);
    QApplication::setLayoutDirection(GP_IsMiddleEast() ? Qt::RightToLeft : Qt::LeftToRight);
    QApplication::setApplicationDisplayName(QString());

    // The dialogs' answers to the session: read when the core builds its environment, so before the start.
    TCMAMessageFactory administratorMessages;
    TDialogReplies replies;
    const TScopedService<IAdministratorMessageFactory> administratorMessagesService(&administratorMessages);
    const TScopedService<IReplyDialogs> repliesService(&replies);

    int result = 0;
    {
        TConsoleWindowSession session(loginDialogs);
        // A console that could not listen still runs; a later one then runs beside it.
        if (!instance.Listen() && G_LoggingOn)
            GP_WriteTraceLog(QStringLiteral("\"main\",\"Single instance socket not available\""));
        instance.OnHandOver = [&session](const QString& text) { session.ClickToCallReceived(text); };
        if (IsClickToCallLink(parameter)) session.ClickToCallReceived(parameter);

        // Without the pictures of the operator's font size the lists cannot be drawn: the console stops.
        if (!session.Window().ImagesLoaded()) {
            GP_MessageBox(&session.Window(), strERROR_READING_IMAGES, QStringLiteral("Sorvane"), mtError,
                          uint16_t(1u << mbOK));
            instance.OnHandOver = nullptr;
            GP_StopTraceLog();
            return 0;
        }
        // A current-user file that could not be read: the operator is told before the login.
        if (const QString problem = GP_StartupConfigProblem(); !problem.isEmpty())
            GP_MessageBox(&session.Window(), problem, QStringLiteral("Sorvane"), mtWarning,
                          uint16_t(1u << mbOK));
        const TInitializeResult started = session.Initialize_App();
        if (started != irStarted) {
            GP_MessageBox(&session.Window(), TConsoleWindowSession::InitializeErrorText(started),
                          QStringLiteral("Sorvane"), mtError, uint16_t(1u << mbOK));
        } else {
            session.PostLoginWindowIfDue(QelStartupCfg && QelStartupCfg->ShowLoginWindowOnStartup);
            session.Window().show();
            result = QApplication::exec();
        }
        instance.OnHandOver = nullptr;
    }
    // Where the trace log went, as the headless console says too.
    std::printf("%s", qPrintable(GP_TraceLogFilesReport()));
    std::fflush(stdout);
    GP_StopTraceLog();
    return result;
}

bool GP_DeliverGuarded(QObject* receiver, const std::function<bool()>& deliver) {
    const auto sender = [receiver] {
        return receiver ? QString::fromLatin1(receiver->metaObject()->className()) : QString();
    };
    try {
        return deliver();
    } catch (const std::exception& e) {
        GP_LogUnhandledException(sender(), QString::fromUtf8(e.what()));
    } catch (...) {
        GP_LogUnhandledException(sender(), QStringLiteral("Unknown exception"));
    }
    return false;
}
