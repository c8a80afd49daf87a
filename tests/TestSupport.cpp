/*
 * Gives tests a private environment and whole-file access. SandboxedProfile creates its folders
 * and points the variables at them through ScopedEnv, which notes a variable's state before the
 * first change and puts it back on destruction.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace testsupport {

void ScopedEnv::Remember(const char* name) {
    // Only the state before the first change counts: a second Set of the same name must not
    // replace it with the test's own value.
    if (FSaved.count(name)) return;
    FSaved[name] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
}

void ScopedEnv::Set(const char* name, const QString& value) {
    Remember(name);
    qputenv(name, value.toUtf8());
}

void ScopedEnv::Unset(const char* name) {
    Remember(name);
    qunsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    for (const auto& [name, saved] : FSaved) {
        // A variable that did not exist is removed again, since an empty value is not the same as
        // none.
        if (saved.first)
            qputenv(name.constData(), saved.second);
        else
            qunsetenv(name.constData());
    }
}

SandboxedProfile::SandboxedProfile() {
    for (const auto& sub : {"appdata", "localappdata", "allusers", "tmp"})
        QDir(FDir.path()).mkpath(sub);
    FEnv.Set("APPDATA", AppData());
    FEnv.Set("LOCALAPPDATA", LocalAppData());
    FEnv.Set("ALLUSERSPROFILE", AllUsers());
    FEnv.Set("TMP", Temp());
    // The user's private runtime folder, where the console leaves the log collector its configuration:
    // tests run side by side must not take each other's.
    QDir(FDir.path()).mkpath("runtime");
    // The XDG base directory specification asks for access by the owner alone, mode 0700.
    QFile::setPermissions(Runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    FEnv.Set("XDG_RUNTIME_DIR", Runtime());
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(("cannot read " + path).toStdString());
    return f.readAll();
}

void WriteFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(("cannot write " + path).toStdString());
    f.write(data);
}

} // namespace testsupport
