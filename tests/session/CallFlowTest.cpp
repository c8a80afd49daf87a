// A call's life as the CT server tells it: records made by the simulated server's encoders from its
// scenario kinds, read by the agent's receive walk, dispatched as the main window does, and filed into the
// model by a plain call event filer, handed to the agent events as their call record sink.

#include "BuildFolders.h"
#include "CallModelTestSupport.h"
#include "ct_client/ICDAgent.h"
#include "session/calls/AgentEvents.h"
#include "session/calls/SerialCall.h"
#include "support/FakeCallsServices.h"
#include "support/RecordingCallFiler.h"
#include "tools/ctsim/CtSimRecordKinds.h"
#include "tools/ctsim/CtSimScenario.h"

#include <QFile>

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using sessiontest::CallModelTest;
using sessiontest::FakeCallsHost;
using sessiontest::FakeCallsWindow;
using sessiontest::RecordingCallFiler;

// The operator's own reference. The filer is built with it, and the held step sends the same text
// as CallInstigationData, so the test can recognise this operator's call by it.
constexpr char kOwnReference[] = "AG0001";

// Send turns a JSON step into bytes and hands them to the agent, whose event callback is Dispatch,
// and Dispatch changes the model. All of this happens before Send returns, so expectations can
// stand directly after it.
class CallFlow : public CallModelTest {
protected:
    // The order matters: the base fixture makes the lists that are attached here, and the
    // extension must exist before the filer, which is given a reference to it.
    void SetUp() override {
        CallModelTest::SetUp();
        GP_AttachCallModelToSessionLists();
        Host.RingOnceFn = [this] { ++Rings; };
        Window.ShowIndividualQueuesFn = [] { return true; };
        // The same number as the deviceDDID of the answered and held steps, which ties those
        // records to the agent's own line.
        Host.AgentDDIDFn = [] { return QString("2001"); };
        Window.CallTextFn = [](TCustomCallObject* call) { return QString::number(call->CallID); };
        UI->Components[kOutOfServiceImage].Visible = false;
        Extension = std::make_unique<TExtensionDetails>();
        Filer = std::make_unique<RecordingCallFiler>(*Extension, kOwnReference);
        // The agent reports through three callbacks: events go to Dispatch, the second kind is
        // ignored, and error lines are collected so that both tests can require that there were
        // none.
        Agent = std::make_unique<TICDAgent>(
            nullptr, false, false, [this](TICDAgent* agent, int32_t event) { Dispatch(*agent, event); },
            [](QObject*, const QString&) {}, [this](QObject*, const QString& line) { Errors << line; });
        // The list gets the device as a raw pointer and the fixture never deletes it. DN and DDID
        // are both 7001, the number the parking step names as its device.
        auto* park = new TParkDevice;
        park->UniqueRef = "P1";
        park->DN = "7001";
        park->DDID = "7001";
        ParkDevices.Add(park);
        // With this right off, a later CanRetrieve cannot be true merely because the operator may
        // fetch every parked call.
        Env->AllParkRetrievalRight = false;
    }
    // Users go before what they use: the agent's callback reaches the filer, and the filer refers
    // to the extension. The lists are detached while the base fixture still stands.
    void TearDown() override {
        Agent.reset();
        Filer.reset();
        Extension.reset();
        GP_DetachCallModelFromSessionLists();
        CallModelTest::TearDown();
    }
    // What the main window's agent event dispatch does with these events.
    void Dispatch(TICDAgent& agent, int32_t event) {
        // The properties are copied from the agent for each event, also for those ignored below.
        // The call branch does not use them but takes the agent's current call record.
        const TAgentEventProps props = TAgentEventProps::FromAgent(agent);
        switch (event) {
        case aeAgentQueue:
            EVT_Process_Agent_Queue(props);
            break;
        case aeQueueInformation:
            EVT_Process_ICD_Queue(props);
            break;
        case aeDeviceSnapshot:
            EVT_Process_Device_SnapShot(props);
            break;
        case aeCallInformation:
            EVT_Process_Agent_Call(*Filer, agent.CallRecord(), event);
            break;
        default:
            break;
        }
    }
    // One record of the simulated server, given as its scenario step, through the agent's walk.
    void Send(const char* json) {
        QJsonParseError error;
        // A failed ASSERT leaves only this helper: malformed JSON sends nothing, and the calling
        // test is marked as failed but runs on.
        const QJsonObject record = QJsonDocument::fromJson(json, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << json;
        Send(record);
    }
    void Send(const QJsonObject& record) {
        // The encoded bytes are a local, so the agent may use the pointer only until
        // ClientReceiveEvent returns.
        const QByteArray bytes = Kinds.Encode(record, {});
        Agent->ClientReceiveEvent(nullptr, bytes.constData(), uint32_t(bytes.size()));
    }
    QString ParkDescription() {
        QString text;
        ParkDevices.FindDevice("7001")->GetDescriptionText(text);
        return text;
    }

    // The fakes stand before their registrations because members are destroyed in reverse: each
    // service is unregistered before the object behind it goes.
    FakeCallsHost Host;
    FakeCallsWindow Window;
    TScopedService<ICallsHost> HostRegistration{&Host};
    TScopedService<ICallsWindow> WindowRegistration{&Window};
    ctsim::TCtSimRecordKinds Kinds;
    std::unique_ptr<TExtensionDetails> Extension;
    std::unique_ptr<RecordingCallFiler> Filer;
    std::unique_ptr<TICDAgent> Agent;
    QStringList Errors;
    int Rings = 0;
};

// Call 501 goes through every stage while 502 stays queued until the end, so each step also shows
// that the other call is left alone.
TEST_F(CallFlow, QueuedAnsweredHeldParkedAndFinished) {
    // The operator's queues: an ACD queue and the service queue for held and parked calls.
    Send(R"({"kind":"agentQueueInfo","queueReference":"Q1","name":"Sales","statusCode":1,"dataState":1,
             "itemType":6,"internalPhraseReference":"PI","externalPhraseReference":"PE"})");
    Send(R"({"kind":"agentQueueInfo","queueReference":"SQ","name":"Held calls","statusCode":1,"dataState":1,
             "itemType":7})");
    Send(R"({"kind":"queueInfo","queueReference":"Q1","name":"Sales","location":"RRG1","statusCode":1,
             "dataState":1,"itemType":1})");
    ASSERT_NE(Queues->FindQueue("Q1"), nullptr);
    ASSERT_NE(ServiceQueues.Find("SQ"), nullptr);
    EXPECT_EQ(QueueLocations.IndexByRRG("RRG1"), 0);

    // Two calls queue; only the first rings at once; the higher priority stands first.
    Send(R"({"kind":"callInfo","callCategory":1,"callStatus":8,"callQueuedTime":4,"deviceDDID":"",
             "callInformation":{"CallIdentifier":501,"CallInbound":true,"CallPriority":3,
             "CallDestinationUnique":"Q1","CallCLI":"01234567890","CallRoutingTag":"{r+}VIP"}})");
    Send(R"({"kind":"callInfo","callCategory":1,"callStatus":8,"deviceDDID":"",
             "callInformation":{"CallIdentifier":502,"CallInbound":true,"CallPriority":1,
             "CallDestinationUnique":"Q1","CallCLI":"0207"}})");
    EXPECT_EQ(Rings, 1);
    TQueueObject* sales = Queues->FindQueue("Q1");
    ASSERT_EQ(sales->QueueCalls.Count(), 2);
    // 502 came later but has priority 1 against 3. Priority leads the sort key as text, and "01"
    // sorts before "03".
    EXPECT_EQ(sales->QueueCalls.Items(0)->CallID, 502);
    EXPECT_EQ(Queues->AllQueues->QueueCalls.Items(1)->CallID, 501);
    TCustomQueueCall* vip = Queues->GetQueuedCall(501);
    EXPECT_EQ(vip->RoutingTag(), "VIP");
    EXPECT_TRUE(vip->PriorityFlagged());
    // The call only borrows the colour pair; the queue owns it.
    EXPECT_EQ(vip->QueueColour, sales->Colour.get());
    EXPECT_EQ(vip->QueuedSeconds, 4);

    // Answered on the logged-in line.
    Send(R"({"kind":"callInfo","callCategory":1,"callStatus":2,"deviceDDID":"2001",
             "callInformation":{"CallIdentifier":501,"CallInbound":true,"CallDestinationUnique":"Q1",
             "CallCLI":"01234567890"}})");
    // The answered call must leave both its queue and the combined list, where only 502 remains.
    EXPECT_EQ(Queues->GetQueuedCall(501), nullptr);
    EXPECT_EQ(Queues->AllQueues->QueueCalls.Count(), 1);
    TLocalCall* local = Extension->FindCall(501);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(Extension->ActiveLine, Extension->LoggedInLine);
    EXPECT_EQ(Extension->ActiveDDID, "2001");
    EXPECT_EQ(local->Line, Extension->LoggedInLine);
    EXPECT_EQ(local->Line->LineCalls, std::vector<TLocalCall*>{local});
    EXPECT_EQ(local->Line->ActiveCall(), local);
    EXPECT_EQ(Filer->CurrentCallRows, QList<int32_t>{501});
    // Set by hand, so that the held step can show that the pointer is cleared when the local call
    // is freed. From then on the variable local must not be used either.
    Extension->CurrentCall = local;

    // Held: the call moves into the service queue.
    Send(R"({"kind":"callInfo","callCategory":1,"callStatus":8,"deviceDDID":"2001",
             "callInformation":{"CallIdentifier":501,"CallInbound":true,"CallDestinationUnique":"SQ",
             "CallInstigationData":"AG0001","CallCLI":"01234567890"},
             "packets":[{"type":0,"label":"Console_CallReason","data":"Held"},
                        {"type":0,"label":"Console_SerialCallNumList","data":"\"201=Ann Lee\",202=Bob,0"}]})");
    EXPECT_EQ(Extension->FindCall(501), nullptr);
    EXPECT_TRUE(Filer->CurrentCallRows.isEmpty());
    EXPECT_EQ(Extension->CurrentCall, nullptr); // the freed local call left no pointer behind
    ASSERT_EQ(ServiceQueues.ServiceCalls.Count(), 1);
    // This pointer is kept for the parked step, which must update the same object and not put a
    // new one in its place.
    TCustomQueueCall* held = ServiceQueues.ServiceCalls.Items(0);
    EXPECT_EQ(held->CallReason, "Held");
    EXPECT_EQ(held->InstigatorRef, kOwnReference);
    auto* serial = dynamic_cast<TSerialCall*>(held->SerialCall.get());
    ASSERT_NE(serial, nullptr);
    // The packet lists its numbers between commas. The quotes round the first entry are dropped,
    // and the closing 0 does not become a number.
    EXPECT_EQ(serial->Numbers, (QStringList{"201=Ann Lee", "202=Bob"}));

    // Parked on 7001 by this operator.
    Send(R"({"kind":"callInfo","callCategory":1,"callStatus":8,"deviceDDID":"7001",
             "callInformation":{"CallIdentifier":501,"CallInbound":true,"CallDestinationUnique":"SQ",
             "CallCLI":"01234567890"},
             "packets":[{"type":0,"label":"Console_CallReason","data":"Parked"},
                        {"type":0,"label":"Console_CallForName","data":"Bob"}]})");
    TParkDevice* park = ParkDevices.FindDevice("7001");
    // The parking record carries no CallInstigationData; the operator's reference came with the
    // held step. The device is found through deviceDDID 7001.
    EXPECT_TRUE(park->IsState(pdsInUseByMe));
    EXPECT_EQ(park->ParkedCall(), held);
    EXPECT_TRUE(park->CanRetrieve());
    // The parts of the description are divided by ¬ after a leading ~. The number comes from
    // CallCLI and the name from the Console_CallForName packet.
    EXPECT_EQ(ParkDescription(), "~¬Call From 01234567890¬Call For Bob");

    // Finished: every list is empty and every object freed (ASan checks).
    for (const char* finish :
         {R"({"kind":"callInfo","callStatus":6,"callInformation":{"CallIdentifier":501}})",
          R"({"kind":"callInfo","callStatus":6,"callInformation":{"CallIdentifier":502}})"})
        Send(finish);
    EXPECT_EQ(ServiceQueues.ServiceCalls.Count(), 0);
    EXPECT_EQ(Queues->AllQueues->QueueCalls.Count(), 0);
    EXPECT_EQ(sales->QueueCalls.Count(), 0);
    EXPECT_EQ(Extension->Calls.Count(), 0);
    // The park device outlives its call, so its pointer to the call must be cleared when the call
    // is freed.
    EXPECT_EQ(park->ParkedCall(), nullptr);
    EXPECT_TRUE(park->IsState(pdsFree));
    EXPECT_EQ(ParkDescription(), "~Available¬¬¬");
    // Two queued, one answered, one held, one parked and two finished make 7. The three queue
    // records at the start do not pass through the filer.
    EXPECT_EQ(Filer->Filed, 7);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// The scenario ends with the model empty, so the stages in between are looked at after each event
// and remembered in local variables.
TEST_F(CallFlow, TheCallFlowScenarioOfTheSimulatedServerEndsWithAnEmptyModel) {
    QFile file(testsupport::SourcePath(QStringLiteral("tools/ctsim/scenarios/call_flow.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ctsim::TCtSimScenario scenario;
    QString error;
    ASSERT_TRUE(ctsim::TCtSimScenario::Parse(file.readAll(), {}, scenario, error)) << error.toStdString();
    // Only this test lets the host give out the extension; the other one leaves the function
    // unset.
    Host.ExtensionFn = [this] { return Extension.get(); };
    int32_t answeredOnLine = 0, parked = 0;
    for (const ctsim::TCtSimEvent& event : scenario.Events) {
        for (const QJsonValue& record : event.Send)
            Send(record.toObject());
        // Overwritten each time 501 is found on the extension, so the value kept is that of the
        // last event at which it was still there.
        if (Extension->FindCall(501))
            answeredOnLine = Extension->FindCall(501)->Line == Extension->LoggedInLine;
        // This counts events, not records: an event may send several records, and the device is
        // looked at only after the last of them.
        if (ParkDevices.FindDevice("7001")->IsState(pdsInUseByMe)) ++parked;
    }
    EXPECT_EQ(Queues->GetCount(), 1);
    EXPECT_EQ(Rings, 1);
    EXPECT_TRUE(answeredOnLine);
    // Exactly one event may leave the device in use by this operator. A call that stayed parked
    // over a further event would give 2.
    EXPECT_EQ(parked, 1);
    EXPECT_EQ(Queues->AllQueues->QueueCalls.Count(), 0);
    EXPECT_EQ(ServiceQueues.ServiceCalls.Count(), 0);
    EXPECT_EQ(Extension->Calls.Count(), 0);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

} // namespace
