#pragma once
// The one bounded wait for a server reply on the main thread: other events, call events among them, are
// handled while it waits. A wait of a kind already waiting below on the stack is refused at once, so a
// handler run inside the wait cannot nest the same wait without end; server requests are the exception:
// each waits for the answer to its own invoke id, which comes whatever waits below it.

#include <cstdint>
#include <functional>

namespace platform {
class IClock;
}

enum class TReplyWaitKind : uint8_t {
    DataPacket,
    BlindTransfer,
    DialPlan,
    EmergencyMode,
    ServerRequest, // a contact, directory-group or preference request whose answer the caller needs
    Count,
};

// The time-out: the all-users ServerRequestsTimeOutMS when above 0, else 15 s.
uint64_t GP_ReplyWaitTimeoutMs();
// True when done() held within the time-out; false on time-out or when a wait of this kind (other than a
// server request) is running.
// The clock is the platform's unless a test gives its own.
bool GP_WaitForReply(TReplyWaitKind kind, const std::function<bool()>& done,
                     const platform::IClock* clock = nullptr);
// Whether a wait of the kind is running (below on the stack, when asked from a handler run inside it).
bool GP_ReplyWaitRunning(TReplyWaitKind kind);
// The same wait with the caller's own time-out.
bool GP_WaitForReplyFor(TReplyWaitKind kind, uint64_t timeoutMs, const std::function<bool()>& done,
                        const platform::IClock* clock = nullptr);
