/*
 * Answers Windows-style variable lookups on Linux. EnvironmentVariable tries the real environment
 * with the name as given, then in upper case, and only then the built-in folder mapping, where
 * xdgDir supplies the per-user folders. Nothing is cached, so a changed variable shows at the next
 * call.
 */
#include "platform/Environment.h"

#include <QDir>
#include <QStandardPaths>
#include <QSysInfo>

#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

QString xdgDir(const char* var, const QString& fallbackUnderHome) {
    const QString value = qEnvironmentVariable(var);
    // A relative path counts as unset, as the XDG rules ask, and the folder under home is used.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::homePath() + fallbackUnderHome;
}

} // namespace

QString EnvironmentVariable(const QString& name) {
    if (name.isEmpty()) return {};
    const QByteArray exact = name.toLocal8Bit();
    // A variable that is set but empty also wins: the result is empty and the mapping is not
    // tried.
    if (qEnvironmentVariableIsSet(exact.constData())) return qEnvironmentVariable(exact.constData());
    const QByteArray upper = name.toUpper().toLocal8Bit();
    if (qEnvironmentVariableIsSet(upper.constData())) return qEnvironmentVariable(upper.constData());

    const QString key = name.toUpper();
    if (key == "APPDATA") return xdgDir("XDG_CONFIG_HOME", "/.config");
    if (key == "LOCALAPPDATA") return xdgDir("XDG_DATA_HOME", "/.local/share");
    if (key == "ALLUSERSPROFILE" || key == "PROGRAMDATA") {
        const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
        // "/etc/a:/etc/b" gives "/etc/a"; an unset list or one starting with a colon falls back to
        // /etc/xdg.
        const QString first = dirs.section(':', 0, 0);
        return first.isEmpty() ? QStringLiteral("/etc/xdg") : QDir::cleanPath(first);
    }
    if (key == "TMP" || key == "TEMP") return QDir::cleanPath(QDir::tempPath());
    if (key == "COMPUTERNAME") return QSysInfo::machineHostName();
    return {};
}

quint64 CurrentThreadId() {
    return static_cast<quint64>(::syscall(SYS_gettid));
}

} // namespace platform
