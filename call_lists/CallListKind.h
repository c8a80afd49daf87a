#pragma once
// The kinds of call list the main window shows; the models and the delegates are made per kind.

#include <cstdint>

enum TCallListKind : uint8_t {
    clkCurrentCalls, // the calls on the operator's own phone
    clkHeldCalls,    // the calls in the operator's service queue (held, parked, transferred ...)
    clkQueueCalls,   // the calls waiting in the queue chosen in the queues list
    clkAllQueues,    // the calls waiting in every queue of the operator
};
