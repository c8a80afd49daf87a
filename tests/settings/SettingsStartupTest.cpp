// The program entry's settings steps: both objects created in the settings mode of the first parameter,
// the all-users file required, the current-user file optional, and both failures reported in the trace
// log.

#include "SettingsTestSupport.h"

#include "settings/SettingsStartup.h"

#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <sys/stat.h>

using namespace settingstest;

namespace {

class SettingsStartupTest : public SettingsTest {};

TEST_F(SettingsStartupTest, AllUsersFileThatDoesNotLoadIsFatalAndReportedInTheTraceLog) {
    InstallFixture("CurrentUserLoggingOff.config", ProfileFile());
    for (const QString& text : {QString(), QStringLiteral("<Fenmoor><Operator>")}) {
        SCOPED_TRACE(qPrintable(text));
        QFile::remove(AllUsersFile());
        if (!text.isNull()) WriteText(AllUsersFile(), text);
        EXPECT_NE(GP_LoadSettings({"tesmara"}), 1);
        ASSERT_NE(Qelcfg, nullptr);
        ASSERT_NE(QelStartupCfg, nullptr);
        // Reported although the trace log is not otherwise switched on.
        ASSERT_TRUE(G_TraceLogOpen);
        EXPECT_TRUE(TraceLines().contains(
            "\"GP_LoadSettings\",\"Unable to load main configuration file. Application will terminate.\""));
        ResetGlobals();
    }
}

// What sits under the all-users name is not a settings file: start-up ends at once with its fatal line
// and the reason, and leaves the thing as it found it, however the settings are saved afterwards.
TEST_F(SettingsStartupTest, AllUsersNameHoldingNoRegularFileIsFatalWithItsReasonAndUntouched) {
    InstallFixture("CurrentUserLoggingOff.config", ProfileFile());
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make;
        QString reason;
    } cases[] = {
        {"link to /dev/zero", [](const QString& f) { return QFile::link("/dev/zero", f); },
         "Not a regular file: "},
        {"fifo", [](const QString& f) { return ::mkfifo(QFile::encodeName(f).constData(), 0600) == 0; },
         "Not a regular file: "},
        {"too large",
         [](const QString& f) {
             QFile file(f);
             return file.open(QIODevice::WriteOnly) && file.resize(XML_FILE_SIZE_LIMIT + 1);
         },
         "File too large: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(QFileInfo(AllUsersFile()).path());
        QFile::remove(AllUsersFile());
        ASSERT_TRUE(c.make(AllUsersFile()));
        const QFileInfo before(AllUsersFile());
        EXPECT_NE(GP_LoadSettings({"tesmara"}), 1);
        ASSERT_TRUE(G_TraceLogOpen);
        const QStringList lines = TraceLines();
        const qsizetype fatal = lines.indexOf(
            "\"GP_LoadSettings\",\"Unable to load main configuration file. Application will terminate.\"");
        ASSERT_GE(fatal, 0);
        EXPECT_TRUE(
            lines.value(fatal + 1).startsWith("\"GP_LoadSettings\",\"Reason: " + c.reason + AllUsersFile()))
            << qPrintable(lines.value(fatal + 1));
        // The file is there: nothing to save. And a device or a pipe is never written over.
        EXPECT_EQ(Qelcfg->UpdateXMLContents(), 0);
        if (!before.isFile()) {
            Qelcfg->MarkModified();
            EXPECT_EQ(Qelcfg->UpdateXMLContents(), -1);
        }
        const QFileInfo after(AllUsersFile());
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.symLinkTarget(), before.symLinkTarget());
        EXPECT_EQ(after.isFile(), before.isFile());
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(after.lastModified(), before.lastModified());
        ResetGlobals();
    }
}

TEST_F(SettingsStartupTest, CurrentUserFileThatDoesNotLoadIsLoggedAndTheDefaultsStay) {
    InstallFixture("AllUsersLogging.config", AllUsersFile());
    EXPECT_EQ(GP_LoadSettings({"tesmara"}), 1);
    EXPECT_EQ(Qelcfg->ServerName, "ctserver1");
    EXPECT_EQ(QelStartupCfg->HostCTIServicePortNo, 1459);
    EXPECT_TRUE(QelStartupCfg->LoggingOn);
    ASSERT_TRUE(G_TraceLogOpen);
    EXPECT_TRUE(G_LoggingOn);
    EXPECT_TRUE(TraceLines().contains(
        "\"GP_LoadSettings\",\"Unable to load startup config file. Using default values.\""));
    EXPECT_TRUE(TraceLines().contains("\"GP_LoadSettings\",\"Reason: File not found: " + Profile.AllUsers() +
                                      "/Quorvel/Tesmara/Qel_Startup.config\""))
        << qPrintable(TraceLines().join('\n'));
    // The report went to the folder the all-users settings name.
    EXPECT_TRUE(G_RuntimeTraceLog.load()->LogFileName().startsWith(Profile.Temp() + "/CustomLogs/"));
}

// A value a setting cannot take is logged, once the trace log starts, with the setting's name, the text
// found (as one field, whatever it holds) and the value used instead.
TEST_F(SettingsStartupTest, AnUnreadableValueIsLoggedWithItsNameAndTheValueUsed) {
    WriteText(AllUsersFile(),
              "<?xml version=\"1.0\"?>\n<Fenmoor><Operator><Defaults ServerName=\"ctserver1\" "
              "ServerPortNo.=\"8500\" DataIntegrityCheck=\"maybe\" HandShakeProcessing=\"&quot;,&quot;yes\" "
              "NoOfRecordsPerConfigRequest=\"ten\"/></Operator></Fenmoor>\n");
    InstallFixture("CurrentUserFullLogging.config", ProfileFile());
    EXPECT_EQ(GP_LoadSettings({"tesmara"}), 1);
    EXPECT_TRUE(Qelcfg->DataIntegrityCheck); // the console's default
    GP_StartTraceLog(false);
    ASSERT_TRUE(G_TraceLogOpen);
    const QStringList lines = TraceLines();
    struct Case {
        const char* line;
        int fields; // as a reader splitting on "," sees them
    };
    const Case cases[] = {
        {"\"GP_LoadSettings\",\"Unreadable setting\",\"DataIntegrityCheck\",\"maybe\",\"Used: true\"", 5},
        {"\"GP_LoadSettings\",\"Unreadable setting\",\"HandShakeProcessing\",\"\\\",\\\"yes\",\"Used: true\"",
         5},
        {"\"GP_LoadSettings\",\"Unreadable setting\",\"NoOfRecordsPerConfigRequest\",\"ten\",\"Used: 1000\"",
         5},
    };
    for (const Case& c : cases) {
        const QString expected = QString::fromLatin1(c.line);
        const auto found = std::find_if(lines.begin(), lines.end(),
                                        [&](const QString& line) { return line.endsWith(expected); });
        ASSERT_NE(found, lines.end()) << c.line << "\n" << qPrintable(lines.join('\n'));
        EXPECT_EQ(expected.split(QStringLiteral("\",\"")).size(), c.fields) << c.line;
    }
}

TEST_F(SettingsStartupTest, BothFilesLoadedLeaveTheLogToTheSettings) {
    InstallFixture("AllUsersLogging.config", AllUsersFile());
    InstallFixture("CurrentUserLoggingOff.config", ProfileFile());
    EXPECT_EQ(GP_LoadSettings({"tesmara"}), 1);
    EXPECT_EQ(G_RuntimeTraceLog.load(), nullptr);
    EXPECT_FALSE(G_LoggingOn);
    GP_StartTraceLog(false);
    EXPECT_FALSE(G_TraceLogOpen);

    ResetGlobals();
    InstallFixture("CurrentUserFullLogging.config", ProfileFile());
    EXPECT_EQ(GP_LoadSettings({"tesmara"}), 1);
    EXPECT_EQ(G_RuntimeTraceLog.load(), nullptr);
    GP_StartTraceLog(false);
    EXPECT_TRUE(G_TraceLogOpen);
    EXPECT_TRUE(G_FullLoggingOn);
}

TEST_F(SettingsStartupTest, FirstParameterIsTheSettingsModeOfBothObjects) {
    struct Case {
        QStringList arguments;
        uint8_t mode;
    };
    const Case cases[] = {
        {{"tesmara"}, 0},           {{"tesmara", "3"}, 3},
        {{"tesmara", "1", "2"}, 1}, {{"tesmara", "tel:+441234567"}, 0}, // a click-to-call link, not a mode
        {{"tesmara", "4"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.arguments.join(' ')));
        GP_LoadSettings(c.arguments);
        EXPECT_EQ(Qelcfg->ConfigMode(), c.mode);
        EXPECT_EQ(QelStartupCfg->ConfigMode(), c.mode);
        EXPECT_TRUE(QelStartupCfg->Personal());
        EXPECT_FALSE(Qelcfg->Personal());
        ResetGlobals();
    }
    // In mode 4 the files come from the program's folder, where the test program has none: the fatal
    // path runs, but the trace log still never starts.
    EXPECT_NE(GP_LoadSettings({"tesmara", "4"}), 1);
    EXPECT_FALSE(G_TraceLogOpen);
    EXPECT_EQ(G_RuntimeTraceLog.load(), nullptr);
}

} // namespace
