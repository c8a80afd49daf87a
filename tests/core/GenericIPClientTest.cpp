// The framed TCP client against loopback peers.

#include "core/GenericIPClient.h"
#include "BuildFolders.h"
#include "core/KeskarAPI.h"
#include "support/LoopbackPeer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A bound, not a delay: every wait ends at its event. A whole 10 MB frame read under ThreadSanitizer on a
// loaded machine has taken over 20 s.
constexpr int WaitMs = 120000;

QByteArray LE32(uint32_t value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian<uint32_t>(value, reinterpret_cast<uchar*>(bytes.data()));
    return bytes;
}

QByteArray Frame(const QByteArray& payload) {
    return LE32(uint32_t(payload.size())) + payload;
}

QByteArray Sha256Hex(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// The checksum wrapper as a peer lays it out.
QByteArray Wrapper(const QByteArray& data) {
    const QByteArray digest = Sha256Hex(data);
    return LE32(uint32_t(digest.size())) + digest + LE32(uint32_t(data.size())) + data;
}

QByteArray Pattern(qsizetype size, int salt = 0) {
    QByteArray bytes(size, '\0');
    char* out = bytes.data(); // one detach, not one per byte: the cases are built at every start
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char((i + salt) % 251);
    return bytes;
}

// The largest buffer the kernel gives a TCP socket (third field of tcp_rmem / tcp_wmem).
qint64 MaxTcpBuffer(const char* path) {
    QFile file(QString::fromLatin1(path));
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        bool ok = false;
        const qint64 value = fields.size() == 3 ? fields[2].toLongLong(&ok) : 0;
        if (ok && value > 0) return value;
    }
    return 32 * 1024 * 1024;
}

void UseBuiltCryptoLibrary() {
    TKeskarAPI::SetLibraryFileName(testsupport::BuildPath(QStringLiteral(KESKAR_LIBRARY_PATH)));
}

// The checksum tests point the process-wide library name at the built library; the default comes
// back afterwards, so that tests running later in the same process see it.
class GenericIPClientChecksum : public ::testing::Test {
protected:
    void SetUp() override { UseBuiltCryptoLibrary(); }
    void TearDown() override { TKeskarAPI::SetLibraryFileName(FDefaultName); }

private:
    const QString FDefaultName = TKeskarAPI::LibraryFileName();
};

// Everything the client reports.
struct Recorder {
    std::vector<QByteArray> Messages;
    std::vector<TConnectionInfo> Infos;
    std::vector<TErrorEvent> Errors;
    std::vector<TWarningEvent> Warnings;
    mutable std::mutex LinesLock;
    QStringList Lines;
    qint64 BytesRead = 0; // from the client's read lines
    std::function<void(const QByteArray&)> OnMessage;

    void Attach(TGenericIPClient& client) {
        client.OnReceiveEvent = [this](TGenericIPClient*, const void* data, uint32_t size) {
            Messages.emplace_back(static_cast<const char*>(data), qsizetype(size));
            if (OnMessage) OnMessage(Messages.back());
        };
        client.OnConnectionInfoEvent = [this](TGenericIPClient*, TConnectionInfo info) {
            Infos.push_back(info);
        };
        client.OnErrorEvent = [this](TGenericIPClient*, TErrorEvent e) { Errors.push_back(e); };
        client.OnWarningEvent = [this](TGenericIPClient*, TWarningEvent w) { Warnings.push_back(w); };
        client.OnCommsDebugEvent = [this](TGenericIPClient*, const QString& text) {
            static const QRegularExpression readIn(QStringLiteral("^GenIPC\\.Read, In, .*, Sz=(\\d+)$"));
            // Debug lines come from every thread that sends.
            std::lock_guard<std::mutex> guard(LinesLock);
            const auto match = readIn.match(text);
            if (match.hasMatch()) BytesRead += match.captured(1).toLongLong();
            Lines << text;
        };
    }
    qsizetype CountLines(const QString& part) const {
        std::lock_guard<std::mutex> guard(LinesLock);
        qsizetype n = 0;
        for (const QString& line : Lines)
            n += line.contains(part) ? 1 : 0;
        return n;
    }
    bool Has(TConnectionInfo info) const {
        return std::find(Infos.begin(), Infos.end(), info) != Infos.end();
    }
};

using testsupport::LoopbackPeer;

// Runs the event loop until done() holds or WaitMs passes. Unlike QTest::qWaitFor it does not sleep
// between rounds, so a peer draining tens of megabytes through a small receive window is not slowed
// to one window per sleep (which made the drain take seconds and time out on a loaded machine).
bool PumpUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(WaitMs);
    QTimer wake; // checks the deadline while nothing else happens
    wake.start(50);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

QByteArray ReadExactly(QTcpSocket* socket, qint64 size) {
    QByteArray bytes;
    (void)PumpUntil([&] {
        bytes += socket->read(size - bytes.size());
        return bytes.size() >= size;
    });
    return bytes;
}

// Frames read by the peer, in order.
std::vector<QByteArray> ReadFrames(QTcpSocket* socket, size_t count) {
    std::vector<QByteArray> frames;
    QByteArray buffer;
    qsizetype head = 0;
    // Megabytes may come: only a stretch of WaitMs without a byte counts as failure, however slow the
    // machine (or a race detector) makes the whole.
    qint64 received = 0, before = -1;
    while (received != before && frames.size() < count) {
        before = received;
        (void)PumpUntil([&] {
            const QByteArray more = socket->readAll();
            received += more.size();
            buffer += more;
            while (buffer.size() - head >= 4) {
                const uint32_t n =
                    qFromLittleEndian<uint32_t>(reinterpret_cast<const uchar*>(buffer.constData() + head));
                if (buffer.size() - head < 4 + qsizetype(n)) break;
                frames.push_back(buffer.mid(head + 4, n));
                head += 4 + qsizetype(n);
            }
            // Consumed bytes go once per round, not once per frame.
            buffer.remove(0, head);
            head = 0;
            return frames.size() >= count;
        });
    }
    return frames;
}

// A client connected to a loopback peer, framed as every owner sets it up.
struct Link {
    LoopbackPeer Peer;
    Recorder Rec;
    std::unique_ptr<TGenericIPClient> Client;
    QTcpSocket* Remote = nullptr;

    explicit Link(bool checksumOn = false) {
        Client = std::make_unique<TGenericIPClient>(checksumOn);
        Client->SetConnectionType(cctNonBlocking);
        Client->SetReadMessageFormatType(mftDWORD);
        Client->SetReadMessageFormatSize(4);
        Client->SetWriteMessageFormatType(mftDWORD);
        Client->SetWriteMessageFormatSize(4);
        Rec.Attach(*Client);
        EXPECT_EQ(Client->Connect(IPCT_ADDRESS, QStringLiteral("127.0.0.1"), Peer.Port()), 0);
        Remote = Peer.Accept(WaitMs);
        EXPECT_NE(Remote, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([this] { return Rec.Has(ciConnected); }, WaitMs));
    }

    // Writes one chunk from the peer and waits until the client has read all of it, so that every
    // chunk reaches the client as a read of its own.
    void PeerWrite(const QByteArray& chunk) {
        FWritten += chunk.size();
        Remote->write(chunk);
        Remote->flush();
        EXPECT_TRUE(QTest::qWaitFor([this] { return Rec.BytesRead >= FWritten; }, WaitMs));
    }

    qint64 FWritten = 0;
};

// ---- framing ----

struct FramingData {
    std::vector<QByteArray> Chunks; // each arrives as a read of its own
    std::vector<QByteArray> Expected;
    QString ExpectedLine; // a diagnostic line that must appear, when set
};

// The data of a case is made when its test runs: the large cases would otherwise cost every start of
// the test program.
struct FramingCase {
    std::string Name;
    std::function<FramingData()> Make;
};

std::vector<FramingCase> FramingCases() {
    std::vector<FramingCase> cases;
    cases.push_back({"TwoMessagesInOneRead", [] {
                         return FramingData{{Frame("abc") + Frame("defgh")}, {"abc", "defgh"}, {}};
                     }});
    cases.push_back(
        {"OneMessageOverThreeReads", [] {
             const QByteArray payload = Pattern(300);
             const QByteArray frame = Frame(payload);
             return FramingData{{frame.left(100), frame.mid(100, 100), frame.mid(200)}, {payload}, {}};
         }});
    // A length prefix split at every position, at the start of a read and behind a whole message.
    for (int at = 1; at <= 3; ++at) {
        cases.push_back({"PrefixSplitAfter" + std::to_string(at) + "AtReadStart", [at] {
                             const QByteArray next = Frame("second");
                             return FramingData{{next.left(at), next.mid(at)}, {"second"}, {}};
                         }});
        cases.push_back(
            {"PrefixSplitAfter" + std::to_string(at) + "BehindMessage", [at] {
                 const QByteArray next = Frame("second");
                 return FramingData{{Frame("first") + next.left(at), next.mid(at)}, {"first", "second"}, {}};
             }});
    }
    cases.push_back({"PrefixOverThreeReads", [] {
                         const QByteArray next = Frame("fourth");
                         return FramingData{{next.left(1), next.mid(1, 2), next.mid(3)}, {"fourth"}, {}};
                     }});
    cases.push_back({"ZeroLengthMessage", [] {
                         return FramingData{{Frame("") + Frame("x")}, {"", "x"}, {}};
                     }});
    cases.push_back(
        {"SizeLimitExactly", [] {
             // Exactly the limit is waited for and delivered.
             const QByteArray big = Pattern(GENIP_MAX_PACKET_SIZE, 7);
             const QByteArray frame = Frame(big);
             return FramingData{{frame.left(1004), frame.mid(1004) + Frame("after")}, {big, "after"}, {}};
         }});
    cases.push_back({"SizeLimitPlusOneKeepsStreamInSync", [] {
                         // One above is dropped and exactly its bytes are skipped: its zero filler would
                         // otherwise read as a run of empty messages.
                         const uint32_t over = GENIP_MAX_PACKET_SIZE + 1;
                         const QByteArray frame = LE32(over) + QByteArray(qsizetype(over), '\0');
                         return FramingData{{frame.left(1004), frame.mid(1004, 3000000),
                                             frame.mid(3001004) + Frame("after")},
                                            {"after"},
                                            QStringLiteral("Error:ExceededMaxPacketSize(10485761)")};
                     }});
    cases.push_back({"OversizeEndingMidRead", [] {
                         // The dropped frame ends inside a read that also starts the next message.
                         const uint32_t over = GENIP_MAX_PACKET_SIZE + 5;
                         const QByteArray frame = LE32(over) + QByteArray(qsizetype(over), '\x01');
                         const QByteArray next = Frame("tail");
                         return FramingData{{frame.left(10), frame.mid(10) + next.left(2), next.mid(2)},
                                            {"tail"},
                                            QStringLiteral("Error:ExceededMaxPacketSize(10485765)")};
                     }});
    return cases;
}

void PrintTo(const FramingCase& c, std::ostream* os) {
    *os << c.Name;
}

class GenericIPClientFraming : public ::testing::TestWithParam<FramingCase> {};

TEST_P(GenericIPClientFraming, DeliversWholeMessagesInOrder) {
    const FramingData c = GetParam().Make();
    Link link;
    for (const QByteArray& chunk : c.Chunks)
        link.PeerWrite(chunk);
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.Rec.Messages.size() >= c.Expected.size(); }, WaitMs));
    ASSERT_EQ(link.Rec.Messages.size(), c.Expected.size());
    for (size_t i = 0; i < c.Expected.size(); ++i) {
        EXPECT_EQ(link.Rec.Messages[i].size(), c.Expected[i].size()) << "message " << i;
        EXPECT_TRUE(link.Rec.Messages[i] == c.Expected[i]) << "message " << i;
    }
    if (!c.ExpectedLine.isEmpty()) {
        EXPECT_EQ(link.Rec.CountLines(c.ExpectedLine), 1);
    }
    EXPECT_TRUE(link.Rec.Errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, GenericIPClientFraming, ::testing::ValuesIn(FramingCases()),
                         [](const ::testing::TestParamInfo<FramingCase>& info) { return info.param.Name; });

TEST(GenericIPClient, HandlerExceptionIsLoggedAndNextMessageStillDelivered) {
    Link link;
    link.Rec.OnMessage = [](const QByteArray& m) {
        if (m == "first") throw std::runtime_error("boom");
    };
    link.PeerWrite(Frame("first") + Frame("second"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.Rec.Messages.size() == 2; }, WaitMs));
    EXPECT_EQ(link.Rec.Messages[1], "second");
    EXPECT_EQ(
        link.Rec.CountLines("GenIPC.ReceivedEM, Exception, ErrorType:std::runtime_error, ErrorDesc:boom"), 1);
}

TEST(GenericIPClient, ReadSequenceStartsAtIOR1001AndSendFramesMessage) {
    Link link;
    link.PeerWrite(Frame("x"));
    EXPECT_EQ(link.Rec.CountLines("GenIPC.Read, In, ReadSequenceNumber:IOR1001, IP:127.0.0.1:"), 1);
    ASSERT_TRUE(link.Client->Send("hello", 5));
    EXPECT_EQ(ReadExactly(link.Remote, 9), Frame("hello"));
}

// A message may carry a secret (a login, a registration): once sent, no byte of it stays in the client's
// reused send buffer, plain or inside a checksum wrapper.
TEST_F(GenericIPClientChecksum, SentMessageLeavesNothingInTheSendBuffer) {
    const QByteArray secret("pass-phrase-7f3a9c-never-kept");
    for (const bool checksum : {false, true}) {
        SCOPED_TRACE(checksum ? "checksum" : "plain");
        Link link(checksum);
        ASSERT_TRUE(link.Client->Send(secret.constData(), int32_t(secret.size())));
        const QByteArray frame =
            ReadExactly(link.Remote, checksum ? 4 + 72 + secret.size() : 4 + secret.size());
        ASSERT_TRUE(frame.endsWith(secret));
        const QByteArrayView memory = link.Client->SendBufferMemory();
        ASSERT_GE(memory.size(), secret.size()) << "the buffer is kept for the next message";
        EXPECT_FALSE(memory.contains(QByteArrayView(secret).first(8)));
        // Still reused: the next message goes out whole.
        ASSERT_TRUE(link.Client->Send("next", 4));
        EXPECT_TRUE(ReadExactly(link.Remote, checksum ? 4 + 72 + 4 : 8).endsWith("next"));
    }
}

// ---- checksum ----

TEST_F(GenericIPClientChecksum, SendLaysOutWrapperByteForByte) {
    Link link(true);
    ASSERT_TRUE(link.Client->Send("12345", 5));
    const QByteArray frame = ReadExactly(link.Remote, 81);
    ASSERT_EQ(frame.size(), 81);
    const QByteArray expected = LE32(77) + LE32(64) + Sha256Hex("12345") + LE32(5) + QByteArray("12345");
    EXPECT_EQ(frame.toHex(), expected.toHex());
    // An empty message still carries a whole wrapper.
    ASSERT_TRUE(link.Client->Send("", 0));
    EXPECT_EQ(ReadExactly(link.Remote, 76).toHex(), Frame(Wrapper("")).toHex());
}

TEST_F(GenericIPClientChecksum, TamperedByteRaisesWarningAndDiscardsUntilReconnect) {
    Link link(true);
    link.PeerWrite(Frame(Wrapper("valid")));
    ASSERT_EQ(link.Rec.Messages.size(), 1u);
    EXPECT_EQ(link.Rec.Messages[0], "valid");

    QByteArray tampered = Frame(Wrapper("hello"));
    tampered[tampered.size() - 2] = 'X';
    link.PeerWrite(tampered + Frame(Wrapper("behind")));
    ASSERT_EQ(link.Rec.Warnings.size(), 1u);
    EXPECT_EQ(link.Rec.Warnings[0], weIntegrityFailure);
    EXPECT_EQ(link.Rec.Messages.size(), 1u);
    EXPECT_EQ(link.Rec.CountLines("GenIPC.ValidateCheckSum, Validation Failed"), 1);
    EXPECT_EQ(link.Rec.CountLines("[Data Integrity Failed]"), 1);

    // Later valid messages are discarded too, while the connection stays up.
    link.PeerWrite(Frame(Wrapper("later")));
    EXPECT_EQ(link.Rec.Messages.size(), 1u);
    EXPECT_EQ(link.Rec.CountLines("IntegrityFailure=-1 , Connection Needs to be Reset"), 1);
    EXPECT_EQ(link.Client->ConnectionInfo(), ciConnected);

    // A new connection clears the state.
    ASSERT_EQ(link.Client->Disconnect(), 0);
    ASSERT_EQ(link.Client->Connect(IPCT_ADDRESS, QStringLiteral("127.0.0.1"), link.Peer.Port()), 0);
    QTcpSocket* second = link.Peer.Accept(WaitMs);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.Rec.Infos.back() == ciConnected; }, WaitMs));
    second->write(Frame(Wrapper("fresh")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.Rec.Messages.size() == 2; }, WaitMs));
    EXPECT_EQ(link.Rec.Messages[1], "fresh");
}

// Wrappers whose lengths do not fit their message are integrity failures, never over-reads.
TEST_F(GenericIPClientChecksum, MalformedWrappersAreIntegrityFailures) {
    const QByteArray digest = Sha256Hex("abc");
    const std::vector<std::pair<const char*, QByteArray>> wrappers = {
        {"shorter than a digest length", QByteArray("\x01\x02", 2)},
        {"digest length 0", LE32(0) + LE32(3) + QByteArray("abc")},
        {"digest length 63", LE32(63) + digest.left(63) + LE32(3) + QByteArray("abc")},
        {"digest length past the end", LE32(0xFFFFFFF0u) + digest + LE32(3) + QByteArray("abc")},
        {"data length past the end", LE32(64) + digest + LE32(4) + QByteArray("abc")},
        {"data length huge", LE32(64) + digest + LE32(0xFFFFFFFFu) + QByteArray("abc")},
        {"no data length", LE32(64) + digest},
    };
    for (const auto& [name, wrapper] : wrappers) {
        SCOPED_TRACE(name);
        Link link(true);
        link.PeerWrite(Frame(wrapper) + Frame(Wrapper("behind")));
        EXPECT_EQ(link.Rec.Warnings.size(), 1u);
        EXPECT_TRUE(link.Rec.Messages.empty());
    }
}

TEST_F(GenericIPClientChecksum, DigestNotComputableFailsSendAndCheck) {
    Link link(true);
    // A later client replaces the process-wide binder; with the library missing no digest can be made.
    TKeskarAPI::SetLibraryFileName(QStringLiteral("/nonexistent/libKeskar32.so"));
    TGenericIPClient broken(true);
    EXPECT_FALSE(link.Client->Send("lost", 4));
    EXPECT_EQ(link.Rec.CountLines("GenIPC.Send, Error, IP:127.0.0.1:"), 1);
    EXPECT_EQ(link.Rec.CountLines("Error:CheckSumFailed"), 1);
    link.PeerWrite(Frame(Wrapper("unchecked")));
    EXPECT_TRUE(link.Rec.Messages.empty());
    EXPECT_EQ(link.Rec.Warnings.size(), 1u);

    // With a working binder again, the next message is the first bytes the peer sees.
    UseBuiltCryptoLibrary();
    TGenericIPClient working(true);
    ASSERT_TRUE(link.Client->Send("next", 4));
    EXPECT_EQ(ReadExactly(link.Remote, 80).toHex(), Frame(Wrapper("next")).toHex());
}

// ---- offline queue ----

TEST(GenericIPClient, PeerNotReadingFillsOfflineQueueWhichDrainsInOrder) {
    Link link;
    // The peer takes a little and then reads nothing.
    link.Remote->setReadBufferSize(4096);
    const QByteArray body = Pattern(64 * 1024);
    auto message = [&](uint32_t n) { return LE32(n) + body; };
    // Once more has been sent than the kernel's buffers of both ends can hold plus the socket's own mark,
    // a write must block. The peer's receive buffer is fixed small: left to grow, it may take up to the
    // machine's maximum (32 MB on some), all of which the test would have to send first.
    link.Remote->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
    const qint64 receiveBuffer =
        link.Remote->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toLongLong();
    ASSERT_GT(receiveBuffer, 0);
    const qint64 kernelBytes = receiveBuffer + MaxTcpBuffer("/proc/sys/net/ipv4/tcp_wmem");
    const qint64 enough = kernelBytes + GENIPC_WRITE_HIGH_WATER + 2 * body.size();
    uint32_t sent = 0;
    for (qint64 bytes = 0; bytes < enough; bytes += body.size() + 4) {
        const QByteArray m = message(sent++);
        ASSERT_TRUE(link.Client->Send(m.constData(), int32_t(m.size())));
        QCoreApplication::processEvents();
    }
    ASSERT_GT(link.Rec.CountLines("WSAError:WSAEWOULDBLOCK"), 0);
    // Later messages queue behind and stay queued while the event loop runs.
    const qsizetype offlineBefore = link.Rec.CountLines("GenIPC.Send, Offline,");
    const qsizetype inlineBefore = link.Rec.CountLines("GenIPC.Write, cosInline");
    for (int i = 0; i < 40; ++i) {
        const QByteArray m = message(sent++);
        ASSERT_TRUE(link.Client->Send(m.constData(), int32_t(m.size())));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(link.Rec.CountLines("GenIPC.Send, Offline,") - offlineBefore, 40);
    EXPECT_EQ(link.Rec.CountLines("GenIPC.Write, cosInline"), inlineBefore);

    link.Remote->setReadBufferSize(0);
    const std::vector<QByteArray> frames = ReadFrames(link.Remote, sent);
    ASSERT_EQ(frames.size(), size_t(sent));
    for (uint32_t i = 0; i < sent; ++i) {
        ASSERT_EQ(frames[i].size(), 4 + body.size()) << i;
        ASSERT_EQ(qFromLittleEndian<uint32_t>(reinterpret_cast<const uchar*>(frames[i].constData())), i);
        ASSERT_TRUE(frames[i].mid(4) == body) << i;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return link.Rec.CountLines("GenIPC.Write, cosInline") > inlineBefore; },
                                WaitMs));
    // Inline again: the next message goes straight out.
    const qsizetype offlineAfter = link.Rec.CountLines("GenIPC.Send, Offline,");
    ASSERT_TRUE(link.Client->Send("end", 3));
    EXPECT_EQ(ReadExactly(link.Remote, 7), Frame("end"));
    EXPECT_EQ(link.Rec.CountLines("GenIPC.Send, Offline,"), offlineAfter);
}

// A message that goes to the socket at once is framed in the reused send buffer; one that waits (here: sent
// from another thread) is framed straight into the offline queue. Both must put the same bytes on the wire
// and refuse the same messages.
TEST(GenericIPClient, QueuedAndImmediateSendsFrameAlike) {
    struct Case {
        const char* Name;
        TMessageFormatType Type;
        uint32_t Size;
        QByteArray Message;
        QByteArray Wire;    // empty: the message is refused
        QByteArray EndWire; // a message "end" sent after it, which every case frames
    };
    const Case cases[] = {
        {"dword", mftDWORD, 4, "abc", LE32(3) + "abc", Frame("end")},
        {"empty dword", mftDWORD, 4, "", LE32(0), Frame("end")},
        {"char", mftCHAR, 6, "abc", "000003abc", "000003end"},
        {"char prefix too short", mftCHAR, 2, Pattern(100), {}, "03end"},
        {"none", mftNone, 4, "abc", "abc", "end"},
    };
    for (const Case& c : cases) {
        for (const bool otherThread : {false, true}) {
            Link link;
            link.Client->SetWriteMessageFormatType(c.Type);
            link.Client->SetWriteMessageFormatSize(c.Size);
            bool sent = false;
            bool endSent = false;
            const auto send = [&] {
                sent = link.Client->Send(c.Message.constData(), int32_t(c.Message.size()));
                endSent = link.Client->Send("end", 3);
            };
            if (otherThread)
                std::thread(send).join();
            else
                send();
            EXPECT_EQ(sent, !c.Wire.isEmpty()) << c.Name << " other thread " << otherThread;
            EXPECT_TRUE(endSent) << c.Name << " other thread " << otherThread;
            const QByteArray wire = c.Wire + c.EndWire;
            EXPECT_EQ(ReadExactly(link.Remote, wire.size()), wire)
                << c.Name << " other thread " << otherThread;
        }
    }
}

// Queue buffers go to the socket without a copy and are wiped once it lets go of them: none may be wiped
// while the socket still has it to send, also when the owner disconnects with the socket full.
TEST(GenericIPClientEvents, DisconnectStillDeliversQueuedMessagesTheSocketHeldIntact) {
    Link link;
    link.Remote->setReadBufferSize(4096);
    link.Remote->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
    const qint64 receiveBuffer =
        link.Remote->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toLongLong();
    ASSERT_GT(receiveBuffer, 0);
    const QByteArray body = Pattern(20 * 1024);
    auto message = [&](uint32_t n) { return LE32(n) + body; };
    // Enough that writes block and the drain has handed queue buffers to the socket when the owner leaves.
    const qint64 enough =
        receiveBuffer + MaxTcpBuffer("/proc/sys/net/ipv4/tcp_wmem") + 2 * GENIPC_WRITE_HIGH_WATER;
    uint32_t sent = 0;
    for (qint64 bytes = 0; bytes < enough; bytes += body.size() + 8) {
        const QByteArray m = message(sent++);
        ASSERT_TRUE(link.Client->Send(m.constData(), int32_t(m.size())));
        QCoreApplication::processEvents();
    }
    ASSERT_GT(link.Rec.CountLines("WSAError:WSAEWOULDBLOCK"), 0);
    // The peer reads a little, until the drain has handed queue buffers to the socket, and stops again.
    QByteArray stream;
    ASSERT_TRUE(PumpUntil([&] {
        stream += link.Remote->readAll();
        return link.Rec.CountLines("GenIPC.Write, Send,") > 0;
    }));
    ASSERT_EQ(link.Client->Disconnect(), 0);

    // What the socket held comes whole and in order.
    link.Remote->setReadBufferSize(0);
    ASSERT_TRUE(PumpUntil([&] {
        stream += link.Remote->readAll();
        return link.Remote->state() == QAbstractSocket::UnconnectedState;
    }));
    stream += link.Remote->readAll();
    uint32_t n = 0;
    qsizetype at = 0;
    while (stream.size() - at >= 4) {
        const uint32_t size =
            qFromLittleEndian<uint32_t>(reinterpret_cast<const uchar*>(stream.constData() + at));
        ASSERT_EQ(size, uint32_t(4 + body.size())) << "frame " << n;
        ASSERT_GE(stream.size() - at, 4 + qsizetype(size)) << "frame " << n;
        ASSERT_TRUE(stream.mid(at + 4, size) == message(n)) << "frame " << n;
        at += 4 + qsizetype(size);
        ++n;
    }
    EXPECT_EQ(at, stream.size());
    EXPECT_GT(n, 0u);
}

// ---- connection events ----

TEST(GenericIPClientEvents, DisconnectReportsBeforeReturningAndDropsQueuedMessages) {
    Link link;
    // Sends from another thread wait in the queue for the main thread...
    std::thread([&] {
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(link.Client->Send("queued", 6));
    }).join();
    // ...and are lost when the owner disconnects first.
    ASSERT_EQ(link.Client->Disconnect(), 0);
    ASSERT_EQ(link.Rec.Infos.size(), 2u);
    EXPECT_EQ(link.Rec.Infos[1], ciDisconnected);
    EXPECT_EQ(link.Client->ConnectionInfo(), ciDisconnected);
    EXPECT_TRUE(link.Client->MachineAddress().isEmpty());
    EXPECT_FALSE(link.Client->Send("late", 4));
    EXPECT_EQ(link.Client->Disconnect(), 1);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return link.Remote->state() == QAbstractSocket::UnconnectedState; }, WaitMs));
    EXPECT_EQ(link.Remote->readAll(), QByteArray());
    EXPECT_TRUE(link.Rec.Errors.empty());
}

TEST(GenericIPClientEvents, DisconnectStillDeliversWhatWasWritten) {
    // Also when the client is freed at once, before the event loop runs again (a logout at shut-down).
    for (const bool freeAtOnce : {false, true}) {
        Link link;
        ASSERT_TRUE(link.Client->Send("bye", 3));
        ASSERT_EQ(link.Client->Disconnect(), 0);
        if (freeAtOnce) link.Client.reset();
        EXPECT_EQ(ReadExactly(link.Remote, 7), Frame("bye")) << freeAtOnce;
    }
}

TEST(GenericIPClientEvents, PeerCloseIsConnectionLost) {
    Link link;
    link.Remote->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.Rec.Has(ciConnectionLost); }, WaitMs));
    EXPECT_EQ(link.Rec.Infos, (std::vector<TConnectionInfo>{ciConnected, ciConnectionLost}));
    EXPECT_TRUE(link.Rec.Errors.empty());
    EXPECT_FALSE(link.Client->Send("x", 1));
    EXPECT_EQ(link.Client->Disconnect(), 1);
}

TEST(GenericIPClientEvents, DestroyingConnectedClientIsConnectionLost) {
    Link link;
    link.Client.reset();
    EXPECT_EQ(link.Rec.Infos, (std::vector<TConnectionInfo>{ciConnected, ciConnectionLost}));
}

TEST(GenericIPClientEvents, RefusedConnectIsConnectErrorOnlyThenReconnectWorks) {
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        closedPort = probe.serverPort();
    }
    Recorder rec;
    TGenericIPClient client(false);
    client.SetReadMessageFormatType(mftDWORD);
    client.SetWriteMessageFormatType(mftDWORD);
    rec.Attach(client);
    ASSERT_EQ(client.Connect(IPCT_ADDRESS, QStringLiteral("127.0.0.1"), closedPort), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rec.Errors.empty(); }, WaitMs));
    EXPECT_EQ(rec.Errors, std::vector<TErrorEvent>{eeConnect});
    EXPECT_TRUE(rec.Infos.empty());
    EXPECT_TRUE(client.MachineAddress().isEmpty());
    EXPECT_EQ(rec.CountLines("GenIPC.DisconnectEvent, Close.Socket"), 1);

    LoopbackPeer peer;
    ASSERT_EQ(client.Connect(IPCT_ADDRESS, QStringLiteral("127.0.0.1"), peer.Port()), 0);
    // A second Connect while the attempt runs changes nothing.
    EXPECT_EQ(client.Connect(IPCT_ADDRESS, QStringLiteral("127.0.0.1"), peer.Port()), 0);
    EXPECT_EQ(rec.CountLines("GenIPC.Connect, Out, Result:AlreadyActive"), 1);
    QTcpSocket* remote = peer.Accept(WaitMs);
    ASSERT_NE(remote, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.Has(ciConnected); }, WaitMs));
    EXPECT_EQ(client.MachineIP(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(client.MachinePort(), peer.Port());
    ASSERT_TRUE(client.Send("ping", 4));
    EXPECT_EQ(ReadExactly(remote, 8), Frame("ping"));
    remote->write(Frame("pong"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.Messages.size() == 1; }, WaitMs));
    EXPECT_EQ(rec.Messages[0], "pong");
    EXPECT_EQ(rec.Errors.size(), 1u);
    // A peer lost after a refused attempt is still reported.
    remote->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.Has(ciConnectionLost); }, WaitMs));
}

TEST(GenericIPClientEvents, ConnectResultsByAddress) {
    Recorder rec;
    TGenericIPClient client(false);
    rec.Attach(client);
    EXPECT_EQ(client.Connect(IPCT_ADDRESS, QString(), 1234), 1);
    EXPECT_EQ(client.Connect(IPCT_NAME, QString(), 1234), 1);
    // The reserved .invalid domain never resolves.
    EXPECT_EQ(client.Connect(IPCT_NAME, QStringLiteral("tesmara-test.invalid"), 1234), 2);
    EXPECT_TRUE(client.MachineAddress().isEmpty());
    EXPECT_TRUE(rec.Errors.empty());
    EXPECT_TRUE(rec.Infos.empty());

    // A name is resolved to its IPv4 address before the attempt.
    LoopbackPeer peer;
    ASSERT_EQ(client.Connect(IPCT_NAME, QStringLiteral("localhost"), peer.Port()), 0);
    EXPECT_EQ(client.MachineAddress(), QStringLiteral("localhost"));
    EXPECT_EQ(client.MachineIP(), QStringLiteral("127.0.0.1"));
    ASSERT_NE(peer.Accept(WaitMs), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return rec.Has(ciConnected); }, WaitMs));
}

// ---- threads ----

TEST(GenericIPClient, SendFromSeveralThreadsGivesWholeFramesInEachThreadsOrder) {
    Link link;
    constexpr int Threads = 4;
    constexpr int PerThread = 400;
    auto message = [](int thread, int seq) {
        // Sizes vary so that interleaved bytes could not pass for whole frames.
        QByteArray m = LE32(uint32_t(thread)) + LE32(uint32_t(seq));
        m += Pattern(1 + (seq * 37 + thread * 11) % 700, thread * 1000 + seq);
        return m;
    };
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i) {
                const QByteArray m = message(t, i);
                EXPECT_TRUE(link.Client->Send(m.constData(), int32_t(m.size())));
            }
            ++done;
        });
    }
    // The main thread sends too and drains meanwhile.
    int mainSeq = 0;
    while (done.load() < Threads) {
        const QByteArray m = message(Threads, mainSeq++);
        EXPECT_TRUE(link.Client->Send(m.constData(), int32_t(m.size())));
        QCoreApplication::processEvents();
    }
    for (std::thread& t : threads)
        t.join();

    const size_t total = size_t(Threads * PerThread + mainSeq);
    const std::vector<QByteArray> frames = ReadFrames(link.Remote, total);
    ASSERT_EQ(frames.size(), total);
    std::vector<int> next(Threads + 1, 0);
    for (const QByteArray& f : frames) {
        ASSERT_GE(f.size(), 8);
        const int t = int(qFromLittleEndian<uint32_t>(reinterpret_cast<const uchar*>(f.constData())));
        const int seq = int(qFromLittleEndian<uint32_t>(reinterpret_cast<const uchar*>(f.constData() + 4)));
        ASSERT_LE(t, Threads);
        ASSERT_EQ(seq, next[t]) << "thread " << t;
        ASSERT_TRUE(f == message(t, seq)) << "thread " << t << " message " << seq;
        ++next[t];
    }
}

// ---- PowerOfTwo ----

TEST(GenericIPClient, PowerOfTwo) {
    const std::vector<std::pair<int32_t, int32_t>> cases = {
        {0, 1}, {-3, 1}, {1, 2}, {5, 32}, {30, 1 << 30}, {31, INT32_MIN}, {32, 0}, {1000000, 0},
    };
    for (const auto& [exponent, expected] : cases)
        EXPECT_EQ(PowerOfTwo(exponent), expected) << exponent;
}

} // namespace
