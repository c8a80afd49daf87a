#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class TRuntimeTraceLogging;

namespace testsupport {

// The console's trace log written into a test's own folder and read back.
class TraceLogCapture {
public:
    TraceLogCapture() = default;
    ~TraceLogCapture();
    TraceLogCapture(const TraceLogCapture&) = delete;
    TraceLogCapture& operator=(const TraceLogCapture&) = delete;

    // Installs and opens a trace log with its control folder in root/ctl and its files in root/logs, then
    // switches tracing on (G_LoggingOn) unless told not to. Fails with ASSERTs: where a failure must end
    // the test, call it as ASSERT_NO_FATAL_FAILURE(Log.Open(...)).
    void Open(const QString& root, std::optional<int32_t> maxLines = std::nullopt, bool loggingOn = true);
    // Switches tracing off (full logging too when asked) and removes the installed log, which writes its
    // stop line. The file stays readable.
    void Close(bool fullLoggingOff = false);
    bool IsOpen() const { return FOpen; }
    // Lets go of the log object, so that the front end holds the last reference; the file stays readable.
    void Release();

    const std::shared_ptr<TRuntimeTraceLogging>& Log() const { return FLog; }
    // The log's current file; empty before Open.
    QString FileName() const;
    // The file as written so far; empty before Open.
    QString Text() const;
    // The lines as written (without the empty one after the last line break).
    QStringList RawLines() const;
    // The lines without their stamps, empty ones dropped.
    QStringList Lines() const;

private:
    std::shared_ptr<TRuntimeTraceLogging> FLog;
    QString FReleasedFileName;
    bool FOpen = false;
};

} // namespace testsupport
