// Call control requests: every operation's record against an image written from the tables (which the
// simulated server's decoding gives back as the same values), the dial string rules, and one request
// answered by the simulated server.

#include "CtSimSupport.h"
#include "RequestSupport.h"

#include "ct_client/CallControlRecords.h"

using namespace cttest;

namespace {

// The fields of a call request as the operation table fills them.
struct CallFields {
    // Rows of the operation table fill these members by position, so a row may stop early and
    // leave the rest at their defaults, and a member inserted in the middle would shift the values
    // of every longer row.
    QString Device;
    int32_t Operation;
    // An operation without an action value is expected to send 0 here, while the identifiers, the
    // dial length and the trailing value use -1 for "not given".
    int32_t Action = 0;
    int32_t CallId = -1;
    // Filled by the operations that take two calls, where the first call argument ends up here and
    // the second in CallId.
    int32_t Secondary = -1;
    // The flag and the length go together: 0 with -1 when there is no dial string, 1 with the
    // count of characters when there is one.
    uint8_t HasDial = 0;
    int32_t DialLength = -1;
    QString Dial{}, Extended{}, Group{}, Fac{}, Cmc{};
    int32_t Trailing = -1;
};

// The offsets are spelled out here instead of being taken from the record type, so a wrong offset
// shared by the record's writer and reader would still show as a difference in bytes.
QByteArray CallRequestImage(uint32_t id, const CallFields& f) {
    // A text of 40 characters and its terminator takes 82 bytes, so the dial string at 136 ends at
    // 218, and the 4001 units of the extended text take 8002 bytes and end at 8220. The client
    // matter code ends at 8466, two bytes before the trailing value, which sits on a four-byte
    // boundary and closes the record at 8472.
    return Image(8472)
        .Header(223, 0, id)
        .Text(8, "AG0001")      // the agent's client reference
        .Text(28, f.Device)     // device
        .I32(112, f.Operation)  // operation code
        .I32(116, f.Action)     // action value
        .I32(120, f.CallId)     // call identifier
        .I32(124, f.Secondary)  // secondary call identifier
        .U8(128, f.HasDial)     // dial string present
        .I32(132, f.DialLength) // its length
        .Text(136, f.Dial)      // dial string
        .Text(218, f.Extended)  // extended text
        .Text(8220, f.Group)    // resource group reference
        .Text(8302, f.Fac)      // forced authorisation code
        .Text(8384, f.Cmc)      // client matter code
        .I32(8468, f.Trailing); // trailing value
}

// Operations are called on an agent that records its messages instead of sending them to a server,
// so the tests can look at the raw bytes.
class CallControl : public ::testing::Test {
protected:
    // The login state and the operator are set directly, without a login exchange. "AG0001" is the
    // client reference expected in the records, and "2001" is the device expected wherever an
    // operation is given an empty one.
    CallControl() {
        Agent.SetLoggedIn(true);
        Agent.SetOperator(QStringLiteral("AG0001"), QStringLiteral("2001"));
    }
    // Google Test builds a new fixture for each test, so Sent starts empty, which the message
    // count at the end of the operation test relies on.
    CapturingAgent Agent;
};

// Each row pairs one call with the record it must produce. The record is checked twice: against
// the hand-written image for the layout, and through ReadRecord for the meaning of each field.
TEST_F(CallControl, EveryOperationFillsTheCallRequestAsItsTableSays) {
    using Op = std::function<int32_t(TICDAgent&, int32_t&)>;
    struct Case {
        const char* Name;
        // A std::function is used because the JoinCalls lambda captures its text and so would not
        // convert to a plain function pointer.
        Op Call;
        CallFields Expected;
    };
    // The join list travels in the extended text, so its row expects the dial flag 0 and the
    // length -1 even though a text is sent.
    const QString join = QStringLiteral("<JoinCalls><Call ID=\"7\"/></JoinCalls>");
    // The call numbers differ from row to row so that a value in the wrong field is seen.
    // DirectTransfer is given 16 and then 17, and the record must hold 17 as its call and 16 as
    // its secondary call; ConferenceCall and AlternateCall swap theirs in the same way. SetForward
    // is given 1 and then 3, which land in the call identifier and the action value.
    const Case cases[] = {
        {"AnswerCall",
         [](TICDAgent& a, int32_t& id) { return a.AnswerCall(id, "3001", 11, -1); },
         {"3001", coAnswerCall, 0, 11}},
        {"ClearCall",
         [](TICDAgent& a, int32_t& id) { return a.ClearCall(id, "3001", 12, 5); },
         {"3001", coClearCall, 0, 12, -1, 0, -1, {}, {}, {}, {}, {}, 5}},
        {"HoldCall",
         [](TICDAgent& a, int32_t& id) { return a.HoldCall(id, {}, 13, -1); },
         {"2001", coHoldCall, 0, 13}},
        {"RetrieveCall",
         [](TICDAgent& a, int32_t& id) { return a.RetrieveCall(id, "3001", 14, -1); },
         {"3001", coRetrieveCall, 0, 14}},
        {"MakeCall",
         [](TICDAgent& a, int32_t& id) { return a.MakeCall(id, {}, "0123456", "BLF-1", "RRG1", -1); },
         {"2001", coMakeCall, 0, -1, -1, 1, 7, "0123456", "BLF-1", "RRG1"}},
        {"DialCall",
         [](TICDAgent& a, int32_t& id) { return a.DialCall(id, {}, 15, "#12", "BLF-2", "RRG2", -1); },
         {"2001", coDialCall, 0, 15, -1, 1, 3, "#12", "BLF-2", "RRG2"}},
        {"DirectTransfer",
         [](TICDAgent& a, int32_t& id) { return a.DirectTransfer(id, {}, "BLF-3", 16, 17, -1); },
         {"2001", coDirectTransfer, 0, 17, 16, 0, -1, {}, "BLF-3"}},
        {"ConsultationTransfer",
         [](TICDAgent& a, int32_t& id) { return a.ConsultationTransfer(id, {}, 18, "4001", {}, {}, -1); },
         {"2001", coConsultationTransfer, 0, 18, -1, 1, 4, "4001"}},
        {"BlindTransfer",
         [](TICDAgent& a, int32_t& id) { return a.BlindTransfer(id, {}, 19, "4002", "K", "G", -1); },
         {"2001", coBlindTransfer, 0, 19, -1, 1, 4, "4002", "K", "G"}},
        {"ConferenceCall",
         [](TICDAgent& a, int32_t& id) { return a.ConferenceCall(id, {}, 20, 21, -1); },
         {"2001", coConferenceCall, 0, 21, 20}},
        {"AlternateCall",
         [](TICDAgent& a, int32_t& id) { return a.AlternateCall(id, {}, 22, 23, -1); },
         {"2001", coAlternateCall, 0, 23, 22}},
        {"RecordCall",
         [](TICDAgent& a, int32_t& id) { return a.RecordCall(id, {}, 24, 1); },
         {"2001", coRecordCall, 1, 24}},
        {"ConferenceTransfer",
         [](TICDAgent& a, int32_t& id) { return a.ConferenceTransfer(id, {}, 25, "5001", {}, {}, -1); },
         {"2001", coConferenceTransfer, 0, 25, -1, 1, 4, "5001"}},
        {"GenerateDigit",
         [](TICDAgent& a, int32_t& id) { return a.GenerateDigit(id, {}, 26, "1234*", 2); },
         {"2001", coGenerateDigit, 2, 26, -1, 1, 5, "1234*"}},
        {"SetDoNotDisturb",
         [](TICDAgent& a, int32_t& id) { return a.SetDoNotDisturb(id, {}, 0, -1); },
         {"2001", coSetDoNotDisturb, -1, 0}},
        {"SetForward",
         [](TICDAgent& a, int32_t& id) { return a.SetForward(id, {}, 1, 3, "6001", "K6", "G6"); },
         {"2001", coSetForward, 3, 1, -1, 1, 4, "6001", "K6", "G6"}},
        {"SetMessageWaitingIndicator",
         [](TICDAgent& a, int32_t& id) { return a.SetMessageWaitingIndicator(id, "3001", -1, 0); },
         {"3001", coSetMessageWaitingIndicator, 0, -1}},
        {"DialFAC",
         [](TICDAgent& a, int32_t& id) { return a.DialFAC(id, {}, 27, "9988", -1); },
         {"2001", coDialFAC, 0, 27, -1, 1, 4, "9988"}},
        {"DialCMC",
         [](TICDAgent& a, int32_t& id) { return a.DialCMC(id, {}, 28, "77", -1); },
         {"2001", coDialCMC, 0, 28, -1, 1, 2, "77"}},
        {"BlindTransferFACCMC",
         [](TICDAgent& a, int32_t& id) {
             // This row fills the dial string, extended text, group and both codes at once, so two
             // of these fields exchanged with each other would be noticed.
             return a.BlindTransferFACCMC(id, {}, 29, "7001", "K7", "G7", "FAC7", "CMC7", -1);
         },
         {"2001", coBlindTransferFACCMC, 0, 29, -1, 1, 4, "7001", "K7", "G7", "FAC7", "CMC7"}},
        {"JoinCalls",
         [join](TICDAgent& a, int32_t& id) { return a.JoinCalls(id, {}, 30, join, -1); },
         {"2001", coJoinCalls, 0, 30, -1, 0, -1, {}, join}},
    };
    // The same agent serves every row without a reset between them, so a value left over from an
    // earlier request would show up in a later image.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        int32_t id = 0;
        // A failed ASSERT leaves the whole test, not just this row, because without a sent message
        // Last() would have nothing new to compare.
        ASSERT_EQ(c.Call(Agent, id), ICDRC_SUCCESS);
        const QByteArray sent = Agent.Last();
        // The image takes the identifier the call handed back, which proves that the caller's id
        // and the one in the record header are the same.
        ExpectSameBytes(sent, CallRequestImage(uint32_t(id), c.Expected));
        // The server's decoding gives the values back.
        TCallRequestRecord decoded;
        // The return value is the number of bytes consumed. It must be the full 8472, or the field
        // comparisons below would be about a partly read record.
        ASSERT_EQ(
            ReadRecord(reinterpret_cast<const uint8_t*>(sent.constData()), uint64_t(sent.size()), decoded),
            8472u);
        const CallFields& e = c.Expected;
        EXPECT_EQ(decoded.ClientReference, "AG0001");
        EXPECT_EQ(decoded.Device, e.Device);
        EXPECT_EQ(decoded.Operation, e.Operation);
        EXPECT_EQ(decoded.ActionValue, e.Action);
        EXPECT_EQ(decoded.CallIdentifier, e.CallId);
        EXPECT_EQ(decoded.SecondaryCallIdentifier, e.Secondary);
        EXPECT_EQ(decoded.HasDialString, e.HasDial);
        // The length counts characters, not bytes: "0123456" gives 7 although it takes 14 bytes in
        // the record.
        EXPECT_EQ(decoded.DialStringLength, e.DialLength);
        EXPECT_EQ(decoded.DialString, e.Dial);
        EXPECT_EQ(decoded.ExtendedText, e.Extended);
        EXPECT_EQ(decoded.ResourceGroupReference, e.Group);
        EXPECT_EQ(decoded.ForcedAuthorisationCode, e.Fac);
        EXPECT_EQ(decoded.ClientMatterCode, e.Cmc);
        EXPECT_EQ(decoded.TrailingValue, e.Trailing);
    }
    // One message per row: an operation that sent a second record, or none, would change this
    // total even if the last record looked right.
    EXPECT_EQ(Agent.Sent.size(), std::size(cases));
}

// MakeCall stands in for the operations with a dial string. The cases cover the cut at 40
// characters, the null string and the one spelling that marks the string as absent.
TEST_F(CallControl, DialStringsAreCutOrMarkedAbsent) {
    struct Case {
        QString Given;
        uint8_t Flag;
        int32_t Length;
        QString Sent;
    };
    // Fifty characters are ten more than the field takes, so the expected text is the first 40 and
    // the expected length is 40, not 50.
    const QString fifty = QStringLiteral("0123456789").repeated(5);
    // A null QString still counts as a dial string that is present, with length 0. The upper-case
    // text "NULL" turns the flag off and gives -1, and the match is case-sensitive: "null" is sent
    // as an ordinary string of four characters.
    const Case cases[] = {
        {fifty, 1, 40, fifty.left(40)},
        {QString(), 1, 0, QString()},
        {QStringLiteral("NULL"), 0, -1, QString()},
        {QStringLiteral("null"), 1, 4, QStringLiteral("null")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Given.toStdString());
        int32_t id = 0;
        ASSERT_EQ(Agent.MakeCall(id, {}, c.Given, {}, {}, -1), ICDRC_SUCCESS);
        const QByteArray sent = Agent.Last();
        EXPECT_EQ(uint8_t(sent[128]), c.Flag);
        EXPECT_EQ(qFromLittleEndian<int32_t>(sent.constData() + 132), c.Length);
        // All 41 units of the field are offered to the read, so a missing cut would come back as a
        // longer text. For the empty cases Qt's comparison treats a null and an empty string as
        // equal.
        EXPECT_EQ(WideAt(sent, 136, 41), c.Sent);
        // The 41st unit lies at 136 + 80 = 216, the last two bytes before the extended text at
        // 218. Without a zero there a full dial string would run on into that field.
        EXPECT_EQ(qFromLittleEndian<uint16_t>(sent.constData() + 136 + 80), 0) << "terminator after 40";
    }
    // A join list longer than the extended text's 4000 characters is cut there.
    int32_t id = 0;
    // 4100 characters exceed the limit by 100, and the call still has to succeed: the text is
    // shortened, not refused.
    ASSERT_EQ(Agent.JoinCalls(id, {}, 1, QString(4100, QLatin1Char('j')), -1), ICDRC_SUCCESS);
    // The read covers 4001 units, one more than the limit, so a result of 4000 also shows that the
    // terminator is in place.
    EXPECT_EQ(WideAt(Agent.Last(), 218, 4001).size(), 4000);
    EXPECT_EQ(Agent.Last().size(), 8472);
}

// The fields of a call record.
struct RecordFields {
    // Unlike the call request, where one record type carries an operation code, each queue or
    // routing operation has its own record type over a shared layout.
    uint16_t Type;
    QString Queue;
    int32_t CallId;
    // One field with two uses: the route type for ICDRouteCall and the completion type for
    // ICDCallCompletion.
    int32_t Route = 0;
    // The client reference is part of the row instead of a constant in the image, because
    // DeleteQueuedDataCall is expected to leave it empty while the other rows expect "AG0001".
    QString Device{}, Park{}, ClientRef{}, Second{}, Key{}, Group{};
};

// The one layout serves every operation of the table, and fields an operation does not use stay
// empty. The group's 82 bytes end at 478, and two more bring the record to 480, a multiple of
// four.
QByteArray CallRecordImage(uint32_t id, const RecordFields& f) {
    return Image(480)
        .Header(f.Type, 0, id)
        .Text(8, f.Queue)       // queue reference
        .I32(28, f.CallId)      // call identifier
        .I32(32, f.Route)       // route or completion type
        .Text(36, f.Device)     // device or destination
        .Text(118, f.Park)      // park destination
        .Text(200, f.ClientRef) // the agent's client reference
        .Text(220, f.Second)    // second reference
        .Text(314, f.Key)       // busy lamp field key
        .Text(396, f.Group);    // resource group reference
}

// The rows differ mainly in which argument goes to which field, so the byte comparison carries the
// test and the decoding below it repeats the check for the main fields.
TEST_F(CallControl, QueueAndRoutingOperationsFillTheCallRecord) {
    using Op = std::function<int32_t(TICDAgent&, int32_t&)>;
    struct Case {
        const char* Name;
        Op Call;
        RecordFields Expected;
    };
    // In the device field, ICDRequestMoveCall puts the agent's own "2001" because it is given
    // none, and ICDRouteCall puts the destination "0123". The pickup and deallocate rows name no
    // queue, so theirs must stay empty.
    const Case cases[] = {
        {"ICDAcceptQueueCall",
         [](TICDAgent& a, int32_t& id) { return a.ICDAcceptQueueCall(id, "Q01", 41); },
         {98, "Q01", 41, 0, {}, {}, "AG0001"}},
        {"ICDDevicePickupCall",
         [](TICDAgent& a, int32_t& id) { return a.ICDDevicePickupCall(id, "3001", 42); },
         {99, {}, 42, 0, "3001", {}, "AG0001"}},
        {"ICDDeviceDeallocateCall",
         [](TICDAgent& a, int32_t& id) { return a.ICDDeviceDeallocateCall(id, "3001", 43); },
         {120, {}, 43, 0, "3001", {}, "AG0001"}},
        {"ICDRequestMoveCall",
         [](TICDAgent& a, int32_t& id) { return a.ICDRequestMoveCall(id, 44, "Q02", "REF2", {}); },
         {121, "Q02", 44, 0, "2001", {}, "AG0001", "REF2"}},
        {"RequestParkCall",
         [](TICDAgent& a, int32_t& id) { return a.RequestParkCall(id, 45, "PARK1", "Q03", "REF3", "3001"); },
         {126, "Q03", 45, 0, "3001", "PARK1", "AG0001", "REF3"}},
        {"ICDRouteCall",
         [](TICDAgent& a, int32_t& id) { return a.ICDRouteCall(id, "Q04", 46, 2, "0123", "KEY4", "RRG4"); },
         {95, "Q04", 46, 2, "0123", {}, "AG0001", {}, "KEY4", "RRG4"}},
        {"ICDCallCompletion",
         [](TICDAgent& a, int32_t& id) {
             // The arguments land in the same fields as those of ICDRouteCall; the record type,
             // 123 instead of 95, tells the two apart.
             return a.ICDCallCompletion(id, "Q05", 47, 3, "0124", "KEY5", "RRG5");
         },
         {123, "Q05", 47, 3, "0124", {}, "AG0001", {}, "KEY5", "RRG5"}},
        {"DeleteQueuedDataCall",
         [](TICDAgent& a, int32_t& id) { return a.DeleteQueuedDataCall(id, "Q06", 48); },
         {302, "Q06", 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        int32_t id = 0;
        ASSERT_EQ(c.Call(Agent, id), ICDRC_SUCCESS);
        ExpectSameBytes(Agent.Last(), CallRecordImage(uint32_t(id), c.Expected));
        TCallRecord decoded;
        ReadRecord(reinterpret_cast<const uint8_t*>(Agent.Last().constData()), 480, decoded);
        // The route type, client reference, key and group are not compared after decoding; for
        // those the test relies on the image above.
        EXPECT_EQ(decoded.Header.RecordType, c.Expected.Type);
        EXPECT_EQ(decoded.QueueReference, c.Expected.Queue);
        EXPECT_EQ(decoded.CallIdentifier, c.Expected.CallId);
        EXPECT_EQ(decoded.Device, c.Expected.Device);
        EXPECT_EQ(decoded.ParkDestination, c.Expected.Park);
        EXPECT_EQ(decoded.SecondReference, c.Expected.Second);
    }
}

// These four operations have small records of their own. Each call overwrites id, so an image has
// to be built after its own call and before the next one.
TEST_F(CallControl, CallStateAndVoicePortRecords) {
    int32_t id = 0;
    // The data call constant must reach the record as 1 at offset 16, next to the state 2 at
    // offset 12, so exchanging the two arguments would be seen.
    ASSERT_EQ(Agent.ICDAssignAgentCallState(id, 51, 2, ICDCRC_DATACALL), ICDRC_SUCCESS);
    ExpectSameBytes(Agent.Last(), Image(124)
                                      .Header(135, 0, uint32_t(id))
                                      .I32(8, 51)            // call identifier
                                      .I32(12, 2)            // state
                                      .I32(16, 1)            // data call
                                      .Text(20, "2001")      // the agent's DDID
                                      .Text(102, "AG0001")); // the agent's client reference
    ASSERT_EQ(Agent.RequestStaticVoicePort(id, "VREF", 1), ICDRC_SUCCESS);
    ExpectSameBytes(Agent.Last(),
                    Image(52).Header(700, 0, uint32_t(id)).Text(8, "AG0001").Text(28, "VREF").U8(48, 1));
    // The port reference starts at 28 as in the request before it, but here it may run to 110, and
    // the record ends at 112.
    ASSERT_EQ(Agent.DeallocateVoicePort(id, "VP-9"), ICDRC_SUCCESS);
    ExpectSameBytes(Agent.Last(), Image(112).Header(701, 0, uint32_t(id)).Text(8, "AG0001").Text(28, "VP-9"));
    ASSERT_EQ(Agent.PlayPhrase(id, "VP-9", "PH1", 0), ICDRC_SUCCESS);
    ExpectSameBytes(Agent.Last(), Image(136)
                                      .Header(702, 0, uint32_t(id))
                                      .Text(8, "AG0001")
                                      .Text(28, "VP-9")
                                      .Text(110, "PH1")
                                      .I32(132, 0));
}

class CallControlSim : public SimFixture {};

// Success from HoldCall covers the sending alone; the server's answer arrives later as event 2,
// and the invoke identifier is what ties it to the request.
TEST_F(CallControlSim, TheServerConfirmsByInvokeId) {
    StartServer();
    LogIn();
    int32_t id = 0;
    ASSERT_EQ(Agent->HoldCall(id, {}, 99, -1), ICDRC_SUCCESS);
    ASSERT_TRUE(WaitEvent(2));
    // Several requests can be open at once, so the confirmation has to carry the id that HoldCall
    // handed out.
    EXPECT_EQ(Last(2)->InvokeIdentifier, id);
    EXPECT_EQ(Last(2)->EventType, 2);
    // This looks at the server's copy of the request, which shows that the record crossed the
    // connection at its full size.
    const QByteArray hold = Session()->LastReceived(223);
    ASSERT_EQ(hold.size(), 8472);
    // HoldCall was given no device, so the agent must have filled in its own.
    EXPECT_EQ(WideAt(hold, 28, 41), "2001");
}

} // namespace
