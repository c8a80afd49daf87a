#pragma once
// The session's link manager for the CT server: the publisher and its subscribers, which server the agent
// connects to and in which order the others are tried, the steps from "connected" to "logged in" (server
// details, server information, module version, login request), the logout, and the directory database the
// server announces as active. The connection state is one set of flags (TServerState). Everything runs on
// the main thread; work that must not run inside an agent event is posted to the object's own hidden
// window and runs later, in posting order.
//
// Switching servers after a lost link or a failover event, and the return to the publisher, are in
// Failover.cpp.

#include "core/SecureString.h"
#include "ct_client/RetryBackoff.h"
#include "platform/Messages.h"
#include "session/connection/ConnectionServices.h"
#include "session/connection/LoginServices.h"
#include "session/ui/MainWindowMessages.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class TICDAgent;
class TICDServerDetails;
class TServiceStatus;
class TFailOverDetails;
class TServerConnections;

// The hidden window's messages; the numbers are the ones the log has always shown.
enum class TConnectionWindowMessage : uint32_t {
    ConnectionEvent = 1025, // wParam the connection state
    ReconnectPublisher = 1026,
    ProcessFailover = 1027,
    DoFailoverEvent = 1028,
    ProcessLogout = 1029,
};
// By number, for the callers that post them as plain window messages.
constexpr uint32_t WM_CONNECTION_EVENT = static_cast<uint32_t>(TConnectionWindowMessage::ConnectionEvent);
constexpr uint32_t WM_RECONNECT_PUBLISHER =
    static_cast<uint32_t>(TConnectionWindowMessage::ReconnectPublisher);
constexpr uint32_t WM_PROCESS_FAILOVER = static_cast<uint32_t>(TConnectionWindowMessage::ProcessFailover);
constexpr uint32_t WM_DO_FAILOVER_EVENT = static_cast<uint32_t>(TConnectionWindowMessage::DoFailoverEvent);
constexpr uint32_t WM_PROCESSLOGOUT = static_cast<uint32_t>(TConnectionWindowMessage::ProcessLogout);
// Main-window messages posted here, by number for the main window's own dispatch.
constexpr uint32_t WM_LOGINUSER = static_cast<uint32_t>(TMainWindowMessage::LoginUser);
constexpr uint32_t WM_PASSPHRASE_CHANGE = static_cast<uint32_t>(TMainWindowMessage::PassphraseChange);

enum TServerState : uint8_t {
    ssConnecting,
    ssRequestingServerDetails,
    ssServerDetailsReceived,
    ssRequestingServerInfo,
    ssServerInfoReceived,
    ssAllowLogin,
    ssLoginUser,
    ssReconnectPublisher,
    ssDownloadDBDetails,
    ssReconnectDB,
    ssNoAutoConnectRetry,
    ssManualServerSwitch,
    ssLostConnection,
    ssWaitingLoginEvent,
    ssFailover,
    ssWaitingToProcessFailover,
    ssPartialFailover,
    ssPublisherAvailable,
    ssDialogInProgress,
    ssNetworkFailure,
    ssLoginSSOUser,
};
constexpr int ServerStateCount = ssLoginSSOUser + 1;
const char* ServerStateName(TServerState state);

class TServerStates {
public:
    TServerStates() = default;
    TServerStates(std::initializer_list<TServerState> states) {
        for (TServerState s : states)
            Include(s);
    }
    bool Has(TServerState s) const { return (FBits >> s) & 1u; }
    void Include(TServerState s) { FBits |= 1u << s; }
    void Exclude(TServerState s) { FBits &= ~(1u << s); }
    bool Empty() const { return FBits == 0; }
    bool operator==(const TServerStates&) const = default;

private:
    uint32_t FBits = 0;
};

// A server the console may connect to; the class tells publisher from subscriber.
class TCustomServerDetails {
public:
    explicit TCustomServerDetails(TServerConnections* owner) : Owner(owner) {}
    virtual ~TCustomServerDetails() { Owner = nullptr; }
    TCustomServerDetails(const TCustomServerDetails&) = delete;
    TCustomServerDetails& operator=(const TCustomServerDetails&) = delete;
    virtual bool IsPublisher() const = 0;
    // Starts the agent's connection to this server.
    void Connect();

    TServerConnections* Owner;
    QString PKID; // empty for an entry made from the settings
    QString ServerName;
    int32_t Port = 0;
};
class TPublisherDetails final : public TCustomServerDetails {
public:
    using TCustomServerDetails::TCustomServerDetails;
    bool IsPublisher() const override { return true; }
};
class TSubscriberDetails final : public TCustomServerDetails {
public:
    using TCustomServerDetails::TCustomServerDetails;
    bool IsPublisher() const override { return false; }
};

// The subscribers in the order they were added; searched ignoring case.
class TSubscriberDetailsList {
public:
    int32_t IndexOfServer(const QString& name) const;
    int32_t IndexOfServerUR(const QString& pkid) const;
    int32_t Count() const { return int32_t(FItems.size()); }
    TSubscriberDetails* operator[](int32_t index) const { return FItems[size_t(index)].get(); }
    TSubscriberDetails* Add(std::unique_ptr<TSubscriberDetails> entry);
    int32_t IndexOf(const TCustomServerDetails* entry) const;

private:
    std::vector<std::unique_ptr<TSubscriberDetails>> FItems;
};

struct TLoginDetails {
    QString UserName;
    // Held only as a secure string; kept between logins for the automatic login after a reconnection,
    // wiped at logout.
    ISecureStringPtr Password;
    QString Device;
    QString MacAddress;
    int32_t LineNo = -1;
};

struct TCurrentDB {
    QString PKID;
    bool Active = false;
};

// The last failover event's values.
struct TFailoverDetailsCopy {
    int32_t FailoverType = 0;
    int32_t SwitchMode = 0;
    QString ServerID;
    QString SecondText;
};
QString FailoverToStr(const TFailoverDetailsCopy* details);
QString SwitchModeToStr(const TFailoverDetailsCopy* details);
QString ConnectionReasonToStr(int32_t reason);

class TServerConnections {
public:
    TServerConnections();
    ~TServerConnections();
    TServerConnections(const TServerConnections&) = delete;
    TServerConnections& operator=(const TServerConnections&) = delete;

    // What the object talks to; the agent (not owned) may be replaced while not connected. Without an agent
    // no reconnect is kept waiting.
    void SetAgent(TICDAgent* agent) {
        FAgent = agent;
        if (!agent) FReconnect.Cancel();
    }
    TICDAgent* Agent() const { return FAgent; }
    ILoginWindow* LoginWindow = nullptr;
    ISSOLogin* SSOConnection = nullptr;
    // The main window the login steps post to (1032, 1052); posting is skipped while there is none.
    platform::TMessageWindow* MainWindow = nullptr;
    // Posts to MainWindow; false when there is none.
    bool PostMainWindowMessage(TMainWindowMessage msg, uintptr_t wParam, intptr_t lParam);

    // Server list.
    void SetupPublisher(const QString& pkid, const QString& serverName, int32_t port);
    void SetupSubscriber(const QString& pkid, const QString& serverName, int32_t port);
    void ProcessServerDetails(const TICDServerDetails& record);

    // Connecting.
    void Connect(const QString& serverName);
    void ConnectSSO(const QString& serverName);
    void DoConnect(TCustomServerDetails* entry);
    void TryNextConnection(TCustomServerDetails* entry);
    void ActivateServer(bool publisher, bool autoLogin, const QString& serverName);
    void HandshakeEvent(int32_t reason);
    void Disconnect();

    // Connection events: stored and posted inside the agent event, handled from the hidden window.
    void ConnectionEvent(int32_t reason);
    void ProcessConnectionEvent(int32_t reason);
    // Failover and reconnection (Failover.cpp).
    void ProcessLostConnection(bool keepAliveFailed);
    void ProcessFailover(TCustomServerDetails* entry);
    void FailoverModeEvent(const TFailOverDetails& details);
    void DoFailoverModeEvent();
    void DoDelayedFailedOver();
    // Runs on the runtime events thread: only posts WM_RECONNECT_PUBLISHER.
    void DoDelayedBackToPrimary();
    void PromptUserToReturnToPublisher();
    // The answer to the return-to-publisher question: Yes reconnects, anything else keeps the subscriber.
    void ReconnectPublisherAnswer(bool yes);
    void ReconnectPublisher();
    void ClearDialogServerState();
    // The single sign-on login: the stored user principal name, no password, the device as for a login.
    void Login_SSO();
    TCustomServerDetails* FailoverTarget() const { return FFailoverTarget; }

    // Login sequence.
    // The password stays a secure string from the login window to the wire: it is kept as given, or, when
    // it has blanks around it, wrapped again without them (the plain text of that one retrieval wiped).
    void Login(const QString& userName, const ISecureStringPtr& password, const QString& device,
               const QString& macAddress, int32_t lineNo);
    void StartLoginProcess();
    void ContinueLogin();
    void ContinueLogin(const QString& macAddress, int32_t lineNo);
    void ForceAllowLogin();
    void ProcessLogin();
    void ProcessLoginFailure();
    void DoLogout();
    void ProcessLogout();
    void ProcessLogoutFailure();
    void GetServerDetails();
    void ServerDetailsEndEvent();
    void ProcessServerDetailsFailure();
    void GetServerInfo();
    void ServerInfoEndEvent();
    void ProcessServerInfoFailure();
    // Database status.
    void ProcessDBStatus(const TServiceStatus& status);
    void DownloadDBDetails();
    void ProcessDBDetailsEndEvent();
    bool GetPublisherDBConnected() const;
    void ClearLostConnectionState();
    void CloseOpenForms();

    // Queries.
    bool IsConnectedToPublisher() const;
    QString GetConnectedServerPKID() const;
    bool HasSubscribers() const { return FSubscribers.Count() > 0; }
    bool IsFailoverInProgress() const;
    QString ServerStatesAsString() const;
    // The tick of the process clock at which a connection attempt kept back by the reconnect spacing
    // runs; 0 when none waits.
    uint64_t ReconnectDueTick() const { return FReconnect.PendingTick(); }
    // The link of a logged-in operator was lost and no server answered since: passes over the servers
    // go on, spaced, until one logs the operator in again or the operator gives up.
    bool ResumingSession() const { return FResumeSession; }
    // The operator gives up on a lost session (Logout while it is being resumed): no more attempts, and
    // the console is logged out as after a logout.
    void AbandonSession();

    // How long the operator's login waits for each answer of the server (the handshake, the server's
    // details and information, the login answer) before the operator is told that the server does not
    // answer and the login ends; tests shorten it.
    uint32_t LoginAnswerLimitMs = 30000;

    // State, read by the other session parts and by tests.
    TServerStates ServerStates;
    bool HandshakeDone = false;
    bool FailoverEventInProgress = false;
    bool LostConnectionShown = false;
    QString LostServerName;
    TCurrentDB CurrentDB;
    TLoginDetails LoginDetails;
    TFailoverDetailsCopy FailoverDetails;
    TPublisherDetails& Publisher() { return *FPublisher; }
    const TSubscriberDetailsList& Subscribers() const { return FSubscribers; }
    TCustomServerDetails* CurrentServer() const { return FCurrentServer; }
    TCustomServerDetails* FirstServer() const { return FFirstServer; }
    platform::TMessageWindow* WindowHandle() const { return FWindow.get(); }
    // Wipes the stored password and token-free login details (logout, clear-down).
    void WipeLoginSecrets();

private:
    friend class TCustomServerDetails;
    // The registered services (their absent forms while there are none).
    static IConnectionSession& SessionServices() { return GP_Service<IConnectionSession>(); }
    static IConnectionWindow& WindowServices() { return GP_Service<IConnectionWindow>(); }
    static IConnectionUpkeep& UpkeepServices() { return GP_Service<IConnectionUpkeep>(); }
    void WndProc(const platform::TMessage& message);
    void ReconnectPublisherMessage();
    void DisplayError();
    void HandleLoginFailure();
    void SetLoginLogoutActions(const char* routine, const QString& prefix);
    void Post(TConnectionWindowMessage msg, uintptr_t wParam = 0);
    void Log(const QString& line) const;
    // Keeps the attempt back while the reconnect spacing asks for a wait (true), with its trace line.
    bool DeferConnect(TCustomServerDetails* entry);
    // The peer or the network ended the link: a loss before a completed login spaces the next attempt.
    void ReconnectLinkLost();
    // A pass over the servers found none for a lost session: another pass after the spaced wait.
    void ResumeLostSession();
    // The operator's login waits for an answer: armed by a login, started again by each answer that comes.
    void RestartLoginAnswerLimit(bool arm);
    // The login was answered (or refused): no more limit.
    void StopLoginAnswerLimit();
    void LoginAnswerLimitReached();
    // "\"TServerConnections.<op>\"," + the state text.
    void LogState(const char* op) const;
    void LogState(const char* op, const QString& fields) const;
    bool AgentConnected() const;
    bool AgentLoggedIn() const;
    QString AgentServerName() const;
    // Runs one operation's body; an exception is logged under the operation and goes no further, and the
    // state stays as far as it got.
    template <class F> void Guard(const char* op, F&& body) {
        try {
            body();
        } catch (...) {
            LogCaught(op);
        }
    }
    static void LogCaught(const char* op) noexcept;

    TICDAgent* FAgent = nullptr;
    std::unique_ptr<TPublisherDetails> FPublisher;
    TSubscriberDetailsList FSubscribers;
    TCustomServerDetails* FFirstServer = nullptr;
    TCustomServerDetails* FCurrentServer = nullptr;
    TCustomServerDetails* FFailoverTarget = nullptr;
    std::unique_ptr<platform::TMessageWindow> FWindow;
    // Spaces the connections to servers that take them and drop them before a login completes.
    TRetryBackoff FReconnect;
    bool FResumeSession = false;
    std::unique_ptr<QTimer> FLoginAnswerTimer;
};

// Gives an agent the handshake's finish words and the pinned server key from the all-users settings.
void GP_ApplyHandshakeSettings(TICDAgent& agent);

// Whether a CT server answers at all, with a temporary agent of its own. That agent shares the process's
// one crypto environment; freeing it leaves the environment to the other agents.
class TServerConnectionTest {
public:
    // agent: the agent to use (tests); a new one with handshake processing on and data integrity checking
    // off when null.
    explicit TServerConnectionTest(std::unique_ptr<TICDAgent> agent = nullptr);
    ~TServerConnectionTest();
    TServerConnectionTest(const TServerConnectionTest&) = delete;
    TServerConnectionTest& operator=(const TServerConnectionTest&) = delete;

    // Connects and waits, processing events, for the connection event or a little more than ten seconds
    // of the process clock. Anything may run inside the wait, including the console agent's own events.
    bool ConnectionAvailable(const QString& host, int32_t port);

    bool EventReceived = false;
    bool Available = false;
    TICDAgent* Agent() const { return FAgent.get(); }

private:
    std::unique_ptr<TICDAgent> FAgent;
};
