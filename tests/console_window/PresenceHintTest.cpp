// The directory hint's text as a table over statuses, notes and sources: the presence section for the
// console's own source and for another, the calendar, the information texts and the phone; and the
// redraws of the open hint window, once per change and once per bracket.

#include "console_window/PresenceHint.h"
#include "core/StringConstants.h"
#include "presence/PresenceStatus.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A status of any source with a fixed text.
class THintStatus final : public TCustomPresenceStatus {
public:
    // The status has an empty image set, so only its text, note and subscribable flag tell one
    // from another. The flag defaults to true, and only the hidden calendar passes false.
    THintStatus(TDriverType type, const QString& text, const QString& note, bool subscribable = true)
        : TCustomPresenceStatus(type, TPresenceImageSet{}, nullptr), FSubscribable(subscribable) {
        SetStatusText(text);
        SetNote(note);
    }
    int32_t GetImageIndex() const override { return -1; }
    bool IsAvailable() const override { return false; }
    bool IsUnavailableCode(int32_t) const override { return true; }
    bool CanSubscribe() const override { return FSubscribable; }

private:
    const bool FSubscribable;
};

class PresenceHintText : public ::testing::Test {
protected:
    // The expected expiry lines are written day first, as in 16/12/2026, which is the United
    // Kingdom's form. The default locale belongs to the whole process, so it is fixed before each
    // test and set to the C locale afterwards; otherwise the texts would depend on the machine.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    // The message table's English texts.
    TStringConstantsForm Texts{nullptr};
};

// Each case sets all the sections of a new hint and compares the whole text, so a stray heading,
// blank line or line break fails it as surely as a wrong value. Sections are parted by one empty
// line, and one with nothing to say leaves no heading behind.
TEST_F(PresenceHintText, SectionsAsATable) {
    const THintStatus meeting(dtKeldry, "In a meeting", "Room 4");
    const THintStatus away(dtXMPPonSite, "Away", "Lunch");
    const THintStatus busyNoNote(dtXMPPonSite, "Busy", "");
    const THintStatus calendar(dtCalendar, "Busy until 11:00", "");
    // Its text is "Free", yet the expected hint holds only the information section: a calendar
    // that can't be subscribed to is left out whatever it says.
    const THintStatus hiddenCalendar(dtCalendar, "Free", "", false);
    const THintOwnStatus dated{true, QDateTime(QDate(2026, 12, 16), QTime(9, 30)), "Farid Dubois (2102)"};
    // Midnight stands for a date without a time: the "Expiry Time: " label stays with nothing
    // after it, where 9:30 gives "Expiry Time: 09:30". The empty alternate keeps its label in the
    // same way.
    const THintOwnStatus dateOnly{true, QDateTime(QDate(2026, 12, 16), QTime(0, 0)), ""};
    // With the first member false the expected text ends after the status line: the expiry and
    // alternate lines go, and so does the note "Room 4" that the status itself carries.
    const THintOwnStatus none{false, QDateTime(), ""};
    // The pointers refer to the statuses above, which must outlive the table. A null Own marks a
    // status from another source, which gets an Info line only if it has a note; a null Calendar
    // or a Phone of {} adds no section.
    struct TCase {
        const char* Name;
        bool Available;
        const TCustomPresenceStatus* Status;
        const THintOwnStatus* Own;
        const TCustomPresenceStatus* Calendar;
        const char* Information;
        const char* Absent;
        THintPhone Phone;
        const char* Text;
    };
    const TCase cases[] = {
        {"own status with expiry and alternate",
         true,
         &meeting,
         &dated,
         nullptr,
         "",
         "",
         {},
         "[ PRESENCE STATUS ]\r\nStatus: In a meeting\r\nExpiry Date: 16/12/2026\r\nExpiry Time: 09:30\r\n"
         "Alternate Details: Farid Dubois (2102)\r\nInfo: Room 4"},
        {"own status with a date but no time",
         true,
         &meeting,
         &dateOnly,
         nullptr,
         "",
         "",
         {},
         "[ PRESENCE STATUS ]\r\nStatus: In a meeting\r\nExpiry Date: 16/12/2026\r\nExpiry Time: \r\n"
         "Alternate Details: \r\nInfo: Room 4"},
        {"own source with no status set",
         true,
         &meeting,
         &none,
         nullptr,
         "",
         "",
         {},
         "[ PRESENCE STATUS ]\r\nStatus: In a meeting"},
        {"another source with a note",
         true,
         &away,
         nullptr,
         nullptr,
         "",
         "",
         {},
         "[ PRESENCE STATUS ]\r\nStatus: Away\r\nInfo: Lunch"},
        {"another source without a note",
         true,
         &busyNoNote,
         nullptr,
         nullptr,
         "",
         "",
         {},
         "[ PRESENCE STATUS ]\r\nStatus: Busy"},
        {"presence not available",
         false,
         &away,
         nullptr,
         &calendar,
         "",
         "",
         {},
         "[ CALENDAR ]\r\nBusy until 11:00"},
        {"a calendar that may not be subscribed",
         false,
         nullptr,
         nullptr,
         &hiddenCalendar,
         "Desk 12",
         "",
         {},
         "[ INFORMATION ]\r\nDesk 12"},
        {"information and absent message",
         false,
         nullptr,
         nullptr,
         nullptr,
         "Desk 12",
         "On leave",
         {},
         "[ INFORMATION ]\r\nDesk 12\r\n\r\n[ ABSENT MESSAGE ]\r\nOn leave"},
        {"blank texts", false, nullptr, nullptr, nullptr, "  ", " ", {}, ""},
        {"a diverted phone with camped-on calls",
         false,
         nullptr,
         nullptr,
         nullptr,
         "",
         "",
         {true, "Diverted", "2103", 2},
         "Diverted\r\n[ DIVERT ]\r\n2103\r\n\r\n[ CAMPED ON CALLS ]\r\n2"},
        {"a phone ringing",
         true,
         &away,
         nullptr,
         nullptr,
         "",
         "",
         {true, "Ringing", "", 0},
         "[ PRESENCE STATUS ]\r\nStatus: Away\r\nInfo: Lunch\r\n\r\nRinging"},
    };
    for (const TCase& c : cases) {
        TDirectoryHint hint;
        // The bracket follows the order in which a row's text is built: clear first, then set the
        // sections, then end the update before the text is read.
        hint.BeginUpdate();
        hint.Clear();
        hint.SetPresenceSection(c.Available, c.Status, c.Own);
        hint.SetCalendarSection(c.Calendar);
        hint.SetContactInfoSection(QString::fromUtf8(c.Information), QString::fromUtf8(c.Absent));
        hint.SetPhoneSection(c.Phone);
        hint.EndUpdate();
        EXPECT_EQ(hint.GetHintText().toStdString(), c.Text) << c.Name;
    }
}

// A row's text built inside a bracket redraws the open window once, at the bracket's end; a change that
// leaves a section as it was redraws nothing; each change outside a bracket redraws once.
TEST_F(PresenceHintText, TheOpenHintIsRedrawnOncePerChange) {
    const THintStatus away(dtXMPPonSite, "Away", "");
    TDirectoryHint hint;
    int redraws = 0;
    // The counter stands in for the open hint window, so a redraw is seen without any window being
    // shown.
    hint.OnRefresh = [&] { ++redraws; };
    hint.BeginUpdate();
    // The clear and the three section changes would each count as a redraw outside the bracket.
    // Inside it they are held back, so the count goes from 0 to 1 only at EndUpdate.
    hint.Clear();
    hint.SetPresenceSection(true, &away, nullptr);
    hint.SetContactInfoSection("Desk 12", "");
    hint.SetPhoneSection({true, "Idle", "", 0});
    EXPECT_EQ(redraws, 0);
    hint.EndUpdate();
    EXPECT_EQ(redraws, 1);

    // Both sections get the values they already hold, now outside a bracket, so the count staying
    // at 1 shows that it is the content that decides and not the call.
    hint.SetPresenceSection(true, &away, nullptr);
    hint.SetPhoneSection({true, "Idle", "", 0});
    EXPECT_EQ(redraws, 1);
    // Only the phone's state text differs, "Idle" to "Ringing", and that alone is enough for one
    // more redraw.
    hint.SetPhoneSection({true, "Ringing", "", 0});
    EXPECT_EQ(redraws, 2);
    // An unmatched end leaves the count at 0 and draws nothing new.
    hint.EndUpdate();
    // A count below 0 would upset the next bracket: its BeginUpdate would only bring the count
    // back to 0.
    EXPECT_EQ(hint.UpdateCount(), 0);
    EXPECT_EQ(redraws, 2);
}

} // namespace
