// The CTI transport: what each received message raises, keep-alives answered on the wire, transaction
// numbers drawn by several threads, requests refused while down, and a checksum failure closing the link.

#include "CTITestSupport.h"
#include "cti/ICDCTIPlugin.h"
#include "platform/Messages.h"
#include "support/LoopbackPeer.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

using ctitest::HandFrame;
using Raised = std::vector<std::pair<int32_t, QString>>;

// Exercises the plugin in two ways: messages handed straight to its receive method with no
// connection, and frames exchanged with a loopback peer that plays the server. In the first way a
// recorder hooked to the plugin's callbacks collects what was raised, and a table states the
// expected events and number for each message. In the second, the fixture must finish connecting
// before a test reads or sends, and the frames the plugin writes are compared byte for byte. One
// test needs neither and draws numbers from several threads at once.
struct Recorder {
    Raised Events;
    QStringList Debug;
    // The callbacks hold this recorder's address, so it must not be copied or moved once attached.
    void Attach(TICDCTIPlugin& plugin) {
        plugin.OnCTIEvent = [this](TICDCTIPlugin*, TCTIEvent event, const QString& xml) {
            // Stored as a plain number, so that the expected lists can be written without the
            // enumeration's names.
            Events.emplace_back(int32_t(event), xml);
        };
        plugin.OnDebugEvent = [this](TICDCTIPlugin*, const QString& line) { Debug << line; };
    }
};

struct DispatchCase {
    const char* Name;
    QByteArray Message;
    Raised Expected;
    uint32_t InvokeID; // 0: unchanged
};

// A row's frame is built from type, sub-type, number and optional XML. For example, type 256 with
// sub-type 64 and number 14 raises event 8 with the XML but leaves the plugin's number at 0, while
// a type 20 reply numbered 17 raises 2 without text, then 12 with the XML, and records 17.
TEST(CTITransport, EachReceivedMessageRaisesItsEvents) {
    const QString x = QStringLiteral("<CTIServer/>");
    const DispatchCase cases[] = {
        {"keep-alive request answers, raises nothing", HandFrame(1, 1, 77), {}, 0},
        {"keep-alive reply", HandFrame(1, 2, 5), {{4, {}}}, 5},
        {"keep-alive of another sub-type", HandFrame(1, 3, 5), {}, 0},
        {"device subscription confirmed", HandFrame(19, 2, 8, x), {{2, {}}}, 8},
        {"device subscription request ignored", HandFrame(19, 1, 9, x), {}, 0},
        {"registration confirmed", HandFrame(17, 2, 10), {{2, {}}}, 10},
        {"call request confirmed", HandFrame(26, 2, 30), {{2, {}}}, 30},
        {"media subscription confirmed", HandFrame(23, 2, 31), {{2, {}}}, 31},
        {"failure", HandFrame(2, 2, 11, x), {{3, x}}, 11},
        {"failure of another sub-type only records the number", HandFrame(2, 1, 12, x), {}, 12},
        {"resource subscription notification", HandFrame(256, 2048, 13, x), {{2048, x}}, 0},
        {"sub-type 8", HandFrame(256, 8, 1, x), {{5, x}}, 0},
        {"sub-type 16", HandFrame(256, 16, 1, x), {{6, x}}, 0},
        {"sub-type 32", HandFrame(256, 32, 1, x), {{7, x}}, 0},
        {"sub-type 64", HandFrame(256, 64, 14, x), {{8, x}}, 0},
        {"sub-type 128", HandFrame(256, 128, 1, x), {{9, x}}, 0},
        {"sub-type 256", HandFrame(256, 256, 1, x), {{10, x}}, 0},
        {"sub-type 512", HandFrame(256, 512, 1, x), {{11, x}}, 0},
        {"sub-type 4096", HandFrame(256, 4096, 1, x), {{4096, x}}, 0},
        {"service answer", HandFrame(24, 2, 15, x), {{24, x}}, 0},
        {"device request confirmed, then its XML", HandFrame(25, 2, 16, x), {{2, {}}, {25, x}}, 16},
        {"system configuration", HandFrame(20, 2, 17, x), {{2, {}}, {12, x}}, 17},
        {"system statistics", HandFrame(21, 2, 18, x), {{2, {}}, {13, x}}, 18},
        {"system statistics of another sub-type", HandFrame(21, 1, 18, x), {}, 0},
        {"resource request reply", HandFrame(27, 2, 19, x), {{27, x}}, 0},
        {"resource subscription reply", HandFrame(18, 2, 20, x), {{18, x}}, 0},
        {"another type, not a reply", HandFrame(18, 1, 20, x), {}, 0},
        {"odd trailing byte dropped from the XML",
         HandFrame(256, 16, 1, x) + QByteArray(1, 'Q'),
         {{6, x}},
         0},
        {"header alone", HandFrame(256, 16, 1), {{6, {}}}, 0},
        {"shorter than the header", HandFrame(256, 16, 1).left(7), {}, 0},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new plugin for each row: the "unchanged" rows expect 0, which holds only if no earlier
        // row has recorded a number.
        TICDCTIPlugin plugin(false);
        Recorder recorder;
        recorder.Attach(plugin);
        // Exactly the message's bytes, so that a read past its end is seen by the sanitizer.
        std::vector<char> exact(c.Message.begin(), c.Message.end());
        plugin.ClientReceiveEvent(exact.data(), uint32_t(exact.size()));
        // Compares the count, order and text of the events, so an extra or swapped event fails
        // too.
        EXPECT_EQ(recorder.Events, c.Expected);
        EXPECT_EQ(plugin.InvokeID(), c.InvokeID);
    }
}

TEST(CTITransport, AShortMessageIsDroppedWithATraceLine) {
    TICDCTIPlugin plugin(false);
    Recorder recorder;
    recorder.Attach(plugin);
    // Three bytes end in the middle of the sub-type; a header takes eight. The trace line ends
    // with the received size, hence the 3 below.
    const char bytes[3] = {1, 0, 1};
    plugin.ClientReceiveEvent(bytes, 3);
    EXPECT_TRUE(recorder.Events.empty());
    EXPECT_TRUE(recorder.Debug.join('\n').contains(QStringLiteral("shorter than its header dropped:3")))
        << recorder.Debug.join('\n').toStdString();
}

// The peer belongs to the fixture and the plugin to the test body, so the plugin is destroyed
// first, while its peer still exists.
class ConnectedTransport : public ::testing::Test {
protected:
    // A fatal assertion leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void Connect(TICDCTIPlugin& plugin) {
        ASSERT_EQ(plugin.ICDConnect(IPCT_ADDRESS, QStringLiteral("127.0.0.1"), Peer.Port()), 0);
        ASSERT_NE(Peer.Accept(), nullptr);
        // The peer's accept does not yet mean that the plugin knows it is connected; that arrives
        // through the event loop, which has to be pumped.
        ASSERT_TRUE(platform::pumpUntil([&] { return plugin.Connected(); }, 20000));
    }
    testsupport::LoopbackPeer Peer;
};

TEST_F(ConnectedTransport, TheServersKeepAliveIsAnsweredWithTheSameNumber) {
    TICDCTIPlugin plugin(false);
    ASSERT_NO_FATAL_FAILURE(Connect(plugin));
    // Type 1, sub-type 1, number 0x4d (77), little-endian. The answer differs only in its
    // sub-type, 2.
    Peer.Send(QByteArray::fromHex("0100"
                                  "0100"
                                  "4d000000"));
    EXPECT_EQ(Peer.Next().toHex(), QByteArray("0100"
                                              "0200"
                                              "4d000000"));

    // Filled in by the request; the frame on the wire must carry this same number.
    uint32_t transNo = 0;
    ASSERT_EQ(plugin.KeepAliveRequest(transNo), 0);
    const QByteArray own = Peer.Next();
    EXPECT_EQ(own.toHex(), HandFrame(1, 1, transNo).toHex());
}

TEST_F(ConnectedTransport, RequestsAreRefusedWhileDownOrEmptyAndDrawNoNumber) {
    TICDCTIPlugin plugin(false);
    // Starts at 99 so that the 0 expected after the refusal proves the call wrote it.
    uint32_t transNo = 99;
    EXPECT_EQ(plugin.CTIXMLRequest(transNo, 19, 0, QStringLiteral("<CTIServer/>")), 1);
    EXPECT_EQ(transNo, 0u);
    EXPECT_EQ(plugin.KeepAliveRequest(transNo), 2);
    ASSERT_NO_FATAL_FAILURE(Connect(plugin));
    EXPECT_EQ(plugin.CTIXMLRequest(transNo, 19, 0, QString()), 1);
    // This call itself draws number 1, so the accepted request below gets 2. Had the three
    // refusals drawn numbers, it would return 4.
    EXPECT_EQ(plugin.GetNextTransNo(), 1u) << "a refused request draws no number";

    ASSERT_EQ(plugin.CTIXMLRequest(transNo, 24, 0, QStringLiteral("<CTIServer/>")), 0);
    EXPECT_EQ(transNo, 2u);
    EXPECT_EQ(Peer.Next().toHex(), HandFrame(24, 0, 2, QStringLiteral("<CTIServer/>")).toHex());
}

TEST(CTITransportNumbers, FourThreadsDrawUniqueNumbers) {
    TICDCTIPlugin plugin(false);
    constexpr int kPerThread = 20000;
    // Sized before the threads start and not resized, as each thread keeps a reference to its own
    // element. Only the plugin's counter is shared.
    std::vector<std::vector<uint32_t>> drawn(4);
    std::vector<std::thread> threads;
    for (auto& mine : drawn)
        threads.emplace_back([&plugin, &mine] {
            mine.reserve(kPerThread);
            for (int i = 0; i < kPerThread; ++i)
                mine.push_back(plugin.GetNextTransNo());
        });
    for (std::thread& t : threads)
        t.join();
    std::set<uint32_t> all;
    for (const auto& mine : drawn)
        all.insert(mine.begin(), mine.end());
    // 80000 distinct numbers with 1 as the lowest and 80000 as the highest leave no room for a gap
    // or a duplicate.
    EXPECT_EQ(all.size(), size_t(4 * kPerThread));
    EXPECT_EQ(*all.begin(), 1u);
    EXPECT_EQ(*all.rbegin(), uint32_t(4 * kPerThread));
}

TEST_F(ConnectedTransport, AChecksumFailureClosesTheLink) {
    TICDCTIPlugin plugin(true);
    Recorder recorder;
    recorder.Attach(plugin);
    ASSERT_NO_FATAL_FAILURE(Connect(plugin));
    // Checksum wrapper: digest length, a digest that cannot match, data length, data.
    const QByteArray data = HandFrame(256, 16, 1, QStringLiteral("<CTIServer/>"));
    // The four bytes must exist before the length is written into them, since qToLittleEndian does
    // not grow the array.
    QByteArray wrapper(4, '\0');
    qToLittleEndian<uint32_t>(64, wrapper.data());
    wrapper += QByteArray(64, 'a');
    QByteArray length(4, '\0');
    qToLittleEndian<uint32_t>(uint32_t(data.size()), length.data());
    Peer.Send(wrapper + length + data);
    ASSERT_TRUE(platform::pumpUntil([&] { return !plugin.Connected(); }, 20000));
    EXPECT_EQ(plugin.ReasonCode(), ICDCS_DISCONNECTED) << "closed on request: the owner does not redial";
    // Connecting may raise events of its own, so the list need not be empty. Event 6 is what this
    // frame, type 256 with sub-type 16, raises when delivered.
    for (const auto& [event, xml] : recorder.Events)
        EXPECT_NE(event, 6) << "the failed message was not delivered";
}

} // namespace
