/*
 * Drives TLogCollector through whole runs on a sandboxed file system and checks its exit codes,
 * notices, audit entries, trace log and the files left behind. A test writes a configuration file,
 * Start accepts or refuses it, PrepareArchiver turns the modules and run options into archive
 * sources, and Finish runs the archiver and fetches the verdict. That order matters: Zipper() is
 * used after PrepareArchiver, and the final exit code is read after ArchiverTerminated. Start
 * deletes the user's own regular configuration file even when it refuses it, so loops write a new
 * one in each pass.
 */
#include "GathrelTestSupport.h"

#include "core/RollingLog2U.h"
#include "log_collector/ArchiverU.h"
#include "log_collector/LogCollector.h"
#include "log_collector/XMLGathrelType.h"
#include "log_collector/uMessageHandler.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <sys/stat.h>

using namespace gathreltest;

namespace {

// Googletest builds a new fixture object for each test, so tests share no files or audit entries.
// The passes of a loop inside one test do share them, which is why some loops clean up or use
// separate names.
class Collector : public ::testing::Test {
protected:
    // Writes a configuration file as the console would, with the sandbox's root for {root}.
    QString WriteConfig(QString xml, const QString& name = "Qel.config") {
        // The substitution is made in the finished text, so {root} may also come from values a
        // test inserted with arg() before the call.
        xml.replace("{root}", Box.Root());
        const QString path = Box.Root() + "/exchange/" + name;
        testsupport::WriteFile(path, xml.toUtf8());
        return path;
    }
    // Runs the prepared archiver to its end and returns the collector's verdict.
    static std::optional<TNotice> Finish(TLogCollector& collector) {
        // The hook refers to this local loop, so it must not fire after Finish has returned; a
        // further run needs a new call of Finish, which replaces the hook. A quit() made before
        // exec() is lost, so the wait relies on the finish call arriving while the loop runs.
        QEventLoop loop;
        collector.OnArchiverFinished = [&] { loop.quit(); };
        collector.StartArchiver();
        loop.exec();
        // Asked for after the loop has ended, as the verdict and the final exit code belong to a
        // completed run.
        return collector.ArchiverTerminated();
    }
    Sandbox Box;
};

// Still contains {root}, so it has to pass through WriteConfig or be replaced by hand, as the size
// limit test does. It is checked, so its files take part in a run.
const char* const kLogsModule =
    R"(<Module Caption="Logs" Checked="true" Visible="true"><ContentSource Path="{root}/logs/*.log"/></Module>)";

} // namespace

// Each row must fail in Start with its own exit code and text. When no configuration could be
// read, the box is shown by default; once one has been parsed, DisplayErrorMsg decides, and /quiet
// suppresses the box even if that attribute is set.
TEST_F(Collector, ConfigurationRefusals) {
    const QString missing = Box.Root() + "/exchange/missing.config";
    const struct {
        const char* what;
        const char* xml; // written to {file}; nullptr: nothing written
        // "{file}" stands for the path of the file written for the row. Rows without a file pass
        // their parameters as they are.
        QStringList parameters;
        int exitCode;
        // "{path}" stands for the first parameter, so the text has to name the very path given on
        // the command line.
        const char* failure;
        // Whether Start must fill in a notice for the user.
        bool box;
    } cases[] = {
        {"no path", nullptr, {}, 50006, "File name not supplied.", true},
        {"empty path", nullptr, {""}, 50006, "File name not supplied.", true},
        {"missing file", nullptr, {missing}, 50002, "File doesn't exist: {path}", true},
        {"not XML", "<Gathrel><Module>", {"{file}"}, 50005, "Invalid configuration file: \n{path}", true},
        {"another root", "<Fenmoor/>", {"{file}"}, 50005, "Invalid configuration file: \n{path}", true},
        {"only empty sources",
         R"(<Gathrel><Module><ContentSource Path=""/></Module><TargetArchive Filename="x.zip"/></Gathrel>)",
         {"{file}"},
         50003,
         "File does not contain any content information",
         false},
        {"no target element",
         R"(<Gathrel DisplayErrorMsg="true"><Module><ContentSource Path="a"/></Module></Gathrel>)",
         {"{file}"},
         50004,
         "File does not contain any target file information",
         true},
        {"no name, read-only",
         R"(<Gathrel><Module><ContentSource Path="a"/></Module><TargetArchive/></Gathrel>)",
         {"{file}"},
         50004,
         "File does not contain any target file information",
         false},
        {"no name while auto",
         R"(<Gathrel AutoStart="1"><Module><ContentSource Path="a"/></Module><TargetArchive Read_Only="0"/></Gathrel>)",
         {"{file}"},
         50004,
         "File does not contain any target file information",
         false},
        {"no name while hidden",
         R"(<Gathrel MainDisplay="false"><Module><ContentSource Path="a"/></Module><TargetArchive Read_Only="0"/></Gathrel>)",
         {"{file}"},
         50004,
         "File does not contain any target file information",
         false},
        {"no name while quiet",
         R"(<Gathrel DisplayErrorMsg="1"><Module><ContentSource Path="a"/></Module><TargetArchive Read_Only="0"/></Gathrel>)",
         {"{file}", "/quiet"},
         50004,
         "File does not contain any target file information",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = c.xml ? WriteConfig(c.xml) : QString();
        QStringList parameters = c.parameters;
        parameters.replaceInStrings("{file}", file);
        // value(0) gives an empty string for an empty list instead of failing, which the "no path"
        // row needs.
        const QString path = parameters.value(0);

        // A new collector for each row, so no exit code or failure text is carried over from the
        // row before.
        TLogCollector collector;
        std::optional<TNotice> notice;
        EXPECT_FALSE(collector.Start(ParseGathrelCommandLine(parameters), notice));
        EXPECT_EQ(collector.ExitCode(), c.exitCode);
        EXPECT_TRUE(collector.Refused());
        const QString failure = QString(c.failure).replace("{path}", path);
        EXPECT_EQ(collector.FailureText(), failure);
        // A failure here ends the test, so the text and icon are compared just for rows that
        // expect a box.
        ASSERT_EQ(notice.has_value(), c.box);
        if (notice) {
            EXPECT_EQ(notice->Text, "Unable to load config file, application will terminate.\n" + failure);
            EXPECT_EQ(notice->Icon, niError);
        }
        // A refused configuration is deleted too. As the audit list below must stay empty, that
        // deletion leaves no entry, unlike the deletion of an accepted one.
        if (!file.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(file)) << "the configuration file stays";
        }
        // Box.Audit collects over the whole loop, so an entry written by one row would also fail
        // the rows after it.
        EXPECT_TRUE(Box.Audit.Entries().empty()); // no writer before the configuration is accepted
    }
}

// The content would be accepted, so the write permission for others is the one reason for the
// refusal. It shares exit code 50005 with files that are not valid configurations, and the file is
// still deleted.
TEST_F(Collector, AConfigurationOthersMayWriteIsRefused) {
    const QString path =
        WriteConfig(QString("<Gathrel>") + kLogsModule + R"(<TargetArchive Filename="x.zip"/></Gathrel>)");
    // Adds the bit to the present permissions, so the owner can still read the file and the
    // refusal cannot come from a failed open.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOther));
    TLogCollector collector;
    std::optional<TNotice> notice;
    // Without /quiet a refusal with 50005 brings a box, as the table of refusals shows.
    EXPECT_FALSE(collector.Start(ParseGathrelCommandLine({path, "/quiet"}), notice));
    EXPECT_EQ(collector.ExitCode(), 50005);
    EXPECT_FALSE(notice.has_value());
    EXPECT_FALSE(QFileInfo::exists(path));
}

// The rows also cover letter case: kELDRY still gives the source Keldry_Gathrel, while ServerMode
// "S" gives SUB and "s" gives PUB.
TEST_F(Collector, AnAcceptedConfigurationIsDeletedAndAudited) {
    const struct {
        const char* attributes;
        const char* source;
        const char* role;
    } cases[] = {
        {R"(Product="kELDRY" ServerMode="S")", "Keldry_Gathrel", "SUB"},
        {R"(Product="Tesmara" ServerMode="s")", "Tesmara_Gathrel", "PUB"},
    };
    for (const auto& c : cases) {
        const QString path = WriteConfig(QString("<Gathrel %1>").arg(c.attributes) + kLogsModule +
                                         R"(<TargetArchive Filename="%TMP%/x.zip"/></Gathrel>)");
        // A recorder for this pass alone, so the count of one entry also holds in the second pass.
        // Declared before the collector, it is destroyed after it and outlives any entry the
        // collector writes.
        RecordedAudit audit;
        TLogCollector collector;
        std::optional<TNotice> notice;
        ASSERT_TRUE(collector.Start(ParseGathrelCommandLine({path}), notice)) << c.source;
        EXPECT_EQ(collector.ExitCode(), 0);
        EXPECT_FALSE(QFileInfo::exists(path));
        const std::vector<AuditEntry> entries = audit.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].Source, QString(c.source));
        // Only the beginning is compared, so text may follow the details. For the first row it
        // reads 6;IOOperation;SUB;[EventType=DeleteFile] and so on, with the path of the
        // configuration in the details.
        EXPECT_TRUE(
            entries[0].Text.startsWith(QString("6;IOOperation;%1;[EventType=DeleteFile][EventStatus=Success]"
                                               "[AuditDetails=%2 deleted successfully]")
                                           .arg(c.role, path)));
        EXPECT_TRUE(collector.Receiver()->Initialised());
        ASSERT_EQ(collector.Modules().size(), 1u);
        // The pattern is kept as it was written; loading does not expand the wildcard, and logs/
        // does not even exist here.
        EXPECT_EQ(collector.Modules()[0]->ContentSources, QStringList{Box.Root() + "/logs/*.log"});
    }
}

// Calls LoadConfiguration directly, without a command line. A module counts as having content when
// at least one ContentSource path is not empty; a ConfigFile alone does not save it, as the module
// "Empty" shows.
TEST_F(Collector, ModulesWithoutContentAreDroppedAndTheOthersKeepTheirOrder) {
    const QString path = WriteConfig(R"(<Gathrel>
        <Module Caption="Empty"><ContentSource Path=""/><ConfigFile Path="c.config"/></Module>
        <Module Caption="First" Recursive="1" Read_Only="1"><ContentSource Path=""/><ContentSource Path="a/*.log"/>
          <ConfigFile Path=""/><ConfigFile Path="a.config"/><ApplicationScreenshot Path="%TMP%/Qel.bmp"/></Module>
        <Module Caption="Second" Visible="1" Checked="1"><ContentSource Path="b/*"/></Module>
        <TargetArchive Filename="x.zip"/></Gathrel>)");
    TLogCollector collector;
    ASSERT_TRUE(collector.LoadConfiguration(path));
    auto& modules = collector.Modules();
    // Must hold before the list is indexed, so a wrong size ends the test here instead of reading
    // past the end.
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_EQ(modules[0]->Caption, "First");
    EXPECT_TRUE(modules[0]->Recursive);
    EXPECT_TRUE(modules[0]->ReadOnly);
    EXPECT_FALSE(modules[0]->Visible);
    // The empty path beside the usable one is dropped, so later steps get no empty source. The
    // same goes for the configuration files below.
    EXPECT_EQ(modules[0]->ContentSources, QStringList{"a/*.log"});
    EXPECT_EQ(modules[0]->ConfigFiles, QStringList{"a.config"});
    // %TMP% is still unexpanded after loading; the screenshot test shows it resolved in the
    // archive sources.
    EXPECT_EQ(modules[0]->AppScreenshotPath, "%TMP%/Qel.bmp");
    EXPECT_EQ(modules[1]->Caption, "Second");
    EXPECT_TRUE(modules[1]->Checked);
}

// Covers the end of a run by two questions: where the archive went and whether problems occurred.
// 50000 and 50105 are delivery to the target, 50103 and 50104 delivery to the alternate location,
// 50100 to 50102 no delivery.
TEST_F(Collector, OutcomesOfARun) {
    Box.MakeFile("logs/a.log", "alpha");
    Box.MakeFile("busy/dead.txt");
    ASSERT_TRUE(MakeFifo(Box.Root() + "/logs/pipe.log")); // can be neither opened nor copied
    // A plain file cannot hold entries, so a target such as {root}/blocker/3.zip cannot be
    // written, whatever rights the test runs with. The rows then depend on whether an alternate
    // location is given.
    Box.MakeFile("blocker", "a file where a folder should be");
    const struct {
        const char* what;
        const char* module;
        const char* target;
        const char* alternate;
        bool cancel;
        int exitCode;
        const char* notice; // nullptr: no box
    } cases[] = {
        {"delivered", R"(<ContentSource Path="{root}/logs/a.log"/>)", "{root}/out/1.zip", "", false, 50000,
         "File collection completed."},
        {"delivered with problems", R"(<ContentSource Path="{root}/logs/*.log"/>)", "{root}/out/2.zip", "",
         false, 50105, "File collection completed.\nSome errors were found."},
        {"alternate", R"(<ContentSource Path="{root}/logs/a.log"/>)", "{root}/blocker/3.zip", "{root}/alt",
         false, 50103, "File collection completed.\nFile saved in the alternate location: \n{root}/alt"},
        {"alternate with problems", R"(<ContentSource Path="{root}/logs/*.log"/>)", "{root}/blocker/4.zip",
         "{root}/alt", false, 50104,
         "File collection completed.\nFile saved in the alternate location: \n{root}/alt\nSome errors were "
         "found."},
        {"nothing collected", R"(<ContentSource Path="{root}/logs/*.none"/>)", "{root}/out/5.zip", "", false,
         50100, "File collection failed.No files to collect."},
        {"not delivered", R"(<ContentSource Path="{root}/logs/a.log"/>)", "{root}/blocker/6.zip", "", false,
         50102, "File collection failed."},
        {"cancelled", R"(<ContentSource Path="{root}/logs/a.log"/>)", "{root}/out/7.zip", "", true, 50101,
         "Terminated by the user."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both message attributes are on, so every outcome in the table has to bring a box. The
        // {root} inside the inserted values is replaced afterwards by WriteConfig.
        const QString path = WriteConfig(QString(R"(<Gathrel DisplayCompletionMsg="1" DisplayErrorMsg="1">
            <Module Checked="1">%1</Module><TargetArchive Filename="%2" AlternateLocation="%3"/></Gathrel>)")
                                             .arg(c.module, c.target, c.alternate));
        TLogCollector collector;
        std::optional<TNotice> notice;
        ASSERT_TRUE(collector.Start(ParseGathrelCommandLine({path}), notice));
        collector.EnterMessageLoop();
        // The run takes its target from the options, and the table's text has not gone through
        // WriteConfig, so {root} is replaced here by hand.
        collector.PrepareArchiver(RunTo(QString(c.target).replace("{root}", Box.Root())), {});
        // Set between preparing and starting, so the cancellation is in place before the first
        // file and the outcome does not depend on timing.
        if (c.cancel) collector.Zipper()->SetCancelled(true);
        notice = Finish(collector);
        EXPECT_EQ(collector.ExitCode(), c.exitCode);
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->Text, QString(c.notice).replace("{root}", Box.Root()));
        // 50000, 50103, 50104 and 50105 delivered an archive and get the information icon, even
        // with problems; 50100, 50101 and 50102 get the error icon.
        EXPECT_EQ(notice->Icon, c.exitCode == 50000 || c.exitCode > 50102 ? niInformation : niError);
    }
}

// The first pass succeeds without DisplayCompletionMsg. The second is cancelled by the session
// end, where DisplayErrorMsg="1" would otherwise ask for a box, yet none may appear.
TEST_F(Collector, NoBoxesAfterTheSessionEndedOrWhenTheyAreNotWanted) {
    Box.MakeFile("logs/a.log");
    for (bool sessionEnded : {false, true}) {
        const QString path = WriteConfig(QString(R"(<Gathrel DisplayErrorMsg="1">)") + kLogsModule +
                                         R"(<TargetArchive Filename="{root}/out.zip"/></Gathrel>)");
        TLogCollector collector;
        std::optional<TNotice> notice;
        ASSERT_TRUE(collector.Start(ParseGathrelCommandLine({path}), notice));
        collector.EnterMessageLoop();
        collector.PrepareArchiver(RunTo(Box.Root() + "/out.zip"), {});
        // Comes after PrepareArchiver, so there is a run to cancel; it ends with 50101, the same
        // code as a cancellation by the user.
        if (sessionEnded) collector.ShutDownNotice();
        notice = Finish(collector);
        // Delivered without problems and no completion box asked for; or cancelled by the session end.
        EXPECT_FALSE(notice.has_value());
        EXPECT_EQ(collector.ExitCode(), sessionEnded ? 50101 : 50000);
        // Removes the first pass's archive, so the second pass starts without an existing target.
        QFile::remove(Box.Root() + "/out.zip");
    }
}

// With no archiver prepared there is nothing to cancel or wait for, so the notice has to ask for
// the close at once, and just one time.
TEST_F(Collector, ASessionEndBeforeAnyRunClosesTheWindow) {
    TLogCollector collector;
    int closeRequests = 0;
    collector.OnCloseRequest = [&] { ++closeRequests; };
    collector.ShutDownNotice();
    EXPECT_EQ(closeRequests, 1);
    EXPECT_TRUE(collector.ShutDown());
}

// With a date range the wildcard source is replaced by one source for each matching file. The two
// files named a.log are the trap: logs/a.log is in range, logs/sub/a.log is not.
TEST_F(Collector, DateRangeTakesEachFileFoundOnce) {
    const QDateTime inRange(QDate(2001, 6, 1), QTime(12, 0));
    const QDateTime outside(QDate(1999, 6, 1), QTime(12, 0));
    SetLastWrite(Box.MakeFile("logs/a.log"), inRange);
    SetLastWrite(Box.MakeFile("logs/sub/a.log"), outside);
    SetLastWrite(Box.MakeFile("logs/sub/b.log"), inRange);
    const QString path = WriteConfig(R"(<Gathrel IncludePaths="1"><Module Checked="1" Recursive="1">
        <ContentSource Path="{root}/logs/*.log"/></Module><TargetArchive Filename="{root}/out.zip"/></Gathrel>)");
    TLogCollector collector;
    std::optional<TNotice> notice;
    ASSERT_TRUE(collector.Start(ParseGathrelCommandLine({path}), notice));

    TRunOptions options = RunTo(Box.Root() + "/out.zip");
    options.DateRange = true;
    options.Start = QDateTime(QDate(2001, 1, 1), QTime(0, 0));
    // Reaches to the last millisecond of the day, so files written on the final day still count.
    options.End = QDateTime(QDate(2001, 12, 31), QTime(23, 59, 59, 999));
    collector.PrepareArchiver(options, {});
    QStringList sources;
    for (const TArchiveSource& s : collector.Zipper()->Sources)
        sources << s.Path + (s.Flag ? " (recursive)" : "");
    // The sources must not carry the recursive flag. If logs/a.log were searched for recursively,
    // it could also match logs/sub/a.log and bring in the file outside the range.
    EXPECT_EQ(sources, (QStringList{Box.Root() + "/logs/a.log", Box.Root() + "/logs/sub/b.log"}));
    Finish(collector);
    EXPECT_EQ(collector.ExitCode(), 50000);
    // IncludePaths keeps the folders in the entry names, but without the leading slash, which
    // mid(1) removes: /x/logs/a.log is stored as x/logs/a.log.
    EXPECT_EQ(ZipEntries(Box.Root() + "/out.zip"),
              (QStringList{(Box.Root() + "/logs/a.log").mid(1), (Box.Root() + "/logs/sub/b.log").mid(1)}));

    // A range whose start is not before its end takes nothing from the content sources.
    options.Start = options.End;
    // Preparing again on the same collector must also discard the sources of the earlier run, or
    // the list would not be empty.
    collector.PrepareArchiver(options, {});
    EXPECT_TRUE(collector.Zipper()->Sources.isEmpty());
}

// Fixes the order of the sources: for each checked module its content, its configuration files and
// its application screenshot, with the desktop image following once after the first module. The
// unchecked module adds nothing.
TEST_F(Collector, ScreenshotsAndConfigurationFilesFollowTheOptions) {
    const QString appShot = Box.MakeFile("tmp/Qel.bmp", "BM");
    const QString path = WriteConfig(R"(<Gathrel Password="pw">
        <Module Checked="1"><ContentSource Path="{root}/a/*"/><ConfigFile Path="{root}/a.config"/>
          <ApplicationScreenshot Path="%TMP%/Qel.bmp"/></Module>
        <Module Checked="1"><ContentSource Path="{root}/b/*"/><ApplicationScreenshot Path="%TMP%/Qel.bmp"/></Module>
        <Module Checked="0"><ContentSource Path="{root}/c/*"/></Module>
        <TargetArchive Filename="{root}/out.zip"/></Gathrel>)");
    TLogCollector collector;
    std::optional<TNotice> notice;
    ASSERT_TRUE(collector.Start(ParseGathrelCommandLine({path}), notice));

    int desktopCaptures = 0;
    TCaptureHooks hooks;
    // Supplies a small image in place of a real screen, so the test needs no display, and counts
    // the calls.
    hooks.CaptureDesktop = [&](QImage& image) {
        ++desktopCaptures;
        image = QImage(4, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        return true;
    };
    hooks.ClipboardImage = [](QImage&) { return false; }; // nothing on the clipboard
    TRunOptions options = RunTo(Box.Root() + "/out.zip");
    options.IncludeConfig = options.IncludeAppScreenshot = options.IncludeDesktopScreenshot = true;
    options.IncludeClipboard = options.IncludePassword = true;
    collector.PrepareArchiver(options, hooks);

    const QString desktop = Box.Temp() + "/BrenvikDesktop.bmp";
    QStringList sources;
    for (const TArchiveSource& s : collector.Zipper()->Sources)
        sources << s.Path;
    // The second module names the same screenshot again, so it is listed twice here, while the
    // archive below holds it once.
    EXPECT_EQ(sources, (QStringList{Box.Root() + "/a/*", Box.Root() + "/a.config", appShot, desktop,
                                    Box.Root() + "/b/*", appShot}));
    // Two checked modules take part, but the desktop belongs to the run and is captured a single
    // time.
    EXPECT_EQ(desktopCaptures, 1);
    EXPECT_EQ(collector.DesktopImagePath(), desktop);
    // A picture of the desktop may show private content, so only its owner may read or write the
    // file.
    EXPECT_EQ(Mode(desktop), 0600u);
    // The hook reported no image, so there must be neither a path nor an empty file left from the
    // attempt.
    EXPECT_TRUE(collector.ClipboardImagePath().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Box.Temp() + "/BrenvikClipboard.bmp"));

    Finish(collector);
    // The folders a and b and a.config do not exist, so just the two images are stored. Without
    // IncludePaths the entries have bare file names.
    EXPECT_EQ(ZipEntries(Box.Root() + "/out.zip"), (QStringList{"Qel.bmp", "BrenvikDesktop.bmp"}));
    EXPECT_EQ(ZipRead(Box.Root() + "/out.zip", "Qel.bmp", "pw"), QByteArray("BM"));
    EXPECT_FALSE(QFileInfo::exists(desktop)); // the run's own images go when it ends
    // The application made this image, not the run, so it must survive the clean-up that removes
    // the desktop image.
    EXPECT_TRUE(QFileInfo::exists(appShot));
}

// A real password is masked in the log, while "*" and an empty password are written as they stand.
// Masking must touch the logged text alone, since the run still needs the password.
TEST_F(Collector, TheTraceLogNeverShowsThePassword) {
    const struct {
        const char* password;
        const char* logged;
    } cases[] = {{"hunter2", "--removed--"}, {"*", "*"}, {"", ""}};
    for (const auto& c : cases) {
        // Gives each password its own log folder. The hash keeps the password out of the folder
        // name; a path containing hunter2 could be quoted in the log and fail the check below.
        const QString logs = Box.Root() + "/trace-" + QString::number(qHash(QString(c.password)));
        const QString path =
            WriteConfig(QString(R"(<Gathrel Password="%1" LoggingFilePath="%2">)").arg(c.password, logs) +
                        kLogsModule + R"(<TargetArchive Filename="{root}/out.zip"/></Gathrel>)");
        TLogCollector collector;
        std::optional<TNotice> notice;
        ASSERT_TRUE(collector.Start(ParseGathrelCommandLine({path}), notice));
        EXPECT_EQ(collector.Password(), QString(c.password));
        collector.WriteLog("a line");
        ASSERT_NE(collector.TraceLog(), nullptr);
        // Read while the collector still exists, so its lines have to reach the file as they are
        // written, not when the log is closed.
        const QString written = QString::fromUtf8(testsupport::ReadFile(collector.TraceLog()->LogFileName()));
        EXPECT_TRUE(written.contains(QString(R"(Password="%1")").arg(c.logged))) << written.toStdString();
        EXPECT_TRUE(written.contains("Config file loaded: "));
        EXPECT_TRUE(written.contains("a line"));
        // The check makes sense for this password alone: every text contains the empty string, and
        // "*" is expected in the log.
        if (QString(c.password) == "hunter2") {
            EXPECT_FALSE(written.contains("hunter2"));
        }
        EXPECT_EQ(collector.Config()->Password(), QString(c.password)); // the run still has it
    }
}

namespace {

// The source folder need not exist, as Start loads the configuration without collecting anything.
// There is no {root} in it, so it can be written without WriteConfig.
const char* const kValidConfig =
    R"(<Gathrel><Module Checked="1"><ContentSource Path="/nowhere/*.log"/></Module><TargetArchive Filename="x.zip"/></Gathrel>)";

// One kind of object placed at the configuration path, with the exit code Start must give and
// whether the path must be gone afterwards.
struct DeletionCase {
    const char* what;
    std::function<bool(const QString& path)> make; // false: cannot be arranged here
    int exitCode;                                  // 0: accepted
    bool deleted;
};

// Starts a collector on each prepared path and checks whether the path is still there afterwards, as what
// it was.
void CheckDeletion(const Sandbox& box, const std::vector<DeletionCase>& cases) {
    int n = 0;
    for (const DeletionCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Numbered paths, as objects that must be kept would otherwise be in the way of the next
        // case.
        const QString path = box.Root() + QString("/exchange/%1.config").arg(++n);
        QDir().mkpath(box.Root() + "/exchange");
        // A failed ASSERT leaves this function but not the test that called it, so checks after
        // the call still run.
        ASSERT_TRUE(c.make(path));
        // Taken before Start and without following links, so a link counts as a link. A kept path
        // must show the same type afterwards, which also reveals a link replaced by a regular
        // file.
        const unsigned type = FileType(path);
        TLogCollector collector;
        std::optional<TNotice> notice;
        EXPECT_EQ(collector.Start(ParseGathrelCommandLine({path, "/quiet"}), notice), c.exitCode == 0);
        EXPECT_EQ(collector.ExitCode(), c.exitCode);
        if (c.deleted) {
            EXPECT_EQ(FileType(path), 0u) << "the configuration stays";
        } else {
            EXPECT_EQ(FileType(path), type) << "deleted or replaced";
        }
    }
}

} // namespace

// Deletion depends on what stands at the path, not on whether the content is valid: the user's
// text file is refused and deleted, while a link to a valid configuration is refused and kept.
TEST_F(Collector, OnlyTheUsersOwnRegularConfigurationIsDeleted) {
    const QString linked = Box.MakeFile("elsewhere/linked.config", kValidConfig);
    const QString pipeTarget = Box.Root() + "/elsewhere/pipe";
    // A plain open for reading waits until a pipe has a writer, and none exists here, so the test
    // would hang if Start opened a pipe that way. Pipes are answered with 50002, like a missing
    // file.
    ASSERT_TRUE(MakeFifo(pipeTarget));
    CheckDeletion(Box, {
                           {"the user's configuration",
                            [](const QString& p) {
                                testsupport::WriteFile(p, kValidConfig);
                                return true;
                            },
                            0, true},
                           {"the user's plain text file",
                            [](const QString& p) {
                                testsupport::WriteFile(p, "shopping list");
                                return true;
                            },
                            50005, true},
                           {"a pipe", [](const QString& p) { return MakeFifo(p); }, 50002, false},
                           {"a link to the user's configuration",
                            [&](const QString& p) { return QFile::link(linked, p); }, 50005, false},
                           {"a link to a pipe", [&](const QString& p) { return QFile::link(pipeTarget, p); },
                            50002, false},
                       });
    // The link's target must be untouched as well, neither deleted nor emptied through the link.
    EXPECT_EQ(testsupport::ReadFile(linked), kValidConfig);
    EXPECT_EQ(FileType(pipeTarget), unsigned(S_IFIFO));
}

// Root could delete both objects, so their survival has to come from Start's own decision and not
// from missing rights.
TEST_F(Collector, ADeviceOrAnotherUsersFileNamedAsConfigurationIsKept) {
    {
        // Tries both operations on a throwaway file first, so a system that does not allow them
        // skips the test; inside CheckDeletion the same refusal would count as a failure.
        const QString probe = Box.Root() + "/probe";
        if (!MakeDeviceNode(probe) || !GiveToAnotherUser(probe))
            GTEST_SKIP() << "needs root to make a device node and a file of another user";
        QFile::remove(probe);
    }
    CheckDeletion(Box,
                  {
                      {"a device node", [](const QString& p) { return MakeDeviceNode(p); }, 50002, false},
                      {"another user's configuration",
                       [](const QString& p) {
                           testsupport::WriteFile(p, kValidConfig);
                           return GiveToAnotherUser(p);
                       },
                       50005, false},
                  });
}

// A file was found but no archive could be made, so the result must be 50102 and not the 50100 of
// an empty collection. The short notice leaves the cause to the trace log.
TEST_F(Collector, AFailedTemporaryArchiveIsAFailedCollectionWithItsReasonLogged) {
    Box.MakeFile("logs/a.log", "alpha");
    // A folder where the temporary archive should be written: the archive cannot be made.
    ASSERT_TRUE(QDir().mkpath(Box.Temp() + "/Gathrel/GathrelTemp.zip"));
    const QString logs = Box.Root() + "/trace";
    const QString path =
        WriteConfig(QString(R"(<Gathrel DisplayErrorMsg="1" LoggingFilePath="%1">)").arg(logs) + kLogsModule +
                    R"(<TargetArchive Filename="{root}/out.zip"/></Gathrel>)");
    TLogCollector collector;
    std::optional<TNotice> notice;
    ASSERT_TRUE(collector.Start(ParseGathrelCommandLine({path}), notice));
    collector.EnterMessageLoop();
    collector.PrepareArchiver(RunTo(Box.Root() + "/out.zip"), {});
    notice = Finish(collector);
    EXPECT_EQ(collector.ExitCode(), 50102);
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->Text, "File collection failed.");
    ASSERT_NE(collector.TraceLog(), nullptr);
    const QString written = QString::fromUtf8(testsupport::ReadFile(collector.TraceLog()->LogFileName()));
    EXPECT_TRUE(written.contains("Archive failed: ")) << written.toStdString();
    // The log has to name the temporary archive, as that is the path a maintainer must look at,
    // not the target.
    EXPECT_TRUE(written.contains(Box.Temp() + "/Gathrel/GathrelTemp.zip")) << written.toStdString();
    EXPECT_FALSE(written.contains("No files to collect")) << written.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Box.Root() + "/out.zip"));
}

// The file is well-formed and complete, so its size is the one ground for refusal. Its
// LoggingFilePath must not take effect: nothing from a refused file may create a log.
TEST_F(Collector, AConfigurationOverTheSizeLimitIsRefusedAndNotLogged) {
    const QString logs = Box.Root() + "/trace";
    // Built as bytes and with {root} replaced here, because the padding is computed from the exact
    // length and a later substitution would change it.
    QByteArray xml = QString(R"(<Gathrel LoggingFilePath="%1" DisplayErrorMsg="1">)").arg(logs).toUtf8() +
                     QByteArray(kLogsModule).replace("{root}", Box.Root().toUtf8()) +
                     R"(<TargetArchive Filename="x.zip"/><!--)";
    // The closing text "--></Gathrel>" is 13 bytes long. With 300 bytes so far and a limit L, the
    // padding is L + 1 - 300 - 13 = L - 312 bytes, and 300 + L - 312 + 13 gives L + 1, one byte
    // over the limit.
    xml += QByteArray(XML_FILE_SIZE_LIMIT + 1 - xml.size() - 13, 'x') + "--></Gathrel>";
    ASSERT_EQ(xml.size(), XML_FILE_SIZE_LIMIT + 1);
    const QString path = Box.MakeFile("exchange/big.config", xml);
    TLogCollector collector;
    std::optional<TNotice> notice;
    EXPECT_FALSE(collector.Start(ParseGathrelCommandLine({path}), notice));
    EXPECT_EQ(collector.ExitCode(), 50005);
    EXPECT_FALSE(collector.LoggingOn());
    EXPECT_FALSE(QFileInfo::exists(logs)) << "the trace log was written";
    EXPECT_FALSE(QFileInfo::exists(path));
}

// With 2000 modules a single walk makes 2000 visits, while restarting for each module would make
// about 2000 * 2000 = 4,000,000.
TEST_F(Collector, LoadingReadsEachModuleElementOnce) {
    // Counted, not timed: a walk that starts again from the first module for every module reads n * n.
    const int n = 2000;
    QString xml = "<Gathrel>";
    for (int i = 0; i < n; ++i)
        xml += QString(R"(<Module Caption="m%1"><ContentSource Path=""/><ContentSource Path="a%1"/>)"
                       R"(<ConfigFile Path="c%1"/></Module>)")
                   .arg(i);
    xml += R"(<TargetArchive Filename="x.zip"/></Gathrel>)";
    const QString path = WriteConfig(xml);
    TLogCollector collector;
    ASSERT_TRUE(collector.LoadConfiguration(path));
    ASSERT_EQ(collector.Modules().size(), size_t(n));
    // The last module is the one a faulty walk would most likely miss or mix up, so its caption,
    // source and configuration file must all carry the number 1999.
    EXPECT_EQ(collector.Modules().back()->Caption, QString("m%1").arg(n - 1));
    EXPECT_EQ(collector.Modules().back()->ContentSources, QStringList{QString("a%1").arg(n - 1)});
    EXPECT_EQ(collector.Modules().back()->ConfigFiles, QStringList{QString("c%1").arg(n - 1)});

    TXMLModuleTypeList* modules = collector.Config()->Module();
    // Read before the loop below calls Items(), so those lookups cannot add to the count left by
    // loading.
    EXPECT_EQ(modules->ElementVisits(), n);
    int64_t sources = 0, configFiles = 0;
    for (int i = 0; i < n; ++i) {
        sources += modules->Items(i)->ContentSource()->ElementVisits();
        configFiles += modules->Items(i)->ConfigFile()->ElementVisits();
    }
    // Each module has two ContentSource elements, and the empty one is visited too although it is
    // dropped: 2 * 2000 = 4000 visits.
    EXPECT_EQ(sources, 2 * n);
    EXPECT_EQ(configFiles, n);
}
