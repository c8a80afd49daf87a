// Directory, preference and other requests against images written from their tables, the preconditions of
// every request (with what happens to the invoke id), the dial plan's answer and the expiry's date-time.

#include "CtSimSupport.h"
#include "RequestSupport.h"

#include "core/OleDate.h"
#include "ct_client/DirectoryRequestRecords.h"

#include <ctime>
#include <optional>

using namespace cttest;

namespace {

using Op = std::function<int32_t(TICDAgent&, int32_t&)>;

// Reads a record and writes it again: the decoding kept every value of the image.
template <class TRec> void ExpectDecodesWhole(const QByteArray& bytes) {
    // The record is value-initialised, so a field that the reader skips holds a fixed value and
    // not leftover memory when it is written again.
    TRec record{};
    // The reader returns how many bytes it consumed. Demanding the full size catches a layout that
    // ends early, which comparing values alone could miss when the rest is zero.
    ASSERT_EQ(ReadRecord(reinterpret_cast<const uint8_t*>(bytes.constData()), uint64_t(bytes.size()), record),
              uint64_t(bytes.size()));
    EXPECT_EQ(WriteRecord(record), bytes);
}

// All preconditions are met before each test starts: SetLoggedIn(true) also marks the agent
// connected. Sent records pile up in Agent.Sent, and the tests look at the last one.
class Requests : public ::testing::Test {
protected:
    Requests() {
        Agent.SetLoggedIn(true);
        Agent.SetOperator(QStringLiteral("AG0001"), QStringLiteral("2001"));
    }
    CapturingAgent Agent;
};

TEST_F(Requests, EveryRequestAsItsTableLaysItOut) {
    // A row makes one request, builds the image expected for it and names the record type that
    // must decode it. The texts are short and mostly different, so a value written into a
    // neighbour's field shows as a difference at a definite offset.
    struct Case {
        const char* Name;
        Op Call;
        // Takes the invoke id as an argument because the agent chooses it during the call, so the
        // image can be built just afterwards.
        std::function<QByteArray(uint32_t)> Expected;
        std::function<void(const QByteArray&)> Decode;
    };
    // Day 45351 of the wire format is 29 February 2024, and 18:00 is 18 / 24 = 0.75 of a day,
    // which gives the 45351.75 expected below. The leap day checks the day count as well.
    const QDateTime expiry(QDate(2024, 2, 29), QTime(18, 0));
    const Case cases[] = {
        {"AmendContactDetails",
         [](TICDAgent& a, int32_t& id) {
             return a.AmendContactDetails(id, "C-1", 1, "t1", "t2", "t3", "t4", "t5");
         },
         [](uint32_t id) {
             // The reference at 8 is 74 bytes wide and ends at 82; the number starts at 84 so that
             // it lies on a multiple of 4. The two bytes between them stay zero.
             return Image(672)
                 .Header(54, 0, id)
                 .Text(8, "C-1")
                 .I32(84, 1)
                 .Text(88, "t1")
                 .Text(108, "t2")
                 .Text(128, "t3")
                 .Text(640, "t4")
                 .Text(652, "t5");
         },
         ExpectDecodesWhole<TContactDetailsRecord>},
        {"ICDDeleteContactDetails",
         [](TICDAgent& a, int32_t& id) { return a.ICDDeleteContactDetails(id, "C-1"); },
         [](uint32_t id) { return Image(84).Header(55, 0, id).Text(8, "C-1"); },
         ExpectDecodesWhole<TDeleteByReferenceRecord>},
        {"ICDAmendContactNumber",
         [](TICDAgent& a, int32_t& id) {
             return a.ICDAmendContactNumber(id, "N-1", "C-1", 3, "0201234567", "EXT", "RID-1", "RRG-1");
         },
         // Zero-filled: the 82 bytes from 766 and the last 2 are zero.
         [](uint32_t id) {
             // The text at 254 is 512 bytes wide, which is why the zero stretch begins at 766. The
             // one at 848 takes 74 bytes up to 922, leaving the last two to round the record up to
             // 924, a multiple of 4.
             return Image(924)
                 .Header(56, 0, id)
                 .Text(8, "N-1")
                 .Text(82, "C-1")
                 .I32(156, 3)
                 .Text(160, "0201234567")
                 .Text(242, "EXT")
                 .Text(254, "RID-1")
                 .Text(848, "RRG-1");
         },
         ExpectDecodesWhole<TContactNumberRecord>},
        {"ICDDeleteContactNumber",
         [](TICDAgent& a, int32_t& id) { return a.ICDDeleteContactNumber(id, "N-1"); },
         [](uint32_t id) { return Image(84).Header(57, 0, id).Text(8, "N-1"); },
         ExpectDecodesWhole<TDeleteByReferenceRecord>},
        {"ICDAmendContactInformation",
         [](TICDAgent& a, int32_t& id) {
             return a.ICDAmendContactInformation(id, "I-1", "C-1", "notes", "away");
         },
         [](uint32_t id) {
             // Both long texts have 8002 bytes, that is 4001 characters: 8158 - 156 for the first
             // and 16160 - 8158 for the second.
             return Image(16160)
                 .Header(58, 0, id)
                 .Text(8, "I-1")
                 .Text(82, "C-1")
                 .Text(156, "notes")
                 .Text(8158, "away");
         },
         ExpectDecodesWhole<TContactInformationRecord>},
        {"ICDDeleteContactInformation",
         [](TICDAgent& a, int32_t& id) { return a.ICDDeleteContactInformation(id, "I-1"); },
         [](uint32_t id) { return Image(84).Header(59, 0, id).Text(8, "I-1"); },
         ExpectDecodesWhole<TDeleteByReferenceRecord>},
        {"AmendContactItem",
         [](TICDAgent& a, int32_t& id) { return a.AmendContactItem(id, "IT-1", "C-1", "P1", "value", 4); },
         [](uint32_t id) {
             // The value may take 512 bytes, from 176 up to the number at 688. The matching
             // deletion differs from the other directory deletions: it sends a byte count and the
             // bare text in place of a fixed 84-byte record.
             return Image(692)
                 .Header(172, 0, id)
                 .Text(8, "IT-1")
                 .Text(82, "C-1")
                 .Text(156, "P1")
                 .Text(176, "value")
                 .I32(688, 4);
         },
         ExpectDecodesWhole<TContactItemRecord>},
        {"DeleteContactItem", [](TICDAgent& a, int32_t& id) { return a.DeleteContactItem(id, "IT-1"); },
         [](uint32_t id) { return Bytes().Header(173, 0, id).U16(8).Utf16("IT-1").Data(); },
         ExpectDecodesWhole<TDeleteContactItemRecord>},
        {"AmendDirectoryGroupDetails",
         [](TICDAgent& a, int32_t& id) {
             return a.AmendDirectoryGroupDetails(id, "G-1", "Friends", "x", "USER", "y");
         },
         [](uint32_t id) {
             // The field at 246 is 12 bytes wide and the one at 258 is 22, room for 5 and 10
             // characters with a terminator. The test of cut texts relies on these two widths.
             return Image(280)
                 .Header(109, 0, id)
                 .Text(8, "G-1")
                 .Text(82, "Friends")
                 .Text(144, "x")
                 .Text(246, "USER")
                 .Text(258, "y");
         },
         ExpectDecodesWhole<TDirectoryGroupRecord>},
        {"ICDDeleteDirectoryGroupDetails",
         [](TICDAgent& a, int32_t& id) { return a.ICDDeleteDirectoryGroupDetails(id, "G-1"); },
         [](uint32_t id) { return Image(84).Header(110, 0, id).Text(8, "G-1"); },
         ExpectDecodesWhole<TDeleteByReferenceRecord>},
        {"ICDAmendDirectoryGroupNumber",
         [](TICDAgent& a, int32_t& id) {
             // The order of the arguments is not the order on the wire: the character comes last
             // here but lies before the contact reference in the record.
             return a.ICDAmendDirectoryGroupNumber(id, "GN-1", "G-1", "C-1", 'Y');
         },
         // The BLF character at 156 has no terminator: the contact reference follows at 158.
         [](uint32_t id) {
             return Image(232)
                 .Header(111, 0, id)
                 .Text(8, "GN-1")
                 .Text(82, "G-1")
                 .Text(156, "Y")
                 .Text(158, "C-1");
         },
         ExpectDecodesWhole<TDirectoryGroupNumberRecord>},
        {"ICDDeleteDirectoryGroupNumber",
         [](TICDAgent& a, int32_t& id) { return a.ICDDeleteDirectoryGroupNumber(id, "GN-1"); },
         [](uint32_t id) { return Image(84).Header(112, 0, id).Text(8, "GN-1"); },
         ExpectDecodesWhole<TDeleteByReferenceRecord>},
        {"ICDAmendDirectoryGroupAllocation",
         [](TICDAgent& a, int32_t& id) {
             return a.ICDAmendDirectoryGroupAllocation(id, "A-1", "G-1", "USER", "AG0001");
         },
         [](uint32_t id) {
             // The type at 156 has 12 bytes and the reference at 168 has 20, which ends the record
             // at 188 without padding.
             return Image(188)
                 .Header(113, 0, id)
                 .Text(8, "A-1")
                 .Text(82, "G-1")
                 .Text(156, "USER")
                 .Text(168, "AG0001");
         },
         ExpectDecodesWhole<TDirectoryGroupAllocationRecord>},
        {"ICDDeleteDirectoryGroupAllocation",
         [](TICDAgent& a, int32_t& id) { return a.ICDDeleteDirectoryGroupAllocation(id, "A-1"); },
         [](uint32_t id) { return Image(84).Header(114, 0, id).Text(8, "A-1"); },
         ExpectDecodesWhole<TDeleteByReferenceRecord>},
        {"ICDAmendSpeedDials",
         [](TICDAgent& a, int32_t& id) {
             return a.ICDAmendSpeedDials(id, "SD1", "AG0001", "0123", "Ann", "Acme");
         },
         [](uint32_t id) {
             // The number and the two names have 102 bytes each, at 48, 150 and 252. The last ends
             // at 354, and two zero bytes fill the record up to 356.
             return Image(356)
                 .Header(190, 0, id)
                 .Text(8, "SD1")
                 .Text(28, "AG0001")
                 .Text(48, "0123")
                 .Text(150, "Ann")
                 .Text(252, "Acme");
         },
         ExpectDecodesWhole<TSpeedDialRecord>},
        {"ICDDeleteSpeedDials", [](TICDAgent& a, int32_t& id) { return a.ICDDeleteSpeedDials(id, "SD1"); },
         [](uint32_t id) { return Image(48).Header(191, 0, id).Text(8, "SD1"); },
         ExpectDecodesWhole<TDeleteByKeyRecord>},
        {"AmendContactStatus",
         [expiry](TICDAgent& a, int32_t& id) {
             return a.AmendContactStatus(id, "ST1", "C-1", "BUSY", "in a meeting", expiry, "0207654321");
         },
         // The expiry as a double: days since 30 December 1899 and the time of day as the fraction.
         [](uint32_t id) {
             // The text at 134 is followed by the double at 648, a multiple of 8. The number at
             // 656 has the remaining 88 bytes, which is 43 characters and a terminator.
             return Image(744)
                 .Header(321, 0, id)
                 .Text(8, "ST1")
                 .Text(28, "C-1")
                 .Text(102, "BUSY")
                 .Text(134, "in a meeting")
                 .F64(648, 45351.75)
                 .Text(656, "0207654321");
         },
         ExpectDecodesWhole<TContactStatusRecord>},
        {"DeleteContactStatus", [](TICDAgent& a, int32_t& id) { return a.DeleteContactStatus(id, "ST1"); },
         [](uint32_t id) { return Image(48).Header(322, 0, id).Text(8, "ST1"); },
         ExpectDecodesWhole<TDeleteByKeyRecord>},
        {"AmendCommunityItem",
         [](TICDAgent& a, int32_t& id) {
             return a.AmendCommunityItem(id, "CI1", "COM1", "QUE", 'Y', 'N', "Q01");
         },
         [](uint32_t id) {
             // The two flags are single characters 4 bytes apart, at 60 and 64, so unlike the BLF
             // character of the group number each has a zero character behind it.
             return Image(144)
                 .Header(264, 0, id)
                 .Text(8, "CI1")
                 .Text(28, "COM1")
                 .Text(48, "QUE")
                 .Text(60, "Y")
                 .Text(64, "N")
                 .Text(68, "Q01");
         },
         ExpectDecodesWhole<TCommunityItemRecord>},
        {"DeleteCommunityItem", [](TICDAgent& a, int32_t& id) { return a.DeleteCommunityItem(id, "CI1"); },
         [](uint32_t id) { return Image(48).Header(265, 0, id).Text(8, "CI1"); },
         ExpectDecodesWhole<TDeleteByKeyRecord>},
        {"SendXMLMessage",
         [](TICDAgent& a, int32_t& id) {
             return a.SendXMLMessage(id, "M1", "SQ1", 77, "l1", "l2", "l3", "l4", "ct1", "ct2", true, -1, -1,
                                     "data");
         },
         [](uint32_t id) {
             // Four texts of 512 bytes follow the number, at 52, 564, 1076 and 1588. The flag is
             // one byte at 2284 and the next number starts at 2288, so three bytes stay zero. The
             // two -1 arguments go out unchanged as signed values.
             return Image(2808)
                 .Header(301, 0, id)
                 .Text(8, "M1")
                 .Text(28, "SQ1")
                 .I32(48, 77)
                 .Text(52, "l1")
                 .Text(564, "l2")
                 .Text(1076, "l3")
                 .Text(1588, "l4")
                 .Text(2100, "ct1")
                 .Text(2182, "ct2")
                 .U8(2284, 1)
                 .I32(2288, -1)
                 .I32(2292, -1)
                 .Text(2296, "data");
         },
         ExpectDecodesWhole<TPageMessageRecord>},
        {"RecallXMLMessage", [](TICDAgent& a, int32_t& id) { return a.RecallXMLMessage(id, "M1"); },
         [](uint32_t id) { return Image(520).Header(304, 0, id).Text(8, "M1"); },
         ExpectDecodesWhole<TRecallMessageRecord>},
        {"ProcessDialPlan inbound",
         [](TICDAgent& a, int32_t& id) { return a.ProcessDialPlan(id, "0123", "DP1", true); },
         [](uint32_t id) { return Image(416).Header(642, 0, id).Text(8, "0123").Text(172, "DP1"); },
         ExpectDecodesWhole<TDialPlanRecord>},
        {"ProcessDialPlan outbound",
         [](TICDAgent& a, int32_t& id) { return a.ProcessDialPlan(id, "0123", {}, false); },
         [](uint32_t id) { return Image(416).Header(643, 0, id).Text(8, "0123"); },
         ExpectDecodesWhole<TDialPlanRecord>},
        {"AmendUserPreferences",
         [](TICDAgent& a, int32_t& id) {
             return a.AmendUserPreferences(id, "PK", "AG1", "U", "PREFS", "X", "<a/>");
         },
         // Head: 0 at 8, the body length at 12; five u16-counted texts, the document with an i32 count.
         [](uint32_t id) {
             // The body length covers everything after the 16-byte head, the counts included: 46
             // here, for a record of 62 bytes. The counts are in bytes, so "PK" has 4 and "PREFS"
             // has 10.
             return Bytes()
                 .Header(646, 0, id)
                 .U32(0)
                 .U32(2 + 4 + 2 + 6 + 2 + 2 + 2 + 10 + 2 + 2 + 4 + 8)
                 .U16(4)
                 .Utf16("PK")
                 .U16(6)
                 .Utf16("AG1")
                 .U16(2)
                 .Utf16("U")
                 .U16(10)
                 .Utf16("PREFS")
                 .U16(2)
                 .Utf16("X")
                 .I32(8)
                 .Utf16("<a/>")
                 .Data();
         },
         ExpectDecodesWhole<TUserPreferencesRecord>},
        {"DeleteUserPreferences",
         [](TICDAgent& a, int32_t& id) { return a.DeleteUserPreferences(id, "PK", "AG1", "PREFS"); },
         [](uint32_t id) {
             // The same 16-byte head as the amendment, but with three texts and none with a 32-bit
             // count. The body is 26 bytes and the record 42.
             return Bytes()
                 .Header(647, 0, id)
                 .U32(0)
                 .U32(2 + 4 + 2 + 6 + 2 + 10)
                 .U16(4)
                 .Utf16("PK")
                 .U16(6)
                 .Utf16("AG1")
                 .U16(10)
                 .Utf16("PREFS")
                 .Data();
         },
         ExpectDecodesWhole<TDeleteUserPreferencesRecord>},
        {"RequestModuleVersionInformation",
         [](TICDAgent& a, int32_t& id) {
             return a.RequestModuleVersionInformation(id, "CONSOLE", "1.0.0.1");
         },
         // The body length at 8 counts 2 plus the bytes of each text.
         [](uint32_t id) {
             // The head is shorter here, with two 16-bit words after the header. Both texts have 7
             // characters and so 14 bytes, which makes the body length 2 + 14 + 2 + 14 = 32 and
             // the record 44 bytes long.
             return Bytes()
                 .Header(241, 0, id)
                 .U16(2 + 14 + 2 + 14)
                 .U16(0)
                 .U16(14)
                 .Utf16("CONSOLE")
                 .U16(14)
                 .Utf16("1.0.0.1")
                 .Data();
         },
         ExpectDecodesWhole<TModuleVersionRecord>},
        {"DiscoverSSOHomeRealm",
         [](TICDAgent& a, int32_t& id) { return a.DiscoverSSOHomeRealm(id, "op1@corp.example"); },
         [](uint32_t id) { return Image(520).Header(679, 0, id).Text(8, "op1@corp.example"); },
         ExpectDecodesWhole<TSSORealmDiscoveryRecord>},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        int32_t id = 0;
        ASSERT_EQ(c.Call(Agent, id), ICDRC_SUCCESS);
        // The id starts at 0 for every row, so a non-zero value shows that the call itself has set
        // it.
        ASSERT_NE(id, 0);
        // A mismatch is reported without leaving the loop: the ASSERT inside the helper returns
        // from the helper alone, so the decoding below and the remaining rows still run.
        ExpectSameBytes(Agent.Last(), c.Expected(uint32_t(id)));
        c.Decode(Agent.Last());
    }
}

TEST_F(Requests, TextsAreCutToTheirFieldsWithoutDisturbingTheOthers) {
    int32_t id = 0;
    // Two texts are too long for their fields. "PERSONAL" has 8 characters where 5 fit beside the
    // terminator, and "0123456789AB" has 12 where 10 fit. Without the cut, the first would run on
    // into the text at 258.
    ASSERT_EQ(Agent.AmendDirectoryGroupDetails(id, "G-1", "N", "third", "PERSONAL", "0123456789AB"),
              ICDRC_SUCCESS);
    ExpectSameBytes(Agent.Last(), Image(280)
                                      .Header(109, 0, uint32_t(id))
                                      .Text(8, "G-1")
                                      .Text(82, "N")
                                      .Text(144, "third")
                                      .Text(246, "PERSO")
                                      .Text(258, "0123456789"));
    // Fifty characters for a field that holds 43 and a terminator: (744 - 656) / 2 - 1 = 43.
    const QString alternate = QStringLiteral("0123456789").repeated(5);
    // The empty date-time must leave the eight bytes at 648 zero; the expected image writes
    // nothing there.
    ASSERT_EQ(Agent.AmendContactStatus(id, "ST1", "C-1", "AWAY", {}, QDateTime(), alternate), ICDRC_SUCCESS);
    ExpectSameBytes(Agent.Last(), Image(744)
                                      .Header(321, 0, uint32_t(id))
                                      .Text(8, "ST1")
                                      .Text(28, "C-1")
                                      .Text(102, "AWAY")
                                      .Text(656, alternate.left(43)));
    // A preference document longer than a u16 count can hold is sent whole.
    const QString document =
        QStringLiteral("<Prefs>") + QString(40000, QLatin1Char('p')) + QStringLiteral("</Prefs>");
    // The document has 7 + 40000 + 8 = 40015 characters, or 80030 bytes, which is more than the
    // 65535 a 16-bit count can express. That is why this text alone carries a 32-bit one.
    ASSERT_EQ(Agent.AmendUserPreferences(id, "PK", "AG1", "U", "PREFS", "X", document), ICDRC_SUCCESS);
    const QByteArray sent = Agent.Last();
    EXPECT_EQ(qFromLittleEndian<uint32_t>(sent.constData() + 12), uint32_t(sent.size() - 16));
    // The document's count follows the 16-byte head and five texts with their own counts, which
    // puts it at offset 50. The numbers repeat the lengths of the arguments above, so changing one
    // of those texts means changing this sum.
    const int countAt = 16 + 2 + 4 + 2 + 6 + 2 + 2 + 2 + 10 + 2 + 2;
    EXPECT_EQ(qFromLittleEndian<int32_t>(sent.constData() + countAt), document.size() * 2);
    // 50 + 4 + 80030 = 80084 bytes in all, so the body length at offset 12 is 80068.
    EXPECT_EQ(sent.size(), countAt + 4 + document.size() * 2);
    TUserPreferencesRecord decoded;
    ReadRecord(reinterpret_cast<const uint8_t*>(sent.constData()), uint64_t(sent.size()), decoded);
    EXPECT_EQ(decoded.DataValue, document);
}

TEST(RequestPreconditions, EachRequestRefusesAsItsTableSays) {
    // Connected is met by the connection alone. The other two both need the login, and this test
    // treats them alike; the difference is a login without a connection, which the state request
    // test tries for the skill change.
    enum Need { Connected, LoggedIn, ConnectedLoggedIn };
    struct Case {
        const char* Name;
        Op Call;
        Need Needs;
        // The code returned while the need is not met. It is 1 or 2 depending on the request and
        // follows no pattern that could be derived from Needs, so it has to be listed row by row.
        int32_t Unmet;
        // True where the refused call sets the caller's id to 0, false where it leaves the id as
        // it was.
        bool ZeroId;
    };
    const Case cases[] = {
        // call control
        {"AnswerCall", [](TICDAgent& a, int32_t& id) { return a.AnswerCall(id, {}, 1, -1); }, LoggedIn, 2,
         false},
        {"MakeCall", [](TICDAgent& a, int32_t& id) { return a.MakeCall(id, {}, "1", {}, {}, -1); }, LoggedIn,
         2, false},
        {"ICDAcceptQueueCall", [](TICDAgent& a, int32_t& id) { return a.ICDAcceptQueueCall(id, "Q", 1); },
         LoggedIn, 1, false},
        {"ICDDevicePickupCall", [](TICDAgent& a, int32_t& id) { return a.ICDDevicePickupCall(id, "D", 1); },
         LoggedIn, 1, false},
        {"ICDDeviceDeallocateCall",
         [](TICDAgent& a, int32_t& id) { return a.ICDDeviceDeallocateCall(id, "D", 1); }, LoggedIn, 1, false},
        {"ICDAssignAgentCallState",
         [](TICDAgent& a, int32_t& id) { return a.ICDAssignAgentCallState(id, 1, 0, 0); }, LoggedIn, 1,
         false},
        {"RequestStaticVoicePort",
         [](TICDAgent& a, int32_t& id) { return a.RequestStaticVoicePort(id, "R", 1); }, LoggedIn, 2, false},
        {"DeallocateVoicePort", [](TICDAgent& a, int32_t& id) { return a.DeallocateVoicePort(id, "V"); },
         LoggedIn, 2, false},
        {"PlayPhrase", [](TICDAgent& a, int32_t& id) { return a.PlayPhrase(id, "V", "P", 0); }, LoggedIn, 2,
         false},
        // data packets
        {"ICDAttachDataPacket",
         [](TICDAgent& a, int32_t& id) { return a.ICDAttachDataPacket(id, 1, 0, "L", "D", {}); }, LoggedIn, 1,
         false},
        {"ICDQueuedCallAttachDataPacket",
         [](TICDAgent& a, int32_t& id) { return a.ICDQueuedCallAttachDataPacket(id, "Q", 1, 0, "L", "D"); },
         LoggedIn, 2, false},
        {"ICDDeleteDataPacket",
         [](TICDAgent& a, int32_t& id) { return a.ICDDeleteDataPacket(id, 1, 0, "L", {}); }, LoggedIn, 2,
         false},
        {"ICDQueuedCallDeleteDataPacket",
         [](TICDAgent& a, int32_t& id) { return a.ICDQueuedCallDeleteDataPacket(id, "Q", 1, 0, "L"); },
         LoggedIn, 2, false},
        // agent and queue state
        {"ICDSetAgentQueueStatus",
         [](TICDAgent& a, int32_t& id) { return a.ICDSetAgentQueueStatus(id, "Q", 1); }, LoggedIn, 1, false},
        {"ICDAgentReady", [](TICDAgent& a, int32_t& id) { return a.ICDAgentReady(id); }, LoggedIn, 1, false},
        {"ICDSendMessage", [](TICDAgent& a, int32_t& id) { return a.ICDSendMessage(id, "A", 3, 0, "m"); },
         LoggedIn, 1, false},
        {"ICDAmendAgentSkill",
         [](TICDAgent& a, int32_t& id) { return a.ICDAmendAgentSkill(id, "A", "Q", 1, {}, {}); },
         ConnectedLoggedIn, 1, false},
        {"SetAgentCompletionReady",
         [](TICDAgent& a, int32_t& id) { return a.SetAgentCompletionReady(id, "A", 0, {}, {}, {}); },
         LoggedIn, 2, false},
        {"ICDSetQueueEmergencyStatus",
         [](TICDAgent& a, int32_t& id) { return a.ICDSetQueueEmergencyStatus(id, "Q", 1); }, LoggedIn, 1,
         false},
        // directory, preference and other requests
        {"AmendContactDetails",
         [](TICDAgent& a, int32_t& id) { return a.AmendContactDetails(id, {}, 0, {}, {}, {}, {}, {}); },
         LoggedIn, 2, false},
        {"ICDDeleteContactDetails",
         [](TICDAgent& a, int32_t& id) { return a.ICDDeleteContactDetails(id, "C"); }, LoggedIn, 1, false},
        {"ICDAmendContactNumber",
         [](TICDAgent& a, int32_t& id) { return a.ICDAmendContactNumber(id, {}, "C", 1, "1", {}, {}, {}); },
         LoggedIn, 1, false},
        {"ICDDeleteContactNumber",
         [](TICDAgent& a, int32_t& id) { return a.ICDDeleteContactNumber(id, "N"); }, LoggedIn, 1, false},
        {"ICDAmendContactInformation",
         [](TICDAgent& a, int32_t& id) { return a.ICDAmendContactInformation(id, {}, "C", {}, {}); },
         LoggedIn, 1, false},
        {"ICDDeleteContactInformation",
         [](TICDAgent& a, int32_t& id) { return a.ICDDeleteContactInformation(id, "I"); }, LoggedIn, 1,
         false},
        {"AmendContactItem",
         [](TICDAgent& a, int32_t& id) { return a.AmendContactItem(id, {}, "C", "P", "V", 1); }, LoggedIn, 2,
         false},
        {"DeleteContactItem", [](TICDAgent& a, int32_t& id) { return a.DeleteContactItem(id, "I"); },
         LoggedIn, 2, false},
        {"AmendDirectoryGroupDetails",
         [](TICDAgent& a, int32_t& id) { return a.AmendDirectoryGroupDetails(id, {}, "N", {}, "USER", {}); },
         Connected, 2, true},
        {"ICDDeleteDirectoryGroupDetails",
         [](TICDAgent& a, int32_t& id) { return a.ICDDeleteDirectoryGroupDetails(id, "G"); }, LoggedIn, 1,
         false},
        {"ICDAmendDirectoryGroupNumber",
         [](TICDAgent& a, int32_t& id) { return a.ICDAmendDirectoryGroupNumber(id, {}, "G", "C", 'Y'); },
         LoggedIn, 1, false},
        {"ICDDeleteDirectoryGroupNumber",
         [](TICDAgent& a, int32_t& id) { return a.ICDDeleteDirectoryGroupNumber(id, "G"); }, LoggedIn, 1,
         false},
        {"ICDAmendDirectoryGroupAllocation",
         [](TICDAgent& a, int32_t& id) { return a.ICDAmendDirectoryGroupAllocation(id, {}, "G", "T", "A"); },
         LoggedIn, 1, false},
        {"ICDDeleteDirectoryGroupAllocation",
         [](TICDAgent& a, int32_t& id) { return a.ICDDeleteDirectoryGroupAllocation(id, "A"); }, LoggedIn, 1,
         false},
        {"ICDAmendSpeedDials",
         [](TICDAgent& a, int32_t& id) { return a.ICDAmendSpeedDials(id, {}, "O", "1", "N", {}); }, LoggedIn,
         1, false},
        {"ICDDeleteSpeedDials", [](TICDAgent& a, int32_t& id) { return a.ICDDeleteSpeedDials(id, "S"); },
         LoggedIn, 1, false},
        {"AmendContactStatus",
         [](TICDAgent& a, int32_t& id) { return a.AmendContactStatus(id, {}, "C", "S", {}, {}, {}); },
         Connected, 2, true},
        {"DeleteContactStatus", [](TICDAgent& a, int32_t& id) { return a.DeleteContactStatus(id, "S"); },
         Connected, 2, true},
        {"AmendCommunityItem",
         [](TICDAgent& a, int32_t& id) { return a.AmendCommunityItem(id, {}, "C", "E", 'Y', 'Y', "I"); },
         Connected, 2, true},
        {"DeleteCommunityItem", [](TICDAgent& a, int32_t& id) { return a.DeleteCommunityItem(id, "I"); },
         Connected, 2, true},
        {"SendXMLMessage",
         [](TICDAgent& a, int32_t& id) {
             // This request clears the id before it checks the connection's state or on refusing
             // it, so the caller finds 0 and not its old value. The -1 arguments play no part in
             // the refusal.
             return a.SendXMLMessage(id, "M", "Q", 1, {}, {}, {}, {}, {}, {}, false, -1, -1, {});
         },
         Connected, 2, true},
        {"RecallXMLMessage", [](TICDAgent& a, int32_t& id) { return a.RecallXMLMessage(id, "M"); }, Connected,
         2, true},
        {"ProcessDialPlan", [](TICDAgent& a, int32_t& id) { return a.ProcessDialPlan(id, "1", {}, true); },
         Connected, 2, false},
        {"AmendUserPreferences",
         [](TICDAgent& a, int32_t& id) { return a.AmendUserPreferences(id, {}, "O", "U", "D", "T", "V"); },
         Connected, 2, true},
        {"DeleteUserPreferences",
         [](TICDAgent& a, int32_t& id) { return a.DeleteUserPreferences(id, {}, "O", "D"); }, Connected, 2,
         true},
        {"RequestModuleVersionInformation",
         [](TICDAgent& a, int32_t& id) { return a.RequestModuleVersionInformation(id, "CONSOLE", "1"); },
         Connected, 1, false},
        {"DiscoverSSOHomeRealm", [](TICDAgent& a, int32_t& id) { return a.DiscoverSSOHomeRealm(id, "u"); },
         Connected, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new agent per row, so that neither the login nor the records kept for the previous
        // request carry over.
        CapturingAgent agent;
        // Unmet: disconnected; and connected but not logged in for the requests that need the login.
        for (bool connected : {false, true}) {
            // A connection already satisfies these requests, so the second round would be a
            // successful call and not a refusal.
            if (connected && c.Needs == Connected) continue;
            agent.SetConnected(connected);
            // An arbitrary non-zero value that makes the two outcomes distinguishable: 0 if the
            // call cleared it, 1234 if it did not touch it.
            int32_t id = 1234;
            EXPECT_EQ(c.Call(agent, id), c.Unmet);
            EXPECT_EQ(id, c.ZeroId ? 0 : 1234);
        }
        // A refusal must come before anything is handed over for sending, in both rounds.
        EXPECT_TRUE(agent.Sent.empty());
        // Met, but the framed client refuses: 1 and the id 0.
        agent.SetLoggedIn(true);
        agent.Refuse = true;
        int32_t id = 1234;
        // A refused send returns 1 from every request, including those that answer an unmet need
        // with 2.
        EXPECT_EQ(c.Call(agent, id), ICDRC_FAILURE);
        // By now the call has taken an id of its own, so it is reset to 0 in all rows and not just
        // in those with ZeroId set. A caller therefore cannot wait for a reply to a record that
        // was not sent.
        EXPECT_EQ(id, 0);
        agent.Refuse = false;
        EXPECT_EQ(c.Call(agent, id), ICDRC_SUCCESS);
        // The refused attempt was not stored, so exactly one record is left. This also shows that
        // a refusal does not stop the agent from sending later.
        EXPECT_EQ(agent.Sent.size(), 1u);
    }
}

// ---- the dial plan's answer ----

TEST(DialPlanAnswer, CheckOriginTakesOnlyReplies) {
    // Declared before the agent, which keeps the recorder's sinks and so must be destroyed first.
    AgentRecorder rec;
    CapturingAgent agent({}, rec.EventSink());
    agent.SetOnErrorEvent(rec.ErrorSink());
    // Status and modified number are the parameters: the first decides whether the record is
    // taken, and the second shows whether a refused record has overwritten the kept plan.
    const auto answer = [](uint16_t status, const QString& modified) {
        return Image(416)
            .Header(642, status, 0x70000020)
            .Text(8, "0123")
            .Text(90, modified)
            .Text(172, "DP1")
            .Text(246, "AUTH")
            .Text(328, "ACCT")
            .Text(410, "Y")
            .Data();
    };
    const ExactBuffer first(answer(1, "90123"));
    // The bytes go straight into the receive handler with no client object, since the handler gets
    // all it needs here from the pointer and the length.
    agent.ClientReceiveEvent(nullptr, first.Data(), uint32_t(first.Size()));
    ASSERT_EQ(rec.Codes(), std::vector<int32_t>{37});
    EXPECT_EQ(rec.Events[0].EventType, 37);
    EXPECT_EQ(uint32_t(rec.Events[0].InvokeIdentifier), 0x70000020u);
    // The pointer is kept for the check after the two refused records. It belongs to the agent, so
    // it must not be relied on once another answer has been accepted.
    const auto* plan = static_cast<const TICDProcessDialPlan*>(rec.Events[0].EventObject);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->DialPlanReference, "DP1");
    EXPECT_EQ(plan->OriginalNumber, "0123");
    EXPECT_EQ(plan->ModifiedNumber, "90123");
    EXPECT_EQ(plan->AuthorisationCode, "AUTH");
    EXPECT_EQ(plan->AccountCode, "ACCT");
    EXPECT_EQ(plan->InternalFlag, "Y");
    // Neither record may raise an event or change the plan. Both carry "other" as the modified
    // number, so a change would be visible.
    for (uint16_t status : {uint16_t(0), uint16_t(2)}) {
        const ExactBuffer other(answer(status, "other"));
        agent.ClientReceiveEvent(nullptr, other.Data(), uint32_t(other.Size()));
    }
    EXPECT_EQ(rec.Events.size(), 1u);
    // Read through the pointer from the first answer, so this shows that the kept object itself
    // was left alone. It has to come before the accepted answer below, which may replace that
    // object.
    EXPECT_EQ(plan->ModifiedNumber, "90123");
    // The owner's exception is reported with the handler's tag.
    rec.OnEvent = [](TICDAgent*, int32_t) { throw std::runtime_error("owner failed"); };
    agent.ClientReceiveEvent(nullptr, first.Data(), uint32_t(first.Size()));
    // Compares the whole list: one line, with the tag and the message each in quotes and an "E:"
    // before the exception's text.
    EXPECT_EQ(rec.ErrorLines, QStringList{"\"CheckOrigin:\",\"E:owner failed\""});
    ctsim::TCtSimRecordKinds kinds;
    EXPECT_EQ(kinds.Encode({{"kind", "dialPlanInbound"},
                            {"invokeId", 0x70000020},
                            {"originalNumber", "0123"},
                            {"modifiedNumber", "90123"},
                            {"dialPlanReference", "DP1"},
                            {"authorisationCode", "AUTH"},
                            {"accountCode", "ACCT"},
                            {"internalFlag", "Y"}},
                           {}),
              answer(1, "90123"));
}

// A contact status's expiry on the wire is the program's one OLE date: in a zone with summer time, on the
// change-over day, in summer and before the zero date, it is the wall clock's reading both ways.
class RequestsInBerlin : public Requests {
protected:
    // The zone is set before the test body builds its date-times. The C library keeps the zone it
    // has read, so changing TZ takes effect for it with the tzset call that follows.
    void SetUp() override {
        FEnv.emplace();
        FEnv->Set("TZ", "Europe/Berlin");
        ::tzset();
    }
    // The environment object goes first and tzset second, so that the library reads TZ as it
    // stands after the change has ended. The other way round, the Berlin zone would stay in force
    // for later tests.
    void TearDown() override {
        FEnv.reset();
        ::tzset();
    }

private:
    // Optional so that its lifetime runs from SetUp to TearDown; a plain member would live until
    // the fixture is destroyed, after TearDown's tzset.
    std::optional<testsupport::ScopedEnv> FEnv;
};

TEST_F(RequestsInBerlin, AContactStatusExpiryIsTheWallClockOnEveryDay) {
    struct Case {
        QDateTime Expiry;
        double Wire;
    };
    // On 31 March 18:00 comes 17 hours after midnight, and counting elapsed time would give about
    // 0.708 where the wall clock gives 0.75. On 27 October 06:00 is 7 hours after midnight but
    // must stay 0.25. Before the zero date the fraction still counts the time of day, away from
    // zero: 29 December 1899 is day -1, and 06:00 makes it -1.25, not -0.75.
    const Case cases[] = {
        {QDateTime(QDate(1900, 1, 1), QTime(12, 0)), 2.5},
        {QDateTime(QDate(2024, 2, 29), QTime(18, 0)), 45351.75},
        {QDateTime(QDate(2024, 3, 31), QTime(18, 0)), 45382.75}, // summer time from 02:00 that day
        {QDateTime(QDate(2024, 7, 1), QTime(12, 0)), 45474.5},
        {QDateTime(QDate(2024, 10, 27), QTime(6, 0)), 45592.25}, // winter time again from 03:00
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
        {QDateTime(), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expiry.toString(Qt::ISODateWithMs).toStdString());
        int32_t id = 0;
        ASSERT_EQ(Agent.AmendContactStatus(id, "ST1", "C-1", "AWAY", {}, c.Expiry, {}), ICDRC_SUCCESS);
        const QByteArray sent = Agent.Last();
        TContactStatusRecord record{};
        ReadRecord(reinterpret_cast<const uint8_t*>(sent.constData()), uint64_t(sent.size()), record);
        EXPECT_DOUBLE_EQ(record.Expiry, c.Wire);
        // The way back must give the same wall clock time. For the last row this means that 0.0
        // reads as no date-time at all and not as midnight on 30 December 1899.
        EXPECT_EQ(OleToDateTime(c.Wire), c.Expiry);
    }
}

class RequestsSim : public SimFixture {};

TEST_F(RequestsSim, DialPlanAnsweredByTheServer) {
    // The scenario has to be filled in before the server starts. It maps the number sent by the
    // client to the one the server answers with.
    Scenario["dialPlan"] = QJsonObject{{"0123", "9,0123"}};
    StartServer();
    // A connection without a login is enough, since neither the dial plan nor the version request
    // needs the login.
    Connect();
    int32_t id = 0;
    // With false the request goes out as the outbound record, 643, while the hand-written answer
    // above is the inbound one, 642. Both lead to event 37.
    ASSERT_EQ(Agent->ProcessDialPlan(id, "0123", "DP1", false), ICDRC_SUCCESS);
    ASSERT_TRUE(WaitEvent(37));
    // The server returns the id of the request, which is how a caller matches an answer to its
    // call.
    EXPECT_EQ(Last(37)->InvokeIdentifier, id);
    const auto* plan = static_cast<const TICDProcessDialPlan*>(Last(37)->EventObject);
    EXPECT_EQ(plan->ModifiedNumber, "9,0123");
    EXPECT_EQ(plan->DialPlanReference, "DP1");
    ASSERT_EQ(Agent->RequestModuleVersionInformation(id, "CONSOLE", "1.0.0.1"), ICDRC_SUCCESS);
    // The second request has replaced id with its own, so the wait ends on the confirmation of
    // that request. Last(2) is null as long as no confirmation has arrived and is therefore tested
    // first.
    ASSERT_TRUE(WaitFor([&] { return Last(2) && Last(2)->InvokeIdentifier == id; }));
}

} // namespace
