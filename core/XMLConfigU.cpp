/*
 * Decides where a configuration file is read from and saved to, checks it before loading and
 * writes the XML document back under a lock file. The mode sets the folders for shared and
 * personal files, and loading and saving settle FExpandedFileName from them. LoadFromFile parses
 * nothing: the document arrives through SetDocument. A file noted as unreadable is remembered, and
 * a save over it must first get past KeepDamagedFile. UpdateXMLContents runs the saving steps in
 * order: values into the document, then the document to disk.
 */
#include "core/XMLConfigU.h"

#include "core/CommonGenproc.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {

constexpr int kLockWaitMS = 1000;
// With 50 ms between tries, a save that cannot get the lock gives up after about 20 of them.
constexpr int kLockRetryMS = 50;

QString Suffix(bool personal) {
    return personal ? QStringLiteral("_Startup.config") : QStringLiteral(".config");
}

bool FileExists(const QString& name) {
    return !name.isEmpty() && QFileInfo(name).isFile();
}

// Anything at all under the name, a link that leads nowhere included.
bool EntryExists(const QString& name) {
    if (name.isEmpty()) return false;
    const QFileInfo info(name);
    return info.exists() || info.isSymLink();
}

} // namespace

TXMLConfig::TXMLConfig(QString moduleFolder, QString baseName)
    : FModuleFolder(std::move(moduleFolder)), FBaseName(std::move(baseName)) {
    FModified = false;
    FPersonal = false;
    SetConfigMode(0);
    TXMLConfig::SetDefaultValues();
}

TXMLConfig::~TXMLConfig() = default;

// Nothing is written at this level. UpdateXMLContents ignores the result, so -1 does not stop the
// save.
int TXMLConfig::WriteValuesToXML() {
    return -1;
}

void TXMLConfig::SetDefaultValues() {
    FMaxRate = 500;
    FMaxLines = 30000;
    FMaxFiles = 50;
    FLoggingFolder = "%APPDATA%/" + GetProductPath() + FModuleFolder + "/Logging/";
    FControlLogFile = FBaseName + ".log";
}

QString TXMLConfig::GetProductPath() {
    return QStringLiteral("Quorvel/Tesmara/");
}

void TXMLConfig::SetConfigMode(uint8_t mode) {
    FConfigMode = mode;
    struct Row {
        TConfigPermission sharedRead, sharedWrite, personalRead, personalWrite;
        bool logging;
    };
    // The row number is the mode. cpLocalFolder means the profile or all-users folder;
    // cpCurrentFolder means the program's own folder, where GetLocalFileName points. Mode 2, for
    // example, reads the shared file beside the program and never saves it, but looks for the
    // personal one in the profile first and saves it there. Keep cpLocalOrCurrentFolder out of the
    // write columns and cpNotAllowed out of the read columns: SaveToFile and LoadFromFile throw on
    // them.
    static constexpr Row kModes[] = {
        {cpLocalFolder, cpLocalFolder, cpLocalFolder, cpLocalFolder, true},
        {cpLocalOrCurrentFolder, cpLocalFolder, cpLocalOrCurrentFolder, cpLocalFolder, true},
        {cpCurrentFolder, cpNotAllowed, cpLocalOrCurrentFolder, cpLocalFolder, true},
        {cpCurrentFolder, cpCurrentFolder, cpCurrentFolder, cpCurrentFolder, true},
        {cpCurrentFolder, cpNotAllowed, cpCurrentFolder, cpNotAllowed, false},
    };
    // From 5 up, FConfigMode takes the number but the permissions set before stay.
    if (mode >= std::size(kModes)) return;
    const Row& row = kModes[mode];
    FSharedRead = row.sharedRead;
    FSharedWrite = row.sharedWrite;
    FPersonalRead = row.personalRead;
    FPersonalWrite = row.personalWrite;
    FLoggingAllowed = row.logging;
}

void TXMLConfig::SetFilename(const QString& fileName) {
    FFileName = fileName;
    FExpandedFileName = fileName;
    if (!GP_ExpandEnvironmentPrefix(FExpandedFileName)) {
        DoError("TXMLConfig.SetFilename unable to get final target filename from path " + fileName);
        FExpandedFileName = fileName;
    }
}

QString TXMLConfig::GetDefaultFileName(bool personal) const {
    return (personal ? QStringLiteral("%APPDATA%/") : QStringLiteral("%ALLUSERSPROFILE%/")) +
           GetProductPath() + FBaseName + Suffix(personal);
}

QString TXMLConfig::GetAlternateFilename(bool personal) const {
    if (!personal)
        throw EXMLConfigError(
            "TXMLConfig.GetAlternateFilename function is only to be used by personal files");
    return "%ALLUSERSPROFILE%/" + GetProductPath() + FBaseName + Suffix(true);
}

QString TXMLConfig::GetLocalFileName(bool personal) const {
    return ProgramFolder() + '/' + FBaseName + Suffix(personal);
}

int TXMLConfig::LoadFromFile() {
    FDamagedFileName.clear();
    FLoadError.clear();
    const TConfigPermission read = FPersonal ? FPersonalRead : FSharedRead;
    const QString profileName = GetDefaultFileName(FPersonal);
    const QString localName = GetLocalFileName(FPersonal);
    // A name set earlier that leads to an existing file wins; the permission decides only when
    // there is none.
    if (!FileExists(FExpandedFileName)) {
        switch (read) {
        case cpNotAllowed:
            throw EXMLConfigError("TXMLConfig.LoadFromFile: Read Permission mode cannot be Not allowed!!!");
        case cpLocalFolder:
            SetFilename(profileName);
            break;
        case cpLocalOrCurrentFolder:
            SetFilename(profileName);
            if (!FileExists(FExpandedFileName)) SetFilename(localName);
            break;
        case cpCurrentFolder:
            SetFilename(localName);
            break;
        }
    }
    // A personal file not yet in the profile is read from the all-users copy; its first save goes to the
    // profile.
    if (!FileExists(FExpandedFileName) && FPersonal && read == cpLocalFolder)
        SetFilename(GetAlternateFilename(true));
    DoDebug("File to load: " + FExpandedFileName);
    // A device, a pipe or an oversized file is not read at all (it could hang the program or eat its
    // memory); the reason is kept for the trace log.
    const QString problem = XMLFileProblem(FExpandedFileName);
    if (!problem.isEmpty()) {
        NoteLoadFailure(problem);
        DoError("\"TXMLConfig.LoadFromFile\",\"" + FLoadError + "\"");
        return -1;
    }
    // 0 says only that the file passed the check; its XML is still to be read.
    return 0;
}

void TXMLConfig::NoteLoadFailure(const QString& reason) {
    FLoadError = reason;
    if (FileExists(FExpandedFileName)) FDamagedFileName = FExpandedFileName;
}

// "a.config" gets the name "a.config.damaged", or "a.config.damaged-2" and so on when that is
// taken. A folder or dead link counts as taken too.
QString TXMLConfig::DamagedCopyName() const {
    if (FDamagedFileName.isEmpty()) return {};
    const QString base = FDamagedFileName + QStringLiteral(".damaged");
    QString name = base;
    for (int n = 2; EntryExists(name); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

// Must pick the same file as SaveToFile, since KeepDamagedFile uses it to tell whether a save
// would overwrite the damaged file. It leaves the current file name alone and gives an empty name
// where no save is possible.
QString TXMLConfig::SaveTargetName() const {
    QString name;
    switch (FPersonal ? FPersonalWrite : FSharedWrite) {
    case cpLocalFolder:
        name = GetDefaultFileName(FPersonal);
        break;
    case cpCurrentFolder:
        name = GetLocalFileName(FPersonal);
        break;
    case cpNotAllowed:
    case cpLocalOrCurrentFolder:
        return {};
    }
    GP_ExpandEnvironmentPrefix(name);
    return name;
}

void TXMLConfig::ReportSave(const QString& text) const {
    const QString line = "\"TXMLConfig.SaveToFile\",\"" + text + "\"";
    DoError(line);
    if (G_LoggingOn) GP_WriteTraceLog(line);
}

// True lets the save go on: nothing was damaged, the save goes elsewhere (a personal file read
// from the all-users copy but saved to the profile), or the damaged file has been moved aside.
// Without FNewSettingsAccepted a save over the damaged file is refused, so its contents are not
// lost to settings nobody confirmed.
bool TXMLConfig::KeepDamagedFile() {
    if (FDamagedFileName.isEmpty()) return true;
    if (QFileInfo(SaveTargetName()).absoluteFilePath() != QFileInfo(FDamagedFileName).absoluteFilePath())
        return true;
    if (!FNewSettingsAccepted) {
        ReportSave("Not saved: " + FDamagedFileName + " could not be read and is kept as it is (" +
                   FLoadError + ")");
        return false;
    }
    const QString copy = DamagedCopyName();
    if (!QFile::rename(FDamagedFileName, copy)) {
        ReportSave("Not saved: " + FDamagedFileName + " could not be read and could not be moved to " + copy);
        return false;
    }
    ReportSave("The file that could not be read is kept as " + copy);
    // Otherwise the next save would take the freshly written file for the damaged one and move it
    // away.
    FDamagedFileName.clear();
    return true;
}

int TXMLConfig::SaveToFile() {
    const TConfigPermission write = FPersonal ? FPersonalWrite : FSharedWrite;
    switch (write) {
    case cpNotAllowed:
        DoDebug("This file is being used in Read-Only mode, configuration will not be saved");
        return -1;
    case cpLocalFolder:
        SetFilename(GetDefaultFileName(FPersonal));
        break;
    case cpLocalOrCurrentFolder:
        throw EXMLConfigError(
            "TXMLConfig.SaveToFile: Write Permission mode cannot be cpLocalOrCurrentFolder!!!");
    case cpCurrentFolder:
        SetFilename(GetLocalFileName(FPersonal));
        break;
    }
    const QString name = FExpandedFileName;
    try {
        if (write == cpLocalFolder && !QDir().mkpath(QFileInfo(name).absolutePath()))
            DoError("TXMLConfig.SaveToFile unable to create the folder of " + name);
        if (!FDocument || !FRoot) {
            DoError("TXMLConfig.SaveToFile unable to save config file " + name + ". No document");
            return -1;
        }
        // Only a regular file (or a link to one) is replaced; whatever else has the name stays as it is.
        if (EntryExists(name) && !FileExists(name)) {
            DoError("TXMLConfig.SaveToFile unable to save config file " + name + ". Not a regular file");
            return -1;
        }
        if (!KeepDamagedFile()) return -1;
        // Asked after KeepDamagedFile, so when a damaged file was just moved aside the save
        // reports a new file.
        const bool existed = FileExists(name);
        QDeadlineTimer deadline(kLockWaitMS);
        // The body runs at least once. A lock not obtained (continue jumps to the deadline test)
        // and an exception during the write both lead to another try until the time is up.
        do {
            try {
                TLockFile lock = GP_CreateLockFile(name + "LOCK");
                if (!lock) {
                    QThread::msleep(kLockRetryMS);
                    continue;
                }
                FDocument->SetEncoding(QStringLiteral("UTF-8"));
                FDocument->SaveToFile(name, xeUTF8);
                lock.reset();
                DoDebug((existed ? "Config file updated: " : "New config file created: ") + name);
                return 1;
            } catch (const std::exception& e) {
                QThread::msleep(kLockRetryMS);
                DoDebug("FAILED: TXMLConfig.SaveToFile exception attempting to save config file " + name +
                        ". " + ExceptionMessage(e));
            }
        } while (!deadline.hasExpired());
        DoError("TXMLConfig.SaveToFile unable to save config file " + name);
    } catch (const std::exception& e) {
        DoError("TXMLConfig.SaveToFile exception trying to save config file " + name + ". " +
                ExceptionMessage(e));
    }
    return -1;
}

// Returns SaveToFile's result, or 0 when nothing was due, when an update is already running or
// when an exception was caught here.
int TXMLConfig::UpdateXMLContents() {
    if (FUpdating) return 0;
    try {
        // A missing file is written even when no value has changed.
        if (FModified || !EntryExists(FExpandedFileName)) {
            FUpdating = true;
            WriteValuesToXML();
            const int result = SaveToFile();
            // After a failed save the mark stays, so the next call tries again.
            if (result == 1) FModified = false;
            FUpdating = false;
            return result;
        }
    } catch (...) {
        // Without this, later calls would return 0 at once. SaveToFile's throw for a wrong write
        // permission lies outside its own try and ends here.
        FUpdating = false;
        DoError("TXMLConfig.UpdateXMLContents unable to update XML contents");
    }
    return 0;
}

QString TXMLConfig::GetXMLText() const {
    return FRoot ? FRoot->XML() : QString();
}

QString TXMLConfig::GetLoggingFolder() const {
    QString expanded;
    GP_ExpandPath(FLoggingFolder, expanded);
    return expanded;
}

// A null or whitespace-only value leaves target as it was, so a default survives. Other text is
// stored untrimmed.
void TXMLConfig::AssignNonBlankValue(QString& target, const QVariant& value) {
    if (value.isNull()) return;
    const QString text = value.toString();
    if (!text.trimmed().isEmpty()) target = text;
}

QString TXMLConfig::ProgramFolder() const {
    return QCoreApplication::applicationDirPath();
}

void TXMLConfig::DoDebug(const QString& text) const {
    if (FOnDebug) FOnDebug(nullptr, text);
}

void TXMLConfig::DoError(const QString& text) const {
    if (FOnError) FOnError(nullptr, text);
}

void TXMLConfig::SetDocument(std::unique_ptr<TXMLDocument> document, TXMLNode* root) {
    // Changed before the old document is freed, so FRoot does not point into it meanwhile. It is a
    // plain pointer: root must live as long as the document kept here.
    FRoot = root;
    FDocument = std::move(document);
}
