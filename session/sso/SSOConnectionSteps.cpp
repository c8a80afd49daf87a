/*
 * Drives the operator's sign-on from the main window's events: a realm reply fills the connection
 * and starts the connector, a later message waits for the outcome and hands over to the login, and
 * runtime events renew the token or log the operator out. The steps are tied together by the
 * connection's stage, which decides what each may do next, and by the pending-logout flag, which
 * also silences the refresh error.
 */
#include "session/sso/SSOConnectionSteps.h"

#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "platform/Messages.h"
#include "session/messages/InvokeIDs.h"
#include "session/messages/SessionLog.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/ui/ConsoleUI.h"
#include "settings/PreferenceServices.h"

TSSOConsoleSteps::TSSOConsoleSteps(TSSOConnection& connection, ISSOStepsHost* host)
    : FConnection(connection) {
    // Static, so FHost stays valid and is never null; all steps made without a host share this
    // one.
    static ISSOStepsHost::TAbsent absent;
    FHost = host ? host : &absent;
}

TSSOConsoleSteps::~TSSOConsoleSteps() = default;

void TSSOConsoleSteps::RealmEvent(const TICDSSOHomeRealmDetails* record) {
    GP_CatchLogContinue("TConsoleForm.OperatorEvent", [&] {
        FConnection.PopulateRealmInfo(record);
        InitializeAndStartQuorvelSSO();
    });
    if (G_InvokeIDs) G_InvokeIDs->SSOHomeRealm = 0;
}

void TSSOConsoleSteps::InitializeAndStartQuorvelSSO() {
    GP_CatchLogContinue("TConsoleForm.InitializeAndStartQuorvelSSO", [&] {
        // Only this exact stage passes, so a repeated call while a login is pending or done does
        // not start another.
        if (FConnection.Stage() != ssoRealmReceived) {
            GP_SessionTrace({QStringLiteral("TConsoleForm.InitializeAndStartQuorvelSSO"),
                             QStringLiteral("Skipped, Realm data not received")});
            return;
        }
        int32_t status = 0;
        bool loadFailed = false;
        if (!FConnection.SetQuorvelConnectorEnvironment()) {
            loadFailed = true;
            FConnection.SetStage(ssoAuthenticationFailed);
        } else {
            status = FConnection.InitializeConnector();
            // A failed start skips the login request, so status keeps the start's code for the
            // message below; otherwise RequestSSOLogin may replace it.
            if (status != 0 || !FConnection.RequestSSOLogin(status, false))
                FConnection.SetStage(ssoAuthenticationFailed);
        }
        const TSSOAuthenticationStage stage = FConnection.Stage();
        if (stage == ssoAuthenticationPending || stage == ssoAuthenticated) return;
        const QString reason =
            loadFailed ? "\r\r" + strcUnableToLoadSSOdll : strDUE_TO_REASON + FConnection.StatusName(status);
        GP_Service<IFormsUI>().MessageDialog(strcSSOLoginError + reason, mtError, 0);
    });
}

void TSSOConsoleSteps::ProcessSSOLogin(uintptr_t wParam) {
    GP_CatchLogContinue("TConsoleForm.ProcessSSOLogin", [&] {
        // The connector's events are queued to this same thread, so the wait must keep pumping. It
        // relies on the enum's order: only ssoAuthenticationFailed and ssoAuthenticated lie above
        // pending, and either ends it early.
        platform::pumpUntil([&] { return FConnection.Stage() > ssoAuthenticationPending; }, kSSOLoginWaitMs);
        if (FConnection.Stage() == ssoAuthenticated) {
            if (wParam == 1)
                FHost->ContinueLogin();
            else
                FHost->LoginSSO();
            return;
        }
        GP_SessionTrace({QStringLiteral("TConsoleForm.ProcessSSOLogin"), QStringLiteral("Login timeout")});
        if (FConnection.Stage() != ssoAuthenticationFailed)
            GP_Service<IFormsUI>().MessageDialog(strcLoginTimeoutSTR, mtError, 0);
        GP_Service<IActionsUI>().SetActionEnabled(caFileLoginAction, true);
        FConnection.Host().EnableLoginWindowControls();
        FConnection.Host().MouseOn();
    });
}

void TSSOConsoleSteps::RefreshSSOToken() {
    GP_CatchLogContinue("TConsoleForm.RefreshSSOToken", [&] {
        if (!GP_OperatorLoggedIn()) return;
        int32_t status = 0;
        if (FConnection.RequestSSOLogin(status, false)) return;
        FConnection.SetStage(ssoAuthenticationFailed);
        IFormsUI* ui = GP_FindService<IFormsUI>();
        // The stage is already failed here; only the message is dropped, when there is no UI, a
        // logout is pending or the program is closing.
        if (!ui || FAutoLogoutPending || ui->IsShuttingDown()) return;
        ui->MessageDialog(strcSSORefreshError + strDUE_TO_REASON + FConnection.StatusName(status), mtError,
                          0);
    });
}

void TSSOConsoleSteps::PrepareUserAutoLogout() {
    GP_CatchLogContinue("TConsoleForm.PrepareUserAutoLogout", [&] {
        if (FHost->HasActiveCall()) {
            FAutoLogoutPending = true;
            return;
        }
        FHost->Logout();
    });
}

void TSSOConsoleSteps::RegisterRuntimeHandlers() {
    // Both handlers capture this, so the object must live as long as they can be called.
    GP_RegisterRuntimeEventHandler(retRefreshSSOToken,
                                   [this](TRuntimeEventsThread&, TRuntimeEventItem&) { RefreshSSOToken(); });
    GP_RegisterRuntimeEventHandler(
        retAutoLogout, [this](TRuntimeEventsThread&, TRuntimeEventItem&) { PrepareUserAutoLogout(); });
}
