// Cache entries on both client paths: what they read, the error markers' lifecycle, and the requests.

#include "PresenceDriverTestSupport.h"

#include "presence_driver/SkypeAutomation.h"

#include <QDateTime>

using namespace presencetest;

namespace {

class PersonaEntryTest : public PresenceDriverTest {};

constexpr int32_t kNotSignedIn = 0x0FFFFFFE;
constexpr int32_t kGeneralError = 0x0FFFFFFF;

} // namespace

TEST_F(PersonaEntryTest, CommunicatorEntryReadsThePresenceProperties) {
    UseCommunicator();
    SetRunning(1);
    auto ann = AddCommunicatorContact("ann@example.com", 34, "in the lab");
    ann->Friendly = "Ann Example";
    ann->SetProperty(1, 7);
    ann->SetProperty(4, "Lab");
    ann->SetProperty(5, "Ann - Away");
    ann->SetProperty(8, 3);
    ann->SetProperty(9, 4);
    // 1 March 2024 noon: 45352 days after 30 December 1899, and half a day.
    ann->SetProperty(10, QDateTime(QDate(2024, 3, 1), QTime(12, 0)));

    EXPECT_EQ(Text(GetFriendlyName(u"ann@example.com")), "Ann Example");
    EXPECT_EQ(Text(GetTooltips(u"ann@example.com")), "Ann - Away");
    EXPECT_EQ(Text(GetCustomString(u"ann@example.com")), "Lab");
    EXPECT_EQ(Text(GetStatusText(u"ann@example.com")), "Away");
    EXPECT_EQ(GetUserStatus(u"ann@example.com"), 7);
    // The Communicator path keeps the client's calendar values as they are.
    EXPECT_EQ(GetCurrentCalendarState(u"ann@example.com"), 3);
    EXPECT_EQ(GetNextCalendarState(u"ann@example.com"), 4);
    EXPECT_DOUBLE_EQ(GetNextCalendarStateTime(u"ann@example.com"), 45352.5);
    EXPECT_EQ(GetStatus(u"ann@example.com"), 34);
    EXPECT_EQ(Text(GetNotes(u"ann@example.com")), "in the lab");
    EXPECT_EQ(Text(GetStatusAndNotes(u"ann@example.com")), "34;in the lab");
    EXPECT_EQ(CachedContactCount(), 1);
    EXPECT_EQ(CapturedLog::Matching("Exception"), QStringList());

    // A status change reaches the refreshing exports on the next call.
    ann->SetProperty(0, 2);
    ann->SetProperty(3, "");
    EXPECT_EQ(Text(GetStatusAndNotes(u"ANN@example.com")), "2;");
    EXPECT_EQ(CachedContactCount(), 1);
}

TEST_F(PersonaEntryTest, UserCustomStatusTakesTheCustomNoteOnlyWithoutANote) {
    UseCommunicator();
    SetRunning(1);
    struct Case {
        int32_t Status;
        const char* Note;
        const char* CustomNote;
        const char* Expected;
    } cases[] = {{178, "", "Gone fishing", "Gone fishing"},
                 {178, "At lunch", "Gone fishing", "At lunch"},
                 {2, "", "Gone fishing", ""}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expected);
        const QString address = QStringLiteral("c%1@example.com").arg(n++);
        auto contact = AddCommunicatorContact(address, c.Status, c.Note);
        contact->SetProperty(6, c.CustomNote);
        EXPECT_EQ(Text(GetNotes(U(address))), c.Expected);
    }
}

TEST_F(PersonaEntryTest, NotSignedInMarkerStaysUntilTheEntryIsInitialisedAgain) {
    UseLync();
    auto ann = AddLyncContact("ann@example.com", 3500, "note");
    auto& client = *UC->OfficeIntegration->Client;

    // A client that is not signed in gives no contact and the marker.
    client.StateValue = 2;
    EXPECT_EQ(GetStatus(u"ann@example.com"), kNotSignedIn);
    EXPECT_EQ(Text(GetStatusAndNotes(u"ann@example.com")), "268435454;");
    EXPECT_EQ(Text(GetNotes(u"ann@example.com")), "");

    client.StateValue = 3;
    EXPECT_EQ(GetStatus(u"ann@example.com"), 2);
    EXPECT_EQ(Text(GetStatusAndNotes(u"ann@example.com")), "2;note");

    // The status read fails while the client is signed out: the marker, with the client's state logged.
    ann->Failing = {0};
    client.StateValue = 2;
    CapturedLog::Clear();
    EXPECT_EQ(GetStatus(u"ann@example.com"), kNotSignedIn);
    EXPECT_EQ(CapturedLog::Matching("Unable to get contact status, not signed in. Current state: 2").size(),
              1);

    // Reading works again, but the marker stays on the initialised entry...
    ann->Failing.clear();
    ann->Info[0] = QVariant::fromValue<qlonglong>(6500);
    client.StateValue = 3;
    EXPECT_EQ(GetStatus(u"ann@example.com"), kNotSignedIn);
    EXPECT_EQ(Text(GetStatusAndNotes(u"ann@example.com")), "268435454;");
    EXPECT_EQ(Text(GetNotes(u"ann@example.com")), "");

    // ...until an entry export initialises it again.
    GetFriendlyName(u"ann@example.com");
    EXPECT_EQ(GetStatus(u"ann@example.com"), 10);
    EXPECT_EQ(Text(GetStatusAndNotes(u"ann@example.com")), "10;note");
    EXPECT_EQ(CapturedLog::Matching("Skype SipUri: ann@example.com, Raw Avail: 6500, Status: 10").size(), 5);
}

TEST_F(PersonaEntryTest, CommunicatorReadFailureMarkersDependOnWhatTheLyncClientSays) {
    UseCommunicator();
    SetRunning(1);
    struct Case {
        const char* Name;
        bool LyncAvailable;
        int32_t LyncState;
        int32_t Status;
        int32_t AfterRecovery;
        int PropertyReads; // of the call after recovery
    } cases[] = {
        // The general error forces a fresh initialisation on the next fetch (eight properties, then the
        // update's two), which clears it.
        {"no Lync client at all", false, 3, kGeneralError, 2, 10},
        // The entry stays initialised: one update, and the marker stays.
        {"a Lync client that is signed out", true, 0, kNotSignedIn, kNotSignedIn, 2},
        {"a Lync client that is signed in", true, 3, 0, 2, 2}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        UC->Available = c.LyncAvailable;
        UC->OfficeIntegration->Client->StateValue = c.LyncState;
        venlow::TSkypeAutomation::Reset();
        const QString address = QStringLiteral("r%1@example.com").arg(n++);
        auto contact = AddCommunicatorContact(address, 2, "note");
        ASSERT_EQ(GetStatus(U(address)), 2);

        contact->FailProperties = true;
        EXPECT_EQ(GetStatus(U(address)), c.Status);
        EXPECT_EQ(Text(GetNotes(U(address))), "");

        contact->FailProperties = false;
        const int reads = contact->PropertyReads;
        EXPECT_EQ(GetStatus(U(address)), c.AfterRecovery);
        EXPECT_EQ(contact->PropertyReads - reads, c.PropertyReads);
    }
}

TEST_F(PersonaEntryTest, LyncEntryRereadsItsValuesAndConvertsCalendarStates) {
    UseLync();
    auto ann = AddLyncContact("ann@example.com", 9500);
    ann->Info[10] = "Ann Example";
    ann->Info[23] = "Presenting";
    ann->Info[28] = 2;
    ann->Info[29] = 3;
    ann->Info[30] = 45352.25;
    EXPECT_EQ(Text(GetFriendlyName(u"ann@example.com")), "Ann Example");
    EXPECT_EQ(Text(GetCustomString(u"ann@example.com")), "Presenting");
    EXPECT_EQ(GetCurrentCalendarState(u"ann@example.com"), 5);
    EXPECT_EQ(GetNextCalendarState(u"ann@example.com"), 4);
    EXPECT_DOUBLE_EQ(GetNextCalendarStateTime(u"ann@example.com"), 45352.25);
    EXPECT_EQ(GetStatus(u"ann@example.com"), 114);

    // A display name that cannot be read is empty, silently; a calendar state that cannot be read is the
    // getter's failure result, logged.
    ann->Failing = {10, 28};
    CapturedLog::Clear();
    EXPECT_EQ(Text(GetFriendlyName(u"ann@example.com")), "");
    EXPECT_EQ(CapturedLog::Matching("GetFriendlyName"), QStringList());
    EXPECT_EQ(GetCurrentCalendarState(u"ann@example.com"), 0);
    EXPECT_EQ(
        CapturedLog::Matching("\"Exception\",\"PersonaEntry\",\"TPersonaEntry.GetCurrentCalendarState\"")
            .size(),
        1);
    EXPECT_EQ(CapturedLog::Matching("DebugCode: 130").size(), 1);
}

TEST_F(PersonaEntryTest, LyncInstantMessageGoesToTheSipAddress) {
    UseLync();
    AddLyncContact("ann@example.com", 3500);
    EXPECT_EQ(StartInstantMessage(u"ann@example.com"), 0);
    auto& automation = *UC->OfficeIntegration->Automation;
    ASSERT_EQ(automation.Conversations.size(), 1u);
    EXPECT_EQ(automation.Conversations[0].first, 1);
    EXPECT_EQ(automation.Conversations[0].second, QStringList{"sip:ann@example.com"});
    // The contact itself is looked up by the address as given.
    EXPECT_EQ(UC->OfficeIntegration->Client->Manager->Lookups, std::vector<QString>{"ann@example.com"});
    using Query = std::pair<QString, int32_t>;
    EXPECT_EQ(UC->OfficeIntegration->InterfaceQueries,
              (std::vector<Query>{{"15.0.0.0", 1}, {"15.0.0.0", 2}}));

    automation.OpensWindow = false;
    EXPECT_EQ(StartInstantMessage(u"ann@example.com"), -3);
    // The contact-list requests are the Communicator client's only.
    EXPECT_EQ(AddToContactList(u"ann@example.com"), -3);
    EXPECT_EQ(StartInstantMessage(u"nobody@example.com"), -3);
    EXPECT_EQ(CapturedLog::Matching("\"TPersonaEntry.StartIM\",\"No contact available\"").size(), 1);
}

TEST_F(PersonaEntryTest, WithoutAnAPITheCommunicatorPathServesButChangesNoContactList) {
    SetRunning(1);
    AddCommunicatorContact("ann@example.com", 10, "busy");
    EXPECT_EQ(Text(GetStatusAndNotes(u"ann@example.com")), "10;busy");
    EXPECT_EQ(venlow::SelectedAPI(), "");
    EXPECT_EQ(AddToContactList(u"ann@example.com"), -3);
    EXPECT_EQ(RemoveFromContactList(u"ann@example.com"), -3);
    EXPECT_TRUE(Communicator->Private->Added.empty());
    EXPECT_TRUE(Communicator->Messenger->ContactList->Removed.empty());
}
