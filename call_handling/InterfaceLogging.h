#pragma once
// The trace-logging switches (G_LoggingOn, G_FullLoggingOn) decide which of the interfaces' log events
// reach the main window's log. The decision is made here, once: the trace log is started or stopped, the
// agent's and the time thread's callbacks are attached or detached here, and the routes are handed to
// whoever owns the interfaces of the later layers (the CTI server link, the presence engine, the
// click-to-call handler, the window-activation helper), which attaches or detaches its own. Main thread
// only.

#include <QString>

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

// Writes one interface's log line as the main window's log handlers do: "TConsoleForm.LogCommsError" or
// "TConsoleForm.LogCommsDebug" with the sender's class ("DLS" first for the clock-change detector), or
// "TConsoleForm.LogWindowsActivationDebug"; nothing for a detached route or while trace logging is off.
// Any thread.
void GP_WriteInterfaceLog(TLogRoute route, const QString& senderClass, const QString& text,
                          bool clockChange = false);

// The owner of the later layers' interfaces applies the routes to what exists of them now.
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
// switch and when the CTI server link is made. Starts the trace log (unforced) while logging is on, routes
// the agent's (ICallsHost) and the time thread's events, hands the routes to IInterfaceLoggingTargets and
// stops the trace log once everything is detached when logging is off.
void GP_SetupInterfaceLogging();
