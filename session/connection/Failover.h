#pragma once
// What the server connections' failover and reconnection steps use beyond the agent and the UI port: the
// call model's "the operator has calls", the single sign-on realm, the dialogs a server switch closes and
// a few preferences. Filled by the main window and the call handling at start-up, by tests with fakes;
// an unassigned hook is skipped and answers false.

#include "core/MsgBoxKinds.h"

#include <functional>

struct TFailoverServices {
    // GP_HasCallsInProgress and GP_ActiveCalls(False): together "the operator has calls".
    std::function<bool()> HasCallsInProgress;
    std::function<bool()> ActiveCalls;
    // TSSOConnection.ResetRealm: the login after the switch discovers the realm again.
    std::function<void()> ResetSSORealm;
    // Closes the dialogs that belong to the old connection (emergency, extension out of service, contact
    // update, SMS, status, paging, presence warning, personal directory group, delete group, crosstab).
    std::function<void()> CloseConnectionDialogs;
    // GP_SetupToolButtonState and GP_SetDirectoryMenuStatus with nothing selected.
    std::function<void()> RefreshMenusForNoSelection;
    // The user preferences AfterParkShowAllParkDevices and PromptToSwitchServers (unassigned: the
    // current-user setting).
    std::function<bool()> AfterParkShowAllParkDevices;
    std::function<bool()> PromptToSwitchServers;
    // GP_AreCallsParkedByMe; no longer read (ICallHandlingLink).
    std::function<bool()> AreCallsParkedByMe;
};
TFailoverServices& GP_FailoverServices();

// Whether the operator has calls, through the hooks above.
bool GP_OperatorHasCalls();

// The reconnect-to-publisher question's kind in the message-box procedure, by number for the callers that
// do not name it yet.
constexpr int32_t kReconnectPublisherMsgBoxKind = mbkReconnectPublisher;
