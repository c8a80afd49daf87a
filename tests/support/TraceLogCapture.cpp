/*
 * Routes the process-wide trace log into a test's folder and reads it back from disk. Open hands
 * the log to the front end and sets the global logging flag that Close clears, so two captures
 * open at once would disturb each other. Reading needs just the file name, which Release keeps
 * once FLog is let go.
 */
#include "support/TraceLogCapture.h"

#include "core/LoggingFrontEnd.h"
#include "core/RollingLog2U.h"

#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

namespace testsupport {

TraceLogCapture::~TraceLogCapture() {
    if (FOpen) Close();
}

void TraceLogCapture::Open(const QString& root, std::optional<int32_t> maxLines, bool loggingOn) {
    FLog = std::make_shared<TRuntimeTraceLogging>("Qel", "Console", root + "/ctl", "/Quorvel/Tesmara/");
    FReleasedFileName.clear();
    FLog->SetLogFolder(root + "/logs");
    if (maxLines) FLog->SetMaxLines(*maxLines);
    ASSERT_TRUE(GP_InstallRuntimeTraceLog(FLog));
    // Set before the next assertion, so that the destructor removes the installed log even when
    // opening it fails.
    FOpen = true;
    ASSERT_TRUE(GP_OpenRuntimeTraceLog());
    if (loggingOn) G_LoggingOn = true;
}

void TraceLogCapture::Close(bool fullLoggingOff) {
    G_LoggingOn = false;
    if (fullLoggingOff) G_FullLoggingOn = false;
    GP_RemoveRuntimeTraceLog();
    FOpen = false;
}

void TraceLogCapture::Release() {
    // Taken first, since FileName asks FLog while it is held.
    FReleasedFileName = FileName();
    FLog.reset();
}

QString TraceLogCapture::FileName() const {
    return FLog ? FLog->LogFileName() : FReleasedFileName;
}

QString TraceLogCapture::Text() const {
    const QString file = FileName();
    if (file.isEmpty()) return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(("cannot read " + file).toStdString());
    return QString::fromUtf8(f.readAll());
}

QStringList TraceLogCapture::RawLines() const {
    QStringList lines = Text().split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QStringList TraceLogCapture::Lines() const {
    QStringList lines;
    for (QString line : RawLines()) {
        // Cuts the stamp: 10->"T:5",Start becomes Start, while a line without the marker stays
        // whole.
        const qsizetype body = line.indexOf(QStringLiteral("->\"T:"));
        if (body >= 0) line = line.mid(line.indexOf(QStringLiteral("\","), body) + 2);
        if (!line.isEmpty()) lines << line;
    }
    return lines;
}

} // namespace testsupport
