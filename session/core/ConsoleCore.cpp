#include "session/core/ConsoleCore.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/BatchProcessing.h"
#include "ct_client/ICDServerInformation.h"
#include "ct_client/ServerRecords.h"
#include "ct_client/StateEventRecords.h"
#include "ct_client/codes/ICDAgentEvents.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/AgentEvents.h"
#include "session/calls/CallRecordSink.h"
#include "session/connection/LoginHandling.h"
#include "session/connection/ServerSupervision.h"
#include "session/core/AgentEventDispatch.h"
#include "session/core/ConsoleCoreCalls.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/core/ConsoleCoreFailover.h"
#include "session/core/ConsoleCoreSSO.h"
#include "session/core/ConsoleCoreServices.h"
#include "session/download/LogonDownload.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/ScreenPopLink.h"
#include "session/messages/InvokeIDs.h"
#include "session/sso/SSOConnection.h"
#include "session/threads/AppTimer.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/threads/TimeThread.h"
#include "session/ui/ConsoleUI.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

TICDAgent* G_OperatorOBJ = nullptr;

namespace {

void Trace(const QString& line) {
    if (G_LoggingOn) GP_WriteTraceLog(line);
}

} // namespace

// What the console does with each agent event: the session's procedures, the server connections, the
// download and the single sign-on parts of the core.
class TConsoleCore::TEventHandlers final : public IAgentEventHandlers {
public:
    explicit TEventHandlers(TConsoleCore& core) : FCore(core) {}

    void Connection(TICDAgent& agent) override {
        FCore.FServerConnections->ConnectionEvent(agent.ReasonCode());
    }
    void Confirmation(TICDAgent& agent) override { FCore.FDownloadWiring->ConfirmationEvent(agent); }
    void Failure(TICDAgent& agent) override { FCore.FDownloadWiring->FailureEvent(agent); }
    void LoginLogout(TICDAgent& agent) override { EVT_Process_Login(agent, *FCore.FServerConnections); }
    void AgentQueue(TICDAgent& agent) override {
        EVT_Process_Agent_Queue(TAgentEventProps::FromAgent(agent));
    }
    void AgentStatus(TICDAgent& agent) override {
        EVT_Process_Agent_Status(TAgentEventProps::FromAgent(agent));
    }
    void QueueInformation(TICDAgent& agent) override {
        EVT_Process_ICD_Queue(TAgentEventProps::FromAgent(agent));
    }
    void NotReadyReasons(TICDAgent& agent) override {
        EVT_Process_ANR_Codes(TAgentEventProps::FromAgent(agent));
    }
    void Colleague(TICDAgent& agent) override { EVT_Process_Colleague(TAgentEventProps::FromAgent(agent)); }
    void ColleagueQueue(TICDAgent& agent) override {
        EVT_SVR_Process_Colleague_Queue(TAgentEventProps::FromAgent(agent));
    }
    void Wallboard(TICDAgent& agent) override { EVT_ProcessWallboard(TAgentEventProps::FromAgent(agent)); }
    void ServerInformation(TICDAgent& agent, TICDServerInformation& record) override {
        EVT_ServerInformation(record, TAgentEventProps::FromAgent(agent));
    }
    void ConfigurationStart(TICDAgent& agent) override {
        FCore.FDownloadWiring->ConfigurationStartEvent(agent);
    }
    void ConfigurationEnd(TICDAgent& agent) override { FCore.FDownloadWiring->ConfigurationEndEvent(agent); }
    void ConfigurationRecord(TICDAgent& agent) override {
        FCore.FDownloadWiring->ConfigurationRecordEvent(agent);
    }
    void DeviceSnapshot(TICDAgent& agent) override {
        EVT_Process_Device_SnapShot(TAgentEventProps::FromAgent(agent));
    }
    void DeviceCallSnapshot(TICDAgent& agent) override {
        EVT_Process_CallDevice_SnapShot(TAgentEventProps::FromAgent(agent));
    }
    void Broadcast(TICDAgent& agent) override { EVT_Process_Broadcast(TAgentEventProps::FromAgent(agent)); }
    void ServiceStatus(TServiceStatus& record) override { EVT_ServiceStatus(record); }
    void RecordChange(TICDAgent& agent) override { FCore.FDownloadWiring->RecordChangeEvent(agent); }
    void CallInformation(TICDAgent& agent) override {
        EVT_Process_Agent_Call(FCore.CallRecordSink(), agent.CallRecord(), agent.EventType());
    }
    void MessageDeviceSnapshot(TICDAgent& agent) override {
        EVT_Process_MessageDevice_SnapShot(TAgentEventProps::FromAgent(agent));
    }
    void DialPlan(TICDAgent& agent) override { EVT_ProcessDialPlan(TAgentEventProps::FromAgent(agent)); }
    void UserPreferences(TICDAgent& agent) override { EVT_Preferences(TAgentEventProps::FromAgent(agent)); }
    void Failover(TFailOverDetails& details) override {
        FCore.FServerConnections->FailoverModeEvent(details);
    }
    void KeepAlive() override { G_KeepAliveFailCounts[kaCTServer] = 0; }
    void SSOHomeRealm(TICDAgent& agent) override { FCore.FSSO->RealmEvent(agent); }
    void Handshake(TICDAgent& agent) override {
        FCore.FServerConnections->HandshakeEvent(agent.ReasonCode());
    }
    void PasswordExpiry(TICDAgent& agent) override { EVT_ProcessPasswordExpy(agent); }

private:
    TConsoleCore& FCore;
};

TConsoleCore::TConsoleCore(TAgentFactory agentFactory)
    : FAgentFactory(std::move(agentFactory)),
      FMainWindow(std::make_unique<platform::TMessageWindow>(QStringLiteral("TConsoleForm"))) {
    if (!G_InvokeIDs) {
        G_InvokeIDs = std::make_unique<TInvokeIDs>();
        FOwnInvokeIDs = true;
    }
    if (!G_BatchProcessing) {
        FOwnBatchProcessing = std::make_unique<TBatchProcessing>();
        G_BatchProcessing = FOwnBatchProcessing.get();
    }
    G_ContactSourceReady = false;
    FServerConnections = std::make_unique<TServerConnections>();
    FServerConnections->MainWindow = FMainWindow.get();
    FCalls = std::make_unique<TConsoleCoreCalls>(*FServerConnections);
    FMainWindow->OnUnhandled = [this](const platform::TMessage& message) { MainWindowMessage(message); };
    FSSO = std::make_unique<TConsoleCoreSSO>(*this);
    GP_CatchLogContinue("TConsoleCore.FormCreate", [&] {
        if (!Qelcfg) return;
        FServerConnections->SetupPublisher(QString(), Qelcfg->ServerName, Qelcfg->ServerPortNo);
        FServerConnections->SetupSubscriber(QString(), Qelcfg->ServerName2, Qelcfg->ServerPortNo2);
    });
    FFailover = std::make_unique<TConsoleCoreFailover>(*this);
    FDownloadWiring = std::make_unique<TConsoleDownloadWiring>(*this);
    // The services answer from every part above.
    FServices = std::make_unique<TConsoleCoreServices>(*this);
    FServices->Register();
    // The environment makes its extension and connections through the services and sets up its
    // permissions with them: made once they are registered.
    if (!G_LocalEnvironment) FOwnEnvironment = std::make_unique<TLocalEnvironment>();
    FEventHandlers = std::make_unique<TEventHandlers>(*this);
}

void TConsoleCore::SetCallsFeature(ICallRecordSink* sink, const ICallListCounts* lists) {
    FCallRecordSink = sink;
    // A timer started with the feature's lists follows the change.
    if (G_AppTimer && FCallLists) G_AppTimer->SetCallLists(lists);
    FCallLists = lists;
    FCalls->SetCallLists(lists);
}

ICallRecordSink& TConsoleCore::CallRecordSink() const {
    static ICallRecordSink::TAbsent none;
    return FCallRecordSink ? *FCallRecordSink : none;
}

TConsoleCore::~TConsoleCore() {
    UnInitialize_App();
    // The time thread's stop runs the event loop until the thread has ended: the window's timers may
    // still ask the core's services then, so it stops while they are all there.
    if (FOwnTimeThread) G_TimeThread.reset();
    // The services go first, so that nothing reaches a part while it goes; the supervision handlers that
    // may still be running are waited for by the failover part.
    FServices->Unregister();
    FDownloadWiring.reset();
    FFailover.reset();
    FSSO.reset();
    FCalls.reset();
    FServices.reset();
    FServerConnections->WipeLoginSecrets();
    FServerConnections.reset();
    FMainWindow.reset();
    FOwnEnvironment.reset();
    if (FOwnInvokeIDs) G_InvokeIDs.reset();
}

TInitializeResult TConsoleCore::Start() {
    const TServiceRequirement* missing = nullptr;
    TInitializeResult result = irNoAgent;
    const bool completed = GP_CatchLogContinue("TConsoleCore.Initialize_App", [&] {
        for (std::atomic<int32_t>& count : G_KeepAliveFailCounts)
            count = 0;
        if (!G_TimeThread) {
            G_TimeThread = std::make_unique<TTimeThread>();
            FOwnTimeThread = true;
        }
        if (!GP_RuntimeEventsThread()) {
            GP_CreateRuntimeEventsThread();
            FOwnRuntimeEventsThread = true;
        }
        if (!G_AppTimer) {
            G_AppTimer = std::make_unique<TAppTimer>();
            FOwnAppTimer = true;
            G_AppTimer->ApplyIntervalSettings();
            // The ring timer runs for as long as the console does; the others wait for their cause.
            G_AppTimer->SetDialTimerState(false);
            G_AppTimer->SetRingTimerState(true);
            G_AppTimer->SetBeepTimerState(false);
        }
        if (FCallLists) G_AppTimer->SetCallLists(FCallLists);
        // A service left out would fail silently at its first use: the start is refused instead.
        missing = GP_FirstMissingService(RequiredServices());
        if (missing) {
            const QString text = QStringLiteral("Required service missing: ") + QLatin1String(missing->Name);
            Trace(QStringLiteral("\"TConsoleCore.Initialize_App\",\"") + text + QLatin1Char('"'));
            qCritical().noquote() << text;
            EndOwnAppTimer();
            EndOwnRuntimeEventsThread();
            if (FOwnTimeThread) {
                FOwnTimeThread = false;
                G_TimeThread.reset();
            }
            return;
        }
        if (!FAgent) {
            TICDAgentEvent onEvent = [this](TICDAgent* sender, int32_t event) {
                OperatorEvent(sender, event);
            };
            // The agent's own lines go to the trace log only with full logging.
            TDebugEvent onDebug = [](QObject*, const QString& text) {
                if (G_FullLoggingOn) Trace(text);
            };
            TDebugEvent onError = [](QObject*, const QString& text) { Trace(text); };
            if (FAgentFactory)
                FAgent = FAgentFactory(onEvent, onDebug, onError);
            else
                FAgent = std::make_unique<TICDAgent>(nullptr, Qelcfg && Qelcfg->HandShakeProcessing,
                                                     Qelcfg && Qelcfg->DataIntegrityCheck, onEvent, onDebug,
                                                     onError);
            if (!FAgent) {
                Trace(QStringLiteral("\"TConsoleCore.Initialize_App\",\"The agent could not be created\""));
                return;
            }
            GP_ApplyHandshakeSettings(*FAgent);
            if (Qelcfg) FAgent->SetIdleTimeoutTimerInterval(Qelcfg->IdleTimeoutResetTimerInterval);
            G_OperatorOBJ = FAgent.get();
            FServerConnections->SetAgent(FAgent.get());
        }
        FServerConnections->Connect(QelStartupCfg ? QelStartupCfg->LastConnectedServer : QString());
        result = irStarted;
    });
    if (missing && GP_MissingServiceAssert())
        Q_ASSERT_X(false, "TConsoleCore::Initialize_App", missing->Name);
    return completed ? result : irException;
}

void TConsoleCore::EndOwnRuntimeEventsThread() {
    // The runtime events thread ends while this thread keeps serving the work it hands over.
    if (!FOwnRuntimeEventsThread) return;
    FOwnRuntimeEventsThread = false;
    if (!GP_FreeRuntimeEventsThread())
        Trace(QStringLiteral("\"TConsoleCore.UnInitialize_App\",\"Runtime events thread did not end\""));
}

void TConsoleCore::EndOwnAppTimer() {
    if (!FOwnAppTimer) return;
    FOwnAppTimer = false;
    // Its loop ends while this thread serves what it hands over; from then on nothing of it reaches the
    // window or the call lists.
    G_AppTimer.reset();
}

void TConsoleCore::UnInitialize_App() {
    GP_CatchLogContinue("TConsoleCore.UnInitialize_App", [&] {
        if (FAgent) {
            // The handler goes first: what the logout and the disconnect raise reaches no part of the
            // console any more.
            FAgent->SetOnICDAgentEvent(nullptr);
            if (FAgent->LoggedIn()) {
                int32_t invokeId = 0;
                FAgent->ICDAgentLogout(invokeId);
            }
            if (FAgent->Connected()) FAgent->ICDDisconnect();
            FServerConnections->SetAgent(nullptr);
            if (G_OperatorOBJ == FAgent.get()) G_OperatorOBJ = nullptr;
            FAgent.reset();
        }
        // A timer the core did not make stops reading the calls feature's lists, which may go first.
        if (G_AppTimer && FCallLists) G_AppTimer->SetCallLists(nullptr);
        EndOwnAppTimer();
        EndOwnRuntimeEventsThread();
        if (FOwnBatchProcessing) {
            if (G_BatchProcessing == FOwnBatchProcessing.get()) G_BatchProcessing = nullptr;
            FOwnBatchProcessing.reset();
        }
    });
}

int32_t TConsoleCore::Logout() {
    int32_t result = ICDRC_FAILURE;
    GP_CatchLogContinue("TConsoleCore.Logout", [&] {
        if (!FAgent) return;
        int32_t invokeId = 0;
        result = FAgent->ICDAgentLogout(invokeId);
        if (G_InvokeIDs) G_InvokeIDs->Logout = result == ICDRC_SUCCESS ? invokeId : 0;
        Trace(QStringLiteral("\"TConsoleCore.Logout\",\"ICDAgentLogout - ") + GP_GetReturnCode(result) +
              QStringLiteral("\",\"Invoke: ") + QString::number(invokeId) + QLatin1Char('"'));
    });
    return result;
}

void TConsoleCore::MainWindowMessage(const platform::TMessage& message) {
    GP_CatchLogContinue("TConsoleCore.WndProc", [&] {
        switch (message.Msg) {
        case WM_LOGINUSER:
            Trace(QStringLiteral("\"TConsoleForm.WMLOGINUSER\""));
            FServerConnections->ContinueLogin();
            break;
        case WM_SSO_LOGIN:
            FSSO->SSOLoginMessage(message.WParam);
            break;
        case WM_PASSPHRASE_CHANGE:
            GP_Service<IFormsUI>().PostToMainWindow(TMainWindowMessage::PassphraseChange, message.WParam,
                                                    message.LParam);
            break;
        default:
            break;
        }
    });
}

void TConsoleCore::OperatorEvent(TICDAgent* sender, int32_t event) {
    GP_CatchLogContinue("TConsoleForm.OperatorEvent", [&] {
        TICDAgent* agent = sender ? sender : FAgent.get();
        if (!agent) return;
        GP_DispatchAgentEvent(*agent, event, *FEventHandlers);
        // The screen-pop clients learn of the event once the console has acted on it. The screen-pop
        // server starts once the agent exists: the agent's own first events have no client to tell.
        if (IScreenPopLink* screenPop = GP_FindService<IScreenPopLink>()) screenPop->AgentEventHandled(event);
    });
}

bool TConsoleCore::LoginDownloadComplete() const {
    return TConsoleDownloadWiring::LoginDownloadComplete();
}
