/*
 * Drives a TSSOConnection and the TSSOConsoleSteps above it through realm discovery, connector
 * start, token arrival, login, renewal and logout, against a fake connector and fake hosts. A
 * realm record brings the connector up; token events are then raised from another thread and reach
 * the connection once the main thread pumps its queue. Outcomes are read back as stages, as queued
 * runtime events with their due times, and as recorded UI and host calls. The realm has to come
 * before a token, because Fake stays null until the connection has taken a connector from the
 * factory.
 */
#include "RuntimeTestSupport.h"
#include "support/FakePreferenceLogin.h"
#include "support/FakeSSOConnector.h"
#include "support/FakeSSOServices.h"
#include "support/RuntimeEventQueue.h"
#include "support/TraceLogCapture.h"

#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "platform/Messages.h"
#include "session/sso/SSOConnectionSteps.h"
#include "session/sso/SSOXML.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace sessiontest {
namespace {

// The process clock for these tests: ticks move when told to, and by StepPerRead on every reading so
// that message-pump waits reach their time-outs without any real time passing.
class SteppingClock final : public platform::IClock {
public:
    // Returns the value after the step, so two readings in a row differ by StepPerRead. A wait
    // that polls the tick count therefore uses up its own time-out; with a step of 0 the count
    // stands still between calls of Advance.
    uint64_t TickCount64() const override { return FTick.fetch_add(StepPerRead) + StepPerRead; }
    // Wall time follows FWall, which only Advance moves. Readings that push the ticks forward
    // leave it alone, so run-at values compared with it do not drift while a wait is being polled.
    QDateTime LocalNow() const override { return FStart.addMSecs(static_cast<qint64>(FWall.load())); }
    void Advance(uint64_t ms) {
        FTick += ms;
        FWall += ms;
    }
    std::atomic<uint64_t> StepPerRead{0};

private:
    // Mutable because the const reading itself moves the count; atomic because the connector's
    // thread runs beside the main thread. It starts 1500 ms below the 32-bit wrap, so longer waits
    // cross it.
    mutable std::atomic<uint64_t> FTick{kTickBelowWrap};
    std::atomic<uint64_t> FWall{0};
    QDateTime FStart{QDate(2026, 1, 5), QTime(9, 0)};
};

// Both values go into the text unescaped, which lets a test pass a broken port or whole elements.
// With the default domains there is no Domains element at all, a different input from an empty
// one.
QString ProfileXML(const QString& port = QStringLiteral("4433"), const QString& domains = QString()) {
    return QStringLiteral("<Profile><oAuthClientID>console-client</oAuthClientID>"
                          "<QuorvelSSOParameters><SPEndpoint>https://sp.example/auth</SPEndpoint>"
                          "<Port>%1</Port><Scope>openid</Scope><ResponseType>code</ResponseType>"
                          "<TokenType>Bearer</TokenType></QuorvelSSOParameters>%2</Profile>")
        .arg(port, domains);
}

TICDSSOHomeRealmDetails RealmRecord(const QString& profile = ProfileXML()) {
    TICDSSOHomeRealmDetails record;
    record.PKID = QStringLiteral("realm-1");
    record.Realm_Name = QStringLiteral("corp");
    record.Server_PKID = QStringLiteral("srv-A");
    record.Community_Unique_Ref = QStringLiteral("community");
    record.Profile_Data = profile;
    return record;
}

const QByteArray kToken = "eyJ-access-token-0123456789";

// Fixture that puts the real connection and steps between fakes. The hosts' answers come from
// plain members such as Connected or LoggedIn, read at each call, so a test changes the
// surroundings by assigning to them halfway through.
class SSOConnectionTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // Replaces the clock the base class has just installed, and does so before the events
        // thread, the connection and the steps are created, so that all of them start out on
        // Ticks.
        platform::SetClock(&Ticks);
        FStrings = std::make_unique<TStringConstantsForm>(nullptr);
        QelStartupCfg = std::make_unique<TQelXMLStartupConfig>();
        QelStartupCfg->LastUPN = QStringLiteral("CORP\\alice");
        QelStartupCfg->LastConnectedServer = QStringLiteral("ServerA");
        Qelcfg->ServerRequestsTimeOutMS = 15000;
        // The caller owns the connector; Fake only borrows it, and is null until the factory has
        // run. The lambda captures the fixture, so TearDown has to take the factory away again.
        GP_SetSSOConnectorFactory([this] {
            auto fake = std::make_unique<FakeSSOConnector>();
            Fake = fake.get();
            return fake;
        });
        PreferenceLogin.LoggedInFn = [this] { return LoggedIn; };
        Runtime = GP_CreateRuntimeEventsThread(false);
        auto& s = Host;
        s.AgentConnectedFn = [this] { return Connected; };
        // The invoke id is handed out before OnDiscover runs, and the request has not returned at
        // that point. A hook that wants to answer must therefore queue its reply instead of
        // delivering it directly.
        s.DiscoverSSOHomeRealmFn = [this](const QString& upn, int32_t& invokeId) {
            Discovered << upn;
            invokeId = 41;
            if (OnDiscover) OnDiscover();
            return DiscoverResult;
        };
        s.AllowLoginFn = [this] { return AllowLogin; };
        s.ConnectSSOFn = [this](const QString& server) { Log << "ConnectSSO(" + server + ")"; };
        s.ForceAllowLoginFn = [this] { Log << "ForceAllowLogin"; };
        s.LoginWindowExistsFn = [this] { return LoginWindow; };
        s.LoginWindowVisibleFn = [this] { return LoginWindow; };
        s.LoginWindowUserNameFn = [] { return QStringLiteral("alice@corp"); };
        s.EnableLoginWindowControlsFn = [this] { Log << "EnableLoginWindowControls"; };
        s.AgentUserNameFn = [] { return QStringLiteral("corp\\alice"); };
        // Steps is created last in SetUp and looked up only when the host is asked, so nothing may
        // ask for this before SetUp has finished or after TearDown has reset Steps.
        s.AutoLogoutPendingFn = [this] { return Steps->AutoLogoutPending(); };
        StepsHost.LoginSSOFn = [this] { Log << "Login_SSO"; };
        StepsHost.ContinueLoginFn = [this] { Log << "ContinueLogin"; };
        StepsHost.HasActiveCallFn = [this] { return ActiveCall; };
        Connection = std::make_unique<TSSOConnection>(&Host);
        Steps = std::make_unique<TSSOConsoleSteps>(*Connection, &StepsHost);
    }
    void TearDown() override {
        // Taken down in the reverse order of use: the steps hold a reference to the connection,
        // and both hold pointers to the hosts. The base class goes last, since it frees the events
        // thread and uninstalls the clock while Ticks still exists.
        Steps.reset();
        Connection.reset();
        GP_FreeSSOConnector();
        GP_SetSSOConnectorFactory(nullptr);
        CloseTraceLog();
        FStrings.reset();
        RuntimeTest::TearDown();
    }

    // The base class's Now() reads its own manual clock, which is not the process clock in these
    // tests; due times have to be compared with Ticks.
    int64_t WallNow() const { return LocalWallMs(Ticks.LocalNow()); }
    // The realm arrives and the connector starts, as agent event 258 does it.
    void ReceiveRealm(const QString& profile = ProfileXML()) {
        // The record lives only until this function returns, so RealmEvent has to take what it
        // needs during the call.
        const TICDSSOHomeRealmDetails record = RealmRecord(profile);
        Steps->RealmEvent(&record);
    }
    // Lets the main thread handle what the connector's thread queued.
    static void DeliverQueued() {
        // More than one pass, so that work posted while a queued token event is being handled also
        // gets its turn.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // The user is registered before the event is raised, because validation looks the token up to
    // learn whose it is. The default user matches the console's corp\alice apart from case and
    // notation. ReceiveRealm must have run, or Fake is null.
    void Token(uint32_t expiry, const QByteArray& token = kToken, const QString& user = "alice@CORP") {
        Fake->UsersByToken[QString::fromLatin1(token)] = user;
        Fake->RaiseTokenFromThread(EVT_AUTHORIZATIONCOMPLETE, expiry, "Bearer", token);
        DeliverQueued();
    }
    // Queued token events as (kind, run-at offset from now).
    std::vector<std::pair<TRuntimeEventType, int64_t>> TokenEvents() const {
        // Read once, so that all offsets share one base. An event queued for 2700000 ms ahead
        // reads 900000 after the clock has advanced by 1800000.
        const int64_t now = WallNow();
        return testsupport::QueuedEvents(Runtime->Events(), [now](const TRuntimeEventItem& item) {
            return std::make_pair(item.EventType, item.RunAt() - now);
        });
    }
    // Runs whatever is due at the given time without moving the clock, so a test can look ahead.
    // The loop ends when ProcessNextEvent finds nothing more to run.
    void RunDueAt(int64_t wall) {
        while (Runtime->ProcessNextEvent(wall)) {
        }
    }

    void OpenTraceLog() { ASSERT_NO_FATAL_FAILURE(TraceLog.Open(FProfile.Root())); }
    QString TraceText() const { return TraceLog.Text(); }
    void CloseTraceLog() { TraceLog.Close(); }

    SteppingClock Ticks;
    FakeSSOConnector* Fake = nullptr;
    std::shared_ptr<TRuntimeEventsThread> Runtime;
    FakeSSOHost Host;
    FakeSSOStepsHost StepsHost;
    FakePreferenceLogin PreferenceLogin;
    // Declared after PreferenceLogin, so it is destroyed first and the registration ends while the
    // object it points to is still alive.
    TScopedService<IPreferenceLogin> PreferenceLoginScope{&PreferenceLogin};
    std::unique_ptr<TSSOConnection> Connection;
    std::unique_ptr<TSSOConsoleSteps> Steps;
    bool Connected = true, LoggedIn = false, AllowLogin = true, LoginWindow = false, ActiveCall = false;
    // Result of the discovery request: 0 lets the connection go on to wait for the reply, while a
    // test that sets 5 gets a failed realm.
    int32_t DiscoverResult = 0;
    std::function<void()> OnDiscover;
    QStringList Discovered, Log;

private:
    std::unique_ptr<TStringConstantsForm> FStrings;
    testsupport::SandboxedProfile FProfile;
    testsupport::TraceLogCapture TraceLog;
};

// Loading checks the structure, while the port is converted only when it is read. A document with
// a bad port therefore loads, and the error comes from Port().
TEST(SSOXML, ProfileReadsParametersDomainsAndRefusesANonIntegerPort) {
    TSSOProfileDocument doc = LoadProfileFromText(
        ProfileXML("4433", "<Domains><Domain>corp.example</Domain><Domain>EU.corp</Domain></Domains>"));
    EXPECT_EQ(doc.Profile->oAuthClientID(), "console-client");
    TXMLQuorvelSSOParametersType* p = doc.Profile->QuorvelSSOParameters();
    EXPECT_EQ(p->SPEndpoint(), "https://sp.example/auth");
    EXPECT_EQ(p->Port(), 4433);
    EXPECT_EQ(p->Scope(), "openid");
    EXPECT_EQ(p->ResponseType(), "code");
    EXPECT_EQ(p->TokenType(), "Bearer");
    ASSERT_EQ(doc.Profile->Domains()->Count(), 2);
    EXPECT_EQ(doc.Profile->Domains()->Domain(1), "EU.corp");

    // Items are added and inserted as text, in document order.
    doc.Profile->Domains()->InsertDomain(0, "first");
    doc.Profile->Domains()->AddDomain("last");
    p->SetPort(-7);
    // Two domains were read, one went in front and one behind, so the order is first,
    // corp.example, EU.corp, last, and the last index is 3.
    EXPECT_EQ(doc.Profile->Domains()->Domain(0), "first");
    EXPECT_EQ(doc.Profile->Domains()->Domain(3), "last");
    EXPECT_EQ(p->Port(), -7);
    EXPECT_TRUE(doc.Document->XML().contains("<Port>-7</Port>"));

    // The load stands outside EXPECT_THROW, so an exception there would fail the test. "44x" shows
    // that a leading number is not enough, and the eleven digits are beyond the 32-bit range.
    for (const char* port : {"44x", "", "99999999999"}) {
        TSSOProfileDocument bad = LoadProfileFromText(ProfileXML(port));
        EXPECT_THROW(bad.Profile->QuorvelSSOParameters()->Port(), EXMLError) << port;
    }
    EXPECT_THROW(LoadProfileFromText("<Profile><oAuth"), EXMLError);
    EXPECT_THROW(LoadProfileFromText("<Other/>"), EXMLError);
}

TEST_F(SSOConnectionTest, RealmInfoFillsTheRealmOrFailsOnABadProfile) {
    const TICDSSOHomeRealmDetails record =
        RealmRecord(ProfileXML("4433", "<Domains><Domain>corp.example</Domain></Domains>"));
    Connection->PopulateRealmInfo(&record);
    ASSERT_EQ(Connection->Stage(), ssoRealmReceived);
    EXPECT_EQ(Connection->Realm()->Realm_Name, "corp");
    EXPECT_EQ(Connection->Realm()->OAuthClientID, "console-client");
    EXPECT_EQ(Connection->Realm()->Port, 4433);
    EXPECT_EQ(Connection->Domains(), QStringList{"corp.example"});

    // No "Domains": an empty list. A realm replaces the previous one's domains.
    const TICDSSOHomeRealmDetails noDomains = RealmRecord();
    Connection->PopulateRealmInfo(&noDomains);
    EXPECT_EQ(Connection->Stage(), ssoRealmReceived);
    EXPECT_TRUE(Connection->Domains().isEmpty());

    struct TCase {
        const char* Why;
        std::optional<TICDSSOHomeRealmDetails> Record;
    } cases[] = {{"no realm", std::nullopt},
                 {"non-integer port", RealmRecord(ProfileXML("http"))},
                 {"not XML", RealmRecord("Profile")}};
    for (const TCase& c : cases) {
        // Clears the stage left by the case before, so that ssoRealmFailed has to come from this
        // record.
        Connection->ResetRealm();
        Connection->PopulateRealmInfo(c.Record ? &*c.Record : nullptr);
        EXPECT_EQ(Connection->Stage(), ssoRealmFailed) << c.Why;
    }
}

TEST_F(SSOConnectionTest, UserCheckComparesUserAndDomainIgnoringCase) {
    struct TCase {
        const char* Console;
        const char* SSO;
        const char* Domains; // Profile domains, comma separated
        bool Same;
    } cases[] = {
        {"CORP\\Alice", "alice@corp", "", true},
        {"alice@corp", "CORP\\ALICE", "", true},
        {"alice", "alice", "", true},
        {"alice", "alice@Corp.Example", "eu.corp,CORP.EXAMPLE", true},
        {"corp.example\\alice", "ALICE", "corp.example", true},
        {"alice", "alice@corp.example", "", false},          // Mismatch: nothing listed
        {"alice", "alice@other", "corp.example", false},     // not listed
        {"CORP\\alice", "alice@other", "corp,other", false}, // both have domains that differ
        {"CORP\\alice", "bob@corp", "", false},              // another user
        {"a\\b", "a\\b", "", true},                          // one character after "\": not split
        {"a\\b", "b@a", "a", false},                         // so its user part is all of it
        {"alice@x", "alice", "x", false},                    // "@x" is not a domain either
    };
    for (const TCase& c : cases) {
        QString domains;
        for (const QString& d : QString::fromLatin1(c.Domains).split(',', Qt::SkipEmptyParts))
            domains += "<Domain>" + d + "</Domain>";
        // Each case loads a realm of its own, which replaces the domains of the one before. The
        // port has to be an integer even here, or the realm would fail and leave no list to check
        // against.
        const TICDSSOHomeRealmDetails record =
            RealmRecord(ProfileXML("1", "<Domains>" + domains + "</Domains>"));
        Connection->PopulateRealmInfo(&record);
        EXPECT_EQ(Connection->CheckKeldryUserIsSameAsSSOUser(c.Console, c.SSO), c.Same)
            << c.Console << " / " << c.SSO;
    }
    TUserNameInfo info;
    ASSERT_TRUE(TSSOConnection::SplitUserDomain("DOM\\user", info));
    EXPECT_TRUE(info.HasDomain);
    EXPECT_EQ(info.Domain, "DOM");
    EXPECT_EQ(info.UserName, "user");
}

TEST_F(SSOConnectionTest, RealmRequestWaitsForTheReplyOrFails) {
    // The reply arrives inside the wait and starts the connector.
    OnDiscover = [this] { QTimer::singleShot(0, [this] { ReceiveRealm(); }); };
    // The call pumps messages while it waits, which is how the zero-delay timer set by the hook
    // gets to run. It returns true only after the realm has arrived and started the connector, so
    // the stage is already past the realm.
    EXPECT_TRUE(Connection->RequestRealmDetails("alice@corp"));
    EXPECT_EQ(Discovered, QStringList{"alice@corp"});
    EXPECT_EQ(Connection->Stage(), ssoAuthenticationPending);
    EXPECT_EQ(G_InvokeIDs->SSOHomeRealm, 0);
    EXPECT_EQ(Fake->Calls(), (QStringList{"LoadSSODLL(QuorvelSSOConnector32.dll)",
                                          "Initialize(https://sp.example/auth,4433)", "DetectSSO",
                                          "SSOLogin(console-client,openid,code,Bearer)"}));
    EXPECT_EQ(Log, QStringList{"ForceAllowLogin"});

    // No reply within ServerRequestsTimeOutMS.
    Log.clear();
    OnDiscover = nullptr;
    // Each reading now costs 1000 ms, so the 15000 ms limit is reached after about fifteen
    // readings. The check below is only a lower bound, as the test's own readings count too.
    Ticks.StepPerRead = 1000;
    const uint64_t start = Ticks.TickCount64();
    EXPECT_FALSE(Connection->RequestRealmDetails("alice@corp"));
    EXPECT_EQ(Connection->Stage(), ssoRealmFailed);
    EXPECT_GE(Ticks.TickCount64() - start, 15000u);
    EXPECT_TRUE(Log.isEmpty());

    // Not sent.
    DiscoverResult = 5;
    EXPECT_FALSE(Connection->RequestRealmDetails("alice@corp"));
    EXPECT_EQ(Connection->Stage(), ssoRealmFailed);

    // Not connected: connect to the last server first; the login asks again once connected.
    Connected = false;
    // DiscoverResult is still 5, so the true result cannot come from a discovery request. Log was
    // last cleared before the time-out case, so the exact list also shows that the refused request
    // added nothing to it.
    EXPECT_TRUE(Connection->RequestRealmDetails("alice@corp"));
    EXPECT_EQ(Connection->Stage(), ssoWaitingRealm);
    EXPECT_EQ(Log, (QStringList{"ConnectSSO(ServerA)", "ForceAllowLogin"}));
}

TEST_F(SSOConnectionTest, LoginRequestOnlyInAStageThatHasARealm) {
    Connection->ResetRealm();
    int32_t status = 0;
    EXPECT_FALSE(Connection->RequestSSOLogin(status, true));
    EXPECT_EQ(Connection->Stage(), ssoWaitingRealm);
    EXPECT_EQ(Fake, nullptr); // no connector taken, nothing asked
    EXPECT_EQ(UI.Count("MessageDialog"), 0);

    // Connector refusals fail the authentication; with ShowError the operator sees the status.
    struct TCase {
        // A detection result of 0 or -1 ends the attempt and becomes the reported status. With 1
        // the login is tried, and its own -30 is reported instead.
        int32_t Detect, Login, Status;
    } cases[] = {{0, 0, 0}, {-1, 0, -1}, {1, -30, -30}};
    const TICDSSOHomeRealmDetails record = RealmRecord();
    for (const TCase& c : cases) {
        Connection->PopulateRealmInfo(&record);
        // Has to come before the fake is configured: in the first round Fake is still null until
        // the connector has been taken here.
        ASSERT_TRUE(Connection->SetQuorvelConnectorEnvironment());
        Fake->DetectStatus = c.Detect;
        Fake->LoginStatus = c.Login;
        UI.ClearCalls();
        EXPECT_FALSE(Connection->RequestSSOLogin(status, true));
        EXPECT_EQ(status, c.Status);
        EXPECT_EQ(Connection->Stage(), ssoAuthenticationFailed);
        EXPECT_EQ(UI.CallsStartingWith("MessageDialog"),
                  QStringList{QStringLiteral(
                                  "MessageDialog(Could not login with SSO Connector. %1SSO_STATUS(%2),1,0)")
                                  .arg(strDUE_TO_REASON)
                                  .arg(c.Status)});
    }
}

TEST_F(SSOConnectionTest, ConnectorStartFailuresAreShown) {
    // The load result must be set before the connection receives the object, because loading is
    // the first thing it does with a connector. Hence a separate factory rather than a change
    // through Fake afterwards.
    GP_SetSSOConnectorFactory([this] {
        auto fake = std::make_unique<FakeSSOConnector>();
        fake->LoadResult = false;
        Fake = fake.get();
        return fake;
    });
    ReceiveRealm();
    EXPECT_EQ(Connection->ConnectorState(), kSSOConnectorLoadFailed);
    EXPECT_EQ(Connection->Stage(), ssoAuthenticationFailed);
    EXPECT_EQ(
        UI.CallsStartingWith("MessageDialog"),
        QStringList{
            "MessageDialog(Could not login with SSO Connector. \r\rUnable to load SSO Connector DLL.,1,0)"});

    UI.ClearCalls();
    // Changes the connector already taken. The second start has to load that same object again: a
    // new one from this factory would refuse to load, and the status -9 would never be seen.
    Fake->LoadResult = true;
    Fake->InitializeStatus = -9;
    ReceiveRealm();
    EXPECT_EQ(Connection->Stage(), ssoAuthenticationFailed);
    EXPECT_EQ(Fake->Count("DetectSSO"), 0);
    EXPECT_EQ(UI.CallsStartingWith("MessageDialog").size(), 1);
    EXPECT_TRUE(UI.CallsStartingWith("MessageDialog").value(0).contains("SSO_STATUS(-9)"));
}

// The token comes from the connector's thread: validated, refresh at three quarters of its life, automatic
// logout at its end, message 1049 to log in; a later token replaces both.
TEST_F(SSOConnectionTest, ValidatedTokenSchedulesRefreshAndLogoutAndAsksToLogIn) {
    // Ties the two queued event kinds to the steps. The events are queued either way, but running
    // them has an effect only through these handlers.
    Steps->RegisterRuntimeHandlers();
    ReceiveRealm();
    Token(3600);
    ASSERT_EQ(Connection->Stage(), ssoAuthenticated);
    ASSERT_NE(Connection->Token(), nullptr);
    EXPECT_EQ(Connection->Token()->UserName, "alice@CORP");
    EXPECT_EQ(Connection->Token()->TokenType, "Bearer");
    EXPECT_EQ(Connection->Token()->ExpirySecs, 3600u);
    using E = std::vector<std::pair<TRuntimeEventType, int64_t>>;
    // 3600 s are 3600000 ms, and three quarters of that is 2700000. The offsets are exact because
    // the wall time has not moved since the token came.
    EXPECT_EQ(TokenEvents(), (E{{retRefreshSSOToken, 2700000}, {retAutoLogout, 3600000}}));
    EXPECT_EQ(UI.CallsStartingWith("PostToMainWindow"), QStringList{"PostToMainWindow(1049,0,0)"});

    // 1049: logs in with the token.
    Steps->ProcessSSOLogin(0);
    EXPECT_EQ(Log, QStringList{"Login_SSO"});
    LoggedIn = true;

    // A second token 30 minutes later replaces the automatic logout; the first token's events do nothing.
    const int64_t start = WallNow();
    Ticks.Advance(1800000);
    AllowLogin = false;
    Token(3600);
    // Thirty minutes on, the first refresh has 2700000 - 1800000 = 900000 ms left and stays
    // queued. The first logout would have read 1800000, but it is gone, so a single logout
    // remains.
    EXPECT_EQ(TokenEvents(),
              (E{{retRefreshSSOToken, 900000}, {retRefreshSSOToken, 2700000}, {retAutoLogout, 3600000}}));
    // The first value is 1 now that the operator is logged in and logins are not allowed. These
    // tests hand the same 0 or 1 to ProcessSSOLogin, where 0 leads to Login_SSO and 1 to
    // ContinueLogin.
    EXPECT_EQ(UI.CallsStartingWith("PostToMainWindow").value(1), "PostToMainWindow(1049,1,0)");
    // At 3600000 after the start only the first token's refresh is due; the second token's events
    // lie at 4500000 and 5400000. The refresh runs and has no effect.
    RunDueAt(start + 3600000);
    EXPECT_EQ(UI.Count("ExecuteAction"), 0);
    EXPECT_EQ(Fake->Count("SSOLogin"), 1); // only the connector's start: the old refresh was stale

    // The new refresh asks the connector again; the logout then logs out.
    Ticks.Advance(2700000);
    // The clock stands at 1800000 + 2700000 = 4500000 after the start, exactly when the second
    // refresh is due. Another 900000 brings it to the logout at 5400000.
    RunDueAt(WallNow());
    EXPECT_EQ(Fake->Count("SSOLogin"), 2);
    EXPECT_EQ(Connection->Stage(), ssoAuthenticationPending);
    Ticks.Advance(900000);
    RunDueAt(WallNow());
    EXPECT_EQ(UI.CallsStartingWith("ExecuteAction"), QStringList{"ExecuteAction(FileLogoutAction)"});
}

TEST_F(SSOConnectionTest, TokenDelaysAreClampedAndAnOldSessionsEventsDoNothing) {
    Steps->RegisterRuntimeHandlers();
    ReceiveRealm();
    Token(4294967295u);
    ASSERT_EQ(Connection->Stage(), ssoAuthenticated);
    using E = std::vector<std::pair<TRuntimeEventType, int64_t>>;
    // Three quarters of 4294967295 s is about 3.2 billion seconds, far more milliseconds than a
    // signed 32-bit delay can hold. Both delays are capped at 2147483647 ms, nearly 25 days, and
    // so fall due together.
    EXPECT_EQ(TokenEvents(), (E{{retRefreshSSOToken, 2147483647}, {retAutoLogout, 2147483647}}));

    // Logged out without the queue being told: the next session's events are not the old one's.
    const int64_t start = WallNow();
    Connection->ResetOnLogout();
    EXPECT_EQ(Connection->Token(), nullptr);
    // Stands for the next session. With nobody logged in, the old logout event might be ignored
    // for that reason alone and the check would prove little.
    LoggedIn = true;
    RunDueAt(start + 2147483647);
    EXPECT_EQ(UI.Count("ExecuteAction"), 0);
    EXPECT_EQ(Fake->Count("SSOLogin"), 1);
    // The stale events are used up when they fall due, not put back or left waiting.
    EXPECT_TRUE(Runtime->Events().Empty());

    // GP_UninitialiseSSO drops them from the queue as well.
    ReceiveRealm();
    Token(60);
    EXPECT_EQ(Runtime->Events().Count(), 2);
    GP_UninitialiseSSO(Connection.get());
    EXPECT_TRUE(Runtime->Events().Empty());
}

// The record's texts end at their first zero byte or at the field's end, and are copied before the
// library reuses its buffer.
TEST_F(SSOConnectionTest, TokenTextsAreCopiedOnTheConnectorsThreadWithinTheirFields) {
    ReceiveRealm();
    const QByteArray fullToken(kSSOAccessTokenSize, 't');
    // Registered under exactly the bytes that fit the field. The token is recognised only if its
    // text was cut at the field's end, without the overflow behind it.
    Fake->UsersByToken[QString::fromLatin1(fullToken)] = "alice@corp";
    Fake->RaiseTokenFromThread(EVT_AUTHORIZATIONCOMPLETE, 10, QByteArray(kSSOTokenTypeSize + 5, 'B'),
                               fullToken + "overflow");
    DeliverQueued();
    ASSERT_EQ(Connection->Stage(), ssoAuthenticated);
    EXPECT_EQ(Connection->Token()->TokenType.toStdString(), std::string(kSSOTokenTypeSize, 'B'));
    // The plain text exists only between Retrieve and Release, so the comparison is made inside
    // the callback and the text is handed back before it returns.
    Connection->WithAccessToken([&](const ISecureStringPtr& token) {
        IPlainStringPtr plain = token->Retrieve();
        EXPECT_EQ(plain->ToString(), QString::fromLatin1(fullToken));
        token->Release(plain);
    });

    Fake->UsersByToken["short"] = "corp\\alice";
    // The lengths are given explicitly because the texts contain a zero byte: 3 + 1 + 4 = 8 and 5
    // + 1 + 4 = 10. Without them QByteArray would stop at the zero and there would be no tail to
    // ignore.
    Fake->RaiseTokenFromThread(EVT_AUTHORIZATIONCOMPLETE, 10, QByteArray("JWT\0junk", 8),
                               QByteArray("short\0tail", 10));
    DeliverQueued();
    ASSERT_EQ(Connection->Stage(), ssoAuthenticated);
    EXPECT_EQ(Connection->Token()->TokenType, "JWT");
}

TEST_F(SSOConnectionTest, TokenOfAnotherUserIsDiscarded) {
    // With a login window present, the failure enables its controls again for another try. Without
    // one, a failed first login shows the logged-out panels instead, as the next test checks.
    LoginWindow = true;
    ReceiveRealm();
    Token(3600, "bob-token", "bob@corp");
    EXPECT_EQ(Connection->Stage(), ssoAuthenticationFailed);
    EXPECT_EQ(Connection->Token(), nullptr);
    EXPECT_TRUE(Runtime->Events().Empty());
    EXPECT_EQ(UI.Count("PostToMainWindow"), 0);
    EXPECT_EQ(
        UI.CallsStartingWith("MessageDialog"),
        QStringList{"MessageDialog(Specified details for user are incorrect.\r\rThe correct details must be "
                    "entered to log in successfully.,1,0)"});
    EXPECT_EQ(Log, QStringList{"EnableLoginWindowControls"});
    EXPECT_TRUE(UI.Action("FileLoginAction").Enabled); // not logged in
}

TEST_F(SSOConnectionTest, AuthorizationFailureTextsFollowStatusAndSession) {
    struct TCase {
        int32_t Status;
        bool LoggedIn, AutoLogoutPending;
        QString Text; // empty: no dialog
    } cases[] = {
        {-103, false, false, "Could not login with SSO Connector. \n\r\rBrowser resource not found"},
        {-109, false, false, "Could not login with SSO Connector. \n\r\rConnection timeout"},
        {-120, false, false, "Could not login with SSO Connector. \n\r\rCertificate error"},
        {-4, false, false,
         "Could not login with SSO Connector. \n\r\rSSO Provider's login page was closed by the user."},
        {-77, false, false, "Could not login with SSO Connector. \n\r\rSSO_STATUS(-77)"},
        {-109, true, false,
         "Failed to renew your login authorization. You will be automatically logged out in a few moments." +
             strDUE_TO_REASON + "Connection timeout"},
        {-109, true, true, ""},
    };
    ReceiveRealm();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Status);
        LoggedIn = c.LoggedIn;
        // The flag is set on the steps and comes back to the connection through the host's
        // AutoLogoutPendingFn, which is how the last case gets no dialog for the same status -109.
        Steps->SetAutoLogoutPending(c.AutoLogoutPending);
        UI.ClearCalls();
        Fake->RaiseTokenFromThread(EVT_AUTHORIZATIONFAILED, 0, {}, {}, c.Status);
        DeliverQueued();
        EXPECT_EQ(Connection->Stage(), ssoAuthenticationFailed);
        const QStringList dialogs = UI.CallsStartingWith("MessageDialog");
        EXPECT_EQ(dialogs,
                  c.Text.isEmpty() ? QStringList() : QStringList{"MessageDialog(" + c.Text + ",1,0)"});
        // Without a login window a failed first login shows the logged-out panels.
        EXPECT_EQ(UI.Count("ShowAllPanels(0)"), c.LoggedIn ? 0 : 1);
    }
    // Shutting the connector down: no text.
    UI.ClearCalls();
    LoggedIn = false;
    Fake->ConfirmShutDown = false;
    // The shutdown will not be confirmed, so the wait can end only by its time-out, and that needs
    // readings which move the clock.
    Ticks.StepPerRead = 100;
    Connection->ResetOnLogout();
    // In the table above -4 brings up a text about the closed login page; while a shutdown is
    // still unanswered it must stay silent.
    Fake->RaiseTokenFromThread(EVT_AUTHORIZATIONFAILED, 0, {}, {}, -4);
    DeliverQueued();
    EXPECT_EQ(UI.Count("MessageDialog"), 0);
}

TEST_F(SSOConnectionTest, ShutDownWaitsForTheConnectorAtMost1500ms) {
    ReceiveRealm();
    ASSERT_EQ(Connection->ConnectorState(), kSSOConnectorLoaded);
    // Thirty readings of 50 ms make up the 1500 ms limit.
    Ticks.StepPerRead = 50;

    // Confirmed from the connector's thread inside the wait.
    uint64_t start = Ticks.TickCount64();
    Connection->ResetOnLogout();
    EXPECT_EQ(Connection->ConnectorState(), kSSOConnectorShutDown);
    // Less than the full limit has passed, so it was the confirmation that ended the wait.
    EXPECT_LT(Ticks.TickCount64() - start, 1500u);

    // Never confirmed: back after about 1500 ms, still waiting for the confirmation.
    ReceiveRealm();
    ASSERT_EQ(Connection->ConnectorState(), kSSOConnectorLoaded);
    Fake->ConfirmShutDown = false;
    start = Ticks.TickCount64();
    Connection->ResetOnLogout();
    EXPECT_EQ(Connection->ConnectorState(), kSSOConnectorShutDownRequested);
    const uint64_t waited = Ticks.TickCount64() - start;
    EXPECT_GE(waited, 1500u);
    // The 200 ms above the limit allow for four more readings, one of which is the test's own.
    EXPECT_LT(waited, 1700u);
    EXPECT_EQ(Fake->Count("ShutDown"), 2);

    // Shut down again while the request is unanswered (a logout closes the forms, then the disconnection
    // ends the session): nothing asked, and the 1500 ms are not waited a second time.
    start = Ticks.TickCount64();
    Connection->ResetOnLogout();
    EXPECT_EQ(Fake->Count("ShutDown"), 2);
    // At 50 ms a reading this allows at most three, including the one made here, so the call
    // cannot have polled through a second wait.
    EXPECT_LT(Ticks.TickCount64() - start, 200u);
}

TEST_F(SSOConnectionTest, LoginWaitTimesOutAndTheTokenNeverReachesTheTraceLog) {
    OpenTraceLog();
    ReceiveRealm();
    Fake->RaiseDebugFromThread("connector says hello");
    Token(3600);
    Steps->ProcessSSOLogin(1);
    EXPECT_EQ(Log, QStringList{"ContinueLogin"});
    // Logs out before the trace is read, so that the search for the token covers the lines written
    // during logout as well.
    Connection->ResetOnLogout();
    const QString trace = TraceText();
    EXPECT_TRUE(trace.contains("Token received and validated, expiry time: 3600 secs"))
        << trace.toStdString();
    EXPECT_TRUE(trace.contains("connector says hello"));
    EXPECT_TRUE(trace.contains("AddOfflineEvent(retRefreshSSOToken, 2700000) ms"));
    EXPECT_FALSE(trace.contains(QString::fromLatin1(kToken)));

    // 1049 with no token in 3 minutes.
    Log.clear();
    ReceiveRealm();
    // Three minutes are 180000 ms, which eighteen readings of 10000 ms use up. The realm is
    // received first, so the login waits for a connector that has started but delivered no token.
    Ticks.StepPerRead = 10000;
    UI.ClearCalls();
    Steps->ProcessSSOLogin(0);
    EXPECT_TRUE(Log.contains("EnableLoginWindowControls"));
    EXPECT_FALSE(Log.contains("Login_SSO"));
    EXPECT_EQ(UI.CallsStartingWith("MessageDialog"), QStringList{"MessageDialog(Login timeout.,1,0)"});
}

} // namespace
} // namespace sessiontest
