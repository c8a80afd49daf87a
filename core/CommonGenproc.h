#pragma once
// Small general procedures shared by every subsystem and by the log collector. Those that work on windows
// are in core/gui/CommonGenprocWindows.h.

#include <QChar>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

bool GP_GetEnvironmentVariable(const QString& name, QString& value);
// Expands one %NAME% at the very start of the path, in place.
bool GP_ExpandEnvironmentPrefix(QString& path);
bool GP_ExpandPath(const QString& path, QString& expanded);

// A held lock file: created exclusively and flock()ed; removed and closed when destroyed.
class TLockFileHandle {
public:
    TLockFileHandle(int fd, QString fileName) : FFd(fd), FFileName(std::move(fileName)) {}
    ~TLockFileHandle();
    TLockFileHandle(const TLockFileHandle&) = delete;
    TLockFileHandle& operator=(const TLockFileHandle&) = delete;
    const QString& FileName() const { return FFileName; }

private:
    int FFd;
    QString FFileName;
};
using TLockFile = std::unique_ptr<TLockFileHandle>;

// Null when another process holds the lock file. A stale file that nobody holds is replaced.
TLockFile GP_CreateLockFile(const QString& fileName);

QString GP_GetTrueFalseStr(bool value);
// The build-time version values of the module (program or shared library) this code is linked into. A
// module may define its own (tesmara_module_version in CMake); any other answers with the program's.
struct TModuleVersionValues {
    const char* FileDescription;
    const char* FileVersion;
    const char* ProductName;
    const char* ProductVersion;
    const char* LegalCopyright;
};
// The maker's legal notice, the same in every module.
constexpr const char* kModuleLegalCopyright = "Copyright (C) Quorvel. All rights reserved.";
const TModuleVersionValues& GP_ModuleVersionValues();
// "FileDescription", "FileVersion", "ProductName", "ProductVersion" or "LegalCopyright" (the legal
// notice) of the module this code is linked into; empty for any other key.
QString GP_GetModuleVersionValue(const QString& key);
// The same for the file of that module, named by path; empty for any other file.
QString GP_GetFileVersionValue(const QString& fileName, const QString& key);

QString GP_GetSystemErrorText(int errorCode);

struct TProcessInformation {
    qint64 ProcessId = 0;
    int ExitCode = -1;
    bool Finished = false;
};
// Starts a program with an argument list (never a single command line) and no descriptors of ours
// but standard input, output and error. With wait the call returns when the program has ended.
// lastError is 0 on success, else an errno value (ENOENT when the program or folder is missing).
bool GP_LaunchProcess(const QString& application, const QStringList& arguments, const QString& currentFolder,
                      int& lastError, bool wait, TProcessInformation& processInfo);

int GP_GetFieldCount(const QString& text, QChar delimiter);
QString GP_GetField(const QString& text, QChar delimiter, int index);
// Fields 0 to n, each trimmed, joined by the delimiter; a text with fewer fields gives all it has.
QString GP_GetLeadingFields(const QString& text, QChar delimiter, int n);
QString GP_ResolveRelativePath(const QString& path);
QString GP_FormatByteSize(int64_t count);
QString GP_GetComputerName();
void GP_SetupCorrectMiddleEast(QString& errorText);
// The right-to-left flag that GP_SetupCorrectMiddleEast sets.
bool GP_IsMiddleEast();
QChar GP_GetCharAfter(const QString& sought, const QString& text);
bool GP_ContainsMarkup(const QString& text, QString& offendingPair);
int GP_CompareTextIgnoreCase(const QString& a, const QString& b);
// The default locale's order with case and accents counting.
int GP_CompareTextCaseSensitive(const QString& a, const QString& b);
// While one is held, the two comparers above on this thread keep the default locale they had when the
// outermost scope began: a sort or search of many comparisons sees one order throughout and does not
// look the locale up again for each comparison. Hold one only on the stack, around such a walk.
class TCollationScope {
public:
    TCollationScope();
    ~TCollationScope();
    TCollationScope(const TCollationScope&) = delete;
    TCollationScope& operator=(const TCollationScope&) = delete;
};
QString GP_RemoveChars(const QString& text, const QString& chars);
