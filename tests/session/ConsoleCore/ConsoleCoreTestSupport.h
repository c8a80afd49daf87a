#pragma once
// The console core's test bench: sandboxed settings, the recording UI port, the message boxes shown, a
// trace log in a temporary folder read back line by line; the core against the simulated CT server, and
// the three servers publisher A and subscribers B and C of the failover tests.

#include "BuildFolders.h"
#include "SessionModelTestSupport.h"
#include "core/SecureString.h"
#include "support/FakeEnvironmentServices.h"
#include "support/RecordingConsoleUI.h"
#include "support/StartDownloadOverride.h"
#include "support/TraceLogCapture.h"

#include "ct_client/CtSimSupport.h"

#include "core/LoggingFrontEnd.h"
#include "core/RollingLog2U.h"
#include "session/connection/LoginHandling.h"
#include "session/connection/ServerConnections.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "session/threads/RuntimeEventsThread.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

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
        Env.reset();
        G_InvokeIDs.reset();
        G_DBUserPreferences.reset();
        QelStartupCfg.reset();
        Qelcfg.reset();
        G_LoginKind = lkRegular;
        MessageTableTest::TearDown();
    }

    // The trace lines written so far, without their stamps.
    QStringList TraceLines() const { return FTraceLog.Lines(); }
    QString TraceText() const { return FTraceLog.Text(); }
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
        QFile file(testsupport::SourcePath(QStringLiteral(TESMARA_TEST_DATA "/") + name));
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

    void OpenTraceLog() { ASSERT_NO_FATAL_FAILURE(FTraceLog.Open(FProfile.Root())); }
    void CloseTraceLog() { FTraceLog.Close(true); }

    testsupport::SandboxedProfile FProfile;
    RecordingConsoleUI UI;
    // The agent as the environment reads it: the program binds the core's agent; here it answers not
    // logged in, not connected, no permissions unless a test says otherwise.
    FakeEnvironmentAgent EnvAgent;
    std::unique_ptr<TLocalEnvironment> Env;
    std::vector<ShownBox> Boxes;

private:
    testsupport::TraceLogCapture FTraceLog;
    qsizetype FMark = 0;
};

// No holder waits on the runtime events thread any more (timed work stays queued).
inline bool RuntimeThreadIdle() {
    std::shared_ptr<TRuntimeEventsThread> thread = GP_RuntimeEventsThread();
    if (!thread || thread->CurrentItem()) return false;
    // Under the list's lock: the thread frees the items it takes out.
    auto guard = thread->Events().Guard();
    for (const TRuntimeEventItem* item : thread->Events().ItemsInOrder())
        if (item->EventType != retCheckIPStatus && item->EventType != retCMATextScreen &&
            item->EventType != retStatusPanelRemoveStatus && item->EventType != retRefreshCFwdDevices)
            return false;
    return true;
}

// The console core against the simulated CT server: the crypto library the records need (the test is
// skipped without it), the server's scenario, and the core made as the console makes it.
class CoreSimTest : public SessionCoreTest {
protected:
    void SetUp() override {
        SessionCoreTest::SetUp();
        if (cttest::BuiltCryptoLibrary().isEmpty()) GTEST_SKIP() << "the crypto library is not built";
        FLibrary = std::make_unique<cttest::CryptoLibraryScope>(cttest::BuiltCryptoLibrary());
        Scenario = cttest::BasicScenario();
    }
    void TearDown() override {
        DownloadOverride.reset();
        Core.reset();
        Server.reset();
        FLibrary.reset();
        SessionCoreTest::TearDown();
    }

    // A test that drives the platform clock by hand waits on a real clock of its own.
    virtual bool WaitFor(const std::function<bool()>& done) { return cttest::WaitFor(done); }
    std::string Log() const { return SimLog.join('\n').toStdString(); }

    void StartServer() { cttest::StartSimServer(Scenario, Server, SimLog); }
    // Takes the call-flow scenario of ctsim as the server's, without its scripted events, which are
    // returned for the test to push itself.
    QJsonArray TakeCallFlowScenario() {
        QFile file(testsupport::SourcePath(QStringLiteral("tools/ctsim/scenarios/call_flow.json")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        Scenario = QJsonDocument::fromJson(file.readAll()).object();
        return Scenario.take("events").toArray();
    }
    // The server details of the running server name its listeners A (the publisher), B and C.
    void NameServers(const QString& hostA, const QString& hostB, const QString& hostC) {
        Server->Scenario().Configuration["serverDetails"] = QJsonArray{
            QJsonObject{
                {"pkid", "PKA"}, {"serverType", "P"}, {"serverName", hostA}, {"port", Server->Port("A")}},
            QJsonObject{
                {"pkid", "PKB"}, {"serverType", "S"}, {"serverName", hostB}, {"port", Server->Port("B")}},
            QJsonObject{
                {"pkid", "PKC"}, {"serverType", "S"}, {"serverName", hostC}, {"port", Server->Port("C")}},
        };
    }
    // The core with the publisher (and a subscriber) in the all-users settings.
    void NewCore(const QString& publisher, int publisherPort, const QString& subscriber = {},
                 int subscriberPort = 0) {
        Qelcfg->ServerName = publisher;
        Qelcfg->ServerPortNo = publisherPort;
        if (!subscriber.isEmpty()) {
            Qelcfg->ServerName2 = subscriber;
            Qelcfg->ServerPortNo2 = subscriberPort;
        }
        const bool checksum = Scenario.value("checksum").toBool();
        Core = std::make_unique<TConsoleCore>(
            [checksum](TICDAgentEvent onEvent, TDebugEvent onDebug, TDebugEvent onError) {
                return std::make_unique<TICDAgent>(nullptr, true, checksum, onEvent, onDebug, onError);
            });
    }
    // The logon download start replaced by the test's own for the core's lifetime.
    void OverrideStartDownload(std::function<void()> startDownload) {
        DownloadOverride.reset();
        DownloadOverride = std::make_unique<StartDownloadOverride>(std::move(startDownload));
    }
    TServerConnections& Conn() { return Core->ServerConnections(); }
    TICDAgent& Agent() { return *Core->Agent(); }
    // Connected, handshake done and the server data in: a login may be asked for.
    void Connect() {
        ASSERT_TRUE(Core->Initialize_App());
        ASSERT_TRUE(WaitFor([&] { return Conn().ServerStates.Has(ssAllowLogin); })) << Log();
    }
    // The login the login window sends for operator1 on extension 2001.
    void SendLogin(const QString& secret = QStringLiteral("Secret-1")) {
        QString password = secret;
        Conn().Login("operator1", CreateSecureString(password), "2001", "SEP001122334455", 1);
    }

    QJsonObject Scenario;
    QStringList SimLog;
    std::unique_ptr<ctsim::TCtSimServer> Server;
    std::unique_ptr<TConsoleCore> Core;
    std::unique_ptr<StartDownloadOverride> DownloadOverride;

private:
    std::unique_ptr<cttest::CryptoLibraryScope> FLibrary;
};

// Publisher A and subscribers B and C, each answering on a loopback address of its own, for moving the
// console between them.
class ThreeServerTest : public CoreSimTest {
protected:
    void SetUp() override {
        CoreSimTest::SetUp();
        Scenario["listeners"] = QJsonArray{QJsonObject{{"name", "A"}, {"host", HostA}},
                                           QJsonObject{{"name", "B"}, {"host", HostB}},
                                           QJsonObject{{"name", "C"}, {"host", HostC}}};
    }

    // The server started and the core made with A and B from the settings and C as the server details add
    // it, the last connected server the one named.
    void StartCoreFor(const QString& host) {
        StartServer();
        ASSERT_FALSE(HasFatalFailure());
        NameServers(HostA, HostB, HostC);
        QelStartupCfg->LastConnectedServer = host;
        NewCore(HostA, Server->Port("A"), HostB, Server->Port("B"));
        Conn().SetupSubscriber({}, HostC, Server->Port("C"));
    }
    // Connects and logs in; the operator is logged in on the server named.
    void LogInTo(const QString& host) {
        Connect();
        ASSERT_FALSE(HasFatalFailure());
        SendLogin();
        ASSERT_TRUE(LoggedInOn(host)) << Log();
    }
    bool LoggedInOn(const QString& host) {
        return WaitFor([&] {
            return Core->Agent() && Agent().LoggedIn() && Agent().ServerName() == host &&
                   UI.StatusPanels[0].contains("logged in");
        });
    }
    // The failover event, as the server on the listener sends it on its own.
    void SendFailover(const QString& listener, int32_t type, int32_t mode, const QString& serverID) {
        ctsim::TCtSimSession* session = Server->LastSession(listener);
        ASSERT_NE(session, nullptr);
        session->SendKinds(
            QJsonArray{QJsonObject{
                {"kind", "failover"}, {"failoverType", type}, {"switchMode", mode}, {"serverID", serverID}}},
            0);
    }

    const QString HostA = "127.0.0.2";
    const QString HostB = "127.0.0.3";
    const QString HostC = "127.0.0.4";
};

} // namespace sessiontest
