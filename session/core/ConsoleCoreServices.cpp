/*
 * Answers the service interfaces used by the call model, the session environment, the server
 * connections, the reply handling and the settings, by passing the calls on to the core's own
 * parts or to the session's globals. The adapters keep references and no state of their own, so an
 * answer reflects the moment of the call. They are built together with the services object, but
 * the registry offers them only once Register has run. Each successful registration leaves a
 * withdrawal behind, and Unregister runs these in reverse. The list of services the core requires,
 * its own and those of others, closes the code.
 */
#include "session/core/ConsoleCoreServices.h"

#include "core/ServiceRegistry.h"
#include "ct_client/BatchProcessing.h"
#include "ct_client/CTServerEvents.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueuesList.h"
#include "session/connection/ConnectionServices.h"
#include "session/connection/ServerConnections.h"
#include "session/connection/ServerSupervision.h"
#include "session/core/ConfirmationHandling.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreCalls.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/core/ConsoleCoreFailover.h"
#include "session/core/ConsoleCoreSSO.h"
#include "session/download/LogonDownload.h"
#include "session/environment/EnvironmentServices.h"
#include "session/environment/LocalEnvironment.h"
#include "session/environment/LocalEnvironmentSlots.h"
#include "session/processing/DownloadedLists.h"
#include "session/sso/SSOConnection.h"
#include "session/sso/SSOConnectionSteps.h"
#include "session/threads/AppTimer.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/ui/ConsoleUI.h"
#include "settings/PreferenceServices.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

#include <array>

namespace {

// ---- The call model ----------------------------------------------------------------------------------

class TCoreCallsHost final : public ICallsHost {
public:
    // The core is used here only for the call lists. The agent, settings, timer and thread are
    // globals read again in each call, so one that is set or cleared after construction is noticed
    // by the next call.
    explicit TCoreCallsHost(TConsoleCore& core) : FCore(core) {}
    TICDAgent* Agent() override { return G_OperatorOBJ; }
    // Missing settings count as "no", here and for AutoAnswerCalls, so the call model needs no
    // check of its own for a session without them.
    bool AllowMultipleLines() override { return Qelcfg && Qelcfg->AllowMultipleLines; }
    QString UserExt() override { return QelStartupCfg ? QString(QelStartupCfg->UserExt) : QString(); }
    QString AgentDDID() override { return G_OperatorOBJ ? G_OperatorOBJ->DDID() : QString(); }
    bool QueueColour(const QString& reference, int32_t& colour) override {
        return TConsoleCoreCalls::PreferredQueueColour(reference, colour);
    }
    // With no agent the result is ICDRC_NOSERVER and invokeID keeps the caller's value, so it
    // identifies a request only after the result has been checked. The availability travels as one
    // byte: 0 to 255 arrive unchanged, while 256 would arrive as 0.
    int32_t SetAgentQueueStatus(const QString& reference, int32_t available, int32_t& invokeID) override {
        if (!G_OperatorOBJ) return ICDRC_NOSERVER;
        return G_OperatorOBJ->ICDSetAgentQueueStatus(invokeID, reference, uint8_t(available));
    }
    // The ring timer is off while the user interface handles the ring and is switched on
    // afterwards, whatever its state was before. A caller that wants the ringing to end must
    // therefore stop the timer after this call, not before it. The timer is checked again for the
    // second step, because the handler runs in between.
    void RingOnce() override {
        if (G_AppTimer) G_AppTimer->SetRingTimerState(false);
        GP_Service<ICallsUI>().ExecRingTimer();
        if (G_AppTimer) G_AppTimer->SetRingTimerState(true);
    }
    bool AutoAnswerCalls() override { return Qelcfg && Qelcfg->AutoAnswerCalls; }
    bool AutoAnswerTimerRunning() override { return G_AppTimer && G_AppTimer->AutoAnswerTimerOn(); }
    void SetAutoAnswerTimerState(bool on) override {
        if (G_AppTimer) G_AppTimer->SetAutoAnswerTimerState(on);
    }
    // The argument is dropped: the thread's start event takes none. Without a runtime events
    // thread the three snapshot calls do nothing.
    void AddDeviceSnapShotStartEvent(int32_t) override {
        if (auto thread = GP_RuntimeEventsThread()) thread->AddDeviceSnapShotStartEvent();
    }
    // The snapshot is handed over by reference to the owning pointer, so the thread can take it.
    // If there is no thread, the pointer is untouched and the caller still owns the object.
    void AddDeviceSnapShotEvent(std::unique_ptr<TObject>& snapshot) override {
        if (auto thread = GP_RuntimeEventsThread()) thread->AddDeviceSnapShotEvent(snapshot);
    }
    void AddDeviceSnapShotEndEvent() override {
        if (auto thread = GP_RuntimeEventsThread()) thread->AddDeviceSnapShotEndEvent();
    }
    TExtensionDetails* Extension() override { return TConsoleCoreCalls::Extension(); }
    const ICallListCounts* CallLists() override { return FCore.CallLists(); }

private:
    TConsoleCore& FCore;
};

class TCoreCallsConnection final : public ICallsConnection {
public:
    explicit TCoreCallsConnection(TServerConnections& connections) : FConnections(connections) {}
    bool IsFailoverInProgress() override { return FConnections.IsFailoverInProgress(); }
    // Partial failover and publisher availability are separate members of one state set, so both
    // may hold at once; neither answer can be derived from the other.
    bool PartialFailover() override { return FConnections.ServerStates.Has(ssPartialFailover); }
    bool PublisherAvailable() override { return FConnections.ServerStates.Has(ssPublisherAvailable); }
    bool ConnectedToPublisher() override { return FConnections.IsConnectedToPublisher(); }
    void ServerInfoEndEvent() override { FConnections.ServerInfoEndEvent(); }
    void ProcessDBStatus(const TServiceStatus& record) override { FConnections.ProcessDBStatus(record); }

private:
    TServerConnections& FConnections;
};

class TCoreCallsDownload final : public ICallsDownload {
public:
    // Two routes lead to the download from here: the step after the server info goes through the
    // registry, while the other calls go straight to the core's wiring and so bypass a download
    // service registered by someone else.
    explicit TCoreCallsDownload(TConsoleDownloadWiring& wiring) : FWiring(wiring) {}
    // Through the registered download service, which a test may have put in front of the core's.
    void DownloadsAfterServerInfo() override {
        // One lookup serves both steps, so the download and the presence details come from the
        // same service even if the registration changes in between. The order is fixed: the
        // download is started before the presence details are asked for.
        IConnectionDownload& download = GP_Service<IConnectionDownload>();
        download.StartDownload();
        download.DownloadPresenceDetails();
    }
    void DownloadPresenceDetails() override { FWiring.DownloadPresenceDetails(); }
    // An unknown reference gives an empty string, which a caller cannot tell from a page group
    // whose name is empty.
    QString PageGroupName(const QString& reference) override {
        const TPageGroup* group = FWiring.DownloadedLists().PageGroups.Find(reference);
        return group ? group->Name : QString();
    }
    bool IsServiceDevice(const QString& key) override {
        return FWiring.DownloadedLists().ServiceDevices.Find(key) != nullptr;
    }

private:
    TConsoleDownloadWiring& FWiring;
};

// ---- The session environment -------------------------------------------------------------------------

class TCoreEnvironmentCalls final : public IEnvironmentCalls {
public:
    explicit TCoreEnvironmentCalls(TConsoleCoreCalls& calls) : FCalls(calls) {}
    // Copies status and type of each call into a new list, so the caller holds no pointers into
    // the call model and may keep the result after calls have ended. No extension gives an empty
    // list, the same answer as an extension without calls.
    std::vector<TLineCallState> ExtensionCalls() override {
        std::vector<TLineCallState> calls;
        if (TExtensionDetails* extension = TConsoleCoreCalls::Extension()) {
            for (int32_t i = 0; i < extension->Calls.Count(); ++i) {
                const TLocalCall* call = extension->Calls.Items(i);
                calls.push_back({call->Status(), call->CallType()});
            }
        }
        return calls;
    }
    void ResetExtension() override {
        if (TExtensionDetails* extension = TConsoleCoreCalls::Extension()) extension->Reset();
    }
    bool QueuesInEmergency() override { return FCalls.Queues().IsInEmergency(); }
    // Changes only the state text of the combined AllQueues entry and repaints that one; the
    // individual queues are not touched. The text is set before the repaint, which would otherwise
    // show the old one.
    void SetAllQueuesLoggedOut(bool loggedOut) override {
        TQueuesList& queues = FCalls.Queues();
        queues.AllQueues->StateText = loggedOut ? QStringLiteral("Logged Out") : QStringLiteral("Logged In");
        queues.RepaintQueue(queues.AllQueues.get());
    }

private:
    TConsoleCoreCalls& FCalls;
};

class TCoreEnvironmentDownload final : public IEnvironmentDownload {
public:
    // The answer comes from a static function of the download wiring, which is why this adapter,
    // unlike its neighbours, holds no reference to a core part.
    bool IsLoginDownloadComplete() override { return TConsoleDownloadWiring::LoginDownloadComplete(); }
};

// The extension is the call model's; the single sign-on connection stays the core's, the environment's
// slot only refers to it; the server connections are not the environment's.
class TCoreSessionObjects final : public ISessionObjectFactory {
public:
    TCoreSessionObjects(TConsoleCoreCalls& calls, TConsoleCoreSSO& sso) : FCalls(calls), FSSO(sso) {}
    TOwnedSlot<TExtensionDetails> MakeExtension(TLocalEnvironment& env) override {
        return FCalls.MakeExtension(env);
    }
    // An empty slot tells the environment that it gets no server connections from this factory;
    // code that needs them has to reach them through the core.
    TOwnedSlot<TServerConnections> MakeServerConnections(TLocalEnvironment&) override { return {}; }
    TOwnedSlot<TSSOConnection> MakeSSOConnection(TLocalEnvironment&) override {
        return FSSO.EnvironmentSlot();
    }

private:
    TConsoleCoreCalls& FCalls;
    TConsoleCoreSSO& FSSO;
};

// ---- The server connections --------------------------------------------------------------------------

class TCoreConnectionCalls final : public IConnectionCalls {
public:
    TCoreConnectionCalls(TConsoleCoreCalls& calls, TConsoleCoreFailover& failover)
        : FCalls(calls), FFailover(failover) {}
    bool HasCallsInProgress() override { return FCalls.HasCallsInProgress(); }
    // The check is a replaceable function on the failover part. While none is assigned the answer
    // is false, and the function is tested first because calling an empty std::function throws.
    // HasCallsInProgress asks the call model instead, so the two answers can differ.
    bool ActiveCalls() override {
        return FFailover.ExtensionHasActiveCalls && FFailover.ExtensionHasActiveCalls();
    }

private:
    TConsoleCoreCalls& FCalls;
    TConsoleCoreFailover& FFailover;
};

class TCoreConnectionDownload final : public IConnectionDownload {
public:
    // Besides the server connections, the call model's step after the server info ends up here
    // too, since TCoreCallsDownload looks up this interface in the registry.
    explicit TCoreConnectionDownload(TConsoleDownloadWiring& wiring) : FWiring(wiring) {}
    void StartDownload() override { FWiring.StartDownload(); }
    void DownloadPresenceDetails() override { FWiring.DownloadPresenceDetails(); }
    void MakeAgentReadyAfterLogin() override { FWiring.MakeAgentReadyAfterLogin(); }
    // The batches are a global that may not exist yet or any more; then there is nothing to reset.
    void ResetBatchProcessing() override {
        if (G_BatchProcessing) G_BatchProcessing->ResetAll();
    }

private:
    TConsoleDownloadWiring& FWiring;
};

class TCoreConnectionSession final : public IConnectionSession {
public:
    // Joins three core parts because the end of a session touches them all: the failover's lists,
    // the downloaded lists and the single sign-on state.
    TCoreConnectionSession(TConsoleCoreFailover& failover, TConsoleDownloadWiring& wiring,
                           TConsoleCoreSSO& sso)
        : FFailover(failover), FWiring(wiring), FSSO(sso) {}
    void ClearPendingAutoLogout() override { FSSO.Steps().SetAutoLogoutPending(false); }
    // Both values go to the extension that exists at this moment. Without one they are dropped and
    // not kept for an extension made later, so the extension has to be there before the login is
    // reported.
    void SetExtensionLogin(const QString& ddid, const QString& macAddress) override {
        if (TExtensionDetails* extension = TConsoleCoreCalls::Extension()) {
            extension->SetLoggedInDDID(ddid);
            extension->DeviceInfo = macAddress;
        }
    }
    // The download's share after the failover's, which empties the lists the download fills.
    void ClearDownAllListObjects() override {
        FFailover.ClearDownAllListObjects();
        FWiring.ClearDown();
    }
    // The connections reset the connection they log in with themselves, right after this: the connector
    // is asked to shut down once per shut-down, not twice.
    void UninitialiseSSO() override { GP_DropPendingSSOEvents(); }
    void ResetSSORealm() override { FSSO.Connection()->ResetRealm(); }

private:
    TConsoleCoreFailover& FFailover;
    TConsoleDownloadWiring& FWiring;
    TConsoleCoreSSO& FSSO;
};

// Called on the runtime events thread; the failover part waits for these calls to end before it goes.
class TCoreSupervisionHost final : public ISupervisionHost {
public:
    TCoreSupervisionHost(TConsoleCoreFailover& failover, TServerConnections& connections)
        : FFailover(failover), FConnections(connections) {}
    bool AgentConnected() override { return FFailover.AgentConnected(); }
    int32_t AgentKeepAliveRequest(int32_t& invokeId) override {
        return FFailover.AgentKeepAliveRequest(invokeId);
    }
    // Runs on the runtime events thread like the other calls of this class, so whatever
    // ProcessLostConnection touches in the connections has to cope with being reached from outside
    // the main thread.
    void ProcessLostConnection(bool keepAliveFailed) override {
        FConnections.ProcessLostConnection(keepAliveFailed);
    }
    void DoDelayedFailedOver() override { FConnections.DoDelayedFailedOver(); }
    // Only posts to the connections' own window.
    void DoDelayedBackToPrimary() override { FConnections.DoDelayedBackToPrimary(); }

private:
    TConsoleCoreFailover& FFailover;
    TServerConnections& FConnections;
};

// ---- The reply handling ------------------------------------------------------------------------------

class TCoreReplyConnection final : public IReplyConnection {
public:
    // The failure replies are passed on unchanged, as the connections hold the login and failover
    // state that decides what follows.
    explicit TCoreReplyConnection(TServerConnections& connections) : FConnections(connections) {}
    void ProcessLogoutFailure() override { FConnections.ProcessLogoutFailure(); }
    void ProcessServerInfoFailure() override { FConnections.ProcessServerInfoFailure(); }
    void ProcessServerDetailsFailure() override { FConnections.ProcessServerDetailsFailure(); }
    void ProcessLoginFailure() override { FConnections.ProcessLoginFailure(); }
    void ClearLostConnectionState() override { FConnections.ClearLostConnectionState(); }
    // The login window may be absent or hidden when a reply arrives, for instance after a login
    // that was started without it; the controls are enabled only if it is on screen.
    void LoginDialogEnableControls() override {
        if (FConnections.LoginWindow && FConnections.LoginWindow->Visible())
            FConnections.LoginWindow->EnableFormControls();
    }
    void MouseOn() override { GP_Service<IConnectionWindow>().MouseOn(); }

private:
    TServerConnections& FConnections;
};

class TCoreReplyDownload final : public IReplyDownload {
public:
    explicit TCoreReplyDownload(TConsoleDownloadWiring& wiring) : FWiring(wiring) {}
    // Writes a global flag, not a member of the download, so the value outlives this adapter and
    // the core's download wiring.
    void SetContactSourceReady(bool ready) override { G_ContactSourceReady = ready; }
    void StartLogonDownload() override { FWiring.Download().StartLogonDownload(); }
    void HandOnReceivedPreferences() override { FWiring.Download().HandPreferencesOn(); }
    void ProcessDownloadFailure(const QString& reasonText) override {
        FWiring.Download().ProcessDownloadFailure(reasonText);
    }
    // Both the environment and its message object may be missing; either case leaves nothing to
    // clear. The message object itself stays in place and is only emptied.
    void ClearAdministratorMessage() override {
        if (G_LocalEnvironment && G_LocalEnvironment->AdministratorMessage)
            G_LocalEnvironment->AdministratorMessage->Clear();
    }

private:
    TConsoleDownloadWiring& FWiring;
};

class TCoreReplySSO final : public IReplySSO {
public:
    explicit TCoreReplySSO(TConsoleCoreSSO& sso) : FSSO(sso) {}
    // Records the failure as the connection's stage and does nothing else here; any reaction has
    // to come from the connection's own handling of that stage.
    void SSORealmFailed() override { FSSO.Connection()->SetStage(ssoRealmFailed); }

private:
    TConsoleCoreSSO& FSSO;
};

// ---- The settings ------------------------------------------------------------------------------------

// The token's refresh and automatic logout act only while the operator is logged in.
class TCorePreferenceLogin final : public IPreferenceLogin {
public:
    explicit TCorePreferenceLogin(TConsoleCore& core) : FCore(core) {}
    // No agent counts as logged out, so the settings side may ask before the agent exists and
    // after it has gone.
    bool LoggedIn() override { return FCore.Agent() && FCore.Agent()->LoggedIn(); }

private:
    TConsoleCore& FCore;
};

} // namespace

// Keeps all adapters in one allocation, so their addresses stay fixed while the registry points at
// them. That is why the adapters are plain members and the block is never copied or moved.
class TConsoleCoreServices::TParts {
public:
    // Reads the calls, failover, download, single sign-on and connection parts from the core, so
    // these must exist before the services object is made and must outlive it. The agent is
    // different: CTServerEvents receives a function that asks the core each time, so a later
    // change of agent is seen.
    explicit TParts(TConsoleCore& core)
        : CallsHost(core), CallsConnection(core.ServerConnections()), CallsDownload(core.DownloadWiring()),
          EnvironmentCalls(core.Calls()), SessionObjects(core.Calls(), core.SSO()),
          ConnectionCalls(core.Calls(), core.Failover()), ConnectionDownload(core.DownloadWiring()),
          ConnectionSession(core.Failover(), core.DownloadWiring(), core.SSO()),
          SupervisionHost(core.Failover(), core.ServerConnections()),
          ReplyConnection(core.ServerConnections()), ReplyDownload(core.DownloadWiring()),
          ReplySSO(core.SSO()), CTServerEvents([&core] { return core.Agent(); }), PreferenceLogin(core) {}

    TCoreCallsHost CallsHost;
    TCoreCallsConnection CallsConnection;
    TCoreCallsDownload CallsDownload;
    TCoreEnvironmentCalls EnvironmentCalls;
    TCoreEnvironmentDownload EnvironmentDownload;
    TCoreSessionObjects SessionObjects;
    TCoreConnectionCalls ConnectionCalls;
    TCoreConnectionDownload ConnectionDownload;
    TCoreConnectionSession ConnectionSession;
    TCoreSupervisionHost SupervisionHost;
    TCoreReplyConnection ReplyConnection;
    TCoreReplyDownload ReplyDownload;
    TCoreReplySSO ReplySSO;
    TSessionCTServerEventsHost CTServerEvents;
    TCorePreferenceLogin PreferenceLogin;
};

// Only builds the adapters. Registering is a separate step, so the core can finish its
// construction before other code is able to call into it.
TConsoleCoreServices::TConsoleCoreServices(TConsoleCore& core)
    : FCore(core), FParts(std::make_unique<TParts>(core)) {}

// The body runs before the members are destroyed, so the registry has let go of the adapters while
// they are still alive. Without this call it would keep pointers into freed memory.
TConsoleCoreServices::~TConsoleCoreServices() {
    Unregister();
}

// A withdrawal is stored only if the registration took place. Where a service was already present,
// nothing is stored, and Unregister later leaves that service alone. The stored function carries
// the pointer, so the withdrawal names exactly this adapter and not whatever is registered by
// then.
template <class I> void TConsoleCoreServices::RegisterOne(I* service) {
    if (GP_RegisterServiceIfAbsent<I>(service))
        FWithdraw.push_back([service] { GP_UnregisterService<I>(service); });
}

// The order fixes the order of withdrawal, which is the reverse. A new adapter needs three
// entries: a member in TParts, a line here and a line in RequiredServices.
void TConsoleCoreServices::Register() {
    TParts& p = *FParts;
    RegisterOne<ICallsHost>(&p.CallsHost);
    RegisterOne<ICallsConnection>(&p.CallsConnection);
    RegisterOne<ICallsDownload>(&p.CallsDownload);
    RegisterOne<IEnvironmentCalls>(&p.EnvironmentCalls);
    RegisterOne<IEnvironmentDownload>(&p.EnvironmentDownload);
    RegisterOne<ISessionObjectFactory>(&p.SessionObjects);
    RegisterOne<IConnectionCalls>(&p.ConnectionCalls);
    RegisterOne<IConnectionDownload>(&p.ConnectionDownload);
    RegisterOne<IConnectionSession>(&p.ConnectionSession);
    RegisterOne<ISupervisionHost>(&p.SupervisionHost);
    // The one service without an adapter: the core's call model implements the interface itself,
    // so the registry points at a core part, which must still exist when it is withdrawn.
    RegisterOne<IReplyCallModel>(&FCore.Calls());
    RegisterOne<IReplyConnection>(&p.ReplyConnection);
    RegisterOne<IReplyDownload>(&p.ReplyDownload);
    RegisterOne<IReplySSO>(&p.ReplySSO);
    RegisterOne<ICTServerEventsHost>(&p.CTServerEvents);
    RegisterOne<IPreferenceLogin>(&p.PreferenceLogin);
}

// Goes from the last registration to the first: with A, B and C registered, C is withdrawn first
// and A last.
void TConsoleCoreServices::Unregister() {
    for (auto withdraw = FWithdraw.rbegin(); withdraw != FWithdraw.rend(); ++withdraw)
        (*withdraw)();
    // Emptying the list makes a second call harmless, as when the destructor follows an explicit
    // Unregister, and lets Register start afresh.
    FWithdraw.clear();
}

// Names requirements only and registers nothing. It covers more than Register provides: the user
// interface services, the agent service, the call lists and the preference events have to come
// from elsewhere.
std::span<const TServiceRequirement> TConsoleCore::RequiredServices() {
    static constexpr std::array required{
        // Registered by the program before it starts the core.
        RequiredService<ICallsUI>(),
        RequiredService<IStatusUI>(),
        RequiredService<IActionsUI>(),
        RequiredService<IDirectoryUI>(),
        RequiredService<IFormsUI>(),
        RequiredService<IEnvironmentAgent>(),
        // Registered by the core itself.
        RequiredService<IEnvironmentCalls>(),
        RequiredService<IEnvironmentDownload>(),
        RequiredService<ISessionObjectFactory>(),
        RequiredService<ICallsHost>(),
        RequiredService<ICallsConnection>(),
        RequiredService<ICallsDownload>(),
        RequiredService<ICallModelLists>(), // the session's lists, attached by the calls part
        RequiredService<IConnectionCalls>(),
        RequiredService<IConnectionDownload>(),
        RequiredService<IConnectionSession>(),
        RequiredService<ISupervisionHost>(),
        RequiredService<IReplyCallModel>(),
        RequiredService<IReplyConnection>(),
        RequiredService<IReplyDownload>(),
        RequiredService<IReplySSO>(),
        RequiredService<ICTServerEventsHost>(),
        RequiredService<IPreferenceLogin>(),
        // Registered with the runtime events thread.
        RequiredService<IPreferenceEvents>(),
    };
    // The array is static, so the returned span stays valid after the call; a local array would
    // leave it dangling.
    return required;
}
