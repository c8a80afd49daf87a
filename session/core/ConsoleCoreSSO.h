#pragma once
// The console core's single sign-on: the session environment's single sign-on connection bound to the
// core's agent, server connections and main window; the realm reply (agent event 258) that starts the
// connector; the token wait on the main window's message 1049; the token refresh and the automatic logout
// of the runtime events thread; and the shut-down of single sign-on whenever the server connections end a
// session. The core owns one and forwards event 258 and message 1049 to it.

#include "session/environment/LocalEnvironmentSlots.h"
#include "session/sso/SSOServices.h"

#include <cstdint>
#include <functional>
#include <memory>

class TConsoleCore;
class TICDAgent;
class TSSOConnection;
class TSSOConsoleSteps;
class ISSOLogin;
class QObject;

class TConsoleCoreSSO {
public:
    // Fills the environment's single sign-on slot when it is empty, makes the connection and its steps
    // with the core as their host and hands the connection to the server connections.
    explicit TConsoleCoreSSO(TConsoleCore& core);
    // Shuts single sign-on down, and takes back everything the constructor handed out.
    ~TConsoleCoreSSO();
    TConsoleCoreSSO(const TConsoleCoreSSO&) = delete;
    TConsoleCoreSSO& operator=(const TConsoleCoreSSO&) = delete;

    // Agent event 258: the realm of the discovery request.
    void RealmEvent(TICDAgent& agent);
    // Message 1049: the validated token may be used; wParam 1 continues a login, 0 starts one.
    void SSOLoginMessage(uintptr_t wParam);

    // "The operator has a call": the automatic logout waits while it answers true. Unassigned: the
    // connections' answer (GP_OperatorHasCalls).
    std::function<bool()> HasActiveCall;

    TSSOConnection* Connection() const { return FConnection.get(); }
    // The connection for an environment's slot, which refers to it without owning it.
    TOwnedSlot<TSSOConnection> EnvironmentSlot() const;
    TSSOConsoleSteps& Steps() const { return *FSteps; }

private:
    class THost;
    class TStepsHost;

    TConsoleCore& FCore;
    const std::unique_ptr<ISSOHost> FHost;
    const std::unique_ptr<ISSOStepsHost> FStepsHost;
    const std::unique_ptr<TSSOConnection> FConnection; // the environment's slot only refers to it
    std::unique_ptr<QObject> FContext;                 // the main thread's deferred calls
    std::unique_ptr<TSSOConsoleSteps> FSteps;
    std::unique_ptr<ISSOLogin> FLoginAdapter;
};
