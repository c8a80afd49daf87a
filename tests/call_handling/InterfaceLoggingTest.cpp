// Which interface log events reach the log for each setting of the trace-logging switches, and that the
// current switches reach the agent, the time thread and whoever owns the other interfaces.

#include "call_handling/InterfaceLogging.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "ct_client/ICDAgent.h"
#include "session/threads/TimeThread.h"
#include "support/FakeCallsServices.h"
#include "support/TraceLogCapture.h"

#include <QTemporaryDir>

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
    // The trace log the switches start or stop is the test's own.
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_NO_FATAL_FAILURE(FLog.Open(FDir.path(), std::nullopt, false));
    }
    void TearDown() override { FLog.Close(true); }

private:
    QTemporaryDir FDir;
    testsupport::TraceLogCapture FLog;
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

// The agent and the time thread, routed by the switches: what reaches the trace log in the main window's
// line form, and that logging off detaches them and stops the trace log.
class InterfaceLoggingSinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_NO_FATAL_FAILURE(Log.Open(FDir.path()));
        Host.AgentFn = [this] { return &Agent; };
        G_TimeThread = std::make_unique<TTimeThread>(false);
    }
    void TearDown() override {
        G_TimeThread.reset();
        Log.Close(true);
    }

    // One line from each event of the agent and of the time thread's clock-change detector.
    void FireEveryEvent() {
        if (Agent.OnErrorEvent()) Agent.OnErrorEvent()(&Agent, "\"agent error\"");
        if (Agent.OnDebugEvent()) Agent.OnDebugEvent()(&Agent, "\"agent debug\"");
        TTimeChangeDetectionClass& detection = G_TimeThread->Detection();
        detection.OnError(&detection, "\"clock error\"");
        detection.OnDebug(&detection, "\"clock debug\"");
    }

    testsupport::TraceLogCapture Log;
    TICDAgent Agent{nullptr, false, false};
    sessiontest::FakeCallsHost Host;
    TScopedService<ICallsHost> HostScope{&Host};
    QTemporaryDir FDir;
};

TEST_F(InterfaceLoggingSinksTest, LinesTakeTheMainWindowsFormAsTheSwitchesSay) {
    const QString agentError = R"("TConsoleForm.LogCommsError","Class:TICDAgent","agent error")";
    const QString agentDebug = R"("TConsoleForm.LogCommsDebug","Class:TICDAgent","agent debug")";
    const QString clockError =
        R"("DLS","TConsoleForm.LogCommsError","Class:TTimeChangeDetectionClass","clock error")";
    const QString clockDebug =
        R"("DLS","TConsoleForm.LogCommsDebug","Class:TTimeChangeDetectionClass","clock debug")";
    struct SinkCase {
        bool Full;
        QStringList Expected;
    };
    const SinkCase cases[] = {{false, {agentError, clockError, clockDebug}},
                              {true, {agentError, agentDebug, clockError, clockDebug}}};
    for (const SinkCase& c : cases) {
        SCOPED_TRACE(c.Full);
        G_LoggingOn = true;
        G_FullLoggingOn = c.Full;
        GP_SetupInterfaceLogging();
        const qsizetype before = Log.Lines().size();
        FireEveryEvent();
        EXPECT_EQ(Log.Lines().mid(before), c.Expected);
    }
}

TEST_F(InterfaceLoggingSinksTest, LoggingOffDetachesEverythingAndStopsTheTraceLog) {
    G_LoggingOn = true;
    G_FullLoggingOn = true;
    GP_SetupInterfaceLogging();
    ASSERT_TRUE(Agent.OnErrorEvent());

    G_LoggingOn = false;
    G_FullLoggingOn = false;
    GP_SetupInterfaceLogging();
    EXPECT_FALSE(Agent.OnErrorEvent());
    EXPECT_FALSE(Agent.OnDebugEvent());
    EXPECT_EQ(G_RuntimeTraceLog.load(), nullptr);
    EXPECT_FALSE(G_TraceLogOpen);
    // Nothing the interfaces report afterwards reaches a log opened again behind the switches' back.
    Log.Close();
    ASSERT_NO_FATAL_FAILURE(Log.Open(FDir.path() + "/again"));
    const qsizetype before = Log.Lines().size();
    FireEveryEvent();
    EXPECT_EQ(Log.Lines().size(), before);
}

TEST(InterfaceLoggingAbsentTest, NothingRegisteredIsHarmless) {
    ASSERT_EQ(GP_FindService<IInterfaceLoggingTargets>(), nullptr);
    GP_SetupInterfaceLogging();
}

} // namespace
