#include "console_window/WindowHelp.h"

#include "console_window/ConsoleWindow.h"
#include "console_window/MessageBoxes.h"
#include "core/CommonGenproc.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "dialogs/AboutForm.h"
#include "settings/QelStartupConfigU.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QUrl>

#include <stdexcept>

namespace {

QString YesNo(bool value) {
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

void OpenWithDesktop(const QString& helpFile, const THtmlHelpRequest& request) {
    // Closing the viewer is the viewer's own business.
    if (request.Command == HH_CLOSE_ALL) return;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile)))
        throw std::runtime_error("no program opens the help file");
}

} // namespace

THtmlHelpRequest GP_HtmlHelpRequest(uint32_t command, uintptr_t data) {
    switch (command) {
    case HELP_CONTEXT:
    case HELP_CONTEXTPOPUP:
        return {HH_HELP_CONTEXT, data, false};
    case HELP_QUIT:
        return {HH_CLOSE_ALL, 0, false};
    case HELP_CONTENTS:
        return {HH_DISPLAY_TOC, 0, false};
    case HELP_FINDER:
        return {HH_DISPLAY_TOPIC, data, false};
    case HELP_KEY:
    case HELP_PARTIALKEY:
        return {HH_DISPLAY_SEARCH, 0, true};
    default:
        return {HH_DISPLAY_TOPIC, 0, false};
    }
}

TWindowHelp::TWindowHelp(TConsoleWindow& window)
    : QObject(&window), FWindow(window), FViewer(OpenWithDesktop) {
    TConsoleActionRegistry& actions = window.Actions();
    connect(actions.Action("HelpContentsAction"), &QAction::triggered, this,
            [this] { HelpContentsActionExecute(); });
    connect(actions.Action("HelpKeywordSearchAction"), &QAction::triggered, this,
            [this] { HelpKeywordSearchActionExecute(); });
    connect(actions.Action("HelpAboutAction"), &QAction::triggered, this,
            [this] { HelpAboutActionExecute(); });
    window.installEventFilter(this);
    actions.Action("HelpAboutAction")->setText(strABOUT.trimmed() + QStringLiteral(" Quorvel Sorvane..."));
}

QString TWindowHelp::HelpFileName() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/HELP/CONSOLE-OPERATOR.chm");
}

void TWindowHelp::ShowHelpNotAvailable() {
    GP_MessageBox(&FWindow, strHELP_NOT_AVAILABLE, QStringLiteral("Sorvane"), mtInformation,
                  uint16_t(1u << mbOK));
}

bool TWindowHelp::ApplicationHelp(uint32_t command, uintptr_t data) {
    try {
        FViewer(HelpFileName(), GP_HtmlHelpRequest(command, data));
    } catch (...) {
        GP_LogException(QStringLiteral("\"TConsoleForm.ApplicationEvents1Help\",\"") +
                        CaughtExceptionMessage(QStringLiteral("unknown exception")) + QLatin1Char('"'));
        ShowHelpNotAvailable();
    }
    return true;
}

void TWindowHelp::HelpContentsActionExecute() {
    GP_CatchLogContinue("TConsoleForm.HelpContentsActionExecute", [&] {
        if (QFileInfo::exists(HelpFileName()))
            ApplicationHelp(HELP_CONTENTS, 0);
        else
            ShowHelpNotAvailable();
    });
}

void TWindowHelp::HelpKeywordSearchActionExecute() {
    GP_CatchLogContinue("TConsoleForm.HelpKeywordSearchActionExecute", [&] {
        if (QFileInfo::exists(HelpFileName()))
            ApplicationHelp(HELP_PARTIALKEY, 0);
        else
            ShowHelpNotAvailable();
    });
}

void TWindowHelp::HelpAboutActionExecute() {
    GP_CatchLogContinue("TConsoleForm.HelpAboutActionExecute", [&] {
        TAboutForm about(&FWindow);
        about.exec();
    });
}

void TWindowHelp::SettingChange(const QString& routine) {
    GP_CatchLogContinue("TConsoleForm.WMWININICHANGE", [&] {
        const auto line = [&](const QString& step) {
            if (G_LoggingOn)
                GP_WriteTraceLog(QStringLiteral("\"TConsoleForm.%1\",\"%2\",\"UpdateFormatSettings:%3\",")
                                     .arg(routine, step, YesNo(true)) +
                                 QStringLiteral("\"MiddleEast:") + YesNo(GP_IsMiddleEast()) +
                                 QLatin1Char('"'));
        };
        line(QStringLiteral("Setting correct RTL"));
        QString error;
        GP_SetupCorrectMiddleEast(error);
        if (!error.isEmpty()) GP_LogException(QStringLiteral("\"TConsoleForm.%1\",").arg(routine) + error);
        QApplication::setLayoutDirection(GP_IsMiddleEast() ? Qt::RightToLeft : Qt::LeftToRight);
        line(QStringLiteral("Setting correct RTL - DONE"));
    });
}

bool TWindowHelp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &FWindow && event->type() == QEvent::LocaleChange)
        SettingChange(QStringLiteral("WMWININICHANGE"));
    return QObject::eventFilter(watched, event);
}
