#pragma once
// Shared by the crypto binding and environment tests: recorded debug lines, library paths and the
// openssl command line as the independent reference.

#include "BuildFolders.h"
#include "core/KeskarAPI.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

namespace cryptotest {

struct DebugLine {
    int32_t Level;
    QString Text;
};

struct DebugRecorder {
    std::vector<DebugLine> Lines;
    TKeskarDebugEvent Event() {
        return [this](int32_t level, const QString& text) { Lines.push_back({level, text}); };
    }
    bool Has(const QString& text) const {
        for (const auto& line : Lines)
            if (line.Text == text) return true;
        return false;
    }
    int CountStartingWith(const QString& prefix) const {
        int count = 0;
        for (const auto& line : Lines)
            count += line.Text.startsWith(prefix) ? 1 : 0;
        return count;
    }
};

// The library built beside the tests; empty when this build has none.
inline QString RealLibraryPath() {
#ifdef KESKAR_LIBRARY_PATH
    return testsupport::BuildPath(QStringLiteral(KESKAR_LIBRARY_PATH));
#else
    return QString();
#endif
}

inline QString FakeNoDebugPath() {
    return testsupport::BuildPath(QStringLiteral(KESKAR_FAKE_NO_DEBUG_PATH));
}

inline QString FakeMissingExportPath() {
    return testsupport::BuildPath(QStringLiteral(KESKAR_FAKE_MISSING_EXPORT_PATH));
}

// Runs openssl with the arguments and input; the exit code and standard output.
inline std::pair<int, QByteArray> RunOpenSsl(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForStarted(30000)) return {-1, {}};
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput()};
}

// Restores the library file name setting when a test ends.
struct ScopedLibraryFileName {
    explicit ScopedLibraryFileName(const QString& fileName) : FSaved(TKeskarAPI::LibraryFileName()) {
        TKeskarAPI::SetLibraryFileName(fileName);
    }
    ~ScopedLibraryFileName() { TKeskarAPI::SetLibraryFileName(FSaved); }
    QString FSaved;
};

} // namespace cryptotest
