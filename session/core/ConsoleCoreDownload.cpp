#include "session/core/ConsoleCoreDownload.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/AgentQueueRecords.h"
#include "ct_client/BatchProcessing.h"
#include "ct_client/CTServerEvents.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "ct_client/codes/ICDConfigKinds.h"
#include "session/base/InvokeIDs.h"
#include "session/base/RuntimeEventsThread.h"
#include "session/calls/AgentEvents.h"
#include "session/connection/LoginDevices.h"
#include "session/connection/LoginHandling.h"
#include "session/core/ConfirmationHandling.h"
#include "session/core/ConsoleCore.h"
#include "session/download/ConfigurationCollection.h"
#include "session/download/LogonDownload.h"
#include "session/download/LogonDownloadStubs.h"
#include "session/environment/AgentLoginHistory.h"
#include "session/environment/EnvProperties.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelXMLConfig.h"

namespace {

const QString kMakeReady = QStringLiteral("GP_MakeAgentReadyAfterLogin");

void Trace(const QString& routine, const QString& text) {
    if (G_LoggingOn)
        GP_WriteTraceLog(QLatin1Char('"') + routine + QStringLiteral("\",\"") + text + QLatin1Char('"'));
}

// The preference records received since login, moved into a holder for the runtime events thread.
std::unique_ptr<TObject> TakeReceivedPreferences() {
    if (!G_ReceivedPreferences || G_ReceivedPreferences->empty()) return nullptr;
    auto holder = std::make_unique<THolderList<TICDUserPreferencesDetails>>();
    holder->Items = std::move(*G_ReceivedPreferences);
    G_ReceivedPreferences.reset();
    return holder;
}

TConfigurationHooks ConfigurationHooks(TServerConnections& connections) {
    TConfigurationHooks hooks;
    hooks.ConfigStartEvent = [](int32_t id) { return TCTServerEvents::ConfigStartEvent(id); };
    hooks.ConfigEndEvent = [](int32_t id) { return TCTServerEvents::ConfigEndEvent(id); };
    hooks.MediaPhrasesConfigEvent = [](TICDAgent* agent) {
        TCTServerEvents::MediaPhrasesConfigEvent(dynamic_cast<const TICDMediaPhrase*>(agent->EventObject()));
    };
    hooks.AgentSkillConfigEvent = [](TICDAgent* agent) {
        TCTServerEvents::AgentSkillConfigEvent(
            dynamic_cast<const TICDAgentSkillDetails*>(agent->EventObject()));
    };
    hooks.ProcessEnvProperties = [](const TEnvironmentProperty& record) {
        TEnvPropertyTargets targets;
        targets.Environment = G_LocalEnvironment;
        targets.Preferences = G_DBUserPreferences.get();
        if (Qelcfg) targets.DefaultLanguage = Qelcfg->DefaultLanguage;
        targets.AddAdministratorMessageText = [](int32_t block, const QString& text, const QString& kind) {
            if (G_LocalEnvironment && G_LocalEnvironment->AdministratorMessage)
                G_LocalEnvironment->AdministratorMessage->AddText(block, text, kind);
        };
        ProcessEnvProperties(record, targets);
    };
    hooks.ProcessDBDetails = [](const TDatabaseDetails& record) {
        if (!G_LocalEnvironment) return;
        auto& details = G_LocalEnvironment->SecureDatabaseDetails;
        if (!details) details = std::make_unique<TSecureDatabaseDetails>();
        EVT_ProcessDBDetails(record, *details, *details->Credentials);
    };
    hooks.SetupPermissions = [] {
        if (G_LocalEnvironment) G_LocalEnvironment->SetupPermissions();
    };
    hooks.ProcessServerDetails = [&connections](const TICDServerDetails& record) {
        connections.ProcessServerDetails(record);
    };
    hooks.ServerDetailsEndEvent = [&connections] { connections.ServerDetailsEndEvent(); };
    hooks.ProcessDBDetailsEndEvent = [&connections] { connections.ProcessDBDetailsEndEvent(); };
    hooks.SetLoginHistory = [](bool successful, const TICDLoginAttempt& attempt) {
        if (!G_LocalEnvironment) return;
        auto& history = G_LocalEnvironment->LoginHistory;
        if (!history) history = std::make_unique<TAgentLoginHistory>();
        *(successful ? history->LastLogin : history->LastFailedLogin) = attempt;
    };
    hooks.AssignRole = [](const QString& document) {
        if (G_LocalEnvironment) G_LocalEnvironment->AssignRole(document);
    };
    hooks.ClearMACAddressForm = [] { TLoginDevices::ClearForm(); };
    hooks.AddMACAddressDetails = [](std::unique_ptr<TMacAddressInfo> info) {
        TLoginDevices::AddDevice(std::move(info));
    };
    hooks.MACAddressCount = [] { return TLoginDevices::DeviceCount(); };
    hooks.ShowMACAddressForm = [] { TLoginDevices::ShowForm(); };
    hooks.LoginDeviceFailed = [] { TLoginDevices::DeviceLoginFailed(); };
    return hooks;
}

} // namespace

TConsoleDownloadWiring::TConsoleDownloadWiring(TConsoleCore& core) : FCore(core) {
    TLogonDownloadHooks hooks;
    hooks.MakeAgentReadyAfterLogin = [this] { MakeAgentReadyAfterLogin(); };
    hooks.PreferencesLoaded = [] { return G_DBUserPreferences && G_DBUserPreferences->PrefsLoaded; };
    hooks.HasUserPreferencesRecord = [] { return HasUserPreferencesRecord(); };
    hooks.TakeReceivedPreferences = [] { return TakeReceivedPreferences(); };
    hooks.IsAutoGreetAvailable = [] {
        return G_LocalEnvironment && G_LocalEnvironment->IsAutoGreetAvailable();
    };
    hooks.RequestMediaPhrases = [this] {
        if (!G_InvokeIDs || !FBoundAgent) return;
        TCTServerEvents::RequestConfigInfo(G_InvokeIDs->MediaPhrasesDownload, ICDCTR_MEDIAPHRASES,
                                           FDownload->Settings().RecordsPerRequest, QString(),
                                           FBoundAgent->ClientReference(), QString());
    };
    hooks.PresenceAllowedAndEnabled = [this] {
        return !PresenceAllowedAndEnabled || PresenceAllowedAndEnabled();
    };
    hooks.IsFailoverInProgress = [this] { return FCore.ServerConnections().IsFailoverInProgress(); };
    hooks.DownloadDBDetails = [this] { FCore.ServerConnections().DownloadDBDetails(); };
    FDownload =
        std::make_unique<TLogonDownload>(nullptr, std::move(hooks), TLogonDownloadSettings::FromAllUsers());
    TLogonDownload::ResetRetryState();

    FillReplyHooks();
    FServerEventsHost = std::make_unique<TSessionCTServerEventsHost>([this] { return FCore.Agent(); });
    GP_RegisterServiceIfAbsent<ICTServerEventsHost>(FServerEventsHost.get());

    TLoginHandlingHooks& login = GP_LoginHandlingHooks();
    if (!login.ResetBatchProcessing) {
        login.ResetBatchProcessing = [] {
            if (G_BatchProcessing) G_BatchProcessing->ResetAll();
        };
        FOwnResetBatch = true;
    }
    if (!login.MakeAgentReadyAfterLogin) {
        login.MakeAgentReadyAfterLogin = [this] { MakeAgentReadyAfterLogin(); };
        FOwnMakeReady = true;
    }
    if (!login.DownloadPresenceDetails) {
        login.DownloadPresenceDetails = [this] { DownloadPresenceDetails(); };
        FOwnPresenceDetails = true;
    }
    TAgentEventServices& events = GP_AgentEventServices();
    if (!events.DownloadPresenceDetails) {
        events.DownloadPresenceDetails = [this] { DownloadPresenceDetails(); };
        FOwnServicePresenceDetails = true;
    }
    TEnvironmentServices& environment = GP_EnvironmentServices();
    if (!environment.IsLoginDownloadComplete) {
        environment.IsLoginDownloadComplete = [] { return LoginDownloadComplete(); };
        FOwnDownloadComplete = true;
    }
    // The download's share runs after whatever clear-down is already there.
    TConnectionServices& services = FCore.ServerConnections().Services;
    FPreviousClearDown = services.ClearDownAllListObjects;
    services.ClearDownAllListObjects = [this] {
        if (FPreviousClearDown) FPreviousClearDown();
        ClearDown();
    };

    TLogonDownloadStubHooks stubs;
    stubs.MakeAgentReadyAfterLogin = [this] { MakeAgentReadyAfterLogin(); };
    GP_RegisterLogonDownloadStubHandlers(std::move(stubs), FDownload.get());
}

TConsoleDownloadWiring::~TConsoleDownloadWiring() {
    // The stand-ins stay registered, pointing at nothing of this object.
    GP_RegisterLogonDownloadStubHandlers({}, nullptr);
    ClearReplyHooks();
    GP_UnregisterService<ICTServerEventsHost>(FServerEventsHost.get());
    TLoginHandlingHooks& login = GP_LoginHandlingHooks();
    if (FOwnResetBatch) login.ResetBatchProcessing = nullptr;
    if (FOwnMakeReady) login.MakeAgentReadyAfterLogin = nullptr;
    if (FOwnPresenceDetails) login.DownloadPresenceDetails = nullptr;
    if (FOwnServicePresenceDetails) GP_AgentEventServices().DownloadPresenceDetails = nullptr;
    if (FOwnDownloadComplete) GP_EnvironmentServices().IsLoginDownloadComplete = nullptr;
    FCore.ServerConnections().Services.ClearDownAllListObjects = std::move(FPreviousClearDown);
    FCollection.reset();
    FDownload.reset();
}

void TConsoleDownloadWiring::FillReplyHooks() {
    TReplyHooks& hooks = GP_ReplyHooks();
    TServerConnections& connections = FCore.ServerConnections();
    hooks.MouseOn = [&connections] {
        if (connections.Services.MouseOn) connections.Services.MouseOn();
    };
    hooks.ProcessLogoutFailure = [&connections] { connections.ProcessLogoutFailure(); };
    hooks.ProcessServerInfoFailure = [&connections] { connections.ProcessServerInfoFailure(); };
    hooks.ProcessServerDetailsFailure = [&connections] { connections.ProcessServerDetailsFailure(); };
    hooks.ProcessLoginFailure = [&connections] { connections.ProcessLoginFailure(); };
    hooks.ClearLostConnectionState = [&connections] { connections.ClearLostConnectionState(); };
    hooks.LoginDialogEnableControls = [&connections] {
        if (connections.LoginWindow && connections.LoginWindow->Visible())
            connections.LoginWindow->EnableFormControls();
    };
    hooks.ClearAdministratorMessage = [] {
        if (G_LocalEnvironment && G_LocalEnvironment->AdministratorMessage)
            G_LocalEnvironment->AdministratorMessage->Clear();
    };
    hooks.SetContactSourceReady = [](bool ready) { G_ContactSourceReady = ready; };
    hooks.StartLogonDownload = [this] { FDownload->StartLogonDownload(); };
    hooks.HandOnReceivedPreferences = [this] { FDownload->HandPreferencesOn(); };
    hooks.ProcessDownloadFailure = [this](const QString& reasonText) {
        FDownload->ProcessDownloadFailure(reasonText);
    };
}

void TConsoleDownloadWiring::ClearReplyHooks() {
    TReplyHooks& hooks = GP_ReplyHooks();
    hooks.MouseOn = nullptr;
    hooks.ProcessLogoutFailure = nullptr;
    hooks.ProcessServerInfoFailure = nullptr;
    hooks.ProcessServerDetailsFailure = nullptr;
    hooks.ProcessLoginFailure = nullptr;
    hooks.ClearLostConnectionState = nullptr;
    hooks.LoginDialogEnableControls = nullptr;
    hooks.ClearAdministratorMessage = nullptr;
    hooks.SetContactSourceReady = nullptr;
    hooks.StartLogonDownload = nullptr;
    hooks.HandOnReceivedPreferences = nullptr;
    hooks.ProcessDownloadFailure = nullptr;
}

void TConsoleDownloadWiring::SetCallModel(IReplyCallModel* model) {
    GP_ReplyHooks().CallModel = model;
}

void TConsoleDownloadWiring::Bind(TICDAgent* agent) {
    if (agent == FBoundAgent && FCollection) return;
    FBoundAgent = agent;
    FDownload->SetAgent(agent);
    // The collection keeps its agent: a new agent gets a new collection.
    FCollection = std::make_unique<TConfigurationCollection>(agent, *FDownload,
                                                             ConfigurationHooks(FCore.ServerConnections()));
}

void TConsoleDownloadWiring::ConfirmationEvent(TICDAgent& agent) {
    Bind(&agent);
    EVT_Process_Confirmation(agent);
}

void TConsoleDownloadWiring::FailureEvent(TICDAgent& agent) {
    Bind(&agent);
    EVT_Process_Failure(agent);
}

void TConsoleDownloadWiring::ConfigurationEvent(TICDAgent& agent) {
    Bind(&agent);
    FCollection->ProcessEvent(&agent);
}

void TConsoleDownloadWiring::StartDownload() {
    GP_CatchLogContinue("TConsoleCore.StartDownload", [&] {
        TICDAgent* agent = FCore.Agent();
        if (!agent) return;
        Bind(agent);
        FDownload->Settings() = TLogonDownloadSettings::FromAllUsers();
        FDownload->ResetChain();
        FDownload->DownloadContactType();
        FDownload->DownloadAuthenticationData();
    });
}

void TConsoleDownloadWiring::DownloadPresenceDetails() {
    if (TICDAgent* agent = FCore.Agent()) Bind(agent);
    FDownload->DownloadPresenceDetails();
}

bool TConsoleDownloadWiring::LoginDownloadComplete() {
    const TBatchProcessing* batches = G_BatchProcessing;
    return batches && batches->FilterItemsBatch()->IsProcessed() &&
           batches->DirGroupAllocationsBatch()->IsProcessed() && batches->HuntDevicesBatch()->IsProcessed() &&
           batches->ResourceGroupsBatch()->IsProcessed();
}

void TConsoleDownloadWiring::MakeAgentReadyAfterLogin() {
    GP_CatchLogContinue("GP_MakeAgentReadyAfterLogin", [&] {
        TICDAgent* agent = FCore.Agent();
        TLocalEnvironment* env = G_LocalEnvironment;
        if (!agent || !env || !G_InvokeIDs || !env->LoginAutoSetReady || !agent->LoggedIn() ||
            env->IsAvailable())
            return;
        if (G_InvokeIDs->AgentReady != 0) {
            Trace(kMakeReady, QStringLiteral("Cannot go available - already performing request."));
            return;
        }
        if (!LoginDownloadComplete()) {
            Trace(kMakeReady, QStringLiteral("Cannot go available - still downloading vital information."));
            return;
        }
        int32_t invokeId = 0;
        const int32_t result = agent->ICDAgentReady(invokeId);
        G_InvokeIDs->AgentReady = result == ICDRC_SUCCESS ? invokeId : 0;
        env->LoginAutoSetReady = false;
        Trace(kMakeReady, QStringLiteral("ICDAgentReady - ") + GP_GetReturnCode(result));
    });
}

void TConsoleDownloadWiring::ClearDown() {
    GP_CatchLogContinue("TConsoleCore.ClearDownDownload", [&] {
        if (std::shared_ptr<TRuntimeEventsThread> thread = GP_RuntimeEventsThread())
            thread->DeleteStartLogonDownloadItem();
        if (G_BatchProcessing) G_BatchProcessing->ResetAll();
        if (FCollection) FCollection->ClearDown();
        G_ContactSourceReady = false;
        FDownload->ResetChain();
        TLogonDownload::ResetRetryState();
    });
}
