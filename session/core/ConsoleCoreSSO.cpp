#include "session/core/ConsoleCoreSSO.h"

#include "core/ExceptionHandling.h"
#include "core/ServiceRegistry.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/ServerRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/connection/Failover.h"
#include "session/connection/LoginHandling.h"
#include "session/core/ConfirmationHandling.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/LocalEnvironment.h"
#include "session/sso/SSOConnection.h"
#include "session/sso/SSOConnectionSteps.h"
#include "session/threads/RuntimeEventsThread.h"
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

// The console around the single sign-on connection: the core's agent, server connections, login window
// and main window.
class TConsoleCoreSSO::THost final : public ISSOHost {
public:
    explicit THost(TConsoleCoreSSO& sso) : FCore(sso.FCore), FSSO(sso) {}

    bool AgentConnected() override { return FCore.Agent() && FCore.Agent()->Connected(); }
    QString AgentUserName() override { return FCore.Agent() ? FCore.Agent()->LoginName() : QString(); }
    int32_t DiscoverSSOHomeRealm(const QString& userPrincipalName, int32_t& invokeId) override {
        return FCore.Agent() ? FCore.Agent()->DiscoverSSOHomeRealm(invokeId, userPrincipalName)
                             : int32_t(ICDRC_FAILURE);
    }
    bool RequestingServerData() override {
        return Connections().ServerStates.Has(ssRequestingServerDetails) ||
               Connections().ServerStates.Has(ssRequestingServerInfo);
    }
    bool AllowLogin() override { return Connections().ServerStates.Has(ssAllowLogin); }
    void ConnectSSO(const QString& serverName) override { Connections().ConnectSSO(serverName); }
    void ForceAllowLogin() override { Connections().ForceAllowLogin(); }
    bool LoginWindowExists() override { return Connections().LoginWindow != nullptr; }
    bool LoginWindowVisible() override {
        return Connections().LoginWindow && Connections().LoginWindow->Visible();
    }
    QString LoginWindowUserName() override {
        return Connections().LoginWindow ? Connections().LoginWindow->LoginName() : QString();
    }
    void EnableLoginWindowControls() override {
        if (Connections().LoginWindow) Connections().LoginWindow->EnableFormControls();
    }
    bool AutoLogoutPending() override { return FSSO.Steps().AutoLogoutPending(); }
    void MouseOn() override { GP_Service<IConnectionWindow>().MouseOn(); }
    // 1049 goes to the core's own window, after the token event has returned.
    void PostToMainWindow(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
        platform::PostMessage(FCore.MainWindow(), msg, wParam, lParam);
    }

private:
    TServerConnections& Connections() { return FCore.ServerConnections(); }
    TConsoleCore& FCore;
    TConsoleCoreSSO& FSSO;
};

// What the single sign-on steps hand back: the server connections' login steps, the operator's calls
// and the core's logout.
class TConsoleCoreSSO::TStepsHost final : public ISSOStepsHost {
public:
    explicit TStepsHost(TConsoleCoreSSO& sso) : FCore(sso.FCore), FSSO(sso) {}

    void ContinueLogin() override { FCore.ServerConnections().ContinueLogin(); }
    void LoginSSO() override { FCore.ServerConnections().Login_SSO(); }
    bool HasActiveCall() override {
        return FSSO.HasActiveCall ? FSSO.HasActiveCall() : GP_OperatorHasCalls();
    }
    void Logout() override { FCore.Logout(); }

private:
    TConsoleCore& FCore;
    TConsoleCoreSSO& FSSO;
};

// The connection lives as long as the core; the environment's slot only refers to it, so an environment
// made again while the core runs never leaves the core holding a freed connection.
TConsoleCoreSSO::TConsoleCoreSSO(TConsoleCore& core)
    : FCore(core), FHost(std::make_unique<THost>(*this)), FStepsHost(std::make_unique<TStepsHost>(*this)),
      FConnection(std::make_unique<TSSOConnection>(FHost.get())), FContext(std::make_unique<QObject>()) {
    if (G_LocalEnvironment && !G_LocalEnvironment->SSOConnection)
        G_LocalEnvironment->SSOConnection = EnvironmentSlot();
    FSteps = std::make_unique<TSSOConsoleSteps>(*FConnection, FStepsHost.get());
    FLoginAdapter = std::make_unique<TCoreSSOLogin>(*FConnection, *FContext);
    FSteps->RegisterRuntimeHandlers();
    TServerConnections& connections = core.ServerConnections();
    if (!connections.SSOConnection) connections.SSOConnection = FLoginAdapter.get();
    // The main window asks the pending automatic logout of it when the last call leaves.
    GP_RegisterServiceIfAbsent<ISSOHost>(FHost.get());
}

TConsoleCoreSSO::~TConsoleCoreSSO() {
    GP_UnregisterService<ISSOHost>(FHost.get());
    // A deferred realm request goes with its context.
    FContext.reset();
    GP_CatchLogContinue("TConsoleCoreSSO.Destroy", [&] {
        // Nothing of this session may act once the core has gone.
        GP_UninitialiseSSO(FConnection.get());
        GP_RegisterRuntimeEventHandler(retRefreshSSOToken, nullptr);
        GP_RegisterRuntimeEventHandler(retAutoLogout, nullptr);
        TServerConnections& connections = FCore.ServerConnections();
        if (connections.SSOConnection == FLoginAdapter.get()) connections.SSOConnection = nullptr;
        if (G_LocalEnvironment && G_LocalEnvironment->SSOConnection.get() == FConnection.get())
            G_LocalEnvironment->SSOConnection.reset();
    });
}

TOwnedSlot<TSSOConnection> TConsoleCoreSSO::EnvironmentSlot() const {
    return TOwnedSlot<TSSOConnection>(FConnection.get(), TSlotDeleter<TSSOConnection>{});
}

void TConsoleCoreSSO::RealmEvent(TICDAgent& agent) {
    FSteps->RealmEvent(dynamic_cast<const TICDSSOHomeRealmDetails*>(agent.EventObject()));
}

void TConsoleCoreSSO::SSOLoginMessage(uintptr_t wParam) {
    FSteps->ProcessSSOLogin(wParam);
}
