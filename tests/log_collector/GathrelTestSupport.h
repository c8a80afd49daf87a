#pragma once
// Shared set-up of the log collector tests: a sandboxed profile with a private runtime folder, recorded
// audit entries, and independent readers of the archives made (libzip's reader and the unzip program).

#include "TestSupport.h"

#include "log_collector/AuditEventLogU.h"
#include "log_collector/LogCollector.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>

namespace gathreltest {

struct AuditEntry {
    QString Source;
    QString Text;
    uint16_t Category = 0;
    uint32_t EventId = 0;
};

// Records every audit entry written while it exists, from any thread.
class RecordedAudit {
public:
    RecordedAudit();
    ~RecordedAudit();
    std::vector<AuditEntry> Entries() const;
    QStringList Texts() const;
    // The details of the entries of one event type and status, in order.
    QStringList Details(const QString& type, const QString& status) const;

private:
    struct Shared {
        std::mutex Lock;
        std::vector<AuditEntry> Entries;
    };
    std::shared_ptr<Shared> FShared = std::make_shared<Shared>();
    TAuditSinkFactory FPrevious;
};

// A sandboxed profile (TMP and the Windows folder variables) plus XDG_RUNTIME_DIR, all in one
// temporary folder, and an audit writer with recorded entries.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    QString Root() const { return FProfile.Root(); }
    QString Temp() const { return FProfile.Temp(); }
    QString Runtime() const { return FProfile.Root() + "/run"; }
    // The user's private exchange folder under the sandboxed runtime folder.
    QString Private() const { return Runtime() + "/Gathrel"; }
    // Makes a file with content (and its folders); returns its path.
    QString MakeFile(const QString& relative, const QByteArray& content = "data") const;
    RecordedAudit Audit;

private:
    testsupport::SandboxedProfile FProfile;
    testsupport::ScopedEnv FEnv;
};

// Run options with only the archive name filled in.
inline TRunOptions RunTo(const QString& target) {
    TRunOptions options;
    options.TargetText = target;
    return options;
}

// The permission bits of a file or folder (not following a link).
unsigned Mode(const QString& path);
// Sets a file's last-write time.
void SetLastWrite(const QString& path, const QDateTime& moment);
// Entry names of an archive, read by libzip; empty when it cannot be opened.
QStringList ZipEntries(const QString& archive);
// One entry's content, decrypted with the password when one is given; nullopt when it cannot be read.
std::optional<QByteArray> ZipRead(const QString& archive, const QString& entry,
                                  const QByteArray& password = {});

struct ProgramResult {
    int ExitCode = -1;
    QByteArray Output;
};
ProgramResult RunProgram(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                         const QString& workingFolder = {});
// The names "unzip -l" lists.
QStringList UnzipList(const QString& archive);
// One entry's content as "unzip -p" extracts it; nullopt when unzip fails.
std::optional<QByteArray> UnzipRead(const QString& archive, const QString& entry);

// Special files and ownership, each false when it cannot be arranged here (usually: not root).
bool MakeFifo(const QString& path);
bool MakeDeviceNode(const QString& path); // a character device like /dev/null
bool GiveToAnotherUser(const QString& path);
// The file type bits (not following a link); 0 when the path does not exist.
unsigned FileType(const QString& path);

// A folder on another file system than the sandbox (a move there has to copy); IsValid false when there
// is none.
class ForeignFolder {
public:
    explicit ForeignFolder(const QString& sandboxRoot);
    bool IsValid() const { return FValid; }
    QString Path() const { return FDir ? FDir->path() : QString(); }

private:
    std::unique_ptr<QTemporaryDir> FDir;
    bool FValid = false;
};

// While it exists, no file of the process may grow beyond the limit: writes past it fail as on a full
// disk (SIGXFSZ is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> FSaved;
};

} // namespace gathreltest
