// TServerConnections: switching servers after a lost link or a failover event from the CT server, the
// deferred switches while the operator has calls, and the return to the publisher. A switch never runs
// inside an agent event: the event stores what it needs and posts to the hidden window.

#include "session/connection/Failover.h"

#include "core/LoggingFrontEnd.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/StateEventRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/connection/ConnectionServices.h"
#include "session/connection/ServerConnections.h"
#include "session/links/CallHandlingLink.h"
#include "session/messages/InvokeIDs.h"
#include "session/messages/SessionLog.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/ui/ConsoleUI.h"
#include "settings/QelStartupConfigU.h"

namespace {

// Every deferred switch is queued with this delay. ReconnectPublisherMessage queues itself again
// with the same value while calls last, so the end of the last call is noticed by polling and not
// by an event.
constexpr int32_t kDelayedSwitchCheckMs = 500;

// Without a runtime events thread nothing is queued, and the caller is not told that its deferred
// switch was dropped.
void QueueRuntimeEvent(TRuntimeEventType kind, int32_t delayMs) {
    if (auto runtime = GP_RuntimeEventsThread()) runtime->AddOfflineEvent(nullptr, kind, delayMs);
}

bool PromptToSwitchServers() {
    return GP_Service<IFailoverPreferences>().PromptToSwitchServers();
}

} // namespace

// Either answer alone counts as having calls, and ActiveCalls is asked only when
// HasCallsInProgress says no. The steps that defer a switch rest on this result, so changing the
// test changes when an operator is moved to another server.
bool GP_OperatorHasCalls() {
    IConnectionCalls& calls = GP_Service<IConnectionCalls>();
    return calls.HasCallsInProgress() || calls.ActiveCalls();
}

// Records which server was lost, tells the operator and then passes control to ProcessFailover
// without a chosen entry. ssLostConnection is set just for the length of that call.
void TServerConnections::ProcessLostConnection(bool keepAliveFailed) {
    Guard("ProcessLostConnection", [&] {
        LogState("ProcessLostConnection",
                 QStringLiteral("\"KeepAliveFailed:") + GP_YesNoText(keepAliveFailed) + '"');
        if (keepAliveFailed) {
            // After a failed keep-alive the agent is told to drop its link before another server
            // is tried. For any other loss no disconnect is sent from here.
            if (FAgent) FAgent->ICDDisconnect();
            ServerStates.Include(ssNetworkFailure);
            LogState("ProcessLostConnection");
        }
        // An operator logged in (or logging in with the details kept) is logged in again once a server
        // answers, however long that takes.
        if (ServerStates.Has(ssLoginUser) && LoginDetails.Password) FResumeSession = true;
        // Taken before ProcessFailover starts the next connection, so the name is that of the lost
        // server. It is empty when there was no current server.
        LostServerName = FCurrentServer ? FCurrentServer->ServerName : QString();
        LostConnectionShown = true;
        IStatusUI* ui = GP_FindService<IStatusUI>();
        if (ui) ui->RepaintStatusBar();
        const bool loginShowing = LoginWindow && LoginWindow->Visible();
        // The toast is held back while no state is set, while ssAllowLogin is set or while the
        // login window is visible. The test has to come before ssLostConnection is included below,
        // which would make the set non-empty every time. After a failed keep-alive
        // ssNetworkFailure has already done that.
        if (ui && !ServerStates.Empty() && !ServerStates.Has(ssAllowLogin) && !loginShowing) {
            QString text =
                QStringLiteral("You have lost connection with your Server \"%1\".").arg(LostServerName);
            if (HasSubscribers()) text += QStringLiteral("\nAttempting to connect to another server.");
            ui->ShowToastMessage(ttLostConnection, text);
        }
        ServerStates.Include(ssLostConnection);
        ServerStates.Exclude(ssManualServerSwitch);
        ProcessFailover(nullptr);
        ServerStates.Exclude(ssLostConnection);
        LogState("ProcessLostConnection", QStringLiteral("\"Done\""));
    });
}

// Puts the console into its logged-out state and then starts the next connection. The entry is not
// examined here but handed on to TryNextConnection; ProcessLostConnection passes null.
void TServerConnections::ProcessFailover(TCustomServerDetails* entry) {
    Guard("ProcessFailover", [&] {
        LogState("ProcessFailover");
        SessionServices().ResetSSORealm();
        // Both UI ports may be absent. The window services, the list clearing and the connection
        // attempt run all the same, so each use of a port needs its own test.
        IActionsUI* ui = GP_FindService<IActionsUI>();
        IStatusUI* status = GP_FindService<IStatusUI>();
        if (ui) ui->SetDockSiteEnabled(false);
        WindowServices().CloseConnectionDialogs();
        // Forms are closed before the list objects are cleared further down. In the other order an
        // open form could still be showing entries that are gone.
        CloseOpenForms();
        if (status) status->ShowToastMessage(ttPDGNone, QString());
        SessionServices().ClearDownAllListObjects();
        WindowServices().MouseOn();
        if (status) {
            status->SetStatusPanelText(spLogin, QStringLiteral("Logged Out."));
            status->SetStatusPanelText(spAgent, QStringLiteral("Not Ready."));
        }
        WindowServices().RefreshMenusForNoSelection();
        if (ui) {
            for (const TConsoleAction action : {caCallParkViewAllAction, caCallParkViewAvailableAction,
                                                caCallParkViewMyAction, caCallParkViewColleagueAction})
                ui->SetActionEnabled(action, false);
            // The check marks follow the enabled state, which is read back after the loop above
            // has changed it. With the show-all preference only the view-all action is touched;
            // without it view-all is unchecked and view-my is set from its own enabled state.
            const bool showAll = GP_Service<IFailoverPreferences>().AfterParkShowAllParkDevices();
            ui->SetActionChecked(caCallParkViewAllAction,
                                 ui->ActionEnabled(caCallParkViewAllAction) && showAll);
            if (!showAll)
                ui->SetActionChecked(caCallParkViewMyAction, ui->ActionEnabled(caCallParkViewMyAction));
            ui->SetComponentEnabled(ccParkDevicesButtonsPanel, false);
            ui->SetComponentEnabled(ccQueuesToolBar, false);
            for (const TConsoleAction action : {caOperatorUnavailableAction, caQueueUnavailableAction,
                                                caEmergencyAction, caChangePassphraseAction})
                ui->SetActionEnabled(action, false);
            ui->SetActionVisible(caTopLevelViewAction, false);
            ui->SetActionVisible(caTopLevelLayoutAction, false);
            ui->SetActionEnabled(caTopLevelOptionsAction, false);
        }
        UpkeepServices().StopRecordingTimer();
        Log(QStringLiteral("\"TServerConnections.ProcessFailover\",\"Try connecting to different server\""));
        if (ui) ui->SetActionEnabled(caFileLoginAction, false);
        SetLoginLogoutActions("ProcessFailover", QString());
        // Comes last so that the new connection starts from emptied lists and disabled actions,
        // and nothing above can undo what it sets up.
        TryNextConnection(entry);
    });
}

// Runs inside the agent's event, so it only filters the event, stores a copy and posts.
// DoFailoverModeEvent does the switch when the window handles the message.
void TServerConnections::FailoverModeEvent(const TFailOverDetails& details) {
    Guard("FailoverModeEvent", [&] {
        // The message is handled after this event has returned, when the caller's details may no
        // longer exist, so the values are copied.
        TFailoverDetailsCopy copy{details.FailoverType, details.SwitchMode, details.ServerID,
                                  details.SecondText};
        Log(QStringLiteral("\"TServerConnections.FailoverModeEvent\",\"FailoverType:") +
            FailoverToStr(&copy) + QStringLiteral("\",\"SwitchMode:") + SwitchModeToStr(&copy) +
            QStringLiteral("\",\"ServerID:") + details.ServerID + QStringLiteral("\",\"ServerStates:") +
            ServerStatesAsString() + QStringLiteral("\",\"FailoverEventInProgress:") +
            GP_YesNoText(FailoverEventInProgress) + '"');
        // Cleared for every event, even one that is dropped below. DoFailoverModeEvent sets it
        // again when the stored event is a partial failover.
        ServerStates.Exclude(ssPartialFailover);
        if (details.FailoverType != ICDFOM_NORMAL) ServerStates.Exclude(ssManualServerSwitch);
        LogState("FailoverModeEvent");
        // A manual server choice holds until the next successful login.
        if (ServerStates.Has(ssNoAutoConnectRetry) || details.ServerID.isEmpty()) return;
        // There is one slot for the stored details, and DoFailoverModeEvent reads it by reference
        // while it runs. Accepting a second event now could change the server or mode halfway
        // through a switch, so the event is dropped, not queued.
        if (FailoverEventInProgress || ServerStates.Has(ssDialogInProgress) ||
            ServerStates.Has(ssWaitingToProcessFailover)) {
            Log(QStringLiteral(
                "\"TServerConnections.FailoverModeEvent\",\"Already processing - Failover event "
                "SKIPPED\""));
            return;
        }
        FailoverDetails = copy;
        // Set before the post, so an event that arrives before the message is handled meets the
        // test above and leaves the stored details alone.
        ServerStates.Include(ssWaitingToProcessFailover);
        LogState("FailoverModeEvent", QStringLiteral("\"PostMessage WM_DO_FAILOVER_EVENT\""));
        Post(TConnectionWindowMessage::DoFailoverEvent);
    });
}

// Chooses a target from the stored switch mode, then asks the operator, or warns and takes the
// agent off the current server. A null target ends the run, which is also how a deferred switch
// leaves it.
void TServerConnections::DoFailoverModeEvent() {
    const TFailoverDetailsCopy& d = FailoverDetails;
    LogState("DoFailoverModeEvent", QStringLiteral("\"FailoverType:") + FailoverToStr(&d) +
                                        QStringLiteral("\",\"SwitchMode:") + SwitchModeToStr(&d) +
                                        QStringLiteral("\",\"ServerID:") + d.ServerID + '"');
    if (FailoverEventInProgress || ServerStates.Has(ssDialogInProgress)) {
        // When an open question blocks the event, nothing else will handle it, so the waiting flag
        // is cleared here. When another run is in progress, that run clears the flag at its own
        // end.
        if (!FailoverEventInProgress) ServerStates.Exclude(ssWaitingToProcessFailover);
        LogState("DoFailoverModeEvent", QStringLiteral("\"Already processing - Failover event SKIPPED\""));
        return;
    }
    // Set outside the guarded block and cleared after it. The returns inside leave only the
    // lambda, so they still reach the clean-up at the end of the method.
    FailoverEventInProgress = true;
    Guard("DoFailoverModeEvent", [&] {
        if (d.ServerID.isEmpty()) return;
        if (d.FailoverType == ICDFOM_PARTIAL) ServerStates.Include(ssPartialFailover);
        LogState("DoFailoverModeEvent");
        enum { wkNone, wkAsk, wkTell } warning = wkNone;
        // While ssWaitingLoginEvent is set the operator gets neither question nor toast. The
        // asking choice leads to a question only for a return to normal; for the other failover
        // types it gives the same toast as telling.
        if (!ServerStates.Has(ssWaitingLoginEvent)) warning = PromptToSwitchServers() ? wkAsk : wkTell;
        IStatusUI* ui = GP_FindService<IStatusUI>();
        TCustomServerDetails* target = nullptr;
        switch (d.SwitchMode) {
        case 0:
            // A return to normal without a switch direction cancels both delayed switches. No
            // target is set, so the run ends at the null test below.
            if (d.FailoverType == ICDFOM_NORMAL) {
                if (auto runtime = GP_RuntimeEventsThread()) {
                    runtime->DeleteDelayedPrimaryToBackupItem();
                    runtime->DeleteDelayedBackupToPrimaryItem();
                }
            }
            break;
        case ICDSWM_PRIMARYTOBACKUP:
            // Only a partial failover waits for the calls to end. Any other type looks up its
            // target at once, even with calls in progress.
            if (d.FailoverType == ICDFOM_PARTIAL && GP_OperatorHasCalls()) {
                if (ui) ui->SetStatusPanelText(spAgent, QStringLiteral("Partial failover"));
                QueueRuntimeEvent(retDelayedPrimaryToBackup, kDelayedSwitchCheckMs);
            } else {
                // An ID that is not among the subscribers gives a negative index and leaves the
                // target null, so no switch starts.
                const int32_t index = FSubscribers.IndexOfServerUR(d.ServerID);
                if (index >= 0) target = FSubscribers[index];
            }
            break;
        case ICDSWM_BACKUPTOPRIMARY:
            // Going back to the publisher waits for the calls whatever the failover type. Without
            // calls the event's ID must match the publisher's, ignoring case, or there is no
            // target.
            if (GP_OperatorHasCalls()) {
                if (ui) ui->SetStatusPanelText(spAgent, QStringLiteral("Publisher is now online"));
                ServerStates.Include(ssPublisherAvailable);
                LogState("DoFailoverModeEvent", QStringLiteral("\"BACKUPTOPRIMARY\""));
                QueueRuntimeEvent(retDelayedBackupToPrimary, kDelayedSwitchCheckMs);
            } else if (FPublisher->PKID.compare(d.ServerID, Qt::CaseInsensitive) == 0) {
                target = FPublisher.get();
            }
            break;
        default:
            break;
        }
        // Deferred switches, events without a direction and unknown server IDs all end here,
        // before any warning is shown or the agent is logged out.
        if (!target) {
            Log(QStringLiteral(
                "\"TServerConnections.DoFailoverModeEvent\",\"No failover server configured\""));
            return;
        }
        Log(QStringLiteral("\"TServerConnections.DoFailoverModeEvent\",\"Swapping servers - warn user\""));
        WindowServices().MaximizeApp(2);
        // The question does not block, so this run finishes while it is open.
        // ReconnectPublisherAnswer carries on from the answer, and ssDialogInProgress turns
        // further failover events away until then.
        if (d.FailoverType == ICDFOM_NORMAL && warning == wkAsk) {
            PromptUserToReturnToPublisher();
            return;
        }
        if (ui && warning != wkNone) {
            if (d.FailoverType == ICDFOM_NORMAL)
                ui->ShowToastMessage(
                    ttWillConnectPublisher,
                    QStringLiteral("Your Publisher Server \"%1\" has come back online.\nYou will now "
                                   "be reconnected to this server.")
                        .arg(FPublisher->ServerName));
            else
                ui->ShowToastMessage(
                    ttCantHandleCalls,
                    QStringLiteral("Your server \"%1\" has indicated it has a problem handling "
                                   "calls.\nYou will be connected to a different server.")
                        .arg(QelStartupCfg ? QString(QelStartupCfg->LastConnectedServer) : QString()));
        }
        // The target and ssFailover must be in place before the logout or disconnect below,
        // because the steps that follow those find the planned switch through them.
        FFailoverTarget = target;
        ServerStates.Include(ssFailover);
        LogState("DoFailoverModeEvent");
        bool loggedOut = false;
        if (AgentLoggedIn()) {
            Log(QStringLiteral("\"TServerConnections.DoFailoverModeEvent\",\"ICDAgentLogout\""));
            int32_t invokeId = 0;
            const int32_t result = FAgent->ICDAgentLogout(invokeId);
            loggedOut = result == ICDRC_SUCCESS;
            // The invoke ID is kept only for a request that succeeded. After a failed one
            // loggedOut stays false and the disconnect below takes over.
            if (G_InvokeIDs && loggedOut) G_InvokeIDs->Logout = invokeId;
            Log(QStringLiteral("\"TServerConnections.DoFailoverModeEvent\",\"ICDAgentLogout - ") +
                GP_GetReturnCode(result) + QStringLiteral("\",\"Invoke: %1\"").arg(invokeId));
        }
        // A logout that went out goes on through its reply (ProcessLogout, then Disconnect).
        if (AgentConnected() && !loggedOut) {
            // Reached when no logout was due or the request failed. No logout reply will carry the
            // switch on in either case, so the link is dropped directly.
            Log(QStringLiteral("\"TServerConnections.DoFailoverModeEvent\",\"Disconnect\""));
            Disconnect();
        }
    });
    // Runs for every outcome of the block above, including the early returns. If either flag
    // stayed set, FailoverModeEvent would skip all later events.
    ServerStates.Exclude(ssWaitingToProcessFailover);
    LogState("DoFailoverModeEvent", QStringLiteral("\"Done\""));
    FailoverEventInProgress = false;
}

// Makes the deferred switch away from the current server with a plain disconnect and no logout
// request. It does not look at the calls itself, so the caller decides when the switch is due.
void TServerConnections::DoDelayedFailedOver() {
    Guard("DoDelayedFailedOver", [&] {
        ServerStates.Include(ssFailover);
        LogState("DoDelayedFailedOver");
        // No target: the rotation picks the next server.
        FFailoverTarget = nullptr;
        Disconnect();
    });
}

// Only posts. ReconnectPublisherMessage looks at the calls again when the window handles the
// message, as a new call may have started since.
void TServerConnections::DoDelayedBackToPrimary() {
    Guard("DoDelayedBackToPrimary", [&] {
        Log(QStringLiteral(
            "\"TServerConnections.DoDelayedBackToPrimary\",\"PostMessage WM_RECONNECT_PUBLISHER\""));
        Post(TConnectionWindowMessage::ReconnectPublisher);
    });
}

// Waits, asks or reconnects, in that order of preference. If the last call ends 0.7 seconds after
// the first check was queued, the check at about 0.5 seconds queues another and the one at about
// 1.0 seconds goes on to the question or the reconnect.
void TServerConnections::ReconnectPublisherMessage() {
    if (GP_OperatorHasCalls()) {
        Log(QStringLiteral(
            "\"TServerConnections.WndProc\",\"WM_RECONNECT_PUBLISHER\",\"Outstanding calls - check "
            "again in 0.5 seconds\""));
        QueueRuntimeEvent(retDelayedBackupToPrimary, kDelayedSwitchCheckMs);
    } else if (PromptToSwitchServers()) {
        PromptUserToReturnToPublisher();
    } else {
        Log(QStringLiteral("\"WM_RECONNECT_PUBLISHER\",\"AutoConnectToPublisher\""));
        ReconnectPublisher();
    }
}

void TServerConnections::PromptUserToReturnToPublisher() {
    Guard("PromptUserToReturnToPublisher", [&] {
        ServerStates.Include(ssPublisherAvailable);
        // Keeps failover events out while the question is open. Each answer has to clear it: Yes
        // does so in ReconnectPublisher and No through ClearDialogServerState. A new way of
        // closing the question must do the same.
        ServerStates.Include(ssDialogInProgress);
        if (IStatusUI* ui = GP_FindService<IStatusUI>())
            ui->SetStatusPanelText(spAgent, QStringLiteral("Publisher is now online"));
        LogState("PromptUserToReturnToPublisher", QStringLiteral("\"Prompting if user wants to reconnect\""));
        QString text =
            QStringLiteral("Your Publisher Server \"%1\" has come back online.").arg(FPublisher->ServerName) +
            "\r\n";
        if (GP_Service<ICallHandlingLink>().AreCallsParkedByMe())
            text += QStringLiteral(
                        "If you reconnect now, you will be unable to retrieve your currently parked calls.") +
                    "\r\n";
        text += QStringLiteral("\r\nDo you want to re-connect?");
        // Not modal: the answer comes back through ReconnectPublisherAnswer.
        GP_DisplayMsgBox(text, mboYesNoQuestion, mbkReconnectPublisher,
                         QStringLiteral("Re-connect to Publisher"));
    });
}

// Yes starts the reconnect, which clears the dialog state itself. No stays on the current server,
// leaves ssPublisherAvailable set and repeats the news as a toast.
void TServerConnections::ReconnectPublisherAnswer(bool yes) {
    if (yes) {
        ReconnectPublisher();
        return;
    }
    ClearDialogServerState();
    if (IStatusUI* ui = GP_FindService<IStatusUI>())
        ui->ShowToastMessage(
            ttPublisherOnline,
            QStringLiteral("Your Publisher Server \"%1\" has come back online.").arg(FPublisher->ServerName));
}

void TServerConnections::ClearDialogServerState() {
    ServerStates.Exclude(ssDialogInProgress);
    LogState("ClearDialogServerState");
}

// Marks the return to the publisher and then logs the agent out. The states are set before the
// request so that they are there when its reply or the disconnect is handled.
void TServerConnections::ReconnectPublisher() {
    Guard("ReconnectPublisher", [&] {
        ServerStates.Exclude(ssDialogInProgress);
        ServerStates.Include(ssReconnectPublisher);
        ServerStates.Include(ssLoginUser);
        LogState("ReconnectPublisher", QStringLiteral("\"Logout subscriber\""));
        WindowServices().MouseOff();
        Log(QStringLiteral("\"TServerConnections.ReconnectPublisher\",\"ICDAgentLogout\""));
        int32_t invokeId = 0;
        // Without an agent the result counts as a failure, so this case takes the same disconnect
        // path as a logout request that did not succeed.
        const int32_t result = FAgent ? FAgent->ICDAgentLogout(invokeId) : ICDRC_FAILURE;
        if (G_InvokeIDs && result == ICDRC_SUCCESS) G_InvokeIDs->Logout = invokeId;
        Log(QStringLiteral("\"TServerConnections.ReconnectPublisher\",\"ICDAgentLogout - ") +
            GP_GetReturnCode(result) + QStringLiteral("\",\"Invoke: %1\"").arg(invokeId));
        if (result != ICDRC_SUCCESS) {
            Log(QStringLiteral(
                "\"TServerConnections.ReconnectPublisher\",\"Logout failed - disconnecting\""));
            Disconnect();
        }
    });
}

// Builds the login details from the login window and the stored settings, without filling in a
// password, and then starts the common login process.
void TServerConnections::Login_SSO() {
    Guard("Login_SSO", [&] {
        ServerStates.Include(ssLoginUser);
        LogState("Login_SSO");
        // The stored MAC address and line go together: both are used when the existing-device
        // option is on, otherwise the MAC address is empty and the line is -1.
        const bool existing = QelStartupCfg && QelStartupCfg->UseExistingLoginDeviceDetails;
        const QString mac = existing ? QString(QelStartupCfg->DeviceMACAddress) : QString();
        const int32_t line = existing ? static_cast<int32_t>(QelStartupCfg->DeviceLineNumber) : -1;
        QString device;
        if (LoginWindow) {
            // While the login window exists its value wins even when it is blank; the stored
            // extension is not a fallback for an empty field.
            device = LoginWindow->Extension().trimmed();
            Log(QStringLiteral(
                    "\"TServerConnections.Login_SSO\",\"Extension - Using value entered in the login "
                    "window: ") +
                device + '"');
        } else {
            device = QelStartupCfg ? QString(QelStartupCfg->UserExt) : QString();
            Log(QStringLiteral("\"TServerConnections.Login_SSO\",\"Extension - Using value last stored in "
                               "QelStartupCfg: ") +
                device + '"');
        }
        // Starts from fresh details so that nothing of an earlier login, such as its password, is
        // carried into this one.
        LoginDetails = TLoginDetails();
        LoginDetails.UserName = QelStartupCfg ? QString(QelStartupCfg->LastUPN) : QString();
        LoginDetails.Device = device;
        LoginDetails.MacAddress = mac;
        LoginDetails.LineNo = line;
        StartLoginProcess();
    });
}
