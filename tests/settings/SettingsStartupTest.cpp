// The program entry's settings steps: both objects created in the settings mode of the first parameter,
// the all-users file required, the current-user file optional, and both failures reported in the trace
// log.

#include "SettingsTestSupport.h"

#include "settings/SettingsStartup.h"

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
    // The report went to the folder the all-users settings name.
    EXPECT_TRUE(G_RuntimeTraceLog.load()->LogFileName().startsWith(Profile.Temp() + "/CustomLogs/"));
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
