#pragma once
// The console's screen-pop server, as the session keeps it for both front ends: started on the current
// user's port when the console starts (none on port 0), handed every agent event the console dispatched,
// asked by the session whether a failed request was one of its clients', stopped at shut-down. Its error
// and debug lines go to the session's log handlers; the registered clients become the front end's lines
// and, with the focus requests, go to the front end (the window's status bar and frame) when it gave one.
// The calls its clients are told of carry the data packets of the console's own call model.

#include "integration/ScreenPopStart.h"
#include "session/links/ScreenPopLink.h"

#include <memory>

class IConsoleLines;

class TConsoleScreenPop final : public IScreenPopHost, public IScreenPopLink {
public:
    // Starts the server for the agent (main thread, where the agent's events arrive) and registers the
    // session's links to it.
    TConsoleScreenPop(const TScreenPopStartSettings& settings, TICDAgent* agent, const IConsoleLines& ui,
                      IScreenPopFrontEnd* frontEnd = nullptr);
    ~TConsoleScreenPop() override;
    TConsoleScreenPop(const TConsoleScreenPop&) = delete;
    TConsoleScreenPop& operator=(const TConsoleScreenPop&) = delete;

    TScreenPopAPIServer* Server() const { return FServer.get(); }

    // IScreenPopHost
    void ScreenPopError(const QString& text) override;
    void ScreenPopDebug(const QString& text) override;
    void ScreenPopCommsDebug(const QString& text) override;
    void ScreenPopFocusChange(bool minimized, bool alwaysOnTop) override;
    void ScreenPopStatusChange(const TSPAPIServerStatus& status) override;
    // The call's details from the agent's current call record; its data packets, in their order, from the
    // call of that id on the operator's lines (none when the console holds no such call there).
    void ScreenPopPopulateCall(TSPAPICallInfo& call) override;

    // IScreenPopLink.
    void AgentEventHandled(int32_t agentEventType) override;
    bool FindInvokeID(int32_t invokeId) override;

private:
    const IConsoleLines& FUI;
    TICDAgent* FAgent;
    IScreenPopFrontEnd* FFrontEnd;
    std::unique_ptr<TScreenPopAPIServer> FServer;
    // The registered clients last printed.
    TSPAPIServerStatus FShown;
};
