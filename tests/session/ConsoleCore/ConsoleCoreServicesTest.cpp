// The console core's start and the services it cannot do without: with every one registered it starts;
// with any one left out it refuses, names the service in the trace log, makes no agent and ends the
// threads it started.

#include "ConsoleCoreTestSupport.h"

#include "session/threads/RuntimeEventsThread.h"
#include "session/threads/TimeThread.h"
#include "settings/PreferenceServices.h"

namespace sessiontest {
namespace {

class ConsoleCoreStart : public SessionCoreTest {
protected:
    void SetUp() override {
        SessionCoreTest::SetUp();
        GP_SetMissingServiceAssert(false);
        Core = std::make_unique<TConsoleCore>(
            [this](TICDAgentEvent onEvent, TDebugEvent onDebug, TDebugEvent onError) {
                ++AgentsMade;
                return std::make_unique<TICDAgent>(nullptr, false, false, onEvent, onDebug, onError);
            });
    }
    void TearDown() override {
        Core.reset();
        GP_SetMissingServiceAssert(true);
        SessionCoreTest::TearDown();
    }

    QStringList RefusalLines() const { return TraceLines().filter("Required service missing"); }

    std::unique_ptr<TConsoleCore> Core;
    int AgentsMade = 0;
};

TEST_F(ConsoleCoreStart, StartsWithEveryRequiredServiceRegistered) {
    ASSERT_FALSE(TConsoleCore::RequiredServices().empty());
    EXPECT_TRUE(Core->Initialize_App());
    // Every one, including those the start brings with the threads it makes.
    EXPECT_EQ(GP_FirstMissingService(TConsoleCore::RequiredServices()), nullptr);
    EXPECT_EQ(AgentsMade, 1);
    EXPECT_NE(Core->Agent(), nullptr);
    EXPECT_NE(GP_RuntimeEventsThread(), nullptr);
    EXPECT_TRUE(RefusalLines().isEmpty());
}

class ConsoleCoreMissingService : public ConsoleCoreStart,
                                  public ::testing::WithParamInterface<TServiceRequirement> {};

TEST_P(ConsoleCoreMissingService, RefusesTheStartAndNamesTheService) {
    const TServiceRequirement& service = GetParam();
    ASSERT_EQ(G_TimeThread, nullptr);
    ASSERT_EQ(GP_RuntimeEventsThread(), nullptr);
    // The runtime events thread brings its own preference events: to leave those out, the thread is
    // there before the start (and stays, not being the core's).
    const bool threadFirst = QLatin1String(service.Name) == QLatin1String(IPreferenceEvents::ServiceName);
    if (threadFirst) GP_CreateRuntimeEventsThread(false);
    service.Withdraw();

    EXPECT_FALSE(Core->Initialize_App());
    EXPECT_EQ(RefusalLines(), QStringList{QStringLiteral("\"TConsoleCore.Initialize_App\",\"Required service "
                                                         "missing: %1\"")
                                              .arg(QLatin1String(service.Name))});
    // Nothing made, nothing connected, and the threads it started are gone again.
    EXPECT_EQ(AgentsMade, 0);
    EXPECT_EQ(Core->Agent(), nullptr);
    EXPECT_EQ(G_OperatorOBJ, nullptr);
    EXPECT_TRUE(Core->ServerConnections().ServerStates.Empty());
    EXPECT_EQ(GP_RuntimeEventsThread() != nullptr, threadFirst);
    EXPECT_EQ(G_TimeThread, nullptr);
    if (threadFirst) GP_FreeRuntimeEventsThread();
}

INSTANTIATE_TEST_SUITE_P(EachLeftOut, ConsoleCoreMissingService,
                         ::testing::ValuesIn(TConsoleCore::RequiredServices().begin(),
                                             TConsoleCore::RequiredServices().end()),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace sessiontest
