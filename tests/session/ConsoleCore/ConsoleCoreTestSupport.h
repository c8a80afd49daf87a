#pragma once
// The console core's test bench: sandboxed settings, the recording UI port, the message boxes shown, a
// trace log in a temporary folder read back line by line, and the simulated CT server with three listeners.

#include "SessionModelTestSupport.h"
#include "fake/RecordingConsoleUI.h"

#include "ct_client/CtSimSupport.h"

#include "core/LoggingFrontEnd.h"
#include "core/RollingLog2U.h"
#include "session/ConsoleCore.h"
#include "session/InvokeIDs.h"
#include "session/LocalEnvironment.h"
#include "session/LoginHandling.h"
#include "session/ServerConnections.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

#include <QFile>
#include <QTextStream>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace sessiontest {

// A message box asked for through GP_DisplayMsgBox.
struct ShownBox {
    QString Text;
    uint16_t Option = 0;
    int32_t Kind = 0;
    QString Caption;
};

// The single sign-on connection as the login steps see it.
class FakeSSOLogin : public ISSOLogin {
public:
    QString StageName() const override { return Stage; }
    bool RealmReceived() const override { return Realm; }
    bool Authenticated() const override { return IsAuthenticated; }
    ISecureStringPtr AccessToken() const override {
        QString copy = Token;
        return CreateSecureString(copy);
    }
    void RequestRealmDetails(const QString& upn) override { RealmRequests << upn; }
    void ResetOnLogout() override { ++Resets; }

    QString Stage = QStringLiteral("ssoNone");
    bool Realm = false;
    bool IsAuthenticated = false;
    QString Token;
    QStringList RealmRequests;
    int Resets = 0;
};

class FakeLoginWindow : public ILoginWindow {
public:
    bool Visible() const override { return IsVisible; }
    QString LoginName() const override { return Name; }
    QString Extension() const override { return Ext; }
    void EnableFormControls() override { ++Enabled; }
    void CloseWithOK() override { ++ClosedOK; }

    bool IsVisible = false;
    QString Name, Ext;
    int Enabled = 0, ClosedOK = 0;
};

class SessionCoreTest : public MessageTableTest {
protected:
    void SetUp() override {
        MessageTableTest::SetUp();
        TQelDefaultAppSettings::Initialise(2);
        Qelcfg = std::make_unique<TQelXMLConfig>();
        Qelcfg->HandShakeProcessing = true;
        Qelcfg->NoOfRecordsPerConfigRequest = 50;
        QelStartupCfg = std::make_unique<TQelXMLStartupConfig>();
        G_DBUserPreferences = std::make_unique<TDBUserPreferences>();
        G_InvokeIDs = std::make_unique<TInvokeIDs>();
        Env = std::make_unique<TLocalEnvironment>();
        G_LoginKind = lkRegular;
        GP_SetMsgBoxThreadStarter(
            [this](const QString& text, uint16_t option, int32_t kind, const QString& caption) {
                Boxes.push_back({text, option, kind, caption});
            });
        OpenTraceLog();
    }
    void TearDown() override {
        CloseTraceLog();
        GP_SetMsgBoxThreadStarter(nullptr);
        GP_LoginHandlingHooks() = TLoginHandlingHooks();
        GP_EnvironmentServices() = TEnvironmentServices();
        Env.reset();
        G_InvokeIDs.reset();
        G_DBUserPreferences.reset();
        QelStartupCfg.reset();
        Qelcfg.reset();
        G_LoginKind = lkRegular;
        MessageTableTest::TearDown();
    }

    // The trace lines written so far, without their stamps.
    QStringList TraceLines() const {
        QStringList lines;
        for (QString line : QString::fromUtf8(testsupport::ReadFile(FLog->LogFileName())).split("\r\n")) {
            const qsizetype body = line.indexOf("->\"T:");
            if (body >= 0) line = line.mid(line.indexOf("\",", body) + 2);
            if (!line.isEmpty()) lines << line;
        }
        return lines;
    }
    QString TraceText() const { return QString::fromUtf8(testsupport::ReadFile(FLog->LogFileName())); }
    // The lines of the decisions: the server connections, the login procedures and the main window's.
    QStringList DecisionLines(const std::map<QString, QString>& replace = {}) const {
        QStringList lines;
        for (QString line : TraceLines()) {
            if (!line.startsWith("\"TServerConnections.") && !line.startsWith("\"EVT_") &&
                !line.startsWith("\"TConsoleForm.") && !line.startsWith("\"TConsoleCore."))
                continue;
            for (const auto& [from, to] : replace)
                line.replace(from, to);
            lines << line;
        }
        return lines;
    }
    // The expected lines of a scenario, from the data folder.
    static QStringList Expected(const QString& name) {
        QStringList lines;
        QFile file(QStringLiteral(TESMARA_TEST_DATA_DIR "/") + name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << name.toStdString();
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (!line.isEmpty() && !line.startsWith('#')) lines << line;
        }
        return lines;
    }
    // Drops the lines written so far.
    void MarkTrace() { FMark = TraceLines().size(); }
    QStringList DecisionLinesSinceMark(const std::map<QString, QString>& replace = {}) const {
        const QStringList all = TraceLines();
        QStringList lines;
        for (qsizetype i = FMark; i < all.size(); ++i)
            lines << all[i];
        QStringList decisions;
        for (QString line : lines) {
            if (!line.startsWith("\"TServerConnections.") && !line.startsWith("\"EVT_") &&
                !line.startsWith("\"TConsoleForm.") && !line.startsWith("\"TConsoleCore."))
                continue;
            for (const auto& [from, to] : replace)
                line.replace(from, to);
            decisions << line;
        }
        return decisions;
    }

    void OpenTraceLog() {
        FLog = std::make_shared<TRuntimeTraceLogging>("Qel", "Console", FProfile.Root() + "/ctl",
                                                      "/Quorvel/Tesmara/");
        FLog->SetLogFolder(FProfile.Root() + "/logs");
        ASSERT_TRUE(GP_InstallRuntimeTraceLog(FLog));
        ASSERT_TRUE(GP_OpenRuntimeTraceLog());
        G_LoggingOn = true;
    }
    void CloseTraceLog() {
        G_LoggingOn = false;
        G_FullLoggingOn = false;
        GP_RemoveRuntimeTraceLog();
    }

    testsupport::SandboxedProfile FProfile;
    RecordingConsoleUI UI;
    std::unique_ptr<TLocalEnvironment> Env;
    std::vector<ShownBox> Boxes;

private:
    std::shared_ptr<TRuntimeTraceLogging> FLog;
    qsizetype FMark = 0;
};

} // namespace sessiontest
