// The presence-set warning window: which buttons it lists for the sources that apply and where the
// selection goes, how a source that starts or stops applying moves the buttons, its caption in each
// mode, and what each mode shows.

#include "DialogsTestSupport.h"

#include "core/gui/CalendarViewer.h"
#include "cti/OnDemandBLF.h"
#include "dialogs/CalendarFrame.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "dialogs/PresenceStatusFrames.h"
#include "directory/PhoneBLF.h"
#include "presence/PresenceStatus.h"
#include "session/contacts/ContactRows.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace {

using dialogstest::DialogTest;

constexpr int32_t kPgSummary = kPresenceSummaryPage;
constexpr int32_t kPgPhone = kPresencePhonePage;
constexpr int32_t kPgNotes = kPresenceNotesPage;

TEST(PresenceWarningButtons, PagesAndFirstSelection) {
    struct Case {
        const char* Name;
        bool Phone;
        QList<TDriverType> Applicable;
        bool Vioc;
        QList<int32_t> Pages;
        int32_t Selected;
    };
    const Case cases[] = {
        {"NothingButNotes", false, {}, false, {kPgNotes}, 0},
        {"OneSourceNoSummary", false, {dtCalendar}, false, {dtCalendar, kPgNotes}, 0},
        {"PhoneAloneNoSummary", true, {}, false, {kPgPhone, kPgNotes}, 0},
        {"PhoneAndSourceGetSummary", true, {dtKeldry}, false, {kPgSummary, kPgPhone, dtKeldry, kPgNotes}, 0},
        // Display order, not driver-type order.
        {"DisplayOrder",
         false,
         {dtKeldry, dtCalendar, dtSkype, dtUCMA, dtHalcot, dtXMPPonSite},
         false,
         {kPgSummary, dtXMPPonSite, dtHalcot, dtUCMA, dtSkype, dtCalendar, dtKeldry, kPgNotes},
         0},
        {"VIOCStartsAfterSummary",
         false,
         {dtSkype, dtCalendar},
         true,
         {kPgSummary, dtSkype, dtCalendar, kPgNotes},
         1},
        {"VIOCWithoutSummary", false, {dtSkype}, true, {dtSkype, kPgNotes}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QList<int32_t> pages = GP_PresenceWarningPages(c.Phone, c.Applicable);
        EXPECT_EQ(pages, c.Pages);
        EXPECT_EQ(GP_PresenceWarningFirstSelection(pages, c.Vioc), c.Selected);
    }
}

TEST(PresenceWarningButtons, SourceStartsOrStopsApplying) {
    struct Case {
        const char* Name;
        QList<int32_t> Before;
        TDriverType Source;
        bool Applies;
        int32_t Selected;
        bool UserChose;
        QList<int32_t> After;
        int32_t NowSelected;
    };
    const Case cases[] = {
        {"InsertedAfterEarlierSources",
         {kPgSummary, kPgPhone, dtXMPPonSite, dtKeldry, kPgNotes},
         dtSkype,
         true,
         4,
         false,
         {kPgSummary, kPgPhone, dtXMPPonSite, dtSkype, dtKeldry, kPgNotes},
         0},
        {"SummaryAddedFirst",
         {dtCalendar, kPgNotes},
         dtHalcot,
         true,
         0,
         false,
         {kPgSummary, dtHalcot, dtCalendar, kPgNotes},
         0},
        // The operator's own pick stays on the same button.
        {"OperatorsPickKept",
         {dtCalendar, kPgNotes},
         dtHalcot,
         true,
         1,
         true,
         {kPgSummary, dtHalcot, dtCalendar, kPgNotes},
         3},
        {"OperatorsPickBeforeInsert",
         {kPgSummary, dtXMPPonSite, dtKeldry, kPgNotes},
         dtCalendar,
         true,
         1,
         true,
         {kPgSummary, dtXMPPonSite, dtCalendar, dtKeldry, kPgNotes},
         1},
        {"InsertedAfterPhone",
         {kPgSummary, kPgPhone, dtKeldry, kPgNotes},
         dtXMPPonSite,
         true,
         2,
         false,
         {kPgSummary, kPgPhone, dtXMPPonSite, dtKeldry, kPgNotes},
         0},
        {"DeletedSelectionTakesItsPlace",
         {kPgSummary, dtSkype, dtCalendar, kPgNotes},
         dtSkype,
         false,
         1,
         true,
         {kPgSummary, dtCalendar, kPgNotes},
         1},
        {"DeletedLastFallsBack",
         {kPgSummary, dtSkype, dtCalendar},
         dtCalendar,
         false,
         2,
         true,
         {kPgSummary, dtSkype},
         1},
        {"NoChange",
         {kPgSummary, dtSkype, dtCalendar, kPgNotes},
         dtSkype,
         true,
         3,
         false,
         {kPgSummary, dtSkype, dtCalendar, kPgNotes},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QList<int32_t> pages = c.Before;
        EXPECT_EQ(GP_PresenceWarningSourceChanged(pages, c.Source, c.Applies, c.Selected, c.UserChose),
                  c.NowSelected);
        EXPECT_EQ(pages, c.After);
    }
}

TEST_F(DialogTest, PresenceWarningCaptionByMode) {
    // The message table's text for the alternate numbers.
    const QString alternates = QString(strALTERNATE_NUMBERS_FOR);
    ASSERT_TRUE(alternates.contains(QStringLiteral("%s")));
    EXPECT_EQ(GP_PresenceWarningCaption("Ann Lee", "Out to lunch", pwmPresenceWarning),
              "Ann Lee - [Out to lunch]");
    EXPECT_EQ(GP_PresenceWarningCaption("Ann Lee", "", pwmPresenceWarning), "Ann Lee");
    EXPECT_EQ(GP_PresenceWarningCaption("Ann Lee", "Out to lunch", pwmAlternatesWithPresence),
              QString(alternates).replace("%s", "Ann Lee - [Out to lunch]"));
    EXPECT_EQ(GP_PresenceWarningCaption("Ann Lee", "Out to lunch", pwmAlternatesOnly),
              QString(alternates).replace("%s", "Ann Lee"));
}

// A source status with a fixed answer.
class WarningSourceStatus final : public TCustomPresenceStatus {
public:
    explicit WarningSourceStatus(TDriverType type)
        : TCustomPresenceStatus(type, TPresenceImageSet{}, nullptr) {}
    int32_t GetImageIndex() const override { return -1; }
    bool IsAvailable() const override { return Available; }
    bool IsUnavailableCode(int32_t) const override { return !Available; }
    bool CanSubscribe() const override { return Subscribes; }
    bool Available = false;
    bool Subscribes = true;
};

TEST_F(DialogTest, PresenceWarningWindowFollowsItsSources) {
    WarningSourceStatus xmpp(dtXMPPonSite), calendar(dtCalendar), keldry(dtKeldry);
    xmpp.SetStatusText(QStringLiteral("Busy"));
    xmpp.SetNote(QStringLiteral("In the lab"));
    calendar.Available = true;
    calendar.SetStatusText(QStringLiteral("Free"));
    calendar.Subscribes = false; // no calendar for this contact yet
    TPresenceWarningSubject subject;
    subject.DisplayName = QStringLiteral("Ann Lee");
    subject.Statuses[dtXMPPonSite] = &xmpp;
    subject.Statuses[dtCalendar] = &calendar;
    subject.Statuses[dtKeldry] = &keldry; // the own source is switched off: never listed
    subject.Notes = QStringLiteral("Mornings only");
    subject.AbsentMessage = QStringLiteral("Back on Monday");

    TPresenceSetWarningForm form;
    form.SetEnvironment(subject, pwmPresenceWarning);
    form.show();
    EXPECT_TRUE(form.WarningLabel->isVisible());
    EXPECT_EQ(form.Pages(), (QList<int32_t>{dtXMPPonSite, kPgNotes}));
    EXPECT_EQ(form.SelectedPage(), dtXMPPonSite);
    EXPECT_EQ(form.ButtonsListView->item(0)->text(), strXMPP_TEXT);
    EXPECT_EQ(form.SourceFrames[dtXMPPonSite]->StatusEdit->text(), QStringLiteral("Busy"));
    EXPECT_EQ(form.InformationMemo->toPlainText(), QStringLiteral("Mornings only"));
    EXPECT_EQ(form.AbsentMessageMemo->toPlainText(), QStringLiteral("Back on Monday"));
    SaveScreen(form, QStringLiteral("PresenceSetWarningForm-OneSource"));

    // The calendar starts to apply: "Summary" comes first and is selected.
    calendar.Subscribes = true;
    form.UpdatePresenceStatus(&calendar);
    EXPECT_EQ(form.Pages(), (QList<int32_t>{kPgSummary, dtXMPPonSite, dtCalendar, kPgNotes}));
    EXPECT_EQ(form.SelectedPage(), kPgSummary);
    EXPECT_TRUE(form.SummaryTexts[dtCalendar]->isVisible());
    // The calendar's summary is its frame's text; its page is the calendar frame.
    EXPECT_EQ(form.SummaryTexts[dtCalendar]->text(), strCALENDAR_TEXT + QStringLiteral(" Free"));
    EXPECT_EQ(form.CalendarFrame->CalendarStatusLabel->text(), QStringLiteral("Free"));
    SaveScreen(form, QStringLiteral("PresenceSetWarningForm-Summary"));

    // The operator picks the notes; the calendar stops applying and the pick stays.
    form.ChooseButton(3);
    calendar.Subscribes = false;
    form.UpdatePresenceStatus(&calendar);
    EXPECT_EQ(form.Pages(), (QList<int32_t>{kPgSummary, dtXMPPonSite, kPgNotes}));
    EXPECT_EQ(form.SelectedPage(), kPgNotes);

    // A status of another contact changes nothing.
    WarningSourceStatus other(dtHalcot);
    form.UpdatePresenceStatus(&other);
    EXPECT_EQ(form.Pages(), (QList<int32_t>{kPgSummary, dtXMPPonSite, kPgNotes}));

    // Alternate numbers only: no presence section, no warning.
    form.SetEnvironment(subject, pwmAlternatesOnly);
    EXPECT_FALSE(form.WarningLabel->isVisible());
    EXPECT_FALSE(form.ButtonsListView->isVisible());
    EXPECT_EQ(form.windowTitle(), QString(strALTERNATE_NUMBERS_FOR).replace("%s", "Ann Lee"));
}

// The phone page of a contact whose extension is watched on demand: the lamp that shows it (matched by
// its tag) gives the page its state, and its line devices are listed by line index, a line whose index
// is no number after the lines before it; a line that goes inactive leaves the list and the selection
// moves to the line in its place. A lamp of another number changes nothing; without the operator's lamp
// preference there is no "Phone" button.
TEST_F(DialogTest, PresenceWarningPhonePageListsTheExtensionsLines) {
    TContactRepository contact("C1");
    auto owned = std::make_unique<TPhoneDisplayObject>(&contact, ntINTNL);
    owned->SetNumber(QStringLiteral("2101"));
    owned->SetNumberRef(QStringLiteral("NR1"));
    owned->TechNumber = QStringLiteral("2101");
    TPhoneDisplayObject* extension = owned.get();
    ASSERT_TRUE(contact.Phones().AddNumber(owned));
    TOnDemandBLFResource lamp;
    lamp.RID = QStringLiteral("R2101");
    lamp.AddTag(QStringLiteral("NR1"));
    lamp.SetSubscriptionState(QStringLiteral("Active"), QStringLiteral("Control"));
    lamp.SetInService(true);
    // The lamp keeps its devices by DDID: they reach the list in the order A, B, C, D.
    std::vector<TOnDemandBLFDevice*> devices;
    const char* const ddids[] = {"A", "B", "C", "D"};
    for (const char* line : {"2", "x", "1", "3"}) {
        auto* device = new TOnDemandBLFDevice;
        device->SetDDID(QLatin1String(ddids[devices.size()]));
        device->SetDeviceDN(QStringLiteral("L") + QLatin1String(line));
        device->LID = QLatin1String(line);
        device->SetSubscriptionState(QStringLiteral("Active"), QStringLiteral("Control"));
        lamp.AddDevice(device);
        devices.push_back(device);
    }
    GP_SetBLFResourceQuiet(*extension, &lamp);

    TPresenceWarningSubject subject;
    subject.DisplayName = QStringLiteral("Bram Holm");
    subject.Extension = extension;
    subject.BLFPreference = true;
    TPresenceSetWarningForm form;
    const auto lines = [&] {
        QStringList shown;
        for (int i = 0; i < form.LinesEnhancedColumnsListView->topLevelItemCount(); ++i)
            shown << form.LinesEnhancedColumnsListView->topLevelItem(i)->text(1);
        return shown;
    };
    form.SetEnvironment(subject, pwmAlternatesWithPresence);
    EXPECT_TRUE(form.Pages().contains(kPgPhone));
    EXPECT_EQ(lines(), (QStringList{"L1", "L2", "Lx", "L3"}));
    EXPECT_EQ(form.PhoneStatusText->text(), lamp.GetStateText(true));
    EXPECT_EQ(form.lbTechNo->text(), QStringLiteral("2101 (R2101)"));
    // No subscription without a link: the lamp's control level is already there.
    EXPECT_TRUE(form.SubscribedNumbers().isEmpty());

    form.LinesEnhancedColumnsListView->setCurrentItem(form.LinesEnhancedColumnsListView->topLevelItem(1));
    devices[0]->SetSubscriptionState(QStringLiteral("Inactive"), QStringLiteral("Control"));
    form.RefreshPhoneStatus(devices[0]);
    EXPECT_EQ(lines(), (QStringList{"L1", "Lx", "L3"}));
    EXPECT_EQ(form.LinesEnhancedColumnsListView->currentItem()->text(1), QStringLiteral("Lx"));

    TOnDemandBLFResource other;
    other.AddTag(QStringLiteral("NR9"));
    other.SetSubscriptionState(QStringLiteral("Active"), QStringLiteral("Control"));
    form.PhoneStatusText->setText(QStringLiteral("unchanged"));
    form.RefreshPhoneStatus(&other);
    EXPECT_EQ(form.PhoneStatusText->text(), QStringLiteral("unchanged"));
    EXPECT_EQ(lines(), (QStringList{"L1", "Lx", "L3"}));

    subject.BLFPreference = false;
    form.SetEnvironment(subject, pwmAlternatesWithPresence);
    EXPECT_FALSE(form.Pages().contains(kPgPhone));
    EXPECT_TRUE(form.SubscribedNumbers().isEmpty());
    GP_SetBLFResourceQuiet(*extension, nullptr);
}

// The calendar frame loads the calendar source's week into its viewer (Monday's first hours busy here),
// and a double click on a day's cell opens the operator's calendar at that day, only while it may.
TEST_F(DialogTest, CalendarFrameShowsTheWeekAndOpensTheDayClicked) {
    TCalendarPresenceStatus calendar(TPresenceImageSet{}, nullptr);
    const QDate monday(2026, 12, 14);
    // Midnight to one o'clock busy ("2"), then free ("0").
    calendar.SetFreeBusy(QStringLiteral("22") + QString(46, QLatin1Char('0')) +
                             QString(48 * 6, QLatin1Char('0')),
                         QDateTime(monday, QTime(0, 0)));
    TCalendarFrame frame;
    frame.RefreshCalendar(&calendar);
    EXPECT_EQ(frame.CalendarViewer->StartDate().date(), monday);
    EXPECT_EQ(frame.CalendarViewer->HalfColour(1, 1, 0), QColor(179, 205, 255));
    EXPECT_EQ(frame.CalendarViewer->HalfColour(2, 1, 0), QColor(Qt::white));

    QList<QDate> opened;
    frame.CalendarViewer->OnCellDblClick(10, 3); // Wednesday, 09:00
    EXPECT_TRUE(opened.isEmpty());
    frame.ViewCalendar = [&](const QDate& day) { opened << day; };
    frame.CalendarViewer->OnCellDblClick(10, 3);
    frame.CalendarViewer->OnCellDblClick(0, 3); // the fixed column: no day
    EXPECT_EQ(opened, QList<QDate>{monday.addDays(2)});
}

} // namespace
