// The presence-set warning window: which buttons it lists for the sources that apply and where the
// selection goes, how a source that starts or stops applying moves the buttons, its caption in each
// mode, and what each mode shows.

#include "DialogsTestSupport.h"

#include "dialogs/CalendarFrame.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "dialogs/PresenceStatusFrames.h"
#include "presence/PresenceStatus.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>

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

} // namespace
