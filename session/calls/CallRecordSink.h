#pragma once
// Where the agent's call information records go: the calls feature's call event hub files each into the
// call model. The composition hands it to the console core (TConsoleCore::SetCallsFeature); without one a
// call record goes nowhere.

#include "ct_client/AgentCallRecord.h"

#include <cstdint>

class ICallRecordSink {
public:
    class TAbsent;
    virtual ~ICallRecordSink() = default;

    // Agent events 30 and 40: the call as the record gave it, its packets readable during the event only.
    virtual void ProcessIPCallEvent(const TICDAgentCallRecord& call, int32_t eventType) = 0;
};

class ICallRecordSink::TAbsent final : public ICallRecordSink {
public:
    void ProcessIPCallEvent(const TICDAgentCallRecord&, int32_t) override {}
};
