/*
 * Collects files into a ZIP on a worker thread and hands it over under a free name. Execute
 * expands the sources with MatchingFiles and registers entries through AddFile; the contents are
 * read later, when CloseArchive makes libzip pull them through NoFollowFileCallback. A file that
 * cannot be opened goes by way of ProcessItemFailure to CopyFileInUse, and a second pass over the
 * reopened archive adds the copies. Progress, cancel, pending and alternate location have their
 * own locks; sources, password, target and messages have none, so set them before the start and
 * read them after the end.
 */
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

// Serves both as the real folder for copies inside the temporary folder and, with KeepPaths, as a
// path part in the entry name of such a copy.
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
    // Linux keeps the nice value per thread, so the thread id limits the change to this worker.
    // Results are not checked: if a call is refused, the archive is still made, just at normal
    // priority.
    const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 19);
    // glibc has no wrapper for ioprio_set, so its constants are spelled out. The class sits above
    // 13 bits of priority data: 3 << 13 = 24576, the idle class with data 0.
    constexpr int kWhoProcess = 1, kClassIdle = 3, kClassShift = 13;
    ::syscall(SYS_ioprio_set, kWhoProcess, tid, kClassIdle << kClassShift);
}

// "name.zip", then "name (2).zip", "name (3).zip", ...: the names a delivered archive may take.
QString NumberedName(const QString& path, int number) {
    if (number <= 1) return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // "/out/run.zip" has slash 4 and dot 8, so number 2 gives "/out/run (2).zip". In "/out/.zip"
    // the dot is at 5, not above 4 + 1, which gives "/out/.zip (2)". A dot in a folder name lies
    // before the slash and does not count either.
    const bool extension = dot > slash + 1; // a leading dot starts a hidden name, not an extension
    return (extension ? path.left(dot) : path) + QStringLiteral(" (%1)").arg(number) +
           (extension ? path.mid(dot) : QString());
}

// Bounds the search for a free name in Deliver and for a free folder number in NewCopyFolder, so a
// crowded folder ends in failure instead of an endless loop.
constexpr int kMaxNumberedNames = 1000;

// A file the archive reads when it is saved, opened then without following a link in its last component,
// so that a file swapped for a link after it was listed is not read through it. The length is fixed when
// the file is added: a log that grows meanwhile is stored as it was then.
struct TNoFollowFile {
    QByteArray Path;
    zip_uint64_t Length = 0;
    // -1 means closed. OPEN and CLOSE put it back after closing, so a later CLOSE or FREE does not
    // close a descriptor number that may by then belong to another file.
    int Fd = -1;
    zip_uint64_t Done = 0;
    zip_error_t Error{};
};

// libzip sends one command at a time. On -1 it asks for the reason with ZIP_SOURCE_ERROR, so a
// failing branch has to fill Error before it returns.
zip_int64_t NoFollowFileCallback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* file = static_cast<TNoFollowFile*>(userdata);
    switch (command) {
    case ZIP_SOURCE_OPEN: {
        // O_NONBLOCK keeps the open from hanging when a pipe has taken the file's name. The type
        // is then checked on the descriptor, so it describes what was really opened.
        file->Fd = ::open(file->Path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        if (file->Fd < 0 || ::fstat(file->Fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            zip_error_set(&file->Error, ZIP_ER_OPEN, file->Fd < 0 ? errno : EINVAL);
            if (file->Fd >= 0) ::close(file->Fd);
            file->Fd = -1;
            return -1;
        }
        // A source that is opened again must start from its first byte.
        file->Done = 0;
        return 0;
    }
    case ZIP_SOURCE_READ: {
        // Done stays at or below Length, so the subtraction cannot wrap. With Length 1000, Done
        // 900 and a buffer of 8192, 100 bytes are read; the next call wants 0 and reports the end,
        // even if the file has grown. A file that shrank ends earlier, when read returns 0.
        const zip_uint64_t wanted = std::min(length, file->Length - file->Done);
        if (wanted == 0) return 0;
        ssize_t n = 0;
        // A signal may interrupt read before any data arrived; that is no error of the file, so
        // the read is repeated.
        do
            n = ::read(file->Fd, data, static_cast<size_t>(wanted));
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            zip_error_set(&file->Error, ZIP_ER_READ, errno);
            return -1;
        }
        file->Done += static_cast<zip_uint64_t>(n);
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        if (file->Fd >= 0) ::close(file->Fd);
        file->Fd = -1;
        return 0;
    case ZIP_SOURCE_STAT: {
        if (length < sizeof(zip_stat_t)) {
            zip_error_set(&file->Error, ZIP_ER_INVAL, 0);
            return -1;
        }
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = file->Length;
        // The valid bits tell libzip which fields to use. A time that cannot be read is simply
        // left unmarked and does not fail the entry.
        st->valid |= ZIP_STAT_SIZE;
        struct stat info {};
        if (::lstat(file->Path.constData(), &info) == 0) {
            st->mtime = info.st_mtime;
            st->valid |= ZIP_STAT_MTIME;
        }
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&file->Error, data, length);
    // The last command for this object: libzip sends it when the source is released, and userdata
    // must not be used afterwards.
    case ZIP_SOURCE_FREE:
        if (file->Fd >= 0) ::close(file->Fd);
        zip_error_fini(&file->Error);
        delete file;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // This list must match the cases above and ends with -1. Seeking is not offered, so libzip
        // can read the file only from front to back.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&file->Error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Once the source exists it owns the TNoFollowFile, which ZIP_SOURCE_FREE deletes. Only when no
// source could be made is it deleted here.
zip_source_t* NoFollowFileSource(zip_t* archive, const QString& fileName, qint64 length) {
    auto* file = new TNoFollowFile;
    file->Path = QFile::encodeName(fileName);
    // A negative length would turn into a huge unsigned number, so it counts as 0.
    file->Length = length > 0 ? static_cast<zip_uint64_t>(length) : 0;
    zip_error_init(&file->Error);
    zip_source_t* source = zip_source_function(archive, NoFollowFileCallback, file);
    if (!source) {
        zip_error_fini(&file->Error);
        delete file;
    }
    return source;
}

// folder must end with a slash, because names are appended to it directly. The mask applies to
// file names only: subfolders are searched whatever they are called.
void AppendMatches(const QString& folder, const QString& mask, bool recursive, QStringList& files) {
    // QDir::System also lists pipes, sockets and broken links. Links are dropped below; the others
    // can pass the mask and are turned away by OpenForArchive when they are added.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // A link may lead out of the folders named for collection: neither linked files nor linked folders.
    for (const QFileInfo& entry : entries)
        if (!entry.isSymLink() && !entry.isDir() && GP_MatchesFileMask(entry.fileName(), mask))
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

// The text belongs to the archive, so take it before zip_discard or another libzip call on the
// same archive.
QString ZipError(zip_t* archive) {
    return QString::fromLocal8Bit(zip_strerror(archive));
}

// libzip reports 0.0 to 1.0 and the cast cuts off the rest: 0.257 becomes 25. The returned cancel
// state is not needed here, as CancelCallback delivers it.
void ProgressCallback(zip_t*, double progress, void* data) {
    static_cast<TKeldryZipper*>(data)->ArchiveProgress(static_cast<int>(progress * 100.0));
}

// A non-zero result makes zip_close give up, which CloseArchive turns into an exception.
int CancelCallback(zip_t*, void* data) {
    const bool cancelled = static_cast<TKeldryZipper*>(data)->GetCancelled();
    QThread::yieldCurrentThread();
    return cancelled ? 1 : 0;
}

} // namespace

// Needs a live QCoreApplication, since applicationDirPath depends on it. A missing file or key
// gives the built-in value.
QString GathrelDefaultPassword() {
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/Gathrel.ini");
    QSettings settings(file, QSettings::IniFormat);
    return settings.value(QStringLiteral("Archive/DefaultPassword"), QStringLiteral("Dezwutxv_Deixg8df"))
        .toString();
}

// No exception leaves the constructor and the folder error is not reported here. An unusable
// folder shows up on the worker, when the archive is opened or saved and run records the message.
TKeldryZipper::TKeldryZipper() {
    try {
        GP_ExpandPath(QStringLiteral("%TMP%/Gathrel"), FTempFolder);
        FTempArchive = FTempFolder + QStringLiteral("/GathrelTemp.zip");
        // exists follows links and is false for a broken one, hence the second test; remove
        // deletes the link, not its target. An old archive must go because ZIP_CREATE would open
        // it and add to its entries.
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
    // The order matters: cancelling first keeps the wait short, and CleanUp may touch the lists
    // and the temporary files only once the worker has stopped using them.
    SetCancelled(true);
    wait();
    CleanUp();
}

// Not locked, and Execute overwrites the value with the name actually used, so call it before the
// thread starts.
void TKeldryZipper::SetTargetFile(const QString& value) {
    FTargetFile = value;
}

void TKeldryZipper::SetAlternateLocation(const QString& value) {
    QWriteLocker lock(&FAlternateLock);
    FAlternateLocation = value;
}

// The default is looked up at this call; a later change of the setting does not reach this
// archiver.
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

// The worker notices at its next check between files or at libzip's next cancel callback, so the
// stop is not immediate.
void TKeldryZipper::SetCancelled(bool value) {
    QWriteLocker lock(&FCancelledLock);
    FCancelled = value;
}

bool TKeldryZipper::GetArchivePending() const {
    QReadLocker lock(&FPendingLock);
    return FArchivePending;
}

// Set when Execute starts and cleared only after a successful Deliver, so it stays true after a
// failed, cancelled or empty run.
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
        // The second pass reports from 0 again. With 100 stored by the first pass, its lower
        // values are ignored and the display does not jump back.
        if (percent > FProgress) {
            FProgress = std::min(percent, 100);
            raised = true;
        }
    }
    // Called after the write lock is released: GetProgress takes the read lock, which this thread
    // could not get while still holding the lock for writing.
    if (raised && OnProgress) OnProgress(GetProgress());
    return GetCancelled();
}

QString TKeldryZipper::EntryName(const QString& fileName, bool keepPaths) {
    if (!keepPaths) return QFileInfo(fileName).fileName();
    QString path = fileName;
    // "C:/logs/../run/a.log" loses its drive, is cleaned to "/run/a.log" and ends as "run/a.log".
    // For "../x/a.log" cleanPath keeps the leading "..", which is filtered out below, leaving
    // "x/a.log".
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
    // AppendMatches needs a folder with a slash, so "./" stands for the current one and is cut off
    // again below: "*.log" finds "./a.log" and returns "a.log".
    AppendMatches(folder.isEmpty() ? QStringLiteral("./") : folder, mask, recursive, files);
    if (folder.isEmpty())
        for (QString& f : files)
            f.remove(0, 2);
    return files;
}

// This is only a probe: the descriptor is closed at once and the file opened again on saving, so a
// long list does not use up descriptors. The size found here becomes the fixed length of the
// entry. If the open itself fails, size is left untouched.
bool TKeldryZipper::OpenForArchive(const QString& fileName, qint64& size) {
    const int fd =
        ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    size = ok ? static_cast<qint64>(st.st_size) : 0;
    return ok;
}

// An exception that left run would end the whole process, so all are caught here.
void TKeldryZipper::run() {
    try {
        Execute();
    } catch (const std::exception& e) {
        // A cancel also arrives as an exception, but it is no failure: it sets no flag and adds no
        // message.
        if (!GetCancelled()) {
            FArchiveFailed = true;
            FMessages.append(QStringLiteral("Archive failed: ") + ExceptionMessage(e));
        }
    } catch (...) {
        if (!GetCancelled()) {
            FArchiveFailed = true;
            FMessages.append(QStringLiteral("Archive failed"));
        }
    }
    // libzip names its temporary files from libcrypto's random generator, whose state for this thread would
    // otherwise be freed only after wait() has returned, possibly after the process has ended.
    OPENSSL_thread_stop();
}

// Serves both passes: without ZIP_TRUNCATE, ZIP_CREATE makes a new file the first time and keeps
// the saved entries the second time.
zip* TKeldryZipper::OpenArchive() {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(FTempArchive).constData(), ZIP_CREATE, &error);
    if (!archive) {
        zip_error_t ze;
        // There is no archive to ask for the error text, so a temporary zip_error_t turns the bare
        // code into words.
        zip_error_init_with_code(&ze, error);
        const QString text = QString::fromLocal8Bit(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        throw EArchiveError("Cannot open " + FTempArchive + ": " + text);
    }
    // 0.01 asks for a report about every one percent. No free function is given for the state,
    // because this object outlives the archive.
    zip_register_progress_callback_with_state(archive, 0.01, ProgressCallback, nullptr, this);
    zip_register_cancel_callback_with_state(archive, CancelCallback, nullptr, this);
    return archive;
}

// A failed zip_close leaves the archive allocated, so it is discarded here, after its error text
// was taken. The caller's pointer becomes null either way, which keeps the catch in Execute from
// releasing it twice.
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
                // libzip calls CancelCallback only while saving, so a cancel during the collecting
                // and copying has to be tested for here.
                if (GetCancelled()) throw EArchiveError(QStringLiteral("Cancelled"));
                AddFile(archive, file, EntryName(file, KeepPaths), QString());
            }
        }
        CloseArchive(archive);
        WriteIOAudit(QStringLiteral("SaveFile"), QStringLiteral("Success"),
                     FTempArchive + QStringLiteral(" saved successfully"));

        if (!FInUseCopies.isEmpty()) {
            archive = OpenArchive();
            // AddFile with a non-empty Original reports failures without making new copies, so
            // FInUseCopies does not change during this loop. Its folder entries have no record in
            // FCopies and are skipped.
            for (const QString& copy : std::as_const(FInUseCopies)) {
                if (GetCancelled()) throw EArchiveError(QStringLiteral("Cancelled"));
                const auto found = FCopies.constFind(copy);
                if (found != FCopies.cend()) AddFile(archive, copy, found->Entry, found->Original);
            }
            CloseArchive(archive);
            WriteIOAudit(QStringLiteral("SaveFile"), QStringLiteral("Success"),
                         QString::number(FInUseCopies.size()) +
                             QStringLiteral(" locked files saved successfully"));
        }
    } catch (...) {
        // Not null only when the exception came between opening and closing. Discarding drops the
        // unsaved changes and frees the sources.
        if (archive) zip_discard(archive);
        throw;
    }

    // libzip writes no file for an archive without entries. The open then fails, the count stays 0
    // and nothing is delivered.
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
        QString delivered;
        if (Deliver(FTargetFile, delivered)) {
            // Deliver may have chosen another name, such as "run (2).zip", and TargetFile has to
            // report the real one.
            FTargetFile = delivered;
            SetArchivePending(false);
            WriteIOAudit(QStringLiteral("MoveFile"), QStringLiteral("Success"),
                         FTempArchive + QStringLiteral(" moved successfully to ") + targetFolder);
        } else {
            WriteIOAudit(QStringLiteral("MoveFile"), QStringLiteral("Failure"),
                         FTempArchive + QStringLiteral(" failed to move to ") + targetFolder);
            // Read only now and under its lock, so a location set while the thread was running
            // still counts.
            const QString configured = GetAlternateLocation();
            if (!configured.isEmpty()) {
                QString alternate;
                GP_ExpandPath(configured, alternate);
                alternate = WithSlash(alternate);
                FTargetFile = alternate + QFileInfo(FTargetFile).fileName();
                QDir().mkpath(alternate);
                if (Deliver(FTargetFile, delivered)) {
                    FTargetFile = delivered;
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

bool TKeldryZipper::Deliver(const QString& wanted, QString& delivered) {
    // A file, folder or link of that name is someone's: the archive takes the next free name instead.
    for (int number = 1; number <= kMaxNumberedNames; ++number) {
        const QString name = NumberedName(wanted, number);
        int error = 0;
        if (GathrelMoveToNewName(FTempArchive, name, error)) {
            delivered = name;
            return true;
        }
        // Only EEXIST concerns the name. Other errors would come back for the next number too, so
        // trying on is pointless. With "run.zip" and "run (2).zip" taken, the third round delivers
        // "run (3).zip".
        if (error != EEXIST) return false;
    }
    return false;
}

// A failure here costs only this one file: it is reported or copied and the archive goes on.
// Success means the entry is registered, not yet read.
void TKeldryZipper::AddFile(zip* archive, const QString& fileName, const QString& entryName,
                            const QString& copyOf) {
    const QString absolute = QFileInfo(fileName).absoluteFilePath();
    // Named twice (two modules, one screenshot): stored, or copied when in use, once.
    if (!FAdded.insert(absolute).second) return;
    // Messages name the user's own file, not the temporary copy.
    const QString reported = copyOf.isEmpty() ? fileName : copyOf;
    qint64 size = 0;
    // Only the first pass may answer a failed open with a copy. A copy that cannot be opened is
    // just reported, so copies are not copied again.
    if (!OpenForArchive(fileName, size)) {
        if (copyOf.isEmpty())
            ProcessItemFailure(fileName, true, QString());
        else
            ProcessItemFailure(reported, false, QStringLiteral("the copy cannot be opened"));
        return;
    }
    const QByteArray entry = entryName.toUtf8();
    zip_source_t* source = NoFollowFileSource(archive, fileName, size);
    if (!source) {
        ProcessItemFailure(reported, false, ZipError(archive));
        return;
    }
    // On success the archive owns the source; on failure it is still ours to free. Without
    // ZIP_FL_OVERWRITE an entry name that is already taken is refused, and the file ends up in the
    // messages.
    const zip_int64_t index = zip_file_add(archive, entry.constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        ProcessItemFailure(reported, false, ZipError(archive));
        return;
    }
    if (!FPassword.isEmpty() && zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index),
                                                        ZIP_EM_TRAD_PKWARE, FPassword.constData()) != 0) {
        const QString text = ZipError(archive);
        // The entry is already registered, so it must be taken out again or it would be saved
        // without the password. The error text is fetched before this call can change it.
        zip_delete(archive, static_cast<zip_uint64_t>(index));
        ProcessItemFailure(reported, false, text);
        return;
    }
}

void TKeldryZipper::ProcessItemFailure(const QString& fileName, bool openFailed, const QString& errorText) {
    if (openFailed)
        CopyFileInUse(fileName);
    else
        FMessages.append(QStringLiteral("Error processing ") + fileName + QStringLiteral(": ") + errorText);
}

// Returns an empty string on failure. The shared folder is listed for clean-up only by the call
// that created it; one that was there before is used but not removed.
QString TKeldryZipper::NewCopyFolder() {
    QString error;
    if (!GathrelMakePrivateFolder(FTempFolder, error)) return {};
    const QString area = FTempFolder + QLatin1Char('/') + kInUseName;
    const QByteArray areaPath = QFile::encodeName(area);
    if (::mkdir(areaPath.constData(), 0700) == 0)
        FInUseCopies.append(area);
    else if (errno != EEXIST)
        return {};
    // After EEXIST the name could be a file, a link or another user's folder. lstat does not
    // follow links, so only a real folder of the effective user passes.
    struct stat st {};
    if (::lstat(areaPath.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return {};
    // One new folder per copy: nothing in it can have the copy's name.
    for (int tries = 0; tries < kMaxNumberedNames; ++tries) {
        // The counter goes on between calls, and numbers left by an earlier run are skipped: with
        // "1" and "2" present, the first copy goes to "3".
        const QString folder = area + QLatin1Char('/') + QString::number(++FCopyFolders);
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0) return folder;
        if (errno != EEXIST) return {};
    }
    return {};
}

// Tries up to two places and stops at the first that works. The copy is only recorded here; the
// second pass of Execute puts it into the archive.
void TKeldryZipper::CopyFileInUse(const QString& fileName) {
    // Copies are made only inside the temporary folder, each under a name nobody else has, so nothing of
    // the user's is replaced and clean-up removes only what this run made.
    const QString name = QFileInfo(fileName).fileName();
    const QString folder = FolderOf(fileName);
    const QString copiedTo = QStringLiteral(" copied successfully to ");
    bool copied = false;

    auto auditCopy = [&](bool success, const QString& details) {
        WriteIOAudit(QStringLiteral("CopyFile"),
                     success ? QStringLiteral("Success") : QStringLiteral("Failure"), details);
    };
    // Both lists are filled together: Execute takes the entry name from FCopies, and CleanUp uses
    // it to tell files from folders.
    auto copyTo = [&](const QString& copy, const QString& entry, int& error) {
        if (!GathrelCopyToNewFile(fileName, copy, false, error)) return false;
        FInUseCopies.append(copy);
        FCopies.insert(copy, TInUseCopy{fileName, entry});
        return true;
    };

    // 1. Without paths, the temporary folder keeps the name the entry would have had.
    if (!KeepPaths) {
        QString error;
        GathrelMakePrivateFolder(FTempFolder, error);
        const QString copy = FTempFolder + QLatin1Char('/') + name;
        int code = 0;
        if (copyTo(copy, name, code)) {
            auditCopy(true, fileName + copiedTo + WithSlash(FTempFolder));
            copied = true;
        } else {
            FMessages.append(
                QStringLiteral("First Error for File in use: ") + fileName +
                QStringLiteral(" unable to copy as ") + copy +
                (code == EEXIST
                     ? QStringLiteral(", new file also already exists, will try to make a copy in a "
                                      "new sub-folder instead...")
                     : QStringLiteral(", will try to make a copy in a new sub-folder instead...")));
            auditCopy(false, fileName + QStringLiteral(" already in use. Failed to copy as ") + copy);
        }
    }

    // 2. A new folder of its own. With paths the entry shows where such a copy belongs: beside the file.
    if (!copied) {
        const QString sub = NewCopyFolder();
        if (!sub.isEmpty()) {
            FMessages.append(QStringLiteral("New folder to be created: ") + sub);
            FMessages.append(QStringLiteral("Using new folder: ") + sub);
            const QString copy = sub + QLatin1Char('/') + name;
            // With paths, "/var/log/app.log" becomes the entry
            // "var/log/In_Use_During_Archiving/app.log", although the copy itself lies in a
            // numbered temporary folder.
            const QString entry =
                KeepPaths ? EntryName(folder + kInUseName + QLatin1Char('/') + name, true) : name;
            int code = 0;
            if (copyTo(copy, entry, code)) {
                auditCopy(true, fileName + copiedTo + WithSlash(sub));
                copied = true;
            } else {
                FMessages.append(QStringLiteral("Temporary error for File in use: ") + fileName +
                                 QStringLiteral(" unable to copy as ") + copy);
                auditCopy(false, fileName + QStringLiteral(" already in use. Unable to copy as ") + copy);
            }
            // Listed even when the copy failed, so that the empty folder is removed as well.
            FInUseCopies.append(sub);
        } else {
            FMessages.append(QStringLiteral("Temporary error for File in use: ") + fileName +
                             QStringLiteral(" unable to create a folder in ") + FTempFolder);
        }
    }

    // 3. With paths, the temporary folder itself is the last resort.
    if (!copied && KeepPaths) {
        QString error;
        GathrelMakePrivateFolder(FTempFolder, error);
        const QString copy = FTempFolder + QLatin1Char('/') + name;
        int code = 0;
        // Unlike step 2, the entry keeps the file's plain path, as if it had been read directly.
        if (copyTo(copy, EntryName(fileName, true), code)) {
            FMessages.append(fileName + QStringLiteral(": had to be copied in new location:  ") + copy);
            auditCopy(true, fileName + copiedTo + WithSlash(FTempFolder));
            copied = true;
        } else {
            FMessages.append(QStringLiteral("Still cannot copy ") + fileName + QStringLiteral(" as ") + copy);
        }
    }

    // The file is left out, but the run does not count as failed: FArchiveFailed stays as it is.
    if (!copied)
        FMessages.append(QStringLiteral("Final error for ") + fileName +
                         QStringLiteral(", unable to open it or make a copy, excluding from archive"));
}

void TKeldryZipper::CleanUp() {
    try {
        if (QFileInfo::exists(FTempArchive)) QFile::remove(FTempArchive);
        // Only what this run made: its copies first, then its folders, newest first.
        QStringList folders;
        // Files go first because rmdir takes only empty folders. Prepending puts the numbered
        // folders before the shared one made earlier: made as area, area/1, area/2, removed as
        // area/2, area/1, area.
        for (const QString& entry : std::as_const(FInUseCopies)) {
            if (FCopies.contains(entry))
                ::unlink(QFile::encodeName(entry).constData());
            else
                folders.prepend(entry);
        }
        for (const QString& folder : std::as_const(folders))
            ::rmdir(QFile::encodeName(folder).constData());
        // rmdir refuses a folder that still holds something, so files others put there survive.
        if (!FTempFolder.isEmpty() && QFileInfo(FTempFolder).isDir()) QDir().rmdir(FTempFolder);
    } catch (...) {
    }
}
