#pragma once
// What the call-control and park-and-page procedures share: their trace lines, the agent and the
// operator's identity, the service queue, the line a call's requests go to, the operator's message box,
// and the call data every move of a call into the service queue carries.

#include "core/Exception.h"

#include <QString>

#include <cstdint>
#include <functional>

class TCustomCallObject;
class TICDAgent;
class TLocalCall;

// A call without a line: its requests have no device to go to.
class EInvalidCallLine : public Exception {
public:
    using Exception::Exception;
};

// One trace line, built only while trace logging is on.
void CC_Trace(const QString& text);
// One request: logged before it goes ("<procedure>","<request>") and after ("<procedure>","<resultName> -
// <result>","Invoke: <slot>"); send returns the agent's result code, which is returned.
int32_t CC_SendRequest(const char* procedure, const QString& request, const QString& resultName,
                       const int32_t& slot, const std::function<int32_t()>& send);
// The agent; raises when there is none (or no request table), so that the procedure's handler logs it
// and sends nothing.
TICDAgent& CC_Agent();
QString CC_ClientReference();
QString CC_CommunityReference();
// The first service queue's reference; empty without a service queue.
QString CC_ServiceQueueRef();
// The device of the call's line; raises EInvalidCallLine with the text when it has none.
QString CC_LineDevice(const TLocalCall* call, const QString& noLineText);
// A message-table text as an error message box.
void CC_ShowError(const QString& text);

// Adds the label to the pending device batch when the value is set.
void CC_BatchAddIfSet(const QString& label, const QString& value);
// "Console_HeldNotes": added while the trimmed notes are set, deleted when they were emptied.
void CC_BatchHeldNotes(const TLocalCall* call);
// Locks the call's data packets into a new device batch, lets fill add the call's data, sends the batch
// and waits for its reply, and unlocks the packets again whatever the outcome.
bool CC_SendLockedBatch(TLocalCall* call, const std::function<void()>& fill);
// Records the contact as the call's billing contact. The caller's own contact, as the call brought it,
// takes precedence: it becomes the billing contact, and the given one is used only without it.
void GP_AssignContactRefToCallObject(TCustomCallObject* call, const QString& contactRef);
// Removes the mark of an earlier completion before the call moves into the service queue again.
void CC_DeleteCompletionMark(const char* procedure, const TLocalCall* call, const QString& device);
