#include "session/core/ConsoleCoreSSO.h"

#include "core/ExceptionHandling.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/ServerRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/base/RuntimeEventsThread.h"
#include "session/connection/Failover.h"
#include "session/connection/LoginHandling.h"
#include "session/core/ConfirmationHandling.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "session/sso/SSOConnection.h"
#include "session/sso/SSOConnectionSteps.h"
#include "settings/PreferenceServices.h"

#include <QObject>

namespace {

// The connection as the core's login steps see it. Those steps ask for the realm from inside the agent's
// server information event, and the socket does not deliver the answer to a wait nested in its own read:
// the request runs once that event has returned.
class TCoreSSOLogin final : public ISSOLogin {
public:
    TCoreSSOLogin(TSSOConnection& connection, QObject& context)
        : FConnection(connection), FAdapter(connection), FContext(context) {}
    QString StageName() const override { return FAdapter.StageName(); }
    bool RealmReceived() const override { return FAdapter.RealmReceived(); }
    bool Authenticated() const override { return FAdapter.Authenticated(); }
    ISecureStringPtr AccessToken() const override { return FAdapter.AccessToken(); }
    void RequestRealmDetails(const QString& userPrincipalName) override {
        TSSOConnection* connection = &FConnection;
        QMetaObject::invokeMethod(
            &FContext,
            [connection, userPrincipalName] { connection->RequestRealmDetails(userPrincipalName); },
            Qt::QueuedConnection);
    }
    void ResetOnLogout() override { FAdapter.ResetOnLogout(); }

private:
    TSSOConnection& FConnection;
    TSSOLoginAdapter FAdapter;
    QObject& FContext;
};

} // namespace

// The connection lives as long as the core; the environment's slot only refers to it, so an environment
// made again while the core runs never leaves the core holding a freed connection.
TConsoleCoreSSO::TConsoleCoreSSO(TConsoleCore& core)
    : FCore(core), FConnection(std::make_unique<TSSOConnection>()), FContext(std::make_unique<QObject>()) {
    TEnvironmentSlotFactories& factories = GP_EnvironmentSlotFactories();
    if (!factories.SSOConnection) {
        factories.SSOConnection = [connection = FConnection.get()](TLocalEnvironment&) {
            return TOwnedSlot<TSSOConnection>(connection, TSlotDeleter<TSSOConnection>{});
        };
        FOwnFactory = true;
    }
    if (G_LocalEnvironment && !G_LocalEnvironment->SSOConnection)
        G_LocalEnvironment->SSOConnection =
            TOwnedSlot<TSSOConnection>(FConnection.get(), TSlotDeleter<TSSOConnection>{});
    FSteps = std::make_unique<TSSOConsoleSteps>(*FConnection);
    FLoginAdapter = std::make_unique<TCoreSSOLogin>(*FConnection, *FContext);
    Bind();
}

TConsoleCoreSSO::~TConsoleCoreSSO() {
    // A deferred realm request goes with its context.
    FContext.reset();
    GP_CatchLogContinue("TConsoleCoreSSO.Destroy", [&] {
        // Nothing of this session may act once the core has gone.
        GP_UninitialiseSSO(FConnection.get());
        GP_RegisterRuntimeEventHandler(retRefreshSSOToken, nullptr);
        GP_RegisterRuntimeEventHandler(retAutoLogout, nullptr);
        TServerConnections& connections = FCore.ServerConnections();
        if (connections.SSOConnection == FLoginAdapter.get()) connections.SSOConnection = nullptr;
        connections.Services.UninitialiseSSO = nullptr;
        if (FOwnLoggedIn) GP_PreferenceServices().LoggedIn = nullptr;
        if (FOwnClearPending) GP_LoginHandlingHooks().ClearPendingAutoLogout = nullptr;
        if (FOwnRealmFailed) GP_ReplyHooks().SSORealmFailed = nullptr;
        if (FOwnResetRealm) GP_FailoverServices().ResetSSORealm = nullptr;
        if (FOwnFactory) GP_EnvironmentSlotFactories().SSOConnection = nullptr;
        FConnection->Services = TSSOConnectionServices();
        if (G_LocalEnvironment && G_LocalEnvironment->SSOConnection.get() == FConnection.get())
            G_LocalEnvironment->SSOConnection.reset();
    });
}

void TConsoleCoreSSO::Bind() {
    TConsoleCore& core = FCore;
    TServerConnections& connections = core.ServerConnections();
    TSSOConnection& connection = *FConnection;
    TSSOConsoleSteps& steps = *FSteps;

    TSSOConnectionServices& s = connection.Services;
    s.AgentConnected = [&core] { return core.Agent() && core.Agent()->Connected(); };
    s.AgentUserName = [&core] { return core.Agent() ? core.Agent()->LoginName() : QString(); };
    s.DiscoverSSOHomeRealm = [&core](const QString& userPrincipalName, int32_t& invokeId) {
        return core.Agent() ? core.Agent()->DiscoverSSOHomeRealm(invokeId, userPrincipalName)
                            : int32_t(ICDRC_FAILURE);
    };
    s.RequestingServerData = [&connections] {
        return connections.ServerStates.Has(ssRequestingServerDetails) ||
               connections.ServerStates.Has(ssRequestingServerInfo);
    };
    s.AllowLogin = [&connections] { return connections.ServerStates.Has(ssAllowLogin); };
    s.ConnectSSO = [&connections](const QString& serverName) { connections.ConnectSSO(serverName); };
    s.ForceAllowLogin = [&connections] { connections.ForceAllowLogin(); };
    s.LoginWindowExists = [&connections] { return connections.LoginWindow != nullptr; };
    s.LoginWindowVisible = [&connections] {
        return connections.LoginWindow && connections.LoginWindow->Visible();
    };
    s.LoginWindowUserName = [&connections] {
        return connections.LoginWindow ? connections.LoginWindow->LoginName() : QString();
    };
    s.EnableLoginWindowControls = [&connections] {
        if (connections.LoginWindow) connections.LoginWindow->EnableFormControls();
    };
    s.AutoLogoutPending = [&steps] { return steps.AutoLogoutPending(); };
    s.MouseOn = [&connections] {
        if (connections.Services.MouseOn) connections.Services.MouseOn();
    };
    // 1049 goes to the core's own window, after the token event has returned.
    s.PostToMainWindow = [&core](uint32_t msg, uintptr_t wParam, intptr_t lParam) {
        platform::PostMessage(core.MainWindow(), msg, wParam, lParam);
    };

    steps.ContinueLogin = [&connections] { connections.ContinueLogin(); };
    steps.LoginSSO = [&connections] { connections.Login_SSO(); };
    steps.HasActiveCall = [this] { return HasActiveCall ? HasActiveCall() : GP_OperatorHasCalls(); };
    steps.Logout = [&core] { core.Logout(); };
    steps.RegisterRuntimeHandlers();

    if (!connections.SSOConnection) connections.SSOConnection = FLoginAdapter.get();
    // The connections reset the connection they log in with themselves, right after this: the connector
    // is asked to shut down once per shut-down, not twice.
    connections.Services.UninitialiseSSO = [] { GP_DropPendingSSOEvents(); };

    // The token's refresh and automatic logout act only while the operator is logged in.
    TPreferenceServices& preferences = GP_PreferenceServices();
    if (!preferences.LoggedIn) {
        preferences.LoggedIn = [&core] { return core.Agent() && core.Agent()->LoggedIn(); };
        FOwnLoggedIn = true;
    }
    TLoginHandlingHooks& login = GP_LoginHandlingHooks();
    if (!login.ClearPendingAutoLogout) {
        login.ClearPendingAutoLogout = [&steps] { steps.SetAutoLogoutPending(false); };
        FOwnClearPending = true;
    }
    TReplyHooks& replies = GP_ReplyHooks();
    if (!replies.SSORealmFailed) {
        replies.SSORealmFailed = [&connection] { connection.SetStage(ssoRealmFailed); };
        FOwnRealmFailed = true;
    }
    TFailoverServices& failover = GP_FailoverServices();
    if (!failover.ResetSSORealm) {
        failover.ResetSSORealm = [&connection] { connection.ResetRealm(); };
        FOwnResetRealm = true;
    }
}

void TConsoleCoreSSO::RealmEvent(TICDAgent& agent) {
    FSteps->RealmEvent(dynamic_cast<const TICDSSOHomeRealmDetails*>(agent.EventObject()));
}

void TConsoleCoreSSO::SSOLoginMessage(uintptr_t wParam) {
    FSteps->ProcessSSOLogin(wParam);
}
