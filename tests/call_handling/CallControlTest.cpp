// The operator's call-control, park and page requests in the console core against the simulated CT
// server: the calls are filed by the call event hub from records the server pushes, the procedures send
// their requests, and the test reads what the server received and what the model holds afterwards.

#include "CTITestSupport.h"
#include "CallEventHubFlow.h"
#include "CallRequestLines.h"
#include "support/FakeLinks.h"

#include "cti/CTIServer.h"
#include "tools/ctsim/cti/CtSimCTIServer.h"

#include "call_handling/CallControl.h"
#include "call_handling/CallControlSupport.h"
#include "call_handling/CallControlWindow.h"
#include "call_handling/CallEventHub.h"
#include "call_handling/CallHandlingLink.h"
#include "call_handling/DialKey.h"
#include "call_handling/DialKeyDestination.h"
#include "call_handling/ParkPage.h"
#include "core/StringConstants.h"
#include "ct_client/CallControlRecords.h"
#include "ct_client/CallInfoRecords.h"
#include "ct_client/DirectoryRequestRecords.h"
#include "ct_client/Permissions.h"
#include "ct_client/codes/ICDCodes.h"
#include "platform/Clock.h"
#include "presence/fake/RecordingBLFDevice.h"
#include "presence/model/DeviceSnapShot.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/ParkDevices.h"
#include "session/calls/QueueCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"
#include "session/core/ConsoleCoreCalls.h"
#include "session/download/ResourceGroupsList.h"
#include "session/links/BLFListsLink.h"
#include "session/messages/InvokeIDs.h"
#include "session/threads/AppTimer.h"
#include "session/threads/UtilityThreads.h"
#include "settings/DBLayoutList.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <set>

namespace sessiontest {
namespace {

// Request record types as the server receives them.
constexpr uint16_t kPickupCall = 99;
constexpr uint16_t kDeallocateCall = 120;
constexpr uint16_t kCompleteCall = 123;
constexpr uint16_t kAssignCallState = 135;
constexpr uint16_t kPageMessage = 301;
constexpr uint16_t kRecallMessage = 304;

using requestlines::Decode;
using requestlines::kAcceptQueueCall;
using requestlines::kAttachQueuedData;
using requestlines::kCallRequest;
using requestlines::kDeleteData;
using requestlines::kDeviceBatch;
using requestlines::kMoveCall;
using requestlines::kParkCall;

// An agent that can be told to leave a request unsent, as when the connection is gone.
class ControlAgent final : public TICDAgent {
public:
    using TICDAgent::SetPermissions;
    using TICDAgent::TICDAgent;

    std::set<QString> Unsent;

    int32_t ICDAcceptQueueCall(int32_t& invokeId, const QString& queue, int32_t callId) override {
        return Unsent.count("accept") ? Fail(invokeId)
                                      : TICDAgent::ICDAcceptQueueCall(invokeId, queue, callId);
    }
    int32_t ICDRequestMoveCall(int32_t& invokeId, int32_t callId, const QString& queue, const QString& second,
                               const QString& device) override {
        return Unsent.count("move") ? Fail(invokeId)
                                    : TICDAgent::ICDRequestMoveCall(invokeId, callId, queue, second, device);
    }
    int32_t RequestParkCall(int32_t& invokeId, int32_t callId, const QString& park, const QString& queue,
                            const QString& second, const QString& device) override {
        return Unsent.count("park")
                   ? Fail(invokeId)
                   : TICDAgent::RequestParkCall(invokeId, callId, park, queue, second, device);
    }
    int32_t ClearCall(int32_t& invokeId, const QString& device, int32_t callId, int32_t trailing) override {
        return Unsent.count("clear") ? Fail(invokeId)
                                     : TICDAgent::ClearCall(invokeId, device, callId, trailing);
    }
    int32_t BlindTransfer(int32_t& invokeId, const QString& device, int32_t callId, const QString& number,
                          const QString& extendedText, const QString& group, int32_t trailing) override {
        return Unsent.count("blind") ? Fail(invokeId)
                                     : TICDAgent::BlindTransfer(invokeId, device, callId, number,
                                                                extendedText, group, trailing);
    }
    int32_t RetrieveCall(int32_t& invokeId, const QString& device, int32_t callId,
                         int32_t trailing) override {
        return Unsent.count("retrieve") ? Fail(invokeId)
                                        : TICDAgent::RetrieveCall(invokeId, device, callId, trailing);
    }

private:
    static int32_t Fail(int32_t& invokeId) {
        invokeId = 0;
        return ICDRC_FAILURE;
    }
};

class CallControlFlow : public CallEventHubFlow {
protected:
    // The agent can be told to leave requests unsent.
    void MakeCore() override {
        Qelcfg->ServerName = "127.0.0.1";
        Qelcfg->ServerPortNo = Server->Port();
        Core = std::make_unique<TConsoleCore>(
            [](TICDAgentEvent onEvent, TDebugEvent onDebug, TDebugEvent onError) {
                return std::make_unique<ControlAgent>(nullptr, true, false, onEvent, onDebug, onError);
            });
    }
    void SetUp() override {
        CallEventHubFlow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        auto permissions = std::make_unique<TPermissions>();
        permissions->SetCommunityRef("C1");
        Agent().SetPermissions(std::move(permissions));
    }
    void TearDown() override {
        if (G_DBUserPreferences && G_DBUserPreferences->LayoutList)
            G_DBUserPreferences->LayoutList->ActiveLayout = nullptr;
        FLayout.reset();
        CallEventHubFlow::TearDown();
    }

    // The park devices are in view: the full role (with call park) and a layout that shows them.
    void ShowParkDevices() {
        Env->AssignRole(QString());
        FLayout = std::make_unique<TDBUserPreferences::TXMLLayout>();
        FLayout->BeginUpdate(); // the panel flag is the test's, not a change to save
        FLayout->CallParkArea->SetVisible(true);
        G_DBUserPreferences->LayoutList->ActiveLayout = FLayout.get();
        ASSERT_TRUE(G_DBUserPreferences->GetViewParkDevices());
    }

    ControlAgent& Agent() { return static_cast<ControlAgent&>(*Core->Agent()); }
    ctsim::TCtSimSession& Session() { return *Server->LastSession(); }
    // A call on the operator's line 2001 in that state.
    TLocalCall* LineCall(int32_t callID, int32_t status, QJsonObject fixed = {}) {
        fixed["callCategory"] = ICDAC_CATEGORY_INBOUND;
        fixed["deviceDDID"] = "2001";
        PushAndSettle({HubCallRecord(callID, status, {}, {}, fixed)});
        return Extension().FindCall(callID);
    }
    TCustomQueueCall* QueuedCall(int32_t callID, const QString& queue = "Q1") {
        PushAndSettle({HubCallRecord(callID, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", queue}}, {},
                                     {{"callCategory", ICDAC_CATEGORY_ICD}})});
        return Calls().Queues().GetQueuedCall(callID);
    }

    // The requests the server received from here on, as their record types.
    void MarkRequests() { FRequestMark = Session().Received().size(); }
    std::vector<QByteArray> Requests(std::initializer_list<uint16_t> types) const {
        std::vector<QByteArray> found;
        const auto& received = Server->LastSession()->Received();
        for (size_t i = FRequestMark; i < received.size(); ++i) {
            const uint16_t type = qFromLittleEndian<uint16_t>(received[i].constData());
            for (uint16_t wanted : types)
                if (type == wanted) found.push_back(received[i]);
        }
        return found;
    }
    std::vector<uint16_t> RequestTypes(std::initializer_list<uint16_t> types) const {
        std::vector<uint16_t> found;
        for (const QByteArray& bytes : Requests(types))
            found.push_back(qFromLittleEndian<uint16_t>(bytes.constData()));
        return found;
    }
    // Waits until the server has received that many requests of the type since the mark.
    bool AwaitRequests(uint16_t type, size_t count) {
        return WaitFor([&] { return Requests({type}).size() >= count; });
    }
    // The server keeps the next request of the type unanswered.
    void Silence(uint16_t type) { Server->Scenario().Faults.push_back({type, "silence", 0, {}, true}); }
    QStringList Dialogs() const { return UI.Calls().filter("MessageDialog("); }
    static QString Dialog(const QString& text) {
        return QString("MessageDialog(%1,%2,4)").arg(text).arg(int(mtError));
    }

    TCallHandlingLink Link;
    TScopedService<ICallHandlingLink> LinkService{&Link};

private:
    std::unique_ptr<TDBUserPreferences::TXMLLayout> FLayout;
    size_t FRequestMark = 0;
};

using requestlines::BatchItems;
using requestlines::DescribeRequests;

// ---- One call from the queue to the park device -----------------------------------------------------

// A queued call is accepted, answered, held in the service queue, taken back, answered again and parked;
// the server's own records move it between its homes as the telephone system would.
TEST_F(CallControlFlow, AQueuedCallIsAnsweredHeldTakenBackAndParked) {
    const QJsonObject onLine{{"callCategory", ICDAC_CATEGORY_INBOUND}, {"deviceDDID", "2001"}};
    QJsonObject queuedFinish{{"callCategory", ICDAC_CATEGORY_ICD}, {"callData", QCIFINISH_KEY}};
    QJsonObject lineFinish = onLine;
    lineFinish["callData"] = 0;
    const std::initializer_list<uint16_t> types = {
        kCallRequest, kAcceptQueueCall, kMoveCall, kParkCall, kDeviceBatch, kDeleteData, kAttachQueuedData};
    const auto lineCall = [&] { return Extension().FindCall(850); };
    // The service queue and the park device have numbers the call goes on to.
    Server->Scenario().MoveDestinations = {{"SQ", "8000"}, {"7001", "7001"}};
    ShowParkDevices();
    MarkRequests();

    TCustomQueueCall* queued = QueuedCall(850);
    ASSERT_NE(queued, nullptr);
    CC_AnswerQueuedCall(queued);
    ASSERT_TRUE(AwaitRequests(kAcceptQueueCall, 1)) << Log();
    PushAndSettle({HubCallRecord(850, ICDAC_STATUS_FINISH, {}, {}, queuedFinish),
                   HubCallRecord(850, ICDAC_STATUS_ALERTING, {}, {}, onLine)});
    ASSERT_NE(lineCall(), nullptr);
    EXPECT_EQ(Calls().Queues().GetQueuedCall(850), nullptr);
    CC_AnswerCall(lineCall());
    ASSERT_TRUE(AwaitRequests(kCallRequest, 1)) << Log();
    PushAndSettle({HubCallRecord(850, ICDAC_STATUS_CONNECTED, {}, {}, onLine)});

    lineCall()->CallForName = "Ann";
    CC_HoldCall(lineCall(), nullptr);
    ASSERT_TRUE(AwaitRequests(kMoveCall, 1)) << Log();
    PushAndSettle({HubCallRecord(850, ICDAC_STATUS_FINISH, {}, {}, lineFinish),
                   HubCallRecord(850, ICDAC_STATUS_QUEUED,
                                 {{"CallDestinationUnique", "SQ"}, {"CallInstigationData", "AG0001"}}, {},
                                 {{"callCategory", ICDAC_CATEGORY_ICD}})});
    auto* held = static_cast<TServiceQCall*>(Calls().ServiceQueues().ServiceCalls.FindCall(850));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(lineCall(), nullptr);

    CC_RetrieveServiceQueueCall(850, held, "Retrieved");
    ASSERT_TRUE(AwaitRequests(kAcceptQueueCall, 2)) << Log();
    PushAndSettle({HubCallRecord(850, ICDAC_STATUS_FINISH, {}, {}, queuedFinish),
                   HubCallRecord(850, ICDAC_STATUS_ALERTING, {}, {}, onLine)});
    EXPECT_EQ(Calls().ServiceQueues().ServiceCalls.FindCall(850), nullptr);
    ASSERT_NE(lineCall(), nullptr);
    ASSERT_TRUE(WaitFor([] { return G_InvokeIDs->AnswerCall == 0; }));
    CC_AnswerCall(lineCall());
    ASSERT_TRUE(AwaitRequests(kCallRequest, 2)) << Log();
    PushAndSettle({HubCallRecord(850, ICDAC_STATUS_CONNECTED, {}, {}, onLine)});

    lineCall()->CallForName = "Ann";
    ControlWindow.SelectedPark = Park;
    CC_ParkCall(lineCall(), nullptr, QString(), false);
    ASSERT_TRUE(AwaitRequests(kCallRequest, 4)) << Log();
    EXPECT_EQ(DescribeRequests(Requests(types)), Expected("answer_hold_retrieve_park.requests"));
}

// ---- Transfers ---------------------------------------------------------------------------------------

// The transfers as the dial box and the transfer action send them; the call handling's part is what the
// server's records then do to the model, and the requests it sends on its own.
class TransferFlow : public CallControlFlow {
protected:
    static constexpr std::initializer_list<uint16_t> kTypes = {
        kCallRequest, kAcceptQueueCall, kMoveCall, kParkCall, kDeviceBatch, kDeleteData, kAttachQueuedData};
    const QJsonObject OnLine{{"callCategory", ICDAC_CATEGORY_INBOUND}, {"deviceDDID", "2001"}};
    const QJsonObject Outbound{{"callCategory", ICDAC_CATEGORY_OUTBOUND}, {"deviceDDID", "2001"}};
    const QJsonObject Dialled{{"CallInbound", false}, {"CallDDI", "3005"}};
    // The record fields of the call's finish on the line.
    static QJsonObject Finished(QJsonObject fixed) {
        fixed["callData"] = 0;
        return fixed;
    }

    // An alerting call on the operator's line, answered.
    TLocalCall* Answered(int32_t callID) {
        PushAndSettle({HubCallRecord(callID, ICDAC_STATUS_ALERTING, {}, {}, OnLine)});
        TLocalCall* call = Extension().FindCall(callID);
        if (!call) return nullptr;
        CC_AnswerCall(call);
        if (!WaitFor([] { return G_InvokeIDs->AnswerCall == 0; })) return nullptr;
        PushAndSettle({HubCallRecord(callID, ICDAC_STATUS_CONNECTED, {}, {}, OnLine)});
        return Extension().FindCall(callID);
    }
    // The dial box's consultation of 3005: the server holds the call and reports the new call it dials.
    TLocalCall* Consult(TLocalCall* call, int32_t consultationID) {
        if (Agent().ConsultationTransfer(G_InvokeIDs->ConsultationTransfer, "2001", call->CallID, "3005",
                                         QString(), QString(), -1) != ICDRC_SUCCESS ||
            !WaitFor([] { return G_InvokeIDs->ConsultationTransfer == 0; }))
            return nullptr;
        PushAndSettle({HubCallRecord(call->CallID, ICDAC_STATUS_HELD, {}, {}, OnLine),
                       HubCallRecord(consultationID, ICDAC_STATUS_ORIGINATED, Dialled, {}, Outbound),
                       HubCallRecord(consultationID, ICDAC_STATUS_CONNECTED, Dialled, {}, Outbound)});
        return Extension().FindCall(consultationID);
    }
};

// Blind through the service queue: the call goes there with its transfer data, the server moves it to the
// queue's number, and once it is queued the hub marks it completed and asks for the transfer to 3005.
TEST_F(TransferFlow, ABlindTransferGoesThroughTheServiceQueue) {
    Server->Scenario().MoveDestinations = {{"SQ", "8000"}};
    MarkRequests();
    TLocalCall* call = Answered(860);
    ASSERT_NE(call, nullptr) << Log();
    call->CallForName = "Ann";

    // The dial box's part: the call's data, then the move with the transfer as its reason.
    CC_SendLockedBatch(call, [] {
        CC_BatchAddIfSet("Console_DataAddedBy", CC_ClientReference());
        CC_BatchAddIfSet("Console_TransferToDialledNumber", "3005");
        CC_BatchAddIfSet("Console_CallReason", "Transfer");
    });
    G_InvokeIDs->MoveCallObject = call;
    G_InvokeIDs->MoveCallReason = "Transfer";
    ASSERT_EQ(Agent().ICDRequestMoveCall(G_InvokeIDs->MoveCall, 860, "SQ", QString(), "2001"), ICDRC_SUCCESS);
    ASSERT_TRUE(AwaitRequests(kCallRequest, 2)) << Log();
    ASSERT_TRUE(WaitFor([] { return G_InvokeIDs->MoveBlindTransfer == 0; }));

    const QJsonObject inServiceQueue{
        {"CallDestinationUnique", "SQ"}, {"CallInstigationData", kOwnReference}, {"CallInbound", true}};
    PushAndSettle(
        {HubCallRecord(860, ICDAC_STATUS_FINISH, {}, {}, Finished(OnLine)),
         HubCallRecord(
             860, ICDAC_STATUS_QUEUED, inServiceQueue,
             HubPackets({{"Console_CallReason", "Transfer"}, {"Console_TransferToDialledNumber", "3005"}}),
             {{"callCategory", ICDAC_CATEGORY_ICD}, {"callInstance", ICDAC_INSTANCE_TRANSFER}})});
    EXPECT_EQ(Extension().FindCall(860), nullptr);
    ASSERT_TRUE(AwaitRequests(kAttachQueuedData, 1)) << Log();
    EXPECT_EQ(DescribeRequests(Requests(kTypes)), Expected("blind_transfer.requests"));

    const auto completions = Messages.Completions();
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0]->CallID, 860);
    EXPECT_EQ(completions[0]->ServiceQueueRef, "SQ");
    EXPECT_EQ(completions[0]->Destination, "3005");
    EXPECT_EQ(completions[0]->CompletionType, ICDCC_TYPE_TRANSFER);
    EXPECT_EQ(Hub->LastTransferredCallID(), 860);

    // Gone on to 3005: the service queue lets it go and forgets it as the last transferred call.
    PushAndSettle({HubCallRecord(860, ICDAC_STATUS_FINISH, {{"CallDestinationUnique", "SQ"}}, {},
                                 {{"callCategory", ICDAC_CATEGORY_ICD}, {"callData", QCIFINISH_KEY}})});
    EXPECT_EQ(ServiceCalls().FindCall(860), nullptr);
    EXPECT_EQ(Hub->LastTransferredCallID(), -1);
}

// Consulted and then completed: the consultation is linked to the held call while it lasts, and the
// transfer leaves neither behind nor asks to retrieve the held call.
TEST_F(TransferFlow, AConsultationIsCompletedAsATransfer) {
    MarkRequests();
    TLocalCall* call = Answered(870);
    ASSERT_NE(call, nullptr) << Log();
    TLocalCall* consultation = Consult(call, 871);
    ASSERT_NE(consultation, nullptr) << Log();
    EXPECT_EQ(consultation->LinkedCall(), call);
    EXPECT_EQ(call->Status(), ICDAC_STATUS_HELD);

    // The transfer action joins the held call to the consulted party.
    ASSERT_EQ(Agent().DirectTransfer(G_InvokeIDs->DirectTransfer, "2001", QString(), 870, 871, -1),
              ICDRC_SUCCESS);
    ASSERT_TRUE(WaitFor([] { return G_InvokeIDs->DirectTransfer == 0; }));
    Messages.Events.clear();
    PushAndSettle({HubCallRecord(870, ICDAC_STATUS_FINISH, {}, {}, Finished(OnLine)),
                   HubCallRecord(871, ICDAC_STATUS_FINISH, Dialled, {}, Finished(Outbound))});
    EXPECT_EQ(Extension().FindCall(870), nullptr);
    EXPECT_EQ(Extension().FindCall(871), nullptr);
    EXPECT_EQ(Extension().CurrentCall, nullptr);
    EXPECT_TRUE(Messages.Keys(TCallWindowMessage::RetrieveCall).empty());
    EXPECT_EQ(DescribeRequests(Requests(kTypes)), Expected("consult_complete.requests"));
}

// Consulted and then given up: the operator clears the consultation, the status handling asks for the
// held call back, and its retrieve makes it the active call again.
TEST_F(TransferFlow, AConsultationIsClearedAndTheHeldCallRetrieved) {
    MarkRequests();
    TLocalCall* call = Answered(880);
    ASSERT_NE(call, nullptr) << Log();
    TLocalCall* consultation = Consult(call, 881);
    ASSERT_NE(consultation, nullptr) << Log();

    CC_ClearLocalCall(consultation);
    ASSERT_TRUE(WaitFor([] { return G_InvokeIDs->ClearCall == 0; }));
    Messages.Events.clear();
    PushAndSettle({HubCallRecord(881, ICDAC_STATUS_FINISH, Dialled, {}, Finished(Outbound))});
    EXPECT_EQ(Extension().FindCall(881), nullptr);
    EXPECT_EQ(call->LinkedCall(), nullptr);

    // The main window retrieves the call the status handling names.
    const auto retrieve = Messages.Keys(TCallWindowMessage::RetrieveCall);
    ASSERT_EQ(retrieve.size(), 1u);
    ASSERT_EQ(retrieve[0].CallID, 880);
    CC_AnswerCall(Extension().FindCall(retrieve[0].CallID));
    ASSERT_TRUE(WaitFor([] { return G_InvokeIDs->RetrieveCall == 0; }));
    PushAndSettle({HubCallRecord(880, ICDAC_STATUS_CONNECTED, {}, {}, OnLine)});
    EXPECT_EQ(call->Status(), ICDAC_STATUS_CONNECTED);
    EXPECT_EQ(Extension().CurrentCall, call);
    EXPECT_EQ(DescribeRequests(Requests(kTypes)), Expected("consult_cancel.requests"));
}

// ---- Accepting queued calls -------------------------------------------------------------------------

// An accept out without a reply refuses the next one until the answer reset time has passed.
TEST_F(CallControlFlow, ASecondAcceptWaitsForTheFirstOrItsTimeOut) {
    Qelcfg->ServerRequestsTimeOutMS = 5000;
    TCustomQueueCall* call = QueuedCall(701);
    ASSERT_NE(call, nullptr);
    MarkRequests();
    Silence(kAcceptQueueCall);
    const uint64_t before = platform::GetTickCount64();
    CC_AnswerQueuedCall(call);
    ASSERT_TRUE(AwaitRequests(kAcceptQueueCall, 1)) << Log();
    const auto accept = Decode<TCallRecord>(Requests({kAcceptQueueCall}).at(0));
    EXPECT_EQ(accept.QueueReference, "Q1");
    EXPECT_EQ(accept.CallIdentifier, 701);
    EXPECT_NE(G_InvokeIDs->AnswerQCall, 0);
    EXPECT_EQ(G_InvokeIDs->AnswerQCallID, 701);

    CC_AnswerQueuedCall(call);
    CC_AnswerNextCall(false);
    EXPECT_TRUE(Traced("\"CC_AnswerQueuedCall\",\"Already answering queued call\",\"AnswerNextQCall:0\""));
    EXPECT_TRUE(Traced("\"CC_AnswerNextCall\",\"Already answering call\""));

    // Still pending just before the deadline; free once it has passed.
    G_AppTimer->ProcessTimers(before + 4999);
    EXPECT_NE(G_InvokeIDs->AnswerQCall, 0);
    G_AppTimer->ProcessTimers(platform::GetTickCount64() + 5000);
    EXPECT_EQ(G_InvokeIDs->AnswerQCall, 0);
    EXPECT_EQ(G_InvokeIDs->AnswerQCallID, -1);

    CC_AnswerQueuedCall(call);
    ASSERT_TRUE(AwaitRequests(kAcceptQueueCall, 2)) << Log();
    EXPECT_TRUE(WaitFor([] { return G_InvokeIDs->AnswerQCall == 0; })) << "the server's reply frees the slot";
    EXPECT_EQ(Requests({kAcceptQueueCall}).size(), 2u);
}

// Each refusal leaves the request unsent, with its reason in the log or the operator's message box.
TEST_F(CallControlFlow, AnAcceptIsRefusedForItsReasons) {
    struct Row {
        const char* What;
        std::function<void(TCustomQueueCall*)> Arrange;
        const char* Trace;
        bool Box;
    };
    const Row rows[] = {
        {"forced delivery", [](TCustomQueueCall* c) { c->QueueLocation = 11; },
         "\"CC_AnswerQueuedCall\",\"ACD type calls cannot be answered\",\"CallID:", false},
        {"a dial request out", [](TCustomQueueCall*) { G_InvokeIDs->MakeCall = 5; },
         "\"CC_AnswerQueuedCall\",\"Already making a call\",\"Queue call will not be answered!\",\"Invoke:5",
         false},
        {"an active call", [this](TCustomQueueCall*) { SetCurrentCalls(1); },
         "\"CC_AnswerQueuedCall\",\"Already have an active call\",\"Queue call will not be answered!\"",
         false},
        {"not sent", [this](TCustomQueueCall*) { Agent().Unsent = {"accept"}; },
         "\"CC_AnswerQueuedCall\",\"ICDAcceptQueueCall - ICDRC_FAILURE", true},
    };
    int32_t callID = 710;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        TCustomQueueCall* call = QueuedCall(callID++);
        ASSERT_NE(call, nullptr);
        row.Arrange(call);
        MarkRequests();
        UI.ClearCalls();
        CC_AnswerQueuedCall(call);
        PushAndSettle({});
        EXPECT_TRUE(Traced(row.Trace));
        EXPECT_TRUE(Requests({kAcceptQueueCall}).empty());
        EXPECT_EQ(G_InvokeIDs->AnswerQCallID, -1);
        EXPECT_EQ(Dialogs(), row.Box ? QStringList{Dialog(strMSG_ANS_CALL_FAILURE_A)} : QStringList{});
        G_InvokeIDs->MakeCall = 0;
        SetCurrentCalls(0);
        Agent().Unsent.clear();
    }
}

// Answer-next walks the queued calls in their order and takes the first one its rules allow.
TEST_F(CallControlFlow, AnswerNextTakesTheFirstCallItsRulesAllow) {
    struct Row {
        const char* What;
        int32_t MaxRetries;
        std::function<void(TCustomQueueCall* first, TCustomQueueCall* second)> Arrange;
        bool AutoAnswer;
        int32_t Accepted; // 0: none
        const char* Trace;
    };
    const Row rows[] = {
        {"forced delivery first", 0, [](auto* first, auto*) { first->QueueLocation = 11; }, false, 2,
         "\"CC_AnswerNextCall\",\"Wrong call being answered\",\"CallNo:1"},
        {"first being answered", 0, [](auto* first, auto*) { first->Answering = true; }, false, 2, nullptr},
        {"no retry limit", 0, [](auto* first, auto*) { first->FailedAnswers = 9; }, false, 1, nullptr},
        {"over the retry limit", 2, [](auto* first, auto*) { first->FailedAnswers = 3; }, false, 2,
         "\"Maximum answer retries exceeded\",\"Retries:3\",\"Maximum:2\""},
        {"over the limit with a current call: attempts reset, nothing answered", 2,
         [this](auto* first, auto*) {
             first->FailedAnswers = 3;
             SetCurrentCalls(1);
         },
         false, 0,
         "\"CC_AnswerNextCall\",\"A Call has already been answered.\",\"Resetting Failed Answer Attempts\""},
        {"automatic answer of a closed queue", 0,
         [this](auto*, auto*) { Calls().Queues().FindQueue("Q1")->Mode = 2; }, true, 0,
         "\"CC_AnswerNextCall\",\"Trying to autoanswer out of hours queued call.\""},
        {"not sent: tried again", 0, [this](auto*, auto*) { Agent().Unsent = {"accept"}; }, false, 0,
         nullptr},
    };
    int32_t callID = 720;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        Qelcfg->AnswerNextFailureMaxRetries = row.MaxRetries;
        TCustomQueueCall* first = QueuedCall(callID++);
        TCustomQueueCall* second = QueuedCall(callID++);
        ASSERT_TRUE(first && second);
        const int32_t ids[] = {0, first->CallID, second->CallID};
        row.Arrange(first, second);
        MarkRequests();
        UI.ClearCalls();
        CC_AnswerNextCall(row.AutoAnswer);
        PushAndSettle({});
        const auto accepts = Requests({kAcceptQueueCall});
        if (row.Accepted) {
            ASSERT_EQ(accepts.size(), 1u);
            EXPECT_EQ(Decode<TCallRecord>(accepts[0]).CallIdentifier, ids[row.Accepted]);
            EXPECT_TRUE((row.Accepted == 1 ? first : second)->Answering);
        } else {
            EXPECT_TRUE(accepts.empty());
        }
        if (row.Trace) {
            EXPECT_TRUE(Traced(row.Trace));
        }
        if (row.MaxRetries && !row.Accepted) {
            EXPECT_EQ(first->FailedAnswers, 0);
        }
        if (!Agent().Unsent.empty()) {
            EXPECT_FALSE(second->Answering);
            EXPECT_EQ(G_InvokeIDs->AnswerNextQCallID, -1);
            EXPECT_EQ(UI.Count("PostToMainWindow(1028"), 1) << UI.Calls().join('\n').toStdString();
        }
        // The next row starts with an empty queue and nothing pending.
        for (TCustomQueueCall* call : {first, second})
            Calls().Queues().DeleteCall("Q1", nullptr, call->CallID);
        G_AppTimer->ProcessTimers(platform::GetTickCount64() + 60000);
        G_InvokeIDs->AnswerNextQCall = 0;
        Calls().Queues().FindQueue("Q1")->Mode = -1;
        SetCurrentCalls(0);
        Agent().Unsent.clear();
    }
}

// ---- Hold and park in the service queue -------------------------------------------------------------

// A hold sends the call's data in one locked batch, unlocks it, and then asks for the move.
TEST_F(CallControlFlow, AHoldSendsTheCallsDataBeforeTheMove) {
    TLocalCall* call = LineCall(730, ICDAC_STATUS_CONNECTED);
    ASSERT_NE(call, nullptr);
    call->CallForName = "Ann";
    call->CallForExt = "2005";
    call->CallForDDID = "D2005";
    call->Notes = " call back ";
    MarkRequests();
    CC_HoldCall(call, nullptr);
    ASSERT_TRUE(AwaitRequests(kMoveCall, 1)) << Log();

    EXPECT_EQ(RequestTypes({kDeviceBatch, kDeleteData, kMoveCall}),
              (std::vector<uint16_t>{kDeviceBatch, kDeleteData, kMoveCall}));
    const auto batches = Requests({kDeviceBatch});
    EXPECT_EQ(Decode<TDataPacketBatchRecord>(batches.at(0)).CallIdentifier, 730);
    EXPECT_EQ(
        BatchItems(batches.at(0)),
        (QStringList{"Console_DataPacketsLocked=AG0001", "Console_DataAddedBy=AG0001",
                     "Console_CommunityRef=C1", "Console_CallForExt=2005", "Console_CallForName=Ann",
                     "Console_CallForDDID=D2005", "Console_HeldNotes=call back", "Console_CallReason=Held"}));
    const auto unlock = Decode<TDataPacketRequestRecord>(Requests({kDeleteData}).at(0));
    EXPECT_EQ(unlock.Packet.Label, "Console_DataPacketsLocked");
    const auto move = Decode<TCallRecord>(Requests({kMoveCall}).at(0));
    EXPECT_EQ(move.CallIdentifier, 730);
    EXPECT_EQ(move.QueueReference, "SQ");
    EXPECT_EQ(move.Device, "2001");
    EXPECT_TRUE(move.SecondReference.isEmpty());

    EXPECT_TRUE(call->Marks.CompletionRequested);
    EXPECT_TRUE(call->Marks.MinimiseAfter);
    EXPECT_FALSE(call->DataPacketsLocked);
    EXPECT_EQ(G_InvokeIDs->MoveCallObject, call);
    EXPECT_EQ(G_InvokeIDs->MoveCallReason, "Held");
    EXPECT_EQ(UI.Count("ClearDialingBox"), 1);
    // A second hold while the first is moving the call is refused.
    CC_HoldCall(call, nullptr);
    EXPECT_TRUE(Traced("\"CC_HoldCall\",\"Already Moving Call\""));
}

// Hold and park refuse what they cannot do; a move that was not sent leaves the call as it was.
TEST_F(CallControlFlow, HoldAndParkRefusalsLeaveTheCallFree) {
    struct Row {
        const char* What;
        bool Park;
        std::function<void()> Arrange;
        const QString* Box;
        std::initializer_list<uint16_t> Sent; // of batch, delete, move, park
    };
    TICDQueue* serviceQueue = nullptr;
    const auto dropServiceQueue = [&] { serviceQueue = Calls().ServiceQueues().ExtractByKey("SQ"); };
    const Row rows[] = {
        {"hold without a service queue", false, dropServiceQueue, &strMSG_HELD_CALL_FAILURE, {}},
        {"park without a service queue", true, dropServiceQueue, &strMSG_PARK_CALL_FAILURE, {}},
        {"hold with the presence warning shown",
         false,
         [&] { ControlWindow.WarningShown = true; },
         nullptr,
         {}},
        {"hold not sent",
         false,
         [&] { Agent().Unsent = {"move"}; },
         &strUNABLE_TO_PLACE_CALL_ON_HOLD,
         {kDeviceBatch, kDeleteData}},
        {"park not sent",
         true,
         [&] { Agent().Unsent = {"park"}; },
         &strUNABLE_TO_PLACE_CALL_ON_PARK,
         {kDeleteData, kDeviceBatch, kDeleteData}},
    };
    ShowParkDevices();
    int32_t callID = 740;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        TLocalCall* call = LineCall(callID++, ICDAC_STATUS_CONNECTED);
        ASSERT_NE(call, nullptr);
        row.Arrange();
        MarkRequests();
        UI.ClearCalls();
        if (row.Park)
            CC_ParkCall(call, nullptr, QString(), false);
        else
            CC_HoldCall(call, nullptr);
        PushAndSettle({});
        EXPECT_EQ(RequestTypes({kDeviceBatch, kDeleteData, kMoveCall, kParkCall}),
                  std::vector<uint16_t>(row.Sent));
        EXPECT_EQ(Dialogs(), row.Box ? QStringList{Dialog(*row.Box)} : QStringList{});
        EXPECT_FALSE(call->Marks.CompletionRequested);
        EXPECT_FALSE(call->Marks.MinimiseAfter);
        EXPECT_FALSE(call->DataPacketsLocked);
        if (serviceQueue) Calls().ServiceQueues().Add(serviceQueue->Reference, serviceQueue);
        serviceQueue = nullptr;
        ControlWindow.WarningShown = false;
        Agent().Unsent.clear();
    }
}

// A park for a contact removes the old completion mark, sends the call's data with who parked it, and
// parks it on the free device selected, or lets the server choose.
TEST_F(CallControlFlow, AParkGoesToTheSelectedFreeDeviceOrTheServersChoice) {
    ShowParkDevices();
    struct Row {
        const char* What;
        TParkDeviceState DeviceState;
        bool Selected;
        const char* ParkDDID;
        const char* Trace;
    };
    const Row rows[] = {
        {"a free device selected", pdsFree, true, "7001",
         "\"Selected Park device ResourceRef/ParkDDID: P1/7001"},
        {"a device in use selected", pdsInUseByOther, true, "",
         "\"Selected parked device is not free, unable to get ParkDDID or RGref \""},
        {"nothing selected", pdsFree, false, "",
         "\"CC_PerformParkCall\",\"ParkedDevicesList item not selected\""},
    };
    int32_t callID = 750;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        TLocalCall* call = LineCall(callID++, ICDAC_STATUS_CONNECTED);
        ASSERT_NE(call, nullptr);
        Park->State = row.DeviceState;
        ControlWindow.SelectedPark = row.Selected ? Park : nullptr;
        MarkRequests();
        CC_ParkCall(call, nullptr, "CONTACT9", true);
        ASSERT_TRUE(AwaitRequests(kParkCall, 1)) << Log();
        EXPECT_TRUE(Traced(row.Trace));
        EXPECT_EQ(RequestTypes({kDeleteData, kDeviceBatch, kParkCall}),
                  (std::vector<uint16_t>{kDeleteData, kDeviceBatch, kDeleteData, kParkCall}));
        EXPECT_EQ(Decode<TDataPacketRequestRecord>(Requests({kDeleteData}).at(0)).Packet.Label,
                  "Console_ServiceQCallCompleted");
        EXPECT_EQ(BatchItems(Requests({kDeviceBatch}).at(0)),
                  (QStringList{"Console_DataPacketsLocked=AG0001", "Console_DataAddedBy=AG0001",
                               "Console_CommunityRef=C1", "ECO_ContactID=CONTACT9",
                               "Console_ParkForHdrRef=CONTACT9", "PARKED_BY=operator1",
                               "Console_CallReason=Parked"}));
        const auto park = Decode<TCallRecord>(Requests({kParkCall}).at(0));
        EXPECT_EQ(park.CallIdentifier, call->CallID);
        EXPECT_EQ(park.ParkDestination, row.ParkDDID);
        EXPECT_EQ(park.SecondReference, row.Selected && row.DeviceState == pdsFree ? "P1" : "");
        EXPECT_EQ(park.QueueReference, "SQ");
        EXPECT_EQ(park.Device, "2001");
        EXPECT_EQ(call->ParkForHdrRef, "CONTACT9");
        EXPECT_EQ(G_InvokeIDs->MoveCallReason, "Parked");
        EXPECT_TRUE(call->Marks.CompletionRequested);
        EXPECT_TRUE(WaitFor([] { return G_InvokeIDs->ParkCall == 0; }));
    }
}

// Parking for a contact keeps the caller's own billing contact, as the call brought it; only a call
// without one is billed to the contact it is parked for.
TEST_F(CallControlFlow, AParkKeepsTheCallersBillingContact) {
    ShowParkDevices();
    const QJsonObject onLine{{"callCategory", ICDAC_CATEGORY_INBOUND}, {"deviceDDID", "2001"}};
    const struct {
        const char* What;
        int32_t CallID;
        const char* Brought; // "ECO_ContactID" on the call; empty for none
        const char* Billed;
    } cases[] = {
        {"the caller's contact came with the call", 760, "CALLER1", "CALLER1"},
        {"no contact came with the call", 761, "", "CONTACT9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        QJsonArray packets;
        if (*c.Brought) packets = HubPackets({{"ECO_ContactID", c.Brought}});
        PushAndSettle({HubCallRecord(c.CallID, ICDAC_STATUS_CONNECTED, {}, packets, onLine)});
        TLocalCall* call = Extension().FindCall(c.CallID);
        ASSERT_NE(call, nullptr);
        ControlWindow.SelectedPark = nullptr;
        MarkRequests();
        CC_ParkCall(call, nullptr, "CONTACT9", false);
        ASSERT_TRUE(AwaitRequests(kParkCall, 1)) << Log();
        QStringList billed;
        for (const QByteArray& batch : Requests({kDeviceBatch}))
            billed << BatchItems(batch).filter(QRegularExpression("^ECO_ContactID="));
        EXPECT_EQ(billed, QStringList{QString("ECO_ContactID=") + c.Billed});
        EXPECT_EQ(call->BillingContactRef, c.Billed);
        EXPECT_TRUE(WaitFor([] { return G_InvokeIDs->ParkCall == 0; }));
    }
}

// The forwarding (B) party's labels belong to the hop that brought the call: once it talks on the
// operator's phone they are deleted from the call, so that the next console it reaches does not show
// them. The calling (A) party's stay.
TEST_F(CallControlFlow, TheForwardingPartyLeavesATalkingCallsData) {
    const QJsonArray packets = HubPackets({{"B_PARTY_ContactID", "B1"},
                                           {"B_PARTY_FirstName", "Bo"},
                                           {"B_PARTY_LastName", "Berg"},
                                           {"B_PARTY_Company", "Acme"},
                                           {"ECI_ContactID", "A1"}});
    const QStringList all{"B_PARTY_ContactID", "B_PARTY_FirstName", "B_PARTY_LastName", "B_PARTY_Company"};
    const struct {
        const char* What;
        int32_t CallID;
        int32_t Status;
        bool Inbound;
        QStringList Deleted;
    } cases[] = {
        {"inbound, talking", 765, ICDAC_STATUS_CONNECTED, true, all},
        {"inbound, ringing", 766, ICDAC_STATUS_ALERTING, true, {}},
        {"outbound, talking", 767, ICDAC_STATUS_CONNECTED, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        MarkRequests();
        PushAndSettle(
            {HubCallRecord(c.CallID, c.Status, {{"CallInbound", c.Inbound}}, packets,
                           {{"callCategory", c.Inbound ? ICDAC_CATEGORY_INBOUND : ICDAC_CATEGORY_OUTBOUND},
                            {"deviceDDID", "2001"}})});
        if (!c.Deleted.isEmpty()) {
            ASSERT_TRUE(AwaitRequests(kDeleteData, size_t(c.Deleted.size()))) << Log();
        }
        QStringList deleted;
        for (const QByteArray& bytes : Requests({kDeleteData})) {
            const auto request = Decode<TDataPacketRequestRecord>(bytes);
            EXPECT_EQ(request.CallIdentifier, c.CallID);
            EXPECT_EQ(request.Device, "2001");
            deleted << request.Packet.Label;
        }
        EXPECT_EQ(deleted, c.Deleted);
        const TLocalCall* call = Extension().FindCall(c.CallID);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->ForwardContact->Name, "Bo Berg") << "the call still shows who forwarded it";
    }
}

// A park device that the download makes or reads again while a call is parked on it shows that call
// again: this operator's, or another's with who parked it; another community's park stays hidden.
TEST_F(CallControlFlow, AParkDeviceReadAgainShowsTheCallParkedOnIt) {
    PushAndSettle(
        {QJsonObject{{"kind", "permissionInfo"}, {"communityRef", "C1"}, {"permissionGroupRef", "PG1"}}});
    G_DBUserPreferences->AfterParkShowAllParkDevices = false;
    const struct {
        const char* What;
        int32_t CallID;
        const char* Owner;
        const char* Port;
        QJsonArray Packets;
        TParkDeviceState State;
        const char* ParkedBy;
    } cases[] = {
        {"parked by this operator", 770, kOwnReference, "7001",
         HubPackets({{"Console_CallReason", "Parked"}}), pdsInUseByMe, ""},
        {"parked by another operator", 771, "AG0002", "7001",
         HubPackets({{"Console_CallReason", "Parked"}, {"PARKED_BY", "operator2"}}), pdsInUseByOther,
         "operator2"},
        {"another community's park", 772, "AG0002", "7001",
         HubPackets({{"Console_CallReason", "Parked"}, {"Console_CommunityRef", "C2"}}), pdsFree, ""},
        {"on another port", 773, kOwnReference, "7999", HubPackets({{"Console_CallReason", "Parked"}}),
         pdsFree, ""},
    };
    const QJsonObject queued{{"callCategory", ICDAC_CATEGORY_ICD}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        PushAndSettle({HubCallRecord(
            c.CallID, ICDAC_STATUS_QUEUED,
            {{"CallDestinationUnique", "SQ"}, {"CallInstigationData", c.Owner}, {"CallPort", c.Port}},
            c.Packets, queued)});
        TCustomQueueCall* parked = ServiceCalls().FindCall(c.CallID);
        ASSERT_NE(parked, nullptr);
        // The download's device knows no call yet.
        Park->SetParkedCall(nullptr, pdsFree);
        Park->UpdateParkedCalls();
        EXPECT_EQ(Park->State, c.State);
        EXPECT_EQ(Park->ParkedCall(), c.State == pdsFree ? nullptr : parked);
        QString parkedBy;
        if (Park->ParkedCall()) parkedBy = Park->ParkedCall()->ParkedBy;
        EXPECT_EQ(parkedBy, c.ParkedBy);
        PushAndSettle({HubCallRecord(c.CallID, ICDAC_STATUS_FINISH, {}, {},
                                     {{"callCategory", ICDAC_CATEGORY_ICD}, {"callData", QCIFINISH_KEY}})});
        ASSERT_EQ(ServiceCalls().FindCall(c.CallID), nullptr);
        Park->SetParkedCall(nullptr, pdsFree);
    }
}

// ---- Calls on the operator's phone ------------------------------------------------------------------

// Which request the answer and clear keys send for a call in each state.
TEST_F(CallControlFlow, AnswerAndClearSendTheRequestOfTheCallsState) {
    struct Row {
        const char* What;
        int32_t Status;
        int32_t Instance;
        bool Clear;
        std::set<QString> Unsent;
        int32_t Operation; // of the call request; -1 none
        std::initializer_list<uint16_t> Sent;
        const char* Trace;
    };
    const Row rows[] = {
        {"answer an alerting call",
         ICDAC_STATUS_ALERTING,
         ICDAC_INSTANCE_NEW,
         false,
         {},
         coAnswerCall,
         {kCallRequest},
         nullptr},
        {"answer a held call: retrieve",
         ICDAC_STATUS_HELD,
         ICDAC_INSTANCE_NEW,
         false,
         {},
         coRetrieveCall,
         {kCallRequest},
         nullptr},
        {"a retrieve not sent is deallocated",
         ICDAC_STATUS_HELD,
         ICDAC_INSTANCE_NEW,
         false,
         {"retrieve"},
         -1,
         {kDeallocateCall},
         "\"CC_AnswerCall\",\"ICDDeviceDeallocateCall(2001,"},
        {"answer a data call: accept state",
         ICDAC_STATUS_ALERTING,
         ICDAC_INSTANCE_DATA,
         false,
         {},
         -1,
         {kAssignCallState},
         nullptr},
        {"answer a connected call",
         ICDAC_STATUS_CONNECTED,
         ICDAC_INSTANCE_NEW,
         false,
         {},
         -1,
         {},
         "\",\"Call in wrong state to answer:2\""},
        {"clear a connected call",
         ICDAC_STATUS_CONNECTED,
         ICDAC_INSTANCE_NEW,
         true,
         {},
         coClearCall,
         {kCallRequest},
         nullptr},
        {"clear a held call: nothing", ICDAC_STATUS_HELD, ICDAC_INSTANCE_NEW, true, {}, -1, {}, nullptr},
        {"a clear not sent is deallocated",
         ICDAC_STATUS_CONNECTED,
         ICDAC_INSTANCE_NEW,
         true,
         {"clear"},
         -1,
         {kDeallocateCall},
         "\"CC_ClearLocalCall\",\"ICDDeviceDeallocateCall(2001,"},
        {"clear a data call: posted", ICDAC_STATUS_CONNECTED, ICDAC_INSTANCE_DATA, true, {}, -1, {}, nullptr},
    };
    Qelcfg->ClearRetrieveCallFailures = true;
    int32_t callID = 760;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        TLocalCall* call = LineCall(callID++, row.Status, {{"callInstance", row.Instance}});
        ASSERT_NE(call, nullptr);
        Agent().Unsent = row.Unsent;
        ControlWindow.Posted.clear();
        ControlWindow.Asked.clear();
        MarkRequests();
        if (row.Clear)
            CC_ClearLocalCall(call);
        else
            CC_AnswerCall(call);
        PushAndSettle({});
        EXPECT_EQ(RequestTypes({kCallRequest, kDeallocateCall, kAssignCallState}),
                  std::vector<uint16_t>(row.Sent));
        if (row.Operation >= 0) {
            const auto request = Decode<TCallRequestRecord>(Requests({kCallRequest}).at(0));
            EXPECT_EQ(request.Operation, row.Operation);
            EXPECT_EQ(request.CallIdentifier, call->CallID);
            EXPECT_EQ(request.Device, "2001");
        }
        if (row.Trace) {
            EXPECT_TRUE(Traced(row.Trace));
        }
        if (!row.Unsent.empty() && row.Clear) {
            EXPECT_EQ(ControlWindow.Asked,
                      QStringList{QString("RemoveCallFromScreen(%1)").arg(call->CallID)});
        }
        const bool dataClear = row.Clear && row.Instance == ICDAC_INSTANCE_DATA;
        ASSERT_EQ(ControlWindow.Posted.size(), dataClear ? 1u : 0u);
        if (dataClear) {
            EXPECT_EQ(ControlWindow.Posted[0]->Message, TCallWindowMessage::AssignCallState);
            const auto& key = std::get<TCallKey>(ControlWindow.Posted[0]->Payload);
            EXPECT_EQ(key.CallID, call->CallID);
            EXPECT_EQ(key.Value, ICDNCS_COMPLETECALL);
        }
        EXPECT_EQ(call->Marks.MinimiseAfter, row.Clear && row.Status != ICDAC_STATUS_HELD);
        // The slots the server's replies clear are free for the next row.
        EXPECT_TRUE(WaitFor([] {
            return G_InvokeIDs->AnswerCall == 0 && G_InvokeIDs->RetrieveCall == 0 &&
                   G_InvokeIDs->ClearCall == 0 && G_InvokeIDs->AssignAgentCallState == 0 &&
                   G_InvokeIDs->DeviceDeallocateCall == 0;
        }));
    }
}

// Hold on the phone, toggle, record, mute and the transfer to a park device check the calls' states first.
TEST_F(CallControlFlow, PhoneRequestsCheckTheCallsStates) {
    TLocalCall* connected = LineCall(800, ICDAC_STATUS_CONNECTED);
    TLocalCall* held = LineCall(801, ICDAC_STATUS_HELD);
    ASSERT_TRUE(connected && held);
    const auto sentOperations = [&] {
        PushAndSettle({});
        std::vector<int32_t> operations;
        for (const QByteArray& bytes : Requests({kCallRequest}))
            operations.push_back(Decode<TCallRequestRecord>(bytes).Operation);
        return operations;
    };

    MarkRequests();
    CC_ToggleLocalCall(held);
    EXPECT_TRUE(Traced("\"CC_ToggleLocalCall\",\"No linked call\""));
    connected->SetLinkedCall(held);
    CC_ToggleLocalCall(held);
    ASSERT_EQ(sentOperations(), std::vector<int32_t>{coAlternateCall});
    const auto alternate = Decode<TCallRequestRecord>(Requests({kCallRequest}).at(0));
    EXPECT_EQ(alternate.CallIdentifier, 800);
    EXPECT_EQ(alternate.SecondaryCallIdentifier, 801);
    EXPECT_EQ(alternate.Device, "2001");

    MarkRequests();
    CC_LocalHoldCall(held, true);
    EXPECT_TRUE(Traced("\"CC_LocalHoldCall\",\"Call in wrong state:3"));
    Qelcfg->AllowMultipleLines = true;
    Extension().SetActiveLine(Extension().LoggedInLine);
    GP_MuteConnectedCalls();
    EXPECT_EQ(sentOperations(), std::vector<int32_t>{coHoldCall});
    EXPECT_EQ(Decode<TCallRequestRecord>(Requests({kCallRequest}).at(0)).CallIdentifier, 800);
    EXPECT_TRUE(connected->LocalHold);

    // The server's confirmation marks the call recorded: it is not recorded twice.
    MarkRequests();
    G_DBUserPreferences->CallRecording = armInternal;
    connected->Origin = 2;
    CC_RecordCall(connected, true);
    EXPECT_TRUE(Traced(QString("\"CallControl.CC_RecordCall\",\"Call In Wrong State\",\"Call_Instance:%1\","
                               "\"Call_Status:2\",\"armInternal\"")
                           .arg(connected->Instance)));
    CC_RecordCall(held, false);
    CC_RecordCall(connected, false);
    EXPECT_EQ(sentOperations(), std::vector<int32_t>{coRecordCall});
    ASSERT_TRUE(WaitFor([&] { return connected->Recording; }));
    CC_RecordCall(connected, false);
    EXPECT_TRUE(Traced("\"CallControl.CC_RecordCall\",\"Already Recording Call\""));
    EXPECT_EQ(sentOperations(), std::vector<int32_t>{coRecordCall});

    // To a park device through the dial box, and only to a free one: a consultation (mode 1) or a blind
    // transfer (mode 2), each at once.
    ControlWindow.SelectedCall = connected->CallID;
    ControlWindow.SelectedPark = Park;
    CC_TransferToPark(true);
    EXPECT_EQ(UI.Count("ProcessDialKey(nil,nil,13,1,7001)"), 1);
    Park->State = pdsInUseByMe;
    CC_TransferToPark(false);
    EXPECT_TRUE(Traced("\"CC_TransferToPark\",\"Consult:No\",\"ParkStatus:pdsInUseByMe\""));
    EXPECT_TRUE(Traced("\"CC_TransferToPark\",\"Invalid park status\""));
    EXPECT_EQ(UI.Count("ProcessDialKey("), 1);
    Park->State = pdsFree;
    CC_TransferToPark(false);
    EXPECT_EQ(UI.Count("ProcessDialKey(nil,nil,13,2,7001)"), 1);
}

// Through the dial procedure itself: "Consult Transfer" to a free park device consults it at once; "Blind
// Transfer" sends the blind transfer at once, without arming the wait that would turn it into a
// consultation when it runs out.
TEST_F(CallControlFlow, ATransferToAParkDeviceConsultsOrTransfersBlindAtOnce) {
    UI.OnProcessDialKey = [](int32_t key, TDialKeyMode mode, const QString& destination) {
        GP_ProcessDialKey(nullptr, nullptr, key, mode, destination);
    };
    const struct {
        bool Consult;
        int32_t CallID;
        bool WaitArmed;
        std::vector<int32_t> Sent;
    } cases[] = {
        {true, 870, false, {coConsultationTransfer}},
        // This fixture's park device is no monitored number: the call goes through the service queue.
        {false, 871, false, {-int32_t(kMoveCall), coBlindTransfer}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Consult ? "consult" : "blind");
        TLocalCall* call = LineCall(c.CallID, ICDAC_STATUS_CONNECTED);
        ASSERT_NE(call, nullptr);
        ControlWindow.SelectedCall = c.CallID;
        ControlWindow.SelectedPark = Park;
        UI.BlindXFer = false;
        MarkRequests();
        CC_TransferToPark(c.Consult);
        if (!c.Sent.empty()) {
            ASSERT_TRUE(AwaitRequests(
                kCallRequest,
                size_t(std::count_if(c.Sent.begin(), c.Sent.end(), [](int32_t op) { return op >= 0; }))))
                << Log();
        }
        std::vector<int32_t> sent;
        // A move of the call (to the service queue) stands as the negative record type.
        for (const QByteArray& bytes : Requests({kCallRequest, kMoveCall}))
            sent.push_back(qFromLittleEndian<uint16_t>(bytes.constData()) == kMoveCall
                               ? -int32_t(kMoveCall)
                               : Decode<TCallRequestRecord>(bytes).Operation);
        EXPECT_EQ(sent, c.Sent);
        EXPECT_EQ(UI.BlindXFer, c.WaitArmed);
        if (c.Consult) {
            const auto request = Decode<TCallRequestRecord>(Requests({kCallRequest}).at(0));
            EXPECT_EQ(request.CallIdentifier, c.CallID);
            EXPECT_EQ(request.DialString, "7001");
        }
        PushAndSettle({HubCallRecord(c.CallID, ICDAC_STATUS_FINISH, {}, {},
                                     {{"callCategory", ICDAC_CATEGORY_INBOUND}, {"deviceDDID", "2001"}})});
    }
    UI.BlindXFer = false;
    UI.OnProcessDialKey = nullptr;
}

// A hold the operator sent for a call with a consultation under way marks the call as moving; when the
// consultation ends the status handling takes that mark off, so the call may be held again.
TEST_F(CallControlFlow, AnEndedConsultationFreesItsHeldPartnerForAnotherHold) {
    const QJsonObject onLine{{"callCategory", ICDAC_CATEGORY_INBOUND}, {"deviceDDID", "2001"}};
    const QJsonObject outbound{{"callCategory", ICDAC_CATEGORY_OUTBOUND}, {"deviceDDID", "2001"}};
    const QJsonObject dialled{{"CallInbound", false}, {"CallDDI", "3005"}};
    PushAndSettle({HubCallRecord(880, ICDAC_STATUS_CONNECTED, {}, {}, onLine),
                   HubCallRecord(880, ICDAC_STATUS_HELD, {}, {}, onLine),
                   HubCallRecord(881, ICDAC_STATUS_ORIGINATED, dialled, {}, outbound)});
    TLocalCall* held = Extension().FindCall(880);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(Extension().FindCall(881)->LinkedCall(), held);

    MarkRequests();
    CC_HoldCall(held, nullptr);
    ASSERT_TRUE(AwaitRequests(kMoveCall, 1)) << Log();
    EXPECT_TRUE(held->Marks.CompletionRequested);
    ASSERT_TRUE(WaitFor([] { return G_InvokeIDs->MoveCall == 0; }));

    PushAndSettle({HubCallRecord(881, ICDAC_STATUS_FINISH, dialled, {}, outbound)});
    ASSERT_EQ(Extension().FindCall(881), nullptr);
    EXPECT_FALSE(held->Marks.CompletionRequested);
    CC_HoldCall(held, nullptr);
    ASSERT_TRUE(AwaitRequests(kMoveCall, 2)) << Log();
    EXPECT_FALSE(Traced("\"CC_HoldCall\",\"Already Moving Call\""));
}

// The hub marks a camped-on call the operator wants to see; taking it back completes it as a hold and marks
// it recalled, and the server's recall of it then asks the main window for the operator's recall.
TEST_F(CallControlFlow, ACampOnTakenBackComesBackAsTheOperatorsRecall) {
    G_DBUserPreferences->ViewCampedOnCalls = true;
    const QJsonObject icd{{"callCategory", ICDAC_CATEGORY_ICD}};
    const QJsonObject own{{"CallDestinationUnique", "SQ"}, {"CallInstigationData", kOwnReference}};
    PushAndSettle(
        {HubCallRecord(890, ICDAC_STATUS_QUEUED, own, HubPackets({{"Console_CallReason", "Campon"}}), icd)});
    auto* campon = static_cast<TServiceQCall*>(Calls().ServiceQueues().ServiceCalls.FindCall(890));
    ASSERT_NE(campon, nullptr);
    ASSERT_TRUE(campon->Marks.UserDisplayCampon);

    MarkRequests();
    CC_RetrieveServiceQueueCall(890, campon, "Retrieved");
    ASSERT_TRUE(AwaitRequests(kCompleteCall, 1)) << Log();
    EXPECT_EQ(Decode<TCallRecord>(Requests({kCompleteCall}).at(0)).RouteType, ICDCC_TYPE_HOLD);
    EXPECT_TRUE(Requests({kAcceptQueueCall}).empty());

    Messages.Events.clear();
    PushAndSettle({HubCallRecord(890, ICDAC_STATUS_INFORMATION, own, {},
                                 {{"callCategory", ICDAC_CATEGORY_ICD}, {"callData", ERC_RECALL}})});
    const auto recalls = Messages.Keys(TCallWindowMessage::UserRecall);
    ASSERT_EQ(recalls.size(), 1u);
    EXPECT_EQ(recalls[0].CallID, 890);
    EXPECT_EQ(recalls[0].Value, 1); // a camp-on
    EXPECT_FALSE(campon->Marks.ToDisplay);
}

// A camped-on call the operator chose to see is taken back by completing it as a hold; any other held
// call is accepted again with its revert status attached first.
TEST_F(CallControlFlow, AHeldCallIsTakenBackByItsKind) {
    PushAndSettle({HubCallRecord(770, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "SQ"}}, {},
                                 {{"callCategory", ICDAC_CATEGORY_ICD}}),
                   HubCallRecord(771, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "SQ"}}, {},
                                 {{"callCategory", ICDAC_CATEGORY_ICD}})});
    auto* campon = static_cast<TServiceQCall*>(Calls().ServiceQueues().ServiceCalls.FindCall(770));
    auto* held = static_cast<TServiceQCall*>(Calls().ServiceQueues().ServiceCalls.FindCall(771));
    ASSERT_TRUE(campon && held);
    campon->CallReason = "Campon";
    campon->Marks.UserDisplayCampon = true;
    held->CallReason = "Held";

    MarkRequests();
    CC_RetrieveServiceQueueCall(770, campon, "Retrieved");
    ASSERT_TRUE(AwaitRequests(kCompleteCall, 1)) << Log();
    const auto completion = Decode<TCallRecord>(Requests({kCompleteCall}).at(0));
    EXPECT_EQ(completion.CallIdentifier, 770);
    EXPECT_EQ(completion.QueueReference, "SQ");
    EXPECT_EQ(completion.RouteType, ICDCC_TYPE_HOLD);
    EXPECT_TRUE(campon->Marks.UserRecalled);
    EXPECT_TRUE(Requests({kAcceptQueueCall}).empty());

    MarkRequests();
    CC_RetrieveServiceQueueCall(771, held, "Retrieved");
    ASSERT_TRUE(AwaitRequests(kAcceptQueueCall, 1)) << Log();
    EXPECT_EQ(RequestTypes({kAttachQueuedData, kAcceptQueueCall}),
              (std::vector<uint16_t>{kAttachQueuedData, kAcceptQueueCall}));
    const auto revert = Decode<TDataPacketRequestRecord>(Requests({kAttachQueuedData}).at(0));
    EXPECT_EQ(revert.Packet.Label, "Revert Status");
    EXPECT_EQ(revert.Packet.Data, "Retrieved");
    EXPECT_EQ(Decode<TCallRecord>(Requests({kAcceptQueueCall}).at(0)).CallIdentifier, 771);
    EXPECT_EQ(G_InvokeIDs->AnswerQCallID, 771);

    // With a call on the operator's line nothing is taken back.
    ASSERT_TRUE(WaitFor([] { return G_InvokeIDs->RetrieveServiceQueueCall == 0; }));
    ASSERT_NE(LineCall(772, ICDAC_STATUS_CONNECTED), nullptr);
    MarkRequests();
    CC_RetrieveServiceQueueCall(771, held, "Retrieved");
    EXPECT_TRUE(Traced("\"CC_RetrieveServiceQueueCall\",\"Already have a current call.\""));
    EXPECT_TRUE(Requests({kAcceptQueueCall, kCompleteCall}).empty());
}

// ---- Park for page, pages and pickups ---------------------------------------------------------------

// A page parks the call in the service queue with the page's data and names the call's resource group.
TEST_F(CallControlFlow, AParkForPageMovesTheCallWithThePage) {
    G_DBUserPreferences->VoicemailPrefix = "*9";
    TLocalCall* call = LineCall(780, ICDAC_STATUS_CONNECTED);
    ASSERT_NE(call, nullptr);
    call->ResourceGroup = "RG1";
    TXMLMsgPage page;
    page.SetLine1("Call for you");
    page.Priority = 2;
    page.Timeout = 30;
    TParkForPage what;
    what.Page = &page;
    what.PageForExt = "2005";
    what.CallForName = "Ann";
    MarkRequests();
    EXPECT_TRUE(GP_ParkForPage(what, call, false));
    ASSERT_TRUE(AwaitRequests(kMoveCall, 1)) << Log();
    EXPECT_EQ(RequestTypes({kDeleteData, kDeviceBatch, kMoveCall}),
              (std::vector<uint16_t>{kDeleteData, kDeviceBatch, kMoveCall}));
    EXPECT_EQ(BatchItems(Requests({kDeviceBatch}).at(0)),
              (QStringList{"Console_DataAddedBy=AG0001", "Console_PageForExt=2005", "Console_CallForName=Ann",
                           "Console_PageMsgPriority=2", "Console_PageMsgTimeout=30",
                           "Console_PageMsg1=Call for you", "Console_CommunityRef=C1", "Console_VMPrefix=*9",
                           "Console_CallReason=Page"}));
    const auto move = Decode<TCallRecord>(Requests({kMoveCall}).at(0));
    EXPECT_EQ(move.QueueReference, "SQ");
    EXPECT_EQ(move.SecondReference, "RG1");
    EXPECT_EQ(G_InvokeIDs->MoveCallReason, "Page");
    EXPECT_FALSE(call->Marks.CompletionRequested);
    EXPECT_TRUE(call->Marks.MinimiseAfter);

    // A move that could not be sent reports it and leaves the call free to be parked or paged again.
    ASSERT_TRUE(WaitFor([] { return G_InvokeIDs->MoveCall == 0; }));
    Agent().Unsent = {"move"};
    EXPECT_FALSE(GP_ParkForPage({}, call, true));
    EXPECT_EQ(Dialogs(), QStringList{Dialog(strUNABLE_TO_SEND_CALL_TO_DESTINATION)});
    EXPECT_FALSE(call->Marks.CompletionRequested);
    EXPECT_EQ(G_InvokeIDs->MoveCallReason, "AutoPark");

    Calls().ServiceQueues().Clear();
    MarkRequests();
    EXPECT_FALSE(GP_ParkForPage(what, call, false));
    EXPECT_TRUE(Traced("\"GP_ParkForPage\",\"No Service Queues\""));
    EXPECT_TRUE(Requests({kDeleteData, kDeviceBatch, kMoveCall}).empty());
}

// A page goes to a person or a group, urgent when its first line is the urgent text; an empty page does
// not go. A sent page can be retracted by its transaction number.
TEST_F(CallControlFlow, PagesGoToAPersonOrAGroupAndCanBeRetracted) {
    TXMLMsgPage empty;
    EXPECT_FALSE(GP_SendXMLMessage(nullptr, "SQ", "2005", 0, QString()));
    EXPECT_FALSE(GP_SendXMLMessage(&empty, "SQ", "2005", 0, QString()));
    EXPECT_TRUE(Traced("\"GP_SendXMLMessage\",\"No Page Message Object\""));
    EXPECT_TRUE(Traced("\"GP_SendXMLMessage\",\"No Page Message\""));

    TXMLMsgPage urgent;
    urgent.SetLine1(" " + strURGENT_TEXT + " ");
    urgent.Line2 = "Visitor at reception";
    TXMLMsgPage plain;
    plain.Line2 = "Lunch";
    MarkRequests();
    EXPECT_TRUE(GP_SendXMLMessage(&urgent, "SQ", "2005", 781, QString()));
    ASSERT_TRUE(WaitFor([] { return G_InvokeIDs->SendXMLMessage == 0; }));
    EXPECT_TRUE(GP_SendXMLMessage(&plain, QString(), QString(), 0, "GROUP1"));
    ASSERT_TRUE(AwaitRequests(kPageMessage, 2)) << Log();
    const auto person = Decode<TPageMessageRecord>(Requests({kPageMessage}).at(0));
    EXPECT_TRUE(person.Urgent);
    EXPECT_EQ(person.ServiceQueueReference, "SQ");
    EXPECT_EQ(person.CallIdentifier, 781);
    EXPECT_EQ(person.CallText1, "2005");
    EXPECT_TRUE(person.CallText2.isEmpty());
    const auto group = Decode<TPageMessageRecord>(Requests({kPageMessage}).at(1));
    EXPECT_FALSE(group.Urgent);
    EXPECT_EQ(group.Line2, "Lunch");
    EXPECT_TRUE(group.CallText1.isEmpty());
    EXPECT_EQ(group.CallText2, "GROUP1");
    EXPECT_EQ(group.CallIdentifier, 0);

    // The session sends a paged call's message once its completion is confirmed.
    TLocalCall* call = LineCall(782, ICDAC_STATUS_CONNECTED);
    ASSERT_NE(call, nullptr);
    call->PageMessage->Line2 = "Your visitor";
    call->PageForGroup = "GROUP2";
    ASSERT_TRUE(WaitFor([] { return G_InvokeIDs->SendXMLMessage == 0; }));
    Link.SendPageMessage(call, "SQ");
    ASSERT_TRUE(AwaitRequests(kPageMessage, 3)) << Log();
    const auto paged = Decode<TPageMessageRecord>(Requests({kPageMessage}).at(2));
    EXPECT_EQ(paged.CallIdentifier, 782);
    EXPECT_EQ(paged.ServiceQueueReference, "SQ");
    EXPECT_EQ(paged.Line2, "Your visitor");
    EXPECT_EQ(paged.CallText2, "GROUP2");

    GP_RetractPageMessage(QString());
    EXPECT_TRUE(Traced("\"GP_RetractPageMessage\",\"No message transaction number\""));
    Silence(kRecallMessage);
    GP_RetractPageMessage("TX42");
    GP_RetractPageMessage("TX43");
    ASSERT_TRUE(AwaitRequests(kRecallMessage, 1)) << Log();
    EXPECT_TRUE(Traced("\"GP_RetractPageMessage\",\"Already retracting a message\""));
    PushAndSettle({});
    EXPECT_EQ(Requests({kRecallMessage}).size(), 1u);
    EXPECT_EQ(Decode<TRecallMessageRecord>(Requests({kRecallMessage}).at(0)).MessageReference, "TX42");
}

// A call parked for a page: once the server confirms its completion, the page goes out, once.
TEST_F(CallControlFlow, APagedCallsMessageGoesOutOnceItsCompletionIsConfirmed) {
    const QJsonObject own{{"CallDestinationUnique", "SQ"}, {"CallInstigationData", kOwnReference}};
    PushAndSettle(
        {HubCallRecord(845, ICDAC_STATUS_QUEUED, own,
                       HubPackets({{"Console_CallReason", "Page"}, {"Console_PageForExt", "2005"}}),
                       {{"callCategory", ICDAC_CATEGORY_ICD}, {"callInstance", ICDAC_INSTANCE_TRANSFER}})});
    auto* paged = static_cast<TServiceQCall*>(Calls().ServiceQueues().ServiceCalls.FindCall(845));
    ASSERT_NE(paged, nullptr);
    ASSERT_EQ(Messages.Completions().size(), 1u);
    paged->PageMessage->Line2 = "Visitor at reception";

    // The main window sends the completion it was asked for.
    MarkRequests();
    G_InvokeIDs->CompletionCallID = 845;
    ASSERT_EQ(Agent().ICDCallCompletion(G_InvokeIDs->CallCompletion, "SQ", 845, ICDCC_TYPE_EXTERNALPARK,
                                        QString(), QString(), QString()),
              ICDRC_SUCCESS);
    ASSERT_TRUE(AwaitRequests(kPageMessage, 1)) << Log();
    const auto page = Decode<TPageMessageRecord>(Requests({kPageMessage}).at(0));
    EXPECT_EQ(page.CallIdentifier, 845);
    EXPECT_EQ(page.ServiceQueueReference, "SQ");
    EXPECT_EQ(page.Line2, "Visitor at reception");
    EXPECT_FALSE(paged->Marks.Paged) << "sent once";
}

// A move or park the server refuses, and a blind transfer it refuses after a hold, leave the call free to
// be held again: the reply handling takes the call's moving mark off.
TEST_F(CallControlFlow, ARefusedMoveLeavesTheCallFreeToHoldAgain) {
    struct Row {
        const char* What;
        uint16_t Refused;
        bool Park;
    };
    const Row rows[] = {
        {"the move", kMoveCall, false},
        {"the park", kParkCall, true},
        {"the transfer after the move", kCallRequest, false},
    };
    Server->Scenario().MoveDestinations = {{"SQ", "8000"}, {"7001", "7001"}};
    ShowParkDevices();
    ControlWindow.SelectedPark = Park;
    int32_t callID = 840;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        TLocalCall* call = LineCall(callID++, ICDAC_STATUS_CONNECTED);
        ASSERT_NE(call, nullptr);
        Server->Scenario().Faults.push_back({row.Refused, "refuse", 4, {}, true});
        MarkRequests();
        if (row.Park)
            CC_ParkCall(call, nullptr, QString(), false);
        else
            CC_HoldCall(call, nullptr);
        ASSERT_TRUE(AwaitRequests(row.Park ? kParkCall : kMoveCall, 1)) << Log();
        ASSERT_TRUE(WaitFor([] {
            return G_InvokeIDs->MoveCall == 0 && G_InvokeIDs->ParkCall == 0 &&
                   G_InvokeIDs->MoveBlindTransfer == 0 && G_InvokeIDs->MoveCallObject == nullptr;
        })) << Log();
        EXPECT_FALSE(call->Marks.CompletionRequested);

        CC_HoldCall(call, nullptr);
        EXPECT_FALSE(Traced("\"CC_HoldCall\",\"Already Moving Call\""));
        EXPECT_TRUE(AwaitRequests(kMoveCall, row.Park ? 1 : 2)) << Log();
        ASSERT_TRUE(
            WaitFor([] { return G_InvokeIDs->MoveBlindTransfer == 0 && G_InvokeIDs->MoveCall == 0; }));
        G_InvokeIDs->MoveCallObject = nullptr;
    }
}

// A call ringing elsewhere is picked up through the CT server, or through the CTI server link when the
// link watches that device; one pickup of each kind at a time.
TEST_F(CallControlFlow, APickupGoesThroughTheServerThatWatchesTheDevice) {
    FakeCTILink cti;
    TCallDeviceSnapShot ringing;
    ringing.DDID = "D3001";
    ringing.DN = "3001";
    ringing.CallID = 790;
    TOnDemandCallDeviceSnapShot watched;
    watched.DDID = "D3002";
    watched.DN = "3002";
    watched.CallID = 791;

    GP_GroupPickUpCall(nullptr);
    EXPECT_TRUE(Traced("\"GP_GroupPickUpCall\",\"Invalid call\""));
    GP_GroupPickUpCall(&watched);
    EXPECT_TRUE(Traced("\"GP_GroupPickUpCall\",\"No CTIServer\""));

    MarkRequests();
    Silence(kPickupCall);
    GP_GroupPickUpCall(&ringing);
    ASSERT_TRUE(AwaitRequests(kPickupCall, 1)) << Log();
    const auto pickup = Decode<TCallRecord>(Requests({kPickupCall}).at(0));
    EXPECT_EQ(pickup.Device, "D3001");
    EXPECT_EQ(pickup.CallIdentifier, 790);
    GP_GroupPickUpCall(&ringing);
    EXPECT_TRUE(Traced("\"GP_GroupPickUpCall\",\"Already answering KELDRYServer call\""));
    G_InvokeIDs->DevicePickupCall = 0;

    TScopedService<ICTILink> ctiService(&cti);
    GP_GroupPickUpCall(&watched);
    EXPECT_EQ(cti.Pickups, QStringList{"D3002/3002/791"});
    cti.PickupPending = 17;
    GP_GroupPickUpCall(&ringing);
    EXPECT_TRUE(Traced("\"GP_GroupPickUpCall\",\"Already answering CTIServer call\",\"Invoke:17\""));
    PushAndSettle({});
    EXPECT_EQ(Requests({kPickupCall}).size(), 1u);
    EXPECT_EQ(cti.Pickups.size(), 1);
}

// The pickup of a call the CTI server watches goes out through the CTI link to the simulated CTI server;
// the call then rings on the operator's line as the CT server reports it.
class CTIPickupFlow : public CallControlFlow {
protected:
    void ShapeScenario() override {
        Scenario["cti"] =
            QJsonObject{{"drivers", QJsonArray{QJsonObject{{"name", "CUCM"},
                                                           {"number", "1"},
                                                           {"resource", QJsonArray{"Control", "Status"}},
                                                           {"device", QJsonArray{"Control"}}}}}};
    }
    void SetUp() override {
        CallControlFlow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NE(Server->CTI(), nullptr);
        CTIHost.Port = Server->CTI()->Port();
        CTIHost.Extension = "2001";
        Link = std::make_unique<TCTIServer>(CTIHost, false, cwCaller);
        Link->Connect();
        ASSERT_TRUE(WaitFor([&] { return Link->AllowMonitorDevices("CUCM", 0); })) << Log();
    }
    void TearDown() override {
        Link.reset();
        CallControlFlow::TearDown();
    }
    // The call requests the CTI server received.
    QStringList CTICallRequests() const {
        QStringList requests;
        for (const ctsim::TCtSimCTIMessage& message : Server->CTI()->Received())
            if (message.EventType == 26) requests << message.XML;
        return requests;
    }

    ctitest::FakeCTIHost CTIHost;
    std::unique_ptr<TCTIServer> Link;
};

TEST_F(CTIPickupFlow, AWatchedCallIsPickedUpThroughTheCTIServer) {
    TOnDemandCallDeviceSnapShot watched;
    watched.DDID = "SEP3002";
    watched.DN = "3002";
    watched.RID = "R3002";
    watched.CallID = 791;
    watched.DriverName = "CUCM";
    MarkRequests();

    // The second pickup finds the first unanswered: the link's replies are read only when events run.
    GP_GroupPickUpCall(&watched);
    ASSERT_NE(Link->CTIPickupPending(), 0u);
    GP_GroupPickUpCall(&watched);
    EXPECT_TRUE(Traced(QString("\"GP_GroupPickUpCall\",\"Already answering CTIServer call\",\"Invoke:%1\"")
                           .arg(Link->CTIPickupPending())));
    ASSERT_TRUE(WaitFor([&] { return Link->CTIPickupPending() == 0; })) << Log();
    EXPECT_EQ(CTIHost.PickupConfirmations, std::vector<bool>{true});

    const QStringList requests = CTICallRequests();
    ASSERT_EQ(requests.size(), 1) << requests.join('\n').toStdString();
    EXPECT_EQ(requests[0],
              "<CTIServer event=\"CallRequest\" process=\"Set\"><primaryDeviceID><DDID>SEP3002</DDID>"
              "<DN>3002</DN><RID>R3002</RID></primaryDeviceID><Feature>Pickup</Feature>"
              "<primaryCallID>791</primaryCallID><primaryData>2001</primaryData></CTIServer>");
    EXPECT_TRUE(Requests({kPickupCall}).empty()) << "the CT server is not asked";

    PushAndSettle({HubCallRecord(791, ICDAC_STATUS_ALERTING, {}, {},
                                 {{"callCategory", ICDAC_CATEGORY_INBOUND}, {"deviceDDID", "2001"}})});
    ASSERT_NE(Extension().FindCall(791), nullptr);
    EXPECT_EQ(Extension().FindCall(791)->Line, Extension().LoggedInLine);
}

// The park devices list follows the calls parked on its devices, except those of another community.
TEST_F(CallControlFlow, AParkedCallShowsOnItsDeviceUnlessItIsAnotherCommunitys) {
    TLocalCall* call = LineCall(795, ICDAC_STATUS_CONNECTED);
    ASSERT_NE(call, nullptr);
    call->CallForName = "Ann";
    call->CallForExt = "2005";

    call->CommunityRef = "C2";
    GP_AddorUpdateParkDevice(pdsInUseByMe, "7001", QString(), call);
    EXPECT_TRUE(Traced("\"GP_AddorUpdateParkDevice\", \"Park device skipped, other community park\""));
    EXPECT_EQ(Park->ParkedCall(), nullptr);
    EXPECT_TRUE(ControlWindow.Asked.isEmpty());

    call->CommunityRef = "C1";
    G_DBUserPreferences->AfterParkShowAllParkDevices = false;
    GP_AddorUpdateParkDevice(pdsInUseByMe, "7001", QString(), call);
    EXPECT_EQ(Park->ParkedCall(), call);
    EXPECT_TRUE(Park->IsState(pdsInUseByMe));
    EXPECT_EQ(ControlWindow.Asked, (QStringList{"LastCallParkedFor(Ann (2005))", "BeginParkDevicesUpdate",
                                                "PopulateParkDeviceList", "EndParkDevicesUpdate"}));

    ControlWindow.Asked.clear();
    G_DBUserPreferences->AfterParkShowAllParkDevices = true;
    GP_AddorUpdateParkDevice(pdsFree, "7001", QString(), nullptr);
    EXPECT_TRUE(Park->IsState(pdsFree));
    EXPECT_EQ(Park->ParkedCall(), nullptr);
    EXPECT_EQ(UI.Count("ExecuteAction(CallParkViewAllAction)"), 1);
    EXPECT_EQ(ControlWindow.Asked, (QStringList{"BeginParkDevicesUpdate", "EndParkDevicesUpdate"}));

    GP_AddorUpdateParkDevice(pdsInUseByOther, "7999", "operator2", call);
    EXPECT_TRUE(Traced("\"GP_AddorUpdateParkDevice\",\"System park device not found\""));
}

// With the park list following the calls, a call shows its resource group's park devices, and the system
// list comes back when that call is done with.
TEST_F(CallControlFlow, TheParkListFollowsTheCallsResourceGroup) {
    TLocalCall* call = LineCall(796, ICDAC_STATUS_CONNECTED);
    TLocalCall* other = LineCall(797, ICDAC_STATUS_CONNECTED);
    ASSERT_TRUE(call && other);
    std::unique_ptr<TResourceGroupsList> owned;
    if (!G_ResourceGroupsList) {
        owned = std::make_unique<TResourceGroupsList>();
        G_ResourceGroupsList = owned.get();
    }
    auto* group = new TICDResourceGroup;
    group->ResourceGroupRef = "RG1";
    G_ResourceGroupsList->Add(group);
    call->ResourceGroup = "RG1";
    ControlWindow.Shown = &Calls().ParkDevices();

    // Not asked for: the list stays.
    G_DBUserPreferences->DisplayCallRelatedParkDevices = false;
    GP_ProcessCallParkDisplay(call);
    EXPECT_EQ(ControlWindow.Shown, &Calls().ParkDevices());

    G_DBUserPreferences->DisplayCallRelatedParkDevices = true;
    Env->AssignRole(QString());
    GP_ProcessCallParkDisplay(call);
    EXPECT_EQ(ControlWindow.Shown, group->ParkDevices.get());
    EXPECT_EQ(group->ParkDevices->DisplayCall(), call);
    GP_ResetCallParkDisplay(other);
    EXPECT_EQ(ControlWindow.Shown, group->ParkDevices.get());
    GP_ResetCallParkDisplay(call);
    EXPECT_EQ(ControlWindow.Shown, &Calls().ParkDevices());
    EXPECT_EQ(group->ParkDevices->DisplayCall(), nullptr);

    G_ResourceGroupsList->Delete(G_ResourceGroupsList->IndexOf("RG1"));
    if (owned) G_ResourceGroupsList = nullptr;
}

// The dial key with a talking call: a number arms the wait for a second request and sends nothing; the
// second request transfers the call blind through the service queue. A transfer whose requests could not
// go out leaves the call and the dial key free for the next try.
TEST_F(CallControlFlow, TheDialKeyTransfersBlindOnTheSecondRequest) {
    Server->Scenario().MoveDestinations = {{"SQ", "8000"}};
    TLocalCall* call = LineCall(860, ICDAC_STATUS_CONNECTED);
    ASSERT_NE(call, nullptr);
    ControlWindow.SelectedCall = 860;
    MarkRequests();

    Agent().Unsent = {"move", "blind"};
    GP_ProcessDialKey(nullptr, nullptr, kDialEnterKey, TDialKeyMode::Blind, " 7002 ", nullptr);
    EXPECT_FALSE(G_PerformingBlindXFer);
    EXPECT_FALSE(call->Marks.CompletionRequested);
    Agent().Unsent.clear();

    GP_ProcessDialKey(nullptr, nullptr, kDialEnterKey, TDialKeyMode::Plain, "7002", nullptr);
    EXPECT_TRUE(UI.BlindXFer);
    EXPECT_TRUE(Requests({kMoveCall, kCallRequest}).empty());
    GP_ProcessDialKey(nullptr, nullptr, kDialEnterKey, TDialKeyMode::Plain, "7002", nullptr);
    ASSERT_TRUE(AwaitRequests(kCallRequest, 1)) << Log();
    EXPECT_EQ(DescribeRequests(Requests({kMoveCall, kCallRequest})),
              QStringList({"121 move call=860 queue=SQ second= device=2001",
                           "223 call op=9 device=2001 call=860 dial=8000"}));
    EXPECT_FALSE(UI.BlindXFer);
    EXPECT_TRUE(call->Marks.CompletionRequested);

    // While that transfer is under way, another dial is refused.
    GP_ProcessDialKey(nullptr, nullptr, kDialEnterKey, TDialKeyMode::Blind, "7003", nullptr);
    EXPECT_TRUE(Traced("\"ProcessDialKey\",\"Already performing blind transfer - exiting\""));
    G_PerformingBlindXFer = false; // the call's end would clear it
}

// With digits stripped the far party's number lacks what the operator dialled: the dialled number, kept
// by the dial key, is what the new call's row shows, until the operator has no call left.
TEST_F(CallControlFlow, TheLastDialledNumberNamesTheNextCallUntilNoCallIsLeft) {
    Qelcfg->StripDigitProcessing = true;
    G_LastDialledNumber.clear();
    const QJsonObject outbound{{"callCategory", ICDAC_CATEGORY_OUTBOUND}, {"deviceDDID", "2001"}};
    const QJsonObject dialled{{"CallInbound", false}, {"CallDDI", "01632960222"}};

    GP_ProcessDialKey(nullptr, nullptr, kDialEnterKey, TDialKeyMode::Plain, "reception", nullptr);
    EXPECT_TRUE(G_LastDialledNumber.isEmpty()) << "nothing was dialled";
    GP_ProcessDialKey(nullptr, nullptr, kDialEnterKey, TDialKeyMode::Plain, " 9 (01632) 960-222 ", nullptr);
    EXPECT_EQ(G_LastDialledNumber, QStringLiteral("9 (01632) 960222"));

    PushAndSettle({HubCallRecord(890, ICDAC_STATUS_ORIGINATED, dialled, {}, outbound)});
    const TLocalCall* call = Extension().FindCall(890);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->DisplayNumber, QStringLiteral("9 (01632) 960222"));
    EXPECT_EQ(call->NumberText, QStringLiteral("01632960222"));

    PushAndSettle({HubCallRecord(890, ICDAC_STATUS_FINISH, dialled, {}, outbound)});
    ASSERT_EQ(Extension().FindCall(890), nullptr);
    EXPECT_TRUE(G_LastDialledNumber.isEmpty());
    PushAndSettle({HubCallRecord(891, ICDAC_STATUS_ALERTING, {{"CallCLI", "01632960333"}}, {},
                                 {{"callCategory", ICDAC_CATEGORY_INBOUND}, {"deviceDDID", "2001"}})});
    const TLocalCall* next = Extension().FindCall(891);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->DisplayNumber, next->NumberText) << "an inbound call after it shows its own number";
    Qelcfg->StripDigitProcessing = false;
}

// A key typed with Ctrl on a talking outbound call is a tone; during a consultation typing goes nowhere,
// but once the operator has cleared the consultation it starts the next number in the dial box.
TEST_F(CallControlFlow, TypedKeysAreTonesOrTheNextNumber) {
    const QJsonObject outbound{{"callCategory", ICDAC_CATEGORY_OUTBOUND}, {"deviceDDID", "2001"}};
    PushAndSettle({HubCallRecord(1890, ICDAC_STATUS_CONNECTED, {}, {}, outbound)});
    TLocalCall* talking = Extension().FindCall(1890);
    TLocalCall* held = LineCall(1891, ICDAC_STATUS_HELD);
    ASSERT_NE(talking, nullptr);
    ASSERT_NE(held, nullptr);
    ControlWindow.SelectedCall = 1890;
    struct Row {
        const char* What;
        TDialKeyMode Mode;
        bool Consulting, ClearRequested;
        int32_t Tones;
        const char* DialBox;
    };
    const Row rows[] = {
        {"Ctrl+5 on the talking outbound call", TDialKeyMode::Control, false, false, 1, ""},
        {"5 without Ctrl starts a number", TDialKeyMode::Plain, false, false, 0, "5"},
        {"Ctrl+5 during a consultation", TDialKeyMode::Control, true, false, 1, ""},
        {"5 during a consultation", TDialKeyMode::Plain, true, false, 0, ""},
        {"5 once the consultation is cleared", TDialKeyMode::Plain, true, true, 0, "5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        talking->SetLinkedCall(row.Consulting ? held : nullptr);
        held->Marks.ClearRequested = row.ClearRequested;
        Window.DialingBox.clear();
        MarkRequests();
        GP_ProcessDialKey(nullptr, nullptr, '5', row.Mode, QString(), nullptr);
        PushAndSettle({});
        std::vector<int32_t> tones;
        for (const QByteArray& bytes : Requests({kCallRequest}))
            tones.push_back(Decode<TCallRequestRecord>(bytes).Operation);
        EXPECT_EQ(tones, std::vector<int32_t>(size_t(row.Tones), coGenerateDigit));
        EXPECT_EQ(Window.DialingBox, row.DialBox);
    }
    talking->SetLinkedCall(nullptr);
    held->Marks.ClearRequested = false;
}

// ---- What a dialled number reaches ----------------------------------------------------------------------

// The monitored devices, park and pre-queue devices and queue locations a dialled number may be, as the
// lamp lists and the queue locations hold them while the test runs.
class DialledDestinations final : public IBLFListsLink {
public:
    DialledDestinations() {
        Extension("3001", false, true);
        Extension("3002", true, true);
        Extension("3003", false, false);
        System("7101", FreePark);
        System("7102", UsedPark);
        System("7201", PreQueue);
        UsedPark.SetParkedCall(nullptr, pdsInUseByMe);
        auto queue = std::make_unique<TICDQueue>();
        queue->Reference = "Q1";
        queue->Name = "Sales";
        queue->RRG = "6100";
        Locations.AddEntry(queue.release());
        FOldLocations = G_QueueLocationList;
        G_QueueLocationList = &Locations;
    }
    ~DialledDestinations() override { G_QueueLocationList = FOldLocations; }

    IStaticBLFDeviceList* StaticBLFList() override { return &Devices; }
    THuntDevicesList* HuntDeviceList() override { return nullptr; }

    presencetest::RecordingBLFDeviceList Devices;
    TParkDevice FreePark, UsedPark;
    TPreQDevice PreQueue;
    TQueueLocationSearchList Locations;

private:
    void Extension(const QString& dn, bool busy, bool watched) {
        auto* device = static_cast<presencetest::RecordingBLFDevice*>(Devices.NewStaticDevice());
        device->SetDN(dn);
        device->SetDDID("D" + dn);
        device->Busy = busy;
        device->Active = watched;
        Devices.AddStaticBLF(device);
    }
    void System(const QString& dn, TSystemHuntDevice& hunt) {
        IBLFDevice* device = Devices.NewSystemDevice("U" + dn);
        device->SetDN(dn);
        device->SetDDID("D" + dn);
        hunt.DN = dn;
        hunt.DDID = "D" + dn;
        Devices.AddSystemBLF(device);
        device->SetHuntDevice(&hunt);
    }
    TQueueLocationSearchList* FOldLocations = nullptr;
};

// The number dialled is looked up among the lamps and the queue locations: a park device counts only
// while a call is parked on it, a watched extension is monitored and busy while it has a call (unless the
// transfer goes to its voice mail), a queue location is reached by its number and named by its queue.
TEST_F(CallControlFlow, ADialledNumberIsWhatTheListsKnowItAs) {
    DialledDestinations lists;
    TScopedService<IBLFListsLink> listsService(&lists);
    G_DBUserPreferences->VoicemailPrefix = "*9";
    enum TKind { kNumber, kExtension, kPark, kQueue, kPreQueue };
    struct Row {
        const char* What;
        const char* Digits;
        const char* DialBox;
        TKind Kind;
        bool Monitored, Busy;
        const char* DDID;
    };
    const Row rows[] = {
        {"a number no list knows", "01632960999", "01632960999", kNumber, false, false, ""},
        {"a watched idle extension", "3001", "3001", kExtension, true, false, "D3001"},
        {"a watched busy extension", "3002", "3002", kExtension, true, true, "D3002"},
        {"a busy extension's voice mail", "3002", "*93002", kExtension, true, false, "D3002"},
        {"an extension not watched", "3003", "3003", kExtension, false, false, "D3003"},
        {"a free park device is a number", "7101", "7101", kNumber, false, false, ""},
        {"a park device in use", "7102", "7102", kPark, true, false, ""},
        {"a pre-queue device", "7201", "7201", kPreQueue, true, false, ""},
        {"a queue location", "6100", "6100", kQueue, true, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        TDialDestination destination;
        destination.DisplayName = "Someone";
        GP_ClassifyDialDestination(row.Digits, row.DialBox, destination);
        EXPECT_EQ(destination.Device != nullptr, row.Kind == kExtension);
        EXPECT_EQ(destination.ParkDevice, row.Kind == kPark ? &lists.UsedPark : nullptr);
        EXPECT_EQ(destination.PreQueue, row.Kind == kPreQueue ? &lists.PreQueue : nullptr);
        EXPECT_EQ(destination.Queue != nullptr, row.Kind == kQueue);
        EXPECT_EQ(destination.Monitored, row.Monitored);
        EXPECT_EQ(destination.Busy, row.Busy);
        EXPECT_EQ(destination.DDID, row.DDID);
        // A device or queue the call goes to as it is drops whom the number belonged to.
        const char* name = row.Kind == kQueue                           ? "Sales"
                           : row.Kind == kPark || row.Kind == kPreQueue ? ""
                                                                        : "Someone";
        EXPECT_EQ(destination.DisplayName, name);
    }
    G_DBUserPreferences->VoicemailPrefix.clear();
}

// The directory's contact of a number, for the tests: one number is known.
class OneContactDirectory final : public IContactSummaryLookup {
public:
    std::optional<TContactSummary> FindNumber(const QString& digits) override {
        Asked << digits;
        if (digits != "01632960999") return std::nullopt;
        TContactSummary found;
        found.DisplayName = "Ann Lee";
        found.EMail = "ann@example.org";
        found.ContactRef = "CON1";
        found.NoUR = "NU1";
        found.RID = "RID1";
        found.RRG = "RRG9";
        found.TechNo = "T999";
        return found;
    }
    QStringList Asked;
};

// A blind transfer carries what its destination is: a watched idle extension is transferred straight with
// its device; a busy one is camped on through the service queue when the operator camps on
// automatically; a queue location takes the call straight and without whom it was for; a number the
// directory knows sends its contact's details. Each row's call talks on the operator's line and is
// transferred with Shift+Enter.
TEST_F(CallControlFlow, ABlindTransferCarriesWhatItsDestinationIs) {
    Server->Scenario().MoveDestinations = {{"SQ", "8000"}};
    DialledDestinations lists;
    TScopedService<IBLFListsLink> listsService(&lists);
    OneContactDirectory directory;
    TScopedService<IContactSummaryLookup> directoryService(&directory);
    const bool toServiceQueue = Qelcfg->SendBLFcallstoServiceQueue;
    Qelcfg->SendBLFcallstoServiceQueue = false;
    struct Row {
        const char* What;
        const char* Number;
        bool AutoCampon;
        QStringList Requests; // %1: the call
    };
    const QString data = "673 batch call=%1 device=2001 Console_DataAddedBy=AG0001;Console_CommunityRef=C1;";
    const Row rows[] = {
        {"a watched idle extension",
         "3001",
         false,
         {data + "Console_TransferToDisplayExt=3001;Console_TransferToDialledNumber=3001;Console_CallForExt="
                 "3001;"
                 "-Console_CallForName=;-Console_CallForEMail=;Console_CallForDDID=D3001;Console_CallReason="
                 "Transfer",
          "223 call op=9 device=2001 call=%1 dial=3001"}},
        {"a busy extension, camped on",
         "3002",
         true,
         {data +
              "Console_AutoCampon=YES;Console_TransferToDisplayExt=3002;Console_TransferToDialledNumber=3002;"
              "Console_CallForExt=3002;-Console_CallForName=;-Console_CallForEMail=;Console_CallForDDID="
              "D3002;"
              "Console_CallReason=Campon",
          "125 delete call=%1 device=2001 label=Console_ServiceQCallCompleted",
          "121 move call=%1 queue=SQ second= device=2001", "223 call op=9 device=2001 call=%1 dial=8000"}},
        {"a queue location", "6100", false, {"223 call op=9 device=2001 call=%1 dial=6100"}},
        {"a number the directory knows",
         "01632960999",
         false,
         {data + "Console_TransferToDisplayExt=01632960999;Console_TransferToDialledNumber=01632960999;"
                 "Console_CallForExt=01632960999;Console_CallForName=Ann "
                 "Lee;Console_CallForEMail=ann@example.org;"
                 "Console_CallForTechNo=T999;Console_CallForNoUR=NU1;Console_CallForRID=RID1;"
                 "Console_CallForRRG=RRG9;Console_CallReason=Transfer",
          "125 delete call=%1 device=2001 label=Console_ServiceQCallCompleted",
          "121 move call=%1 queue=SQ second= device=2001", "223 call op=9 device=2001 call=%1 dial=8000"}},
    };
    int32_t callID = 1860;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        G_DBUserPreferences->AutoCampon = row.AutoCampon;
        TLocalCall* call = LineCall(callID, ICDAC_STATUS_CONNECTED);
        ASSERT_NE(call, nullptr);
        ControlWindow.SelectedCall = callID;
        MarkRequests();
        GP_ProcessDialKey(nullptr, nullptr, kDialEnterKey, TDialKeyMode::Blind, row.Number, nullptr);
        QStringList expected;
        for (const QString& line : row.Requests)
            expected << line.arg(callID);
        ASSERT_TRUE(AwaitRequests(kCallRequest, 1)) << Log();
        EXPECT_EQ(DescribeRequests(Requests({kMoveCall, kCallRequest, kDeviceBatch, kDeleteData})), expected);
        G_PerformingBlindXFer = false; // the call's end would clear it
        PushAndSettle({HubCallRecord(callID, ICDAC_STATUS_FINISH, {}, {},
                                     {{"callCategory", ICDAC_CATEGORY_INBOUND}, {"deviceDDID", "2001"}})});
        ++callID;
    }
    EXPECT_EQ(directory.Asked, QStringList({"3001", "3002", "6100", "01632960999"}));
    G_DBUserPreferences->AutoCampon = false;
    Qelcfg->SendBLFcallstoServiceQueue = toServiceQueue;
}

// Calling the park device the operator's call is parked on marks that call as taken from the park before
// the call to the device goes; a free park device is called as any number.
TEST_F(CallControlFlow, CallingTheParkDeviceOfAParkedCallMarksItFromThePark) {
    DialledDestinations lists;
    TScopedService<IBLFListsLink> listsService(&lists);
    PushAndSettle({HubCallRecord(1870, ICDAC_STATUS_QUEUED,
                                 {{"CallDestinationUnique", "SQ"}, {"CallInstigationData", "AG0001"}}, {},
                                 {{"callCategory", ICDAC_CATEGORY_ICD}})});
    TCustomQueueCall* parked = G_ServiceQueueList ? G_ServiceQueueList->ServiceCalls.FindCall(1870) : nullptr;
    ASSERT_NE(parked, nullptr);
    lists.UsedPark.SetParkedCall(parked, pdsInUseByMe);
    MarkRequests();

    for (const char* number : {"7102", "7101"}) {
        GP_ProcessDialKey(nullptr, nullptr, kDialEnterKey, TDialKeyMode::Plain, number, nullptr);
        ASSERT_TRUE(WaitFor([&] { return G_InvokeIDs->MakeCall == 0; })) << Log();
    }
    ASSERT_TRUE(AwaitRequests(kCallRequest, 2)) << Log();
    EXPECT_EQ(DescribeRequests(Requests({kAttachQueuedData, kCallRequest})),
              QStringList({"94 attach queue=SQ call=1870 Revert Status=From Park",
                           "223 call op=5 device=2001 call=-1 dial=7102",
                           "223 call op=5 device=2001 call=-1 dial=7101"}));
    lists.UsedPark.SetParkedCall(nullptr, pdsInUseByMe);
}

} // namespace
} // namespace sessiontest
