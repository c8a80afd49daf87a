#pragma once
// Shared set-up of the settings tests: a sandboxed profile, the console's defaults, clean trace switches
// and no settings objects or trace log left over from another test.

#include "BuildFolders.h"
#include "TestSupport.h"

#include "core/LoggingFrontEnd.h"
#include "core/RollingLog2U.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/SessionEnvironment.h"
#include "settings/TraceLogStartup.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace settingstest {

inline QString DataFile(const QString& name) {
    return testsupport::SourcePath(QStringLiteral(TESMARA_TEST_DATA "/") + name);
}

// The all-users settings in a sandboxed profile, with the texts they raise recorded.
class TTestQelXMLConfig : public TQelXMLConfig {
public:
    TTestQelXMLConfig() {
        SetOnDebug([this](QObject*, const QString& text) { Debug << text; });
        SetOnError([this](QObject*, const QString& text) { Errors << text; });
    }
    // -1: the real random addition.
    int32_t Jitter = -1;
    QStringList Debug, Errors;

protected:
    int32_t RetryJitterMS() const override { return Jitter < 0 ? TQelXMLConfig::RetryJitterMS() : Jitter; }
};

class TFakeSession : public ISessionEnvironment {
public:
    explicit TFakeSession(QString type) : Type(std::move(type)) { GP_SetSessionEnvironment(this); }
    ~TFakeSession() override { GP_SetSessionEnvironment(nullptr); }
    QString ContactDownloadType() const override { return Type; }
    QString Type;
};

// The program folder is a temporary one, so modes that read or write there stay in the sandbox.
class TestStartupConfig : public TQelXMLStartupConfig {
public:
    explicit TestStartupConfig(QString programFolder) : FProgramFolder(std::move(programFolder)) {}

protected:
    QString ProgramFolder() const override { return FProgramFolder; }

private:
    QString FProgramFolder;
};

class TestAllUsersConfig : public TQelXMLConfig {
public:
    explicit TestAllUsersConfig(QString programFolder) : FProgramFolder(std::move(programFolder)) {}

protected:
    QString ProgramFolder() const override { return FProgramFolder; }

private:
    QString FProgramFolder;
};

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TQelDefaultAppSettings::Initialise(2);
        ResetGlobals();
    }
    void TearDown() override { ResetGlobals(); }

    static void ResetGlobals() {
        GP_StopTraceLog();
        QelStartupCfg.reset();
        Qelcfg.reset();
        G_LoggingOn = false;
        G_FullLoggingOn = false;
        G_DBLoggingOn = false;
    }

    // Where a personal file lives in the profile (settings modes 0 to 2).
    QString ProfileFile() const { return Profile.AppData() + "/Quorvel/Tesmara/Qel_Startup.config"; }
    QString AllUsersFile() const { return Profile.AllUsers() + "/Quorvel/Tesmara/Qel.config"; }
    QString SharedFile() const { return AllUsersFile(); }
    void PutShared(const QByteArray& content) const { testsupport::WriteFile(SharedFile(), content); }
    void PutSharedFixture(const QString& name) const { PutShared(testsupport::ReadFile(DataFile(name))); }
    QString ProgramFolder() const { return Program.path(); }

    void InstallFixture(const QString& fixture, const QString& target) const {
        testsupport::WriteFile(target, testsupport::ReadFile(DataFile(fixture)));
    }
    void WriteText(const QString& target, const QString& text) const {
        testsupport::WriteFile(target, text.toUtf8());
    }

    // The lines of the open trace log's file so far, without stamps ("dd/mm/yy hh:nn:ss.zzz->\"T:n\",").
    static QStringList TraceLines() {
        const auto log = G_RuntimeTraceLog.load();
        if (!log || log->LogFileName().isEmpty()) return {};
        return LinesOf(log->LogFileName());
    }
    static QStringList LinesOf(const QString& fileName) {
        QStringList lines;
        for (QString line :
             QString::fromUtf8(testsupport::ReadFile(fileName)).split(QStringLiteral("\r\n"))) {
            const qsizetype body = line.indexOf(QStringLiteral("\","));
            if (line.contains(QStringLiteral("->\"T:")) && body > 0) line = line.mid(body + 2);
            if (!line.isEmpty()) lines << line;
        }
        return lines;
    }

    testsupport::SandboxedProfile Profile;
    QTemporaryDir Program;
};

} // namespace settingstest
