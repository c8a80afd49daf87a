// The console's screen-pop server started from its settings and stopped at shut-down.

#include "integration/ScreenPopStart.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDAgentEvents.h"
#include "platform/Messages.h"
#include "support/FreePort.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

#include <mutex>

namespace {

using platform::pumpUntil;

// Limit for one wait, not for a whole check: Answers waits once for the connection and once for
// the reply, so it can take up to 40 seconds before it gives up.
constexpr uint64_t StartWaitMs = 20000;

class RecordingScreenPopHost final : public IScreenPopHost {
public:
    void ScreenPopError(const QString& text) override { Keep(Errors, text); }
    void ScreenPopDebug(const QString& text) override { Keep(Debug, text); }
    void ScreenPopCommsDebug(const QString& text) override { Keep(Comms, text); }
    void ScreenPopFocusChange(bool, bool) override {}
    void ScreenPopStatusChange(const TSPAPIServerStatus& status) override { Active = status.Active; }
    void ScreenPopPopulateCall(TSPAPICallInfo& call) override { Populated << call.CallID; }
    // Takes the same lock as Keep, so a list can be counted while messages may still be added.
    // Lock is a plain mutex: a caller that already holds it must not call this.
    int Count(const QStringList& list) {
        std::lock_guard<std::mutex> guard(Lock);
        return int(list.size());
    }

    std::mutex Lock;
    QStringList Errors, Debug, Comms, Populated;
    bool Active = false;

private:
    void Keep(QStringList& list, const QString& text) {
        std::lock_guard<std::mutex> guard(Lock);
        list << text;
    }
};

bool Answers(uint16_t port) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!pumpUntil([&] { return s.state() == QAbstractSocket::ConnectedState; }, StartWaitMs)) return false;
    // A keep-alive, type 1 kind 1 invoke 3, framed by its 4-byte length.
    s.write(QByteArray::fromHex("08000000"
                                "0100"
                                "0100"
                                "03000000"));
    // The reply can arrive in pieces, so it is gathered until 12 bytes are there: 4 for the
    // length, then 2 + 2 + 4. The length of 8 doesn't count its own 4 bytes. A timeout needs no
    // check of its own, as a short reply fails the comparison below.
    QByteArray reply;
    pumpUntil(
        [&] {
            reply += s.readAll();
            return reply.size() >= 12;
        },
        StartWaitMs);
    return reply == QByteArray::fromHex("08000000"
                                        "0100"
                                        "0200"
                                        "03000000");
}

TEST(ScreenPopStart, NoServerWithoutAPort) {
    TICDAgent agent(nullptr, false, false);
    RecordingScreenPopHost host;
    // 70000 lies above 65535, the highest TCP port. Cut down to 16 bits it would become 4464, a
    // valid port, so the setting must be checked while it is still 32 bits wide.
    for (const int32_t port : {0, -1, 70000}) {
        TScreenPopStartSettings settings;
        settings.PortNumber = port;
        EXPECT_EQ(GP_StartScreenPopServer(settings, &agent, host), nullptr) << port;
    }
}

struct LoggingRow {
    bool LoggingOn, FullLoggingOn;
    bool DebugExpected, CommsExpected;
};

TEST(ScreenPopStart, ServesItsPortAndLogsAsTheSwitchesSay) {
    // Full logging only adds to logging: the second row, with full logging alone, expects no
    // messages of either sort.
    const LoggingRow rows[] = {
        {false, false, false, false},
        {false, true, false, false},
        {true, false, true, false},
        {true, true, true, true},
    };
    for (const LoggingRow& row : rows) {
        TICDAgent agent(nullptr, false, false);
        RecordingScreenPopHost host;
        TScreenPopStartSettings settings;
        settings.PortNumber = testsupport::FreeFixedPort();
        settings.LoggingOn = row.LoggingOn;
        settings.FullLoggingOn = row.FullLoggingOn;
        std::unique_ptr<TScreenPopAPIServer> server = GP_StartScreenPopServer(settings, &agent, host);
        ASSERT_NE(server, nullptr);
        EXPECT_TRUE(host.Active);
        EXPECT_EQ(server->Transport().ListeningPort(), settings.PortNumber);
        EXPECT_TRUE(Answers(uint16_t(settings.PortNumber)));
        // The window fills the calls it reports.
        server->RaiseAgentInterfaceEvent(aeCallInformation);
        EXPECT_EQ(host.Populated, QStringList{QStringLiteral("0")});
        EXPECT_EQ(host.Count(host.Debug) > 0, row.DebugExpected) << row.LoggingOn << row.FullLoggingOn;
        EXPECT_EQ(host.Count(host.Comms) > 0, row.CommsExpected) << row.LoggingOn << row.FullLoggingOn;
        // The stop clears the caller's pointer and still reports the inactive status to the host,
        // so the host must outlive the server.
        GP_StopScreenPopServer(server);
        EXPECT_EQ(server, nullptr);
        EXPECT_FALSE(host.Active);
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, uint16_t(settings.PortNumber));
        EXPECT_FALSE(s.waitForConnected(2000));
    }
}

} // namespace
