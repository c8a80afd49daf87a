/*
 * File operations for private data, built directly on POSIX calls so that the checks and the
 * creation of names are done by the kernel. New files are opened exclusively with mode 0600, reads
 * check the opened descriptor instead of the name, and links in the last component are refused. A
 * move first tries a rename that cannot replace anything, then a hard link, then a synced copy
 * through GathrelCopyToNewFile. Failures are returned as false, with a text or an errno value
 * where the function has a parameter for it.
 */
#include "log_collector/GathrelFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// One folder level: made 0700 when missing; an existing one must be our own real directory.
bool MakeOneFolder(const QByteArray& path, bool isTarget, QString& error) {
    // Creating first and looking at EEXIST afterwards leaves no gap between a test for existence
    // and the creation.
    if (::mkdir(path.constData(), 0700) == 0) return true;
    if (errno != EEXIST) {
        error = "Cannot create folder " + QFile::decodeName(path) + ": " + ErrnoText(errno);
        return false;
    }
    if (!isTarget) return true; // parents only need to exist
    struct stat st {};
    // lstat looks at the entry itself, so a link to a folder fails the S_ISDIR test.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "Not a folder: " + QFile::decodeName(path);
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        error = "Folder not owned by the user: " + QFile::decodeName(path);
        return false;
    }
    // chmod runs only when the permission bits differ, for example to narrow 0755 to 0700.
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0) {
        error = "Cannot restrict folder " + QFile::decodeName(path) + ": " + ErrnoText(errno);
        return false;
    }
    return true;
}

} // namespace

QString GathrelPrivateFolder() {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative XDG_RUNTIME_DIR is ignored like a missing one, as it would depend on the current
    // folder.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir::cleanPath(base) + QStringLiteral("/Gathrel");
}

bool GathrelMakePrivateFolder(const QString& folder, QString& error) {
    // Made absolute and cleaned first, so the loop below can rebuild the path from the root
    // without meeting "." or ".." parts.
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        path += QLatin1Char('/') + parts[i];
        // Only the last part is the target. For "/a/b/c" the levels "/a" and "/a/b" just have to
        // exist, while "/a/b/c" must pass the ownership and mode checks.
        if (!MakeOneFolder(QFile::encodeName(path), i == parts.size() - 1, error)) return false;
    }
    return true;
}

bool GathrelWriteNewFile(const QString& fileName, const QByteArray& data, QString& error) {
    const QByteArray path = QFile::encodeName(fileName);
    // O_EXCL makes the call fail with EEXIST when the name is taken, so no existing file is
    // truncated; 0600 applies from the moment the file exists.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "Cannot create " + fileName + ": " + ErrnoText(errno);
        return false;
    }
    const char* p = data.constData();
    qsizetype left = data.size();
    bool ok = true;
    // write may take fewer bytes than asked, so the loop advances by what was taken and repeats a
    // call interrupted by a signal.
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= n;
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    // Kept before close can change errno, so a failed write or fsync is reported with its own
    // reason.
    const int savedErrno = errno;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        error = "Cannot write " + fileName + ": " + ErrnoText(savedErrno);
        ::unlink(path.constData());
    }
    return ok;
}

bool GathrelReadOwnFile(const QString& fileName, QByteArray& data, QString& error, qint64 maxSize) {
    data.clear();
    const QByteArray path = QFile::encodeName(fileName);
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a pipe; the
    // regular-file test below then turns it away.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "Cannot open " + fileName + ": " + ErrnoText(errno);
        return false;
    }
    struct stat st {};
    // fstat asks about the file already opened, so a later change of the name cannot swap in
    // another one after the checks.
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        error = fileName + " is not a regular file";
        ok = false;
    } else if (ok && st.st_uid != ::geteuid()) {
        error = fileName + " is not owned by the user";
        ok = false;
    } else if (ok && (st.st_mode & (S_IWGRP | S_IWOTH))) {
        error = fileName + " is writable by its group or others";
        ok = false;
    }
    // Used on the size reported at the start and again after each chunk. With a limit of 100, a
    // file of 100 bytes passes and one of 101 does not.
    const auto tooLarge = [&](qint64 size) {
        if (maxSize < 0 || size <= maxSize) return false;
        error = QStringLiteral("File too large: %1 (the limit is %2 bytes)").arg(fileName).arg(maxSize);
        return true;
    };
    if (ok && tooLarge(static_cast<qint64>(st.st_size))) ok = false;
    char buffer[16384];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "Cannot read " + fileName + ": " + ErrnoText(errno);
            ok = false;
        }
        if (n <= 0) break;
        data.append(buffer, n);
        if (tooLarge(data.size())) ok = false; // it grew while being read
    }
    ::close(fd);
    // A caller that gets false finds no partial content in data.
    if (!ok) data.clear();
    return ok;
}

bool GathrelDeleteOwnFile(const QString& fileName) {
    const QFileInfo info(fileName);
    const QByteArray name = QFile::encodeName(info.fileName());
    // These names stand for no file entry of the folder, so there is nothing to delete.
    if (name.isEmpty() || name == "." || name == "..") return false;
    // The file's entry is checked and removed within one opened folder, so what was checked is what goes.
    const int folder =
        ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    struct stat st {};
    // The conditions run in order and unlinkat comes last, so nothing is removed unless type and
    // owner have passed.
    const bool deleted = ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                         ::unlinkat(folder, name.constData(), 0) == 0;
    ::close(folder);
    return deleted;
}

bool GathrelCopyToNewFile(const QString& source, const QString& target, bool sync, int& error) {
    // Opened without following a link, and without blocking on a pipe, which the type test below
    // rejects.
    const int in =
        ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        error = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = EINVAL; // not a regular file: nothing to copy
        ::close(in);
        return false;
    }
    const QByteArray targetPath = QFile::encodeName(target);
    // O_EXCL also refuses a link of that name, a dangling one included.
    const int out =
        ::open(targetPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        error = errno;
        ::close(in);
        return false;
    }
    error = 0;
    char buffer[65536];
    while (error == 0) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        // Writes out the whole chunk before the next read. If 65536 bytes were read and write took
        // 40000, the next round offers the remaining 25536.
        for (ssize_t done = 0; error == 0 && done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0)
                error = errno;
            else if (w == 0)
                error = EIO;
            else
                done += w;
        }
    }
    if (error == 0 && sync && ::fsync(out) != 0) error = errno;
    struct stat made {};
    // Device and inode are noted while the descriptor is open; they identify the file made here if
    // it has to be removed below.
    const bool haveMade = ::fstat(out, &made) == 0;
    // close can still report a write error, which fails the copy, but an error found earlier is
    // kept.
    if (::close(out) != 0 && error == 0) error = errno;
    ::close(in);
    if (error == 0) return true;
    // Only the file made here goes, not one that took its name meanwhile.
    struct stat now {};
    if (haveMade && ::lstat(targetPath.constData(), &now) == 0 && now.st_dev == made.st_dev &&
        now.st_ino == made.st_ino)
        ::unlink(targetPath.constData());
    return false;
}

bool GathrelMoveToNewName(const QString& from, const QString& to, int& error) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // The kernel checks for the target and renames in one step, so a name taken at the last moment
    // gives EEXIST and is not overwritten.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without the no-replace rename: a hard link is just as exclusive.
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return true;
        }
        error = errno;
        if (error == EPERM) error = EXDEV; // no hard links there: copy
    }
    // Anything other than a move between file systems ends here, EEXIST included; only EXDEV, real
    // or set above, leads to the copy.
    if (error != EXDEV) return false;
    // The copy is synced because the original is removed next; after a failed copy the original
    // stays.
    if (!GathrelCopyToNewFile(from, to, true, error)) return false;
    ::unlink(source.constData());
    return true;
}
