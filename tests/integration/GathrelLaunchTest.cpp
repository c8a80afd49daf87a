/*
 * Exports a collection configuration into a temporary profile and checks the files, names,
 * permissions, captions and error texts that result. The fixture points the environment at that
 * profile, parses a settings element and fills a port whose callbacks stand in for the window, the
 * error display and the clock. A test then adjusts the parameters or the element, calls the export
 * and looks at both the disk and what the callbacks recorded. The export writes into the
 * parameters and the element too, so cases that share an element must set whatever they depend on.
 * Two plain tests check the cleaning of name parts and the texts of exit codes.
 */
#include "TestSupport.h"

#include "integration/GathrelLaunch.h"
#include "log_collector/GathrelExitCodes.h"
#include "log_collector/GathrelFiles.h"
#include "log_collector/XMLGathrelType.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Uses lstat, so a symbolic link is judged itself and not by its target. A missing path gives
// 0xFFFFFFFF, which no real mode can equal, since the mask keeps a result at 07777 or below.
unsigned Mode(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0xFFFFFFFF;
    return st.st_mode & 07777;
}

// The console's settings element as a document of its own, as the launch handler makes it.
const char* const kElement = R"(<?xml version="1.0" encoding="UTF-8"?>
<Gathrel MainCaption="Collect" Password="hunter2" LoggingFilePath="/var/log/tesmara">
  <AdvancedOptions Visible="true"/>
  <IncludeAppScreenshot Visible="true"/>
  <Module Caption="Console" Checked="true"><ContentSource Path="%APPDATA%/Quorvel/Tesmara/*.log"/>
    <ApplicationScreenshot Path="%TMP%/Qel.bmp"/></Module>
  <TargetArchive Read_Only="true"/>
</Gathrel>
)";

// A 1x1 bitmap as a fixed capture of the console's window.
const QByteArray kBitmap =
    QByteArray::fromHex("424d3a000000000000003600000028000000010000000100000001001800000000000400"
                        "00000000000000000000000000000000000000ff00");

class Launch : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(Runtime());
        // Owner-only access, mode 0700, is what the XDG rules ask of a runtime directory.
        QFile::setPermissions(Runtime(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        FEnv.Set("XDG_RUNTIME_DIR", Runtime());
        FEnv.Set("USERPROFILE", Profile.Root() + "/home");
        Document.LoadFromXML(kElement);
        // Points into the tree that Document owns, so Document must stay loaded for as long as
        // Element is used.
        Element = GetGathrel(Document);
        Port.MainWindowCaption = [this] { return Caption; };
        // Stores the caption as a window would, so that the getter returns the stamped one while
        // it is set, and records the sequence of changes for the tests.
        Port.SetMainWindowCaption = [this](const QString& c) {
            Caption = c;
            Captions << c;
        };
        Port.CaptureMainWindow = [] { return kBitmap; };
        Port.ShowError = [this](const QString& text) { Errors << text; };
        // A fixed clock makes names predictable. Day, month, hour and minute have one digit each,
        // so the zero padding shows: 20240309 and 0705.
        Port.Now = [] { return QDateTime(QDate(2024, 3, 9), QTime(7, 5, 42)); };
    }
    QString Runtime() const { return Profile.Root() + "/run"; }
    QString Private() const { return Runtime() + "/Gathrel"; }
    // The launch handler's values.
    static TArchiverParams HandlerParams() {
        // Made afresh for most exports because the export fills FinalPathAndFilename, and a path
        // already there is used in place of one built from the parts.
        TArchiverParams params;
        params.TargetFolder = "%USERPROFILE%/Desktop/";
        params.AlternateLocation = "%APPDATA%/Quorvel/Tesmara/Console/";
        params.ModulePrefix = "Qel";
        params.EnvironmentDesc = "jdoe";
        params.AddDate = params.AddTime = params.ShowErrors = true;
        return params;
    }

    // Members are destroyed in reverse order, so the environment entries that hold Profile's paths
    // go before Profile does.
    testsupport::SandboxedProfile Profile;
    testsupport::ScopedEnv FEnv;
    TXMLDocument Document;
    TXMLGathrelType* Element = nullptr;
    TGathrelExportPort Port;
    QString Caption = "Tesmara";
    QStringList Captions, Errors;
};

} // namespace

TEST_F(Launch, WritesAConfigurationTheToolReadsBack) {
    TArchiverParams params = HandlerParams();
    QString configFile;
    ASSERT_TRUE(ExportGathrelConfigFile(Element, params, configFile, Port))
        << Errors.join('\n').toStdString();
    // The target folder is expanded, then the description, date and time are joined by
    // underscores; the seconds, 42 here, are left out.
    const QString archive = Profile.Root() + "/home/Desktop/jdoe_20240309_0705.zip";
    EXPECT_EQ(params.FinalPathAndFilename, archive);
    EXPECT_EQ(configFile, Private() + "/Gathrel/Qel.config");
    // The configuration carries the element's password, so both folders are 0700 and the file
    // 0600: nobody but the owner can read them.
    EXPECT_EQ(Mode(Private()), 0700u);
    EXPECT_EQ(Mode(Private() + "/Gathrel"), 0700u);
    EXPECT_EQ(Mode(configFile), 0600u);

    TXMLGathrelType* root = nullptr;
    auto read = LoadGathrelConfig(configFile, root);
    EXPECT_EQ(root->MainCaption(), "Collect");
    EXPECT_EQ(root->Password(), "hunter2");
    EXPECT_EQ(root->LoggingFilePath(), "/var/log/tesmara");
    EXPECT_EQ(root->TargetArchive()->Filename(), archive);
    // The alternate location and the screenshot path are written with their variables unexpanded,
    // unlike the archive's file name above.
    EXPECT_EQ(root->TargetArchive()->AlternateLocation(), "%APPDATA%/Quorvel/Tesmara/Console/");
    EXPECT_EQ(root->Module()->Items(0)->ApplicationScreenshot()->Path(), "%TMP%/Qel.bmp");
    EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(Launch, TheScreenshotComesThroughThePortUnderAStampedCaption) {
    TArchiverParams params = HandlerParams();
    QString configFile;
    ASSERT_TRUE(ExportGathrelConfigFile(Element, params, configFile, Port));
    const QString image = Private() + "/Qel.bmp";
    EXPECT_EQ(testsupport::ReadFile(image), kBitmap);
    EXPECT_EQ(Mode(image), 0600u);
    // Exactly two changes: the stamp with description, date and time for the capture, then the old
    // caption again.
    EXPECT_EQ(Captions, (QStringList{"Tesmara jdoe 09/03/2024 07:05:42", "Tesmara"}));

    // A window that cannot be captured leaves no image and still exports; the caption comes back.
    Port.CaptureMainWindow = []() -> QByteArray { throw std::runtime_error("no window"); };
    // Without this, last() could return a caption recorded by the first export.
    Captions.clear();
    ASSERT_TRUE(ExportGathrelConfigFile(Element, params, configFile, Port));
    // The first export left an image here, so this also shows that the old one is removed and not
    // passed off as a new capture.
    EXPECT_FALSE(QFileInfo::exists(image));
    EXPECT_EQ(Captions.last(), "Tesmara");
}

// A ticked box is enough, even when it is hidden and read-only and the advanced options are
// closed. An unticked one counts if the operator could have ticked it: the box visible and not
// read-only, the advanced options visible and not read-only. The last four rows each break one of
// those four conditions.
TEST_F(Launch, NoScreenshotWhenTheOperatorCouldNotTickIt) {
    const struct {
        const char* what;
        bool checked, visible, readOnly, advancedVisible, advancedReadOnly;
        bool taken;
    } cases[] = {
        {"ticked", true, false, true, false, true, true},
        {"could be ticked", false, true, false, true, false, true},
        {"read-only", false, true, true, true, false, false},
        {"advanced hidden", false, true, false, false, false, false},
        {"advanced read-only", false, true, false, true, true, false},
        {"hidden", false, false, false, true, false, false},
    };
    for (const auto& c : cases) {
        Element->IncludeAppScreenshot()->SetChecked(c.checked);
        Element->IncludeAppScreenshot()->SetVisible(c.visible);
        Element->IncludeAppScreenshot()->SetRead_Only(c.readOnly);
        Element->AdvancedOptions()->SetVisible(c.advancedVisible);
        Element->AdvancedOptions()->SetRead_Only(c.advancedReadOnly);
        // An image left by the previous case would make a case without a capture look as if it had
        // one.
        QFile::remove(Private() + "/Qel.bmp");
        TArchiverParams params = HandlerParams();
        QString configFile;
        ASSERT_TRUE(ExportGathrelConfigFile(Element, params, configFile, Port)) << c.what;
        EXPECT_EQ(QFileInfo::exists(Private() + "/Qel.bmp"), c.taken) << c.what;
    }
}

// The archive's name is prefix, description, date and time joined by underscores, with empty or
// switched-off parts left out along with their underscore: Logs and the time alone give
// Logs_0705.zip. A final path that is supplied has its variables expanded and nothing added, so
// Logs and jdoe do not show in My.zip. The configuration is named after the module prefix, failing
// that the description, and failing that the final path's base name, as Final.config shows.
TEST_F(Launch, ArchiveNames) {
    const struct {
        const char* what;
        const char* finalPath;
        const char* prefix;
        const char* desc;
        const char* modulePrefix;
        bool date, time;
        const char* archive; // {home} for the profile's home
        const char* config;  // file name in the exchange folder
    } cases[] = {
        {"handler's values", "", "", "jdoe", "Qel", true, true, "{home}/Desktop/jdoe_20240309_0705.zip",
         "Qel.config"},
        {"prefix and description", "", "Logs", "jdoe", "Qel", true, true,
         "{home}/Desktop/Logs_jdoe_20240309_0705.zip", "Qel.config"},
        {"prefix only", "", "Logs", "", "Qel", false, true, "{home}/Desktop/Logs_0705.zip", "Qel.config"},
        {"no date or time", "", "", "jdoe", "Qel", false, false, "{home}/Desktop/jdoe.zip", "Qel.config"},
        {"named after the description", "", "", "jdoe", "", true, false, "{home}/Desktop/jdoe_20240309.zip",
         "jdoe.config"},
        {"final path only expanded", "%USERPROFILE%/x/My.zip", "Logs", "jdoe", "", true, true,
         "{home}/x/My.zip", "jdoe.config"},
        {"final path named after itself", "/srv/out/Final.zip", "", "", "", true, true, "/srv/out/Final.zip",
         "Final.config"},
        {"login name made safe", "", "", "../..evil/x:y", "", false, false, "{home}/Desktop/___evil_x_y.zip",
         "___evil_x_y.config"},
    };
    for (const auto& c : cases) {
        TArchiverParams params = HandlerParams();
        params.FinalPathAndFilename = c.finalPath;
        params.FilenamePrefix = c.prefix;
        params.EnvironmentDesc = c.desc;
        params.ModulePrefix = c.modulePrefix;
        params.AddDate = c.date;
        params.AddTime = c.time;
        QString configFile;
        ASSERT_TRUE(ExportGathrelConfigFile(Element, params, configFile, Port)) << c.what;
        const QString archive = QString(c.archive).replace("{home}", Profile.Root() + "/home");
        EXPECT_EQ(params.FinalPathAndFilename, archive) << c.what;
        // The element is shared by the cases, so this also shows that an export overwrites the
        // file name left by the one before.
        EXPECT_EQ(Element->TargetArchive()->Filename(), archive) << c.what;
        EXPECT_EQ(configFile, Private() + "/Gathrel/" + c.config) << c.what;
    }
}

// A pair of dots becomes one underscore, as does a separator, a reserved character or a tab; a dot
// left at the start is replaced as well, while one inside stays. So ../../etc is four replacements
// and gives ____etc. In ...x the first two dots become an underscore, and the third is then no
// longer leading and stays: _.x.
TEST(GathrelSafeNamePart, ReplacesWhatCannotBePartOfAFileName) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"jdoe", "jdoe"},
        {"j.doe", "j.doe"},
        {"DOMAIN\\jdoe", "DOMAIN_jdoe"},
        {"../../etc", "____etc"},
        {".hidden", "_hidden"},
        {"...x", "_.x"},
        {"a/b", "a_b"},
        {"a*b?c<d>e|f\"g", "a_b_c_d_e_f_g"},
        {"tab\there", "tab_here"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GathrelSafeNamePart(c.in), QString(c.out)) << c.in;
}

TEST_F(Launch, Failures) {
    // Starts with a value so that the check below proves the output is cleared on failure too.
    QString configFile = "stale";
    TArchiverParams params = HandlerParams();
    EXPECT_FALSE(ExportGathrelConfigFile(nullptr, params, configFile, Port));
    EXPECT_TRUE(configFile.isEmpty());

    // The final path is still empty here, so with these two cleared no name is left to build from.
    // One of the three is enough for an export.
    params.EnvironmentDesc.clear();
    params.ModulePrefix.clear();
    EXPECT_FALSE(ExportGathrelConfigFile(Element, params, configFile, Port));

    // An old configuration that cannot be deleted (here a folder of that name).
    params = HandlerParams();
    // Deleting a file does not remove a folder, so this blocks the deletion whatever rights the
    // test's user has.
    QDir().mkpath(Private() + "/Gathrel/Qel.config");
    EXPECT_FALSE(ExportGathrelConfigFile(Element, params, configFile, Port));
    EXPECT_EQ(Errors,
              (QStringList{"File collection failed: GathrelNode is nil",
                           "File collection failed: FinalPathAndFilename, ModulePrefix and EnvironmentDesc "
                           "were not supplied",
                           "File collection failed: Cannot delete old configuration file"}));

    // Without ShowErrors nothing is shown.
    params.ShowErrors = false;
    // The call still fails and returns false; the count of three shows that just the message is
    // held back.
    EXPECT_FALSE(ExportGathrelConfigFile(nullptr, params, configFile, Port));
    EXPECT_EQ(Errors.size(), 3);
}

// The mode is checked again because a file merely overwritten would keep the mode it already had.
TEST_F(Launch, AnOldConfigurationIsReplaced) {
    TArchiverParams params = HandlerParams();
    testsupport::WriteFile(Private() + "/Gathrel/Qel.config", "old");
    QString configFile;
    ASSERT_TRUE(ExportGathrelConfigFile(Element, params, configFile, Port));
    EXPECT_NE(testsupport::ReadFile(configFile), "old");
    EXPECT_EQ(Mode(configFile), 0600u);
}

// The last three rows, 1, 50007 and 50106, lie outside the known codes and get the general text.
// The final check covers the eight bits that a POSIX exit status keeps: 50104 & 0xFF is 184, which
// has to be turned back into 50104 before its text can be found.
TEST(GathrelExitCodeToText, EveryCode) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "Success"},
        {50000, "Success"},
        {259, "Executing"},
        {50001, "Tool is already running"},
        {50002, "Invalid configuration file: File does not exist"},
        {50003, "Config file has no content information"},
        {50004, "File does not contain any target file information"},
        {50005, "Invalid configuration file: Invalid XML content"},
        {50006, "File name not supplied"},
        {50100, "Nothing to archive (no files to collect)"},
        {50101, "Aborted by user"},
        {50102, "Error"},
        {50103, "Success, but archive moved to the alternate location"},
        {50104, "Success, but archive moved to alternate location and errors found, check log file"},
        {50105, "Success, but some errors found, check log file"},
        {1, "Terminated with error"},
        {50007, "Terminated with error"},
        {50106, "Terminated with error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GathrelExitCodeToText(c.code), QString(c.text)) << c.code;
    // What a process status gives the console reads the same.
    EXPECT_EQ(GathrelExitCodeToText(GathrelExitCodeFromStatus(50104 & 0xFF)), GathrelExitCodeToText(50104));
}
