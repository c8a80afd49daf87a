// The screen-pop API: wire format, request checks, and the server driven by real clients on loopback.

#include "TestSupport.h"
#include "ct_client/CallInfoRecords.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/Permissions.h"
#include "ct_client/StateEventRecords.h"
#include "ct_client/codes/ICDAgentEvents.h"
#include "integration/ScreenPopAPIProtocol.h"
#include "integration/ScreenPopAPIServer.h"
#include "integration/ScreenPopServer.h"
#include "platform/Messages.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using platform::pumpUntil;

// ---- a plain little-endian writer, independent of the codec under test ----

QByteArray Le16(int v) {
    // Low byte first, with masks that keep 16 bits: 0x0102 gives the bytes 02 01. Expected frames
    // are built from this, so an error in the codec cannot cancel itself out.
    QByteArray b;
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    return b;
}
// The low half goes first: 0x00010000 gives 00 00 01 00. After the shift the high half is at most
// 0xFFFF, so it fits the int that Le16 takes.
QByteArray Le32(uint32_t v) {
    return Le16(int(v & 0xFFFF)) + Le16(int(v >> 16));
}
// Goes by UTF-16 code unit, so a character outside the basic plane takes two units, four bytes.
// Neither a byte order mark nor a terminator is added; the frame length alone ends the body.
QByteArray Utf16(const QString& text) {
    QByteArray b;
    for (QChar c : text)
        b += Le16(c.unicode());
    return b;
}
// Header (type, kind, invoke id) then the body in UTF-16LE.
QByteArray Payload(int type, int kind, int32_t invoke, const QString& body = {}) {
    // The header is 2 + 2 + 4 = 8 bytes. An empty body adds nothing, which is the form of a
    // keep-alive and of a plain confirmation.
    return Le16(type) + Le16(kind) + Le32(uint32_t(invoke)) + Utf16(body);
}
// The length prefix counts the payload and not itself: a bare keep-alive has the prefix 8 and
// takes 12 bytes on the wire.
QByteArray Frame(const QByteArray& payload) {
    return Le32(uint32_t(payload.size())) + payload;
}

// Expected text of a refusal. The sub-code is -1 where the host itself refuses, and carries the CT
// server's reason when that server reported the failure. The free text is substituted last, so a
// percent sign in it is not taken for a placeholder.
QString FailureBody(int code, int sub, const QString& text) {
    return QStringLiteral(
               "<ScreenPopAPI Event=\"Failure\"><Code>%1</Code><SubCode>%2</SubCode><Error>%3</Error>"
               "</ScreenPopAPI>")
        .arg(code)
        .arg(sub)
        .arg(text);
}
// Used for the reply to a registration and for later state changes, which arrive with invoke id 0
// because no request asked for them.
QString RegistrationBody(const char* state) {
    return QStringLiteral("<ScreenPopAPI Event=\"Registration\"><State>%1</State></ScreenPopAPI>")
        .arg(QLatin1String(state));
}

// Upper bound of a wait in milliseconds. A test should wait for something that does arrive; to
// show that nothing was sent, it asks for a keep-alive and checks that the answer comes next,
// instead of sitting out this time.
constexpr uint64_t WaitMs = 20000;

// A screen-pop client speaking raw frames.
class RawClient {
public:
    // True means the TCP connection was made, not that the server kept the client: one above the
    // limit or refused by the peer check also connects and is then closed. Tests follow up with
    // WaitClients or WaitClosed.
    bool Connect(uint16_t port, const QHostAddress& address = QHostAddress(QHostAddress::LocalHost)) {
        FSocket.connectToHost(address, port);
        return pumpUntil([this] { return FSocket.state() == QAbstractSocket::ConnectedState; }, WaitMs);
    }
    // Takes raw bytes, so a test can also send short, oversized or joined frames. The flush hands
    // the data to the system now instead of at the next pass of the event loop.
    void Write(const QByteArray& bytes) {
        FSocket.write(bytes);
        FSocket.flush();
    }
    void Send(int type, int kind, int32_t invoke, const QString& body = {}) {
        Write(Frame(Payload(type, kind, invoke, body)));
    }
    // The next frame's payload; empty when none came.
    QByteArray Next() {
        QByteArray out;
        // The lambda runs repeatedly until a whole frame is buffered. On a timeout the result
        // stays empty and a partial frame stays in FBuffer for the next call.
        pumpUntil(
            [&] {
                FBuffer += FSocket.readAll();
                if (FBuffer.size() < 4) return false;
                // The casts to uint8_t matter because char may be signed: a byte of 0x80 or more
                // would otherwise spread its sign over the higher bits. The top byte is widened to
                // 32 unsigned bits first, since shifting it by 24 as an int could overflow.
                const uint32_t len = uint8_t(FBuffer[0]) | uint8_t(FBuffer[1]) << 8 |
                                     uint8_t(FBuffer[2]) << 16 | uint32_t(uint8_t(FBuffer[3])) << 24;
                // TCP keeps no message borders, so the prefix can be here while part of the
                // payload is still on its way.
                if (uint32_t(FBuffer.size()) < 4 + len) return false;
                out = FBuffer.mid(4, len);
                // Removes just this frame. Bytes of following frames, which often come in the same
                // read, remain for the next call and keep their order.
                FBuffer.remove(0, 4 + len);
                return true;
            },
            WaitMs);
        return out;
    }
    // Waits for the server to end the connection. Frames that arrived before the close are left
    // unread by this.
    bool WaitClosed() {
        return pumpUntil([this] { return FSocket.state() == QAbstractSocket::UnconnectedState; }, WaitMs);
    }
    // Starts an orderly close and returns at once; a test that needs the server to have noticed
    // must wait on its client count.
    void Close() { FSocket.disconnectFromHost(); }
    QTcpSocket& Socket() { return FSocket; }

private:
    QTcpSocket FSocket;
    // Received bytes not yet returned by Next, starting at a frame border.
    QByteArray FBuffer;
};

// An agent that records the CT server requests it is asked to send.
class RecordingAgent : public TICDAgent {
public:
    // The device number 2001 appears as the first argument in the expected request texts, and a
    // device snapshot with the same number is treated as the operator's own device.
    RecordingAgent() : TICDAgent(nullptr, false, false) { FDDID = QStringLiteral("2001"); }
    // Sets connected and logged in together. It raises no event, so the server reports the change
    // to its clients only after a login event is raised.
    void SetOnline(bool value) {
        FConnected = value;
        FLoggedIn = value;
    }
    // Fills in the answer's fields and sends nothing. Call it before raising aeConfirmation or
    // aeFailure, because the server matches the answer to a waiting request by this invoke id.
    void Answer(int32_t invokeId, int32_t reason = 0) {
        FInvokeIdentifier = invokeId;
        FReasonCode = reason;
    }
    // Common end of the overridden requests. The text is kept even when the request is to fail,
    // and the id is written only on success. Ids count up from 500, so the first accepted request
    // gets 501, and a refused one uses up no number.
    int32_t Record(int32_t& invokeId, const QString& text) {
        Sent << text;
        if (Result != ICDRC_SUCCESS) return Result;
        invokeId = ++LastInvoke;
        return ICDRC_SUCCESS;
    }
    static QString J(std::initializer_list<QString> a) { return QStringList(a).join(QLatin1Char(',')); }

    // Unnamed parameters of this and the following overrides are left out of the recorded text, so
    // a test does not cover what is passed in them.
    int32_t MakeCall(int32_t& i, const QString& d, const QString& n, const QString&, const QString&,
                     int32_t) override {
        return Record(i, "MakeCall(" + J({d, n}) + ")");
    }
    int32_t DialCall(int32_t& i, const QString& d, int32_t c, const QString& n, const QString&,
                     const QString&, int32_t) override {
        return Record(i, "DialCall(" + J({d, QString::number(c), n}) + ")");
    }
    int32_t DialFAC(int32_t& i, const QString& d, int32_t, const QString& n, int32_t) override {
        return Record(i, "DialFAC(" + J({d, n}) + ")");
    }
    int32_t DialCMC(int32_t& i, const QString& d, int32_t, const QString& n, int32_t) override {
        return Record(i, "DialCMC(" + J({d, n}) + ")");
    }
    int32_t BlindTransfer(int32_t& i, const QString& d, int32_t c, const QString& n, const QString&,
                          const QString&, int32_t) override {
        return Record(i, "BlindTransfer(" + J({d, QString::number(c), n}) + ")");
    }
    // Records both codes, and an empty one still keeps its place: an authorisation code without an
    // account code ends in "4711,)".
    int32_t BlindTransferFACCMC(int32_t& i, const QString& d, int32_t c, const QString& n, const QString&,
                                const QString&, const QString& fac, const QString& cmc, int32_t) override {
        return Record(i, "BlindTransferFACCMC(" + J({d, QString::number(c), n, fac, cmc}) + ")");
    }
    // The two call numbers are recorded in the order in which they are passed: a request with call
    // 7 and secondary call 8 is expected as 8,7.
    int32_t DirectTransfer(int32_t& i, const QString& d, const QString& e, int32_t s, int32_t c,
                           int32_t) override {
        return Record(i, "DirectTransfer(" + J({d, e, QString::number(s), QString::number(c)}) + ")");
    }
    int32_t AnswerCall(int32_t& i, const QString& d, int32_t c, int32_t) override {
        return Record(i, "AnswerCall(" + J({d, QString::number(c)}) + ")");
    }
    int32_t SetDoNotDisturb(int32_t& i, const QString& d, int32_t v, int32_t a) override {
        return Record(i, "SetDoNotDisturb(" + J({d, QString::number(v), QString::number(a)}) + ")");
    }
    int32_t SetForward(int32_t& i, const QString& d, int32_t v, int32_t a, const QString& dest,
                       const QString&, const QString&) override {
        return Record(i, "SetForward(" + J({d, QString::number(v), QString::number(a), dest}) + ")");
    }
    int32_t SetMessageWaitingIndicator(int32_t& i, const QString& d, int32_t v, int32_t a) override {
        return Record(i,
                      "SetMessageWaitingIndicator(" + J({d, QString::number(v), QString::number(a)}) + ")");
    }
    // Data state 1 is reported as ADDED and 3 as DELETED. The fixed values come out in the event
    // body as type ACD, status INSERVICE and priority 3.
    void SetQueueEvent(const QString& ref, const QString& name, int32_t dataState) {
        FEventQueueReference = ref;
        FEventName = name;
        FEventItemType = 1;
        FEventStatusCode = 1;
        FEventPriority = 3;
        FEventDataState = dataState;
    }
    // Shares its field with the queue and colleague setters, so the event has to be raised before
    // another setter overwrites it. Status 2 is expected as AVAILABLE and 4 as INWRAPUP.
    void SetStatusEvent(int32_t status) { FEventStatusCode = status; }
    // Also used for a not-ready reason, whose id is read from the same reference field as a
    // colleague's.
    void SetColleagueEvent(const QString& ref, const QString& name, int32_t type, int32_t status,
                           const QString& extension) {
        FEventAgentReference = ref;
        FEventName = name;
        FEventItemType = type;
        FEventStatusCode = status;
        FEventExtension = extension;
    }
    // Changes three fields and leaves the name, type and extension of the previous event in place,
    // so the event cannot be told apart by those.
    void SetColleagueQueueEvent(const QString& ref, const QString& queue, int32_t status) {
        FEventAgentReference = ref;
        FEventQueueReference = queue;
        FEventStatusCode = status;
    }
    // The record of the next event, as the agent raises it.
    void SetEventObject(TObject* object, int32_t type, bool indicator = false) {
        // Stores the pointer and takes no ownership. The object must stay alive while the event is
        // raised, which is why the fixture keeps its records as members instead of locals.
        FEventObject = object;
        FEventType = type;
        FEventIndicator = indicator;
    }
    // The two login kinds are set as opposites, so exactly one holds; with agentLogin true the
    // login type is expected as AGENT.
    void SetLogin(bool online, int32_t instigator, bool agentLogin) {
        SetOnline(online);
        FEventInstigator = instigator;
        FICDInd = agentLogin;
        FConsoleInd = !agentLogin;
    }
    // Ownership passes to the agent and the caller's pointer is empty afterwards.
    void GrantPermissions(std::unique_ptr<TPermissions> permissions) {
        SetPermissions(std::move(permissions));
    }
    int32_t ICDAgentNotReady(int32_t& i, const QString& r) override {
        return Record(i, "ICDAgentNotReady(" + r + ")");
    }

    QStringList Sent;
    // What the next requests return. Any value but ICDRC_SUCCESS makes Record refuse them without
    // giving out an id.
    int32_t Result = ICDRC_SUCCESS;
    int32_t LastInvoke = 500;
};

// Runs the server on loopback with the recording agent in place of a CT server connection. Tests
// drive it from both ends: raw clients send requests, and the test sets the agent's fields and
// raises its events to play the server's answers.
class ScreenPopServerFixture : public ::testing::Test {
protected:
    void Start(int32_t maxConnections = 2) {
        // Port 0 lets the system choose a free port, so runs side by side do not collide. The real
        // number is known only once the server has started and is read back below.
        Server = std::make_unique<TScreenPopAPIServer>(maxConnections, &Agent, 0);
        // The server's threads call this while the test thread may be reading, so each append
        // takes the lock. The handlers are set before the start so that the first lines are caught
        // too.
        const auto keep = [this](const QString& text) {
            std::lock_guard<std::mutex> guard(LogLock);
            Log << text;
        };
        Server->OnDebugEvent = keep;
        Server->OnErrorEvent = keep;
        Server->OnCommsDebugEvent = keep;
        ASSERT_TRUE(Server->StartServer());
        Port = Server->Transport().ListeningPort();
        ASSERT_NE(Port, 0);
    }
    std::unique_ptr<RawClient> Connect(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost)) {
        auto c = std::make_unique<RawClient>();
        EXPECT_TRUE(c->Connect(Port, address));
        return c;
    }
    // Connecting finishes on the client's side before the server has counted it, and closing
    // behaves the same way, so a test that depends on the count waits here instead of reading it
    // once.
    bool WaitClients(int n) {
        return pumpUntil([&] { return Server->Transport().ClientCount() == n; }, WaitMs);
    }
    // A registered client; the operator is online with the device in service when online is true.
    // With drain, the current-state events that follow the reply are read and dropped.
    std::unique_ptr<RawClient> Registered(const char* app, bool online = true, bool drain = true) {
        // Both values are set before the client registers, because the reply states what holds at
        // that moment: both true gives ACTIVE, both false gives INACTIVE.
        Agent.SetOnline(online);
        Server->SetOwnDeviceInService(online);
        auto c = Connect();
        c->Send(10, 1, 1,
                QStringLiteral("<ScreenPopAPI><Application>%1</Application></ScreenPopAPI>").arg(app));
        // Reading the reply here also makes sure that registration is complete before the caller
        // sends a request.
        EXPECT_EQ(c->Next(), Payload(10, 2, 1, RegistrationBody(online ? "ACTIVE" : "INACTIVE")));
        if (drain) {
            // The snapshot was queued before the reply reached us, so it comes before this keep-alive.
            c->Send(1, 1, 0x7FFF);
            const QByteArray mark = Payload(1, 2, 0x7FFF);
            // Ends at the answer to the keep-alive, or at an empty frame when nothing came in
            // time. The invoke id 0x7FFF is not used by the tests, so their own frames cannot be
            // mistaken for the mark.
            for (QByteArray m = c->Next(); !m.isEmpty() && m != mark; m = c->Next()) {
            }
        }
        return c;
    }
    QStringList LogLines() {
        std::lock_guard<std::mutex> guard(LogLock);
        // A plain copy shares the list with Log and would detach it later, outside the lock, while a
        // server thread appends; copy it whole here.
        QStringList lines = Log;
        lines.detach();
        return lines;
    }

    // The log outlives the server, whose threads write to it until it is gone.
    std::mutex LogLock;
    QStringList Log;
    // The server holds a pointer to this agent. Being declared before Server, it is destroyed
    // after it.
    RecordingAgent Agent;
    std::unique_ptr<TScreenPopAPIServer> Server;
    uint16_t Port = 0;
};

// ---- wire format ----

TEST(ScreenPopProtocol, EncodesHeaderAndUtf16BodyAsTheTableLaysThemOut) {
    // Written out by hand: 0b00 is type 11, 0100 kind 1, 07000000 invoke id 7, then three
    // characters of two bytes, low byte first.
    EXPECT_EQ(SPAPIEncodeMessage(TSPAPIMsgHeader{11, 1, 7}, QStringLiteral("A\u00e9\u204b")),
              QByteArray::fromHex("0b000100070000004100e9004b20"));
    TSPAPIMsgHeader h;
    QString body;
    // The invoke id bytes 00 00 01 00 read as 0x00010000, a value that exchanged halves or a
    // big-endian read would turn into another. One body byte too many follows the letter.
    const QByteArray odd = QByteArray::fromHex("0a00010000000100410042");
    ASSERT_TRUE(SPAPIDecodeMessage(odd.constData(), uint32_t(odd.size()), h, body));
    EXPECT_EQ(h.MsgType, 10);
    EXPECT_EQ(h.MsgKind, 1);
    EXPECT_EQ(h.InvokeID, 0x00010000);
    EXPECT_EQ(body, QStringLiteral("A")); // the odd last byte is dropped
    // Seven bytes, one short of the header, must be refused rather than read past the end.
    const QByteArray shortFrame = QByteArray::fromHex("01000100070000");
    EXPECT_FALSE(SPAPIDecodeMessage(shortFrame.constData(), uint32_t(shortFrame.size()), h, body));
}

// A message type, a request body and the failure code expected for the pair; code 0 means that the
// request passes.
struct CheckRow {
    int Type;
    const char* Body;
    int Code;
};

TEST(ScreenPopProtocol, RequestChecksGiveTheFirstFailingCode) {
    // Rows come in near pairs that differ in one element, so a changed code points at one check.
    // For type 16 the missing part decides: no transfer type gives 5, no call id 3, a direct
    // transfer without its second call id 3, and one without a destination 2. For type 21 an empty
    // CFWD is valid and differs from an absent one, so the reader must keep the two apart.
    const CheckRow rows[] = {
        {11, "<ScreenPopAPI/>", 2},
        {11, "<X><Destination>100</Destination></X>", 0},        // any root name
        {11, "<ScreenPopAPI><Destination>100</Destination>", 2}, // does not parse
        {12, "<ScreenPopAPI/>", 3},
        {12, "<ScreenPopAPI><CallID></CallID></ScreenPopAPI>", 3},
        {12, "<ScreenPopAPI><CallID>12a</CallID></ScreenPopAPI>", 3},
        {12, "<ScreenPopAPI><CallID>-1</CallID></ScreenPopAPI>", 3},
        {13, "<ScreenPopAPI><CallID>77</CallID></ScreenPopAPI>", 0},
        {16, "<ScreenPopAPI><CallID>1</CallID><Destination>2</Destination></ScreenPopAPI>", 5},
        {16, "<ScreenPopAPI><TransferType>blind</TransferType><Destination>2</Destination></ScreenPopAPI>",
         3},
        {16,
         "<ScreenPopAPI><TransferType>Blind</TransferType><CallID>1</CallID><Destination>2</Destination>"
         "</ScreenPopAPI>",
         0},
        {16,
         "<ScreenPopAPI><TransferType>DIRECT</TransferType><CallID>1</CallID><Destination>2</Destination>"
         "</ScreenPopAPI>",
         3},
        {16,
         "<ScreenPopAPI><TransferType>direct</TransferType><CallID>1</CallID><SecondaryCallID>2"
         "</SecondaryCallID></ScreenPopAPI>",
         2},
        {18, "<ScreenPopAPI><CallID>1</CallID></ScreenPopAPI>", 6},
        {19, "<ScreenPopAPI><CallID>1</CallID><Label>L</Label></ScreenPopAPI>", 8},
        {20, "<ScreenPopAPI><CallID>1</CallID></ScreenPopAPI>", 7},
        {21, "<ScreenPopAPI/>", 13},
        {21, "<ScreenPopAPI><CFWD>CFWD</CFWD></ScreenPopAPI>", 13},
        {21, "<ScreenPopAPI><CFWD></CFWD></ScreenPopAPI>", 0}, // cancels forwarding
        {21, "<ScreenPopAPI><DND>maybe</DND></ScreenPopAPI>", 13},
        {21, "<ScreenPopAPI><DND>on</DND><MWI>Off</MWI></ScreenPopAPI>", 0},
        {22, "<ScreenPopAPI><MessageText>x</MessageText></ScreenPopAPI>", 10},
        {22, "<ScreenPopAPI><RecipientType>QUEUE</RecipientType><MessageText>x</MessageText></ScreenPopAPI>",
         9},
        {22, "<ScreenPopAPI><RecipientType>system</RecipientType></ScreenPopAPI>", 11},
        {23, "<ScreenPopAPI/>", 12},
        {24, "<ScreenPopAPI/>", 14},
        {24, "<ScreenPopAPI><State>workready</State></ScreenPopAPI>", 0},
        {25, "<ScreenPopAPI><State>AVAILABLE</State></ScreenPopAPI>", 16},
        {25, "<ScreenPopAPI><Queue>Q</Queue><State>BUSY</State></ScreenPopAPI>", 16},
        {26, "<ScreenPopAPI><AlwaysOnTop>TRUE</AlwaysOnTop></ScreenPopAPI>", 17},
        {27, "<ScreenPopAPI/>", 2},
        {28, "<ScreenPopAPI><CallID>1</CallID></ScreenPopAPI>", 3},
        {29, "<ScreenPopAPI><CallID>1</CallID></ScreenPopAPI>", 3},
    };
    // One reader serves the whole table, so values left from an earlier document would show. The
    // third row does not parse and follows one with a destination; a leftover 100 would turn its
    // expected 2 into 0.
    TSPAPIXMLInterface xml;
    for (const CheckRow& row : rows) {
        const TSPAPIRequestValues v = SPAPIReadRequest(xml, QString::fromUtf8(row.Body));
        EXPECT_EQ(int(SPAPICheckRequest(int16_t(row.Type), v)), row.Code) << row.Type << " " << row.Body;
    }
}

TEST(ScreenPopProtocol, ApplicationNamesGrantTheirPermissionSets) {
    // Names are matched without regard to case and stored in capitals. An unknown or empty name
    // gets the empty set, and registration with such a name is then refused.
    const std::pair<const char*, int> rows[] = {
        {"c2d", 0x4001}, {"DskMan", 0x0800}, {"SCREENPOP", 0x7FFF}, {"OTHER", 0}, {"", 0}};
    for (const auto& [name, set] : rows) {
        TSPAPIClientInfo info;
        info.SetApplication(QString::fromLatin1(name));
        EXPECT_EQ(int(info.Permissions()), set) << name;
        EXPECT_EQ(info.Application(), QString::fromLatin1(name).toUpper());
    }
}

TEST(ScreenPopProtocol, LoggedBodiesHideAuthorisationAndAccountCodes) {
    // The second code element is in lower case and has an attribute, so masking must neither
    // depend on the spelling of the tag nor expect the bracket right after the name.
    const QString masked =
        SPAPIMaskBody(QStringLiteral("<ScreenPopAPI><Destination>9</Destination><AuthCode>4711</"
                                     "AuthCode><accountcode a=\"1\">88</accountcode>"
                                     "</ScreenPopAPI>"));
    EXPECT_FALSE(masked.contains(QLatin1String("4711")));
    EXPECT_FALSE(masked.contains(QLatin1String(">88<")));
    EXPECT_TRUE(masked.contains(QLatin1String("<AuthCode>--removed--</AuthCode>")));
    // An element left open hides the rest.
    EXPECT_FALSE(SPAPIMaskBody(QStringLiteral("<a><AuthCode>4711")).contains(QLatin1String("4711")));
    // A lone surrogate anywhere in a client's body must not leave the codes in the clear.
    for (const char16_t lone : {u'\xDFDF', u'\xD83D'}) {
        // A surrogate without its partner is not valid UTF-16 text, and a matcher that rejects
        // such input as a whole would leave the body as it came. Both halves are tried, a low one
        // and a high one.
        const QString body =
            QString(QChar(lone)) + QStringLiteral("<ScreenPopAPI><AuthCode>4711</AuthCode></ScreenPopAPI>");
        const QString logged = SPAPIMaskBody(body);
        EXPECT_FALSE(logged.contains(QLatin1String("4711"))) << int(lone);
        EXPECT_TRUE(logged.contains(QLatin1String("<AuthCode>--removed--</AuthCode>"))) << int(lone);
    }
}

TEST(ScreenPopProtocol, SocketOwnerIsReadFromTheKernelTable) {
    // 127.0.0.1:50000 -> 127.0.0.1:1459 owned by 1000; the reverse direction owned by 0.
    const QString table = QStringLiteral(
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:05B3 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
        "   1: 0100007F:05B3 0100007F:C350 01 00000000:00000000 00:00000000 00000000     0        0 2 1\n"
        "   2: 0100007F:C350 0100007F:05B3 01 00000000:00000000 00:00000000 00000000  1000        0 3 1\n");
    const QHostAddress lo(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(SPAPIFindSocketOwner(table, lo, 50000, lo, 1459), 1000);
    // No row has this port. The answer is -1 and not 0, because 0 is a real user id.
    EXPECT_EQ(SPAPIFindSocketOwner(table, lo, 50001, lo, 1459), -1);
    EXPECT_EQ(SPAPIFindSocketOwner(table, QHostAddress(QStringLiteral("::1")), 50000, lo, 1459), -1);
    // The IPv6 table prints each 32-bit word of the address in the machine's order: [::1]:50000 ->
    // [::1]:1459 owned by 1001.
    const QString table6 = QStringLiteral(
        "  sl  local_address                         remote_address                        st tx_queue "
        "rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000001000000:05B3 00000000000000000000000001000000:C350 01 "
        "00000000:00000000 00:00000000 00000000     0        0 4 1\n"
        "   1: 00000000000000000000000001000000:C350 00000000000000000000000001000000:05B3 01 "
        "00000000:00000000 00:00000000 00000000  1001        0 5 1\n");
    const QHostAddress lo6(QStringLiteral("::1"));
    EXPECT_EQ(SPAPIFindSocketOwner(table6, lo6, 50000, lo6, 1459), 1001);
    // With the ends exchanged the other row matches and gives user 0, which shows that the
    // direction of the connection is respected.
    EXPECT_EQ(SPAPIFindSocketOwner(table6, lo6, 1459, lo6, 50000), 0);
    // An IPv4 pair finds nothing in a table of IPv6 rows, as the IPv6 peer above found nothing in
    // the IPv4 one.
    EXPECT_EQ(SPAPIFindSocketOwner(table6, lo, 50000, lo, 1459), -1);
}

// ---- transport and sessions on loopback ----

TEST_F(ScreenPopServerFixture, KeepAliveIsAnsweredBeforeRegistrationWithTheGoldenBytes) {
    Start();
    auto c = Connect();
    c->Write(QByteArray::fromHex("08000000"
                                 "0100"
                                 "0100"
                                 "07000000"));
    // The answer is kind 2 with the invoke id sent, and needs no registration. Next has already
    // removed the length prefix, so the comparison starts at the type.
    EXPECT_EQ(c->Next(), QByteArray::fromHex("0100"
                                             "0200"
                                             "07000000"));
    // A short frame and an unknown type get nothing; the keep-alive after them is the next reply.
    c->Write(QByteArray::fromHex("04000000"
                                 "0b000100"));
    // Type 30 is one past the highest type in the table of request checks. Its invoke id 9 differs
    // from the keep-alive's 8, so an answer to it would be seen.
    c->Send(30, 1, 9, QStringLiteral("<ScreenPopAPI/>"));
    c->Send(1, 1, 8);
    EXPECT_EQ(c->Next(), Payload(1, 2, 8));
}

// A frame announcing more than SPAPI_MAX_FRAME_SIZE is skipped as it arrives, never gathered: its body,
// which looks like keep-alives, is not answered, and the keep-alive after it is.
TEST_F(ScreenPopServerFixture, AFrameAboveTheLimitIsSkippedUnreadAndTheNextOneAnswered) {
    Start();
    auto c = Connect();
    // More than twice the limit, so the frame is sure to span many reads of the socket and the
    // skipping has to carry over from one read to the next.
    const uint32_t declared = 2 * SPAPI_MAX_FRAME_SIZE + 1;
    QByteArray body;
    body.reserve(qsizetype(declared));
    // A complete keep-alive with its own prefix and invoke id 7. Should the server lose its place
    // and read the body as frames, an answer with id 7 would come before the expected 8.
    const QByteArray fake = QByteArray::fromHex("08000000"
                                                "0100"
                                                "0100"
                                                "07000000");
    while (body.size() < qsizetype(declared))
        body += fake;
    // The copies of 12 bytes overshoot the announced length. Cut to exactly that length, the body
    // ends where the next real frame begins; one byte more or less would put the stream out of
    // step.
    body.truncate(qsizetype(declared));
    QByteArray prefix(4, '\0');
    qToLittleEndian<uint32_t>(declared, prefix.data());
    c->Write(prefix + body);
    c->Send(1, 1, 8);
    EXPECT_EQ(c->Next(), Payload(1, 2, 8));
    const QStringList lines = LogLines();
    // Logged once for the frame and not again with each further read that is skipped.
    EXPECT_EQ(lines.filter(QStringLiteral("ExceededMaxPacketSize[%1]").arg(declared)).size(), 1);
    // What the server held of it at any time stayed a small part of it (one read of the socket).
    static const QRegularExpression buffered(QStringLiteral("GenIPS\\.ORM, IP:[^,]*, MS=(\\d+)"));
    for (const QString& line : lines) {
        const auto m = buffered.match(line);
        if (m.hasMatch()) {
            // The captured number is the amount of data the server reported as held. An eighth of
            // the limit is far below the announced size, so gathering the frame before dropping it
            // would fail here.
            EXPECT_LE(m.captured(1).toLongLong(), SPAPI_MAX_FRAME_SIZE / 8) << line.toStdString();
        }
    }
}

TEST_F(ScreenPopServerFixture, UnregisteredRequestGetsTheGoldenFailureReply) {
    Start();
    auto c = Connect();
    c->Send(11, 1, 42, QStringLiteral("<ScreenPopAPI><Destination>100</Destination></ScreenPopAPI>"));
    // A refusal comes back as type 2 and not as the request's own type 11, with the request's
    // invoke id: 42 is 2a. The text is spelled out here without FailureBody, which pins the exact
    // bytes.
    const QByteArray expected =
        QByteArray::fromHex("0200"
                            "0200"
                            "2a000000") +
        Utf16(QStringLiteral(
            "<ScreenPopAPI Event=\"Failure\"><Code>1</Code><SubCode>-1</SubCode><Error>Invalid "
            "client session or client is not registered</Error></ScreenPopAPI>"));
    EXPECT_EQ(c->Next(), expected);
}

TEST_F(ScreenPopServerFixture, RegistrationRulesAndStatesFollowTheHost) {
    Start();
    Agent.SetOnline(false);
    auto c = Connect();
    // The name has no permissions, so this gets code 4 and leaves the connection unregistered but
    // open; the next attempt on it succeeds.
    c->Send(10, 1, 1, QStringLiteral("<ScreenPopAPI><Application>OTHER</Application></ScreenPopAPI>"));
    EXPECT_EQ(c->Next(),
              Payload(2, 2, 1, FailureBody(4, -1, QStringLiteral("Insufficient privileges for request"))));
    c->Send(10, 1, 2, QStringLiteral("<ScreenPopAPI><Application>c2d</Application></ScreenPopAPI>"));
    EXPECT_EQ(c->Next(), Payload(10, 2, 2, RegistrationBody("INACTIVE")));
    // The count goes up for a registered client, and the second registration below is refused with
    // code 22 although the name matches.
    EXPECT_EQ(Server->Status().C2DCount, 1);
    c->Send(10, 1, 3, QStringLiteral("<ScreenPopAPI><Application>C2D</Application></ScreenPopAPI>"));
    EXPECT_EQ(
        c->Next(),
        Payload(2, 2, 3, FailureBody(22, -1, QStringLiteral("Client is already registered with host"))));
    // Being registered is not enough to send requests: while the operator is logged out they fail
    // with 19, and while the device is out of service with 20.
    c->Send(11, 1, 4, QStringLiteral("<ScreenPopAPI><Destination>100</Destination></ScreenPopAPI>"));
    EXPECT_EQ(c->Next(),
              Payload(2, 2, 4,
                      FailureBody(19, -1, QStringLiteral("Host user is not logged in, Session Inactive"))));
    // Logged in, device not yet in service: suspended, then active when the device comes up.
    Agent.SetOnline(true);
    // Setting the agent's flags is not seen by clients until this event makes the server work out
    // the session state again. The device has not come into service yet, so the result is
    // SUSPENDED.
    Server->RaiseAgentInterfaceEvent(aeLoginLogout);
    EXPECT_EQ(c->Next(), Payload(10, 2, 0, RegistrationBody("SUSPENDED")));
    c->Send(11, 1, 5, QStringLiteral("<ScreenPopAPI><Destination>100</Destination></ScreenPopAPI>"));
    EXPECT_EQ(
        c->Next(),
        Payload(2, 2, 5,
                FailureBody(20, -1, QStringLiteral("Host Device is out of service, Session Suspended"))));
    // Sends the state change by itself, without an agent event.
    Server->SetOwnDeviceInService(true);
    EXPECT_EQ(c->Next(), Payload(10, 2, 0, RegistrationBody("ACTIVE")));
    // C2D may not set the user state.
    c->Send(24, 1, 6, QStringLiteral("<ScreenPopAPI><State>AVAILABLE</State></ScreenPopAPI>"));
    // The session is ACTIVE by now, so this refusal comes from the permissions and not from the
    // state.
    EXPECT_EQ(c->Next(),
              Payload(2, 2, 6, FailureBody(4, -1, QStringLiteral("Insufficient privileges for request"))));
}

TEST_F(ScreenPopServerFixture, PendingRequestsAreSettledByTheServersAnswer) {
    Start();
    auto c = Registered("SCREENPOP");
    // The agent refuses the request at once. The client is told straight away with code 18, and no
    // entry stays behind to wait for an answer that will not come.
    Agent.Result = ICDRC_NOSERVER;
    c->Send(12, 1, 10, QStringLiteral("<ScreenPopAPI><CallID>5</CallID></ScreenPopAPI>"));
    EXPECT_EQ(
        c->Next(),
        Payload(2, 2, 10, FailureBody(18, -1, QStringLiteral("Connection error with Keldry CT Server"))));
    EXPECT_EQ(Server->PendingCount(), 0);

    Agent.Result = ICDRC_SUCCESS;
    // Two requests in flight at once. The refused one used no number, so these get 501 and 502
    // from the agent, while the client knows them as 11 and 12.
    c->Send(12, 1, 11, QStringLiteral("<ScreenPopAPI><CallID>5</CallID></ScreenPopAPI>"));
    c->Send(12, 1, 12, QStringLiteral("<ScreenPopAPI><CallID>6</CallID></ScreenPopAPI>"));
    // An answer raised before the server has stored the request would match nothing, so both must
    // be waiting first.
    ASSERT_TRUE(pumpUntil([&] { return Server->PendingCount() == 2; }, WaitMs));
    EXPECT_TRUE(Server->FindInvokeID(501));
    Agent.Answer(501);
    Server->RaiseAgentInterfaceEvent(aeConfirmation);
    EXPECT_EQ(c->Next(), Payload(12, 2, 11));
    // The reason 77 is passed on as the sub-code, next to the general code 21. Answering 501 first
    // and 502 second shows that each finds its own client request.
    Agent.Answer(502, 77);
    Server->RaiseAgentInterfaceEvent(aeFailure);
    EXPECT_EQ(
        c->Next(),
        Payload(2, 2, 12,
                FailureBody(21, 77, QStringLiteral("The Keldry CT Server returned a failure message"))));
    EXPECT_EQ(Server->PendingCount(), 0);
    // An id is forgotten once answered, so a repeated answer would find no request.
    EXPECT_FALSE(Server->FindInvokeID(501));
}

TEST_F(ScreenPopServerFixture, AnswerForAClientThatHasGoneIsDropped) {
    Start();
    auto c = Registered("SCREENPOP");
    c->Send(12, 1, 10, QStringLiteral("<ScreenPopAPI><CallID>5</CallID></ScreenPopAPI>"));
    ASSERT_TRUE(pumpUntil([&] { return Server->PendingCount() == 1; }, WaitMs));
    c->Close();
    // The answer must come after the server has dropped the connection, or it would be delivered
    // in the normal way and the test would show nothing.
    ASSERT_TRUE(WaitClients(0));
    Agent.Answer(501);
    Server->RaiseAgentInterfaceEvent(aeConfirmation); // must not reach the freed connection
    EXPECT_EQ(Server->PendingCount(), 0);
    // A new client could take over the place of the old one. The keep-alive that follows proves
    // that the late answer was not sent to it.
    auto d = Registered("SCREENPOP");
    d->Send(1, 1, 3);
    EXPECT_EQ(d->Next(), Payload(1, 2, 3)); // nothing stray came before it
}

TEST_F(ScreenPopServerFixture, AThirdClientIsClosedAndAdmittedAfterADisconnect) {
    Start(2);
    auto a = Connect();
    auto b = Connect();
    // Both places must be taken before the third client connects; otherwise one of the first two
    // could be the one turned away.
    ASSERT_TRUE(WaitClients(2));
    auto third = Connect();
    EXPECT_TRUE(third->WaitClosed());
    EXPECT_EQ(Server->Transport().ClientCount(), 2);
    a->Close();
    // The place is free only when the server has seen the disconnect, so the next connection waits
    // for the count.
    ASSERT_TRUE(WaitClients(1));
    auto fourth = Connect();
    ASSERT_TRUE(WaitClients(2));
    fourth->Send(1, 1, 5);
    EXPECT_EQ(fourth->Next(), Payload(1, 2, 5));
    // The client that stayed is still served after another was refused and a third party took the
    // free place.
    b->Send(1, 1, 6);
    EXPECT_EQ(b->Next(), Payload(1, 2, 6));
}

TEST_F(ScreenPopServerFixture, APeerThatFailsTheOwnerCheckIsClosedUncounted) {
    // Start is not used here, because the peer check has to be in place before the server begins
    // to listen.
    Server = std::make_unique<TScreenPopAPIServer>(2, &Agent, 0);
    std::mutex lock;
    std::vector<std::pair<QHostAddress, QHostAddress>> asked; // peer, local
    Server->Transport().PeerCheck = [&](const QHostAddress& peer, uint16_t, const QHostAddress& local,
                                        uint16_t) {
        // The check may run on a thread of the server, so the list is guarded here and again where
        // the test reads it.
        std::lock_guard<std::mutex> guard(lock);
        asked.emplace_back(peer, local);
        // Refusing every peer means that a connection gets as far as the check and no further.
        return false;
    };
    ASSERT_TRUE(Server->StartServer());
    Port = Server->Transport().ListeningPort();
    std::vector<QHostAddress> loopbacks{QHostAddress(QHostAddress::LocalHost)};
    // The IPv6 loopback joins in only if the server listens there, so the test also works on a
    // host without it.
    if (Server->Transport().ListeningOnIPv6()) loopbacks.emplace_back(QHostAddress::LocalHostIPv6);
    for (const QHostAddress& address : loopbacks) {
        auto c = Connect(address);
        EXPECT_TRUE(c->WaitClosed());
        // A refused peer takes none of the two places.
        EXPECT_EQ(Server->Transport().ClientCount(), 0);
    }
    // Each peer is checked against the loopback it came in on.
    std::lock_guard<std::mutex> guard(lock);
    // One check per connection is expected. The connections are made one after another, so the
    // entries stand in the order of the loopbacks.
    ASSERT_EQ(asked.size(), loopbacks.size());
    for (size_t i = 0; i < loopbacks.size(); ++i) {
        EXPECT_EQ(asked[i].first, loopbacks[i]);
        EXPECT_EQ(asked[i].second, loopbacks[i]);
    }
}

TEST_F(ScreenPopServerFixture, BothLoopbacksShareThePortAndTheClientLimit) {
    Start(2);
    if (!Server->Transport().ListeningOnIPv6()) GTEST_SKIP() << "no IPv6 loopback on this host";
    const QHostAddress v6(QHostAddress::LocalHostIPv6);
    auto a = Connect();
    auto b = Connect(v6);
    // One client on each loopback together reach the limit of two. The third is then refused
    // although it is only the second on IPv6, so the count is shared and not kept per address.
    ASSERT_TRUE(WaitClients(2));
    // Served: the kernel's table showed this user's socket behind the IPv6 peer.
    b->Send(10, 1, 4, QStringLiteral("<ScreenPopAPI><Application>C2D</Application></ScreenPopAPI>"));
    EXPECT_EQ(b->Next(), Payload(10, 2, 4, RegistrationBody("INACTIVE")));
    auto third = Connect(v6);
    EXPECT_TRUE(third->WaitClosed());
    a->Close();
    ASSERT_TRUE(WaitClients(1));
    // The place given up by an IPv4 client is usable from IPv6.
    auto fourth = Connect(v6);
    ASSERT_TRUE(WaitClients(2));
    fourth->Send(1, 1, 5);
    EXPECT_EQ(fourth->Next(), Payload(1, 2, 5));
}

// A port set in the settings: both loopbacks are started on it together. Taken on the IPv4 loopback, the
// server does not start, and nothing is left listening on the IPv6 one.
TEST_F(ScreenPopServerFixture, ASetPortIsListenedOnByBothLoopbacksOrByNeither) {
    // Asks the system for a free port and keeps it occupied, which gives a port number that is
    // certain to be taken.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const uint16_t port = probe.serverPort();
    // Finds out whether the host has an IPv6 loopback. The temporary server is gone at the end of
    // the statement and gives its port back.
    const bool ipv6 = QTcpServer().listen(QHostAddress::LocalHostIPv6, 0);

    // Taken.
    Server = std::make_unique<TScreenPopAPIServer>(2, &Agent, port);
    EXPECT_FALSE(Server->StartServer());
    EXPECT_FALSE(Server->Status().Active);
    // The IPv4 side cannot be had, so the IPv6 side must not stay open either. The flag alone
    // could be wrong, which is why the port is also opened for real below.
    EXPECT_FALSE(Server->Transport().ListeningOnIPv6());
    if (ipv6) {
        QTcpServer v6;
        EXPECT_TRUE(v6.listen(QHostAddress::LocalHostIPv6, port)) << "the IPv6 loopback was left listening";
    }
    // The first server is destroyed before the port is tried again, so a second success cannot owe
    // anything to it.
    Server.reset();

    // Free.
    probe.close();
    Server = std::make_unique<TScreenPopAPIServer>(2, &Agent, port);
    ASSERT_TRUE(Server->StartServer());
    Port = Server->Transport().ListeningPort();
    EXPECT_EQ(Port, port);
    // With the port free, IPv6 is served exactly when the host has it.
    EXPECT_EQ(Server->Transport().ListeningOnIPv6(), ipv6);
    auto v4 = Connect();
    std::unique_ptr<RawClient> v6;
    if (ipv6) v6 = Connect(QHostAddress(QHostAddress::LocalHostIPv6));
    ASSERT_TRUE(WaitClients(ipv6 ? 2 : 1));
    // The second pointer is null on a host without IPv6, and the check inside skips it.
    for (RawClient* client : {v4.get(), v6.get()})
        if (client) {
            client->Send(1, 1, 9);
            EXPECT_EQ(client->Next(), Payload(1, 2, 9));
        }
}

TEST_F(ScreenPopServerFixture, TheHostsOtherAddressesAreNotListenedOn) {
    Start();
    QHostAddress outside;
    // Runs through the whole list without stopping, so the last address that qualifies is used;
    // which one it is does not matter.
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) outside = a;
    if (outside.isNull()) GTEST_SKIP() << "no non-loopback address on this host";
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy); // straight to the address, no proxy lookup
    socket.connectToHost(outside, Port);
    // Starting to connect leaves the unconnected state, so being in it again means that the
    // attempt failed. A listening server would leave the socket connected and the wait would run
    // out.
    ASSERT_TRUE(pumpUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, WaitMs));
    EXPECT_EQ(Server->Transport().ClientCount(), 0);
}

TEST_F(ScreenPopServerFixture, StartTwiceReportsFalseTheSecondTime) {
    Start();
    // The second start reports false without harming the first: the stop that follows still finds
    // a running server.
    EXPECT_FALSE(Server->StartServer());
    EXPECT_TRUE(Server->StopServer());
    EXPECT_FALSE(Server->Status().Active);
}

// ---- requests carried out through the agent ----

struct MappingRow {
    // One client request, the state of the operator's current call, and the text the agent should
    // record. The same request can map to different operations depending on that state.
    int Type;
    const char* Body;
    int CurrentStatus; // 0: no current call
    const char* Sent;
};

TEST_F(ScreenPopServerFixture, RequestsMapOntoAgentOperations) {
    // Type 11 becomes a dial with a code when one is given, a dial on the current call when that
    // is connected (status 2), and otherwise a new call. Type 27 transfers a current call that is
    // on hold (status 3) and falls back to a new call when there is none. For type 24 without a
    // reason, a default reason code is filled in.
    const MappingRow rows[] = {
        {11,
         "<ScreenPopAPI><Destination>300</Destination><AuthCode>4711</AuthCode><AccountCode>88</AccountCode>"
         "</ScreenPopAPI>",
         0, "DialFAC(2001,300)"},
        {11, "<ScreenPopAPI><Destination>300</Destination><AccountCode>88</AccountCode></ScreenPopAPI>", 0,
         "DialCMC(2001,300)"},
        {11, "<ScreenPopAPI><Destination>300</Destination></ScreenPopAPI>", 2, "DialCall(2001,44,300)"},
        {11, "<ScreenPopAPI><Destination>300</Destination></ScreenPopAPI>", 0, "MakeCall(2001,300)"},
        {27, "<ScreenPopAPI><Destination>300</Destination></ScreenPopAPI>", 3, "BlindTransfer(2001,44,300)"},
        {27, "<ScreenPopAPI><Destination>300</Destination><AuthCode>4711</AuthCode></ScreenPopAPI>", 3,
         "BlindTransferFACCMC(2001,44,300,4711,)"},
        {27, "<ScreenPopAPI><Destination>300</Destination></ScreenPopAPI>", 0, "MakeCall(2001,300)"},
        {16,
         "<ScreenPopAPI><TransferType>DIRECT</TransferType><CallID>7</CallID><SecondaryCallID>8"
         "</SecondaryCallID><Destination>x</Destination></ScreenPopAPI>",
         0, "DirectTransfer(2001,2001,8,7)"},
        {24, "<ScreenPopAPI><State>UNAVAILABLE</State></ScreenPopAPI>", 0, "ICDAgentNotReady(NORSNCODE)"},
    };
    Start();
    auto c = Registered("SCREENPOP");
    int32_t invoke = 100;
    for (const MappingRow& row : rows) {
        // A row with status 0 sends 6, the finished state, which removes the current call 44. This
        // way no row inherits the call of the row before it.
        Server->UpdateCurrentCall(QStringLiteral("44"), 1, row.CurrentStatus == 0 ? 6 : row.CurrentStatus);
        Agent.Sent.clear();
        // The requests are not answered in this test, so the count grows by one per row and has to
        // be compared with its previous value.
        const int pending = Server->PendingCount();
        c->Send(row.Type, 1, ++invoke, QString::fromUtf8(row.Body));
        // The request is recorded before its entry is counted as waiting, so from here on the
        // recorded list can be read. A failure stops the test, since later rows rely on the count.
        ASSERT_TRUE(pumpUntil([&] { return Server->PendingCount() == pending + 1; }, WaitMs)) << row.Body;
        EXPECT_EQ(Agent.Sent, QStringList{QString::fromLatin1(row.Sent)}) << row.Body;
    }
    // Rows above carried both codes, so the log of the whole exchange is searched. The account
    // code is looked for with its brackets, because a plain 88 may turn up in an unrelated number.
    for (const QString& line : LogLines()) {
        EXPECT_FALSE(line.contains(QLatin1String("4711"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String(">88<"))) << line.toStdString();
    }
}

TEST_F(ScreenPopServerFixture, SetDeviceStateSendsEachPartAndAnswersEach) {
    Start();
    auto c = Registered("SCREENPOP");
    // One client request with two parts becomes two agent requests, 501 and 502, that wait
    // separately under the same client invoke id 9.
    c->Send(21, 1, 9, QStringLiteral("<ScreenPopAPI><DND>ON</DND><MWI>off</MWI></ScreenPopAPI>"));
    ASSERT_TRUE(pumpUntil([&] { return Server->PendingCount() == 2; }, WaitMs));
    // On is sent as 0,0 and off as -1,-1. The parts go out in a fixed order, which the comparison
    // of the whole list checks.
    EXPECT_EQ(Agent.Sent, (QStringList{QStringLiteral("SetDoNotDisturb(2001,0,0)"),
                                       QStringLiteral("SetMessageWaitingIndicator(2001,-1,-1)")}));
    Agent.Answer(501);
    Server->RaiseAgentInterfaceEvent(aeConfirmation);
    Agent.Answer(502);
    Server->RaiseAgentInterfaceEvent(aeConfirmation);
    // Each part is confirmed by itself, so the client gets two equal replies and has to expect as
    // many as it sent parts.
    EXPECT_EQ(c->Next(), Payload(21, 2, 9));
    EXPECT_EQ(c->Next(), Payload(21, 2, 9));
}

TEST_F(ScreenPopServerFixture, SetFocusIsAppliedAndConfirmedAtOnce) {
    Start();
    // Start values are the opposite of what is requested, so both flags must have been written for
    // the test to pass. TRUE is not the only spelling in use here: the request says true and no.
    bool minimized = true, onTop = false;
    Server->OnFocusChangeEvent = [&](bool m, bool t) {
        minimized = m;
        onTop = t;
    };
    auto c = Registered("SCREENPOP");
    c->Send(26, 1, 4,
            QStringLiteral(
                "<ScreenPopAPI><AlwaysOnTop>true</AlwaysOnTop><Minimized>no</Minimized></ScreenPopAPI>"));
    // The reply is read first; by then the handler has run and its results can be checked. Nothing
    // goes to the agent, so no entry is left waiting.
    EXPECT_EQ(c->Next(), Payload(26, 2, 4));
    EXPECT_TRUE(onTop);
    EXPECT_FALSE(minimized);
    EXPECT_EQ(Server->PendingCount(), 0);
}

// ---- events and the state mirror ----

// The call the owner reports for agent event 30 (the main window fills it from its call model); the
// key is the agent's call identifier, 0 for an agent that has seen no call record.
struct CallState {
    QString Id;
    int32_t Status = 0;
};

QString CallInfoBody(const QString& id, const char* status) {
    return QStringLiteral(
               "<ScreenPopAPI Event=\"CallInfo\"><CallID>%1</CallID><Status>%2</Status></ScreenPopAPI>")
        .arg(id, QLatin1String(status));
}

class ScreenPopEventsFixture : public ScreenPopServerFixture {
protected:
    // The call is stored before the event is raised, because the server asks for it through the
    // callback while it handles the event.
    void RaiseCall(const QString& id, int32_t status) {
        Call = CallState{id, status};
        Server->RaiseAgentInterfaceEvent(aeCallInformation);
    }
    void StartWithCalls(int32_t maxConnections = 3) {
        Start(maxConnections);
        Server->OnPopulateCallObjEvent = [this](TSPAPICallInfo& c) {
            c.Instance = 1;
            // The status decides what happens to the mirror, and the elements are what the client
            // reads. Both come from the same number: 2 is CONNECTED, 3 is HELD, and other values,
            // such as 6, are FINISH.
            c.Status = Call.Status;
            c.Elements = {{QStringLiteral("Status"), Call.Status == 2   ? QStringLiteral("CONNECTED")
                                                     : Call.Status == 3 ? QStringLiteral("HELD")
                                                                        : QStringLiteral("FINISH")}};
        };
    }
    CallState Call;
};

TEST_F(ScreenPopEventsFixture, EventsReachOnlyClientsWhosePermissionsListThem) {
    StartWithCalls();
    auto c2d = Registered("C2D");
    // Not drained, so that the snapshot itself can be checked below. It has to be read to its end
    // before the live events are compared.
    auto dsk = Registered("DSKMAN", true, false);
    // DSKMAN's snapshot on registration: HostLoginStatus, HostPermissions and ClientStatus (no known
    // state: no Status element); no DeviceState.
    EXPECT_EQ(dsk->Next().left(8), Payload(100, 4, 0).left(8));
    // The first eight bytes are the header, which identifies the event. The body is left out, as
    // it holds login details that do not matter here.
    EXPECT_EQ(dsk->Next().left(8), Payload(112, 4, 0).left(8));
    EXPECT_EQ(dsk->Next(), Payload(101, 4, 0, QStringLiteral("<ScreenPopAPI Event=\"ClientStatus\"/>")));
    Agent.SetStatusEvent(2);
    Server->RaiseAgentInterfaceEvent(aeAgentStatus);
    // Both events are raised before either client reads, so an event sent to the wrong client
    // would already be in its stream.
    RaiseCall(QStringLiteral("0"), 2);
    EXPECT_EQ(dsk->Next(),
              Payload(101, 4, 0,
                      QStringLiteral(
                          "<ScreenPopAPI Event=\"ClientStatus\"><Status>AVAILABLE</Status></ScreenPopAPI>")));
    EXPECT_EQ(c2d->Next(), Payload(108, 4, 0, CallInfoBody(QStringLiteral("0"), "CONNECTED")));
    // Neither got the other's event: a keep-alive is the next thing each sees.
    dsk->Send(1, 1, 1);
    EXPECT_EQ(dsk->Next(), Payload(1, 2, 1));
    c2d->Send(1, 1, 2);
    EXPECT_EQ(c2d->Next(), Payload(1, 2, 2));
}

TEST_F(ScreenPopEventsFixture, AFinishedCallIsReportedAndLeavesTheMirror) {
    StartWithCalls();
    auto c = Registered("C2D");
    RaiseCall(QStringLiteral("0"), 2);
    TSPAPICurrentCall current;
    // Checked while the call is connected, so that its absence after the finish is a real change.
    ASSERT_TRUE(Server->CurrentCall(current));
    EXPECT_EQ(current.CallID, QStringLiteral("0"));
    RaiseCall(QStringLiteral("0"), 3);
    // The finish is both sent to the client and used to remove the call: the client gets a third
    // event, and afterwards neither a current call nor a mirrored one is left.
    RaiseCall(QStringLiteral("0"), 6);
    EXPECT_EQ(c->Next(), Payload(108, 4, 0, CallInfoBody(QStringLiteral("0"), "CONNECTED")));
    EXPECT_EQ(c->Next(), Payload(108, 4, 0, CallInfoBody(QStringLiteral("0"), "HELD")));
    EXPECT_EQ(c->Next(), Payload(108, 4, 0, CallInfoBody(QStringLiteral("0"), "FINISH")));
    EXPECT_FALSE(Server->CurrentCall(current));
    EXPECT_EQ(Server->MirroredCallCount(), 0);
}

TEST_F(ScreenPopEventsFixture, ADeletedQueueIsReportedOnceAndMissingFromTheNextSnapshot) {
    StartWithCalls();
    auto first = Registered("SCREENPOP");
    Agent.SetQueueEvent(QStringLiteral("Q1"), QStringLiteral("Sales"), 1);
    Server->RaiseAgentInterfaceEvent(aeAgentQueue);
    Agent.SetQueueEvent(QStringLiteral("Q2"), QStringLiteral("Help"), 1);
    Server->RaiseAgentInterfaceEvent(aeAgentQueue);
    Agent.SetQueueEvent(QStringLiteral("Q1"), QStringLiteral("Sales"), 3);
    Server->RaiseAgentInterfaceEvent(aeAgentQueue);
    RaiseCall(QStringLiteral("0"), 2);
    // Builds the complete expected event, so status, type and priority are compared too, and not
    // just the queue's id.
    const auto queue = [](const char* state, const char* id, const char* name) {
        return Payload(
            102, 4, 0,
            QStringLiteral("<ScreenPopAPI Event=\"ClientQueue\" DataState=\"%1\"><QueueID>%2</QueueID>"
                           "<Name>%3</Name><Type>ACD</Type><Status>INSERVICE</Status><Priority>3</Priority>"
                           "</ScreenPopAPI>")
                .arg(QLatin1String(state), QLatin1String(id), QLatin1String(name)));
    };
    EXPECT_EQ(first->Next(), queue("ADDED", "Q1", "Sales"));
    EXPECT_EQ(first->Next(), queue("ADDED", "Q2", "Help"));
    EXPECT_EQ(first->Next(), queue("DELETED", "Q1", "Sales"));
    // The call raised last marks the end of the queue events: a second report of the deletion
    // would stand in its place.
    EXPECT_EQ(first->Next(), Payload(108, 4, 0, CallInfoBody(QStringLiteral("0"), "CONNECTED")));
    // A new client's snapshot: login status, permissions, client status, own device, the remaining
    // queue, then the call.
    auto next = Registered("SCREENPOP", true, false);
    // Four bytes cover type and kind, enough to check the order of the first four events.
    EXPECT_EQ(next->Next().left(4), Payload(100, 4, 0).left(4));
    EXPECT_EQ(next->Next().left(4), Payload(112, 4, 0).left(4));
    EXPECT_EQ(next->Next().left(4), Payload(101, 4, 0).left(4));
    EXPECT_EQ(next->Next().left(4), Payload(107, 4, 0).left(4));
    // The remaining queue is reported as ADDED, just as it was live, so a new client needs no
    // separate handling for a snapshot. Q1 would have come before it if the mirror still held it.
    EXPECT_EQ(next->Next(), queue("ADDED", "Q2", "Help"));
    EXPECT_EQ(next->Next(), Payload(108, 4, 0, CallInfoBody(QStringLiteral("0"), "CONNECTED")));
}

// A frame shown as header numbers and body text, so that a mismatch reads plainly.
std::string Readable(const QByteArray& m) {
    // Covers the empty result of a timed-out read, which shows as "short:" with nothing behind it,
    // and keeps the header bytes below from being read out of range.
    if (m.size() < 8) return "short:" + m.toHex().toStdString();
    const int type = uint8_t(m[0]) | uint8_t(m[1]) << 8;
    const int kind = uint8_t(m[2]) | uint8_t(m[3]) << 8;
    const QString body =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(m.constData() + 8), (m.size() - 8) / 2);
    return std::to_string(type) + "/" + std::to_string(kind) + " " + body.toStdString();
}

// An event body as the protocol tables lay it out.
QString EventBody(const char* event, const QString& inner = {}, const char* dataState = nullptr) {
    // Without content the element closes itself, as in the failover event; an opening and closing
    // pair would be equal XML but different bytes, and the frames are compared as text.
    QString root = QStringLiteral("<ScreenPopAPI Event=\"%1\"").arg(QLatin1String(event));
    if (dataState) root += QStringLiteral(" DataState=\"%1\"").arg(QLatin1String(dataState));
    return inner.isEmpty() ? root + QStringLiteral("/>")
                           : root + QLatin1Char('>') + inner + "</ScreenPopAPI>";
}

// Bit i stands for client i in the order StartThree registers them: ToScreenPop | ToDskMan is 5,
// binary 101, and so means clients 0 and 2.
enum Recipients : unsigned { ToScreenPop = 1, ToC2D = 2, ToDskMan = 4, ToNone = 0 };

// One agent event and who should hear of it. Arrange is run just before the event is raised, so
// rows can reuse the same agent fields and records.
struct AgentEventRow {
    const char* What;
    std::function<void()> Arrange; // sets the agent up as the CT server's record would
    int32_t AgentEvent;
    int Type; // of the event sent
    QString Inner;
    unsigned To;
};

// Keeps one client per application name side by side, so that one raised event can be checked
// against all three sets of permissions at once. The clients are members of the derived class and
// are destroyed before the server in the base.
class ScreenPopMirrorFixture : public ScreenPopEventsFixture {
protected:
    // Three clients, one of each application, in the order ScreenPop, C2D, DskMan.
    void StartThree() {
        // The limit of four leaves a place for a client that registers after the three.
        StartWithCalls(4);
        Clients.push_back(Registered("SCREENPOP"));
        Clients.push_back(Registered("C2D"));
        Clients.push_back(Registered("DSKMAN"));
    }
    // Each client got the frames listed for it and nothing else before a keep-alive.
    void ExpectEach(const std::vector<std::vector<QByteArray>>& frames, const char* what) {
        // Needs one list per client, in the order of Clients; an empty list means that nothing may
        // arrive. The keep-alive after the listed frames exposes an extra event, because that
        // event would be read in place of the answer, and it leaves the stream empty for the next
        // check.
        for (size_t i = 0; i < Clients.size(); ++i) {
            for (const QByteArray& frame : frames[i])
                EXPECT_EQ(Readable(Clients[i]->Next()), Readable(frame)) << what << " client " << i;
            Clients[i]->Send(1, 1, 0x55);
            EXPECT_EQ(Readable(Clients[i]->Next()), Readable(Payload(1, 2, 0x55))) << what << " client " << i;
        }
    }
    void ExpectOne(const QByteArray& frame, unsigned to, const char* what) {
        // Clients outside the mask keep an empty list, so they are checked as well, for silence.
        std::vector<std::vector<QByteArray>> frames(3);
        for (unsigned i = 0; i < 3; ++i)
            if (to & (1u << i)) frames[i].push_back(frame);
        ExpectEach(frames, what);
    }
    // The device number decides which event results: 2001 is the operator's own and gives type
    // 107, while another such as 3001 gives 113. The remaining values are fixed and reappear in
    // the expected bodies.
    void SetDevice(const char* ddid, const char* dn, bool inService) {
        Device.DDID = QString::fromLatin1(ddid);
        Device.DN = QString::fromLatin1(dn);
        Device.CT_Monitor_Ind = true;
        Device.Service_Ind = inService;
        Device.Do_Not_Disturb = true;
        Device.Forward_Immediate = QStringLiteral("400");
        Device.Camped_On_Calls = 2;
        Agent.SetEventObject(&Device, aeDeviceSnapshot);
    }
    void SetDeviceCall(int32_t id, uint16_t status) {
        DeviceCall.Device = QStringLiteral("2001");
        DeviceCall.CallIdentifier = id;
        // Status 3 is expected as RINGINGIN and 1 as ONHOOK; the 1 and 2 after it as INBOUND and
        // EXTERNAL. The eight texts stand in the order in which the event body lists them, name
        // after number.
        DeviceCall.Values = {status, 1, 2};
        DeviceCall.Texts = {QStringLiteral("01234"), QStringLiteral("Ann"), QStringLiteral("1234"),
                            QStringLiteral("Ann L"), QStringLiteral("555"), QStringLiteral("Sales"),
                            QStringLiteral("556"),   QStringLiteral("Help")};
        Agent.SetEventObject(&DeviceCall, aeDeviceCallSnapshot);
    }

    std::vector<std::unique_ptr<RawClient>> Clients;
    // The agent keeps only a pointer to these three records, so they live as long as the fixture
    // and are refilled for each event.
    TICDUserMessage Message;
    TICDDeviceSnapshot Device;
    TICDDeviceCallSnapshot DeviceCall;
};

// What SetDevice("3001", "301", true) should produce. The extension is the directory number 301,
// and the device number 3001 does not appear.
const char* const OtherDeviceInner =
    "<Extension>301</Extension><Monitored>TRUE</Monitored><InService>TRUE</InService><DND>ON</DND>"
    "<MWI>OFF</MWI><CFWDImmediate>400</CFWDImmediate><CFWDNoAnswer></CFWDNoAnswer><CFWDOnBusy></CFWDOnBusy>"
    "<CampedOnCalls>2</CampedOnCalls>";
// Matches the values in SetDeviceCall, with the status left as a placeholder since it is what the
// tests vary.
const char* const DeviceCallInner =
    "<Extension>2001</Extension><CallID>77</CallID><Status>%1</Status><Type>INBOUND</Type>"
    "<Origin>EXTERNAL</Origin><OriginalCLI>01234</OriginalCLI><OriginalCLIName>Ann</OriginalCLIName>"
    "<CLI>1234</CLI><CLIName>Ann L</CLIName><OriginalDDI>555</OriginalDDI>"
    "<OriginalDDIName>Sales</OriginalDDIName><DDI>556</DDI><DDIName>Help</DDIName>";

TEST_F(ScreenPopMirrorFixture, AgentEventsReachTheClientsEntitledToThem) {
    StartThree();
    // Returns a function and changes nothing yet: the agent is filled in when the row's turn
    // comes. Status 1 is LOGGEDON and 2 LOGGEDOFF.
    const auto colleague = [this](int32_t status) {
        return [this, status] { Agent.SetColleagueEvent("A1", "Ann Lee", 4, status, "201"); };
    };
    const auto colleagueInner = [](const char* status) {
        return QStringLiteral("<ColleagueID>A1</ColleagueID><FullName>Ann Lee</FullName><Type>CONSOLE</Type>"
                              "<Status>%1</Status><Extension>201</Extension>")
            .arg(QLatin1String(status));
    };
    // These events carry no record, just the indicator, which decides whether a new connection is
    // reported to clients.
    const auto connection = [this](int32_t type, bool indicator) {
        return [this, type, indicator] { Agent.SetEventObject(nullptr, type, indicator); };
    };
    const QString deviceCall = QString::fromLatin1(DeviceCallInner);
    // The order of the rows matters. Colleague A1 has to be known before its queue is reported,
    // since a queue of the unknown Z9 is dropped, and the log-off in the last row then has
    // something to remove.
    const AgentEventRow rows[] = {
        {"colleague logs on", colleague(1), aeColleague, 105, colleagueInner("LOGGEDON"),
         ToScreenPop | ToDskMan},
        {"colleague's queue", [this] { Agent.SetColleagueQueueEvent("A1", "Q7", 1); }, aeColleagueQueue, 106,
         QStringLiteral("<ColleagueID>A1</ColleagueID><QueueID>Q7</QueueID><Status>ACTIVE</Status>"),
         ToScreenPop | ToDskMan},
        {"queue of an unknown colleague",
         [this] { Agent.SetColleagueQueueEvent("Z9", "Q7", 1); },
         aeColleagueQueue,
         106,
         {},
         ToNone},
        {"user message",
         [this] {
             // Filled in while the row runs, and read by the server during the raise that follows.
             Message.Sender = QStringLiteral("SUP1");
             Message.Message = QStringLiteral("Lunch");
             Agent.SetEventObject(&Message, aeUserMessage);
         },
         aeUserMessage, 109,
         QStringLiteral("<Sender>SUP1</Sender><Type>NORMAL</Type><Message>Lunch</Message>"), ToScreenPop},
        {"other device", [this] { SetDevice("3001", "301", true); }, aeDeviceSnapshot, 113,
         QLatin1String(OtherDeviceInner), ToScreenPop},
        {"device call ringing", [this] { SetDeviceCall(77, 3); }, aeDeviceCallSnapshot, 111,
         deviceCall.arg(QLatin1String("RINGINGIN")), ToScreenPop},
        {"device call on hook", [this] { SetDeviceCall(77, 1); }, aeDeviceCallSnapshot, 111,
         deviceCall.arg(QLatin1String("ONHOOK")), ToScreenPop},
        {"failover", connection(aeFailover, false), aeFailover, 114, {}, ToScreenPop | ToC2D | ToDskMan},
        {"new connection without its indicator",
         connection(aeNewConnection, false),
         aeNewConnection,
         114,
         {},
         ToNone},
        {"new connection",
         connection(aeNewConnection, true),
         aeNewConnection,
         114,
         {},
         ToScreenPop | ToC2D | ToDskMan},
        {"colleague logs off", colleague(2), aeColleague, 105, colleagueInner("LOGGEDOFF"),
         ToScreenPop | ToDskMan},
    };
    for (const AgentEventRow& row : rows) {
        row.Arrange();
        Server->RaiseAgentInterfaceEvent(row.AgentEvent);
        // The element name is taken from the code under test by the event's number; the type,
        // content and recipients are stated by the row.
        const char* event = SPAPIEventName(TSPAPIEventType(row.Type));
        ExpectOne(Payload(row.Type, 4, 0, EventBody(event, row.Inner)), row.To, row.What);
    }
    // The colleague who logged off and the call that went on hook have left the mirror; the other
    // device stays.
    auto late = Registered("SCREENPOP", true, false);
    QList<int> types;
    // The late client is read by hand because its snapshot is the subject. The keep-alive with its
    // own id marks the end of it.
    late->Send(1, 1, 0x66);
    for (QByteArray m = late->Next(); !m.isEmpty() && m != Payload(1, 2, 0x66); m = late->Next())
        types << (uint8_t(m[0]) | uint8_t(m[1]) << 8);
    // Type 105 is missing because the colleague logged off, and 106 went with it although no event
    // removed that queue entry. The on-hook call is gone from 111, and the user message, 109, is
    // not replayed.
    EXPECT_EQ(types, (QList<int>{100, 112, 101, 107, 113}));
}

TEST_F(ScreenPopMirrorFixture, OwnDeviceServiceSuspendsAndResumesSessions) {
    StartThree();
    // The operator's own device is reported without an extension element, unlike another device.
    const QString ownInner = QStringLiteral(
        "<Monitored>TRUE</Monitored><InService>%1</InService><DND>ON</DND><MWI>OFF</MWI>"
        "<CFWDImmediate>400</CFWDImmediate><CFWDNoAnswer></CFWDNoAnswer><CFWDOnBusy></CFWDOnBusy>"
        "<CampedOnCalls>2</CampedOnCalls>");
    // Registration left the device in service, so going out comes first; starting with true would
    // change nothing and send no registration event.
    for (const bool inService : {false, true}) {
        SetDevice("2001", "201", inService);
        Server->RaiseAgentInterfaceEvent(aeDeviceSnapshot);
        const QByteArray registration =
            Payload(10, 2, 0, RegistrationBody(inService ? "ACTIVE" : "SUSPENDED"));
        const QByteArray state =
            Payload(107, 4, 0, EventBody("DeviceState", ownInner.arg(inService ? "TRUE" : "FALSE")));
        // The new session state goes to the three clients, and the device state to ScreenPop
        // alone, after the session state.
        ExpectEach({{registration, state}, {registration}, {registration}}, inService ? "back" : "out");
        EXPECT_EQ(Server->OwnDeviceInService(), inService);
    }
    // A snapshot that changes nothing of the service sends only the state.
    Server->RaiseAgentInterfaceEvent(aeDeviceSnapshot);
    // The record is the same as before, so no client hears of a session state, yet the device
    // state is sent again.
    ExpectOne(Payload(107, 4, 0, EventBody("DeviceState", ownInner.arg("TRUE"))), ToScreenPop, "again");
}

// HostPermissions as an agent login reports it: the eight agent options, the rights the permission
// group gives (only the wallboard option here: create and read).
QString AgentPermissionsBody(const char* superUser) {
    // The expected body lists these codes in this order, including those the group gives no right
    // to; they appear with FALSE throughout instead of being left out.
    const char* const options[] = {"AGT.Keldry.Feature.Preferences", "AGT.Keldry.Option.BM",
                                   "AGT.Keldry.Option.DWB",          "AGT.Keldry.Option.Pwd",
                                   "AGT.Keldry.Option.QM",           "AGT.Keldry.Option.SUP",
                                   "AGT.Keldry.Option.WB",           "AGT.Keldry.System.AutoVoiceRecord"};
    QString inner = QStringLiteral("<SuperUser>%1</SuperUser><Permissions>").arg(QLatin1String(superUser));
    for (const char* o : options) {
        const bool wb = QLatin1String(o) == QLatin1String("AGT.Keldry.Option.WB");
        // Create and Read share one placeholder, which works because the test grants the two
        // together and just for the wallboard.
        inner += QStringLiteral("<Permission><Code>%1</Code><Description></Description><Create>%2</Create>"
                                "<Delete>FALSE</Delete><Read>%2</Read><Write>FALSE</Write></Permission>")
                     .arg(QLatin1String(o), wb ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    }
    return EventBody("HostPermissions", inner + QStringLiteral("</Permissions>"));
}

TEST_F(ScreenPopMirrorFixture, LoginReportsPermissionsAndLogoutLeavesClientsInactive) {
    auto permissions = std::make_unique<TPermissions>();
    // The group and its item are tied to the user by this reference. The same PG1 stands in all
    // three places; an item with another reference would belong to a different group.
    permissions->SetPermissionGroupRef(QStringLiteral("PG1"));
    TPermissionGroup group;
    group.GroupRef = QStringLiteral("PG1");
    // Without full access the rights have to come from the item below, and the event is expected
    // to say FALSE for SuperUser.
    group.FullAccess = QLatin1Char('N');
    permissions->ApplyPermissionGroup(group);
    TPermissionGroupItem item;
    item.ItemRef = QStringLiteral("I1");
    item.GroupRef = QStringLiteral("PG1");
    item.Code = QStringLiteral("AGT.Keldry.Option.WB");
    item.Create = item.Read = QLatin1Char('Y');
    item.Delete = item.Write = QLatin1Char('N');
    permissions->ApplyPermissionGroupItem(item);
    Agent.GrantPermissions(std::move(permissions));
    StartThree();
    // The empty elements belong to login details that the test agent has not been given; they are
    // sent as empty and not omitted.
    const auto loginStatus = [](const char* status, const char* instigator) {
        return Payload(
            100, 4, 0,
            EventBody(
                "HostLoginStatus",
                QStringLiteral("<Status>%1</Status><Instigator>%2</Instigator><HostClientID></HostClientID>"
                               "<LoginName></LoginName><LoginType>AGENT</LoginType><Extension></Extension>"
                               "<MACAddress></MACAddress><ServerName></ServerName><ServerPort>0</ServerPort>")
                    .arg(QLatin1String(status), QLatin1String(instigator))));
    };
    Agent.SetLogin(true, 2, true);
    Server->RaiseAgentInterfaceEvent(aeLoginLogout);
    const QByteArray active = Payload(10, 2, 0, RegistrationBody("ACTIVE"));
    const QByteArray in = loginStatus("LOGGEDIN", "USER");
    const QByteArray rights = Payload(112, 4, 0, AgentPermissionsBody("FALSE"));
    // The clients were already active, yet a login event reports the state again. It comes first,
    // then the login status and the rights. C2D gets the session state and nothing more.
    ExpectEach({{active, in, rights}, {active}, {active, in, rights}}, "login");

    // The instigator changes from 2, USER, to 3, ADMINISTRATOR. A logout sends no permissions, so
    // two frames are expected where the login had three.
    Agent.SetLogin(false, 3, true);
    Server->RaiseAgentInterfaceEvent(aeLoginLogout);
    const QByteArray inactive = Payload(10, 2, 0, RegistrationBody("INACTIVE"));
    const QByteArray out = loginStatus("LOGGEDOUT", "ADMINISTRATOR");
    ExpectEach({{inactive, out}, {inactive}, {inactive, out}}, "logout");
    // Agent status still reaches the inactive clients that may see it; queue events do not.
    Agent.SetStatusEvent(4);
    Server->RaiseAgentInterfaceEvent(aeAgentStatus);
    // Raised after the status, so the closing keep-alive shows for each client that this event was
    // held back and is not just late.
    Agent.SetQueueEvent(QStringLiteral("Q1"), QStringLiteral("Sales"), 1);
    Server->RaiseAgentInterfaceEvent(aeAgentQueue);
    const QByteArray status =
        Payload(101, 4, 0, EventBody("ClientStatus", QStringLiteral("<Status>INWRAPUP</Status>")));
    ExpectEach({{status}, {}, {status}}, "status while out");
}

TEST_F(ScreenPopMirrorFixture, ANewClientGetsEveryMirrorInOrder) {
    StartWithCalls();
    Agent.SetQueueEvent(QStringLiteral("Q1"), QStringLiteral("Sales"), 1);
    Server->RaiseAgentInterfaceEvent(aeAgentQueue);
    // Uses the queue fields set for the event before it and accounts for type 104 in the snapshot.
    Server->RaiseAgentInterfaceEvent(aeQueueInformation);
    // A reason has no setter of its own, so the colleague's is used: the reference R1 becomes the
    // reason's id.
    Agent.SetColleagueEvent("R1", "Lunch", 0, 0, {});
    Server->RaiseAgentInterfaceEvent(aeNotReadyReason);
    Agent.SetColleagueEvent("A1", "Ann Lee", 0, 1, "201");
    Server->RaiseAgentInterfaceEvent(aeColleague);
    Agent.SetColleagueEvent("A2", "Bo Ng", 0, 1, "202");
    Server->RaiseAgentInterfaceEvent(aeColleague);
    Agent.SetColleagueQueueEvent("A1", "Q1", 1);
    Server->RaiseAgentInterfaceEvent(aeColleagueQueue);
    // Differs from the first colleague in its status, 2 for INACTIVE, so the body checked at the
    // end can only belong to A2.
    Agent.SetColleagueQueueEvent("A2", "Q1", 2);
    Server->RaiseAgentInterfaceEvent(aeColleagueQueue);
    SetDevice("3001", "301", true);
    Server->RaiseAgentInterfaceEvent(aeDeviceSnapshot);
    SetDeviceCall(77, 3);
    Server->RaiseAgentInterfaceEvent(aeDeviceCallSnapshot);
    RaiseCall(QStringLiteral("0"), 2);
    // Events raised before any client was there reach no one, but the mirror keeps them.
    auto c = Registered("SCREENPOP", true, false);
    QList<int> types;
    QList<QByteArray> frames;
    c->Send(1, 1, 0x66);
    for (QByteArray m = c->Next(); !m.isEmpty() && m != Payload(1, 2, 0x66); m = c->Next()) {
        types << (uint8_t(m[0]) | uint8_t(m[1]) << 8);
        frames << m;
    }
    // The snapshot has a fixed order that is not the order of the events above: the devices were
    // raised after the queues and colleagues but come before them, and the call comes last.
    EXPECT_EQ(types, (QList<int>{100, 112, 101, 107, 113, 111, 102, 104, 103, 105, 105, 106, 106, 108}));
    // The checks below index into the list, so a wrong count has to stop the test here.
    ASSERT_EQ(frames.size(), 14);
    const auto expect = [&](int index, int type, const char* event, const QString& inner,
                            const char* dataState = nullptr) {
        EXPECT_EQ(Readable(frames[index]), Readable(Payload(type, 4, 0, EventBody(event, inner, dataState))));
    };
    expect(4, 113, "OtherDeviceState", QLatin1String(OtherDeviceInner));
    expect(5, 111, "DeviceCallState", QString::fromLatin1(DeviceCallInner).arg(QLatin1String("RINGINGIN")));
    expect(8, 103, "UnavailableReasonCode",
           QStringLiteral("<ReasonID>R1</ReasonID><Description></Description>"), "ADDED");
    // Index 12 is the second of the two frames of type 106, which also shows that entries of one
    // kind keep the order in which they were raised.
    expect(12, 106, "ColleagueQueueInfo",
           QStringLiteral("<ColleagueID>A2</ColleagueID><QueueID>Q1</QueueID><Status>INACTIVE</Status>"));
}

// Clients register and read their snapshot on a thread of their own while the main thread keeps
// changing the mirror: each snapshot arrives whole and in order (and the race detector sees no race).
TEST_F(ScreenPopMirrorFixture, SnapshotsStayWholeWhileTheMirrorChanges) {
    StartWithCalls();
    // The clients here register without the Registered helper, so the operator and the device are
    // put online by hand, before the thread starts.
    Agent.SetOnline(true);
    Server->SetOwnDeviceInService(true);
    // Shared between the two threads: done ends the main loop, and whole counts the rounds whose
    // snapshot began as expected.
    std::atomic<bool> done{false};
    std::atomic<int> whole{0};
    std::thread clients([&] {
        for (int round = 0; round < 20; ++round) {
            // Created and used entirely on this thread. Its blocking waits do the socket's work,
            // so no event loop is needed here.
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, Port);
            // Gives up the remaining rounds, which leaves the count below 20 and fails the test;
            // done is still set after the loop.
            if (!s.waitForConnected(int(WaitMs))) break;
            // Both frames go out without waiting for a reply, so the snapshot is made up while the
            // main thread is changing what it shows.
            s.write(Frame(Payload(10, 1, 1,
                                  QStringLiteral("<ScreenPopAPI><Application>SCREENPOP"
                                                 "</Application></ScreenPopAPI>"))));
            s.write(Frame(Payload(1, 1, 0x77)));
            QByteArray buffer;
            QList<int> types;
            bool marked = false;
            // Reads what has come and files each whole frame: the keep-alive reply marks, others count.
            const auto read = [&] {
                buffer += s.readAll();
                while (buffer.size() >= 4) {
                    const uint32_t len = uint8_t(buffer[0]) | uint8_t(buffer[1]) << 8 |
                                         uint8_t(buffer[2]) << 16 | uint32_t(uint8_t(buffer[3])) << 24;
                    // A frame may be cut anywhere by a read, even in its prefix; the rest is kept
                    // for the next one. A frame damaged by a second writer would put this parsing
                    // out of step and spoil the types.
                    if (uint32_t(buffer.size()) < 4 + len) break;
                    const QByteArray m = buffer.mid(4, len);
                    buffer.remove(0, 4 + len);
                    if (m == Payload(1, 2, 0x77))
                        marked = true;
                    else
                        types << (uint8_t(m[0]) | uint8_t(m[1]) << 8);
                }
            };
            // The keep-alive is answered by the transport at once, so the snapshot may still follow it.
            while ((!marked || types.size() < 5) && s.waitForReadyRead(int(WaitMs)))
                read();
            // The first five are the registration reply and the four events that do not depend on
            // the changing lists. What follows varies from round to round and is not compared.
            if (types.mid(0, 5) == QList<int>{10, 100, 112, 101, 107}) ++whole;
            s.disconnectFromHost();
        }
        // Set on each way out of the loop, since the main thread would otherwise go on raising
        // events for ever.
        done = true;
    });
    int n = 0;
    while (!done) {
        ++n;
        // Seven queue names take turns, and each fifth event is a deletion: n = 5 deletes Q5, n =
        // 6 adds Q6. Entries come and go while snapshots are being read.
        Agent.SetQueueEvent(QStringLiteral("Q%1").arg(n % 7), QStringLiteral("Q"), n % 5 == 0 ? 3 : 1);
        Server->RaiseAgentInterfaceEvent(aeAgentQueue);
        // The call finishes at each third step, so the mirror of calls also shrinks and grows.
        RaiseCall(QString::number(n % 4), n % 3 == 0 ? 6 : 2);
        SetDeviceCall(n % 6, uint16_t(n % 2 == 0 ? 1 : 3));
        Server->RaiseAgentInterfaceEvent(aeDeviceCallSnapshot);
        // The condition is never true, so this just processes pending events for about a
        // millisecond before the next change.
        pumpUntil([] { return false; }, 1);
    }
    // The thread uses locals of this test by reference and must have ended before they go; a
    // thread object destroyed without a join would also end the program.
    clients.join();
    EXPECT_EQ(whole.load(), 20);
}

} // namespace
