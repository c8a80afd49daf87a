#pragma once
// Where the agent's call information records go: the call handling files each into the call model
// (TCallEventFiler until the call event hub replaces it). Registered with GP_RegisterService.
//
// While the console core still fills GP_AgentEventServices().ProcessIPCallEvent, the absent form hands
// the event to that hook (which reads the agent's current call itself), and does nothing without it.

#include "core/ServiceRegistry.h"
#include "ct_client/AgentCallRecord.h"
#include "session/calls/AgentEvents.h"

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
    void ProcessIPCallEvent(const TICDAgentCallRecord&, int32_t eventType) override {
        if (const auto& process = GP_AgentEventServices().ProcessIPCallEvent) process(eventType);
    }
};
