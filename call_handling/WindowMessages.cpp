/*
 * Takes events posted to the main window and turns each into a call of its handler.
 * GP_DispatchWindowMessage tells the two event classes apart by their registered type. Session and
 * window messages are then looked up in two constant tables, while call messages go through a
 * switch because their payload, an owned record or a call key, decides what can be called.
 * Handlers reached through IWindowMessageHandlers run inside GP_CatchLogContinue under the routine
 * name used in the trace. A call message that lacks the payload its handler needs is logged and
 * dropped.
 */
#include "call_handling/WindowMessages.h"

#include "call_handling/CallWindowHandlers.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"

#include <QCoreApplication>

#include <array>

namespace {

using THandlerCall = void (*)(IWindowMessageHandlers&, uintptr_t, intptr_t);

// One row of the session table: the message, its name in the trace and a lambda that unpacks the
// two numbers. The lambdas capture nothing, as they must convert to plain function pointers.
struct TSessionRoute {
    TMainWindowMessage Message;
    const char* Routine; // the handler's name in the trace log
    // The rows fix what the numbers mean. Flags are true only for exactly 1, so a WParam of 2
    // gives AnswerNextCall(false), and call ids are narrowed to 32 bits.
    THandlerCall Call;
};

// clang-format off
constexpr std::array kSessionRoutes = std::to_array<TSessionRoute>({
    {TMainWindowMessage::AnswerNextCall, "TConsoleForm.WMANSWERNEXTCALL",
     [](IWindowMessageHandlers& h, uintptr_t w, intptr_t) { h.AnswerNextCall(w == 1); }},
    {TMainWindowMessage::AnswerCall, "TConsoleForm.WMANSWERCALL",
     [](IWindowMessageHandlers& h, uintptr_t w, intptr_t) { h.AnswerCall(int32_t(w)); }},
    {TMainWindowMessage::LoginUser, "TConsoleForm.WMLOGINUSER",
     [](IWindowMessageHandlers& h, uintptr_t, intptr_t) { h.LoginUser(); }},
    {TMainWindowMessage::RecordCall, "TConsoleForm.WMRECORDCALL",
     [](IWindowMessageHandlers& h, uintptr_t w, intptr_t) { h.RecordCall(int32_t(w)); }},
    {TMainWindowMessage::ConnectCTIServer, "TConsoleForm.WMConnectCTIServer",
     [](IWindowMessageHandlers& h, uintptr_t, intptr_t) { h.ConnectCTIServer(); }},
    {TMainWindowMessage::SSOLogin, "TConsoleForm.ProcessSSOLogin",
     [](IWindowMessageHandlers& h, uintptr_t w, intptr_t) { h.SSOLogin(w); }},
    {TMainWindowMessage::PassphraseChange, "TConsoleForm.WMPassphraseChange",
     [](IWindowMessageHandlers& h, uintptr_t w, intptr_t l) { h.PassphraseChange(w == 1, l == 1); }},
});

// Like TSessionRoute, but for messages whose handlers take no arguments, so the event's numbers
// are not passed on.
struct TWindowRoute {
    TConsoleWindowMessage Message;
    const char* Routine;
    void (*Call)(IWindowMessageHandlers&);
};

// A new TConsoleWindowMessage value needs a row here, or DispatchWindow finds no match and does
// nothing.
constexpr std::array kWindowRoutes = std::to_array<TWindowRoute>({
    {TConsoleWindowMessage::ForceUserLogout, "TConsoleForm.WMForceUserLogout",
     [](IWindowMessageHandlers& h) { h.ForceUserLogout(); }},
    {TConsoleWindowMessage::ConnectPresenceServer, "TConsoleForm.WMConnectPresenceServer",
     [](IWindowMessageHandlers& h) { h.ConnectPresenceServer(); }},
    {TConsoleWindowMessage::DisplayLoginWindow, "TConsoleForm.WMDisplayLoginWindow",
     [](IWindowMessageHandlers& h) { h.DisplayLoginWindow(); }},
    {TConsoleWindowMessage::ClickToCall, "TConsoleForm.WMClickToCall",
     [](IWindowMessageHandlers& h) { h.ClickToCall(); }},
});
// clang-format on

void LogDropped(const char* routine, uint32_t number) {
    // The number is written in decimal, so message 0x402 appears as 1026.
    if (G_LoggingOn)
        GP_WriteTraceLog(QStringLiteral("\"%1\",\"Message %2 without its record dropped\"")
                             .arg(QLatin1String(routine))
                             .arg(number));
}

void DispatchSession(const TMainWindowEvent& event, TMainWindowMessage message,
                     IWindowMessageHandlers& handlers) {
    // A message without a row ends the loop with no handler called and no line logged; the event
    // still counts as handled by the caller.
    for (const TSessionRoute& route : kSessionRoutes)
        if (route.Message == message) {
            // Each handler gets its own guard, so the trace names the routine that failed and not
            // the dispatcher.
            GP_CatchLogContinue(route.Routine, [&] { route.Call(handlers, event.WParam, event.LParam); });
            return;
        }
}

void DispatchWindow(TConsoleWindowMessage message, IWindowMessageHandlers& handlers) {
    for (const TWindowRoute& route : kWindowRoutes)
        if (route.Message == message) {
            GP_CatchLogContinue(route.Routine, [&] { route.Call(handlers); });
            return;
        }
}

// The event is taken by non-const reference because its record is moved out of the payload.
void DispatchCall(TCallWindowEvent& event, IWindowMessageHandlers& handlers) {
    // The record leaves the event here, so it is freed once: by the handler, or below when none takes it.
    auto* info = std::get_if<std::unique_ptr<TCompleteCallInfo>>(&event.Payload);
    // The record is null in two cases: the payload holds another kind of value, or it holds an
    // empty pointer. The cases below need not tell them apart.
    std::unique_ptr<TCompleteCallInfo> record = info ? std::move(*info) : nullptr;
    switch (event.Message) {
    case TCallWindowMessage::CompleteCall:
        if (!record) {
            LogDropped("TConsoleForm.WMCOMPLETECALL", uint32_t(event.Message));
            return;
        }
        // The move happens as the handler's parameter is built, so from then on the handler owns
        // the record, and it is freed even if the handler throws.
        GP_CatchLogContinue("TConsoleForm.WMCOMPLETECALL", [&] { handlers.CompleteCall(std::move(record)); });
        return;
    case TCallWindowMessage::BlindXferCall:
        // A blind transfer comes in two forms. The record is tried first, then the call key; an
        // event with neither is logged and dropped.
        if (record) {
            GP_CatchLogContinue("TConsoleForm.WMBLINDXFERCALL",
                                [&] { handlers.BlindXferCall(std::move(record)); });
        } else if (const auto* key = std::get_if<TCallKey>(&event.Payload)) {
            GP_CatchLogContinue("TConsoleForm.WMBLINDXFERCALL", [&] { handlers.BlindXferCallKey(*key); });
        } else {
            LogDropped("TConsoleForm.WMBLINDXFERCALL", uint32_t(event.Message));
        }
        return;
    case TCallWindowMessage::MakeCall:
        // Passed on as it is, null included, to a free function and not to the handlers, so
        // neither the drop test nor the guard of the other cases applies here.
        GP_WMMakeCall(std::move(record));
        return;
    // These messages share one handler and need a call key. The message is passed along so that
    // the handler can tell them apart. The switch has no default, so a value without a case falls
    // out of it and its record, if there is one, is freed on return.
    case TCallWindowMessage::RetrieveCall:
    case TCallWindowMessage::ShowSalutationForm:
    case TCallWindowMessage::UserRecall:
    case TCallWindowMessage::CallToneChange:
    case TCallWindowMessage::ShowXMLMsgForm:
    case TCallWindowMessage::AssignCallState:
    case TCallWindowMessage::ParkNPage:
    case TCallWindowMessage::ProcessPageResponse:
    case TCallWindowMessage::PageAction:
    case TCallWindowMessage::HoldNotesAction:
    case TCallWindowMessage::SerialCall:
    case TCallWindowMessage::AutoHoldAnswer:
        if (const auto* key = std::get_if<TCallKey>(&event.Payload))
            GP_CatchLogContinue("TConsoleForm.DispatchCall",
                                [&] { handlers.CallKeyMessage(event.Message, *key); });
        else
            LogDropped("TConsoleForm.DispatchCall", uint32_t(event.Message));
        return;
    }
}

} // namespace

// Default for a window that does not override it: the key is ignored and the message leaves only a
// trace line.
void IWindowMessageHandlers::CallKeyMessage(TCallWindowMessage message, TCallKey) {
    LogDropped("TConsoleForm.DispatchCall", uint32_t(message));
}

// The static local registers the type once, at the first call, even when several threads post at
// the same time. Later calls return the same number, which the dispatch relies on to recognise the
// event.
QEvent::Type TMainWindowEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// The generic lambda covers both enums of the variant, so one expression yields the number
// whichever kind is held.
uint32_t TMainWindowEvent::Number() const {
    return std::visit([](auto message) { return static_cast<uint32_t>(message); }, Message);
}

bool GP_DispatchWindowMessage(QEvent* event, IWindowMessageHandlers& handlers) {
    if (!event) return false;
    // The type must be compared before the cast, since static_cast does not check what the event
    // really is.
    if (event->type() == TMainWindowEvent::EventType()) {
        const auto& message = static_cast<const TMainWindowEvent&>(*event);
        // The variant has only two alternatives, so an event that is not a session message must
        // hold a window message and std::get cannot throw.
        if (const auto* session = std::get_if<TMainWindowMessage>(&message.Message))
            DispatchSession(message, *session, handlers);
        else
            DispatchWindow(std::get<TConsoleWindowMessage>(message.Message), handlers);
        // True means that the event was one of the window's own, not that a handler ran or
        // succeeded.
        return true;
    }
    if (event->type() == TCallWindowEvent::EventType()) {
        DispatchCall(static_cast<TCallWindowEvent&>(*event), handlers);
        return true;
    }
    return false;
}

void GP_PostWindowMessage(QObject* window, TMainWindowEvent::TMessage message, uintptr_t wParam,
                          intptr_t lParam) {
    // The event must come from the heap, as postEvent takes ownership and deletes it after
    // delivery. With a null window nothing is allocated and the message is dropped without a log
    // line.
    if (window) QCoreApplication::postEvent(window, new TMainWindowEvent(message, wParam, lParam));
}
