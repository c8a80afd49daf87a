// The logon download through the console core against the simulated CT server: a login runs the whole
// chain (the requests the server receives equal the expected chain file), the holders are processed on the
// runtime events thread and the operator is made ready once; a refused download reaches the retry
// procedure with the server's reason; a logout and a second login download again; a refused login still
// ends the attempt.

#include "ConsoleCoreTestSupport.h"
#include "download/DownloadScenario.h"

#include "ct_client/BatchProcessing.h"
#include "ct_client/CTServerEvents.h"
#include "ct_client/codes/ICDConfigKinds.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/download/LogonDownload.h"
#include "session/threads/RuntimeEventsThread.h"

#include <QFile>
#include <QJsonArray>

#include <algorithm>

namespace sessiontest {
namespace {

using downloadtest::ChainFile;
using downloadtest::RequestLine;

class ConsoleCoreDownload : public CoreSimTest {
protected:
    void SetUp() override {
        CoreSimTest::SetUp();
        Scenario["configuration"] = downloadtest::Configuration("NATIVE");
        Qelcfg->NoOfRecordsPerConfigRequest = 3;
        // The preferences are in: the chain does not wait for them.
        G_DBUserPreferences->PrefsLoaded = true;
    }

    // The server and the core with it as publisher.
    void StartServer() {
        CoreSimTest::StartServer();
        ASSERT_FALSE(HasFatalFailure());
        NewCore("127.0.0.1", Server->Port(size_t(0)));
    }

    // The configuration requests of the session's download, from the contact download type on.
    QStringList DownloadRequests(ctsim::TCtSimSession* session) const {
        const QStringList lines = downloadtest::ConfigurationRequests(*session);
        const qsizetype start = lines.indexOf(RequestLine(ICDCTR_ENVIRONMENTPROPERTY, "CONTACTDB", 1));
        return start < 0 ? QStringList() : lines.mid(start);
    }
    // Where in the session's received records the requests of the given types and kinds fall.
    static std::vector<size_t> Positions(ctsim::TCtSimSession* session, uint16_t type, int32_t kind = -1) {
        std::vector<size_t> at;
        const std::vector<QByteArray>& received = session->Received();
        for (size_t i = 0; i < received.size(); ++i) {
            const QByteArray& r = received[i];
            if (qFromLittleEndian<uint16_t>(r.constData()) != type) continue;
            if (kind >= 0 && qFromLittleEndian<int32_t>(r.constData() + 8) != kind) continue;
            at.push_back(i);
        }
        return at;
    }
    // No holder waits on the runtime events thread (its periodic checks, the administrator message's
    // delayed screen and the download-complete text's removal stay queued).
    static bool ThreadIdle() {
        std::shared_ptr<TRuntimeEventsThread> thread = GP_RuntimeEventsThread();
        if (!thread || thread->CurrentItem()) return false;
        // Under the list's lock: the thread frees the items it takes out.
        auto guard = thread->Events().Guard();
        for (const TRuntimeEventItem* item : thread->Events().ItemsInOrder())
            if (item->EventType != retCheckIPStatus && item->EventType != retCMATextScreen &&
                item->EventType != retStatusPanelRemoveStatus)
                return false;
        return true;
    }
    static QString QueuedKinds() {
        QString kinds;
        std::shared_ptr<TRuntimeEventsThread> thread = GP_RuntimeEventsThread();
        auto guard = thread->Events().Guard();
        for (const TRuntimeEventItem* item : thread->Events().ItemsInOrder())
            kinds += ' ' + RuntimeEventTypeName(item->EventType);
        return kinds;
    }
    // The whole chain is in and processed, and the ready request reached the server.
    bool WaitDownloaded(ctsim::TCtSimSession* session, qsizetype requests) {
        return WaitFor([&] {
            return DownloadRequests(session).size() >= requests && G_InvokeIDs->ContactStatusDownload == 0 &&
                   !Positions(session, 12).empty() && ThreadIdle();
        });
    }
    // Checks one session's download: the chain, then one ready request after every vital kind's last.
    void ExpectDownload(ctsim::TCtSimSession* session, const QStringList& chain) {
        ASSERT_TRUE(WaitDownloaded(session, chain.size()))
            << DownloadRequests(session).join('\n').toStdString() << "\nContactStatusDownload "
            << G_InvokeIDs->ContactStatusDownload << " ready " << Positions(session, 12).size() << " idle "
            << ThreadIdle() << QueuedKinds().toStdString();
        EXPECT_EQ(DownloadRequests(session), chain);
        const std::vector<size_t> ready = Positions(session, 12);
        ASSERT_EQ(ready.size(), 1u);
        for (int32_t kind : {ICDCTR_FILTERITEM, ICDCTR_HUNTDEVICE, ICDCTR_DIRECTORYGROUP_ALLOCATIONS,
                             ICDCTR_RESOURCEGROUP}) {
            const std::vector<size_t> requests = Positions(session, 60, kind);
            ASSERT_FALSE(requests.empty()) << kind;
            EXPECT_LT(requests.back(), ready[0]) << kind;
        }
        EXPECT_TRUE(Core->LoginDownloadComplete());
        EXPECT_FALSE(Env->LoginAutoSetReady);
        // The download-complete text, until its removal 15 seconds later.
        EXPECT_EQ(UI.StatusPanels[2], "Contacts Downloaded");
    }
};

TEST_F(ConsoleCoreDownload, ALoginDownloadsTheChainAndMakesTheOperatorReadyOnce) {
    StartServer();
    Connect();
    EXPECT_FALSE(Core->LoginDownloadComplete());
    const QString roleAssigned = "\"TLocalEnvironment.AssignRole\"";
    EXPECT_FALSE(TraceText().contains(roleAssigned));
    SendLogin();
    ExpectDownload(Server->LastSession(), ChainFile("native_chain.txt"));
    EXPECT_TRUE(G_ContactSourceReady);
    EXPECT_EQ(G_DirGroupNumberTotal, 4);
    // The role record reached the environment; nothing was shown.
    EXPECT_TRUE(TraceText().contains(roleAssigned));
    for (const ShownBox& box : Boxes)
        ADD_FAILURE() << box.Text.toStdString();
}

TEST_F(ConsoleCoreDownload, LogoutClearsTheDownloadAndASecondLoginDownloadsAgain) {
    StartServer();
    Connect();
    SendLogin();
    ctsim::TCtSimSession* first = Server->LastSession();
    const QStringList chain = ChainFile("native_chain.txt");
    ExpectDownload(first, chain);

    ASSERT_EQ(Core->Logout(), ICDRC_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return !Agent().Connected() && Conn().ServerStates.Empty(); })) << Log();
    EXPECT_FALSE(Core->LoginDownloadComplete());
    EXPECT_FALSE(G_ContactSourceReady);

    G_DBUserPreferences->PrefsLoaded = true;
    SendLogin();
    ASSERT_TRUE(WaitFor([&] { return Server->LastSession() != first && Agent().LoggedIn(); })) << Log();
    ExpectDownload(Server->LastSession(), chain);
    EXPECT_TRUE(Boxes.empty());
}

// The server refuses every configuration request: the failures of the download's batch
// requests reach its retry procedure with the server's reason.
struct RetryCase {
    const char* Name;
    int32_t IntervalSecs;
    bool GivesUp;
};

class ConsoleCoreDownloadRetry : public ConsoleCoreDownload,
                                 public ::testing::WithParamInterface<RetryCase> {};

TEST_P(ConsoleCoreDownloadRetry, ARefusedDownloadReachesTheRetryWithTheReason) {
    const RetryCase& c = GetParam();
    Qelcfg->DBConfigurationRetries = 0;
    Qelcfg->DBConfigurationRetriesIntervalSecs = c.IntervalSecs;
    // The server details are refused too; the login goes on without them.
    Scenario["faults"] =
        QJsonArray{QJsonObject{{"on", 60}, {"fault", "refuse"}, {"reason", ICDEC_NOPRIVILEGE}}};
    StartServer();
    ASSERT_TRUE(Core->Initialize_App());
    SendLogin();
    const QString reason = TCTServerEvents::GetFailReason(ICDEC_NOPRIVILEGE);
    ASSERT_FALSE(reason.isEmpty());
    const QString giveUp =
        "Error retrieving configuration from the server.\r\rThe following error was returned:\r";
    auto giveUps = [&] {
        QStringList texts;
        for (const ShownBox& box : Boxes)
            if (box.Text.startsWith(giveUp)) texts << box.Text;
        return texts;
    };
    if (c.GivesUp) {
        ASSERT_TRUE(WaitFor([&] { return !giveUps().isEmpty(); })) << Log();
        EXPECT_EQ(giveUps(), QStringList{giveUp + reason});
        EXPECT_EQ(UI.StatusPanels[2], "Database not connected");
    } else {
        ASSERT_TRUE(WaitFor([&] { return UI.StatusPanels[2] == "Database not connected - Retry 1"; }))
            << UI.StatusPanels[2].toStdString() << '\n'
            << Log();
        int retries = 0;
        std::shared_ptr<TRuntimeEventsThread> thread = GP_RuntimeEventsThread();
        auto guard = thread->Events().Guard();
        for (const TRuntimeEventItem* item : thread->Events().ItemsInOrder())
            retries += item->EventType == retStartLogonDownload ? 1 : 0;
        EXPECT_EQ(retries, 1);
        EXPECT_TRUE(giveUps().isEmpty());
    }
    // The presence statuses are no batch of the retried run: their refusal is shown on its own.
    ASSERT_TRUE(WaitFor([&] {
        return std::any_of(Boxes.begin(), Boxes.end(), [](const ShownBox& box) {
            return box.Text.startsWith("Error retrieving presence status details.");
        });
    }));
    EXPECT_FALSE(Core->LoginDownloadComplete());
    EXPECT_EQ(Positions(Server->LastSession(), 12).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleCoreDownloadRetry,
                         ::testing::Values(RetryCase{"RetriedAfterTheInterval", 30, false},
                                           RetryCase{"NoIntervalGivesUpWithTheReason", 0, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A refused login goes through the reply handling: the attempt ends and the operator is told.
TEST_F(ConsoleCoreDownload, ARefusedLoginEndsTheAttempt) {
    StartServer();
    Connect();
    FakeLoginWindow window;
    window.IsVisible = true;
    Conn().LoginWindow = &window;
    SendLogin("not-the-password");
    ASSERT_TRUE(WaitFor([&] { return !Conn().ServerStates.Has(ssLoginUser); })) << Log();
    EXPECT_EQ(G_InvokeIDs->Login, 0);
    EXPECT_FALSE(Agent().LoggedIn());
    EXPECT_TRUE(UI.Action("FileLoginAction").Enabled);
    EXPECT_GE(window.Enabled, 1);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Kind, 2);
    EXPECT_TRUE(Boxes[0].Text.contains("127.0.0.1")) << Boxes[0].Text.toStdString();
    EXPECT_TRUE(DownloadRequests(Server->LastSession()).isEmpty());
}

// The ready rule after login, on an agent that records its ready requests: only a login that asked for it,
// on a logged-in operator who is not available, with no ready request pending and the four vital kinds
// processed, sends one.
class ReadyAgent : public TICDAgent {
public:
    using TICDAgent::TICDAgent;
    int32_t ICDAgentReady(int32_t& invokeId) override {
        ++Requests;
        invokeId = 4242;
        return ICDRC_SUCCESS;
    }
    void SetLoggedIn(bool value) { FLoggedIn = value; }
    int Requests = 0;
};

struct ReadyCase {
    const char* Name;
    bool AutoSetReady;
    bool LoggedIn;
    int32_t AgentStatus;
    int32_t PendingReady;
    int VitalKindsDone; // of the four
    bool Sends;
};

class MakeAgentReady : public SessionCoreTest, public ::testing::WithParamInterface<ReadyCase> {};

TEST_P(MakeAgentReady, SendsOnlyWhenTheLoginAskedAndTheVitalKindsAreProcessed) {
    const ReadyCase& c = GetParam();
    ReadyAgent* agent = nullptr;
    TConsoleCore core([&](TICDAgentEvent onEvent, TDebugEvent onDebug, TDebugEvent onError) {
        auto made = std::make_unique<ReadyAgent>(nullptr, false, false, onEvent, onDebug, onError);
        agent = made.get();
        return made;
    });
    ASSERT_TRUE(core.Initialize_App());
    ASSERT_NE(agent, nullptr);
    agent->SetLoggedIn(c.LoggedIn);
    Env->LoginAutoSetReady = c.AutoSetReady;
    Env->AgentStatus = c.AgentStatus;
    G_InvokeIDs->AgentReady = c.PendingReady;
    TBatchProcessing& batches = *G_BatchProcessing;
    TDownloadProcessed* vital[] = {batches.FilterItemsBatch(), batches.DirGroupAllocationsBatch(),
                                   batches.HuntDevicesBatch(), batches.ResourceGroupsBatch()};
    // Each kind's last list handed over and processed.
    for (int i = 0; i < c.VitalKindsDone; ++i) {
        vital[i]->IncOutstanding();
        vital[i]->SetCompleted(true);
        vital[i]->DecOutstanding();
    }
    EXPECT_EQ(core.LoginDownloadComplete(), c.VitalKindsDone == 4);

    core.DownloadWiring().MakeAgentReadyAfterLogin();
    core.DownloadWiring().MakeAgentReadyAfterLogin();
    EXPECT_EQ(agent->Requests, c.Sends ? 1 : 0);
    EXPECT_EQ(G_InvokeIDs->AgentReady, c.Sends ? 4242 : c.PendingReady);
    EXPECT_EQ(bool(Env->LoginAutoSetReady), c.AutoSetReady && !c.Sends);
    core.UnInitialize_App();
}

INSTANTIATE_TEST_SUITE_P(Cases, MakeAgentReady,
                         ::testing::Values(ReadyCase{"Sends", true, true, 0, 0, 4, true},
                                           ReadyCase{"NotAskedByTheLogin", false, true, 0, 0, 4, false},
                                           ReadyCase{"NotLoggedIn", true, false, 0, 0, 4, false},
                                           ReadyCase{"AlreadyAvailable", true, true, 1, 0, 4, false},
                                           ReadyCase{"ReadyRequestPending", true, true, 0, 77, 4, false},
                                           ReadyCase{"StillDownloading", true, true, 0, 0, 3, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace sessiontest
