#include "core/RollingLog2U.h"

#include "core/CommonGenproc.h"
#include "core/DelimitedText.h"
#include "core/Exception.h"
#include "platform/Environment.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const QString kSequence = QStringLiteral("Sequence");
const QString kLogLocation = QStringLiteral("LogLocation");
const QString kMaxLines = QStringLiteral("MaxLines");
const QString kMaxFiles = QStringLiteral("MaxFiles");
const QString kMaxRate = QStringLiteral("MaxRate");
const QString kPrevious = QStringLiteral("Previous_");

timespec LocalNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

// The millisecond count of a time: the tick that keys the rate window unless one is set. It moves on each
// millisecond as a tick counter does and is read with the line's own time, so a line costs one clock read.
uint32_t MillisecondTick(const timespec& time) {
    return static_cast<uint32_t>(static_cast<uint64_t>(time.tv_sec) * 1000u +
                                 static_cast<uint64_t>(time.tv_nsec) / 1000000u);
}

QString WithTrailingSlash(QString folder) {
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}

// The first punctuation character of a locale date or time pattern, which is its separator.
char SeparatorOf(const QString& pattern, char fallback) {
    for (QChar c : pattern) {
        const char16_t u = c.unicode();
        if (u < 128 && u > ' ' && u != '\'' && !c.isLetterOrNumber()) return static_cast<char>(u);
    }
    return fallback;
}

QString Now() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// A plain array, not a QByteArray: a log still open at exit writes its last line from a static destructor,
// after the thread's own thread_local objects are gone.
struct TThreadIdText {
    char Text[24];
    int Length;
};

// Made at the thread's first line. Initialised constantly, so a line reads it without a guard of its
// first use.
const TThreadIdText& ThreadIdText() {
    thread_local constinit TThreadIdText id{};
    if (id.Length == 0) [[unlikely]]
        id.Length = std::snprintf(id.Text, sizeof id.Text, "%llu",
                                  static_cast<unsigned long long>(platform::CurrentThreadId()));
    return id;
}

// All of the bytes, written from the offset on; the offset moves on by what was written. The log file is
// written only under the log's lock, which keeps its end: a positioned write spares the kernel the lock of
// the file position that every write of a multi-threaded process takes.
bool WriteAllAt(int fd, const char* data, qsizetype size, off_t& offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, static_cast<size_t>(size), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

// Characters that end, rewrite or hide a line when the log is read or shown in a terminal: the C0 and C1
// controls (a tab excepted), DEL and the Unicode line and paragraph separators. Lines carry text from
// peers, which must not forge or break lines of their own.
bool TraceLogEscaped(char16_t u) {
    return (u < 0x20 && u != '\t') || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

void AppendTraceLogEscape(QByteArray& out, char16_t u) {
    static const char digits[] = "0123456789ABCDEF";
    if (u == '\r') {
        out.append("\\r", 2);
    } else if (u == '\n') {
        out.append("\\n", 2);
    } else if (u < 0x80) {
        const char escape[4] = {'\\', 'x', digits[u >> 4], digits[u & 0xF]};
        out.append(escape, 4);
    } else {
        const char escape[6] = {
            '\\', 'u', digits[u >> 12], digits[(u >> 8) & 0xF], digits[(u >> 4) & 0xF], digits[u & 0xF]};
        out.append(escape, 6);
    }
}

// A printable ASCII character, or a tab: written as it is, a byte a character.
inline bool PlainAscii(char16_t u) {
    return (u >= 0x20 && u < 0x7F) || u == '\t';
}

// Narrows the text into out a character to a byte, true when every character is plain ASCII: such a text
// is its own UTF-8 and out holds it. On false out holds nothing of use. Taken in blocks of a fixed size,
// which the compiler turns into vector steps, with the test folded into the copy.
bool NarrowPrintableAscii(const char16_t* in, qsizetype size, char* out) {
    constexpr qsizetype kBlock = 16;
    const auto other = [](char16_t u) { return unsigned(char16_t(u - 0x20) >= 0x5F) & unsigned(u != '\t'); };
    qsizetype i = 0;
    for (; i + kBlock <= size; i += kBlock) {
        unsigned others = 0;
        for (qsizetype j = 0; j < kBlock; ++j) {
            out[i + j] = char(in[i + j]);
            others |= other(in[i + j]);
        }
        if (others) return false;
    }
    unsigned others = 0;
    for (; i < size; ++i) {
        out[i] = char(in[i]);
        others |= other(in[i]);
    }
    return others == 0;
}

// The same test for a text already in bytes: true when every byte is printable ASCII or a tab. Byte-wide
// throughout, so that a block is a few vector steps.
bool PrintableAsciiBytes(const char* in, qsizetype size) {
    constexpr qsizetype kBlock = 16;
    const auto other = [](unsigned char u) -> uint8_t {
        return uint8_t(uint8_t(u - 0x20) >= 0x5F) & uint8_t(u != '\t');
    };
    const auto* bytes = reinterpret_cast<const unsigned char*>(in);
    qsizetype i = 0;
    for (; i + kBlock <= size; i += kBlock) {
        uint8_t others = 0;
        for (qsizetype j = 0; j < kBlock; ++j)
            others |= other(bytes[i + j]);
        if (others) return false;
    }
    uint8_t others = 0;
    for (; i < size; ++i)
        others |= other(bytes[i]);
    return others == 0;
}

// Appends the text as UTF-8, as toUtf8 gives it, with the characters above escaped ("\r", "\n", "\xHH",
// "\uHHHH"), without a copy of its own: most lines are plain ASCII, taken a character to a byte; from the
// first other character on the rest goes through the converter, a run at a time between escapes.
void AppendUtf8(QByteArray& out, const QString& text) {
    const qsizetype at = out.size();
    const qsizetype size = text.size();
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    out.resize(at + size);
    char* bytes = out.data() + at;
    qsizetype i = 0;
    for (; i < size && PlainAscii(in[i]); ++i)
        bytes[i] = char(in[i]);
    if (i == size) return;
    out.truncate(at + i);
    // An escaped character is no half of a surrogate pair, so each run converts alone as in the whole.
    qsizetype run = i;
    for (; i < size; ++i) {
        if (!TraceLogEscaped(in[i])) continue;
        if (i > run) out.append(QStringView(in + run, i - run).toUtf8());
        AppendTraceLogEscape(out, in[i]);
        run = i + 1;
    }
    if (run < size) out.append(QStringView(in + run, size - run).toUtf8());
}

} // namespace

TRuntimeTraceLogging::TRuntimeTraceLogging(const QString& modulePrefix, const QString& moduleName,
                                           const QString& defaultLogFolder, const QString& productPath) {
    if (modulePrefix.isEmpty())
        throw Exception(
            QStringLiteral("TRuntimeTraceLogging.Create: pModulePrefix parameter cannot be empty"));
    if (productPath.isEmpty())
        throw Exception(
            QStringLiteral("TRuntimeTraceLogging.Create: pProductPath parameter cannot be empty"));
    FModulePrefix = modulePrefix;
    FModuleName = moduleName;
    FProductPath = productPath.startsWith('/') ? productPath : '/' + productPath;
    FProductPath = WithTrailingSlash(FProductPath);
    FBaseName = FModulePrefix + '_' + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));

    if (!defaultLogFolder.isEmpty()) {
        // Expanded when the folder is first checked.
        FControlFolder = defaultLogFolder;
    } else {
        const QString folder = QStringLiteral("%APPDATA%") + FProductPath +
                               (FModuleName.isEmpty() ? QStringLiteral("Logging") : FModuleName + "/Logging");
        GP_ExpandPath(folder, FControlFolder);
    }
    FControlFolder = WithTrailingSlash(FControlFolder);
    FLogFolder = FControlFolder;

    FHeaderLine = GP_GetModuleVersionValue(QStringLiteral("FileDescription")) + ", " + GP_GetComputerName() +
                  ", Build " + GP_GetModuleVersionValue(QStringLiteral("FileVersion")) +
                  ", Main Thread ID:" + QString::number(::getpid()); // the main thread's id is the process id

    const QLocale locale = QLocale::system();
    FDateSeparator = SeparatorOf(locale.dateFormat(QLocale::ShortFormat), '/');
    FTimeSeparator = SeparatorOf(locale.timeFormat(QLocale::ShortFormat), ':');
    FLineBuffer.reserve(512);
}

TRuntimeTraceLogging::~TRuntimeTraceLogging() {
    StopLogging(false);
}

QString TRuntimeTraceLogging::LogFolder() const {
    std::lock_guard guard(FLock);
    return FLogFolder;
}

void TRuntimeTraceLogging::SetLogFolder(const QString& value) {
    std::lock_guard guard(FLock);
    // An empty folder would otherwise name the file system's root.
    FLogFolder = value.isEmpty() ? FControlFolder : WithTrailingSlash(value);
}

int32_t TRuntimeTraceLogging::MaxFiles() const {
    std::lock_guard guard(FLock);
    return FMaxFiles;
}

void TRuntimeTraceLogging::SetMaxFiles(int32_t value) {
    std::lock_guard guard(FLock);
    FMaxFiles = value < 1 ? 0 : value;
}

int32_t TRuntimeTraceLogging::MaxLines() const {
    std::lock_guard guard(FLock);
    return FMaxLines;
}

void TRuntimeTraceLogging::SetMaxLines(int32_t value) {
    std::lock_guard guard(FLock);
    FMaxLines = (value != 0 && value < 1000) ? 1000 : value;
}

int32_t TRuntimeTraceLogging::MaxRate() const {
    std::lock_guard guard(FLock);
    return FMaxRate;
}

void TRuntimeTraceLogging::SetMaxRate(int32_t value) {
    std::lock_guard guard(FLock);
    FMaxRate = value < 0 ? 500 : value;
}

QString TRuntimeTraceLogging::ControlLogFile() const {
    std::lock_guard guard(FLock);
    return FControlLogFile;
}

void TRuntimeTraceLogging::SetControlLogFile(const QString& value) {
    std::lock_guard guard(FLock);
    FControlLogFile = value;
}

void TRuntimeTraceLogging::SetTickSource(TTickSource source) {
    std::lock_guard guard(FLock);
    FTickSource = std::move(source);
}

QString TRuntimeTraceLogging::LogFileName() const {
    std::lock_guard guard(FLock);
    return FLogFileName;
}

int32_t TRuntimeTraceLogging::Sequence() const {
    std::lock_guard guard(FLock);
    return FSequence;
}

QString TRuntimeTraceLogging::ControlFileName() const {
    std::lock_guard guard(FLock);
    return FControlFilePath;
}

// ---- folders and names

bool TRuntimeTraceLogging::CheckFolder(QString& folder) const {
    QString expanded;
    if (GP_ExpandPath(folder, expanded))
        folder = expanded;
    else if (folder.startsWith('%'))
        return false; // an unknown variable: never create a folder named after it
    auto usable = [&folder] {
        QByteArray pattern = QFile::encodeName(folder + "logXXXXXX");
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) return false;
        ::close(fd);
        return ::unlink(pattern.constData()) == 0;
    };
    if (QFileInfo(folder).isDir()) return usable();
    QDir().mkpath(folder);
    return QFileInfo(folder).isDir() && usable();
}

void TRuntimeTraceLogging::ResolveFolder(QString& folder) const {
    if (CheckFolder(folder)) return;
    const QString sub = FProductPath + (FModuleName.isEmpty() ? QString() : FModuleName + '/') +
                        FModulePrefix + QStringLiteral("/Logging/");
    for (const char* variable : {"%APPDATA%", "%ALLUSERSPROFILE%"}) {
        QString candidate = QLatin1String(variable) + sub;
        if (CheckFolder(candidate)) {
            folder = candidate;
            return;
        }
    }
    QString last = QStringLiteral("%TMP%") + sub;
    CheckFolder(last); // taken whether or not it passes
    folder = last;
}

QString TRuntimeTraceLogging::MakeControlFilePath() {
    ResolveFolder(FControlFolder);
    if (FControlLogFile.isEmpty()) return FControlFolder + FModulePrefix + FExtension;
    const bool hasExtension = FControlLogFile.lastIndexOf('.') > FControlLogFile.lastIndexOf('/');
    return FControlFolder + FControlLogFile + (hasExtension ? QString() : FExtension);
}

namespace {

bool SameFile(int fd, const QByteArray& path) {
    struct stat opened {
    }, named{};
    return ::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

bool TRuntimeTraceLogging::ClaimLogFile(int32_t sequence, QString& name, int& fd) {
    fd = -1;
    ResolveFolder(FLogFolder);
    const QString number = QStringLiteral("%1").arg(sequence, 4, 10, QLatin1Char('0'));
    name = FLogFolder + FBaseName + '_' + number + FExtension;
    const QByteArray path = QFile::encodeName(name);
    // Another logger (a second console on its own control file) may have a file of this number open:
    // every log file in use is locked, and a locked file is neither deleted nor begun again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Older files of this number go, whatever their date.
        const QDir dir(FLogFolder);
        const auto stale = dir.entryInfoList({FModulePrefix + "_????????_" + number + FExtension},
                                             QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo& file : stale) {
            const QByteArray stalePath = QFile::encodeName(file.filePath());
            if (FLogFd >= 0 && SameFile(FLogFd, stalePath)) {
                ::unlink(stalePath.constData()); // our own current file, begun again (a one-file cycle)
                continue;
            }
            const int staleFd = ::open(stalePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (staleFd < 0) {
                ::unlink(stalePath.constData());
                continue;
            }
            const bool held = ::flock(staleFd, LOCK_EX | LOCK_NB) != 0;
            if (!held) ::unlink(stalePath.constData());
            ::close(staleFd);
            if (held) return false;
        }
        // Not truncated before the lock is ours.
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            fd = -1;
            return false;
        }
        // Locked, but maybe an inode another logger deleted meanwhile: then take the name again.
        if (SameFile(fd, path)) {
            if (::ftruncate(fd, 0) == 0) return true;
            ::close(fd);
            fd = -1;
            return false;
        }
        ::close(fd);
        fd = -1;
    }
    return false;
}

bool TRuntimeTraceLogging::ClaimNextFree(int32_t first, int32_t& sequence, QString& name, int& fd) {
    sequence = first;
    for (int32_t tried = 0; tried < std::max<int32_t>(FMaxFiles, 1); ++tried) {
        if (ClaimLogFile(sequence, name, fd)) return true;
        sequence = SequenceAfter(sequence);
    }
    return false;
}

int32_t TRuntimeTraceLogging::NextSequence() const {
    return SequenceAfter(FSequence);
}

int32_t TRuntimeTraceLogging::SequenceAfter(int32_t sequence) const {
    // A stored number below zero would otherwise give a file number below 1.
    const int64_t next = int64_t(sequence) + 1;
    return (next > FMaxFiles || next < 1) ? 1 : static_cast<int32_t>(next);
}

// ---- control values

QString TRuntimeTraceLogging::ControlValue(const QString& name) const {
    const int i = IndexOfName(FControlValues, name);
    return i < 0 ? QString() : FControlValues[i].mid(name.size() + 1);
}

bool TRuntimeTraceLogging::HasControlValue(const QString& name) const {
    return IndexOfName(FControlValues, name) >= 0;
}

void TRuntimeTraceLogging::SetControlValue(const QString& name, const QString& value) {
    const int i = IndexOfName(FControlValues, name);
    if (value.isEmpty()) {
        if (i >= 0) {
            FControlValues.removeAt(i);
            FControlDirty = true;
        }
        return;
    }
    const QString line = name + '=' + value;
    if (i < 0) {
        FControlValues.append(line);
        FControlDirty = true;
    } else if (FControlValues[i] != line) {
        FControlValues[i] = line;
        FControlDirty = true;
    }
}

void TRuntimeTraceLogging::AddControlValueIfMissing(const QString& name) {
    if (HasControlValue(name)) return;
    FControlValues.append(name + '=');
    FControlDirty = true;
}

void TRuntimeTraceLogging::SaveControlFile() {
    if (FControlFd < 0) return;
    QByteArray content;
    for (const QString& line : FControlValues)
        content += line.toLocal8Bit() + "\r\n";
    // Written over in place, then cut to its new length. Cut to nothing first, the file would have the file
    // system write its old blocks out before the new text could take their place.
    off_t end = 0;
    if (!WriteAllAt(FControlFd, content.constData(), content.size(), end) ||
        ::ftruncate(FControlFd, end) != 0)
        return;
    FControlDirty = false;
}

void TRuntimeTraceLogging::CheckSetting(const QString& name, const QString& value, bool& changed) {
    const QString stored = ControlValue(name);
    if (stored == value) {
        WriteLine("\"Logging Setting\",\"" + name + ": " + value + "\"");
        return;
    }
    SetControlValue(kPrevious + name, stored);
    SetControlValue(name, value);
    WriteLine("\"Logging Setting Change\",\"" + name + "\",\"New Value: " + value +
              "\",\"Old Value: " + stored + "\"");
    changed = true;
}

// ---- writing

int TRuntimeTraceLogging::FormatStamp(char* out, const timespec& now) {
    if (now.tv_sec != FStampSecond) {
        // Local date and time change at most once a second; format them only then.
        tm local{};
        const time_t seconds = now.tv_sec;
        ::localtime_r(&seconds, &local);
        FStampPrefixLength = std::snprintf(
            FStampPrefix, sizeof FStampPrefix, "%02d%c%02d%c%02d %02d%c%02d%c%02d", local.tm_mday,
            FDateSeparator, local.tm_mon + 1, FDateSeparator, local.tm_year % 100, local.tm_hour,
            FTimeSeparator, local.tm_min, FTimeSeparator, local.tm_sec);
        FStampSecond = now.tv_sec;
    }
    const int ms = static_cast<int>(now.tv_nsec / 1000000);
    std::memcpy(out, FStampPrefix, size_t(FStampPrefixLength));
    char* fraction = out + FStampPrefixLength;
    fraction[0] = '.';
    fraction[1] = char('0' + ms / 100);
    fraction[2] = char('0' + ms / 10 % 10);
    fraction[3] = char('0' + ms % 10);
    return FStampPrefixLength + 4;
}

bool TRuntimeTraceLogging::WriteRaw(const QByteArray& bytes) {
    return FLogFd >= 0 && WriteAllAt(FLogFd, bytes.constData(), bytes.size(), FLogOffset);
}

void TRuntimeTraceLogging::WriteStamped(const QString& text) {
    WriteStamped(text, LocalNow());
}

qsizetype TRuntimeTraceLogging::FormatHead(char* out, const timespec& now) {
    static_assert(kHeadRoom ==
                  qsizetype(sizeof FStampPrefix) + 4 + 5 + qsizetype(sizeof(TThreadIdText::Text)) + 2);
    qsizetype size = FormatStamp(out, now);
    std::memcpy(out + size, "->\"T:", 5);
    size += 5;
    const TThreadIdText& thread = ThreadIdText();
    std::memcpy(out + size, thread.Text, size_t(thread.Length));
    size += thread.Length;
    std::memcpy(out + size, "\",", 2);
    return size + 2;
}

void TRuntimeTraceLogging::WriteStamped(const QString& text, const timespec& now) {
    // The common line, of printable ASCII and not long, is put together on the stack, a character to a
    // byte; any other goes through the buffer and the converter.
    char line[kHeadRoom + kShortLine + 2];
    qsizetype size = FormatHead(line, now);
    const qsizetype length = text.size();
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    // One write per line: a line is never split between writers, and is with the system when we return.
    if (length <= kShortLine && NarrowPrintableAscii(in, length, line + size)) {
        size += length;
        line[size++] = '\r';
        line[size++] = '\n';
        if (FLogFd >= 0) WriteAllAt(FLogFd, line, size, FLogOffset);
        return;
    }
    FLineBuffer.truncate(0);
    FLineBuffer.append(line, size);
    AppendUtf8(FLineBuffer, text);
    FLineBuffer.append("\r\n", 2);
    WriteRaw(FLineBuffer);
}

void TRuntimeTraceLogging::WriteStampedBuilt(TLineBuilder build, const void* context, const timespec& now) {
    // The builder writes its text straight after the head; a text of printable ASCII is its own line as
    // WriteStamped would make it, and any other is taken as WriteStamped takes a text.
    char line[kHeadRoom + kShortLine + 2];
    qsizetype size = FormatHead(line, now);
    const qsizetype length = build(context, line + size, kShortLine);
    if (length >= 0 && length <= kShortLine && PrintableAsciiBytes(line + size, length)) {
        size += length;
        line[size++] = '\r';
        line[size++] = '\n';
        if (FLogFd >= 0) WriteAllAt(FLogFd, line, size, FLogOffset);
        return;
    }
    if (length <= kShortLine) {
        WriteStamped(QString::fromUtf8(line + size, std::max<qsizetype>(length, 0)), now);
        return;
    }
    QByteArray text(length, Qt::Uninitialized);
    const qsizetype made = build(context, text.data(), length);
    text.truncate(std::clamp<qsizetype>(made, 0, length));
    WriteStamped(QString::fromUtf8(text), now);
}

void TRuntimeTraceLogging::WritePlain(const QString& text) {
    WriteRaw(text.toUtf8() + "\r\n");
}

bool TRuntimeTraceLogging::AdmitLine(const timespec& now) {
    if (!FFileOpen) return false;
    if (FMaxRate > 0) {
        const uint32_t tick = FTickSource ? FTickSource() : MillisecondTick(now);
        if (tick == FLastTick) {
            ++FLinesInWindow;
        } else {
            FLastTick = FTickSource ? FTickSource() : MillisecondTick(LocalNow());
            if (FLinesInWindow > FMaxRate) {
                WritePlain("(...WARNING - Logging Max Rate Security feature activated: " +
                           QString::number(FLinesInWindow - FMaxRate) + " lines skipped...)");
                ++FLineCount; // counted, but never the cause of a roll-over
            }
            FLinesInWindow = 1;
        }
        if (FLinesInWindow > FMaxRate) return false;
    }
    return true;
}

void TRuntimeTraceLogging::CountLine() {
    ++FLineCount;
    if (FMaxLines > 0 && FLineCount >= FMaxLines) RollOver();
}

void TRuntimeTraceLogging::WriteLine(const QString& text) {
    try {
        std::lock_guard guard(FLock);
        const timespec now = LocalNow();
        if (!AdmitLine(now)) return;
        WriteStamped(text, now);
        CountLine();
    } catch (...) {
    }
}

void TRuntimeTraceLogging::WriteLine(TLineBuilder build, const void* context) {
    try {
        std::lock_guard guard(FLock);
        const timespec now = LocalNow();
        if (!AdmitLine(now)) return;
        WriteStampedBuilt(build, context, now);
        CountLine();
    } catch (...) {
    }
}

void TRuntimeTraceLogging::RollOver() {
    // Open the next file before giving up the current one, so a failure leaves logging where it was.
    int32_t next = 0;
    QString newName;
    int fd = -1;
    if (!ClaimNextFree(NextSequence(), next, newName, fd)) {
        // Every file of the cycle is another logger's, or none can be made: go on in this one for
        // another run of lines rather than trying again at every line.
        FLineCount = 1;
        return;
    }
    WriteStamped("\"Max no. of lines per file reached. Rolling over to the next file: " + newName + "...\"");
    FSequence = next;
    SetControlValue(kSequence, QString::number(FSequence));
    SaveControlFile();
    const QString oldName = FLogFileName;
    ::close(FLogFd);
    FLogFd = fd;
    FLogOffset = 0; // claimed empty
    FLogFileName = newName;
    FLineCount = 1;
    if (!FHeaderLine.isEmpty()) WritePlain(FHeaderLine); // no byte-order mark after a roll-over
    WriteStamped("\"...Continuing logging from last file " + oldName + "\"");
}

// ---- start and stop

bool TRuntimeTraceLogging::StartLogging() {
    try {
        std::lock_guard guard(FLock);
        if (FFileOpen) return true;
        FControlValues.clear();
        FControlDirty = false;
        FControlFilePath = MakeControlFilePath();
        const QByteArray controlPath = QFile::encodeName(FControlFilePath);

        FNewControlFile = !QFileInfo::exists(FControlFilePath);
        FControlFd = ::open(controlPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (FControlFd < 0) return false;
        // Held exclusively while logging: a second process with the same control file fails here.
        if (::flock(FControlFd, LOCK_EX | LOCK_NB) != 0) {
            CloseAll();
            return false;
        }
        QByteArray content;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(FControlFd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            content.append(buffer, n);
        }
        for (QString line : QString::fromLocal8Bit(content).split('\n')) {
            if (line.endsWith('\r')) line.chop(1);
            FControlValues.append(line);
        }
        if (!FControlValues.isEmpty() && FControlValues.last().isEmpty()) FControlValues.removeLast();

        bool numeric = false;
        const int32_t stored = ControlValue(kSequence).toInt(&numeric);
        FSequence = numeric ? stored : 0;
        // A number whose file another logger holds is passed over.
        int32_t sequence = 0;
        int fd = -1;
        if (!ClaimNextFree(NextSequence(), sequence, FLogFileName, fd)) {
            CloseAll();
            return false;
        }
        FLogFd = fd;
        FLogOffset = 0; // claimed empty
        FSequence = sequence;
        SetControlValue(kSequence, QString::number(FSequence));
        SaveControlFile();
        FFileOpen = true;
        FLineCount = 1;
        FLastTick = 0;
        FLinesInWindow = 0;
        QByteArray head("\xEF\xBB\xBF");
        if (!FHeaderLine.isEmpty()) head += FHeaderLine.toUtf8() + "\r\n";
        WriteRaw(head);
        WriteStamped(QStringLiteral("\"Logging Started\""));
        WriteStamped(FNewControlFile ? "\"New control file detected: " + FControlFilePath + "\""
                                     : "\"Control file: " + FControlFilePath + "\"");
        WriteStamped("\"Module prefix: " + FModulePrefix + "\"");
        WriteStamped("\"Module name: " + FModuleName + "\"");

        bool changed = false;
        CheckSetting(kLogLocation, FLogFolder, changed);
        QString space = QStringLiteral("Unknown");
        // The space free to this user on the log folder's file system, asked of the folder itself (a
        // search of the mounted file systems for the folder's would cost more than the log's other start).
        struct statvfs storage {};
        if (::statvfs(QFile::encodeName(FLogFolder).constData(), &storage) == 0)
            space = GP_FormatByteSize(int64_t(storage.f_bavail) * int64_t(storage.f_frsize));
        SetControlValue(QStringLiteral("AvailableDiskSpace"), space);
        CheckSetting(kMaxLines, QString::number(FMaxLines), changed);
        CheckSetting(kMaxFiles, QString::number(FMaxFiles), changed);
        CheckSetting(kMaxRate, QString::number(FMaxRate), changed);
        if (ControlValue(QStringLiteral("Version")).isEmpty())
            SetControlValue(QStringLiteral("Version"),
                            GP_GetModuleVersionValue(QStringLiteral("FileVersion")));
        if (ControlValue(QStringLiteral("CreationDT")).isEmpty()) {
            for (const QString& name : {kMaxLines, kMaxFiles, kLogLocation, kMaxRate})
                AddControlValueIfMissing(kPrevious + name);
            SetControlValue(QStringLiteral("CreationDT"), Now());
        }
        if (changed) {
            SetControlValue(QStringLiteral("SettingsChangedDT"), Now());
            SaveControlFile();
        }
        return true;
    } catch (...) {
        try {
            CloseAll();
        } catch (...) {
        }
        return false;
    }
}

void TRuntimeTraceLogging::StopLogging(bool userAction) {
    try {
        std::lock_guard guard(FLock);
        if (FFileOpen)
            WriteStamped(userAction ? QStringLiteral("\"Stopping the logging (user action)\"")
                                    : QStringLiteral("\"Stopping the logging (application shutting down)\""));
        CloseAll();
    } catch (...) {
    }
}

void TRuntimeTraceLogging::CloseAll() {
    std::lock_guard guard(FLock);
    FFileOpen = false;
    try {
        if (FControlDirty) SaveControlFile();
    } catch (...) {
    }
    if (FControlFd >= 0) ::close(FControlFd); // releases the lock
    FControlFd = -1;
    FControlValues.clear();
    FControlDirty = false;
    if (FLogFd >= 0) ::close(FLogFd);
    FLogFd = -1;
}
