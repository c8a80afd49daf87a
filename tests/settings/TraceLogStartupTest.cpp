// Creating, starting and stopping the trace log from the two settings objects.

#include "SettingsTestSupport.h"

#include <QFileInfo>

using namespace settingstest;

namespace {

// The log and both settings objects are globals, so a test builds them through MakeSettings before
// it starts the log, and the base fixture clears them before and after the test.
class TraceLogStartupTest : public SettingsTest {
protected:
    // Both settings objects as the entry makes them; loaded from the given fixtures when named.
    void MakeSettings(uint8_t mode = 0, const QString& allUsers = QString(),
                      const QString& currentUser = QString()) {
        // The files are copied before the objects load them. ProfileFile is the personal file's
        // place in modes 0 to 2 only, so a current user fixture has to be used with one of those
        // modes.
        if (!allUsers.isEmpty()) InstallFixture(allUsers, AllUsersFile());
        if (!currentUser.isEmpty()) InstallFixture(currentUser, ProfileFile());
        Qelcfg = std::make_unique<TestAllUsersConfig>(ProgramFolder());
        QelStartupCfg = std::make_unique<TestStartupConfig>(ProgramFolder());
        // The mode is set before loading because the place of the personal file depends on it.
        Qelcfg->SetConfigMode(mode);
        QelStartupCfg->SetConfigMode(mode);
        // Without a fixture name nothing is loaded and the object stays as constructed. A failed
        // ASSERT leaves only this helper, so the calling test still runs on.
        if (!allUsers.isEmpty()) {
            ASSERT_EQ(Qelcfg->LoadFromFile(), 1);
        }
        if (!currentUser.isEmpty()) {
            ASSERT_EQ(QelStartupCfg->LoadFromFile(), 1);
        }
    }
    QString ControlFolder() const { return Profile.AppData() + "/Quorvel/Tesmara/Console/Logging/"; }

    // Another console's log holding a control file in the same folder.
    std::unique_ptr<TRuntimeTraceLogging> HoldControlFile(const QString& name) {
        auto other =
            std::make_unique<TRuntimeTraceLogging>("Qel", "Console", ControlFolder(), "/Quorvel/Tesmara/");
        // Its log files go to a folder of their own, so that the two logs meet only at the control
        // file. The file counts as taken while the returned object lives and logs, so the caller
        // has to keep the pointer.
        other->SetLogFolder(Profile.Root() + "/other-console/");
        other->SetControlLogFile(name);
        EXPECT_TRUE(other->StartLogging());
        return other;
    }
};

TEST_F(TraceLogStartupTest, StartsWithoutForceOnlyWhileLoggingIsOn) {
    MakeSettings(0, QString(), "CurrentUserLoggingOff.config");
    ASSERT_FALSE(G_LoggingOn);
    GP_StartTraceLog(false);
    EXPECT_FALSE(G_TraceLogOpen);
    EXPECT_EQ(G_RuntimeTraceLog.load(), nullptr);
    // A refused start does not even create the control folder.
    EXPECT_FALSE(QFileInfo::exists(ControlFolder()));

    // Forced (to report a settings failure): started although logging is off.
    GP_StartTraceLog(true);
    ASSERT_TRUE(G_TraceLogOpen);
    EXPECT_FALSE(G_LoggingOn);
    GP_WriteTraceLog("\"Test\",\"plain line\"");
    // In this forced state the two writers differ: the plain line reaches the file, the exception
    // line is dropped although the log is open.
    GP_LogException("\"Test\",\"exception line\"");
    const QStringList lines = TraceLines();
    EXPECT_TRUE(lines.contains("\"Test\",\"plain line\""));
    EXPECT_FALSE(lines.join('\n').contains("exception line"));
    // The detail switches stay off while logging is off, whatever the file says of them.
    EXPECT_FALSE(G_FullLoggingOn);
    EXPECT_FALSE(G_DBLoggingOn);
    EXPECT_TRUE(lines.contains("\"Full logging not enabled\""));
    EXPECT_TRUE(lines.contains("\"DB logging not enabled\""));
    EXPECT_TRUE(lines.contains("\"CTI Host Server / Click-To-Dial logging enabled\""));
}

TEST_F(TraceLogStartupTest, SettingsModeFourNeverStartsTheLog) {
    for (bool force : {false, true}) {
        SCOPED_TRACE(force);
        MakeSettings(4);
        // The switch is turned on so that the unforced pass, too, can only be refused because of
        // the mode.
        G_LoggingOn = true;
        GP_StartTraceLog(force);
        EXPECT_FALSE(G_TraceLogOpen);
        EXPECT_EQ(G_RuntimeTraceLog.load(), nullptr);
        EXPECT_FALSE(QFileInfo::exists(ControlFolder()));
        ResetGlobals();
    }
    // Every other mode allows it.
    for (uint8_t mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(int(mode));
        MakeSettings(mode);
        GP_StartTraceLog(true);
        EXPECT_TRUE(G_TraceLogOpen);
        // The log is stopped before the next mode, because an instance left over would keep
        // GP_StartTraceLog from starting a new one and the check would pass on the old log.
        ResetGlobals();
    }
}

TEST_F(TraceLogStartupTest, TakesFolderLimitsAndControlFileFromTheAllUsersSettings) {
    MakeSettings(0, "AllUsersLogging.config", "CurrentUserFullLogging.config");
    GP_StartTraceLog(false);
    ASSERT_TRUE(G_TraceLogOpen);
    const auto log = G_RuntimeTraceLog.load();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->LogFolder(), Profile.Temp() + "/CustomLogs/");
    EXPECT_TRUE(log->LogFileName().startsWith(Profile.Temp() + "/CustomLogs/Qel_"));
    // Only the name of the control file follows the settings, Console.log instead of Qel.log. Its
    // folder stays the same although the log files move to CustomLogs.
    EXPECT_EQ(log->ControlFileName(), ControlFolder() + "Console.log");
    EXPECT_EQ(log->MaxFiles(), 3);
    EXPECT_EQ(log->MaxLines(), 2000);
    EXPECT_EQ(log->MaxRate(), 50);
    EXPECT_EQ(log->ModulePrefix(), "Qel");
    EXPECT_EQ(log->ModuleName(), "Console");
    EXPECT_TRUE(G_FullLoggingOn);
    EXPECT_FALSE(G_DBLoggingOn);
    const QStringList lines = TraceLines();
    // The three lines must follow each other directly. QStringList::value gives an empty string
    // past the end, so a missing line fails the comparison instead of reading out of range.
    const qsizetype full = lines.indexOf("\"Full logging enabled\"");
    ASSERT_GE(full, 0);
    EXPECT_EQ(lines.value(full + 1), "\"DB logging not enabled\"");
    EXPECT_EQ(lines.value(full + 2), "\"CTI Host Server / Click-To-Dial logging enabled\"");
}

TEST_F(TraceLogStartupTest, SecondConsoleLogsWithTheAlternativeControlFile) {
    MakeSettings(0, QString(), "CurrentUserFullLogging.config");
    // The first name has to be held before the start, otherwise the log would take Qel.log and
    // never try ALT.log.
    auto firstConsole = HoldControlFile("Qel.log");
    GP_StartTraceLog(false);
    ASSERT_TRUE(G_TraceLogOpen);
    const auto log = G_RuntimeTraceLog.load();
    EXPECT_EQ(log->ControlFileName(), ControlFolder() + "ALT.log");
    EXPECT_EQ(firstConsole->ControlFileName(), ControlFolder() + "Qel.log");
    GP_WriteTraceLog("\"Test\",\"second console\"");
    EXPECT_TRUE(TraceLines().contains("\"Test\",\"second console\""));
    firstConsole->StopLogging(false);
}

TEST_F(TraceLogStartupTest, AFailedStartKeepsTheInstanceUntilStopped) {
    MakeSettings(0, QString(), "CurrentUserFullLogging.config");
    {
        // With both names held there is no control file left to take, so the start fails but
        // leaves its instance in the global pointer.
        auto first = HoldControlFile("Qel.log");
        auto second = HoldControlFile("ALT.log");
        GP_StartTraceLog(true);
        EXPECT_FALSE(G_TraceLogOpen);
        EXPECT_NE(G_RuntimeTraceLog.load(), nullptr);
    }
    // The control files are free now, but the failed instance still blocks every start.
    GP_StartTraceLog(true);
    EXPECT_FALSE(G_TraceLogOpen);
    GP_StopTraceLog();
    EXPECT_EQ(G_RuntimeTraceLog.load(), nullptr);
    GP_StartTraceLog(false);
    EXPECT_TRUE(G_TraceLogOpen);
    EXPECT_EQ(G_RuntimeTraceLog.load()->ControlFileName(), ControlFolder() + "Qel.log");
}

TEST_F(TraceLogStartupTest, StopWritesTheShutDownLineAndARestartTakesTheNextFile) {
    MakeSettings(0, QString(), "CurrentUserFullLogging.config");
    GP_StartTraceLog(false);
    ASSERT_TRUE(G_TraceLogOpen);
    // Started once: a second start changes nothing.
    const auto first = G_RuntimeTraceLog.load();
    // Neither a forced start nor a direct GP_InitialiseTraceLog replaces a running instance.
    GP_StartTraceLog(true);
    GP_InitialiseTraceLog();
    EXPECT_EQ(G_RuntimeTraceLog.load(), first);
    // Name and sequence are read before the stop, which empties the global pointer. The restart
    // must then count on by one, for example from 4 to 5.
    const QString firstFile = first->LogFileName();
    const int32_t firstSequence = first->Sequence();

    GP_StopTraceLog();
    EXPECT_FALSE(G_TraceLogOpen);
    EXPECT_EQ(G_RuntimeTraceLog.load(), nullptr);
    EXPECT_EQ(LinesOf(firstFile).last(), "\"Stopping the logging (application shutting down)\"");
    GP_WriteTraceLog("\"Test\",\"after stop\"");
    EXPECT_FALSE(LinesOf(firstFile).join('\n').contains("after stop"));

    GP_StartTraceLog(false);
    ASSERT_TRUE(G_TraceLogOpen);
    EXPECT_NE(G_RuntimeTraceLog.load(), first);
    EXPECT_EQ(G_RuntimeTraceLog.load()->Sequence(), firstSequence + 1);
}

} // namespace
