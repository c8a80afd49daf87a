/*
 * Covers the helpers that split paths, match masks, convert times and search folders by date.
 * Times are compared as 100-nanosecond ticks counted from 1601, and the FileTime helper produces
 * them from UTC dates for the expected values. The search tests share a fixture that builds a
 * small tree with fixed write times, then vary the mask, the range and the subfolder flag. They
 * check both the list and the return value, because the two can disagree.
 */
#include "GathrelTestSupport.h"

#include "log_collector/CommonGenproc.h"

#include <QTimeZone>

#include <cstdlib>
#include <ctime>

using namespace gathreltest;

namespace {

// Builds the moment in UTC, so expected values do not depend on the zone of the machine.
int64_t FileTime(int year, int month, int day, int h = 0, int m = 0, int s = 0) {
    return GP_DateTimeToFileTime(QDateTime(QDate(year, month, day), QTime(h, m, s), QTimeZone::utc()));
}

} // namespace

TEST(GathrelGenproc, SplitPath) {
    const struct {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"/var/log/tesmara/*.log", "/var/log/tesmara/", "*.log"},
        {"trace.log", "", "trace.log"},
        {"/var/log/", "/var/log/", ""},
        {"/a.log", "/", "a.log"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        QString folder, name;
        // The slash stays with the folder, so folder and name joined give back the path in each
        // row.
        GP_SplitPath(c.path, folder, name);
        EXPECT_EQ(folder, QString(c.folder)) << c.path;
        EXPECT_EQ(name, QString(c.name)) << c.path;
    }
}

TEST(GathrelGenproc, FileMasks) {
    const struct {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"trace.log", "*.log", true},
        {"trace.log.1", "*.log", false},
        {"README", "*.*", true},
        {"README", "*", true},
        {"a.log", "?.log", true},
        {"ab.log", "?.log", false},
        {"trace.log", "trace.log", true},
        {"Trace.log", "trace.log", false},
        {"x*y", "x*y", true},
        {"aXbXc", "a*b*c", true},
        {"abc", "a*b*c*d", false},
        {"", "*", true},
    };
    // The mask must cover the whole name, so "trace.log.1" fails "*.log". "*.*" takes README
    // although it has no dot, and letter case counts.
    for (const auto& c : cases)
        EXPECT_EQ(GP_MatchesFileMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST(GathrelGenproc, TimesInRangeIncludeBothBounds) {
    // The range is March 2020. A file is taken if either time falls inside, or if it was created
    // before and last written after. One created on 5 March but last written on 1 February
    // therefore still counts.
    const int64_t start = FileTime(2020, 3, 1), end = FileTime(2020, 3, 31, 23, 59, 59);
    const struct {
        const char* what;
        int64_t creation;
        int64_t lastWrite;
        bool taken;
    } cases[] = {
        {"written inside", FileTime(2019, 1, 1), FileTime(2020, 3, 10), true},
        {"written at the start", FileTime(2019, 1, 1), start, true},
        {"written at the end", FileTime(2019, 1, 1), end, true},
        {"created inside, written before", FileTime(2020, 3, 5), FileTime(2020, 2, 1), true},
        {"in use throughout", FileTime(2019, 1, 1), FileTime(2020, 5, 1), true},
        {"created and written before", FileTime(2019, 1, 1), FileTime(2020, 2, 28), false},
        {"created and written after", FileTime(2020, 4, 1), FileTime(2020, 4, 2), false},
        {"one tick before the start", start - 1, start - 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GP_FileTimesInRange(c.creation, c.lastWrite, start, end), c.taken) << c.what;
}

TEST(GathrelGenproc, FileTimeCountsFrom1601) {
    // From 1601 to 1970 there are 11644473600 seconds; times 10000000 ticks a second, that is the
    // number expected here.
    EXPECT_EQ(GP_DateTimeToFileTime(QDateTime(QDate(1970, 1, 1), QTime(0, 0), QTimeZone::utc())),
              116444736000000000LL);
    EXPECT_EQ(GP_DateTimeToFileTime(QDateTime(QDate(1601, 1, 1), QTime(0, 0), QTimeZone::utc())), 0);
}

TEST(GathrelGenproc, LocalTimeUsesTheOffsetOfItsOwnDate) {
    testsupport::ScopedEnv env;
    // The C library caches the zone, so tzset has to follow each change of TZ before a conversion
    // can use it.
    env.Set("TZ", "Europe/Berlin");
    ::tzset();
    // Winter is UTC+1, summer UTC+2, whatever the date today is.
    EXPECT_EQ(GP_LocalDateTimeToFileTime(QDateTime(QDate(2021, 1, 15), QTime(12, 0))),
              FileTime(2021, 1, 15, 11));
    EXPECT_EQ(GP_LocalDateTimeToFileTime(QDateTime(QDate(2021, 7, 15), QTime(12, 0))),
              FileTime(2021, 7, 15, 10));
    // Only the fields count, not the zone the value came in.
    EXPECT_EQ(GP_LocalDateTimeToFileTime(QDateTime(QDate(2021, 7, 15), QTime(12, 0), QTimeZone::utc())),
              FileTime(2021, 7, 15, 10));
    // The zone is read again here too, so that later tests in this process do not go on with
    // Berlin's.
    env.Unset("TZ");
    ::tzset();
}

class FindFilesInDateRange : public ::testing::Test {
protected:
    // Files last written in 2001 and 2002; their creation time is now, outside every range used here.
    void SetUp() override {
        Touch("logs/a.log", QDate(2001, 6, 1));
        Touch("logs/b.log", QDate(2002, 6, 1));
        Touch("logs/notes.txt", QDate(2001, 6, 1));
        Touch("logs/sub/c.log", QDate(2001, 6, 2));
        Touch("logs/sub/deeper/d.log", QDate(2001, 6, 3));
        Touch("logs/only/e.dmp", QDate(2001, 6, 1));
        QDir().mkpath(Box.Root() + "/logs/dir.log");
    }
    void Touch(const QString& relative, QDate date) {
        // The time is set after the content is written, because writing would move it to now.
        SetLastWrite(Box.MakeFile(relative), QDateTime(date, QTime(12, 0), QTimeZone::utc()));
    }
    QString Folder() const { return Box.Root() + "/logs"; }
    // Matches the hour that Touch sets, so a bound can hit a file's write time to the tick.
    static int64_t Noon(int year, int month, int day) { return FileTime(year, month, day, 12); }
    // GoogleTest builds a new fixture for each test, so files made in one are not seen by the
    // next.
    Sandbox Box;
};

TEST_F(FindFilesInDateRange, TakesFilesWrittenInsideTheRangeBoundsIncluded) {
    QStringList found;
    // Start and end are both the write time of a.log, so it is found only if both bounds are
    // inclusive.
    EXPECT_TRUE(GP_FindFilesInDateRange(Folder(), "*.log", false, Noon(2001, 6, 1), Noon(2001, 6, 1), found));
    EXPECT_EQ(found, QStringList{Folder() + "/a.log"}); // the folder named *.log is no file

    found.clear();
    // One tick inward at each end leaves out a.log at the start and b.log at the end.
    GP_FindFilesInDateRange(Folder(), "*.log", false, Noon(2001, 6, 1) + 1, Noon(2002, 6, 1) - 1, found);
    EXPECT_TRUE(found.isEmpty());
}

TEST_F(FindFilesInDateRange, SubfoldersAreSearchedWhenAsked) {
    QStringList found;
    // The trailing slash on the folder must not show up as a double slash in the paths found.
    EXPECT_TRUE(
        GP_FindFilesInDateRange(Folder() + "/", "*.log", true, Noon(2001, 1, 1), Noon(2001, 12, 31), found));
    EXPECT_EQ(found,
              (QStringList{Folder() + "/a.log", Folder() + "/sub/c.log", Folder() + "/sub/deeper/d.log"}));
}

TEST_F(FindFilesInDateRange, AMatchOnlyBelowFillsTheListButAnswersFalse) {
    QStringList found;
    // The return value speaks for the top folder alone; e.dmp lies in a subfolder and shows only
    // in the list. A caller that searches subfolders has to look at the list as well.
    EXPECT_FALSE(
        GP_FindFilesInDateRange(Folder(), "*.dmp", true, Noon(2001, 1, 1), Noon(2001, 12, 31), found));
    EXPECT_EQ(found, QStringList{Folder() + "/only/e.dmp"});
    found.clear();
    // The range from 1601 to 2030 is wide, so it is the missing folder that leaves the list empty.
    EXPECT_FALSE(GP_FindFilesInDateRange(Box.Root() + "/missing", "*", true, 0, Noon(2030, 1, 1), found));
    EXPECT_TRUE(found.isEmpty());
}

TEST(GathrelGenproc, ProcessUserIsTheEffectiveAccount) {
    QString name, domain;
    GP_GetProcessUser(name, domain);
    EXPECT_FALSE(name.isEmpty());
    EXPECT_TRUE(domain.isEmpty());
}
