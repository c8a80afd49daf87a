#pragma once
// What the session, the call handling and the other headless subsystems need of the main window: one
// port in six parts (calls, status, actions, directory, forms, presence) that the main window implements
// as a whole and registers at start-up, and that tests record. Callers reach the part they use through
// the service registry (GP_FindService<IStatusUI>() where "no window" matters, else GP_Service).

#include "session/ui/ActionsUI.h"
#include "session/ui/CallsUI.h"
#include "session/ui/ConsoleNames.h"
#include "session/ui/DirectoryUI.h"
#include "session/ui/FormsUI.h"
#include "session/ui/MainWindowMessages.h"
#include "session/ui/PresenceUI.h"
#include "session/ui/StatusUI.h"

#include <functional>

#include <cstdint>

// Main-window messages by number, for the callers that do not name them yet (TMainWindowMessage).
constexpr uint32_t WM_ANSWERNEXTCALL = static_cast<uint32_t>(TMainWindowMessage::AnswerNextCall);
constexpr uint32_t WM_ANSWERCALL = static_cast<uint32_t>(TMainWindowMessage::AnswerCall);
constexpr uint32_t WM_RECORDCALL = static_cast<uint32_t>(TMainWindowMessage::RecordCall);

// The whole port, as the main window implements it.
class IConsoleUI : public ICallsUI,
                   public IStatusUI,
                   public IActionsUI,
                   public IDirectoryUI,
                   public IFormsUI,
                   public IPresenceUI {
public:
    ~IConsoleUI() override = default;
};

// Registered by the main window once it exists, unregistered before it goes: registers each of the six
// parts as its service, and nullptr withdraws them all.
void GP_SetConsoleUI(IConsoleUI* ui);

// The answers of the message boxes that AutoMsgBox shows without waiting (the reconnect-to-publisher
// question): the port calls GP_MsgBoxAnswered on the main thread once the operator has answered, with the
// button pressed (1 OK, 6 Yes, 7 No, 2 Cancel; closing the box counts as Cancel). The handler registered
// for that kind runs; an answer of a kind without one is dropped. An empty handler unregisters.
using TMsgBoxAnswerHandler = std::function<void(int32_t button)>;
void GP_SetMsgBoxAnswerHandler(TMsgBoxKind kind, TMsgBoxAnswerHandler handler);
void GP_MsgBoxAnswered(TMsgBoxKind kind, int32_t button);
// By number, for the callers that do not name the kind yet.
inline void GP_SetMsgBoxAnswerHandler(int32_t kind, TMsgBoxAnswerHandler handler) {
    GP_SetMsgBoxAnswerHandler(static_cast<TMsgBoxKind>(kind), std::move(handler));
}
inline void GP_MsgBoxAnswered(int32_t kind, int32_t button) {
    GP_MsgBoxAnswered(static_cast<TMsgBoxKind>(kind), button);
}
