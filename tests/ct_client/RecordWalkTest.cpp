// The receive walk from hand-written messages, with the agent's own rows (keep-alive, markers, server
// information) and stubs for the records whose handlers live elsewhere. No socket: messages go straight
// into the receive handler, from exact-size buffers so that any read past a message fails under ASan.

#include "CtTestSupport.h"

#include "ct_client/ICDAgent.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace cttest;

namespace {

// Builds a row by hand for a record of constant size, with no layout behind it, so Check stays
// unset. The tag is what prefixes the error line when the handler throws.
TRecordRow FixedRow(uint16_t type, int32_t status, uint32_t size, QString tag, TRecordHandler handler) {
    TRecordRow row;
    row.Type = type;
    row.Status = status;
    row.Size.Kind = rskFixed;
    row.Size.FixedPart = size;
    row.Tag = std::move(tag);
    row.Handler = std::move(handler);
    return row;
}

// 8 header bytes and 1760 zeros make the 1768 that the row for type 3 expects.
QByteArray LoginReply(uint16_t status, uint32_t invokeId) {
    return Bytes().Header(3, status, invokeId).Zero(1760);
}

// The record states l + 8 bytes but keeps its real 714, so only l = 706 agrees with the data.
QByteArray CallInfoWithL(int32_t l) {
    QByteArray b = HexFixture("agent_call_info.hex");
    qToLittleEndian<int32_t>(l, b.data() + 28);
    return b;
}

class RecordWalk : public ::testing::Test {
protected:
    // The agent gets its sinks from Rec while it is being constructed, which works because Rec is
    // declared before Agent. Keep that order.
    RecordWalk() : Agent(nullptr, false, false, Rec.EventSink(), Rec.DebugSink(), Rec.ErrorSink()) {
        // Events raised by the agent's own handlers land in the same list as the stubs' entries,
        // so one comparison checks the order of both.
        Rec.OnEvent = [this](TICDAgent*, int32_t event) { Handled.push_back({event, -1}); };
        // Stubs: each records the event its handler would raise and where its record began.
        Agent.RecordWalk().SetRow(FixedRow(1, 1, 12, "CE", [this](TRecordContext& r) {
            // Throws before anything is recorded, so a failed confirmation leaves no entry in
            // Handled.
            if (ThrowInConfirmation) throw std::runtime_error("boom");
            Handled.push_back({2, Offset(r)});
        }));
        Agent.RecordWalk().SetRow(FixedRow(3, 2, 1768, "LIE", [this](TRecordContext& r) {
            Handled.push_back({4, Offset(r)});
        }));
        TRecordRow passwordReply = FixedRow(5, 2, 12, "", [this](TRecordContext& r) {
            Handled.push_back({261, Offset(r)});
        });
        // Replaces the constant size by a stated one: at least 12 bytes, with an unsigned 16-bit
        // field at offset 8 to which 12 is added. A field of 0 thus means 12 bytes, and 0xFFFF
        // means 65547.
        passwordReply.Size = {rskStated, 12, 8, 2, false, 12};
        Agent.RecordWalk().SetRow(passwordReply);
        // This row takes its size rule from the record's layout, so the walk and ReadRecord use
        // the same description.
        Agent.RecordWalk().SetRow(RecordRow<TAgentCallInfoRecord>(
            17, 2,
            [this](TRecordContext& r) {
                // Reading comes first: if the record's contents do not fit, the exception leaves
                // before event 30 is recorded.
                ReadRecord(r, CallInfo);
                Handled.push_back({30, Offset(r)});
            },
            "ACIE"));
    }

    // Meaningful only while Receive is running, since Base points into that call's buffer.
    int64_t Offset(const TRecordContext& r) const { return int64_t(r.Data - Base); }

    void Receive(const QByteArray& message) {
        ExactBuffer buffer(message);
        // Base must be set before the agent runs, because the stubs compute their offsets during
        // the call. It is cleared afterwards as the buffer ends with this function.
        Base = buffer.Data();
        Agent.ClientReceiveEvent(nullptr, buffer.Data(), uint32_t(buffer.Size()));
        Base = nullptr;
    }

    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const auto& h : Handled)
            codes.push_back(h.first);
        return codes;
    }

    AgentRecorder Rec;
    TICDAgent Agent;
    std::vector<std::pair<int, int64_t>> Handled; // event, offset of a stub's record (-1 for the agent's)
    const uint8_t* Base = nullptr;
    bool ThrowInConfirmation = false;
    TAgentCallInfoRecord CallInfo;
};

// The second offset proves that the walk advanced by the confirmation's 12 bytes. Together with
// the reply's 1768 they give the 1780 in the debug line.
TEST_F(RecordWalk, ConfirmationThenLoginReplyInOneMessage) {
    Receive(Confirmation(0x70000001) + LoginReply(2, 0x70000002));
    EXPECT_EQ(Handled, (std::vector<std::pair<int, int64_t>>{{2, 0}, {4, 12}}));
    EXPECT_TRUE(Rec.ErrorLines.isEmpty());
    EXPECT_TRUE(Rec.DebugLines.contains("\"KDICDAGT\",\"ClientReceiveEvent\",\"1780\""));
}

TEST_F(RecordWalk, KeepAliveRequestRaisesNothingAndReplyRaises256WithItsId) {
    Receive(HexFixture("keepalive_request.hex"));
    EXPECT_TRUE(Handled.empty());
    EXPECT_TRUE(Rec.DebugLines.contains("\"KeepAlive\",\"esRequest\",\"KID:42\""));

    // A keep-alive is only a header, so the confirmation after it starts at 8. Status 1 raises the
    // event, while status 0 above was only logged.
    Receive(Bytes().Header(256, 1, 7).Data() + Confirmation(9));
    EXPECT_EQ(Handled, (std::vector<std::pair<int, int64_t>>{{256, -1}, {2, 8}}));
    EXPECT_EQ(Rec.Events.at(0).InvokeIdentifier, 7);
    EXPECT_TRUE(Rec.DebugLines.contains("\"KeepAlive\",\"esReply\",\"KID:7\""));

    // Status 2 is neither request nor reply: no event is raised, but the walk still steps over the
    // record. Handled is not cleared between messages, so the list holds the earlier codes too.
    Receive(Bytes().Header(256, 2, 8).Data() + Confirmation(10));
    EXPECT_EQ(Codes(), (std::vector<int>{256, 2, 2}));
}

TEST_F(RecordWalk, RecordWithAnotherStatusIsSkippedBySize) {
    // The row for type 3 handles status 2 only. With status 1 its size still serves to step over
    // the record, and the confirmation is found at 1768.
    Receive(LoginReply(1, 5) + Confirmation(6));
    EXPECT_EQ(Handled, (std::vector<std::pair<int, int64_t>>{{2, 1768}}));
}

TEST_F(RecordWalk, MarkersRaiseConfigurationAndBroadcastEvents) {
    // The statuses vary on purpose, as these markers raise their events with 0, 1 or 2. Types 62
    // and 81 share event type 101 and differ only in the event, 17 against 21.
    Receive(
        Bytes().Header(61, 2, 11).Header(62, 0, 12).Header(79, 2, 13).Header(80, 1, 14).Header(81, 2, 15));
    struct Expected {
        int32_t Event, EventType, InvokeId;
    };
    const Expected expected[] = {{17, 100, 11}, {17, 101, 12}, {21, 102, 13}, {21, 103, 14}, {21, 101, 15}};
    ASSERT_EQ(Rec.Events.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(Rec.Events[i].Event, expected[i].Event) << i;
        EXPECT_EQ(Rec.Events[i].EventType, expected[i].EventType) << i;
        EXPECT_EQ(Rec.Events[i].InvokeIdentifier, expected[i].InvokeId) << i;
        EXPECT_EQ(Rec.Events[i].EventObject, nullptr) << i;
    }
}

// An ordinary exception from a handler is reported under the tag of its row, and the next record
// is still handled, here type 62 with event 17.
TEST_F(RecordWalk, HandlersOwnExceptionIsTaggedAndTheWalkGoesOn) {
    ThrowInConfirmation = true;
    Receive(Confirmation(1) + Bytes().Header(62, 2, 2).Data());
    EXPECT_EQ(Rec.ErrorLines, QStringList{"\"CE:\",\"E:boom\""});
    EXPECT_EQ(Codes(), std::vector<int>{17});
}

TEST_F(RecordWalk, EscapingExceptionEndsThatMessageOnly) {
    // This replaces the fixture's callback, so it has to record the event itself. It does so
    // before throwing, which is why 21 appears in the list below.
    Rec.OnEvent = [this](TICDAgent*, int32_t event) {
        Handled.push_back({event, -1});
        if (event == aeBroadcast) throw std::runtime_error("owner failed");
    };
    Receive(Bytes().Header(61, 2, 1).Header(79, 2, 2).Header(62, 2, 3));
    // The record of type 62 is never reached. An exception from the owner's callback is reported
    // as "CRE:" and abandons the rest of the message, unlike one thrown by a stub handler.
    EXPECT_EQ(Codes(), (std::vector<int>{17, 21}));
    EXPECT_EQ(Rec.ErrorLines, QStringList{"\"CRE:\",\"E:owner failed\""});
    EXPECT_TRUE(Rec.DebugLines.contains("\"KDICDAGT\",\"ClientReceiveEvent\",\"Exception\" owner failed"));

    // The agent keeps no failed state: the next message is walked from its start.
    Receive(Bytes().Header(62, 2, 4));
    EXPECT_EQ(Codes(), (std::vector<int>{17, 21, 17}));
}

TEST_F(RecordWalk, CallInformationRecordsAreWalkedByTheirStatedSize) {
    const QByteArray call = HexFixture("agent_call_info.hex");
    // Each call record states 706 + 8 = 714 bytes, which puts the second at 714 and the marker at
    // 1428.
    Receive(call + call + Bytes().Header(62, 2, 1).Data());
    EXPECT_EQ(Handled, (std::vector<std::pair<int, int64_t>>{{30, 0}, {30, 714}, {17, -1}}));
    EXPECT_EQ(CallInfo.Packets.size(), 2u);
    EXPECT_EQ(CallInfo.CallInformation.CallCLIName, "Caller");
    EXPECT_TRUE(Rec.ErrorLines.isEmpty());
}

// Each message goes wrong somewhere; what came before it is handled, and one "CRE:" line ends it.
TEST_F(RecordWalk, MalformedMessagesEndWithOneLine) {
    struct Case {
        const char* Name;
        QByteArray Message;
        std::vector<int> Before;
        const char* Error;
    };
    const QByteArray call = HexFixture("agent_call_info.hex");
    QByteArray tooManyPackets = call;
    // The stated size stays correct, so the walk accepts the record and the error comes from
    // reading its packets.
    qToLittleEndian<uint16_t>(1000, tooManyPackets.data() + 32);
    // A stated size must lie between the fixed part and the bytes left, the range shown in the
    // messages. After a 12-byte confirmation, 714 + 8 = 722 exceeds the 714 left. A size of 0 has
    // to be refused, as the walk would never move past such a record. An unknown type gives no
    // size to skip by, so the confirmation behind it is not handled either. Five bytes are less
    // than a header and cannot be a record.
    const Case cases[] = {
        {"truncated record",
         Confirmation(1).left(10),
         {},
         "\"CRE:\",\"E:record 1 at offset 0 needs 12 bytes, 10 left\""},
        {"truncated header", Confirmation(1).left(6), {}, "\"CRE:\",\"E:6 bytes at offset 0 are no record\""},
        {"truncated after a record",
         Confirmation(1) + LoginReply(2, 2).left(100),
         {2},
         "\"CRE:\",\"E:record 3 at offset 12 needs 1768 bytes, 100 left\""},
        {"stated size 0",
         CallInfoWithL(-8),
         {},
         "\"CRE:\",\"E:record 17 at offset 0 states 0 bytes: needs 136 to 714\""},
        {"stated size 7",
         CallInfoWithL(-1),
         {},
         "\"CRE:\",\"E:record 17 at offset 0 states 7 bytes: needs 136 to 714\""},
        {"stated size below the fixed part",
         CallInfoWithL(100),
         {},
         "\"CRE:\",\"E:record 17 at offset 0 states 108 bytes: needs 136 to 714\""},
        {"stated size beyond the message",
         Confirmation(1) + CallInfoWithL(714),
         {2},
         "\"CRE:\",\"E:record 17 at offset 12 states 722 bytes: needs 136 to 714\""},
        {"stated 16-bit size beyond the message",
         Bytes().Header(5, 2, 1).U16(0xFFFF).U16(0).Data(),
         {},
         "\"CRE:\",\"E:record 5 at offset 0 states 65547 bytes: needs 12 to 12\""},
        {"count that does not fit", tooManyPackets, {}, "\"CRE:\",\"E:1000 entries do not fit in 92 bytes\""},
        {"unknown type first",
         Bytes().Header(9999, 2, 1).Data() + Confirmation(2),
         {},
         "\"CRE:\",\"E:unknown record type 9999 at offset 0\""},
        {"unknown type after a known one",
         Confirmation(1) + Bytes().Header(4000, 2, 1).Data(),
         {2},
         "\"CRE:\",\"E:unknown record type 4000 at offset 12\""},
        {"bytes left over",
         Confirmation(1) + QByteArray(5, '\x01'),
         {2},
         "\"CRE:\",\"E:5 bytes at offset 12 are no record\""},
    };
    for (const Case& c : cases) {
        // One agent serves all cases, so the results are cleared each time, and each case also
        // shows that the malformed message before it left the agent working.
        Handled.clear();
        Rec.ErrorLines.clear();
        Receive(c.Message);
        EXPECT_EQ(Codes(), c.Before) << c.Name;
        EXPECT_EQ(Rec.ErrorLines, QStringList{QString::fromLatin1(c.Error)}) << c.Name;
    }
}

// ---- server information ----

QByteArray ServerInformation(uint16_t status = 2) {
    QByteArray b = HexFixture("server_information.hex");
    // The status is the 16-bit value right after the 16-bit type.
    qToLittleEndian<uint16_t>(status, b.data() + 2);
    return b;
}

TEST_F(RecordWalk, ServerInformationRaises16WithTheOneReusedObject) {
    Receive(ServerInformation() + Confirmation(3));
    // This record states no size. The confirmation's offset of 354 shows that the walk continues
    // where parsing stopped.
    EXPECT_EQ(Handled, (std::vector<std::pair<int, int64_t>>{{16, -1}, {2, 354}}));
    // A copy, because Rec.Events grows with the second message and this entry is compared again
    // afterwards.
    const AgentEvent event = Rec.Events.at(0);
    EXPECT_EQ(event.EventType, 16);
    EXPECT_EQ(event.InvokeIdentifier, 0x70000001);
    auto* info = dynamic_cast<TICDServerInformation*>(event.EventObject);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->CTIServerHost, "LOCALHOST");
    EXPECT_EQ(info->PresenceServerPort, 5222);

    // A second reply overwrites the same object.
    QByteArray second = ServerInformation();
    const qsizetype port =
        second.indexOf(QByteArray::fromHex("03661412")); // 5222 as int16, then a UTF-16 tag
    ASSERT_GT(port, 0);
    // The + 1 skips the tag byte 03, so that only the value changes, from 66 14 to 67 14.
    qToLittleEndian<int16_t>(5223, second.data() + port + 1);
    Receive(second);
    ASSERT_EQ(Rec.Events.size(), 2u);
    EXPECT_EQ(Rec.Events[1].EventObject, event.EventObject);
    // The pointer from the first event now shows the second reply's port. An owner that needs the
    // older values must copy them during the event.
    EXPECT_EQ(info->PresenceServerPort, 5223);
}

// Unlike a fixed-size record, this one cannot be skipped by size, since its length is known only
// from parsing it. The confirmation behind it is dropped and no error is reported.
TEST_F(RecordWalk, ServerInformationWithAnotherStatusEndsTheMessage) {
    Receive(ServerInformation(1) + Confirmation(3));
    EXPECT_TRUE(Handled.empty());
    EXPECT_TRUE(Rec.ErrorLines.isEmpty());
}

TEST_F(RecordWalk, ServerInformationStoppingInItsReservedValuesReportsAndKeepsTheAddresses) {
    Receive(ServerInformation());
    ASSERT_EQ(Rec.Events.size(), 1u);
    auto* info = dynamic_cast<TICDServerInformation*>(Rec.Events[0].EventObject);
    ASSERT_NE(info, nullptr);

    // A reply with another presence host, cut three values into the reserved ones (after the CTI port,
    // an int32 of 40000).
    QByteArray changed = ServerInformation();
    const qsizetype host = changed.indexOf(Bytes().Utf16("presence.example").Data());
    const qsizetype cti = changed.indexOf(QByteArray::fromHex("04409c0000"));
    ASSERT_GT(host, 0);
    ASSERT_GT(cti, host);
    // Both names have 16 characters, 32 bytes, so the count before the text stays right and the
    // position in cti remains valid.
    changed.replace(host, 32, Bytes().Utf16("presence.changed").Data());
    // Keeps the port with its tag, 5 bytes, and then 6 bytes for three reserved values of 2 bytes
    // each.
    Receive(changed.left(cti + 5 + 6));
    // Still only the first reply's event: a reply that breaks off raises none.
    EXPECT_EQ(Rec.Events.size(), 1u);
    EXPECT_EQ(Rec.ErrorLines, QStringList{"\"SIE:\",\"E:Stream read error\""});
    EXPECT_TRUE(Rec.DebugLines.contains("\"IICDProcessServerInformationEvent:\"Stream read error"));
    // Fields are stored in the reused object as they are read, so those before the cut have
    // changed although no event announced it.
    EXPECT_EQ(info->PresenceServerHost, "presence.changed");
    EXPECT_EQ(info->CTIServerPort, 40000);
}

// ---- configuration records ----

// A configuration class of fixed form, as the configuration records are described.
class TSampleConfiguration : public TObject {
public:
    TRecordHeader Header;
    QString Reference;
    int32_t Value = 0;
};

// The text takes (9 + 1) * 2 = 20 bytes from 8 to 27, and the value fills 28 to 31, which
// completes the 32.
template <class TIO> void Layout(TIO& io, TSampleConfiguration& r) {
    io.Fixed(32);
    io.Header(r.Header);
    io.Chars(8, 9, r.Reference);
    io.I32(28, r.Value);
}

class ConfigurationAgent : public TICDAgent {
public:
    using TICDAgent::TICDAgent;
    void AddSampleRow() {
        // Ties record type 66 to the sample class and to the event type that its events carry.
        // This has to be done before the message is received.
        RecordWalk().SetRow(ConfigurationRow<TSampleConfiguration>(66, ICDCTE_QUEUESKILLS));
    }
};

TEST(ConfigurationRecords, EachRecordFillsTheOneObjectAndRaises17WithItsEventType) {
    AgentRecorder rec;
    ConfigurationAgent agent(nullptr, false, false, rec.EventSink(), {}, rec.ErrorSink());
    agent.AddSampleRow();
    std::vector<std::pair<QString, int32_t>> seen;
    // The values are copied out during the event, because the next record overwrites the same
    // object; pointers kept for later would both show "Q2". The cast holds because the message
    // contains only records of type 66.
    rec.OnEvent = [&](TICDAgent* a, int32_t) {
        auto* object = static_cast<TSampleConfiguration*>(a->EventObject());
        seen.push_back({object->Reference, object->Value});
    };
    auto record = [](uint16_t status, uint32_t id, const char* reference, int32_t value) {
        const QString text = QString::fromLatin1(reference);
        // Pads the text to the array's 20 bytes: none for the 10 characters of "QUEUE-LONG", 16
        // for "Q2". A longer text would make the padding negative.
        return Bytes().Header(66, status, id).Utf16(text).Zero(20 - 2 * int(text.size())).I32(value).Data();
    };
    // Three records of 32 bytes each. The middle one has status 1 and must be stepped over without
    // touching the object, so the second event carries invoke id 3.
    ExactBuffer message(record(2, 1, "QUEUE-LONG", 7) + record(1, 2, "SKIPPED", 8) + record(2, 3, "Q2", -1));
    agent.ClientReceiveEvent(nullptr, message.Data(), uint32_t(message.Size()));
    ASSERT_EQ(rec.Events.size(), 2u);
    EXPECT_EQ(rec.Events[0].Event, 17);
    EXPECT_EQ(rec.Events[0].EventType, ICDCTE_QUEUESKILLS);
    EXPECT_EQ(rec.Events[1].InvokeIdentifier, 3);
    EXPECT_EQ(rec.Events[0].EventObject, rec.Events[1].EventObject);
    // "QUEUE-LONG" fills the array without its NUL and reads to its end; the shorter text after it leaves
    // nothing of it behind.
    EXPECT_EQ(seen, (std::vector<std::pair<QString, int32_t>>{{"QUEUE-LONG", 7}, {"Q2", -1}}));
    EXPECT_TRUE(rec.ErrorLines.isEmpty());
}

} // namespace
