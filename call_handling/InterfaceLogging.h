#pragma once
// The trace-logging switches (G_LoggingOn, G_FullLoggingOn) decide which of the interfaces' log events
// reach the main window's log. The decision is made here, once, and handed to whoever owns the interfaces
// (the agent, the CTI server link, the time thread, the window-activation helper, the presence engine and
// the click-to-call handler), which attaches or detaches its callbacks as told. Main thread only.

#include <cstdint>

// Where one interface's log event goes.
enum class TLogRoute : uint8_t {
    Detached,   // no callback
    CommsError, // the main window's communications error line
    CommsDebug, // the main window's communications debug line
    Activation, // the window-activation debug line
};

struct TInterfaceLogging {
    bool TraceLog = false; // the trace log runs (started without forcing) or is stopped
    bool PresenceClientLogging = false;
    bool PresenceClientFullLogging = false;
    bool ClickToCallTracing = false;
    TLogRoute AgentError = TLogRoute::Detached;
    TLogRoute AgentDebug = TLogRoute::Detached;
    TLogRoute CTIError = TLogRoute::Detached;
    TLogRoute CTIDebug = TLogRoute::Detached;
    TLogRoute CTISecondDebug = TLogRoute::Detached; // the link's frame dumps: never logged
    TLogRoute TimeThreadError = TLogRoute::Detached;
    TLogRoute TimeThreadDebug = TLogRoute::Detached;
    TLogRoute ActivationDebug = TLogRoute::Detached;

    friend bool operator==(const TInterfaceLogging&, const TInterfaceLogging&) = default;
};

// The routes for the given switches.
TInterfaceLogging GP_InterfaceLoggingFor(bool loggingOn, bool fullLoggingOn);

// The owner of the interfaces applies the routes to what exists of them now.
class IInterfaceLoggingTargets {
public:
    static constexpr const char* ServiceName = "IInterfaceLoggingTargets";
    class TAbsent;
    virtual ~IInterfaceLoggingTargets() = default;
    virtual void ApplyInterfaceLogging(const TInterfaceLogging& routes) = 0;
};

class IInterfaceLoggingTargets::TAbsent final : public IInterfaceLoggingTargets {
public:
    void ApplyInterfaceLogging(const TInterfaceLogging&) override {}
};

// Applies the current switches: at start-up, after the settings dialog, from the about box's logging
// switch and when the CTI server link is made.
void GP_SetupInterfaceLogging();
