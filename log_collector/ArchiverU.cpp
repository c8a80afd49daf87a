#include "log_collector/ArchiverU.h"

#include "core/CommonGenproc.h"
#include "core/Exception.h"
#include "core/ExceptionHandling.h"
#include "log_collector/AuditEventLogU.h"
#include "log_collector/CommonGenproc.h"
#include "log_collector/GathrelFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <openssl/crypto.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QString kInUseName = QStringLiteral("In_Use_During_Archiving");

QString WithSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString FolderOf(const QString& fileName) {
    QString folder, name;
    GP_SplitPath(fileName, folder, name);
    return folder;
}

// Lower CPU and I/O priority for this thread only, so collecting does not slow the console down.
void EnterBackgroundMode() {
    const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 19);
    constexpr int kWhoProcess = 1, kClassIdle = 3, kClassShift = 13;
    ::syscall(SYS_ioprio_set, kWhoProcess, tid, kClassIdle << kClassShift);
}

// Copies a regular file; with failIfExists an existing target is an error, otherwise it is replaced.
// The copy is never made through a link and is readable by the user only.
bool CopyOneFile(const QString& source, const QString& target, bool failIfExists) {
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    const QByteArray targetPath = QFile::encodeName(target);
    if (!failIfExists) ::unlink(targetPath.constData());
    const int out =
        ::open(targetPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0)
                ok = false;
            else
                done += w;
        }
    }
    ::close(in);
    if (::close(out) != 0) ok = false;
    if (!ok) ::unlink(targetPath.constData());
    return ok;
}

void AppendMatches(const QString& folder, const QString& mask, bool recursive, QStringList& files) {
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries)
        if (!entry.isDir() && GP_MatchesFileMask(entry.fileName(), mask))
            files.append(folder + entry.fileName());
    if (!recursive) return;
    for (const QFileInfo& entry : entries)
        if (entry.isDir() && !entry.isSymLink())
            AppendMatches(folder + entry.fileName() + QLatin1Char('/'), mask, true, files);
}

class EArchiveError : public Exception {
public:
    using Exception::Exception;
};

QString ZipError(zip_t* archive) {
    return QString::fromLocal8Bit(zip_strerror(archive));
}

void ProgressCallback(zip_t*, double progress, void* data) {
    static_cast<TKeldryZipper*>(data)->ArchiveProgress(static_cast<int>(progress * 100.0));
}

int CancelCallback(zip_t*, void* data) {
    const bool cancelled = static_cast<TKeldryZipper*>(data)->GetCancelled();
    QThread::yieldCurrentThread();
    return cancelled ? 1 : 0;
}

} // namespace

QString GathrelDefaultPassword() {
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/Gathrel.ini");
    QSettings settings(file, QSettings::IniFormat);
    return settings.value(QStringLiteral("Archive/DefaultPassword"), QStringLiteral("Dezwutxv_Deixg8df"))
        .toString();
}

TKeldryZipper::TKeldryZipper() {
    try {
        GP_ExpandPath(QStringLiteral("%TMP%/Gathrel"), FTempFolder);
        FTempArchive = FTempFolder + QStringLiteral("/GathrelTemp.zip");
        if (QFileInfo::exists(FTempArchive) || QFileInfo(FTempArchive).isSymLink()) {
            QFile::remove(FTempArchive);
            WriteIOAudit(QStringLiteral("DeleteFile"), QStringLiteral("Success"),
                         FTempArchive + QStringLiteral(" deleted successfully"));
        }
        QString error;
        GathrelMakePrivateFolder(FTempFolder, error);
    } catch (...) {
    }
}

TKeldryZipper::~TKeldryZipper() {
    SetCancelled(true);
    wait();
    CleanUp();
}

void TKeldryZipper::SetTargetFile(const QString& value) {
    FTargetFile = value;
}

void TKeldryZipper::SetAlternateLocation(const QString& value) {
    QWriteLocker lock(&FAlternateLock);
    FAlternateLocation = value;
}

void TKeldryZipper::SetPassword(const QString& value) {
    // UTF-8 keeps every character of the password; a narrower code page would lose some.
    FPassword = (value == QLatin1String("*") ? GathrelDefaultPassword() : value).toUtf8();
}

int TKeldryZipper::GetProgress() const {
    QReadLocker lock(&FProgressLock);
    return FProgress;
}

bool TKeldryZipper::GetCancelled() const {
    QReadLocker lock(&FCancelledLock);
    return FCancelled;
}

void TKeldryZipper::SetCancelled(bool value) {
    QWriteLocker lock(&FCancelledLock);
    FCancelled = value;
}

bool TKeldryZipper::GetArchivePending() const {
    QReadLocker lock(&FPendingLock);
    return FArchivePending;
}

void TKeldryZipper::SetArchivePending(bool value) {
    QWriteLocker lock(&FPendingLock);
    FArchivePending = value;
}

QString TKeldryZipper::GetAlternateLocation() const {
    QReadLocker lock(&FAlternateLock);
    return FAlternateLocation;
}

bool TKeldryZipper::ArchiveProgress(int percent) {
    bool raised = false;
    {
        QWriteLocker lock(&FProgressLock);
        if (percent > FProgress) {
            FProgress = std::min(percent, 100);
            raised = true;
        }
    }
    if (raised && OnProgress) OnProgress(GetProgress());
    return GetCancelled();
}

QString TKeldryZipper::EntryName(const QString& fileName, bool keepPaths) {
    if (!keepPaths) return QFileInfo(fileName).fileName();
    QString path = fileName;
    if (path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].isLetter()) path.remove(0, 2);
    path = QDir::cleanPath(path);
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // What cleanPath keeps of "." and ".." can only lead out of the archive.
    parts.removeIf([](const QString& p) { return p == QLatin1String(".") || p == QLatin1String(".."); });
    return parts.join(QLatin1Char('/'));
}

QStringList TKeldryZipper::MatchingFiles(const QString& path, bool recursive) {
    QStringList files;
    QString folder, mask;
    GP_SplitPath(path, folder, mask);
    if (mask.isEmpty()) return files;
    AppendMatches(folder.isEmpty() ? QStringLiteral("./") : folder, mask, recursive, files);
    if (folder.isEmpty())
        for (QString& f : files)
            f.remove(0, 2);
    return files;
}

bool TKeldryZipper::OpenForArchive(const QString& fileName, qint64& size) {
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    size = ok ? static_cast<qint64>(st.st_size) : 0;
    return ok;
}

void TKeldryZipper::run() {
    try {
        Execute();
    } catch (const std::exception& e) {
        if (!GetCancelled()) FMessages.append(QStringLiteral("Archive failed: ") + ExceptionMessage(e));
    } catch (...) {
        if (!GetCancelled()) FMessages.append(QStringLiteral("Archive failed"));
    }
    // libzip names its temporary files from libcrypto's random generator, whose state for this thread would
    // otherwise be freed only after wait() has returned, possibly after the process has ended.
    OPENSSL_thread_stop();
}

zip* TKeldryZipper::OpenArchive() {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(FTempArchive).constData(), ZIP_CREATE, &error);
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const QString text = QString::fromLocal8Bit(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        throw EArchiveError("Cannot open " + FTempArchive + ": " + text);
    }
    zip_register_progress_callback_with_state(archive, 0.01, ProgressCallback, nullptr, this);
    zip_register_cancel_callback_with_state(archive, CancelCallback, nullptr, this);
    return archive;
}

void TKeldryZipper::CloseArchive(zip*& archive) {
    if (zip_close(archive) != 0) {
        const QString text = ZipError(archive);
        zip_discard(archive);
        archive = nullptr;
        throw EArchiveError("Cannot save " + FTempArchive + ": " + text);
    }
    archive = nullptr;
}

void TKeldryZipper::Execute() {
    EnterBackgroundMode();
    FMovedToAlternate = false;
    SetArchivePending(true);

    zip_t* archive = nullptr;
    try {
        archive = OpenArchive();
        for (const TArchiveSource& source : Sources) {
            for (const QString& file : MatchingFiles(source.Path, source.Flag == 1)) {
                if (GetCancelled()) throw EArchiveError(QStringLiteral("Cancelled"));
                AddFile(archive, file, false);
            }
        }
        CloseArchive(archive);
        WriteIOAudit(QStringLiteral("SaveFile"), QStringLiteral("Success"),
                     FTempArchive + QStringLiteral(" saved successfully"));

        if (!FInUseCopies.isEmpty()) {
            archive = OpenArchive();
            for (const QString& copy : std::as_const(FInUseCopies)) {
                if (GetCancelled()) throw EArchiveError(QStringLiteral("Cancelled"));
                if (!QFileInfo(copy).isDir()) AddFile(archive, copy, true);
            }
            CloseArchive(archive);
            WriteIOAudit(QStringLiteral("SaveFile"), QStringLiteral("Success"),
                         QString::number(FInUseCopies.size()) +
                             QStringLiteral(" locked files saved successfully"));
        }
    } catch (...) {
        if (archive) zip_discard(archive);
        throw;
    }

    FItemCount = 0;
    int error = 0;
    if (zip_t* reader = zip_open(QFile::encodeName(FTempArchive).constData(), ZIP_RDONLY, &error)) {
        const zip_int64_t count = zip_get_num_entries(reader, 0);
        FItemCount = count > 0 ? static_cast<int>(count) : 0;
        zip_discard(reader);
    }
    // A cancel that came after the last progress report still keeps the archive from being delivered.
    if (GetCancelled()) throw EArchiveError(QStringLiteral("Cancelled"));

    if (FItemCount > 0) {
        const QString targetFolder = WithSlash(QFileInfo(FTargetFile).absolutePath());
        QDir().mkpath(targetFolder);
        if (MoveArchive(FTargetFile)) {
            SetArchivePending(false);
            WriteIOAudit(QStringLiteral("MoveFile"), QStringLiteral("Success"),
                         FTempArchive + QStringLiteral(" moved successfully to ") + targetFolder);
        } else {
            WriteIOAudit(QStringLiteral("MoveFile"), QStringLiteral("Failure"),
                         FTempArchive + QStringLiteral(" failed to move to ") + targetFolder);
            const QString configured = GetAlternateLocation();
            if (!configured.isEmpty()) {
                QString alternate;
                GP_ExpandPath(configured, alternate);
                alternate = WithSlash(alternate);
                FTargetFile = alternate + QFileInfo(FTargetFile).fileName();
                QDir().mkpath(alternate);
                // A file of that name stays: it may be an earlier archive, and nothing collected is lost.
                if (MoveArchive(FTargetFile)) {
                    FMovedToAlternate = true;
                    SetArchivePending(false);
                    WriteIOAudit(QStringLiteral("MoveFile"), QStringLiteral("Success"),
                                 FTempArchive + QStringLiteral(" moved successfully to alternate location ") +
                                     alternate);
                }
            }
        }
    } else {
        QFile::remove(FTempArchive);
        WriteIOAudit(QStringLiteral("DeleteFile"), QStringLiteral("Success"),
                     FTempArchive + QStringLiteral(" deleted successfully"));
    }
}

bool TKeldryZipper::MoveArchive(const QString& target) {
    // QFile::rename never replaces an existing file and copies across file systems.
    return QFile::rename(FTempArchive, target);
}

void TKeldryZipper::AddFile(zip* archive, const QString& fileName, bool secondPass) {
    const QString absolute = QFileInfo(fileName).absoluteFilePath();
    // Named twice (two modules, one screenshot): stored, or copied when in use, once.
    if (!FAdded.insert(absolute).second) return;
    qint64 size = 0;
    if (!OpenForArchive(fileName, size)) {
        if (secondPass)
            ProcessItemFailure(fileName, false, QStringLiteral("the copy cannot be opened"));
        else
            ProcessItemFailure(fileName, true, QString());
        return;
    }
    const QByteArray entry = EntryName(fileName, KeepPaths).toUtf8();
    // The length is fixed now: a log that grows meanwhile is stored as it was when it was added.
    zip_source_t* source = zip_source_file(archive, QFile::encodeName(fileName).constData(), 0,
                                           size > 0 ? static_cast<zip_int64_t>(size) : -1);
    if (!source) {
        ProcessItemFailure(fileName, false, ZipError(archive));
        return;
    }
    const zip_int64_t index = zip_file_add(archive, entry.constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        ProcessItemFailure(fileName, false, ZipError(archive));
        return;
    }
    if (!FPassword.isEmpty() && zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index),
                                                        ZIP_EM_TRAD_PKWARE, FPassword.constData()) != 0) {
        const QString text = ZipError(archive);
        zip_delete(archive, static_cast<zip_uint64_t>(index));
        ProcessItemFailure(fileName, false, text);
        return;
    }
}

void TKeldryZipper::ProcessItemFailure(const QString& fileName, bool openFailed, const QString& errorText) {
    if (openFailed)
        CopyFileInUse(fileName);
    else
        FMessages.append(QStringLiteral("Error processing ") + fileName + QStringLiteral(": ") + errorText);
}

void TKeldryZipper::CopyFileInUse(const QString& fileName) {
    const QString name = QFileInfo(fileName).fileName();
    const QString folder = FolderOf(fileName);
    const QString copiedTo = QStringLiteral(" copied successfully to ");
    bool copied = false;

    auto auditCopy = [&](bool success, const QString& details) {
        WriteIOAudit(QStringLiteral("CopyFile"),
                     success ? QStringLiteral("Success") : QStringLiteral("Failure"), details);
    };
    auto deleteOld = [&](const QString& path) {
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return;
        QFile::remove(path);
        WriteIOAudit(QStringLiteral("DeleteFile"), QStringLiteral("Success"),
                     path + QStringLiteral(" deleted successfully"));
    };

    // 1. Without paths, the temporary folder keeps the name the entry would have had.
    if (!KeepPaths) {
        QString error;
        GathrelMakePrivateFolder(FTempFolder, error);
        const QString copy = FTempFolder + QLatin1Char('/') + name;
        if (CopyOneFile(fileName, copy, true)) {
            FInUseCopies.append(copy);
            auditCopy(true, fileName + copiedTo + WithSlash(FTempFolder));
            copied = true;
        } else {
            FMessages.append(
                QStringLiteral("First Error for File in use: ") + fileName +
                QStringLiteral(" unable to copy as ") + copy +
                (QFileInfo::exists(copy)
                     ? QStringLiteral(", new file also already exists, will try to make a copy in a "
                                      "new sub-folder instead...")
                     : QStringLiteral(", will try to make a copy in a new sub-folder instead...")));
            auditCopy(false, fileName + QStringLiteral(" already in use. Failed to copy as ") + copy);
        }
    }

    // 2. A subfolder beside the file.
    if (!copied) {
        const QString sub = folder + kInUseName;
        if (!QFileInfo(sub).isDir()) {
            FMessages.append(QStringLiteral("New folder to be created: ") + sub);
            QDir().mkdir(sub);
        }
        if (QFileInfo(sub).isDir()) {
            FMessages.append(QStringLiteral("Using new folder: ") + sub);
            const QString copy = sub + QLatin1Char('/') + name;
            deleteOld(copy);
            if (CopyOneFile(fileName, copy, false)) {
                FInUseCopies.append(copy);
                auditCopy(true, fileName + copiedTo + WithSlash(sub));
                copied = true;
            } else {
                FMessages.append(
                    QStringLiteral("Temporary error for File in use: ") + fileName +
                    QStringLiteral(" unable to copy as ") + copy +
                    QStringLiteral(", will try to make a copy with a different name in the original "
                                   "folder instead..."));
                auditCopy(false, fileName + QStringLiteral(" already in use. Unable to copy as ") + copy);
            }
            FInUseCopies.append(sub);
        } else {
            FMessages.append(QStringLiteral("Temporary error for File in use: ") + fileName +
                             QStringLiteral(" unable to create ") + sub +
                             QStringLiteral(" folder, will try to make a copy with a different name in the "
                                            "original folder instead..."));
        }
    }

    // 3. Beside the file under another name.
    if (!copied) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString stem = dot >= 0 ? name.left(dot) : name;
        const QString extension = dot >= 0 ? name.mid(dot) : QString();
        const QString copy = folder + stem + QLatin1Char('_') + kInUseName + extension;
        deleteOld(copy);
        if (CopyOneFile(fileName, copy, false)) {
            FInUseCopies.append(copy);
            FMessages.append(fileName + QStringLiteral(": had to be copied with new name:  ") + copy);
            auditCopy(true, fileName + copiedTo + folder);
            copied = true;
        } else {
            FMessages.append(QStringLiteral("Another error for ") + fileName +
                             QStringLiteral(": unable to copy as ") + copy +
                             QStringLiteral(", will try to make a copy into the TMP folder instead..."));
            auditCopy(false, fileName + QStringLiteral(" already in use. Failed to copy as ") + copy);
        }
    }

    // 4. With paths, the temporary folder is the last resort.
    if (!copied && KeepPaths) {
        QString error;
        GathrelMakePrivateFolder(FTempFolder, error);
        const QString copy = FTempFolder + QLatin1Char('/') + name;
        if (CopyOneFile(fileName, copy, true)) {
            FInUseCopies.append(copy);
            FMessages.append(fileName + QStringLiteral(": had to be copied in new location:  ") + copy);
            auditCopy(true, fileName + copiedTo + WithSlash(FTempFolder));
            copied = true;
        } else {
            FMessages.append(QStringLiteral("Still cannot copy ") + fileName + QStringLiteral(" as ") + copy);
        }
    }

    if (!copied)
        FMessages.append(QStringLiteral("Final error for ") + fileName +
                         QStringLiteral(", unable to open it or make a copy, excluding from archive"));
}

void TKeldryZipper::CleanUp() {
    try {
        if (QFileInfo::exists(FTempArchive)) QFile::remove(FTempArchive);
        // Copies first, then the folders made for them (newest first), so that no emptied folder stays.
        QStringList folders;
        for (const QString& entry : std::as_const(FInUseCopies)) {
            if (!QFile::remove(entry)) folders.prepend(entry);
        }
        for (const QString& folder : std::as_const(folders))
            QDir().rmdir(folder);
        if (!FTempFolder.isEmpty() && QFileInfo(FTempFolder).isDir()) QDir().rmdir(FTempFolder);
    } catch (...) {
    }
}
