/*
 * Gives the tests their surroundings: captured audit entries, a sandbox folder, archive readers,
 * special files and a file size limit. RecordedAudit swaps the sink factory, and each sink made
 * from then on adds its entries to one locked list until the destructor restores the old factory.
 * Archives can be read through libzip or through the unzip program, so one can check the other.
 * Several classes change state of the whole process, such as the environment, the sink factory or
 * a signal action, so their objects should end in reverse order of creation.
 */
#include "GathrelTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <zip.h>

namespace gathreltest {

namespace {

class RecordingSink : public IAuditSink {
public:
    RecordingSink(QString source, std::shared_ptr<void> owner, std::function<void(AuditEntry)> record)
        : FSource(std::move(source)), FOwner(std::move(owner)), FRecord(std::move(record)) {}
    void WriteInformation(const QString& text, uint16_t category, uint32_t eventId) override {
        FRecord(AuditEntry{FSource, text, category, eventId});
    }

private:
    QString FSource;
    // Never read; it keeps the shared list alive for as long as the sink exists.
    std::shared_ptr<void> FOwner;
    std::function<void(AuditEntry)> FRecord;
};

} // namespace

RecordedAudit::RecordedAudit() {
    // The lambdas capture this copy and not the object itself, so a sink that outlives the
    // RecordedAudit still writes into a living list.
    std::shared_ptr<Shared> shared = FShared;
    FPrevious = SetAuditSinkFactory([shared](const QString& source) -> std::unique_ptr<IAuditSink> {
        return std::make_unique<RecordingSink>(source, shared, [shared](AuditEntry entry) {
            // Sinks may write from several threads, so adding and copying entries use the same
            // lock.
            std::lock_guard guard(shared->Lock);
            shared->Entries.push_back(std::move(entry));
        });
    });
}

RecordedAudit::~RecordedAudit() {
    SetAuditSinkFactory(FPrevious);
}

std::vector<AuditEntry> RecordedAudit::Entries() const {
    std::lock_guard guard(FShared->Lock);
    // The copy is made before the guard lets go, so callers can walk it without the lock.
    return FShared->Entries;
}

QStringList RecordedAudit::Texts() const {
    QStringList texts;
    for (const AuditEntry& e : Entries())
        texts << e.Text;
    return texts;
}

QStringList RecordedAudit::Details(const QString& type, const QString& status) const {
    // Type and status must both be present and adjacent, so entries written without one of them
    // are passed over.
    const QString head = "[EventType=" + type + "][EventStatus=" + status + "][AuditDetails=";
    QStringList details;
    for (const QString& text : Texts()) {
        const qsizetype at = text.indexOf(head);
        if (at < 0) continue;
        const qsizetype start = at + head.size();
        // Searching for the whole "][ProcessUser=" and not just "]" lets the details contain
        // brackets: "[AuditDetails=a[1].log][ProcessUser=me]" gives "a[1].log".
        details << text.mid(start, text.indexOf("][ProcessUser=", start) - start);
    }
    return details;
}

Sandbox::Sandbox() {
    QDir().mkpath(Runtime());
    // Owner only, that is 0700; the folder has to exist before its permissions can be set.
    QFile::setPermissions(Runtime(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    FEnv.Set("XDG_RUNTIME_DIR", Runtime());
}

Sandbox::~Sandbox() = default;

QString Sandbox::MakeFile(const QString& relative, const QByteArray& content) const {
    const QString path = Root() + "/" + relative;
    testsupport::WriteFile(path, content);
    return path;
}

unsigned Mode(const QString& path) {
    struct stat st {};
    // lstat looks at a link and not at its target. The error value cannot be mistaken for a mode,
    // since real results are cut to 07777.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0xFFFFFFFF;
    return st.st_mode & 07777;
}

void SetLastWrite(const QString& path, const QDateTime& moment) {
    const qint64 ms = moment.toMSecsSinceEpoch();
    struct timespec times[2];
    // Access and write time get the same value; 1500 ms becomes 1 second and 500000000
    // nanoseconds.
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ms / 1000);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

QStringList ZipEntries(const QString& archive) {
    QStringList names;
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    // An archive that cannot be opened gives the same empty list as one without entries.
    if (!z) return names;
    const zip_int64_t count = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        names << QString::fromUtf8(zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS));
    // Closes the archive without writing anything back.
    zip_discard(z);
    return names;
}

std::optional<QByteArray> ZipRead(const QString& archive, const QString& entry, const QByteArray& password) {
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    if (!z) return std::nullopt;
    const QByteArray name = entry.toUtf8();
    zip_file_t* f = password.isEmpty() ? zip_fopen(z, name.constData(), 0)
                                       : zip_fopen_encrypted(z, name.constData(), 0, password.constData());
    // Stays unset on failure, so an entry that could not be read differs from an empty one.
    std::optional<QByteArray> content;
    if (f) {
        QByteArray data;
        char buffer[4096];
        zip_int64_t n = 0;
        bool ok = true;
        while ((n = zip_fread(f, buffer, sizeof buffer)) > 0)
            data.append(buffer, static_cast<qsizetype>(n));
        // zip_fread returns 0 at the end and a negative number on error, so partial data is
        // dropped here.
        if (n < 0) ok = false;
        if (zip_fclose(f) != 0) ok = false;
        if (ok) content = data;
    }
    zip_discard(z);
    return content;
}

ProgramResult RunProgram(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment, const QString& workingFolder) {
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
    // Error output lands in the same text as normal output, in one stream.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ProgramResult result;
    // -1 means no time limit, so a program that hangs also holds up the test.
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1)) return result;
    result.Output = process.readAll();
    // After a crash the exit code has no meaning, so -1 stands in for it.
    result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

QStringList UnzipList(const QString& archive) {
    const ProgramResult r = RunProgram("unzip", {"-l", archive});
    if (r.ExitCode != 0) return {};
    // Rows between the two dashed rules: length, date, time, name.
    static const QRegularExpression row(R"(^\s*\d+\s+\S+\s+\S+\s+(.*)$)");
    QStringList names;
    int rules = 0;
    for (const QString& line : QString::fromUtf8(r.Output).split('\n')) {
        if (line.startsWith("---------")) {
            ++rules;
            continue;
        }
        // Before the first rule comes the heading, after the second the totals; neither is an
        // entry.
        if (rules != 1) continue;
        const QRegularExpressionMatch m = row.match(line);
        if (m.hasMatch()) names << m.captured(1);
    }
    return names;
}

std::optional<QByteArray> UnzipRead(const QString& archive, const QString& entry) {
    QProcess process;
    process.start("unzip", {"-p", archive, entry});
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1)) return std::nullopt;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
    // Only standard output is returned, so messages from unzip do not mix with the content, as
    // they would through RunProgram.
    return process.readAllStandardOutput();
}

bool MakeFifo(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // False tells the caller that the pipe could not be made, for example because the path is
    // already taken.
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool MakeDeviceNode(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Creating a device node normally needs root, so callers have to expect false.
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

bool GiveToAnotherUser(const QString& path) {
    // The id must differ from the process's own, so a process running as 65534 uses 65533. lchown
    // changes a link itself and not its target.
    const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
    return ::lchown(QFile::encodeName(path).constData(), other, other) == 0;
}

unsigned FileType(const QString& path) {
    struct stat st {};
    // 0 means the path could not be examined; a real file type is never 0.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & S_IFMT;
}

// Looks for a temporary folder on another file system than the sandbox, judged by device number,
// and takes the first that fits. FValid is set only on success, so callers must check it.
ForeignFolder::ForeignFolder(const QString& sandboxRoot) {
    struct stat sandbox {};
    if (::stat(QFile::encodeName(sandboxRoot).constData(), &sandbox) != 0) return;
    for (const char* base : {"/dev/shm", "/run", "/var/tmp"}) {
        auto dir = std::make_unique<QTemporaryDir>(QString(base) + "/gathrel-test-XXXXXX");
        struct stat st {};
        if (!dir->isValid() || ::stat(QFile::encodeName(dir->path()).constData(), &st) != 0) continue;
        // Leaving the round destroys dir, and QTemporaryDir then removes the unsuitable folder.
        if (st.st_dev == sandbox.st_dev) continue;
        FDir = std::move(dir);
        FValid = true;
        return;
    }
}

// What the constructor found, kept so that the destructor can put it back.
struct FileSizeLimit::Saved {
    struct rlimit Limit {};
    struct sigaction Action {};
};

FileSizeLimit::FileSizeLimit(qint64 bytes) : FSaved(std::make_unique<Saved>()) {
    struct sigaction ignore {};
    // SIGXFSZ would end the process by default. Ignored, it lets the write that crosses the limit
    // fail with an error the code under test can handle.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &FSaved->Action);
    ::getrlimit(RLIMIT_FSIZE, &FSaved->Limit);
    struct rlimit limit = FSaved->Limit;
    // Only the soft limit changes; the hard limit stays, so the destructor can raise it again
    // without special rights.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// The limit goes back first, while the signal is still ignored, so no write can meet the low limit
// with the default action in force.
FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FSaved->Limit);
    ::sigaction(SIGXFSZ, &FSaved->Action, nullptr);
}

} // namespace gathreltest
