#pragma once
// The rolling trace log of a module: numbered, time-stamped UTF-8 files in a logging folder, and a
// name=value control file that remembers the last file number and the logging settings.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <sys/types.h>

class TRuntimeTraceLogging {
public:
    // The millisecond tick counter that keys the rate window; by default (and when set empty) the
    // millisecond count of the line's own time. Replaceable so tests need no sleeps.
    using TTickSource = std::function<uint32_t()>;

    // Throws Exception when modulePrefix or productPath is empty. Opens nothing.
    TRuntimeTraceLogging(const QString& modulePrefix, const QString& moduleName,
                         const QString& defaultLogFolder, const QString& productPath);
    ~TRuntimeTraceLogging();
    TRuntimeTraceLogging(const TRuntimeTraceLogging&) = delete;
    TRuntimeTraceLogging& operator=(const TRuntimeTraceLogging&) = delete;

    // Settings, set before StartLogging.
    QString LogFolder() const;
    void SetLogFolder(const QString& value);
    int32_t MaxFiles() const;
    void SetMaxFiles(int32_t value);
    int32_t MaxLines() const;
    void SetMaxLines(int32_t value);
    int32_t MaxRate() const;
    void SetMaxRate(int32_t value);
    QString ControlLogFile() const;
    void SetControlLogFile(const QString& value);
    void SetTickSource(TTickSource source);

    QString LogFileName() const;
    int32_t Sequence() const;
    // Full path of the control file once a start has made it.
    QString ControlFileName() const;
    const QString& ModulePrefix() const { return FModulePrefix; }
    const QString& ModuleName() const { return FModuleName; }
    const QString& ProductPath() const { return FProductPath; }

    // True when the control file is held and a new log file is open.
    bool StartLogging();
    // Stamps and writes one line; any thread; dropped when no file is open. Never throws.
    void WriteLine(const QString& text);
    // The same for a text that build makes, only when the line is written: a line the rate window drops
    // (or one for a closed file) is counted as before but never built. build(context, out, room) writes the
    // text as UTF-8 at out when it is at most room bytes long and returns its length; given a longer one,
    // it is called again with room for it. The file gets what WriteLine of the text would give it. The
    // builder runs under the log's lock, so it must be quick and must not write to the log itself.
    using TLineBuilder = qsizetype (*)(const void* context, char* out, qsizetype room);
    void WriteLine(TLineBuilder build, const void* context);
    // Writes the stop line (user action or shut-down) when a file is open, then closes everything.
    void StopLogging(bool userAction);

private:
    bool CheckFolder(QString& folder) const;
    void ResolveFolder(QString& folder) const;
    QString MakeControlFilePath();
    // Opens, locks and empties the log file of a sequence, deleting the older files of that number
    // first. false (and fd -1) when another logger holds a file of that number, or on an error.
    bool ClaimLogFile(int32_t sequence, QString& name, int& fd);
    // Claims the log file of the first sequence from `first` on in the cycle that no other logger
    // holds; false when every one is held.
    bool ClaimNextFree(int32_t first, int32_t& sequence, QString& name, int& fd);
    int32_t NextSequence() const;
    int32_t SequenceAfter(int32_t sequence) const;

    QString ControlValue(const QString& name) const;
    bool HasControlValue(const QString& name) const;
    void SetControlValue(const QString& name, const QString& value);
    void AddControlValueIfMissing(const QString& name);
    void SaveControlFile();
    void CheckSetting(const QString& name, const QString& value, bool& changed);

    // The rate window's step for one more line taken at now (lock held): true when it is to be written.
    bool AdmitLine(const timespec& now);
    // Counts a line just written, rolling over when the file is full (lock held).
    void CountLine();
    // Writes the stamp of now into out (room for the prefix and ".zzz"); returns its length.
    int FormatStamp(char* out, const timespec& now);
    // Writes the stamp and thread field of a line of now into out (kHeadRoom bytes); returns their length.
    qsizetype FormatHead(char* out, const timespec& now);
    // A stamped line of the text that build makes (lock held).
    void WriteStampedBuilt(TLineBuilder build, const void* context, const timespec& now);
    bool WriteRaw(const QByteArray& bytes);
    // A stamped line, of now or of the given time.
    void WriteStamped(const QString& text);
    void WriteStamped(const QString& text, const timespec& now);
    void WritePlain(const QString& text);
    void RollOver();
    void CloseAll();

    mutable std::recursive_mutex FLock;
    QStringList FControlValues;
    int FControlFd = -1;
    bool FFileOpen = false;
    int FLogFd = -1;
    off_t FLogOffset = 0; // where the next line of the log file goes
    int32_t FLineCount = 1;
    int32_t FSequence = 0;
    QString FLogFileName;
    QString FBaseName;
    QString FLogFolder;
    QString FProductPath;
    QString FModuleName;
    QString FModulePrefix;
    QString FControlLogFile;
    QString FControlFilePath;
    QString FControlFolder;
    QString FExtension = QStringLiteral(".log");
    int32_t FMaxFiles = 50;
    int32_t FMaxLines = 10000;
    int32_t FMaxRate = 0;
    QString FHeaderLine;
    bool FControlDirty = false;
    bool FNewControlFile = false;
    uint32_t FLastTick = 0;
    int32_t FLinesInWindow = 0;
    TTickSource FTickSource;

    // Stamp parts: the locale's separators, and the formatted date and time of the last whole second.
    char FDateSeparator = '/';
    char FTimeSeparator = ':';
    int64_t FStampSecond = -1;
    char FStampPrefix[32] = {};
    int FStampPrefixLength = 0;
    // Lines of printable ASCII up to this length are made on the stack; longer ones in FLineBuffer.
    static constexpr qsizetype kShortLine = 1024;
    static constexpr qsizetype kHeadRoom = qsizetype(sizeof FStampPrefix) + 4 + 5 + 24 + 2;
    QByteArray FLineBuffer;
};
