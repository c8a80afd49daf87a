#include "core/CommonGenproc.h"

#include "platform/Environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool GP_GetEnvironmentVariable(const QString& name, QString& value) {
    try {
        value = platform::EnvironmentVariable(name);
        return !value.isEmpty();
    } catch (...) {
        value.clear();
        return false;
    }
}

bool GP_ExpandEnvironmentPrefix(QString& path) {
    try {
        const qsizetype first = path.indexOf('%');
        if (first < 0) return true;
        if (first != 0) return false;
        const qsizetype second = path.indexOf('%', 1);
        if (second < 0) return false;
        QString value;
        if (!GP_GetEnvironmentVariable(path.mid(1, second - 1), value)) return false;
        path = value + path.mid(second + 1);
        return true;
    } catch (...) {
        return false;
    }
}

bool GP_ExpandPath(const QString& path, QString& expanded) {
    expanded = path;
    return GP_ExpandEnvironmentPrefix(expanded);
}

TLockFileHandle::~TLockFileHandle() {
    // Unlink while still holding the lock, so a waiting process never locks a file that is about to vanish.
    ::unlink(QFile::encodeName(FFileName).constData());
    ::close(FFd);
}

TLockFile GP_CreateLockFile(const QString& fileName) {
    try {
        const QByteArray path = QFile::encodeName(fileName);
        for (int attempt = 0; attempt < 3; ++attempt) {
            int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST) {
                // Present: either held by a live process or left behind by one that died.
                int stale = ::open(path.constData(), O_RDWR | O_CLOEXEC);
                if (stale < 0) continue; // vanished meanwhile
                if (::flock(stale, LOCK_EX | LOCK_NB) != 0) {
                    ::close(stale);
                    return nullptr; // held
                }
                ::unlink(path.constData());
                ::close(stale);
                continue;
            }
            if (fd < 0) return nullptr;
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);
                return nullptr;
            }
            // Another process may have taken our fresh file for a stale one and removed it before we
            // locked it: only a locked file that is still the one at the path counts.
            struct stat held {}, atPath {};
            if (::fstat(fd, &held) != 0 || ::stat(path.constData(), &atPath) != 0 || held.st_ino != atPath.st_ino ||
                held.st_dev != atPath.st_dev) {
                ::close(fd);
                continue;
            }
            return std::make_unique<TLockFileHandle>(fd, fileName);
        }
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

QString GP_GetTrueFalseStr(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}
