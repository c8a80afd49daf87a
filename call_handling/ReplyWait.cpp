#include "call_handling/ReplyWait.h"

#include "platform/Messages.h"
#include "settings/QelXMLConfig.h"

#include <array>

namespace {

std::array<bool, size_t(TReplyWaitKind::Count)> g_replyWaitRunning{};

} // namespace

uint64_t GP_ReplyWaitTimeoutMs() {
    const int64_t configured = Qelcfg ? int64_t(Qelcfg->ServerRequestsTimeOutMS) : 0;
    return configured > 0 ? uint64_t(configured) : 15000;
}

bool GP_WaitForReply(TReplyWaitKind kind, const std::function<bool()>& done, const platform::IClock* clock) {
    return GP_WaitForReplyFor(kind, GP_ReplyWaitTimeoutMs(), done, clock);
}

bool GP_ReplyWaitRunning(TReplyWaitKind kind) {
    return g_replyWaitRunning[size_t(kind)];
}

bool GP_WaitForReplyFor(TReplyWaitKind kind, uint64_t timeoutMs, const std::function<bool()>& done,
                        const platform::IClock* clock) {
    bool& running = g_replyWaitRunning[size_t(kind)];
    if (running) return false;
    running = true;
    struct TRunningReset {
        bool& Flag;
        ~TRunningReset() { Flag = false; }
    } reset{running};
    return platform::pumpUntil(done, timeoutMs, clock);
}
