// What the program says about itself when it runs without a display: the settings it loaded and that no
// window was opened, never that a part of it is missing.

#include "BuildFolders.h"
#include "DemoProfile.h"
#include "platform/Messages.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr uint64_t kProgramReportWaitMs = 60000;

// Runs the program without a display on the demo profile under dir and returns what it printed.
QString RunWithoutDisplay(const QTemporaryDir& dir) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(display));
    environment.insert("ALLUSERSPROFILE", dir.path() + "/allusers");
    environment.insert("APPDATA", dir.path() + "/user");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(testsupport::BuildPath(QStringLiteral(TESMARA_PROGRAM)), {});
    EXPECT_TRUE(program.waitForStarted());
    const bool ended =
        platform::pumpUntil([&] { return program.state() == QProcess::NotRunning; }, kProgramReportWaitMs);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(program.exitCode(), 0);
    return QString::fromUtf8(program.readAllStandardOutput());
}

TEST(ProgramReport, WithoutADisplayItSaysNoWindowWasOpened) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // No server is needed: without --console-core the program only reports its settings.
    consoletest::WriteDemoProfile(dir.path(), 1);
    const QString output = RunWithoutDisplay(dir);
    EXPECT_TRUE(output.contains("Tesmara: settings loaded (all users: ")) << output.toStdString();
    EXPECT_TRUE(output.contains("No display: the console window was not opened.")) << output.toStdString();
    EXPECT_FALSE(output.contains("not built")) << output.toStdString();
}

// A current-user file that could not be read is named with the reason on a line of its own, the run does
// not claim to have loaded it, and the file is left as it was.
TEST(ProgramReport, ACurrentUserFileThatCouldNotBeReadIsNamedWithTheReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    consoletest::WriteDemoProfile(dir.path(), 1);
    const QString file = dir.path() + "/user/Quorvel/Tesmara/Qel_Startup.config";
    const QByteArray whole = testsupport::ReadFile(file);
    const QByteArray truncated = whole.left(whole.size() / 2);
    testsupport::WriteFile(file, truncated);
    const QString output = RunWithoutDisplay(dir);
    EXPECT_TRUE(output.contains("Tesmara: The current-user settings file " + file +
                                " could not be read: XML parse error"))
        << output.toStdString();
    EXPECT_FALSE(output.contains("current user: ")) << output.toStdString();
    EXPECT_EQ(testsupport::ReadFile(file), truncated);
}

} // namespace
