/*
 * Links the server supervision and the failover to the core's agent, calls and server connections,
 * and empties the session when a login ends. The constructor fills the call hooks and registers
 * the handlers; the destructor takes the handlers back. The clear-down works through the global
 * session objects, skipping those that do not exist, and leaves the calls to the hook.
 */
#include "session/core/ConsoleCoreFailover.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/BatchProcessing.h"
#include "ct_client/ICDAgent.h"
#include "session/connection/Failover.h"
#include "session/connection/ServerSupervision.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreCalls.h"
#include "session/download/LogonDownload.h"
#include "session/environment/AgentLoginHistory.h"
#include "session/environment/LocalEnvironment.h"
#include "session/threads/TimeThread.h"
#include "session/ui/ConsoleUI.h"

namespace {

// The value of the Windows IDYES button code.
constexpr int32_t kButtonYes = 6;

} // namespace

TConsoleCoreFailover::TConsoleCoreFailover(TConsoleCore& core) : FCore(core) {
    TConsoleCoreCalls& calls = FCore.Calls();
    // Asked with false, so a ringing forced-delivery call does not count as active. Both hooks
    // hold a reference to the call model, which must therefore outlive them.
    ExtensionHasActiveCalls = [&calls] { return calls.ActiveCalls(false); };
    ClearDownCallModel = [&calls] { calls.ClearDownCallModel(); };
    GP_RegisterServerSupervisionHandlers();
    GP_SetMsgBoxAnswerHandler(kReconnectPublisherMsgBoxKind,
                              [this](int32_t button) { ReconnectQuestionAnswered(button); });
}

TConsoleCoreFailover::~TConsoleCoreFailover() {
    // Returns once no handler runs any more: the supervision host they call may go after this.
    GP_UnregisterServerSupervisionHandlers();
    // The registered answer handler captures this object, so it must not stay behind.
    GP_SetMsgBoxAnswerHandler(kReconnectPublisherMsgBoxKind, nullptr);
}

bool TConsoleCoreFailover::AgentConnected() const {
    return FCore.Agent() && FCore.Agent()->Connected();
}

int32_t TConsoleCoreFailover::AgentKeepAliveRequest(int32_t& invokeId) const {
    // Without an agent invokeId is left unchanged, so only the result code tells the caller that
    // no request was made.
    return FCore.Agent() ? FCore.Agent()->KeepAliveRequest(invokeId) : int32_t(1);
}

void TConsoleCoreFailover::ClearDownAllListObjects() {
    // A step below may lead back here; the flag stops the nested call from emptying lists that are
    // being emptied. It is lowered outside the guarded block, so an exception caught there does
    // not leave it set and block later clear-downs.
    if (FClearingDown) return;
    FClearingDown = true;
    GP_CatchLogContinue("GP_ClearDownAllListObjects", [&] {
        if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"GP_ClearDownAllListObjects\""));
        if (G_BatchProcessing) G_BatchProcessing->ResetAll();
        G_ContactSourceReady = false;
        // A device choice still open belongs to the login that is gone.
        if (IFormsUI& forms = GP_Service<IFormsUI>(); forms.Form(cfMACAddressDetailsForm, false))
            forms.CloseForm(cfMACAddressDetailsForm);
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
        // Any code other than 6 counts as No, including that of a box closed without a choice.
        FCore.ServerConnections().ReconnectPublisherAnswer(button == kButtonYes);
    });
}
