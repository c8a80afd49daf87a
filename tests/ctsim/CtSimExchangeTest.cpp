// The simulated telephone system alone, against a real agent: the exchange section read with every value
// checked, the control commands and their errors, and a call played through each request the console
// sends, with the call records each step sends back.

#include "CtSimSupport.h"

#include "ct_client/CallInfoRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "tools/ctsim/CtSimControl.h"
#include "tools/ctsim/CtSimExchange.h"

#include <QJsonArray>

using namespace cttest;

namespace {

QJsonObject ExchangeSection() {
    return QJsonObject{
        {"timings", QJsonObject{{"answerMs", 20}, {"noAnswerMs", 30}, {"busyMs", 10}}},
        {"queues",
         QJsonArray{QJsonObject{{"ref", "Q1"},
                                {"name", "Sales"},
                                {"location", "Main"},
                                {"number", "5001"},
                                {"emergency", "2101"}},
                    QJsonObject{
                        {"ref", "Q2"}, {"name", "Annexe"}, {"location", "Annexe"}, {"phrase", "PHR000002"}}}},
        {"serviceQueue", QJsonObject{{"ref", "SQ"}, {"name", "Held calls"}, {"number", "8000"}}},
        {"parkDevices", QJsonArray{QJsonObject{{"dn", "7001"}}}},
        {"phones", QJsonArray{QJsonObject{{"dn", "2101"}, {"name", "Alice"}},
                              QJsonObject{{"dn", "2102"}, {"answers", "no"}},
                              QJsonObject{{"dn", "2103"}, {"answers", "busy"}},
                              QJsonObject{{"dn", "2104"}, {"name", "Zeno"}, {"lamp", false}}}},
        {"voicePorts", QJsonArray{QJsonObject{{"dn", "7501"}, {"ddi", "01632967501"}}}}};
}

TEST(CtSimExchangeConfig, EveryBadValueIsAnErrorNamingItsField) {
    struct Case {
        const char* Name;
        std::function<void(QJsonObject&)> Change;
        const char* Error; // part of the message; nullptr: read without error
    };
    const auto set = [](const char* key, QJsonValue value) {
        return [key, value](QJsonObject& o) { o[key] = value; };
    };
    const Case cases[] = {
        {"the section as written", [](QJsonObject&) {}, nullptr},
        {"a misspelt field", set("queue", QJsonArray{}), "\"queue\" is not a known field"},
        {"calls limit too high", set("limits", QJsonObject{{"calls", 1000000}}), "\"limits.calls\" must be a whole number from 1 to 10000"},
        {"a negative timing", set("timings", QJsonObject{{"answerMs", -5}}), "\"timings.answerMs\""},
        {"a timing as text", set("timings", QJsonObject{{"busyMs", "10"}}), "\"timings.busyMs\""},
        {"a queue without a name",
         [](QJsonObject& o) { o["queues"] = QJsonArray{QJsonObject{{"ref", "Q1"}}}; }, "\"queues[0].name\" is missing"},
        {"a queue given twice",
         [](QJsonObject& o) {
             o["queues"] = QJsonArray{QJsonObject{{"ref", "Q1"}, {"name", "A"}}, QJsonObject{{"ref", "Q1"}, {"name", "B"}}};
         },
         "\"queues[1].ref\" is given twice"},
        {"a reference too long",
         [](QJsonObject& o) { o["queues"] = QJsonArray{QJsonObject{{"ref", "QUEUE000001"}, {"name", "A"}}}; },
         "\"queues[0].ref\" is longer than 9"},
        {"no service queue", [](QJsonObject& o) { o.remove("serviceQueue"); }, "\"serviceQueue\" is missing"},
        {"a service queue number with letters",
         set("serviceQueue", QJsonObject{{"ref", "SQ"}, {"name", "H"}, {"number", "80x0"}}), "\"serviceQueue.number\" must be a phone number"},
        {"a phone that answers maybe",
         set("phones", QJsonArray{QJsonObject{{"dn", "2101"}, {"answers", "maybe"}}}), "\"phones[0].answers\""},
        {"a phone on the park device's number",
         set("phones", QJsonArray{QJsonObject{{"dn", "7001"}}}), "\"phones[0].dn\" is another device's number"},
        {"a phone entry that is no object", set("phones", QJsonArray{42}), "\"phones[0]\" must be an object"},
        {"a lamp flag as text", set("phones", QJsonArray{QJsonObject{{"dn", "2101"}, {"lamp", "no"}}}),
         "\"phones[0].lamp\" must be true or false"},
        {"a presence service flag as text", set("presenceService", "yes"),
         "\"presenceService\" must be true or false"},
        {"an emergency destination with letters",
         set("queues", QJsonArray{QJsonObject{{"ref", "Q1"}, {"name", "A"}, {"emergency", "help"}}}),
         "\"queues[0].emergency\" must be a phone number"},
        {"traffic into an unknown queue",
         set("traffic", QJsonObject{{"queues", QJsonArray{"Q9"}}, {"callers", QJsonArray{QJsonObject{{"cli", "0163"}}}}}),
         "\"traffic.queues\" names \"Q9\""},
        {"traffic without callers", set("traffic", QJsonObject{{"queues", QJsonArray{"Q1"}}}), "\"traffic.callers\""},
        {"traffic intervals the wrong way round",
         set("traffic", QJsonObject{{"queues", QJsonArray{"Sales"}}, {"everyMs", QJsonArray{40000, 15000}},
                                    {"callers", QJsonArray{QJsonObject{{"cli", "0163"}}}}}),
         "\"traffic.everyMs\" must be two numbers"},
        {"a share of callers above one",
         set("traffic", QJsonObject{{"queues", QJsonArray{"Q1"}}, {"hangUpShare", 1.5},
                                    {"callers", QJsonArray{QJsonObject{{"cli", "0163"}}}}}),
         "\"traffic.hangUpShare\""},
        {"a caller number with letters",
         set("traffic", QJsonObject{{"queues", QJsonArray{"Q1"}}, {"callers", QJsonArray{QJsonObject{{"cli", "ring me"}}}}}),
         "\"traffic.callers[0].cli\""},
        {"a voice port on a phone's number",
         set("voicePorts", QJsonArray{QJsonObject{{"dn", "2101"}, {"ddi", "2101"}}}),
         "\"voicePorts[0].dn\" is another device's number"},
        {"a voice port given twice",
         set("voicePorts", QJsonArray{QJsonObject{{"dn", "7501"}, {"ddi", "1"}}, QJsonObject{{"dn", "7501"}, {"ddi", "2"}}}),
         "\"voicePorts[1].dn\" is another device's number"},
        {"a voice port without its direct number", set("voicePorts", QJsonArray{QJsonObject{{"dn", "7501"}}}),
         "\"voicePorts[0].ddi\" is missing"},
        {"a greeting phrase reference too long",
         set("queues", QJsonArray{QJsonObject{{"ref", "Q1"}, {"name", "A"}, {"phrase", "PHRASE0001"}}}),
         "\"queues[0].phrase\" is longer than 9"},
        {"too many phones",
         [](QJsonObject& o) {
             QJsonArray phones;
             for (int i = 0; i <= ctsim::kCtSimMaxDevices; ++i)
                 phones.append(QJsonObject{{"dn", QString::number(30000 + i)}});
             o["phones"] = phones;
         },
         "\"phones\" has more than 2000 entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QJsonObject section = ExchangeSection();
        c.Change(section);
        ctsim::TCtSimExchangeConfig config;
        QString error;
        const bool read = ctsim::TCtSimExchangeConfig::Read(section, config, error);
        if (!c.Error) {
            EXPECT_TRUE(read) << error.toStdString();
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.Error))) << error.toStdString();
    }
    // Through the scenario reader as a whole.
    QJsonObject scenario = BasicScenario();
    scenario["exchange"] = "yes";
    ctsim::TCtSimScenario parsed;
    QString error;
    EXPECT_FALSE(ctsim::TCtSimScenario::Parse(QJsonDocument(scenario).toJson(), {}, parsed, error));
    EXPECT_TRUE(error.contains("\"exchange\" must be an object")) << error.toStdString();
}

TEST(CtSimControlCommand, WordsSplitAndJoinAsTheClientWritesThem) {
    struct Case {
        const char* Line;
        QStringList Words;
        const char* Error;
    };
    const Case cases[] = {
        {"call Sales 01632960850 \"Ada Lovelace\"",
         {"call", "Sales", "01632960850", "Ada Lovelace"},
         nullptr},
        {"  calls  ", {"calls"}, nullptr},
        {"call Q1 0163 \"say \\\"hi\\\" \\\\ bye\"", {"call", "Q1", "0163", "say \"hi\" \\ bye"}, nullptr},
        {"call Q1 0163 \"\"", {"call", "Q1", "0163", ""}, nullptr},
        {"call Q1 \"open", {}, "a quote is not closed"},
        {"call Q1 \"a\\nb\"", {}, "only"},
        {"call\tQ1", {}, "control character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        QStringList words;
        QString error;
        const bool split = ctsim::CtSimSplitCommand(QString::fromUtf8(c.Line), words, error);
        EXPECT_EQ(split, c.Error == nullptr) << error.toStdString();
        if (!c.Error) {
            EXPECT_EQ(words, c.Words);
            QStringList again;
            EXPECT_TRUE(ctsim::CtSimSplitCommand(ctsim::CtSimJoinCommand(words), again, error));
            EXPECT_EQ(again, c.Words);
        } else {
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.Error))) << error.toStdString();
        }
    }
}

// A call record as the agent reported it.
struct SeenCall {
    int32_t ID, Status, Data, Cause, Instance;
    QString Device, Queue, Instigator, Port;
    QStringList Labels;
    int32_t Origin = 0; // ICDAC_ORIGIN_
    QString Line() const {
        return QStringLiteral("%1 status=%2 device=%3 queue=%4 data=%5")
            .arg(ID)
            .arg(Status)
            .arg(Device, Queue)
            .arg(Data);
    }
};

class CtSimExchange : public SimFixture {
protected:
    void SetUp() override {
        SimFixture::SetUp();
        if (IsSkipped()) return;
        Scenario["exchange"] = ExchangeSection();
        StartServer();
        Control = std::make_unique<ctsim::TCtSimControl>(*Server);
        Rec.OnEvent = [this](TICDAgent* agent, int32_t event) {
            if (event == 2) Replies << agent->EventName();
            if (event == 2) References << agent->EventAgentReference();
            if (event == 2) DirectNumbers << agent->EventSDDID();
            if (event == 18)
                if (const auto* d = dynamic_cast<const TICDDeviceSnapshot*>(agent->EventObject()))
                    Devices << QStringLiteral("%1 dnd=%2 forward=%3")
                                   .arg(d->DN)
                                   .arg(d->Do_Not_Disturb)
                                   .arg(d->Forward_Immediate);
            if (event == 18)
                if (const auto* d = dynamic_cast<const TICDDeviceSnapshot*>(agent->EventObject()))
                    WhisperPages << QStringLiteral("%1 capability=%2 service=%3 inservice=%4")
                                        .arg(d->DN)
                                        .arg(d->Message_Capability)
                                        .arg(d->Message_Service)
                                        .arg(d->Service_Ind);
            if (event == 7) Statuses << agent->EventStatusCode();
            if (event == aeQueueInformation)
                QueueStates << QStringLiteral("%1 mode=%2")
                                   .arg(agent->EventQueueReference().trimmed())
                                   .arg(agent->EventItemType());
            if (event == aeFailure) Failures << agent->ReasonCode();
            if (event == 21 && (agent->EventType() == 103 || agent->EventType() == 101))
                PhoneCalls << (agent->EventType() == 103 ? QStringLiteral("start") : QStringLiteral("end"));
            if (event == 19)
                if (const auto* c = dynamic_cast<const TICDDeviceCallSnapshot*>(agent->EventObject()))
                    PhoneCalls
                        << (c->Kind == 1
                                ? QStringLiteral("%1 call %2 gone").arg(c->Device).arg(c->CallIdentifier)
                                : QStringLiteral("%1 call %2 state=%3 type=%4 origin=%5 cli=%6 ddi=%7 %8")
                                      .arg(c->Device)
                                      .arg(c->CallIdentifier)
                                      .arg(c->Values[0])
                                      .arg(c->Values[1])
                                      .arg(c->Values[2])
                                      .arg(c->Texts[2], c->Texts[6], c->Texts[7]));
            if (event != 30) return;
            const TICDAgentCallRecord& r = agent->CallRecord();
            SeenCall seen{r.CallIdentifier,
                          r.CallStatus,
                          r.CallData,
                          r.CallCause,
                          r.CallInstance,
                          r.DeviceDDID,
                          r.CallDestinationUnique,
                          r.CallInstigationData,
                          r.CallPort,
                          {}};
            seen.Origin = r.CallOrigin;
            int32_t type = 0;
            QString label, data;
            while (agent->GetDataPacket(type, label, data) == 0)
                seen.Labels << label + "=" + data;
            Seen.push_back(seen);
        };
        ASSERT_NO_FATAL_FAILURE(LogIn());
    }
    void TearDown() override {
        Control.reset();
        SimFixture::TearDown();
    }
    QString Do(const QString& line) { return Control->Execute(line); }
    // Waits for that many more call records than were seen at the mark, and gives their lines.
    QStringList Await(size_t count) {
        const size_t from = FMark;
        EXPECT_TRUE(WaitFor([&] { return Seen.size() >= from + count; })) << SimLog.join('\n').toStdString();
        QStringList lines;
        for (size_t i = from; i < Seen.size(); ++i)
            lines << Seen[i].Line();
        FMark = Seen.size();
        return lines;
    }
    void Mark() { FMark = Seen.size(); }
    int32_t Ready() {
        int32_t id = 0;
        EXPECT_EQ(Agent->ICDAgentReady(id), 0);
        EXPECT_TRUE(WaitFor([&] { return !Statuses.isEmpty() && Statuses.last() == ICDAS_STATUS_READY; }));
        return id;
    }

    std::unique_ptr<ctsim::TCtSimControl> Control;
    std::vector<SeenCall> Seen;
    QStringList Replies, References, Devices;
    QStringList WhisperPages;  // each device snapshot's whisper page flags
    QStringList DirectNumbers; // each confirmation's second text
    QStringList QueueStates;   // each queue state record: the queue and its mode
    QList<int32_t> Failures;   // the reasons of the refused requests
    QStringList PhoneCalls;    // device call snapshots and the markers around them
    QList<int32_t> Statuses;

private:
    size_t FMark = 0;
};

TEST_F(CtSimExchange, CommandsCheckEveryValueAndChangeNothingOnAnError) {
    const struct {
        const char* Line;
        const char* Answer;
    } cases[] = {
        {"", "error no command"},
        {"dial 123", "error unknown command \"dial\""},
        {"call Support 0163", "error queue \"Support\" is not one of the exchange's"},
        {"call Sales 01x3", "error the caller's number \"01x3\" is not a phone number"},
        {"call Sales", "error usage: call <queue> <number> [name]"},
        {"hangup 42", "error call 42 is not one of the exchange's"},
        {"hangup -1", "error \"-1\" is not a call number"},
        {"lamp 9999 ringing", "error 9999 is not a phone of the exchange"},
        {"lamp 2101 blinking", "error lamp state \"blinking\""},
        {"presence ann@example.com sleepy", "error presence state \"sleepy\" is not one of available, busy"},
        {"answer 2101", "error no call rings at 2101"},
        {"call Sales 0163 Ann \"{R +}\"",
         "error the routing tag \"{R +}\" is not up to 20 visible characters"},
        {"pagereply 42 NOW 2101", "error call 42 is not one of the exchange's"},
        {"pagereply 1", "error usage: pagereply <call> <reply> <dn>"},
        {"data 42 CRM_AccountID 4711", "error call 42 is not one of the exchange's"},
        {"data 0 CRM_AccountID 4711", "error \"0\" is not a call number"},
        {"data 42 CRM_AccountID", "error usage: data <call> <label> <value>"},
        {"dataitem 1001", "error usage: dataitem"},
        {"code 42 fac", "error call 42 is not one of the exchange's"},
        {"code 1001", "error usage: code <call> <fac|cmc>"},
        {"device 9999 out", "error 9999 is not a phone or operator's line of the exchange"},
        {"device 2101 sleeping", "error device state \"sleeping\" is not one of dnd, nodnd, out, in, "
                                 "whisper, whisperdown, nowhisper"},
        {"device 2101 forward", "error the forward destination \"\" is not a phone number"},
        {"device 2101 forward 21x2", "error the forward destination \"21x2\" is not a phone number"},
        {"device 2101 dnd 2102", "error only forward takes a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_TRUE(Do(c.Line).startsWith(QString::fromUtf8(c.Answer))) << Do(c.Line).toStdString();
    }
    EXPECT_EQ(Do("calls"), "ok 0 calls");
    EXPECT_TRUE(Do(QString(1100, 'x')).startsWith("error the command is longer than 1024 bytes"));
    EXPECT_EQ(Do("call Sales 01632960850 \"Ada Lovelace\""), "ok 1001");
    EXPECT_EQ(Do("call Q1 01632960851"), "ok 1002");
    EXPECT_EQ(Do("calls"), "ok 2 calls: 1001 queued Q1 01632960850; 1002 queued Q1 01632960851");
    // A code is wanted only on an operator's line, and only a code the network knows.
    EXPECT_EQ(Do("code 1001 pin"), "error the code \"pin\" is neither fac nor cmc");
    EXPECT_EQ(Do("code 1001 fac"), "error call 1001 is on no operator's line");
    EXPECT_EQ(Do("hangup 1001"), "ok");
    EXPECT_EQ(Do("calls"), "ok 1 calls: 1002 queued Q1 01632960851");
}

TEST_F(CtSimExchange, QueuedCallsAreOfferedToReadyOperatorsOnly) {
    ASSERT_EQ(Do("call Sales 01632960850"), "ok 1001");
    Ready();
    EXPECT_EQ(Await(1), QStringList{"1001 status=8 device= queue=Q1 data=0"});
    ASSERT_EQ(Do("call Sales 01632960851"), "ok 1002");
    EXPECT_EQ(Await(1), QStringList{"1002 status=8 device= queue=Q1 data=0"});
    // The caller hangs up while waiting.
    ASSERT_EQ(Do("hangup 1002"), "ok");
    EXPECT_EQ(Await(1), QStringList{"1002 status=6 device= queue=Q1 data=2147483647"});
    // Not ready: the waiting call leaves the operator's lists, and a new one is not offered.
    int32_t id = 0;
    ASSERT_EQ(Agent->ICDAgentNotReady(id, QString()), 0);
    EXPECT_EQ(Await(1), QStringList{"1001 status=6 device= queue=Q1 data=2147483647"});
    ASSERT_EQ(Do("call Sales 01632960852"), "ok 1003");
    ASSERT_TRUE(WaitFor([&] { return Statuses.size() >= 2; }));
    EXPECT_EQ(Statuses, (QList<int32_t>{ICDAS_STATUS_READY, ICDAS_STATUS_NOTREADY}));
    Ready();
    EXPECT_EQ(Await(2), (QStringList{"1001 status=8 device= queue=Q1 data=0",
                                     "1003 status=8 device= queue=Q1 data=0"}));
}

// Data put on a waiting call (the caller's answers to a voice menu, say) is not news by itself: it goes
// out with the call's later records, each label with its latest value (a changed one goes last).
TEST_F(CtSimExchange, DataPutOnACallGoesOutWithItsLaterRecords) {
    Ready();
    ASSERT_EQ(Do("call Sales 01632960850"), "ok 1001");
    ASSERT_EQ(Await(1), QStringList{"1001 status=8 device= queue=Q1 data=0"});
    EXPECT_EQ(Do("data 1001 \"\" 4711"), "error the data packet's label is empty");
    EXPECT_EQ(Do("data 1001 \" \" 4711"), "error the data packet's label is empty");
    for (const char* line :
         {"data 1001 CRM_AccountID 4711", "data 1001 IVR_Choice \"2 billing\"", "data 1001 IVR_Language de",
          "data 1001 CRM_AccountID 4712", "data 1001 IVR_Language \"\""})
        EXPECT_EQ(Do(QString::fromUtf8(line)), "ok") << line;
    int32_t id = 0;
    ASSERT_EQ(Agent->ICDAcceptQueueCall(id, "Q1", 1001), 0);
    ASSERT_EQ(Await(3).size(), 3);
    for (size_t i = Seen.size() - 3; i < Seen.size(); ++i)
        EXPECT_EQ(Seen[i].Labels, (QStringList{"IVR_Choice=2 billing", "CRM_AccountID=4712"}))
            << Seen[i].Line().toStdString();

    // A call carries at most 200 packets; a label it has can still change.
    for (int i = 0; Seen.back().Labels.size() + i < 200; ++i)
        ASSERT_EQ(Do(QStringLiteral("data 1001 L%1 x").arg(i)), "ok") << i;
    EXPECT_EQ(Do("data 1001 One_Too_Many x"), "error call 1001 carries 200 data packets already");
    EXPECT_EQ(Do("data 1001 CRM_AccountID 4713"), "ok");
}

// Each step's request (or command) and the call records the operator's session receives after it.
TEST_F(CtSimExchange, ACallPlayedThroughEveryRequest) {
    Ready();
    ASSERT_EQ(Do("call Sales 01632960850 \"Ada Lovelace\""), "ok 1001");
    ASSERT_EQ(Await(1), QStringList{"1001 status=8 device= queue=Q1 data=0"});
    int32_t id = 0;
    struct Step {
        const char* Name;
        std::function<int32_t()> Send;
        QStringList Records;
    };
    TICDAgent& a = *Agent;
    const Step steps[] = {
        {"answered from the queue",
         [&] { return a.ICDAcceptQueueCall(id, "Q1", 1001); },
         {"1001 status=6 device= queue=Q1 data=2147483647", "1001 status=1 device=2001 queue=Q1 data=0",
          "1001 status=2 device=2001 queue=Q1 data=0"}},
        {"held on the phone",
         [&] { return a.HoldCall(id, "2001", 1001, -1); },
         {"1001 status=3 device=2001 queue=Q1 data=0"}},
        {"retrieved",
         [&] { return a.RetrieveCall(id, "2001", 1001, -1); },
         {"1001 status=2 device=2001 queue=Q1 data=0"}},
        {"the hold's data attached",
         [&] {
             a.PrepareDataPacketBatch(1, PACKET_TYPE_SYSTEM, "Console_CallReason", "Held", PACKET_ACTION_ADD);
             return a.SendDataPacketBatch(id, 1, 1001, QString(), "2001");
         },
         {}},
        {"transferred to the service queue's number",
         [&] { return a.BlindTransfer(id, "2001", 1001, "8000", QString(), QString(), -1); },
         {"1001 status=6 device=2001 queue=Q1 data=0", "1001 status=8 device= queue=SQ data=0"}},
        {"taken back from the service queue",
         [&] { return a.ICDAcceptQueueCall(id, "SQ", 1001); },
         {"1001 status=6 device= queue=SQ data=2147483647", "1001 status=1 device=2001 queue=Q1 data=0",
          "1001 status=2 device=2001 queue=Q1 data=0"}},
        {"consultation to a colleague who answers",
         [&] { return a.ConsultationTransfer(id, "2001", 1001, "2101", QString(), QString(), -1); },
         {"1001 status=3 device=2001 queue=Q1 data=0", "1002 status=1 device=2001 queue= data=0",
          "1002 status=2 device=2001 queue= data=0"}},
        {"conference of the two",
         [&] { return a.ConferenceCall(id, "2001", 1002, 1001, -1); },
         {"1001 status=2 device=2001 queue=Q1 data=0", "1002 status=2 device=2001 queue= data=0"}},
        {"the colleague's side cleared",
         [&] { return a.ClearCall(id, "2001", 1002, -1); },
         {"1002 status=6 device=2001 queue= data=0", "1001 status=2 device=2001 queue=Q1 data=0"}},
        {"consultation again, then completed",
         [&] { return a.ConsultationTransfer(id, "2001", 1001, "2101", QString(), QString(), -1); },
         {"1001 status=3 device=2001 queue=Q1 data=0", "1003 status=1 device=2001 queue= data=0",
          "1003 status=2 device=2001 queue= data=0"}},
        {"the transfer completed",
         [&] { return a.DirectTransfer(id, "2001", QString(), 1003, 1001, -1); },
         {"1001 status=6 device=2001 queue=Q1 data=0", "1003 status=6 device=2001 queue= data=0"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        const qsizetype replies = Replies.size();
        ASSERT_EQ(step.Send(), 0);
        ASSERT_TRUE(WaitFor([&] { return Replies.size() > replies; })) << SimLog.join('\n').toStdString();
        EXPECT_EQ(Await(size_t(step.Records.size())), step.Records);
    }
    // The call is the colleague's now: talking at 2101, gone from the operator.
    EXPECT_EQ(Do("calls"), "ok 1 calls: 1001 answered 2101 01632960850");
    EXPECT_EQ(Seen.back().Cause, -1);
}

TEST_F(CtSimExchange, ParkedCallWaitsOnItsDeviceUntilTakenBack) {
    Ready();
    ASSERT_EQ(Do("call Sales 01632960850"), "ok 1001");
    Await(1);
    int32_t id = 0;
    ASSERT_EQ(Agent->ICDAcceptQueueCall(id, "Q1", 1001), 0);
    Await(3);
    // The park names the device the console then transfers the call to.
    const qsizetype replies = Replies.size();
    ASSERT_EQ(Agent->RequestParkCall(id, 1001, QString(), "SQ", QString(), "2001"), 0);
    ASSERT_TRUE(WaitFor([&] { return Replies.size() > replies; }));
    EXPECT_EQ(Replies.last(), "7001");
    ASSERT_EQ(Agent->BlindTransfer(id, "2001", 1001, "7001", QString(), QString(), -1), 0);
    EXPECT_EQ(Await(2), (QStringList{"1001 status=6 device=2001 queue=Q1 data=0",
                                     "1001 status=8 device= queue=SQ data=0"}));
    EXPECT_EQ(Seen.back().Port, "7001");
    EXPECT_EQ(Seen.back().Instigator, "AG0001");
    EXPECT_EQ(Seen.back().Instance, ICDAC_INSTANCE_TRANSFER);
    EXPECT_EQ(Do("calls"), "ok 1 calls: 1001 parked 7001 01632960850");
    // The device is taken: a second park on it is refused.
    const size_t events = Rec.Events.size();
    ASSERT_EQ(Agent->RequestParkCall(id, 1001, "7001", "SQ", QString(), "2001"), 0);
    ASSERT_TRUE(WaitFor([&] { return Rec.Events.size() > events && Count(3) > 0; }));
    EXPECT_EQ(Last(3)->ReasonCode, ICDEC_INVALIDSTATE);
    // The park completion leaves it there; taking it back puts it on the line.
    ASSERT_EQ(
        Agent->ICDCallCompletion(id, "SQ", 1001, ICDCC_TYPE_EXTERNALPARK, QString(), QString(), QString()),
        0);
    ASSERT_EQ(Agent->ICDAcceptQueueCall(id, "SQ", 1001), 0);
    EXPECT_EQ(Await(3), (QStringList{"1001 status=6 device= queue=SQ data=2147483647",
                                     "1001 status=1 device=2001 queue=Q1 data=0",
                                     "1001 status=2 device=2001 queue=Q1 data=0"}));
    EXPECT_EQ(Seen.back().Port, "");
}

TEST_F(CtSimExchange, UnansweredOrBusyTransfersComeBackAsRecalls) {
    Ready();
    struct Case {
        const char* Name;
        const char* Phone;
        int32_t Cause;
    };
    const Case cases[] = {{"no answer", "2102", EC_CALL_NOT_ANSWERED}, {"busy", "2103", EC_BUSY}};
    int32_t callID = 1001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(Do("call Sales 01632960850"), QStringLiteral("ok %1").arg(callID));
        Await(1);
        int32_t id = 0;
        ASSERT_EQ(Agent->ICDAcceptQueueCall(id, "Q1", callID), 0);
        Await(3);
        ASSERT_EQ(Agent->BlindTransfer(id, "2001", callID, c.Phone, QString(), QString(), -1), 0);
        const QStringList lines = Await(2);
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], QStringLiteral("%1 status=6 device=2001 queue=Q1 data=0").arg(callID));
        EXPECT_EQ(lines[1], QStringLiteral("%1 status=8 device= queue=SQ data=27").arg(callID));
        EXPECT_EQ(Seen.back().Cause, c.Cause);
        EXPECT_EQ(Seen.back().Instigator, "AG0001");
        // Taken back, it is an ordinary call on the line again.
        ASSERT_EQ(Agent->ICDAcceptQueueCall(id, "SQ", callID), 0);
        Await(3);
        ASSERT_EQ(Agent->ClearCall(id, "2001", callID, -1), 0);
        EXPECT_EQ(Await(1),
                  QStringList{QStringLiteral("%1 status=6 device=2001 queue=Q1 data=0").arg(callID)});
        ++callID;
    }
    EXPECT_EQ(Do("calls"), "ok 0 calls");
}

TEST_F(CtSimExchange, ServiceQueueTransferRingsFromTheQueueAndLeavesItWhenAnswered) {
    Ready();
    ASSERT_EQ(Do("call Sales 01632960850"), "ok 1001");
    Await(1);
    int32_t id = 0;
    ASSERT_EQ(Agent->ICDAcceptQueueCall(id, "Q1", 1001), 0);
    Await(3);
    const qsizetype replies = Replies.size();
    ASSERT_EQ(Agent->ICDRequestMoveCall(id, 1001, "SQ", QString(), "2001"), 0);
    ASSERT_TRUE(WaitFor([&] { return Replies.size() > replies; }));
    EXPECT_EQ(Replies.last(), "8000");
    ASSERT_EQ(Agent->BlindTransfer(id, "2001", 1001, "8000", QString(), QString(), -1), 0);
    Await(2);
    // The completion routes it to the colleague; it stays in the service queue while it rings.
    ASSERT_EQ(Agent->ICDCallCompletion(id, "SQ", 1001, ICDCC_TYPE_TRANSFER, "2101", QString(), QString()), 0);
    EXPECT_EQ(Await(1), QStringList{"1001 status=6 device= queue=SQ data=2147483647"});
    EXPECT_EQ(Do("calls"), "ok 1 calls: 1001 answered 2101 01632960850");
    // Routed to a phone that does not answer, it comes back as a recall in the queue.
    ASSERT_EQ(Do("call Sales 0207"), "ok 1002");
    Await(1);
    ASSERT_EQ(Agent->ICDAcceptQueueCall(id, "Q1", 1002), 0);
    Await(3);
    ASSERT_EQ(Agent->BlindTransfer(id, "2001", 1002, "8000", QString(), QString(), -1), 0);
    Await(2);
    ASSERT_EQ(Agent->ICDCallCompletion(id, "SQ", 1002, ICDCC_TYPE_TRANSFER, "2102", QString(), QString()), 0);
    EXPECT_EQ(Await(1), QStringList{"1002 status=7 device= queue=SQ data=27"});
}

// A transfer the console completes to a free park device's number parks the caller there: the call leaves
// the service queue and comes back into it on the device, held by the operator who completed it. A second
// caller completed to the same device is refused and keeps its place.
TEST_F(CtSimExchange, ServiceQueueTransferToAParkDeviceParksTheCallThere) {
    Ready();
    int32_t id = 0;
    for (const char* caller : {"01632960850", "0207"}) {
        ASSERT_TRUE(Do(QString("call Sales ") + caller).startsWith("ok "));
        Await(1);
        const int32_t callID = Seen.back().ID;
        ASSERT_EQ(Agent->ICDAcceptQueueCall(id, "Q1", callID), 0);
        Await(3);
        ASSERT_EQ(Agent->BlindTransfer(id, "2001", callID, "8000", QString(), QString(), -1), 0);
        Await(2);
    }
    ASSERT_EQ(Agent->ICDCallCompletion(id, "SQ", 1001, ICDCC_TYPE_TRANSFER, "7001", QString(), QString()), 0);
    EXPECT_EQ(Await(2), (QStringList{"1001 status=6 device= queue=SQ data=2147483647",
                                     "1001 status=8 device= queue=SQ data=0"}));
    EXPECT_EQ(Seen.back().Port, "7001");
    EXPECT_EQ(Seen.back().Instigator, "AG0001");
    EXPECT_EQ(Seen.back().Instance, ICDAC_INSTANCE_TRANSFER);
    EXPECT_EQ(Do("calls"), "ok 2 calls: 1001 parked 7001 01632960850; 1002 queued SQ 0207");

    const size_t events = Rec.Events.size();
    ASSERT_EQ(Agent->ICDCallCompletion(id, "SQ", 1002, ICDCC_TYPE_TRANSFER, "7001", QString(), QString()), 0);
    ASSERT_TRUE(WaitFor([&] { return Rec.Events.size() > events && Count(3) > 0; }));
    EXPECT_EQ(Last(3)->ReasonCode, ICDEC_INVALIDSTATE);
    EXPECT_EQ(Do("calls"), "ok 2 calls: 1001 parked 7001 01632960850; 1002 queued SQ 0207");
}

} // namespace

namespace {

// The call record marks a call internal when both ends are the exchange's own extensions: a colleague
// calling in, or the operator consulting a colleague; a caller from outside, or a call the operator makes
// to an outside number, is external.
TEST_F(CtSimExchange, CallsBetweenItsOwnExtensionsAreInternal) {
    Ready();
    int32_t id = 0;
    struct Case {
        const char* Name;
        std::function<void()> Act;
        int32_t CallID;
        int32_t Origin;
    };
    const Case cases[] = {
        {"a colleague calls the queue", [&] { ASSERT_EQ(Do("call Sales 2101 Alice"), "ok 1001"); }, 1001,
         ICDAC_ORIGIN_INTERNAL},
        {"an outside caller", [&] { ASSERT_EQ(Do("call Sales 01632960850"), "ok 1002"); }, 1002,
         ICDAC_ORIGIN_EXTERNAL},
        {"the outside caller answered", [&] { ASSERT_EQ(Agent->ICDAcceptQueueCall(id, "Q1", 1002), 0); },
         1002, ICDAC_ORIGIN_EXTERNAL},
        {"a consultation with a colleague",
         [&] {
             ASSERT_EQ(Agent->ConsultationTransfer(id, "2001", 1002, "2101", QString(), QString(), -1), 0);
         },
         1003, ICDAC_ORIGIN_INTERNAL},
        {"a call to an outside number",
         [&] { ASSERT_EQ(Agent->MakeCall(id, "2001", "01632960999", QString(), QString(), -1), 0); }, 1004,
         ICDAC_ORIGIN_EXTERNAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Mark();
        c.Act();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitFor([&] {
            return std::any_of(Seen.begin(), Seen.end(), [&](const SeenCall& s) { return s.ID == c.CallID; });
        })) << SimLog.join('\n').toStdString();
        for (const SeenCall& seen : Seen)
            if (seen.ID == c.CallID) {
                EXPECT_EQ(seen.Origin, c.Origin) << seen.Line().toStdString();
            }
    }
}

} // namespace

namespace {

// Do not disturb and forward, on a colleague's phone: each change is confirmed and every operator gets the
// phone's device snapshot with the new state; a phone in DND is busy to a transfer, a forwarded one sends
// the call on to its destination; a bad device or destination is refused and changes nothing.
TEST_F(CtSimExchange, DNDAndForwardSendTheDevicesSnapshotAndRouteCalls) {
    Ready();
    // The line's, the park device's and the three phones' snapshots come at the first ready.
    ASSERT_TRUE(WaitFor([&] { return Devices.size() == 5; })) << Devices.join('\n').toStdString();
    const qsizetype base = Devices.size();
    int32_t id = 0;
    struct Step {
        const char* Name;
        std::function<int32_t()> Send;
        const char* Device; // the snapshot sent; nullptr: refused
    };
    TICDAgent& a = *Agent;
    const Step steps[] = {
        {"dnd on", [&] { return a.SetDoNotDisturb(id, "2101", 0, 0); }, "2101 dnd=1 forward="},
        {"forward to 2102", [&] { return a.SetForward(id, "2101", 0, 0, "2102", QString(), QString()); },
         "2101 dnd=1 forward=2102"},
        {"forward cleared", [&] { return a.SetForward(id, "2101", -1, -1, "NULL", QString(), QString()); },
         "2101 dnd=1 forward="},
        {"dnd off", [&] { return a.SetDoNotDisturb(id, "2101", -1, -1); }, "2101 dnd=0 forward="},
        {"the operator's own line", [&] { return a.SetDoNotDisturb(id, "2001", 0, 0); },
         "2001 dnd=1 forward="},
        {"an unknown device", [&] { return a.SetDoNotDisturb(id, "9999", 0, 0); }, nullptr},
        {"a forward to itself", [&] { return a.SetForward(id, "2101", 0, 0, "2101", QString(), QString()); },
         nullptr},
        {"a forward to no number",
         [&] { return a.SetForward(id, "2101", 0, 0, "abc", QString(), QString()); }, nullptr},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        const qsizetype devices = Devices.size();
        const size_t failures = Count(3);
        const qsizetype replies = Replies.size();
        ASSERT_EQ(step.Send(), 0);
        if (!step.Device) {
            ASSERT_TRUE(WaitFor([&] { return Count(3) > failures; }));
            EXPECT_EQ(Last(3)->ReasonCode, ICDEC_INVALIDPARAM);
            continue;
        }
        ASSERT_TRUE(WaitFor([&] { return Replies.size() > replies && Devices.size() > devices; }))
            << SimLog.join('\n').toStdString();
        EXPECT_EQ(Devices.last(), step.Device);
    }
    ASSERT_EQ(Devices.size(), base + 5) << Devices.join('\n').toStdString();

    // 2101 in DND is busy: the transfer comes back as a busy recall.
    ASSERT_EQ(a.SetDoNotDisturb(id, "2101", 0, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return Devices.size() == base + 6; }));
    ASSERT_EQ(Do("call Sales 01632960850"), "ok 1001");
    Await(1);
    ASSERT_EQ(a.ICDAcceptQueueCall(id, "Q1", 1001), 0);
    Await(3);
    ASSERT_EQ(a.BlindTransfer(id, "2001", 1001, "2101", QString(), QString(), -1), 0);
    EXPECT_EQ(Await(2), (QStringList{"1001 status=6 device=2001 queue=Q1 data=0",
                                     "1001 status=8 device= queue=SQ data=27"}));
    EXPECT_EQ(Seen.back().Cause, EC_BUSY);
    // Without DND but forwarded to 2102 (which does not answer): it rings there.
    ASSERT_EQ(a.SetDoNotDisturb(id, "2101", -1, -1), 0);
    ASSERT_EQ(a.SetForward(id, "2101", 0, 0, "2102", QString(), QString()), 0);
    ASSERT_TRUE(WaitFor([&] { return Devices.size() == base + 8; }));
    ASSERT_EQ(a.ICDAcceptQueueCall(id, "SQ", 1001), 0);
    Await(3);
    ASSERT_EQ(a.BlindTransfer(id, "2001", 1001, "2101", QString(), QString(), -1), 0);
    Await(1);
    EXPECT_EQ(Do("calls"), "ok 1 calls: 1001 ringing 2102 01632960850");
}

// Whether a colleague's phone takes whisper pages is set by ctsimctl: every operator gets the phone's
// snapshot with its message capability and message service, which stay as they are through other changes
// of the phone.
TEST_F(CtSimExchange, TheDeviceCommandSetsWhetherAPhoneTakesWhisperPages) {
    Ready();
    ASSERT_TRUE(WaitFor([&] { return WhisperPages.size() == 5; })) << WhisperPages.join('\n').toStdString();
    EXPECT_TRUE(WhisperPages.contains("2101 capability=0 service=0 inservice=1"));
    const struct {
        const char* Command;
        const char* Snapshot;
    } steps[] = {
        {"device 2101 whisper", "2101 capability=1 service=1 inservice=1"},
        {"device 2101 out", "2101 capability=1 service=1 inservice=0"},
        {"device 2101 in", "2101 capability=1 service=1 inservice=1"},
        {"device 2101 whisperdown", "2101 capability=1 service=0 inservice=1"},
        {"device 2101 nowhisper", "2101 capability=0 service=0 inservice=1"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Command);
        const qsizetype seen = WhisperPages.size();
        ASSERT_EQ(Do(step.Command), "ok");
        ASSERT_TRUE(WaitFor([&] { return WhisperPages.size() > seen; }));
        EXPECT_EQ(WhisperPages.last(), step.Snapshot);
    }
}

// Joining calls on the line into a conference by the join list, and a conference of three ended one
// side at a time.
TEST_F(CtSimExchange, JoinedCallsMakeAConferenceThatEndsOneSideAtATime) {
    Ready();
    int32_t id = 0;
    TICDAgent& a = *Agent;
    ASSERT_EQ(Do("call Sales 01632960850"), "ok 1001");
    Await(1);
    ASSERT_EQ(a.ICDAcceptQueueCall(id, "Q1", 1001), 0);
    Await(3);
    ASSERT_EQ(a.MakeCall(id, "2001", "01632960777", QString(), QString(), -1), 0); // 1002, answers at once
    ASSERT_EQ(a.MakeCall(id, "2001", "01632960778", QString(), QString(), -1), 0); // 1003
    Await(4);
    const auto list = [](std::initializer_list<int> ids) {
        QString xml = "<?xml version=\"1.0\"?><secondaryCallList>";
        for (int i : ids)
            xml += QStringLiteral("<CallItem><DeviceID>2001</DeviceID><CallID>%1</CallID><DDID>2001</DDID>"
                                  "</CallItem>")
                       .arg(i);
        return xml + "</secondaryCallList>";
    };
    // Refused: a call not on the line, the call itself, no list, a broken document.
    for (const QString& bad :
         {list({1001, 4242}), list({1003}), QString(), QString("<secondaryCallList><CallID>1")}) {
        SCOPED_TRACE(bad.toStdString());
        const size_t failures = Count(3);
        ASSERT_EQ(a.JoinCalls(id, "2001", 1003, bad, -1), 0);
        ASSERT_TRUE(WaitFor([&] { return Count(3) > failures; }));
    }
    ASSERT_EQ(a.JoinCalls(id, "2001", 1003, list({1001, 1002}), -1), 0);
    const QStringList joined = Await(3);
    EXPECT_EQ(joined, (QStringList{"1001 status=2 device=2001 queue=Q1 data=0",
                                   "1002 status=2 device=2001 queue= data=0",
                                   "1003 status=2 device=2001 queue= data=0"}));
    EXPECT_EQ(Seen[Seen.size() - 3].Cause, EC_CONFERENCE_PARTY);
    EXPECT_EQ(Seen.back().Cause, EC_KEY_CONFERENCE);
    // One side gone: the other two stay in conference, nothing else is sent.
    ASSERT_EQ(a.ClearCall(id, "2001", 1002, -1), 0);
    EXPECT_EQ(Await(1), QStringList{"1002 status=6 device=2001 queue= data=0"});
    // The next: the last call talks to the operator alone again.
    ASSERT_EQ(a.ClearCall(id, "2001", 1003, -1), 0);
    EXPECT_EQ(Await(2), (QStringList{"1003 status=6 device=2001 queue= data=0",
                                     "1001 status=2 device=2001 queue=Q1 data=0"}));
    EXPECT_EQ(Seen.back().Cause, -1);
}

// A page about a call parked in the service queue: confirmed with the page's reference, then the
// colleague's reply reaches the call as its page-response data; a page that is recalled first says so.
TEST_F(CtSimExchange, PageRepliesReachTheCallTheyAreAbout) {
    Ready();
    int32_t id = 0;
    TICDAgent& a = *Agent;
    struct Case {
        const char* Phone;
        const char* Reply;
        bool Recall;
    };
    const Case cases[] = {{"2101", "NOW", false},
                          {"2102", "TIMEOUT", false},
                          {"2103", "DISMISS", false},
                          {"2102", "RETRACT", true}};
    int32_t callID = 1001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Reply);
        ASSERT_EQ(Do("call Sales 01632960850"), QStringLiteral("ok %1").arg(callID));
        Await(1);
        ASSERT_EQ(a.ICDAcceptQueueCall(id, "Q1", callID), 0);
        Await(3);
        ASSERT_EQ(a.BlindTransfer(id, "2001", callID, "8000", QString(), QString(), -1), 0);
        Await(2);
        const qsizetype references = References.size();
        ASSERT_EQ(a.SendXMLMessage(id, "", "SQ", callID, "Call for you", "Ada Lovelace", "", "", c.Phone, "",
                                   false, -1, -1, ""),
                  0);
        ASSERT_TRUE(WaitFor([&] { return References.size() > references; }));
        const QString reference = References.last();
        EXPECT_TRUE(reference.startsWith("PG")) << reference.toStdString();
        if (c.Recall) {
            ASSERT_EQ(a.RecallXMLMessage(id, reference), 0);
        }
        const QStringList lines = Await(1);
        EXPECT_EQ(lines, QStringList{QStringLiteral("%1 status=7 device= queue=SQ data=0").arg(callID)});
        const QStringList& labels = Seen.back().Labels;
        EXPECT_TRUE(labels.contains(QStringLiteral("XML_ReplyType=%1").arg(c.Reply)))
            << labels.join(' ').toStdString();
        EXPECT_TRUE(labels.contains("XML_ItemUnique=" + reference));
        EXPECT_TRUE(labels.contains("XML_MsgLine1=Call for you"));
        if (!c.Recall) {
            EXPECT_TRUE(labels.contains(QStringLiteral("XML_SenderExtn=%1").arg(c.Phone)));
        }
        ASSERT_EQ(Do(QStringLiteral("hangup %1").arg(callID)), "ok");
        Await(1);
        ++callID;
    }
    // A page to nobody, and one about a call not in the service queue, are refused.
    const size_t failures = Count(3);
    ASSERT_EQ(a.SendXMLMessage(id, "", "SQ", 0, "x", "", "", "", "", "", false, -1, -1, ""), 0);
    ASSERT_EQ(a.SendXMLMessage(id, "", "SQ", 4242, "x", "", "", "", "2101", "", false, -1, -1, ""), 0);
    ASSERT_TRUE(WaitFor([&] { return Count(3) >= failures + 2; }));
}

} // namespace

namespace {

// A serial call's step rings the number like a transfer; when the colleague is done the caller comes back
// to the service queue with cause 41 (call completed), with its data and the operator as instigator. An
// ordinary transfer ends when the colleague is done.
TEST_F(CtSimExchange, SerialCallStepsComeBackWhenTheColleagueIsDone) {
    Ready();
    ASSERT_EQ(Do("call Sales 01632960850"), "ok 1001");
    Await(1);
    int32_t id = 0;
    ASSERT_EQ(Agent->ICDAcceptQueueCall(id, "Q1", 1001), 0);
    Await(3);
    ASSERT_EQ(Agent->ICDAttachDataPacket(id, 1001, PACKET_TYPE_SYSTEM, "Console_SerialCallNumList",
                                         "2101=\t2101=\t0", "2001"),
              0);
    ASSERT_EQ(Agent->BlindTransfer(id, "2001", 1001, "8000", QString(), QString(), -1), 0);
    Await(2);
    EXPECT_EQ(Do("done 2101"), "error no transferred call talks at 2101");
    ASSERT_EQ(Agent->ICDCallCompletion(id, "SQ", 1001, ICDCC_TYPE_SERIAL, "2101", QString(), QString()), 0);
    // Answered, it stays in the service queue; when the colleague is done the operator hears it is back.
    ASSERT_TRUE(WaitFor([&] { return Do("calls") == "ok 1 calls: 1001 answered 2101 01632960850"; }))
        << Do("calls").toStdString();
    EXPECT_EQ(Do("done 2101"), "ok");
    ASSERT_EQ(Await(1), QStringList{"1001 status=7 device= queue=SQ data=27"});
    const SeenCall& back = Seen.back();
    EXPECT_EQ(back.Cause, EC_CALL_COMPLETED);
    EXPECT_EQ(back.Instigator, "AG0001");
    EXPECT_EQ(back.Labels, QStringList{"Console_SerialCallNumList=2101=\t2101=\t0"});
    // The next step goes out the same way; a transfer that is no serial step ends when put down.
    ASSERT_EQ(Agent->ICDCallCompletion(id, "SQ", 1001, ICDCC_TYPE_TRANSFER, "2101", QString(), QString()), 0);
    Await(1);
    EXPECT_EQ(Do("done 2101"), "ok");
    EXPECT_TRUE(WaitFor([&] { return Do("calls") == "ok 0 calls"; })) << Do("calls").toStdString();
}

// The colleagues' phones are reported to an operator when it is set up, and each call state of a phone
// goes to every operator as a device call snapshot between the snapshot markers: ringing with the caller,
// talking once answered, gone when the caller hangs up.
TEST_F(CtSimExchange, ColleaguesPhonesAreReportedAtLoginAndFollowTheirCalls) {
    Ready();
    ASSERT_TRUE(WaitFor([&] { return Devices.size() == 5; })) << Devices.join('\n').toStdString();
    EXPECT_EQ(Devices.mid(2),
              (QStringList{"2101 dnd=0 forward=", "2102 dnd=0 forward=", "2103 dnd=0 forward="}));
    EXPECT_TRUE(PhoneCalls.isEmpty()) << PhoneCalls.join('\n').toStdString();

    ASSERT_EQ(Do("call Sales 01632960850"), "ok 1001");
    Await(1);
    int32_t id = 0;
    ASSERT_EQ(Agent->ICDAcceptQueueCall(id, "Q1", 1001), 0);
    Await(3);
    ASSERT_EQ(Agent->BlindTransfer(id, "2001", 1001, "2101", QString(), QString(), -1), 0);
    const QStringList answered{
        "start", "2101 call 1001 state=3 type=1 origin=2 cli=01632960850 ddi=2101 Alice", "end",
        "start", "2101 call 1001 state=5 type=1 origin=2 cli=01632960850 ddi=2101 Alice", "end"};
    ASSERT_TRUE(WaitFor([&] { return PhoneCalls.size() >= answered.size(); }))
        << PhoneCalls.join('\n').toStdString();
    EXPECT_EQ(PhoneCalls, answered);
    ASSERT_EQ(Do("hangup 1001"), "ok");
    ASSERT_TRUE(WaitFor([&] { return PhoneCalls.size() >= answered.size() + 3; }))
        << PhoneCalls.join('\n').toStdString();
    EXPECT_EQ(PhoneCalls.mid(answered.size()), (QStringList{"start", "2101 call 1001 gone", "end"}));
}

// A phone the CT server does not watch (no lamp flag) is left out of the device snapshots, and its calls
// send none, while the exchange still rings and answers it.
TEST_F(CtSimExchange, APhoneWithoutTheLampFlagIsNeverReportedButStillTakesCalls) {
    Ready();
    ASSERT_TRUE(WaitFor([&] { return Devices.size() == 5; })) << Devices.join('\n').toStdString();
    ASSERT_EQ(Do("call Sales 01632960850"), "ok 1001");
    Await(1);
    int32_t id = 0;
    ASSERT_EQ(Agent->ICDAcceptQueueCall(id, "Q1", 1001), 0);
    Await(3);
    ASSERT_EQ(Agent->BlindTransfer(id, "2001", 1001, "2104", QString(), QString(), -1), 0);
    ASSERT_TRUE(WaitFor([&] { return Do("calls") == "ok 1 calls: 1001 answered 2104 01632960850"; }))
        << Do("calls").toStdString();
    // A later call to a watched phone is the first thing the operator hears of any phone's calls.
    ASSERT_EQ(Do("call Sales 01632960851"), "ok 1002");
    Await(1);
    ASSERT_EQ(Agent->ICDAcceptQueueCall(id, "Q1", 1002), 0);
    Await(3);
    ASSERT_EQ(Agent->BlindTransfer(id, "2001", 1002, "2101", QString(), QString(), -1), 0);
    ASSERT_TRUE(WaitFor([&] { return !PhoneCalls.isEmpty(); }));
    EXPECT_FALSE(PhoneCalls.join('\n').contains("2104")) << PhoneCalls.join('\n').toStdString();
    EXPECT_FALSE(Devices.join('\n').contains("2104")) << Devices.join('\n').toStdString();
}

// A queue is put into emergency mode and back: every logged-in console hears the queue's new mode, the
// calls waiting in it and those arriving meanwhile go to its emergency destination (a colleague who
// answers), and once it is back in service callers wait in it again. A request the exchange cannot carry
// out is refused and changes nothing.
TEST_F(CtSimExchange, EmergencyModeSendsTheQueuesCallsToItsEmergencyDestination) {
    // The queues' states come at login, before the configuration download, so that the overflows it
    // names find their queues.
    ASSERT_TRUE(WaitFor([&] { return QueueStates.size() >= 2; }));
    EXPECT_EQ(QueueStates.mid(0, 2), (QStringList{"Q1 mode=1", "Q2 mode=1"}));
    Ready();
    ASSERT_EQ(Do("call Sales 01632960850"), "ok 1001");
    EXPECT_EQ(Await(1), QStringList{"1001 status=8 device= queue=Q1 data=0"});
    QueueStates.clear();

    const struct {
        const char* Queue;
        int32_t State;
        int32_t Reason;
    } refused[] = {{"Q9", 1, ICDEC_INVALIDQUEUEREFERENCE},
                   {"Q1", 2, ICDEC_INVALIDPARAM},
                   {"Q2", 1, ICDEC_INVALIDOVERFLOWDESTINATION}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.Queue);
        const qsizetype before = Failures.size();
        int32_t id = 0;
        ASSERT_EQ(Agent->ICDSetQueueEmergencyStatus(id, r.Queue, r.State), 0);
        ASSERT_TRUE(WaitFor([&] { return Failures.size() > before; }));
        EXPECT_EQ(Failures.last(), r.Reason);
    }
    EXPECT_TRUE(QueueStates.isEmpty()) << QueueStates.join('\n').toStdString();
    EXPECT_EQ(Do("calls"), "ok 1 calls: 1001 queued Q1 01632960850");

    int32_t id = 0;
    ASSERT_EQ(Agent->ICDSetQueueEmergencyStatus(id, "Q1", 1), 0);
    ASSERT_TRUE(WaitFor([&] { return !QueueStates.isEmpty(); }));
    EXPECT_EQ(QueueStates, QStringList{"Q1 mode=3"});
    // The waiting call leaves the queue for the colleague's phone, who answers it.
    EXPECT_EQ(Await(1), QStringList{"1001 status=6 device= queue=Q1 data=2147483647"});
    ASSERT_TRUE(WaitFor([&] { return Do("calls") == "ok 1 calls: 1001 answered 2101 01632960850"; }))
        << Do("calls").toStdString();
    // A caller arriving meanwhile never waits in the queue.
    ASSERT_EQ(Do("call Sales 01632960851"), "ok 1002");
    ASSERT_TRUE(WaitFor([&] {
        return Do("calls") == "ok 2 calls: 1001 answered 2101 01632960850; 1002 answered 2101 01632960851";
    })) << Do("calls").toStdString();

    ASSERT_EQ(Agent->ICDSetQueueEmergencyStatus(id, "Q1", 0), 0);
    ASSERT_TRUE(WaitFor([&] { return QueueStates.size() == 2; }));
    EXPECT_EQ(QueueStates.last(), "Q1 mode=1");
    ASSERT_EQ(Do("call Sales 01632960852"), "ok 1003");
    EXPECT_EQ(Await(1), QStringList{"1003 status=8 device= queue=Q1 data=0"});
    // Only the call records above reached the operator: none of the routed calls was offered.
    EXPECT_EQ(Seen.size(), 3u);
}

} // namespace

namespace {

// A call an outside caller made to a colleague's phone is picked up to the operator's line: it stops
// ringing at the phone and alerts on the line as a direct call, which the operator then answers. A pick-up
// naming another phone or another call changes nothing.
TEST_F(CtSimExchange, PickUpTakesACallRingingAtAColleaguesPhoneToTheLine) {
    Ready();
    TICDAgent& a = *Agent;
    int32_t id = 0;
    // Refused: a phone that is busy, not a phone, a bad number.
    EXPECT_EQ(Do("ring 2103 0163"), "error 2103 is busy");
    EXPECT_EQ(Do("ring 9999 0163"), "error 9999 is not a phone of the exchange");
    EXPECT_EQ(Do("ring 2102 01x3"), "error the caller's number \"01x3\" is not a phone number");
    EXPECT_EQ(Do("ring 2102"), "error usage: ring <dn> <number> [name]");

    ASSERT_EQ(Do("ring 2102 01632960850 Ada"), "ok 1001");
    ASSERT_TRUE(WaitFor([&] { return PhoneCalls.size() >= 3; }));
    EXPECT_EQ(PhoneCalls[1], "2102 call 1001 state=3 type=1 origin=2 cli=01632960850 ddi=2102 ");
    EXPECT_EQ(Do("calls"), "ok 1 calls: 1001 ringing 2102 01632960850");
    // Refused: another phone, another call.
    for (const auto& [device, call] : {std::pair{"2101", 1001}, std::pair{"2102", 4242}}) {
        SCOPED_TRACE(device);
        const size_t failures = Count(3);
        ASSERT_EQ(a.ICDDevicePickupCall(id, device, call), 0);
        ASSERT_TRUE(WaitFor([&] { return Count(3) > failures; }));
    }
    EXPECT_EQ(Do("calls"), "ok 1 calls: 1001 ringing 2102 01632960850");
    PhoneCalls.clear();
    ASSERT_EQ(a.ICDDevicePickupCall(id, "2102", 1001), 0);
    EXPECT_EQ(Await(1), QStringList{"1001 status=1 device=2001 queue= data=0"});
    ASSERT_TRUE(WaitFor([&] { return PhoneCalls.size() >= 3; }));
    EXPECT_EQ(PhoneCalls, (QStringList{"start", "2102 call 1001 gone", "end"}));
    ASSERT_EQ(a.AnswerCall(id, "2001", 1001, -1), 0);
    EXPECT_EQ(Await(1), QStringList{"1001 status=2 device=2001 queue= data=0"});
    EXPECT_EQ(Do("calls"), "ok 1 calls: 1001 talking 2001 01632960850");
    ASSERT_EQ(a.ClearCall(id, "2001", 1001, -1), 0);
    Await(1);
    EXPECT_EQ(Do("calls"), "ok 0 calls");
}

// A call waiting in a queue routed to a number goes there as a blind transfer sends it: to a colleague's
// phone that rings (and, unanswered, comes back as a recall), to another queue, or out of the exchange.
// A call not waiting in the queue named, or a destination that is no number, is refused.
TEST_F(CtSimExchange, RoutedQueuedCallsLeaveTheirQueueForTheDestination) {
    Ready();
    TICDAgent& a = *Agent;
    int32_t id = 0;
    ASSERT_EQ(Do("call Sales 01632960850"), "ok 1001");
    Await(1);
    for (const auto& [queue, call, number] :
         {std::tuple{"Q2", 1001, "2101"}, std::tuple{"Q1", 4242, "2101"}, std::tuple{"Q1", 1001, "21x"}}) {
        SCOPED_TRACE(number);
        const size_t failures = Count(3);
        ASSERT_EQ(a.ICDRouteCall(id, queue, call, 2, number, QString(), QString()), 0);
        ASSERT_TRUE(WaitFor([&] { return Count(3) > failures; }));
    }
    struct Case {
        const char* Number;
        const char* After; // the exchange's calls once routed
    };
    const Case cases[] = {{"2101", "1001 answered 2101 01632960850"},
                          {"2102", "1001 reverted SQ 01632960850"},
                          {"5001", "1001 queued Q1 01632960850"},
                          {"01632960999", ""}};
    int32_t callID = 1001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Number);
        if (callID > 1001) {
            ASSERT_EQ(Do("call Sales 01632960850"), QStringLiteral("ok %1").arg(callID));
            Await(1);
        }
        ASSERT_EQ(a.ICDRouteCall(id, "Q1", callID, 2, c.Number, "KEY", "RRG"), 0);
        // It leaves the queue first; an unanswered one may be back as a recall already.
        EXPECT_EQ(Await(1).value(0),
                  QStringLiteral("%1 status=6 device= queue=Q1 data=2147483647").arg(callID));
        const QString after = QString::fromUtf8(c.After).replace("1001", QString::number(callID));
        ASSERT_TRUE(WaitFor([&] { return Do("calls").endsWith(after); })) << Do("calls").toStdString();
        if (!after.isEmpty()) {
            ASSERT_EQ(Do(QStringLiteral("hangup %1").arg(callID)), "ok");
        }
        ASSERT_TRUE(WaitFor([&] { return Do("calls") == "ok 0 calls"; }));
        Mark();
        ++callID;
    }
    EXPECT_EQ(Do("calls"), "ok 0 calls");
}

} // namespace

// A caller of a queue with a greeting rings at the line before it is connected. A voice port lent to the
// operator is named in the reply (its number first, its direct number second), is conferenced with the
// caller and plays the phrase; given back, its call ends. Each step's records, with their causes.
TEST_F(CtSimExchange, AVoicePortIsLentConferencedPlaysAndComesBack) {
    Ready();
    ASSERT_EQ(Do("call Annexe 01632960850"), "ok 1001");
    Await(1);
    int32_t id = 0;
    TICDAgent& a = *Agent;
    const auto line = [&](size_t i) {
        return QStringLiteral("%1 cause=%2").arg(Seen[i].Line()).arg(Seen[i].Cause);
    };
    struct Step {
        const char* Name;
        std::function<int32_t()> Send;
        QStringList Records;
    };
    const Step steps[] = {
        {"answered from a queue with a greeting",
         [&] { return a.ICDAcceptQueueCall(id, "Q2", 1001); },
         {"1001 status=6 device= queue=Q2 data=2147483647 cause=-1",
          "1001 status=1 device=2001 queue=Q2 data=0 cause=-1",
          "1001 status=2 device=2001 queue=Q2 data=0 cause=-1"}},
        {"a port asked for", [&] { return a.RequestStaticVoicePort(id, "Q2", 1); }, {}},
        {"the caller transferred into a conference with the port",
         [&] { return a.ConferenceTransfer(id, "2001", 1001, "7501", "01632967501", QString(), -1); },
         {"1001 status=3 device=2001 queue=Q2 data=0 cause=17",
          "1002 status=1 device=2001 queue= data=0 cause=-1",
          "1002 status=2 device=2001 queue= data=0 cause=-1"}},
        {"the port's call joined to the caller",
         [&] { return a.ConferenceCall(id, "2001", 1001, 1002, 0); },
         {"1001 status=2 device=2001 queue=Q2 data=0 cause=38",
          "1002 status=2 device=2001 queue= data=0 cause=38"}},
        {"the phrase played", [&] { return a.PlayPhrase(id, "7501", "PHR000002", 0); }, {}},
        {"the port given back",
         [&] { return a.DeallocateVoicePort(id, "7501"); },
         {"1002 status=6 device=2001 queue= data=0 cause=-1",
          "1001 status=2 device=2001 queue=Q2 data=0 cause=-1"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        const qsizetype replies = Replies.size();
        const size_t from = Seen.size();
        ASSERT_EQ(step.Send(), 0);
        ASSERT_TRUE(WaitFor([&] { return Replies.size() > replies; })) << SimLog.join('\n').toStdString();
        ASSERT_TRUE(WaitFor([&] { return Seen.size() >= from + size_t(step.Records.size()); }));
        QStringList records;
        for (size_t i = from; i < Seen.size(); ++i)
            records << line(i);
        EXPECT_EQ(records, step.Records);
        Mark();
    }
    EXPECT_TRUE(References.contains("7501")) << "the reply to the allocation names the port";
    EXPECT_TRUE(DirectNumbers.contains("01632967501")) << DirectNumbers.join(',').toStdString();
    EXPECT_TRUE(Failures.isEmpty());
    EXPECT_EQ(Do("calls"), "ok 1 calls: 1001 talking 2001 01632960850");
}

// What the exchange refuses: a port when every one is lent (for want of a resource, which the console
// words as no voice server devices), a port that is not lent to the operator, a phrase before the port has
// a call, and a queue without a greeting rings nobody before it connects.
TEST_F(CtSimExchange, VoicePortRequestsOutOfTurnAreRefused) {
    Ready();
    TICDAgent& a = *Agent;
    int32_t id = 0;
    struct Case {
        const char* Name;
        std::function<int32_t()> Send;
        int32_t Reason; // 0: confirmed
    };
    const Case cases[] = {
        {"a phrase to a port not lent", [&] { return a.PlayPhrase(id, "7501", "PHR000002", 0); },
         ICDEC_INVALIDPARAM},
        {"a port given back that is not lent", [&] { return a.DeallocateVoicePort(id, "7501"); },
         ICDEC_INVALIDPARAM},
        {"the only port lent", [&] { return a.RequestStaticVoicePort(id, "Q2", 1); }, 0},
        {"no port left", [&] { return a.RequestStaticVoicePort(id, "Q2", 1); }, ICDEC_NORESOURCE},
        {"a phrase before the port has a call", [&] { return a.PlayPhrase(id, "7501", "PHR000002", 0); },
         ICDEC_INVALIDSTATE},
        {"an unknown port", [&] { return a.DeallocateVoicePort(id, "7599"); }, ICDEC_INVALIDPARAM},
        {"the port given back", [&] { return a.DeallocateVoicePort(id, "7501"); }, 0},
        {"lent again", [&] { return a.RequestStaticVoicePort(id, "Q2", 1); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const qsizetype replies = Replies.size(), failures = Failures.size();
        ASSERT_EQ(c.Send(), 0);
        ASSERT_TRUE(WaitFor([&] { return Replies.size() > replies || Failures.size() > failures; }));
        EXPECT_EQ(Failures.size() > failures ? Failures.last() : 0, c.Reason);
    }
    // A caller of a queue without a greeting rings at the operator's line too before she is connected.
    ASSERT_EQ(Do("call Sales 01632960851"), "ok 1001");
    Await(1);
    ASSERT_EQ(a.ICDAcceptQueueCall(id, "Q1", 1001), 0);
    EXPECT_EQ(Await(3), (QStringList{"1001 status=6 device= queue=Q1 data=2147483647",
                                     "1001 status=1 device=2001 queue=Q1 data=0",
                                     "1001 status=2 device=2001 queue=Q1 data=0"}));
}
