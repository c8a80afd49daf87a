// The logon download end to end against the simulated CT server, three records a batch: the requests the
// server receives in chain order, full batches continued from the next key, holders reaching the runtime
// events thread, and the operator made ready once; then the retries of a download the server refuses, on
// a hand-driven clock.

#include "BuildFolders.h"
#include "CtSimSupport.h"
#include "DownloadTestSupport.h"
#include "support/FakeDownloadServices.h"

#include "core/ServiceRegistry.h"
#include "ct_client/codes/ICDConfigKinds.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "session/download/LogonDownloadStubs.h"

#include <QJsonArray>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>
#include <type_traits>

using namespace downloadtest;

namespace {

// Counts the configuration requests it sends, so that a test knows when every answer has come.
class CountingAgent : public TICDAgent {
public:
    using TICDAgent::TICDAgent;
    int32_t ICDGetConfigurationInfo(int32_t& invokeId, int32_t kind, const QString& key,
                                    int32_t count) override {
        const int32_t result = TICDAgent::ICDGetConfigurationInfo(invokeId, kind, key, count);
        if (result == ICDRC_SUCCESS) ++Sent;
        return result;
    }
    int Sent = 0;
};

struct Holder {
    TRuntimeEventType Kind;
    size_t Records;
    bool OnRuntimeThread;
};

class LogonDownloadSim : public cttest::SimFixture {
protected:
    void SetUp() override {
        SimFixture::SetUp();
        if (IsSkipped()) return;
        Globals = std::make_unique<DownloadGlobals>();
        Settings.RecordsPerRequest = 3;
    }
    void TearDown() override {
        // The stand-in handlers reach the download through its pointer: the thread stops first.
        GP_FreeRuntimeEventsThread();
        Collection.reset();
        Download.reset();
        Globals.reset();
        ObserverScope.reset();
        platform::SetClock(nullptr);
        SimFixture::TearDown();
    }

    // Waits on the real clock, whatever clock the test installed.
    static bool Wait(const std::function<bool()>& done) {
        static platform::TSystemClock real;
        return platform::pumpUntil(done, cttest::SimWaitMs, &real);
    }

    // The server, a logged-in agent, the chain and the collection; the runtime events thread started or
    // driven by the test.
    void Prepare(bool startThread) {
        StartServer();
        Agent = std::make_unique<CountingAgent>(nullptr, true, false, Rec.EventSink(), Rec.DebugSink(),
                                                Rec.ErrorSink());
        Rec.OnEvent = [this](TICDAgent* agent, int32_t event) {
            if (event == aeConfiguration) {
                if (agent->EventType() == ICDCTE_CONFIGURATION_END) ++Ends;
                Collection->ProcessEvent(agent);
            } else if (event == aeFailure) {
                Failed(agent->InvokeIdentifier());
            }
        };
        LogIn();
        Globals->Env->LoginAutoSetReady = true;
        G_BatchProcessing->ResetAll();

        Host.PreferencesLoadedFn = [] { return true; };
        Host.PresenceAllowedAndEnabledFn = [] { return true; };
        Host.MakeAgentReadyAfterLoginFn = [this] { MakeAgentReady(); };
        Host.DownloadDBDetailsFn = [this] {
            Download->Request("DownloadDBDetails", G_InvokeIDs->DatabaseDetailsDownload,
                              ICDCTR_DATABASE_DETAILS, QString(), 1);
        };
        Download = std::make_unique<TLogonDownload>(Agent.get(), &Host, nullptr, Settings);
        Download->ResetChain();
        ConfigurationHost.ProcessEnvPropertiesFn = [](const TEnvironmentProperty& p) {
            if (p.Property_Unique.toUpper() == "CONTACTDB")
                G_LocalEnvironment->SetContactDownloadType(p.Property_Data.trimmed().toUpper());
        };
        ConfigurationHost.AssignRoleFn = [this](const QString& document) { AssignedRoles << document; };
        Collection = std::make_unique<TConfigurationCollection>(Agent.get(), *Download, &ConfigurationHost);

        GP_CreateRuntimeEventsThread(startThread);
        Observer.OnHolderFn = [this](TRuntimeEventType kind, size_t records, bool onThread) {
            std::lock_guard<std::mutex> guard(HolderLock);
            Holders.push_back({kind, records, onThread});
        };
        ObserverScope = std::make_unique<TScopedService<IHolderObserver>>(&Observer);
        // The agent-ready rule after a vital kind is the download's host's.
        GP_RegisterLogonDownloadStubHandlers(Download.get());
    }

    // The agent-ready rule of the call handling, as the console core fills it.
    void MakeAgentReady() {
        if (!Globals->Env->LoginAutoSetReady || !Agent->LoggedIn() || G_InvokeIDs->AgentReady != 0) return;
        if (!TLogonDownload::VitalKindsProcessed()) return;
        Agent->ICDAgentReady(G_InvokeIDs->AgentReady);
        Globals->Env->LoginAutoSetReady = false;
    }

    // The failure handling of a logon download request: the slot cleared, the download retried.
    void Failed(int32_t invokeId) {
        ++Failures;
        G_InvokeIDs->ForEachSlot([invokeId](const char*, auto& slot) {
            if constexpr (std::is_same_v<std::decay_t<decltype(slot)>, int32_t>)
                if (slot == invokeId) slot = 0;
        });
        Download->ProcessDownloadFailure(QStringLiteral("No access"));
    }

    // Every request sent has been answered.
    bool Settled() const { return Ends + Failures == AgentOf()->Sent; }
    bool WaitSettled() {
        return Wait([this] { return Settled(); });
    }

    QStringList ServerRequests() const { return ConfigurationRequests(*Session()); }
    int Received(uint16_t type) const {
        int n = 0;
        for (uint16_t t : ReceivedTypes())
            n += t == type ? 1 : 0;
        return n;
    }
    std::vector<Holder> HoldersSeen() {
        std::lock_guard<std::mutex> guard(HolderLock);
        return Holders;
    }
    size_t RecordsOf(TRuntimeEventType kind) {
        size_t n = 0;
        for (const Holder& h : HoldersSeen())
            n += h.Kind == kind ? h.Records : 0;
        return n;
    }
    bool ThreadIdle() {
        std::shared_ptr<TRuntimeEventsThread> thread = GP_RuntimeEventsThread();
        return thread && thread->Events().Empty() && !thread->CurrentItem();
    }

    std::unique_ptr<DownloadGlobals> Globals;
    sessiontest::FakeDownloadHost Host;
    sessiontest::FakeConfigurationHost ConfigurationHost;
    sessiontest::FakeHolderObserver Observer;
    std::unique_ptr<TScopedService<IHolderObserver>> ObserverScope;
    TLogonDownloadSettings Settings;
    std::unique_ptr<TLogonDownload> Download;
    std::unique_ptr<TConfigurationCollection> Collection;
    CountingAgent* AgentOf() const { return static_cast<CountingAgent*>(Agent.get()); }
    int Ends = 0;
    int Failures = 0;
    QStringList AssignedRoles;
    std::mutex HolderLock;
    std::vector<Holder> Holders;
};

// ---- the chain ----

struct ChainCase {
    const char* Name;
    const char* DownloadType;
    bool NumbersTogether;
    const char* ChainFile;
};

class LogonDownloadChainSim : public LogonDownloadSim, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(LogonDownloadChainSim, RequestsFollowTheChainAndTheOperatorIsMadeReadyOnce) {
    const ChainCase& c = GetParam();
    Scenario["configuration"] = Configuration(QString::fromLatin1(c.DownloadType));
    Settings.NumbersTogether = c.NumbersTogether;
    Prepare(true);

    // What the login continuation does.
    Download->DownloadContactType();
    Download->DownloadAuthenticationData();
    ASSERT_TRUE(WaitSettled()) << SimLog.join('\n').toStdString();
    const bool direct = QString::fromLatin1(c.DownloadType).compare("DIRECT", Qt::CaseInsensitive) == 0;
    if (direct) {
        // The presence statuses wait for the database details; the presence service's status asks again.
        EXPECT_TRUE(G_ContactSourceReady);
        Download->DownloadPresenceDetails();
        ASSERT_TRUE(WaitSettled());
    }
    ASSERT_TRUE(Wait([this] { return Received(12) >= 1 && ThreadIdle(); }))
        << SimLog.join('\n').toStdString();

    EXPECT_EQ(ServerRequests(), ChainFile(QString::fromLatin1(c.ChainFile)));
    EXPECT_EQ(Received(12), 1); // ICDAgentReady, once
    EXPECT_TRUE(TLogonDownload::VitalKindsProcessed());
    EXPECT_EQ(AssignedRoles, QStringList{"<Role/>"});

    // Every holder went through the runtime events thread's queue and ran where its kind runs, with the
    // records the collection kept.
    const std::vector<Holder> holders = HoldersSeen();
    ASSERT_FALSE(holders.empty());
    for (const Holder& h : holders)
        EXPECT_EQ(h.OnRuntimeThread, RuntimeEventWhere(h.Kind) == rewThread)
            << RuntimeEventTypeName(h.Kind).toStdString();
    EXPECT_EQ(RecordsOf(retParkDevices), 4u);
    EXPECT_EQ(RecordsOf(retQFilterItemDetails), 3u);
    EXPECT_EQ(RecordsOf(retResourceGroupDetails), 2u);
    EXPECT_EQ(RecordsOf(retDirGroupAlloc), 3u);
    EXPECT_EQ(RecordsOf(retPresenceStatus), 1u); // the "SYSTEM" status is counted, not kept
    if (!direct) {
        EXPECT_EQ(RecordsOf(retContactDetails), 3u); // one has a sixth field
        EXPECT_EQ(RecordsOf(retDirGroupNo), 4u);
        EXPECT_EQ(G_DirGroupNumberTotal, 4);
        EXPECT_EQ(G_ExtNumberTotal, c.NumbersTogether ? 0 : 1);
        EXPECT_EQ(Globals->UI.StatusPanels[2], "Creating Operator Contacts");
    } else {
        EXPECT_EQ(RecordsOf(retContactDetails), 0u);
        EXPECT_EQ(Globals->UI.StatusPanels[2], "Database not connected");
    }
    EXPECT_TRUE(Globals->MessageBoxes.isEmpty()) << Globals->MessageBoxes.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, LogonDownloadChainSim,
                         ::testing::Values(ChainCase{"Native", "NATIVE", true, "native_chain.txt"},
                                           ChainCase{"NativeNumbersApart", "NATIVE", false,
                                                     "native_apart_chain.txt"},
                                           ChainCase{"Direct", "direct", true, "direct_chain.txt"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The scenario the simulated server program is run with for a demonstration: a whole download.
TEST_F(LogonDownloadSim, TheDemonstrationScenarioServesAWholeLogonDownload) {
    QFile file(testsupport::SourcePath(QStringLiteral("tools/ctsim/scenarios/logon_download.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    Scenario = QJsonDocument::fromJson(file.readAll()).object();
    ASSERT_FALSE(Scenario.isEmpty());
    Settings.RecordsPerRequest = 1000;
    Prepare(true);

    Download->DownloadContactType();
    ASSERT_TRUE(WaitSettled()) << SimLog.join('\n').toStdString();
    ASSERT_TRUE(Wait([this] { return Received(12) >= 1 && ThreadIdle(); }));
    EXPECT_EQ(ServerRequests().last(), RequestLine(ICDCTR_CONTACTSTATUS, "", 1000));
    EXPECT_EQ(RecordsOf(retContactDetails), 2u);
    EXPECT_EQ(RecordsOf(retContactStatus), 1u);
    EXPECT_TRUE(Globals->MessageBoxes.isEmpty());
}

// ---- retries ----

struct RetryCase {
    const char* Name;
    int32_t Retries;
    int32_t IntervalSecs;
    int Runs; // runs of the download before it gives up (or, without end, runs checked)
    bool GivesUp;
};

class LogonDownloadRetrySim : public LogonDownloadSim, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(LogonDownloadRetrySim, ARefusedDownloadIsRetriedAsTheSettingsSay) {
    const RetryCase& c = GetParam();
    // The server refuses every configuration request: several failures in each run.
    Scenario["faults"] = QJsonArray{QJsonObject{{"on", 60}, {"fault", "refuse"}, {"reason", 4}}};
    Settings.Retries = c.Retries;
    Settings.RetryIntervalSecs = c.IntervalSecs;
    Prepare(false);
    platform::TManualClock clock(5000);
    platform::SetClock(&clock);
    std::shared_ptr<TRuntimeEventsThread> thread = GP_RuntimeEventsThread();
    auto now = [&] { return LocalWallMs(clock.LocalNow()); };
    auto pendingRetries = [&] {
        std::vector<int64_t> runAt;
        auto guard = thread->Events().Guard();
        for (const TRuntimeEventItem* item : thread->Events().ItemsInOrder())
            if (item->EventType == retStartLogonDownload) runAt.push_back(item->RunAt());
        return runAt;
    };

    int FailuresBefore = 0;
    Download->StartLogonDownload();
    for (int run = 1; run <= c.Runs; ++run) {
        ASSERT_TRUE(WaitSettled()) << "run " << run;
        EXPECT_GT(Failures - FailuresBefore, 1) << "run " << run;
        EXPECT_EQ(G_LogonDownloadCount, run);
        const std::vector<int64_t> pending = pendingRetries();
        if (c.GivesUp && run == c.Runs) {
            EXPECT_TRUE(pending.empty()) << "run " << run;
            EXPECT_EQ(
                Globals->MessageBoxes,
                QStringList{
                    "Error retrieving configuration from the server.\r\rThe following error was returned:\r"
                    "No access"});
            EXPECT_EQ(Globals->UI.StatusPanels[2], "Database not connected");
            break;
        }
        // One retry however many requests failed, the interval from now.
        ASSERT_EQ(pending.size(), 1u) << "run " << run;
        EXPECT_EQ(pending[0], now() + int64_t(c.IntervalSecs) * 1000) << "run " << run;
        EXPECT_TRUE(Globals->MessageBoxes.isEmpty()) << "run " << run;
        const QString retry = c.Retries ? QStringLiteral("Retry %1 of %2").arg(run).arg(c.Retries)
                                        : QStringLiteral("Retry %1").arg(run);
        EXPECT_EQ(Globals->UI.StatusPanels[2], "Database not connected - " + retry);
        if (run == c.Runs) break;

        // Not due a moment before the interval has passed.
        clock.Advance(uint64_t(c.IntervalSecs) * 1000 - 1);
        EXPECT_FALSE(thread->ProcessNextEvent(now()));
        clock.Advance(1);
        FailuresBefore = Failures;
        EXPECT_TRUE(thread->ProcessNextEvent(now()));
    }
    if (!c.GivesUp) {
        EXPECT_EQ(G_LogonDownloadCount, c.Runs);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LogonDownloadRetrySim,
                         ::testing::Values(RetryCase{"DefaultsRetryEvery30sWithoutEnd", 0, 30, 4, false},
                                           RetryCase{"TwoRetriesGiveUpAfterTheThirdRun", 2, 30, 3, true},
                                           RetryCase{"NoIntervalGivesUpAtOnce", 0, 0, 1, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
