// The presence-server client against the simulated presence server on a loopback port, and against
// frames written by hand from the header table.

#include "core/SecureString.h"
#include "platform/Messages.h"
#include "presence_client/PresenceClientAPI.h"
#include "tests/cti/CTITestSupport.h"
#include "tools/ctsim/presence/CtSimPresenceServer.h"

#include <QJsonDocument>
#include <QStringList>

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

using ctsim::TCtSimPresenceMessage;

// StartRegistered writes the same text into the server's scenario, so the two have to change
// together.
const QString kPassword = QStringLiteral("s3cret-Pa55");

using ctitest::HandFrame;

ISecureStringPtr Secret(const QString& text) {
    // The parameter is const, so a local copy is what gets handed to TSecureString.
    QString copy = text;
    return std::make_shared<TSecureString>(copy);
}

// Each test gets a new client whose callbacks append to Lines, Events and States. The server is
// started only by tests that need one; the others hand frames straight to the client or check how
// it behaves unconnected.
class PresenceClient : public ::testing::Test {
protected:
    void SetUp() override {
        Client = std::make_unique<TPresenceClientAPI>(false);
        // Debug, error and communication lines all end up in one list, so a search of Lines covers
        // the three sources together.
        Client->OnDebugEvent = [this](TPresenceClientAPI*, const QString& line) { Lines << line; };
        Client->OnErrorEvent = [this](TPresenceClientAPI*, const QString& line) { Lines << line; };
        Client->SetOnCommsDebugEvent([this](TPresenceClientAPI*, const QString& line) { Lines << line; });
        Client->OnClientEvent = [this](TPresenceClientAPI* client, TPresenceClientEvent event) {
            Events.push_back(event);
            // The address is read while the event is being delivered, because the next message can
            // replace the state that Notifications() shows.
            if (event == pcePresenceState) States << client->Notifications().PresenceState().URI;
        };
    }
    // The callbacks write into Lines, States and Events, which are declared after Client and would
    // therefore be destroyed before it. Resetting the client here means anything it reports on its
    // way out still finds them alive.
    void TearDown() override { Client.reset(); }

    // Starts the simulated server with the scenario's "presence" section and connects the client to it.
    void Start(const QString& options) {
        // The options are the inside of a JSON object, and the braces are added here. Text that
        // doesn't parse gives an empty object, which the next check turns into a failure.
        const QJsonObject presence = QJsonDocument::fromJson(("{" + options + "}").toUtf8()).object();
        ASSERT_FALSE(presence.isEmpty()) << options.toStdString();
        Server = std::make_unique<ctsim::TCtSimPresenceServer>(presence, false);
        QString error;
        // Port 0 lets the system pick a free port, so the client has to ask the server for the
        // real one.
        ASSERT_TRUE(Server->Start(QStringLiteral("127.0.0.1"), 0, error)) << error.toStdString();
        // A result of 0 means only that connecting has begun; the connection is complete when the
        // wait below sees Connected().
        ASSERT_EQ(Client->Connect(IPCT_ADDRESS, QStringLiteral("127.0.0.1"), Server->Port()), 0);
        ASSERT_TRUE(Wait([&] { return Client->Connected(); }));
    }
    // Brings the client to the ready state. The extra text is pasted behind the services array, so
    // it must begin with a comma. A fatal check in here leaves only this function, which is why
    // callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void StartRegistered(const QString& extra = {}) {
        Start(R"("user": "operator", "password": "s3cret-Pa55", "sessionId": "PS-7",
                 "services": [ { "name": "PS", "type": "Server", "status": 2 },
                               { "name": "XMPP1", "type": "Driver", "status": 2 } ])" +
              extra);
        uint32_t transNo = 0;
        ASSERT_EQ(Client->LoginRequest(transNo, "operator", Secret(kPassword), "Sorvane"), 0);
        ASSERT_TRUE(Wait([&] { return Client->IsReady(); }));
    }

    // Pumps messages while it waits, since the client's events arrive that way; a plain sleep
    // would not let them through. Gives false if the condition doesn't come true within the limit.
    bool Wait(const std::function<bool()>& done) { return platform::pumpUntil(done, 20000); }
    int32_t Count(TPresenceClientEvent event) const {
        return int32_t(std::count(Events.begin(), Events.end(), event));
    }
    // Returns copies in the order of arrival, so the result stays usable while the server goes on
    // receiving.
    std::vector<TCtSimPresenceMessage> ReceivedOf(uint16_t eventType) const {
        std::vector<TCtSimPresenceMessage> found;
        for (const TCtSimPresenceMessage& m : Server->Received())
            if (m.EventType == eventType) found.push_back(m);
        return found;
    }

    std::unique_ptr<ctsim::TCtSimPresenceServer> Server;
    std::unique_ptr<TPresenceClientAPI> Client;
    QStringList Lines;
    QStringList States;
    std::vector<TPresenceClientEvent> Events;
};

TEST_F(PresenceClient, RegistersWithTheRightPasswordAndKeepsItOutOfTheTrace) {
    ASSERT_NO_FATAL_FAILURE(StartRegistered());
    EXPECT_EQ(Client->Notifications().SessionID(), "PS-7");
    EXPECT_EQ(Client->Notifications().RegistrationStatus(), rsActive);
    ASSERT_NE(Client->Notifications().ServerStatus(), nullptr);
    EXPECT_EQ(Client->Notifications().ServerStatus()->Name, "PS");
    const auto registrations = ReceivedOf(4);
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].EventSubType, 1);
    // The document as the server reads it: no session yet, the three children in order.
    EXPECT_EQ(registrations[0].XML.trimmed(), "<?xml version=\"1.0\"?>\n"
                                              "<PresenceServer event=\"Registration\" process=\"Open\">\n"
                                              "  <UserName>operator</UserName>\n"
                                              "  <EncryptedPassword>s3cret-Pa55</EncryptedPassword>\n"
                                              "  <Application>Sorvane</Application>\n"
                                              "</PresenceServer>");
    // Shows that the login was traced at all; without it the search for the password below could
    // pass on an empty trace.
    EXPECT_TRUE(Lines.join('\n').contains("\"LoginRequest\",\"SendXMLRequest(epRegistration)\",\"Rtc:0\""));
    for (const QString& line : Lines)
        EXPECT_FALSE(line.contains(kPassword)) << line.toStdString();
    // What followed the registration reached the client too.
    ASSERT_TRUE(Wait([&] { return Count(pceStatistics) == 1; }));
    // The wait above is for the statistics event, so these three must have arrived by then, each
    // exactly once.
    EXPECT_EQ(Count(pceRegistration), 1);
    EXPECT_EQ(Count(pceDriverConfig), 1);
    EXPECT_EQ(Count(pceServerConfig), 1);
}

TEST_F(PresenceClient, AWrongPasswordIsRefusedWithoutASession) {
    ASSERT_NO_FATAL_FAILURE(Start(R"("user": "operator", "password": "s3cret-Pa55",
                                      "services": [ { "name": "PS", "type": "Server", "status": 2 } ])"));
    uint32_t transNo = 0;
    // Gives 0 even with the wrong password, because the result covers only the sending. The
    // refusal comes later as a registration event.
    ASSERT_EQ(Client->LoginRequest(transNo, "operator", Secret("wrong"), "Sorvane"), 0);
    ASSERT_TRUE(Wait([&] { return Count(pceRegistration) == 1; }));
    EXPECT_EQ(Client->Notifications().RegistrationStatus(), rsInActive);
    EXPECT_EQ(Client->Notifications().SessionID(), "");
    EXPECT_FALSE(Client->IsReady());
    EXPECT_TRUE(Lines.join('\n').contains("\"Cause:Invalid user name or password\",\"CauseCode:401\""));
}

TEST_F(PresenceClient, SubscriptionsGoInOneRequestAscendingAndOncePerAddress) {
    ASSERT_NO_FATAL_FAILURE(StartRegistered(R"(, "states": [
        { "address": "ann@example.com", "driver": "XMPP1", "statecode": 2, "state": "Busy", "subStates": ["On the phone"] },
        { "address": "carl@example.com", "driver": "XMPP1", "statecode": 1, "state": "Available" } ])"));
    // Added in descending order, so the ascending order in the request can't come from the order
    // of the calls. False means the address was not pending yet.
    EXPECT_FALSE(Client->AddSubscriptionItemDirect("", "carl@example.com", "XMPP1"));
    EXPECT_FALSE(Client->AddSubscriptionItemDirect("", "bob@example.com", "XMPP1"));
    EXPECT_FALSE(Client->AddSubscriptionItemDirect("", "ann@example.com", "XMPP1"));
    // Another tag doesn't make another item: address and driver are already pending, so the answer
    // is true, the count stays at 3 and the request carries the first, empty tag.
    EXPECT_TRUE(Client->AddSubscriptionItemDirect("T2", "ann@example.com", "XMPP1"));
    EXPECT_EQ(Client->GetSubscriptionCount(), 3);
    uint32_t transNo = 0;
    ASSERT_EQ(Client->SendSubscriptionRequest(transNo, "Open", false), 0);
    EXPECT_NE(transNo, 0u);
    // A request that went out takes its items off the pending list.
    EXPECT_EQ(Client->GetSubscriptionCount(), 0);
    // Three addresses are subscribed but only two states come back, as the scenario has none for
    // bob.
    ASSERT_TRUE(Wait([&] { return States.size() == 2; }));
    const auto requests = ReceivedOf(16);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].XML.trimmed(),
              "<?xml version=\"1.0\"?>\n"
              "<PresenceServer sessionid=\"PS-7\" event=\"Event.Subscription\" process=\"Open\">\n"
              "  <Users>\n"
              "    <URI driver=\"XMPP1\" tag=\"\" address=\"ann@example.com\" />\n"
              "    <URI driver=\"XMPP1\" tag=\"\" address=\"bob@example.com\" />\n"
              "    <URI driver=\"XMPP1\" tag=\"\" address=\"carl@example.com\" />\n"
              "  </Users>\n"
              "</PresenceServer>");
    EXPECT_EQ(States, (QStringList{"ann@example.com", "carl@example.com"}));
    EXPECT_EQ(Count(pceConfirmation), 1);
}

TEST_F(PresenceClient, ARefusedOrFailedSubscriptionRequestKeepsItsItems) {
    // Not connected: nothing goes out, the items wait.
    EXPECT_FALSE(Client->AddSubscriptionItemDirect("", "ann@example.com", "XMPP1"));
    // Starts at a value other than 0 to show that a refused request resets the number.
    uint32_t transNo = 7;
    EXPECT_EQ(Client->SendSubscriptionRequest(transNo, "Open", false), 1);
    EXPECT_EQ(transNo, 0u);
    EXPECT_EQ(Client->GetSubscriptionCount(), 1);

    // Connecting keeps them.
    ASSERT_NO_FATAL_FAILURE(StartRegistered());
    // True means still pending, so the item added before the connection survived connecting.
    EXPECT_TRUE(Client->AddSubscriptionItemDirect("", "ann@example.com", "XMPP1"));
    const struct {
        const char* Process;
        int32_t Result;
    } checked[] = {{"open", 1}, {"", 1}, {"Open", 0}, {"Close", 1}, {"CloseAll", 0}};
    // The order of the rows matters: "open" and the empty text are refused first and must leave
    // the item for "Open". The process name is case-sensitive.
    for (const auto& c : checked) {
        SCOPED_TRACE(c.Process);
        EXPECT_EQ(Client->SendSubscriptionRequest(transNo, c.Process, true), c.Result);
    }
    // Only "Open" and "CloseAll" give 0, so exactly two requests may reach the server, and the
    // second one carries no addresses.
    ASSERT_TRUE(Wait([&] { return ReceivedOf(16).size() == 2; }));
    EXPECT_EQ(ReceivedOf(16)[1].XML.trimmed(),
              "<?xml version=\"1.0\"?>\n"
              "<PresenceServer sessionid=\"PS-7\" event=\"Event.Subscription\" "
              "process=\"CloseAll\" />");
}

TEST_F(PresenceClient, ALostConnectionResetsTheSessionAndThePendingList) {
    ASSERT_NO_FATAL_FAILURE(StartRegistered());
    // Left pending on purpose: connecting keeps such an item, losing the connection drops it.
    EXPECT_FALSE(Client->AddSubscriptionItemDirect("", "ann@example.com", "XMPP1"));
    // Removes the events of the registration so that the comparison below sees only what the loss
    // itself raises.
    Events.clear();
    Server->DropConnections();
    ASSERT_TRUE(Wait([&] { return !Client->Connected(); }));
    EXPECT_EQ(Events, std::vector<TPresenceClientEvent>{pceConnection});
    // A connection dropped by the server gives 2, while the client's own Disconnect gives 3 in the
    // port-zero test.
    EXPECT_EQ(Client->ReasonCode(), 2);
    EXPECT_EQ(Client->Notifications().SessionID(), "");
    EXPECT_EQ(Client->Notifications().RegistrationStatus(), rsUnknown);
    EXPECT_EQ(Client->Notifications().ServerStatus(), nullptr);
    EXPECT_TRUE(Client->Notifications().ServiceItems().empty());
    EXPECT_EQ(Client->GetSubscriptionCount(), 0);
    EXPECT_FALSE(Client->IsReady());
}

TEST_F(PresenceClient, KeepAlivesBothWays) {
    uint32_t transNo = 5;
    // Without a connection this call answers 2, where a subscription request answers 1; both set
    // the number to 0.
    EXPECT_EQ(Client->KeepAliveRequest(transNo), 2);
    EXPECT_EQ(transNo, 0u);
    ASSERT_NO_FATAL_FAILURE(StartRegistered(R"(, "keepAliveOnRegistration": true)"));
    // The server's request is answered with its own number.
    ASSERT_TRUE(Wait([&] { return !ReceivedOf(1).empty(); }));
    const TCtSimPresenceMessage answer = ReceivedOf(1).front();
    EXPECT_EQ(answer.EventSubType, 2);
    // Relies on the keep-alive request being the last message the server has sent so far.
    EXPECT_EQ(answer.TransNo, Server->Sent().back().TransNo);
    // Answering the server raises no reply event, so the one counted below belongs to the client's
    // own request.
    EXPECT_EQ(Count(pceKeepAliveReply), 0);

    ASSERT_EQ(Client->KeepAliveRequest(transNo), 0);
    ASSERT_TRUE(Wait([&] { return Count(pceKeepAliveReply) == 1; }));
    EXPECT_EQ(Client->InvokeID(), transNo);
}

TEST_F(PresenceClient, UnknownAndShortMessagesAreDroppedWithATraceLine) {
    // Frames are passed straight to the receive function here, so the test needs neither server
    // nor connection.
    Client->ClientReceiveEvent(HandFrame(16, 2, 41, "<PresenceServer/>").constData(), 42);
    EXPECT_TRUE(Events.empty());
    EXPECT_TRUE(Lines.contains("\"epUnknown\",\"TransNo:41\""));
    // The number is taken over from the message even though its content is dropped.
    EXPECT_EQ(Client->InvokeID(), 41u);
    // The stated length of 6 is what makes this message too short, whatever the buffer holds.
    Client->ClientReceiveEvent(HandFrame(1, 2, 9).constData(), 6);
    EXPECT_TRUE(Events.empty());
    // A response arrives under either type.
    const QString response =
        "<PresenceServer><Cause code=\"5\">No</Cause><PlatformCause code=\"0\"/></PresenceServer>";
    // The two frames differ only in type and number (52 and 53), and each must raise the same
    // failure event.
    for (uint16_t type : {uint16_t(2), uint16_t(3)}) {
        const QByteArray frame = HandFrame(type, 2, 50 + type, response);
        Client->ClientReceiveEvent(frame.constData(), uint32_t(frame.size()));
    }
    EXPECT_EQ(Events, (std::vector<TPresenceClientEvent>{pceFailure, pceFailure}));
}

// The client reloads its one document for every message; what the document keeps must not grow with them.
TEST_F(PresenceClient, TheSharedDocumentStaysBoundedOverManyMessages) {
    const QString status = "<PresenceServer><Service name=\"PS\" type=\"Server\"><Status>Active</Status>"
                           "<Cause code=\"0\"/></Service></PresenceServer>";
    const QByteArray frame = HandFrame(8, 2, 7, status);
    Client->ClientReceiveEvent(frame.constData(), uint32_t(frame.size()));
    // Measured after one message, so the allowed size is whatever a single load needs.
    const size_t first = Client->DocumentNodeCount();
    EXPECT_GT(first, 0u);
    for (int i = 0; i < 10000; ++i)
        Client->ClientReceiveEvent(frame.constData(), uint32_t(frame.size()));
    EXPECT_EQ(Client->DocumentNodeCount(), first);
    // The first message plus 10000 in the loop. Had messages been dropped, the node count would
    // have stayed flat for the wrong reason.
    EXPECT_EQ(Count(pceSystemStatus), 10001);
}

TEST_F(PresenceClient, ConnectKeepsThePreviousAddressForPortZero) {
    // Port 0 asks for the address of the previous connect; a new client has none, so the call
    // fails with 1 and a trace line.
    EXPECT_EQ(Client->Connect(IPCT_NAME, "presence.example.com", 0), 1);
    EXPECT_TRUE(Lines.contains("Server name not specified"));
    // The option only keeps the object from being empty, which Start would refuse.
    ASSERT_NO_FATAL_FAILURE(Start(R"("sessionId": "X")"));
    Client->Disconnect();
    ASSERT_TRUE(Wait([&] { return !Client->Connected(); }));
    EXPECT_EQ(Client->ReasonCode(), 3);
    // The name given here is ignored: with port 0 the client returns to the loopback address and
    // its address type.
    EXPECT_EQ(Client->Connect(IPCT_NAME, "elsewhere.example.com", 0), 0);
    EXPECT_EQ(Client->ServerName(), "127.0.0.1");
    EXPECT_EQ(Client->AddressType(), IPCT_ADDRESS);
    ASSERT_TRUE(Wait([&] { return Client->Connected(); }));
}

TEST_F(PresenceClient, TransactionNumbersAreUniqueAcrossThreads) {
    constexpr int kThreads = 4, kEach = 2000;
    // One list per thread, all created up front, so the threads write without sharing a list and
    // need no lock of their own.
    std::vector<std::vector<uint32_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                drawn[t].push_back(Client->GetNextTransNo());
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<uint32_t> all;
    for (const auto& numbers : drawn)
        all.insert(numbers.begin(), numbers.end());
    // A set drops duplicates, so 4 threads with 2000 numbers each must leave 8000 entries; a
    // single repeat would make it fewer.
    EXPECT_EQ(all.size(), size_t(kThreads * kEach));
    // The smallest number is 1, so 0 stays free for requests that were not sent.
    EXPECT_EQ(*all.begin(), 1u);
}

} // namespace
