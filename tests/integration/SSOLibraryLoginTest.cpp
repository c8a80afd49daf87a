// A single sign-on login through the session's own path, with the connector library double bound from
// the program's folder, against the simulated CT server: the realm starts the library, its token is
// checked against the operator and sent in place of a password, and the server logs the operator in.

#include "ConsoleCoreTestSupport.h"

#include "ct_client/LoginRecords.h"
#include "integration/QuorvelSSOConnectorAPI.h"
#include "session/core/ConsoleCoreSSO.h"
#include "session/sso/SSOConnection.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/threads/TimeThread.h"

#include <QJsonArray>

namespace sessiontest {
namespace {

// The double issues the token "tok-123" to the user "user-of-tok-123", whose domain the realm lists.
const QString kLibraryUPN = QStringLiteral("user-of-tok-123@corp.example");

class SSOLibraryLogin : public CoreSimTest {
protected:
    void SetUp() override {
        CoreSimTest::SetUp();
        if (IsSkipped()) return;
        GP_ResetRuntimeEventHandlers();
        Qelcfg->ServerRequestsTimeOutMS = 15000;
        QelStartupCfg->LastUPN = kLibraryUPN;
        QelStartupCfg->UserExt = QStringLiteral("2001");
        QelStartupCfg->UseExistingLoginDeviceDetails = true;
        QelStartupCfg->DeviceMACAddress = QStringLiteral("SEP001122334455");
        QelStartupCfg->DeviceLineNumber = 1;
        G_LoginKind = lkSSO;
        GP_InstallSSOConnectorBinding();
        QJsonArray users = Scenario["users"].toArray();
        users.append(QJsonObject{{"login", kLibraryUPN},
                                 {"token", "tok-123"},
                                 {"reply", QJsonObject{{"clientReference", "AG0002"}}}});
        Scenario["users"] = users;
        Scenario["realms"] = QJsonArray{QJsonObject{
            {"user", kLibraryUPN},
            {"pkid", "RLM1"},
            {"realmName", "corp"},
            {"serverPkid", "PKA"},
            {"communityRef", "COM1"},
            {"profile", QStringLiteral("<Profile><oAuthClientID>console-client</oAuthClientID>"
                                       "<QuorvelSSOParameters><SPEndpoint>https://sp.corp.example/auth"
                                       "</SPEndpoint><Port>4433</Port><Scope>openid</Scope>"
                                       "<ResponseType>code</ResponseType><TokenType>Bearer</TokenType>"
                                       "</QuorvelSSOParameters><Domains><Domain>corp.example</Domain>"
                                       "</Domains></Profile>")}}};
    }
    void TearDown() override {
        Core.reset();
        Server.reset();
        G_TimeThread.reset();
        GP_FreeSSOConnector();
        GP_SetSSOConnectorFactory(nullptr);
        GP_ResetRuntimeEventHandlers();
        CoreSimTest::TearDown();
    }
};

TEST_F(SSOLibraryLogin, TheLibrarysTokenLogsTheOperatorIn) {
    StartServer();
    ASSERT_FALSE(HasFatalFailure());
    NewCore(QStringLiteral("127.0.0.1"), Server->Port(size_t(0)));
    G_TimeThread = std::make_unique<TTimeThread>(false);
    CoreSimTest::Connect();
    TSSOConnection& sso = *Core->SSO().Connection();
    sso.SetStage(ssoNone);
    ASSERT_TRUE(sso.RequestRealmDetails(kLibraryUPN)) << Log();
    ASSERT_TRUE(WaitFor([&] { return Agent().LoggedIn(); }))
        << Log() << TraceLines().join('\n').toStdString();
    EXPECT_EQ(sso.Stage(), ssoAuthenticated);
    // The binding in use is the library's, loaded from the program's folder.
    EXPECT_NE(dynamic_cast<TQuorvelSSOLibraryConnector*>(GetSSOConnector()), nullptr);
    TLoginRequestRecord login;
    const QByteArray bytes = Server->LastSession()->LastReceived(3);
    ASSERT_FALSE(bytes.isEmpty());
    ReadRecord(reinterpret_cast<const uint8_t*>(bytes.constData()), uint64_t(bytes.size()), login);
    EXPECT_EQ(login.LoginName, kLibraryUPN);
    EXPECT_EQ(login.Token, QStringLiteral("tok-123"));
    EXPECT_TRUE(login.Password.isEmpty());
}

} // namespace
} // namespace sessiontest
