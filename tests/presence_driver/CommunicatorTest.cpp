// The Communicator client: starting the client and signing in at most once across reloads, the window
// handle, finding contacts, and the requests that refuse the user's own contact.

#include "PresenceDriverTestSupport.h"

#include "presence_driver/Communicator.h"

using namespace presencetest;
using venlow::TCommunicator;

namespace {

// Runs every test with Communicator as the chosen client. The tests set up the fake client first
// and then call the driver, through its exports or through TCommunicator directly.
class CommunicatorTest : public PresenceDriverTest {
public:
    // The four integers that GetWindHandle reads and writes back, wrapped so that a whole set can
    // be compared in one expectation.
    struct Values {
        int32_t V[4];
        bool operator==(const Values& o) const { return std::equal(V, V + 4, o.V); }
    };

protected:
    void SetUp() override {
        PresenceDriverTest::SetUp();
        UseCommunicator();
    }

    // Messenger and service report the same status.
    void SetClientStatus(int32_t status) {
        // The cast is unchecked and takes the first service in the list, so this may only be
        // called while that item is a FakeService.
        Communicator->Messenger->Status = status;
        std::static_pointer_cast<fakes::FakeService>(Communicator->Messenger->ServiceList->Items[0])
            ->StatusValue = status;
    }

    // Passes the addresses of the caller's own values. A second call with the same object
    // therefore starts from what the first call wrote.
    int32_t WindHandle(Values& values) {
        return GetWindHandle(&values.V[0], &values.V[1], &values.V[2], &values.V[3]);
    }
};

// Lets GoogleTest print a failed comparison as, for example, 1/1/0/0. It stands in the same
// namespace as the fixture so that argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const CommunicatorTest::Values& v) {
    return os << v.V[0] << "/" << v.V[1] << "/" << v.V[2] << "/" << v.V[3];
}

} // namespace

// The driver's memory across a reload lies in the four integers the caller keeps. In the first row
// 0/0/-1/-1 becomes 1/1/0/0 with one creation and one sign-in. After the reload those values make
// the call return -1, and neither count rises.
TEST_F(CommunicatorTest, StartsAndSignsInAtMostOnceWhileTheCallerKeepsTheValues) {
    // What one call must leave behind. Creates and SignIns are totals since the fake was made, not
    // per call: a 2 after the reload means one further creation.
    struct Phase {
        Values Out;
        int32_t Result;
        int Creates;
        int SignIns;
    };
    struct Case {
        const char* Name;
        int Running;
        int32_t Status;
        Values In;
        Phase First;
        Phase AfterReload; // called again with First.Out, the client unchanged
    } cases[] = {
        {"not running: started once, sign-in tried once",
         0,
         1,
         {{0, 0, -1, -1}},
         {{{1, 1, 0, 0}}, 4242, 1, 1},
         {{{1, 1, 0, 0}}, -1, 1, 1}},
        {"running but signed out: one sign-in",
         1,
         1,
         {{0, 0, -1, -1}},
         {{{0, 1, 1, 0}}, 4242, 1, 1},
         {{{0, 1, 1, 0}}, 4242, 2, 1}},
        {"running and signed in",
         1,
         2,
         {{0, 0, -1, -1}},
         {{{0, 0, 1, 1}}, 4242, 1, 0},
         {{{0, 0, 1, 1}}, 4242, 2, 0}},
        {"was running, has stopped: not restarted",
         0,
         1,
         {{0, 0, 1, 1}},
         {{{0, 0, 1, 0}}, -1, 0, 0},
         {{{0, 0, 1, 0}}, -1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new fake per row starts the counters at zero. The reload comes after the fake is in
        // place and makes the driver let go of the client it held for the row before.
        Communicator = std::make_shared<fakes::FakeCommunicatorAPI>();
        venlow::SetCommunicatorAPI(Communicator);
        SetClientStatus(c.Status);
        SetRunning(c.Running);
        Reload();

        // One copy serves both calls, as a caller would keep it while the driver is unloaded and
        // loaded again. Resetting it in between would make the second call look like a first
        // start.
        Values values = c.In;
        EXPECT_EQ(WindHandle(values), c.First.Result);
        EXPECT_EQ(values, c.First.Out);
        EXPECT_EQ(Communicator->CreateCalls, c.First.Creates);
        EXPECT_EQ(Communicator->Messenger->AutoSigninCalls, c.First.SignIns);

        Reload();
        CapturedLog::Clear();
        EXPECT_EQ(WindHandle(values), c.AfterReload.Result);
        EXPECT_EQ(values, c.AfterReload.Out);
        EXPECT_EQ(Communicator->CreateCalls, c.AfterReload.Creates);
        EXPECT_EQ(Communicator->Messenger->AutoSigninCalls, c.AfterReload.SignIns);
        // Picks out the row where the client is not running and the values are still fresh. The
        // last row also has no running client, but its third value is 1 on entry.
        if (c.Running == 0 && c.In.V[0] == 0 && c.In.V[2] == -1) {
            EXPECT_EQ(CapturedLog::Matching("Cannot initialise").size(), 1);
        }
    }
}

// Takes the failures from the innermost outwards: a window without a readable handle, a messenger
// without a window, and no client. Each returns -1 but logs its own message, so the log is cleared
// before each call.
TEST_F(CommunicatorTest, ReportsTheWindowHandleOrWhyThereIsNone) {
    SetRunning(1);
    Values values{{0, 0, -1, -1}};
    EXPECT_EQ(WindHandle(values), 4242);
    EXPECT_EQ(
        CapturedLog::Matching("Messenger window handle:"),
        QStringList{"\"Communicator\",\"TCommunicator.GetWindHandle\",\"Messenger window handle:4242\""});
    EXPECT_EQ(CapturedLog::Matching("Succeeded"),
              QStringList{"\"Communicator\",\"TCommunicator.Initialize\",\"Succeeded\""});

    // A window whose handle cannot be read: -1, logged, and the values still go back (unchanged, as the
    // messenger is held already).
    std::static_pointer_cast<fakes::FakeWindow>(Communicator->Messenger->WindowObject)->Fail = true;
    CapturedLog::Clear();
    values = {{0, 0, -1, -1}};
    EXPECT_EQ(WindHandle(values), -1);
    EXPECT_EQ(values, (Values{{0, 0, -1, -1}}));
    EXPECT_EQ(CapturedLog::Matching("Unable to retrieve messenger window handle").size(), 1);
    EXPECT_EQ(CapturedLog::Matching("Messenger window handle:-1").size(), 1);

    Communicator->Messenger->WindowObject = nullptr;
    CapturedLog::Clear();
    EXPECT_EQ(WindHandle(values), -1);
    // The closing quote is part of the pattern. Without it, the longer message about the window
    // handle would match too.
    EXPECT_EQ(CapturedLog::Matching("\"Unable to retrieve messenger window\"").size(), 1);

    // No client at all.
    Communicator->Available = false;
    // Without the reload the driver would go on using the messenger it already holds and would not
    // notice that the client is no longer available.
    Reload();
    CapturedLog::Clear();
    values = {{0, 0, -1, -1}};
    EXPECT_EQ(WindHandle(values), -1);
    // Only the third value changes, from -1 to 1, as it does for a client found running in the
    // start and sign-in test. The fourth stays at -1.
    EXPECT_EQ(values, (Values{{0, 0, 1, -1}}));
    EXPECT_EQ(CapturedLog::Matching("Communicator could not be initialized").size(), 1);
    EXPECT_EQ(
        CapturedLog::Matching("\"TCommunicator.GetWindHandle\",\"Unable to retrieve messenger interface\"")
            .size(),
        1);
    // Missing integers are refused before anything is done.
    EXPECT_EQ(GetWindHandle(nullptr, &values.V[1], &values.V[2], &values.V[3]), -1);
}

// The result tells the refusals apart: -3 for the user's own contact or for no contact, and 0 when
// the request may go on.
TEST_F(CommunicatorTest, ValidateRequestRefusesTheUsersOwnContact) {
    SetRunning(1);
    // Mixed case on purpose: the lower-case and the upper-case row both differ from it, so neither
    // could match without case folding.
    Communicator->Messenger->MySignin = "Operator@Example.COM";
    TCommunicator* communicator = TCommunicator::Instance();
    ASSERT_NE(communicator, nullptr);
    struct Case {
        const char* Signin;
        int32_t Result;
    } cases[] = {{"operator@example.com", -3},
                 {"OPERATOR@EXAMPLE.COM", -3},
                 {"colleague@example.com", 0},
                 // Only ASCII letters fold.
                 {"Operator@Example.COM\u00c9", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Signin);
        EXPECT_EQ(communicator->ValidateRequest(std::make_shared<fakes::FakePlainContact>(c.Signin, 2)),
                  c.Result);
    }
    EXPECT_EQ(communicator->ValidateRequest(nullptr), -3);

    // Through the export: no window is opened with oneself.
    AddCommunicatorContact("operator@example.com", 2);
    AddCommunicatorContact("colleague@example.com", 2);
    EXPECT_EQ(StartInstantMessage(u"OPERATOR@example.com"), -3);
    EXPECT_TRUE(Communicator->Messenger->InstantMessages.empty());
    // The counterpart to the refusal: a colleague gets exactly one window, and it is opened with
    // the very contact object the messenger lists.
    EXPECT_EQ(StartInstantMessage(u"colleague@example.com"), 0);
    ASSERT_EQ(Communicator->Messenger->InstantMessages.size(), 1u);
    EXPECT_EQ(Communicator->Messenger->InstantMessages[0],
              Communicator->Messenger->Contacts.at("colleague@example.com"));
}

// The contact passed in is a valid one, so -2 can only come from the missing messenger. Instance
// still returns a usable object when the client cannot be created.
TEST_F(CommunicatorTest, ValidateRequestWithoutAMessengerIsMinusTwo) {
    SetRunning(0);
    Communicator->Available = false;
    TCommunicator* communicator = TCommunicator::Instance();
    EXPECT_EQ(communicator->ValidateRequest(std::make_shared<fakes::FakePlainContact>("a@example.com", 2)),
              -2);
    EXPECT_EQ(
        CapturedLog::Matching("\"TCommunicator.ValidateRequest\",\"Unable to retrieve messenger interface\"")
            .size(),
        1);
}

// OnlyWithoutService makes the fake answer only a lookup without a service id. The recorded calls
// show the order: first with the id, then again with an empty one.
TEST_F(CommunicatorTest, FindContactRetriesWithoutTheServiceId) {
    SetRunning(1);
    Communicator->Messenger->OnlyWithoutService = true;
    auto contact = AddCommunicatorContact("ann@example.com", 2);
    TCommunicator* communicator = TCommunicator::Instance();
    EXPECT_EQ(communicator->FindContact("ann@example.com"), contact);
    using Call = std::pair<QString, QString>;
    EXPECT_EQ(Communicator->Messenger->GetContactCalls,
              (std::vector<Call>{{"ann@example.com", fakes::kServiceId}, {"ann@example.com", ""}}));

    // Clears the recorded calls and the log, so that the next checks prove an empty address ends
    // the search at once, with no lookup and no log line.
    Communicator->Messenger->GetContactCalls.clear();
    CapturedLog::Clear();
    EXPECT_EQ(communicator->FindContact(""), nullptr);
    EXPECT_TRUE(Communicator->Messenger->GetContactCalls.empty());
    EXPECT_TRUE(CapturedLog::Lines().isEmpty());

    EXPECT_EQ(communicator->FindContact("nobody@example.com"), nullptr);
    EXPECT_EQ(CapturedLog::Lines(),
              QStringList{"\"Communicator\",\"TCommunicator.FindContact\",\"Unable to retrieve contact\""});
}

// Neither item counts as the messenger's service: the first has the id in another letter case, the
// second is no service object at all.
TEST_F(CommunicatorTest, AMessengerWithoutAnAcceptedServiceFindsNothing) {
    SetRunning(1);
    Communicator->Messenger->ServiceList->Items = {
        std::make_shared<fakes::FakeService>("{83d4679f-b6d7-11d2-bf36-00c04fb90a03}", 2), // case differs
        std::make_shared<fakes::FakeWindow>(1)};                                           // not a service
    // The contact does exist in the messenger's directory, so the null result below is due to the
    // missing service and not to an unknown address.
    AddCommunicatorContact("ann@example.com", 2);
    TCommunicator* communicator = TCommunicator::Instance();
    EXPECT_EQ(communicator->GetMessengerService(), nullptr);
    CapturedLog::Clear();
    EXPECT_EQ(communicator->FindContact("ann@example.com"), nullptr);
    EXPECT_EQ(CapturedLog::Lines(),
              (QStringList{
                  "\"Communicator\",\"TCommunicator.FindContact\",\"Unable to retrieve messenger service\"",
                  "\"Communicator\",\"TCommunicator.FindContact\",\"Unable to retrieve contact\""}));
    // Adding needs the service id as well. It is refused before the client is asked, which the
    // empty list of added contacts confirms.
    EXPECT_EQ(communicator->AddToContacts("ann@example.com"), -3);
    EXPECT_TRUE(Communicator->Private->Added.empty());
}

// Adding hands the client an address together with the service id, while removing hands it the
// contact object. The fakes record both, so the test can check exactly what arrived.
TEST_F(CommunicatorTest, AddsAndRemovesContactsThroughTheExports) {
    SetRunning(1);
    auto contact = AddCommunicatorContact("ann@example.com", 2);
    EXPECT_EQ(AddToContactList(u"ann@example.com"), 0);
    ASSERT_EQ(Communicator->Private->Added.size(), 1u);
    EXPECT_EQ(Communicator->Private->Added[0].first, "ann@example.com");
    EXPECT_EQ(Communicator->Private->Added[0].second, QVariant(fakes::kServiceId));

    EXPECT_EQ(RemoveFromContactList(u"ann@example.com"), 0);
    ASSERT_EQ(Communicator->Messenger->ContactList->Removed.size(), 1u);
    EXPECT_EQ(Communicator->Messenger->ContactList->Removed[0], contact);

    // A contact the client does not know: no entry contact, nothing asked of the client.
    EXPECT_EQ(AddToContactList(u"nobody@example.com"), -3);
    EXPECT_EQ(RemoveFromContactList(u"nobody@example.com"), -3);
    // Both counts still stand at 1 from the successful calls above, so the refused requests did
    // not reach the client.
    EXPECT_EQ(Communicator->Private->Added.size(), 1u);
    EXPECT_EQ(Communicator->Messenger->ContactList->Removed.size(), 1u);
    EXPECT_EQ(CapturedLog::Matching("\"TPersonaEntry.AddToContactList\",\"No contact available\"").size(), 1);
}
