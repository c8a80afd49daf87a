// The simulated server's presence listener: named in the server information, answering the presence
// frames on a port of its own.

#include "platform/Messages.h"
#include "tools/ctsim/CtSimServer.h"
#include "tools/ctsim/presence/CtSimPresenceServer.h"

#include <QTcpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Length, header and UTF-16LE body, little-endian, written from the header table.
QByteArray PresenceFrame(uint16_t eventType, uint16_t eventSubType, uint32_t transNo, const QString& xml) {
    // Starts as eight zero bytes for the header: the event type at offset 0, the subtype at 2, the
    // transaction number at 4. Type 4, subtype 1 and number 3 give 04 00 01 00 03 00 00 00.
    QByteArray payload(8, '\0');
    qToLittleEndian<uint16_t>(eventType, payload.data());
    qToLittleEndian<uint16_t>(eventSubType, payload.data() + 2);
    qToLittleEndian<uint32_t>(transNo, payload.data() + 4);
    // Goes by UTF-16 code unit, two bytes each, so a character outside the basic plane goes out as
    // its two surrogates.
    for (QChar c : xml) {
        char pair[2];
        qToLittleEndian<uint16_t>(c.unicode(), pair);
        payload.append(pair, 2);
    }
    QByteArray length(4, '\0');
    // The length counts header and body but not its own four bytes: an empty body gives 8 in a
    // frame of 12 bytes.
    qToLittleEndian<uint32_t>(uint32_t(payload.size()), length.data());
    return length + payload;
}

TEST(CtSimPresence, TheServerInformationNamesTheListenerThatRefusesAWrongPassword) {
    ctsim::TCtSimScenario scenario;
    QString error;
    ASSERT_TRUE(ctsim::TCtSimScenario::Parse(R"({ "listeners": [ { "name": "publisher" } ],
                                                  "presence": { "user": "operator", "password": "right" } })",
                                             {}, scenario, error))
        << error.toStdString();
    // The scenario is moved from here, so the checks below read it back through the server.
    ctsim::TCtSimServer server(std::move(scenario));
    QStringList log;
    // Set before Start, so that the line naming the presence port is caught even when it is logged
    // during the start.
    server.OnLog = [&](const QString& line) { log << line; };
    ASSERT_TRUE(server.Start(error)) << error.toStdString();
    ASSERT_NE(server.Presence(), nullptr);
    const uint16_t port = server.Presence()->Port();
    ASSERT_NE(port, 0);
    EXPECT_NE(port, server.Port(QStringLiteral("publisher")));
    EXPECT_EQ(server.Scenario().ServerInformation.value(QStringLiteral("presenceServerPort")).toInt(),
              int(port));
    EXPECT_EQ(server.Scenario().ServerInformation.value(QStringLiteral("presenceServerHost")).toString(),
              QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(log.contains(QStringLiteral("listening presence %1").arg(port)));

    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(
        platform::pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 20000));
    // The user name is the scenario's own and only the password differs, so the refusal can come
    // from nothing but the password.
    socket.write(PresenceFrame(4, 1, 3,
                               "<PresenceServer event=\"Registration\" process=\"Open\"><UserName>operator"
                               "</UserName><EncryptedPassword>wrong</EncryptedPassword></PresenceServer>"));
    // An assertion rather than an expectation, because front() on an empty list is undefined.
    ASSERT_TRUE(platform::pumpUntil([&] { return !server.Presence()->Sent().empty(); }, 20000));
    const ctsim::TCtSimXMLMessage& reply = server.Presence()->Sent().front();
    // The reply keeps the request's type 4 and transaction number 3, and carries subtype 2 where
    // the request had 1.
    EXPECT_EQ(reply.EventType, 4);
    EXPECT_EQ(reply.EventSubType, 2);
    EXPECT_EQ(reply.TransNo, 3u);
    EXPECT_EQ(reply.XML, "<PresenceServer><Status>Inactive</Status>"
                         "<Cause code=\"401\">Invalid user name or password</Cause></PresenceServer>");
    EXPECT_EQ(server.Presence()->Sent().size(), 1u);
}

} // namespace
