// Every request of the call control, data packet, agent state, directory and preference families sent by a
// logged-in agent over a real socket: the simulated server decodes each with its own reading of the record
// to the values the console was given, and confirms it by its invoke id.

#include "CtSimSupport.h"

#include "core/OleDate.h"
#include "ct_client/CallControlRecords.h"
#include "ct_client/CallInfoRecords.h"
#include "ct_client/DirectoryRequestRecords.h"
#include "ct_client/StateEventRecords.h"

#include <QRegularExpression>
#include <QTcpSocket>

using namespace cttest;

namespace {

// The helper is public because the checks in the table reach it through a CtSimRequests reference,
// which a derived test class may not do with a protected member.
class CtSimRequests : public SimFixture {
public:
    // The last record of the type the server received, read as the server reads it.
    template <class TRec> TRec Received(uint16_t type) {
        // The bytes stay in a named variable because the decoder reads them through a raw pointer,
        // which must remain valid until it returns. A missing record is reported with an
        // expectation, since a fatal assertion cannot be used in a function that returns a value.
        const QByteArray bytes = Session()->LastReceived(type);
        EXPECT_FALSE(bytes.isEmpty()) << "no record " << type;
        return ctsim::DecodeRequest<TRec>(
            {reinterpret_cast<const uint8_t*>(bytes.constData()), uint64_t(bytes.size()), {}});
    }
};

// One server and one login serve the whole table. For each row the loop makes the call, waits for
// the confirmation with that call's invoke id, and then decodes what the server stored. A new
// request needs a row here and, if it amends or deletes something held by the server, an entry in
// the configuration below.
TEST_F(CtSimRequests, EachRequestIsReadByTheServerAsSentAndConfirmed) {
    using Op = std::function<int32_t(TICDAgent&, int32_t&)>;
    using Check = std::function<void(CtSimRequests&)>;
    struct Case {
        const char* Name;
        uint16_t Type;
        // Returns the agent's result code and gives the invoke id through the reference, which the
        // loop then uses to find the matching confirmation.
        Op Call;
        // Takes the fixture and not the record, because each request type decodes to a different
        // record type.
        Check Read;
    };
    // The tags add 7 and 8 characters to the 33000, giving 33015. As UTF-16 that is 66030 bytes,
    // above the 65535 a 16-bit count can hold.
    const QString document =
        QStringLiteral("<Prefs>") + QString(33000, QLatin1Char('p')) + QStringLiteral("</Prefs>");
    // A leap day with a time of day, so both the day count and the fraction of the converted date
    // are tested.
    const QDateTime expiry(QDate(2024, 2, 29), QTime(18, 0));
    const Case cases[] = {
        // call control
        {"BlindTransferFACCMC", 223,
         [](TICDAgent& a, int32_t& id) {
             // The argument after the id is left empty, yet the record read below carries device
             // 2001 and client reference AG0001. The agent fills in both from its own state, so
             // the values depend on LogIn having run first.
             return a.BlindTransferFACCMC(id, {}, 29, "7001", "K7", "G7", "FAC7", "CMC7", -1);
         },
         [](CtSimRequests& t) {
             const auto r = t.Received<TCallRequestRecord>(223);
             EXPECT_EQ(r.Operation, coBlindTransferFACCMC);
             EXPECT_EQ(r.Device, "2001");
             EXPECT_EQ(r.ClientReference, "AG0001");
             EXPECT_EQ(r.CallIdentifier, 29);
             EXPECT_EQ(r.DialString, "7001");
             // The length is not passed by the caller; it follows from the four characters of
             // "7001".
             EXPECT_EQ(r.DialStringLength, 4);
             EXPECT_EQ(r.ExtendedText, "K7");
             EXPECT_EQ(r.ResourceGroupReference, "G7");
             EXPECT_EQ(r.ForcedAuthorisationCode, "FAC7");
             EXPECT_EQ(r.ClientMatterCode, "CMC7");
             // A negative value must come back negative, so the field has to keep its sign on both
             // sides.
             EXPECT_EQ(r.TrailingValue, -1);
         }},
        {"ICDRouteCall", 95,
         [](TICDAgent& a, int32_t& id) { return a.ICDRouteCall(id, "Q04", 46, 2, "0123", "KEY4", "RRG4"); },
         [](CtSimRequests& t) {
             // This request decodes to the same record type as RequestParkCall and
             // DeleteQueuedDataCall below, with different fields filled. The caller gives device
             // 0123 here, and that value is kept and not replaced by the agent's 2001.
             const auto r = t.Received<TCallRecord>(95);
             EXPECT_EQ(r.QueueReference, "Q04");
             EXPECT_EQ(r.CallIdentifier, 46);
             EXPECT_EQ(r.RouteType, 2);
             EXPECT_EQ(r.Device, "0123");
             EXPECT_EQ(r.ClientReference, "AG0001");
             EXPECT_EQ(r.ResourceKey, "KEY4");
             EXPECT_EQ(r.ResourceGroupReference, "RRG4");
         }},
        {"RequestParkCall", 126,
         [](TICDAgent& a, int32_t& id) { return a.RequestParkCall(id, 45, "PARK1", "Q03", "REF3", {}); },
         [](CtSimRequests& t) {
             // The last argument is empty and the device arrives as 2001, as in the blind
             // transfer.
             const auto r = t.Received<TCallRecord>(126);
             EXPECT_EQ(r.CallIdentifier, 45);
             EXPECT_EQ(r.ParkDestination, "PARK1");
             EXPECT_EQ(r.QueueReference, "Q03");
             EXPECT_EQ(r.SecondReference, "REF3");
             EXPECT_EQ(r.Device, "2001");
         }},
        {"DeleteQueuedDataCall", 302,
         [](TICDAgent& a, int32_t& id) { return a.DeleteQueuedDataCall(id, "Q06", 48); },
         [](CtSimRequests& t) {
             const auto r = t.Received<TCallRecord>(302);
             EXPECT_EQ(r.QueueReference, "Q06");
             EXPECT_EQ(r.CallIdentifier, 48);
             // Unlike the routed call, this request carries no agent reference, although the agent
             // is logged in and has one.
             EXPECT_TRUE(r.ClientReference.isEmpty());
         }},
        {"ICDAssignAgentCallState", 135,
         [](TICDAgent& a, int32_t& id) { return a.ICDAssignAgentCallState(id, 51, 2, ICDCRC_DATACALL); },
         [](CtSimRequests& t) {
             const auto r = t.Received<TAgentCallStateRecord>(135);
             EXPECT_EQ(r.CallIdentifier, 51);
             EXPECT_EQ(r.State, 2);
             EXPECT_EQ(r.DataCall, ICDCRC_DATACALL);
             // Neither 2001 nor AG0001 is in the call; here the agent's device travels in the DDID
             // field.
             EXPECT_EQ(r.DDID, "2001");
             EXPECT_EQ(r.ClientReference, "AG0001");
         }},
        {"RequestStaticVoicePort", 700,
         [](TICDAgent& a, int32_t& id) { return a.RequestStaticVoicePort(id, "VREF", 1); },
         [](CtSimRequests& t) {
             const auto r = t.Received<TStaticVoicePortRecord>(700);
             EXPECT_EQ(r.ClientReference, "AG0001");
             EXPECT_EQ(r.Reference, "VREF");
             EXPECT_EQ(r.Flag, 1);
         }},
        {"DeallocateVoicePort", 701,
         [](TICDAgent& a, int32_t& id) { return a.DeallocateVoicePort(id, "VP-9"); },
         [](CtSimRequests& t) { EXPECT_EQ(t.Received<TDeallocateVoicePortRecord>(701).VoicePort, "VP-9"); }},
        {"PlayPhrase", 702, [](TICDAgent& a, int32_t& id) { return a.PlayPhrase(id, "VP-9", "PH1", 0); },
         [](CtSimRequests& t) {
             const auto r = t.Received<TPlayPhraseRecord>(702);
             EXPECT_EQ(r.VoicePort, "VP-9");
             EXPECT_EQ(r.PhraseReference, "PH1");
             EXPECT_EQ(r.Value, 0);
         }},
        // data packets
        {"ICDQueuedCallAttachDataPacket", 94,
         [](TICDAgent& a, int32_t& id) {
             // The 1 is the packet's index and comes back inside the packet; the PacketCount of 1
             // checked below is a separate field that the caller does not give.
             return a.ICDQueuedCallAttachDataPacket(id, "Q01", 62, 1, "Console_CallReason", "Sales");
         },
         [](CtSimRequests& t) {
             const auto r = t.Received<TDataPacketRequestRecord>(94);
             EXPECT_EQ(r.QueueReference, "Q01");
             EXPECT_EQ(r.CallIdentifier, 62);
             EXPECT_EQ(r.PacketCount, 1);
             // The packet is optional in the record, so its presence is checked before its
             // contents. A fatal assertion here leaves just this lambda, and the loop goes on with
             // the next request.
             ASSERT_TRUE(r.HasPacket);
             EXPECT_EQ(r.Packet, (TCallDataPacket{1, "Console_CallReason", "Sales"}));
         }},
        {"ICDDeleteDataPacket", 125,
         [](TICDAgent& a, int32_t& id) { return a.ICDDeleteDataPacket(id, 63, 0, "PARKED_BY", {}); },
         [](CtSimRequests& t) {
             const auto r = t.Received<TDataPacketRequestRecord>(125);
             EXPECT_EQ(r.Device, "2001");
             ASSERT_TRUE(r.HasPacket);
             // A deletion still sends a full packet: index 0 and the name, with the value left
             // empty.
             EXPECT_EQ(r.Packet, (TCallDataPacket{0, "PARKED_BY", {}}));
         }},
        {"SendDataPacketBatch", 674,
         [](TICDAgent& a, int32_t& id) {
             // The batch is built up inside the agent before anything is sent. The first argument
             // is the batch size and the second the index, so indexes 0 and 1 fill a batch of 2.
             // Both must be prepared before the send, which names the same size and carries the
             // one invoke id that is confirmed.
             EXPECT_EQ(a.PrepareDataPacketBatch(2, 0, "Gone", {}, PACKET_ACTION_DELETE), 0);
             EXPECT_EQ(a.PrepareDataPacketBatch(2, 1, "Added", "Value", PACKET_ACTION_ADD), 0);
             return a.SendDataPacketBatch(id, 2, 71, "Q01", {});
         },
         [](CtSimRequests& t) {
             const auto r = t.Received<TDataPacketBatchRecord>(674);
             EXPECT_EQ(r.QueueReference, "Q01");
             EXPECT_EQ(r.CallIdentifier, 71);
             EXPECT_EQ(r.PacketCount, 2);
             // The comparison covers the order and the action of each packet, so a deletion and an
             // addition in one batch cannot be exchanged unnoticed.
             EXPECT_EQ(r.Packets, (std::vector<TBatchPacket>{{0, "Gone", {}, PACKET_ACTION_DELETE},
                                                             {1, "Added", "Value", PACKET_ACTION_ADD}}));
         }},
        // agent and queue state, messages
        {"ICDSetQueueEmergencyStatus", 606,
         [](TICDAgent& a, int32_t& id) { return a.ICDSetQueueEmergencyStatus(id, "Q2", 1); },
         [](CtSimRequests& t) {
             const auto r = t.Received<TQueueStatusRecord>(606);
             EXPECT_EQ(r.QueueReference, "Q2");
             EXPECT_EQ(r.State, 1);
         }},
        {"ICDAgentNotReady", 13, [](TICDAgent& a, int32_t& id) { return a.ICDAgentNotReady(id, "NR1"); },
         [](CtSimRequests& t) { EXPECT_EQ(t.Received<TAgentStateRecord>(13).Reference, "NR1"); }},
        {"ICDSendMessage", 26,
         [](TICDAgent& a, int32_t& id) { return a.ICDSendMessage(id, "Q9", 2, 0xFFFF, "Lunch at één"); },
         [](CtSimRequests& t) {
             const auto r = t.Received<TSendMessageRecord>(26);
             EXPECT_EQ(r.RecipientReference, "Q9");
             EXPECT_EQ(r.RecipientType, 2);
             // The highest 16-bit value must arrive as 65535; a signed 16-bit reading would give
             // -1.
             EXPECT_EQ(r.MessageType, 0xFFFF);
             EXPECT_EQ(r.SenderReference, "AG0001");
             // The accented letters show that text outside ASCII survives both the encoding by the
             // agent and the decoding by the server.
             EXPECT_EQ(r.Message.Message, QStringLiteral("Lunch at één"));
         }},
        {"ICDAmendAgentSkill", 37,
         [](TICDAgent& a, int32_t& id) { return a.ICDAmendAgentSkill(id, "AG0001", "Q3", 2, "PH", "PH"); },
         [](CtSimRequests& t) {
             const auto r = t.Received<TAmendAgentSkillRecord>(37);
             EXPECT_EQ(r.QueueReference, "Q3");
             EXPECT_EQ(r.Value, 2);
             EXPECT_EQ(r.ExternalPhraseReference, "PH");
         }},
        {"SetAgentCompletionReady", 240,
         [](TICDAgent& a, int32_t& id) {
             return a.SetAgentCompletionReady(id, "AG0001", 1, "C1", "", "C333");
         },
         [](CtSimRequests& t) {
             const auto r = t.Received<TCompletionReadyRecord>(240);
             EXPECT_EQ(r.ScopeFlag, 1);
             // The empty second code must keep its place. If it were dropped, C333 would move up
             // into Code2.
             EXPECT_EQ(QStringList({r.Code1, r.Code2, r.Code3}), QStringList({"C1", "", "C333"}));
         }},
        // directory, preference and other requests
        {"ICDAmendContactNumber", 56,
         [](TICDAgent& a, int32_t& id) {
             return a.ICDAmendContactNumber(id, "N-1", "C-1", 3, "0201234567", "EXT", "RID-1", "RRG-1");
         },
         [](CtSimRequests& t) {
             const auto r = t.Received<TContactNumberRecord>(56);
             EXPECT_EQ(r.NumberReference, "N-1");
             EXPECT_EQ(r.ContactReference, "C-1");
             EXPECT_EQ(r.NumberType, 3);
             EXPECT_EQ(r.Number, "0201234567");
             EXPECT_EQ(r.SourceType, "EXT");
             EXPECT_EQ(r.RID, "RID-1");
             EXPECT_EQ(r.ResourceGroupReference, "RRG-1");
         }},
        {"ICDAmendContactInformation", 58,
         [](TICDAgent& a, int32_t& id) {
             return a.ICDAmendContactInformation(id, "I-1", "C-1", QString(4000, QLatin1Char('n')), "away");
         },
         [](CtSimRequests& t) {
             const auto r = t.Received<TContactInformationRecord>(58);
             // The long notes are followed by another text field, so a shortened or miscounted
             // length would also spoil AbsentMessage.
             EXPECT_EQ(r.Notes, QString(4000, QLatin1Char('n')));
             EXPECT_EQ(r.AbsentMessage, "away");
         }},
        {"DeleteContactItem", 173, [](TICDAgent& a, int32_t& id) { return a.DeleteContactItem(id, "IT-1"); },
         [](CtSimRequests& t) { EXPECT_EQ(t.Received<TDeleteContactItemRecord>(173).ItemRef, "IT-1"); }},
        {"ICDAmendDirectoryGroupNumber", 111,
         [](TICDAgent& a, int32_t& id) {
             return a.ICDAmendDirectoryGroupNumber(id, "GN-1", "G-1", "C-1", 'Y');
         },
         [](CtSimRequests& t) {
             const auto r = t.Received<TDirectoryGroupNumberRecord>(111);
             // The flag is passed as a single character and read by the server as a string of one
             // character.
             EXPECT_EQ(r.BLF, "Y");
             EXPECT_EQ(r.ContactRef, "C-1");
         }},
        {"ICDDeleteDirectoryGroupAllocation", 114,
         [](TICDAgent& a, int32_t& id) { return a.ICDDeleteDirectoryGroupAllocation(id, "A-1"); },
         [](CtSimRequests& t) { EXPECT_EQ(t.Received<TDeleteByReferenceRecord>(114).Reference, "A-1"); }},
        {"AmendContactStatus", 321,
         [expiry](TICDAgent& a, int32_t& id) {
             return a.AmendContactStatus(id, "ST1", "C-1", "BUSY", "in a meeting", expiry, "0207654321");
         },
         [expiry](CtSimRequests& t) {
             const auto r = t.Received<TContactStatusRecord>(321);
             EXPECT_EQ(r.StatusRef, "BUSY");
             EXPECT_EQ(r.Notes, "in a meeting");
             // The date travels as a count of days since 30 December 1899: 29 February 2024 is day
             // 45351, and 18:00 is 18/24 = 0.75 of a day. The fraction is exact in binary, so
             // converting back gives the same time without rounding.
             EXPECT_DOUBLE_EQ(r.Expiry, 45351.75);
             EXPECT_EQ(OleToDateTime(r.Expiry), expiry);
             EXPECT_EQ(r.AlternateNumber, "0207654321");
         }},
        {"AmendCommunityItem", 264,
         [](TICDAgent& a, int32_t& id) {
             return a.AmendCommunityItem(id, "CI1", "COM1", "QUE", 'Y', 'N', "Q01");
         },
         [](CtSimRequests& t) {
             const auto r = t.Received<TCommunityItemRecord>(264);
             // The two flags have different values, so an exchange of the fields would show.
             EXPECT_EQ(r.ReadFlag, "Y");
             EXPECT_EQ(r.WriteFlag, "N");
             EXPECT_EQ(r.InstanceRef, "Q01");
         }},
        {"DeleteContactStatus", 322,
         [](TICDAgent& a, int32_t& id) { return a.DeleteContactStatus(id, "ST1"); },
         [](CtSimRequests& t) { EXPECT_EQ(t.Received<TDeleteByKeyRecord>(322).Reference, "ST1"); }},
        {"SendXMLMessage", 301,
         [](TICDAgent& a, int32_t& id) {
             // The two -1 values are the numbers after the urgent flag; the second is read back
             // below as Number2 and has to keep its sign.
             return a.SendXMLMessage(id, "M1", "SQ1", 77, "l1", "l2", "l3", "l4", "ct1", "ct2", true, -1, -1,
                                     "data");
         },
         [](CtSimRequests& t) {
             const auto r = t.Received<TPageMessageRecord>(301);
             EXPECT_EQ(r.CallIdentifier, 77);
             EXPECT_TRUE(r.Urgent);
             EXPECT_EQ(r.CallText2, "ct2");
             EXPECT_EQ(r.Number2, -1);
             EXPECT_EQ(r.ClientData, "data");
         }},
        {"RecallXMLMessage", 304, [](TICDAgent& a, int32_t& id) { return a.RecallXMLMessage(id, "M1"); },
         [](CtSimRequests& t) { EXPECT_EQ(t.Received<TRecallMessageRecord>(304).MessageReference, "M1"); }},
        // A document beyond what a 16-bit count can hold crosses the link whole.
        {"AmendUserPreferences", 646,
         [document](TICDAgent& a, int32_t& id) {
             return a.AmendUserPreferences(id, "PK", "AG1", "U", "PREFS", "X", document);
         },
         [document](CtSimRequests& t) {
             const auto r = t.Received<TUserPreferencesRecord>(646);
             EXPECT_EQ(r.PKID, "PK");
             EXPECT_EQ(r.DataType, "X");
             // The size is compared first, so a cut document is reported by two numbers before the
             // long text comparison fails.
             EXPECT_EQ(r.DataValue.size(), document.size());
             EXPECT_EQ(r.DataValue, document);
         }},
        {"DeleteUserPreferences", 647,
         [](TICDAgent& a, int32_t& id) { return a.DeleteUserPreferences(id, "PK", "AG1", "PREFS"); },
         [](CtSimRequests& t) {
             const auto r = t.Received<TDeleteUserPreferencesRecord>(647);
             // Comparing the three keys as one list reports them together and catches a wrong
             // order.
             EXPECT_EQ(QStringList({r.PKID, r.OwnerReference, r.DataReference}),
                       QStringList({"PK", "AG1", "PREFS"}));
         }},
        {"DiscoverSSOHomeRealm", 679,
         [](TICDAgent& a, int32_t& id) { return a.DiscoverSSOHomeRealm(id, "op1@corp.example"); },
         [](CtSimRequests& t) {
             EXPECT_EQ(t.Received<TSSORealmDiscoveryRecord>(679).UserName, "op1@corp.example");
         }},
    };
    // The server keeps its allocations and contact records: the ones the amendments and deletions name are
    // held.
    QJsonObject configuration = Scenario.value("configuration").toObject();
    // The references match those used in the rows above, such as N-1 with C-1 for
    // ICDAmendContactNumber. Changing one in a row means changing it here too.
    configuration["contactNumber"] = QJsonArray{QJsonObject{{"numberRef", "N-1"}, {"contactRef", "C-1"}}};
    configuration["contactInfo"] = QJsonArray{QJsonObject{{"infoRef", "I-1"}, {"contactRef", "C-1"}}};
    configuration["contactItem"] = QJsonArray{QJsonObject{{"itemRef", "IT-1"}, {"contactRef", "C-1"}}};
    configuration["dirGroupNumber"] =
        QJsonArray{QJsonObject{{"groupNumberRef", "GN-1"}, {"groupRef", "G-1"}, {"contactRef", "C-1"}}};
    configuration["dirGroupAllocation"] = QJsonArray{QJsonObject{{"allocationRef", "A-1"},
                                                                 {"groupRef", "G-1"},
                                                                 {"allocationType", "TRENV"},
                                                                 {"allocatedRef", "AG0002"}}};
    configuration["contactStatus"] = QJsonArray{QJsonObject{{"statusKey", "ST1"}, {"contactRef", "C-1"}}};
    // The object taken from the scenario is a copy, so it has to be put back, and this must happen
    // before StartServer for the server to see the added entries.
    Scenario["configuration"] = configuration;
    StartServer();
    LogIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        int32_t id = 0;
        // Fatal on purpose: without a successful send there is no invoke id to wait for, and the
        // wait below would just run out.
        ASSERT_EQ(c.Call(*Agent, id), ICDRC_SUCCESS);
        ASSERT_NE(id, 0);
        // Last(2) is null until the first confirmation, and afterwards may still be the one of the
        // previous row. The pointer is therefore tested first, and the id decides whether this
        // request has been answered.
        ASSERT_TRUE(WaitFor([&] { return Last(2) && Last(2)->InvokeIdentifier == id; }))
            << SimLog.join('\n').toStdString();
        EXPECT_EQ(Last(2)->EventType, 2);
        // The check comes after the confirmation because by then the server has certainly received
        // the record, so Received finds it without a wait of its own.
        c.Read(*this);
    }
    // Each was answered by its own handler, none was left unanswered or unreadable.
    EXPECT_TRUE(SimLog.filter(QRegularExpression(QStringLiteral("unanswered|bad record"))).isEmpty())
        << SimLog.join('\n').toStdString();
    // Event 3 is how a refusal reaches the agent, as the refused login in the link tests shows;
    // none of the requests may have caused one.
    EXPECT_EQ(Count(3), 0u);
}

// A peer that sends every request type cut to its header: the server reads none of them past the bytes it
// got (ASan), logs each it cannot read, and the session still answers a keep-alive after them.
TEST_F(CtSimRequests, TruncatedRequestsAreLoggedAndTheSessionGoesOn) {
    // There is no agent and no handshake here. The plain socket writes its records directly, which
    // allows lengths that the agent's own calls would not produce.
    StartServer();
    QTcpSocket raw;
    // The cast selects the lookup by position, where the link tests look a listener up by name.
    raw.connectToHost(QStringLiteral("127.0.0.1"), Server->Port(size_t(0)));
    ASSERT_TRUE(WaitFor([&] { return raw.state() == QAbstractSocket::ConnectedState; }));
    // The list holds the types of the table above and further ones, including the handshake types
    // 691, 693 and 695. A type added to the table belongs here as well.
    const uint16_t types[] = {3,   5,   6,   12,  13,  15,  26,  37,  54,  55,  56,  57,  58,  59,  60,  94,
                              95,  98,  99,  100, 109, 110, 111, 112, 113, 114, 120, 121, 123, 124, 125, 126,
                              135, 172, 173, 190, 191, 223, 240, 241, 264, 265, 301, 302, 304, 321, 322, 606,
                              642, 643, 646, 647, 673, 674, 679, 691, 693, 695, 700, 701, 702};
    // The id is raised before each use, so the first record carries 0x70000101. The log check
    // below counts from that same number.
    uint32_t id = 0x70000100;
    // Each record is a length of 8 followed by the 8-byte header and no body, 12 bytes on the
    // wire. The length is truthful, so the framing stays intact and the fault lies in the missing
    // fields alone.
    for (uint16_t type : types)
        raw.write(Bytes().U32(8).Header(type, 0, ++id).Data());
    // The keep-alive is written last, on the same connection, so its answer shows that the server
    // got past the cut records before it.
    raw.write(Bytes().U32(8).Header(256, 0, 77).Data());
    QByteArray reply;
    const QByteArray keepAlive = Bytes().U32(8).Header(256, 1, 77).Data();
    // TCP may deliver the answer in pieces, so the bytes are collected over several reads. Just
    // the end is compared, because answers to the earlier records may come first.
    ASSERT_TRUE(WaitFor([&] {
        reply += raw.readAll();
        return reply.endsWith(keepAlive);
    })) << SimLog.join('\n').toStdString();
    const QString port = QString::number(Server->Port(size_t(0)));
    // The logged size is 8 because it leaves out the 4-byte length. With index 0 the expected line
    // has type 3 and id 0x70000101; one skipped record would break its own line.
    for (size_t i = 0; i < std::size(types); ++i)
        EXPECT_TRUE(SimLog.contains(QStringLiteral("%1 recv type=%2 status=0 id=%3 size=8")
                                        .arg(port)
                                        .arg(types[i])
                                        .arg(0x70000101 + i)))
            << types[i];
    // One unreadable record is enough here: the test does not fix which types can be read from a
    // header alone.
    EXPECT_FALSE(SimLog.filter(QStringLiteral("bad record")).isEmpty());
    // Even a cut request must find a handler for its type, so an unreadable record may not be
    // logged as an unanswered one.
    EXPECT_TRUE(SimLog.filter(QStringLiteral("unanswered")).isEmpty()) << SimLog.join('\n').toStdString();
}

// The call record operations that test nothing first: without a connection the send itself fails, so each
// gives 1 with the invoke id 0 and nothing reaches the wire.
TEST(CallRecordWithoutPrecondition, FailsInTheSendWithoutAConnection) {
    using Op = std::function<int32_t(TICDAgent&, int32_t&)>;
    // The argument values are placeholders, since no server reads them; what counts is that each
    // call gets as far as the send.
    const std::pair<const char*, Op> cases[] = {
        {"ICDRouteCall",
         [](TICDAgent& a, int32_t& id) { return a.ICDRouteCall(id, "Q", 1, 2, "0123", {}, {}); }},
        {"ICDCallCompletion",
         [](TICDAgent& a, int32_t& id) { return a.ICDCallCompletion(id, "Q", 1, 0, "0123", {}, {}); }},
        {"ICDRequestMoveCall",
         [](TICDAgent& a, int32_t& id) { return a.ICDRequestMoveCall(id, 1, "Q", {}, {}); }},
        {"RequestParkCall",
         [](TICDAgent& a, int32_t& id) { return a.RequestParkCall(id, 1, "P", "Q", {}, {}); }},
        {"DeleteQueuedDataCall",
         [](TICDAgent& a, int32_t& id) { return a.DeleteQueuedDataCall(id, "Q", 1); }},
    };
    // One agent serves all the rows. It is never connected, so a failed call leaves no connection
    // state for the next one.
    TICDAgent agent(nullptr, false, false, {});
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        // Set again for each row to a value other than 0, so the check below proves that the call
        // itself wrote the 0.
        int32_t id = 1234;
        EXPECT_EQ(call(agent, id), ICDRC_FAILURE);
        EXPECT_EQ(id, 0);
    }
}

} // namespace
