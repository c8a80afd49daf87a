// The link against the simulated CTI server: registration, keep-alives, confirmations and failures by
// transaction number, losing and closing the link, and the server's fault switches.

#include "CTITestSupport.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "cti/OnDemandBLF.h"
#include "platform/Messages.h"
#include "presence/StaticBLFDeviceList.h"
#include "presence/model/SystemHuntDevice.h"
#include "session/calls/ForwardDevice.h"
#include "tools/ctsim/cti/CtSimCTIServer.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <memory>

namespace {

using ctsim::TCtSimCTIMessage;

// A JSON member without the outer braces, which Start adds, so that a test can append further
// members. The levels are uneven on purpose of the checks: resources have two, devices one, so
// some levels must be refused.
const char* const kDrivers =
    R"("drivers": [ { "name": "CUCM", "number": "1", "resource": ["Control", "Status"],
                                               "device": ["Control"] } ])";

// Connects a real link to a simulated server over loopback. Tests drive either end and then
// compare what the server received with the link's state, the calls recorded by Host, the log in
// Lines and the message boxes in Boxes.
class CTILink : public ::testing::Test {
protected:
    void SetUp() override {
        // Message box texts are collected instead of shown, so that a test can compare them and no
        // dialog holds up the run.
        GP_SetMsgBoxThreadStarter(
            [this](const QString& text, uint16_t, int32_t, const QString&) { Boxes << text; });
    }
    void TearDown() override {
        // The link goes first, while everything its callbacks write to still exists. Left to the
        // member destructors, Lines and Boxes would be destroyed before it, as they are declared
        // after it.
        Link.reset();
        GP_SetMsgBoxThreadStarter(nullptr);
    }

    // Starts the simulated server with the scenario's "cti" section and connects the link to it.
    void Start(const QString& options) {
        // The options arrive as bare members, so "drivers": [...] followed by , "dropAfter": 1
        // becomes one object here.
        const QJsonObject cti = QJsonDocument::fromJson(("{" + options + "}").toUtf8()).object();
        // Text that does not parse gives an empty object. Stopping here keeps a typing error in a
        // scenario from running as a server with no options.
        ASSERT_FALSE(cti.isEmpty()) << options.toStdString();
        Server = std::make_unique<ctsim::TCtSimCTIServer>(cti, false);
        QString error;
        // Port 0 lets the system choose a free port, so runs side by side do not collide. The
        // chosen port has to reach Host before the link connects.
        ASSERT_TRUE(Server->Start(QStringLiteral("127.0.0.1"), 0, error)) << error.toStdString();
        Host.Port = Server->Port();
        Link = std::make_unique<TCTIServer>(Host, false);
        Link->OnDebugEvent = [this](TICDCTIPlugin*, const QString& line) { Lines << line; };
        Link->OnErrorEvent = [this](TICDCTIPlugin*, const QString& line) { Lines << line; };
        Link->SetOnCommsDebugEvent([this](TICDCTIPlugin*, const QString& line) { Lines << line; });
        Link->Connect();
        // Connected says nothing about registration, which may still be under way or, with
        // on-demand lamps off, never begin. Tests that need the driver use StartRegistered.
        ASSERT_TRUE(Wait([&] { return Link->Connected(); }));
    }

    // Retries the condition while messages are pumped, so that queued work can make it true. It
    // gives false when the limit runs out, so callers assert the result.
    bool Wait(const std::function<bool()>& done) { return platform::pumpUntil(done, 20000); }

    // Counts by event type alone, whatever the subtype. In these tests type 17 is the registration
    // and type 1 a keep-alive.
    int32_t ReceivedOf(uint16_t eventType) const {
        int32_t n = 0;
        for (const TCtSimCTIMessage& m : Server->Received())
            n += m.EventType == eventType;
        return n;
    }

    // Waits for a keep-alive round trip: everything the server sent before has been handled by then.
    void RoundTrip() {
        // Read before the request goes out: if it were read later, an answer already counted would
        // not look new and the wait would run out.
        const int32_t before = Host.KeepAlivesAnswered.load();
        int32_t transaction = 0;
        ASSERT_EQ(Link->CTIKeepAliveRequest(transaction), 0);
        ASSERT_TRUE(Wait([&] { return Host.KeepAlivesAnswered.load() > before; }));
    }

    // The extra options must begin with a comma, since they are appended directly to kDrivers.
    // Device monitoring at level 0 is refused until the link has registered, so waiting for it
    // covers both the session and the driver's levels.
    void StartRegistered(const QString& extra = {}) {
        Start(QString::fromLatin1(kDrivers) + extra);
        ASSERT_TRUE(Wait([&] { return Link->AllowMonitorDevices(QStringLiteral("CUCM"), 0); }));
    }

    // The link goes on consulting this object after construction, so a test can change a field,
    // such as User, in mid-run and see the effect.
    ctitest::FakeCTIHost Host;
    std::unique_ptr<ctsim::TCtSimCTIServer> Server;
    std::unique_ptr<TCTIServer> Link;
    // Debug, error and communication log lines all end up here, in the order they are raised.
    QStringList Lines;
    QStringList Boxes;

private:
    TStringConstantsForm FMessages{nullptr};
};

TEST_F(CTILink, RegistersOnlyWhenOnDemandLampsAreEnabled) {
    Host.OnDemand = false;
    // A fatal assertion inside a helper returns only from that helper. The wrapper makes the test
    // stop as well.
    ASSERT_NO_FATAL_FAILURE(Start(QString::fromLatin1(kDrivers)));
    // Gives the zero below its meaning: a registration sent on connecting would have reached the
    // server ahead of this keep-alive.
    ASSERT_NO_FATAL_FAILURE(RoundTrip());
    EXPECT_EQ(ReceivedOf(17), 0);
    EXPECT_EQ(Link->SessionState(), cssUnknown);
    EXPECT_FALSE(Link->AllowMonitorDevices(QStringLiteral("CUCM"), 0));

    // Switched on by the preference store while connected.
    Link->OpenRegistration();
    ASSERT_TRUE(Wait([&] { return Link->SessionState() == cssActive; }));
    // An empty driver name is answered by the default driver. The wait is separate because an
    // active session does not by itself show that the driver's levels have arrived.
    ASSERT_TRUE(Wait([&] { return Link->AllowMonitorResources(QString(), 2); }));
    EXPECT_EQ(Link->PendingTransaction(cpsRegistrationOpen), 0u) << "confirmed";
    EXPECT_TRUE(Link->AllowMonitorResources(QStringLiteral("unknown driver"), 0))
        << "the default driver answers";
    // Neither level is in kDrivers: resources lack level 1 and devices lack level 2. A known
    // driver is held to its own list.
    EXPECT_FALSE(Link->AllowMonitorResources(QStringLiteral("CUCM"), 1));
    EXPECT_FALSE(Link->AllowMonitorDevices(QStringLiteral("CUCM"), 2));
    EXPECT_EQ(ReceivedOf(17), 1);
    EXPECT_EQ(ReceivedOf(24), 1);

    Link->CloseRegistration();
    ASSERT_TRUE(Wait([&] { return Link->SessionState() == cssInactive; }));
    EXPECT_TRUE(Link->Drivers().empty());
}

TEST_F(CTILink, ThePasswordReachesTheServerButNoLogLine) {
    ASSERT_NO_FATAL_FAILURE(StartRegistered());
    const TCtSimCTIMessage* registration = nullptr;
    for (const TCtSimCTIMessage& m : Server->Received())
        if (m.EventType == 17) registration = &m;
    ASSERT_NE(registration, nullptr);
    EXPECT_TRUE(registration->XML.contains(QStringLiteral("<Password>s3cret-Pa55</Password>")));
    // These two checks show that the registration and its sending were logged at all. With an
    // empty log the search for the password would pass without proving anything.
    EXPECT_TRUE(Lines.join('\n').contains(QStringLiteral("SendCTIXMLRequest(epRegistration)")));
    EXPECT_TRUE(Lines.join('\n').contains(QStringLiteral("GenIPC.Send")));
    for (const QString& line : Lines)
        EXPECT_FALSE(line.contains(QStringLiteral("s3cret-Pa55"))) << line.toStdString();
}

TEST_F(CTILink, AnAccountDeliveredAfterARefusedRegistrationRegistersAgain) {
    // The link connects before the logon download delivers its account.
    Host.User.clear();
    Host.Password.clear();
    ASSERT_NO_FATAL_FAILURE(Start(QString::fromLatin1(kDrivers) + R"(, "user": "cti", "password": "pw-7")"));
    // Waits for the refusal to be handled, not just for the account to arrive. Otherwise the new
    // account could be delivered while the first request is still pending.
    ASSERT_TRUE(Wait([&] {
        return Server->Accounts().size() == 1 && Link->PendingTransaction(cpsRegistrationOpen) == 0;
    }));
    EXPECT_NE(Link->SessionState(), cssActive);
    Host.User = QStringLiteral("cti");
    Host.Password = QStringLiteral("pw-7");
    Link->AccountDelivered();
    ASSERT_TRUE(Wait([&] { return Link->SessionState() == cssActive; }));
    // The first entry is the empty account that was refused, the second the one delivered later.
    ASSERT_EQ(Server->Accounts().size(), 2u);
    EXPECT_EQ(Server->Accounts().back().User, QStringLiteral("cti"));
    EXPECT_EQ(Server->Accounts().back().Password, QStringLiteral("pw-7"));
    // Delivered again while the session is active: nothing more is sent.
    Link->AccountDelivered();
    // A third registration, if one were sent, would reach the server before this round trip ends
    // and show in the count.
    ASSERT_NO_FATAL_FAILURE(RoundTrip());
    EXPECT_EQ(Server->Accounts().size(), 2u);
}

TEST_F(CTILink, KeepAlivesGoBothWays) {
    ASSERT_NO_FATAL_FAILURE(Start(QString::fromLatin1(kDrivers)));
    ASSERT_NO_FATAL_FAILURE(RoundTrip());
    // Here the server asks, with subtype 1. The link has to reply with subtype 2 under the same
    // transaction number, 77.
    Server->Broadcast(1, 1, 77, QString());
    ASSERT_TRUE(Wait([&] {
        for (const TCtSimCTIMessage& m : Server->Received())
            if (m.EventType == 1 && m.EventSubType == 2 && m.TransNo == 77) return true;
        return false;
    }));
}

struct FeatureCase {
    const char* Name;
    bool Refused;
};

class CTILinkFeatures : public CTILink, public ::testing::WithParamInterface<FeatureCase> {};

TEST_P(CTILinkFeatures, AnswersAreMatchedToTheirRequests) {
    const bool refused = GetParam().Refused;
    // Maps a kind of request to the cause code it is refused with. "Request.Device" covers both
    // do-not-disturb and call forward, and "CallRequest" the pickup; code 61 is shown as "Time
    // out." and 68 as "Invalid state."
    ASSERT_NO_FATAL_FAILURE(StartRegistered(
        refused ? QStringLiteral(R"(, "refuse": { "Request.Device": 61, "CallRequest": 68 })") : QString()));
    const TCTIDeviceIdentity device{QStringLiteral("SEP2001"), QStringLiteral("2001"),
                                    QStringLiteral("R2001")};

    // The three requests go out one at a time, each waiting until its predecessor is answered,
    // which fixes the order of the message boxes compared below.
    ASSERT_EQ(Link->SetDeviceDoNotDisturb(QStringLiteral("CUCM"), device, true), 0);
    // A non-zero number marks a request still waiting for its answer. Confirmation and refusal
    // both set it back to 0, so the outcome has to be read from Boxes and Host.
    ASSERT_NE(Link->PendingTransaction(cpsDNDDevice), 0u);
    ASSERT_TRUE(Wait([&] { return Link->PendingTransaction(cpsDNDDevice) == 0; }));
    ASSERT_EQ(Link->SetCallForward(QStringLiteral("CUCM"), device, false, cfkOnBusy, QStringLiteral("3001")),
              0);
    ASSERT_TRUE(Wait([&] { return Link->PendingTransaction(cpsCallForward) == 0; }));
    ASSERT_EQ(Link->GroupPickupCall({device, 12, QStringLiteral("CUCM")}), 0);
    ASSERT_TRUE(Wait([&] { return Link->PendingTransaction(cpsGroupPickup) == 0; }));
    ASSERT_NO_FATAL_FAILURE(RoundTrip());

    if (!refused) {
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
        EXPECT_EQ(Host.PickupConfirmations, std::vector<bool>{true});
        EXPECT_EQ(Host.FeatureFailures, 0);
        return;
    }
    // Each failure names its own request, with the server's reason right after it.
    EXPECT_EQ(Boxes, (QStringList{strSET_DND_FAILURE + strDUE_TO_REASON + QStringLiteral("Time out."),
                                  strSET_CALL_FWD_FAILURE + strDUE_TO_REASON + QStringLiteral("Time out."),
                                  strUNABLE_TO_GROUPPICKUP_CALL + strDUE_TO_REASON +
                                      QStringLiteral("Invalid state.")}));
    EXPECT_EQ(Host.PickupConfirmations, std::vector<bool>{false});
    // Do-not-disturb and call forward count here. The refused pickup is reported through
    // PickupConfirmations instead, so three refusals give two failures.
    EXPECT_EQ(Host.FeatureFailures, 2);
}

INSTANTIATE_TEST_SUITE_P(Answers, CTILinkFeatures,
                         ::testing::Values(FeatureCase{"confirmed", false}, FeatureCase{"refused", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CTILink, AFailureNamingNoPendingRequestShowsNothing) {
    ASSERT_NO_FATAL_FAILURE(StartRegistered());
    // The same cause code produces a message box when it answers a pending request. Here only the
    // transaction number differs, as no request holds 424242.
    Server->Broadcast(2, 2, 424242, QStringLiteral("<CTIServer><Cause code=\"61\">x</Cause></CTIServer>"));
    ASSERT_NO_FATAL_FAILURE(RoundTrip());
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(CTILink, ALostLinkClearsTheDriversAndQueuesOneSpacedReconnect) {
    Host.RetryDelayMs = 0; // a setting of nothing still does not redial at once
    ASSERT_NO_FATAL_FAILURE(StartRegistered());
    ASSERT_FALSE(Link->Drivers().empty());
    Server->DropConnections();
    ASSERT_TRUE(Wait([&] { return !Link->Connected(); }));
    EXPECT_EQ(Link->ReasonCode(), ICDCS_CONNECTIONLOST);
    EXPECT_TRUE(Link->Drivers().empty());
    EXPECT_EQ(Link->SessionState(), cssUnknown);
    EXPECT_FALSE(Link->AllowMonitorDevices(QStringLiteral("CUCM"), 0));
    // Host only records the event and does not act on it, which is why the test calls Connect
    // itself further down.
    ASSERT_EQ(Host.QueuedOf(retCTIServerConnect), 1);
    EXPECT_GE(Host.Queued.back().DelayMs, 1000);

    // The queued event reconnects; the session comes back.
    Link->Connect();
    ASSERT_TRUE(Wait([&] { return Link->AllowMonitorDevices(QStringLiteral("CUCM"), 0); }));
    EXPECT_EQ(Server->Connections(), 2);

    // Closed on request: nothing more is queued.
    Link->ICDDisconnect();
    ASSERT_TRUE(Wait([&] { return !Link->Connected(); }));
    // Still the one event from the earlier loss. The reason code also differs from that of a lost
    // connection.
    EXPECT_EQ(Host.QueuedOf(retCTIServerConnect), 1);
    EXPECT_EQ(Link->ReasonCode(), ICDCS_DISCONNECTED);
}

TEST_F(CTILink, AServerThatDropsAfterRegistrationIsRedialledOncePerLoss) {
    Host.RetryDelayMs = 5000;
    ASSERT_NO_FATAL_FAILURE(Start(QString::fromLatin1(kDrivers) + R"(, "dropAfter": 1)"));
    for (int loss = 1; loss <= 3; ++loss) {
        // Both conditions are needed: the link is down and this loss has queued its own event.
        // After loss 3 there are 3 events and, once redialled, 4 connections.
        ASSERT_TRUE(Wait([&] { return !Link->Connected() && Host.QueuedOf(retCTIServerConnect) == loss; }));
        // The delay stays at the setting after every loss, and the Connect below dials at once, so
        // no growing wait builds up in this case.
        EXPECT_EQ(Host.Queued.back().DelayMs, 5000);
        Link->Connect(); // what the queued event does
        ASSERT_TRUE(Wait([&] { return Server->Connections() == loss + 1; }));
    }
    EXPECT_EQ(Host.QueuedOf(retCTIServerConnect), 3);
}

TEST_F(CTILink, ConnectWhileAConnectionIsPendingOrWithoutHostDoesNothing) {
    ASSERT_NO_FATAL_FAILURE(Start(QString::fromLatin1(kDrivers)));
    // Start has already waited for the connection, so both calls find the link open and must not
    // dial again.
    Link->Connect();
    Link->Connect();
    ASSERT_NO_FATAL_FAILURE(RoundTrip());
    EXPECT_EQ(Server->Connections(), 1);

    ctitest::FakeCTIHost none;
    // A host name of spaces counts as none. The link logs one line and queues no reconnect, since
    // a retry would find the same setting.
    none.Host = QStringLiteral("   ");
    TCTIServer idle(none, false);
    QStringList lines;
    idle.OnDebugEvent = [&](TICDCTIPlugin*, const QString& line) { lines << line; };
    idle.Connect();
    EXPECT_EQ(lines, QStringList{QStringLiteral("\"TCTIServer.Connect\",\"No Server Specified\"")});
    EXPECT_TRUE(none.Queued.empty());
}

TEST_F(CTILink, ASilentServerLeavesKeepAlivesUnanswered) {
    ASSERT_NO_FATAL_FAILURE(Start(QString::fromLatin1(kDrivers) + R"(, "silence": true)"));
    int32_t transaction = 0;
    ASSERT_EQ(Link->CTIKeepAliveRequest(transaction), 0);
    // Both requests must have arrived first; otherwise the missing answers could just mean that
    // nothing had been asked yet.
    ASSERT_TRUE(Wait([&] { return ReceivedOf(1) == 1 && ReceivedOf(17) == 1; }));
    // Something the server sends regardless shows that its silence, not a slow reply, is seen.
    Server->Broadcast(256, 16, 1,
                      QStringLiteral("<CTIServer><Session><Status>Suspended</Status></Session></CTIServer>"));
    ASSERT_TRUE(Wait([&] { return Link->SessionState() == cssSuspended; }));
    EXPECT_EQ(Host.KeepAlivesAnswered.load(), 0);
    EXPECT_NE(Link->PendingTransaction(cpsRegistrationOpen), 0u) << "never confirmed";
}

TEST_F(CTILink, ASubscribedDevicesLampFollowsItsCalls) {
    ASSERT_NO_FATAL_FAILURE(StartRegistered(QStringLiteral(
        R"(, "phones": [ { "dn": "2001", "ddid": "SEP2001", "rid": "R2001" },
                         { "dn": "2002", "ddid": "SEP2002", "rid": "R2002",
                           "calls": [ { "statusCode": 3 }, { "statusCode": 2 }, { "statusCode": 1 } ] } ])")));
    TDeviceSubscription device;
    device.Tag = QStringLiteral("T2001");
    device.DN = QStringLiteral("2001");
    device.Driver = QStringLiteral("CUCM");
    ASSERT_EQ(Link->OpenDeviceSubscription({device}), 0);
    // Looks the lamp up on every call, so it can be polled before the lamp exists. The cast gives
    // null for a missing subscription and for an object of another type.
    const auto lamp = [&]() -> TCustomBLFDevice* {
        return dynamic_cast<TCustomBLFDevice*>(Link->FindSubscription(
            QStringLiteral("CUCM"), QStringLiteral("T2001"), {}, QStringLiteral("2001")));
    };
    ASSERT_TRUE(Wait([&] { return lamp() != nullptr; }));
    // The subscription named only a tag, a number and a driver, so this identifier can only have
    // come from the server's answer.
    EXPECT_EQ(lamp()->DDID(), QStringLiteral("SEP2001"));
    EXPECT_EQ(Link->PendingTransaction(cpsDeviceSubscriptionOpen), 0u) << "confirmed";

    // The first arg call fills the process, the second the state code. The call ID stays 31, so
    // all three messages are about one call that rings, connects and ends.
    const QString call =
        QStringLiteral(R"(<CTIServer><Call process="%1" callID="31" DDID="SEP2001" RID="R2001" )"
                       R"(tag="T2001" Driver="CUCM"><DN>2001</DN><Event code="%2"/>)"
                       R"(<CLI><DeviceID>3001</DeviceID></CLI></Call></CTIServer>)");
    // Process 102: the event carries the call's state.
    for (const int32_t state : {dcsRingingIn, dcsConnected}) {
        Server->Broadcast(256, 128, 1, call.arg(QStringLiteral("102")).arg(state));
        ASSERT_TRUE(Wait([&] { return lamp()->CurrentCall() && lamp()->CurrentCall()->State == state; }))
            << state;
    }
    // On hook removes the call from the device instead of leaving it there in an ended state,
    // hence the count of 0.
    Server->Broadcast(256, 128, 1, call.arg(QStringLiteral("102")).arg(int(dcsOnHook)));
    ASSERT_TRUE(Wait([&] { return lamp()->CurrentCall() == nullptr; }));
    EXPECT_EQ(lamp()->GetCallCount(), 0);

    // A resource subscription sees the scripted phone's status codes, in order.
    TDeviceSubscription resource = device;
    // The copy keeps the driver; tag, number and level change, so both subscriptions exist side by
    // side without sharing a tag.
    resource.Tag = QStringLiteral("T2002");
    resource.DN = QStringLiteral("2002");
    resource.Level = QStringLiteral("Status");
    ASSERT_EQ(Link->OpenResourceSubscription({resource}), 0);
    const auto resourceLamp = [&] {
        return dynamic_cast<TOnDemandBLFResource*>(Link->FindSubscription(
            QStringLiteral("CUCM"), QStringLiteral("T2002"), {}, QStringLiteral("2002")));
    };
    ASSERT_TRUE(Wait([&] { return resourceLamp() && resourceLamp()->StatusCode() == 1; }));
    EXPECT_EQ(resourceLamp()->RID, QStringLiteral("R2002"));
    // The lamp shows just the last code, so the order is read from what the server sent. Each code
    // is the text between code=" and the next quote: code="3" gives 3.
    QStringList codes;
    for (const TCtSimCTIMessage& m : Server->Sent())
        if (m.EventSubType == 1024)
            codes << m.XML.section(QStringLiteral("code=\""), 1).section(QLatin1Char('"'), 0, 0);
    EXPECT_EQ(codes, (QStringList{"3", "2", "1"}));
}

// A voice-mail device downloaded after a number was forwarded to it: the refresh looks every forward
// destination of the subscribed numbers up again and keeps the destinations themselves.
TEST_F(CTILink, RefreshingForwardDestinationsLooksThemUpAgain) {
    ASSERT_NO_FATAL_FAILURE(StartRegistered(
        QStringLiteral(R"(, "phones": [ { "dn": "2002", "ddid": "SEP2002", "rid": "R2002" } ])")));
    TDeviceSubscription resource;
    resource.Tag = QStringLiteral("T2002");
    resource.DN = QStringLiteral("2002");
    resource.Driver = QStringLiteral("CUCM");
    resource.Level = QStringLiteral("Status");
    ASSERT_EQ(Link->OpenResourceSubscription({resource}), 0);
    const auto lamp = [&] {
        return dynamic_cast<TOnDemandBLFResource*>(Link->FindSubscription(
            QStringLiteral("CUCM"), QStringLiteral("T2002"), {}, QStringLiteral("2002")));
    };
    // Until the subscription's result is in, the number shows the unknown placeholder.
    ASSERT_TRUE(Wait([&] { return lamp() && !lamp()->IsUnknownOnDemand(); }));

    // Empty at first, so 8000 is looked up as an ordinary number until the voice-mail device is
    // added below.
    THuntDevicesList hunts;
    G_HuntDevicesList = &hunts;
    // Resets the global pointer on every way out, a failed assertion included. Being declared
    // after hunts, it runs before the list is destroyed, so the pointer never outlives its target.
    struct TRestore {
        ~TRestore() { G_HuntDevicesList = nullptr; }
    } restore;
    // Kinds 0 and 2 get a destination and kind 1 stays empty, to show that the refresh does not
    // fill in a forward that was never set.
    lamp()->SetForwardDestination(0, QStringLiteral("8000"));
    lamp()->SetForwardDestination(2, QStringLiteral("8000"));
    ASSERT_FALSE(lamp()->ForwardDevice(0)->IsVoiceMail);
    auto* voiceMail = new TVoiceMailDevice;
    voiceMail->UniqueRef = "VM";
    voiceMail->DN = "8000";
    hunts.Add(voiceMail);

    // Cleared so that the refresh line searched for at the end can only come from the call below.
    Lines.clear();
    Link->CTIRefreshCFwdDevices();
    for (const int32_t kind : {0, 2}) {
        EXPECT_EQ(lamp()->ForwardDevice(kind)->Destination(), QStringLiteral("8000")) << kind;
        EXPECT_TRUE(lamp()->ForwardDevice(kind)->IsVoiceMail) << kind;
    }
    EXPECT_TRUE(lamp()->ForwardDevice(1)->Destination().isEmpty());
    EXPECT_TRUE(lamp()->IsForwardedToVoiceMail());
    EXPECT_TRUE(Lines.join(QLatin1Char('\n')).contains(QLatin1String("Refreshing Subscription:")))
        << Lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(CTILink, MalformedXMLChangesNothingAndTheLinkStaysUp) {
    ASSERT_NO_FATAL_FAILURE(Start(QString::fromLatin1(kDrivers) + R"(, "malformedXml": true)"));
    ASSERT_TRUE(Wait([&] { return ReceivedOf(17) == 1; }));
    // The keep-alive is answered even though the earlier XML was malformed, so the link still
    // reads the messages that follow it.
    ASSERT_NO_FATAL_FAILURE(RoundTrip());
    EXPECT_TRUE(Link->Connected());
    EXPECT_EQ(Link->SessionState(), cssUnknown);
    // Shows that a malformed session message did reach its handler and was logged. The unknown
    // state alone would look the same if nothing had arrived.
    EXPECT_TRUE(Lines.join('\n').contains(QStringLiteral("TCTIServer.ProcessEventSession")));
}

} // namespace
