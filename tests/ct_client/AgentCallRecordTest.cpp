// The call record handed to the call information events: one object holding what the getters show, the
// device the record names, and its data packets, read from the record in order inside the event and never
// after it.

#include "CtSimSupport.h"
#include "RequestSupport.h"

#include "ct_client/AgentCallRecord.h"

#include <QVariant>

using namespace cttest;

namespace {

// One row is one call field, read two ways: as a data member of the record and through the getter
// of the agent. Both answers go into a QVariant, so numbers and texts can share one table and one
// comparison.
struct Field {
    const char* Name;
    QVariant Expected; // the fixture's value
    QVariant (*FromRecord)(const TICDAgentCallRecord&);
    QVariant (*FromAgent)(const TICDAgent&);
};

// The one name becomes the trace label, the member r.name and the getter a.name(), so a row
// compiles only while record and agent spell the field alike. The lambdas capture nothing, which
// is what lets them convert to the plain function pointers of Field.
#define CALL_FIELD(name, expected)                                                                           \
    Field {                                                                                                  \
#name, QVariant(expected),                                                                           \
            [](const TICDAgentCallRecord&                                                                    \
                   r) { return QVariant(r.name); }, [](const TICDAgent& a) { return QVariant(a.name()); }    \
    }

// Every field of agent_call_info.hex (the values its simulated-server form gives in CallInfoTest).
const Field Fields[] = {
    CALL_FIELD(CallCategory, 3),
    CALL_FIELD(CallStatus, 8),
    CALL_FIELD(CallInstance, 1),
    CALL_FIELD(CallData, 27),
    CALL_FIELD(CallCause, -1),
    CALL_FIELD(CallQueuedTime, 12),
    CALL_FIELD(CallApplicationID, "APP-1"),
    CALL_FIELD(CallIdentifier, 70001),
    CALL_FIELD(CallPort, "P12"),
    CALL_FIELD(CallPortDN, "5012"),
    CALL_FIELD(CallTrunk, "TRK3"),
    CALL_FIELD(CallOriginal_CLI, "0201234567"),
    CALL_FIELD(CallOriginal_CLIName, "Original Caller"),
    CALL_FIELD(CallCLI, "0201234568"),
    CALL_FIELD(CallCLIName, "Caller"),
    CALL_FIELD(CallOriginal_DDI, "5000"),
    CALL_FIELD(CallOriginal_DDIName, "Reception"),
    CALL_FIELD(CallDDI, "5001"),
    CALL_FIELD(CallDDIName, "Front desk"),
    CALL_FIELD(CallInstigation, "4001"),
    CALL_FIELD(CallInstigationName, "Agent Four"),
    CALL_FIELD(CallPriority, 3),
    CALL_FIELD(CallType, ICDAC_TYPE_INBOUND),
    CALL_FIELD(CallOrigin, ICDAC_ORIGIN_EXTERNAL),
    CALL_FIELD(CallSourceUnique, "SRC1"),
    CALL_FIELD(CallSourceData, "src data"),
    CALL_FIELD(CallDestinationUnique, "DST1"),
    CALL_FIELD(CallDestinationData, ""),
    CALL_FIELD(CallLastSystemQueue, "Q-MAIN"),
    CALL_FIELD(CallDDITag, "ddi tag"),
    CALL_FIELD(CallCLITag, "cli tag"),
    CALL_FIELD(CallCLIRefData, "ref"),
    CALL_FIELD(CallFilterUnique, "F9"),
    CALL_FIELD(CallRoutingTag, "!VIP"),
    CALL_FIELD(CallInstigationData, "inst"),
    CALL_FIELD(CallInstanceData, -1),
    CALL_FIELD(CallResourceGroup, "RRG-A"),
};

#undef CALL_FIELD

using Packets = std::vector<TCallDataPacket>;

// Reads the handed record's packets until it has none; stops at an unreadable one.
Packets ReadAll(const TICDAgentCallRecord& record, bool* unreadable = nullptr) {
    Packets read;
    TCallDataPacket packet;
    // The bound makes a record that never runs out fail its comparison with eleven or more
    // expected packets missing, instead of hanging the test.
    for (int i = 0; i < 10; ++i) {
        const TICDAgentCallRecord::TPacketRead result = record.ReadPacket(packet);
        // Written on each pass, so the caller gets the outcome of the last read only: false after
        // prNone, true when the loop ended on a packet that could not be read.
        if (unreadable) *unreadable = result == TICDAgentCallRecord::prUnreadable;
        if (result != TICDAgentCallRecord::prPacket) break;
        read.push_back(packet);
    }
    return read;
}

TEST(AgentCallRecord, TheHandedRecordHoldsWhatTheGettersShowAndItsPacketsInOrder) {
    AgentRecorder rec;
    TICDAgentCallRecord handed;
    Packets packets;
    // The comparison and the reading happen inside the handler because the packets can be read
    // only while the event runs.
    rec.OnEvent = [&](TICDAgent* agent, int32_t event) {
        if (event != aeCallInformation) return;
        const TICDAgentCallRecord& call = agent->CallRecord();
        for (const Field& f : Fields) {
            SCOPED_TRACE(f.Name);
            // This shows only that record and getter agree. Both could be wrong in the same way,
            // so the copy is compared with the fixture's values further down.
            EXPECT_EQ(f.FromRecord(call), f.FromAgent(*agent));
        }
        EXPECT_EQ(call.DeviceDDID, agent->EventDDID());
        EXPECT_EQ(call.CallPackets, 2);
        // Checked before the first read, while nothing has been taken from the record yet.
        EXPECT_EQ(call.PacketsLeft(), agent->CallPackets());
        // The copy is made before ReadAll, while both packets are still unread. That order gives
        // the later check its meaning: a copy made after the reading would be empty anyway.
        handed = call;
        packets = ReadAll(call);
    };
    CapturingAgent agent({}, rec.EventSink());
    Receive(agent, HexFixture("agent_call_info.hex"));
    // Exactly one event also proves that the handler ran, so handed is not just a default object.
    ASSERT_EQ(rec.Codes(), std::vector<int32_t>{aeCallInformation});
    for (const Field& f : Fields) {
        SCOPED_TRACE(f.Name);
        EXPECT_EQ(f.FromRecord(handed), f.Expected);
    }
    EXPECT_EQ(handed.DeviceDDID, "01179460000");
    // The second packet has a label but empty data and still counts as a packet; only prNone ends
    // the list.
    EXPECT_EQ(packets, (Packets{{0, "Console_CallReason", "Billing"}, {1, "PARKED_BY", ""}}));

    // After the event the record keeps its call but no packets: neither it nor the agent reads one.
    const TICDAgentCallRecord& after = agent.CallRecord();
    EXPECT_EQ(after.CallIdentifier, 70001);
    EXPECT_EQ(after.PacketsLeft(), 0);
    EXPECT_TRUE(ReadAll(after).empty());
    EXPECT_TRUE(ReadAll(handed).empty()) << "a copy made inside the event is read out as well";
    int32_t type = 0;
    QString label, data;
    // GetDataPacket answers 1 when there is no packet to give and 0 when it filled its arguments,
    // as the next test shows.
    EXPECT_EQ(after.GetDataPacket(type, label, data), 1);
    EXPECT_EQ(agent.GetDataPacket(type, label, data), 1);
}

// Reads alternately through record and agent. With two packets, the record takes the first, the
// agent gets the second, and then both report the end, which two separate read positions could not
// produce.
TEST(AgentCallRecord, TheRecordAndTheAgentReadThePacketsFromOnePlace) {
    AgentRecorder rec;
    Packets fromRecord;
    std::vector<QString> fromAgent;
    rec.OnEvent = [&](TICDAgent* agent, int32_t) {
        TCallDataPacket packet;
        // A failed ASSERT leaves only this lambda, not the test. The checks on the collected
        // packets after Receive catch that case.
        ASSERT_EQ(agent->CallRecord().ReadPacket(packet), TICDAgentCallRecord::prPacket);
        fromRecord.push_back(packet);
        int32_t type = 0;
        QString label, data;
        ASSERT_EQ(agent->GetDataPacket(type, label, data), 0);
        fromAgent.push_back(label);
        EXPECT_EQ(agent->CallRecord().ReadPacket(packet), TICDAgentCallRecord::prNone);
        EXPECT_EQ(agent->GetDataPacket(type, label, data), 1);
    };
    CapturingAgent agent({}, rec.EventSink());
    Receive(agent, HexFixture("agent_call_info.hex"));
    ASSERT_EQ(rec.Codes(), std::vector<int32_t>{aeCallInformation});
    EXPECT_EQ(fromRecord, (Packets{{0, "Console_CallReason", "Billing"}}));
    EXPECT_EQ(fromAgent, std::vector<QString>{"PARKED_BY"});
}

TEST(AgentCallRecord, APacketPastTheRecordIsUnreadableAndNothingIsTaken) {
    QByteArray fixture = HexFixture("agent_call_info.hex");
    // The second packet's label count runs past the record; the next record follows at once.
    qToLittleEndian<int32_t>(40, fixture.data() + 688);
    AgentRecorder rec;
    Packets read;
    bool unreadable = false;
    // Starts at a value no count can have, so a handler that never ran cannot pass for one that
    // left a packet.
    int32_t left = -1;
    rec.OnEvent = [&](TICDAgent* agent, int32_t event) {
        if (event != aeCallInformation) return;
        read = ReadAll(agent->CallRecord(), &unreadable);
        // Two packets less the one read leaves 1: the failed read does not lower the count.
        left = agent->CallRecord().PacketsLeft();
        TCallDataPacket packet;
        EXPECT_EQ(agent->CallRecord().ReadPacket(packet), TICDAgentCallRecord::prUnreadable)
            << "the failed packet stays where it was";
    };
    CapturingAgent agent({}, rec.EventSink());
    // The extra record puts real bytes right behind the damaged one. A reader that checked only
    // the end of the buffer would take them as label text, so the limit tested is the end of the
    // record.
    Receive(agent, fixture + Bytes().Header(1, 1, 0x70000001).I32(0).Data());
    ASSERT_FALSE(rec.Events.empty());
    EXPECT_EQ(read, (Packets{{0, "Console_CallReason", "Billing"}}));
    EXPECT_TRUE(unreadable);
    EXPECT_EQ(left, 1);
}

TEST(AgentCallRecord, ASiblingRecordNamesTheSiblingDevice) {
    AgentRecorder rec;
    QString device;
    Packets packets;
    // The packets are kept here because they are gone after the event, while the call's fields are
    // still read from the agent below.
    rec.OnEvent = [&](TICDAgent* agent, int32_t) {
        device = agent->CallRecord().DeviceDDID;
        packets = ReadAll(agent->CallRecord());
    };
    CapturingAgent agent({}, rec.EventSink());
    ctsim::TCtSimRecordKinds kinds;
    Receive(agent,
            kinds.Encode({{"kind", "siblingCallInfo"},
                          {"invokeId", 7},
                          {"callStatus", 4},
                          {"deviceDDID", "2002"},
                          {"callInformation", QJsonObject{{"CallIdentifier", 88}}},
                          {"packets", QJsonArray{QJsonObject{{"type", 0}, {"label", "L"}, {"data", "D"}}}}},
                         {}));
    ASSERT_EQ(rec.Codes(), std::vector<int32_t>{aeSiblingCallInformation});
    EXPECT_EQ(device, "2002");
    EXPECT_EQ(agent.SiblingDeviceDDID(), "2002");
    EXPECT_EQ(agent.CallRecord().CallIdentifier, 88);
    // The status was given beside callInformation, not in it, and still ends up in the same record
    // as the call's own fields.
    EXPECT_EQ(agent.CallRecord().CallStatus, 4);
    EXPECT_EQ(packets, (Packets{{0, "L", "D"}}));
}

TEST(AgentCallRecord, TheEndOfTheSessionClearsTheRecordAsItClearsTheGetters) {
    CapturingAgent agent;
    Receive(agent, HexFixture("agent_call_info.hex"));
    // Called outside any event, with no recorder attached, so what follows looks at the state left
    // in the agent alone.
    agent.ClearSessionProperties(false);
    const TICDAgentCallRecord& call = agent.CallRecord();
    // The table's expected values no longer hold for cleared fields, so the record is compared
    // with the getters: whatever is cleared or kept must be so in both.
    for (const Field& f : Fields) {
        SCOPED_TRACE(f.Name);
        EXPECT_EQ(f.FromRecord(call), f.FromAgent(agent));
    }
    EXPECT_TRUE(call.DeviceDDID.isEmpty());
    EXPECT_EQ(call.CallIdentifier, 0);
    EXPECT_TRUE(call.CallCLI.isEmpty());
    // What the next record overwrites stays, as it always has.
    EXPECT_EQ(call.CallApplicationID, "APP-1");
    EXPECT_EQ(call.CallTrunk, "TRK3");
    EXPECT_EQ(call.CallPriority, 3);
    // The fixture's own value, which differs from the 0 a cleared number such as CallIdentifier
    // shows.
    EXPECT_EQ(call.CallInstanceData, -1);
}

} // namespace
