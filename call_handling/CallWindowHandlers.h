#pragma once
// What the main window does with the call messages posted to it: retrieving or answering a call, sending
// a service-queue call's completion, taking back a recalled call, asking for the code the network wants,
// and setting a data call's state. A message names its call by CallID; a call that has gone between the
// post and the handling is logged and nothing is sent. Main thread.

#include "call_handling/CallWindowMessages.h"

#include <QString>

#include <cstdint>
#include <memory>

class TLocalCall;

// The code window: its result and, after OK, the code (which ends with "#").
enum TCodeEntryResult : uint8_t { cerOK, cerCancel, cerIgnore, cerAbort };
class ICodeEntry {
public:
    virtual ~ICodeEntry() = default;
    virtual TCodeEntryResult Ask(const QString& caption, TLocalCall* call, QString& code) = 0;
};

void GP_WMRetrieveCall(int32_t callID);
void GP_WMAnswerCall(int32_t callID);
void GP_WMCompleteCall(std::unique_ptr<TCompleteCallInfo> info);
void GP_WMUserRecall(int32_t callID, bool campon);
// cause: 39 a forced authorisation code is wanted, 40 a client matter code.
void GP_WMCallToneChange(int32_t callID, int32_t cause, ICodeEntry& codeEntry);
void GP_WMAssignCallState(int32_t state, int32_t callID);

// The destination a completion sends: a park device reference as it stands, anything else reduced to
// its dialling characters.
QString GP_CompletionDestination(int32_t completionType, const QString& destination);
// What a paste puts into the dial box: of a clipboard text shorter than 50 characters once trimmed, its
// digits and "#", "*" and "+"; nothing of a longer text.
QString GP_PasteableDialText(const QString& clipboard);
// A code as the log shows it: never the code itself.
QString GP_MaskedCode(const QString& code);
