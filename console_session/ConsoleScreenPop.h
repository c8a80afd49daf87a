#pragma once
// The screen-pop server of the headless console, as the main window keeps it: started on the current
// user's port when the console starts (none on port 0), handed every agent event the console dispatched,
// asked by the session whether a failed request was one of its clients', stopped at shut-down. What the
// window would show of it (the clients registered) becomes lines of the text console.

#include "integration/ScreenPopStart.h"
#include "session/links/ScreenPopLink.h"

#include <memory>

class IConsoleLines;

class TConsoleScreenPop final : public IScreenPopHost, public IScreenPopLink {
public:
    // Starts the server for the agent (main thread, where the agent's events arrive) and registers the
    // session's links to it.
    TConsoleScreenPop(const TScreenPopStartSettings& settings, TICDAgent* agent, const IConsoleLines& ui);
    ~TConsoleScreenPop() override;
    TConsoleScreenPop(const TConsoleScreenPop&) = delete;
    TConsoleScreenPop& operator=(const TConsoleScreenPop&) = delete;

    TScreenPopAPIServer* Server() const { return FServer.get(); }

    // IScreenPopHost: errors and debug lines to the trace log; the window's focus has no text form.
    void ScreenPopError(const QString& text) override;
    void ScreenPopDebug(const QString& text) override;
    void ScreenPopCommsDebug(const QString& text) override;
    void ScreenPopFocusChange(bool /*minimized*/, bool /*alwaysOnTop*/) override {}
    void ScreenPopStatusChange(const TSPAPIServerStatus& status) override;
    void ScreenPopPopulateCall(TSPAPICallInfo& /*call*/) override {}

    // IScreenPopLink.
    void AgentEventHandled(int32_t agentEventType) override;
    bool FindInvokeID(int32_t invokeId) override;

private:
    const IConsoleLines& FUI;
    std::unique_ptr<TScreenPopAPIServer> FServer;
    // The registered clients last printed.
    TSPAPIServerStatus FShown;
};
