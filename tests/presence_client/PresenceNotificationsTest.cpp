// The presence server's notifications: the session identifier rule of each kind, the documents read into
// the reused data objects, and the documents that stop a handler without an event. Every document is
// written by hand from the element tables.

#include "presence_client/PresenceNotifications.h"
#include "presence_client/PresenceServerDocuments.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Feeds hand-written XML to a TPresenceNotifications object and checks the events, trace lines and
// error lines it hands to its sink, and the data objects it keeps between messages. The fixture is
// that sink: a Process call comes back through the overrides, which append to lists the test body
// reads straight afterwards. The lists and the data objects carry over from one call to the next,
// so tests clear or reset what their next expectation counts. One test brings its own sink,
// because it needs values that the next driver in the same document overwrites.
struct RaisedEvent {
    TPresenceClientEvent Event;
    // Not owned. It is the address the notifications object gave during the callback, and tests
    // compare it with the address of the data object they expect.
    TObject* EventObject;
};

// Tests look at the lists right after a Process call without waiting, so they depend on the sink
// being called before that call returns.
class PresenceNotificationsTest : public ::testing::Test, public IPresenceNotificationSink {
protected:
    void NotificationEvent(TPresenceClientEvent event) override {
        // EventObject() is asked here, inside the callback, so the pointer stored is the one that
        // belongs to this event and not to a later one.
        Events.push_back({event, Notifications.EventObject()});
    }
    void NotificationTrace(const QString& line) override { Traces << line; }
    void NotificationError(const QString& line) override { Errors << line; }

    // A registration reply that makes the session identifier held.
    void Register(const QString& session) {
        // Goes through the real registration handler, then drops the event and trace it caused so
        // that a test counts only its own. Errors is left alone, so a failed registration still
        // shows up in a test that checks it.
        Notifications.ProcessRegistrationEvent(
            QStringLiteral("<PresenceServer sessionid=\"%1\"><Status>Active</Status></PresenceServer>")
                .arg(session));
        Events.clear();
        Traces.clear();
    }
    // Drops the object pointers so that one comparison with a vector checks the number, the kind
    // and the order of the events together.
    std::vector<TPresenceClientEvent> EventCodes() const {
        std::vector<TPresenceClientEvent> codes;
        for (const RaisedEvent& raised : Events)
            codes.push_back(raised.Event);
        return codes;
    }

    TXMLEngine Engine;
    std::recursive_mutex Lock;
    // Members are built in declaration order, so Engine and Lock must stay above this line. The
    // three lists below are built later and destroyed earlier than this object, so its constructor
    // and destructor must not call the sink.
    TPresenceNotifications Notifications{Engine, Lock, *this};
    std::vector<RaisedEvent> Events;
    QStringList Traces;
    QStringList Errors;
};

// The root's attribute: absent, or the identifier given.
QString Session(const char* session) {
    // Null and empty differ: nullptr leaves the root without the attribute, while "" yields
    // sessionid="" with nothing in it. The leading space belongs to the result because %1 directly
    // follows the element name.
    return session == nullptr ? QString() : QStringLiteral(" sessionid=\"%1\"").arg(session);
}

// Crosses seven session cases with five message kinds, 35 combinations. System status and presence
// state pass when the received identifier equals the held one or is absent or empty. A response
// passes when the two are equal or none is held. Both configurations pass only when the two are
// equal, which includes neither being there.
TEST_F(PresenceNotificationsTest, EachKindFollowsItsSessionIdentifierRule) {
    const struct {
        const char* Name;
        const char* Document; // %1: the root's session attribute
        // Serves twice: it selects the handler in the switch below and is the event expected when
        // the message is processed.
        TPresenceClientEvent Event;
    } kinds[] = {
        {"system status",
         "<PresenceServer%1><Service name=\"PS\" type=\"Server\"><Status>2</Status></Service>"
         "</PresenceServer>",
         pceSystemStatus},
        {"presence state",
         "<PresenceServer%1><Driver>XMPP1</Driver><User publisher=\"ann@example.com\" "
         "statecode=\"1\"/></PresenceServer>",
         pcePresenceState},
        {"response",
         "<PresenceServer%1><Cause code=\"0\">OK</Cause><PlatformCause code=\"0\"/></PresenceServer>",
         pceConfirmation},
        {"driver configuration",
         "<PresenceServer%1><Driver name=\"XMPP1\" instancenumber=\"1\"><CommonConfig><SystemStartupTime>0"
         "</SystemStartupTime><RequestTimeout>0</RequestTimeout><MinCache>0</MinCache><MaxCache>0</MaxCache>"
         "</CommonConfig><PrimaryServer/><SecondaryServer/></Driver></PresenceServer>",
         pceDriverConfig},
        {"server configuration",
         "<PresenceServer%1><Network><ServerPort>1</ServerPort><ServerMaxConnections>1</ServerMaxConnections>"
         "</Network><Logging><LoggingLevel>1</LoggingLevel><LoggingMaxFiles>1</LoggingMaxFiles>"
         "<LoggingMaxFileLines>1</LoggingMaxFileLines><MaxRate>1</MaxRate></Logging></PresenceServer>",
         pceServerConfig},
    };
    // Whether each kind is processed, in the order of kinds above.
    const struct {
        const char* Held; // nullptr: no identifier held
        const char* Received;
        // The bound is fixed while the loop runs to std::size(kinds), so a sixth kind needs a
        // wider array and a sixth value in each row; a value left out would count as false.
        bool Processed[5];
    } cases[] = {
        {nullptr, nullptr, {true, true, true, true, true}},
        {nullptr, "S9", {false, false, true, false, false}},
        {"S1", nullptr, {true, true, false, false, false}},
        {"S1", "", {true, true, false, false, false}},
        {"S1", "S1", {true, true, true, true, true}},
        {"S1", "S2", {false, false, false, false, false}},
        // Identifiers are compared exactly.
        {"S1", "s1", {false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        for (size_t kind = 0; kind < std::size(kinds); ++kind) {
            SCOPED_TRACE(
                QStringLiteral("%1, held %2, received %3")
                    .arg(kinds[kind].Name, c.Held ? c.Held : "none", c.Received ? c.Received : "none")
                    .toStdString());
            // Makes the combinations independent: rows with a null Held skip Register and need to
            // run with no identifier held, wherever they stand in the table.
            Notifications.Reset();
            if (c.Held) Register(c.Held);
            // Repeated here because Register clears only when it is called. The trace count below
            // must cover nothing but the handler under test.
            Events.clear();
            Traces.clear();
            const QString xml = QString::fromLatin1(kinds[kind].Document).arg(Session(c.Received));
            // Server configuration is the default branch, so a new kind without its own case would
            // be sent to that handler.
            switch (kinds[kind].Event) {
            case pceSystemStatus:
                Notifications.ProcessSystemStatusEvent(xml);
                break;
            case pcePresenceState:
                Notifications.ProcessPresenceStateEvent(xml);
                break;
            case pceConfirmation:
                Notifications.ProcessResponseEvent(xml, 7);
                break;
            case pceDriverConfig:
                Notifications.ProcessDriverConfigEvent(xml);
                break;
            default:
                Notifications.ProcessServerConfigEvent(xml);
                break;
            }
            // Errors is not cleared in the loop, so an error line from one combination also fails
            // the ones after it; the first failure is the one to look at.
            EXPECT_TRUE(Errors.isEmpty()) << qPrintable(Errors.join('\n'));
            if (c.Processed[kind]) {
                EXPECT_EQ(EventCodes(), std::vector<TPresenceClientEvent>{kinds[kind].Event});
            } else {
                EXPECT_TRUE(Events.empty());
                // Fatal because the next line indexes the list. A failure here ends the whole
                // test, not just this combination.
                ASSERT_EQ(Traces.size(), 1);
                EXPECT_TRUE(Traces[0].contains("IGNORED, Incorrect SessionId")) << qPrintable(Traces[0]);
            }
        }
    }
}

// The fixture is not reset between rows, so each reply arrives while the previous identifier is
// held and must replace it. The last row relies on this: it has to follow a row with an identifier
// to show that S4 is dropped.
TEST_F(PresenceNotificationsTest, RegistrationRepliesSetTheIdentifierAndTheStatus) {
    const struct {
        const char* Document;
        const char* Session;
        // The status word is matched without regard to case, as ACTIVE and inactive show. An empty
        // Status element gives rsUnknown, and the registration event is still raised.
        TRegistrationStatus Status;
    } cases[] = {
        {"<PresenceServer sessionid=\"S1\"><Status>ACTIVE</Status><Cause "
         "code=\"0\">ok</Cause></PresenceServer>",
         "S1", rsActive},
        {"<PresenceServer sessionid=\"S2\"><Status>inactive</Status></PresenceServer>", "S2", rsInActive},
        {"<PresenceServer sessionid=\"S3\"><Status>Suspended</Status></PresenceServer>", "S3", rsSuspended},
        {"<PresenceServer sessionid=\"S4\"><Status/></PresenceServer>", "S4", rsUnknown},
        // A reply without an identifier leaves none held.
        {"<PresenceServer><Status>Active</Status></PresenceServer>", "", rsActive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Document);
        Events.clear();
        Notifications.ProcessRegistrationEvent(c.Document);
        EXPECT_EQ(Notifications.SessionID(), c.Session);
        EXPECT_EQ(Notifications.RegistrationStatus(), c.Status);
        EXPECT_EQ(EventCodes(), std::vector<TPresenceClientEvent>{pceRegistration});
    }
}

// Zero and -1 both confirm while 5 and -2 fail, so neither the sign nor a plain test for zero
// decides the event.
TEST_F(PresenceNotificationsTest, TheResponseEventFollowsTheCauseCodeNotTheMessageType) {
    const struct {
        int32_t CauseCode;
        TPresenceClientEvent Event;
    } cases[] = {{0, pceConfirmation}, {-1, pceConfirmation}, {5, pceFailure}, {-2, pceFailure}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.CauseCode);
        Events.clear();
        // The platform code stays at 42 and the second argument at 9 in every row, including those
        // that confirm, which shows that neither takes part in the choice.
        Notifications.ProcessResponseEvent(
            QStringLiteral("<PresenceServer><Cause code=\"%1\">Cause text</Cause>"
                           "<PlatformCause code=\"42\">Platform text</PlatformCause></PresenceServer>")
                .arg(c.CauseCode),
            9);
        ASSERT_EQ(Events.size(), 1u);
        EXPECT_EQ(Events[0].Event, c.Event);
        // The same object is refilled by each response, so a caller that needs a value after the
        // next message has to copy it.
        const TResponse& response = Notifications.Response();
        EXPECT_EQ(Events[0].EventObject, &response);
        EXPECT_EQ(response.CauseCode, c.CauseCode);
        EXPECT_EQ(response.Cause, "Cause text");
        EXPECT_EQ(response.PlatformCauseCode, 42);
        EXPECT_EQ(response.PlatformCause, "Platform text");
    }
    // Reads the trace of the last row, cause code -2, so adding or moving rows changes the text
    // expected here. The second argument of the call appears in it as FInvokeId.
    EXPECT_TRUE(Traces.last().contains("\"FInvokeId:9\",ResponseInfo=\"CauseCode: -2\""))
        << qPrintable(Traces.last());
}

TEST_F(PresenceNotificationsTest, AFieldThatIsNotAnIntegerStopsTheHandlerWithoutAnEvent) {
    const struct {
        const char* Name;
        // Only handlers that take just the document fit this pointer type. The response handler
        // has a second parameter and is therefore called separately after the loop.
        void (TPresenceNotifications::*Handler)(const QString&);
        const char* Document;
        const char* ErrorStart;
    } cases[] = {
        {"presence state", &TPresenceNotifications::ProcessPresenceStateEvent,
         "<PresenceServer><Driver>XMPP1</Driver><User publisher=\"ann@example.com\" statecode=\"busy\"/>"
         "</PresenceServer>",
         "Exception.ProcessDriverConfigEvent, E:"},
        {"driver instance", &TPresenceNotifications::ProcessDriverConfigEvent,
         "<PresenceServer><Driver name=\"XMPP1\" instancenumber=\"one\"/></PresenceServer>",
         "Exception.ProcessDriverConfigEvent, E:"},
        {"server port", &TPresenceNotifications::ProcessServerConfigEvent,
         "<PresenceServer><Network><ServerIP>10.0.0.1</ServerIP><ServerPort>80a</ServerPort></Network>"
         "</PresenceServer>",
         "Exception.ProcessServerConfigEvent, E:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Only Errors needs clearing. Events stays empty through the loop because none of these
        // documents may raise one.
        Errors.clear();
        (Notifications.*c.Handler)(c.Document);
        EXPECT_TRUE(Events.empty());
        ASSERT_EQ(Errors.size(), 1);
        EXPECT_TRUE(Errors[0].startsWith(c.ErrorStart)) << qPrintable(Errors[0]);
        // The text must be a number as a whole: 80a is refused, not read as 80.
        EXPECT_TRUE(Errors[0].contains("is not a valid integer value"));
    }
    // Values read before the failure stay.
    EXPECT_EQ(Notifications.ServerConfiguration().ServerIP, "10.0.0.1");
    // This depends on the reading order: publisher is stored before statecode fails, as ServerIP
    // is before ServerPort. Reading the integers first would break both checks.
    EXPECT_EQ(Notifications.PresenceState().URI, "ann@example.com");
    // The response's cause code too; a missing code is no integer either.
    Errors.clear();
    Notifications.ProcessResponseEvent("<PresenceServer><Cause>text</Cause></PresenceServer>", 1);
    EXPECT_TRUE(Events.empty());
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].startsWith("Exception.ProcessResponseEvent, E:"));
}

TEST_F(PresenceNotificationsTest, SystemStatusUpdatesTheServiceEntriesInPlace) {
    // The type is matched without regard to case: lower-case server still makes PS the entry that
    // ServerStatus() returns. The second service carries a bad status and a bad cause code, and
    // neither stops the message.
    Notifications.ProcessSystemStatusEvent(
        "<PresenceServer>"
        "<Service name=\"PS\" type=\"server\"><Status>2</Status><Cause code=\"0\"/></Service>"
        "<Service name=\"XMPP1\" type=\"Driver\"><Status>3</Status><Cause code=\"x\"/></Service>"
        // Every element after the first service is read as one.
        "<Other name=\"UCMA1\" type=\"Driver\"><Status>512</Status></Other>"
        "</PresenceServer>");
    EXPECT_EQ(EventCodes(), std::vector<TPresenceClientEvent>{pceSystemStatus});
    // A reference to the live collection, so the checks after the second message see its changes
    // without fetching it again.
    const auto& items = Notifications.ServiceItems();
    ASSERT_EQ(items.size(), 3u);
    // Fatal because the pointer is dereferenced next, and it is null while no server entry exists.
    ASSERT_NE(Notifications.ServerStatus(), nullptr);
    EXPECT_EQ(Notifications.ServerStatus()->Name, "PS");
    EXPECT_TRUE(Notifications.ServerActive());
    EXPECT_EQ(items.at("XMPP1")->Status, ssUnknown);
    // A cause code that is no integer becomes -1 here, whereas the response handler gives up on
    // one.
    EXPECT_EQ(items.at("XMPP1")->CauseCode, -1);
    EXPECT_EQ(items.at("UCMA1")->Status, ssSuspended);

    // A later message: entries it names change, one without Cause keeps its code, others stay.
    items.at("PS")->CauseCode = 77;
    // This message has no Cause element, so the 77 planted by hand survives only if the existing
    // entry is updated and not replaced by a new one.
    Notifications.ProcessSystemStatusEvent(
        "<PresenceServer><Service name=\"PS\" type=\"Server\"><Status>8</Status></Service></PresenceServer>");
    EXPECT_EQ(items.size(), 3u);
    EXPECT_EQ(items.at("PS")->Status, ssStopped);
    EXPECT_EQ(items.at("PS")->CauseCode, 77);
    // The answer follows the entry's current status: 2 made the server active, 8 is ssStopped and
    // ends that.
    EXPECT_FALSE(Notifications.ServerActive());
    EXPECT_EQ(items.at("UCMA1")->Status, ssSuspended);

    Notifications.Reset();
    EXPECT_TRUE(Notifications.ServiceItems().empty());
    // With the entries gone there is no server entry to return, so callers have to check for null.
    EXPECT_EQ(Notifications.ServerStatus(), nullptr);
}

// The text is compared with single codes, not taken apart into bits: 3 is the sum of the codes for
// startup and active, yet gives ssUnknown. Empty text and words also give ssUnknown and raise no
// exception.
TEST(PresenceServiceStatus, TxtToServiceStatus) {
    const struct {
        const char* Text;
        TServiceStatus Status;
    } cases[] = {{"1", ssStartup},      {"2", ssActive},          {"4", ssShutdown},    {"8", ssStopped},
                 {"16", ssUnavailable}, {"256", ssNotConfigured}, {"512", ssSuspended}, {"3", ssUnknown},
                 {"", ssUnknown},       {"active", ssUnknown}};
    for (const auto& c : cases)
        EXPECT_EQ(TxtToServiceStatus(c.Text), c.Status) << c.Text;
}

TEST_F(PresenceNotificationsTest, PresenceStatesAndTheirSubStates) {
    // Only the texts of the sub-state elements are kept, not their names, so three elements give
    // two entries here and an entry's index does not tell which element it came from.
    Notifications.ProcessPresenceStateEvent(
        "<PresenceServer><Driver>XMPP1</Driver>"
        "<User publisher=\"ann@example.com\" tag=\"T1\" statecode=\"3\" state=\"Busy\">"
        "<SubStates><A></A><B>In a meeting</B><C/></SubStates></User></PresenceServer>");
    ASSERT_EQ(EventCodes(), std::vector<TPresenceClientEvent>{pcePresenceState});
    // Refers to the reused object, so the checks at the end of the test see what the refused
    // documents left in it.
    const TPresenceState& state = Notifications.PresenceState();
    EXPECT_EQ(Events[0].EventObject, &state);
    EXPECT_EQ(state.Driver, "XMPP1");
    EXPECT_EQ(state.URI, "ann@example.com");
    EXPECT_EQ(state.Tag, "T1");
    EXPECT_EQ(state.StateCode, 3);
    EXPECT_EQ(state.State, "Busy");
    // A leading empty text is skipped, a later one kept.
    EXPECT_EQ(state.SubStates, (QStringList{"In a meeting", ""}));

    // A Driver element without text counts as missing. That document also names bob, and the URI
    // is still ann's at the end, so the driver is checked before the user is stored.
    const struct {
        const char* Document;
        const char* Trace;
    } invalid[] = {
        {"<PresenceServer><Driver></Driver><User publisher=\"bob@example.com\" "
         "statecode=\"1\"/></PresenceServer>",
         "Invalid XML - Driver node or driver text not found"},
        {"<PresenceServer><Driver>XMPP1</Driver></PresenceServer>", "Invalid XML - User node not found"},
        {"<Other/>", "Invalid XML - Presence Server node not found"},
    };
    for (const auto& c : invalid) {
        SCOPED_TRACE(c.Document);
        Events.clear();
        Traces.clear();
        Notifications.ProcessPresenceStateEvent(c.Document);
        EXPECT_TRUE(Events.empty());
        ASSERT_EQ(Traces.size(), 1);
        EXPECT_TRUE(Traces[0].contains(c.Trace)) << qPrintable(Traces[0]);
    }
    // The earlier state's fields stay; only its sub-states were emptied.
    EXPECT_EQ(state.URI, "ann@example.com");
    // A refused message therefore has an effect: the two sub-states read above are gone, though no
    // event told the sink.
    EXPECT_TRUE(state.SubStates.isEmpty());
}

TEST_F(PresenceNotificationsTest, DriverConfigurationsRaiseOneEventPerCompleteDriver) {
    // Placeholders are name, instance number, primary host and the whole secondary element. An
    // empty fourth argument leaves that element out, which the last document uses.
    const QString driver = QStringLiteral(
        "<Driver name=\"%1\" instancenumber=\"%2\"><CommonConfig><Type>XMPP</Type><SubType>OnSite</SubType>"
        "<Version>1.2</Version><RepositoryName>Repo</RepositoryName><DriverLibrary>xmpp.so</DriverLibrary>"
        "<SystemStartupTime>10</SystemStartupTime><RequestTimeout>20</RequestTimeout><MinCache>1</MinCache>"
        "<MaxCache>9</MaxCache></CommonConfig>"
        "<PrimaryServer><Param type=\"host\">%3</Param><Param type=\"port\">5222</Param></PrimaryServer>%4"
        "</Driver>");
    // The configuration object is refilled for each driver, so its values must be copied inside
    // the callback. After the call only the last driver's values remain, and the fixture's sink
    // stores just a pointer.
    struct Recorder : IPresenceNotificationSink {
        TPresenceNotifications* Notifications = nullptr;
        std::vector<QString> Seen;
        void NotificationEvent(TPresenceClientEvent) override {
            const TDriverConfiguration& c = Notifications->DriverConfiguration();
            Seen.push_back(c.Name + "/" + QString::number(c.InstanceNumber) + "/" +
                           c.PrimaryServerSettings.FindConfigParamValue("host") + "/" +
                           c.SecondaryServerSettings.FindConfigParamValue("host"));
        }
        void NotificationTrace(const QString&) override {}
        void NotificationError(const QString&) override {}
    } recorder;
    // Shares the fixture's Engine and Lock but keeps its own state. The recorder must exist first
    // to be passed in, so its pointer back is set on the next line, before a document is
    // processed.
    TPresenceNotifications notifications(Engine, Lock, recorder);
    recorder.Notifications = &notifications;
    const QString secondary =
        QStringLiteral("<SecondaryServer><Param type=\"host\">%1</Param></SecondaryServer>");
    notifications.ProcessDriverConfigEvent(
        "<PresenceServer>" + driver.arg("XMPP1", "1", "p1", secondary.arg("s1")) +
        driver.arg("XMPP2", "2", "p2", secondary.arg("s2")) + "</PresenceServer>");
    EXPECT_EQ(recorder.Seen, (std::vector<QString>{"XMPP1/1/p1/s1", "XMPP2/2/p2/s2"}));
    // By now this holds the values of XMPP2, the last driver read. The fields checked come from
    // the shared template and are the same for both drivers.
    const TDriverConfiguration& config = notifications.DriverConfiguration();
    EXPECT_EQ(config.DriverType, "XMPP");
    EXPECT_EQ(config.DriverLibrary, "xmpp.so");
    EXPECT_EQ(config.MaxCache, 9);
    EXPECT_EQ(config.PrimaryServerSettings.FindConfigParamValue("port"), "5222");

    // The second driver lacks its secondary server: the first still raised its event, the handler ends.
    recorder.Seen.clear();
    notifications.ProcessDriverConfigEvent("<PresenceServer>" +
                                           driver.arg("XMPP3", "3", "p3", secondary.arg("s3")) +
                                           driver.arg("XMPP4", "4", "p4", QString()) + "</PresenceServer>");
    // Events go out driver by driver, not after the whole document has been checked, so a sink can
    // receive part of a document that later proves incomplete.
    EXPECT_EQ(recorder.Seen, (std::vector<QString>{"XMPP3/3/p3/s3"}));
}

TEST_F(PresenceNotificationsTest, AServerConfigurationWithoutLoggingKeepsItsNetworkValuesButRaisesNothing) {
    Notifications.ProcessServerConfigEvent(
        "<PresenceServer><Network><ServerIP>10.0.0.1</ServerIP><ServerPort>5060</ServerPort>"
        "<ServerMaxConnections>50</ServerMaxConnections><Encoding>UTF-16</Encoding></Network>"
        "<Logging><LoggingFilename>ps.log</LoggingFilename><LoggingLevel>3</LoggingLevel>"
        "<LoggingMaxFiles>10</LoggingMaxFiles><LoggingMaxFileLines>1000</LoggingMaxFileLines><MaxRate>5</"
        "MaxRate>"
        "</Logging></PresenceServer>");
    ASSERT_EQ(EventCodes(), std::vector<TPresenceClientEvent>{pceServerConfig});
    const TServerConfiguration& config = Notifications.ServerConfiguration();
    EXPECT_EQ(Events[0].EventObject, &config);
    EXPECT_EQ(config.ServerPort, 5060);
    EXPECT_EQ(config.Encoding, "UTF-16");
    EXPECT_EQ(config.LoggingFilename, "ps.log");
    EXPECT_EQ(config.LoggingMaxFileLines, 1000);

    Events.clear();
    Notifications.ProcessServerConfigEvent(
        "<PresenceServer><Network><ServerIP>10.0.0.2</ServerIP><ServerPort>1"
        "</ServerPort><ServerMaxConnections>2</ServerMaxConnections></Network>"
        "</PresenceServer>");
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ(config.ServerIP, "10.0.0.2");
    EXPECT_EQ(config.LoggingFilename, "ps.log");
    // Traces has not been cleared since the first message, so only its last line belongs to this
    // one.
    EXPECT_TRUE(Traces.last().contains("Invalid XML - Logging node not found"));
}

TEST_F(PresenceNotificationsTest, StatisticsAreKeptWhateverTheSession) {
    Register("S1");
    // The session here differs from the held S1, yet the event is raised and the values are
    // stored, unlike the kinds in the session table above.
    Notifications.ProcessStatisticsEvent(
        "<PresenceServer sessionid=\"other\"><SystemStatistics><TotalConnections>4</TotalConnections>"
        "</SystemStatistics></PresenceServer>");
    EXPECT_EQ(EventCodes(), std::vector<TPresenceClientEvent>{pceStatistics});
    ASSERT_NE(Notifications.LastStatistics(), nullptr);
    EXPECT_EQ(Notifications.LastStatistics()->SystemStatistics()->TotalConnections(), 4);
    // Malformed text keeps the last statistics and reports.
    Notifications.ProcessStatisticsEvent("<PresenceServer>");
    EXPECT_EQ(Notifications.LastStatistics()->SystemStatistics()->TotalConnections(), 4);
    // The parse failure of the unclosed root does not reach the caller; it arrives at the sink as
    // one error line.
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].startsWith("Exception.ProcessStatisticsEvent, E:"));
}

} // namespace
