/*
 * Drives TXMLConfig through real files: where it looks for a settings file, where it saves one,
 * and what it reports. A small subclass supplies the XML reading and writing and collects the
 * debug and error texts, while a sandbox supplies the folders and puts marked files in them. The
 * tests set up the files first, then load, mark the settings modified and update, and check the
 * return code, the Modified flag, the messages and the files on disk. The later tests cover file
 * names, variable expansion, a lock held by another process and a folder that cannot be created.
 */
#include "TestSupport.h"
#include "core/CommonXMLU.h"
#include "core/XMLConfigU.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// A settings file with one element; records the texts it raises.
class TTestConfig : public TXMLConfig {
public:
    // The callbacks capture this, so they are valid only while the object stays at its address.
    // Debug and Errors are members, already constructed when the body registers the callbacks that
    // append to them.
    explicit TTestConfig(QString programFolder, bool personal = false)
        : TXMLConfig("Console", "Qel"), FProgramFolder(std::move(programFolder)) {
        SetPersonal(personal);
        SetOnDebug([this](QObject*, const QString& text) { Debug << text; });
        SetOnError([this](QObject*, const QString& text) { Errors << text; });
    }
    // The base call has to come first: it settles which file is used, and ExpandedFileName() then
    // names the file to parse. Any result but 0 from it becomes -1 here, and the document held so
    // far stays in place.
    int LoadFromFile() override {
        if (TXMLConfig::LoadFromFile() != 0) return -1;
        auto document = std::make_unique<TXMLDocument>();
        document->LoadFromFile(ExpandedFileName());
        // The node is fetched before the document is moved. Moving the unique_ptr hands over
        // ownership but leaves the document at the same address, so root still points into it.
        TXMLNode* root = document->BindRoot<TXMLNodeEx>("Root");
        SetDocument(std::move(document), root);
        return 1;
    }
    // Called during a save, before the file is written. When no load succeeded there is no root
    // yet, so an empty document is made; that lets mode 0 create a profile file although it found
    // nothing to read. Writes counts the calls, so a test can tell a skipped save from a real one.
    int WriteValuesToXML() override {
        ++Writes;
        if (!Root()) {
            auto document = std::make_unique<TXMLDocument>();
            TXMLNode* root = document->BindRoot<TXMLNodeEx>("Root");
            SetDocument(std::move(document), root);
        }
        Root()->SetAttribute("Saved", Value);
        return 0;
    }
    QString Place() const { return Root() ? Root()->GetAttribute("Place") : QString(); }

    QStringList Debug, Errors;
    QString Value = "yes";
    int Writes = 0;

protected:
    QString ProgramFolder() const override { return FProgramFolder; }

private:
    QString FProgramFolder;
};

struct Sandbox {
    testsupport::SandboxedProfile Profile;
    // Initialised from Profile, so it must stay declared after it.
    QString Program = Profile.Root() + "/program";
    Sandbox() { QDir().mkpath(Program); }

    // P: the profile file, A: the all-users copy of a personal file, L: the program-folder file.
    QString PathOf(char place, bool personal) const {
        // For example, 'P' gives Qel.config in the all-users folder when shared and
        // Qel_Startup.config in the application data folder when personal. For a shared file 'A'
        // yields the same path as 'P', so the two cannot be told apart there.
        const QString name = personal ? "Qel_Startup.config" : "Qel.config";
        switch (place) {
        case 'P':
            return (personal ? Profile.AppData() : Profile.AllUsers()) + "/Quorvel/Tesmara/" + name;
        case 'A':
            return Profile.AllUsers() + "/Quorvel/Tesmara/" + name;
        default:
            return Program + "/" + name;
        }
    }
    // The file carries its own place letter as an attribute, so Place() later tells which of
    // several copies was read.
    void Put(char place, bool personal) const {
        testsupport::WriteFile(PathOf(place, personal),
                               QStringLiteral("<Root Place=\"%1\"/>").arg(place).toUtf8());
    }
    // Existence alone is not enough, because Put may have created the file. The Saved attribute
    // comes from WriteValuesToXML, and the text matches as long as Value keeps its initial "yes".
    bool SavedAt(char place, bool personal) const {
        const QString path = PathOf(place, personal);
        return QFile::exists(path) && testsupport::ReadFile(path).contains("Saved=\"yes\"");
    }
};

} // namespace

// Runs one load and one save per combination of mode, file kind and files present. In the row {1,
// true, "AL", 'L', 'P'} a personal file exists in the all-users and program folders; mode 1 reads
// the program copy, and the save then creates a profile file and leaves both others as they were.
TEST(XMLConfig, SettingsModesChooseWhereFilesAreReadAndWritten) {
    struct Case {
        int mode;
        bool personal;
        const char* present;
        char readFrom; // 0: nothing found
        char savedTo;  // 0: read-only
    } cases[] = {
        {0, false, "PL", 'P', 'P'}, {0, true, "PAL", 'P', 'P'},
        {0, true, "AL", 'A', 'P'}, // only the all-users copy: read there, saved to the profile
        {0, false, "L", 0, 'P'},    {1, false, "PL", 'P', 'P'},
        {1, false, "L", 'L', 'P'},  {1, true, "AL", 'L', 'P'},
        {2, false, "PL", 'L', 0},   {2, true, "PL", 'P', 'P'},
        {2, true, "L", 'L', 'P'},   {3, false, "PL", 'L', 'L'},
        {3, true, "PAL", 'L', 'L'}, {4, false, "PL", 'L', 0},
        {4, true, "PL", 'L', 0},    {7, false, "PL", 'P', 'P'}, // stored, with mode 0's permissions
        {7, true, "A", 'A', 'P'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << (c.personal ? " personal " : " shared ") << c.present);
        // A new sandbox per row keeps files saved by one row from being found by the next.
        Sandbox box;
        for (const char* p = c.present; *p; ++p)
            box.Put(*p, c.personal);
        TTestConfig config(box.Program, c.personal);
        // The mode has to be set before the load, since it decides which places are searched. Mode
        // 7 is kept as 7 and not changed to 0, although it reads and saves like mode 0.
        config.SetConfigMode(static_cast<uint8_t>(c.mode));
        EXPECT_EQ(config.ConfigMode(), c.mode);
        EXPECT_EQ(config.LoggingAllowed(), c.mode != 4);

        const int loaded = config.LoadFromFile();
        EXPECT_EQ(loaded, c.readFrom ? 1 : -1);
        if (c.readFrom) {
            EXPECT_EQ(config.Place(), QString(QChar(c.readFrom)));
            EXPECT_EQ(config.ExpandedFileName(), box.PathOf(c.readFrom, c.personal));
        } else {
            // An assertion that ends the test, because last() below must not be called on an empty
            // list.
            ASSERT_FALSE(config.Errors.isEmpty());
            EXPECT_TRUE(config.Errors.last().startsWith("\"TXMLConfig.LoadFromFile\",\"File not found: "));
        }
        EXPECT_TRUE(config.Debug.contains("File to load: " + config.ExpandedFileName()));

        // Without this, an update with the file in place would return 0 and say nothing about
        // whether the mode permits saving.
        config.MarkModified();
        const int saved = config.UpdateXMLContents();
        if (c.savedTo) {
            EXPECT_EQ(saved, 1);
            EXPECT_FALSE(config.Modified());
            // A shared file has no all-users copy: its profile file is in the all-users folder already.
            for (char place : c.personal ? QByteArray("PAL") : QByteArray("PL"))
                EXPECT_EQ(box.SavedAt(place, c.personal), place == c.savedTo) << "place " << place;
            EXPECT_FALSE(QFile::exists(box.PathOf(c.savedTo, c.personal) + "LOCK"));
        } else {
            EXPECT_EQ(saved, -1);
            EXPECT_TRUE(config.Modified());
            EXPECT_TRUE(config.Debug.contains(
                "This file is being used in Read-Only mode, configuration will not be saved"));
            for (char place : {'P', 'A', 'L'})
                EXPECT_FALSE(box.SavedAt(place, c.personal));
        }
    }
}

// The default, alternate and logging names keep their %VARIABLE% prefix, while GetLocalFileName
// and GetLoggingFolder return real paths. Asking for the alternate of a shared file throws, as its
// profile file already lies in the all-users folder.
TEST(XMLConfig, FileNamesAndDefaults) {
    Sandbox box;
    TTestConfig config(box.Program);
    EXPECT_EQ(config.GetDefaultFileName(false), "%ALLUSERSPROFILE%/Quorvel/Tesmara/Qel.config");
    EXPECT_EQ(config.GetDefaultFileName(true), "%APPDATA%/Quorvel/Tesmara/Qel_Startup.config");
    EXPECT_EQ(config.GetAlternateFilename(true), "%ALLUSERSPROFILE%/Quorvel/Tesmara/Qel_Startup.config");
    EXPECT_THROW(config.GetAlternateFilename(false), EXMLConfigError);
    EXPECT_EQ(config.GetLocalFileName(false), box.Program + "/Qel.config");
    EXPECT_EQ(config.LoggingFolder(), "%APPDATA%/Quorvel/Tesmara/Console/Logging/");
    EXPECT_EQ(config.GetLoggingFolder(), box.Profile.AppData() + "/Quorvel/Tesmara/Console/Logging/");
    EXPECT_EQ(config.ControlLogFile(), "Qel.log");
    EXPECT_EQ(config.MaxRate(), 500);
    EXPECT_EQ(config.MaxLines(), 30000);
    EXPECT_EQ(config.MaxFiles(), 50);
    EXPECT_FALSE(config.Modified());
}

// The raw name is kept in FileName() in all rows. A variable is replaced at the very start of the
// name, so "x%TESMARA_CFG%/Qel.config" stays as it is and is reported, even though the variable is
// set.
TEST(XMLConfig, SetFilenameExpandsOnlyALeadingVariable) {
    testsupport::ScopedEnv env;
    env.Set("TESMARA_CFG", "/base");
    env.Unset("TESMARA_UNSET");
    struct Case {
        const char* name;
        const char* expanded;
        bool error;
    } cases[] = {
        {"%TESMARA_CFG%/Qel.config", "/base/Qel.config", false},
        {"/plain/Qel.config", "/plain/Qel.config", false},
        {"%TESMARA_UNSET%/Qel.config", "%TESMARA_UNSET%/Qel.config", true},
        {"x%TESMARA_CFG%/Qel.config", "x%TESMARA_CFG%/Qel.config", true},
    };
    for (const auto& c : cases) {
        TTestConfig config("/nowhere");
        config.SetFilename(c.name);
        EXPECT_EQ(config.FileName(), QString(c.name));
        EXPECT_EQ(config.ExpandedFileName(), QString(c.expanded));
        // Compares two booleans, so an error that is raised for a good name fails the test just as
        // a lacking one does.
        EXPECT_EQ(
            config.Errors.contains("TXMLConfig.SetFilename unable to get final target filename from path " +
                                   QString(c.name)),
            c.error)
            << c.name;
    }
}

// An update returns 0 when there is nothing to do and 1 after a save.
TEST(XMLConfig, UpdateSavesOnlyWhenModifiedOrMissing) {
    Sandbox box;
    box.Put('P', false);
    TTestConfig config(box.Program);
    ASSERT_EQ(config.LoadFromFile(), 1);
    EXPECT_EQ(config.UpdateXMLContents(), 0);
    EXPECT_EQ(config.Writes, 0);

    config.MarkModified();
    EXPECT_EQ(config.UpdateXMLContents(), 1);
    EXPECT_TRUE(config.Debug.contains("Config file updated: " + box.PathOf('P', false)));
    const QByteArray written = testsupport::ReadFile(box.PathOf('P', false));
    EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << written.toStdString();

    // The save above cleared Modified, so the absent file is now the one reason to write. That
    // makes two writes in all, as the first update made none.
    QFile::remove(box.PathOf('P', false));
    EXPECT_EQ(config.UpdateXMLContents(), 1);
    EXPECT_TRUE(config.Debug.contains("New config file created: " + box.PathOf('P', false)));
    EXPECT_EQ(config.Writes, 2);
}

TEST(XMLConfig, SaveWaitsOneSecondForALockHeldByAnotherProcess) {
    Sandbox box;
    box.Put('P', false);
    TTestConfig config(box.Program);
    ASSERT_EQ(config.LoadFromFile(), 1);
    const QString name = box.PathOf('P', false);

    // The final exec turns the shell into sleep, which inherits descriptor 9 and with it the lock.
    // So kill() below ends the very process that holds the lock, with no child left to keep it.
    QProcess holder;
    // The shell takes the lock, reports it and holds it until it is killed.
    holder.start("sh", {"-c", "exec 9>\"$0\" && flock -x 9 && echo held && exec sleep 60", name + "LOCK"});
    ASSERT_TRUE(holder.waitForStarted());
    // The word "held" is printed after flock succeeds, so once output arrives the lock is known to
    // be taken.
    ASSERT_TRUE(holder.waitForReadyRead(5000));

    config.MarkModified();
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(config.UpdateXMLContents(), -1);
    const qint64 waited = timer.elapsed();
    // The lower bound shows that the save kept trying for a second. The upper one is wide enough
    // for a slow machine, yet far below the 60 seconds of the holder.
    EXPECT_GE(waited, 1000);
    EXPECT_LT(waited, 10000); // gave up, rather than waiting for the holder
    EXPECT_TRUE(config.Modified());
    EXPECT_EQ(config.Errors.last(), "TXMLConfig.SaveToFile unable to save config file " + name);
    EXPECT_FALSE(testsupport::ReadFile(name).contains("Saved"));

    holder.kill();
    // The lock is released when the process ends, so the second save must wait for that. Modified
    // was left set by the failed save, so no new MarkModified is needed.
    ASSERT_TRUE(holder.waitForFinished(5000));
    EXPECT_EQ(config.UpdateXMLContents(), 1);
    EXPECT_FALSE(config.Modified());
    EXPECT_TRUE(testsupport::ReadFile(name).contains("Saved=\"yes\""));
    EXPECT_FALSE(QFile::exists(name + "LOCK"));
}

TEST(XMLConfig, AnUnwritablePlaceKeepsModifiedAndTheOldFile) {
    Sandbox box;
    box.Put('P', false);
    TTestConfig config(box.Program);
    ASSERT_EQ(config.LoadFromFile(), 1);
    // A file where the folder should be: nothing below it can be created, whoever runs the test.
    testsupport::ScopedEnv env;
    const QString blocked = box.Profile.Root() + "/blocked";
    testsupport::WriteFile(blocked, "not a folder");
    // Changed after the load, so the variable must be expanded again at save time for the save to
    // meet the blocked path.
    env.Set("ALLUSERSPROFILE", blocked);
    config.MarkModified();
    EXPECT_EQ(config.UpdateXMLContents(), -1);
    EXPECT_TRUE(config.Modified());
    EXPECT_TRUE(config.Errors.contains("TXMLConfig.SaveToFile unable to save config file " + blocked +
                                       "/Quorvel/Tesmara/Qel.config"));
    EXPECT_FALSE(testsupport::ReadFile(box.PathOf('P', false)).contains("Saved"));
}

// A null variant, a null string and one of spaces leave the target alone. Other text is copied
// untrimmed, so " new " keeps its spaces.
TEST(XMLConfig, AssignNonBlankValue) {
    QString target = "kept";
    TXMLConfig::AssignNonBlankValue(target, QVariant());
    TXMLConfig::AssignNonBlankValue(target, QString("   "));
    TXMLConfig::AssignNonBlankValue(target, QString());
    EXPECT_EQ(target, "kept");
    TXMLConfig::AssignNonBlankValue(target, QString(" new "));
    EXPECT_EQ(target, " new ");
}
