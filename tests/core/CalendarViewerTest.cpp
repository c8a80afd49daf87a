// The calendar viewer over a fixed week on a hand-set clock: the weeks it refuses, the header's three
// forms, the colours of the halves, the cells' start times, the present hour's shading, clicks, keys and
// the legend's fold. Pictures go to test-screens/calendar-viewer-*.png.

#include "core/gui/CalendarViewer.h"
#include "BuildFolders.h"
#include "core/Exception.h"
#include "platform/Clock.h"
#include "support/TestScreens.h"

#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Monday 4 March 2024; the clock at Wednesday 14:45 of that week.
const QDateTime kMonday(QDate(2024, 3, 4), QTime(0, 0));

class CalendarViewerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        Clock.SetLocalNow(QDateTime(QDate(2024, 3, 6), QTime(14, 45)));
        platform::SetClock(&Clock);
        Viewer.resize(760, 230);
        Viewer.LegendExpandable = true;
        Viewer.LegendWidth = 91;
    }
    void TearDown() override {
        platform::SetClock(nullptr);
        QLocale::setDefault(QLocale::c());
    }
    // Monday free until 09:00, busy 09:00 to 11:00, free after; Tuesday tentative all morning then out of
    // office; Wednesday's first hours in code "4" (unknown); the text ends after Wednesday's 06:00.
    static TFreeBusyDetails Week() {
        TFreeBusyDetails week;
        week.StartDate = kMonday;
        week.FreeBusy = QString(18, '0') + QString(4, '2') + QString(26, '0') + QString(24, '1') +
                        QString(24, '3') + QString(12, '4');
        return week;
    }

    platform::TManualClock Clock;
    TCalendarViewer Viewer;
};

TEST_F(CalendarViewerFixture, RefusedWeeksNameTheirFaultAndKeepThePreviousWeek) {
    Viewer.SetFreeBusyDetails(Week());
    struct TCase {
        QDateTime Start;
        int32_t Minutes;
        const char* Message;
    };
    const TCase cases[] = {
        {kMonday.addDays(2), 30, "Wednesday is not a valid start date. The start date must be a Monday."},
        {kMonday.addDays(6), 30, "Sunday is not a valid start date. The start date must be a Monday."},
        {kMonday, 15, "15 is not a valid MinutesPerEntry value. This value must be 30."},
        {kMonday, 60, "60 is not a valid MinutesPerEntry value. This value must be 30."},
    };
    for (const TCase& c : cases) {
        TFreeBusyDetails details;
        details.StartDate = c.Start;
        details.MinutesPerEntry = c.Minutes;
        details.FreeBusy = QString(336, '3');
        try {
            Viewer.SetFreeBusyDetails(details);
            ADD_FAILURE() << c.Message << ": taken";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), QString::fromUtf8(c.Message));
        }
        EXPECT_EQ(Viewer.StartDate(), kMonday);
        EXPECT_EQ(Viewer.HalfColour(10, 1, 0), QColor(179, 205, 255)) << c.Message;
    }
}

TEST_F(CalendarViewerFixture, TheHeaderNamesTheWeeksDatesInThreeForms) {
    const struct {
        QDate Monday;
        const char* Caption;
    } cases[] = {
        {QDate(2024, 3, 4), "4 - 10 March 2024"},
        {QDate(2024, 2, 26), "26 February - 3 March 2024"},
        {QDate(2024, 12, 30), "30 December 2024 - 5 January 2025"},
    };
    for (const auto& c : cases) {
        TFreeBusyDetails week;
        week.StartDate = QDateTime(c.Monday, QTime(0, 0));
        Viewer.SetFreeBusyDetails(week);
        EXPECT_EQ(Viewer.HeaderCaption(), QString::fromUtf8(c.Caption));
    }
}

TEST_F(CalendarViewerFixture, EachHalfHourTakesItsCodesColour) {
    Viewer.SetFreeBusyDetails(Week());
    const QColor free = Qt::white, tentative(251, 200, 79), busy(179, 205, 255), away(177, 205, 164),
                 unknown(160, 160, 164);
    const struct {
        int32_t Col, Row, Half;
        QColor Colour;
    } cases[] = {
        {9, 1, 1, free},      // Monday 08:30
        {10, 1, 0, busy},     // 09:00, both halves of the 09 column
        {10, 1, 1, busy},     //
        {11, 1, 1, busy},     // 10:30
        {12, 1, 0, free},     // 11:00
        {1, 2, 0, tentative}, // Tuesday 00:00
        {13, 2, 0, away},     // Tuesday 12:00
        {1, 3, 0, unknown},   // Wednesday: code "4"
        {7, 3, 0, unknown},   // past the end of the text
        {24, 7, 1, unknown},  // Sunday 23:30
    };
    for (const auto& c : cases)
        EXPECT_EQ(Viewer.HalfColour(c.Col, c.Row, c.Half), c.Colour)
            << c.Col << "," << c.Row << "," << c.Half;
}

TEST_F(CalendarViewerFixture, CellsStartAtTheirDayAndHour) {
    Viewer.SetFreeBusyDetails(Week());
    EXPECT_FALSE(Viewer.GetCellDateTime(0, 3).isValid());
    EXPECT_FALSE(Viewer.GetCellDateTime(5, 0).isValid());
    EXPECT_EQ(Viewer.GetCellDateTime(10, 3), QDateTime(QDate(2024, 3, 6), QTime(9, 0)));
    EXPECT_EQ(Viewer.GetCellDateTime(1, 1), kMonday);
    EXPECT_EQ(Viewer.GetCellDateTime(24, 7), QDateTime(QDate(2024, 3, 10), QTime(23, 0)));
    // Today and the present hour, from the clock.
    EXPECT_EQ(Viewer.CurrentDayRow(), 3);
    EXPECT_EQ(Viewer.CurrentTimeCol(), 15);
}

// Showing selects the present hour; clicks report data cells only; the arrows move the selection within
// the data cells; a double click reports its cell.
TEST_F(CalendarViewerFixture, ClicksAndKeysActOnDataCells) {
    Viewer.SetFreeBusyDetails(Week());
    std::vector<std::pair<int32_t, int32_t>> clicked, doubled;
    Viewer.OnCellClick = [&](int32_t col, int32_t row) { clicked.emplace_back(col, row); };
    Viewer.OnCellDblClick = [&](int32_t col, int32_t row) { doubled.emplace_back(col, row); };
    Viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Viewer));
    EXPECT_EQ(Viewer.SelectedCol(), 15);
    EXPECT_EQ(Viewer.SelectedRow(), 3);

    QTest::mouseClick(&Viewer, Qt::LeftButton, {}, Viewer.CellRect(10, 1).center());
    QTest::mouseClick(&Viewer, Qt::LeftButton, {}, Viewer.CellRect(0, 2).center()); // a day name
    QTest::mouseClick(&Viewer, Qt::LeftButton, {}, Viewer.CellRect(4, 0).center()); // an hour
    QTest::mouseDClick(&Viewer, Qt::LeftButton, {}, Viewer.CellRect(24, 7).center());
    EXPECT_EQ(clicked, (std::vector<std::pair<int32_t, int32_t>>{{10, 1}}));
    EXPECT_EQ(doubled, (std::vector<std::pair<int32_t, int32_t>>{{24, 7}}));

    Viewer.SelectCell(1, 1);
    const struct {
        Qt::Key Key;
        int32_t Col, Row;
    } keys[] = {{Qt::Key_Left, 1, 1}, {Qt::Key_Up, 1, 1},     {Qt::Key_Right, 2, 1}, {Qt::Key_Down, 2, 2},
                {Qt::Key_End, 24, 2}, {Qt::Key_Right, 24, 2}, {Qt::Key_Home, 1, 2}};
    for (const auto& k : keys) {
        QTest::keyClick(&Viewer, k.Key);
        EXPECT_EQ(Viewer.SelectedCol(), k.Col) << k.Key;
        EXPECT_EQ(Viewer.SelectedRow(), k.Row) << k.Key;
    }
    Viewer.GoToNow();
    EXPECT_TRUE(
        testsupport::SaveTestScreen(Viewer, testsupport::BuildPath("test-screens"), "calendar-viewer-week"));
}

// The legend folds to its button and unfolds again; with no animation time it does so at once, and a
// click on the expander does what ToggleLegend does.
TEST_F(CalendarViewerFixture, TheLegendFoldsAndUnfoldsAtOnceWithoutAnimationTime) {
    Viewer.SetFreeBusyDetails(Week());
    Viewer.AnimationTimeMS = 0;
    Viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Viewer));
    const int32_t expanded = Viewer.LegendPaneWidth();
    EXPECT_EQ(expanded, 91 + 16 + TCalendarViewer::kExpanderWidth);
    QTest::mouseClick(&Viewer, Qt::LeftButton, {}, Viewer.ExpanderRect().center());
    EXPECT_FALSE(Viewer.LegendExpanded());
    EXPECT_EQ(Viewer.LegendPaneWidth(), TCalendarViewer::kFoldedWidth + TCalendarViewer::kExpanderWidth);
    EXPECT_TRUE(testsupport::SaveTestScreen(Viewer, testsupport::BuildPath("test-screens"),
                                            "calendar-viewer-folded"));
    QTest::mouseClick(&Viewer, Qt::LeftButton, {}, Viewer.ExpanderRect().center());
    EXPECT_TRUE(Viewer.LegendExpanded());
    EXPECT_EQ(Viewer.LegendPaneWidth(), expanded);
    // Without a legend no pane is kept.
    Viewer.DisplayLegend = false;
    EXPECT_EQ(Viewer.LegendPaneWidth(), 0);
}

} // namespace
