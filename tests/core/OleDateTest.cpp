// OLE dates: days since 30/12/1899 with the time of day as the fraction, both ways, before the zero date
// too; the linear day-count reading; and wall-clock readings on days whose offset is not the zero date's.

#include "TestSupport.h"

#include "core/OleDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <optional>
#include <ostream>

// Readable date-times in failure output.
inline void PrintTo(const QDateTime& moment, std::ostream* os) {
    *os << moment.toString(Qt::ISODateWithMs).toStdString() << (moment.timeSpec() == Qt::UTC ? " UTC" : "");
}

namespace {

QDateTime Local(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
}

TEST(OleDate, ZeroDate) {
    EXPECT_EQ(OleZeroDate(), QDate(1899, 12, 30));
    const QDateTime utc = OleZeroDateTime(Qt::UTC);
    EXPECT_EQ(utc, QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(utc.timeSpec(), Qt::UTC);
    EXPECT_EQ(OleZeroDateTime(Qt::LocalTime).timeSpec(), Qt::LocalTime);
}

// Each pair read both ways: the date-time gives the value and the value gives the date-time.
TEST(OleDate, DaysAndTheTimeOfDayBothWays) {
    const struct {
        QDateTime Moment;
        double Value;
    } cases[] = {
        {Local(1899, 12, 31), 1.0},
        {Local(1899, 12, 31, 6), 1.25},
        {Local(1900, 1, 1), 2.0},
        {Local(2024, 3, 1, 12), 45352.5},
        {Local(2024, 3, 1, 18), 45352.75},
        // Before the zero date the fraction still counts forward within its own day.
        {Local(1899, 12, 29), -1.0},
        {Local(1899, 12, 29, 6), -1.25},
        {Local(1899, 12, 29, 18), -1.75},
        {Local(1899, 12, 1, 12), -29.5},
    };
    for (const auto& c : cases) {
        const QString what = c.Moment.toString(Qt::ISODateWithMs);
        EXPECT_DOUBLE_EQ(DateTimeToOle(c.Moment), c.Value) << what.toStdString();
        EXPECT_EQ(OleToDateTime(c.Value), c.Moment) << what.toStdString();
    }
    // The zero date's midnight is 0 one way; 0 read back is "none".
    EXPECT_EQ(DateTimeToOle(Local(1899, 12, 30)), 0.0);
    EXPECT_DOUBLE_EQ(DateTimeToOle(Local(1899, 12, 30, 12)), 0.5);
    EXPECT_EQ(OleToDateTime(0.5), Local(1899, 12, 30, 12));
    // On the zero date a negative fraction names the same time of day as the positive one.
    EXPECT_EQ(OleToDateTime(-0.5), Local(1899, 12, 30, 12));
}

TEST(OleDate, ReadingRoundsToTheMillisecond) {
    const struct {
        double Value;
        QDateTime Moment;
    } cases[] = {
        {1.25 + 0.4 / 86400000, Local(1899, 12, 31, 6)},
        {1.25 + 0.6 / 86400000, Local(1899, 12, 31, 6, 0, 0, 1)},
        {-1.25 - 0.6 / 86400000, Local(1899, 12, 29, 6, 0, 0, 1)},
        // A fraction that rounds to a whole day is the next midnight, on either side of the zero date.
        {2.0 - 1e-10, Local(1900, 1, 1)},
        {-1.0 - (1.0 - 1e-10), Local(1899, 12, 30)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OleToDateTime(c.Value), c.Moment) << c.Value;
}

TEST(OleDate, RoundTripsToTheMillisecond) {
    for (const QDateTime& moment : {Local(2024, 3, 1, 23, 59, 59, 999), Local(1970, 1, 1, 0, 0, 0, 1),
                                    Local(1899, 12, 29, 23, 59, 59, 999), Local(1899, 12, 30, 0, 0, 0, 1),
                                    Local(1753, 1, 1, 13, 14, 15, 16), Local(9999, 12, 31, 12, 34, 56, 789)})
        EXPECT_EQ(OleToDateTime(DateTimeToOle(moment)), moment)
            << moment.toString(Qt::ISODateWithMs).toStdString();
}

TEST(OleDate, InvalidBothWays) {
    EXPECT_EQ(DateTimeToOle(QDateTime()), 0.0);
    EXPECT_EQ(DateTimeToOle(QDateTime(QDate(), QTime(12, 0))), 0.0);
    for (double value :
         {0.0, -0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(), 3e6 + 1, -3e6 - 1, 1e300})
        EXPECT_FALSE(OleToDateTime(value).isValid()) << value;
    EXPECT_TRUE(OleToDateTime(3e6).isValid());
    EXPECT_TRUE(OleToDateTime(-3e6).isValid());
}

TEST(OleDate, DayCountsReadLinearlyInTheirSpec) {
    const struct {
        double Days;
        QDateTime Moment; // UTC
    } cases[] = {
        {0, QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)},
        {45352.5, QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC)},
        // Linear before the zero date too: a day and a quarter back from the zero date's midnight.
        {-1.25, QDateTime(QDate(1899, 12, 28), QTime(18, 0), Qt::UTC)},
        // Half a millisecond (1/2048 of a day is 42187.5 ms exactly) rounds away from zero.
        {1.0 / 2048, QDateTime(QDate(1899, 12, 30), QTime(0, 0, 42, 188), Qt::UTC)},
        {-1.0 / 2048, QDateTime(QDate(1899, 12, 29), QTime(23, 59, 17, 812), Qt::UTC)},
    };
    for (const auto& c : cases) {
        const QDateTime utc = OleDaysToDateTime(c.Days, Qt::UTC);
        EXPECT_EQ(utc, c.Moment) << c.Days;
        EXPECT_EQ(utc.timeSpec(), Qt::UTC) << c.Days;
        const QDateTime local = OleDaysToDateTime(c.Days, Qt::LocalTime);
        EXPECT_EQ(local.timeSpec(), Qt::LocalTime) << c.Days;
        EXPECT_EQ(local.date(), c.Moment.date()) << c.Days;
        EXPECT_EQ(local.time(), c.Moment.time()) << c.Days;
    }
    for (double days : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        3e6 + 1, -3e6 - 1})
        EXPECT_FALSE(OleDaysToDateTime(days, Qt::UTC).isValid()) << days;
}

// In a zone with summer time the offset of a day differs from the zero date's (and from its own
// midnight's on the change-over day): the reading is still the wall clock's.
class OleDateInBerlin : public ::testing::Test {
protected:
    void SetUp() override {
        FEnv.emplace();
        FEnv->Set("TZ", "Europe/Berlin");
        ::tzset();
    }
    void TearDown() override {
        FEnv.reset(); // the zone the process had
        ::tzset();
    }

private:
    std::optional<testsupport::ScopedEnv> FEnv;
};

TEST_F(OleDateInBerlin, WallClockReadingsOnSummerAndChangeOverDays) {
    // 31/03/2024 is the change to summer time at 02:00: 18:00 that day is 45382.75.
    EXPECT_EQ(OleToDateTime(45382.75), Local(2024, 3, 31, 18));
    EXPECT_DOUBLE_EQ(DateTimeToOle(Local(2024, 3, 31, 18)), 45382.75);
    // 01/07/2024 noon, summer time (UTC+2), against the zero date's winter time (UTC+1).
    EXPECT_EQ(OleToDateTime(45474.5), Local(2024, 7, 1, 12));
    EXPECT_EQ(OleDaysToDateTime(45474.5, Qt::LocalTime), Local(2024, 7, 1, 12));
    // A value in another zone is read as the local wall clock shows it.
    EXPECT_DOUBLE_EQ(DateTimeToOle(QDateTime(QDate(2024, 7, 1), QTime(10, 0), Qt::UTC)), 45474.5);
}

} // namespace
