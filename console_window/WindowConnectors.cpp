/*
 * Handles requests that reach the main window from outside a call: a number to dial, a log
 * collection and notices about the operator's phone. Triggers are mostly turned into posted window
 * messages, so the menu or sender is finished before a dialog or a long wait begins. A pending
 * number stays in the click-to-call handler while a timer polls for login and readiness, and the
 * message handler checks both again. Log collection writes a configuration file and then starts a
 * separate process through a replaceable launcher. Several steps run nested event loops, so flags
 * and dialog pointers guard against a second entry.
 */
#include "console_window/WindowConnectors.h"

#include "call_handling/WindowMessages.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/MessageBoxes.h"
#include "core/CommonGenproc.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/RollingLog2U.h"
#include "core/StringConstants.h"
#include "core/gui/StandardIcons.h"
#include "ct_client/ICDAgent.h"
#include "integration/GathrelLaunch.h"
#include "log_collector/GathrelExitCodes.h"
#include "log_collector/XMLGathrelType.h"
#include "platform/Messages.h"
#include "session/calls/CustomCallObject.h"
#include "session/calls/ExtensionDetails.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>
#include <QStyle>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// The input-idle wait of a new process on the desktop it came from.
constexpr uint64_t kCollectorIdleWaitMs = 5000;
// Reported in place of an exit code when the wait runs out first. It lies outside the 0 to 255
// that a process can return through WEXITSTATUS.
constexpr int kStillRunning = 259;
// How often a request that waits for the login looks whether the operator can take calls.
constexpr int kReadyCheckMs = 250;

void ConnectorTrace(const QString& line) {
    if (G_LoggingOn) GP_WriteTraceLog(line);
}

void CollectTrace(const QString& text) {
    ConnectorTrace(QStringLiteral("\"TConsoleForm.ActionCollectLogsExecute\",\"") + text + QLatin1Char('"'));
}

// An empty folder would become "/", the root, so the caller tests for an empty text first.
QString WithTrailingSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

// The operator's text for a log collector exit code.
QString CollectorExitText(int code) {
    switch (code) {
    case 0:
    case kExitSuccess:
        return strcCollectionCompletedSTR;
    case kStillRunning:
        return QStringLiteral("Executing");
    case kExitAlreadyRunning:
        return strcAlreadyRunningSTR;
    case kExitNoConfigFile:
        return QString(strcInvalidCFGSTR).replace(QStringLiteral("%s"), strcFileDoesntExistSTR);
    case kExitNoContent:
        return strcFileEmptySTR;
    case kExitNoTarget:
        return strcFileHasNoTgtSTR;
    case kExitInvalidConfig:
        return QString(strcInvalidCFGSTR).replace(QStringLiteral("%s"), strcInvalidXMLContentSTR);
    case kExitNoConfigPath:
        return strcNoFilenameSTR;
    case kExitNothingArchived:
        return strcNoFilesSTR;
    case kExitAborted:
        return strcTerminatedByUserSTR;
    case kExitNotDelivered:
        return strcCollectionFailedSTR;
    case kExitAlternate:
        return strcSavedAlternateSTR;
    case kExitAlternateWithErrors:
        return strcErrorsFoundSTR + strcSavedAlternateSTR;
    case kExitWithErrors:
        return strcErrorsFoundSTR;
    default: {
        // A code with no case of its own is looked up as a system error number, and the general
        // failure text stands in when the system has no text for it.
        const QString text = GP_GetSystemErrorText(code);
        return text.isEmpty() ? strcCollectionFailedSTR : text;
    }
    }
}

// Collectors still running when the console stopped waiting; their ends are collected so that none is
// left a zombie while the console runs.
std::vector<pid_t>& RunningCollectors() {
    // One list for the whole process, with no lock around it: launching and reaping have to stay
    // on the same thread.
    static std::vector<pid_t> running;
    return running;
}

void ReapCollectors() {
    auto& running = RunningCollectors();
    // With WNOHANG waitpid gives 0 while the child runs, its pid once it has ended and -1 when
    // there is no such child. Both of the latter drop the entry, so only running collectors stay
    // listed.
    std::erase_if(running, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

} // namespace

// True means the program was started, whatever its exit code says later; false means it never ran,
// and lastError tells why. The two are told apart by a pipe on which the child reports a failed
// exec.
bool GP_LaunchCollector(const TCollectorStart& start, uint64_t waitMs, int& lastError, int& exitCode) {
    ReapCollectors();
    lastError = 0;
    exitCode = -1;
    const QByteArray program = QFile::encodeName(start.Program);
    if (program.isEmpty()) {
        lastError = ENOENT;
        return false;
    }
    // Everything the child needs is made before the fork: between it and the exec only async-signal-safe
    // calls are made.
    QByteArrayList storage{program};
    for (const QString& argument : start.Arguments)
        storage << argument.toLocal8Bit();
    std::vector<char*> argv;
    // The pointers lead into storage, which must stay alive and unchanged until the exec. The
    // non-const data() gives every item a writable buffer of its own, as execv's argument type
    // asks.
    for (QByteArray& item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);

    // Close-on-exec makes the pipe the signal: a successful exec closes the child's end and the
    // parent reads 0 bytes, while a failed one leaves it open for the errno value to be written.
    int channel[2] = {-1, -1};
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        lastError = errno;
        return false;
    }
    const pid_t pid = ::fork();
    // The child starts a session of its own, so signals sent to the console's terminal group, such
    // as Ctrl+C, do not reach the collector.
    if (pid == 0) {
        ::setsid();
        const int input = ::open("/dev/null", O_RDONLY);
        // Descriptor 0 comes back when standard input was closed before; it is then already in
        // place, and closing it would undo that. A failed open leaves standard input as inherited.
        if (input > 0) {
            ::dup2(input, 0);
            ::close(input);
        }
        // None of the console's sockets and files go with the program; the channel closes with the exec.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execv(argv[0], argv.data());
        // Kept at once, since the write may change errno. The child leaves through _exit so that
        // the console's exit handlers and buffered output are not run a second time in the copy.
        const int error = errno;
        (void)!::write(channel[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(channel[1]);
    if (pid < 0) {
        lastError = errno;
        ::close(channel[0]);
        return false;
    }
    int error = 0;
    ssize_t got;
    // The parent has closed its own write end by now; if it were still open, this read would never
    // see the end of the pipe after a successful exec. A signal that interrupts the read only
    // repeats it.
    do
        got = ::read(channel[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    ::close(channel[0]);
    // A whole int arrived, so the exec failed and the child is about to leave. The blocking wait
    // is therefore short and keeps it from staying a zombie.
    if (got == ssize_t(sizeof error)) {
        ::waitpid(pid, nullptr, 0);
        lastError = error;
        return false;
    }
    int status = 0;
    bool ended = false;
    platform::pumpUntil(
        [&] {
            // Once the child is collected, a further waitpid would fail, so the flag keeps the
            // first success if the condition is tested again.
            ended = ended || ::waitpid(pid, &status, WNOHANG) == pid;
            return ended;
        },
        waitMs);
    // Running past the wait counts as a successful start. The pid is kept so that a later launch
    // or the destructor can collect the process.
    if (!ended) {
        exitCode = kStillRunning;
        RunningCollectors().push_back(pid);
        return true;
    }
    // Only a normal exit has a status to translate; a collector ended by a signal is reported as
    // not delivered.
    exitCode = WIFEXITED(status) ? GathrelExitCodeFromStatus(WEXITSTATUS(status)) : kExitNotDelivered;
    return true;
}

TWindowConnectors::TWindowConnectors(TConsoleWindow& window, TWindowConnectorsHost host)
    : QObject(&window), FWindow(window), FHost(std::move(host)),
      FClickToCall(ReturnNumericOnlyString, GP_WriteTraceLog, G_TraceLogOpen, {}),
      FLauncher(GP_LaunchCollector) {
    TConsoleActionRegistry& actions = window.Actions();
    connect(actions.Action("ActionCollectLogs"), &QAction::triggered, this, [this] {
        // Posted: the menu closes before the collector's configuration is written and its window taken.
        QMetaObject::invokeMethod(
            this, [this] { WMLaunchGathrel(); }, Qt::QueuedConnection);
    });
    connect(actions.Action("ChangePassphraseAction"), &QAction::triggered, this, [this] {
        ConnectorTrace(QStringLiteral("\"TConsoleForm.ChangePassphraseActionExecute\""));
        GP_PostWindowMessage(&FWindow, TMainWindowMessage::PassphraseChange, 0, 0);
    });
    FAwaitReady.setInterval(kReadyCheckMs);
    connect(&FAwaitReady, &QTimer::timeout, this, [this] {
        // The number may have been dealt with since the last tick; then there is nothing left to
        // wait for.
        if (!ClickToCallPending()) {
            FAwaitReady.stop();
            return;
        }
        // A host without LoggedIn counts as not logged in, one without ReadyForCalls as ready. The
        // timer stops before the post, so one wait posts one message; WMClickToCall starts it
        // again if the state has changed by then.
        if (FHost.LoggedIn && FHost.LoggedIn() && (!FHost.ReadyForCalls || FHost.ReadyForCalls())) {
            FAwaitReady.stop();
            GP_PostWindowMessage(&FWindow, TConsoleWindowMessage::ClickToCall);
        }
    });
    BuildPhoneImages();
}

TWindowConnectors::~TWindowConnectors() {
    // Collects those that have ended without waiting for the others, which run on after the window
    // is gone.
    ReapCollectors();
}

void TWindowConnectors::BuildPhoneImages() {
    // The phone's pictures beside the dial box: the phone in service, or out of service.
    QWidget* dialBox = FWindow.Part(QStringLiteral("InternalDialingBox"));
    QWidget* holder = dialBox ? dialBox->parentWidget() : nullptr;
    auto* layout = holder ? qobject_cast<QBoxLayout*>(holder->layout()) : nullptr;
    if (!layout) return;
    auto* panel = new QWidget(holder);
    panel->setObjectName(QStringLiteral("PhoneImagePanel"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    const int size = dialBox->sizeHint().height();
    auto* on = new QLabel(panel);
    on->setObjectName(QStringLiteral("PhoneOnImage"));
    on->setPixmap(GP_StandardIcon(FWindow.style(), QStyle::SP_DialogYesButton).pixmap(size, size));
    auto* outOfService = new QLabel(panel);
    outOfService->setObjectName(QStringLiteral("OutOfServiceImage"));
    outOfService->setPixmap(
        GP_StandardIcon(FWindow.style(), QStyle::SP_MessageBoxCritical).pixmap(size, size));
    outOfService->hide();
    row->addWidget(on);
    row->addWidget(outOfService);
    // The dial box and the pictures share its line.
    const int index = layout->indexOf(dialBox);
    // The index was read while the dial box was still in the layout. Read after removeWidget it
    // would be -1, and insertLayout would put the line at the end instead of in the old place.
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    layout->removeWidget(dialBox);
    line->addWidget(dialBox, 1);
    line->addWidget(panel);
    layout->insertLayout(index, line);
}

void TWindowConnectors::BringUp() {
    // Raising alone does not bring back a minimized window, so it is restored first.
    if (FWindow.isMinimized()) FWindow.showNormal();
    FWindow.raise();
    FWindow.activateWindow();
}

// ---- Click-to-call --------------------------------------------------------------------------------------

bool TWindowConnectors::ClickToCallReceived(const QString& text) {
    bool pending = false;
    GP_CatchLogContinue("TConsoleForm.WMCopyData", [&] {
        FClickToCall.SetLogging(G_TraceLogOpen);
        FClickToCall.ProcessRawData(text);
        pending = FClickToCall.HasNumber();
        // Posted rather than called, so the sender gets its answer before the modal choice dialog
        // opens.
        if (pending) GP_PostWindowMessage(&FWindow, TConsoleWindowMessage::ClickToCall);
    });
    return pending;
}

void TWindowConnectors::AwaitReadyForCall() {
    // Starting an active QTimer begins its interval anew, so repeated requests could keep pushing
    // the check back.
    if (!FAwaitReady.isActive()) FAwaitReady.start();
}

void TWindowConnectors::WMClickToCall() {
    GP_CatchLogContinue("TConsoleForm.WMClickToCall", [&] {
        BringUp();
        if (!FClickToCall.HasNumber()) return;
        if (!FHost.LoggedIn || !FHost.LoggedIn()) {
            // A login dialog already on screen is left alone; the pending number waits for it all
            // the same.
            if (FHost.ShowLogin && !(FHost.LoginDialogVisible && FHost.LoginDialogVisible()))
                FHost.ShowLogin();
            AwaitReadyForCall();
            return;
        }
        if (FHost.ReadyForCalls && !FHost.ReadyForCalls()) {
            AwaitReadyForCall();
            return;
        }
        const TCallListModel& current = FWindow.CallPanels().CurrentCalls();
        bool conference = false;
        for (int32_t row = 0; row < current.rowCount(); ++row)
            if (const TCustomCallObject* call = current.CallAt(row); call && call->InConference())
                conference = true;
        // A conference takes precedence over the number of calls. No call gives ctctMake, one
        // plain call ctctTransfer, two plain calls ctctMake again, and any call in a conference
        // ctctConference.
        TClickToCallType type = ctctMake;
        QString question = QStringLiteral("Would you like to call this number?");
        if (conference) {
            type = ctctConference;
            question = QStringLiteral("Would you like to add this number to the conference?");
        } else if (current.rowCount() == 1) {
            type = ctctTransfer;
            question = QStringLiteral("What would you like to do with this number?");
        }
        TConsoleActionRegistry& actions = FWindow.Actions();
        const std::array<QString, 6> captions = {actions.Action("CallControlCallAction")->text(),
                                                 actions.Action("CallControlConsultAction")->text(),
                                                 actions.Action("BlindTransferAction")->text(),
                                                 actions.Action("CallControlStartConferenceAction")->text(),
                                                 QStringLiteral("Add To Conference"),
                                                 QStringLiteral("Cancel")};
        const TClickToCallResult chosen = FClickToCall.ShowModal(
            captions, QStringLiteral("What would you like to do?"), question, type, &FWindow);
        const auto dial = [&] {
            FWindow.ProcessDialKey(nullptr, nullptr, 0, TDialKeyMode::Plain, chosen.Number);
        };
        switch (chosen.Result) {
        // These three choices send the same dial request; nothing passed along tells them apart.
        case ctcmrCall:
        case ctcmrConsult:
        case ctcmrAddConference:
            dial();
            break;
        case ctcmrBlind:
            // The second dial completes the transfer the first one started.
            dial();
            dial();
            break;
        case ctcmrStartConference:
            // The action is given no number, so the number goes into the dial box and the button
            // states are refreshed before it runs.
            FWindow.CallPanels().SetDialingBoxText(chosen.Number);
            FWindow.CallPanels().SetupToolButtonState();
            FWindow.ExecuteAction(caCallControlStartConferenceAction);
            break;
        default:
            break;
        }
    });
}

// ---- Log collector --------------------------------------------------------------------------------------

void TWindowConnectors::WMLaunchGathrel() {
    // The wait for the collector keeps the messages flowing: a second request meanwhile is not a second run.
    if (FCollecting) return;
    FCollecting = true;
    GP_CatchLogContinue("TConsoleForm.WMLaunchGathrel", [&] { CollectLogs(); });
    // The reset relies on GP_CatchLogContinue returning; an exception that got past it would leave
    // the flag set and turn away later requests.
    FCollecting = false;
}

void TWindowConnectors::CollectLogs() {
    TXMLGathrelType* node = Qelcfg ? Qelcfg->GetGathrelNode() : nullptr;
    if (!node) {
        CollectTrace(QStringLiteral("Nothing to do, GathrelNode is nil"));
        return;
    }
    // A document of its own: the configuration written for the collector carries the run's values, the
    // settings keep theirs.
    TXMLDocument document;
    document.LoadFromXML(node->XML());
    document.SetEncoding(node->OwnerDocument().Encoding());
    TXMLGathrelType* element = GetGathrel(document);
    const auto log = G_RuntimeTraceLog.load();
    // The folder of the trace log in use comes first; the configured path serves only when no such
    // log is open.
    element->SetLoggingFilePath(log ? log->LogFolder() : Qelcfg->GetLoggingFilePath());
    CollectTrace(QStringLiteral("Log collection triggered"));

    TArchiverParams params;
    params.TargetFolder = QStringLiteral("%USERPROFILE%/Desktop/");
    const QString ownFolder = element->TargetArchive()->AlternateLocation().trimmed();
    params.AlternateLocation = ownFolder.isEmpty() ? QStringLiteral("%APPDATA%/Quorvel/Tesmara/Console/")
                                                   : WithTrailingSlash(ownFolder);
    params.ModulePrefix = QStringLiteral("Qel");
    // The first text that is not empty names the archive's environment: the logged-in operator's
    // login name, the last UPN when SSO_User is set, the stored user name, then "Qel".
    QString environment = G_OperatorOBJ && G_OperatorOBJ->LoggedIn() ? G_OperatorOBJ->LoginName() : QString();
    if (environment.isEmpty() && QelStartupCfg) {
        if (QelStartupCfg->SSO_User) environment = QelStartupCfg->LastUPN;
        if (environment.isEmpty()) environment = QelStartupCfg->UserName;
    }
    params.EnvironmentDesc = environment.isEmpty() ? QStringLiteral("Qel") : environment;
    params.AddDate = params.AddTime = true;

    TGathrelExportPort port;
    port.MainWindowCaption = [this] { return FWindow.windowTitle(); };
    port.SetMainWindowCaption = [this](const QString& caption) { FWindow.setWindowTitle(caption); };
    port.CaptureMainWindow = [this] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        FWindow.grab().save(&buffer, "BMP");
        return bytes;
    };
    port.ShowError = [this](const QString& text) {
        GP_MessageBox(&FWindow, text, QString(), mtError, uint16_t(1u << mbOK));
    };

    QString configFile;
    if (ExportGathrelConfigFile(element, params, configFile, port)) {
        CollectTrace(QStringLiteral("Config file created at: ") + configFile);
        QString program = element->ApplicationFilename().trimmed();
        QStringList looked;
        if (!program.isEmpty()) looked << program;
        // A configured path that exists is taken as it stands. Otherwise the default, its resolved
        // form and the program folder are added behind it without duplicates, and the first that
        // is an executable file wins; the same list is shown when none is.
        if (program.isEmpty() || !QFileInfo::exists(program)) {
            CollectTrace(QStringLiteral("Gathrel not found: ") + program);
            program = TQelDefaultAppSettings::GetGathrelApplicationFilename();
            CollectTrace(
                QStringLiteral("GathrelNode.ApplicationFilename NOT SUPPLIED/FOUND, using hard coded "
                               "instead: ") +
                program);
            // A relative default names a place beside the program; the build and an install put the
            // collector in the console's own folder.
            const QString folder =
                FProgramFolder.isEmpty() ? QCoreApplication::applicationDirPath() : FProgramFolder;
            const QString resolved = GP_ResolveRelativePath(program);
            const QString beside = folder + QStringLiteral("/Gathrel");
            for (const QString& candidate : {program, resolved, beside})
                if (!looked.contains(candidate)) looked << candidate;
            const auto found = std::find_if(looked.cbegin(), looked.cend(), [](const QString& candidate) {
                const QFileInfo info(candidate);
                return info.isFile() && info.isExecutable();
            });
            if (found == looked.cend()) {
                ConnectorTrace(QStringLiteral("\"TConsoleForm.ActionCollectLogsExecute\",\"Unable to collect "
                                              "logs\",\"Gathrel not found: ") +
                               looked.join(QStringLiteral(", ")) + QLatin1Char('"'));
                GP_MessageBox(&FWindow,
                              strcFileDoesntExistSTR +
                                  QStringLiteral("\n\nThe log collector was looked for at:\n") +
                                  looked.join(QLatin1Char('\n')),
                              QStringLiteral("Sorvane"), mtError, uint16_t(1u << mbOK));
                return;
            }
            program = *found;
        }
        // The program is given its arguments one by one: nothing in a path is ever read by a shell.
        TCollectorStart start{program, {configFile}};
        // Built for the trace only; the process gets start.Arguments, so the quotes here never
        // reach it.
        QString commandLine =
            QStringLiteral("\"") + program + QStringLiteral("\" \"") + configFile + QStringLiteral("\" ");
        const QString language = FHost.LanguageName ? FHost.LanguageName() : QString();
        // The language is passed only when it differs from the default, letter case ignored.
        if (!language.isEmpty() &&
            language.compare(TQelDefaultAppSettings::GetDefaultLanguage(), Qt::CaseInsensitive) != 0) {
            start.Arguments << language;
            commandLine += QLatin1Char('"') + language + QLatin1Char('"');
        }
        CollectTrace(QStringLiteral("Launching: ") + commandLine);
        int error = 0;
        int exitCode = -1;
        // Recorded before the attempt, so failed starts are listed too and a retry adds a second
        // entry.
        FStarts.push_back(start);
        bool started = FLauncher(start, kCollectorIdleWaitMs, error, exitCode);
        // One more try with the resolved path, and only when the file was not found; other errors
        // go straight to the message.
        if (!started && error == ENOENT) {
            start.Program = GP_ResolveRelativePath(program);
            CollectTrace(QStringLiteral("Launching new command line: ") + start.Program);
            FStarts.push_back(start);
            started = FLauncher(start, kCollectorIdleWaitMs, error, exitCode);
        }
        if (!started) {
            const QString reason = GP_GetSystemErrorText(error);
            CollectTrace(QStringLiteral("Log collection failed: ") + reason);
            GP_MessageBox(&FWindow, strLOG_COLLECTION_FAILED + reason, QStringLiteral("Sorvane"), mtError,
                          uint16_t(1u << mbOK));
        } else if (exitCode != 0 && exitCode != kStillRunning && exitCode != kExitSuccess &&
                   exitCode < kExitNothingArchived) {
            // Codes from kExitNothingArchived upward do not come here, so they raise no box, and
            // neither do success or a collector still running.
            const QString code = QStringLiteral(" (") + QString::number(exitCode) + QLatin1Char(')');
            CollectTrace(GathrelExitCodeToText(exitCode) + code);
            GP_MessageBox(&FWindow, strLOG_COLLECTION_FAILED + CollectorExitText(exitCode) + code,
                          QStringLiteral("Sorvane"), mtError, uint16_t(1u << mbOK));
        }
    } else {
        CollectTrace(QStringLiteral("Config file export failed"));
    }
    if (G_LoggingOn) {
        // The archive password is never written to the log; "*" only names the built-in one.
        const QString password = element->Password();
        // The replacement is made in the run's own document after the export, so neither the
        // settings nor the file written for the collector lose their password.
        if (!password.isEmpty() && password != QLatin1String("*"))
            element->SetPassword(QStringLiteral("--removed--"));
        GP_WriteTraceLog(QStringLiteral("\"TConsoleForm.ActionCollectLogsExecute\",\"Settings loaded: \n\n") +
                         element->XML() + QLatin1Char('\n'));
    }
}

// ---- Notices about the operator's phone -----------------------------------------------------------------

bool TWindowConnectors::AutoMsgBox(const QString& text, uint16_t /*option*/, int32_t kind,
                                   const QString& /*caption*/) {
    // True tells that the kind is handled here, even when the notice decides to show nothing.
    if (kind == mbkExtensionOutOfService) {
        GP_CatchLogContinue("GP_AutoMsgBox", [&] { ShowOutOfService(text); });
        return true;
    }
    if (kind == mbkPhoneSettingsChanged) {
        GP_CatchLogContinue("GP_AutoMsgBox", [&] { ShowPhoneSettingsChanged(text); });
        return true;
    }
    return false;
}

void TWindowConnectors::ShowOutOfService(const QString& text) {
    // The box runs a nested event loop in which the same notice can arrive again; the pointer then
    // turns it away.
    if (!FWindow.ComponentVisible(ccOutOfServiceImage) || FOutOfServiceDialog) return;
    BringUp();
    QMessageBox box(QMessageBox::Information, QStringLiteral("Sorvane"), text, QMessageBox::Ok, &FWindow);
    box.setObjectName(ConsoleFormName(cfOutOfServiceMsgBox));
    box.setTextFormat(Qt::PlainText);
    FOutOfServiceDialog = &box;
    ConnectorTrace(QStringLiteral("\"GP_AutoMsgBox\",\"Extension Out of Service\""));
    box.exec();
    FOutOfServiceDialog = nullptr;
}

void TWindowConnectors::ShowPhoneSettingsChanged(const QString& reason) {
    // An empty reason: the phone is back to normal.
    if (reason.isEmpty()) {
        // Ends the exec further up the stack. Rejected matters: Accepted would lead to the logout.
        if (FPhoneSettingsNotice) FPhoneSettingsNotice->done(QDialog::Rejected);
        return;
    }
    // Asked for a while ago: the operator may have set the phone back already.
    const TExtensionDetails* extension = G_LocalEnvironment ? G_LocalEnvironment->Extension.get() : nullptr;
    // Only a known line with neither do not disturb nor forwarding ends the notice; when no line
    // is known, it is shown.
    if (const TLocalDeviceLine* line = extension ? extension->LoggedInLine : nullptr;
        line && !line->Do_Not_Disturb && line->Forward_Immediate.trimmed().isEmpty()) {
        if (FPhoneSettingsNotice) FPhoneSettingsNotice->done(QDialog::Rejected);
        return;
    }
    if (FPhoneSettingsNotice) {
        // An open notice takes the new reason, so a second one is never stacked on it.
        FPhoneSettingsNotice->SetEnvironment(reason);
        return;
    }
    BringUp();
    ConnectorTrace(QStringLiteral("\"GP_AutoMsgBox\",\"Phone Settings Changed\""));
    TChangedPhoneSettingsForm notice(*this, &FWindow);
    notice.SetEnvironment(reason);
    FPhoneSettingsNotice = &notice;
    const int result = notice.exec();
    // Cleared before the logout, so that anything arriving during it does not reach a finished
    // dialog.
    FPhoneSettingsNotice = nullptr;
    if (result == QDialog::Accepted && FHost.LogoutWithoutChecks) FHost.LogoutWithoutChecks();
}
