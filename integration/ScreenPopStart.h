#pragma once
// The console's screen-pop server from start-up to shut-down: made and started from the settings when
// its port is not 0, its events handed to the window that hosts it, stopped and freed at shut-down.

#include "integration/ScreenPopAPIServer.h"

#include <cstdint>
#include <memory>

class TICDAgent;

// What the console's front end shows of the server: desktop programs' focus requests and the clients
// registered. Called on the thread that started the server.
class IScreenPopFrontEnd {
public:
    virtual ~IScreenPopFrontEnd() = default;
    virtual void ScreenPopFocusChange(bool minimized, bool alwaysOnTop) = 0;
    virtual void ScreenPopStatusChange(const TSPAPIServerStatus& status) = 0;
};

// Everything the server tells its owner. Called on the thread that started the server, except the error
// and the two debug lines, which the transport's threads may write.
class IScreenPopHost : public IScreenPopFrontEnd {
public:
    virtual void ScreenPopError(const QString& text) = 0;
    // Only while the screen-pop logging is on.
    virtual void ScreenPopDebug(const QString& text) = 0;
    // Only while the screen-pop logging and the full logging are on.
    virtual void ScreenPopCommsDebug(const QString& text) = 0;
    // Fills the call info, whose id is set, for the CallInfo event of the agent's current call record.
    virtual void ScreenPopPopulateCall(TSPAPICallInfo& call) = 0;
};

struct TScreenPopStartSettings {
    int32_t PortNumber = 1459; // 0: no server
    int32_t MaxConnections = 2;
    bool LoggingOn = false;
    bool FullLoggingOn = false;
};

// The current settings: the current user's port and screen-pop logging, the all-users client limit and
// the full-logging switch; the defaults where a settings object is not loaded.
TScreenPopStartSettings GP_ScreenPopStartSettings();

// The server on the settings' port, started (a server that could not listen is still returned, and its
// status says so), or nullptr (and a trace line) when the port is 0 or not a port. The server belongs to
// the calling thread, which must be the one the agent's events arrive on.
std::unique_ptr<TScreenPopAPIServer> GP_StartScreenPopServer(const TScreenPopStartSettings& settings,
                                                             TICDAgent* agent, IScreenPopHost& host);
// Stops and frees the server, if there is one.
void GP_StopScreenPopServer(std::unique_ptr<TScreenPopAPIServer>& server);
