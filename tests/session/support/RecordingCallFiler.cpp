/*
 * Passes a call record to the TCallEventFiler and compares the extension's call of that id before
 * and after, to update the rows a call display would show.
 */
#include "RecordingCallFiler.h"

#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"

namespace sessiontest {

void RecordingCallFiler::ProcessIPCallEvent(const TICDAgentCallRecord& call, int32_t) {
    File(call, TCallEventFiler::ReadPackets(call));
}

void RecordingCallFiler::File(const TICDAgentCallRecord& call, const TCallEventFiler::TPackets& packets) {
    ++Filed;
    TExtensionDetails& extension = FFiler.Extension();
    const int32_t callID = call.CallIdentifier;
    // Only compared, never read: the filer may free it.
    const TLocalCall* before = extension.FindCall(callID);
    FFiler.File(call, packets, FClientReference);
    const TLocalCall* after = extension.FindCall(callID);
    // A replaced call only loses its row: with before set, the next line adds none.
    if (before && before != after) CurrentCallRows.removeOne(callID); // a row per call
    if (!before && after && after->Line && after->Line == extension.ActiveLine) CurrentCallRows << callID;
}

} // namespace sessiontest
