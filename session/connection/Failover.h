#pragma once
// The server connections' failover helpers; what the steps use beyond the agent and the UI port is in
// the connection services (ConnectionServices.h).

#include "core/MsgBoxKinds.h"

// Whether the operator has calls (IConnectionCalls).
bool GP_OperatorHasCalls();

// The reconnect-to-publisher question's kind in the message-box procedure, by number for the callers that
// do not name it yet.
constexpr int32_t kReconnectPublisherMsgBoxKind = mbkReconnectPublisher;
