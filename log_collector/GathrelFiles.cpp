#include "log_collector/GathrelFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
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
    if (::mkdir(path.constData(), 0700) == 0) return true;
    if (errno != EEXIST) {
        error = "Cannot create folder " + QFile::decodeName(path) + ": " + ErrnoText(errno);
        return false;
    }
    if (!isTarget) return true; // parents only need to exist
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "Not a folder: " + QFile::decodeName(path);
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        error = "Folder not owned by the user: " + QFile::decodeName(path);
        return false;
    }
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0) {
        error = "Cannot restrict folder " + QFile::decodeName(path) + ": " + ErrnoText(errno);
        return false;
    }
    return true;
}

} // namespace

QString GathrelPrivateFolder() {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir::cleanPath(base) + QStringLiteral("/Gathrel");
}

bool GathrelMakePrivateFolder(const QString& folder, QString& error) {
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        path += QLatin1Char('/') + parts[i];
        if (!MakeOneFolder(QFile::encodeName(path), i == parts.size() - 1, error)) return false;
    }
    return true;
}

bool GathrelWriteNewFile(const QString& fileName, const QByteArray& data, QString& error) {
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "Cannot create " + fileName + ": " + ErrnoText(errno);
        return false;
    }
    const char* p = data.constData();
    qsizetype left = data.size();
    bool ok = true;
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
    const int savedErrno = errno;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        error = "Cannot write " + fileName + ": " + ErrnoText(savedErrno);
        ::unlink(path.constData());
    }
    return ok;
}

bool GathrelReadOwnFile(const QString& fileName, QByteArray& data, QString& error) {
    data.clear();
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "Cannot open " + fileName + ": " + ErrnoText(errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        error = fileName + " is not a regular file";
        ok = false;
    } else if (ok && st.st_uid != ::geteuid()) {
        error = fileName + " is not owned by the user";
        ok = false;
    } else if (ok && (st.st_mode & S_IWOTH)) {
        error = fileName + " is writable by others";
        ok = false;
    }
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
    }
    ::close(fd);
    if (!ok) data.clear();
    return ok;
}
