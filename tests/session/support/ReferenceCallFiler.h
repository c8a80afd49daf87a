#pragma once
// The filer the console-core tests still hand the agent's current call to through the older hook
// (GP_AgentEventServices().ProcessIPCallEvent): the recording filer (RecordingCallFiler.h) fed from the
// agent itself. Goes once those tests register a RecordingCallFiler as the call record sink.

#include "RecordingCallFiler.h"
#include "ct_client/ICDAgent.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <utility>

class TExtensionDetails;

namespace sessiontest {

class ReferenceCallFiler {
    RecordingCallFiler FRecording; // first: the counters below refer into it

public:
    // The operator's client reference tells the operator's own parked calls from other operators'.
    ReferenceCallFiler(TExtensionDetails& extension, QString clientReference)
        : FRecording(extension, std::move(clientReference)) {}
    ReferenceCallFiler(const ReferenceCallFiler&) = delete;
    ReferenceCallFiler& operator=(const ReferenceCallFiler&) = delete;

    // Agent event 30: the agent's current call with its packets.
    void File(TICDAgent& agent) { FRecording.ProcessIPCallEvent(agent.CallRecord(), agent.EventType()); }

    int64_t& Filed = FRecording.Filed;
    // The current call list's rows (call ids) as the call display keeps them for the active line.
    QList<int32_t>& CurrentCallRows = FRecording.CurrentCallRows;
};

} // namespace sessiontest
