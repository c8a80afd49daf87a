// The call model inside the console core: its lists as the session's globals, the operator's extension
// in the environment, the questions of the reply handling, the failover and the logout, and the core's
// queue and snapshot events over a live simulated CT server.

#include "ConsoleCoreTestSupport.h"

#include "ct_client/codes/ICDCodes.h"
#include "session/calls/AgentEvents.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/MessageDeviceSnapShot.h"
#include "session/calls/ParkDevices.h"
#include "session/calls/QueueCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"
#include "session/connection/ConnectionServices.h"
#include "session/core/ConsoleCoreCalls.h"
#include "session/environment/LocalEnvironmentSlots.h"
#include "session/links/CallHandlingLink.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/threads/SnapShotTransaction.h"

#include <QJsonArray>

namespace sessiontest {
namespace {

// The call handling's rows of the held calls: each update noted as call id * 10 + mode.
class HeldCallRows final : public ICallHandlingLink {
public:
    void RefreshToolButtonsForSelection() override {}
    void SetupCallParkType(bool) override {}
    void LogRolePermissions() override {}
    void UpdateParkedCalls(TParkDevice*) override {}
    bool IsServiceDevice(const QString&) override { return false; }
    void PrepareBatchDataToCall(const QString&, const QString&, int32_t, bool) override {}
    void AddDataToCall(TLocalCall*, int32_t, const QString&, bool, const QString&) override {}
    bool AreCallsParkedByMe() override { return false; }
    void UpdateHeldCallDisplay(TCustomCallObject* call, int32_t mode) override {
        Shown.push_back(call->CallID * 10 + mode);
    }
    void SendPageMessage(TCustomCallObject*, const QString&) override {}

    std::vector<int32_t> Shown;
};

// ---- Start-up wiring, without a server ---------------------------------------------------------------

class CoreCallModel : public SessionCoreTest {
protected:
    void SetUp() override {
        SessionCoreTest::SetUp();
        Core = std::make_unique<TConsoleCore>();
    }
    void TearDown() override {
        Core.reset();
        SessionCoreTest::TearDown();
    }
    TConsoleCoreCalls& Calls() { return Core->Calls(); }
    TExtensionDetails& Extension() { return *Env->Extension; }
    static TLocalCall* NewLocalCall(int32_t callID, const QString& ddid, int32_t status,
                                    int32_t queueKind = -1) {
        auto* call = new TLocalCall;
        call->CallID = callID;
        call->DeviceDDID = ddid;
        call->SetCallStatus(status);
        call->QueueLocation = queueKind;
        return call;
    }
    static TQueueCall* NewQueueCall(int32_t callID, const QString& queueRef) {
        auto* call = new TQueueCall;
        call->CallID = callID;
        call->DestinationUnique = queueRef;
        return call;
    }
    // A line for the calls, as a device snapshot of the operator's own phone makes it.
    void AddLine(const QString& ddid) {
        Extension().SetLoggedInDDID(ddid);
        TICDDeviceSnapshot snapshot;
        snapshot.DDID = ddid;
        snapshot.CT_Monitor_Ind = true;
        snapshot.Service_Ind = true;
        Extension().UpdateLine(snapshot);
    }

    std::unique_ptr<TConsoleCore> Core;
};

TEST_F(CoreCallModel, TheSessionsListsAndExtensionLiveWithTheCore) {
    EXPECT_EQ(G_QueuesList, &Calls().Queues());
    EXPECT_EQ(G_ServiceQueueList, &Calls().ServiceQueues());
    EXPECT_EQ(G_QueueLocationList, &Calls().QueueLocations());
    EXPECT_EQ(G_ColleagueList, &Calls().Colleagues());
    EXPECT_EQ(G_CallParkDeviceList, &Calls().ParkDevices());
    // The environment made before the core got its extension; the agent events reach it.
    ASSERT_NE(Env->Extension, nullptr);
    EXPECT_EQ(GP_Service<ICallsHost>().Extension(), Env->Extension.get());
    EXPECT_EQ(GP_FindService<IReplyCallModel>(), &Calls());
    // A new queue takes its colour from the user preferences (none for a bad value); the call model
    // finds it in the session's queues list.
    G_DBUserPreferences->QueueColours = QStringList{"Q0=12", "Q1=255", "Q2=red"};
    Calls().Queues().AddQueue("Q1", "Sales", 6, "", "", "");
    Calls().Queues().AddQueue("Q2", "Support", 6, "", "", "");
    EXPECT_EQ(Calls().Queues().FindQueue("Q1")->Colour->Colour(), 255);
    EXPECT_EQ(Calls().Queues().FindQueue("Q2")->Colour->Colour(), clNone);
    ASSERT_NE(GP_FindService<ICallModelLists>(), nullptr);
    EXPECT_EQ(GP_Service<ICallModelLists>().FindQueueColour("Q1"),
              Calls().Queues().FindQueue("Q1")->Colour.get());
    // The login hands the extension its line.
    GP_Service<IConnectionSession>().SetExtensionLogin("2001", "SEP00AA");
    EXPECT_EQ(Extension().LoggedInDDID, "2001");
    EXPECT_EQ(Extension().DeviceInfo, "SEP00AA");

    Calls().Queues().AddCall("Q1", NewQueueCall(900, "Q1"));
    Core.reset();
    // Nothing points at the freed lists, and the extension went with its calls.
    EXPECT_EQ(G_QueuesList, nullptr);
    EXPECT_EQ(G_ServiceQueueList, nullptr);
    EXPECT_EQ(G_QueueLocationList, nullptr);
    EXPECT_EQ(G_ColleagueList, nullptr);
    EXPECT_EQ(G_CallParkDeviceList, nullptr);
    EXPECT_EQ(GP_FindService<ICallModelLists>(), nullptr);
    EXPECT_EQ(Env->Extension, nullptr);
    EXPECT_EQ(GP_FindService<IReplyCallModel>(), nullptr);
    EXPECT_EQ(GP_FindService<ICallsHost>(), nullptr);
    EXPECT_EQ(GP_FindService<ISessionObjectFactory>(), nullptr);
}

TEST_F(CoreCallModel, AnEnvironmentMadeLaterGetsAnExtensionToo) {
    Env.reset();
    Env = std::make_unique<TLocalEnvironment>();
    ASSERT_NE(Env->Extension, nullptr);
    EXPECT_EQ(TConsoleCoreCalls::Extension(), Env->Extension.get());
}

// "The operator has calls" for the failover and the logout.
TEST_F(CoreCallModel, ActiveCallsSkipOnlyRingingForcedDeliveryCalls) {
    struct {
        int32_t Status;
        int32_t QueueKind;
        bool Active;
    } const table[] = {
        {ICDAC_STATUS_ALERTING, 11, false}, // put through by the server, not yet taken
        {ICDAC_STATUS_CONNECTED, 11, true},
        {ICDAC_STATUS_ALERTING, 6, true},
        {ICDAC_STATUS_HELD, -1, true},
    };
    AddLine("2001");
    EXPECT_FALSE(Calls().ActiveCalls(true));
    EXPECT_FALSE(Calls().ActiveCalls(false));
    int32_t id = 1;
    for (const auto& row : table) {
        Extension().AddCall(NewLocalCall(id, "2001", row.Status, row.QueueKind));
        EXPECT_TRUE(Calls().ActiveCalls(true)) << id;
        EXPECT_EQ(Calls().ActiveCalls(false), row.Active) << id;
        Extension().DeleteCall(id++);
    }
    // Calls in progress are the calls feature's, not the window's.
    struct : ICallListCounts {
        int32_t ActiveCallCount() const override { return 0; }
        std::vector<TCallProgressRow> CallProgressRows() const override { return Rows; }
        std::vector<TCallProgressRow> Rows;
    } lists;
    Core->SetCallsFeature(nullptr, &lists);
    EXPECT_FALSE(Calls().HasCallsInProgress());
    lists.Rows.push_back(TCallProgressRow{});
    EXPECT_TRUE(Calls().HasCallsInProgress());
    Core->SetCallsFeature(nullptr, nullptr);
}

TEST_F(CoreCallModel, TheClearDownEmptiesEveryListAndLeavesNoPointerBehind) {
    AddLine("2001");
    Calls().Queues().AddQueue("Q1", "Sales", 6, "", "", "");
    Calls().Queues().AddCall("Q1", NewQueueCall(10, "Q1"));
    auto* held = new TServiceQCall;
    held->CallID = 11;
    Calls().ServiceQueues().ServiceCalls.Insert(held);
    auto* entry = new TICDQueue;
    entry->Reference = "SQ";
    Calls().ServiceQueues().Add("SQ", entry);
    auto* location = new TICDQueue;
    location->Reference = "Q1";
    location->RRG = "RRG1";
    Calls().QueueLocations().AddEntry(location);
    auto* colleague = new TColleague;
    colleague->AgentRef = "AG2";
    Calls().Colleagues().Add("AG2", colleague);
    auto* park = new TParkDevice;
    park->UniqueRef = "P1";
    park->DN = park->DDID = "7001";
    Calls().ParkDevices().Add(park);
    park->SetParkedCall(held, pdsInUseByMe);
    TLocalCall* local = NewLocalCall(12, "2001", ICDAC_STATUS_CONNECTED);
    Extension().AddCall(local);
    Extension().CurrentCall = local;
    held->Marks.Displayed = true;

    Calls().ClearDownCallModel();
    EXPECT_EQ(Calls().Queues().GetCount(), 0);
    EXPECT_EQ(Calls().Queues().AllQueues->QueueCalls.Count(), 0);
    EXPECT_EQ(Calls().ServiceQueues().ServiceCalls.Count(), 0);
    EXPECT_EQ(Calls().ServiceQueues().GetCount(), 0);
    EXPECT_EQ(Calls().QueueLocations().GetCount(), 0);
    EXPECT_EQ(Calls().QueueLocations().IndexByRRG("RRG1"), -1);
    EXPECT_EQ(Calls().Colleagues().GetCount(), 0);
    EXPECT_EQ(Calls().ParkDevices().GetCount(), 0);
    EXPECT_EQ(Calls().ParkDevices().FindByDN("7001"), nullptr);
    EXPECT_EQ(Extension().Calls.Count(), 0);
    EXPECT_EQ(Extension().CurrentCall, nullptr);
    EXPECT_FALSE(Calls().ActiveCalls(true));
    // The lists take the next login's download again.
    Calls().Queues().AddQueue("Q1", "Sales", 6, "", "", "");
    EXPECT_EQ(Calls().Queues().GetCount(), 1);
}

// The reply handling's questions, answered from the model; marks go with their call.
TEST_F(CoreCallModel, TheReplyHandlingReadsAndMarksTheModelsCalls) {
    IReplyCallModel& model = Calls();
    AddLine("2001");
    TLocalCall* local = NewLocalCall(21, "2001", ICDAC_STATUS_CONNECTED);
    local->SetCallType(2);
    local->ParkForHdrRef = "HDR";
    Extension().AddCall(local);
    int32_t status = 0, callType = 0;
    ASSERT_TRUE(model.FindCall(21, status, callType));
    EXPECT_EQ(status, ICDAC_STATUS_CONNECTED);
    EXPECT_EQ(callType, 2);
    EXPECT_FALSE(model.FindCall(99, status, callType));
    EXPECT_TRUE(model.MarkCallRecorded(21));
    EXPECT_TRUE(local->Recording);
    EXPECT_FALSE(model.MarkCallRecorded(99));

    const TMoveCallFacts facts = model.MoveCallFacts(local);
    EXPECT_EQ(facts.CallID, 21);
    EXPECT_TRUE(facts.HasLine);
    EXPECT_EQ(facts.LineDDID, "2001");
    EXPECT_EQ(facts.ParkForHdrRef, "HDR");
    EXPECT_TRUE(facts.Found);
    model.SetBlindTransferMark(local, true);
    EXPECT_TRUE(model.BlindTransferMark(local));

    // The request tracking may still name a moved call that has gone: it reads as not found.
    Extension().DeleteCall(21);
    EXPECT_FALSE(model.MoveCallFacts(local).Found);
    EXPECT_FALSE(model.MoveCallFacts(local).HasLine);
    EXPECT_FALSE(model.BlindTransferMark(local));
    model.SetPendingMove(local, true); // ignored, no mark made for a freed call

    Calls().Queues().AddQueue("Q1", "Sales", 6, "", "", "");
    Calls().Queues().AddCall("Q1", NewQueueCall(22, "Q1"));
    EXPECT_EQ(model.IncFailedAnswerCount(22), 1);
    EXPECT_EQ(model.IncFailedAnswerCount(22), 2);
    EXPECT_EQ(model.IncFailedAnswerCount(99), -1);

    auto* entry = new TICDQueue;
    entry->Reference = "SQ";
    Calls().ServiceQueues().Add("SQ", entry);
    auto* held = new TServiceQCall;
    held->CallID = 23;
    held->CallReason = "Held";
    held->CallForExt = "2002";
    Calls().ServiceQueues().ServiceCalls.Insert(held);
    HeldCallRows rows;
    TScopedService<ICallHandlingLink> rowsService(&rows);
    model.UpdateHeldCallDisplay(23, 0);
    TServiceQCallFacts service;
    ASSERT_TRUE(model.FindServiceQCall(23, service));
    EXPECT_EQ(service.CallReason, "Held");
    EXPECT_EQ(service.CallForExt, "2002");
    // A shown row is no reason to take it away when the completion is confirmed: only the mark says so.
    EXPECT_FALSE(service.RemoveOnCompletion);
    held->Marks.RemoveOnCompletion = true;
    ASSERT_TRUE(model.FindServiceQCall(23, service));
    EXPECT_TRUE(service.RemoveOnCompletion);
    model.SetCallCause(23, -1);
    EXPECT_EQ(held->Cause(), -1);
    EXPECT_EQ(model.ServiceQueueCount(), 1);
    EXPECT_EQ(model.FirstServiceQueueRef(), "SQ");
    EXPECT_EQ(rows.Shown, std::vector<int32_t>{230});
    EXPECT_FALSE(model.FindServiceQCall(99, service));

    // The operator's calls are counted in the calls feature's lists.
    struct : ICallListCounts {
        int32_t ActiveCallCount() const override { return 2; }
        std::vector<TCallProgressRow> CallProgressRows() const override { return {}; }
    } lists;
    EXPECT_EQ(model.CurrentCallCount(), 0);
    Core->SetCallsFeature(nullptr, &lists);
    EXPECT_EQ(model.CurrentCallCount(), 2);
    Core->SetCallsFeature(nullptr, nullptr);
}

// What the completion's confirmation does with a service-queue call depends on the marks the call
// handling set on the call: whether the operator took it back and whether the operator keeps seeing it as
// a camped-on or serial call.
TEST_F(CoreCallModel, TheCompletionReadsTheCallsOwnRecallAndDisplayMarks) {
    struct MarkCase {
        const char* Name;
        bool Recalled, Campon, Serial;
    };
    const MarkCase cases[] = {{"none", false, false, false},
                              {"taken back", true, false, false},
                              {"camped-on kept in view", true, true, false},
                              {"serial call kept in view", false, false, true}};
    IReplyCallModel& model = Calls();
    int32_t callID = 40;
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* call = new TServiceQCall;
        call->CallID = ++callID;
        call->Marks.UserRecalled = c.Recalled;
        call->Marks.UserDisplayCampon = c.Campon;
        call->Marks.UserDisplaySerialCall = c.Serial;
        Calls().ServiceQueues().ServiceCalls.Insert(call);
        TServiceQCallFacts facts;
        ASSERT_TRUE(model.FindServiceQCall(callID, facts));
        EXPECT_EQ(facts.UserRecalled, c.Recalled);
        EXPECT_EQ(facts.UserDisplayCampon, c.Campon);
        EXPECT_EQ(facts.UserDisplaySerialCall, c.Serial);
    }
}

// ---- The call flow over a live simulated server ---------------------------------------------------------

class CoreCallFlow : public CoreSimTest {
protected:
    void SetUp() override {
        CoreSimTest::SetUp();
        if (IsSkipped()) return;
        // The call-flow scenario's operator and phone without its scripted steps: each test pushes its own
        // records.
        TakeCallFlowScenario();
        ASSERT_FALSE(HasFailure());
        StartServer();
        ASSERT_FALSE(HasFatalFailure());
        NewCore("127.0.0.1", Server->Port());
        OverrideStartDownload([] {});
        // The park devices come with the logon download.
        auto* park = new TParkDevice;
        park->UniqueRef = "P1";
        park->DN = park->DDID = "7001";
        Calls().ParkDevices().Add(park);
        Env->AllParkRetrievalRight = false;
    }
    void TearDown() override {
        DownloadOverride.reset();
        Core.reset();
        GP_ResetRuntimeEventHandlers();
        CoreSimTest::TearDown();
    }

    TConsoleCoreCalls& Calls() { return Core->Calls(); }
    TExtensionDetails& Extension() { return *Env->Extension; }
    TQueuesList& Queues() { return Calls().Queues(); }

    void LogIn() {
        Connect();
        ASSERT_FALSE(HasFatalFailure());
        SendLogin();
        ASSERT_TRUE(WaitFor([&] {
            return Core->Agent()->LoggedIn() && UI.StatusPanels[0].contains("logged in");
        })) << Log();
    }
    // Records on the live connection, as the server sends them on its own.
    void Push(const QJsonArray& records) {
        ctsim::TCtSimSession* session = Server->LastSession();
        ASSERT_NE(session, nullptr);
        session->SendKinds(records, 0);
    }
    static QJsonObject Record(const char* json) { return QJsonDocument::fromJson(json).object(); }
};

// A device call snapshot's messages reach the runtime events thread's snapshot transaction, as the
// busy lamp field later applies them.
TEST_F(CoreCallFlow, MessagesOfADeviceSnapshotReachTheSnapshotTransaction) {
    std::vector<std::unique_ptr<TObject>> applied;
    int transactions = 0;
    GP_RegisterRuntimeEventHandler(
        retCallDeviceSnapShot, [&](TRuntimeEventsThread&, TRuntimeEventItem& item) {
            ++transactions;
            if (auto* transaction = dynamic_cast<TSnapShotTransaction*>(item.Data.get()))
                for (auto& snapshot : transaction->Snapshots)
                    applied.push_back(std::move(snapshot));
        });
    LogIn();
    Push(QJsonArray{
        Record(R"({"kind":"broadcast80"})"),
        Record(R"({"kind":"deviceCallSnapshot","device":"2001","elementType":3,"instanceReference":"I1",
                   "calls":[{"callIdentifier":601,"kind":2,"values":[1,2,3],"texts":["a","b"]}],
                   "messages":[{"text":"Call Reception","kind":2,"value1":601,"value2":4,"byte":1,
                                "text1":"Ann","text2":"Sales"},
                               {"text":"Gone","kind":1}]})"),
        Record(R"({"kind":"broadcast81"})"),
    });
    ASSERT_TRUE(WaitFor([&] { return transactions == 1; })) << Log();
    ASSERT_EQ(applied.size(), 3u);
    EXPECT_NE(dynamic_cast<TCallDeviceSnapShot*>(applied[0].get()), nullptr);
    auto* message = dynamic_cast<TMessageDeviceSnapShot*>(applied[1].get());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->DDID, "2001");
    EXPECT_EQ(message->MessageCallID(), 601);
    EXPECT_EQ(message->MessageText, "Call Reception");
    EXPECT_EQ(message->OrderValue, 4);
    EXPECT_TRUE(message->OrderFlag);
    EXPECT_EQ(message->Text2, "Sales");
    QString key;
    message->GetSortKey(key);
    EXPECT_EQ(key, "0400");
    // A dropped message carries no details of its own.
    auto* gone = dynamic_cast<TMessageDeviceSnapShot*>(applied[2].get());
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->MessageState, 1);
    EXPECT_FALSE(gone->CanReclaim());
}

// During a failover the queue and snapshot events change nothing; colleague events and the snapshot
// transaction's start and end still apply.
TEST_F(CoreCallFlow, QueueAndSnapshotEventsWaitOutAFailover) {
    std::vector<size_t> transactions; // the snapshots each transaction brought
    GP_RegisterRuntimeEventHandler(
        retCallDeviceSnapShot, [&](TRuntimeEventsThread&, TRuntimeEventItem& item) {
            auto* transaction = dynamic_cast<TSnapShotTransaction*>(item.Data.get());
            transactions.push_back(transaction ? transaction->Snapshots.size() : 0);
        });
    const QJsonArray snapshot{Record(R"({"kind":"broadcast80"})"),
                              Record(R"({"kind":"deviceCallSnapshot","device":"2001","elementType":3,
                                         "instanceReference":"I1","messages":[{"text":"M","kind":2}]})"),
                              Record(R"({"kind":"broadcast81"})")};
    LogIn();
    Conn().ServerStates.Include(ssFailover);
    QJsonArray records{
        Record(R"({"kind":"agentQueueInfo","queueReference":"Q9","name":"Late","statusCode":1,"dataState":1,
                   "itemType":6})"),
        Record(R"({"kind":"queueInfo","queueReference":"Q9","name":"Late","location":"RRG9","statusCode":1,
                   "dataState":1,"itemType":1})"),
    };
    const QJsonObject ownPhone = Record(R"({"kind":"deviceSnapshot","elementType":3,"ddid":"2001","dn":"2001",
                                            "rid":"SEP001122334455","lid":1,"flags":3})");
    records.append(ownPhone);
    for (const QJsonValue& record : snapshot)
        records.append(record);
    records.append(Record(R"({"kind":"colleagueInfo","agentReference":"AG7","name":"Other","extension":"2007",
                              "statusCode":1})"));
    Push(records);
    ASSERT_TRUE(WaitFor([&] { return Calls().Colleagues().Find("AG7") && transactions.size() == 1; }))
        << Log();
    EXPECT_EQ(transactions[0], 0u);
    EXPECT_EQ(Queues().FindQueue("Q9"), nullptr);
    EXPECT_EQ(Calls().QueueLocations().GetCount(), 0);
    EXPECT_EQ(Extension().LoggedInLine, nullptr);

    Conn().ServerStates.Exclude(ssFailover);
    QJsonArray after = snapshot;
    after.append(ownPhone);
    Push(after);
    ASSERT_TRUE(WaitFor([&] { return transactions.size() == 2; })) << Log();
    EXPECT_EQ(transactions[1], 1u);
    EXPECT_NE(Extension().LoggedInLine, nullptr);
}

// The operator's ready state reads the connections' server state through the core.
TEST_F(CoreCallFlow, TheReadyStateShowsTheServerStateOfTheConnections) {
    struct {
        std::vector<TServerState> States;
        const char* Panel;
    } const table[] = {
        {{}, "Ready."},
        {{ssPublisherAvailable}, "Publisher is now online"},
        {{ssPartialFailover}, "Ready."}, // still on the publisher
    };
    LogIn();
    ASSERT_TRUE(Conn().IsConnectedToPublisher());
    for (const auto& row : table) {
        for (TServerState state : row.States)
            Conn().ServerStates.Include(state);
        UI.StatusPanels[1].clear();
        Push(QJsonArray{Record(R"({"kind":"agentStatus","statusCode":2})")});
        ASSERT_TRUE(WaitFor([&] { return !UI.StatusPanels[1].isEmpty(); })) << Log();
        EXPECT_EQ(UI.StatusPanels[1], row.Panel);
        for (TServerState state : row.States)
            Conn().ServerStates.Exclude(state);
    }
}

} // namespace
} // namespace sessiontest
