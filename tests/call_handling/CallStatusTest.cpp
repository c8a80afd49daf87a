// The status half of the call event hub, fed by the simulated CT server through the console core: what
// each call status does to the operator's calls, the consultation pairs, auto connect, the rows and the
// messages posted to the main window.

#include "CallEventHubFlow.h"

#include "call_handling/SessionUtilities.h"
#include "call_handling/VoicePrompts.h"
#include "core/StringConstants.h"
#include "presence/fake/RecordingBLFDevice.h"
#include "session/links/BLFListsLink.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "settings/UserHistoryU.h"

#include <QRegularExpression>

#include <optional>

namespace sessiontest {
namespace {

// A call record of the operator's own line.
QJsonObject StatusLineCall(int32_t callID, int32_t status, QJsonObject fixed = {},
                           QJsonObject information = {}, QJsonArray packets = {}) {
    if (!fixed.contains("callCategory")) fixed["callCategory"] = ICDAC_CATEGORY_INBOUND;
    fixed["deviceDDID"] = "2001";
    return HubCallRecord(callID, status, std::move(information), std::move(packets), std::move(fixed));
}

QJsonObject StatusOutbound(int32_t callID, int32_t status, QJsonObject fixed = {}) {
    fixed["callCategory"] = ICDAC_CATEGORY_OUTBOUND;
    return StatusLineCall(callID, status, std::move(fixed), {{"CallInbound", false}, {"CallDDI", "3005"}});
}

class CallStatusFlow : public CallEventHubFlow {
protected:
    void TearDown() override {
        // Made by the history tests.
        HistoryService.reset();
        History.reset();
        CallEventHubFlow::TearDown();
    }
    void MakeHistory() {
        History = std::make_unique<TUserHistory>();
        HistoryService.emplace(History.get());
    }
    std::unique_ptr<TUserHistory> History;
    std::optional<TScopedService<TUserHistory>> HistoryService;
    TDBUserPreferences::TDBAutoConnectSettings& AutoConnect() {
        return *G_DBUserPreferences->AutoConnectSettings;
    }
    void SetOption(TDBUserPreferences::TDBAutoConnectOption& option, bool on, int32_t delayMS = -1) {
        option.SetEnabled(on);
        option.Delay.SetEnabled(delayMS >= 0);
        if (delayMS >= 0) option.Delay.SetDelay(delayMS);
    }
    // The one message posted since the last clear, as text; "none" when none, "several" when more.
    QString PostedMessage() const {
        if (Messages.Events.empty()) return "none";
        if (Messages.Events.size() > 1) return "several";
        const TCallWindowEvent& event = *Messages.Events.front();
        const QString name = QString::number(uint32_t(event.Message), 16);
        if (const auto* key = std::get_if<TCallKey>(&event.Payload))
            return QStringLiteral("%1 %2 %3").arg(name).arg(key->CallID).arg(key->Value);
        if (const auto* info = std::get_if<std::unique_ptr<TCompleteCallInfo>>(&event.Payload))
            return QStringLiteral("%1 %2 %3 %4")
                .arg(name)
                .arg((*info)->CallID)
                .arg((*info)->Destination)
                .arg((*info)->CompletionType);
        return name;
    }
    // The operator's call held on the line (the active call) with a consultation dialled from it.
    void HeldWithConsultation(int32_t held, int32_t consultation, int32_t heldCause = 0,
                              int32_t heldData = 0) {
        PushAndSettle(
            {StatusLineCall(held, ICDAC_STATUS_CONNECTED),
             StatusLineCall(held, ICDAC_STATUS_HELD, {{"callCause", heldCause}, {"callData", heldData}}),
             StatusOutbound(consultation, ICDAC_STATUS_ORIGINATED)});
        ASSERT_NE(Extension().FindCall(consultation), nullptr);
        ASSERT_EQ(Extension().FindCall(consultation)->LinkedCall(), Extension().FindCall(held));
        ASSERT_EQ(Extension().CurrentCall, Extension().FindCall(held));
    }
};

// The delay before a call is answered on its own: none from the operator's own service queue, else the
// configured delay within the session's limit (a minute when the server gives none) and the queue's (ten
// seconds when the server gives none).
TEST_F(CallStatusFlow, TheAutoConnectDelayKeepsWithinTheLimits) {
    struct Row {
        const char* Queue;
        int32_t Configured, SessionLimit, QueueLimit, Expected;
    };
    const Row table[] = {
        {"SQ", 8000, 0, 0, 0},          {"Q1", 8000, 0, 0, 8000},         {"Q1", 20000, 0, 0, 10000},
        {"Q1", 20000, 0, 15000, 15000}, {"Q1", 20000, 5000, 15000, 5000}, {"QX", 90000, 0, 0, 60000},
        {"QX", 9000, 7000, 0, 7000},
    };
    for (const Row& row : table) {
        Env->MinAutoConnectDelay = row.SessionLimit;
        Queues().FindQueue("Q1")->AutoConnectTime = row.QueueLimit;
        TLocalCall call;
        call.DestinationUnique = row.Queue;
        EXPECT_EQ(TCallStatusHandling::CalculateAutoConnectDelay(call, row.Configured, "SQ"), row.Expected)
            << row.Queue << " " << row.Configured << " " << row.SessionLimit << " " << row.QueueLimit;
    }
}

// Two calls ring one after the other: only the first is answered after its delay; once it is connected
// by hand the timer no longer waits for it.
TEST_F(CallStatusFlow, OnlyTheFirstAlertingCallIsAutoConnected) {
    SetOption(AutoConnect().DirectCalls, true, 4000);
    PushAndSettle({StatusLineCall(801, ICDAC_STATUS_ALERTING), StatusLineCall(802, ICDAC_STATUS_ALERTING)});
    EXPECT_EQ(G_AppTimer->GetAutoAnswerCallID(), 801);
    EXPECT_TRUE(Traced("\"GP_ProcessIPCallEvent\",\"Auto connect call\",\"CallID:801\",\"DelayMS:4000\""));
    EXPECT_TRUE(
        Traced("\"Already waiting to auto connect CallID:\"801\",\"Call:802 wont be auto connected\""));

    PushAndSettle({StatusLineCall(801, ICDAC_STATUS_CONNECTED)});
    EXPECT_EQ(G_AppTimer->GetAutoAnswerCallID(), -1);
    EXPECT_TRUE(Traced("\"CallID:\"801\"Call no longer needs auto connecting\""));
}

// Which option decides, and a pending group pickup that connects at once.
TEST_F(CallStatusFlow, TheCallsKindChoosesTheAutoConnectOption) {
    struct Row {
        const char* What;
        int32_t Category;
        int32_t QueueKind;
        bool Pickup, Direct, Queued, Forced;
        bool Connected;
        const char* Trace;
    };
    const int32_t icd = ICDAC_CATEGORY_ICD, inbound = ICDAC_CATEGORY_INBOUND;
    const Row table[] = {
        {"queued call, queued option off", icd, 6, false, true, false, true, false,
         "\"User not setup to auto connect queued calls\""},
        {"forced delivery call, forced option off", icd, 11, false, true, true, false, false,
         "\"User not setup to auto connect forced delivery calls\""},
        {"forced delivery call, forced option on", icd, 11, false, false, false, true, true, "\"DelayMS:0\""},
        {"direct call, direct option off", inbound, 6, false, false, true, true, false,
         "\"User not setup to auto connect direct calls\""},
        {"group pickup, no option on", inbound, 6, true, false, false, false, true,
         "\"Always auto connect group pickup calls\""},
        {"group pickup of a queued call, queued option off", icd, 6, true, true, false, true, false,
         "\"User not setup to auto connect queued calls\""},
    };
    int32_t callID = 840;
    for (const Row& row : table) {
        SCOPED_TRACE(row.What);
        G_AppTimer->RemoveAutoConnectEvent();
        Queues().FindQueue("Q1")->Kind = row.QueueKind;
        SetOption(AutoConnect().DirectCalls, row.Direct);
        SetOption(AutoConnect().QueuedCalls, row.Queued);
        SetOption(AutoConnect().ForcedDeliveryCalls, row.Forced);
        Env->AnswerPickedUpCall = row.Pickup;
        PushAndSettle({StatusLineCall(++callID, ICDAC_STATUS_ALERTING, {{"callCategory", row.Category}},
                                      {{"CallDestinationUnique", "Q1"}})});
        EXPECT_EQ(G_AppTimer->GetAutoAnswerCallID(), row.Connected ? callID : -1);
        EXPECT_TRUE(Traced(QStringLiteral("\"CallID:%1\",").arg(callID) + row.Trace));
        EXPECT_FALSE(Env->AnswerPickedUpCall);
    }
}

// A consultation clears while its partner waits on hold: the partner comes back unless the operator held
// it, the answer key retrieves held calls, or a blind transfer, park-and-page or page response is under
// way on the pair.
TEST_F(CallStatusFlow, AClearedConsultationHandsItsHeldPartnerOn) {
    struct Row {
        const char* What;
        bool OperatorHeld = false;
        bool AnswerKeyRetrieves = false;
        bool ParkAndPage = false;
        bool PageResponse = false;
        bool BlindTransfer = false;
        bool CampOn = false;
        const char* Destination = "";
        bool SelectHeld = false;
        int32_t HeldCause = 0;
        int32_t HeldData = 0;
        const char* Expected; // {h} the held call, {c} the consultation
    };
    const Row table[] = {
        {.What = "held by the network", .Expected = "401 {h} 0"},
        {.What = "held in a conference that ended",
         .HeldCause = EC_CONFERENCE_PARTY,
         .Expected = "401 {h} 0"},
        {.What = "held by the operator", .OperatorHeld = true, .Expected = "none"},
        // Held without data: the partner counts as held by the operator once its consultation is over.
        {.What = "held by the operator without data",
         .OperatorHeld = true,
         .HeldData = EC_NONE,
         .Expected = "none"},
        {.What = "answer key retrieves held calls", .AnswerKeyRetrieves = true, .Expected = "none"},
        {.What = "park and page", .ParkAndPage = true, .Expected = "40d {c} 0"},
        {.What = "page response", .PageResponse = true, .Expected = "40e {c} 0"},
        {.What = "blind transfer",
         .BlindTransfer = true,
         .Destination = "3001",
         .Expected = "403 {h} 3001 1"},
        {.What = "blind camp-on",
         .BlindTransfer = true,
         .CampOn = true,
         .Destination = "3001",
         .Expected = "403 {h} 3001 2"},
        {.What = "blind transfer started elsewhere",
         .BlindTransfer = true,
         .SelectHeld = true,
         .Expected = "403 {h} 3005 1"},
    };
    int32_t callID = 850;
    for (const Row& row : table) {
        SCOPED_TRACE(row.What);
        const int32_t held = ++callID, consultation = ++callID;
        HeldWithConsultation(held, consultation, row.HeldCause, row.HeldData);
        ASSERT_FALSE(HasFatalFailure());
        TLocalCall* partner = Extension().FindCall(held);
        partner->LocalHold = row.OperatorHeld;
        partner->TransferToDialledNumber = row.Destination;
        MarksOf(held)->PerformBlindXFer = row.BlindTransfer;
        MarksOf(held)->AllowCampon = row.CampOn;
        MarksOf(consultation)->ParkAndPagePending = row.ParkAndPage;
        MarksOf(consultation)->PageResponsePending = row.PageResponse;
        ControlWindow.SelectedCall = row.SelectHeld ? held : -1;
        Qelcfg->SwitchAutoAnswersHeldCalls = row.AnswerKeyRetrieves;
        Messages.Events.clear();

        PushAndSettle({StatusOutbound(consultation, ICDAC_STATUS_FINISH)});
        EXPECT_EQ(PostedMessage(), QString(row.Expected)
                                       .replace("{h}", QString::number(held))
                                       .replace("{c}", QString::number(consultation)));
        EXPECT_EQ(Extension().FindCall(consultation), nullptr);
        ASSERT_EQ(Extension().FindCall(held), partner);
        EXPECT_EQ(partner->LinkedCall(), nullptr);
        EXPECT_FALSE(MarksOf(held)->PerformBlindXFer);
        if (row.HeldCause == EC_CONFERENCE_PARTY) {
            EXPECT_TRUE(Traced(QStringLiteral("\"WM_RETRIEVECALL\",\"Retrieving cancelled conference held "
                                              "call\",\"IPCID:%1\"")
                                   .arg(held)));
        }
        PushAndSettle({StatusLineCall(held, ICDAC_STATUS_FINISH)});
    }
}

// A consultation fails: the held partner may be camped on when the destination was busy (not in or just out
// of a conference, not a direct transfer) and keeps the busy number; the dialling box says why, and keeps
// saying it when the failed consultation finishes.
TEST_F(CallStatusFlow, AFailedConsultationTellsWhyAndMayCampOn) {
    struct Row {
        const char* What;
        int32_t CallData;
        bool LeftConference, DirectTransfer;
        const QString* Caption;
        bool CampOn;
        const char* TransferNumber;
    };
    const Row table[] = {
        {"busy", EC_BUSY, false, false, &strBUSY_CAPTION, true, "3005"},
        {"trunks busy", EC_TRUNKS_BUSY, false, false, &strBUSY_CAPTION, true, "3005"},
        {"busy, direct transfer", EC_BUSY, false, true, &strBUSY_CAPTION, false, "3005"},
        {"busy, just out of a conference", EC_BUSY, true, false, &strBUSY_CAPTION, false, "9999"},
        {"invalid destination", EC_INCOMPATIBLE_DESTINATION, false, false, &strINVALID_CAPTION, false, ""},
        {"not answered", EC_CALL_NOT_ANSWERED, false, false, &strFAIL_CAPTION, false, ""},
    };
    int32_t callID = 870;
    for (const Row& row : table) {
        SCOPED_TRACE(row.What);
        const int32_t held = ++callID, consultation = ++callID;
        QJsonArray records{StatusLineCall(held, ICDAC_STATUS_CONNECTED)};
        // Held in a conference, then held on its own: it has just left the conference.
        if (row.LeftConference)
            records.append(StatusLineCall(held, ICDAC_STATUS_HELD, {{"callCause", EC_CONFERENCE_PARTY}}));
        records.append(StatusLineCall(held, ICDAC_STATUS_HELD));
        PushAndSettle(records);
        TLocalCall* partner = Extension().FindCall(held);
        ASSERT_NE(partner, nullptr);
        ASSERT_EQ(partner->LeftConference(), row.LeftConference);
        // A number to take must not be there yet; one that goes is.
        const bool takesNumber = row.Caption == &strBUSY_CAPTION && !row.LeftConference;
        partner->TransferToDisplayExt = takesNumber ? "" : "9999";
        partner->TransferToDialledNumber = "9999";
        MarksOf(held)->DirectTransfer = row.DirectTransfer;
        G_PerformingBlindXFer = true;
        PushAndSettle({StatusOutbound(consultation, ICDAC_STATUS_FAILED, {{"callData", row.CallData}})});
        EXPECT_EQ(Extension().FindCall(consultation)->LinkedCall(), partner);
        EXPECT_EQ(MarksOf(held)->AllowCampon, row.CampOn);
        EXPECT_EQ(partner->TransferToDisplayExt, row.TransferNumber);
        EXPECT_FALSE(G_PerformingBlindXFer);
        EXPECT_EQ(Window.DialingBox, *row.Caption);

        const int32_t clears = UI.Count("ClearDialingBox");
        PushAndSettle({StatusOutbound(consultation, ICDAC_STATUS_FINISH)});
        EXPECT_EQ(UI.Count("ClearDialingBox"), clears);
        PushAndSettle({StatusLineCall(held, ICDAC_STATUS_FINISH)});
    }
    // A plain call that failed busy takes the box with it when it finishes.
    PushAndSettle({StatusOutbound(899, ICDAC_STATUS_FAILED, {{"callData", EC_BUSY}})});
    EXPECT_EQ(Extension().CurrentCall, Extension().FindCall(899));
    const int32_t clears = UI.Count("ClearDialingBox");
    PushAndSettle({StatusOutbound(899, ICDAC_STATUS_FINISH)});
    EXPECT_EQ(UI.Count("ClearDialingBox"), clears + 1);
    EXPECT_EQ(Extension().CurrentCall, nullptr);
}

// A failed call to the monitored extension dialled last says "Do Not Disturb" while that extension is in
// it, whatever else the server says; the end of the operator's call forgets the extension.
TEST_F(CallStatusFlow, AFailedCallToAnExtensionInDoNotDisturbSaysSo) {
    presencetest::RecordingBLFDeviceList devices;
    auto* device = devices.NewStaticDevice();
    device->SetDDID("D3005");
    devices.AddStaticBLF(device);
    class Lists final : public IBLFListsLink {
    public:
        explicit Lists(IStaticBLFDeviceList& devices) : FDevices(devices) {}
        IStaticBLFDeviceList* StaticBLFList() override { return &FDevices; }
        THuntDevicesList* HuntDeviceList() override { return nullptr; }

    private:
        IStaticBLFDeviceList& FDevices;
    } lists(devices);
    TScopedService<IBLFListsLink> listsService(&lists);
    struct Row {
        const char* What;
        const char* Dialled;
        bool DoNotDisturb;
        int32_t CallData;
        const QString* Caption;
    };
    const Row rows[] = {
        {"in do-not-disturb, busy", "D3005", true, EC_BUSY, &strDO_NOT_DISTURB_CAPTION},
        {"in do-not-disturb, failed", "D3005", true, EC_CALL_NOT_ANSWERED, &strDO_NOT_DISTURB_CAPTION},
        {"not in do-not-disturb", "D3005", false, EC_BUSY, &strBUSY_CAPTION},
        {"an extension the lists do not know", "D9999", true, EC_BUSY, &strBUSY_CAPTION},
        {"no extension dialled", "", true, EC_BUSY, &strBUSY_CAPTION},
    };
    int32_t callID = 990;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        device->SetDoNotDisturb(row.DoNotDisturb);
        G_DialledBLFDeviceDDID = row.Dialled;
        PushAndSettle({StatusOutbound(callID, ICDAC_STATUS_FAILED, {{"callData", row.CallData}})});
        EXPECT_EQ(Window.DialingBox, *row.Caption);
        PushAndSettle({StatusOutbound(callID++, ICDAC_STATUS_FINISH)});
        EXPECT_TRUE(G_DialledBLFDeviceDDID.isEmpty());
    }
}

// The statuses that ask the main window for something.
TEST_F(CallStatusFlow, StatusesPostTheirMessages) {
    const QJsonObject icd{{"callCategory", ICDAC_CATEGORY_ICD}};
    const QJsonObject own{{"CallDestinationUnique", "SQ"}, {"CallInstigationData", kOwnReference}};
    PushAndSettle(
        {HubCallRecord(905, ICDAC_STATUS_QUEUED, own, HubPackets({{"Console_CallReason", "Campon"}}), icd),
         HubCallRecord(906, ICDAC_STATUS_QUEUED, own,
                       HubPackets({{"Console_CallReason", "Serial Call"}, {"Console_DataAddedBy", "AG0002"}}),
                       icd)});
    ASSERT_NE(MarksOf(905), nullptr);
    MarksOf(905)->UserRecalled = true;
    struct Row {
        const char* What;
        QJsonObject Record;
        const char* Expected;
    };
    const QJsonObject recall{{"callCategory", ICDAC_CATEGORY_ICD}, {"callData", ERC_RECALL}};
    QJsonObject completed = recall;
    completed["callCause"] = EC_CALL_COMPLETED;
    const Row table[] = {
        {"a data call accepted", StatusLineCall(901, ICDAC_STATUS_ACCEPTED), "40c 901 2"},
        {"a code is wanted", StatusLineCall(902, ICDAC_CALLTONE_CHANGE, {{"callCause", 39}}), "40a 902 39"},
        {"a page reply with the call",
         StatusLineCall(903, ICDAC_STATUS_ALERTING, {}, {}, HubPackets({{"XML_ReplyType", "TEXT"}})),
         "40b 903 0"},
        {"a camp-on the operator asked back", HubCallRecord(905, ICDAC_STATUS_INFORMATION, own, {}, recall),
         "409 905 1"},
        {"the serial call's number completed",
         HubCallRecord(906, ICDAC_STATUS_INFORMATION, own, {}, completed), "415 906 0"},
    };
    for (const Row& row : table) {
        Messages.Events.clear();
        PushAndSettle({row.Record});
        EXPECT_EQ(PostedMessage(), row.Expected) << row.What;
    }
    // The serial call taken over is this operator's data now.
    EXPECT_EQ(ServiceCalls().FindCall(906)->DataAddedBy, kOwnReference);
    EXPECT_TRUE(Traced("\"GP_ProcessIPCallEvent\",\"Updating data packet ownership\""));
    EXPECT_FALSE(MarksOf(905)->ToDisplay);
}

// With the role's call history, the operator's calls enter the history: outbound ones unless they go to a
// park device, inbound ones when new; an answered call is marked answered.
TEST_F(CallStatusFlow, TheOperatorsCallsEnterTheHistory) {
    Env->AssignRole(QString());
    ASSERT_TRUE(Env->CallHistoryAvailable());
    QelStartupCfg->AllowLocalHistoryFile = false;
    MakeHistory();
    const auto entry = [&](int32_t callID) -> const TCallHistory* {
        if (!History->CallList) return nullptr;
        for (const auto& item : History->CallList->Entries)
            if (item->IPCID == callID) return item.get();
        return nullptr;
    };
    QJsonObject toPark = StatusOutbound(952, ICDAC_STATUS_ALERTING);
    QJsonObject parkInformation = toPark["callInformation"].toObject();
    parkInformation["CallDDI"] = "7001";
    parkInformation["CallInternal"] = true;
    toPark["callInformation"] = parkInformation;
    PushAndSettle({StatusOutbound(951, ICDAC_STATUS_ALERTING), toPark,
                   StatusLineCall(953, ICDAC_STATUS_ALERTING, {{"callInstance", ICDAC_INSTANCE_NEW}}),
                   StatusLineCall(954, ICDAC_STATUS_ALERTING, {{"callInstance", ICDAC_INSTANCE_TRANSFER}}),
                   StatusLineCall(953, ICDAC_STATUS_CONNECTED)});
    EXPECT_NE(entry(951), nullptr);
    EXPECT_EQ(entry(952), nullptr);
    EXPECT_TRUE(Traced("\"GP_HistoryFilterOuboundCallOut\",\"Filtered out as it is a call park location\""));
    ASSERT_NE(entry(953), nullptr);
    EXPECT_EQ(entry(953)->Answered, 3);
    EXPECT_EQ(entry(954), nullptr);
}

// A call held from the operator's line into the service queue keeps its history entry: the entry closes as
// handed on when the call goes on from the queue or is not answered there, but not when a recall ends.
TEST_F(CallStatusFlow, AHeldCallsHistoryEntryClosesWhenItLeavesTheServiceQueue) {
    Env->AssignRole(QString());
    QelStartupCfg->AllowLocalHistoryFile = false;
    MakeHistory();
    const QJsonObject own{{"CallDestinationUnique", "SQ"}, {"CallInstigationData", kOwnReference}};
    const QJsonObject icd{{"callCategory", ICDAC_CATEGORY_ICD}};
    struct Row {
        const char* What;
        std::vector<QJsonObject> InQueue; // what the server reports of the held call
        uint8_t TransferType;
        uint8_t Ended;
        uint8_t Answered;
    };
    const auto withCall = [&](int32_t callID, QJsonObject fixed, int32_t status) {
        return HubCallRecord(callID, status, own, {}, fixed);
    };
    const Row rows[] = {
        {"goes on from the queue",
         {withCall(961, {{"callCategory", ICDAC_CATEGORY_ICD}, {"callData", QCIFINISH_KEY}},
                   ICDAC_STATUS_FINISH)},
         1,
         3,
         3},
        {"not answered in the queue",
         {withCall(962, {{"callCategory", ICDAC_CATEGORY_ICD}, {"callCause", EC_CALL_NOT_ANSWERED}},
                   ICDAC_STATUS_INFORMATION)},
         1,
         2,
         0},
        {"a recall ends",
         {withCall(963, {{"callCategory", ICDAC_CATEGORY_ICD}, {"callData", ERC_RECALL}},
                   ICDAC_STATUS_INFORMATION),
          withCall(963, {{"callCategory", ICDAC_CATEGORY_ICD}, {"callData", QCIFINISH_KEY}},
                   ICDAC_STATUS_FINISH)},
         0,
         2,
         3},
    };
    int32_t callID = 961;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        PushAndSettle({StatusLineCall(callID, ICDAC_STATUS_ALERTING, {{"callInstance", ICDAC_INSTANCE_NEW}}),
                       StatusLineCall(callID, ICDAC_STATUS_CONNECTED),
                       StatusLineCall(callID, ICDAC_STATUS_FINISH),
                       HubCallRecord(callID, ICDAC_STATUS_QUEUED, own, {}, icd)});
        ASSERT_NE(ServiceCalls().FindCall(callID), nullptr);
        QJsonArray inQueue;
        for (const QJsonObject& record : row.InQueue)
            inQueue.append(record);
        PushAndSettle(inQueue);
        const TCallHistory* entry = nullptr;
        for (const auto& item : History->CallList->Entries)
            if (item->IPCID == callID) entry = item.get();
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->TransferType, row.TransferType);
        EXPECT_EQ(entry->Ended, row.Ended);
        EXPECT_EQ(entry->Answered, row.Answered);
        ++callID;
    }
}

// The voice processing hears of each call's alerting, connection and end, in that order, for the calls the
// status handling follows.
TEST_F(CallStatusFlow, TheVoicePromptsFollowEachCall) {
    class RecordingPrompts final : public IVoicePrompts {
    public:
        void StartTrackingDecisionMaker(TCustomCallObject* call) override { Seen << Line("start", call); }
        void PlayPhraseDecisionMaker(TCustomCallObject* call) override { Seen << Line("play", call); }
        void StopTrackingDecisionMaker(TCustomCallObject* call) override { Seen << Line("stop", call); }
        static QString Line(const char* what, const TCustomCallObject* call) {
            return QStringLiteral("%1 %2").arg(what).arg(call->CallID);
        }
        QStringList Seen;
    } prompts;
    TScopedService<IVoicePrompts> promptsService(&prompts);
    const QJsonObject icd{{"callCategory", ICDAC_CATEGORY_ICD}};

    PushAndSettle({StatusLineCall(970, ICDAC_STATUS_ALERTING), StatusLineCall(970, ICDAC_STATUS_CONNECTED),
                   StatusOutbound(971, ICDAC_STATUS_ALERTING), StatusLineCall(970, ICDAC_STATUS_FINISH),
                   HubCallRecord(972, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "Q1"}}, {}, icd),
                   HubCallRecord(972, ICDAC_STATUS_EXPIRE, {{"CallDestinationUnique", "Q1"}}, {}, icd)});
    EXPECT_EQ(prompts.Seen.filter(QRegularExpression(" 97[0-2]$")),
              (QStringList{"start 970", "play 970", "stop 970", "stop 972"}))
        << "an outbound call is not greeted";
}

// The conference controller is the operator's call the server marked so; without one, the selected call
// stands in where the caller allows it.
TEST_F(CallStatusFlow, TheConferenceControllerOrTheSelectedCall) {
    PushAndSettle({StatusLineCall(980, ICDAC_STATUS_CONNECTED), StatusLineCall(981, ICDAC_STATUS_CONNECTED)});
    struct Row {
        const char* What;
        int32_t Selected;
        bool NoFallback;
        int32_t Expected; // -1: none
    };
    const auto run = [&](std::initializer_list<Row> rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.What);
            ControlWindow.SelectedCall = row.Selected;
            TLocalCall* found = GP_GetConfController(row.NoFallback);
            EXPECT_EQ(found ? found->CallID : -1, row.Expected);
        }
    };
    run({{"no controller, none selected", -1, false, -1},
         {"no controller, the selected call", 981, false, 981},
         {"no controller and no fallback", 981, true, -1}});

    PushAndSettle({StatusLineCall(981, ICDAC_STATUS_HELD, {{"callCause", EC_KEY_CONFERENCE}})});
    run({{"the controller before the selection", 980, false, 981},
         {"the controller without fallback", 980, true, 981}});
}

// A queued call's voice processing shows in its row.
TEST_F(CallStatusFlow, VoiceProcessingOfAQueuedCallRepaintsItsRow) {
    Window.SelectedQueue = "Q1";
    const QJsonObject icd{{"callCategory", ICDAC_CATEGORY_ICD}};
    PushAndSettle({HubCallRecord(910, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "Q1"}}, {}, icd)});
    for (const int32_t voice : {ERC_VOICE_ON, ERC_VOICE_OFF}) {
        Window.Lines.clear();
        PushAndSettle({HubCallRecord(910, ICDAC_STATUS_INFORMATION, {}, {},
                                     {{"callCategory", ICDAC_CATEGORY_ICD}, {"callData", voice}})});
        EXPECT_EQ(Queues().GetQueuedCall(910)->InVoice, voice == ERC_VOICE_ON);
        EXPECT_TRUE(Window.Lines.contains("queued 910 refresh"));
    }
}

// Rows come and go with their calls; a queue's calls get rows only while the queue list box shows that queue
// or all queues.
TEST_F(CallStatusFlow, RowsFollowTheCallsAndTheQueueSelection) {
    const QJsonObject icd{{"callCategory", ICDAC_CATEGORY_ICD}};
    G_DBUserPreferences->PopupOnQueuedCalls = false;
    G_DBUserPreferences->PopupOnMyCalls = true;
    struct Row {
        const char* Selected;
        bool Listed;
    };
    const Row table[] = {{"", false}, {"Q2", false}, {"Q1", true}, {"*", true}};
    int32_t callID = 920;
    for (const Row& row : table) {
        Window.SelectedQueue = row.Selected;
        Window.Lines.clear();
        PushAndSettle(
            {HubCallRecord(++callID, ICDAC_STATUS_QUEUED, {{"CallDestinationUnique", "Q1"}}, {}, icd)});
        EXPECT_EQ(Window.Lines.contains(QStringLiteral("queued %1 add").arg(callID)), row.Listed)
            << row.Selected;
        EXPECT_EQ(MarksOf(callID)->Displayed, row.Listed) << row.Selected;
    }
    // A priority call brings the console forward.
    Window.Lines.clear();
    PushAndSettle({HubCallRecord(930, ICDAC_STATUS_QUEUED,
                                 {{"CallDestinationUnique", "Q1"}, {"CallRoutingTag", "{r+}VIP"}}, {}, icd)});
    EXPECT_TRUE(Window.Lines.contains("maximize 3"));

    // The operator's own call: added, refreshed, removed with its windows; its auto hold-answer goes out.
    Window.Lines.clear();
    Window.CodeEntryClosedFor.clear();
    PushAndSettle({StatusLineCall(940, ICDAC_STATUS_ALERTING), StatusLineCall(940, ICDAC_STATUS_CONNECTED)});
    EXPECT_EQ(Window.Lines.mid(0, 3), (QStringList{"current 940 add", "maximize 1", "current 940 refresh"}));
    // Every event of the call closes a code window asked for it (the code was keyed on the phone).
    EXPECT_EQ(Window.CodeEntryClosedFor.count(940), 2);
    MarksOf(940)->AutoHoldAnswer = ahaoAnswerQueued;
    Window.Lines.clear();
    Messages.Events.clear();
    PushAndSettle({StatusLineCall(940, ICDAC_STATUS_FINISH)});
    EXPECT_TRUE(Window.Lines.contains("close forms 940"));
    EXPECT_EQ(Window.CodeEntryClosedFor.count(940), 3);
    EXPECT_TRUE(Window.Lines.contains("current 940 remove"));
    EXPECT_TRUE(Window.Lines.contains("close hold")); // it was the active call
    EXPECT_EQ(PostedMessage(), "41f 0 2");
    EXPECT_EQ(Extension().FindCall(940), nullptr);
    EXPECT_EQ(MarksOf(940), nullptr);
}

} // namespace
} // namespace sessiontest
