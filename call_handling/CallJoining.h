#pragma once
// The operator's two calls on a line made one: a consultation completed as a transfer (the held caller
// goes to the party consulted) or the two calls put in conference. Each asks the CT server through the
// agent; the call records that follow change the lists.

#include <cstdint>

class TExtensionDetails;
class TLocalCall;

// Completes the transfer between the chosen call and its linked call: the one ringing or talking is the
// active call, the held one the call transferred. Throws "No active call" or "No held call" when the pair
// is not there. A consultation still ringing at a number no lamp watches (or with the service queue asked
// for) sends the caller on with the call's data and clears the consultation, so that the caller follows
// through the service queue. The agent's result; ICDRC_NOSERVER without an agent.
int32_t CC_CompleteTransfer(TLocalCall* chosen);

// Puts the active line's current call in conference with its last held call (or the held call linked to
// the current call). The agent's result; -1 when the line, either call or the agent is missing.
int32_t CC_ConferenceCalls(TExtensionDetails* extension);
