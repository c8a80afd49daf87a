// The built program, run in quiet mode as its caller runs it, each run from a temporary folder.

#include "BuildFolders.h"
#include "GathrelTestSupport.h"

#include "log_collector/GathrelExitCodes.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <sys/stat.h>

using namespace gathreltest;

namespace {

// Starts the program as a separate process, so only its exit code, its output and the files it
// leaves can be checked. All its folders lie in the sandbox, which keeps runs apart from each
// other and from a collector the user may have running.
class Program : public ::testing::Test {
protected:
    // Must be called again before every run that needs a configuration, because the program
    // deletes the file it was given.
    QString WriteConfig(QString xml) {
        xml.replace("{root}", Box.Root());
        const QString path = Box.Root() + "/exchange/Qel.config";
        testsupport::WriteFile(path, xml.toUtf8());
        return path;
    }
    // The tool's code from the process's status.
    int Run(const QStringList& arguments) {
        // The runtime folder decides where the private folder with its lock lies, so it is pointed
        // into the sandbox. The offscreen platform lets the program start without a display, and
        // TMP is removed so that the caller's setting has no influence.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", Box.Runtime());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.remove("TMP");
        const ProgramResult result =
            RunProgram(testsupport::BuildPath(GATHREL_PROGRAM), arguments, environment, Box.Root());
        // Kept so that a failed check can print what the program wrote.
        Output = result.Output;
        return GathrelExitCodeFromStatus(result.ExitCode);
    }
    Sandbox Box;
    QByteArray Output;
};

} // namespace

// A process status keeps only the low eight bits: 50000 becomes 80 and 50105 becomes 185. The two
// groups land on 80 to 86 and 180 to 185, so each status leads back to one code. Values outside
// them, such as 87 just past the first group, are returned unchanged. A new code must not share
// its low byte with an existing one.
TEST(GathrelExitStatus, EveryCodeSurvivesTheEightBitStatus) {
    for (int code :
         {50000, 50001, 50002, 50003, 50004, 50005, 50006, 50100, 50101, 50102, 50103, 50104, 50105})
        EXPECT_EQ(GathrelExitCodeFromStatus(code & 0xFF), code);
    EXPECT_EQ(GathrelExitCodeFromStatus(0), 0);
    EXPECT_EQ(GathrelExitCodeFromStatus(1), 1);
    EXPECT_EQ(GathrelExitCodeFromStatus(87), 87);
}

TEST_F(Program, QuietRunsEndWithTheirExitCodes) {
    Box.MakeFile("logs/a.log", "alpha");
    Box.MakeFile("logs/sub/b.log", "beta");
    // A path below a regular file cannot be created, not even by root, which makes this target
    // unwritable for any user.
    Box.MakeFile("blocker", "a file where a folder should be");
    // A file that cannot be opened or copied, whoever runs the test.
    ASSERT_TRUE(MakeFifo(Box.Root() + "/busy/pipe.log"));
    const struct {
        const char* what;
        const char* xml;
        // An archive and an error code do not exclude each other: with the alternate folder used
        // (50103) or one file left out (50105) there is still an archive to fetch.
        int exitCode;
        const char* archive; // where the archive must be, or nullptr
    } cases[] = {
        {"delivered",
         R"(<Gathrel><Module Checked="1" Recursive="1"><ContentSource Path="{root}/logs/*.log"/></Module>
            <TargetArchive Filename="{root}/out/1.zip"/></Gathrel>)",
         50000, "{root}/out/1.zip"},
        {"no module ticked",
         R"(<Gathrel><Module><ContentSource Path="{root}/logs/*.log"/></Module>
            <TargetArchive Filename="{root}/out/2.zip"/></Gathrel>)",
         50100, nullptr},
        {"target not writable",
         R"(<Gathrel><Module Checked="1"><ContentSource Path="{root}/logs/a.log"/></Module>
            <TargetArchive Filename="{root}/blocker/3.zip" AlternateLocation="{root}/alternate"/></Gathrel>)",
         50103, "{root}/alternate/3.zip"},
        {"a file in use after the chain",
         R"(<Gathrel><Module Checked="1"><ContentSource Path="{root}/logs/a.log"/><ContentSource Path="{root}/busy/*"/>
            </Module><TargetArchive Filename="{root}/out/4.zip"/></Gathrel>)",
         50105, "{root}/out/4.zip"},
        {"malformed", "<Gathrel><Module>", 50005, nullptr},
        {"nothing to collect", R"(<Gathrel><TargetArchive Filename="x.zip"/></Gathrel>)", 50003, nullptr},
        {"no target name", R"(<Gathrel><Module><ContentSource Path="a"/></Module></Gathrel>)", 50004,
         nullptr},
    };
    for (const auto& c : cases) {
        // Names the case in each failure below, as all cases run through the same lines.
        SCOPED_TRACE(c.what);
        const QString config = WriteConfig(c.xml);
        EXPECT_EQ(Run({config, "/quiet"}), c.exitCode) << Output.toStdString();
        // The configuration is gone after every outcome, refused or delivered.
        EXPECT_FALSE(QFileInfo::exists(config));
        if (c.archive) {
            EXPECT_FALSE(ZipEntries(QString(c.archive).replace("{root}", Box.Root())).isEmpty());
        }
    }
    // The recursive module found b.log in "sub", and both entries are stored without a folder.
    EXPECT_EQ(UnzipList(Box.Root() + "/out/1.zip"), (QStringList{"a.log", "b.log"}));
    EXPECT_EQ(UnzipList(Box.Root() + "/alternate/3.zip"), QStringList{"a.log"});
    // The pipe was left out, and the file collected before it is still in the archive.
    EXPECT_EQ(UnzipList(Box.Root() + "/out/4.zip"), QStringList{"a.log"});
    EXPECT_FALSE(QFileInfo::exists(Box.Root() + "/out/2.zip"));
    // The failed delivery must not have replaced the file that stood in the way.
    EXPECT_EQ(testsupport::ReadFile(Box.Root() + "/blocker"), "a file where a folder should be");
    // Nothing is left in the private folder: no lock, no temporary archive, no copies.
    EXPECT_TRUE(
        QDir(Box.Private()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(Program, ArgumentRefusals) {
    // Without any parameter the refusal is shown in a box; quiet needs a first parameter, even an empty one.
    EXPECT_EQ(Run({"", "/quiet"}), 50006);
    EXPECT_EQ(Run({Box.Root() + "/missing.config", "/quiet"}), 50002);

    const QString config =
        WriteConfig(R"(<Gathrel><Module Checked="1"><ContentSource Path="{root}/a"/></Module>
        <TargetArchive Filename="{root}/x.zip"/></Gathrel>)");
    // The content is valid; write permission for others alone makes the program refuse it, since
    // anyone could have changed it. The added bit leaves the existing permissions in place.
    ASSERT_TRUE(QFile::setPermissions(config, QFile::permissions(config) | QFileDevice::WriteOther));
    // Upper case on purpose: the switch has to work in any case, or the refusal would open a box.
    EXPECT_EQ(Run({config, "/QUIET"}), 50005);
    EXPECT_FALSE(QFileInfo::exists(config));
}

TEST_F(Program, ASecondInstanceLeavesTheFirstOnesLockAlone) {
    // QLockFile creates the lock file but not the folder it goes in.
    ASSERT_TRUE(QDir().mkpath(Box.Private()));
    // This test process holds the lock as a running collection does.
    QLockFile first(Box.Private() + "/Gathrel.LOCK");
    // Zero means the lock never becomes stale through age, so the program cannot take it over on
    // that ground.
    first.setStaleLockTime(0);
    ASSERT_TRUE(first.tryLock(0));
    // isLocked() tells only what this object believes; comparing the file's content shows that the
    // other process did not rewrite it.
    const QByteArray before = testsupport::ReadFile(Box.Private() + "/Gathrel.LOCK");

    Box.MakeFile("logs/a.log");
    const QString config =
        WriteConfig(R"(<Gathrel><Module Checked="1"><ContentSource Path="{root}/logs/*"/></Module>
        <TargetArchive Filename="{root}/x.zip"/></Gathrel>)");
    EXPECT_EQ(Run({config, "/quiet"}), 50001);
    // Even a start that never got to collect removes its configuration.
    EXPECT_FALSE(QFileInfo::exists(config));
    EXPECT_FALSE(QFileInfo::exists(Box.Root() + "/x.zip"));
    EXPECT_TRUE(first.isLocked());
    EXPECT_EQ(testsupport::ReadFile(Box.Private() + "/Gathrel.LOCK"), before);
    first.unlock();

    // Once it is released the next one runs.
    const QString again =
        WriteConfig(R"(<Gathrel><Module Checked="1"><ContentSource Path="{root}/logs/*"/></Module>
        <TargetArchive Filename="{root}/x.zip"/></Gathrel>)");
    EXPECT_EQ(Run({again, "/quiet"}), 50000);
}

namespace {

// Writes a trace, because 50102 alone does not say why a collection failed; the tests below look
// for the reason in it.
const char* const kLoggedRun =
    R"(<Gathrel LoggingFilePath="{root}/trace"><Module Checked="1"><ContentSource Path="{root}/logs/*.log"/>
       </Module><TargetArchive Filename="{root}/out/Qel.zip"/></Gathrel>)";

// Joins all files below the folder, so a test need not know how the trace files are named or
// nested. A folder that does not exist gives an empty text.
QString TraceText(const QString& folder) {
    QString text;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        text += QString::fromUtf8(testsupport::ReadFile(it.next()));
    return text;
}

} // namespace

TEST_F(Program, TwoCollectionsToOneNameBothDeliver) {
    Box.MakeFile("logs/a.log", "alpha");
    // The console names archives to the minute; the alternate folder holds one of that name as well.
    const QString earlier = Box.MakeFile("alternate/Qel.zip", "earlier");
    const char* const xml =
        R"(<Gathrel LoggingFilePath="{root}/trace"><Module Checked="1"><ContentSource Path="{root}/logs/*.log"/>
           </Module><TargetArchive Filename="{root}/out/Qel.zip" AlternateLocation="{root}/alternate"/></Gathrel>)";
    // Each run gets a freshly written configuration; the two are otherwise identical.
    EXPECT_EQ(Run({WriteConfig(xml), "/quiet"}), 50000) << Output.toStdString();
    EXPECT_EQ(Run({WriteConfig(xml), "/quiet"}), 50000) << Output.toStdString();
    EXPECT_EQ(UnzipRead(Box.Root() + "/out/Qel.zip", "a.log"), QByteArray("alpha"));
    // The second archive gets a free name beside the first. It neither replaces that one nor moves
    // to the alternate folder, whose older file stays as it was.
    EXPECT_EQ(UnzipRead(Box.Root() + "/out/Qel (2).zip", "a.log"), QByteArray("alpha"));
    EXPECT_EQ(testsupport::ReadFile(earlier), "earlier");
    const QString trace = TraceText(Box.Root() + "/trace");
    EXPECT_TRUE(trace.contains("File saved under a free name: " + Box.Root() + "/out/Qel (2).zip"))
        << trace.toStdString();
    EXPECT_TRUE(
        QDir(Box.Private()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(Program, RefusedStartsDeleteOnlyTheUsersOwnConfiguration) {
    // Opening a pipe for reading waits for a writer, and none exists here, so the program has to
    // look at the file type first.
    const QString pipe = Box.Root() + "/exchange/pipe.config";
    ASSERT_TRUE(MakeFifo(pipe));
    EXPECT_EQ(Run({pipe, "/quiet"}), 50002);
    // The path still names the pipe: what is not a regular file is refused without being deleted.
    EXPECT_EQ(FileType(pipe), unsigned(S_IFIFO));

    const QString device = Box.Root() + "/exchange/device";
    // Creating a device node needs root, so the device checks run only where that worked.
    const bool haveDevice = MakeDeviceNode(device);
    if (haveDevice) {
        EXPECT_EQ(Run({device, "/quiet"}), 50002);
        EXPECT_EQ(FileType(device), unsigned(S_IFCHR));
    }

    // Refused because another collection runs.
    ASSERT_TRUE(QDir().mkpath(Box.Private()));
    QLockFile running(Box.Private() + "/Gathrel.LOCK");
    running.setStaleLockTime(0);
    ASSERT_TRUE(running.tryLock(0));
    // The lock now gives the reason, 50001 instead of 50002. This is a separate way out of the
    // program, and it must spare the pipe as well.
    EXPECT_EQ(Run({pipe, "/quiet"}), 50001);
    EXPECT_EQ(FileType(pipe), unsigned(S_IFIFO));
    if (haveDevice) {
        EXPECT_EQ(Run({device, "/quiet"}), 50001);
        EXPECT_EQ(FileType(device), unsigned(S_IFCHR));
    }
    const QString own = WriteConfig("<Gathrel/>");
    EXPECT_EQ(Run({own, "/quiet"}), 50001);
    EXPECT_FALSE(QFileInfo::exists(own)); // it may hold a password
    // Skipped only at the end, after everything that needs no root has been checked.
    if (!haveDevice) GTEST_SKIP() << "device nodes need root; the pipes were checked";
}

TEST_F(Program, AnUnusablePrivateFolderIsAFailedCollectionNotAnotherRunning) {
    Box.MakeFile("logs/a.log", "alpha");
    // A file under the private folder's name means no lock can be made there. That must not be
    // reported as 50001, which would send the caller waiting for a run that does not exist.
    Box.MakeFile("run/Gathrel", "a file where the private folder should be");
    const QString config = WriteConfig(kLoggedRun);
    EXPECT_EQ(Run({config, "/quiet"}), 50102) << Output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(config));
    EXPECT_FALSE(QFileInfo::exists(Box.Root() + "/out/Qel.zip"));
    const QString trace = TraceText(Box.Root() + "/trace");
    // The trace goes to its own folder, so it can be written although the private one is unusable.
    EXPECT_TRUE(trace.contains("Not a folder: " + Box.Private())) << trace.toStdString();
}

TEST_F(Program, APrivateFolderOfAnotherUserIsAFailedCollectionNotAnotherRunning) {
    Box.MakeFile("logs/a.log", "alpha");
    ASSERT_TRUE(QDir().mkpath(Box.Private()));
    // Checked before the program is started: with the folder still the user's own, the run would
    // simply succeed.
    if (!GiveToAnotherUser(Box.Private())) GTEST_SKIP() << "needs root to give the folder to another user";
    const QString config = WriteConfig(kLoggedRun);
    EXPECT_EQ(Run({config, "/quiet"}), 50102) << Output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(config));
    const QString trace = TraceText(Box.Root() + "/trace");
    // The folder exists here and is a folder; its owner alone is the reason, so the trace text
    // differs from the one above.
    EXPECT_TRUE(trace.contains("Folder not owned by the user: " + Box.Private())) << trace.toStdString();
}
