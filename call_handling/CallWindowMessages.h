#pragma once
// The call messages the call handling posts to the main window. They are posted, never sent, so that a
// poster holding the call lock never waits for the handler. One event type carries them all: a record the
// message owns travels as a unique_ptr, anything else as a key looked up when the message is handled.

#include <QEvent>
#include <QString>

#include <cstdint>
#include <memory>
#include <variant>

// The numbers are the ones the log has always shown.
enum class TCallWindowMessage : uint32_t {
    RetrieveCall = 0x401,        // a key: retrieve the held call
    CompleteCall = 0x402,        // a TCompleteCallInfo: send the call's completion
    BlindXferCall = 0x403,       // a TCompleteCallInfo: blind-transfer the held partner
    ShowSalutationForm = 0x407,  // a key; Text the greeting of the call's filter
    UserRecall = 0x409,          // a key; Value 1 when the recall is a camp-on
    CallToneChange = 0x40A,      // a key; Value the call cause (a code is wanted)
    ShowXMLMsgForm = 0x40B,      // a key: show the call's page reply
    AssignCallState = 0x40C,     // a key; Value the call state to assign
    ParkNPage = 0x40D,           // a key: the consultation of a park-and-page ended
    ProcessPageResponse = 0x40E, // a key: the consultation of a page response ended
    MakeCall = 0x40F,            // a TCompleteCallInfo: dial its destination as a new call
    PageAction = 0x410,          // a key; Text the number taking whisper pages, empty for a page group
    HoldNotesAction = 0x411,     // a key; Value the THoldNotesAction, Text the selected contact's reference
    SerialCall = 0x415,          // a key: dial the serial call's next number
    AutoHoldAnswer = 0x41F,      // Value the ended call's auto hold-answer option
};

// What a completion or blind transfer needs; the handler of the message frees it.
struct TCompleteCallInfo {
    int32_t CallID = -1;
    QString ServiceQueueRef; // empty for a blind transfer
    QString Destination;
    QString DDID;
    QString RRG;
    int32_t CompletionType = 0;
};

// A call known by its id only; the handler finds it again or logs that it has gone.
struct TCallKey {
    TCallKey() = default;
    TCallKey(int32_t callID, int32_t value = 0, QString text = {})
        : CallID(callID), Value(value), Text(std::move(text)) {}
    int32_t CallID = -1;
    int32_t Value = 0; // the message's second parameter, where it has one
    QString Text;      // the message's text, where it has one
};

class TCallWindowEvent final : public QEvent {
public:
    using TPayload = std::variant<std::monostate, std::unique_ptr<TCompleteCallInfo>, TCallKey>;

    TCallWindowEvent(TCallWindowMessage message, TPayload payload)
        : QEvent(EventType()), Message(message), Payload(std::move(payload)) {}

    static QEvent::Type EventType();

    const TCallWindowMessage Message;
    TPayload Payload;
};

// Where the call handling's messages go: the main window, or a test's recorder.
class ICallMessageTarget {
public:
    virtual ~ICallMessageTarget() = default;
    virtual void Post(std::unique_ptr<TCallWindowEvent> event) = 0;
};
