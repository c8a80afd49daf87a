// Single sign-on through the console core against the simulated CT server: the realm reply starts the
// connector, the connector's token (raised on a thread of its own) is checked against the operator and
// sent in place of a password, and the runtime events thread refreshes it and logs the operator out when
// it ends. The local wall time, by which the runtime events are due, moves only when a test moves it.

#include "ConsoleCoreTestSupport.h"
#include "support/FakeSSOConnector.h"

#include "ct_client/LoginRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "platform/Clock.h"
#include "session/core/ConsoleCoreSSO.h"
#include "session/sso/SSOConnection.h"
#include "session/sso/SSOConnectionSteps.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/threads/TimeThread.h"
#include "tools/ctsim/CtSimSSO.h"

#include <QJsonArray>
#include <QtEndian>

#include <mutex>

namespace sessiontest {
namespace {

const QString kUPN = QStringLiteral("alice@corp.example");
const QByteArray kToken = "eyJ.sso-access-token.5d2c81";

QString Profile() {
    return QStringLiteral("<Profile><oAuthClientID>console-client</oAuthClientID>"
                          "<QuorvelSSOParameters><SPEndpoint>https://sp.corp.example/auth</SPEndpoint>"
                          "<Port>4433</Port><Scope>openid</Scope><ResponseType>code</ResponseType>"
                          "<TokenType>Bearer</TokenType></QuorvelSSOParameters>"
                          "<Domains><Domain>corp.example</Domain></Domains></Profile>");
}

// Real ticks, so that a wait inside the console still ends on its time-out should a step fail; a local
// wall time that moves only when the test says, which is what the runtime events thread schedules by.
class TestWallClock final : public platform::IClock {
public:
    uint64_t TickCount64() const override { return FReal.TickCount64(); }
    QDateTime LocalNow() const override {
        std::lock_guard guard(FLock);
        return FWall;
    }
    void Advance(uint64_t ms) {
        std::lock_guard guard(FLock);
        FWall = FWall.addMSecs(qint64(ms));
    }

private:
    platform::TSystemClock FReal;
    mutable std::mutex FLock;
    QDateTime FWall = QDateTime::currentDateTime();
};

bool IsTokenKind(TRuntimeEventType kind) {
    return kind == retRefreshSSOToken || kind == retAutoLogout;
}

class ConsoleCoreSSO : public CoreSimTest {
protected:
    void SetUp() override {
        platform::SetClock(&Clock);
        CoreSimTest::SetUp();
        if (IsSkipped()) return;
        GP_ResetRuntimeEventHandlers();
        Qelcfg->ServerRequestsTimeOutMS = 15000;
        // No keep-alive checks: the clock jumps by most of an hour.
        Qelcfg->IPRetryDelayMilliseconds = 0;
        Qelcfg->PRESKeepaliveDelayMilliseconds = 0;
        Qelcfg->CTIServerKeepaliveDelayMilliseconds = 0;
        QelStartupCfg->LastUPN = kUPN;
        QelStartupCfg->UserExt = QStringLiteral("2001");
        QelStartupCfg->UseExistingLoginDeviceDetails = true;
        QelStartupCfg->DeviceMACAddress = QStringLiteral("SEP001122334455");
        QelStartupCfg->DeviceLineNumber = 1;
        G_LoginKind = lkSSO;
        GP_SetSSOConnectorFactory([this] {
            auto fake = std::make_unique<FakeSSOConnector>();
            Fake = fake.get();
            return fake;
        });
        QJsonArray users = Scenario["users"].toArray();
        users.append(QJsonObject{{"login", kUPN},
                                 {"token", QString::fromLatin1(kToken)},
                                 {"reply", QJsonObject{{"clientReference", "AG0002"}}}});
        Scenario["users"] = users;
        Scenario["realms"] = QJsonArray{QJsonObject{{"user", kUPN},
                                                    {"pkid", "RLM1"},
                                                    {"realmName", "corp"},
                                                    {"serverPkid", "PKA"},
                                                    {"communityRef", "COM1"},
                                                    {"profile", Profile()}}};
    }
    void TearDown() override {
        Core.reset();
        Server.reset();
        G_TimeThread.reset();
        GP_FreeSSOConnector();
        GP_SetSSOConnectorFactory(nullptr);
        GP_ResetRuntimeEventHandlers();
        CoreSimTest::TearDown();
        platform::SetClock(nullptr);
    }

    bool WaitFor(const std::function<bool()>& done) override {
        return platform::pumpUntil(done, 20000, &RealClock);
    }

    // The server, the core with it as publisher, connected with the server data in.
    void Connect() {
        StartServer();
        ASSERT_FALSE(HasFatalFailure());
        NewCore(QStringLiteral("127.0.0.1"), Server->Port(size_t(0)));
        OverrideStartDownload([this] { ++Downloads; });
        // A time thread that never runs: the clock's jumps here are not the operator setting the clock.
        G_TimeThread = std::make_unique<TTimeThread>(false);
        CoreSimTest::Connect();
    }
    TSSOConnection& SSO() { return *Core->SSO().Connection(); }

    // What the login window does for a single sign-on user; the realm arrives and the connector starts
    // inside the realm wait.
    void RequestRealm() {
        SSO().SetStage(ssoNone);
        ASSERT_TRUE(SSO().RequestRealmDetails(kUPN)) << Log();
    }
    // The connector's token, from its thread, for the user it names.
    void RaiseToken(uint32_t expirySecs, const QByteArray& token = kToken,
                    const QString& user = QStringLiteral("CORP.EXAMPLE\\Alice")) {
        Fake->UsersByToken[QString::fromLatin1(token)] = user;
        Fake->RaiseTokenFromThread(EVT_AUTHORIZATIONCOMPLETE, expirySecs, "Bearer", token);
    }
    void LogInWithSSO(uint32_t expirySecs) {
        RequestRealm();
        RaiseToken(expirySecs);
        ASSERT_TRUE(WaitFor([&] { return Agent().LoggedIn(); }))
            << Log() << TraceLines().join('\n').toStdString();
    }
    // The last login record the server received, read with the console's own layout.
    TLoginRequestRecord LastLoginRecord() const {
        const QByteArray bytes = Server->LastSession()->LastReceived(3);
        TLoginRequestRecord record;
        EXPECT_FALSE(bytes.isEmpty());
        if (!bytes.isEmpty())
            ReadRecord(reinterpret_cast<const uint8_t*>(bytes.constData()), uint64_t(bytes.size()), record);
        return record;
    }
    int ReceivedCount(uint16_t type) const {
        int n = 0;
        for (const QByteArray& record : Server->LastSession()->Received())
            if (record.size() >= 2 && qFromLittleEndian<uint16_t>(record.constData()) == type) ++n;
        return n;
    }
    std::shared_ptr<TRuntimeEventsThread> Runtime() const { return GP_RuntimeEventsThread(); }
    // The queued token events as (kind, due in ms from now).
    std::vector<std::pair<TRuntimeEventType, int64_t>> TokenEvents() const {
        std::vector<std::pair<TRuntimeEventType, int64_t>> events;
        const int64_t now = LocalWallMs(Clock.LocalNow());
        const std::shared_ptr<TRuntimeEventsThread> runtime = Runtime();
        auto guard = runtime->Events().Guard();
        for (const TRuntimeEventItem* item : runtime->Events().ItemsInOrder())
            if (IsTokenKind(item->EventType)) events.emplace_back(item->EventType, item->RunAt() - now);
        return events;
    }
    void AdvanceClock(uint64_t ms) {
        Clock.Advance(ms);
        Runtime()->Wake();
    }

    platform::TSystemClock RealClock;
    TestWallClock Clock;
    FakeSSOConnector* Fake = nullptr;
    int Downloads = 0;
};

using E = std::vector<std::pair<TRuntimeEventType, int64_t>>;

// The whole road: realm, connector, token from the connector's thread, the user check, 1049, and a login
// record that carries the token and no password, which the server accepts.
TEST_F(ConsoleCoreSSO, RealmConnectorTokenAndATokenLoginRecord) {
    G_FullLoggingOn = true;
    Connect();
    // The session environment holds the connection the server connections log in with.
    EXPECT_EQ(Env->SSOConnection.get(), &SSO());
    ASSERT_NE(Conn().SSOConnection, nullptr);

    RequestRealm();
    EXPECT_EQ(G_InvokeIDs->SSOHomeRealm, 0);
    EXPECT_EQ(SSO().Stage(), ssoAuthenticationPending);
    ASSERT_NE(SSO().Realm(), nullptr);
    EXPECT_EQ(SSO().Realm()->Realm_Name, "corp");
    EXPECT_EQ(SSO().Domains(), QStringList{"corp.example"});
    EXPECT_EQ(Fake->Calls(), QStringList({"LoadSSODLL(QuorvelSSOConnector32.dll)",
                                          "Initialize(https://sp.corp.example/auth,4433)", "DetectSSO",
                                          "SSOLogin(console-client,openid,code,Bearer)"}));
    EXPECT_TRUE(Conn().ServerStates.Has(ssAllowLogin));
    EXPECT_EQ(Server->LastSession()->LastReceived(3), QByteArray()); // nothing sent before the token

    RaiseToken(3600);
    ASSERT_TRUE(WaitFor([&] { return Agent().LoggedIn(); })) << Log();
    EXPECT_EQ(SSO().Stage(), ssoAuthenticated);
    const TLoginRequestRecord login = LastLoginRecord();
    EXPECT_EQ(login.LoginName, kUPN);
    EXPECT_EQ(login.Token, QString::fromLatin1(kToken));
    EXPECT_EQ(login.PasswordBytes, 0);
    EXPECT_TRUE(login.Password.isEmpty());
    EXPECT_EQ(login.Extension, "2001");
    EXPECT_EQ(login.MACAddress, "SEP001122334455");
    EXPECT_EQ(UI.StatusPanels[0], "alice@corp.example is logged in at 2001");
    EXPECT_EQ(Downloads, 1);
    // A login was allowed when the token came: 1049 took the single sign-on login, then 1032 sent it.
    const QStringList decisions = DecisionLines();
    EXPECT_TRUE(decisions.contains(
        "\"TServerConnections.Login_SSO\",\"Extension - Using value last stored in QelStartupCfg: 2001\""))
        << decisions.join('\n').toStdString();
    EXPECT_TRUE(decisions.contains("\"TConsoleForm.WMLOGINUSER\""));
    EXPECT_EQ(TokenEvents(), (E{{retRefreshSSOToken, 2700000}, {retAutoLogout, 3600000}}));
    // Neither the trace log (with the agent's own lines) nor the simulated server's log holds the token.
    const QString trace = TraceText();
    EXPECT_TRUE(trace.contains("Token received and validated, expiry time: 3600 secs"));
    EXPECT_FALSE(trace.contains(QString::fromLatin1(kToken)));
    EXPECT_FALSE(SimLog.join('\n').contains(QString::fromLatin1(kToken)));
}

// A token the connector issued to someone else never reaches the server.
TEST_F(ConsoleCoreSSO, TokenOfAnotherUserSendsNoLogin) {
    Connect();
    RequestRealm();
    RaiseToken(3600, "bob-token", "bob@corp.example");
    ASSERT_TRUE(WaitFor([&] { return SSO().Stage() == ssoAuthenticationFailed; }));
    EXPECT_EQ(SSO().Token(), nullptr);
    EXPECT_EQ(UI.CallsStartingWith("MessageDialog(Specified details for user are incorrect.").size(), 1);
    EXPECT_TRUE(TokenEvents().empty());
    // The check failed inside the token event: no 1049 was posted, so no login follows.
    EXPECT_EQ(ReceivedCount(3), 0);
    EXPECT_FALSE(Agent().LoggedIn());
}

// The runtime events thread, on the injected clock: the refresh at three quarters of the token's life asks
// the connector again; at its end the core logs the operator out and single sign-on shuts down.
TEST_F(ConsoleCoreSSO, RefreshAndAutomaticLogoutRunFromTheRuntimeEventsThread) {
    Connect();
    LogInWithSSO(3600);
    ASSERT_TRUE(Runtime() && Runtime()->Running());

    AdvanceClock(2700000);
    ASSERT_TRUE(WaitFor([&] { return Fake->Count("SSOLogin") == 2; }));
    EXPECT_EQ(SSO().Stage(), ssoAuthenticationPending);
    EXPECT_TRUE(Agent().LoggedIn());
    EXPECT_EQ(TokenEvents(), (E{{retAutoLogout, 900000}}));

    AdvanceClock(900000);
    ASSERT_TRUE(WaitFor([&] { return !Agent().LoggedIn() && Fake->Count("ShutDown") == 1; })) << Log();
    EXPECT_EQ(ReceivedCount(4), 1);
    EXPECT_FALSE(DecisionLines().filter("\"TConsoleCore.Logout\",\"ICDAgentLogout - ").isEmpty());
    EXPECT_EQ(SSO().Token(), nullptr);
    EXPECT_EQ(SSO().Stage(), ssoNone);
    EXPECT_TRUE(TokenEvents().empty());
}

// A call holds the automatic logout back: it is only marked pending.
TEST_F(ConsoleCoreSSO, AutomaticLogoutWaitsForTheCall) {
    bool onCall = true;
    Connect();
    Core->SSO().HasActiveCall = [&] { return onCall; };
    LogInWithSSO(60);
    AdvanceClock(60000);
    ASSERT_TRUE(WaitFor([&] { return Core->SSO().Steps().AutoLogoutPending(); }));
    EXPECT_TRUE(Agent().LoggedIn());
    EXPECT_EQ(ReceivedCount(4), 0);
}

// A second token half-way replaces the automatic logout; after a logout, the first token's refresh,
// still queued, does nothing in the next session, which starts from a closed link.
TEST_F(ConsoleCoreSSO, NothingOfALoggedOutSessionActsInTheNext) {
    Connect();
    LogInWithSSO(3600);
    AdvanceClock(1800000);
    RaiseToken(3600);
    ASSERT_TRUE(WaitFor([&] { return TokenEvents().size() == 3; }));
    EXPECT_EQ(TokenEvents(),
              (E{{retRefreshSSOToken, 900000}, {retRefreshSSOToken, 2700000}, {retAutoLogout, 3600000}}));

    // The logout closes the link as well.
    ASSERT_EQ(Core->Logout(), ICDRC_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return !Agent().Connected() && Conn().ServerStates.Empty(); }));
    EXPECT_EQ(Fake->Count("ShutDown"), 1);
    // The logout took the second token's events; the first one's refresh is of an older generation.
    EXPECT_EQ(TokenEvents(), (E{{retRefreshSSOToken, 900000}}));

    // The next session, with a two-hour token: the realm request connects first, and the login steps ask
    // for the realm once the server data is in.
    RequestRealm();
    EXPECT_TRUE(Conn().ServerStates.Has(ssLoginSSOUser));
    ASSERT_TRUE(WaitFor([&] { return SSO().Stage() == ssoAuthenticationPending; })) << Log();
    RaiseToken(7200);
    ASSERT_TRUE(WaitFor([&] { return Agent().LoggedIn(); })) << Log();
    EXPECT_EQ(LastLoginRecord().Token, QString::fromLatin1(kToken));
    const int32_t logins = Fake->Count("SSOLogin");
    AdvanceClock(900000);
    ASSERT_TRUE(WaitFor([&] { return TraceText().contains("\"Stale token event - ignored\""); }));
    EXPECT_EQ(TokenEvents().size(), 2u);
    EXPECT_EQ(Fake->Count("SSOLogin"), logins);
    EXPECT_EQ(SSO().Stage(), ssoAuthenticated);
    EXPECT_TRUE(Agent().LoggedIn());
}

// A logout shuts single sign-on down where the forms close and again where the disconnection ends the
// session; each asks the connection to reset once, and a connector that never confirms is asked once.
TEST_F(ConsoleCoreSSO, ALogoutResetsTheConnectionOncePerShutDown) {
    Connect();
    LogInWithSSO(3600);
    Fake->ConfirmShutDown = false;
    const qsizetype mark = TraceLines().size();
    ASSERT_EQ(Core->Logout(), ICDRC_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return !Agent().Connected() && Conn().ServerStates.Empty(); }));
    const QStringList lines = TraceLines().mid(mark);
    EXPECT_EQ(lines.count("\"TSSOConnection.ResetOnLogout\""), 2) << lines.join('\n').toStdString();
    EXPECT_EQ(Fake->Count("ShutDown"), 1);
    EXPECT_EQ(SSO().ConnectorState(), kSSOConnectorShutDownRequested);
}

// The simulated server's check of a token login record.
TEST(CtSimSSOLogin, TokenLoginRecordsAreChecked) {
    ctsim::TCtSimUser user;
    user.Login = kUPN;
    user.Token = QString::fromLatin1(kToken);
    ctsim::TCtSimUser noToken;
    noToken.Login = kUPN;
    struct TCase {
        const char* Name;
        const ctsim::TCtSimUser* User;
        QString Token;
        uint16_t PasswordBytes;
        QString Password;
        uint16_t Refusal;
    } cases[] = {
        {"token alone", &user, QString::fromLatin1(kToken), 0, {}, 0},
        {"token and password", &user, QString::fromLatin1(kToken), 8, "ABCD", ICDEC_INVALIDLOGINTYPE},
        {"token and a password count", &user, QString::fromLatin1(kToken), 8, {}, ICDEC_INVALIDLOGINTYPE},
        {"another token", &user, "eyJ.other", 0, {}, ICDEC_SSOINVALIDTOKEN},
        {"a user without a token", &noToken, QString::fromLatin1(kToken), 0, {}, ICDEC_SSOINVALIDTOKEN},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoginRequestRecord login;
        login.LoginName = kUPN;
        login.Token = c.Token;
        login.PasswordBytes = c.PasswordBytes;
        login.Password = c.Password;
        EXPECT_EQ(ctsim::SSOLoginRefusal(*c.User, login), c.Refusal);
    }
}

} // namespace
} // namespace sessiontest
