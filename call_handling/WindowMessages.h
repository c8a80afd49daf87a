#pragma once
// The messages that reach the main window and the one place that routes them: the session's
// (TMainWindowMessage, posted through the UI port), the call handling's (TCallWindowEvent, with the record
// it owns) and the window's own. Each is posted with QCoreApplication::postEvent, so that any thread may
// post it and the handler runs later on the main thread; a record a message owns is freed with the
// message, handled or not (a message still queued when the window goes is freed with it).

#include "call_handling/CallWindowMessages.h"
#include "session/ui/MainWindowMessages.h"

#include <QEvent>

#include <cstdint>
#include <memory>
#include <variant>

// The window's own messages; the numbers are the ones the log has always shown.
enum class TConsoleWindowMessage : uint32_t {
    ForceUserLogout = 0x41A,       // the last call has gone while an automatic logout waits
    ConnectPresenceServer = 0x41B, // queue the presence server's connect event
    DisplayLoginWindow = 0x41D,    // show the login dialog unless one is open
    ClickToCall = 0x41E,           // handle the click-to-call request the handler holds
};

// One posted message of the session or the window, with its two numbers.
class TMainWindowEvent final : public QEvent {
public:
    using TMessage = std::variant<TMainWindowMessage, TConsoleWindowMessage>;

    TMainWindowEvent(TMessage message, uintptr_t wParam = 0, intptr_t lParam = 0)
        : QEvent(EventType()), Message(message), WParam(wParam), LParam(lParam) {}

    static QEvent::Type EventType();
    // The number the log shows.
    uint32_t Number() const;

    const TMessage Message;
    const uintptr_t WParam;
    const intptr_t LParam;
};

// What the main window does for each message; the dispatch below calls exactly one of these per message.
class IWindowMessageHandlers {
public:
    virtual ~IWindowMessageHandlers() = default;

    virtual void AnswerNextCall(bool fromAutoAnswer) = 0;                    // 1028
    virtual void AnswerCall(int32_t callID) = 0;                             // 1030
    virtual void LoginUser() = 0;                                            // 1032
    virtual void RecordCall(int32_t callID) = 0;                             // 1043
    virtual void ConnectCTIServer() = 0;                                     // 1046
    virtual void SSOLogin(uintptr_t step) = 0;                               // 1049
    virtual void PassphraseChange(bool forced, bool secondOption) = 0;       // 1052
    virtual void CompleteCall(std::unique_ptr<TCompleteCallInfo> info) = 0;  // 0x402
    virtual void BlindXferCall(std::unique_ptr<TCompleteCallInfo> info) = 0; // 0x403, with a record
    virtual void BlindXferCallKey(TCallKey call) = 0;                        // 0x403, by call id
    virtual void ForceUserLogout() = 0;                                      // 0x41A
    virtual void ConnectPresenceServer() = 0;                                // 0x41B
    virtual void DisplayLoginWindow() = 0;                                   // 0x41D
    virtual void ClickToCall() = 0;                                          // 0x41E
    // The call messages that name their call by id (retrieve, recall, code wanted, call state, ...); a
    // window without call lists drops them.
    virtual void CallKeyMessage(TCallWindowMessage message, TCallKey call);
};

// Routes one event to its handler; false for an event that is none of the main window's messages. A
// record without a handler that takes it (a completion without its record) is freed and logged.
bool GP_DispatchWindowMessage(QEvent* event, IWindowMessageHandlers& handlers);

// Posts a message to the window (any thread).
void GP_PostWindowMessage(QObject* window, TMainWindowEvent::TMessage message, uintptr_t wParam = 0,
                          intptr_t lParam = 0);
