/*
 * Registers one main-window object under its six interfaces, and routes message box answers to the
 * handler kept for their kind.
 */
#include "session/ui/ConsoleUI.h"

#include <map>

void GP_SetConsoleUI(IConsoleUI* ui) {
    // Each call converts ui to that base, so the matching part's pointer is registered; a null ui
    // stays null for all six.
    GP_RegisterService<ICallsUI>(ui);
    GP_RegisterService<IStatusUI>(ui);
    GP_RegisterService<IActionsUI>(ui);
    GP_RegisterService<IDirectoryUI>(ui);
    GP_RegisterService<IFormsUI>(ui);
    GP_RegisterService<IPresenceUI>(ui);
}

namespace {
// Main thread only, as the boxes are.
std::map<TMsgBoxKind, TMsgBoxAnswerHandler>& MsgBoxAnswerHandlers() {
    static std::map<TMsgBoxKind, TMsgBoxAnswerHandler> handlers;
    return handlers;
}
} // namespace

void GP_SetMsgBoxAnswerHandler(TMsgBoxKind kind, TMsgBoxAnswerHandler handler) {
    // Empty handlers are never stored, so GP_MsgBoxAnswered can call whatever it finds.
    if (handler)
        MsgBoxAnswerHandlers()[kind] = std::move(handler);
    else
        MsgBoxAnswerHandlers().erase(kind);
}

void GP_MsgBoxAnswered(TMsgBoxKind kind, int32_t button) {
    auto& handlers = MsgBoxAnswerHandlers();
    const auto it = handlers.find(kind);
    if (it == handlers.end()) return;
    // A copy: the handler may register or unregister answers itself.
    const TMsgBoxAnswerHandler handler = it->second;
    handler(button);
}
