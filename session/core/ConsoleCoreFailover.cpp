#include "session/core/ConsoleCoreFailover.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/BatchProcessing.h"
#include "ct_client/ICDAgent.h"
#include "session/base/TimeThread.h"
#include "session/base/ui/ConsoleUI.h"
#include "session/connection/Failover.h"
#include "session/connection/ServerSupervision.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreCalls.h"
#include "session/download/LogonDownload.h"
#include "session/environment/AgentLoginHistory.h"
#include "session/environment/LocalEnvironment.h"

namespace {

constexpr int32_t kButtonYes = 6;
const QString kMACAddressDetailsForm = QStringLiteral("MACAddressDetailsForm");

} // namespace

TConsoleCoreFailover::TConsoleCoreFailover(TConsoleCore& core) : FCore(core) {
    TConsoleCoreCalls& calls = FCore.Calls();
    ExtensionHasActiveCalls = [&calls] { return calls.ActiveCalls(false); };
    ClearDownCallModel = [&calls] { calls.ClearDownCallModel(); };
    TServerConnections& connections = FCore.ServerConnections();
    GP_ChangeServerSupervisionHooks([this, &connections](TServerSupervisionHooks& s) {
        s.AgentConnected = [this] { return FCore.Agent() && FCore.Agent()->Connected(); };
        s.AgentKeepAliveRequest = [this](int32_t& invokeId) {
            return FCore.Agent() ? FCore.Agent()->KeepAliveRequest(invokeId) : int32_t(1);
        };
        s.ProcessLostConnection = [&connections](bool failed) { connections.ProcessLostConnection(failed); };
        s.DoDelayedFailedOver = [&connections] { connections.DoDelayedFailedOver(); };
        // Runs on the runtime events thread: it only posts to the connections' own window.
        s.DoDelayedBackToPrimary = [&connections] { connections.DoDelayedBackToPrimary(); };
    });
    GP_RegisterServerSupervisionHandlers();

    // The call handling's own answers, when it filled them first, stay.
    TFailoverServices& f = GP_FailoverServices();
    if (!f.HasCallsInProgress) {
        f.HasCallsInProgress = [&calls] { return calls.HasCallsInProgress(); };
        FOwnHasCallsInProgress = true;
    }
    if (!f.ActiveCalls) {
        f.ActiveCalls = [this] { return ExtensionHasActiveCalls && ExtensionHasActiveCalls(); };
        FOwnActiveCalls = true;
    }

    connections.Services.ClearDownAllListObjects = [this] { ClearDownAllListObjects(); };
    GP_SetMsgBoxAnswerHandler(kReconnectPublisherMsgBoxKind,
                              [this](int32_t button) { ReconnectQuestionAnswered(button); });
}

TConsoleCoreFailover::~TConsoleCoreFailover() {
    // First: no handler may be running with a copy of the hooks below once they go.
    GP_UnregisterServerSupervisionHandlers();
    GP_SetMsgBoxAnswerHandler(kReconnectPublisherMsgBoxKind, nullptr);
    FCore.ServerConnections().Services.ClearDownAllListObjects = nullptr;
    TFailoverServices& f = GP_FailoverServices();
    if (FOwnHasCallsInProgress) f.HasCallsInProgress = nullptr;
    if (FOwnActiveCalls) f.ActiveCalls = nullptr;
    GP_ChangeServerSupervisionHooks([](TServerSupervisionHooks& s) {
        s.AgentConnected = nullptr;
        s.AgentKeepAliveRequest = nullptr;
        s.ProcessLostConnection = nullptr;
        s.DoDelayedFailedOver = nullptr;
        s.DoDelayedBackToPrimary = nullptr;
    });
}

void TConsoleCoreFailover::ClearDownAllListObjects() {
    if (FClearingDown) return;
    FClearingDown = true;
    GP_CatchLogContinue("GP_ClearDownAllListObjects", [&] {
        if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"GP_ClearDownAllListObjects\""));
        if (G_BatchProcessing) G_BatchProcessing->ResetAll();
        G_ContactSourceReady = false;
        // A device choice still open belongs to the login that is gone.
        if (IConsoleUI* ui = GP_ConsoleUI(); ui && ui->Form(kMACAddressDetailsForm, false))
            ui->CloseForm(kMACAddressDetailsForm);
        if (TLocalEnvironment* env = G_LocalEnvironment) {
            env->SetupPermissions();
            env->SetUnavailableState(0);
            env->SetContactDownloadType(QStringLiteral("NATIVE"));
            if (env->LoginHistory) env->LoginHistory->Clear();
            env->ResetExtension();
        }
        if (G_TimeThread) G_TimeThread->ClearTimeEvents();
        if (TLocalEnvironment* env = G_LocalEnvironment) {
            env->ServerInfoReceived = false;
            env->ServesQueues = false;
        }
        if (ClearDownBLFLists) ClearDownBLFLists();
        // The calls go last: nothing above may still point at them.
        if (ClearDownCallModel) ClearDownCallModel();
    });
    FClearingDown = false;
}

void TConsoleCoreFailover::ReconnectQuestionAnswered(int32_t button) {
    GP_CatchLogContinue("GP_AutoMsgBox", [&] {
        if (G_LoggingOn)
            GP_WriteTraceLog(QStringLiteral("\"GP_AutoMsgBox\",\"Re-connect to Publisher\",\"Answer:%1\"")
                                 .arg(button == kButtonYes ? QStringLiteral("Yes") : QStringLiteral("No")));
        FCore.ServerConnections().ReconnectPublisherAnswer(button == kButtonYes);
    });
}
