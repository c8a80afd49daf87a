#pragma once
// What the session tells and asks the desktop integration's screen-pop server: every agent event, after the
// session has handled it, so that the server settles its clients' pending requests and mirrors the agent's
// state; and whether a failed request was one of the server's. Optional: until the console registers its
// server, the absent form below drops the events and owns no request.

#include "core/ServiceRegistry.h"

#include <cstdint>

class IScreenPopLink {
public:
    static constexpr const char* ServiceName = "IScreenPopLink";
    class TAbsent;
    virtual ~IScreenPopLink() = default;

    // An agent event (TICDAgentEventCode) the console has dispatched; main thread.
    virtual void AgentEventHandled(int32_t agentEventType) = 0;
    // The server's pending requests: true when the failed request's id was one of them.
    virtual bool FindInvokeID(int32_t invokeId) = 0;
};

class IScreenPopLink::TAbsent final : public IScreenPopLink {
public:
    void AgentEventHandled(int32_t /*agentEventType*/) override {}
    bool FindInvokeID(int32_t /*invokeId*/) override { return false; }
};
