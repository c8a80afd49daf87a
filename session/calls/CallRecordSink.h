#pragma once
// Where the agent's call information records go: the call handling's call event hub files each into the
// call model; the console core falls back on its plain TCallEventFiler when it runs without call handling.
// Registered with GP_RegisterService; while none is, a call record goes nowhere.

#include "core/ServiceRegistry.h"
#include "ct_client/AgentCallRecord.h"

#include <cstdint>

class ICallRecordSink {
public:
    static constexpr const char* ServiceName = "ICallRecordSink";
    class TAbsent;
    virtual ~ICallRecordSink() = default;

    // Agent events 30 and 40: the call as the record gave it, its packets readable during the event only.
    virtual void ProcessIPCallEvent(const TICDAgentCallRecord& call, int32_t eventType) = 0;
};

class ICallRecordSink::TAbsent final : public ICallRecordSink {
public:
    void ProcessIPCallEvent(const TICDAgentCallRecord&, int32_t) override {}
};
