// The exchange's lamps and presence on the CTI and presence listeners: a lamp or presence changed by a
// control command reaches the console that subscribed the phone or address, under the tag it gave, and
// nothing is sent for one no console subscribed.

#include "platform/Messages.h"
#include "tools/ctsim/CtSimControl.h"
#include "tools/ctsim/CtSimServer.h"
#include "tools/ctsim/cti/CtSimCTIServer.h"
#include "tools/ctsim/presence/CtSimPresenceServer.h"

#include <QTcpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Runs a ctsim server inside the test process and talks to it as consoles do, over TCP sockets on
// the loopback address. Each test parses a JSON scenario, starts the server from it, sends frames
// built by LinkFrame and changes state through TCtSimControl. Received bytes pile up in one buffer
// per socket, which LinkBodies reads again from the start at each call, so its counts are
// cumulative. A command must wait until the console's subscription or registration has been
// answered, and each wait is bounded by this limit.
constexpr uint64_t kLinkWaitMs = 20000;

// One framed message as the links write it: length, event type, sub-type, number, UTF-16LE XML.
QByteArray LinkFrame(uint16_t type, uint16_t subType, uint32_t number, const QString& xml) {
    // QString::size() counts UTF-16 code units, so twice that is the byte count, surrogate pairs
    // included. No terminator is sent.
    QByteArray body(reinterpret_cast<const char*>(xml.utf16()), xml.size() * 2);
    QByteArray frame(12, '\0');
    // The length leaves out its own four bytes: it covers the 8 remaining header bytes and the
    // body. Ten characters of XML give a 20-byte body, length 28 and a frame of 32 bytes.
    qToLittleEndian<uint32_t>(uint32_t(8 + body.size()), frame.data());
    qToLittleEndian<uint16_t>(type, frame.data() + 4);
    qToLittleEndian<uint16_t>(subType, frame.data() + 6);
    qToLittleEndian<uint32_t>(number, frame.data() + 8);
    return frame + body;
}

// The XML bodies of the messages of that type read so far.
QStringList LinkBodies(QByteArray& buffer, uint16_t type) {
    // Nothing is removed from the buffer, so a caller can append more bytes and call again;
    // earlier bodies keep their index.
    QStringList bodies;
    qsizetype at = 0;
    while (buffer.size() - at >= 12) {
        const uint32_t length = qFromLittleEndian<uint32_t>(buffer.constData() + at);
        // A message that has only partly arrived ends the scan; it is found whole by a later call
        // once the rest has been appended.
        if (buffer.size() - at < qsizetype(4 + length)) break;
        // Length 28 gives (28 - 8) / 2 = 10 code units of XML. Messages of other types are stepped
        // over, not treated as errors.
        if (qFromLittleEndian<uint16_t>(buffer.constData() + at + 4) == type)
            bodies << QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.constData() + at + 12),
                                         qsizetype(length - 8) / 2);
        at += 4 + length;
    }
    return bodies;
}

TEST(CtSimExchangeLinks, LampAndPresenceCommandsReachTheirSubscribers) {
    ctsim::TCtSimScenario scenario;
    QString error;
    // Both phones stand in the cti and the exchange sections, so the lamp command for 2102 names a
    // known phone and only the missing subscription keeps it off the link.
    ASSERT_TRUE(ctsim::TCtSimScenario::Parse(R"({ "listeners": [ { "name": "publisher" } ],
        "cti": { "drivers": [ { "name": "Main", "number": "1" } ],
                 "phones": [ { "dn": "2101", "ddid": "2101", "rid": "R2101" },
                             { "dn": "2102", "ddid": "2102", "rid": "R2102" } ] },
        "presence": { "services": [ { "name": "XMPP1", "type": "Driver", "status": 2 } ] },
        "exchange": { "serviceQueue": { "ref": "SQ", "name": "Held", "number": "8000" },
                      "phones": [ { "dn": "2101" }, { "dn": "2102" } ],
                      "presenceStates": { "away": 2 } } })",
                                             {}, scenario, error))
        << error.toStdString();
    ctsim::TCtSimServer server(std::move(scenario));
    ASSERT_TRUE(server.Start(error)) << error.toStdString();
    // Declared after the server it works on, so it is destroyed before it.
    ctsim::TCtSimControl control(server);

    // A console subscribes the phone 2101 only.
    QTcpSocket cti;
    cti.connectToHost(QStringLiteral("127.0.0.1"), server.CTI()->Port());
    ASSERT_TRUE(
        platform::pumpUntil([&] { return cti.state() == QAbstractSocket::ConnectedState; }, kLinkWaitMs));
    // T7 is the console's own tag, while R2101 comes from the scenario; the lamp event must carry
    // both.
    cti.write(
        LinkFrame(19, 1, 5,
                  "<CTIServer process=\"Open\"><Devices><DeviceID tag=\"T7\" level=\"Control\"><DN>2101</DN>"
                  "<Driver>Main</Driver></DeviceID></Devices></CTIServer>"));
    QByteArray ctiIn;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            ctiIn += cti.readAll();
            // The lamp commands wait for this first type 256 message, so that they cannot overtake
            // the subscription.
            return !LinkBodies(ctiIn, 256).isEmpty();
        },
        kLinkWaitMs));
    const qsizetype before = LinkBodies(ctiIn, 256).size();
    // The unsubscribed phone goes first: an event wrongly sent for it would come ahead of the one
    // for 2101 on the same connection and break the count of one below.
    EXPECT_EQ(control.Execute("lamp 2102 ringing"), "ok");
    EXPECT_EQ(control.Execute("lamp 2101 ringing"), "ok");
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            ctiIn += cti.readAll();
            return LinkBodies(ctiIn, 256).size() > before;
        },
        kLinkWaitMs));
    const QStringList events = LinkBodies(ctiIn, 256).mid(before);
    // Fatal on a wrong count, because events[0] is read next.
    ASSERT_EQ(events.size(), 1) << events.join('\n').toStdString();
    EXPECT_TRUE(events[0].contains("<DN>2101</DN>") && events[0].contains("RID=\"R2101\"") &&
                events[0].contains("tag=\"T7\"") && events[0].contains("<Event code=\"3\"/>"))
        << events[0].toStdString();

    // A console registers with the presence server and subscribes one address.
    QTcpSocket presence;
    presence.connectToHost(QStringLiteral("127.0.0.1"), server.Presence()->Port());
    ASSERT_TRUE(platform::pumpUntil([&] { return presence.state() == QAbstractSocket::ConnectedState; },
                                    kLinkWaitMs));
    presence.write(
        LinkFrame(4, 1, 1, "<PresenceServer process=\"Open\"><Username/><Password/></PresenceServer>"));
    // Sent without waiting for an answer to the registration; the byte stream keeps the two frames
    // in order.
    presence.write(LinkFrame(16, 1, 2,
                             "<PresenceServer process=\"Open\"><Users><URI address=\"ann@example.com\" "
                             "tag=\"P3\"/></Users></PresenceServer>"));
    QByteArray presenceIn;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            presenceIn += presence.readAll();
            return !LinkBodies(presenceIn, 2).isEmpty();
        },
        kLinkWaitMs));
    // The same order as with the lamps: the address nobody subscribed comes before the subscribed
    // one.
    EXPECT_EQ(control.Execute("presence bob@example.com away"), "ok");
    EXPECT_EQ(control.Execute("presence ann@example.com away"), "ok");
    // A refused state must send nothing, so the single message expected below belongs to the
    // accepted command.
    EXPECT_TRUE(control.Execute("presence ann@example.com <b>").startsWith("error presence state"));
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            presenceIn += presence.readAll();
            return !LinkBodies(presenceIn, 128).isEmpty();
        },
        kLinkWaitMs));
    const QStringList states = LinkBodies(presenceIn, 128);
    ASSERT_EQ(states.size(), 1) << states.join('\n').toStdString();
    // The command's word "away" comes back as the state "Away" with code 2, the number the
    // scenario gives it in presenceStates.
    EXPECT_TRUE(states[0].contains("publisher=\"ann@example.com\"") && states[0].contains("tag=\"P3\"") &&
                states[0].contains("statecode=\"2\"") && states[0].contains("state=\"Away\"") &&
                states[0].contains("<Driver>XMPP1</Driver>"))
        << states[0].toStdString();
}

// A presence driver's service goes down and comes back (ctsimctl): the registered console hears each
// status as the system status event names it, and a console registering later hears the last one. An
// unknown service or status is refused and tells nobody.
TEST(CtSimExchangeLinks, ServiceCommandReportsTheDriversStatus) {
    ctsim::TCtSimScenario scenario;
    QString error;
    ASSERT_TRUE(ctsim::TCtSimScenario::Parse(R"({ "listeners": [ { "name": "publisher" } ],
        "presence": { "services": [ { "name": "PS", "type": "Server", "status": 2 },
                                    { "name": "UCMA1", "type": "Driver", "status": 2 } ] },
        "exchange": { "serviceQueue": { "ref": "SQ", "name": "Held", "number": "8000" },
                      "phones": [ { "dn": "2101" } ] } })",
                                             {}, scenario, error))
        << error.toStdString();
    ctsim::TCtSimServer server(std::move(scenario));
    ASSERT_TRUE(server.Start(error)) << error.toStdString();
    ctsim::TCtSimControl control(server);
    // A console registers; the system status of registration reports both services active.
    const auto registered = [&](QTcpSocket& socket, QByteArray& in) {
        socket.connectToHost(QStringLiteral("127.0.0.1"), server.Presence()->Port());
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this
        // lambda returns a string.
        EXPECT_TRUE(platform::pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; },
                                        kLinkWaitMs));
        socket.write(
            LinkFrame(4, 1, 1, "<PresenceServer process=\"Open\"><Username/><Password/></PresenceServer>"));
        EXPECT_TRUE(platform::pumpUntil(
            [&] {
                in += socket.readAll();
                return !LinkBodies(in, 8).isEmpty();
            },
            kLinkWaitMs));
        // value(0) yields an empty string if no report came, so the caller's check fails instead
        // of an index running out of range.
        return LinkBodies(in, 8).value(0);
    };
    // This socket stays open through the commands, as it has to hear the status change.
    QTcpSocket first;
    QByteArray firstIn;
    const QString atRegistration = registered(first, firstIn);
    EXPECT_TRUE(atRegistration.contains("name=\"UCMA1\" type=\"Driver\"><Status>2</Status>"))
        << atRegistration.toStdString();

    // Both refused commands run before the accepted one, so a report sent for either would raise
    // the count above two.
    EXPECT_TRUE(control.Execute("service UCMA2 stopped").startsWith("error \"UCMA2\" is not a service"));
    EXPECT_TRUE(control.Execute("service UCMA1 asleep").startsWith("error service status \"asleep\""));
    EXPECT_EQ(control.Execute("service UCMA1 stopped"), "ok");
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            firstIn += first.readAll();
            // The registration report is still in the buffer as the first type 8 body, so the
            // change is the second.
            return LinkBodies(firstIn, 8).size() > 1;
        },
        kLinkWaitMs));
    const QStringList reports = LinkBodies(firstIn, 8);
    ASSERT_EQ(reports.size(), 2) << reports.join('\n').toStdString();
    // Compared as a whole string, so attribute order counts too. The report names just the changed
    // service, and "stopped" appears as status 8.
    EXPECT_EQ(reports[1], "<PresenceServer sessionid=\"PS-1\"><Service name=\"UCMA1\" type=\"Driver\">"
                          "<Status>8</Status><Cause code=\"0\"/></Service></PresenceServer>");

    QTcpSocket later;
    QByteArray laterIn;
    // The later console never saw the change itself: it must get the 8 from the server's current
    // state, with PS still at 2.
    const QString laterRegistration = registered(later, laterIn);
    EXPECT_TRUE(laterRegistration.contains("name=\"UCMA1\" type=\"Driver\"><Status>8</Status>") &&
                laterRegistration.contains("name=\"PS\" type=\"Server\"><Status>2</Status>"))
        << laterRegistration.toStdString();
}

} // namespace
