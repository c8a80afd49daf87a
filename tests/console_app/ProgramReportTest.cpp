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

TEST(ProgramReport, WithoutADisplayItSaysNoWindowWasOpened) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // No server is needed: without --console-core the program only reports its settings.
    consoletest::WriteDemoProfile(dir.path(), 1);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(display));
    environment.insert("ALLUSERSPROFILE", dir.path() + "/allusers");
    environment.insert("APPDATA", dir.path() + "/user");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(testsupport::BuildPath(QStringLiteral(TESMARA_PROGRAM)), {});
    ASSERT_TRUE(program.waitForStarted());
    const bool ended =
        platform::pumpUntil([&] { return program.state() == QProcess::NotRunning; }, kProgramReportWaitMs);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(program.exitCode(), 0);
    const QString output = QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_TRUE(output.contains("Tesmara: settings loaded (all users: ")) << output.toStdString();
    EXPECT_TRUE(output.contains("No display: the console window was not opened.")) << output.toStdString();
    EXPECT_FALSE(output.contains("not built")) << output.toStdString();
}

} // namespace
