#pragma once
// The log collector's run without its widgets: reading and checking the configuration, the collectable
// modules, preparing and starting the archiver, the answers to the message endpoint, the session end and
// the outcome of a run as an exit code and a message. The main window shows and drives what this decides;
// tests drive it directly.

#include "core/Object.h"
#include "log_collector/GathrelCommandLine.h"
#include "log_collector/GathrelExitCodes.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TAuditEventLogger;
class TKeldryZipper;
class TMessageReceiver;
class TRuntimeTraceLogging;
class TXMLDocument;
class TXMLGathrelType;
struct TMessage;

// One collectable component: a "Module" element with at least one non-empty content source.
class TModuleConfig : public TObject {
public:
    QString Caption;
    bool Visible = false;
    bool Checked = false; // follows the component's check box
    bool ReadOnly = false;
    bool Recursive = false;
    QStringList ContentSources;
    QStringList ConfigFiles;
    QString DesktopScreenshotPath;
    QString AppScreenshotPath;
};

// The localised texts of the run, English until the window's translation fills them.
struct TGathrelTexts {
    QString PleaseSelectFile = QStringLiteral("Please select at least one component to be archived");
    QString NoFilename = QStringLiteral("File name not supplied.");
    QString InvalidCFG = QStringLiteral("Invalid configuration file: %s");
    QString FileHasNoTgt = QStringLiteral("File does not contain any target file information");
    QString FileEmpty = QStringLiteral("File does not contain any content information");
    QString FileDoesntExist = QStringLiteral("File doesn't exist: %s");
    QString UnableToLoadCFG = QStringLiteral("Unable to load config file, application will terminate.");
    QString AreYouSure = QStringLiteral("Are you sure you want to exit %s?");
    QString LogLocationAt = QStringLiteral(" Log file can be found at: ");
    QString ErrorsFound = QStringLiteral("Some errors were found.");
    QString SavedAlternate = QStringLiteral("File saved in the alternate location: ");
    QString CollectionCompleted = QStringLiteral("File collection completed.");
    QString NoFiles = QStringLiteral("No files to collect.");
    QString CollectionFailed = QStringLiteral("File collection failed.");
    QString TerminatedByUser = QStringLiteral("Terminated by the user.");
    QString About = QStringLiteral("About ");
};

// The first "%s" of a text replaced by the argument.
QString FormatS(const QString& text, const QString& argument);

// What the window's controls say when a run is prepared.
struct TRunOptions {
    QString TargetText;
    bool IncludeConfig = false;
    bool IncludeAppScreenshot = false;
    bool IncludeDesktopScreenshot = false;
    bool IncludeClipboard = false;
    bool IncludePassword = false;
    bool DateRange = false;
    QDateTime Start;
    QDateTime End;
};

// Where images come from; each returns false when nothing was captured.
struct TCaptureHooks {
    std::function<bool(QImage&)> CaptureDesktop;
    std::function<bool(QImage&)> ClipboardImage;
};

// A message box the window shows.
enum TNoticeIcon : uint8_t { niError, niInformation };
struct TNotice {
    QString Text;
    TNoticeIcon Icon = niError;
};

class TLogCollector {
public:
    TLogCollector();
    ~TLogCollector();
    TLogCollector(const TLogCollector&) = delete;
    TLogCollector& operator=(const TLogCollector&) = delete;

    // The window's creation without its controls: presets from the quiet switch, then the configuration.
    // Accepted: the audit writer is created, the configuration file deleted (and audited) and the message
    // endpoint opened. Refused: the exit code is set, the configuration file deleted, the refusal logged,
    // and notice holds the error box when error messages are on. The configuration file is deleted only
    // when it is a regular file of the user's own. workFolderProblem: why the private working folder
    // cannot be used; an accepted configuration is then refused as a failed collection (50102).
    bool Start(const TGathrelCommandLine& commandLine, std::optional<TNotice>& notice,
               const QString& workFolderProblem = {});
    // Reads and checks the configuration; sets the exit code and FailureText on a refusal.
    bool LoadConfiguration(const QString& path);
    // Before the message loop: closing without a run ends with 50101 unless a code was set.
    void EnterMessageLoop();

    int ExitCode() const { return FExitCode; }
    void SetExitCode(int value) { FExitCode = value; }
    // A refusal before any run (50001 to 50006, or 50102 when the working folder is unusable).
    bool Refused() const {
        return FRefused || (FExitCode >= kExitAlreadyRunning && FExitCode <= kExitNoConfigPath);
    }
    const QString& FailureText() const { return FFailureText; }
    TXMLGathrelType* Config() const { return FConfig; }
    const QString& MainCaption() const { return FMainCaption; }
    bool AutoStart() const { return FAutoStart; }
    bool IncludePaths() const { return FIncludePaths; }
    bool DisplayCompletionMsg() const { return FDisplayCompletionMsg; }
    bool DisplayErrorMsg() const { return FDisplayErrorMsg; }
    bool MainDisplay() const { return FMainDisplay; }
    bool Quiet() const { return FQuiet; }
    bool ShutDown() const { return FShutDown; }
    bool LoggingOn() const { return FLoggingOn; }
    const QString& Password() const { return FPassword; }
    std::vector<std::unique_ptr<TModuleConfig>>& Modules() { return FModules; }
    TKeldryZipper* Zipper() const { return FZipper.get(); }
    TMessageReceiver* Receiver() const { return FReceiver.get(); }
    TRuntimeTraceLogging* TraceLog() const { return FTraceLog.get(); }
    TGathrelTexts& Texts() { return FTexts; }

    // The run.
    void ActivateReceiver();
    // Creates the archiver for the run and gives it the sources, screenshots and password the options ask
    // for. An existing target file is left alone: the archive never replaces it.
    void PrepareArchiver(const TRunOptions& options, const TCaptureHooks& hooks);
    void StartArchiver();
    void AddSource(const QString& path, bool recursive);
    void AddDatedSources(const QString& path, bool recursive, const QDateTime& start, const QDateTime& end);
    // The operator's cancel request, passed to the archiver by PassCancelRequest.
    void RecordCancelRequest() { FCancelRequest = true; }
    void ClearCancelRequest() { FCancelRequest = false; }
    bool CancelRequested() const { return FCancelRequest; }
    void PassCancelRequest();
    int Progress() const;
    // The session ends: no message boxes from now on; a run is cancelled, and without one the window
    // closes (OnCloseRequest).
    void ShutDownNotice();
    void PrivateMessage(TMessage& message);
    // The archiver's work has ended: the exit code of the outcome, the log, the removal of the captured
    // images; the box to show, if any.
    std::optional<TNotice> ArchiverTerminated();
    // Writes to the trace log when the configuration named a logging folder.
    void WriteLog(const QString& text);
    // The configuration as the trace log shows it: a password other than "*" is replaced.
    QString ConfigXMLForLog() const;

    const QString& DesktopImagePath() const { return FDesktopImage; }
    const QString& ClipboardImagePath() const { return FClipboardImage; }

    // Raised on the main thread when the archiver's work has ended.
    std::function<void()> OnArchiverFinished;
    // Raised when the window should close without a run (the session ends before Start).
    std::function<void()> OnCloseRequest;

private:
    void ReadModules();
    void ApplyConfiguration();
    bool SaveImage(const QString& tmpName, const std::function<bool(QImage&)>& capture, QString& path);
    void DeleteImages();

    int FExitCode = 0;
    bool FRefused = false;
    QString FFailureText;
    QString FRequestedTarget;
    QString FConfigPath;
    std::unique_ptr<TXMLDocument> FDocument;
    TXMLGathrelType* FConfig = nullptr;
    QString FMainCaption;
    bool FAutoStart = false;
    bool FIncludePaths = false;
    bool FDisplayCompletionMsg = true;
    bool FDisplayErrorMsg = true;
    bool FMainDisplay = true;
    bool FQuiet = false;
    bool FShutDown = false;
    bool FLoggingOn = false;
    bool FCancelRequest = false;
    QString FLoggingFilePath;
    QString FServerMode;
    QString FProduct;
    QString FPassword;
    QString FDesktopImage;
    QString FClipboardImage;
    std::vector<std::unique_ptr<TModuleConfig>> FModules;
    TGathrelTexts FTexts;
    std::unique_ptr<TRuntimeTraceLogging> FTraceLog;
    std::unique_ptr<TAuditEventLogger> FAuditLogger;
    std::unique_ptr<TMessageReceiver> FReceiver;
    std::unique_ptr<TKeldryZipper> FZipper;
};
