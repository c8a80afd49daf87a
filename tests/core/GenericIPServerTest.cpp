#include "core/GenericIPServer.h"

#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

QByteArray FramedPayload(const QByteArray& payload) {
    QByteArray out(4, '\0');
    qToLittleEndian<uint32_t>(uint32_t(payload.size()), reinterpret_cast<uchar*>(out.data()));
    return out + payload;
}

QByteArray Prefix(uint32_t length) {
    QByteArray out(4, '\0');
    qToLittleEndian<uint32_t>(length, reinterpret_cast<uchar*>(out.data()));
    return out;
}

// A client on a plain socket, so that a test decides exactly what goes into each segment and when
// its side closes.
class RawClient {
public:
    RawClient() = default;
    ~RawClient() { Close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // The socket alone, so that it exists before the process runs out of descriptors.
    bool Open() {
        if (FFd < 0) FFd = ::socket(AF_INET, SOCK_STREAM, 0);
        return FFd >= 0;
    }

    bool Connect(const char* address, uint16_t port) {
        if (!Open()) return false;
        int one = 1;
        ::setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &target.sin_addr);
        if (::connect(FFd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
            Close();
            return false;
        }
        return true;
    }

    bool Send(const QByteArray& bytes) {
        qsizetype offset = 0;
        while (offset < bytes.size()) {
            const ssize_t n =
                ::send(FFd, bytes.constData() + offset, size_t(bytes.size() - offset), MSG_NOSIGNAL);
            if (n <= 0) return false;
            offset += n;
        }
        return true;
    }

    // What has come, up to size bytes, once something has (waiting at most timeoutMs for it).
    QByteArray ReadSome(qsizetype size, int timeoutMs = 5000) {
        pollfd p{FFd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return {};
        QByteArray out(size, Qt::Uninitialized);
        const ssize_t n = ::recv(FFd, out.data(), size_t(size), 0);
        out.resize(n > 0 ? qsizetype(n) : 0);
        return out;
    }

    // Up to size bytes, waiting at most timeoutMs for them; fewer when the stream ends.
    QByteArray Read(qsizetype size, int timeoutMs = 5000) {
        QByteArray out;
        while (out.size() < size) {
            pollfd p{FFd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) break;
            char buffer[65536];
            const ssize_t n =
                ::recv(FFd, buffer, std::min<size_t>(sizeof buffer, size_t(size - out.size())), 0);
            if (n <= 0) break;
            out.append(buffer, n);
        }
        return out;
    }

    // True when the server's side of the stream has ended (end of stream or reset) within timeoutMs.
    bool WaitEnd(int timeoutMs = 5000) {
        for (;;) {
            pollfd p{FFd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) return false;
            char buffer[4096];
            const ssize_t n = ::recv(FFd, buffer, sizeof buffer, 0);
            if (n <= 0) return true;
        }
    }

    void Close() {
        if (FFd >= 0) ::close(FFd);
        FFd = -1;
    }

private:
    int FFd = -1;
};

struct ReceivedMessage {
    TConnectionNode* Node;
    QByteArray Data;
    QThread* Thread;
};

struct ClientInfo {
    TConnectionNode* Node;
    TConnectionInfo Info;
    QThread* Thread;
};

// A server framed as the console's owner frames it, with every event and diagnostic line recorded.
class GenericIPServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        FServer.SetReadMessageFormatType(mftDWORD);
        FServer.SetReadMessageFormatSize(4);
        FServer.SetWriteMessageFormatType(mftDWORD);
        FServer.SetWriteMessageFormatSize(4);
        FServer.SetDebugHandler([this](const QString& text) {
            std::lock_guard<std::mutex> guard(FMutex);
            FLines << text;
        });
        FServer.OnConnectionInfoEvent = [this](TCommunicationServerThread* sender, TConnectionInfo info) {
            std::lock_guard<std::mutex> guard(FMutex);
            FServerInfo.push_back(info);
            FServerInfoThreads.push_back(QThread::currentThread());
            EXPECT_EQ(sender, QThread::currentThread());
        };
        FServer.OnClientConnectionInfoEvent = [this](TGenericIPServer*, TConnectionNode* node,
                                                     TConnectionInfo info) {
            {
                std::lock_guard<std::mutex> guard(FMutex);
                FClientInfo.push_back({node, info, QThread::currentThread()});
                FEventOrder << (info == ciConnected ? QStringLiteral("connected")
                                                    : QStringLiteral("disconnected"));
                FNodeEvents.emplace_back(node, FEventOrder.last());
            }
            if (OnClient) OnClient(node, info);
        };
        FServer.OnReceiveEvent = [this](TGenericIPServer* sender, TConnectionNode* node, const void* data,
                                        uint32_t size) {
            EXPECT_EQ(sender, &FServer);
            QByteArray bytes(static_cast<const char*>(data), qsizetype(size));
            {
                std::lock_guard<std::mutex> guard(FMutex);
                FReceived.push_back({node, bytes, QThread::currentThread()});
                FEventOrder << QStringLiteral("received");
                FNodeEvents.emplace_back(node, FEventOrder.last());
            }
            if (OnReceive) OnReceive(node, bytes);
        };
    }

    void TearDown() override { FServer.Disconnect(); }

    uint16_t Listen(const QString& bindAddress = GENIPS_DEFAULT_BIND_ADDRESS) {
        EXPECT_TRUE(FServer.Connect(0, bindAddress));
        return FServer.LocalPort();
    }

    static bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
        return QTest::qWaitFor(condition, timeoutMs);
    }

    // A deep copy: a copy sharing the lines' data would be released on this thread while the
    // server's threads append, which ThreadSanitizer cannot tell from a race.
    QStringList Lines() {
        std::lock_guard<std::mutex> guard(FMutex);
        QStringList lines;
        lines.reserve(FLines.size());
        for (const QString& line : FLines)
            lines << QString(line.constData(), line.size());
        return lines;
    }
    int CountLines(const QString& part) {
        std::lock_guard<std::mutex> guard(FMutex);
        int count = 0;
        for (const QString& line : FLines)
            if (line.contains(part)) ++count;
        return count;
    }
    // Index of the last line containing part, -1 when none.
    int LastLine(const QString& part) {
        std::lock_guard<std::mutex> guard(FMutex);
        for (int i = int(FLines.size()) - 1; i >= 0; --i)
            if (FLines[i].contains(part)) return i;
        return -1;
    }
    std::vector<ReceivedMessage> Received() {
        std::lock_guard<std::mutex> guard(FMutex);
        return FReceived;
    }
    std::vector<ClientInfo> Clients() {
        std::lock_guard<std::mutex> guard(FMutex);
        return FClientInfo;
    }
    int ClientEvents(TConnectionInfo info) {
        int count = 0;
        for (const ClientInfo& c : Clients())
            if (c.Info == info) ++count;
        return count;
    }
    std::vector<TConnectionInfo> ServerInfo() {
        std::lock_guard<std::mutex> guard(FMutex);
        return FServerInfo;
    }
    TConnectionNode* WaitForClient(int index = 0) {
        if (!WaitFor([&] { return ClientEvents(ciConnected) > index; })) return nullptr;
        int seen = 0;
        for (const ClientInfo& c : Clients())
            if (c.Info == ciConnected && seen++ == index) return c.Node;
        return nullptr;
    }
    bool WaitForReceived(size_t count) {
        return WaitFor([&] { return Received().size() >= count; });
    }
    // For megabytes in transit: only a stretch without any read by the server counts as failure,
    // however slow the machine (or a race detector) makes the whole.
    bool WaitForReceivedWhileReading(size_t count) {
        for (int reads = -1;;) {
            if (WaitForReceived(count)) return true;
            const int now = CountLines("GenIPS.Receive, winsock2.recv");
            if (now == reads) return false;
            reads = now;
        }
    }

    // For long runs of messages: only a stretch without any delivery counts as failure.
    bool WaitForReceivedWhileDelivering(size_t count) {
        for (size_t delivered = size_t(-1);;) {
            if (WaitForReceived(count)) return true;
            const size_t now = Received().size();
            if (now == delivered) return false;
            delivered = now;
        }
    }

    TGenericIPServer FServer;
    std::mutex FMutex;
    QStringList FLines;
    QStringList FEventOrder;
    std::vector<std::pair<TConnectionNode*, QString>> FNodeEvents; // the same events with their connection
    std::vector<TConnectionInfo> FServerInfo;
    std::vector<QThread*> FServerInfoThreads;
    std::vector<ClientInfo> FClientInfo;
    std::vector<ReceivedMessage> FReceived;
    std::function<void(TConnectionNode*, TConnectionInfo)> OnClient;
    std::function<void(TConnectionNode*, const QByteArray&)> OnReceive;
};

TEST_F(GenericIPServerTest, ConnectListensOnFreePortAndRepeatedCallsChangeNothing) {
    ASSERT_TRUE(FServer.Connect(0));
    EXPECT_TRUE(FServer.Active());
    const uint16_t port = FServer.LocalPort();
    EXPECT_NE(port, 0);
    ASSERT_EQ(ServerInfo().size(), 1u);
    EXPECT_EQ(ServerInfo()[0], ciConnected);
    EXPECT_EQ(FServerInfoThreads[0], FServer.ListenerThread());

    RawClient client;
    EXPECT_TRUE(client.Connect("127.0.0.1", port));
    EXPECT_NE(WaitForClient(), nullptr);

    EXPECT_TRUE(FServer.Connect(0));
    EXPECT_EQ(CountLines("GenIPS.Connect, Error(Already.Active)"), 1);
    EXPECT_EQ(FServer.LocalPort(), port);

    FServer.Disconnect();
    EXPECT_FALSE(FServer.Active());
    EXPECT_EQ(FServer.ListenerThread(), nullptr);
    ASSERT_EQ(ServerInfo().size(), 2u);
    EXPECT_EQ(ServerInfo()[1], ciDisconnected);

    FServer.Disconnect();
    EXPECT_EQ(CountLines("GenIPS.Disconnect, Error(Already.Disabled)"), 1);
}

TEST_F(GenericIPServerTest, ConnectOnBusyPortFailsAndLeavesNoThreadRunning) {
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));

    EXPECT_FALSE(FServer.Connect(occupant.serverPort()));
    EXPECT_FALSE(FServer.Active());
    EXPECT_EQ(FServer.ListenerThread(), nullptr);
    EXPECT_EQ(CountLines("GenIPS.Thread.Abort.MainThread"), 2);
    EXPECT_EQ(CountLines("GenIPS.Read.Thread.Stopped"), 1);
    EXPECT_EQ(CountLines("GenIPS.Thread.Stopped"), 1);
    EXPECT_TRUE(ServerInfo().empty());
    EXPECT_EQ(Lines().last(), QStringLiteral("GenIPS.Connect, Out, Result:False"));

    // Nothing of the failed attempt is in the way of the next one.
    EXPECT_TRUE(FServer.Connect(0));
}

TEST_F(GenericIPServerTest, InvalidBindAddressFailsToConnect) {
    EXPECT_FALSE(FServer.Connect(0, QStringLiteral("not an address")));
    EXPECT_EQ(FServer.ListenerThread(), nullptr);
    EXPECT_EQ(CountLines("Error(InvalidBindAddress)"), 1);
}

TEST_F(GenericIPServerTest, ListenerIsReachableOnlyThroughItsBindAddress) {
    // Bound to the default loopback address, another address of this machine finds nothing listening.
    {
        const uint16_t port = Listen();
        RawClient other;
        EXPECT_FALSE(other.Connect("127.0.0.2", port));
        RawClient loopback;
        EXPECT_TRUE(loopback.Connect("127.0.0.1", port));
        EXPECT_NE(WaitForClient(0), nullptr);
        FServer.Disconnect();
    }
    // Bound to every address by configuration, the same peer is accepted.
    const uint16_t port = Listen(QStringLiteral("0.0.0.0"));
    RawClient other;
    ASSERT_TRUE(other.Connect("127.0.0.2", port));
    EXPECT_NE(WaitForClient(1), nullptr);
}

TEST_F(GenericIPServerTest, ClientIsReportedBeforeItsMessagesWhichArriveInOrderOnTheReadThread) {
    const uint16_t port = Listen();
    RawClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", port));
    // Three messages in one segment, sent before the server has even accepted.
    ASSERT_TRUE(client.Send(FramedPayload("one") + FramedPayload("two") + FramedPayload("three")));
    ASSERT_TRUE(WaitForReceived(3));

    const auto clients = Clients();
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0].Thread, FServer.ListenerThread());
    EXPECT_EQ(clients[0].Node->PeerIP(), QStringLiteral("127.0.0.1"));
    {
        std::lock_guard<std::mutex> guard(FMutex);
        EXPECT_EQ(FEventOrder, (QStringList{"connected", "received", "received", "received"}));
    }

    const auto received = Received();
    ASSERT_EQ(received.size(), 3u);
    const QList<QByteArray> expected{"one", "two", "three"};
    QThread* readThread = FServer.ListenerThread()->ReadThread();
    ASSERT_NE(readThread, nullptr);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(received[i].Data, expected[qsizetype(i)]);
        EXPECT_EQ(received[i].Node, clients[0].Node);
        EXPECT_EQ(received[i].Thread, readThread);
    }
    EXPECT_NE(readThread, FServer.ListenerThread());
    EXPECT_NE(readThread, QThread::currentThread());
}

struct SplitCase {
    const char* Name;
    std::vector<QByteArray> Chunks;
    std::vector<size_t> DeliveredAfterChunk; // messages delivered once each chunk has been read
};

class GenericIPServerSplitTest : public GenericIPServerTest,
                                 public ::testing::WithParamInterface<SplitCase> {};

TEST_P(GenericIPServerSplitTest, PartialFramesWaitForTheRestOfTheirBytes) {
    const SplitCase& c = GetParam();
    const uint16_t port = Listen();
    RawClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", port));
    ASSERT_NE(WaitForClient(), nullptr);
    QByteArray all;
    for (size_t i = 0; i < c.Chunks.size(); ++i) {
        ASSERT_TRUE(client.Send(c.Chunks[i]));
        all += c.Chunks[i];
        // Each chunk is read on its own before the next goes out.
        ASSERT_TRUE(WaitFor([&] {
            int bytes = 0;
            for (const QString& line : Lines())
                if (line.startsWith("GenIPS.Receive, winsock2.recv"))
                    bytes += line.section(", B:", 1).section(',', 0, 0).toInt();
            return bytes >= all.size();
        }));
        if (c.DeliveredAfterChunk[i] > 0) {
            ASSERT_TRUE(WaitForReceived(c.DeliveredAfterChunk[i]));
        }
        // Let anything wrongly delivered show up.
        WaitFor([&] { return Received().size() > c.DeliveredAfterChunk[i]; }, 50);
        EXPECT_EQ(Received().size(), c.DeliveredAfterChunk[i]) << "after chunk " << i;
    }
    const auto received = Received();
    ASSERT_EQ(received.size(), c.DeliveredAfterChunk.back());
    EXPECT_EQ(received[0].Data, QByteArray("first message"));
    if (received.size() > 1) {
        EXPECT_EQ(received[1].Data, QByteArray("second message"));
    }
}

const QByteArray kFirst = FramedPayload("first message");
const QByteArray kSecond = FramedPayload("second message");

INSTANTIATE_TEST_SUITE_P(
    Splits, GenericIPServerSplitTest,
    ::testing::Values(
        SplitCase{"PrefixTwoPlusTwo", {kFirst.left(2), kFirst.mid(2)}, {0, 1}},
        SplitCase{"PrefixThenPayloadInThree", {kFirst.left(2), kFirst.mid(2, 3), kFirst.mid(5)}, {0, 0, 1}},
        SplitCase{"MessagePlusHalfOfNext",
                  {kFirst + kSecond.left(kSecond.size() / 2), kSecond.mid(kSecond.size() / 2)},
                  {1, 2}},
        SplitCase{"MessagePlusTwoPrefixBytes", {kFirst + kSecond.left(2), kSecond.mid(2)}, {1, 2}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.Name); });

TEST_F(GenericIPServerTest, MessagesSentRightAfterAcceptArePackedAndGoOutWithTheFirstWritableReport) {
    std::vector<int32_t> results;
    OnClient = [&](TConnectionNode* node, TConnectionInfo info) {
        if (info != ciConnected) return;
        // Still before the socket's first writable report: everything waits in the send queue.
        results.push_back(FServer.SendMessage(node, QByteArray(100, 'a').constData(), 100));
        results.push_back(FServer.SendMessage(node, QByteArray(100, 'b').constData(), 100));
        results.push_back(FServer.SendMessage(node, QByteArray(9000, 'c').constData(), 9000));
    };
    const uint16_t port = Listen();
    RawClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", port));
    const QByteArray wire = client.Read(104 + 104 + 9004);
    EXPECT_EQ(wire, FramedPayload(QByteArray(100, 'a')) + FramedPayload(QByteArray(100, 'b')) +
                        FramedPayload(QByteArray(9000, 'c')));
    EXPECT_EQ(results, (std::vector<int32_t>{1, 1, 1}));

    EXPECT_EQ(CountLines("GenIPS.SendI, Sent"), 0);
    EXPECT_EQ(CountLines("GenIPS.Write, Sent"), 2);
    EXPECT_EQ(CountLines("GenIPS.Write, Sent, IP:127.0.0.1:"), 2);
    const QStringList lines = Lines();
    QStringList sizes;
    for (const QString& line : lines)
        if (line.startsWith("GenIPS.Write, Sent")) sizes << line.section(", Sz:", 1);
    EXPECT_EQ(sizes, (QStringList{"208", "9004"}));
}

TEST_F(GenericIPServerTest, RepliesFromTheReadThreadAndTheMainThreadReachTheClient) {
    OnReceive = [&](TConnectionNode* node, const QByteArray& data) {
        EXPECT_EQ(FServer.SendMessage(node, data.constData(), int32_t(data.size())), 1);
    };
    const uint16_t port = Listen();
    RawClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", port));
    TConnectionNode* node = WaitForClient();
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(client.Send(FramedPayload("ping")));
    EXPECT_EQ(client.Read(8), FramedPayload("ping"));
    // From this thread the reply is handed over to the listener thread, which owns the socket.
    EXPECT_EQ(FServer.SendMessage(node, "main", 4), 1);
    EXPECT_EQ(client.Read(8), FramedPayload("main"));
    // Nothing but whole frames came: a larger read finds no more bytes.
    EXPECT_TRUE(client.Read(1, 100).isEmpty());
}

TEST_F(GenericIPServerTest, ClientClosingWhileItsMessagesWaitHasThemDeliveredBeforeItsClose) {
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    OnReceive = [&](TConnectionNode*, const QByteArray&) {
        // Holds the read thread on the first message until the client's close has been handled.
        std::unique_lock<std::mutex> lock(gate);
        opened.wait_for(lock, std::chrono::seconds(20), [&] { return open; });
    };
    const uint16_t port = Listen();
    {
        RawClient client;
        ASSERT_TRUE(client.Connect("127.0.0.1", port));
        ASSERT_NE(WaitForClient(), nullptr);
        ASSERT_TRUE(client.Send(FramedPayload("m1") + FramedPayload("m2") + FramedPayload("m3") +
                                FramedPayload("m4")));
        ASSERT_TRUE(WaitForReceived(1));
        ASSERT_TRUE(WaitFor([&] { return CountLines("GenIPS.PushRead, Post(API_READMESSAGE)") == 4; }));
    }
    // The close is handled on the listener thread, but the owner does not hear of it yet.
    ASSERT_TRUE(WaitFor([&] { return CountLines("winsock2.closesocket()") == 1; }));
    EXPECT_EQ(ClientEvents(ciDisconnected), 0);
    EXPECT_EQ(CountLines("GenIPS.Node.Destroy"), 0);
    {
        std::lock_guard<std::mutex> lock(gate);
        open = true;
    }
    opened.notify_all();
    ASSERT_TRUE(WaitFor([&] { return CountLines("GenIPS.Node.Destroy") == 1; }));
    {
        std::lock_guard<std::mutex> guard(FMutex);
        EXPECT_EQ(FEventOrder,
                  (QStringList{"connected", "received", "received", "received", "received", "disconnected"}));
    }
    QStringList data;
    for (const ReceivedMessage& m : Received())
        data << QString::fromLatin1(m.Data);
    EXPECT_EQ(data, (QStringList{"m1", "m2", "m3", "m4"}));
    EXPECT_EQ(CountLines("GenIPS.API_READMESSAGE, Error(NotConnected)"), 0);
    EXPECT_GT(LastLine("GenIPS.Node.Destroy"), LastLine("GenIPS.Close, Notify(ciDisconnected)"));
    EXPECT_EQ(CountLines("GenIPS.API_SOCKETFREE"), 1);
}

// Clients that send a whole message and close at once, many at the same time: every message arrives,
// each before its client's close.
TEST_F(GenericIPServerTest, MessageSentRightBeforeTheClientClosesIsDelivered) {
    constexpr int kClients = 8, kRounds = 25;
    const uint16_t port = Listen();
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.push_back(std::make_unique<RawClient>());
            ASSERT_TRUE(clients.back()->Connect("127.0.0.1", port));
            ASSERT_TRUE(clients.back()->Send(FramedPayload(QByteArray::number(round * kClients + c))));
        }
        clients.clear(); // each closes right after its message
    }
    constexpr int kTotal = kClients * kRounds;
    ASSERT_TRUE(WaitFor([&] { return ClientEvents(ciDisconnected) == kTotal; }, 60000));
    std::set<int> seen;
    for (const ReceivedMessage& m : Received())
        seen.insert(m.Data.toInt());
    EXPECT_EQ(seen.size(), size_t(kTotal));
    EXPECT_EQ(CountLines("Error(NotConnected)"), 0);
    // Each connection (a freed one's address may come back for a later client): connected, its one
    // message, disconnected.
    std::lock_guard<std::mutex> guard(FMutex);
    std::map<TConnectionNode*, QStringList> current;
    for (const auto& [node, event] : FNodeEvents) {
        QStringList& events = current[node];
        events << event;
        if (event == "disconnected") {
            EXPECT_EQ(events, (QStringList{"connected", "received", "disconnected"}));
            events.clear();
        }
    }
}

struct OversizeCase {
    const char* Name;
    uint32_t Declared;
    bool Delivered;
    uint32_t Limit; // the server's own limit; 0 for the default
};

class GenericIPServerOversizeTest : public GenericIPServerTest,
                                    public ::testing::WithParamInterface<OversizeCase> {};

TEST_P(GenericIPServerOversizeTest, FrameAboveTheLimitIsSkippedExactlyAndTheStreamStaysInSync) {
    const OversizeCase& c = GetParam();
    if (c.Limit != 0) FServer.SetReadMaxMessageSize(c.Limit);
    const uint16_t port = Listen();
    RawClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", port));
    TConnectionNode* node = WaitForClient();
    ASSERT_NE(node, nullptr);
    // The body looks like small frames: a server that lost its place would deliver them.
    QByteArray body;
    body.reserve(qsizetype(c.Declared) + 16);
    const QByteArray fake = FramedPayload("fake");
    while (body.size() < qsizetype(c.Declared))
        body += fake;
    body.truncate(qsizetype(c.Declared));
    ASSERT_TRUE(client.Send(Prefix(c.Declared)));
    ASSERT_TRUE(client.Send(body));
    ASSERT_TRUE(client.Send(FramedPayload("after")));
    ASSERT_TRUE(WaitForReceivedWhileReading(c.Delivered ? 2 : 1));
    WaitFor([&] { return Received().size() > (c.Delivered ? 2u : 1u); }, 100);

    const auto received = Received();
    ASSERT_EQ(received.size(), c.Delivered ? 2u : 1u);
    if (c.Delivered) {
        EXPECT_EQ(received[0].Data.size(), qsizetype(c.Declared));
    }
    EXPECT_EQ(received.back().Data, QByteArray("after"));
    EXPECT_EQ(CountLines(QStringLiteral("GenIPS.URM, Error(ExceededMaxPacketSize[%1])").arg(c.Declared)),
              c.Delivered ? 0 : 1);
    if (!c.Delivered) {
        // Dropped unread: what the server kept of the frame never went past one read of the socket.
        for (const QString& line : Lines())
            if (line.startsWith(QLatin1String("GenIPS.ORM"))) {
                EXPECT_LE(line.section(QStringLiteral("MS="), 1).toLongLong(),
                          GENIPS_SOCKET_READ_BUFFER_SIZE + 4)
                    << line.toStdString();
            }
    }
    // The connection stays open both ways.
    EXPECT_EQ(ClientEvents(ciDisconnected), 0);
    EXPECT_EQ(FServer.SendMessage(node, "ok", 2), 1);
    EXPECT_EQ(client.Read(6), FramedPayload("ok"));
}

INSTANTIATE_TEST_SUITE_P(Limits, GenericIPServerOversizeTest,
                         ::testing::Values(OversizeCase{"AtLimitDelivered", 0xA00000, true, 0},
                                           OversizeCase{"AboveLimitDropped", 0xA00001, false, 0},
                                           OversizeCase{"AtOwnLimitDelivered", 0x100000, true, 0x100000},
                                           OversizeCase{"AboveOwnLimitDropped", 0x300000, false, 0x100000}),
                         [](const ::testing::TestParamInfo<OversizeCase>& info) {
                             return std::string(info.param.Name);
                         });

class GenericIPServerCloseTest : public GenericIPServerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GenericIPServerCloseTest, CloseConnectionEndsSendingAndFreesTheConnectionOnceClosed) {
    const bool clientCloses = GetParam();
    FServer.SetForceCloseTimeout(clientCloses ? 60000 : 300);
    const uint16_t port = Listen();
    RawClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", port));
    TConnectionNode* node = WaitForClient();
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(WaitFor([&] { return CountLines("GenIPS.Write, Out") >= 1; }));

    node->CloseConnection();
    EXPECT_EQ(CountLines("GenIPS.CloseConnection, External"), 1);
    EXPECT_FALSE(node->Connected());
    EXPECT_EQ(FServer.SendMessage(node, "late", 4), 0);
    EXPECT_EQ(CountLines("GenIPS.SendM, Error(NotConnected), IP:127.0.0.1:"), 1);
    // The server's side of the stream ends while the client keeps its own open...
    EXPECT_TRUE(client.WaitEnd());
    // ...and what the client still sends is not delivered.
    EXPECT_TRUE(client.Send(FramedPayload("ignored")));
    WaitFor([&] { return !Received().empty(); }, 100);
    EXPECT_TRUE(Received().empty());
    EXPECT_EQ(CountLines("GenIPS.Node.Destroy"), 0);

    if (clientCloses) client.Close();
    ASSERT_TRUE(WaitFor([&] { return CountLines("GenIPS.Node.Destroy") == 1; }));
    EXPECT_EQ(ClientEvents(ciDisconnected), 1);
    EXPECT_EQ(CountLines("GenIPS.ForceClose, Error(Timeout)"), clientCloses ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(ClientSide, GenericIPServerCloseTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ClientClosesAfterwards"
                                                           : "ClientKeepsItsSideOpen");
                         });

TEST_F(GenericIPServerTest, DisconnectClosesAndFreesEveryClientAndReleasesThePort) {
    const uint16_t port = Listen();
    RawClient first;
    RawClient second;
    ASSERT_TRUE(first.Connect("127.0.0.1", port));
    ASSERT_TRUE(second.Connect("127.0.0.1", port));
    ASSERT_NE(WaitForClient(1), nullptr);

    FServer.Disconnect();
    EXPECT_EQ(FServer.ListenerThread(), nullptr);
    EXPECT_EQ(CountLines("GenIPS.DisconnectAllClients, Socket Close"), 2);
    EXPECT_EQ(CountLines("GenIPS.Node.Destroy"), 2);
    ASSERT_EQ(ServerInfo().size(), 2u);
    EXPECT_EQ(ServerInfo()[1], ciDisconnected);
    EXPECT_TRUE(first.WaitEnd());
    EXPECT_TRUE(second.WaitEnd());

    EXPECT_TRUE(FServer.Connect(port));
    EXPECT_EQ(FServer.LocalPort(), port);
}

// One client floods while the read thread is busy with its first message: its connection stops being
// read once GENIPS_READ_QUEUE_LIMIT messages wait, another client is read and served meanwhile, and once
// the queue drains the flood is read on, all of it, in order.
TEST_F(GenericIPServerTest, AFloodingClientIsHeldAtItsQueueLimitWhileAnotherIsServed) {
    constexpr int kFlood = 12000; // more than the socket holds unread
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    std::atomic<TConnectionNode*> flooder{nullptr};
    std::atomic<int> deepest{0};
    // The read thread is let go whatever way the test ends.
    const auto release = qScopeGuard([&] {
        {
            std::lock_guard<std::mutex> lock(gate);
            open = true;
        }
        opened.notify_all();
    });
    OnReceive = [&](TConnectionNode* node, const QByteArray&) {
        if (node != flooder.load()) return;
        int depth = node->ReadQueueCount();
        for (int seen = deepest.load(); depth > seen && !deepest.compare_exchange_weak(seen, depth);) {
        }
        std::unique_lock<std::mutex> lock(gate);
        opened.wait_for(lock, std::chrono::seconds(60), [&] { return open; });
    };
    const uint16_t port = Listen();
    RawClient flood, other;
    ASSERT_TRUE(flood.Connect("127.0.0.1", port));
    flooder = WaitForClient(0);
    ASSERT_NE(flooder.load(), nullptr);
    ASSERT_TRUE(other.Connect("127.0.0.1", port));
    TConnectionNode* served = WaitForClient(1);
    ASSERT_NE(served, nullptr);

    QByteArray wire;
    for (int i = 0; i < kFlood; ++i)
        wire += FramedPayload(QByteArray::number(i).rightJustified(5, '0'));
    ASSERT_TRUE(flood.Send(wire));
    // Held: the queue is full (the read thread may have taken the first message before it filled up) and
    // nothing more is read while nothing is taken from it.
    ASSERT_TRUE(WaitForReceived(1));
    ASSERT_TRUE(WaitFor([&] { return flooder.load()->ReadingPaused() || Received().size() > 1; }));
    const int held = flooder.load()->ReadQueueCount();
    EXPECT_LE(held, GENIPS_READ_QUEUE_LIMIT);
    EXPECT_GE(held, GENIPS_READ_QUEUE_LIMIT - 1);
    EXPECT_EQ(Received().size(), 1u);
    EXPECT_EQ(CountLines("GenIPS.Read, Paused(ReadQueueFull)"), 1);
    EXPECT_EQ(CountLines("GenIPS.PushRead, Post(API_READMESSAGE)"), held + 1);

    // The other client is still read: its message is queued behind the flood's, not behind all of it.
    ASSERT_TRUE(other.Send(FramedPayload("hello")));
    ASSERT_TRUE(WaitFor([&] { return served->ReadQueueCount() == 1; }));
    EXPECT_EQ(flooder.load()->ReadQueueCount(), held);
    EXPECT_TRUE(flooder.load()->ReadingPaused());
    // It closes with most of its flood still unread: all of it is handed on all the same, then its close.
    flood.Close();
    {
        std::lock_guard<std::mutex> lock(gate);
        open = true;
    }
    opened.notify_all();

    ASSERT_TRUE(WaitForReceivedWhileDelivering(kFlood + 1));
    const auto received = Received();
    QByteArrayList flooded;
    size_t helloAt = 0;
    for (size_t i = 0; i < received.size(); ++i) {
        if (received[i].Node == served) {
            EXPECT_EQ(received[i].Data, QByteArray("hello"));
            helloAt = i;
        } else {
            flooded << received[i].Data;
        }
    }
    ASSERT_EQ(flooded.size(), kFlood);
    for (int i = 0; i < kFlood; ++i)
        EXPECT_EQ(flooded[i], QByteArray::number(i).rightJustified(5, '0'));
    // The one in the handler and the queue that waited went before it; nothing more of the flood did.
    EXPECT_LE(helloAt, size_t(GENIPS_READ_QUEUE_LIMIT) + 1);
    EXPECT_LE(deepest.load(), GENIPS_READ_QUEUE_LIMIT);
    EXPECT_GE(CountLines("GenIPS.Read, Resume"), 1);
    ASSERT_TRUE(WaitFor([&] { return ClientEvents(ciDisconnected) == 1; }));
    std::lock_guard<std::mutex> guard(FMutex);
    QStringList events;
    for (const auto& [node, event] : FNodeEvents)
        if (node == flooder.load()) events << event;
    ASSERT_EQ(events.size(), kFlood + 2);
    EXPECT_EQ(events.first(), QStringLiteral("connected"));
    EXPECT_EQ(events.last(), QStringLiteral("disconnected"));
    EXPECT_EQ(events.count(QStringLiteral("received")), kFlood);
}

// A client that sends but never reads its answers: once GENIPS_SEND_QUEUE_LIMIT buffers of answers wait
// for it, its connection is not read either (its own sending blocks) and nothing more piles up; another
// client is served meanwhile; once it reads its answers, what it sent is read on.
TEST_F(GenericIPServerTest, AClientThatDoesNotReadItsAnswersIsNotReadEither) {
    const QByteArray answer(4000, 'a');
    std::atomic<TConnectionNode*> flooder{nullptr};
    std::atomic<int> answered{0};
    OnReceive = [&](TConnectionNode* node, const QByteArray& data) {
        if (node == flooder.load()) ++answered;
        FServer.SendMessage(node, node == flooder.load() ? answer.constData() : data.constData(),
                            int32_t(node == flooder.load() ? answer.size() : data.size()));
    };
    const uint16_t port = Listen();
    RawClient flood, other;
    ASSERT_TRUE(flood.Connect("127.0.0.1", port));
    flooder = WaitForClient(0);
    ASSERT_NE(flooder.load(), nullptr);
    ASSERT_TRUE(other.Connect("127.0.0.1", port));
    ASSERT_NE(WaitForClient(1), nullptr);

    // Sends 1 KiB requests on a thread of its own for as long as the system takes them, until told to
    // stop once the server holds it back (its last send may wait for the server to read again), or
    // 16 MiB to a server that reads on for ever.
    const QByteArray request = FramedPayload(QByteArray(1020, 'r'));
    constexpr qint64 kCap = 16 * 1024 * 1024;
    std::atomic<bool> stop{false};
    std::atomic<qint64> sent{0};
    std::atomic<bool> done{false};
    std::thread sender([&] {
        while (!stop && sent < kCap && flood.Send(request))
            sent += request.size();
        done = true;
    });
    const bool held =
        WaitFor([&] { return CountLines("GenIPS.Read, Paused(SendQueueFull)") > 0 || done; }, 120000);
    stop = true;
    if (!held || CountLines("GenIPS.Read, Paused(SendQueueFull)") == 0) {
        flood.Close();
        sender.join();
        FAIL() << "read on while " << sent << " bytes were sent, " << answered << " answered";
    }
    // The other client is served meanwhile. (While the system still takes more of the answers, the
    // flooder may be read a little further, and is held again once the answers pile up anew.)
    ASSERT_TRUE(other.Send(FramedPayload("ping")));
    EXPECT_EQ(other.Read(8), FramedPayload("ping"));
    EXPECT_TRUE(WaitFor([&] { return flooder.load()->ReadingPaused(); }));

    // It reads its answers: the rest of its requests is read and answered, every one of them.
    qint64 got = 0;
    for (;;) {
        const bool finished = done.load();
        const qint64 expected = sent.load() / request.size() * (answer.size() + 4);
        if (finished && got >= expected) break;
        const QByteArray part = flood.ReadSome(1 << 20, 30000);
        if (part.isEmpty()) break;
        got += part.size();
    }
    sender.join();
    const qint64 requests = sent.load() / request.size();
    EXPECT_EQ(got, requests * (answer.size() + 4));
    EXPECT_TRUE(WaitFor([&] { return answered.load() == requests; }));
    EXPECT_GE(CountLines("GenIPS.Read, Resume"), 1);
}

TEST_F(GenericIPServerTest, LocalIPIsTheAddressTheListenerIsBoundTo) {
    for (const char* address : {"127.0.0.1", "127.0.0.2"}) {
        ASSERT_TRUE(FServer.Connect(0, QString::fromLatin1(address)));
        EXPECT_EQ(FServer.LocalIP(), QString::fromLatin1(address));
        EXPECT_NE(FServer.LocalPort(), 0);
        EXPECT_EQ(CountLines(QStringLiteral("GenIPS.UpdateLocal, Server - IP:%1:%2")
                                 .arg(address)
                                 .arg(FServer.LocalPort())),
                  1);
        FServer.Disconnect();
    }
}

// The descriptors this process may open, lowered for a test and used up; both undone when it ends.
class DescriptorExhaustion {
public:
    DescriptorExhaustion() {
        ::getrlimit(RLIMIT_NOFILE, &FSaved);
        rlimit low = FSaved;
        low.rlim_cur = std::min<rlim_t>(FSaved.rlim_cur, 512);
        ::setrlimit(RLIMIT_NOFILE, &low);
    }
    ~DescriptorExhaustion() {
        Release();
        ::setrlimit(RLIMIT_NOFILE, &FSaved);
    }
    // True when no descriptor is left.
    bool UseUp() {
        for (int fd; (fd = ::dup(0)) >= 0;)
            FFillers.push_back(fd);
        return errno == EMFILE;
    }
    void Release() {
        for (int fd : FFillers)
            ::close(fd);
        FFillers.clear();
    }

private:
    rlimit FSaved{};
    std::vector<int> FFillers;
};

TEST_F(GenericIPServerTest, AcceptsAgainOnceDescriptorsAreFreeAfterRunningOut) {
    std::atomic<int> acceptErrors{0};
    FServer.OnErrorEvent = [&](int32_t origin, TErrorEvent event, int32_t, TConnectionNode* node) {
        if (origin == GENIPS_ORIGIN_SERVER && event == eeConnect && !node) ++acceptErrors;
    };
    const uint16_t port = Listen();
    RawClient first, second;
    ASSERT_TRUE(first.Open());
    ASSERT_TRUE(second.Open());
    DescriptorExhaustion exhaustion;

    // The kernel completes the connection; the server cannot take it, and says so once.
    ASSERT_TRUE(exhaustion.UseUp());
    ASSERT_TRUE(first.Connect("127.0.0.1", port));
    ASSERT_TRUE(WaitFor([&] { return acceptErrors == 1; }));
    EXPECT_EQ(ClientEvents(ciConnected), 0);
    // Descriptors come free elsewhere in the process: the waiting client is taken.
    exhaustion.Release();
    ASSERT_NE(WaitForClient(0), nullptr);

    // Out again, and this time a client leaves, which gives the server a descriptor back.
    ASSERT_TRUE(exhaustion.UseUp());
    ASSERT_TRUE(second.Connect("127.0.0.1", port));
    ASSERT_TRUE(WaitFor([&] { return acceptErrors == 2; }));
    first.Close();
    ASSERT_NE(WaitForClient(1), nullptr);
    exhaustion.Release();
    EXPECT_EQ(acceptErrors, 2);
    EXPECT_EQ(FServer.LocalPort(), port);
    EXPECT_EQ(FServer.LocalIP(), QStringLiteral("127.0.0.1"));
}

TEST_F(GenericIPServerTest, SendMessageRefusesWithoutServerOrConnection) {
    EXPECT_EQ(FServer.SendMessage(nullptr, "x", 1), 0);
    EXPECT_EQ(CountLines("GenIPS.SendM, Error(NotServer)"), 1);
    Listen();
    EXPECT_EQ(FServer.SendMessage(nullptr, "x", 1), 0);
    EXPECT_EQ(CountLines("GenIPS.SendM, Error(NoObject)"), 1);
}

TEST(DLListTest, InsertAndRemoveKeepLinksHeadTailAndCount) {
    TDLList list;
    TDLLNode a, b, c, d;
    list.Insert(nullptr, &b, 1); // tail of empty list: b
    list.Insert(nullptr, &a, 0); // head: a b
    list.Insert(&b, &d, 1);      // tail: a b d
    list.Insert(&b, &c, 2);      // after b: a b c d
    list.Insert(&b, &c, 7);      // unknown position: nothing
    ASSERT_EQ(list.Count, 4);
    std::vector<TDLLNode*> forward;
    for (TDLLNode* n = list.Head; n; n = n->Next)
        forward.push_back(n);
    EXPECT_EQ(forward, (std::vector<TDLLNode*>{&a, &b, &c, &d}));
    std::vector<TDLLNode*> backward;
    for (TDLLNode* n = list.Tail; n; n = n->Prev)
        backward.push_back(n);
    EXPECT_EQ(backward, (std::vector<TDLLNode*>{&d, &c, &b, &a}));

    list.Remove(&a);
    list.Remove(&d);
    EXPECT_EQ(list.Head, &b);
    EXPECT_EQ(list.Tail, &c);
    EXPECT_EQ(a.Next, nullptr);
    EXPECT_EQ(list.Count, 2);
    list.Remove(&a); // not in the list any more
    EXPECT_EQ(list.Count, 2);
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Count, 0);
    EXPECT_EQ(list.Tail, nullptr);
}

} // namespace
