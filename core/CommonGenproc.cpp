#include "core/CommonGenproc.h"

#include "core/Exception.h"
#include "core/ExceptionHandling.h"
#include "platform/Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

namespace {

// The open file is the one the path names now.
bool SameFileAtPath(int fd, const QByteArray& path) {
    struct stat opened {
    }, atPath{};
    return ::fstat(fd, &opened) == 0 && ::stat(path.constData(), &atPath) == 0 &&
           opened.st_ino == atPath.st_ino && opened.st_dev == atPath.st_dev;
}

} // namespace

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
                // A holder unlinks its file before it lets go, so the lock we got may be on a file that is
                // gone, and the path may already name another process's fresh, held file. Remove only a
                // file that is still the one at the path: nobody else can remove it while we hold it.
                if (!SameFileAtPath(stale, path)) {
                    ::close(stale);
                    continue;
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
            if (!SameFileAtPath(fd, path)) {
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

QString GP_GetSystemErrorText(int errorCode) {
    try {
        return qt_error_string(errorCode);
    } catch (...) {
        return {};
    }
}

namespace {

// Every descriptor above standard input, output and error closes on exec.
void MarkDescriptorsCloseOnExec() {
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    const long max = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (max > 0 && max < 65536 ? max : 65536); ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

bool ReadWhole(int fd, void* data, size_t size) {
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

// Starts a program we do not wait for through a short-lived intermediate, so that it runs on by itself
// in a session of its own (and outlives us). The intermediate passes the program's process id back on a
// pipe, and the program its exec error when it could not be started. Between the forks and the exec
// only async-signal-safe calls are made, and every exit ends the whole process.
bool LaunchDetached(const QString& application, const QStringList& arguments, const QString& currentFolder,
                    int& lastError, TProcessInformation& processInfo) {
    QString program = application;
    if (!program.contains('/')) program = QStandardPaths::findExecutable(application);
    if (program.isEmpty()) {
        lastError = ENOENT;
        return false;
    }
    QByteArrayList storage{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        storage << argument.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);
    const QByteArray folder = QFile::encodeName(currentFolder);

    // The intermediate's answer (the program's process id) and the program's (an exec error) come on
    // pipes of their own: the two may write in either order.
    int pidChannel[2] = {-1, -1}, errorChannel[2] = {-1, -1};
    auto closeAll = [&] {
        for (int* fd : {&pidChannel[0], &pidChannel[1], &errorChannel[0], &errorChannel[1]})
            if (*fd >= 0) ::close(*fd), *fd = -1;
    };
    if (::pipe2(pidChannel, O_CLOEXEC) != 0 || ::pipe2(errorChannel, O_CLOEXEC) != 0) {
        lastError = errno;
        closeAll();
        return false;
    }
    const pid_t intermediate = ::fork();
    if (intermediate == 0) {
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            if (grandchild > 0) (void)!::write(pidChannel[1], &grandchild, sizeof grandchild);
            ::_exit(grandchild > 0 ? 0 : 127);
        }
        ::setsid();
        const int input = ::open("/dev/null", O_RDONLY);
        if (input > 0) {
            ::dup2(input, 0);
            ::close(input);
        }
        int error = 0;
        if (!folder.isEmpty() && ::chdir(folder.constData()) != 0) error = errno;
        if (error == 0) {
            MarkDescriptorsCloseOnExec(); // the channels already are: they close once the program runs
            ::execv(argv[0], argv.data());
            error = errno;
        }
        (void)!::write(errorChannel[1], &error, sizeof error);
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(pidChannel[1]);
    pidChannel[1] = -1;
    ::close(errorChannel[1]);
    errorChannel[1] = -1;
    if (intermediate < 0) {
        lastError = forkError;
        closeAll();
        return false;
    }
    while (::waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_t pid = 0;
    int error = 0;
    if (!ReadWhole(pidChannel[0], &pid, sizeof pid)) pid = 0;
    // Nothing (the pipe closes at the exec) means the program runs.
    if (pid > 0 && !ReadWhole(errorChannel[0], &error, sizeof error)) error = 0;
    closeAll();
    if (pid <= 0) {
        lastError = EAGAIN;
        return false;
    }
    if (error != 0) {
        lastError = error;
        return false;
    }
    processInfo.ProcessId = pid;
    lastError = 0;
    return true;
}

} // namespace

bool GP_LaunchProcess(const QString& application, const QStringList& arguments, const QString& currentFolder,
                      int& lastError, bool wait, TProcessInformation& processInfo) {
    try {
        processInfo = TProcessInformation{};
        if (application.isEmpty()) {
            lastError = ENOENT;
            return false;
        }
        if (!currentFolder.isEmpty() && !QFileInfo(currentFolder).isDir()) {
            lastError = ENOENT;
            return false;
        }
        if (!wait) return LaunchDetached(application, arguments, currentFolder, lastError, processInfo);
        QProcess process;
        process.setProgram(application);
        process.setArguments(arguments);
        if (!currentFolder.isEmpty()) process.setWorkingDirectory(currentFolder);
        process.setStandardInputFile(QProcess::nullDevice());
        // The child inherits no descriptor of ours beyond standard input, output and error (Qt's own
        // start-up pipe already closes on exec).
        process.setChildProcessModifier([] { MarkDescriptorsCloseOnExec(); });
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start();
        if (!process.waitForStarted(-1)) {
            lastError =
                !QFileInfo::exists(application) && QStandardPaths::findExecutable(application).isEmpty()
                    ? ENOENT
                    : EACCES;
            return false;
        }
        processInfo.ProcessId = process.processId();
        lastError = 0;
        process.waitForFinished(-1);
        processInfo.Finished = true;
        processInfo.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return true;
    } catch (...) {
        lastError = EIO;
        return false;
    }
}

int GP_GetFieldCount(const QString& text, QChar delimiter) {
    if (text.isEmpty()) return 0;
    return static_cast<int>(text.count(delimiter)) + 1;
}

QString GP_GetField(const QString& text, QChar delimiter, int index) {
    if (index < 0 || text.isEmpty()) return {};
    qsizetype start = 0;
    for (int i = 0; i < index; ++i) {
        start = text.indexOf(delimiter, start);
        if (start < 0) return {};
        ++start;
    }
    qsizetype end = text.indexOf(delimiter, start);
    if (end < 0) end = text.size();
    return text.mid(start, end - start).trimmed();
}

QString GP_GetLeadingFields(const QString& text, QChar delimiter, int n) {
    const int count = GP_GetFieldCount(text, delimiter);
    QStringList fields;
    for (int i = 0; i <= n && i < count; ++i)
        fields << GP_GetField(text, delimiter, i);
    return fields.join(delimiter);
}

QString GP_ResolveRelativePath(const QString& path) {
    try {
        const bool up = path.startsWith(QLatin1String("../"));
        const bool here = path.startsWith(QLatin1String("./"));
        if (!up && !here && path.contains('/')) return path;
        QString folder = QCoreApplication::applicationDirPath();
        if (folder.endsWith('/') && folder.size() > 1) folder.chop(1);
        auto join = [](const QString& dir, const QString& rest) {
            return dir.endsWith('/') ? dir + rest : dir + '/' + rest;
        };
        if (up) {
            QDir parent(folder);
            parent.cdUp();
            return join(parent.absolutePath(), path.mid(3));
        }
        if (here) return join(folder, path.mid(2));
        return join(folder, path);
    } catch (...) {
        return {};
    }
}

namespace {

// Rounds half away from zero, as the number formatting of the original pattern does, before printf sees
// the value (printf itself rounds half to even).
QString formatRounded(double value, int decimals, const char* unit) {
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::floor(value * scale + 0.5) / scale;
    return QString::asprintf("%4.*f%s", decimals, rounded, unit);
}

} // namespace

QString GP_FormatByteSize(int64_t count) {
    try {
        if (count < 0) count = 2147483647;
        constexpr int64_t KB = 1024, MB = KB * 1024, GB = MB * 1024, TB = GB * 1024;
        if (count < KB) return QString::asprintf("%4lld", static_cast<long long>(count));
        if (count < MB) return formatRounded(double(count) / KB, 0, " KB");
        if (count < GB) return formatRounded(double(count) / MB, 1, " MB");
        if (count < TB) return formatRounded(double(count) / GB, 2, " GB");
        return formatRounded(double(count) / TB, 2, " TB");
    } catch (...) {
        return {};
    }
}

QString GP_GetComputerName() {
    try {
        QString name;
        if (GP_ExpandPath(QStringLiteral("%COMPUTERNAME%"), name)) return name;
    } catch (...) {
    }
    return QStringLiteral("%COMPUTERNAME%");
}

namespace {
std::atomic<bool> middleEast{false};
} // namespace

void GP_SetupCorrectMiddleEast(QString& errorText) {
    errorText.clear();
    try {
        // The desktop's reading order is the user locale's here; there is no task bar window to ask.
        middleEast = QLocale::system().textDirection() == Qt::RightToLeft;
    } catch (...) {
        errorText = "\"GP_SetupCorrectMiddleEast\",\"Exception:" + CaughtExceptionMessage() + "\"";
    }
}

bool GP_IsMiddleEast() {
    return middleEast;
}

QChar GP_GetCharAfter(const QString& sought, const QString& text) {
    const qsizetype at = text.indexOf(sought);
    if (at < 0) return QChar(0);
    const qsizetype after = at + sought.size();
    return after < text.size() ? text.at(after) : QChar(0);
}

bool GP_ContainsMarkup(const QString& text, QString& offendingPair) {
    offendingPair.clear();
    try {
        if (text.trimmed().isEmpty()) return false;
        const QString lower = text.toLower();
        static const QString openers[] = {QStringLiteral("<"), QStringLiteral("%3c"), QStringLiteral("&lt")};
        for (const QString& opener : openers) {
            const QChar c = GP_GetCharAfter(opener, lower);
            if (c == '!' || c == '/' || c == '?' || c.isLetter()) {
                offendingPair = opener + c;
                return true;
            }
        }
        static const QString entities[] = {QStringLiteral("&"), QStringLiteral("%26"),
                                           QStringLiteral("&amp")};
        for (const QString& entity : entities) {
            if (GP_GetCharAfter(entity, lower) == '#') {
                offendingPair = entity + '#';
                return true;
            }
        }
        return false;
    } catch (...) {
        return false;
    }
}
