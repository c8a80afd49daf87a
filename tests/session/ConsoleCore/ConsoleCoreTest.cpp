// The console core against the simulated CT server: three listeners, the publisher and the first
// subscriber refusing, the second subscriber answering. Each scenario's decision lines, read back from the
// trace log with the ports named, equal the expected file of the data folder.

#include "ConsoleCoreTestSupport.h"
#include "core/SecureString.h"

#include "tools/ctsim/CtSimCrypto.h"

#include <QJsonArray>

namespace sessiontest {
namespace {

// The main window as the connections see it: only the message dialogs' texts, by form name.
class MessageForms final : public IConnectionWindow {
public:
    void MaximizeApp(int32_t) override {}
    void MouseOn() override {}
    void MouseOff() override {}
    void SetupCorrectServerActions() override {}
    void RefreshSettingsServerPage() override {}
    void CloseExtensionOutOfServiceDialog() override {}
    void ClearLastParkEdits() override {}
    QString FormMessageText(const QString& formName) override { return Texts.value(formName); }
    QString MainFormName() override { return IConnectionWindow::TAbsent().MainFormName(); }
    QString MessageBoxFormName() override { return {}; }
    void CloseConnectionDialogs() override {}
    void RefreshMenusForNoSelection() override {}

    QMap<QString, QString> Texts;
};

class ConsoleCore : public CoreSimTest {
protected:
    void SetUp() override {
        CoreSimTest::SetUp();
        if (IsSkipped()) return;
        Scenario["listeners"] =
            QJsonArray{QJsonObject{{"name", "A"}, {"refuse", true}},
                       QJsonObject{{"name", "B"}, {"refuse", true}}, QJsonObject{{"name", "C"}}};
        Scenario["serverInformation"] = QJsonObject{{"presenceServerHost", "LOCALHOST"},
                                                    {"presenceServerPort", 5060},
                                                    {"ctiServerHost", "cti.example"},
                                                    {"ctiServerPort", 5000}};
        QJsonArray users = Scenario["users"].toArray();
        QJsonObject user = users[0].toObject();
        user["token"] = Token;
        users[0] = user;
        Scenario["users"] = users;
    }

    // Starts the server; the publisher A and subscriber B refuse, subscriber C answers. Each has a loopback
    // address of its own so that the server list tells them apart.
    void StartServer() {
        CoreSimTest::StartServer();
        ASSERT_FALSE(HasFatalFailure());
        Ports = {{"A", Server->Port("A")}, {"B", Server->Port("B")}, {"C", Server->Port("C")}};
        NameServers(HostA, HostB, HostC);
    }
    // Publisher A and subscriber B from the settings, C added as the server details would add it.
    void MakeCoreABC() {
        NewCore(HostA, Ports["A"], HostB, Ports["B"]);
        OverrideStartDownload([this] { ++Downloads; });
        Conn().SSOConnection = &SSO;
        Conn().SetupSubscriber({}, HostC, Ports["C"]);
    }
    void LogIn() {
        SendLogin(Password);
        ASSERT_TRUE(WaitFor([&] { return Agent().LoggedIn() && UI.StatusPanels[0].contains("logged in"); }))
            << Log();
    }
    std::map<QString, QString> Names() const {
        std::map<QString, QString> names;
        for (const auto& [name, port] : Ports)
            names[QString::number(port)] = "<" + name + ">";
        return names;
    }
    QStringList Decisions() const { return DecisionLines(Names()); }
    // Prints the lines when they differ, to compare with the expected file.
    void ExpectDecisions(const QString& file) {
        const QStringList actual = Decisions();
        const QStringList expected = Expected(file);
        EXPECT_EQ(actual, expected) << "actual:\n" << actual.join('\n').toStdString();
    }

    // C listens on the default loopback address.
    const QString HostA = "127.0.0.2";
    const QString HostB = "127.0.0.3";
    const QString HostC = "127.0.0.1";
    const QString Password = "Secret-1";
    const QString Token = "TOKEN-4f1c9e";
    std::map<QString, int> Ports;
    FakeSSOLogin SSO;
    int Downloads = 0;
};

// Start-up: the servers from the settings, the rotation past the two refusing servers to the answering one,
// and the road to a logged-in operator, with the state text at each step.
TEST_F(ConsoleCore, StartUpRotatesToTheAnsweringServerAndLogsIn) {
    StartServer();
    MakeCoreABC();
    Connect();
    EXPECT_EQ(Agent().ServerName(), HostC);
    // The server details were written back into the list.
    EXPECT_EQ(Conn().Publisher().PKID, "PKA");
    ASSERT_EQ(Conn().Subscribers().Count(), 2);
    EXPECT_EQ(Conn().Subscribers()[1]->PKID, "PKC");
    EXPECT_EQ(QelStartupCfg->LastConnectedServer, HostC);
    // LOCALHOST is the CT server's own host.
    EXPECT_EQ(Env->CTIServerInfo->Host, "cti.example");
    EXPECT_TRUE(Env->ServerInfoReceived);
    LogIn();
    EXPECT_EQ(UI.StatusPanels[0], "operator1 is logged in at 2001");
    EXPECT_EQ(UI.ServerToast, ttConnectedSubscriber);
    EXPECT_FALSE(UI.Action("FileLoginAction").Enabled);
    EXPECT_TRUE(UI.Action("FileLogoutAction").Enabled);
    EXPECT_TRUE(UI.Action("ChangePassphraseAction").Enabled);
    EXPECT_EQ(Downloads, 1);
    EXPECT_EQ(QelStartupCfg->UserExt, "2001");
    EXPECT_TRUE(Conn().ServerStates.Has(ssLoginUser));
    EXPECT_FALSE(Conn().ServerStates.Has(ssWaitingLoginEvent));
    ExpectDecisions("startup_road.txt");
}

// Every server refusing: a pass from A tries A, B, C and shows the no-server message once; from B it tries
// B, C, A.
TEST_F(ConsoleCore, AllServersRefusingEndThePassWithOneMessage) {
    Scenario["listeners"] =
        QJsonArray{QJsonObject{{"name", "A"}, {"refuse", true}}, QJsonObject{{"name", "B"}, {"refuse", true}},
                   QJsonObject{{"name", "C"}, {"refuse", true}}};
    StartServer();
    MakeCoreABC();
    QelStartupCfg->LastConnectedServer = HostA;
    QString password = Password;
    ASSERT_TRUE(Core->Initialize_App());
    Conn().Login("operator1", CreateSecureString(password), "2001", "", -1);
    ASSERT_TRUE(WaitFor([&] { return !Conn().ServerStates.Has(ssConnecting); }));
    EXPECT_EQ(
        UI.CallsStartingWith("MessageDialog(You are unable to login because a server cannot be located.")
            .size(),
        1);
    MarkTrace();
    QelStartupCfg->LastConnectedServer = HostB;
    Conn().Connect(HostB);
    ASSERT_TRUE(WaitFor([&] { return !Conn().ServerStates.Has(ssConnecting); }));
    QStringList tried;
    for (const QString& line : DecisionLinesSinceMark(Names()))
        if (line.contains("ICDConnect(")) tried << line;
    EXPECT_EQ(
        tried,
        QStringList({
            "\"TServerConnections.TCustomServerDetails.Connect\",\"ICDConnect(IPCT_ADDRESS,127.0.0.3,<B>)\"",
            "\"TServerConnections.TCustomServerDetails.Connect\",\"ICDConnect(IPCT_ADDRESS,127.0.0.1,<C>)\"",
            "\"TServerConnections.TCustomServerDetails.Connect\",\"ICDConnect(IPCT_ADDRESS,127.0.0.2,<A>)\"",
        }));
    // No login was wanted this time: no second message.
    EXPECT_EQ(UI.CallsStartingWith("MessageDialog").size(), 1);
    ExpectDecisions("all_refusing.txt");
}

TEST_F(ConsoleCore, LoginEdges) {
    StartServer();
    MakeCoreABC();
    // A login during the pass waits for it.
    ASSERT_TRUE(Core->Initialize_App());
    QString password = Password;
    Conn().Login("operator1", CreateSecureString(password), "2001", "SEP001122334455", 1);
    EXPECT_TRUE(Decisions().contains("\"TServerConnections.Login\",\"Waiting for connection event\""));
    ASSERT_TRUE(WaitFor([&] { return G_InvokeIDs->Login != 0; }));
    // A second continuation while the first request is pending is ignored.
    const int32_t pending = G_InvokeIDs->Login;
    Conn().ContinueLogin();
    EXPECT_TRUE(Decisions().contains(
        QStringLiteral("\"TServerConnections.ContinueLogin\",\"Already trying to login\",\"Invoke:%1\"")
            .arg(pending)));
    ASSERT_TRUE(WaitFor([&] { return Agent().LoggedIn() && UI.StatusPanels[0].contains("logged in"); }));
    Conn().ContinueLogin();
    EXPECT_TRUE(Decisions().contains("\"TServerConnections.ContinueLogin\",\"Already logged in\""));
    size_t logins = 0;
    for (const QByteArray& r : Server->LastSession("C")->Received())
        logins += qFromLittleEndian<uint16_t>(r.constData()) == 3 ? 1 : 0;
    EXPECT_EQ(logins, 1u);
}

// The server details refused: the login goes on with the server information. The server information
// refused: the login attempt ends, the login window's controls enabled again.
TEST_F(ConsoleCore, RefusedServerDataSteps) {
    Scenario["faults"] =
        QJsonArray{QJsonObject{{"on", 60}, {"fault", "refuse"}, {"reason", 4}, {"once", true}}};
    StartServer();
    MakeCoreABC();
    ASSERT_TRUE(Core->Initialize_App());
    const QString failed =
        "\"TServerConnections.ProcessServerDetailsFailure\",\"Server details event failed\","
        "\"States: \",\"Authentication stage: ssoNone\"";
    ASSERT_TRUE(WaitFor([&] { return Decisions().contains(failed); })) << Log();
    // Nobody wanted a login then, so nothing more was asked; a login starts the server data steps again.
    EXPECT_FALSE(Conn().ServerStates.Has(ssAllowLogin));
    EXPECT_EQ(Conn().Subscribers().Count(), 2);
    LogIn();
    EXPECT_TRUE(Decisions().contains("\"TServerConnections.StartLoginProcess\",\"Request server details\""));

    Scenario["faults"] = QJsonArray{QJsonObject{{"on", 20}, {"fault", "refuse"}, {"reason", 4}}};
    Core.reset();
    Server.reset();
    StartServer();
    MakeCoreABC();
    FakeLoginWindow window;
    Conn().LoginWindow = &window;
    ASSERT_TRUE(Core->Initialize_App());
    QString password = Password;
    Conn().Login("operator1", CreateSecureString(password), "2001", "SEP001122334455", 1);
    ASSERT_TRUE(WaitFor([&] { return window.Enabled > 0; })) << Log();
    EXPECT_FALSE(Agent().LoggedIn());
    EXPECT_FALSE(Conn().ServerStates.Has(ssRequestingServerInfo));
    EXPECT_EQ(UI.StatusPanels[0], "Logged Out.");
    EXPECT_TRUE(UI.Action("FileLoginAction").Enabled);
}

// A refused login ends the attempt: the login wish is dropped and the logged-out panels shown.
TEST_F(ConsoleCore, RefusedLoginEndsTheAttempt) {
    StartServer();
    MakeCoreABC();
    Connect();
    QString wrong = QStringLiteral("not-the-password");
    UI.ClearCalls();
    Conn().Login("operator1", CreateSecureString(wrong), "2001", "SEP001122334455", 1);
    ASSERT_TRUE(WaitFor([&] { return !Conn().ServerStates.Has(ssLoginUser); })) << Log();
    EXPECT_FALSE(Conn().ServerStates.Has(ssWaitingLoginEvent));
    EXPECT_EQ(G_InvokeIDs->Login, 0);
    EXPECT_FALSE(Agent().LoggedIn());
    EXPECT_FALSE(Conn().ServerStates.Has(ssLoginUser));
    EXPECT_EQ(UI.CallsStartingWith("ShowAllPanels(0)").size(), 1);
    EXPECT_TRUE(UI.Action("FileLoginAction").Enabled);
}

TEST_F(ConsoleCore, SingleSignOnNotAuthenticatedSendsNothing) {
    StartServer();
    MakeCoreABC();
    Connect();
    G_LoginKind = lkSSO;
    SSO.Realm = true;
    SSO.IsAuthenticated = false;
    QelStartupCfg->LastUPN = "operator1";
    Conn().ServerStates.Include(ssLoginUser);
    const size_t before = Server->LastSession("C")->Received().size();
    Conn().ContinueLogin();
    EXPECT_EQ(Server->LastSession("C")->Received().size(), before);
    ASSERT_FALSE(Boxes.empty());
    EXPECT_EQ(Boxes.back().Text, QStringLiteral("Failed to login to server %1.").arg(HostC));
    EXPECT_EQ(G_InvokeIDs->Login, 0);
    EXPECT_TRUE(Decisions().contains(
        "\"TServerConnections.ContinueLogin\",\"Cannot login in CT Server, not SSO authenticated yet\""));
}

// A device left empty is taken from the current-user settings; their MAC address and line only with
// "use existing device details" on.
TEST_F(ConsoleCore, EmptyDeviceComesFromTheSettings) {
    struct Case {
        bool UseExisting;
        QString Mac;
        int32_t Line;
    };
    for (const Case& c : {Case{true, "SEPAABBCC", 3}, Case{false, "", -1}}) {
        Qelcfg = std::make_unique<TQelXMLConfig>();
        auto connections = std::make_unique<TServerConnections>();
        QelStartupCfg->UserExt = "2001";
        QelStartupCfg->DeviceMACAddress = "SEPAABBCC";
        QelStartupCfg->DeviceLineNumber = 3;
        QelStartupCfg->UseExistingLoginDeviceDetails = c.UseExisting;
        connections->ServerStates.Include(ssLoginUser);
        connections->LoginDetails.UserName = "operator1";
        G_InvokeIDs->Login = 0;
        connections->ContinueLogin(); // no agent: the request fails, the details stay
        EXPECT_EQ(connections->LoginDetails.Device, "2001");
        EXPECT_EQ(connections->LoginDetails.MacAddress, c.Mac);
        EXPECT_EQ(connections->LoginDetails.LineNo, c.Line);
    }
}

// An administrator's login event only refreshes the permissions.
TEST_F(ConsoleCore, AdministratorLoginOnlyRefreshesPermissions) {
    StartServer();
    MakeCoreABC();
    Connect();
    LogIn();
    const int downloads = Downloads;
    int permissionReads = 0;
    EnvAgent.LoggedIn = [] { return true; };
    EnvAgent.Permissions = [&]() -> IPermissionSource* {
        ++permissionReads;
        return nullptr;
    };
    UI.ClearCalls();
    MarkTrace();
    QJsonObject reply{{"kind", "loginReply"}, {"extension", "2001"}, {"resultDetail", 3}};
    Server->LastSession("C")->SendKinds(QJsonArray{reply}, 0);
    ASSERT_TRUE(WaitFor([&] { return !DecisionLinesSinceMark().filter("EVT_Process_Login").isEmpty(); }));
    EnvAgent.LoggedIn = nullptr;
    EnvAgent.Permissions = nullptr;
    EXPECT_EQ(permissionReads, 1);
    EXPECT_EQ(Downloads, downloads);
    EXPECT_TRUE(UI.CallsStartingWith("SetStatusPanelText(0").isEmpty());
    EXPECT_TRUE(DecisionLinesSinceMark().filter("ProcessLogin").isEmpty());
}

// A forced passphrase change at logon: 1052 goes to the port and nothing of the continuation runs.
TEST_F(ConsoleCore, ResetHandsThePassphraseChangeToTheWindowAndWaits) {
    QJsonObject loginReply = Scenario["loginReply"].toObject();
    loginReply["reset"] = true;
    Scenario["loginReply"] = loginReply;
    StartServer();
    MakeCoreABC();
    Connect();
    QString password = Password;
    Conn().Login("operator1", CreateSecureString(password), "2001", "SEP001122334455", 1);
    ASSERT_TRUE(WaitFor([&] { return !UI.CallsStartingWith("PostToMainWindow(1052").isEmpty(); }));
    EXPECT_EQ(UI.CallsStartingWith("PostToMainWindow(1052").value(0), "PostToMainWindow(1052,1,1)");
    EXPECT_EQ(Downloads, 0);
    EXPECT_FALSE(UI.StatusPanels[0].contains("logged in"));
    EXPECT_TRUE(Conn().ServerStates.Has(ssWaitingLoginEvent));
    EVT_ContinueLoginProcessing(Agent(), Conn());
    EXPECT_EQ(Downloads, 1);
    EXPECT_FALSE(Conn().ServerStates.Has(ssWaitingLoginEvent));
}

// The expiry warning's text for the reason and time left.
TEST(PasswordExpiry, TextByReasonAndTimeLeft) {
    const QDateTime evening(QDate(2026, 3, 10), QTime(23, 0));
    const QDateTime morning(QDate(2026, 3, 10), QTime(9, 0));
    struct Case {
        int32_t Reason;
        int32_t TimeLeft;
        QDateTime Now;
        QString Text;
    };
    const Case cases[] = {
        {3, 0, evening, "Your passphrase expires today."},
        {3, 59, evening, "Your passphrase expires today."},
        {3, 60, evening, "Your passphrase expires tomorrow."},
        {3, 1500, evening, "Your passphrase expires in 2 days."}, // 1.04 days, two calendar days on
        {3, 1500, morning, "Your passphrase expires tomorrow."},
        {3, 4320, morning, "Your passphrase expires in 3 days."},
        {2, 9999, morning, "Your passphrase is about to expire."},
        {1, 0, morning, ""},
        {0, 0, morning, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PasswordExpiryText(c.Reason, c.TimeLeft, c.Now), c.Text) << c.Reason << " " << c.TimeLeft;
}

TEST_F(ConsoleCore, ExpiryNoticeShowsTheQuestionBox) {
    platform::TManualClock clock(1000, QDateTime(QDate(2026, 3, 10), QTime(23, 0)));
    platform::SetClock(&clock);
    EVT_CheckPwdExpiry(3, 0, 1500);
    platform::SetClock(nullptr);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "Your passphrase expires in 2 days.\r\n\r\nDo you want to change it now?");
    EXPECT_EQ(Boxes[0].Kind, 10);
    EXPECT_EQ(Boxes[0].Caption, "Passphrase Expiry");
    // The server's expiry record after login.
    Scenario["events"] = QJsonArray{QJsonObject{
        {"after", 3}, {"send", QJsonArray{QJsonObject{{"kind", "passwordExpiry"}, {"reasonType", 2}}}}}};
    StartServer();
    MakeCoreABC();
    Connect();
    LogIn();
    ASSERT_TRUE(WaitFor([&] { return Boxes.size() >= 2; }));
    EXPECT_EQ(Boxes[1].Text, "Your passphrase is about to expire.\r\n\r\nDo you want to change it now?");
    EXPECT_EQ(Boxes[1].Kind, 10);
}

// Logout: the reply closes the open forms up to an exit question, then the clean-up runs from the hidden
// window, disconnects, and the disconnection empties the state set.
TEST_F(ConsoleCore, LogoutCleansUpAndDisconnects) {
    StartServer();
    MakeCoreABC();
    Connect();
    LogIn();
    UI.Forms = {"ConsoleForm", "StatusForm", "ExitDialog", "SMSForm"};
    MessageForms window;
    window.Texts["ExitDialog"] = QStringLiteral("ARE YOU SURE YOU WANT TO EXIT Quorvel Sorvane?");
    TScopedService<IConnectionWindow> windowService(&window);
    MarkTrace();
    ASSERT_EQ(Core->Logout(), ICDRC_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return !Agent().Connected() && Conn().ServerStates.Empty(); }))
        << DecisionLinesSinceMark().join('\n').toStdString();
    EXPECT_EQ(UI.Forms, QStringList({"ConsoleForm", "ExitDialog", "SMSForm"}));
    EXPECT_EQ(UI.StatusPanels[0], "Logged Out.");
    EXPECT_EQ(UI.StatusPanels[1], "Not Ready.");
    EXPECT_FALSE(UI.Action("OperatorUnavailableAction").Enabled);
    EXPECT_FALSE(UI.Action("ChangePassphraseAction").Visible);
    EXPECT_FALSE(Conn().LoginDetails.Password);
    EXPECT_GE(SSO.Resets, 1);
    // The disconnected event is raised inside the disconnect request or just after it, as the socket
    // decides: where its line falls is not the console's decision. When it is handled is.
    QStringList lines = DecisionLinesSinceMark(Names());
    lines.removeAll("\"TServerConnections.ConnectionEvent\",\"Server:\",\"WM_CONNECTION_EVENT\"");
    EXPECT_EQ(lines, Expected("logout.txt")) << lines.join('\n').toStdString();
}

TEST_F(ConsoleCore, LogoutDuringFailoverKeepsRoleAndPanels) {
    StartServer();
    MakeCoreABC();
    Connect();
    LogIn();
    Conn().ServerStates.Include(ssFailover);
    UI.ClearCalls();
    ASSERT_EQ(Core->Logout(), ICDRC_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return !Agent().Connected(); }));
    EXPECT_TRUE(UI.CallsStartingWith("ShowAllPanels").isEmpty());
    // The password stays for the automatic login on the next server.
    EXPECT_TRUE(Conn().LoginDetails.Password);
    // The disconnection hands over to failover processing, which is not built yet.
    ASSERT_TRUE(WaitFor(
        [&] { return Decisions().contains("\"TServerConnections.WndProc\",\"WM_PROCESS_FAILOVER\""); }));
}

TEST_F(ConsoleCore, IdleLogoutShowsItsMessage) {
    StartServer();
    MakeCoreABC();
    Connect();
    LogIn();
    Server->LastSession("C")->SendKinds(QJsonArray{QJsonObject{{"kind", "logoutReply"}, {"reasonType", 1}}},
                                        0);
    ASSERT_TRUE(WaitFor([&] { return !Agent().Connected(); }));
    ASSERT_FALSE(Boxes.empty());
    EXPECT_EQ(Boxes.back().Text,
              "You have been logged out because your session has expired due to inactivity.");
    EXPECT_TRUE(Decisions().contains("\"EVT_Process_Login\",\"Session expired due to inactivity\""));
}

// The connection test's own agent beside the console's: freeing it leaves the shared crypto environment
// working for the next handshake.
TEST_F(ConsoleCore, ConnectionTestLeavesTheCryptoEnvironmentWorking) {
    StartServer();
    MakeCoreABC();
    Connect();
    {
        TServerConnectionTest test;
        EXPECT_TRUE(test.ConnectionAvailable(HostC, Ports["C"]));
        EXPECT_FALSE(test.ConnectionAvailable(HostA, Ports["A"]));
    }
    const qsizetype handshakes =
        Decisions().filter("HandshakeEvent\",\"ReasonCode:ICDEC_HANDSHAKE_SUCCESS").size();
    Conn().Disconnect();
    ASSERT_TRUE(WaitFor([&] { return !Agent().Connected() && Conn().ServerStates.Empty(); }));
    Conn().Connect(HostC);
    ASSERT_TRUE(WaitFor([&] {
        return Decisions().filter("HandshakeEvent\",\"ReasonCode:ICDEC_HANDSHAKE_SUCCESS").size() >
               handshakes;
    })) << Log();
}

// With full trace logging through a regular login, a single sign-on login and the logouts, the trace log
// holds neither the password, nor its hash, nor the token; and no retrieval of the password is left open.
TEST_F(ConsoleCore, TraceLogHoldsNoSecrets) {
    G_FullLoggingOn = true;
    StartServer();
    MakeCoreABC();
    Connect();
    LogIn();
    auto* secure = dynamic_cast<TSecureString*>(Conn().LoginDetails.Password.get());
    ASSERT_NE(secure, nullptr);
    EXPECT_FALSE(secure->Retrieved());
    ASSERT_EQ(Core->Logout(), ICDRC_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return !Agent().Connected() && Conn().ServerStates.Empty(); }));

    G_LoginKind = lkSSO;
    QelStartupCfg->LastUPN = "operator1";
    SSO.Realm = true;
    SSO.IsAuthenticated = true;
    SSO.Token = Token;
    Conn().ConnectSSO(HostC);
    ASSERT_TRUE(WaitFor([&] { return Agent().LoggedIn() && UI.StatusPanels[0].contains("logged in"); }))
        << Log();
    ASSERT_EQ(Core->Logout(), ICDRC_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return !Agent().Connected(); }));

    const QString hash = ctsim::TCtSimCrypto::PasswordHash(Password, {});
    ASSERT_FALSE(hash.isEmpty());
    const QString log = TraceText();
    // The log did see the logins, and the agent's own lines.
    EXPECT_TRUE(log.contains("ConsoleAgentLoginEx"));
    EXPECT_TRUE(log.contains("\"KDICDAGT\",\"ClientReceiveEvent\""));
    EXPECT_FALSE(log.contains(Password));
    EXPECT_FALSE(log.contains(hash, Qt::CaseInsensitive));
    EXPECT_FALSE(log.contains(Token));
    // Nor as dumped bytes.
    for (const QString& secret : {Password, hash, hash.toUpper(), Token})
        EXPECT_FALSE(log.contains(QString::fromLatin1(secret.toLatin1().toHex()), Qt::CaseInsensitive))
            << secret.toStdString();
}

} // namespace
} // namespace sessiontest
