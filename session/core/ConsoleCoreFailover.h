#pragma once
// The console core's server supervision and failover: the runtime events thread's keep-alive, delayed
// switch and clock-change handlers reach the core's agent and server connections; the failover steps
// learn from the core's call model whether the operator has calls; the reconnect-to-publisher question's
// answer comes back from the UI port; and the clear-down at logout or loss of the connection empties what the
// session holds, so the next login's download and snapshot fill it again. Owned by the console core; main
// thread only.

#include <cstdint>
#include <functional>

class TConsoleCore;

class TConsoleCoreFailover {
public:
    // Made after the core's call model; registers the supervision's runtime handlers, which the core's
    // runtime events thread runs once started, and the answer to the reconnect question.
    explicit TConsoleCoreFailover(TConsoleCore& core);
    // Unregisters both; returns once no supervision handler runs any more.
    ~TConsoleCoreFailover();
    TConsoleCoreFailover(const TConsoleCoreFailover&) = delete;
    TConsoleCoreFailover& operator=(const TConsoleCoreFailover&) = delete;

    // The call model's part: whether the operator's extension holds an active call (GP_ActiveCalls(False))
    // and the freeing of its calls, queues, park devices and lines. The core's call model by default;
    // unassigned: no calls, nothing to free.
    std::function<bool()> ExtensionHasActiveCalls;
    std::function<void()> ClearDownCallModel;
    // The busy lamp field's share: every static and system device and every hunt device freed, so that
    // the next login's snapshots and downloads make them again. Filled by whoever made the lists;
    // unassigned: nothing.
    std::function<void()> ClearDownBLFLists;
    // The links and threads of the login that ended (the composition's), let go first of all.
    std::function<void()> EndLoginLinks;

    // The supervision's questions about the agent (any thread): connected, and its keep-alive request's
    // result code (1 without an agent).
    bool AgentConnected() const;
    int32_t AgentKeepAliveRequest(int32_t& invokeId) const;

    // GP_ClearDownAllListObjects; a call made while one runs does nothing.
    void ClearDownAllListObjects();
    // The operator's answer to the reconnect-to-publisher question (6 Yes; anything else keeps the
    // subscriber and leaves the publisher-online toast to reconnect later).
    void ReconnectQuestionAnswered(int32_t button);

private:
    TConsoleCore& FCore;
    bool FClearingDown = false;
};
