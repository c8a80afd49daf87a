#pragma once
// The window's blind-transfer message: a call sent on blind, or camped on, through the dial procedure,
// after the action or the status handling that asked for it has returned. Main thread.

#include "call_handling/CallWindowMessages.h"

#include <memory>

// A record: its destination, its call on the operator's extension (when still there) and camp-on for a
// camp-on completion. The record is freed here.
void GP_WMBlindXferCall(std::unique_ptr<TCompleteCallInfo> info);
// A number row the operator chose, carried by its number (call.Text): no call, no camp-on.
void GP_WMBlindXferNumber(const TCallKey& call);
