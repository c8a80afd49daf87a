#include "call_handling/ReplyWait.h"

#include "platform/Messages.h"
#include "settings/QelXMLConfig.h"

#include <array>

namespace {

// The waits of each kind running on the stack.
std::array<int32_t, size_t(TReplyWaitKind::Count)> g_replyWaitDepth{};

} // namespace

uint64_t GP_ReplyWaitTimeoutMs() {
    const int64_t configured = Qelcfg ? int64_t(Qelcfg->ServerRequestsTimeOutMS) : 0;
    return configured > 0 ? uint64_t(configured) : 15000;
}

bool GP_WaitForReply(TReplyWaitKind kind, const std::function<bool()>& done, const platform::IClock* clock) {
    return GP_WaitForReplyFor(kind, GP_ReplyWaitTimeoutMs(), done, clock);
}

bool GP_ReplyWaitRunning(TReplyWaitKind kind) {
    return g_replyWaitDepth[size_t(kind)] > 0;
}

bool GP_WaitForReplyFor(TReplyWaitKind kind, uint64_t timeoutMs, const std::function<bool()>& done,
                        const platform::IClock* clock) {
    int32_t& depth = g_replyWaitDepth[size_t(kind)];
    // A server request waits for the answer to its own invoke id: one sent while another waits below (the
    // operator's OK while a deferred save of his records waits, say) is answered as any other and waits too.
    if (depth > 0 && kind != TReplyWaitKind::ServerRequest) return false;
    ++depth;
    struct TDepthReset {
        int32_t& Depth;
        ~TDepthReset() { --Depth; }
    } reset{depth};
    return platform::pumpUntil(done, timeoutMs, clock);
}
