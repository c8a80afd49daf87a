// The agent's events through the console's dispatch table: each kind to its handler (the configuration
// event by its event type), the record events with the agent's own object, nothing for the kinds without a
// handler; the core's binding of the table, which drops what the agent raises once the tear-down begins;
// and the core's start results.

#include "ConsoleCoreTestSupport.h"

#include "ct_client/ICDServerInformation.h"
#include "ct_client/ServerRecords.h"
#include "ct_client/StateEventRecords.h"
#include "ct_client/codes/ICDAgentEvents.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/connection/ServerSupervision.h"
#include "session/core/AgentEventDispatch.h"
#include "session/links/ScreenPopLink.h"

#include <stdexcept>
#include <vector>

namespace sessiontest {
namespace {

// How many of the agent's record objects were made and freed.
struct TDispatchRecordCount {
    int Made = 0;
    int Freed = 0;
};
TDispatchRecordCount gDispatchRecords;

template <class T> class TCountedRecord final : public T {
public:
    TCountedRecord() { ++gDispatchRecords.Made; }
    ~TCountedRecord() override { ++gDispatchRecords.Freed; }
};

enum class TDispatchRecordKind { None, ServerInformation, ServiceStatus, Failover };

// An agent that raises what the test tells it, with a record object of its own as the event object
// (kept for the agent's life, as the agent keeps its one object per record kind). Its logout and
// disconnect raise events, as a real agent may while it goes.
class TEventAgent final : public TICDAgent {
public:
    using TICDAgent::TICDAgent;

    // Makes the event's record current: its event type and a new object of the kind.
    TObject* SetCurrent(int32_t eventType, TDispatchRecordKind kind) {
        FEventType = eventType;
        FEventObject = nullptr;
        switch (kind) {
        case TDispatchRecordKind::None:
            return nullptr;
        case TDispatchRecordKind::ServerInformation:
            Records.push_back(std::make_unique<TCountedRecord<TICDServerInformation>>());
            break;
        case TDispatchRecordKind::ServiceStatus:
            Records.push_back(std::make_unique<TCountedRecord<TServiceStatus>>());
            break;
        case TDispatchRecordKind::Failover:
            Records.push_back(std::make_unique<TCountedRecord<TFailOverDetails>>());
            break;
        }
        FEventObject = Records.back().get();
        return FEventObject;
    }
    void Raise(TICDAgentEventCode event, int32_t eventType = 0,
               TDispatchRecordKind kind = TDispatchRecordKind::None) {
        SetCurrent(eventType, kind);
        RaiseAgentEvent(event);
    }
    void SetSession(bool connected, bool loggedIn) {
        FConnected = connected;
        FLoggedIn = loggedIn;
    }

    int32_t ICDAgentLogout(int32_t& invokeId) override {
        invokeId = 0;
        ++Logouts;
        Raise(aeLoginLogout);
        return ICDRC_SUCCESS;
    }
    int32_t ICDDisconnect() override {
        ++Disconnects;
        Raise(aeServiceStatus, 0, TDispatchRecordKind::ServiceStatus);
        Raise(aeConnection);
        FConnected = false;
        return ICDRC_SUCCESS;
    }

    std::vector<std::unique_ptr<TObject>> Records;
    int Logouts = 0;
    int Disconnects = 0;
};

// Each handler's name and the record it was given, in the order they ran.
class TRecordingEventHandlers final : public IAgentEventHandlers {
public:
    struct THit {
        QString Handler;
        const void* Record = nullptr;
    };

    void Connection(TICDAgent&) override { Hit("Connection"); }
    void Confirmation(TICDAgent&) override { Hit("Confirmation"); }
    void Failure(TICDAgent&) override { Hit("Failure"); }
    void LoginLogout(TICDAgent&) override { Hit("LoginLogout"); }
    void AgentQueue(TICDAgent&) override { Hit("AgentQueue"); }
    void AgentStatus(TICDAgent&) override { Hit("AgentStatus"); }
    void QueueInformation(TICDAgent&) override { Hit("QueueInformation"); }
    void NotReadyReasons(TICDAgent&) override { Hit("NotReadyReasons"); }
    void Colleague(TICDAgent&) override { Hit("Colleague"); }
    void ColleagueQueue(TICDAgent&) override { Hit("ColleagueQueue"); }
    void Wallboard(TICDAgent&) override { Hit("Wallboard"); }
    void ServerInformation(TICDAgent&, TICDServerInformation& record) override {
        Hit("ServerInformation", &record);
    }
    void ConfigurationStart(TICDAgent&) override { Hit("ConfigurationStart"); }
    void ConfigurationEnd(TICDAgent&) override { Hit("ConfigurationEnd"); }
    void ConfigurationRecord(TICDAgent&) override { Hit("ConfigurationRecord"); }
    void DeviceSnapshot(TICDAgent&) override { Hit("DeviceSnapshot"); }
    void DeviceCallSnapshot(TICDAgent&) override { Hit("DeviceCallSnapshot"); }
    void Broadcast(TICDAgent&) override { Hit("Broadcast"); }
    void ServiceStatus(TServiceStatus& record) override { Hit("ServiceStatus", &record); }
    void RecordChange(TICDAgent&) override { Hit("RecordChange"); }
    void CallInformation(TICDAgent&) override { Hit("CallInformation"); }
    void MessageDeviceSnapshot(TICDAgent&) override { Hit("MessageDeviceSnapshot"); }
    void DialPlan(TICDAgent&) override { Hit("DialPlan"); }
    void UserPreferences(TICDAgent&) override { Hit("UserPreferences"); }
    void Failover(TFailOverDetails& details) override { Hit("Failover", &details); }
    void KeepAlive() override { Hit("KeepAlive"); }
    void SSOHomeRealm(TICDAgent&) override { Hit("SSOHomeRealm"); }
    void Handshake(TICDAgent&) override { Hit("Handshake"); }
    void PasswordExpiry(TICDAgent&) override { Hit("PasswordExpiry"); }

    std::vector<THit> Hits;

private:
    void Hit(const char* handler, const void* record = nullptr) {
        Hits.push_back({QLatin1String(handler), record});
    }
};

struct TDispatchRow {
    int32_t Event;
    int32_t EventType;
    TDispatchRecordKind Record;
    const char* Handler; // nullptr: no handler runs
};

using enum TDispatchRecordKind;

const TDispatchRow kDispatchTable[] = {
    {aeConnection, 0, None, "Connection"},
    {aeConfirmation, 0, None, "Confirmation"},
    {aeFailure, 0, None, "Failure"},
    {aeLoginLogout, 0, None, "LoginLogout"},
    {aeAgentQueue, 0, None, "AgentQueue"},
    {aeAgentStatus, 0, None, "AgentStatus"},
    {aeQueueInformation, 0, None, "QueueInformation"},
    {aeNotReadyReason, 0, None, "NotReadyReasons"},
    {aeColleague, 0, None, "Colleague"},
    {aeColleagueQueue, 0, None, "ColleagueQueue"},
    {aeWallboard, 0, None, "Wallboard"},
    {aeServerInformation, 0, ServerInformation, "ServerInformation"},
    // The configuration event by the record's event type: the markers, and any other type is a record.
    {aeConfiguration, ICDCTE_CONFIGURATION_START, None, "ConfigurationStart"},
    {aeConfiguration, ICDCTE_CONFIGURATION_END, None, "ConfigurationEnd"},
    {aeConfiguration, 0, None, "ConfigurationRecord"},
    {aeConfiguration, 99, None, "ConfigurationRecord"},
    {aeConfiguration, 102, None, "ConfigurationRecord"},
    {aeDeviceSnapshot, 0, None, "DeviceSnapshot"},
    {aeDeviceCallSnapshot, 0, None, "DeviceCallSnapshot"},
    {aeBroadcast, 0, None, "Broadcast"},
    {aeServiceStatus, 0, ServiceStatus, "ServiceStatus"},
    {aeRecordChange, 0, None, "RecordChange"},
    {aeCallInformation, 0, None, "CallInformation"},
    {aeDeviceMessageSnapshot, 0, None, "MessageDeviceSnapshot"},
    {aeDialPlan, 0, None, "DialPlan"},
    {aeUserPreferences, 0, None, "UserPreferences"},
    {aeFailover, 0, Failover, "Failover"},
    {aeKeepAlive, 0, None, "KeepAlive"},
    {aeSSOHomeRealm, 0, None, "SSOHomeRealm"},
    {aeHandshake, 0, None, "Handshake"},
    {aePasswordExpiry, 0, None, "PasswordExpiry"},
    // Kinds without a handler: the user text message and the screen-pop clients' own event among them.
    {0, 0, None, nullptr},
    {5, 0, None, nullptr},
    {aeAgentInformation, 0, None, nullptr},
    {aeAgentForwarding, 0, None, nullptr},
    {aeUserMessage, 0, None, nullptr},
    {20, 0, None, nullptr},
    {27, 0, None, nullptr},
    {aeSiblingCallInformation, 0, None, nullptr},
    {255, 0, None, nullptr},
    {aeNewConnection, 0, None, nullptr},
    {aePasswordChange, 0, None, nullptr},
    {1000, 0, None, nullptr},
    {-1, 0, None, nullptr},
    // A record event whose object is missing or of another kind runs nothing.
    {aeServerInformation, 0, None, nullptr},
    {aeServerInformation, 0, ServiceStatus, nullptr},
    {aeServiceStatus, 0, Failover, nullptr},
    {aeFailover, 0, ServerInformation, nullptr},
};

TEST(AgentEventDispatch, EachEventRunsItsHandlerWithTheAgentsOwnRecord) {
    gDispatchRecords = {};
    {
        TEventAgent agent(nullptr, false, false);
        for (const TDispatchRow& row : kDispatchTable) {
            SCOPED_TRACE(testing::Message() << "event " << row.Event << ", type " << row.EventType);
            TRecordingEventHandlers handlers;
            const TObject* record = agent.SetCurrent(row.EventType, row.Record);
            GP_DispatchAgentEvent(agent, row.Event, handlers);
            if (!row.Handler) {
                EXPECT_TRUE(handlers.Hits.empty()) << handlers.Hits.front().Handler.toStdString();
                continue;
            }
            ASSERT_EQ(handlers.Hits.size(), 1u);
            EXPECT_EQ(handlers.Hits[0].Handler, QLatin1String(row.Handler));
            // The very object the agent holds, not a copy.
            if (row.Record != None) {
                EXPECT_EQ(handlers.Hits[0].Record, static_cast<const void*>(record));
            }
        }
    }
    // The records stay the agent's: each freed once, with the agent.
    EXPECT_GT(gDispatchRecords.Made, 0);
    EXPECT_EQ(gDispatchRecords.Freed, gDispatchRecords.Made);
}

// The screen-pop clients' side: the events the core passed on, in order.
class TForwardedEvents final : public IScreenPopLink {
public:
    void AgentEventHandled(int32_t agentEventType) override { Events.push_back(agentEventType); }
    bool FindInvokeID(int32_t /*invokeId*/) override { return false; }
    std::vector<int32_t> Events;
};

class ConsoleCoreAgentEvents : public SessionCoreTest {
protected:
    void SetUp() override {
        SessionCoreTest::SetUp();
        gDispatchRecords = {};
        Core = std::make_unique<TConsoleCore>(
            [this](TICDAgentEvent onEvent, TDebugEvent onDebug, TDebugEvent onError) {
                auto agent = std::make_unique<TEventAgent>(nullptr, false, false, onEvent, onDebug, onError);
                Agent = agent.get();
                return agent;
            });
    }
    void TearDown() override {
        Core.reset();
        SessionCoreTest::TearDown();
    }

    TForwardedEvents Forwarded;
    TScopedService<IScreenPopLink> FForwardedService{&Forwarded};
    std::unique_ptr<TConsoleCore> Core;
    TEventAgent* Agent = nullptr;
};

TEST_F(ConsoleCoreAgentEvents, TheTearDownDropsWhatTheAgentRaisesWhileItGoes) {
    ASSERT_EQ(Core->Start(), irStarted);
    ASSERT_NE(Agent, nullptr);
    // Bound: the core's handler runs (the keep-alive counter is cleared) and the event is passed on, as is
    // the user text message, which the console itself does nothing with.
    G_KeepAliveFailCounts[kaCTServer] = 3;
    Agent->Raise(aeKeepAlive);
    Agent->Raise(aeUserMessage);
    EXPECT_EQ(G_KeepAliveFailCounts[kaCTServer], 0);
    EXPECT_EQ(Forwarded.Events, (std::vector<int32_t>{aeKeepAlive, aeUserMessage}));

    // The logout and the disconnect still go out, but their events reach no part of the console.
    Agent->SetSession(true, true);
    Core->UnInitialize_App();
    EXPECT_EQ(Core->Agent(), nullptr);
    EXPECT_EQ(G_OperatorOBJ, nullptr);
    EXPECT_EQ(Forwarded.Events, (std::vector<int32_t>{aeKeepAlive, aeUserMessage}));
    // The record raised while the agent went was freed once, with the agent.
    EXPECT_EQ(gDispatchRecords.Made, 1);
    EXPECT_EQ(gDispatchRecords.Freed, 1);
}

TEST_F(ConsoleCoreAgentEvents, StartResults) {
    // No agent made: no agent to bind or connect.
    Core.reset();
    Core = std::make_unique<TConsoleCore>([](TICDAgentEvent, TDebugEvent, TDebugEvent) { return nullptr; });
    EXPECT_EQ(Core->Start(), irNoAgent);
    EXPECT_EQ(Core->Agent(), nullptr);
    EXPECT_EQ(G_OperatorOBJ, nullptr);
    EXPECT_TRUE(TraceText().contains("The agent could not be created"));

    // A step that raises: written to the trace log with the routine's name.
    Core.reset();
    Core = std::make_unique<TConsoleCore>(
        [](TICDAgentEvent, TDebugEvent, TDebugEvent) -> std::unique_ptr<TICDAgent> {
            throw std::runtime_error("agent refused");
        });
    EXPECT_EQ(Core->Start(), irException);
    EXPECT_EQ(Core->Agent(), nullptr);
    EXPECT_EQ(TraceLines().filter("agent refused"),
              QStringList{QStringLiteral("\"EXCEPTION\",\"TConsoleCore.Initialize_App\",\"agent refused\"")});
}

} // namespace
} // namespace sessiontest
