// Messages on monitored devices: what the status window's Reclaim and sort order read of them, and how a
// message of a device call snapshot becomes one.

#include "session/calls/MessageDeviceSnapShot.h"
#include "ct_client/CallInfoRecords.h"
#include "session/calls/AgentEvents.h"
#include "support/FakeCallsServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct ReclaimCase {
    int32_t State;
    int32_t CallID;
    bool InServiceQueue;
    bool Reclaimable;
};

class MessageReclaim : public ::testing::TestWithParam<ReclaimCase> {};

TEST_P(MessageReclaim, FollowsStateCallAndServiceQueue) {
    const ReclaimCase& c = GetParam();
    TMessageDeviceSnapShot message;
    message.MessageState = c.State;
    message.SetMessageCallID(c.CallID);
    message.InServiceQueue = c.InServiceQueue;
    EXPECT_EQ(message.CanReclaim(), c.Reclaimable);
}

INSTANTIATE_TEST_SUITE_P(Table, MessageReclaim,
                         ::testing::Values(ReclaimCase{0, 0, false, true},   // no call
                                           ReclaimCase{0, -5, false, true},  // negative: no call
                                           ReclaimCase{0, 1, false, false},  // a call not waiting
                                           ReclaimCase{0, 1, true, true},    // its call is in the queue
                                           ReclaimCase{2, 77, true, true},   // any other live kind
                                           ReclaimCase{1, 0, false, false},  // dropped message
                                           ReclaimCase{1, 1, true, false})); // dropped, even when queued

TEST(MessageSortKey, IsTheOrderInHexThenTheFlag) {
    struct {
        int32_t Order;
        bool Flag;
        const char* Key;
    } const table[] = {
        {0, false, "0001"},   {10, true, "0A00"},        {255, false, "FF01"},
        {256, true, "10000"}, {-1, false, "FFFFFFFF01"},
    };
    for (const auto& row : table) {
        TMessageDeviceSnapShot message;
        message.OrderValue = row.Order;
        message.OrderFlag = row.Flag;
        QString key;
        message.GetSortKey(key);
        EXPECT_EQ(key, row.Key) << row.Order;
    }
    // A flagged message sorts before an unflagged one of the same order.
    TMessageDeviceSnapShot flagged, plain;
    flagged.OrderValue = plain.OrderValue = 3;
    flagged.OrderFlag = true;
    QString a, b;
    flagged.GetSortKey(a);
    plain.GetSortKey(b);
    EXPECT_LT(a, b);
}

class MessageSnapshotEvent : public ::testing::Test {
protected:
    void SetUp() override {
        CallsConnection.IsFailoverInProgressFn = [this] { return Failover; };
        CallsHost.AddDeviceSnapShotEventFn = [this](std::unique_ptr<TObject>& snapshot) {
            Kept.push_back(std::move(snapshot));
        };
        Record.ElementType = 3;
        Record.InstanceReference = "INST1";
        Record.Device = "2001";
        Record.Text = "Call Reception";
        Record.Kind = 2;
        Record.Value1 = 501;
        Record.Value2 = 7;
        Record.ByteValue = 1;
        Record.Text1 = "Ann";
        Record.Text2 = "Sales";
    }
    void Raise() {
        TAgentEventProps props;
        props.EventObject = &Record;
        EVT_Process_MessageDevice_SnapShot(props);
    }

    TDeviceMessageSnapshot Record;
    sessiontest::FakeCallsHost CallsHost;
    sessiontest::FakeCallsConnection CallsConnection;
    TScopedService<ICallsHost> CallsHostScope{&CallsHost};
    TScopedService<ICallsConnection> CallsConnectionScope{&CallsConnection};
    bool Failover = false;
    std::vector<std::unique_ptr<TObject>> Kept;
};

TEST_F(MessageSnapshotEvent, EveryFieldOfTheMessageReachesItsOwnCopy) {
    Raise();
    Record.Text = "changed"; // the agent reuses its record object
    ASSERT_EQ(Kept.size(), 1u);
    auto* message = dynamic_cast<TMessageDeviceSnapShot*>(Kept.front().get());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->DDID, "2001");
    EXPECT_EQ(message->MessageCallID(), 501);
    EXPECT_EQ(message->MessageState, 2);
    EXPECT_EQ(message->MessageText, "Call Reception");
    EXPECT_EQ(message->OrderValue, 7);
    EXPECT_TRUE(message->OrderFlag);
    EXPECT_EQ(message->Text1, "Ann");
    EXPECT_EQ(message->Text2, "Sales");
    EXPECT_FALSE(message->InServiceQueue); // set later by the resource that keeps it
}

TEST_F(MessageSnapshotEvent, NothingDuringAFailoverOrWithoutARecord) {
    Failover = true;
    Raise();
    EXPECT_TRUE(Kept.empty());
    Failover = false;
    TICDDeviceCallSnapshot call; // a call snapshot is not a message
    TAgentEventProps props;
    props.EventObject = &call;
    EVT_Process_MessageDevice_SnapShot(props);
    props.EventObject = nullptr;
    EVT_Process_MessageDevice_SnapShot(props);
    EXPECT_TRUE(Kept.empty());
}

} // namespace
