#pragma once
// Answering a second call: the operator's current call is held in the service queue (or parked, as the
// operator prefers while the park devices are in view) first, and keeps what is to be answered once it
// has left the phone; the call status handling then posts that answer to the main window.
// Main thread; catches and logs its own exceptions.

#include "session/calls/CustomCallObject.h"

class TLocalCall;

// Nothing without a call.
void GP_DoAutoHold(TAutoHoldAnswerOption option, TLocalCall* call);
