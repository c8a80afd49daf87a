// Which interface log events reach the log for each setting of the trace-logging switches, and that the
// current switches reach whoever owns the interfaces.

#include "call_handling/InterfaceLogging.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using enum TLogRoute;

struct LoggingCase {
    const char* Name;
    bool On;
    bool Full;
    TInterfaceLogging Expected;
};

TInterfaceLogging Routes(bool traceLog, bool presence, bool presenceFull, bool clickToCall,
                         TLogRoute agentError, TLogRoute agentDebug, TLogRoute ctiError, TLogRoute ctiDebug,
                         TLogRoute timeError, TLogRoute timeDebug, TLogRoute activation) {
    TInterfaceLogging r;
    r.TraceLog = traceLog;
    r.PresenceClientLogging = presence;
    r.PresenceClientFullLogging = presenceFull;
    r.ClickToCallTracing = clickToCall;
    r.AgentError = agentError;
    r.AgentDebug = agentDebug;
    r.CTIError = ctiError;
    r.CTIDebug = ctiDebug;
    r.TimeThreadError = timeError;
    r.TimeThreadDebug = timeDebug;
    r.ActivationDebug = activation;
    return r;
}

const LoggingCase kLoggingCases[] = {
    {"Off", false, false,
     Routes(false, false, false, false, Detached, Detached, Detached, Detached, Detached, Detached,
            Detached)},
    // Full logging means nothing while trace logging is off.
    {"FullWithoutTrace", false, true,
     Routes(false, false, false, false, Detached, Detached, Detached, Detached, Detached, Detached,
            Detached)},
    {"On", true, false,
     Routes(true, true, false, true, CommsError, Detached, CommsError, Detached, CommsError, CommsDebug,
            Activation)},
    {"Full", true, true,
     Routes(true, true, true, true, CommsError, CommsDebug, CommsError, CommsDebug, CommsError, CommsDebug,
            Activation)},
};

class RecordingLoggingTargets final : public IInterfaceLoggingTargets {
public:
    void ApplyInterfaceLogging(const TInterfaceLogging& routes) override { Applied.push_back(routes); }
    std::vector<TInterfaceLogging> Applied;
};

class InterfaceLoggingTest : public ::testing::TestWithParam<LoggingCase> {
protected:
    void SetUp() override {
        FSavedOn = G_LoggingOn.load();
        FSavedFull = G_FullLoggingOn.load();
    }
    void TearDown() override {
        G_LoggingOn = FSavedOn;
        G_FullLoggingOn = FSavedFull;
    }

private:
    bool FSavedOn = false;
    bool FSavedFull = false;
};

TEST_P(InterfaceLoggingTest, SwitchesDecideTheRoutesAndReachTheTargets) {
    const LoggingCase& c = GetParam();
    EXPECT_EQ(GP_InterfaceLoggingFor(c.On, c.Full), c.Expected);
    // The frame dumps of the CTI link are never logged.
    EXPECT_EQ(GP_InterfaceLoggingFor(c.On, c.Full).CTISecondDebug, Detached);

    RecordingLoggingTargets targets;
    TScopedService<IInterfaceLoggingTargets> scope(&targets);
    G_LoggingOn = c.On;
    G_FullLoggingOn = c.Full;
    GP_SetupInterfaceLogging();
    ASSERT_EQ(targets.Applied.size(), 1u);
    EXPECT_EQ(targets.Applied.front(), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Switches, InterfaceLoggingTest, ::testing::ValuesIn(kLoggingCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(InterfaceLoggingAbsentTest, NothingRegisteredIsHarmless) {
    ASSERT_EQ(GP_FindService<IInterfaceLoggingTargets>(), nullptr);
    GP_SetupInterfaceLogging();
}

} // namespace
