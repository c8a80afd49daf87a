// The configuration request: which kinds may go out before login, the record's bytes, the invoke id of a
// refused and of an unsent request, and the markers that frame the answer. The agent talks to a loopback
// peer that frames by hand.

#include "ConfigTestSupport.h"

#include "ct_client/ConfigurationRequest.h"
#include "ct_client/codes/ICDCodes.h"
#include "ct_client/codes/ICDConfigKinds.h"
#include "platform/Messages.h"
#include "support/LoopbackPeer.h"

#include <gtest/gtest.h>

using namespace cttest;

namespace {

// Keeps the platform's message pump turning until the condition holds or the limit of 20000 runs
// out. The agent and the peer live in the test's own process, so a plain blocking wait would keep
// the connection and the received records from being handled.
bool WaitUntil(const std::function<bool()>& done) {
    return platform::pumpUntil(done, 20000);
}

// Calls the admission rule directly, with no agent or connection. The rows fix how the key counts:
// an environment property passes when its key begins with CMA in upper or lower case, so "CmAaL"
// passes, "CM" is too short and "XCMA" has the letters in the wrong place. The same key on another
// kind, as with the user preferences, opens nothing.
TEST(ConfigurationRequestAdmission, OnlyServerDatabaseAndAdministratorMessageKindsBeforeLogin) {
    const struct {
        int32_t Kind;
        const char* S1;
        bool Allowed;
    } cases[] = {
        {ICDCTR_DATABASE_DETAILS, "DB1", true},
        {ICDCTR_SERVERDETAILS, "", true},
        {ICDCTR_ENVIRONMENTPROPERTY, "CMA", true},
        {ICDCTR_ENVIRONMENTPROPERTY, "cmabl", true},
        {ICDCTR_ENVIRONMENTPROPERTY, "CMABL", true},
        {ICDCTR_ENVIRONMENTPROPERTY, "CmAaL", true},
        {ICDCTR_ENVIRONMENTPROPERTY, "CM", false},
        {ICDCTR_ENVIRONMENTPROPERTY, "", false},
        {ICDCTR_ENVIRONMENTPROPERTY, "CONTACTDB", false},
        {ICDCTR_ENVIRONMENTPROPERTY, "XCMA", false},
        {ICDCTR_AGENT, "", false},
        {ICDCTR_USERPREFERENCES, "CMA", false},
        {ICDCTR_ROLE, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfigurationRequestAllowedBeforeLogin(c.Kind, c.S1), c.Allowed) << c.Kind << " " << c.S1;
}

// Members are built in the order they are declared, and the agent takes its sinks from the
// recorder, so Rec has to stand before Agent. A new agent for each test is also why invoke ids can
// be expected to start at 0x70000001.
class ConfigurationRequest : public ::testing::Test {
protected:
    ConfigurationRequest() : Agent(Rec) {}
    // An ASSERT in here leaves only this helper, and the calling test runs on. Events are cleared
    // last, after the agent reports itself connected, so that the tests can count their own events
    // from index 0.
    void Connect() {
        ASSERT_EQ(Agent.ICDConnect(IPCT_ADDRESS, QStringLiteral("127.0.0.1"), Peer.Port()), 0);
        ASSERT_TRUE(Peer.Accept());
        ASSERT_TRUE(WaitUntil([this] { return Agent.Connected(); }));
        Rec.Events.clear(); // the connection's own event
    }

    testsupport::LoopbackPeer Peer;
    AgentRecorder Rec;
    ConfigAgent Agent;
};

TEST_F(ConfigurationRequest, EmptyKeysMakeThe22ByteRecord) {
    Connect();
    int32_t id = -1;
    // An empty text still costs its two-byte count: 8 for the header, 4 + 4 for kind and count,
    // and 3 * 2 for the keys make 22.
    ASSERT_EQ(Agent.ICDGetConfigurationInfo(id, ICDCTR_AGENT, "", 1000), ICDRC_SUCCESS);
    const QByteArray expected = Bytes()
                                    .U16(60)         // record type
                                    .U16(0)          // status
                                    .U32(0x70000001) // the first invoke id
                                    .I32(1)          // kind
                                    .I32(1000)       // count
                                    .U16(0)          // S1
                                    .U16(0)          // S2
                                    .U16(0);         // S3
    EXPECT_EQ(Peer.Next(), expected);
    EXPECT_EQ(id, 0x70000001);

    // The counts before the keys are in bytes, not characters: "GI1" has 3 characters and is
    // announced as 6, "INST" has 4 and is announced as 8.
    ASSERT_EQ(Agent.ICDGetConfigurationInfoEx(id, ICDCTR_PERMISSIONGROUPINSTANCES, "GI1", "INST", "GRP1", 1),
              ICDRC_SUCCESS);
    EXPECT_EQ(Peer.Next(), Bytes()
                               .Header(60, 0, 0x70000002)
                               .I32(71)
                               .I32(1)
                               .U16(6)
                               .Utf16("GI1")
                               .U16(8)
                               .Utf16("INST")
                               .U16(8)
                               .Utf16("GRP1")
                               .Data());
    EXPECT_EQ(id, 0x70000002);
}

TEST_F(ConfigurationRequest, BeforeLoginRefusedRequestsSendNothingAndKeepTheInvokeId) {
    Connect();
    Agent.SetLoggedIn(false);
    const struct {
        int32_t Kind;
        const char* S1;
        int32_t Result;
    } cases[] = {
        {ICDCTR_ENVIRONMENTPROPERTY, "CONTACTDB", ICDRC_FAILURE}, {ICDCTR_AGENT, "", ICDRC_FAILURE},
        {ICDCTR_DATABASE_DETAILS, "DB1", ICDRC_SUCCESS},          {ICDCTR_SERVERDETAILS, "", ICDRC_SUCCESS},
        {ICDCTR_ENVIRONMENTPROPERTY, "cmabl", ICDRC_SUCCESS},
    };
    // The two refused rows come first, so the first allowed row must still get 0x70000001. The
    // three allowed rows then take 0x70000001 to 0x70000003.
    uint32_t next = 0x70000001;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.S1);
        // A value no request would hand out, so that an untouched output can be told from one that
        // was set.
        int32_t id = 12345;
        EXPECT_EQ(Agent.ICDGetConfigurationInfo(id, c.Kind, c.S1, 1), c.Result);
        if (c.Result == ICDRC_FAILURE) {
            EXPECT_EQ(id, 12345);
            continue;
        }
        const QByteArray sent = Peer.Next();
        // 22 bytes is the size with three empty keys; stopping here on less keeps the reads at
        // offsets 4 and 8 inside the record.
        ASSERT_GE(sent.size(), 22);
        EXPECT_EQ(qFromLittleEndian<int32_t>(sent.constData() + 8), c.Kind);
        // Refused requests took no invoke id.
        EXPECT_EQ(qFromLittleEndian<uint32_t>(sent.constData() + 4), next);
        EXPECT_EQ(id, int32_t(next++));
    }
}

// Differs from a refusal, which leaves the caller's variable alone. Here the request is admitted
// and gets number 0x70000001, then the send fails and the variable is set to 0. The next request
// therefore carries 0x70000002.
TEST_F(ConfigurationRequest, AFailedSendLeavesInvokeIdZeroYetUsesUpTheNumber) {
    int32_t id = 12345;
    EXPECT_EQ(Agent.ICDGetConfigurationInfo(id, ICDCTR_QUEUE, "", 1000), ICDRC_FAILURE); // not connected
    EXPECT_EQ(id, 0);
    Connect();
    ASSERT_EQ(Agent.ICDGetConfigurationInfo(id, ICDCTR_QUEUE, "", 1000), ICDRC_SUCCESS);
    EXPECT_EQ(id, 0x70000002);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(Peer.Next().constData() + 4), 0x70000002u);
}

TEST_F(ConfigurationRequest, MarkersFrameTheAnswerWithoutAnObject) {
    Connect();
    int32_t id = 0;
    ASSERT_EQ(Agent.ICDGetConfigurationInfo(id, ICDCTR_SPEEDDIALS, "", 1000), ICDRC_SUCCESS);
    const uint32_t invoke = uint32_t(id);
    // Three records go out as one message of 8 + 356 + 8 bytes, so the agent has to step over the
    // start marker and the fixed record by their sizes to reach the end marker. All three carry
    // the request's invoke id, which is what ties the events to it.
    Peer.Send(Bytes().Header(61, 2, invoke).Data() +
              FixedBytes(192, 356, 2, invoke).Text(8, 20, "SD000001").Text(48, 102, "0201234567").Data() +
              Bytes().Header(62, 2, invoke).Data());
    ASSERT_TRUE(WaitUntil([this] { return Rec.Events.size() >= 3; }));
    const struct {
        int32_t EventType;
        bool HasObject;
    } expected[] = {
        {ICDCTE_CONFIGURATION_START, false}, {ICDCTE_SPEED_DIALS, true}, {ICDCTE_CONFIGURATION_END, false}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Rec.Events[i].Event, 17);
        EXPECT_EQ(Rec.Events[i].EventType, expected[i].EventType);
        EXPECT_EQ(Rec.Events[i].InvokeIdentifier, id);
        EXPECT_EQ(Rec.Events[i].EventObject != nullptr, expected[i].HasObject);
    }
}

TEST_F(ConfigurationRequest, PermissionChangesAskForTheOneRecordAgain) {
    Connect();
    // The record is handed straight to the agent without passing through the peer, and its 72
    // bytes are stated again as the length. The permissions must exist before the change below,
    // which is matched against community COM1.
    Agent.ClientReceiveEvent(
        nullptr, FixedBytes(250, 72).Text(8, 20, "COM1").Text(28, 40, "GRP1").U8(68, 1).Data().constData(),
        72);
    ASSERT_NE(Agent.Permissions(), nullptr);
    // Sets the event fields as a received change would leave them. The first two references become
    // S1 and S2 of the request, and the count is 1 because a single record is wanted.
    Agent.SetChange(ICDCTE_COMMUNITYELEMENT, ICDDS_ADD, "COM1", "RES", "");
    Agent.ProcessPermissionsChangeEvent();
    EXPECT_EQ(Peer.Next(), Bytes()
                               .Header(60, 0, 0x70000001)
                               .I32(ICDCTR_COMMUNITYELEMENTS)
                               .I32(1)
                               .U16(8)
                               .Utf16("COM1")
                               .U16(6)
                               .Utf16("RES")
                               .U16(0)
                               .Data());
    // Another community's change asks for nothing.
    Agent.SetChange(ICDCTE_COMMUNITYDETAIL, ICDDS_AMEND, "COM2", "", "");
    Agent.ProcessPermissionsChangeEvent();
    // Silence is proved without waiting: the next record the peer reads must be this request with
    // id 0x70000002. Had the COM2 change asked for anything, that number would already be taken.
    int32_t id = 0;
    ASSERT_EQ(Agent.ICDGetConfigurationInfo(id, ICDCTR_AGENT, "", 1), ICDRC_SUCCESS);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(Peer.Next().constData() + 4), 0x70000002u);
}

} // namespace
