/*
 * Runs one collection from configuration to exit code. Start loads and checks the configuration,
 * deletes its file and sets up the audit writer and the message receiver; PrepareArchiver then
 * fills a new archiver with the sources of the checked modules, and StartArchiver runs it as a
 * thread. Cancel requests, session end and private messages reach that archiver through FZipper,
 * which is null until PrepareArchiver. ArchiverTerminated finally reads the archiver's state, sets
 * FExitCode, writes the log and returns the notice to show, if there is one.
 */
#include "log_collector/LogCollector.h"

#include "core/CommonGenproc.h"
#include "core/RollingLog2U.h"
#include "log_collector/ArchiverU.h"
#include "log_collector/AuditEventLogU.h"
#include "log_collector/CommonGenproc.h"
#include "log_collector/GathrelFiles.h"
#include "log_collector/XMLGathrelType.h"
#include "log_collector/uMessageHandler.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTime>

// Replaces the first "%s" only, and a text without one comes back unchanged. The inserted argument
// is not searched again, so a path containing "%s" does no harm.
QString FormatS(const QString& text, const QString& argument) {
    QString result = text;
    const qsizetype at = result.indexOf(QLatin1String("%s"));
    if (at >= 0) result.replace(at, 2, argument);
    return result;
}

TLogCollector::TLogCollector() = default;

TLogCollector::~TLogCollector() {
    // The audit writer goes before the archiver, so the archiver's clean-up writes no entries.
    FTraceLog.reset();
    // The receiver's handlers hold this object's pointer, so the receiver goes while the members
    // they use still exist.
    FReceiver.reset();
    // Cleared before the logger is destroyed, so the global pointer does not outlive its object.
    G_AuditEventLogger = nullptr;
    FAuditLogger.reset();
    FModules.clear();
    FZipper.reset();
}

// Returns true when a collection may go on. On false, FExitCode and FFailureText tell why, and
// notice is filled only if error messages may be displayed. The object is reset first, so values
// of an earlier call do not leak into the notice or the image paths.
bool TLogCollector::Start(const TGathrelCommandLine& commandLine, std::optional<TNotice>& notice,
                          const QString& workFolderProblem) {
    notice.reset();
    FQuiet = commandLine.Quiet;
    FAutoStart = FQuiet;
    // Defaults that hold until the configuration is read: a load that fails early still shows its
    // error, unless the run is quiet.
    FDisplayCompletionMsg = FDisplayErrorMsg = FMainDisplay = !FQuiet;
    FShutDown = false;
    FLoggingOn = false;
    FDesktopImage.clear();
    FClipboardImage.clear();
    FConfigPath = commandLine.ConfigPath;

    const bool accepted = LoadConfiguration(FConfigPath);
    if (accepted && !workFolderProblem.isEmpty()) {
        // Nothing can be collected without the working folder; the configuration itself was fine.
        FExitCode = kExitNotDelivered;
        FFailureText = FTexts.CollectionFailed + QLatin1Char('\n') + workFolderProblem;
    } else if (accepted) {
        // The product name from the configuration picks the source name of the audit entries;
        // anything but "Keldry", in whatever case, falls to the second name.
        const QString source = FProduct.compare(QLatin1String("Keldry"), Qt::CaseInsensitive) == 0
                                   ? QStringLiteral("Keldry_Gathrel")
                                   : QStringLiteral("Tesmara_Gathrel");
        FAuditLogger = std::make_unique<TAuditEventLogger>(source, FServerMode == QLatin1String("S") ? 1 : 0);
        G_AuditEventLogger = FAuditLogger.get();
        // Comes after the audit writer is in place, since the outcome of this deletion is itself
        // an audit entry. The configuration is already in memory, so the file is no longer needed.
        if (GathrelDeleteOwnFile(FConfigPath))
            WriteIOAudit(QStringLiteral("DeleteFile"), QStringLiteral("Success"),
                         FConfigPath + QStringLiteral(" deleted successfully"));
        else
            WriteIOAudit(QStringLiteral("DeleteFile"), QStringLiteral("Failure"),
                         FConfigPath + QStringLiteral(" could not be deleted"));

        FReceiver = std::make_unique<TMessageReceiver>();
        FReceiver->SetWindowName(QStringLiteral("Gathrel_InternalWindow"));
        FReceiver->SetMessageName(QStringLiteral("Gathrel_InternalMessage"));
        // A receiver that cannot be initialised does not stop the collection; it is just left
        // without handlers.
        if (FReceiver->Initialise()) {
            FReceiver->OnLogOff = [this] { ShutDownNotice(); };
            FReceiver->OnShutDown = [this] { ShutDownNotice(); };
            FReceiver->OnPrivateMsg = [this](TMessage& message) { PrivateMessage(message); };
        }
        return true;
    }

    FRefused = true;
    // Whatever the refusal, the file (it may hold a password) does not stay behind; but only a file of the
    // user's own is a configuration to delete, never a device, a pipe, a link or another user's file.
    if (!FConfigPath.isEmpty()) GathrelDeleteOwnFile(FConfigPath);
    // An accepted configuration was refused only for its working folder, and that text is
    // complete; other refusals get the general heading in front.
    const QString text = accepted ? FFailureText : FTexts.UnableToLoadCFG + QLatin1Char('\n') + FFailureText;
    // FLoggingOn can be true here only if loading got as far as the logging path, so a missing or
    // unreadable file is not logged.
    if (FLoggingOn) WriteLog(text);
    if (FDisplayErrorMsg) notice = TNotice{text, niError};
    return false;
}

// Checks run from the path to the content, and each failure sets its own text and exit code: no
// path, no file, no usable module, no target. An exception from parsing or from reading a value
// counts as an invalid configuration.
bool TLogCollector::LoadConfiguration(const QString& path) {
    if (path.isEmpty()) {
        FFailureText = FTexts.NoFilename;
        FExitCode = kExitNoConfigPath;
        return false;
    }
    if (!QFileInfo(path).isFile()) {
        FFailureText = FormatS(FTexts.FileDoesntExist, path);
        FExitCode = kExitNoConfigFile;
        return false;
    }
    try {
        FDocument = LoadGathrelConfig(path, FConfig);
        // An unreadable logging path only turns logging off; without the inner try it would reach
        // the outer handler and reject the whole configuration.
        try {
            FLoggingFilePath = FConfig->LoggingFilePath();
        } catch (...) {
            FLoggingFilePath.clear();
        }
        FLoggingOn = !FLoggingFilePath.isEmpty();
        FServerMode = FConfig->ServerMode();
        FProduct = FConfig->Product();
        // A quiet run keeps the values set by Start, so the configuration cannot bring back
        // windows or messages.
        if (!FQuiet) {
            FAutoStart = FConfig->AutoStart();
            FDisplayCompletionMsg = FConfig->DisplayCompletionMsg();
            FDisplayErrorMsg = FConfig->DisplayErrorMsg();
            FMainDisplay = FConfig->MainDisplay();
            // With no main window there is nobody to press Start, so the run has to begin by
            // itself.
            if (!FMainDisplay) FAutoStart = true;
        }

        ReadModules();
        if (FModules.empty()) {
            FFailureText = FTexts.FileEmpty;
            FExitCode = kExitNoContent;
            return false;
        }

        TXMLTargetArchiveType* target = FConfig->TargetArchive();
        // An empty archive name is accepted only if the user can still enter one: the field is
        // editable, the window is shown and the run waits for Start. With AutoStart on, an empty
        // name is refused.
        if (!target ||
            (target->Filename().isEmpty() && (target->Read_Only() || FAutoStart || !FMainDisplay))) {
            FFailureText = FTexts.FileHasNoTgt;
            FExitCode = kExitNoTarget;
            return false;
        }
        ApplyConfiguration();
        return true;
    } catch (...) {
        FFailureText = FormatS(FTexts.InvalidCFG, QLatin1Char('\n') + path);
        FExitCode = kExitInvalidConfig;
        return false;
    }
}

void TLogCollector::ReadModules() {
    // One walk over the modules and over each one's sources: the lists are read once, in document order.
    FModules.clear();
    for (TXMLModuleType* element : FConfig->Module()->ItemList()) {
        auto module = std::make_unique<TModuleConfig>();
        for (TXMLPathNodeType* source : element->ContentSource()->ItemList()) {
            const QString path = source->Path();
            if (!path.isEmpty()) module->ContentSources.append(path);
        }
        // A module without a non-empty source path is dropped as a whole, its configuration files
        // and screenshot paths included. If this leaves no module, LoadConfiguration reports an
        // empty file.
        if (module->ContentSources.isEmpty()) continue;
        module->Caption = element->Caption();
        module->Visible = element->Visible();
        module->Checked = element->Checked();
        module->ReadOnly = element->Read_Only();
        module->Recursive = element->Recursive();
        for (TXMLPathNodeType* file : element->ConfigFile()->ItemList()) {
            const QString path = file->Path();
            if (!path.isEmpty()) module->ConfigFiles.append(path);
        }
        module->DesktopScreenshotPath = element->DesktopScreenshot()->Path();
        module->AppScreenshotPath = element->ApplicationScreenshot()->Path();
        FModules.push_back(std::move(module));
    }
}

void TLogCollector::ApplyConfiguration() {
    FMainCaption = FConfig->MainCaption();
    FIncludePaths = FConfig->IncludePaths();
    FPassword = FConfig->Password();
}

void TLogCollector::EnterMessageLoop() {
    // Presets the code for a run that ends without a result. ArchiverTerminated overwrites it on
    // success or failure but leaves it after a cancellation; a code that is already set is kept.
    if (FExitCode == 0) FExitCode = kExitAborted;
}

void TLogCollector::ActivateReceiver() {
    if (FReceiver) FReceiver->Activate();
}

// Works only after PrepareArchiver has created the archiver. A path that is blank after expansion
// is skipped, so callers may pass empty screenshot paths.
void TLogCollector::AddSource(const QString& path, bool recursive) {
    if (!FZipper) return;
    QString expanded;
    GP_ExpandPath(path, expanded);
    if (expanded.trimmed().isEmpty()) return;
    FZipper->Sources.append(TArchiveSource{expanded, recursive ? 1 : 0});
}

// A range whose start is not before its end adds nothing, equal bounds included.
void TLogCollector::AddDatedSources(const QString& path, bool recursive, const QDateTime& start,
                                    const QDateTime& end) {
    (void)recursive; // each file found is added on its own: searching its name again below would add
                     // same-named files outside the range, and files found below twice
    if (!(start < end)) return;
    QString folder, mask;
    GP_SplitPath(path, folder, mask);
    QString expandedFolder;
    GP_ExpandPath(folder, expandedFolder);
    QStringList files;
    // Subfolders are searched whatever the module's own setting, and both bounds are read as local
    // time.
    GP_FindFilesInDateRange(expandedFolder, mask, true, GP_LocalDateTimeToFileTime(start),
                            GP_LocalDateTimeToFileTime(end), files);
    for (const QString& file : std::as_const(files))
        AddSource(file, false);
}

bool TLogCollector::SaveImage(const QString& tmpName, const std::function<bool(QImage&)>& capture,
                              QString& path) {
    try {
        QString file;
        GP_ExpandPath(QStringLiteral("%TMP%/") + tmpName, file);
        // A picture left by an earlier run has to go first, because GathrelWriteNewFile refuses a
        // name that exists.
        QFile::remove(file);
        QImage image;
        if (!capture || !capture(image) || image.isNull()) return false;
        // The picture is encoded in memory so that the file itself can be created by
        // GathrelWriteNewFile, exclusively and with mode 0600, which saving straight to a path
        // would not ensure.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "BMP")) return false;
        QString error;
        if (!GathrelWriteNewFile(file, bytes, error)) return false;
        // Set only after the file is complete, so an empty path keeps meaning that there is no
        // picture to add or delete.
        path = file;
        return true;
    } catch (...) {
        return false;
    }
}

// Replaces the archiver by a new one and hands it target, alternate location, sources and
// password, all before StartArchiver. Modules that are not checked contribute nothing.
void TLogCollector::PrepareArchiver(const TRunOptions& options, const TCaptureHooks& hooks) {
    FZipper = std::make_unique<TKeldryZipper>();
    QString target;
    GP_ExpandPath(options.TargetText, target);
    FZipper->SetTargetFile(target);
    // Remembered because the archiver may end up with another file name; ArchiverTerminated
    // compares the two.
    FRequestedTarget = target;
    FZipper->SetAlternateLocation(FConfig ? FConfig->TargetArchive()->AlternateLocation() : QString());
    FZipper->KeepPaths = FIncludePaths;
    // The signal comes from the finishing thread. With the archiver as context and a queued
    // connection, the handler runs in the event loop of the thread that created it, and it is
    // disconnected when the archiver is destroyed.
    QObject::connect(
        FZipper.get(), &QThread::finished, FZipper.get(),
        [this] {
            if (OnArchiverFinished) OnArchiverFinished();
        },
        Qt::QueuedConnection);

    for (const auto& module : FModules) {
        if (!module->Checked) continue;
        for (const QString& source : std::as_const(module->ContentSources)) {
            if (options.DateRange)
                AddDatedSources(source, module->Recursive, options.Start, options.End);
            else
                AddSource(source, module->Recursive);
        }
        if (options.IncludeConfig)
            for (const QString& file : std::as_const(module->ConfigFiles))
                AddSource(file, false);
        if (options.IncludeAppScreenshot) AddSource(module->AppScreenshotPath, false);
        // A non-empty path means an earlier module already took the picture, so several checked
        // modules add it once. After a failed capture the path is still empty and the next checked
        // module tries again.
        if (options.IncludeDesktopScreenshot && FDesktopImage.isEmpty() &&
            SaveImage(QStringLiteral("BrenvikDesktop.bmp"), hooks.CaptureDesktop, FDesktopImage))
            AddSource(FDesktopImage, false);
        if (options.IncludeClipboard && FClipboardImage.isEmpty() &&
            SaveImage(QStringLiteral("BrenvikClipboard.bmp"), hooks.ClipboardImage, FClipboardImage))
            AddSource(FClipboardImage, false);
    }
    if (options.IncludePassword) FZipper->SetPassword(FPassword);
}

void TLogCollector::StartArchiver() {
    // A QThread can be started again after it has finished; the test of both states limits each
    // archiver to one run.
    if (FZipper && !FZipper->isRunning() && !FZipper->isFinished()) FZipper->start();
}

void TLogCollector::PassCancelRequest() {
    if (FZipper && FCancelRequest) FZipper->SetCancelled(true);
}

int TLogCollector::Progress() const {
    return FZipper ? FZipper->GetProgress() : 0;
}

void TLogCollector::ShutDownNotice() {
    // Tells ArchiverTerminated to show no notice, since a message box would hold up the end of the
    // session.
    FShutDown = true;
    // An existing archiver is only asked to stop; its end is handled in the usual way through the
    // finished signal.
    if (FZipper)
        FZipper->SetCancelled(true);
    else if (OnCloseRequest)
        OnCloseRequest(); // nothing to stop: the session is ending, so is the tool
}

void TLogCollector::PrivateMessage(TMessage& message) {
    // Without an archiver there is nothing to cancel or measure, so the reply is the same for
    // every command.
    if (!FZipper) {
        message.Result = kGathrelResultAccepted;
        return;
    }
    // The sender reads its answer from Result: 1 for a cancel passed on, the progress value, or 0
    // for an unknown command.
    switch (message.WParam) {
    case kGathrelCmdCancel:
        FZipper->SetCancelled(true);
        message.Result = 1;
        break;
    case kGathrelCmdProgress:
        message.Result = static_cast<uint32_t>(FZipper->GetProgress());
        break;
    default:
        message.Result = 0;
        break;
    }
}

// Meant for the time after the archiver thread has ended; without an archiver it does nothing. Its
// messages are logged first, so they stand before the final outcome in the log.
std::optional<TNotice> TLogCollector::ArchiverTerminated() {
    std::optional<TNotice> notice;
    if (!FZipper) return notice;
    if (FLoggingOn && FZipper->HasMessages()) WriteLog(FZipper->GetMessagesText());

    if (FZipper->GetArchivePending()) {
        QString text;
        if (FZipper->GetCancelled()) {
            // No exit code is set here, so the kExitAborted from EnterMessageLoop remains the
            // result.
            text = FTexts.TerminatedByUser;
        } else {
            text = FTexts.CollectionFailed;
            // An archive that could not be written is a failed collection, not an empty one.
            if (FZipper->ItemCount() > 0 || FZipper->ArchiveFailed()) {
                FExitCode = kExitNotDelivered;
            } else {
                FExitCode = kExitNothingArchived;
                text += FTexts.NoFiles;
            }
        }
        if (FLoggingOn) WriteLog(text);
        if (FDisplayErrorMsg && !FShutDown) notice = TNotice{text, niError};
    } else {
        const bool alternate = FZipper->MovedToAlternate();
        const bool problems = FZipper->HasMessages();
        if (alternate) {
            // Place and problems are reported together: the alternate location gives 50103, or
            // 50104 with messages; the requested one gives 50000, or 50105 with messages.
            FExitCode = problems ? kExitAlternateWithErrors : kExitAlternate;
            if (FLoggingOn && FTraceLog)
                WriteLog(QStringLiteral("File saved in the alternate location: ") +
                         FZipper->GetAlternateLocation());
        } else {
            FExitCode = problems ? kExitWithErrors : kExitSuccess;
        }
        // Only the file names are compared, so an archive that merely landed in another folder is
        // not logged as renamed.
        if (FLoggingOn &&
            QFileInfo(FZipper->TargetFile()).fileName() != QFileInfo(FRequestedTarget).fileName())
            WriteLog(QStringLiteral("File saved under a free name: ") + FZipper->TargetFile());
        // With completion messages off but error messages on, the user still hears of an alternate
        // location or of problems; a plain success then stays silent.
        if (!FShutDown && (FDisplayCompletionMsg || (FDisplayErrorMsg && (alternate || problems)))) {
            QString text = FTexts.CollectionCompleted;
            if (alternate)
                text += QLatin1Char('\n') + FTexts.SavedAlternate + QLatin1Char('\n') +
                        FZipper->GetAlternateLocation();
            if (problems) {
                text += QLatin1Char('\n') + FTexts.ErrorsFound;
                if (FTraceLog && !FTraceLog->LogFileName().isEmpty())
                    text += FTexts.LogLocationAt + QLatin1Char('\n') + FTraceLog->LogFileName();
            }
            notice = TNotice{text, niInformation};
        }
    }
    // The pictures are temporary files that the archiver had to read, so they can go only now,
    // after success and failure alike.
    DeleteImages();
    return notice;
}

void TLogCollector::DeleteImages() {
    for (QString* path : {&FDesktopImage, &FClipboardImage}) {
        if (!path->isEmpty() && QFileInfo::exists(*path)) QFile::remove(*path);
    }
}

QString TLogCollector::ConfigXMLForLog() const {
    if (!FConfig) return {};
    TXMLDocument copy;
    // Works on a second document parsed from the XML, so the replacement below does not touch the
    // password held in FConfig.
    copy.LoadFromXML(FConfig->XML());
    TXMLNode* root = copy.DocumentElement();
    const std::optional<QString> password = root->FindAttribute(QStringLiteral("Password"));
    // The password never reaches the log in clear; "*" only names the default one.
    if (password && !password->isEmpty() && *password != QLatin1String("*"))
        root->SetAttribute(QStringLiteral("Password"), QStringLiteral("--removed--"));
    return root->XML();
}

void TLogCollector::WriteLog(const QString& text) {
    // Without a logging path this does nothing, whatever the caller has checked.
    if (text.isEmpty() || FLoggingFilePath.isEmpty()) return;
    // Logging is secondary: an exception from it is dropped here and does not end the collection.
    try {
        // The log is opened by the first text written, so a run with nothing to report creates
        // none. The configuration goes in ahead of that text, and only if logging could be
        // started.
        if (!FTraceLog) {
            FTraceLog = std::make_unique<TRuntimeTraceLogging>(
                QStringLiteral("ZIP"), QStringLiteral("Log Collector"), FLoggingFilePath,
                QStringLiteral("Brenvik/Log Collector/"));
            FTraceLog->SetLogFolder(FLoggingFilePath);
            FTraceLog->SetMaxFiles(10);
            FTraceLog->SetMaxLines(5000);
            FTraceLog->SetMaxRate(500);
            // The rate window follows the millisecond field of the local time.
            FTraceLog->SetTickSource([] { return static_cast<uint32_t>(QTime::currentTime().msec()); });
            if (FTraceLog->StartLogging())
                FTraceLog->WriteLine(QStringLiteral("Config file loaded: \n") + ConfigXMLForLog());
        }
        FTraceLog->WriteLine(text);
    } catch (...) {
    }
}
