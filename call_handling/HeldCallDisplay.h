#pragma once
// The calls-in-progress row of a call in the operator's service queue: whether it is shown, the status
// text it shows (a recall says why it came back, and for whom), and the row's add, refresh or removal.
// Main thread, under the held list's lock.

#include "call_handling/CallDisplayTexts.h"
#include "call_handling/CallListRules.h"
#include "call_handling/CallStatus.h"

#include <cstdint>

class TCustomCallObject;

// The recall text's facts of a service-queue call.
TRecallFacts GP_RecallFactsOf(const TCustomCallObject& call);

// The caller's texts the row shows, with "Internal" or "External" where there is no name.
void GP_SetHeldCallDisplayTexts(TCustomCallObject& call, const TCallerTextFacts& facts);

// mode 0 adds the call's row, 1 removes it, 2 refreshes it.
void GP_UpdateHeldCallDisplay(TCustomCallObject* call, int32_t mode, ICallProgressRows& rows);
