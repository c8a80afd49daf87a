#pragma once
// The headless core of the console window: it creates the server connections and the agent, sets up the
// servers from the all-users settings, connects, and dispatches the agent's events to the session's
// procedures. It keeps the main window's own message queue for the messages the session posts to it
// (1032: a login may be sent; 1052: the passphrase change, handed on to the UI port). The main window
// owns one; tests drive one against the simulated CT server.
//
// Request confirmations and failures, configuration records and the logon download go through its
// download wiring (ConsoleCoreDownload.h) unless a hook takes them; other events go to OtherEvent.

#include "ct_client/ICDAgent.h"
#include "platform/Messages.h"
#include "session/connection/ServerConnections.h"

#include <functional>
#include <memory>

class TBatchProcessing;
class TConsoleCoreCalls;
class TConsoleCoreFailover;
class TConsoleDownloadWiring;
class TConsoleCoreSSO;
class TInvokeIDs;
class TLocalEnvironment;

// The console's agent while a console core exists.
extern TICDAgent* G_OperatorOBJ;

struct TConsoleCoreHooks {
    // Agent event 2 (a request confirmed) and 3 (a request failed). An assigned hook replaces the reply
    // handling of the download wiring.
    std::function<void(TICDAgent& agent)> ConfirmationEvent;
    std::function<void(TICDAgent& agent)> FailureEvent;
    // Agent event 17 (configuration markers and records). An assigned hook takes every one; without it the
    // download wiring's record collection does.
    std::function<void(TICDAgent& agent)> ConfigurationEvent;
    // The logon download start (contact type and authentication data). Unassigned: the download wiring's.
    std::function<void()> StartDownload;
    // Every other agent event.
    std::function<void(TICDAgent& agent, int32_t event)> OtherEvent;
};

// Makes the agent; tests give their own. The three sinks are the core's.
using TAgentFactory = std::function<std::unique_ptr<TICDAgent>(TICDAgentEvent onEvent, TDebugEvent onDebug,
                                                               TDebugEvent onError)>;

class TConsoleCore {
public:
    // Creates the request table, the session environment and the download bookkeeping when they do not
    // exist yet (and frees those it created), clears the contact source's readiness, creates the server
    // connections, and sets up the publisher and subscriber from the all-users settings.
    explicit TConsoleCore(TAgentFactory agentFactory = {});
    ~TConsoleCore();
    TConsoleCore(const TConsoleCore&) = delete;
    TConsoleCore& operator=(const TConsoleCore&) = delete;

    // Clears the keep-alive counters, starts the time thread and the runtime events thread (those that do
    // not exist yet), creates the agent and connects to the current-user setting LastConnectedServer.
    void Initialize_App();
    // Logs out and disconnects the agent and frees it, then ends the threads and frees the download
    // bookkeeping that the core made.
    void UnInitialize_App();

    // The agent's event sink.
    void OperatorEvent(TICDAgent* sender, int32_t event);
    // The Logout action: sends the logout request with the logout slot; its result.
    int32_t Logout();

    TServerConnections& ServerConnections() { return *FServerConnections; }
    TICDAgent* Agent() const { return FAgent.get(); }
    platform::TMessageWindow* MainWindow() const { return FMainWindow.get(); }
    // The call model's lists and services (ConsoleCoreCalls.h).
    TConsoleCoreCalls& Calls() const { return *FCalls; }
    // Server supervision, failover and the clear-down (ConsoleCoreFailover.h).
    TConsoleCoreFailover& Failover() { return *FFailover; }
    TConsoleDownloadWiring& DownloadWiring() { return *FDownloadWiring; }
    // The vital kinds of the logon download (filter items, directory group allocations, hunt devices,
    // resource groups) are downloaded and processed.
    bool LoginDownloadComplete() const;
    TConsoleCoreSSO& SSO() { return *FSSO; }
    TConsoleCoreHooks Hooks;

private:
    void MainWindowMessage(const platform::TMessage& message);
    void StartDownload();

    TAgentFactory FAgentFactory;
    bool FOwnInvokeIDs = false; // the request table was made here, and goes with the core
    bool FOwnStartDownload = false;
    bool FOwnTimeThread = false;
    bool FOwnRuntimeEventsThread = false;
    std::unique_ptr<TBatchProcessing> FOwnBatchProcessing;
    std::unique_ptr<TLocalEnvironment> FOwnEnvironment;
    std::unique_ptr<TServerConnections> FServerConnections;
    std::unique_ptr<TConsoleCoreCalls> FCalls;
    std::unique_ptr<platform::TMessageWindow> FMainWindow;
    std::unique_ptr<TICDAgent> FAgent;
    std::unique_ptr<TConsoleCoreFailover> FFailover;
    std::unique_ptr<TConsoleDownloadWiring> FDownloadWiring;
    std::unique_ptr<TConsoleCoreSSO> FSSO;
};
