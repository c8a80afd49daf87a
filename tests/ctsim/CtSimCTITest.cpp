// The simulated server's CTI listener: named in the server information, answering the CTI frames on a
// port of its own.

#include "platform/Messages.h"
#include "tools/ctsim/CtSimServer.h"
#include "tools/ctsim/cti/CtSimCTIServer.h"

#include <QTcpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Starts a simulated server from a small scenario and checks that its CTI listener has a port of
// its own, published in the server information and logged. A plain socket then connects to that
// port and sends one keep-alive frame, whose answer is compared byte for byte. Client and server
// both advance while the test pumps the event loop.
TEST(CtSimCTI, TheServerInformationNamesTheListenerThatAnswersCTIFrames) {
    ctsim::TCtSimScenario scenario;
    QString error;
    ASSERT_TRUE(ctsim::TCtSimScenario::Parse(R"({ "listeners": [ { "name": "publisher" } ],
                                                  "cti": { "drivers": [ { "name": "CUCM", "number": "1" } ] } })",
                                             {}, scenario, error))
        << error.toStdString();
    // The scenario is moved into the server, so from here on it is read through the server's own
    // accessor.
    ctsim::TCtSimServer server(std::move(scenario));
    QStringList log;
    // Set before the start, because the line naming the CTI port is looked for once starting has
    // returned.
    server.OnLog = [&](const QString& line) { log << line; };
    ASSERT_TRUE(server.Start(error)) << error.toStdString();
    ASSERT_NE(server.CTI(), nullptr);
    const uint16_t port = server.CTI()->Port();
    ASSERT_NE(port, 0);
    EXPECT_NE(port, server.Port(QStringLiteral("publisher")));
    EXPECT_EQ(server.Scenario().ServerInformation.value(QStringLiteral("ctiServerPort")).toInt(), int(port));
    EXPECT_EQ(server.Scenario().ServerInformation.value(QStringLiteral("ctiServerHost")).toString(),
              QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(log.contains(QStringLiteral("listening cti %1").arg(port)));

    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(
        platform::pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 20000));
    // Length 8, then a keep-alive request: type 1, sub-type 1, number 9; then a driver details request.
    socket.write(QByteArray::fromHex("08000000"
                                     "0100"
                                     "0100"
                                     "09000000"));
    QByteArray reply;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            // TCP may deliver the answer in pieces, so they are gathered until 12 bytes are there:
            // the 4-byte length and the 8 bytes it counts.
            reply += socket.readAll();
            return reply.size() >= 12;
        },
        20000));
    // The number 9 comes back unchanged and the sub-type turns from 1 into 2.
    EXPECT_EQ(reply.left(12).toHex(), QByteArray("08000000"
                                                 "0100"
                                                 "0200"
                                                 "09000000"));
}

} // namespace
