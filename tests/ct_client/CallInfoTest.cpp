// Call information and its data packets read one by one inside the event, the packet requests and batches,
// and the device snapshots with the operator's permissions deciding what is seen.

#include "CtSimSupport.h"
#include "RequestSupport.h"

#include "ct_client/CallInfoRecords.h"

using namespace cttest;

namespace {

// The record of one GetDataPacket call, with its result code, so that a whole reading session can
// be compared as one vector.
struct Packet {
    int32_t Result;
    int32_t Type;
    QString Label, Data;
    // The defaulted comparison covers all four members and is what lets std::vector<Packet> be
    // compared in the expectations.
    bool operator==(const Packet&) const = default;
};

// Reads every packet inside the events 30 and 40 until GetDataPacket gives 1.
struct PacketReader {
    // Collects across events: nothing clears it, so a test that received two calls would find the
    // packets of both in one list.
    std::vector<Packet> Read;
    // The callback keeps a pointer to this reader and replaces any OnEvent already set, so the
    // reader must outlive the agent's events and a test can use either this or a handler of its
    // own.
    void Attach(AgentRecorder& rec) {
        rec.OnEvent = [this](TICDAgent* agent, int32_t event) {
            if (event != aeCallInformation && event != aeSiblingCallInformation) return;
            // The limit of ten keeps the test from hanging if GetDataPacket never reported the
            // end.
            for (int i = 0; i < 10; ++i) {
                // A fresh packet for each turn makes leftovers impossible: the closing entry {1,
                // 0, {}, {}} shows that the call reports the end without setting type, label or
                // data.
                Packet p{0, 0, {}, {}};
                p.Result = agent->GetDataPacket(p.Type, p.Label, p.Data);
                // The entry is stored before the result is looked at, so each expected list ends
                // with the call that found no more packets.
                Read.push_back(p);
                if (p.Result != 0) break;
            }
        };
    }
};

// Follows one recorded message from bytes to properties and back: the event, the packets read
// inside it, the agent's call properties, the debug lines, and finally the simulator's encoder
// producing the same bytes.
TEST(CallInformation, FixtureFillsTheCallAndItsPacketsReadInOrder) {
    AgentRecorder rec;
    PacketReader reader;
    // The reader must be in place before the bytes arrive, since the packets can be read only
    // while the event is running.
    reader.Attach(rec);
    CapturingAgent agent(rec.DebugSink(), rec.EventSink());
    const QByteArray fixture = HexFixture("agent_call_info.hex");
    Receive(agent, fixture);
    ASSERT_EQ(rec.Codes(), std::vector<int32_t>{30});
    EXPECT_EQ(rec.Events[0].EventType, 30);
    EXPECT_EQ(uint32_t(rec.Events[0].InvokeIdentifier), 0x12345678u);
    // The second packet has empty data and still counts as a packet with result 0; the end is told
    // by the result, not by an empty text.
    EXPECT_EQ(reader.Read,
              (std::vector<Packet>{
                  {0, 0, "Console_CallReason", "Billing"}, {0, 1, "PARKED_BY", ""}, {1, 0, {}, {}}}));
    EXPECT_EQ(agent.CallCategory(), 3);
    EXPECT_EQ(agent.CallStatus(), 8);
    EXPECT_EQ(agent.CallInstance(), 1);
    EXPECT_EQ(agent.CallData(), 27);
    // The negative values here and in CallInstanceData show that these fields are read as signed
    // numbers.
    EXPECT_EQ(agent.CallCause(), -1);
    EXPECT_EQ(agent.CallQueuedTime(), 12);
    EXPECT_EQ(agent.EventDDID(), "01179460000");
    EXPECT_EQ(agent.CallIdentifier(), 70001);
    EXPECT_EQ(agent.CallApplicationID(), "APP-1");
    EXPECT_EQ(agent.CallRoutingTag(), "!VIP");
    EXPECT_EQ(agent.CallResourceGroup(), "RRG-A");
    EXPECT_EQ(agent.CallType(), ICDAC_TYPE_INBOUND);
    EXPECT_EQ(agent.CallOrigin(), ICDAC_ORIGIN_EXTERNAL);
    EXPECT_EQ(agent.CallInstanceData(), -1);
    EXPECT_TRUE(rec.DebugLines.contains("Call, CallID=70001, Status=8"));
    // The logged length counts characters: "Console_CallReason" has 18, although it takes 36 bytes
    // in the record.
    EXPECT_TRUE(rec.DebugLines.contains("Label, Len=18, X=Console_CallReason"));
    EXPECT_TRUE(rec.DebugLines.contains("Data, Len=7, X=Billing"));
    // Outside the event the packets are gone.
    int32_t type = 0;
    QString label, data;
    // The same call that gave packets inside the event now returns 1, so a program has to copy
    // what it needs before its handler returns.
    EXPECT_EQ(agent.GetDataPacket(type, label, data), 1);
    EXPECT_EQ(agent.CallPackets(), 0);

    // The simulated server writes the fixture's bytes from its values.
    ctsim::TCtSimRecordKinds kinds;
    // The values asserted above appear here again, together with others that the fixture holds but
    // the test does not read. A change to the fixture has to be made here too, or the byte
    // comparison fails.
    const QJsonObject json{
        {"kind", "callInfo"},
        {"invokeId", 0x12345678},
        {"callCategory", 3},
        {"callStatus", 8},
        {"callInstance", 1},
        {"callData", 27},
        {"callCause", -1},
        {"callQueuedTime", 12},
        {"deviceDDID", "01179460000"},
        {"callInformation", QJsonObject{{"CallApplicationID", "APP-1"},
                                        {"CallIdentifier", 70001},
                                        {"CallPort", "P12"},
                                        {"CallPortDN", "5012"},
                                        {"CallTrunk", "TRK3"},
                                        {"CallOriginal_CLI", "0201234567"},
                                        {"CallOriginal_CLIName", "Original Caller"},
                                        {"CallCLI", "0201234568"},
                                        {"CallCLIName", "Caller"},
                                        {"CallOriginal_DDI", "5000"},
                                        {"CallOriginal_DDIName", "Reception"},
                                        {"CallDDI", "5001"},
                                        {"CallDDIName", "Front desk"},
                                        {"CallInstigation", "4001"},
                                        {"CallInstigationName", "Agent Four"},
                                        {"CallPriority", 3},
                                        {"CallInbound", true},
                                        {"CallInternal", false},
                                        {"CallSourceUnique", "SRC1"},
                                        {"CallSourceData", "src data"},
                                        {"CallDestinationUnique", "DST1"},
                                        {"CallDestinationData", ""},
                                        {"CallLastSystemQueue", "Q-MAIN"},
                                        {"CallDDITag", "ddi tag"},
                                        {"CallCLITag", "cli tag"},
                                        {"CallCLIRefData", "ref"},
                                        {"CallFilterUnique", "F9"},
                                        {"CallRoutingTag", "!VIP"},
                                        {"CallInstigationData", "inst"},
                                        {"CallInstanceData", -1},
                                        {"CallResourceGroup", "RRG-A"}}},
        {"packets", QJsonArray{QJsonObject{{"type", 0}, {"label", "Console_CallReason"}, {"data", "Billing"}},
                               QJsonObject{{"type", 1}, {"label", "PARKED_BY"}, {"data", ""}}}}};
    // Equality in this direction means that tests fed by the simulator see the same layout as the
    // recorded message.
    EXPECT_EQ(kinds.Encode(json, {}), fixture);
}

// Each case damages a copy of the same message. The event must still come and intact packets must
// still be read; reading ends with 1 at the first packet that does not fit.
TEST(CallInformation, PacketsNeverReadPastTheirRecord) {
    const QByteArray fixture = HexFixture("agent_call_info.hex");
    struct Case {
        const char* Name;
        // The bytes come from a function, so each row can patch its own copy of the fixture and
        // leave the original untouched for the rest.
        std::function<QByteArray()> Bytes;
        std::vector<Packet> Expected;
        // Tells apart two endings that look the same to the caller: running out of packets gives
        // no error line, a packet that does not fit gives one.
        bool Error;
    };
    const Case cases[] = {
        {"no packets",
         [&] {
             // The packets begin at 622, so this cut leaves the head and the call data. The size
             // and the packet count are then corrected to match, which makes it a valid record
             // with no packets.
             QByteArray b = fixture.left(622);
             // The size field does not count the first eight bytes of the record, hence 622 - 8 =
             // 614.
             qToLittleEndian<int32_t>(622 - 8, b.data() + 28);
             qToLittleEndian<uint16_t>(0, b.data() + 32);
             return b;
         },
         {{1, 0, {}, {}}},
         false},
        {"more packets stated than the record holds",
         [&] {
             QByteArray b = fixture;
             // The record holds two packets. Both are delivered, and the third, which is stated
             // but not there, ends the reading with an error.
             qToLittleEndian<uint16_t>(3, b.data() + 32);
             return b;
         },
         {{0, 0, "Console_CallReason", "Billing"}, {0, 1, "PARKED_BY", ""}, {1, 0, {}, {}}},
         true},
        {"a label count that runs past the record",
         [&] {
             QByteArray b = fixture;
             // Offset 688 is the label count of the second packet. The first starts at 622 and
             // takes 4 + 4 + 36 + 4 + 14 = 62 bytes, so the second starts at 684 with its type.
             // Its label takes 18 bytes and its data count 4, so a label of 40 bytes crosses the
             // end of the record.
             qToLittleEndian<int32_t>(40, b.data() + 688);
             // The next record starts right after this one: the packet must not read into it.
             return b + Bytes().Header(1, 1, 0x70000001).I32(0).Data();
         },
         {{0, 0, "Console_CallReason", "Billing"}, {1, 0, {}, {}}},
         true},
        // Counts that a signed or overflowing bound would let through.
        {"a negative label count",
         [&] {
             QByteArray b = fixture;
             // Compared as a signed number, -2 is below any upper limit, so a check for "too
             // large" alone would accept it.
             qToLittleEndian<int32_t>(-2, b.data() + 688);
             return b;
         },
         {{0, 0, "Console_CallReason", "Billing"}, {1, 0, {}, {}}},
         true},
        {"a label count near the 32-bit limit",
         [&] {
             QByteArray b = fixture;
             // 0x7FFFFFFE is 2147483646. Adding the packet's position to it in signed 32-bit
             // arithmetic would overflow and could turn negative, so the count has to be compared
             // with the bytes that remain. It is even, so it cannot be turned down as half a
             // character.
             qToLittleEndian<int32_t>(0x7FFFFFFE, b.data() + 688);
             return b;
         },
         {{0, 0, "Console_CallReason", "Billing"}, {1, 0, {}, {}}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        AgentRecorder rec;
        PacketReader reader;
        reader.Attach(rec);
        CapturingAgent agent({}, rec.EventSink());
        // The error sink is set separately from the debug and event sinks that the constructor
        // takes.
        agent.SetOnErrorEvent(rec.ErrorSink());
        Receive(agent, c.Bytes());
        ASSERT_FALSE(rec.Events.empty());
        // Just the first event is checked, because the case with a record appended gives the agent
        // a second one to handle.
        EXPECT_EQ(rec.Events[0].Event, 30);
        EXPECT_EQ(reader.Read, c.Expected);
        // Compares in both directions: the expected error must be there, and the case without
        // packets must not report one.
        EXPECT_EQ(rec.ErrorLines.contains("GetDataPacket.Exception"), c.Error);
    }
}

// A valid message comes first so that there is a call to keep. The damaged one then shows which
// properties still change and which stay.
TEST(CallInformation, UnreadableCallDataRaisesNoEventAndKeepsTheLastCall) {
    AgentRecorder rec;
    CapturingAgent agent(rec.DebugSink(), rec.EventSink());
    agent.SetOnErrorEvent(rec.ErrorSink());
    const QByteArray fixture = HexFixture("agent_call_info.hex");
    Receive(agent, fixture);
    ASSERT_EQ(agent.CallIdentifier(), 70001);
    QByteArray bad = fixture;
    // The call data starts at 136 with its signature, and changing its first byte makes the whole
    // block unreadable while the head before it stays intact.
    bad[136] = 'X'; // no signature
    // Offset 12 is the call status. The new value 9 differs from the fixture's 8, so the test can
    // tell whether the head of the bad record was taken over.
    qToLittleEndian<uint16_t>(9, bad.data() + 12);
    // The confirmation behind the bad record gives the walk something to reach, seen as event 2
    // below.
    Receive(agent, bad + Bytes().Header(1, 1, 5).I32(0).Data());
    EXPECT_EQ(rec.Codes(), (std::vector<int32_t>{30, 2})) << "the walk goes on after the bad record";
    // The head is applied before the call data is read, so after such a record the status belongs
    // to the new message while the identifier is still that of the call before.
    EXPECT_EQ(agent.CallStatus(), 9);
    EXPECT_EQ(agent.CallIdentifier(), 70001);
    EXPECT_EQ(rec.CountErrors("\"ACIE:\",\"E:"), 1);
    // QStringList::filter keeps the lines that contain the text, so a size of 1 means that exactly
    // one debug line names the method.
    EXPECT_EQ(rec.DebugLines.filter("\"IICDProcessAgentCallInfo:\"").size(), 1);
}

// The sibling variant has its own event, 40, but fills the same call properties and packet reading
// as event 30; the extra piece is the sibling's device.
TEST(CallInformation, SiblingCallCarriesTheSiblingDevice) {
    AgentRecorder rec;
    PacketReader reader;
    reader.Attach(rec);
    CapturingAgent agent({}, rec.EventSink());
    ctsim::TCtSimRecordKinds kinds;
    const QByteArray record =
        kinds.Encode({{"kind", "siblingCallInfo"},
                      {"invokeId", 7},
                      {"callStatus", 4},
                      {"deviceDDID", "2002"},
                      {"callInformation", QJsonObject{{"CallIdentifier", 88}}},
                      {"packets", QJsonArray{QJsonObject{{"type", 0}, {"label", "L"}, {"data", "D"}}}}},
                     {});
    // The sibling's DDID is at 34, its call data at 116.
    EXPECT_EQ(WideAt(record, 34, 41), "2002");
    // The device text takes 82 bytes from 34, so the call data follows at 116, and "TPF0" is the
    // signature that starts it.
    EXPECT_EQ(record.mid(116, 4), "TPF0");
    // As in the other call information record, the size leaves out the first eight bytes.
    EXPECT_EQ(qFromLittleEndian<int32_t>(record.constData() + 28), record.size() - 8);
    Receive(agent, record);
    ASSERT_EQ(rec.Codes(), std::vector<int32_t>{40});
    EXPECT_EQ(rec.Events[0].EventType, 40);
    EXPECT_EQ(agent.SiblingDeviceDDID(), "2002");
    EXPECT_EQ(agent.CallIdentifier(), 88);
    EXPECT_EQ(reader.Read, (std::vector<Packet>{{0, 0, "L", "D"}, {1, 0, {}, {}}}));
}

// ---- packet requests and batches ----

class DataPackets : public ::testing::Test {
protected:
    // Same direct setup as for call control: "AG0001" is the reference in every head, and "2001"
    // is the device when a request names none.
    DataPackets() {
        Agent.SetLoggedIn(true);
        Agent.SetOperator(QStringLiteral("AG0001"), QStringLiteral("2001"));
    }
    // The 144-byte head of the packet records.
    static Image Head(int size, uint16_t type, uint32_t id, const QString& queue, const QString& device,
                      int32_t callId, int32_t count) {
        // The size is passed in by the caller because the last head field is derived from it: a
        // record of 206 bytes states 206 - 144 = 62 bytes after the head. The caller writes the
        // packet itself into the returned image.
        Image image(size);
        image.Header(type, 0, id)
            .Text(8, queue)        // queue reference
            .Text(28, "AG0001")    // the agent's client reference
            .Text(48, device)      // device
            .I32(132, callId)      // call identifier
            .I32(136, count)       // packet count
            .I32(140, size - 144); // bytes after the head
        return image;
    }
    CapturingAgent Agent;
};

// Covers attaching and deleting, each for a device call and for a queued call. Queue requests fill
// the queue reference and leave the device empty; device requests do the opposite.
TEST_F(DataPackets, RequestsCarryOnePacketWhenTheLabelIsNotEmpty) {
    int32_t id = 0;
    ASSERT_EQ(Agent.ICDAttachDataPacket(id, 61, 1, "Console_CallReason", "Billing", {}), ICDRC_SUCCESS);
    // Packet: type, label count and label (36 bytes), data count and data (14 bytes).
    QByteArray expected = Head(144 + 4 + 4 + 36 + 4 + 14, 100, uint32_t(id), {}, "2001", 61, 1)
                              .I32(144, 1)
                              .I32(148, 36)
                              .Text(152, "Console_CallReason")
                              .I32(188, 14)
                              .Text(192, "Billing");
    ExpectSameBytes(Agent.Last(), expected);

    ASSERT_EQ(Agent.ICDQueuedCallAttachDataPacket(id, "Q01", 62, 0, "K", "V"), ICDRC_SUCCESS);
    // The sixteen bytes are 4 for the type, 4 + 2 for the label and 4 + 2 for the data. The label
    // and data counts are in bytes, so one character gives 2.
    expected = Head(144 + 16, 94, uint32_t(id), "Q01", {}, 62, 1)
                   .I32(148, 2)
                   .Text(152, "K")
                   .I32(154, 2)
                   .Text(158, "V");
    ExpectSameBytes(Agent.Last(), expected);

    ASSERT_EQ(Agent.ICDDeleteDataPacket(id, 63, 0, "K", "3001"), ICDRC_SUCCESS);
    // Deleting needs no data, but its count is still written as 0, which makes the packet 4 + 4 +
    // 2 + 4 = 14 bytes long.
    expected = Head(144 + 14, 125, uint32_t(id), {}, "3001", 63, 1).I32(148, 2).Text(152, "K").I32(154, 0);
    ExpectSameBytes(Agent.Last(), expected);

    // No label: the head alone, still counting one packet.
    ASSERT_EQ(Agent.ICDQueuedCallDeleteDataPacket(id, "Q02", 64, 0, {}), ICDRC_SUCCESS);
    ExpectSameBytes(Agent.Last(), Head(144, 124, uint32_t(id), "Q02", {}, 64, 1));

    // The server's decoding gives the packet back.
    TDataPacketRequestRecord decoded;
    Agent.ICDAttachDataPacket(id, 65, 1, "PARKED_BY", "op1", "3001");
    ReadRecord(reinterpret_cast<const uint8_t*>(Agent.Last().constData()), uint64_t(Agent.Last().size()),
               decoded);
    // The packet count cannot answer this, since a request without a label also states one packet.
    EXPECT_TRUE(decoded.HasPacket);
    EXPECT_EQ(decoded.Packet, (TCallDataPacket{1, "PARKED_BY", "op1"}));
    // A device given by the caller takes the place of the agent's own.
    EXPECT_EQ(decoded.Device, "3001");
}

// There are two separate batches, 1 for a device and 2 for a queue. The steps build on each other:
// what one call leaves in a batch is what the next ones count or send, so their order matters.
TEST_F(DataPackets, BatchesGatherValidEntriesAndEmptyOnlyWhenSent) {
    struct Case {
        int32_t Action;
        QString Label, Data;
        int32_t Result;
    };
    // An action must be one of the known ones, a label is needed, and adding also needs data;
    // deleting does without. Refused entries return 1 and are not stored.
    const Case cases[] = {
        {3, "L", "D", 1},
        {PACKET_ACTION_ADD, {}, "D", 1},
        {PACKET_ACTION_ADD, "L", {}, 1},
        {PACKET_ACTION_DELETE, "Gone", {}, 0},
        {PACKET_ACTION_ADD, "Added", "Value", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Agent.PrepareDataPacketBatch(1, 0, c.Label, c.Data, c.Action), c.Result)
            << c.Action << " " << c.Label.toStdString();
    // Two of the five entries were valid, so the three refused ones have left no trace in the
    // batch.
    ASSERT_EQ(Agent.DevicePacketBatch().Count(), 2u);

    int32_t id = 0;
    // The device batch already holds entries, so this failure also shows that the two batches do
    // not share their contents.
    EXPECT_EQ(Agent.SendDataPacketBatch(id, 2, 70, "Q01", {}), ICDRC_FAILURE) << "the queue batch is empty";
    ASSERT_EQ(Agent.PrepareDataPacketBatch(2, 1, "QL", "QV", PACKET_ACTION_ADD), 0);
    EXPECT_EQ(Agent.SendDataPacketBatch(id, 2, 70, {}, {}), ICDRC_FAILURE) << "a queue batch needs its queue";
    // Makes the sending itself fail, as opposed to the failures above, which come from the
    // arguments or from an empty batch.
    Agent.Refuse = true;
    EXPECT_EQ(Agent.SendDataPacketBatch(id, 1, 70, {}, {}), ICDRC_FAILURE);
    // The entries must survive so that the caller can try again without preparing them anew.
    EXPECT_EQ(Agent.DevicePacketBatch().Count(), 2u) << "a batch that was not sent stays";
    Agent.Refuse = false;
    ASSERT_EQ(Agent.SendDataPacketBatch(id, 1, 70, {}, {}), ICDRC_SUCCESS);
    // Emptying after success keeps the next batch from repeating these changes.
    EXPECT_EQ(Agent.DevicePacketBatch().Count(), 0u);
    // Entries in the order added: type, label, data, action each.
    const QByteArray expected = Head(144 + 24 + 36, 673, uint32_t(id), {}, "2001", 70, 2)
                                    .I32(144, 0)
                                    .I32(148, 8)
                                    .Text(152, "Gone")
                                    .I32(160, 0)
                                    .I32(164, 2)
                                    .I32(168, 0)
                                    .I32(172, 10)
                                    .Text(176, "Added")
                                    .I32(186, 10)
                                    .Text(190, "Value")
                                    .I32(200, 1);
    // The entry "Gone" takes 4 + 4 + 8 + 4 + 0 + 4 = 24 bytes and "Added" 4 + 4 + 10 + 4 + 10 + 4
    // = 36, which gives 60 after the head. The action follows the data of each entry, 2 for
    // deleting and 1 for adding.
    ExpectSameBytes(Agent.Last(), expected);
    // The queue entry prepared before the device batch was sent is still there. The device
    // argument has no use for a queue batch and must not reach the record.
    ASSERT_EQ(Agent.SendDataPacketBatch(id, 2, 71, "Q01", "ignored"), ICDRC_SUCCESS);
    TDataPacketBatchRecord decoded;
    ReadRecord(reinterpret_cast<const uint8_t*>(Agent.Last().constData()), uint64_t(Agent.Last().size()),
               decoded);
    EXPECT_EQ(decoded.Header.RecordType, 674);
    EXPECT_EQ(decoded.QueueReference, "Q01");
    EXPECT_TRUE(decoded.Device.isEmpty());
    // A single entry shows that nothing of the device batch was mixed in.
    EXPECT_EQ(decoded.Packets, (std::vector<TBatchPacket>{{1, "QL", "QV", 1}}));

    Agent.SetLoggedIn(false);
    // The entry itself would be valid, so the result 1 comes from the agent being logged out.
    EXPECT_EQ(Agent.PrepareDataPacketBatch(1, 0, "L", "D", PACKET_ACTION_ADD), 1);
}

// ---- device snapshots ----

// Device call snapshot: two calls (the second of kind 1, without details) and one message.
QByteArray CallSnapshotBytes(uint16_t elementType, const QString& device = "3001") {
    // Built apart from the head because the head states the total size, which is known once the
    // body is complete.
    Bytes body;
    // The count before a text is in bytes, so "3001" is announced as 8, and an empty device as 0
    // with no text behind it.
    body.U16(uint16_t(device.size() * 2)).Utf16(device); // 20: device
    // With no device the record stops after the zero count, although the head still states two
    // calls and one message; a reader that went on would run out of bytes.
    if (!device.isEmpty()) {
        body.U16(elementType).U16(8).Utf16("USR1");   // element type, instance reference
        body.I32(501).U16(2).U16(10).U16(11).U16(12); // call 501, kind 2, three values
        for (const char* text : {"a", "b", "c", "d", "e", "f", "g", "h"})
            body.U16(2).Utf16(text); // eight texts
        body.I32(502).U16(1);        // call 502, kind 1: no details
        // The message ends with two texts, the second of them empty, so its count of 0 is the last
        // thing in the record.
        body.U16(4).Utf16("Hi").U16(3).I32(-1).I32(9).U8(7).U16(2).Utf16("x").U16(0); // one message
    }
    const QByteArray rest = body;
    // The body starts at 20: 8 bytes of header, 4 of size, 4 of call count, 2 of message count and
    // 2 of zeros. The size here covers the whole record, unlike call information, where the first
    // eight bytes are left out.
    return Bytes().Header(92, 2, 0x99).I32(20 + int32_t(rest.size())).I32(2).U16(1).U16(0).Raw(rest);
}

// Visibility is decided once for the record: either both calls and the message are raised, or
// nothing is. The element type picks the rule, and the instance reference "USR1" is what the
// permissions are asked about.
TEST(DeviceSnapshots, CallSnapshotRaisesAnEventPerCallAndMessageWhenVisible) {
    struct Case {
        uint16_t ElementType;
        bool HasPermissions;
        bool Visible;
    };
    const Case cases[] = {
        {3, false, true},  // any: always visible
        {2, true, true},   // user the operator may read
        {2, false, false}, // no permissions: nothing that needs one is visible
        {0, true, false},  // a resource not granted
        {1, true, false},  // an element type without a rule is never visible
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ElementType) + (c.HasPermissions ? " with" : " without"));
        AgentRecorder rec;
        std::vector<std::pair<int32_t, QString>> seen;
        CapturingAgent agent({}, rec.EventSink());
        // The event object is turned into text inside the handler, since what it holds at that
        // moment is what the test is about.
        rec.OnEvent = [&](TICDAgent* a, int32_t event) {
            if (event == aeDeviceCallSnapshot) {
                // EventObject gives no type of its own, so the event code decides the cast;
                // casting by the wrong code would read another structure's memory.
                const auto* call = static_cast<TICDDeviceCallSnapshot*>(a->EventObject());
                seen.push_back({event, QStringLiteral("%1:%2:%3:%4:%5:%6")
                                           .arg(call->Device, call->InstanceReference)
                                           .arg(call->CallIdentifier)
                                           .arg(call->Kind)
                                           .arg(call->Values[2])
                                           .arg(call->Texts[7])});
            } else if (event == aeDeviceMessageSnapshot) {
                const auto* m = static_cast<TDeviceMessageSnapshot*>(a->EventObject());
                seen.push_back({event, QStringLiteral("%1:%2:%3:%4:%5:%6:%7")
                                           .arg(m->Device, m->Text)
                                           .arg(m->Kind)
                                           .arg(m->Value1)
                                           .arg(m->ByteValue)
                                           .arg(m->Text1, m->Text2)});
            }
        };
        // Without this call the agent has no permissions at all, which is a different state from
        // having some that do not cover the element.
        if (c.HasPermissions) agent.SetPermissions(PermissionsReading({{"USR", "USR1"}}));
        Receive(agent, CallSnapshotBytes(c.ElementType));
        if (!c.Visible) {
            EXPECT_TRUE(rec.Events.empty());
            continue;
        }
        // Call 502 carries no details in the bytes, yet 12 and "h" are expected: the values and
        // texts of the call before it are kept. Code that handles this event should look at the
        // kind before using them.
        EXPECT_EQ(seen, (std::vector<std::pair<int32_t, QString>>{{19, "3001:USR1:501:2:12:h"},
                                                                  {19, "3001:USR1:502:1:12:h"},
                                                                  {36, "3001:Hi:3:-1:7:x:"}}));
    }
    // No device: nothing more is read and nothing raised.
    AgentRecorder rec;
    CapturingAgent agent({}, rec.EventSink());
    // Element type 3 was visible in the first case, so the missing device is the reason that no
    // event comes here.
    Receive(agent, CallSnapshotBytes(3, {}));
    EXPECT_TRUE(rec.Events.empty());

    // The simulated server writes the same bytes.
    ctsim::TCtSimRecordKinds kinds;
    EXPECT_EQ(
        kinds.Encode(
            {{"kind", "deviceCallSnapshot"},
             {"invokeId", 0x99},
             {"device", "3001"},
             {"elementType", 2},
             {"instanceReference", "USR1"},
             {"calls", QJsonArray{QJsonObject{{"callIdentifier", 501},
                                              {"kind", 2},
                                              {"values", QJsonArray{10, 11, 12}},
                                              {"texts", QJsonArray{"a", "b", "c", "d", "e", "f", "g", "h"}}},
                                  QJsonObject{{"callIdentifier", 502}, {"kind", 1}}}},
             {"messages",
              QJsonArray{QJsonObject{
                  {"text", "Hi"}, {"kind", 3}, {"value1", -1}, {"value2", 9}, {"byte", 7}, {"text1", "x"}}}}},
            {}),
        CallSnapshotBytes(2));
}

// Sizes and counts of a device call snapshot that do not hold: the record is read whole before anything is
// raised, so nothing is, nothing is read past the record (ASan), and the walk of the message ends with one
// line; a confirmation behind it is not taken from misaligned bytes.
TEST(DeviceSnapshots, CallSnapshotCountsAndSizesAreBounded) {
    const QByteArray good = CallSnapshotBytes(3);
    // Patches one number in a copy of the good record. The type of the value decides how many
    // bytes are overwritten, which is why the cases below spell out int32_t or uint16_t.
    const auto with = [&](int at, auto value) {
        QByteArray b = good;
        qToLittleEndian(value, b.data() + at);
        return b;
    };
    // This gives 30, the place of the element type; the byte count of the instance text follows
    // two bytes later, at 32.
    const int afterDevice = 20 + 2 + 8; // device count and "3001"
    // The offsets are the size at 8, the call count at 12, the message count at 16 and the
    // device's byte count at 20. A size of 0 would keep the walk in the same place and a negative
    // one would move it backwards, so both have to stop it.
    const std::pair<const char*, QByteArray> cases[] = {
        {"size 0", with(8, int32_t(0))},
        {"negative size", with(8, int32_t(-20))},
        {"size beyond the message", with(8, int32_t(good.size() + 100))},
        {"negative call count", with(12, int32_t(-1))},
        {"call count near the 32-bit limit", with(12, int32_t(0x7FFFFFFF))},
        {"more messages than the record holds", with(16, uint16_t(0xFFFF))},
        {"a device text past the record", with(20, uint16_t(0xFFFE))},
        {"an instance text past the record", with(afterDevice + 2, uint16_t(0x7FFE))},
    };
    for (const auto& [name, record] : cases) {
        SCOPED_TRACE(name);
        AgentRecorder rec;
        CapturingAgent agent({}, rec.EventSink());
        agent.SetOnErrorEvent(rec.ErrorSink());
        Receive(agent, record + Bytes().Header(1, 1, 0x70000001).I32(0).Data());
        EXPECT_TRUE(rec.Events.empty());
        // One line per damaged message, and an ASSERT because the next line indexes the list.
        ASSERT_EQ(rec.ErrorLines.size(), 1);
        EXPECT_TRUE(rec.ErrorLines[0].startsWith("\"CRE:\",\"E:")) << rec.ErrorLines[0].toStdString();
    }
    // The sound record still raises its calls and message, and the confirmation behind it.
    AgentRecorder rec;
    CapturingAgent agent({}, rec.EventSink());
    Receive(agent, good + Bytes().Header(1, 1, 0x70000001).I32(0).Data());
    // The same confirmation is reached once the size is right, so its absence above comes from the
    // damage and not from the way the message is put together.
    EXPECT_EQ(rec.Codes(), (std::vector<int32_t>{19, 19, 36, 2}));
}

QByteArray DeviceSnapshotImage(uint16_t elementType) {
    // Most texts are 82 bytes wide, such as the forwards at 916, 998 and 1080, and the driver from
    // 1162 to 1244. The word at 732 combines two things: flags in the low byte, 0x01 + 0x04 + 0x20
    // = 0x25, and the number of camped-on calls in the high byte, together 0x0325.
    return Image(1244)
        .Header(93, 2, 0x55)
        .U16(8, elementType)                   // element type
        .Text(10, "RES1")                      // instance reference
        .Text(30, "DEV-U1")                    // device unique reference
        .Text(50, "0123453001")                // DDI
        .Text(132, "3001")                     // directory number
        .Text(214, "RID-3001")                 // resource id
        .I32(728, 2)                           // line id
        .U16(732, 0x0300 | 0x01 | 0x04 | 0x20) // monitored, do not disturb, message service; 3 camped on
        .Text(916, "4001")                     // forward immediate
        .Text(998, "4002")                     // forward on busy
        .Text(1080, "4003")                    // forward no answer
        .Text(1162, "SIP");                    // driver
}

// The visibility rules are not those of the call snapshot: here element type 1 is shown without a
// grant, while there it is hidden.
TEST(DeviceSnapshots, DeviceSnapshotDecodesItsFlagsWhenVisible) {
    struct Case {
        uint16_t ElementType;
        bool Granted;
        bool Visible;
    };
    const Case cases[] = {
        {0, true, true}, {0, false, false}, {2, false, false}, {1, false, true}, {3, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ElementType));
        AgentRecorder rec;
        CapturingAgent agent({}, rec.EventSink());
        // Unlike the call snapshot test, permissions are present in every case, and the ungranted
        // ones are an empty set.
        agent.SetPermissions(c.Granted ? PermissionsReading({{"RES", "RES1"}}) : PermissionsReading({}));
        Receive(agent, DeviceSnapshotImage(c.ElementType));
        // Checked before the visibility, because the identifier of the record is taken over even
        // when no event is raised.
        EXPECT_EQ(agent.InvokeIdentifier(), 0x55);
        if (!c.Visible) {
            EXPECT_TRUE(rec.Events.empty());
            continue;
        }
        ASSERT_EQ(rec.Codes(), std::vector<int32_t>{18});
        EXPECT_EQ(rec.Events[0].EventType, 18);
        // The object is read after Receive has returned, so it has to stay alive in the agent,
        // which is still in scope here.
        const auto* d = static_cast<TICDDeviceSnapshot*>(rec.Events[0].EventObject);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->DeviceURef, "DEV-U1");
        EXPECT_EQ(d->DDID, "0123453001");
        EXPECT_EQ(d->DN, "3001");
        EXPECT_EQ(d->RID, "RID-3001");
        EXPECT_EQ(d->LID, 2);
        // Set and cleared bits are both checked: with 0x25 in the low byte three indicators are
        // true and the other three must be false, so two flags exchanged with each other would
        // show.
        EXPECT_TRUE(d->CT_Monitor_Ind);
        EXPECT_FALSE(d->Service_Ind);
        EXPECT_TRUE(d->Do_Not_Disturb);
        EXPECT_FALSE(d->Message_Wait_Indicator);
        EXPECT_FALSE(d->Message_Capability);
        EXPECT_TRUE(d->Message_Service);
        // The count comes from the high byte: 0x0325 shifted right by eight bits is 3.
        EXPECT_EQ(d->Camped_On_Calls, 3);
        EXPECT_EQ(d->Forward_Immediate, "4001");
        EXPECT_EQ(d->Forward_OnBusy, "4002");
        EXPECT_EQ(d->Forward_NoAnswer, "4003");
        EXPECT_EQ(d->Driver, "SIP");
    }
    ctsim::TCtSimRecordKinds kinds;
    // The simulator takes the flags as one number, so 0x0325 must match the word that the image
    // puts together from its parts.
    EXPECT_EQ(kinds.Encode({{"kind", "deviceSnapshot"},
                            {"invokeId", 0x55},
                            {"elementType", 0},
                            {"instanceReference", "RES1"},
                            {"deviceURef", "DEV-U1"},
                            {"ddid", "0123453001"},
                            {"dn", "3001"},
                            {"rid", "RID-3001"},
                            {"lid", 2},
                            {"flags", 0x0325},
                            {"forwardImmediate", "4001"},
                            {"forwardOnBusy", "4002"},
                            {"forwardNoAnswer", "4003"},
                            {"driver", "SIP"}},
                           {}),
              DeviceSnapshotImage(0));
}

// ---- against the simulated server ----

class CallInfoSim : public SimFixture {};

// The path of the tests above, this time over a connection: the scenario sends a call with three
// packets, the reader collects them inside the event, and a request is then sent back for the same
// call.
TEST_F(CallInfoSim, ThreePacketsReadInOrderThenNone) {
    // The scenario has to be filled before StartServer so that the server has it from the
    // beginning.
    Scenario["events"] = QJsonArray{QJsonObject{
        {"after", 3},
        {"send",
         QJsonObject{{"kind", "callInfo"},
                     {"invokeId", 0},
                     {"callStatus", 2},
                     {"callInformation", QJsonObject{{"CallIdentifier", 4711}, {"CallCLI", "0201234567"}}},
                     {"packets",
                      QJsonArray{QJsonObject{{"type", 0}, {"label", "Console_CallForName"}, {"data", "Ann"}},
                                 QJsonObject{{"type", 1}, {"label", "Console_CallReason"}, {"data", "Sales"}},
                                 QJsonObject{{"type", 0}, {"label", "PARKED_BY"}, {"data", ""}}}}}}}};
    StartServer();
    PacketReader reader;
    // Attached before the login, because the scenario's event may arrive at any time once the
    // session is running.
    reader.Attach(Rec);
    LogIn();
    ASSERT_TRUE(WaitEvent(30));
    EXPECT_EQ(Agent->CallIdentifier(), 4711);
    EXPECT_EQ(Agent->CallCLI(), "0201234567");
    // The type is not a running number, as 0, 1, 0 shows; the order is that of the record, and the
    // last packet has empty data without ending the reading early.
    EXPECT_EQ(reader.Read, (std::vector<Packet>{{0, 0, "Console_CallForName", "Ann"},
                                                {0, 1, "Console_CallReason", "Sales"},
                                                {0, 0, "PARKED_BY", ""},
                                                {1, 0, {}, {}}}));
    int32_t id = 0;
    ASSERT_EQ(Agent->ICDAttachDataPacket(id, 4711, 0, "Console_HeldNotes", "call back", {}), ICDRC_SUCCESS);
    // Other confirmations may already have arrived, so waiting for any event 2 would not be
    // enough; the wait goes on until the last one carries this request's id. The pointer is tested
    // first because there may be no such event yet.
    ASSERT_TRUE(WaitFor([&] { return Last(2) && Last(2)->InvokeIdentifier == id; }));
}

} // namespace
