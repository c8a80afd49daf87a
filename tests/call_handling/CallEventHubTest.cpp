// The call event hub in the console core, fed by the simulated CT server: each call record is pushed on
// the live connection, the agent hands it to the hub, and its effect is awaited in the call model.

#include "CallEventHubFlow.h"

#include "call_handling/DialKeyDestination.h"

#include <QRegularExpression>

#include <thread>

namespace sessiontest {
namespace {

// Each record finds or makes its call in one home, or none, with the reason in the log.
TEST_F(CallEventHubFlow, EachRecordLandsInItsHome) {
    struct Row {
        const char* What;
        QJsonObject Record;
        const char* Home;
        const char* Trace; // a line the hub writes for it
    };
    const QJsonObject icd{{"callCategory", ICDAC_CATEGORY_ICD}};
    const QJsonObject inbound{{"callCategory", ICDAC_CATEGORY_INBOUND}, {"deviceDDID", "2001"}};
    const QJsonObject otherLine{{"callCategory", ICDAC_CATEGORY_INBOUND}, {"deviceDDID", "2002"}};
    const Row table[] = {
        {"own service queue",
         HubCallRecord(601, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "SQ"}}, {}, icd), "service queue",
         "\"Adding call to service queue\""},
        {"ACD queue", HubCallRecord(602, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "Q1"}}, {}, icd),
         "queue", "\"Adding IP call object to queue\""},
        {"unknown queue", HubCallRecord(603, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "QX"}}, {}, icd),
         "none", "\"Unable to add IP call object to queue\""},
        {"queued finish of an unknown call",
         HubCallRecord(604, ICDAC_STATUS_FINISH, {}, {}, {{"callData", QCIFINISH_KEY}}), "none",
         "\"No queued call but queued call finish event\""},
        {"ICD information of an unknown call", HubCallRecord(605, ICDAC_STATUS_INFORMATION, {}, {}, icd),
         "none", "\"No queued call but queued call finish/expire/information event\""},
        {"information of another category", HubCallRecord(606, ICDAC_STATUS_INFORMATION, {}, {}, inbound),
         "extension", "\"Creating new IP call object\",\"CallID: 606\""},
        {"another operator's data item from this operator's own extension",
         HubCallRecord(608, ICDAC_STATUS_ALERTING, {{"CallCLI", " 2001 "}, {"CallInstigationData", "AG0002"}},
                       {},
                       {{"callCategory", ICDAC_CATEGORY_INBOUND},
                        {"deviceDDID", "2001"},
                        {"callInstance", ICDAC_INSTANCE_DATA}}),
         "none", nullptr},
        {"another line while multiple lines are not allowed",
         HubCallRecord(607, ICDAC_STATUS_ALERTING, {}, {}, otherLine), "none",
         "\"Logged in multiple lines not allowed - call ignored!\""},
    };
    Qelcfg->AllowMultipleLines = false;
    QelStartupCfg->UserExt = "2001";
    for (const Row& row : table) {
        PushAndSettle({row.Record});
        const int32_t callID = row.Record.value("callInformation").toObject().value("CallIdentifier").toInt();
        EXPECT_EQ(HomeOf(callID), row.Home) << row.What;
        if (row.Trace) {
            EXPECT_TRUE(Traced(row.Trace)) << row.What;
        }
    }
    EXPECT_TRUE(Messages.Events.empty());
    // Whichever way each event left the hub, the call lock was let go (another thread can take it).
    bool free = false;
    std::thread([&] {
        free = G_CriticalSections->ServiceQueueLock.try_lock();
        if (free) G_CriticalSections->ServiceQueueLock.unlock();
    }).join();
    EXPECT_TRUE(free);
}

// Service-queue calls stand in the order of their sort key; an ended one leaves its list and its park
// device before it is freed (ASan sees any entry left behind).
TEST_F(CallEventHubFlow, ServiceQueueCallsKeepTheirOrderAndLeaveNothingBehind) {
    const QJsonObject icd{{"callCategory", ICDAC_CATEGORY_ICD}};
    PushAndSettle({
        HubCallRecord(611, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "SQ"}, {"CallPriority", 3}}, {},
                      icd),
        HubCallRecord(612, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "SQ"}, {"CallPriority", 1}}, {},
                      icd),
        HubCallRecord(613, ICDAC_STATUS_QUEUED,
                      {{"CallDestinationUnique", "SQ"},
                       {"CallPriority", 2},
                       {"CallPort", "7001"},
                       {"CallInstigationData", kOwnReference}},
                      HubPackets({{"Console_CallReason", "Parked"}}), icd),
    });
    ASSERT_EQ(ServiceCalls().Count(), 3);
    EXPECT_EQ(ServiceCalls().Items(0)->CallID, 612);
    EXPECT_EQ(ServiceCalls().Items(1)->CallID, 613);
    EXPECT_EQ(ServiceCalls().Items(2)->CallID, 611);
    TParkDevice* park = Calls().ParkDevices().FindDevice("7001");
    ASSERT_NE(park, nullptr);
    EXPECT_EQ(park->ParkedCall(), ServiceCalls().FindCall(613));
    EXPECT_TRUE(park->IsState(pdsInUseByMe));

    // Another operator takes the park over: the device shows it as theirs.
    PushAndSettle({HubCallRecord(
        613, ICDAC_STATUS_INFORMATION,
        {{"CallDestinationUnique", "SQ"}, {"CallPort", "7001"}, {"CallInstigationData", "AG0002"}},
        HubPackets({{"Console_CallReason", "Parked"}, {"PARKED_BY", "operator2"}}),
        {{"callCategory", ICDAC_CATEGORY_ICD}})});
    EXPECT_EQ(park->ParkedCall(), ServiceCalls().FindCall(613));
    EXPECT_TRUE(park->IsState(pdsInUseByOther));

    // A queued finish and an expiry free their calls; an outbound finish ends another leg of a call that
    // is not a serial call, which stays listed.
    PushAndSettle({
        HubCallRecord(613, ICDAC_STATUS_FINISH, {}, {}, {{"callData", QCIFINISH_KEY}}),
        HubCallRecord(611, ICDAC_STATUS_EXPIRE),
        HubCallRecord(612, ICDAC_STATUS_FINISH, {{"CallInbound", false}}, {}, {{"callData", QCIFINISH_KEY}}),
    });
    ASSERT_EQ(ServiceCalls().Count(), 1);
    EXPECT_EQ(ServiceCalls().Items(0)->CallID, 612);
    EXPECT_EQ(park->ParkedCall(), nullptr);
    EXPECT_TRUE(park->IsState(pdsFree));
    EXPECT_EQ(MarksOf(611), nullptr);
    // A serial call's outbound finish is its own end (it once freed the call while still listed).
    PushAndSettle(
        {HubCallRecord(612, ICDAC_STATUS_FINISH, {{"CallInbound", false}},
                       HubPackets({{"Console_CallReason", "Serial Call"}}), {{"callData", QCIFINISH_KEY}})});
    EXPECT_EQ(ServiceCalls().Count(), 0);
    // A later record of a freed call finds nothing to touch.
    PushAndSettle({HubCallRecord(612, ICDAC_STATUS_FINISH, {}, {}, {{"callData", QCIFINISH_KEY}})});
    EXPECT_TRUE(Traced("\"No queued call but queued call finish event\""));
}

// The operator's own call moved to the service queue completes once, by its reason, with its destination
// and the destination's device and resource group.
TEST_F(CallEventHubFlow, AReasonCompletesTheOwnCallWithItsType) {
    struct Row {
        const char* Reason;
        bool MusicOnHold;
        int32_t Type; // 0: no completion
        const char* Destination;
    };
    const Row table[] = {
        {"Transfer", false, ICDCC_TYPE_TRANSFER, "3001"},
        {"Campon", false, ICDCC_TYPE_CAMPON, "3001"},
        {"Held", true, ICDCC_TYPE_PARK, ""},
        {"Held", false, 0, ""},
        {"Parked", false, ICDCC_TYPE_EXTERNALPARK, "H77"},
        {"Page", false, ICDCC_TYPE_EXTERNALPARK, ""},
        {"AutoPark", false, 5, "4001"},
        {"Serial Call", false, ICDCC_TYPE_SERIAL, "5002"},
    };
    int32_t callID = 620;
    for (const Row& row : table) {
        SCOPED_TRACE(row.Reason);
        Qelcfg->MusicOnHold = row.MusicOnHold;
        Messages.Events.clear();
        const QJsonObject moved{{"callCategory", ICDAC_CATEGORY_ICD},
                                {"callInstance", ICDAC_INSTANCE_TRANSFER}};
        const QJsonObject information{{"CallDestinationUnique", "SQ"},
                                      {"CallInstigationData", kOwnReference}};
        QJsonArray packets = HubPackets({{"Console_CallReason", row.Reason},
                                         {"Console_TransferToDialledNumber", "3001"},
                                         {"Console_ParkForHdrRef", "H77"},
                                         {"Console_PageForExt", "4001"},
                                         {"Console_CallForDDID", "D9"},
                                         {"Console_CallForRRG", "RRG2"}});
        // The serial call's list sets the number dialled and its device to its current entry's.
        if (QLatin1String(row.Reason) == "Serial Call")
            packets.append(QJsonObject{
                {"type", 0}, {"label", "Console_SerialCallNumList"}, {"data", "5001=,5002=D9,1"}});
        PushAndSettle({HubCallRecord(++callID, ICDAC_STATUS_QUEUED, information, packets, moved)});
        const auto completions = Messages.Completions();
        if (row.Type == 0) {
            EXPECT_TRUE(completions.empty());
            continue;
        }
        ASSERT_EQ(completions.size(), 1u);
        const TCompleteCallInfo& info = *completions.front();
        EXPECT_EQ(info.CallID, callID);
        EXPECT_EQ(info.ServiceQueueRef, "SQ");
        EXPECT_EQ(info.CompletionType, row.Type);
        EXPECT_EQ(info.Destination, row.Destination);
        EXPECT_EQ(info.DDID, "D9");
        EXPECT_EQ(info.RRG, "RRG2");
        EXPECT_EQ(Hub->LastTransferredCallID() == callID, row.Type == ICDCC_TYPE_TRANSFER);

        // The next record of the call carries the completion mark: no second completion.
        Messages.Events.clear();
        PushAndSettle({HubCallRecord(
            callID, ICDAC_STATUS_INFORMATION, information,
            HubPackets({{"Console_CallReason", row.Reason}, {"Console_ServiceQCallCompleted", ""}}), moved)});
        EXPECT_TRUE(Messages.Completions().empty());
    }
}

TEST_F(CallEventHubFlow, AFinishOfTheLastTransferredCallForgetsIt) {
    const QJsonObject moved{{"callCategory", ICDAC_CATEGORY_ICD}, {"callInstance", ICDAC_INSTANCE_TRANSFER}};
    PushAndSettle({HubCallRecord(640, ICDAC_STATUS_QUEUED,
                                 {{"CallDestinationUnique", "SQ"}, {"CallInstigationData", kOwnReference}},
                                 HubPackets({{"Console_CallReason", "Transfer"}}), moved)});
    ASSERT_EQ(Hub->LastTransferredCallID(), 640);
    PushAndSettle({HubCallRecord(640, ICDAC_STATUS_FINISH, {}, {}, {{"callData", QCIFINISH_KEY}})});
    EXPECT_EQ(Hub->LastTransferredCallID(), -1);
    EXPECT_TRUE(Traced("\"Resetting last transferred call id\",\"IPCallID:640\""));
    EXPECT_EQ(HomeOf(640), "none");
}

// Every label the hub reads fills its field of the call.
TEST_F(CallEventHubFlow, TheCallDataLabelsFillTheCall) {
    struct Row {
        const char* Label;
        const char* Value;
        std::function<QString(const TCustomCallObject&)> Field;
    };
    const Row table[] = {
        {"Console_DataAddedBy", "AG0002", [](const auto& c) { return c.DataAddedBy; }},
        {"Console_CommunityRef", "COM1", [](const auto& c) { return c.CommunityRef; }},
        {"Console_CallForExt", "3101", [](const auto& c) { return c.CallForExt; }},
        {"Console_CallForName", "Ann", [](const auto& c) { return c.CallForName; }},
        {"Console_CallForEMail", "ann@example.org", [](const auto& c) { return c.CallForEMail; }},
        {"Console_CallForTechNo", "T1", [](const auto& c) { return c.CallForTechNo; }},
        {"Console_CallForNoUR", "N1", [](const auto& c) { return c.CallForNoUR; }},
        {"Console_CallForRID", "BLOCKBLF", [](const auto& c) { return c.CallForTag(); }},
        {"Console_CallForDDID", "D1", [](const auto& c) { return c.CallForDDID; }},
        {"Console_CallForRRG", "R1", [](const auto& c) { return c.CallForRRG; }},
        {"Console_CallReason", "Held", [](const auto& c) { return c.CallReason; }},
        {"Console_HeldNotes", "call back", [](const auto& c) { return c.Notes; }},
        {"Console_TransferToDisplayExt", "31 01", [](const auto& c) { return c.TransferToDisplayExt; }},
        {"Console_TransferToDialledNumber", "93101", [](const auto& c) { return c.TransferToDialledNumber; }},
        {"Console_ParkForHdrRef", "H1", [](const auto& c) { return c.ParkForHdrRef; }},
        {"PARKED_BY", "operator2", [](const auto& c) { return c.ParkedBy; }},
        {"Revert Status", "Campon", [](const auto& c) { return c.RevertStatus; }},
        {"ECO_ContactID", "C1", [](const auto& c) { return c.BillingOriginalContactRef; }},
        {"Console_PageForExt", "4101", [](const auto& c) { return c.PageForExt; }},
        {"Console_PageForGroup", "G1", [](const auto& c) { return c.PageForGroup; }},
        {"Console_PageMsg1", "URGENT", [](const auto& c) { return c.PageMessage->Line1(); }},
        {"Console_PageMsg4", "line four", [](const auto& c) { return c.PageMessage->Line4; }},
        {"Console_PageMsgRef", "M1", [](const auto& c) { return c.PageMessage->MessageRef; }},
        {"Console_PageMsgPriority", "7",
         [](const auto& c) { return QString::number(c.PageMessage->Priority); }},
        {"Console_PageMsgTimeout", "soon",
         [](const auto& c) {
             return c.PageMessage->Timeout == 0 ? QStringLiteral("soon")
                                                : QString::number(c.PageMessage->Timeout);
         }},
        {"XML_MsgLine2", "reply two", [](const auto& c) { return c.PageResponse->Line2; }},
        {"XML_ItemUnique", "I9", [](const auto& c) { return c.PageResponse->MessageRef; }},
        {"XML_ReplyType", "CAMPON", [](const auto& c) { return c.PageResponse->ReplyType; }},
        {"XML_ReplyText", "on my way", [](const auto& c) { return c.PageResponse->ReplyText; }},
        {"XML_SenderName", "Eve", [](const auto& c) { return c.PageResponse->SenderName; }},
        {"XML_TransactionRef", "n/a",
         [](const auto& c) {
             return c.PageResponse->TransactionRef == -1 ? QStringLiteral("n/a")
                                                         : QString::number(c.PageResponse->TransactionRef);
         }},
    };
    Env->NameResolvingRight = true;
    QJsonArray packets;
    for (const Row& row : table)
        packets.append(QJsonObject{{"type", 0}, {"label", row.Label}, {"data", row.Value}});
    // A packet of another type is kept but not read.
    packets.append(QJsonObject{{"type", 3}, {"label", "Console_CallForExt"}, {"data", "9999"}});
    PushAndSettle({HubCallRecord(650, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "SQ"}}, packets,
                                 {{"callCategory", ICDAC_CATEGORY_ICD}})});
    TCustomQueueCall* call = ServiceCalls().FindCall(650);
    ASSERT_NE(call, nullptr);
    for (const Row& row : table)
        EXPECT_EQ(row.Field(*call), row.Value) << row.Label;
    EXPECT_TRUE(call->BLFBlocked());
    EXPECT_TRUE(call->PageMessage->Urgent());

    // Without the name-resolving right the name is not taken; a page reply's extension fills the empty
    // transfer destination.
    Env->NameResolvingRight = false;
    PushAndSettle({HubCallRecord(652, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "SQ"}},
                                 HubPackets({{"Console_CallForName", "Ann"}, {"XML_ReplyExtn", "3300"}}),
                                 {{"callCategory", ICDAC_CATEGORY_ICD}})});
    TCustomQueueCall* replied = ServiceCalls().FindCall(652);
    ASSERT_NE(replied, nullptr);
    EXPECT_EQ(replied->CallForName, "");
    EXPECT_EQ(replied->TransferToDisplayExt, "3300");
    EXPECT_EQ(replied->TransferToDialledNumber, "3300");

    // A "Transfer" call that came back busy.
    PushAndSettle({HubCallRecord(651, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "SQ"}},
                                 HubPackets({{"Console_CallReason", "Transfer"}}),
                                 {{"callCategory", ICDAC_CATEGORY_ICD}, {"callCause", EC_BUSY}})});
    ASSERT_NE(ServiceCalls().FindCall(651), nullptr);
    EXPECT_EQ(ServiceCalls().FindCall(651)->CallReason, "Transfer Busy");
}

// The directory of the reply tests: one contact, at 3300.
class ReplyDirectory final : public IContactSummaryLookup {
public:
    std::optional<TContactSummary> FindNumber(const QString& digits) override {
        if (digits != "3300") return std::nullopt;
        TContactSummary found;
        found.DisplayName = "Eve Park";
        found.EMail = "eve@example.org";
        return found;
    }
};

// A page reply names the extension the caller may go to next; a destination without a name is named
// after the directory's contact of that number, and a name the call has already is kept.
TEST_F(CallEventHubFlow, APageReplysDestinationIsNamedFromTheDirectory) {
    ReplyDirectory directory;
    TScopedService<IContactSummaryLookup> directoryService(&directory);
    Env->NameResolvingRight = true;
    const struct {
        const char* What;
        int32_t CallID;
        QJsonArray Packets;
        const char* Name;
        const char* EMail;
    } cases[] = {
        {"a known extension", 655, HubPackets({{"XML_ReplyType", "NOW"}, {"XML_ReplyExtn", "3300"}}),
         "Eve Park", "eve@example.org"},
        {"an unknown extension", 656, HubPackets({{"XML_ReplyType", "NOW"}, {"XML_ReplyExtn", "3301"}}), "",
         ""},
        {"the call's own name", 657,
         HubPackets({{"Console_CallForName", "Ann"}, {"XML_ReplyType", "NOW"}, {"XML_ReplyExtn", "3300"}}),
         "Ann", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        PushAndSettle({HubCallRecord(c.CallID, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "SQ"}},
                                     c.Packets, {{"callCategory", ICDAC_CATEGORY_ICD}})});
        const TCustomQueueCall* call = ServiceCalls().FindCall(c.CallID);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->CallForName, c.Name);
        EXPECT_EQ(call->CallForEMail, c.EMail);
    }
}

// Each step of a serial call goes to the current entry's number with that entry's device, also when the
// entry has none: the previous step's device does not go with it.
TEST_F(CallEventHubFlow, ASerialCallStepTakesItsEntrysDevice) {
    const QJsonObject own{{"CallDestinationUnique", "SQ"}, {"CallInstigationData", kOwnReference}};
    const QJsonObject moved{{"callCategory", ICDAC_CATEGORY_ICD}, {"callInstance", ICDAC_INSTANCE_TRANSFER}};
    const struct {
        const char* List;
        const char* Number;
        const char* Device;
    } steps[] = {
        {"3001=D3001,3002=,3003=D3003,0", "3001", "D3001"},
        {"3001=D3001,3002=,3003=D3003,1", "3002", ""},
        {"3001=D3001,3002=,3003=D3003,2", "3003", "D3003"},
    };
    int32_t callID = 745;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.List);
        Messages.Events.clear();
        PushAndSettle({HubCallRecord(++callID, ICDAC_STATUS_QUEUED, own,
                                     HubPackets({{"Console_CallForDDID", "D-BEFORE"},
                                                 {"Console_CallReason", "Serial Call"},
                                                 {"Console_SerialCallNumList", step.List}}),
                                     moved)});
        const TCustomQueueCall* call = ServiceCalls().FindCall(callID);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->CallForExt, step.Number);
        EXPECT_EQ(call->CallForDDID, step.Device);
        const auto completions = Messages.Completions();
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_EQ(completions.front()->CompletionType, ICDCC_TYPE_SERIAL);
        EXPECT_EQ(completions.front()->Destination, step.Number);
        EXPECT_EQ(completions.front()->DDID, step.Device);
    }
}

// Another operator's held call is shown here only while that operator is away, and only when the call is
// this operator's work: through one of the operator's queues, or without a last queue, of the community.
TEST_F(CallEventHubFlow, AnotherOperatorsHeldCallIsShownOnlyUnderTheRule) {
    struct Row {
        const char* What;
        int32_t ColleagueStatus; // 0: not a colleague
        const char* LastQueue;
        const char* Community;
        bool Shown;
    };
    const Row table[] = {
        {"away, through this operator's queue", ICDACS_NOTREADY, "Q1", "", true},
        {"logged off, through this operator's queue", ICDACS_LOGGEDOFF, "Q1", "", true},
        {"unknown operator, through this operator's queue", 0, "Q1", "", true},
        {"away, through another queue", ICDACS_NOTREADY, "Q9", "COM1", false},
        {"away, no last queue, same community", ICDACS_NOTREADY, "", "COM1", true},
        {"away, no last queue, other community", ICDACS_NOTREADY, "", "COM2", false},
        {"away, no last queue, no community", ICDACS_NOTREADY, "", "", false},
        {"ready", ICDACS_READY, "Q1", "COM1", false},
    };
    // The operator's community comes with the permission information.
    PushAndSettle(
        {QJsonObject{{"kind", "permissionInfo"}, {"communityRef", "COM1"}, {"permissionGroupRef", "PG1"}}});
    ASSERT_NE(Agent().Permissions(), nullptr);
    EXPECT_EQ(Agent().Permissions()->CommunityRef(), "COM1");
    int32_t callID = 690;
    for (const Row& row : table) {
        Calls().Colleagues().Clear();
        if (row.ColleagueStatus != 0) {
            auto* colleague = new TColleague;
            colleague->AgentRef = "AG0002";
            colleague->Status = row.ColleagueStatus;
            Calls().Colleagues().Add("AG0002", colleague);
        }
        PushAndSettle({HubCallRecord(
            ++callID, ICDAC_STATUS_QUEUED,
            {{"CallDestinationUnique", "SQ"},
             {"CallInstigationData", "AG0002"},
             {"CallLastSystemQueue", row.LastQueue}},
            HubPackets({{"Console_CallReason", "Held"}, {"Console_CommunityRef", row.Community}}),
            {{"callCategory", ICDAC_CATEGORY_ICD}})});
        const TCallHandlingMarks* marks = MarksOf(callID);
        ASSERT_NE(marks, nullptr) << row.What;
        EXPECT_EQ(marks->ToDisplay, row.Shown) << row.What;
    }
    // The switch that limits the park display to the call's own devices hides them all.
    Qelcfg->OnlyShowCallRelatedParkDevices = true;
    Calls().Colleagues().Clear();
    PushAndSettle({HubCallRecord(
        699, ICDAC_STATUS_QUEUED,
        {{"CallDestinationUnique", "SQ"}, {"CallInstigationData", "AG0002"}, {"CallLastSystemQueue", "Q1"}},
        HubPackets({{"Console_CallReason", "Held"}}), {{"callCategory", ICDAC_CATEGORY_ICD}})});
    ASSERT_TRUE(Qelcfg->GetOnlyShowCallRelatedParkDevices());
    ASSERT_NE(MarksOf(699), nullptr);
    EXPECT_FALSE(MarksOf(699)->ToDisplay);
}

// A transfer that came back busy is camped on once when the operator wants it, and completed as a camp-on.
TEST_F(CallEventHubFlow, ABusyTransferIsCampedOnOnce) {
    const QJsonObject moved{{"callCategory", ICDAC_CATEGORY_ICD}, {"callInstance", ICDAC_INSTANCE_TRANSFER}};
    const QJsonObject own{{"CallDestinationUnique", "SQ"}, {"CallInstigationData", kOwnReference}};
    const QJsonObject recall{{"callCategory", ICDAC_CATEGORY_ICD},
                             {"callInstance", ICDAC_INSTANCE_TRANSFER},
                             {"callData", ERC_RECALL},
                             {"callCause", EC_BUSY}};
    const QJsonArray recallPackets = HubPackets({{"Console_CallReason", "Transfer"},
                                                 {"Console_ServiceQCallCompleted", ""},
                                                 {"Console_AutoCampon", "YES"},
                                                 {"Console_TransferToDialledNumber", "3001"}});
    for (const bool wanted : {false, true}) {
        SCOPED_TRACE(wanted ? "auto camp-on on" : "auto camp-on off");
        G_DBUserPreferences->AutoCampon = wanted;
        const int32_t callID = wanted ? 711 : 710;
        PushAndSettle({HubCallRecord(callID, ICDAC_STATUS_QUEUED, own,
                                     HubPackets({{"Console_CallReason", "Transfer"}}), moved)});
        ASSERT_EQ(Messages.Completions().size(), 1u);
        Messages.Events.clear();

        PushAndSettle({HubCallRecord(callID, ICDAC_STATUS_INFORMATION, own, recallPackets, recall)});
        const auto completions = Messages.Completions();
        if (!wanted) {
            EXPECT_TRUE(completions.empty());
            EXPECT_EQ(ServiceCalls().FindCall(callID)->CallReason, "Transfer Busy");
            continue;
        }
        EXPECT_TRUE(Traced("\"GP_ProcessIPCallEvent\",\"Auto Campon\""));
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_EQ(completions.front()->CompletionType, ICDCC_TYPE_CAMPON);
        EXPECT_EQ(completions.front()->Destination, "3001");
        EXPECT_EQ(ServiceCalls().FindCall(callID)->CallReason, "Campon");
        ASSERT_NE(MarksOf(callID), nullptr);
        EXPECT_TRUE(MarksOf(callID)->AutoCamponDone);

        // The same recall again: done already.
        Messages.Events.clear();
        PushAndSettle({HubCallRecord(callID, ICDAC_STATUS_INFORMATION, own, recallPackets, recall)});
        EXPECT_TRUE(Messages.Completions().empty());
    }
}

// Labels meant for one hop are deleted again from a queued call in one batch, sent after the packets.
TEST_F(CallEventHubFlow, AQueuedCallsLabelsAreConsumed) {
    PushAndSettle({HubCallRecord(660, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "Q1"}},
                                 HubPackets({{"Console_CallForName", "Ann"}, {"PARKED_BY", "operator2"}}),
                                 {{"callCategory", ICDAC_CATEGORY_ICD}})});
    EXPECT_TRUE(
        Traced("\"GP_ClearDownCallData\",\"GP_PrepareBatchDataToCall(Console_CallForName,,True,False)\""));
    EXPECT_FALSE(Traced("GP_PrepareBatchDataToCall(PARKED_BY"));
    EXPECT_TRUE(
        Traced("\"GP_AddBatchQueueDataToCall\",\"SendDataPacketBatch(QUEUE_DATAPACKET_BATCH, 660,SQ)"));
    EXPECT_EQ(Agent().QueuePacketBatch().Count(), 0u);
}

// A call this console is moving keeps the move's own labels (who sent it and why) when one of its events
// arrives while they are being attached; the other labels are consumed as on any other hop.
TEST_F(CallEventHubFlow, AMovingCallKeepsWhoSentItAndWhy) {
    const QJsonObject onLine{{"callCategory", ICDAC_CATEGORY_INBOUND}, {"deviceDDID", "2001"}};
    const QJsonArray packets = HubPackets({{"Console_DataAddedBy", kOwnReference},
                                           {"Console_CallReason", "Page"},
                                           {"Console_CallForName", "Ann"}});
    const struct {
        bool Moving;
        int32_t CallID;
        QStringList Deleted;
    } cases[] = {
        {true, 640, {"Console_CallForName"}},
        {false, 641, {"Console_DataAddedBy", "Console_CallReason", "Console_CallForName"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Moving ? "moving" : "not moving");
        PushAndSettle({HubCallRecord(c.CallID, ICDAC_STATUS_CONNECTED, {}, {}, onLine)});
        ASSERT_NE(MarksOf(c.CallID), nullptr);
        MarksOf(c.CallID)->CompletionRequested = c.Moving;
        const qsizetype mark = TraceLines().size();
        PushAndSettle({HubCallRecord(c.CallID, ICDAC_STATUS_CONNECTED, {}, packets, onLine)});
        QStringList deleted;
        const QStringList lines = TraceLines();
        static const QRegularExpression deletion(
            "^\"GP_ClearDownCallData\",\"GP_PrepareBatchDataToCall\\(([^,]*),,False,False\\)\"$");
        for (qsizetype i = mark; i < lines.size(); ++i)
            if (const QRegularExpressionMatch match = deletion.match(lines[i]); match.hasMatch())
                deleted << match.captured(1);
        EXPECT_EQ(deleted, c.Deleted);
        ASSERT_NE(Extension().FindCall(c.CallID), nullptr);
        EXPECT_EQ(Extension().FindCall(c.CallID)->CallReason, "Page");
    }
}

// The batch procedures' refusals and the empty add.
TEST_F(CallEventHubFlow, TheBatchProceduresRefuseWhatTheyCannotSend) {
    EXPECT_TRUE(GP_PrepareBatchDataToCall("Console_HeldNotes", "", false, true));
    EXPECT_TRUE(Traced("packet data is empty, changing operation to PACKET_ACTION_DELETE"));
    ASSERT_EQ(Agent().DevicePacketBatch().Count(), 1u);
    EXPECT_EQ(Agent().DevicePacketBatch().Items(0).Action, PACKET_ACTION_DELETE);

    TLocalCall lineless;
    lineless.CallID = 670;
    EXPECT_FALSE(GP_AddBatchDataToCall(&lineless, false));
    EXPECT_TRUE(Traced("\"GP_AddBatchDataToCall\",\"Line not associated to call\""));
    // The queued call needs only its id and queue.
    EXPECT_FALSE(GP_AddBatchQueueDataToCall(0, "SQ", false));
    EXPECT_TRUE(Traced("\"GP_AddBatchQueueDataToCall\",\"Invalid CallID\""));
    EXPECT_TRUE(GP_PrepareBatchDataToCall("Console_CallForName", "Ann", true, true));
    EXPECT_TRUE(GP_AddBatchQueueDataToCall(671, "SQ", false));
    EXPECT_EQ(Agent().QueuePacketBatch().Count(), 0u);
}

// The session locks and unlocks a line call's data packets through the call handling.
TEST_F(CallEventHubFlow, TheSessionsDataPacketLockGoesOutThroughTheLink) {
    TCallHandlingLink link;
    TScopedService<ICallHandlingLink> linkService(&link);
    PushAndSettle({HubCallRecord(675, ICDAC_STATUS_CONNECTED, {}, {},
                                 {{"callCategory", ICDAC_CATEGORY_INBOUND}, {"deviceDDID", "2001"}})});
    TLocalCall* call = Extension().FindCall(675);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->Line->UpdateCount, 0); // the event's line bracket is closed
    call->LockDataPackets(false);
    EXPECT_TRUE(
        Traced("\"GP_AddDataToCall\",\"ICDAttachDataPacket(675,0,Console_DataPacketsLocked,AG0001,2001)\""));
    call->LockDataPackets(true);
    ASSERT_EQ(Agent().DevicePacketBatch().Count(), 1u);
    EXPECT_EQ(Agent().DevicePacketBatch().Items(0).Label, "Console_DataPacketsLocked");
    EXPECT_EQ(Agent().DevicePacketBatch().Items(0).Action, PACKET_ACTION_ADD);
}

// A data wait ends when the reply clears the slot, and on time-out with the slot cleared by the wait.
TEST_F(CallEventHubFlow, ADataWaitEndsOnTheReplyOrOnTimeOut) {
    PushAndSettle({HubCallRecord(680, ICDAC_STATUS_ALERTING, {}, {},
                                 {{"callCategory", ICDAC_CATEGORY_INBOUND}, {"deviceDDID", "2001"}})});
    TLocalCall* call = Extension().FindCall(680);
    ASSERT_NE(call, nullptr);
    G_InvokeIDs->AttachDataPacket = 0;
    GP_AddDataToCall(call, 0, "Console_HeldNotes", "note", true);
    EXPECT_EQ(G_InvokeIDs->AttachDataPacket, 0); // the server's confirmation cleared it
    EXPECT_TRUE(Traced("\"GP_AddDataToCall\",\"ICDAttachDataPacket(680,0,Console_HeldNotes,note,2001)\""));

    platform::TManualClock clock;
    Qelcfg->ServerRequestsTimeOutMS = 2000;
    int polls = 0;
    EXPECT_FALSE(GP_WaitForReply(
        TReplyWaitKind::DataPacket,
        [&] {
            ++polls;
            // A handler run inside the wait cannot start a second wait of the same kind.
            EXPECT_FALSE(GP_WaitForReply(
                TReplyWaitKind::DataPacket, [] { return true; }, &clock));
            clock.Advance(500);
            return false;
        },
        &clock));
    EXPECT_GE(polls, 4);
    EXPECT_TRUE(GP_WaitForReply(
        TReplyWaitKind::DataPacket, [] { return true; }, &clock));
}

// A server request sent while another waits below (the Preferences dialog's save while a deferred save of the
// operator's records waits, say) waits for its own answer too instead of being taken for unanswered.
TEST_F(CallEventHubFlow, AServerRequestWaitsForItsOwnAnswerWhileAnotherWaitsBelow) {
    platform::TManualClock clock;
    bool nested = false;
    int innerPolls = 0;
    EXPECT_TRUE(GP_WaitForReplyFor(
        TReplyWaitKind::ServerRequest, 5000,
        [&] {
            if (!nested) {
                nested = true;
                EXPECT_TRUE(GP_WaitForReplyFor(
                    TReplyWaitKind::ServerRequest, 5000, [&] { return ++innerPolls >= 3; }, &clock));
                EXPECT_TRUE(GP_ReplyWaitRunning(TReplyWaitKind::ServerRequest)) << "the outer wait goes on";
            }
            return innerPolls >= 3;
        },
        &clock));
    EXPECT_EQ(innerPolls, 3);
    EXPECT_FALSE(GP_ReplyWaitRunning(TReplyWaitKind::ServerRequest));
}

} // namespace
} // namespace sessiontest
