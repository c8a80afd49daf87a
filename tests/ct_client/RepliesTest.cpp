// Replies, state events, record changes, failover and user text messages from hand-written images (which
// the simulated server writes byte for byte), and the requests that change agent and queue state.

#include "CtSimSupport.h"
#include "RequestSupport.h"

#include "ct_client/ReplyRecords.h"
#include "ct_client/StateEventRecords.h"

using namespace cttest;

namespace {

// The tests feed the agent hand-written bytes through Receive, with no server and no socket, and
// read back what it raised from Rec and what it kept from its own properties. Kinds encodes the
// same records from named fields, so one image checks both the client's reader and the simulated
// server's writer.
class Replies : public ::testing::Test {
protected:
    // The error sink is set in the body because the capturing agent's constructor takes just the
    // debug and event sinks. The agent starts with no permission model, neither connected nor
    // logged in; a test that needs one of these sets it itself.
    Replies() : Agent(Rec.DebugSink(), Rec.EventSink()) { Agent.SetOnErrorEvent(Rec.ErrorSink()); }
    // Rec must stay declared above Agent. Members are built in declaration order, so the recorder
    // exists when the constructor asks it for its sinks, and it is destroyed after the agent that
    // holds them.
    AgentRecorder Rec;
    CapturingAgent Agent;
    ctsim::TCtSimRecordKinds Kinds;
};

// ---- reply with data ----

TEST_F(Replies, ReplyWithDataReadsOnlyTextsThatAreThere) {
    struct Case {
        const char* Name;
        QByteArray Record;
        // One entry where the reply raises nothing and two where it does; the loop uses that size
        // to tell whether Events[0] belongs to the reply.
        std::vector<int32_t> Events; // the reply's, then the confirmation's after it
        // Switches on the comparison of the kept texts. It is off where the record carries no
        // text, so those cases say nothing about what the text properties hold afterwards.
        bool Indicator;
        QString Name1, SDDID, RRG;
        int32_t Reason;
    };
    // After the 8-byte header come the result, the reason, three text lengths in bytes, one more
    // word and then the texts. In the first case "AG9" has 3 characters and counts 6, "20" counts
    // 4 and "R" counts 2. Result 1 raises event 2, result 2 raises event 3 with the reason, and 7
    // raises nothing.
    const Case cases[] = {
        {"three texts",
         Bytes()
             .Header(122, 1, 0x70000010)
             .U16(1)
             .U16(0)
             .U16(6)
             .U16(4)
             .U16(2)
             .U16(0)
             .Utf16("AG9")
             .Utf16("20")
             .Utf16("R"),
         {2, 2},
         true,
         "AG9",
         "20",
         "R",
         0},
        {"first count 0, second 10: no text, 20 bytes",
         Bytes().Header(122, 1, 0x70000010).U16(1).U16(0).U16(0).U16(10).U16(0).U16(0),
         {2, 2},
         false,
         {},
         {},
         {},
         0},
        {"failure with its reason",
         Bytes().Header(122, 2, 0x70000010).U16(2).U16(14).U16(2).U16(0).U16(0).U16(0).Utf16("X"),
         {3, 2},
         true,
         "X",
         {},
         {},
         14},
        {"another result raises nothing",
         Bytes().Header(122, 1, 0x70000010).U16(7).U16(0).U16(0).U16(0).U16(0).U16(0),
         {2},
         false,
         {},
         {},
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Rec.Events.clear();
        // The confirmation is glued to the reply in one buffer to check how far the reply was
        // read. In the second case the record ends at 8 + 12 = 20 bytes although the second length
        // says 10; a reader that trusted that length would swallow the start of the confirmation.
        Receive(Agent, c.Record + Confirmation(0x70000011));
        EXPECT_EQ(Rec.Codes(), c.Events);
        // This has to stop the test, because back() on an empty vector in the next check is
        // undefined.
        ASSERT_FALSE(Rec.Events.empty());
        EXPECT_EQ(Rec.Events.back().InvokeIdentifier, 0x70000011)
            << "the confirmation starts after the reply";
        // With two events the first is the reply's. With one, Events[0] is the confirmation and
        // these checks would compare the wrong record.
        if (c.Events.size() == 2) {
            EXPECT_EQ(Rec.Events[0].EventType, c.Events[0]);
            EXPECT_EQ(uint32_t(Rec.Events[0].InvokeIdentifier), 0x70000010u);
            EXPECT_EQ(Rec.Events[0].ReasonCode, c.Reason);
        }
        if (c.Indicator) {
            EXPECT_EQ(Agent.EventName(), c.Name1);
            // The first text is visible through two properties, the name and the agent reference,
            // so both are compared with the same value.
            EXPECT_EQ(Agent.EventAgentReference(), c.Name1);
            EXPECT_EQ(Agent.EventSDDID(), c.SDDID);
            EXPECT_EQ(Agent.EventRRG(), c.RRG);
        }
    }
    // No reason and no status are given here, so the encoder has to fill in reason 0 and status 1
    // to match the first case. That case must stay at index 0 of the table.
    EXPECT_EQ(Kinds.Encode({{"kind", "replyData"},
                            {"invokeId", 0x70000010},
                            {"result", 1},
                            {"first", "AG9"},
                            {"second", "20"},
                            {"third", "R"}},
                           {}),
              cases[0].Record);
    EXPECT_TRUE(Rec.ErrorLines.isEmpty());
}

// The text is stored before the status decides about the event. Status 2 raises nothing but leaves
// "OK" readable, while status 1 raises event 2.
TEST_F(Replies, OnlineConfirmationKeepsItsTextWhateverTheStatus) {
    Receive(Agent, Bytes().Header(33, 2, 4).U16(4).Utf16("OK"));
    EXPECT_TRUE(Rec.Events.empty());
    EXPECT_EQ(Agent.EventAgentReference(), "OK");
    Receive(Agent, Bytes().Header(33, 1, 5).U16(0));
    EXPECT_EQ(Rec.Codes(), std::vector<int32_t>{2});
    EXPECT_EQ(Agent.InvokeIdentifier(), 5);
    // A length of 0 overwrites the kept text with an empty one; the "OK" of the previous record
    // must not survive into this one.
    EXPECT_TRUE(Agent.EventAgentReference().isEmpty());
    EXPECT_EQ(
        Kinds.Encode({{"kind", "onlineConfirmation"}, {"invokeId", 4}, {"status", 2}, {"text", "OK"}}, {}),
        Bytes().Header(33, 2, 4).U16(4).Utf16("OK").Data());
}

// ---- state events ----

TEST_F(Replies, StateEventsFillTheirPropertiesAsTheTablesSay) {
    // One row serves three checks: Fields must encode to Image, Image must raise Event, and Check
    // then reads the values back from the agent. A new record kind needs a row with all of them.
    struct Case {
        const char* Kind;
        // Holds neither the kind nor the invoke id; the loop adds both, so a row cannot disagree
        // with its own Kind or with the id 9 in its header.
        QJsonObject Fields;
        QByteArray Image;
        int32_t Event;
        // Returns void, which the ASSERT macros inside some of the checks require. A failing
        // ASSERT there leaves just the lambda, and the loop goes on with the next row.
        std::function<void(const TICDAgent&)> Check;
    };
    const Case cases[] = {
        {"agentQueueInfo",
         {{"queueReference", "Q1"},
          {"name", "Sales"},
          {"statusCode", 3},
          {"instigator", 4},
          {"dataState", 5},
          {"itemType", 6},
          {"priority", 7},
          {"internalPhraseReference", "PI"},
          {"externalPhraseReference", "PE"}},
         Image(140)
             .Header(7, 2, 9)
             .Text(8, "Q1")
             .Text(28, "Sales")
             .U8(90, 3)
             .U16(92, 4)
             .U16(94, 5)
             .U16(96, 6)
             .U16(98, 7)
             .Text(100, "PI")
             .Text(120, "PE"),
         6,
         [](const TICDAgent& a) {
             EXPECT_EQ(a.EventQueueReference(), "Q1");
             EXPECT_EQ(a.EventName(), "Sales");
             // The status is a single byte at 90 and the next field starts at 92, so the byte at
             // 91 is a gap that stays zero in the encoder's output too.
             EXPECT_EQ(a.EventStatusCode(), 3);
             EXPECT_EQ(a.EventPriority(), 7);
             EXPECT_EQ(a.EventAgentQueueExternalPhraseReference(), "PE");
         }},
        {"queueInfo",
         {{"queueReference", "Q2"},
          {"name", "Support"},
          {"location", "Leeds"},
          {"statusCode", 2},
          {"completionInd", true},
          {"completionTimeout", 30},
          {"required2", true},
          {"group2", "G2"},
          {"instigator", 0x81},
          {"dataState", 2},
          {"itemType", 3},
          {"locationDDID", QString(256, QLatin1Char('d'))},
          {"locationRRG", QString(37, QLatin1Char('r'))}},
         Image(840)
             .Header(8, 2, 9)
             .Text(8, "Q2")
             .Text(28, "Support")
             .Text(90, "Leeds")
             .U16(172, 2)
             .U8(174, 1)
             .I32(176, 30)
             .U8(202, 1)
             .Text(204, "G2")
             .U32(248, 0x81020003u)
             .Text(252, QString(256, QLatin1Char('d')))
             .Text(764, QString(37, QLatin1Char('r'))),
         8,
         [](const TICDAgent& a) {
             EXPECT_EQ(a.EventLocation(), "Leeds");
             EXPECT_TRUE(a.EventCompletion_Ind());
             EXPECT_EQ(a.EventCompletion_Timeout(), 30);
             // Nothing is written for the first required flag, neither in the fields nor in the
             // image, so it must read false while the second one, at 202, reads true. This keeps
             // the two flags from being mixed up.
             EXPECT_FALSE(a.EventCompletion_Required_1());
             EXPECT_TRUE(a.EventCompletion_Required_2());
             EXPECT_EQ(a.EventCompletion_Group_2(), "G2");
             // Instigator, data state and item type share the 32-bit word at 248. 0x81020003
             // splits into 0x81 in the top byte, 2 in the next and 3 at the low end. The top bit
             // is set on purpose: the instigator must come out as 129 and not as a negative
             // number.
             EXPECT_EQ(a.EventInstigator(), 0x81);
             EXPECT_EQ(a.EventDataState(), 2);
             EXPECT_EQ(a.EventItemType(), 3);
             // Arrays that fill their whole width, without a terminator.
             EXPECT_EQ(a.QueueLocationDDID(), QString(256, QLatin1Char('d')));
             // The first array ends at 252 + 256 * 2 = 764, exactly where this one starts. A
             // reader that looked for a terminator instead of stopping at the width would run on
             // from the last 'd' into the 'r' characters.
             EXPECT_EQ(a.QueueLocationRRG(), QString(37, QLatin1Char('r')));
         }},
        {"agentInfo",
         {{"agentReference", "AG2"}, {"name", "Bob"}, {"location", "Desk 4"}},
         Image(212).Header(9, 2, 9).Text(8, "AG2").Text(28, "Bob").Text(130, "Desk 4"),
         9,
         [](const TICDAgent& a) {
             EXPECT_EQ(a.EventAgentReference(), "AG2");
             EXPECT_EQ(a.EventLocation(), "Desk 4");
         }},
        {"colleagueInfo",
         {{"agentReference", "AG3"},
          {"name", "Cy"},
          {"extension", "2003"},
          {"ddid", "0123452003"},
          {"userRRG", "RRG-3"},
          {"statusCode", 4},
          {"indicator", true},
          {"itemType", 2}},
         Image(376)
             .Header(10, 2, 9)
             .Text(8, "AG3")
             .Text(28, "Cy")
             .Text(130, "2003")
             .Text(212, "0123452003")
             .Text(294, "RRG-3")
             .U16(368, 4)
             .U8(370, 1)
             .U16(372, 2),
         11,
         [](const TICDAgent& a) {
             EXPECT_EQ(a.EventExtension(), "2003");
             EXPECT_EQ(a.EventDDID(), "0123452003");
             EXPECT_EQ(a.EventUserRRG(), "RRG-3");
             // The indicator is one byte at 370 between two 16-bit fields at 368 and 372, so
             // reading it as a wider value would take in the gap at 371.
             EXPECT_TRUE(a.EventIndicator());
             EXPECT_EQ(a.EventItemType(), 2);
         }},
        {"colleagueQueueInfo",
         {{"agentReference", "AG4"}, {"queueReference", "Q4"}, {"statusCode", 1}, {"itemType", 5}},
         Image(52).Header(11, 2, 9).Text(8, "AG4").Text(28, "Q4").U16(48, 1).U16(50, 5),
         12,
         [](const TICDAgent& a) {
             EXPECT_EQ(a.EventQueueReference(), "Q4");
             EXPECT_EQ(a.EventItemType(), 5);
         }},
        {"agentStatus",
         {{"statusCode", 3}, {"instigator", 2}, {"anrUniqueRef", "ANR0000001"}},
         Image(52).Header(14, 2, 9).U16(8, 3).U16(10, 2).Text(32, "ANR0000001"),
         7,
         [](const TICDAgent& a) {
             EXPECT_EQ(a.EventStatusCode(), 3);
             EXPECT_EQ(a.EventInstigator(), 2);
             // Ten characters take 20 bytes, from 32 to the end of the image at 52. The text has
             // no terminator, so the reader must stop at the end of the record.
             EXPECT_EQ(a.ANRUniqueRef(), "ANR0000001");
         }},
        {"notReadyReason",
         {{"agentReference", "NR1"}, {"description", "Lunch"}, {"instigator", 1}, {"dataState", 2}},
         Image(136).Header(18, 2, 9).Text(8, "NR1").Text(28, "Lunch").U16(130, 1).U16(132, 2),
         10,
         [](const TICDAgent& a) {
             EXPECT_EQ(a.EventDescription(), "Lunch");
             EXPECT_EQ(a.EventDataState(), 2);
         }},
        {"agentForwarding",
         {{"text1", "A"},
          {"text2", "B"},
          {"text3", "C"},
          {"text4", "D"},
          {"value1", 1},
          {"value2", 2},
          {"value3", 3},
          {"text5", "E"},
          {"byte", 9},
          {"instigator", 4},
          {"dataState", 5}},
         Image(308)
             .Header(24, 2, 9)
             .Text(8, "A")
             .Text(28, "B")
             .Text(48, "C")
             .Text(130, "D")
             .U16(212, 1)
             .U16(214, 2)
             .U16(216, 3)
             .Text(218, "E")
             .U8(300, 9)
             .U16(302, 4)
             .U16(304, 5),
         14,
         [](const TICDAgent& a) {
             // The forwarding values have no properties of their own on the agent and are reached
             // through the event object. The cast is unchecked, so its type has to match the event
             // code, here 14.
             const auto* f = static_cast<const TICDAgentForwarding*>(a.EventObject());
             ASSERT_NE(f, nullptr);
             EXPECT_EQ(f->Text4, "D");
             // The three values lie side by side at 212, 214 and 216; index 2 is the one at 216.
             EXPECT_EQ(f->Values[2], 3);
             EXPECT_EQ(f->Text5, "E");
             EXPECT_EQ(f->ByteValue, 9);
             EXPECT_EQ(a.EventInstigator(), 4);
             EXPECT_EQ(a.EventDataState(), 5);
         }},
        {"failover",
         {{"failoverType", 2}, {"switchMode", 1}, {"serverID", "SRV-2"}, {"secondText", "10.0.0.2"}},
         Bytes()
             .Raw(Image(90).Header(657, 2, 9).I32(8, 2).I32(12, 1).Text(16, "SRV-2"))
             .Utf16("10.0.0.2")
             .U16(0),
         39,
         [](const TICDAgent& a) {
             const auto* f = static_cast<const TFailOverDetails*>(a.EventObject());
             ASSERT_NE(f, nullptr);
             EXPECT_EQ(f->FailoverType, 2);
             EXPECT_EQ(f->SwitchMode, 1);
             EXPECT_EQ(f->ServerID, "SRV-2");
             // This text follows the 90-byte fixed part and has no length before it; a zero
             // character ends it. It is therefore the part of the record whose size varies.
             EXPECT_EQ(f->SecondText, "10.0.0.2");
         }},
        {"userTextMessage",
         {{"sender", "AG5"}, {"value", 1}, {"message", "Call me"}},
         Bytes()
             .Raw(Image(32).Header(26, 2, 9).Text(8, "AG5").U16(28, 1))
             .Latin("TPF0")
             .Short("TICDUsrTxtMsg")
             .Short("")
             .Short("UserMessage")
             .U8(18)
             .U32(7)
             .Utf16("Call me")
             .U8(0)
             .U8(0),
         15,
         [](const TICDAgent& a) {
             const auto* m = static_cast<const TICDUserMessage*>(a.EventObject());
             ASSERT_NE(m, nullptr);
             EXPECT_EQ(m->Sender, "AG5");
             EXPECT_EQ(m->Value, 1);
             // The message travels as a streamed object behind the 32-byte fixed part. Its length
             // field counts characters and not bytes: 7 for "Call me", which takes 14 bytes.
             EXPECT_EQ(m->Message, "Call me");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind);
        Rec.Events.clear();
        // The rows are const, so the kind and the invoke id go into a copy.
        QJsonObject fields = c.Fields;
        fields["kind"] = c.Kind;
        fields["invokeId"] = 9;
        EXPECT_EQ(Kinds.Encode(fields, {}), c.Image);
        Receive(Agent, c.Image);
        // Compares the whole list, so a second event from the same record fails as well. It has to
        // be an ASSERT because the next lines index the first event.
        ASSERT_EQ(Rec.Codes(), std::vector<int32_t>{c.Event});
        EXPECT_EQ(Rec.Events[0].EventType, c.Event);
        EXPECT_EQ(Rec.Events[0].InvokeIdentifier, 9);
        c.Check(Agent);
    }
    EXPECT_TRUE(Rec.ErrorLines.isEmpty()) << Rec.ErrorLines.join('\n').toStdString();
}

// The same record is received three times and just the permission model changes between them:
// none, one that can read Q8, and one that can read Q7. The event appears the third time, so it
// depends on read permission for the very queue named in the record.
TEST_F(Replies, WallboardQueueOnlyForAQueueTheOperatorMaySee) {
    const QByteArray record = Image(52)
                                  .Header(90, 2, 21)
                                  .Text(8, "Q7")
                                  .U16(28, 1)
                                  .I32(32, 4)
                                  .U16(36, 5)
                                  .U16(38, 2)
                                  .I32(40, 10)
                                  .I32(44, 20)
                                  .I32(48, 30);
    EXPECT_EQ(Kinds.Encode({{"kind", "wallboardQueue"},
                            {"invokeId", 21},
                            {"queueReference", "Q7"},
                            {"value", 1},
                            {"callsAbandoned", 4},
                            {"loggedInOperators", 5},
                            {"availableOperators", 2},
                            {"statistic1", 10},
                            {"statistic2", 20},
                            {"statistic3", 30}},
                           {}),
              record);
    Receive(Agent, record);
    EXPECT_TRUE(Rec.Events.empty()) << "no permissions: no queue is visible";
    // The invoke id is taken from the header even when the record itself is held back from the
    // owner.
    EXPECT_EQ(Agent.InvokeIdentifier(), 21);
    Agent.SetPermissions(PermissionsReading({{"QUE", "Q8"}}));
    Receive(Agent, record);
    EXPECT_TRUE(Rec.Events.empty());
    Agent.SetPermissions(PermissionsReading({{"QUE", "Q7"}}));
    Receive(Agent, record);
    ASSERT_EQ(Rec.Codes(), std::vector<int32_t>{13});
    // The object is read from the recorded event after Receive has returned, so the agent must
    // keep it alive beyond the event callback.
    const auto* q = static_cast<const TICDWallboardQueue*>(Rec.Events[0].EventObject);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->QueueReference, "Q7");
    EXPECT_EQ(q->CallsAbandoned, 4);
    EXPECT_EQ(q->LoggedInOperators, 5);
    EXPECT_EQ(q->AvailableOperators, 2);
    // The three statistics are consecutive 32-bit values at 40, 44 and 48; index 2 is the last,
    // ending exactly at the record's 52 bytes.
    EXPECT_EQ(q->Statistics[2], 30);
}

TEST_F(Replies, RecordChangeSetsTheIdleTimeOutAndReachesThePermissions) {
    // The helper numbers its items from 1, so the grant on Q7 becomes "ITEM1" in community "COM1".
    // The deletion further down has to name exactly these references.
    Agent.SetPermissions(PermissionsReading({{"QUE", "Q7"}}));
    Agent.SetLoggedIn(true);
    Agent.ResetIdleTimeOutVal(5);
    // Without a running timer at this point, finding it stopped later would prove nothing.
    ASSERT_TRUE(Agent.IdleTimerActive());
    // Starts as true so that the check below also fails when the event does not arrive at all.
    bool timerDuringEvent = true;
    // The timer is sampled inside the callback, since looking after Receive could not tell whether
    // it stopped before or after the event. The hook holds a reference to a local, so it must not
    // be called once this test body has ended.
    Rec.OnEvent = [&](TICDAgent* a, int32_t) { timerDuringEvent = a->IdleTimerActive(); };
    // Default details changed (13) with a time-out of 0: the timer stops before event 26.
    const QByteArray change = Bytes()
                                  .Header(233, 2, 31)
                                  .U16(13)
                                  .U16(2)
                                  .U16(3)
                                  .U16(0)
                                  .U16(2)
                                  .Utf16("U")
                                  .U16(2)
                                  .Utf16("S")
                                  .U16(2)
                                  .Utf16("T")
                                  .U16(2)
                                  .Utf16("F");
    EXPECT_EQ(Kinds.Encode({{"kind", "recordChange"},
                            {"invokeId", 31},
                            {"eventType", 13},
                            {"instigator", 2},
                            {"dataState", 3},
                            {"value", 0},
                            {"uniqueRef", "U"},
                            {"secondaryUniqueRef", "S"},
                            {"ternaryUniqueRef", "T"},
                            {"fourthUniqueRef", "F"}},
                           {}),
              change);
    Receive(Agent, change);
    ASSERT_EQ(Rec.Codes(), std::vector<int32_t>{26});
    EXPECT_FALSE(timerDuringEvent);
    // The recorded type is the record's own first word, 13, and not the event code 26. For the
    // state events above, the two are the same number.
    EXPECT_EQ(Rec.Events[0].EventType, 13);
    EXPECT_EQ(Agent.EventInstigator(), 2);
    EXPECT_EQ(Agent.EventDataState(), 3);
    EXPECT_EQ(Agent.EventFourthUniqueRef(), "F");

    // The community item of queue Q7 deleted: the permission model forgets it, so its wallboard is not seen.
    bool read = false, write = false;
    Agent.Permissions()->GetCommunityInstancePermissions("QUE", "Q7", read, write);
    // Shows that the grant was in place, so that the false read afterwards comes from the
    // deletion.
    ASSERT_TRUE(read);
    // The first text names the item and the second its community; "ITEM1" is 5 characters and so
    // counts 10 bytes. Type and data state together make this a deletion, which the agent passes
    // on to its permission model as well as to the owner.
    Receive(Agent, Bytes()
                       .Header(233, 2, 33)
                       .U16(ICDCTE_COMMUNITYITEM)
                       .U16(0)
                       .U16(ICDDS_DELETE)
                       .U16(0)
                       .U16(10)
                       .Utf16("ITEM1")
                       .U16(8)
                       .Utf16("COM1")
                       .U16(0)
                       .U16(0));
    EXPECT_EQ(Rec.Events.size(), 2u);
    Agent.Permissions()->GetCommunityInstancePermissions("QUE", "Q7", read, write);
    EXPECT_FALSE(read);

    // Another status: the texts are kept, nothing else happens.
    Receive(Agent,
            Bytes().Header(233, 1, 32).U16(64).U16(0).U16(1).U16(0).U16(2).Utf16("V").U16(0).U16(0).U16(0));
    // Still the two events from before: with status 1 in the header this record raises none,
    // although its texts and its type have been stored.
    EXPECT_EQ(Rec.Events.size(), 2u);
    EXPECT_EQ(Agent.EventUniqueRef(), "V");
    EXPECT_EQ(Agent.EventType(), ICDCTE_COMMUNITYITEM);
}

// ---- requests ----

TEST_F(Replies, StateRequestsAndTheMessageAsTheirTablesSay) {
    Agent.SetLoggedIn(true);
    // Two of the requests below put this reference into their records without being given it:
    // work-ready at offset 8 and the message at 32.
    Agent.SetOperator(QStringLiteral("AG0001"), QStringLiteral("2001"));
    int32_t id = 0;
    ASSERT_EQ(Agent.ICDSetAgentQueueStatus(id, "Q1", 1), ICDRC_SUCCESS);
    ExpectSameBytes(Agent.Last(), Image(32).Header(6, 0, uint32_t(id)).Text(8, "Q1").U8(28, 1));
    ASSERT_EQ(Agent.ICDSetQueueEmergencyStatus(id, "Q2", 0), ICDRC_SUCCESS);
    // The status 0 at offset 28 needs no write, because the image is zero wherever nothing is set.
    ExpectSameBytes(Agent.Last(), Image(32).Header(606, 0, uint32_t(id)).Text(8, "Q2"));
    ASSERT_EQ(Agent.ICDAgentReady(id), ICDRC_SUCCESS);
    ExpectSameBytes(Agent.Last(), Image(28).Header(12, 0, uint32_t(id)));
    ASSERT_EQ(Agent.ICDAgentNotReady(id, "NR1"), ICDRC_SUCCESS);
    ExpectSameBytes(Agent.Last(), Image(28).Header(13, 0, uint32_t(id)).Text(8, "NR1"));
    ASSERT_EQ(Agent.ICDAgentWorkReady(id), ICDRC_SUCCESS);
    ExpectSameBytes(Agent.Last(), Image(28).Header(15, 0, uint32_t(id)).Text(8, "AG0001"));
    ASSERT_EQ(Agent.ICDAmendAgentSkill(id, "AG0001", "Q3", 2, "PH", "PH"), ICDRC_SUCCESS);
    ExpectSameBytes(Agent.Last(), Image(92)
                                      .Header(37, 0, uint32_t(id))
                                      .Text(8, "AG0001")
                                      .Text(28, "Q3")
                                      .I32(48, 2)
                                      .Text(52, "PH")
                                      .Text(72, "PH"));
    // The second text is empty but keeps its own count of 0, so the three texts stay in their
    // places. The total at 32 is 4 + 4 + 4 + 0 + 4 + 8 = 24, and the record is 36 + 24 = 60 bytes
    // long.
    ASSERT_EQ(Agent.SetAgentCompletionReady(id, "AG0001", 1, "C1", "", "C333"), ICDRC_SUCCESS);
    // The count at 32 adds 4 and the byte count of each text.
    ExpectSameBytes(Agent.Last(), Bytes()
                                      .Raw(Image(36)
                                               .Header(240, 0, uint32_t(id))
                                               .Text(8, "AG0001")
                                               .I32(28, 1)
                                               .I32(32, 4 + 4 + 4 + 0 + 4 + 8))
                                      .I32(4)
                                      .Utf16("C1")
                                      .I32(0)
                                      .I32(8)
                                      .Utf16("C333"));
    // The recipient goes to offset 8 and the operator's own reference to 32. The streamed text
    // that follows counts characters, so "Hello" is written with 5.
    ASSERT_EQ(Agent.ICDSendMessage(id, "AG0002", 3, 0, "Hello"), ICDRC_SUCCESS);
    ExpectSameBytes(Agent.Last(), Bytes()
                                      .Raw(Image(52)
                                               .Header(26, 0, uint32_t(id))
                                               .Text(8, "AG0002")
                                               .U16(28, 3)
                                               .U16(30, 0)
                                               .Text(32, "AG0001"))
                                      .Latin("TPF0")
                                      .Short("TICDUsrTxtMsg")
                                      .Short("")
                                      .Short("UserMessage")
                                      .U8(18)
                                      .U32(5)
                                      .Utf16("Hello")
                                      .U8(0)
                                      .U8(0));
    // Reading the sent bytes back checks that the record's reader accepts what its writer
    // produced, including the streamed part behind the fixed 52 bytes.
    TSendMessageRecord decoded;
    ReadRecord(reinterpret_cast<const uint8_t*>(Agent.Last().constData()), uint64_t(Agent.Last().size()),
               decoded);
    EXPECT_EQ(decoded.Message.Message, "Hello");
    EXPECT_EQ(decoded.RecipientType, 3);

    // The skill change needs the connection too.
    Agent.SetConnected(false);
    // A known value shows that the failed call leaves the caller's id alone. The agent is still
    // logged in here, so the refusal comes from the missing connection by itself.
    id = 5;
    EXPECT_EQ(Agent.ICDAmendAgentSkill(id, "AG0001", "Q3", 2, "PH", "PH"), ICDRC_FAILURE);
    EXPECT_EQ(id, 5);
}

class RepliesSim : public SimFixture {};

TEST_F(RepliesSim, ScriptedEventsArriveAndEchoRepliesOfOurServerAreLogged) {
    StartServer();
    LogIn();
    const uint16_t port = Server->Port(size_t(0));
    Session()->SendKinds(QJsonArray{QJsonObject{{"kind", "echoReply"}, {"host", "127.0.0.1"}, {"port", port}},
                                    QJsonObject{{"kind", "echoReply"}, {"host", "127.0.0.2"}, {"port", port}},
                                    QJsonObject{{"kind", "agentStatus"}, {"statusCode", 2}}},
                         0);
    ASSERT_TRUE(WaitEvent(7));
    EXPECT_EQ(Rec.DebugLines.filter("Reply from ").size(), 1);
    EXPECT_TRUE(Rec.DebugLines.contains(QStringLiteral("Reply from 127.0.0.1: Port: %1 bytes=76").arg(port)));
    int32_t id = 0;
    ASSERT_EQ(Agent->ICDSendMessage(id, "AG0002", 3, 0, "Hello"), ICDRC_SUCCESS);
    // Last(2) is null until such an event has arrived, so it is tested before use. Comparing the
    // id keeps a confirmation left over from the login from ending the wait.
    ASSERT_TRUE(WaitFor([&] { return Last(2) && Last(2)->InvokeIdentifier == id; }));
}

} // namespace
