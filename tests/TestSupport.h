#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <ostream>

// Readable QString values in test failure output.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace testsupport {

// Points environment variables at temporary folders for the lifetime of the object and restores them after.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void Set(const char* name, const QString& value);
    void Unset(const char* name);

private:
    std::map<QByteArray, std::pair<bool, QByteArray>> FSaved;
    void Remember(const char* name);
};

// A temporary folder with %APPDATA%, %LOCALAPPDATA%, %ALLUSERSPROFILE%, %TMP% and $XDG_RUNTIME_DIR pointed
// into it.
class SandboxedProfile {
public:
    SandboxedProfile();
    QString Root() const { return FDir.path(); }
    QString AppData() const { return FDir.path() + "/appdata"; }
    QString LocalAppData() const { return FDir.path() + "/localappdata"; }
    QString AllUsers() const { return FDir.path() + "/allusers"; }
    QString Temp() const { return FDir.path() + "/tmp"; }
    // $XDG_RUNTIME_DIR, private to the user as the system's is.
    QString Runtime() const { return FDir.path() + "/runtime"; }

private:
    QTemporaryDir FDir;
    ScopedEnv FEnv;
};

QByteArray ReadFile(const QString& path);
void WriteFile(const QString& path, const QByteArray& data);

} // namespace testsupport
