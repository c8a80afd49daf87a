#pragma once
// The headless core of the console, which the window and the headless run both drive: it creates the server
// connections and the agent, sets up the servers from the all-users settings, connects, and dispatches the
// agent's events to the session's procedures. It keeps the main window's own message queue for the messages
// the session posts to it (1032: a login may be sent; 1052: the passphrase change, handed on to the UI port).
// The main window owns one; tests drive one against the simulated CT server.
//
// Request confirmations and failures, configuration records and the logon download go through its
// download wiring (ConsoleCoreDownload.h). What the features ask of the console the core answers through
// the services it registers (ConsoleCoreServices.h); a start without one of the services it requires is
// refused.

#include "ct_client/ICDAgent.h"
#include "platform/Messages.h"
#include "session/connection/ServerConnections.h"

#include "core/ServiceRegistry.h"

#include <functional>
#include <memory>
#include <span>

class IAgentEventHandlers;
class ICallListCounts;
class ICallRecordSink;
class TBatchProcessing;
class TConsoleCoreCalls;
class TConsoleCoreFailover;
class TConsoleCoreServices;
class TConsoleDownloadWiring;
class TConsoleCoreSSO;
class TInvokeIDs;
class TLocalEnvironment;

// The console's agent while a console core exists.
extern TICDAgent* G_OperatorOBJ;

// Initialize_App's results, as the window reports them.
enum TInitializeResult : int32_t {
    irStarted = 0,    // everything made, the connection started
    irNoAgent = 2,    // the agent could not be created (or a required service is missing)
    irException = -1, // a step failed
};

// Makes the agent, or nothing when it cannot; tests give their own. The three sinks are the core's.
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

    // Clears the keep-alive counters, starts the time thread, the runtime events thread and the
    // application timer (those that do not exist yet; the timer with the settings' intervals, its ring
    // timer running), creates the agent and connects to the current-user setting LastConnectedServer.
    // irNoAgent, with no agent made and the threads it started ended again, when a required service is not
    // registered: the first one missing is named in the trace log and on the console's error output.
    // irNoAgent too when the factory makes no agent, and irException when a step raised (logged).
    TInitializeResult Start();
    // Start, true when it started.
    bool Initialize_App() { return Start() == irStarted; }
    // Logs out and disconnects the agent and frees it, then ends the threads (the application timer first,
    // as its routines reach the window and the call lists) and frees the download
    // bookkeeping that the core made.
    void UnInitialize_App();

    // The agent's event sink: the event goes through the dispatch table (AgentEventDispatch.h) to the
    // core's handler of its kind, then to the screen-pop clients; an exception stops both.
    void OperatorEvent(TICDAgent* sender, int32_t event);
    // The Logout action: sends the logout request with the logout slot; its result.
    int32_t Logout();

    // The calls feature the composition made: the call information records go to its sink, and the
    // application timer's automatic answering reads its lists. Before Start; nullptr: none (the records
    // are dropped, and automatic answering sees no calls).
    void SetCallsFeature(ICallRecordSink* sink, const ICallListCounts* lists);
    ICallRecordSink& CallRecordSink() const;

    TServerConnections& ServerConnections() { return *FServerConnections; }
    // The connections while they exist (between the start and the end of the console), else nullptr.
    TServerConnections* ServerConnectionsIfMade() { return FServerConnections.get(); }
    TICDAgent* Agent() const { return FAgent.get(); }
    platform::TMessageWindow* MainWindow() const { return FMainWindow.get(); }
    // The call model's lists and services (ConsoleCoreCalls.h).
    TConsoleCoreCalls& Calls() const { return *FCalls; }
    // The calls feature's own lists the session's rules read; nullptr before the feature is set.
    const ICallListCounts* CallLists() const { return FCallLists; }
    // Server supervision, failover and the clear-down (ConsoleCoreFailover.h).
    TConsoleCoreFailover& Failover() { return *FFailover; }
    TConsoleDownloadWiring& DownloadWiring() { return *FDownloadWiring; }
    // The vital kinds of the logon download (filter items, directory group allocations, hunt devices,
    // resource groups) are downloaded and processed.
    bool LoginDownloadComplete() const;
    TConsoleCoreSSO& SSO() { return *FSSO; }

    // The services a start cannot do without, in the order the start checks them: those the program
    // registers before it starts the core (the UI port's parts, the environment's agent), those the core
    // registers itself, and the runtime events thread's.
    static std::span<const TServiceRequirement> RequiredServices();

private:
    class TEventHandlers;
    void MainWindowMessage(const platform::TMessage& message);
    void EndOwnRuntimeEventsThread();
    void EndOwnAppTimer();

    TAgentFactory FAgentFactory;
    ICallRecordSink* FCallRecordSink = nullptr;
    const ICallListCounts* FCallLists = nullptr;
    bool FOwnInvokeIDs = false; // the request table was made here, and goes with the core
    bool FOwnTimeThread = false;
    bool FOwnRuntimeEventsThread = false;
    bool FOwnAppTimer = false;
    std::unique_ptr<TBatchProcessing> FOwnBatchProcessing;
    std::unique_ptr<TLocalEnvironment> FOwnEnvironment;
    std::unique_ptr<TServerConnections> FServerConnections;
    std::unique_ptr<TConsoleCoreCalls> FCalls;
    std::unique_ptr<platform::TMessageWindow> FMainWindow;
    std::unique_ptr<TICDAgent> FAgent;
    std::unique_ptr<TConsoleCoreFailover> FFailover;
    std::unique_ptr<TConsoleDownloadWiring> FDownloadWiring;
    std::unique_ptr<TConsoleCoreSSO> FSSO;
    std::unique_ptr<TConsoleCoreServices> FServices;
    std::unique_ptr<IAgentEventHandlers> FEventHandlers;
};
