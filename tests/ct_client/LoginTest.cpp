// Login, logout and password change: the request bytes against images written from the tables, the
// replies decoded from hand-written images (which the simulated server writes byte for byte), and the
// whole exchange against the simulated server: hashed login, refusals, pass-phrase change and logout.

#include "CtSimSupport.h"
#include "RequestSupport.h"

#include "ct_client/LoginRecords.h"
#include "platform/UserName.h"
#include "settings/QelStartupConfigU.h"

#include <pwd.h>
#include <unistd.h>

using namespace cttest;

namespace {

// Expected hashes come from the simulator's own crypto class with the client's salt, so the tests
// compare two code paths that share only that salt. The result is 128 characters, which take 256
// bytes as UTF-16.
QString HashOf(const QString& password) {
    return ctsim::TCtSimCrypto::PasswordHash(password, TCryptoEnvironment::PasswordSalt());
}

// ---- login request ----

class LoginRequest : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp, so without the built library no agent is made and the test
    // body does not run. TearDown still runs, and resetting a null Agent does nothing.
    void SetUp() override {
        if (BuiltCryptoLibrary().isEmpty()) GTEST_SKIP() << "the crypto library is not built";
        // The library scope has to exist before the agent is constructed, because the agent's
        // crypto environment is expected to have the library loaded as soon as the constructor is
        // done.
        FLibrary = std::make_unique<CryptoLibraryScope>(BuiltCryptoLibrary());
        Agent = std::make_unique<CapturingAgent>([](QObject*, const QString&) {});
        ASSERT_TRUE(Agent->CryptoEnvironment()->LibraryLoaded());
        Agent->SetConnected(true);
    }
    // The agent goes before the library scope, which lives until the fixture itself is destroyed.
    // An agent must not outlive the library its crypto environment uses.
    void TearDown() override { Agent.reset(); }

    // Fills in the values that stay the same in these tests: the MAC address and line index 1. An
    // empty token is passed as a null secret, which selects the password login. With hash set to
    // false the caller asks for the password in clear. The id is written by the agent, on failure
    // too.
    int32_t Login(int32_t& id, const QString& name, const QString& password, const QString& extension,
                  int32_t phoneType = 1, const QString& token = {}, bool hash = true) {
        return Agent->ConsoleAgentLoginEx(id, name, Secret(password), extension,
                                          QStringLiteral("SEP001122334455"), phoneType, 1,
                                          token.isEmpty() ? nullptr : Secret(token), hash);
    }

    // Declared before Agent so that, even without TearDown, reverse destruction order would
    // release the agent first.
    std::unique_ptr<CryptoLibraryScope> FLibrary;
    std::unique_ptr<CapturingAgent> Agent;
};

// The id passed in as 5 is overwritten, since it is output only; the first request of a new agent
// gets 0x70000001. The offsets follow from the field widths: the name has 256 UTF-16 units from
// byte 10, so the MAC address starts at 10 + 512 = 522. The hash starts at 4748, straight after
// the fixed part, and makes the message 4748 + 256 = 5004 bytes long.
TEST_F(LoginRequest, PasswordLoginCarriesTheHashAfterTheFixedPart) {
    int32_t id = 5;
    ASSERT_EQ(Login(id, "operator1", "Secret-1", "2001"), ICDRC_SUCCESS);
    EXPECT_EQ(uint32_t(id), 0x70000001u);
    const QString hash = HashOf("Secret-1");
    ASSERT_EQ(hash.size(), 128);
    const QByteArray expected = Image(4748 + 256)
                                    .Header(3, 0, 0x70000001)
                                    .U16(8, 4)                    // client type: console
                                    .Text(10, "operator1")        // login name
                                    .Text(522, "SEP001122334455") // MAC address
                                    .U8(4652, 2)                  // login option
                                    .Text(4654, "2001")           // extension
                                    .I32(4736, 1)                 // phone type
                                    .I32(4740, 1)                 // line index
                                    .U16(4744, 256)               // password part bytes
                                    .Text(4748, hash);            // PBKDF2 hash, UTF-16
    ExpectSameBytes(Agent->Last(), expected);
}

// With a token the message ends at byte 4748, and no password length is written at 4744. The login
// name still goes out beside the token, although the password passed in is empty.
TEST_F(LoginRequest, TokenLoginSendsTheTokenAndNoPasswordPart) {
    int32_t id = 0;
    ASSERT_EQ(Login(id, "operator1", {}, "2001", 1, "eyJ0b2tlbiI6IjEifQ"), ICDRC_SUCCESS);
    const QByteArray expected = Image(4748)
                                    .Header(3, 0, 0x70000001)
                                    .U16(8, 4)
                                    .Text(10, "operator1")
                                    .Text(522, "SEP001122334455")
                                    .Text(554, "eyJ0b2tlbiI6IjEifQ") // single sign-on token
                                    .U8(4652, 2)
                                    .Text(4654, "2001")
                                    .I32(4736, 1)
                                    .I32(4740, 1);
    ExpectSameBytes(Agent->Last(), expected);
}

// Each text field keeps its last unit for the terminator: 256 units carry 255 characters of the
// name and 41 units carry 40 of the extension. A phone type outside 1 to 3 becomes 1, as the rows
// with 0, 4 and -1 show, while 2 and 3 pass unchanged.
TEST_F(LoginRequest, FieldsAreCutAndClampedAsTheTableSays) {
    struct Case {
        QString Name;
        QString Password;
        QString Extension;
        int32_t PhoneType;
        QString SentName;
        QString SentExtension;
        int32_t SentPhoneType;
    };
    const QString longName(300, QLatin1Char('n'));
    // Ten digits five times give 50 characters, ten more than the field takes, so the cut has to
    // show.
    const QString longExtension = QStringLiteral("1234567890").repeated(5);
    const Case cases[] = {
        {"op", "pw", "2001", 0, "op", "2001", 1},
        {"op", "pw", "2001", 4, "op", "2001", 1},
        {"op", "pw", "2001", 3, "op", "2001", 3},
        {"op", "pw", "2001", -1, "op", "2001", 1},
        {longName, "pw", longExtension, 2, longName.left(255), longExtension.left(40), 2},
        // An empty password is sent as the hash of the empty text.
        {"op", "", "2001", 1, "op", "2001", 1},
    };
    // One agent serves all the rows, so what is checked is the newest message, not the first one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name.left(10).toStdString() + " " + std::to_string(c.PhoneType));
        int32_t id = 0;
        ASSERT_EQ(Login(id, c.Name, c.Password, c.Extension, c.PhoneType), ICDRC_SUCCESS);
        const QByteArray sent = Agent->Last();
        // The size is the same in each row, the empty password included: a hash is 128 characters
        // long whatever the length of the password.
        ASSERT_EQ(sent.size(), 4748 + 256);
        EXPECT_EQ(WideAt(sent, 10, 256), c.SentName);
        // The name's 256th unit lies at 10 + 255 * 2 = 520. For the 300-character name this is the
        // place where an uncut text would run on towards the MAC address at 522.
        EXPECT_EQ(qFromLittleEndian<uint16_t>(sent.constData() + 520), 0) << "the name's terminator";
        EXPECT_EQ(WideAt(sent, 4654, 41), c.SentExtension);
        EXPECT_EQ(qFromLittleEndian<int32_t>(sent.constData() + 4736), c.SentPhoneType);
        // The hash fills its 256 bytes completely, so exactly 128 characters are read and no
        // terminator is expected after them.
        EXPECT_EQ(WideAt(sent, 4748, 128), HashOf(c.Password));
    }
}

// The id is set to 9 before the calls to show what a failure does to it. A failed login sets it to
// 0, whereas a refused logout or password change leaves the caller's value alone.
TEST_F(LoginRequest, WhatIsNotSent) {
    int32_t id = 9;
    // A password in clear is never sent.
    EXPECT_EQ(Login(id, "op", "pw", "2001", 1, {}, false), ICDRC_FAILURE);
    EXPECT_EQ(id, 0);
    Agent->SetConnected(false);
    id = 9;
    EXPECT_EQ(Login(id, "op", "pw", "2001"), ICDRC_FAILURE);
    EXPECT_EQ(id, 0);
    Agent->SetConnected(true);
    // Here the agent is connected and hashing is on, so the failure comes from the send itself. It
    // must be reported like the others, with the id back at 0.
    Agent->Refuse = true;
    id = 9;
    EXPECT_EQ(Login(id, "op", "pw", "2001"), ICDRC_FAILURE);
    EXPECT_EQ(id, 0);
    // Covers all three failed logins above at once: none of them may have left a message behind.
    EXPECT_TRUE(Agent->Sent.empty());

    // Logout and password change need a login.
    id = 9;
    EXPECT_EQ(Agent->ICDAgentLogout(id), ICDRC_FAILURE);
    EXPECT_EQ(Agent->ICDAgentPasswordChange(id, Secret("a"), Secret("b")), ICDRC_FAILURE);
    EXPECT_EQ(id, 9);
    Agent->Refuse = false;
    // The login state is set directly, without a login exchange. That is enough for a logout,
    // whose whole message is the 8-byte header with the id the call has just handed out.
    Agent->SetLoggedIn(true);
    ASSERT_EQ(Agent->ICDAgentLogout(id), ICDRC_SUCCESS);
    ExpectSameBytes(Agent->Last(), Image(8).Header(4, 0, uint32_t(id)));
    // Without a handshake there is no session key to carry the new password.
    EXPECT_EQ(Agent->ICDAgentPasswordChange(id, Secret("a"), Secret("b")), ICDRC_FAILURE);
    // A change that could not be sent must not be recorded as pending, because a pending change
    // makes the agent refuse the next one.
    EXPECT_EQ(Agent->PendingPasswordChange(), 0u);
}

// ---- replies ----

// Login reply of the table, every field set.
QByteArray LoginReplyImage(uint16_t type) {
    // The type is a parameter because login (3) and logout (4) replies share one 1768-byte layout.
    // Neighbouring numbers differ, such as 5 and 6 at 1206 and 1208, so that two swapped fields
    // are noticed. The option word at 1644 is 512 + 1024 = 1536, which is bits 9 and 10. Code that
    // changes a value here must change LoginReplyJson as well, since the two are compared byte for
    // byte.
    return Image(1768)
        .Header(type, 2, 0x70000004)
        .U16(8, 7)                         // login result detail
        .Text(10, "AG0001")                // client reference
        .Text(30, "2001")                  // extension
        .Text(112, "0123452001")           // device DDI
        .Text(194, "SEP001122334455")      // MAC address
        .Text(226, "Reception phone")      // device description
        .Text(484, "PT-1")                 // partition
        .Text(566, "Internal")             // partition description
        .Text(668, "CSS-1")                // calling search space
        .Text(750, "Local calls")          // its description
        .I32(852, 2)                       // line index
        .Text(856, "First Operator")       // full name
        .Text(958, "0123450000")           // DDI
        .Text(1040, "0123459999")          // virtual DDI
        .U16(1122, 3)                      // security level
        .Text(1124, "0800123")             // remote access number
        .U16(1206, 5)                      // device configuration
        .U16(1208, 6)                      // call delivery mode
        .U8(1210, 1)                       // remote processing
        .U16(1212, 20)                     // forward-no-answer delay
        .Text(1214, "BR1")                 // web directory branch
        .Text(1234, "DP1")                 // web directory department
        .Text(1254, "DOMAIN\\op1")         // web directory Windows login
        .Text(1316, "2001")                // web directory extension
        .Text(1418, "RRG-KEY")             // resource group key
        .Text(1492, "ROLE-KEY")            // role key
        .Text(1570, "CONTACT-REF")         // contact reference
        .U32(1644, (1u << 9) | (1u << 10)) // ClearHeldCallsInd, ConsoleInd
        .U8(1671, 1)                       // password must be reset
        .I32(1672, 2)                      // credential reason type
        .I32(1676, 3)                      // warning message count
        .I64(1680, int64_t(1) << 40)       // time left
        .I32(1688, 15)                     // idle time-out, minutes
        .Text(1692, "POLICY-KEY")          // credential policy key
        .U8(1766, 1);                      // account disabled
}

// The same values as LoginReplyImage, in the form the simulated server encodes. Options are given
// by name, and the encoder has to turn them into bits 9 and 10. The time left is a double because
// JSON numbers are doubles; 2^40 is below 2^53, so it survives exactly. The kind is left out for
// the caller to add.
QJsonObject LoginReplyJson() {
    return QJsonObject{{"invokeId", 0x70000004},
                       {"resultDetail", 7},
                       {"clientReference", "AG0001"},
                       {"extension", "2001"},
                       {"ddid", "0123452001"},
                       {"macAddress", "SEP001122334455"},
                       {"deviceDesc", "Reception phone"},
                       {"partitionIdentifier", "PT-1"},
                       {"partitionDesc", "Internal"},
                       {"cssIdentifier", "CSS-1"},
                       {"cssDesc", "Local calls"},
                       {"lineIndex", 2},
                       {"fullName", "First Operator"},
                       {"ddi", "0123450000"},
                       {"virtualDDI", "0123459999"},
                       {"security", 3},
                       {"remoteAccessNo", "0800123"},
                       {"deviceConfiguration", 5},
                       {"callDeliveryMode", 6},
                       {"remoteProcessing", true},
                       {"defaultForwardNoAnswerDelay", 20},
                       {"webDirDefaultBranch", "BR1"},
                       {"webDirDefaultDept", "DP1"},
                       {"webDirWindowsLogin", "DOMAIN\\op1"},
                       {"webDirExtension", "2001"},
                       {"rrgPkid", "RRG-KEY"},
                       {"rolePkid", "ROLE-KEY"},
                       {"contactUniqueRef", "CONTACT-REF"},
                       {"options", QJsonObject{{"ClearHeldCallsInd", true}, {"ConsoleInd", true}}},
                       {"reset", true},
                       {"reasonType", 2},
                       {"warningMessageCount", 3},
                       {"timeLeft", double(int64_t(1) << 40)},
                       {"idleTimeOut", 15},
                       {"credentialPolicyPkid", "POLICY-KEY"},
                       {"accountDisable", true}};
}

TEST(LoginReplies, LoginReplyImageDecodesIntoEveryProperty) {
    AgentRecorder rec;
    CapturingAgent agent({}, rec.EventSink());
    agent.SetConnected(true);
    Receive(agent, LoginReplyImage(3));
    // A login reply is reported as exactly one event with code 4, carrying the id from the
    // record's header.
    ASSERT_EQ(rec.Codes(), std::vector<int32_t>{4});
    EXPECT_EQ(rec.Events[0].EventType, 4);
    EXPECT_EQ(uint32_t(rec.Events[0].InvokeIdentifier), 0x70000004u);
    EXPECT_TRUE(agent.LoggedIn());
    EXPECT_EQ(agent.EventInstigator(), 7);
    EXPECT_EQ(agent.ClientReference(), "AG0001");
    EXPECT_EQ(agent.Extension(), "2001");
    EXPECT_EQ(agent.DDID(), "0123452001");
    EXPECT_EQ(agent.MACAddress(), "SEP001122334455");
    EXPECT_EQ(agent.DeviceDesc(), "Reception phone");
    EXPECT_EQ(agent.PartitionIdentifier(), "PT-1");
    EXPECT_EQ(agent.PartitionDesc(), "Internal");
    EXPECT_EQ(agent.CSSIdentifier(), "CSS-1");
    EXPECT_EQ(agent.CSSDesc(), "Local calls");
    EXPECT_EQ(agent.Line_Index(), 2);
    EXPECT_EQ(agent.FullName(), "First Operator");
    EXPECT_EQ(agent.DDI(), "0123450000");
    EXPECT_EQ(agent.VirtualDDI(), "0123459999");
    EXPECT_EQ(agent.Security(), 3);
    EXPECT_EQ(agent.RemoteAccessNo(), "0800123");
    EXPECT_EQ(agent.DeviceConfiguration(), 5);
    EXPECT_EQ(agent.CallDeliveryMode(), 6);
    EXPECT_TRUE(agent.RemoteProcessing());
    EXPECT_EQ(agent.DefaultForwardNoAnswerDelay(), 20);
    EXPECT_EQ(agent.WebDirDefaultBranch(), "BR1");
    EXPECT_EQ(agent.WebDirDefaultDept(), "DP1");
    EXPECT_EQ(agent.WebDirWindowsLogin(), "DOMAIN\\op1");
    EXPECT_EQ(agent.WebDirExtension(), "2001");
    EXPECT_EQ(agent.RRG_Pkid(), "RRG-KEY");
    EXPECT_EQ(agent.Role_Pkid(), "ROLE-KEY");
    EXPECT_EQ(agent.Contact_Unique_Ref(), "CONTACT-REF");
    EXPECT_TRUE(agent.ClearHeldCallsInd());
    EXPECT_TRUE(agent.ConsoleInd());
    EXPECT_FALSE(agent.ICDInd());
    EXPECT_FALSE(agent.DisableCallControl());
    EXPECT_TRUE(agent.Reset());
    EXPECT_EQ(agent.ReasonType(), 2);
    EXPECT_EQ(agent.WarningMessageCount(), 3);
    // 2^40 does not fit in 32 bits; a decoder that read only the low half would give 0 here.
    EXPECT_EQ(agent.TimeLeft(), int64_t(1) << 40);
    EXPECT_EQ(agent.IdleTimeOut(), 15);
    // The reply's 15 minutes are more than stored: decoding them on a logged-in agent also starts
    // the idle timer.
    EXPECT_TRUE(agent.IdleTimerActive());
    EXPECT_EQ(agent.CredentialPolicy_Pkid(), "POLICY-KEY");
    EXPECT_TRUE(agent.AccountDisable());

    // The simulated server writes the same bytes from the same values.
    ctsim::TCtSimRecordKinds kinds;
    // Checks the server's encoder against the hand-written image, so that a passing exchange with
    // the simulator cannot rest on an error common to both sides. Only the kind changes between
    // the two comparisons, and with it the record type in the header.
    QJsonObject json = LoginReplyJson();
    json["kind"] = "loginReply";
    EXPECT_EQ(kinds.Encode(json, {}), LoginReplyImage(3));
    json["kind"] = "logoutReply";
    EXPECT_EQ(kinds.Encode(json, {}), LoginReplyImage(4));
}

// Sets a single option bit per round and expects its property, and no other, to be true. With bit
// 9, for example, only ClearHeldCallsInd may be set. A new agent each time keeps options of an
// earlier round from showing through.
TEST(LoginReplies, EachOptionBitAndTheRemoteProcessingByteDecideAlone) {
    for (int bit = 0; bit < ICDAgentOptionCount; ++bit) {
        SCOPED_TRACE(ICDAgentOptionNames[bit]);
        CapturingAgent agent;
        Receive(agent, Image(1768).Header(3, 2, 1).U32(1644, 1u << bit));
        // The position in this array is the bit number, so the order must match
        // ICDAgentOptionNames. It needs an entry for each option, because the loop below reads
        // ICDAgentOptionCount elements.
        const bool options[] = {agent.ICDInd(),
                                agent.HotDeskingInd(),
                                agent.WEBInd(),
                                agent.SupervisorInd(),
                                agent.WallboardInd(),
                                agent.WallboardDisableInd(),
                                agent.QueueStatusInd(),
                                agent.SetNotReadyInd(),
                                agent.ForwardingChangeInd(),
                                agent.ClearHeldCallsInd(),
                                agent.ConsoleInd(),
                                agent.CampaignInd(),
                                agent.MailInd(),
                                agent.VoiceInd(),
                                agent.ScriptInd(),
                                agent.DisableCallControl(),
                                agent.BespokeAppInd()};
        for (int other = 0; other < ICDAgentOptionCount; ++other)
            EXPECT_EQ(options[other], other == bit) << ICDAgentOptionNames[other];
        EXPECT_FALSE(agent.RemoteProcessing());
    }
    CapturingAgent agent;
    // Remote processing is a byte of its own, not an option bit, and 0x80 shows that a value other
    // than 1 also counts as true.
    Receive(agent, Image(1768).Header(3, 2, 1).U8(1210, 0x80));
    EXPECT_TRUE(agent.RemoteProcessing());
}

// A logout reply raises event 4 just as a login reply does, so a receiver has to look at LoggedIn
// to tell them apart. The login image comes first to give the fields values: afterwards the DDI of
// the device is empty, while the MAC address stays even though the logout image does not carry
// one.
TEST(LoginReplies, LogoutReplyKeepsTheConnectionAndTheDevice) {
    AgentRecorder rec;
    CapturingAgent agent({}, rec.EventSink());
    agent.SetConnected(true);
    Receive(agent, LoginReplyImage(3));
    ASSERT_TRUE(agent.LoggedIn());
    Receive(agent, Image(1768).Header(4, 2, 0x70000005).U16(8, 1).I32(1672, 4).I32(1676, 5).I64(1680, 99));
    ASSERT_EQ(rec.Codes(), (std::vector<int32_t>{4, 4}));
    EXPECT_EQ(rec.Events[1].EventType, 4);
    EXPECT_EQ(uint32_t(rec.Events[1].InvokeIdentifier), 0x70000005u);
    EXPECT_FALSE(agent.LoggedIn());
    EXPECT_TRUE(agent.Connected());
    EXPECT_EQ(agent.EventInstigator(), 1);
    EXPECT_EQ(agent.ReasonType(), 4);
    EXPECT_EQ(agent.WarningMessageCount(), 5);
    EXPECT_EQ(agent.TimeLeft(), 99);
    EXPECT_TRUE(agent.LoginName().isEmpty());
    EXPECT_TRUE(agent.DDID().isEmpty());
    EXPECT_EQ(agent.MACAddress(), "SEP001122334455");
    EXPECT_FALSE(agent.IdleTimerActive());
}

// The three records take 16, 12 and 12 bytes: an 8-byte header, two 16-bit words, and 4 more bytes
// where L is 4. Stepping over the second with the size of the first would land inside the
// confirmation.
TEST(LoginReplies, PasswordChangeReplyExpiryAndTheirSizes) {
    AgentRecorder rec;
    CapturingAgent agent({}, rec.EventSink());
    // A reply with a result (L = 4), one with none (L = 0) and a confirmation, in one message: each is
    // walked by its size.
    Receive(agent, Bytes()
                       .Header(5, 2, 0x70000007)
                       .U16(4)
                       .U16(0)
                       .I32(3)
                       .Header(5, 2, 0x70000008)
                       .U16(0)
                       .U16(0)
                       .Header(1, 1, 0x70000009)
                       .I32(0));
    // Three records give two events: the reply with L = 0 raises none, and the confirmation behind
    // it still arrives as code 2.
    ASSERT_EQ(rec.Codes(), (std::vector<int32_t>{261, 2}));
    EXPECT_EQ(rec.Events[0].EventType, 261);
    EXPECT_EQ(uint32_t(rec.Events[0].InvokeIdentifier), 0x70000007u);
    EXPECT_EQ(rec.Events[0].EventObject, nullptr);
    EXPECT_TRUE(rec.ErrorLines.isEmpty());

    // The expiry record is 8 + 4 + 4 + 8 = 24 bytes. The time left is signed, so -5 has to come
    // through as a negative number and not as a huge one.
    Receive(agent, Image(24).Header(697, 2, 0x11).I32(8, 6).I32(12, 2).I64(16, -5));
    ASSERT_EQ(rec.Codes(), (std::vector<int32_t>{261, 2, 260}));
    EXPECT_EQ(rec.Events[2].EventType, 260);
    EXPECT_EQ(agent.ReasonType(), 6);
    EXPECT_EQ(agent.WarningMessageCount(), 2);
    EXPECT_EQ(agent.TimeLeft(), -5);
    ctsim::TCtSimRecordKinds kinds;
    EXPECT_EQ(kinds.Encode({{"kind", "passwordExpiry"},
                            {"invokeId", 0x11},
                            {"reasonType", 6},
                            {"warningMessageCount", 2},
                            {"timeLeft", -5}},
                           {}),
              Image(24).Header(697, 2, 0x11).I32(8, 6).I32(12, 2).I64(16, -5).Data());
    // The scenario gives only the result; the encoder itself has to write the length 4 in front of
    // it.
    EXPECT_EQ(kinds.Encode({{"kind", "passwordChangeReply"}, {"invokeId", 0x70000007}, {"result", 3}}, {}),
              Bytes().Header(5, 2, 0x70000007).U16(4).U16(0).I32(3).Data());
}

// ---- the logged-on user's name ----

TEST(LoggedOnUserName, SettingThenEnvironmentThenHostElseUnknown) {
    // The variable belongs to the whole process, so its value is kept and put back at the end for
    // the tests that run later.
    const QByteArray savedDomain = qgetenv("USERDNSDOMAIN");
    platform::SetHostDnsDomainLookup([] { return QStringLiteral("host.example"); });
    CapturingAgent agent;
    QString name;
    qputenv("USERDNSDOMAIN", "CORP.EXAMPLE");
    ASSERT_EQ(agent.GetLoggedOnUserName(8, name), 0);
    // The expected name is looked up for the effective user id, so the test works under whatever
    // account runs it.
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(name, QString::fromLocal8Bit(user->pw_name) + "@CORP.EXAMPLE");
    qunsetenv("USERDNSDOMAIN");
    ASSERT_EQ(agent.GetLoggedOnUserName(8, name), 0);
    EXPECT_TRUE(name.endsWith("@host.example"));
    // With the variable unset and an empty host domain there is nothing to put after the @. The
    // call then fails and also clears the name, which still held the result of the call before.
    platform::SetHostDnsDomainLookup([] { return QString(); });
    EXPECT_EQ(agent.GetLoggedOnUserName(8, name), platform::ERROR_NONE_MAPPED);
    EXPECT_TRUE(name.isEmpty());
    EXPECT_EQ(agent.GetLoggedOnUserName(2, name), platform::ERROR_INVALID_PARAMETER);

    // The setting wins over both.
    qputenv("USERDNSDOMAIN", "CORP.EXAMPLE");
    // Both other sources are filled again, so the name can only come from the setting if it is
    // asked first. It is taken whole, without adding a domain.
    platform::SetHostDnsDomainLookup([] { return QStringLiteral("host.example"); });
    TQelDefaultAppSettings::Initialise(2);
    QelStartupCfg = std::make_unique<TQelXMLStartupConfig>();
    QelStartupCfg->UserPrincipalName = QStringLiteral("operator1@tenant.example");
    EXPECT_EQ(agent.GetLoggedOnUserName(8, name), 0);
    EXPECT_EQ(name, "operator1@tenant.example");
    // The configuration is global; left in place, its name would win in any later test that asks
    // for the user name.
    QelStartupCfg.reset();

    platform::SetHostDnsDomainLookup({});
    // qgetenv returns a null array for a variable that is not set and an empty one for a variable
    // set to nothing. Testing isNull keeps these two cases apart when restoring.
    if (savedDomain.isNull())
        qunsetenv("USERDNSDOMAIN");
    else
        qputenv("USERDNSDOMAIN", savedDomain);
}

// ---- against the simulated server ----

class LoginSim : public SimFixture {
public:
    // Returns the request's id so that a test can match the reply to it. The result is checked
    // with EXPECT because the ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    int32_t Login(const QString& name, const QString& password, const QString& extension = "2001",
                  const QString& token = {}) {
        int32_t id = 0;
        const int32_t result = Agent->ConsoleAgentLoginEx(id, name, Secret(password), extension,
                                                          QStringLiteral("SEP001122334455"), 1, 1,
                                                          token.isEmpty() ? nullptr : Secret(token), true);
        EXPECT_EQ(result, ICDRC_SUCCESS);
        return id;
    }
};

TEST_F(LoginSim, HashedLoginGetsTheReplyOfTheScenario) {
    StartServer();
    Connect();
    const int32_t id = Login("operator1", "Secret-1");
    ASSERT_TRUE(WaitEvent(4)) << SimLog.join('\n').toStdString();
    EXPECT_EQ(Last(4)->InvokeIdentifier, id);
    EXPECT_TRUE(Agent->LoggedIn());
    EXPECT_EQ(Agent->LoginName(), "operator1");
    EXPECT_EQ(Agent->ClientReference(), "AG0001");
    EXPECT_EQ(Agent->FullName(), "First Operator");
    EXPECT_EQ(Agent->DDID(), "2001");
    EXPECT_EQ(Agent->Extension(), "2001");
    EXPECT_EQ(Agent->Line_Index(), 1);
    EXPECT_TRUE(Agent->ConsoleInd());
    // Decodes what the server really received for type 3, so the hash is checked on the far side
    // of the connection as well as in the captured bytes.
    const TLoginRequestRecord sent = ctsim::DecodeRequest<TLoginRequestRecord>(
        {reinterpret_cast<const uint8_t*>(Session()->LastReceived(3).constData()),
         uint64_t(Session()->LastReceived(3).size()),
         {}});
    EXPECT_EQ(sent.Password, HashOf("Secret-1"));
    EXPECT_TRUE(SimLog.contains(QStringLiteral("%1 send type=3 status=2 id=%2 size=1768")
                                    .arg(Server->Port(size_t(0)))
                                    .arg(uint32_t(id))));
}

TEST_F(LoginSim, RefusalsArriveAsEvent3WithTheirReason) {
    // toArray gives a separate array, so the added user has to be written back into the scenario,
    // and that before StartServer.
    QJsonArray users = Scenario["users"].toArray();
    users.append(QJsonObject{{"login", "sso1"}, {"token", "token-123"}});
    Scenario["users"] = users;
    StartServer();
    struct Case {
        QString Name, Password, Extension, Token;
        int32_t Event;
        int32_t Reason;
    };
    // The last row is the counterpart of the one before it: the same user with the right token is
    // let in, which shows that the token alone caused the refusal. Its reason 0 is not compared,
    // since reasons are checked for event 3 only.
    const Case cases[] = {
        {"operator1", "wrong", "2001", {}, 3, ICDEC_INVALIDPASSWORD},
        {"nobody", "Secret-1", "2001", {}, 3, ICDEC_INVALIDLOGIN},
        {"operator1", "Secret-1", "9999", {}, 3, ICDEC_INVALIDEXTENSION},
        {"sso1", {}, "2001", "token-999", 3, ICDEC_SSOINVALIDTOKEN},
        {"sso1", {}, "2001", "token-123", 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name.toStdString() + " " + c.Extension.toStdString());
        // A new recorder for each row, as an event 3 left from the row before would satisfy
        // WaitEvent at once and hand over the wrong reason.
        Rec = AgentRecorder();
        MakeAgent();
        Connect();
        const int32_t id = Login(c.Name, c.Password, c.Extension, c.Token);
        ASSERT_TRUE(WaitEvent(c.Event));
        EXPECT_EQ(Last(c.Event)->InvokeIdentifier, id);
        if (c.Event == 3) {
            EXPECT_EQ(Last(3)->ReasonCode, c.Reason);
            EXPECT_FALSE(Agent->LoggedIn());
        } else {
            EXPECT_TRUE(Agent->LoggedIn());
        }
        Agent.reset();
    }
}

TEST_F(LoginSim, PassPhraseChangeOneAtATimeAndDecryptedByTheServer) {
    // The first change goes unanswered, so it stays pending.
    Scenario["faults"] = QJsonArray{QJsonObject{{"on", 5}, {"fault", "silence"}, {"once", true}}};
    StartServer();
    Connect();
    Login("operator1", "Secret-1");
    ASSERT_TRUE(WaitEvent(4));

    int32_t first = 0;
    ASSERT_EQ(Agent->ICDAgentPasswordChange(first, Secret("Secret-1"), Secret("Interim-2")), ICDRC_SUCCESS);
    EXPECT_EQ(Agent->PendingPasswordChange(), uint32_t(first));
    // While one change is pending another is refused locally, and the caller's id stays at 77.
    int32_t second = 77;
    EXPECT_EQ(Agent->ICDAgentPasswordChange(second, Secret("Secret-1"), Secret("Other-3")), ICDRC_FAILURE);
    EXPECT_EQ(second, 77);
    // The call returning success does not mean that the server has read the request yet, so the
    // test waits before looking at the bytes.
    ASSERT_TRUE(WaitFor([&] { return !Session()->LastReceived(5).isEmpty(); }));

    // The request as the table lays it out: the byte count at 8, then four i32-counted UTF-16 texts.
    const QByteArray bytes = Session()->LastReceived(5);
    ASSERT_GE(bytes.size(), 12);
    EXPECT_EQ(qFromLittleEndian<uint16_t>(bytes.constData() + 8), bytes.size() - 12);
    QStringList texts;
    // Walks the texts by their byte counts. A hash has n = 256, so the first text moves the
    // position from 12 to 12 + 4 + 256 = 272 and the second to 532. The two zero bytes added to
    // each piece give WideAt a terminator, which the texts on the wire do not have.
    int at = 12;
    while (at + 4 <= bytes.size()) {
        const int32_t n = qFromLittleEndian<int32_t>(bytes.constData() + at);
        texts << WideAt(bytes.mid(at + 4, n) + QByteArray(2, '\0'), 0, n / 2);
        at += 4 + n;
    }
    // Ending exactly at the size proves that the counts add up, with no bytes left over after the
    // last text.
    EXPECT_EQ(at, bytes.size());
    ASSERT_EQ(texts.size(), 4);
    // The old and new passwords travel as hashes, and only the new one is also sent encrypted. The
    // third text is its Base64 ciphertext; the fourth, 32 hex digits or 16 bytes, is needed
    // together with the session key to decrypt it.
    EXPECT_EQ(texts[0], HashOf("Secret-1"));
    EXPECT_EQ(texts[1], HashOf("Interim-2"));
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9+/]+=*$").match(texts[2]).hasMatch())
        << texts[2].toStdString();
    EXPECT_TRUE(QRegularExpression("^[0-9a-fA-F]{32}$").match(texts[3]).hasMatch()) << texts[3].toStdString();
    QString decrypted;
    ASSERT_TRUE(ctsim::TCtSimCrypto::AesDecrypt(texts[2], Session()->SessionKey, texts[3], decrypted));
    EXPECT_EQ(decrypted, "Interim-2");

    // Its confirmation clears it; the next change is answered and taken.
    Session()->SendKinds(QJsonArray{QJsonObject{{"kind", "confirmation"}}}, uint32_t(first));
    ASSERT_TRUE(WaitFor([&] { return Agent->PendingPasswordChange() == 0; }));
    int32_t third = 0;
    ASSERT_EQ(Agent->ICDAgentPasswordChange(third, Secret("Secret-1"), Secret("Changed-4")), ICDRC_SUCCESS);
    // Waits for the event and the cleared id together, so the test does not depend on which of
    // them the agent does first.
    ASSERT_TRUE(WaitFor([&] { return Count(261) == 1 && Agent->PendingPasswordChange() == 0; }));
    EXPECT_EQ(Last(261)->InvokeIdentifier, third);
    EXPECT_EQ(Session()->LastPassPhrase, "Changed-4");
    // The server has stored the decrypted text as the user's password, so the change took effect
    // and was not merely acknowledged.
    EXPECT_EQ(Session()->User->Password, "Changed-4");
}

// A change left unanswered when the link drops, or when the operator logs out, holds back no change of a
// later login (a forced change at login among them).
TEST_F(LoginSim, AChangeLeftPendingByADropOrALogoutHoldsBackNoLaterChange) {
    for (const bool drop : {true, false}) {
        SCOPED_TRACE(drop ? "link dropped" : "logged out");
        // The scenario and the recorder are rebuilt for each pass: the fault works once per
        // server, and the count of event 261 below must start from 0.
        Scenario = BasicScenario();
        Scenario["faults"] = QJsonArray{QJsonObject{{"on", 5}, {"fault", "silence"}, {"once", true}}};
        Rec = AgentRecorder();
        StartServer();
        MakeAgent();
        Connect();
        Login("operator1", "Secret-1");
        ASSERT_TRUE(WaitEvent(4));
        int32_t first = 0;
        ASSERT_EQ(Agent->ICDAgentPasswordChange(first, Secret("Secret-1"), Secret("Interim-2")),
                  ICDRC_SUCCESS);
        // The request must have reached the server before the link drops or the logout starts.
        // Otherwise the fault could still be unused and would swallow the later change instead.
        ASSERT_TRUE(WaitFor([&] { return !Session()->LastReceived(5).isEmpty(); }));
        if (drop) {
            // The server closes the connection, so the agent has to notice the loss by itself and
            // forget the pending change. The same agent then connects again, which is the case
            // where an old id could linger.
            Session()->Close();
            ASSERT_TRUE(WaitFor([&] { return !Agent->Connected(); }));
            EXPECT_EQ(Agent->PendingPasswordChange(), 0u);
            Connect();
        } else {
            int32_t id = 0;
            ASSERT_EQ(Agent->ICDAgentLogout(id), ICDRC_SUCCESS);
            ASSERT_TRUE(WaitFor([&] { return !Agent->LoggedIn(); }));
            EXPECT_EQ(Agent->PendingPasswordChange(), 0u);
        }
        Login("operator1", "Secret-1");
        // Waits for the login state and not for event 4, because the recorder already holds one
        // from the first login and would be satisfied too early.
        ASSERT_TRUE(WaitFor([&] { return Agent->LoggedIn(); }));
        int32_t next = 0;
        ASSERT_EQ(Agent->ICDAgentPasswordChange(next, Secret("Secret-1"), Secret("Changed-4")),
                  ICDRC_SUCCESS);
        // The silenced change never produced a 261, so a count of 1 can only be the answer to the
        // new one.
        ASSERT_TRUE(WaitFor([&] { return Count(261) == 1; }));
        EXPECT_EQ(Last(261)->InvokeIdentifier, next);
        EXPECT_EQ(Session()->LastPassPhrase, "Changed-4");
        // Agent and server are released in this order so that the next pass starts with a new pair
        // and no client is left attached to a server that is going away.
        Agent.reset();
        Server.reset();
    }
}

TEST_F(LoginSim, LogoutAndAScriptedExpiry) {
    // The script makes the server send the expiry notice after a request of type 3, so the login
    // alone sets it off.
    Scenario["events"] = QJsonArray{QJsonObject{
        {"after", 3},
        {"send", QJsonObject{{"kind", "passwordExpiry"}, {"reasonType", 1}, {"timeLeft", 3600}}}}};
    StartServer();
    Connect();
    Login("operator1", "Secret-1");
    ASSERT_TRUE(WaitEvent(260));
    EXPECT_EQ(Agent->TimeLeft(), 3600);
    const QString server = Agent->ServerName();
    int32_t id = 0;
    ASSERT_EQ(Agent->ICDAgentLogout(id), ICDRC_SUCCESS);
    // Login and logout replies both arrive as event 4, so the test waits for the second one;
    // waiting for a single event would return at once with the login's.
    ASSERT_TRUE(WaitEvent(4, 2));
    EXPECT_EQ(Last(4)->InvokeIdentifier, id);
    EXPECT_FALSE(Agent->LoggedIn());
    EXPECT_TRUE(Agent->Connected());
    EXPECT_EQ(Agent->ServerName(), server);
    EXPECT_EQ(Agent->MACAddress(), "SEP001122334455");
    EXPECT_TRUE(Agent->LoginName().isEmpty());
}

} // namespace
