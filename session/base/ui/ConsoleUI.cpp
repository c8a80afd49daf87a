#include "session/base/ui/ConsoleUI.h"

#include <atomic>
#include <map>

namespace {
// Read by worker threads (PostToMainWindow) without a lock.
std::atomic<IConsoleUI*> GConsoleUI{nullptr};
} // namespace

void GP_SetConsoleUI(IConsoleUI* ui) {
    GConsoleUI.store(ui);
}

IConsoleUI* GP_ConsoleUI() {
    return GConsoleUI.load();
}

TCallHandlingHooks& GP_CallHandlingHooks() {
    static TCallHandlingHooks hooks;
    return hooks;
}

namespace {
// Main thread only, as the boxes are.
std::map<int32_t, TMsgBoxAnswerHandler>& MsgBoxAnswerHandlers() {
    static std::map<int32_t, TMsgBoxAnswerHandler> handlers;
    return handlers;
}
} // namespace

void GP_SetMsgBoxAnswerHandler(int32_t kind, TMsgBoxAnswerHandler handler) {
    if (handler)
        MsgBoxAnswerHandlers()[kind] = std::move(handler);
    else
        MsgBoxAnswerHandlers().erase(kind);
}

void GP_MsgBoxAnswered(int32_t kind, int32_t button) {
    auto& handlers = MsgBoxAnswerHandlers();
    const auto it = handlers.find(kind);
    if (it == handlers.end()) return;
    // A copy: the handler may register or unregister answers itself.
    const TMsgBoxAnswerHandler handler = it->second;
    handler(button);
}
