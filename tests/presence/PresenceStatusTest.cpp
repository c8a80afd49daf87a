/*
 * Checks how a presence status turns its source's code into a text, an icon slot and an
 * availability, and what a change does elsewhere: to the index of unavailable contacts' numbers,
 * to the screen refreshes and to the next time the source is asked. The tests add statuses to a
 * recording contact, set flags on the shared presence fake and read the results back. A manual
 * clock fixes the time, so days and refresh times are exact. The later tests cover the own status,
 * driven by a definition, an alternate number and a do-not-disturb mark.
 */
#include "PresenceTestSupport.h"
#include "directory/ContactDisplay.h"
#include "platform/Clock.h"
#include "session/download/QelPresenceStatus.h"

#include <QLocale>

namespace {

using presencetest::FakeDriver;
using presencetest::PresenceTest;
using presencetest::RecordingContact;

// Slot n of the image set is image 100 + n, so an image index names its slot.
TPresenceImageSet Images() {
    TPresenceImageSet images{};
    for (size_t slot = 0; slot < images.size(); ++slot)
        images[slot] = int32_t(100 + slot);
    return images;
}
// Reverses the numbering of Images(): image 103 is slot 3. A negative image means no icon and
// becomes -1.
int32_t SlotOf(int32_t image) {
    return image < 0 ? -1 : image - 100;
}

const QDateTime kNow(QDate(2024, 5, 14), QTime(10, 0)); // a Tuesday

class PresenceStatus : public PresenceTest {
protected:
    void SetUp() override {
        PresenceTest::SetUp();
        // The clock is set globally but Clock is a member of the fixture, so TearDown has to take
        // it out before the fixture is destroyed.
        platform::SetClock(&Clock);
    }
    void TearDown() override {
        platform::SetClock(nullptr);
        PresenceTest::TearDown();
    }
    // A remote status that can subscribe: its source configured, its driver active, its address valid.
    TXMPPPresenceStatus* SubscribableRemote(RecordingContact& contact) {
        auto* status = contact.AddStatus<TXMPPPresenceStatus>(Images());
        status->SetDriver(&Driver);
        status->SetAddress("ann@example.org", true);
        return status;
    }
    FakeDriver Driver;
    platform::TManualClock Clock{0, kNow};
};

// Per kind of status, previous code, code and whether its source is connected: the code's log name, the
// text and icon slot shown, and the availability answers.
TEST_F(PresenceStatus, CodesMeanTheirNamesTextsIconsAndAvailability) {
    struct TRow {
        const char* Kind;
        int32_t Previous, Code;
        bool Connected;
        const char* LogName;
        const char* Text;
        int32_t Slot;
        // These two are not opposites: remote code 16 gives false for both, while the calendar's
        // unknown code -1 counts as available.
        bool Available, UnavailableCode;
    } rows[] = {
        {"remote", -2, 1, true, "cpAvailable", "Online", 5, true, false},
        {"remote", -2, 4, true, "cpBusy", "Busy", 3, false, true},
        {"remote", -2, 8, true, "cpDnd", "Do Not Disturb", 0, false, true},
        {"remote", -2, 0, true, "cpOffline", "Offline", 10, false, true},
        {"remote", -2, 16, true, "cpOther", "Other", 6, false, false},
        {"remote", 4, -2, true, "cpNotSubscribed", "", -1, false, false},
        {"remote", -2, -1, true, "cpUnknown", "Unknown", 9, false, false},
        {"remote", -2, 3, true, "Unknown(3)", "", -1, false, false},
        {"remote", -2, 4, false, "cpBusy", "Unable to connect to server.", -1, false, true},
        {"skype", 10, 162, true, "MISTATUS_MAY_BE_AVAILABLE", "Busy", 8, false, true},
        {"skype", 2, 162, true, "MISTATUS_MAY_BE_AVAILABLE", "Inactive", 7, false, true},
        {"skype", 0, 2, true, "MISTATUS_ONLINE", "Available", 5, true, false},
        {"skype", 0, 50, true, "MISTATUS_ON_THE_PHONE", "In a call", 3, false, true},
        {"skype", 0, 98, true, "MISTATUS_OUT_OF_OFFICE", "Out of office", 10, false, true},
        {"skype", 0, 0x0FFFFFFF, true, "MISTATUS_ERROR", "Unknown", 9, false, true},
        {"skype", 0, 999, true, "Unknown(999)", "Unknown", 9, false, true},
        {"skype", 10, -2, true, "Unknown(-2)", "Unknown", -1, false, false},
        {"calendar", -2, 0, true, "CALENDAR_STATUS_FREE", "Free", 5, true, false},
        {"calendar", -2, 1, true, "CALENDAR_STATUS_TENTATIVE", "Tentative", 13, false, true},
        {"calendar", -2, 3, true, "CALENDAR_STATUS_OUTOFOFFICE", "Out of office", 12, false, true},
        {"calendar", -2, 4, true, "CALENDAR_STATUS_WORKINGELSEWHERE", "Unknown", 9, false, true},
        {"calendar", -2, -1, true, "CALENDAR_STATUS_UNKNOWN", "Unknown", 9, true, false},
        {"calendar", -2, 2, false, "CALENDAR_STATUS_BUSY", "", -1, false, true},
    };
    for (const TRow& row : rows) {
        const QString kind = row.Kind;
        RecordingContact contact("C1");
        TCustomPresenceStatus* status = nullptr;
        if (kind == "remote")
            status = contact.AddStatus<TXMPPPresenceStatus>(Images());
        else if (kind == "skype")
            status = contact.AddStatus<TSkypePresenceStatus>(Images());
        else
            status = contact.AddStatus<TCalendarPresenceStatus>(Images());
        // A lost connection takes the icon away but not the meaning of the code: remote code 4 is
        // still cpBusy and an unavailable code, yet the text is "Unable to connect to server.",
        // and a calendar status shows an empty text.
        Presence.ServerReady = row.Connected;
        Presence.CalendarConnected = row.Connected;
        // The previous code is set first because the step itself can matter: 162 reads "Busy" in
        // slot 8 when it follows 10, but "Inactive" in slot 7 when it follows 2.
        status->SetStatusCode(row.Previous);
        status->SetStatusCode(row.Code);
        const QString what = kind + " " + QString::number(row.Previous) + "->" + QString::number(row.Code);
        EXPECT_EQ(status->StatusCode(), row.Code) << what.toStdString();
        EXPECT_EQ(status->StatusCodeToText(row.Code), row.LogName) << what.toStdString();
        EXPECT_EQ(status->GetStatusText(), row.Text) << what.toStdString();
        EXPECT_EQ(SlotOf(status->GetImageIndex()), row.Slot) << what.toStdString();
        // The source's presence pictures hold one for every slot its statuses select.
        if (row.Slot >= 0)
            EXPECT_NE(GP_PresenceImageSet(status->DriverType())[size_t(row.Slot)], ciNone)
                << what.toStdString();
        EXPECT_EQ(status->IsAvailable(), row.Available) << what.toStdString();
        EXPECT_EQ(status->IsUnavailableCode(row.Code), row.UnavailableCode) << what.toStdString();
    }
}

// The client's test reads the stored code: one that never reported makes nobody unavailable.
TEST_F(PresenceStatus, InstantMessagingUnavailabilityDependsOnTheStoredCode) {
    RecordingContact contact("C1");
    auto* status = contact.AddStatus<TSkypePresenceStatus>(Images());
    status->SetStatusCode(0);
    // The same argument 10 gives false with 0 stored and true with 34 stored. The argument still
    // counts, since 2 gives false with 34 stored as well.
    EXPECT_FALSE(status->IsUnavailableCode(10));
    status->SetStatusCode(34);
    EXPECT_TRUE(status->IsUnavailableCode(10));
    EXPECT_FALSE(status->IsUnavailableCode(2));
}

// A contact with three of its seven number slots filled: its rows are listed while it counts as
// unavailable, under their reduced numbers.
TEST_F(PresenceStatus, StatusNumberIndexFollowsTheContactsAvailability) {
    G_FullLoggingOn = true;
    RecordingContact contact("C1", "Ann", "Smith");
    // Lookups below use the reduced form: " 2001 " loses its blanks and "07700-900123" its hyphen.
    // The international number is also found when asked for with its blanks and brackets.
    contact.AddRow(1, " 2001 ");
    contact.AddRow(3, "07700-900123");
    contact.AddRow(5, "+44 (20) 7946 0000");
    TXMPPPresenceStatus* remote = SubscribableRemote(contact);
    ASSERT_TRUE(contact.HasUnavailablePresence()); // not subscribed yet

    remote->SetStatusCode(4);
    EXPECT_EQ(StatusNumbers.GetCount(), 3);
    EXPECT_EQ(StatusNumbers.FindContact("2001"), &contact);
    EXPECT_EQ(StatusNumbers.FindContact("07700900123"), &contact);
    EXPECT_EQ(StatusNumbers.FindContact("+44 (20) 7946 0000"), &contact);
    EXPECT_TRUE(Traced(R"("TCustomPresenceStatus.SetStatusCode","Contact:C1","OldStatus:cpNotSubscribed",)"
                       R"("NewStatus:cpBusy")"));

    remote->SetStatusCode(2); // still unavailable: listed once
    EXPECT_EQ(StatusNumbers.GetCount(), 3);
    remote->SetStatusCode(1);
    EXPECT_EQ(StatusNumbers.GetCount(), 0);
    remote->SetStatusCode(8);
    EXPECT_EQ(StatusNumbers.GetCount(), 3);

    // Busy in the calendar as well: available on the server, the contact still counts as unavailable.
    Presence.CalendarConnected = true;
    auto* calendar = contact.AddStatus<TCalendarPresenceStatus>(Images());
    calendar->SetDriver(&Driver);
    calendar->SetAddress("ann@example.org", true);
    calendar->SetStatusCode(2);
    // Code 1 took the rows out of the index before; now the calendar's code 2 keeps all three
    // listed until it turns to 0.
    remote->SetStatusCode(1);
    EXPECT_EQ(StatusNumbers.GetCount(), 3);
    calendar->SetStatusCode(0);
    EXPECT_EQ(StatusNumbers.GetCount(), 0);
}

// Changes bracketed by an update reach the screen once, at the outermost end; an unmatched end leaves
// the count at 0, so that the next change refreshes at once.
TEST_F(PresenceStatus, UpdatesRefreshOnceAndTheCountNeverGoesBelowZero) {
    RecordingContact contact("C1");
    TXMPPPresenceStatus* status = SubscribableRemote(contact);
    // Counting from here leaves out refreshes that the setup may have caused.
    const int32_t before = contact.Refreshes(status);
    status->BeginUpdate();
    status->BeginUpdate();
    status->SetStatusCode(1);
    status->SetStatusCode(4);
    status->SetNote("Back at 3");
    // The inner end brings the count from 2 to 1, so the two codes and the note are still held
    // back.
    status->EndUpdate();
    EXPECT_EQ(contact.Refreshes(status), before);
    status->EndUpdate();
    EXPECT_EQ(contact.Refreshes(status), before + 1);

    // The count is already 0, and this end neither lowers it nor refreshes: the next note brings
    // the total to before + 2, not + 3.
    status->EndUpdate();
    EXPECT_EQ(status->UpdateCount(), 0);
    status->SetNote("Out");
    EXPECT_EQ(contact.Refreshes(status), before + 2);
    status->SetNote("Out"); // no change, no refresh
    EXPECT_EQ(contact.Refreshes(status), before + 2);
}

TEST_F(PresenceStatus, ActivityTextsBecomeTheNoteAndTheActivityCode) {
    struct TRow {
        QStringList Texts;
        const char* Note;
        int32_t Code;
    } rows[] = {
        {{"idle"}, "Idle\r\n", 4},
        {{"In a meeting", "ON A CALL"}, "In a meeting\r\nOn the phone\r\n", 1},
        {{"On the phone", "Presenting", "Idle"}, "On the phone\r\nPresenting\r\nIdle\r\n", 8},
        {{"Lunch with Bob"}, "Lunch with Bob\r\n", 0},
        {{}, "", 0},
    };
    // Known texts are matched whatever their case and written in one fixed form, so "ON A CALL"
    // becomes "On the phone". "Lunch with Bob" is kept as it came and leaves the code at 0. Each
    // line of the note ends with CR LF. The last text does not decide the code: "idle" alone gives
    // 4, but behind two others the result is 8.
    for (const TRow& row : rows) {
        RecordingContact contact("C1");
        auto* status = contact.AddStatus<TXMPPPresenceStatus>(Images());
        status->ApplyActivityTexts(row.Texts);
        EXPECT_EQ(status->Note(), row.Note) << row.Texts.join('|').toStdString();
        EXPECT_EQ(status->ActivityStatusCode(), row.Code) << row.Texts.join('|').toStdString();
    }
}

// Asked again at once until the address is read and after the driver reconnected; a remote status the
// server pushes to is not asked before tomorrow.
TEST_F(PresenceStatus, RefreshTimeFollowsTheAddressTheConnectionAndTheSubscription) {
    Presence.EngineConnection = 1;
    RecordingContact contact("C1");
    auto* status = contact.AddStatus<TXMPPPresenceStatus>(Images());
    // The status's connection number has to equal the engine's, or the refresh time set on it is
    // overruled, as the step to connection 2 shows.
    status->ConnectionNumber = 1;
    // A time one day back has already passed, so the status is due at once.
    EXPECT_EQ(status->GetNextRefreshTime(), kNow.addDays(-1)); // address not read

    status->SetAddress("ann@example.org", true);
    const QDateTime later = kNow.addSecs(300);
    status->SetNextRefreshTime(later);
    EXPECT_EQ(status->GetNextRefreshTime(), later);
    Presence.EngineConnection = 2;
    EXPECT_EQ(status->GetNextRefreshTime(), kNow.addDays(-1));
    // With the numbers equal again the address decides: it is read but not valid, which puts the
    // next attempt off by a full day, to 15 May 10:00. Subscribing gives the start of that day
    // instead, 15 May 00:00.
    status->ConnectionNumber = 2;
    status->SetAddress("not an address", false);
    EXPECT_EQ(status->GetNextRefreshTime(), kNow.addDays(1));
    status->Subscribing = true;
    EXPECT_EQ(status->GetNextRefreshTime(), QDateTime(QDate(2024, 5, 15), QTime(0, 0)));
}

TEST_F(PresenceStatus, CalendarUntilTextsNameTheDayOnlyWhenItIsNotToday) {
    const QLocale saved;
    // Day and month names depend on the default locale, which the whole process shares, so it is
    // fixed here and put back at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    Presence.CalendarConnected = true;
    RecordingContact contact("C1");
    auto* status = contact.AddStatus<TCalendarPresenceStatus>(Images());
    EXPECT_EQ(status->IconText(), "Calendar Icon");
    // The free/busy text begins at Monday 00:00 of the current week, which for Tuesday 14 May is
    // 13 May, and has slots of 30 minutes.
    EXPECT_EQ(status->FreeBusyStart(), QDateTime(QDate(2024, 5, 13), QTime(0, 0))); // Monday
    EXPECT_EQ(status->FreeBusyInterval(), 30);
    status->SetStatusCode(2);
    EXPECT_EQ(status->GetStatusText(), "Busy");
    status->SetUntil(QDateTime(QDate(2024, 5, 14), QTime(14, 30)));
    EXPECT_EQ(status->GetStatusText(), "Busy until 14:30");
    status->SetUntil(QDateTime(QDate(2024, 5, 16), QTime(9, 0)));
    EXPECT_EQ(status->GetStatusText(), "Busy until Thu Thursday, 16 May 2024 09:00");
    // A day before today is named just like a later one: what counts is that the date differs, not
    // that it lies ahead.
    status->SetUntil(QDateTime(QDate(2024, 5, 13), QTime(17, 15)));
    status->SetStatusCode(3);
    EXPECT_EQ(status->GetStatusText(), "Out of office until Mon Monday, 13 May 2024 17:15");
    // The until time is still set, but code 4 reads "Unknown" and leaves it out.
    status->SetStatusCode(4);
    EXPECT_EQ(status->GetStatusText(), "Unknown");
    QLocale::setDefault(saved);
}

class OwnPresenceStatus : public PresenceStatus {
protected:
    void SetUp() override {
        PresenceStatus::SetUp();
        Bob.AddRow(1, "3001");
        // Number 3001 leads to Bob's row, so an alternate number 3001 can be resolved to his
        // contact. Numbers not entered here, such as 4001 and 5555, belong to nobody.
        Presence.Phones["3001"] = Bob.Phone(1);
        Presence.OwnAllowed = true;
        Presence.OwnEnabled = true;
        Meeting.StatusRef = "PS1";
        // This is the text a status shows while it points at the definition.
        Meeting.Field5 = "In a meeting";
    }
    RecordingContact Bob{"C2", "Bob", "Jones"};
    TQelPresenceStatus Meeting;
};

TEST_F(OwnPresenceStatus, IconSlotsFollowTheSourceTheMarkTheAlternateAndTheDefinition) {
    // With the source allowed and enabled, the do-not-disturb mark comes first: slot 2 with an
    // alternate number, 0 without. Next, an alternate number together with a definition gives 1, a
    // definition alone 3, and none of them 5. A source that is not allowed has no icon, and one
    // that is allowed but disabled shows slot 9.
    struct TRow {
        bool Allowed, Enabled, DoNotDisturb, Alternate, Definition;
        int32_t Slot;
        const char* Text;
    } rows[] = {
        {false, true, false, false, false, -1, "Available"},
        {true, false, false, false, true, 9, "Unknown"},
        {true, true, true, true, false, 2, "Available"},
        {true, true, true, false, false, 0, "Available"},
        {true, true, false, true, true, 1, "In a meeting"},
        {true, true, false, false, true, 3, "In a meeting"},
        {true, true, false, false, false, 5, "Available"},
    };
    for (const TRow& row : rows) {
        // The status is set up while the source is allowed. The row's own value is applied only
        // before the checks, so it affects what is read and not the setters.
        Presence.OwnAllowed = true;
        Presence.OwnEnabled = row.Enabled;
        RecordingContact ann("C1", "Ann", "Smith");
        auto* status = ann.AddStatus<TKeldryPresenceStatus>(Images());
        status->DoNotDisturb = row.DoNotDisturb;
        if (row.Alternate) status->SetAlternateNumber("4001");
        if (row.Definition) status->SetPresenceStatus(&Meeting);
        Presence.OwnAllowed = row.Allowed;
        const int index = int(&row - rows);
        EXPECT_EQ(SlotOf(status->GetImageIndex()), row.Slot) << index;
        if (row.Slot >= 0) EXPECT_NE(GP_PresenceImageSet(dtKeldry)[size_t(row.Slot)], ciNone) << index;
        EXPECT_EQ(status->GetStatusText(), row.Text) << index;
        // A definition counts only while the source is enabled: the second row has one and is
        // still not relevant.
        EXPECT_EQ(status->IsStatusRelevant(), row.Definition && row.Enabled) << index;
    }
}

TEST_F(OwnPresenceStatus, ClearLeavesTheDefinitionAndTheAlternate) {
    RecordingContact ann("C1", "Ann", "Smith");
    ann.AddRow(1, "2001");
    auto* status = ann.AddStatus<TKeldryPresenceStatus>(Images());
    status->DoNotDisturb = true;
    status->SetAlternateNumber("3001");
    status->StatusRecordKey = "R1";
    status->SetPresenceStatus(&Meeting);
    // The definition lists its users by record key. The key equals the status's StatusRecordKey,
    // and Clear is expected to take this entry out again.
    Meeting.StatusUsers->Add("R1", status);
    // The mark with an alternate number wins over the definition, hence slot 2 and not 1.
    EXPECT_EQ(SlotOf(status->GetImageIndex()), 2);
    EXPECT_EQ(StatusNumbers.GetCount(), 1);
    EXPECT_EQ(Bob.Referrers.count("C1"), 1u);

    status->Clear();
    // Slot 5 shows that the do-not-disturb mark went as well; with the mark left the slot would be
    // 0.
    EXPECT_EQ(SlotOf(status->GetImageIndex()), 5);
    EXPECT_EQ(status->PresenceStatus(), nullptr);
    EXPECT_EQ(Meeting.StatusUsers->GetCount(), 0);
    EXPECT_EQ(StatusNumbers.GetCount(), 0);
    EXPECT_TRUE(status->AlternateNumber().isEmpty());
    EXPECT_EQ(status->AlternateDisplay(), nullptr);
    EXPECT_EQ(Bob.Referrers.count("C1"), 0u);
}

// An alternate number of another contact names that contact and makes it list this one as a referrer;
// one that belongs to nobody shows on the own contact.
TEST_F(OwnPresenceStatus, AlternateTextNamesTheContactTheNumberBelongsTo) {
    RecordingContact ann("C1", "Ann", "Smith");
    auto* status = ann.AddStatus<TKeldryPresenceStatus>(Images());
    status->SetAlternateNumber(" 3001 ");
    EXPECT_EQ(status->AlternateNumber(), "3001");
    EXPECT_EQ(status->GetAlternateText(), "Bob Jones (3001)");
    EXPECT_EQ(Bob.Referrers.count("C1"), 1u);

    status->SetAlternateNumber("5555");
    EXPECT_EQ(status->GetAlternateText(), "Ann Smith (5555)");
    EXPECT_EQ(status->AlternateDisplay()->Contact, &ann);
    EXPECT_EQ(Bob.Referrers.count("C1"), 0u); // Bob no longer lists a contact that left him

    // A contact without a name leaves the bare number, without brackets.
    RecordingContact nameless("C3");
    auto* other = nameless.AddStatus<TKeldryPresenceStatus>(Images());
    other->SetAlternateNumber("5555");
    EXPECT_EQ(other->GetAlternateText(), "5555");
}

// A definition freed on the server side leaves no status pointing at it, whether or not the own source
// is allowed at that moment.
TEST_F(OwnPresenceStatus, AFreedDefinitionIsForgotten) {
    RecordingContact ann("C1");
    ann.AddRow(1, "2001");
    auto* status = ann.AddStatus<TKeldryPresenceStatus>(Images());
    RecordingContact cyd("C4");
    auto* second = cyd.AddStatus<TKeldryPresenceStatus>(Images());
    {
        TQelPresenceStatus gone;
        status->SetPresenceStatus(&gone);
        second->SetPresenceStatus(&gone);
        gone.StatusUsers->Add("R1", status);
        gone.StatusUsers->Add("R2", second);
        // Only the first contact has a number row, so the second adds nothing to the index.
        EXPECT_EQ(StatusNumbers.GetCount(), 1);
        // The source is disallowed just before the block ends and the definition is freed. Both
        // registered users must still be told, or they would keep a dangling pointer.
        Presence.OwnAllowed = false;
    }
    EXPECT_EQ(status->PresenceStatus(), nullptr);
    EXPECT_EQ(second->PresenceStatus(), nullptr);
    EXPECT_EQ(status->GetStatusText(), "Available");
}

} // namespace
