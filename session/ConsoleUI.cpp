#include "session/ConsoleUI.h"

#include <atomic>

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
