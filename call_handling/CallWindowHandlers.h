#pragma once
// What the main window does with the call messages posted to it: retrieving or answering a call, sending
// a service-queue call's completion, taking back a recalled call, asking for the code the network wants,
// and setting a data call's state. A message names its call by CallID; a call that has gone between the
// post and the handling is logged and nothing is sent. Main thread.

#include "call_handling/CallWindowMessages.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TICDFilterItemDetails;
class TLocalCall;

// The code window: its result and, after OK, the code (which ends with "#").
enum TCodeEntryResult : uint8_t { cerOK, cerCancel, cerIgnore, cerAbort };
class ICodeEntry {
public:
    virtual ~ICodeEntry() = default;
    virtual TCodeEntryResult Ask(const QString& caption, TLocalCall* call, QString& code) = 0;
};

// The main window's part in the handlers below: its active calls list, its salutation window and the
// call-control actions an auto hold-answer finishes with.
class ICallMessageWindow {
public:
    virtual ~ICallMessageWindow() = default;
    // The CallIDs of the active calls list's rows, in order; -1 for a row without a call.
    virtual std::vector<int32_t> CurrentCallRowIDs() const = 0;
    virtual bool SalutationShowing() const = 0;
    // Shows the greeting for the call, modal; its short cut may answer the call.
    virtual void ShowSalutation(const QString& greeting, TLocalCall* call) = 0;
    virtual void AnswerNextQueuedCall() = 0;
    virtual void AnswerSelectedQueuedCall() = 0;
    virtual void AnswerSelectedCall() = 0;
};

void GP_WMRetrieveCall(int32_t callID);
void GP_WMAnswerCall(int32_t callID);
void GP_WMCompleteCall(std::unique_ptr<TCompleteCallInfo> info);
void GP_WMUserRecall(int32_t callID, bool campon);
// cause: 39 a forced authorisation code is wanted, 40 a client matter code.
void GP_WMCallToneChange(int32_t callID, int32_t cause, ICodeEntry& codeEntry);
void GP_WMAssignCallState(int32_t state, int32_t callID);
// A call to the record's destination, dialled as a new call.
void GP_WMMakeCall(std::unique_ptr<TCompleteCallInfo> info);
// The call is parked for its page once it is the operator's only call.
void GP_WMParkNPage(int32_t callID, ICallMessageWindow& window);
// An answer that waited for the auto-hold of the previous call (option: TAutoHoldAnswerOption).
void GP_WMAutoHoldAnswer(int32_t option, ICallMessageWindow& window);
// The greeting of the call's filter, shown while the call rings; one salutation at a time.
void GP_WMShowSalutationForm(const QString& greeting, int32_t callID, ICallMessageWindow& window);

// The destination a completion sends: a park device reference as it stands, anything else reduced to
// its dialling characters.
QString GP_CompletionDestination(int32_t completionType, const QString& destination);
// What a paste puts into the dial box: of a clipboard text shorter than 50 characters once trimmed, its
// digits and "#", "*" and "+"; nothing of a longer text.
QString GP_PasteableDialText(const QString& clipboard);
// The greeting a call filter gives the operator to read out: the record's first long text.
QString GP_SalutationText(const TICDFilterItemDetails& filter);
// A code as the log shows it: never the code itself.
QString GP_MaskedCode(const QString& code);
